#pragma once
// What the layout reader shares with the component records while one layout loads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::diagram::detail {

// Images with the same non-zero number, or else the same non-empty path, share one bitmap
// within one load.
class ImageShareScope {
public:
    ImageShareScope();
    ImageShareScope(const ImageShareScope&) = delete;
    ImageShareScope& operator=(const ImageShareScope&) = delete;
    ~ImageShareScope();

    using Bitmap = std::shared_ptr<const std::vector<uint8_t>>;
    // The bitmap already loaded for that number or path, or the given one, now kept.
    static Bitmap Share(int32_t number, const std::string& path, Bitmap bitmap);

private:
    std::map<int32_t, Bitmap> m_byNumber;
    std::map<std::string, Bitmap> m_byPath;
    ImageShareScope* m_outer;
};

} // namespace platform::diagram::detail

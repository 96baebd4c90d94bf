#pragma once
// The clipboard by data objects: a data source holds one block of bytes per format and
// puts all of them on the clipboard at once (the same block may stand under several
// formats); a data object reads what the clipboard holds, format by format, as bytes or
// as a file in memory.

#include "platform/framework/File.h"
#include "platform/ui/Clipboard.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform::ui {

class COleDataSource {
public:
    // Offers the bytes under the format (a later block of the same format replaces it).
    void CacheGlobalData(UINT format, std::vector<uint8_t> data);
    // The formats in the order they were offered.
    std::vector<UINT> GetFormats() const;
    // Null when the format is not offered.
    const std::vector<uint8_t>* GetData(UINT format) const;
    // Empties the clipboard and puts every offered format on it, in order; false when the
    // clipboard could not be opened or a format was refused.
    BOOL SetClipboard(CWnd* owner = nullptr) const;

private:
    std::vector<std::pair<UINT, std::vector<uint8_t>>> m_items;
};

class COleDataObject {
public:
    // Reads from the clipboard from now on (what it holds at each read).
    BOOL AttachClipboard();
    void Release() { m_attached = false; }
    BOOL IsDataAvailable(UINT format) const;
    // The format's bytes as an open memory file at position 0; null when absent.
    std::unique_ptr<framework::CMemFile> GetFileData(UINT format) const;

private:
    bool m_attached = false;
};

} // namespace platform::ui

/*
 * Makes small drawing components for tests, and the bytes of a saved layout. BoxShape gives the
 * rectangular shapes their corners and bounds, and its callers add a fill, text or picture. Image
 * takes its picture from SolidBitmapFile, so nothing is read from disk. LayoutBytes stores a whole
 * model through an archive over an in-memory file.
 */
#pragma once
// Layouts built in code for the canvas tests: shapes with their properties, a bitmap
// file's bytes, and a model's layout file as bytes.

#include "platform/diagram/ODModel.h"
#include "platform/framework/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace suite::test {

using namespace platform::diagram;

// A 24-bit Windows bitmap file of one colour.
inline std::vector<uint8_t> SolidBitmapFile(int width, int height, uint32_t colour) {
    // Bitmap rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16,
    // width 4 takes exactly 12.
    const int row = (width * 3 + 3) / 4 * 4;
    const uint32_t size = 54 + static_cast<uint32_t>(row * height);
    std::vector<uint8_t> b(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1, b[28] = 24;
    put32(34, static_cast<uint32_t>(row * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
            // The file stores blue, green, red, while colour holds red in its low byte: 0x0000FF
            // is written as 00 00 FF, which is red.
            b[at] = static_cast<uint8_t>(colour >> 16),
            b[at + 1] = static_cast<uint8_t>(colour >> 8), b[at + 2] = static_cast<uint8_t>(colour);
        }
    return b;
}

template <class T> CODRef<T> BoxShape(const ODRect& r) {
    auto s = MakeOD<T>();
    s->points = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    s->SetBounds(r);
    return s;
}

inline CODRef<CODRectComponent> FilledRect(const ODRect& r, uint32_t colour) {
    auto rect = BoxShape<CODRectComponent>(r);
    auto fill = MakeOD<CODFillProperties>();
    fill->color = colour;
    rect->SetProperty(fill);
    return rect;
}

inline CODRef<CODLineComponent> Line(ODPoint a, ODPoint b) {
    auto line = MakeOD<CODLineComponent>();
    // The points must be set before the bounds are worked out from them.
    line->points = {a, b};
    line->BoundsFromPoints();
    return line;
}

inline CODRef<CODTextComponent> Text(const ODRect& r, const std::string& text) {
    auto t = BoxShape<CODTextComponent>(r);
    t->text = text;
    return t;
}

inline CODRef<CODImageComponent> Image(const ODRect& r, uint32_t colour) {
    auto image = BoxShape<CODImageComponent>(r);
    image->bitmap = std::make_shared<const std::vector<uint8_t>>(SolidBitmapFile(4, 4, colour));
    image->path = "C:\\pictures\\solid.bmp";
    return image;
}

inline std::vector<uint8_t> LayoutBytes(CODModel& model, const ODGridSpacing& grid = {}) {
    platform::framework::CMemFile file;
    platform::framework::CArchive ar(&file, platform::framework::CArchive::store);
    WriteLayout(ar, model, grid);
    // Closed first, so that the bytes are taken after the archive's last write.
    ar.Close();
    return file.Bytes();
}

} // namespace suite::test

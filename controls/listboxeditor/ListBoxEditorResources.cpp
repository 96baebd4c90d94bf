// The button images of the header band, drawn here as 22 x 20 bitmaps in the button
// colours that the painting maps to the system's 3-D colours (light grey face, dark grey
// shadow, white highlight), and the tooltip texts.

#include "controls/listboxeditor/ListBoxEditor.h"
#include "platform/gdi/Resources.h"
#include "platform/resource/Resource.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace VEXA::LISTBOXEDITOR {

// Draws the four header button images in memory, packs each into BMP bytes and registers them
// under their resource ids. Each drawing function starts from an Image already filled with the
// face colour and paints over it through Fill and Set, and Bmp then serialises the pixels.
// LoadListBoxEditorResources drives this once per process, while LoadListBoxEditorString looks up
// a text by id in the string table declared here.
const platform::resource::StringTable& ListBoxEditorStrings();

namespace {

constexpr int kWidth = 22, kHeight = 20;
using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kFace{192, 192, 192}, kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{192, 0, 0},
    kYellow{255, 255, 0}, kBlue{0, 0, 128};

struct Image {
    Rgb pixels[kHeight][kWidth];
    Image() {
        for (auto& row : pixels)
            for (Rgb& p : row)
                p = kFace;
    }
    // Points outside the bitmap are dropped, so a shape may cross an edge without writing past the
    // array.
    void Set(int x, int y, Rgb c) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            pixels[y][x] = c;
    }
    // Both corners are inclusive; a reversed range paints nothing.
    void Fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Set(x, y, c);
    }
    // A 24-bit bottom-up BMP file.
    std::vector<uint8_t> Bmp() const {
        // BMP rows must be a multiple of 4 bytes long: 22 pixels take 66 bytes, rounded up to 68.
        const int rowBytes = (kWidth * 3 + 3) & ~3;
        const uint32_t dataSize = static_cast<uint32_t>(rowBytes * kHeight);
        std::vector<uint8_t> out;
        // Writes the low byte first, as BMP needs on any host; put32 builds on it.
        auto put16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
        auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
        out.push_back('B'), out.push_back('M');
        // Pixel data starts at 54, after the 14-byte file header and the 40-byte info header.
        put32(54 + dataSize), put32(0), put32(54);
        put32(40), put32(kWidth), put32(kHeight), put16(1), put16(24), put32(0), put32(dataSize);
        put32(2835), put32(2835), put32(0), put32(0);
        // The positive height in the header means the bottom row comes first, and each pixel is
        // stored blue, green, red.
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x)
                out.push_back(pixels[y][x][2]), out.push_back(pixels[y][x][1]),
                    out.push_back(pixels[y][x][0]);
            for (int pad = kWidth * 3; pad < rowBytes; ++pad)
                out.push_back(0);
        }
        return out;
    }
};

// A sheet with a star: a new line.
Image NewImage() {
    Image im;
    im.Fill(6, 4, 15, 16, kWhite);
    for (int x = 6; x <= 15; ++x)
        im.Set(x, 4, kBlack), im.Set(x, 16, kBlack);
    for (int y = 4; y <= 16; ++y)
        im.Set(6, y, kBlack), im.Set(15, y, kBlack);
    im.Fill(16, 2, 18, 2, kYellow), im.Fill(17, 1, 17, 3, kYellow);
    im.Set(15, 1, kYellow), im.Set(19, 3, kYellow), im.Set(15, 3, kYellow), im.Set(19, 1, kYellow);
    return im;
}

// A red cross: delete.
Image DeleteImage() {
    Image im;
    // The two strokes run in opposite directions, 2 pixels wide, over rows 5 to 14.
    for (int i = 0; i < 10; ++i) {
        im.Fill(6 + i, 5 + i, 7 + i, 5 + i, kRed);
        im.Fill(15 - i, 5 + i, 16 - i, 5 + i, kRed);
    }
    return im;
}

// An arrow pointing up (or down).
Image ArrowImage(bool up) {
    Image im;
    for (int i = 0; i < 6; ++i) {
        // Row i is 2 + 2 * i pixels wide, so the tip is at row 4 (up) or 15 (down) and the
        // 12-pixel base at row 9 or 10, where the shaft joins.
        const int y = up ? 4 + i : 15 - i;
        im.Fill(10 - i, y, 11 + i, y, kBlue);
    }
    const int y0 = up ? 10 : 6, y1 = up ? 15 : 9;
    im.Fill(9, y0, 12, y1, kBlue);
    return im;
}

} // namespace

void LoadListBoxEditorResources() {
    static std::once_flag once;
    // If the callback throws, the flag stays unset and the next call runs it again.
    std::call_once(once, [] {
        const std::pair<UINT, Image> images[] = {{IDB_LBE_NEW, NewImage()},
                                                 {IDB_LBE_DELETE, DeleteImage()},
                                                 {IDB_LBE_UP, ArrowImage(true)},
                                                 {IDB_LBE_DOWN, ArrowImage(false)}};
        for (const auto& [id, image] : images) {
            const std::vector<uint8_t> bytes = image.Bmp();
            platform::gdi::RegisterImageResource(id, bytes.data(), bytes.size());
        }
    });
}

std::string LoadListBoxEditorString(UINT id) {
    return ListBoxEditorStrings().Load(id);
}

} // namespace VEXA::LISTBOXEDITOR

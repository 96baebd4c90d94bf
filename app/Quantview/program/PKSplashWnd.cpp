/*
 * Puts the version text over the splash picture, and can build that picture in memory when no
 * image is registered. Start-up calls ProvidePicture first and creates the window with the same
 * image number only if that succeeds. The constructor fixes the text and font once; each paint
 * reuses them before handing over to the base class.
 */
#include "app/Quantview/program/PKSplashWnd.h"

#include "platform/ui/Resource.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

CPKSplashWnd::CPKSplashWnd(ui::UINT bitmapId, const std::string& version,
                           const std::string& otherText, ui::UINT displayMs, ui::BOOL waiting,
                           ui::BOOL alwaysOnTop)
    : CSplashWnd(bitmapId, displayMs, waiting, alwaysOnTop), m_sVersion(VersionText(version)) {
    m_Font.lfHeight = 28;
    m_Font.lfWeight = 400;
    m_Font.lfItalic = 1;
    m_Font.lfFaceName = "Times New Roman";
    if (!otherText.empty())
        SetOtherText(otherText);
}

std::string CPKSplashWnd::VersionText(const std::string& version) {
    const size_t dot = version.find('.');
    if (dot == std::string::npos || dot + 1 >= version.size())
        return version;
    const size_t next = version.find('.', dot + 1);
    return "Version " + (next == std::string::npos ? version : version.substr(0, next));
}

void CPKSplashWnd::PostSplashDraw(ui::CPaintDC& dc, const ui::CRect& client) {
    // Right alignment ends the text 367 from the left edge, and DT_NOCLIP lets a version wider
    // than the area's 210 run on instead of being cut.
    const ui::CRect area{client.left + 157, client.top + 80, client.left + 367, client.bottom};
    // The previous font comes back with the saved state.
    const int saved = dc.SaveDC();
    dc.SelectFont(m_Font);
    dc.SetBkMode(ui::TRANSPARENT);
    dc.DrawText(m_sVersion, area, platform::gdi::DT_RIGHT | platform::gdi::DT_NOCLIP);
    dc.RestoreDC(saved);
    CSplashWnd::PostSplashDraw(dc, client);
}

bool CPKSplashWnd::ProvidePicture(ui::UINT bitmapId) {
    if (ui::HasImageResource(bitmapId))
        return true;
    // A 24-bit bottom-up bitmap in the bitmap-file format.
    constexpr int width = 480, height = 300, stride = (width * 3 + 3) / 4 * 4;
    // Rows are padded to a multiple of four bytes. 480 * 3 = 1440 already is one, so the file
    // takes 54 + 432000 bytes.
    constexpr uint32_t offset = 14 + 40, size = offset + stride * height;
    std::vector<uint8_t> b(size, 0);
    // Stores the low byte first, whatever the byte order of the machine. Header fields not written
    // below keep the vector's zeros.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, stride * height, 4);
    // Takes y from the top and turns it over, because a positive height means rows stored from the
    // bottom: y = 299 starts at byte 54, y = 0 at 430614.
    auto pixel = [&](int x, int y, uint8_t r, uint8_t g, uint8_t bl) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &b[offset + static_cast<size_t>(height - 1 - y) * stride + 3 * x];
        p[0] = bl;
        p[1] = g;
        p[2] = r;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixel(x, y, static_cast<uint8_t>(235 - y / 12), static_cast<uint8_t>(242 - y / 14),
                  250);
    // The axis, and a spectrum of isotope patterns along it.
    const int base = 270;
    for (int x = 24; x < width - 24; ++x)
        pixel(x, base, 60, 70, 90);
    const double centres[] = {60,  66,  72,  150, 156, 162, 168, 250,
                              256, 262, 330, 336, 342, 348, 410, 416};
    const double heights[] = {60, 40, 15, 120, 95, 50, 20, 150, 110, 45, 80, 70, 40, 18, 50, 35};
    int last = base;
    for (int x = 24; x < width - 24; ++x) {
        double level = 0;
        for (size_t i = 0; i < std::size(centres); ++i)
            level += heights[i] * std::exp(-(x - centres[i]) * (x - centres[i]) / 3.0);
        const int y = base - 1 - static_cast<int>(level);
        // Fills from the previous column's height to this one, so steep flanks stay joined. At x =
        // 60 the level is just over 60 and y is 209; column 59 ended at 227, so rows 209 to 227
        // are painted.
        for (int row = std::min(y, last); row <= std::max(y, last); ++row) {
            pixel(x, row, 192, 40, 40);
            pixel(x, row + 1, 192, 40, 40);
        }
        last = y;
    }
    // The product name in block letters (5 x 7 cells of 5 pixels) at the top left.
    static const char* const kGlyphs[][7] = {
        {"1111 ", "1   1", "1   1", "1111 ", "1    ", "1    ", "1    "}, // P
        {"11111", "1    ", "1    ", "1111 ", "1    ", "1    ", "11111"}, // E
        {" 111 ", "1   1", "1   1", "11111", "1   1", "1   1", "1   1"}, // A
        {"1   1", "1  1 ", "1 1  ", "11   ", "1 1  ", "1  1 ", "1   1"}, // K
        {" 111 ", "1   1", "1   1", "1   1", "1   1", "1   1", " 111 "}, // O
        {"1111 ", "1   1", "1   1", "1111 ", "1 1  ", "1  1 ", "1   1"}, // R
    };
    const int word[] = {0, 1, 2, 3, 4, 5, 2};
    // Each letter is 25 pixels wide on a pitch of 32, so the seventh starts at 24 + 6 * 32 = 216.
    for (size_t letter = 0; letter < std::size(word); ++letter)
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (kGlyphs[word[letter]][row][column] == '1')
                    for (int dy = 0; dy < 5; ++dy)
                        for (int dx = 0; dx < 5; ++dx)
                            pixel(24 + static_cast<int>(letter) * 32 + column * 5 + dx,
                                  28 + row * 5 + dy, 29, 59, 92);
    ui::RegisterImageResource(bitmapId, b.data(), b.size());
    // Looks the image up again, so a registration that failed gives false and start-up skips the
    // splash.
    return ui::HasImageResource(bitmapId);
}

} // namespace VEXA::PEAKORA

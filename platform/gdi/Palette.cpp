/*
 * Maps a wanted colour to what a display can show: a palette reference becomes a plain RGB value
 * first, which then passes through or gives way to the closest entry of a constant table. The
 * caller passes in the display's colour count; ScreenColorCount supplies it for the real screen.
 */
#include "platform/gdi/Palette.h"

#include "platform/gdi/DC.h"

#include <climits>

namespace platform::gdi {

namespace {

constexpr COLORREF kFixed[kSystemPaletteSize] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192),
    RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};

bool OnSixteenColourScreen(int index) {
    // Index 7 and index 12 pass, 8 and 11 do not.
    return index < 8 || index > 11;
}

} // namespace

COLORREF SystemPaletteColor(UINT index) {
    return index < kSystemPaletteSize ? kFixed[index] : RGB(0, 0, 0);
}

COLORREF NearestDisplayColor(COLORREF colour, uint64_t displayColors) {
    if ((colour & 0xFF000000u) == 0x01000000u)
        colour = SystemPaletteColor(colour & 0xFFFFu);
    colour &= 0x00FFFFFFu;
    if (displayColors > 256)
        return colour;
    int best = 0;
    // The comparison below is strict, so of two equally near entries the lower index wins.
    long bestDistance = LONG_MAX;
    for (int i = 0; i < kSystemPaletteSize; ++i) {
        if (displayColors <= 16 && !OnSixteenColourScreen(i))
            continue;
        const long dr = GetRValue(colour) - GetRValue(kFixed[i]);
        const long dg = GetGValue(colour) - GetGValue(kFixed[i]);
        const long db = GetBValue(colour) - GetBValue(kFixed[i]);
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    return kFixed[best];
}

uint64_t ScreenColorCount() {
    CScreenInfoDC screen;
    const int bits = screen.GetDeviceCaps(PLANES) * screen.GetDeviceCaps(BITSPIXEL);
    // A shift by 64 or more is undefined, hence the cap; 1 plane of 32 bits gives 4294967296.
    return bits >= 64 ? UINT64_MAX : uint64_t{1} << bits;
}

} // namespace platform::gdi

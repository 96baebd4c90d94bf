#pragma once
// The system palette's twenty fixed colours (the first ten and the last ten entries of a
// 256-colour palette, numbered 0 to 19 here), palette references to them, and the colour
// a screen of a given colour depth shows for a wanted one.

#include "platform/gdi/GdiTypes.h"

#include <cstdint>

namespace platform::gdi {

// A reference to a palette entry: 0x01000000 plus the index.
constexpr COLORREF PALETTEINDEX(UINT index) {
    return 0x01000000u | (index & 0xFFFFu);
}
inline constexpr int kSystemPaletteSize = 20;
// The colour of fixed entry 0..19; black for any other index.
COLORREF SystemPaletteColor(UINT index);
// What a screen of displayColors colours shows for the colour: a palette reference is
// first resolved; a screen of more than 256 colours shows every colour, one of 256 or 16
// colours the nearest of its fixed colours (all twenty, or the sixteen of a 16-colour
// screen: entries 0 to 7 and 12 to 19).
COLORREF NearestDisplayColor(COLORREF colour, uint64_t displayColors);
// The number of colours of the screen: 2 to the power of planes times bits per pixel.
uint64_t ScreenColorCount();

} // namespace platform::gdi

#pragma once
// Colours and the face name the domain model gives its pictures: the default line and
// scale colour, the two greys of frames, and the face every default font uses.

#include <cstdint>

namespace VEXA::PEAKORA {

inline constexpr uint32_t COLOR_BLACK = 0x000000;
inline constexpr uint32_t COLOR_GRAY = 0xC0C0C0;
inline constexpr uint32_t COLOR_GRAYNOTREALLYDARK = 0x808080;
inline constexpr const char* FONTFACENAME_ARIAL = "Arial";

} // namespace VEXA::PEAKORA

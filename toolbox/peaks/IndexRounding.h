#pragma once
// Fractional data indices to whole ones, kept inside the 32-bit range (a NaN gives 0) so
// that a wild value cannot make the conversion undefined.

#include <cmath>
#include <cstdint>
#include <limits>

namespace VEXA::QUOR {

// Truncated toward zero.
inline int32_t TruncIndex(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// To the nearest whole index as the result kinds have always done it: value + 0.5,
// truncated toward zero.
inline int32_t RoundIndex(double value) {
    return TruncIndex(value + 0.5);
}

} // namespace VEXA::QUOR

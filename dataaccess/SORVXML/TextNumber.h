#pragma once
// Numbers read from XML texts the way formatted stream input reads them, in the classic
// locale: leading white space skipped, an optional sign, digits with an optional
// fraction and exponent. No "inf", "nan" or hexadecimal forms; a value beyond the range
// of the type is not read.

#include <cstdint>
#include <string_view>

namespace VEXA::SORV {

// The whole text must be one number, white space around it allowed. False (value
// untouched) otherwise.
bool TextToDouble(std::string_view text, double& value);

// A decimal integer at the start of the text; reading stops at the first byte that cannot
// continue it. False (value untouched) when no number starts or it does not fit.
bool TextToInt32(std::string_view text, int32_t& value);

} // namespace VEXA::SORV

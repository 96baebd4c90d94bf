#pragma once
// The list VARIANTs of the component-server contract, read and made in one place:
// one-dimensional SAFEARRAYs of strings (VT_ARRAY | VT_BSTR), 32-bit integers
// (VT_ARRAY | VT_I4) and bytes (VT_ARRAY | VT_UI1), read from index 0 to the count - 1
// whatever the lower bound.

#include "interfaces/ReportComponents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::REPORT {

using platform::com::VARIANT;

// The texts of a one-dimensional string array; false (and nothing) for anything else.
bool ReadTextArray(const VARIANT& value, std::vector<std::string>& texts);
// The numbers of a one-dimensional integer array; empty for anything else (an absent or
// short array leaves the callers' defaults in place).
std::vector<int32_t> ReadIntArray(const VARIANT& value);
// A new array VARIANT the caller owns (and clears); VT_EMPTY for an empty list when
// emptyIsNothing, as the selection and column calls want it.
VARIANT MakeTextArray(const std::vector<std::string>& texts, bool emptyIsNothing = false);
VARIANT MakeIntArray(const std::vector<int32_t>& numbers, bool emptyIsNothing = false);
VARIANT MakeByteArray(const std::vector<uint8_t>& bytes);

} // namespace VEXA::REPORT

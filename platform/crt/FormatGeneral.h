#pragma once
// The general path of VFormat: every conversion through the C library's snprintf in the
// classic locale, the exponent widened afterwards. VFormat takes it only for the forms
// it has no exact fast path for; the tests and benchmarks call it to compare.

#include "platform/crt/Format.h"

#include <span>
#include <string>
#include <string_view>

namespace platform::crt::detail {

std::string VFormatGeneral(std::string_view format, std::span<const FmtArg> args);

} // namespace platform::crt::detail

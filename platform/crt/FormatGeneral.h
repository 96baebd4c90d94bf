#pragma once
// The inner paths of VFormat, for the tests and benchmarks that compare them.
// - VFormatGeneral: every conversion through the C library's snprintf in the classic
//   locale, the exponent widened afterwards; VFormat's directive loop takes it only for
//   the forms it has no exact fast path for.
// - VFormatDirectives: the directive loop itself, which VFormat runs for every format
//   that is not one integer or text directive alone.

#include "platform/crt/Format.h"

#include <span>
#include <string>
#include <string_view>

namespace platform::crt::detail {

std::string VFormatGeneral(std::string_view format, std::span<const FmtArg> args);

std::string VFormatDirectives(std::string_view format, std::span<const FmtArg> args);

} // namespace platform::crt::detail

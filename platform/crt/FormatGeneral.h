#pragma once
// The inner paths of VFormat, for the tests and benchmarks that compare them.
// - VFormatDirectives: the directive loop, which VFormat runs for every format that is
//   not one integer or text directive alone; a conversion letter standing alone ("%d",
//   "%s", "%g") skips the parser there.
// - VFormatGeneral: the same loop with every directive parsed in full.
// - VFormatSnprintf: every conversion through the C library's snprintf in the classic
//   locale, the exponent widened afterwards: the run time's output by its own rules, which
//   the tests hold the other paths against. The loops take its conversions only for what
//   they have no exact writer of their own for (%a, %p, precisions above 400).

#include "platform/crt/Format.h"

#include <span>
#include <string>
#include <string_view>

namespace platform::crt::detail {

std::string VFormatDirectives(std::string_view format, std::span<const FmtArg> args);

std::string VFormatGeneral(std::string_view format, std::span<const FmtArg> args);

std::string VFormatSnprintf(std::string_view format, std::span<const FmtArg> args);

} // namespace platform::crt::detail

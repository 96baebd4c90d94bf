// The paths of Format (the single directives, the directive loop and its general form
// that parses every directive in full) must give the very bytes of the snprintf path
// (snprintf in the classic locale, exponent widened) and of snprintf itself. Random doubles (bit
// patterns, short decimals, halfway cases, denormals, powers of ten) and integers run through the
// common forms and through random flag/width/precision combinations. The count is small
// by default; FORMAT_DIFF_COUNT raises it (e.g. 2000000 for a long run).
#include "platform/crt/Format.h"
#include "platform/crt/FormatGeneral.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using platform::crt::FmtArg;
using platform::crt::Format;
using platform::crt::VFormat;
using platform::crt::detail::VFormatDirectives;
using platform::crt::detail::VFormatGeneral;
using platform::crt::detail::VFormatSnprintf;

namespace {

int Count(int fallback) {
    const char* env = std::getenv("FORMAT_DIFF_COUNT");
    if (env && *env)
        return std::max(1, std::atoi(env));
    return fallback;
}

// What the original run time prints: snprintf in the "C" locale (the test process never
// changes it), exponent widened to three digits. Only for conversions without a width,
// since the run time counted the wider exponent toward the width. "%#g" is taken by its
// definition over "%#e" and "%#f", since the C library's own "%#g" loses the kept zeros
// when rounding carries into style e.
std::string Oracle(const std::string& spec, double v) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, spec.c_str(), v);
    const char conv = spec.back();
    if ((conv == 'g' || conv == 'G') && spec.find('#') != std::string::npos && std::isfinite(v)) {
        const size_t dot = spec.find('.');
        int p = dot == std::string::npos ? 6 : std::atoi(spec.c_str() + dot + 1);
        if (p == 0)
            p = 1;
        const std::string head = spec.substr(0, dot == std::string::npos ? spec.size() - 1 : dot);
        std::snprintf(buf, sizeof buf,
                      (head + "." + std::to_string(p - 1) + (conv == 'g' ? 'e' : 'E')).c_str(), v);
        const int x = std::atoi(std::strpbrk(buf, "eE") + 1);
        if (x < p && x >= -4)
            std::snprintf(buf, sizeof buf, (head + "." + std::to_string(p - 1 - x) + 'f').c_str(),
                          v);
    }
    std::string text = buf;
    size_t e = text.find_first_of("eE");
    if (e != std::string::npos && e + 1 < text.size() &&
        (text[e + 1] == '+' || text[e + 1] == '-')) {
        size_t digits = text.size() - (e + 2);
        if (digits < 3)
            text.insert(e + 2, 3 - digits, '0');
    }
    return text;
}

// VFormat, the directive loop and its general form against the snprintf path.
testing::AssertionResult SameAsSnprintf(std::string_view format, std::span<const FmtArg> args) {
    const std::string expected = VFormatSnprintf(format, args);
    const std::pair<const char*, std::string> paths[] = {
        {"VFormat", VFormat(format, args)},
        {"the directive loop", VFormatDirectives(format, args)},
        {"the general path", VFormatGeneral(format, args)}};
    for (const auto& [path, text] : paths)
        if (text != expected)
            return testing::AssertionFailure() << path << " gives \"" << text << "\" for \""
                                               << format << "\", snprintf \"" << expected << '"';
    return testing::AssertionSuccess();
}

class DoubleSource {
public:
    explicit DoubleSource(uint64_t seed) : rng_(seed) {}

    double Next() {
        switch (rng_() % 8) {
        case 0:
        case 1:
            return std::bit_cast<double>(static_cast<uint64_t>(rng_()));
        case 2: { // a short decimal: digits scaled by a power of ten
            const double digits = static_cast<double>(rng_() % 100000000);
            return Sign() * digits / std::pow(10.0, static_cast<int>(rng_() % 16));
        }
        case 3: { // exactly halfway between two decimals at some precision: k / 2^j
            const double k = static_cast<double>(rng_() % 2000001);
            return Sign() * std::ldexp(2.0 * k + 1.0, -static_cast<int>(1 + rng_() % 12));
        }
        case 4: { // denormals and the smallest normals
            const uint64_t mantissa = rng_() & ((uint64_t{1} << 52) - 1);
            const uint64_t exponent = rng_() % 3 == 0 ? 1 : 0;
            return Sign() * std::bit_cast<double>(exponent << 52 | mantissa);
        }
        case 5: { // powers of ten and their neighbours
            const double p = std::pow(10.0, static_cast<int>(rng_() % 640) - 323);
            const int step = static_cast<int>(rng_() % 3) - 1;
            return Sign() * (step == 0 ? p : std::nextafter(p, step * HUGE_VAL));
        }
        case 6: { // values near the style-e/style-f boundary of %g and the field widths
            const double m = 1.0 + static_cast<double>(rng_() % 1000) / 1000.0;
            return Sign() * m * std::pow(10.0, static_cast<int>(rng_() % 40) - 20) * 9.99999;
        }
        default: {
            static const double specials[] = {0.0,
                                              -0.0,
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              -std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::max(),
                                              std::numeric_limits<double>::min(),
                                              std::numeric_limits<double>::denorm_min(),
                                              0.5,
                                              1.5,
                                              2.5,
                                              0.05,
                                              0.15,
                                              0.25,
                                              0.35,
                                              1e-5,
                                              9.5,
                                              99.5,
                                              999999.5,
                                              9999995.0,
                                              0.000099999995};
            return Sign() * specials[rng_() % std::size(specials)];
        }
        }
    }

    std::mt19937_64& rng() { return rng_; }

private:
    double Sign() { return rng_() & 1 ? -1.0 : 1.0; }
    std::mt19937_64 rng_;
};

std::string RandomFlags(std::mt19937_64& rng) {
    std::string flags;
    for (char f : {'-', '+', ' ', '#', '0'})
        if (rng() % 4 == 0)
            flags += f;
    return flags;
}

TEST(FormatDifferential, CommonDoubleFormsEqualTheSnprintfPathAndSnprintf) {
    const char* specs[] = {"%g",    "%G",    "%e",    "%E",    "%f",     "%F",     "%.0f",
                           "%.1f",  "%.2f",  "%.4f",  "%.6f",  "%.10f",  "%.0e",   "%.3e",
                           "%.6e",  "%.15e", "%.16e", "%.0g",  "%.3g",   "%.15g",  "%.16g",
                           "%.17g", "%#g",   "%#.0g", "%#.1g", "%#.16g", "%#.17g", "%#.0f",
                           "%#.0e", "%#.3e", "%+g",   "% e",   "%+.3f",  "%.40f",  "%.300e"};
    DoubleSource source(20261221);
    const int n = Count(8000);
    for (int k = 0; k < n; ++k) {
        const double v = source.Next();
        const FmtArg arg(v);
        for (const char* spec : specs) {
            const std::string fast = VFormat(spec, {&arg, 1});
            ASSERT_TRUE(SameAsSnprintf(spec, {&arg, 1})) << std::hexfloat << v;
            ASSERT_EQ(Oracle(spec, v), fast) << spec << " of " << std::hexfloat << v;
        }
    }
}

TEST(FormatDifferential, RandomDoubleConversionsEqualTheSnprintfPath) {
    DoubleSource source(77);
    auto& rng = source.rng();
    const char convs[] = "eEfFgG";
    const int n = Count(8000) * 10;
    for (int k = 0; k < n; ++k) {
        std::string spec = "%" + RandomFlags(rng);
        if (rng() % 2)
            spec += std::to_string(rng() % 30);
        if (rng() % 3)
            spec += "." + std::to_string(rng() % 3 == 0 ? rng() % 60 : rng() % 18);
        spec += convs[rng() % 6];
        const double v = source.Next();
        const FmtArg arg(v);
        ASSERT_TRUE(SameAsSnprintf(spec, {&arg, 1})) << std::hexfloat << v;
    }
}

TEST(FormatDifferential, IntegersAndTextsEqualTheSnprintfPath) {
    std::mt19937_64 rng(4242);
    const char* lengths[] = {"", "", "l", "h", "hh", "ll", "I64", "I32", "z"};
    const char convs[] = "diuoxXcs";
    const int64_t edges[] = {0,     1,         -1,        7,          8,         15,
                             16,    INT32_MAX, INT32_MIN, UINT32_MAX, INT64_MAX, INT64_MIN,
                             32767, -32768,    65535,     255,        128,       -128};
    const char* texts[] = {"", "a", "text", "a longer text with blanks"};
    const int n = Count(8000) * 10;
    for (int k = 0; k < n; ++k) {
        std::string spec = "%" + RandomFlags(rng);
        if (rng() % 2)
            spec += std::to_string(rng() % 25);
        if (rng() % 3 == 0)
            spec += "." + std::to_string(rng() % 22);
        const char conv = convs[rng() % 8];
        if (conv != 'c' && conv != 's')
            spec += lengths[rng() % std::size(lengths)];
        spec += conv;
        std::vector<FmtArg> args;
        if (conv == 's') {
            args.emplace_back(texts[rng() % std::size(texts)]);
        } else {
            const uint64_t bits = rng();
            const int64_t v = rng() % 4 == 0 ? edges[rng() % std::size(edges)]
                                             : static_cast<int64_t>(bits >> (rng() % 64));
            if (rng() % 2)
                args.emplace_back(v);
            else
                args.emplace_back(static_cast<uint64_t>(v));
        }
        ASSERT_TRUE(SameAsSnprintf(spec, args));
    }
}

TEST(FormatDifferential, SinglePlainConversionsOfEveryKindOfArgumentEqualTheSnprintfPath) {
    const std::vector<FmtArg> args{FmtArg(0),
                                   FmtArg(-1),
                                   FmtArg(INT32_MIN),
                                   FmtArg(INT64_MIN),
                                   FmtArg(INT64_MAX),
                                   FmtArg(UINT64_MAX),
                                   FmtArg(4294967296.0 + 5.0),
                                   FmtArg(-2.75),
                                   FmtArg("text"),
                                   FmtArg(""),
                                   FmtArg(static_cast<const void*>(&args))};
    for (const char* spec :
         {"%d", "%i", "%ld", "%li",  "%u",    "%lu", "%x",   "%lx",  "%s",   "%ls",  "%X",
          "%c", "%l", "%8s", "%-8s", "%-12s", "%1s", "%-3s", "%08s", "%-0s", "%-8ls"}) {
        for (const FmtArg& arg : args)
            EXPECT_TRUE(SameAsSnprintf(spec, {&arg, 1}));
        EXPECT_TRUE(SameAsSnprintf(spec, {}));
    }
}

// The single integer and text directives, answered before any parsing, against the
// directive loop (the path they took before) and snprintf itself (int and long of 32
// bits), for arguments of every integer kind, fields narrower and wider than the value,
// the '-' and '0' flags, and texts from both a pointer and a string (a string's text ends
// at its first zero, as with a pointer).
TEST(FormatDifferential, SingleIntegerAndTextDirectivesEqualTheDirectiveLoopAndSnprintf) {
    const int64_t values[] = {0,
                              1,
                              -1,
                              9,
                              10,
                              15,
                              16,
                              255,
                              4096,
                              0xabcdef,
                              INT32_MAX,
                              INT32_MIN,
                              int64_t{UINT32_MAX},
                              int64_t{1} << 32,
                              INT64_MAX,
                              INT64_MIN,
                              -1000000,
                              123456789};
    // Each with the conversion last; "l" is the 32-bit long. Widths above 64 take the loop.
    const char* integerForms[] = {"%d",    "%i",    "%ld",   "%5d",   "%05d", "%-5d", "%-05d",
                                  "%012i", "%1d",   "%0d",   "%u",    "%lu",  "%10u", "%010u",
                                  "%-10u", "%x",    "%lx",   "%X",    "%lX",  "%8x",  "%08x",
                                  "%-8x",  "%-08x", "%0-8X", "%2x",   "%02X", "%08X", "%8X",
                                  "%-8X",  "%0x",   "%64x",  "%064X", "%65x", "%070d"};
    char expected[128];
    for (const int64_t v : values)
        for (const FmtArg& arg :
             {FmtArg(v), FmtArg(static_cast<uint64_t>(v)), FmtArg(static_cast<int32_t>(v)),
              FmtArg(static_cast<uint32_t>(v))}) {
            ASSERT_EQ(static_cast<int32_t>(arg.AsSigned()), static_cast<int32_t>(v));
            for (const char* form : integerForms) {
                std::string plain = form; // snprintf's own "l" is 64 bits here
                if (plain[plain.size() - 2] == 'l')
                    plain.erase(plain.size() - 2, 1);
                const char conv = plain.back();
                if (conv == 'd' || conv == 'i')
                    std::snprintf(expected, sizeof expected, plain.c_str(),
                                  static_cast<int32_t>(arg.AsSigned()));
                else
                    std::snprintf(expected, sizeof expected, plain.c_str(),
                                  static_cast<uint32_t>(arg.AsUnsigned()));
                const std::string got = VFormat(form, {&arg, 1});
                EXPECT_EQ(got, expected) << form << " of " << v;
                EXPECT_EQ(got, VFormatDirectives(form, {&arg, 1})) << form << " of " << v;
            }
        }
    const std::string texts[] = {"",
                                 "P",
                                 "P12",
                                 "eight ch",
                                 "a longer text than the field",
                                 std::string(64, 'w'),
                                 std::string(100, 'v'),
                                 std::string("a\0b", 3)};
    for (const std::string& text : texts)
        for (const char* spec :
             {"%s", "%-8s", "%8s", "%-12s", "%1s", "%0s", "%08s", "%-64s", "%64s", "%65s"}) {
            std::snprintf(expected, sizeof expected, spec, text.c_str());
            for (const FmtArg& arg : {FmtArg(text), FmtArg(text.c_str())}) {
                const std::string got = VFormat(spec, {&arg, 1});
                EXPECT_EQ(got, expected) << spec << " of " << text;
                EXPECT_EQ(got, VFormatDirectives(spec, {&arg, 1})) << spec << " of " << text;
            }
        }
}

TEST(FormatDifferential, WholeFormatStringsAndEdgeForms) {
    const double values[] = {-0.0, 1e-5, 123.456, std::numeric_limits<double>::quiet_NaN(), -1e300};
    for (double v : values) {
        const FmtArg args[] = {FmtArg("##$SF"), FmtArg(v),  FmtArg(42),
                               FmtArg(v),       FmtArg(-7), FmtArg(v)};
        for (const char* format :
             {"%s= %#.16g\r\n%d %12.4f|%-8d|%+010.3e 100%%", "(%d..%d) %g %x %ld %s",
              "%*.*f|%-*d|%5", "%q %n %s %.f %#x %#o", "%s %d %s %d %g %d %s %d|%"}) {
            EXPECT_TRUE(SameAsSnprintf(format, args)) << v;
        }
    }
    // Texts longer than the room on the stack grow into the string returned, also while a
    // number is written straight at their end.
    for (const double v : values) {
        const FmtArg args[] = {FmtArg(v), FmtArg("text"), FmtArg(v), FmtArg(42),
                               FmtArg(-v * 1e300)};
        for (const size_t prefix : {0, 700, 1000, 1023, 5000}) {
            const std::string format = std::string(prefix, 'x') + "%.20f|%s|%#.17g|%-300d|%f%.3e";
            EXPECT_TRUE(SameAsSnprintf(format, args)) << prefix << " " << v;
        }
    }
    // Stars, missing arguments, huge precision and the general-only forms (%a, %p).
    const FmtArg star[] = {FmtArg(-6), FmtArg(500), FmtArg(1.0 / 3.0)};
    EXPECT_TRUE(SameAsSnprintf("[%*.*f]", star));
    EXPECT_TRUE(SameAsSnprintf("%a %A %p %.500g %d", star));
    EXPECT_EQ("-0.000 -0 -0.000e+000 -nan", Format("%.3f %g %.3e %f", -0.0, -0.0, -0.0,
                                                   -std::numeric_limits<double>::quiet_NaN()));
    // A double beyond the 64-bit range given for an integer form saturates.
    EXPECT_EQ(
        "9223372036854775807 -9223372036854775808 9223372036854775807 0",
        Format("%lld %lld %llu %d", 1e300, -1e300, 1e19, std::numeric_limits<double>::infinity()));
    // Rounding that carries into style e keeps the zeros of '#'.
    EXPECT_EQ("1.00000e+006 1.00e+003 100. 1.e+003",
              Format("%#g %#.3g %#.3g %#.1g", 999999.5, 999.7, 99.97, 999.7));
    EXPECT_EQ("  1e+005|1.|1.00000e-005|00002",
              Format("%8.0e|%#.0f|%#g|%05.0f", 1e5, 1.0, 1e-5, 1.5));
}

} // namespace

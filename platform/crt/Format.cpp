#include "platform/crt/Format.h"

#include "platform/crt/FormatGeneral.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace platform::crt {

namespace {

locale_t ClassicLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the classic locale for the lifetime of the guard, so
// that a process locale set by a toolkit never changes the decimal point.
class ClassicLocaleGuard {
public:
    ClassicLocaleGuard() : previous_(uselocale(ClassicLocale())) {}
    ~ClassicLocaleGuard() { uselocale(previous_); }
    ClassicLocaleGuard(const ClassicLocaleGuard&) = delete;
    ClassicLocaleGuard& operator=(const ClassicLocaleGuard&) = delete;

private:
    locale_t previous_;
};

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    enum class Len { None, hh, h, l, ll, L, Wide64 } len = Len::None;
    char conv = 0;
};

std::string FlagsText(const Spec& s, bool withZero) {
    std::string f = "%";
    if (s.left)
        f += '-';
    if (s.plus)
        f += '+';
    if (s.space)
        f += ' ';
    if (s.alt)
        f += '#';
    if (withZero && s.zero && !s.left)
        f += '0';
    return f;
}

template <class T> std::string Snprintf(const std::string& spec, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Widens a two-digit exponent ("e-05") to the run time's three digits ("e-005").
void WidenExponent(std::string& text) {
    size_t e = text.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= text.size())
        return;
    size_t signPos = e + 1;
    if (text[signPos] != '+' && text[signPos] != '-')
        return;
    size_t digits = text.size() - (signPos + 1);
    if (digits < 3)
        text.insert(signPos + 1, 3 - digits, '0');
}

// Pads a formatted number to the field width; zero padding goes behind the sign and
// a "0x" prefix, as printf does.
std::string Pad(std::string text, const Spec& s, bool numeric) {
    if (s.width < 0 || static_cast<int>(text.size()) >= s.width)
        return text;
    size_t fill = static_cast<size_t>(s.width) - text.size();
    if (s.left)
        return text + std::string(fill, ' ');
    if (numeric && s.zero) {
        size_t at = 0;
        if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' '))
            at = 1;
        if (text.size() >= at + 2 && text[at] == '0' &&
            (text[at + 1] == 'x' || text[at + 1] == 'X'))
            at += 2;
        bool finite = text.find_first_of("iInN") == std::string::npos;
        if (finite) {
            text.insert(at, fill, '0');
            return text;
        }
    }
    return std::string(fill, ' ') + text;
}

std::string FormatOne(const Spec& s, const FmtArg* arg) {
    static const FmtArg zero(0);
    const FmtArg& a = arg ? *arg : zero;
    std::string prec = s.precision >= 0 ? "." + std::to_string(s.precision) : std::string();
    switch (s.conv) {
    case 'd':
    case 'i': {
        int64_t v = a.AsSigned();
        switch (s.len) {
        case Spec::Len::hh:
            v = static_cast<signed char>(v);
            break;
        case Spec::Len::h:
            v = static_cast<int16_t>(v);
            break;
        case Spec::Len::ll:
        case Spec::Len::Wide64:
            break;
        default:
            v = static_cast<int32_t>(v);
            break; // int and long are 32 bits
        }
        std::string spec =
            FlagsText(s, true) + (s.width >= 0 ? std::to_string(s.width) : "") + prec + "lld";
        return Snprintf(spec, static_cast<long long>(v));
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        uint64_t v = a.AsUnsigned();
        switch (s.len) {
        case Spec::Len::hh:
            v = static_cast<unsigned char>(v);
            break;
        case Spec::Len::h:
            v = static_cast<uint16_t>(v);
            break;
        case Spec::Len::ll:
        case Spec::Len::Wide64:
            break;
        default:
            v = static_cast<uint32_t>(v);
            break;
        }
        std::string spec = FlagsText(s, true) + (s.width >= 0 ? std::to_string(s.width) : "") +
                           prec + "ll" + s.conv;
        return Snprintf(spec, static_cast<unsigned long long>(v));
    }
    case 'c': {
        char c = static_cast<char>(a.AsSigned());
        return Pad(std::string(1, c), s, false);
    }
    case 's':
    case 'S': {
        const char* str = a.AsString();
        std::string text = s.precision >= 0
                               ? std::string(str, strnlen(str, static_cast<size_t>(s.precision)))
                               : std::string(str);
        return Pad(text, s, false);
    }
    case 'p': {
        Spec ps = s;
        ps.zero = false;
        std::string text = Snprintf(
            "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.AsPointer())));
        return Pad(text, ps, false);
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        // Format without the width, fix the exponent, then pad: the wider exponent
        // counts toward the field width as it did in the original run time.
        std::string spec = FlagsText(s, false) + prec + s.conv;
        const double v = a.AsDouble();
        if ((s.conv == 'g' || s.conv == 'G') && s.alt && std::isfinite(v)) {
            // "%#g" by its definition over "%#e" and "%#f": the C library drops the
            // kept zeros when rounding carries into style e ("1.e+06" for 999999.5,
            // where the rule and the original run time give "1.00000e+006").
            const int p = s.precision < 0 ? 6 : (s.precision == 0 ? 1 : s.precision);
            const char e = s.conv == 'g' ? 'e' : 'E';
            std::string sci = Snprintf(FlagsText(s, false) + "." + std::to_string(p - 1) + e, v);
            const int x = std::atoi(sci.c_str() + sci.find(e) + 1);
            std::string text =
                x < p && x >= -4
                    ? Snprintf(FlagsText(s, false) + "." + std::to_string(p - 1 - x) + 'f', v)
                    : sci;
            WidenExponent(text);
            return Pad(text, s, true);
        }
        std::string text = Snprintf(spec, v);
        if (s.conv != 'a' && s.conv != 'A' && s.conv != 'f' && s.conv != 'F')
            WidenExponent(text);
        return Pad(text, s, true);
    }
    default:
        return std::string();
    }
}

} // namespace

namespace {

// A double has an integer value only within the 64-bit range (converting one beyond it is
// undefined): beyond it the value saturates; NaN and infinities give 0.
int64_t IntegerOf(double d) {
    if (!std::isfinite(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

} // namespace

int64_t FmtArg::SignedOf() const {
    switch (kind_) {
    case Kind::Signed:
        return i_;
    case Kind::Unsigned:
        return static_cast<int64_t>(u_);
    case Kind::Double:
        return IntegerOf(d_);
    case Kind::Pointer:
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p_));
    default:
        return 0;
    }
}

uint64_t FmtArg::UnsignedOf() const {
    switch (kind_) {
    case Kind::Signed:
        return static_cast<uint64_t>(i_);
    case Kind::Unsigned:
        return u_;
    case Kind::Double:
        return static_cast<uint64_t>(IntegerOf(d_));
    case Kind::Pointer:
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p_));
    default:
        return 0;
    }
}

double FmtArg::AsDouble() const {
    switch (kind_) {
    case Kind::Signed:
        return static_cast<double>(i_);
    case Kind::Unsigned:
        return static_cast<double>(u_);
    case Kind::Double:
        return d_;
    default:
        return 0.0;
    }
}

namespace {

// Reads one conversion behind a '%' (the '%' itself already passed); stars take
// their values from the arguments. Returns false when the format ends inside it.
template <class Take> bool ParseSpec(std::string_view format, size_t& i, Spec& s, Take&& take) {
    const size_t n = format.size();
    for (; i < n; ++i) {
        char f = format[i];
        if (f > '0')
            break; // the flags are "-+ #0", all at or below '0'; digits and letters above
        if (f == '-')
            s.left = true;
        else if (f == '+')
            s.plus = true;
        else if (f == ' ')
            s.space = true;
        else if (f == '#')
            s.alt = true;
        else if (f == '0')
            s.zero = true;
        else
            break;
    }
    if (i < n && format[i] == '*') {
        const FmtArg* w = take();
        int width = w ? static_cast<int>(w->AsSigned()) : 0;
        if (width < 0) {
            s.left = true;
            width = -width;
        }
        s.width = width;
        ++i;
    } else {
        int width = -1;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            width = (width < 0 ? 0 : width) * 10 + (format[i] - '0');
            if (width > 100000)
                width = 100000;
            ++i;
        }
        s.width = width;
    }
    if (i < n && format[i] == '.') {
        ++i;
        if (i < n && format[i] == '*') {
            const FmtArg* p = take();
            int precision = p ? static_cast<int>(p->AsSigned()) : 0;
            s.precision = precision < 0 ? -1 : precision;
            ++i;
        } else {
            int precision = 0;
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                precision = precision * 10 + (format[i] - '0');
                if (precision > 100000)
                    precision = 100000;
                ++i;
            }
            s.precision = precision;
        }
    }
    if (i < n) {
        switch (format[i]) {
        case 'I':
            if (format.substr(i, 3) == "I64") {
                s.len = Spec::Len::Wide64;
                i += 3;
            } else if (format.substr(i, 3) == "I32") {
                i += 3;
            }
            break;
        case 'h':
            if (i + 1 < n && format[i + 1] == 'h') {
                s.len = Spec::Len::hh;
                i += 2;
            } else {
                s.len = Spec::Len::h;
                ++i;
            }
            break;
        case 'l':
            if (i + 1 < n && format[i + 1] == 'l') {
                s.len = Spec::Len::ll;
                i += 2;
            } else {
                s.len = Spec::Len::l;
                ++i;
            }
            break;
        case 'w':
            s.len = Spec::Len::l;
            ++i;
            break;
        case 'L':
            s.len = Spec::Len::L;
            ++i;
            break;
        case 'j':
        case 'z':
        case 't':
            s.len = Spec::Len::Wide64;
            ++i;
            break;
        default:
            break;
        }
    }
    if (i >= n)
        return false;
    s.conv = format[i++];
    return true;
}

// What a byte behind '%' or behind the flags, width, precision and length is: 1 for a
// conversion, 2 for one a simple directive has too (integers and texts).
constexpr auto kConversions = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned char c : std::string_view("cSpeEfFgGaA"))
        table[c] = 1;
    for (unsigned char c : std::string_view("diuoxXs"))
        table[c] = c == 'o' ? 1 : 3;
    return table;
}();

bool IsConversion(char c) {
    return kConversions[static_cast<unsigned char>(c)] != 0;
}

// The text under construction, on the stack while it is short, so that only the result
// is allocated; a longer text moves into the string that is then returned as it is.
// Room() makes space at the end; SetEnd() or Advance() takes what was written there.
class Sink {
public:
    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    char* Room(size_t n) {
        if (n > static_cast<size_t>(limit_ - end_))
            Grow(n);
        return end_;
    }
    void SetEnd(char* end) { end_ = end; }
    void Advance(size_t n) { end_ += n; }
    void Append(std::string_view text) {
        if (text.empty())
            return;
        std::memcpy(Room(text.size()), text.data(), text.size());
        end_ += text.size();
    }
    void Append(char c) {
        *Room(1) = c;
        ++end_;
    }
    std::string Result() {
        const size_t length = static_cast<size_t>(end_ - begin_);
        // A text that took far less than the room it grew to is copied out, so that the
        // string returned does not keep the room.
        if (begin_ == local_ || heap_.size() > 2 * length)
            return std::string(begin_, length);
        heap_.resize(length);
        return std::move(heap_);
    }

private:
    void Grow(size_t n) {
        const size_t length = static_cast<size_t>(end_ - begin_);
        const size_t capacity = std::max(2 * static_cast<size_t>(limit_ - begin_), length + n);
        const bool onStack = begin_ == local_;
        heap_.resize(capacity);
        if (onStack)
            std::memcpy(heap_.data(), local_, length);
        begin_ = heap_.data();
        end_ = begin_ + length;
        limit_ = begin_ + capacity;
    }

    // Room for a text and a number in fixed notation behind it.
    char local_[1024];
    std::string heap_;
    char* begin_ = local_;
    char* end_ = local_;
    char* limit_ = local_ + sizeof local_;
};

char* Fill(char* p, char c, size_t n) {
    std::memset(p, c, n);
    return p + n;
}

// Lays out one field as printf does: prefix (sign, "0x"), leading zeros, body; the
// width is filled with blanks in front, blanks behind ('-'), or zeros behind the prefix.
void AppendField(Sink& out, const Spec& s, std::string_view prefix, size_t zeros,
                 std::string_view body, bool zeroPad) {
    const size_t total = prefix.size() + zeros + body.size();
    const size_t fill = s.width > 0 && static_cast<size_t>(s.width) > total
                            ? static_cast<size_t>(s.width) - total
                            : 0;
    char* p = out.Room(total + fill);
    if (fill != 0 && !s.left && !zeroPad)
        p = Fill(p, ' ', fill);
    for (char c : prefix)
        *p++ = c;
    if (fill != 0 && !s.left && zeroPad)
        zeros += fill;
    if (zeros != 0)
        p = Fill(p, '0', zeros);
    if (!body.empty()) {
        std::memcpy(p, body.data(), body.size());
        p += body.size();
    }
    if (fill != 0 && s.left)
        p = Fill(p, ' ', fill);
    out.SetEnd(p);
}

constexpr char kDigitPairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

// The number of decimal digits of v (1 for 0).
size_t DecimalLength(uint64_t v) {
    static constexpr uint64_t kPowers[20] = {1u,
                                             10u,
                                             100u,
                                             1000u,
                                             10000u,
                                             100000u,
                                             1000000u,
                                             10000000u,
                                             100000000u,
                                             1000000000u,
                                             10000000000u,
                                             100000000000u,
                                             1000000000000u,
                                             10000000000000u,
                                             100000000000000u,
                                             1000000000000000u,
                                             10000000000000000u,
                                             100000000000000000u,
                                             1000000000000000000u,
                                             10000000000000000000u};
    // 1233 / 4096 is just above log10(2): an estimate that is at most one too small.
    const uint64_t w = v | 1;
    const size_t estimate = static_cast<size_t>(std::bit_width(w)) * 1233 >> 12;
    return estimate + 1 - (w < kPowers[estimate] ? 1 : 0);
}

// Writes the decimal digits of v so that they end just before end.
template <class U> void PutDecimal(char* end, U v) {
    while (v >= 100) {
        const U pair = v % 100;
        v /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    if (v >= 10) {
        std::memcpy(end - 2, kDigitPairs + 2 * v, 2);
    } else {
        end[-1] = static_cast<char>('0' + v);
    }
}

size_t DigitLength(uint64_t v, int base) {
    if (base == 10)
        return DecimalLength(v);
    const size_t bits = v == 0 ? 1 : static_cast<size_t>(std::bit_width(v));
    return base == 16 ? (bits + 3) / 4 : (bits + 2) / 3;
}

// The length digits of v in the base, at out; hexadecimal ones from the table.
void PutDigits(char* out, size_t length, uint64_t v, int base, const char* table) {
    char* const end = out + length;
    if (length == 0)
        return; // a zero with precision 0 has no digits
    if (base == 10) {
        if (v <= UINT32_MAX)
            PutDecimal(end, static_cast<uint32_t>(v));
        else
            PutDecimal(end, v);
        return;
    }
    const unsigned shift = base == 16 ? 4 : 3;
    for (char* p = end; p != out; v >>= shift)
        *--p = table[v & (base - 1)];
}

// Integers are laid out in place: sign or "0x", zeros, digits, written where they end up.
void AppendInteger(Sink& out, const Spec& s, const FmtArg& a) {
    char prefix[2];
    size_t prefixLen = 0;
    uint64_t magnitude;
    int base = 10;
    if (s.conv == 'd' || s.conv == 'i') {
        int64_t v = a.AsSigned();
        switch (s.len) {
        case Spec::Len::hh:
            v = static_cast<signed char>(v);
            break;
        case Spec::Len::h:
            v = static_cast<int16_t>(v);
            break;
        case Spec::Len::ll:
        case Spec::Len::Wide64:
            break;
        default:
            v = static_cast<int32_t>(v);
            break; // int and long are 32 bits
        }
        magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        if (v < 0)
            prefix[prefixLen++] = '-';
        else if (s.plus)
            prefix[prefixLen++] = '+';
        else if (s.space)
            prefix[prefixLen++] = ' ';
    } else {
        uint64_t v = a.AsUnsigned();
        switch (s.len) {
        case Spec::Len::hh:
            v = static_cast<unsigned char>(v);
            break;
        case Spec::Len::h:
            v = static_cast<uint16_t>(v);
            break;
        case Spec::Len::ll:
        case Spec::Len::Wide64:
            break;
        default:
            v = static_cast<uint32_t>(v);
            break;
        }
        magnitude = v;
        if (s.conv == 'o')
            base = 8;
        else if (s.conv == 'x' || s.conv == 'X')
            base = 16;
        if (base == 16 && s.alt && magnitude != 0) {
            prefix[prefixLen++] = '0';
            prefix[prefixLen++] = s.conv;
        }
    }
    const size_t len = s.precision == 0 && magnitude == 0 ? 0 : DigitLength(magnitude, base);
    size_t zeros = s.precision > 0 && static_cast<size_t>(s.precision) > len
                       ? static_cast<size_t>(s.precision) - len
                       : 0;
    // "%#o" makes the first digit a zero (the only octal number beginning with one is 0).
    if (base == 8 && s.alt && zeros == 0 && (len == 0 || magnitude != 0))
        zeros = 1;
    const size_t total = prefixLen + zeros + len;
    const size_t fill = s.width > 0 && static_cast<size_t>(s.width) > total
                            ? static_cast<size_t>(s.width) - total
                            : 0;
    const bool zeroPad = s.zero && !s.left && s.precision < 0;
    char* p = out.Room(total + fill);
    if (fill != 0 && !s.left && !zeroPad)
        p = Fill(p, ' ', fill);
    for (size_t k = 0; k < prefixLen; ++k)
        *p++ = prefix[k];
    if (fill != 0 && zeroPad)
        zeros += fill;
    if (zeros != 0)
        p = Fill(p, '0', zeros);
    PutDigits(p, len, magnitude, base, s.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef");
    p += len;
    if (fill != 0 && s.left)
        p = Fill(p, ' ', fill);
    out.SetEnd(p);
}

// Widens the exponent of a to_chars/printf number ending in "e+NN" to three digits.
char* WidenExponentAt(char* begin, char* end) {
    char* e = end;
    while (e > begin && e[-1] != 'e')
        --e;
    if (e == begin)
        return end;       // no exponent
    char* digits = e + 1; // behind the sign
    const ptrdiff_t count = end - digits;
    if (count < 3) {
        const ptrdiff_t add = 3 - count;
        std::memmove(digits + add, digits, static_cast<size_t>(count));
        std::memset(digits, '0', static_cast<size_t>(add));
        end += add;
    }
    return end;
}

// Inserts the decimal point behind the first digit of a scientific number without one
// ("%#.0e": "1e+005" becomes "1.e+005").
char* InsertPointAfterFirstDigit(char* begin, char* end) {
    std::memmove(begin + 2, begin + 1, static_cast<size_t>(end - begin - 1));
    begin[1] = '.';
    return end + 1;
}

// Precisions above this take the general path: the to_chars buffer stays on the stack.
constexpr int kFastPrecisionLimit = 400;
constexpr size_t kDoubleBuffer = 340 + kFastPrecisionLimit + 16;

// %e %f %g (and capitals) from to_chars, whose precision forms are those of printf in the
// "C" locale; '#' forms are derived exactly. Returns false for what only printf does (%a).
bool AppendDouble(Sink& out, const Spec& s, double v) {
    const bool upper = s.conv == 'E' || s.conv == 'F' || s.conv == 'G';
    const char conv = upper ? static_cast<char>(s.conv - 'A' + 'a') : s.conv;
    if (conv != 'e' && conv != 'f' && conv != 'g')
        return false;
    const int precision = s.precision < 0 ? 6 : s.precision;
    if (precision > kFastPrecisionLimit)
        return false;
    char sign[1];
    size_t signLen = 0;
    if (std::signbit(v))
        sign[signLen++] = '-';
    else if (s.plus)
        sign[signLen++] = '+';
    else if (s.space)
        sign[signLen++] = ' ';
    if (!std::isfinite(v)) {
        const char* word = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        AppendField(out, s, std::string_view(sign, signLen), 0, word, false);
        return true;
    }
    const double m = std::fabs(v);
    // Without a field the number is written straight at the end of the text (room for the
    // digits of the widest value, the point and the exponent); with one, on the stack
    // first. Eight bytes behind the limit stay for a widened exponent and a point.
    const bool direct = s.width <= 0;
    char local[kDoubleBuffer];
    char* buf = local;
    char* limit = local + sizeof local - 8;
    if (direct) {
        const size_t need = static_cast<size_t>((conv == 'f' ? 320 : 16) + precision);
        char* const start = out.Room(signLen + need + 8);
        if (signLen)
            start[0] = sign[0];
        buf = start + signLen;
        limit = buf + need;
    }
    char* end = nullptr;
    auto convert = [&](std::chars_format form, int p) {
        auto r = std::to_chars(buf, limit, m, form, p);
        if (r.ec != std::errc())
            return false;
        end = r.ptr;
        return true;
    };
    if (conv == 'f') {
        if (!convert(std::chars_format::fixed, precision))
            return false;
        if (s.alt && precision == 0)
            *end++ = '.';
    } else if (conv == 'e') {
        if (!convert(std::chars_format::scientific, precision))
            return false;
        if (s.alt && precision == 0)
            end = InsertPointAfterFirstDigit(buf, end);
        end = WidenExponentAt(buf, end);
    } else if (!s.alt) {
        if (!convert(std::chars_format::general, precision == 0 ? 1 : precision))
            return false;
        end = WidenExponentAt(buf, end);
    } else {
        // "%#g": style e or f chosen by the exponent X of the style-e result with
        // precision P-1; style f then has precision P-1-X. Trailing zeros and the
        // point stay.
        const int p = precision == 0 ? 1 : precision;
        if (!convert(std::chars_format::scientific, p - 1))
            return false;
        char* e = end;
        while (e > buf && e[-1] != 'e')
            --e;
        int x = 0;
        std::from_chars(e + 1, end, x); // the sign is '+' or '-'
        if (e[0] == '-')
            x = -x;
        if (x < p && x >= -4) {
            // Style f with precision P-1-X rounds at the same decimal place as the
            // style-e result, so it is the same P digits with the point moved.
            char digits[kFastPrecisionLimit + 2];
            size_t count = 0;
            for (char* c = buf; c != e - 1; ++c)
                if (*c != '.')
                    digits[count++] = *c;
            char* o = buf;
            if (x >= 0) {
                std::memcpy(o, digits, static_cast<size_t>(x) + 1);
                o += x + 1;
                *o++ = '.';
                std::memcpy(o, digits + x + 1, count - static_cast<size_t>(x) - 1);
                o += count - static_cast<size_t>(x) - 1;
            } else {
                *o++ = '0';
                *o++ = '.';
                std::memset(o, '0', static_cast<size_t>(-x - 1));
                o += -x - 1;
                std::memcpy(o, digits, count);
                o += count;
            }
            end = o;
        } else {
            if (p == 1)
                end = InsertPointAfterFirstDigit(buf, end);
            end = WidenExponentAt(buf, end);
        }
    }
    if (upper)
        for (char* c = buf; c != end; ++c)
            if (*c == 'e')
                *c = 'E';
    if (direct) {
        out.SetEnd(end);
        return true;
    }
    AppendField(out, s, std::string_view(sign, signLen), 0,
                std::string_view(buf, static_cast<size_t>(end - buf)), s.zero && !s.left);
    return true;
}

// The fast forms; false sends the conversion to the general path.
bool AppendFast(Sink& out, const Spec& s, const FmtArg* arg) {
    static const FmtArg zero(0);
    const FmtArg& a = arg ? *arg : zero;
    switch (s.conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        AppendInteger(out, s, a);
        return true;
    case 'c': {
        const char c = static_cast<char>(a.AsSigned());
        AppendField(out, s, {}, 0, std::string_view(&c, 1), false);
        return true;
    }
    case 's':
    case 'S': {
        const char* str = a.AsString();
        const size_t len =
            s.precision >= 0 ? strnlen(str, static_cast<size_t>(s.precision)) : std::strlen(str);
        AppendField(out, s, {}, 0, std::string_view(str, len), false);
        return true;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        return AppendDouble(out, s, a.AsDouble());
    default:
        return false;
    }
}

} // namespace

namespace detail {

std::string VFormatSnprintf(std::string_view format, std::span<const FmtArg> args) {
    ClassicLocaleGuard guard;
    std::string out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };

    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < n && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec s;
        if (!ParseSpec(format, i, s, take))
            break;
        if (s.conv == 'n')
            continue;
        if (!IsConversion(s.conv)) {
            // Unknown conversion: printed as it stands, consuming nothing.
            out += '%';
            out += s.conv;
            continue;
        }
        out += FormatOne(s, take());
    }
    return out;
}

} // namespace detail

namespace {

// The widest field a simple directive lays out on the stack; wider ones are rare and
// take the full parse.
constexpr size_t kSimpleWidth = 64;

// An integer or text directive with at most the flags '-' and '0' and a width up to
// kSimpleWidth, the commonest directive by far: "%d", "%ld", "%u", "%x", "%X", "%s",
// "%08X", "%5d", "%-8s", "%12s".
struct SimpleDirective {
    bool left = false, zero = false;
    size_t width = 0;
    char conv = 0;
};

// Reads a simple directive from f (behind its '%'): its end, or null when the directive
// at f is of another form.
// Inlined: its two callers are the hottest paths of the file.
__attribute__((always_inline)) inline const char* ParseSimple(const char* f, const char* end,
                                                              SimpleDirective& d) {
    // A conversion letter alone, or behind the 32-bit 'l' ("%ld"; "%ls" is a wide text).
    if (kConversions[static_cast<unsigned char>(*f)] & 2) {
        d.conv = *f;
        return f + 1;
    }
    if (*f == 'l' && end - f >= 2 && f[1] != 's' &&
        (kConversions[static_cast<unsigned char>(f[1])] & 2)) {
        d.conv = f[1];
        return f + 2;
    }
    for (; f != end; ++f) {
        if (*f == '-')
            d.left = true;
        else if (*f == '0')
            d.zero = true;
        else
            break;
    }
    for (; f != end && static_cast<unsigned char>(*f - '0') < 10; ++f) {
        d.width = d.width * 10 + static_cast<size_t>(*f - '0');
        if (d.width > kSimpleWidth)
            return nullptr;
    }
    const bool isLong = f != end && *f == 'l';
    if (isLong)
        ++f;
    if (f == end)
        return nullptr;
    switch (*f) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        break;
    case 's':
        if (isLong)
            return nullptr; // "%ls" is a wide text
        break;
    default:
        return nullptr;
    }
    d.conv = *f;
    return f + 1;
}

// The digits of v in base 16 from the given digit table at out; returns their end.
char* HexDigits(char* out, uint32_t v, const char* table) {
    char* const end = out + (v == 0 ? 1 : (std::bit_width(v) + 3) / 4);
    for (char* p = end; p != out; v >>= 4)
        *--p = table[v & 0xf];
    return end;
}

// Lays a simple directive's value out in field (kSimpleWidth bytes) or, for a text that
// fills its field, takes the text as it stands; the bytes of the full parse (int and long
// are 32 bits; zeros behind the sign; '-' wins over '0'; blanks, never zeros, around a
// text; a longer value is not cut).
__attribute__((always_inline)) inline std::string_view LayOutSimple(const SimpleDirective& d,
                                                                    const FmtArg& a, char* field) {
    const size_t width = d.width;
    if (d.conv == 's') {
        const char* value = a.AsString();
        const size_t length = std::strlen(value);
        if (length >= width)
            return std::string_view(value, length);
        const size_t fill = width - length;
        std::memset(field, ' ', width);
        std::memcpy(d.left ? field : field + fill, value, length);
        return std::string_view(field, width);
    }
    // The value's digits, with the sign in front, at the start of the field; then moved
    // into place where the field is wider.
    char* end;
    switch (d.conv) {
    case 'd':
    case 'i':
        end = std::to_chars(field, field + kSimpleWidth, static_cast<int32_t>(a.AsSigned())).ptr;
        break;
    case 'u':
        end = std::to_chars(field, field + kSimpleWidth, static_cast<uint32_t>(a.AsUnsigned())).ptr;
        break;
    case 'x':
        end = std::to_chars(field, field + kSimpleWidth, static_cast<uint32_t>(a.AsUnsigned()), 16)
                  .ptr;
        break;
    default:
        // Capitals from a table (to_chars has small letters only).
        end = HexDigits(field, static_cast<uint32_t>(a.AsUnsigned()), "0123456789ABCDEF");
        break;
    }
    const size_t count = static_cast<size_t>(end - field);
    if (count >= width)
        return std::string_view(field, count);
    const size_t fill = width - count;
    if (d.left) {
        std::memset(field + count, ' ', fill);
    } else if (d.zero) {
        // The zeros go behind the sign.
        const size_t sign = field[0] == '-' ? 1 : 0;
        std::memmove(field + sign + fill, field + sign, count - sign);
        std::memset(field + sign, '0', fill);
    } else {
        std::memmove(field + fill, field, count);
        std::memset(field, ' ', fill);
    }
    return std::string_view(field, width);
}

// The directive loop. With the shortcuts, simple directives are laid out on their own
// and a conversion letter standing alone ("%g") skips the parser; without, every
// directive is parsed in full (the general path, which the tests hold the shortcuts
// against).
template <bool kShortcuts>
std::string RunDirectives(std::string_view format, std::span<const FmtArg> args) {
    static const FmtArg zero(0);
    Sink out;
    size_t next = 0;
    auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };

    const char* const begin = format.data();
    const char* const end = begin + format.size();
    const char* f = begin;
    while (f != end) {
        if (*f != '%') {
            // Formats are short and so are their literal runs: copied byte by byte into
            // room for the rest of the format.
            char* p = out.Room(static_cast<size_t>(end - f));
            do
                *p++ = *f++;
            while (f != end && *f != '%');
            out.SetEnd(p);
            continue;
        }
        if (++f == end)
            break;
        if (*f == '%') {
            out.Append('%');
            ++f;
            continue;
        }
        if (kShortcuts) {
            SimpleDirective d;
            if (const char* after = ParseSimple(f, end, d)) {
                // Laid out at the end of the text, unless it is a text taken as it stands.
                const FmtArg* arg = take();
                char* const field = out.Room(kSimpleWidth);
                const std::string_view text = LayOutSimple(d, arg ? *arg : zero, field);
                if (text.data() == field)
                    out.Advance(text.size());
                else
                    out.Append(text);
                f = after;
                continue;
            }
        }
        Spec s;
        if (kShortcuts && IsConversion(*f)) {
            s.conv = *f++;
        } else {
            size_t i = static_cast<size_t>(f - begin);
            if (!ParseSpec(format, i, s, take))
                break;
            f = begin + i;
            if (s.conv == 'n')
                continue;
            if (!IsConversion(s.conv)) {
                // Unknown conversion: printed as it stands, consuming nothing.
                out.Append('%');
                out.Append(s.conv);
                continue;
            }
        }
        const FmtArg* arg = take();
        if (!AppendFast(out, s, arg)) {
            ClassicLocaleGuard guard;
            out.Append(FormatOne(s, arg));
        }
    }
    return out.Result();
}

} // namespace

namespace detail {

std::string VFormatGeneral(std::string_view format, std::span<const FmtArg> args) {
    return RunDirectives<false>(format, args);
}

std::string VFormatDirectives(std::string_view format, std::span<const FmtArg> args) {
    return RunDirectives<true>(format, args);
}

} // namespace detail

std::string VFormat(std::string_view format, std::span<const FmtArg> args) {
    // A format that is one simple directive and nothing else, the commonest call, is laid
    // out on the stack and returned through one string construction.
    SimpleDirective d;
    if (!args.empty() && format.size() >= 2 && format[0] == '%' &&
        ParseSimple(format.data() + 1, format.data() + format.size(), d) ==
            format.data() + format.size()) {
        char field[kSimpleWidth];
        const std::string_view text = LayOutSimple(d, args[0], field);
        return std::string(text.data(), text.size());
    }
    return detail::VFormatDirectives(format, args);
}

std::string StreamDouble(double value, int precision) {
    return Format("%.*g", precision, value);
}

std::string FormatTime(std::string_view pattern, const std::tm& time) {
    // Expand the run time's own forms first, then let strftime do the rest in the
    // classic locale.
    std::string expanded;
    expanded.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            expanded += c;
            continue;
        }
        char k = pattern[i + 1];
        bool noZero = false;
        size_t skip = 1;
        if (k == '#' && i + 2 < pattern.size()) {
            noZero = true;
            k = pattern[i + 2];
            skip = 2;
        }
        std::string piece;
        switch (k) {
        case 'c':
            piece = noZero ? "%A, %B %#d, %Y %H:%M:%S" : "%m/%d/%y %H:%M:%S";
            break;
        case 'x':
            piece = noZero ? "%A, %B %#d, %Y" : "%m/%d/%y";
            break;
        case 'X':
            piece = "%H:%M:%S";
            break;
        default:
            piece = std::string("%") + (noZero ? "#" : "") + k;
            break;
        }
        expanded += piece;
        i += skip;
    }
    std::string out;
    for (size_t i = 0; i < expanded.size(); ++i) {
        char c = expanded[i];
        if (c != '%' || i + 1 >= expanded.size()) {
            out += c;
            continue;
        }
        bool noZero = false;
        char k = expanded[i + 1];
        size_t skip = 1;
        if (k == '#' && i + 2 < expanded.size()) {
            noZero = true;
            k = expanded[i + 2];
            skip = 2;
        }
        if (k == '%') {
            out += '%';
            i += skip;
            continue;
        }
        char spec[3] = {'%', k, '\0'};
        char buf[256];
        size_t len = strftime_l(buf, sizeof buf, spec, &time, ClassicLocale());
        std::string piece(buf, len);
        if (noZero && std::strchr("dHIjmMSUwWy", k) != nullptr) {
            size_t nz = 0;
            while (nz + 1 < piece.size() && piece[nz] == '0')
                ++nz;
            piece.erase(0, nz);
        }
        out += piece;
        i += skip;
    }
    return out;
}

void SplitPath(std::string_view path, std::string* drive, std::string* dir, std::string* fname,
               std::string* ext) {
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (drive)
            *drive = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
    } else if (drive) {
        drive->clear();
    }
    size_t lastSep = rest.find_last_of("\\/");
    std::string_view name = rest;
    if (lastSep != std::string_view::npos) {
        if (dir)
            *dir = std::string(rest.substr(0, lastSep + 1));
        name = rest.substr(lastSep + 1);
    } else if (dir) {
        dir->clear();
    }
    size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        if (fname)
            *fname = std::string(name.substr(0, dot));
        if (ext)
            *ext = std::string(name.substr(dot));
    } else {
        if (fname)
            *fname = std::string(name);
        if (ext)
            ext->clear();
    }
}

std::string MakePath(std::string_view drive, std::string_view dir, std::string_view fname,
                     std::string_view ext) {
    std::string out;
    if (!drive.empty()) {
        out += drive[0];
        out += ':';
    }
    if (!dir.empty()) {
        out += dir;
        char last = dir.back();
        if (last != '\\' && last != '/')
            out += '\\';
    }
    out += fname;
    if (!ext.empty()) {
        if (ext[0] != '.')
            out += '.';
        out += ext;
    }
    return out;
}

double StrToD(const char* text, char** end) {
    return strtod_l(text, end, ClassicLocale());
}

int32_t StrToL(const char* text, char** end, int base) {
    // A 32-bit long: values beyond its range saturate as strtol does.
    errno = 0;
    long long v = strtoll_l(text, end, base, ClassicLocale());
    if (v > INT32_MAX) {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        errno = ERANGE;
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

uint32_t StrToUL(const char* text, char** end, int base) {
    errno = 0;
    unsigned long long v = strtoull_l(text, end, base, ClassicLocale());
    // strtoul accepts a leading minus and negates in the unsigned type.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    unsigned long long magnitude = negative ? (0ULL - v) : v;
    if (magnitude > UINT32_MAX) {
        errno = ERANGE;
        return UINT32_MAX;
    }
    uint32_t r = static_cast<uint32_t>(magnitude);
    return negative ? static_cast<uint32_t>(0u - r) : r;
}

double AtoF(const char* text) {
    return StrToD(text, nullptr);
}

int32_t AtoI(const char* text) {
    return StrToL(text, nullptr, 10);
}

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

int StrNICmp(std::string_view a, std::string_view b, size_t n) {
    size_t len = std::min({a.size(), b.size(), n});
    for (size_t i = 0; i < len; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    size_t la = std::min(a.size(), n), lb = std::min(b.size(), n);
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
}

int StrICmp(std::string_view a, std::string_view b) {
    return StrNICmp(a, b, std::max(a.size(), b.size()));
}

} // namespace platform::crt

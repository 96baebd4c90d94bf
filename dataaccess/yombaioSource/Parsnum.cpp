/*
 * Reads a number from the start of a text and reports where it stopped. konst skips white space
 * and a minus sign, then tries hexadecimal, octal and decimal in that order, and parsnum turns its
 * result into a double. The returned position equals the start of the text only when no number was
 * found, which is how parsnum tells that case from a real 0.
 */
#include "dataaccess/yombaioSource/Parsnum.h"

#include <string>

#include "platform/crt/Format.h"

namespace VEXA::SORV::YOMBA {

int isodigit(int c) {
    return c >= '0' && c <= '7' ? c : 0;
}

int xdigval(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

const char* konst(const char* text, SKonstValue& value) {
    value = SKonstValue();
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // The digit after the x is required. In "0xg" the test fails, and the decimal branch reads the
    // 0 and stops at the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        xdigval(static_cast<unsigned char>(p[2])) >= 0) {
        p += 2;
        uint32_t v = 0;
        int digits = 0;
        for (; xdigval(static_cast<unsigned char>(*p)) >= 0; ++p, ++digits)
            v = (v << 4) | static_cast<uint32_t>(xdigval(static_cast<unsigned char>(*p)));
        // Digits are counted with leading zeros, so nine digits give -1 whatever their value.
        int32_t result = digits > 8 ? -1 : static_cast<int32_t>(v);
        value.isInteger = true;
        // Negating as unsigned keeps 0x80000000 defined: it maps to itself, where a signed
        // negation would overflow.
        value.integer =
            negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(result)) : result;
        return p;
    }
    // "017" is 15 here, while "08" fails the test and is read as decimal 8. In "019" the scan
    // stops at the 9 with the value 1.
    if (p[0] == '0' && isodigit(static_cast<unsigned char>(p[1]))) {
        ++p;
        // 32 bits take 11 octal digits when the first is 0 to 3, else 10.
        int allowed = *p <= '3' ? 11 : 10;
        uint32_t v = 0;
        int digits = 0;
        for (; isodigit(static_cast<unsigned char>(*p)); ++p, ++digits)
            v = (v << 3) | static_cast<uint32_t>(*p - '0');
        int32_t result = digits > allowed ? -1 : static_cast<int32_t>(v);
        value.isInteger = true;
        value.integer =
            negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(result)) : result;
        return p;
    }
    const char* start = p;
    bool mantissa = false;
    while (IsDigit(*p)) {
        ++p;
        mantissa = true;
    }
    // Takes "5." and ".5", but not a point without a digit on either side.
    if (*p == '.' && (mantissa || IsDigit(p[1]))) {
        ++p;
        while (IsDigit(*p)) {
            ++p;
            mantissa = true;
        }
    }
    if (!mantissa)
        return text;
    // The exponent is taken only when it has a digit: "2e+3" is read whole, while "2e" stops at
    // the e.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q))
                ++q;
            p = q;
        }
    }
    double v = platform::crt::AtoF(std::string(start, p).c_str());
    value.real = negative ? -v : v;
    return p;
}

double parsnum(const char* text, const char** end) {
    SKonstValue value;
    const char* stop = konst(text, value);
    if (end)
        *end = stop;
    return stop == text ? 0.0 : value.AsDouble();
}

} // namespace VEXA::SORV::YOMBA

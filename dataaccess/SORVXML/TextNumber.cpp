/*
 * Converts text to numbers by checking the form byte by byte before trusting any value.
 * TextToDouble matches the whole text and passes only the matched stretch to StrToD, so
 * hexadecimal or "inf" forms never get that far. TextToInt32 adds up the digits itself and ignores
 * what follows them. Both assign the result as their last step and share no state.
 */
#include "dataaccess/SORVXML/TextNumber.h"

#include <cmath>
#include <string>

#include "platform/crt/Format.h"

namespace VEXA::SORV {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool TextToDouble(std::string_view text, double& value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    const size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "+" fail.
    size_t digits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        size_t exponentDigits = 0;
        while (j < n && IsDigit(text[j]))
            ++j, ++exponentDigits;
        // An 'e' without digits ends the number before it, and stream input then stops
        // there: the rest is not white space, so the text is not one number.
        if (exponentDigits == 0)
            return false;
        i = j;
    }
    const size_t end = i;
    while (i < n && IsSpace(text[i]))
        ++i;
    if (i != n)
        return false;
    // A string_view need not end in a NUL, so the number is copied to get a C string.
    const std::string number(text.substr(start, end - start));
    const double parsed = platform::crt::StrToD(number.c_str());
    if (std::isinf(parsed))
        return false; // beyond the range of a double
    value = parsed;
    return true;
}

bool TextToInt32(std::string_view text, int32_t& value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The digit must follow the sign directly: "-5x" gives -5, "- 5" fails.
    if (i >= n || !IsDigit(text[i]))
        return false;
    int64_t magnitude = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // One above INT32_MAX is let through for -2147483648; the check after the loop refuses it
        // without the minus. Stopping here also keeps long digit runs from overflowing the 64-bit
        // sum.
        if (magnitude > int64_t{INT32_MAX} + 1)
            return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN)
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

} // namespace VEXA::SORV

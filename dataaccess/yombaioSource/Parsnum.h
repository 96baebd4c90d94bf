#pragma once
// The number parser of the raw-data writer: decimal numbers with fraction and
// exponent, hexadecimal numbers with "0x" and octal numbers with a leading 0.

#include <cstdint>

namespace VEXA::SORV::YOMBA {

// What konst found: a 32-bit integer for hexadecimal and octal texts, a double for
// decimal ones.
struct SKonstValue {
    bool isInteger = false;
    int32_t integer = 0;
    double real = 0.0;

    double AsDouble() const { return isInteger ? static_cast<double>(integer) : real; }
};

// Scans the number at the start of text (after white space; a "-" negates, a "+" is
// not accepted). Returns the position after the number, or text itself when there is
// none (value then 0). A hexadecimal number of more than 8 digits, or an octal one
// beyond 32 bits, gives -1; its digits are consumed all the same.
const char* konst(const char* text, SKonstValue& value);

// The number at the start of text as a double; *end (when given) receives the
// position after it, or text when there is no number.
double parsnum(const char* text, const char** end = nullptr);

// c when it is one of '0' to '7', else 0.
int isodigit(int c);
// The value 0 to 15 of a hexadecimal digit of either case, -1 for any other character.
int xdigval(int c);

} // namespace VEXA::SORV::YOMBA

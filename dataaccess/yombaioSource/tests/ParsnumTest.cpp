#include "dataaccess/yombaioSource/Parsnum.h"

#include <gtest/gtest.h>

using namespace VEXA::SORV::YOMBA;

namespace {

TEST(Parsnum, DecimalHexadecimalAndOctal) {
    struct Case {
        const char* text;
        double value;
        int consumed; // characters up to the end position
    } cases[] = {
        {"0x1F", 31, 4},
        {"0X1fz", 31, 4},
        {"017", 15, 3},
        {"010", 8, 3},
        {"1.5e3", 1500, 5},
        {"-2", -2, 2},
        {"+2", 0, 0}, // "+" is not accepted: no number
        {"12abc", 12, 2},
        {"  7 ", 7, 3}, // leading white space skipped
        {".5", 0.5, 2},
        {"1.", 1, 2},
        {"2e", 2, 1}, // "e" without digits is not part of the number
        {"3e-2x", 0.03, 4},
        {"0", 0, 1},
        {"0.25", 0.25, 4},
        {"08", 8, 2}, // 8 is no octal digit: decimal
        {"0x", 0, 1}, // no hexadecimal digit: the plain 0
        {"-0x10", -16, 5},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {"0x123456789", -1, 11},        // more than 8 hexadecimal digits
        {"037777777777", -1, 12},       // 32 bits of octal, read as a signed word
        {"0377777777777", -1, 13},      // one octal digit too many
        {"04000000000", 536870912, 11}, // 10 digits starting above 3 fit
        {"040000000000", -1, 12},       // 11 of them do not
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(parsnum(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    EXPECT_DOUBLE_EQ(parsnum("0x7FFFFFFF"), 2147483647.0);
}

TEST(Parsnum, KonstTellsIntegerFromReal) {
    SKonstValue v;
    konst("0x10", v);
    EXPECT_TRUE(v.isInteger);
    EXPECT_EQ(v.integer, 16);
    konst("16", v);
    EXPECT_FALSE(v.isInteger);
    EXPECT_DOUBLE_EQ(v.real, 16.0);
}

TEST(Parsnum, DigitHelpers) {
    EXPECT_EQ(isodigit('0'), '0');
    EXPECT_EQ(isodigit('7'), '7');
    EXPECT_EQ(isodigit('8'), 0);
    EXPECT_EQ(xdigval('9'), 9);
    EXPECT_EQ(xdigval('a'), 10);
    EXPECT_EQ(xdigval('F'), 15);
    EXPECT_EQ(xdigval('g'), -1);
}

} // namespace

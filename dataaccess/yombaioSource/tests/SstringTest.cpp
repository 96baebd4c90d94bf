/*
 * Pins down the return values of the bounded copy, append, insert and format functions: the
 * resulting length on success, -1 when the target cut the text or an insert position does not fit,
 * and -2 when Ssprintf refuses the size or the format. A cut text stays terminated within the
 * given size.
 */
#include "dataaccess/yombaioSource/Sstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace VEXA::SORV::YOMBA;

namespace {

TEST(Sstring, CopyKeepsWithinTheTarget) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Sstrcpy(buf, "abcde", 5), -1);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], 'x'); // nothing written beyond size
    EXPECT_EQ(Sstrcpy(buf, "abcde", 6), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(Sstrcpy(buf, "", 1), 0);
    EXPECT_STREQ(buf, "");
}

TEST(Sstring, NCopyCountsWhatWasAskedFor) {
    // Only a cut by the target gives -1: 5 characters need 6 bytes, but size is 4. Stopping at n,
    // or at the end of a shorter source, returns the number of characters copied.
    struct Case {
        const char* source;
        int n;
        int size;
        int result;
        const char* text;
    } cases[] = {
        {"abcdef", 3, 10, 3, "abc"}, // n characters
        {"ab", 5, 10, 2, "ab"},      // the whole, shorter source
        {"abcdef", 5, 4, -1, "abc"}, // cut by the target
        {"abcdef", 0, 4, 0, ""},
    };
    for (const Case& c : cases) {
        char buf[16];
        EXPECT_EQ(Sstrncpy(buf, c.source, c.n, c.size), c.result) << c.source << " " << c.n;
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(Sstring, CatAppendsWhatFits) {
    char buf[8] = "abc";
    EXPECT_EQ(Sstrcat(buf, "de", 8), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(Sstrcat(buf, "fghij", 8), -1);
    EXPECT_STREQ(buf, "abcdefg");
    // With no terminator inside size nothing can be appended; the last byte is turned into one.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(Sstrcat(unterminated, "x", 4), -1);
    EXPECT_EQ(unterminated[3], '\0');
}

TEST(Sstring, InsertShiftsTheRest) {
    char buf[10] = "abef";
    EXPECT_EQ(Sstrinsert(buf, "cd", 2, 10), 6);
    EXPECT_STREQ(buf, "abcdef");
    // "XYZ" and "abcdef" make 9 characters, of which size 8 keeps 7.
    EXPECT_EQ(Sstrinsert(buf, "XYZ", 0, 8), -1); // cut, still terminated
    EXPECT_STREQ(buf, "XYZabcd");
    EXPECT_EQ(Sstrinsert(buf, "q", 9, 8), -1);  // position outside the buffer
    EXPECT_EQ(Sstrinsert(buf, "q", 8, 10), -1); // position behind the text
    EXPECT_STREQ(buf, "XYZabcd");
}

TEST(Sstring, PrintfFormatsLikeTheRunTime) {
    // Exponents are expected with three digits, as in 1E-007. %hd keeps 16 bits, so 65537 prints
    // as 1.
    char buf[64];
    EXPECT_EQ(Ssprintf(buf, 64, "%.15G", 0.1), 3);
    EXPECT_STREQ(buf, "0.1");
    EXPECT_EQ(Ssprintf(buf, 64, "%.8G", 1e-7), 6);
    EXPECT_STREQ(buf, "1E-007");
    EXPECT_EQ(Ssprintf(buf, 64, "%5d|%-4s|%x|%%", 42, "ab", 255), 15);
    EXPECT_STREQ(buf, "   42|ab  |ff|%");
    EXPECT_EQ(Ssprintf(buf, 64, "%*.*f", -8, 2, 3.14159), 8); // negative width: left
    EXPECT_STREQ(buf, "3.14    ");
    EXPECT_EQ(Ssprintf(buf, 64, "%.*e", -3, 2.5), 6); // negative precision counts as 0
    EXPECT_STREQ(buf, "2e+000");
    EXPECT_EQ(Ssprintf(buf, 64, "%ld %hd %c %u %o", 7, 65537, 'Z', 3u, 8), 10);
    EXPECT_STREQ(buf, "7 1 Z 3 10");
}

TEST(Sstring, PrintfBoundsAndRefusals) {
    // Size 1 holds the terminator alone, so "" fits and returns 0 while "5" is cut. Text formatted
    // before a refused conversion remains, as "ab" does.
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Ssprintf(buf, 1, "%d", 5), -1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');
    EXPECT_EQ(Ssprintf(buf, 1, ""), 0);
    EXPECT_EQ(Ssprintf(buf, 5, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(Ssprintf(buf, 0, "x"), -2);
    EXPECT_EQ(Ssprintf(buf, 8, "ab%pcd", 0), -2); // not an accepted conversion
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(Ssprintf(buf, 8, "%i", 3), -2);
    EXPECT_EQ(Ssprintf(buf, 8, "tail%"), -2);
    EXPECT_STREQ(buf, "tail");
}

} // namespace

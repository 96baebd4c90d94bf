/*
 * Checks bounded string operations on fixed buffers, mainly through tables of inputs with the
 * expected result, status and text. Buffer supplies the storage: '#' bytes lie behind the size a
 * function is told, and Untouched shows afterwards whether one was overwritten. Appending and
 * formatting calls return -1 for a text that was cut but is still terminated, while Sstrcut and
 * Sstrtoks report details through a separate status.
 */
#include "dataaccess/yombaioSource/Sstring.h"
#include "dataaccess/yombaioSource/SysSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace VEXA::SORV::YOMBA;

namespace {

// A buffer of size bytes holding text, with sentinels behind it to catch writes past size.
struct Buffer {
    // Must exceed the largest size used, 590, or no sentinels would be left to test.
    char data[600];
    int size;
    Buffer(const char* text, int bufferSize) : size(bufferSize) {
        // The fill has to come before the copy. The terminator counts against size too, so a text
        // longer than size - 1 makes Untouched fail from the start.
        std::memset(data, '#', sizeof data);
        std::strcpy(data, text);
    }
    bool Untouched() const {
        for (size_t i = static_cast<size_t>(size); i < sizeof data; ++i)
            if (data[i] != '#')
                return false;
        return true;
    }
};

TEST(SstringFields, NCatAppendsWithinTheRoomLeft) {
    // The room is size - 1 less the present length. With "abc" in 6 bytes it is 2: asking for 10
    // characters gives "abcde" and -1, asking for 2 gives the same text and its length 5. A
    // negative n appends nothing.
    struct Case {
        const char* target;
        const char* source;
        int n, size, result;
        const char* text;
    } cases[] = {
        {"abc", "defg", 10, 6, -1, "abcde"},
        {"abc", "defg", 10, 8, 7, "abcdefg"},
        {"abc", "defg", 2, 8, 5, "abcde"},
        {"abc", "defg", 2, 6, 5, "abcde"}, // n fits the room exactly
        {"abc", "de", 3, 5, -1, "abcd"},   // n and the source both exceed the room of 1
        {"", "xyz", 0, 4, 0, ""},
        {"abc", "xyz", -3, 8, 3, "abc"},
    };
    for (const Case& c : cases) {
        Buffer b(c.target, c.size);
        EXPECT_EQ(Sstrncat(b.data, c.source, c.n, c.size), c.result) << c.source << " " << c.size;
        EXPECT_STREQ(b.data, c.text);
        EXPECT_TRUE(b.Untouched());
    }
}

TEST(SstringFields, SubReplacesEveryOccurrence) {
    // Matches are taken from left to right and inserted text is not searched again: "abab" becomes
    // "baba", though that holds another "ab". When "aaa" is cut at 4 characters, one "a" is still
    // unprocessed and -1 is expected; "aa" is cut inside its last replacement and gives 4.
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        int size, result;
        const char* after;
    } cases[] = {
        {"aaaa", "aa", "b", 5, 2, "bb"},    {"aaa", "a", "xyz", 5, -1, "xyzx"},
        {"aa", "a", "xyz", 5, 4, "xyzx"}, // cut at the very end: its length
        {"a-b-c", "-", "", 6, 3, "abc"},    {"a-b-c", "-", "+-+", 20, 9, "a+-+b+-+c"},
        {"abc", "", "x", 8, 3, "abc"},      {"abc", "zz", "xyz", 8, 3, "abc"},
        {"abab", "ab", "ba", 5, 4, "baba"},
    };
    for (const Case& c : cases) {
        Buffer b(c.text, c.size);
        EXPECT_EQ(Sstrsub(b.data, c.pattern, c.replacement, c.size), c.result) << c.text;
        EXPECT_STREQ(b.data, c.after) << c.text;
        EXPECT_TRUE(b.Untouched());
    }
}

TEST(SstringFields, SubWithAWorkBufferAbove512Bytes) {
    // The 550 letters would double to 1100; 590 bytes hold 589 and the terminator, with 10
    // sentinels behind them.
    std::string text(550, 'a');
    Buffer b(text.c_str(), 590);
    EXPECT_EQ(Sstrsub(b.data, "a", "bb", 590), -1);
    EXPECT_EQ(std::string(b.data), std::string(589, 'b'));
    EXPECT_TRUE(b.Untouched());
}

TEST(SstringFields, CutCopiesOneField) {
    // Fields count from 1. Status 0 means a whole field, 1 a field cut to maxLength (the result is
    // then one more, 4 for a maximum of 3), 2 an empty source, -1 the field number 0, and -2 a
    // field that is empty or absent.
    struct Case {
        const char* source;
        int field, maxLength, result, status;
        const char* text;
    } cases[] = {
        {"ab,cd", 1, 10, 2, 0, "ab"},
        {"ab,cd", 2, 10, 2, 0, "cd"},
        {"ab,cd", 3, 10, 0, -2, ""},
        {"ab,cd", 0, 10, 0, -1, ""},
        {"", 1, 10, 0, 2, ""},
        {"abcdef,g", 1, 3, 4, 1, "abc"},
        {"abc,g", 1, 3, 3, 0, "abc"}, // exactly the maximum: not cut
        // A trailing delimiter ends the text with an empty field; the scan stops at the
        // terminator instead of copying it as a character and reading on.
        {"ab,", 2, 10, 0, -2, ""},
        {"ab,", 3, 10, 0, -2, ""},
        {"ab,", 7, 10, 0, -2, ""},
        // Two delimiters in a row hold an empty field.
        {"a,,b", 2, 10, 0, -2, ""},
        {"a,,b", 3, 10, 1, 0, "b"},
        {",x", 1, 10, 0, -2, ""},
        {",x", 2, 10, 1, 0, "x"},
    };
    for (const Case& c : cases) {
        char target[16];
        std::memset(target, '#', sizeof target);
        int status = 99;
        EXPECT_EQ(Sstrcut(c.source, target, ',', c.field, c.maxLength, &status), c.result)
            << c.source << " field " << c.field;
        EXPECT_EQ(status, c.status) << c.source << " field " << c.field;
        EXPECT_STREQ(target, c.text);
        // At most maxLength characters and a terminator may be written, so the byte after them
        // keeps its sentinel.
        EXPECT_EQ(target[c.maxLength + 1], '#');
    }
}

TEST(SstringFields, TokensAreRunsWithoutTheDelimiter) {
    // An empty run between delimiters is no token. Status 1 stands for an empty text, 2 for a lone
    // delimiter and 3 for a text without delimiters; the other rows expect 0.
    struct Case {
        const char* text;
        int result, status;
    } cases[] = {
        {",a,,b,", 2, 0}, {"abc", 1, 3}, {",", 0, 2}, {"", 0, 1}, {",,", 0, 0}, {"a,b,c", 3, 0},
    };
    for (const Case& c : cases) {
        int status = 99;
        EXPECT_EQ(Sstrtoks(c.text, ',', &status), c.result) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
    }
}

TEST(SstringFields, ScanReadsBoundedWords) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("hello world\n", file);
    // A stream just written must be repositioned before it is read. Size 4 allows 3 characters a
    // call, so "hello" arrives as "hel" and "lo".
    std::rewind(file);
    Buffer b("", 4);
    EXPECT_EQ(Sfscanf(file, b.data, 4), 1);
    EXPECT_STREQ(b.data, "hel");
    EXPECT_TRUE(b.Untouched());
    EXPECT_EQ(Sfscanf(file, b.data, 4), 1);
    EXPECT_STREQ(b.data, "lo");
    // Sizes that leave no room for a character are refused before anything is read.
    Buffer one("", 1);
    one.data[0] = 'x';
    EXPECT_EQ(Sfscanf(file, one.data, 1), -2);
    EXPECT_EQ(one.data[0], '\0');
    EXPECT_TRUE(one.Untouched());
    Buffer none("", 0);
    EXPECT_EQ(Sfscanf(file, none.data, 0), -2);
    EXPECT_EQ(Sfscanf(file, none.data, -5), -2);
    // The constructor's own terminator sits in data[0], which for size 0 already lies behind the
    // limit; the second condition allows for it.
    EXPECT_TRUE(none.Untouched() || none.data[0] == '\0');
    // The refused calls took nothing from the file, so "world" is read from its first letter.
    EXPECT_EQ(Sfscanf(file, b.data, 4), 1);
    EXPECT_STREQ(b.data, "wor");
    EXPECT_EQ(Sfscanf(file, b.data, 4), 1);
    EXPECT_STREQ(b.data, "ld");
    EXPECT_EQ(Sfscanf(file, b.data, 4), EOF);
    std::fclose(file);
    EXPECT_EQ(Sfscanf(nullptr, b.data, 4), -2);
}

TEST(SstringFields, AppendAdvancesThePosition) {
    Buffer b("", 8);
    int position = 0;
    EXPECT_EQ(Sstrapp(b.data, "abc", 8, &position), 0);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(Sstrapp(b.data, "de", 8, &position), 0);
    EXPECT_EQ(position, 5);
    EXPECT_STREQ(b.data, "abcde");
    // From position 5 only 2 of the 5 characters fit before the last byte, so the position stops
    // at 7, on the terminator.
    EXPECT_EQ(Sstrapp(b.data, "fghij", 8, &position), -1);
    EXPECT_EQ(position, 7);
    EXPECT_STREQ(b.data, "abcdefg");
    EXPECT_EQ(Sstrapp(b.data, "", 8, &position), 0); // the last byte holds an empty text
    EXPECT_EQ(position, 7);
    EXPECT_EQ(Sstrapp(b.data, "x", 8, &position), -1);
    EXPECT_EQ(position, 7);
    // A position at size or below 0 lies outside the buffer; neither text nor position may change.
    position = 8;
    EXPECT_EQ(Sstrapp(b.data, "x", 8, &position), -1);
    EXPECT_EQ(position, 8);
    position = -1;
    EXPECT_EQ(Sstrapp(b.data, "x", 8, &position), -1);
    EXPECT_STREQ(b.data, "abcdefg");
    EXPECT_TRUE(b.Untouched());
}

TEST(SstringFields, PadStripAndCollapse) {
    // The result is the number of fill characters the width calls for: 3 less the length 1 gives
    // 2, even for the unknown side 'x', where the text is left alone. A text that already reaches
    // the width gives 0.
    struct Pad {
        const char* text;
        char fill;
        int width;
        char side;
        int result;
        const char* after;
    } pads[] = {
        {"7", '0', 3, 'l', 2, "007"},   {"7", '.', 4, 'r', 3, "7..."},
        {"abc", '0', 3, 'l', 0, "abc"}, {"abcd", '0', 2, 'r', 0, "abcd"},
        {"7", '0', 3, 'x', 2, "7"},     {"", '*', 2, 'l', 2, "**"},
    };
    for (const Pad& p : pads) {
        // Width plus terminator, but at least 5 bytes, which "abcd" needs although its width is 2.
        Buffer b(p.text, p.width + 1 > 5 ? p.width + 1 : 5);
        EXPECT_EQ(Sstrpad(b.data, p.fill, p.width, p.side), p.result) << p.text << p.side;
        EXPECT_STREQ(b.data, p.after);
        EXPECT_TRUE(b.Untouched());
    }
    Buffer wide("x", 560);
    EXPECT_EQ(Sstrpad(wide.data, '-', 559, 'l'), 558);
    EXPECT_EQ(std::string(wide.data), std::string(558, '-') + "x");
    EXPECT_TRUE(wide.Untouched());

    Buffer s("abc   ", 8);
    EXPECT_EQ(Sstrip(s.data, ' '), 3);
    EXPECT_STREQ(s.data, "abc");
    Buffer all("xxx", 8);
    EXPECT_EQ(Sstrip(all.data, 'x'), 0);
    EXPECT_STREQ(all.data, "");

    // Each run shrinks to one character, also at the ends of the text, and the result is the new
    // length.
    struct Collapse {
        const char* text;
        int result;
        const char* after;
    } runs[] = {{"a    b", 3, "a b"},
                {"  a  b  ", 5, " a b "},
                {"ab", 2, "ab"},
                {"", 0, ""},
                {"       ", 1, " "}};
    for (const Collapse& r : runs) {
        Buffer b(r.text, 16);
        EXPECT_EQ(Sstripmul(b.data, ' ', 16), r.result) << '"' << r.text << '"';
        EXPECT_STREQ(b.data, r.after);
    }
    Buffer tiny("", 1);
    EXPECT_EQ(Sstripmul(tiny.data, ' ', 1), 0);
}

TEST(SstringFields, PathListDelimiterBesideTheSeparator) {
    EXPECT_EQ(GetPathSep(), '/');
    EXPECT_EQ(GetPathDel(), ':');
    EXPECT_EQ(GetPathDel(), ':');
}

TEST(SstringFields, SprintfReportsCutsAndBadFormats) {
    char buf[8];
    EXPECT_EQ(Ssprintf(buf, 8, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(buf, "42-ab");
    EXPECT_EQ(Ssprintf(buf, 4, "%d", 123456), -1);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(Ssprintf(buf, 0, "x"), -2);
    EXPECT_EQ(Ssprintf(buf, 8, "%q"), -2);
}

} // namespace

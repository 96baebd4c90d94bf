/*
 * Checks UTF-8 encoding and validation on short literals.
 */
#include "platform/crt/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, EncodesEveryLength) {
    std::string s;
    // These code points take one, two, three and four bytes.
    for (uint32_t cp : {0x41u, 0xE4u, 0x20ACu, 0x1F600u})
        platform::crt::AppendUtf8(s, cp);
    EXPECT_EQ("A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", s);
    EXPECT_TRUE(platform::crt::IsValidUtf8(s));
}

// The result is the offset where the bad sequence starts, not where it breaks off: a cut-off
// "\xE2\x82" gives 0. Well-formed text gives npos.
TEST(Utf8, FindsTheFirstMalformedByte) {
    struct Case {
        const char* text;
        size_t bad;
    } cases[] = {
        {"plain", std::string_view::npos},
        {"a\xC3", 1},
        {"ab\xC0\x80", 2}, // overlong
        {"\xED\xA0\x80", 0},
        {"x\xF4\x90\x80\x80", 1}, // surrogate, > U+10FFFF
        {"\xE2\x82", 0},
        {"ok\x80", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bad, platform::crt::FirstInvalidUtf8(c.text)) << c.text;
}

} // namespace

/*
 * Checks the text helpers of CStringHelper. Trimming, case change, name extraction and delimiter
 * removal work in place, so the tests put the input into a std::string and compare that string
 * afterwards. The date tests cover two overloads that treat a zone marker in opposite ways: the
 * local one refuses it and the UTC one needs it. Their valid texts name the same moment, which
 * ExpectMarch17 checks.
 */
#include "dataaccess/SORVHelper/StringHelper.h"
#include "foundation/KivGeneric/DateTime.h"
#include "foundation/KivGeneric/KivException.h"

#include <gtest/gtest.h>

using namespace VEXA::SORV;
using VEXA::KIV::GENERIC::CDateTime;
using VEXA::KIV::GENERIC::CDateTimeTZI;
using VEXA::KIV::GENERIC::CKivSuppException;

namespace {

TEST(StringHelper, TrimRemovesOneLineFeedEachSideThenBlanksAndTabs) {
    // The line feed step runs once, before the blanks: "\n\n  x  \n\n" becomes "\n  x  \n", whose
    // outer characters are line feeds, so the blanks inside stay. A carriage return also stops the
    // trimming, as in "abc \r".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\n", ""},          {" \tabc \r", "abc \r"}, {"\n\n  x  \n\n", "\n  x  \n"},
        {"\n  x \t\n", "x"}, {" \t \t", ""},          {"", ""},
        {"a b", "a b"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        CStringHelper::trim(text);
        EXPECT_EQ(c.out, text) << '"' << c.in << '"';
    }
}

TEST(StringHelper, CaseConversionTouchesOnlyAsciiLetters) {
    // The last two bytes are one UTF-8 letter outside ASCII and must pass through both conversions
    // unchanged.
    std::string text = "Peaklist.xml_1\xc3\xa4";
    CStringHelper::upper(text);
    EXPECT_EQ("PEAKLIST.XML_1\xc3\xa4", text);
    CStringHelper::lower(text);
    EXPECT_EQ("peaklist.xml_1\xc3\xa4", text);
}

TEST(StringHelper, ExtractNameTakesTheLastComponent) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\data\\1\\fid", "fid"},
        {"C:\\data\\1\\", "1"},
        {"fid", "fid"},
        {"1\\", "1"},
        {"\\", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        CStringHelper::extract_name(path);
        EXPECT_EQ(c.out, path) << c.in;
    }
}

TEST(StringHelper, ExtractNameSplitsIntoNameAndFolder) {
    struct Case {
        const char* in;
        const char* pathAfter;
        const char* name;
        const char* folder;
    } cases[] = {
        {"C:\\data\\1\\fid", "C:\\data\\1\\fid", "fid", "C:\\data\\1"},
        {"C:\\data\\1\\", "C:\\data\\1", "1", "C:\\data"},
        {"data\\", "data", "keep", "data"}, // no further "\": the name stays
        {"plain", "plain", "keep", "keep"}, // no "\" at all: nothing changes
    };
    for (const auto& c : cases) {
        // The marker "keep" shows which outputs were written. Callers should set name and folder
        // beforehand, because a path with too few backslashes leaves name, or both, as they were.
        std::string path = c.in, name = "keep", folder = "keep";
        CStringHelper::extract_name(path, name, folder);
        EXPECT_EQ(c.pathAfter, path) << c.in;
        EXPECT_EQ(c.name, name) << c.in;
        EXPECT_EQ(c.folder, folder) << c.in;
    }
}

TEST(StringHelper, ExtensionIsAtMostThreeCharactersAfterTheLastDot) {
    EXPECT_EQ("xml", CStringHelper::GetExtension("peaklist.xml"));
    // Eight characters follow the dot, and the result is empty rather than cut to three.
    EXPECT_EQ("", CStringHelper::GetExtension("Analysis.PKmethod"));
    EXPECT_EQ("txt", CStringHelper::GetExtension("a.b.txt"));
    EXPECT_EQ("PSD", CStringHelper::GetExtension("C:\\cal\\x.PSD"));
    EXPECT_EQ("", CStringHelper::GetExtension("name."));
    EXPECT_EQ("", CStringHelper::GetExtension("name"));
}

TEST(StringHelper, DelimitersAreRemovedLastThenFirst) {
    // The text ">" is already empty after the first step, so the second has to cope with an empty
    // string.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"<abc>", "abc"}, {"<abc", "abc"}, {"abc>", "abc"},
                 {">", ""},        {"", ""},        {"a", "a"}};
    for (const auto& c : cases) {
        std::string text = c.in;
        CStringHelper::substr_in_delims(text, '<', '>');
        EXPECT_EQ(c.out, text) << c.in;
    }
}

void ExpectMarch17(const CDateTime& t, const std::string& from) {
    // ASSERT leaves just this helper, not the calling test, and keeps the fields of an invalid
    // value from being read.
    ASSERT_TRUE(t.IsValid()) << from;
    EXPECT_EQ(2004, t.GetYear()) << from;
    EXPECT_EQ(3, t.GetMonth()) << from;
    EXPECT_EQ(17, t.GetDay()) << from;
    EXPECT_EQ(10, t.GetHour()) << from;
    EXPECT_EQ(25, t.GetMinute()) << from;
    EXPECT_EQ(2, t.GetSecond()) << from;
    EXPECT_EQ(0, t.GetMillisecond()) << from;
}

TEST(StringHelper, LocalDateTextsInBothForms) {
    for (const char* text :
         {"2004-03-17 10:25:02", "<2004-03-17 10:25:02>", " 2004-03-17 10:25:02\n",
          "Wed Mar 17 10:25:02 2004", "<Wed MAR 17 10:25:02 2004>"}) {
        CDateTime t;
        CStringHelper::StringToDateTime(t, text, '-', ':');
        ExpectMarch17(t, text);
    }
}

TEST(StringHelper, LocalDateTextsWithAZoneOrUnreadableLeaveTheValue) {
    // A recognisable start value, as failure shows by t being left alone. An unknown month name
    // counts as unreadable here, whereas month number 13 raises an exception in a later test.
    const CDateTime before(1999, 12, 31, 23, 59, 58, 0);
    for (const char* text : {"2004-03-17 10:25:02Z", "<2004-03-17 10:25:02 UTC>", "", "not a date",
                             "Wed Xyz 17 10:25:02 2004", "2004-03-17"}) {
        CDateTime t = before;
        CStringHelper::StringToDateTime(t, text, '-', ':');
        EXPECT_TRUE(t.IsEqualTo(before)) << text;
    }
}

TEST(StringHelper, UtcDateTextsNeedAZoneMarker) {
    CDateTimeTZI utc;
    CStringHelper::StringToDateTime(utc, "<2004-03-17 10:25:02 UTC>", '-', ':');
    ExpectMarch17(utc.GetTime(), "UTC");
    EXPECT_EQ(0, utc.GetOffsetMinutes());

    CStringHelper::StringToDateTime(utc, "Wed Mar 17 10:25:02 2004 Z", '-', ':');
    ExpectMarch17(utc.GetTime(), "Z");

    // Without a marker the result is the invalid value, whatever was there before.
    CStringHelper::StringToDateTime(utc, "2004-03-17 10:25:02", '-', ':');
    // The value was valid after the call with Z, so this proves that the UTC overload overwrites
    // it, where the local one would keep the old value.
    EXPECT_FALSE(utc.IsValid());
}

TEST(StringHelper, OutOfRangeFieldsRaiseTheFoundationException) {
    // These texts have the right form and fail on range: month 13, hour 24 and year 0.
    for (const char* text : {"2004-13-17 10:25:02", "2004-03-17 24:00:00", "0-03-17 10:25:02"}) {
        CDateTime t;
        EXPECT_THROW(CStringHelper::StringToDateTime(t, text, '-', ':'), CKivSuppException) << text;
    }
}

TEST(StringHelper, DateTimeWrittenAsIsoTextAndReadBack) {
    std::string text;
    // Milliseconds are 0 because the text stops at seconds and could not carry them back.
    CStringHelper::DateTimeToString(text, CDateTime(2004, 3, 17, 10, 25, 2, 0));
    EXPECT_EQ("2004-03-17 10:25:02", text);

    CDateTime back;
    CStringHelper::StringToDateTime(back, text, '-', ':');
    ExpectMarch17(back, text);
}

} // namespace

/*
 * Checks the text and number routines of platform::crt against fixed expected strings: formatting,
 * stream output of doubles, time and calendar helpers, path splitting and number parsing. The
 * expectations pin a three-digit exponent, a 32-bit long and a decimal point that ignores the
 * process locale. Most tests are plain calls with literals; the locale and time zone tests change
 * process-wide state first, so the order of their steps matters.
 */
#include "platform/crt/Format.h"
#include "platform/crt/Time.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using platform::crt::Format;

namespace {

struct FormatCase {
    const char* expected;
    std::string actual;
};

TEST(Format, PrintfFormsOfTheOriginalRunTime) {
    // The # flag keeps trailing zeros, so 1.0 at 16 significant digits prints a one and fifteen
    // zeros. The general form turns to an exponent below 1e-4, hence 0.0001 stays fixed while 1e-5
    // does not. Zero padding goes between sign and digits: -1.235e+004 has 11 characters, so width
    // 13 adds two zeros. Infinity is padded with blanks even under the 0 flag.
    const FormatCase cases[] = {
        {"1.000000000000000e-005", Format("%#.16g", 1e-5)},
        {"1.000000000000000", Format("%#.16g", 1.0)},
        {"0.5000000000000000", Format("%#.16g", 0.5)},
        {"0.0001000000000000000", Format("%#.16g", 0.0001)},
        {"1.000000000000000e-007", Format("%#.16g", 1e-7)},
        {"1234.500000000000", Format("%#.16g", 1234.5)},
        {"1e-005", Format("%g", 1e-5)},
        {"1.5E+100", Format("%G", 1.5e100)},
        {"1.234568e+004", Format("%e", 12345.678)},
        {"  1.235e+004", Format("%12.3e", 12345.678)},
        {"1.235e+004  |", Format("%-12.3e|", 12345.678)},
        {"-001.235e+004", Format("%013.3e", -12345.678)},
        {"3.14", Format("%.2f", 3.14159)},
        {"0.000000", Format("%f", 1e-7)},
        {"inf -inf", Format("%g %g", std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity())},
        {"   inf", Format("%06g", std::numeric_limits<double>::infinity())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.actual);
}

TEST(Format, IntegersUseThirtyTwoBitLong) {
    // A plain int may stand where %lx is asked for; 50 is 0x32.
    EXPECT_EQ("Error code 0x32 without known error code",
              Format("Error code 0x%lx without known error code", 50));
    EXPECT_EQ("ffffffff", Format("%lx", -1));
    // Without a 64-bit size prefix the argument is cut to its low 32 bits, so a 64-bit -1 gives
    // eight f digits, not sixteen.
    EXPECT_EQ("ffffffff", Format("%x", int64_t{-1}));
    EXPECT_EQ("ffffffffffffffff", Format("%llx", int64_t{-1}));
    EXPECT_EQ("ffffffffffffffff", Format("%I64x", int64_t{-1}));
    // 2147483648 is 0x80000000, which read as a signed 32-bit long is the smallest value.
    EXPECT_EQ("-2147483648", Format("%ld", int64_t{2147483648LL}));
    EXPECT_EQ("4294967295", Format("%u", -1));
    // The h prefix narrows to 16 bits: 65535 is 0xFFFF, which is -1 as a short.
    EXPECT_EQ("-1", Format("%hd", 65535));
    EXPECT_EQ("0x%0008", Format("0x%%%04d", 8));
    EXPECT_EQ("[   42] [42   ] [00042] [+42]", Format("[%5d] [%-5d] [%05d] [%+d]", 42, 42, 42, 42));
    // The width of 6 counts the 0x prefix, which leaves four places for the digits.
    EXPECT_EQ("0x00ff", Format("%#06x", 255));
}

TEST(Format, StringsCharactersStarsAndMissingArguments) {
    std::string s = "text";
    // A std::string can be passed straight to %s, and a precision cuts the text: two characters of
    // "text" remain.
    EXPECT_EQ("<text> <te> [  ab]", Format("<%s> <%.2s> [%4s]", s, "text", "ab"));
    EXPECT_EQ("A", Format("%c", 'A'));
    // A star takes its width or precision from the next argument, before the value itself: 4 then
    // 7, and 1 then 3.14.
    EXPECT_EQ("[   7] [3.1]", Format("[%*d] [%.*f]", 4, 7, 1, 3.14));
    // Arguments that run out are no error: a missing number prints as 0 and a missing string as
    // nothing.
    EXPECT_EQ("1 0 and ", Format("%d %d and %s", 1));
    EXPECT_EQ("100%", Format("100%%"));
    EXPECT_EQ("2.5", Format("%g", 2.5f));
    // An integer given to %g is converted by value, not by its bits.
    EXPECT_EQ("7", Format("%g", 7));
    EXPECT_EQ("(null)", Format("%s", static_cast<const char*>(nullptr)));
}

TEST(Format, StreamFormOfDoubles) {
    EXPECT_EQ("0.1", platform::crt::StreamDouble(0.1));
    EXPECT_EQ("1e-005", platform::crt::StreamDouble(1e-5));
    // The default is six significant digits. 123456.7 still fits them as 123457, while 1234567 has
    // exponent 6, which reaches the precision and brings the exponent form.
    EXPECT_EQ("123457", platform::crt::StreamDouble(123456.7));
    EXPECT_EQ("1.23457e+006", platform::crt::StreamDouble(1234567.0));
    EXPECT_EQ("3.14159265358979", platform::crt::StreamDouble(M_PI, 15));
}

// A process locale with a decimal comma (as a toolkit sets from the environment) must
// not reach file texts.
TEST(Format, ProcessLocaleDoesNotChangeTheDecimalPoint) {
    suite::test::TempDir dir;
    // The compiled locale gets the name that setlocale is asked for below; LOCPATH then names the
    // directory above it.
    std::string out = dir.path() + "/de_DE.UTF-8";
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        GTEST_SKIP() << "localedef not available";
    int status = 0;
    // The locale must be completely written before setlocale looks for it.
    waitpid(pid, &status, 0);
    suite::test::ScopedEnv locpath("LOCPATH", dir.path());
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string behind the returned pointer.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "German locale could not be built";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ("1,5", probe); // the locale is really in force
    EXPECT_EQ("1.5 2.000000e-005", Format("%.1f %e", 1.5, 2e-5));
    EXPECT_DOUBLE_EQ(1.25, platform::crt::StrToD("1.25", nullptr));
    // The locale belongs to the whole process, so tests that run later would otherwise see the
    // decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(FormatTime, RunTimeFormsInTheClassicLocale) {
    std::tm t{};
    t.tm_year = 2004 - 1900;
    // tm_mon counts from 0, so 2 is March, while the calendar helpers below take the month as 3.
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 13;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_wday = platform::crt::DayOfWeek(2004, 3, 5);
    t.tm_yday = platform::crt::DayOfYear(2004, 3, 5);
    EXPECT_EQ("03/05/04 13:05:09", platform::crt::FormatTime("%c", t));
    // %c already uses the 24-hour clock; %p only appends its mark.
    EXPECT_EQ("03/05/04 13:05:09PM", platform::crt::FormatTime("%c%p", t));
    EXPECT_EQ("03/05/04|13:05:09", platform::crt::FormatTime("%x|%X", t));
    EXPECT_EQ("2004-03-05 13:05:09", platform::crt::FormatTime("%Y-%m-%d %H:%M:%S", t));
    // The # flag drops the leading zero of the day: 5 instead of 05.
    EXPECT_EQ("Fri Mar 5 100%", platform::crt::FormatTime("%a %b %#d 100%%", t));
    EXPECT_EQ("Friday, March 5, 2004 13:05:09", platform::crt::FormatTime("%#c", t));
    // Counted from 0: 31 days of January, 29 of February and 4 of March come before March 5.
    EXPECT_EQ(64, platform::crt::DayOfYear(2004, 3, 5));
}

TEST(Time, CalendarHelpers) {
    // Days of the week count from Sunday as 0.
    EXPECT_EQ(3, platform::crt::DayOfWeek(2004, 3, 17)); // a Wednesday
    EXPECT_EQ(4, platform::crt::DayOfWeek(1970, 1, 1));
    EXPECT_EQ(6, platform::crt::DayOfWeek(2000, 1, 1));
    EXPECT_EQ(59, platform::crt::DayOfYear(2004, 2, 29));
    // The last day of a leap year is 365 and of a common year 364, since January 1 is day 0.
    EXPECT_EQ(365, platform::crt::DayOfYear(2004, 12, 31));
    EXPECT_EQ(364, platform::crt::DayOfYear(2003, 12, 31));
}

TEST(Time, ZoneOffsetsFollowTheSystemZoneData) {
    suite::test::ScopedEnv tz("TZ", std::string("Europe/Berlin"));
    // Makes the C library take up the TZ value that was just set.
    tzset();
    std::tm winter{};
    winter.tm_year = 2004 - 1900;
    winter.tm_mon = 0;
    winter.tm_mday = 15;
    std::tm summer = winter;
    summer.tm_mon = 6;
    int32_t w = 0, s = 0;
    // The fields are read as UTC, and the offset is positive east of Greenwich: one hour in
    // January, two in July under summer time.
    ASSERT_TRUE(platform::crt::LocalOffsetMinutes(platform::crt::UtcToTimeT(winter), w));
    ASSERT_TRUE(platform::crt::LocalOffsetMinutes(platform::crt::UtcToTimeT(summer), s));
    EXPECT_EQ(60, w);
    EXPECT_EQ(120, s);
}

TEST(Time, SystemTimeIsUtcWithMilliseconds) {
    platform::crt::SystemTime a = platform::crt::GetSystemTime();
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    platform::crt::UtcTime(now, utc);
    // tm_year counts from 1900, while SystemTime holds the full year.
    EXPECT_EQ(utc.tm_year + 1900, a.year);
    EXPECT_LT(a.milliseconds, 1000);
    EXPECT_GE(a.month, 1);
}

TEST(SplitPath, DriveDirectoryNameExtension) {
    std::string d, p, f, e;
    platform::crt::SplitPath("C:/a/b.c", &d, &p, &f, &e);
    EXPECT_EQ("C:", d);
    EXPECT_EQ("/a/", p);
    EXPECT_EQ("b", f);
    EXPECT_EQ(".c", e);
    // A share path has no drive, so the drive left from the call before must be emptied. Only the
    // last dot starts the extension.
    platform::crt::SplitPath("\\\\server\\share\\x.tar.gz", &d, &p, &f, &e);
    EXPECT_EQ("", d);
    EXPECT_EQ("\\\\server\\share\\", p);
    EXPECT_EQ("x.tar", f);
    EXPECT_EQ(".gz", e);
    // A dot in the directory part does not start an extension.
    platform::crt::SplitPath("dir.d\\noext", &d, &p, &f, &e);
    EXPECT_EQ("dir.d\\", p);
    EXPECT_EQ("noext", f);
    EXPECT_EQ("", e);
    // MakePath supplies the missing colon, the separator after the directory and the dot.
    EXPECT_EQ("C:\\dir\\name.ext", platform::crt::MakePath("C", "\\dir", "name", "ext"));
}

TEST(Parse, ClassicLocaleNumbers) {
    char* end = nullptr;
    const char* text = "  1.000000000000000e-005xyz";
    EXPECT_DOUBLE_EQ(1e-5, platform::crt::StrToD(text, &end));
    EXPECT_STREQ("xyz", end);
    EXPECT_EQ(-42, platform::crt::AtoI(" -42abc"));
    // A value too large for 32 bits stops at the limit instead of wrapping.
    EXPECT_EQ(INT32_MAX, platform::crt::StrToL("99999999999"));
    // A minus sign is accepted and the result wraps modulo 2^32.
    EXPECT_EQ(0xFFFFFFFFu, platform::crt::StrToUL("-1"));
    EXPECT_EQ(0, platform::crt::StrICmp("AbC", "aBc"));
    EXPECT_LT(platform::crt::StrICmp("abc", "abd"), 0);
    // Only ASCII letters are lowered; the bytes of other UTF-8 characters pass through unchanged.
    EXPECT_EQ("mixed ÄÖ text", platform::crt::ToLower("MIXED ÄÖ Text"));
}

} // namespace

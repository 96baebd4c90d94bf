/*
 * Pins down the rules of CDateTime and CDateTimeTZI by building values and checking what they
 * compare to and print. The first tests cover CDateTime alone: the empty state, the range checks
 * in the constructor, ordering, and formatting that leaves the stored fields alone whatever TZ
 * says. The last test wraps such a value, taken as UTC, in a CDateTimeTZI and checks the local
 * offset found for it. Tests that depend on the zone set TZ first and then call tzset(), in that
 * order.
 */
#include "foundation/KivGeneric/DateTime.h"
#include "foundation/KivGeneric/KivException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>

using VEXA::KIV::GENERIC::CDateTime;
using VEXA::KIV::GENERIC::CDateTimeTZI;
using VEXA::KIV::GENERIC::CKivSuppException;

namespace {

// An empty value is neither greater than, smaller than nor equal to a filled one, so code must not
// conclude "less" from "not greater and not equal". Two empty values do count as equal.
TEST(DateTime, EmptyValue) {
    CDateTime empty, other;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_TRUE(empty.IsEqualTo(other));
    CDateTime t(2004, 3, 15, 13, 5, 9, 250);
    EXPECT_FALSE(empty.IsGreaterThan(t));
    EXPECT_FALSE(t.IsGreaterThan(empty));
    EXPECT_FALSE(empty.IsEqualTo(t));
    EXPECT_EQ("", empty.FormatAsIs("%Y"));
    // Format adds its " UTC" suffix even when there is nothing to print, while FormatAsIs gives an
    // empty text.
    EXPECT_EQ(" UTC", empty.Format("%Y"));
    CDateTime copy(empty);
    EXPECT_FALSE(copy.IsValid());
}

TEST(DateTime, ConstructorChecksEveryField) {
    EXPECT_NO_THROW(CDateTime(2004, 2, 31, 0, 0, 0, 0)); // no month-length check
    EXPECT_NO_THROW(CDateTime(2004, 1, 1, 0, 0, 59, 999));
    // Year -1 is accepted but year 0 is in the table of rejected values: the count goes from -1
    // straight to 1.
    EXPECT_NO_THROW(CDateTime(-1, 1, 1, 0, 0, 0, 0));
    // Each row breaks a single field, so a missing check shows up as one accepted row. In the last
    // row 4294968 * 1000 is 4294968000, which leaves 704 after wrapping at 4294967296; the seconds
    // must therefore be checked before they are multiplied.
    struct Bad {
        int16_t y;
        unsigned mo, d, h, mi, s, ms;
    } bad[] = {
        {2004, 13, 1, 0, 0, 0, 0},      {2004, 0, 1, 0, 0, 0, 0},     {2004, 1, 0, 0, 0, 0, 0},
        {2004, 1, 32, 0, 0, 0, 0},      {2004, 1, 1, 24, 0, 0, 0},    {2004, 1, 1, 0, 60, 0, 0},
        {2004, 1, 1, 0, 0, 60, 0},      {2004, 1, 1, 0, 0, 59, 1000}, {0, 1, 1, 0, 0, 0, 0},
        {2004, 1, 1, 0, 0, 4294968, 0}, // second*1000 wraps 32 bits to below 60000
    };
    for (const auto& b : bad) {
        try {
            CDateTime(b.y, b.mo, b.d, b.h, b.mi, b.s, b.ms);
            // ADD_FAILURE does not leave the test, so the remaining rows are still tried.
            ADD_FAILURE() << "accepted " << b.y << "-" << b.mo << "-" << b.d << " " << b.h << ":"
                          << b.mi << ":" << b.s << "." << b.ms;
        } catch (const CKivSuppException& e) {
            EXPECT_EQ(CKivSuppException::eDateTimeIllegalValues, e.GetErrorCode());
            EXPECT_EQ("DateTime: Illegal values", e.GetErrorText());
        }
    }
}

TEST(DateTime, Comparison) {
    CDateTime a(2004, 3, 15, 13, 5, 9, 250);
    CDateTime b(2004, 3, 15, 13, 5, 9, 251);
    EXPECT_FALSE(a.IsEqualTo(b));
    EXPECT_TRUE(b.IsGreaterThan(a));
    EXPECT_FALSE(a.IsGreaterThan(b));
    EXPECT_FALSE(a.IsGreaterThan(a));
    EXPECT_TRUE(a.IsEqualTo(CDateTime(a)));
    EXPECT_TRUE(
        CDateTime(1, 1, 1, 0, 0, 0, 0).IsGreaterThan(CDateTime(-1, 12, 31, 23, 59, 59, 999)));
    // Each field in turn decides.
    EXPECT_TRUE(
        CDateTime(2004, 4, 1, 0, 0, 0, 0).IsGreaterThan(CDateTime(2004, 3, 31, 23, 59, 59, 999)));
    EXPECT_TRUE(CDateTime(2004, 3, 15, 14, 0, 0, 0).IsGreaterThan(a));
    EXPECT_TRUE(CDateTime(2004, 3, 15, 13, 6, 0, 0).IsGreaterThan(a));
}

TEST(DateTime, FormatPrintsTheStoredFields) {
    CDateTime t(2004, 3, 15, 13, 5, 9, 250);
    EXPECT_EQ("13:05:09 UTC", t.Format("%H:%M:%S"));
    EXPECT_EQ("2004-03-15 13:05:09 UTC", t.Format("%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ("Mon Mar 15 13:05:09 2004", t.FormatAsIs("%a %b %d %H:%M:%S %Y"));
    // %c gives the short month/day/year form here. The strftime of glibc prints "Mon Mar 15
    // 13:05:09 2004" for it in the C locale, so the format cannot simply be handed on.
    EXPECT_EQ("03/15/04 13:05:09", t.FormatAsIs("%c"));
    // A moment that does not exist in a zone with daylight saving is printed as stored.
    suite::test::ScopedEnv tz("TZ", std::string("Europe/Berlin"));
    // The C library takes over a changed TZ when tzset() runs. Berlin clocks jumped from 02:00 to
    // 03:00 that night, so a detour through mktime would move 02:30.
    tzset();
    EXPECT_EQ("2004-03-28 02:30:00",
              CDateTime(2004, 3, 28, 2, 30, 0, 0).FormatAsIs("%Y-%m-%d %H:%M:%S"));
    // Outside the 32-bit time_t span as well.
    EXPECT_EQ("2100-01-02", CDateTime(2100, 1, 2, 0, 0, 0, 0).FormatAsIs("%Y-%m-%d"));
}

TEST(DateTime, NowIsUtcWithMilliseconds) {
    CDateTime now = CDateTime::Now();
    ASSERT_TRUE(now.IsValid());
    std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    EXPECT_EQ(utc.tm_year + 1900, now.GetYear());
    EXPECT_LT(now.GetMilliSecondsOfMinute(), 60000);
    CDateTime later = CDateTime::Now();
    // Tested as "not greater" because both calls may fall into the same millisecond.
    EXPECT_FALSE(now.IsGreaterThan(later));
}

TEST(DateTimeTZI, PlainUtcAndLocalOffsets) {
    CDateTimeTZI empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.HasOffset());
    CDateTime t(2004, 7, 1, 12, 0, 0, 0);
    CDateTimeTZI utc(t);
    EXPECT_TRUE(utc.IsValid());
    // HasOffset tells a plain UTC value from one with an offset; GetOffsetMinutes alone cannot, as
    // it gives 0 when none is set.
    EXPECT_FALSE(utc.HasOffset());
    EXPECT_EQ(0, utc.GetOffsetMinutes());

    suite::test::ScopedEnv tz("TZ", std::string("Europe/Berlin"));
    tzset();
    // The offset is the one in force at the stored moment, not today's. In July it is 120 minutes,
    // so 12:00 UTC reads 14:00; in December it is 60, and 23:30 on the 31st carries over into the
    // next day, month and year.
    CDateTimeTZI summer = CDateTimeTZI::WithLocalOffset(t);
    EXPECT_TRUE(summer.HasOffset());
    EXPECT_EQ(120, summer.GetOffsetMinutes());
    EXPECT_EQ("14:00", summer.GetLocalTime().FormatAsIs("%H:%M"));
    CDateTimeTZI winter = CDateTimeTZI::WithLocalOffset(CDateTime(2004, 12, 31, 23, 30, 0, 0));
    EXPECT_EQ(60, winter.GetOffsetMinutes());
    EXPECT_EQ("2005-01-01 00:30", winter.GetLocalTime().FormatAsIs("%Y-%m-%d %H:%M"));
    // An empty value has no moment to look an offset up for, hence the exception.
    EXPECT_THROW(CDateTimeTZI::WithLocalOffset(CDateTime()), CKivSuppException);
    EXPECT_TRUE(CDateTimeTZI::Now().HasOffset());
}

} // namespace

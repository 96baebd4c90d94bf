/*
 * Covers three time types: TimeSpan, which keeps unsigned parts and a separate sign, CHours, whose
 * parts each carry the sign, and CMonths, which counts days within a year. The tables give the
 * parts expected after construction, and further tests check texts, comparisons and the binary
 * record. TimeSpan refuses parts outside their range with an exception, while CHours carries any
 * excess over into the larger parts.
 */
#include "foundation/KivGeneric/TimeSpan.h"
#include "foundation/KivGeneric/KivException.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace VEXA::KIV::GENERIC;

namespace {

// Gives the code of the exception thrown, or -1 when nothing was thrown. Exceptions of other types
// pass through and fail the test.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CKivSuppException& e) {
        return e.GetErrorCode();
    }
    return -1;
}

// 90061 seconds are 86400 + 3600 + 60 + 1, one of each part. The form with four arguments starts
// with hours and turns 25 of them into a day and an hour; the form with five starts with days.
TEST(TimeSpan, ConstructorsSplitAndCheck) {
    const struct {
        TimeSpan span;
        uint32_t d, h, m, s, ms;
    } cases[] = {
        {TimeSpan(), 0, 0, 0, 0, 0},
        {TimeSpan(90061u), 1, 1, 1, 1, 0},
        {TimeSpan(86399u, 999u), 0, 23, 59, 59, 999},
        {TimeSpan(4294967295u), 49710, 6, 28, 15, 0},
        {TimeSpan(25u, 0u, 0u, 0u), 1, 1, 0, 0, 0},
        {TimeSpan(3u, 4u, 5u, 6u, 7u), 3, 4, 5, 6, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(1, c.span.GetSignature());
        EXPECT_EQ(c.d, c.span.GetDays());
        EXPECT_EQ(c.h, c.span.GetHours());
        EXPECT_EQ(c.m, c.span.GetMinutes());
        EXPECT_EQ(c.s, c.span.GetSeconds());
        EXPECT_EQ(c.ms, c.span.GetMilliSeconds());
    }
    // Each part is set to its first value out of range. 24 hours are refused here because days are
    // given as well. The sign may only be 1 or -1.
    const std::function<void()> illegal[] = {
        [] { TimeSpan(0u, 60u, 0u, 0u); },   [] { TimeSpan(0u, 0u, 60u, 0u); },
        [] { TimeSpan(0u, 0u, 0u, 1000u); }, [] { TimeSpan(0u, 24u, 0u, 0u, 0u); },
        [] { TimeSpan(1u, 1000u); },         [] { TimeSpan().setSignature(2); },
        [] { TimeSpan().setSignature(0); },
    };
    for (const auto& f : illegal)
        EXPECT_EQ(CKivSuppException::eDateTimeIllegalValues, CodeOf(f));
}

TEST(TimeSpan, SecondsAndTexts) {
    TimeSpan span(90061u);
    EXPECT_EQ(90061, span.ConvertToSeconds());
    EXPECT_EQ("1:01:01:1.000", span.GetSpanInDays());
    EXPECT_EQ("25:01:1.000", span.GetSpanInHours());
    EXPECT_EQ("90061.000", span.GetSpanInSeconds());
    span.changeSignature();
    EXPECT_EQ(-90061, span.ConvertToSeconds());
    EXPECT_EQ("1:01:01:1.000", span.GetSpanInDays()) << "the texts show the magnitude";
    EXPECT_EQ("90061.000", span.GetSpanInSeconds());
    // Hours take in the days, 24 + 2 = 26, and the seconds are 86400 + 7200 + 300 + 7 = 93907.
    // Minutes are padded to two digits and milliseconds to three, but seconds are not padded.
    const TimeSpan quarter(1u, 2u, 5u, 7u, 250u);
    EXPECT_EQ("26:05:7.250", quarter.GetSpanInHours());
    EXPECT_EQ("1:02:05:7.250", quarter.GetSpanInDays());
    EXPECT_EQ("93907.250", quarter.GetSpanInSeconds());
    // Beyond the 32 bits of the original's total.
    EXPECT_EQ(int64_t{30000} * 86400, TimeSpan(30000u, 0u, 0u, 0u, 0u).ConvertToSeconds());
}

// IsEqualTo and IsGreaterThan look at the magnitude only, so of 100 and -100 neither is greater.
// IsIdenticalWith also compares the sign.
TEST(TimeSpan, Comparisons) {
    TimeSpan plus(100u), minus(100u);
    minus.changeSignature();
    EXPECT_TRUE(plus.IsEqualTo(minus));
    EXPECT_FALSE(plus.IsIdenticalWith(minus));
    EXPECT_TRUE(plus.IsIdenticalWith(TimeSpan(100u)));
    EXPECT_FALSE(plus.IsGreaterThan(minus));
    EXPECT_FALSE(minus.IsGreaterThan(plus));
    // Each part in turn decides, days first.
    EXPECT_TRUE(TimeSpan(1u, 0u, 0u, 0u, 0u).IsGreaterThan(TimeSpan(0u, 23u, 59u, 59u, 999u)));
    EXPECT_TRUE(TimeSpan(0u, 0u, 0u, 0u, 2u).IsGreaterThan(TimeSpan(0u, 0u, 0u, 0u, 1u)));
    EXPECT_FALSE(TimeSpan(0u, 0u, 0u, 59u, 0u).IsGreaterThan(TimeSpan(0u, 0u, 1u, 0u, 0u)));
}

TEST(TimeSpan, RecordOfThirtyBytes) {
    TimeSpan span(3u, 4u, 5u, 6u, 7u);
    span.changeSignature();
    CBinary b;
    span.ConvertToBinary(b);
    ASSERT_EQ(30u, b.GetSize());
    const uint8_t* p = b.GetData();
    // The number is stored with its low byte first. The cast keeps the top byte from being shifted
    // into the sign bit of an int.
    EXPECT_EQ(CMagicNumber::ValueOfName("TimeSpan"),
              p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    const std::vector<uint8_t> tail(p + 4, p + 30);
    // Behind the number and the bytes 1, 0, 0, 0 comes the sign as 16 bits, here -1, then the
    // parts from milliseconds up to days with 32 bits each: 4 + 4 + 2 + 5 * 4 = 30 bytes. This
    // puts the minutes at offset 18.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 7, 0, 0, 0, 6, 0, 0,
                                    0, 5, 0, 0, 0,    4,    0, 0, 0, 3, 0, 0, 0}),
              tail);
    TimeSpan back;
    CBinaryReader r(b);
    back.ConvertFromBinaryReader(r);
    EXPECT_TRUE(back.IsIdenticalWith(span));
    // Reading stores the parts without the range check.
    b.GetData()[18] = 99; // minutes
    // The first reader has already consumed the record, so a new one starts again at its
    // beginning.
    CBinaryReader r2(b);
    back.ConvertFromBinaryReader(r2);
    EXPECT_EQ(99u, back.GetMinutes());
}

// The parts are summed and split again, so mixed signs even out: 1 hour and -1 minute give 59
// minutes. There is no day part, so 25 hours stay 25. A single argument is a count of
// milliseconds.
TEST(Hours, NormalisesWithTruncatingDivision) {
    const struct {
        CHours value;
        int32_t h, m, s, ms;
    } cases[] = {
        {CHours(0, 0, 90, 0), 0, 1, 30, 0},
        {CHours(25, 0, 0, 0), 25, 0, 0, 0},
        {CHours(0, 0, -90, 0), 0, -1, -30, 0},
        {CHours(1, -1, 0, 0), 0, 59, 0, 0},
        {CHours(3723004), 1, 2, 3, 4},
        {CHours(1, 0, 0, 0) - CHours(2, 0, 0, 0), -1, 0, 0, 0},
        {CHours(0, 59, 59, 999) + CHours(0, 0, 0, 1), 1, 0, 0, 0},
        {-CHours(1, 30, 0, 0), -1, -30, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.h, c.value.GetHours());
        EXPECT_EQ(c.m, c.value.GetMinutes());
        EXPECT_EQ(c.s, c.value.GetSeconds());
        EXPECT_EQ(c.ms, c.value.GetMilliSeconds());
    }
    CHours h;
    // Division truncates towards zero, so each part comes out negative: -3661 = -3600 - 60 - 1.
    h.SetFromSeconds(-3661);
    EXPECT_EQ(-1, h.GetHours());
    EXPECT_EQ(-1, h.GetMinutes());
    EXPECT_EQ(-1, h.GetSeconds());
    EXPECT_EQ(-3661, h.GetInSeconds());
    EXPECT_EQ(-3661000, h.GetInMilliSeconds());
    EXPECT_TRUE(CHours(0, 0, 61, 0) == CHours(0, 1, 1, 0));
    EXPECT_TRUE(CHours(1, 0, 0, 0) > CHours(0, 59, 59, 999));
    EXPECT_TRUE(CHours(-1) < CHours(0));
    EXPECT_TRUE(CHours(5) <= CHours(5) && CHours(5) >= CHours(5));
}

TEST(Hours, PrintsAndReadsFourIntegers) {
    std::ostringstream out;
    CHours(0, 0, -90, -5).printout(out);
    EXPECT_EQ("0 -1 -30 -5", out.str());
    // Reading normalises too: 3725 seconds become 1 hour, 2 minutes and 5 seconds.
    std::istringstream in("0 0 3725 0");
    CHours h;
    h.readfrom(in);
    EXPECT_EQ(1, h.GetHours());
    EXPECT_EQ(2, h.GetMinutes());
    EXPECT_EQ(5, h.GetSeconds());
}

// Year 0 counts as a common year although 400 divides it, while -4 is a leap year.
TEST(Months, LeapRuleAndDaysBefore) {
    const struct {
        int32_t year;
        bool leap;
    } years[] = {{2000, true}, {1900, false}, {2004, true}, {2003, false},
                 {0, false},   {-4, true},    {2400, true}};
    for (const auto& y : years) {
        EXPECT_EQ(y.leap, CMonths(y.year).IsLeapYear()) << y.year;
        EXPECT_EQ(y.leap ? 29 : 28, CMonths(y.year).DaysOf(2)) << y.year;
    }
    const CMonths m2000(2000), m1900(1900);
    // The day itself is counted, 31 + 29 + 1 = 61, and a day beyond the end of the month is cut to
    // its last one. Without a day the result is the number of days before the month: 366 - 31 =
    // 335 for December.
    EXPECT_EQ(61, m2000.DaysTo(3, 1));
    EXPECT_EQ(60, m1900.DaysTo(3, 1));
    EXPECT_EQ(31 + 29, m2000.DaysTo(2, 31));
    EXPECT_EQ(31 + 28, m1900.DaysTo(2, 31));
    EXPECT_EQ(32, m1900.DaysTo(2, 0)) << "day clamped to 1";
    EXPECT_EQ(0, m2000.DaysTo(1));
    EXPECT_EQ(0, m2000.DaysTo(-3));
    EXPECT_EQ(335, m2000.DaysTo(12));
    // Months outside 1 to 12 have no days.
    EXPECT_EQ(0, m2000.DaysOf(13));
    EXPECT_EQ(0, m2000.DaysOf(0));
    EXPECT_EQ(30, m2000.DaysOf(11));
}

} // namespace

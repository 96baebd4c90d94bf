// The calendar arithmetic, texts and records of the date-time classes.
#include "foundation/KivGeneric/DateTime.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include "PythonReference.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

using namespace VEXA::KIV::GENERIC;

namespace {

// The machine's zone for a test: Berlin, which has daylight saving, so that any
// conversion through the local zone would show.
class InBerlin : public ::testing::Test {
protected:
    // The member is constructed before this body runs, so tzset already sees the new TZ value.
    // Without the call the C library could go on using the zone it loaded earlier.
    InBerlin() : m_Tz("TZ", std::string("Europe/Berlin")) { tzset(); }
    ~InBerlin() override { tzset(); }

private:
    suite::test::ScopedEnv m_Tz;
};

// Writes the stored UTC fields without applying the offset. The milliseconds are added separately
// because the strftime-style pattern has no field for them.
std::string Utc(const CDateTimeTZI& t) {
    return t.GetTime().FormatAsIs("%Y-%m-%d %H:%M:%S") +
           platform::crt::Format(".%03d", t.GetTime().GetMillisecond());
}

using DateTimeRecords = InBerlin;
using IsoText = InBerlin;
using CalendarAgainstPython = InBerlin;

TEST(DateTime, FromCTimeRecord) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 104 and 2 mean March 2004.
    t.tm_year = 104;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    const CDateTime d(t);
    EXPECT_EQ(" 15/03/2004 14:07:09", d.AsString());
    t.tm_isdst = 1;
    // The braces matter: with parentheses the statement would declare a new variable named t and
    // never convert the record.
    EXPECT_THROW(CDateTime{t}, CKivSuppException);
    // Each field is put back to a legal value before the next one is spoiled, so that a single
    // cause is tested at a time.
    t.tm_isdst = 0;
    // std::tm allows 60 for a leap second, but the class takes seconds only up to 59.
    t.tm_sec = 60;
    EXPECT_THROW(CDateTime{t}, CKivSuppException);
    t.tm_sec = 0;
    t.tm_mon = -1;
    EXPECT_THROW(CDateTime{t}, CKivSuppException);
    try {
        // Month 12 of std::tm would be a thirteenth month; together with -1 above this covers both
        // ends of the range.
        t.tm_mon = 12;
        CDateTime bad(t);
        ADD_FAILURE();
    } catch (const CKivSuppException& e) {
        EXPECT_EQ(CKivSuppException::eDateTimeIllegalValues, e.GetErrorCode());
        // Unlike the exceptions in the buffer tests, this one carries the place where it was
        // raised.
        EXPECT_NE(std::string::npos, e.GetSourceFile().find("DateTime.cpp"));
        EXPECT_GT(e.GetLine(), 0);
    }
}

TEST(DateTime, AsStringSpansAndDays) {
    // The text begins with a space, does not pad the day, pads the month and leaves out the
    // milliseconds.
    EXPECT_EQ(" 5/03/2004 14:07:09", CDateTime(2004, 3, 5, 14, 7, 9, 999).AsString());
    EXPECT_EQ(" 15/03/2004 14:07:09", CDateTime(2004, 3, 15, 14, 7, 9, 0).AsString());
    // The names refer to the time of day, not to the order: 23:00 on 5 March lies two hours before
    // 01:00 on 6 March, so the span from late to early is positive.
    const CDateTime late(2004, 3, 5, 23, 0, 0, 0), early(2004, 3, 6, 1, 0, 0, 0);
    const struct {
        CDateTime from, to;
        int16_t sign;
        uint32_t d, h, m, s, ms;
    } spans[] = {
        {late, early, 1, 0, 2, 0, 0, 0},
        {early, late, -1, 0, 2, 0, 0, 0},
        {late, late, 1, 0, 0, 0, 0, 0},
        {CDateTime(2004, 3, 5, 10, 0, 0, 0), CDateTime(2004, 3, 8, 12, 30, 1, 500), 1, 3, 2, 30, 1,
         500},
        {CDateTime(2004, 3, 8, 12, 30, 1, 500), CDateTime(2004, 3, 5, 10, 0, 0, 0), -1, 3, 2, 30, 1,
         500},
        {CDateTime(2004, 3, 5, 10, 0, 0, 0), CDateTime(2004, 3, 7, 10, 0, 0, 0), 1, 2, 0, 0, 0, 0},
        {CDateTime(2004, 3, 5, 10, 0, 0, 0), CDateTime(2004, 3, 5, 9, 59, 59, 999), -1, 0, 0, 0, 0,
         1},
    };
    for (const auto& c : spans) {
        const TimeSpan s = c.from.GetSpan(c.to);
        // IsEqualTo compares magnitudes only, so the direction needs its own check. In the last
        // case, 10:00:00.000 to 09:59:59.999 on one day, the borrow runs through each part and
        // must leave 1 ms with signature -1.
        EXPECT_EQ(c.sign, s.GetSignature()) << c.from.AsString() << " to " << c.to.AsString();
        EXPECT_TRUE(s.IsEqualTo(TimeSpan(c.d, c.h, c.m, c.s, c.ms))) << s.GetSpanInDays();
    }
    EXPECT_EQ(86400, CDateTime(1970, 1, 2, 0, 0, 0, 0).SecondsFrom1970());
    // Milliseconds are dropped and not rounded: 23:59:59.999 is still second -1, and 00:00:00.999
    // below is still second 0.
    EXPECT_EQ(-1, CDateTime(1969, 12, 31, 23, 59, 59, 999).SecondsFrom1970());
    EXPECT_EQ(0, CDateTime(1970, 1, 1, 0, 0, 0, 999).SecondsFrom1970());
    // 1900 is divisible by 100 but not by 400 and so is no leap year, while 2000 is one.
    EXPECT_EQ(28, CDateTime::DaysOfMonth(2, 1900));
    EXPECT_EQ(29, CDateTime::DaysOfMonth(2, 2000));
    EXPECT_EQ(0, CDateTime::DaysOfMonth(13, 2000));
    // A day beyond its month counts as the last day.
    EXPECT_EQ(1, CDateTime(2003, 2, 31, 0, 0, 0, 0).DaysTo(CDateTime(2003, 3, 1, 0, 0, 0, 0)));
}

TEST_F(CalendarAgainstPython, DaysToDaysOfMonthAndSecondsFrom1970) {
    SKIP_WITHOUT_PYTHON3();
    // Generated instants over the whole range python's datetime covers, densest around
    // the 32-bit limits and the daylight-saving changes of the test zone.
    std::vector<CDateTime> instants;
    uint32_t x = 2004;
    auto next = [&](uint32_t n) {
        // The product wraps modulo 2^32, and the lowest 8 bits, the least random ones, are dropped
        // before the remainder. The result lies in 0 to n - 1.
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    for (int i = 0; i < 400; ++i) {
        // The first 100 instants have years 1 to 9999, the next 100 years 1895 to 2044 and the
        // last 200 years 1998 to 2009.
        const int year = i < 100   ? 1 + static_cast<int>(next(9999))
                         : i < 200 ? 1895 + static_cast<int>(next(150))
                                   : 1998 + static_cast<int>(next(12));
        const unsigned month = 1 + next(12);
        // The day must exist in its month, because python's date type raises an error for one that
        // does not, and the reference run would then fail.
        const unsigned day = 1 + next(static_cast<uint32_t>(CDateTime::DaysOfMonth(month, year)));
        // The order in which the compiler evaluates these calls does not matter for the result,
        // since python works on the instants as they are written out below.
        instants.emplace_back(static_cast<int16_t>(year), month, day, next(24), next(60), next(60),
                              next(1000));
    }
    instants.emplace_back(2004, 3, 28, 1, 30, 0, 0);  // Berlin moves to summer time
    instants.emplace_back(2004, 10, 31, 0, 30, 0, 0); // and back
    // This is second 2^31 = 2147483648, one beyond the largest signed 32-bit value.
    instants.emplace_back(2038, 1, 19, 3, 14, 8, 0);
    // This is second -2^31 - 1, one below the smallest signed 32-bit value.
    instants.emplace_back(1901, 12, 13, 20, 45, 51, 0);
    std::ostringstream lines;
    for (const CDateTime& t : instants)
        lines << t.FormatAsIs("%Y %m %d %H %M %S") << "\n";
    suite::test::TempDir dir;
    ASSERT_TRUE(platform::fs::WriteFile(dir / "instants.txt", lines.str()));
    // Row i is paired with row (i * 7 + 3) modulo the number of rows, so that the differences go
    // both ways and over long distances. timegm reads the fields as UTC; the three zeros fill up
    // the nine fields of a time tuple.
    const std::string script = "import sys, calendar, datetime\n"
                               "rows = [list(map(int, l.split())) for l in open(sys.argv[1])]\n"
                               "for i, r in enumerate(rows):\n"
                               "    o = rows[(i * 7 + 3) % len(rows)]\n"
                               "    days = (datetime.date(*o[:3]) - datetime.date(*r[:3])).days\n"
                               "    print(days, calendar.monthrange(r[0], r[1])[1], "
                               "calendar.timegm(tuple(r) + (0, 0, 0)))\n";
    const std::optional<std::string> reference =
        kivtest::RunPython3(script, {dir / "instants.txt"});
    ASSERT_TRUE(reference);
    std::istringstream in(*reference);
    for (size_t i = 0; i < instants.size(); ++i) {
        const CDateTime& t = instants[i];
        // The pairing must stay the same as in the script, or the day counts would belong to other
        // pairs.
        const CDateTime& other = instants[(i * 7 + 3) % instants.size()];
        int64_t days = 0, monthDays = 0, seconds = 0;
        // A failed extraction ends the test, because the values of the following rows could no
        // longer be assigned to their instants.
        ASSERT_TRUE(in >> days >> monthDays >> seconds) << i;
        EXPECT_EQ(days, t.DaysTo(other)) << t.AsString() << " to " << other.AsString();
        EXPECT_EQ(monthDays, CDateTime::DaysOfMonth(t.GetMonth(), t.GetYear())) << t.AsString();
        EXPECT_EQ(seconds, t.SecondsFrom1970()) << t.AsString();
    }
}

TEST_F(IsoText, AcceptedAndRefused) {
    // Each text is paired with the UTC time it stands for and its offset in minutes. The offset is
    // subtracted: 14:07:09 at -03:30 is 17:37:09 UTC, and the minus sign covers the minutes too,
    // giving -210. Subtracting may carry into another day, month or year. An offset needs a sign
    // and two digits for the hours; its minutes may be missing, but if they follow a colon there
    // must be two digits. Text after a complete offset is ignored.
    const struct {
        const char* text;
        const char* utc; // empty: the empty value
        int16_t offset;
    } cases[] = {
        {"2004-03-05T14:07:09+01:00", "2004-03-05 13:07:09.000", 60},
        {"2004-03-05T14:07:09.250+01:00", "2004-03-05 13:07:09.250", 60},
        {"2004-03-05T14:07:09.2506-05", "2004-03-05 19:07:09.251", -300},
        {"2004-03-05T14:07:59.9996+00:00", "2004-03-05 14:07:59.000", 0},
        {"2004-03-01T00:30:00+01:00", "2004-02-29 23:30:00.000", 60},
        {"2003-03-01T00:30:00+01:00", "2003-02-28 23:30:00.000", 60},
        {"2004-02-30T10:00:00+00:00", "2004-03-01 10:00:00.000", 0},
        {"2004-12-31T23:30:00-01:00", "2005-01-01 00:30:00.000", -60},
        {"2004-03-05T14:07:09-03:30 and more", "2004-03-05 17:37:09.000", -210},
        // Across Berlin's daylight-saving changes: the zone of the machine plays no part.
        {"2004-03-28T02:30:00+00:00", "2004-03-28 02:30:00.000", 0},
        {"2004-03-28T03:30:00+01:00", "2004-03-28 02:30:00.000", 60},
        {"2004-10-31T02:30:00+02:00", "2004-10-31 00:30:00.000", 120},
        {"2004-03-05T14:07:09", "", 0},
        {"2004-03-05T14:07:09Z", "", 0},
        {"2004-3-05T14:07:09+01", "", 0},
        {"2004-03-05 14:07:09+01", "", 0},
        {"2004-03-05T14:07:09+1", "", 0},
        {"2004-03-05T14:07:09+01:0", "", 0},
        {"2004-03-05T14:07:09+01-00", "", 0},
        {"2004-03-05T14:07:xx+01:00", "", 0},
        {"2004-03-05T14:07:60+01:00", "", 0},
        {"2004-13-05T14:07:09+01:00", "", 0},
        {"2004-03-32T14:07:09+01:00", "", 0},
        {"2004-03-05T24:07:09+01:00", "", 0},
        {"2004-03-05T14:07:-1+01:00", "", 0},
        {"2004-03-05T14:07:09+-1:00", "", 0},
        {"0000-03-05T14:07:09+01:00", "", 0},
        {"0001-01-01T00:30:00+01:00", "", 0}, // carried into a year 0
        {"", "", 0},
        {"20040-3-05T14:07:09+01:00", "", 0},
    };
    for (const auto& c : cases) {
        const CDateTimeTZI t = CDateTimeTZI::CreateFromISOString(c.text);
        // An empty expectation marks a text that must be refused. Refusal shows as an invalid
        // value and not as an exception.
        if (*c.utc == '\0') {
            EXPECT_FALSE(t.IsValid()) << c.text << " gave " << Utc(t);
            continue;
        }
        ASSERT_TRUE(t.IsValid()) << c.text;
        EXPECT_EQ(c.utc, Utc(t)) << c.text;
        EXPECT_TRUE(t.HasOffset());
        EXPECT_EQ(c.offset, t.GetOffsetMinutes()) << c.text;
    }
}

TEST_F(IsoText, WrittenBack) {
    const CDateTimeTZI a = CDateTimeTZI::CreateFromISOString("2004-03-05T14:07:09+01:00");
    EXPECT_EQ("2004-03-05T14:07:09+01:00", a.AsIsoString(false));
    EXPECT_EQ("2004-03-05T14:07:09.000+01:00", a.AsIsoString(true));
    const CDateTimeTZI b = CDateTimeTZI::CreateFromISOString("2004-03-05T14:07:09.2506-05");
    // An offset read without minutes is written with them, and the fraction .2506 appears as the
    // rounded 251 ms.
    EXPECT_EQ("2004-03-05T14:07:09.251-05:00", b.AsIsoString(true));
    EXPECT_EQ("2004-03-05T14:07:09-03:30",
              CDateTimeTZI::CreateFromISOString("2004-03-05T14:07:09-03:30").AsIsoString(false));
    // A value built from a time alone has no offset, so the UTC fields appear as they are:
    // 13:07:09 and not 14:07:09.
    EXPECT_EQ("2004-03-05T13:07:09", CDateTimeTZI(a.GetTime()).AsIsoString(false))
        << "no zone suffix";
    EXPECT_EQ("<illegal time>", CDateTimeTZI().AsIsoString(true));
    // A local time that Berlin skips still writes as it stands at its own offset.
    EXPECT_EQ("2004-03-28T02:30:00+01:00",
              CDateTimeTZI(CDateTime(2004, 3, 28, 1, 30, 0, 0), 60).AsIsoString(false));
}

TEST_F(IsoText, FormatsWithOffsets) {
    const CDateTimeTZI t(CDateTime(2004, 3, 15, 14, 7, 9, 0), -30);
    // The hour part of -30 minutes is 0, which has no sign of its own, so the minus has to be
    // written separately from the number.
    EXPECT_EQ("13:37:09 -0:30", t.FormatWithOffsetToUTC("%H:%M:%S"));
    // An offset of 0 that was given is something else than no offset: the first shows as "+0:00",
    // the second as "UTC".
    EXPECT_EQ("14:07:09 +0:00", CDateTimeTZI(t.GetTime(), 0).FormatWithOffsetToUTC("%H:%M:%S"));
    EXPECT_EQ("15:07:09 +1:00", CDateTimeTZI(t.GetTime(), 60).FormatWithOffsetToUTC("%H:%M:%S"));
    EXPECT_EQ("10:37:09 -3:30", CDateTimeTZI(t.GetTime(), -210).FormatWithOffsetToUTC("%H:%M:%S"));
    EXPECT_EQ("14:07:09 UTC", CDateTimeTZI(t.GetTime()).FormatWithOffsetToUTC("%H:%M:%S"));
    EXPECT_EQ("14:07:09 UTC", t.FormatUTC("%H:%M:%S"));
    // Format shows the local time without a suffix if there is an offset; without one it falls
    // back to the UTC form.
    EXPECT_EQ("13:37:09", t.Format("%H:%M:%S"));
    EXPECT_EQ("14:07:09 UTC", CDateTimeTZI(t.GetTime()).Format("%H:%M:%S"));
    // 40 + 4 + 40 = 84 characters exceed the limit, and the result is empty rather than cut off.
    EXPECT_EQ("", t.Format(std::string(40, 'x') + "%Y" + std::string(40, 'y')))
        << "longer than 79 characters";
    EXPECT_EQ("<illegal time>", CDateTimeTZI().Format("%H"));
    EXPECT_EQ("<illegal time>", CDateTimeTZI().FormatWithOffsetToUTC("%H"));
    // This text shows the stored UTC time, not shifted, beside the offset in minutes.
    EXPECT_EQ(" 15/03/2004 14:07:09 offset: -30", t.AsString());
    EXPECT_EQ(" 15/03/2004 14:07:09 ignore: 0", CDateTimeTZI(t.GetTime()).AsString());
}

TEST_F(IsoText, FieldConstructorModesAndNow) {
    // The mode tells how the fields are meant. As UTC they are stored unchanged and the offset is
    // only kept; as local time the 60 minutes are subtracted, so the same fields become 13:07:09.
    const CDateTimeTZI utc(2004, 3, 5, 14, 7, 9, 250, 60, eTIME_MODE_UTC);
    EXPECT_EQ("2004-03-05 14:07:09.250", Utc(utc));
    const CDateTimeTZI local(2004, 3, 5, 14, 7, 9, 250, 60, eTIME_MODE_LOCAL);
    EXPECT_EQ("2004-03-05 13:07:09.250", Utc(local));
    EXPECT_TRUE(local.HasOffset());
    // An unknown mode gives an invalid value, whereas an illegal field, as in the next check,
    // raises an exception.
    EXPECT_FALSE(CDateTimeTZI(2004, 3, 5, 14, 7, 9, 250, 60, 3).IsValid());
    EXPECT_THROW(CDateTimeTZI(2004, 3, 5, 14, 60, 9, 250, 60, eTIME_MODE_LOCAL), CKivSuppException);
    EXPECT_TRUE(utc.IsEqualTo(CDateTimeTZI(utc.GetTime(), -300))) << "offsets play no part";
    EXPECT_TRUE(utc.IsGreaterThan(local));
    const CDateTimeTZI now = CDateTimeTZI::Now();
    EXPECT_TRUE(now.HasOffset());
    // Berlin is 60 minutes ahead of UTC in winter and 120 in summer, so the expected value depends
    // on when the test runs.
    EXPECT_TRUE(now.GetOffsetMinutes() == 60 || now.GetOffsetMinutes() == 120)
        << now.GetOffsetMinutes();
    // Copies keep the offset; an empty value copies as empty without offset.
    const CDateTimeTZI copy(local);
    EXPECT_EQ(60, copy.GetOffsetMinutes());
    EXPECT_TRUE(copy.HasOffset());
    const CDateTimeTZI emptyWithFlag(2004, 3, 5, 14, 7, 9, 250, 60, 0);
    const CDateTimeTZI emptyCopy(emptyWithFlag);
    EXPECT_FALSE(emptyCopy.HasOffset());
    EXPECT_EQ(0, emptyCopy.GetOffsetMinutes());
}

TEST_F(DateTimeRecords, SizesLayoutsAndRoundTrips) {
    // The negative year and the largest time of day test the sign and the upper limits of the
    // stored fields.
    const CDateTime t(-2004, 12, 31, 23, 59, 59, 999);
    CBinary b;
    t.ConvertToBinary(b);
    ASSERT_EQ(16u, b.GetSize());
    const uint8_t* p = b.GetData();
    // The top byte is widened to uint32_t before the shift, as shifting an int by 24 could reach
    // its sign bit.
    EXPECT_EQ(CMagicNumber::ValueOfName("CDateTime"),
              p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    // After the magic number come version 1.0 as two 16-bit numbers, then seconds and milliseconds
    // together as 59999 = 0xEA5F, then minute, hour, day and month in one byte each, and the year
    // -2004 as 0xF82C, low byte first.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0x5F, 0xEA, 59, 23, 31, 12, 0x2C, 0xF8}),
              std::vector<uint8_t>(p + 4, p + 16));
    CDateTime back;
    CBinaryReader r(b);
    back.ConvertFromBinaryReader(r);
    EXPECT_TRUE(back.IsEqualTo(t));

    const CDateTimeTZI z(CDateTime(2004, 3, 5, 13, 7, 9, 250), -210);
    CBinary bz;
    z.SaveInto(bz);
    ASSERT_EQ(27u, bz.GetSize());
    // Byte 24 says whether there is an offset, and the two bytes after it hold the offset: -210 is
    // 0xFF2E, stored as 2E FF.
    EXPECT_EQ(1, bz.GetData()[24]);
    EXPECT_EQ(0x2E, bz.GetData()[25]);
    EXPECT_EQ(0xFF, bz.GetData()[26]);
    CDateTimeTZI zback;
    CBinaryReader rz(bz);
    zback.LoadFrom(rz);
    EXPECT_TRUE(zback.IsEqualTo(z));
    EXPECT_TRUE(zback.HasOffset());
    EXPECT_EQ(-210, zback.GetOffsetMinutes());
    bz.GetData()[24] = 5; // any nonzero flag byte is true
    CBinaryReader rz2(bz);
    zback.LoadFrom(rz2);
    EXPECT_TRUE(zback.HasOffset());
}

TEST_F(DateTimeRecords, WrongKindVersionAndLength) {
    // Returns -1 if the record was accepted, so that an expected error that does not come shows as
    // a mismatch.
    auto codeOf = [](const CBinary& b) {
        try {
            CDateTime t;
            CBinaryReader r(b);
            t.ConvertFromBinaryReader(r);
        } catch (const CKivSuppException& e) {
            return static_cast<int>(e.GetErrorCode());
        }
        return -1;
    };
    CBinary span;
    TimeSpan(5u).ConvertToBinary(span);
    EXPECT_EQ(22, codeOf(span));
    CBinary record;
    CDateTime(2004, 3, 5, 13, 7, 9, 250).ConvertToBinary(record);
    CBinary v11(record);
    // Bytes 4 and 5 hold the major version and bytes 6 and 7 the minor one, low byte first.
    v11.GetData()[6] = 1; // version 1.1
    EXPECT_EQ(29, codeOf(v11));
    CBinary cut;
    // The record is 16 bytes long, so just its last byte is missing.
    cut.Append(record.GetData(), 15);
    EXPECT_EQ(21, codeOf(cut));
    CBinary tzi;
    CDateTimeTZI(CDateTime(2004, 3, 5, 13, 7, 9, 250), 60).SaveInto(tzi);
    EXPECT_EQ(22, codeOf(tzi)) << "a CDateTimeTZI record is no CDateTime record";
}

} // namespace

namespace {

// Every cut of a written stream of records: each prefix either reads the items wholly
// present or fails with code 21 (20 for the empty cut), and the whole stream reads back.
TEST_F(DateTimeRecords, EveryCutOfAStreamOfRecords) {
    const CDateTimeTZI zoned(CDateTime(2004, 3, 5, 13, 7, 9, 250), -210);
    const CDateTime plain(1999, 12, 31, 23, 59, 59, 999);
    TimeSpan span(3u, 4u, 5u, 6u, 7u);
    // With signature -1 the later IsIdenticalWith also proves that the sign survives the record.
    span.changeSignature();
    CBinary whole;
    zoned.SaveInto(whole);
    plain.ConvertToBinary(whole);
    span.ConvertToBinary(whole);
    whole << std::string("peak list") << CBinary(std::string("\x00\x01", 2));
    // The offsets at which the five items end: 27, 43, 73, 91 and 97. The text takes 4 bytes of
    // magic number, 4 of count and 10 for its nine characters and closing zero; the nested buffer
    // takes 4 of count and 2 of data.
    const uint32_t ends[] = {27, 27 + 16, 27 + 16 + 30, 27 + 16 + 30 + 4 + 4 + 10, whole.GetSize()};
    for (uint32_t cut = 0; cut <= whole.GetSize(); ++cut) {
        CBinary prefix;
        if (cut)
            prefix.Append(whole.GetData(), cut);
        int items = 0;
        int code = -1;
        try {
            // The reader is created inside the try block because an empty prefix already fails
            // here, which gives code 20 instead of 21.
            CBinaryReader r(prefix);
            CDateTimeTZI z;
            z.LoadFrom(r);
            EXPECT_TRUE(z.IsEqualTo(zoned));
            // Counted only after the read has returned, so items holds the number of records read
            // whole when an exception ends the sequence.
            ++items;
            CDateTime p;
            p.ConvertFromBinaryReader(r);
            EXPECT_TRUE(p.IsEqualTo(plain));
            ++items;
            TimeSpan s;
            s.ConvertFromBinaryReader(r);
            EXPECT_TRUE(s.IsIdenticalWith(span));
            ++items;
            std::string text;
            r >> text;
            EXPECT_EQ("peak list", text);
            ++items;
            CBinary nested;
            r >> nested;
            EXPECT_EQ(2u, nested.GetSize());
            ++items;
        } catch (const CKivSuppException& e) {
            code = e.GetErrorCode();
        }
        int expectedItems = 0;
        // Counts the items that end at or before the cut: for 50 these are the ones ending at 27
        // and 43, so 2. A cut exactly at 43 also gives 2 and still fails with 21, since the next
        // read finds no bytes.
        while (expectedItems < 5 && ends[expectedItems] <= cut)
            ++expectedItems;
        EXPECT_EQ(expectedItems, items) << "cut at " << cut;
        if (cut == whole.GetSize())
            EXPECT_EQ(-1, code);
        else
            EXPECT_EQ(cut == 0 ? 20 : 21, code) << "cut at " << cut;
    }
}

} // namespace

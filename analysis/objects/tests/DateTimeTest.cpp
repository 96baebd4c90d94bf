/*
 * Tests for the date-time object: how it is created from a SYSTEMTIME, six numbers, text or the
 * current clock, and what it then stores, prints and reports to listeners. Storage and printing
 * are checked apart, because the getters return the fields as stored while ToString and Format
 * bring out-of-range values into the calendar first. The helpers at the top build inputs and turn
 * a date into a string or vector that can be compared in one step. The notification test shares
 * the global Journal with its listeners, so it empties the journal before and after use.
 */
#include "analysis/objects/DateTime.h"
#include "analysis/objects/tests/TestObjects.h"

#include <gtest/gtest.h>

using namespace VEXA::PELT;
using pelt_test::CListener;
using pelt_test::Journal;

namespace {

// Milliseconds and day of week come last, so a test can leave them out; the day of week is the
// final argument although it follows the month in the assignments below.
SYSTEMTIME Fields(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                  uint16_t second, uint16_t milliseconds = 0, uint16_t dayOfWeek = 0) {
    SYSTEMTIME t;
    t.year = year;
    t.month = month;
    t.dayOfWeek = dayOfWeek;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = milliseconds;
    return t;
}

std::string Text(const CPELTPtr<IDateTime>& date) {
    // The starting text makes a call that writes nothing visible: a test expecting "" passes only
    // if ToString really cleared the string.
    std::string out = "unchanged";
    date->ToString(out);
    return out;
}

std::string Formatted(const CPELTPtr<IDateTime>& date, const std::string& format) {
    std::string out = "unchanged";
    date->Format(format, out);
    return out;
}

// Uses the argument order of the six-number Create, so a vector can be compared with the inputs.
// Milliseconds and day of week are not covered and need their own checks.
std::vector<int> Six(const CPELTPtr<IDateTime>& d) {
    return {d->GetYear(), d->GetMonth(), d->GetDay(), d->GetHour(), d->GetMinute(), d->GetSecond()};
}

} // namespace

TEST(PELTDateTime, ValidityIgnoresOnlyTheDayOfWeek) {
    CPELTPtr<IDateTime> zero = CDateTime::Create(SYSTEMTIME{});
    EXPECT_FALSE(zero->IsValid());
    EXPECT_EQ("", Text(zero));
    EXPECT_EQ("", Formatted(zero, "%Y"));
    // A format without any % field also gives "" for an invalid date, so the result doesn't depend
    // on what the format asks for.
    EXPECT_EQ("", Formatted(zero, "literal"));

    // A single millisecond is enough to make the value valid, while a day of week of 3 on its own,
    // in the next check, is not.
    EXPECT_TRUE(CDateTime::Create(Fields(0, 0, 0, 0, 0, 0, 1))->IsValid());
    EXPECT_FALSE(CDateTime::Create(Fields(0, 0, 0, 0, 0, 0, 0, 3))->IsValid());
    for (int field = 0; field < 6; ++field) {
        int six[6] = {0, 0, 0, 0, 0, 0};
        six[field] = 1;
        EXPECT_TRUE(CDateTime::Create(six[0], six[1], six[2], six[3], six[4], six[5])->IsValid())
            << field;
    }
}

TEST(PELTDateTime, FieldsAreStoredAsGivenAndCutToSixteenBits) {
    CPELTPtr<IDateTime> all = CDateTime::Create(Fields(2004, 1, 2, 3, 4, 5, 678, 5));
    EXPECT_EQ((std::vector<int>{2004, 1, 2, 3, 4, 5}), Six(all));
    EXPECT_EQ(678, all->GetMilliseconds());
    EXPECT_EQ(5, all->GetDayOfWeek());
    EXPECT_EQ(678, all->GetDateTime().milliseconds);

    // Nothing is range-checked on creation. Only the low 16 bits are kept: 65536 + 2004 becomes
    // 2004 and -1 becomes 65535, while month 13 and hour 25 stay as they are.
    CPELTPtr<IDateTime> six = CDateTime::Create(65536 + 2004, 13, 40, 25, 61, -1);
    EXPECT_EQ((std::vector<int>{2004, 13, 40, 25, 61, 65535}), Six(six));
    EXPECT_EQ(0, six->GetMilliseconds());
    EXPECT_EQ(0, six->GetDayOfWeek());
}

TEST(PELTDateTime, TextsAreReadNumberByNumberWithAnySeparators) {
    // Reading stops at the first number that can't be read, and the fields from there on stay 0:
    // "2004-1-2 3:x:5" loses the 5 as well as the minute. Separators are accepted only between
    // numbers, so "x2004-1-2" and "-2004" give six zeros.
    const std::pair<std::string, std::vector<int>> cases[] = {
        {"2004-1-2 3:4:5", {2004, 1, 2, 3, 4, 5}},
        {"2004-01-02 03:04:05", {2004, 1, 2, 3, 4, 5}},
        {"2004/1/2 3.4.5", {2004, 1, 2, 3, 4, 5}},
        {"2004 1 2 3 4 5", {2004, 1, 2, 3, 4, 5}},
        {"  2004 - 1 - 2   3 : 4 : 5 trailing", {2004, 1, 2, 3, 4, 5}},
        {"2004-05", {2004, 5, 0, 0, 0, 0}},
        {"2004-05-06T07", {2004, 5, 6, 0, 0, 0}}, // no number where the hour stands
        {"2004-13-40 99:99:99", {2004, 13, 40, 99, 99, 99}},
        {"2004-1-2 3:x:5", {2004, 1, 2, 3, 0, 0}},
        {"2004-99999999999-1", {2004, 0, 0, 0, 0, 0}}, // a number too large for 32 bits
        {"2004-+7", {2004, 7, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
        {"   ", {0, 0, 0, 0, 0, 0}},
        {"x2004-1-2", {0, 0, 0, 0, 0, 0}},
        {"-2004", {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [text, six] : cases)
        EXPECT_EQ(six, Six(CDateTime::Create(text))) << text;

    EXPECT_FALSE(CDateTime::Create(std::string())->IsValid());
    EXPECT_FALSE(CDateTime::Create("May 2004")->IsValid());
    // A year and month are enough for validity, even though day 0 is no calendar day.
    CPELTPtr<IDateTime> partial = CDateTime::Create("2004-05");
    EXPECT_TRUE(partial->IsValid());
}

TEST(PELTDateTime, ToStringAndFormatPrintTheStoredFields) {
    CPELTPtr<IDateTime> date = CDateTime::Create("2004-1-2 3:4:5");
    EXPECT_EQ("2004-01-02 03:04:05", Text(date));
    // What ToString writes reads back to the same value.
    EXPECT_EQ(Six(date), Six(CDateTime::Create(Text(date))));

    CPELTPtr<IDateTime> full = CDateTime::Create(Fields(2004, 1, 2, 23, 59, 58, 999, 0));
    EXPECT_EQ("2004-01-02 23:59:58", Text(full)); // no milliseconds, the stored day of week unused
    EXPECT_EQ("02.01.2004 23:59", Formatted(full, "%d.%m.%Y %H:%M"));
    // Weekday and day of year are worked out from the date: the stored day of week is 0, yet 2
    // January 2004 prints as Friday and 002.
    EXPECT_EQ("Friday January 002 04 %", Formatted(full, "%A %B %j %y %%"));
    EXPECT_EQ("01/02/04 23:59:58", Formatted(full, "%c"));
    // The # flag drops leading zeros, so 02 prints as 2.
    EXPECT_EQ("2-1-2004", Formatted(full, "%#d-%#m-%Y"));
    EXPECT_EQ("29.02.2000", Formatted(CDateTime::Create(2000, 2, 29, 0, 0, 0), "%d.%m.%Y"));
    EXPECT_EQ("1900-01-01 00:00:00", Text(CDateTime::Create(1900, 1, 1, 0, 0, 0)));
    EXPECT_EQ("9999-12-31 23:59:59", Text(CDateTime::Create(9999, 12, 31, 23, 59, 59)));
}

TEST(PELTDateTime, FieldsOutsideTheCalendarCarryOverWhenPrinted) {
    // Stored unchanged, printed the way calendar arithmetic normalises them.
    CPELTPtr<IDateTime> month13 = CDateTime::Create(2004, 13, 1, 0, 0, 0);
    EXPECT_EQ(13, month13->GetMonth());
    EXPECT_EQ("2005-01-01 00:00:00", Text(month13));
    // 2004 is a leap year with 29 days in February, so day 30 lands on 1 March.
    EXPECT_EQ("2004-03-01 00:00:00", Text(CDateTime::Create(2004, 2, 30, 0, 0, 0)));
    EXPECT_EQ("2004-01-03 01:00:00", Text(CDateTime::Create(2004, 1, 2, 25, 0, 0)));
    // Day 0 counts back to the last day of the month before, here 30 April.
    EXPECT_EQ("2004-04-30 00:00:00", Text(CDateTime::Create(2004, 5, 0, 0, 0, 0)));
}

TEST(PELTDateTime, SetDateTimeMarksModifiedEveryTimeNotificationFollowsTheWayItWasMade) {
    CListener listener("L");
    CPELTPtr<IDateTime> date = CDateTime::Create(Fields(2004, 1, 2, 3, 4, 5));
    CPELTPtr<IModified> modified(date);
    EXPECT_TRUE(modified->IsModified()); // new objects count as modified
    // The flag is cleared before the listener is attached, so the first SetDateTime below has a
    // change of flag to report.
    modified->ResetModified();
    listener.Listen(CPELTPtr<IObject>(date));
    Journal::Take();
    date->SetDateTime(Fields(2004, 1, 2, 3, 4, 5));
    // Setting the same value again still sends OnModified, but not OnModifiedChanged, because the
    // flag is already true.
    date->SetDateTime(Fields(2004, 1, 2, 3, 4, 5));
    EXPECT_TRUE(modified->IsModified());
    EXPECT_EQ((std::vector<std::string>{"L.OnModified(?)", "L.OnModifiedChanged(?=true)",
                                        "L.OnModified(?)"}),
              Journal::Take());
    listener.StopListening(CPELTPtr<IObject>(date));

    // Made from six numbers or from text: the flag changes, nobody is told; a clone tells.
    for (CPELTPtr<IDateTime> quiet :
         {CDateTime::Create(2004, 1, 2, 3, 4, 5), CDateTime::Create("2004-1-2")}) {
        CListener silent("S");
        // Listening starts before the reset, so the count of 0 below covers both ResetModified and
        // SetDateTime.
        silent.Listen(CPELTPtr<IObject>(quiet));
        CPELTPtr<IModified>(quiet)->ResetModified();
        quiet->SetDateTime(Fields(2005, 1, 1, 0, 0, 0));
        EXPECT_TRUE(CPELTPtr<IModified>(quiet)->IsModified());
        EXPECT_EQ(0, silent.calls);
        silent.StopListening(CPELTPtr<IObject>(quiet));

        CPELTPtr<IDateTime> clone = quiet.Clone();
        EXPECT_EQ(Six(quiet), Six(clone));
        CListener loud("C");
        loud.Listen(CPELTPtr<IObject>(clone));
        clone->SetDateTime(Fields(2006, 1, 1, 0, 0, 0));
        // One call, not two: the clone already counts as modified, so only OnModified is sent.
        EXPECT_EQ(1, loud.calls);
        EXPECT_EQ(2005, quiet->GetYear()); // the copy is independent
        loud.StopListening(CPELTPtr<IObject>(clone));
    }
    // Drops what the clones' listeners recorded, so it can't show up in a later test's journal.
    Journal::Take();
}

TEST(PELTDateTime, NowIsTheSystemsUTCTime) {
    platform::crt::SystemTime before = platform::crt::GetSystemTime();
    CPELTPtr<IDateTime> now = CDateTime::CreateNowUTC();
    platform::crt::SystemTime after = platform::crt::GetSystemTime();
    EXPECT_TRUE(now->IsValid());
    // The year is bracketed by two clock readings, so the test also holds when a new year begins
    // during the run. The month gets only a range check, since it could go from 12 to 1 at that
    // moment.
    EXPECT_GE(now->GetYear(), before.year);
    EXPECT_LE(now->GetYear(), after.year);
    EXPECT_GE(now->GetMonth(), 1);
    EXPECT_LE(now->GetMonth(), 12);
}

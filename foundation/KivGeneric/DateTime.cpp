/*
 * Holds a calendar date and time as separate fields, and pairs it with an offset from UTC in
 * minutes. CDateTime keeps the fields and range-checks them when it is built or copied;
 * CDateTimeTZI wraps one that is taken as UTC and adds the offset only when local time is wanted.
 * ISO text therefore goes through IsoCursor into the local-mode constructor, which subtracts the
 * offset, and AsIsoString adds it back through GetLocalTime. Minute arithmetic runs over a day
 * count from 1970, while spans between dates use a second day count that serves only for
 * differences. Both classes write binary records whose fields must be read back in the order
 * written.
 */
#include "foundation/KivGeneric/DateTime.h"

#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/crt/Time.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace VEXA::KIV::GENERIC {

namespace {

// The tag is computed from the text, so changing the string would make records already written
// unreadable. As a function-local static it is built on first use, whatever the order in which
// other statics are initialised.
const CMagicNumber& DateTimeMagic() {
    static const CMagicNumber magic("CDateTime");
    return magic;
}

const CMagicNumber& DateTimeTZIMagic() {
    static const CMagicNumber magic("CDateTimeTZI");
    return magic;
}

// The CDateTimeTZI formatters return this text for an invalid time, where CDateTime::FormatAsIs
// returns an empty string.
const char* const kIllegalTime = "<illegal time>";

// Days since 1970-01-01 of a proleptic Gregorian date (years counted astronomically);
// the day may run past the month's end.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of its year.
    y -= m <= 2;
    // Eras are blocks of 400 years. Subtracting 399 first makes the truncating division round down
    // for negative years, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days from 1 March to the first of the month: March gives 2 / 5 = 0, April 155 / 5 = 31,
    // January (index 10) 1532 / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. That date gives era 4 and doe
    // 135080, so 584388 + 135080 - 719468 = 0. The day is added last and plainly, which is why 30
    // February simply counts on into March.
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + (static_cast<int64_t>(d) - 1);
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras. Since the
// result is a real calendar date, a round trip turns 30 February into a day in March.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The three corrections take out the leap days so that a plain division by 365 yields the
    // year. For 1970-01-01, doe 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the following civil year: 369 + 4 * 400 + 1 = 1970.
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds towards minus infinity, where C++ division truncates towards zero: -30 by 1440 gives -1,
// not 0. AddMinutes needs this to keep its minute of the day from going negative before 1970. The
// divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The day count of the date-difference rule: the day clamped to its month, the leap
// years before the year counted with truncating division.
int64_t DayNumber(const CDateTime& t) {
    const int64_t y = t.GetYear();
    const CMonths months(static_cast<int32_t>(y));
    // Only differences between two such numbers mean anything; the zero point is not that of
    // DaysFromCivil. From 1 January 2024 to 1 January 2025 the year part grows by 365 and (y - 1)
    // / 4 goes from 505 to 506, giving 366.
    return 365 * y + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 +
           months.DaysTo(t.GetMonth(), t.GetDay());
}

int32_t MilliSecondsOfDay(const CDateTime& t) {
    return CHours(t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMillisecond())
        .GetInMilliSeconds();
}

// A cursor over an ISO text that reads the way the stream extraction it replaces does:
// blanks skipped before each item, and a number's width counted with those blanks and its
// sign, so that a field can be required to take exactly its characters.
class IsoCursor {
public:
    // Keeps a reference to the text, which must outlive the cursor.
    explicit IsoCursor(const std::string& text) : m_Text(text), m_Pos(0) {}

    // Blanks are not skipped here, so trailing blanks count as text still to be read.
    bool AtEnd() const { return m_Pos >= m_Text.size(); }

    // Succeeds only if blanks, sign and digits together fill exactly width characters: with width
    // 2, " 5" gives 5 and "-5" gives -5, but "5:" and "123" fail. The cap of ten digits keeps v
    // far from overflow on long runs. On failure the cursor stays where it was.
    bool Integer(size_t width, int32_t& value) {
        const size_t start = m_Pos;
        size_t p = SkipBlanks(m_Pos);
        bool negative = false;
        if (p < m_Text.size() && (m_Text[p] == '+' || m_Text[p] == '-'))
            negative = m_Text[p++] == '-';
        const size_t digits = p;
        int64_t v = 0;
        while (p < m_Text.size() && std::isdigit(static_cast<unsigned char>(m_Text[p])) &&
               p - digits < 10)
            v = v * 10 + (m_Text[p++] - '0');
        if (p == digits || p - start != width)
            return false;
        m_Pos = p;
        value = static_cast<int32_t>(negative ? -v : v);
        return true;
    }

    // A decimal number with an optional fraction and exponent.
    bool Number(double& value) {
        size_t p = SkipBlanks(m_Pos);
        const size_t first = p;
        if (p < m_Text.size() && (m_Text[p] == '+' || m_Text[p] == '-'))
            ++p;
        const size_t mantissa = p;
        while (p < m_Text.size() &&
               (std::isdigit(static_cast<unsigned char>(m_Text[p])) || m_Text[p] == '.'))
            ++p;
        if (p == mantissa)
            return false;
        // An exponent is taken only if a digit follows it; otherwise the "e" is left for the next
        // read.
        if (p < m_Text.size() && (m_Text[p] == 'e' || m_Text[p] == 'E')) {
            size_t q = p + 1;
            if (q < m_Text.size() && (m_Text[q] == '+' || m_Text[q] == '-'))
                ++q;
            if (q < m_Text.size() && std::isdigit(static_cast<unsigned char>(m_Text[q]))) {
                while (q < m_Text.size() && std::isdigit(static_cast<unsigned char>(m_Text[q])))
                    ++q;
                p = q;
            }
        }
        const std::string part = m_Text.substr(first, p - first);
        char* end = nullptr;
        value = platform::crt::StrToD(part.c_str(), &end);
        // The scan above accepts several dots, so the conversion must use up the whole part:
        // "1.2.3" stops early and is refused, with the cursor unmoved.
        if (end != part.c_str() + part.size())
            return false;
        m_Pos = p;
        return true;
    }

    bool Char(char& c) {
        const size_t p = SkipBlanks(m_Pos);
        if (p >= m_Text.size())
            return false;
        c = m_Text[p];
        m_Pos = p + 1;
        return true;
    }

    // A character that does not match has still been consumed. The parser gives up at the first
    // failure, so it never needs it back.
    bool Expect(char wanted) {
        char c = 0;
        return Char(c) && c == wanted;
    }

private:
    size_t SkipBlanks(size_t p) const {
        while (p < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[p])))
            ++p;
        return p;
    }

    const std::string& m_Text;
    size_t m_Pos;
};

// The day is checked against 31 whatever the month, so 30 February passes. Year 0 is refused, and
// so are the all-zero fields of a default object. Seconds and milliseconds are checked as one
// number, which leaves no room for a second 60.
bool InRange(int16_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
             unsigned msOfMinute) {
    return year != 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 &&
           minute <= 59 && msOfMinute < 60000;
}

} // namespace

CDateTime::CDateTime()
    : m_MilliSecondsOfMinute(0), m_Minute(0), m_Hour(0), m_Day(0), m_Month(0), m_Year(0) {}

// An invalid source gives the default all-zero object instead of its stray fields. A valid one is
// range-checked again, so copying can raise eDateTimeIllegalValues; fields filled by
// ConvertFromBinaryReader meet that check here.
CDateTime::CDateTime(const CDateTime& other) : CDateTime() {
    if (other.IsValid()) {
        m_MilliSecondsOfMinute = other.m_MilliSecondsOfMinute;
        m_Minute = other.m_Minute;
        m_Hour = other.m_Hour;
        m_Day = other.m_Day;
        m_Month = other.m_Month;
        m_Year = other.m_Year;
        AssertLegal();
    }
}

CDateTime& CDateTime::operator=(const CDateTime& other) {
    if (this != &other) {
        // The checked copy is made first, so if it raises, this object is unchanged.
        CDateTime copy(other);
        m_MilliSecondsOfMinute = copy.m_MilliSecondsOfMinute;
        m_Minute = copy.m_Minute;
        m_Hour = copy.m_Hour;
        m_Day = copy.m_Day;
        m_Month = copy.m_Month;
        m_Year = copy.m_Year;
    }
    return *this;
}

// Second and millisecond are limited only by their sum, so 58 and 1500 are stored as 59500. In 32
// bits, second 4294968 times 1000 would wrap to 704 and pass. The sum is tested before it is
// narrowed for InRange.
CDateTime::CDateTime(int16_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                     unsigned second, unsigned millisecond)
    : CDateTime() {
    // Guard the product against wrap-around before it is compared.
    unsigned long long ms = static_cast<unsigned long long>(second) * 1000ULL + millisecond;
    if (ms >= 60000ULL || !InRange(year, month, day, hour, minute, static_cast<unsigned>(ms)))
        KIV_THROW(eDateTimeIllegalValues, "");
    m_MilliSecondsOfMinute = static_cast<uint16_t>(ms);
    m_Minute = static_cast<uint8_t>(minute);
    m_Hour = static_cast<uint8_t>(hour);
    m_Day = static_cast<uint8_t>(day);
    m_Month = static_cast<uint8_t>(month);
    m_Year = year;
}

// The time must be marked as not in daylight saving: a positive or a negative (unknown) tm_isdst
// is refused. Month and year are shifted from the tm bases of 0 and 1900, and the delegated
// constructor checks the rest.
CDateTime::CDateTime(const std::tm& time) : CDateTime() {
    // Negative fields become large unsigned values, which the range check refuses.
    if (time.tm_isdst != 0 || time.tm_year + 1900L < INT16_MIN || time.tm_year + 1900L > INT16_MAX)
        KIV_THROW(eDateTimeIllegalValues, "");
    *this =
        CDateTime(static_cast<int16_t>(time.tm_year + 1900), static_cast<unsigned>(time.tm_mon + 1),
                  static_cast<unsigned>(time.tm_mday), static_cast<unsigned>(time.tm_hour),
                  static_cast<unsigned>(time.tm_min), static_cast<unsigned>(time.tm_sec), 0);
}

// Prints the fields without a validity check; milliseconds are cut off, not rounded.
std::string CDateTime::AsString() const {
    return platform::crt::Format("% 2d/%02d/%04d %02d:%02d:%02d", m_Day, m_Month, m_Year, m_Hour,
                                 m_Minute, m_MilliSecondsOfMinute / 1000);
}

// Positive when other is the later date. The time of day plays no part, so 23:59 to 00:01 the next
// day is one day.
int32_t CDateTime::DaysTo(const CDateTime& other) const {
    return static_cast<int32_t>(DayNumber(other) - DayNumber(*this));
}

// The span runs from this time to other, with its size in non-negative parts and its direction in
// the signature.
TimeSpan CDateTime::GetSpan(const CDateTime& other) const {
    const int32_t d = DaysTo(other);
    const int32_t t = MilliSecondsOfDay(other) - MilliSecondsOfDay(*this);
    uint32_t days = 0;
    int32_t timePart = 0;
    int16_t signature = 1;
    if (d == 0) {
        timePart = std::abs(t);
        signature = t < 0 ? -1 : 1;
    } else {
        signature = d < 0 ? -1 : 1;
        days = static_cast<uint32_t>(std::abs(static_cast<int64_t>(d)));
        // If date and time differences point the same way, they stand as they are. Otherwise the
        // last day is not complete: from 22:00 to 01:00 the next day, d is 1 and t is -21 hours,
        // so one day is taken off and 24 - 21 = 3 hours remain.
        if (t != 0 && ((t < 0) == (d < 0))) {
            timePart = std::abs(t);
        } else if (t != 0) {
            days -= 1;
            timePart = 24 * 3600 * 1000 - std::abs(t);
        }
    }
    const CHours parts(timePart);
    TimeSpan span(
        days, static_cast<uint32_t>(parts.GetHours()), static_cast<uint32_t>(parts.GetMinutes()),
        static_cast<uint32_t>(parts.GetSeconds()), static_cast<uint32_t>(parts.GetMilliSeconds()));
    span.setSignature(signature);
    return span;
}

int64_t CDateTime::SecondsFrom1970() const {
    // The milliseconds are dropped before the span is taken: a span cut towards zero
    // would count 23:59:59.999 on the last day of 1969 as second 0, not -1.
    CDateTime whole(*this);
    whole.m_MilliSecondsOfMinute =
        static_cast<uint16_t>(whole.m_MilliSecondsOfMinute / 1000 * 1000);
    // The span runs from this time to 1970, so its sign is turned round: times after the epoch
    // come out positive, earlier ones negative.
    return -whole.GetSpan(CDateTime(1970, 1, 1, 0, 0, 0, 0)).ConvertToSeconds();
}

int32_t CDateTime::DaysOfMonth(int32_t month, int32_t year) {
    return CMonths(year).DaysOf(month);
}

// The order of the fields is the record's format and must match ConvertFromBinaryReader.
CBinary& CDateTime::ConvertToBinary(CBinary& bytes) const {
    return bytes << DateTimeMagic() << CVersionNumber(1, 0) << m_MilliSecondsOfMinute << m_Minute
                 << m_Hour << m_Day << m_Month << m_Year;
}

void CDateTime::ConvertFromBinaryReader(CBinaryReader& reader) {
    // An initialised version makes the read a check, so a record of another version raises code
    // 29. The fields are then read straight into the members, and a failure part-way leaves those
    // already read in place.
    CVersionNumber version(1, 0);
    reader >> DateTimeMagic() >> version >> m_MilliSecondsOfMinute >> m_Minute >> m_Hour >> m_Day >>
        m_Month >> m_Year;
}

// Works on whole minutes since 1970 and carries seconds and milliseconds over unchanged. Adding
// -60 to 1970-01-01 00:30 gives total -30, day -1 and minute 1410, which is 23:30 on 31 December
// 1969. A stored 30 February becomes a March date even when 0 is added. A result in year 0 is
// refused by the constructor.
CDateTime CDateTime::AddMinutes(int64_t minutes) const {
    if (!IsValid())
        KIV_THROW(eDateTimeIllegalValues, "");
    const int64_t total =
        DaysFromCivil(m_Year, m_Month, m_Day) * 1440 + int64_t{m_Hour} * 60 + m_Minute + minutes;
    const int64_t days = FloorDiv(total, 1440);
    const int64_t minuteOfDay = total - days * 1440;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < INT16_MIN || year > INT16_MAX)
        KIV_THROW(eDateTimeIllegalValues, "");
    return CDateTime(static_cast<int16_t>(year), month, day,
                     static_cast<unsigned>(minuteOfDay / 60),
                     static_cast<unsigned>(minuteOfDay % 60), m_MilliSecondsOfMinute / 1000u,
                     m_MilliSecondsOfMinute % 1000u);
}

void CDateTime::AssertLegal() const {
    if (!InRange(m_Year, m_Month, m_Day, m_Hour, m_Minute, m_MilliSecondsOfMinute))
        KIV_THROW(eDateTimeIllegalValues, "");
}

std::string CDateTime::FormatAsIs(const std::string& pattern) const {
    if (!IsValid())
        return std::string();
    // The stored fields are printed as they are, for every year; no zone conversion
    // can shift them.
    std::tm t{};
    t.tm_year = m_Year - 1900;
    t.tm_mon = m_Month - 1;
    t.tm_mday = m_Day;
    t.tm_hour = m_Hour;
    t.tm_min = m_Minute;
    t.tm_sec = m_MilliSecondsOfMinute / 1000;
    // Weekday and day of the year are not stored, but a pattern may ask for them, so they are
    // worked out here.
    t.tm_wday = platform::crt::DayOfWeek(m_Year, m_Month, m_Day);
    t.tm_yday = platform::crt::DayOfYear(m_Year, m_Month, m_Day);
    t.tm_isdst = 0;
    return platform::crt::FormatTime(pattern, t);
}

// Only labels the stored fields as UTC; nothing is converted.
std::string CDateTime::Format(const std::string& pattern) const {
    return FormatAsIs(pattern) + " UTC";
}

// Two invalid times are equal whatever their fields hold.
bool CDateTime::IsEqualTo(const CDateTime& other) const {
    if (this == &other)
        return true;
    if (!IsValid() && !other.IsValid())
        return true;
    return m_Year == other.m_Year && m_Month == other.m_Month && m_Day == other.m_Day &&
           m_Hour == other.m_Hour && m_Minute == other.m_Minute &&
           m_MilliSecondsOfMinute == other.m_MilliSecondsOfMinute;
}

// An invalid time is neither greater than another nor exceeded by one. Otherwise the first
// differing field, from the year downwards, decides.
bool CDateTime::IsGreaterThan(const CDateTime& other) const {
    if (!IsValid() || !other.IsValid() || IsEqualTo(other))
        return false;
    if (m_Year != other.m_Year)
        return m_Year > other.m_Year;
    if (m_Month != other.m_Month)
        return m_Month > other.m_Month;
    if (m_Day != other.m_Day)
        return m_Day > other.m_Day;
    if (m_Hour != other.m_Hour)
        return m_Hour > other.m_Hour;
    if (m_Minute != other.m_Minute)
        return m_Minute > other.m_Minute;
    return m_MilliSecondsOfMinute > other.m_MilliSecondsOfMinute;
}

CDateTime CDateTime::Now() {
    platform::crt::SystemTime s = platform::crt::GetSystemTime();
    return CDateTime(static_cast<int16_t>(s.year), s.month, s.day, s.hour, s.minute, s.second,
                     s.milliseconds);
}

CDateTimeTZI::CDateTimeTZI() : m_HasOffset(false), m_OffsetMinutes(0) {}

// An invalid time loses its offset in the copy; assignment goes through this constructor and does
// the same.
CDateTimeTZI::CDateTimeTZI(const CDateTimeTZI& other)
    : m_Time(other.m_Time), m_HasOffset(other.m_Time.IsValid() && other.m_HasOffset),
      m_OffsetMinutes(other.m_Time.IsValid() ? other.m_OffsetMinutes : 0) {}

CDateTimeTZI& CDateTimeTZI::operator=(const CDateTimeTZI& other) {
    if (this != &other) {
        CDateTimeTZI copy(other);
        m_Time = copy.m_Time;
        m_HasOffset = copy.m_HasOffset;
        m_OffsetMinutes = copy.m_OffsetMinutes;
    }
    return *this;
}

CDateTimeTZI::CDateTimeTZI(const CDateTime& time)
    : m_Time(time), m_HasOffset(false), m_OffsetMinutes(0) {}

// The time is taken as UTC already; the offset is only stored beside it.
CDateTimeTZI::CDateTimeTZI(const CDateTime& time, int16_t offsetMinutes)
    : m_Time(time), m_HasOffset(true), m_OffsetMinutes(offsetMinutes) {}

// The offset is local time minus UTC, so local fields are moved back by it: 12:00 at offset 120 is
// stored as 10:00. Any other mode leaves the time default-constructed.
CDateTimeTZI::CDateTimeTZI(int16_t year, unsigned month, unsigned day, unsigned hour,
                           unsigned minute, unsigned second, unsigned millisecond,
                           int16_t offsetMinutes, int32_t mode)
    : m_HasOffset(true), m_OffsetMinutes(offsetMinutes) {
    if (mode == eTIME_MODE_UTC) {
        m_Time = CDateTime(year, month, day, hour, minute, second, millisecond);
    } else if (mode == eTIME_MODE_LOCAL) {
        // The fields are checked as given (a 30 February passes, as it does for UTC
        // fields), then carried by the calendar alone: the machine's zone and its
        // daylight-saving rules play no part in a conversion at a known offset.
        m_Time = CDateTime(year, month, day, hour, minute, second, millisecond)
                     .AddMinutes(-int64_t{offsetMinutes});
    }
}

// Takes a UTC time and asks for the machine's offset at that very moment, not at the current one,
// so dates in summer and winter may get different offsets. Raises eDateTimeIllegalTimezone for an
// invalid time or when no offset can be found.
CDateTimeTZI CDateTimeTZI::WithLocalOffset(const CDateTime& time) {
    if (!time.IsValid())
        KIV_THROW(eDateTimeIllegalTimezone, "");
    std::tm utc{};
    utc.tm_year = time.GetYear() - 1900;
    utc.tm_mon = time.GetMonth() - 1;
    utc.tm_mday = time.GetDay();
    utc.tm_hour = time.GetHour();
    utc.tm_min = time.GetMinute();
    utc.tm_sec = time.GetSecond();
    std::time_t moment = platform::crt::UtcToTimeT(utc);
    int32_t minutes = 0;
    if (!platform::crt::LocalOffsetMinutes(moment, minutes))
        KIV_THROW(eDateTimeIllegalTimezone, "");
    return CDateTimeTZI(time, static_cast<int16_t>(minutes));
}

CDateTimeTZI CDateTimeTZI::Now() {
    return WithLocalOffset(CDateTime::Now());
}

// Without an offset this is the stored time itself. It is also the fallback when the shifted time
// cannot be represented, such as the first minute of year 1 at offset -60, which would fall in
// year 0.
CDateTime CDateTimeTZI::GetLocalTime() const {
    if (!m_HasOffset || !m_Time.IsValid())
        return m_Time;
    try {
        return m_Time.AddMinutes(m_OffsetMinutes);
    } catch (const CKivSuppException&) {
        return m_Time;
    }
}

// Any refused text gives a default object, never an exception. "2024-03-01T01:30:00+02:00" is
// stored as 2024-02-29 23:30 with offset 120. The offset must be numeric, so a closing "Z" is
// refused.
CDateTimeTZI CDateTimeTZI::CreateFromISOString(const std::string& text) {
    try {
        IsoCursor in(text);
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
        double seconds = 0;
        if (!in.Integer(4, year) || !in.Expect('-') || !in.Integer(2, month) || !in.Expect('-') ||
            !in.Integer(2, day) || !in.Expect('T') || !in.Integer(2, hour) || !in.Expect(':') ||
            !in.Integer(2, minute) || !in.Expect(':') || !in.Number(seconds))
            return CDateTimeTZI();
        // A text without its UTC offset names no instant.
        if (in.AtEnd())
            return CDateTimeTZI();
        char sign = 0;
        int32_t offsetHours = 0, offsetMinutes = 0;
        if (!in.Char(sign) || (sign != '+' && sign != '-') || !in.Integer(2, offsetHours))
            return CDateTimeTZI();
        // The minutes of the offset may be left out: "+02" means the same as "+02:00".
        if (!in.AtEnd() && (!in.Expect(':') || !in.Integer(2, offsetMinutes)))
            return CDateTimeTZI();
        // A signed field after the sign would turn the offset round.
        if (offsetHours < 0 || offsetMinutes < 0)
            return CDateTimeTZI();
        // Signs pass the cursor, so negative fields are stopped here before the casts to unsigned.
        // The upper limits are left to the CDateTime constructor, whose exception is caught below.
        // The negated form of the seconds test also refuses a NaN.
        if (!(seconds >= 0.0 && seconds < 60.0) || year < INT16_MIN || year > INT16_MAX ||
            month < 0 || day < 0 || hour < 0 || minute < 0)
            return CDateTimeTZI();
        const unsigned whole = static_cast<unsigned>(seconds);
        const unsigned milliseconds = static_cast<unsigned>(seconds * 1000.0 + 0.5) % 1000;
        // The sign applies to hours and minutes together: "-03:30" gives -(3 * 60 + 30) = -210.
        // Two-digit fields reach at most 6039, which fits the 16-bit offset.
        const int32_t offset = (sign == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
        return CDateTimeTZI(static_cast<int16_t>(year), static_cast<unsigned>(month),
                            static_cast<unsigned>(day), static_cast<unsigned>(hour),
                            static_cast<unsigned>(minute), whole, milliseconds,
                            static_cast<int16_t>(offset), eTIME_MODE_LOCAL);
    } catch (...) {
        return CDateTimeTZI();
    }
}

// Prints local time followed by its offset: 10:00 stored with offset 120 gives "12:00:00+02:00".
// Without an offset the text has no suffix, and CreateFromISOString does not accept it back.
std::string CDateTimeTZI::AsIsoString(bool withMilliseconds) const {
    if (!m_Time.IsValid())
        return kIllegalTime;
    const CDateTime local = m_HasOffset ? GetLocalTime() : m_Time;
    std::string text = local.FormatAsIs("%Y-%m-%dT%H:%M:%S");
    if (withMilliseconds)
        text += platform::crt::Format(".%03d", local.GetMillisecond());
    if (m_HasOffset) {
        // The sign is taken from the offset itself, because the hours can lose it: -30 / 60 is 0,
        // yet the text must read "-00:30".
        const int32_t magnitude = std::abs(int32_t{m_OffsetMinutes});
        text += platform::crt::Format(m_OffsetMinutes < 0 ? "-%02d:%02d" : "+%02d:%02d",
                                      magnitude / 60, magnitude % 60);
    }
    return text;
}

// Formats local time if there is an offset, else the stored time marked " UTC". The suffix is
// added after the length limit and does not count towards it.
std::string CDateTimeTZI::Format(const std::string& format) const {
    if (!m_Time.IsValid())
        return kIllegalTime;
    const CDateTime local = m_HasOffset ? GetLocalTime() : m_Time;
    std::string text = local.FormatAsIs(format);
    // The original formats into a buffer of 80 characters.
    if (text.size() > 79)
        text.clear();
    if (!m_HasOffset)
        text += " UTC";
    return text;
}

// The hours of the offset are not padded, unlike in AsIsoString: -210 is printed as " -3:30".
std::string CDateTimeTZI::FormatWithOffsetToUTC(const std::string& format) const {
    if (!m_HasOffset)
        return FormatUTC(format);
    const int32_t magnitude = std::abs(int32_t{m_OffsetMinutes});
    return Format(format) + platform::crt::Format(" %s%d:%02d", m_OffsetMinutes < 0 ? "-" : "+",
                                                  magnitude / 60, magnitude % 60);
}

// Prints the stored time and ignores any offset; the length limit of Format does not apply.
std::string CDateTimeTZI::FormatUTC(const std::string& format) const {
    if (!m_Time.IsValid())
        return kIllegalTime;
    return m_Time.Format(format);
}

// Shows the stored UTC fields, not local time. The offset number is printed even when it is marked
// "ignore".
std::string CDateTimeTZI::AsString() const {
    return m_Time.AsString() +
           platform::crt::Format(" %s: %d", m_HasOffset ? "offset" : "ignore", m_OffsetMinutes);
}

// The complete CDateTime record, with its own magic number and version, is nested between this
// record's header and the offset fields. LoadFrom must follow the same order.
CBinary& CDateTimeTZI::SaveInto(CBinary& bytes) const {
    bytes << DateTimeTZIMagic() << CVersionNumber(1, 0);
    m_Time.ConvertToBinary(bytes);
    return bytes << m_HasOffset << m_OffsetMinutes;
}

void CDateTimeTZI::LoadFrom(CBinaryReader& reader) {
    CVersionNumber version(1, 0);
    reader >> DateTimeTZIMagic() >> version;
    m_Time.ConvertFromBinaryReader(reader);
    reader >> m_HasOffset >> m_OffsetMinutes;
}

} // namespace VEXA::KIV::GENERIC

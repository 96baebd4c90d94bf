/*
 * Splits durations into parts and joins them again as totals, texts or stored bytes. TimeSpan
 * keeps a magnitude in its parts and the direction in a separate sign of 1 or -1; its constructors
 * end in one range check. CHours carries signed parts instead, and its arithmetic works part by
 * part before SetFromHMS hands the result to ArrangeHMS. CMonths counts days within a year and
 * relies on the leap flag set by its constructor.
 */
#include "foundation/KivGeneric/TimeSpan.h"

#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"

#include <istream>
#include <ostream>

namespace VEXA::KIV::GENERIC {

namespace {

const CMagicNumber& TimeSpanMagic() {
    // Built on first use, so it does not depend on the initialisation order of other globals.
    static const CMagicNumber magic("TimeSpan");
    return magic;
}

// 32-bit totals wrap as the stored parts do, without overflowing a signed type.
int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace

// ---- TimeSpan -------------------------------------------------------------------------

TimeSpan::TimeSpan() : TimeSpan(0u, 0u, 0u, 0u, 0u) {}

TimeSpan::TimeSpan(uint32_t seconds) : TimeSpan(seconds, 0u) {}

// 90061 seconds become 1 day, 1 hour, 1 minute and 1 second. Milliseconds are not carried: 1000 or
// more raises the illegal-values error.
TimeSpan::TimeSpan(uint32_t seconds, uint32_t milliseconds)
    : TimeSpan(seconds / 86400, (seconds / 3600) % 24, (seconds % 3600) / 60, seconds % 60,
               milliseconds) {}

// Only hours are carried: 50 hours give 2 days and 2 hours, while 60 minutes are refused.
TimeSpan::TimeSpan(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t milliseconds)
    : TimeSpan(hours / 24, hours % 24, minutes, seconds, milliseconds) {}

TimeSpan::TimeSpan(uint32_t days, uint32_t hours, uint32_t minutes, uint32_t seconds,
                   uint32_t milliseconds)
    : m_Signature(1), m_MilliSeconds(milliseconds), m_Seconds(seconds), m_Minutes(minutes),
      m_Hours(hours), m_Days(days) {
    AssertLegal();
}

TimeSpan::TimeSpan(const TimeSpan& other)
    : m_Signature(other.m_Signature), m_MilliSeconds(other.m_MilliSeconds),
      m_Seconds(other.m_Seconds), m_Minutes(other.m_Minutes), m_Hours(other.m_Hours),
      m_Days(other.m_Days) {
    AssertLegal();
}

void TimeSpan::AssertLegal() const {
    if ((m_Signature != 1 && m_Signature != -1) || m_MilliSeconds > 999 || m_Seconds > 59 ||
        m_Minutes > 59 || m_Hours > 23)
        KIV_THROW(eDateTimeIllegalValues, "");
}

void TimeSpan::setSignature(int16_t signature) {
    // Checked before the assignment, so a refused value leaves the span unchanged.
    if (signature != 1 && signature != -1)
        KIV_THROW(eDateTimeIllegalValues, "");
    m_Signature = signature;
}

int64_t TimeSpan::ConvertToSeconds() const {
    // Milliseconds are left out. The sum is 64-bit because 86400 times the days exceeds 32 bits
    // from 49711 days on.
    const int64_t magnitude =
        static_cast<int64_t>(m_Seconds) + 60 * static_cast<int64_t>(m_Minutes) +
        3600 * static_cast<int64_t>(m_Hours) + 86400 * static_cast<int64_t>(m_Days);
    return m_Signature * magnitude;
}

double TimeSpan::SecondsWithFraction() const {
    return m_Seconds + m_MilliSeconds / 1000.0;
}

std::string TimeSpan::GetSpanInSeconds() const {
    // Applying the sign a second time cancels it, so 5 seconds 250 milliseconds give 5.250 in
    // either direction.
    const int64_t whole = m_Signature * ConvertToSeconds();
    return platform::crt::Format("%.3f", static_cast<double>(whole) + m_MilliSeconds / 1000.0);
}

std::string TimeSpan::GetSpanInHours() const {
    return platform::crt::Format(
        "%d:%02d:%.3f", static_cast<uint64_t>(m_Hours) + 24 * static_cast<uint64_t>(m_Days),
        m_Minutes, SecondsWithFraction());
}

std::string TimeSpan::GetSpanInDays() const {
    return platform::crt::Format("%d:%02d:%02d:%.3f", m_Days, m_Hours, m_Minutes,
                                 SecondsWithFraction());
}

// Compares magnitudes: 5 seconds and minus 5 seconds are equal here, and IsIdenticalWith tells
// them apart.
bool TimeSpan::IsEqualTo(const TimeSpan& other) const {
    return m_Days == other.m_Days && m_Hours == other.m_Hours && m_Minutes == other.m_Minutes &&
           m_Seconds == other.m_Seconds && m_MilliSeconds == other.m_MilliSeconds;
}

bool TimeSpan::IsIdenticalWith(const TimeSpan& other) const {
    return IsEqualTo(other) && m_Signature == other.m_Signature;
}

// Ignores the sign too, so minus 10 seconds is greater than 5 seconds. The largest differing part
// decides, which holds while the smaller parts stay within their ranges.
bool TimeSpan::IsGreaterThan(const TimeSpan& other) const {
    if (m_Days != other.m_Days)
        return m_Days > other.m_Days;
    if (m_Hours != other.m_Hours)
        return m_Hours > other.m_Hours;
    if (m_Minutes != other.m_Minutes)
        return m_Minutes > other.m_Minutes;
    if (m_Seconds != other.m_Seconds)
        return m_Seconds > other.m_Seconds;
    return m_MilliSeconds > other.m_MilliSeconds;
}

// The field order is the stored format; ConvertFromBinaryReader reads the same sequence, so both
// must change together.
CBinary& TimeSpan::ConvertToBinary(CBinary& buffer) const {
    return buffer << TimeSpanMagic() << CVersionNumber(1, 0) << m_Signature << m_MilliSeconds
                  << m_Seconds << m_Minutes << m_Hours << m_Days;
}

void TimeSpan::ConvertFromBinaryReader(CBinaryReader& reader) {
    CVersionNumber version(1, 0);
    reader >> TimeSpanMagic() >> version >> m_Signature >> m_MilliSeconds >> m_Seconds >>
        m_Minutes >> m_Hours >> m_Days;
}

// ---- CHours ---------------------------------------------------------------------------

CHours::CHours(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
    SetFromHMS(hours, minutes, seconds, milliseconds);
}

CHours::CHours(int32_t milliseconds) {
    SetFromMilliSeconds(milliseconds);
}

// Division truncates toward zero, so a negative total gives parts that are negative or zero: -3661
// becomes -1, -1, -1.
void CHours::SetFromSeconds(int32_t s) {
    m_Hours = s / kSecondsPerHour;
    m_Minutes = (s % kSecondsPerHour) / kSecondsPerMinute;
    m_Seconds = s % kSecondsPerHour % kSecondsPerMinute;
    m_MilliSeconds = 0;
}

void CHours::SetFromMilliSeconds(int32_t t) {
    constexpr int32_t perHour = kSecondsPerHour * kMilliSecondsPerSecond;
    constexpr int32_t perMinute = kSecondsPerMinute * kMilliSecondsPerSecond;
    m_Hours = t / perHour;
    const int32_t r = t % perHour;
    m_Minutes = r / perMinute;
    m_Seconds = (r % perMinute) / kMilliSecondsPerSecond;
    m_MilliSeconds = r % perMinute % kMilliSecondsPerSecond;
}

void CHours::SetFromHMS(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
    m_Hours = hours;
    m_Minutes = minutes;
    m_Seconds = seconds;
    m_MilliSeconds = milliseconds;
    ArrangeHMS();
}

// Milliseconds count only in whole seconds; a rest below 1000 is cut off.
int32_t CHours::GetInSeconds() const {
    return Wrap32(static_cast<int64_t>(m_MilliSeconds / kMilliSecondsPerSecond) +
                  int64_t{kSecondsPerMinute} * m_Minutes + int64_t{kSecondsPerHour} * m_Hours +
                  m_Seconds);
}

int32_t CHours::GetInMilliSeconds() const {
    // 597 hours are 2149200000 milliseconds, past the signed 32-bit limit, and come back as
    // -2145767296.
    return Wrap32(m_MilliSeconds + int64_t{kMilliSecondsPerSecond} *
                                       (int64_t{kSecondsPerMinute} * m_Minutes +
                                        int64_t{kSecondsPerHour} * m_Hours + m_Seconds));
}

CHours CHours::operator-() const {
    return CHours(Wrap32(-int64_t{m_Hours}), Wrap32(-int64_t{m_Minutes}),
                  Wrap32(-int64_t{m_Seconds}), Wrap32(-int64_t{m_MilliSeconds}));
}

CHours CHours::operator+(const CHours& o) const {
    return CHours(Wrap32(int64_t{m_Hours} + o.m_Hours), Wrap32(int64_t{m_Minutes} + o.m_Minutes),
                  Wrap32(int64_t{m_Seconds} + o.m_Seconds),
                  Wrap32(int64_t{m_MilliSeconds} + o.m_MilliSeconds));
}

CHours CHours::operator-(const CHours& o) const {
    return CHours(Wrap32(int64_t{m_Hours} - o.m_Hours), Wrap32(int64_t{m_Minutes} - o.m_Minutes),
                  Wrap32(int64_t{m_Seconds} - o.m_Seconds),
                  Wrap32(int64_t{m_MilliSeconds} - o.m_MilliSeconds));
}

void CHours::printout(std::ostream& out) const {
    out << platform::crt::Format("%d %d %d %d", m_Hours, m_Minutes, m_Seconds, m_MilliSeconds);
}

void CHours::readfrom(std::istream& in) {
    // The zeros stand in for numbers that cannot be read: "1 30" gives 1 hour 30 minutes, and the
    // stream keeps its fail state for the caller.
    int32_t h = 0, m = 0, s = 0, ms = 0;
    in >> h >> m >> s >> ms;
    SetFromHMS(h, m, s, ms);
}

// ---- CMonths --------------------------------------------------------------------------

CMonths::CMonths(int32_t year)
    : m_Year(year), m_Leap(year != 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) {}

int32_t CMonths::DaysOf(int32_t month) const {
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return m_Leap ? 29 : 28;
    default:
        return 0;
    }
}

// Counts the days before the month begins: 60 for March in a leap year, 0 for month 1 or below,
// the whole year for a month above 12.
int32_t CMonths::DaysTo(int32_t month) const {
    int32_t days = 0;
    for (int32_t m = 1; m < month && m <= 12; ++m)
        days += DaysOf(m);
    return days;
}

int32_t CMonths::DaysTo(int32_t month, int32_t day) const {
    const int32_t last = DaysOf(month);
    // February 31 in a common year counts as 28, giving 59. The lower bound must come second: an
    // invalid month has 0 days, and its day still ends at 1.
    if (day > last)
        day = last;
    if (day < 1)
        day = 1;
    return day + DaysTo(month);
}

} // namespace VEXA::KIV::GENERIC

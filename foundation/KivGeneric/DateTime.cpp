#include "foundation/KivGeneric/DateTime.h"

#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/crt/Time.h"

#include <ctime>

namespace VEXA::KIV::GENERIC {

namespace {

bool InRange(int16_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
             unsigned msOfMinute) {
    return year != 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 &&
           minute <= 59 && msOfMinute < 60000;
}

} // namespace

CDateTime::CDateTime()
    : m_MilliSecondsOfMinute(0), m_Minute(0), m_Hour(0), m_Day(0), m_Month(0), m_Year(0) {}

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

void CDateTime::AssertLegal() const {
    if (!InRange(m_Year, m_Month, m_Day, m_Hour, m_Minute, m_MilliSecondsOfMinute))
        KIV_THROW(eDateTimeIllegalValues, "");
}

std::string CDateTime::FormatAsIs(const std::string& pattern) const {
    if (!IsValid()) return std::string();
    // The stored fields are printed as they are, for every year; no zone conversion
    // can shift them.
    std::tm t{};
    t.tm_year = m_Year - 1900;
    t.tm_mon = m_Month - 1;
    t.tm_mday = m_Day;
    t.tm_hour = m_Hour;
    t.tm_min = m_Minute;
    t.tm_sec = m_MilliSecondsOfMinute / 1000;
    t.tm_wday = platform::crt::DayOfWeek(m_Year, m_Month, m_Day);
    t.tm_yday = platform::crt::DayOfYear(m_Year, m_Month, m_Day);
    t.tm_isdst = 0;
    return platform::crt::FormatTime(pattern, t);
}

std::string CDateTime::Format(const std::string& pattern) const { return FormatAsIs(pattern) + " UTC"; }

bool CDateTime::IsEqualTo(const CDateTime& other) const {
    if (this == &other) return true;
    if (!IsValid() && !other.IsValid()) return true;
    return m_Year == other.m_Year && m_Month == other.m_Month && m_Day == other.m_Day &&
           m_Hour == other.m_Hour && m_Minute == other.m_Minute &&
           m_MilliSecondsOfMinute == other.m_MilliSecondsOfMinute;
}

bool CDateTime::IsGreaterThan(const CDateTime& other) const {
    if (!IsValid() || !other.IsValid() || IsEqualTo(other)) return false;
    if (m_Year != other.m_Year) return m_Year > other.m_Year;
    if (m_Month != other.m_Month) return m_Month > other.m_Month;
    if (m_Day != other.m_Day) return m_Day > other.m_Day;
    if (m_Hour != other.m_Hour) return m_Hour > other.m_Hour;
    if (m_Minute != other.m_Minute) return m_Minute > other.m_Minute;
    return m_MilliSecondsOfMinute > other.m_MilliSecondsOfMinute;
}

CDateTime CDateTime::Now() {
    platform::crt::SystemTime s = platform::crt::GetSystemTime();
    return CDateTime(static_cast<int16_t>(s.year), s.month, s.day, s.hour, s.minute, s.second,
                     s.milliseconds);
}

CDateTimeTZI::CDateTimeTZI() : m_HasOffset(false), m_OffsetMinutes(0) {}

CDateTimeTZI::CDateTimeTZI(const CDateTime& time)
    : m_Time(time), m_HasOffset(false), m_OffsetMinutes(0) {}

CDateTimeTZI CDateTimeTZI::WithLocalOffset(const CDateTime& time) {
    CDateTimeTZI result(time);
    if (!time.IsValid()) KIV_THROW(eDateTimeIllegalTimezone, "");
    std::tm utc{};
    utc.tm_year = time.GetYear() - 1900;
    utc.tm_mon = time.GetMonth() - 1;
    utc.tm_mday = time.GetDay();
    utc.tm_hour = time.GetHour();
    utc.tm_min = time.GetMinute();
    utc.tm_sec = time.GetSecond();
    std::time_t moment = platform::crt::UtcToTimeT(utc);
    int32_t minutes = 0;
    if (!platform::crt::LocalOffsetMinutes(moment, minutes)) KIV_THROW(eDateTimeIllegalTimezone, "");
    result.m_HasOffset = true;
    result.m_OffsetMinutes = static_cast<int16_t>(minutes);
    return result;
}

CDateTimeTZI CDateTimeTZI::NowLocal() { return WithLocalOffset(CDateTime::Now()); }

CDateTime CDateTimeTZI::GetLocalTime() const {
    if (!m_HasOffset || !m_Time.IsValid()) return m_Time;
    std::tm utc{};
    utc.tm_year = m_Time.GetYear() - 1900;
    utc.tm_mon = m_Time.GetMonth() - 1;
    utc.tm_mday = m_Time.GetDay();
    utc.tm_hour = m_Time.GetHour();
    utc.tm_min = m_Time.GetMinute() + m_OffsetMinutes;
    utc.tm_sec = m_Time.GetSecond();
    std::time_t shifted = platform::crt::UtcToTimeT(utc);
    std::tm local{};
    if (!platform::crt::UtcTime(shifted, local)) return m_Time;
    return CDateTime(static_cast<int16_t>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                     static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                     static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                     m_Time.GetMillisecond());
}

} // namespace VEXA::KIV::GENERIC

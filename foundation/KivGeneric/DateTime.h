#pragma once
// Time stamps as small values. CDateTime is a calendar date and time of day with
// milliseconds, kept in UTC by convention; year 0 marks the empty date-time, which is
// what a default-constructed value holds. CDateTimeTZI adds an optional offset of the
// local zone.

#include <cstdint>
#include <string>

namespace VEXA::KIV::GENERIC {

class CDateTime {
public:
    CDateTime();
    CDateTime(const CDateTime& other);
    CDateTime& operator=(const CDateTime& other);
    // Throws CKivSuppException code 46 for any argument out of range (month 1-12,
    // day 1-31, hour 0-23, minute 0-59, second*1000+millisecond below 60000, year not 0).
    CDateTime(int16_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
              unsigned second, unsigned millisecond);

    bool IsValid() const { return m_Year != 0; }

    // The stored fields through strftime conversions; milliseconds are not printed.
    // The empty date-time prints as the empty text.
    std::string FormatAsIs(const std::string& pattern) const;
    // FormatAsIs followed by " UTC".
    std::string Format(const std::string& pattern) const;

    bool IsEqualTo(const CDateTime& other) const;
    bool IsGreaterThan(const CDateTime& other) const;

    static CDateTime Now();

    int16_t GetYear() const { return m_Year; }
    uint8_t GetMonth() const { return m_Month; }
    uint8_t GetDay() const { return m_Day; }
    uint8_t GetHour() const { return m_Hour; }
    uint8_t GetMinute() const { return m_Minute; }
    uint8_t GetSecond() const { return static_cast<uint8_t>(m_MilliSecondsOfMinute / 1000); }
    uint16_t GetMillisecond() const { return static_cast<uint16_t>(m_MilliSecondsOfMinute % 1000); }
    uint16_t GetMilliSecondsOfMinute() const { return m_MilliSecondsOfMinute; }

private:
    void AssertLegal() const;

    uint16_t m_MilliSecondsOfMinute;
    uint8_t m_Minute;
    uint8_t m_Hour;
    uint8_t m_Day;
    uint8_t m_Month;
    int16_t m_Year;
};

class CDateTimeTZI {
public:
    CDateTimeTZI();
    explicit CDateTimeTZI(const CDateTime& time);
    // A UTC time with the offset of the machine's zone at that moment (daylight saving
    // included), from the system's zone data. Throws code 47 when the zone cannot be
    // determined for that moment.
    static CDateTimeTZI WithLocalOffset(const CDateTime& time);
    static CDateTimeTZI NowLocal();

    bool IsValid() const { return m_Time.IsValid(); }
    const CDateTime& GetTime() const { return m_Time; }
    bool HasOffset() const { return m_HasOffset; }
    // Minutes to add to UTC for local time (east positive); 0 without an offset.
    int16_t GetOffsetMinutes() const { return m_OffsetMinutes; }
    // The local date-time (UTC plus the offset); the time itself without an offset.
    CDateTime GetLocalTime() const;

private:
    CDateTime m_Time;
    bool m_HasOffset;
    int16_t m_OffsetMinutes;
};

} // namespace VEXA::KIV::GENERIC

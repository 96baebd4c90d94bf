#pragma once
// Duration and calendar arithmetic behind the date-time classes.
//
// TimeSpan: a signed duration in days, hours, minutes, seconds and milliseconds, the
// magnitude kept in its parts and the direction in a signature of +1 or -1. Every
// constructor checks its parts (hours below 24, minutes and seconds below 60,
// milliseconds below 1000) and raises CKivSuppException code 46 otherwise. Its record:
// magic number of "TimeSpan", version 1.0, signature (2 bytes), then milliseconds,
// seconds, minutes, hours, days (4 bytes each): 30 bytes, little-endian.
//
// CHours: hours, minutes, seconds and milliseconds that keep themselves normalised, with
// the signed 32-bit division of the C language, so a negative total has parts that are
// all zero or negative (-90 s is 0 h, -1 min, -30 s). Totals wrap as 32-bit integers.
//
// CMonths: the month lengths of one year by the Gregorian rule.

#include "foundation/KivGeneric/Binary.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace VEXA::KIV::GENERIC {

class TimeSpan {
public:
    TimeSpan();
    // From a count of seconds (and milliseconds), split into days, hours, minutes, seconds.
    explicit TimeSpan(uint32_t seconds);
    TimeSpan(uint32_t seconds, uint32_t milliseconds);
    // Hours of 24 and more carry into days; the other parts are taken as they are.
    TimeSpan(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t milliseconds);
    TimeSpan(uint32_t days, uint32_t hours, uint32_t minutes, uint32_t seconds,
             uint32_t milliseconds);
    TimeSpan(const TimeSpan& other);
    TimeSpan& operator=(const TimeSpan& other) = default;

    void changeSignature() { m_Signature = static_cast<int16_t>(-m_Signature); }
    // +1 or -1; any other value raises code 46.
    void setSignature(int16_t signature);
    int16_t GetSignature() const { return m_Signature; }

    // Signature times the whole seconds; milliseconds are ignored. Wider than the 32 bits
    // of the stored parts so that spans beyond 68 years stay right.
    int64_t ConvertToSeconds() const;
    // Texts of the magnitude (the signature is not shown); seconds as "%.3f":
    // "90061.000", "25:01:1.000", "1:01:01:1.000".
    std::string GetSpanInSeconds() const;
    std::string GetSpanInHours() const;
    std::string GetSpanInDays() const;

    // The magnitudes only; IsIdenticalWith compares the signatures as well.
    bool IsEqualTo(const TimeSpan& other) const;
    bool IsIdenticalWith(const TimeSpan& other) const;
    bool IsGreaterThan(const TimeSpan& other) const;

    // Appends the record; returns the buffer.
    CBinary& ConvertToBinary(CBinary& buffer) const;
    // Reads the record, checking magic number (code 22) and version (code 29); the parts
    // are stored without the range check.
    void ConvertFromBinaryReader(CBinaryReader& reader);

    uint32_t GetDays() const { return m_Days; }
    uint32_t GetHours() const { return m_Hours; }
    uint32_t GetMinutes() const { return m_Minutes; }
    uint32_t GetSeconds() const { return m_Seconds; }
    uint32_t GetMilliSeconds() const { return m_MilliSeconds; }

private:
    void AssertLegal() const;
    double SecondsWithFraction() const;

    int16_t m_Signature;
    uint32_t m_MilliSeconds;
    uint32_t m_Seconds;
    uint32_t m_Minutes;
    uint32_t m_Hours;
    uint32_t m_Days;
};

class CHours {
public:
    static constexpr int32_t kSecondsPerHour = 3600;
    static constexpr int32_t kSecondsPerMinute = 60;
    static constexpr int32_t kMilliSecondsPerSecond = 1000;

    CHours(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);
    explicit CHours(int32_t milliseconds = 0);

    void SetFromSeconds(int32_t seconds);
    void SetFromMilliSeconds(int32_t milliseconds);
    void SetFromHMS(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);
    int32_t GetInSeconds() const;
    int32_t GetInMilliSeconds() const;
    void ArrangeHMS() { SetFromMilliSeconds(GetInMilliSeconds()); }

    int32_t GetHours() const { return m_Hours; }
    int32_t GetMinutes() const { return m_Minutes; }
    int32_t GetSeconds() const { return m_Seconds; }
    int32_t GetMilliSeconds() const { return m_MilliSeconds; }

    CHours operator-() const;
    CHours operator+(const CHours& other) const;
    CHours operator-(const CHours& other) const;
    bool operator==(const CHours& other) const {
        return GetInMilliSeconds() == other.GetInMilliSeconds();
    }
    bool operator>(const CHours& other) const {
        return GetInMilliSeconds() > other.GetInMilliSeconds();
    }
    bool operator>=(const CHours& other) const {
        return GetInMilliSeconds() >= other.GetInMilliSeconds();
    }
    bool operator<(const CHours& other) const {
        return GetInMilliSeconds() < other.GetInMilliSeconds();
    }
    bool operator<=(const CHours& other) const {
        return GetInMilliSeconds() <= other.GetInMilliSeconds();
    }

    // "h m s ms"; readfrom reads four integers and normalises them.
    void printout(std::ostream& out) const;
    void readfrom(std::istream& in);

private:
    int32_t m_Hours;
    int32_t m_Minutes;
    int32_t m_Seconds;
    int32_t m_MilliSeconds;
};

class CMonths {
public:
    // Year 0 is no leap year.
    explicit CMonths(int32_t year);

    bool IsLeapYear() const { return m_Leap; }
    // 28 to 31; 0 for a month outside 1 to 12.
    int32_t DaysOf(int32_t month) const;
    // Days of the months before the month (0 for month 1 and below).
    int32_t DaysTo(int32_t month) const;
    // Plus the day, clamped to the days of the month.
    int32_t DaysTo(int32_t month, int32_t day) const;

private:
    int32_t m_Year;
    bool m_Leap;
};

} // namespace VEXA::KIV::GENERIC

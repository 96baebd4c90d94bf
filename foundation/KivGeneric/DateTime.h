#pragma once
// Time stamps as small values. CDateTime is a calendar date and time of day with
// milliseconds, kept in UTC by convention; year 0 marks the empty date-time, which is
// what a default-constructed value holds. CDateTimeTZI adds an optional offset of the
// local zone (local time = UTC + offset, east of Greenwich positive).
//
// Records (little-endian, see Binary.h): CDateTime is the magic number of "CDateTime",
// version 1.0, milliseconds of the minute (2 bytes), minute, hour, day, month (1 byte
// each), year (2 bytes, signed): 16 bytes. CDateTimeTZI is the magic number of
// "CDateTimeTZI", version 1.0, the CDateTime record, the has-offset flag (1 byte) and the
// offset in minutes (2 bytes, signed): 27 bytes.
//
// Shifting by an offset carries the fields with zone-free calendar arithmetic (month
// lengths, the Gregorian leap rule); the machine's zone and its daylight saving never
// take part.

#include "foundation/KivGeneric/Binary.h"
#include "foundation/KivGeneric/TimeSpan.h"

#include <cstdint>
#include <ctime>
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
    // Seconds, minute, hour, day of month, month + 1 and year + 1900 of a C time record;
    // a set daylight-saving field or an illegal field raises code 46.
    explicit CDateTime(const std::tm& time);

    bool IsValid() const { return m_Year != 0; }

    // The stored fields through strftime conversions; milliseconds are not printed.
    // The empty date-time prints as the empty text.
    std::string FormatAsIs(const std::string& pattern) const;
    // FormatAsIs followed by " UTC".
    std::string Format(const std::string& pattern) const;

    // "% 2d/%02d/%04d %02d:%02d:%02d": day (a blank before it, always), month, year,
    // hour, minute, whole seconds.
    std::string AsString() const;

    bool IsEqualTo(const CDateTime& other) const;
    bool IsGreaterThan(const CDateTime& other) const;

    // Whole days from this date to the other's (positive when the other is later);
    // times of day are ignored, a day beyond its month's length counts as the last day.
    int32_t DaysTo(const CDateTime& other) const;
    // The span from this instant to the other.
    TimeSpan GetSpan(const CDateTime& other) const;
    // Whole seconds from 1970-01-01 00:00:00 UTC (milliseconds dropped), for every year.
    int64_t SecondsFrom1970() const;
    // 28 to 31; 0 for a month outside 1 to 12.
    static int32_t DaysOfMonth(int32_t month, int32_t year);

    // Appends the record; returns the buffer.
    CBinary& ConvertToBinary(CBinary& bytes) const;
    // Reads the record (codes 21, 22 and 29 of the reader) and stores the fields as they
    // are, without the range check.
    void ConvertFromBinaryReader(CBinaryReader& reader);

    static CDateTime Now();

    // The fields shifted by a number of minutes, carried across hours, days, months and
    // years; seconds and milliseconds are kept. Raises code 46 when the result leaves the
    // range of a year (a year 0 or beyond 16 bits).
    CDateTime AddMinutes(int64_t minutes) const;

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

enum eTIME_MODE : int32_t {
    eTIME_MODE_UTC = 1,   // the given fields are UTC
    eTIME_MODE_LOCAL = 2, // the given fields are local time at the given offset
};

class CDateTimeTZI {
public:
    CDateTimeTZI();
    // An empty source gives the empty value without offset.
    CDateTimeTZI(const CDateTimeTZI& other);
    CDateTimeTZI& operator=(const CDateTimeTZI& other);
    explicit CDateTimeTZI(const CDateTime& time);
    CDateTimeTZI(const CDateTime& time, int16_t offsetMinutes);
    // With the offset; mode 1 takes the fields as UTC, mode 2 as local time at the offset
    // (the UTC instant is the fields minus the offset, a day beyond the month's length
    // carried into the next month); any other mode leaves the instant empty. Fields out
    // of range raise code 46.
    CDateTimeTZI(int16_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                 unsigned second, unsigned millisecond, int16_t offsetMinutes, int32_t mode);
    // A UTC time with the offset of the machine's zone at that moment (daylight saving
    // included), from the system's zone data. Throws code 47 when the zone cannot be
    // determined for that moment.
    static CDateTimeTZI WithLocalOffset(const CDateTime& time);
    // The current instant with the machine zone's current offset (code 47 without zone data).
    static CDateTimeTZI Now();

    // Reads "YYYY-MM-DDThh:mm:ss[.fraction](+|-)hh[:mm]", for example
    // "2004-03-05T14:07:09.250+01:00". The offset is required ("Z" is not accepted); each
    // field has exactly its width. Any mismatch gives the empty value; never raises.
    static CDateTimeTZI CreateFromISOString(const std::string& text);
    // "2004-03-05T14:07:09[.250]+01:00" in the value's local time; without an offset no
    // zone suffix; "<illegal time>" for the empty value.
    std::string AsIsoString(bool withMilliseconds) const;
    // The local wall-clock time through strftime conversions (at most 79 characters, a
    // longer expansion gives the empty text), " UTC" appended without an offset.
    std::string Format(const std::string& format) const;
    // Format, a blank and the offset as "+1:00" / "-0:30"; FormatUTC without an offset.
    std::string FormatWithOffsetToUTC(const std::string& format) const;
    // The UTC instant with " UTC" appended.
    std::string FormatUTC(const std::string& format) const;
    // CDateTime::AsString of the instant, then " offset: 60" or " ignore: 0".
    std::string AsString() const;

    // The UTC instants only; the offsets play no part.
    bool IsEqualTo(const CDateTimeTZI& other) const { return m_Time.IsEqualTo(other.m_Time); }
    bool IsGreaterThan(const CDateTimeTZI& other) const {
        return m_Time.IsGreaterThan(other.m_Time);
    }

    CBinary& SaveInto(CBinary& bytes) const;
    void LoadFrom(CBinaryReader& reader);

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

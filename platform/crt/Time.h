#pragma once
// System clock and zone data in the shapes the suite's code expects: UTC with
// milliseconds (the Win32 SYSTEMTIME), local time and the offset of the machine's zone
// (daylight saving included) from the system's zone information.

#include <cstdint>
#include <ctime>

namespace platform::crt {

struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;     // 1..12
    uint16_t dayOfWeek = 0; // 0 = Sunday
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// Current time in UTC.
SystemTime GetSystemTime();
// Current time in the machine's time zone.
SystemTime GetLocalTime();

// Broken-down UTC and local time of a time_t (false when the platform cannot convert it).
bool UtcTime(std::time_t t, std::tm& out);
bool LocalTime(std::time_t t, std::tm& out);

// Minutes to add to UTC to get the local time at moment t (east positive, DST included).
bool LocalOffsetMinutes(std::time_t t, int32_t& minutes);

// Seconds since 1970 of a UTC calendar time (no zone involved); fields are normalised
// the way timegm does.
std::time_t UtcToTimeT(const std::tm& utc);

// Day of the week (0 = Sunday) and day of the year (0-based) of a proleptic Gregorian
// date, valid for every year.
int DayOfWeek(int year, int month, int day);
int DayOfYear(int year, int month, int day);

} // namespace platform::crt

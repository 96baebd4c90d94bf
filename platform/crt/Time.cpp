/*
 * Clock readings and time_t values go through the C library's conversions and come out as
 * SystemTime or std::tm, while the two day calculations use integer arithmetic alone. Local
 * conversions call tzset first, since localtime_r need not reread the zone settings itself.
 */
#include "platform/crt/Time.h"

#include <chrono>

namespace platform::crt {

namespace {

SystemTime FromTm(const std::tm& t, int ms) {
    SystemTime s;
    s.year = static_cast<uint16_t>(t.tm_year + 1900);
    s.month = static_cast<uint16_t>(t.tm_mon + 1);
    s.dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    s.day = static_cast<uint16_t>(t.tm_mday);
    s.hour = static_cast<uint16_t>(t.tm_hour);
    s.minute = static_cast<uint16_t>(t.tm_min);
    // A leap second, 60 in tm_sec, is held at 59.
    s.second = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    s.milliseconds = static_cast<uint16_t>(ms);
    return s;
}

// Both parts come from one clock reading, so the milliseconds belong to the second returned.
void NowSplit(std::time_t& secs, int& ms) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    secs = ts.tv_sec;
    ms = static_cast<int>(ts.tv_nsec / 1000000);
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

SystemTime GetSystemTime() {
    std::time_t secs;
    int ms;
    NowSplit(secs, ms);
    std::tm t{};
    gmtime_r(&secs, &t);
    return FromTm(t, ms);
}

SystemTime GetLocalTime() {
    std::time_t secs;
    int ms;
    NowSplit(secs, ms);
    std::tm t{};
    tzset();
    localtime_r(&secs, &t);
    return FromTm(t, ms);
}

bool UtcTime(std::time_t t, std::tm& out) {
    return gmtime_r(&t, &out) != nullptr;
}

bool LocalTime(std::time_t t, std::tm& out) {
    tzset();
    return localtime_r(&t, &out) != nullptr;
}

bool LocalOffsetMinutes(std::time_t t, int32_t& minutes) {
    std::tm local{};
    if (!LocalTime(t, local))
        return false;
    // tm_gmtoff is in seconds east of UTC: 19800 gives 330.
    minutes = static_cast<int32_t>(local.tm_gmtoff / 60);
    return true;
}

std::time_t UtcToTimeT(const std::tm& utc) {
    // timegm normalises the fields in place, so it works on a copy.
    std::tm copy = utc;
    return timegm(&copy);
}

// Years are counted from March, which puts the leap day last: January and February belong to the
// year before. For 1970-01-01 year becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so days
// is 0 and w is 4.
int DayOfWeek(int year, int month, int day) {
    // Days from civil (Howard Hinnant's algorithm), 1970-01-01 was a Thursday.
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy =
        static_cast<unsigned>((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = era * 146097 + static_cast<long long>(doe) - 719468;
    long long w = (days + 4) % 7;
    // Dates before 1970 can leave a negative remainder.
    if (w < 0)
        w += 7;
    return static_cast<int>(w);
}

int DayOfYear(int year, int month, int day) {
    static const int cumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // A month outside 1..12 is clamped to keep the table index valid; the day is not checked.
    int m = month < 1 ? 1 : (month > 12 ? 12 : month);
    int d = cumulative[m - 1] + day - 1;
    if (m > 2 && IsLeap(year))
        ++d;
    return d;
}

} // namespace platform::crt

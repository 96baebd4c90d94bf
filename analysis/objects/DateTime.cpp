#include "analysis/objects/DateTime.h"

#include "platform/crt/Format.h"

#include <cctype>
#include <ctime>

namespace VEXA::PELT {

namespace {

// One number of a date text: white space skipped, an optional "+", decimal digits.
// False (and nothing taken) when no number of 32 bits stands there.
bool ReadNumber(const std::string& text, size_t& at, uint32_t& value) {
    size_t i = at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    uint64_t number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        if (number > UINT32_MAX)
            return false;
    }
    value = static_cast<uint32_t>(number);
    at = i;
    return true;
}

// The separator after a number: any one character after white space. White space alone
// also separates ("2004 1 2 3 4 5"), so a digit that follows it is left for the next
// number instead of being taken as the separator.
bool ReadSeparator(const std::string& text, size_t& at) {
    size_t i = at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i >= text.size())
        return false;
    if (i > at && std::isdigit(static_cast<unsigned char>(text[i]))) {
        at = i;
        return true;
    }
    at = i + 1;
    return true;
}

} // namespace

CPELTPtr<IDateTime> CDateTime::Make(const SYSTEMTIME& time, bool notify) {
    auto* date = new CDateTime(time);
    CPELTPtr<IDateTime> held(static_cast<IDateTime*>(date));
    if (notify)
        date->SwitchNotificationOn();
    return held;
}

CPELTPtr<IDateTime> CDateTime::Create(int year, int month, int day, int hour, int minute,
                                      int second) {
    SYSTEMTIME time;
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    time.day = static_cast<uint16_t>(day);
    time.hour = static_cast<uint16_t>(hour);
    time.minute = static_cast<uint16_t>(minute);
    time.second = static_cast<uint16_t>(second);
    return Make(time, false);
}

CPELTPtr<IDateTime> CDateTime::Create(const SYSTEMTIME& time) {
    return Make(time, true);
}

CPELTPtr<IDateTime> CDateTime::Create(const std::string& text) {
    // year, month, day, hour, minute, second; a separator precedes month, day, minute and
    // second, only white space stands between day and hour.
    uint32_t fields[6] = {0, 0, 0, 0, 0, 0};
    constexpr bool kSeparatorBefore[6] = {false, true, true, false, true, true};
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        if (kSeparatorBefore[i] && !ReadSeparator(text, at))
            break;
        if (!ReadNumber(text, at, fields[i]))
            break;
    }
    return Create(static_cast<int>(fields[0]), static_cast<int>(fields[1]),
                  static_cast<int>(fields[2]), static_cast<int>(fields[3]),
                  static_cast<int>(fields[4]), static_cast<int>(fields[5]));
}

CPELTPtr<IDateTime> CDateTime::CreateNowUTC() {
    return Make(platform::crt::GetSystemTime(), true);
}

CPELTPtr<IObject> CDateTime::Clone() const {
    auto* date = new CDateTime(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IDateTime*>(date)));
    date->SwitchNotificationOn();
    return held;
}

bool CDateTime::IsValid() const {
    return m_Time.year != 0 || m_Time.month != 0 || m_Time.day != 0 || m_Time.hour != 0 ||
           m_Time.minute != 0 || m_Time.second != 0 || m_Time.milliseconds != 0;
}

void CDateTime::SetDateTime(const SYSTEMTIME& time) {
    m_Time = time;
    SetModifiedFlag(true);
}

void CDateTime::Format(const std::string& format, std::string& out) const {
    out.clear();
    if (!IsValid())
        return;
    // The stored fields are printed as they stand; fields outside the calendar (month 13,
    // day 0, 25 o'clock) carry over into the next larger unit the way the run time's
    // calendar arithmetic does. Working in UTC keeps a wall-clock time that falls into a
    // daylight-saving gap of the machine's zone from being shifted.
    std::tm fields{};
    fields.tm_year = static_cast<int>(m_Time.year) - 1900;
    fields.tm_mon = static_cast<int>(m_Time.month) - 1;
    fields.tm_mday = m_Time.day;
    fields.tm_hour = m_Time.hour;
    fields.tm_min = m_Time.minute;
    fields.tm_sec = m_Time.second;
    std::tm normal{};
    if (!platform::crt::UtcTime(platform::crt::UtcToTimeT(fields), normal))
        return;
    out = platform::crt::FormatTime(format, normal);
}

void CDateTime::ToString(std::string& out) const {
    Format("%Y-%m-%d %H:%M:%S", out);
}

} // namespace VEXA::PELT

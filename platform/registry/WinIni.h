#pragma once
// The system's user settings that programs read as WIN.INI entries (GetProfileInt and
// GetProfileString of the window system, not a program's own profile). They live in the
// user hive where the system maps them: section "intl" is "Control Panel\International".
// An entry that is not set there is answered from the process's locale where the locale
// knows it ("intl" "iMeasure": 0 for metric, 1 for the U.S. system), else with the default.

#include <cstdint>
#include <string>

namespace platform::registry {

// The number at the start of the entry's text (or a double-word entry), else the default.
int32_t GetWinIniProfileInt(const char* section, const char* entry, int32_t defaultValue);
std::string GetWinIniProfileString(const char* section, const char* entry,
                                   const char* defaultValue);

} // namespace platform::registry

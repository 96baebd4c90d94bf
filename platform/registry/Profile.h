#pragma once
// The application profile of a program: the MFC-style profile calls, kept in the user
// hive below "Software\Korvane Lumetrik\<program>\<section>".

#include <cstdint>
#include <string>

namespace platform::registry {

// The program name the profile lives under; by default the file name of the running
// program without its extension.
void SetProfileProgramName(const std::string& program);
std::string ProfileProgramName();
// "Software\Korvane Lumetrik\<program>".
std::string ProfileKeyPath();

// The number of a double-word entry; the default when the entry is missing or holds
// another type.
uint32_t GetProfileInt(const char* section, const char* entry, int32_t defaultValue);
bool WriteProfileInt(const char* section, const char* entry, int32_t value);

// The text of a text entry; the default when the entry is missing or holds another type.
std::string GetProfileString(const char* section, const char* entry,
                             const char* defaultValue = nullptr);
// A null entry deletes the whole section (when it has no sub-keys); a null value
// deletes the entry.
bool WriteProfileString(const char* section, const char* entry, const char* value);

} // namespace platform::registry

/*
 * Maps section and entry names onto registry keys and values of the current user. A profile read
 * or write builds the section's key path from the shared program name, opens or creates that key
 * for the length of the call, and handles one value. Failures come back as the caller's default or
 * as false, not as error codes. The program name is shared state under a mutex; setting it
 * redirects the calls that follow.
 */
#include "platform/registry/Profile.h"

#include "platform/registry/Registry.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform::registry {

namespace {

std::mutex g_mutex;
// Empty means not determined yet; ProfileProgramName fills it on demand.
std::string g_program;

std::string RunningProgramName() {
    char buffer[PATH_MAX] = {};
    // readlink writes no terminator, so its result is what gives the length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "Program";
    std::string name(buffer, static_cast<size_t>(n));
    name = name.substr(name.rfind('/') + 1);
    // "/opt/app/view.bin" ends up as "view". A name such as ".tool" is kept whole, since cutting
    // at position 0 would leave nothing.
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string SectionPath(const char* section) {
    // An empty section leaves a trailing backslash, which SplitSubKey drops, so it names the
    // program's own key.
    return ProfileKeyPath() + "\\" + (section ? section : "");
}

// Owns one handle and closes it at the end of the scope. Open and Create overwrite key_ without
// closing it, so call just one of them, once per object.
class Key {
public:
    ~Key() {
        if (key_)
            CloseKey(key_);
    }
    bool Open(const char* section) {
        return OpenKey(HKEY_CURRENT_USER, SectionPath(section).c_str(), KEY_READ, &key_) ==
               kErrorSuccess;
    }
    bool Create(const char* section) {
        return CreateKey(HKEY_CURRENT_USER, SectionPath(section).c_str(), nullptr,
                         REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, &key_,
                         nullptr) == kErrorSuccess;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

} // namespace

void SetProfileProgramName(const std::string& program) {
    std::lock_guard lock(g_mutex);
    g_program = program;
}

std::string ProfileProgramName() {
    std::lock_guard lock(g_mutex);
    if (g_program.empty())
        g_program = RunningProgramName();
    return g_program;
}

std::string ProfileKeyPath() {
    return "Software\\Korvane Lumetrik\\" + ProfileProgramName();
}

uint32_t GetProfileInt(const char* section, const char* entry, int32_t defaultValue) {
    Key key;
    if (!section || !entry || !key.Open(section))
        return static_cast<uint32_t>(defaultValue);
    uint32_t type = 0, value = 0, size = sizeof value;
    // A value longer than four bytes fails in the query itself; a shorter one is caught by the
    // size check.
    if (QueryValue(key.get(), entry, &type, reinterpret_cast<uint8_t*>(&value), &size) !=
            kErrorSuccess ||
        type != REG_DWORD || size != sizeof value)
        return static_cast<uint32_t>(defaultValue);
    return value;
}

bool WriteProfileInt(const char* section, const char* entry, int32_t value) {
    Key key;
    if (!section || !entry || !key.Create(section))
        return false;
    auto dword = static_cast<uint32_t>(value);
    return SetValue(key.get(), entry, REG_DWORD, reinterpret_cast<const uint8_t*>(&dword),
                    sizeof dword) == kErrorSuccess;
}

std::string GetProfileString(const char* section, const char* entry, const char* defaultValue) {
    const std::string fallback = defaultValue ? defaultValue : "";
    Key key;
    if (!section || !entry || !key.Open(section))
        return fallback;
    uint32_t type = 0, size = 0;
    if (QueryValue(key.get(), entry, &type, nullptr, &size) != kErrorSuccess ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return fallback;
    std::vector<uint8_t> data(size);
    // If the value has outgrown the buffer since the size query, this call fails and the default
    // is returned.
    if (QueryValue(key.get(), entry, &type, data.data(), &size) != kErrorSuccess)
        return fallback;
    // Up to the first zero, never beyond what was stored.
    const auto* text = reinterpret_cast<const char*>(data.data());
    return std::string(text, strnlen(text, size));
}

bool WriteProfileString(const char* section, const char* entry, const char* value) {
    if (!section)
        return false;
    if (!entry) {
        int32_t rc = DeleteKey(HKEY_CURRENT_USER, SectionPath(section).c_str());
        return rc == kErrorSuccess || rc == kErrorFileNotFound;
    }
    Key key;
    if (!value) {
        if (!key.Open(section))
            return true;
        HKEY writable = nullptr;
        // The section was opened for reading, but DeleteValue checks for KEY_SET_VALUE. A null
        // sub-key opens the same key again with that right.
        if (OpenKey(key.get(), nullptr, KEY_SET_VALUE, &writable) != kErrorSuccess)
            return false;
        int32_t rc = DeleteValue(writable, entry);
        CloseKey(writable);
        return rc == kErrorSuccess || rc == kErrorFileNotFound;
    }
    if (!key.Create(section))
        return false;
    // The terminating zero is stored too: "abc" takes 4 bytes.
    return SetValue(key.get(), entry, REG_SZ, reinterpret_cast<const uint8_t*>(value),
                    static_cast<uint32_t>(std::strlen(value) + 1)) == kErrorSuccess;
}

} // namespace platform::registry

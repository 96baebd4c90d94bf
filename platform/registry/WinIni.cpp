/*
 * Answers WIN.INI lookups from the user hive first, then from the environment's locale, then with
 * the caller's default. Both public calls take the same path: ReadEntry maps the section to a key
 * and turns the value into text, and FromLocale runs only when that gave nothing. No state is kept
 * between calls, so a changed setting shows at the next one.
 */
#include "platform/registry/WinIni.h"

#include "platform/registry/Registry.h"

#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <strings.h>
#include <vector>

namespace platform::registry {

namespace {

// The user-hive keys that hold WIN.INI sections.
const char* SectionKey(const char* section) {
    if (section && strcasecmp(section, "intl") == 0)
        return "Control Panel\\International";
    return nullptr;
}

// The entry as text; a double-word entry as its decimal number.
std::optional<std::string> ReadEntry(const char* section, const char* entry) {
    const char* path = SectionKey(section);
    if (!path || !entry)
        return std::nullopt;
    HKEY key = nullptr;
    if (OpenKey(HKEY_CURRENT_USER, path, KEY_READ, &key) != kErrorSuccess)
        return std::nullopt;
    std::optional<std::string> out;
    uint32_t type = 0, size = 0;
    if (QueryValue(key, entry, &type, nullptr, &size) == kErrorSuccess && size < 4096) {
        // The extra zero byte ends the text even when the value was stored without a terminator.
        std::vector<uint8_t> data(size + 1, 0);
        // A value that grew since its size was asked fails here and counts as not set.
        if (QueryValue(key, entry, &type, data.data(), &size) == kErrorSuccess) {
            if (type == REG_SZ || type == REG_EXPAND_SZ) {
                out = std::string(reinterpret_cast<const char*>(data.data()));
            } else if (type == REG_DWORD && size == 4) {
                // Low byte first: 2C 01 00 00 gives 300.
                const uint32_t v = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
                out = std::to_string(v);
            }
        }
    }
    CloseKey(key);
    return out;
}

// What the locale says of an entry the hive does not hold.
std::optional<std::string> FromLocale(const char* section, const char* entry) {
    if (!section || !entry || strcasecmp(section, "intl") != 0 ||
        strcasecmp(entry, "iMeasure") != 0)
        return std::nullopt;
    locale_t locale = newlocale(LC_MEASUREMENT_MASK, "", nullptr);
    if (!locale)
        return std::nullopt;
    // glibc: 1 metric, 2 U.S.
    const char* m = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    std::optional<std::string> out;
    // The item is a raw byte, not a digit character.
    if (m && (m[0] == 1 || m[0] == 2))
        out = m[0] == 1 ? "0" : "1";
    freelocale(locale);
    return out;
}

} // namespace

int32_t GetWinIniProfileInt(const char* section, const char* entry, int32_t defaultValue) {
    std::optional<std::string> text = ReadEntry(section, entry);
    // An entry stored as empty text counts as found, so its number is 0, not the default.
    if (!text)
        text = FromLocale(section, entry);
    if (!text)
        return defaultValue;
    // As the system reads it: the decimal digits at the start, 0 when there are none.
    const char* p = text->c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int64_t v = 0;
    // The bound keeps v far inside int64_t. A double word of 4294967295 is still read whole, and
    // the cast returns it as -1.
    while (*p >= '0' && *p <= '9' && v < INT32_MAX)
        v = v * 10 + (*p++ - '0');
    return static_cast<int32_t>(negative ? -v : v);
}

std::string GetWinIniProfileString(const char* section, const char* entry,
                                   const char* defaultValue) {
    std::optional<std::string> text = ReadEntry(section, entry);
    if (!text)
        text = FromLocale(section, entry);
    return text ? *text : std::string(defaultValue ? defaultValue : "");
}

} // namespace platform::registry

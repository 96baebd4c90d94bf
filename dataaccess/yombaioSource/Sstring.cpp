#include "dataaccess/yombaioSource/Sstring.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace VEXA::SORV::YOMBA {

namespace crt = platform::crt;

int Sstrcpy(char* target, const char* source, int size) {
    if (size < 1)
        return -1;
    size_t len = std::strlen(source);
    if (len < static_cast<size_t>(size)) {
        std::memcpy(target, source, len + 1);
        return static_cast<int>(len);
    }
    std::memcpy(target, source, static_cast<size_t>(size) - 1);
    target[size - 1] = '\0';
    return -1;
}

int Sstrncpy(char* target, const char* source, int n, int size) {
    if (size < 1)
        return -1;
    size_t len = std::strlen(source);
    size_t want = n < 0 ? 0 : static_cast<size_t>(n);
    size_t count = std::min({want, len, static_cast<size_t>(size) - 1});
    std::memcpy(target, source, count);
    target[count] = '\0';
    return count == want || count == len ? static_cast<int>(count) : -1;
}

int Sstrcat(char* target, const char* source, int size) {
    if (size < 1)
        return -1;
    size_t have = strnlen(target, static_cast<size_t>(size));
    if (have >= static_cast<size_t>(size)) {
        // The present text is not terminated within the buffer: nothing can be added.
        target[size - 1] = '\0';
        return -1;
    }
    size_t len = std::strlen(source);
    size_t room = static_cast<size_t>(size) - 1 - have;
    if (len <= room) {
        std::memcpy(target + have, source, len + 1);
        return static_cast<int>(have + len);
    }
    std::memcpy(target + have, source, room);
    target[size - 1] = '\0';
    return -1;
}

int Sstrinsert(char* target, const char* text, int position, int size) {
    if (size < 1 || position < 0 || position >= size)
        return -1;
    size_t have = strnlen(target, static_cast<size_t>(size));
    if (have >= static_cast<size_t>(size) || static_cast<size_t>(position) > have)
        return -1;
    std::string result(target, static_cast<size_t>(position));
    result += text;
    result.append(target + position, have - static_cast<size_t>(position));
    size_t limit = static_cast<size_t>(size) - 1;
    bool cut = result.size() > limit;
    size_t count = cut ? limit : result.size();
    std::memcpy(target, result.data(), count);
    target[count] = '\0';
    return cut ? -1 : static_cast<int>(count);
}

namespace {

// Appends to a bounded target and remembers whether anything had to be dropped.
struct BoundedOut {
    char* target;
    size_t limit; // characters that fit before the terminator
    size_t used = 0;
    bool cut = false;

    void Put(std::string_view text) {
        size_t room = limit - used;
        size_t n = text.size() <= room ? text.size() : room;
        if (n < text.size())
            cut = true;
        std::memcpy(target + used, text.data(), n);
        used += n;
    }
    int Finish(int failure) {
        target[used] = '\0';
        if (failure != 0)
            return failure;
        return cut ? -1 : static_cast<int>(used);
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int Svsprintf(char* target, int size, std::string_view format,
              std::span<const crt::FmtArg> args) {
    if (size < 1)
        return -2;
    BoundedOut out{target, static_cast<size_t>(size) - 1};
    size_t next = 0;
    auto take = [&]() -> const crt::FmtArg* { return next < args.size() ? &args[next++] : nullptr; };

    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        size_t plain = format.find('%', i);
        if (plain == std::string_view::npos)
            plain = n;
        out.Put(format.substr(i, plain - i));
        i = plain;
        if (i >= n)
            break;
        ++i; // the '%'
        if (i < n && format[i] == '%') {
            out.Put("%");
            ++i;
            continue;
        }
        // Rebuild the conversion with "*" replaced by the numbers taken from the
        // arguments, then let the run time's formatter do the work.
        std::string spec = "%";
        bool plainConversion = true;
        bool minus = false;
        std::string flags;
        while (i < n && std::strchr("-+ #", format[i]) != nullptr && format[i] != '\0') {
            if (format[i] == '-')
                minus = true;
            flags += format[i++];
            plainConversion = false;
        }
        std::string width;
        if (i < n && format[i] == '*') {
            const crt::FmtArg* w = take();
            long long value = w ? w->AsSigned() : 0;
            if (value < 0) {
                minus = true;
                value = -value;
            }
            width = std::to_string(value);
            ++i;
        } else {
            while (i < n && IsDigit(format[i]))
                width += format[i++];
        }
        if (minus && flags.find('-') == std::string::npos)
            flags += '-';
        spec += flags + width;
        if (!width.empty())
            plainConversion = false;
        if (i < n && format[i] == '.') {
            plainConversion = false;
            ++i;
            std::string precision;
            if (i < n && format[i] == '*') {
                const crt::FmtArg* p = take();
                long long value = p ? p->AsSigned() : 0;
                precision = std::to_string(value < 0 ? 0 : value);
                ++i;
            } else {
                while (i < n && IsDigit(format[i]))
                    precision += format[i++];
                if (precision.empty())
                    precision.push_back('0');
            }
            spec += "." + precision;
        }
        if (i < n && (format[i] == 'l' || format[i] == 'h'))
            spec += format[i++];
        if (i >= n)
            return out.Finish(-2);
        char conv = format[i++];
        switch (conv) {
        case 'c': case 'd': case 'e': case 'f': case 'g': case 'o': case 's': case 'u': case 'x':
        case 'E': case 'F': case 'G': case 'X':
            break;
        // Upper-case forms without a meaning of their own in the run time act as the
        // lower-case ones.
        case 'C': conv = 'c'; break;
        case 'D': conv = 'd'; break;
        case 'O': conv = 'o'; break;
        case 'S': conv = 's'; break;
        case 'U': conv = 'u'; break;
        default:
            return out.Finish(-2);
        }
        const crt::FmtArg* arg = take();
        if (conv == 's' && plainConversion && spec == "%") {
            out.Put(arg ? arg->AsString() : "");
            continue;
        }
        spec += conv;
        if (arg)
            out.Put(crt::VFormat(spec, std::span<const crt::FmtArg>(arg, 1)));
        else
            out.Put(crt::VFormat(spec, {}));
    }
    return out.Finish(0);
}

} // namespace VEXA::SORV::YOMBA

/*
 * Copies, joins, edits, splits and formats C strings within a given buffer size. Most functions
 * measure the present text first, work out the room left before the terminator and then copy once,
 * so the terminator has its place reserved. Svsprintf rebuilds each conversion for the run time's
 * formatter and collects the pieces in a BoundedOut. Others build on these: Sfscanf on Ssprintf,
 * Sstrapp on Sstrcpy, Sstrpad on Sstrinsert and Sstripmul on repeated Sstrsub. Sstrsub and Sstrpad
 * take scratch space from WorkBuffer.
 */
#include "dataaccess/yombaioSource/Sstring.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dataaccess/yombaioSource/SysSupport.h"

namespace VEXA::SORV::YOMBA {

namespace crt = platform::crt;

// "abcdef" into a buffer of 4 leaves "abc" and answers -1. The copy is a memcpy, so source and
// target must not overlap.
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

// Stopping at n is not a cut: n 3 of "hello" in a buffer of 10 answers 3. With n 5 and a buffer of
// 3 only "he" fits, and the answer is -1. A negative n counts as 0 and leaves an empty text.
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
    // Looks for the terminator only within size, so an unterminated target is not read past its
    // end.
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

// A position equal to the present length appends; one beyond it is refused and the target stays as
// it was. Inserting "XY" at 1 into "abc" with size 5 makes "aXYbc", of which "aXYb" is stored, and
// the answer is -1.
int Sstrinsert(char* target, const char* text, int position, int size) {
    if (size < 1 || position < 0 || position >= size)
        return -1;
    size_t have = strnlen(target, static_cast<size_t>(size));
    if (have >= static_cast<size_t>(size) || static_cast<size_t>(position) > have)
        return -1;
    // The whole result is assembled apart first, because writing into target directly would
    // overwrite the tail still to be moved.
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

    // used never exceeds limit, so room cannot wrap. Once something was dropped the buffer is
    // full, and later pieces cannot slip in behind the gap.
    void Put(std::string_view text) {
        size_t room = limit - used;
        size_t n = text.size() <= room ? text.size() : room;
        if (n < text.size())
            cut = true;
        std::memcpy(target + used, text.data(), n);
        used += n;
    }
    // A failure code takes precedence over a cut; the text collected so far is terminated either
    // way.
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

// Works through the format piece by piece: plain text is copied, and each conversion is rebuilt in
// spec and formatted with a single argument. Arguments that run out do not stop the output: a
// missing width or precision counts as 0 and a missing plain string as empty.
int Svsprintf(char* target, int size, std::string_view format, std::span<const crt::FmtArg> args) {
    if (size < 1)
        return -2;
    BoundedOut out{target, static_cast<size_t>(size) - 1};
    size_t next = 0;
    auto take = [&]() -> const crt::FmtArg* {
        return next < args.size() ? &args[next++] : nullptr;
    };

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
        // strchr also matches the terminator of its list, so a null character in the format has to
        // be excluded separately.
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
            // A negative width from an argument means left alignment: "%*d" with -5 and 42 is
            // rebuilt as "%-5d".
            if (value < 0) {
                minus = true;
                value = -value;
            }
            width = std::to_string(value);
            ++i;
        } else {
            // Zero is not among the flags above; in "%05d" it passes through as the first digit of
            // the width "05".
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
                // A negative precision from an argument becomes 0, as does a point without digits,
                // so "%.f" is rebuilt as "%.0f".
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
        // The format ended inside a conversion; the text before it is kept.
        if (i >= n)
            return out.Finish(-2);
        char conv = format[i++];
        switch (conv) {
        case 'c':
        case 'd':
        case 'e':
        case 'f':
        case 'g':
        case 'o':
        case 's':
        case 'u':
        case 'x':
        case 'E':
        case 'F':
        case 'G':
        case 'X':
            break;
        // Upper-case forms without a meaning of their own in the run time act as the
        // lower-case ones.
        case 'C':
            conv = 'c';
            break;
        case 'D':
            conv = 'd';
            break;
        case 'O':
            conv = 'o';
            break;
        case 'S':
            conv = 's';
            break;
        case 'U':
            conv = 'u';
            break;
        default:
            return out.Finish(-2);
        }
        const crt::FmtArg* arg = take();
        // A bare "%s" is copied straight from the argument. Comparing spec with "%" also keeps
        // "%ls" and "%hs" out of this path.
        if (conv == 's' && plainConversion && spec == "%") {
            out.Put(arg ? arg->AsString() : "");
            continue;
        }
        spec += conv;
        // Stars were already replaced by digits, so the formatter needs no more than this one
        // argument.
        if (arg)
            out.Put(crt::VFormat(spec, std::span<const crt::FmtArg>(arg, 1)));
        else
            out.Put(crt::VFormat(spec, {}));
    }
    return out.Finish(0);
}

namespace {

// A work buffer of the C layer: 512 bytes of the stack, larger ones from MallocV.
class WorkBuffer {
public:
    // Memory from MallocV can be null, so callers test get() before use.
    explicit WorkBuffer(size_t size)
        : m_data(size <= sizeof m_local ? m_local
                                        : static_cast<char*>(MallocV(size, __FILE__, __LINE__))) {}
    ~WorkBuffer() {
        // The pointer itself tells the two cases apart: only a buffer that is not m_local came
        // from MallocV.
        if (m_data != m_local)
            FreeV(m_data, __FILE__, __LINE__);
    }
    // A copied m_data would point into the other object's m_local or be freed twice.
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    char* get() const { return m_data; }

private:
    char m_local[512];
    char* m_data;
};

} // namespace

// The source is read for at most n characters, so it needs no terminator when it is at least n
// long. A negative n appends nothing.
int Sstrncat(char* target, const char* source, int n, int size) {
    if (size < 1)
        return -1;
    const size_t have = strnlen(target, static_cast<size_t>(size));
    if (have >= static_cast<size_t>(size)) {
        target[size - 1] = '\0';
        return -1;
    }
    const size_t room = static_cast<size_t>(size) - 1 - have;
    const size_t want = n < 0 ? 0 : static_cast<size_t>(n);
    const size_t len = strnlen(source, want);
    const bool cut = want > room && len > room;
    const size_t count = std::min(len, room);
    std::memcpy(target + have, source, count);
    target[have + count] = '\0';
    return cut ? -1 : static_cast<int>(have + count);
}

// A replacement no longer than the pattern is handled in place without using size; a longer one is
// built in a work buffer, because writing in place would overrun text not yet read. Inserted text
// is not searched again, so "aaa" with "aa" replaced by "a" becomes "aa".
int Sstrsub(char* text, const char* pattern, const char* replacement, int size) {
    const size_t patLen = std::strlen(pattern);
    const size_t len = std::strlen(text);
    if (patLen == 0)
        return static_cast<int>(len);
    const size_t repLen = std::strlen(replacement);
    if (repLen <= patLen) {
        // The text only shrinks: rewrite it in place, left to right.
        size_t in = 0, out = 0;
        while (in < len) {
            if (std::strncmp(text + in, pattern, patLen) == 0) {
                // out never passes in here, so the part still to be searched is untouched.
                std::memmove(text + out, replacement, repLen);
                out += repLen;
                in += patLen;
            } else {
                text[out++] = text[in++];
            }
        }
        text[out] = '\0';
        return static_cast<int>(out);
    }
    if (size < 1)
        return -1;
    WorkBuffer work(static_cast<size_t>(size));
    char* buf = work.get();
    if (buf == nullptr)
        return -2;
    const size_t limit = static_cast<size_t>(size) - 1;
    size_t in = 0, out = 0;
    bool cut = false;
    while (in < len) {
        if (out == limit) {
            cut = true;
            break;
        }
        if (std::strncmp(text + in, pattern, patLen) == 0) {
            const size_t n = std::min(repLen, limit - out);
            std::memcpy(buf + out, replacement, n);
            out += n;
            in += patLen;
        } else {
            buf[out++] = text[in++];
        }
    }
    std::memcpy(text, buf, out);
    text[out] = '\0';
    return cut ? -1 : static_cast<int>(out);
}

// With "ab;cde;f", delimiter ';', field 2 and maxLength 2, the target gets "cd", the answer is 3
// and the status 1. A field of exactly maxLength characters ends at its delimiter first and counts
// as complete.
int Sstrcut(const char* source, char* target, char delimiter, int field, int maxLength,
            int* status) {
    int ignored = 0;
    int& st = status != nullptr ? *status : ignored;
    st = 0;
    // Comes before the early returns so that they leave an empty target. Source and target must be
    // separate buffers, or this store would empty the source.
    target[0] = '\0';
    if (source[0] == '\0') {
        st = 2;
        return 0;
    }
    if (field < 1) {
        st = -1;
        return 0;
    }
    // Find the start of the field; a delimiter ends a field even when it follows another
    // one or ends the text, and the scan never passes the terminator.
    const char* p = source;
    for (int i = 1; i < field; ++i) {
        while (*p != '\0' && *p != delimiter)
            ++p;
        if (*p == '\0') {
            st = -2;
            return 0;
        }
        ++p;
    }
    const int limit = maxLength < 0 ? 0 : maxLength;
    int copied = 0;
    while (*p != '\0' && *p != delimiter) {
        if (copied == limit) {
            target[copied] = '\0';
            st = 1;
            return limit + 1;
        }
        target[copied++] = *p++;
    }
    target[copied] = '\0';
    if (copied == 0) {
        st = -2;
        return 0;
    }
    return copied;
}

// Counts the places where a token starts, so repeated delimiters add nothing: "a;;b" has 2 tokens,
// and ";;" has 0 with status 0.
int Sstrtoks(const char* text, char delimiter, int* status) {
    int ignored = 0;
    int& st = status != nullptr ? *status : ignored;
    st = 0;
    if (text[0] == '\0') {
        st = 1;
        return 0;
    }
    if (text[0] == delimiter && text[1] == '\0') {
        st = 2;
        return 0;
    }
    if (std::strchr(text, delimiter) == nullptr) {
        st = 3;
        return 1;
    }
    int tokens = 0;
    bool inToken = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const bool isDelim = *p == delimiter;
        if (!isDelim && !inToken)
            ++tokens;
        inToken = !isDelim;
    }
    return tokens;
}

int Sfscanf(std::FILE* file, char* buffer, int size) {
    // Below 2 the width would be 0 or negative: fscanf would take "%0s" as no width at
    // all and write past the buffer.
    if (size < 2 || file == nullptr) {
        if (size >= 1)
            buffer[0] = '\0';
        return -2;
    }
    char format[32];
    // The width leaves space for the terminator that fscanf adds: size 10 gives the format "%9s".
    Ssprintf(format, static_cast<int>(sizeof format), "%%%ds", size - 1);
    return std::fscanf(file, format, buffer);
}

// Made for chained calls on one position. In a buffer of 8, "abc" moves it from 0 to 3; "defgh"
// then finds 5 bytes with its terminator included, is stored as "defg", and the position becomes
// 7.
int Sstrapp(char* buffer, const char* source, int size, int* position) {
    if (*position < 0 || *position >= size)
        return -1;
    const int copied = Sstrcpy(buffer + *position, source, size - *position);
    if (copied < 0) {
        *position = size - 1;
        return -1;
    }
    *position += copied;
    return 0;
}

// "42" with fill '0', width 5 and side 'l' becomes "00042", and the answer is 3.
int Sstrpad(char* text, char fill, int width, char side) {
    const size_t len = std::strlen(text);
    if (width < 0 || len >= static_cast<size_t>(width))
        return 0;
    const size_t n = static_cast<size_t>(width) - len;
    WorkBuffer work(n + 1);
    char* pad = work.get();
    if (pad == nullptr)
        return -1;
    std::memset(pad, fill, n);
    pad[n] = '\0';
    if (side == 'r') {
        std::memcpy(text + len, pad, n + 1);
    } else if (side == 'l') {
        // The size width + 1 holds the padded text and its terminator exactly, so nothing is cut.
        Sstrinsert(text, pad, 0, width + 1);
    }
    return static_cast<int>(n);
}

// A text made only of c becomes empty.
int Sstrip(char* text, char c) {
    size_t len = std::strlen(text);
    while (len > 0 && text[len - 1] == c)
        --len;
    text[len] = '\0';
    return static_cast<int>(len);
}

// One pass turns each pair into a single c, so a run of 5 shrinks to 3, 2 and then 1. A pass that
// finds a pair shortens the text; an unchanged length therefore means no pair is left and ends the
// loop.
int Sstripmul(char* text, char c, int size) {
    if (size < 2)
        return 0;
    const char doubled[3] = {c, c, '\0'};
    const char single[2] = {c, '\0'};
    int previous = Sstrsub(text, doubled, single, size);
    for (;;) {
        const int result = Sstrsub(text, doubled, single, size);
        if (result == previous)
            return result;
        previous = result;
    }
}

} // namespace VEXA::SORV::YOMBA

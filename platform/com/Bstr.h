#pragma once
// BSTR: a UTF-16 string with a length prefix. The pointer addresses the first character;
// the 32-bit byte length sits just before it and a zero character follows the text, so
// a BSTR may hold zero characters inside. A null BSTR is the empty string.

#include <string>
#include <string_view>

#include "platform/com/Types.h"
#include "platform/crt/Utf8.h"

namespace platform::com {

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
// Byte length (may be odd); text may be null for an uninitialised buffer.
BSTR SysAllocStringByteLen(const char* bytes, uint32_t length);
// Replaces *target with a copy of text; false when out of memory.
bool SysReAllocString(BSTR* target, const OLECHAR* text);
bool SysReAllocStringLen(BSTR* target, const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR text);
// Strings allocated and not yet freed in this process (for tests of ownership rules).
int64_t BstrLiveCount();
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);

// UTF-8 (the "ANSI" code page here) to and from UTF-16. Malformed input becomes U+FFFD.
using platform::crt::Utf16ToUtf8;
using platform::crt::Utf8ToUtf16;
BSTR SysAllocStringUtf8(std::string_view text);
std::string BstrToUtf8(BSTR text);
inline std::u16string_view BstrView(BSTR text) {
    return {text ? text : u"", SysStringLen(text)};
}

// Owner of one BSTR.
class Bstr {
public:
    Bstr() = default;
    Bstr(std::nullptr_t) {}
    Bstr(const char* utf8) : s_(utf8 ? SysAllocStringUtf8(utf8) : nullptr) {}
    Bstr(std::string_view utf8) : s_(SysAllocStringUtf8(utf8)) {}
    Bstr(const std::string& utf8) : s_(SysAllocStringUtf8(utf8)) {}
    Bstr(std::u16string_view text)
        : s_(SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()))) {}
    Bstr(const char16_t* text) : s_(SysAllocString(text)) {}
    Bstr(const Bstr& o)
        : s_(o.s_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(o.s_),
                                          SysStringByteLen(o.s_))
                  : nullptr) {}
    Bstr(Bstr&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    ~Bstr() { SysFreeString(s_); }
    Bstr& operator=(Bstr o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }

    static Bstr Attach(BSTR s) {
        Bstr b;
        b.s_ = s;
        return b;
    }
    BSTR Detach() {
        BSTR s = s_;
        s_ = nullptr;
        return s;
    }
    // A new copy for an out parameter.
    BSTR Copy() const { return Bstr(*this).Detach(); }
    BSTR* Put() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }

    BSTR Get() const { return s_; }
    uint32_t Length() const { return SysStringLen(s_); }
    bool Empty() const { return Length() == 0; }
    std::u16string_view View() const { return BstrView(s_); }
    std::string Utf8() const { return BstrToUtf8(s_); }

    friend bool operator==(const Bstr& a, const Bstr& b) { return a.View() == b.View(); }

private:
    BSTR s_ = nullptr;
};

} // namespace platform::com

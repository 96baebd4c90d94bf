#include "platform/com/Bstr.h"

#include "platform/crt/Utf8.h"

#include <cstdlib>
#include <cstring>

namespace platform::com {

namespace {
// Layout: [uint32 byte length][characters][two zero bytes], kept 4-byte aligned.
BSTR AllocBytes(const void* data, uint32_t bytes) {
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + size_t{bytes} + sizeof(OLECHAR) + 1));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof(uint32_t));
    char* text = block + sizeof(uint32_t);
    if (data) std::memcpy(text, data, bytes);
    else std::memset(text, 0, bytes);
    std::memset(text + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}
uint32_t StrLen16(const OLECHAR* text) {
    uint32_t n = 0;
    while (text[n]) ++n;
    return n;
}
} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, StrLen16(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    return AllocBytes(text, length * static_cast<uint32_t>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, uint32_t length) { return AllocBytes(bytes, length); }

bool SysReAllocString(BSTR* target, const OLECHAR* text) {
    return SysReAllocStringLen(target, text, text ? StrLen16(text) : 0);
}

bool SysReAllocStringLen(BSTR* target, const OLECHAR* text, uint32_t length) {
    if (!target) return false;
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh) return false;
    SysFreeString(*target);
    *target = fresh;
    return true;
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

uint32_t SysStringByteLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof(uint32_t));
    return bytes;
}

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / static_cast<uint32_t>(sizeof(OLECHAR)); }

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c < 0xF5) {
            const size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t v = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            size_t k = 1;
            for (; k < need && i + k < s.size(); ++k) {
                const auto cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80) break;
                v = (v << 6) | (cc & 0x3F);
            }
            if (k == need && !(need == 3 && v < 0x800) && !(need == 4 && (v < 0x10000 || v > 0x10FFFF)) &&
                !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
                len = need;
            } else {
                len = k;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        platform::crt::AppendUtf8(out, cp);
    }
    return out;
}

BSTR SysAllocStringUtf8(std::string_view text) {
    const std::u16string w = Utf8ToUtf16(text);
    return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

std::string BstrToUtf8(BSTR text) { return Utf16ToUtf8(BstrView(text)); }

} // namespace platform::com

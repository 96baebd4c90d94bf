/*
 * Allocates, replaces, converts and frees length-prefixed UTF-16 strings on the malloc heap. The
 * allocating functions end in AllocBytes, which writes the prefix that the length functions read
 * back and that SysFreeString steps over to reach the block. A live-string counter goes up with an
 * allocation and down with a free, so a pointer that was not made here must not be freed here.
 */
#include "platform/com/Bstr.h"
#include <atomic>

#include "platform/crt/Utf8.h"

#include <cstdlib>
#include <cstring>

namespace platform::com {

namespace {
std::atomic<int64_t> g_liveStrings{0};

// Layout: [uint32 byte length][characters][two zero bytes], kept 4-byte aligned.
BSTR AllocBytes(const void* data, uint32_t bytes) {
    auto* block =
        static_cast<char*>(std::malloc(sizeof(uint32_t) + size_t{bytes} + sizeof(OLECHAR) + 1));
    if (!block)
        return nullptr;
    ++g_liveStrings;
    std::memcpy(block, &bytes, sizeof(uint32_t));
    char* text = block + sizeof(uint32_t);
    if (data)
        std::memcpy(text, data, bytes);
    else
        std::memset(text, 0, bytes);
    // Three zero bytes, not two: after an odd length such as 3 the zeros fill offsets 3 to 5, so
    // the 16-bit unit at offset 4 is still a whole zero.
    std::memset(text + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}
uint32_t StrLen16(const OLECHAR* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}
} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, StrLen16(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    return AllocBytes(text, length * static_cast<uint32_t>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, uint32_t length) {
    return AllocBytes(bytes, length);
}

bool SysReAllocString(BSTR* target, const OLECHAR* text) {
    return SysReAllocStringLen(target, text, text ? StrLen16(text) : 0);
}

bool SysReAllocStringLen(BSTR* target, const OLECHAR* text, uint32_t length) {
    if (!target)
        return false;
    // The copy is made before the old string is freed, so text may point into *target, and *target
    // stays as it was when memory runs out.
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh)
        return false;
    SysFreeString(*target);
    *target = fresh;
    return true;
}

void SysFreeString(BSTR text) {
    if (!text)
        return;
    --g_liveStrings;
    std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

int64_t BstrLiveCount() {
    return g_liveStrings.load();
}

uint32_t SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof(uint32_t));
    return bytes;
}

uint32_t SysStringLen(BSTR text) {
    // An odd byte length rounds down: 5 bytes count as 2 characters.
    return SysStringByteLen(text) / static_cast<uint32_t>(sizeof(OLECHAR));
}

BSTR SysAllocStringUtf8(std::string_view text) {
    const std::u16string w = Utf8ToUtf16(text);
    return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

std::string BstrToUtf8(BSTR text) {
    return Utf16ToUtf8(BstrView(text));
}

} // namespace platform::com

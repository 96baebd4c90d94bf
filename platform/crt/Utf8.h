#pragma once
// UTF-8, the "ANSI code page" of this system: encoding code points and finding the first
// byte of a text that is not well-formed UTF-8 (overlong forms, surrogates and code
// points beyond U+10FFFF count as malformed).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::crt {

void AppendUtf8(std::string& out, uint32_t codePoint);
// The offset of the first malformed byte, or std::string_view::npos.
size_t FirstInvalidUtf8(std::string_view text);
inline bool IsValidUtf8(std::string_view text) {
    return FirstInvalidUtf8(text) == std::string_view::npos;
}

// UTF-8 to and from UTF-16 (the wide texts of the object layer and of archives).
// Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace platform::crt

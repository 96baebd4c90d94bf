/*
 * Turns GUIDs into text, checks and reads class id text, and hashes GUIDs for use as keys. Writing
 * goes through one digit helper, and the bare hex form is the braced form with its punctuation
 * removed. Reading is left to ParseGuid from the header.
 */
#include "platform/com/Types.h"

namespace platform::com {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
// Writes the highest digit first and keeps leading zeros: 0x1F with 4 digits gives "001F".
void PutHex(std::string& out, uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i)
        out += kHex[(value >> (i * 4)) & 0xF];
}
} // namespace

std::string GuidToString(const GUID& g) {
    std::string s;
    s.reserve(38);
    s += '{';
    PutHex(s, g.Data1, 8);
    s += '-';
    PutHex(s, g.Data2, 4);
    s += '-';
    PutHex(s, g.Data3, 4);
    s += '-';
    PutHex(s, g.Data4[0], 2);
    PutHex(s, g.Data4[1], 2);
    s += '-';
    for (int i = 2; i < 8; ++i)
        PutHex(s, g.Data4[i], 2);
    s += '}';
    return s;
}

std::string GuidToHex(const GUID& g) {
    std::string s;
    for (char c : GuidToString(g))
        if (c != '{' && c != '}' && c != '-')
            s += c;
    return s;
}

HRESULT CLSIDFromString(std::string_view text, CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    // ParseGuid also takes text without braces, so the braced form is enforced here first.
    if (text.size() != 38 || text.front() != '{')
        return CO_E_CLASSSTRING;
    auto g = ParseGuid(text);
    if (!g)
        return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
}

size_t GuidHash::operator()(const GUID& g) const noexcept {
    uint64_t h = g.Data1;
    h = h * 1000003u ^ g.Data2;
    h = h * 1000003u ^ g.Data3;
    for (uint8_t b : g.Data4)
        h = h * 1000003u ^ b;
    return static_cast<size_t>(h);
}

} // namespace platform::com

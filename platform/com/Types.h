/*
 * Defines the result codes, the GUID type and the compile-time helpers that the object layer is
 * built on. An HRESULT packs a failure bit, a facility and a code into 32 bits, and small
 * functions build, test and split it. ParseGuid reads GUID text at run time or during compilation,
 * and MakeGuid wraps it for constants. Formatting and hashing are only declared here and defined
 * out of line.
 */
#pragma once
// Basic types of the object layer: result codes, GUIDs, the integer widths that the
// interfaces fix. Every code keeps the value the suite's programs and their peers
// compare against.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

using HRESULT = int32_t;
using SCODE = int32_t;
using DISPID = int32_t;
using LCID = uint32_t;
using ULONG = uint32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// True is -1, all 16 bits set, so a bitwise NOT turns it into VARIANT_FALSE and back. Comparing a
// VARIANT_BOOL with 1 does not detect it.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The top bit marks failure, which makes every failing code negative as a signed value. Positive
// codes such as S_FALSE count as success.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// Failure codes are written as unsigned literals because 0x80004005 does not fit a positive
// int32_t; the cast keeps the bit pattern.
constexpr HRESULT MakeHResult(uint32_t bits) {
    return static_cast<HRESULT>(bits);
}
// The facility is the 13 bits from bit 16 up: 0x80070005 gives 7. The mask drops the failure bit
// and the two bits below it.
constexpr uint32_t HResultFacility(HRESULT hr) {
    return (static_cast<uint32_t>(hr) >> 16) & 0x1FFFu;
}
constexpr uint32_t HResultCode(HRESULT hr) {
    return static_cast<uint32_t>(hr) & 0xFFFFu;
}
// Zero has to stay S_OK, since adding the failure bit would turn success into an error. Error 5
// becomes 0x80070005; only the low 16 bits of the error are kept.
constexpr HRESULT HResultFromWin32(uint32_t error) {
    return error == 0 ? 0 : MakeHResult((error & 0xFFFFu) | (7u << 16) | 0x80000000u);
}
inline constexpr uint32_t FACILITY_ITF = 4;
inline constexpr uint32_t FACILITY_DISPATCH = 2;
inline constexpr uint32_t FACILITY_WIN32 = 7;

inline constexpr HRESULT S_OK = 0;
// A success code that differs from S_OK, so a comparison with S_OK is not the same test as
// SUCCEEDED.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
// The next four carry facility 7 and equal HResultFromWin32 of 5, 6, 14 and 87.
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);

// Dispatch errors, facility 2. The variant and array functions return several of them directly.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000Fu);

// The 0x8004 codes share facility 4, whose meaning depends on the interface that returns them, so
// the same number may mean something else elsewhere.
inline constexpr HRESULT OLE_E_ADVF = MakeHResult(0x80040001u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
inline constexpr HRESULT CO_E_OBJISREG = MakeHResult(0x800401FBu);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FCu);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FDu);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHResult(0x80080005u);

inline constexpr HRESULT RPC_E_CALL_REJECTED = MakeHResult(0x80010001u);
inline constexpr HRESULT RPC_E_CALL_CANCELED = MakeHResult(0x80010002u);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105u);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
inline constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = MakeHResult(0x8001010Au);
inline constexpr HRESULT RPC_E_SERVERCALL_REJECTED = MakeHResult(0x8001010Bu);
inline constexpr HRESULT RPC_E_WRONG_THREAD = MakeHResult(0x8001010Eu);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011Fu);
// Unlike the codes above it, this one lies in facility 7, not 1, so a test on the facility does
// not group it with them.
inline constexpr HRESULT RPC_X_BAD_STUB_DATA = MakeHResult(0x800706F7u);

// A GUID in its usual in-memory form. Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (upper case when written; either case when read).
struct GUID {
    // The defaults make a plain GUID{} equal to GUID_NULL.
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    // Compares field by field, which keeps it usable in constant expressions, where memcmp is not.
    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace detail {
// Returns 0 to 15, or -1 for any other character, so callers must test the sign before combining
// digits.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace detail

// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" with or without braces.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
    // Braces are removed only as a pair. Text with just one of them keeps its length and fails the
    // size test below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    // The length is tested first because the dash positions are read without further bounds
    // checks.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    // Holds the bytes in the order the text shows them; the fields are put together from it
    // afterwards.
    uint8_t bytes[16] = {};
    int b = 0;
    for (size_t i = 0; i < 36;) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        const int hi = detail::HexDigit(text[i]);
        const int lo = detail::HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // Two digits make one byte: "E7" gives 14 * 16 + 7 = 231.
        bytes[b++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // Shifts, not a memory copy, make the result independent of the machine's byte order:
    // "E78B7538" becomes the value 0xE78B7538 everywhere.
    g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
              bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    // The last eight bytes are a plain array, so they keep the text order and need no swapping.
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

// For constants: MakeGuid("E78B7538-5C91-4267-9593-4BDC559B0AA5"). A malformed text
// fails to compile when used in a constant expression.
consteval GUID MakeGuid(std::string_view text) {
    auto g = ParseGuid(text);
    if (!g)
        throw "malformed GUID";
    return *g;
}

// All fields zero. IID_NULL is the same value under the interface id alias; variant conversion
// passes it to Invoke.
inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

// "{E78B7538-5C91-4267-9593-4BDC559B0AA5}".
std::string GuidToString(const GUID& guid);
// The hexadecimal digits without braces and dashes, for names that allow no punctuation.
std::string GuidToHex(const GUID& guid);

// CLSIDFromString / IIDFromString: braces required; CO_E_CLASSSTRING when malformed.
HRESULT CLSIDFromString(std::string_view text, CLSID* clsid);

// Hash functor for unordered containers keyed by GUID. It mixes the same fields that operator==
// compares, so equal GUIDs get equal hashes.
struct GuidHash {
    size_t operator()(const GUID& g) const noexcept;
};

} // namespace platform::com

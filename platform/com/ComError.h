#pragma once
// Status codes and the error object of the object layer. Failed calls of the object
// layer (and of the layers built like it, such as the XML DOM) raise a _com_error; the
// outer entry points of the programs catch it by reference and report its texts.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::com {

// 32 bits as on the original platform: severity bit, facility, code.
using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);

inline constexpr uint32_t FACILITY_ITF = 4;
inline constexpr uint32_t FACILITY_WIN32 = 7;

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }
constexpr uint32_t HResultFacility(HRESULT hr) { return (static_cast<uint32_t>(hr) >> 16) & 0x1FFFu; }
constexpr uint32_t HResultCode(HRESULT hr) { return static_cast<uint32_t>(hr) & 0xFFFFu; }
// HRESULT_FROM_WIN32: 0 stays S_OK, other codes go to facility 7 with the error bit.
constexpr HRESULT HResultFromWin32(int32_t error) {
    return error <= 0 ? static_cast<HRESULT>(error)
                      : MakeHResult((static_cast<uint32_t>(error) & 0xFFFFu) | (FACILITY_WIN32 << 16) |
                                    0x80000000u);
}

// What IErrorInfo carries: the description shown to the user and the source that set it.
struct ErrorInfo {
    std::string description;
    std::string source;
};

class _com_error {
public:
    explicit _com_error(HRESULT hr, std::optional<ErrorInfo> info = std::nullopt);

    HRESULT Error() const { return m_hr; }
    // The system text of the code, without a trailing line end; "IDispatch error #n"
    // for interface-specific codes from 0x200 on, "Unknown error 0x%08X" otherwise.
    std::string ErrorMessage() const;
    // Null when the error carries no error information.
    const ErrorInfo* GetErrorInfo() const { return m_info ? &*m_info : nullptr; }
    std::string Description() const { return m_info ? m_info->description : std::string(); }
    std::string Source() const { return m_info ? m_info->source : std::string(); }

private:
    HRESULT m_hr;
    std::optional<ErrorInfo> m_info;
};

// Raises a _com_error with the code and, when the description is not empty, error
// information holding it.
[[noreturn]] void IssueError(HRESULT hr, const std::string& description = {},
                             const std::string& source = {});

} // namespace platform::com

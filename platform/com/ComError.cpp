#include "platform/com/ComError.h"

#include "platform/crt/Format.h"

namespace platform::com {

namespace {

struct SystemText {
    HRESULT hr;
    const char* text;
};

// The codes this suite raises or receives, with the platform's texts for them.
constexpr SystemText kSystemTexts[] = {
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "Incorrect function."},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_ACCESSDENIED, "Access is denied."},
    {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {HResultFromWin32(2), "The system cannot find the file specified."},
    {HResultFromWin32(3), "The system cannot find the path specified."},
    {HResultFromWin32(19), "The media is write protected."},
    {HResultFromWin32(32), "The process cannot access the file because it is being used by another process."},
    {HResultFromWin32(112), "There is not enough space on the disk."},
    {HResultFromWin32(123), "The filename, directory name, or volume label syntax is incorrect."},
};

} // namespace

_com_error::_com_error(HRESULT hr, std::optional<ErrorInfo> info) : m_hr(hr), m_info(std::move(info)) {}

std::string _com_error::ErrorMessage() const {
    if (HResultFacility(m_hr) == FACILITY_ITF && HResultCode(m_hr) >= 0x200)
        return crt::Format("IDispatch error #%u", HResultCode(m_hr) - 0x200);
    for (const SystemText& entry : kSystemTexts) {
        if (entry.hr == m_hr)
            return entry.text;
    }
    return crt::Format("Unknown error 0x%08X", static_cast<uint32_t>(m_hr));
}

void IssueError(HRESULT hr, const std::string& description, const std::string& source) {
    if (description.empty() && source.empty())
        throw _com_error(hr);
    throw _com_error(hr, ErrorInfo{description, source});
}

} // namespace platform::com

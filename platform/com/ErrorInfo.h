#pragma once
// Error information: the per-thread error object that a failing method leaves for its
// caller (SetErrorInfo/GetErrorInfo), the interfaces to build and read it, the report
// helper of the automation classes, the C++ exception that carries an HRESULT with its
// error information, and the system texts of the HRESULTs.

#include <exception>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

namespace platform::com {

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119");
    using BaseInterface = IUnknown;
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(uint32_t* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("22F03340-547D-101B-8E65-08002B2BD119");
    using BaseInterface = IUnknown;
    virtual HRESULT SetGUID(REFIID guid) = 0;
    virtual HRESULT SetSource(const OLECHAR* source) = 0;
    virtual HRESULT SetDescription(const OLECHAR* description) = 0;
    virtual HRESULT SetHelpFile(const OLECHAR* helpFile) = 0;
    virtual HRESULT SetHelpContext(uint32_t helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119");
    using BaseInterface = IUnknown;
    // S_OK when the interface's methods leave error information, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

// A new error object (it answers both interfaces).
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Sets (or with null clears) the calling thread's error object; reserved must be 0.
HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info);
// Takes the calling thread's error object (it is cleared); S_FALSE and null when none.
HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** info);

// Makes an error object with the description, the interface as GUID and the ProgID
// registered for the class as source (none when the class has none), sets it for the
// thread, and returns hr (DISP_E_EXCEPTION when hr is 0), as the automation classes
// report their failures.
HRESULT ReportError(REFCLSID clsid, std::string_view description, REFIID iid, HRESULT hr);
// The same with an explicit source text.
HRESULT ReportErrorWithSource(std::string_view source, std::string_view description, REFIID iid,
                              HRESULT hr);

// The system's text for an HRESULT (as FormatMessage gives it, without the trailing line
// break); "Unknown error 0xXXXXXXXX" when there is none. Codes of FACILITY_ITF in the
// dispatch range give "IDispatch error #n".
std::string ErrorMessage(HRESULT hr);

// An HRESULT with its error information, thrown by value (the `_com_error` of the suite).
class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr, IErrorInfo* info = nullptr);
    HRESULT Error() const { return hr_; }
    IErrorInfo* ErrorInfo() const { return info_.Get(); }
    // ErrorMessage(Error()).
    std::string ErrorMessageText() const;
    std::string ErrorMessage() const { return ErrorMessageText(); }
    // Null when the error carries no error information.
    IErrorInfo* GetErrorInfo() const { return info_.Get(); }
    std::string Description() const;
    std::string Source() const;
    GUID Guid() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    HRESULT hr_;
    ComPtr<IErrorInfo> info_;
    std::string what_;
};
using _com_error = ComError;

// Throws a ComError with the thread's error information when hr fails.
void ThrowIfFailed(HRESULT hr);

} // namespace platform::com

/*
 * Keeps one pending error object per thread and turns HRESULTs into text and exceptions. A failing
 * method calls ReportError, which builds an ErrorObject and stores it in the thread's slot; the
 * caller then takes it out with GetErrorInfo, or through ThrowIfFailed, which moves it into a
 * ComError. Taking empties the slot, so an error is delivered once and must be reported and read
 * on the same thread.
 */
#include "platform/com/ErrorInfo.h"

#include <unordered_map>

#include "platform/com/Activation.h"
#include "platform/crt/Format.h"

namespace platform::com {

namespace {

// One object behind both interfaces: what is written through ICreateErrorInfo is what IErrorInfo
// reads back. Fields never set read as a zero GUID, empty strings and help context 0.
class ErrorObject final : public ComObject<IErrorInfo, ICreateErrorInfo> {
public:
    ErrorObject() : ComObject(ModuleLocking::NoLock) {}
    HRESULT GetGUID(GUID* guid) override {
        if (!guid)
            return E_POINTER;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override { return Give(source_, s); }
    HRESULT GetDescription(BSTR* s) override { return Give(description_, s); }
    HRESULT GetHelpFile(BSTR* s) override { return Give(helpFile_, s); }
    HRESULT GetHelpContext(uint32_t* c) override {
        if (!c)
            return E_POINTER;
        *c = helpContext_;
        return S_OK;
    }
    HRESULT SetGUID(REFIID guid) override {
        guid_ = guid;
        return S_OK;
    }
    // The text is copied into the object's own Bstr. ReportErrorWithSource depends on this, since
    // it passes temporaries that are gone after the statement.
    HRESULT SetSource(const OLECHAR* s) override {
        source_ = Bstr(s);
        return S_OK;
    }
    HRESULT SetDescription(const OLECHAR* s) override {
        description_ = Bstr(s);
        return S_OK;
    }
    HRESULT SetHelpFile(const OLECHAR* s) override {
        helpFile_ = Bstr(s);
        return S_OK;
    }
    HRESULT SetHelpContext(uint32_t c) override {
        helpContext_ = c;
        return S_OK;
    }

private:
    // The caller receives its own copy to free, so the string outlives the error object.
    static HRESULT Give(const Bstr& value, BSTR* out) {
        if (!out)
            return E_POINTER;
        *out = value.Copy();
        return S_OK;
    }
    GUID guid_{};
    Bstr source_, description_, helpFile_;
    uint32_t helpContext_ = 0;
};

struct ThreadError {
    ComPtr<IErrorInfo> info;
};
// Holds a reference, so a reported object stays alive after the reporting function has returned,
// until it is taken, replaced or the thread ends.
thread_local ThreadError t_error;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info)
        return E_POINTER;
    auto* e = new ErrorObject();
    e->AddRef();
    *info = e;
    return S_OK;
}

// Replaces the object still pending, if there is one; a nonzero reserved leaves the slot as it
// was.
HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info) {
    if (reserved != 0)
        return E_INVALIDARG;
    t_error.info = info;
    return S_OK;
}

// Detach hands the slot's reference to the caller, who must release it, and leaves the slot empty:
// a second call in a row returns S_FALSE with null.
HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** info) {
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (reserved != 0)
        return E_INVALIDARG;
    if (!t_error.info)
        return S_FALSE;
    *info = t_error.info.Detach();
    return S_OK;
}

HRESULT ReportErrorWithSource(std::string_view source, std::string_view description, REFIID iid,
                              HRESULT hr) {
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
        create->SetGUID(iid);
        create->SetSource(Bstr(source).Get());
        create->SetDescription(Bstr(description).Get());
        // Asks the same object for its reading interface, since the slot stores an IErrorInfo.
        if (auto info = create.As<IErrorInfo>())
            SetErrorInfo(0, info.Get());
    }
    // Only 0 is replaced, so that a report cannot end as S_OK; S_FALSE would pass through
    // unchanged. The result does not depend on whether the error object could be made.
    return hr == S_OK ? DISP_E_EXCEPTION : hr;
}

HRESULT ReportError(REFCLSID clsid, std::string_view description, REFIID iid, HRESULT hr) {
    std::string progId;
    ProgIDFromCLSID(clsid, &progId);
    return ReportErrorWithSource(progId, description, iid, hr);
}

// Looks for an exact match in the table first, then tries the dispatch range, and last prints the
// code in hexadecimal. The table is built on the first call and shared by later ones.
std::string ErrorMessage(HRESULT hr) {
    static const std::unordered_map<uint32_t, const char*> texts = {
        {0x00000000u, "The operation completed successfully."},
        {0x00000001u, "Incorrect function."},
        {0x80004001u, "Not implemented"},
        {0x80004002u, "No such interface supported"},
        {0x80004003u, "Invalid pointer"},
        {0x80004004u, "Operation aborted"},
        {0x80004005u, "Unspecified error"},
        {0x8000FFFFu, "Catastrophic failure"},
        {0x80070005u, "Access is denied."},
        {0x80070006u, "The handle is invalid."},
        {0x8007000Eu, "Not enough storage is available to complete this operation."},
        {0x80070057u, "The parameter is incorrect."},
        {0x80020001u, "Unknown interface."},
        {0x80020003u, "Member not found."},
        {0x80020004u, "Parameter not found."},
        {0x80020005u, "Type mismatch."},
        {0x80020006u, "Unknown name."},
        {0x80020007u, "No named arguments."},
        {0x80020008u, "Bad variable type."},
        {0x80020009u, "Exception occurred."},
        {0x8002000Au, "Out of present range."},
        {0x8002000Bu, "Invalid index."},
        {0x8002000Du, "Memory is locked."},
        {0x8002000Eu, "Invalid number of parameters."},
        {0x8002000Fu, "Parameter not optional."},
        {0x80040110u, "Class does not support aggregation (or class object is remote)"},
        {0x80040111u, "ClassFactory cannot supply requested class"},
        {0x80040150u, "Could not read key from registry"},
        {0x80040151u, "Could not write key to registry"},
        {0x80040154u, "Class not registered"},
        {0x800401F0u, "CoInitialize has not been called."},
        {0x800401F3u, "Invalid class string"},
        {0x800401F8u, "DLL for class not found"},
        {0x800401F9u, "Error in the DLL"},
        {0x800401FBu, "Object is already registered"},
        {0x800401FCu, "Object is not registered"},
        {0x800401FDu, "Object is not connected to server"},
        {0x80080005u, "Server execution failed"},
        {0x80010001u, "Call was rejected by callee."},
        {0x80010002u, "Call was canceled by the message filter."},
        {0x80010105u, "The server threw an exception."},
        {0x80010108u, "The object invoked has disconnected from its clients."},
        {0x8001010Au, "The message filter indicated that the application is busy."},
        {0x8001010Bu, "The message filter rejected the call."},
        {0x8001010Eu,
         "The application called an interface that was marshalled for a different thread."},
        {0x8001011Fu, "This operation returned because the timeout period expired."},
        {0x800706F7u, "The stub received bad data."},
        {0x80070002u, "The system cannot find the file specified."},
        {0x80070003u, "The system cannot find the path specified."},
        {0x80070013u, "The media is write protected."},
        {0x80070020u,
         "The process cannot access the file because it is being used by another process."},
        {0x80070070u, "There is not enough space on the disk."},
        {0x8007007Bu, "The filename, directory name, or volume label syntax is incorrect."},
    };
    // The keys are unsigned, so the HRESULT is cast to find codes with the top bit set.
    const auto it = texts.find(static_cast<uint32_t>(hr));
    if (it != texts.end())
        return it->second;
    // For example 0x80040203 has code 0x203 and gives "IDispatch error #3", while 0x80040112 lies
    // below 0x200 and falls through to "Unknown error 0x80040112".
    if (HResultFacility(hr) == FACILITY_ITF && HResultCode(hr) >= 0x200)
        // Numbered from the first code of the dispatch range, as the original run time does.
        return platform::crt::Format("IDispatch error #%d",
                                     static_cast<int32_t>(HResultCode(hr) - 0x200));
    return platform::crt::Format("Unknown error 0x%08X", static_cast<uint32_t>(hr));
}

// The whole text is composed here so that what() can return it without building anything. E_FAIL
// with the description "Disk full" gives "Unspecified error: Disk full"; without a description the
// system text stands alone. Description() reads info_, which the initialiser list has already set.
ComError::ComError(HRESULT hr, IErrorInfo* info) : hr_(hr), info_(info) {
    // The qualification is needed: inside the class, the member ErrorMessage() without parameters
    // hides the free function.
    what_ = platform::com::ErrorMessage(hr);
    const std::string d = Description();
    if (!d.empty())
        what_ += ": " + d;
}

std::string ComError::ErrorMessageText() const {
    return platform::com::ErrorMessage(hr_);
}

std::string ComError::Description() const {
    if (!info_)
        return {};
    Bstr d;
    info_->GetDescription(d.Put());
    return d.Utf8();
}

std::string ComError::Source() const {
    if (!info_)
        return {};
    Bstr s;
    info_->GetSource(s.Put());
    return s.Utf8();
}

// Without error information the result is the zero GUID.
GUID ComError::Guid() const {
    GUID g{};
    if (info_)
        info_->GetGUID(&g);
    return g;
}

// Success, including S_FALSE, returns without touching the thread's slot. On failure the pending
// object is taken out of the slot; when there is none, info stays null and the exception carries
// just the system text.
void ThrowIfFailed(HRESULT hr) {
    if (SUCCEEDED(hr))
        return;
    ComPtr<IErrorInfo> info;
    GetErrorInfo(0, info.Put());
    // The exception keeps its own reference, as the local one is released while the stack unwinds.
    throw ComError(hr, info.Get());
}

} // namespace platform::com

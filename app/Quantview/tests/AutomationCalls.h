#pragma once
// Dispatch calls as an automation client makes them, for the tests of the automation
// objects in process and across programs: the result, the value, and EXCEPINFO's text and
// code of a refusal.

#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"

#include <string>
#include <vector>

namespace suite::automation {

struct Call {
    platform::com::HRESULT hr = platform::com::S_OK;
    platform::com::Variant value;
    std::string error;                // EXCEPINFO's description
    platform::com::HRESULT scode = 0; // EXCEPINFO's code
};

inline Call Invoke(platform::com::IDispatch* object, platform::com::DISPID id, uint16_t flags,
                   const std::vector<platform::com::Variant>& args = {}) {
    using namespace platform::com;
    Call call;
    EXCEPINFO info{};
    call.hr = DispInvoke(object, id, flags, args, &call.value, &info);
    if (call.hr == DISP_E_EXCEPTION) {
        call.error = BstrToUtf8(info.bstrDescription);
        call.scode = info.scode;
    }
    ClearExcepInfo(&info);
    return call;
}
inline Call Get(platform::com::IDispatch* o, platform::com::DISPID id,
                const std::vector<platform::com::Variant>& args = {}) {
    return Invoke(o, id, platform::com::DISPATCH_PROPERTYGET, args);
}
inline Call Put(platform::com::IDispatch* o, platform::com::DISPID id,
                const platform::com::Variant& v) {
    return Invoke(o, id, platform::com::DISPATCH_PROPERTYPUT, {v});
}
inline Call Method(platform::com::IDispatch* o, platform::com::DISPID id,
                   const std::vector<platform::com::Variant>& args = {}) {
    return Invoke(o, id, platform::com::DISPATCH_METHOD, args);
}
// The same object: the same IUnknown.
inline bool SameObject(platform::com::IUnknown* a, platform::com::IUnknown* b) {
    using namespace platform::com;
    ComPtr<IUnknown> x, y;
    if (!a || !b)
        return false;
    a->QueryInterface(IID_IUnknown, x.PutVoid());
    b->QueryInterface(IID_IUnknown, y.PutVoid());
    return x.Get() == y.Get();
}

} // namespace suite::automation

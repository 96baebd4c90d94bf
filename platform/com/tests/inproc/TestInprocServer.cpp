// An in-process server library for the tests: one class whose object counts calls and
// reports a failure with error information.

#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"

using namespace platform::com;

namespace {

constexpr CLSID kClsid = MakeGuid("5B0C3C11-7E2A-4C0D-9A51-1F00D0A10001");

class Counter final : public ComObject<DispatchImpl<Counter>> {
public:
    static const DispatchTable<Counter>& Table() {
        // Built on the first call and shared by every Counter, so the entries are handed their
        // object as self instead of capturing one.
        static const DispatchTable<Counter> table{
            {1,
             "Add",
             MemberKind::Method,
             {{"Amount", VT_I4}},
             [](Counter& self, DispArgs& a, Variant& r) {
                 // The total belongs to the object: on a new one, Add 5 answers 5 and a following
                 // Add 3 answers 8.
                 self.total_ += a.I4(0);
                 r = Variant(self.total_);
                 return S_OK;
             }},
            {2,
             "Fail",
             MemberKind::Method,
             {},
             [](Counter&, DispArgs&, Variant&) {
                 return ReportErrorWithSource("TestInproc.Counter", "counter refused",
                                              IID_IDispatch, E_FAIL);
             }},
        };
        return table;
    }

private:
    int32_t total_ = 0;
};

} // namespace

// C linkage and default visibility keep the plain symbol name in the library's export table, where
// a lookup by name can find it.
extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == kClsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    // The library's one class object; it goes when the library is unloaded.
    static struct Holder {
        ComPtr<ClassFactory<Counter>> factory = MakeObject<ClassFactory<Counter>>();
    } holder;
    // Each request for the known class reaches the same factory. QueryInterface gives the caller
    // its own reference, while holder keeps one, so a caller's Release does not destroy the
    // factory.
    return holder.factory->QueryInterface(iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

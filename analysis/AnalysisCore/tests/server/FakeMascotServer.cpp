// A stand-in for the spectrum-interpretation program's search server, loaded from its
// registration as an in-process server: SetXMLData (1) records the query and answers
// what the test set; LastQuery (2), Answer (3, put) and Calls (4) let the test see and
// steer it, and Refuse (5, put) makes SetXMLData fail with error information.

#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"

#include <string>

using namespace platform::com;

namespace {

constexpr CLSID kClsid = MakeGuid("E46AB3E2-EAD5-11D4-A3C1-00E0293CC5A7");

// Shared by every instance, so that the test sees what the connection's own instance got.
std::u16string g_lastQuery;
bool g_answer = true;
bool g_refuse = false;
int32_t g_calls = 0;

class MascotServer final : public ComObject<DispatchImpl<MascotServer>> {
public:
    static const DispatchTable<MascotServer>& Table() {
        static const DispatchTable<MascotServer> table{
            {1,
             "SetXMLData",
             MemberKind::Method,
             {{"XMLData", VT_BSTR}},
             [](MascotServer&, DispArgs& a, Variant& r) {
                 ++g_calls;
                 if (g_refuse)
                     return ReportErrorWithSource("QELIB.MascotServer", "search refused",
                                                  IID_IDispatch, E_FAIL);
                 g_lastQuery = std::u16string(BstrView(a.Bstr(0)));
                 r = Variant(g_answer);
                 return S_OK;
             }},
            {2,
             "LastQuery",
             MemberKind::PropertyGet,
             {},
             [](MascotServer&, DispArgs&, Variant& r) {
                 r = Variant(std::u16string_view(g_lastQuery));
                 return S_OK;
             }},
            {3,
             "Answer",
             MemberKind::PropertyPut,
             {{"Value", VT_BOOL}},
             [](MascotServer&, DispArgs& a, Variant&) {
                 g_answer = a.Bool(0);
                 return S_OK;
             }},
            {4,
             "Calls",
             MemberKind::PropertyGet,
             {},
             [](MascotServer&, DispArgs&, Variant& r) {
                 r = Variant(g_calls);
                 return S_OK;
             }},
            {5,
             "Refuse",
             MemberKind::PropertyPut,
             {{"Value", VT_BOOL}},
             [](MascotServer&, DispArgs& a, Variant&) {
                 g_refuse = a.Bool(0);
                 return S_OK;
             }},
        };
        return table;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == kClsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    static ClassFactory<MascotServer>* factory = [] {
        auto* f = new ClassFactory<MascotServer>();
        f->AddRef();
        return f;
    }();
    return factory->QueryInterface(iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return S_FALSE;
}

// The component server object, the class table and the registration of the classes.
#include "reporting/components/QVReportComponents.h"
#include "reporting/components/AcquisParameters.h"
#include "reporting/components/GraphicComponents.h"
#include "reporting/components/InfoComponents.h"
#include "reporting/components/MassListComponent.h"
#include "reporting/components/QVReportComponentsApp.h"
#include "reporting/components/ReportComponentsStrings.h"

#include "platform/com/Activation.h"
#include "platform/gdi/DC.h"

namespace VEXA::PKREPORT {

using namespace platform::com;
using namespace plugface;
namespace gdi = platform::gdi;

namespace {

// The ComPtr holds its reference across QueryInterface, which adds the caller's own. When the
// class lacks the interface, the new object goes away with the ComPtr on return. A failed
// allocation becomes an HRESULT because callers of a COM entry expect no exception.
template <class T> HRESULT Make(REFIID iid, void** object) {
    ComPtr<T> made;
    try {
        made = ComPtr<T>(new T());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return made->QueryInterface(iid, object);
}

// These two codes tell the registering program which part failed: the type library's key or the
// class entries.
constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);

// Registration writes below the "\1.0" subkey of this key, while unregistration deletes the whole
// tree from here.
std::string TypeLibKey() {
    return "TypeLib\\" + GuidToString(LIBID_PkReportComponents);
}

// Compares the text and not the pointers, as the two tables hold separate literals. GetComponent
// uses the result without a null check, so each coclass named in kComponents must also stand in
// kClasses.
const ClassEntry* EntryOf(const char* coclass) {
    for (const ClassEntry& e : kClasses)
        if (std::string_view(e.coclass) == coclass)
            return &e;
    return nullptr;
}

// Registering and unregistering both build their record here, so they work on the same ProgIDs and
// CLSID; unregistering passes an empty path.
ClassRegistration RegistrationOf(const ClassEntry& e, const std::string& libraryPath) {
    ClassRegistration r;
    r.clsid = e.clsid;
    r.description = DescriptionOf(e);
    r.progId = ProgIdOf(e);
    r.versionIndependentProgId = IndependentProgIdOf(e);
    r.inprocServer32 = libraryPath;
    // COM creates such objects in a single-threaded apartment, so calls to one object arrive on
    // one thread.
    r.threadingModel = "Apartment";
    r.typeLib = GuidToString(LIBID_PkReportComponents);
    r.programmable = true;
    return r;
}

} // namespace

// Every class of the library, in registration order.
const std::array<ClassEntry, 10> kClasses{{
    {"PKReportComponents", MakeGuid("CBE3964F-2F78-42B3-9011-60E2E37B84BA"),
     &Make<CQVReportComponents>},
    {"DisplayComponent", MakeGuid("6A48EAC8-FB7B-446D-A0EE-A0A99FBE0421"),
     &Make<CDisplayComponent>},
    {"AcquisParameterSingle", MakeGuid("FF6210F7-1ED2-41CA-8EDC-91AAE144472B"),
     &Make<CAcquisParameterSingle>},
    {"MSPeakListTable", MakeGuid("A2EEFAC2-2675-42F4-890C-0B1B008EC64C"), &Make<CMSPeakListTable>},
    {"SpectrumComponent", MakeGuid("D2620AC2-052B-40AB-B7EB-AE17A148004F"),
     &Make<CSpectrumComponent>},
    {"SpectrumIterator", MakeGuid("5CBB04B0-C9AB-4613-8725-96A93637E536"),
     &Make<CSpectrumIterator>},
    {"AcquisParameterTable", MakeGuid("BC6F3406-1D77-4A8B-8FBE-EEC04E8D6232"),
     &Make<CAcquisParameterTable>},
    {"AnalysisInfo", MakeGuid("C2B4F823-A902-4DEE-A885-448FDBA2B8B8"), &Make<CAnalysisInfo>},
    {"AnalysesIterator", MakeGuid("C950D8BD-54EC-4A9F-9065-19E6346E0380"),
     &Make<CAnalysesIterator>},
    {"SpectrumLegend", MakeGuid("5A236D58-61C9-4C3F-AFA5-24EEC381D72D"), &Make<CSpectrumLegend>},
}};

// The position is both the index GetComponent takes and the picture's place in the toolbar strip,
// where Draw switches on the same number. A row that is added or moved needs its drawing case to
// follow. The server class has no row, since it is not a component itself.
const std::array<ComponentRow, 9> kComponents{{
    {RCI_GRAPHIC, "DisplayComponent", 109},
    {RCI_GRAPHIC, "SpectrumComponent", 110},
    {RCI_GRAPHIC, "SpectrumLegend", 115},
    {RCI_TABLE, "MSPeakListTable", 111},
    {RCI_SINGLE, "AnalysisInfo", 105},
    {RCI_SINGLE, "AcquisParameterSingle", 106},
    {RCI_TABLE, "AcquisParameterTable", 107},
    {RCI_ITERATOR, "SpectrumIterator", 112},
    {RCI_ITERATOR, "AnalysesIterator", 113},
}};

// For DisplayComponent this gives "Vexa.PKReportComponents.DisplayComponent.1".
std::string ProgIdOf(const ClassEntry& e) {
    return IndependentProgIdOf(e) + ".1";
}
std::string IndependentProgIdOf(const ClassEntry& e) {
    return std::string(kProgIdPrefix) + e.coclass;
}
std::string DescriptionOf(const ClassEntry& e) {
    if (std::string_view(e.coclass) == "PKReportComponents")
        return "Korvane Peakora ReportComponents Class";
    return std::string("Korvane Peakora ReportComponent ") + e.coclass + " Class";
}

// Stops at the first failure without undoing the classes already entered.
HRESULT RegisterReportComponents(const std::string& libraryPath) {
    auto store = GetClassStore();
    if (!store)
        return SELFREG_E_CLASS;
    for (const ClassEntry& e : kClasses)
        if (FAILED(RegisterClassEntries(*store, RegistrationOf(e, libraryPath))))
            return SELFREG_E_CLASS;
    const std::string lib = TypeLibKey() + "\\1.0";
    // The standard layout below the version key: "0" is the neutral language, "win32" holds the
    // library's path, and FLAGS "0" sets no restrictions.
    if (!store->WriteString(lib, "", kTypeLibHelp) ||
        !store->WriteString(lib + "\\0\\win32", "", libraryPath) ||
        !store->WriteString(lib + "\\FLAGS", "", "0") ||
        !store->WriteString(lib + "\\HELPDIR", "", ""))
        return SELFREG_E_TYPELIB;
    return S_OK;
}

HRESULT UnregisterReportComponents() {
    auto store = GetClassStore();
    if (!store)
        return SELFREG_E_CLASS;
    for (const ClassEntry& e : kClasses)
        if (FAILED(UnregisterClassEntries(*store, RegistrationOf(e, {}))))
            return SELFREG_E_CLASS;
    if (!store->DeleteTree(TypeLibKey()))
        return SELFREG_E_TYPELIB;
    return S_OK;
}

HRESULT CQVReportComponents::GetNumComponents(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<int32_t>(kComponents.size());
    return S_OK;
}

// Index 3, for example, answers RCI_TABLE, the registered ProgID of MSPeakListTable and string 111
// as the name.
HRESULT CQVReportComponents::GetComponent(int32_t index, tagRCICOMPOTYPE* type, BSTR* progId,
                                          BSTR* name) {
    if (!type || !progId || !name)
        return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= kComponents.size())
        return E_INVALIDARG;
    const ComponentRow& row = kComponents[static_cast<size_t>(index)];
    *type = row.type;
    std::string registered;
    // The ProgID is looked up in the registration and not built with ProgIdOf, so the call fails
    // while the class is unregistered. Both strings are allocated only after this step, so a
    // failure leaves none to free; the type is already written by then.
    const HRESULT hr = ProgIDFromCLSID(EntryOf(row.coclass)->clsid, &registered);
    if (FAILED(hr))
        return hr;
    *progId = SysAllocStringUtf8(registered);
    *name = rsc_bstr(row.nameId).Copy();
    return S_OK;
}

// The caller owns the handle and ends it with DeleteObject.
HRESULT CQVReportComponents::GetToolbarBitmap(uintptr_t* bitmap) {
    if (!bitmap)
        return E_POINTER;
    gdi::HBITMAP made = MakeToolbarBitmap();
    if (!made)
        return E_FAIL;
    *bitmap = reinterpret_cast<uintptr_t>(made);
    return S_OK;
}

HRESULT CQVReportComponents::InitPrinting(VARIANT appData, VARIANT devNames, VARIANT devMode) {
    // A server refuses a second printer, so every run gets a server of its own.
    CQVReportComponentsApp& app = theApp();
    // Without this release GetPKReport would hand back the cached server. The new one stays cached
    // in the application object, so the components' requests during the run reach the server that
    // was given the printer.
    app.ReleasePKReport();
    ComPtr<IPKReportInterface> server;
    const HRESULT hr = app.GetPKReport(server);
    if (FAILED(hr))
        return hr;
    return server->Initialize(appData, devNames, devMode);
}

// Drops only the application's reference; a later data request creates a new server.
HRESULT CQVReportComponents::FinishPrinting() {
    theApp().ReleasePKReport();
    return S_OK;
}

HRESULT CQVReportComponents::GetNumMenuEntries(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

// The count is 0, so there is no valid index and the outputs stay unwritten.
HRESULT CQVReportComponents::GetMenuEntry(int32_t, uint32_t* id, BSTR* text) {
    if (!id || !text)
        return E_POINTER;
    return E_INVALIDARG;
}

HRESULT CQVReportComponents::ProcessMenuCommand(uintptr_t, uint32_t) {
    return E_INVALIDARG;
}

} // namespace VEXA::PKREPORT

// ---------------------------------------------------------------- library entry points

#include <dlfcn.h>

namespace {
// dladdr finds the loaded file that contains an address, and the static anchor lies in this
// library, so the answer is this library's path and not the host program's. Empty when the lookup
// fails.
std::string OwnPath() {
    Dl_info info{};
    static const int anchor = 0;
    if (dladdr(&anchor, &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}
} // namespace

// C linkage keeps the names unmangled, and default visibility exports them even if the build hides
// symbols, so a host can look them up by name.
#define PKREPORT_EXPORT extern "C" __attribute__((visibility("default")))

using namespace platform::com;

// Hands out a class factory, not the component: iid is asked of the factory, and the object itself
// is made only when the factory is told to create one.
PKREPORT_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const auto& e : VEXA::PKREPORT::kClasses) {
        if (!(e.clsid == clsid))
            continue;
        auto make = e.make;
        // The lambda keeps its own copy of the function pointer, as the factory outlives this
        // call. An entry with a null make still gets a factory, which then answers E_NOTIMPL.
        auto factory =
            MakeObject<FunctionClassFactory>([make](REFIID wanted, void** made) -> HRESULT {
                if (!made)
                    return E_POINTER;
                *made = nullptr;
                return make ? make(wanted, made) : E_NOTIMPL;
            });
        return factory->QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// S_OK lets the host unload the library; S_FALSE keeps it loaded while the lock count is above
// zero.
PKREPORT_EXPORT HRESULT DllCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

// Records the path the library is loaded from now, so a moved library has to be registered again.
PKREPORT_EXPORT HRESULT DllRegisterServer() {
    return VEXA::PKREPORT::RegisterReportComponents(OwnPath());
}

PKREPORT_EXPORT HRESULT DllUnregisterServer() {
    return VEXA::PKREPORT::UnregisterReportComponents();
}

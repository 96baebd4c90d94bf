/*
 * Implements the root automation object, through which a client drives the running program: its
 * window, its open analyses, printing and file queries. A call by dispatch id goes from the member
 * table to a public member, which passes its signature and an E_ worker to Wrap; the worker does
 * the job and reports errors with a text. The workers depend on the main frame pointer, and once
 * it is null they answer that the object is deleted. FinalConstruct must run before the object is
 * used, as it finds the frame and makes the analyses collection that the object owns until its
 * destructor.
 */
#include "app/Quantview/AutoApplication.h"

#include "app/Quantview/AutoCommon.h"
#include "app/Quantview/MainFrm.h"
#include "app/Quantview/QuantviewApp.h"

#include "analysis/PELTSORV/SORVFactory.h"
#include "app/support/RegistryIO.h"
#include "app/support/ui/UiHelpers.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivWinGeneric/VersionInfo.h"
#include "platform/resource/Resource.h"
#include "platform/ui/Application.h"

#include <cctype>

namespace VEXA::PEAKORA {

using namespace platform::com;
using namespace AUTOMATION;
namespace ui = platform::ui;
using FileSpec = VEXA::KIV::GENERIC::CFileSpec;

// Set in FinalConstruct and reset in the destructor. It holds no reference, so it does not keep
// the object alive.
CSIApplication* CSIApplication::ms_pcSIApplication = nullptr;

// The printing step is a replaceable function. As long as this default stands, PrintOut fails and
// the client receives the text set here.
std::function<bool(CMainFrame&, const std::string&, std::string&)> CSIApplication::s_PrintDirect =
    [](CMainFrame&, const std::string&, std::string& error) {
        error = "Printing is not available.";
        return false;
    };

namespace {

// Null when there is no application object or it is of another class, so callers test the result
// before using it.
CQuantviewApp* App() {
    return dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
}

// A value of the running program's version record as stored there ("2, 0, 1, 48" for
// the file version); empty without a record.
std::string OwnVersionValue(const char* name) {
    std::string record, value;
    if (!platform::resource::ReadVersionRecord(platform::resource::ModuleFileName(nullptr), record))
        return {};
    // The path selects the string block for language 0409 (US English) and code page 04b0
    // (Unicode); the value name is appended to it.
    platform::resource::QueryVersionValue(
        record, std::string("\\StringFileInfo\\040904b0\\") + name, value);
    return value;
}

// Compares byte by byte, so "FID" equals "fid" while "fids" already fails on length. The casts to
// unsigned char are needed because tolower is undefined for negative values, which a byte above
// 0x7F can give where char is signed.
bool EqualsNoCase(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

// Leaves the result untouched on failure. Any value other than VARIANT_FALSE becomes True, not
// just VARIANT_TRUE, which is -1.
template <class T> void PutBool(Variant& r, HRESULT hr, T value) {
    if (SUCCEEDED(hr))
        r = Variant(value != VARIANT_FALSE);
}

} // namespace

// The table is built on the first call and shared by all instances. A readable and writable
// property has two entries under one id, told apart by the member kind: Height is 7 for both get
// and put. The lambdas call the public members rather than the workers, so a call by id takes the
// same path through Wrap as a direct one. Clients may have stored the ids, so existing ones must
// keep their meaning.
const DispatchTable<CSIApplication>& CSIApplication::Table() {
    using Self = CSIApplication;
    static const DispatchTable<Self> table{
        {0,
         "Name",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             // The string passes into the variant without a copy, so it must not be freed here. If
             // the worker fails before writing it, the variant holds a null BSTR, which reads as
             // an empty string.
             BSTR value = nullptr;
             const HRESULT hr = self.get_Name(&value);
             r.vt = VT_BSTR;
             r.bstrVal = value;
             return hr;
         }},
        {1,
         "Visible",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             VARIANT_BOOL value = VARIANT_FALSE;
             const HRESULT hr = self.get_Visible(&value);
             PutBool(r, hr, value);
             return hr;
         }},
        {1,
         "Visible",
         MemberKind::PropertyPut,
         {{"newVal", VT_BOOL}},
         [](Self& self, DispArgs& a, Variant&) { return self.put_Visible(a[0].boolVal); }},
        {2,
         "Version",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             BSTR value = nullptr;
             const HRESULT hr = self.get_Version(&value);
             r.vt = VT_BSTR;
             r.bstrVal = value;
             return hr;
         }},
        {3,
         "Analyses",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             // QueryInterface in the worker has already counted the reference for the client. The
             // variant takes it over, so there is no AddRef or Release here.
             ISIAnalyses* analyses = nullptr;
             const HRESULT hr = self.get_Analyses(&analyses);
             r.vt = VT_DISPATCH;
             r.pdispVal = analyses;
             return hr;
         }},
        {4,
         "Quit",
         MemberKind::Method,
         {{"SaveOptions", VT_I4, true, static_cast<int32_t>(pkPromptToSaveChanges)}},
         [](Self& self, DispArgs& a, Variant&) { return self.Quit(a.I4(0)); }},
        {5,
         "Logging",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             VARIANT_BOOL value = VARIANT_FALSE;
             const HRESULT hr = self.get_Logging(&value);
             PutBool(r, hr, value);
             return hr;
         }},
        {5,
         "Logging",
         MemberKind::PropertyPut,
         {{"newVal", VT_BOOL}},
         [](Self& self, DispArgs& a, Variant&) { return self.put_Logging(a[0].boolVal); }},
        {6,
         "Activate",
         MemberKind::Method,
         {},
         [](Self& self, DispArgs&, Variant&) { return self.Activate(); }},
        {7,
         "Height",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             int32_t value = 0;
             const HRESULT hr = self.get_Height(&value);
             r = Variant(value);
             return hr;
         }},
        {7,
         "Height",
         MemberKind::PropertyPut,
         {{"newVal", VT_I4}},
         [](Self& self, DispArgs& a, Variant&) { return self.put_Height(a.I4(0)); }},
        {8,
         "Left",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             int32_t value = 0;
             const HRESULT hr = self.get_Left(&value);
             r = Variant(value);
             return hr;
         }},
        {8,
         "Left",
         MemberKind::PropertyPut,
         {{"newVal", VT_I4}},
         [](Self& self, DispArgs& a, Variant&) { return self.put_Left(a.I4(0)); }},
        {9,
         "Top",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             int32_t value = 0;
             const HRESULT hr = self.get_Top(&value);
             r = Variant(value);
             return hr;
         }},
        {9,
         "Top",
         MemberKind::PropertyPut,
         {{"newVal", VT_I4}},
         [](Self& self, DispArgs& a, Variant&) { return self.put_Top(a.I4(0)); }},
        {10,
         "Width",
         MemberKind::PropertyGet,
         {},
         [](Self& self, DispArgs&, Variant& r) {
             int32_t value = 0;
             const HRESULT hr = self.get_Width(&value);
             r = Variant(value);
             return hr;
         }},
        {10,
         "Width",
         MemberKind::PropertyPut,
         {{"newVal", VT_I4}},
         [](Self& self, DispArgs& a, Variant&) { return self.put_Width(a.I4(0)); }},
        {11,
         "PrintOut",
         MemberKind::Method,
         {{"LayoutName", VT_BSTR}},
         [](Self& self, DispArgs& a, Variant&) { return self.PrintOut(a.Bstr(0)); }},
        {12,
         "SpectrumTypeOfFile",
         MemberKind::PropertyGet,
         {{"bstrFilename", VT_BSTR}},
         [](Self& self, DispArgs& a, Variant& r) {
             // A property get with an argument: the file name is argument 0 and the type comes
             // back as the result.
             int32_t type = 0;
             const HRESULT hr = self.get_SpectrumTypeOfFile(a.Bstr(0), &type);
             r = Variant(type);
             return hr;
         }},
    };
    return table;
}

CSIApplication::CSIApplication() = default;

// The last reference is gone: the collection goes with it, and a program that the object
// layer started (the user has not taken it over) closes its window and so ends.
CSIApplication::~CSIApplication() {
    // Only the object that the pointer names may reset it; another instance may have set it since.
    if (ms_pcSIApplication == this)
        ms_pcSIApplication = nullptr;
    if (m_pAnalyses) {
        // A client may still hold the collection, which then outlives this object. Unlinking it
        // first takes the document away from it, and has to happen before Release, after which the
        // pointer may be dead.
        m_pAnalyses->LinkToObject(nullptr);
        m_pAnalyses->Release();
        m_pAnalyses = nullptr;
    }
    CQuantviewApp* app = App();
    // Comes last, when the collection has already let go of the document. With m_bEmbedded false
    // the window stays open.
    if (m_pMainFrame && app && app->m_bEmbedded)
        m_pMainFrame->Close(false);
}

// The part of construction that can fail, kept out of the constructor so that it can return a
// code. Without a main window of the expected class it gives up with E_FAIL before any collection
// exists, and the destructor copes with that state.
HRESULT CSIApplication::FinalConstruct() {
    ms_pcSIApplication = this;
    // LinkToObject also calls Update, which does nothing yet because the collection is not made
    // until further down.
    if (!m_pMainFrame)
        LinkToObject(dynamic_cast<CMainFrame*>(ui::AfxGetMainWnd()));
    if (!m_pMainFrame)
        return E_FAIL;
    // This code does not run inside Wrap, so the failed allocation is turned into an error code on
    // the spot.
    try {
        m_pAnalyses = new CSIAnalyses();
    } catch (const std::bad_alloc&) {
        return ReportError(kCreateObjectFailed, E_FAIL);
    }
    // This object's own reference, given back in the destructor.
    m_pAnalyses->AddRef();
    // The collection starts on the document that is active now.
    m_pAnalyses->LinkToObject(m_pMainFrame->GetActiveQuantviewDocument());
    return S_OK;
}

// Tells the client that error information is available for the application's own interface;
// S_FALSE for other ids is an answer, not a failure.
HRESULT CSIApplication::InterfaceSupportsErrorInfo(const IID& iid) {
    return iid == ISIApplication::kIid ? S_OK : S_FALSE;
}

// Without the window the document goes too: the collection lets go of it then rather
// than keep a pointer to a deleted document.
void CSIApplication::LinkToObject(CMainFrame* frame) {
    m_pMainFrame = frame;
    if (!frame && m_pAnalyses)
        m_pAnalyses->LinkToObject(nullptr);
    Update();
}

// Passes the change on to the collection, which rebuilds its items and updates each of them.
// Harmless before the collection exists.
void CSIApplication::Update() {
    if (m_pAnalyses)
        m_pAnalyses->Update();
}

// Gives null for an empty analysis or without a collection. The caller gets no reference of its
// own and must add one to keep the item.
CSIAnalysis* CSIApplication::GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const {
    return analysis && m_pAnalyses ? m_pAnalyses->GetAnalysisObject(analysis) : nullptr;
}

// Turns a text id into its message and goes on through ReportText, so that fixed and composed
// messages are tied to the same class id and interface.
HRESULT CSIApplication::ReportError(uint32_t textId, HRESULT hr) const {
    return ReportText(ErrorText(textId), hr);
}

HRESULT CSIApplication::ReportText(const std::string& text, HRESULT hr) const {
    return Report(CLSID_Application, ISIApplication::kIid, text, hr);
}

// The signature identifies the member being run. It matters most for the size and position
// members, which share two workers and could not be told apart by the worker alone.
HRESULT CSIApplication::Wrap(const char* signature, const std::function<HRESULT()>& worker) {
    return RunMember(CLSID_Application, ISIApplication::kIid, signature, worker);
}

// The members.

HRESULT CSIApplication::get_Name(BSTR* value) {
    // The public members check nothing themselves. Null pointers and a missing window are left to
    // the workers, which run inside Wrap.
    return Wrap("get_Name(BSTR* pVal)", [&] { return E_get_Name(value); });
}
HRESULT CSIApplication::get_Visible(VARIANT_BOOL* value) {
    return Wrap("get_Visible(VARIANT_BOOL *pVal)", [&] { return E_get_Visible(value); });
}
HRESULT CSIApplication::put_Visible(VARIANT_BOOL value) {
    return Wrap("put_Visible(VARIANT_BOOL newVal)", [&] { return E_put_Visible(value); });
}
HRESULT CSIApplication::get_Version(BSTR* value) {
    return Wrap("get_Version(BSTR* pVal)", [&] { return E_get_Version(value); });
}
HRESULT CSIApplication::get_Analyses(ISIAnalyses** analyses) {
    return Wrap("get_Analyses(ISIAnalyses** ppISIAnalyses)",
                [&] { return E_get_Analyses(analyses); });
}
HRESULT CSIApplication::Quit(int32_t saveOptions) {
    return Wrap("Quit(PKSaveOptions eSaveOptions)", [&] { return E_Quit(saveOptions); });
}
HRESULT CSIApplication::get_Logging(VARIANT_BOOL* value) {
    return Wrap("get_Logging(VARIANT_BOOL* pVal)", [&] { return E_get_Logging(value); });
}
HRESULT CSIApplication::put_Logging(VARIANT_BOOL value) {
    return Wrap("put_Logging(VARIANT_BOOL newVal)", [&] { return E_put_Logging(value); });
}
HRESULT CSIApplication::Activate() {
    return Wrap("Activate()", [&] { return E_Activate(); });
}
HRESULT CSIApplication::get_Height(int32_t* value) {
    // Height, Left, Top and Width share one get and one put worker; the enumerator says which of
    // the four is meant.
    return Wrap("get_Height(long *pVal)", [&] { return E_get_Geometry(eHeight, value); });
}
HRESULT CSIApplication::put_Height(int32_t value) {
    return Wrap("put_Height(long newVal)", [&] { return E_put_Geometry(eHeight, value); });
}
HRESULT CSIApplication::get_Left(int32_t* value) {
    return Wrap("get_Left(long *pVal)", [&] { return E_get_Geometry(eLeft, value); });
}
HRESULT CSIApplication::put_Left(int32_t value) {
    return Wrap("put_Left(long newVal)", [&] { return E_put_Geometry(eLeft, value); });
}
HRESULT CSIApplication::get_Top(int32_t* value) {
    return Wrap("get_Top(long *pVal)", [&] { return E_get_Geometry(eTop, value); });
}
HRESULT CSIApplication::put_Top(int32_t value) {
    return Wrap("put_Top(long newVal)", [&] { return E_put_Geometry(eTop, value); });
}
HRESULT CSIApplication::get_Width(int32_t* value) {
    return Wrap("get_Width(long *pVal)", [&] { return E_get_Geometry(eWidth, value); });
}
HRESULT CSIApplication::put_Width(int32_t value) {
    return Wrap("put_Width(long newVal)", [&] { return E_put_Geometry(eWidth, value); });
}
HRESULT CSIApplication::PrintOut(BSTR layoutName) {
    return Wrap("PrintOut(BSTR bstrLayoutName)", [&] { return E_PrintOut(layoutName); });
}
HRESULT CSIApplication::get_SpectrumTypeOfFile(BSTR fileName, int32_t* type) {
    return Wrap("get_SpectrumTypeOfFile(BSTR bstrFilename, PKSpectrumType *pVal)",
                [&] { return E_get_SpectrumTypeOfFile(fileName, type); });
}

// The workers.

HRESULT CSIApplication::E_get_Name(BSTR* value) {
    // A missing window is reported before a null pointer, an order most of the workers follow.
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!value)
        return E_POINTER;
    std::string name = OwnVersionValue("ProductName");
    // Without a product name in the version record the application's own name is used. If there is
    // no application object either, the client gets an empty string and S_OK.
    if (name.empty())
        if (CQuantviewApp* app = App())
            name = app->m_pszAppName;
    PutBstr(value, name);
    return S_OK;
}

HRESULT CSIApplication::E_get_Visible(VARIANT_BOOL* value) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!value)
        return E_POINTER;
    *value = m_pMainFrame->IsWindowVisible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CSIApplication::E_put_Visible(VARIANT_BOOL value) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    // Any nonzero value shows the window, so a client that passes 1 instead of VARIANT_TRUE gets
    // what it expects.
    m_pMainFrame->ShowWindow(value ? ui::SW_SHOW : ui::SW_HIDE);
    return S_OK;
}

HRESULT CSIApplication::E_get_Version(BSTR* value) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!value)
        return E_POINTER;
    // The text is passed on as the record stores it, commas and spaces included; the program's
    // version string is used only when the record gives nothing.
    std::string version = OwnVersionValue("FileVersion");
    if (version.empty())
        if (CQuantviewApp* app = App())
            version = app->GetProgramVersionString();
    PutBstr(value, version);
    return S_OK;
}

HRESULT CSIApplication::E_get_Analyses(ISIAnalyses** analyses) {
    // Here the pointer is checked before the window, so that the result can be set to null ahead
    // of every later failure. The client then never reads a stale pointer.
    if (!analyses)
        return E_POINTER;
    *analyses = nullptr;
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!m_pAnalyses)
        return ReportError(kUnknownError, E_FAIL);
    // On success the client owns the reference that QueryInterface added and has to release it.
    const HRESULT hr =
        m_pAnalyses->QueryInterface(ISIAnalyses::kIid, reinterpret_cast<void**>(analyses));
    return FAILED(hr) ? ReportError(kInvalidObject, hr) : S_OK;
}

// The window closes only when every analysis did: a person who cancelled the save
// question keeps the program and its analyses, and the caller learns of it.
HRESULT CSIApplication::E_Quit(int32_t saveOptions) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (m_pAnalyses) {
        const HRESULT hr = m_pAnalyses->Close(saveOptions);
        if (FAILED(hr))
            return hr;
        // Close may return success and still leave analyses open, so the remaining count decides.
        // With three analyses open and one kept, left is 1, the client gets kCanceledByUser and
        // the window stays.
        int32_t left = 0;
        m_pAnalyses->get_Count(&left);
        if (left > 0)
            return ReportError(kCanceledByUser, E_FAIL);
    }
    m_pMainFrame->Close(false);
    return S_OK;
}

HRESULT CSIApplication::E_get_Logging(VARIANT_BOOL* value) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!value)
        return E_POINTER;
    // The flag lives in the application object, not here, so it outlasts this automation object.
    // Without an application the answer is False.
    CQuantviewApp* app = App();
    *value = app && app->m_bAutomationLogging ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CSIApplication::E_put_Logging(VARIANT_BOOL value) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (CQuantviewApp* app = App())
        app->m_bAutomationLogging = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT CSIApplication::E_Activate() {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    ActivateApplication(m_pMainFrame);
    return S_OK;
}

HRESULT CSIApplication::E_get_Geometry(EGeometry which, int32_t* value) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!value)
        return E_POINTER;
    // The values come from the placement's normal rectangle, not from the window's current one,
    // and E_put_Geometry changes that same rectangle. Width and height are differences of its
    // edges: left 100 and right 500 give a width of 400.
    ui::WINDOWPLACEMENT placement;
    m_pMainFrame->GetWindowPlacement(&placement);
    const auto& r = placement.rcNormalPosition;
    switch (which) {
    case eLeft:
        *value = r.left;
        break;
    case eTop:
        *value = r.top;
        break;
    case eWidth:
        *value = r.right - r.left;
        break;
    case eHeight:
        *value = r.bottom - r.top;
        break;
    }
    return S_OK;
}

// Every put that passes the sign test shows the window in its normal state, as the
// placement's show command says.
HRESULT CSIApplication::E_put_Geometry(EGeometry which, int32_t value) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    // Only sizes are held to zero or more. Left and Top may be negative, as they are on a monitor
    // to the left of or above the primary one.
    if ((which == eWidth || which == eHeight) && value < 0)
        return ReportError(kInvalidValue, E_FAIL);
    ui::WINDOWPLACEMENT placement;
    // The present placement is read first because one put changes one property; the other edges
    // and fields go back as they were.
    m_pMainFrame->GetWindowPlacement(&placement);
    placement.showCmd = ui::SW_SHOWNORMAL;
    auto& r = placement.rcNormalPosition;
    switch (which) {
    case eLeft: {
        // Moving must keep the size, so the opposite edge moves too. With left 100 and right 500,
        // a new left of 250 gives a right of 650. The width has to be taken before left is
        // overwritten.
        const int width = r.right - r.left;
        r.left = value;
        r.right = value + width;
        break;
    }
    case eTop: {
        const int height = r.bottom - r.top;
        r.top = value;
        r.bottom = value + height;
        break;
    }
    case eWidth:
        // Resizing keeps the left edge and moves the right one: left 100 and a width of 300 give a
        // right of 400. Height works likewise from the top edge.
        r.right = r.left + value;
        break;
    case eHeight:
        r.bottom = r.top + value;
        break;
    }
    m_pMainFrame->SetWindowPlacement(&placement);
    m_pMainFrame->ShowWindow(ui::SW_SHOWNORMAL); // a hidden window too
    // The window may not accept the wanted placement as given, so it is read back and compared. If
    // 50 was asked for and the window took 120, the client gets kInvalidValue, though the window
    // keeps its new placement.
    ui::WINDOWPLACEMENT after;
    m_pMainFrame->GetWindowPlacement(&after);
    const auto& a = after.rcNormalPosition;
    const int taken = which == eLeft    ? a.left
                      : which == eTop   ? a.top
                      : which == eWidth ? a.right - a.left
                                        : a.bottom - a.top;
    return taken == value ? S_OK : ReportError(kInvalidValue, E_FAIL);
}

// Turns the client's layout name into a path. A name with a backslash is taken as a path and
// returned unchanged; a plain one is looked for in the report layouts folder, so "Summary" becomes
// Summary.layout there, and "Summary.layout" gets no second ending. An empty result means the name
// cannot be used.
std::string CSIApplication::LayoutPath(const std::string& name) {
    if (name.find('\\') != std::string::npos)
        return name;
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return {};
    std::string path = CRegistryIO::GetPeakoraReportLayoutsPath() + "\\" + name;
    if (path.find(".layout") == std::string::npos)
        path += ".layout";
    return path;
}

HRESULT CSIApplication::E_PrintOut(BSTR layoutName) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    const std::string name = BstrToUtf8(layoutName);
    const std::string path = LayoutPath(name);
    // An unusable name and a missing file give the same message, which quotes the name as the
    // client passed it and not the path built from it.
    if (path.empty() || !FileSpec(path).Exists())
        return ReportText(ErrorText(kLayoutMissing, name), E_FAIL);
    CQuantviewDoc* doc = m_pMainFrame->GetActiveQuantviewDocument();
    if (!doc)
        return E_POINTER;
    // Checked before printing starts, so an empty document gets the clear kNoAnalysis message; a
    // document without an analyses list is treated the same way.
    if (!doc->GetAnalyses() || doc->GetAnalyses()->Vector().empty())
        return ReportError(kNoAnalysis, E_FAIL);
    // The print function may explain its failure in this string. If it leaves it empty, the
    // general error text is used instead.
    std::string error;
    if (!s_PrintDirect(*m_pMainFrame, path, error))
        return ReportText(error.empty() ? ErrorText(kUnknownError) : error, E_FAIL);
    return S_OK;
}

HRESULT CSIApplication::E_get_SpectrumTypeOfFile(BSTR fileName, int32_t* type) {
    if (!m_pMainFrame)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!type)
        return E_POINTER;
    const FileSpec spec(BstrToUtf8(fileName));
    // Only files with the extension fid are accepted, in upper or lower case. Others are refused
    // here, before the factory looks at the data.
    if (!EqualsNoCase(spec.GetFilenameExtension(), "fid"))
        return ReportError(kOpenFileFailed, E_FAIL);
    // The factory is given the folder that holds the file, not the file itself, along with the
    // variable table definition file from the registry settings.
    const auto kind = VEXA::PELT::CSORVFactory::GetSpectrumTypeFromFile(
        spec.GetFullSpecNoFilename(), CRegistryIO::GetYombaVarTabDefFile());
    // Values outside the range from pkMSSpectrum to pkVREKSpectrum are reported as the general
    // pkSpectrum, so the client sees no number unknown to its enumeration. This relies on the
    // factory's values matching the automation enumeration; a new type has to be added to both and
    // the range adjusted.
    const int32_t value = static_cast<int32_t>(kind);
    *type = value >= pkMSSpectrum && value <= pkVREKSpectrum ? value : pkSpectrum;
    return S_OK;
}

} // namespace VEXA::PEAKORA

/*
 * Puts the running program behind one automation object: a client's member call arrives as a
 * dispatch id, Table() finds the matching lambda, and that lambda unpacks the arguments, calls an
 * E_ worker and stores a successful result in the variant. Most workers act on the main frame held
 * in m_pMainFrame, and each refuses to work once that link is null. FinalConstruct must link the
 * frame before it makes the collection of analyses, because the collection takes its document from
 * the frame. FinalRelease and MainWindowDestroyed undo these links from the two ends, whichever
 * goes first.
 */
#include "app/Quantview/automation/AutoApplication.h"
#include "app/support/PathHelpers.h"

#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"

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
namespace ui = platform::ui;
using FileSpec = VEXA::KIV::GENERIC::CFileSpec;

// Set in FinalConstruct and cleared in FinalRelease. It holds no reference, so it doesn't keep the
// object alive.
CSIApplication* CSIApplication::ms_pcSIApplication = nullptr;

// A failed print run is thrown by the main frame and so reaches the client as the
// member's error, with the error manager's text.
std::function<bool(CMainFrame&, const std::string&, std::string&)> CSIApplication::s_PrintDirect =
    [](CMainFrame& frame, const std::string& layout, std::string&) {
        // The third parameter stays unused here: this default either returns true or lets the
        // frame's exception pass. The false branch in E_PrintOut therefore serves only another
        // function put in its place.
        frame.DoFilePrintDirect(layout);
        return true;
    };

namespace {

// Null when the running application is of another type, so callers test the result before they
// read from it.
CQuantviewApp* App() {
    return dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
}

// A value of the running program's version record as stored there ("2, 0, 1, 48" for
// the file version); empty without a record.
std::string OwnVersionValue(const char* name) {
    std::string record, value;
    if (!platform::resource::ReadVersionRecord(platform::resource::ModuleFileName(nullptr), record))
        return {};
    // The key is a path into one string block of the record, such as
    // "\StringFileInfo\040904b0\ProductName". The result of the query is not looked at: value
    // starts out empty, and the callers take an empty text as missing and use their fallback.
    platform::resource::QueryVersionValue(
        record, std::string("\\StringFileInfo\\040904b0\\") + name, value);
    return value;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size())
        return false;
    // The sizes are equal by now, so one index serves both strings. The casts matter because
    // tolower is undefined for a negative char, which a UTF-8 byte above 127 can be where char is
    // signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

// False while the program runs for the object layer and the user has not taken it over.
bool UserControl() {
    // An application of another type counts as user controlled, so FinalRelease never closes its
    // window. Only a program in the eComStart run mode with m_bUserControl still false gives
    // false.
    auto* app = dynamic_cast<CPeakoraApp*>(ui::AfxGetApp());
    return !app || app->m_eRun != CPeakoraApp::eComStart || app->m_bUserControl;
}

CSIAnalyses* ms_pcSIAnalyses() {
    return CSIAnalyses::ms_pcSIAnalyses;
}

// Runs a text worker and moves its string into the result without copying it, so the variant owns
// the BSTR afterwards. After a failure r stays untouched and text is dropped, so a worker must not
// fail with a string already allocated.
template <class Worker> HRESULT Text(Worker&& worker, Variant& r) {
    BSTR text = nullptr;
    const HRESULT hr = worker(&text);
    if (SUCCEEDED(hr)) {
        r.vt = VT_BSTR;
        r.bstrVal = text;
    }
    return hr;
}

// Runs a yes/no worker. The comparison makes a real bool of the VARIANT_BOOL, which is a 16-bit
// integer with -1 for true, so that the variant is built from a truth value and not from a number.
template <class Worker> HRESULT Flag(Worker&& worker, Variant& r) {
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = worker(&value);
    if (SUCCEEDED(hr))
        r = Variant(value != VARIANT_FALSE);
    return hr;
}

HRESULT Number(CSIApplication& self, CSIApplication::EGeometry which, Variant& r) {
    int32_t value = 0;
    const HRESULT hr = self.E_get_Geometry(which, &value);
    if (SUCCEEDED(hr))
        r = Variant(value);
    return hr;
}

} // namespace

// The table is built on the first call and shared from then on; its lambdas capture nothing and
// get the object as self. A property that can be read and written has two entries under one
// dispatch id, told apart by their MemberKind.
const CAutomationTable<CSIApplication>& CSIApplication::Table() {
    using Self = CSIApplication;
    using namespace Peakora;
    static const CAutomationTable<Self> table{
        ApplicationDescription(),
        {
            {DISPID_Application_Name, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 return Text([&](BSTR* p) { return self.E_get_Name(p); }, r);
             }},
            {DISPID_Application_Visible, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 return Flag([&](VARIANT_BOOL* p) { return self.E_get_Visible(p); }, r);
             }},
            {DISPID_Application_Visible, MemberKind::PropertyPut,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Visible(a[0].boolVal); }},
            {DISPID_Application_Version, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 return Text([&](BSTR* p) { return self.E_get_Version(p); }, r);
             }},
            {DISPID_Application_Analyses, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* analyses = nullptr;
                 const HRESULT hr = self.E_get_Analyses(&analyses);
                 // The worker returns a pointer that already carries a reference from
                 // QueryInterface. The Release below gives that one back, so the client's result
                 // relies on the reference the variant holds, and the Release has to come after
                 // the variant is built.
                 if (SUCCEEDED(hr))
                     r = Variant(analyses);
                 if (analyses)
                     analyses->Release();
                 return hr;
             }},
            {DISPID_Application_Quit, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant&) { return self.E_Quit(a.I4(0)); }},
            {DISPID_Application_Logging, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 return Flag([&](VARIANT_BOOL* p) { return self.E_get_Logging(p); }, r);
             }},
            {DISPID_Application_Logging, MemberKind::PropertyPut,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Logging(a[0].boolVal); }},
            {DISPID_Application_Activate, MemberKind::Method,
             [](Self& self, DispArgs&, Variant&) { return self.E_Activate(); }},
            {DISPID_Application_Height, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) { return Number(self, eHeight, r); }},
            {DISPID_Application_Height, MemberKind::PropertyPut,
             [](Self& self, DispArgs& a, Variant&) {
                 return self.E_put_Geometry(eHeight, a.I4(0));
             }},
            {DISPID_Application_Left, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) { return Number(self, eLeft, r); }},
            {DISPID_Application_Left, MemberKind::PropertyPut,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Geometry(eLeft, a.I4(0)); }},
            {DISPID_Application_Top, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) { return Number(self, eTop, r); }},
            {DISPID_Application_Top, MemberKind::PropertyPut,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Geometry(eTop, a.I4(0)); }},
            {DISPID_Application_Width, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) { return Number(self, eWidth, r); }},
            {DISPID_Application_Width, MemberKind::PropertyPut,
             [](Self& self, DispArgs& a, Variant&) {
                 return self.E_put_Geometry(eWidth, a.I4(0));
             }},
            {DISPID_Application_PrintOut, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant&) { return self.E_PrintOut(a.Bstr(0)); }},
            {DISPID_Application_SpectrumTypeOfFile, MemberKind::PropertyGet,
             [](Self& self, DispArgs& a, Variant& r) {
                 int32_t type = 0;
                 const HRESULT hr = self.E_get_SpectrumTypeOfFile(a.Bstr(0), &type);
                 if (SUCCEEDED(hr))
                     r = Variant(type);
                 return hr;
             }},
        }};
    return table;
}

void CSIApplication::RegisterClassObject() {
    // The static pointer keeps one factory for the life of the process, so a repeated call
    // registers the same class object again.
    static const ComPtr<CComClassFactorySingleton<CSIApplication>> factory(
        new CComClassFactorySingleton<CSIApplication>());
    CAutomationModule::Instance().SetClassObject(Peakora::CLSID_Application, factory.Get());
}

void CSIApplication::MainWindowDestroyed(CMainFrame* frame) {
    // The frame is compared first, so the end of some other frame leaves the link alone.
    if (ms_pcSIApplication && ms_pcSIApplication->GetMainFrame() == frame)
        ms_pcSIApplication->LinkToObject(nullptr);
    // The collection is tested apart from the application object because a client may hold it
    // longer. A collection without a document is skipped, as otherwise two null documents would
    // compare equal.
    if (ms_pcSIAnalyses() && frame && ms_pcSIAnalyses()->GetDocument() &&
        ms_pcSIAnalyses()->GetDocument() == frame->GetActiveQuantviewDocument())
        ms_pcSIAnalyses()->LinkToObject(nullptr);
}

// The collection goes with the last reference, and a program that the object layer
// started (the user has not taken it over) closes its window and so ends.
void CSIApplication::FinalRelease() {
    // Cleared before the window is closed further down, so that a MainWindowDestroyed call from
    // then on no longer finds this dying object.
    if (ms_pcSIApplication == this)
        ms_pcSIApplication = nullptr;
    if (m_pAnalyses) {
        m_pAnalyses->Release();
        m_pAnalyses = nullptr;
    }
    if (m_pMainFrame && !UserControl()) {
        // Nobody is there to answer a save question, and a box would keep the program
        // waiting for ever: what the clients left unsaved is not saved.
        if (CQuantviewDoc* doc = m_pMainFrame->GetActiveQuantviewDocument())
            doc->CloseAllAnalyses(CQuantviewDoc::ANSWER_NO_TO_ALL);
        // Comes after the analyses were closed with the answer no, so that no unsaved analysis is
        // left to ask about.
        m_pMainFrame->Close(false);
    }
}

HRESULT CSIApplication::FinalConstruct() {
    ms_pcSIApplication = this;
    // A frame linked earlier is kept. The link made here finds m_pAnalyses still null, so its
    // Update does nothing, and the collection gets its document explicitly below.
    if (!m_pMainFrame)
        LinkToObject(dynamic_cast<CMainFrame*>(ui::AfxGetMainWnd()));
    if (!m_pMainFrame)
        return E_FAIL;
    ComPtr<CSIAnalyses> analyses;
    if (FAILED(CSIAnalyses::CreateInstance(analyses)))
        return ReportError(IDS_AUTO_CREATE_OBJECT_FAILED, E_FAIL);
    // Detach hands the creation reference over to the raw member; FinalRelease gives it back.
    m_pAnalyses = analyses.Detach();
    m_pAnalyses->LinkToObject(m_pMainFrame->GetActiveQuantviewDocument());
    return S_OK;
}

// Stores the frame without owning it. Null unlinks the object, and the collection is told in both
// cases.
void CSIApplication::LinkToObject(CMainFrame* frame) {
    m_pMainFrame = frame;
    Update();
}

void CSIApplication::Update() {
    if (m_pAnalyses)
        m_pAnalyses->Update();
}

// Null for a null analysis and also when there is no collection, so callers need not test either
// beforehand.
CSIAnalysis* CSIApplication::GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const {
    return analysis && m_pAnalyses ? m_pAnalyses->GetAnalysisObject(analysis) : nullptr;
}

// The workers.

HRESULT CSIApplication::E_get_Name(BSTR* value) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!value)
        return E_POINTER;
    // The version record comes first; the application's own name is used only when the record has
    // no ProductName.
    std::string name = OwnVersionValue("ProductName");
    if (name.empty())
        if (CQuantviewApp* app = App())
            name = app->m_pszAppName;
    *value = SysAllocStringUtf8(name);
    return S_OK;
}

HRESULT CSIApplication::E_get_Visible(VARIANT_BOOL* value) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!value)
        return E_POINTER;
    *value = m_pMainFrame->IsWindowVisible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CSIApplication::E_put_Visible(VARIANT_BOOL value) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Any non-zero value shows the window, so clients that pass 1 for true are served like those
    // that pass -1.
    m_pMainFrame->ShowWindow(value ? ui::SW_SHOW : ui::SW_HIDE);
    return S_OK;
}

HRESULT CSIApplication::E_get_Version(BSTR* value) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!value)
        return E_POINTER;
    std::string version = OwnVersionValue("FileVersion");
    if (version.empty())
        if (CQuantviewApp* app = App())
            version = app->GetProgramVersionString();
    *value = SysAllocStringUtf8(version);
    return S_OK;
}

HRESULT CSIApplication::E_get_Analyses(IDispatch** analyses) {
    // Tested ahead of the link, unlike in the other getters, so that the output can be set to null
    // before any failure. The table's lambda relies on this when it decides whether to release.
    if (!analyses)
        return E_POINTER;
    *analyses = nullptr;
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!m_pAnalyses)
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    const HRESULT hr =
        m_pAnalyses->QueryInterface(Peakora::IID_ISIAnalyses, reinterpret_cast<void**>(analyses));
    return FAILED(hr) ? ReportError(IDS_AUTO_INVALID_OBJECT, hr) : S_OK;
}

// The window closes only when every analysis did: a person who cancelled the save
// question keeps the program and its analyses, and the caller learns of it.
HRESULT CSIApplication::E_Quit(int32_t saveOptions) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (m_pAnalyses) {
        // A success here doesn't prove that everything closed, as a cancelled save question shows
        // only in the count. With two analyses still open, left is 2 and the call ends in the
        // cancelled error before the window is touched.
        const HRESULT hr = m_pAnalyses->Close(saveOptions);
        if (FAILED(hr))
            return hr;
        long left = 0;
        m_pAnalyses->get_Count(&left);
        if (left > 0)
            return ReportError(IDS_AUTO_CANCELED_BY_USER, E_FAIL);
    }
    // Last step on purpose: closing can lead to MainWindowDestroyed, which nulls m_pMainFrame, so
    // nothing may use the member after this.
    m_pMainFrame->Close(false);
    return S_OK;
}

HRESULT CSIApplication::E_get_Logging(VARIANT_BOOL* value) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!value)
        return E_POINTER;
    *value = AutomationLogging() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CSIApplication::E_put_Logging(VARIANT_BOOL value) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    SetAutomationLogging(value != VARIANT_FALSE);
    return S_OK;
}

HRESULT CSIApplication::E_Activate() {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    ActivateApplication(m_pMainFrame);
    return S_OK;
}

HRESULT CSIApplication::E_get_Geometry(EGeometry which, int32_t* value) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!value)
        return E_POINTER;
    ui::WINDOWPLACEMENT placement;
    m_pMainFrame->GetWindowPlacement(&placement);
    // The normal rectangle is the restored one, so a minimized or maximized window still reports
    // its restored place. With left 100 and right 900 the width is 800.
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
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Zero passes. Left and top may be negative, since a monitor left of or above the primary one
    // has negative coordinates.
    if ((which == eWidth || which == eHeight) && value < 0)
        return ReportError(IDS_AUTO_INVALID_VALUE, E_FAIL);
    ui::WINDOWPLACEMENT placement;
    // Reads the whole placement first, because only one side or size changes and the rest must go
    // back as it was.
    m_pMainFrame->GetWindowPlacement(&placement);
    placement.showCmd = ui::SW_SHOWNORMAL;
    auto& r = placement.rcNormalPosition;
    switch (which) {
    case eLeft: {
        // The width is taken before left changes, so the window moves without being resized. From
        // left 100 and right 900, a new left of 250 gives right 1050.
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
        // The left edge stays put: with left 100, a width of 640 sets right to 740.
        r.right = r.left + value;
        break;
    case eHeight:
        r.bottom = r.top + value;
        break;
    }
    m_pMainFrame->SetWindowPlacement(&placement);
    m_pMainFrame->ShowWindow(ui::SW_SHOWNORMAL); // a hidden window too
    // The system may adjust what was asked for, such as a width below the window's minimum, so the
    // outcome is read back. If 50 was asked and 200 taken, the client gets the invalid value
    // error, yet the window keeps its new placement; nothing is rolled back.
    ui::WINDOWPLACEMENT after;
    m_pMainFrame->GetWindowPlacement(&after);
    const auto& a = after.rcNormalPosition;
    const int taken = which == eLeft    ? a.left
                      : which == eTop   ? a.top
                      : which == eWidth ? a.right - a.left
                                        : a.bottom - a.top;
    return taken == value ? S_OK : ReportError(IDS_AUTO_INVALID_VALUE, E_FAIL);
}

std::string CSIApplication::LayoutPath(const std::string& name) {
    // This test comes first, so a name with a backslash is returned unchanged, without the folder
    // or the ending.
    if (name.find('\\') != std::string::npos)
        return name;
    // A whole Linux path names its file; any other '/' would reach outside the folder.
    if (name.size() > 1 && name[0] == '/')
        return SystemFormOf(name);
    // A lone "/" is too short for the branch above and ends here. Two dots anywhere refuse the
    // name, so "Q1..Q2" gives an empty path too.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return {};
    // "Monthly" becomes "Monthly.layout" in the layouts folder, while "Monthly.layout" gets no
    // second ending.
    std::string path = CRegistryIO::GetPeakoraReportLayoutsPath() + "\\" + name;
    if (path.find(".layout") == std::string::npos)
        path += ".layout";
    return path;
}

HRESULT CSIApplication::E_PrintOut(BSTR layoutName) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const std::string name = BstrToUtf8(layoutName);
    const std::string path = LayoutPath(name);
    // An empty path, LayoutPath's refusal, and a file that isn't there give the same error, which
    // quotes the name as the client passed it and not the built path.
    if (path.empty() || !FileSpec(path).Exists())
        return ReportErrorFormat(IDS_AUTO_LAYOUT_NOT_EXIST, E_FAIL, name);
    CQuantviewDoc* doc = m_pMainFrame->GetActiveQuantviewDocument();
    if (!doc)
        return E_POINTER;
    // Checked before printing, so a document without analyses gives a clear error instead of a
    // print run.
    if (!doc->GetAnalyses() || doc->GetAnalyses()->Vector().empty())
        return ReportError(IDS_AUTO_NO_ANALYSIS_LOADED, E_FAIL);
    std::string error;
    // A reason from the print function goes to the client as its own text, under this class and
    // interface; an empty one is replaced by the general error.
    if (!s_PrintDirect(*m_pMainFrame, path, error))
        return error.empty() ? ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL)
                             : platform::com::ReportError(Peakora::CLSID_Application, error,
                                                          Peakora::IID_ISIApplication, E_FAIL);
    return S_OK;
}

HRESULT CSIApplication::E_get_SpectrumTypeOfFile(BSTR fileName, int32_t* type) {
    if (!m_pMainFrame)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!type)
        return E_POINTER;
    const FileSpec spec(BstrToUtf8(fileName));
    // Compared without a dot and without regard to case, so "FID" passes as well.
    if (!EqualsNoCase(spec.GetFilenameExtension(), "fid"))
        return ReportError(IDS_AUTO_OPEN_FILE_FAILED, E_FAIL);
    // Only the folder is handed on: the file name has served its purpose in the extension test.
    const auto kind = VEXA::PELT::CSORVFactory::GetSpectrumTypeFromFile(
        spec.GetFullSpecNoFilename(), CRegistryIO::GetYombaVarTabDefFile());
    // The factory's kind is passed on by number, so its values must agree with the Peakora
    // constants from pkMSSpectrum to pkVREKSpectrum. A kind outside that range is no error: the
    // client gets the general pkSpectrum with S_OK.
    const int32_t value = static_cast<int32_t>(kind);
    *type = value >= Peakora::pkMSSpectrum && value <= Peakora::pkVREKSpectrum
                ? value
                : Peakora::pkSpectrum;
    return S_OK;
}

} // namespace VEXA::PEAKORA

/*
 * Holds the document and view of the report designer: loading and binding a layout, saving it, and
 * showing, printing and previewing it. Opening reads the file first and then binds the components,
 * dropping those that cannot be bound. Saving first asks the canvas's controller whether the
 * layout may be written. The view hosts the canvas as a child window, and screen, print and
 * preview all draw through it. The printer picked in Print Setup is shared by all views, while
 * each view keeps at most one preview open.
 */
#include "reporting/designer/LayoutsmithView.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/designer/CompPropPages.h"
#include "reporting/designer/LayoutsmithStrings.h"

#include "platform/crt/Format.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"

#include <utility>

using namespace platform::ui;
using platform::diagram::CODComponent;
using platform::diagram::CODModel;

IMPLEMENT_DYNCREATE(CLayoutsmithDoc, CDocument)
IMPLEMENT_DYNCREATE(CLayoutsmithView, CView)

bool CLayoutsmithModel::BindComponentList(CODComponent& list) {
    using VEXA::REPORT::CDLLComponent;
    const auto& strings = VEXA::LAYOUTSMITH::LayoutsmithStrings();
    const std::string groupType = strings.Load(22131);
    // The manager may be null. No component object can be made then, and every DLL component in
    // the list is reported and removed.
    const VEXA::REPORT::CComponentManager* manager = GetDesignerComponentManager();
    for (size_t i = 0; i < list.GetChildCount(); ++i) {
        CODComponent* child = list.GetChild(i);
        // Groups are searched at any depth. A failed component is removed from the group that
        // holds it, and the group itself stays even if it ends up empty.
        if (child->GetType() == groupType) {
            BindComponentList(*child);
            continue;
        }
        if (!child->IsKindOf(RUNTIME_CLASS(CDLLComponent)))
            continue;
        auto* component = static_cast<CDLLComponent*>(child);
        std::string progId;
        std::string message;
        if (component->GetString(platform::diagram::ODProp::ProgID, progId)) {
            // bound stays false when there is no manager, when the object cannot be created and
            // when Bind refuses it, so all three cases give the same message with the ProgID.
            platform::com::IUnknown* object = nullptr;
            bool bound = false;
            if (manager && manager->CreateComponentObject(progId, object)) {
                // The component takes its own reference; this one goes in every case.
                auto held = platform::com::ComPtr<platform::com::IUnknown>::Attach(object);
                bound = component->Bind(held.Get());
            }
            if (!bound)
                message = platform::crt::Format(strings.Load(133), progId);
        } else {
            message =
                platform::crt::Format(strings.Load(134), child->GetRuntimeClass()->m_lpszClassName);
        }
        if (message.empty())
            continue;
        // Removing steps the index back and the loop steps it forward again. With three children
        // and a failure at 1, i goes to 0 and then to 1, where the former third child now stands.
        // At index 0 the unsigned i wraps to its largest value and the increment brings it back to
        // 0.
        AfxMessageBox(message, MB_OK);
        // The same index is looked at again, so the next component is not skipped.
        list.RemoveChild(i--);
    }
    // A component that could not be bound does not make the result false: the user has been told,
    // and the rest of the layout is kept.
    return true;
}

// The base class reads the file through Serialize, so the model is filled by the time the
// components are bound.
BOOL CLayoutsmithDoc::OnOpenDocument(const char* path) {
    if (!CDocument::OnOpenDocument(path))
        return FALSE;
    return m_model.BindComponents() ? TRUE : FALSE;
}

std::function<std::string()> CLayoutsmithDoc::s_layoutsFolder;

// The own dialog is used just when no path is given and a layouts folder is known; otherwise the
// base class does the saving. An unset s_layoutsFolder counts as an empty folder.
BOOL CLayoutsmithDoc::DoSave(const char* path, BOOL bReplace) {
    const std::string folder = s_layoutsFolder ? s_layoutsFolder() : std::string();
    if ((path && *path) || folder.empty())
        return CDocument::DoSave(path, bReplace);
    CFileDialog dialog(FALSE, "layout", GetTitle().c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Report Files (*.layout)|*.layout||", AfxGetMainWnd());
    dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    const std::string target = dialog.GetPathName();
    // Going through OnSaveDocument keeps its checks in force for this way of saving too. The
    // document takes the new path after the file was written, and not at all when bReplace is
    // false, as for a saved copy.
    if (!OnSaveDocument(target.c_str()))
        return FALSE;
    if (bReplace)
        SetPathName(target);
    return TRUE;
}

BOOL CLayoutsmithDoc::OnSaveDocument(const char* path) {
    // The checks belong to the controller of the canvas, so a document without a layout view is
    // saved without them. The selections are checked after the overlap check has passed, so the
    // user sees one complaint at a time.
    CODViewport* canvas = GetFirstViewport();
    auto* controller =
        canvas ? dynamic_cast<CLayoutsmithController*>(canvas->GetController()) : nullptr;
    if (controller && (!controller->CheckIteratorOverlap(m_model.Children(), nullptr) ||
                       !controller->CheckSelections()))
        return FALSE; // the check has said why; the file stays as it was
    return CDocument::OnSaveDocument(path);
}

void CLayoutsmithDoc::DeleteContents() {
    m_model.Clear();
    CDocument::DeleteContents();
}

CODViewport* CLayoutsmithDoc::GetFirstViewport() const {
    for (CView* view : GetViews())
        if (auto* v = dynamic_cast<CLayoutsmithView*>(view))
            return v->GetCanvas();
    return nullptr;
}

// The grid spacing lives in the canvas but is stored with the layout. Without a view the default
// spacing is written, and on loading the one read is dropped. When loading, grid starts out as the
// canvas's current spacing.
void CLayoutsmithDoc::Serialize(platform::framework::CArchive& ar) {
    CODViewport* canvas = GetFirstViewport();
    platform::diagram::ODGridSpacing grid =
        canvas ? canvas->GetGridSpacing() : platform::diagram::ODGridSpacing{};
    if (ar.IsStoring()) {
        WriteLayout(ar, m_model, grid);
        return;
    }
    ReadLayout(ar, m_model, grid);
    if (canvas)
        canvas->SetGridSpacing(grid);
}

// The document and the model each keep a flag, and either one is enough to ask for saving.
// SetModifiedFlag clears both but sets just the document's.
BOOL CLayoutsmithDoc::IsModified() {
    return CDocument::IsModified() || m_model.IsModified();
}

void CLayoutsmithDoc::SetModifiedFlag(BOOL modified) {
    CDocument::SetModifiedFlag(modified);
    // A saved or reverted layout is clean in its model too, so closing it asks nothing.
    if (!modified)
        m_model.SetModified(false);
}

// Gives null when the view has no document or one of another class; callers have to test it.
CLayoutsmithDoc* CLayoutsmithView::GetDocument() const {
    return dynamic_cast<CLayoutsmithDoc*>(CView::GetDocument());
}

int CLayoutsmithView::OnCreate(CREATESTRUCT* cs) {
    if (CView::OnCreate(cs) == -1)
        return -1;
    using platform::printkit::kVpeDestroyWindow;
    using platform::printkit::kVpeUDOPaint;
    // The numbers of registered messages are known just at run time, so the handlers are mapped
    // here and not in a fixed table. Both messages carry the preview document in their LPARAM.
    MapMessageFn(RegisterWindowMessage(kVpeUDOPaint),
                 [this](WPARAM, LPARAM document) { return OnKitPaint(document); });
    // The notice is compared with the current preview, so the end of another document does not
    // clear m_preview. Once it is null, the next preview command opens a new window.
    MapMessageFn(RegisterWindowMessage(kVpeDestroyWindow), [this](WPARAM, LPARAM document) {
        if (reinterpret_cast<void*>(document) == m_preview)
            m_preview = nullptr;
        return LRESULT{0};
    });
    CRect client;
    GetClientRect(&client);
    // Returning -1 makes the creation of the view fail, so a view that exists has its canvas.
    if (!m_canvas.CreateCanvas(this, client, AFX_IDW_PANE_FIRST + 1))
        return -1;
    if (CLayoutsmithDoc* doc = GetDocument())
        m_canvas.SetModel(&doc->GetModel());
    return 0;
}

// Size messages can arrive while the view is still being created, before the canvas has a window.
void CLayoutsmithView::OnSize(UINT, int cx, int cy) {
    if (m_canvas.m_hWnd)
        m_canvas.MoveWindow(0, 0, cx, cy);
}

void CLayoutsmithView::OnDraw(platform::gdi::CDC* dc) {
    m_canvas.Draw(dc);
}

void CLayoutsmithView::OnPrepareDC(platform::gdi::CDC* dc, CPrintInfo* info) {
    CView::OnPrepareDC(dc, info);
    m_canvas.OnPrepareDC(dc);
}

void CLayoutsmithView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    m_canvas.OnInitialUpdate();
}

BOOL CLayoutsmithView::OnPreparePrinting(CPrintInfo* info) {
    // The layout prints as one page per model page.
    info->SetMinPage(1);
    info->SetMaxPage(1);
    return CView::OnPreparePrinting(info);
}

void CLayoutsmithView::OnPrint(platform::gdi::CDC* dc, CPrintInfo*) {
    // In this mode one unit is 0.1 mm and y grows upwards, while the model's y grows downwards,
    // hence the negated origin. With an origin of (100, 200) the window origin is (100, -200), and
    // that model point lands on the device's corner. The saved state is put back so the caller's
    // mapping is not changed.
    const int saved = dc->SaveDC();
    dc->SetMapMode(platform::gdi::MM_LOMETRIC);
    const platform::diagram::ODPoint origin = m_canvas.GetVirtualOrigin();
    dc->SetWindowOrg(origin.x, -origin.y);
    dc->SetViewportOrg(0, 0);
    m_canvas.DrawComponents(dc);
    dc->RestoreDC(saved);
}

// Input the canvas has used is reported as handled with a result of 0 and does not reach the
// view's own handlers. pResult may be null.
BOOL CLayoutsmithView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Input that reaches the view itself (keys while it has the focus) goes to the canvas
    // first.
    if (m_canvas.m_hWnd && m_canvas.OnCanvasInput(message, wParam, lParam)) {
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CView::OnWndMsg(message, wParam, lParam, pResult);
}

namespace {

constexpr UINT kFilePrint = 57607, kFilePrintPreview = 57609, kFilePrintSetup = 57606;
constexpr UINT kPrintTemplate = 162;
// PD_NOSELECTION | PD_NOPAGENUMS | PD_ENABLEPRINTTEMPLATE | PD_USEDEVMODECOPIESANDCOLLATE |
// PD_HIDEPRINTTOFILE: one page, no range.
constexpr DWORD kPrintFlags = 0x14400C;

// The printer of Print Setup, for the prints of this run.
struct SetupPrinter {
    // Both blocks are empty until Print Setup has been confirmed once.
    std::vector<uint8_t> devMode, devNames;
};
// One object for the whole process, made on first use: a printer picked in one view holds for the
// others and is forgotten when the program ends.
SetupPrinter& ChosenPrinter() {
    static SetupPrinter printer;
    return printer;
}

// The print dialog on the designer's template.
class CLayoutPrintDialog : public CPrintDialog {
public:
    CLayoutPrintDialog(BOOL setupOnly, CWnd* parent)
        : CPrintDialog(setupOnly, kPrintFlags, parent) {
        // The template is in the designer's resources, which have to be loaded before the dialog
        // is shown.
        VEXA::LAYOUTSMITH::LoadPageResources();
        m_pd.nPrintTemplateId = kPrintTemplate;
        templateId_ = kPrintTemplate;
        if (setupOnly)
            m_bAskPdfFile = false;
    }
};

// Drops the last extension: "Invoice.layout" gives "Invoice" and "a.b.layout" gives "a.b". A name
// that starts with its one dot stays whole, so the title does not become empty. A null document
// gives an empty title.
std::string TitleOf(const CDocument* doc) {
    std::string title = doc ? doc->GetTitle() : std::string();
    const size_t dot = title.rfind('.');
    return dot == std::string::npos || dot == 0 ? title : title.substr(0, dot);
}

} // namespace

// The print and setup commands show their dialogs through this function, so another one can be put
// in its place to answer without a window; it has to return IDOK for the command to go on.
std::function<intptr_t(CPrintDialog&)> CLayoutsmithView::s_RunPrintDialog =
    [](CPrintDialog& dialog) { return dialog.DoModal(); };

// Prints the layout as one page on the printer described by the two blocks. Each way of returning
// false fills why first, which OnFilePrint puts into its message.
bool CLayoutsmithView::PrintPage(const std::vector<uint8_t>& devMode,
                                 const std::vector<uint8_t>& devNames, std::string& why) {
    platform::gdi::DEVNAMES names;
    if (devNames.empty() ||
        !platform::gdi::ParseDevNames(devNames.data(), devNames.size(), names)) {
        why = "No printer was chosen.";
        return false;
    }
    platform::gdi::CDC dc;
    if (!dc.CreateDC(names.driver, names.device, names.output, &devMode)) {
        why = names.output.empty() && names.device == kPdfPrinterName
                  ? "The PDF printer was given no file name."
                  : "The printer \"" + names.device + "\" is not available.";
        return false;
    }
    // StartDoc and StartPage report failure with zero or a negative number. The page is started
    // just when the document was.
    if (dc.StartDoc(TitleOf(GetDocument())) <= 0 || dc.StartPage() <= 0) {
        why = "The printer \"" + names.device + "\" did not start the print.";
        return false;
    }
    CPrintInfo info;
    PrintTo(&dc, &info);
    // An output name means that the print went to a file, so the message names the file and not
    // the printer.
    if (dc.EndPage() <= 0 || dc.EndDoc() <= 0) {
        why = names.output.empty()
                  ? "The printer \"" + names.device + "\" did not finish the print."
                  : "The file \"" + names.output + "\" could not be written.";
        return false;
    }
    return true;
}

void CLayoutsmithView::OnFilePrint() {
    CLayoutPrintDialog dialog(FALSE, this);
    // The dialog starts with the printer from Print Setup. What is picked here serves this one
    // print and is not stored back.
    const SetupPrinter& chosen = ChosenPrinter();
    dialog.m_DevMode = chosen.devMode;
    dialog.m_DevNames = chosen.devNames;
    dialog.m_strPdfTitle = TitleOf(GetDocument());
    if (s_RunPrintDialog(dialog) != IDOK)
        return;
    std::string why;
    if (!PrintPage(dialog.m_DevMode, dialog.m_DevNames, why))
        AfxMessageBox("The layout could not be printed: " + why, MB_OK | MB_ICONEXCLAMATION);
}

void CLayoutsmithView::OnFilePrintSetup() {
    CLayoutPrintDialog dialog(TRUE, this);
    const SetupPrinter& chosen = ChosenPrinter();
    dialog.m_DevMode = chosen.devMode;
    dialog.m_DevNames = chosen.devNames;
    if (s_RunPrintDialog(dialog) != IDOK)
        return;
    // Both blocks are replaced together, since the settings in one belong to the printer named in
    // the other. Cancelling leaves the earlier choice.
    ChosenPrinter() = {dialog.m_DevMode, dialog.m_DevNames};
}

void CLayoutsmithView::OnFilePrintPreview() {
    using namespace platform::printkit;
    // A preview that is already open is brought to the front instead of opening a second one.
    if (m_preview) {
        if (CWnd* shown = VpeGetPreviewWindow(static_cast<VpeHandle>(m_preview)))
            shown->SetForegroundWindow();
        return;
    }
    CLayoutsmithDoc* doc = GetDocument();
    if (!doc)
        return;
    VpeHandle kit = VpeOpenDoc(this, "Layoutsmith: " + TitleOf(doc) + " (Preview)", 16);
    if (!kit)
        return;
    // The page of the layout, painted by this view whenever the preview shows it.
    const platform::diagram::ODPoint extent = doc->GetModel().GetExtent();
    // The preview page is as large as the model's page, so the drawn object below, placed at 0, 0
    // with the same extent, covers it fully.
    VpeSetPageWidth(kit, extent.x);
    VpeSetPageHeight(kit, extent.y);
    const SetupPrinter& chosen = ChosenPrinter();
    if (!chosen.devNames.empty()) {
        VpeSetPrinterBlocks(kit, chosen.devNames, chosen.devMode);
    } else {
        // Without a choice from Print Setup the system's default printer is used; GetDefaults
        // fetches it without showing the dialog.
        CPrintDialog defaults(FALSE, kPrintFlags, this);
        defaults.GetDefaults();
        VpeSetPrinterBlocks(kit, defaults.m_DevNames, defaults.m_DevMode);
    }
    // The kit does not draw this object itself: it sends the paint message mapped in OnCreate, and
    // OnKitPaint answers it.
    VpeCreateUDO(kit, 0, 0, extent.x, extent.y, 1);
    // Anything but 0 is a failure; the document is closed and m_preview stays null, so the command
    // can be tried again. Painting does not depend on m_preview, as the document comes with each
    // message.
    if (VpePreviewDoc(kit, nullptr, 1) != 0) {
        VpeCloseDoc(kit);
        return;
    }
    m_preview = kit;
    if (CWnd* shown = VpeGetPreviewWindow(kit))
        shown->SetForegroundWindow();
}

CWnd* CLayoutsmithView::GetPreviewWindow() const {
    return m_preview ? platform::printkit::VpeGetPreviewWindow(
                           static_cast<platform::printkit::VpeHandle>(m_preview))
                     : nullptr;
}

void CLayoutsmithView::PaintPage(platform::gdi::CDC* dc, const CRect& device) {
    CLayoutsmithDoc* doc = GetDocument();
    if (!doc || !dc)
        return;
    // The model's page onto the device rectangle: y grows downwards in the model.
    const platform::diagram::ODPoint origin = doc->GetModel().GetOrigin(),
                                     extent = doc->GetModel().GetExtent();
    // The mapping mode is set first because GDI ignores window and viewport extents in the fixed
    // modes. For a page of 2100 by 2970 with its origin at 0 and a device rectangle of 420 by 594
    // at 0, the model point (1050, 1485) is drawn at y -1485 and lands at (210, 297), the middle.
    // Both axes are scaled on their own, so the page fills the rectangle whatever its shape.
    const int saved = dc->SaveDC();
    dc->SetMapMode(platform::gdi::MM_ANISOTROPIC);
    dc->SetWindowOrg(origin.x, -origin.y);
    dc->SetWindowExt(extent.x, -extent.y);
    dc->SetViewportOrg(device.left, device.top);
    dc->SetViewportExt(device.Width(), device.Height());
    m_canvas.DrawComponents(dc);
    dc->RestoreDC(saved);
}

LRESULT CLayoutsmithView::OnKitPaint(LPARAM document) {
    using namespace platform::printkit;
    auto kit = reinterpret_cast<VpeHandle>(document);
    CRect r;
    VpeGetUDODrawRect(kit, &r);
    PaintPage(VpeGetUDODC(kit), r);
    return 0;
}

void CLayoutsmithView::OnDestroy() {
    // m_preview is emptied before the close call runs, so a destroy message sent during the
    // closing finds nothing left to clear. The preview goes before the view because its pages are
    // painted by this window.
    if (m_preview)
        platform::printkit::VpeCloseDoc(
            static_cast<platform::printkit::VpeHandle>(std::exchange(m_preview, nullptr)));
    CView::OnDestroy();
}

BOOL CLayoutsmithView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    // A non-null info means the framework is asking who handles the command, not running it; such
    // questions go on to the base class.
    if ((nID == kFilePrint || nID == kFilePrintPreview || nID == kFilePrintSetup) && !info) {
        if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
            static_cast<CCmdUI*>(pExtra)->Enable(TRUE);
            return TRUE;
        }
        if (nCode == CN_COMMAND) {
            if (nID == kFilePrint)
                OnFilePrint();
            else if (nID == kFilePrintPreview)
                OnFilePrintPreview();
            else
                OnFilePrintSetup();
            return TRUE;
        }
    }
    if (CView::OnCmdMsg(nID, nCode, pExtra, info))
        return TRUE;
    // The canvas is asked last, after the base class has declined, and just when there is a layout
    // document to work on.
    return GetDocument() && m_canvas.OnCmdMsg(nID, nCode, pExtra, info);
}

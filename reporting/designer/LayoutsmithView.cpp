#include "reporting/designer/LayoutsmithView.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/designer/LayoutsmithStrings.h"

#include "platform/crt/Format.h"
#include "platform/ui/MessageBox.h"

using namespace platform::ui;
using platform::diagram::CODComponent;
using platform::diagram::CODModel;

IMPLEMENT_DYNCREATE(CLayoutsmithDoc, CDocument)
IMPLEMENT_DYNCREATE(CLayoutsmithView, CView)

bool CLayoutsmithModel::BindComponentList(CODComponent& list) {
    using VEXA::REPORT::CDLLComponent;
    const auto& strings = VEXA::LAYOUTSMITH::LayoutsmithStrings();
    const std::string groupType = strings.Load(22131);
    const VEXA::REPORT::CComponentManager* manager = GetDesignerComponentManager();
    for (size_t i = 0; i < list.GetChildCount(); ++i) {
        CODComponent* child = list.GetChild(i);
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
        AfxMessageBox(message, MB_OK);
        // The same index is looked at again, so the next component is not skipped.
        list.RemoveChild(i--);
    }
    return true;
}

BOOL CLayoutsmithDoc::OnOpenDocument(const char* path) {
    if (!CDocument::OnOpenDocument(path))
        return FALSE;
    return m_model.BindComponents() ? TRUE : FALSE;
}

BOOL CLayoutsmithDoc::OnSaveDocument(const char* path) {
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

BOOL CLayoutsmithDoc::IsModified() {
    return CDocument::IsModified() || m_model.IsModified();
}

void CLayoutsmithDoc::SetModifiedFlag(BOOL modified) {
    CDocument::SetModifiedFlag(modified);
    // A saved or reverted layout is clean in its model too, so closing it asks nothing.
    if (!modified)
        m_model.SetModified(false);
}

CLayoutsmithDoc* CLayoutsmithView::GetDocument() const {
    return dynamic_cast<CLayoutsmithDoc*>(CView::GetDocument());
}

int CLayoutsmithView::OnCreate(CREATESTRUCT* cs) {
    if (CView::OnCreate(cs) == -1)
        return -1;
    CRect client;
    GetClientRect(&client);
    if (!m_canvas.CreateCanvas(this, client, AFX_IDW_PANE_FIRST + 1))
        return -1;
    if (CLayoutsmithDoc* doc = GetDocument())
        m_canvas.SetModel(&doc->GetModel());
    return 0;
}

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
    const int saved = dc->SaveDC();
    dc->SetMapMode(platform::gdi::MM_LOMETRIC);
    const platform::diagram::ODPoint origin = m_canvas.GetVirtualOrigin();
    dc->SetWindowOrg(origin.x, -origin.y);
    dc->SetViewportOrg(0, 0);
    m_canvas.DrawComponents(dc);
    dc->RestoreDC(saved);
}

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

BOOL CLayoutsmithView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    if (CView::OnCmdMsg(nID, nCode, pExtra, info))
        return TRUE;
    return GetDocument() && m_canvas.OnCmdMsg(nID, nCode, pExtra, info);
}

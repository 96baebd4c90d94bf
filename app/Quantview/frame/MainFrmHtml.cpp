// The main frame's client area with the HTML view (the protein-database pages) in place
// of the profile tab window.
#include "app/Quantview/database/PKHtmlView.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/views/ProfileTabWnd.h"

namespace VEXA::PEAKORA {

namespace ui = platform::ui;

// Walks the active document's views and returns the first one that casts to CPKHtmlView, or null
// without a document or such a view. ShowHtmlView relies on it to reuse an existing view instead
// of creating a second one.
CPKHtmlView* CMainFrame::GetHtmlView() {
    if (ui::CDocument* doc = GetActiveDocument())
        for (ui::CView* view : doc->GetViews())
            if (auto* html = dynamic_cast<CPKHtmlView*>(view))
                return html;
    return nullptr;
}

// The two windows take turns holding the id AFX_IDW_PANE_FIRST, by which the frame's layout finds
// the child that fills the client area. Each branch moves the id along with the visibility, and
// the closing RecalcLayout sizes whichever window now holds it.
void CMainFrame::ShowHtmlView(bool show, const std::string& url) {
    CQuantviewDoc* doc = GetActiveQuantviewDocument();
    if (!doc)
        return;
    CPKHtmlView* html = GetHtmlView();
    const bool tabs = m_pProfileTabWnd && m_pProfileTabWnd->m_hWnd;
    if (show) {
        if (!html) {
            ui::CCreateContext context;
            context.m_pNewViewClass = RUNTIME_CLASS(CPKHtmlView);
            context.m_pCurrentDoc = doc;
            context.m_pCurrentFrame = this;
            html = dynamic_cast<CPKHtmlView*>(CreateView(&context, ui::AFX_IDW_PANE_FIRST));
            if (!html)
                return;
        }
        if (tabs) {
            // The tab window is hidden and gives up the pane id before the HTML view takes it, so
            // that two children never answer to the same id.
            m_pProfileTabWnd->ShowWindow(ui::SW_HIDE);
            m_pProfileTabWnd->SetDlgCtrlID(0);
        }
        html->SetDlgCtrlID(ui::AFX_IDW_PANE_FIRST);
        html->ShowWindow(ui::SW_SHOW);
        html->OnInitialUpdate();
        if (!url.empty())
            html->NavigateToURL(url);
        CFrameWnd::SetActiveView(html);
    } else {
        if (tabs) {
            m_pProfileTabWnd->SetDlgCtrlID(ui::AFX_IDW_PANE_FIRST);
            m_pProfileTabWnd->ShowWindow(ui::SW_SHOW);
            if (CBaseView* view = m_pProfileTabWnd->GetActiveView())
                SetActiveView(view);
        }
        if (html) {
            // The frame must let go of the view before its window is destroyed, or it would keep
            // an active view that no longer exists.
            if (GetActiveView() == html)
                CFrameWnd::SetActiveView(nullptr, ui::FALSE);
            doc->RemoveView(html);
            html->DestroyWindow();
        }
    }
    RecalcLayout();
}

void CMainFrame::ShowCarrowholdView(bool show) {
    const bool visible = m_wndCarrowhold.m_hWnd && (m_wndCarrowhold.GetStyle() & ui::WS_VISIBLE);
    if (visible || !show) {
        ShowHtmlView(false, "");
        m_wndCarrowhold.RemoveLoginPage();
    } else {
        ShowHtmlView(true, "");
        // ShowHtmlView reports no result, so the view is looked up again; it is null when there
        // was no document or the creation failed.
        if (CPKHtmlView* html = GetHtmlView())
            m_wndCarrowhold.ShowLoginPage(*html);
    }
    ShowControlBar(&m_wndCarrowhold, show ? ui::TRUE : ui::FALSE, ui::FALSE);
    RecalcLayout();
}

void CMainFrame::OnToolsCarrowhold() {
    if (!GetActiveDocument() || !m_wndCarrowhold.m_hWnd)
        return;
    ShowCarrowholdView(!(m_wndCarrowhold.GetStyle() & ui::WS_VISIBLE));
}

void CMainFrame::OnUpdateToolsCarrowhold(ui::CCmdUI* cmdUI) {
    cmdUI->Enable(GetActiveDocument() != nullptr);
    cmdUI->SetCheck(m_wndCarrowhold.m_hWnd && (m_wndCarrowhold.GetStyle() & ui::WS_VISIBLE) ? 1
                                                                                            : 0);
}

} // namespace VEXA::PEAKORA

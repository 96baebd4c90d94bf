/*
 * Hosts overlaid, stacked and list views of the spectra as tabs inside a window with a drawn
 * groove. Creation hands the document context to OnCreate, which builds the views, attaches them
 * to the document and adds them as tabs. Later calls find a view by tab index: display updates go
 * to all three, while parameter changes and range queries go to the active one.
 */
#include "app/Quantview/views/ProfileTabWnd.h"

#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/ListBaseView.h"
#include "app/Quantview/views/ProfileView.h"
#include "platform/gdi/DC.h"
#include "platform/ui/PaintDC.h"

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::CRect;

// ---------------------------------------------------------------- the tab control window

void CFocusTabWnd::OnSetFocus(ui::CWnd*) {
    // Focus is passed on to the view in the active tab; the tab window keeps it when that view has
    // no window yet.
    ui::CWnd* active = nullptr;
    if (GetActiveTab(active) && active && active->m_hWnd)
        active->SetFocus();
}

// ---------------------------------------------------------------- the framed tab window

CBaseView* CQVTabWnd::GetView(int tab) const {
    if (tab < 0 || tab >= m_wndTab.GetTabCount())
        return nullptr;
    // With three tabs, 0 to 2 get this far, while -1 or 3 has already given null. A tab window
    // that is not a CBaseView also becomes null here, so callers must check the result.
    return dynamic_cast<CBaseView*>(m_wndTab.GetTabWnd(tab));
}

CBaseView* CQVTabWnd::GetActiveView() const {
    return GetView(m_wndTab.GetActiveTab());
}

void CQVTabWnd::UpdateDisplay() {
    // Hidden tabs are refreshed as well, so switching tabs does not bring up an outdated view.
    for (int tab = 0; tab < 3; ++tab)
        if (CBaseView* view = GetView(tab); view && view->m_hWnd)
            view->UpdateDisplay();
}

void CQVTabWnd::DrawObjParamsChanged(int kind) {
    CBaseView* view = GetActiveView();
    if (!view)
        return;
    if (IViewFrame* frame = GetViewFrame())
        frame->SetActiveView(view);
    view->DrawObjParamsChanged(kind);
}

bool CQVTabWnd::GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2, double& y1,
                                  double& y2) {
    // Zeroed first, so the caller gets defined values even when there is no active view.
    x1 = x2 = y1 = y2 = 0.0;
    CBaseView* view = GetActiveView();
    return view && view->GetRangeSelection(key, x1, x2, y1, y2);
}

void CQVTabWnd::OnSize(ui::UINT type, int cx, int cy) {
    ui::CWnd::OnSize(type, cx, cy);
    // Leaves one pixel at the left and right and two at the top and bottom for the groove that
    // OnPaint draws: a 200 x 100 client area gives a 198 x 96 tab control. The clamp keeps tiny
    // windows from yielding negative sizes.
    if (m_wndTab.m_hWnd)
        m_wndTab.MoveWindow(1, 2, std::max(cx - 2, 0), std::max(cy - 4, 0));
}

void CQVTabWnd::OnPaint() {
    ui::CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    auto line = [&dc](COLORREF colour, int x1, int y1, int x2, int y2) {
        gdi::CPen pen(gdi::PS_SOLID, 1, colour);
        gdi::CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
        // The old pen must go back before the local pen is destroyed, since GDI does not delete a
        // pen that is still selected.
        dc.SelectObject(old);
    };
    // A groove: shadow above and left, highlight below and right.
    const COLORREF shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
    const COLORREF light = gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
    // LineTo leaves out its end point, so running to r.right still colours the last column,
    // r.right - 1.
    line(shadow, r.left, r.top, r.right, r.top);
    line(shadow, r.left, r.bottom - 2, r.right, r.bottom - 2);
    line(shadow, r.left, r.top + 2, r.left, r.bottom - 2);
    line(light, r.left, r.top + 1, r.right, r.top + 1);
    line(light, r.left, r.bottom - 1, r.right, r.bottom - 1);
    line(light, r.right - 1, r.top + 2, r.right - 1, r.bottom - 2);
}

// ---------------------------------------------------------------- the profile tab window

CProfileTabWnd::~CProfileTabWnd() {
    // The views' windows go before the view objects.
    if (m_hWnd)
        DestroyWindow();
}

ui::BOOL CProfileTabWnd::Create(ui::CWnd* parent, const CRect& rect, ui::UINT id,
                                ui::CCreateContext* context) {
    // OnCreate runs inside CreateEx and reads the context from this member; it is cleared
    // afterwards because the caller's context need not outlive the call.
    m_pContext = context;
    const ui::BOOL made = CreateEx(
        0, nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS | ui::WS_CLIPCHILDREN,
        rect, parent, id);
    m_pContext = nullptr;
    return made;
}

bool CProfileTabWnd::GetSelectedItems(CDataDescriptorArray& keys) {
    IViewFrame* frame = GetViewFrame();
    IAnalysisListBar* bar = frame ? frame->GetAnalysisListBar() : nullptr;
    if (auto* tree = dynamic_cast<CAnalysisListBar*>(bar))
        tree->GetAllSelectedItems(keys, CAnalysisListBar::kSpectra, nullptr, false);
    else if (bar)
        bar->GetAllSelectedSpectra(keys, 0);
    // Without a frame or bar the array is untouched, so the result then reflects what it held on
    // entry.
    return !keys.IsEmpty();
}

int CProfileTabWnd::OnCreate(ui::CREATESTRUCT* cs) {
    if (CQVTabWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_wndTab.Create(this,
                         ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS | ui::WS_CLIPCHILDREN |
                             ui::TWS_TABS_ON_BOTTOM,
                         kTabControlId))
        return 0;
    m_wndTab.SetWindowPos(ui::ZOrder::Top, 0, 0, cs->cx, cs->cy, ui::SWP_SHOWWINDOW);

    ui::CDocument* doc = m_pContext ? m_pContext->m_pCurrentDoc : nullptr;
    auto overlaid = std::make_unique<CProfileSingleView>();
    auto stacked = std::make_unique<CProfileSingleView>();
    auto list = std::make_unique<CProfileListView>();
    // Takes the raw pointers before the owners move into m_views. The order here sets both the tab
    // index and the m_views index, so it must match eOverlaid and eStacked.
    const struct {
        CBaseView* view;
        int label;
    } tabs[] = {{overlaid.get(), 4546}, {stacked.get(), 4547}, {list.get(), 4548}};
    m_views = {std::move(overlaid), std::move(stacked), std::move(list)};
    for (const auto& tab : tabs) {
        if (doc)
            doc->AddView(tab.view);
        if (!tab.view->Create(nullptr, "", ui::WS_CHILD, CRect(), &m_wndTab, 0) ||
            m_wndTab.AddTab(tab.view, LoadQuantviewString(tab.label).c_str()) < 0)
            return -1;
    }
    // The cast holds because this slot was filled with a CProfileSingleView above; the flag is all
    // that sets it apart from the overlaid view.
    static_cast<CProfileSingleView*>(m_views[eStacked].get())->SetStacked(true);
    m_wndTab.ActivateTab(eOverlaid);
    if (ui::CTabControl* control = m_wndTab.GetTabControl()) {
        gdi::CFont font;
        font.CreateStockObject(gdi::DEFAULT_GUI_FONT);
        control->SetFontActiveTab(&font);
        control->SetFontSelectedTab(&font);
        control->SetFontUnselectedTab(&font);
    }
    return 0;
}

} // namespace VEXA::PEAKORA

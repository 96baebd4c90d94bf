/*
 * Draws a strip of tabs and keeps one child window visible for the selected tab. The control holds
 * the labels and the selected index; the tab window holds the window handles in the same order, so
 * both lists must change together. A click goes from the control's OnLButtonDown as a notification
 * to CTabWnd::OnNotify, which asks or tells its own parent, while ActivateTab sets the control
 * directly. Both routes end in Layout, which reads the selected index back from the control and
 * shows or hides the windows.
 */
#include "platform/ui/TabWnd.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Internals.h"

#include <algorithm>

namespace platform::ui {

namespace {

constexpr int kTabPad = 8;
constexpr int kTabSlant = 6;

LOGFONT DefaultTabFont() {
    LOGFONT f;
    f.lfHeight = -11;
    f.lfFaceName = "MS Sans Serif";
    return f;
}

int Look(int look) {
    // Keeps each look a valid index into the arrays of three: -1 becomes Normal and 7 becomes
    // Inactive.
    return std::clamp(look, 0, 2);
}

} // namespace

// ---------------------------------------------------------------- CTabControl

CTabControl::CTabControl() {
    for (LOGFONT& f : font_)
        f = DefaultTabFont();
}

CTabControl::~CTabControl() = default;

BOOL CTabControl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, nullptr, "", style | WS_CHILD, rect, parent, id);
}

int CTabControl::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    Initialize(cs->style);
    return 0;
}

void CTabControl::Initialize(DWORD) {
    for (int look = 0; look < 3; ++look) {
        // The two selected looks share the window colour, so the selected tab stands out from the
        // button-face colour of the others.
        brush_[look] = look == Normal ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
        pen_[look] = GetSysColor(COLOR_3DDKSHADOW);
        penWidth_[look] = 1;
        text_[look] = GetSysColor(COLOR_BTNTEXT);
    }
    shadow_ = GetSysColor(COLOR_BTNSHADOW);
    shadowWidth_ = 1;
}

int CTabControl::InsertTab(int index, const char* label) {
    index = std::clamp(index, 0, GetTabCount());
    labels_.insert(labels_.begin() + index, label ? label : "");
    // Keeps the same tab selected when one is put at or before it: with tab 1 selected, an insert
    // at 0 makes it 2. The first tab of an empty strip skips this, as the index is -1, and is
    // selected just below.
    if (active_ >= index)
        ++active_;
    if (active_ < 0)
        active_ = 0;
    Invalidate(FALSE);
    return index;
}

BOOL CTabControl::DeleteTab(int index) {
    if (index < 0 || index >= GetTabCount())
        return FALSE;
    labels_.erase(labels_.begin() + index);
    // With three tabs and 1 selected, deleting 0 moves the selection to 0, which is the same tab.
    // Deleting a selected last tab 2 gives 1, its left neighbour, while deleting a selected tab 0
    // leaves 0, now the next tab. Deleting the sole tab gives -1.
    if (active_ > index || active_ >= GetTabCount())
        --active_;
    if (active_ < 0 && !labels_.empty())
        active_ = 0;
    Invalidate(FALSE);
    return TRUE;
}

std::string CTabControl::GetTabLabel(int index) const {
    return index >= 0 && index < GetTabCount() ? labels_[static_cast<size_t>(index)]
                                               : std::string();
}

BOOL CTabControl::SetTabLabel(int index, const char* label) {
    if (index < 0 || index >= GetTabCount())
        return FALSE;
    labels_[static_cast<size_t>(index)] = label ? label : "";
    Invalidate(FALSE);
    return TRUE;
}

void CTabControl::SetActiveTab(int index) {
    // An index outside the strip is ignored, so -1 cannot be used to clear the selection.
    if (index < 0 || index >= GetTabCount())
        return;
    active_ = index;
    Invalidate(FALSE);
}

void CTabControl::SetActiveLook(BOOL bActive) {
    activeLook_ = bActive != 0;
    Invalidate(FALSE);
}

int CTabControl::TabWidth(int index) const {
    // The look picks the font, so selecting a tab can change its width and shift the tabs to its
    // right. A label 40 wide gives 40 + 16 + 6 = 62.
    int look = index == active_ ? (activeLook_ ? Active : Inactive) : Normal;
    return MeasureText(font_[look], labels_[static_cast<size_t>(index)]).cx + 2 * kTabPad +
           kTabSlant;
}

CRect CTabControl::GetTabRect(int index) const {
    if (index < 0 || index >= GetTabCount())
        return {};
    // Tabs lie side by side from x = 2: with widths of 62 and 50 the second one spans 64 to 114.
    int x = 2;
    for (int i = 0; i < index; ++i)
        x += TabWidth(i);
    return CRect{x, 0, x + TabWidth(index), TabHeight};
}

int CTabControl::TabFromPoint(CPoint point) const {
    for (int i = 0; i < GetTabCount(); ++i)
        if (GetTabRect(i).PtInRect(point))
            return i;
    return -1;
}

void CTabControl::SetTabBrush(int look, COLORREF colour) {
    brush_[Look(look)] = colour;
    Invalidate(FALSE);
}
void CTabControl::SetTabPen(int look, int width, COLORREF colour) {
    pen_[Look(look)] = colour;
    penWidth_[Look(look)] = width;
    Invalidate(FALSE);
}
void CTabControl::SetShadowPen(int width, COLORREF colour) {
    shadow_ = colour;
    shadowWidth_ = width;
    Invalidate(FALSE);
}
void CTabControl::SetTabTextColor(int look, COLORREF colour) {
    text_[Look(look)] = colour;
    Invalidate(FALSE);
}
BOOL CTabControl::SetTabBrush(int look, CBrush* brush) {
    gdi::LOGBRUSH lb;
    if (!brush || !brush->GetLogBrush(&lb))
        return FALSE;
    // Only the colour is copied, so the caller may delete the brush afterwards; a null brush
    // leaves the look as it was.
    SetTabBrush(look, lb.lbColor);
    return TRUE;
}
BOOL CTabControl::SetTabPen(int look, CPen* pen) {
    gdi::LOGPEN lp;
    if (!pen || !pen->GetLogPen(&lp))
        return FALSE;
    // A pen of width 0 is stored as 1 here, while the overload that takes a number stores it as
    // given.
    SetTabPen(look, std::max(1, lp.lopnWidth.x), lp.lopnColor);
    return TRUE;
}
BOOL CTabControl::SetShadowPen(CPen* pen) {
    gdi::LOGPEN lp;
    if (!pen || !pen->GetLogPen(&lp))
        return FALSE;
    SetShadowPen(std::max(1, lp.lopnWidth.x), lp.lopnColor);
    return TRUE;
}
COLORREF CTabControl::GetTabBrushColor(int look) const {
    return brush_[Look(look)];
}
COLORREF CTabControl::GetTabPenColor(int look) const {
    return pen_[Look(look)];
}
int CTabControl::GetTabPenWidth(int look) const {
    return penWidth_[Look(look)];
}
COLORREF CTabControl::GetShadowPenColor() const {
    return shadow_;
}
COLORREF CTabControl::GetTabTextColor(int look) const {
    return text_[Look(look)];
}

void CTabControl::SetFontActiveTab(CFont* font) {
    if (font)
        font->GetLogFont(&font_[Active]);
    Invalidate(FALSE);
}
void CTabControl::SetFontSelectedTab(CFont* font) {
    // The selected-tab font goes into the Inactive look: it is used for the selected tab while the
    // active look is off. A null font changes nothing but still repaints.
    if (font)
        font->GetLogFont(&font_[Inactive]);
    Invalidate(FALSE);
}
void CTabControl::SetFontUnselectedTab(CFont* font) {
    if (font)
        font->GetLogFont(&font_[Normal]);
    Invalidate(FALSE);
}
LOGFONT CTabControl::GetTabFont(int look) const {
    return font_[Look(look)];
}

void CTabControl::OnLButtonDown(UINT, CPoint point) {
    int hit = TabFromPoint(point);
    if (hit < 0 || hit == active_)
        return;
    // The handle is kept because the parent's answer to TCN_SELCHANGING may destroy this window;
    // after that no member may be touched, and IsWindow on the copy tells.
    HWND self = m_hWnd;
    NMHDR changing;
    changing.code = TCN_SELCHANGING;
    if (detail::NotifyParentNm(this, &changing) != 0 || !IsWindow(self))
        return; // refused
    // The new tab is set before TCN_SELCHANGE goes out, since the tab window's OnNotify reads it
    // back with GetActiveTab.
    SetActiveTab(hit);
    NMHDR changed;
    changed.code = TCN_SELCHANGE;
    detail::NotifyParentNm(this, &changed);
}

void CTabControl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    // The line the tabs hang from, then the tabs with the selected one drawn last (on top).
    CPen edge(0, penWidth_[Normal], pen_[Normal]);
    CPen* oldPen = dc.SelectObject(&edge);
    dc.MoveTo(0, 0);
    dc.LineTo(client.right, 0);
    dc.SelectObject(oldPen);
    std::vector<int> order;
    for (int i = 0; i < GetTabCount(); ++i)
        if (i != active_)
            order.push_back(i);
    if (active_ >= 0)
        order.push_back(active_);
    for (int i : order) {
        int look = i == active_ ? (activeLook_ ? Active : Inactive) : Normal;
        CRect r = GetTabRect(i);
        // A trapezoid, wide at the top where it hangs and narrower below: a tab from 2 to 64 with
        // height 20 has the corners (2,0), (5,19), (61,19) and (64,0).
        CPoint shape[4] = {{r.left, r.top},
                           {r.left + kTabSlant / 2, r.bottom - 1},
                           {r.right - kTabSlant / 2, r.bottom - 1},
                           {r.right, r.top}};
        CBrush brush(brush_[look]);
        CPen pen(0, penWidth_[look], pen_[look]);
        CBrush* oldBrush = dc.SelectObject(&brush);
        oldPen = dc.SelectObject(&pen);
        dc.Polygon(shape, 4);
        CPen shadowPen(0, shadowWidth_, shadow_);
        dc.SelectObject(&shadowPen);
        // The shadow runs just inside the lower edge; for the tab from 2 to 64 it goes from x = 6
        // to x = 60 at y = 18.
        dc.MoveTo(r.left + kTabSlant / 2 + 1, r.bottom - 2);
        dc.LineTo(r.right - kTabSlant / 2 - 1, r.bottom - 2);
        // The old pen and brush go back before the local ones are destroyed at the end of the
        // pass, so the device context is not left with a dead object.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        dc.SelectFont(font_[look]);
        dc.SetTextColor(text_[look]);
        dc.DrawText(labels_[static_cast<size_t>(i)], r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// ---------------------------------------------------------------- CTabWnd

CTabWnd::CTabWnd() = default;

CTabWnd::~CTabWnd() {
    // An override of CreateTabCtrl must therefore make its control with new and leave the deleting
    // to this window.
    delete m_pTabCtrl;
}

BOOL CTabWnd::Create(CWnd* parent, DWORD style, UINT id) {
    return CWnd::CreateEx(0, nullptr, "", style | WS_CHILD | WS_CLIPCHILDREN, CRect{0, 0, 0, 0},
                          parent, id);
}

BOOL CTabWnd::CreateTabCtrl(DWORD style, UINT id) {
    m_pTabCtrl = new CTabControl;
    return m_pTabCtrl->Create(style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                              CRect{}, this, id);
}

int CTabWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Only the low 16 bits of the style, where TWS_TABS_ON_BOTTOM lies, are handed down. The
    // pointer and handle are checked as well because an override may answer TRUE without having
    // made a control.
    if (!CreateTabCtrl(cs->style & 0xFFFF, 1) || !m_pTabCtrl || !m_pTabCtrl->m_hWnd)
        return -1;
    Layout();
    return 0;
}

void CTabWnd::OnDestroy() {
    // The tab control goes with the window; the object stays until the tab window's.
    CWnd::OnDestroy();
}

void CTabWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    Layout();
}

void CTabWnd::Layout() {
    if (!m_pTabCtrl || !m_pTabCtrl->m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    int strip = CTabControl::TabHeight + 2;
    // In a client area 300 high the strip of 22 starts at 278 and the tab windows fill the 278
    // above it. The max keeps positions and heights from going negative when the window is shorter
    // than the strip.
    m_pTabCtrl->MoveWindow(0, std::max(0, client.bottom - strip), client.Width(), strip);
    int active = GetActiveTab();
    for (size_t i = 0; i < tabs_.size(); ++i) {
        CWnd* w = CWnd::FromHandle(tabs_[i].wnd);
        if (!w)
            continue;
        // Hidden windows are sized too, so they already fit when their tab is selected.
        w->MoveWindow(0, 0, client.Width(), std::max(0, client.Height() - strip));
        w->ShowWindow(static_cast<int>(i) == active ? SW_SHOW : SW_HIDE);
    }
}

int CTabWnd::AddTab(CWnd* wnd, const char* label) {
    if (!wnd || !wnd->m_hWnd || !m_pTabCtrl)
        return -1;
    // The window must be a child of this one before Layout runs, as MoveWindow places a child
    // relative to its parent.
    if (wnd->GetParent() != this)
        wnd->SetParent(this);
    tabs_.push_back(Tab{wnd->m_hWnd, label ? label : ""});
    // The count already includes the entry just pushed, so count - 1 is the end of the control's
    // list. The first tab becomes the selected one inside InsertTab, and later ones stay hidden
    // until activated.
    int index = m_pTabCtrl->InsertTab(GetTabCount() - 1, label);
    Layout();
    return index;
}

CWnd* CTabWnd::AddTab(const CRuntimeClass* viewClass, const char* label, CCreateContext* context,
                      UINT nID) {
    if (!viewClass || !m_pTabCtrl)
        return nullptr;
    auto* view = dynamic_cast<CView*>(viewClass->CreateObject());
    if (!view)
        return nullptr;
    view->heap_ = true;
    CDocument* doc = context ? context->m_pCurrentDoc : nullptr;
    // The view is attached to its document before its window is made, so that code run during
    // creation can already reach the document. If the creation fails, both steps are undone by
    // hand.
    if (doc)
        doc->AddView(view);
    if (!view->CreateEx(0, nullptr, "", WS_CHILD, CRect{}, this, nID)) {
        if (view->GetDocument())
            view->GetDocument()->RemoveView(view);
        delete view;
        return nullptr;
    }
    if (AddTab(view, label) < 0) {
        // From here the view has a window and owns itself, so it is destroyed through the window
        // and not with delete.
        view->DestroyWindow();
        return nullptr;
    }
    return view;
}

BOOL CTabWnd::RemoveTab(int index) {
    if (index < 0 || index >= GetTabCount())
        return FALSE;
    // Read before the erase, because DeleteTab moves the control's selection and the comparison
    // below needs the old one.
    int active = GetActiveTab();
    if (CWnd* w = GetTabWnd(index))
        w->ShowWindow(SW_HIDE);
    tabs_.erase(tabs_.begin() + index);
    m_pTabCtrl->DeleteTab(index);
    if (index == active && GetTabCount() > 0)
        ActivateTab(std::min(index, GetTabCount() - 1));
    else
        Layout();
    return TRUE;
}

CWnd* CTabWnd::GetTabWnd(int index) const {
    return index >= 0 && index < GetTabCount()
               ? CWnd::FromHandle(tabs_[static_cast<size_t>(index)].wnd)
               : nullptr;
}

std::string CTabWnd::GetTabLabel(int index) const {
    return index >= 0 && index < GetTabCount() ? tabs_[static_cast<size_t>(index)].label
                                               : std::string();
}

int CTabWnd::GetActiveTab() const {
    return m_pTabCtrl && GetTabCount() > 0 ? m_pTabCtrl->GetActiveTab() : -1;
}

BOOL CTabWnd::GetActiveTab(CWnd*& wnd) const {
    wnd = GetTabWnd(GetActiveTab());
    return wnd != nullptr;
}

BOOL CTabWnd::ActivateTab(CWnd* wnd) {
    for (int i = 0; i < GetTabCount(); ++i)
        if (wnd && tabs_[static_cast<size_t>(i)].wnd == wnd->m_hWnd)
            return ActivateTab(i);
    return FALSE;
}

BOOL CTabWnd::ActivateTab(int index) {
    if (index < 0 || index >= GetTabCount())
        return FALSE;
    // Compared before the control is changed, so activating the present tab again lays out the
    // windows and sets the active view but sends no TCN_SELCHANGE. Unlike a click, this route does
    // not ask with TCN_SELCHANGING.
    bool changed = index != m_pTabCtrl->GetActiveTab();
    m_pTabCtrl->SetActiveTab(index);
    Layout();
    CWnd* wnd = GetTabWnd(index);
    if (auto* view = dynamic_cast<CView*>(wnd)) {
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->SetActiveView(view);
    }
    if (changed) {
        NMHDR nm;
        nm.code = TCN_SELCHANGE;
        detail::NotifyParentNm(this, &nm);
    }
    return TRUE;
}

BOOL CTabWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (m_pTabCtrl && header && header->hwndFrom == m_pTabCtrl->m_hWnd) {
        if (header->code == TCN_SELCHANGING) {
            // The tab window's parent may keep the present tab.
            NMHDR nm;
            // The parent's answer becomes the result the control sees, so a nonzero value makes
            // OnLButtonDown keep the old tab.
            nm.code = TCN_SELCHANGING;
            *pResult = detail::NotifyParentNm(this, &nm);
            return TRUE;
        }
        if (header->code == TCN_SELCHANGE) {
            // The control has taken the new tab; show its window and tell the parent.
            int index = m_pTabCtrl->GetActiveTab();
            Layout();
            if (auto* view = dynamic_cast<CView*>(GetTabWnd(index)))
                if (CFrameWnd* frame = view->GetParentFrame())
                    frame->SetActiveView(view);
            NMHDR nm;
            nm.code = TCN_SELCHANGE;
            detail::NotifyParentNm(this, &nm);
            *pResult = 0;
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

} // namespace platform::ui

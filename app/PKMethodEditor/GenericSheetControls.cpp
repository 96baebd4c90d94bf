/*
 * Extends the stock tab, sheet, page and list box controls with tabs that can be disabled, a sheet
 * nested in a page, and list items that wrap. A disabled tab is marked by its highlighted state
 * bit, which the drawing, mouse and keyboard paths all consult. The sheet attaches the extended
 * tab control to its existing tab window and offers it key messages first. The nesting page
 * forwards data exchange, apply and help requests to its inner sheet.
 */
#include "app/PKMethodEditor/GenericSheetControls.h"

#include "platform/ui/PaintDC.h"

#include <algorithm>

namespace ui = platform::ui;

namespace VEXA::PKMETHODEDITOR {

// ---------------------------------------------------------------- tab control

ui::BOOL CTabCtrlWithDisable::SubclassDlgItem(ui::UINT nID, ui::CWnd* pParent) {
    // The owner-draw style is what makes the control ask DrawItem for its tabs. If the first tab
    // is disabled, the next enabled one is activated; with none enabled the search gives -1, which
    // SetActiveTab rejects.
    if (!CTabCtrl::SubclassDlgItem(nID, pParent))
        return ui::FALSE;
    ModifyStyle(0, ui::TCS_OWNERDRAWFIXED | ui::TCS_FIXEDWIDTH);
    Invalidate();
    if (!IsTabEnabled(0))
        SetActiveTab(NextEnabledTab(0, ui::TRUE));
    return ui::TRUE;
}

void CTabCtrlWithDisable::EnableTab(int nTab, ui::BOOL bEnable) {
    // Keeping the mark in the control itself leaves no separate list to hold in step with the
    // tabs. The selection does not move, even when the current tab is the one disabled.
    SetItemState(nTab, ui::TCIS_HIGHLIGHTED, bEnable ? 0 : ui::TCIS_HIGHLIGHTED);
}

bool CTabCtrlWithDisable::IsTabEnabled(int nTab) const {
    return GetItemState(nTab, ui::TCIS_HIGHLIGHTED) == 0;
}

ui::BOOL CTabCtrlWithDisable::SetActiveTab(int nTab) {
    // Setting the selection by code sends no notices, so this sends both itself, as a click would:
    // a non-zero answer to the first cancels the change, and the second lets the parent switch
    // pages. It does not test whether the tab is enabled; the callers in the tab control pick an
    // enabled one.
    if (nTab < 0 || nTab >= GetItemCount())
        return ui::FALSE;
    ui::CWnd* parent = GetParent();
    if (!parent)
        return ui::FALSE;
    ui::NMHDR changing{};
    changing.hwndFrom = m_hWnd;
    changing.idFrom = static_cast<uintptr_t>(GetDlgCtrlID());
    changing.code = ui::TCN_SELCHANGING;
    if (parent->SendMessage(ui::WM_NOTIFY, changing.idFrom,
                            reinterpret_cast<ui::LPARAM>(&changing)) != 0)
        return ui::FALSE;
    SetCurSel(nTab);
    ui::NMHDR changed = changing;
    changed.code = ui::TCN_SELCHANGE;
    parent->SendMessage(ui::WM_NOTIFY, changed.idFrom, reinterpret_cast<ui::LPARAM>(&changed));
    return ui::TRUE;
}

int CTabCtrlWithDisable::FindEnabledTab(int nTab, ui::BOOL bWrap, int step) const {
    // Steps from nTab until an enabled tab turns up, never returning nTab itself. With four tabs,
    // 0 and 3 disabled, a start at 2 and step +1 with wrapping, it looks at 3, wraps to 0, then
    // returns 1; without wrapping it returns -1 after 3.
    const int count = GetItemCount();
    int at = nTab;
    // At most one look at each tab, whatever the start (-1 included).
    for (int looked = 0; looked < count; ++looked) {
        at += step;
        if (at >= count || at < 0) {
            if (!bWrap)
                return -1;
            at = at >= count ? 0 : count - 1;
        }
        if (at == nTab)
            return -1;
        if (IsTabEnabled(at))
            return at;
    }
    return -1;
}

int CTabCtrlWithDisable::NextEnabledTab(int nTab, ui::BOOL bWrap) const {
    return FindEnabledTab(nTab, bWrap, +1);
}

int CTabCtrlWithDisable::PrevEnabledTab(int nTab, ui::BOOL bWrap) const {
    return FindEnabledTab(nTab, bWrap, -1);
}

void CTabCtrlWithDisable::DrawItem(ui::DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->pDC)
        return;
    std::string text = GetItemText(static_cast<int>(dis->itemID));
    if (text.size() > 128)
        text.resize(128);
    ui::CRect rc = dis->rcItem;
    // Filled before the rectangle is shifted for the text, so that the whole tab area is cleared.
    dis->pDC->FillSolidRect(rc, ui::GetSysColor(ui::COLOR_BTNFACE));
    rc.OffsetRect(1, 4);
    OnDrawText(*dis->pDC, rc, text,
               IsTabEnabled(static_cast<int>(dis->itemID)) ? ui::FALSE : ui::TRUE);
}

void CTabCtrlWithDisable::OnDrawText(ui::CDC& dc, ui::CRect rc, const std::string& text,
                                     ui::BOOL bDisabled) {
    // DT_VCENTER works only together with DT_SINGLELINE.
    const ui::UINT format = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
    dc.SetBkMode(ui::TRANSPARENT);
    // A disabled text is drawn in the highlight colour first; in the other order the highlight
    // would cover the grey.
    dc.SetTextColor(ui::GetSysColor(bDisabled ? ui::COLOR_BTNHIGHLIGHT : ui::COLOR_BTNTEXT));
    dc.DrawText(text, rc, format);
    if (bDisabled) {
        // Engraved: the text again in grey, one pixel up and to the left.
        rc.OffsetRect(-1, -1);
        dc.SetTextColor(ui::GetSysColor(ui::COLOR_GRAYTEXT));
        dc.DrawText(text, rc, format);
    }
}

void CTabCtrlWithDisable::OnLButtonDown(ui::UINT nFlags, ui::CPoint point) {
    // Stored before the base handles the press, because that handling raises the selection notice
    // in which OnSelChanging tests this point.
    m_ptPress = point;
    CTabCtrl::OnLButtonDown(nFlags, point);
}

// Returning TRUE with a TRUE result blocks the change, while FALSE passes the notice on to the
// parent. GetAsyncKeyState is negative while the button is down.
ui::BOOL CTabCtrlWithDisable::OnSelChanging(ui::LRESULT* pResult) {
    // Only a change the mouse makes is hit-tested: the keys and SetActiveTab choose
    // enabled tabs themselves.
    if (ui::GetAsyncKeyState(ui::VK_LBUTTON) >= 0)
        return ui::FALSE;
    ui::TCHITTESTINFO hit;
    hit.pt = m_ptPress;
    const int tab = HitTest(&hit);
    if (tab < 0 || IsTabEnabled(tab))
        return ui::FALSE; // the parent decides
    *pResult = ui::TRUE;
    return ui::TRUE;
}

ui::BOOL CTabCtrlWithDisable::OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                                            ui::LRESULT* pResult) {
    if (message == ui::WM_NOTIFY) {
        auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
        // The sender is compared because notices from other windows can carry the same code.
        if (header && header->code == ui::TCN_SELCHANGING && header->hwndFrom == m_hWnd)
            return OnSelChanging(pResult);
        return ui::FALSE;
    }
    return CTabCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

ui::BOOL CTabCtrlWithDisable::PreTranslateMessage(ui::MSG* pMsg) {
    if (pMsg->message == ui::WM_KEYDOWN &&
        (pMsg->wParam == ui::VK_LEFT || pMsg->wParam == ui::VK_RIGHT)) {
        // Both arrows are consumed even when no enabled tab lies that way; otherwise the stock
        // control would move on to a disabled one. Arrows do not wrap, unlike the Ctrl keys below.
        const int current = GetCurSel();
        const int tab = pMsg->wParam == ui::VK_LEFT ? PrevEnabledTab(current, ui::FALSE)
                                                    : NextEnabledTab(current, ui::FALSE);
        if (tab >= 0)
            SetActiveTab(tab);
        return ui::TRUE;
    }
    return CTabCtrl::PreTranslateMessage(pMsg);
}

ui::BOOL CTabCtrlWithDisable::TranslatePropSheetMsg(ui::MSG* pMsg) {
    // Handles Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up. These report TRUE even
    // when no other tab is enabled, so the sheet's own handling cannot switch to a disabled page.
    if (pMsg->message != ui::WM_KEYDOWN || ui::GetKeyState(ui::VK_CONTROL) >= 0)
        return ui::FALSE;
    const int current = GetCurSel();
    int tab = -1;
    switch (pMsg->wParam) {
    case ui::VK_TAB:
        tab = ui::GetKeyState(ui::VK_SHIFT) < 0 ? PrevEnabledTab(current, ui::TRUE)
                                                : NextEnabledTab(current, ui::TRUE);
        break;
    case ui::VK_NEXT:
        tab = NextEnabledTab(current, ui::TRUE);
        break;
    case ui::VK_PRIOR:
        tab = PrevEnabledTab(current, ui::TRUE);
        break;
    default:
        return ui::FALSE;
    }
    if (tab >= 0)
        SetActiveTab(tab);
    return ui::TRUE;
}

// ---------------------------------------------------------------- sheet

ui::BOOL CPropertySheetWithDisable::OnInitDialog() {
    // The base goes first because the tab control has to exist before it can be subclassed. The
    // pointer comparison avoids attaching m_tabCtrl a second time.
    const ui::BOOL result = CPropertySheet::OnInitDialog();
    if (ui::CTabCtrl* tab = GetTabControl(); tab && tab != &m_tabCtrl)
        m_tabCtrl.SubclassDlgItem(static_cast<ui::UINT>(tab->GetDlgCtrlID()), this);
    return result;
}

ui::BOOL CPropertySheetWithDisable::PreTranslateMessage(ui::MSG* pMsg) {
    if (m_tabCtrl.m_hWnd && m_tabCtrl.TranslatePropSheetMsg(pMsg))
        return ui::TRUE;
    return CPropertySheet::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- pages in a page

CPropertyPagesInPage::CPropertyPagesInPage(ui::UINT nIDTemplate) : CPropertyPage(nIDTemplate) {}

ui::BOOL CPropertyPagesInPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Set before Create, which reads the flags; it leaves out the Apply button.
    // WS_EX_CONTROLPARENT lets Tab key navigation enter the inner sheet's controls.
    m_Sheet.m_psh.dwFlags |= ui::PSH_NOAPPLYNOW;
    m_Sheet.Create(this, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP, ui::WS_EX_CONTROLPARENT);
    // Only the position changes: SWP_NOSIZE makes the two zero sizes ignored. m_iVerticalOffset
    // must therefore be set before the page is initialised.
    m_Sheet.SetWindowPos(ui::ZOrder::None, 0, m_iVerticalOffset, 0, 0,
                         ui::SWP_NOSIZE | ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
    return ui::TRUE;
}

void CPropertyPagesInPage::DoDataExchange(ui::CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    // The inner sheet is created only after the base OnInitDialog returns, so an exchange during
    // that call ends here.
    if (!m_Sheet.m_hWnd)
        return;
    ui::CPropertyPage* sub = m_Sheet.GetActivePage();
    // Only the active inner page takes part, and its refusal fails the outer exchange too.
    if (sub && sub->m_hWnd && !sub->UpdateData(pDX->m_bSaveAndValidate))
        pDX->Fail();
}

ui::BOOL CPropertyPagesInPage::UpdateData(ui::BOOL bSaveAndValidate) {
    if (!CPropertyPage::UpdateData(bSaveAndValidate))
        return ui::FALSE;
    ui::CPropertyPage* sub = m_Sheet.m_hWnd ? m_Sheet.GetActivePage() : nullptr;
    // A missing sheet, page or page window counts as success, as there is nothing to refuse.
    return sub && sub->m_hWnd ? sub->UpdateData(bSaveAndValidate) : ui::TRUE;
}

ui::BOOL CPropertyPagesInPage::OnApply() {
    CPropertyPage::OnApply();
    // Inner pages without a window are skipped, having no controls to take values from.
    for (int i = 0; i < m_Sheet.GetPageCount(); ++i)
        if (ui::CPropertyPage* sub = m_Sheet.GetPage(i); sub && sub->m_hWnd)
            sub->OnApply();
    return ui::TRUE;
}

void CPropertyPagesInPage::SetSubPage(int index) {
    m_Sheet.SetActivePage(index);
}

void CPropertyPagesInPage::EnableSubPage(int index, ui::BOOL bEnable) {
    m_Sheet.m_tabCtrl.EnableTab(index, bEnable);
}

ui::BOOL CPropertyPagesInPage::OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                                        ui::LRESULT* pResult) {
    // Answered with 0 and still treated as handled when there is no inner sheet.
    if (message == ui::WM_COMMANDHELP) {
        *pResult = m_Sheet.m_hWnd ? m_Sheet.SendMessage(message, wParam, lParam) : 0;
        return ui::TRUE;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------- multi-line list box

namespace {
// DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter.
constexpr ui::UINT kLineFormat = ui::DT_WORDBREAK | ui::DT_NOPREFIX | platform::gdi::DT_NOCLIP;
constexpr ui::UINT kNoItem = 0xFFFF;
} // namespace

void CMultiLineListBox::MeasureItem(ui::MEASUREITEMSTRUCT* mis) {
    std::string text;
    GetText(static_cast<int>(mis->itemID), text);
    if (text.empty())
        return; // keeps its height
    ui::CRect client;
    // The height depends on the list's width at the time of measuring, so the list needs its final
    // width before it is filled.
    GetClientRect(&client);
    mis->itemHeight = static_cast<ui::UINT>(ui::MeasureWrappedText(this, text, client.Width()).cy);
    // The line is as wide as the list, so that it wraps where it was measured.
    mis->itemWidth = static_cast<ui::UINT>(std::max(client.Width(), 1));
}

void CMultiLineListBox::DrawItem(ui::DRAWITEMSTRUCT* dis) {
    ui::CDC& dc = *dis->pDC;
    const bool selected = (dis->itemState & ui::ODS_SELECTED) != 0;
    const ui::COLORREF background =
        ui::GetSysColor(selected ? ui::COLOR_HIGHLIGHT : ui::COLOR_WINDOW);
    const ui::COLORREF foreground =
        ui::GetSysColor(selected ? ui::COLOR_HIGHLIGHTTEXT : ui::COLOR_WINDOWTEXT);
    std::string text;
    if (dis->itemID != kNoItem)
        GetText(static_cast<int>(dis->itemID), text);
    // A change of focus alone does not repaint the text.
    if (dis->itemID != kNoItem && (dis->itemAction & (ui::ODA_DRAWENTIRE | ui::ODA_SELECT)) &&
        !text.empty()) {
        ui::CRect rc = dis->rcItem;
        dc.FillSolidRect(rc, background);
        dc.SetBkMode(ui::TRANSPARENT);
        dc.SetTextColor(foreground);
        dc.DrawText(text, &rc, kLineFormat);
        // The dividing line sits on top of each item but the first, so three items get two lines.
        if (dis->itemID > 0) {
            ui::CPen pen(platform::gdi::PS_SOLID, 1, ui::GetSysColor(ui::COLOR_WINDOWTEXT));
            ui::CPen* old = dc.SelectObject(&pen);
            dc.MoveTo(dis->rcItem.left, dis->rcItem.top);
            dc.LineTo(dis->rcItem.right, dis->rcItem.top);
            // The old pen goes back in before pen is destroyed, since a pen must not be deleted
            // while selected.
            dc.SelectObject(old);
        }
    }
    if (dis->itemState & ui::ODS_FOCUS)
        dc.DrawFocusRect(dis->rcItem);
}

void CMultiLineListBox::FillListBox(const std::string& text, char separator) {
    // Replaces the list with the pieces between separators, keeping empty ones: with ';', "a;b;"
    // gives "a", "b" and an empty item, and an empty text gives one empty item.
    ResetContent();
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        AddString(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// ---------------------------------------------------------------- activation

bool ActivateApplication(ui::HWND hWnd) {
    ui::CWnd* wnd = ui::CWnd::FromHandle(hWnd);
    if (!wnd)
        return false;
    // Restoring a minimised window counts as success without a separate request for the
    // foreground.
    if (wnd->IsIconic()) {
        wnd->ShowWindow(ui::SW_RESTORE);
        return true;
    }
    // When the window has a dialog open, that dialog is brought forward instead of the owner
    // behind it; without one, GetLastActivePopup returns the window itself.
    ui::CWnd* popup = wnd->GetLastActivePopup();
    return popup && popup->SetForegroundWindow() != ui::FALSE;
}

} // namespace VEXA::PKMETHODEDITOR

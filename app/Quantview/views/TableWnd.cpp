/*
 * Keeps a report list in a control bar in step with a method layout, which supplies the column
 * headers and stores their widths. Widths travel both ways: a column resize writes them to the
 * layout, and rebuilding the columns applies them again. Selection changes, whether notified by
 * the list or made by command, all end in ProcessSelection.
 */
#include "app/Quantview/views/TableWnd.h"

#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"

#include <string>
#include <vector>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

// Widths from 2 to 250 pass unchanged; anything else becomes 80, so 1 and 251 both give 80.
int ValidColumnWidth(int width) {
    return width < 2 || width > 250 ? 80 : width;
}

void CTableWnd::LayoutChanged() {
    // Must come first, because InsertColumns deletes the columns whose widths are read here.
    // UpdateTable comes last, since the rebuild also removes the rows.
    SaveColumnWidth();
    InsertColumns();
    UpdateTable();
}

void CTableWnd::SelectAll() {
    m_ListCtrl.SelectAll();
    // A null argument marks a selection made by command, with no change record, so overrides must
    // accept it.
    ProcessSelection(nullptr);
}

void CTableWnd::SelectNone() {
    m_ListCtrl.SelectNone();
    ProcessSelection(nullptr);
}

void CTableWnd::EditCopy() {
    if (const std::unique_ptr<ui::COleDataSource> source = m_ListCtrl.PutData())
        source->SetClipboard(this);
}

void CTableWnd::InsertColumns() {
    m_ListCtrl.DeleteAllItems();
    // The remaining columns move down after each deletion, so index 0 is deleted until none is
    // left.
    while (m_ListCtrl.GetColumnCount() > 0)
        m_ListCtrl.DeleteColumn(0);
    VEXA::PKMETHODPARAMS::CQVMethodLayoutParams* layout = GetLayoutParams();
    // Without a layout the list stays empty, with neither rows nor columns.
    if (!layout)
        return;
    std::vector<std::string> names;
    layout->GetSelectedHeaderNames(names);
    for (size_t i = 0; i < names.size(); ++i)
        m_ListCtrl.InsertColumn(static_cast<int>(i), names[i].c_str(), ui::LVCFMT_RIGHT, -1,
                                static_cast<int>(i));
    std::vector<int32_t>& widths = layout->m_aColumnWidths;
    // Stops at the shorter of the two lists: with five names and three widths, the last two
    // columns keep the width they were inserted with. Corrected widths also go back into the
    // layout.
    for (size_t i = 0; i < widths.size() && i < names.size(); ++i) {
        widths[i] = ValidColumnWidth(widths[i]);
        m_ListCtrl.SetColumnWidth(static_cast<int>(i), widths[i]);
    }
}

void CTableWnd::SaveColumnWidth() {
    VEXA::PKMETHODPARAMS::CQVMethodLayoutParams* layout = GetLayoutParams();
    if (!layout)
        return;
    // The first call comes from the creation's own sizing: the stored widths stay.
    if (m_bFirstResize) {
        // Cleared only once a layout exists; a call without one returns earlier and does not use
        // up the skip.
        m_bFirstResize = false;
        return;
    }
    layout->m_aColumnWidths.clear();
    for (int32_t i = 0; i < layout->GetNumSelectedHeader(); ++i)
        layout->m_aColumnWidths.push_back(ValidColumnWidth(m_ListCtrl.GetColumnWidth(i)));
}

int CTableWnd::OnCreate(ui::CREATESTRUCT* cs) {
    if (CControlBar::OnCreate(cs) == -1)
        return -1;
    ui::CRect client;
    GetClientRect(&client);
    if (!m_ListCtrl.Create(kListWindowStyle | ui::LVS_REPORT, client, this, GetTableWindowID()))
        return -1;
    m_ListCtrl.SetExtendedStyle(m_ListCtrl.GetExtendedStyle() | ui::LVS_EX_FULLROWSELECT);
    m_ListCtrl.ShowWindow(ui::SW_SHOW);
    // Multiple selection (the style word asks for single selection first).
    m_ListCtrl.ModifyStyle(ui::LVS_SINGLESEL, 0);
    return 0;
}

void CTableWnd::OnSize(ui::UINT nType, int cx, int cy) {
    CControlBar::OnSize(nType, cx, cy);
    // A size message can arrive before OnCreate has made the list.
    if (m_ListCtrl.m_hWnd)
        m_ListCtrl.MoveWindow(0, 0, cx, cy);
}

ui::BOOL CTableWnd::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* pResult) {
    auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
    // Both code and sender must match before lParam is read as a selection record; other
    // notifications go to the base class.
    if (header && header->code == CQVListCtrl::kSelChangedCode &&
        header->idFrom == GetTableWindowID()) {
        ProcessSelection(reinterpret_cast<ui::tagBALVSELCHANGED*>(lParam));
        if (pResult)
            *pResult = 0;
        return ui::TRUE;
    }
    return CControlBar::OnNotify(wParam, lParam, pResult);
}

ui::BOOL CTableWnd::OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                             ui::LRESULT* pResult) {
    if (message == CQVListCtrl::kColumnResized) {
        SaveColumnWidth();
        if (pResult)
            *pResult = 0;
        return ui::TRUE;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}

void CTableWnd::OnContextMenu(ui::CWnd*, ui::CPoint pos) {
    // A negative menu ID means the table has no context menu.
    if (GetMenuID() < 0)
        return;
    ui::CMenu menu;
    // The chosen command goes to the main window, not to this bar.
    if (menu.LoadMenu(static_cast<ui::UINT>(GetMenuID())))
        if (ui::CMenu* popup = menu.GetSubMenu(0))
            popup->TrackPopupMenu(ui::TPM_RIGHTBUTTON, pos.x, pos.y, ui::AfxGetMainWnd());
}

} // namespace VEXA::PEAKORA

/*
 * Turns the list's rows into clipboard text and reports selection changes and column resizing to
 * the parent window. GetHeader and GetRow build lines of the same cell form through AppendCell, so
 * headings and values line up, and PutData joins them into one text block. Both reports are sent
 * messages, so the parent has dealt with them before the list goes on.
 */
#include "app/Quantview/views/QVListCtrl.h"

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

namespace {

// "abc" becomes seven spaces, "abc" and a tab; a text of twelve characters stays whole and pushes
// its column out of line.
void AppendCell(std::string& line, const std::string& text) {
    // "%10s": right-aligned in ten characters, never cut.
    if (text.size() < 10)
        line.append(10 - text.size(), ' ');
    line += text;
    line += '\t';
}

} // namespace

std::string CQVListCtrl::GetHeader() const {
    std::string line;
    for (int column = 0; column < GetColumnCount(); ++column) {
        ui::LVCOLUMN info;
        info.mask = ui::LVCF_TEXT;
        GetColumn(column, &info);
        AppendCell(line, info.text);
    }
    return line + "\r\n";
}

std::string CQVListCtrl::GetRow(int row) const {
    std::string line;
    for (int column = 0; column < GetColumnCount(); ++column)
        AppendCell(line, GetItemText(row, column));
    return line + "\r\n";
}

std::unique_ptr<ui::COleDataSource> CQVListCtrl::PutData() const {
    std::string rows;
    if (GetSelectedCount() > 0)
        for (int row : GetSelectionOrder())
            rows += GetRow(row);
    else
        for (int row = 0; row < GetItemCount(); ++row)
            rows += GetRow(row);
    // Tested before the header is added, so a table without rows gives null and not a lone header.
    if (rows.empty())
        return nullptr;
    const std::string text = GetHeader() + rows;
    // The block is the text and five bytes more (zeros), as the system hands it out.
    std::vector<uint8_t> block(text.begin(), text.end());
    // CF_TEXT readers stop at the first zero byte, so at least one of these must follow the text.
    block.resize(text.size() + 5, 0);
    auto source = std::make_unique<ui::COleDataSource>();
    source->CacheGlobalData(ui::CF_TEXT, std::move(block));
    return source;
}

void CQVListCtrl::SelectAll() {
    if (GetItemCount() > 0)
        SelectRange(0, GetItemCount() - 1);
}

void CQVListCtrl::SelectNone() {
    DeselectAll();
}

void CQVListCtrl::NotifySelChanged(int first, int last, ui::UINT action) {
    ui::CWnd* target = GetParent();
    if (!target)
        return;
    // The structure may live on the stack because SendMessage returns only after the parent has
    // handled it.
    ui::tagBALVSELCHANGED change;
    change.hdr.hwndFrom = m_hWnd;
    change.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID());
    change.hdr.code = kSelChangedCode;
    change.iFirst = first;
    change.iLast = last;
    change.action = action;
    target->SendMessage(ui::WM_NOTIFY, static_cast<ui::WPARAM>(GetDlgCtrlID()),
                        reinterpret_cast<ui::LPARAM>(&change));
}

void CQVListCtrl::OnLButtonDown(ui::UINT nFlags, ui::CPoint point) {
    // Tested before the base call, since a drag in there moves the divider away from the pressed
    // point.
    ui::UINT flags = 0;
    HitTest(point, &flags);
    // The base tracks a divider drag until the button is released, so the widths are
    // final when it returns.
    CListCtrl::OnLButtonDown(nFlags, point);
    if ((flags & ui::LVHT_ONCOLUMNSEP) != 0)
        if (ui::CWnd* parent = GetParent())
            parent->SendMessage(kColumnResized, 0, 0);
}

} // namespace VEXA::PEAKORA

/*
 * Keeps the rows, columns and selection of a report-style list, and draws and drives them inside
 * one window, including the header, its divider drag and the in-place label edit. Mouse and key
 * handlers turn a point or key into a row, change selection, focus or scroll state, and report to
 * the parent through Notify. A row's selected flag and the selection_ index list describe the same
 * fact, so changes go through Mark, while inserting, deleting and sorting renumber selection_,
 * focus_ and anchor_. A notification handler may destroy the window or remove rows, which is why
 * several methods test IsWindow and Valid again after notifying.
 */
#include "platform/ui/ListCtrl.h"

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Internals.h"
#include "platform/ui/PaintDC.h"

#include <algorithm>
#include <numeric>

namespace platform::ui {

namespace {

// Measuring in TextWidth and drawing in OnPaint both take this font, so automatic column widths
// fit what is painted. The negative height asks for a character height rather than a cell height.
LOGFONT ListFont() {
    LOGFONT f;
    f.lfHeight = -11;
    f.lfFaceName = "MS Sans Serif";
    return f;
}

// Applied on both sides of a cell's text, so an automatic width adds it twice.
constexpr int kCellPad = 4;
constexpr int kArrowWidth = 9, kArrowHeight = 5; // the sort arrow of a header cell
// Width of the strip at the right edge that OnPaint leaves unpainted when the window has a
// vertical scroll bar.
constexpr int kScrollExtent = 16;

} // namespace

BOOL CListCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, nullptr, "", style | WS_CHILD, rect, parent, id);
}

int CListCtrl::TextWidth(const std::string& text) const {
    return MeasureText(ListFont(), text).cx;
}

// Changes only what the header draws; the rows are not sorted here. A positive order draws the
// arrow pointing up, a negative one pointing down, and 0 draws none.
void CListCtrl::SetSortIndicator(int column, int order) {
    if (column == sortColumn_ && order == sortOrder_)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    if (m_hWnd)
        Invalidate(FALSE);
}

int CListCtrl::GetSortIndicator(int* order) const {
    if (order)
        *order = sortOrder_;
    return sortColumn_;
}

// Row geometry starts from this y. It is 0 without a header, so painting, hit testing and page
// size need no separate case for that style.
int CListCtrl::HeaderBottom() const {
    return (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : HeaderHeight;
}

void CListCtrl::Redraw() {
    if (m_hWnd)
        Invalidate(FALSE);
}

// ---------------------------------------------------------------- columns

int CListCtrl::InsertColumn(int nCol, const char* heading, int nFormat, int nWidth, int nSubItem) {
    // A negative index is refused, while one past the end is lowered to the end, so the returned
    // index can differ from the one asked for.
    if (nCol < 0)
        return -1;
    nCol = std::min(nCol, GetColumnCount());
    Column c;
    c.heading = heading ? heading : "";
    c.fmt = nFormat;
    // Without an explicit subitem the column takes its own index after clamping.
    c.subItem = nSubItem < 0 ? nCol : nSubItem;
    columns_.insert(columns_.begin() + nCol, c);
    // The cells of existing rows move with their column.
    for (Row& r : rows_)
        if (static_cast<size_t>(nCol) <= r.cells.size())
            r.cells.insert(r.cells.begin() + nCol, std::string());
    // Measuring has to wait until the column and its cells are in place, because SetColumnWidth
    // reads both by index.
    if (nWidth < 0)
        SetColumnWidth(nCol, -1);
    else
        columns_[static_cast<size_t>(nCol)].width = nWidth;
    Redraw();
    return nCol;
}

// Removes the matching cell from each row too, so cell indices keep lining up with column indices.
// Rows too short to have that cell are left as they are.
BOOL CListCtrl::DeleteColumn(int nCol) {
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    columns_.erase(columns_.begin() + nCol);
    for (Row& r : rows_)
        if (static_cast<size_t>(nCol) < r.cells.size())
            r.cells.erase(r.cells.begin() + nCol);
    Redraw();
    return TRUE;
}

// The caller's mask chooses which fields are filled in; the others keep the values they came with.
BOOL CListCtrl::GetColumn(int nCol, LVCOLUMN* column) const {
    if (!column || nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    const Column& c = columns_[static_cast<size_t>(nCol)];
    if (column->mask & LVCF_FMT)
        column->fmt = c.fmt;
    if (column->mask & LVCF_WIDTH)
        column->cx = c.width;
    if (column->mask & LVCF_TEXT)
        column->text = c.heading;
    if (column->mask & LVCF_SUBITEM)
        column->iSubItem = c.subItem;
    return TRUE;
}

BOOL CListCtrl::SetColumn(int nCol, const LVCOLUMN* column) {
    if (!column || nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    Column& c = columns_[static_cast<size_t>(nCol)];
    if (column->mask & LVCF_FMT)
        c.fmt = column->fmt;
    if (column->mask & LVCF_TEXT)
        c.heading = column->text;
    if (column->mask & LVCF_SUBITEM)
        c.subItem = column->iSubItem;
    // The width comes after the heading so that a negative cx measures the new text, not the old
    // one.
    if (column->mask & LVCF_WIDTH)
        SetColumnWidth(nCol, column->cx);
    Redraw();
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const {
    return nCol >= 0 && nCol < GetColumnCount() ? columns_[static_cast<size_t>(nCol)].width : 0;
}

// A negative cx fits the column to its content, measuring the heading and each row's cell, so the
// cost grows with the number of rows. A heading of 40 pixels and a widest cell of 52 give 52 + 2 *
// 4 = 60.
BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    Column& c = columns_[static_cast<size_t>(nCol)];
    if (cx < 0) {
        int widest = TextWidth(c.heading);
        for (const Row& r : rows_)
            if (static_cast<size_t>(nCol) < r.cells.size())
                widest = std::max(widest, TextWidth(r.cells[static_cast<size_t>(nCol)]));
        cx = widest + 2 * kCellPad;
    }
    c.width = cx;
    Redraw();
    return TRUE;
}

// ---------------------------------------------------------------- rows

int CListCtrl::InsertItem(int nItem, const char* text) {
    return InsertItem(LVIF_TEXT, nItem, text, 0, 0, 0);
}

// An index past the end appends, and the index actually used is returned. Inserting at 2 with rows
// 1 and 3 selected turns selection_ into 1 and 4, since the old row 3 is now row 4.
int CListCtrl::InsertItem(UINT mask, int nItem, const char* text, UINT state, UINT stateMask,
                          LPARAM data) {
    if (nItem < 0)
        return -1;
    nItem = std::min(nItem, GetItemCount());
    Row r;
    // At least one cell exists even before any column does, so the label always has a place to be
    // stored.
    r.cells.assign(std::max<size_t>(columns_.size(), 1), std::string());
    if ((mask & LVIF_TEXT) && text)
        r.cells[0] = text;
    if (mask & LVIF_PARAM)
        r.data = static_cast<uintptr_t>(data);
    rows_.insert(rows_.begin() + nItem, std::move(r));
    // Rows at and after the new one move down by one.
    for (int& s : selection_)
        if (s >= nItem)
            ++s;
    if (focus_ >= nItem)
        ++focus_;
    if (anchor_ >= nItem)
        ++anchor_;
    // Applied after the row is in place and the other indices have moved; SetItemState can notify
    // the parent, which must be given the row's final index.
    if (mask & LVIF_STATE)
        SetItemState(nItem, state, stateMask);
    UpdateScroll();
    Redraw();
    return nItem;
}

// The row's label edit is cancelled first, while its index still names it. Selection entries,
// focus and anchor then close the gap; no selection notification is sent for the row that goes
// away.
BOOL CListCtrl::DeleteItem(int nItem) {
    if (!Valid(nItem))
        return FALSE;
    if (editItem_ == nItem)
        EndLabelEdit(true, false);
    // An edit on a later row stays open and follows that row to its new index.
    if (editItem_ > nItem)
        --editItem_;
    rows_.erase(rows_.begin() + nItem);
    // Dropping the deleted index must come before the shift: with 3 and 4 selected, deleting 3
    // removes that entry and only then turns 4 into 3.
    selection_.erase(std::remove(selection_.begin(), selection_.end(), nItem), selection_.end());
    for (int& s : selection_)
        if (s > nItem)
            --s;
    // Focus or anchor on the deleted row becomes -1, meaning none; it does not pass to a
    // neighbour.
    auto shift = [nItem](int& i) {
        if (i == nItem)
            i = -1;
        else if (i > nItem)
            --i;
    };
    shift(focus_);
    shift(anchor_);
    // UpdateScroll returns early without a window or the WS_VSCROLL style, so this clamp keeps
    // top_ within the rows in those cases as well.
    top_ = std::clamp(top_, 0, std::max(0, GetItemCount() - 1));
    UpdateScroll();
    Redraw();
    return TRUE;
}

// Clears the selection without selection notifications; an open label edit is still cancelled and
// reported.
BOOL CListCtrl::DeleteAllItems() {
    if (editItem_ >= 0)
        EndLabelEdit(true, false);
    rows_.clear();
    selection_.clear();
    focus_ = anchor_ = -1;
    top_ = 0;
    UpdateScroll();
    Redraw();
    return TRUE;
}

// Subitem 0 is accepted even when there are no columns, as it is the label. Other subitems need an
// existing column, and a short row is extended with empty cells up to the one written.
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char* text) {
    if (!Valid(nItem) || nSubItem < 0 || (nSubItem > 0 && nSubItem >= GetColumnCount()))
        return FALSE;
    Row& r = rows_[static_cast<size_t>(nItem)];
    if (static_cast<size_t>(nSubItem) >= r.cells.size())
        r.cells.resize(static_cast<size_t>(nSubItem) + 1);
    r.cells[static_cast<size_t>(nSubItem)] = text ? text : "";
    Redraw();
    return TRUE;
}

// A missing cell and an invalid row both read as an empty string, so the caller can't tell them
// apart from a blank cell.
std::string CListCtrl::GetItemText(int nItem, int nSubItem) const {
    if (!Valid(nItem) || nSubItem < 0)
        return {};
    const Row& r = rows_[static_cast<size_t>(nItem)];
    return static_cast<size_t>(nSubItem) < r.cells.size() ? r.cells[static_cast<size_t>(nSubItem)]
                                                          : std::string();
}

BOOL CListCtrl::SetItemData(int nItem, uintptr_t data) {
    if (!Valid(nItem))
        return FALSE;
    rows_[static_cast<size_t>(nItem)].data = data;
    return TRUE;
}

// The 0 returned for an invalid row looks the same as a stored 0.
uintptr_t CListCtrl::GetItemData(int nItem) const {
    return Valid(nItem) ? rows_[static_cast<size_t>(nItem)].data : 0;
}

// ---------------------------------------------------------------- selection

bool CListCtrl::Mark(int nItem, bool select) {
    Row& r = rows_[static_cast<size_t>(nItem)];
    if (r.selected == select)
        return false;
    if (select && (GetStyle() & LVS_SINGLESEL)) {
        // One row at most: the earlier one goes first, with its own notification.
        std::vector<int> old = selection_;
        // Walks a copy, because selection_ is emptied inside the loop. Flag and list are both
        // cleared before the parent hears of it, so a handler that asks sees the row as
        // deselected.
        for (int s : old) {
            rows_[static_cast<size_t>(s)].selected = false;
            selection_.clear();
            NotifySelChanged(s, s, DeselectItems);
        }
    }
    r.selected = select;
    if (select)
        selection_.push_back(nItem);
    else
        selection_.erase(std::remove(selection_.begin(), selection_.end(), nItem),
                         selection_.end());
    return true;
}

// Only bits set in mask are touched, with their new values taken from state. Index -1 applies the
// change to each row in turn, with a separate notification for each row whose selection changes.
BOOL CListCtrl::SetItemState(int nItem, UINT state, UINT mask) {
    if (nItem == -1) {
        for (int i = 0; i < GetItemCount(); ++i)
            SetItemState(i, state, mask);
        return TRUE;
    }
    if (!Valid(nItem))
        return FALSE;
    if (mask & LVIS_SELECTED) {
        bool select = (state & LVIS_SELECTED) != 0;
        if (Mark(nItem, select))
            NotifySelChanged(nItem, nItem, select ? SelectItems : DeselectItems);
    }
    if (mask & LVIS_FOCUSED) {
        if (state & LVIS_FOCUSED)
            focus_ = nItem;
        else if (focus_ == nItem)
            focus_ = -1;
    }
    Redraw();
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT mask) const {
    if (!Valid(nItem))
        return 0;
    UINT s = (rows_[static_cast<size_t>(nItem)].selected ? LVIS_SELECTED : 0) |
             (focus_ == nItem ? LVIS_FOCUSED : 0);
    return s & mask;
}

// Searches strictly after nStart, so -1 starts at the first row. When both flags are given a row
// must meet both; with neither, the next row is returned. The walk is in row order, unlike
// GetNextSelectedItem.
int CListCtrl::GetNextItem(int nStart, UINT flags) const {
    for (int i = std::max(nStart + 1, 0); i < GetItemCount(); ++i) {
        if ((flags & LVNI_SELECTED) && !rows_[static_cast<size_t>(i)].selected)
            continue;
        if ((flags & LVNI_FOCUSED) && focus_ != i)
            continue;
        return i;
    }
    return -1;
}

// A position is one past the place in the selection order, so that 0 means the end.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    return selection_.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t{1});
}

// Returns the row at the position and moves the position on. If row 5 was selected before row 2,
// the first call returns 5 and leaves place 2, and the second returns 2 and leaves null. A place
// past the end of selection_ gives -1 and ends the walk.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    auto place = reinterpret_cast<uintptr_t>(pos);
    if (place == 0 || place > selection_.size()) {
        pos = nullptr;
        return -1;
    }
    int item = selection_[place - 1];
    pos = place < selection_.size() ? reinterpret_cast<POSITION>(place + 1) : nullptr;
    return item;
}

// Marks from first towards last in either direction, so selecting 5 to 3 records the order 5, 4,
// 3. Already selected rows keep their earlier place.
void CListCtrl::SelectRange(int first, int last) {
    if (!Valid(first) || !Valid(last))
        return;
    int step = first <= last ? 1 : -1;
    int lo = -1, hi = -1;
    for (int i = first;; i += step) {
        // Tracks the lowest and highest row that really changed, so the whole range gets one
        // notification, or none if nothing changed.
        if (Mark(i, true)) {
            lo = lo < 0 ? i : std::min(lo, i);
            hi = std::max(hi, i);
        }
        if (i == last)
            break;
    }
    if (lo >= 0)
        NotifySelChanged(lo, hi, SelectItems);
    Redraw();
}

void CListCtrl::DeselectRange(int first, int last) {
    if (!Valid(first) || !Valid(last))
        return;
    int lo = std::min(first, last), hi = std::max(first, last);
    bool any = false;
    for (int i = lo; i <= hi; ++i)
        any = Mark(i, false) || any;
    if (any)
        NotifySelChanged(lo, hi, DeselectItems);
    Redraw();
}

// Spans the lowest to the highest selected row and lets Mark pass over unselected rows between
// them, which yields one notification for the lot.
void CListCtrl::DeselectAll() {
    if (selection_.empty())
        return;
    int lo = *std::min_element(selection_.begin(), selection_.end());
    int hi = *std::max_element(selection_.begin(), selection_.end());
    DeselectRange(lo, hi);
}

// A single row is reported with its index and data. A span of several rows is reported as item -1
// with lParam 0, so the parent has to query the selection itself.
void CListCtrl::NotifySelChanged(int first, int last, UINT action) {
    NMLISTVIEW nm;
    nm.iItem = first == last ? first : -1;
    nm.uChanged = LVIF_STATE;
    nm.uNewState = action == SelectItems ? LVIS_SELECTED : 0;
    nm.uOldState = action == SelectItems ? 0 : LVIS_SELECTED;
    nm.lParam = first == last && Valid(first) ? static_cast<LPARAM>(GetItemData(first)) : 0;
    Notify(nm.hdr, LVN_ITEMCHANGED);
}

// ---------------------------------------------------------------- sorting and scrolling

BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, LPARAM data) {
    if (!compare)
        return FALSE;
    // Indices are sorted rather than rows, because the old positions are needed to renumber the
    // selection, focus and anchor afterwards.
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return compare(static_cast<LPARAM>(rows_[static_cast<size_t>(a)].data),
                       static_cast<LPARAM>(rows_[static_cast<size_t>(b)].data), data) < 0;
    });
    std::vector<int> newIndex(rows_.size());
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // The inverse of order: an order of 2, 0, 1 gives newIndex[2] = 0, newIndex[0] = 1 and
        // newIndex[1] = 2. It maps an old row index to its new one.
        newIndex[static_cast<size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
    }
    rows_ = std::move(sorted);
    // Renumbered in place, so the order in which rows were selected survives the sort.
    for (int& s : selection_)
        s = newIndex[static_cast<size_t>(s)];
    if (focus_ >= 0)
        focus_ = newIndex[static_cast<size_t>(focus_)];
    if (anchor_ >= 0)
        anchor_ = newIndex[static_cast<size_t>(anchor_)];
    Redraw();
    return TRUE;
}

// Counts whole rows below the header. The result is at least 1, so paging still moves in a window
// too small for one row.
int CListCtrl::GetCountPerPage() const {
    CRect r;
    GetClientRect(&r);
    return std::max(1, (r.Height() - HeaderBottom()) / RowHeight);
}

// Scrolls as little as possible: a row above the view becomes the top one, a row below becomes the
// last full one. With a page of 10 and top_ at 0, row 12 gives 12 - 10 + 1 = 3, showing rows 3 to
// 12.
BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK) {
    if (!Valid(nItem))
        return FALSE;
    int page = GetCountPerPage();
    if (nItem < top_)
        top_ = nItem;
    else if (nItem >= top_ + page) {
        // A partly shown last row is enough when the caller allows it.
        CRect r;
        GetClientRect(&r);
        int bottom = HeaderBottom() + (nItem - top_) * RowHeight;
        if (!(bPartialOK && bottom < r.Height()))
            top_ = nItem - page + 1;
    }
    UpdateScroll();
    Redraw();
    return TRUE;
}

// The rectangle spans all columns and is relative to the scroll position, so a row scrolled out of
// view gets one above or below the client area.
BOOL CListCtrl::GetItemRect(int nItem, CRect* rect) const {
    if (!Valid(nItem) || !rect)
        return FALSE;
    int width = 0;
    for (const Column& c : columns_)
        width += c.width;
    int y = HeaderBottom() + (nItem - top_) * RowHeight;
    *rect = CRect{0, y, width, y + RowHeight};
    return TRUE;
}

// Returns a row only for a point on its columns; to the right of them the result is -1 with
// LVHT_NOWHERE. The column output is written only on a hit, so callers set it to -1 beforehand.
int CListCtrl::HitTest(CPoint point, UINT* flags, int* column) const {
    UINT f = LVHT_NOWHERE;
    int item = -1;
    if (point.y < HeaderBottom() && point.y >= 0) {
        f = LVHT_ONHEADER;
        int x = 0;
        for (int c = 0; c < GetColumnCount(); ++c) {
            int right = x + columns_[static_cast<size_t>(c)].width;
            // The divider is tested before the cell, and each divider belongs to the column on its
            // left. With widths 50 and 80, x = 50 is the divider of column 0 although column 1
            // starts there.
            if (std::abs(point.x - right) <= DividerGrip) {
                f = LVHT_ONCOLUMNSEP;
                if (column)
                    *column = c;
                break;
            }
            if (point.x >= x && point.x < right) {
                if (column)
                    *column = c;
            }
            x = right;
        }
    } else if (point.y >= HeaderBottom()) {
        int row = top_ + (point.y - HeaderBottom()) / RowHeight;
        int width = 0;
        for (const Column& c : columns_)
            width += c.width;
        if (row >= GetItemCount())
            f = LVHT_BELOW;
        else if (point.x >= 0 && point.x < width) {
            f = LVHT_ONITEM;
            item = row;
            if (column) {
                int x = 0;
                for (int c = 0; c < GetColumnCount(); ++c) {
                    // x is the right edge of column c here, so the first edge beyond the point
                    // identifies the column. A column of width 0 can't match.
                    x += columns_[static_cast<size_t>(c)].width;
                    if (point.x < x) {
                        *column = c;
                        break;
                    }
                }
            }
        }
    }
    if (flags)
        *flags = f;
    return item;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    DWORD old = extStyle_;
    extStyle_ = style;
    Redraw();
    return old;
}

// ---------------------------------------------------------------- label editing

// The edit over the label: Enter and Escape end it here, before a dialog or a sheet
// takes them as OK or Cancel, and losing the focus ends it as Enter does.
class CListCtrl::CLabelEdit : public CEdit {
public:
    // The edit refers back to its list and calls into it when it ends, so the list has to outlive
    // it.
    explicit CLabelEdit(CListCtrl& list) : list_(list) {}
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN &&
            (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
            // Enter stores and Escape cancels. Both ask for the focus to return to the list, and
            // TRUE stops the key from going further.
            list_.EndLabelEdit(pMsg->wParam == VK_ESCAPE, true);
            return TRUE;
        }
        return CEdit::PreTranslateMessage(pMsg);
    }

protected:
    void OnKillFocus(CWnd* pNewWnd) override {
        CEdit::OnKillFocus(pNewWnd);
        // The focus is already on its way to another window, so the list must not take it back.
        list_.EndLabelEdit(false, false);
    }
    // The edit frees itself once its window is gone. The list's pointer is cleared first, so a
    // later EditLabel creates a new edit instead of using a deleted one.
    void PostNcDestroy() override {
        if (list_.edit_ == this)
            list_.edit_ = nullptr;
        delete this;
    }

private:
    CListCtrl& list_;
};

// Ends a running edit, asks the parent, then places the edit control over the label and selects
// its text. Returns null if the style, a column or the row is missing, or if the parent answers
// LVN_BEGINLABELEDIT with nonzero.
CEdit* CListCtrl::EditLabel(int nItem) {
    if (!m_hWnd || !(GetStyle() & LVS_EDITLABELS) || columns_.empty())
        return nullptr;
    if (editItem_ >= 0)
        EndLabelEdit(false, false);
    HWND self = m_hWnd;
    // Ending the previous edit notified the parent, whose handler may have destroyed the window or
    // deleted the row.
    if (!IsWindow(self) || !Valid(nItem))
        return nullptr;
    std::string text = GetItemText(nItem, 0);
    NMLVDISPINFO begin;
    begin.item.iItem = nItem;
    begin.item.pszText = text.data();
    begin.item.cchTextMax = static_cast<int>(text.size() + 1);
    if (Notify(begin.hdr, LVN_BEGINLABELEDIT) != 0 || !IsWindow(self) || !Valid(nItem))
        return nullptr;
    // Scrolling comes before GetItemRect, since the rectangle depends on top_.
    EnsureVisible(nItem, FALSE);
    CRect row;
    GetItemRect(nItem, &row);
    const CRect cell{row.left, row.top, row.left + GetColumnWidth(0), row.bottom};
    // The control is created once and then only hidden between edits, so later edits just move it.
    // Whether an edit is running is told by editItem_, not by edit_.
    if (!edit_) {
        auto* edit = new CLabelEdit(*this);
        if (!edit->Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, cell, this, 1)) {
            delete edit;
            return nullptr;
        }
        edit_ = edit;
    } else {
        edit_->MoveWindow(cell);
    }
    // The label is read again because the handler of the begin notification may have changed it.
    edit_->SetWindowText(GetItemText(nItem, 0).c_str());
    editItem_ = nItem;
    edit_->ShowWindow(SW_SHOW);
    edit_->SetFocus();
    edit_->SetSel(0, -1);
    return edit_;
}

// Null while the control exists but is hidden between edits.
CEdit* CListCtrl::GetEditControl() const {
    return editItem_ >= 0 ? edit_ : nullptr;
}

void CListCtrl::EndEditLabel(BOOL bCancel) {
    EndLabelEdit(bCancel != FALSE, true);
}

// Closes the edit, reports the result and stores the text if the parent returns nonzero. keepFocus
// gives the focus back to the list, but only if the edit had it.
void CListCtrl::EndLabelEdit(bool cancel, bool keepFocus) {
    if (editItem_ < 0 || !edit_)
        return;
    const int item = editItem_;
    // Marked as ended first: hiding the edit moves the focus, which must end nothing more.
    editItem_ = -1;
    const std::string text = edit_->GetWindowText();
    // A writable copy for the parent. SetItemText later stores from this buffer, so a change made
    // there by the handler ends up in the label.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    // Has to be asked before hiding, which moves the focus.
    const bool hadFocus = GetFocus() == edit_;
    edit_->ShowWindow(SW_HIDE);
    HWND self = m_hWnd;
    if (keepFocus && hadFocus)
        SetFocus();
    NMLVDISPINFO end;
    end.item.iItem = item;
    // A null text tells the parent that the edit was cancelled.
    end.item.pszText = cancel ? nullptr : buffer.data();
    end.item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT accepted = Notify(end.hdr, LVN_ENDLABELEDIT);
    if (!IsWindow(self))
        return;
    // The row is checked again since the handler may have deleted it.
    if (!cancel && accepted && Valid(item))
        SetItemText(item, 0, buffer.data());
    Redraw();
}

// The largest useful top row is the one that still fills the last page: 30 rows with 10 to a page
// give 20. top_ is pulled into that range before the bar is set.
void CListCtrl::UpdateScroll() {
    if (!m_hWnd || !(GetStyle() & WS_VSCROLL))
        return;
    int last = std::max(0, GetItemCount() - GetCountPerPage());
    top_ = std::clamp(top_, 0, last);
    SetScrollRange(SB_VERT, 0, last, FALSE);
    SetScrollPos(SB_VERT, top_);
}

// ---------------------------------------------------------------- input

LRESULT CListCtrl::Notify(NMHDR& header, int code) {
    header.code = code;
    return detail::NotifyParentNm(this, &header);
}

// The item may be -1 for a click outside the rows. Of the mouse flags only Shift and Control are
// passed on.
void CListCtrl::SendActivate(int code, int nItem, int nSubItem, CPoint point, UINT flags) {
    NMITEMACTIVATE nm;
    nm.iItem = nItem;
    nm.iSubItem = nSubItem;
    nm.ptAction = point;
    nm.uKeyFlags = flags & (MK_SHIFT | MK_CONTROL);
    Notify(nm.hdr, code);
}

// Moves the focus without touching the selection or the anchor.
void CListCtrl::SetFocusRow(int nItem) {
    focus_ = nItem;
    EnsureVisible(nItem, FALSE);
}

// The selection gestures of the window system's list: a plain click selects the row
// alone, Ctrl toggles it, Shift selects from the anchor to it (Ctrl+Shift adds the
// range to what is selected).
void CListCtrl::ClickRow(int nItem, UINT nFlags) {
    bool single = (GetStyle() & LVS_SINGLESEL) != 0;
    bool shift = (nFlags & MK_SHIFT) && !single && Valid(anchor_);
    bool ctrl = (nFlags & MK_CONTROL) && !single;
    if (shift) {
        if (!ctrl) {
            // Rows outside the new range leave the selection; those inside stay where
            // they are in the order.
            int lo = std::min(anchor_, nItem), hi = std::max(anchor_, nItem);
            // Collected first because Mark edits selection_ while rows are being removed. With
            // anchor 3, rows 3 to 6 selected and a Shift click on 4, rows 5 and 6 are dropped, and
            // nothing new has to be selected.
            std::vector<int> outside;
            for (int s : selection_)
                if (s < lo || s > hi)
                    outside.push_back(s);
            for (int s : outside)
                if (Mark(s, false))
                    NotifySelChanged(s, s, DeselectItems);
        }
        SelectRange(anchor_, nItem);
    } else if (ctrl) {
        bool select = !rows_[static_cast<size_t>(nItem)].selected;
        if (Mark(nItem, select))
            NotifySelChanged(nItem, nItem, select ? SelectItems : DeselectItems);
        anchor_ = nItem;
    } else {
        // The other rows are deselected before the clicked one is selected. A clicked row that was
        // already selected stays so and causes no notification.
        std::vector<int> others;
        for (int s : selection_)
            if (s != nItem)
                others.push_back(s);
        for (int s : others)
            if (Mark(s, false))
                NotifySelChanged(s, s, DeselectItems);
        if (Mark(nItem, true))
            NotifySelChanged(nItem, nItem, SelectItems);
        anchor_ = nItem;
    }
    SetFocusRow(nItem);
    Redraw();
}

// The hit decides between three paths: a divider starts a drag, a header cell reports a column
// click, and anything else is a click on the rows or beside them.
void CListCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
    SetFocus();
    UINT flags = 0;
    int column = -1;
    int item = HitTest(point, &flags, &column);
    HWND self = m_hWnd;
    if (flags == LVHT_ONCOLUMNSEP && column >= 0) {
        HDITEM hd;
        hd.cxy = GetColumnWidth(column);
        NMHEADER nm;
        nm.iItem = column;
        nm.pitem = &hd;
        // A nonzero answer from the parent refuses the drag.
        if (Notify(nm.hdr, HDN_BEGINTRACK) != 0 || !IsWindow(self))
            return; // refused
        tracking_ = column;
        trackStartX_ = point.x;
        trackStartWidth_ = GetColumnWidth(column);
        // Capture keeps mouse moves coming here when the pointer leaves the window. The nested
        // loop then holds this call until EndTracking or OnDestroy ends it.
        SetCapture();
        CMessageLoop loop;
        // Points to a local object, so it must be cleared before this method returns while the
        // window lives; OnDestroy clears it otherwise.
        trackLoop_ = &loop;
        loop.Run([](long) { return FALSE; });
        if (!IsWindow(self))
            return;
        trackLoop_ = nullptr;
        // Passing the start position makes the moved distance 0, so the column returns to its
        // starting width and no width change is reported.
        if (tracking_ >= 0)
            EndTracking(true, CPoint{trackStartX_, 0}); // the loop ended otherwise
        return;
    }
    if (flags == LVHT_ONHEADER) {
        if (column < 0 || (GetStyle() & LVS_NOSORTHEADER))
            return;
        NMLISTVIEW nm;
        nm.iItem = -1;
        nm.iSubItem = column;
        nm.ptAction = point;
        Notify(nm.hdr, LVN_COLUMNCLICK);
        return;
    }
    // A plain press on the label of the row that already is the focused, selected one
    // edits the label when the button comes up.
    clickEdit_ = -1;
    if ((GetStyle() & LVS_EDITLABELS) && item >= 0 && item == focus_ &&
        rows_[static_cast<size_t>(item)].selected && column == 0 &&
        !(nFlags & (MK_SHIFT | MK_CONTROL)))
        clickEdit_ = item;
    if (item >= 0)
        ClickRow(item, nFlags);
    if (!IsWindow(self))
        return;
    SendActivate(NM_CLICK, item, column < 0 ? 0 : column, point, nFlags);
}

void CListCtrl::OnMouseMove(UINT, CPoint point) {
    if (tracking_ < 0)
        return;
    // Computed from the start of the drag rather than from the last move: a width of 80 grabbed at
    // x = 200 and now at x = 230 gives 110. Dragging far left stops at 0.
    columns_[static_cast<size_t>(tracking_)].width =
        std::max(0, trackStartWidth_ + point.x - trackStartX_);
    Redraw();
}

void CListCtrl::OnLButtonUp(UINT, CPoint point) {
    if (tracking_ >= 0)
        EndTracking(true, point);
    // Taken and reset before use, so one press can open at most one edit. The button must come up
    // on the same row's label, or nothing happens.
    const int edit = clickEdit_;
    clickEdit_ = -1;
    int column = -1;
    if (edit >= 0 && HitTest(point, nullptr, &column) == edit && column == 0)
        EditLabel(edit);
}

// Ends a divider drag: the width at the point (or the old one), the notifications, and
// the end of the tracking loop.
void CListCtrl::EndTracking(bool keep, CPoint point) {
    int column = tracking_;
    // Cleared before the capture is released and the parent is told, so that messages arriving
    // meanwhile no longer count as part of the drag.
    tracking_ = -1;
    ReleaseCapture();
    columns_[static_cast<size_t>(column)].width =
        keep ? std::max(0, trackStartWidth_ + point.x - trackStartX_) : trackStartWidth_;
    if (trackLoop_)
        trackLoop_->EndLoop(0);
    HWND self = m_hWnd;
    HDITEM hd;
    hd.cxy = GetColumnWidth(column);
    NMHEADER nm;
    nm.iItem = column;
    nm.pitem = &hd;
    Notify(nm.hdr, HDN_ENDTRACK);
    if (!IsWindow(self))
        return;
    // Sent only when the drag really altered the width; HDN_ENDTRACK goes out in either case.
    if (keep && hd.cxy != trackStartWidth_) {
        NMHEADER changed;
        changed.iItem = column;
        changed.pitem = &hd;
        Notify(changed.hdr, HDN_ITEMCHANGED);
    }
    Redraw();
}

// Ending the loop lets the waiting OnLButtonDown return; it then finds its window gone and leaves
// without touching the list.
void CListCtrl::OnDestroy() {
    if (trackLoop_)
        trackLoop_->EndLoop(0);
    trackLoop_ = nullptr;
    tracking_ = -1;
    CWnd::OnDestroy();
}

void CListCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) {
    // The button release that follows a double click must not open the label edit.
    clickEdit_ = -1;
    UINT flags = 0;
    int column = -1;
    int item = HitTest(point, &flags, &column);
    if (flags & (LVHT_ONHEADER | LVHT_ONCOLUMNSEP))
        return;
    SendActivate(NM_DBLCLK, item, column < 0 ? 0 : column, point, nFlags);
}

// The row click can notify the parent, so the window is checked before NM_RCLICK is sent.
void CListCtrl::OnRButtonDown(UINT nFlags, CPoint point) {
    SetFocus();
    UINT flags = 0;
    int column = -1;
    int item = HitTest(point, &flags, &column);
    HWND self = m_hWnd;
    // A right click on an unselected row selects it alone; on a selected one the
    // selection stays for the context menu.
    if (item >= 0 && !rows_[static_cast<size_t>(item)].selected)
        ClickRow(item, 0);
    if (!IsWindow(self))
        return;
    SendActivate(NM_RCLICK, item, column < 0 ? 0 : column, point, nFlags);
}

BOOL CListCtrl::OnMouseWheel(UINT, short zDelta, CPoint) {
    // One wheel step of 120 moves three rows, and a positive delta scrolls up. The division is
    // done in whole numbers first, so 240 moves six rows and 60 moves none.
    top_ = std::clamp(top_ - zDelta / 120 * 3, 0, std::max(0, GetItemCount() - GetCountPerPage()));
    UpdateScroll();
    Redraw();
    return TRUE;
}

// During a divider drag only Escape acts. Otherwise the parent sees the key first, and then the
// key moves the focus and, unless Ctrl is held, the selection.
void CListCtrl::OnKeyDown(UINT nChar, UINT, UINT) {
    if (tracking_ >= 0) {
        if (nChar == VK_ESCAPE)
            EndTracking(false, CPoint{});
        return;
    }
    NMLVKEYDOWN nm;
    nm.wVKey = static_cast<uint16_t>(nChar);
    HWND self = m_hWnd;
    Notify(nm.hdr, LVN_KEYDOWN);
    // The handler may have destroyed the window or emptied the list; the cases below rely on at
    // least one row.
    if (!IsWindow(self) || rows_.empty())
        return;
    if (nChar == VK_F2) {
        if (Valid(focus_))
            EditLabel(focus_);
        return;
    }
    int next = focus_;
    switch (nChar) {
    case VK_UP:
        next = std::max(0, focus_ - 1);
        break;
    case VK_DOWN:
        // Without a focused row focus_ is -1, so Down lands on row 0.
        next = std::min(GetItemCount() - 1, focus_ + 1);
        break;
    case VK_HOME:
        next = 0;
        break;
    case VK_END:
        next = GetItemCount() - 1;
        break;
    case VK_PRIOR:
        next = std::max(0, focus_ - GetCountPerPage());
        break;
    case VK_NEXT:
        next = std::min(GetItemCount() - 1, focus_ + GetCountPerPage());
        break;
    default:
        return;
    }
    if (next < 0)
        next = 0;
    UINT flags = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        flags |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) {
        // Ctrl with an arrow moves the focus only.
        SetFocusRow(next);
        Redraw();
        return;
    }
    // Reuses the mouse rules: a plain key selects the new row alone, and Shift extends the
    // selection from the anchor.
    ClickRow(next, flags);
}

// The cases may push top_ out of range; the clamp after the switch corrects them all.
void CListCtrl::OnVScroll(UINT nSBCode, UINT nPos, CWnd*) {
    int last = std::max(0, GetItemCount() - GetCountPerPage());
    switch (nSBCode) {
    case SB_LINEUP:
        --top_;
        break;
    case SB_LINEDOWN:
        ++top_;
        break;
    case SB_PAGEUP:
        top_ -= GetCountPerPage();
        break;
    case SB_PAGEDOWN:
        top_ += GetCountPerPage();
        break;
    case SB_TOP:
        top_ = 0;
        break;
    case SB_BOTTOM:
        top_ = last;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        top_ = static_cast<int>(nPos);
        break;
    default:
        return;
    }
    top_ = std::clamp(top_, 0, last);
    UpdateScroll();
    Redraw();
}

// A taller window fits more rows and lowers the largest allowed top row, so top_ may have to move
// up.
void CListCtrl::OnSize(UINT, int, int) {
    UpdateScroll();
}

// ---------------------------------------------------------------- painting

void CListCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (GetStyle() & WS_VSCROLL)
        client.right -= kScrollExtent;
    dc.FillSolidRect(client, GetSysColor(COLOR_WINDOW));
    dc.SelectFont(ListFont());
    dc.SetBkMode(TRANSPARENT);
    // The format is compared as a whole value, so anything other than plain right or center is
    // drawn left-aligned.
    auto align = [](int fmt) -> UINT {
        return (fmt == LVCFMT_RIGHT    ? DT_RIGHT
                : fmt == LVCFMT_CENTER ? DT_CENTER
                                       : DT_LEFT) |
               DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    };
    int header = HeaderBottom();
    if (header > 0) {
        int x = 0;
        dc.FillSolidRect(CRect{0, 0, client.right, header}, GetSysColor(COLOR_BTNFACE));
        dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
        for (const Column& c : columns_) {
            CRect cell{x, 0, x + c.width, header};
            dc.Draw3dRect(cell, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            CRect text{cell.left + kCellPad, 0, cell.right - kCellPad, header};
            // The pointer difference is the column's index. Cells of 27 pixels or less show no
            // arrow, leaving the space to the text.
            if (&c - columns_.data() == sortColumn_ && sortOrder_ != 0 &&
                cell.Width() > 3 * kArrowWidth) {
                // A small filled triangle at the cell's left end; the text gives way.
                const int top = (header - kArrowHeight) / 2;
                for (int row = 0; row < kArrowHeight; ++row) {
                    // Each line of the triangle is 9 - 2 * inset wide. For a positive order the
                    // inset runs from 4 to 0, giving widths 1, 3, 5, 7, 9 and a tip at the top; a
                    // negative order reverses this.
                    const int inset = sortOrder_ > 0 ? kArrowHeight - 1 - row : row;
                    dc.FillSolidRect(CRect{cell.left + kCellPad + inset, top + row,
                                           cell.left + kCellPad + kArrowWidth - inset,
                                           top + row + 1},
                                     GetSysColor(COLOR_BTNTEXT));
                }
                text.left += kArrowWidth + kCellPad;
            }
            dc.DrawText(c.heading, text, align(c.fmt) | DT_END_ELLIPSIS);
            x += c.width;
        }
    }
    bool focused = GetFocus() == this;
    // A disabled list shows its rows in grey text.
    const bool enabled = IsWindowEnabled() != FALSE;
    for (int i = top_; i < GetItemCount(); ++i) {
        int y = header + (i - top_) * RowHeight;
        // Rows go downwards, so the first one starting below the client area ends the painting.
        if (y >= client.bottom)
            break;
        const Row& r = rows_[static_cast<size_t>(i)];
        // Without the focus, selected rows are marked only under LVS_SHOWSELALWAYS, and then in
        // the button colour instead of the highlight colour.
        bool shown = r.selected && (focused || (GetStyle() & LVS_SHOWSELALWAYS));
        int x = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const Column& col = columns_[c];
            CRect cell{x, y, x + col.width, y + RowHeight};
            // Only the label cell is highlighted unless the full-row style is set.
            bool highlight = shown && (c == 0 || (extStyle_ & LVS_EX_FULLROWSELECT));
            if (highlight)
                dc.FillSolidRect(cell, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            dc.SetTextColor(GetSysColor(!enabled               ? COLOR_GRAYTEXT
                                        : highlight && focused ? COLOR_HIGHLIGHTTEXT
                                                               : COLOR_WINDOWTEXT));
            CRect text{cell.left + kCellPad, y, cell.right - kCellPad, y + RowHeight};
            // A row may have fewer cells than there are columns; the missing ones are drawn blank.
            dc.DrawText(c < r.cells.size() ? r.cells[c] : std::string(), text,
                        align(col.fmt) | DT_END_ELLIPSIS);
            if (extStyle_ & LVS_EX_GRIDLINES)
                dc.Draw3dRect(cell, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
            x += col.width;
        }
        // Drawn after the cells so that their backgrounds don't cover it. By now x is the sum of
        // the column widths, so the frame surrounds the whole row.
        if (focused && i == focus_) {
            CBrush frame(GetSysColor(COLOR_WINDOWTEXT));
            dc.FrameRect(CRect{0, y, x, y + RowHeight}, &frame);
        }
    }
}

} // namespace platform::ui

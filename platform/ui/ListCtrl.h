#pragma once
// The report list control: rows of cells under a header of columns, item data per row,
// a multiple selection that remembers the order in which the rows were selected, sorting
// by a comparison callback, and the notifications of the window system's list view
// (WM_NOTIFY to the parent: LVN_ITEMCHANGED, LVN_COLUMNCLICK, LVN_KEYDOWN, NM_CLICK,
// NM_DBLCLK, NM_RCLICK, and HDN_BEGINTRACK / HDN_ENDTRACK / HDN_ITEMCHANGED while a
// column is resized with the mouse; LVN_BEGINLABELEDIT / LVN_ENDLABELEDIT around an
// in-place edit of a row's label). As the window system's header does, a press on a
// column divider tracks the mouse in a loop of its own until the button is released
// (Escape gives the old width back), so the width is final when the press's handler
// returns.
//
// The control draws itself through the drawing layer; rows and header have fixed
// heights (RowHeight, HeaderHeight) so that positions are the same on every screen.

#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace platform::ui {

// List styles (the low word of the window style).
inline constexpr DWORD LVS_REPORT = 0x0001, LVS_SINGLESEL = 0x0004, LVS_SHOWSELALWAYS = 0x0008,
                       LVS_NOLABELWRAP = 0x0080, LVS_EDITLABELS = 0x0200,
                       LVS_NOCOLUMNHEADER = 0x4000, LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001, LVS_EX_FULLROWSELECT = 0x0020;
// Item states.
inline constexpr UINT LVIS_FOCUSED = 0x0001, LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIF_TEXT = 0x0001, LVIF_PARAM = 0x0004, LVIF_STATE = 0x0008;
inline constexpr UINT LVNI_ALL = 0x0000, LVNI_FOCUSED = 0x0001, LVNI_SELECTED = 0x0002;
// Column formats and masks.
inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
inline constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
// Hit-test flags. LVHT_ONCOLUMNSEP: on the divider at the right edge of a column in the
// header (the place where a drag resizes the column); LVHT_ONHEADER: elsewhere on it.
inline constexpr UINT LVHT_NOWHERE = 0x0001, LVHT_ONITEMLABEL = 0x0004, LVHT_ONITEM = 0x000E,
                      LVHT_BELOW = 0x0010, LVHT_ONHEADER = 0x0400, LVHT_ONCOLUMNSEP = 0x0800;
// Notifications.
inline constexpr int LVN_ITEMCHANGED = -101, LVN_COLUMNCLICK = -108, LVN_KEYDOWN = -155,
                     LVN_BEGINLABELEDIT = -105, LVN_ENDLABELEDIT = -106, HDN_ITEMCHANGED = -301,
                     HDN_BEGINTRACK = -306, HDN_ENDTRACK = -307;
inline constexpr UINT HDI_WIDTH = 0x0001;

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    std::string text;
    int iSubItem = 0;
};

// LVN_ITEMCHANGED, LVN_COLUMNCLICK: iItem -1 when a change concerns several rows.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    CPoint ptAction;
    LPARAM lParam = 0;
};
// NM_CLICK, NM_DBLCLK, NM_RCLICK.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    CPoint ptAction;
    UINT uKeyFlags = 0; // MK_SHIFT, MK_CONTROL
};
// LVN_BEGINLABELEDIT, LVN_ENDLABELEDIT: the row and its text. At the end pszText is the
// edited text in a buffer of cchTextMax bytes that the parent may change in place, or
// null when the edit was cancelled.
struct LVITEM {
    UINT mask = LVIF_TEXT;
    int iItem = -1;
    int iSubItem = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    LPARAM lParam = 0;
};
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};
struct NMLVKEYDOWN {
    NMHDR hdr;
    uint16_t wVKey = 0;
    UINT flags = 0;
};
struct HDITEM {
    UINT mask = HDI_WIDTH;
    int cxy = 0;
};
// HDN_*: the column and its width. The list sends them to its own parent, with the
// list's window and id in the header, so that a parent maps them by the list's id.
struct NMHEADER {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    HDITEM* pitem = nullptr;
};

// A selection change reported as one range of rows (the table windows' notification,
// sent by lists that override NotifySelChanged): the list's window and id in the
// header, the first and the last row, and the action (CListCtrl::SelAction).
struct tagBALVSELCHANGED {
    NMHDR hdr;
    int iFirst = -1;
    int iLast = -1;
    UINT action = 0;
};

// An iterator over the selected rows (GetFirstSelectedItemPosition).
using POSITION = struct __POSITION*;

// The comparison of two rows by their item data (and the caller's value): negative when
// the first sorts before the second.
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

class CEdit;

class CListCtrl : public CWnd {
public:
    static constexpr int RowHeight = 17;
    static constexpr int HeaderHeight = 20;
    // The width around a divider that counts as on it.
    static constexpr int DividerGrip = 3;

    // The selection actions NotifySelChanged reports.
    enum SelAction : UINT { SelectItems = 1, DeselectItems = 2 };

    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    // Columns.
    int InsertColumn(int nCol, const char* heading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnCount() const { return static_cast<int>(columns_.size()); }
    BOOL GetColumn(int nCol, LVCOLUMN* column) const;
    BOOL SetColumn(int nCol, const LVCOLUMN* column);
    int GetColumnWidth(int nCol) const;
    // -1 fits the column to its widest text (heading included).
    BOOL SetColumnWidth(int nCol, int cx);

    // Rows. InsertItem answers the new row's index (-1 on failure); a row beyond the end
    // is appended.
    int InsertItem(int nItem, const char* text);
    int InsertItem(UINT mask, int nItem, const char* text, UINT state, UINT stateMask, LPARAM data);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    BOOL SetItemText(int nItem, int nSubItem, const char* text);
    std::string GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, uintptr_t data);
    uintptr_t GetItemData(int nItem) const;
    // LVIS_SELECTED and LVIS_FOCUSED; nItem -1 changes every row.
    BOOL SetItemState(int nItem, UINT state, UINT mask);
    UINT GetItemState(int nItem, UINT mask) const;
    // The next row after nStart (-1: from the first) with the flags (LVNI_SELECTED,
    // LVNI_FOCUSED), or -1.
    int GetNextItem(int nStart, UINT flags) const;

    // The selection, in the order the rows were selected.
    UINT GetSelectedCount() const { return static_cast<UINT>(selection_.size()); }
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    const std::vector<int>& GetSelectionOrder() const { return selection_; }
    // Selects the rows first..last (either order) after the present selection, in that
    // order; DeselectRange clears them. Both notify through NotifySelChanged.
    void SelectRange(int first, int last);
    void DeselectRange(int first, int last);
    void DeselectAll();

    // Sorts the rows by the callback on their item data; the selection keeps its rows
    // and its order.
    BOOL SortItems(PFNLVCOMPARE compare, LPARAM data);
    // The arrow in the header of the column the rows are sorted by: order 1 ascending
    // (pointing up), -1 descending, 0 or a column of -1 for none.
    void SetSortIndicator(int column, int order);
    int GetSortIndicator(int* order = nullptr) const;

    // Scrolling.
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int GetTopIndex() const { return top_; }
    int GetCountPerPage() const;
    BOOL GetItemRect(int nItem, CRect* rect) const;
    // The row under the client point, or -1, with the LVHT_* flags; on the header the
    // column goes to *column (when given).
    int HitTest(CPoint point, UINT* flags = nullptr, int* column = nullptr) const;

    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const { return extStyle_; }

    // In-place editing of a row's label (its first column) in a list with
    // LVS_EDITLABELS: started by F2 on the focused row, by a click on the label of the
    // row that already was the focused, selected one, or by EditLabel. A nonzero answer
    // to LVN_BEGINLABELEDIT refuses it. Enter, or the edit losing the focus, ends it
    // with LVN_ENDLABELEDIT carrying the new text; a nonzero answer makes that text (as
    // the parent may have changed it) the label. Escape ends it with a null text and
    // the label stays. EditLabel answers the edit, or null when no edit began.
    CEdit* EditLabel(int nItem);
    CEdit* GetEditControl() const;
    // Ends a running edit as Enter (FALSE) or Escape (TRUE) does.
    void EndEditLabel(BOOL bCancel);

protected:
    // A change of the selection state of the rows first..last (inclusive) by one
    // action. The base sends LVN_ITEMCHANGED to the parent (iItem -1 for several rows).
    virtual void NotifySelChanged(int first, int last, UINT action);

    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;

private:
    struct Column {
        std::string heading;
        int fmt = LVCFMT_LEFT;
        int width = 80;
        int subItem = 0;
    };
    struct Row {
        std::vector<std::string> cells;
        uintptr_t data = 0;
        bool selected = false;
    };
    bool Valid(int nItem) const { return nItem >= 0 && nItem < GetItemCount(); }
    int HeaderBottom() const;
    int TextWidth(const std::string& text) const;
    // Selects or deselects one row, keeping the order; true when it changed.
    bool Mark(int nItem, bool select);
    void ClickRow(int nItem, UINT nFlags);
    void SetFocusRow(int nItem);
    LRESULT Notify(NMHDR& header, int code);
    void SendActivate(int code, int nItem, int nSubItem, CPoint point, UINT flags);
    void UpdateScroll();
    void Redraw();

    std::vector<Column> columns_;
    int sortColumn_ = -1;
    int sortOrder_ = 0;
    std::vector<Row> rows_;
    std::vector<int> selection_; // rows in the order they were selected
    int focus_ = -1;
    int anchor_ = -1;
    int top_ = 0;
    DWORD extStyle_ = 0;
    int tracking_ = -1; // column whose divider is dragged
    int trackStartX_ = 0;
    int trackStartWidth_ = 0;
    class CMessageLoop* trackLoop_ = nullptr;
    void EndTracking(bool keep, CPoint point);

    class CLabelEdit;
    void EndLabelEdit(bool cancel, bool keepFocus);
    CLabelEdit* edit_ = nullptr; // made on the first edit, a child that goes with the list
    int editItem_ = -1;          // the row being edited, -1 while none is
    int clickEdit_ = -1;         // a press on the focused row's label: edit it on release
};

} // namespace platform::ui

#pragma once
// The tree control with multiple selection: items with text, images, a state image
// (check boxes), bold text and item data; expand and collapse; a caret item (the one
// with the keyboard focus, the end of range selections); range selection with Shift,
// toggling with Ctrl; the selected items in the order they were selected. Item handles
// grow with creation: an item made later has a larger handle than every earlier one.
//
// Notifications (WM_NOTIFY to the parent): TVN_SELCHANGING (non-zero refuses a single
// selection), TVN_SELCHANGED after every change of the selection, TVN_ITEMEXPANDING
// (non-zero refuses), TVN_ITEMEXPANDED, TVN_DELETEITEM, TVN_KEYDOWN, NM_CLICK, NM_DBLCLK,
// NM_RCLICK. Rows have a fixed height (RowHeight) and indent (Indent).

#include "platform/gdi/ImageList.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

struct TREEITEM__;
using HTREEITEM = TREEITEM__*;
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));

inline constexpr DWORD TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004,
                       TVS_SHOWSELALWAYS = 0x0020;
inline constexpr UINT TVIS_SELECTED = 0x0002, TVIS_BOLD = 0x0010, TVIS_EXPANDED = 0x0020,
                      TVIS_OVERLAYMASK = 0x0F00, TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) {
    return i << 12;
}
// The overlay image (1 to 15) drawn over the item's image, as its normal image list maps it.
constexpr UINT INDEXTOOVERLAYMASK(UINT i) {
    return i << 8;
}
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
inline constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
inline constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3,
                      TVGN_CHILD = 0x4, TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6,
                      TVGN_PREVIOUSVISIBLE = 0x7, TVGN_CARET = 0x9;
inline constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
inline constexpr UINT TVHT_NOWHERE = 0x0001, TVHT_ONITEMICON = 0x0002, TVHT_ONITEMLABEL = 0x0004,
                      TVHT_ONITEMINDENT = 0x0008, TVHT_ONITEMBUTTON = 0x0010,
                      TVHT_ONITEMRIGHT = 0x0020, TVHT_ONITEMSTATEICON = 0x0040,
                      TVHT_ONITEM = 0x0046;
// Causes of a selection change.
inline constexpr UINT TVC_UNKNOWN = 0x0, TVC_BYMOUSE = 0x1, TVC_BYKEYBOARD = 0x2;
inline constexpr int TVN_SELCHANGING = -401, TVN_SELCHANGED = -402, TVN_ITEMEXPANDING = -405,
                     TVN_ITEMEXPANDED = -406, TVN_DELETEITEM = -409, TVN_KEYDOWN = -412;

struct TVITEM {
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    uintptr_t lParam = 0;
};
// TVN_*: action is TVC_* for selection changes and TVE_* for expansion.
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    CPoint ptDrag;
};
struct NMTVKEYDOWN {
    NMHDR hdr;
    uint16_t wVKey = 0;
    UINT flags = 0;
};

class CTreeCtrl : public CWnd {
public:
    static constexpr int RowHeight = 18;
    static constexpr int Indent = 19;
    static constexpr int ImageSize = 16;

    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // Off: at most one item is selected (it is the caret item), as a plain tree.
    void EnableMultiSelect(BOOL bEnable = TRUE) { multi_ = bEnable != 0; }
    BOOL IsMultiSelect() const { return multi_; }

    // Items. parent TVI_ROOT (or null) for a top-level item; after TVI_LAST, TVI_FIRST
    // or a sibling. Null when the parent or the sibling is no item of the tree.
    HTREEITEM InsertItem(const char* text, int image, int selectedImage,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST) {
        return InsertItem(text, 0, 0, parent, after);
    }
    // Removes the item with its subtree (TVN_DELETEITEM for each, children first).
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    UINT GetCount() const { return static_cast<UINT>(count_); }
    // Grows with every change of the items, their values, expansion or the selection: what a
    // caller derives from the tree holds while the number stands still.
    uint64_t GetChangeCount() const { return changes_; }
    BOOL IsItem(HTREEITEM item) const { return Find(item) != nullptr; }

    // Relations.
    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    // Visible items: those whose ancestors are all expanded, in tree order.
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;

    // Item values.
    BOOL SetItemText(HTREEITEM item, const char* text);
    std::string GetItemText(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, uintptr_t data);
    uintptr_t GetItemData(HTREEITEM item) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    // TVIS_BOLD, TVIS_EXPANDED (no notification), TVIS_SELECTED (as SetItemSelected), the
    // state image index in TVIS_STATEIMAGEMASK and the overlay in TVIS_OVERLAYMASK.
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    gdi::CImageList* SetImageList(gdi::CImageList* list, int which);
    gdi::CImageList* GetImageList(int which) const {
        return which == TVSIL_STATE ? stateImages_ : images_;
    }

    // Expansion: TVN_ITEMEXPANDING first (refusable), then TVN_ITEMEXPANDED. Collapsing
    // deselects nothing; hidden items keep their selection.
    BOOL Expand(HTREEITEM item, UINT code);
    // Expands the ancestors and scrolls the item into view.
    BOOL EnsureVisible(HTREEITEM item);

    // Selection. SelectItem is the plain tree's: the item alone becomes selected and the
    // caret (null clears the selection); TVN_SELCHANGING may refuse it.
    BOOL SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const { return caret_; }
    HTREEITEM GetCaretItem() const { return caret_; }
    // Adds the item to the selection as caret item (the anchor of later Shift ranges).
    // An item that is already selected moves to the end of the selection order.
    BOOL SelectAsCaret(HTREEITEM item);
    // Selects or deselects one item, leaving the others and the caret.
    BOOL SetItemSelected(HTREEITEM item, BOOL bSelect);
    BOOL IsSelected(HTREEITEM item) const;
    // Every visible item from the upper to the lower of the two ends, inclusive, each
    // selected as caret item in that order (so the caret ends on the lower end), after
    // the present selection.
    BOOL SelectRange(HTREEITEM from, HTREEITEM to);
    void DeselectAll();
    // The selected items in selection order.
    const std::vector<HTREEITEM>& GetSelectedItems() const { return selection_; }
    UINT GetSelectedCount() const { return static_cast<UINT>(selection_.size()); }
    HTREEITEM GetFirstSelectedItem() const {
        return selection_.empty() ? nullptr : selection_.front();
    }
    HTREEITEM GetNextSelectedItem(HTREEITEM item) const;

    // Geometry.
    BOOL GetItemRect(HTREEITEM item, CRect* rect, BOOL bTextOnly) const;
    HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
    UINT GetVisibleCount() const;
    HTREEITEM GetTopItem() const { return top_; }

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;

private:
    struct Node {
        std::string text;
        int image = 0;
        int selectedImage = 0;
        uintptr_t data = 0;
        UINT state = 0; // TVIS_BOLD, TVIS_EXPANDED, state image
        bool selected = false;
        HTREEITEM parent = nullptr;
        std::vector<HTREEITEM> children;
        size_t place = 0; // among its siblings: SiblingsOf(parent)[place] is this item
    };
    Node* Find(HTREEITEM item);
    const Node* Find(HTREEITEM item) const;
    std::vector<HTREEITEM>& SiblingsOf(HTREEITEM parent);
    const std::vector<HTREEITEM>& SiblingsOf(HTREEITEM parent) const;
    void Renumber(const std::vector<HTREEITEM>& siblings, size_t from);
    bool IsShown(HTREEITEM item) const;
    int Depth(HTREEITEM item) const;
    // The visible items in order, and the place of one among them (-1 when hidden).
    std::vector<HTREEITEM> VisibleItems() const;
    int VisibleIndex(HTREEITEM item) const;
    bool Mark(HTREEITEM item, bool select);
    void Changed(HTREEITEM oldCaret, UINT action);
    LRESULT Notify(NMHDR& header, int code);
    void Erase(HTREEITEM item);
    void Click(HTREEITEM item, UINT nFlags, UINT action);
    void ScrollTo(int firstVisibleIndex);
    void UpdateScroll();
    void Redraw();

    // The nodes by handle: the handle of nodes_[i] is first_ + i. A removed item leaves an
    // empty slot (handles are never reused); the empty slots at the front (lead_ of them)
    // are dropped once they are half of all. A handle reaches its node in one step: the
    // menu updates ask the tree thousands of times a pass.
    std::vector<std::unique_ptr<Node>> nodes_;
    uintptr_t first_ = 1;
    size_t lead_ = 0;
    size_t count_ = 0;
    uint64_t changes_ = 0;
    std::vector<HTREEITEM> roots_;
    std::vector<HTREEITEM> selection_;
    HTREEITEM caret_ = nullptr;
    HTREEITEM top_ = nullptr;
    uintptr_t next_ = 1;
    bool multi_ = false;
    gdi::CImageList* images_ = nullptr;
    gdi::CImageList* stateImages_ = nullptr;
};

} // namespace platform::ui

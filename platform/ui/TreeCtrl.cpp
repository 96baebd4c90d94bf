/*
 * Implements a tree control that keeps its items, selection, scrolling, input and painting itself.
 * Items live in nodes_, and a handle is a number whose distance from first_ is the slot, so Find
 * can check a handle before using it. Expansion and scroll position meet in VisibleItems, the flat
 * list of shown rows: top_ is the item in the first row, and hit testing, painting and scrolling
 * count rows from it. Mouse and keyboard end in Click or Expand, which notify the parent. Its
 * handlers may delete items or destroy the window, so handles are looked up again and the window
 * is checked after several notifications.
 */
#include "platform/ui/TreeCtrl.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Internals.h"
#include "platform/ui/PaintDC.h"

#include <algorithm>

namespace platform::ui {

namespace {

// The negative height asks for the character height rather than the cell height. Measuring and
// painting both take the font from here, so label rectangles fit the drawn text.
LOGFONT TreeFont(bool bold) {
    LOGFONT f;
    f.lfHeight = -11;
    f.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    f.lfFaceName = "MS Sans Serif";
    return f;
}

// Space on both sides of the label text, and also the gap between the item image and the label.
constexpr int kLabelPad = 2;

} // namespace

BOOL CTreeCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, nullptr, "", style | WS_CHILD, rect, parent, id);
}

// The background need not be erased, because OnPaint fills the whole client area itself.
void CTreeCtrl::Redraw() {
    if (m_hWnd)
        Invalidate(FALSE);
}

CTreeCtrl::Node* CTreeCtrl::Find(HTREEITEM item) {
    return const_cast<Node*>(static_cast<const CTreeCtrl*>(this)->Find(item));
}

const CTreeCtrl::Node* CTreeCtrl::Find(HTREEITEM item) const {
    // Any value may arrive here (TVI_ROOT and the like, stale handles): only a slot in range.
    const auto value = reinterpret_cast<uintptr_t>(item);
    // The lower bound is tested first because the subtraction is unsigned and would wrap. The slot
    // of a deleted item is empty, so its old handle yields null as well.
    if (value < first_ || value - first_ >= nodes_.size())
        return nullptr;
    return nodes_[value - first_].get();
}

// A null parent means the top level. Any other parent must be a live item, since the result of
// Find is not checked here.
std::vector<HTREEITEM>& CTreeCtrl::SiblingsOf(HTREEITEM parent) {
    return parent ? Find(parent)->children : roots_;
}
const std::vector<HTREEITEM>& CTreeCtrl::SiblingsOf(HTREEITEM parent) const {
    return parent ? Find(parent)->children : roots_;
}

// Restores the rule that place is the item's index among its siblings. It has to run after each
// insertion or removal, from the first index that moved.
void CTreeCtrl::Renumber(const std::vector<HTREEITEM>& siblings, size_t from) {
    for (size_t i = from; i < siblings.size(); ++i)
        Find(siblings[i])->place = i;
}

// ---------------------------------------------------------------- items

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
    // Top-level items store a null parent, so TVI_ROOT is turned into null before anything
    // compares parents.
    if (parent == TVI_ROOT)
        parent = nullptr;
    if (parent && !Find(parent))
        return nullptr;
    std::vector<HTREEITEM>& siblings = SiblingsOf(parent);
    auto place = siblings.end();
    if (after == TVI_FIRST)
        place = siblings.begin();
    else if (after && after != TVI_LAST) {
        // The item to insert after must have the same parent, otherwise nothing is inserted. With
        // that item at place 1 the new one goes to place 2. A null after appends, like TVI_LAST.
        const Node* a = Find(after);
        if (!a || a->parent != parent)
            return nullptr;
        place = siblings.begin() + static_cast<std::ptrdiff_t>(a->place) + 1;
    }
    // A view scrolled to the start stays at the start when an item goes before it.
    bool atStart = !top_ || (!roots_.empty() && top_ == roots_.front());
    // Handles count up in step with the slots added to nodes_; Find depends on this pairing.
    auto handle = reinterpret_cast<HTREEITEM>(next_++);
    auto n = std::make_unique<Node>();
    n->text = text ? text : "";
    n->image = image;
    n->selectedImage = selectedImage;
    n->parent = parent;
    nodes_.push_back(std::move(n)); // the siblings live in a node or in roots_: they stay put
    ++count_;
    ++changes_;
    // The index is taken before the insertion, which invalidates the iterator.
    const auto at = static_cast<size_t>(place - siblings.begin());
    siblings.insert(place, handle);
    Renumber(siblings, at);
    if (atStart)
        top_ = roots_.front();
    UpdateScroll();
    Redraw();
    return handle;
}

// Removes the subtree from nodes_ and the selection. It leaves the parent's child list, the caret
// and top_ alone, which DeleteItem has to settle beforehand.
void CTreeCtrl::Erase(HTREEITEM item) {
    Node* n = Find(item);
    std::vector<HTREEITEM> children = n->children;
    // Children go first, so the listener hears of the deepest items before their parents.
    for (HTREEITEM c : children)
        Erase(c);
    NMTREEVIEW nm;
    nm.itemOld.hItem = item;
    nm.itemOld.lParam = n->data;
    // Sent while the node still exists, so the listener can still read the item's text and data.
    Notify(nm.hdr, TVN_DELETEITEM);
    selection_.erase(std::remove(selection_.begin(), selection_.end(), item), selection_.end());
    // A listener may have removed the item already.
    if (!Find(item))
        return;
    const size_t slot = reinterpret_cast<uintptr_t>(item) - first_;
    nodes_[slot].reset();
    --count_;
    ++changes_;
    // lead_ is the number of empty slots at the front. When the first live slot is emptied, it
    // moves on to the next live one or to the end.
    if (slot == lead_)
        while (lead_ < nodes_.size() && !nodes_[lead_])
            ++lead_;
    // Dropping the front slots moves the rest, so it waits until they are at least 32 and half of
    // the total. With 64 slots and lead_ at 32, first_ grows by 32 and a handle that used slot 40
    // now finds slot 8, so handles stay valid.
    if (lead_ >= 32 && 2 * lead_ >= nodes_.size()) {
        nodes_.erase(nodes_.begin(), nodes_.begin() + static_cast<std::ptrdiff_t>(lead_));
        first_ += lead_;
        lead_ = 0;
    }
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    if (item == TVI_ROOT)
        return DeleteAllItems();
    Node* n = Find(item);
    if (!n)
        return FALSE;
    HTREEITEM parent = n->parent;
    bool hadSelection = false;
    // The caret and the first shown item move off the removed subtree.
    auto inside = [this, item](HTREEITEM h) {
        // Walks up through the parents, so the item itself counts as inside too.
        for (; h; h = Find(h)->parent)
            if (h == item)
                return true;
        return false;
    };
    HTREEITEM oldCaret = caret_;
    if (caret_ && inside(caret_))
        caret_ = nullptr;
    // The view moves to the next sibling, else the previous one, else the parent. This has to
    // happen while the item is still in its sibling list, because the sibling lookups use its
    // place.
    if (top_ && inside(top_)) {
        HTREEITEM replacement = GetNextSiblingItem(item);
        if (!replacement)
            replacement = GetPrevSiblingItem(item);
        if (!replacement)
            replacement = parent;
        top_ = replacement;
    }
    size_t before = selection_.size();
    std::vector<HTREEITEM>& siblings = SiblingsOf(parent);
    const size_t at = n->place;
    // A listener of TVN_DELETEITEM may call DeleteItem again for an item already taken off the
    // list. Its place is then out of date, and without this test a different sibling would be
    // removed.
    if (at < siblings.size() && siblings[at] == item) {
        siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(at));
        Renumber(siblings, at);
        ++changes_;
    }
    Erase(item);
    // Erase drops selected items without a TVN_SELCHANGED, so a shorter selection or a moved caret
    // is detected here and reported once for the whole subtree.
    hadSelection = selection_.size() != before || oldCaret != caret_;
    if (!top_ && !roots_.empty())
        top_ = roots_.front();
    if (hadSelection && m_hWnd)
        Changed(oldCaret, TVC_UNKNOWN);
    UpdateScroll();
    Redraw();
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    // A copy is needed because DeleteItem shortens roots_. A root that a listener has already
    // removed just makes DeleteItem answer FALSE.
    std::vector<HTREEITEM> roots = roots_;
    for (HTREEITEM r : roots)
        DeleteItem(r);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    return roots_.empty() ? nullptr : roots_.front();
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    const Node* n = Find(item);
    return n ? n->parent : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    // Both null and TVI_ROOT stand for the level above the roots, whose first child is the first
    // root.
    if (item == TVI_ROOT || !item)
        return GetRootItem();
    const Node* n = Find(item);
    return n && !n->children.empty() ? n->children.front() : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    const Node* n = Find(item);
    if (!n)
        return nullptr;
    // The stored place gives the neighbour directly, without searching the sibling list.
    const auto& s = SiblingsOf(n->parent);
    return n->place + 1 < s.size() ? s[n->place + 1] : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
    const Node* n = Find(item);
    if (!n)
        return nullptr;
    return n->place > 0 ? SiblingsOf(n->parent)[n->place - 1] : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    const Node* n = Find(item);
    return n && !n->children.empty();
}

// The root, first-visible and caret codes ignore the item passed in.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    switch (code) {
    case TVGN_ROOT:
        return GetRootItem();
    case TVGN_NEXT:
        return GetNextSiblingItem(item);
    case TVGN_PREVIOUS:
        return GetPrevSiblingItem(item);
    case TVGN_PARENT:
        return GetParentItem(item);
    case TVGN_CHILD:
        return GetChildItem(item);
    case TVGN_FIRSTVISIBLE:
        return GetFirstVisibleItem();
    case TVGN_NEXTVISIBLE:
        return GetNextVisibleItem(item);
    case TVGN_PREVIOUSVISIBLE:
        return GetPrevVisibleItem(item);
    case TVGN_CARET:
        return caret_;
    default:
        return nullptr;
    }
}

// Shown means that all ancestors are expanded; the row may still be scrolled out of view.
bool CTreeCtrl::IsShown(HTREEITEM item) const {
    const Node* n = Find(item);
    if (!n)
        return false;
    for (HTREEITEM p = n->parent; p; p = Find(p)->parent)
        if (!(Find(p)->state & TVIS_EXPANDED))
            return false;
    return true;
}

// The number of ancestors, 0 for a root. The item must be live.
int CTreeCtrl::Depth(HTREEITEM item) const {
    int d = 0;
    for (HTREEITEM p = Find(item)->parent; p; p = Find(p)->parent)
        ++d;
    return d;
}

// Lists the rows from top to bottom with a stack, pushing siblings in reverse so that the first
// comes off first. With roots A and B, and A expanded over a1 and a2, the result is A, a1, a2, B.
// Each call walks all shown items.
std::vector<HTREEITEM> CTreeCtrl::VisibleItems() const {
    std::vector<HTREEITEM> out;
    std::vector<HTREEITEM> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        HTREEITEM h = stack.back();
        stack.pop_back();
        out.push_back(h);
        const Node* n = Find(h);
        if (n->state & TVIS_EXPANDED)
            stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
    return out;
}

int CTreeCtrl::VisibleIndex(HTREEITEM item) const {
    // Answers -1 for hidden or unknown items before the whole row list is built.
    if (!IsShown(item))
        return -1;
    auto v = VisibleItems();
    auto it = std::find(v.begin(), v.end(), item);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
    return top_;
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const {
    if (!IsShown(item))
        return nullptr;
    const Node* n = Find(item);
    // The next row is the first child of an expanded item; otherwise it is the next sibling of the
    // item or of its nearest ancestor that has one.
    if ((n->state & TVIS_EXPANDED) && !n->children.empty())
        return n->children.front();
    for (HTREEITEM h = item; h; h = Find(h)->parent)
        if (HTREEITEM next = GetNextSiblingItem(h))
            return next;
    return nullptr;
}

HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM item) const {
    if (!IsShown(item))
        return nullptr;
    // Without a previous sibling the row above is the parent, which is null for the first root.
    HTREEITEM prev = GetPrevSiblingItem(item);
    if (!prev)
        return Find(item)->parent;
    // The last shown item of the previous sibling's subtree.
    for (;;) {
        const Node* n = Find(prev);
        if (!(n->state & TVIS_EXPANDED) || n->children.empty())
            return prev;
        prev = n->children.back();
    }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
    Node* n = Find(item);
    if (!n)
        return FALSE;
    n->text = text ? text : "";
    ++changes_;
    Redraw();
    return TRUE;
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
    const Node* n = Find(item);
    return n ? n->text : std::string();
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, uintptr_t data) {
    Node* n = Find(item);
    if (!n)
        return FALSE;
    n->data = data;
    ++changes_;
    return TRUE;
}

uintptr_t CTreeCtrl::GetItemData(HTREEITEM item) const {
    const Node* n = Find(item);
    return n ? n->data : 0;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    Node* n = Find(item);
    if (!n)
        return FALSE;
    n->image = image;
    n->selectedImage = selectedImage;
    ++changes_;
    Redraw();
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    const Node* n = Find(item);
    if (!n)
        return FALSE;
    image = n->image;
    selectedImage = n->selectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    Node* n = Find(item);
    if (!n)
        return FALSE;
    // Only these bits are stored in state, and only those in the mask change: a mask of bold and
    // expanded with a state of bold sets the first and clears the second. Expanding this way sends
    // none of the notifications that Expand sends.
    constexpr UINT kKept = TVIS_BOLD | TVIS_EXPANDED | TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK;
    n->state = (n->state & ~(mask & kKept)) | (state & mask & kKept);
    ++changes_;
    // Selection is kept in the node's own flag and in selection_, so it goes through
    // SetItemSelected, which keeps both in step and notifies.
    if (mask & TVIS_SELECTED)
        SetItemSelected(item, (state & TVIS_SELECTED) != 0);
    UpdateScroll();
    Redraw();
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    const Node* n = Find(item);
    if (!n)
        return 0;
    // The selected bit is not stored in state and is merged in here.
    return (n->state | (n->selected ? TVIS_SELECTED : 0)) & mask;
}

// Only the pointer is exchanged and no list is deleted. Any value of which other than TVSIL_STATE
// sets the normal images.
gdi::CImageList* CTreeCtrl::SetImageList(gdi::CImageList* list, int which) {
    gdi::CImageList*& slot = which == TVSIL_STATE ? stateImages_ : images_;
    gdi::CImageList* old = slot;
    slot = list;
    Redraw();
    return old;
}

// ---------------------------------------------------------------- expansion

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    Node* n = Find(item);
    if (!n)
        return FALSE;
    bool expanded = (n->state & TVIS_EXPANDED) != 0;
    bool want = code == TVE_TOGGLE ? !expanded : code == TVE_EXPAND;
    if (code != TVE_TOGGLE && code != TVE_EXPAND && code != TVE_COLLAPSE)
        return FALSE;
    // An item already in the wanted state succeeds without any notification.
    if (want == expanded)
        return TRUE;
    // The handle is kept in a local because the listener may destroy the window during the
    // notification.
    HWND self = m_hWnd;
    NMTREEVIEW nm;
    nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
    nm.itemNew.hItem = item;
    nm.itemNew.state = n->state;
    nm.itemNew.lParam = n->data;
    if (Notify(nm.hdr, TVN_ITEMEXPANDING) != 0)
        return FALSE; // refused
    if (self && !IsWindow(self))
        return FALSE;
    // The listener may have deleted the item, so the earlier node pointer cannot be used any
    // further.
    n = Find(item);
    if (!n)
        return FALSE;
    if (want)
        n->state |= TVIS_EXPANDED;
    else
        n->state &= ~TVIS_EXPANDED;
    ++changes_;
    // The first shown item must stay shown.
    if (top_ && !IsShown(top_)) {
        // Collapsing can hide top_. It climbs to the nearest shown ancestor: with a2 on top,
        // collapsing its parent A puts A on top.
        HTREEITEM h = top_;
        while (h && !IsShown(h))
            h = Find(h)->parent;
        top_ = h;
    }
    // The second notification carries the state after the change, while the first carried the
    // state before it.
    NMTREEVIEW done;
    done.action = nm.action;
    done.itemNew.hItem = item;
    done.itemNew.state = n->state;
    done.itemNew.lParam = n->data;
    Notify(done.hdr, TVN_ITEMEXPANDED);
    UpdateScroll();
    Redraw();
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    Node* n = Find(item);
    if (!n)
        return FALSE;
    std::vector<HTREEITEM> path;
    for (HTREEITEM p = n->parent; p; p = Find(p)->parent)
        path.push_back(p);
    // Ancestors are opened from the outermost inwards. If a listener refuses one, the item stays
    // hidden, its index is -1 and the view does not scroll.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        Expand(*it, TVE_EXPAND);
    int index = VisibleIndex(item);
    int topIndex = top_ ? VisibleIndex(top_) : 0;
    int page = static_cast<int>(GetVisibleCount());
    // Scrolls no further than needed: an item above the view becomes the first row, one below it
    // the last. With a page of 10 and row 0 on top, row 12 gives ScrollTo(3), which shows rows 3
    // to 12.
    if (index >= 0) {
        if (index < topIndex)
            ScrollTo(index);
        else if (index >= topIndex + page)
            ScrollTo(index - page + 1);
    }
    return TRUE;
}

// ---------------------------------------------------------------- selection

LRESULT CTreeCtrl::Notify(NMHDR& header, int code) {
    header.code = code;
    // Without a window nobody is asked. The 0 counts as consent, so the tree can be changed before
    // it is created.
    if (!m_hWnd)
        return 0;
    return detail::NotifyParentNm(this, &header);
}

// Changes the node's flag and selection_ together, and tells whether anything changed. It sends no
// notification, so callers can mark several items and then call Changed once. New items go to the
// end, which makes selection_ the order of selecting.
bool CTreeCtrl::Mark(HTREEITEM item, bool select) {
    Node* n = Find(item);
    if (!n || n->selected == select)
        return false;
    n->selected = select;
    ++changes_;
    if (select)
        selection_.push_back(item);
    else
        selection_.erase(std::remove(selection_.begin(), selection_.end(), item), selection_.end());
    return true;
}

void CTreeCtrl::Changed(HTREEITEM oldCaret, UINT action) {
    ++changes_; // the caret, or the order of the selection
    NMTREEVIEW nm;
    nm.action = action;
    // The old caret may have been deleted by now, and then it is reported as null.
    nm.itemOld.hItem = Find(oldCaret) ? oldCaret : nullptr;
    nm.itemNew.hItem = caret_;
    if (const Node* n = Find(caret_)) {
        nm.itemNew.lParam = n->data;
        nm.itemNew.state = GetItemState(caret_, 0xFFFFFFFF);
    }
    Notify(nm.hdr, TVN_SELCHANGED);
    Redraw();
}

// Makes the item the only selected one and the caret, also in a multiple-selection tree; null
// clears both. A non-zero answer to TVN_SELCHANGING leaves everything as it was.
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    if (item && !Find(item))
        return FALSE;
    NMTREEVIEW nm;
    nm.action = TVC_UNKNOWN;
    nm.itemOld.hItem = caret_;
    nm.itemNew.hItem = item;
    if (item)
        nm.itemNew.lParam = Find(item)->data;
    HWND self = m_hWnd;
    if (Notify(nm.hdr, TVN_SELCHANGING) != 0)
        return FALSE;
    if (self && !IsWindow(self))
        return FALSE;
    HTREEITEM old = caret_;
    // Mark removes entries from selection_, so the loop runs over a copy.
    std::vector<HTREEITEM> others = selection_;
    for (HTREEITEM h : others)
        if (h != item)
            Mark(h, false);
    caret_ = item;
    if (item) {
        Mark(item, true);
        EnsureVisible(item);
    }
    Changed(old, TVC_UNKNOWN);
    return TRUE;
}

// In a multiple-selection tree this adds the item to the selection and keeps the others, without
// asking through TVN_SELCHANGING.
BOOL CTreeCtrl::SelectAsCaret(HTREEITEM item) {
    if (!Find(item))
        return FALSE;
    HTREEITEM old = caret_;
    if (!multi_)
        return SelectItem(item);
    if (!Mark(item, true)) {
        // Already selected: it becomes the latest in the order.
        selection_.erase(std::remove(selection_.begin(), selection_.end(), item), selection_.end());
        selection_.push_back(item);
        ++changes_;
    }
    caret_ = item;
    Changed(old, TVC_UNKNOWN);
    return TRUE;
}

BOOL CTreeCtrl::SetItemSelected(HTREEITEM item, BOOL bSelect) {
    if (!Find(item))
        return FALSE;
    // With single selection, selecting must also deselect the previous item, which SelectItem
    // does. In the other cases only this item's mark changes and the caret stays.
    if (bSelect && !multi_)
        return SelectItem(item);
    if (Mark(item, bSelect != 0))
        Changed(caret_, TVC_UNKNOWN);
    return TRUE;
}

BOOL CTreeCtrl::IsSelected(HTREEITEM item) const {
    const Node* n = Find(item);
    return n && n->selected;
}

BOOL CTreeCtrl::SelectRange(HTREEITEM from, HTREEITEM to) {
    // Both ends must be shown, since the range is made of visible rows; a hidden or unknown end
    // gives -1.
    int a = VisibleIndex(from), b = VisibleIndex(to);
    if (a < 0 || b < 0)
        return FALSE;
    if (!multi_)
        return SelectItem(to);
    auto visible = VisibleItems();
    HTREEITEM old = caret_;
    // Rows are marked from top to bottom whichever end came first, so the caret ends on the lower
    // one: from row 5 to row 2 marks 2, 3, 4, 5 and leaves the caret on 5. Items selected before
    // stay selected.
    for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
        HTREEITEM h = visible[static_cast<size_t>(i)];
        if (!Mark(h, true)) {
            // An item that was already selected moves to the end, so the order follows this range.
            selection_.erase(std::remove(selection_.begin(), selection_.end(), h),
                             selection_.end());
            selection_.push_back(h);
            ++changes_;
        }
        caret_ = h;
    }
    Changed(old, TVC_UNKNOWN);
    return TRUE;
}

void CTreeCtrl::DeselectAll() {
    if (selection_.empty())
        return;
    std::vector<HTREEITEM> all = selection_;
    for (HTREEITEM h : all)
        Mark(h, false);
    // One notification covers all the items, and the caret stays where it is.
    Changed(caret_, TVC_UNKNOWN);
}

// Follows the order of selecting, not the order in the tree. Null after the last item, and also
// for an item that is not selected.
HTREEITEM CTreeCtrl::GetNextSelectedItem(HTREEITEM item) const {
    auto it = std::find(selection_.begin(), selection_.end(), item);
    return it != selection_.end() && it + 1 != selection_.end() ? *(it + 1) : nullptr;
}

// ---------------------------------------------------------------- geometry

UINT CTreeCtrl::GetVisibleCount() const {
    CRect r;
    GetClientRect(&r);
    // Counts whole rows only, and at least 1, so that paging still moves in a very low window.
    return static_cast<UINT>(std::max(1, r.Height() / RowHeight));
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, CRect* rect, BOOL bTextOnly) const {
    if (!rect)
        return FALSE;
    int index = VisibleIndex(item);
    if (index < 0)
        return FALSE;
    // Rows count from top_: index 7 with row 5 on top is row 2. Rows above the view get a negative
    // y, so success does not mean the item is in view.
    int row = index - (top_ ? VisibleIndex(top_) : 0);
    int y = row * RowHeight;
    if (!bTextOnly) {
        CRect client;
        GetClientRect(&client);
        *rect = CRect{0, y, client.right, y + RowHeight};
        return TRUE;
    }
    const Node* n = Find(item);
    // The steps along x must match those in OnPaint, and HitTest relies on them too, or clicks
    // would miss what is drawn. The state image index sits in bits 12 to 15, where 0x2000 means 2
    // and 0 means no image and no space for one.
    int level = Depth(item) + ((GetStyle() & TVS_LINESATROOT) ? 1 : 0);
    int x = level * Indent;
    if (stateImages_ && ((n->state & TVIS_STATEIMAGEMASK) >> 12) != 0)
        x += ImageSize;
    if (images_)
        x += ImageSize + kLabelPad;
    int width = MeasureText(TreeFont((n->state & TVIS_BOLD) != 0), n->text).cx + 2 * kLabelPad;
    *rect = CRect{x, y, x + width, y + RowHeight};
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
    UINT f = TVHT_NOWHERE;
    HTREEITEM hit = nullptr;
    // Integer division rounds towards zero, so without this test a y of -1 would hit the top row.
    if (point.y >= 0) {
        auto visible = VisibleItems();
        int index = (top_ ? VisibleIndex(top_) : 0) + point.y / RowHeight;
        if (index >= 0 && index < static_cast<int>(visible.size())) {
            hit = visible[static_cast<size_t>(index)];
            const Node* n = Find(hit);
            int level = Depth(hit) + ((GetStyle() & TVS_LINESATROOT) ? 1 : 0);
            int x = level * Indent;
            bool hasState = stateImages_ && ((n->state & TVIS_STATEIMAGEMASK) >> 12) != 0;
            CRect label;
            GetItemRect(hit, &label, TRUE);
            // The zones are tested from left to right, so each test needs only its right edge. The
            // button zone is the last Indent pixels before x, and it counts only for an item with
            // children in a tree with buttons.
            if (point.x < x) {
                f = (point.x >= x - Indent && !n->children.empty() && (GetStyle() & TVS_HASBUTTONS))
                        ? TVHT_ONITEMBUTTON
                        : TVHT_ONITEMINDENT;
            } else if (hasState && point.x < x + ImageSize) {
                f = TVHT_ONITEMSTATEICON;
            } else if (point.x < label.left) {
                f = TVHT_ONITEMICON;
            } else if (point.x < label.right) {
                f = TVHT_ONITEMLABEL;
            } else {
                f = TVHT_ONITEMRIGHT;
            }
        }
    }
    if (flags)
        *flags = f;
    return hit;
}

void CTreeCtrl::ScrollTo(int firstVisibleIndex) {
    auto visible = VisibleItems();
    if (visible.empty()) {
        top_ = nullptr;
        return;
    }
    // The last allowed top row fills the page to the end: 20 rows with a page of 8 allow rows 0 to
    // 12. Callers can therefore pass values out of range.
    int last = std::max(0, static_cast<int>(visible.size()) - static_cast<int>(GetVisibleCount()));
    top_ = visible[static_cast<size_t>(std::clamp(firstVisibleIndex, 0, last))];
    UpdateScroll();
    Redraw();
}

// The scroll bar counts in rows, and its position is the index of top_. It has to be refreshed
// when the number of shown rows or top_ changes.
void CTreeCtrl::UpdateScroll() {
    if (!m_hWnd || !(GetStyle() & WS_VSCROLL))
        return;
    int count = static_cast<int>(VisibleItems().size());
    SetScrollRange(SB_VERT, 0, std::max(0, count - static_cast<int>(GetVisibleCount())), FALSE);
    SetScrollPos(SB_VERT, top_ ? std::max(0, VisibleIndex(top_)) : 0);
}

// ---------------------------------------------------------------- input

// The gestures of a multiple-selection tree: a plain click selects the item alone,
// Ctrl toggles it, Shift selects from the caret to it (Ctrl+Shift keeps what was
// selected before); the clicked item becomes the caret.
void CTreeCtrl::Click(HTREEITEM item, UINT nFlags, UINT action) {
    // Shift needs a shown caret to start the range from; without one the click is handled as if
    // Shift were not pressed.
    bool shift = multi_ && (nFlags & MK_SHIFT) && caret_ && IsShown(caret_);
    bool ctrl = multi_ && (nFlags & MK_CONTROL);
    HTREEITEM old = caret_;
    if (shift) {
        int a = VisibleIndex(caret_), b = VisibleIndex(item);
        auto visible = VisibleItems();
        if (!ctrl) {
            std::vector<HTREEITEM> all = selection_;
            for (HTREEITEM h : all) {
                // A hidden item has the index -1, which lies outside the range, so it loses its
                // selection too.
                int i = VisibleIndex(h);
                if (i < std::min(a, b) || i > std::max(a, b))
                    Mark(h, false);
            }
        }
        // From the caret towards the clicked item, so the order follows the gesture.
        int step = a <= b ? 1 : -1;
        for (int i = a;; i += step) {
            Mark(visible[static_cast<size_t>(i)], true);
            if (i == b)
                break;
        }
        caret_ = item;
        Changed(old, action);
    } else if (ctrl) {
        // The item becomes the caret even when the click deselects it.
        if (!Mark(item, !IsSelected(item)))
            return;
        caret_ = item;
        Changed(old, action);
    } else {
        // Only the plain click asks through TVN_SELCHANGING and can be refused; the Shift and Ctrl
        // gestures just report the result.
        NMTREEVIEW nm;
        nm.action = action;
        nm.itemOld.hItem = caret_;
        nm.itemNew.hItem = item;
        nm.itemNew.lParam = Find(item)->data;
        HWND self = m_hWnd;
        if (Notify(nm.hdr, TVN_SELCHANGING) != 0 || !IsWindow(self))
            return;
        std::vector<HTREEITEM> all = selection_;
        for (HTREEITEM h : all)
            if (h != item)
                Mark(h, false);
        Mark(item, true);
        caret_ = item;
        Changed(old, action);
    }
    // The listener of TVN_SELCHANGED may have destroyed the window.
    if (IsWindow(m_hWnd))
        EnsureVisible(item);
}

void CTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
    SetFocus();
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    HWND self = m_hWnd;
    // A click on the button only opens or closes the item. A click on the state image or the
    // indent changes nothing here, but the parent still gets NM_CLICK.
    if (item && flags == TVHT_ONITEMBUTTON)
        Expand(item, TVE_TOGGLE);
    else if (item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT)))
        Click(item, nFlags, TVC_BYMOUSE);
    if (!IsWindow(self))
        return;
    // Sent after the selection has changed, so the listener sees the new one.
    NMHDR nm;
    Notify(nm, NM_CLICK);
}

void CTreeCtrl::OnLButtonDblClk(UINT, CPoint point) {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    HWND self = m_hWnd;
    NMHDR nm;
    // The double click's default is to open or close the item; a non-zero answer keeps it.
    if (Notify(nm, NM_DBLCLK) != 0 || !IsWindow(self))
        return;
    // The button and the space to the right of the label do not toggle here. Expand looks the item
    // up again, so an item deleted by the listener is ignored.
    if (item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)))
        Expand(item, TVE_TOGGLE);
}

// The selection and the caret stay as they are; the parent learns only that there was a right
// click.
void CTreeCtrl::OnRButtonDown(UINT, CPoint) {
    SetFocus();
    NMHDR nm;
    Notify(nm, NM_RCLICK);
}

BOOL CTreeCtrl::OnMouseWheel(UINT, short zDelta, CPoint) {
    // One wheel notch is 120 and moves three rows: 120 scrolls up by 3, and -240 scrolls down by
    // 6.
    ScrollTo((top_ ? VisibleIndex(top_) : 0) - zDelta / 120 * 3);
    return TRUE;
}

void CTreeCtrl::OnKeyDown(UINT nChar, UINT, UINT) {
    NMTVKEYDOWN nm;
    nm.wVKey = static_cast<uint16_t>(nChar);
    HWND self = m_hWnd;
    // The parent hears of the key first, but its answer is not used, so it cannot hold the key
    // back.
    Notify(nm.hdr, TVN_KEYDOWN);
    if (!IsWindow(self) || roots_.empty())
        return;
    // A caret that is missing or hidden under a collapsed item cannot be a starting point, so
    // movement then begins at the first root.
    HTREEITEM current = caret_ && IsShown(caret_) ? caret_ : GetRootItem();
    HTREEITEM next = nullptr;
    switch (nChar) {
    case VK_UP:
        next = GetPrevVisibleItem(current);
        break;
    case VK_DOWN:
        next = GetNextVisibleItem(current);
        break;
    case VK_HOME:
        next = GetRootItem();
        break;
    case VK_END: {
        // The list has at least one row, because an empty tree has already returned above.
        auto v = VisibleItems();
        next = v.back();
        break;
    }
    case VK_LEFT:
        // Left closes an open item first, and only the next press moves to the parent. Right works
        // the same way, opening first and then moving to the first child.
        if (GetItemState(current, TVIS_EXPANDED))
            Expand(current, TVE_COLLAPSE);
        else
            next = GetParentItem(current);
        break;
    case VK_RIGHT:
        if (ItemHasChildren(current) && !GetItemState(current, TVIS_EXPANDED))
            Expand(current, TVE_EXPAND);
        else
            next = GetChildItem(current);
        break;
    case VK_SPACE:
        // Ctrl+Space toggles the current item through the same path as a Ctrl click; Space alone
        // does nothing.
        if (GetKeyState(VK_CONTROL) < 0)
            Click(current, MK_CONTROL, TVC_BYKEYBOARD);
        return;
    default:
        return;
    }
    // There is no next item at either end of the tree or after a pure expand or collapse, whose
    // listener may also have destroyed the window.
    if (!next || !IsWindow(self))
        return;
    UINT flags = GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0;
    Click(next, flags, TVC_BYKEYBOARD);
}

void CTreeCtrl::OnVScroll(UINT nSBCode, UINT nPos, CWnd*) {
    int topIndex = top_ ? VisibleIndex(top_) : 0;
    int page = static_cast<int>(GetVisibleCount());
    switch (nSBCode) {
    case SB_LINEUP:
        // The targets here may lie before the first or after the last row, since ScrollTo limits
        // them.
        ScrollTo(topIndex - 1);
        break;
    case SB_LINEDOWN:
        ScrollTo(topIndex + 1);
        break;
    case SB_PAGEUP:
        ScrollTo(topIndex - page);
        break;
    case SB_PAGEDOWN:
        ScrollTo(topIndex + page);
        break;
    case SB_TOP:
        ScrollTo(0);
        break;
    case SB_BOTTOM:
        // Simply a number beyond any real row, which ScrollTo cuts to the last allowed top row.
        ScrollTo(1 << 30);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // The thumb position is already a row index, because UpdateScroll sets the range in rows.
        ScrollTo(static_cast<int>(nPos));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- painting

void CTreeCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, GetSysColor(COLOR_WINDOW));
    dc.SetBkMode(TRANSPARENT);
    bool focused = GetFocus() == this;
    // Without the focus the selection is drawn only with TVS_SHOWSELALWAYS, and then in the grey
    // face colour instead of the highlight colour.
    bool showSel = focused || (GetStyle() & TVS_SHOWSELALWAYS);
    auto visible = VisibleItems();
    int first = top_ ? std::max(0, VisibleIndex(top_)) : 0;
    CPen linePen(0, 1, GetSysColor(COLOR_BTNSHADOW));
    for (size_t i = static_cast<size_t>(first); i < visible.size(); ++i) {
        int y = static_cast<int>(i - static_cast<size_t>(first)) * RowHeight;
        // Stops at the first row that starts below the window, so a row cut off by the lower edge
        // is still drawn.
        if (y >= client.bottom)
            break;
        HTREEITEM h = visible[i];
        const Node* n = Find(h);
        int level = Depth(h) + ((GetStyle() & TVS_LINESATROOT) ? 1 : 0);
        int x = level * Indent;
        int mid = y + RowHeight / 2;
        if ((GetStyle() & TVS_HASLINES) && level > 0) {
            CPen* old = dc.SelectObject(&linePen);
            dc.MoveTo(x - Indent / 2, mid);
            dc.LineTo(x, mid);
            dc.MoveTo(x - Indent / 2, y);
            // The vertical line runs through the row when a sibling follows, and ends at the
            // middle for the last one.
            dc.LineTo(x - Indent / 2, GetNextSiblingItem(h) ? y + RowHeight : mid);
            // The old pen goes back because linePen is destroyed before dc and must not still be
            // selected then.
            dc.SelectObject(old);
        }
        if ((GetStyle() & TVS_HASBUTTONS) && !n->children.empty() && level > 0) {
            // A box of 9 by 9 pixels centred on the line, filled first so that the line does not
            // show through. A bar of 5 pixels makes the minus, and a collapsed item gets the
            // upright bar that turns it into a plus.
            CRect box{x - Indent / 2 - 4, mid - 4, x - Indent / 2 + 5, mid + 5};
            dc.FillSolidRect(box, GetSysColor(COLOR_WINDOW));
            CBrush frame(GetSysColor(COLOR_BTNSHADOW));
            dc.FrameRect(box, &frame);
            dc.FillSolidRect(box.left + 2, mid, 5, 1, GetSysColor(COLOR_WINDOWTEXT));
            if (!(n->state & TVIS_EXPANDED))
                dc.FillSolidRect(x - Indent / 2, mid - 2, 1, 5, GetSysColor(COLOR_WINDOWTEXT));
        }
        UINT stateIndex = (n->state & TVIS_STATEIMAGEMASK) >> 12;
        if (stateImages_ && stateIndex != 0) {
            stateImages_->Draw(&dc, static_cast<int>(stateIndex), CPoint{x, y + 1},
                               gdi::ILD_TRANSPARENT);
            x += ImageSize;
        }
        if (images_) {
            images_->Draw(&dc, n->selected ? n->selectedImage : n->image, CPoint{x, y + 1},
                          gdi::ILD_TRANSPARENT);
            // The overlay index sits in bits 8 to 11, so 0x0100 means overlay 1. A negative image
            // number means that there is none to draw.
            const int overlay =
                images_->GetOverlayImage(static_cast<int>((n->state & TVIS_OVERLAYMASK) >> 8));
            if (overlay >= 0)
                images_->Draw(&dc, overlay, CPoint{x, y + 1}, gdi::ILD_TRANSPARENT);
            x += ImageSize + kLabelPad;
        }
        dc.SelectFont(TreeFont((n->state & TVIS_BOLD) != 0));
        // Position and width are computed as in GetItemRect, so the highlight covers exactly the
        // area that HitTest reports as the label.
        int width = dc.GetTextExtent(n->text).cx + 2 * kLabelPad;
        CRect label{x, y, x + width, y + RowHeight};
        bool highlight = n->selected && showSel;
        if (highlight)
            dc.FillSolidRect(label, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        dc.SetTextColor(GetSysColor(highlight && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        dc.DrawText(n->text, CRect{x + kLabelPad, y, label.right, label.bottom},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The frame marks the caret even when that item is not selected, as after a Ctrl click
        // that deselected it.
        if (focused && h == caret_) {
            CBrush frame(GetSysColor(COLOR_WINDOWTEXT));
            dc.FrameRect(label, &frame);
        }
    }
}

} // namespace platform::ui

/*
 * Adds selection helpers and a search by item data to the tree control. The search walks the items
 * depth first, and ExpandAndSelectChildItemByItemData uses its match to open the branches above
 * it.
 */
#include "app/Quantview/views/QVTreeCtrl.h"

#include <vector>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

void CQVTreeCtrl::SelectAdditional() {
    if (HTREEITEM caret = GetCaretItem(); caret && IsSelected(caret))
        SelectAsCaret(caret);
}

void CQVTreeCtrl::SelectAll() {
    for (HTREEITEM top = GetRootItem(); top; top = GetNextSiblingItem(top)) {
        if (!ItemHasChildren(top))
            continue;
        // The last visible descendant: the last visible item before the next top item.
        HTREEITEM last = top;
        // For A with visible children A1 and A2 followed by B, the walk ends at B, which has no
        // parent, and last is A2. A collapsed A is selected alone.
        for (HTREEITEM item = GetNextVisibleItem(top); item && GetParentItem(item) != nullptr;
             item = GetNextVisibleItem(item))
            last = item;
        SelectRange(top, last);
    }
}

void CQVTreeCtrl::SelectNone() {
    DeselectAll();
}

ui::HTREEITEM CQVTreeCtrl::GetChildItemByItemData(HTREEITEM parent, uintptr_t data,
                                                  bool recursive) const {
    if (!parent)
        return nullptr;
    for (HTREEITEM child = GetChildItem(parent); child; child = GetNextSiblingItem(child)) {
        if (GetItemData(child) == data)
            return child;
        // The child's whole branch is searched before its next sibling, so a deep match can win
        // over a later direct child.
        if (recursive)
            if (HTREEITEM below = GetChildItemByItemData(child, data, true))
                return below;
    }
    return nullptr;
}

ui::HTREEITEM CQVTreeCtrl::ExpandAndSelectChildItemByItemData(HTREEITEM parent, uintptr_t data) {
    HTREEITEM match = GetChildItemByItemData(parent, data, true);
    if (!match)
        return nullptr;
    std::vector<HTREEITEM> path; // from the match up to the parent's child
    for (HTREEITEM item = match; item && item != parent; item = GetParentItem(item))
        path.push_back(item);
    Expand(parent, ui::TVE_EXPAND);
    // Walks from the top down, and the match itself is not expanded.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (*it != match)
            Expand(*it, ui::TVE_EXPAND);
    SelectAsCaret(match);
    // The path is never empty here, because the match lies below the parent.
    return path.back();
}

void CQVTreeCtrl::OnLButtonDown(ui::UINT nFlags, ui::CPoint point) {
    // Stored first, so whatever the base call sets off already reads the new point.
    m_ptLastClick = point;
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

} // namespace VEXA::PEAKORA

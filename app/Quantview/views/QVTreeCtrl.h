#pragma once
// The multi-selection tree of the analysis list: select all or none, keep the caret and
// the selection together, and find (and reveal) items by their item data.

#include "platform/ui/TreeCtrl.h"

namespace VEXA::PEAKORA {

class CQVTreeCtrl : public platform::ui::CTreeCtrl {
public:
    using HTREEITEM = platform::ui::HTREEITEM;

    // When the caret item is selected, selects it again as caret item.
    void SelectAdditional();
    // Every top-level item that has children, with its visible descendants.
    void SelectAll();
    void SelectNone();
    // The first item below the parent, depth first, whose item data is the value; only
    // the direct children without the recursive flag. Null without parent or match.
    HTREEITEM GetChildItemByItemData(HTREEITEM parent, uintptr_t data, bool recursive) const;
    // Selects the match as caret item and expands the path to it; answers the child of
    // the parent on that path, or null.
    HTREEITEM ExpandAndSelectChildItemByItemData(HTREEITEM parent, uintptr_t data);

    // Where the last press of the left button was (tree coordinates).
    platform::ui::CPoint GetLastClickPoint() const { return m_ptLastClick; }

protected:
    void OnLButtonDown(platform::ui::UINT nFlags, platform::ui::CPoint point) override;

private:
    platform::ui::CPoint m_ptLastClick{-1, -1};
};

} // namespace VEXA::PEAKORA

// The report list and the multiple-selection tree: selection order, gestures, the
// notifications the parent sees, column resizing, sorting, handles and expansion.
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/TreeCtrl.h"
#include "tests/support/PendingQuit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// A parent that writes down every WM_NOTIFY of its children as "code item" lines.
class Recorder : public CWnd {
public:
    std::vector<std::string> log;
    LRESULT answer = 0;
    int refuseCode = 0;
    BOOL Make() {
        return CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW, CRect{0, 0, 400, 300}, nullptr,
                        0);
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        std::string line = std::to_string(h->code);
        switch (h->code) {
        case LVN_ITEMCHANGED: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
            line += " " + std::to_string(nm->iItem) +
                    ((nm->uNewState & LVIS_SELECTED) ? " on" : " off");
            break;
        }
        case LVN_COLUMNCLICK:
            line += " col" + std::to_string(reinterpret_cast<NMLISTVIEW*>(h)->iSubItem);
            break;
        case LVN_BEGINLABELEDIT:
        case LVN_ENDLABELEDIT: {
            auto* nm = reinterpret_cast<NMLVDISPINFO*>(h);
            line += " " + std::to_string(nm->item.iItem) + " " +
                    (nm->item.pszText ? nm->item.pszText : "(null)");
            break;
        }
        case HDN_BEGINTRACK:
        case HDN_ENDTRACK:
        case HDN_ITEMCHANGED: {
            auto* nm = reinterpret_cast<NMHEADER*>(h);
            line += " col" + std::to_string(nm->iItem) + " w" + std::to_string(nm->pitem->cxy);
            break;
        }
        case TVN_ITEMEXPANDING:
        case TVN_ITEMEXPANDED:
        case TVN_DELETEITEM: {
            auto* nm = reinterpret_cast<NMTREEVIEW*>(h);
            HTREEITEM item = h->code == TVN_DELETEITEM ? nm->itemOld.hItem : nm->itemNew.hItem;
            line += " " + std::to_string(reinterpret_cast<uintptr_t>(item));
            break;
        }
        default:
            if (h->code == NM_CLICK || h->code == NM_DBLCLK || h->code == NM_RCLICK) {
                if (list && h->hwndFrom == list->m_hWnd)
                    line += " " + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(h)->iItem);
            }
        }
        log.push_back(line);
        *result = h->code == refuseCode ? 1 : 0;
        return TRUE;
    }
    CListCtrl* list = nullptr;
};

LPARAM RowPoint(int row, int x = 10) {
    return MAKELPARAM(x, CListCtrl::HeaderHeight + row * CListCtrl::RowHeight + 5);
}

struct ListFixture : ::testing::Test {
    Recorder parent;
    CListCtrl list;
    void SetUp() override {
        suite::test::DrainPendingQuit();
        ASSERT_TRUE(parent.Make());
        ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect{0, 0, 300, 200}, &parent, 102));
        parent.list = &list;
        list.InsertColumn(0, "Mass", LVCFMT_RIGHT, 80);
        list.InsertColumn(1, "Intensity", LVCFMT_RIGHT, 70);
        for (int i = 0; i < 5; ++i) {
            list.InsertItem(i, ("m" + std::to_string(i)).c_str());
            list.SetItemText(i, 1, ("i" + std::to_string(i)).c_str());
            list.SetItemData(i, static_cast<uintptr_t>(100 + i));
        }
    }
    std::vector<int> Selected() {
        std::vector<int> out;
        POSITION pos = list.GetFirstSelectedItemPosition();
        while (pos)
            out.push_back(list.GetNextSelectedItem(pos));
        return out;
    }
    void Click(int row, UINT keys = 0) {
        list.SendMessage(WM_LBUTTONDOWN, keys, RowPoint(row));
        list.SendMessage(WM_LBUTTONUP, 0, RowPoint(row));
    }
};

} // namespace

TEST_F(ListFixture, SelectionKeepsTheOrderOfTheGestures) {
    Click(3);
    Click(1, MK_CONTROL);
    Click(4, MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 1, 4}));
    // Ctrl on a selected row takes it out (and makes it the anchor); the rest keeps its
    // order.
    Click(1, MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4}));
    // Shift from the anchor (row 1) up to row 0: the range in the direction of the
    // gesture; rows outside it leave.
    Click(0, MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 0}));
    EXPECT_EQ(list.GetItemState(0, LVIS_FOCUSED), LVIS_FOCUSED);
    EXPECT_EQ(list.GetItemState(1, LVIS_FOCUSED), 0u);
    // Ctrl+Shift adds the range to what is there; rows already selected keep their place.
    Click(4, MK_CONTROL);
    Click(1, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 0, 4, 3, 2}));
    // A plain click selects the row alone.
    Click(2);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
}

TEST_F(ListFixture, RowChangesKeepTheSelectionOnItsRows) {
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.InsertItem(1, "new"); // rows 1.. move down
    EXPECT_EQ(Selected(), (std::vector<int>{4, 0}));
    list.DeleteItem(0); // a selected row goes, the others move up
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    EXPECT_EQ(list.GetItemText(3, 0), "m3");

    // Sorting by item data descending: the selection follows its row and keeps its order.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED); // "m1"
    list.SetItemData(0, 1);                             // "new" sorts last
    ASSERT_TRUE(
        list.SortItems([](LPARAM a, LPARAM b, LPARAM) { return a > b   ? -1
                                                               : a < b ? 1
                                                                       : 0; }, 0));
    std::vector<std::string> order;
    for (int i = 0; i < list.GetItemCount(); ++i)
        order.push_back(list.GetItemText(i, 0));
    EXPECT_EQ(order, (std::vector<std::string>{"m4", "m3", "m2", "m1", "new"}));
    std::vector<std::string> selected;
    for (int i : Selected())
        selected.push_back(list.GetItemText(i, 0));
    EXPECT_EQ(selected, (std::vector<std::string>{"m3", "m1"}));
    EXPECT_EQ(list.GetItemText(1, 1), "i3");
    list.DeleteAllItems();
    EXPECT_EQ(list.GetFirstSelectedItemPosition(), nullptr);
}

TEST_F(ListFixture, SingleSelectionListKeepsOneRow) {
    CListCtrl single;
    ASSERT_TRUE(single.Create(WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect{0, 0, 100, 100},
                              &parent, 103));
    single.InsertColumn(0, "A", LVCFMT_LEFT, 50);
    single.InsertItem(0, "a");
    single.InsertItem(1, "b");
    single.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    single.SendMessage(WM_LBUTTONDOWN, MK_CONTROL, RowPoint(1));
    EXPECT_EQ(single.GetSelectionOrder(), (std::vector<int>{1}));
}

TEST_F(ListFixture, NotificationsOfClicksKeysAndColumns) {
    Click(1);
    Click(3, MK_CONTROL);
    list.SendMessage(WM_LBUTTONDBLCLK, 0, RowPoint(3));
    list.SendMessage(WM_RBUTTONDOWN, 0, RowPoint(0));
    list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 5)); // header of column 1
    list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    std::vector<std::string> expected = {
        std::to_string(LVN_ITEMCHANGED) + " 1 on",
        std::to_string(NM_CLICK) + " 1",
        std::to_string(LVN_ITEMCHANGED) + " 3 on",
        std::to_string(NM_CLICK) + " 3",
        std::to_string(NM_DBLCLK) + " 3",
        // A right click on an unselected row selects it alone first.
        std::to_string(LVN_ITEMCHANGED) + " 1 off",
        std::to_string(LVN_ITEMCHANGED) + " 3 off",
        std::to_string(LVN_ITEMCHANGED) + " 0 on",
        std::to_string(NM_RCLICK) + " 0",
        std::to_string(LVN_COLUMNCLICK) + " col1",
        std::to_string(LVN_KEYDOWN),
        std::to_string(LVN_ITEMCHANGED) + " 0 off",
        std::to_string(LVN_ITEMCHANGED) + " 1 on",
    };
    EXPECT_EQ(parent.log, expected);
}

TEST_F(ListFixture, DraggingAColumnDividerResizesAndNotifies) {
    UINT flags = 0;
    int column = -1;
    list.HitTest(CPoint{80, 5}, &flags, &column);
    EXPECT_EQ(flags, LVHT_ONCOLUMNSEP);
    EXPECT_EQ(column, 0);
    // The press tracks the mouse until the release: when it returns, the width is final.
    list.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 5));
    list.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(121, 5));
    list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(81, 5));
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    EXPECT_EQ(parent.log,
              (std::vector<std::string>{std::to_string(HDN_BEGINTRACK) + " col0 w80",
                                        std::to_string(HDN_ENDTRACK) + " col0 w120",
                                        std::to_string(HDN_ITEMCHANGED) + " col0 w120"}));
    // A parent that refuses the start of tracking keeps the width.
    parent.log.clear();
    parent.refuseCode = HDN_BEGINTRACK;
    list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(120, 5));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(160, 5));
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    EXPECT_EQ(parent.log.size(), 1u);
    // Escape during the drag gives the old width back.
    parent.log.clear();
    parent.refuseCode = 0;
    list.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
    list.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(120, 5));
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    EXPECT_EQ(parent.log, (std::vector<std::string>{std::to_string(HDN_BEGINTRACK) + " col0 w120",
                                                    std::to_string(HDN_ENDTRACK) + " col0 w120"}));
}

TEST_F(ListFixture, ColumnsMoveTheirCellsAndScrollingShowsARow) {
    list.InsertColumn(0, "Charge", LVCFMT_LEFT, 40);
    EXPECT_EQ(list.GetItemText(2, 1), "m2");
    EXPECT_EQ(list.GetItemText(2, 2), "i2");
    EXPECT_EQ(list.GetItemText(2, 0), "");
    ASSERT_TRUE(list.DeleteColumn(0));
    EXPECT_EQ(list.GetItemText(2, 0), "m2");
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    ASSERT_TRUE(list.GetColumn(1, &col));
    EXPECT_EQ(col.text, "Intensity");
    EXPECT_EQ(col.fmt, LVCFMT_RIGHT);
    EXPECT_EQ(col.cx, 70);
    // Automatic width fits the widest text and is more than the heading alone.
    list.SetItemText(0, 1, "a rather long intensity text");
    list.SetColumnWidth(1, -1);
    EXPECT_GT(list.GetColumnWidth(1), 100);

    for (int i = 5; i < 40; ++i)
        list.InsertItem(i, "x");
    int page = list.GetCountPerPage();
    EXPECT_EQ(page, (200 - CListCtrl::HeaderHeight) / CListCtrl::RowHeight);
    list.EnsureVisible(30, FALSE);
    EXPECT_EQ(list.GetTopIndex(), 30 - page + 1);
    EXPECT_EQ(list.HitTest(CPoint{10, CListCtrl::HeaderHeight + 2}), 30 - page + 1);
    list.EnsureVisible(2, FALSE);
    EXPECT_EQ(list.GetTopIndex(), 2);
}

namespace {

// The program's table list reports selection changes as ranges of its own.
class RangeList : public CListCtrl {
public:
    std::vector<std::string> changes;

protected:
    void NotifySelChanged(int first, int last, UINT action) override {
        changes.push_back(std::to_string(first) + "-" + std::to_string(last) +
                          (action == SelectItems ? "+" : "-"));
    }
};

} // namespace

TEST_F(ListFixture, RangeSelectionReportsOneChange) {
    RangeList ranged;
    ASSERT_TRUE(ranged.Create(WS_VISIBLE | LVS_REPORT, CRect{0, 0, 100, 200}, &parent, 104));
    ranged.InsertColumn(0, "A", LVCFMT_LEFT, 50);
    for (int i = 0; i < 6; ++i)
        ranged.InsertItem(i, "r");
    ranged.SelectRange(0, 5);
    ranged.DeselectAll();
    ranged.SelectRange(4, 1);
    EXPECT_EQ(ranged.changes, (std::vector<std::string>{"0-5+", "0-5-", "1-4+"}));
    EXPECT_EQ(ranged.GetSelectionOrder(), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_TRUE(parent.log.empty());
}

// ---------------------------------------------------------------- tree

namespace {

struct TreeFixture : ::testing::Test {
    Recorder parent;
    CTreeCtrl tree;
    HTREEITEM a = nullptr, a1 = nullptr, a2 = nullptr, a21 = nullptr, b = nullptr, b1 = nullptr;
    void SetUp() override {
        ASSERT_TRUE(parent.Make());
        ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                CRect{0, 0, 300, 250}, &parent, 101));
        tree.EnableMultiSelect();
        a = tree.InsertItem("analysis A");
        a1 = tree.InsertItem("raw", a);
        a2 = tree.InsertItem("processed", a);
        a21 = tree.InsertItem("result", a2);
        b = tree.InsertItem("analysis B");
        b1 = tree.InsertItem("raw", b);
        for (HTREEITEM h : {a, a1, a2, a21, b, b1})
            tree.SetItemData(h, reinterpret_cast<uintptr_t>(h) * 10);
        tree.Expand(a, TVE_EXPAND);
        tree.Expand(b, TVE_EXPAND);
        parent.log.clear();
    }
    // A click on the label of the visible row.
    void Click(HTREEITEM item, UINT keys = 0) {
        CRect r;
        ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
        tree.SendMessage(WM_LBUTTONDOWN, keys, MAKELPARAM(r.left + 3, r.top + 4));
    }
};

std::string H(HTREEITEM h) {
    return std::to_string(reinterpret_cast<uintptr_t>(h));
}

} // namespace

TEST_F(TreeFixture, HandlesGrowWithCreationWhereverTheItemGoes) {
    HTREEITEM first = tree.InsertItem("first", TVI_ROOT, TVI_FIRST);
    HTREEITEM middle = tree.InsertItem("middle", a, a1);
    EXPECT_GT(first, b1);
    EXPECT_GT(middle, first);
    EXPECT_EQ(tree.GetRootItem(), first);
    EXPECT_EQ(tree.GetNextSiblingItem(a1), middle);
    EXPECT_EQ(tree.GetNextSiblingItem(middle), a2);
    EXPECT_EQ(tree.InsertItem("orphan", a, b1), nullptr); // b1 is no child of a
    // Visible order walks depth first through expanded items only.
    tree.Expand(a2, TVE_EXPAND);
    std::vector<std::string> texts;
    for (HTREEITEM h = tree.GetFirstVisibleItem(); h; h = tree.GetNextVisibleItem(h))
        texts.push_back(tree.GetItemText(h));
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "analysis A", "raw", "middle", "processed",
                                               "result", "analysis B", "raw"}));
    EXPECT_EQ(tree.GetPrevVisibleItem(b), a21);
}

TEST_F(TreeFixture, GesturesSelectInTheirOrderWithACaret) {
    Click(a2);
    EXPECT_EQ(tree.GetCaretItem(), a2);
    Click(a, MK_CONTROL);
    Click(b1, MK_CONTROL);
    EXPECT_EQ(tree.GetSelectedItems(), (std::vector<HTREEITEM>{a2, a, b1}));
    EXPECT_EQ(tree.GetCaretItem(), b1);
    // Ctrl on a selected item takes it out.
    Click(a, MK_CONTROL);
    EXPECT_EQ(tree.GetSelectedItems(), (std::vector<HTREEITEM>{a2, b1}));
    // Shift from the caret (a) up to a1 over the visible items; a21 is hidden under the
    // collapsed a2 and stays out.
    Click(b1);
    Click(a1, MK_SHIFT);
    EXPECT_EQ(tree.GetSelectedItems(), (std::vector<HTREEITEM>{b1, b, a2, a1}));
    EXPECT_EQ(tree.GetCaretItem(), a1);
    EXPECT_FALSE(tree.IsSelected(a21));
    // Iteration in selection order.
    std::vector<HTREEITEM> walked;
    for (HTREEITEM h = tree.GetFirstSelectedItem(); h; h = tree.GetNextSelectedItem(h))
        walked.push_back(h);
    EXPECT_EQ(walked, tree.GetSelectedItems());
    // A plain click keeps one item.
    Click(b);
    EXPECT_EQ(tree.GetSelectedItems(), (std::vector<HTREEITEM>{b}));
    // Every change told the parent once, followed by the click.
    int changed = 0;
    for (const auto& l : parent.log)
        changed += l == std::to_string(TVN_SELCHANGED);
    EXPECT_EQ(changed, 7);
    EXPECT_EQ(parent.log.back(), std::to_string(NM_CLICK));
}

TEST_F(TreeFixture, ProgrammaticSelection) {
    tree.SetItemSelected(b1, TRUE);
    tree.SetItemSelected(a1, TRUE);
    EXPECT_EQ(tree.GetCaretItem(), nullptr);
    // Selecting a selected item again as caret makes it the latest of the order.
    tree.SelectAsCaret(b1);
    EXPECT_EQ(tree.GetSelectedItems(), (std::vector<HTREEITEM>{a1, b1}));
    EXPECT_EQ(tree.GetCaretItem(), b1);
    // A range walks from the upper to the lower end; the caret ends on the lower.
    tree.DeselectAll();
    EXPECT_EQ(tree.GetSelectedCount(), 0u);
    tree.SelectRange(b, a1);
    EXPECT_EQ(tree.GetSelectedItems(), (std::vector<HTREEITEM>{a1, a2, b}));
    EXPECT_EQ(tree.GetCaretItem(), b);
    // The plain selection of the window system: the item alone, refusable.
    parent.refuseCode = TVN_SELCHANGING;
    EXPECT_FALSE(tree.SelectItem(a));
    EXPECT_EQ(tree.GetSelectedCount(), 3u);
    parent.refuseCode = 0;
    EXPECT_TRUE(tree.SelectItem(a21));
    EXPECT_EQ(tree.GetSelectedItems(), (std::vector<HTREEITEM>{a21}));
    EXPECT_TRUE(tree.GetItemState(a2, TVIS_EXPANDED)); // revealed
    EXPECT_EQ(tree.GetItemState(a21, TVIS_SELECTED), TVIS_SELECTED);
}

TEST_F(TreeFixture, ExpansionAndDeletionNotify) {
    parent.refuseCode = TVN_ITEMEXPANDING;
    EXPECT_FALSE(tree.Expand(a2, TVE_EXPAND));
    EXPECT_FALSE(tree.GetItemState(a2, TVIS_EXPANDED));
    parent.refuseCode = 0;
    EXPECT_TRUE(tree.Expand(a2, TVE_TOGGLE));
    EXPECT_EQ(parent.log,
              (std::vector<std::string>{std::to_string(TVN_ITEMEXPANDING) + " " + H(a2),
                                        std::to_string(TVN_ITEMEXPANDING) + " " + H(a2),
                                        std::to_string(TVN_ITEMEXPANDED) + " " + H(a2)}));
    // Collapsing hides but keeps the selection of hidden items.
    tree.SetItemSelected(a21, TRUE);
    tree.Expand(a, TVE_COLLAPSE);
    EXPECT_TRUE(tree.IsSelected(a21));
    EXPECT_EQ(tree.GetNextVisibleItem(a), b);

    // Deleting a subtree: children first, the selection and the caret lose them.
    tree.SelectAsCaret(a2);
    parent.log.clear();
    ASSERT_TRUE(tree.DeleteItem(a2));
    EXPECT_EQ(parent.log[0], std::to_string(TVN_DELETEITEM) + " " + H(a21));
    EXPECT_EQ(parent.log[1], std::to_string(TVN_DELETEITEM) + " " + H(a2));
    EXPECT_EQ(parent.log[2], std::to_string(TVN_SELCHANGED));
    EXPECT_TRUE(tree.GetSelectedItems().empty());
    EXPECT_EQ(tree.GetCaretItem(), nullptr);
    EXPECT_FALSE(tree.IsItem(a21));
    EXPECT_EQ(tree.GetCount(), 4u);
    EXPECT_FALSE(tree.DeleteItem(a21));
}

// Removed items' handles never come back and never reach another item, however many items
// come and go (the oldest ones going first frees their slots); siblings stay in order.
TEST_F(TreeFixture, HandlesOfRemovedItemsStayDeadThroughManyRemovals) {
    std::vector<HTREEITEM> made;
    for (int i = 0; i < 200; ++i)
        made.push_back(tree.InsertItem(("n" + std::to_string(i)).c_str(), TVI_ROOT, TVI_FIRST));
    HTREEITEM keep = tree.InsertItem("kept", made[10]);
    ASSERT_TRUE(tree.DeleteItem(a)); // the oldest items first
    ASSERT_TRUE(tree.DeleteItem(b));
    for (int i = 0; i < 150; ++i) {
        if (i != 10) {
            ASSERT_TRUE(tree.DeleteItem(made[static_cast<size_t>(i)]));
        }
    }
    for (HTREEITEM gone : {a, a1, a21, b1, made[0], made[149]}) {
        EXPECT_FALSE(tree.IsItem(gone));
        EXPECT_EQ(tree.GetItemText(gone), "");
        EXPECT_EQ(tree.GetNextSiblingItem(gone), nullptr);
    }
    for (HTREEITEM foreign : {TVI_ROOT, TVI_FIRST, TVI_LAST, reinterpret_cast<HTREEITEM>(999999)})
        EXPECT_FALSE(tree.IsItem(foreign));
    EXPECT_EQ(tree.GetCount(), 52u);
    EXPECT_EQ(tree.GetItemText(keep), "kept");
    EXPECT_EQ(tree.GetParentItem(keep), made[10]);
    // The roots: the newest first (each went before the others), n10 last.
    std::vector<std::string> texts;
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h))
        texts.push_back(tree.GetItemText(h));
    ASSERT_EQ(texts.size(), 51u);
    EXPECT_EQ(texts.front(), "n199");
    EXPECT_EQ(texts[49], "n150");
    EXPECT_EQ(texts.back(), "n10");
    EXPECT_EQ(tree.GetPrevSiblingItem(made[10]), made[150]);
    EXPECT_EQ(tree.GetPrevSiblingItem(made[199]), nullptr);
    HTREEITEM fresh = tree.InsertItem("fresh", TVI_ROOT, made[180]);
    EXPECT_GT(fresh, keep);
    EXPECT_EQ(tree.GetNextSiblingItem(made[180]), fresh);
    EXPECT_EQ(tree.GetNextSiblingItem(fresh), made[179]);
    EXPECT_EQ(tree.GetPrevSiblingItem(made[179]), fresh);
}

TEST_F(TreeFixture, HitTestFindsButtonsStateImagesAndLabels) {
    platform::gdi::CImageList states;
    ASSERT_TRUE(states.Create(16, 16, platform::gdi::ILC_MASK, 3, 0));
    tree.SetImageList(&states, TVSIL_STATE);
    tree.SetItemState(a1, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK);
    tree.SetItemState(a1, TVIS_BOLD, TVIS_BOLD);
    EXPECT_EQ(tree.GetItemState(a1, TVIS_STATEIMAGEMASK | TVIS_BOLD),
              INDEXTOSTATEIMAGEMASK(2) | TVIS_BOLD);
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(a1, &label, TRUE));
    UINT flags = 0;
    // Row 1 (a1, depth 1 under lines at root): indent of two levels, then the state box.
    EXPECT_EQ(tree.HitTest(CPoint{2 * CTreeCtrl::Indent + 4, CTreeCtrl::RowHeight + 3}, &flags),
              a1);
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
    EXPECT_EQ(label.left, 2 * CTreeCtrl::Indent + CTreeCtrl::ImageSize);
    EXPECT_EQ(tree.HitTest(CPoint{label.left + 2, label.top + 2}, &flags), a1);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    // The button of a (row 0) toggles it.
    EXPECT_EQ(tree.HitTest(CPoint{CTreeCtrl::Indent / 2, 5}, &flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    tree.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(CTreeCtrl::Indent / 2, 5));
    EXPECT_FALSE(tree.GetItemState(a, TVIS_EXPANDED));
    EXPECT_EQ(tree.GetSelectedCount(), 0u); // the button selects nothing
    EXPECT_EQ(tree.HitTest(CPoint{5, 2 * CTreeCtrl::RowHeight + 3}, &flags), b1);
    EXPECT_EQ(tree.HitTest(CPoint{5, 10 * CTreeCtrl::RowHeight}, &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
    tree.SetImageList(nullptr, TVSIL_STATE);
}

namespace {
QRgb At(CWnd* wnd, int x, int y) {
    return wnd->GetQWidget()->grab().toImage().pixel(x, y);
}
QRgb Sys(int index) {
    COLORREF c = GetSysColor(index);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace

// In-place editing of a label: only with LVS_EDITLABELS; the parent can refuse the start,
// and its answer at the end decides whether the text becomes the label. Losing the focus
// ends the edit as Enter does; deleting the row cancels it.
TEST_F(ListFixture, LabelEditingAsksTheParentAtStartAndEnd) {
    Click(1);
    EXPECT_EQ(list.EditLabel(1), nullptr) << "not without LVS_EDITLABELS";
    Click(1);
    EXPECT_EQ(list.GetEditControl(), nullptr);

    list.ModifyStyle(0, LVS_EDITLABELS);
    parent.refuseCode = LVN_BEGINLABELEDIT;
    parent.log.clear();
    EXPECT_EQ(list.EditLabel(1), nullptr);
    EXPECT_EQ(parent.log, (std::vector<std::string>{std::to_string(LVN_BEGINLABELEDIT) + " 1 m1"}));

    // Accepted when the parent answers nonzero at the end.
    for (bool accept : {false, true}) {
        parent.refuseCode = accept ? LVN_ENDLABELEDIT : 0;
        parent.log.clear();
        CEdit* edit = list.EditLabel(1);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->GetWindowText(), "m1");
        edit->SetWindowText("renamed");
        edit->SendMessage(WM_KILLFOCUS, 0, 0);
        EXPECT_EQ(list.GetEditControl(), nullptr);
        EXPECT_EQ(parent.log.back(), std::to_string(LVN_ENDLABELEDIT) + " 1 renamed");
        EXPECT_EQ(list.GetItemText(1, 0), accept ? "renamed" : "m1");
    }

    parent.log.clear();
    ASSERT_TRUE(list.EditLabel(4));
    list.DeleteItem(4);
    EXPECT_EQ(list.GetEditControl(), nullptr);
    EXPECT_EQ(parent.log.back(), std::to_string(LVN_ENDLABELEDIT) + " 4 (null)");
    EXPECT_EQ(list.GetItemCount(), 4);
}

TEST_F(ListFixture, SelectedRowsAreDrawnSelected) {
    list.ModifyStyle(0, LVS_SHOWSELALWAYS);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    parent.ShowWindow(SW_SHOW);
    CWnd other;
    ASSERT_TRUE(
        other.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect{310, 0, 320, 10}, &parent, 5));
    other.SetFocus();
    // Without the focus a selection shows in the button face, across the whole row.
    int y1 = CListCtrl::HeaderHeight + CListCtrl::RowHeight + 3;
    EXPECT_EQ(At(&list, 2, y1), Sys(COLOR_BTNFACE));
    EXPECT_EQ(At(&list, 100, y1), Sys(COLOR_BTNFACE));
    EXPECT_EQ(At(&list, 2, y1 + CListCtrl::RowHeight), Sys(COLOR_WINDOW));
}

TEST_F(TreeFixture, SelectedItemsAreDrawnSelected) {
    tree.ModifyStyle(0, TVS_SHOWSELALWAYS);
    tree.SetItemState(a1, TVIS_BOLD, TVIS_BOLD);
    tree.SetItemSelected(a2, TRUE);
    parent.ShowWindow(SW_SHOW);
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(a2, &label, TRUE));
    EXPECT_EQ(At(&tree, label.left + 1, label.top + 1), Sys(COLOR_BTNFACE));
    ASSERT_TRUE(tree.GetItemRect(a1, &label, TRUE));
    EXPECT_EQ(At(&tree, label.left + 1, label.top + 1), Sys(COLOR_WINDOW));
}

// Controls and their notifications, scroll bars, context menus, mouse leave, dropped
// files, tooltips and the metafile clipboard format.
#include "platform/ui/Controls.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QUrl>

using namespace platform::ui;

namespace {

// A parent that writes down the notifications of its children.
class Parent : public CWnd {
public:
    // The handlers append here in the order they run, so a test can compare the whole list or an
    // entry by its index. Scroll messages go to their own list and never shift these indexes.
    std::vector<std::string> log;
    // Each entry pairs a notification code with one control id, so a test has to create its
    // control with the matching id, such as 10 for the button or 15 for the spin control. Another
    // id would match no entry and leave the log unchanged.
    Parent() {
        MapControl(BN_CLICKED, 10, &Parent::OnButton);
        MapControl(CBN_SELCHANGE, 11, &Parent::OnCombo);
        MapControl(LBN_SELCHANGE, 12, &Parent::OnList);
        MapControl(EN_CHANGE, 13, &Parent::OnEdit);
        MapNotify(TCN_SELCHANGE, 14, &Parent::OnTab);
        MapNotify(UDN_DELTAPOS, 15, &Parent::OnDelta);
    }
    // The null parent makes this a top-level window, and the null class name a generic one. It
    // stays hidden until a test calls ShowWindow.
    BOOL Make() {
        return CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW, CRect{0, 0, 400, 300}, nullptr,
                        0);
    }
    void OnButton() { log.push_back("button"); }
    void OnCombo() { log.push_back("combo"); }
    void OnList() { log.push_back("list"); }
    void OnEdit() { log.push_back("edit"); }
    void OnTab(NMHDR*, LRESULT*) { log.push_back("tab"); }
    // The header is the first part of the larger NMUPDOWN record, which is why it can be cast
    // back. iPos is the position before the step and iDelta the change asked for. The answer is
    // given through the result: 1 makes the spin control keep its position, 0 lets the step
    // happen.
    void OnDelta(NMHDR* h, LRESULT* r) {
        auto* nm = reinterpret_cast<NMUPDOWN*>(h);
        log.push_back("delta " + std::to_string(nm->iPos) + " " + std::to_string(nm->iDelta));
        *r = refuse ? 1 : 0;
    }
    bool refuse = false;
    // Vertical entries read "code:position", with ":ctl" added when a scrolling control sent the
    // message. Horizontal ones start with "h" and leave the control out.
    std::vector<std::string> scrolls;
    // A null bar means the window's own scroll bar, so the suffix tells the two sources apart.
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
        scrolls.push_back(std::to_string(code) + ":" + std::to_string(pos) + (bar ? ":ctl" : ""));
    }
    void OnHScroll(UINT code, UINT pos, CWnd*) override {
        scrolls.push_back("h" + std::to_string(code) + ":" + std::to_string(pos));
    }
    // Each drop replaces the list, so it holds the files of the last drop only.
    std::vector<std::string> dropped;
    void OnDropFiles(const std::vector<std::string>& files) override { dropped = files; }
    int contextMenus = 0;
    void OnContextMenu(CWnd*, CPoint) override { ++contextMenus; }
    int leaves = 0;
    void OnMouseLeave() override { ++leaves; }
};

} // namespace

// The controls carry the ids mapped by the parent's constructor. The test separates changes that
// notify the parent from those the program makes silently.
TEST(Controls, NotificationsReachTheParent) {
    Parent p;
    ASSERT_TRUE(p.Make());
    CButton b;
    ASSERT_TRUE(b.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect{0, 0, 60, 20}, &p, 10));
    CComboBox c;
    ASSERT_TRUE(c.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect{0, 30, 100, 50}, &p, 11));
    CListBox l;
    ASSERT_TRUE(
        l.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_SORT, CRect{0, 60, 100, 160}, &p, 12));
    CEdit e;
    ASSERT_TRUE(e.Create(WS_CHILD | WS_VISIBLE, CRect{120, 0, 200, 20}, &p, 13));
    p.ShowWindow(SW_SHOW);

    b.Click();
    EXPECT_EQ(p.log, (std::vector<std::string>{"button"}));

    // The list sorts, so the answer is the index where the string landed: "beta" goes to 0,
    // "Alpha" then goes in front of it at 0, and "gamma" ends up at 2.
    EXPECT_EQ(l.AddString("beta"), 0);
    EXPECT_EQ(l.AddString("Alpha"), 0);
    EXPECT_EQ(l.AddString("gamma"), 2);
    // Index 1 is now "beta", pushed down by "Alpha"; the item data belongs to that sorted place,
    // not to the order of the calls.
    l.SetItemData(1, 77);
    EXPECT_EQ(l.GetItemData(1), 77u);
    std::string t;
    l.GetText(1, t);
    EXPECT_EQ(t, "beta");
    EXPECT_EQ(l.SetCurSel(2), 2);
    EXPECT_EQ(l.GetCurSel(), 2);
    // A start of -1 searches from the first item. The whole string must match but its case need
    // not, so "ALPHA" finds "Alpha".
    EXPECT_EQ(l.FindStringExact(-1, "ALPHA"), 0);
    // Passing -1 clears the selection, and LB_ERR is the normal answer to that, not a sign of
    // failure.
    EXPECT_EQ(l.SetCurSel(-1), LB_ERR);
    EXPECT_EQ(l.GetCurSel(), LB_ERR);
    EXPECT_TRUE(p.log.size() == 1) << "selection by the program sends no notification";

    c.AddString("one");
    c.AddString("two");
    EXPECT_EQ(c.GetCurSel(), CB_ERR);
    c.SetItemData(1, 5);
    EXPECT_EQ(c.GetItemData(1), 5u);
    // This search needs only the beginning of the string and ignores case, so "T" finds "two".
    EXPECT_EQ(c.FindString(-1, "T"), 1);
    // The answer is the number of items left, here 2 - 1 = 1. The item data moves with its string,
    // so the 5 set at index 1 is read at index 0 afterwards.
    EXPECT_EQ(c.DeleteString(0), 1);
    EXPECT_EQ(c.GetLBText(0), "two");
    EXPECT_EQ(c.GetItemData(0), 5u);

    // Unlike a list selection, text set by the program does send EN_CHANGE. The log still holds
    // the button click, so only its last entry is checked.
    e.SetWindowText("x");
    EXPECT_EQ(p.log.back(), "edit");
    p.DestroyWindow();
}

TEST(Controls, StaticsShowMnemonicsAsTheWindowSystemDoesAndKeepTheirText) {
    Parent p;
    ASSERT_TRUE(p.Make());
    struct Case {
        const char* text;
        DWORD style;
        const char* shown;
    } cases[] = {
        {"&Mass (m/z)", SS_LEFT, "Mass (m/z)"},
        {"Peaks && labels", SS_RIGHT, "Peaks & labels"},
        {"trailing &", SS_CENTER, "trailing "},
        {"&&&x", SS_LEFT, "&x"},
        {"&Mass && more", SS_LEFT | SS_NOPREFIX, "&Mass && more"},
    };
    // A single ampersand is dropped and a double one shows as one. In "&&&x" the first two give
    // "&" and the third only marks the x, which leaves "&x". With SS_NOPREFIX the text is shown
    // untouched.
    for (const auto& c : cases) {
        CStatic label;
        ASSERT_TRUE(
            label.Create(c.text, WS_CHILD | WS_VISIBLE | c.style, CRect{0, 0, 200, 20}, &p));
        auto* q = qobject_cast<QLabel*>(label.GetQWidget());
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->text().toStdString(), c.shown) << c.text;
        EXPECT_EQ(label.GetWindowText(), c.text) << "the window text stays as given";
    }
}

TEST(Controls, SpinTabProgressAndTooltips) {
    Parent p;
    ASSERT_TRUE(p.Make());
    CTabCtrl tab;
    ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 24}, &p, 14));
    tab.InsertItem(0, "First");
    tab.InsertItem(1, "Second");
    // The first tab inserted becomes the current one without a call to select it.
    EXPECT_EQ(tab.GetCurSel(), 0);
    tab.SetCurSel(1);
    EXPECT_TRUE(p.log.empty()) << "SetCurSel does not notify";
    // Changing the toolkit's tab bar directly takes the path of a user's change and notifies. Tab
    // 1 must be current beforehand, because Qt signals only a real change of index.
    static_cast<QTabBar*>(tab.GetQWidget())->setCurrentIndex(0); // as a click does
    EXPECT_EQ(p.log, (std::vector<std::string>{"tab"}));

    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect{0, 30, 16, 50}, &p, 15));
    spin.SetRange(0, 3);
    spin.SetPos(2);
    // From 2 the first step reaches 3, the top of the range, and the second cannot go further.
    spin.Step(+1);
    spin.Step(+1);
    EXPECT_EQ(spin.GetPos(), 3);
    p.refuse = true;
    spin.Step(-1);
    EXPECT_EQ(spin.GetPos(), 3) << "a refused change keeps the position";
    // Entry 0 is the tab change from above, so the first step is entry 1: position 2 before the
    // change, and a change of +1.
    EXPECT_EQ(p.log[1], "delta 2 1");
    ASSERT_EQ(p.scrolls.size(), 2u);
    // The scroll message carries the position after the step, 3, where the delta notification
    // carried the one before it, 2.
    EXPECT_EQ(p.scrolls[0], "4:3:ctl");

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect{0, 60, 100, 70}, &p, 16));
    progress.SetRange32(0, 50);
    progress.SetStep(20);
    // StepIt answers the position before the step, hence 0, 20 and 40. The third step would reach
    // 60, which is 10 past the limit of 50, so the bar continues from 0 and stands at 10.
    EXPECT_EQ(progress.StepIt(), 0);
    EXPECT_EQ(progress.StepIt(), 20);
    EXPECT_EQ(progress.StepIt(), 40);
    EXPECT_EQ(progress.GetPos(), 10) << "a step past the end wraps to the start";

    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&p));
    tips.AddTool(&spin, "Step the value");
    EXPECT_EQ(tips.GetText(&spin), "Step the value");
    EXPECT_EQ(spin.GetQWidget()->toolTip().toStdString(), "Step the value");
    // Deactivating takes the text off the tool's widget, where Qt would otherwise go on showing
    // it.
    tips.Activate(FALSE);
    EXPECT_TRUE(spin.GetQWidget()->toolTip().isEmpty());
    p.DestroyWindow();
}

TEST(Controls, WindowScrollBarsReportActionsAndMoveOnlyBySetScrollPos) {
    Parent p;
    ASSERT_TRUE(p.CreateEx(0, nullptr, "s", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                           CRect{0, 0, 200, 200}, nullptr, 0));
    p.SetScrollRange(SB_VERT, 0, 50);
    p.SetScrollPos(SB_VERT, 10);
    auto bars = p.GetQWidget()->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    // The order in which the two bars are found is not relied on; the orientation picks the
    // vertical one.
    QScrollBar* v = bars[0]->orientation() == Qt::Vertical ? bars[0] : bars[1];
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(p.scrolls.size(), 1u);
    // The message carries the position asked for, 10 + 1 = 11, while the stored position stays 10.
    // A handler has to call SetScrollPos itself to accept the move.
    EXPECT_EQ(p.scrolls[0], std::to_string(SB_LINEDOWN) + ":11");
    EXPECT_EQ(p.GetScrollPos(SB_VERT), 10);
    EXPECT_EQ(v->value(), 10) << "the bar stays until the window moves it";
    // Positions outside the range are held at its limit, so 99 becomes 50.
    p.SetScrollPos(SB_VERT, 99);
    EXPECT_EQ(p.GetScrollPos(SB_VERT), 50);
    p.DestroyWindow();
}

TEST(Controls, ScrollBarControlKeepsItsPositionInsideRangeAndPageAndReportsToItsParent) {
    Parent p;
    ASSERT_TRUE(p.Make());
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | SBS_VERT, CRect{0, 0, 16, 100}, &p, 202));
    auto* q = qobject_cast<QScrollBar*>(bar.GetQWidget());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->orientation(), Qt::Vertical);
    SCROLLINFO info;
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = 0;
    info.nPage = 3;
    bar.SetScrollInfo(&info);
    EXPECT_FALSE(q->isEnabled()) << "nothing to scroll: shown disabled";
    // The mask leaves the page out, so the 3 set before still counts. The highest position is 4 -
    // 3 + 1 = 2, and the 7 asked for is cut to 2, which is also the answer.
    info.fMask = SIF_RANGE | SIF_POS;
    info.nMax = 4; // five items, three shown: the position goes up to 2
    info.nPos = 7;
    EXPECT_EQ(bar.SetScrollInfo(&info), 2);
    EXPECT_TRUE(q->isEnabled());
    EXPECT_EQ(q->maximum(), 2);
    // An action is reported with the bar's handle; the position stays the owner's.
    q->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(p.scrolls.size(), 2u);
    // One action gives two messages: first the line step with the position asked for, 2 - 1 = 1,
    // then the end of scrolling with the position still in force, 2.
    EXPECT_EQ(p.scrolls[0], std::to_string(SB_LINEUP) + ":1:ctl");
    EXPECT_EQ(p.scrolls[1], std::to_string(SB_ENDSCROLL) + ":2:ctl");
    EXPECT_EQ(bar.GetScrollPos(), 2);
    EXPECT_EQ(q->value(), 2);
    bar.SetScrollPos(-5);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    bar.DestroyWindow();
    p.DestroyWindow();
}

TEST(Controls, DroppedFilesContextMenusAndMouseLeave) {
    Parent p;
    ASSERT_TRUE(p.Make());
    p.DragAcceptFiles();
    EXPECT_TRUE(p.GetExStyle() & WS_EX_ACCEPTFILES);
    p.ShowWindow(SW_SHOW);
    // The drag and drop events only point to this data, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/data/run1/fid"), QUrl::fromLocalFile("/data/run2/fid")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.GetQWidget(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "files are welcome";
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.GetQWidget(), &drop);
    // The file URLs arrive as plain local paths, in the order they were dropped.
    EXPECT_EQ(p.dropped, (std::vector<std::string>{"/data/run1/fid", "/data/run2/fid"}));

    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3), QPoint(103, 103));
    QCoreApplication::sendEvent(p.GetQWidget(), &menu);
    EXPECT_EQ(p.contextMenus, 1);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(p.GetQWidget(), &leave);
    EXPECT_EQ(p.leaves, 0) << "only after TrackMouseLeave";
    // The request is used up by the first leave event, so the second one sent below adds nothing
    // to the count.
    p.TrackMouseLeave();
    QCoreApplication::sendEvent(p.GetQWidget(), &leave);
    QCoreApplication::sendEvent(p.GetQWidget(), &leave);
    EXPECT_EQ(p.leaves, 1) << "one message per request";
    p.DestroyWindow();
}

TEST(Clipboard, EnhancedMetafileBytesTravelUnchanged) {
    std::vector<uint8_t> emf = {1, 0, 0, 0, 0x6C, 0, 0, 0, 0x20, 0x45, 0x4D, 0x46};
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying first removes whatever an earlier owner left; the check at the end that no text is
    // available depends on it.
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_ENHMETAFILE, emf));
    CloseClipboard();
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetClipboardData(CF_ENHMETAFILE, back));
    EXPECT_EQ(back, emf);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

#include "platform/gdi/EnhMetaFile.h"
#include "platform/ui/PaintDC.h"

TEST(Clipboard, AMetafileDrawnByTheDrawingLayerComesBackWhole) {
    platform::gdi::CMetaFileDC mf;
    ASSERT_TRUE(mf.CreateEnhanced(nullptr, {}, nullptr, "Peakora"));
    mf.FillSolidRect(CRect{0, 0, 40, 20}, RGB(0, 0, 255));
    mf.TextOut(2, 2, "m/z");
    // Closing ends the recording and yields the handle, so all drawing has to come before this
    // call.
    platform::gdi::HENHMETAFILE h = mf.CloseEnhanced();
    std::vector<uint8_t> bytes = platform::gdi::GetEnhMetaFileBytes(h);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_ENHMETAFILE, bytes));
    CloseClipboard();
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetClipboardData(CF_ENHMETAFILE, back));
    // This handle is built from the pasted bytes alone and is separate from the first, so each is
    // deleted on its own at the end.
    platform::gdi::HENHMETAFILE pasted =
        platform::gdi::SetEnhMetaFileBits(static_cast<UINT>(back.size()), back.data());
    ASSERT_NE(pasted, nullptr);
    platform::gdi::CMemoryDC a(nullptr, 40, 20), b(nullptr, 40, 20);
    a.PlayMetaFile(h, CRect{0, 0, 40, 20});
    b.PlayMetaFile(pasted, CRect{0, 0, 40, 20});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y));
    // Two blank pictures would also pass the comparison above. This corner lies inside the blue
    // fill and away from the text that starts at (2, 2), so it proves that something was drawn.
    EXPECT_EQ(a.GetPixel(39, 19), RGB(0, 0, 255));
    platform::gdi::DeleteEnhMetaFile(h);
    platform::gdi::DeleteEnhMetaFile(pasted);
}

TEST(Controls, OwnerDrawnListItemsAreMeasuredAndDrawnThroughTheParent) {
    struct DrawParent : Parent {
        std::vector<std::pair<UINT, uintptr_t>> drawn;
        std::vector<UINT> measured;
        // The assertion on the drawing context leaves only this handler when it fails; the item is
        // then missing from the drawn list.
        void OnDrawItem(int id, DRAWITEMSTRUCT* dis) override {
            EXPECT_EQ(id, 20);
            EXPECT_EQ(dis->CtlType, ODT_LISTBOX);
            ASSERT_NE(dis->pDC, nullptr);
            dis->pDC->FillSolidRect(dis->rcItem, RGB(255, 0, 0));
            drawn.emplace_back(dis->itemID, dis->itemData);
        }
        void OnMeasureItem(int, MEASUREITEMSTRUCT* mis) override {
            measured.push_back(mis->itemID);
            mis->itemHeight = 21;
        }
    } p;
    ASSERT_TRUE(p.Make());
    CListBox l;
    ASSERT_TRUE(
        l.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED, CRect{0, 0, 100, 100}, &p, 20));
    // The plain window object of the layer leaves the drawing to the parent.
    l.UnsubclassWindow();
    // With the CListBox detached, the id leads to the window object the layer keeps for the
    // control, and its draw requests go on to the parent.
    CWnd* plain = p.GetDlgItem(20);
    ASSERT_NE(plain, nullptr);
    auto* list = qobject_cast<QListWidget*>(plain->GetQWidget());
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(QString("item %1").arg(i));
        // The layer takes an item's data from this role and hands it on as itemData, so item 2 is
        // drawn with 102.
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(100 + i));
        list->addItem(item);
    }
    p.ShowWindow(SW_SHOW);
    // Grabbing paints the list at once, so the draw records can be checked without running the
    // event loop.
    QImage shot = list->grab().toImage();
    // An item may be painted more than once, so the count is only a lower bound.
    ASSERT_GE(p.drawn.size(), 3u);
    EXPECT_EQ(p.drawn[0], (std::pair<UINT, uintptr_t>{0, 100}));
    EXPECT_EQ(p.drawn[2], (std::pair<UINT, uintptr_t>{2, 102}));
    EXPECT_FALSE(p.measured.empty());
    EXPECT_EQ(list->visualItemRect(list->item(1)).height(), 21);
    // Item rectangles are relative to the viewport, but the picture covers the whole list with its
    // frame, so the viewport's offset has to be added.
    QPoint inside = list->visualItemRect(list->item(0)).center() + list->viewport()->pos();
    EXPECT_EQ(shot.pixelColor(inside), QColor(255, 0, 0)) << "the parent's drawing is what shows";
    p.DestroyWindow();
}

#include "platform/ui/Menu.h"

#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

TEST(Menus, OwnerDrawnItemsAreSizedAndPaintedByTheMenuAndChosenByClick) {
    // A colour menu: each item's data is its colour.
    struct ColorMenu : CMenu {
        std::vector<UINT> painted;
        void MeasureItem(MEASUREITEMSTRUCT* mis) override {
            mis->itemWidth = 40;
            mis->itemHeight = 18;
        }
        void DrawItem(DRAWITEMSTRUCT* dis) override {
            dis->pDC->FillSolidRect(dis->rcItem, static_cast<COLORREF>(dis->itemData));
            painted.push_back(dis->itemID);
        }
    } menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // For an owner-drawn item the text argument carries the item's data instead of a string. The
    // colour is widened to pointer size first, and DrawItem casts it back.
    menu.AppendMenu(MF_OWNERDRAW, 500,
                    reinterpret_cast<const char*>(static_cast<uintptr_t>(RGB(255, 0, 0))));
    menu.AppendMenu(MF_OWNERDRAW, 501,
                    reinterpret_cast<const char*>(static_cast<uintptr_t>(RGB(0, 0, 255))));
    EXPECT_EQ(menu.GetItemData(501), RGB(0, 0, 255));

    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "o", WS_OVERLAPPEDWINDOW, CRect{0, 0, 100, 100}, nullptr, 0));
    owner.ShowWindow(SW_SHOW);
    QColor firstPixel;
    QSize firstSize;
    // TrackPopupMenu does not return until the menu closes, so the click has to be scheduled
    // beforehand and runs inside the menu's own loop. The locals captured by reference are still
    // alive then.
    QTimer::singleShot(50, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        auto actions = popup->actions();
        ASSERT_EQ(actions.size(), 2);
        QWidget* first = static_cast<QWidgetAction*>(actions[0])->defaultWidget();
        QWidget* second = static_cast<QWidgetAction*>(actions[1])->defaultWidget();
        // Size and pixel are read before the click, because the click ends the menu.
        firstSize = first->size();
        firstPixel = first->grab().toImage().pixelColor(5, 5);
        QTest::mouseClick(second, Qt::LeftButton);
    });
    // TPM_RETURNCMD makes the call answer the chosen item's id, here 501 for the second item.
    UINT chosen = menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner);
    EXPECT_EQ(chosen, 501u);
    EXPECT_EQ(firstSize.height(), 18);
    EXPECT_EQ(firstPixel, QColor(255, 0, 0));
    EXPECT_FALSE(menu.painted.empty());
    owner.DestroyWindow();
}

// Dialogs and property sheets as a person meets them: what the toolkit shows (enabled,
// visible, where it lies), and input that arrives the way the window system delivers
// it (to a window, blocked while another one is modal).
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Shows dialogs, property sheets and a window with a menu through the toolkit and drives them with
// clicks and keys sent to the native window. DoModal blocks, so a modal test first queues its
// steps with Soon; they run inside the modal loop, store what they saw in locals, and the checks
// follow once the loop has ended. A Deadline closes a dialog whose step failed to do so. The
// templates come from a script that a global environment loads before the first test, and the
// fixture provides the owner window.
constexpr UINT kOwned = 620, kNested = 621, kGeneral = 622, kDetails = 623;
// These ids have to match the CONTROL lines of dialog 620 in the script.
constexpr int kName = 6202, kUnit = 6203, kNote = 6204, kCheck = 6205;

// The four numbers at the end of a CONTROL line are x, y, width and height in dialog units, which
// scale with the dialog's font.
constexpr const char* kScript = R"(
DIALOG 620 0 0 200 120
STYLE 0x80C80880
CAPTION "Owned dialog"
FONT 8 "MS Sans Serif"
CONTROL 6201 STATIC "Name:" 0x50000000 7 9 40 8
CONTROL 6202 EDIT "" 0x50810080 50 7 100 12
CONTROL 6203 COMBOBOX "" 0x50210003 50 24 100 60
CONTROL 6204 EDIT "" 0x50810080 50 42 100 12
CONTROL 6205 BUTTON "Check" 0x50010003 50 60 80 10
CONTROL 1 BUTTON "OK" 0x50010001 88 99 50 14
CONTROL 2 BUTTON "Cancel" 0x50010000 143 99 50 14
END
DIALOG 621 0 0 120 60
STYLE 0x80C80880
CAPTION "Nested dialog"
FONT 8 "MS Sans Serif"
CONTROL 1 BUTTON "OK" 0x50010001 35 38 50 14
END
DIALOG 622 0 0 180 100
CAPTION "General"
FONT 8 "MS Sans Serif"
CONTROL 6221 EDIT "" 0x50810080 10 10 100 12
END
DIALOG 623 0 0 160 90
CAPTION "Details"
FONT 8 "MS Sans Serif"
CONTROL 6231 BUTTON "Detailed" 0x50010003 10 10 100 10
END
)";

struct Resources : ::testing::Environment {
    void SetUp() override { LoadResourceScript(kScript); }
};
// Registered during static start-up, ahead of the test run. GoogleTest owns the environment and
// deletes it; the variable exists only to make the call happen.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new Resources);

// Runs the step once the next message loop (a modal one) serves events.
void Soon(std::function<void()> step) {
    // A zero timeout does not run the step here but on the next turn of a loop, which is the one
    // DoModal starts.
    QTimer::singleShot(0, std::move(step));
}

// Ends a modal loop that a failing step would leave open, after a generous limit.
class Deadline {
public:
    explicit Deadline(std::function<void()> end) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, std::move(end));
        timer_.start(20000);
    }

private:
    // Its destruction cancels the countdown. A Deadline is therefore declared after the dialog its
    // callback refers to, so that it goes first.
    QTimer timer_;
};

// A click as the window system delivers it: to the window, at the control's place.
void Click(CWnd* control) {
    QWidget* w = control->GetQWidget();
    QWidget* top = w->window();
    // The handle is null until the native window exists. A failed assertion leaves only this
    // function, not the test that called it.
    ASSERT_NE(top->windowHandle(), nullptr);
    // The position counts from the top-level window, so the control's centre is mapped to it
    // first.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
}

void Key(CWnd* window, Qt::Key key) {
    QWidget* top = window->GetQWidget()->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    QTest::keyClick(top->windowHandle(), key);
}

QRect Geometry(CWnd* w) {
    // The rectangle is relative to the parent widget, so only controls with the same parent can be
    // compared.
    return w->GetQWidget()->geometry();
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW,
                                   CRect{100, 100, 700, 500}, nullptr, 0));
        owner.ShowWindow(SW_SHOW);
    }
    void TearDown() override { owner.DestroyWindow(); }

    // What the step saw of a modal window and its owner.
    struct Seen {
        // The start values are the failing ones: if the step never runs, ExpectUsable reports it.
        bool windowEnabled = false, okEnabled = false, okVisible = false, ownerEnabled = true;
    };
    Seen Look(CWnd* window) {
        Seen s;
        // Asks both the window class and the toolkit, because the two could disagree.
        s.windowEnabled = window->IsWindowEnabled() && window->GetQWidget()->isEnabled();
        CWnd* ok = window->GetDlgItem(IDOK);
        s.okEnabled = ok && ok->GetQWidget()->isEnabled();
        s.okVisible = ok && ok->GetQWidget()->isVisible();
        s.ownerEnabled = owner.IsWindowEnabled();
        return s;
    }
    void ExpectUsable(const Seen& s, const char* what) {
        EXPECT_TRUE(s.windowEnabled) << what;
        EXPECT_TRUE(s.okEnabled) << what;
        EXPECT_TRUE(s.okVisible) << what;
        EXPECT_FALSE(s.ownerEnabled) << what << ": the owner waits";
    }

    CWnd owner;
};

} // namespace

TEST_F(ScreenTest, AModalDialogOfAWindowTakesClicksAndKeysWhileItsOwnerIsDisabled) {
    // A click on OK ends the dialog.
    {
        CDialog dlg(kOwned, &owner);
        // -2 is no button id, so a run ended by the deadline fails the comparison of DoModal's
        // result.
        Deadline deadline([&] { dlg.EndDialog(-2); });
        Seen seen;
        Soon([&] {
            // Stored now, as the state while the dialog is modal can no longer be seen after it
            // closes.
            seen = Look(&dlg);
            EXPECT_FALSE(dlg.GetQWidget()->isAncestorOf(owner.GetQWidget()));
            EXPECT_NE(dlg.GetQWidget()->parentWidget(), owner.GetQWidget())
                << "no child of the window it waits for";
            Click(dlg.GetDlgItem(IDOK));
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        ExpectUsable(seen, "dialog");
        EXPECT_TRUE(owner.IsWindowEnabled()) << "enabled again after the dialog";
    }
    // Escape from the keyboard cancels it; a click on the owner meanwhile reaches nothing.
    {
        CDialog dlg(kOwned, &owner);
        Deadline deadline([&] { dlg.EndDialog(-2); });
        int ownerClicks = 0;
        struct Counter : QObject {
            int* n;
            explicit Counter(int* c) : n(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::MouseButtonPress)
                    ++*n;
                // False lets the event go on, so the filter counts presses without changing what
                // happens.
                return false;
            }
        } counter(&ownerClicks);
        owner.GetQWidget()->installEventFilter(&counter);
        Soon([&] {
            // Sent to the owner's native window, where the toolkit decides whether a modal dialog
            // blocks it.
            QTest::mouseClick(owner.GetQWidget()->windowHandle(), Qt::LeftButton, {},
                              QPoint(50, 50));
            Key(&dlg, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(ownerClicks, 0) << "the owner is blocked while the dialog is modal";
        // The counter ends with this block, while the owner lives on until TearDown.
        owner.GetQWidget()->removeEventFilter(&counter);
    }
}

TEST_F(ScreenTest, ANestedModalDialogIsUsableAndItsTwoOwnersWait) {
    CDialog outer(kOwned, &owner);
    Deadline deadline([&] { outer.EndDialog(-2); });
    Seen inner, outerDuring, outerAfter;
    // Starts as true, so a nested step that never runs makes the check fail.
    bool outerEnabledDuring = true;
    intptr_t innerResult = 0;
    Soon([&] {
        CDialog nested(kNested, &outer);
        Deadline innerDeadline([&] { nested.EndDialog(-2); });
        Soon([&] {
            inner = Look(&nested);
            outerEnabledDuring = outer.IsWindowEnabled();
            Click(nested.GetDlgItem(IDOK));
        });
        // Blocks inside the outer dialog's step; the outer loop goes on only after the nested
        // dialog has closed.
        innerResult = nested.DoModal();
        // By now the outer dialog must be usable again while the fixture's owner still waits.
        outerAfter = Look(&outer);
        Click(outer.GetDlgItem(IDOK));
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(innerResult, IDOK);
    ExpectUsable(inner, "nested dialog");
    EXPECT_FALSE(outerEnabledDuring) << "the dialog that opened it waits";
    ExpectUsable(outerAfter, "outer dialog after the nested one");
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(ScreenTest, AModalSheetShowsItsButtonsInOneRowAtTheBottomRightAndTakesClicks) {
    // Declared before the sheet, so the pages outlive the sheet that refers to them.
    CPropertyPage general(kGeneral), details(kDetails);
    CPropertySheet sheet("Settings", &owner);
    sheet.AddPage(&general);
    sheet.AddPage(&details);
    Deadline deadline([&] { sheet.EndDialog(-2); });
    Seen seen;
    std::vector<QRect> buttons; // OK, Cancel, Apply
    bool helpVisible = true;
    QRect tab, page, client;
    Soon([&] {
        seen = Look(&sheet);
        for (int id : {IDOK, IDCANCEL, static_cast<int>(ID_APPLY_NOW)}) {
            CWnd* b = sheet.GetDlgItem(id);
            // A failure returns from this step only, without the click on OK; the deadline then
            // ends the sheet.
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->GetQWidget()->isVisible()) << id;
            buttons.push_back(Geometry(b));
        }
        helpVisible = sheet.GetDlgItem(IDHELP)->GetQWidget()->isVisible();
        tab = Geometry(sheet.GetTabControl());
        page = Geometry(sheet.GetActivePage());
        client = sheet.GetQWidget()->rect();
        // Apply is enabled by a change; the sheet then takes OK.
        general.SetModified(TRUE);
        EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->GetQWidget()->isEnabled());
        Click(sheet.GetDlgItem(IDOK));
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    ExpectUsable(seen, "sheet");
    EXPECT_FALSE(helpVisible) << "no Help without PSH_HASHELP";
    // Stops here if the step broke off early, as back() below needs a filled vector.
    ASSERT_EQ(buttons.size(), 3u);
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].top(), buttons[0].top()) << "one row";
        EXPECT_GE(buttons[i].top(), page.bottom()) << "below the page";
        EXPECT_GE(buttons[i].top(), tab.bottom());
        if (i > 0) {
            EXPECT_GT(buttons[i].left(), buttons[i - 1].right())
                << "OK, Cancel, Apply from left to right";
        }
    }
    EXPECT_LE(buttons.back().right(), client.right());
    // Allows a margin of up to 12 pixels, so the check does not depend on the exact spacing.
    EXPECT_GE(buttons.back().right(), client.right() - 12) << "at the right edge";
    EXPECT_LE(buttons.back().bottom(), client.bottom());
    EXPECT_GE(buttons.back().bottom(), client.bottom() - 12) << "at the bottom";
    EXPECT_FALSE(page.intersects(tab));
}

TEST_F(ScreenTest, ASheetWithHelpShowsHelpLastInTheRow) {
    CPropertyPage general(kGeneral);
    CPropertySheet sheet("Settings", &owner);
    // Set before Create, which lays out the row of buttons.
    sheet.m_psh.dwFlags |= PSH_HASHELP;
    sheet.AddPage(&general);
    ASSERT_TRUE(sheet.Create(&owner));
    CWnd* help = sheet.GetDlgItem(IDHELP);
    CWnd* apply = sheet.GetDlgItem(ID_APPLY_NOW);
    ASSERT_TRUE(help && apply);
    EXPECT_TRUE(help->GetQWidget()->isVisible());
    EXPECT_EQ(Geometry(help).top(), Geometry(apply).top());
    EXPECT_GT(Geometry(help).left(), Geometry(apply).right());
    EXPECT_TRUE(sheet.IsWindowEnabled());
    sheet.DestroyWindow();
}

TEST_F(ScreenTest, TemplateControlsLieWhereTheTemplatePutsThemAndTheComboIsOneLine) {
    CDialog dlg(kOwned, &owner);
    ASSERT_TRUE(dlg.Create(kOwned, &owner));
    dlg.ShowWindow(SW_SHOW);
    const DialogTemplate* t = FindDialogTemplate(kOwned);
    ASSERT_NE(t, nullptr);
    // The template's rectangles, a drop-down combo box by its edit line (its template
    // height is the list's).
    auto templateRect = [&](const DialogItemTemplate& it) {
        // The low two bits of the style give the kind of combo box. For 6203 they are 3, a
        // drop-down list, so its rectangle counts as 12 units high and not 60, which would cover
        // the controls below it.
        const bool combo = it.className == "COMBOBOX" && (it.style & 0x3) != CBS_SIMPLE;
        return QRect(it.x, it.y, it.cx, combo ? 12 : it.cy);
    };
    for (size_t i = 0; i < t->items.size(); ++i)
        for (size_t j = i + 1; j < t->items.size(); ++j) {
            const DialogItemTemplate &a = t->items[i], &b = t->items[j];
            // Only pairs that are apart in the template have to be apart on screen.
            if (templateRect(a).intersects(templateRect(b)))
                continue;
            EXPECT_FALSE(Geometry(dlg.GetDlgItem(static_cast<int>(a.id)))
                             .intersects(Geometry(dlg.GetDlgItem(static_cast<int>(b.id)))))
                << a.id << " and " << b.id << " overlap on screen";
        }
    for (int id : {kName, kUnit, kNote, kCheck, IDOK, IDCANCEL}) {
        QWidget* w = dlg.GetDlgItem(id)->GetQWidget();
        EXPECT_TRUE(w->isVisible() && w->isEnabled()) << id;
    }

    auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(kUnit)->GetQWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->height(), combo->sizeHint().height()) << "one line on screen";
    auto* box = GetDlgItemAs<CComboBox>(&dlg, kUnit);
    // Enough entries that the list's height is set by its limit and not by its content.
    for (int i = 0; i < 40; ++i)
        box->AddString(("Unit " + std::to_string(i)).c_str());
    // Moved like a dialog moves it: still one line.
    box->MoveWindow(CRect{82, 39, 82 + 166, 39 + 98});
    EXPECT_EQ(combo->height(), combo->sizeHint().height());
    combo->showPopup();
    // The list opens in a window of its own, so that window is measured and not the view inside
    // it.
    QWidget* list = combo->view()->window();
    ASSERT_TRUE(list->isVisible());
    // A vertical dialog unit is an eighth of the font height, here 13 pixels, and the 4 rounds to
    // nearest: (780 + 4) / 8 = 98, the height given to MoveWindow above.
    const int listHeight = (60 * 13 + 4) / 8; // 60 dialog units
    EXPECT_LE(list->height(), listHeight) << "the list is as tall as the template says";
    EXPECT_GE(list->height(), listHeight / 2);
    combo->hidePopup();
    dlg.DestroyWindow();
}

TEST_F(ScreenTest, AMessageBoxFromAModalDialogCanBeAnswered) {
    // A real box, as a validation prompt shows it while the dialog's owner waits.
    Headless::Enable(false);
    CDialog dlg(kOwned, &owner);
    Deadline deadline([&] { dlg.EndDialog(-2); });
    bool boxEnabled = false, boxFound = false;
    int answer = 0;
    Soon([&] {
        // Queued from inside the dialog's step, so it runs in the loop of the message box opened
        // just below.
        Soon([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                boxFound = true;
                boxEnabled = box->isEnabled() && box->buttons().front()->isEnabled();
                // The type names only an icon, which leaves the single OK button, so the front one
                // is OK.
                QAbstractButton* ok = box->buttons().front();
                QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                                  ok->mapTo(box, ok->rect().center()));
                if (box->isVisible())
                    box->done(0); // a box nobody can press ends the test
            }
        });
        // Owned by the waiting window, as a prompt of the program's main window is.
        answer = MessageBox(&owner, "Please enter a number.", "Peakora", MB_ICONEXCLAMATION);
        // Reached once the box has been answered; it ends the dialog that was waiting behind it.
        Click(dlg.GetDlgItem(IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    Headless::Enable(true);
    EXPECT_TRUE(boxFound);
    EXPECT_TRUE(boxEnabled);
    EXPECT_EQ(answer, IDOK);
}

TEST_F(ScreenTest, AWindowWithAMenuPaintsAndHearsTheMouseInItsClientArea) {
    struct Painted : CWnd {
        // Outside the client area, so a click that never arrives cannot pass for a real one.
        CPoint lastClick{-1, -1};
        void OnPaint() override {
            CPaintDC dc(this);
            dc.FillSolidRect(CRect{0, 0, 10, 10}, RGB(255, 0, 0));
        }
        void OnLButtonDown(UINT, CPoint p) override { lastClick = p; }
    } wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Painted", WS_OVERLAPPEDWINDOW, CRect{50, 50, 350, 250},
                             nullptr, 0));
    CMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 7001, "&Open");
    // For a pop-up the id argument carries the address of the menu.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<uintptr_t>(&popup), "&File");
    wnd.SetMenu(&menu);
    wnd.ShowWindow(SW_SHOW);
    // Looks at direct children only, so a menu bar deeper inside the window is not taken by
    // mistake.
    auto* bar = wnd.GetQWidget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    const int top = bar->height();
    // Grabbing renders the widget, which brings OnPaint about without waiting for the screen.
    const QImage image = wnd.GetQWidget()->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(5, top + 5)), QColor(255, 0, 0))
        << "the client's origin lies below the menu bar";
    EXPECT_NE(QColor(image.pixel(5, top - 3)), QColor(255, 0, 0))
        << "the menu bar is not painted over";
    QTest::mouseClick(wnd.GetQWidget()->windowHandle(), Qt::LeftButton, {}, QPoint(20, top + 30));
    // The click went to y = top + 30 in the window; the handler gets 30, because client
    // coordinates start below the menu bar.
    EXPECT_EQ(wnd.lastClick, (CPoint{20, 30}));
    // Detached while both menus still exist; they are declared after the window and so are
    // destroyed before it.
    wnd.SetMenu(nullptr);
    wnd.DestroyWindow();
}

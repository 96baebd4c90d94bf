// Dialog bars: made from a template and docked under the toolbars, the controls at their
// places inside the edge and caption, commands to the bar and then to the owner, Enter
// in an edit as IDOK, the idle update of the controls, and the caption's close button.
#include "platform/ui/DialogBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWidget>

using namespace platform::ui;

namespace {

// The script in SetUpTestSuite repeats these numbers as literals, so a change here needs the same
// change there. The buttons differ by who serves them: kAsk is mapped in the bar, kOther in the
// owner frame, and kLoose in neither, which is what the idle update test relies on.
constexpr UINT kTemplate = 31700, kAsk = 31701, kField = 31702, kLabel = 31703, kOther = 31704,
               kLoose = 31705;

// A bar with an update handler for one button, a command for another, none for a third.
class RecordingBar : public CDialogBar {
public:
    std::vector<std::string> seen;
    bool askEnabled = false;
    // kOther and kLoose stay unmapped here, so a click on kOther has to travel on to the owner.
    RecordingBar() {
        MapCommand(kAsk, &RecordingBar::OnAsk);
        MapUpdateUI(kAsk, &RecordingBar::OnUpdateAsk);
        MapCommand(IDOK, &RecordingBar::OnOk);
    }
    void OnAsk() { seen.push_back("ask"); }
    // The flag reaches the button when an update runs, so a test that changes askEnabled must send
    // WM_IDLEUPDATECMDUI before it looks at the button or clicks it.
    void OnUpdateAsk(CCmdUI* ui) { ui->Enable(askEnabled ? TRUE : FALSE); }
    // Reads the edit while the command runs, so the entry also shows that the typed text was in
    // place: "db.lab" and Enter give "ok:db.lab".
    void OnOk() { seen.push_back("ok:" + GetDlgItemText(kField)); }
};

// The frame serves one of the bar's buttons.
class OwnerFrame : public CFrameWnd {
public:
    int others = 0;
    // There is a command handler but no update handler; having the command served is enough for
    // the idle update to keep kOther enabled.
    OwnerFrame() { MapCommand(kOther, &OwnerFrame::OnOther); }
    using CFrameWnd::LayoutBars;
    void OnOther() { ++others; }
};

struct DialogBarTest : ::testing::Test {
    // Runs once before the first test of the suite, so the tests share the templates loaded here.
    static void SetUpTestSuite() {
        InitUi();
        // Places and sizes are dialog units. The pixel values expected below fit 6/4 across and
        // 13/8 down: a width of 40 gives 60, a height of 40 gives 65.
        LoadResourceScript(R"(
DIALOG 31700 0 0 200 40
STYLE 0x40C80044
CAPTION "Answers"
FONT 8 "MS Sans Serif"
CONTROL 31701 BUTTON "Ask" 0x50010000 0 2 40 14
CONTROL 31702 EDIT "" 0x50810080 44 3 100 12
CONTROL 31704 BUTTON "Other" 0x50010000 150 2 40 14
CONTROL 31705 BUTTON "Loose" 0x50010000 150 20 40 14
CONTROL 31703 STATIC "Label" 0x5000000C 4 24 100 8
END
DIALOG 31710 0 0 100 20
STYLE 0x40000044
CONTROL 31702 EDIT "" 0x50810080 4 4 80 12
END
)");
    }
    // Docking is enabled and the toolbar docked before a test creates its bar, so the top side
    // already has a row for the bar to go under. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        frame = new OwnerFrame;
        ASSERT_TRUE(frame->CreateFrame("bars", WS_OVERLAPPEDWINDOW, CRect{0, 0, 640, 400}));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(toolbar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800));
        UINT ids[] = {31790, 31791};
        toolbar.SetButtons(ids, 2);
        toolbar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&toolbar, AFX_IDW_DOCKBAR_TOP);
        frame->ShowWindow(SW_SHOW);
    }
    // The bars go before the frame that holds them. The last test does not create bar, so this
    // DestroyWindow also runs on a bar without a window.
    void TearDown() override {
        bar.DestroyWindow();
        toolbar.DestroyWindow();
        frame->DestroyWindow();
    }
    // Screen coordinates let windows with different parents be compared by plain subtraction.
    static CRect Place(CWnd* wnd) {
        CRect r;
        wnd->GetWindowRect(&r);
        return r;
    }
    OwnerFrame* frame = nullptr;
    CToolBar toolbar;
    RecordingBar bar;
};

TEST_F(DialogBarTest, DocksUnderTheToolbarsWithTheTemplatesControlsInside) {
    // The failed Create must leave the object reusable, since the next line creates the same bar.
    EXPECT_FALSE(bar.Create(frame, 31799, CBRS_ALIGN_TOP, 118)) << "no such template";
    ASSERT_TRUE(bar.Create(frame, kTemplate, WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_TOOLTIPS, 118));
    PumpMessages();
    // No DockControlBar call was made for this bar: Create docked it, as the frame has docking
    // enabled.
    EXPECT_EQ(bar.GetDockSite(), AFX_IDW_DOCKBAR_TOP);
    // WS_VISIBLE was passed to Create too, but is not reported as part of the bar style.
    EXPECT_EQ(bar.GetBarStyle(), CBRS_ALIGN_TOP | CBRS_TOOLTIPS);
    EXPECT_TRUE(bar.HasCaption());
    const CRect tools = Place(&toolbar), placed = Place(&bar);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(placed.top, tools.bottom) << "under the toolbar row";
    EXPECT_EQ(placed.Width(), client.Width()) << "the whole side";
    // The template's height (40 dialog units are 65 pixels) with the edge and caption.
    EXPECT_EQ(placed.Height(), 65 + 2 * CDialogBar::kEdge + 16);
    CRect inside;
    bar.GetClientRect(&inside);
    EXPECT_EQ(inside.Height(), 65) << "the caption is no part of the client area";
    // Controls at their dialog-unit places below the caption, inside the edge.
    const CRect ask = Place(bar.GetDlgItem(kAsk));
    EXPECT_EQ(ask.left - placed.left, CDialogBar::kEdge);
    // The button's y of 2 units is 2 * 13 / 8 = 3.25, rounded to 3 pixels.
    EXPECT_EQ(ask.top - placed.top, CDialogBar::kEdge + 16 + 3);
    EXPECT_EQ(ask.Width(), 60);
    EXPECT_EQ(bar.GetDlgItemText(kLabel), "Label");
    // The frame's client pane starts below the bar.
    CPoint below{placed.left, placed.bottom};
    // The bar's rectangle is in screen coordinates and LayoutBars answers in the frame's client
    // coordinates.
    frame->ScreenToClient(&below);
    EXPECT_EQ(frame->LayoutBars().top, below.y);
}

TEST_F(DialogBarTest, CommandsGoToTheBarThenToTheOwnerAndEnterIsOk) {
    ASSERT_TRUE(bar.Create(frame, kTemplate, WS_VISIBLE | CBRS_ALIGN_TOP, 118));
    PumpMessages();
    bar.askEnabled = true;
    // The flag starts false, so the button has to be enabled by an update before the click; a
    // disabled button would ignore it.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    auto* ask = qobject_cast<QAbstractButton*>(bar.GetDlgItem(kAsk)->GetQWidget());
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask, Qt::LeftButton);
    auto* other = qobject_cast<QAbstractButton*>(bar.GetDlgItem(kOther)->GetQWidget());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(frame->others, 1) << "a command the bar does not know goes to its owner";

    auto* field = qobject_cast<QLineEdit*>(bar.GetDlgItem(kField)->GetQWidget());
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, "db.lab");
    // The template has no control with the id IDOK, so the command comes from the key in the edit
    // itself.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(bar.seen, (std::vector<std::string>{"ask", "ok:db.lab"}));
}

TEST_F(DialogBarTest, IdleUpdateEnablesByHandlerAndDisablesButtonsNobodyServes) {
    ASSERT_TRUE(bar.Create(frame, kTemplate, WS_VISIBLE | CBRS_ALIGN_TOP, 118));
    PumpMessages();
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_FALSE(bar.GetDlgItem(kAsk)->IsWindowEnabled()) << "its own handler says no";
    EXPECT_TRUE(bar.GetDlgItem(kOther)->IsWindowEnabled()) << "the owner serves it";
    EXPECT_FALSE(bar.GetDlgItem(kLoose)->IsWindowEnabled()) << "a push button nobody serves";
    EXPECT_TRUE(bar.GetDlgItem(kField)->IsWindowEnabled()) << "edits are never disabled for it";
    bar.askEnabled = true;
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(bar.GetDlgItem(kAsk)->IsWindowEnabled());
    // A hidden bar is left alone.
    frame->ShowControlBar(&bar, FALSE, FALSE);
    bar.askEnabled = false;
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    // The handler would now answer no, so a button that is still enabled shows that the update did
    // not reach it.
    EXPECT_TRUE(bar.GetDlgItem(kAsk)->IsWindowEnabled());
}

TEST_F(DialogBarTest, CaptionCloseHidesTheBarAndTheFrameLaysOutAgain) {
    ASSERT_TRUE(bar.Create(frame, kTemplate, WS_VISIBLE | CBRS_ALIGN_TOP, 118));
    PumpMessages();
    // Taken while the bar is visible, as the value that the pane top must fall below after the
    // close.
    const int paneTop = frame->LayoutBars().top;
    auto* close = bar.GetQWidget()->findChild<QToolButton*>("close");
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(bar.GetStyle() & WS_VISIBLE);
    EXPECT_LT(frame->LayoutBars().top, paneTop) << "the client area takes the bar's room";
    EXPECT_TRUE(bar.m_hWnd) << "closing hides, the bar stays for the next show";
}

TEST_F(DialogBarTest, WithoutCaptionOrFrameDockingTheBarLiesByItsStyle) {
    // A second frame that does not call EnableDocking, so the bar is placed by its alignment style
    // and gets no dock site.
    auto* plain = new OwnerFrame;
    ASSERT_TRUE(plain->CreateFrame("plain", WS_OVERLAPPEDWINDOW, CRect{0, 0, 400, 300}));
    plain->ShowWindow(SW_SHOW);
    CDialogBar loose;
    ASSERT_TRUE(loose.Create(plain, 31710, WS_VISIBLE | CBRS_ALIGN_BOTTOM, 119));
    PumpMessages();
    EXPECT_FALSE(loose.HasCaption());
    EXPECT_EQ(loose.GetDockSite(), 0u) << "the frame allows no docking";
    CRect client, placed, frameRect;
    plain->GetClientRect(&client);
    loose.GetWindowRect(&placed);
    plain->GetWindowRect(&frameRect);
    // 20 units are 20 * 13 / 8 = 32.5, rounded to 33 pixels; without a caption the extra 16 of the
    // first test are not added.
    EXPECT_EQ(placed.Height(), 33 + 2 * CDialogBar::kEdge);
    EXPECT_EQ(plain->LayoutBars().bottom, client.bottom - placed.Height()) << "along the bottom";
    loose.DestroyWindow();
    plain->DestroyWindow();
}

} // namespace

// Modal loops nested in handlers, data exchange and validation with the headless boxes,
// property sheets, command states at idle, and template parsing.
#include "platform/ui/Dialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// The tests refer to these entries by number: 100 to 102 are dialogs, 110 and 111 sheet pages, 200
// the menu, 201 its accelerators and 400 a sheet title. Order matters too, as NextDlgCtrl follows
// the order of the CONTROL lines. In this raw string \t stays two characters; the loader turns it
// into the tab that the menu test expects.
constexpr const char* kScript = R"(
# Test dialogs
DIALOG 100 0 0 120 80
CAPTION "Outer"
FONT 8 "MS Sans Serif"
CONTROL 1 BUTTON "OK" 0x50010001 10 60 40 14
CONTROL 2 BUTTON "Cancel" 0x50010000 60 60 40 14
END
DIALOG 101 0 0 100 60
CAPTION "Inner"
CONTROL 1 BUTTON "OK" 0x50010001 10 40 40 14
END
DIALOG 102 0 0 160 100
CAPTION "Values"
CONTROL 1000 EDIT "" 0x50810080 10 10 60 12
CONTROL 1001 EDIT "" 0x50810080 10 26 60 12
CONTROL 1002 EDIT "" 0x50810080 10 42 60 12
CONTROL 1003 BUTTON "Check" 0x50010003 80 10 60 12
CONTROL 1004 BUTTON "One" 0x50030009 80 26 60 12
CONTROL 1005 BUTTON "Two" 0x50010009 80 42 60 12
CONTROL 1006 COMBOBOX "" 0x50210103 10 58 60 60
CONTROL 1 BUTTON "OK" 0x50010001 10 80 40 14
CONTROL 2 BUTTON "Cancel" 0x50010000 60 80 40 14
END
DIALOG 110 0 0 150 90
CAPTION "First"
CONTROL 1100 EDIT "" 0x50810080 10 10 60 12
END
DIALOG 111 0 0 140 100
CAPTION "Second"
CONTROL 1101 EDIT "" 0x50810080 10 10 60 12
END
MENU 200
POPUP "&Edit"
MENUITEM "&Copy\tCtrl+C" 300
MENUITEM SEPARATOR
MENUITEM "&Paste\tCtrl+V" 301
MENUITEM "&Ruler" 302
END
END
ACCELERATORS 201
KEY "Ctrl+C" 300
KEY "Del" 301
END
STRINGTABLE
400 "Sheet title"
END
)";

// Global environments are set up once, before the first test runs, so the script is loaded by the
// time a dialog asks for its template.
struct Resources : ::testing::Environment {
    void SetUp() override { LoadResourceScript(kScript); }
};
// The variable exists for the registration its initializer performs. GoogleTest takes ownership of
// the environment, so it must not be deleted here.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new Resources);

// The record of headless boxes is shared by the tests, so it is cleared on both sides; a leftover
// box would upset the tests that count them.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { Headless::Clear(); }
    void TearDown() override { Headless::Clear(); }
};

// Global because both nested dialogs write to it, which puts their steps in one order. A test
// clears it before use.
std::vector<std::string> g_log;

class InnerDlg : public CDialog {
public:
    explicit InnerDlg(CWnd* parent) : CDialog(101, parent) {}
    BOOL OnInitDialog() override {
        g_log.push_back("inner init");
        // The tick cannot arrive until messages are pumped, so the dialog is fully initialised
        // before OnTimer ends it.
        SetTimer(2, 10);
        return CDialog::OnInitDialog();
    }
    void OnTimer(uintptr_t) override {
        KillTimer(2);
        g_log.push_back("inner ends");
        EndDialog(IDOK);
    }
};

// Timer 1 opens the inner dialog from inside OnTimer. While that DoModal is on the stack, its loop
// still delivers timer 3 to this window, so OnTimer is entered again; innerOpen tells the two
// cases apart.
class OuterDlg : public CDialog {
public:
    OuterDlg() : CDialog(100) {}
    int outerTicksWhileInner = 0;
    bool innerOpen = false;
    BOOL OnInitDialog() override {
        g_log.push_back("outer init");
        SetTimer(1, 10);
        return CDialog::OnInitDialog();
    }
    void OnTimer(uintptr_t id) override {
        // Without this check a tick of timer 3 would fall through and open another InnerDlg on top
        // of the first.
        if (innerOpen) {
            ++outerTicksWhileInner; // the outer dialog's timer keeps running inside
            return;
        }
        // Stopped before the nested loop starts, as that loop would go on delivering it.
        KillTimer(id);
        SetTimer(3, 5);
        innerOpen = true;
        InnerDlg inner(this);
        // Blocks until the inner dialog calls EndDialog(IDOK), so r is 1 and the log reads "inner
        // returned 1".
        intptr_t r = inner.DoModal();
        innerOpen = false;
        KillTimer(3);
        g_log.push_back("inner returned " + std::to_string(r));
        EXPECT_TRUE(IsWindowEnabled()) << "the owner is enabled again";
        // EndDialog asks the modal loop to stop and then returns, so the rest of the handler still
        // runs; the log entry after it records this.
        EndDialog(5);
        g_log.push_back("outer end asked");
    }
};

} // namespace

TEST_F(DialogTest, ModalDialogFromATimerInsideAnotherModalDialog) {
    g_log.clear();
    OuterDlg outer;
    intptr_t r = outer.DoModal();
    EXPECT_EQ(r, 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"outer init", "inner init", "inner ends",
                                               "inner returned 1", "outer end asked"}));
    EXPECT_EQ(outer.m_hWnd, nullptr) << "the window goes when DoModal returns";
}

// The quit is posted two loops deep. The dialog's loop must end with -1 and pass the quit on, so
// that outerLoop ends too and returns the posted code 9.
TEST_F(DialogTest, QuitInsideNestedModalLoopsEndsThemAllAndReachesTheOuterLoop) {
    struct QuitDlg : CDialog {
        QuitDlg() : CDialog(101) {}
        BOOL OnInitDialog() override {
            SetTimer(1, 5);
            return TRUE;
        }
        void OnTimer(uintptr_t) override {
            KillTimer(1);
            PostQuitMessage(9);
        }
    };
    CMessageLoop outerLoop;
    // Starts at 0, so the -1 checked below can only have come from DoModal.
    int innerResult = 0;
    // A window that is not shown and serves to get a timer tick, so that fn runs inside outerLoop
    // and not before it.
    struct Starter : CWnd {
        std::function<void()> fn;
        void OnTimer(uintptr_t) override {
            KillTimer(1);
            fn();
        }
    } starter;
    ASSERT_TRUE(starter.CreateEx(0, nullptr, "", 0, CRect{0, 0, 1, 1}, nullptr, 0));
    starter.fn = [&] {
        QuitDlg d;
        innerResult = static_cast<int>(d.DoModal());
    };
    starter.SetTimer(1, 5);
    int code = outerLoop.Run(nullptr);
    EXPECT_EQ(innerResult, -1);
    EXPECT_TRUE(outerLoop.quitRequested());
    EXPECT_EQ(code, 9);
}

namespace {

// The initial members are what the controls should show once the dialog is made, and they all pass
// the checks in DoDataExchange. A test can therefore spoil one field and know that no other will
// fail.
class ValuesDlg : public CDialog {
public:
    ValuesDlg() : CDialog(102) {}
    int count = 3;
    double factor = 0.25;
    std::string name = "abc";
    int check = 1;
    int radio = 1;
    std::string combo = "Beta";
    BOOL OnInitDialog() override {
        // The list is filled before the base call, because that call loads the members into the
        // controls. With an empty list there would be no "Beta" to select.
        auto* c = GetDlgItemAs<CComboBox>(this, 1006);
        c->AddString("Gamma");
        c->AddString("alpha");
        c->AddString("Beta");
        return CDialog::OnInitDialog();
    }
    // One routine serves both directions, with pDX telling which. The DDV calls get no control id,
    // so each has to follow the DDX call of its own field for a failure to put the focus on the
    // right control.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1000, count);
        DDV_MinMaxInt(pDX, count, 0, 10);
        DDX_Text(pDX, 1001, factor);
        DDV_MinMaxDouble(pDX, factor, 0.5e-3, 10.0);
        DDX_Text(pDX, 1002, name);
        DDV_MaxChars(pDX, name, 5);
        DDX_Check(pDX, 1003, check);
        // The member holds the position in the group that starts at 1004, not a control id: 0 is
        // 1004 and 1 is 1005.
        DDX_Radio(pDX, 1004, radio);
        DDX_CBString(pDX, 1006, combo);
    }
};

} // namespace

TEST_F(DialogTest, DataExchangeLoadsAndSavesEveryKind) {
    // Create makes the dialog without a modal loop, so the test can work on the controls directly.
    ValuesDlg d;
    ASSERT_TRUE(d.Create(102));
    EXPECT_EQ(d.GetDlgItemText(1000), "3");
    EXPECT_EQ(d.GetDlgItemText(1001), "0.25");
    EXPECT_EQ(d.GetDlgItemText(1002), "abc");
    EXPECT_EQ(d.GetDlgItem(1003)->SendMessage(BM_GETCHECK), 1);
    EXPECT_EQ(d.GetDlgItem(1004)->SendMessage(BM_GETCHECK), 0);
    EXPECT_EQ(d.GetDlgItem(1005)->SendMessage(BM_GETCHECK), 1);
    auto* combo = GetDlgItemAs<CComboBox>(&d, 1006);
    EXPECT_EQ(combo->GetLBText(0), "alpha") << "a sorted box orders ignoring case";
    EXPECT_EQ(combo->GetLBText(1), "Beta");
    // Added as Gamma, alpha, Beta, the strings are sorted to alpha, Beta, Gamma, so "Beta" is
    // found at index 1 and index 2 below is "Gamma".
    EXPECT_EQ(combo->GetCurSel(), 1);

    // Blanks around a number are accepted, and so is the exponent form on the next line; 1e-3 lies
    // just inside the lower limit of 0.0005.
    d.SetDlgItemText(1000, " 7 ");
    d.SetDlgItemText(1001, "1e-3");
    d.SetDlgItemText(1002, "xy");
    GetDlgItemAs<CButton>(&d, 1003)->SetCheck(0);
    GetDlgItemAs<CButton>(&d, 1004)->Click();
    combo->SetCurSel(2);
    ASSERT_TRUE(d.UpdateData(TRUE));
    EXPECT_EQ(d.count, 7);
    EXPECT_DOUBLE_EQ(d.factor, 1e-3);
    EXPECT_EQ(d.name, "xy");
    EXPECT_EQ(d.check, 0);
    EXPECT_EQ(d.radio, 0);
    EXPECT_EQ(d.GetDlgItem(1005)->SendMessage(BM_GETCHECK), 0)
        << "one radio button of a group at a time";
    EXPECT_EQ(d.combo, "Gamma");
    EXPECT_TRUE(Headless::Shown().empty());
    d.DestroyWindow();
}

TEST_F(DialogTest, ValidationFailuresShowTheMessageFocusTheControlAndReturnFalse) {
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    // Parsing and range are separate steps with separate messages. "12" parses and then fails the
    // range, while "99999999999" does not fit an int and so gets the parse message. "3x" and
    // "1.5e" show that a valid start is not enough: the whole text must be a number.
    const Case cases[] = {
        {1000, "abc", "Please enter an integer."},
        {1000, "12", "Please enter an integer between 0 and 10."},
        {1000, "3x", "Please enter an integer."},
        {1000, "", "Please enter an integer."},
        {1000, "99999999999", "Please enter an integer."},
        {1001, "1.5e", "Please enter a number."},
        {1001, "20", "Please enter a number between 0.0005 and 10."},
        {1002, "toolong", "Please enter no more than 5 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Headless::Clear();
        // A new dialog for each case brings back valid values in the other fields, so exactly one
        // message is expected.
        ValuesDlg d;
        ASSERT_TRUE(d.Create(102));
        d.ShowWindow(SW_SHOW);
        d.SetDlgItemText(c.id, c.text);
        // Moves the focus to the check box first, so that finding it on the edit afterwards must
        // be the work of the failed validation.
        d.GetDlgItem(1003)->SetFocus();
        EXPECT_FALSE(d.UpdateData(TRUE));
        auto shown = Headless::Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
        CWnd* focus = CWnd::GetFocus();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->GetDlgCtrlID(), c.id);
        auto* edit = qobject_cast<QLineEdit*>(focus->GetQWidget());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->selectedText().toStdString(), c.text)
            << "the text is selected for retyping";
        d.DestroyWindow();
    }
}

// The order is that of the script: 1000, 1001, 1002 and so on to the Cancel button with id 2,
// which is the last line of dialog 102.
TEST_F(DialogTest, NextDlgCtrlMovesOnFromTheFocusSkipsDisabledControlsAndWraps) {
    ValuesDlg d;
    ASSERT_TRUE(d.Create(102));
    d.ShowWindow(SW_SHOW);
    d.GetDlgItem(1001)->EnableWindow(FALSE);
    d.GetDlgItem(1000)->SetFocus();
    d.NextDlgCtrl();
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 1002) << "the disabled edit is passed over";
    d.GetDlgItem(2)->SetFocus();
    d.NextDlgCtrl();
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 1000) << "after the last control comes the first";
    d.DestroyWindow();
}

TEST_F(DialogTest, OkWithInvalidDataKeepsTheModalDialogOpen) {
    struct Dlg : ValuesDlg {
        int oks = 0;
        BOOL OnInitDialog() override {
            // The base call comes first because it writes count, which is 3, into the edit; done
            // later it would overwrite the "-1".
            BOOL r = ValuesDlg::OnInitDialog();
            SetDlgItemText(1000, "-1");
            SetTimer(1, 5);
            return r;
        }
        void OnTimer(uintptr_t) override {
            // The timer keeps running after the first tick so that a second can come. That happens
            // only if the refused OK left the dialog and its loop alive, so oks ending at 2 proves
            // it stayed open.
            if (++oks == 1) {
                GetDlgItemAs<CButton>(this, IDOK)->Click(); // fails: stays open
                SetDlgItemText(1000, "4");
                return;
            }
            // Stopped before the click, as this OK succeeds and closes the dialog.
            KillTimer(1);
            GetDlgItemAs<CButton>(this, IDOK)->Click();
        }
    } d;
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.oks, 2);
    EXPECT_EQ(d.count, 4);
    auto shown = Headless::Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Please enter an integer between 0 and 10.");
}

TEST_F(DialogTest, EscapeCancelsAndEnterPressesTheDefaultButton) {
    struct Dlg : CDialog {
        Dlg() : CDialog(100) {}
        // Chooses the key, 0 for Escape and anything else for Enter. It has no initial value, so
        // it must be set before DoModal starts the timer.
        int key;
        BOOL OnInitDialog() override {
            SetTimer(1, 5);
            return TRUE;
        }
        void OnTimer(uintptr_t) override {
            KillTimer(1);
            // Both keys go to the OK button, so for Escape the cancel must win over the button
            // that received the key.
            QTest::keyClick(GetDlgItem(IDOK)->GetQWidget(),
                            key == 0 ? Qt::Key_Escape : Qt::Key_Return);
        }
    };
    Dlg esc;
    esc.key = 0;
    EXPECT_EQ(esc.DoModal(), IDCANCEL);
    Dlg enter;
    enter.key = 1;
    EXPECT_EQ(enter.DoModal(), IDOK);
}

namespace {

// Writes each notification to a log shared by the pages, so calls to different pages appear in one
// order. The entry is made before a refusal is returned, so refused attempts are logged too.
class LogPage : public CPropertyPage {
public:
    // The page keeps a reference to the log, so the vector must outlive it; the tests declare it
    // before the pages.
    LogPage(UINT id, std::string name, std::vector<std::string>& log)
        : CPropertyPage(id), name_(std::move(name)), log_(log) {}
    BOOL refuseKill = FALSE;
    BOOL refuseCancel = FALSE;
    BOOL OnInitDialog() override {
        log_.push_back(name_ + " init");
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override {
        log_.push_back(name_ + " set");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        log_.push_back(name_ + " kill");
        return refuseKill ? FALSE : CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override {
        log_.push_back(name_ + " apply");
        return CPropertyPage::OnApply();
    }
    void OnOK() override { log_.push_back(name_ + " ok"); }
    void OnCancel() override { log_.push_back(name_ + " cancel"); }
    BOOL OnQueryCancel() override {
        log_.push_back(name_ + " query");
        return !refuseCancel;
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

} // namespace

TEST_F(DialogTest, PropertySheetApplyOkAndCancelInTheWindowSystemsOrder) {
    std::vector<std::string> log;
    LogPage p1(110, "p1", log), p2(111, "p2", log);
    // The unsigned argument picks the constructor that takes a string resource id, here 400 from
    // the script; the cancel test passes its title as text.
    CPropertySheet sheet(400u);
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(sheet.GetWindowText(), "Sheet title");
    EXPECT_EQ(log, (std::vector<std::string>{"p1 init", "p1 set"}))
        << "only the first page is made";
    CWnd* apply = sheet.GetDlgItem(static_cast<int>(ID_APPLY_NOW));
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->GetDlgCtrlID(), 12321);
    EXPECT_FALSE(apply->IsWindowEnabled());
    // Apply starts disabled and becomes available once a page reports a change.
    p1.SetModified();
    EXPECT_TRUE(apply->IsWindowEnabled());

    log.clear();
    // The typed object replaces the one GetDlgItem handed out, as the framework's
    // temporary objects go: ask for the button again.
    CButton* applyButton = GetDlgItemAs<CButton>(&sheet, static_cast<int>(ID_APPLY_NOW));
    applyButton->Click();
    // The active page is first asked whether it may be left, then applied, and then made active
    // again because the sheet stays open. p2 is missing as it has not been made yet.
    EXPECT_EQ(log, (std::vector<std::string>{"p1 kill", "p1 apply", "p1 ok", "p1 set"}));
    EXPECT_FALSE(applyButton->IsWindowEnabled()) << "applied: nothing modified any more";

    log.clear();
    GetDlgItemAs<CTabCtrl>(&sheet, static_cast<int>(AFX_IDC_TAB_CONTROL));
    auto* tab = sheet.GetTabControl();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetItemCount(), 2);
    EXPECT_EQ(tab->GetItemText(1), "Second");
    // The user picks the second tab.
    static_cast<QTabBar*>(tab->GetQWidget())->setCurrentIndex(1);
    // Switching asks the old page first, and makes the new one on its first showing. Nothing is
    // applied on a switch.
    EXPECT_EQ(log, (std::vector<std::string>{"p1 kill", "p2 init", "p2 set"}));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);

    log.clear();
    p2.refuseKill = TRUE;
    GetDlgItemAs<CButton>(&sheet, IDOK)->Click();
    // The refusal comes before the first apply, so no page has stored anything and the sheet stays
    // as it was.
    EXPECT_EQ(log, (std::vector<std::string>{"p2 kill"}))
        << "a page that refuses to be left stops OK";
    EXPECT_TRUE(IsWindow(sheet.m_hWnd));
    p2.refuseKill = FALSE;

    log.clear();
    GetDlgItemAs<CButton>(&sheet, IDOK)->Click();
    // Just the active page is asked to be left, then the made pages are applied in page order,
    // whichever is active. Unlike Apply there is no "set" at the end, as the sheet closes.
    EXPECT_EQ(log, (std::vector<std::string>{"p2 kill", "p1 apply", "p1 ok", "p2 apply", "p2 ok"}));
    EXPECT_EQ(sheet.m_hWnd, nullptr) << "a modeless sheet goes with OK";
}

TEST_F(DialogTest, PropertySheetCancelAsksTheActivePageThenResetsEveryMadePage) {
    std::vector<std::string> log;
    LogPage p1(110, "p1", log), p2(111, "p2", log);
    // DoModal blocks the test, so the steps are run from a timer inside the sheet's own loop.
    struct Sheet : CPropertySheet {
        using CPropertySheet::CPropertySheet;
        std::function<void()> step;
        BOOL OnInitDialog() override {
            SetTimer(1, 5);
            return TRUE;
        }
        void OnTimer(uintptr_t) override {
            KillTimer(1);
            step();
        }
    } sheet("Options");
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    sheet.step = [&] {
        // Makes p2 as well as p1, so that two pages exist to be reset by the cancel.
        sheet.SetActivePage(1);
        p2.refuseCancel = TRUE;
        // p2 is active and says no, so the sheet stays open and the lines below still have a sheet
        // to work on.
        sheet.PressButton(PSBTN_CANCEL); // refused
        p2.refuseCancel = FALSE;
        // Separates the refused attempt from the accepted one in the log, since both begin with
        // the same "p2 query".
        log.push_back("--");
        sheet.PressButton(PSBTN_CANCEL);
    };
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // The query goes to the active page alone, while the cancel goes to both made pages in page
    // order.
    EXPECT_EQ(log,
              (std::vector<std::string>{"p1 init", "p1 set", "p1 kill", "p2 init", "p2 set",
                                        "p2 query", "--", "p2 query", "p1 cancel", "p2 cancel"}));
}

namespace {

// The ids cover different mixes of handlers: 300 has a command and an update, 301 a command alone,
// 302 an update alone. The tests use 303 as an id with neither.
class MainWnd : public CWnd {
public:
    bool canCopy = false;
    bool ruler = true;
    int copies = 0;
    int pastes = 0;
    MainWnd() {
        MapCommand(300, &MainWnd::OnCopy);
        MapUpdateUI(300, &MainWnd::OnUpdateCopy);
        MapCommand(301, &MainWnd::OnPaste);
        MapUpdateUI(302, &MainWnd::OnUpdateRuler);
    }
    void OnCopy() { ++copies; }
    void OnPaste() { ++pastes; }
    void OnUpdateCopy(CCmdUI* ui) { ui->Enable(canCopy); }
    void OnUpdateRuler(CCmdUI* ui) { ui->SetCheck(ruler ? 1 : 0); }
    // Sees keys before normal dispatch and turns those in table 201 into commands: Ctrl+C into 300
    // and Del into 301.
    BOOL PreTranslateMessage(MSG* msg) override {
        return TranslateAccelerator(this, LoadAccelerators(201), msg);
    }
};

class CmdApp : public CWinApp {
public:
    long idleCalls = 0;
    long idleUpdates = 0; // idle turns that updated the command states
    BOOL OnIdle(long count) override {
        ++idleCalls;
        // The count restarts when a new idle period begins, and it is that first turn which
        // updates the command states; later turns are for other background work.
        if (count <= 0)
            ++idleUpdates;
        return CWinApp::OnIdle(count);
    }
};

} // namespace

TEST_F(DialogTest, CommandStatesOfToolbarButtonsAreUpdatedAtIdle) {
    CmdApp app;
    MainWnd main;
    ASSERT_TRUE(
        main.CreateEx(0, nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect{0, 0, 300, 200}, nullptr, 0));
    main.ShowWindow(SW_SHOW);
    // The idle update looks for handlers through the main window, so this has to be set before
    // Run.
    app.m_pMainWnd = &main;
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&main));
    // The 0 stands for a separator.
    const UINT ids[] = {300, 0, 301, 302, 303};
    ASSERT_TRUE(bar.SetButtons(ids, 5));

    struct Step : CWnd {
        std::function<void(int)> fn;
        int n = 0;
        void OnTimer(uintptr_t) override { fn(n++); }
    } step;
    ASSERT_TRUE(step.CreateEx(0, nullptr, "", 0, CRect{0, 0, 1, 1}, nullptr, 0));
    std::vector<int> states;
    long updatesSeen = 0;
    // Counts the steps that were really taken. Ticks that return early at the check below do not
    // advance it, so the number passed in by Step cannot be used for this.
    int n = 0;
    step.fn = [&](int) {
        // Each step sees what the idle update after the previous step made; on a busy
        // machine a tick can come before that update, and then waits for the next one.
        if (app.idleUpdates == updatesSeen)
            return;
        updatesSeen = app.idleUpdates;
        // Packs the states into one number: 1 for Copy enabled, 2 for Paste enabled, 4 for 303
        // enabled, 8 for Ruler checked. With canCopy false and ruler true the first step gives 2 |
        // 8 = 10.
        states.push_back((bar.IsButtonEnabled(300) ? 1 : 0) | (bar.IsButtonEnabled(301) ? 2 : 0) |
                         (bar.IsButtonEnabled(303) ? 4 : 0) | (bar.IsButtonChecked(302) ? 8 : 0));
        if (n == 0) {
            // Changes made here show up in the state recorded by the next step, after an idle
            // update has run: 1 | 2 = 3.
            main.canCopy = true;
            main.ruler = false;
        }
        if (n == 1) {
            EXPECT_TRUE(bar.PressButton(300));
            EXPECT_FALSE(bar.PressButton(303)) << "a button without handler is disabled";
            // Takes Copy away again, so the third step records 2 and its Ctrl+C must do nothing.
            main.canCopy = false;
        }
        if (n == 2) {
            // A disabled command does not run from its accelerator either.
            QTest::keyClick(main.GetQWidget(), Qt::Key_C, Qt::ControlModifier);
            // Delete belongs to Paste, which is still enabled. It shows that the accelerators do
            // work, so the missing copy is due to the disabled state.
            QTest::keyClick(main.GetQWidget(), Qt::Key_Delete);
            step.KillTimer(1);
            PostQuitMessage(0);
        }
        ++n;
    };
    step.SetTimer(1, 20);
    app.Run();
    EXPECT_EQ(states, (std::vector<int>{2 | 8, 1 | 2, 2}));
    // The one copy is the button press in the second step; the Ctrl+C in the third did not add to
    // it.
    EXPECT_EQ(main.copies, 1);
    EXPECT_EQ(main.pastes, 1);
    EXPECT_GT(app.idleCalls, 0);
}

TEST_F(DialogTest, MenusFromResourcesAndTheirCommandUpdate) {
    MainWnd main;
    ASSERT_TRUE(
        main.CreateEx(0, nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect{0, 0, 300, 200}, nullptr, 0));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(200));
    CMenu missing;
    EXPECT_FALSE(missing.LoadMenu(999));
    CMenu* edit = menu.GetSubMenu(0);
    ASSERT_NE(edit, nullptr);
    // The separator counts as an item and reports the id 0, as checked below.
    EXPECT_EQ(edit->GetMenuItemCount(), 4u);
    EXPECT_EQ(edit->GetMenuItemID(0), 300u);
    EXPECT_EQ(edit->GetMenuItemID(1), 0u);
    EXPECT_EQ(edit->GetMenuString(301, MF_BYCOMMAND), "&Paste\tCtrl+V");
    main.SetMenu(&menu);

    main.canCopy = false;
    edit->UpdateCommandUI(&main, TRUE);
    EXPECT_EQ(edit->GetMenuState(300, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Paste has no update handler, but its command handler is enough to keep it from being greyed.
    EXPECT_EQ(edit->GetMenuState(301, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(edit->GetMenuState(302, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // The call is made on the top menu, yet the id is found in its popup. A greyed item is refused
    // and its handler does not run.
    EXPECT_FALSE(menu.InvokeCommand(300));
    EXPECT_EQ(main.copies, 0);
    main.canCopy = true;
    // Setting canCopy does not touch the menu by itself; the item stays greyed until this update
    // asks the handler again.
    edit->UpdateCommandUI(&main, TRUE);
    EXPECT_TRUE(menu.InvokeCommand(300));
    EXPECT_EQ(main.copies, 1);
    // The result is the state before the change: the update had checked Ruler, so unchecking it
    // returns MF_CHECKED.
    EXPECT_EQ(menu.CheckMenuItem(302, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(menu.EnableMenuItem(999, MF_GRAYED), 0xFFFFFFFFu);
}

TEST(ResourceScript, MalformedScriptsNameTheLine) {
    // The DIALOG line has an id and three numbers where the other scripts give four, so the height
    // is missing.
    EXPECT_THROW(LoadResourceScript("DIALOG 1 0 0 10\nEND\n"), std::runtime_error);
    try {
        // The stray word BOLD is on the third line; the message counts lines from 1.
        LoadResourceScript("MENU 5\nPOPUP \"x\"\nMENUITEM \"a\" 12 BOLD\nEND\nEND\n");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos);
    }
    // The block is not closed by an END before the text runs out.
    EXPECT_THROW(LoadResourceScript("STRINGTABLE\n5 \"a\"\n"), std::runtime_error);
    UINT key = 0;
    uint8_t flags = 0;
    // One text gives two results: the last part becomes the key code, and the parts before it
    // become modifier flags.
    ASSERT_TRUE(ParseAcceleratorKey("Ctrl+Shift+F4", key, flags));
    EXPECT_EQ(key, VK_F4);
    EXPECT_EQ(flags, FVIRTKEY | FCONTROL | FSHIFT);
    // An unknown modifier makes the parse fail; it is not skipped to leave a plain "A".
    EXPECT_FALSE(ParseAcceleratorKey("Hyper+A", key, flags));
}

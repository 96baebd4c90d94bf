// The editor's own commands as a person gives them, by key: breaks and steps with the
// watch and stack panes, Find, Replace and Again, printing to a PDF file, Complete Word.
#include "platform/basic/ui/ScriptEditorWnd.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace platform::basic;
using platform::ui::CRect;
namespace Headless = platform::ui::Headless;

namespace {

bool WaitUntil(const std::function<bool()>& done, int limitMs = 60000) {
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (done())
            return true;
        platform::ui::PumpMessagesFor(10);
    }
    return done();
}

class EditorCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Headless::Clear();
        ASSERT_TRUE(wnd.CreateEditor(nullptr, CRect{0, 0, 700, 500}));
        wnd.ShowWindow(platform::ui::SW_SHOW);
    }
    void TearDown() override {
        wnd.StopRun();
        wnd.WaitForRun();
        wnd.DestroyWindow();
    }
    // A key as a person presses it, in the text.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* text = wnd.TextControl().GetQWidget();
        text->setFocus();
        QTest::keyClick(text, key, modifiers);
        platform::ui::PumpMessages();
    }
    std::vector<std::string> Rows(platform::ui::CListCtrl& pane) {
        std::vector<std::string> rows;
        for (int r = 0; r < pane.GetItemCount(); ++r)
            rows.push_back(pane.GetItemText(r, 0) + "=" + pane.GetItemText(r, 1));
        return rows;
    }
    bool StoppedAt(int line) {
        return WaitUntil([&] {
            return wnd.Editor().IsStopped() && wnd.Editor().GetDebugState().line == line &&
                   wnd.TextControl().MarkedLine() == line;
        });
    }
    // A click on a check box of the box, when it is not in the state wanted.
    static void Check(platform::ui::CDialog* box, int id, int on) {
        platform::ui::CWnd* button = box->GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        if (static_cast<int>(button->SendMessage(platform::ui::BM_GETCHECK)) != on)
            QTest::mouseClick(button->GetQWidget(), Qt::LeftButton);
        EXPECT_EQ(static_cast<int>(button->SendMessage(platform::ui::BM_GETCHECK)), on);
    }
    CScriptEditorWnd wnd;
};

const char* const kProgram = "Sub Main\n"                      // 1
                             "    Dim total\n"                 // 2
                             "    For i = 1 To 2\n"            // 3
                             "        total = Add(total, i)\n" // 4
                             "    Next\n"                      // 5
                             "    Debug.Print total\n"         // 6
                             "End Sub\n"                       // 7
                             "Function Add(a, b)\n"            // 8
                             "    Add = a + b\n"               // 9
                             "End Function\n";                 // 10

} // namespace

TEST_F(EditorCommands, BreakStepsWatchesAndTheStackByKey) {
    wnd.SetText(kProgram);
    wnd.TextControl().SetCaretPos(9, 0);
    Press(Qt::Key_F9);
    EXPECT_TRUE(wnd.TextControl().HasBreakMark(9));
    EXPECT_TRUE(wnd.IsCommandEnabled(EditorCommand::ClearAllBreaks));
    // A watch, typed in the box Ctrl+F9 asks with; the watch pane opens.
    Headless::PushDialogAnswer(platform::ui::IDOK, "total");
    Press(Qt::Key_F9, Qt::ControlModifier);
    EXPECT_TRUE(wnd.Editor().GetOptions().watchPane);
    Press(Qt::Key_T, Qt::ControlModifier); // the stack pane
    EXPECT_TRUE(wnd.StackControl().IsWindowVisible());

    // F8 starts the run and stops at its first statement, then steps.
    Press(Qt::Key_F8);
    ASSERT_TRUE(StoppedAt(2));
    EXPECT_EQ(Rows(wnd.WatchControl()), std::vector<std::string>{"total=Empty"});
    Press(Qt::Key_F8);
    ASSERT_TRUE(StoppedAt(3));
    Press(Qt::Key_F8, Qt::ShiftModifier); // over the For: into the loop's body
    ASSERT_TRUE(StoppedAt(4));
    // F5 goes on to the break in Add; the stack shows both procedures with their
    // variables.
    Press(Qt::Key_F5);
    ASSERT_TRUE(StoppedAt(9));
    EXPECT_EQ(Rows(wnd.StackControl()),
              (std::vector<std::string>{"Add=line 9", "    a=Empty", "    b=1", "    Add=Empty",
                                        "Main=line 4", "    total=Empty", "    i=1"}));
    EXPECT_EQ(Rows(wnd.WatchControl()),
              std::vector<std::string>{"total=Variable not defined: total"});
    Press(Qt::Key_F8, Qt::ControlModifier); // out: back in Main, at the loop's next round
    ASSERT_TRUE(StoppedAt(4));
    EXPECT_EQ(Rows(wnd.WatchControl()), std::vector<std::string>{"total=1"});
    EXPECT_EQ(Rows(wnd.StackControl()),
              (std::vector<std::string>{"Main=line 4", "    total=1", "    i=2"}));
    // F9 clears the break while the run stands: F5 now runs to the end.
    wnd.TextControl().SetCaretPos(9, 0);
    Press(Qt::Key_F9);
    EXPECT_FALSE(wnd.TextControl().HasBreakMark(9));
    Press(Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return !wnd.IsRunning(); }));
    wnd.WaitForRun();
    EXPECT_EQ(wnd.Editor().Output(), std::vector<std::string>{" 3 "});
    EXPECT_EQ(wnd.TextControl().MarkedLine(), 0);
    EXPECT_EQ(Rows(wnd.WatchControl()), std::vector<std::string>{"total=<not stopped>"});
    // Del in the watch pane takes the selected watch away.
    wnd.WatchControl().SetItemState(0, platform::ui::LVIS_SELECTED, platform::ui::LVIS_SELECTED);
    wnd.WatchControl().GetQWidget()->setFocus();
    QTest::keyClick(wnd.WatchControl().GetQWidget(), Qt::Key_Delete);
    platform::ui::PumpMessages();
    EXPECT_TRUE(wnd.Editor().Watches().empty());
    EXPECT_EQ(wnd.WatchControl().GetItemCount(), 0);
}

TEST_F(EditorCommands, SetNextStatementAtTheCursor) {
    wnd.SetText(kProgram);
    wnd.TextControl().SetCaretPos(3, 0);
    Press(Qt::Key_F9);
    Press(Qt::Key_F5);
    ASSERT_TRUE(StoppedAt(3));
    wnd.TextControl().SetCaretPos(6, 0); // past the loop
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::SetNextStatement));
    ASSERT_TRUE(StoppedAt(6));
    wnd.TextControl().SetCaretPos(9, 0); // another procedure: refused, with a word why
    EXPECT_FALSE(wnd.ExecuteCommand(EditorCommand::SetNextStatement));
    ASSERT_FALSE(Headless::Shown().empty());
    EXPECT_NE(Headless::Shown().back().text.find("cannot be the next statement"),
              std::string::npos);
    Press(Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return !wnd.IsRunning(); }));
    wnd.WaitForRun();
    EXPECT_EQ(wnd.Editor().Output(), std::vector<std::string>{""}); // the loop never ran
}

TEST_F(EditorCommands, FindReplaceAndAgainByKey) {
    wnd.SetText("Sub Main\n    total = 1\n    Total = totals + 2\n    ' total\nEnd Sub\n");
    wnd.TextControl().SetCaretPos(1, 0);
    Press(Qt::Key_F, Qt::ControlModifier);
    platform::ui::CDialog* box = wnd.FindBox();
    ASSERT_NE(box, nullptr);
    // Typed into the box: match case and whole word, then Enter (Find Next).
    QWidget* what = box->GetDlgItem(CScriptEditorWnd::kFindWhat)->GetQWidget();
    QTest::keyClicks(what, "total");
    Check(box, CScriptEditorWnd::kMatchCase, 1);
    Check(box, CScriptEditorWnd::kWholeWord, 1);
    QTest::keyClick(what, Qt::Key_Return);
    platform::ui::PumpMessages();
    auto selection = [&] {
        int start = 0, end = 0;
        wnd.TextControl().GetSel(start, end);
        return std::make_pair(wnd.TextControl().GetCaretLine(), end - start);
    };
    EXPECT_EQ(selection(), std::make_pair(2, 5));
    Press(Qt::Key_F3); // Again: "Total" and "totals" do not match, the comment's does
    EXPECT_EQ(selection(), std::make_pair(4, 5));
    Press(Qt::Key_F3); // wraps around
    EXPECT_EQ(selection(), std::make_pair(2, 5));

    // Replace all, without match case: every whole word "total", whatever its case.
    Press(Qt::Key_R, Qt::ControlModifier);
    box = wnd.FindBox();
    ASSERT_NE(box, nullptr);
    Check(box, CScriptEditorWnd::kMatchCase, 0);
    QWidget* with = box->GetDlgItem(CScriptEditorWnd::kReplaceWith)->GetQWidget();
    QTest::keyClicks(with, "sum");
    platform::ui::CWnd* all = box->GetDlgItem(CScriptEditorWnd::kReplaceAllButton);
    ASSERT_NE(all, nullptr);
    QTest::mouseClick(all->GetQWidget(), Qt::LeftButton);
    platform::ui::PumpMessages();
    EXPECT_EQ(wnd.GetText(), "Sub Main\n    sum = 1\n    sum = totals + 2\n    ' sum\nEnd Sub\n");
    // Ctrl+Z takes the whole replacement back at once; Ctrl+Y makes it again.
    wnd.ExecuteCommand(EditorCommand::Undo);
    EXPECT_EQ(wnd.GetText(),
              "Sub Main\n    total = 1\n    Total = totals + 2\n    ' total\nEnd Sub\n");
    Press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(wnd.GetText(), "Sub Main\n    sum = 1\n    sum = totals + 2\n    ' sum\nEnd Sub\n");
    // A text that is nowhere: a note in the status line, nothing moves.
    wnd.GetSearch().what = "absent";
    Press(Qt::Key_F3);
    EXPECT_EQ(wnd.StatusText(), "\"absent\" was not found");
}

TEST_F(EditorCommands, IndentOutdentAndCompleteWord) {
    wnd.SetText("Sub Main\nx = 1\ny = 2\nEnd Sub\n");
    wnd.TextControl().SetCaretPos(2, 0);
    wnd.TextControl().SetSel(9, 20); // lines 2 and 3
    Press(Qt::Key_Tab);
    EXPECT_EQ(wnd.GetText(), "Sub Main\n\tx = 1\n\ty = 2\nEnd Sub\n");
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(wnd.GetText(), "Sub Main\nx = 1\ny = 2\nEnd Sub\n");

    wnd.SetText("Sub Main\n    Dim Spectrum\n    Spec\nEnd Sub\n");
    EXPECT_EQ(wnd.Completions("msgb"), std::vector<std::string>{"Msgbox"});
    wnd.TextControl().SetCaretPos(3, 8);
    Press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(wnd.TextControl().LineText(3), "    Spectrum");
}

TEST_F(EditorCommands, PrintsTheModuleToAPdfFile) {
    suite::test::TempDir dir;
    std::string text = "Sub Main\n";
    for (int k = 1; k <= 120; ++k)
        text += "    Debug.Print \"line " + std::to_string(k) + "\"\n";
    text += "End Sub\n";
    wnd.SetText(text);
    wnd.SetCaption("Peaks.bas");
    wnd.SetPrinter("PDF");
    const std::string pdf = dir.path() + "/module.pdf";
    Headless::PushDialogAnswer(platform::ui::IDOK, pdf);
    Press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    ASSERT_FALSE(Headless::ShownDialogs().empty());
    EXPECT_EQ(Headless::ShownDialogs().back().title, "Print to PDF");
    EXPECT_EQ(Headless::ShownDialogs().back().initial, "Peaks.pdf");
    const std::string txt = dir.path() + "/module.txt";
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    std::string printed;
    ASSERT_TRUE(platform::fs::ReadTextFile(txt, printed));
    EXPECT_NE(printed.find("Peaks.bas"), std::string::npos);
    EXPECT_NE(printed.find("Page 1 of 2"), std::string::npos) << printed.substr(0, 400);
    EXPECT_NE(printed.find("Page 2 of 2"), std::string::npos);
    EXPECT_NE(printed.find("Debug.Print \"line 1\""), std::string::npos);
    EXPECT_NE(printed.find("Debug.Print \"line 120\""), std::string::npos);
    EXPECT_NE(printed.find("End Sub"), std::string::npos);
}

TEST_F(EditorCommands, HelpPageAndAbout) {
    const std::string page = CScriptEditorWnd::HelpPagePath();
    ASSERT_FALSE(page.empty()) << "the build copies the page beside its programs";
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::EditorHelp));
    ASSERT_NE(wnd.HelpWindow(), nullptr);
    EXPECT_TRUE(wnd.HelpWindow()->isVisible());
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::About));
    ASSERT_FALSE(Headless::Shown().empty());
    EXPECT_NE(Headless::Shown().back().text.find(Engine::kName), std::string::npos);
    for (int n :
         {EditorCommand::ParameterInfo, EditorCommand::UserDialog, EditorCommand::References,
          EditorCommand::Properties, EditorCommand::LanguageHelp})
        EXPECT_FALSE(wnd.IsCommandEnabled(n)) << n;
}

// Pictures for a person to look at (KORVANE_SCREENSHOT_DIR, under xvfb-run with a window
// manager): a run stopped at a break with the watch and stack panes, the Replace box, the
// help page.
TEST_F(EditorCommands, Screenshots) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    std::filesystem::create_directories(folder);
    auto grab = [&](const char* name) {
        platform::ui::PumpMessagesFor(400);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/" + name)));
    };
    wnd.MoveWindow(20, 20, 820, 560);
    wnd.SetText(kProgram);
    wnd.TextControl().SetCaretPos(9, 0);
    Press(Qt::Key_F9);
    wnd.Editor().AddWatch("total");
    wnd.Editor().AddWatch("a + b");
    wnd.ExecuteCommand(EditorCommand::Watch);
    wnd.ExecuteCommand(EditorCommand::Stack);
    Press(Qt::Key_F5);
    ASSERT_TRUE(StoppedAt(9));
    Press(Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] {
        return wnd.Editor().IsStopped() && wnd.StackControl().GetItemCount() > 0 &&
               wnd.StackControl().GetItemText(2, 1) == "2";
    }));
    grab("editor-stopped-at-break.png");
    wnd.StopRun();
    wnd.WaitForRun();

    wnd.TextControl().SetCaretPos(4, 10);
    Press(Qt::Key_R, Qt::ControlModifier);
    ASSERT_NE(wnd.FindBox(), nullptr);
    wnd.FindBox()->SetDlgItemText(CScriptEditorWnd::kFindWhat, "total");
    wnd.FindBox()->SetDlgItemText(CScriptEditorWnd::kReplaceWith, "sum");
    Check(wnd.FindBox(), CScriptEditorWnd::kWholeWord, 1);
    wnd.FindBox()->MoveWindow(420, 300, 380, 150);
    Press(Qt::Key_F3);
    grab("editor-replace.png");
    wnd.FindBox()->ShowWindow(platform::ui::SW_HIDE);

    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::EditorHelp));
    wnd.HelpWindow()->move(60, 40);
    wnd.HelpWindow()->resize(760, 620);
    grab("editor-help.png");
}

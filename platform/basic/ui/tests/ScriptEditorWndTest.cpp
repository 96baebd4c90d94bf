// The macro editor window: text and change flag, highlighting, runs on their own thread
// with pause, resume and end, the current line marked, errors shown at their line, and
// the notifications reaching the program on the window thread.
#include "platform/basic/ui/ScriptEditorWnd.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace platform::basic;
using platform::ui::CRect;
namespace Headless = platform::ui::Headless;

namespace {

// Records what the editor tells its listener. Note() adds one entry to both vectors, so notes[i]
// and onWindowThread[i] describe the same call.
struct Program : EditorListener {
    std::vector<std::string> notes;
    std::vector<bool> onWindowThread;
    ScriptError error;
    bool takeRun = false;
    void Note(const std::string& n) {
        notes.push_back(n);
        onWindowThread.push_back(platform::ui::IsUiThread() != 0);
    }
    void OnTextChanged() override { Note("changed"); }
    void OnRunBegin() override { Note("begin"); }
    void OnRunPause() override { Note("pause"); }
    void OnRunResume() override { Note("resume"); }
    void OnRunEnd() override { Note("end"); }
    void OnErrorAlert(const ScriptError& e) override {
        error = e;
        Note("error");
    }
    // True means the program has dealt with the command, so the editor does not start its own run;
    // false leaves the command to the editor.
    bool OnMenuCommand(int n) override {
        if (takeRun && n == EditorCommand::Run) {
            Note("override");
            return true;
        }
        return false;
    }
    // Supplies only the base caption; the window itself adds " *" while the text is modified.
    void OnCaptionQuery(std::string& caption) override { caption = "Method script"; }
};

// Pumps messages while it waits, because the awaited notifications are delivered on this thread.
// The limit counts pump slices, not clock time: 60000 gives at most 6000 rounds of 10 ms. The
// closing check catches a condition met during the last slice.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 60000) {
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (done())
            return true;
        platform::ui::PumpMessagesFor(10);
    }
    return done();
}

class ScriptEditorWndTest : public ::testing::Test {
protected:
    // Clear() drops answers and recorded boxes left by an earlier test. A failed ASSERT here keeps
    // the test body from running without a window.
    void SetUp() override {
        Headless::Clear();
        wnd.SetListener(&program);
        ASSERT_TRUE(wnd.CreateEditor(nullptr, CRect{0, 0, 500, 400}));
    }
    void TearDown() override { wnd.DestroyWindow(); }
    // Declared before wnd and so destroyed after it: the window is given a pointer to this
    // listener and must not outlive it.
    Program program;
    CScriptEditorWnd wnd;
};

} // namespace

TEST_F(ScriptEditorWndTest, TextChangeFlagCaptionAndHighlighting) {
    // Text set by the program is not a user's change, so neither the flag nor a note follows.
    wnd.SetText("Sub Main()\n  ' a note\n  x = \"text\" & 42\nEnd Sub\n");
    EXPECT_FALSE(wnd.IsModified());
    EXPECT_TRUE(program.notes.empty());
    EXPECT_EQ(wnd.GetWindowText(), "Method script");

    auto& edit = wnd.TextControl();
    EXPECT_EQ(edit.HighlightAt(1, 0), platform::ui::CCodeEdit::Keyword); // Sub
    EXPECT_EQ(edit.HighlightAt(1, 4), -1);                               // Main
    EXPECT_EQ(edit.HighlightAt(2, 2), platform::ui::CCodeEdit::Comment);
    EXPECT_EQ(edit.HighlightAt(3, 6), platform::ui::CCodeEdit::Text);
    EXPECT_EQ(edit.HighlightAt(3, 15), platform::ui::CCodeEdit::Number);

    // A change by the user: the flag, the program's note and the caption mark.
    edit.SetCaretPos(4, 7);
    EXPECT_EQ(edit.GetCaretLine(), 4);
    edit.ReplaceSel("\n' more");
    EXPECT_TRUE(wnd.IsModified());
    ASSERT_FALSE(program.notes.empty());
    EXPECT_EQ(program.notes.back(), "changed");
    EXPECT_EQ(wnd.GetText(), "Sub Main()\n  ' a note\n  x = \"text\" & 42\nEnd Sub\n' more\n");
    EXPECT_EQ(wnd.GetWindowText(), "Method script *");
    wnd.SetModified(false);
    EXPECT_EQ(wnd.GetWindowText(), "Method script");
}

TEST_F(ScriptEditorWndTest, RunShowsBoxesAndNotifiesOnTheWindowThread) {
    // Both answers must be queued before the run starts, as nobody is there to close a box. MsgBox
    // takes from the first queue, InputBox from the dialog queue.
    Headless::PushAnswer(platform::ui::IDYES);
    Headless::PushDialogAnswer(platform::ui::IDOK, "Lys-C");
    wnd.SetText("Sub Main()\n"
                "  a = MsgBox(\"Go on?\", vbYesNo, \"Question\")\n"
                "  b = InputBox(\"Enzyme\", \"Digest\", \"Trypsin\")\n"
                "  Debug.Print a & \" \" & b\n"
                "End Sub\n");
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::Run));
    wnd.WaitForRun();
    // The end of the run thread does not by itself prove that the "end" note has arrived; pumping
    // gives it the chance.
    ASSERT_TRUE(WaitUntil([&] { return !program.notes.empty() && program.notes.back() == "end"; }));
    EXPECT_EQ(program.notes, (std::vector<std::string>{"begin", "end"}));
    for (bool onWindow : program.onWindowThread)
        EXPECT_TRUE(onWindow);
    ASSERT_EQ(wnd.Editor().Output().size(), 1u);
    // IDYES is 6, the number MsgBox returns to the macro, and the queued "Lys-C" replaces the
    // proposed "Trypsin".
    EXPECT_EQ(wnd.Editor().Output()[0], "6 Lys-C");
    ASSERT_EQ(Headless::Shown().size(), 1u);
    EXPECT_EQ(Headless::Shown()[0].text, "Go on?");
    const auto dialogs = Headless::ShownDialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().kind, "input");
    EXPECT_EQ(dialogs.back().title, "Digest");
    EXPECT_EQ(dialogs.back().initial, "Trypsin");
    EXPECT_EQ(wnd.StatusText(), "Ready");
}

TEST_F(ScriptEditorWndTest, PauseResumeAndEndFromTheWindow) {
    // The loop has no exit of its own, so the macro is still busy when the pause and end commands
    // arrive.
    wnd.SetText("Sub Main()\n"
                "  Do\n"
                "    n = n + 1\n"
                "  Loop\n"
                "End Sub\n");
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::Run));
    EXPECT_TRUE(wnd.IsRunning()) << "from the start, before the run thread has begun";
    ASSERT_TRUE(
        WaitUntil([&] { return !program.notes.empty() && program.notes.back() == "begin"; }));
    EXPECT_FALSE(wnd.ExecuteCommand(EditorCommand::New)); // not while running
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::Pause));
    // Waits for state and note together, since the one may be seen before the other.
    ASSERT_TRUE(WaitUntil([&] {
        return wnd.IsPaused() && !program.notes.empty() && program.notes.back() == "pause";
    }));
    const int marked = wnd.TextControl().MarkedLine();
    EXPECT_GE(marked, 2);
    EXPECT_LE(marked, 4);
    // rfind from position 0 tests for a prefix; the line number after it varies.
    EXPECT_EQ(wnd.StatusText().rfind("Paused at line ", 0), 0u);

    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::Run)); // resumes
    ASSERT_TRUE(WaitUntil([&] { return !wnd.IsPaused() && program.notes.back() == "resume"; }));
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::End));
    wnd.WaitForRun();
    ASSERT_TRUE(WaitUntil([&] { return program.notes.back() == "end"; }));
    // 0 means that no line is marked.
    EXPECT_EQ(wnd.TextControl().MarkedLine(), 0);
    EXPECT_FALSE(wnd.IsRunning());
}

TEST_F(ScriptEditorWndTest, ErrorsAreShownAtTheirLine) {
    // A run-time error: the program is told, the caret goes to the line.
    wnd.SetText("Sub Main()\n  x = 1\n  y = 1 / 0\nEnd Sub\n");
    // The text parses, so Run() succeeds; the division fails only later, on the run thread.
    ASSERT_TRUE(wnd.Run());
    wnd.WaitForRun();
    // "end" follows a failed run too, and comes after the error note, so the error fields are
    // filled by now.
    ASSERT_TRUE(WaitUntil([&] { return !program.notes.empty() && program.notes.back() == "end"; }));
    // 11 is Basic's number for division by zero.
    EXPECT_EQ(program.error.number, 11);
    EXPECT_EQ(program.error.line, 3);
    EXPECT_EQ(wnd.TextControl().GetCaretLine(), 3);
    EXPECT_EQ(wnd.StatusText().rfind("Error 11 in line 3", 0), 0u);

    // A syntax error: no run begins.
    program.notes.clear();
    wnd.SetText("Sub Main()\n  If x Then\nEnd Sub\n");
    // The error is reported before Run() returns, so the notes can be checked without pumping.
    EXPECT_FALSE(wnd.Run());
    EXPECT_EQ(program.notes, (std::vector<std::string>{"error"}));
    EXPECT_GT(program.error.line, 0);
    EXPECT_FALSE(wnd.IsRunning());

    // The program may take the Run command over.
    program.notes.clear();
    program.takeRun = true;
    EXPECT_TRUE(wnd.ExecuteCommand(EditorCommand::Run));
    // The text still has its syntax error, yet no "error" note comes: the listener is asked before
    // the text is parsed.
    EXPECT_EQ(program.notes, (std::vector<std::string>{"override"}));
    EXPECT_FALSE(wnd.IsRunning());
}

TEST_F(ScriptEditorWndTest, FileCommandsOpenAndSaveInTheFileFolder) {
    suite::test::TempDir dir;
    wnd.SetFileDirectory(dir.path());
    wnd.SetChangeDirectory(false);
    const std::string cwd = platform::fs::CurrentDirectory();
    wnd.SetText("Sub Main\n  Debug.Print 1\nEnd Sub\n");
    // SetText leaves the flag clear, so it is set by hand to see Save clear it.
    wnd.SetModified(true);
    const std::string path = dir / "first.bas";
    Headless::PushDialogAnswer(platform::ui::IDOK, path);
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::Save)) << "a first save asks for the name";
    EXPECT_FALSE(wnd.IsModified());
    EXPECT_EQ(wnd.GetFilePath(), path);
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    // The editor holds bare \n line ends; the file gets \r\n, and opening a file turns them back.
    EXPECT_EQ(bytes, "Sub Main\r\n  Debug.Print 1\r\nEnd Sub\r\n");
    EXPECT_EQ(Headless::ShownDialogs().back().kind, "save");

    // Open of another file: the changed text is offered for saving first (No), then read.
    ASSERT_TRUE(platform::fs::WriteFile(dir / "second.bas", "Sub Main\r\nEnd Sub\r\n"));
    // Text set through the control counts as a user's change, unlike wnd.SetText, and so sets the
    // flag.
    wnd.TextControl().SetWindowText("Sub Main\r\n  x = 2\r\nEnd Sub\r\n");
    ASSERT_TRUE(wnd.IsModified());
    // Two queues again: No goes to the question about saving, the path to the Open dialog after
    // it.
    Headless::PushAnswer(platform::ui::IDNO);
    Headless::PushDialogAnswer(platform::ui::IDOK, dir / "second.bas");
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::Open));
    EXPECT_EQ(wnd.GetText(), "Sub Main\nEnd Sub\n");
    EXPECT_FALSE(wnd.IsModified());
    EXPECT_EQ(platform::fs::CurrentDirectory(), cwd) << "the folder is not changed";

    // Without file tools the commands are not offered and nothing asks at shut-down.
    wnd.Editor().GetOptions().fileTools = false;
    wnd.TextControl().SetWindowText("changed");
    EXPECT_FALSE(wnd.IsCommandEnabled(EditorCommand::Save));
    // The count is taken first because earlier boxes stay in the list; an equal count afterwards
    // proves that Shutdown asked nothing, although the text was changed.
    const size_t boxes = Headless::Shown().size();
    EXPECT_FALSE(wnd.Shutdown());
    EXPECT_EQ(Headless::Shown().size(), boxes);
}

TEST_F(ScriptEditorWndTest, HidingTheToolbarAndStatusLineGivesTheTextTheirRoom) {
    platform::ui::CRect before, after;
    // The window must be shown first: a child of a hidden window does not count as visible,
    // whatever its own state.
    wnd.ShowWindow(platform::ui::SW_SHOW);
    wnd.ApplyOptions(); // laid out as it stands
    wnd.TextControl().GetWindowRect(&before);
    ASSERT_TRUE(wnd.GetDlgItem(CScriptEditorWnd::kRunButton)->IsWindowVisible());
    ASSERT_TRUE(wnd.GetDlgItem(CScriptEditorWnd::kStatus)->IsWindowVisible());
    EXPECT_TRUE(wnd.ExecuteCommand(EditorCommand::Toolbar));
    EXPECT_TRUE(wnd.ExecuteCommand(EditorCommand::StatusBar));
    wnd.TextControl().GetWindowRect(&after);
    EXPECT_GT(after.Height(), before.Height());
    // The toolbar lies above the text, so hiding it moves the top edge up; the status line alone
    // would only add height.
    EXPECT_LT(after.top, before.top);
    EXPECT_FALSE(wnd.GetDlgItem(CScriptEditorWnd::kRunButton)->IsWindowVisible());
    EXPECT_FALSE(wnd.GetDlgItem(CScriptEditorWnd::kStatus)->IsWindowVisible());
}

TEST_F(ScriptEditorWndTest, TheImmediatePaneShowsTheRunsDebugLines) {
    platform::ui::CRect before, after;
    wnd.ShowWindow(platform::ui::SW_SHOW);
    wnd.ApplyOptions();
    wnd.TextControl().GetWindowRect(&before);
    EXPECT_FALSE(wnd.ImmediateControl().IsWindowVisible());
    ASSERT_TRUE(wnd.ExecuteCommand(EditorCommand::Immediate));
    EXPECT_TRUE(wnd.Editor().IsCommandChecked(EditorCommand::Immediate));
    EXPECT_TRUE(wnd.ImmediateControl().IsWindowVisible());
    wnd.TextControl().GetWindowRect(&after);
    EXPECT_LT(after.Height(), before.Height()) << "the pane takes room below the text";
    // Two runs with different last words: the second comparison fails if lines of the first run
    // remain in the pane.
    for (const char* second : {"two", "six"}) {
        wnd.SetText(std::string("Sub Main\n  Debug.Print 1\n  Debug.Print \"") + second +
                    "\"\nEnd Sub\n");
        ASSERT_TRUE(wnd.Run());
        wnd.WaitForRun();
        ASSERT_TRUE(
            WaitUntil([&] { return !program.notes.empty() && program.notes.back() == "end"; }));
        // Debug.Print writes a number with a blank on each side, a string as it is. Lines are
        // joined by \r\n, with none after the last.
        EXPECT_EQ(wnd.ImmediateControl().GetWindowText(), std::string(" 1 \r\n") + second)
            << "each run its own lines";
    }
}

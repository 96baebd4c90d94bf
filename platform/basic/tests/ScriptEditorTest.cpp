// The editor model: change flag, caption query, commands, and a run paused, resumed and
// stopped from another thread with the notifications in order.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/basic/ScriptEditor.h"

using namespace platform::basic;

namespace {

// Each notification becomes a short string in order of arrival, so a test can compare the course
// of a whole run with one vector. The lock lets one thread add events while another reads them.
class Recorder : public EditorListener {
public:
    void OnTextChanged() override { Add("changed"); }
    void OnRunBegin() override { Add("begin"); }
    void OnRunPause() override { Add("pause"); }
    void OnRunResume() override { Add("resume"); }
    void OnRunEnd() override { Add("end"); }
    void OnErrorAlert(const ScriptError& e) override {
        Add("error " + std::to_string(e.number) + "@" + std::to_string(e.line));
    }
    // A true answer claims the command for the program; -1 equals none of the commands the tests
    // execute, so nothing is claimed until a test sets the field.
    bool OnMenuCommand(int n) override { return n == overridden; }
    // An empty caption leaves the passed string alone, which is how the first test gets to see
    // "Macro".
    void OnCaptionQuery(std::string& c) override {
        if (!caption.empty())
            c = caption;
    }
    void Add(const std::string& e) {
        std::lock_guard l(m);
        events.push_back(e);
    }
    // Hands out a copy made under the lock, so the caller compares a fixed state while further
    // events may still be added.
    std::vector<std::string> Events() {
        std::lock_guard l(m);
        return events;
    }
    std::mutex m;
    std::vector<std::string> events;
    // This field and the caption are not covered by the lock: a test sets them on the same thread
    // that then calls the editor.
    int overridden = -1;
    std::string caption;
};

// Polls every millisecond for up to 60 seconds. The condition is evaluated once more after the
// loop, so it has to stay true once reached. ASSERT_TRUE leaves only this function: after a
// timeout the caller goes on, with the failure recorded.
void WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done());
}

TEST(ScriptEditor, TextFlagCaptionAndCommands) {
    ScriptEditor editor;
    Recorder rec;
    editor.SetListener(&rec);
    editor.SetText("Sub Main\nEnd Sub\n");
    EXPECT_FALSE(editor.IsModified());
    editor.EditText("Sub Main\nEnd Sub\n"); // unchanged: no notification
    editor.EditText("Sub Main\n  Debug.Print 1\nEnd Sub\n");
    EXPECT_TRUE(editor.IsModified());
    // One event for three calls: neither SetText nor the edit with equal text notifies.
    EXPECT_EQ(std::vector<std::string>{"changed"}, rec.Events());
    EXPECT_EQ("Macro", editor.Caption());
    rec.caption = "Sample.obm [Analysis 1]";
    EXPECT_EQ("Sample.obm [Analysis 1]", editor.Caption());

    EXPECT_EQ("Run the macro", editor.CommandDescription(EditorCommand::Run));
    EXPECT_TRUE(editor.IsCommandEnabled(EditorCommand::Run));
    EXPECT_FALSE(editor.IsCommandEnabled(EditorCommand::Pause));
    EXPECT_FALSE(editor.IsCommandEnabled(EditorCommand::End));
    EXPECT_FALSE(editor.IsCommandEnabled(12)); // breakpoints: no debugger
    EXPECT_TRUE(editor.IsCommandChecked(EditorCommand::Toolbar));
    EXPECT_TRUE(editor.ExecuteCommand(EditorCommand::Toolbar));
    EXPECT_FALSE(editor.IsCommandChecked(EditorCommand::Toolbar));
    rec.overridden = EditorCommand::StatusBar;
    EXPECT_TRUE(editor.ExecuteCommand(EditorCommand::StatusBar));
    EXPECT_TRUE(editor.IsCommandChecked(EditorCommand::StatusBar)); // the program handled it
}

TEST(ScriptEditor, AMacroWithoutMainSaysSo) {
    ScriptEditor editor;
    Recorder rec;
    editor.SetListener(&rec);
    editor.SetText("Sub Other\n    Debug.Print 1\nEnd Sub\n");
    EXPECT_FALSE(editor.Run());
    // The alert stands alone, without "begin" or "end", and its line is 0 because no line of the
    // source is at fault.
    EXPECT_EQ(rec.Events(), std::vector<std::string>{"error 35@0"});
    EXPECT_FALSE(editor.IsRunning());
}

TEST(ScriptEditor, PauseResumeAndStopFromAnotherThread) {
    ScriptEditor editor;
    Recorder rec;
    editor.SetListener(&rec);
    editor.SetText("Sub Main\n  Do\n    n = n + 1\n  Loop\nEnd Sub\n");
    // Run blocks the test's own thread and the macro loops for ever, so the thread that will stop
    // it has to exist before Run is called.
    std::thread control([&] {
        WaitFor([&] { return editor.IsRunning() && editor.CurrentLine() == 3; });
        editor.ExecuteCommand(EditorCommand::Pause);
        WaitFor([&] { return editor.IsPaused(); });
        EXPECT_TRUE(editor.IsCommandEnabled(EditorCommand::Run));
        EXPECT_FALSE(editor.IsCommandEnabled(EditorCommand::Pause));
        const int line = editor.CurrentLine();
        EXPECT_TRUE(line == 3 || line == 2) << line;
        editor.ExecuteCommand(EditorCommand::Run); // resumes
        // Waits for the resume to take hold, so that End goes to a running macro and not to a
        // paused one.
        WaitFor([&] { return !editor.IsPaused(); });
        editor.ExecuteCommand(EditorCommand::End);
    });
    EXPECT_FALSE(editor.Run());
    // The thread uses the editor and the recorder by reference, so it must have finished before
    // the events are judged and these locals go away.
    control.join();
    // Stopping a run counts as a failure: error 10202 is reported after the resume and before
    // "end", and Run returns false.
    EXPECT_EQ((std::vector<std::string>{"begin", "pause", "resume", "error 10202@3", "end"}),
              rec.Events());
    EXPECT_EQ(0, editor.CurrentLine());
    EXPECT_FALSE(editor.IsRunning());
}

// End pressed while the module loads (its variables are set up before Main starts) ends the
// run before Main's first line, with the run's notifications as for any End.
TEST(ScriptEditor, EndDuringTheLoadEndsTheRunBeforeMain) {
    // Presses End from inside a message box. The script calls MsgBox in the bound of a
    // module-level array, so the box comes up while the variables are being set up.
    class EndOnMessage : public Host {
    public:
        explicit EndOnMessage(ScriptEditor& editor) : editor_(editor) {}
        int MessageBox(const std::string&, const std::string&, int) override {
            EXPECT_TRUE(editor_.IsCommandEnabled(EditorCommand::End));
            editor_.ExecuteCommand(EditorCommand::End);
            // The answer would be the bound of the array if the load went on.
            return 1;
        }

    private:
        ScriptEditor& editor_;
    };
    ScriptEditor editor;
    Recorder rec;
    editor.SetListener(&rec);
    EndOnMessage host(editor);
    editor.SetUiHost(&host);
    editor.SetText("Dim sizes(MsgBox(\"loading\"))\nSub Main\n  Debug.Print \"ran\"\nEnd Sub\n");
    EXPECT_FALSE(editor.Run());
    const std::vector<std::string> events = rec.Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("begin", events[0]);
    // rfind with position 0 matches only at the start of the string, so this checks the prefix and
    // leaves the line number open.
    EXPECT_EQ(0u, events[1].rfind("error 10202@", 0)) << events[1];
    EXPECT_EQ("end", events[2]);
    // Empty output proves that the Debug.Print in Main was not reached.
    EXPECT_TRUE(editor.Output().empty());
    EXPECT_FALSE(editor.IsRunning());
}

TEST(ScriptEditor, SyntaxErrorRaisesTheErrorAlertWithItsLine) {
    ScriptEditor editor;
    Recorder rec;
    editor.SetListener(&rec);
    editor.SetText("Sub Main\n  x = \nEnd Sub\n");
    EXPECT_FALSE(editor.Run());
    EXPECT_EQ(std::vector<std::string>{"error 1@2"}, rec.Events());
    EXPECT_EQ(2, editor.GetEngine().LastError().line);
}

TEST(ScriptEditor, HighlightsKeywordsTextsCommentsAndNumbers) {
    using K = HighlightSpan;
    // A span is start, length and kind: "As" starts at column 6 and is 2 long. The plain name x
    // gets no span.
    EXPECT_EQ(
        (std::vector<HighlightSpan>{{0, 3, K::Keyword}, {6, 2, K::Keyword}, {9, 4, K::Keyword}}),
        HighlightLine("Dim x As Long"));
    // The doubled quote stays inside the text, which runs from column 7 to 13, and the apostrophe
    // in it starts no comment. The real comment starts at column 23 and takes the quoted word with
    // it.
    EXPECT_EQ((std::vector<HighlightSpan>{{0, 2, K::Keyword},
                                          {7, 7, K::Text},
                                          {15, 4, K::Keyword},
                                          {20, 2, K::Number},
                                          {23, 12, K::Comment}}),
              HighlightLine("If s = \"a\"\"'b\" Then 42 ' not \"text\""));
    // Rem opens a comment that includes the word itself: "Rem note" is 8 characters from column 4.
    EXPECT_EQ((std::vector<HighlightSpan>{{0, 3, K::Keyword}, {4, 8, K::Comment}}),
              HighlightLine("End Rem note"));
    EXPECT_TRUE(
        HighlightLine("x2 = subTotal").empty()); // digits inside names, keywords inside names
}

TEST(ScriptEditor, TypeLibraryExtensionTextGivesTheRegisteredEnumerations) {
    // The registration names no engine, so each Engine created in the loop can find it.
    RegisterTypeLibrary("{12345678-AAAA-BBBB-CCCC-1234567890AB}", 1, 0,
                        {{"pkOne", 1}, {"pkTwo", 2}});
    struct Case {
        const char* text;
        bool known;
    };
    const Case cases[] = {
        {"{12345678-AAAA-BBBB-CCCC-1234567890AB}#1.0#0", true},
        {"{12345678-aaaa-bbbb-cccc-1234567890ab}#1.0#409",
         true}, // the id ignores case, the locale is not looked at
        {"{12345678-AAAA-BBBB-CCCC-1234567890AB}#2.0#0", false}, // another version
        {"{12345678-AAAA-BBBB-CCCC-1234567890AC}#1.0#0", false}, // another library
        {"{}/opt/peakora/bin/Peakora\\2", false}, // a library by its file: none registered here
        {"{12345678-AAAA-BBBB-CCCC-1234567890AB}", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // A new engine for each case keeps a library added by one case out of the next.
        Engine engine;
        EXPECT_EQ(engine.AddTypeLibraryExtension(c.text), c.known) << c.text;
        // Under Option Explicit an unknown pkTwo is an error, so the result of Run tells whether
        // the enumeration really arrived.
        EXPECT_EQ(engine.Run("Option Explicit\nSub Main\n  Debug.Print pkTwo\nEnd Sub\n"), c.known)
            << c.text;
        if (c.known) {
            // Debug.Print puts a space for the sign before a positive number and another space
            // after it.
            EXPECT_EQ(engine.DebugOutput(), std::vector<std::string>{" 2 "});
        }
    }
}

TEST(ScriptEditor, BlockedWordsStopARunAtTheirLineButNotInTextsOrComments) {
    ScriptEditor editor;
    Recorder rec;
    editor.SetListener(&rec);
    editor.SetBlockedKeywords({"AboutWinWrapBasic"});
    editor.SetText(
        "Sub Main\n  Debug.Print \"AboutWinWrapBasic\" ' AboutWinWrapBasic\n  x = 1\nEnd Sub\n");
    EXPECT_TRUE(editor.Run());
    editor.SetText("Sub Main\n  x = 1\n  aboutwinwrapbasic\nEnd Sub\n");
    EXPECT_FALSE(editor.Run());
    // Only the last event is looked at, since the successful run before has left its own events in
    // the recorder.
    EXPECT_EQ(rec.Events().back(), "error 1@3");
    EXPECT_EQ(editor.CheckBlocked("Sub Main\n  AboutWinWrapBasicX\nEnd Sub").number, 0)
        << "whole words only";
}

TEST(ScriptEditor, EveryEngineCommandHasItsPromptAndOnlyWhatIsThereIsEnabled) {
    ScriptEditor editor;
    int described = 0;
    // Numbers without a menu item give an empty description and are passed over, so the count is
    // independent of gaps in the numbering.
    for (int n = 0; n <= EditorCommand::Last; ++n)
        if (!editor.CommandDescription(n).empty())
            ++described;
    EXPECT_EQ(described, 76) << "every command with a menu item";
    EXPECT_TRUE(editor.IsCommandEnabled(EditorCommand::New));
    // GetOptions gives access to the editor's own options, so the change shows in the very next
    // query.
    editor.GetOptions().fileTools = false;
    EXPECT_FALSE(editor.IsCommandEnabled(EditorCommand::New)) << "no file tools";
    // Not offered at all, or only by a window (print, search).
    for (int n : {EditorCommand::ParameterInfo, EditorCommand::UserDialog,
                  EditorCommand::References, EditorCommand::Properties, EditorCommand::Browse,
                  EditorCommand::LanguageHelp, EditorCommand::TopicSearch, EditorCommand::StepOut,
                  EditorCommand::Print, EditorCommand::Find, EditorCommand::Sheet1})
        EXPECT_FALSE(editor.IsCommandEnabled(n)) << n;
    EXPECT_TRUE(editor.IsCommandEnabled(EditorCommand::StepInto))
        << "starts a run that stops at once";
    // The width commands follow one another, so width w is TabWidth1 + w - 1.
    EXPECT_TRUE(editor.IsCommandChecked(EditorCommand::TabWidth1 + 3)); // 4 by default
    EXPECT_TRUE(editor.ExecuteCommand(EditorCommand::TabWidth8));
    EXPECT_EQ(editor.GetOptions().tabWidth, 8);
    EXPECT_FALSE(editor.IsCommandChecked(EditorCommand::TabWidth1 + 3));
    EXPECT_TRUE(ScriptEditor::IsWindowCommand(EditorCommand::Cut));
    EXPECT_FALSE(editor.IsCommandEnabled(EditorCommand::Cut)) << "no window to cut from";
}

} // namespace

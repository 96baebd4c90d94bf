#pragma once
// The editor's model of a macro: its text with the change flag, caption, run state
// (run, pause, resume, stop), the current line while it runs, and the editor commands
// by the engine's command numbers with their descriptions, enabled states and check
// marks. It reports to a listener what the program's script frames are told: text
// changed, run begins/pauses/resumes/ends, error alert, a menu command to override and
// the caption query. No window here: an editor window shows this model.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basic/Engine.h"

namespace platform::basic {

class EditorListener {
public:
    virtual ~EditorListener() = default;
    virtual void OnTextChanged() {}
    virtual void OnRunBegin() {}
    virtual void OnRunPause() {}
    virtual void OnRunResume() {}
    virtual void OnRunEnd() {}
    // A stopped run's call stack, watches or next line changed (DebugState()).
    virtual void OnDebugChanged() {}
    virtual void OnErrorAlert(const ScriptError&) {}
    // true: the program has handled the command itself.
    virtual bool OnMenuCommand(int) { return false; }
    // The caption of the macro; leave it unchanged to keep the editor's own.
    virtual void OnCaptionQuery(std::string&) {}
};

// Engine command numbers of the editor. The model acts on the run, debug and view
// commands; the editing, file, print and help commands need a window (ScriptEditorWnd
// acts on them); Parameter Info, UserDialog, References, Properties, Browse, the
// language help and more sheets this editor does not offer: they stay disabled.
namespace EditorCommand {
inline constexpr int New = 0, Open = 1, Save = 2, SaveAs = 3, Print = 4, PrintSetup = 5, Run = 6,
                     Pause = 7, End = 8, StepInto = 9, StepOver = 10, StepToCursor = 11,
                     ToggleBreak = 12, QuickWatch = 13, AddWatch = 14, Browse = 15,
                     SetNextStatement = 16, ShowNextStatement = 17, EditorHelp = 18,
                     LanguageHelp = 19, TopicSearch = 20, About = 21, Undo = 22, Cut = 23,
                     Copy = 24, Paste = 25, Find = 26, Replace = 27, Again = 28, Font = 29,
                     Delete = 30, SelectAll = 31, UserDialog = 32, Close = 33, SaveAll = 34,
                     StepOut = 35, OpenUses = 36, CloseAll = 37, Sheet1 = 38, Sheet9 = 46,
                     CodeModule = 47, ObjectModule = 48, ClassModule = 49, Properties = 50,
                     Indent = 51, Outdent = 52, ClearAllBreaks = 53, ViewMacro = 54, Immediate = 55,
                     Watch = 56, Stack = 57, Loaded = 58, Toolbar = 59, StatusBar = 60,
                     EditButtons = 61, AlwaysSplit = 62, Redo = 63, References = 64,
                     TabAsSpaces = 65, TabWidth1 = 66, TabWidth8 = 73, CompleteWord = 75,
                     ParameterInfo = 76;
// The highest command number there is.
inline constexpr int Last = 85;
} // namespace EditorCommand

// Syntax highlighting of one line of text: the spans (byte offsets) of keywords, texts,
// comments and numbers; what lies between them is plain.
struct HighlightSpan {
    enum Kind { Keyword, Text, Comment, Number };
    size_t start;
    size_t length;
    Kind kind;
    bool operator==(const HighlightSpan&) const = default;
};
std::vector<HighlightSpan> HighlightLine(std::string_view line);

// What a stopped run shows: its line, the call stack with the locals, the watches.
struct DebugState {
    bool stopped = false;
    int line = 0;
    StopReason reason = StopReason::Step;
    std::vector<DebugFrame> stack;                            // innermost first
    std::vector<std::pair<std::string, std::string>> watches; // expression, value
};

class ScriptEditor : private Host, private Debugger {
public:
    ScriptEditor();
    void SetListener(EditorListener* listener) { listener_ = listener; }
    // Where MsgBox and InputBox of the scripts go (a window-layer host); none: they take
    // their default answers without showing anything.
    void SetUiHost(Host* host) { uiHost_ = host; }
    Engine& GetEngine() { return engine_; }

    void SetText(const std::string& text); // not a change by the user: the flag is cleared
    const std::string& Text() const { return text_; }
    void EditText(const std::string& text); // a change by the user
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    std::string Caption();
    void SetCaption(const std::string& caption) { caption_ = caption; }

    // Runs Main of the text (or of the given text) on the calling thread; false on error
    // (the listener's error alert has been raised).
    bool Run();
    bool RunThis(const std::string& text);
    void Pause() { engine_.Pause(); }
    void Resume() { Continue(DebugAction::Continue); }
    void Stop();
    bool IsRunning() const { return engine_.IsRunning(); }
    // Stopped in the debugger (a pause, a break, a step), ready for Resume or a step.
    bool IsPaused() const { return IsStopped(); }
    // The line being run (0 when not running).
    int CurrentLine() const { return line_; }

    // Debugging. A stopped run goes on as the action says (RunToLine: to that line);
    // false when no run is stopped. Before a run, SetStartAction makes the next run stop
    // at its first statement (StepInto) or at a line.
    bool Continue(DebugAction action, int line = 0);
    void SetStartAction(DebugAction action, int line = 0) { engine_.SetStartAction(action, line); }
    // Breakpoints by line of the text; they hold for the runs of this editor only.
    void SetBreakpoint(int line, bool on) { engine_.SetBreakpoint(line, on); }
    bool HasBreakpoint(int line) const { return engine_.HasBreakpoint(line); }
    std::vector<int> Breakpoints() const { return engine_.Breakpoints(); }
    void ClearBreakpoints() { engine_.ClearBreakpoints(); }
    // Watches: evaluated at each stop (and at once while stopped).
    void AddWatch(const std::string& expression);
    void RemoveWatch(size_t index);
    std::vector<std::string> Watches() const;
    // Makes a line of the stopped procedure the next statement; false when it cannot be.
    bool SetNextStatement(int line);
    // The value of an expression while stopped; false (with the error's text) otherwise.
    bool QuickWatch(const std::string& expression, std::string& value);
    DebugState GetDebugState() const;
    bool IsStopped() const;
    // What a window does while it waits for a request on the stopped run (it serves the
    // calls of that thread); none: the caller just waits.
    void SetWaitPump(std::function<void()> pump) { pump_ = std::move(pump); }

    // The model's commands (see EditorCommand): false when the command is not enabled.
    bool ExecuteCommand(int number);
    // The status-bar prompt of a command; empty for a number that is no command.
    std::string CommandDescription(int number) const;
    bool IsCommandEnabled(int number) const;
    bool IsCommandChecked(int number) const;
    // Commands that only an editor window can carry out (editing, files).
    static bool IsWindowCommand(int number);

    // Options of the editor (the program sets them when it makes its frame).
    struct Options {
        bool fileTools = true;     // the file commands are offered
        bool editTools = true;     // the editing commands are offered
        bool toolbar = true;       // the run buttons are shown
        bool statusBar = true;     // the status line is shown
        bool severalSheets = true; // New makes a new macro even when one is open
        int procedureDisplay = 0;  // how procedures are listed: kept for the program
        bool editButtons = true, alwaysSplit = false, tabAsSpaces = false;
        bool immediate = false; // the immediate pane (Debug.Print lines) is shown
        bool watchPane = false, stackPane = false; // the debugger's panes are shown
        int tabWidth = 4;
    };
    Options& GetOptions() { return options_; }
    const Options& GetOptions() const { return options_; }

    // Words a script may not use (built-ins the program does not offer): a run of a text
    // that uses one as a name stops with a syntax error at its line.
    void SetBlockedKeywords(std::vector<std::string> words) { blocked_ = std::move(words); }
    // The first use of a blocked word in the text as error 1 at its line; number 0 when
    // there is none.
    ScriptError CheckBlocked(const std::string& text) const;

    // The words Complete Word offers: the statements, the engine's known names and the
    // procedures, variables and constants the text declares.
    std::vector<std::string> CompletionWords() const;
    // The member names of the default object (the program knows them from its type
    // library; a dispatch object does not list them), offered by Complete Word too.
    void SetObjectMembers(std::vector<std::string> names) { objectMembers_ = std::move(names); }

    // Output of Debug.Print (of the last run; read it once the run is over).
    const std::vector<std::string>& Output() const { return output_; }
    // A copy of the output so far, also while a run writes it (the immediate pane).
    std::vector<std::string> OutputSoFar() const {
        std::lock_guard<std::mutex> guard(outputLock_);
        return output_;
    }

private:
    void DebugPrint(const std::string& line) override {
        std::lock_guard<std::mutex> guard(outputLock_);
        output_.push_back(line);
    }
    int MessageBox(const std::string& text, const std::string& title, int type) override {
        return uiHost_ ? uiHost_->MessageBox(text, title, type)
                       : Host::MessageBox(text, title, type);
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override {
        return uiHost_ ? uiHost_->InputBox(prompt, title, defaultText)
                       : Host::InputBox(prompt, title, defaultText);
    }
    void RunBegins() override;
    void RunEnds() override;
    void RunPauses() override;
    void RunResumes() override;
    void ErrorAlert(const ScriptError& e) override;
    void LineReached(int line) override { line_ = line; }
    DebugAction Stopped(DebugStop& stop, int& runToLine) override;
    // Runs a request on the stopped run's thread and waits for it; false when no run is stopped.
    bool OnStoppedRun(const std::function<void(DebugStop&)>& request);
    DebugState Snapshot(DebugStop& stop); // evaluates the watches: without debugLock_

    Engine engine_;
    EditorListener* listener_ = nullptr;
    Host* uiHost_ = nullptr;
    std::string text_, caption_ = "Macro";
    bool modified_ = false;
    bool runBegan_ = false; // the run thread's: Main was found and started
    Options options_;
    std::vector<std::string> blocked_, objectMembers_;
    std::atomic<int> line_{0};
    std::vector<std::string> output_;
    mutable std::mutex outputLock_;

    // The stopped run waits for an answer; requests of the window thread run on it.
    mutable std::mutex debugLock_;
    std::condition_variable debugChanged_;
    bool stopped_ = false, answered_ = false, ending_ = false;
    DebugAction answer_ = DebugAction::Continue;
    int answerLine_ = 0;
    std::vector<std::function<void(DebugStop&)>> requests_;
    uint64_t requestsDone_ = 0, requestsMade_ = 0;
    std::vector<std::string> watches_;
    DebugState state_;
    std::function<void()> pump_;
};

} // namespace platform::basic

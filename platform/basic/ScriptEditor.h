#pragma once
// The editor's model of a macro: its text with the change flag, caption, run state
// (run, pause, resume, stop), the current line while it runs, and the editor commands
// by the engine's command numbers with their descriptions, enabled states and check
// marks. It reports to a listener what the program's script frames are told: text
// changed, run begins/pauses/resumes/ends, error alert, a menu command to override and
// the caption query. No window here: an editor window shows this model.

#include <atomic>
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
    virtual void OnErrorAlert(const ScriptError&) {}
    // true: the program has handled the command itself.
    virtual bool OnMenuCommand(int) { return false; }
    // The caption of the macro; leave it unchanged to keep the editor's own.
    virtual void OnCaptionQuery(std::string&) {}
};

// Engine command numbers the editor executes.
namespace EditorCommand {
inline constexpr int New = 0;
inline constexpr int Run = 6;
inline constexpr int Pause = 7;
inline constexpr int End = 8;
inline constexpr int Toolbar = 59;
inline constexpr int StatusBar = 60;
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

class ScriptEditor : private Host {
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
    void Resume() { engine_.Resume(); }
    void Stop() { engine_.Cancel(); }
    bool IsRunning() const { return engine_.IsRunning(); }
    bool IsPaused() const { return engine_.IsPaused(); }
    // The line being run (0 when not running).
    int CurrentLine() const { return line_; }

    bool ExecuteCommand(int number);
    std::string CommandDescription(int number) const;
    bool IsCommandEnabled(int number) const;
    bool IsCommandChecked(int number) const;

    // Output of Debug.Print.
    const std::vector<std::string>& Output() const { return output_; }

private:
    void DebugPrint(const std::string& line) override { output_.push_back(line); }
    int MessageBox(const std::string& text, const std::string& title, int type) override {
        return uiHost_ ? uiHost_->MessageBox(text, title, type) : Host::MessageBox(text, title, type);
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override {
        return uiHost_ ? uiHost_->InputBox(prompt, title, defaultText) : Host::InputBox(prompt, title, defaultText);
    }
    void RunBegins() override;
    void RunEnds() override;
    void RunPauses() override;
    void RunResumes() override;
    void ErrorAlert(const ScriptError& e) override;
    void LineReached(int line) override { line_ = line; }

    Engine engine_;
    EditorListener* listener_ = nullptr;
    Host* uiHost_ = nullptr;
    std::string text_, caption_ = "Macro";
    bool modified_ = false;
    bool toolbar_ = true, statusBar_ = true;
    std::atomic<int> line_{0};
    std::vector<std::string> output_;
};

} // namespace platform::basic

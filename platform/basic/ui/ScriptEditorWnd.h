#pragma once
// The macro editor window: the script text with Basic syntax highlighting, the Run,
// Pause and End buttons, a status line, the current line marked while a run goes on.
// Runs go on a thread of their own, so the window stays live and the run can be paused
// and ended from it; the notifications reach the program's listener on the window
// thread. The editor commands by number, their descriptions and states are those of the
// editor model (ScriptEditor); the window adds the editing commands and the file
// commands (the macro files of its file folder).
//
// Objects given to the scripts live on the window thread: AddExtension wraps them so
// that a script on the run thread reaches them through the window thread's apartment,
// which the window serves between its messages (platform/com Apartment).

#include "platform/basic/ScriptEditor.h"
#include "platform/basic/ui/UiHost.h"
#include "platform/ui/CodeEdit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Window.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::basic {

class CScriptEditorWnd : public platform::ui::CWnd, private EditorListener {
public:
    // Child control identifiers.
    static constexpr platform::ui::UINT kRunButton = 1001, kPauseButton = 1002, kEndButton = 1003,
                                        kText = 1004, kStatus = 1005, kImmediate = 1006,
                                        kWatchPane = 1007, kStackPane = 1008;
    // The controls of the Find and Replace box.
    static constexpr int kFindWhat = 1201, kReplaceWith = 1202, kMatchCase = 1204,
                         kWholeWord = 1205, kReplaceButton = 1206, kReplaceAllButton = 1207;

    CScriptEditorWnd();
    ~CScriptEditorWnd() override;

    // A child window (parent given) or a window of its own (parent null).
    platform::ui::BOOL CreateEditor(platform::ui::CWnd* parent, const platform::ui::CRect& rect,
                                    platform::ui::UINT id = 0);

    ScriptEditor& Editor() { return editor_; }
    // The program's listener; its notifications arrive on the window thread.
    void SetListener(EditorListener* listener) { program_ = listener; }

    // The text as the program sets it (not a change by the user) and as it stands.
    void SetText(const std::string& text);
    std::string GetText() const { return editor_.Text(); }
    bool IsModified() const { return editor_.IsModified(); }
    void SetModified(bool modified);

    std::string GetCaption() { return editor_.Caption(); }
    void SetCaption(const std::string& caption);

    // The caret from a line (1-based) and a selection start (column, 0-based).
    void SetCaretPos(int line, int column) { text_.SetCaretPos(line, column); }

    // Runs Main of the text on the run thread; false when a run is going on or a syntax
    // error stopped it before it began (the error alert has been raised).
    bool Run();
    // The same with a given text (the editor's text stays).
    bool RunThis(const std::string& text);
    // Executes an editor command by number: Run starts (or resumes) a run on the run
    // thread, the editing and file commands act on the window, the others as the model
    // defines. false when the command is not enabled.
    bool ExecuteCommand(int number);
    bool IsCommandEnabled(int number) const;
    bool IsCommandChecked(int number) const;
    std::string CommandDescription(int number) const { return editor_.CommandDescription(number); }

    // Extensions: an object of the window thread under a name (empty: the default
    // object), wrapped for the run thread; with no object the name is a type library's
    // extension text. false when the object cannot be wrapped or the library is unknown.
    bool AddExtension(const std::string& name, platform::com::IDispatch* object);
    void RemoveExtensions() { editor_.GetEngine().RemoveExtensions(); }

    // The folder that Open and Save start in, and whether a file operation makes the
    // chosen folder the process's current one (it never does when switched off).
    void SetFileDirectory(const std::string& folder) { fileDirectory_ = folder; }
    const std::string& GetFileDirectory() const { return fileDirectory_; }
    void SetChangeDirectory(bool change) { changeDirectory_ = change; }
    // The file the macro was opened from or saved to (native path; empty for none).
    const std::string& GetFilePath() const { return filePath_; }
    // Reads a macro file into the editor; false with nothing changed when it cannot be read.
    bool OpenFile(const std::string& path);
    // Writes the text to the file; false when it cannot be written.
    bool SaveFile(const std::string& path);

    // Applies the model's options (toolbar and status line shown or hidden, the file and
    // editing commands offered) after the program changed them.
    void ApplyOptions();

    // The window is about to close: with file tools, a changed macro asks whether to save
    // it. true refuses the shut-down (the user cancelled, or the save failed).
    bool Shutdown();
    // Ends a run, waits for it and lets go of the program and the extensions.
    void Disconnect();
    // From the start of a run (before its thread has begun) to its end.
    bool IsRunning() const { return runActive_ || editor_.IsRunning(); }
    // Ends the run, also one whose thread has not begun yet (it then runs nothing).
    void StopRun();
    bool IsPaused() const { return editor_.IsPaused(); }
    // Waits for the run thread (tests, shut-down).
    void WaitForRun();

    platform::ui::CCodeEdit& TextControl() { return text_; }
    // The debugger's panes: the watches (expression, value) and the call stack (each
    // procedure with its line, then its variables).
    platform::ui::CListCtrl& WatchControl() { return watch_; }
    platform::ui::CListCtrl& StackControl() { return stack_; }
    // The Find and Replace box while it is open (null otherwise).
    platform::ui::CDialog* FindBox();
    // Find state: what Again looks for.
    struct Search {
        std::string what, with;
        bool matchCase = false, wholeWord = false;
    };
    Search& GetSearch() { return search_; }
    // Finds the search's text from the caret on; false (and a note in the status line)
    // when it is nowhere.
    bool FindNext();
    // The printer the Print command uses (Print Setup chooses it); the PDF device asks
    // for its file.
    void SetPrinter(const std::string& printer) { printer_ = printer; }
    const std::string& GetPrinter() const { return printer_; }
    // Prints the text, each page headed by the macro's name and its page number, to a
    // printer or to a PDF file (output: the file); false when nothing could be printed.
    bool PrintText(const std::string& device, const std::string& output);
    // The words Complete Word offers for a beginning: the engine's statements and
    // functions, the procedures of the text, the names of the extensions and the default
    // object's members; sorted, without case duplicates.
    std::vector<std::string> Completions(const std::string& prefix) const;
    // The editor help page (an HTML file shipped with the program): where it is found.
    static std::string HelpPagePath();
    QWidget* HelpWindow() { return help_.get(); }
    // The immediate pane: the Debug.Print lines of the run, shown with the Immediate command.
    platform::ui::CEdit& ImmediateControl() { return immediate_; }
    // The face and pixel height of the text's font.
    std::string TextFontFamily() const;
    int TextFontPixels() const;
    std::string StatusText() const;
    // A prompt of the frame's commands in the status line while a menu item is chosen; an
    // empty one gives the line back to the editor's state. What the line shows now.
    void ShowPrompt(const std::string& prompt);
    std::string StatusLineText() const;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    // The editor's keys (those of its menus: F8, F9, Ctrl+F, ...), also where no frame
    // translates them.
    platform::ui::BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    void OnTimer(uintptr_t id) override;
    void OnDestroy() override;

private:
    // Model notifications, possibly on the run thread: passed to the window thread.
    void OnTextChanged() override;
    void OnRunBegin() override;
    void OnRunPause() override;
    void OnRunResume() override;
    void OnRunEnd() override;
    void OnDebugChanged() override;
    void OnErrorAlert(const ScriptError& error) override;
    bool OnMenuCommand(int number) override;
    void OnCaptionQuery(std::string& caption) override;

    enum Note { NoteBegin = 1, NotePause, NoteResume, NoteEnd, NoteError, NoteDebug };
    platform::ui::LRESULT OnNote(platform::ui::WPARAM note, platform::ui::LPARAM);
    // WM_SETFONT: the text's font (a font of the drawing layer).
    platform::ui::LRESULT OnSetFont(platform::ui::WPARAM font, platform::ui::LPARAM);
    void OnRunButton() { ExecuteCommand(EditorCommand::Run); }
    void OnPauseButton() { ExecuteCommand(EditorCommand::Pause); }
    void OnEndButton() { ExecuteCommand(EditorCommand::End); }
    void OnTextEdited();
    void UpdateState();
    void UpdateImmediate();
    void SetStatus(const std::string& text);
    void JoinRun();
    bool StartRun(const std::string& text, bool ownText);
    bool FileCommand(int number);
    bool EditCommand(int number);
    // The commands this window adds to the model's (debugger, search, print, help).
    static bool IsOwnCommand(int number);
    bool OwnCommandEnabled(int number) const;
    bool OwnCommand(int number);
    bool DebugCommand(int number);
    bool ModuleCommand(int number);
    bool PrintCommand(int number);
    void CompleteWord();
    void ShowHelp();
    void ShowFindBox(bool replace);
    void SyncBreakpoints();
    void ToggleBreak(int line);
    void UpdatePanes();
    void LayoutPanes(int top, int height, int width);

    ScriptEditor editor_;
    UiHost ui_;
    EditorListener* program_ = nullptr;
    platform::ui::CButton run_, pause_, end_;
    platform::ui::CCodeEdit text_;
    platform::ui::CStatic status_;
    platform::ui::CEdit immediate_;
    platform::ui::CListCtrl watch_, stack_;
    std::unique_ptr<platform::ui::CDialog> find_;
    std::unique_ptr<QWidget> help_;
    Search search_;
    std::string printer_;
    size_t immediateLines_ = 0;
    std::thread runner_;
    std::atomic<bool> runActive_{false};
    std::atomic<bool> stopRequested_{false};
    bool settingText_ = false;
    std::string caption_; // the caption as the window thread last knew it
    std::string fileDirectory_, filePath_;
    bool changeDirectory_ = true;
    bool servesApartment_ = false;

    mutable std::mutex lock_; // guards what the run thread hands over
    ScriptError lastError_;
    std::string status_text_;
};

} // namespace platform::basic

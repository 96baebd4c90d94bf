/*
 * Shows a Basic script editor model in a window with a code edit, Run, Pause and End buttons, a
 * status line and side panes. A run executes on its own thread, started in StartRun after a trial
 * load of the text. The model's run notifications are posted as window messages, so OnNote does
 * the window work and informs the optional program_ listener on the window thread. While that
 * thread waits for a run it keeps handling messages, because the run may need it to answer calls.
 * Stop and join the run before the window, its apartment service or the model's listener goes
 * away.
 */
#include "platform/basic/ui/ScriptEditorWnd.h"

#include "platform/com/Apartment.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"

#include "platform/crt/Format.h"
#include "platform/gdi/DC.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFont>
#include <QTimer>
#include <QWidget>

namespace platform::basic {

using namespace platform::ui;

namespace {

// One message carries the different notes, with the note code in WPARAM, so they are handled in
// the order they were posted.
constexpr UINT kNoteMessage = WM_APP + 0x51;
constexpr uintptr_t kLineTimer = 1;
constexpr int kButtonWidth = 70, kBarHeight = 26, kStatusHeight = 20;

// Translates the highlighter's span kinds into those of the edit control; start and length pass
// unchanged. A kind the switch does not list is shown as a keyword.
std::vector<CCodeEdit::Span> BasicSpans(std::string_view line) {
    std::vector<CCodeEdit::Span> spans;
    for (const auto& s : HighlightLine(line)) {
        int kind = CCodeEdit::Keyword;
        switch (s.kind) {
        case HighlightSpan::Keyword:
            kind = CCodeEdit::Keyword;
            break;
        case HighlightSpan::Text:
            kind = CCodeEdit::Text;
            break;
        case HighlightSpan::Comment:
            kind = CCodeEdit::Comment;
            break;
        case HighlightSpan::Number:
            kind = CCodeEdit::Number;
            break;
        }
        spans.push_back({s.start, s.length, kind});
    }
    return spans;
}

// The edit shows CR LF line ends; the model keeps LF.
std::string WithoutCarriageReturns(std::string text) {
    // A CR is dropped where an LF follows directly: the four characters "a", CR, LF, "b" become
    // three. A lone CR stays, also as the last character, where the length test keeps the
    // look-ahead inside the string.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    return out;
}

// Serves the window thread's apartment from the window layer's event loop, so that calls
// of a script's run thread reach the objects there between the window's messages. It is
// installed while an editor window exists on a thread whose apartment has no loop yet
// (the object bus installs one of its own in a program that serves other programs).
class UiApartmentLoop final : public platform::com::IMessageLoop {
public:
    // Posts the serving to the application object's thread instead of doing it here, so the caller
    // does not wait for it. The lambda holds a weak pointer: a queued call that arrives after the
    // apartment is gone does nothing.
    void Wake() override {
        std::weak_ptr<platform::com::Apartment> a = apartment_;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [a] {
                    if (auto ap = a.lock())
                        ap->ServePending();
                },
                Qt::QueuedConnection);
    }
    // Serves calls and window events until done() holds or the time is up. Pending calls are
    // served before done() is asked, as they may be what fulfils it, and done() is asked before
    // the deadline, so a result that arrives at the last moment still counts. A timeout of 0
    // serves and tests once, then returns false without blocking.
    bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) override {
        QDeadlineTimer deadline = timeoutMs == platform::com::kInfiniteWait
                                      ? QDeadlineTimer(QDeadlineTimer::Forever)
                                      : QDeadlineTimer(static_cast<qint64>(timeoutMs));
        QEventLoop loop;
        // processEvents sleeps until some event arrives, so without this timer an idle thread
        // would not notice that its deadline has passed. The timer takes an int: a wait of
        // 3000000000 ms is cut to INT_MAX there, while the deadline keeps the full value.
        QTimer wake;
        wake.setSingleShot(true);
        if (timeoutMs != platform::com::kInfiniteWait)
            wake.start(static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX)));
        for (;;) {
            if (auto ap = apartment_.lock())
                ap->ServePending();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        }
    }
    // Counted by the windows that need it.
    static bool Acquire() {
        // Three cases: no loop yet installs ours, our own loop just gains a user, and a foreign
        // loop returns false without counting. A caller that got false must not call Release, or
        // it would take away another window's share.
        auto apartment = platform::com::Apartment::Current();
        if (!apartment->GetMessageLoop()) {
            static UiApartmentLoop loop;
            // Set at each installation, not just when the static object is first built, because
            // the loop may be removed by Release and installed again later.
            loop.apartment_ = apartment;
            apartment->SetMessageLoop(&loop);
            Installed() = &loop;
        } else if (apartment->GetMessageLoop() != Installed()) {
            return false; // another layer serves it
        }
        ++Users();
        return true;
    }
    // The last user takes the loop out. With two windows the count goes 2, 1 and returns, then 1,
    // 0 and goes on to the removal. The count has no lock, so Acquire and Release belong on the
    // window thread.
    static void Release() {
        if (Users() == 0 || --Users() > 0)
            return;
        auto apartment = platform::com::Apartment::Current();
        // What the runs left queued (releases of their proxies) is served before the
        // apartment goes back to its built-in wait.
        apartment->ServePending();
        // The loop is removed only if it is still ours; one that another layer has set since then
        // stays in place.
        if (apartment->GetMessageLoop() == Installed())
            apartment->SetMessageLoop(nullptr);
        Installed() = nullptr;
    }

private:
    static int& Users() {
        static int users = 0;
        return users;
    }
    static UiApartmentLoop*& Installed() {
        static UiApartmentLoop* installed = nullptr;
        return installed;
    }
    // Weak, because the loop object is static and would otherwise keep the apartment alive until
    // the program ends.
    std::weak_ptr<platform::com::Apartment> apartment_;
};

// Pairs of a label and its patterns, separated by bars and closed by a double bar, as the file
// dialog expects.
constexpr const char* kMacroFilter = "Macro Files (*.bas;*.obm)|*.bas;*.obm|All Files (*.*)|*.*||";

} // namespace

// The model is connected before any window exists, so text, caption and options can be set early.
// SetText, SetStatus and UpdateState test for a window handle for this reason.
CScriptEditorWnd::CScriptEditorWnd() {
    editor_.SetListener(this);
    editor_.SetUiHost(&ui_);
    MapControl(BN_CLICKED, kRunButton, &CScriptEditorWnd::OnRunButton);
    MapControl(BN_CLICKED, kPauseButton, &CScriptEditorWnd::OnPauseButton);
    MapControl(BN_CLICKED, kEndButton, &CScriptEditorWnd::OnEndButton);
    MapControl(EN_CHANGE, kText, &CScriptEditorWnd::OnTextEdited);
    MapMessage(kNoteMessage, &CScriptEditorWnd::OnNote);
    MapMessage(WM_SETFONT, &CScriptEditorWnd::OnSetFont);
}

LRESULT CScriptEditorWnd::OnSetFont(WPARAM font, LPARAM) {
    auto* f = platform::gdi::CFont::FromHandle(reinterpret_cast<platform::gdi::HFONT>(font));
    platform::gdi::LOGFONT lf{};
    if (!f || !f->GetLogFont(&lf) || !text_.m_hWnd || !text_.GetQWidget())
        return 0;
    // The Windows faces map to their metric-compatible free fonts.
    std::string face = lf.lfFaceName;
    const std::string lower = crt::ToLower(face);
    if (lower == "courier" || lower == "courier new")
        face = "Liberation Mono";
    QFont q(QString::fromStdString(face));
    q.setStyleHint(QFont::Monospace);
    q.setFixedPitch(true);
    // The sign of the height is dropped, so -13 and 13 both give 13 pixels. A height of 0 asks for
    // the default size, and setPixelSize does not accept 0, so the size is then left alone.
    if (lf.lfHeight != 0)
        q.setPixelSize(std::abs(lf.lfHeight));
    // Qt gets just bold or not bold: a weight of 700 is bold, 400 is not.
    q.setBold(lf.lfWeight >= 600);
    text_.GetQWidget()->setFont(q);
    return 0;
}

std::string CScriptEditorWnd::TextFontFamily() const {
    return text_.GetQWidget() ? text_.GetQWidget()->font().family().toStdString() : std::string();
}

int CScriptEditorWnd::TextFontPixels() const {
    // Gives 0 without a widget; Qt itself answers -1 when the font's size was set in points.
    return text_.GetQWidget() ? text_.GetQWidget()->font().pixelSize() : 0;
}

// The run thread uses this object and the model, so it must be over before the members go;
// destroying a std::thread that is still joinable ends the program. The listener is detached last,
// since the run notifies through it until it ends.
CScriptEditorWnd::~CScriptEditorWnd() {
    StopRun();
    JoinRun();
    editor_.SetListener(nullptr);
}

BOOL CScriptEditorWnd::CreateEditor(CWnd* parent, const CRect& rect, UINT id) {
    const DWORD style = parent ? (WS_CHILD | WS_VISIBLE) : WS_OVERLAPPEDWINDOW;
    return CreateEx(0, nullptr, editor_.Caption().c_str(), style, rect, parent, id);
}

int CScriptEditorWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The sizes given here are placeholders; OnSize places the controls. The immediate, watch and
    // stack panes are created without WS_VISIBLE and appear when ApplyOptions finds their option
    // set.
    const CRect none{0, 0, kButtonWidth, kBarHeight - 4};
    if (!run_.Create("Run", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kRunButton) ||
        !pause_.Create("Pause", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kPauseButton) ||
        !end_.Create("End", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kEndButton) ||
        !text_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect{0, 0, 100, 100}, this, kText,
                      BasicSpans) ||
        !status_.Create("", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect{0, 0, 100, kStatusHeight}, this,
                        kStatus) ||
        !immediate_.Create(WS_CHILD | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                               ES_AUTOVSCROLL,
                           CRect{0, 0, 100, 60}, this, kImmediate))
        return -1;
    for (CListCtrl* pane : {&watch_, &stack_}) {
        if (!pane->Create(WS_CHILD | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                          CRect{0, 0, 100, 60}, this, pane == &watch_ ? kWatchPane : kStackPane))
            return -1;
        pane->InsertColumn(0, pane == &watch_ ? "Watch" : "Procedure", LVCFMT_LEFT, 140);
        pane->InsertColumn(1, "Value", LVCFMT_LEFT, 200);
    }
    text_.SetMarginClick([this](int line) { ToggleBreak(line); });
    // Requests to a stopped run (a watch, Set Next Statement) wait while the window
    // thread serves the run's calls.
    editor_.SetWaitPump([] { PumpMessagesFor(5); });
    caption_ = editor_.Caption();
    // OnTextEdited ignores change notices while this flag is set, so that loading the model's own
    // text is not taken for typing.
    settingText_ = true;
    text_.SetWindowText(editor_.Text().c_str());
    settingText_ = false;
    SetStatus("Ready");
    // Remembered so that OnDestroy gives back a share only if this window took one.
    servesApartment_ = UiApartmentLoop::Acquire();
    UpdateState();
    return 0;
}

void CScriptEditorWnd::ApplyOptions() {
    if (!m_hWnd)
        return;
    const auto& options = editor_.GetOptions();
    for (CWnd* button :
         {static_cast<CWnd*>(&run_), static_cast<CWnd*>(&pause_), static_cast<CWnd*>(&end_)})
        button->ShowWindow(options.toolbar ? SW_SHOW : SW_HIDE);
    status_.ShowWindow(options.statusBar ? SW_SHOW : SW_HIDE);
    immediate_.ShowWindow(options.immediate ? SW_SHOW : SW_HIDE);
    watch_.ShowWindow(options.watchPane ? SW_SHOW : SW_HIDE);
    stack_.ShowWindow(options.stackPane ? SW_SHOW : SW_HIDE);
    CRect client;
    GetClientRect(&client);
    // Showing or hiding a child does not resize this window, so no size message would follow; the
    // layout is run by hand with the present client size.
    OnSize(0, client.Width(), client.Height());
    UpdateState();
}

void CScriptEditorWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!text_.m_hWnd)
        return;
    const int bar = editor_.GetOptions().toolbar ? kBarHeight : 0;
    const int status = editor_.GetOptions().statusBar ? kStatusHeight : 0;
    run_.MoveWindow(2, 2, kButtonWidth, kBarHeight - 4);
    pause_.MoveWindow(4 + kButtonWidth, 2, kButtonWidth, kBarHeight - 4);
    end_.MoveWindow(6 + 2 * kButtonWidth, 2, kButtonWidth, kBarHeight - 4);
    // The panes (immediate, watch, stack) share a third of the room below the text, side
    // by side.
    const auto& options = editor_.GetOptions();
    const int room = std::max(cy - bar - status, 0);
    const bool panes = options.immediate || options.watchPane || options.stackPane;
    // A third of the room, at least 80 pixels, but never more than half. With both bars on, a
    // height of 646 leaves 600: the panes get 200 and the text 400. A height of 146 leaves 100: a
    // third is 33, raised to 80, then cut to 50.
    const int pane = panes ? std::min(std::max(room / 3, 80), room / 2) : 0;
    text_.MoveWindow(0, bar, cx, room - pane);
    LayoutPanes(bar + room - pane, pane, cx);
    status_.MoveWindow(2, std::max(cy - kStatusHeight, 0), std::max(cx - 4, 0), kStatusHeight);
}

// The run is joined while the window and its apartment loop still work, because it may be waiting
// for a call that this thread must answer. Only then is the loop given back.
void CScriptEditorWnd::OnDestroy() {
    StopRun();
    JoinRun();
    KillTimer(kLineTimer);
    if (servesApartment_)
        UiApartmentLoop::Release();
    servesApartment_ = false;
    CWnd::OnDestroy();
}

// Covers a run that is still starting. The run thread tests the flag before it calls the model,
// and OnRunBegin tests it again once the run is open. The flag is set before Stop(): in the other
// order a run opening between the two steps would lose the stop and see no flag.
void CScriptEditorWnd::StopRun() {
    if (runActive_)
        stopRequested_ = true;
    editor_.Stop();
}

void CScriptEditorWnd::Disconnect() {
    // Read first, because StopRun and JoinRun leave nothing behind that shows there was a run.
    const bool hadRun = runActive_ || runner_.joinable();
    StopRun();
    JoinRun();
    // The run's last notifications, while the program still listens; nothing to deliver
    // (and no messages pumped) when there was no run.
    if (hadRun && program_)
        PumpMessages();
    program_ = nullptr;
    // Done after the join, so that the extensions are not taken from an engine that is still
    // running a script.
    editor_.GetEngine().RemoveExtensions();
}

// Without an object the name is passed on as that of a type library. An object is wrapped for the
// calling thread's apartment, because scripts run on another thread; the engine is given the
// wrapper, and a failed wrap adds nothing.
bool CScriptEditorWnd::AddExtension(const std::string& name, platform::com::IDispatch* object) {
    using namespace platform::com;
    if (!object)
        return editor_.GetEngine().AddTypeLibraryExtension(name);
    ComPtr<IDispatch> wrapped;
    if (FAILED(WrapForApartment(object, Apartment::Current(), IID_IDispatch, wrapped.PutVoid())))
        return false;
    editor_.GetEngine().AddExtension(name, wrapped.Get());
    return true;
}

// The path is taken over only after a successful read; on failure the present text and path stay.
bool CScriptEditorWnd::OpenFile(const std::string& path) {
    std::string text;
    if (!platform::fs::ReadTextFile(path, text))
        return false;
    SetText(text);
    filePath_ = path;
    return true;
}

bool CScriptEditorWnd::SaveFile(const std::string& path) {
    // Text mode: the file gets CR LF line ends.
    if (!platform::fs::WriteTextFile(path, editor_.Text()))
        return false;
    filePath_ = path;
    SetModified(false);
    return true;
}

// Returns true when closing must not go on. No lets it go on, Cancel holds it back, and Yes holds
// it back if the save fails or its dialog is cancelled, so the changes are not lost. Without file
// tools or without changes there is no question.
bool CScriptEditorWnd::Shutdown() {
    if (!editor_.GetOptions().fileTools || !editor_.IsModified())
        return false;
    const std::string name = filePath_.empty() ? editor_.Caption() : filePath_;
    switch (platform::ui::MessageBox(this, "Save the changes to " + name + "?", editor_.Caption(),
                                     MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return !FileCommand(EditorCommand::Save);
    case IDNO:
        return false;
    default:
        return true;
    }
}

// Save with a known path writes at once; an unnamed text and Save As go through the dialog. Any
// number other than Open is treated as a save, so callers must sort out other commands first.
bool CScriptEditorWnd::FileCommand(int number) {
    if (number == EditorCommand::Save && !filePath_.empty())
        return SaveFile(filePath_);
    const bool open = number == EditorCommand::Open;
    // Opening replaces the text, so unsaved changes are asked about first. Shutdown may call back
    // into this method with Save, which does not reach this test again.
    if (open && Shutdown())
        return false;
    platform::ui::CFileDialog dialog(
        open ? TRUE : FALSE, "bas", filePath_.empty() ? nullptr : filePath_.c_str(),
        open ? (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY) : (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
        kMacroFilter, this);
    dialog.m_ofn.lpstrInitialDir = fileDirectory_;
    if (dialog.DoModal() != IDOK)
        return false;
    const std::string path = dialog.GetPathName();
    const bool done = open ? OpenFile(path) : SaveFile(path);
    if (!done)
        platform::ui::MessageBox(this,
                                 (open ? "The file " + path + " could not be read."
                                       : "The file " + path + " could not be written."),
                                 editor_.Caption(), MB_OK | MB_ICONEXCLAMATION);
    else if (changeDirectory_)
        platform::fs::SetCurrentDirectory(dialog.GetFolderPath());
    UpdateState();
    return done;
}

// True means that the number was an edit command, not that the text changed; false lets the caller
// try FileCommand.
bool CScriptEditorWnd::EditCommand(int number) {
    switch (number) {
    case EditorCommand::Undo:
        text_.Undo();
        break;
    case EditorCommand::Cut:
        text_.Cut();
        break;
    case EditorCommand::Copy:
        text_.Copy();
        break;
    case EditorCommand::Paste:
        text_.Paste();
        break;
    case EditorCommand::Delete:
        text_.Clear();
        break;
    case EditorCommand::SelectAll:
        text_.SetSel(0, -1);
        break;
    default:
        return false;
    }
    return true;
}

bool CScriptEditorWnd::IsCommandEnabled(int number) const {
    if (IsOwnCommand(number))
        return OwnCommandEnabled(number);
    if (!ScriptEditor::IsWindowCommand(number))
        return editor_.IsCommandEnabled(number);
    const auto& options = editor_.GetOptions();
    const bool running = editor_.IsRunning();
    // Both stay 0 without an edit window, which reads as an empty selection and turns Cut, Copy
    // and Delete off.
    int start = 0, end = 0;
    if (text_.m_hWnd)
        text_.GetSel(start, end);
    switch (number) {
    case EditorCommand::Open:
    case EditorCommand::Save:
    case EditorCommand::SaveAs:
        return options.fileTools && !running;
    case EditorCommand::Undo:
        return options.editTools && !running && text_.m_hWnd && text_.CanUndo();
    case EditorCommand::Cut:
    case EditorCommand::Delete:
        return options.editTools && !running && start != end;
    // Copy and Select All leave the text as it is, so unlike the other edit commands they stay
    // available during a run.
    case EditorCommand::Copy:
        return options.editTools && start != end;
    case EditorCommand::Paste:
        return options.editTools && !running;
    case EditorCommand::SelectAll:
        return options.editTools && text_.m_hWnd;
    default:
        return false;
    }
}

bool CScriptEditorWnd::IsCommandChecked(int number) const {
    return editor_.IsCommandChecked(number);
}

void CScriptEditorWnd::SetText(const std::string& text) {
    editor_.SetText(text);
    if (text_.m_hWnd) {
        settingText_ = true;
        text_.SetWindowText(text.c_str());
        settingText_ = false;
    }
    UpdateState();
}

void CScriptEditorWnd::SetModified(bool modified) {
    editor_.SetModified(modified);
    UpdateState();
}

void CScriptEditorWnd::SetCaption(const std::string& caption) {
    editor_.SetCaption(caption);
    UpdateState();
}

void CScriptEditorWnd::OnTextEdited() {
    if (settingText_)
        return;
    editor_.EditText(WithoutCarriageReturns(text_.GetWindowText()));
    UpdateState();
}

bool CScriptEditorWnd::Run() {
    return StartRun(editor_.Text(), true);
}

bool CScriptEditorWnd::RunThis(const std::string& text) {
    return StartRun(text, false);
}

bool CScriptEditorWnd::StartRun(const std::string& text, bool ownText) {
    // Both are tested: runActive_ is set before the thread starts, when the model does not yet
    // report a run, and stays set until the thread's work is over.
    if (editor_.IsRunning() || runActive_)
        return false;
    // Collects the finished thread of the run before; assigning to a std::thread that is still
    // joinable would end the program.
    JoinRun();
    // A syntax error (or a blocked word) is found before the run thread starts, so that it
    // is reported at once.
    ScriptError error = editor_.CheckBlocked(text);
    if (error.number == 0) {
        // A separate engine does the trial load, so the model's engine and its loaded state are
        // not touched by the check.
        Engine probe;
        probe.LoadModule(text, &error);
    }
    if (error.number != 0) {
        OnErrorAlert(error);
        return false;
    }
    caption_ = editor_.Caption();
    SetStatus("Running");
    SyncBreakpoints();
    // Cleared so that a stop meant for an earlier run does not cancel this one. Both flags are set
    // before the thread exists, so a stop right after the start is seen.
    stopRequested_ = false;
    runActive_ = true;
    // The text is captured by copy, as the caller's string may be gone before the thread reads it.
    runner_ = std::thread([this, text, ownText] {
        if (!stopRequested_) {
            if (ownText)
                editor_.Run();
            else
                editor_.RunThis(text);
        }
        runActive_ = false;
    });
    // OnTimer follows the current line and the output by polling, 20 times a second, until NoteEnd
    // kills the timer.
    SetTimer(kLineTimer, 50);
    UpdateState();
    return true;
}

// For its own commands, for Run and for the window commands, the program is asked first, and its
// true ends the matter before the enabled test. What remains goes to the model.
bool CScriptEditorWnd::ExecuteCommand(int number) {
    if (IsOwnCommand(number)) {
        if (program_ && program_->OnMenuCommand(number))
            return true;
        if (!IsCommandEnabled(number))
            return false;
        const bool done = OwnCommand(number);
        UpdateState();
        return done;
    }
    // A paused run skips this branch and goes on to the model, so that continuing does not start a
    // second run.
    if (number == EditorCommand::Run && !editor_.IsPaused()) {
        if (program_ && program_->OnMenuCommand(number))
            return true;
        if (!editor_.IsCommandEnabled(number))
            return false;
        return Run();
    }
    if (ScriptEditor::IsWindowCommand(number)) {
        if (program_ && program_->OnMenuCommand(number))
            return true;
        if (!IsCommandEnabled(number))
            return false;
        // The order matters: EditCommand refuses numbers it does not know, whereas FileCommand
        // would take an edit command for a save.
        const bool done = EditCommand(number) || FileCommand(number);
        UpdateState();
        return done;
    }
    const bool toggled = number == EditorCommand::Toolbar || number == EditorCommand::StatusBar ||
                         number == EditorCommand::Immediate || number == EditorCommand::Watch ||
                         number == EditorCommand::Stack;
    const bool done = editor_.ExecuteCommand(number);
    if (done && toggled)
        ApplyOptions();
    UpdateState();
    return done;
}

void CScriptEditorWnd::WaitForRun() {
    JoinRun();
    PumpMessages(); // the run's notifications
}

// On the window thread this handles messages until the run clears runActive_, so the join that
// follows is short. On another thread it just blocks in join.
void CScriptEditorWnd::JoinRun() {
    if (!runner_.joinable())
        return;
    // A run may wait for the window thread (a message box): keep serving it until the
    // run is over, then collect the thread.
    while (IsUiThread() && runActive_)
        PumpMessagesFor(5);
    // Asked again because the messages handled above may include NoteEnd, whose handler joins the
    // thread itself; a second join would throw.
    if (runner_.joinable())
        runner_.join();
}

std::string CScriptEditorWnd::StatusText() const {
    std::lock_guard<std::mutex> guard(lock_);
    return status_text_;
}

// Shows a text without storing it, so an empty prompt brings back the status kept by SetStatus.
void CScriptEditorWnd::ShowPrompt(const std::string& prompt) {
    if (status_.m_hWnd)
        status_.SetWindowText((prompt.empty() ? StatusText() : prompt).c_str());
}

std::string CScriptEditorWnd::StatusLineText() const {
    return status_.m_hWnd ? status_.GetWindowText() : std::string();
}

// The lock covers the stored text alone and is released before the control is called, since
// StatusText takes the same non-recursive mutex.
void CScriptEditorWnd::SetStatus(const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        status_text_ = text;
    }
    if (status_.m_hWnd)
        status_.SetWindowText(text.c_str());
}

void CScriptEditorWnd::UpdateState() {
    if (!m_hWnd)
        return;
    run_.EnableWindow(editor_.IsCommandEnabled(EditorCommand::Run));
    pause_.EnableWindow(editor_.IsCommandEnabled(EditorCommand::Pause));
    end_.EnableWindow(editor_.IsCommandEnabled(EditorCommand::End));
    const std::string caption = editor_.Caption();
    // Kept without the mark, for the run thread's caption queries: a changed "Macro1" has the
    // title "Macro1 *" but is stored as "Macro1".
    caption_ = caption;
    SetWindowText((caption + (editor_.IsModified() ? " *" : "")).c_str());
}

void CScriptEditorWnd::OnTimer(uintptr_t id) {
    if (id != kLineTimer)
        return CWnd::OnTimer(id);
    // Marked again only when it moved, so that a person may scroll while a run stops.
    if (editor_.IsRunning() && editor_.CurrentLine() != text_.MarkedLine())
        text_.MarkLine(editor_.CurrentLine());
    UpdateImmediate();
}

void CScriptEditorWnd::UpdateImmediate() {
    if (!immediate_.m_hWnd)
        return;
    const std::vector<std::string> lines = editor_.OutputSoFar();
    // The line count alone tells whether there is something new, which works because output grows
    // during a run. A new run could reach the same count with other lines, so NoteBegin sets the
    // stored count to a value no list has.
    if (lines.size() == immediateLines_)
        return;
    immediateLines_ = lines.size();
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    immediate_.SetWindowText(text.c_str());
}

// ---- notifications of the model

void CScriptEditorWnd::OnTextChanged() {
    if (program_)
        program_->OnTextChanged();
}

void CScriptEditorWnd::OnRunBegin() {
    // A stop that came before the editor opened its run is lost by the engine's fresh start.
    if (stopRequested_)
        editor_.Stop();
    PostMessage(kNoteMessage, NoteBegin);
}
void CScriptEditorWnd::OnRunPause() {
    PostMessage(kNoteMessage, NotePause);
}
void CScriptEditorWnd::OnRunResume() {
    PostMessage(kNoteMessage, NoteResume);
}
void CScriptEditorWnd::OnRunEnd() {
    PostMessage(kNoteMessage, NoteEnd);
}
void CScriptEditorWnd::OnDebugChanged() {
    PostMessage(kNoteMessage, NoteDebug);
}

// The message has room for just the note code, so the error itself waits in lastError_ under the
// lock. On the window thread it is handled directly, so a syntax error found by StartRun is shown
// before StartRun returns.
void CScriptEditorWnd::OnErrorAlert(const ScriptError& error) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        lastError_ = error;
    }
    if (IsUiThread())
        OnNote(NoteError, 0);
    else
        PostMessage(kNoteMessage, NoteError);
}

bool CScriptEditorWnd::OnMenuCommand(int number) {
    return program_ && program_->OnMenuCommand(number);
}

void CScriptEditorWnd::OnCaptionQuery(std::string& caption) {
    // The run thread asks too: it gets the caption the window thread last settled.
    if (!IsUiThread()) {
        // The program is not asked from the run thread; while no caption has been settled, the one
        // passed in stands.
        caption = caption_.empty() ? caption : caption_;
        return;
    }
    if (program_)
        program_->OnCaptionQuery(caption);
}

LRESULT CScriptEditorWnd::OnNote(WPARAM note, LPARAM) {
    switch (note) {
    case NoteBegin:
        SetStatus("Running");
        immediateLines_ = static_cast<size_t>(-1); // a new run: its own lines
        UpdateImmediate();
        if (program_)
            program_->OnRunBegin();
        break;
    case NotePause:
    case NoteDebug: {
        const DebugState state = editor_.GetDebugState();
        if (state.stopped) {
            const char* why = state.reason == StopReason::Breakpoint ? "Break at line "
                              : state.reason == StopReason::Pause    ? "Paused at line "
                                                                     : "Stopped at line ";
            SetStatus(why + std::to_string(state.line));
            text_.MarkLine(state.line);
        }
        UpdatePanes();
        // A debug note refreshes the same display but is not reported to the program as a pause.
        if (note == NotePause && program_)
            program_->OnRunPause();
        break;
    }
    case NoteResume:
        SetStatus("Running");
        if (program_)
            program_->OnRunResume();
        break;
    case NoteEnd:
        KillTimer(kLineTimer);
        text_.MarkLine(0);
        // The note can arrive while the thread is still finishing, so it is collected here. The
        // panes are refreshed afterwards and also get output written since the last timer tick.
        JoinRun();
        UpdateImmediate();
        UpdatePanes();
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A status that starts with "Error" outlives the end of the run, so the message can
            // still be read. The text is changed directly because SetStatus would lock the mutex
            // already held here.
            if (status_text_.rfind("Error", 0) != 0)
                status_text_ = "Ready";
        }
        status_.SetWindowText(StatusText().c_str());
        if (program_)
            program_->OnRunEnd();
        break;
    case NoteError: {
        ScriptError error;
        {
            std::lock_guard<std::mutex> guard(lock_);
            error = lastError_;
        }
        SetStatus("Error " + std::to_string(error.number) + " in line " +
                  std::to_string(error.line) + ": " + error.description);
        // An error without a line number leaves the caret where it is.
        if (error.line > 0)
            text_.SetCaretPos(error.line, 0);
        if (program_)
            program_->OnErrorAlert(error);
        break;
    }
    default:
        break;
    }
    UpdateState();
    return 0;
}

} // namespace platform::basic

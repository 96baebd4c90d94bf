#include "platform/basic/ui/ScriptEditorWnd.h"

#include "platform/ui/Application.h"

namespace platform::basic {

using namespace platform::ui;

namespace {

constexpr UINT kNoteMessage = WM_APP + 0x51;
constexpr uintptr_t kLineTimer = 1;
constexpr int kButtonWidth = 70, kBarHeight = 26, kStatusHeight = 20;

std::vector<CCodeEdit::Span> BasicSpans(std::string_view line) {
    std::vector<CCodeEdit::Span> spans;
    for (const auto& s : HighlightLine(line)) {
        int kind = CCodeEdit::Keyword;
        switch (s.kind) {
        case HighlightSpan::Keyword: kind = CCodeEdit::Keyword; break;
        case HighlightSpan::Text: kind = CCodeEdit::Text; break;
        case HighlightSpan::Comment: kind = CCodeEdit::Comment; break;
        case HighlightSpan::Number: kind = CCodeEdit::Number; break;
        }
        spans.push_back({s.start, s.length, kind});
    }
    return spans;
}

// The edit shows CR LF line ends; the model keeps LF.
std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

} // namespace

CScriptEditorWnd::CScriptEditorWnd() {
    editor_.SetListener(this);
    editor_.SetUiHost(&ui_);
    MapControl(BN_CLICKED, kRunButton, &CScriptEditorWnd::OnRunButton);
    MapControl(BN_CLICKED, kPauseButton, &CScriptEditorWnd::OnPauseButton);
    MapControl(BN_CLICKED, kEndButton, &CScriptEditorWnd::OnEndButton);
    MapControl(EN_CHANGE, kText, &CScriptEditorWnd::OnTextEdited);
    MapMessage(kNoteMessage, &CScriptEditorWnd::OnNote);
}

CScriptEditorWnd::~CScriptEditorWnd() {
    editor_.Stop();
    JoinRun();
    editor_.SetListener(nullptr);
}

BOOL CScriptEditorWnd::CreateEditor(CWnd* parent, const CRect& rect, UINT id) {
    const DWORD style = parent ? (WS_CHILD | WS_VISIBLE) : WS_OVERLAPPEDWINDOW;
    return CreateEx(0, nullptr, editor_.Caption().c_str(), style, rect, parent, id);
}

int CScriptEditorWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    const CRect none{0, 0, kButtonWidth, kBarHeight - 4};
    if (!run_.Create("Run", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kRunButton) ||
        !pause_.Create("Pause", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kPauseButton) ||
        !end_.Create("End", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kEndButton) ||
        !text_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect{0, 0, 100, 100}, this, kText, BasicSpans) ||
        !status_.Create("", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect{0, 0, 100, kStatusHeight}, this, kStatus))
        return -1;
    caption_ = editor_.Caption();
    settingText_ = true;
    text_.SetWindowText(editor_.Text().c_str());
    settingText_ = false;
    SetStatus("Ready");
    UpdateState();
    return 0;
}

void CScriptEditorWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!text_.m_hWnd) return;
    run_.MoveWindow(2, 2, kButtonWidth, kBarHeight - 4);
    pause_.MoveWindow(4 + kButtonWidth, 2, kButtonWidth, kBarHeight - 4);
    end_.MoveWindow(6 + 2 * kButtonWidth, 2, kButtonWidth, kBarHeight - 4);
    text_.MoveWindow(0, kBarHeight, cx, std::max(cy - kBarHeight - kStatusHeight, 0));
    status_.MoveWindow(2, std::max(cy - kStatusHeight, 0), std::max(cx - 4, 0), kStatusHeight);
}

void CScriptEditorWnd::OnDestroy() {
    editor_.Stop();
    JoinRun();
    KillTimer(kLineTimer);
    CWnd::OnDestroy();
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
    if (settingText_) return;
    editor_.EditText(WithoutCarriageReturns(text_.GetWindowText()));
    UpdateState();
}

bool CScriptEditorWnd::Run() {
    if (editor_.IsRunning()) return false;
    JoinRun();
    // A syntax error is found before the run thread starts, so that it is reported at once.
    ScriptError error;
    {
        Engine probe;
        if (!probe.LoadModule(editor_.Text(), &error)) {
            OnErrorAlert(error);
            return false;
        }
    }
    caption_ = editor_.Caption();
    SetStatus("Running");
    runActive_ = true;
    runner_ = std::thread([this] {
        editor_.Run();
        runActive_ = false;
    });
    SetTimer(kLineTimer, 50);
    UpdateState();
    return true;
}

bool CScriptEditorWnd::ExecuteCommand(int number) {
    if (number == EditorCommand::Run && !editor_.IsPaused()) {
        if (program_ && program_->OnMenuCommand(number)) return true;
        if (!editor_.IsCommandEnabled(number)) return false;
        return Run();
    }
    const bool done = editor_.ExecuteCommand(number);
    UpdateState();
    return done;
}

void CScriptEditorWnd::WaitForRun() {
    JoinRun();
    PumpMessages();  // the run's notifications
}

void CScriptEditorWnd::JoinRun() {
    if (!runner_.joinable()) return;
    // A run may wait for the window thread (a message box): keep serving it until the
    // run is over, then collect the thread.
    while (IsUiThread() && runActive_) PumpMessagesFor(5);
    if (runner_.joinable()) runner_.join();
}

std::string CScriptEditorWnd::StatusText() const {
    std::lock_guard<std::mutex> guard(lock_);
    return status_text_;
}

void CScriptEditorWnd::SetStatus(const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        status_text_ = text;
    }
    if (status_.m_hWnd) status_.SetWindowText(text.c_str());
}

void CScriptEditorWnd::UpdateState() {
    if (!m_hWnd) return;
    run_.EnableWindow(editor_.IsCommandEnabled(EditorCommand::Run));
    pause_.EnableWindow(editor_.IsCommandEnabled(EditorCommand::Pause));
    end_.EnableWindow(editor_.IsCommandEnabled(EditorCommand::End));
    const std::string caption = editor_.Caption();
    caption_ = caption;
    SetWindowText((caption + (editor_.IsModified() ? " *" : "")).c_str());
}

void CScriptEditorWnd::OnTimer(uintptr_t id) {
    if (id != kLineTimer) return CWnd::OnTimer(id);
    if (editor_.IsRunning()) text_.MarkLine(editor_.CurrentLine());
}

// ---- notifications of the model

void CScriptEditorWnd::OnTextChanged() {
    if (program_) program_->OnTextChanged();
}

void CScriptEditorWnd::OnRunBegin() { PostMessage(kNoteMessage, NoteBegin); }
void CScriptEditorWnd::OnRunPause() { PostMessage(kNoteMessage, NotePause); }
void CScriptEditorWnd::OnRunResume() { PostMessage(kNoteMessage, NoteResume); }
void CScriptEditorWnd::OnRunEnd() { PostMessage(kNoteMessage, NoteEnd); }

void CScriptEditorWnd::OnErrorAlert(const ScriptError& error) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        lastError_ = error;
    }
    if (IsUiThread()) OnNote(NoteError, 0);
    else PostMessage(kNoteMessage, NoteError);
}

bool CScriptEditorWnd::OnMenuCommand(int number) { return program_ && program_->OnMenuCommand(number); }

void CScriptEditorWnd::OnCaptionQuery(std::string& caption) {
    // The run thread asks too: it gets the caption the window thread last settled.
    if (!IsUiThread()) {
        caption = caption_.empty() ? caption : caption_;
        return;
    }
    if (program_) program_->OnCaptionQuery(caption);
}

LRESULT CScriptEditorWnd::OnNote(WPARAM note, LPARAM) {
    switch (note) {
    case NoteBegin:
        SetStatus("Running");
        if (program_) program_->OnRunBegin();
        break;
    case NotePause:
        SetStatus("Paused at line " + std::to_string(editor_.CurrentLine()));
        text_.MarkLine(editor_.CurrentLine());
        if (program_) program_->OnRunPause();
        break;
    case NoteResume:
        SetStatus("Running");
        if (program_) program_->OnRunResume();
        break;
    case NoteEnd:
        KillTimer(kLineTimer);
        text_.MarkLine(0);
        JoinRun();
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (status_text_.rfind("Error", 0) != 0) status_text_ = "Ready";
        }
        status_.SetWindowText(StatusText().c_str());
        if (program_) program_->OnRunEnd();
        break;
    case NoteError: {
        ScriptError error;
        {
            std::lock_guard<std::mutex> guard(lock_);
            error = lastError_;
        }
        SetStatus("Error " + std::to_string(error.number) + " in line " + std::to_string(error.line) + ": " +
                  error.description);
        if (error.line > 0) text_.SetCaretPos(error.line, 0);
        if (program_) program_->OnErrorAlert(error);
        break;
    }
    default: break;
    }
    UpdateState();
    return 0;
}

} // namespace platform::basic

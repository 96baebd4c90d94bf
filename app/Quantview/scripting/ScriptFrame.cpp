/*
 * Hosts the macro engine's editor in a frame window and carries traffic between the two in both
 * directions. Menu and key commands arrive in the frame's OnCmdMsg, are translated to engine
 * numbers through a fixed table and run by the view's ExecuteMenu. Engine events come back through
 * the Notifications listener to the view, from there to the frame, and on to the state receiver if
 * one is set. The frame owns the view: it is made while the window is being created, disconnected
 * when the window goes, and deleted in the frame's destructor. Until then m_pEdit can be null,
 * which is why the frame's methods test it.
 */
#include "app/Quantview/scripting/ScriptFrame.h"

#include "app/Quantview/program/QuantviewStrings.h"
#include "interfaces/PeakoraAutomation.h"

#include "app/support/RegistryIO.h"
#include "platform/basic/Engine.h"
#include "platform/fs/FileSystem.h"
#include "platform/resource/Resource.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <utility>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
namespace basic = platform::basic;
using platform::gdi::CRect;

IMPLEMENT_DYNCREATE(CScriptEdit, ::platform::framework::CObject)
IMPLEMENT_DYNAMIC(CScriptFrame, ::platform::ui::CFrameWnd)

namespace {

// The engine number of each editor command, command 32769 + index.
constexpr std::array<int, 86> kEngineCommands = {
    0,  47, 48, 49, 1,  33, 2,  3,  34, 4,  5,          // 32769..32779: File
    77, 78, 79, 80, 81, 82, 83, 84, 85,                 // 32780..32788: no menu item
    22, 63, 23, 24, 25, 30, 31, 51, 52, 65, 26, 27, 28, // 32789..32801: Edit
    75, 76, 32, 64, 50,                                 // 32802..32806
    54, 55, 56, 57, 58, 59, 60, 61, 62, 29,             // 32807..32816: View
    66, 67, 68, 69, 70, 71, 72, 73,                     // 32817..32824: tab widths
    6,  7,  8,  74,                                     // 32825..32828: Macro
    9,  10, 35, 11, 12, 53, 13, 14, 15, 16, 17,         // 32829..32839: Debug
    36, 37,                                             // 32840..32841: Sheet
    38, 39, 40, 41, 42, 43, 44, 45, 46,                 // 32842..32850: sheets 1..9
    18, 19, 20, 21,                                     // 32851..32854: Help
};
// Ties the table to the id range: 32854 - 32769 + 1 = 86. The array's size is fixed, so a list
// with too few numbers would still compile and be padded with 0, itself a valid engine number;
// when the range changes, write out an entry for each id.
static_assert(kEngineCommands.size() ==
              CScriptFrame::kLastEditorCommand - CScriptFrame::kFirstEditorCommand + 1);

// WM_HELP: a help request (F1) of a window of the frame.
constexpr ui::UINT kHelpInfoMessage = 0x0053;
// WS_EX_CLIENTEDGE: the sunken edge the frame does without.
constexpr ui::DWORD kClientEdge = 0x00000200;

// The application's title (string 57344).
std::string ApplicationTitle() {
    std::string title;
    // A string that loads but is empty counts as missing too, so the caption set in OnCreate is
    // not blank.
    if (!ui::LoadString(57344, title) || title.empty())
        title = "Peakora";
    return title;
}

// The frames' macro folder as a native path, for the editor's file dialogs.
std::string NativeFolder(const std::string& systemPath) {
    if (systemPath.empty())
        return {};
    // A path without a native form is handed on unchanged rather than dropped.
    return platform::fs::ToNative(systemPath).value_or(systemPath);
}

} // namespace

// ---------------------------------------------------------------- the edit view

// Passes the engine's notifications to the view's virtual operations.
class CScriptEdit::Notifications final : public basic::EditorListener {
public:
    // Keeps a plain reference, so the listener must not outlive its view; the view owns it through
    // m_pNotifications.
    explicit Notifications(CScriptEdit& edit) : m_edit(edit) {}
    void OnTextChanged() override { m_edit.OnScriptChange(); }
    void OnRunBegin() override { m_edit.OnScriptBegin(); }
    void OnRunPause() override { m_edit.OnScriptPause(); }
    void OnRunResume() override { m_edit.OnScriptResume(); }
    void OnRunEnd() override { m_edit.OnScriptEnd(); }
    void OnErrorAlert(const basic::ScriptError& error) override {
        m_edit.OnScriptErrorAlert(error);
    }
    bool OnMenuCommand(int number) override { return m_edit.OnScriptMenuCommand(number); }
    void OnCaptionQuery(std::string& caption) override { m_edit.OnScriptCaptionQuery(caption); }

private:
    CScriptEdit& m_edit;
};

CScriptEdit::CScriptEdit() : m_pNotifications(std::make_unique<Notifications>(*this)) {
    // The listener is registered last, once m_pNotifications holds it. It stays registered until
    // the destructor disconnects the engine.
    SetListener(m_pNotifications.get());
}

// The body runs before the members are destroyed, so the listener still exists during Disconnect.
// Events delivered at this stage reach CScriptEdit's own handlers, not those of a derived class,
// because that part of the object is already gone.
CScriptEdit::~CScriptEdit() {
    // The run ends while the notifications can still be delivered.
    Disconnect();
}

// The flag makes OnScriptMenuCommand decline the command while the engine executes it; without it
// the two would call each other endlessly. The previous value is restored instead of false, so
// that a nested call leaves the flag set for the outer one.
bool CScriptEdit::ExecuteMenu(int number) {
    const bool executing = std::exchange(m_bExecuting, true);
    const bool done = ExecuteCommand(number);
    m_bExecuting = executing;
    return done;
}

// The frame is attached after the editor window has been made, so events raised during creation
// find m_pFrame null and are dropped. OnCreate makes up for a missed change by calling
// OnScriptEditChange itself at its end.
void CScriptEdit::OnScriptChange() {
    if (m_pFrame)
        m_pFrame->OnScriptEditChange();
}
void CScriptEdit::OnScriptBegin() {
    if (m_pFrame)
        m_pFrame->OnScriptEditBegin();
}
void CScriptEdit::OnScriptPause() {
    if (m_pFrame)
        m_pFrame->OnScriptEditPause();
}
void CScriptEdit::OnScriptResume() {
    if (m_pFrame)
        m_pFrame->OnScriptEditResume();
}
void CScriptEdit::OnScriptEnd() {
    if (m_pFrame)
        m_pFrame->OnScriptEditEnd();
}
// The error's details stop here: the frame and its receiver learn that an error was reported, not
// which one.
void CScriptEdit::OnScriptErrorAlert(const basic::ScriptError&) {
    if (m_pFrame)
        m_pFrame->OnScriptEditErrorAlert();
}

bool CScriptEdit::OnScriptMenuCommand(int number) {
    // The frame's path executes the command (and comes back here with m_bExecuting set,
    // where the engine's own handling then does the work once).
    if (m_bExecuting || number == 32767)
        return false;
    // The result is ignored on purpose of the protocol: even a command that turned out to be
    // disabled is reported as taken, so the engine does not try it again.
    ExecuteMenu(number);
    return true;
}

void CScriptEdit::OnScriptCaptionQuery(std::string&) {}

// ---------------------------------------------------------------- the frame

int CScriptFrame::EngineCommand(ui::UINT id) {
    // Id 32770 gives index 1 and so engine number 47, while 32768 and 32855 give -1. Callers must
    // compare with >= 0, because 0 is the engine number of id 32769.
    if (id < kFirstEditorCommand || id > kLastEditorCommand)
        return -1;
    return kEngineCommands[id - kFirstEditorCommand];
}

std::string CScriptFrame::TypeLibraryExtension() {
    static std::once_flag registered;
    const std::string libid = platform::com::GuidToString(Peakora::LIBID_Peakora);
    // The registration runs once per process, however many frames ask; later calls just build the
    // text. Capturing by reference works because call_once finishes the lambda before it returns.
    std::call_once(registered, [&] {
        std::vector<std::pair<std::string, int32_t>> constants;
        for (const auto& enumeration : Peakora::Enumerations())
            for (const auto& value : enumeration.values)
                constants.emplace_back(value.name, value.value);
        basic::RegisterTypeLibrary(libid, 1, 0, std::move(constants));
    });
    if (libid.empty()) // the type library resource of the program file
        return "{}" + platform::fs::ToSystem(platform::resource::ModuleFileName(nullptr)) + "\\2";
    char text[128];
    // The version written here is the same 1 and 0 that the library was registered with above;
    // change both together.
    std::snprintf(text, sizeof text, "%s#%d.%d#0", libid.c_str(), 1, 0);
    return text;
}

std::vector<std::string>
CScriptFrame::MemberNames(const Peakora::InterfaceDescription& description) {
    // The linear search drops repeated names while keeping the order of the description, which a
    // sorted set would lose.
    std::vector<std::string> names;
    for (const auto& member : description.members)
        if (!member.restricted && member.name[0] != '_' &&
            std::find(names.begin(), names.end(), member.name) == names.end())
            names.emplace_back(member.name);
    return names;
}

CScriptFrame::CScriptFrame(const platform::framework::CRuntimeClass* editClass)
    : m_pEditClass(editClass) {}

// The window goes first, because OnDestroy still needs the view to disconnect it. Deleting the
// view afterwards also covers a frame that never got a window, where m_pEdit is null.
CScriptFrame::~CScriptFrame() {
    if (m_hWnd)
        DestroyWindow();
    delete m_pEdit;
}

bool CScriptFrame::IsRunning() const {
    return m_pEdit && m_pEdit->IsRunning();
}
bool CScriptFrame::IsPaused() const {
    return m_pEdit && m_pEdit->IsPaused();
}
bool CScriptFrame::IsModified() const {
    return m_pEdit && m_pEdit->IsModified();
}
void CScriptFrame::SetCode(const char* code) {
    // Null clears the text here, whereas RunThis ignores a null code.
    if (m_pEdit)
        m_pEdit->SetText(code ? code : "");
}
void CScriptFrame::RunScript() {
    if (m_pEdit)
        m_pEdit->Run();
}
void CScriptFrame::RunThis(const char* code) {
    if (m_pEdit && code)
        m_pEdit->RunThis(code);
}
void CScriptFrame::StopScript() {
    if (m_pEdit)
        m_pEdit->StopRun();
}

ui::BOOL CScriptFrame::AddExtensions() {
    // The receiver is asked even when the editor refused the library, and its answer is combined
    // by OR: TRUE means that at least one of the two succeeded. A receiver that keeps the default
    // handler therefore makes the result TRUE.
    ui::BOOL result = m_pEdit && m_pEdit->AddExtension(TypeLibraryExtension(), nullptr);
    if (m_pStateReceiver)
        result |= m_pStateReceiver->OnScriptFrameAddExtensions(this);
    return result;
}

ui::BOOL CScriptFrame::RemoveExtensions() {
    ui::BOOL result = ui::FALSE;
    if (m_pEdit) {
        m_pEdit->RemoveExtensions();
        result = ui::TRUE;
    }
    if (m_pStateReceiver)
        result |= m_pStateReceiver->OnScriptFrameRemoveExtensions(this);
    return result;
}

ui::BOOL CScriptFrame::Create(int resourceId, CScriptStateReceiver* receiver) {
    if (m_hWnd)
        return ui::FALSE;
    // Must be set before LoadFrame, since OnCreate runs inside that call and already consults the
    // receiver.
    m_pStateReceiver = receiver;
    // A refused creation leaves the frame to its owner, who deletes it.
    m_bAutoDelete = ui::FALSE;
    const ui::BOOL made =
        LoadFrame(static_cast<ui::UINT>(resourceId), ui::WS_OVERLAPPEDWINDOW, ui::AfxGetMainWnd());
    // Once the window exists, the frame's lifetime follows the window's, and the caller must no
    // longer delete it.
    m_bAutoDelete = made;
    if (!made)
        return ui::FALSE;
    // The method-script resource has no key table; m_hAccel is then null and PreTranslateMessage
    // skips the translation.
    m_hAccel = ui::LoadAccelerators(static_cast<ui::UINT>(resourceId));
    if (m_pEdit) {
        m_pEdit->SetFileDirectory(NativeFolder(CRegistryIO::GetPeakoraMacrosPath()));
        m_pEdit->SetChangeDirectory(false);
    }
    return ui::TRUE;
}

void CScriptFrame::Close() {
    // SendMessage returns after OnClose has finished, so the frame may already be destroyed when
    // this returns; callers must not touch it afterwards.
    SendMessage(ui::WM_CLOSE);
}

// Returning -1 makes the window's creation fail, and with it Create. The receiver's veto comes
// before anything has been built.
int CScriptFrame::OnCreate(ui::CREATESTRUCT* cs) {
    if (m_pStateReceiver && !m_pStateReceiver->OnScriptFramePreCreate(this, *cs))
        return -1;
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    ModifyStyleEx(kClientEdge, 0);
    ModifyStyle(0, ui::WS_CLIPCHILDREN);
    // No class, or one whose objects are not CScriptEdit, gives null here and ends the creation.
    m_pEdit = m_pEditClass ? dynamic_cast<CScriptEdit*>(m_pEditClass->CreateObject()) : nullptr;
    if (!m_pEdit)
        return -1;
    if (!m_pEdit->CreateEditor(this, CRect{0, 0, 0, 0}, 1)) {
        delete m_pEdit;
        // Without the reset the destructor would delete the view a second time.
        m_pEdit = nullptr;
        return -1;
    }
    m_pEdit->SetScriptFrame(this);
    auto& options = m_pEdit->Editor().GetOptions();
    options.fileTools = options.editTools = options.toolbar = options.statusBar =
        options.severalSheets = true;
    options.procedureDisplay = 2;
    m_pEdit->ApplyOptions();
    m_pEdit->SetCaption(ApplicationTitle());

    // Courier, 10 points at the view's resolution.
    platform::gdi::CDC screen;
    screen.CreateCompatibleDC(nullptr);
    const int dpi = screen.GetDeviceCaps(platform::gdi::LOGPIXELSY);
    // A negative height asks for the character height without internal leading. At 96 dpi this is
    // 10 * 96 / 72 = 13.3, rounded to -13; a device that reports no resolution is treated as 96
    // dpi.
    m_font.CreateFont(-platform::gdi::MulDiv(10, dpi > 0 ? dpi : 96, 72), 0, 0, 0,
                      platform::gdi::FW_NORMAL, 0, 0, 0, platform::gdi::ANSI_CHARSET, 0, 0, 0,
                      platform::gdi::FF_SWISS, "Courier");
    // WM_SETFONT hands over the handle, not a copy, so the font is a member and lives as long as
    // the frame.
    m_pEdit->SendMessage(ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(m_font.m_hObject), ui::TRUE);

    AddExtensions();
    if (m_pStateReceiver)
        m_pStateReceiver->OnScriptFramePostCreate(this);
    // The view was created with an empty rectangle; this gives it its real size.
    RecalcLayout();
    OnScriptEditChange();
    return 0;
}

void CScriptFrame::RecalcLayout(ui::BOOL bNotify) {
    CFrameWnd::RecalcLayout(bNotify);
    // The view fills the frame; its own status line is the frame's.
    if (m_pEdit && m_pEdit->m_hWnd)
        m_pEdit->MoveWindow(LayoutBars());
}

void CScriptFrame::OnClose() {
    // The receiver is asked first, so its refusal spares the user the question about the running
    // script.
    if (m_pStateReceiver && !m_pStateReceiver->OnScriptFrameClose(this))
        return;
    if (!CanCloseFrame())
        return;
    DestroyWindow();
}

bool CScriptFrame::CanCloseFrame() {
    if (IsRunning()) {
        // One question at a time: a close that arrives while it is asked (the script ended
        // meanwhile and its owner closes the frame) waits for the answer.
        if (m_bAsking)
            return false;
        m_bAsking = true;
        const int answer = ui::AfxMessageBox(LoadQuantviewString(kStopRunningMacro),
                                             ui::MB_YESNO | ui::MB_ICONQUESTION);
        m_bAsking = false;
        if (answer != ui::IDYES)
            return false;
        // Stopping is a request; the wait makes sure the run has ended before the engine is asked
        // to shut down.
        StopScript();
        m_pEdit->WaitForRun();
    }
    // Shutdown reports true when the engine refuses, hence the negation. Without a view nothing
    // objects.
    return !(m_pEdit && m_pEdit->Shutdown());
}

void CScriptFrame::OnDestroy() {
    // Disconnecting first lets the end of a run still reach the receiver. The receiver is then
    // cleared before its last call, so later events find none, and the base class comes last.
    if (m_pEdit)
        m_pEdit->Disconnect();
    if (CScriptStateReceiver* receiver = std::exchange(m_pStateReceiver, nullptr))
        receiver->OnScriptFrameDestroy(this);
    CFrameWnd::OnDestroy();
}

void CScriptFrame::OnSetFocus(ui::CWnd* pOldWnd) {
    if (m_pEdit && m_pEdit->TextControl().m_hWnd)
        m_pEdit->TextControl().SetFocus();
    else
        CFrameWnd::OnSetFocus(pOldWnd);
}

void CScriptFrame::OnScriptEditChange() {
    if (!m_pEdit)
        return;
    const std::string caption = m_pEdit->GetCaption();
    // This runs on each text change, so the title is set just when it differs.
    if (GetWindowText() != caption)
        SetWindowText(caption.c_str());
}

void CScriptFrame::OnScriptEditBegin() {
    if (m_pStateReceiver)
        m_pStateReceiver->OnScriptFrameBegin(this);
}
void CScriptFrame::OnScriptEditPause() {
    if (m_pStateReceiver)
        m_pStateReceiver->OnScriptFramePause(this);
}
void CScriptFrame::OnScriptEditResume() {
    if (m_pStateReceiver)
        m_pStateReceiver->OnScriptFrameResume(this);
}
void CScriptFrame::OnScriptEditEnd() {
    if (m_pStateReceiver)
        m_pStateReceiver->OnScriptFrameEnd(this);
}
void CScriptFrame::OnScriptEditErrorAlert() {
    if (m_pStateReceiver)
        m_pStateReceiver->OnScriptFrameErrorAlert(this);
}

void CScriptFrame::SetMessageText(const char* text) {
    if (!m_pEdit || !m_pEdit->m_hWnd)
        return;
    std::string idle;
    // The base class supplies the idle text for comparison; a prompt equal to it becomes an empty
    // one, which hands the status line back to the editor.
    CFrameWnd::GetMessageString(ui::AFX_IDS_IDLEMESSAGE, idle);
    const std::string prompt = text ? text : "";
    m_pEdit->ShowPrompt(prompt == idle ? std::string() : prompt);
}

void CScriptFrame::GetMessageString(ui::UINT nID, std::string& message) const {
    const int number = EngineCommand(nID);
    if (number >= 0 && m_pEdit) {
        message = m_pEdit->CommandDescription(number);
        return;
    }
    CFrameWnd::GetMessageString(nID, message);
}

ui::BOOL CScriptFrame::OnCmdMsg(ui::UINT nID, int nCode, void* pExtra,
                                ui::AFX_CMDHANDLERINFO* pHandlerInfo) {
    const int number = EngineCommand(nID);
    if ((number >= 0 && m_pEdit) || nID == kCloseCommand) {
        // With pHandlerInfo set, the caller merely asks whether a handler exists, so nothing may
        // be executed.
        if (pHandlerInfo)
            return ui::TRUE;
        if (nCode == ui::CN_COMMAND) {
            if (nID == kCloseCommand)
                Close();
            else
                m_pEdit->ExecuteMenu(number);
            return ui::TRUE;
        }
        if (nCode == ui::CN_UPDATE_COMMAND_UI) {
            auto* cmdUI = static_cast<ui::CCmdUI*>(pExtra);
            if (nID == kCloseCommand) {
                cmdUI->Enable(ui::TRUE);
            } else {
                cmdUI->Enable(m_pEdit->IsCommandEnabled(number));
                cmdUI->SetCheck(m_pEdit->IsCommandChecked(number) ? 1 : 0);
            }
            return ui::TRUE;
        }
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

ui::BOOL CScriptFrame::PreTranslateMessage(ui::MSG* pMsg) {
    // Key messages alone are offered to the table. A match is sent as a command and so ends up in
    // OnCmdMsg like a menu choice.
    if (m_hAccel && pMsg->message >= ui::WM_KEYDOWN && pMsg->message <= ui::WM_SYSKEYUP &&
        ui::TranslateAccelerator(this, m_hAccel, pMsg))
        return ui::TRUE;
    return CFrameWnd::PreTranslateMessage(pMsg);
}

ui::BOOL CScriptFrame::OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                                ui::LRESULT* pResult) {
    // Help requests are the engine's business, and it has none: swallowed.
    if (message == kHelpInfoMessage) {
        if (pResult)
            *pResult = ui::TRUE;
        return ui::TRUE;
    }
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace VEXA::PEAKORA

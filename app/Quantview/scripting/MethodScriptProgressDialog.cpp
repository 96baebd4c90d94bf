/*
 * Runs a method's script inside a modal dialog and turns the outcome into error fields and a
 * dialog result. DoModal refuses an empty script, OnInitDialog posts the start message, and
 * OnStartScript writes the temporary file, has RunScriptFile load and call it, and ends the
 * dialog. While the script is on the stack, the host's LineReached and the analysis's
 * OnRequestIsOK let messages through, so the dialog's handlers run nested inside the run. The
 * flags inRequest, cancelRequested and m_bStarted keep those nested calls in order.
 */
#include "app/Quantview/scripting/MethodScriptProgressDialog.h"

#include "app/Quantview/automation/AutoAnalysis.h"
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/scripting/MethodScriptEngine.h"

#include "platform/basic/ui/UiHost.h"
#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
namespace com = platform::com;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IEvent;
using VEXA::PELT::IEventHandler;
using VEXA::PELT::IObject;

namespace {

constexpr unsigned IDS_METHOD_SCRIPT = 4537;
constexpr unsigned IDS_METHOD_SCRIPT_CANCELED = 4538;
constexpr unsigned IDS_METHOD_SCRIPT_EXCEPTION = 4539;
constexpr unsigned IDS_METHOD_SCRIPT_SYNTAX_ERROR = 4540;
constexpr unsigned IDS_METHOD_SCRIPT_ERROR = 4541;
constexpr size_t kExceptionTextChars = 1024;

// COM leaves unset strings of an EXCEPINFO null; they become empty here.
std::string Text(const com::BSTR text) {
    return text ? com::BstrToUtf8(text) : std::string();
}

} // namespace

// The engine's host of a silent run: message and input boxes through the window layer,
// Debug.Print kept, and between statements the dialog's messages let through every few
// hundredths of a second, so that the progress moves and Cancel is seen.
class CMethodScriptProgressDialog::RunHost final : public platform::basic::UiHost {
public:
    // The callback keeps a reference to the dialog, so the host must not outlive it.
    explicit RunHost(CMethodScriptProgressDialog& dialog)
        : UiHost([&dialog](const std::string& line) { dialog.m_DebugLines.push_back(line); }),
          m_Dialog(dialog) {}

    void LineReached(int) override {
        // Reads the clock on one line in 64 to keep the cost per statement low: 1000 lines make 15
        // clock reads, and messages pass only at those at least 30 ms after the last time. The
        // counter may wrap, as 64 divides its range.
        if (++m_nLines % 64 != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_Last < std::chrono::milliseconds(30))
            return;
        m_Last = now;
        m_Dialog.LetMessagesThrough();
    }

private:
    CMethodScriptProgressDialog& m_Dialog;
    unsigned m_nLines = 0;
    std::chrono::steady_clock::time_point m_Last = std::chrono::steady_clock::now();
};

CMethodScriptProgressDialog::CMethodScriptProgressDialog(const CPELTPtr<IPKAnalysis>& analysis,
                                                         bool showErrors, ui::CWnd* parent)
    : CDialog(IDD, parent), m_pAnalysis(analysis), bShowErrors(showErrors) {
    LoadQuantviewResources();
    MapMessage(kStartScriptMessage, &CMethodScriptProgressDialog::OnStartScript);
    // The cast gives null for a null analysis as well, so a dialog without one registers nothing.
    if (auto* events = dynamic_cast<IEvent*>(m_pAnalysis.Get()))
        events->AddEventHandler(HandlerFace());
}

CMethodScriptProgressDialog::~CMethodScriptProgressDialog() {
    // Done while m_pAnalysis is still set: the registration does not keep the dialog alive, so the
    // analysis must forget it before it goes.
    if (auto* events = dynamic_cast<IEvent*>(m_pAnalysis.Get()))
        events->RemoveEventHandler(HandlerFace());
    // The engine holds a plain pointer to the host and so goes first. Left to the member order,
    // the host, declared after the engine, would be destroyed before it.
    m_pEngine.reset();
    m_pHost.reset();
    m_pApplication = nullptr;
    m_pAnalysis = nullptr;
}

CPELTPtr<IEventHandler> CMethodScriptProgressDialog::HandlerFace() {
    // Adding and removing both use this conversion and so hand over the same face. The temporary
    // pointer cannot delete the dialog, since AddRef and Release count nothing.
    return CPELTPtr<IEventHandler>(static_cast<IRequestEventHandler*>(this));
}

intptr_t CMethodScriptProgressDialog::DoModal() {
    // OnStartScript relies on this test: it uses the analysis and its method without checking them
    // again.
    if (!m_pAnalysis || !m_pAnalysis->GetMethod() || m_pAnalysis->GetMethod()->GetScript().empty())
        return 0;
    return CDialog::DoModal();
}

void WidenToShowCaption(ui::CDialog& dialog) {
    QWidget* window = dialog.GetQWidget();
    if (!window)
        return;
    // The title bar's font is the desktop's, not the template's smaller dialog font.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // A caption 240 pixels wide needs 240 + 110 = 350; a window of 300 then grows by 50 and its
    // controls move right by 25.
    const int needed =
        QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + kTitleBarChrome;
    const int grow = needed - window->width();
    if (grow <= 0)
        return;
    // Direct children are enough, as deeper ones move with their parents.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->move(child->x() + grow / 2, child->y());
    // Read before the maximum changes, or a fixed-size window would no longer be recognised. The
    // limits are raised before the resize because Qt holds a widget's size within them.
    const bool fixed = window->minimumWidth() == window->maximumWidth();
    window->setMaximumWidth(std::max(window->maximumWidth(), needed));
    if (fixed)
        window->setMinimumWidth(needed);
    window->resize(needed, window->height());
}

ui::BOOL CMethodScriptProgressDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    WidenToShowCaption(*this);
    m_Progress.SubclassDlgItem(IDC_PROGRESS, this);
    m_Progress.SetRange(0, 100);
    m_Progress.SetPos(0);
    SetTimer(kProgressTimer, 100);
    // Posted, not called, so that initialisation returns before the script takes over the thread.
    PostMessage(kStartScriptMessage, 0, 0);
    return ui::TRUE;
}

void CMethodScriptProgressDialog::OnTimer(uintptr_t id) {
    // The bar shows that time passes, not how much of the script is done, and it moves only when
    // messages are let through.
    if (id == kProgressTimer)
        m_Progress.StepIt();
    else
        CDialog::OnTimer(id);
}

void CMethodScriptProgressDialog::OnDestroy() {
    KillTimer(kProgressTimer);
    CDialog::OnDestroy();
}

void CMethodScriptProgressDialog::LetMessagesThrough() {
    ui::PumpMessages();
}

ui::LRESULT CMethodScriptProgressDialog::OnStartScript(ui::WPARAM, ui::LPARAM) {
    // The script lets messages through while it runs, so another start message could arrive in the
    // middle of the run; it is ignored.
    if (m_bStarted)
        return 0;
    m_bStarted = true;
    // A run for another program while nobody looks at the main window shows nothing.
    ui::CWnd* main = ui::AfxGetMainWnd();
    if (!main || !main->IsWindowVisible())
        ShowWindow(ui::SW_HIDE);

    std::string pathName;
    if (const auto& meta = m_pAnalysis->GetMetaData())
        meta->GetPathName(pathName);
    std::string path;
    const std::string& script = m_pAnalysis->GetMethod()->GetScript();
    if (!platform::fs::CreateTempFileWith(platform::fs::TempDirectory(), "PK", script, path)) {
        SetError(0, 0, {}, {},
                 platform::crt::Format(LoadQuantviewString(IDS_METHOD_SCRIPT_EXCEPTION),
                                       pathName.c_str(),
                                       "The temporary script file could not be written."));
    } else {
        RunScriptFile(path, pathName);
        // Reached after a failed run too, since RunScriptFile catches what the run throws.
        platform::fs::RemoveFile(path);
    }
    m_pApplication = nullptr;
    if (bError && bShowErrors)
        ui::MessageBox(this, m_strErrorText, LoadQuantviewString(IDS_METHOD_SCRIPT),
                       ui::MB_OK | ui::MB_ICONERROR);
    // IDOK also covers a script that failed: callers tell success from failure by bError. Without
    // an engine, as when the temporary file could not be written, the result is IDOK too.
    EndDialog(m_pEngine && m_pEngine->LastError().number == platform::basic::kErrorCancelled
                  ? ui::IDCANCEL
                  : ui::IDOK);
    return 0;
}

void CMethodScriptProgressDialog::RunScriptFile(const std::string& path,
                                                const std::string& pathName) {
    using platform::crt::Format;
    try {
        if (!InitializeScriptEngine()) {
            SetError(0, 0, {}, {},
                     Format(LoadQuantviewString(IDS_METHOD_SCRIPT_EXCEPTION), pathName.c_str(),
                            "The analysis's automation object could not be had."));
            return;
        }
        platform::basic::ScriptError loadError;
        com::ComPtr<com::IDispatch> module = m_pEngine->LoadModuleFile(path, &loadError);
        if (!module) {
            SetError(loadError.number, 0, loadError.helpFile, loadError.source,
                     Format(LoadQuantviewString(IDS_METHOD_SCRIPT_SYNTAX_ERROR), pathName.c_str(),
                            RemoveAll(loadError.description, path).c_str()));
            // SetError does not carry the line, so it is stored separately, for load errors alone.
            m_nErrorLine = loadError.line;
            return;
        }
        com::EXCEPINFO info{};
        com::DISPID main = com::DISPID_UNKNOWN;
        // If the name lookup fails, the call is skipped and its code is reported by the last
        // branch as hexadecimal, in the form 0x80020006.
        com::HRESULT hr = com::DispIdOf(module.Get(), "Main", &main);
        if (com::SUCCEEDED(hr))
            hr = com::DispInvoke(module.Get(), main, com::DISPATCH_METHOD, {}, nullptr, &info);
        // With this result the details are in info; other failures have nothing but the code.
        if (hr == com::DISP_E_EXCEPTION) {
            const std::string description = RemoveAll(Text(info.bstrDescription), path);
            if (info.wCode == platform::basic::kErrorCancelled)
                SetError(info.wCode, static_cast<int>(info.dwHelpContext), Text(info.bstrHelpFile),
                         Text(info.bstrSource),
                         Format(LoadQuantviewString(IDS_METHOD_SCRIPT_CANCELED), pathName.c_str()));
            else
                SetError(info.wCode ? info.wCode : static_cast<int>(info.scode),
                         static_cast<int>(info.dwHelpContext), Text(info.bstrHelpFile),
                         Text(info.bstrSource),
                         Format(LoadQuantviewString(IDS_METHOD_SCRIPT_ERROR), pathName.c_str(),
                                description.c_str()));
        } else if (com::FAILED(hr)) {
            SetError(0, 0, {}, {},
                     Format(LoadQuantviewString(IDS_METHOD_SCRIPT_EXCEPTION), pathName.c_str(),
                            Format("0x%08X", static_cast<unsigned>(hr)).c_str()));
        }
        // Frees the strings of info; Text has made copies of them by now.
        com::ClearExcepInfo(&info);
    } catch (const std::exception& e) {
        // The path is removed before the text is cut to 1024 characters; cutting first could leave
        // part of the path at the end, which would no longer match.
        SetError(0, 0, {}, {},
                 Format(LoadQuantviewString(IDS_METHOD_SCRIPT_EXCEPTION), pathName.c_str(),
                        RemoveAll(e.what(), path).substr(0, kExceptionTextChars).c_str()));
    } catch (platform::framework::CException* e) {
        char text[kExceptionTextChars + 1] = {};
        if (e) {
            e->GetErrorMessage(text, sizeof text);
            e->Delete();
        }
        SetError(0, 0, {}, {},
                 Format(LoadQuantviewString(IDS_METHOD_SCRIPT_EXCEPTION), pathName.c_str(),
                        RemoveAll(text, path).substr(0, kExceptionTextChars).c_str()));
    } catch (...) {
        SetError(0, 0, {}, {},
                 Format(LoadQuantviewString(IDS_METHOD_SCRIPT_EXCEPTION), pathName.c_str(),
                        "Unknown exception."));
    }
}

bool CMethodScriptProgressDialog::InitializeScriptEngine() {
    if (!m_pAnalysis)
        return false;
    if (m_pEngine)
        return true;
    m_pEngine = std::make_unique<platform::basic::Engine>();
    m_pHost = std::make_unique<RunHost>(*this);
    // The engine gets a plain pointer; the dialog keeps the host.
    m_pEngine->SetHost(m_pHost.get());
    // Kept in a member so that the application object stays referenced throughout the run;
    // OnStartScript lets it go afterwards.
    m_pApplication = MethodScriptApplication();
    if (!m_pApplication)
        return false;
    CSIAnalysis* object =
        m_pApplication->GetAnalysisObject(CQuantviewDoc::AnalysisPtr(m_pAnalysis));
    if (!object)
        return false;
    AddMethodScriptExtensions(*m_pEngine, object->GetDispatch());
    return true;
}

void CMethodScriptProgressDialog::SetError(int number, int helpContext, std::string helpFile,
                                           std::string source, std::string text) {
    // Nothing sets this back, and a later error replaces the fields of an earlier one.
    bError = true;
    m_nErrorNumber = number;
    m_nErrorHelpContext = helpContext;
    m_strErrorHelpFile = std::move(helpFile);
    m_strErrorSource = std::move(source);
    m_strErrorText = std::move(text);
}

void CMethodScriptProgressDialog::OnCancel() {
    if (inRequest) {
        // Inside a request the operation of the analysis is still on the stack: its
        // answer stops it (OnRequestIsOK).
        cancelRequested = true;
        return;
    }
    // The script is still on the stack here. Cancel makes the engine stop it, and OnStartScript
    // finishes once the run has unwound.
    if (m_pEngine && m_pEngine->IsRunning())
        m_pEngine->Cancel();
    EndDialog(ui::IDCANCEL);
}

void CMethodScriptProgressDialog::OnRequestIsOK(const CPELTPtr<IObject>&, bool& ok) {
    inRequest = true;
    // A click on Cancel handled in here reaches OnCancel with inRequest set, so it is noted in
    // cancelRequested and tested right after.
    LetMessagesThrough();
    if (cancelRequested) {
        // Both flags are cleared before the command is posted, so that OnCancel then passes its
        // first test and cancels the engine. Posting lets the analysis's operation receive its
        // false answer and return first. Without a cancel, ok stays as the caller set it.
        inRequest = false;
        cancelRequested = false;
        ok = false;
        PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
    }
}

} // namespace VEXA::PEAKORA

#pragma once
// The silent runner of a method's script: a small modal progress dialog (template 107)
// that runs the script of one analysis's method with the Basic engine and no editor. The
// analysis's automation object is the script's unnamed default object and the program's
// type library is known. The analysis object's RunScript uses it, and through that the
// process queue.
//
// The script text goes to a temporary file of its own (made exclusively, readable only by
// the user, removed afterwards), is loaded as a module and its Main is called. A failure
// never escapes: it ends in bError with number, help context, help file, source and a
// text that names the analysis's path and never the temporary file:
//   "Method Script <path> syntax error: ..."   the module did not load, Main never ran
//   "Method Script <path> error: ..."          Main stopped with a run-time error
//   "Method Script <path> canceled"            the run was cancelled (10202)
//   "Method Script <path> Exception: ..."      anything else
// With bShowErrors the text is also shown in a message box.
//
// Everything runs on the main thread: the script runs inside the dialog's start message
// and lets the dialog's messages through between its statements, so the progress moves
// and Cancel works. Cancel before any request of the analysis stops the engine at once;
// once a request has come, Cancel is noted and answered at the next request of the
// analysis's long operations, which then answers false, and the run stops after it.

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/document/QuantviewDoc.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/Events.h"
#include "platform/basic/Engine.h"
#include "platform/com/Unknown.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

// Room a title bar takes besides its text: the window icon and three buttons with their
// margins, as the window managers draw them.
inline constexpr int kTitleBarChrome = 110;

// Widens a small dialog whose caption its title bar would cut (the template was laid out
// for a smaller caption font than the window manager's bold one and its buttons); the
// controls move with the middle. Call from OnInitDialog, before the dialog is placed.
void WidenToShowCaption(platform::ui::CDialog& dialog);

class CMethodScriptProgressDialog : public platform::ui::CDialog,
                                    public VEXA::PELT::CEventHandler,
                                    public VEXA::PELT::IRequestEventHandler {
public:
    enum { IDD = 107 };
    static constexpr platform::ui::UINT IDC_PROGRESS = 2115;
    static constexpr platform::ui::UINT kStartScriptMessage = platform::ui::WM_USER + 0x1234;
    static constexpr uintptr_t kProgressTimer = 4660;

    CMethodScriptProgressDialog(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis, bool bShowErrors,
                                platform::ui::CWnd* parent = nullptr);
    ~CMethodScriptProgressDialog() override;

    // 0 without a dialog when the method has no script text; otherwise the modal loop
    // (IDOK when the script ended, IDCANCEL when cancelled).
    intptr_t DoModal() override;

    bool bError = false;
    const std::string& GetErrorText() const { return m_strErrorText; }
    const std::string& GetErrorHelpFile() const { return m_strErrorHelpFile; }
    int GetErrorHelpContext() const { return m_nErrorHelpContext; }
    int GetErrorNumber() const { return m_nErrorNumber; }
    const std::string& GetErrorSource() const { return m_strErrorSource; }
    // The line of a syntax error (0 otherwise).
    int GetErrorLine() const { return m_nErrorLine; }
    // What Debug.Print wrote during the run, one line each.
    const std::vector<std::string>& GetDebugLines() const { return m_DebugLines; }

    // IRequestEventHandler: a long operation of the analysis asks whether to go on.
    void OnRequestIsOK(const VEXA::PELT::CPELTPtr<VEXA::PELT::IObject>& object, bool& ok) override;
    // The handler face counts no references: the registration neither keeps the dialog
    // alive nor deletes it.
    VEXA::PELT::CPELTPtr<VEXA::PELT::IObject> Clone() const override { return {}; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }

protected:
    platform::ui::BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(uintptr_t id) override;
    void OnDestroy() override;
    platform::ui::LRESULT OnStartScript(platform::ui::WPARAM, platform::ui::LPARAM);

private:
    class RunHost;
    // Creates the engine and gives it the extensions; false without analysis or when the
    // application object or the analysis's object cannot be had.
    bool InitializeScriptEngine();
    void RunScriptFile(const std::string& path, const std::string& pathName);
    void SetError(int number, int helpContext, std::string helpFile, std::string source,
                  std::string text);
    // Handles the messages waiting for the dialog (Cancel, the progress) now.
    void LetMessagesThrough();
    VEXA::PELT::CPELTPtr<VEXA::PELT::IEventHandler> HandlerFace();

    platform::ui::CProgressCtrl m_Progress;
    VEXA::PELT::CPELTPtr<IPKAnalysis> m_pAnalysis;
    bool bShowErrors;
    std::unique_ptr<platform::basic::Engine> m_pEngine;
    std::unique_ptr<RunHost> m_pHost;
    platform::com::ComPtr<CSIApplication> m_pApplication;
    int m_nErrorNumber = 0;
    std::string m_strErrorText;
    int m_nErrorHelpContext = 0;
    int m_nErrorLine = 0;
    std::string m_strErrorHelpFile;
    std::string m_strErrorSource;
    bool inRequest = false;
    bool cancelRequested = false;
    bool m_bStarted = false;
    std::vector<std::string> m_DebugLines;
};

} // namespace VEXA::PEAKORA

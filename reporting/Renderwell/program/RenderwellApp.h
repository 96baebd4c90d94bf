#pragma once
// The report engine program. Started by the object layer ("-Embedding"/"-Automation") it
// serves "Vexa.Renderwell.Application" and "Vexa.Renderwell.Document" without a window
// until its last object is gone (and any preview window it opened is closed); started by
// hand it registers both classes and shows its frame; "-Regserver"/"-Register" register
// and end, "-Unregserver"/"-Unregister" remove the registration and end.
//
// Every message box of the program passes through the message-box policy: only while the
// component servers load is a box shown; any other box is written to the error manager
// and kept as the last error text, and answered by its type.
//
// A missing message library does not stop the start: the error manager's answer is logged
// (through the policy) and the engine goes on without the library's texts.

#include "platform/com/Activation.h"
#include "platform/ui/Application.h"
#include "reporting/Renderwell/MessagePolicy.h"
#include "reporting/Renderwell/RenderwellServer.h"
#include "reporting/ReportSupport/ComponentManager.h"
#include "services/faultkeeper/client/FaultkeeperClient.h"

#include <memory>
#include <string>
#include <string_view>

namespace VEXA::RENDERWELL {

class CMainFrame;

// The program's resource script (menu, texts).
std::string_view RenderwellResources();

// The inserts of the start entry from a version record's values: the file version twice
// (the message library is data, never loaded: the program's own file is read for it),
// and the copyright and company joined by a blank.
Faultkeeper::Inserts StartEntryInserts(const std::string& programPath);

class CRenderwellApp : public platform::ui::CWinApp, public IRenderwellHost {
public:
    CRenderwellApp();
    ~CRenderwellApp() override;

    platform::ui::BOOL InitInstance() override;
    int ExitInstance() override;
    int DoMessageBox(const std::string& prompt, platform::ui::UINT type,
                     platform::ui::UINT idPrompt) override;
    // A free text in the error manager's log.
    void LogText(const std::string& text, int32_t severity);

    // IRenderwellHost
    COpenLayouts& Layouts() override { return *m_layouts; }
    int MessageBox(const std::string& text, uint32_t type) override;
    void Log(uint32_t code, int32_t severity, const std::string& first,
             const std::string& second) override;
    void PrintReport(CRenderwellDoc& doc, const platform::com::VARIANT& appData,
                     const PrinterBlocks& printer, int16_t from, int16_t to) override;
    void PreviewReport(CRenderwellDoc& doc, const platform::com::VARIANT& appData,
                       const PrinterBlocks& printer) override;

    // The kit announced that a preview window is gone.
    void PreviewClosed();
    const std::string& LastError() const { return m_policy.m_lastError; }

private:
    void ConnectErrorManager();
    bool RegisterClassObjects();
    void RevokeClassObjects();
    // Ends a server started for clients once no object and no preview is left.
    void EndWhenUnused();
    bool WriteRegistration(bool remove);

    std::string m_programPath;
    bool m_byCom = false;
    CMessagePolicy m_policy;
    Faultkeeper::CFaultkeeperClient m_errorManager;
    VEXA::REPORT::CComponentManager m_components;
    std::unique_ptr<COpenLayouts> m_layouts;
    std::unique_ptr<CMainFrame> m_mainFrame;
    platform::com::ComPtr<platform::com::IClassFactory> m_appFactory, m_docFactory;
    uint32_t m_appCookie = 0, m_docCookie = 0;
    bool m_comInitialised = false, m_busConnected = false;
    int m_previews = 0;
    int m_exitCode = 0;
};

} // namespace VEXA::RENDERWELL

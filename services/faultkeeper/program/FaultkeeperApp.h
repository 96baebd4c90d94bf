#pragma once
// The error-manager program: settings, folders, threads and the class object of its
// documents. Started by the object layer ("-Embedding"/"-Automation") it serves until
// its last client's document is gone; started by hand it registers its class and ends
// (unless the "AutomationOnly" setting is 0); "REG" always ends after registering.

#include "platform/com/Activation.h"
#include "platform/sync/Event.h"
#include "platform/ui/Application.h"
#include "services/faultkeeper/FaultkeeperCore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace Faultkeeper {

struct ProgramSettings {
    std::string installRoot;
    std::string binFolder;
    LogSettings log;
    uint32_t automationOnly = 1;

    // From HKEY_LOCAL_MACHINE. The install root defaults to the folder above the one
    // that holds the program (the install's bin folder), where the original looked for
    // "c:\kelm", which does not exist here.
    static ProgramSettings Read(const std::string& programPath);
};

struct CommandLine {
    bool byCom = false; // "Embedding" / "Automation"
    bool reg = false;   // "REG", with or without "/" or "-", any case
};
CommandLine ParseCommandLine(int argc, char** argv);

// The folder of a path (without its last component and separator).
std::string FolderOf(const std::string& path);

// A value of the program's own version record ("ProductVersion", "FileVersion", ...).
std::string OwnVersionValue(const std::string& programPath, const char* name);

// The program's resource scripts (menu, about box, texts).
std::string_view FaultkeeperResources();

class CPopUps;
class CTimeChangeWatch;
class CMainFrame;

// The error manager's application: start-up checks and threads, the class object of
// the documents, and the shut-down in an order that lets nothing queued get lost.
class CFaultkeeperApp : public platform::ui::CWinApp {
public:
    CFaultkeeperApp();
    ~CFaultkeeperApp() override;

    platform::ui::BOOL InitInstance() override;
    int ExitInstance() override;

    CFaultkeeperCore* Core() const { return m_Core.get(); }
    bool IsShuttingDown() const { return m_ShuttingDown.load() != 0; }

private:
    // An OK box with a string of the table, %1 replaced by the insert.
    void ShowStartError(platform::ui::UINT id, const std::string& insert = std::string());
    platform::ui::BOOL StartServing();
    platform::ui::BOOL RegisterClassObject();
    void RevokeClassObject();
    void TickThread();

    std::string m_ProgramPath;
    Faultkeeper::CommandLine m_Command;
    std::unique_ptr<CFaultkeeperCore> m_Core;
    std::unique_ptr<CPopUps> m_PopUps;
    std::unique_ptr<CTimeChangeWatch> m_TimeWatch;
    std::unique_ptr<CMainFrame> m_MainFrame;
    platform::com::ComPtr<platform::com::IClassFactory> m_Factory;
    uint32_t m_Cookie = 0;
    bool m_ComInitialised = false;
    bool m_BusConnected = false;
    int m_ExitCode = 0;
    std::atomic<int32_t> m_ShuttingDown{0};
    platform::sync::Event m_StopTick{true};
    std::thread m_Tick;
};

} // namespace Faultkeeper

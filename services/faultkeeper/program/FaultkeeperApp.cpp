#include "services/faultkeeper/program/FaultkeeperApp.h"

#include "foundation/KivWinGeneric/Installation.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "interfaces/Faultkeeper.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassStore.h"
#include "platform/combus/Bus.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/resource/Resource.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "services/faultkeeper/program/FaultkeeperDoc.h"
#include "services/faultkeeper/program/MainFrame.h"
#include "services/faultkeeper/program/PopUps.h"
#include "services/faultkeeper/program/TimeChange.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <csignal>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_terminate = 0;
} // namespace

namespace Faultkeeper {

using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

const char* const kAllKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll";
const char* const kSubDirKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll\\InstallRootSubDir";
const char* const kOwnKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll\\Faultkeeper";

bool ValueExists(const char* key, const char* name) {
    VEXA::KIV::WINGENERIC::CRegistry registry;
    if (!registry.Connect(platform::registry::HKEY_LOCAL_MACHINE))
        return false;
    if (!registry.Open(key, VEXA::KIV::WINGENERIC::CRegistry::permissionQueryValue))
        return false;
    std::string value;
    return registry.GetStringValue(name, value);
}

} // namespace

std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return std::string();
    if (cut == 0)
        return path.substr(0, 1);
    return path.substr(0, cut);
}

ProgramSettings ProgramSettings::Read(const std::string& programPath) {
    ProgramSettings s;
    std::string defaultRoot = FolderOf(FolderOf(programPath));
    if (ValueExists(kAllKey, "InstallRoot")) {
        s.installRoot = CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine, kAllKey,
                                                        "InstallRoot", "", false);
        if (!s.installRoot.empty() && (s.installRoot.back() == '\\' || s.installRoot.back() == '/'))
            s.installRoot.pop_back();
    } else {
        s.installRoot = defaultRoot;
    }
    std::string binPath = CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine,
                                                          kSubDirKey, "BinPath", "", false);
    s.binFolder = s.installRoot + LogSettings::NormaliseFolder(binPath, "\\BIN");
    s.log = LogSettings::FromRegistry();
    s.automationOnly = CRegistryHelper::GetNumValue(CRegistryHelper::eLocalMachine, kOwnKey,
                                                    "AutomationOnly", 1, false);
    return s;
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string bare = (!a.empty() && (a[0] == '-' || a[0] == '/')) ? a.substr(1) : a;
        std::string upper = platform::crt::ToUpper(bare);
        if (upper == "REG")
            c.reg = true;
        else if (upper == "EMBEDDING" || upper == "AUTOMATION")
            c.byCom = true;
    }
    return c;
}

std::string OwnVersionValue(const std::string& programPath, const char* name) {
    std::string record, value;
    if (!platform::resource::ReadVersionRecord(programPath, record))
        return std::string();
    platform::resource::QueryVersionValue(
        record, std::string("\\StringFileInfo\\040904b0\\") + name, value);
    return value;
}

namespace {

using namespace platform::com;
using platform::ui::BOOL;
using platform::ui::FALSE;
using platform::ui::TRUE;

std::string OwnPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The string table's strings of the start-up.
enum : platform::ui::UINT {
    IDS_OLE_INIT_FAILED = 100,
    IDS_CREATE_DIRECTORY_FAILED = 135,
    IDS_DIRECTORY_MISSING = 137,
};

// How long a server started by the object layer waits for its first client.
constexpr int kUnusedServerMs = 10000;

} // namespace

CFaultkeeperApp::CFaultkeeperApp() : CWinApp("Faultkeeper") {}

CFaultkeeperApp::~CFaultkeeperApp() = default;

void CFaultkeeperApp::ShowStartError(platform::ui::UINT id, const std::string& insert) {
    std::string text = platform::ui::LoadString(id);
    if (size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, insert);
    platform::ui::AfxMessageBox(text, platform::ui::MB_OK);
    m_ExitCode = 1;
}

BOOL CFaultkeeperApp::InitInstance() {
    platform::ui::LoadResourceScript(FaultkeeperResources());
    m_ProgramPath = OwnPath();
    std::vector<char*> argv;
    std::vector<std::string> args = CommandLine();
    for (auto& a : args)
        argv.push_back(a.data());
    std::string self = m_ProgramPath;
    argv.insert(argv.begin(), self.data());
    m_Command = Faultkeeper::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const ProgramSettings settings = ProgramSettings::Read(m_ProgramPath);
    const bool staysByHand = !m_Command.byCom && !m_Command.reg && settings.automationOnly == 0;

    // The core first: a box of the start-up runs a nested loop, in which a client may
    // already create its document.
    CFaultkeeperCore::Config config;
    config.applicationName = m_pszAppName;
    config.binFolder = settings.binFolder;
    config.log = settings.log;
    m_Core = std::make_unique<CFaultkeeperCore>(config);
    m_PopUps = std::make_unique<CPopUps>(*m_Core);
    CFaultkeeperDoc::SetCore(m_Core.get());
    CPopUps* popUps = m_PopUps.get();
    CFaultkeeperDoc::SetBoxes(
        [popUps](uint32_t style, const std::string& text, const std::string& caption) {
            return popUps->ShowSync(style, text, caption);
        },
        [popUps](uint32_t code, uint32_t style, const std::string& text,
                 const std::string& caption) { popUps->ShowAsync(code, style, text, caption); });

    // The object layer; the bus only for a program that serves.
    if (FAILED(CoInitialize())) {
        ShowStartError(IDS_OLE_INIT_FAILED);
        return FALSE;
    }
    m_ComInitialised = true;
    if (m_Command.byCom || staysByHand) {
        if (FAILED(platform::combus::Initialize())) {
            ShowStartError(IDS_OLE_INIT_FAILED);
            return FALSE;
        }
        m_BusConnected = true;
    }
    auto factory = MakeObject<ClassFactory<CFaultkeeperDoc>>();
    m_Factory = ComPtr<IClassFactory>(factory.Get());
    // When another error manager already serves the class (two clients started one at
    // the same moment), this one ends without a trace.
    if (m_Command.byCom && !RegisterClassObject())
        return FALSE;
    if (m_Command.byCom)
        // Started for a client that found another error manager meanwhile (two clients
        // at the same moment): nobody creates a document here, and the program ends
        // instead of holding the class's name for ever.
        QTimer::singleShot(kUnusedServerMs, qApp, [this] {
            if (ModuleLockCount() != 0 || !m_Cookie)
                return;
            RevokeClassObject();
            platform::ui::PostQuitMessage(0);
        });
    {
        // A termination request ends the program the ordinary way, so the queued log
        // lines are written; without its bus a server started by the object layer can be
        // reached by nobody and ends too (a test's private bus goes with the test).
        std::signal(SIGTERM, [](int) { g_terminate = 1; });
        auto* watch = new QTimer(qApp);
        const bool byCom = m_Command.byCom;
        QObject::connect(watch, &QTimer::timeout, qApp, [byCom] {
            if (g_terminate || (byCom && !QDBusConnection::sessionBus().isConnected()))
                platform::ui::PostQuitMessage(0);
        });
        watch->start(250);
    }

    // The folders.
    if (!platform::fs::IsDirectory(settings.installRoot)) {
        ShowStartError(IDS_DIRECTORY_MISSING, settings.installRoot);
        return FALSE;
    }
    // The default log folder is the suite's own and may need every level; a configured
    // one is created one level deep.
    const bool defaultFolder = settings.log.folder == LogSettings::DefaultFolder();
    bool made = defaultFolder ? platform::fs::CreateDirectories(settings.log.folder)
                              : (platform::fs::CreateDirectory(settings.log.folder) ||
                                 platform::fs::LastError() == platform::fs::kErrorAlreadyExists);
    if (!made) {
        ShowStartError(IDS_CREATE_DIRECTORY_FAILED, settings.log.folder);
        return FALSE;
    }
    for (const std::string& folder : {settings.binFolder, settings.log.folder})
        if (!platform::fs::IsDirectory(folder)) {
            ShowStartError(IDS_DIRECTORY_MISSING, folder);
            return FALSE;
        }

    // The threads: internal-error boxes, the one-second tick, the log writer.
    m_PopUps->StartInternalErrorThread();
    m_Tick = std::thread([this] { TickThread(); });
    m_Core->Log().Start();
    CFaultkeeperCore* core = m_Core.get();
    m_TimeWatch =
        std::make_unique<CTimeChangeWatch>([core] { core->SystemTimeChanged(std::time(nullptr)); });

    m_Core->RegisterOwnLibrary();
    Inserts versions{OwnVersionValue(m_ProgramPath, "ProductVersion"),
                     OwnVersionValue(m_ProgramPath, "FileVersion"), "", "", ""};
    std::string started = m_Core->FormatMessageText(true, kStartUp, kLanguageSystemDefault,
                                                    m_Core->ApplicationName(), versions);
    m_Core->QueueLogLine(true, 0, m_Core->ApplicationName(), kStartUp, started);

    // The log folder is the designer's system data folder too: named once, as it is now.
    VEXA::KIV::WINGENERIC::CInstallation::EnsureLogFolderValue(settings.log.folder);

    ClassRegistration reg;
    reg.clsid = CLSID_FaultkeeperDocument;
    reg.description = kTypeName;
    reg.progId = kProgId;
    reg.localServer32 = m_ProgramPath;
    if (m_Command.byCom) {
        // Started by the bus for a client that found no registration: the class is named
        // for the next client, and a registration already there stays.
        if (VEXA::KIV::WINGENERIC::CInstallation::ClassNeedsRegistration(GuidToString(reg.clsid),
                                                                         "LocalServer32", true))
            RegisterClassEntries(reg);
        return TRUE; // serves, without a window, until the last client goes
    }

    // A start by hand registers the class; "REG" and the default settings end here.
    if (HRESULT hr = RegisterClassEntries(reg); FAILED(hr)) {
        std::fprintf(stderr, "Faultkeeper: registration failed (0x%08X)\n",
                     static_cast<uint32_t>(hr));
        m_ExitCode = 1;
        return FALSE;
    }
    if (!staysByHand)
        return FALSE;
    return StartServing();
}

BOOL CFaultkeeperApp::StartServing() {
    // Its documents are served to clients too, unless another error manager already
    // serves them; the window comes either way.
    RegisterClassObject();
    m_MainFrame = std::make_unique<CMainFrame>();
    if (!m_MainFrame->CreateFrame(m_nCmdShow != platform::ui::SW_HIDE)) {
        m_ExitCode = 1;
        return FALSE;
    }
    m_pMainWnd = m_MainFrame.get();
    m_MainFrame->ShowWindow(m_nCmdShow);
    m_MainFrame->UpdateWindow();
    return TRUE;
}

BOOL CFaultkeeperApp::RegisterClassObject() {
    if (m_Command.byCom)
        SetModuleEmptyCallback([this] {
            // The last client's document is gone: give up the name at once, so that the
            // next client starts a fresh error manager, and end.
            RevokeClassObject();
            platform::ui::PostQuitMessage(0);
        });
    if (FAILED(CoRegisterClassObject(CLSID_FaultkeeperDocument, m_Factory.Get(),
                                     CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &m_Cookie))) {
        m_Cookie = 0;
        return FALSE;
    }
    return TRUE;
}

void CFaultkeeperApp::RevokeClassObject() {
    if (m_Cookie)
        CoRevokeClassObject(std::exchange(m_Cookie, 0));
}

void CFaultkeeperApp::TickThread() {
    // Every second the watchdogs are checked and the log writer is woken.
    while (!m_StopTick.Wait(1000)) {
        if (IsShuttingDown())
            break;
        m_Core->CheckWatchDogs(std::time(nullptr));
        m_Core->Log().Wake();
    }
}

int CFaultkeeperApp::ExitInstance() {
    ++m_ShuttingDown;
    m_TimeWatch.reset();
    if (m_MainFrame && platform::ui::IsWindow(m_MainFrame->m_hWnd))
        m_MainFrame->DestroyWindow();
    m_pMainWnd = nullptr;
    // No client calls from here on.
    RevokeClassObject();
    SetModuleEmptyCallback(nullptr);
    if (m_BusConnected)
        platform::combus::Shutdown();
    m_BusConnected = false;
    // The threads that queue lines end before the writer: the tick may still raise a
    // watchdog error, and it wakes the writer, which must then still exist.
    m_StopTick.Set();
    if (m_Tick.joinable())
        m_Tick.join();
    if (m_PopUps)
        m_PopUps->Shutdown(3000);
    CFaultkeeperDoc::SetBoxes(nullptr, nullptr);
    if (m_Core) {
        // Woken and stopped: the writer drains everything queued before it ends.
        m_Core->Log().Wake();
        m_Core->Log().Stop();
        // Without a running writer (a start that ended early) the lines are written here.
        m_Core->Log().WriteLogQueue();
    }
    m_PopUps.reset();
    m_MainFrame.reset();
    if (m_ComInitialised)
        CoUninitialize();
    m_ComInitialised = false;
    CFaultkeeperDoc::SetCore(nullptr);
    m_Core.reset();
    CWinApp::ExitInstance();
    return m_ExitCode;
}

} // namespace Faultkeeper

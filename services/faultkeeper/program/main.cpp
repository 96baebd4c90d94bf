// The error manager: serves one document per client over the object bus, keeps the
// shared log and watches the clients that arm their watchdog.

#include "interfaces/Faultkeeper.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/resource/Resource.h"
#include "platform/sync/Event.h"
#include "services/faultkeeper/program/FaultkeeperApp.h"
#include "services/faultkeeper/program/FaultkeeperDoc.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>

using namespace Faultkeeper;
using namespace platform::com;

namespace {

std::string OwnPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Until the window layer shows them, start-up problems go to standard error.
void ShowStartError(const std::string& text) { std::fprintf(stderr, "Faultkeeper: %s\n", text.c_str()); }

std::string VersionValue(const std::string& path, const char* name) {
    std::string record, value;
    if (!platform::resource::ReadVersionRecord(path, record)) return std::string();
    platform::resource::QueryVersionValue(record, std::string("\\StringFileInfo\\040904b0\\") + name, value);
    return value;
}

HRESULT RegisterClass(const std::string& programPath) {
    ClassRegistration reg;
    reg.clsid = CLSID_FaultkeeperDocument;
    reg.description = kTypeName;
    reg.progId = kProgId;
    reg.localServer32 = programPath;
    return RegisterClassEntries(reg);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const CommandLine command = ParseCommandLine(argc, argv);
    const std::string programPath = OwnPath();
    const ProgramSettings settings = ProgramSettings::Read(programPath);

    if (!command.byCom) {
        // A start by hand registers the class; "REG" and the default settings end here.
        HRESULT hr = RegisterClass(programPath);
        if (FAILED(hr)) {
            ShowStartError(platform::crt::Format("registration failed (0x%08X)", static_cast<uint32_t>(hr)));
            return 1;
        }
        if (command.reg || settings.automationOnly != 0) return 0;
    }

    if (!platform::fs::IsDirectory(settings.installRoot)) {
        ShowStartError("Directory " + settings.installRoot + " does not exist!");
        return 1;
    }
    // The default log folder is the suite's own and may need every level; a configured
    // one is created one level deep.
    const bool defaultFolder = settings.log.folder == LogSettings::DefaultFolder();
    bool made = defaultFolder ? platform::fs::CreateDirectories(settings.log.folder)
                              : (platform::fs::CreateDirectory(settings.log.folder) ||
                                 platform::fs::LastError() == platform::fs::kErrorAlreadyExists);
    if (!made) {
        ShowStartError("Creation of Directory " + settings.log.folder + " failed.");
        return 1;
    }
    for (const std::string& folder : {settings.binFolder, settings.log.folder})
        if (!platform::fs::IsDirectory(folder)) {
            ShowStartError("Directory " + folder + " does not exist!");
            return 1;
        }

    CoInitialize();
    if (FAILED(platform::combus::Initialize())) {
        ShowStartError("OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
        return 1;
    }

    CFaultkeeperCore::Config config;
    config.binFolder = settings.binFolder;
    config.log = settings.log;
    CFaultkeeperCore core(config);
    CFaultkeeperDoc::SetCore(&core);

    // The class object first: when another error manager already serves the class
    // (two clients started one at the same moment), this one ends without a trace.
    auto factory = MakeObject<ClassFactory<CFaultkeeperDoc>>();
    uint32_t cookie = 0;
    if (command.byCom)
        SetModuleEmptyCallback([&cookie] {
            // The last client's document is gone: give up the name at once, so that the
            // next client starts a fresh error manager, and end.
            if (cookie) CoRevokeClassObject(std::exchange(cookie, 0));
            QCoreApplication::quit();
        });
    if (FAILED(CoRegisterClassObject(CLSID_FaultkeeperDocument, factory.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie))) {
        platform::combus::Shutdown();
        return 1;
    }

    core.Log().Start();
    // The tick: every second the watchdogs are checked and the log writer is woken.
    platform::sync::Event stopTick(true);
    std::thread tick([&] {
        while (!stopTick.Wait(1000)) {
            core.CheckWatchDogs(std::time(nullptr));
            core.Log().Wake();
        }
    });

    core.RegisterOwnLibrary();
    Inserts versions{VersionValue(programPath, "ProductVersion"), VersionValue(programPath, "FileVersion"), "", "", ""};
    std::string started = core.FormatMessageText(true, kStartUp, kLanguageSystemDefault, core.ApplicationName(), versions);
    core.QueueLogLine(true, 0, core.ApplicationName(), kStartUp, started);

    // A server started by the object layer whose client never came (it died or gave up
    // first) would wait for ever; so would one whose bus went away. It ends after a
    // while without documents, and at once without its bus.
    QTimer idle;
    int idleSeconds = 0;
    if (command.byCom) {
        QObject::connect(&idle, &QTimer::timeout, [&] {
            idleSeconds = ModuleLockCount() == 0 ? idleSeconds + 1 : 0;
            if (!QDBusConnection::sessionBus().isConnected() || idleSeconds >= 30) QCoreApplication::quit();
        });
        idle.start(1000);
    }
    const int rc = app.exec();

    if (cookie) CoRevokeClassObject(cookie);
    platform::combus::Shutdown();
    stopTick.Set();
    tick.join();
    // What is queued is written before the program ends.
    core.Log().Wake();
    core.Log().Stop();
    CoUninitialize();
    return rc;
}

/*
 * Starts, runs and ends the report engine's process, which either registers or unregisters its
 * classes and ends, serves COM clients, or runs with its window shown. InitInstance sets up COM,
 * the bus, the error manager, the component libraries, the open layouts, the class objects and the
 * main frame in that order, and ExitInstance takes down whatever was reached. An engine started
 * for a client ends itself when neither engine objects nor previews are left. Messages pass
 * through one policy object, which is given a way to log and a way to show a box.
 */
#include "reporting/Renderwell/program/RenderwellApp.h"

#include <cstdio>

#include "platform/com/Apartment.h"
#include "platform/com/ClassStore.h"
#include "platform/com/ComError.h"
#include "platform/combus/Bus.h"
#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"
#include "platform/fs/FileSystem.h"
#include "platform/printkit/PrintKit.h"
#include "platform/resource/Resource.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/RenderwellView.h"
#include "reporting/Renderwell/ReportException.h"
#include "reporting/Renderwell/program/RenderwellFrame.h"
#include "reporting/ReportSupport/CommandLineInfoEx.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <csignal>
#include <unistd.h>

namespace {
// The signal handler does nothing but set this flag; the watch timer and the print's cancel check
// read it from ordinary code.
volatile std::sig_atomic_t g_terminate = 0;
} // namespace

namespace VEXA::RENDERWELL {

using namespace platform::com;
using platform::ui::BOOL;
using platform::ui::FALSE;
using platform::ui::TRUE;
using platform::ui::UINT;

namespace {

constexpr uint32_t kCodeRegistration = 0x4E100001;
// How long a server started by the object layer waits for its first client.
constexpr int kUnusedServerMs = 10000;

std::string OwnPath() {
    char buf[4096];
    // readlink writes no terminator, so the string is built from the returned count. A failure
    // gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string FolderOf(const std::string& path) {
    // Accepts both kinds of separator: "/opt/app/engine" gives "/opt/app", and a bare name gives
    // an empty string.
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string VersionValue(const std::string& record, const char* name) {
    std::string value;
    platform::resource::QueryVersionValue(
        record, std::string("\\StringFileInfo\\040904b0\\") + name, value);
    return value;
}

ClassRegistration ApplicationRegistration(const std::string& program) {
    ClassRegistration r;
    r.clsid = CLSID_RenderwellApp;
    r.description = "RenderwellApp";
    r.progId = kApplicationProgId;
    r.localServer32 = program;
    r.typeLib = "{1586E258-C145-11D4-A0F5-00E0292AF249}";
    return r;
}

ClassRegistration DocumentRegistration(const std::string& program) {
    ClassRegistration r;
    r.clsid = CLSID_Renderwell;
    r.description = kDocumentTypeName;
    r.progId = kDocumentProgId;
    r.localServer32 = program;
    r.typeLib = "{1586E258-C145-11D4-A0F5-00E0292AF249}";
    return r;
}

} // namespace

Faultkeeper::Inserts StartEntryInserts(const std::string& programPath) {
    std::string record;
    platform::resource::ReadVersionRecord(programPath, record);
    const std::string version = VersionValue(record, "FileVersion");
    return {version, version, "",
            VersionValue(record, "LegalCopyright") + " " + VersionValue(record, "CompanyName"), ""};
}

CRenderwellApp::CRenderwellApp()
    : CWinApp("Renderwell"),
      m_policy([this](uint32_t code, int32_t severity,
                      const std::string& text) { Log(code, severity, text, ""); },
               [this](const std::string& text, uint32_t type) {
                   // Calls the platform's box directly, because this class's own MessageBox leads
                   // through DoMessageBox back into the policy.
                   return platform::ui::MessageBox(nullptr, text, m_pszAppName, type);
               }) {}

CRenderwellApp::~CRenderwellApp() {
    // Also covers an object destroyed without ExitInstance, so that the host pointer does not
    // outlive it.
    SetRenderwellHost(nullptr);
}

int CRenderwellApp::DoMessageBox(const std::string& prompt, UINT type, UINT) {
    return m_policy.DoMessageBox(prompt, type);
}

int CRenderwellApp::MessageBox(const std::string& text, uint32_t type) {
    return DoMessageBox(text, type, 0);
}

void CRenderwellApp::LogText(const std::string& text, int32_t severity) {
    m_policy.LogText(text, severity);
}

void CRenderwellApp::Log(uint32_t code, int32_t severity, const std::string& first,
                         const std::string& second) {
    if (!m_errorManager.IsConnected()) {
        // Without the error manager the cause still reaches whoever reads the output.
        std::fprintf(stderr, "Renderwell: %s: %s\n", platform::fs::ForDisplay(first).c_str(),
                     platform::fs::ForDisplay(second).c_str());
        return;
    }
    HRESULT hr = S_OK;
    m_errorManager.WriteKELMLogFileP(code, severity, {first, second, "", "", ""}, &hr);
    if (FAILED(hr))
        // A failed error-manager call is a COM failure of the entry point that made it.
        throw ComError(hr);
}

BOOL CRenderwellApp::InitInstance() {
    // Comes first because the failure messages below are loaded from these resources.
    platform::ui::LoadResourceScript(RenderwellResources());
    m_programPath = OwnPath();
    // The framework's own boxes (a file exception's report) take the same road.
    platform::framework::SetMessageBoxHandler(
        [this](const std::string& text, uint32_t type) { return DoMessageBox(text, type, 0); });

    if (FAILED(CoInitialize())) {
        DoMessageBox(platform::ui::LoadString(100), platform::ui::MB_OK, 100);
        return FALSE;
    }
    m_comInitialised = true;

    VEXA::REPORT::CCommandLineInfoEx command;
    VEXA::REPORT::ParseCommandLine(CommandLine(), command);
    std::string flag;
    // Unregistering also counts as a registration run below. Such a run skips the bus, the error
    // manager and the class objects, writes or removes the entries and ends.
    const bool unregister =
        command.GetOption("UNREGISTER", flag) || command.GetOption("UNREGSERVER", flag);
    const bool registration =
        unregister || command.GetOption("REGISTER", flag) || command.GetOption("REGSERVER", flag);
    // A registration option wins over the two automation options.
    m_byCom = !registration &&
              (command.GetOption("EMBEDDING", flag) || command.GetOption("AUTOMATION", flag));

    SetRegistryKey("Renderwell");
    LoadStdProfileSettings(4);

    if (!registration) {
        if (FAILED(platform::combus::Initialize())) {
            // Clients reach the engine through the bus, so one started for a client is useless
            // without it. A program started by hand goes on and just serves nobody.
            if (m_byCom) {
                DoMessageBox(platform::ui::LoadString(100), platform::ui::MB_OK, 100);
                return FALSE;
            }
        } else {
            m_busConnected = true;
        }
        ConnectErrorManager();
        // ConnectErrorManager returns nothing; a non-zero exit code is its way of stopping the
        // start.
        if (m_exitCode != 0)
            return FALSE;
    }

    // Raised for the loading alone, so that the policy does not take later messages for load
    // messages.
    m_policy.m_componentLoad = true;
    m_components.LoadComponentDLLs();
    m_policy.m_componentLoad = false;

    // Built on m_components, so the layouts have to be gone before the component libraries are
    // released. The first callback shows its text in a box, the second only logs it with severity
    // 2.
    m_layouts = std::make_unique<COpenLayouts>(
        m_components,
        [this](const std::string& text) {
            DoMessageBox(text, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION, 0);
        },
        [this](const std::string& text) { LogText(text, 2); });
    // Has to precede the registration of the class objects, so that the host is in place before a
    // client can create anything.
    SetRenderwellHost(this);

    // With a bus, a windowed program registers too, but a failure ends only an engine started for
    // a client; the window runs on without serving.
    if (!registration && m_busConnected && !RegisterClassObjects() && m_byCom)
        // Another engine serves the classes already (two clients started one at once).
        return FALSE;

    // The callback takes back the count that PreviewReport adds for each preview opened.
    m_mainFrame = std::make_unique<CMainFrame>([this] { PreviewClosed(); });
    if (!m_mainFrame->Create()) {
        m_exitCode = 1;
        return FALSE;
    }
    m_pMainWnd = m_mainFrame.get();

    {
        // A termination request ends the program the ordinary way (the end entry is
        // written); a server whose bus is gone can be reached by nobody and ends too.
        std::signal(SIGTERM, [](int) { g_terminate = 1; });
        auto* watch = new QTimer(qApp);
        // Copied so that the timer, which belongs to qApp, holds no pointer to this object.
        const bool byCom = m_byCom;
        QObject::connect(watch, &QTimer::timeout, qApp, [byCom] {
            if (g_terminate || (byCom && !QDBusConnection::sessionBus().isConnected()))
                platform::ui::PostQuitMessage(0);
        });
        watch->start(250);
        // The two also stop a print under way, which holds the main thread: its layout
        // asks between lines, and so the program ends within a second. A print whose
        // client has left the bus stops too: nobody waits for its pages.
        platform::printkit::VpeSetCancelCheck([] {
            if (g_terminate)
                return true;
            const std::string caller = platform::combus::CurrentCaller();
            // Without a calling client there is nobody whose departure could stop the print.
            if (caller.empty())
                return false;
            static std::chrono::steady_clock::time_point asked;
            const auto now = std::chrono::steady_clock::now();
            // The check runs between lines and each question is a call over the bus, so it is
            // asked at most four times a second. In between the print is told to go on, and a
            // vanished client is noticed at the next question.
            if (now - asked < std::chrono::milliseconds(250))
                return false;
            asked = now;
            QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            return bus && !bus->isServiceRegistered(QString::fromStdString(caller)).value();
        });
    }

    if (m_byCom) {
        // Started for a client that found another engine meanwhile: nobody creates an
        // object here, and the program ends instead of holding the names for ever.
        QTimer::singleShot(kUnusedServerMs, qApp, [this] { EndWhenUnused(); });
        // An engine started for a client is done here: it neither writes registration entries nor
        // shows its window.
        return TRUE;
    }

    // A plain start passes false and so writes the class entries afresh; a failure ends that start
    // as well.
    if (!WriteRegistration(unregister)) {
        m_exitCode = 1;
        return FALSE;
    }
    if (registration)
        return FALSE;
    m_mainFrame->ShowWindow(m_nCmdShow);
    m_mainFrame->UpdateWindow();
    // LC_ALL sets the numeric category too, so the classic one can be put back only after this
    // call.
    std::setlocale(LC_ALL, "");
    // Numbers reach texts through the suite's own formatter; the C library's stays classic.
    std::setlocale(LC_NUMERIC, "C");
    return TRUE;
}

void CRenderwellApp::ConnectErrorManager() {
    if (FAILED(m_errorManager.Connect()))
        return; // the engine runs without an error manager
    try {
        HRESULT hr = S_OK;
        const std::string client = FolderOf(m_programPath) + "\\" + platform::ui::LoadString(57344);
        const int32_t result = m_errorManager.RegisterClient(0, kCodeRegistration, client, &hr);
        if (FAILED(hr))
            throw ComError(hr);
        // Only result 2 stops the start. The others, unknown ones included, go on to write the
        // start entry.
        switch (result) {
        case 0:
            break;
        case 1:
            // Without its library the engine still works, with the error manager's own
            // texts in the log: the problem is logged and the start goes on.
            DoMessageBox("The message file for the Faultkeeper could not be loaded.",
                         platform::ui::MB_OK, 0);
            break;
        case 2:
            DoMessageBox("The registration for EventLogging failed.", platform::ui::MB_OK, 0);
            m_exitCode = 1;
            return;
        default:
            DoMessageBox(std::string("Unknown error starting the Faultkeeper\n") +
                             platform::crt::Format("#%d", result),
                         platform::ui::MB_OK, 0);
            break;
        }
        m_errorManager.WriteKELMLogFileP(kCodeStart, 0, StartEntryInserts(m_programPath), &hr);
        if (FAILED(hr))
            throw ComError(hr);
        m_errorManager.QuitWatchDog(-1, &hr);
        if (FAILED(hr))
            throw ComError(hr);
    } catch (const ComError& e) {
        // A COM failure in the steps above is shown and then left behind: m_exitCode stays 0 and
        // the engine starts.
        DoMessageBox(e.ErrorMessageText(), platform::ui::MB_OK, 0);
    }
}

bool CRenderwellApp::RegisterClassObjects() {
    // Set before the factories can be reached, so that the release of the last object is noticed
    // from the first client on. A windowed program gets no callback, as it must outlast its
    // clients.
    if (m_byCom)
        SetLastEngineObjectCallback([this] { EndWhenUnused(); });
    m_appFactory = ComPtr<IClassFactory>(MakeObject<ClassFactory<CApplication>>().Get());
    m_docFactory = ComPtr<IClassFactory>(MakeObject<ClassFactory<CRenderwellDocObject>>().Get());
    if (FAILED(CoRegisterClassObject(CLSID_RenderwellApp, m_appFactory.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &m_appCookie))) {
        // A zero cookie tells RevokeClassObjects that there is nothing to withdraw.
        m_appCookie = 0;
        return false;
    }
    if (FAILED(CoRegisterClassObject(CLSID_Renderwell, m_docFactory.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &m_docCookie))) {
        m_docCookie = 0;
        // Both classes or neither: the application class registered above is withdrawn again, so
        // that clients do not find half an engine.
        RevokeClassObjects();
        return false;
    }
    return true;
}

void CRenderwellApp::RevokeClassObjects() {
    // The cookie is cleared before the revoke call runs, so the second round in ExitInstance,
    // after EndWhenUnused has already revoked, does nothing.
    if (m_appCookie)
        CoRevokeClassObject(std::exchange(m_appCookie, 0));
    if (m_docCookie)
        CoRevokeClassObject(std::exchange(m_docCookie, 0));
}

void CRenderwellApp::EndWhenUnused() {
    // A preview window can outlast the client's objects, so it counts as use. The unused-server
    // timer, the last-object callback and a closing preview all lead here, and whichever comes
    // last finds the conditions met.
    if (!m_byCom || LiveEngineObjects() != 0 || m_previews > 0)
        return;
    // Give up the names at once, so that the next client starts a fresh engine.
    RevokeClassObjects();
    platform::ui::PostQuitMessage(0);
}

void CRenderwellApp::PreviewClosed() {
    // Keeps the count from going negative. At -1 the next preview would bring it to 0, and the
    // engine could end with that window open.
    if (m_previews > 0)
        --m_previews;
    EndWhenUnused();
}

bool CRenderwellApp::WriteRegistration(bool remove) {
    for (const ClassRegistration& r :
         {ApplicationRegistration(m_programPath), DocumentRegistration(m_programPath)}) {
        // The first failure ends the loop, and what was done for the class before it stays;
        // InitInstance then sets exit code 1.
        const HRESULT hr = remove ? UnregisterClassEntries(r) : RegisterClassEntries(r);
        if (FAILED(hr))
            return false;
    }
    return true;
}

void CRenderwellApp::PrintReport(CRenderwellDoc& doc, const VARIANT& appData,
                                 const PrinterBlocks& printer, int16_t from, int16_t to) {
    // The view lives for this one run, on the engine's shared frame and component libraries.
    CRenderwellView view(m_mainFrame.get(), doc, m_components);
    view.PrintReport(appData, printer, from, to);
}

void CRenderwellApp::PreviewReport(CRenderwellDoc& doc, const VARIANT& appData,
                                   const PrinterBlocks& printer) {
    CRenderwellView view(m_mainFrame.get(), doc, m_components);
    view.PreviewReport(appData, printer);
    // Counted after the call, so a preview that fails with an exception adds nothing; no window
    // would report its closing.
    ++m_previews;
}

int CRenderwellApp::ExitInstance() {
    // Documents still open (a client vanished with its bus) go before their servers.
    SetLastEngineObjectCallback({});
    // The last-object callback is cleared before this, since dropping the layouts may release the
    // last objects and would otherwise start EndWhenUnused in the middle of the shutdown.
    SetRenderwellHost(nullptr);
    m_layouts.reset();
    m_components.ReleaseComponentDLLs();
    if (m_errorManager.IsConnected()) {
        // The end entry has to go out while the engine is still a registered client of the error
        // manager.
        DispCall(m_errorManager.Object(), Faultkeeper::DISPID_WriteKELMLogFile,
                 {Variant(static_cast<int32_t>(kCodeEnd)), Variant(int32_t{0})});
        m_errorManager.DeRegisterClient();
        m_errorManager.Disconnect();
    }
    RevokeClassObjects();
    // The factories are COM objects and have to be released before CoUninitialize below.
    m_appFactory.Reset();
    m_docFactory.Reset();
    // The frame may be missing, or have lost its window already, when the start stopped early or
    // the user closed it.
    if (m_mainFrame && m_mainFrame->m_hWnd)
        m_mainFrame->DestroyWindow();
    m_pMainWnd = nullptr;
    m_mainFrame.reset();
    // The handler holds a pointer to this object, so it is taken out before the object goes.
    platform::framework::SetMessageBoxHandler({});
    // The two flags record which setups succeeded, so a start that stopped halfway undoes just
    // those. COM goes last, after its users above.
    if (m_busConnected)
        platform::combus::Shutdown();
    if (m_comInitialised)
        CoUninitialize();
    const int code = CWinApp::ExitInstance();
    // A failure noted during the start takes precedence over the framework's own exit code.
    return m_exitCode ? m_exitCode : code;
}

} // namespace VEXA::RENDERWELL

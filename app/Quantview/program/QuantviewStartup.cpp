#include "app/Quantview/program/QuantviewStartup.h"
#include "foundation/KivWinGeneric/VersionInfo.h"

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/automation/AutoCalibration.h"
#include "app/Quantview/automation/AutoProcessQueuer.h"
#include "app/Quantview/automation/AutomationObject.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/printing/QuantviewLS.h"
#include "app/Quantview/program/PKSplashWnd.h"
#include "app/Quantview/views/DataWindow.h"

#include "analysis/objects/PELTFaultkeeper.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "foundation/KivWinGeneric/Installation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageBox.h"
#include "services/faultkeeper/client/BusFaultkeeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;

namespace {
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}
constexpr ui::UINT kSplashBitmap = 369;
constexpr ui::UINT kSplashMs = 2500;
uint32_t s_reportServerCookie = 0;
// Whether this start began the process's exception routing (a host may have begun it).
bool s_startedExceptionHandling = false;
// Whether start-up connected the analysis objects' error-manager client, so that the exit
// releases only what the start made (a host may keep its own).
bool s_connectedAnalysisObjects = false;
std::string ProgramPath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}
} // namespace

void CCommandLineInfoEx::ParseParam(const char* pszParam, ui::BOOL bFlag, ui::BOOL bLast) {
    if (bFlag) {
        m_pending = Upper(pszParam);
        m_options[m_pending] = "TRUE";
    } else if (!m_pending.empty()) {
        m_options[m_pending] = pszParam;
        m_pending.clear();
    }
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}

bool CCommandLineInfoEx::GetOption(const std::string& name, std::string& value) const {
    const auto it = m_options.find(Upper(name));
    if (it == m_options.end())
        return false;
    value = it->second;
    return true;
}

bool CCommandLineInfoEx::GetOption(const std::string& name) const {
    return m_options.count(Upper(name)) > 0;
}

std::function<bool(const std::string&)> CPeakoraApp::s_HandOver = [](const std::string& path) {
    return CMainFrame::s_OnlyInstance.OpenOtherInstance(path, true) != nullptr;
};

std::function<bool()> CPeakoraApp::s_JoinObjectBus = [] {
    // The error manager and the automation clients are other programs, reached by the
    // object layer over the session bus, which the program joins once.
    static const bool joined = !platform::com::FAILED(platform::com::CoInitialize()) &&
                               !platform::com::FAILED(platform::combus::Initialize());
    return joined;
};

std::function<Faultkeeper::IFaultkeeperPtr()> CPeakoraApp::s_ConnectFaultkeeper = [] {
    return s_JoinObjectBus() ? Faultkeeper::ConnectFaultkeeper() : Faultkeeper::IFaultkeeperPtr();
};

bool CPeakoraApp::ConnectFaultkeeper() {
    if (m_pFaultkeeper)
        return true;
    // A program started for an automation client has nobody to close a box: a modal one
    // would hold the client's creation call for ever. It says why on its error output.
    auto tell = [this](const std::string& text) {
        if (m_eRun == eComStart)
            std::fprintf(stderr, "Peakora: %s\n", platform::fs::ForDisplay(text).c_str());
        else
            ui::AfxMessageBox(text.c_str());
    };
    Faultkeeper::IFaultkeeperPtr keeper = s_ConnectFaultkeeper ? s_ConnectFaultkeeper() : nullptr;
    if (!keeper) {
        // Which program was looked for, and where: the class's registered server.
        const std::string server = KIV::WINGENERIC::CRegistryHelper::GetStringValue(
            KIV::WINGENERIC::CRegistryHelper::eClassesRoot,
            std::string("CLSID\\") + Faultkeeper::kDocumentClassId + "\\LocalServer32", "", "",
            false);
        tell("Unknown error starting the Faultkeeper\n" +
             (server.empty() ? std::string("The error manager (Faultkeeper) is not registered; "
                                           "it was looked for beside this program in ") +
                                   KIV::WINGENERIC::CInstallation::ProgramFolder() + "."
                             : "The error manager '" + server + "' could not be started."));
        return false;
    }
    // The error manager finds the program's message library beside the program.
    std::string folder = m_pszExeName;
    if (const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        !exe.empty())
        folder = std::filesystem::path(exe).parent_path().string();
    const int32_t result = keeper->RegisterClient(0, kClientCode, folder + "/Peakora");
    if (result == 1) {
        tell("The message file for the Faultkeeper could not be loaded.");
        return false;
    }
    if (result != 0 && result != 2) {
        tell("Unknown error starting the Faultkeeper\n" + std::to_string(result));
        return false;
    }
    m_pFaultkeeper = keeper;
    // The process queue's workers log through it from their own threads.
    platform::com::ComPtr<platform::com::IGlobalInterfaceTable> table;
    if (platform::com::IDispatch* object = Faultkeeper::FaultkeeperObject(keeper);
        object && platform::com::SUCCEEDED(platform::com::GetGlobalInterfaceTable(table.Put())) &&
        platform::com::SUCCEEDED(table->RegisterInterfaceInGlobal(
            object, platform::com::IID_IDispatch, &m_nFaultkeeperCookie)))
        CSIProcessQueuer::SetErrorManagerCookie(m_nFaultkeeperCookie);
    return true;
}

ui::BOOL CPeakoraApp::InitInstance() {
    CCommandLineInfoEx info;
    ParseCommandLine(info);

    // Registration switches register and end; they never hand over to a running program.
    for (const char* name : {"Register", "Regserver", "Unregister", "Unregserver"})
        if (info.GetOption(name))
            m_eRun = eRegistration;
    if (m_eRun != eRegistration && (info.m_bRunEmbedded || info.m_bRunAutomated))
        m_eRun = eComStart;
    m_bEmbedded = m_eRun == eComStart;
    m_bUserControl = m_eRun != eComStart;
    // The document works on the system's form of a path; the shell gives the native one.
    if (!info.m_strFileName.empty() && info.m_strFileName[0] == '/')
        info.m_strFileName = platform::fs::ToSystem(info.m_strFileName);

    if (m_eRun == eInteractive && s_HandOver && s_HandOver(info.m_strFileName)) {
        m_eRun = eHandOver;
        return ui::FALSE;
    }
    if (m_eRun == eRegistration) {
        // The automation classes' registry scripts and the report-data class's entries;
        // nothing else here writes to the registry. The run ends after them.
        const bool removing = info.GetOption("Unregister") || info.GetOption("Unregserver");
        CAutomationModule::UpdateRegistry(!removing, CAutomationModule::ModulePath());
        if (removing) {
            RemoveReportDataServerEntries();
        } else {
            WriteReportDataServerEntries(ProgramPath());
            RegisterInstallation(false);
        }
        return ui::FALSE;
    }
    // Every ordinary start rewrites the scripts, so that they name this program; a start
    // by the object layer writes only what is missing.
    if (m_eRun != eComStart || KIV::WINGENERIC::CInstallation::ProgIdNeedsRegistration(
                                   "Vexa.Peakora.Application", "LocalServer32", true))
        CAutomationModule::UpdateRegistry(true, CAutomationModule::ModulePath());
    RegisterInstallation(m_eRun == eComStart);

    // The splash holds the start only while a person can see it: without its picture (or
    // a window) there is no wait.
    if (m_eRun == eInteractive && !info.GetOption("Nologo") &&
        CPKSplashWnd::ProvidePicture(kSplashBitmap)) {
        CPKSplashWnd* splash = NewSplash();
        if (splash->Create()) {
            m_bSplashShown = true;
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < kSplashMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            splash->DestroyWindow();
        } else {
            delete splash;
        }
    }

    SetRegistryKey("Peakora");
    LoadStdProfileSettings(10);
    GetSettings();
    m_Options.GetProfile(this);

    if (ConnectFaultkeeper()) {
        m_pFaultkeeper->WriteKELMLogFileP(kStartedCode, 0, GetProgramVersionString(),
                                          GetProductVersion(), __DATE__, "", "");
        m_pFaultkeeper->QuitWatchDog(-1);
        // The analysis objects report through a client of their own: without it their
        // refusals (a folder that does not open) reach neither the boxes nor the log with
        // their texts. It makes its connection the way the program made its own.
        VEXA::PELT::CPELTFaultkeeper::SetCreator([] {
            return s_ConnectFaultkeeper ? s_ConnectFaultkeeper() : Faultkeeper::IFaultkeeperPtr();
        });
        VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper();
        s_connectedAnalysisObjects = true;
        // Every failure routed from now on reaches this error manager: boxes for a person,
        // log lines only for an automation client, who has nobody to close a box.
        if (!EXCEPTION::IsExceptionHandlingStarted()) {
            EXCEPTION::InitExceptionHandling(nullptr, m_pFaultkeeper, m_eRun != eComStart);
            s_startedExceptionHandling = true;
        }
    }

    m_pDocTemplate =
        new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                   RUNTIME_CLASS(CMainFrame), nullptr);
    AddDocTemplate(m_pDocTemplate);

    ui::CDocument* doc = info.m_strFileName.empty() ? m_pDocTemplate->OpenDocumentFile(nullptr)
                                                    : OpenDocumentFile(info.m_strFileName.c_str());
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    if (!doc || !frame)
        return ui::FALSE;
    // The report engine's components reach the open document through the class
    // PeakoraLS at every print run.
    RegisterReportDataServer(ProgramPath(), &s_reportServerCookie);
    StartAutomationServer();
    // A client's hidden program lists them when a person takes it over.
    if (m_eRun != eComStart)
        frame->ListMacroModules();
    if (m_eRun == eComStart) {
        frame->ShowWindow(ui::SW_HIDE);
    } else {
        if (!frame->LoadWindowPlacement("Display", "Placement"))
            frame->ShowWindow(m_nCmdShow);
        frame->UpdateWindow();
    }
    return ui::TRUE;
}

CPKSplashWnd* CPeakoraApp::NewSplash() const {
    // The product's version (its first two numbers) and the release description, as the
    // about box and the program's version record name them.
    return new CPKSplashWnd(kSplashBitmap, GetProductVersion(),
                            CRegistryIO::GetVersionDescription(), kSplashMs, ui::TRUE, ui::FALSE);
}

void CPeakoraApp::TakeOverByPerson() {
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    if (!frame)
        return;
    if (m_eRun == eComStart && !m_bUserControl) {
        m_bUserControl = true;
        m_bEmbedded = false; // a person is there to answer
        frame->ListMacroModules();
    }
    if (!frame->IsWindowVisible()) {
        if (!frame->LoadWindowPlacement("Display", "Placement"))
            frame->ShowWindow(ui::SW_SHOW);
        frame->UpdateWindow();
    }
}

ui::CDocument* CPeakoraApp::OpenDocumentFile(const char* path) {
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        if (CQuantviewDoc* doc = frame->GetActiveQuantviewDocument()) {
            // A failure is reported; the document stays.
            EXCEPTION::CallGuarded("CQuantviewApp::OpenDocumentFile",
                                   [&] { doc->OpenAnalysis(path ? path : ""); });
            return doc;
        }
    if (!m_pDocTemplate)
        return nullptr;
    // At start-up: the document and the frame first, then the analysis into them, so
    // that it reaches the tree and the views.
    ui::CDocument* made = m_pDocTemplate->OpenDocumentFile(nullptr);
    auto* doc = dynamic_cast<CQuantviewDoc*>(made);
    if (!doc)
        return nullptr;
    if (!m_pMainWnd && !doc->GetViews().empty())
        m_pMainWnd = doc->GetViews().front()->GetParentFrame();
    // The file named on the command line: a failure has been reported, and the start ends.
    if (path && *path && !EXCEPTION::CallGuarded("CQuantviewApp::OpenDocumentFile", [&] {
            doc->OpenAnalysis(path);
        }))
        return nullptr;
    return doc;
}

void CPeakoraApp::StartAutomationServer() {
    if (!s_JoinObjectBus || !s_JoinObjectBus())
        return;
    if (m_eRun == eComStart) {
        // Started for a client: the program ends when the last client lets go of the last
        // object it holds (also when a client ends without letting go) and the jobs of
        // the process queues are done. A program the user started keeps running.
        auto endWhenUnused = [this] {
            if (m_eRun != eComStart || m_bUserControl || CSIProcessQueuer::LiveObjects() > 0 ||
                platform::combus::ExportedObjectCount() > 0)
                return;
            CAutomationModule::Instance().RevokeClassObjects();
            // After the release that emptied the table has been answered; the window
            // placement and bar layout of a user's run stay as they were.
            QTimer::singleShot(0, QCoreApplication::instance(), [this] {
                if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
                    frame->Close(false);
            });
        };
        platform::combus::SetExportsEmptyCallback(endWhenUnused);
        // The last queue object goes on its own thread: the check runs on this one.
        std::weak_ptr<platform::com::Apartment> main = platform::com::Apartment::Current();
        CSIProcessQueuer::SetLastObjectGoneCallback([main, endWhenUnused] {
            if (auto apartment = main.lock())
                apartment->Post(endWhenUnused);
        });
    }
    CSIApplication::RegisterClassObject();
    CSIReCalibrator::RegisterClassObject();
    CSIProcessQueuer::RegisterClassObject();
    CAutomationModule::Instance().RegisterClassObjects();
}

int CPeakoraApp::ExitInstance() {
    // An error manager that is gone (its bus ended with the session) fails the good-byes
    // below; the program still writes its options and ends normally.
    if (std::exchange(s_connectedAnalysisObjects, false)) {
        try {
            VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->ReleaseFaultkeeper();
        } catch (...) {
        }
    }
    RevokeReportDataServer(std::exchange(s_reportServerCookie, 0u));
    CAutomationModule::Instance().RevokeClassObjects();
    if (m_eRun == eComStart) {
        platform::combus::SetExportsEmptyCallback(nullptr);
        CSIProcessQueuer::SetLastObjectGoneCallback(nullptr);
    }
    if (m_nFaultkeeperCookie) {
        CSIProcessQueuer::SetErrorManagerCookie(0);
        platform::com::ComPtr<platform::com::IGlobalInterfaceTable> table;
        if (platform::com::SUCCEEDED(platform::com::GetGlobalInterfaceTable(table.Put())))
            table->RevokeInterfaceFromGlobal(std::exchange(m_nFaultkeeperCookie, 0u));
    }
    if (std::exchange(s_startedExceptionHandling, false))
        EXCEPTION::ExitExceptionHandling();
    if (m_pFaultkeeper) {
        try {
            m_pFaultkeeper->WriteKELMLogFileP(kStoppedCode, 0, "", "", "", "", "");
            m_pFaultkeeper->DeRegisterClient();
        } catch (...) {
        }
        m_pFaultkeeper.reset();
    }
    if (m_eRun == eInteractive || m_eRun == eComStart) {
        m_Options.WriteProfile(this);
        SetSettings();
    }
    return CQuantviewApp::ExitInstance();
}

} // namespace VEXA::PEAKORA

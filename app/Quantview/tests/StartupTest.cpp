// The main program's start and end in the process: the raw-data file from the command
// line opened into the main window, the splash switches, the hand-over to a running
// program, the registration switches, and the error manager's start and end entries.
#include "analysis/objects/PELTFaultkeeper.h"
#include "app/Quantview/automation/AutomationObject.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/PKSplashWnd.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/ProfileTabWnd.h"
#include "app/Quantview/views/SingleBaseView.h"
#include "foundation/KivWinGeneric/VersionInfo.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TopLevelWindows.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>

#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"

// HoldingClient passes this environment to the process it spawns, so the client sees the variables
// as they stand in the test at that moment.
extern char** environ;

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
namespace ui = platform::ui;

// The error manager as the program meets it: what was registered and logged.
struct RecordingFaultkeeper : Faultkeeper::IFaultkeeper {
    std::string GetMessageText(int32_t) override { return {}; }
    // Each call adds one code and one path, so registered[i] and clientPaths[i] belong to the same
    // client.
    int32_t RegisterClient(int32_t, int32_t code, const std::string& path) override {
        registered.push_back(code);
        clientPaths.push_back(path);
        return 0;
    }
    std::string WriteKELMLogFile(int32_t code, int32_t) override {
        logged.push_back(code);
        return {};
    }
    std::string WriteEventLog(int32_t, int32_t) override { return {}; }
    // The two pop-up calls without inserts leave no record; shown is filled by the two P forms
    // below.
    std::string PopUpASync(int32_t, int32_t, bool) override { return {}; }
    int16_t PopUpSync(int32_t, int32_t, int16_t, bool) override { return 0; }
    std::string GetMessageTextP(int32_t, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) override {
        return {};
    }
    int16_t PopUpSyncP(int32_t code, int32_t, int16_t, bool, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&) override {
        shown.push_back(code);
        return 0;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t, const std::string& insert1,
                                  const std::string& insert2, const std::string&,
                                  const std::string&, const std::string&) override {
        logged.push_back(code);
        firstInserts.push_back(insert1);
        secondInserts.push_back(insert2);
        return {};
    }
    std::string WriteEventLogP(int32_t, int32_t, const std::string&, const std::string&,
                               const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    std::string PopUpASyncP(int32_t code, int32_t, bool, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&) override {
        shown.push_back(code);
        return {};
    }
    void QuitWatchDog(int32_t seconds) override { watchDog = seconds; }
    void DeRegisterClient() override { deregistered = true; }

    std::vector<int32_t> registered;
    std::vector<std::string> clientPaths;
    std::vector<int32_t> logged;
    // Filled by WriteKELMLogFileP alone, while logged also grows in the form without inserts. An
    // index here counts the entries with inserts and need not be the index of the same entry in
    // logged.
    std::vector<std::string> firstInserts;
    std::vector<std::string> secondInserts;
    std::vector<int32_t> shown; // the pop-ups asked for
    int32_t watchDog = 0;
    bool deregistered = false;
};

// A program whose file and product versions differ, so that the start entry shows which
// insert holds which.
class VersionedApp : public CPeakoraApp {
public:
    // The two versions must differ within their first two numbers, because the splash keeps no
    // more than those: 3.1.0.4099 would show as "Version 3.1" and 3.2 as "Version 3.2". With
    // 3.2.0.4099 here the splash test could not tell which of the two was taken.
    static constexpr const char* kFileVersion = "3.1.0.4099";
    static constexpr const char* kProductVersion = "3.2";
    std::string GetProgramVersionString() const override { return kFileVersion; }
    std::string GetProductVersion() const override { return kProductVersion; }
};

// The program serves its application object only where no other test program on the bus
// serves it already, and its macro modules call that object: each test program has a bus
// of its own.
bool OwnBus() {
    // A static local runs the start once in the process, at the first call; later tests get the
    // same answer and share the bus.
    static const bool started = suite::test::StartPrivateSessionBus();
    return started;
}

// Runs the program object inside the test process. Two static hooks of CPeakoraApp are replaced,
// so that the question to a running program and the connection to the error manager end in the
// fixture's own records. A test calls Start or StartAs, looks at the window and at those records,
// closes the window with WM_CLOSE and then calls ExitInstance, the order in which the log entries
// are expected.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OwnBus());
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(scales.Register());
        // The hooks are static and outlive the fixture, while the lambdas set below hold its this
        // pointer. TearDown must put the old ones back, or the next user of CPeakoraApp would call
        // into a destroyed object.
        savedHandOver = CPeakoraApp::s_HandOver;
        savedConnect = CPeakoraApp::s_ConnectFaultkeeper;
        // The answer decides how the start goes on: true means another program took the file and
        // this run ends as eHandOver, false lets the start continue to its own window.
        CPeakoraApp::s_HandOver = [this](const std::string& path) {
            handedOver.push_back(path);
            return otherRuns;
        };
        // keeper is read at the time of the call, not when the hook is set, so a test can put in a
        // fresh recorder between two starts of the same app.
        CPeakoraApp::s_ConnectFaultkeeper = [this] {
            ++connects;
            return keeper;
        };
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        options.peptides = 6;
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "sample", suite::test::MakePeptideSpectrum(options), error))
            << error;
        fid = platform::fs::ToSystem(dir / "sample/1/fid");
        // Read and written back once, so that the sample brings its own method when the program
        // opens it.
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
    }
    void TearDown() override {
        // A test that ran to its end has closed the window already, and Frame() is null. This
        // closes the window of a test that stopped at a failed ASSERT, with the question about
        // saving answered beforehand so that the close waits for nobody.
        if (auto* frame = Frame(); frame && frame->m_hWnd) {
            CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
                return static_cast<int>(CQuantviewDoc::ANSWER_NO);
            };
            frame->SendMessage(ui::WM_CLOSE);
        }
        CPeakoraApp::s_HandOver = savedHandOver;
        CPeakoraApp::s_ConnectFaultkeeper = savedConnect;
        ui::Headless::Enable(false);
        scales.Release();
    }
    // Null as long as no main window exists, and again after WM_CLOSE has cleared m_pMainWnd; the
    // tests use this as their sign that the window is gone.
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }
    // The command line must be set first, because InitInstance acts on it. TRUE means the main
    // window is up, FALSE that the run is to end, as after a hand-over, a registration or a file
    // that did not open.
    ui::BOOL Start(std::vector<std::string> args) {
        app.SetCommandLine(args);
        return app.InitInstance();
    }
    // A start as a person makes it, or as the bus makes it for a client.
    ui::BOOL StartAs(bool forClient) {
        // The same app object is started several times in one test, and m_eRun would still hold
        // the kind of the previous run.
        app.m_eRun = CPeakoraApp::eInteractive;
        return Start(forClient ? std::vector<std::string>{"-Embedding"}
                               : std::vector<std::string>{"/nologo"});
    }

    // The members are built in this order and destroyed in reverse. registry takes its path from
    // dir and so must follow it, and app comes last so that it is built with the registry folder
    // already redirected.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::frames::ScaleControls scales;
    std::function<bool(const std::string&)> savedHandOver;
    std::function<Faultkeeper::IFaultkeeperPtr()> savedConnect;
    std::vector<std::string> handedOver;
    bool otherRuns = false;
    int connects = 0;
    std::shared_ptr<RecordingFaultkeeper> keeper = std::make_shared<RecordingFaultkeeper>();
    std::string fid;
    VersionedApp app;
};

TEST_F(StartupTest, RawDataFileOpensIntoTheMainWindowAndTheLogHoldsStartAndEnd) {
    // The path as the system writes it, and as the shell gives it here.
    const std::string native = dir / "sample/1/fid";
    // Both rounds expect the same results although the switch differs in its sign and case and the
    // path in its form. handedOver must hold fid even when the native path was given, so the path
    // is converted before the running program is asked.
    for (const auto& [nologo, path] :
         {std::pair<const char*, std::string>{"/nologo", fid}, {"-NOLOGO", native}}) {
        SCOPED_TRACE(nologo);
        ASSERT_TRUE(Start({nologo, path}));
        EXPECT_FALSE(app.m_bSplashShown);
        EXPECT_EQ(app.m_eRun, CPeakoraApp::eInteractive);
        EXPECT_EQ(handedOver, std::vector<std::string>{fid}) << "asked the running program first";
        CMainFrame* frame = Frame();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->IsWindowVisible());
        CDataDescriptorArray analyses;
        frame->GetAnalysisListBar()->GetAllAnalyses(analyses);
        EXPECT_EQ(analyses.GetSize(), 1);
        CQuantviewDoc* doc = frame->GetActiveQuantviewDocument();
        ASSERT_TRUE(doc && !doc->GetTitle().empty());
        EXPECT_EQ(frame->GetWindowText(), "Peakora - " + doc->GetTitle());
        auto* overlay = dynamic_cast<CSingleBaseView*>(frame->GetProfileTab()->GetView(0));
        ASSERT_TRUE(overlay && overlay->GetSingleDataWindow());
        CDataDescriptorArray shown;
        overlay->GetSingleDataWindow()->GetDisplayedData(shown);
        EXPECT_EQ(shown.GetSize(), 1) << "the spectrum is drawn";

        // SendMessage returns once the close is handled, so m_pMainWnd can be checked on the next
        // line. ExitInstance follows because the end entry, the release of the error manager and
        // the deregistration are checked after it.
        frame->SendMessage(ui::WM_CLOSE);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        app.ExitInstance();
        // The program, then the analysis objects' own client, each with its name; the
        // objects' client says good-bye before the program's end entry.
        EXPECT_EQ(keeper->registered, (std::vector<int32_t>{CPeakoraApp::kClientCode, 0x48300001}));
        ASSERT_EQ(keeper->clientPaths.size(), 2u);
        // The cut keeps the separator: "/x/bin/Peakora" gives "/Peakora". The objects' client
        // registers with a backslash path, hence the other separator in the next check.
        EXPECT_EQ(keeper->clientPaths[0].substr(keeper->clientPaths[0].rfind('/')), "/Peakora");
        EXPECT_EQ(keeper->clientPaths[1].substr(keeper->clientPaths[1].rfind('\\')), "\\PELT");
        // The program's start entry comes first and its end entry last, with the entry of the
        // objects' client between them. The comparison covers the whole list, so an additional
        // entry or another order fails.
        EXPECT_EQ(keeper->logged, (std::vector<int32_t>{0x48200002, 0x48300002, 0x48200003}));
        ASSERT_FALSE(keeper->secondInserts.empty());
        EXPECT_EQ(keeper->firstInserts[0], VersionedApp::kFileVersion) << "File: '%1'";
        EXPECT_EQ(keeper->secondInserts[0], VersionedApp::kProductVersion) << "Product: '%2'";
        // This object is reached through a static call and is not part of app. A keeper left in it
        // would still be there in the second round, when the test has put in a new one.
        EXPECT_FALSE(VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->GetFaultkeeper())
            << "released at the exit";
        // The recorder starts with 0, so -1 proves that QuitWatchDog was called with that value.
        EXPECT_EQ(keeper->watchDog, -1);
        EXPECT_TRUE(keeper->deregistered);
        // The recorder's lists only grow, so the second round needs an empty one for its exact
        // comparisons.
        keeper = std::make_shared<RecordingFaultkeeper>();
        handedOver.clear();
    }
}

// The splash names the product's version, as the about box and the automation's version
// come from the same record, and the release description under it.
TEST_F(StartupTest, TheSplashShowsTheProductVersionAndTheReleaseDescription) {
    for (const auto& [kind, description] :
         {std::pair<uint32_t, std::string>{0, ""}, {2, "Beta-Release"}}) {
        SCOPED_TRACE(kind);
        // Written before NewSplash, which takes the description from this entry: 0 gives no text,
        // 2 gives "Beta-Release". The program itself is not started here; the splash object is
        // made and asked for its texts without a window.
        CRegistryHelper::SetNumValue(CRegistryHelper::eLocalMachine, SUBKEY_CURRENTSETTINGS,
                                     ENTRY_VERSIONDESCRIPTION, kind);
        std::unique_ptr<CPKSplashWnd> splash(app.NewSplash());
        EXPECT_EQ(splash->GetVersionText(), "Version 3.2") << "not the file version's 3.1";
        EXPECT_EQ(splash->GetOtherText(), description);
    }
}

TEST_F(StartupTest, AFileOnTheCommandLineThatDoesNotOpenEndsTheStart) {
    EXPECT_FALSE(Start({"/nologo", dir / "missing/1/fid"})) << "the run ends";
    // Looks for the one code instead of comparing the list, so other pop-ups do not disturb the
    // test. The code has its top bit set and is negative as an int32_t, the type in which the
    // recorder keeps it; hence the cast.
    EXPECT_NE(
        std::find(keeper->shown.begin(), keeper->shown.end(), static_cast<int32_t>(0xC8200092u)),
        keeper->shown.end())
        << "the failure was reported: " << keeper->shown.size() << " pop-ups";
    // A start that returned FALSE is still followed by ExitInstance, as in the hand-over and
    // registration runs below.
    app.ExitInstance();
}

TEST_F(StartupTest, HandOverAndRegistrationRunsEndWithoutWindowOrErrorManager) {
    struct Case {
        std::vector<std::string> args;
        bool otherRuns;
        CPeakoraApp::ERun run;
        bool handsOver;
        // The automation classes' scripts afterwards: 1 written, 0 removed, -1 untouched.
        int registered = -1;
    };
    const Case cases[] = {
        {{"/nologo", "FID"}, true, CPeakoraApp::eHandOver, true},
        {{}, true, CPeakoraApp::eHandOver, true},
        // Registration switches never hand over, with or without a running program.
        {{"/Register"}, true, CPeakoraApp::eRegistration, false, 1},
        {{"/unregserver"}, false, CPeakoraApp::eRegistration, false, 0},
        {{"-RegServer", "FID"}, true, CPeakoraApp::eRegistration, false, 1},
        {{"-Unregister"}, false, CPeakoraApp::eRegistration, false, 0},
    };
    // The registration cases depend on their order: the class store keeps its entries from case to
    // case, so each removal follows a registration and has an entry to remove.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The table's "FID" stands for the sample's path, which differs from run to run with the
        // temporary folder. It is replaced in a copy because the cases are const.
        for (std::string& a : args)
            if (a == "FID")
                a = fid;
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
        // Set before Start, since the hand-over hook returns it during InitInstance. handedOver is
        // cleared so that its size counts this case alone, while connects runs on and must still
        // be 0 after the last case.
        otherRuns = c.otherRuns;
        handedOver.clear();
        app.m_eRun = CPeakoraApp::eInteractive;
        EXPECT_FALSE(Start(args)) << "the run ends";
        EXPECT_EQ(app.m_eRun, c.run);
        EXPECT_EQ(handedOver.size(), c.handsOver ? 1u : 0u);
        EXPECT_EQ(app.m_pMainWnd, nullptr) << "no window";
        EXPECT_EQ(connects, 0) << "the error manager is not contacted";
        EXPECT_FALSE(app.m_bSplashShown);
        EXPECT_EQ(app.ExitInstance(), 0) << "exit code 0";
        // The two hand-over cases carry -1 and skip this check, as they say nothing about the
        // class store.
        if (c.registered >= 0) {
            const auto server = platform::com::GetClassStore()->ReadString(
                platform::com::ClassKey(Peakora::CLSID_Application) + "\\LocalServer32", "");
            EXPECT_EQ(server.has_value(), c.registered == 1);
            if (server) {
                // The path is stored in quotes, so that a folder name with a blank does not split
                // it when the entry is used as a command line.
                EXPECT_EQ(*server, "\"" + CAutomationModule::ModulePath() + "\"")
                    << "the program that registered";
            }
        }
    }
}

// The automation guide's module calls the application's members (PrintOut "Standard"),
// which the engine resolves as it loads the module: it is listed only when the program
// serves its application object by then. A start for a client lists nothing until a
// person takes the program over.
TEST_F(StartupTest, TheToolsMenuListsAModuleThatCallsTheApplication) {
    ASSERT_TRUE(platform::fs::CreateDirectories(dir / "modules"));
    std::string guide;
    ASSERT_TRUE(platform::fs::ReadTextFile(GUIDE_EXAMPLES_DIR "/PeakoraReport.obm", guide));
    ASSERT_TRUE(platform::fs::WriteTextFile(dir / "modules/PeakoraReport.obm", guide));
    // The folder must be filled and entered in the registry before the start, because the start
    // itself loads the modules. The temporary folder holds this one module, hence the count of 1
    // below.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                    ENTRY_PKMACROMODULESLOCATION,
                                    platform::fs::ToSystem(dir / "modules"));
    // Finds the Tools menu by the macro editor's command in it and not by its position or title.
    // GetMenuState answers 0xFFFFFFFF for a command the menu lacks. The two texts in brackets let
    // a failure show whether the item or the whole menu was missing.
    auto toolsItem = [this](ui::UINT id) -> std::string {
        ui::CMenu* menu = Frame() ? Frame()->GetMenu() : nullptr;
        for (ui::UINT i = 0; menu && i < menu->GetMenuItemCount(); ++i)
            if (ui::CMenu* popup = menu->GetSubMenu(static_cast<int>(i));
                popup && popup->GetMenuState(CMainFrame::ID_TOOLS_MACRO_EDITOR, ui::MF_BYCOMMAND) !=
                             0xFFFFFFFFu)
                return popup->GetMenuState(id, ui::MF_BYCOMMAND) == 0xFFFFFFFFu
                           ? std::string("(none)")
                           : popup->GetMenuString(id, ui::MF_BYCOMMAND);
        return "(no Tools menu)";
    };
    for (const bool forClient : {false, true}) {
        SCOPED_TRACE(forClient ? "-Embedding" : "by the user");
        ASSERT_TRUE(StartAs(forClient));
        ASSERT_TRUE(Frame());
        if (forClient) {
            EXPECT_EQ(toolsItem(CMainFrame::ID_TOOLS_MACRO_MODULES), "Macro Modules")
                << "the placeholder, until a person takes the program over";
        } else {
            ASSERT_EQ(Frame()->GetMacroModules().size(), 1u);
            // The first module takes over the command of the placeholder, so the same id is asked
            // in both rounds and its text tells which of the two stands there.
            EXPECT_EQ(toolsItem(CMainFrame::ID_TOOLS_MACRO_MODULES), "Report of an Analysis");
        }
        Frame()->SendMessage(ui::WM_CLOSE);
        app.ExitInstance();
    }
}

// The main window on a real screen with the sample's spectrum and its labelled peaks.
TEST_F(StartupTest, ScreenshotOfTheMainWindow) {
    ASSERT_TRUE(Start({"/nologo", fid}));
    CMainFrame* frame = Frame();
    ASSERT_TRUE(frame);
    // A fixed size gives the layout and the saved picture the same measure on each run.
    frame->MoveWindow(0, 0, 1200, 800);
    CQuantviewDoc* doc = frame->GetActiveQuantviewDocument();
    CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
    ASSERT_TRUE(analysis);
    CPELTPtr<ISpectrum> found = analysis->MassListFind(analysis->GetItem(0), 0.0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(found && found->GetPeakList() && found->GetPeakList()->GetSize() > 0);
    // The flag is set on the spectrum object itself, not through a command of the program. So the
    // display and the mass list are refreshed by hand, and the layout and painting brought up to
    // date, before the picture is taken.
    found->SetEnabled(true);
    doc->UpdateDisplay(CPELTPtr<VEXA::PELT::IAnalysis>(analysis));
    frame->MassListUpdateTable();
    frame->RecalcLayout();
    frame->UpdateWindow();
    const QImage image = frame->GetQWidget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Every third pixel in both directions is enough: at 1200 by 800 that is 400 times 267, or
    // 106,800 samples. A window left blank would yield very few colours, while the spectrum, its
    // labels and the controls give more than eight.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    // An empty variable counts as unset; the picture is then checked but not saved.
    if (const char* out = std::getenv("KORVANE_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(QString::fromUtf8(out));
        EXPECT_TRUE(image.save(QString::fromUtf8(out) + "/main-window.png"));
    }
}

} // namespace

namespace {

// A class the program serves for the test: MakeChild (5) hands out a new object.
class CSITestServed : public CAutomationObject<CSITestServed, Peakora::Analysis> {
public:
    // Both tables are static locals, built at the first call and kept for the whole process. The
    // number 5 stands in the description and again in the handler's entry, and the two must agree
    // for MakeChild to reach its code.
    static const CAutomationTable<CSITestServed>& Table() {
        static const Peakora::InterfaceDescription d{
            "ISIAnalysis",
            Peakora::IID_ISIAnalysis,
            {{5, "MakeChild", platform::com::MemberKind::Method, {}, "MakeChild()"}}};
        static const CAutomationTable<CSITestServed> t{
            d,
            {{5, platform::com::MemberKind::Method,
              [](CSITestServed&, platform::com::DispArgs&, platform::com::Variant& r) {
                  // Each call makes one more object of the same class. A client that creates the
                  // class and calls this three times therefore holds four objects, the count the
                  // test below expects.
                  r = platform::com::Variant(static_cast<platform::com::IDispatch*>(
                      platform::com::MakeObject<CSITestServed>()->GetDispatch()));
                  return platform::com::S_OK;
              }}}};
        return t;
    }
};

// The program's side of a client in another process: it creates the class, holds it with
// three children, and lets go when told.
class HoldingClient {
public:
    // Two pipes join the processes: out carries what the client prints to ReadLine, in carries the
    // line end from LetGo to the client's input.
    explicit HoldingClient(const platform::com::CLSID& clsid) {
        int out[2], in[2];
        // Without pipes no process is started. m_pid stays 0, so the destructor kills nothing, and
        // poll passes over the descriptor -1, so ReadLine gives back an empty line after its 60
        // seconds and the test fails there.
        if (pipe(out) != 0 || pipe(in) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        // The client must not keep the program's ends. With its own copy of in[1] open it would
        // not see the end of its input when the program closes the pipe.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        // argv needs writable characters that live until posix_spawn has returned, hence named
        // strings instead of temporaries.
        std::string path = COM_TEST_CLIENT, cls = platform::com::GuidToString(clsid),
                    release = "release";
        char* argv[] = {path.data(), cls.data(), release.data(), nullptr};
        posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The program gives up the client's ends. If out[1] stayed open here, read in ReadLine
        // would not report the end of the output after the client has exited.
        close(out[1]);
        close(in[0]);
        m_out = out[0];
        m_in = in[1];
    }
    ~HoldingClient() {
        // A client that has already ended keeps its process id until waitpid collects it, so the
        // kill cannot hit another process. waitpid then leaves no dead entry behind.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_in);
    }
    // The next line the client writes, serving the program's calls while waiting for it.
    std::string ReadLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_out, POLLIN, 0};
            char c;
            // A timeout of 0 only asks whether something is there. A blocking read would hang both
            // sides: the client's calls are served on this thread, and it prints its line after
            // they are answered.
            if (poll(&p, 1, 0) > 0) {
                // No byte means that the client has closed its output, usually because it ended.
                // What has been read so far is returned without a line end and does not match the
                // expected word.
                if (read(m_out, &c, 1) != 1)
                    break;
                if (c == '\n')
                    return line;
                line += c;
                continue;
            }
            // The condition is never met, so this serves calls for up to 20 milliseconds and then
            // goes back to look at the pipe.
            platform::com::Apartment::Current()->WaitServing([] { return false; }, 20);
        }
        return line;
    }
    void LetGo() { (void)!write(m_in, "\n", 1); }

private:
    pid_t m_pid = 0;
    int m_out = -1, m_in = -1;
};

// Unlike ReadLine, this also runs the Qt events, since a window closes through posted messages and
// not through a client's call. done is asked once more at the end, so the result is the state at
// that moment and false after 60 seconds without success.
bool ServeUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        platform::com::Apartment::Current()->WaitServing([] { return false; }, 20);
        QCoreApplication::processEvents();
    }
    return done();
}

} // namespace

// A program started for a client ends when its last client in another program lets go;
// one the user started keeps its window.
TEST_F(StartupTest, StartedForAClientEndsWithItsLastClientAUserStartedOneStays) {
    constexpr platform::com::CLSID kServed =
        platform::com::MakeGuid("5B0E3C71-8A2D-4F6B-9C1E-7D3A2B4C5E61");
    auto factory = platform::com::MakeObject<platform::com::ClassFactory<CSITestServed>>();
    // Put in place before the client is spawned, which asks for the class by this id. The module
    // instance is shared by the whole process, so the entry is taken out again at the end of the
    // test.
    CAutomationModule::Instance().SetClassObject(kServed, factory.Get());
    for (const bool forClient : {false, true}) {
        SCOPED_TRACE(forClient ? "-Embedding" : "by the user");
        ASSERT_TRUE(StartAs(forClient));
        ASSERT_TRUE(Frame());
        {
            HoldingClient client(kServed);
            ASSERT_EQ(client.ReadLine(), "ready");
            // The created object and its three children, 1 + 3.
            EXPECT_EQ(platform::combus::ExportedObjectCount(), 4u);
            client.LetGo();
            ASSERT_EQ(client.ReadLine(), "released");
            // The releases reach this process as calls of their own and may still be waiting when
            // "released" is read, so they are served until the count is 0. The block then ends the
            // client process before the window is looked at.
            ASSERT_TRUE(ServeUntil([] { return platform::combus::ExportedObjectCount() == 0; }));
        }
        if (forClient) {
            // The close is posted when the last object goes and has not happened yet at this
            // point, so the events must run until the main window is gone.
            EXPECT_TRUE(ServeUntil([&] { return app.m_pMainWnd == nullptr; }))
                << "the window closed with the last client";
        } else {
            // The close would be posted: let what is queued run, the window stays.
            QCoreApplication::processEvents();
            // A second turn handles what the first one may have queued.
            QCoreApplication::processEvents();
            ASSERT_TRUE(Frame()) << "a program the user started keeps running";
            Frame()->SendMessage(ui::WM_CLOSE);
        }
        app.ExitInstance();
    }
    CAutomationModule::Instance().SetClassObject(kServed, nullptr);
}

// A program the bus started for a client that never took an object is hidden; a person's
// start hands it a file: the person sees the window with the analysis, and the program is
// theirs (it stays when a client comes and goes, its Tools menu lists the modules).
TEST_F(StartupTest, APersonsHandOverShowsAProgramStartedForAClientAndKeepsIt) {
    constexpr platform::com::CLSID kServed =
        platform::com::MakeGuid("5B0E3C71-8A2D-4F6B-9C1E-7D3A2B4C5E62");
    auto factory = platform::com::MakeObject<platform::com::ClassFactory<CSITestServed>>();
    CAutomationModule::Instance().SetClassObject(kServed, factory.Get());
    ASSERT_TRUE(platform::fs::CreateDirectories(dir / "modules"));
    // A module with nothing but its name calls no member of the application; the test needs an
    // entry to count, not one that does work.
    ASSERT_TRUE(platform::fs::WriteTextFile(
        dir / "modules/m.obm",
        "Public Property Get Name() As String\n  Name = \"M\"\nEnd Property\n"));
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                    ENTRY_PKMACROMODULESLOCATION,
                                    platform::fs::ToSystem(dir / "modules"));
    ASSERT_TRUE(Start({"-Embedding"}));
    CMainFrame* frame = Frame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->IsWindowVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // With no frame shown before it, a new frame stands in the middle of the screen; if the hidden
    // window counted, the place would be shifted. Two pixels are allowed for the rounding of
    // halved sizes.
    EXPECT_NEAR(ui::FirstFramePlacement(ui::CSize{300, 200}).CenterPoint().x, area.center().x(), 2)
        << "the hidden window was never shown and takes no place in the window cascade";

    // What the person's start does (the path in the shell's native form).
    EXPECT_TRUE(CMainFrame::s_OnlyInstance.OpenOtherInstance(dir / "sample/1/fid", true));
    CQuantviewDoc* doc = frame->GetActiveQuantviewDocument();
    // The file is opened after the call above has returned, so the test serves events until the
    // analysis is there. It is looked up by fid although the native path was handed over, so both
    // forms must lead to the same analysis.
    ASSERT_TRUE(ServeUntil([&] { return doc->GetAnalysisByFileName(fid) != nullptr; }));
    EXPECT_TRUE(frame->IsWindowVisible());
    // The start for the client listed no modules; the list is filled as the person takes the
    // program over.
    EXPECT_EQ(frame->GetMacroModules().size(), 1u);
    {
        HoldingClient client(kServed);
        ASSERT_EQ(client.ReadLine(), "ready");
        client.LetGo();
        ASSERT_EQ(client.ReadLine(), "released");
        // The last object is gone here, which would close a program still held for its clients.
        // The two turns of events below give such a close the time to arrive before the window is
        // checked.
        ASSERT_TRUE(ServeUntil([] { return platform::combus::ExportedObjectCount() == 0; }));
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Frame()) << "the person's program stays after the client";
    Frame()->SendMessage(ui::WM_CLOSE);
    app.ExitInstance();
    CAutomationModule::Instance().SetClassObject(kServed, nullptr);
}

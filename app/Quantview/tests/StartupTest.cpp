// The main program's start and end in the process: the raw-data file from the command
// line opened into the main window, the splash switches, the hand-over to a running
// program, the registration switches, and the error manager's start and end entries.
#include "app/Quantview/AnalysisListBar.h"
#include "app/Quantview/AutomationObject.h"
#include "app/Quantview/MainFrm.h"
#include "app/Quantview/ProfileTabWnd.h"
#include "app/Quantview/QuantviewDoc.h"
#include "app/Quantview/QuantviewStartup.h"
#include "app/Quantview/SingleBaseView.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
namespace ui = platform::ui;

// The error manager as the program meets it: what was registered and logged.
struct RecordingFaultkeeper : Faultkeeper::IFaultkeeper {
    std::string GetMessageText(int32_t) override { return {}; }
    int32_t RegisterClient(int32_t, int32_t code, const std::string& path) override {
        registered = code;
        clientPath = path;
        return 0;
    }
    std::string WriteKELMLogFile(int32_t, int32_t) override { return {}; }
    std::string WriteEventLog(int32_t, int32_t) override { return {}; }
    std::string PopUpASync(int32_t, int32_t, bool) override { return {}; }
    int16_t PopUpSync(int32_t, int32_t, int16_t, bool) override { return 0; }
    std::string GetMessageTextP(int32_t, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) override {
        return {};
    }
    int16_t PopUpSyncP(int32_t, int32_t, int16_t, bool, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&) override {
        return 0;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t, const std::string& insert1,
                                  const std::string&, const std::string&, const std::string&,
                                  const std::string&) override {
        logged.push_back(code);
        firstInserts.push_back(insert1);
        return {};
    }
    std::string WriteEventLogP(int32_t, int32_t, const std::string&, const std::string&,
                               const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    std::string PopUpASyncP(int32_t, int32_t, bool, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void QuitWatchDog(int32_t seconds) override { watchDog = seconds; }
    void DeRegisterClient() override { deregistered = true; }

    int32_t registered = 0;
    std::string clientPath;
    std::vector<int32_t> logged;
    std::vector<std::string> firstInserts;
    int32_t watchDog = 0;
    bool deregistered = false;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::tools::WriteSampleParameterDefinition(dir / "definition.xml"));
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_VARTABDEFFILES,
                                        ENTRY_YOMBAVARTABDEFFILE,
                                        platform::fs::ToSystem(dir / "definition.xml"));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        previous = platform::com::SetClassStore(nullptr);
        library = dlopen(SCALES_LIBRARY, RTLD_NOW);
        ASSERT_TRUE(library) << dlerror();
        auto reg =
            reinterpret_cast<platform::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
        ASSERT_TRUE(reg && reg() == platform::com::S_OK);
        savedHandOver = CPeakoraApp::s_HandOver;
        savedConnect = CPeakoraApp::s_ConnectFaultkeeper;
        CPeakoraApp::s_HandOver = [this](const std::string& path) {
            handedOver.push_back(path);
            return otherRuns;
        };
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
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
    }
    void TearDown() override {
        if (auto* frame = Frame(); frame && frame->m_hWnd) {
            CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
                return static_cast<int>(CQuantviewDoc::ANSWER_NO);
            };
            frame->SendMessage(ui::WM_CLOSE);
        }
        CPeakoraApp::s_HandOver = savedHandOver;
        CPeakoraApp::s_ConnectFaultkeeper = savedConnect;
        ui::Headless::Enable(false);
        if (library)
            dlclose(library);
        platform::com::SetClassStore(previous);
    }
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }
    ui::BOOL Start(std::vector<std::string> args) {
        app.SetCommandLine(args);
        return app.InitInstance();
    }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    std::shared_ptr<platform::com::IClassStore> previous;
    void* library = nullptr;
    std::function<bool(const std::string&)> savedHandOver;
    std::function<Faultkeeper::IFaultkeeperPtr()> savedConnect;
    std::vector<std::string> handedOver;
    bool otherRuns = false;
    int connects = 0;
    std::shared_ptr<RecordingFaultkeeper> keeper = std::make_shared<RecordingFaultkeeper>();
    std::string fid;
    CPeakoraApp app;
};

TEST_F(StartupTest, RawDataFileOpensIntoTheMainWindowAndTheLogHoldsStartAndEnd) {
    // The path as the system writes it, and as the shell gives it here.
    const std::string native = dir / "sample/1/fid";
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

        frame->SendMessage(ui::WM_CLOSE);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        app.ExitInstance();
        EXPECT_EQ(keeper->registered, CPeakoraApp::kClientCode);
        EXPECT_EQ(keeper->clientPath.substr(keeper->clientPath.rfind('/')), "/Peakora");
        EXPECT_EQ(keeper->logged, (std::vector<int32_t>{0x48200002, 0x48200003}));
        EXPECT_EQ(keeper->watchDog, -1);
        EXPECT_TRUE(keeper->deregistered);
        keeper = std::make_shared<RecordingFaultkeeper>();
        handedOver.clear();
    }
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
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a == "FID")
                a = fid;
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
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
        if (c.registered >= 0) {
            const auto server = platform::com::GetClassStore()->ReadString(
                platform::com::ClassKey(Peakora::CLSID_Application) + "\\LocalServer32", "");
            EXPECT_EQ(server.has_value(), c.registered == 1);
            if (server)
                EXPECT_EQ(*server, "\"" + CAutomationModule::ModulePath() + "\"")
                    << "the program that registered";
        }
    }
}

// The main window on a real screen with the sample's spectrum and its labelled peaks.
TEST_F(StartupTest, ScreenshotOfTheMainWindow) {
    ASSERT_TRUE(Start({"/nologo", fid}));
    CMainFrame* frame = Frame();
    ASSERT_TRUE(frame);
    frame->MoveWindow(0, 0, 1200, 800);
    CQuantviewDoc* doc = frame->GetActiveQuantviewDocument();
    CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
    ASSERT_TRUE(analysis);
    CPELTPtr<ISpectrum> found = analysis->MassListFind(analysis->GetItem(0), 0.0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(found && found->GetPeakList() && found->GetPeakList()->GetSize() > 0);
    found->SetEnabled(true);
    doc->UpdateDisplay(CPELTPtr<VEXA::PELT::IAnalysis>(analysis));
    frame->MassListUpdateTable();
    frame->RecalcLayout();
    frame->UpdateWindow();
    const QImage image = frame->GetQWidget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    if (const char* out = std::getenv("KORVANE_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(QString::fromUtf8(out));
        EXPECT_TRUE(image.save(QString::fromUtf8(out) + "/main-window.png"));
    }
}

} // namespace

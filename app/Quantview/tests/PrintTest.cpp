// Printing to a stand-in report engine in another process on a bus of this test's own:
// what the engine is handed (layout, application name, orientation in the DEVMODE
// block, printer, pages), one engine for several prints, the refusals, and the print
// commands of the main window through the print dialog.
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/printing/DlgPrint.h"
#include "app/Quantview/printing/QuantviewPrint.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/ScaleControls.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include <optional>
#include <sstream>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
namespace ui = platform::ui;
namespace gdi = platform::gdi;

// A bus of this test program's own, so that no other test's engine serves our calls.
bool OwnBus() {
    // A function-local static is initialized once per process, so the tests share one bus, and a
    // failed start is remembered and fails each later SetUp.
    static const bool started = suite::test::StartPrivateSessionBus();
    return started;
}

// The engine runs as a separate process, so the tests talk to it through environment variables and
// files: it notes what it was asked to do in the record file, and Calls reads that back. Each test
// has its own temporary folder, registry and record, so nothing carries over from one test to the
// next except the bus.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(OwnBus());
        // The private bus has to be running before this layer is initialized, or the calls could
        // go to the bus of the person's own session.
        ASSERT_TRUE(platform::com::Succeeded(platform::combus::Initialize()));
        previousStore = platform::com::SetClassStore(nullptr);
        platform::fs::CreateDirectories(dir / "layouts");
        // The registry variable is set by a member, before SetUp runs, so this entry lands in the
        // test's temporary registry. It points to the folder where the command tests put the
        // layouts they then pick by title in the print dialog.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKREPORTLAYOUTSLOCATION, Layouts());
    }
    // Runs even when SetUp stopped at a failed assertion. The environment variables and the folder
    // are undone later, by the destructors of the members.
    void TearDown() override {
        platform::com::SetClassStore(previousStore);
        ui::Headless::Enable(false);
    }
    // The engine's class served by the given program (the stand-in unless said).
    void RegisterEngine(const std::string& program = REPORT_ENGINE_STANDIN) {
        platform::com::ClassRegistration reg;
        reg.clsid = CLSID_RenderwellApplication;
        reg.localServer32 = program;
        // A failed ASSERT leaves just this helper; the calling test would go on without an engine
        // class.
        ASSERT_EQ(platform::com::RegisterClassEntries(reg), platform::com::S_OK);
    }
    std::string Layouts() const { return platform::fs::ToSystem(dir / "layouts"); }
    // The result of the read is ignored on purpose of the callers: with no record file the list is
    // empty, which is how tests see that no engine was started. Each line is one call, in the
    // order the engine received them.
    std::vector<std::string> Calls() const {
        std::string text;
        platform::fs::ReadFile(record, text);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The device name is what comes back in the engine's print and preview lines, so a test can
    // tell which printer was passed on.
    static std::vector<uint8_t> Names(const std::string& device) {
        gdi::DEVNAMES names;
        names.driver = "CUPS";
        names.device = device;
        names.output = device;
        return gdi::EncodeDevNames(names);
    }
    // Orientation 1 is portrait and 2 is landscape, as in the Windows DEVMODE. The three extra
    // bytes stand behind the public fields as private driver data, so a test can check that they
    // survive a change.
    static std::vector<uint8_t> Mode(int16_t orientation) {
        gdi::DEVMODE mode;
        mode.dmDeviceName = "Lab";
        mode.dmOrientation = orientation;
        mode.driverExtra = {7, 8, 9};
        return gdi::EncodeDevMode(mode);
    }
    // The code and first insert of what the print throws (nullopt: nothing thrown).
    template <class Body>
    static std::optional<std::pair<uint32_t, std::string>> Thrown(Body&& body) {
        // Just CPKException is caught; another exception type leaves this helper and fails the
        // test by itself. The body runs once, and the category is checked here so that callers
        // compare code and insert alone.
        try {
            body();
        } catch (const CPKException& e) {
            EXPECT_EQ(e.GetCategory(), 3);
            return std::pair{static_cast<uint32_t>(e.GetMessageId()), e.GetMessage1()};
        }
        return std::nullopt;
    }

    // Declared first because the registry and record paths below are built from it; members are
    // destroyed in reverse order, so the variables are reset before the folder goes.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    const std::string record = dir / "engine-calls";
    suite::test::ScopedEnv recordEnv{"STANDIN_ENGINE_RECORD", record};
    std::shared_ptr<platform::com::IClassStore> previousStore;
};

// The last argument of PrintOut is the orientation wanted, and it wins over the one in the mode
// block: Mode(1) with 2 is recorded as "print 2", Mode(2) with 1 as "print 1". The two numbers
// before it are the page range, with -1 and -1 when no range is given. A single "application" line
// for three prints shows that the engine was kept, while the layout is loaded again for each
// print.
TEST_F(PrintTest, EngineGetsLayoutPrinterAndPagesAndServesLaterPrints) {
    RegisterEngine();
    CReportEngine engine;
    const std::string layout = Layouts() + "\\Peptides landscape.layout";
    engine.PrintOut(true, layout, Mode(1), Names("Lab"), -1, -1, 2);
    EXPECT_TRUE(engine.IsCreated());
    engine.PrintOut(true, layout, Mode(2), Names("Lab"), 3, 4, 1);
    engine.PrintOut(false, layout, Mode(1), Names("Lab"), -1, -1, 2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "application",
                           "load " + layout + "|Peakora",
                           "print 2 Lab -1 -1",
                           "load " + layout + "|Peakora",
                           "print 1 Lab 3 4",
                           "load " + layout + "|Peakora",
                           "preview 2 Lab",
                       }))
        << "one engine for every print; the orientation of each print in its block";
}

TEST_F(PrintTest, EngineThatEndedIsReplacedOnTheNextPrint) {
    RegisterEngine();
    const std::string pidFile = dir / "engine-pid";
    // Set before the first print, because the engine process takes its environment at the moment
    // it is started.
    suite::test::ScopedEnv pidEnv{"STANDIN_ENGINE_PID", pidFile};
    CReportEngine engine;
    const std::string layout = Layouts() + "\\a.layout";
    engine.PrintOut(true, layout, Mode(1), Names("Lab"), -1, -1, 1);
    std::string pid;
    ASSERT_TRUE(platform::fs::ReadFile(pidFile, pid));
    // SIGKILL gives the engine no chance to say goodbye, so the CReportEngine still holds its
    // reference to a process that is gone.
    ASSERT_EQ(kill(std::stoi(pid), SIGKILL), 0);
    // Waits until the bus has seen the engine go.
    const QString name =
        QString::fromStdString(platform::combus::ClassBusName(CLSID_RenderwellApplication));
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // The bus drops the name some time after the process dies. Printing earlier could still be
    // directed at the dead engine, so the test polls, for at most 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus->isServiceRegistered(name).value(); }, 60000))
        << "the bus still names the killed engine";
    engine.PrintOut(true, layout, Mode(2), Names("Lab"), -1, -1, 2);
    const std::vector<std::string> calls = Calls();
    // Both engines append to the same record: application, load and print from the first are
    // entries 0 to 2, and the same three from its replacement are entries 3 to 5.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[3], "application") << "a second engine";
    EXPECT_EQ(calls[4], "load " + layout + "|Peakora");
    EXPECT_EQ(calls[5], "print 2 Lab -1 -1");
}

TEST_F(PrintTest, OrientationChangesOnlyItsTwoBytesAndItsFieldBit) {
    // A printer mode that does not mark its orientation: the engine would ignore it.
    std::vector<uint8_t> portrait = Mode(1);
    // Byte 40 is the low byte of dmFields: 32 bytes of device name and four 16-bit fields come
    // before it. Clearing the orientation bit leaves the paper size bit, and WithOrientation has
    // to set the cleared bit again.
    portrait[40] &= static_cast<uint8_t>(~gdi::DM_ORIENTATION);
    std::vector<uint8_t> landscape;
    ASSERT_TRUE(WithOrientation(portrait, 2, landscape));
    ASSERT_EQ(landscape.size(), portrait.size());
    gdi::DEVMODE mode;
    ASSERT_TRUE(gdi::ParseDevMode(landscape.data(), landscape.size(), mode));
    EXPECT_EQ(mode.dmOrientation, 2);
    EXPECT_EQ(mode.dmFields, gdi::DM_ORIENTATION | gdi::DM_PAPERSIZE);
    EXPECT_EQ(mode.driverExtra, (std::vector<uint8_t>{7, 8, 9}));
    // The orientation is a little-endian 16-bit value at bytes 44 and 45. Going from 1 to 2
    // changes byte 44 alone, so byte 45 is compared with the rest, as are the private driver bytes
    // at the end.
    for (size_t i = 0; i < portrait.size(); ++i) {
        if (i != 44 && i != 40) {
            EXPECT_EQ(landscape[i], portrait[i]) << "byte " << i;
        }
    }
    // The three bad blocks are an empty one, one that ends just before dmFields, and one whose
    // driver data is a single byte short of the size the block declares.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(40, 0),
          std::vector<uint8_t>(portrait.begin(), portrait.end() - 1)})
        EXPECT_FALSE(WithOrientation(bad, 2, landscape)) << bad.size() << " bytes";
}

TEST_F(PrintTest, UnreadablePrinterBlocksAreReportedNotPrinted) {
    RegisterEngine();
    CReportEngine engine;
    const std::string layout = Layouts() + "\\a.layout";
    struct Case {
        bool print;
        std::vector<uint8_t> mode, names;
        uint32_t code;
    };
    // Thirty bytes do not even cover the 32-byte device name of a DEVMODE, and two bytes are less
    // than the four 16-bit offsets that open a DEVNAMES block.
    const std::vector<uint8_t> shortMode(30, 1), badNames{4, 0};
    // An empty block and a damaged one are refused alike; the code depends on whether a print or a
    // preview was asked for, not on which block was bad.
    for (const Case& c :
         {Case{true, {}, Names("Lab"), kPrintFailed}, Case{true, Mode(1), {}, kPrintFailed},
          Case{false, shortMode, Names("Lab"), kPreviewFailed},
          Case{false, Mode(1), badNames, kPreviewFailed}}) {
        const auto thrown =
            Thrown([&] { engine.PrintOut(c.print, layout, c.mode, c.names, -1, -1, 1); });
        ASSERT_TRUE(thrown) << "print " << c.print;
        EXPECT_EQ(thrown->first, c.code);
        EXPECT_EQ(thrown->second, "");
    }
    // The engine may already have been started and given the layout when the blocks are found
    // unreadable, so those two calls are allowed; a print or preview line is not.
    for (const std::string& call : Calls())
        EXPECT_TRUE(call == "application" || call.rfind("load ", 0) == 0)
            << "nothing printed: " << call;
}

TEST_F(PrintTest, EngineRefusalsAreThePrintCodes) {
    RegisterEngine();
    CReportEngine engine;
    // The engine program chooses its refusal by the layout's name: the first fails while loading,
    // the second loads and then fails to print or preview.
    const std::string unloadable = Layouts() + "\\unloadable.layout",
                      failing = Layouts() + "\\failing.layout";
    auto thrown =
        Thrown([&] { engine.PrintOut(true, unloadable, Mode(1), Names("Lab"), -1, -1, 1); });
    ASSERT_TRUE(thrown);
    // A layout that does not load is reported with its full path as the insert, so the message can
    // name the file.
    EXPECT_EQ(*thrown, std::pair(kLayoutNotLoaded, unloadable));
    thrown = Thrown([&] { engine.PrintOut(true, failing, Mode(1), Names("Lab"), -1, -1, 1); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->first, kPrintFailed);
    // The same CReportEngine is used after two failures, which shows that a refused print does not
    // spoil the object for the next call.
    thrown = Thrown([&] { engine.PrintOut(false, failing, Mode(1), Names("Lab"), -1, -1, 1); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->first, kPreviewFailed);
}

TEST_F(PrintTest, MissingEngineNamesRenderwell) {
    // The unregistered case must come first: RegisterEngine writes to the store of this test, and
    // the entry would still be there in the next round. The second case has a registered class
    // whose program does not exist. Both end in the same code.
    for (const std::optional<std::string>& program :
         {std::optional<std::string>{}, std::optional<std::string>{dir / "no-such-engine"}}) {
        if (program)
            RegisterEngine(*program);
        CReportEngine engine;
        const auto thrown = Thrown([&] {
            engine.PrintOut(true, Layouts() + "\\a.layout", Mode(1), Names("Lab"), -1, -1, 1);
        });
        ASSERT_TRUE(thrown) << program.value_or("not registered");
        EXPECT_EQ(*thrown, std::pair(kEngineNotAvailable, std::string("Renderwell")));
        EXPECT_FALSE(engine.IsCreated());
    }
    EXPECT_TRUE(Calls().empty());
}

// The print commands of the main window, with the sample analysis open.
class PrintCommandTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        ASSERT_TRUE(scales.Register());
        savedDialog = CMainFrame::s_RunPrintDialog;
        savedAsk = CQuantviewDoc::s_AskForSave;
        // Answers the question about saving with No, so that closing the window in TearDown does
        // not wait for a person.
        CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
            return static_cast<int>(CQuantviewDoc::ANSWER_NO);
        };
        docTemplate =
            new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                       RUNTIME_CLASS(CMainFrame), nullptr);
        app.AddDocTemplate(docTemplate);
        // A null path opens a new document without an analysis; the tests rely on that to see the
        // print commands disabled until OpenSample runs.
        doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
        ASSERT_TRUE(doc);
        frame = dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame());
        ASSERT_TRUE(frame);
        app.m_pMainWnd = frame;
    }
    void TearDown() override {
        // The window is closed while the No answer is still installed, and the two static hooks
        // are put back afterwards. The frame is null if SetUp stopped before creating it.
        if (frame && ui::IsWindow(frame->m_hWnd))
            frame->SendMessage(ui::WM_CLOSE);
        app.m_pMainWnd = nullptr;
        CMainFrame::s_RunPrintDialog = savedDialog;
        CQuantviewDoc::s_AskForSave = savedAsk;
        scales.Release();
        PrintTest::TearDown();
    }
    // Writes a small generated spectrum to the temporary folder and opens it through the system
    // form of its path, which turns the empty document into one that can be printed.
    void OpenSample() {
        suite::test::PeptideSpectrumOptions options;
        options.points = 2000;
        options.peptides = 3;
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "sample", suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = platform::fs::ToSystem(dir / "sample/1/fid");
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        doc->OpenAnalysis(fid);
    }
    // Stands in for a menu item and keeps the state a handler sets. It starts as false, so a
    // command that no handler answers counts as disabled.
    struct RecordingCmdUI : ui::CCmdUI {
        void Enable(ui::BOOL on) override { enabled = on != 0; }
        bool enabled = false;
    };
    bool Enabled(ui::UINT id) {
        RecordingCmdUI state;
        state.m_nID = id;
        // Sends the update request along the frame's normal command route, so the answer comes
        // from the same handlers that serve the menu.
        frame->OnCmdMsg(id, ui::CN_UPDATE_COMMAND_UI, &state, nullptr);
        return state.enabled;
    }
    // The print dialog as a person uses it: the layout picked from the list, OK pressed.
    void AnswerDialog(const std::string& layoutTitle) {
        // The hook runs later, when a print command is sent, so the title is captured by value. It
        // stays installed until it is replaced or TearDown restores the saved one.
        CMainFrame::s_RunPrintDialog = [this, layoutTitle](CDlgPrint& dialog) -> intptr_t {
            shownPreview = dialog.m_bPreview != 0;
            // No selection, no page numbers, the program's template, copies in the
            // DEVMODE, no print to file.
            EXPECT_EQ(dialog.m_pd.Flags & 0x14400Cu, 0x14400Cu);
            // The dialog is created without a modal loop, so the test can send it messages from
            // here. If it cannot be created, the result is a cancel and nothing is printed.
            if (!dialog.Create(CDlgPrint::IDD, frame))
                return ui::IDCANCEL;
            auto* layouts = ui::GetDlgItemAs<ui::CComboBox>(&dialog, CDlgPrint::IDC_LAYOUT);
            layouts->SetCurSel(layouts->FindStringExact(-1, layoutTitle.c_str()));
            // Selecting an entry from code sends no notification in Windows, so the dialog would
            // not learn of the choice. The message is built by hand, with the control's id in the
            // low 16 bits and the notification code in the high ones.
            dialog.SendMessage(ui::WM_COMMAND, CDlgPrint::IDC_LAYOUT | (ui::CBN_SELCHANGE << 16),
                               0);
            dialog.SendMessage(ui::WM_COMMAND, ui::IDOK, 0);
            // This destroys the window and not the CDlgPrint object, which belongs to the caller
            // and still holds the choices made.
            dialog.DestroyWindow();
            return ui::IDOK;
        };
    }

    CQuantviewApp app;
    ui::CSingleDocTemplate* docTemplate = nullptr;
    CQuantviewDoc* doc = nullptr;
    CMainFrame* frame = nullptr;
    suite::frames::ScaleControls scales;
    bool shownPreview = false;
    std::function<intptr_t(CDlgPrint&)> savedDialog;
    std::function<int(const std::string&, bool)> savedAsk;
};

TEST_F(PrintCommandTest, PrintAndPreviewGoThroughTheDialogToOneEngine) {
    RegisterEngine();
    // The file names without their extension are the titles that AnswerDialog looks up in the
    // list, so the two have to agree.
    for (const char* title : {"Peptides", "Peptides Landscape"})
        ASSERT_TRUE(platform::fs::WriteFile(dir / ("layouts/" + std::string(title) + ".layout"),
                                            "<layout/>"));
    EXPECT_FALSE(Enabled(CMainFrame::ID_FILE_PRINT)) << "nothing to print without an analysis";
    EXPECT_FALSE(Enabled(CMainFrame::ID_FILE_PRINT_PREVIEW));
    OpenSample();
    EXPECT_TRUE(Enabled(CMainFrame::ID_FILE_PRINT));
    EXPECT_TRUE(Enabled(CMainFrame::ID_FILE_PRINT_PREVIEW));

    // Cancelling comes before any print, while the record is still empty, so an empty list proves
    // that not even the engine was started.
    CMainFrame::s_RunPrintDialog = [](CDlgPrint&) -> intptr_t { return ui::IDCANCEL; };
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_FILE_PRINT, 0);
    EXPECT_TRUE(Calls().empty()) << "a cancelled dialog prints nothing";

    AnswerDialog("Peptides Landscape");
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_FILE_PRINT, 0);
    EXPECT_FALSE(shownPreview);
    AnswerDialog("Peptides");
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_FILE_PRINT_PREVIEW, 0);
    EXPECT_TRUE(shownPreview);
    const std::string printer = ui::DefaultPrinterName();
    // The orientation follows the layout picked: "Peptides Landscape" is printed with 2 and
    // "Peptides" previewed with 1. The one "application" line shows that both commands use the
    // engine held by the frame.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "application",
                           "load " + Layouts() + "\\Peptides Landscape.layout|Peakora",
                           "print 2 " + printer + " -1 -1",
                           "load " + Layouts() + "\\Peptides.layout|Peakora",
                           "preview 1 " + printer,
                       }));
    EXPECT_TRUE(frame->GetReportEngine().IsCreated());
}

TEST_F(PrintCommandTest, DirectPrintUsesTheDefaultPrinterAndTheLayoutsName) {
    RegisterEngine();
    // No dialog answer is set up and no analysis is opened here. The path reaches the engine
    // exactly as given, and "landscape" in lower case gives orientation 2, just as the capitalized
    // title does in the dialog test.
    frame->DoFilePrintDirect("/reports/Overview landscape.layout");
    frame->DoFilePrintDirect("/reports/Overview.layout");
    const std::string printer = ui::DefaultPrinterName();
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "application",
                           "load /reports/Overview landscape.layout|Peakora",
                           "print 2 " + printer + " -1 -1",
                           "load /reports/Overview.layout|Peakora",
                           "print 1 " + printer + " -1 -1",
                       }));
}

} // namespace

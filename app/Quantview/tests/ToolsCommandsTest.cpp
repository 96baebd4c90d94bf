// The Tools menu's hand-overs and test bench on the running frame: the interpretation
// program (a stand-in in another process on this test's own bus) gets method 3, one
// Load1r per root spectrum and method 2, after a changed analysis was saved; the polymer
// program (a program that records its arguments) gets the peak-list path as one
// argument whatever the folder is called; the test library beside the program turns the
// selected spectrum into a child spectrum, while libraries of that name in the current
// folder and the analysis folder stay unloaded.
#include "app/Quantview/commands/ToolsCommands.h"

#include "app/Quantview/tests/CommandTestSupport.h"
#include "app/Quantview/tests/MenuScreenshot.h"

#include "app/Quantview/dialogs/MethodDialogs.h"
#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/Data2D.h"
#include "app/Quantview/tools/QuantviewTools.h"
#include "platform/com/ClassStore.h"
#include "platform/combus/Bus.h"
#include "tests/support/SessionBus.h"

#include <QTimer>

#include <chrono>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using suite::test::WaitForFile;

using namespace VEXA::PEAKORA;
using namespace suite::commands;
using CDerivedDocCommands::CDocCommandTestBase;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IModified;
using VEXA::PELT::ISpectrum;

constexpr ui::UINT kMolbench = 1141, kTestAny = 1146, kTestMakeSpec = 1147, kTestParam = 1148,
                   kChainworks = 1574;

bool OwnBus() {
    static const bool started = suite::test::StartPrivateSessionBus();
    return started;
}

// The state a command's UpdateGUI gives its item.
class CRecordingCmdUI : public ui::CCmdUI {
public:
    void Enable(ui::BOOL on) override { enabled = on != ui::FALSE; }
    bool enabled = false;
};

class ToolsCommands : public RunningFrame {
protected:
    void SetUp() override {
        RunningFrame::SetUp();
        CDocCommandTestBase::s_LibraryFolder.clear();
    }
    void TearDown() override {
        CDocCommandTestBase::s_LibraryFolder.clear();
        RunningFrame::TearDown();
    }
    // A sample opened with its result spectrum (the one the tree shows) selected; the
    // spectrum's key.
    CDataDescriptor OpenWithSpectrumSelected(const std::string& name) {
        Open(WriteSample(name));
        const CDataDescriptorArray analyses = AllAnalyses();
        CDataDescriptorArray spectra;
        doc->GetAllSpectrumDescriptors(analyses[analyses.GetSize() - 1].m_nAnalysisPosition,
                                       spectra);
        CDataDescriptorArray one;
        one.Add(spectra[spectra.GetSize() - 1]);
        Select(one);
        return one[0];
    }
    CPELTPtr<IPKAnalysis> AnalysisOf(const CDataDescriptor& key) {
        return CPELTPtr<IPKAnalysis>(doc->GetAnalysis(key));
    }
    bool Enabled(ui::UINT id) {
        CRecordingCmdUI state;
        state.m_nID = id;
        CCommandFactory::GetCommandFactory()->GetCommand(id)->UpdateGUI(&state);
        return state.enabled;
    }
};

// ---------------------------------------------------------------- Molbench

class MolbenchCommand : public ToolsCommands {
protected:
    void SetUp() override {
        ASSERT_TRUE(OwnBus());
        ToolsCommands::SetUp();
        ASSERT_TRUE(platform::com::Succeeded(platform::combus::Initialize()));
        // Installed as a person has it (the menu runs a command only while it is enabled).
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_MOLBENCH_APPPATH, "",
                                        TOOL_VERSION_2_1);
    }
    void RegisterStandIn() {
        platform::com::ClassRegistration reg;
        reg.clsid = CDerivedDocCommands::CLSID_Molgauge;
        reg.localServer32 = MOLBENCH_STANDIN;
        ASSERT_EQ(platform::com::RegisterClassEntries(reg), platform::com::S_OK);
    }
    std::vector<std::string> Calls() const {
        std::string text;
        platform::fs::ReadFile(record, text);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        platform::fs::RemoveFile(record);
        return lines;
    }
    const std::string record = dir / "molbench-calls";
    suite::test::ScopedEnv recordEnv{"MOLBENCH_STANDIN_RECORD", record};
};

TEST_F(MolbenchCommand, LoadsEachRootAfterMethod3AndSavesAChangedAnalysisFirst) {
    RegisterStandIn();
    const CDataDescriptor key = OpenWithSpectrumSelected("run");
    const CPELTPtr<IPKAnalysis> analysis = AnalysisOf(key);
    const std::string folder = platform::fs::ToSystem(dir / "run");
    const std::string processed = dir / "run/1/pdata/1/1r";
    ASSERT_TRUE(platform::fs::IsFile(processed));
    // Two more roots, in memory only, after the first.
    for (const char* name : {"2", "3"}) {
        const CPELTPtr<ISpectrum> root(analysis->GetItem(0)->Clone());
        root->GetMetaData()->SetName(name);
        analysis->Add(root);
    }
    CPELTPtr<IModified>(analysis)->ResetModified();
    ASSERT_TRUE(platform::fs::RemoveFile(processed));

    // Without changes nothing is saved: the program finds no file.
    Command(kMolbench);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "3",
                           "Load1r " + folder + "\\1\\pdata\\1\\1r missing",
                           "Load1r " + folder + "\\2\\pdata\\1\\1r missing",
                           "Load1r " + folder + "\\3\\pdata\\1\\1r missing",
                           "2",
                       }));
    EXPECT_TRUE(reports.PopUps().empty());

    // A changed analysis is saved before the program is called.
    analysis->GetMetaData()->SetTitle("changed");
    Command(kMolbench);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ("Load1r " + folder + "\\1\\pdata\\1\\1r present", calls[1]);
    EXPECT_FALSE(CPELTPtr<IModified>(analysis)->IsModified());
    EXPECT_TRUE(reports.PopUps().empty());
}

TEST_F(MolbenchCommand, NoProgramToReachIsReported) {
    OpenWithSpectrumSelected("alone");
    Command(kMolbench);
    const auto popUps = reports.PopUps();
    ASSERT_EQ(1u, popUps.size());
    EXPECT_EQ(0xC8200045u, static_cast<uint32_t>(popUps[0].code));
    EXPECT_FALSE(platform::fs::Exists(record));
}

// ---------------------------------------------------------------- Chainworks

TEST_F(ToolsCommands, ChainworksGetsThePeakListPathAsOneArgument) {
    const std::string arguments = dir / "arguments";
    suite::test::ScopedEnv target{"RECORD_ARGUMENTS_FILE", arguments};
    const std::string tool = dir / "chain works";
    ASSERT_TRUE(platform::fs::CopyFile(RECORD_ARGUMENTS_PROGRAM, tool, false));
    ASSERT_EQ(0, chmod(tool.c_str(), 0755));
    const std::string folder = "run \"7\" $(touch x); 'a'";
    const CDataDescriptor key = OpenWithSpectrumSelected(folder);
    EXPECT_FALSE(Enabled(kChainworks)) << "no program registered";
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_CHAINWORKS_APPPATH, "",
                                    platform::fs::ToSystem(tool));
    EXPECT_TRUE(Enabled(kChainworks)) << "one result spectrum, with peaks";
    const CPELTPtr<ISpectrum> result = doc->GetSpectrum(key);
    const CPELTPtr<VEXA::PELT::IPeakList> peaks = result->GetPeakList();
    result->SetPeakList(CPELTPtr<VEXA::PELT::IPeakList>(peaks->Clone()));
    result->GetPeakList()->RemoveAll();
    EXPECT_FALSE(Enabled(kChainworks)) << "a result without peaks";
    result->SetPeakList(peaks);

    Command(kChainworks);
    ASSERT_TRUE(WaitForFile(dir.path(), "arguments"));
    std::string text;
    ASSERT_TRUE(platform::fs::ReadFile(arguments, text));
    EXPECT_EQ(dir / (folder + "/1/pdata/1/peaklist.xml") + std::string(1, '\0'), text);
    EXPECT_FALSE(platform::fs::Exists(dir / "x"));
    EXPECT_TRUE(ui::Headless::Shown().empty());

    // A program that cannot be started is told, once per root spectrum.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_CHAINWORKS_APPPATH, "",
                                    platform::fs::ToSystem(dir / "gone"));
    ui::Headless::Clear();
    Command(kChainworks);
    const auto boxes = ui::Headless::Shown();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Chainworks not found", boxes[0].text);
    EXPECT_NE(0u, boxes[0].type & ui::MB_ICONINFORMATION);
    EXPECT_TRUE(reports.PopUps().empty());
}

// ---------------------------------------------------------------- test library

// The test parameters as a person edits them: the first field set, then OK or Cancel.
class ParameterDialogScript {
public:
    ParameterDialogScript(ui::CWnd& owner, const char* first, int button) {
        QObject::connect(&poll_, &QTimer::timeout, [&owner, first, button, this] {
            auto* dialog = dynamic_cast<CDlgTestParameter*>(owner.GetLastActivePopup());
            if (!dialog || !dialog->IsWindowVisible())
                return;
            poll_.stop();
            dialog->SetDlgItemText(2060, first);
            dialog->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(button, ui::BN_CLICKED), 0);
        });
        poll_.start(20);
    }

private:
    QTimer poll_;
};

class TestLibrary : public ToolsCommands {
protected:
    void SetUp() override {
        ToolsCommands::SetUp();
        // The library beside the test program, held so that its counters stay.
        held = dlopen(QVEXTEST_LIBRARY, RTLD_NOW);
        ASSERT_TRUE(held) << dlerror();
        freeCount = reinterpret_cast<int (*)()>(dlsym(held, "QVExTestFreeCount"));
        ASSERT_TRUE(freeCount);
        ASSERT_EQ(QVEXTEST_LIBRARY, CDocCommandTestBase::GetTestLibraryPath());
    }
    void TearDown() override {
        if (frame)
            EditParameters("0", ui::IDOK); // the parameters are the program's, kept per run
        if (held)
            dlclose(held);
        ToolsCommands::TearDown();
    }
    void EditParameters(const char* first, int button) {
        ParameterDialogScript script(*frame, first, button);
        Command(kTestParam);
    }
    // The spectra of the key's analysis.
    std::vector<CPELTPtr<ISpectrum>> Spectra(const CDataDescriptor& key) {
        return AnalysisOf(key)->Vector();
    }
    void* held = nullptr;
    int (*freeCount)() = nullptr;
};

TEST_F(TestLibrary, TheLibraryBesideTheProgramMakesAChildAndNoneOfThatNameElsewhereLoads) {
    const CDataDescriptor key = OpenWithSpectrumSelected("data");
    const CPELTPtr<ISpectrum> selected = doc->GetSpectrum(key);
    const size_t count = Spectra(key).size();
    // Libraries of the same name in the current folder and in the analysis folders.
    const std::string marker = dir / "decoy-loaded";
    suite::test::ScopedEnv markerEnv{"QVEXTEST_DECOY_MARKER", marker};
    for (const std::string& folder : {dir / "cwd", dir / "data", dir / "data/1"}) {
        platform::fs::CreateDirectories(folder);
        ASSERT_TRUE(platform::fs::CopyFile(QVEXTEST_DECOY_LIBRARY, folder + "/QVExTest.so", false));
    }
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir((dir / "cwd").c_str()));
    const int freedBefore = freeCount();
    Command(kTestAny);
    ASSERT_EQ(0, chdir(previous));

    EXPECT_FALSE(platform::fs::Exists(marker)) << "a library of a data folder was loaded";
    const auto spectra = Spectra(key);
    ASSERT_EQ(count + 1, spectra.size());
    const CPELTPtr<ISpectrum> child = spectra.back();
    EXPECT_EQ(selected.Get(), child->GetParentSpectrum().Get());
    const auto& x = selected->GetData()->GetXData()->Vector();
    const auto& y = selected->GetData()->GetYData()->Vector();
    ASSERT_EQ(x, child->GetData()->GetXData()->Vector());
    const auto& doubled = child->GetData()->GetYData()->Vector();
    ASSERT_EQ(y.size(), doubled.size());
    for (size_t i = 0; i < y.size(); i += 97)
        EXPECT_EQ(2 * y[i], doubled[i]) << i;
    std::string before, after;
    selected->GetMetaData()->GetOperations(before);
    child->GetMetaData()->GetOperations(after);
    EXPECT_EQ(before + ", fnQVExTestAny", after);
    EXPECT_EQ(freedBefore + 1, freeCount()) << "the results go back to the library";
    // The child is in the tree, and the spectrum worked on is selected again.
    const CDataDescriptor childKey = doc->GetSpectrumDescriptor(doc->GetAnalysis(key), child);
    EXPECT_TRUE(frame->GetAnalysisListBarWnd().FindNode(childKey));
    CDataDescriptorArray selection;
    frame->GetAnalysisListBarWnd().GetAllSelectedSpectra(selection, false);
    ASSERT_EQ(1, selection.GetSize());
    EXPECT_EQ(key.m_nSpectrumPosition, selection[0].m_nSpectrumPosition);

    // The other function: the first half of the points.
    Command(kTestMakeSpec);
    ASSERT_EQ(count + 2, Spectra(key).size());
    EXPECT_EQ(x.size() / 2, Spectra(key).back()->GetData()->GetXData()->GetSize());
    EXPECT_TRUE(ui::Headless::Shown().empty());
    EXPECT_TRUE(reports.PopUps().empty());
}

// The ten parameters reach the function; Cancel keeps them; a result of 0 adds nothing,
// success without points adds an empty child.
TEST_F(TestLibrary, ParametersAreKeptAcrossRunsAndTheResultDecides) {
    const CDataDescriptor key = OpenWithSpectrumSelected("params");
    const size_t count = Spectra(key).size();
    EditParameters("1", ui::IDOK);
    Command(kTestAny);
    ASSERT_EQ(count + 1, Spectra(key).size());
    EXPECT_EQ(0u, Spectra(key).back()->GetData()->GetXData()->GetSize());
    EditParameters("2", ui::IDCANCEL);
    Command(kTestAny);
    ASSERT_EQ(count + 2, Spectra(key).size()) << "still the first parameter 1";
    EXPECT_EQ(0u, Spectra(key).back()->GetData()->GetXData()->GetSize());
    EditParameters("2", ui::IDOK);
    Command(kTestAny);
    EXPECT_EQ(count + 2, Spectra(key).size());
    EXPECT_TRUE(reports.PopUps().empty());
}

TEST_F(TestLibrary, AMissingLibraryIsTold) {
    const CDataDescriptor key = OpenWithSpectrumSelected("lonely");
    const size_t count = Spectra(key).size();
    CDocCommandTestBase::s_LibraryFolder = dir / "empty";
    ui::Headless::Clear();
    Command(kTestAny);
    const auto boxes = ui::Headless::Shown();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("External Test Library 'QVExTest.dll' could not be found.\nThis module has to be in "
              "the Quantview application folder.",
              boxes[0].text);
    EXPECT_EQ(count, Spectra(key).size());
    // Only one spectrum selected enables the runs.
    EXPECT_TRUE(Enabled(kTestAny));
    Select(CDataDescriptorArray());
    EXPECT_FALSE(Enabled(kTestAny));
    EXPECT_FALSE(Enabled(kTestMakeSpec));
}

// The Tools menu with its Test sub-menu over the frame, a spectrum selected, as a person
// sees it.
TEST_F(ToolsCommands, ScreenshotOfTheTestMenu) {
    OpenWithSpectrumSelected("shown");
    QMenu* test = nullptr;
    for (QAction* action : OpenMenu("&Tools")->actions())
        if (action->menu() && action->text() == "&Test")
            test = action->menu();
    ASSERT_TRUE(test);
    emit test->aboutToShow();
    for (const char* item : {"Any Spectrum", "Make Profile Spectrum", "Edit Parameters..."})
        EXPECT_TRUE(Item(test, item) && Item(test, item)->isEnabled()) << item;
    ScreenshotOfMenu(*frame, "&Tools", "&Test", "tools-test-menu.png");
}

} // namespace

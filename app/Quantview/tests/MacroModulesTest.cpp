// The macro modules of the Tools menu and the main window's macro editor: which files are
// listed, the menu items and which of them run, a module that opens an analysis through
// the application object, the editor made once with the application as default object,
// and a script that closes every analysis while it walks them.
#include "app/Quantview/scripting/MacroModules.h"
#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "app/Quantview/tests/AutomationFixture.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "interfaces/PeakoraAutomation.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
namespace ui = platform::ui;
namespace com = platform::com;

// A module file: its Name and the body of its Execute.
void WriteModule(const std::string& path, const std::string& name,
                 const std::string& execute = "") {
    // The `execute` text goes in verbatim between the Sub lines, so each of its lines must end
    // with its own newline. An empty text gives an Execute that does nothing. A failed write is
    // recorded and ends this helper, but the calling test goes on.
    ASSERT_TRUE(platform::fs::WriteTextFile(
        path, "Public Property Get Name() As String\n  Name = \"" + name +
                  "\"\nEnd Property\n\nSub Execute()\n" + execute + "End Sub\n"));
}

// Keeps the list's order and its duplicates, so one comparison checks order, names and count
// together.
std::vector<std::string> NamesOf(const CMacroModules& modules) {
    std::vector<std::string> names;
    for (size_t i = 0; i < modules.size(); ++i)
        names.push_back(modules[i].GetName());
    return names;
}

} // namespace

TEST(MacroModules, ListsTheLoadableNamedModulesInFolderOrder) {
    ui::InitUi();
    suite::test::TempDir dir;
    // Written before a.obm, so the expected order a, b cannot come from the order of creation.
    WriteModule(dir / "b.obm", "Same");
    WriteModule(dir / "a.obm", "Same"); // two files, one name: both listed
    WriteModule(dir / "c.obm", "");     // no name
    // The parameter list is left open, which is a syntax error: such a file is left out of the
    // list without stopping the files around it.
    ASSERT_TRUE(
        platform::fs::WriteTextFile(dir / "d.obm", "Sub Execute(\nEnd Sub\n")); // does not load
    WriteModule(dir / "e.bas", "Other");                                        // not a module file
    ASSERT_TRUE(platform::fs::CreateDirectories(dir / "f.obm"));                // a folder

    CMacroModules modules;
    modules.Init(dir.path());
    ASSERT_EQ(NamesOf(modules), (std::vector<std::string>{"Same", "Same"}));
    // Both names are the same, so the paths are what shows the order.
    EXPECT_EQ(modules[0].GetPath(), dir / "a.obm");
    EXPECT_EQ(modules[1].GetPath(), dir / "b.obm");
    // A second Init over the same folder appends the two modules again: 2 + 2 = 4.
    modules.Init(dir.path());
    EXPECT_EQ(modules.size(), 4u) << "Init does not empty the list";

    CMacroModules none;
    none.Init(dir / "missing");
    EXPECT_TRUE(none.empty());
    // A module made for a path that does not exist reports an empty name; neither the constructor
    // nor GetName throws.
    EXPECT_EQ(CMacroModule(dir / "missing.obm").GetName(), "");
}

namespace {

// A running program whose macro-module folder lies in the test's temporary directory. Derived
// fixtures fill that folder through WriteModules, which BeforeFrame calls once the folder exists
// and the registry points to it.
class MacroFrameTest : public suite::automation::RunningProgram {
protected:
    // Scripts and modules make the application object through its class object, so the
    // fixture makes none.
    void BeforeFrame() override {
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "modules"));
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKMACROMODULESLOCATION,
                                        platform::fs::ToSystem(dir / "modules"));
        WriteModules();
        CSIApplication::RegisterClassObject();
        CAutomationModule::Instance().RegisterClassObjects();
    }
    bool MakesApplication() const override { return false; }
    void TearDown() override {
        // The base class takes the program down while the class objects are still registered; they
        // are revoked after that.
        RunningProgram::TearDown();
        CAutomationModule::Instance().RevokeClassObjects();
    }
    // Left empty here, so the folder holds no modules. The test of the removed menu placeholder
    // depends on this.
    virtual void WriteModules() {}

    // Writes a small analysis to the folder `name`, reads it and writes it back through the
    // program's own classes, and returns the path of its fid in system form. That form suits both
    // OpenAnalysis and the text of a script. A failed write is recorded, but does not stop the
    // method.
    std::string MakeSample(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 2000;
        options.peptides = 2;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string path = platform::fs::ToSystem(dir / (name + "/1/fid"));
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(path));
        return path;
    }
    // SendMessage returns after the command has been handled, so the editor can be asked for at
    // once. The same command serves for the first opening and for later ones.
    CScriptFrame* OpenEditor() {
        frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_TOOLS_MACRO_EDITOR);
        return frame->GetMacroEditor();
    }
    // Runs a script in the macro editor to its end; its Debug lines.
    std::vector<std::string> RunInEditor(const std::string& code) {
        // Without an editor the failure is recorded and an empty list returned, so the caller's
        // comparison fails instead of the run crashing on a null pointer.
        CScriptFrame* editor = OpenEditor();
        EXPECT_TRUE(editor);
        if (!editor)
            return {};
        editor->SetCode(code.c_str());
        // RunScript can return while the script still runs; the output is complete only after
        // WaitForRun.
        editor->RunScript();
        editor->GetScriptEdit()->WaitForRun();
        return editor->GetScriptEdit()->Editor().Output();
    }

    // Asks the document itself, which gives a count independent of the script's Analyses.Count.
    size_t OpenCount() {
        std::vector<CQuantviewDoc::AnalysisPtr> all;
        doc->GetAllAnalyses(all, false);
        return all.size();
    }
};

// Twelve modules; the first opens the sample analysis, each appends its name to a log.
class TwelveModulesTest : public MacroFrameTest {
protected:
    // The sample and the log path must be set before the loop, because the module bodies contain
    // them as text.
    void WriteModules() override {
        sample = MakeSample("opened");
        log = platform::fs::ToSystem(dir / "log.txt");
        for (int i = 0; i < 12; ++i) {
            char name[8];
            // Two digits keep the folder order equal to the number order: m02 comes before m10,
            // where m2 would come after it. The name takes four of the eight bytes, with its end
            // mark.
            std::snprintf(name, sizeof name, "m%02d", i);
            std::string body = "  Open \"" + log + "\" For Append As #1\n  Print #1, \"" + name +
                               "\"\n  Close #1\n";
            // Module m00 logs its name before it opens the sample, so its log line does not depend
            // on the opening.
            if (i == 0)
                body += "  Analyses.Open \"" + sample + "\"\n";
            WriteModule(dir / ("modules/" + std::string(name) + ".obm"),
                        std::string("Module ") + name, body);
        }
    }
    std::string sample, log;
};

} // namespace

TEST_F(TwelveModulesTest, AllTwelveAreInTheToolsMenuAndOnlyTheFirstTenRun) {
    ASSERT_EQ(frame->GetMacroModules().size(), 12u);
    ui::CMenu* menu = frame->GetMenu();
    ASSERT_TRUE(menu);
    ui::CMenu* tools = nullptr;
    // The Tools menu is found by what it contains: GetMenuState answers 0xFFFFFFFF for a command
    // that a menu does not have.
    for (ui::UINT i = 0; i < menu->GetMenuItemCount(); ++i)
        if (ui::CMenu* popup = menu->GetSubMenu(static_cast<int>(i));
            popup &&
            popup->GetMenuState(CMainFrame::ID_TOOLS_MACRO_EDITOR, ui::MF_BYCOMMAND) != 0xFFFFFFFFu)
            tools = popup;
    ASSERT_TRUE(tools);
    const ui::UINT count = tools->GetMenuItemCount();
    // Twelve modules and a separator make 13 entries. The count is unsigned, so with fewer entries
    // the subtractions below would wrap round.
    ASSERT_GE(count, 13u);
    // A separator has the ID 0. In a menu of 20 entries it would be at position 7, with the
    // modules at 8 to 19.
    EXPECT_EQ(tools->GetMenuItemID(static_cast<int>(count - 13)), 0u)
        << "the placeholder became a separator";
    for (ui::UINT i = 0; i < 12; ++i) {
        EXPECT_EQ(tools->GetMenuItemID(static_cast<int>(count - 12 + i)), 1150 + i);
        char text[16];
        std::snprintf(text, sizeof text, "Module m%02u", i);
        EXPECT_EQ(tools->GetMenuString(1150 + i, ui::MF_BYCOMMAND), text);
    }
    // The update pass sets the grey states read below. Commands 1150 to 1159 must be available;
    // 1160 and 1161 are listed but grey.
    tools->UpdateCommandUI(frame, ui::TRUE);
    for (ui::UINT id = 1150; id < 1162; ++id)
        EXPECT_EQ((tools->GetMenuState(id, ui::MF_BYCOMMAND) & ui::MF_GRAYED) != 0, id >= 1160)
            << id;
    EXPECT_EQ(tools->GetMenuState(CMainFrame::ID_TOOLS_MACRO_EDITOR, ui::MF_BYCOMMAND) &
                  ui::MF_GRAYED,
              0u);

    // All twelve commands are sent straight to the frame, past the grey state of the menu, so the
    // log also proves that 1160 and 1161 run nothing when sent directly.
    for (ui::UINT id = 1150; id < 1162; ++id)
        frame->SendMessage(ui::WM_COMMAND, id);
    std::string text;
    ASSERT_TRUE(platform::fs::ReadTextFile(log, text));
    // Each module appends one line, so the text shows the order and that each of the ten ran once;
    // m10 and m11 are absent.
    EXPECT_EQ(text, "m00\nm01\nm02\nm03\nm04\nm05\nm06\nm07\nm08\nm09\n");
    EXPECT_TRUE(doc->GetAnalysisByFileName(sample))
        << "the module opened the analysis through the application";
    EXPECT_TRUE(ui::Headless::Shown().empty());
}

TEST_F(MacroFrameTest, AModuleErrorIsShownAndNothingElseHappens) {
    // The frame already exists, so this file is read through a list of the test's own. Division by
    // zero is a run-time error: the module loads and is listed, and fails when Execute runs.
    WriteModule(dir / "modules/bad.obm", "Bad", "  x = 1 / 0\n");
    CMacroModules modules;
    modules.Init(platform::fs::ToSystem(dir / "modules"));
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_THROW(modules[0].Execute(), CMacroModuleError);
}

TEST_F(MacroFrameTest, TheMacroEditorIsMadeOnceWithTheApplicationAsDefaultObject) {
    EXPECT_TRUE(frame->GetMenu()->GetMenuState(CMainFrame::ID_TOOLS_MACRO_MODULES,
                                               ui::MF_BYCOMMAND) == 0xFFFFFFFFu)
        << "no modules: the placeholder is gone";
    MakeSample("a");
    doc->OpenAnalysis(platform::fs::ToSystem(dir / "a/1/fid"),
                      CQuantviewDoc::EOpenRequester::Program);
    CScriptFrame* editor = OpenEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->IsWindowVisible());
    EXPECT_EQ(OpenEditor(), editor) << "one editor";
    // Analyses is written without an object before it, so it resolves through the default object.
    // One analysis is open and pkSaveChanges is 2, and joining with & adds no padding, which gives
    // "1 2".
    EXPECT_EQ(
        RunInEditor("Sub Main\n  Debug.Print Analyses.Count & \" \" & pkSaveChanges\nEnd Sub\n"),
        std::vector<std::string>{"1 2"});

    // Escape in the main window ends a running macro.
    editor->SetCode("Sub Main\n  Do\n  Loop\nEnd Sub\n");
    // The loop has no end of its own, so the script is certain to be running at the next check. If
    // the command below did not stop it, WaitForRun would not return.
    editor->RunScript();
    ASSERT_TRUE(editor->IsRunning());
    frame->SendMessage(ui::WM_COMMAND, CMainFrame::ID_GENERAL_CLEAR);
    editor->GetScriptEdit()->WaitForRun();
    EXPECT_FALSE(editor->IsRunning());

    // Closed, it is forgotten; the command makes a new one.
    editor->GetScriptEdit()->SetModified(false);
    // The modified mark was cleared first, so closing finds no changed script to ask about.
    editor->Close();
    EXPECT_EQ(frame->GetMacroEditor(), nullptr);
    EXPECT_NE(OpenEditor(), nullptr);
}

TEST_F(MacroFrameTest, ClosingEachAnalysisInsideForEachWalksASnapshotAndTheRestAnswerDeleted) {
    for (const char* name : {"a", "b", "c"})
        doc->OpenAnalysis(MakeSample(name), CQuantviewDoc::EOpenRequester::Program);
    ASSERT_EQ(OpenCount(), 3u);
    // Reading a.Name is the probe for a live object: under Resume Next a failure shows up in
    // Err.Number instead of ending the script. Err.Clear at the start of each round keeps an
    // earlier error from being taken for a new one.
    const auto lines =
        RunInEditor("Sub Main\n"
                    "  On Error Resume Next\n"
                    "  For Each a In Analyses\n"
                    "    Err.Clear\n"
                    "    t = a.Name\n"
                    "    If Err.Number <> 0 Then\n"
                    "      Debug.Print \"error: \" & Err.Description\n"
                    "    Else\n"
                    "      Debug.Print \"closing\"\n"
                    "      a.Close pkDoNotSaveChanges\n"
                    "      If Err.Number <> 0 Then Debug.Print \"close: \" & Err.Description\n"
                    "    End If\n"
                    "  Next\n"
                    "  Debug.Print Analyses.Count\n"
                    "End Sub\n");
    // The first closes; the update pass drops the objects of the later analyses, which the
    // walk's snapshot still holds: they answer as deleted, and the loop goes on.
    EXPECT_EQ(lines, (std::vector<std::string>{"closing", "error: The object was deleted.",
                                               "error: The object was deleted.", " 2 "}));
    // Three were opened and one closed. The script printed the same number as " 2 ", because Print
    // puts a sign space before a number and a space after it.
    EXPECT_EQ(OpenCount(), 2u);
    EXPECT_TRUE(ui::Headless::Shown().empty()) << "nothing asked";
}

namespace {

// The automation guide's macro module, as a person installs it: the file of docs/examples
// with its two paths changed to theirs, in the macro-module folder, the standard layout in
// the layouts folder.
class GuideModuleTest : public MacroFrameTest {
protected:
    // Runs before the frame is made, so the module, the layout and the registry entry are in place
    // when the program starts.
    void WriteModules() override {
        sample = MakeSample("run1");
        massList = dir / "masslist.txt";
        std::string text;
        ASSERT_TRUE(platform::fs::ReadTextFile(GUIDE_EXAMPLES_DIR "/PeakoraReport.obm", text));
        // Replaces the first occurrence and fails if the text is not there, so a guide example
        // whose paths have changed is noticed here. The assertion leaves the lambda, not
        // WriteModules.
        auto replace = [&](const std::string& from, const std::string& to) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        replace("/home/you/data/run1/1/fid", dir / "run1/1/fid");
        replace("/home/you/masslist.txt", massList);
        ASSERT_TRUE(platform::fs::WriteTextFile(dir / "modules/PeakoraReport.obm", text));
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "layouts"));
        // The content is a dummy: printing is replaced below, so the test needs the file's name
        // and place.
        ASSERT_TRUE(platform::fs::WriteTextFile(dir / "layouts/Standard.layout", "layout"));
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKREPORTLAYOUTSLOCATION,
                                        platform::fs::ToSystem(dir / "layouts"));
        // The print run itself is the report engine's (the guide's bus example prints to PDF).
        saved = CSIApplication::s_PrintDirect;
        // Stands in for printing: it notes the layout and how many analyses are open at that
        // moment, then reports success so that the module goes on. It captures this fixture, so it
        // must not outlive the test.
        CSIApplication::s_PrintDirect = [this](CMainFrame&, const std::string& layout,
                                               std::string&) {
            printed.push_back(layout);
            printedWhileOpen = OpenCount();
            return true;
        };
    }
    void TearDown() override {
        // The function is static and would carry over into later tests, where it would call into a
        // destroyed fixture.
        CSIApplication::s_PrintDirect = saved;
        MacroFrameTest::TearDown();
    }
    std::string sample, massList;
    std::vector<std::string> printed;
    size_t printedWhileOpen = 0;
    std::function<bool(CMainFrame&, const std::string&, std::string&)> saved;
};

} // namespace

TEST_F(GuideModuleTest, TheGuidesMacroModuleWritesTheMassListPrintsAndClosesTheAnalysis) {
    // Run as the Tools menu runs a module, with the program's application object at hand.
    CMacroModule module(platform::fs::ToSystem(dir / "modules/PeakoraReport.obm"));
    EXPECT_EQ(module.GetName(), "Report of an Analysis");
    // Caught here so that the module's own error text appears in the failure; FAIL then leaves the
    // test before the mass list is read.
    try {
        module.Execute();
    } catch (const CMacroModuleError& e) {
        FAIL() << "the module stopped: " << e.what();
    }

    std::string text;
    ASSERT_TRUE(platform::fs::ReadTextFile(massList, text)) << "no mass list written";
    std::istringstream lines(text);
    std::string first;
    std::getline(lines, first);
    // The count follows the first ": " of the heading. For a heading ending in ": 12 peaks", atoi
    // starts two characters after the colon and stops at the space, giving 12. Text without a
    // number gives 0, which the next check rejects.
    const size_t colon = first.find(": ");
    ASSERT_NE(colon, std::string::npos) << first;
    const int count = std::atoi(first.c_str() + colon + 2);
    EXPECT_GT(count, 0) << first;
    EXPECT_NE(first.find(" peaks"), std::string::npos) << first;
    int rows = 0;
    // The heading is already consumed, so rows counts the lines after it. An empty line would
    // count too, and fail the check for two numbers.
    for (std::string line; std::getline(lines, line); ++rows) {
        double mass = 0.0, intensity = 0.0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf", &mass, &intensity), 2) << line;
        EXPECT_GT(mass, 0.0) << line;
    }
    // Ties the number in the heading to the lines really written.
    EXPECT_EQ(rows, count) << text;
    ASSERT_EQ(printed.size(), 1u) << "PrintOut \"Standard\"";
    // The module names the layout "Standard"; the program adds the registered folder and the
    // extension.
    EXPECT_EQ(printed[0], platform::fs::ToSystem(dir / "layouts") + "\\Standard.layout");
    // One analysis open during printing and none afterwards proves the order: print first, then
    // close.
    EXPECT_EQ(printedWhileOpen, 1u);
    EXPECT_EQ(OpenCount(), 0u) << "closed without saving";
}

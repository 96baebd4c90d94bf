// The outside programs of the Tools menu: when each counts as installed (the registered
// path as it stands, executable, and the version rule only for files with a version
// record of ours), the report designer's command started with separate arguments or a
// running designer brought to the front, and the menu without the tools that are not
// installed.
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "app/Quantview/tools/QuantviewTools.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TopLevelWindows.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using suite::test::WaitForFile;

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
namespace ui = platform::ui;

// The static local runs the start once per process. Later calls return that first result, so a
// failed start stays false and is not tried again.
bool OwnBus() {
    static const bool started = suite::test::StartPrivateSessionBus();
    return started;
}

// Each word must end in a zero byte. For "-nologo\0-nosound\0" the search stops at 7 and then at
// 16, giving two words, and from 17 it finds nothing more. An empty argument is kept as an empty
// word, while bytes after the last zero byte are dropped.
std::vector<std::string> Words(const std::string& record) {
    std::vector<std::string> words;
    for (size_t from = 0, end; (end = record.find('\0', from)) != std::string::npos; from = end + 1)
        words.push_back(record.substr(from, end - from));
    return words;
}

class ToolsTest : public ::testing::Test {
protected:
    // Message boxes are recorded instead of shown. The record is cleared here so that the counts
    // of Shown() in a test cover only its own boxes.
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
    }
    void TearDown() override { ui::Headless::Enable(false); }
    // A copy of a program under another name (executable unless said).
    std::string Copy(const std::string& program, const std::string& name, bool executable = true) {
        const std::string target = dir / name;
        // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(platform::fs::CopyFile(program, target, false));
        // The mode is set outright, so it depends neither on the source program's mode nor on the
        // umask.
        chmod(target.c_str(), executable ? 0755 : 0644);
        return target;
    }
    // The path is stored unchecked, which lets tests register programs that do not exist.
    // Registering the same key again replaces the earlier path.
    static void Register(const std::string& key, const std::string& path) {
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, key, "", path);
    }

    // The order of these three members matters: the registry folder is built from dir, and the
    // variable naming it must be set before app is constructed. Destruction runs in reverse, so
    // app goes first.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
};

TEST_F(ToolsTest, InstalledMeansRegisteredExecutableAndRecentEnoughWhenOurs) {
    // A folder usually has its execute bits set, so a check of permissions alone would accept it.
    platform::fs::CreateDirectories(dir / "folder");
    const std::string plain = RECORD_ARGUMENTS_PROGRAM; // no version record
    struct Case {
        std::string registered;
        bool installed, recentEnough; // any version; at least 2.1
    };
    // A program without a version record passes the 2.1 rule, having nothing to compare. The 10.0
    // entry needs the parts compared as numbers: as text, "10" would sort before "2".
    const std::vector<Case> cases = {
        {"", false, false},
        {dir / "missing", false, false},
        {dir / "folder", false, false},
        {Copy(plain, "not executable", false), false, false},
        {plain, true, true},
        {platform::fs::ToSystem(plain), true, true},  // the system form of the same path
        {Copy(plain, "lower case tool"), true, true}, // as it stands: no upper case, no ".EXE"
        {TOOL_VERSION_2_0, true, false},
        {TOOL_VERSION_2_1, true, true},
        {TOOL_VERSION_10_0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsProgramInstalled(c.registered), c.installed) << c.registered;
        EXPECT_EQ(IsProgramInstalled(c.registered, 2, 1), c.recentEnough) << c.registered;
    }
    // Both keys get the same 2.0 file, so the differing answers below come from each tool's own
    // rule and not from the file.
    Register(SUBKEY_MOLBENCH_APPPATH, TOOL_VERSION_2_0);
    Register(SUBKEY_CHAINWORKS_APPPATH, TOOL_VERSION_2_0);
    EXPECT_FALSE(app.IsMolbenchInstalled()) << "Molbench needs 2.1";
    EXPECT_TRUE(app.IsChainworksInstalled());
    // Only the registered path changes, and the same app object must now answer differently, so an
    // answer kept from the first query would fail here.
    Register(SUBKEY_MOLBENCH_APPPATH, TOOL_VERSION_2_1);
    EXPECT_TRUE(app.IsMolbenchInstalled());
    EXPECT_FALSE(app.IsLayoutsmithInstalled());
}

TEST_F(ToolsTest, DesignerStartsFromItsPathAsItStandsWithSeparateArguments) {
    const std::string record = dir / "arguments";
    suite::test::ScopedEnv target{"RECORD_ARGUMENTS_FILE", record};
    // The name holds a quote, spaces and a command substitution, which a shell would split or
    // expand. The record is written only if the path reaches the start whole.
    Register(SUBKEY_LAYOUTSMITH_APPPATH, Copy(RECORD_ARGUMENTS_PROGRAM, "lay'out $(touch x) tool"));
    app.OnToolsLayoutsmith();
    // The program runs as its own process, so its record may not exist yet when the command
    // returns.
    ASSERT_TRUE(WaitForFile(dir.path(), "arguments"));
    std::string text;
    ASSERT_TRUE(platform::fs::ReadFile(record, text));
    // Options passed as one joined string would come back as a single word.
    EXPECT_EQ(Words(text), (std::vector<std::string>{"-nologo", "-nosound"}));
    EXPECT_FALSE(platform::fs::Exists(dir / "x"));
    EXPECT_TRUE(ui::Headless::Shown().empty());
}

TEST_F(ToolsTest, DesignerThatCannotStartIsReported) {
    Register(SUBKEY_LAYOUTSMITH_APPPATH, dir / "gone");
    app.OnToolsLayoutsmith();
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_EQ(ui::Headless::Shown()[0].text,
              "The Layoutsmith could not be started.\n\nPlease check your installation.");
    // The mask keeps the icon bits and drops the button bits in the low four.
    EXPECT_EQ(ui::Headless::Shown()[0].type & 0xF0, ui::MB_ICONINFORMATION);
}

TEST_F(ToolsTest, RunningDesignerComesToTheFrontInsteadOfASecondStart) {
    ASSERT_TRUE(OwnBus());
    Register(SUBKEY_LAYOUTSMITH_APPPATH, Copy(RECORD_ARGUMENTS_PROGRAM, "designer"));
    // The check starts at -1, so the 0 expected below proves that SetCheck was called.
    struct RecordingCmdUI : ui::CCmdUI {
        void Enable(ui::BOOL on) override { enabled = on != 0; }
        void SetCheck(int value) override { check = value; }
        bool enabled = false;
        int check = -1;
    } state;
    app.OnUpdateToolsLayoutsmith(&state);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.check, 0);

    ui::CWnd designer;
    ASSERT_TRUE(designer.CreateEx(0, "Layoutsmith", "Layoutsmith", ui::WS_OVERLAPPEDWINDOW,
                                  ui::CRect{0, 0, 300, 200}, nullptr, 0));
    ASSERT_TRUE(ui::PublishTopLevelWindow(&designer));
    app.OnUpdateToolsLayoutsmith(&state);
    EXPECT_EQ(state.check, 1) << "checked while the designer runs";
    // A start would fail here (the program is gone) and say so: nothing is started.
    Register(SUBKEY_LAYOUTSMITH_APPPATH, dir / "gone");
    // The window was created without the visible style. Confirming that it is still hidden ties
    // its later appearance to the command.
    ASSERT_FALSE(designer.IsWindowVisible());
    app.OnToolsLayoutsmith();
    EXPECT_TRUE(designer.IsWindowVisible()) << "brought to the front";
    EXPECT_TRUE(ui::Headless::Shown().empty());
    // Withdrawn before it is destroyed, while the handle still names a live window.
    ui::WithdrawTopLevelWindow(designer.m_hWnd);
    designer.DestroyWindow();
}

TEST_F(ToolsTest, MenuOffersOnlyInstalledTools) {
    Register(SUBKEY_CHAINWORKS_APPPATH, TOOL_VERSION_2_0);
    Register(SUBKEY_MOLBENCH_APPPATH, TOOL_VERSION_2_0); // too old
    // The frame's spectrum views make their scales from the control library.
    suite::frames::ScaleControls scales;
    ASSERT_TRUE(scales.Register());
    auto* docTemplate =
        new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                   RUNTIME_CLASS(CMainFrame), nullptr);
    app.AddDocTemplate(docTemplate);
    auto* doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
    ASSERT_TRUE(doc);
    auto* frame = dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame());
    ASSERT_TRUE(frame && frame->GetMenu());
    const ui::CMenu& menu = *frame->GetMenu();
    // GetMenuState returns all bits set for a command the menu does not hold.
    constexpr ui::UINT kNone = 0xFFFFFFFFu;
    // Layoutsmith is missing because it was never registered, and Molbench because 2.0 is below
    // its minimum. Chainworks stays with that same file, as it has no minimum.
    EXPECT_EQ(menu.GetMenuState(CQuantviewApp::ID_TOOLS_LAYOUTSMITH, ui::MF_BYCOMMAND), kNone);
    EXPECT_EQ(menu.GetMenuState(CQuantviewApp::ID_TOOLS_MOLBENCH, ui::MF_BYCOMMAND), kNone);
    EXPECT_NE(menu.GetMenuState(CQuantviewApp::ID_TOOLS_CHAINWORKS, ui::MF_BYCOMMAND), kNone);
    EXPECT_NE(menu.GetMenuState(1144, ui::MF_BYCOMMAND), kNone) << "the rest of Tools stays";
    // The frame closes before the controls are released, because its views use them.
    frame->SendMessage(ui::WM_CLOSE);
    scales.Release();
}

} // namespace

// The designer program as it starts: what the switches decide, the frame with its menus,
// bars and server popups, the sounds and the splash, the registration switches that end
// it, File Open in the layouts folder, and a layout made by commands and mouse input in
// the program's frame that survives save, close and reopen byte for byte.
#include "reporting/designer/program/LayoutsmithApp.h"

#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"
#include "reporting/designer/CompPropPages.h"
#include "reporting/designer/CompPropSheet.h"
#include "reporting/designer/LayoutsmithView.h"
#include "reporting/designer/LayoutsmithViewport.h"
#include "reporting/designer/MainFrm.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "tests/support/DiagramSamples.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace platform::ui;
using namespace platform::diagram;
using namespace VEXA::REPORT;
using namespace VEXA::LAYOUTSMITH;
using namespace suite::test;

namespace {

// The name under which SetUp lists the second component server; its display name "Three" is the
// title of its menu popup.
constexpr const char* kThree = "{7E57C0DE-0000-4000-8000-000000000011}";

// The titles in menu order, with their "&" marks. A null menu gives an empty list, so a comparison
// fails instead of crashing.
std::vector<std::string> MenuTitles(const CMenu* menu) {
    std::vector<std::string> titles;
    for (UINT i = 0; menu && i < menu->GetMenuItemCount(); ++i)
        titles.push_back(menu->GetMenuString(i, MF_BYPOSITION));
    return titles;
}

// The sub-menu under the entry with exactly this title, "&" included. A null menu or an unknown
// title gives null, so a test can assert on the result.
const CMenu* Popup(const CMenu* menu, const std::string& title) {
    for (UINT i = 0; menu && i < menu->GetMenuItemCount(); ++i)
        if (menu->GetMenuString(i, MF_BYPOSITION) == title)
            return menu->GetSubMenu(static_cast<int>(i));
    return nullptr;
}

constexpr const char* kAppPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Layoutsmith.exe";

std::string RegistryDefault(const char* path,
                            platform::registry::HKEY root = platform::registry::HKEY_CLASSES_ROOT) {
    namespace reg = platform::registry;
    reg::HKEY key = nullptr;
    // A missing key gives "(missing)", which keeps it apart from a key whose default value is
    // absent or empty; that one gives "".
    if (reg::OpenKey(root, path, reg::KEY_READ, &key) != 0)
        return "(missing)";
    // The buffer is zeroed and its last byte is never offered to the query, so the text is
    // terminated whatever was stored.
    char buffer[1024] = {};
    uint32_t type = 0, size = sizeof buffer - 1;
    reg::QueryValue(key, nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &size);
    reg::CloseKey(key);
    return buffer;
}

// One call of the sound player as the fixture recorded it; wait tells the closing sound from the
// start sound.
struct SoundCall {
    std::string event, file;
    bool wait;
};

// Runs the real application object inside the test process, with a registry prepared by the base
// fixture. A test calls Start with switches, drives the frame by messages and may call End itself
// to look at what closing did. After End it can put a new object into app_ for another start.
class LayoutsmithAppTest : public ReportTestRegistry {
protected:
    // The base fixture goes first because the entries below are written into the registry it
    // prepares. The component servers have to be listed before Start, since InitInstance loads
    // them from there.
    void SetUp() override {
        ReportTestRegistry::SetUp();
        Headless::Enable();
        VEXA::KIV::WINGENERIC::CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        ASSERT_TRUE(key.SetStringValue(kThree, "Three"));
        // A sound scheme that names both event sounds, so a start that plays them shows.
        VEXA::KIV::WINGENERIC::CRegistry user;
        ASSERT_TRUE(user.Connect(platform::registry::HKEY_CURRENT_USER));
        for (const char* event : {"Vexa-Open", "Vexa-Close"}) {
            const std::string path =
                std::string("AppEvents\\Schemes\\Apps\\.Default\\") + event + "\\.Current";
            ASSERT_TRUE(user.Create(path.c_str()));
            // The sound files are only named, not created: the player installed below records the
            // call and opens nothing.
            ASSERT_TRUE(user.SetStringValue("", ((dir_ / event) + ".wav").c_str()));
        }
        CLayoutsmithApp::SetSoundPlayer(
            [this](const std::string& event, const std::string& file, bool wait) {
                sounds_.push_back({event, file, wait});
            });
        app_ = std::make_unique<CLayoutsmithApp>();
    }
    // End comes first, because it may still play the closing sound through the player. The player
    // refers to this fixture, so it is removed before the fixture goes away.
    void TearDown() override {
        End();
        CLayoutsmithApp::SetSoundPlayer(nullptr);
        ReportTestRegistry::TearDown();
    }
    BOOL Start(const std::vector<std::string>& args) {
        app_->SetCommandLine(args);
        // Set before InitInstance and not from its result: a registration start returns FALSE but
        // has already made a frame, which End must clean up.
        started_ = true;
        return app_->InitInstance();
    }
    // Does what the end of the program does, and does nothing when called again, because app_ is
    // empty afterwards. Tests that call it themselves are therefore still torn down normally.
    void End() {
        if (!app_)
            return;
        if (started_) {
            for (CDocTemplate* t : app_->GetDocTemplates())
                for (CDocument* d : t->GetDocuments())
                    d->SetModifiedFlag(FALSE);
            // The frame goes first, not as the main window: its quit message would end
            // the modal loops of the next tests.
            CWnd* frame = app_->m_pMainWnd;
            app_->CloseAllDocuments(TRUE);
            app_->m_pMainWnd = nullptr;
            if (frame && IsWindow(frame->m_hWnd))
                frame->DestroyWindow();
            // The main window is already null, so ExitInstance skips its window part but still
            // plays the closing sound and releases the component servers.
            app_->ExitInstance();
        }
        // Messages still waiting are handled while the application object exists; only then is it
        // deleted.
        PumpMessages();
        app_.reset();
    }
    // Null before a start and whenever the main window is no CMainFrame; the two helpers below
    // build on that and pass the null on.
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app_->m_pMainWnd); }
    CLayoutsmithDoc* ActiveDoc() const {
        return Frame() ? dynamic_cast<CLayoutsmithDoc*>(Frame()->GetActiveDocument()) : nullptr;
    }
    CODViewport* Canvas() const { return ActiveDoc() ? ActiveDoc()->GetFirstViewport() : nullptr; }
    // A command as a menu item, button or key sends it to the frame.
    void Command(UINT id) { Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // Takes a point of the page, converts it to canvas pixels and presses and releases there. Both
    // messages carry the same point, so it counts as a click and not as a drag.
    void Click(ODPoint at) {
        const CPoint p = Canvas()->ModelToDevice(at);
        Canvas()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        Canvas()->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // The state the menu item shows after the update of its popup, as when it opens.
    UINT MenuState(UINT id) {
        // Searches the menu depth first. 0xFFFFFFFF means not found, the same value a menu gives
        // for the state of an unknown id; it has every bit set, so a check that an item is not
        // grayed also fails when the item is missing.
        std::function<UINT(CMenu*)> find = [&](CMenu* menu) -> UINT {
            for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
                if (CMenu* sub = menu->GetSubMenu(static_cast<int>(i))) {
                    if (const UINT state = find(sub); state != 0xFFFFFFFF)
                        return state;
                } else if (menu->GetMenuItemID(static_cast<int>(i)) == id) {
                    // The popup that holds the item is updated first, since the gray state is only
                    // worked out at that moment; reading it straight away would give the state of
                    // an earlier update.
                    menu->UpdateCommandUI(Frame(), TRUE);
                    return menu->GetMenuState(id, MF_BYCOMMAND);
                }
            }
            return 0xFFFFFFFF;
        };
        return find(Frame()->GetMenu());
    }

    std::unique_ptr<CLayoutsmithApp> app_;
    // Tells End whether there is anything to shut down; an application object that was never
    // started is just deleted.
    bool started_ = false;
    std::vector<SoundCall> sounds_;
};

} // namespace

// Each row names the switches and the four decisions expected of them. The rows cover both
// prefixes, "-" and "/", and mixed letter case. Registration and object-layer starts must turn off
// sound and splash without being told to.
TEST(LayoutsmithStart, SwitchesInAnyCaseDecideSoundSplashAndRegistering) {
    struct Case {
        std::vector<std::string> args;
        bool byCom, registering, sound, splash;
    };
    for (const Case& c : std::vector<Case>{
             {{}, false, false, true, true},
             {{"-nologo", "-nosound"}, false, false, false, false},
             {{"/NOLOGO"}, false, false, true, false},
             {{"-nOsOuNd"}, false, false, false, true},
             {{"-Register"}, false, true, false, false},
             {{"/regserver"}, false, true, false, false},
             {{"-UNREGISTER"}, false, true, false, false},
             {{"-Unregserver"}, false, true, false, false},
             {{"-Embedding"}, true, false, false, false},
             {{"/Automation"}, true, false, false, false},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CCommandLineInfoEx command;
        ParseCommandLine(c.args, command);
        const StartPlan plan = PlanStart(command);
        EXPECT_EQ(plan.byCom, c.byCom);
        EXPECT_EQ(plan.registering, c.registering);
        EXPECT_EQ(plan.sound, c.sound);
        EXPECT_EQ(plan.splash, c.splash);
    }
    EXPECT_EQ(SplashBitmapFor(1u << 24), 130u);
    // 257 and 256 sit on either side of the limit: 256 colours still get the 16-colour picture.
    EXPECT_EQ(SplashBitmapFor(257), 130u);
    EXPECT_EQ(SplashBitmapFor(256), 131u);
    EXPECT_EQ(SplashBitmapFor(16), 131u);
}

// Covers the state right after a quiet start: window, title, first layout, menus, server bars,
// prompts and button pictures, and then the change of menu when the last layout is closed.
TEST_F(LayoutsmithAppTest, StartedAsTheMainProgramStartsItShowsTheFrameWithoutSplashOrSound) {
    ASSERT_TRUE(Start({"-nologo", "-nosound"})) << testing::PrintToString(Headless::Shown().size());
    EXPECT_EQ(app_->GetSplash(), nullptr);
    // The sound scheme from SetUp names both events, so an empty list shows that the switch worked
    // and not merely that no sound was configured.
    EXPECT_TRUE(sounds_.empty());
    EXPECT_TRUE(Headless::Shown().empty()) << Headless::Shown().front().text;
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    PumpMessages();
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->GetTitle(), "Korvane Lumetrix Layoutsmith");
    EXPECT_EQ(GetDesignerComponentManager(), &app_->GetComponentManager());
    EXPECT_NE(RegistryDefault(kAppPath, platform::registry::HKEY_LOCAL_MACHINE), "(missing)")
        << "the first start names the program for the main program";
    // An empty layout is open, in its own window.
    CLayoutsmithDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    // The layout opened by a start without a file name is empty but already has its page size.
    EXPECT_EQ(doc->GetModel().GetChildCount(), 0u);
    EXPECT_EQ(doc->GetModel().GetExtent(), (ODPoint{2100, 2794}));
    EXPECT_NE(dynamic_cast<CChildFrame*>(frame->MDIGetActive()), nullptr);
    EXPECT_EQ(doc->GetTitle(), "Report1");

    // The layout menu with the popup of the server that has menu entries before "&Window".
    EXPECT_EQ(MenuTitles(frame->GetMenu()),
              (std::vector<std::string>{"&File", "&Edit", "&View", "&Three", "&Window", "&Help"}));
    // The menu bar the toolkit shows carries the same titles.
    auto* bar = frame->GetQWidget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    QStringList shown;
    // Hidden actions are left out, so the joined titles are what a person sees in the bar.
    for (QAction* a : bar->actions())
        if (a->isVisible())
            shown << a->text();
    EXPECT_EQ(shown.join(",").toStdString(), "&File,&Edit,&View,&Three,&Window,&Help");
    for (QAction* a : bar->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // Only the server that has menu entries gets a popup; the other server takes part through its
    // toolbar alone.
    const CMenu* three = Popup(frame->GetMenu(), "&Three");
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(three->GetMenuItemCount(), 2u);
    EXPECT_EQ(three->GetMenuItemID(0), 3001u);
    EXPECT_EQ(three->GetMenuItemID(1), 3002u);
    EXPECT_EQ(three->GetMenuString(3002, MF_BYCOMMAND), "&About the server");
    // The frame's own menu carries the same popup, before "&Help".
    EXPECT_EQ(MenuTitles(frame->m_hMenuDefault),
              (std::vector<std::string>{"&File", "&View", "&Three", "&Help"}));
    EXPECT_EQ(Popup(frame->m_hMenuDefault, "&Three")->GetMenuItemID(0), 3001u);

    // One bar per server: Nine's buttons 2000-2008, Three's 2009-2011, prompts by server.
    ASSERT_EQ(frame->GetServerBars().size(), 2u);
    // The ids run on from one server to the next: the first server's ninth button has 2008, so the
    // second server starts at 2009.
    EXPECT_EQ(frame->GetServerBars()[0]->GetItemID(8), 2008u);
    EXPECT_EQ(frame->GetServerBars()[1]->GetItemID(0), 2009u);
    EXPECT_EQ(frame->GetServerBars()[1]->GetCount(), 3);
    std::string prompt;
    // 2010 is the second button of the second server, hence component 1 of server 1 in the
    // expected text.
    frame->GetMessageString(2010, prompt);
    EXPECT_EQ(prompt,
              "Three: " + app_->GetComponentManager().GetComponentDLLs()[1].m_components[1].m_name);

    // Every button of the fixed bars shows its picture and names its command in its tip.
    for (UINT barId :
         {CMainFrame::kStandardBar, CMainFrame::kZoomBar, CMainFrame::kDrawingBar,
          CMainFrame::kAlignmentBar, CMainFrame::kNudgeBar, CMainFrame::kStructureBar,
          CMainFrame::kLayoutBar, CMainFrame::kCanvasBar, CMainFrame::kComponentsBar}) {
        CToolBar& bar = frame->GetFixedBar(barId);
        ASSERT_EQ(static_cast<UINT>(bar.GetDlgCtrlID()), barId);
        // An id of 0 is a separator, which has neither picture nor tip.
        for (UINT id : bar.GetButtons())
            if (id != 0) {
                EXPECT_TRUE(bar.HasButtonImage(id)) << barId << " " << id;
                EXPECT_FALSE(bar.GetToolTipText(id).empty()) << barId << " " << id;
            }
        EXPECT_LE(bar.GetButtonSize().cy, 30) << "image buttons, not text ones";
    }
    EXPECT_EQ(frame->GetFixedBar(CMainFrame::kComponentsBar).GetToolTipText(32773), "Page Footer");

    // Closing the last layout shows the frame's own menu.
    doc->OnCloseDocument();
    // Lets messages left over from the closing arrive before the menu is looked at.
    PumpMessages();
    EXPECT_EQ(MenuTitles(frame->GetMenu()),
              (std::vector<std::string>{"&File", "&View", "&Three", "&Help"}));
}

// The opposite of the quiet start: without switches the splash is up together with the frame, and
// each sound is played once, at its own end of the run.
TEST_F(LayoutsmithAppTest, WithoutSwitchesTheSplashShowsAndBothSoundsPlay) {
    ASSERT_TRUE(Start({}));
    CWnd* splash = app_->GetSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->IsWindowVisible());
    CRect r;
    splash->GetWindowRect(&r);
    // The size of the picture that SplashPicture draws, so the window takes its size from the
    // bitmap.
    EXPECT_EQ(r.Width(), 480);
    EXPECT_EQ(r.Height(), 360);
    // Which of the two pictures is chosen depends on the colours of the screen the test runs on,
    // so both are accepted.
    EXPECT_TRUE(app_->SplashBitmap() == 130u || app_->SplashBitmap() == 131u);
    EXPECT_TRUE(Frame()->IsWindowVisible()) << "the splash does not hold the start up";
    ASSERT_EQ(sounds_.size(), 1u);
    EXPECT_EQ(sounds_[0].event, "Vexa-Open");
    EXPECT_EQ(sounds_[0].file, dir_ / "Vexa-Open.wav");
    EXPECT_FALSE(sounds_[0].wait) << "the start sound plays while start-up goes on";
    // Ended here and not in TearDown, so that the closing sound can be checked.
    End();
    ASSERT_EQ(sounds_.size(), 2u);
    EXPECT_EQ(sounds_[1].event, "Vexa-Close");
    EXPECT_TRUE(sounds_[1].wait) << "the close sound is waited for";
}

// The sound switch alone leaves the splash on, which shows that the two switches are independent
// of each other.
TEST_F(LayoutsmithAppTest, NoSoundInAnyCaseKeepsSilentButShowsTheSplash) {
    ASSERT_TRUE(Start({"-NoSound"}));
    EXPECT_NE(app_->GetSplash(), nullptr);
    End();
    EXPECT_TRUE(sounds_.empty());
}

TEST_F(LayoutsmithAppTest, RegistrationSwitchesRegisterTheLayoutTypeAndEndWithoutWindow) {
    EXPECT_FALSE(Start({"-REGISTER"}));
    EXPECT_EQ(app_->GetSplash(), nullptr);
    // The shell command runs after the frame has been made, so a registering start does have a
    // frame; what counts is that it was never shown.
    ASSERT_NE(Frame(), nullptr);
    EXPECT_FALSE(Frame()->IsWindowVisible());
    EXPECT_EQ(RegistryDefault(".layout"), "Vexa.Layoutsmith.Document");
    EXPECT_EQ(RegistryDefault("Vexa.Layoutsmith.Document"), "Report Document");
    // The quoted "%1" keeps a file name with blanks together as one argument when a file manager
    // opens a layout.
    EXPECT_NE(RegistryDefault("Vexa.Layoutsmith.Document\\shell\\open\\command").find("\"%1\""),
              std::string::npos);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The program being run is the test itself, so the registered path must be the test's own
    // executable.
    EXPECT_EQ(RegistryDefault(kAppPath, platform::registry::HKEY_LOCAL_MACHINE), self);
    End();
    EXPECT_TRUE(sounds_.empty());

    // End has deleted the first application object; the unregistering start needs a new one. The
    // entries written above are still there for it to remove.
    app_ = std::make_unique<CLayoutsmithApp>();
    // Earlier messages are dropped, so the count of one below belongs to the unregistering start.
    Headless::Clear();
    EXPECT_FALSE(Start({"/unregserver"}));
    EXPECT_EQ(RegistryDefault(".layout"), "(missing)");
    EXPECT_EQ(RegistryDefault("Vexa.Layoutsmith.Document"), "(missing)");
    // This entry goes only because it names the running program; an entry with another path would
    // have been left alone.
    EXPECT_EQ(RegistryDefault(kAppPath, platform::registry::HKEY_LOCAL_MACHINE), "(missing)");
    ASSERT_EQ(Headless::Shown().size(), 1u);
    EXPECT_EQ(Headless::Shown()[0].text,
              "The registration entries of Layoutsmith have been removed.");
}

// Runs the built program as its own process, because only that shows the exit code: InitInstance
// returns FALSE here, and the code must still be 0.
TEST_F(LayoutsmithAppTest, TheProgramEndsWithZeroAfterARegistrationSwitch) {
    for (const char* sw : {"-Register", "/unregister"}) {
        SCOPED_TRACE(sw);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Unregistering shows a message box and nobody is there to answer it, so the program is
        // run headless and without a screen.
        env.insert("KORVANE_UI_HEADLESS", "1");
        program.setProcessEnvironment(env);
        program.start(LAYOUTSMITH_PROGRAM, {sw});
        // Two minutes is the limit for a hanging program, not an expected duration.
        ASSERT_TRUE(program.waitForFinished(120000)) << "the program ends by itself";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
    EXPECT_EQ(RegistryDefault(".layout"), "(missing)") << "the second start removed it again";
}

// The designer started from the build tree before the main program ever ran: it names the
// suite's layouts folder in the user's data folder, with the shipped layouts copied there, as
// the main program's first start does; a folder a person named stays.
TEST_F(LayoutsmithAppTest, AFirstStartNamesTheLayoutsFolderWithTheShippedLayouts) {
    namespace fs = platform::fs;
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    // Reads the raw registry entry and not LayoutsFolder, which would fall back to another folder
    // and hide a missing entry.
    const auto layoutsValue = [] {
        return CRegistryHelper::GetStringValue(
            CRegistryHelper::eLocalMachine, VEXA::PEAKORA::SUBKEY_HKLMPKLOCATIONS,
            VEXA::PEAKORA::ENTRY_PKREPORTLAYOUTSLOCATION, "", false);
    };
    // The start writes the folder only when none is named, so the test means nothing unless the
    // entry is empty beforehand.
    ASSERT_EQ(layoutsValue(), "");
    const std::string data = dir_ / "data";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KORVANE_UI_HEADLESS", "1");
    // Moves the user's data folder into the test's own directory, so the copied layouts do not
    // land in the home of whoever runs the test.
    env.insert("XDG_DATA_HOME", QString::fromStdString(data));
    program.setProcessEnvironment(env);
    program.start(LAYOUTSMITH_PROGRAM, {"-nologo", "-nosound"});
    ASSERT_TRUE(program.waitForStarted(60000));
    // The value is written during the start; the program's end is the other way out.
    for (int waited = 0; layoutsValue().empty() && waited < 1200; ++waited)
        if (program.waitForFinished(100))
            break;
    // The loop above looks every 100 ms, up to 1200 times, so it gives up after about two minutes.
    // It also stops when the program ends early, and the value is then read one last time.
    const std::string named = layoutsValue();
    // A normal start stays in its message loop, so the program has to be ended from outside once
    // the value is known.
    program.kill();
    program.waitForFinished(60000);
    const std::string folder = data + "/korvane-lumetrik/Report Layouts";
    EXPECT_EQ(named, fs::ToSystem(folder)) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::IsFile(folder + "/Standard.layout")) << "the shipped standard layout";
}

TEST_F(LayoutsmithAppTest, FileOpenStartsInTheReportLayoutsFolderAndLeavesTheCurrentFolder) {
    ASSERT_TRUE(Start({"-nologo", "-nosound"}));
    CLayoutsmithDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    const std::string path = dir_ / "opened.layout";
    // The file is saved and its document closed first, so the layout found open later can only
    // have come from the dialog.
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    doc->OnCloseDocument();
    PumpMessages();

    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The current folder is moved to a known place before the dialog and compared after it; a
    // dialog that changed it would break relative names given later.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // The dialog is modal, so its answer has to be queued before the command that opens it.
    Headless::PushDialogAnswer(IDOK, path);
    Command(57601);
    const auto dialogs = Headless::ShownDialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().kind, "open");
    // The dialog reports its folder in native form, so the program's folder is converted before
    // the two are compared.
    EXPECT_EQ(dialogs.back().initial, platform::fs::ToNative(LayoutsFolder()).value_or("?"));
    EXPECT_NE(dialogs.back().initial.find("Report Layouts"), std::string::npos);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_EQ(std::string(after), dir_.path());
    // The folder belongs to the whole process and is put back for the tests that follow.
    ASSERT_EQ(chdir(before), 0);
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);
    ASSERT_NE(app_->m_pRecentFileList, nullptr);
    // An opened layout goes to the top of the recent files.
    EXPECT_EQ((*app_->m_pRecentFileList)[0], path);

    // A layout dropped on the frame opens as well.
    const std::string dropped = dir_ / "dropped.layout";
    ASSERT_TRUE(platform::fs::CopyFile(path, dropped, false));
    // The drop message carries a pointer to this list. It is sent and not posted, so the list is
    // still alive while the frame reads it.
    const std::vector<std::string> files{dropped};
    EXPECT_TRUE(Frame()->GetExStyle() & WS_EX_ACCEPTFILES);
    Frame()->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(ActiveDoc()->GetPathName(), dropped);

    // Once the suite's layouts location is registered, the designer starts where the main
    // program's print dialog looks.
    VEXA::KIV::WINGENERIC::CRegistryHelper::SetStringValue(
        VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine,
        VEXA::PEAKORA::SUBKEY_HKLMPKLOCATIONS, VEXA::PEAKORA::ENTRY_PKREPORTLAYOUTSLOCATION,
        platform::fs::ToSystem(dir_ / "suite layouts"));
    // The stored entry has no trailing separator; LayoutsFolder adds the backslash.
    EXPECT_EQ(LayoutsFolder(), platform::fs::ToSystem(dir_ / "suite layouts") + "\\");
    // A new layout's Save As asks there.
    ASSERT_TRUE(platform::fs::CreateDirectories(dir_ / "suite layouts"));
    Command(57600);
    Headless::Clear();
    // Cancelled, because only the folder the dialog proposes matters here and nothing should be
    // saved.
    Headless::PushDialogAnswer(IDCANCEL);
    Command(ID_FILE_SAVE);
    ASSERT_FALSE(Headless::ShownDialogs().empty());
    EXPECT_EQ(Headless::ShownDialogs().back().kind, "save");
    // A search that may match only at position 0 is a test for the beginning: the proposed name
    // must start with the suite's folder.
    EXPECT_EQ(Headless::ShownDialogs().back().initial.rfind(dir_ / "suite layouts/", 0), 0u)
        << Headless::ShownDialogs().back().initial;
}

TEST_F(LayoutsmithAppTest, ALayoutNamedOnTheCommandLineOpensInEveryPathForm) {
    // A layout with one rectangle, in a folder with a blank, as the print dialog's button
    // and a file manager name it.
    ASSERT_TRUE(platform::fs::CreateDirectories(dir_ / "my layouts"));
    const std::string path = dir_ / "my layouts/x.layout";
    ASSERT_TRUE(Start({"-nologo", "-nosound"}));
    // One rectangle is enough to tell the saved layout from the empty one that a start opens when
    // it fails to recognise the file name.
    ActiveDoc()->GetModel().AppendChild(FilledRect({100, 100, 500, 300}, RGB(255, 0, 0)));
    ASSERT_TRUE(ActiveDoc()->DoSave(path.c_str()));
    End();
    // Builds the drive-letter form of the same file: "/tmp/x.layout" becomes "C:\tmp\x.layout".
    std::string windows = "C:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The last form below is just "x.layout", which only resolves when the layout's folder is the
    // current one.
    ASSERT_EQ(chdir((dir_ / "my layouts").c_str()), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path}, {"/nologo", "-nosound", path}, {windows}, {"x.layout"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        // Each round is a complete start and end, so it needs a new application object and a
        // cleared flag.
        app_ = std::make_unique<CLayoutsmithApp>();
        started_ = false;
        ASSERT_TRUE(Start(args));
        ASSERT_NE(ActiveDoc(), nullptr);
        EXPECT_EQ(ActiveDoc()->GetModel().GetChildCount(), 1u) << "an empty new layout opened";
        // The forms are spelled differently but name one file, so the document's path is converted
        // to the native form before it is compared.
        EXPECT_EQ(platform::fs::ToNative(ActiveDoc()->GetPathName()).value_or("?"), path);
        End();
    }
    ASSERT_EQ(chdir(before), 0);
}

TEST_F(LayoutsmithAppTest, MenusAndKeysFollowWhatTheLayoutAllows) {
    ASSERT_TRUE(Start({"-nologo", "-nosound"}));
    CMainFrame* frame = Frame();
    const CMenu* edit = Popup(frame->GetMenu(), "&Edit");
    ASSERT_NE(edit, nullptr);
    for (UINT id : {44552u, 44546u, 44511u, 44564u})
        EXPECT_NE(edit->GetMenuState(id, MF_BYCOMMAND), 0xFFFFFFFFu) << id;
    const CMenu* view = Popup(frame->GetMenu(), "&View");
    ASSERT_NE(view, nullptr);
    const CMenu* percent = Popup(view, "Zoom &Percent");
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(MenuTitles(percent), (std::vector<std::string>{"50%", "75%", "100%", "200%"}));
    // Entry 2 is "100%", so titles and command ids are shown to be in step.
    EXPECT_EQ(percent->GetMenuItemID(2), 44554u);

    // Properties need a selection; help, about and the server entries are always there.
    EXPECT_TRUE(MenuState(ODCmd::Properties) & MF_GRAYED);
    // These entries do not depend on a selection, so they must be enabled while the layout is
    // still empty.
    EXPECT_FALSE(MenuState(57664) & MF_GRAYED);
    EXPECT_FALSE(MenuState(57667) & MF_GRAYED);
    EXPECT_FALSE(MenuState(3001) & MF_GRAYED);
    // The command only prepares the insert; the click that follows places the component on the
    // page.
    Command(2000);
    Click({200, 200});
    ASSERT_EQ(ActiveDoc()->GetModel().GetChildCount(), 1u);
    // Selected through the controller, so the check does not depend on whether placing a component
    // also selects it.
    dynamic_cast<CODController*>(Canvas()->GetController())
        ->Select(ActiveDoc()->GetModel().GetChild(0));
    EXPECT_FALSE(MenuState(ODCmd::Properties) & MF_GRAYED);
    EXPECT_FALSE(MenuState(57632) & MF_GRAYED);

    // Delete (accelerator table 128) removes the selection in the layout window.
    MSG key{Canvas()->m_hWnd, WM_KEYDOWN, VK_DELETE, 0};
    // Keys are turned into commands before they are dispatched, so the message is handed to that
    // step directly; TRUE means the key was used up.
    EXPECT_TRUE(frame->PreTranslateMessage(&key));
    EXPECT_EQ(ActiveDoc()->GetModel().GetChildCount(), 0u);

    // F1: there is no help system; the program says where the help texts are.
    Headless::Clear();
    MSG f1{Canvas()->m_hWnd, WM_KEYDOWN, VK_F1, 0};
    EXPECT_TRUE(frame->PreTranslateMessage(&f1));
    // The list was cleared just before, so this one message is the answer to F1.
    ASSERT_EQ(Headless::Shown().size(), 1u);
    EXPECT_NE(Headless::Shown()[0].text.find("No help is installed"), std::string::npos);
    EXPECT_TRUE(Headless::Shown()[0].type & MB_ICONINFORMATION);
}

// Builds a layout only through commands, mouse messages and dialogs, then compares it at two
// levels: the bytes of the model before closing and after reopening, and the two files written
// from them.
TEST_F(LayoutsmithAppTest, ALayoutMadeInTheProgramSurvivesSaveCloseAndReopenByteForByte) {
    ASSERT_TRUE(Start({"-nologo", "-nosound"}));
    CMainFrame* frame = Frame();
    // A fixed frame size and a maximised layout window give the canvas the same room on each run
    // before page points are turned into mouse points.
    frame->MoveWindow(0, 0, 1200, 1000);
    frame->MDIMaximize(frame->MDIGetActive());
    PumpMessages();
    CLayoutsmithDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    // Through the frame, as the bars send them: the server's graphic, table and single
    // text, a page footer and a page number inside it, each placed by a click.
    struct Step {
        UINT command;
        ODPoint at;
    };
    // Five inserts in the order in which they become children of the page; the table is the second
    // one and is fetched below as child 1.
    for (const Step& s : {Step{2000, {200, 200}}, Step{2001, {200, 900}}, Step{2003, {1200, 200}},
                          Step{32773, {100, 2500}}, Step{32771, {900, 2550}}}) {
        SCOPED_TRACE(s.command);
        const size_t before = doc->GetModel().GetChildCount();
        Command(s.command);
        // No message loop runs between the steps, so the idle work that refreshes the pressed
        // state of the buttons is called by hand.
        app_->OnIdle(0);
        // The ids from 2000 on are on the server's bar, the others on the fixed components bar, so
        // either bar may show the button pressed.
        EXPECT_TRUE(frame->GetFixedBar(CMainFrame::kComponentsBar).IsButtonChecked(s.command) ||
                    frame->GetServerBars()[0]->IsButtonChecked(s.command))
            << "the waiting insert shows pressed on its bar";
        Click(s.at);
        EXPECT_EQ(doc->GetModel().GetChildCount(), before + 1);
    }
    // A rectangle drawn with the drawing bar's tool.
    ASSERT_TRUE(frame->GetFixedBar(CMainFrame::kDrawingBar).PressButton(ODCmd::Rectangle));
    const CPoint a = Canvas()->ModelToDevice({1200, 900}),
                 b = Canvas()->ModelToDevice({1600, 1300});
    // Press, move and release at two different corners: the tool needs the move between them to
    // draw a rectangle and not take it as a click.
    Canvas()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
    Canvas()->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    Canvas()->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    // Five placed components and the rectangle.
    ASSERT_EQ(doc->GetModel().GetChildCount(), 6u);

    // The table's header size through the property sheet, as a person types it.
    auto* table = dynamic_cast<CTableComponent*>(doc->GetModel().GetChild(1));
    ASSERT_NE(table, nullptr);
    dynamic_cast<CODController*>(Canvas()->GetController())->Select(table);
    bool sheetSeen = false;
    // The property sheet is modal and holds up the test while it is open, so this function is run
    // by a timer from inside the sheet's own message loop. It looks through the visible windows
    // for the sheet, types the size, presses OK and stops; when the sheet is not there yet, it
    // sets itself up again.
    std::function<void()> driveSheet = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* sheet = dynamic_cast<CLYCompPropSheet*>(detail::WindowOfWidget(w));
            if (!sheet || !w->isVisible())
                continue;
            sheetSeen = true;
            // The page is made active first, because its controls have to exist before text can be
            // put into them.
            CPPTableStyle* page = sheet->GetTableStylePage();
            ASSERT_NE(page, nullptr);
            sheet->SetActivePage(page);
            ASSERT_NE(page->GetDlgItem(1023), nullptr);
            page->GetDlgItem(1023)->SetWindowText("12");
            sheet->PressButton(PSBTN_OK);
            return;
        }
        QTimer::singleShot(10, qApp, driveSheet); // the sheet is not up yet
    };
    // Started before the command, which does not return until the sheet is closed. The function
    // and sheetSeen are therefore still alive while the timer uses them.
    QTimer::singleShot(0, qApp, driveSheet);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ODCmd::Properties, 0), 0);
    EXPECT_TRUE(sheetSeen);
    auto* headerSize =
        dynamic_cast<CODValueProperty<int32_t>*>(table->GetProperty(ODProp::TableHeaderFontSize));
    // The value is read from the component and not from the sheet, which shows that OK wrote it
    // back.
    ASSERT_NE(headerSize, nullptr);
    EXPECT_EQ(headerSize->GetValue(), 12);

    // Every server component gets its items chosen, so the save asks nothing.
    for (const auto& c : doc->GetModel().Children())
        if (auto* selection = c->GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems)) {
            CODSelectionProperty::Value v;
            // The present value is read first and only the chosen items are replaced, so the rest
            // of the property stays as it was.
            selection->GetValue(v);
            v.chosen = {{{"m/z"}, {"m/z"}, {"1"}}};
            selection->SetValue(v);
        }

    // File Save asks for the name; File Close; File Open.
    const std::string first = dir_ / "first.layout", second = dir_ / "second.layout";
    Headless::Clear();
    Headless::PushDialogAnswer(IDOK, first);
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(Headless::Shown().empty()) << Headless::Shown().front().text;
    ASSERT_TRUE(platform::fs::Exists(first));
    EXPECT_FALSE(doc->IsModified());
    // Taken before the document is closed, since the model goes away with it; the grid spacing is
    // part of the saved bytes.
    const std::vector<uint8_t> saved = LayoutBytes(doc->GetModel(), Canvas()->GetGridSpacing());
    Command(ID_FILE_CLOSE);
    PumpMessages();
    EXPECT_EQ(ActiveDoc(), nullptr);

    Headless::Clear();
    Headless::PushDialogAnswer(IDOK, first);
    Command(57601);
    CLayoutsmithDoc* reopened = ActiveDoc();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(Headless::Shown().empty());
    // The count is asserted first, so that child 1 is certain to exist when the table is fetched.
    ASSERT_EQ(reopened->GetModel().GetChildCount(), 6u);
    EXPECT_EQ(LayoutBytes(reopened->GetModel(), Canvas()->GetGridSpacing()), saved);
    auto* reopenedTable = dynamic_cast<CTableComponent*>(reopened->GetModel().GetChild(1));
    ASSERT_NE(reopenedTable, nullptr);
    EXPECT_EQ(dynamic_cast<CODValueProperty<int32_t>*>(
                  reopenedTable->GetProperty(ODProp::TableHeaderFontSize))
                  ->GetValue(),
              12);
    Headless::PushDialogAnswer(IDOK, second);
    Command(ID_FILE_SAVE_AS);
    std::string one, two;
    ASSERT_TRUE(platform::fs::ReadFile(first, one));
    ASSERT_TRUE(platform::fs::ReadFile(second, two));
    // The second file was written from the reopened layout, so equal files mean that neither
    // reading nor writing loses or reorders anything.
    EXPECT_EQ(one, two);

    // A picture is taken only when the variable names a folder; an ordinary run skips this.
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR"); keep && *keep) {
        frame->ShowWindow(SW_SHOW);
        Canvas()->Invalidate();
        PumpMessages();
        platform::fs::CreateDirectories(keep);
        EXPECT_TRUE(RenderWindowToPng(frame, std::string(keep) + "/layoutsmith-program.png"));
    }
}

namespace {
// A dialog answered as a person answers it: fields typed, then OK.
intptr_t Answer(CDialog& dialog, UINT templateId,
                const std::vector<std::pair<int, std::string>>& fields) {
    // The dialog is created without a modal loop, so the fields can be filled in directly and OK
    // sent as a message.
    if (!dialog.Create(templateId, nullptr))
        return IDCANCEL;
    for (const auto& [id, text] : fields)
        dialog.SetDlgItemText(id, text.c_str());
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    // Looked at before the window is destroyed: a dialog that refuses its input stays open, and
    // the answer is then IDCANCEL instead of IDOK.
    const bool closed = !IsWindow(dialog.m_hWnd) || !dialog.IsWindowVisible();
    if (IsWindow(dialog.m_hWnd))
        dialog.DestroyWindow();
    return closed ? IDOK : IDCANCEL;
}
} // namespace

// Takes one layout with a text and a rectangle through printing, preview, custom zoom and grid
// properties. The dialogs are answered through replaceable hooks, and each hook is put back after
// use because it is shared by the whole process.
TEST_F(LayoutsmithAppTest, FilePrintPreviewAndTheViewDialogsWorkOnTheOpenLayout) {
    ASSERT_TRUE(Start({"-nologo", "-nosound"}));
    CLayoutsmithDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    // The words are looked for in the printed file later, so the text has to be printed as text
    // and not as a picture.
    doc->GetModel().AppendChild(Text({200, 200, 1400, 320}, "Peak Report"));
    doc->GetModel().AppendChild(FilledRect({200, 400, 1000, 800}, RGB(0, 0, 255)));
    for (UINT id : {57607u, 57609u, 57606u, ODCmd::ZoomCustom, ODCmd::GridProperties})
        EXPECT_FALSE(MenuState(id) & MF_GRAYED) << id;
    auto* view = dynamic_cast<CLayoutsmithView*>(Frame()->MDIGetActive()->GetActiveView());
    ASSERT_NE(view, nullptr);

    // File Print on "PDF": the dialog asks for the file, proposing the layout's name in
    // the documents folder; the page as drawn is in it.
    const std::string pdf = dir_ / "printed page.pdf";
    ScopedEnv home("HOME", dir_.path());
    auto saved = CLayoutsmithView::s_RunPrintDialog;
    // Stands in for the print dialog: it picks the PDF printer by name and sends OK. The answer
    // for the file dialog is queued before that, because OK is what opens it.
    CLayoutsmithView::s_RunPrintDialog = [&](CPrintDialog& dialog) -> intptr_t {
        if (!dialog.Create(dialog.m_pd.nPrintTemplateId, nullptr))
            return IDCANCEL;
        auto* printers = GetDlgItemAs<CComboBox>(&dialog, CPrintDialog::IDC_PRINTER);
        printers->SetCurSel(printers->FindStringExact(-1, kPdfPrinterName));
        Headless::PushDialogAnswer(IDOK, pdf);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        dialog.DestroyWindow();
        return IDOK;
    };
    Headless::Clear();
    Command(57607);
    CLayoutsmithView::s_RunPrintDialog = saved;
    const auto dialogs = Headless::ShownDialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().kind, "save");
    // The proposed name contains the title of the layout, which the user sees before choosing
    // another one.
    EXPECT_NE(dialogs.back().initial.find(doc->GetTitle()), std::string::npos)
        << dialogs.back().initial;
    ASSERT_TRUE(platform::fs::Exists(pdf))
        << (Headless::Shown().empty() ? std::string("") : Headless::Shown().back().text);
    QProcess text;
    // The "-" makes pdftotext write to its standard output, where the test reads the text back.
    text.start("pdftotext", {QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("Peak Report"));

    // Print Preview: the print kit's window with its toolbar, on the page as drawn.
    Command(57609);
    CWnd* preview = view->GetPreviewWindow();
    ASSERT_NE(preview, nullptr);
    // Each of the six toolbar controls must be there; 107, checked next, shows the page count.
    for (int id = 101; id <= 106; ++id)
        EXPECT_NE(preview->GetDlgItem(id), nullptr) << id;
    EXPECT_EQ(preview->GetDlgItem(107)->GetWindowText(), "Page 1 of 1");
    // A layout is one page, so there is nothing to go forward to.
    EXPECT_FALSE(preview->GetDlgItem(102)->IsWindowEnabled()) << "no next page";
    if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        platform::fs::CreateDirectories(keep);
        preview->MoveWindow(0, 0, 640, 860);
        PumpMessages();
        preview->GetQWidget()->grab().save(
            QString::fromStdString(std::string(keep) + "/designer-preview.png"));
    }
    preview->SendMessage(WM_COMMAND, 106, 0); // Close
    PumpMessages();
    // The view must forget the window once it is closed; otherwise it would hand out a window that
    // no longer exists.
    EXPECT_EQ(view->GetPreviewWindow(), nullptr);

    // Zoom Custom and Grid Properties take what is typed.
    auto savedDialog = CLayoutsmithController::s_RunDialog;
    CLayoutsmithController::s_RunDialog = [](CDialog& dialog) {
        return Answer(dialog, CLayoutsmithController::kZoomDialog, {{1201, "150"}});
    };
    Command(ODCmd::ZoomCustom);
    EXPECT_EQ(Canvas()->GetMagnification().cx, 150);
    CLayoutsmithController::s_RunDialog = [](CDialog& dialog) {
        return Answer(dialog, CLayoutsmithController::kGridDialog, {{1210, "2"}, {1211, "4"}});
    };
    // The document is already modified by the components added above. Clearing the flag here makes
    // the last check depend on the grid dialog alone.
    doc->SetModifiedFlag(FALSE);
    Command(ODCmd::GridProperties);
    CLayoutsmithController::s_RunDialog = savedDialog;
    // The two values differ on purpose, so that mixing up the horizontal and the vertical field
    // would show.
    EXPECT_FLOAT_EQ(Canvas()->GetGridSpacing().horizontalValue, 2.0f);
    EXPECT_FLOAT_EQ(Canvas()->GetGridSpacing().verticalValue, 4.0f);
    EXPECT_TRUE(doc->IsModified()) << "the grid is saved with the layout";
}

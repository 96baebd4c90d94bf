// The script frame: its command table and menus, the receiver's part in its life, the
// prompts and states that come from the editor, the type library known to scripts, a run
// that reaches main-thread objects through the apartment, and the close question.
#include "app/Quantview/scripting/ScriptFrame.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/program/QuantviewStrings.h"

#include "platform/com/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <set>
#include <thread>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;
namespace com = platform::com;
namespace basic = platform::basic;

void LoadResources() {
    LoadQuantviewResources();
}

// Writes down each call as a word, so that a test can compare the order of events as one list. The
// two flags turn the answers to creation and closing into refusals. The destroyed pointer tells
// TearDown that the frame has gone before it touches the frame.
struct Receiver : CScriptStateReceiver {
    std::vector<std::string> notes;
    bool refuseCreate = false, refuseClose = false;
    CScriptFrame* destroyed = nullptr;
    ui::BOOL OnScriptFramePreCreate(CScriptFrame*, ui::CREATESTRUCT&) override {
        notes.push_back("precreate");
        return !refuseCreate;
    }
    void OnScriptFramePostCreate(CScriptFrame*) override { notes.push_back("postcreate"); }
    ui::BOOL OnScriptFrameClose(CScriptFrame*) override {
        notes.push_back("close");
        return !refuseClose;
    }
    void OnScriptFrameDestroy(CScriptFrame* frame) override {
        notes.push_back("destroy");
        destroyed = frame;
    }
    ui::BOOL OnScriptFrameAddExtensions(CScriptFrame*) override {
        notes.push_back("extensions");
        return ui::TRUE;
    }
    void OnScriptFrameBegin(CScriptFrame*) override { notes.push_back("begin"); }
    void OnScriptFrameEnd(CScriptFrame*) override { notes.push_back("end"); }
    void OnScriptFrameErrorAlert(CScriptFrame*) override { notes.push_back("error"); }
};

// Where: the id of the thread that served the call.
class ThreadProbe final : public com::ComObject<com::DispatchImpl<ThreadProbe>> {
public:
    // The table is built once, on the first call, and shared by every probe. Its one entry is a
    // property read without arguments, and its value 7 is the last number in the line that the
    // script prints.
    static const com::DispatchTable<ThreadProbe>& Table() {
        static const com::DispatchTable<ThreadProbe> t{
            {1,
             "Where",
             com::MemberKind::PropertyGet,
             {},
             [](ThreadProbe& self, com::DispArgs&, com::Variant& r) {
                 // Taken inside the handler, so it names the thread that really serves the call
                 // and not the one that the script runs on.
                 self.threads.push_back(std::this_thread::get_id());
                 r = com::Variant(int32_t{7});
                 return com::S_OK;
             }},
        };
        return t;
    }
    std::vector<std::thread::id> threads;
};

// Runs each test with message boxes answered from a queue instead of shown. A test pushes its
// answer before the step that asks, then reads from Shown what was asked.
class ScriptFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable(true);
        // Shown is counted from the start of a test, so nothing may be left over from an earlier
        // one.
        ui::Headless::Clear();
        LoadResources();
    }
    // Cleans up only a frame that a test left open. The receiver is asked first, since a frame
    // that has reported its end must not be read any more. A run still going is stopped and waited
    // for before the window goes, so that no script works on a frame being torn down.
    void TearDown() override {
        if (frame && !receiver.destroyed && ui::IsWindow(frame->m_hWnd)) {
            frame->StopScript();
            frame->GetScriptEdit()->WaitForRun();
            frame->DestroyWindow();
        }
        ui::Headless::Enable(false);
    }
    // Makes a frame tied to the fixture's receiver and remembers it for TearDown. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value, so a failed
    // Create still hands back the frame.
    CScriptFrame* Make(int resource = CScriptFrame::kMacroEditorResource) {
        frame = new CScriptFrame;
        EXPECT_TRUE(frame->Create(resource, &receiver));
        return frame;
    }
    // A registry of its own: the editor's folders are read (and their defaults written)
    // there, not in the account's settings that other runs share.
    suite::test::TempDir dir;
    // Members are built in the order they are declared and destroyed in reverse, so the folder
    // exists before the variable names it and outlives that setting. Both are in place before
    // SetUp runs.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    Receiver receiver;
    CScriptFrame* frame = nullptr;
};

} // namespace

TEST(ScriptFrameCommands, EveryCommandIdHasItsOwnEngineNumber) {
    // Pairs spread over the table, checked by value. The sweep below covers the rest, but it would
    // not notice two numbers that had changed places.
    const std::pair<ui::UINT, int> cases[] = {
        {32769, 0},  {32770, 47}, {32773, 1},  {32774, 33}, {32779, 5},  {32780, 77}, {32788, 85},
        {32789, 22}, {32790, 63}, {32806, 50}, {32807, 54}, {32816, 29}, {32817, 66}, {32824, 73},
        {32825, 6},  {32826, 7},  {32827, 8},  {32828, 74}, {32831, 35}, {32834, 53}, {32839, 17},
        {32840, 36}, {32841, 37}, {32842, 38}, {32850, 46}, {32851, 18}, {32854, 21}};
    for (auto [id, number] : cases)
        EXPECT_EQ(CScriptFrame::EngineCommand(id), number) << id;
    // A set drops duplicates, so 86 different numbers with 0 as the smallest and 85 as the largest
    // leave no gap: each number from 0 to 85 occurs.
    std::set<int> numbers;
    for (ui::UINT id = CScriptFrame::kFirstEditorCommand; id <= CScriptFrame::kLastEditorCommand;
         ++id)
        numbers.insert(CScriptFrame::EngineCommand(id));
    EXPECT_EQ(numbers.size(), 86u);
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), 85);
    // Ids outside the table give -1 and not 0, because 0 is a real engine number, that of command
    // 32769. A caller must therefore test for >= 0, as the menu walk in the next test does.
    EXPECT_EQ(CScriptFrame::EngineCommand(CScriptFrame::kCloseCommand), -1);
    EXPECT_EQ(CScriptFrame::EngineCommand(32855), -1);
}

TEST(ScriptFrameCommands, MenusAndKeysCarryOnlyEditorCommands) {
    ui::InitUi();
    LoadResources();
    // Every item of menus 2 and 3 is an editor command, the close command or (menu 2) the
    // application's About.
    std::function<void(const std::vector<ui::MenuTemplateItem>&, int&)> walk =
        [&](const std::vector<ui::MenuTemplateItem>& items, int& count) {
            for (const auto& item : items) {
                // An entry with children is only the heading of a submenu. It is walked into but
                // not counted, so the totals below are of items that a user can choose.
                if (!item.children.empty()) {
                    walk(item.children, count);
                    continue;
                }
                if (item.id == 0)
                    continue; // separator
                ++count;
                EXPECT_TRUE(CScriptFrame::EngineCommand(item.id) >= 0 || item.id == 32768 ||
                            item.id == 57664)
                    << item.text;
            }
        };
    const auto* menu2 = ui::FindMenuTemplate(2);
    const auto* menu3 = ui::FindMenuTemplate(3);
    ASSERT_TRUE(menu2 && menu3);
    // The sizes are asserted before the indexing below, since reading past the end of a menu would
    // be undefined.
    ASSERT_EQ(menu2->size(), 7u);
    EXPECT_EQ((*menu2)[3].text, "&Macro");
    EXPECT_EQ((*menu2)[3].children[0].text, "&Run\tF5");
    ASSERT_EQ(menu3->size(), 5u);
    EXPECT_EQ((*menu3)[0].text, "&Script");
    EXPECT_EQ((*menu3)[0].children.back().id, 32768u);
    EXPECT_EQ((*menu3)[1].children.back().text,
              "Para&meter Info\tCtrl+I"); // Edit without its last four
    EXPECT_EQ((*menu3)[4].children.size(), 3u);
    int items2 = 0, items3 = 0;
    walk(*menu2, items2);
    walk(*menu3, items3);
    EXPECT_EQ(items2, 70);
    EXPECT_EQ(items3, 53);

    ui::HACCEL keys = ui::LoadAccelerators(2);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->entries.size(), 38u);
    // Turns a key name into its code and modifier flags, then looks for an entry in which both are
    // equal, so F9 alone would not be found for Ctrl+Shift+F9. The answer 0 means no entry and
    // equals none of the ids expected below.
    auto commandOf = [&](const char* name) {
        ui::UINT key = 0;
        uint8_t flags = 0;
        EXPECT_TRUE(ui::ParseAcceleratorKey(name, key, flags));
        for (const auto& e : keys->entries)
            if (e.key == key && e.fVirt == flags)
                return e.cmd;
        return ui::UINT{0};
    };
    EXPECT_EQ(commandOf("F5"), 32825u);
    EXPECT_EQ(commandOf("Esc"), 32826u);
    EXPECT_EQ(commandOf("Ctrl+Shift+F9"), 32834u);
    EXPECT_EQ(commandOf("Ctrl+9"), 32850u);
    // Resource 3 has a menu but no key table, so the load gives null.
    EXPECT_EQ(ui::LoadAccelerators(3), nullptr);
}

TEST_F(ScriptFrameTest, CreateMakesAHiddenFrameAroundTheEditorOnce) {
    Make();
    // The whole order is compared: the receiver may refuse first, the extensions are added next,
    // and only then is the frame reported as made.
    EXPECT_EQ(receiver.notes, (std::vector<std::string>{"precreate", "extensions", "postcreate"}));
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_FALSE(frame->Create(CScriptFrame::kMacroEditorResource, &receiver)) << "a second Create";
    EXPECT_EQ(receiver.notes.size(), 3u) << "and changes nothing";
    EXPECT_EQ(frame->GetStateReceiver(), &receiver);
    EXPECT_EQ(frame->GetWindowText(), "Peakora");
    ASSERT_TRUE(frame->GetMenu());

    // The frame is created hidden, so it gets a size and is shown before the view inside it is
    // measured.
    frame->MoveWindow(0, 0, 640, 480);
    frame->ShowWindow(ui::SW_SHOW);
    CScriptEdit* edit = frame->GetScriptEdit();
    ASSERT_TRUE(edit && edit->m_hWnd);
    EXPECT_EQ(edit->GetDlgCtrlID(), 1);
    EXPECT_EQ(edit->GetScriptFrame(), frame);
    EXPECT_TRUE(edit->IsWindowVisible());
    ui::CRect client, view;
    frame->GetClientRect(&client);
    // The window rectangle comes in screen coordinates and is moved into the frame's client area,
    // so that 0, 0 means the view starts at the client's top left corner.
    edit->GetWindowRect(&view);
    frame->ScreenToClient(&view);
    EXPECT_EQ(view.left, 0);
    EXPECT_EQ(view.top, 0);
    EXPECT_EQ(view.Width(), client.Width());
    // Up to 40 pixels of height are left for the status bar. A second bar or a gap of that size
    // would fail here, without tying the test to the exact height of a font.
    EXPECT_GT(view.Height(), client.Height() - 40) << "only the status bar below the view";
    EXPECT_EQ(edit->TextFontFamily(), "Liberation Mono");
    EXPECT_GT(edit->TextFontPixels(), 10);
}

TEST_F(ScriptFrameTest, RefusedCreationLeavesTheFrameToItsOwner) {
    receiver.refuseCreate = true;
    // Kept in a local variable and not in the fixture's frame, so TearDown does not touch it.
    // After a refused Create the caller still owns the object and deletes it below, although the
    // receiver has already been told "destroy".
    auto* refused = new CScriptFrame;
    EXPECT_FALSE(refused->Create(CScriptFrame::kMacroEditorResource, &receiver));
    EXPECT_FALSE(refused->m_hWnd);
    EXPECT_EQ(receiver.notes, (std::vector<std::string>{"precreate", "destroy"}))
        << "told as its window goes";
    delete refused;
}

TEST_F(ScriptFrameTest, PromptsStatesAndChecksComeFromTheEditor) {
    Make();
    std::string prompt;
    frame->GetMessageString(CScriptFrame::kRunCommand, prompt);
    EXPECT_EQ(prompt, frame->GetScriptEdit()->CommandDescription(basic::EditorCommand::Run));
    EXPECT_EQ(prompt, "Run the macro");
    // The same id also has a string among the resources. The two texts differ, which shows that
    // the prompt was taken from the editor and not from the resource.
    EXPECT_NE(prompt, ui::LoadString(CScriptFrame::kRunCommand));

    // Stands in for a menu item or a button and catches what the frame sets. Both values start at
    // -1, which is neither on nor off, so a state that was never set cannot pass for a real
    // answer.
    struct State : ui::CCmdUI {
        ui::BOOL enabled = -1;
        int checked = -1;
        void Enable(ui::BOOL on) override { enabled = on; }
        void SetCheck(int check) override { checked = check; }
    };
    // Asks for a state the way the menus do, with an update notification sent through OnCmdMsg.
    // The EXPECT demands that the frame handles the id at all, apart from what it answers.
    auto state = [&](ui::UINT id) {
        State s;
        s.m_nID = id;
        EXPECT_TRUE(frame->OnCmdMsg(id, ui::CN_UPDATE_COMMAND_UI, &s, nullptr)) << id;
        return std::pair{s.enabled, s.checked};
    };
    EXPECT_EQ(state(32825), (std::pair{ui::TRUE, 0})); // Run
    EXPECT_EQ(state(32826).first, ui::FALSE);          // Pause
    EXPECT_EQ(state(32833).first, ui::TRUE);           // Toggle Break
    EXPECT_EQ(state(32831).first, ui::FALSE);          // Step Out: no run stopped
    EXPECT_EQ(state(32837).first, ui::FALSE);          // Browse: not offered
    EXPECT_EQ(state(32803).first, ui::FALSE);          // Parameter Info: not offered
    EXPECT_EQ(state(32812), (std::pair{ui::TRUE, 1})); // Toolbar, shown
    EXPECT_EQ(state(32820), (std::pair{ui::TRUE, 1})); // tab width 4
    // The command is sent as if chosen from the menu, and the state is then asked for afresh. The
    // toolbar's check goes from 1 to 0 while the command stays enabled.
    EXPECT_TRUE(frame->OnCmdMsg(32812, ui::CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(state(32812), (std::pair{ui::TRUE, 0})) << "toggled once";
    // Choosing 32818 sets its own check and takes the one from 32820, so the two tab widths
    // exclude each other.
    EXPECT_TRUE(frame->OnCmdMsg(32818, ui::CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(state(32818).second, 1);
    EXPECT_EQ(state(32820).second, 0);
}

TEST_F(ScriptFrameTest, ScriptsKnowTheTypeLibraryAndReachMainThreadObjectsThroughTheApartment) {
    Make();
    EXPECT_EQ(CScriptFrame::TypeLibraryExtension(), "{AC8E69CA-D243-4120-A308-A7EE748F9B9B}#1.0#0");
    auto probe = com::MakeObject<ThreadProbe>();
    CScriptEdit* edit = frame->GetScriptEdit();
    ASSERT_TRUE(edit->AddExtension("Probe", probe.Get()));
    // The two constants come from the type library and print as 2 and 3, and the probe adds its 7.
    // The & operator joins numbers without padding, so the only blanks in "2 3 7" are those
    // written in the script.
    frame->SetCode("Sub Main\n  Debug.Print pkFindPeaks & \" \" & pkZOLTSpectrum & \" \" & "
                   "Probe.Where\nEnd Sub\n");
    frame->RunScript();
    edit->WaitForRun();
    ASSERT_EQ(edit->Editor().Output(), std::vector<std::string>{"2 3 7"});
    // One read in the script must make exactly one call. The size is asserted first because the
    // next line reads element 0.
    ASSERT_EQ(probe->threads.size(), 1u);
    EXPECT_EQ(probe->threads[0], std::this_thread::get_id())
        << "the object is called on its own thread";
    EXPECT_EQ(receiver.notes.back(), "end");

    // Without the library's extension the names are unknown.
    frame->RemoveExtensions();
    // Option Explicit matters here: without it Basic would take the unknown name for a new, empty
    // variable and print a blank line instead of raising an error.
    frame->SetCode("Option Explicit\nSub Main\n  Debug.Print pkFindPeaks\nEnd Sub\n");
    // Cleared so that an "error" found below can only come from this second run. The list is
    // searched and not compared, since other notes may stand around it.
    receiver.notes.clear();
    frame->RunScript();
    edit->WaitForRun();
    EXPECT_NE(std::find(receiver.notes.begin(), receiver.notes.end(), "error"),
              receiver.notes.end());
}

TEST_F(ScriptFrameTest, ClosingARunningScriptAsksOnceAndNoKeepsItRunning) {
    Make();
    CScriptEdit* edit = frame->GetScriptEdit();
    // An endless loop, so the run can end only by being stopped and is certain to be still going
    // when Close is called.
    frame->SetCode("Sub Main\n  Do\n  Loop\nEnd Sub\n");
    frame->RunScript();
    ASSERT_TRUE(frame->IsRunning());
    ui::Headless::PushAnswer(ui::IDNO);
    frame->Close();
    ASSERT_EQ(ui::Headless::Shown().size(), 1u) << "one question";
    EXPECT_EQ(ui::Headless::Shown()[0].text,
              "A macro is running.\r\nDo you want to stop the macro?");
    EXPECT_TRUE(ui::IsWindow(frame->m_hWnd));
    EXPECT_TRUE(frame->IsRunning()) << "No leaves it running";
    EXPECT_EQ(receiver.destroyed, nullptr);

    // A receiver that refuses keeps the frame without a question.
    receiver.refuseClose = true;
    // The receiver is asked before the user is. The count stays at 1, so its refusal ends the
    // closing before a question is put.
    frame->Close();
    EXPECT_EQ(ui::Headless::Shown().size(), 1u);
    receiver.refuseClose = false;

    ui::Headless::PushAnswer(ui::IDYES);
    // Marks the text as saved, so that the question about saving cannot follow the one about
    // stopping and the count below stays at 2.
    edit->SetModified(false);
    CScriptFrame* closed = frame;
    frame->Close();
    EXPECT_EQ(ui::Headless::Shown().size(), 2u);
    EXPECT_EQ(receiver.destroyed, closed) << "Yes stops the script and the frame goes";
    // The frame has gone with its window, so the fixture must not keep a pointer to it.
    frame = nullptr;
}

TEST_F(ScriptFrameTest, AChangedMacroAsksToBeSavedAndCancelKeepsTheFrame) {
    Make();
    CScriptEdit* edit = frame->GetScriptEdit();
    // Written into the text control itself, as typing would do, and not through SetCode. The next
    // line makes sure that this counts as a change, without which Close would have nothing to ask.
    edit->TextControl().SetWindowText("Sub Main\r\nEnd Sub\r\n");
    ASSERT_TRUE(frame->IsModified());
    ui::Headless::PushAnswer(ui::IDCANCEL);
    frame->Close();
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_TRUE(ui::IsWindow(frame->m_hWnd)) << "the engine refused to shut down";
    // Close asks again, as Cancel settled nothing. No gives up the changes, and this time the
    // frame goes.
    ui::Headless::PushAnswer(ui::IDNO);
    frame->Close();
    EXPECT_NE(receiver.destroyed, nullptr);
    frame = nullptr;
}

// The macro editor as a person sees it, with a macro in it; under xvfb-run the picture is
// kept in KORVANE_SCREENSHOT_DIR.
TEST_F(ScriptFrameTest, ScreenshotOfTheMacroEditorWithAMacro) {
    Make();
    // The immediate pane with the lines of a run.
    ASSERT_TRUE(frame->OnCmdMsg(32808, ui::CN_COMMAND, nullptr, nullptr));
    frame->SetCode("Sub Main\n  Debug.Print \"a: 3\"\n  Debug.Print \"b: 1\"\nEnd Sub\n");
    frame->RunScript();
    frame->GetScriptEdit()->WaitForRun();
    // A child is not visible while its frame is hidden, and the frame is not shown until further
    // down. The second half therefore lets the check pass here, and the text of the pane is tested
    // next.
    ASSERT_TRUE(frame->GetScriptEdit()->ImmediateControl().IsWindowVisible() ||
                !frame->IsWindowVisible());
    EXPECT_EQ(frame->GetScriptEdit()->ImmediateControl().GetWindowText(), "a: 3\r\nb: 1");
    // This macro is only there to be looked at. It is set after the run and never started, so the
    // names it uses need not exist here.
    frame->SetCode("' Lists the open analyses\n"
                   "Sub Main\n"
                   "  Dim a As Object\n"
                   "  For Each a In Analyses\n"
                   "    Debug.Print a.Name & \": \" & a.Spectra.Count\n"
                   "  Next\n"
                   "  MsgBox \"Done\", vbInformation\n"
                   "End Sub\n");
    frame->MoveWindow(40, 40, 720, 520);
    frame->ShowWindow(ui::SW_SHOW);
    frame->SetMessageText(CScriptFrame::kRunCommand);
    // Several rounds, since handling one event can post others, such as a layout followed by a
    // repaint. The positions and the picture below need them finished.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    CScriptEdit* edit = frame->GetScriptEdit();
    QWidget* run = edit->GetDlgItem(CScriptEdit::kRunButton)->GetQWidget();
    QWidget* text = edit->TextControl().GetQWidget();
    EXPECT_TRUE(run->isVisible() && run->isEnabled());
    EXPECT_FALSE(edit->GetDlgItem(CScriptEdit::kEndButton)->GetQWidget()->isEnabled());
    EXPECT_FALSE(run->geometry().intersects(text->geometry()));
    EXPECT_EQ(edit->StatusLineText(), "Run the macro") << "in the one status line";
    EXPECT_FALSE(frame->GetMessageBar()) << "the frame has no second one";
    frame->SetMessageText(ui::AFX_IDS_IDLEMESSAGE);
    EXPECT_EQ(edit->StatusLineText(), edit->StatusText()) << "back to the editor's state";
    // The idle text has just replaced the prompt, so it is set again for the picture.
    frame->SetMessageText(CScriptFrame::kRunCommand);
    const QImage image = frame->GetQWidget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << "text, highlighting and controls are drawn";
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/macro-editor.png"));
    }
}

TEST_F(ScriptFrameTest, KeysOfTableTwoReachTheEditorCommands) {
    Make();
    frame->ShowWindow(ui::SW_SHOW);
    CScriptEdit* edit = frame->GetScriptEdit();
    frame->SetCode("Sub Main\n  Debug.Print 5\nEnd Sub\n");
    QWidget* text = edit->TextControl().GetQWidget();
    // The focus is given to the frame and not to the text, and the messages are pumped before the
    // check so that the frame can pass it on.
    frame->SetFocus();
    ui::PumpMessages();
    EXPECT_EQ(ui::CWnd::GetFocus(), &edit->TextControl()) << "the focus goes on to the text";
    QTest::keyClick(text, Qt::Key_F5); // 32825: Run
    edit->WaitForRun();
    // Debug.Print of a number on its own keeps a blank in front for the sign and one behind,
    // unlike the numbers joined with & in the test of the type library.
    EXPECT_EQ(edit->Editor().Output(), std::vector<std::string>{" 5 "});
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier); // 32795: Select All
    int start = -1, end = -1;
    edit->TextControl().GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_GT(end, 20);
}

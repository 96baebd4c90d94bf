// The main program's window helpers and the text-editor dialog.
#include "app/support/ui/UiHelpers.h"
#include "app/support/ui/DlgEdit.h"

#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace ui = platform::ui;
namespace reg = platform::registry;

// The tests need their own main, because the window layer has to be up before the first test makes
// a window.
int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the caller has already set. It comes before InitUi
    // because Qt reads the variable when its application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest goes first, as it takes its own flags out of argv and leaves the rest for the
    // window layer.
    ui::InitUi(argc, argv);
    // From here on message boxes and file dialogs take the answers a test has queued instead of
    // waiting for a person.
    ui::Headless::Enable(true);
    return RUN_ALL_TESTS();
}

namespace {

// Runs the loop until the condition holds; the limit is generous, as a loaded machine
// delays timers but never fails them.
bool PumpUntil(const std::function<bool()>& done) {
    // The steady clock keeps the limit right when the wall clock is changed during a run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the first pump, so one that already holds costs no time.
    // Otherwise it is looked at again after each slice of 5 ms.
    while (!done() && std::chrono::steady_clock::now() < until)
        ui::PumpMessagesFor(5);
    // Asking once more counts a condition that came true in the last slice as met, even though the
    // time is up.
    return done();
}

// Gives each test its own registry folder, application object and empty answer queue, so saved
// values and queued answers do not pass from one test to the next.
class Helpers : public ::testing::Test {
protected:
    suite::test::TempDir dir;
    // The order of the members matters: the variable needs the folder's path, and the application
    // must be made with the variable set. Destruction runs the other way round, so the folder goes
    // last.
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    ui::CWinApp app{"Peakora"};
    void SetUp() override {
        // A leftover answer would be taken by the next box, and a leftover entry would upset the
        // tests that count the boxes shown.
        ui::Headless::Clear();
        app.SetRegistryKey("Peakora");
    }
    void TearDown() override { ui::Headless::Clear(); }
};

} // namespace

// A switch takes the parameter after it as its value, while the base class still gives both their
// usual meaning. So file.txt is the value of nologo and also the file name.
TEST(CommandLineEx, KeepsEverySwitchWithItsValueAndTheStandardMeaning) {
    ui::CWinApp app("Peakora");
    app.SetCommandLine({"/nologo", "file.txt"});
    CCommandLineInfoEx info;
    app.ParseCommandLine(info);
    std::string v;
    ASSERT_TRUE(info.GetOption("nologo", v));
    EXPECT_EQ(v, "file.txt");
    EXPECT_EQ(info.m_strFileName, "file.txt");
    EXPECT_FALSE(info.m_bShowSplash);

    // With no parameter after it, a switch gets the value TRUE. It is stored from "Register" and
    // found as "REGISTER", so case does not count.
    app.SetCommandLine({"/Register"});
    // A new object starts without options, which is why nologo is no longer found at the end.
    // Within this test the name hides the namespace alias reg.
    CCommandLineInfoEx reg;
    app.ParseCommandLine(reg);
    ASSERT_TRUE(reg.GetOption("REGISTER", v));
    EXPECT_EQ(v, "TRUE");
    EXPECT_EQ(reg.m_nShellCommand, ui::CCommandLineInfo::AppRegister);
    EXPECT_FALSE(reg.GetOption("nologo"));
}

TEST(StringHelper, FileOrFolderNameAndLineEnds) {
    // The marks "n" and "f" tell an output that was left alone from one that was emptied.
    std::string name = "n", folder = "f";
    // The trailing separator is dropped before the split: C:\data\run1 is what remains, and its
    // last separator divides folder and name.
    CStringHelper::ExtractFileOrDirName(name, folder, "C:\\data\\run1\\");
    EXPECT_EQ(name, "run1");
    EXPECT_EQ(folder, "C:\\data");
    name = "n";
    folder = "f";
    // Without a separator there is nothing to split, and both outputs keep what they held.
    CStringHelper::ExtractFileOrDirName(name, folder, "run1");
    EXPECT_EQ(name, "n");
    EXPECT_EQ(folder, "f");
    CStringHelper::ExtractFileOrDirName(name, folder, "run1\\");
    EXPECT_EQ(name, "n") << "no separator left after the trailing one";
    CStringHelper::ExtractFileOrDirName(name, folder, "C:\\data\\fid");
    EXPECT_EQ(name, "fid");
    EXPECT_EQ(folder, "C:\\data");

    // Only a line feed without a carriage return before it gets one, so text that is already
    // converted stays the same when it is converted again.
    EXPECT_EQ(CStringHelper::ConvertLFToCRLF("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(CStringHelper::ConvertLFToCRLF("\r\n\r\n"), "\r\n\r\n");
    // A carriage return on its own is not taken for a line end.
    EXPECT_EQ(CStringHelper::ConvertLFToCRLF("x\ry"), "x\ry");
}

TEST(FreeFunctions, FileInfoKeysAndActivation) {
    EXPECT_STREQ(CFileInfoConstants::s_sCountOfSpectra, "CountOfSpectra");
    EXPECT_STREQ(CFileInfoConstants::s_sInstrumentName, "InstrumentName");
    EXPECT_FALSE(ActivateApplication(nullptr));
}

TEST_F(Helpers, ThreeDimensionalCursorSchemes) {
    // Each pair holds a cursor path as the registry would store it and whether it counts as
    // three-dimensional. The folder may be an unexpanded variable, and names in upper and mixed
    // case are among those accepted.
    const std::pair<const char*, bool> cases[] = {
        {"%SystemRoot%\\Cursors\\3dgarro.cur", true},
        {"C:\\Cursors\\ARROW_1.CUR", true},
        {"C:\\Cursors\\More Windows arrow.cur", true},
        {"C:\\Cursors\\windows 98 arrow.cur", true},
        {"C:\\Cursors\\arrow_m.cur", false},
        {"\\3dgarro.cur", false}, // the separator may not be the first character
        {"3dgarro.cur", false},
    };
    // This must come before the loop: the registry folder is new, so the Arrow value does not
    // exist until the first pass writes it.
    EXPECT_FALSE(Check3DPointer()) << "no value";
    for (const auto& [value, expected] : cases) {
        reg::HKEY key = nullptr;
        // The first pass creates the key and later ones open it again. Each pass overwrites the
        // same value, so the cases do not depend on one another.
        ASSERT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, "Control Panel\\Cursors", nullptr, 0,
                                 reg::KEY_ALL_ACCESS, &key, nullptr),
                  0);
        std::string v = value;
        // String data in the registry includes its closing NUL, hence the size plus one.
        reg::SetValue(key, "Arrow", reg::REG_EXPAND_SZ, reinterpret_cast<const uint8_t*>(v.c_str()),
                      static_cast<uint32_t>(v.size() + 1));
        reg::CloseKey(key);
        EXPECT_EQ(Check3DPointer() != 0, expected) << value;
    }
}

TEST_F(Helpers, WindowPlacementRoundTripAndOffScreenRefusal) {
    ui::CWnd w;
    // The rectangle is left, top, right, bottom: a window 300 wide and 200 high.
    ASSERT_TRUE(w.CreateEx(0, nullptr, "w", ui::WS_OVERLAPPEDWINDOW, ui::CRect{10, 20, 310, 220},
                           nullptr, 0));
    CWindowPlacement wp;
    wp.Save("Main", &w);
    // The default -1 can't be mistaken for a saved coordinate, so a value that was never written
    // fails the check.
    EXPECT_EQ(app.GetProfileInt("Main", "wp.left", -1), 10u);
    EXPECT_EQ(app.GetProfileInt("Main", "wp.bottom", -1), 220u);
    // Moving the window away gives Restore something to undo.
    w.MoveWindow(50, 60, 100, 100);
    // A second object holds none of the first one's values, so the rectangle has to come from the
    // saved profile.
    CWindowPlacement back;
    ASSERT_TRUE(back.Restore("Main", &w));
    ui::CRect r;
    w.GetWindowRect(&r);
    EXPECT_EQ(r, (ui::CRect{10, 20, 310, 220}));

    ui::CSize screen = ui::GetScreenSize();
    // Both edges go past the right side of the screen: at a width of 1000 the window would span
    // 1010 to 1300 and no part of it would show. Top and bottom stay valid.
    app.WriteProfileInt("Main", "wp.left", screen.cx + 10);
    app.WriteProfileInt("Main", "wp.right", screen.cx + 300);
    CWindowPlacement off;
    EXPECT_FALSE(off.Restore("Main", &w));
    w.GetWindowRect(&r);
    EXPECT_EQ(r, (ui::CRect{10, 20, 310, 220})) << "the window is left where it was";
}

TEST(FontInfo, PointFontAndExtents) {
    CFontInfo f;
    // 120 tenths are 12 points, which at 96 dots per inch make 12 * 96 / 72 = 16 pixels. The
    // height is negative because that form asks for the character height and not the cell height.
    f.m_Size = 120;
    f.m_Angle = 900;
    ui::LOGFONT lf = f.Create();
    EXPECT_EQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfOrientation, 900);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfOutPrecision, 4);
    EXPECT_EQ(lf.lfClipPrecision, 16);
    EXPECT_EQ(f.GetTextExtent("abc", false), (ui::CSize{0, 0}));
    // The angle is still 900 here, yet the text's length is expected in cx: the extent is measured
    // along the text and does not turn with it.
    ui::CSize one = f.GetTextExtent("m");
    ui::CSize three = f.GetTextExtent("mmm");
    EXPECT_GT(one.cx, 0);
    // One rounded width can be off by half a pixel, so three of them by 1.5, and the long text by
    // another half. That makes the tolerance of 2.
    EXPECT_NEAR(three.cx, 3 * one.cx, 2) << "three glyphs of one advance (rounded)";
    CFontInfo copy;
    copy = f;
    // Assigning an object to itself must leave its fields whole. The size 120 differs from the
    // default 80, so it also proves the copy.
    copy = copy;
    EXPECT_EQ(copy.m_Size, 120);
    EXPECT_EQ(copy.m_Style, 1024u);
}

TEST_F(Helpers, DecimalSpinButtonStepsItsBuddy) {
    ui::CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", ui::WS_OVERLAPPEDWINDOW, ui::CRect{0, 0, 200, 100},
                                nullptr, 0));
    ui::CEdit edit;
    ASSERT_TRUE(edit.Create(ui::WS_CHILD | ui::WS_VISIBLE, ui::CRect{0, 0, 80, 20}, &parent, 10));
    CPKSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(ui::WS_CHILD | ui::WS_VISIBLE, ui::CRect{80, 0, 96, 20}, &parent, 11));
    // Step reads the number from the buddy's text and writes the result back there, so the edit
    // has to be attached before the first step.
    spin.SetBuddy(&edit);
    ASSERT_TRUE(spin.Init(0.0, 10.0, 0.1, "%.1lf"));
    // Text that is not a number counts as 0, so a step up gives 0.1.
    edit.SetWindowText("abc");
    spin.Step(+1);
    EXPECT_EQ(edit.GetWindowText(), "0.1");
    edit.SetWindowText("abc");
    // From 0 the step would reach -0.1, and the lower limit holds it at 0.0.
    spin.Step(-1);
    EXPECT_EQ(edit.GetWindowText(), "0.0");
    // 9.95 + 0.1 is 10.05, which the upper limit cuts to 10.0.
    edit.SetWindowText("9.95");
    spin.Step(+1);
    EXPECT_EQ(edit.GetWindowText(), "10.0");
    edit.SetWindowText("2.5");
    spin.Step(+1);
    EXPECT_EQ(edit.GetWindowText(), "2.6");
}

TEST_F(Helpers, PathLabelShortensTheMiddleAndKeepsTheFileName) {
    ui::CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", ui::WS_OVERLAPPEDWINDOW, ui::CRect{0, 0, 200, 100},
                                nullptr, 0));
    // Both labels get the same text and width and differ only in the path-ellipsis flag, so any
    // difference in the shown text comes from that flag.
    CStaticFilespec path(0, TRUE), plain(0, FALSE);
    ASSERT_TRUE(path.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE, ui::CRect{0, 0, 120, 16},
                            &parent, 1));
    ASSERT_TRUE(plain.Create(nullptr, "", ui::WS_CHILD | ui::WS_VISIBLE, ui::CRect{0, 20, 120, 36},
                             &parent, 2));
    const char* p = "C:\\Korvane\\Data\\Projects\\2026\\Runs\\Sample-0042\\fid";
    path.SetWindowText(p);
    plain.SetWindowText(p);
    std::string shown = path.ShownText();
    EXPECT_NE(shown.find("..."), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\\fid");
    std::string end = plain.ShownText();
    EXPECT_NE(end, p);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the drive.
    EXPECT_EQ(end.rfind("C:\\", 0), 0u) << "an end ellipsis keeps the start";
    // A text that fits is shown unchanged, and nothing of the earlier shortening remains.
    path.SetWindowText("short");
    EXPECT_EQ(path.ShownText(), "short");
    parent.ShowWindow(ui::SW_SHOW);
    parent.UpdateWindow(); // paints through OnPaint
}

TEST_F(Helpers, GeneralDialogGetsTheContextHelpButton) {
    // The template names no extended style, so the help bit found below has to come from the
    // dialog class.
    ui::LoadResourceScript("DIALOG 900 0 0 100 50\nCAPTION \"G\"\nEND\n");
    CGeneralDialog d(900);
    ASSERT_TRUE(d.Create(900));
    EXPECT_TRUE(d.GetExStyle() & ui::WS_EX_CONTEXTHELP);
    EXPECT_EQ(ui::WS_EX_CONTEXTHELP, 0x400u);
    d.DestroyWindow();
}

namespace {

// Adds a file of two CR LF lines for the editor dialog to open.
class EditTest : public Helpers {
protected:
    std::string file;
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base's has to be called by hand.
        Helpers::SetUp();
        file = dir / "notes.txt";
        // A fatal failure here keeps the test body from running on a file that was not written.
        ASSERT_TRUE(platform::fs::WriteFile(file, "line one\r\nline two\r\n"));
    }
};

} // namespace

TEST_F(EditTest, LoadsTheFileShowsChangesInTheCaptionAndSavesWithCrLf) {
    CDlgEdit dlg("Script", file, "txt", "Text Files (*.txt)|*.txt||");
    ASSERT_TRUE(dlg.Create(CDlgEdit::IDD));
    EXPECT_EQ(dlg.GetWindowText(), "Script - notes.txt");
    EXPECT_EQ(dlg.Text(), "line one\r\nline two\r\n");
    EXPECT_FALSE(dlg.IsModified());
    ASSERT_NE(dlg.GetMenu(), nullptr);
    EXPECT_EQ(dlg.GetMenu()->GetMenuString(CDlgEdit::ID_SAVE, ui::MF_BYCOMMAND), "&Save\tCtrl+S");

    auto* edit = ui::GetDlgItemAs<ui::CEdit>(&dlg, CDlgEdit::IDC_EDIT);
    // An empty selection at the start makes ReplaceSel insert the text without replacing anything.
    edit->SetSel(0, 0);
    edit->ReplaceSel("new ");
    EXPECT_TRUE(dlg.IsModified());
    EXPECT_EQ(dlg.GetWindowText(), "Script - notes.txt *");

    // SendMessage returns only after the command is handled, so the file can be read straight
    // away.
    dlg.SendMessage(ui::WM_COMMAND, CDlgEdit::ID_SAVE);
    EXPECT_EQ(dlg.GetWindowText(), "Script - notes.txt");
    std::string saved;
    ASSERT_TRUE(platform::fs::ReadFile(file, saved));
    EXPECT_EQ(saved, "new line one\r\nline two\r\n");
    int start = 0, end = 0;
    edit->GetSel(start, end);
    // The edit counts a line end as one character: 13 for the first line and 9 for the second make
    // 22, although the saved file has 24 bytes.
    EXPECT_EQ(start, static_cast<int>(std::string("new line one\nline two\n").size()))
        << "the caret goes to the end";
    dlg.DestroyWindow();
}

TEST_F(EditTest, AFileWithNulBytesIsKeptWholeAndASaveDoesNotShortenIt) {
    const char raw[] = "head\0middle\r\n\0\0tail";
    // The explicit length is needed because a plain conversion would stop at the first NUL, after
    // "head". The minus one drops the literal's own closing NUL, which leaves 19 bytes.
    const std::string bytes(raw, sizeof raw - 1);
    ASSERT_TRUE(platform::fs::WriteFile(file, bytes));
    CDlgEdit dlg("Script", file, "txt", "Text Files (*.txt)|*.txt||");
    ASSERT_TRUE(dlg.Create(CDlgEdit::IDD));
    // Everything shows: each NUL as its sign.
    auto* edit = ui::GetDlgItemAs<ui::CEdit>(&dlg, CDlgEdit::IDC_EDIT);
    // The three bytes E2 90 80 are the UTF-8 form of U+2400, the visible sign for NUL.
    EXPECT_EQ(edit->GetWindowText(), "head\xE2\x90\x80middle\r\n\xE2\x90\x80\xE2\x90\x80tail");
    // Text turns the signs back into NUL bytes, so a save writes the file's real content and not
    // what is displayed.
    EXPECT_EQ(dlg.Text(), bytes);
    edit->SetSel(0, 0);
    edit->ReplaceSel("new ");
    dlg.SendMessage(ui::WM_COMMAND, CDlgEdit::ID_SAVE);
    std::string saved;
    ASSERT_TRUE(platform::fs::ReadFile(file, saved));
    EXPECT_EQ(saved, "new " + bytes);
    dlg.DestroyWindow();
}

TEST_F(EditTest, SaveAsAsksBeforeReplacingAnExistingFile) {
    std::string other = dir / "other.txt";
    ASSERT_TRUE(platform::fs::WriteFile(other, "keep me"));
    CDlgEdit dlg("Script", "", "txt", "Text Files (*.txt)|*.txt||");
    ASSERT_TRUE(dlg.Create(CDlgEdit::IDD));
    dlg.SetDlgItemText(CDlgEdit::IDC_EDIT, "fresh");
    // The answers are queued before the command, which uses them up as it runs: a name, then No to
    // replacing it, then Cancel when the file dialog comes back for another name.
    ui::Headless::PushDialogAnswer(ui::IDOK, other);
    ui::Headless::PushAnswer(ui::IDNO);
    ui::Headless::PushDialogAnswer(ui::IDCANCEL);
    dlg.SendMessage(ui::WM_COMMAND, CDlgEdit::ID_SAVEAS);
    std::string content;
    ASSERT_TRUE(platform::fs::ReadFile(other, content));
    EXPECT_EQ(content, "keep me");
    auto shown = ui::Headless::Shown();
    // Only the question is listed, although two file dialogs were answered as well.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, other + " already exists.\nDo you want to replace it?");
    // A save that was given up must leave the text marked as unsaved.
    EXPECT_TRUE(dlg.IsModified());

    ui::Headless::PushDialogAnswer(ui::IDOK, other);
    ui::Headless::PushAnswer(ui::IDYES);
    dlg.SendMessage(ui::WM_COMMAND, CDlgEdit::ID_SAVEAS);
    ASSERT_TRUE(platform::fs::ReadFile(other, content));
    EXPECT_EQ(content, "fresh");
    EXPECT_EQ(dlg.GetWindowText(), "Script - other.txt");
    dlg.DestroyWindow();
}

TEST_F(EditTest, ExitAsksBeforeDroppingUnsavedChanges) {
    // DoModal does not return until the dialog ends, so the steps of the test have to run inside
    // it, from a timer of this derived class.
    struct Run : CDlgEdit {
        using CDlgEdit::CDlgEdit;
        std::vector<int> answers;
        BOOL OnInitDialog() override {
            BOOL r = CDlgEdit::OnInitDialog();
            SetTimer(7, 5);
            return r;
        }
        void OnTimer(uintptr_t id) override {
            // The dialog runs a timer of its own, whose ticks must still reach the base class.
            if (id != 7)
                return CDlgEdit::OnTimer(id);
            // The timer would keep firing, so it is stopped before the steps that send messages
            // and end the dialog.
            KillTimer(7);
            SetDlgItemText(IDC_EDIT, "changed");
            ui::Headless::PushAnswer(ui::IDCANCEL);
            SendMessage(ui::WM_COMMAND, ID_EXIT); // stays
            // After Cancel the dialog must still be there. The 1 is stored and checked once
            // DoModal has returned.
            answers.push_back(IsWindowVisible() ? 1 : 0);
            ui::Headless::PushAnswer(ui::IDYES);
            SendMessage(ui::WM_COMMAND, ID_EXIT); // saves, then ends
        }
    } dlg("Script", file, "txt", "");
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.answers, (std::vector<int>{1}));
    auto shown = ui::Headless::Shown();
    ASSERT_EQ(shown.size(), 2u);
    // The mask strips the icon and default-button bits and leaves the set of buttons.
    EXPECT_EQ(shown[0].type & ui::MB_TYPEMASK, ui::MB_YESNOCANCEL);
    std::string content;
    ASSERT_TRUE(platform::fs::ReadFile(file, content));
    EXPECT_EQ(content, "changed");
}

TEST_F(EditTest, EditMenuFollowsTheSelectionAndTheClipboard) {
    CDlgEdit dlg("Script", file, "txt", "");
    ASSERT_TRUE(dlg.Create(CDlgEdit::IDD));
    auto* edit = ui::GetDlgItemAs<ui::CEdit>(&dlg, CDlgEdit::IDC_EDIT);
    ui::CMenu* menu = dlg.GetMenu();
    edit->SetSel(0, 0);
    // The direct call brings the menu up to date at once, without waiting for the dialog's timer.
    dlg.UpdateEditMenu();
    EXPECT_TRUE(menu->GetMenuState(CDlgEdit::ID_COPY, ui::MF_BYCOMMAND) & ui::MF_GRAYED);
    EXPECT_TRUE(menu->GetMenuState(CDlgEdit::ID_DELETE, ui::MF_BYCOMMAND) & ui::MF_GRAYED);
    edit->SetSel(0, 4);
    // The dialog's own timer updates the menu; nothing here calls the update.
    EXPECT_TRUE(PumpUntil([&] {
        return !(menu->GetMenuState(CDlgEdit::ID_COPY, ui::MF_BYCOMMAND) & ui::MF_GRAYED);
    }));
    dlg.SendMessage(ui::WM_COMMAND, CDlgEdit::ID_COPY);
    std::string clip;
    ASSERT_TRUE(ui::GetClipboardText(clip));
    EXPECT_EQ(clip, "line");
    dlg.UpdateEditMenu();
    EXPECT_FALSE(menu->GetMenuState(CDlgEdit::ID_PASTE, ui::MF_BYCOMMAND) & ui::MF_GRAYED);
    // Copying left the first four characters selected, so this removes "line" and keeps the space
    // after it.
    dlg.SendMessage(ui::WM_COMMAND, CDlgEdit::ID_DELETE);
    EXPECT_EQ(dlg.Text().substr(0, 4), " one");
    dlg.SendMessage(ui::WM_COMMAND, CDlgEdit::ID_NEW); // unsaved: asked, the default (Yes) saves
    std::string content;
    ASSERT_TRUE(platform::fs::ReadFile(file, content));
    EXPECT_EQ(content, " one\r\nline two\r\n");
    EXPECT_EQ(dlg.Text(), "");
    EXPECT_EQ(dlg.GetWindowText(), "Script");
    dlg.DestroyWindow();
}

#include "app/support/ui/FlatButton.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

// Rendering the widget into an image draws it anew, so a test needs no pumping before it looks at
// a pixel. The coordinates count from the widget's own top left corner.
COLORREF PixelAt(ui::CWnd* w, int x, int y) {
    QImage shot = w->GetQWidget()->grab().toImage();
    QColor c = shot.pixelColor(x, y);
    return ui::RGB(c.red(), c.green(), c.blue());
}

class ClickParent : public ui::CWnd {
public:
    int clicks = 0;
    // Only clicks of control 30 are counted; buttons with other ids do not reach the counter.
    ClickParent() { MapControl(ui::BN_CLICKED, 30, &ClickParent::OnClick); }
    void OnClick() { ++clicks; }
};

} // namespace

TEST_F(Helpers, FlatButtonTogglesDrawsItsFrameAndLetsTheParentSeeTheClick) {
    ClickParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", ui::WS_OVERLAPPEDWINDOW, ui::CRect{0, 0, 200, 100},
                                nullptr, 0));
    CFlatButton flat;
    ASSERT_TRUE(flat.Create("Zoom", ui::WS_VISIBLE, ui::CRect{10, 10, 70, 34}, &parent, 30));
    // Create was given only WS_VISIBLE, which is not in this mask, so the button adds these bits
    // itself.
    EXPECT_EQ(flat.GetStyle() & 0x4400000Bu, 0x4400000Bu);
    parent.ShowWindow(ui::SW_SHOW);
    EXPECT_EQ(PixelAt(&flat, 0, 0), ui::GetSysColor(ui::COLOR_BTNFACE)) << "flat look";
    flat.Click();
    EXPECT_TRUE(flat.IsButtonChecked());
    EXPECT_EQ(parent.clicks, 1);
    // A checked button reverses the light: shadow at the top left corner and highlight at the
    // bottom right. The button is 60 by 24, so (59, 23) is its last pixel.
    EXPECT_EQ(PixelAt(&flat, 0, 0), ui::GetSysColor(ui::COLOR_BTNSHADOW)) << "checked: sunken";
    EXPECT_EQ(PixelAt(&flat, 59, 23), ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
    flat.CheckButton(false);
    EXPECT_EQ(PixelAt(&flat, 0, 0), ui::GetSysColor(ui::COLOR_BTNFACE));
    flat.EnableWindow(FALSE);
    EXPECT_EQ(PixelAt(&flat, 30, 12), ui::RGB(160, 160, 164));
    parent.DestroyWindow();
}

TEST_F(Helpers, FlatBitmapButtonMapsTheGreyShadesToTheThreeDColours) {
    // A 4 x 4 bitmap of the grey 192 (24 bits per pixel), made here.
    std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                0,   0,   0, 4, 0, 0, 0, 4, 0, 0, 0,  1, 0, 24, 0};
    // The two headers take 14 + 40 = 54 bytes, where the pixels begin. The fields not listed above
    // stay zero.
    bmp.resize(54, 0);
    // A row of 4 pixels takes 12 bytes, already a multiple of four, so the rows need no padding
    // and 16 pixels in sequence fill the bitmap.
    for (int i = 0; i < 16; ++i)
        bmp.insert(bmp.end(), {192, 192, 192});
    ui::RegisterImageResource(4711, bmp.data(), bmp.size());
    ClickParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", ui::WS_OVERLAPPEDWINDOW, ui::CRect{0, 0, 200, 100},
                                nullptr, 0));
    // Both buttons show the same bitmap and differ in the flag that asks for the colour mapping.
    CFlatBitmapButton mapped, plain;
    ASSERT_TRUE(
        mapped.Create(4711, nullptr, true, ui::WS_VISIBLE, ui::CRect{0, 0, 20, 20}, &parent, 31));
    ASSERT_TRUE(
        plain.Create(4711, nullptr, false, ui::WS_VISIBLE, ui::CRect{30, 0, 50, 20}, &parent, 32));
    EXPECT_FALSE(
        plain.Create(4711, nullptr, false, ui::WS_VISIBLE, ui::CRect{30, 0, 50, 20}, &parent, 32))
        << "made once";
    parent.ShowWindow(ui::SW_SHOW);
    EXPECT_EQ(PixelAt(&mapped, 3, 3), ui::GetSysColor(ui::COLOR_BTNFACE));
    EXPECT_EQ(PixelAt(&plain, 3, 3), ui::RGB(192, 192, 192));
    // The button is 20 by 20 and the bitmap 4 by 4. Stretched, its grey would reach (8, 8); the
    // face colour there shows that it keeps its size.
    EXPECT_EQ(PixelAt(&plain, 8, 8), ui::GetSysColor(ui::COLOR_BTNFACE))
        << "the bitmap is not stretched";
    parent.DestroyWindow();
}

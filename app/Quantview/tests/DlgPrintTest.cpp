/*
 * Tests the print dialog against a temporary layouts folder and registry: which layout is chosen,
 * how its name sets the orientation, which printer defaults apply and how the layout designer is
 * started. SetUp records the folder in the registry; a test then adds layout files and a
 * remembered name before it creates the dialog, because the initial choice depends on both.
 * Message boxes are collected by the headless mode instead of waiting for an answer. The designer
 * test starts a real process and waits for the file it leaves behind.
 */
#include "app/Quantview/printing/DlgPrint.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
namespace ui = platform::ui;

// The notification code sits above the 16-bit id; without a code the message means a button click.
constexpr ui::WPARAM Command(int id, ui::UINT code = ui::BN_CLICKED) {
    return static_cast<ui::WPARAM>(static_cast<ui::UINT>(id) | (code << 16));
}

// Files moved into a folder, watched from construction on.
class FolderWatch {
public:
    // Create it before starting the process that writes the file, so that no arrival falls between
    // start and watch. IN_CLOEXEC keeps the descriptor from being inherited by programs started
    // later. If inotify is not available m_fd stays negative, and WaitFor succeeds just for a file
    // that is already there.
    explicit FolderWatch(const std::string& folder)
        : m_folder(folder), m_fd(inotify_init1(IN_CLOEXEC)) {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FolderWatch() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // True when the file is there, waiting for its arrival at most limit.
    bool WaitFor(const std::string& name, std::chrono::milliseconds limit) {
        // One fixed end point: events for other files in the folder wake the loop but do not
        // lengthen the wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The file itself decides, not the event. A file that arrived before the call is found at
        // once, and events are used merely to wake up.
        while (!platform::fs::Exists(m_folder + "/" + name)) {
            // The cast drops fractions, so with 0.4 ms left the count is 0 and the wait ends.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (m_fd < 0 || left.count() <= 0)
                return false;
            pollfd wait{m_fd, POLLIN, 0};
            // On a timeout or an interrupted poll the loop goes round again, looking for the file
            // once more before it gives up.
            if (poll(&wait, 1, static_cast<int>(left.count())) > 0) {
                // Reading empties the queue; otherwise the next poll would return at once and the
                // loop would spin. The buffer has to hold at least one event with its file name,
                // or read fails.
                char events[4096];
                if (read(m_fd, events, sizeof events) <= 0)
                    return false;
            }
        }
        return true;
    }

private:
    std::string m_folder;
    // Negative when inotify could not be started; the destructor and WaitFor both check for that.
    int m_fd;
};

class DlgPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable(true);
        // Drops messages left by earlier tests, since the designer test counts what Shown() holds.
        ui::Headless::Clear();
        platform::fs::CreateDirectories(dir / "layouts");
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKREPORTLAYOUTSLOCATION, Layouts());
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 600, 500}, nullptr, 0));
    }
    void TearDown() override {
        owner.DestroyWindow();
        ui::Headless::Enable(false);
    }
    // In the system's spelling, the form GetLayoutFullName is compared with.
    std::string Layouts() const { return platform::fs::ToSystem(dir / "layouts"); }
    // The title becomes the file name unchanged, so it may hold quotes and blanks but no slash.
    void Layout(const std::string& title) {
        ASSERT_TRUE(platform::fs::WriteFile(dir / ("layouts/" + title + ".layout"), "<layout/>"));
    }
    static bool Checked(ui::CWnd& dialog, int id) {
        return dialog.GetDlgItem(id)->SendMessage(ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED;
    }

    // Declared before registry, whose initializer uses it, and so destroyed after it.
    suite::test::TempDir dir;
    // As a member it is in place before SetUp writes the first registry value.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    ui::CWnd owner;
};

TEST_F(DlgPrintTest, EmptyFolderGivesAnEmptyLayoutName) {
    CRegistryIO::SetLastPeakoraReportLayoutName("gone");
    CDlgPrint dialog(false, FALSE, ui::PD_ALLPAGES, &owner);
    ASSERT_TRUE(dialog.Create(CDlgPrint::IDD, &owner));
    EXPECT_EQ(dialog.m_strLayoutName, "");
    // The full name is still put together from folder, separator, name and extension, here with
    // nothing between separator and extension.
    EXPECT_EQ(dialog.GetLayoutFullName(), Layouts() + "\\.layout");
    EXPECT_EQ(dialog.GetWindowText(), "Print");
    dialog.DestroyWindow();
}

TEST_F(DlgPrintTest, LayoutNamesChooseTheOrientation) {
    Layout("Peptides");
    Layout("Summary LandScape");
    Layout("Alpha");
    // A remembered layout that is gone gives the alphabetically first one.
    CRegistryIO::SetLastPeakoraReportLayoutName("gone");
    // Alpha was written last, so its selection below shows sorting by name and not order of
    // creation.
    CDlgPrint dialog(false, FALSE, ui::PD_ALLPAGES, &owner);
    ASSERT_TRUE(dialog.Create(CDlgPrint::IDD, &owner));
    EXPECT_EQ(dialog.m_strLayoutName, "Alpha");
    EXPECT_TRUE(Checked(dialog, CDlgPrint::IDC_PORTRAIT));
    auto* layouts = ui::GetDlgItemAs<ui::CComboBox>(&dialog, CDlgPrint::IDC_LAYOUT);
    ASSERT_EQ(layouts->GetCount(), 3);
    // Selecting in code sends no notification, so CBN_SELCHANGE is sent next to make the dialog
    // derive the orientation from the new name.
    layouts->SetCurSel(layouts->FindStringExact(-1, "Summary LandScape"));
    dialog.SendMessage(ui::WM_COMMAND, Command(CDlgPrint::IDC_LAYOUT, ui::CBN_SELCHANGE), 0);
    EXPECT_TRUE(Checked(dialog, CDlgPrint::IDC_LANDSCAPE));
    EXPECT_EQ(dialog.m_nLandscape, 1);
    dialog.SendMessage(ui::WM_COMMAND, Command(ui::IDOK), 0);
    // OK stores the chosen name as the remembered one, replacing "gone", and puts the orientation
    // into the device mode.
    EXPECT_EQ(CRegistryIO::GetLastPeakoraReportLayoutName(), "Summary LandScape");
    EXPECT_EQ(dialog.GetDevMode().dmOrientation, platform::gdi::DMORIENT_LANDSCAPE);
    EXPECT_FALSE(dialog.GetDeviceName().empty());
    dialog.DestroyWindow();
    // The word counts anywhere in the name and in any case, but not when a blank splits it.
    for (auto [name, landscape] :
         {std::pair{"landscape", true}, {"LANDSCAPE-x", true}, {"lands cape", false}})
        EXPECT_EQ(CDlgPrint::IsLandscapeName(name), landscape) << name;
}

TEST_F(DlgPrintTest, PreviewModeAndDefaultsWithoutDialog) {
    CDlgPrint dialog(true, FALSE, ui::PD_ALLPAGES, &owner);
    ASSERT_TRUE(dialog.Create(CDlgPrint::IDD, &owner));
    EXPECT_EQ(dialog.GetWindowText(), "Print Preview");
    // The ampersand marks the keyboard shortcut and is part of the control's text.
    EXPECT_EQ(dialog.GetDlgItemText(ui::IDOK), "Pre&view");
    auto* printers = ui::GetDlgItemAs<ui::CComboBox>(&dialog, ui::CPrintDialog::IDC_PRINTER);
    ASSERT_TRUE(printers);
    EXPECT_GE(printers->FindStringExact(-1, ui::kPdfPrinterName),
              0); // the PDF device is always there
    dialog.DestroyWindow();

    // No window is created here: GetDefaults alone has to fill in the device name and the mode
    // bytes, which are then parsed to check portrait and one copy.
    ui::CPrintDialog defaults(FALSE);
    ASSERT_TRUE(defaults.GetDefaults());
    EXPECT_EQ(defaults.GetDeviceName(), ui::DefaultPrinterName());
    platform::gdi::DEVMODE mode;
    ASSERT_TRUE(
        platform::gdi::ParseDevMode(defaults.m_DevMode.data(), defaults.m_DevMode.size(), mode));
    EXPECT_EQ(mode.dmOrientation, platform::gdi::DMORIENT_PORTRAIT);
    EXPECT_EQ(mode.dmCopies, 1);
}

TEST_F(DlgPrintTest, DesignerGetsEachArgumentWhole) {
    const std::string record = dir / "arguments";
    // Set before the designer is started, so that the child process inherits the path it has to
    // write to.
    suite::test::ScopedEnv target{"RECORD_ARGUMENTS_FILE", record};
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_LAYOUTSMITH_APPPATH, "",
                                    RECORD_ARGUMENTS_PROGRAM);
    // Quotes, a semicolon, a command substitution, an ampersand and backticks: a shell would split
    // or run parts of this name, so it arrives whole only if it is passed as one argument.
    Layout("it's \"mine\"; $(rm x) & `y`");
    CRegistryIO::SetLastPeakoraReportLayoutName("it's \"mine\"; $(rm x) & `y`");
    CDlgPrint dialog(false, FALSE, ui::PD_ALLPAGES, &owner);
    ASSERT_TRUE(dialog.Create(CDlgPrint::IDD, &owner));
    ASSERT_EQ(dialog.m_strLayoutName, "it's \"mine\"; $(rm x) & `y`");
    FolderWatch watch(dir.path());
    dialog.SendMessage(ui::WM_COMMAND, Command(CDlgPrint::IDC_DESIGNER), 0);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    // The program's record appears whole (it is renamed into place).
    ASSERT_TRUE(watch.WaitFor("arguments", std::chrono::seconds(60)));
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(record, bytes));
    // Each argument ends with a zero byte, so a name split at its blanks would show extra ones.
    // The zero is added as a character because a string literal "\0" would append nothing.
    const std::string expected =
        std::string("-nologo") + '\0' + "-nosound" + '\0' + dialog.GetLayoutFullName() + '\0';
    EXPECT_EQ(bytes, expected);

    // A designer that is not there: the message, nothing started.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_LAYOUTSMITH_APPPATH, "",
                                    (dir / "missing-program"));
    // The same dialog is used again, so the program path must be read at the click and not kept
    // from Create.
    dialog.SendMessage(ui::WM_COMMAND, Command(CDlgPrint::IDC_DESIGNER), 0);
    // Fatal on a wrong count, because the next check reads the first entry.
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_EQ(ui::Headless::Shown()[0].text,
              "The Layoutsmith could not be started.\n\nPlease check your installation.");
    dialog.DestroyWindow();
}

// The print dialog as a person sees it (kept under xvfb-run).
TEST_F(DlgPrintTest, ScreenshotOfThePrintDialog) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(folder);
    Layout("Peptide Report");
    Layout("Spectrum Landscape");
    CDlgPrint dialog(false, FALSE, ui::PD_ALLPAGES | ui::PD_NOSELECTION | ui::PD_HIDEPRINTTOFILE,
                     &owner);
    ASSERT_TRUE(dialog.Create(CDlgPrint::IDD, &owner));
    dialog.ShowWindow(ui::SW_SHOW);
    // Lets the window be laid out and painted before the screen is copied.
    ui::PumpMessages();
    ui::CRect shown;
    // Screen coordinates, as needed for the grab below, which takes window 0, the whole screen,
    // and cuts out this rectangle.
    dialog.GetWindowRect(&shown);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, shown.left, shown.top, shown.Width(), shown.Height());
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/print.png")));
    dialog.DestroyWindow();
}

} // namespace

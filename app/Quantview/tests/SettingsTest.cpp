/*
 * Checks that settings, options and recent files carry over from one run to the next and keep to
 * their limits. The fixture directs the registry to a temporary directory, and a test plays
 * several runs by building one application object after another over the same stored keys. Helpers
 * read and write keys directly, so a test can inspect the stored form or plant a value without
 * going through the application. Order matters: a key must be in place before the GetProfile or
 * GetSettings call that is meant to see it.
 */
#include "app/Quantview/program/Options.h"
#include "app/Quantview/program/QuantviewApp.h"

#include "platform/registry/Registry.h"
#include "platform/ui/Menu.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace VEXA::PEAKORA;
namespace reg = platform::registry;
namespace ui = platform::ui;

constexpr const char* kAppKey = "Software\\Korvane Lumetrik\\Peakora";

// Any failure to open counts as absent, and only a key that was opened gets closed.
bool KeyExists(const std::string& path) {
    reg::HKEY key = nullptr;
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path.c_str(), reg::KEY_READ, &key) !=
        reg::kErrorSuccess)
        return false;
    reg::CloseKey(key);
    return true;
}

// ASSERT_EQ needs a void function, and on failure it returns from this helper only: the calling
// test runs on without the key.
void MakeKey(const std::string& path) {
    reg::HKEY key = nullptr;
    ASSERT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, path.c_str(), nullptr, 0, reg::KEY_WRITE, &key,
                             nullptr),
              0);
    reg::CloseKey(key);
}

// The size is stored as given, so a caller can plant a value of the wrong length. Repeated calls
// reach the same Display key and replace the value of that name.
void SetBinary(const char* name, const void* data, uint32_t size) {
    reg::HKEY key = nullptr;
    const std::string path = std::string(kAppKey) + "\\Display";
    ASSERT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, path.c_str(), nullptr, 0, reg::KEY_WRITE, &key,
                             nullptr),
              0);
    reg::SetValue(key, name, reg::REG_BINARY, static_cast<const uint8_t*>(data), size);
    reg::CloseKey(key);
}

// The stored value's type and bytes.
std::pair<uint32_t, std::vector<uint8_t>> Stored(const std::string& section, const char* name) {
    reg::HKEY key = nullptr;
    const std::string path = std::string(kAppKey) + "\\" + section;
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path.c_str(), reg::KEY_READ, &key) != 0)
        return {};
    // The size goes in as the capacity, 64 bytes, and comes back as the stored length, to which
    // the vector is then cut; a stored double leaves 8 bytes.
    std::vector<uint8_t> bytes(64);
    uint32_t type = 0, size = static_cast<uint32_t>(bytes.size());
    reg::QueryValue(key, name, &type, bytes.data(), &size);
    reg::CloseKey(key);
    bytes.resize(size);
    return {type, bytes};
}

class SettingsTest : public ::testing::Test {
protected:
    suite::test::TempDir dir;
    // Must follow dir, from which its path is built. Members are destroyed in reverse order, so
    // this one also goes before the directory.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
};

// An application whose version the test chooses.
class VersionedApp : public CQuantviewApp {
public:
    std::string version = "2.0.1.48";
    // Assigning the field before GetSettings plays the start of an updated program.
    std::string GetProgramVersionString() const override { return version; }
};

TEST_F(SettingsTest, OptionsHaveTheirDefaultsAndSurviveARestart) {
    COptions defaults;
    EXPECT_EQ(defaults.m_nDistantCalibrantTolerancePPM, 300);
    EXPECT_EQ(defaults.m_nNearNeighbourTolerancePPM, 50);
    EXPECT_TRUE(defaults.m_bUseWQH);
    // This is 5/6 as a double. Exact comparison works even after the restart, because the profile
    // keeps the eight raw bytes and no decimal text.
    EXPECT_EQ(defaults.m_d3DScaleFactorY, 0.8333333333333334);
    // Palette entries 0 and 16 on a true-colour screen, the white background.
    EXPECT_EQ(defaults.m_DataTextColor, 0x000000u);
    EXPECT_EQ(defaults.m_SelectedDataFrameColor, 0xFF0000u); // blue
    EXPECT_EQ(defaults.m_MSDataBackgroundColor, 0xFFFFFFu);
    EXPECT_EQ(defaults.m_CustomColors[0], ui::RGB(192, 220, 192));
    EXPECT_EQ(defaults.m_CustomColors[15], 0xFFFFFFu);
    {
        VersionedApp app;
        COptions options;
        options.GetProfile(&app); // empty profile: the defaults
        EXPECT_EQ(options.m_nDistantCalibrantTolerancePPM, 300);
        EXPECT_TRUE(options.m_bUseWQH);
        // The Y scale factor is left alone, so finding it in the registry further down shows that
        // unchanged options are written too.
        options.m_nDistantCalibrantTolerancePPM = 420;
        options.m_bUseWQH = false;
        options.m_nPrecisionX = 5;
        options.m_nLabelOrientation = 1;
        options.m_d3DScaleFactorX = 0.5;
        options.m_CustomColors[7] = 0x123456;
        options.WriteProfile(&app);
    }
    // The values as the profile keeps them.
    const auto [type, bytes] = Stored("Display", "3DScaleFactorY");
    EXPECT_EQ(type, reg::REG_BINARY);
    ASSERT_EQ(bytes.size(), 8u);
    double y = 0;
    // Copying the bytes avoids reading a double through a byte pointer, which alignment and
    // aliasing rules forbid.
    std::memcpy(&y, bytes.data(), 8);
    EXPECT_EQ(y, 0.8333333333333334);
    EXPECT_EQ(Stored("Calibration", "UseWQH").first, reg::REG_DWORD);

    VersionedApp app; // the next run
    // A new object starts from the defaults, so 420 and the other changed values can only come
    // from the registry.
    COptions options;
    options.GetProfile(&app);
    EXPECT_EQ(options.m_nDistantCalibrantTolerancePPM, 420);
    EXPECT_FALSE(options.m_bUseWQH);
    EXPECT_EQ(options.m_nPrecisionX, 5);
    EXPECT_EQ(options.m_d3DScaleFactorX, 0.5);
    EXPECT_EQ(options.m_d3DScaleFactorY, 0.8333333333333334);
    EXPECT_EQ(options.m_CustomColors[7], 0x123456u);
    CFontInfo label;
    options.GetLabelFontInfo(label);
    // The orientation of 1 stored by the first run yields the angle 900 here.
    EXPECT_EQ(label.m_Angle, 900);
    EXPECT_EQ(label.m_Size, 90);
    EXPECT_EQ(label.m_FaceName, "MS Sans Serif Regular");
}

TEST_F(SettingsTest, ScaleFactorsAreLimitedAndOnlyEightBytesCount) {
    struct Case {
        double stored;
        double read;
    } cases[] = {{2.5, 1.0}, {0.01, 0.1}, {0.4, 0.4}, {1.0, 1.0}};
    // Values are limited to 0.1 to 1.0: 2.5 comes back as 1.0 and 0.01 as 0.1, while 0.4 and the
    // upper bound itself pass unchanged.
    for (const Case& c : cases) {
        SetBinary("3DScaleFactorX", &c.stored, 8);
        VersionedApp app;
        COptions options;
        options.GetProfile(&app);
        EXPECT_EQ(options.m_d3DScaleFactorX, c.read) << c.stored;
    }
    // 0.2 lies inside the limits, so accepting it would show as about 0.2. The expected 0.75 is
    // the default, and it can't be left over from the loop, whose last stored value was 1.0.
    const float four = 0.2f; // four bytes: ignored
    SetBinary("3DScaleFactorX", &four, 4);
    VersionedApp app;
    COptions options;
    options.GetProfile(&app);
    EXPECT_EQ(options.m_d3DScaleFactorX, 0.75);
}

TEST_F(SettingsTest, NewVersionResetsBarLayoutAndColoursOnly) {
    {
        VersionedApp app;
        app.LoadStdProfileSettings(10);
        EXPECT_TRUE(app.GetSettings()); // first run: nothing stored, nothing to delete
        app.AddToRecentFileListEx("C:\\data\\run1\\0_A1\\1\\1SRef\\fid");
        app.m_nNameIndex = 7;
        app.m_Options.m_nPrecisionY = 4;
        app.m_Options.WriteProfile(&app);
        app.SetSettings();
    }
    // The application never wrote these bar keys in this test; they are planted so that a reset
    // has something to delete. Bar24 lies just past the deleted range of 0 to 23.
    for (int i = 0; i < 24; ++i)
        MakeKey(std::string(kAppKey) + "\\QVBarState-Bar" + std::to_string(i));
    MakeKey(std::string(kAppKey) + "\\QVBarState-Bar24");
    MakeKey(std::string(kAppKey) + "\\QVBarState-Summary");
    MakeKey(std::string(kAppKey) + "\\QVBarState-ToolBarManager");
    ASSERT_TRUE(KeyExists(std::string(kAppKey) + "\\Display\\Colors"));

    {
        // Runs before the update on purpose: if every start cleared the layout, Bar3 would already
        // be gone here.
        VersionedApp same; // the same version: nothing is reset
        same.GetSettings();
        EXPECT_TRUE(KeyExists(std::string(kAppKey) + "\\QVBarState-Bar3"));
    }
    VersionedApp app;
    app.version = "2.0.2.1";
    app.LoadStdProfileSettings(10);
    app.GetSettings();
    for (int i = 0; i < 24; ++i)
        EXPECT_FALSE(KeyExists(std::string(kAppKey) + "\\QVBarState-Bar" + std::to_string(i)));
    EXPECT_TRUE(KeyExists(std::string(kAppKey) + "\\QVBarState-Bar24")); // 24 keys, not 25
    EXPECT_FALSE(KeyExists(std::string(kAppKey) + "\\QVBarState-Summary"));
    EXPECT_FALSE(KeyExists(std::string(kAppKey) + "\\QVBarState-ToolBarManager"));
    EXPECT_FALSE(KeyExists(std::string(kAppKey) + "\\Display\\Colors"));
    // Kept: recent files, name index, the other options.
    EXPECT_EQ(app.GetRecentFileName(0), "C:\\data\\run1\\0_A1\\1\\1SRef\\fid");
    EXPECT_EQ(app.m_nNameIndex, 7);
    // Read afresh from the profile, which shows that only the Colors key below Display was deleted
    // and the precision next to it stayed.
    COptions options;
    options.GetProfile(&app);
    EXPECT_EQ(options.m_nPrecisionY, 4);
}

TEST_F(SettingsTest, DataPlaceFallsBackToMachineAnalysesFolder) {
    reg::HKEY key = nullptr;
    ASSERT_EQ(reg::CreateKey(reg::HKEY_LOCAL_MACHINE, "Software\\Korvane Lumetrik\\KelmAll",
                             nullptr, 0, reg::KEY_WRITE, &key, nullptr),
              0);
    const char folder[] = "/srv/analyses";
    // sizeof counts the terminating zero, 14 bytes for 13 characters, as a REG_SZ value is
    // expected to include it.
    reg::SetValue(key, "AnalysesDir", reg::REG_SZ, reinterpret_cast<const uint8_t*>(folder),
                  sizeof folder);
    reg::CloseKey(key);
    VersionedApp app;
    app.GetSettings();
    EXPECT_EQ(app.m_strDataPlace, "/srv/analyses");
    // The machine's folder is still stored, so the next start shows that the user's own entry
    // takes precedence.
    app.WriteProfileString("Settings", "Data Place", "/home/a/mine");
    VersionedApp next;
    next.GetSettings();
    EXPECT_EQ(next.m_strDataPlace, "/home/a/mine");
}

TEST_F(SettingsTest, RecentFilesShowSpectrumFoldersAndLeaveByFolder) {
    CMyRecentFileList list(10);
    EXPECT_EQ(list.m_strSectionName, "Recent File List");
    EXPECT_EQ(list.m_strEntryFormat, "File%d");
    // Each new file goes to the front, so counting down from 10 leaves Run1 at index 0 and Run10
    // last.
    for (int i = 10; i >= 1; --i)
        list.Add("C:\\Data\\Run" + std::to_string(i) + "\\0_A1\\1\\1SRef\\fid");
    std::string name;
    ASSERT_TRUE(list.GetDisplayName(name, 0, "C:\\Data\\"));
    EXPECT_EQ(name, "/Data/Run1/0_A1/1/1SRef"); // full length, stored case, the Linux form
    list.Add("C:\\Fidelity\\run\\1SRef\\FID");
    ASSERT_TRUE(list.GetDisplayName(name, 0, "C:\\"));
    EXPECT_EQ(name, "C:"); // cut at the first "fid", whatever its case
    list.Add("/home/a/notes.txt");
    ASSERT_TRUE(list.GetDisplayName(name, 0, "/home/a/"));
    EXPECT_EQ(name, "notes.txt"); // no fid: the framework's rule

    // The list holds ten, so the two files added above pushed out Run10 and Run9. Paths compare
    // without regard to case: Run3 moves to the front in its new spelling, and no second entry
    // appears.
    list.Add("c:\\data\\RUN3\\0_A1\\1\\1SRef\\fid"); // another case moves the old one up
    EXPECT_EQ(list[0], "c:\\data\\RUN3\\0_A1\\1\\1SRef\\fid");
    // Takes out the RUN3 entry at the front, again ignoring case. Nine entries remain, so index 9
    // is the first empty place checked at the end.
    list.RemoveDir("C:\\DATA\\run3");
    EXPECT_NE(list[0].find("notes.txt"), std::string::npos);
    EXPECT_EQ(list[1], "C:\\Fidelity\\run\\1SRef\\FID");
    EXPECT_EQ(list[2], "C:\\Data\\Run1\\0_A1\\1\\1SRef\\fid");
    EXPECT_EQ(list[3], "C:\\Data\\Run2\\0_A1\\1\\1SRef\\fid");
    EXPECT_FALSE(list.GetDisplayName(name, 9, ""));
}

TEST_F(SettingsTest, RecentFileMenuNumbersTheTenthZeroAndKeepsOrder) {
    ui::InitUi();
    VersionedApp app;
    app.LoadStdProfileSettings(10);
    ui::CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(ui::MF_STRING, ui::ID_FILE_MRU_FILE1, "Recent File");
    menu.AppendMenu(ui::MF_STRING, ui::ID_APP_EXIT, "E&xit");
    ui::CCmdUI state;
    state.m_pMenu = &menu;
    // The update finds its place in the menu by this command, which is why the placeholder item
    // carries the same identifier.
    state.m_nID = ui::ID_FILE_MRU_FILE1;
    app.UpdateRecentFileMenu(&state);
    EXPECT_EQ(menu.GetMenuString(0, ui::MF_BYPOSITION), "Recent File");
    EXPECT_TRUE(menu.GetMenuState(ui::ID_FILE_MRU_FILE1, ui::MF_BYCOMMAND) & ui::MF_GRAYED);

    // A single ampersand in a menu text marks the shortcut key, so one in a folder name must
    // appear doubled.
    for (int i = 10; i >= 1; --i)
        app.AddToRecentFileListEx(("/d/R&D" + std::to_string(i) + "/1SRef/fid").c_str());
    app.UpdateRecentFileMenu(&state);
    EXPECT_EQ(menu.GetMenuString(0, ui::MF_BYPOSITION), "&1 /d/R&&D1/1SRef");
    EXPECT_EQ(menu.GetMenuString(9, ui::MF_BYPOSITION), "&0 /d/R&&D10/1SRef");
    EXPECT_EQ(menu.GetMenuString(10, ui::MF_BYPOSITION), "E&xit");

    app.RemoveFromRecentFileListEx("/D/r&d1");
    app.UpdateRecentFileMenu(&state); // every entry began with it ("R&D1", "R&D10")
    EXPECT_EQ(menu.GetMenuString(0, ui::MF_BYPOSITION), "&1 /d/R&&D2/1SRef");
    // Two of the ten entries are gone, so R&D9 moves from position 8 to 7 and gets the number 8,
    // with Exit right behind it.
    EXPECT_EQ(menu.GetMenuString(7, ui::MF_BYPOSITION), "&8 /d/R&&D9/1SRef");
    EXPECT_EQ(menu.GetMenuString(8, ui::MF_BYPOSITION), "E&xit");
}

TEST_F(SettingsTest, DataManagerEntriesLoseTheirLastComponent) {
    VersionedApp app;
    app.LoadStdProfileSettings(10);
    app.AddToRecentFileListEx("C:\\data\\run\\fid");
    // Only the x-dmgr entry is shortened, here by \run7; the plain path before it stays whole,
    // including its fid.
    app.AddToRecentFileListEx("x-dmgr://server\\db\\run7");
    EXPECT_EQ(app.GetRecentFileName(0), "x-dmgr://server\\db");
    EXPECT_EQ(app.GetRecentFileName(1), "C:\\data\\run\\fid");
    // Removal closes the gap, so the older entry moves up to index 0. An index past the end gives
    // an empty string.
    app.RemoveRecentFileName(0);
    EXPECT_EQ(app.GetRecentFileName(0), "C:\\data\\run\\fid");
    EXPECT_EQ(app.GetRecentFileName(5), "");
}

} // namespace

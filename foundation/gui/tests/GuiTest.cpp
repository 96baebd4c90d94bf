// About box, links and splash screen under the offscreen platform.
#include "foundation/gui/AboutDlg.h"
#include "foundation/gui/Splash.h"

#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Shell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace VEXA::KIV::GUI;
namespace ui = platform::ui;
namespace reg = platform::registry;

int main(int argc, char** argv) {
    // The 0 keeps a platform the caller has already set in the environment; offscreen is only the
    // fallback.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs after InitGoogleTest, which has taken its own flags out of argv, so the UI does not see
    // them.
    ui::InitUi(argc, argv);
    ui::Headless::Enable(true);
    return RUN_ALL_TESTS();
}

namespace {

// A bitmap file made here: 8 bits per pixel, a grey ramp palette of `colours` entries.
std::vector<uint8_t> MakeBmp(int w, int h, int colours) {
    // `colours` must be at least 1, because the pixel loop divides by it.
    std::vector<uint8_t> v;
    auto put32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    auto put16 = [&](uint16_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    };
    // Rounds up to a multiple of 4, as the format pads rows: a width of 5 gives 8 bytes.
    int stride = (w + 3) / 4 * 4;
    uint32_t offset = 54 + static_cast<uint32_t>(colours) * 4;
    put16(19778);
    put32(offset + static_cast<uint32_t>(stride * h));
    put32(0);
    put32(offset);
    put32(40);
    put32(static_cast<uint32_t>(w));
    put32(static_cast<uint32_t>(h));
    put16(1);
    put16(8);
    put32(0);
    put32(static_cast<uint32_t>(stride * h));
    put32(2835);
    put32(2835);
    put32(static_cast<uint32_t>(colours));
    put32(0);
    for (int i = 0; i < colours; ++i) {
        v.push_back(static_cast<uint8_t>(i));       // blue
        v.push_back(static_cast<uint8_t>(i * 2));   // green
        v.push_back(static_cast<uint8_t>(255 - i)); // red
        v.push_back(0);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x)
            v.push_back(static_cast<uint8_t>(x < w ? (x + y) % colours : 0));
    return v;
}

void SetText(reg::HKEY key, const char* name, const std::string& value) {
    reg::SetValue(key, name, reg::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                  static_cast<uint32_t>(value.size() + 1));
}
void SetNumber(reg::HKEY key, const char* name, uint32_t value) {
    reg::SetValue(key, name, reg::REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4);
}

// Gives each test its own temporary directory and points KORVANE_REGISTRY_DIR at it, so that
// package data written by one test does not reach the next.
class GuiTest : public ::testing::Test {
protected:
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};
    void SetUp() override { ui::Headless::Clear(); }

    // Writes two linked registry keys for the about box: the program key names a package, and the
    // package key holds its details. The flags add the optional PackageCode and SupportFax values.
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    void WritePackage(bool withCode, bool withFax) {
        reg::HKEY program = nullptr, package = nullptr;
        ASSERT_EQ(reg::CreateKey(reg::HKEY_LOCAL_MACHINE,
                                 "Software\\Korvane Lumetrik\\Programs\\GuiTest", nullptr, 0,
                                 reg::KEY_ALL_ACCESS, &program, nullptr),
                  0);
        SetText(program, "", "Quant Suite");
        reg::CloseKey(program);
        ASSERT_EQ(reg::CreateKey(reg::HKEY_LOCAL_MACHINE,
                                 "Software\\Korvane Lumetrik\\Packages\\Quant Suite", nullptr, 0,
                                 reg::KEY_ALL_ACCESS, &package, nullptr),
                  0);
        SetText(package, "PackageName", "Quant Suite 2");
        SetText(package, "SupportPhone", "+49 421 000");
        if (withFax)
            SetText(package, "SupportFax", "+49 421 001");
        SetText(package, "SupportEMail", "support@korvane.example");
        SetText(package, "WWW", "https://korvane.example/support");
        SetNumber(package, "PackageBuildNo", 5);
        SetNumber(package, "PackageSubBuildNo", 2);
        if (withCode)
            SetNumber(package, "PackageCode", 1);
        reg::CloseKey(package);
    }
};

} // namespace

TEST(AboutBox, VersionLineFromTheFileVersion) {
    LoadKivGuiResources();
    const std::pair<const char*, const char*> cases[] = {
        {"3.0", "Peakora Version 3.0"},
        {"3.0.7", "Peakora Version 3.0 (Build 7)"},
        {"3.0.7.2", "Peakora Version 3.0 (Build 7.2)"},
        {"2.1.3.40", "Peakora Version 2.1 (Build 3.40)"},
        {"2.1.0.40", "Peakora Version 2.1"},
        {"2, 1, 3, 40", "Peakora Version 2.1 (Build 3.40)"},
        {"", "Peakora Version "},
    };
    for (const auto& [version, line] : cases)
        EXPECT_EQ(CAboutDlg::FormatVersionLine("Peakora", version), line) << version;
}

TEST_F(GuiTest, AboutBoxShowsVersionPackageAndContactsAndRendersToPng) {
    WritePackage(false, false);
    CAboutDlg about(0, "");
    about.SetAdditionalText("Beta-Release");
    ASSERT_TRUE(about.Create(CAboutDlg::IDD));
    EXPECT_EQ(about.GetWindowText(), "About Korvane Lumetrix GuiTest");
    EXPECT_EQ(about.GetDlgItemText(1016), "Quant Suite 2");
    EXPECT_EQ(about.GetDlgItemText(1007), "Build 5.2");
    EXPECT_EQ(about.GetDlgItemText(1006), "GuiTest Version 2.1 (Build 3.40)");
    EXPECT_EQ(about.GetDlgItemText(1017), "Copyright (C) Korvane Lumetrik");
    EXPECT_EQ(about.GetDlgItemText(1008), "+49 421 000");
    EXPECT_EQ(about.GetDlgItemText(1009), "support@korvane.example");
    EXPECT_EQ(about.GetDlgItemText(1010), "https://korvane.example/support");
    EXPECT_EQ(about.GetDlgItemText(1026), "Beta-Release");
    about.ShowWindow(ui::SW_SHOW);
    ui::PumpMessages();
    EXPECT_TRUE(about.GetDlgItem(1012)->IsWindowVisible());
    EXPECT_FALSE(about.GetDlgItem(1015)->IsWindowVisible()) << "no fax: its label is hidden";
    EXPECT_TRUE(about.GetDlgItem(1026)->IsWindowVisible());

    // Fonts: the faces named by the box are the metric-compatible ones.
    EXPECT_EQ(ui::GetItemFontFace(about.GetDlgItem(1026)), "Liberation Serif");
    EXPECT_TRUE(ui::IsItemFontBold(about.GetDlgItem(1026)));
    EXPECT_EQ(ui::GetItemFontFace(about.GetDlgItem(1008)), "Liberation Sans");
    EXPECT_TRUE(ui::IsItemFontBold(about.GetDlgItem(1006)));
    int base = ui::GetItemFontPixelHeight(about.GetDlgItem(1008));
    // Sizes are compared as ratios to the 1008 field, since the real pixel height depends on the
    // base font: with a base of 15 the expected heights are 17 and 35. The tolerance takes up
    // rounding.
    EXPECT_NEAR(ui::GetItemFontPixelHeight(about.GetDlgItem(1016)), base * 13 / 11, 2);
    EXPECT_NEAR(ui::GetItemFontPixelHeight(about.GetDlgItem(1026)), base * 26 / 11, 3);

    // Links: the unvisited colour.
    auto* mail = dynamic_cast<CStaticLink*>(about.GetDlgItem(1009));
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->CurrentColor(), ui::RGB(0, 0, 255));

    std::string png = dir / "about.png";
    ASSERT_TRUE(ui::RenderWindowToPng(&about, png));
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(png, bytes));
    // A PNG begins with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes in all, so the
    // reads at 16 and 20 stay inside the data.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // PNG stores numbers with the highest byte first. Each char goes through uint8_t, because a
    // negative signed char would spread its sign into the upper bits.
    auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
               (static_cast<uint8_t>(bytes[at + 1]) << 16) |
               (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
    };
    ui::CRect client;
    about.GetClientRect(&client);
    // Width follows signature, chunk length and chunk type (8 + 4 + 4 = 16), and height comes 4
    // bytes later.
    EXPECT_EQ(be32(16), static_cast<uint32_t>(client.Width()));
    EXPECT_EQ(be32(20), static_cast<uint32_t>(client.Height()));
    // One horizontal dialog unit is a quarter of the base width, here 6 pixels; adding 2 rounds to
    // nearest: 1562 / 4 = 390.
    EXPECT_EQ(client.Width(), (260 * 6 + 2) / 4) << "260 dialog units wide";
    about.DestroyWindow();
}

TEST_F(GuiTest, PackageCodeTitleAndTheShorterBoxWithoutAdditionalText) {
    WritePackage(true, true);
    CAboutDlg with(0, "Peakora");
    with.SetAdditionalText("x");
    ASSERT_TRUE(with.Create(CAboutDlg::IDD));
    CAboutDlg without(0, "Peakora");
    ASSERT_TRUE(without.Create(CAboutDlg::IDD));
    EXPECT_EQ(without.GetWindowText(), "About Peakora");
    EXPECT_EQ(without.GetDlgItemText(1013), "+49 421 001");
    ui::CRect a, b, extra;
    with.GetClientRect(&a);
    without.GetClientRect(&b);
    with.GetDlgItem(1026)->GetClientRect(&extra);
    EXPECT_EQ(a.Height() - b.Height(), extra.Height());
    EXPECT_FALSE(without.GetDlgItem(1026)->IsWindowVisible());
    with.DestroyWindow();
    without.DestroyWindow();
}

TEST_F(GuiTest, AboutBoxWithoutPackageDataLeavesFieldsEmpty) {
    // No WritePackage call comes first, so the box has no package data to show.
    CAboutDlg about(0, "");
    ASSERT_TRUE(about.Create(CAboutDlg::IDD));
    EXPECT_EQ(about.GetDlgItemText(1016), "");
    EXPECT_EQ(about.GetDlgItemText(1007), "");
    about.ShowWindow(ui::SW_SHOW);
    for (int id : {1012, 1015, 1011, 1014})
        EXPECT_FALSE(about.GetDlgItem(id)->IsWindowVisible()) << id;
    about.DestroyWindow();
}

TEST(StaticLink, OnlyWebAndMailTargetsAreOpenedAndABareAddressIsAWebPage) {
    const std::pair<const char*, const char*> cases[] = {
        {"support@korvane.example", "mailto:support@korvane.example"},
        {"MAILTO:support@korvane.example", "MAILTO:support@korvane.example"},
        {"http://korvane.example", "http://korvane.example"},
        {"HTTPS://korvane.example/a?b=c", "HTTPS://korvane.example/a?b=c"},
        {"www.korvane.example", "http://www.korvane.example"},
        {"korvane.example:8080/help", "http://korvane.example:8080/help"},
        {"ftp://korvane.example", ""},
        {"file:///etc/passwd", ""},
        {"C:\\Windows\\evil.exe", ""},
        {"/usr/bin/xterm", ""},
        {"@korvane", ""},
        {"javascript:alert(1)", ""},
        {"https://a\nb", ""},
    };
    for (const auto& [target, resolved] : cases)
        EXPECT_EQ(CStaticLink::ResolveTarget(target), resolved) << target;
}

TEST_F(GuiTest, ClickingALinkOpensItAndMarksItVisited) {
    WritePackage(false, false);
    std::vector<std::string> opened;
    // Records targets instead of launching anything; true reports the opening as done. It holds a
    // reference to the local `opened`, so it has to be removed before the test returns.
    ui::SetShellOpenHandler([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    CAboutDlg about(0, "");
    ASSERT_TRUE(about.Create(CAboutDlg::IDD));
    auto* mail = dynamic_cast<CStaticLink*>(about.GetDlgItem(1009));
    ASSERT_NE(mail, nullptr);
    mail->SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "mailto:support@korvane.example");
    EXPECT_TRUE(mail->IsVisited());
    EXPECT_EQ(mail->CurrentColor(), ui::RGB(128, 0, 128));

    auto* www = dynamic_cast<CStaticLink*>(about.GetDlgItem(1010));
    ASSERT_NE(www, nullptr);
    // SetLink replaces the target taken from the package; the refused one must neither reach the
    // handler nor turn the link visited.
    www->SetLink("file:///etc/passwd");
    www->Open();
    EXPECT_EQ(opened.size(), 1u) << "a file target from the registry is not opened";
    EXPECT_FALSE(www->IsVisited());
    // A bare web address opens as a web page instead of beeping.
    www->SetLink("www.korvane.example");
    www->Open();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "http://www.korvane.example");
    EXPECT_TRUE(www->IsVisited());
    ui::SetShellOpenHandler({});
    about.DestroyWindow();
}

namespace {

// Base id for the test images; the splash tests use this, + 1 and + 2, so none replaces another's
// registered bitmap.
constexpr UINT kBitmap = 369;

// A splash deletes itself, so a test cannot ask the object whether it still exists. This one sets
// a flag owned by the test from its destructor; the flag must outlive the splash.
class CountedSplash : public CSplashWnd {
public:
    using CSplashWnd::CSplashWnd;
    bool* gone = nullptr;
    ~CountedSplash() override {
        if (gone)
            *gone = true;
    }
};

void PumpFor(int ms) {
    ui::PumpMessagesFor(ms);
}

// Runs the loop until the condition holds; the limit is generous, as a loaded machine
// delays timers but never fails them.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
        PumpFor(10);
    return done();
}

} // namespace

TEST(Splash, ShownForItsDisplayTimeThenClosesAndDeletesItself) {
    auto bmp = MakeBmp(64, 48, 256);
    ui::RegisterImageResource(kBitmap, bmp.data(), bmp.size());
    bool gone = false;
    auto* splash = new CountedSplash(kBitmap, 2500, FALSE, FALSE);
    splash->gone = &gone;
    splash->SetOtherText("Beta-Release");
    // With no parent and no main window, Create falls back to the hidden owner, which forces
    // topmost although the constructor got FALSE.
    ASSERT_TRUE(splash->Create());
    EXPECT_EQ(splash->TimerId(), static_cast<uintptr_t>(CSplash::kTimerId));
    EXPECT_EQ(splash->DisplayTime(), 2500u);
    ui::CRect r;
    splash->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 64);
    EXPECT_EQ(r.Height(), 48);
    ui::CSize screen = ui::GetScreenSize();
    EXPECT_EQ(r.left, (screen.cx - 64) / 2);
    EXPECT_EQ(r.top, (screen.cy - 48) / 2);
    EXPECT_TRUE(splash->IsTopMost()) << "without owner it stays on top";
    auto start = std::chrono::steady_clock::now();
    PumpUntil([&] { return gone; });
    auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    EXPECT_TRUE(gone);
    // Measured from after Create, when the timer was already running, so 100 ms less than the 2500
    // are accepted.
    EXPECT_GE(shown, 2400);
}

TEST(Splash, AWaitingSplashIgnoresClicksUntilItsTimerIsEnabled) {
    auto bmp = MakeBmp(32, 32, 16);
    ui::RegisterImageResource(kBitmap + 1, bmp.data(), bmp.size());
    bool gone = false;
    auto* splash = new CountedSplash(kBitmap + 1, 20, TRUE, FALSE);
    splash->gone = &gone;
    ASSERT_TRUE(splash->Create());
    ui::HWND h = splash->m_hWnd;
    ui::MSG click{h, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, 0};
    EXPECT_FALSE(splash->PreTranslateMessage(&click));
    // Three times the display time of 20 ms, so a timer started by mistake would have had time to
    // fire.
    PumpFor(60);
    EXPECT_FALSE(gone) << "waiting: no timer, no dismissal";
    // 100 s is longer than the 60 s limit of PumpUntil, so only the click can close the splash in
    // time.
    splash->EnableTimer(100000);
    EXPECT_TRUE(splash->PreTranslateMessage(&click)) << "a click now closes it and is consumed";
    EXPECT_TRUE(PumpUntil([&] { return gone; }));
}

TEST(Splash, AWindowOwnedByTheSplashKeepsItOpenUntilTheNextTickAfterItIsGone) {
    auto bmp = MakeBmp(40, 30, 256);
    ui::RegisterImageResource(kBitmap + 2, bmp.data(), bmp.size());
    bool gone = false;
    auto* splash = new CountedSplash(kBitmap + 2, 20, FALSE, FALSE);
    splash->gone = &gone;
    ASSERT_TRUE(splash->Create());
    auto* box = new ui::CWnd;
    ASSERT_TRUE(box->CreateEx(0, nullptr, "box", ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE,
                              ui::CRect{0, 0, 50, 20}, splash, 0));
    EXPECT_FALSE(splash->CanClose());
    // Several 20 ms ticks fit into this time; a tick asks CanClose, is refused and leaves the
    // timer running.
    PumpFor(100);
    EXPECT_FALSE(gone) << "ticks pass while the box is open";
    box->DestroyWindow();
    delete box;
    EXPECT_TRUE(PumpUntil([&] { return gone; }));
}

TEST(Splash, TagPositionUsesThirtyDegreesWithPiAsThreePointOneFour) {
    const double a = 30.0 * 3.14 / 180.0;
    // A 480 by 360 client and 200 by 40 text give about 143.4 and 212.7, cut to 143 and 212 by the
    // casts.
    ui::CPoint p = CSplashWnd::TagOrigin(480, 360, 200, 40);
    EXPECT_EQ(p.x, static_cast<int>(240 - (200 * std::cos(a) + 40 * std::sin(a)) / 2));
    EXPECT_EQ(p.y, static_cast<int>(180 + (200 * std::sin(a) - 40 * std::cos(a)) / 2));
}

TEST(SplashImage, BitmapFilesRoundTripAndPalettes) {
    suite::test::TempDir dir;
    CSplashDib dib;
    // Rows of 5 pixels take 8 bytes and the table 16, so the file is 54 + 16 + 24 = 94 bytes.
    auto bytes = MakeBmp(5, 3, 4); // a colour table of 4 declared entries
    ASSERT_TRUE(dib.LoadFromBytes(bytes));
    EXPECT_EQ(dib.Width(), 5);
    EXPECT_EQ(dib.Height(), 3);
    // NumColors follows the bit depth and gives 256, while the palette follows the declared count
    // and has 4 entries.
    EXPECT_EQ(dib.NumColors(), 256);
    ASSERT_TRUE(dib.CreatePalette());
    ASSERT_EQ(dib.Palette().size(), 4u);
    // MakeBmp stores entry 1 as blue 1, green 2, red 254; CreatePalette turns the order round.
    EXPECT_EQ(dib.Palette()[1], ui::RGB(254, 2, 1));
    EXPECT_EQ(dib.ToBytes(), bytes);
    ASSERT_TRUE(dib.SaveImage(dir / "s.bmp"));
    CSplashDib back;
    ASSERT_TRUE(back.LoadImage(dir / "s.bmp"));
    EXPECT_EQ(back.ToBytes(), bytes);

    std::vector<uint8_t> notBmp = bytes;
    notBmp[0] = 'X';
    EXPECT_FALSE(back.LoadFromBytes(notBmp));
    EXPECT_EQ(back.ToBytes(), bytes) << "a failed load keeps the previous image";
    // 60 bytes are enough for the headers but not for the table and pixels, which end at 94, so
    // the bounds check refuses them.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 60);
    EXPECT_FALSE(back.LoadFromBytes(cut));
}

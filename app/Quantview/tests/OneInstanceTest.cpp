// Window subclassing and the single-instance hand-over: hook chains on one window, the
// running side's answers, and a second start handing its path to a running program in
// another process over the session bus.
#include "app/Quantview/program/OneInstance.h"
#include "app/Quantview/program/SubclassWnd.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/TopLevelWindows.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace VEXA::PEAKORA;
namespace ui = platform::ui;

constexpr ui::UINT kProbe = ui::WM_USER + 77;

// A window that counts the probe and the destruction it receives itself.
class CountingWnd : public ui::CWnd {
public:
    int probes = 0;
    int ncDestroys = 0;

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (message == kProbe)
            ++probes;
        if (message == ui::WM_NCDESTROY)
            ++ncDestroys;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A hook that answers the probe with its tag (and, when swallowing, keeps it from the
// window).
class TagHook : public CSubclassWnd {
public:
    TagHook(int tag, bool swallow) : tag(tag), swallow(swallow) {}
    int tag;
    bool swallow;
    int seen = 0;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (message == kProbe) {
            ++seen;
            if (swallow)
                return tag;
        }
        return CSubclassWnd::WindowProc(message, wParam, lParam);
    }
};

class SubclassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ASSERT_TRUE(window.CreateEx(0, nullptr, "w", ui::WS_OVERLAPPEDWINDOW,
                                    ui::CRect{0, 0, 50, 50}, nullptr, 0));
    }
    void TearDown() override {
        if (window.m_hWnd)
            window.DestroyWindow();
    }
    CountingWnd window;
};

TEST_F(SubclassTest, ChainsPassOnAndGiveTheProcedureBackWithTheLastHook) {
    const ui::WNDPROC own = ui::GetWindowProc(window.m_hWnd);
    TagHook first(1, false), second(2, true);
    first.HookWindow(window.m_hWnd);
    second.HookWindow(window.m_hWnd);
    EXPECT_NE(ui::GetWindowProc(window.m_hWnd), own);
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(window.m_hWnd), &second)
        << "the newest hook first";
    EXPECT_EQ(window.SendMessage(kProbe), 2);
    EXPECT_EQ(first.seen, 0) << "the newest hook handled it";
    EXPECT_EQ(window.probes, 0);

    // Removing the first-added hook keeps the second working and the window subclassed.
    first.HookWindow(nullptr);
    EXPECT_EQ(window.SendMessage(kProbe), 2);
    EXPECT_NE(ui::GetWindowProc(window.m_hWnd), own);

    second.swallow = false;
    window.SendMessage(kProbe);
    EXPECT_EQ(window.probes, 1) << "passed down to the window's own procedure";
    second.HookWindow(nullptr);
    EXPECT_EQ(ui::GetWindowProc(window.m_hWnd), own) << "the last hook gives the procedure back";
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(window.m_hWnd), nullptr);
    window.SendMessage(kProbe);
    EXPECT_EQ(second.seen, 3) << "an unhooked hook hears nothing more";
    EXPECT_EQ(window.probes, 2);
}

TEST_F(SubclassTest, DestroyingAHookedWindowUnhooksEverythingAndTheWindowHearsItsEnd) {
    TagHook first(1, false), second(2, false);
    first.HookWindow(window.m_hWnd);
    second.HookWindow(window.m_hWnd);
    const ui::HWND hwnd = window.m_hWnd;
    window.DestroyWindow();
    EXPECT_EQ(window.ncDestroys, 1);
    EXPECT_FALSE(first.IsHooked());
    EXPECT_FALSE(second.IsHooked());
    EXPECT_EQ(CSubclassWndMap::GetHookMap().Lookup(hwnd), nullptr);
}

class RecordingApp : public ui::CWinApp {
public:
    ui::CDocument* OpenDocumentFile(const char* path) override {
        opened.emplace_back(path);
        return nullptr;
    }
    std::vector<std::string> opened;
};

// The running side inside one process: the main window hooked.
class OneInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ASSERT_TRUE(frame.CreateEx(0, "PeakoraOwn", "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 200, 100}, nullptr, 0));
        app.m_pMainWnd = &frame;
        instance.HookWindow(frame.m_hWnd);
        reported.clear();
        COneInstance::s_ReportTooLongPath = [this](size_t length) { reported.push_back(length); };
    }
    void TearDown() override {
        instance.HookWindow(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
    }
    ui::LRESULT HandOver(const std::string& path, uint32_t id = 100) {
        ui::COPYDATASTRUCT copy;
        copy.dwData = id;
        copy.cbData = static_cast<ui::DWORD>(path.size());
        copy.lpData = path.data();
        return frame.SendMessage(ui::WM_COPYDATA, 0, reinterpret_cast<ui::LPARAM>(&copy));
    }

    RecordingApp app;
    CountingWnd frame;
    COneInstance instance{"PeakoraOwn", _WM_MAINFRM_ISME, _WM_OPEN_ANALYSIS, 100};
    std::vector<size_t> reported;
};

TEST_F(OneInstanceTest, AnswersTheIdentificationAndOpensAHandedOverPathFromThePostedMessage) {
    EXPECT_NE(_WM_MAINFRM_ISME, _WM_OPEN_ANALYSIS);
    EXPECT_EQ(ui::RegisterWindowMessage("wm_peakora_isme"), _WM_MAINFRM_ISME);
    EXPECT_EQ(frame.SendMessage(_WM_MAINFRM_ISME), 1);

    const std::string whole(1023, 'a');
    EXPECT_EQ(HandOver(whole), 1);
    EXPECT_EQ(instance.GetReceivedPath(), whole) << "1023 characters arrive whole";
    EXPECT_TRUE(app.opened.empty()) << "opened only from the posted message";
    ui::PumpMessages();
    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_EQ(app.opened[0], whole);

    // Longer paths are refused whole (a cut path could name another folder), and told
    // only after the hand-over answered: the box waits for a person, the sender not.
    EXPECT_EQ(HandOver(std::string(1500, 'b')), 1);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(instance.GetReceivedPath(), "");
    ui::PumpMessages();
    EXPECT_EQ(reported, std::vector<size_t>{1500});
    EXPECT_EQ(app.opened.size(), 1u) << "nothing opened";

    // An empty path opens nothing; another copy-data identifier passes to the window.
    EXPECT_EQ(HandOver(""), 1);
    ui::PumpMessages();
    EXPECT_EQ(app.opened.size(), 1u);
    EXPECT_EQ(HandOver("/data/run/1/fid", 7), 0);
    EXPECT_EQ(instance.GetReceivedPath(), "");
}

// A running program in another process, found on the session bus.
class Peer {
public:
    Peer(const char* mode, const std::string& className,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(ONE_INSTANCE_PEER));
        process.setArguments({QString::fromLatin1(mode), QString::fromStdString(className)});
        process.start();
    }
    ~Peer() {
        process.kill();
        process.waitForFinished(30000);
    }
    // The next line the peer writes (empty when it wrote nothing for a long while).
    std::string NextLine() {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(60000))
                return {};
        return process.readLine().trimmed().toStdString();
    }
    QProcess process;
};

TEST(OneInstanceAcrossPrograms, ASecondStartHandsItsPathToTheRunningProgramOnly) {
    ui::InitUi();
    RecordingApp app;
    // A class name of this test alone: other tests may run programs on the same bus.
    const std::string name = "PeakoraTest" + std::to_string(::getpid());
    COneInstance instance(name, _WM_MAINFRM_ISME, _WM_OPEN_ANALYSIS, 100);
    EXPECT_EQ(instance.OpenOtherInstance("/data/run/1/fid", true), nullptr) << "nobody runs yet";

    Peer silent("silent", name);
    ASSERT_EQ(silent.NextLine(), "ready");
    EXPECT_EQ(instance.FindOtherInstance(), nullptr)
        << "a window of that class that does not answer";

    Peer running("answer", name);
    ASSERT_EQ(running.NextLine(), "ready");
    const ui::HWND other = instance.OpenOtherInstance("/data/run 2/1/fid", true);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(ui::IsRemoteWindow(other));
    char text[64] = {};
    EXPECT_EQ(ui::GetClassName(other, text, sizeof text), static_cast<int>(name.size()));
    EXPECT_EQ(text, name);
    // The open comes from the posted message, after the activation the sender asked for.
    std::vector<std::string> lines{running.NextLine(), running.NextLine()};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"activated", "open /data/run 2/1/fid"}));
}

// A path too long to hand over: the running program answers at once, then shows its
// refusal, its own box, which waits for a person while the second start has ended.
TEST(OneInstanceAcrossPrograms, ATooLongPathIsAnsweredAtOnceAndRefusedAfterwards) {
    ui::InitUi();
    suite::test::TempDir dir;
    const std::string record = dir / "boxes", release = dir / "release";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVANE_UI_HEADLESS", "1");
    environment.insert("KORVANE_UI_RECORD", QString::fromStdString(record));
    environment.insert("KORVANE_UI_ANSWER_WHEN", QString::fromStdString(release));
    const std::string name = "PeakoraTestLong" + std::to_string(::getpid());
    Peer running("answer", name, environment);
    ASSERT_EQ(running.NextLine(), "ready");

    COneInstance instance(name, _WM_MAINFRM_ISME, _WM_OPEN_ANALYSIS, 100);
    const std::string tooLong = "/data/" + std::string(1500, 'x') + "/1/fid";
    EXPECT_NE(instance.OpenOtherInstance(tooLong, true), nullptr)
        << "answered while the refusal is still to be read";
    // The box comes up after the answer, and stays until the person closes it.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shown.empty() && std::chrono::steady_clock::now() < deadline) {
        platform::fs::ReadFile(record, shown);
        if (shown.empty())
            running.process.waitForReadyRead(50);
    }
    EXPECT_NE(shown.find("handed over a path of " + std::to_string(tooLong.size()) + " characters"),
              std::string::npos)
        << shown;
    ASSERT_TRUE(platform::fs::WriteFile(release, "closed"));
    EXPECT_EQ(running.NextLine(), "activated") << "nothing opened";
}

} // namespace

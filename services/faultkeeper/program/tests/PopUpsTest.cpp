// The error manager's boxes inside one process: the bound on asynchronous pop-ups, the
// release of their threads at shut-down, one internal-error box at a time, and the
// about box of its window.

#include "services/faultkeeper/program/PopUps.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "services/faultkeeper/program/FaultkeeperApp.h"
#include "services/faultkeeper/program/MainFrame.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace Faultkeeper;
namespace ui = platform::ui;

namespace {

struct PopUpsFixture : ::testing::Test {
    suite::test::TempDir dir;
    std::unique_ptr<CFaultkeeperCore> core;

    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::InitUi();
    }

    void SetUp() override {
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        CFaultkeeperCore::Config config;
        config.binFolder = dir.path();
        config.log.folder = dir.path();
        core = std::make_unique<CFaultkeeperCore>(config);
    }
    void TearDown() override {
        ui::Headless::SetAnswerDelay(0);
        ui::Headless::Clear();
    }

    static size_t ShownContaining(const std::string& part) {
        size_t n = 0;
        for (const auto& b : ui::Headless::Shown())
            n += b.text.find(part) != std::string::npos;
        return n;
    }

    // Generous: a loaded machine may take seconds to run a box thread.
    static bool PumpUntil(const std::function<bool()>& holds) {
        for (int i = 0; i < 3000 && !holds(); ++i)
            ui::PumpMessagesFor(10);
        return holds();
    }
};

TEST_F(PopUpsFixture, AsyncPopUpsAreBoundedSuppressDuplicatesAndAreReleasedAtShutdown) {
    // The boxes stay open far longer than the test: only the shut-down ends them.
    ui::Headless::SetAnswerDelay(600000);
    CPopUps popUps(*core);
    for (uint32_t i = 0; i < kMaxAsyncPopUps; ++i)
        EXPECT_TRUE(
            popUps.ShowAsync(0xC8200100 + i, 0x50010, "box " + std::to_string(i), "Peakora"))
            << i;
    EXPECT_FALSE(popUps.ShowAsync(0xC8200200, 0x50010, "one too many", "Peakora"));
    ASSERT_TRUE(PumpUntil([] { return ui::Headless::Shown().size() == kMaxAsyncPopUps; }));
    EXPECT_EQ(0u, ShownContaining("one too many"));
    EXPECT_EQ(kMaxAsyncPopUps, popUps.RunningAsyncPopUps());

    // Released, not waited out: the boxes would stay open for ten minutes, and the shut-down
    // ends well within its (generous) limit.
    const auto start = std::chrono::steady_clock::now();
    popUps.Shutdown(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(0u, popUps.RunningAsyncPopUps());
    EXPECT_FALSE(popUps.ShowAsync(0xC8200300, 0x50010, "after", "Peakora"));
}

TEST_F(PopUpsFixture, ADuplicateIsDroppedWhileOpenAndShownAgainAfterItClosed) {
    ui::Headless::SetAnswerDelay(300);
    CPopUps popUps(*core);
    // In quick succession: the call decides, so it is the first that shows, however late
    // the threads run.
    ASSERT_TRUE(popUps.ShowAsync(0xC8200043, 0x50010, "first", "Peakora"));
    EXPECT_TRUE(popUps.ShowAsync(0xC8200043, 0x50010, "second", "Peakora"));
    ASSERT_TRUE(PumpUntil([] { return ShownContaining("first") == 1; }));
    // The duplicate's thread ends without a box; the first closes after its delay.
    ASSERT_TRUE(PumpUntil([&] { return popUps.RunningAsyncPopUps() == 0; }));
    EXPECT_EQ(0u, ShownContaining("second"));
    ASSERT_TRUE(popUps.ShowAsync(0xC8200043, 0x50010, "third", "Peakora"));
    EXPECT_TRUE(PumpUntil([] { return ShownContaining("third") == 1; }));
}

TEST_F(PopUpsFixture, InternalErrorsShowOneBoxAtATimeWithTheSubstituteText) {
    ui::Headless::SetAnswerDelay(300);
    CPopUps popUps(*core);
    popUps.StartInternalErrorThread();
    // No own library is bound: the log gets the substitute text, the box string 136.
    for (int i = 0; i < 3; ++i)
        core->ReportInternalError(0xC300000A, "Peakora", "");
    ASSERT_TRUE(PumpUntil([] { return ui::Headless::Shown().size() == 1; }));
    ui::Headless::ShownBox box = ui::Headless::Shown()[0];
    EXPECT_EQ("Could not find internal message file, id was: C300000A!", box.text);
    EXPECT_EQ("Faultkeeper", box.caption);
    EXPECT_EQ(kInternalErrorBoxStyle, box.type);
    EXPECT_TRUE(box.async);
    EXPECT_EQ(3u, core->Log().QueuedLines());
    // Once that box has closed, the next internal error is shown again.
    ASSERT_TRUE(PumpUntil([&] { return !core->InternalErrorBoxPending(); }));
    EXPECT_EQ(1u, ui::Headless::Shown().size());
    core->ReportInternalError(0xC3000003, "X", "");
    EXPECT_TRUE(PumpUntil([] { return ui::Headless::Shown().size() == 2; }));
    popUps.Shutdown(3000);
}

TEST_F(PopUpsFixture, AboutBoxShowsTheProgramsOwnVersionRecord) {
    ui::LoadResourceScript(FaultkeeperResources());
    CAboutDlg about(FAULTKEEPER_PROGRAM);
    ASSERT_TRUE(about.Create(IDD_ABOUTBOX));
    EXPECT_EQ("About Faultkeeper", about.GetWindowText());
    EXPECT_EQ("Faultkeeper", about.GetDlgItemText(1000));
    EXPECT_EQ("Copyright (C) Korvane Lumetrik", about.GetDlgItemText(1001));
    EXPECT_EQ("Version 1, 1, 67, 0", about.GetDlgItemText(1002));
    about.DestroyWindow();
    EXPECT_EQ("Directory %1 does not exist!", ui::LoadString(137));
    EXPECT_EQ("Creation of Directory %1 failed.", ui::LoadString(135));
}

} // namespace

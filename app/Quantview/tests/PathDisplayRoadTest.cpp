// A person's road through the main program with the analysis under the home folder: open
// it from the Open dialog, read the caption and every menu, look at its Properties, try to
// open a file that is no raw-data file and to save it as a folder that cannot be made.
// Every box (the program's own and the error manager's, which runs as its own program as
// it does for a person), caption, menu item, dialog title and starting folder, and the
// Properties fields, are recorded; none may show a path in the system's "C:\" form.
#include "app/Quantview/tests/CommandTestSupport.h"

#include "app/Quantview/program/QuantviewStartup.h"
#include "services/faultkeeper/client/BusFaultkeeper.h"
#include "tests/support/SessionBus.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;

constexpr ui::UINT kOpen = 57601, kSaveAs = 57604, kProperties = 1004;

class PathDisplayRoad : public RunningFrame {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::test::StartPrivateSessionBus());
        RunningFrame::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(platform::fs::CreateDirectories(home));
        // The error manager logs beside the test and registers in the test's registry;
        // it is started by the object layer with this environment, so its boxes go
        // into the record too.
        VEXA::KIV::WINGENERIC::CRegistryHelper::SetStringValue(
            VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine,
            "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles", dir / "Logs");
        ASSERT_EQ(QProcess::execute(FAULTKEEPER_PROGRAM, {"-REG"}), 0);
        ASSERT_TRUE(CPeakoraApp::s_JoinObjectBus());
        keeper = Faultkeeper::ConnectFaultkeeper();
        ASSERT_TRUE(keeper) << "the error manager did not start";
        // The main program's message library lies beside the error manager.
        const std::string bin = std::filesystem::path(FAULTKEEPER_PROGRAM).parent_path();
        ASSERT_EQ(keeper->RegisterClient(0, CPeakoraApp::kClientCode, bin + "/Peakora"), 0);
        EXCEPTION::ExitExceptionHandling();
        EXCEPTION::InitExceptionHandling(nullptr, keeper, true);
        // The analysis objects' own client, with their library beside this program.
        VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->ReleaseFaultkeeper();
        ASSERT_TRUE(VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper(
            Faultkeeper::ConnectFaultkeeper()));
    }
    void TearDown() override {
        RunningFrame::TearDown();
        EXCEPTION::ExitExceptionHandling();
        if (keeper)
            keeper->DeRegisterClient();
        keeper.reset();
    }

    // What a person reads now: the captions of the shown top-level windows.
    void LookAtWindows(const std::string& step) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->windowTitle().isEmpty())
                seen.push_back(step + ": caption '" + w->windowTitle().toStdString() + "'");
    }
    // Every item of a menu and of its pop-ups, filled as when they open.
    void LookAtMenu(QMenu* menu, const std::string& path, int depth = 0) {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            const std::string text = path + " > " + action->text().toStdString();
            seen.push_back("menu: " + text);
            if (action->menu() && depth < 4)
                LookAtMenu(action->menu(), text, depth + 1);
        }
    }
    // The boxes of both programs, as recorded when they opened.
    std::vector<std::string> RecordedBoxes() {
        std::string raw;
        platform::fs::ReadFile(record, raw);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = raw.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(raw.substr(start, end - start));
        return lines;
    }
    // Waits (up to 60 s) for a recorded box holding the text.
    bool BoxWith(const std::string& text) {
        QDeadlineTimer limit(60000);
        while (!limit.hasExpired()) {
            for (const std::string& line : RecordedBoxes())
                if (line.find(text) != std::string::npos)
                    return true;
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return false;
    }

    const std::string home = dir / "home";
    const std::string record = dir / "boxes.txt";
    suite::test::ScopedEnv homeEnv{"HOME", home};
    suite::test::ScopedEnv dataHome{"XDG_DATA_HOME", std::nullopt};
    suite::test::ScopedEnv headless{"KORVANE_UI_HEADLESS", std::string("1")};
    suite::test::ScopedEnv answers{"KORVANE_UI_ANSWERS", std::string("IDOK")};
    suite::test::ScopedEnv recorded{"KORVANE_UI_RECORD", record};
    Faultkeeper::IFaultkeeperPtr keeper;
    std::vector<std::string> seen;
};

TEST_F(PathDisplayRoad, NoBoxCaptionMenuOrDialogShowsASystemPath) {
    ui::Headless::SetRecordFile(record);
    const std::string fid = WriteSample("home/data/run1");
    const std::string folder = home + "/data/run1";

    // Open from the dialog, as a person does.
    ui::Headless::PushDialogAnswer(ui::IDOK, fid);
    Command(kOpen);
    ASSERT_EQ(AllAnalyses().GetSize(), 1);
    LookAtWindows("open");
    QMenuBar* bar = frame->GetQWidget()->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    for (QAction* action : bar->actions())
        if (action->menu())
            LookAtMenu(action->menu(), action->text().toStdString());
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& s) {
        return s.rfind("menu: &File > ", 0) == 0 && s.find(folder) != std::string::npos;
    })) << "the recent file is listed with its folder";

    // Properties: the analysis's folder as the Linux path.
    std::vector<std::string> fields;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QTabBar*>() &&
                w->windowTitle().endsWith("Analysis Properties")) {
                seen.push_back("properties: caption '" + w->windowTitle().toStdString() + "'");
                for (const QLineEdit* e : w->findChildren<QLineEdit*>())
                    fields.push_back(e->text().toStdString());
                for (const QLabel* l : w->findChildren<QLabel*>())
                    fields.push_back(l->text().toStdString());
                poll.stop();
                w->close();
            }
    });
    poll.start(10);
    Command(kProperties);
    ASSERT_FALSE(fields.empty()) << "no Properties sheet was shown";
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const std::string& f) {
        return f.find(folder) == 0;
    })) << ::testing::PrintToString(fields);
    for (const std::string& f : fields)
        seen.push_back("properties: '" + f + "'");

    // A file of another analysis that is no raw-data file: refused, in the error
    // manager's box.
    WriteSample("home/data/run2");
    ui::Headless::PushDialogAnswer(ui::IDOK, home + "/data/run2/1/acqus");
    Command(kOpen);
    EXPECT_TRUE(BoxWith(home + "/data/run2")) << ::testing::PrintToString(RecordedBoxes());
    LookAtWindows("refused open");

    // Save As into a folder that cannot be made: a file stands where its parent would be.
    ASSERT_TRUE(platform::fs::WriteFile(home + "/blocker", "x"));
    ui::Headless::PushDialogAnswer(ui::IDOK, home + "/blocker/run1_1");
    Command(kSaveAs);
    EXPECT_TRUE(BoxWith(home + "/blocker")) << ::testing::PrintToString(RecordedBoxes());
    LookAtWindows("failed save as");

    for (const ui::Headless::ShownDialog& d : ui::Headless::ShownDialogs())
        seen.push_back("dialog '" + d.title + "' starting at '" + d.initial + "'");
    for (const ui::Headless::ShownBox& b : ui::Headless::Shown())
        seen.push_back("box '" + b.caption + "': " + b.text);
    for (const std::string& line : RecordedBoxes())
        seen.push_back("recorded box: " + line);
    ASSERT_GE(ui::Headless::ShownDialogs().size(), 3u);
    EXPECT_EQ(ui::Headless::ShownDialogs()[1].initial.rfind(folder, 0), 0u)
        << "the Open dialog starts in the last analysis's folder: "
        << ui::Headless::ShownDialogs()[1].initial;
    for (const std::string& s : seen)
        EXPECT_EQ(s.find(":\\"), std::string::npos) << s;
}

} // namespace

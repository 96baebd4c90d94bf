/*
 * Builds a complete main frame for each test and lets the test drive it as a user would. SetUp
 * prepares the sample definition, the headless user interface, the scales and the save question
 * before the frame is made, because making and closing the frame may need them. A test then writes
 * a sample, opens it, selects keys in the tree and sends commands or looks into menus. What the
 * program says comes back through two recorders and the list of save questions. TearDown closes
 * the frame while the headless answers are still in force and only then puts the shared settings
 * back.
 */
#pragma once
// The running main frame for the command tests: made by the program's single-document
// template, shown offscreen, boxes and file dialogs answered headless, reports caught
// by a recording error manager; sample analyses written into a temporary folder.

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/PELTFaultkeeper.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "interfaces/Faultkeeper.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PendingQuit.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace suite::commands {

namespace ui = platform::ui;
using VEXA::PEAKORA::CDataDescriptor;
using VEXA::PEAKORA::CDataDescriptorArray;
using VEXA::PEAKORA::CMainFrame;
using VEXA::PEAKORA::CQuantviewApp;
using VEXA::PEAKORA::CQuantviewDoc;

// One report of the error manager: a pop-up or a log line.
struct Report {
    // Filled by the recorder itself, not by the program; PopUps() selects entries by comparing
    // this text.
    std::string method; // "popup" or "log"
    int32_t code = 0;
    // The insert strings in argument order, so i1 is inserts[0].
    std::array<std::string, 5> inserts;
    int32_t severity = 0;
};

// Only PopUpSyncP and WriteKELMLogFileP leave an entry in reports. The other calls return fixed
// values without a trace, so a test can't see a message sent through them.
class CRecordingFaultkeeper final : public Faultkeeper::IFaultkeeper {
public:
    std::vector<Report> reports;

    // Returns copies, so the result stays usable after the recorder has been cleared.
    std::vector<Report> PopUps() const {
        std::vector<Report> out;
        for (const Report& r : reports)
            if (r.method == "popup")
                out.push_back(r);
        return out;
    }

    std::string GetMessageText(int32_t) override { return {}; }
    int32_t RegisterClient(int32_t, int32_t, const std::string&) override {
        return Faultkeeper::kRegistered;
    }
    std::string WriteKELMLogFile(int32_t, int32_t) override { return {}; }
    std::string WriteEventLog(int32_t, int32_t) override { return {}; }
    std::string PopUpASync(int32_t, int32_t, bool) override { return {}; }
    int16_t PopUpSync(int32_t, int32_t, int16_t, bool) override { return 1; }
    std::string GetMessageTextP(int32_t, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) override {
        return {};
    }
    int16_t PopUpSyncP(int32_t code, int32_t severity, int16_t, bool, const std::string& i1,
                       const std::string& i2, const std::string& i3, const std::string& i4,
                       const std::string& i5) override {
        // The braces follow the member order of Report, so severity comes last here although it is
        // the second parameter.
        reports.push_back({"popup", code, {i1, i2, i3, i4, i5}, severity});
        return 1;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t severity, const std::string& i1,
                                  const std::string& i2, const std::string& i3,
                                  const std::string& i4, const std::string& i5) override {
        reports.push_back({"log", code, {i1, i2, i3, i4, i5}, severity});
        return {};
    }
    std::string WriteEventLogP(int32_t, int32_t, const std::string&, const std::string&,
                               const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    std::string PopUpASyncP(int32_t, int32_t, bool, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void QuitWatchDog(int32_t) override {}
    void DeRegisterClient() override {}
};

// The error manager of the program and of the analysis objects, recording, with
// pop-ups on (as for a person at the program).
class RecordedReports {
public:
    // Two separate recorders are installed, since the program and the analysis objects each have
    // their own entry point. A test can therefore tell which side reported.
    RecordedReports()
        : program(std::make_shared<CRecordingFaultkeeper>()),
          objects(std::make_shared<CRecordingFaultkeeper>()) {
        VEXA::PEAKORA::EXCEPTION::InitExceptionHandling(nullptr, program, true);
        VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->CreateFaultkeeper(objects);
    }
    ~RecordedReports() {
        VEXA::PEAKORA::EXCEPTION::ExitExceptionHandling();
        VEXA::PELT::CPELTFaultkeeper::GetPELTFaultkeeper()->ReleaseFaultkeeper();
    }
    // Every pop-up of both, in order within each.
    std::vector<Report> PopUps() const {
        std::vector<Report> out = program->PopUps();
        for (const Report& r : objects->PopUps())
            out.push_back(r);
        return out;
    }
    // Empties both lists but leaves the recorders installed, so later reports are still caught.
    void Clear() {
        program->reports.clear();
        objects->reports.clear();
    }

    std::shared_ptr<CRecordingFaultkeeper> program;
    std::shared_ptr<CRecordingFaultkeeper> objects;
};

// Every test gets a fresh frame, document and temporary folder. The save question is static in the
// document class, which is why it is saved and restored around each test.
class RunningFrame : public ::testing::Test {
protected:
    void SetUp() override {
        suite::test::DrainPendingQuit();
        // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs; that is why
        // it checks frame for null.
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(scales.Register());
        savedAsk = CQuantviewDoc::s_AskForSave;
        // Answers no, so a changed document is dropped without a box, and keeps the question in
        // asked. The lambda holds this, so it must be replaced before the fixture goes away.
        CQuantviewDoc::s_AskForSave = [this](const std::string& text, bool) {
            asked.push_back(text);
            return static_cast<int>(CQuantviewDoc::ANSWER_NO);
        };
        app.LoadStdProfileSettings(10);
        ASSERT_TRUE(suite::frames::MakeTemplateFrame(app, docTemplate, doc, frame, 1200, 800));
        // Drops whatever was reported while the frame was made, so a test counts only its own
        // reports.
        reports.Clear();
    }
    void TearDown() override {
        if (frame && ui::IsWindow(frame->m_hWnd)) {
            // A test may have installed a handler of its own; this one lets the close go through
            // and adds nothing to asked.
            CQuantviewDoc::s_AskForSave = [](const std::string&, bool) {
                return static_cast<int>(CQuantviewDoc::ANSWER_NO);
            };
            // Sent, not posted: the close is handled before the next line puts the old handler
            // back and switches headless mode off.
            frame->SendMessage(ui::WM_CLOSE);
        }
        CQuantviewDoc::s_AskForSave = savedAsk;
        // The application object lives until the fixture is destroyed and must not keep a pointer
        // to the closed frame.
        app.m_pMainWnd = nullptr;
        ui::Headless::Enable(false);
        scales.Release();
    }

    // A sample analysis in dir/<name>, saved once so that it brings its own method;
    // the native path of its raw-data file.
    std::string WriteSample(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // After a failure the function goes on.
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        // The name "a" gives dir/a/1/fid.
        const std::string fid = dir / (name + "/1/fid");
        VEXA::PEAKORA::CWriteAnalysis::ToFile(
            VEXA::PEAKORA::CReadAnalysis::FromFile(platform::fs::ToSystem(fid)));
        return fid;
    }
    // Takes the native path as WriteSample returns it and converts it here, so callers must not
    // convert it first.
    void Open(const std::string& nativeFid) {
        doc->OpenAnalysis(platform::fs::ToSystem(nativeFid));
    }

    // A command as the menu or an accelerator sends it.
    void Command(ui::UINT id) { frame->SendMessage(ui::WM_COMMAND, id, 0); }

    // The tree: all analyses, and a selection of exactly these ones.
    CDataDescriptorArray AllAnalyses() {
        CDataDescriptorArray keys;
        frame->GetAnalysisListBarWnd().GetAllAnalyses(keys);
        return keys;
    }
    void Select(const CDataDescriptorArray& keys) {
        auto& tree = frame->GetAnalysisListBarWnd();
        tree.DeSelectCurrentSelection();
        tree.SelectItems(keys);
        // Called last, when the tree already holds the final selection.
        tree.SelectionChanged();
    }

    // The pop-up of the menu bar with this title as the toolkit shows it once opened.
    QMenu* OpenMenu(const QString& title) {
        QMenuBar* bar = frame->GetQWidget()->findChild<QMenuBar*>();
        if (!bar)
            return nullptr;
        for (QAction* action : bar->actions())
            if (action->menu() && action->text() == title) {
                // The menu is never popped up, so the signal is emitted by hand to run the
                // handlers that prepare its items.
                emit action->menu()->aboutToShow();
                return action->menu();
            }
        return nullptr;
    }
    // The item of a shown pop-up whose text starts with the given one (before the tab).
    static QAction* Item(QMenu* menu, const QString& text) {
        // Accepts the null that OpenMenu returns for an unknown title, so the two calls can be
        // nested.
        if (!menu)
            return nullptr;
        // The whole part before the tab must match: "Open\tCtrl+O" is found by "Open" but not by
        // "Op".
        for (QAction* action : menu->actions())
            if (action->text().section('\t', 0, 0) == text)
                return action;
        return nullptr;
    }

    // The member order matters. The registry folder lies in dir, and its variable is set before
    // app is constructed. Destruction runs backwards, so the recorders are released before app,
    // and dir goes last.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    RecordedReports reports;
    // These three are filled in by MakeTemplateFrame; the fixture deletes none of them itself.
    ui::CSingleDocTemplate* docTemplate = nullptr;
    CQuantviewDoc* doc = nullptr;
    CMainFrame* frame = nullptr;
    std::vector<std::string> asked;
    std::function<int(const std::string&, bool)> savedAsk;
    suite::frames::ScaleControls scales;
};

} // namespace suite::commands

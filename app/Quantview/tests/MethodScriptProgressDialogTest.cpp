// The silent runner of a method's script on the running main frame with the sample
// analysis open: the script sees the analysis's object as default object and the type
// library's constants, failures are reported with the analysis's path and never the
// temporary file's, and Cancel stops the run at once or at the analysis's next request.

#include "app/Quantview/scripting/MethodScriptProgressDialog.h"
#include "app/Quantview/tests/AutomationFixture.h"

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "platform/basic/Engine.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PendingQuit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace suite::automation {
namespace {

namespace P = VEXA::PKMETHODPARAMS;
using VEXA::PELT::IEvent;
using VEXA::PELT::IEventHandler;
using VEXA::PELT::IObject;

class MethodScriptRunnerTest : public SampleAnalysisObjects {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::fs::CreateDirectories(tmp));
        SampleAnalysisObjects::SetUp();
        analysis->GetMetaData()->GetPathName(pathName);
        ASSERT_FALSE(pathName.empty());
        suite::test::DrainPendingQuit();
    }
    void SetScript(const std::string& text) { analysis->GetMethod()->SetScript(text); }
    std::string Title() {
        std::string title;
        analysis->GetMetaData()->GetTitle(title);
        return title;
    }
    // The temporary folder holds nothing once a run is over.
    std::vector<std::string> TempFiles() {
        std::vector<platform::fs::DirEntry> entries;
        platform::fs::FindFiles(tmp + "/*", entries);
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        return names;
    }
    std::string Expected(const char* format) {
        return platform::crt::Format(format, pathName.c_str());
    }

    std::string tmp = dir / "tmp";
    suite::test::ScopedEnv tmpdir{"TMPDIR", tmp};
    std::string pathName;
};

TEST_F(MethodScriptRunnerTest, AMethodWithoutScriptRunsNothingAndShowsNoDialog) {
    SetScript("");
    CMethodScriptProgressDialog dialog(analysis, true, frame);
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_FALSE(dialog.bError);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(MethodScriptRunnerTest, MainRunsFromAPrivateTemporaryFileWithTheAnalysisAsDefaultObject) {
    // Unqualified members reach the analysis's object, the enumerations are known, and
    // the script is read from a file of its own in the temporary folder.
    SetScript("Sub Main\r\n"
              "\tTitle = \"Scripted\"\r\n"
              "\tDebug.Print Spectra.Count\r\n"
              "\tDebug.Print pkFindPeaks; pkMSSpectrum; pkGray80\r\n"
              "\tDebug.Print Dir(\"" +
              tmp +
              "/PK*.tmp\")\r\n"
              "\tDebug.Print FileLen(\"" +
              tmp + "/\" & Dir(\"" + tmp +
              "/PK*.tmp\"))\r\n"
              "End Sub\r\n");
    const std::string script = analysis->GetMethod()->GetScript();
    CMethodScriptProgressDialog dialog(analysis, true, frame);
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_FALSE(dialog.bError) << dialog.GetErrorText();
    EXPECT_EQ(Title(), "Scripted");
    const std::vector<std::string>& lines = dialog.GetDebugLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], " " + std::to_string(analysis->GetSize()) + " ");
    EXPECT_EQ(lines[1], " 2  1  40 ");
    EXPECT_EQ(lines[2].substr(0, 2), "PK");
    EXPECT_EQ(lines[3], " " + std::to_string(script.size()) + " ");
    EXPECT_TRUE(TempFiles().empty()) << "the temporary script file is removed";
    EXPECT_TRUE(ui::Headless::Shown().empty());
}

struct Failure {
    const char* name;
    const char* body;   // the script; TMP stands for the temporary folder
    const char* format; // the reported text's beginning, %s the analysis's path
    int number;
};

TEST_F(MethodScriptRunnerTest, FailuresAreReportedWithTheAnalysisPathAndNeverTheTemporaryFile) {
    const Failure failures[] = {
        // Main never runs: the title stays.
        {"syntax", "Sub Main\r\n\tTitle = \"Ran\"\r\n\tIf Then\r\nEnd Sub\r\n",
         "Method Script %s syntax error: ", 0},
        // The error's text names the temporary file: the report leaves it out.
        {"run time",
         "Sub Main\r\n\tErr.Raise 1000, , \"broken in TMP/\" & Dir(\"TMP/PK*.tmp\") & \" at the "
         "end\"\r\nEnd Sub\r\n",
         "Method Script %s error: broken in  at the end", 1000},
        {"object", "Sub Main\r\n\tSpectra.Item(99).Enabled = True\r\nEnd Sub\r\n",
         "Method Script %s error: ", -1},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        ui::Headless::Clear();
        std::string body = f.body, format = f.format;
        for (std::string* text : {&body, &format})
            for (size_t at; (at = text->find("TMP")) != std::string::npos;)
                text->replace(at, 3, tmp);
        SetScript(body);
        const std::string before = Title();
        CMethodScriptProgressDialog dialog(analysis, true, frame);
        dialog.DoModal();
        ASSERT_TRUE(dialog.bError);
        const std::string expected = Expected(format.c_str());
        EXPECT_EQ(dialog.GetErrorText().substr(0, expected.size()), expected)
            << dialog.GetErrorText();
        EXPECT_EQ(dialog.GetErrorText().find(tmp + "/PK"), std::string::npos)
            << dialog.GetErrorText();
        if (f.number > 0) {
            EXPECT_EQ(dialog.GetErrorNumber(), f.number);
        }
        EXPECT_EQ(Title(), before);
        EXPECT_TRUE(TempFiles().empty());
        // Shown once, as an error, under the runner's caption.
        const auto shown = ui::Headless::Shown();
        ASSERT_EQ(shown.size(), 1u);
        // The path in the form a person reads it.
        EXPECT_EQ(shown[0].text, platform::fs::ForDisplay(dialog.GetErrorText()));
        EXPECT_EQ(shown[0].caption, "Method Script");
        EXPECT_EQ(shown[0].type & 0xF0u, ui::MB_ICONERROR);
    }
}

TEST_F(MethodScriptRunnerTest, WithoutShowingErrorsTheFailureIsOnlyReported) {
    SetScript("Sub Main\r\n\tErr.Raise 5\r\nEnd Sub\r\n");
    CMethodScriptProgressDialog dialog(analysis, false, frame);
    dialog.DoModal();
    EXPECT_TRUE(dialog.bError);
    EXPECT_EQ(dialog.GetErrorNumber(), 5);
    EXPECT_TRUE(ui::Headless::Shown().empty());
}

// Cancel pressed once the script runs, before any request of the analysis.
class CancelWhenStarted : public CMethodScriptProgressDialog {
public:
    using CMethodScriptProgressDialog::CMethodScriptProgressDialog;

protected:
    ui::BOOL OnInitDialog() override {
        const ui::BOOL result = CMethodScriptProgressDialog::OnInitDialog();
        PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0); // after the start of the script
        return result;
    }
};

TEST_F(MethodScriptRunnerTest, CancelBeforeAnyRequestStopsTheRunAtOnce) {
    SetScript("Sub Main\r\n\tDo\r\n\t\tn = n + 1\r\n\tLoop\r\nEnd Sub\r\n");
    CancelWhenStarted dialog(analysis, false, frame);
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    ASSERT_TRUE(dialog.bError);
    EXPECT_EQ(dialog.GetErrorNumber(), platform::basic::kErrorCancelled);
    EXPECT_EQ(dialog.GetErrorText(), Expected("Method Script %s canceled"));
    EXPECT_TRUE(TempFiles().empty());
}

// Notes whether the runner is on the screen at the first progress step, then cancels.
class SeenAtFirstStep : public CMethodScriptProgressDialog {
public:
    using CMethodScriptProgressDialog::CMethodScriptProgressDialog;
    int visible = -1;
    int width = 0, captionWidth = 0, cancelMiddle = 0;

protected:
    void OnTimer(uintptr_t id) override {
        CMethodScriptProgressDialog::OnTimer(id);
        if (visible < 0) {
            visible = IsWindowVisible() ? 1 : 0;
            QFont bold = QApplication::font();
            bold.setBold(true);
            width = GetQWidget()->width();
            captionWidth = QFontMetrics(bold).horizontalAdvance(GetQWidget()->windowTitle());
            cancelMiddle = GetDlgItem(ui::IDCANCEL)->GetQWidget()->geometry().center().x();
            PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
        }
    }
};

TEST_F(MethodScriptRunnerTest, TheProgressIsShownOnlyWhileTheMainWindowIs) {
    SetScript("Sub Main\r\n\tDo\r\n\t\tn = n + 1\r\n\tLoop\r\nEnd Sub\r\n");
    for (bool mainVisible : {true, false}) {
        SCOPED_TRACE(mainVisible);
        frame->ShowWindow(mainVisible ? ui::SW_SHOW : ui::SW_HIDE);
        SeenAtFirstStep dialog(analysis, false, frame);
        EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
        EXPECT_EQ(dialog.visible, mainVisible ? 1 : 0);
        // "Method Script in Progress..." whole in a bold title bar with its buttons, and
        // Cancel still about the middle (the template has it 3 units left of it).
        EXPECT_GE(dialog.width, dialog.captionWidth + kTitleBarChrome);
        EXPECT_NEAR(dialog.cancelMiddle, dialog.width / 2, 8);
    }
    frame->ShowWindow(ui::SW_SHOW);
}

// Sees each request of the analysis after the runner has answered it; presses Cancel
// once, right after the first.
class CRequestSpy : public VEXA::PELT::CPELT,
                    public VEXA::PELT::CEventHandler,
                    public VEXA::PELT::IRequestEventHandler {
public:
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnRequestIsOK(const CPELTPtr<IObject>&, bool& ok) override {
        answers.push_back(ok);
        if (answers.size() == 1)
            dialog->PostMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
    }
    ui::CWnd* dialog = nullptr;
    std::vector<bool> answers;
};

TEST_F(MethodScriptRunnerTest, CancelAfterARequestTakesEffectAtTheNextRequestWhichAnswersFalse) {
    // The annotation asks the analysis again and again while it works.
    analysis->GetMethod()->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm =
        P::ePeakFinderQuil;
    SetScript("Sub Main\r\n"
              "\tOn Error Resume Next\r\n"
              "\tSpectra.Item(1).Process pkFindPeaks\r\n"
              "\tOn Error GoTo 0\r\n"
              "\tDo\r\n\t\tn = n + 1\r\n\tLoop\r\n"
              "End Sub\r\n");
    CMethodScriptProgressDialog dialog(analysis, false, frame);
    CPELTPtr<CRequestSpy> spy(new CRequestSpy());
    spy->dialog = &dialog;
    const CPELTPtr<IEventHandler> face(static_cast<VEXA::PELT::IRequestEventHandler*>(spy.Get()));
    CPELTPtr<IEvent>(analysis)->AddEventHandler(face);
    dialog.DoModal();
    CPELTPtr<IEvent>(analysis)->RemoveEventHandler(face);
    ASSERT_GE(spy->answers.size(), 2u);
    EXPECT_TRUE(spy->answers[0]) << "the first request goes on: Cancel came after it";
    EXPECT_FALSE(spy->answers[1]) << "the next request carries the Cancel";
    ASSERT_TRUE(dialog.bError);
    EXPECT_EQ(dialog.GetErrorText(), Expected("Method Script %s canceled"));
}

// Creations the object layer asks of other programs: each would start a program that
// serves the class (a second Peakora for the application object).
class CCountingTransport : public ILocalServerTransport {
public:
    HRESULT Publish(REFCLSID, IUnknown*, uint32_t) override { return S_OK; }
    HRESULT Withdraw(REFCLSID) override { return S_OK; }
    HRESULT Create(REFCLSID, REFIID, void**) override {
        ++creations;
        return CO_E_SERVER_EXEC_FAILURE;
    }
    int creations = 0;
};

// A script run in the program before any client made the application object: during
// start-up, before the program serves its classes (the open of a file named on the command
// line), and after. Either way the object is made in this process and no other program is
// asked for it.
class ScriptBeforeAnyClient : public RunningProgram {
protected:
    bool MakesApplication() const override { return false; }
    void SetUp() override {
        RunningProgram::SetUp();
        if (HasFatalFailure())
            return;
        previous = GetLocalServerTransport();
        SetLocalServerTransport(&transport);
        suite::test::DrainPendingQuit();
    }
    void TearDown() override {
        CAutomationModule::Instance().RevokeClassObjects();
        SetLocalServerTransport(previous);
        RunningProgram::TearDown();
    }
    CCountingTransport transport;
    ILocalServerTransport* previous = nullptr;
};

TEST_F(ScriptBeforeAnyClient, TheApplicationObjectIsMadeInTheProgramAndNoOtherProgramIsAsked) {
    suite::test::PeptideSpectrumOptions options;
    options.points = 2000;
    options.peptides = 2;
    std::string error;
    ASSERT_TRUE(suite::tools::WriteSampleAnalysis(dir / "a",
                                                  suite::test::MakePeptideSpectrum(options), error))
        << error;
    const std::string fid = platform::fs::ToSystem(dir / "a/1/fid");
    CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
    doc->OpenAnalysis(fid, CQuantviewDoc::EOpenRequester::Program);
    const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
    ASSERT_TRUE(analysis);

    for (const bool served : {false, true}) {
        SCOPED_TRACE(served ? "served" : "not served yet");
        if (served) {
            CSIApplication::RegisterClassObject();
            ASSERT_EQ(CAutomationModule::Instance().RegisterClassObjects(), S_OK);
        }
        ASSERT_FALSE(CSIApplication::ms_pcSIApplication);
        analysis->GetMetaData()->SetTitle("");
        analysis->GetMethod()->SetScript("Sub Main\r\n\tTitle = \"Scripted\"\r\n"
                                         "\tDebug.Print Spectra.Count\r\nEnd Sub\r\n");
        CMethodScriptProgressDialog dialog(analysis, true, frame);
        EXPECT_EQ(dialog.DoModal(), ui::IDOK);
        EXPECT_FALSE(dialog.bError) << dialog.GetErrorText();
        std::string title;
        analysis->GetMetaData()->GetTitle(title);
        EXPECT_EQ(title, "Scripted");
        EXPECT_EQ(dialog.GetDebugLines(),
                  std::vector<std::string>{" " + std::to_string(analysis->GetSize()) + " "});
        EXPECT_EQ(transport.creations, 0);
        EXPECT_FALSE(CSIApplication::ms_pcSIApplication) << "the run's object went with it";
    }
}

} // namespace
} // namespace suite::automation

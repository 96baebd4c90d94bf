// The analysis object's operations on the whole analysis, called through its dispatch
// interface inside the program as a script would: loading a method by name, closing with
// each save option, saving, undoing the processing, the calibration members, pasting
// fragment segments, the upload to the proteomics database (a local HTTP server) and the
// hand-over to the interpretation program (its test server).
#include "app/Quantview/automation/AutoAnalysis.h"
#include "app/Quantview/automation/AutoCalibration.h"
#include "app/Quantview/tests/AutomationFixture.h"

#include "analysis/AnalysisCore/MolbenchConnection.h"
#include "analysis/AnalysisCore/PKCalibrator.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "interfaces/PeakoraCalibration.h"
#include "platform/com/ClassStore.h"
#include "platform/crt/Format.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/PathKinds.h"
#include "tests/support/PendingQuit.h"

#include <array>

namespace {

using namespace suite::automation;
using suite::test::HttpReply;
using suite::test::LocalHttpServer;

// The database's reply to a successful insert. Its row id, 42, is what the upload test later
// expects in the spectrum's variable table.
const std::string kStored =
    "<result><dbe tblname=\"MSData\" id=\"42\" action=\"insert\"/></result>";

// Gives null for a spectrum that does not offer the calibration interface.
CPELTPtr<ICalibration> CalibrationOf(const CPELTPtr<ISpectrum>& spectrum) {
    CPELTPtr<VEXA::PELT::ICalibrationObject> object(spectrum);
    return object ? object->GetCalibration() : nullptr;
}

// A member's failure arrives in two layers: the dispatch call itself reports DISP_E_EXCEPTION, and
// the member's own code and text travel in the exception information. All three are checked, so a
// call that fails for another reason, such as a wrong argument count, does not pass.
void ExpectRefused(const Call& call, const std::string& text, HRESULT code, const char* what) {
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(call.error, text) << what;
    EXPECT_EQ(call.scode, code) << what;
}

// An error manager whose message text names the code and the first insert.
class CodeFaultkeeper final : public Faultkeeper::IFaultkeeper {
public:
    std::string GetMessageText(int32_t) override { return {}; }
    int32_t RegisterClient(int32_t, int32_t, const std::string&) override {
        return Faultkeeper::kRegistered;
    }
    std::string WriteKELMLogFile(int32_t, int32_t) override { return {}; }
    std::string WriteEventLog(int32_t, int32_t) override { return {}; }
    std::string PopUpASync(int32_t, int32_t, bool) override { return {}; }
    int16_t PopUpSync(int32_t, int32_t, int16_t, bool) override { return 1; }
    std::string GetMessageTextP(int32_t code, const std::string& i1, const std::string&,
                                const std::string&, const std::string&,
                                const std::string&) override {
        // The code is printed as eight uppercase hex digits and the insert in brackets, so a test
        // can tell a missing insert from a wrong code: without an insert the text ends in "[]".
        // This is the one method here that returns text; the others give neutral answers.
        return platform::crt::Format("message %08X [%s]", static_cast<uint32_t>(code), i1.c_str());
    }
    int16_t PopUpSyncP(int32_t, int32_t, int16_t, bool, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&) override {
        return 1;
    }
    std::string WriteKELMLogFileP(int32_t, int32_t, const std::string&, const std::string&,
                                  const std::string&, const std::string&,
                                  const std::string&) override {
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

class AutoAnalysisOpsTest : public SampleAnalysisObjects {
protected:
    void SetUp() override {
        SampleAnalysisObjects::SetUp();
        // A fatal assertion in the base class merely returns from its own SetUp, so the failure
        // has to be checked before building on its objects.
        if (HasFatalFailure())
            return;
        methods = dir / "methods";
        ASSERT_TRUE(platform::fs::CreateDirectories(methods));
        // Makes this folder the place where method names without a path are looked up.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKMETHODDEFAULTLOCATION,
                                        platform::fs::ToSystem(methods));
        // Replaces the save question by a counter and a prepared answer, so closing needs no user
        // and a test can tell whether it was asked. The hook is static and captures this fixture,
        // hence it is installed anew for each test.
        CQuantviewDoc::s_AskForSave = [this](const std::string&, bool) {
            ++asked;
            return answer;
        };
    }
    // The frame closes without a question that a test left cancelling.
    void TearDown() override {
        answer = CQuantviewDoc::ANSWER_NO;
        SampleAnalysisObjects::TearDown();
    }

    // A method file of the MS kind at the native path; its name is the file's base name.
    static void WriteMethod(const std::string& path, const std::string& script = "") {
        CPELTPtr<IMethod> method = CPKMethodFactory::Create()->CreateMethod(VEXA::PELT::eSpectrum);
        method->SetScript(script);
        method->SetFilePath(platform::fs::ToSystem(path));
        CWriteMethod::ToFileAsXML(method);
        // A fatal failure leaves this helper but not the test that called it.
        ASSERT_TRUE(platform::fs::IsFile(path)) << path;
    }
    std::string MethodName() {
        return analysis->GetMethod() ? analysis->GetMethod()->GetName() : "";
    }
    // The cast is to a reference, so an analysis without the interface throws instead of yielding
    // a null pointer.
    bool Modified() { return dynamic_cast<VEXA::PELT::IModified&>(*analysis.Get()).IsModified(); }
    // Processing that marks the analysis changed, with a mark in its method that the
    // method file beside the analysis holds once the analysis was saved.
    void Change(const std::string& mark) {
        // Smoothing alone changes the analysis; the mark then makes the saved state recognisable.
        // "Rem" turns it into a comment of the script language, so it has no effect if the script
        // is run.
        Smooth(analysis->GetItem(0));
        analysis->GetMethod()->SetScript("Rem " + mark);
        ASSERT_TRUE(Modified());
    }
    bool SavedWith(const std::string& mark) {
        std::string text;
        // The read's result is not checked: without a file there is no mark in the text and the
        // answer is false. The search is for a substring, so within a test no mark should be the
        // beginning of another.
        platform::fs::ReadFile(
            CWriteAnalysis::GetMethodFileName(CQuantviewDoc::AnalysisPtr(analysis)), text);
        return text.find("Rem " + mark) != std::string::npos;
    }
    // The sample's parameters and those of the database's row and the interpretation
    // method, which the sample does not carry.
    std::string ParameterDefinition() const override {
        std::string definition = suite::tools::SampleParameterDefinition();
        std::string records;
        for (const char* name : {"MSDTAID", "MBMeth"})
            records +=
                std::string("<parameter><name>") + name + "</name><displayname>" + name +
                "</displayname><unit></unit><group>acquisition</group><usage>external</usage>"
                "<type><basetype>string</basetype><dimension>0</dimension><default></default>"
                "</type></parameter>\n";
        // The records go in just before the closing tag, inside the collection. The tag has to be
        // present, because insert throws at a position that was not found.
        definition.insert(definition.find("</common_parameter_collection>"), records);
        return definition;
    }
    // A second raw spectrum, so that the analysis has two result spectra.
    void AddSecondRawSpectrum() {
        analysis->Add(CPELTPtr<ISpectrum>(analysis->GetItem(0).Clone()));
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    }
    // Null when the analysis has no result spectrum. The tests that dereference the result
    // directly rely on there being one.
    CPELTPtr<ISpectrum> ResultSpectrum() {
        CPELTPtr<VEXA::PELT::ISpectrumCollection> results;
        analysis->GetResultSpectra(results);
        return results && results->GetSize() > 0 ? results->GetItem(0) : nullptr;
    }
    // A fragment-segment acquisition opened beside the sample, and its object.
    ComPtr<IDispatch> OpenSegments(const std::string& name) {
        // The acquisition is written to disk and opened through the Analyses collection, as a
        // script would do it. A failed open gives null, which callers must assert on before they
        // use the object.
        const std::string fid =
            platform::fs::ToSystem(suite::frames::WriteSegmentAcquisition(dir / name));
        Call analyses = Get(application->GetDispatch(), DISPID_Application_Analyses);
        Call opened = Method(analyses.value.pdispVal, DISPID_Analyses_Open, {Variant(fid)});
        EXPECT_EQ(opened.hr, S_OK) << opened.error;
        return opened.value.vt == VT_DISPATCH ? ComPtr<IDispatch>(opened.value.pdispVal) : nullptr;
    }

    std::string methods;
    // Save questions since the last reset, counted by the hook from SetUp.
    int asked = 0;
    // What the hook replies; a test sets it before it closes an analysis.
    int answer = CQuantviewDoc::ANSWER_NO;
};

// ---------------------------------------------------------------- LoadMethod

TEST_F(AutoAnalysisOpsTest, LoadMethodFindsTheFileTheNameStandsFor) {
    WriteMethod(methods + "/Bare.PKMSMethod");
    WriteMethod(methods + "/Dotted.txt");
    WriteMethod(methods + "/Dotted.txt.PKMSMethod"); // never taken: a dot means no extension
    ASSERT_TRUE(platform::fs::CreateDirectories(dir / "elsewhere"));
    WriteMethod(dir / "elsewhere/Full.PKMSMethod");
    const std::string full = platform::fs::ToSystem(dir / "elsewhere/Full.PKMSMethod");
    // Makes sure the system form really differs from the native one; otherwise the last two cases
    // would test the same text.
    ASSERT_NE(full.find('\\'), std::string::npos);

    const std::pair<std::string, std::string> cases[] = {
        {"Bare", "Bare"},
        {"Dotted.txt", "Dotted"},
        {full, "Full"},
        {dir / "elsewhere/Full.PKMSMethod", "Full"}, // the native form of the same path
    };
    for (const auto& [name, loaded] : cases) {
        // "Bare" has no dot and gets the method extension. "Dotted.txt" is used as it stands, so
        // the loaded name is "Dotted"; had the extension been added, the name would have been
        // "Dotted.txt".
        Call call = Method(analysisObject.Get(), DISPID_Analysis_LoadMethod, {Variant(name)});
        EXPECT_EQ(call.hr, S_OK) << name << ": " << call.error;
        EXPECT_EQ(MethodName(), loaded) << name;
    }
    // The selected analysis shows its method in the status bar.
    ASSERT_EQ(doc->GetSelectedAnalysis().Get(), CQuantviewDoc::AnalysisPtr(analysis).Get());
    // The last case left "Full" loaded, so "Bare" in the pane shows that this load updated it.
    ASSERT_EQ(Method(analysisObject.Get(), DISPID_Analysis_LoadMethod, {Variant("Bare")}).hr, S_OK);
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(CMainFrame::ePaneMethod), "Bare");
}

TEST_F(AutoAnalysisOpsTest, LoadMethodThatFindsNoUsableFileKeepsTheMethod) {
    ASSERT_TRUE(platform::fs::CreateDirectories(methods + "/Folder.PKMSMethod"));
    ASSERT_TRUE(platform::fs::WriteFile(methods + "/Broken.PKMSMethod", "not a method <"));
    // The pointer is kept, not the name: the test demands the same method object afterwards, not
    // an equal one loaded again.
    const CPELTPtr<IMethod> before = analysis->GetMethod();
    ASSERT_TRUE(before);
    // A missing file, a folder with a fitting name and an unreadable file give the same message.
    // The name is repeated in it as the caller gave it, with or without extension.
    for (const std::string name : {"Missing", "Folder", "Broken", "Missing.PKMSMethod"}) {
        Call call = Method(analysisObject.Get(), DISPID_Analysis_LoadMethod, {Variant(name)});
        ExpectRefused(call, "Method " + name + " does not exist.", E_FAIL, name.c_str());
        EXPECT_EQ(analysis->GetMethod().Get(), before.Get()) << name << ": the method stays";
    }
    // A file that reads as XML but is no method file: the reader's own refusal.
    ASSERT_TRUE(
        platform::fs::WriteFile(methods + "/Other.PKMSMethod", "<?xml version='1.0'?><other/>"));
    Call other = Method(analysisObject.Get(), DISPID_Analysis_LoadMethod, {Variant("Other")});
    EXPECT_EQ(other.hr, DISP_E_EXCEPTION);
    // The wording belongs to the reader, so the test requires merely that there is some text and
    // that the old method stays.
    EXPECT_FALSE(other.error.empty());
    EXPECT_EQ(analysis->GetMethod().Get(), before.Get());
}

TEST_F(AutoAnalysisOpsTest, LoadMethodOfAPathThatIsNoRegularFileFailsAtOnceNamingTheName) {
    WriteMethod(dir / "method.PKMSMethod");
    std::string contents;
    // A valid method serves as the contents, so a path kind that can be read must load and a
    // refusal there is a real failure.
    ASSERT_TRUE(platform::fs::ReadFile(dir / "method.PKMSMethod", contents));
    ASSERT_TRUE(platform::fs::CreateDirectories(dir / "kinds"));
    // One byte over the method reader's limit.
    for (const suite::test::PathKind& kind :
         suite::test::MakePathKinds(dir / "kinds", contents, (uint64_t{16} << 20) + 1)) {
        SCOPED_TRACE(kind.name);
        // The call runs under supervision because opening something that is not a regular file
        // could block; a call that hangs is then reported instead of stopping the test program.
        const suite::test::BoundedRun run = suite::test::RunBounded([&] {
            const Call call =
                Method(analysisObject.Get(), DISPID_Analysis_LoadMethod, {Variant(kind.path)});
            return call.hr == S_OK ? "loaded " + MethodName() : call.error;
        });
        ASSERT_TRUE(run.ended) << "the call did not end";
        EXPECT_LT(run.seconds, 1.0);
        // The memory bound is 64 MiB, four times the reader's limit of 16 MiB. It fails if an
        // oversized or endless source is read in before its size is judged.
        EXPECT_LT(run.peakGrowthBytes, 64u << 20);
        if (kind.readable)
            EXPECT_EQ(run.answer.rfind("loaded ", 0), 0u) << run.answer;
        else
            EXPECT_EQ(run.answer, "Method " + kind.path + " does not exist.");
    }
}

// ---------------------------------------------------------------- RunScript

class RunScriptTest : public AutoAnalysisOpsTest {
protected:
    void SetUp() override {
        // TMPDIR already points to this folder, as the member below is set when the fixture is
        // constructed. The folder therefore has to exist before the base SetUp runs.
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "tmp"));
        AutoAnalysisOpsTest::SetUp();
        if (HasFatalFailure())
            return;
        // A quit message left over in the thread's queue would end the next message loop at once.
        suite::test::DrainPendingQuit();
        // The scripts report through the title, so it starts out cleared.
        analysis->GetMetaData()->SetTitle("");
    }
    void SetScript(const std::string& text) { analysis->GetMethod()->SetScript(text); }
    std::string Title() {
        std::string title;
        analysis->GetMetaData()->GetTitle(title);
        return title;
    }
    Call Run() { return Method(analysisObject.Get(), DISPID_Analysis_RunScript); }

    suite::test::ScopedEnv tmpdir{"TMPDIR", dir / "tmp"};
};

TEST_F(RunScriptTest, TheMethodsScriptRunsWithTheAnalysisAsItsObject) {
    SetScript("");
    EXPECT_EQ(Run().hr, S_OK) << "nothing to run";
    // Title and Spectra are used without an object in front, which works if the analysis itself is
    // the script's object. The count ties the result to this analysis.
    SetScript("Sub Main\r\n\tTitle = \"Ran \" & Spectra.Count\r\nEnd Sub\r\n");
    Call ran = Run();
    EXPECT_EQ(ran.hr, S_OK) << ran.error;
    EXPECT_EQ(Title(), "Ran " + std::to_string(analysis->GetSize()));
    EXPECT_TRUE(ui::Headless::Shown().empty()) << "no message box of the runner's own";

    // The script stops at Err.Raise: "Before" stays in the title, which shows that what ran
    // earlier is not rolled back, and "After" is not reached.
    SetScript("Sub Main\r\n\tTitle = \"Before\"\r\n\tErr.Raise 1001, , \"no peaks here\"\r\n"
              "\tTitle = \"After\"\r\nEnd Sub\r\n");
    std::string path;
    analysis->GetMetaData()->GetPathName(path);
    Call failed = Run();
    EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
    // The script's own error number, 1001, is not passed on; the caller sees the general code and
    // the script's description in the text.
    EXPECT_EQ(failed.scode, E_FAIL);
    EXPECT_EQ(failed.error, "Method Script " + path + " error: no peaks here");
    EXPECT_EQ(Title(), "Before");
    EXPECT_TRUE(ui::Headless::Shown().empty());
}

TEST_F(RunScriptTest, AScriptThatRunsItselfStopsAtTheNestingLimit) {
    // Each level marks the title, then runs the same script again.
    SetScript("Sub Main\r\n\tTitle = Title & \"x\"\r\n\tRunScript\r\nEnd Sub\r\n");
    Call nested = Run();
    EXPECT_EQ(nested.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(nested.scode, E_FAIL);
    // Just the end is compared, because the levels the error passes on its way out can put their
    // own text in front. The output of a failure is cut to 300 characters for the same reason.
    EXPECT_TRUE(nested.error.ends_with("To much nested RunScript calls. Limit is 200."))
        << nested.error.substr(0, 300);
    // Each level adds one x before it calls the next, so the length of the title is the number of
    // levels that ran. Call 201 is refused before its script starts.
    EXPECT_EQ(Title(), std::string(200, 'x')) << "every level up to the limit ran";
    // The depth is back to zero: a plain script runs again.
    SetScript("Sub Main\r\n\tTitle = \"again\"\r\nEnd Sub\r\n");
    EXPECT_EQ(Run().hr, S_OK);
    EXPECT_EQ(Title(), "again");
}

// ---------------------------------------------------------------- Close, Save, UndoAllProcessing

TEST_F(AutoAnalysisOpsTest, CloseAsksSavesOrDiscardsAsTheOptionSays) {
    // Without changes nothing is asked whatever the option.
    Call plain = Method(analysisObject.Get(), DISPID_Analysis_Close);
    EXPECT_EQ(plain.hr, S_OK) << plain.error;
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(doc->GetAnalysis(position));
    // The automation object outlives the analysis; its members then report that the analysis is
    // gone.
    ExpectDeleted(Get(analysisObject.Get(), DISPID_Analysis_Name), "closed");

    // One way of closing a changed analysis: the option passed, the reply prepared, how often the
    // question must come, and whether the changes must be on disk afterwards.
    struct Case {
        int32_t option;
        int answer;
        int asks;
        bool saved;
    };
    // Where no question is expected, the prepared reply is the opposite of what the option does. A
    // question asked by mistake would thus show in the count and in the saved state too.
    const Case cases[] = {
        {pkDoNotSaveChanges, CQuantviewDoc::ANSWER_YES, 0, false},
        {pkPromptToSaveChanges, CQuantviewDoc::ANSWER_YES, 1, true},
        {pkPromptToSaveChanges, CQuantviewDoc::ANSWER_NO, 1, false},
        {pkSaveChanges, CQuantviewDoc::ANSWER_NO, 0, true},
    };
    for (const Case& c : cases) {
        const std::string what =
            "option " + std::to_string(c.option) + " answer " + std::to_string(c.answer);
        doc->OpenAnalysis(fid, CQuantviewDoc::EOpenRequester::Program);
        analysis = CPELTPtr<IPKAnalysis>(doc->GetAnalysisByFileName(fid));
        ASSERT_TRUE(analysis);
        // The method file stays on disk between the cases, so each case needs its own mark.
        // Without that, the third case would find the mark saved by the second and seem to have
        // saved.
        const std::string mark = "m" + std::to_string(c.option) + "a" + std::to_string(c.answer);
        Change(mark);
        // The object from SetUp belongs to the analysis closed above, so a new one is fetched for
        // the analysis just opened.
        ComPtr<IDispatch> object =
            Item(Get(application->GetDispatch(), DISPID_Application_Analyses).value.pdispVal, 1);
        ASSERT_TRUE(object);
        asked = 0;
        answer = c.answer;
        Call closed = Method(object.Get(), DISPID_Analysis_Close, {Variant(c.option)});
        EXPECT_EQ(closed.hr, S_OK) << what << ": " << closed.error;
        EXPECT_EQ(asked, c.asks) << what;
        EXPECT_FALSE(doc->GetAnalysisByFileName(fid)) << what;
        EXPECT_EQ(SavedWith(mark), c.saved) << what;
    }
}

TEST_F(AutoAnalysisOpsTest, CloseCancelledOrWithAnUnknownOptionKeepsTheAnalysis) {
    Change("cancelled");
    answer = CQuantviewDoc::ANSWER_CANCEL;
    // Option 1 is one that asks, so the prepared cancel reaches the member and is turned into an
    // error.
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_Close, {Variant(int32_t{1})}),
                  "Action canceled by user.", E_FAIL, "cancelled");
    EXPECT_EQ(asked, 1);
    for (int32_t option : {3, -1})
        ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_Close, {Variant(option)}),
                      "The 1th parameter is invalid.", E_INVALIDARG, "unknown option");
    // Still one question: an unknown option is refused before the user is asked anything.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(doc->GetAnalysis(position));
    EXPECT_EQ(Get(analysisObject.Get(), DISPID_Analysis_Name).hr, S_OK) << "still linked";
    EXPECT_TRUE(Modified());
    EXPECT_FALSE(SavedWith("cancelled"));
}

TEST_F(AutoAnalysisOpsTest, SaveWritesTheAnalysisAndUndoAllProcessingLeavesTheRawSpectra) {
    Change("saved");
    Call saved = Method(analysisObject.Get(), DISPID_Analysis_Save);
    ASSERT_EQ(saved.hr, S_OK) << saved.error;
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(SavedWith("saved"));

    // The smoothed spectrum must be there beside the raw one, or the undo below would have nothing
    // to remove and prove nothing.
    ASSERT_GT(analysis->GetSize(), 1u);
    Call undone = Method(analysisObject.Get(), DISPID_Analysis_UndoAllProcessing);
    ASSERT_EQ(undone.hr, S_OK) << undone.error;
    EXPECT_EQ(analysis->GetSize(), 1u);
    // The automation collection was obtained earlier, and its count must follow the analysis
    // without being fetched again.
    EXPECT_EQ(Count(all.Get()), 1) << "the collections follow";

    doc->CloseAnalysis(position, CQuantviewDoc::ANSWER_NO_TO_ALL, false);
    // The members are tried on an object whose analysis has been closed. LoadMethod gets an
    // argument because it needs one; otherwise the call could be refused for the missing parameter
    // instead of the lost link.
    for (DISPID id :
         {DISPID_Analysis_Save, DISPID_Analysis_UndoAllProcessing, DISPID_Analysis_LoadMethod,
          DISPID_Analysis_Close, DISPID_Analysis_CopyCalibration,
          DISPID_Analysis_ReplaceCalibration, DISPID_Analysis_MascotSearch})
        ExpectDeleted(Method(analysisObject.Get(), id,
                             id == DISPID_Analysis_LoadMethod ? std::vector<Variant>{Variant("x")}
                                                              : std::vector<Variant>{}),
                      "unlinked");
}

// ---------------------------------------------------------------- calibration

TEST_F(AutoAnalysisOpsTest, ReplaceCalibrationNeedsACopiedCalibration) {
    // The refusal has to be tested first, since the copy below fills the document's buffer.
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_ReplaceCalibration),
                  "No calibration stored in calibration buffer.", E_FAIL, "empty buffer");
    ASSERT_EQ(Method(analysisObject.Get(), DISPID_Analysis_CopyCalibration).hr, S_OK);
    EXPECT_FALSE(doc->GetCalibrationBuffer().IsEmpty());
    Call replaced = Method(analysisObject.Get(), DISPID_Analysis_ReplaceCalibration);
    EXPECT_EQ(replaced.hr, S_OK) << replaced.error;
}

TEST_F(AutoAnalysisOpsTest, ApplyCalibrationCalibratesWithTheRecalibratorsResult) {
    // The reference list of the sample's true peptide masses and a method that uses it.
    suite::test::PeptideSpectrumOptions options;
    // These values have to describe the same sample as the one the fixture opened, or the
    // reference masses would not belong to its peaks.
    options.points = 4000;
    options.peptides = 3;
    const auto sample = suite::test::MakePeptideSpectrum(options);
    ASSERT_TRUE(platform::fs::CreateDirectories(dir / "references"));
    // The recalibrator gets a list name, not a path: "peptides" below is looked up in this folder
    // as peptides.ref.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                    VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION,
                                    VEXA::QVSUPPORT::ENTRY_REFERENCEMASSLISTLOCATION,
                                    platform::fs::ToSystem(dir / "references"));
    std::string list;
    // One line per peptide, a running label and the mass with six decimals; the first line starts
    // with P01.
    for (size_t i = 0; i < sample.peaks.size(); ++i)
        list += platform::crt::Format("P%02d %.6f\n", static_cast<int>(i + 1),
                                      sample.peaks[i].monoisotopicMass);
    ASSERT_TRUE(platform::fs::WriteFile(dir / "references/peptides.ref", list));
    IPKMSMethodParams* ms = nullptr;
    ASSERT_TRUE(analysis->GetMethod()->GetParams()->QueryMethodParamsInterface(
        reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
    auto& params = ms->GetMSRecalibrationParams();
    params.SetListName("peptides");
    params.SetCalibrationStrategy(static_cast<VEXA::PKMETHODPARAMS::_ECalibrationStategy>(1));
    params.SetPreCalibrationStrategy(
        static_cast<VEXA::PKMETHODPARAMS::_EPreCalibrationStrategy>(0));
    // Wide enough for a spectrum that is not calibrated yet: at mass 2000, 500 ppm allows a
    // deviation of 1.
    params.SetTolerancePPM(500.0);

    int32_t withPeaks = 0;
    // Looks for the first spectrum with a peak list that is not empty. The position is stored from
    // 1 up, as the automation collection counts, which leaves 0 to mean that none was found and
    // lets the loop stop by itself.
    for (uint32_t i = 0; i < analysis->GetSize() && !withPeaks; ++i)
        if (analysis->GetItem(i)->GetPeakList() && analysis->GetItem(i)->GetPeakList()->GetSize())
            withPeaks = static_cast<int32_t>(i + 1);
    ASSERT_GT(withPeaks, 0);
    ComPtr<CSIReCalibrator> recalibrator;
    ASSERT_EQ(CSIReCalibrator::CreateInstance(recalibrator), S_OK);
    Call made = Method(recalibrator->GetDispatch(), DISPID_ReCalibrator_CalculateCalibration,
                       {Variant(Item(all.Get(), withPeaks).Get())});
    ASSERT_EQ(made.hr, S_OK) << made.error;
    ComPtr<IDispatch> calibration(made.value.pdispVal);
    // The calibration is taken as text, so that the expected constants can be worked out below
    // without going through the member under test.
    const std::string text =
        BstrToUtf8(Get(calibration.Get(), DISPID_Calibration_Calibrator).value.bstrVal);

    // Loads a calibration into a new calibrator and returns its three main constants. This lets
    // calibrations be compared by value, whatever objects hold them.
    auto constants = [](const CPELTPtr<ICalibration>& calibration) {
        CPELTPtr<IPKCalibrator> reader = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
        reader->SetCalibrator(calibration);
        std::array<double, 3> c{};
        reader->GetMainCalibConstants(c[0], c[1], c[2]);
        return c;
    };
    CPELTPtr<IPKCalibrator> expected = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
    expected->SetCalibratorAsXML(text);
    const auto wanted = constants(expected->GetCalibrator());
    const auto before = constants(CalibrationOf(analysis->GetItem(0)));
    // If the constants already agreed, the check after applying would pass even though nothing had
    // been applied.
    ASSERT_NE(before, wanted) << "the sample is not calibrated against its true masses yet";

    Call applied = Method(analysisObject.Get(), DISPID_Analysis_ApplyCalibration,
                          {Variant(calibration.Get())});
    ASSERT_EQ(applied.hr, S_OK) << applied.error;
    // The calibration was calculated from one spectrum but must reach every spectrum of the
    // analysis, raw and processed alike.
    for (uint32_t i = 0; i < analysis->GetSize(); ++i) {
        const auto got = constants(CalibrationOf(analysis->GetItem(i)));
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(got[k], wanted[k]) << "spectrum " << i << " constant " << k;
    }
    EXPECT_NE(CalibrationOf(analysis->GetItem(0)).Get(), expected->GetCalibrator().Get())
        << "a copy";

    // Another kind of object is no calibration.
    ExpectRefused(
        Method(analysisObject.Get(), DISPID_Analysis_ApplyCalibration, {Variant(all.Get())}),
        "A calibration object is invalid. Therefore, a recalibration procedure can not be "
        "performed.",
        E_NOINTERFACE, "a spectra collection");
    // Fragment segments cannot take it.
    ComPtr<IDispatch> segments = OpenSegments("seg");
    ASSERT_TRUE(segments);
    ExpectRefused(
        Method(segments.Get(), DISPID_Analysis_ApplyCalibration, {Variant(calibration.Get())}),
        "A calibration object has an invalid type. Therefore, a recalibration procedure can not "
        "be performed.",
        E_FAIL, "segments");
    // A null pointer is refused before the link is looked at.
    CSIAnalysis* unlinked =
        CSIApplication::ms_pcSIApplication->GetAnalysisObject(CQuantviewDoc::AnalysisPtr(analysis));
    // The plain pointer and the fixture's object are the same COM object. The reference held by
    // the fixture keeps it alive after the analysis is closed, so the direct call below still has
    // an object to work on.
    ASSERT_TRUE(unlinked && SameObject(unlinked->GetUnknown(), analysisObject.Get()));
    doc->CloseAnalysis(position, CQuantviewDoc::ANSWER_NO_TO_ALL, false);
    // Called on the C++ object because the null pointer has to arrive in the member itself.
    // E_POINTER, rather than the error for a closed analysis, shows the order of the two checks.
    EXPECT_EQ(unlinked->E_ApplyCalibration(nullptr), E_POINTER);
    ExpectDeleted(Method(analysisObject.Get(), DISPID_Analysis_ApplyCalibration,
                         {Variant(calibration.Get())}),
                  "unlinked");
}

// ---------------------------------------------------------------- Paste

TEST_F(AutoAnalysisOpsTest, PasteJoinsSegmentsIntoAPastedAnalysisAndLoadsItsMethod) {
    // Pasting is for fragment segments; the MS sample is refused and no analysis is added.
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_Paste), "Invalid object.", E_FAIL,
                  "MS analysis");

    ComPtr<IDispatch> segments = OpenSegments("seg");
    ASSERT_TRUE(segments);
    // No default fragment method is set: the pasted analysis keeps its own, and no script runs.
    Call first = Method(segments.Get(), DISPID_Analysis_Paste);
    ASSERT_EQ(first.hr, S_OK) << first.error;
    ASSERT_EQ(first.value.vt, VT_DISPATCH);
    ComPtr<IDispatch> pasted(first.value.pdispVal);
    const std::string path = Get(pasted.Get(), DISPID_Analysis_Path).value.ToUtf8();
    EXPECT_TRUE(path.ends_with(".ZOLT")) << path;
    // Three are open now: the sample, the segment acquisition and the pasted analysis.
    EXPECT_EQ(doc->GetAnalyses()->GetSize(), 3u);

    // A named method of the fragment kind goes into the pasted analysis; pasting again
    // adds to the same analysis.
    CPELTPtr<IMethod> method = CPKMethodFactory::Create()->CreateMethod(VEXA::PELT::eZoltSpectrum);
    // The file has the extension of the fragment kind, so the bare name "Fragments" is found only
    // if the extension follows the kind of the analysis.
    method->SetFilePath(platform::fs::ToSystem(methods + "/Fragments.PKZOLTMethod"));
    CWriteMethod::ToFileAsXML(method);
    Call second = Method(segments.Get(), DISPID_Analysis_Paste, {Variant("Fragments")});
    ASSERT_EQ(second.hr, S_OK) << second.error;
    // The same object as before and an unchanged count show that the second paste extended the
    // existing analysis.
    EXPECT_TRUE(SameObject(second.value.pdispVal, pasted.Get()));
    EXPECT_EQ(doc->GetAnalyses()->GetSize(), 3u);
    // This collection counts from 0, so index 2 is the third analysis, the pasted one.
    const auto target = CPELTPtr<IPKAnalysis>(doc->GetAnalyses()->GetItem(2));
    ASSERT_TRUE(target && target->GetMethod());
    EXPECT_EQ(target->GetMethod()->GetName(), "Fragments");
    // One spectrum from each of the two pastes.
    EXPECT_EQ(target->GetSize(), 2u);

    // A method that does not exist still hands out the analysis.
    Call third = Method(segments.Get(), DISPID_Analysis_Paste, {Variant("Nowhere")});
    EXPECT_EQ(third.hr, S_OK) << third.error;
    EXPECT_TRUE(SameObject(third.value.pdispVal, pasted.Get()));
    // The failed load is not reported as an error, and the method loaded by the previous paste
    // stays.
    EXPECT_EQ(target->GetMethod()->GetName(), "Fragments");
}

// ---------------------------------------------------------------- the database upload

TEST(CarrowholdAddress, OnlyALeadingSchemeMakesAnAddress) {
    suite::test::TempDir dir;
    // A registry folder of its own keeps the address setting unset until the test sets it, so the
    // cases depend on the argument alone.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    const std::pair<std::string, std::string> cases[] = {
        {"db.lab", "http://db.lab/carrowhold"},
        {"http://db.lab/x", "http://db.lab/x"},
        {"HTTP://db.lab/x", "HTTP://db.lab/x"},
        {"hTtPs://db.lab", "hTtPs://db.lab"},
        {"httpserver", "http://httpserver/carrowhold"},
        {"db.lab/http", "http://db.lab/http/carrowhold"},
        {"ftp://db.lab", "http://ftp://db.lab/carrowhold"},
        {"", "http:///carrowhold"},
    };
    for (const auto& [given, used] : cases)
        EXPECT_EQ(CSIAnalysis::CarrowholdAddress(given), used) << given;
    CRegistryIO::SetCarrowholdURL("db.lab");
    EXPECT_EQ(CSIAnalysis::CarrowholdAddress(""), "http://db.lab/carrowhold");
    EXPECT_EQ(CSIAnalysis::CarrowholdAddress("other"), "http://other/carrowhold")
        << "the argument first";
}

TEST_F(AutoAnalysisOpsTest, SendToCarrowholdUploadsTheResultSpectrumOfTheSavedAnalysis) {
    LocalHttpServer server;
    server.SetReply({200, "OK", {{"Content-Type", "text/xml"}}, kStored, 0});
    // The server picks its port at run time, so the address is put together here. It has no
    // scheme, which makes the first upload go through the completion of a bare host.
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    CRegistryIO::SetCarrowholdURL(host);

    Change("uploaded");
    Call sent = Method(analysisObject.Get(), DISPID_Analysis_SendToCarrowhold);
    ASSERT_EQ(sent.hr, S_OK) << sent.error;
    EXPECT_EQ(sent.value.vt, VT_BSTR);
    EXPECT_EQ(sent.value.ToUtf8(), "");
    // The analysis was changed and not saved by the test, so the mark on disk shows that the
    // upload saved it.
    EXPECT_TRUE(SavedWith("uploaded")) << "saved first";
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/carrowhold/extensions/kvxInsertExt.dll?MSData")
        << "the setting";
    EXPECT_NE(server.Requests()[0].body.find("appname=\"Peakora\""), std::string::npos);
    std::string stored;
    // The row id from the server's reply is written into the result spectrum's variable table,
    // where later steps can find the database row.
    ASSERT_TRUE(ResultSpectrum()->GetVarTab()->GetMSDataID(stored));
    EXPECT_EQ(stored, "42");

    // An address of its own, the scheme in any case.
    Call own = Method(analysisObject.Get(), DISPID_Analysis_SendToCarrowhold,
                      {Variant("HTTP://" + host + "/db")});
    ASSERT_EQ(own.hr, S_OK) << own.error;
    // The server's list keeps growing during the test, so the new request is at index 1. Its path
    // starts with /db: an address with a scheme gets no /carrowhold added.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/db/extensions/kvxInsertExt.dll?MSData");

    // The server's refusal is the member's error text.
    server.SetReply(
        {200, "OK", {}, "<error><error code=\"17\">Duplicate spectrum</error></error>", 0});
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_SendToCarrowhold),
                  "Duplicate spectrum", E_FAIL, "server error");
    // A failed upload is the server's status and address; the analysis stays saved.
    Change("failed");
    server.SetReply({500, "Internal Server Error", {}, "", 0});
    ExpectRefused(
        Method(analysisObject.Get(), DISPID_Analysis_SendToCarrowhold),
        "The proteomics database at http://" + host +
            "/carrowhold/extensions/kvxInsertExt.dll?MSData answered 500 Internal Server Error.",
        E_FAIL, "server failure");
    // Saving comes before sending, so a failed transfer does not take it back.
    EXPECT_TRUE(SavedWith("failed"));
}

TEST_F(AutoAnalysisOpsTest, TwoResultSpectraAreRefusedBeforeAnythingIsSentOrSaved) {
    LocalHttpServer server;
    // The server would accept an upload; if nothing arrives, it is because the member refused
    // beforehand.
    server.SetReply({200, "OK", {{"Content-Type", "text/xml"}}, kStored, 0});
    // Leaves something to save, so that an early save would show in the mark and in the modified
    // state below.
    Change("refused");
    AddSecondRawSpectrum();
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_SendToCarrowhold,
                         {Variant(server.BaseAddress())}),
                  "Invalid Analysis for this operation.", E_FAIL, "upload");
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_MascotSearch),
                  "Invalid Analysis for this operation.", E_FAIL, "search");
    // The number of result spectra is checked before the analysis is saved and before anything is
    // sent. No request, still modified and no mark on disk prove that order together.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Modified());
    EXPECT_FALSE(SavedWith("refused")) << "not saved";
}

// ---------------------------------------------------------------- the interpretation search

class MascotSearchTest : public AutoAnalysisOpsTest {
protected:
    void SetUp() override {
        AutoAnalysisOpsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Points the sequence folder into the test's own directory, away from the settings of the
        // machine.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        SUBKEY_HKLMTOFLOCATIONSPUBLIC, ENTRY_BATCHRUNSEQUENCE,
                                        platform::fs::ToSystem(dir / "sequences"));
    }
    void TearDown() override {
        if (server)
            DispPut(server.Get(), 3, Variant(true));
        server = nullptr;
        AutoAnalysisOpsTest::TearDown();
    }
    // Not part of SetUp, because the test first needs the state without a registered server. The
    // object created here lets the test switch the server's behaviour and read its call count.
    void RegisterServer() {
        ClassRegistration r;
        r.clsid = CLSID_MascotServer;
        r.progId = "QELIB.MascotServer.1";
        r.inprocServer32 = MOLBENCH_TEST_SERVER;
        r.threadingModel = "Apartment";
        ASSERT_EQ(RegisterClassEntries(r), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_MascotServer, CLSCTX_INPROC_SERVER, server), S_OK);
    }
    // The number of queries the server has received, including those it was told not to take.
    int32_t Calls() {
        Variant calls;
        EXPECT_EQ(DispGet(server.Get(), 4, &calls), S_OK);
        return calls.lVal;
    }
    void SetMethod(const std::string& name) {
        // The name goes into the variable table of the result spectrum, which is where the search
        // looks for it.
        ResultSpectrum()->GetVarTab()->SetMolbenchMethodName(name);
        std::string read;
        ResultSpectrum()->GetVarTab()->GetMolbenchMethodName(read);
        // Reading the name back shows that the table knows the parameter, which
        // ParameterDefinition adds. Without it the search would fail for lack of a method and the
        // refusals below would mean nothing. The placeholder "none" is exempt from the comparison.
        ASSERT_TRUE(read == name || name == "none") << "the table keeps the name";
    }
    ComPtr<IDispatch> server;
};

TEST_F(MascotSearchTest, TheSearchNeedsAMethodAndAServerThatTakesTheQuery) {
    // No server: the program's message of the failed connection, without inserts.
    SetMethod("PMF");
    // With this manager the message shows the bare code and the insert, so the test does not
    // depend on message texts. It is removed right after the check.
    app.m_pFaultkeeper = std::make_shared<CodeFaultkeeper>();
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_MascotSearch), "message C8200044 []",
                  DISP_E_EXCEPTION, "no server");
    app.m_pFaultkeeper.reset();

    // From here on the server can be created; the case without one had to come before.
    RegisterServer();
    for (const std::string name : {"none", ""}) {
        SetMethod(name);
        ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_MascotSearch),
                      "No Molbench method available.", OLE_E_ADVF, name.c_str());
    }
    // Both refusals happen before the server is called.
    EXPECT_EQ(Calls(), 0);

    SetMethod("None"); // only the exact placeholder means none
    // Counting from here keeps the checks independent of earlier calls: one more for the search
    // that succeeds, two more after the one that is refused.
    const int32_t before = Calls();
    Call searched = Method(analysisObject.Get(), DISPID_Analysis_MascotSearch);
    EXPECT_EQ(searched.hr, S_OK) << searched.error;
    EXPECT_EQ(Calls(), before + 1);

    // The server now declines queries. The call still reaches it and is counted, but the member
    // has to turn the answer into an error.
    ASSERT_EQ(DispPut(server.Get(), 3, Variant(false)), S_OK);
    ExpectRefused(Method(analysisObject.Get(), DISPID_Analysis_MascotSearch),
                  "Unknown error occured.", E_FAIL, "the query was not taken");
    EXPECT_EQ(Calls(), before + 2);
}

} // namespace

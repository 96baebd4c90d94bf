// The application object and the collection of analyses, called through their dispatch
// interfaces inside the program as a script would: the main window's properties and
// placement, the spectrum kind of a file, printing a layout, opening, counting, indexing,
// enumerating and closing analyses, and the objects of closed analyses.
#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "app/Quantview/tests/AutomationCalls.h"
#include "app/Quantview/tests/AutomationFixture.h"
#include "app/Quantview/tests/ScaleControls.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/EnumVariant.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace suite::automation;

using namespace VEXA::PEAKORA;
using namespace platform::com;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

// The error manager as the trace meets it: the lines written.
struct LogFaultkeeper : Faultkeeper::IFaultkeeper {
    // WriteKELMLogFileP is the one member that records something. The others exist so that the
    // struct is concrete and can be installed as the program's error manager; they answer with
    // empty texts or zero and show no message box.
    std::string GetMessageText(int32_t) override { return {}; }
    int32_t RegisterClient(int32_t, int32_t, const std::string&) override { return 0; }
    std::string WriteKELMLogFile(int32_t, int32_t) override { return {}; }
    std::string WriteEventLog(int32_t, int32_t) override { return {}; }
    std::string PopUpASync(int32_t, int32_t, bool) override { return {}; }
    int16_t PopUpSync(int32_t, int32_t, int16_t, bool) override { return 0; }
    std::string GetMessageTextP(int32_t, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) override {
        return {};
    }
    int16_t PopUpSyncP(int32_t, int32_t, int16_t, bool, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&) override {
        return 0;
    }
    // The trace arrives as an ordinary log message whose first insert is the signature of the
    // called member. Filtering on the code keeps any other logged message out of traces, which the
    // test compares as a whole.
    std::string WriteKELMLogFileP(int32_t code, int32_t, const std::string& insert,
                                  const std::string&, const std::string&, const std::string&,
                                  const std::string&) override {
        if (code == kIncomingAutomationCall)
            traces.push_back(insert);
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
    // Signatures in the order the calls came in. The test keeps its own shared pointer to this
    // object, so it can read the lines while the program writes them.
    std::vector<std::string> traces;
};

// These numbers go straight into the dispatch calls, counting up from 0 to 12 for
// kSpectrumTypeOfFile. A name inserted in the middle would shift the ones after it, and the tests
// would then call other members.
enum AppId : DISPID {
    kName = 0,
    kVisible,
    kVersion,
    kAnalyses,
    kQuit,
    kLogging,
    kActivate,
    kHeight,
    kLeft,
    kTop,
    kWidth,
    kPrintOut,
    kSpectrumTypeOfFile
};
// The collection numbers its members separately from the application object: 2 is Open here but
// Version there, so an identifier must be paired with the right object.
enum AnalysesId : DISPID { kItem = 0, kCount = 1, kOpen = 2, kClose = 3 };

// Base of the tests here: it starts the program, holds the collection of analyses as a script
// would, and offers helpers that make, open, modify and reread sample analyses. Calls under test
// go through Get, Put and Method; the helpers that prepare data or inspect the disk go to the
// document or the files directly.
class AutomationTest : public RunningProgram {
protected:
    // The layouts' folder is in place before the frame; the frame lies where the geometry
    // tests expect it.
    void BeforeFrame() override {
        // Points the layout location of the registry into the test's own directory, so layout
        // names resolve there and not in a folder of the machine.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKREPORTLAYOUTSLOCATION,
                                        platform::fs::ToSystem(dir / "layouts"));
        std::filesystem::create_directories(dir / "layouts");
    }
    void SetUp() override {
        RunningProgram::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed start of the
        // program returns here normally. Without this test the next line would use a frame that
        // may not exist.
        if (HasFatalFailure())
            return;
        // Left 10, top 20, width 900, height 700. The placement test puts other values for all
        // four, so a put without effect cannot pass there.
        frame->MoveWindow(10, 20, 900, 700);
        Variant v = Get(Dispatch(), kAnalyses).value;
        ASSERT_EQ(v.vt, VT_DISPATCH);
        analyses = v.pdispVal;
    }
    void TearDown() override {
        // The collection is let go while the program still runs, before the base class takes it
        // down.
        analyses = nullptr;
        RunningProgram::TearDown();
        // The print hook is static and outlives the test. A lambda left in it would hold
        // references to locals of a finished test. The saved value is taken when the fixture is
        // constructed, so it is valid even if SetUp stopped early.
        CSIApplication::s_PrintDirect = savedPrint;
    }
    IDispatch* Dispatch() { return application->GetDispatch(); }

    // A sample analysis of its own folder; the path of its raw-data file.
    std::string MakeSample(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        // A non-fatal check, because the fatal ones need a function returning void and this one
        // returns the path.
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        // For the name "kind" this is the file kind/1/fid below the test directory. The same
        // string later serves as the key for GetAnalysisByFileName.
        const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
        // Reads the fresh folder and writes it back through the program's own reader and writer,
        // so a test starts from a folder in the form that a save leaves.
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        return fid;
    }
    // Opens through the collection's Open member. A failure is recorded without ending the test
    // and gives a null pointer, so a caller that goes on to use the object has to test it first.
    ComPtr<IDispatch> OpenSample(const std::string& fid) {
        Call c = Method(analyses.Get(), kOpen, {Variant(fid)});
        EXPECT_EQ(c.hr, S_OK) << c.error;
        return c.value.vt == VT_DISPATCH ? ComPtr<IDispatch>(c.value.pdispVal) : nullptr;
    }
    // Asks the collection, not the document, so the number is the one a script would see.
    int32_t Count() { return Get(analyses.Get(), kCount).value.lVal; }
    // Peaks found on the newest spectrum: the analysis is modified.
    void Process(const std::string& fid) {
        // Works on the document's analysis itself: the first spectrum is smoothed, then peaks are
        // searched on the smoothed result. The analysis must already be open. A failed assertion
        // here ends this helper but not the calling test.
        CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysisByFileName(fid));
        ASSERT_TRUE(analysis);
        CPELTPtr<ISpectrum> smoothed = analysis->SmoothSpectrum(analysis->GetItem(0));
        ASSERT_TRUE(smoothed);
        CPELTPtr<ISpectrum> found = analysis->MassListFind(smoothed, 0.0, 0.0, 0.0, 0.0);
        // At least one peak is required, since the closing tests tell a saved analysis from a
        // discarded one by its peaks on disk.
        ASSERT_TRUE(found && found->GetPeakList() && found->GetPeakList()->GetSize() > 0);
    }
    // The peaks of the newest spectrum when the folder is read again.
    static int PeaksOnDisk(const std::string& fid) {
        // A fresh read from the folder, so changes held just in the open document do not count.
        // The result is -1 if the folder cannot be read or has no spectra, 0 if the last spectrum
        // has no peak list, otherwise the number of peaks.
        const CPELTPtr<IAnalysis> again = CReadAnalysis::FromFile(fid);
        if (!again || again->GetSize() == 0)
            return -1;
        const CPELTPtr<ISpectrum>& last = again->GetItem(again->GetSize() - 1);
        return last->GetPeakList() ? static_cast<int>(last->GetPeakList()->GetSize()) : 0;
    }

    ComPtr<IDispatch> analyses;
    decltype(CSIApplication::s_PrintDirect) savedPrint = CSIApplication::s_PrintDirect;
};

TEST_F(AutomationTest, NameVersionVisibleAndLoggingOfTheRunningProgram) {
    Call name = Get(Dispatch(), kName);
    ASSERT_EQ(name.hr, S_OK);
    EXPECT_EQ(BstrToUtf8(name.value.bstrVal), "Peakora");
    EXPECT_EQ(Get(Dispatch(), kVersion).hr, S_OK);

    EXPECT_EQ(Get(Dispatch(), kVisible).value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Put(Dispatch(), kVisible, Variant(false)).hr, S_OK);
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_EQ(Get(Dispatch(), kVisible).value.boolVal, VARIANT_FALSE);
    // The member takes a VARIANT_BOOL, so the integer 7 has to be converted on the way in.
    EXPECT_EQ(Put(Dispatch(), kVisible, Variant(int32_t{7})).hr, S_OK) << "any non-zero shows";
    EXPECT_TRUE(frame->IsWindowVisible());

    EXPECT_EQ(Get(Dispatch(), kLogging).value.boolVal, VARIANT_FALSE) << "off at start";
    EXPECT_EQ(Put(Dispatch(), kLogging, Variant(true)).hr, S_OK);
    EXPECT_TRUE(AutomationLogging());
    EXPECT_EQ(Get(Dispatch(), kLogging).value.boolVal, VARIANT_TRUE);
    Put(Dispatch(), kLogging, Variant(false));
    EXPECT_FALSE(AutomationLogging());

    // The trace: one line per call while on, the member's signature, before the worker
    // (also for a failing one); none while off.
    auto log = std::make_shared<LogFaultkeeper>();
    // Installed while logging is still off, so the empty trace after the next call is due to the
    // switch and not to a missing error manager.
    app.m_pFaultkeeper = log;
    Get(Dispatch(), kName);
    EXPECT_TRUE(log->traces.empty()) << "off";
    // Leaves no line itself, because the switch is still off when the call enters. The later put
    // that turns logging off does leave one, for the opposite reason. Five calls follow this one
    // up to and including that put; the count has no trace, which makes four lines.
    Put(Dispatch(), kLogging, Variant(true));
    Get(Dispatch(), kName);
    Put(Dispatch(), kWidth, Variant(int32_t{-1}));
    Get(analyses.Get(), kCount); // no wrapper
    // 9 is no valid save option, so the call fails, yet its signature is expected in the trace.
    Method(analyses.Get(), kClose, {Variant(int32_t{9})});
    Put(Dispatch(), kLogging, Variant(false));
    Get(Dispatch(), kName);
    EXPECT_EQ(log->traces,
              (std::vector<std::string>{"get_Name(BSTR* pVal)", "put_Width(long newVal)",
                                        "Close(PKSaveOptions eSaveOptions)",
                                        "put_Logging(VARIANT_BOOL newVal)"}));
    // Takes the test's log out of the program again before going on.
    app.m_pFaultkeeper = nullptr;

    // The same collection every time.
    Variant again = Get(Dispatch(), kAnalyses).value;
    EXPECT_TRUE(SameObject(again.pdispVal, analyses.Get()));
}

TEST_F(AutomationTest, PlacementRefusesNegativeSizesAndShowsTheWindowNormal) {
    const int32_t width = Get(Dispatch(), kWidth).value.lVal;
    ASSERT_GT(width, 0);
    // A failing member shows up in two layers: the call itself returns DISP_E_EXCEPTION, while the
    // text and the member's own code, E_FAIL here, travel in the exception details.
    Call bad = Put(Dispatch(), kWidth, Variant(int32_t{-1}));
    EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(bad.error, "Invalid value.");
    EXPECT_EQ(bad.scode, E_FAIL);
    EXPECT_EQ(Get(Dispatch(), kWidth).value.lVal, width) << "unchanged";
    EXPECT_EQ(Put(Dispatch(), kHeight, Variant(int32_t{-5})).error, "Invalid value.");

    struct Case {
        DISPID id;
        int32_t value;
    };
    // The sizes are put first and the positions after them. Reading the width once more after the
    // loop therefore shows that setting top and left did not resize the window.
    for (const Case c : {Case{kWidth, 640}, Case{kHeight, 480}, Case{kTop, 30}, Case{kLeft, 40}}) {
        EXPECT_EQ(Put(Dispatch(), c.id, Variant(c.value)).hr, S_OK) << c.id;
        EXPECT_EQ(Get(Dispatch(), c.id).value.lVal, c.value) << c.id;
    }
    EXPECT_EQ(Get(Dispatch(), kWidth).value.lVal, 640) << "moving keeps the size";

    frame->ShowWindow(ui::SW_HIDE);
    // A position may be negative, unlike a width or height: -50 is accepted and read back
    // unchanged.
    Call left = Put(Dispatch(), kLeft, Variant(int32_t{-50}));
    EXPECT_EQ(left.hr, S_OK) << left.error;
    EXPECT_EQ(Get(Dispatch(), kLeft).value.lVal, -50);
    EXPECT_TRUE(frame->IsWindowVisible()) << "a put shows a hidden window";
    EXPECT_FALSE(frame->IsIconic());
}

TEST_F(AutomationTest, SpectrumTypeOfFileReadsTheFolderOfAFidOnly) {
    const std::string fid = MakeSample("kind");
    Call ms = Get(Dispatch(), kSpectrumTypeOfFile, {Variant(fid)});
    ASSERT_EQ(ms.hr, S_OK) << ms.error;
    EXPECT_EQ(ms.value.lVal, Peakora::pkMSSpectrum);
    // Cuts the last three characters, "fid", and puts "FID" in their place; the folder stays the
    // same.
    EXPECT_EQ(Get(Dispatch(), kSpectrumTypeOfFile, {Variant(fid.substr(0, fid.size() - 3) + "FID")})
                  .value.lVal,
              Peakora::pkMSSpectrum)
        << "the file name in any case";
    // Same folder as the accepted path and a different file name, so the refusal depends on the
    // name alone.
    const std::string acqus = fid.substr(0, fid.size() - 3) + "acqus";
    Call other = Get(Dispatch(), kSpectrumTypeOfFile, {Variant(acqus)});
    EXPECT_EQ(other.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(other.error, "Open file failed.");
    Call missing = Get(Dispatch(), kSpectrumTypeOfFile,
                       {Variant(platform::fs::ToSystem(dir / "nothing/1/fid"))});
    EXPECT_EQ(missing.hr, DISP_E_EXCEPTION) << "a folder that cannot be read";
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ(Count(), 0) << "nothing is opened";
}

TEST_F(AutomationTest, LayoutNamesBecomeFilesOfTheLayoutFolder) {
    // The expected paths join folder and name with a backslash. A plain name gets the extension
    // added; "Wide.layout" already has it, but "Standard.LAYOUT" does not count as having it and
    // gets a second one. A full path is taken as it stands. A relative name with a separator, or
    // "..", gives an empty path, which means refused.
    const std::string folder = platform::fs::ToSystem(dir / "layouts");
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c :
         {Case{"Standard", folder + "\\Standard.layout"},
          Case{"Standard.LAYOUT", folder + "\\Standard.LAYOUT.layout"},
          Case{"Wide.layout", folder + "\\Wide.layout"}, Case{"C:\\x\\y.layout", "C:\\x\\y.layout"},
          Case{"../Standard", ""}, Case{"sub/Standard", ""}, Case{"..", ""}})
        EXPECT_EQ(CSIApplication::LayoutPath(c.name), c.path) << c.name;
}

TEST_F(AutomationTest, PrintOutChecksTheLayoutBeforeTheAnalysesAndReportsAFailedRun) {
    std::vector<std::string> printed;
    bool fail = false;
    // Stands in for the printer: it notes the path and reports failure by returning false with a
    // text in error. Both locals are captured by reference, so setting fail later changes the next
    // run without a new hook.
    CSIApplication::s_PrintDirect = [&](CMainFrame&, const std::string& path, std::string& error) {
        printed.push_back(path);
        if (fail)
            error = "The printer is out of paper.";
        return !fail;
    };
    // Neither the layout nor an analysis exists at this point, so the text received tells which of
    // the two is checked first.
    Call missing = Method(Dispatch(), kPrintOut, {Variant("Standard")});
    EXPECT_EQ(missing.error, "Layout Standard does not exist.") << "before the analysis test";
    // The name leads out of the layout folder. The answer is the same as for a missing layout and
    // quotes the name as the caller gave it.
    Call outside = Method(Dispatch(), kPrintOut, {Variant("../../etc/Standard")});
    EXPECT_EQ(outside.error, "Layout ../../etc/Standard does not exist.");

    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the next call looks for it.
    std::ofstream(dir / "layouts/Standard.layout") << "layout";
    Call none = Method(Dispatch(), kPrintOut, {Variant("Standard")});
    EXPECT_EQ(none.error, "No Analysis loaded.");
    EXPECT_TRUE(printed.empty());

    // The returned object is dropped at once. The analysis stays open all the same, since the
    // document holds it and not the script's reference.
    OpenSample(MakeSample("print"));
    Call ok = Method(Dispatch(), kPrintOut, {Variant("Standard")});
    EXPECT_EQ(ok.hr, S_OK) << ok.error;
    // Exactly one entry: the refused calls above did not reach the printing step.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], platform::fs::ToSystem(dir / "layouts") + "\\Standard.layout");
    fail = true;
    Call failed = Method(Dispatch(), kPrintOut, {Variant("Standard")});
    EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(failed.error, "The printer is out of paper.");

    // The main frame's print run throws its failure (0xC8200097, the print failed): the
    // client gets it as the member's error, not a success.
    CSIApplication::s_PrintDirect = [](CMainFrame&, const std::string&, std::string&) -> bool {
        throw CPKException(PKMessageCode(0xC8200097u), 3, "", "", "", "", "");
    };
    Call thrown = Method(Dispatch(), kPrintOut, {Variant("Standard")});
    EXPECT_EQ(thrown.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(thrown.error, "PK Exception occured") << "no error manager here to give its text";
}

TEST_F(AutomationTest, OpenCountItemAndEnumerationShowTheOpenAnalyses) {
    const std::string fid = MakeSample("one");
    ComPtr<IDispatch> opened = OpenSample(fid);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Count(), 1);
    Call item = Get(analyses.Get(), kItem, {Variant(int32_t{1})});
    ASSERT_EQ(item.hr, S_OK);
    EXPECT_TRUE(SameObject(item.value.pdispVal, opened.Get()));
    EXPECT_TRUE(BstrToUtf8(Get(opened.Get(), 0).value.bstrVal).ends_with("one"))
        << "the analysis's name";

    ComPtr<IDispatch> again = OpenSample(fid);
    EXPECT_TRUE(SameObject(again.Get(), opened.Get())) << "an open analysis is not opened twice";
    EXPECT_EQ(Count(), 1);

    // Items count from 1. With one analysis open, 1 is the whole valid range, so these are the
    // values just below and just above it and a negative one.
    for (int32_t bad : {0, 2, -1}) {
        Call c = Get(analyses.Get(), kItem, {Variant(bad)});
        EXPECT_EQ(c.hr, DISP_E_EXCEPTION) << bad;
        EXPECT_EQ(c.error, "Invalid index.") << bad;
        EXPECT_EQ(c.scode, E_FAIL);
    }

    // The member a script's For Each loop asks for. It gives a plain IUnknown, which has to be
    // queried for IEnumVARIANT.
    Call e = Get(analyses.Get(), DISPID_NEWENUM);
    ASSERT_EQ(e.hr, S_OK);
    ComPtr<IEnumVARIANT> walk;
    ASSERT_EQ(e.value.punkVal->QueryInterface(IEnumVARIANT::kIid, walk.PutVoid()), S_OK);
    VARIANT got[2]{};
    ULONG fetched = 0;
    // Two are requested and one exists, so the enumerator returns S_FALSE and reports 1 fetched.
    // The second VARIANT keeps its zeroed, empty state.
    EXPECT_EQ(walk->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_TRUE(SameObject(got[0].pdispVal, opened.Get()));
    // A raw VARIANT does not release its contents by itself, so the reference handed out by Next
    // is given back here.
    VariantClear(&got[0]);

    Call wrongFile =
        Method(analyses.Get(), kOpen, {Variant(platform::fs::ToSystem(dir / "none/1/fid"))});
    EXPECT_EQ(wrongFile.hr, DISP_E_EXCEPTION);
    EXPECT_FALSE(wrongFile.error.empty());
    EXPECT_EQ(Count(), 1);
}

TEST_F(AutomationTest, CloseChecksItsOptionThenSavesOrDiscards) {
    const std::string a = MakeSample("a"), b = MakeSample("b");
    // Taken before the analysis is opened or changed, as the baseline for both ways of closing.
    const int before = PeaksOnDisk(a);
    ComPtr<IDispatch> A = OpenSample(a);
    OpenSample(b);
    Process(a);
    EXPECT_EQ(Get(A.Get(), 10).value.boolVal, VARIANT_TRUE) << "modified";

    // The option is checked before any analysis is touched: with one modified and one unmodified
    // analysis open, both remain.
    Call bad = Method(analyses.Get(), kClose, {Variant(int32_t{5})});
    EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(bad.error, "The 1th parameter is invalid.");
    EXPECT_EQ(bad.scode, E_INVALIDARG);
    EXPECT_EQ(Count(), 2) << "nothing closed";

    EXPECT_EQ(Method(analyses.Get(), kClose, {Variant(int32_t{Peakora::pkDoNotSaveChanges})}).hr,
              S_OK);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(PeaksOnDisk(a), before) << "discarded";
    // The test still holds the object, so the pointer is valid, but the analysis behind it is gone
    // and its members answer with an error.
    EXPECT_EQ(Get(A.Get(), 0).error, "The object was deleted.");

    // A new object is needed because the old one stays unlinked even when the same file is opened
    // again.
    A = OpenSample(a);
    Process(a);
    EXPECT_EQ(Method(analyses.Get(), kClose, {Variant(int32_t{Peakora::pkSaveChanges})}).hr, S_OK);
    EXPECT_EQ(Count(), 0);
    EXPECT_NE(PeaksOnDisk(a), before) << "saved without asking";
}

TEST_F(AutomationTest, QuitKeepsTheWindowWhenThePersonCancels) {
    const std::string a = MakeSample("a");
    OpenSample(a);
    Process(a);
    // The reply the fixture gives to the save question. Quit without an argument asks it for the
    // modified analysis, and a cancel must leave window and analysis as they were.
    answer = CQuantviewDoc::ANSWER_CANCEL;
    Call cancelled = Method(Dispatch(), kQuit);
    EXPECT_EQ(cancelled.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(cancelled.error, "Action canceled by user.");
    EXPECT_TRUE(ui::IsWindow(frame->m_hWnd));
    EXPECT_EQ(Count(), 1);

    // An invalid option is refused before closing starts, although the analysis is still modified.
    Call invalid = Method(Dispatch(), kQuit, {Variant(int32_t{3})});
    EXPECT_EQ(invalid.error, "The 1th parameter is invalid.");
    EXPECT_EQ(invalid.scode, E_INVALIDARG);
    EXPECT_TRUE(ui::IsWindow(frame->m_hWnd));

    // Copied beforehand, because the frame must not be read once its window has closed.
    const ui::HWND handle = frame->m_hWnd;
    EXPECT_EQ(Method(Dispatch(), kQuit, {Variant(int32_t{Peakora::pkDoNotSaveChanges})}).hr, S_OK);
    EXPECT_FALSE(ui::IsWindow(handle)) << "the window closed";
    // Cleared so that nothing after this, the fixture's teardown included, reaches for the closed
    // window.
    frame = nullptr;
    EXPECT_EQ(Get(Dispatch(), kName).error, "The object was deleted.")
        << "unlinked with its window";
    // The collection outlives the window: it still answers a count, now 0, but refuses to open
    // anything.
    EXPECT_EQ(Get(analyses.Get(), kCount).value.lVal, 0);
    EXPECT_EQ(Method(analyses.Get(), kOpen, {Variant(a)}).error, "The object was deleted.");
}

} // namespace

namespace {

TEST_F(AutomationTest, ClosingTheFirstOfThreeUnlinksTheObjectsHeldForTheOthers) {
    const std::string a = MakeSample("a"), b = MakeSample("b"), c = MakeSample("c");
    ComPtr<IDispatch> A = OpenSample(a), B = OpenSample(b), C = OpenSample(c);
    ASSERT_EQ(Count(), 3);
    const uint32_t first = doc->GetAnalysisPosition(doc->GetAnalysisByFileName(a));
    // Closes through the document and not through the collection, so the automation objects have
    // to notice the change by themselves.
    doc->CloseAnalysis(first, CQuantviewDoc::ANSWER_NO, false); // as the analysis list does

    ASSERT_EQ(Count(), 2);
    // With a gone, b moves from second to first place and c from third to second. Each held object
    // belonged to a place that now has another analysis or none, so B and C are unlinked as well
    // although their analyses are still open. A script has to fetch them again from the
    // collection.
    for (IDispatch* held : {A.Get(), B.Get(), C.Get()}) {
        Call name = Get(held, 0);
        EXPECT_EQ(name.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(name.error, "The object was deleted.") << "matched by position, not searched";
    }
    Call second = Get(analyses.Get(), kItem, {Variant(int32_t{1})});
    ASSERT_EQ(second.hr, S_OK);
    EXPECT_FALSE(SameObject(second.value.pdispVal, B.Get())) << "a new object";
    EXPECT_TRUE(BstrToUtf8(Get(second.value.pdispVal, 0).value.bstrVal).ends_with("b"));
}

} // namespace

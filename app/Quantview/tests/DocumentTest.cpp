#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;
namespace fs = platform::fs;

// Expected paths go through this conversion because the tests compare them as plain strings with
// the paths the document and the recent list report.
std::string Win(const std::string& path) {
    return platform::fs::ToSystem(path);
}

// The main frame as the document sees it: a window that records the script command,
// and a tree whose selection is the last analysis added or selected.
class StandInFrame : public ui::CWnd, public IQuantviewFrame, public IAnalysisListBar {
public:
    // The frame is its own list bar, so calls through either interface work on the same tree and
    // selection.
    IAnalysisListBar* GetAnalysisListBar() override { return this; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool) override {}
    void UpdateProfileTabWnd() override {}
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    void MassListSelectionChanged() override {}
    void MassListUpdateTable() override {}
    void SetStatusBarMethodName(const std::string& name) override { methodPane = name; }
    void SetStatusBarInfo(const std::string&) override {}

    // The tree stores descriptors keyed by the analysis's creation number, the same number that
    // later arrives as position in the delete and select calls.
    void AddAnalysis(const CPELTPtr<IAnalysis>& analysis) override {
        tree.Add(CDataDescriptor(Number(analysis)));
    }
    // The position is an analysis number, not an index, so the index in the tree is looked up
    // first. Deleting the selected analysis also drops the selection, which would otherwise name
    // an entry that is gone.
    void DeleteAnalysis(uint32_t position) override {
        tree.RemoveAt(tree.GetDescriptorIndex(CDataDescriptor(position)));
        if (selected == position)
            selected = 0;
    }
    void UpdateAnalysis(const CPELTPtr<IAnalysis>&, bool) override {}
    void ModifyAnalysis(const CDataDescriptor&, const CPELTPtr<IAnalysis>&) override {}
    void ModifySpectrum(const CDataDescriptor&, const CPELTPtr<ISpectrum>&) override {}
    void SelectAnalysis(uint32_t position) override { selected = position; }
    void SelectData(unsigned, const CDataDescriptor& key) override {
        selected = key.m_nAnalysisPosition;
    }
    void DeSelectCurrentSelection() override { selected = 0; }
    void SelectItems(const CDataDescriptorArray& keys) override {
        if (!keys.IsEmpty())
            selected = keys[0].m_nAnalysisPosition;
    }
    // Hands the document the previous and the current selection. The previous one is replaced
    // after the call, so the document still sees the old state; it is updated even when no
    // document is attached.
    void SelectionChanged() override {
        CDataDescriptorArray now;
        GetAllSelectedAnalyses(now);
        if (doc)
            doc->SelectionChanged(last, now);
        last = now;
    }
    // Appends to the array without emptying it and returns true even when nothing is selected, so
    // a caller has to look at the array's size.
    bool GetAllSelectedAnalyses(CDataDescriptorArray& out) override {
        if (selected)
            out.Add(CDataDescriptor(selected));
        return true;
    }
    bool GetAllSelectedSpectra(CDataDescriptorArray&, int) override { return true; }
    bool GetAllAnalyses(CDataDescriptorArray& out) override {
        out = tree;
        return true;
    }
    bool IsEnabled(const CDataDescriptor&) override { return true; }

    // The analysis must also implement ICreationCounter, because the result of the cast is used
    // directly.
    static uint32_t Number(const CPELTPtr<IAnalysis>& analysis) {
        return dynamic_cast<const VEXA::PELT::ICreationCounter*>(analysis.Get())->GetCreationID();
    }

    CDataDescriptorArray tree, last;
    // 0 means no selection, which relies on no analysis having the number 0.
    uint32_t selected = 0;
    // Not owned. Each test points it at its own local document, and TearDown clears it because the
    // frame outlives that document.
    CQuantviewDoc* doc = nullptr;
    int scriptRuns = 0;
    std::string methodPane;

protected:
    // The command number sits in the low 16 bits of wParam. The script command is counted and
    // reported as handled without running anything; other commands go to the base class.
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        if ((wParam & 0xFFFF) == CQuantviewDoc::kRunMethodScriptCommand) {
            ++scriptRuns;
            return ui::TRUE;
        }
        return CWnd::OnCommand(wParam, lParam);
    }
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here or at the window creation skips the test body, but TearDown still
        // runs.
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
        ui::InitUi();
        ui::Headless::Enable(true);
        // The headless state is static and shared between tests, so answers left in the queue by
        // an earlier test must go before new ones are pushed.
        ui::Headless::Clear();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 400, 300}, nullptr, 0));
        app.m_pMainWnd = &frame;
        app.LoadStdProfileSettings(10);
        asked.clear();
        // The capture copies the current handler before the assignment replaces it, so the
        // recorder forwards to the earlier handler and not to itself. It also holds this, so it
        // must be removed before the fixture is destroyed.
        CQuantviewDoc::s_AskForSave =
            [this, original = CQuantviewDoc::s_AskForSave](const std::string& text, bool all) {
                asked.push_back({text, all});
                return original(text, all);
            };
        savedAsk = CQuantviewDoc::s_AskForSave;
    }
    void TearDown() override {
        // Detached before the window is destroyed, since the test's local document no longer
        // exists at this point.
        frame.doc = nullptr;
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
        // Takes the place of the recorder, which points into this fixture, with a handler that
        // captures nothing and shows the dialog directly.
        CQuantviewDoc::s_AskForSave = [](const std::string& text, bool all) {
            CDlgAskForSave dialog(ui::AfxGetMainWnd());
            dialog.SetText(text);
            dialog.SetAllButtons(all);
            return static_cast<int>(dialog.DoModal());
        };
    }

    // A sample analysis in dir/<name>, saved once so that it brings its own method (an
    // analysis that gets the default method counts as changed); the path of its
    // raw-data file.
    std::string MakeSample(const std::string& name, bool ownMethod = true) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        options.peptides = 8;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = Win(dir / (name + "/1/fid"));
        const CPELTPtr<IAnalysis> first = CReadAnalysis::FromFile(fid);
        // The baseline that tells saved from unsaved peaks. Each call overwrites it, so a test
        // with several samples relies on them having equal counts, as they are made from the same
        // options.
        writtenPeaks = LastPeaks(first);
        if (ownMethod)
            CWriteAnalysis::ToFile(first);
        return fid;
    }

    // The analysis is looked up by its path after opening, so callers check the result for null
    // before using it.
    CPELTPtr<IPKAnalysis> Open(CQuantviewDoc& doc, const std::string& fid) {
        doc.OpenAnalysis(fid);
        return CPELTPtr<IPKAnalysis>(doc.GetAnalysisByFileName(fid));
    }

    // Smooths the first spectrum and searches peaks on the result, which leaves the analysis
    // modified. A failed assertion here returns from this helper but not from the calling test.
    void Process(const CPELTPtr<IPKAnalysis>& analysis) {
        CPELTPtr<ISpectrum> work = analysis->SmoothSpectrum(analysis->GetItem(0));
        ASSERT_TRUE(work);
        work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
        ASSERT_TRUE(work && work->GetPeakList() && work->GetPeakList()->GetSize() > 0);
        ASSERT_NE(LastPeaks(CPELTPtr<IAnalysis>(analysis)),
                  writtenPeaks); // a save can be told apart
    }

    // Peaks of the newest spectrum when the folder is read again.
    static int LastPeaks(const CPELTPtr<IAnalysis>& analysis) {
        // The newest spectrum is the last item, so the analysis must hold at least one. A spectrum
        // without a peak list counts as 0 peaks.
        const CPELTPtr<ISpectrum>& last = analysis->GetItem(analysis->GetSize() - 1);
        return last->GetPeakList() ? static_cast<int>(last->GetPeakList()->GetSize()) : 0;
    }
    // The peaks of the newest spectrum on disk; -1 while they are those the sample was
    // written with (nothing processed was saved).
    int PeaksOnDisk(const std::string& fid) {
        // Reads the folder afresh so that unsaved changes in memory cannot count. The result -2
        // keeps an unreadable folder apart from the -1 of an unchanged one.
        const CPELTPtr<IAnalysis> again = CReadAnalysis::FromFile(fid);
        if (!again)
            return -2;
        const int peaks = LastPeaks(again);
        return peaks == writtenPeaks ? -1 : peaks;
    }

    // The next answer of the save question, as a person clicks it.
    static void Answer(int button) {
        // Cancel closes the dialog with IDCANCEL; other buttons close it with IDOK and carry their
        // number as text. Answer(98), for example, queues IDOK with "98".
        if (button == ui::IDCANCEL)
            ui::Headless::PushDialogAnswer(ui::IDCANCEL);
        else
            ui::Headless::PushDialogAnswer(ui::IDOK, std::to_string(button));
    }

    struct Question {
        std::string text;
        bool allButtons;
    };

    // Members are built in this order: the registry folder lies inside dir, and its environment
    // variable is in place before the application object is constructed.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    StandInFrame frame;
    std::vector<Question> asked;
    int writtenPeaks = 0;
    std::function<int(const std::string&, bool)> savedAsk;
};

TEST_F(DocumentTest, OpensSelectsTitlesAndRunsTheDefaultMethodsScript) {
    CQuantviewDoc doc;
    frame.doc = &doc;
    const std::string fid = MakeSample("run1", false);
    const CPELTPtr<IPKAnalysis> analysis = Open(doc, fid);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(doc.GetAnalyses()->GetSize(), 1u);
    EXPECT_EQ(frame.scriptRuns, 1); // no method file of its own: the default method's script
    EXPECT_EQ(frame.selected, doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(analysis)));
    EXPECT_EQ(app.GetRecentFileName(0), fid);
    EXPECT_EQ(doc.GetProfileDescriptors().GetSize(), 1);
    std::string title;
    analysis->GetMetaData()->GetTitle(title);
    EXPECT_EQ(doc.GetTitle(), title + " *"); // the default method attached counts as a change

    // The same raw-data file in another letter case: nothing read, nothing added.
    app.AddToRecentFileListEx("C:\\elsewhere\\fid");
    // Clearing the selection and putting another path on top of the recent list make the next
    // checks meaningful: the selection must come back, while the recent list must stay as it is.
    frame.selected = 0;
    // Swaps the case of each letter and leaves other characters alone, so "run1/1/fid" becomes
    // "RUN1/1/FID".
    std::string other = fid;
    for (char& c : other)
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                          : std::tolower(c));
    doc.OpenAnalysis(other);
    EXPECT_EQ(doc.GetAnalyses()->GetSize(), 1u);
    EXPECT_EQ(frame.selected, doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(analysis)));
    EXPECT_EQ(app.GetRecentFileName(0), "C:\\elsewhere\\fid");

    // A file not named fid (of an analysis that is not open).
    MakeSample("run2", false);
    const std::string acqus = Win(dir / "run2/1/acqus");
    try {
        doc.OpenAnalysis(acqus);
        FAIL() << "opened";
    } catch (const CPKException& e) {
        // The cast makes the id comparable with the unsigned literal, whose top bit is set.
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC8200092u);
        EXPECT_EQ(e.GetMessage1(), acqus);
        EXPECT_EQ(e.GetCategory(), 3);
    }
    EXPECT_EQ(doc.GetAnalyses()->GetSize(), 1u);

    // Saved, the mark goes; processing brings it back; a long title is cut at 492.
    doc.SaveAnalysis(CPELTPtr<IAnalysis>(analysis));
    EXPECT_EQ(doc.GetTitle(), title);
    Process(analysis);
    EXPECT_EQ(doc.GetTitle(), title + " *");
    // With 600 characters the cut at 492 leaves no room for the " *" mark, so the title no longer
    // shows the change and IsModified is checked separately.
    analysis->GetMetaData()->SetTitle(std::string(600, 'T'));
    doc.SetTitle(analysis);
    EXPECT_EQ(doc.GetTitle(), std::string(492, 'T'));
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocumentTest, ReadOnlyCopyIsTitledSo) {
    CQuantviewDoc doc;
    frame.doc = &doc;
    const std::string fid = MakeSample("locked");
    // Set before opening, on a sample with its own saved method, so the title carries the
    // read-only note without the mark for changes.
    ASSERT_TRUE(fs::SetReadOnly(dir / "locked/1/acqus", true));
    const CPELTPtr<IPKAnalysis> analysis = Open(doc, fid);
    ASSERT_TRUE(analysis);
    std::string title;
    analysis->GetMetaData()->GetTitle(title);
    EXPECT_EQ(doc.GetTitle(), title + " (read-only)");
    // Windows does not delete a file marked read-only, so the attribute is taken off before the
    // temporary folder goes.
    fs::SetReadOnly(dir / "locked/1/acqus", false);
}

// Three analyses, the first and the third processed, closed with the first answer given.
struct CloseCase {
    int first;          // the answer to the first question
    int second;         // the answer to a second question, when one comes
    int questions;      // how many were asked
    // Only the sign matters: 1 means that the peaks found in memory must be on disk, not that
    // there is one peak.
    int peaksA, peaksC; // -1: not saved
    uint32_t left;      // analyses still open
};

class CloseAllTest : public DocumentTest, public ::testing::WithParamInterface<CloseCase> {};

// A and C are modified and b is not, so the answer for A has to pass over an analysis that needs
// no question before it reaches C.
TEST_P(CloseAllTest, AnswersTravelFromOneAnalysisToTheNext) {
    const CloseCase c = GetParam();
    CQuantviewDoc doc;
    frame.doc = &doc;
    const std::string a = MakeSample("a"), b = MakeSample("b"), cc = MakeSample("c");
    const auto A = Open(doc, a);
    Open(doc, b);
    const auto C = Open(doc, cc);
    Process(A);
    Process(C);
    // The expected counts are taken from memory before closing, because they depend on what the
    // peak search found.
    const int peaksA = static_cast<int>(A->GetItem(A->GetSize() - 1)->GetPeakList()->GetSize());
    const int peaksC = static_cast<int>(C->GetItem(C->GetSize() - 1)->GetPeakList()->GetSize());
    Answer(c.first);
    // Queued for every case. When one question is enough, this answer stays unused until the next
    // SetUp clears the queue.
    Answer(c.second);

    doc.CloseAllAnalyses(CQuantviewDoc::ANSWER_NOT_ASKED);

    // Fatal on a mismatch, which also protects the access to asked[0] below.
    ASSERT_EQ(static_cast<int>(asked.size()), c.questions);
    EXPECT_TRUE(asked[0].allButtons); // two modified analyses
    EXPECT_NE(asked[0].text.find("has been processed"), std::string::npos);
    EXPECT_EQ(doc.GetAnalyses()->GetSize(), c.left);
    EXPECT_EQ(PeaksOnDisk(a), c.peaksA < 0 ? -1 : peaksA);
    EXPECT_EQ(PeaksOnDisk(cc), c.peaksC < 0 ? -1 : peaksC);
    if (c.first == CQuantviewDoc::ANSWER_CANCEL) {
        // Cancel: every later modified analysis stays without a question, the
        // unmodified one closes.
        EXPECT_TRUE(doc.GetAnalysisByFileName(a));
        EXPECT_FALSE(doc.GetAnalysisByFileName(b));
        EXPECT_TRUE(doc.GetAnalysisByFileName(cc));
    }
}

// In the first row 6 saves A, b closes unasked and 7 discards C: two questions, nothing left open.
// In the last row 2 keeps A and C, so two analyses remain after one question.
INSTANTIATE_TEST_SUITE_P(
    Answers, CloseAllTest,
    ::testing::Values(CloseCase{6, 7, 2, 1, -1, 0},    // Yes, then asked again: No
                      CloseCase{98, 0, 1, 1, 1, 0},    // Yes to All saves C unasked
                      CloseCase{7, 6, 2, -1, 1, 0},    // No, then asked again: Yes
                      CloseCase{99, 0, 1, -1, -1, 0},  // No to All
                      CloseCase{2, 0, 1, -1, -1, 2})); // Cancel

TEST_F(DocumentTest, SaveModifiedAsksOnceForAllAndCancelKeepsTheProgramOpen) {
    CQuantviewDoc doc;
    frame.doc = &doc;
    const std::string a = MakeSample("a"), b = MakeSample("b");
    const auto A = Open(doc, a);
    const auto B = Open(doc, b);
    Process(A);
    Answer(CQuantviewDoc::ANSWER_CANCEL);
    EXPECT_FALSE(doc.SaveModified());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].allButtons); // one modified analysis
    // The cancelled round wrote nothing, so A is still modified when B joins it for the second
    // round.
    EXPECT_EQ(PeaksOnDisk(a), -1);

    Process(B);
    // Emptied so that the count below covers the second round alone.
    asked.clear();
    Answer(CQuantviewDoc::ANSWER_YES_TO_ALL);
    EXPECT_TRUE(doc.SaveModified());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].allButtons);
    // Greater than 0 rules out both the -1 of an unsaved analysis and the -2 of an unreadable one.
    EXPECT_GT(PeaksOnDisk(a), 0);
    EXPECT_GT(PeaksOnDisk(b), 0);
    EXPECT_EQ(doc.GetAnalyses()->GetSize(), 2u); // nothing closes here
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocumentTest, SaveAsMovesTheSameAnalysisAndItsRecentEntry) {
    CQuantviewDoc doc;
    frame.doc = &doc;
    const std::string a = MakeSample("a");
    const auto A = Open(doc, a);
    // Noted before the move, to show that the open analysis keeps its number instead of being
    // closed and opened again.
    const uint32_t position = doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(A));
    Process(A);
    doc.SaveAnalysisAs(CPELTPtr<IAnalysis>(A), Win(dir / "moved"));
    EXPECT_EQ(doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(A)), position);
    std::string folder;
    A->GetMetaData()->GetPathName(folder);
    EXPECT_EQ(folder, Win(dir / "moved"));
    // The top recent entry names the raw-data file in the new folder, with the inner folder 1
    // kept.
    EXPECT_EQ(app.GetRecentFileName(0), Win(dir / "moved") + "\\1\\fid");
    EXPECT_GT(PeaksOnDisk(Win(dir / "moved/1/fid")), 0);
}

TEST_F(DocumentTest, EscapeDuringAnAnnotationAsksAndStopsOnYes) {
    CQuantviewDoc doc;
    frame.doc = &doc;
    bool held = false;
    // Refers to the local variable held, so the test can press and release the key between calls;
    // the hook must be replaced before held goes out of scope.
    CQuantviewDoc::s_IsEscapeHeld = [&] { return held; };
    bool ok = true;
    doc.OnRequestIsOK(nullptr, ok); // no annotation running: not answered
    EXPECT_TRUE(ok);
    doc.AbortQUIL(true);
    // Preset to false so that the true below can only come from the document. The first call, with
    // no annotation running, leaves the value it was given.
    ok = false;
    doc.OnRequestIsOK(nullptr, ok); // Escape not held: go on, nothing asked
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ui::Headless::Shown().empty());

    held = true;
    ui::Headless::PushAnswer(ui::IDNO);
    doc.OnRequestIsOK(nullptr, ok);
    EXPECT_TRUE(ok);
    ui::Headless::PushAnswer(ui::IDYES);
    doc.OnRequestIsOK(nullptr, ok);
    EXPECT_FALSE(ok);
    const auto shown = ui::Headless::Shown();
    // One box for No and one for Yes; the calls made while Escape was not held added none.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Do you want to abort the current operation?");
    // The low four bits of a message box type hold the button set; the mask drops icon and other
    // flags.
    EXPECT_EQ(shown[0].type & 0xF, static_cast<ui::UINT>(ui::MB_YESNO));
    CQuantviewDoc::s_IsEscapeHeld = [] { return false; };
}

} // namespace

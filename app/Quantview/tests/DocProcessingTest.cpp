// The document's processing operations on the sample analysis: spectra processed into
// children, peak finding in a range, undo, calibration copy, the text export, background
// peaks from a mass control list and the deletion of fragment-segment folders.

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/document/Trash.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/FrameTestSupport.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/DomainSpectra.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/Data2D.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/PeakList.h"
#include "app/support/PKException.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IPeakList;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;
namespace fs = platform::fs;

// Converts a native path to the form the document is given and reports back. Calls such as lstat
// and mkdir need the native path instead.
std::string Win(const std::string& path) {
    return fs::ToSystem(path);
}

// Exactly this name (the file layer finds names whatever their case).
bool Present(const std::string& nativePath) {
    // lstat does not follow links, so a link counts as present even when its target is gone.
    struct stat info {};
    return ::lstat(nativePath.c_str(), &info) == 0;
}

// Runs the body and gives the code of the CPKException it throws, or 0 when it throws nothing, so
// an expected code also proves that there was an exception. Exceptions of other types pass through
// and fail the test.
template <class Body> uint32_t PKCodeOf(Body&& body) {
    try {
        body();
    } catch (const CPKException& e) {
        return static_cast<uint32_t>(e.GetMessageId());
    }
    return 0;
}

// The frame as the operations see it: a tree that keeps what it was told and counts
// the mass list's table refreshes.
class StandInFrame : public ui::CWnd, public IQuantviewFrame, public IAnalysisListBar {
public:
    // The frame is its own list bar, so what the document tells either of them ends up in this one
    // object.
    IAnalysisListBar* GetAnalysisListBar() override { return this; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool) override {}
    void UpdateProfileTabWnd() override {}
    // No range is ever selected; the output values are left untouched.
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    void MassListSelectionChanged() override {}
    // Counted so that a test can tell one refresh for a whole operation from one for each peak, or
    // from none.
    void MassListUpdateTable() override { ++tableUpdates; }
    void SetStatusBarMethodName(const std::string&) override {}
    void SetStatusBarInfo(const std::string&) override {}
    void AddAnalysis(const CPELTPtr<IAnalysis>& analysis) override { added.push_back(analysis); }
    void DeleteAnalysis(uint32_t) override {}
    void UpdateAnalysis(const CPELTPtr<IAnalysis>&, bool) override {}
    void ModifyAnalysis(const CDataDescriptor&, const CPELTPtr<IAnalysis>&) override {}
    void ModifySpectrum(const CDataDescriptor&, const CPELTPtr<ISpectrum>&) override {}
    void SelectAnalysis(uint32_t) override {}
    void SelectData(unsigned, const CDataDescriptor&) override {}
    void DeSelectCurrentSelection() override {}
    void SelectItems(const CDataDescriptorArray&) override {}
    void SelectionChanged() override {}
    // This query and the next two report success but add nothing, which to a caller is an empty
    // selection.
    bool GetAllSelectedAnalyses(CDataDescriptorArray&) override { return true; }
    bool GetAllSelectedSpectra(CDataDescriptorArray&, int) override { return true; }
    bool GetAllAnalyses(CDataDescriptorArray&) override { return true; }
    bool IsEnabled(const CDataDescriptor&) override { return true; }

    int tableUpdates = 0;
    std::vector<CPELTPtr<IAnalysis>> added;
};

class DocProcessingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, since the analyses that the tests write and open rely on this parameter
        // definition.
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 400, 300}, nullptr, 0));
        // The application is a member here and no event loop is started, so the main window is set
        // by hand. TearDown clears the pointer before it destroys the window.
        app.m_pMainWnd = &frame;
        app.LoadStdProfileSettings(10);
        // Replaces the question to the user: the folder asked about is recorded and trashAnswer
        // decides. The hook is static and captures this fixture, so it has to be put back in
        // TearDown or it would point to a destroyed object.
        CQuantviewDoc::s_ConfirmMoveToTrash = [this](const std::string& folder) {
            trashQuestions.push_back(folder);
            return trashAnswer;
        };
    }
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
        CQuantviewDoc::s_ConfirmMoveToTrash = saveTrash;
        CQuantviewDoc::s_RunMethodScript = saveRun;
    }

    // A sample analysis in dir/<name> saved once with its own method; its fid path.
    std::string MakeSample(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        options.peptides = 8;
        sample = suite::test::MakePeptideSpectrum(options);
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(dir / name, sample, error)) << error;
        const std::string fid = Win(dir / (name + "/1/fid"));
        // Reading the analysis and writing it back puts the method into the files, so that a later
        // Open finds it there.
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        return fid;
    }

    CPELTPtr<IPKAnalysis> Open(const std::string& fid) {
        // Opening and finding are separate steps: the analysis is fetched by the same file name
        // afterwards, and callers check the pointer before they use it.
        doc.OpenAnalysis(fid);
        return CPELTPtr<IPKAnalysis>(doc.GetAnalysisByFileName(fid));
    }

    // The key of one spectrum by its index. Keys hold the analysis position and a spectrum part,
    // so they are looked up again after operations that add or remove spectra.
    CDataDescriptor KeyOf(const CPELTPtr<IPKAnalysis>& analysis, uint32_t index) {
        return doc.GetSpectrumDescriptor(CPELTPtr<IAnalysis>(analysis), analysis->GetItem(index));
    }

    // A fragment-segment acquisition in dir/<name> (one segment "1SRef"), opened.
    CPELTPtr<IPKAnalysis> OpenSegments(const std::string& name) {
        const std::string fid = suite::frames::WriteSegmentAcquisition(dir / name);
        CPELTPtr<IPKAnalysis> analysis;
        try {
            analysis = Open(Win(fid));
        } catch (const CPKException& e) {
            // An exception becomes a test failure with its code in hex, and the null pointer
            // returned then stops the caller at its own ASSERT.
            ADD_FAILURE() << "PK " << std::hex << e.GetMessageId() << " " << e.GetMessage1();
        }
        EXPECT_TRUE(analysis && analysis->GetTypeOfSpectra() == VEXA::PELT::eZoltSegmentSpectrum);
        return analysis;
    }

    std::vector<std::string> RecentFiles() const {
        // Collects names until the first empty one, which marks the end of the list.
        std::vector<std::string> out;
        for (int i = 0; !app.GetRecentFileName(i).empty(); ++i)
            out.push_back(app.GetRecentFileName(i));
        return out;
    }

    // A spectrum without a peak list and one with an empty list both give an empty vector, so the
    // callers need not tell them apart.
    static std::vector<double> Masses(const CPELTPtr<ISpectrum>& spectrum) {
        std::vector<double> out;
        if (const CPELTPtr<IPeakList>& list = spectrum->GetPeakList())
            for (uint32_t i = 0; i < list->GetSize(); ++i) {
                double m = 0.0;
                list->GetItem(i)->GetMass(m);
                out.push_back(m);
            }
        return out;
    }

    // The order of these members matters. The folder must exist before the two variables point
    // into it, and these must be set before the application and the document are constructed, so
    // that settings and trash stay inside the temporary folder.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    CQuantviewApp app;
    StandInFrame frame;
    CQuantviewDoc doc;
    suite::test::PeptideSpectrum sample;
    std::vector<std::string> trashQuestions;
    bool trashAnswer = true;
    // Initialised while the fixture is constructed, before SetUp replaces the hook, so this holds
    // the real one for TearDown to restore.
    decltype(CQuantviewDoc::s_ConfirmMoveToTrash) saveTrash = CQuantviewDoc::s_ConfirmMoveToTrash;
    decltype(CQuantviewDoc::s_RunMethodScript) saveRun = CQuantviewDoc::s_RunMethodScript;
};

TEST_F(DocProcessingTest,
       SmoothingAndBaselineMakeChildrenPeakPickedAgainOnlyWhenTheSourceHadPeaks) {
    const CPELTPtr<IPKAnalysis> analysis = Open(MakeSample("run"));
    ASSERT_TRUE(analysis);
    const CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
    ASSERT_TRUE(Masses(raw).empty());
    const uint32_t position = KeyOf(analysis, 0).m_nAnalysisPosition;

    struct Case {
        CQuantviewDoc::eSpectrumOperation operation;
        bool sourcePeaks;
    } cases[] = {{CQuantviewDoc::eSmoothing, true},
                 {CQuantviewDoc::eSmoothing, false},
                 {CQuantviewDoc::eBaselineSubtraction, true},
                 {CQuantviewDoc::eBaselineSubtraction, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.operation << " " << c.sourcePeaks);
        // The cases share one opened analysis. Undoing by the analysis position alone removes the
        // children of the previous case and enables the raw spectrum again.
        doc.UndoAllProcessing(CDataDescriptor(position));
        ASSERT_EQ(analysis->GetSize(), 1u);
        ASSERT_TRUE(raw->IsEnabled());
        // The source: the raw spectrum, or the spectrum that peak finding gave peaks.
        CDataDescriptor source = KeyOf(analysis, 0);
        if (c.sourcePeaks) {
            // The returned key must be used from here on: peak finding may put its peaks on a
            // child instead of on the spectrum it was given.
            source = doc.ProcessSpectrum(source, CQuantviewDoc::ePeakFinding, 0, 0, 0, 0);
            ASSERT_FALSE(Masses(doc.GetSpectrum(source)).empty());
        }
        const CDataDescriptor result = doc.ProcessSpectrum(source, c.operation, 0, 0, 0, 0);
        const CPELTPtr<ISpectrum> child = doc.GetSpectrum(result);
        ASSERT_TRUE(child);
        EXPECT_NE(result, KeyOf(analysis, 0));
        EXPECT_TRUE(child->GetParentSpectrum());
        // Peaks appear on the result exactly when the source had some; smoothing or baseline
        // subtraction alone does not start a peak search.
        EXPECT_EQ(!Masses(child).empty(), c.sourcePeaks);
        // The views draw the result, no longer the raw spectrum.
        CDataDescriptorArray shown;
        doc.GetEnabledSpectraDescriptors(shown, position);
        // -1 means not in the list, so the result must be among the enabled spectra and the raw
        // one must not.
        EXPECT_NE(shown.GetDescriptorIndex(result), -1);
        EXPECT_EQ(shown.GetDescriptorIndex(KeyOf(analysis, 0)), -1);
    }
}

TEST_F(DocProcessingTest, PeakFindingInARangeKeepsThePeaksOutsideIt) {
    const CPELTPtr<IPKAnalysis> analysis = Open(MakeSample("run"));
    ASSERT_TRUE(analysis);
    const CDataDescriptor key = KeyOf(analysis, 0);
    // The method subtracts the baseline first: the peaks are the child's.
    const CDataDescriptor found = doc.ProcessSpectrum(key, CQuantviewDoc::ePeakFinding, 0, 0, 0, 0);
    const CPELTPtr<ISpectrum> spectrum = doc.GetSpectrum(found);
    ASSERT_TRUE(spectrum);
    const std::vector<double> all = Masses(spectrum);
    ASSERT_GE(all.size(), 4u);
    // The bounds are the midpoints of the first two and the last two masses, so exactly one peak
    // lies outside the range on each side.
    const double low = (all[0] + all[1]) / 2, high = (all[all.size() - 2] + all.back()) / 2;
    // Clear the middle by hand, then find again only there: the outer peaks stay as they were.
    spectrum->GetPeakList()->RemovePeaksInRange(low, high);
    ASSERT_EQ(Masses(spectrum).size(), 2u);
    // Called on the child, peak finding works in place and returns the same key; a different one
    // would mean that another child was made.
    EXPECT_EQ(doc.ProcessSpectrum(found, CQuantviewDoc::ePeakFinding, low, high, 0, 0), found);
    const std::vector<double> again = Masses(spectrum);
    // Compared exactly: the outer peaks must be left alone, not found again at nearly the same
    // mass.
    EXPECT_EQ(again.front(), all.front());
    EXPECT_EQ(again.back(), all.back());
    EXPECT_GT(again.size(), 2u);
}

TEST_F(DocProcessingTest, RefusesUnknownOperationsKeysAndEmptyAnalyses) {
    const CPELTPtr<IPKAnalysis> analysis = Open(MakeSample("run"));
    ASSERT_TRUE(analysis);
    const CDataDescriptor key = KeyOf(analysis, 0);
    // Remembered for the check at the end that no refused call has added or removed a spectrum.
    const uint32_t spectra = analysis->GetSize();
    EXPECT_EQ(PKCodeOf([&] {
                  doc.ProcessSpectrum(key, static_cast<CQuantviewDoc::eSpectrumOperation>(3), 0, 0,
                                      0, 0);
              }),
              0xC820006Au);
    // The analysis position is valid and only the spectrum part is unknown. The undo call further
    // down uses an unknown analysis and gets the same code.
    EXPECT_EQ(PKCodeOf([&] {
                  doc.ProcessSpectrum(CDataDescriptor(key.m_nAnalysisPosition, 999999),
                                      CQuantviewDoc::eSmoothing, 0, 0, 0, 0);
              }),
              0xC8200054u);
    EXPECT_EQ(PKCodeOf([&] {
                  doc.ProcessAnalysis(analysis, static_cast<CQuantviewDoc::eAnalysisOperation>(4));
              }),
              0xC820006Bu);
    // A null analysis has its own code, apart from the one for an unknown operation above.
    EXPECT_EQ(PKCodeOf([&] { doc.ProcessAnalysis({}, CQuantviewDoc::eCalibrateRaw); }),
              0xC820006Cu);
    EXPECT_EQ(PKCodeOf([&] { doc.CopyCalibration({}); }), 0xC8200071u);
    EXPECT_EQ(PKCodeOf([&] { doc.UndoAllProcessing(CDataDescriptor(999999)); }), 0xC8200054u);
    // Pasting and the segment folders need fragment-segment analyses.
    EXPECT_EQ(PKCodeOf([&] { doc.PasteZOLTSegmentSpectra(key, {}); }), 0xC8200004u);
    EXPECT_EQ(PKCodeOf([&] { doc.DeleteZOLTSegmentSpectra(key); }), 0xC8200004u);
    EXPECT_EQ(PKCodeOf([&] { doc.CanDeleteSegmentSpectra(analysis); }), 0xC8200004u);
    EXPECT_EQ(analysis->GetSize(), spectra);
}

TEST_F(DocProcessingTest, CopiedCalibrationIsValidForTheSameInstrumentSettings) {
    const CPELTPtr<IPKAnalysis> analysis = Open(MakeSample("run"));
    ASSERT_TRUE(analysis);
    // A freshly opened analysis has no valid calibration in this document yet, so the true after
    // the copy comes from the copy.
    EXPECT_FALSE(doc.AssureValidCalibration(analysis));
    doc.CopyCalibration(analysis);
    EXPECT_TRUE(doc.AssureValidCalibration(analysis));
    // An analysis with nothing in it raises an exception instead of answering false.
    EXPECT_EQ(PKCodeOf([&] { doc.AssureValidCalibration(CPKAnalysis::Create()); }), 0xC82000B4u);
}

TEST_F(DocProcessingTest, ExportWritesTheOptionsPrecisionsWithCrLf) {
    // Digits after the decimal point, for the masses and for the intensities.
    app.m_Options.m_nPrecisionX = 1;
    app.m_Options.m_nPrecisionY = 0;
    CPELTPtr<ISpectrum> spectrum = CPKMSSpectrum::Create();
    auto data = VEXA::PELT::CData2D::Create();
    // Chosen for rounding: 7.6 goes up to 8 and 12.4 down to 12. 1000.05 has no exact binary form,
    // and the nearest double lies just below it, so one decimal gives 1000.0 and not 1000.1.
    data->GetXData()->Vector() = {2.71, 1000.05};
    data->GetYData()->Vector() = {7.6, 12.4};
    spectrum->SetData(data);
    const std::string path = Win(dir / "out.txt");
    // The older content is longer than the export, so any of it left behind would show up in the
    // comparison below.
    ASSERT_TRUE(fs::WriteFile(path, "an older, longer export"));
    doc.FileExportSpectrum(path, spectrum);
    std::string text;
    ASSERT_TRUE(fs::ReadFile(path, text));
    EXPECT_EQ(text, "2.7 8\r\n1000.0 12\r\n");

    // A folder that cannot be written (a file in its place): the filter's write failure
    // reaches the caller.
    const std::string blocked = dir / "blocked";
    // A file where a folder is needed makes the write fail whatever rights the user has, which
    // removing write permission would not do for root.
    ASSERT_TRUE(fs::WriteFile(blocked, "a file"));
    uint32_t code = 0;
    try {
        doc.FileExportSpectrum(Win(blocked + "/out.txt"), spectrum);
    } catch (VEXA::PELT::CPELTException* e) {
        code = static_cast<uint32_t>(e->GetCode());
        // This exception type is thrown as a pointer, so the catcher has to release it, and only
        // after its code has been read.
        e->Delete();
    }
    EXPECT_EQ(code, 0xC830000Bu);
}

TEST_F(DocProcessingTest, BackgroundPeaksComeExactlyFromTheMassControlList) {
    const CPELTPtr<IPKAnalysis> analysis = Open(MakeSample("run"));
    ASSERT_TRUE(analysis);
    const CDataDescriptor key = KeyOf(analysis, 0);
    const CDataDescriptor found = doc.ProcessSpectrum(key, CQuantviewDoc::ePeakFinding, 0, 0, 0, 0);
    const CPELTPtr<IPeakList> list = doc.GetSpectrum(found)->GetPeakList();
    const std::vector<double> masses = Masses(doc.GetSpectrum(found));
    ASSERT_GE(masses.size(), 5u);
    list->GetItem(0)->SetBackgroundFlag(true); // not in the file: loses the flag
    std::string text = "<peak_list>";
    // Leaves out 3, which lies between listed peaks, so a filter that marked the whole span from
    // the first to the last mass would be caught. Peak 0 starts with the flag and is not listed.
    for (size_t i : {1u, 2u, 4u})
        text += "<peak m_z=\"" + std::to_string(masses[i]) +
                "\" tolerance=\"5\" background=\"true\" calibrant=\"false\" lock=\"false\" "
                "label=\"bg\"/>";
    text += "</peak_list>";
    const std::string file = Win(dir / "three.mcl");
    ASSERT_TRUE(fs::WriteFile(file, text));
    CDataDescriptorArray keys;
    keys.Add(found);
    doc.FilterBackgroundPeaks(keys, file);
    // Filtering only sets flags; no peak is removed from the list.
    ASSERT_EQ(list->GetSize(), masses.size());
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        bool flag = false;
        list->GetItem(i)->GetBackgroundFlag(flag);
        EXPECT_EQ(flag, i == 1 || i == 2 || i == 4) << i;
    }
    // One refresh for the whole call, although several peaks changed.
    EXPECT_EQ(frame.tableUpdates, 1);

    // Not a mass control list: the code names the path, every flag stays.
    const std::string bad = Win(dir / "bad.mcl");
    ASSERT_TRUE(fs::WriteFile(bad, "<something/>"));
    try {
        doc.FilterBackgroundPeaks(keys, bad);
        // Reached only when the call returns normally, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC82000B3u);
        EXPECT_EQ(e.GetMessage1(), bad);
    }
    bool flag = false;
    EXPECT_TRUE(list->GetItem(1)->GetBackgroundFlag(flag) && flag);
    // Still 1: the failed call did not refresh the table either.
    EXPECT_EQ(frame.tableUpdates, 1);
}

TEST_F(DocProcessingTest, SegmentFolderGoesToTheTrashExactlyAfterTheConfirmation) {
    const CPELTPtr<IPKAnalysis> segments = OpenSegments("Run");
    ASSERT_TRUE(segments);
    // The name begins with "Run" on purpose: comparing paths by prefix alone would also close this
    // analysis and drop its recent entry.
    const std::string other = MakeSample("Run_2");
    ASSERT_TRUE(Open(other));
    // An entry inside the folder to be deleted. It must be gone at the end, while the entry for
    // Run_2 stays.
    app.AddToRecentFileListEx(Win(dir / "Run/1SRef/fid").c_str());
    // A folder that differs only in case, and the pasted spectra's folder.
    ASSERT_EQ(::mkdir((dir / "RUN").c_str(), 0700), 0);
    ASSERT_TRUE(fs::CreateDirectory(dir / "Run.ZOLT"));
    EXPECT_TRUE(doc.CanDeleteSegmentSpectra(segments));
    // A key made from the position alone stands for the whole analysis instead of one spectrum.
    const CDataDescriptor key(doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(segments)));

    // First a refusal: the question is asked once, and both the folder and the opened analysis
    // stay.
    trashAnswer = false;
    doc.DeleteZOLTSegmentSpectra(key);
    ASSERT_EQ(trashQuestions.size(), 1u);
    EXPECT_EQ(trashQuestions[0], Win(dir / "Run"));
    EXPECT_TRUE(Present(dir / "Run"));
    EXPECT_TRUE(doc.GetAnalysis(key));

    trashAnswer = true;
    doc.DeleteZOLTSegmentSpectra(key);
    EXPECT_FALSE(Present(dir / "Run"));
    EXPECT_TRUE(Present(dir / "RUN"));
    EXPECT_TRUE(fs::IsDirectory(dir / "Run.ZOLT"));
    EXPECT_TRUE(fs::IsDirectory(dir / "Run_2"));
    // XDG_DATA_HOME points into the temporary folder, so the home trash is there, with the
    // contents under files and the record of origin under info.
    EXPECT_TRUE(fs::Exists(dir / "data/Trash/files/Run/1SRef/fid"));
    std::string info;
    ASSERT_TRUE(fs::ReadFile(dir / "data/Trash/info/Run.trashinfo", info));
    // The record holds the full native path. Of the date only the century is compared, so the test
    // does not depend on the clock.
    EXPECT_NE(info.find("[Trash Info]\nPath=" + (dir / "Run") + "\nDeletionDate=20"),
              std::string::npos)
        << info;
    // Closed without a question; the other analysis and its recent entry stay.
    EXPECT_FALSE(doc.GetAnalysis(key));
    EXPECT_EQ(doc.GetAnalyses()->GetSize(), 1u);
    const std::vector<std::string> recent = RecentFiles();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0], other);
}

TEST_F(DocProcessingTest, LongSegmentFoldersGoWholeAndFoldersWithoutANativeFormAreRefused) {
    // Deeper than the 258 characters the shell's buffer once took.
    std::string deep = "f";
    // Adds 41 characters a round until the full path has at least 300. Each folder name stays at
    // 40, well within the usual limit of 255 for one name.
    while ((dir / deep).size() < 300)
        deep += "/" + std::string(40, 'd');
    ASSERT_TRUE(fs::CreateDirectories(dir / deep));
    const CPELTPtr<IPKAnalysis> segments = OpenSegments(deep + "/seg");
    ASSERT_TRUE(segments);
    ASSERT_TRUE(fs::CreateDirectory(dir / (deep + "/seg.ZOLT")));
    // Shares the beginning of its name with the segment folder and has to survive the deletion.
    ASSERT_TRUE(fs::CreateDirectory(dir / (deep + "/seg.other")));
    const CDataDescriptor key(doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(segments)));
    doc.DeleteZOLTSegmentSpectra(key);
    EXPECT_FALSE(Present(dir / (deep + "/seg")));
    EXPECT_TRUE(fs::IsDirectory(dir / (deep + "/seg.other")));
    // The trash uses the last part of the path only, so the long parents do not appear there.
    EXPECT_TRUE(fs::Exists(dir / "data/Trash/files/seg/1SRef/fid"));

    const CPELTPtr<IPKAnalysis> network = OpenSegments("net");
    ASSERT_TRUE(network);
    // Only the path kept in the metadata changes; the files still lie in dir/net, which allows the
    // check below that they were not touched.
    network->GetMetaData()->SetPathName("\\\\host\\share\\net");
    EXPECT_FALSE(doc.CanDeleteSegmentSpectra(network));
    const CDataDescriptor netKey(doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(network)));
    trashQuestions.clear();
    EXPECT_EQ(PKCodeOf([&] { doc.DeleteZOLTSegmentSpectra(netKey); }), 0xC82000B7u);
    // The refusal comes before the question, so nobody is asked to confirm something that cannot
    // be done.
    EXPECT_TRUE(trashQuestions.empty());
    EXPECT_TRUE(fs::IsDirectory(dir / "net"));
    EXPECT_TRUE(doc.GetAnalysis(netKey));
}

TEST_F(DocProcessingTest, PasteMakesOnePastedAnalysisAndAsksForItsScriptRun) {
    const CPELTPtr<IPKAnalysis> segments = OpenSegments("seg");
    ASSERT_TRUE(segments);
    std::vector<CPELTPtr<IPKAnalysis>> runs;
    // Records the requests for a script run instead of running anything. It refers to the local
    // list, so it is valid only while this test body runs; TearDown restores the original hook.
    CQuantviewDoc::s_RunMethodScript = [&](CQuantviewDoc& who, const CPELTPtr<IPKAnalysis>& a) {
        EXPECT_EQ(&who, &doc);
        runs.push_back(a);
    };
    const CDataDescriptor key(doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(segments)));
    const CPELTPtr<IAnalysis> first = doc.PasteZOLTSegmentSpectra(key, {});
    ASSERT_TRUE(first);
    const CPELTPtr<IAnalysis> second = doc.PasteZOLTSegmentSpectra(key, {});
    // The second paste goes into the analysis made by the first. Its spectrum is added there,
    // which gives the two counted next.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetSize(), 2u);
    EXPECT_EQ(CPELTPtr<IPKAnalysis>(first)->GetTypeOfSpectra(), VEXA::PELT::eZoltSpectrum);
    std::string path;
    first->GetMetaData()->GetPathName(path);
    // The pasted analysis gets the segment folder's path with an extension added, a sibling and
    // not a subfolder, so it is not moved when the segment folder goes to the trash.
    EXPECT_EQ(path, Win(dir / "seg") + ".ZOLT");
    // One request for each paste, although both concern the same analysis.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(CPELTPtr<IAnalysis>(runs[0]), first);
    // The segment analysis and the single pasted one.
    EXPECT_EQ(doc.GetAnalyses()->GetSize(), 2u);
    EXPECT_EQ(frame.added.back(), first);
    // The pasted spectra can be deleted while another remains.
    EXPECT_TRUE(doc.CanDeleteSpectrum(first, first->GetItem(0)));

    // Deleting the segments from the pasted analysis closes the segment analysis only,
    // once the pasted spectra have a folder.
    const CPELTPtr<IPKAnalysis> fragments(first);
    // Still refused here, since dir/seg.ZOLT does not exist yet. Creating the empty folder is
    // enough to change the answer.
    EXPECT_FALSE(doc.CanDeleteSegmentSpectra(fragments));
    ASSERT_EQ(::mkdir((dir / "seg.ZOLT").c_str(), 0700), 0);
    EXPECT_TRUE(doc.CanDeleteSegmentSpectra(fragments));
    // The key is that of the pasted analysis, yet the folder moved and the analysis closed are
    // those of the segments.
    doc.DeleteZOLTSegmentSpectra(CDataDescriptor(doc.GetAnalysisPosition(first)));
    EXPECT_FALSE(Present(dir / "seg"));
    EXPECT_FALSE(doc.GetAnalysis(key));
    ASSERT_EQ(doc.GetAnalyses()->GetSize(), 1u);
    EXPECT_EQ(doc.GetAnalyses()->GetItem(0), first);
}

} // namespace

namespace {

// A folder on another file system than the home goes to that file system's own trash.
TEST(TrashTest, AFolderOnAnotherFileSystemGoesToItsTopFoldersTrash) {
    suite::test::TempDir home;
    suite::test::ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    // A writable array, since mkdtemp puts the final name in place of the X characters.
    char pattern[] = "/dev/shm/peakora-trash-XXXXXX";
    struct stat homeInfo {
    }, shmInfo{};
    // The order matters: mkdtemp comes last, so the folder is created only once both places are
    // known to lie on different file systems, and a skipped test leaves nothing behind.
    if (::stat(home.path().c_str(), &homeInfo) != 0 || ::stat("/dev/shm", &shmInfo) != 0 ||
        homeInfo.st_dev == shmInfo.st_dev || !::mkdtemp(pattern))
        GTEST_SKIP() << "no second file system to try";
    const std::string folder = pattern;
    const std::string name = folder.substr(folder.rfind('/') + 1);
    ASSERT_TRUE(platform::fs::WriteFile(folder + "/fid", "x"));
    int number = 0;
    std::string reason;
    // The result is kept and checked at the end. A fatal check here would return before the
    // clean-up.
    const bool moved = VEXA::PEAKORA::MoveToTrash(folder, number, reason);
    // The user's own trash at the top of that file system, named with the user id as the desktop
    // trash specification has it.
    const std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    std::string info;
    platform::fs::ReadFile(trash + "/info/" + name + ".trashinfo", info);
    // Everything the checks need is read before the clean-up removes it.
    const bool there = Present(trash + "/files/" + name + "/fid");
    // Leave nothing behind in the shared folder.
    std::system(("rm -rf '" + folder + "' '" + trash + "/files/" + name + "' '" + trash + "/info/" +
                 name + ".trashinfo'")
                    .c_str());
    ::rmdir((trash + "/files").c_str());
    ::rmdir((trash + "/info").c_str());
    ::rmdir(trash.c_str());
    // Checked only now that the shared folder is tidy again. The rmdir calls above succeed on
    // empty folders only, so other things the user has in this trash stay.
    ASSERT_TRUE(moved) << reason;
    EXPECT_TRUE(there);
    // In a trash outside the home the path is relative to the top folder of the file system, here
    // /dev/shm, so only the folder's name remains.
    EXPECT_NE(info.find("\nPath=" + name + "\n"), std::string::npos) << info;
}

} // namespace

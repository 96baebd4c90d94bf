// The two questions an open may ask before the analysis is worked on: a fragment-segment
// analysis without its calibration file, and the script of a method from elsewhere.
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"

#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/SpectrumKinds.h"
#include "app/support/RegistryIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <gtest/gtest.h>

namespace {

using namespace VEXA::PEAKORA;
using namespace VEXA::PELT;
namespace ui = platform::ui;
namespace Q = VEXA::QUOR;

// The using-declarations make the two checks public here, so that the tests can call them directly
// on a document without opening an analysis.
class CProbeDoc : public CQuantviewDoc {
public:
    using CQuantviewDoc::CheckValidZOLTSegmentCalibration;
    using CQuantviewDoc::ScriptRunWanted;
};

// A variable table that knows the segment calibration file.
class CFileTable : public CVarTab {
public:
    static CPELTPtr<IVarTab> Make(std::string file) { return new CFileTable(std::move(file)); }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(static_cast<IVarTab*>(new CFileTable(*this)));
    }
    // Writes to value even when it answers false: a table without a name leaves an empty string
    // there, so callers must go by the result.
    bool GetZOLTCalibrationFileName(std::string& value) const override {
        value = m_sFile;
        return !m_sFile.empty();
    }
    void SetZOLTCalibrationFileName(const std::string& value) override { m_sFile = value; }

private:
    explicit CFileTable(std::string file) : m_sFile(std::move(file)) {}
    CFileTable(const CFileTable&) = default;
    std::string m_sFile;
};

// A fragment segment that takes the calibration its file gives.
class CSegment : public CSpectrum, public IPSDFileCalibratable {
public:
    static CPELTPtr<ISpectrum> Create() { return CPELTPtr<ISpectrum>(Hold(new CSegment())); }
    CPELTPtr<IObject> Clone() const override { return Hold(new CSegment(*this)); }
    PELT_IMPLEMENT_REFCOUNT
    _ESpectrumType GetSpectrumType() const override { return eZoltSegmentSpectrum; }
    void CalibrateWithPSDFile(CPELTPtr<ICalibration> calibration) override {
        SetCalibration(std::move(calibration));
    }

protected:
    CSegment() = default;
    // Both bases are named because a hand-written copy constructor default-constructs a base it
    // leaves out, and a clone would then lose what that base holds.
    CSegment(const CSegment& other) : CSpectrum(other), IPSDFileCalibratable(other) {}
};

// Both PSD modes get these same flight-time constants, so two spectra of one kind differ only in
// the form of their PSD constants.
Q::CTOFCalibrationConstants FlightTime() {
    Q::CTOFCalibrationConstants tof;
    tof.m_delay = 12.5;
    tof.m_timebase = 2.0;
    tof.c0 = 0.25;
    tof.c1 = 1234.0;
    tof.c2 = 0.5;
    return tof;
}

// A spectrum of the kind with constants of the PSD mode (3 scaling, 1 coefficients) and
// three peaks.
CPELTPtr<ISpectrum> Spectrum(_ESpectrumType kind, int mode, const std::string& file) {
    // Only the segment kind gets the local class, which takes a calibration through
    // IPSDFileCalibratable; every other kind becomes a plain CMSSpectrum.
    CPELTPtr<ISpectrum> spectrum =
        kind == eZoltSegmentSpectrum ? CSegment::Create() : CMSSpectrum::Create();
    spectrum->SetVarTab(CFileTable::Make(file));
    Q::CPSDCalibrationConstants psd;
    // The overload of Init settles the mode: without a coefficient list the constants are of the
    // scaling form, with the list {5, 6} of the coefficient form. Any mode other than 3 ends in
    // the second branch.
    if (mode == 3)
        psd.Init(FlightTime(), 20000.0, 18000.0, 1500.0, 0, 99);
    else
        psd.Init(FlightTime(), std::vector<double>{5, 6}, 20000.0, 18000.0, 1500.0, 0, 99);
    // One calibration object serves the spectrum and its three peaks.
    const CPELTPtr<ICalibration> calibration = CCalibration::Create(Q::CCalibrator(psd));
    CPELTPtr<ICalibrationObject>(spectrum)->SetCalibration(calibration);
    CPELTPtr<IPeakList> peaks = CPeakList::Create();
    for (int i = 0; i < 3; ++i)
        peaks->Add(CPeak::Create(kStandardFinderDefault, calibration));
    spectrum->SetPeakList(peaks);
    return spectrum;
}

// Adds up the peaks of all spectra. A spectrum without a peak list counts as 0, so a removed list
// and an emptied one give the same sum.
int Peaks(const CPELTPtr<IPKAnalysis>& analysis) {
    int count = 0;
    for (const CPELTPtr<ISpectrum>& spectrum : analysis->Vector())
        count += spectrum->GetPeakList() ? static_cast<int>(spectrum->GetPeakList()->GetSize()) : 0;
    return count;
}

// Runs the checks with dialogs and boxes answered from a queue instead of by a person. The members
// depend on their order: dir gives the registry its folder, and the registry variable must be set
// before app is constructed, so that the program's settings come from the test's folder.
// Destruction runs the other way round.
class OpenChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitUi();
        ui::Headless::Enable(true);
        ui::Headless::Clear();
    }
    void TearDown() override { ui::Headless::Enable(false); }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    CProbeDoc doc;
};

// Each case builds an analysis of two like spectra, queues the answers, runs the check and
// compares the dialogs, the peaks and the recorded file names.
TEST_F(OpenChecksTest, SegmentCalibrationFileIsAskedForAndPeaksGoOnlyWithAChosenFile) {
    const std::string chosen = dir / "new.psd";
    ASSERT_TRUE(platform::fs::WriteFile(chosen, "NEW 20000\n2 5 6 0 0 18000\n"));
    struct Case {
        const char* name;
        _ESpectrumType kind;
        int mode;
        std::vector<std::pair<int, std::string>> answers; // warning, then the file dialog
        std::vector<std::string> shown;                   // the dialogs' kinds
        bool peaksGone;
    };
    // The first three cases differ only in the answers. The last two change one condition each,
    // the PSD mode or the spectrum kind, and expect no dialog at all.
    const std::vector<Case> cases = {
        {"cancel at the warning",
         eZoltSegmentSpectrum,
         3,
         {{ui::IDCANCEL, ""}},
         {"calibfile"},
         false},
        {"browse, then cancel",
         eZoltSegmentSpectrum,
         3,
         {{ui::IDOK, ""}, {ui::IDCANCEL, ""}},
         {"calibfile", "open"},
         false},
        {"browse and choose",
         eZoltSegmentSpectrum,
         3,
         {{ui::IDOK, ""}, {ui::IDOK, chosen}},
         {"calibfile", "open"},
         true},
        {"coefficient constants need no file", eZoltSegmentSpectrum, 1, {}, {}, false},
        {"an MS analysis is not checked", eMSSpectrum, 3, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the dialogs recorded for the case before, which would otherwise be counted again
        // below.
        ui::Headless::Clear();
        CPELTPtr<IPKAnalysis> analysis = CPKAnalysis::Create();
        analysis->Add(Spectrum(c.kind, c.mode, "C:\\calib\\old.psd"));
        // Two segments with the same missing file, yet the longest expected list is one warning
        // and one file dialog: the question is put once for the analysis, not once for each
        // segment.
        analysis->Add(Spectrum(c.kind, c.mode, "C:\\calib\\old.psd"));
        // Building the analysis may mark it modified, so the flag is reset and then read back as
        // the baseline for the cases that must leave it alone.
        CPELTPtr<IModified>(analysis)->ResetModified();
        const bool modified = CPELTPtr<IModified>(analysis)->IsModified();
        for (const auto& [result, value] : c.answers)
            ui::Headless::PushDialogAnswer(result, value);

        try {
            // The answers have to be queued by now, since the dialogs take them while this call
            // runs.
            doc.CheckValidZOLTSegmentCalibration(analysis);
        } catch (CPELTException* e) {
            // The exception is thrown as a pointer and must be released with Delete. Catching it
            // here reports its code and first insert and lets the remaining checks of the case
            // run.
            ADD_FAILURE() << std::hex << e->GetCode() << " " << e->GetInserts()[0];
            e->Delete();
        }

        const std::vector<ui::Headless::ShownDialog> shown = ui::Headless::ShownDialogs();
        // An assertion rather than an expectation, because the loop below indexes both lists with
        // the same i. A mismatch ends the whole test, not just this case.
        ASSERT_EQ(shown.size(), c.shown.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].kind, c.shown[i]);
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].title, "Warning");
            EXPECT_EQ(shown[0].initial,
                      "Calibration file not found.\r\n\r\nPlease select a valid calibration file.");
        }
        // The file dialog proposes the recorded file in its readable form: C:\calib\old.psd
        // appears as /calib/old.psd.
        if (shown.size() > 1) {
            EXPECT_EQ(shown[1].title, "Open ZOLT Segment Calibration file");
            EXPECT_EQ(shown[1].initial, "/calib/old.psd"); // as a person reads it
        }
        // Two spectra with three peaks each make 6; after a chosen file both lists must be gone or
        // empty.
        EXPECT_EQ(Peaks(analysis), c.peaksGone ? 0 : 6);
        if (!c.peaksGone) {
            EXPECT_EQ(CPELTPtr<IModified>(analysis)->IsModified(), modified);
        } else {
            // Both segments took the chosen file.
            for (const CPELTPtr<ISpectrum>& spectrum : analysis->Vector()) {
                std::string recorded;
                EXPECT_TRUE(spectrum->GetVarTab()->GetZOLTCalibrationFileName(recorded));
                EXPECT_EQ(recorded, chosen);
            }
        }
    }
}

TEST_F(OpenChecksTest, ScriptOfAMethodFromOutsideTheDefaultFolderRunsOnlyWhenConfirmed) {
    const std::string defaults = CRegistryIO::GetPKDefaultMethodPath();
    // With an empty default folder the first two cases would no longer name a file inside it.
    ASSERT_FALSE(defaults.empty());
    // The same folder in lower case with forward slashes, so C:\Methods would become c:/methods.
    // The comparison with the default folder has to ignore both differences. The cast to unsigned
    // char is needed because tolower is undefined for negative values.
    std::string otherCase = defaults;
    for (char& c : otherCase)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    using R = CQuantviewDoc::EOpenRequester;
    struct Case {
        std::string file;
        R requester;
        bool embedded;
        int answer; // 0: no question expected
        bool runs;
    };
    // A question is expected only for a foreign file that a person opens in a program that is not
    // embedded. A program as requester, or an embedded run, gets the script without one, while the
    // analysis's own ANALYSIS.PKMETHOD is turned down without one.
    const std::vector<Case> cases = {
        {defaults + "\\MS.PKmethod", R::Person, false, 0, true},
        {otherCase + "/ms.pkmethod", R::Person, false, 0, true},
        {"C:\\run\\1\\ANALYSIS.PKMETHOD", R::Person, false, 0, false},
        {"", R::Person, false, 0, true}, // the program's own default: nothing from outside
        {"C:\\foreign\\Tuned.PKmethod", R::Person, false, ui::IDYES, true},
        {"C:\\foreign\\Tuned.PKmethod", R::Person, false, ui::IDNO, false},
        {"C:\\foreign\\Tuned.PKmethod", R::Program, false, 0, true},
        {"C:\\foreign\\Tuned.PKmethod", R::Person, true, 0, true},
    };
    // One method object serves all cases; only its file path changes between them.
    const CPELTPtr<IMethod> method = CPKMethodFactory::Create()->CreateMethod(eMSSpectrum);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ui::Headless::Clear();
        app.m_bEmbedded = c.embedded;
        method->SetFilePath(c.file);
        // Zero can stand for no question because IDYES and IDNO are both non-zero.
        if (c.answer)
            ui::Headless::PushAnswer(c.answer);
        EXPECT_EQ(doc.ScriptRunWanted(*method.Get(), c.requester), c.runs);
        const std::vector<ui::Headless::ShownBox> boxes = ui::Headless::Shown();
        ASSERT_EQ(boxes.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_NE(boxes[0].text.find(c.file), std::string::npos) << boxes[0].text;
            // The low four bits of a box type hold its button set; the mask removes icon and
            // default-button flags.
            EXPECT_EQ(boxes[0].type & 0xF, static_cast<ui::UINT>(ui::MB_YESNO));
        }
        EXPECT_EQ(method->GetFilePath(), c.file) << "the method stays attached as it came";
    }
}

// The colours dialog's answer, as a person gives it.
class CColoursApp : public CQuantviewApp {
public:
    bool answer = false;

protected:
    // Stands in for the dialog: the option changes only on OK, and the result tells the caller
    // whether to apply it.
    bool ShowColorsDialog() override {
        if (answer)
            m_Options.m_MSDataBackgroundColor = ui::RGB(10, 20, 30);
        return answer;
    }
};

// Counts WM_APP, the message in which the frame receives the redraw request after a colour change,
// and still passes it on.
class CRedrawCounter : public ui::CWnd {
public:
    int redraws = 0;

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (message == ui::WM_APP)
            ++redraws;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(ToolsColors, OKSetsTheSpectrumBackgroundAndRedrawsTheFrame) {
    ui::InitUi();
    suite::test::TempDir dir;
    // Set before the application is constructed, for the same reason as in the fixture above.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CColoursApp app;
    CRedrawCounter frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                               ui::CRect{0, 0, 200, 100}, nullptr, 0));
    app.m_pMainWnd = &frame;
    const COLORREF before = app.m_pColorManager->GetLineBackgroundColor();
    app.OnToolsColors(); // cancelled
    EXPECT_EQ(frame.redraws, 0);
    EXPECT_EQ(app.m_pColorManager->GetLineBackgroundColor(), before);
    app.answer = true;
    // Tools > Colors... reaches the handler through the application's command map.
    EXPECT_TRUE(app.OnCmdMsg(CQuantviewApp::ID_TOOLS_COLORS, ui::CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(frame.redraws, 1);
    EXPECT_EQ(app.m_pColorManager->GetLineBackgroundColor(), RGB(10, 20, 30));
    EXPECT_EQ(CColorManager::Create()->GetLineBackgroundColor(), RGB(10, 20, 30))
        << "the process's one manager";
    // The application outlives the frame, so its pointer is cleared before the window goes.
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
}

} // namespace

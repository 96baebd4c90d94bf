#include "app/Quantview/dialogs/MSRecalibrationDlg.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/Capabilities.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/tests/DrawingTestSupport.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

// Packs a command as WM_COMMAND expects it: the control id in the low 16 bits and the notification
// code in the high 16. For example id 5 with code 1 gives 5 + 65536 = 65541. The id must fit into
// 16 bits, or it would run into the code.
constexpr ui::WPARAM Command(int id, ui::UINT code = ui::BN_CLICKED) {
    return static_cast<ui::WPARAM>(static_cast<ui::UINT>(id) | (code << 16));
}

// The creation ID serves as the key in the descriptors of this test, for analyses and spectra
// alike. The object has to implement ICreationCounter, because the cast result is dereferenced
// directly.
uint32_t Number(const VEXA::PELT::IObject* object) {
    return dynamic_cast<const VEXA::PELT::ICreationCounter*>(object)->GetCreationID();
}

// A spectrum view as the dialog sees it: a subject with the mass of the last click.
class StandInView : public IRecalibrationView, public CSubject {
public:
    const CSubject* GetRecalibrationSubject() const override { return this; }
    double GetCalibrationMass() const override { return mass; }
    IRecalibrationView* GetViewBeingActivated() const override { return next; }
    // A calibration click at a mass.
    void Click(double at) {
        // The mass is stored before observers are notified, because an observer asks for it
        // through GetCalibrationMass while it handles the notification. In the other order it
        // would read the previous click.
        mass = at;
        NotifyAllObservers(1, 0, 0);
    }
    double mass = 0.0;
    // Stays null unless a test sets it, so no other view is reported as being activated.
    IRecalibrationView* next = nullptr;
};

// The main window: the frame, the tree's selection and the views' side of the dialog.
class StandInMain : public ui::CWnd,
                    public IQuantviewFrame,
                    public IAnalysisListBar,
                    public IRecalibrationSite {
public:
    // One object plays both the frame and the list bar, so a selection set through either side
    // ends up in the same fields.
    IAnalysisListBar* GetAnalysisListBar() override { return this; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool) override {}
    void UpdateProfileTabWnd() override {}
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    void MassListSelectionChanged() override {}
    void MassListUpdateTable() override {}
    void SetStatusBarMethodName(const std::string&) override {}
    void SetStatusBarInfo(const std::string&) override {}
    void AddAnalysis(const CPELTPtr<IAnalysis>& analysis) override {
        // Only the number is kept, not a reference to the analysis, so the tree does not prolong
        // its life.
        tree.Add(CDataDescriptor(Number(analysis.Get())));
    }
    void DeleteAnalysis(uint32_t) override {}
    void UpdateAnalysis(const CPELTPtr<IAnalysis>&, bool) override {}
    void ModifyAnalysis(const CDataDescriptor&, const CPELTPtr<IAnalysis>&) override {}
    void ModifySpectrum(const CDataDescriptor&, const CPELTPtr<ISpectrum>&) override {}
    void SelectAnalysis(uint32_t) override {}
    void SelectData(unsigned, const CDataDescriptor& key) override { selected = key; }
    void DeSelectCurrentSelection() override { selected = CDataDescriptor(); }
    void SelectItems(const CDataDescriptorArray&) override {}
    void SelectionChanged() override {}
    bool GetAllSelectedAnalyses(CDataDescriptorArray& out) override {
        // Position 0 stands for no selection. The output then stays empty while the call still
        // returns true, so a caller has to look at the array and not only at the result.
        if (selected.m_nAnalysisPosition)
            out.Add(CDataDescriptor(selected.m_nAnalysisPosition));
        return true;
    }
    bool GetAllSelectedSpectra(CDataDescriptorArray& out, int) override {
        // A spectrum is passed on with its complete descriptor, analysis and spectrum number
        // together. A selection that names only an analysis adds nothing here.
        if (selected.m_nSpectrumPosition)
            out.Add(selected);
        return true;
    }
    bool GetAllAnalyses(CDataDescriptorArray& out) override {
        out = tree;
        return true;
    }
    bool IsEnabled(const CDataDescriptor&) override { return true; }

    IRecalibrationView* GetActiveRecalibrationView() override { return view; }
    CQuantviewDoc* GetActiveQuantviewDocument() override { return doc; }
    void UpdateAllViews(int hint, const CRange* range) override {
        // Each call leaves a hint, but only a call with a range leaves a zoom, so the two vectors
        // can differ in length and their indices need not match.
        hints.push_back(hint);
        if (range)
            zooms.push_back(*range);
    }
    void EndCalibrationMouseMode() override { ++mouseModeEnds; }

    CDataDescriptorArray tree;
    CDataDescriptor selected;
    // Neither pointer is owned: SetUp points them at the fixture's own members, which outlive each
    // call made during a test.
    IRecalibrationView* view = nullptr;
    CQuantviewDoc* doc = nullptr;
    std::vector<int> hints;
    std::vector<CRange> zooms;
    int mouseModeEnds = 0;
};

class MSRecalibrationDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::frames::RegisterDefinition(dir.path()));
        platform::fs::CreateDirectories(dir / "references");
        // Points the reference list lookup at the temporary folder. This has to happen before a
        // dialog opens, since the method names its list only as "peptides", without a path.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION,
                                        VEXA::QVSUPPORT::ENTRY_REFERENCEMASSLISTLOCATION,
                                        platform::fs::ToSystem(dir / "references"));
        ui::InitUi();
        // In headless mode message boxes are recorded and answered from a queue instead of waiting
        // for a person. That state is shared by the whole process, so Clear drops what an earlier
        // test may have left.
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        ASSERT_TRUE(main.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                  ui::CRect{0, 0, 800, 700}, nullptr, 0));
        app.m_pMainWnd = &main;
        app.LoadStdProfileSettings(10);
        main.view = &view;
        main.doc = &doc;

        suite::test::PeptideSpectrumOptions options;
        options.points = 30000;
        // The tests address rows up to index 4, so at least five peptides are needed.
        options.peptides = 10;
        sample = suite::test::MakePeptideSpectrum(options);
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(dir / "run", sample, error)) << error;
        // The sample's true peptide masses as a reference list.
        std::string list = "# true peptide masses\n";
        // One line per calibrant, numbered from 1, such as "P01 1234.567890". Six decimals round
        // by at most 0.0000005 Da, which is 0.0005 ppm at 1000 Da and far below the 5 ppm limits
        // used in the tests.
        for (size_t i = 0; i < sample.peaks.size(); ++i)
            list += platform::crt::Format("P%02d %.6f\n", static_cast<int>(i + 1),
                                          sample.peaks[i].monoisotopicMass);
        ASSERT_TRUE(platform::fs::WriteFile(dir / "references/peptides.ref", list));

        fid = platform::fs::ToSystem(dir / "run/1/fid");
        analysis = CPELTPtr<IPKAnalysis>(doc.OpenFile(fid));
        ASSERT_TRUE(analysis && analysis->GetSize() > 0);
        // The spectrum that carries the sample's peaks.
        for (uint32_t i = 0; i < analysis->GetSize(); ++i)
            if (analysis->GetItem(i)->GetPeakList() &&
                analysis->GetItem(i)->GetPeakList()->GetSize() > 0)
                spectrum = analysis->GetItem(i);
        ASSERT_TRUE(spectrum);
        main.selected = CDataDescriptor(Number(analysis.Get()), Number(spectrum.Get()));
        // The external calibration is 80 ppm off.
        CPELTPtr<VEXA::PELT::ICalibration> off(analysis->GetCalibration()->Clone());
        std::vector<double> raw, reference;
        for (const auto& peak : sample.peaks) {
            // The raw value must come from the still unchanged calibration, so all pairs are
            // collected before Calibrate refits the clone. A raw position that read as 1000 Da is
            // paired with 1000.08, and the refitted calibration therefore reads 80 ppm too high.
            raw.push_back(off->MassToRaw(peak.monoisotopicMass));
            reference.push_back(peak.monoisotopicMass * (1.0 + 80e-6));
        }
        ASSERT_TRUE(off->Calibrate(0, raw, reference));
        analysis->Calibrate(off);
        // The bounds enclose the intended 80 ppm. They prove that the shift reached the peak list,
        // without which the later checks for an improvement to under 5 ppm would show nothing.
        ASSERT_GT(WorstPPM(spectrum), 70.0);
        ASSERT_LT(WorstPPM(spectrum), 90.0);
        // Strategy 1 works with the calibrant list. The tolerance of 500 ppm is 0.5 Da at 1000 Da,
        // wide enough to find peaks that are displaced by 80 ppm.
        SetListInMethod("peptides", 1, 2, 500.0);
    }
    void TearDown() override {
        // A test may already have closed the dialog, so the handle is checked first. The dialog
        // goes before the main window because that window was given to it as parent.
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
        ui::Headless::Enable(false);
    }
    // Changes the method held by the analysis, so it takes effect in a dialog opened afterwards. A
    // failed ASSERT leaves only this helper; the calling function carries on.
    void SetListInMethod(const std::string& name, int strategy, int pre, double tolerance) {
        VEXA::PEAKORA::IPKMSMethodParams* ms = nullptr;
        ASSERT_TRUE(analysis->GetMethod()->GetParams()->QueryMethodParamsInterface(
            reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
        auto& params = ms->GetMSRecalibrationParams();
        params.SetListName(name);
        params.SetCalibrationStrategy(
            static_cast<VEXA::PKMETHODPARAMS::_ECalibrationStategy>(strategy));
        params.SetPreCalibrationStrategy(
            static_cast<VEXA::PKMETHODPARAMS::_EPreCalibrationStrategy>(pre));
        params.SetTolerancePPM(tolerance);
    }
    // The mass of the spectrum's peak nearest to a true mass.
    double PeakMassNear(double truth) const {
        // Starting from 0 makes the first distance equal to the true mass, so a peak between 0 and
        // twice that mass replaces it. With an empty peak list the result is 0.
        double best = 0.0;
        const auto& peaks = spectrum->GetPeakList();
        for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
            double mass = 0;
            peaks->GetItem(i)->GetMass(mass);
            if (std::fabs(mass - truth) < std::fabs(best - truth))
                best = mass;
        }
        return best;
    }
    // The largest distance of a peak of the spectrum from its true mass, in ppm.
    double WorstPPM(const CPELTPtr<ISpectrum>& of) const {
        // Goes through the true masses and takes the nearest peak for each, so surplus peaks do
        // not count. A truth of 1000 with its nearest peak at 1000.08 gives 80 ppm. With no peaks
        // the result is 1e9, which fails an upper limit instead of passing as a perfect fit.
        double worst = 0.0;
        const auto& peaks = of->GetPeakList();
        for (const auto& truth : sample.peaks) {
            double best = 1e9;
            for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
                double mass = 0;
                peaks->GetItem(i)->GetMass(mass);
                best = std::min(best, std::fabs(mass - truth.monoisotopicMass) /
                                          truth.monoisotopicMass * 1e6);
            }
            worst = std::max(worst, best);
        }
        return worst;
    }
    void Open() {
        // The analysis is set before the window is created; the tests expect the rows to be filled
        // as soon as Open returns.
        dialog.SetAnalysis(analysis);
        ASSERT_TRUE(dialog.Create(&main));
        dialog.ShowWindow(ui::SW_SHOW);
    }
    // The list is reached through its member, other controls through their id. A control that does
    // not exist counts as disabled.
    bool Enabled(int id) {
        ui::CWnd* control =
            id == CMSRecalibrationDlg::IDC_LIST ? &dialog.m_List : dialog.GetDlgItem(id);
        return control && control->IsWindowEnabled();
    }
    // SendMessage returns only after the handler has run, so results can be checked on the next
    // line. Answers to a question box must therefore be queued before the click.
    void Click(int id) { dialog.SendMessage(ui::WM_COMMAND, Command(id), 0); }
    // A row chosen in the list as a person clicks it.
    void Choose(int row) {
        // Index -1 addresses all rows. Clearing them first leaves exactly one row selected, as a
        // plain mouse click would.
        dialog.m_List.SetItemState(-1, 0, ui::LVIS_SELECTED);
        dialog.m_List.SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    std::string Cell(int row, int column) { return dialog.m_List.GetItemText(row, column); }

    // The order of the members matters: registry is built from dir, and both must exist before the
    // application and the dialog. Destruction runs backwards, so the folder goes last.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    StandInMain main;
    StandInView view;
    CQuantviewDoc doc;
    suite::test::PeptideSpectrum sample;
    std::string fid;
    CPELTPtr<IPKAnalysis> analysis;
    CPELTPtr<ISpectrum> spectrum;
    CMSRecalibrationDlg dialog;
};

TEST_F(MSRecalibrationDlgTest, AutoAssignThenApplyRecalibratesAndTheCalibrationIsKept) {
    Open();
    const size_t n = sample.peaks.size();
    ASSERT_EQ(dialog.m_Rows.size(), n);
    ASSERT_EQ(dialog.m_List.GetItemCount(), static_cast<int>(n));
    // Column 2 holds the mass of the paired peak, which is blank until a peak has been assigned.
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_FALSE(Enabled(CMSRecalibrationDlg::IDC_APPLY));
    EXPECT_TRUE(Enabled(CMSRecalibrationDlg::IDC_AUTO_ASSIGN));
    EXPECT_FALSE(Enabled(CMSRecalibrationDlg::IDC_DO_STATCAL)); // the calibrant-list strategy

    Click(CMSRecalibrationDlg::IDC_AUTO_ASSIGN);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    for (size_t i = 0; i < n; ++i) {
        const auto& row = dialog.m_Rows[i];
        EXPECT_EQ(row.m_eState, CMSRecalibrationInfo::eAssignedAutomatically) << i;
        EXPECT_EQ(Cell(static_cast<int>(i), 1),
                  platform::crt::Format("%.5f", row.m_dReferenceMass));
        EXPECT_EQ(Cell(static_cast<int>(i), 2), platform::crt::Format("%.5f", row.m_dPeakMass));
        EXPECT_EQ(Cell(static_cast<int>(i), 3), platform::crt::Format("%.2f", row.m_dErrorPPM));
        // The error is measured with the newly calculated calibration, not the one in the
        // analysis. That is why it is below 5 ppm here while the spectrum itself is still more
        // than 70 ppm off.
        EXPECT_LT(std::fabs(row.m_dErrorPPM), 5.0) << i;
    }
    EXPECT_EQ(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_CALIBRANT_COUNT), std::to_string(n));
    EXPECT_FALSE(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_LIST_AFTER).empty());
    EXPECT_TRUE(Enabled(CMSRecalibrationDlg::IDC_APPLY));
    EXPECT_GT(WorstPPM(spectrum), 70.0); // nothing applied yet

    Click(CMSRecalibrationDlg::IDC_APPLY);
    // With the calibration applied there is nothing left to apply, so the button goes back to
    // disabled.
    EXPECT_FALSE(Enabled(CMSRecalibrationDlg::IDC_APPLY));
    EXPECT_LT(WorstPPM(spectrum), 5.0);
    // Writes the analysis and reads it again from disk, so the check below covers the stored
    // calibration and not merely the objects in memory.
    CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
    const CPELTPtr<IAnalysis> again = CReadAnalysis::FromFile(fid);
    ASSERT_TRUE(again);
    CPELTPtr<ISpectrum> reread;
    for (uint32_t i = 0; i < again->GetSize(); ++i)
        if (again->GetItem(i)->GetPeakList() && again->GetItem(i)->GetPeakList()->GetSize() > 0)
            reread = again->GetItem(i);
    ASSERT_TRUE(reread);
    EXPECT_LT(WorstPPM(reread), 5.0);

    // A second Auto Assign finds every calibrant already assigned: nothing changes.
    ui::Headless::Clear();
    Click(CMSRecalibrationDlg::IDC_AUTO_ASSIGN);
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_EQ(ui::Headless::Shown()[0].text, "An automatic calibrant assignment failed. You could "
                                             "change the assignment tolerance or perform a new "
                                             "peak picking with different parameter settings.");
}

TEST_F(MSRecalibrationDlgTest, OpensCentredOnTheMainWindow) {
    // The window is moved before Open, away from the place SetUp gave it, so a dialog that ignored
    // its owner's position would be noticed.
    main.MoveWindow(260, 150, 900, 700);
    main.ShowWindow(ui::SW_SHOW);
    Open();
    ui::CRect owner, own;
    main.GetWindowRect(&owner);
    dialog.GetWindowRect(&own);
    // Half of an odd width or height is not a whole pixel, hence the small margin.
    EXPECT_NEAR(own.CenterPoint().x, owner.CenterPoint().x, 2);
    EXPECT_NEAR(own.CenterPoint().y, owner.CenterPoint().y, 2);
}

TEST_F(MSRecalibrationDlgTest, ChoosingRowsAndCalibrationClicks) {
    Open();
    Click(CMSRecalibrationDlg::IDC_AUTO_ASSIGN);
    const int n = static_cast<int>(dialog.m_Rows.size());
    // Choosing an assigned row takes its assignment away and calculates without it.
    Choose(2);
    EXPECT_EQ(dialog.m_Rows[2].m_eState, CMSRecalibrationInfo::eSelected);
    // A peak mass of -1 marks a row without a peak; the list shows it as an empty cell.
    EXPECT_EQ(dialog.m_Rows[2].m_dPeakMass, -1.0);
    EXPECT_EQ(Cell(2, 2), "");
    EXPECT_EQ(Cell(2, 3), "");
    EXPECT_EQ(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_CALIBRANT_COUNT),
              std::to_string(n - 1));
    // A click in the view pairs the peak there with the chosen row.
    const double truth = sample.peaks[2].monoisotopicMass;
    // The click lands beside the peak on purpose. The spectrum is still shifted, so for a true
    // mass of 1000 the peak lies near 1000.08 and the click near 1000.09.
    view.Click(PeakMassNear(truth) + 0.01);
    EXPECT_EQ(dialog.m_Rows[2].m_eState, CMSRecalibrationInfo::eAssignedByHand);
    // Allows 5 ppm, or 0.005 at mass 1000. The row must therefore hold the peak's mass under the
    // working calibration: neither the clicked mass nor the shifted one from the spectrum would
    // pass.
    EXPECT_NEAR(dialog.m_Rows[2].m_dPeakMass, truth, truth * 5e-6);
    EXPECT_EQ(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_CALIBRANT_COUNT), std::to_string(n));
    EXPECT_FALSE(main.hints.empty());
    // Choosing another row leaves the hand-made one assigned.
    Choose(4);
    // The pairing survives but its state changes: the row counts as assigned by hand only while it
    // is the chosen one, and then joins the ordinary assigned rows.
    EXPECT_EQ(dialog.m_Rows[2].m_eState, CMSRecalibrationInfo::eAssignedAutomatically);
    EXPECT_EQ(dialog.m_Rows[4].m_eState, CMSRecalibrationInfo::eSelected);
    // Clear takes every assignment away.
    Click(CMSRecalibrationDlg::IDC_CLEAR);
    for (const auto& row : dialog.m_Rows) {
        // This includes row 4, which was chosen but unassigned, so after Clear no row is waiting
        // for a click.
        EXPECT_EQ(row.m_eState, CMSRecalibrationInfo::eNew);
        // The value -1000 means that no error is known. ErrorText turns it into an empty text.
        EXPECT_EQ(row.m_dErrorPPM, -1000.0);
    }
    // A click without a chosen row changes no row, the views are still told.
    main.hints.clear();
    view.Click(PeakMassNear(truth) + 0.01);
    EXPECT_TRUE(ui::Headless::Shown().empty());
    for (const auto& row : dialog.m_Rows)
        EXPECT_EQ(row.m_eState, CMSRecalibrationInfo::eNew);
    // Exactly one update with hint 0 is expected, which is why the earlier hints were cleared
    // before the click.
    EXPECT_EQ(main.hints, std::vector<int>{0});
}

TEST_F(MSRecalibrationDlgTest, ZoomOnTheChosenRow) {
    // The zoom is read from the registry when the dialog opens, so it must be stored first.
    CRegistryIO::SetReCalibDlgLastZoom("10 Da");
    Open();
    // Drops ranges that opening the dialog may have sent, so that the count below belongs to the
    // choice alone.
    main.zooms.clear();
    Choose(1);
    ASSERT_EQ(main.zooms.size(), 1u);
    const double m = dialog.m_Rows[1].m_dReferenceMass;
    // The range is centred on the reference mass, since the row has no peak yet. A reference of
    // 1500 with 10 Da gives 1490 to 1510.
    EXPECT_DOUBLE_EQ(main.zooms[0].m_Low, m - 10.0);
    EXPECT_DOUBLE_EQ(main.zooms[0].m_High, m + 10.0);
    // Both variables start with values other than the expected ones, so the checks show that
    // ZoomOf has set them. A percentage is returned as a fraction: 0.5 % becomes 0.005, and inDa
    // turns false.
    double zoom = 0;
    bool inDa = true;
    ASSERT_TRUE(CMSRecalibrationDlg::ZoomOf("0.5 %", zoom, inDa));
    EXPECT_EQ(zoom, 0.005);
    EXPECT_FALSE(inDa);
}

TEST_F(MSRecalibrationDlgTest, StatisticalToleranceOutsideItsRangeAsksFirst) {
    // Strategy 0 is the statistical one, which swaps the enabled controls: its own button works,
    // while the list and Auto Assign do not. The 30 ppm lie below the lower limit of 50.
    SetListInMethod("peptides", 0, 2, 30.0);
    Open();
    EXPECT_TRUE(Enabled(CMSRecalibrationDlg::IDC_DO_STATCAL));
    EXPECT_FALSE(Enabled(CMSRecalibrationDlg::IDC_AUTO_ASSIGN));
    EXPECT_FALSE(Enabled(CMSRecalibrationDlg::IDC_LIST));
    EXPECT_EQ(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_TOLERANCE), "30");
    const auto before = analysis->GetCalibration()->GetCalibratorAsString();
    // There are two calibrations to watch: the one in the analysis and the dialog's working copy.
    // Answering No has to leave both as they were.
    const auto working = dialog.m_pCalibrator->GetCalibrator()->GetCalibratorAsString();
    ui::Headless::PushAnswer(ui::IDNO);
    Click(CMSRecalibrationDlg::IDC_DO_STATCAL);
    const auto shown = ui::Headless::Shown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& asked = shown[0];
    EXPECT_NE(asked.text.find("a tolerance of 30 ppm"), std::string::npos);
    EXPECT_NE(asked.text.find("range of 50 and 500 ppm"), std::string::npos);
    // The low four bits of a message box type hold the button set; the default button is coded in
    // higher bits and is tested separately.
    EXPECT_EQ(asked.type & 0xF, ui::MB_YESNO);
    // No is the default, so pressing Enter without reading does not start a calculation outside
    // the range.
    EXPECT_EQ(asked.type & ui::MB_DEFBUTTON2, ui::MB_DEFBUTTON2);
    EXPECT_EQ(dialog.m_pCalibrator->GetCalibrator()->GetCalibratorAsString(), working);
    EXPECT_EQ(analysis->GetCalibration()->GetCalibratorAsString(), before);
    EXPECT_EQ(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_STAT_AFTER), "");
    EXPECT_FALSE(Enabled(CMSRecalibrationDlg::IDC_APPLY));
    EXPECT_FALSE(dialog.m_bCalibrationPending);
}

TEST_F(MSRecalibrationDlgTest, ErrorUnitsAndStoredSettings) {
    CMSRecalibrationInfo row;
    row.m_dReferenceMass = 1000.0;
    row.m_dPeakMass = 1000.01234;
    // The unit argument is 1 for ppm and 0 for Da. In Da the text is the peak mass minus the
    // reference mass, 0.01234, printed with four decimals as 0.0123.
    row.m_dErrorPPM = 7.0; // not what the masses say: Da comes from the masses
    EXPECT_EQ(CMSRecalibrationDlg::ErrorText(row, 1), "7.00");
    EXPECT_EQ(CMSRecalibrationDlg::ErrorText(row, 0), "0.0123");
    // The marker for an unknown error wins over the masses, so the text is empty in Da too
    // although both masses are set.
    row.m_dErrorPPM = -1000.0;
    EXPECT_EQ(CMSRecalibrationDlg::ErrorText(row, 0), "");

    // Widths of 0, 500 and 401 are refused and replaced by the defaults 150, 90 and 72, while 100
    // is kept. Each column is judged by itself, so one bad value does not reset the others.
    CRegistryIO::SetReCalibDlgColumnWidth0(0);
    CRegistryIO::SetReCalibDlgColumnWidth1(500);
    CRegistryIO::SetReCalibDlgColumnWidth2(100);
    CRegistryIO::SetReCalibDlgColumnWidth3(401);
    // A zoom text that the dialog does not offer falls back to "off".
    CRegistryIO::SetReCalibDlgLastZoom("7 %");
    CRegistryIO::SetReCalibDlgLastErrorUnit(false);
    Open();
    EXPECT_EQ(dialog.m_List.GetColumnWidth(0), 150);
    EXPECT_EQ(dialog.m_List.GetColumnWidth(1), 90);
    EXPECT_EQ(dialog.m_List.GetColumnWidth(2), 100);
    EXPECT_EQ(dialog.m_List.GetColumnWidth(3), 72);
    EXPECT_EQ(dialog.m_strZoom, "off");
    ui::LVCOLUMN column;
    // GetColumn fills only the fields named in the mask, so without this flag the text would not
    // be read.
    column.mask = ui::LVCF_TEXT;
    dialog.m_List.GetColumn(3, &column);
    EXPECT_EQ(column.text, "Error [Da]");
    dialog.SendMessage(ui::WM_COMMAND, Command(CMSRecalibrationDlg::ID_ERROR_PPM, 0), 0);
    dialog.m_List.GetColumn(3, &column);
    EXPECT_EQ(column.text, "Error [ppm]");
    // Cancel destroys the window and ends the calibration mouse mode once. The settings are kept
    // even so, including the unit switched to ppm.
    Click(ui::IDCANCEL);
    EXPECT_FALSE(dialog.m_hWnd);
    EXPECT_EQ(main.mouseModeEnds, 1);
    EXPECT_TRUE(CRegistryIO::GetReCalibDlgLastErrorUnit());
    // The corrected width is stored in place of the refused 0, so the registry holds a usable
    // value for the next opening.
    EXPECT_EQ(CRegistryIO::GetReCalibDlgColumnWidth0(), 150);
}

TEST_F(MSRecalibrationDlgTest, ApplyWritesChangedMethodSettings) {
    Open();
    ASSERT_EQ(dialog.m_nPreCalibration, 2);
    Click(CMSRecalibrationDlg::IDC_QUADRATIC);
    // The text is set without a separate confirmation, so Apply has to take the tolerance from the
    // edit field itself.
    dialog.SetDlgItemText(CMSRecalibrationDlg::IDC_TOLERANCE, "120");
    Click(CMSRecalibrationDlg::IDC_APPLY);
    VEXA::PEAKORA::IPKMSMethodParams* ms = nullptr;
    ASSERT_TRUE(analysis->GetMethod()->GetParams()->QueryMethodParamsInterface(
        reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
    // Read from the method of the analysis, not from the dialog, to show that Apply has carried
    // the settings over. No calibrant was assigned in this test.
    EXPECT_EQ(ms->GetMSRecalibrationParams().GetTolerancePPM(), 120.0);
    EXPECT_TRUE(ms->GetMSRecalibrationParams().GetQuadraticCalibration());
    EXPECT_TRUE(analysis->GetMethod()->GetParams()->IsModified());
    // The near-neighbour quality takes the option's tolerance and keeps the typed one.
    Click(CMSRecalibrationDlg::IDC_NEAR_NEIGHBOUR);
    // The field shows 50 for this option, while the typed 120 is remembered and comes back when
    // the user-defined option is chosen again.
    EXPECT_EQ(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_TOLERANCE), "50");
    Click(CMSRecalibrationDlg::IDC_USER_DEFINED);
    EXPECT_EQ(dialog.GetDlgItemText(CMSRecalibrationDlg::IDC_TOLERANCE), "120");
    // The document closing an analysis closes the dialog without applying.
    doc.NotifyAllObservers(0, 0, 0);
    EXPECT_FALSE(dialog.m_hWnd);
}

// The dialog after Auto Assign as a person sees it (kept under xvfb-run).
TEST_F(MSRecalibrationDlgTest, ScreenshotAfterAutoAssign) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "pictures are kept only when KORVANE_SCREENSHOT_DIR is set";
    platform::fs::CreateDirectories(folder);
    Open();
    Click(CMSRecalibrationDlg::IDC_AUTO_ASSIGN);
    // Leaves one row in the chosen state, so the picture shows it next to assigned ones.
    Choose(3);
    // Handles the waiting paint and layout messages first; otherwise the positions and the picture
    // could be those of an unfinished window.
    ui::PumpMessages();
    // Every control lies inside the dialog and the list shows its rows.
    ui::CRect client;
    dialog.GetClientRect(&client);
    for (int id : {int(CMSRecalibrationDlg::IDC_AUTO_ASSIGN), int(CMSRecalibrationDlg::IDC_APPLY),
                   int(ui::IDOK), int(CMSRecalibrationDlg::IDC_CALIBRANT_COUNT)}) {
        ui::CRect r;
        dialog.GetDlgItem(id)->GetWindowRect(&r);
        // Window rectangles are in screen coordinates, but the client rectangle starts at 0,0.
        // Without the conversion the comparison would depend on where the dialog stands.
        dialog.ScreenToClient(&r);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right &&
                    r.bottom <= client.bottom)
            << id;
    }
    EXPECT_TRUE(dialog.m_List.IsWindowVisible());
    ui::CRect inside;
    dialog.m_List.GetClientRect(&inside);
    int columns = 0;
    for (int i = 0; i < 4; ++i)
        columns += dialog.m_List.GetColumnWidth(i);
    EXPECT_LE(columns, inside.Width()); // the error column is not cut off
    ui::CRect shown;
    dialog.GetWindowRect(&shown);
    // Window id 0 means the whole screen, so the dialog's screen rectangle selects the part to
    // copy, frame and title bar included.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, shown.left, shown.top, shown.Width(), shown.Height());
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/recalibration.png")));
}

} // namespace

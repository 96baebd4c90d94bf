// The statistical recalibration of a calibration from a peak list: the control hands the
// toolbox's recalibration control its fixed settings and the peak masses, and takes the
// fitted calibrator, the count of assigned calibrants and the deviations back.

#include "analysis/objects/CalibrationControl.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/tests/TestObjects.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/calibration/ReCalibrationControl.h"

#include <gtest/gtest.h>

using namespace VEXA::PELT;
using namespace pelt_test;
namespace Q = VEXA::QUOR;

namespace {

// The sample's calibrator with its main slope off by 100 ppm.
Q::CCalibrator Off() {
    // Built once, on the first call; each call copies its calibrator and shifts the copy, so
    // callers get independent calibrators that compare equal to one another.
    static const suite::test::PeptideSpectrum sample = suite::test::MakePeptideSpectrum();
    Q::CCalibrator off(sample.calibrator);
    double c0 = 0, c1 = 1, c2 = 0;
    int mode = -1;
    off.GetMainCalibConstants(c0, c1, c2, mode);
    // A reported mode below 1 is not passed on: it becomes 1 when c2 is zero and 2 otherwise, so
    // that the mode written back agrees with the constants.
    if (mode < 1)
        mode = c2 == 0.0 ? 1 : 2;
    // The factor 1.0001 is the 100 ppm; c0 and c2 go back unchanged, so the slope is the one thing
    // a fit has to repair.
    off.SetMainCalibConstants(c0, c1 * 1.0001, c2, mode);
    return off;
}

// Peaks at the monoisotopic masses of the sample's peptides, and one without a mass.
CPELTPtr<IPeakList> PeptidePeaks(size_t count, std::vector<double>& masses) {
    static const suite::test::PeptideSpectrum sample = suite::test::MakePeptideSpectrum();
    CPELTPtr<IPeakList> list = CPeakList::Create();
    // A count above the number of sample peaks is cut to that number without notice, so a test
    // cannot rely on getting as many as it asks for.
    for (size_t i = 0; i < count && i < sample.peaks.size(); ++i) {
        CPELTPtr<IPeak> peak = CPeak::Create(kSumFinder, nullptr);
        peak->SetMass(sample.peaks[i].monoisotopicMass);
        peak->SetIntensity(sample.peaks[i].height);
        list->Add(peak);
    }
    // This peak never gets a mass. It stands in the list to show that the control under test
    // passes over such peaks instead of feeding some default value into the fit.
    list->Add(CPeak::Create(kSumFinder, nullptr));
    // The masses are read back from the list, skipping peaks where GetMass fails, so the direct
    // toolbox run gets what the control should extract. They are appended: the caller has to pass
    // an empty vector.
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        double m = 0;
        if (list->GetItem(i)->GetMass(m))
            masses.push_back(m);
    }
    return list;
}

// The toolbox control run directly with the settings of the statistical recalibration.
int Direct(int mode, double tolerance, std::vector<double> masses, Q::CCalibrator& calibrator,
           unsigned& n, double& before, double& after) {
    using Control = Q::CReCalibrationControl;
    // These settings have to match those the control under test applies; if either side changes
    // alone, the comparison of calibrators and deviations below breaks. The tolerance is the one
    // setting the caller chooses, besides the mode.
    Control control;
    control.Set_DeltaM(0.0, 0.0);
    control.Set_InitialMassErrorPPM(tolerance);
    control.Set_MinNumberOfCalibPoints(1, 10);
    control.Set_ErrorMode(Control::CHECK_ALL);
    control.Set_NumberOfIterations(10, 30.0, 50.0);
    control.Set_ProteinProjectionMode(static_cast<Control::ENUM_PROJECTION_MODE>(6));
    // The fit is written into the caller's calibrator, while the masses are this function's own
    // copy. The callers take a result of 1 or more as success.
    const int result =
        control.Recalibrate(static_cast<Control::ENUM_RECAL_MODE>(mode), masses, calibrator);
    // Read after the run, since the count and both deviations describe the fit just made.
    control.Get_StdDevActive(n, before, after);
    return result;
}

} // namespace

TEST(CalibrationControl, StartsEmptyWithAlgorithmFiveAndNoDeviations) {
    CPELTPtr<ICalibrationControl> control = CCalibrationControl::Create();
    EXPECT_EQ(5, control->GetCalibrationAlgorithm());
    // The 7 is a marker: finding it again after the failed call shows that the output was left
    // alone, not overwritten with a default.
    double before = 7, after = 7;
    EXPECT_FALSE(control->GetStandardDeviation(before, after));
    EXPECT_EQ(7.0, before);
    EXPECT_FALSE(control->RecalibrateStatistic()) << "no peak list, no calibration";
    std::vector<double> masses;
    // With the peak list now set, the second refusal can come only from the absent calibration.
    control->SetPeakList(PeptidePeaks(20, masses));
    EXPECT_FALSE(control->RecalibrateStatistic()) << "no calibration";
    EXPECT_FALSE(control->GetPeakList() == nullptr);
}

// Each case runs twice from equal starting points, once through the control and once through
// Direct with the same masses, and the two outcomes are compared. The expected fit thus comes from
// the toolbox and not from stored numbers.
TEST(CalibrationControl, RecalibratesLikeTheToolboxControlWithTheStatisticalSettings) {
    // The peptide masses found under a slope 100 ppm off: the statistical mode assigns
    // them; two peaks are too few for it.
    struct Case {
        size_t peaks;
        int algorithm;
        bool succeeds;
    };
    // Algorithm 6 succeeds with up to 30 masses and fails with 2; algorithm 5, the one a new
    // control starts with, fails even with the long list.
    for (Case c : {Case{30, 6, true}, Case{30, 5, false}, Case{2, 6, false}}) {
        std::vector<double> masses;
        CPELTPtr<ICalibration> calibration = CCalibration::Create(Off());
        const CPELTPtr<IDateTime> date = calibration->GetDateTime();
        // More than the 30 masses could ever assign, so a 99 found after the run proves that the
        // count was not touched.
        calibration->SetCountOfCalibrationPeaks(99);
        CPELTPtr<ICalibrationControl> control = CCalibrationControl::Create();
        control->SetPeakList(PeptidePeaks(c.peaks, masses));
        control->SetCalibrator(calibration);
        control->SetTolerancePPM(300.0);
        control->SetCalibrationAlgorithm(static_cast<_EReCalibrationAlgorithm>(c.algorithm));

        // A second fresh calibrator is needed because Direct changes the one it is given.
        Q::CCalibrator direct = Off();
        unsigned n = 0;
        double before = 0, after = 0;
        const bool expected = Direct(c.algorithm, 300.0, masses, direct, n, before, after) >= 1;
        // Pins the toolbox's own outcome first. If that shifts, the test stops here rather than
        // blaming the control for a difference it did not cause.
        ASSERT_EQ(c.succeeds, expected) << c.peaks << " " << c.algorithm;
        EXPECT_EQ(expected, control->RecalibrateStatistic()) << c.peaks << " " << c.algorithm;
        double b = -5, a = -5;
        if (expected) {
            EXPECT_TRUE(calibration->GetCalibrator() == direct) << c.peaks << " " << c.algorithm;
            EXPECT_EQ(static_cast<int>(n), calibration->GetCountOfCalibrationPeaks());
            EXPECT_NE(date, calibration->GetDateTime()) << "a new date";
            // Success alone does not promise deviations: the control reports them only when both
            // are positive, so a successful fit may still answer false here.
            EXPECT_EQ(before > 0 && after > 0, control->GetStandardDeviation(b, a));
            if (before > 0 && after > 0) {
                EXPECT_EQ(before, b);
                EXPECT_EQ(after, a);
            }
        } else {
            // A failed run has to leave calibrator, count and date alike, so a caller can go on
            // using the calibration without having saved it first.
            EXPECT_TRUE(calibration->GetCalibrator() == Off()) << "a failure keeps the calibration";
            EXPECT_EQ(99, calibration->GetCountOfCalibrationPeaks());
            EXPECT_EQ(date, calibration->GetDateTime());
            EXPECT_FALSE(control->GetStandardDeviation(b, a));
        }
    }
}

TEST(CalibrationControl, AnAlgorithmOutsideTheTableIsRefusedBeforeTheToolboxRuns) {
    std::vector<double> masses;
    CPELTPtr<ICalibration> calibration = CCalibration::Create(Off());
    CPELTPtr<ICalibrationControl> control = CCalibrationControl::Create();
    control->SetPeakList(PeptidePeaks(30, masses));
    control->SetCalibrator(calibration);
    control->SetTolerancePPM(300.0);
    // Peaks, calibration and tolerance are those of the case that succeeds with algorithm 6, so
    // the refusal can be due to the algorithm alone.
    control->SetCalibrationAlgorithm(static_cast<_EReCalibrationAlgorithm>(12));
    EXPECT_FALSE(control->RecalibrateStatistic());
    EXPECT_TRUE(calibration->GetCalibrator() == Off());
    // Starts from a mode whose value is 3, which lets the check after the refused conversion
    // notice any write to the output.
    Q::CReCalibrationControl::ENUM_RECAL_MODE mode = Q::CReCalibrationControl::RECAL_REFERENCES;
    EXPECT_FALSE(CQUORConverter::ConvertCalibrationAlgorithm(
        static_cast<_EReCalibrationAlgorithm>(12), mode));
    EXPECT_EQ(3, static_cast<int>(mode)) << "the output stays";
    // 11 is still accepted and keeps its number, which puts the upper limit of the table between
    // 11 and 12.
    EXPECT_TRUE(CQUORConverter::ConvertCalibrationAlgorithm(
        static_cast<_EReCalibrationAlgorithm>(11), mode));
    EXPECT_EQ(11, static_cast<int>(mode));
}

TEST(CalibrationControl, CloneHoldsCopiesOfWhatItKeeps) {
    std::vector<double> masses;
    CPELTPtr<ICalibrationControl> control = CCalibrationControl::Create();
    control->SetPeakList(PeptidePeaks(3, masses));
    control->SetCalibrator(CCalibration::Create(Off()));
    control->SetTolerancePPM(42.0);
    control->SetCalibrationAlgorithm(static_cast<_EReCalibrationAlgorithm>(6));
    CPELTPtr<ICalibrationControl> copy(control->Clone());
    EXPECT_EQ(6, copy->GetCalibrationAlgorithm());
    EXPECT_EQ(42.0, copy->GetTolerancePPM());
    // The pointers must differ while the contents agree: a clone sharing the list or the
    // calibration would let a recalibration of one control change the other.
    EXPECT_NE(control->GetPeakList(), copy->GetPeakList());
    EXPECT_EQ(control->GetPeakList()->GetSize(), copy->GetPeakList()->GetSize());
    EXPECT_NE(control->GetCalibrator(), copy->GetCalibrator());
}

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

using namespace VEXA::QUOR;

// Results are compared to 1e-12: a few units of the last place of masses of some 100 Da.

namespace {

CLinearCalibrationConstants Linear(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    return k;
}

CTOFCalibrationConstants Tof(double c0, double c1, double c2) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return k;
}

// Stored values belong to `before`; the calibrator now holds `after`.
CCalibrator Recalibrating(const CCalibrationConstants& before, const CCalibrationConstants& after) {
    CCalibrator cal(before);
    cal.SaveCalibConstants();
    cal.SetCalibConstants(after);
    return cal;
}

// Old law mass = 0.5 raw + 100, new law mass = 0.6 raw + 101: a stored mass 105 (raw 10)
// becomes 107, every mass width and mass span grows by 1.2.
CCalibrator LinearShift() {
    return Recalibrating(Linear(100.0, 0.5), Linear(101.0, 0.6));
}

struct OtherResult : CResult {
    E_RESULT_CLASSES GetClassID() const override { return BASELINE_RESULT; }
};

} // namespace

TEST(Recalibration, ValuesFollowTheNewConstantsAndTheConstantsStay) {
    const CCalibrator cal = LinearShift();
    double mass = 105.0;
    EXPECT_EQ(cal.RecalibrateMass(mass), CalibStatus::OK);
    EXPECT_NEAR(mass, 107.0, 1e-12);
    std::vector<double> masses{105.0, 150.0};
    EXPECT_EQ(cal.RecalibrateMasses(masses), CalibStatus::OK);
    EXPECT_NEAR(masses[0], 107.0, 1e-12);
    EXPECT_NEAR(masses[1], 161.0, 1e-12);

    double width = 1.0;
    EXPECT_EQ(cal.RecalibrateMassWidth(105.0, width), CalibStatus::OK);
    EXPECT_NEAR(width, 1.2, 1e-12);
    std::vector<double> widths{1.0, 0.5, 99.0};
    EXPECT_EQ(cal.RecalibrateMassWidths({105.0, 150.0}, widths), CalibStatus::OK);
    EXPECT_NEAR(widths[0], 1.2, 1e-12);
    EXPECT_NEAR(widths[1], 0.6, 1e-12);
    EXPECT_EQ(widths[2], 99.0); // beyond the masses: untouched

    // Areas over the mass axis follow the mass span of their limits; equal limits keep it.
    double area = 10.0;
    EXPECT_EQ(cal.RecalibrateArea(8.0, 12.0, area), CalibStatus::OK);
    EXPECT_NEAR(area, 12.0, 1e-12);
    area = 10.0;
    EXPECT_EQ(cal.RecalibrateArea(8.0, 8.0, area), CalibStatus::OK);
    EXPECT_EQ(area, 10.0);
    std::vector<double> areas{10.0, 5.0};
    EXPECT_EQ(cal.RecalibrateAreas({8.0, 3.0, 1.0}, {12.0, 3.0, 2.0}, areas), CalibStatus::OK);
    EXPECT_NEAR(areas[0], 12.0, 1e-12);
    EXPECT_EQ(areas[1], 5.0);

    // The constants end as they were: current and saved.
    double c0, c1, c2;
    cal.GetMainCalibConstants(c0, c1, c2);
    EXPECT_EQ(c0, 101.0);
    EXPECT_EQ(c1, 0.6);
    CLinearCalibrationConstants saved;
    cal.GetSavedCalibConstants(&saved);
    EXPECT_EQ(saved.c0, 100.0);
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
}

TEST(Recalibration, TofMassesGoThroughTheRawAxis) {
    const CTOFCalibrationConstants before = Tof(12.5, 1108033.24, 0.3);
    const CTOFCalibrationConstants after = Tof(10.0, 1107000.0, 0.28);
    const CCalibrator cal = Recalibrating(before, after);
    const CCalibrator oldCal(before), newCal(after);
    for (double m : {500.0, 1046.542, 3147.471, 12000.0}) {
        double mass = m;
        ASSERT_EQ(cal.RecalibrateMass(mass), CalibStatus::OK);
        EXPECT_DOUBLE_EQ(mass, newCal.RawToMass(oldCal.MassToRaw(m))) << m;
    }
    // Identical constants change nothing beyond rounding.
    const CCalibrator same = Recalibrating(before, before);
    CPeakFinderResult list;
    tagPeakFinderResult row;
    row.Set_Mass(2093.086);
    row.Set_Width(0.05);
    row.Set_Area(1234.5);
    row.Set_StartIdx(1500.25);
    row.Set_EndIdx(1510.75);
    list.push_back_PeakItem(row);
    EXPECT_EQ(same.RecalibrateResult(list), CalibStatus::OK);
    const tagPeakFinderResult& r = list.GetResultRef()[0];
    EXPECT_NEAR(r.Mass, 2093.086, 1e-9);
    EXPECT_NEAR(r.Width, 0.05, 1e-9);
    EXPECT_NEAR(r.Area, 1234.5, 1e-7);
    EXPECT_EQ(r.StartIdx, 1500.25);
}

TEST(Recalibration, PeakRowsByWhatTheyCarry) {
    const CCalibrator cal = LinearShift();
    tagPeakFinderResult row;
    row.Set_Area(10.0);
    EXPECT_EQ(cal.RecalibrateResultTags(row), CalibStatus::NO_PEAK_MASS);
    EXPECT_EQ(row.Area, 10.0);

    // Limits: the span of the limits rescales the area.
    row.Set_Mass(105.0);
    row.Set_StartIdx(8.0);
    row.Set_EndIdx(12.0);
    EXPECT_EQ(cal.RecalibrateResultTags(row), CalibStatus::OK);
    EXPECT_NEAR(row.Mass, 107.0, 1e-12);
    EXPECT_NEAR(row.Area, 12.0, 1e-12);

    // Width only: the width ratio.
    tagPeakFinderResult widthRow;
    widthRow.Set_Mass(105.0);
    widthRow.Set_Width(2.0);
    widthRow.Set_Area(10.0);
    EXPECT_EQ(cal.RecalibrateResultTags(widthRow), CalibStatus::OK);
    EXPECT_NEAR(widthRow.Width, 2.4, 1e-12);
    EXPECT_NEAR(widthRow.Area, 12.0, 1e-12);

    // Neither: a 0.001 mass window at the old mass, before and after.
    tagPeakFinderResult bare;
    bare.Set_Mass(105.0);
    bare.Set_Area(10.0);
    double nominal = 0.001;
    ASSERT_EQ(cal.RecalibrateMassWidth(105.0, nominal), CalibStatus::OK);
    EXPECT_EQ(cal.RecalibrateResultTags(bare), CalibStatus::OK);
    EXPECT_NEAR(bare.Area, nominal * 10.0 * 1000.0, 1e-12);
    EXPECT_NEAR(bare.Area, 12.0, 1e-9);

    // Standard rows have whole-number limits.
    tagStandardFinderResult standard;
    standard.Set_Mass(150.0);
    standard.Set_Area(10.0);
    standard.Set_StartIdx(8);
    standard.Set_EndIdx(12);
    EXPECT_EQ(cal.RecalibrateResultTags(standard), CalibStatus::OK);
    EXPECT_NEAR(standard.Mass, 161.0, 1e-12);
    EXPECT_NEAR(standard.Area, 12.0, 1e-12);
}

TEST(Recalibration, WholeResults) {
    const CCalibrator cal = LinearShift();
    CStandardFinderResult standard;
    tagStandardFinderResult a, noMass;
    a.Set_Mass(105.0);
    a.Set_Width(1.0);
    noMass.Set_Width(1.0);
    standard.SetResult({a, noMass});
    EXPECT_EQ(cal.RecalibrateResult(standard), CalibStatus::OK);
    EXPECT_NEAR(standard.GetResultRef()[0].Width, 1.2, 1e-12);
    EXPECT_EQ(standard.GetResultRef()[1].Width, 1.0); // skipped

    CSumPeakFinderResult sum;
    sum.MassValid = sum.WidthValid = sum.AreaValid = sum.StartIdxValid = sum.EndIdxValid = true;
    sum.Mass = {105.0, 150.0};
    sum.Width = {1.0, 0.5};
    sum.Area = {10.0, 20.0};
    sum.StartIdx = {8.0, 90.0};
    sum.EndIdx = {12.0, 110.0};
    EXPECT_EQ(cal.RecalibrateResult(sum), CalibStatus::OK);
    EXPECT_NEAR(sum.Mass[1], 161.0, 1e-12);
    EXPECT_NEAR(sum.Width[1], 0.6, 1e-12);
    EXPECT_NEAR(sum.Area[0], 12.0, 1e-12);
    EXPECT_NEAR(sum.Area[1], 24.0, 1e-12);

    CEnhSumPeakFinderResult enh;
    enh.Mass = {105.0};
    EXPECT_EQ(cal.RecalibrateResult(enh), CalibStatus::NO_PEAK_MASS);
    EXPECT_EQ(enh.Mass[0], 105.0);
    enh.MassValid = true;
    EXPECT_EQ(cal.RecalibrateResult(enh), CalibStatus::OK);
    EXPECT_NEAR(enh.Mass[0], 107.0, 1e-12);

    // Widths are needed for every mass of a column set.
    CSumPeakFinderResult shortWidths;
    shortWidths.MassValid = shortWidths.WidthValid = true;
    shortWidths.Mass = {105.0, 150.0};
    shortWidths.Width = {1.0};
    const CCalibrator fresh = LinearShift();
    EXPECT_EQ(fresh.RecalibrateResult(shortWidths), CalibStatus::BAD_INPUT);
    EXPECT_EQ(shortWidths.Width.size(), 1u);

    OtherResult other;
    EXPECT_EQ(LinearShift().RecalibrateResult(other), CalibStatus::OK);
}

TEST(Recalibration, GuardsAndFailures) {
    // No usable calibrator: 100 and the fill value.
    const CCalibrator none(4);
    double mass = 105.0, width = 1.0, area = 3.0;
    EXPECT_EQ(none.RecalibrateMass(mass), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(mass, 0.0);
    EXPECT_EQ(none.RecalibrateMassWidth(105.0, width), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(width, 0.0);
    std::vector<double> widths{1.0};
    EXPECT_EQ(none.RecalibrateMassWidths({1.0, 2.0}, widths), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(widths, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(none.RecalibrateArea(1.0, 2.0, area), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(area, 0.0);

    // A state other than 1 is returned as it is.
    CCalibrator failed = LinearShift();
    failed.SetCalibrationError(103);
    mass = 105.0;
    EXPECT_EQ(failed.RecalibrateMass(mass), 103);
    EXPECT_EQ(mass, 0.0);
    CPeakFinderResult list;
    EXPECT_EQ(failed.RecalibrateResult(list), 103);

    // Nothing was saved: the old constants are the empty defaults, which convert
    // nothing. The failure stays and the mass is left as it was.
    CCalibrator unsaved(Linear(100.0, 0.5));
    mass = 105.0;
    EXPECT_EQ(unsaved.RecalibrateMass(mass), CalibStatus::IMPOSSIBLE);
    EXPECT_EQ(mass, 105.0);
    EXPECT_EQ(unsaved.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    double c0, c1, c2;
    unsaved.GetMainCalibConstants(c0, c1, c2);
    EXPECT_EQ(c1, 0.5); // the current constants are back in place
    std::vector<double> masses{105.0};
    CCalibrator unsaved2(Linear(100.0, 0.5));
    EXPECT_EQ(unsaved2.RecalibrateMasses(masses), CalibStatus::IMPOSSIBLE);
    EXPECT_EQ(masses[0], 105.0);

    // Fewer peak limits than areas.
    std::vector<double> areas{1.0, 2.0};
    EXPECT_EQ(LinearShift().RecalibrateAreas({1.0}, {2.0, 3.0}, areas), CalibStatus::BAD_INPUT);
    EXPECT_EQ(areas, (std::vector<double>{1.0, 2.0}));
}

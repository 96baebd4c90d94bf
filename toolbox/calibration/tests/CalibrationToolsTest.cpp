/*
 * Exercises recalibration: values measured under an old calibrator are rewritten in place to what
 * a new calibrator gives for the same raw positions. The tests build rows or whole results, pass
 * them with both calibrators to CCalibrationTools, then compare the changed fields with values
 * worked out by hand or through the calibrators themselves. Most of them share one pair of linear
 * laws, while the time-of-flight pairs cover a law whose mass scale is not uniform. Refused calls
 * must return the calibrator's state and leave the data as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibrationTools.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

using namespace VEXA::QUOR;

namespace {

CCalibrator Linear(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    return CCalibrator(k);
}

// Delay and time base are fixed here, so calibrators built by this helper differ only in c0, c1
// and c2 and share one relation between index and raw value.
CCalibrator Tof(double c0, double c1, double c2) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return CCalibrator(k);
}

// Old law mass = 0.5 raw + 100, new law 0.6 raw + 101: mass 105 (raw 10) becomes 107, and
// every mass width and mass span grows by 1.2.
const CCalibrator kOld = Linear(100.0, 0.5);
const CCalibrator kNew = Linear(101.0, 0.6);

// The flags decide which optional fields become valid, and so what an area can be scaled by. The
// default bounds lie around raw 10, the position of mass 105 under the old law.
tagPeakFinderResult PeakRow(bool width, bool bounds, double start = 8.0, double end = 12.0) {
    tagPeakFinderResult row;
    row.Set_Mass(105.0);
    row.Set_Area(10.0);
    if (width)
        row.Set_Width(1.0);
    if (bounds) {
        row.Set_StartIdx(start);
        row.Set_EndIdx(end);
    }
    return row;
}

// Stands for a result class without mass data to move; the last test expects it to be accepted
// with OK.
struct OtherResult : CResult {
    E_RESULT_CLASSES GetClassID() const override { return BASELINE_RESULT; }
};

} // namespace

TEST(CalibrationTools, PeakRowsFollowTheNewLaw) {
    const CCalibrationTools tools;
    // Bounds 8 and 12 span masses 104 to 106 under the old law and 105.8 to 108.2 under the new
    // one, so the area grows by 2.4 / 2.0 = 1.2. Without bounds the same factor must come out,
    // with or without a width. Equal bounds span no mass and give no ratio, so the area stays 10.
    struct Case {
        const char* name;
        tagPeakFinderResult row;
        double area;
    } cases[] = {
        {"index bounds", PeakRow(true, true), 12.0},
        {"width ratio", PeakRow(true, false), 12.0},
        {"probe width", PeakRow(false, false), 12.0},
        {"equal bounds keep the area", PeakRow(false, true, 9.0, 9.0), 10.0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(tools.Recalibrate(c.row, kOld, kNew), CalibStatus::OK) << c.name;
        EXPECT_NEAR(c.row.Mass, 107.0, 1e-12) << c.name;
        if (c.row.WidthValid) {
            EXPECT_NEAR(c.row.Width, 1.2, 1e-12) << c.name;
        }
        EXPECT_NEAR(c.row.Area, c.area, 1e-9) << c.name;
        // The ratio was never set, so recalibrating must not mark it valid.
        EXPECT_FALSE(c.row.SNRatioValid);
    }
    // The integer rows take the same road.
    tagStandardFinderResult standard;
    standard.Set_Mass(105.0);
    standard.Set_Width(1.0);
    standard.Set_Area(10.0);
    standard.Set_StartIdx(8);
    standard.Set_EndIdx(12);
    EXPECT_EQ(tools.Recalibrate(standard, kOld, kNew), CalibStatus::OK);
    EXPECT_NEAR(standard.Mass, 107.0, 1e-12);
    EXPECT_NEAR(standard.Width, 1.2, 1e-12);
    EXPECT_NEAR(standard.Area, 12.0, 1e-9);
}

TEST(CalibrationTools, IdenticalCalibratorsKeepEveryValue) {
    const CCalibrationTools tools;
    const CCalibrator tof = Tof(12.5, 1108033.24, 0.3);
    tagPeakFinderResult row;
    row.Set_Mass(2093.086);
    row.Set_Width(0.05);
    row.Set_Area(1234.5);
    row.Set_StartIdx(1500.25);
    row.Set_EndIdx(1510.75);
    // Recalibrate overwrites the row, so the comparison needs a copy taken beforehand.
    const tagPeakFinderResult before = row;
    EXPECT_EQ(tools.Recalibrate(row, tof, tof), CalibStatus::OK);
    EXPECT_NEAR(row.Mass, before.Mass, 1e-9);
    EXPECT_NEAR(row.Width, before.Width, 1e-9);
    EXPECT_NEAR(row.Area, before.Area, 1e-6);
}

TEST(CalibrationTools, WidthKeepsItsDataPointsAtTheSameRawPosition) {
    const CCalibrationTools tools;
    const CCalibrator oldCal = Tof(12.5, 1108033.24, 0.3);
    const CCalibrator newCal = Tof(10.0, 1107000.0, 0.28);
    for (double m : {800.0, 2093.086, 3500.0}) {
        double mass = m, width = 0.08;
        tagPeakFinderResult row;
        row.Set_Mass(mass);
        row.Set_Width(width);
        ASSERT_EQ(tools.Recalibrate(row, oldCal, newCal), CalibStatus::OK);
        // The new mass differs from m, but both must stand for the same raw value, each read
        // through its own calibrator.
        EXPECT_NEAR(newCal.MassToRaw(row.Mass), oldCal.MassToRaw(m), 1e-9 * oldCal.MassToRaw(m));
        double oldPoints = 0.0, newPoints = 0.0;
        // A peak covers the same data points whichever law labels the axis, so the width must
        // change with the local mass scale. The old width is counted at the old mass and the new
        // width at the new mass.
        oldCal.MassWidthToIndex(m, width, oldPoints);
        newCal.MassWidthToIndex(row.Mass, row.Width, newPoints);
        EXPECT_NEAR(newPoints, oldPoints, 1e-6 * oldPoints) << m;
    }
}

TEST(CalibrationTools, CalibratorsInErrorChangeNothing) {
    const CCalibrationTools tools;
    const CCalibrator none(CCalibrator::STRATEGY_NONE);
    ASSERT_EQ(none.GetCalibrationError(), 100);
    CCalibrator failing = Linear(100.0, 0.5);
    // The constants stay valid; the recorded state alone must be enough to refuse the conversion.
    failing.SetCalibrationError(103);
    double mass = 105.0;
    EXPECT_EQ(tools.RecalibrateMass(mass, none, kNew), 100);
    EXPECT_EQ(tools.RecalibrateMass(mass, kOld, failing), 103);
    EXPECT_EQ(tools.RecalibrateMass(mass, none, failing), 100); // the old one's state first
    // Exact equality is meant here: three refused calls in a row have not touched the value.
    EXPECT_EQ(mass, 105.0);
    tagPeakFinderResult row = PeakRow(true, true);
    EXPECT_EQ(tools.Recalibrate(row, kOld, failing), 103);
    EXPECT_EQ(row.Mass, 105.0);
    EXPECT_EQ(row.Area, 10.0);
    CPeakFinderResult list;
    list.push_back_PeakItem(PeakRow(true, true));
    EXPECT_EQ(tools.Recalibrate(list, none, kNew), 100);
    EXPECT_EQ(list.GetResultRef()[0].Mass, 105.0);
}

TEST(CalibrationTools, AnnotationRowCarriesEveryMassWidthAndArea) {
    const CCalibrationTools tools;
    using Row = tagQuilFinderResult;
    Row row;
    row.Set_Mass(105.0);
    row.Set_MassMIso(104.0);
    row.Set_RightMass(106.0);
    row.Set_PatternMasses({104.0, 105.0});
    row.Set_Width(1.0);
    row.Set_Sigma(0.5);
    row.Set_TauEMG(0.25);
    row.Set_Area(10.0);
    row.Set_AreaEMG(20.0);
    row.Set_Intensity(77.0);
    row.Set_Index(9);
    // The copy is taken before the bounds are set, so one row has only its width to scale areas by
    // and the other has index bounds as well. Both must reach the same numbers.
    Row bounded = row;
    bounded.Set_StartIndex(8);
    bounded.Set_EndIndex(12);

    for (Row* r : {&row, &bounded}) {
        ASSERT_EQ(tools.Recalibrate(*r, kOld, kNew), CalibStatus::OK);
        EXPECT_NEAR(r->m_dMass, 107.0, 1e-12);
        // Mass 104 is raw 8 under the old law, and 0.6 * 8 + 101 = 105.8; the right mass 106 is
        // raw 12 and becomes 108.2.
        EXPECT_NEAR(r->m_dMassMIso, 105.8, 1e-12);
        EXPECT_NEAR(r->m_dRightMass, 108.2, 1e-12);
        EXPECT_NEAR(r->m_vPatternMasses[0], 105.8, 1e-12);
        EXPECT_NEAR(r->m_vPatternMasses[1], 107.0, 1e-12);
        EXPECT_NEAR(r->m_dWidth, 1.2, 1e-12);
        EXPECT_NEAR(r->m_dSigma, 0.6, 1e-12);
        EXPECT_NEAR(r->m_dTauEMG, 0.3, 1e-12);
        EXPECT_NEAR(r->m_dArea, 12.0, 1e-9);
        EXPECT_NEAR(r->m_dAreaEMG, 24.0, 1e-9);
        // Neither intensities nor data indices belong to the mass axis.
        EXPECT_EQ(r->m_dIntensity, 77.0);
        EXPECT_EQ(r->m_nIndex, 9);
        // An unset mass must be skipped, not converted: 0 would be raw -200 and come out as -19.
        EXPECT_FALSE(r->IsValid(Row::V_MassGauss));
        EXPECT_EQ(r->m_dMassGauss, 0.0);
    }
}

TEST(CalibrationTools, WholeResultsByClass) {
    const CCalibrationTools tools;
    CPeakFinderResult list;
    list.push_back_PeakItem(PeakRow(true, false));
    // A row without a mass must not make the whole list fail.
    tagPeakFinderResult noMass;
    noMass.Set_Width(1.0);
    list.push_back_PeakItem(noMass);
    // The cast selects the overload for the base class, so the concrete result type has to be
    // recognised at run time.
    EXPECT_EQ(tools.Recalibrate(static_cast<CResult&>(list), kOld, kNew), CalibStatus::OK);
    EXPECT_NEAR(list.GetResultRef()[0].Mass, 107.0, 1e-12);

    CStandardFinderResult standard;
    tagStandardFinderResult s;
    s.Set_Mass(105.0);
    standard.SetResult({s});
    EXPECT_EQ(tools.Recalibrate(static_cast<CResult&>(standard), kOld, kNew), CalibStatus::OK);
    EXPECT_NEAR(standard.GetResultRef()[0].Mass, 107.0, 1e-12);

    CQuilResult quil;
    tagQuilFinderResult q;
    q.Set_Mass(105.0);
    quil.SetResult({q});
    EXPECT_EQ(tools.Recalibrate(static_cast<CResult&>(quil), kOld, kNew), CalibStatus::OK);
    EXPECT_NEAR(quil.GetResultRef()[0].m_dMass, 107.0, 1e-12);

    // Fills either column-wise result, since both use the same member names. The second peak has
    // equal bounds, so its area must stay 5 while its mass, raw 100, moves from 150 to 161.
    auto columns = [](auto& sum) {
        sum.Mass = {105.0, 150.0};
        sum.Width = {1.0, 0.5};
        sum.StartIdx = {8.0, 3.0};
        sum.EndIdx = {12.0, 3.0};
        sum.Area = {10.0, 5.0};
        // Assigning the columns directly does not mark them valid, so the flags are set by hand.
        sum.MassValid = sum.WidthValid = sum.StartIdxValid = sum.EndIdxValid = sum.AreaValid = true;
    };
    CSumPeakFinderResult sum;
    CEnhSumPeakFinderResult enh;
    columns(sum);
    columns(enh);
    EXPECT_EQ(tools.Recalibrate(static_cast<CResult&>(sum), kOld, kNew), CalibStatus::OK);
    EXPECT_EQ(tools.Recalibrate(static_cast<CResult&>(enh), kOld, kNew), CalibStatus::OK);
    for (const std::vector<double>* v : {&sum.Mass, &enh.Mass}) {
        EXPECT_NEAR((*v)[0], 107.0, 1e-12);
        EXPECT_NEAR((*v)[1], 161.0, 1e-12);
    }
    // The width still scales, 0.5 * 1.2, although this peak's equal bounds keep its area fixed.
    EXPECT_NEAR(sum.Width[1], 0.6, 1e-12);
    EXPECT_NEAR(enh.Area[0], 12.0, 1e-9);
    EXPECT_EQ(enh.Area[1], 5.0); // equal bounds

    CSumPeakFinderResult empty;
    // A sum result with no columns filled reports state 108, whereas a class that has nothing to
    // recalibrate returns OK.
    EXPECT_EQ(tools.Recalibrate(static_cast<CResult&>(empty), kOld, kNew), 108);
    OtherResult other;
    EXPECT_EQ(tools.Recalibrate(other, kOld, kNew), CalibStatus::OK);
}

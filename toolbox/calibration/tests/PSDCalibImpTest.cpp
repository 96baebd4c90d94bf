/*
 * Checks a calibration in two stages: flight time becomes an apparent mass through a TOF law, and
 * a polynomial in the square root of that mass gives the fragment mass. Tof, Identity and Segment
 * build the constants; ApparentOf and LawOf repeat the two stages on their own, so expected values
 * do not come from the tested class. The tests then cover the inverse, the straight continuation
 * outside the polynomial range, the choice of that range for a falling polynomial, and the refusal
 * to fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/PSDCalibImp.h"

using namespace VEXA::QUOR;

namespace {

// The parent's TOF law: about 28 Da at index 0 and 3350 Da at index 100000.
CTOFCalibrationConstants Tof(double delay = 5000.0) {
    CTOFCalibrationConstants k;
    k.m_delay = delay;
    k.m_timebase = 0.5;
    k.c0 = 12.5;
    k.c1 = 1108033.240997230;
    k.c2 = 0.0;
    k.m_calibMode = 2;
    return k;
}

// Repeats the numbers 12.5 and 1108033.24 from Tof, so a change there has to be made here too. It
// can stay a plain square because c2 is 0.
double ApparentOf(double t) {
    return (t - 12.5) * (t - 12.5) * 1108033.240997230e-12;
}

CPSDCalibrationConstants Identity(double delay = 5000.0) {
    CPSDCalibrationConstants k;
    k.Init(Tof(delay), 20.0, 20.0, 3000.0, 0, 100000); // segment scaling 1: (0, 0, 1)
    return k;
}

CPSDCalibrationConstants Segment(const std::vector<double>& psd, double parent) {
    CPSDCalibrationConstants k;
    k.Init(Tof(), psd, 20.0, 15.0, parent, 0, 100000);
    return k;
}

// Term i carries the power i / 2, so d[2] is the linear term. With (0, 0, 1, -0.02) and x = 400
// the result is 400 - 0.02 * 8000 = 240.
double LawOf(const std::vector<double>& d, double x) {
    double m = 0.0;
    for (size_t i = 0; i < d.size(); ++i)
        m += d[i] * std::pow(x, 0.5 * static_cast<double>(i));
    return m;
}

double Relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

} // namespace

TEST(PSDCalibImp, UnitScalingIsTheInnerTofLaw) {
    const CPSDCalibrationConstants k = Identity();
    ASSERT_EQ(k.m_coefficients, (std::vector<double>{0.0, 0.0, 1.0}));
    CCalibrator cal(k);
    ASSERT_EQ(cal.GetStrategyID(), 6);
    ASSERT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    for (double x : {30.0, 100.0, 999.5, 3300.0}) {
        EXPECT_NEAR(cal.AppMassToMass(x), x, 1e-12 * x) << x;
        EXPECT_NEAR(cal.MassToAppMass(x), x, 1e-9 * x) << x;
    }
    // Index 5000 gives t = 5000 + 0.5 * 5000 = 7500 and an apparent mass of about 62.12. With unit
    // scaling that is also the fragment mass.
    for (int i : {10, 5000, 50000, 99990}) {
        const double t = cal.IndexToRaw(i);
        EXPECT_EQ(t, 5000.0 + 0.5 * i);
        EXPECT_NEAR(cal.IndexToMass(i), ApparentOf(t), 1e-9 * ApparentOf(t));
        EXPECT_NEAR(cal.MassToRaw(ApparentOf(t)), t, 1e-6);
    }
}

TEST(PSDCalibImp, FragmentMassesInvertOverTheSegment) {
    const CPSDCalibrationConstants k = Segment({0.0, 0.0, 0.05, 0.001}, 3000.0);
    CCalibrator cal(k);
    ASSERT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    std::vector<double> raw, masses, back;
    // The thirteen times up to 50400 stay within the data range of 5000 to 55000, where the
    // polynomial itself applies and not its continuation.
    for (double t = 6000.0; t < 54000.0; t += 3700.0) {
        const double m = cal.RawToMass(t);
        EXPECT_LT(Relative(m, LawOf(k.m_coefficients, ApparentOf(t))), 1e-12) << t;
        EXPECT_NEAR(cal.MassToRaw(m), t, 1e-10 * t) << t;
        raw.push_back(t);
        masses.push_back(m);
    }
    ASSERT_EQ(cal.MassToRaw(masses, back), CalibStatus::OK);
    for (size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(back[i], raw[i], 1e-10 * raw[i]);
    ASSERT_EQ(cal.RawToMass(raw, back), CalibStatus::OK);
    for (size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(back[i], masses[i], 1e-12 * masses[i]);
}

TEST(PSDCalibImp, OutsideItsRangeTheLawIsStraight) {
    const CPSDCalibrationConstants k = Segment({0.0, 0.0, 0.05, 0.001}, 3000.0);
    CPSDCalibImp imp;
    imp.SetCalibConstants(k);
    const double hi = imp.GetPolynomialUpper();
    // The polynomial range reaches 0.001 beyond the apparent mass of the last data point, so that
    // point does not fall on the boundary.
    EXPECT_NEAR(hi, ApparentOf(5000.0 + 0.5 * 100000) + 0.001, 1e-9);
    // The slope just inside the upper end: d/dx of d2 x + d3 x^(3/2).
    const double slope = k.m_coefficients[2] + 1.5 * k.m_coefficients[3] * std::sqrt(hi - 1e-6);
    EXPECT_NEAR(imp.AppMassToMass(hi + 500.0), LawOf(k.m_coefficients, hi) + 500.0 * slope, 1e-9);
    // A fragment mass beyond the law over the data range gives the nearer data end.
    EXPECT_EQ(imp.MassToAppMass(1e6), imp.GetDataUpper());
    EXPECT_EQ(imp.MassToAppMass(-5.0), imp.GetDataLower());

    // A data range that starts before the law's time offset: a negative apparent mass
    // inside the polynomial range has no fragment mass.
    CPSDCalibImp early;
    early.SetCalibConstants(Identity(0.0));
    // Makes sure that -0.0005 lies inside the polynomial range. Otherwise the straight
    // continuation would answer, and the 0.0 below would not show the case of a square root
    // without a real value.
    ASSERT_LT(early.GetPolynomialLower(), -0.0005);
    EXPECT_EQ(early.AppMassToMass(-0.0005), 0.0);
}

TEST(PSDCalibImp, AFallingPolynomialIsRangedAroundTheParent) {
    // d = (0, 0, 1, -0.02): rising up to 1111 Da, falling above; the parent is at 500 Da.
    const CPSDCalibrationConstants k = Segment({0.0, 0.0, 1.0 / 15.0, -1.0 / 150.0}, 500.0);
    // With these coefficients the slope is 1 - 0.03 * sqrt(x), which reaches zero at sqrt(x) =
    // 33.3, the 1111 Da named above.
    ASSERT_NEAR(k.m_coefficients[2], 1.0, 1e-12);
    ASSERT_NEAR(k.m_coefficients[3], -0.02, 1e-12);
    CPSDCalibImp imp;
    imp.SetCalibConstants(k);
    // The range of 300 to 600 Da ends well below the turning point, so the polynomial rises
    // throughout it and has a single inverse there.
    EXPECT_DOUBLE_EQ(imp.GetPolynomialLower(), 0.6 * 500.0);
    EXPECT_DOUBLE_EQ(imp.GetPolynomialUpper(), 1.2 * 500.0);
    // With straight continuations the law rises over the whole segment.
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OK);
    // From 600 Da the law goes on with the slope 0.265 found there, so 2000 Da maps to about 306 +
    // 1400 * 0.265 = 677. The bare polynomial would have fallen back to about 211, a value it also
    // takes at a lower mass.
    EXPECT_NEAR(imp.MassToAppMass(imp.AppMassToMass(2000.0)), 2000.0, 1e-6);
}

TEST(PSDCalibImp, DoesNotFit) {
    CCalibrator cal(Identity());
    // The refused fit also changes the status: the calibrator held valid constants before, but
    // reports NOT_CALIBRATED afterwards.
    EXPECT_FALSE(
        cal.Calibrate(std::vector<double>{6000, 7000, 8000}, std::vector<double>{100, 200, 300}));
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);

    CPSDCalibImp fresh;
    EXPECT_EQ(fresh.RawToMass(9000.0), 0.0);
    EXPECT_EQ(fresh.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
}

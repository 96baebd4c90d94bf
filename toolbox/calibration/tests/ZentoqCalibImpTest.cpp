/*
 * Checks the temperature-corrected time-of-flight calibration, partly through CCalibrator and
 * partly on CZentoqCalibImp directly. The helpers build known constants and state the mass-to-time
 * law separately, so that conversions are compared with a formula outside the calibrator. The
 * tests then follow the constants through setting, adaptation to a reference, fitting and
 * save/restore. Between these steps they read the constants back to see which ones moved. Refused
 * or unusable input is expected to leave the constants as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ZentoqCalibImp.h"

using namespace VEXA::QUOR;

namespace {

// With these defaults mass 400 gives round numbers: sqrt(400e12 / c1) is 19000, c2 adds 120 and c0
// adds 12.5, so the uncorrected time is 19132.5.
CTOFCalibrationConstants Tof(double c0 = 12.5, double c1 = 1108033.240997230, double c2 = 0.3) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return k;
}

// Measured at 25 degrees, calibrated at 22, 2 ppm per degree.
CZentoqCalibrationConstants Zentoq(const CTOFCalibrationConstants& tof = Tof(),
                                   double temperature = 25.0, double refTemperature = 22.0,
                                   double coefficient = 2.0, bool corrected = false) {
    CZentoqCalibrationConstants k;
    k.Init(tof, corrected, CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE, temperature,
           refTemperature, coefficient);
    return k;
}

// The law runs from mass to time only; the opposite direction is tested by round trips. c1 must
// not be zero.
double TimeOf(const CTOFCalibrationConstants& k, double m) {
    return std::sqrt(m * 1e12 / k.c1) + k.c2 * m + k.c0;
}

// The deviation is measured against b, so the expected value goes second and must not be zero.
double Relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

CZentoqCalibrationConstants ConstantsOf(const CCalibrator& cal) {
    CZentoqCalibrationConstants k;
    cal.GetCalibConstants(&k);
    return k;
}

} // namespace

TEST(ZentoqCalibImp, ConvertsWithTheTemperatureCorrectedTofLaw) {
    const CZentoqCalibrationConstants k = Zentoq();
    // Three degrees at 2 ppm each give f = 1.000006. c1 is multiplied by it and c2 divided, while
    // c0 stays as it is.
    const double f = 1.0 + 3.0 * 2.0 * 1e-6;
    CTOFCalibrationConstants corrected = Tof();
    corrected.c1 *= f;
    corrected.c2 /= f;

    CCalibrator cal(k);
    // A fatal check, since the conversions below mean nothing if the constants selected another
    // strategy.
    ASSERT_EQ(cal.GetStrategyID(), 8);
    ASSERT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    for (double m = 100.0; m <= 20000.0; m *= 1.5) {
        const double t = cal.MassToRaw(m);
        EXPECT_LT(Relative(t, TimeOf(corrected, m)), 1e-12) << m;
        EXPECT_LT(Relative(cal.RawToMass(t), m), 1e-10) << m;
    }
    // Index placement is the TOF axis of the embedded constants.
    EXPECT_DOUBLE_EQ(cal.IndexToRaw(100), 5000.0 + 0.5 * 100);
    // (5050.2 - 5000) / 0.5 is 100.4, so a raw value between two points must come back as index
    // 100.
    EXPECT_EQ(cal.RawToIndex(5050.2), 100);
    std::vector<double> masses{500.0, 1500.0}, raw, back;
    ASSERT_EQ(cal.MassToRaw(masses, raw), CalibStatus::OK);
    ASSERT_EQ(cal.RawToMass(raw, back), CalibStatus::OK);
    EXPECT_LT(Relative(back[1], 1500.0), 1e-10);

    // The correction is applied once, however often the constants are set.
    const CZentoqCalibrationConstants once = ConstantsOf(cal);
    cal.SetCalibConstants(once);
    // A second application of the factor would raise c1 by another 6 ppm, about 6.6, which the
    // exact comparison below would show.
    cal.SetCalibConstants(ConstantsOf(cal));
    EXPECT_EQ(ConstantsOf(cal).m_tofConstants.c1, once.m_tofConstants.c1);
    EXPECT_DOUBLE_EQ(once.m_tofConstants.c1, corrected.c1);

    // An offset of the index axis reaches the inner calibrator.
    cal.SetIndexOffset(10);
    // Index 90 plus the offset of 10 lands on point 100, hence 5050.
    EXPECT_DOUBLE_EQ(cal.IndexToRaw(90), 5000.0 + 0.5 * 100);
}

TEST(ZentoqCalibImp, AdaptationCarriesTheReferenceLawToThisTemperature) {
    // The reference was calibrated 10 degrees above this spectrum's calibration.
    CZentoqCalibrationConstants reference = Zentoq(Tof(20.0, 1.2e6, 0.25), 32.0, 32.0, 2.0);
    CCalibrator ref(reference);
    const CZentoqCalibrationConstants own = Zentoq(Tof(), 22.0, 22.0, 2.0);

    CCalibrator cal(own);
    // Mode 0 reports OK but leaves the constants alone; mode 1 below does the adaptation.
    EXPECT_EQ(cal.AdaptToReference(ref, CCalibrator::ENUM_ADAPT_MODE{0}), CalibStatus::OK);
    EXPECT_EQ(ConstantsOf(cal).m_tofConstants.c1, own.m_tofConstants.c1);

    EXPECT_EQ(cal.AdaptToReference(ref, CCalibrator::ENUM_ADAPT_MODE{1}), CalibStatus::OK);
    const CZentoqCalibrationConstants adapted = ConstantsOf(cal);
    // The factor spans the two calibrations: (32 - 22) degrees at 2 ppm give 1.00002, so c1
    // becomes 1200024, while m_rawC1 keeps the reference's 1.2e6.
    const double f = 1.0 + 20e-6;
    EXPECT_NEAR(adapted.m_tofConstants.c1, 1.2e6 * f, 1e-12 * 1.2e6);
    EXPECT_NEAR(adapted.m_tofConstants.c2, 0.25 / f, 1e-15);
    EXPECT_EQ(adapted.m_tofConstants.c0, 20.0);
    EXPECT_EQ(adapted.m_rawC1, 1.2e6);
    EXPECT_EQ(adapted.m_temperature, 32.0);
    // The data axis stays this spectrum's own.
    EXPECT_EQ(adapted.m_tofConstants.m_delay, 5000.0);
    CTOFCalibrationConstants law = adapted.m_tofConstants;
    EXPECT_LT(Relative(cal.MassToRaw(2000.0), TimeOf(law, 2000.0)), 1e-12);

    // A reference without temperature handling adapts nothing.
    CCalibrator plain(Zentoq(Tof(1.0, 2e6, 0.0), 0, 0, 0));
    CZentoqCalibrationConstants none;
    none.m_tofConstants = Tof(1.0, 2e6, 0.0);
    CCalibrator noMode(none);
    CCalibrator other(own);
    // OK is also the result when nothing was adapted, so only the constants tell the two cases
    // apart.
    EXPECT_EQ(other.AdaptToReference(noMode, CCalibrator::ENUM_ADAPT_MODE{1}), CalibStatus::OK);
    EXPECT_EQ(ConstantsOf(other).m_tofConstants.c1, own.m_tofConstants.c1);
    // A reference of another strategy has no orthogonal-TOF constants to give.
    CCalibrator tof(Tof(1.0, 2e6, 0.0));
    EXPECT_EQ(other.AdaptToReference(tof, CCalibrator::ENUM_ADAPT_MODE{1}), CalibStatus::OK);
    EXPECT_EQ(ConstantsOf(other).m_tofConstants.c1, own.m_tofConstants.c1);
}

TEST(ZentoqCalibImp, FitReproducesTheGeneratingLawAtTheReferenceTemperature) {
    const CTOFCalibrationConstants truth = Tof(15.0, 1.15e6, 0.2);
    std::vector<double> raw, masses;
    // Six exact points for three unknowns; the square roots of the masses run evenly from 20 to
    // 70.
    for (double m : {400.0, 900.0, 1600.0, 2500.0, 3600.0, 4900.0}) {
        masses.push_back(m);
        raw.push_back(TimeOf(truth, m));
    }
    CCalibrator cal(Zentoq());
    ASSERT_TRUE(cal.Calibrate(raw, masses, 2));
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    const CZentoqCalibrationConstants fitted = ConstantsOf(cal);
    // Equal temperatures make the correction factor 1, so the fitted c1 holds as it stands.
    EXPECT_EQ(fitted.m_temperature, fitted.m_refTemperature);
    EXPECT_NEAR(fitted.m_tofConstants.c1, truth.c1, 1e-6 * truth.c1);
    EXPECT_NEAR(fitted.m_tofConstants.c0, truth.c0, 1e-6);
    EXPECT_NEAR(fitted.m_tofConstants.c2, truth.c2, 1e-9);
    // The uncorrected copy is left as it was.
    EXPECT_EQ(fitted.m_rawC1, Tof().c1);
    for (size_t i = 0; i < raw.size(); ++i)
        EXPECT_LT(Relative(cal.RawToMass(raw[i]), masses[i]), 1e-9);

    // A failing inner fit changes nothing.
    CZentoqCalibImp other;
    other.SetCalibConstants(Zentoq());
    EXPECT_FALSE(other.Calibrate(std::vector<double>{}, std::vector<double>{}));
    CZentoqCalibrationConstants k;
    other.GetCalibConstants(k);
    // The freshly built set already carries the temperature factor in c1, so exact equality is the
    // right test.
    EXPECT_EQ(k.m_tofConstants.c1, Zentoq().m_tofConstants.c1);
}

TEST(ZentoqCalibImp, RawBoundsMoveOnlyTheInnerAxis) {
    CZentoqCalibImp imp;
    imp.SetCalibConstants(Zentoq());
    // The lower bound lies 2000.4 steps after the delay and snaps to point 2000, so index 0 now
    // means 6000.0. The stored m_delay must stay at 5000.
    imp.ApplyRawBounds(6000.2, 9000.0);
    EXPECT_DOUBLE_EQ(imp.IndexToRaw(0), 6000.0);
    CZentoqCalibrationConstants k;
    imp.GetCalibConstants(k);
    EXPECT_EQ(k.m_tofConstants.m_delay, 5000.0);
}

TEST(ZentoqCalibImp, UncalibratedAndForeignTargets) {
    CZentoqCalibImp fresh;
    // Zero stands for a failed conversion in both directions; the error state gives the reason.
    EXPECT_EQ(fresh.RawToMass(30000.0), 0.0);
    EXPECT_EQ(fresh.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(fresh.MassToRaw(1000.0), 0.0);

    CZentoqCalibImp imp;
    imp.SetCalibConstants(Zentoq());
    CTOFCalibrationConstants foreign;
    imp.GetCalibConstants(foreign); // another class: nothing copied
    EXPECT_EQ(foreign.c1, 0.0);

    // Save, switch and restore exchange the two sets.
    imp.SaveCalibConstants();
    CZentoqCalibrationConstants second = Zentoq(Tof(1.0, 2e6, 0.0), 22.0, 22.0, 0.0);
    imp.SetCalibConstants(second);
    // The second set gives about 22361.7 for mass 1000, the first about 30354, so the two cannot
    // be confused.
    const double t = imp.MassToRaw(1000.0);
    imp.SwitchCalibConstants();
    EXPECT_NE(imp.MassToRaw(1000.0), t);
    imp.SwitchCalibConstants();
    EXPECT_EQ(imp.MassToRaw(1000.0), t);
    // Two switches have put the first set back in the saved place; after an odd number, restoring
    // would bring back the second.
    imp.RestoreCalibConstants();
    CZentoqCalibrationConstants k;
    imp.GetCalibConstants(k);
    EXPECT_EQ(k.m_tofConstants.c1, Zentoq().m_tofConstants.c1);
}

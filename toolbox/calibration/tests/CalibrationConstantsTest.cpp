/*
 * Builds calibration constants directly, without a calibrator, and checks what the classes make of
 * them: the answer of CheckCalibData, the coefficients derived from the given ones, and the class
 * and values of a copy. Several tests keep one object, change a field or call a setter and ask
 * again, so the order of their lines matters. Expected coefficients are written out as products
 * and compared with EXPECT_DOUBLE_EQ where rounding may come in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibrationConstants.h"

using namespace VEXA::QUOR;

namespace {
// The answer of CheckCalibData for constants that pass, kept as an int so that it shares a table
// column with the CalibStatus codes.
constexpr int kValid = 1;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Leaves m_calibMode at the constructor's -1; the passing row of TofCheckTable shows that the
// check does not mind.
CTOFCalibrationConstants Tof(double delay, double timebase, double c0, double c1, double c2) {
    CTOFCalibrationConstants tof;
    tof.m_delay = delay;
    tof.m_timebase = timebase;
    tof.c0 = c0;
    tof.c1 = c1;
    tof.c2 = c2;
    return tof;
}

// A constants class that leaves the class identifier at "none".
struct NoneConstants : CCalibrationConstants {
    CCalibrationConstants* Copy() const override { return new NoneConstants(*this); }
};
} // namespace

// From the third row on a single value spoils each law. In the row with the tiny c1, c0 and c2 are
// 0, so the limits |c0| <= c1 and |c2| <= c1 hold and only the threshold can refuse it.
TEST(CalibrationConstants, TofCheckTable) {
    struct Case {
        double delay, timebase, c0, c1, c2;
        int expected;
    } cases[] = {
        {0, 0, 0, 0, 0, CalibStatus::INVALID},     // default: no time base, no c1
        {0, 1, -2, 2, 2, kValid},                  // |c0| = c1 and |c2| = c1 still pass
        {0, 1, -2.5, 2, 2, CalibStatus::INVALID},  // |c0| > c1
        {0, 1, -2, 2, 2.5, CalibStatus::INVALID},  // |c2| > c1
        {-1, 1, 0, 2, 0, CalibStatus::INVALID},    // negative delay
        {0, 1e-13, 0, 2, 0, CalibStatus::INVALID}, // time base below the threshold
        {0, 1, 0, 1e-13, 0, CalibStatus::INVALID}, // c1 below the threshold
        {kNaN, 1, 0, 2, 0, CalibStatus::INVALID},  // non-finite values never pass
        {0, kInf, 0, 2, 0, CalibStatus::INVALID},
        {0, 1, kNaN, 2, 0, CalibStatus::INVALID},
        {0, 1, 0, kInf, 0, CalibStatus::INVALID},
        {0, 1, 0, 2, kNaN, CalibStatus::INVALID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tof(c.delay, c.timebase, c.c0, c.c1, c.c2).CheckCalibData(), c.expected)
            << c.delay << " " << c.timebase << " " << c.c0 << " " << c.c1 << " " << c.c2;
    }
    CTOFCalibrationConstants fresh;
    EXPECT_EQ(fresh.m_calibMode, -1);
    EXPECT_EQ(fresh.GetClassID(), 1);
}

// For the linear law c1 = 1e-12 still passes and 0.9e-12 does not, so the threshold itself is
// allowed. For c0 there is no such margin below zero: -1e-9 is already refused.
TEST(CalibrationConstants, LinearTraplinIcrChecks) {
    struct Case {
        double c0, c1;
        int expected;
    } linear[] = {{0, 1, kValid},
                  {0, 1e-12, kValid},
                  {0, 0.9e-12, CalibStatus::INVALID},
                  {-1e-9, 1, CalibStatus::INVALID},
                  {kNaN, 1, CalibStatus::INVALID},
                  {0, kInf, CalibStatus::INVALID},
                  {kInf, 1, CalibStatus::INVALID},
                  {0, kNaN, CalibStatus::INVALID}};
    for (const Case& c : linear) {
        CLinearCalibrationConstants k;
        k.c0 = c.c0;
        k.c1 = c.c1;
        EXPECT_EQ(k.CheckCalibData(), c.expected) << c.c0 << " " << c.c1;
    }

    CTraplinCalibrationConstants trap;
    EXPECT_EQ(trap.CheckCalibData(), CalibStatus::INVALID);
    trap.c1 = 1;
    trap.m_indexPerRaw = 2;
    EXPECT_EQ(trap.CheckCalibData(), kValid);
    trap.m_indexOffset = -1;
    EXPECT_EQ(trap.CheckCalibData(), CalibStatus::INVALID);
    // Back to a valid offset first, so that the next refusal can only come from c2.
    trap.m_indexOffset = 0;
    trap.c2 = kNaN;
    EXPECT_EQ(trap.CheckCalibData(), CalibStatus::INVALID);

    CICRCalibrationConstants icr; // only the base check (and finiteness)
    EXPECT_EQ(icr.CheckCalibData(), kValid);
    icr.c1 = kInf;
    EXPECT_EQ(icr.CheckCalibData(), CalibStatus::INVALID);

    EXPECT_EQ(NoneConstants().CheckCalibData(), CalibStatus::INVALID);
    EXPECT_EQ(NoneConstants().GetClassID(), 5);
}

TEST(CalibrationConstants, CopyKeepsDynamicClassAndValues) {
    CZentoqCalibrationConstants z;
    z.m_calibMode = 2;
    z.m_tofConstants = Tof(1, 2, 3, 4, 5);
    z.m_temperature = 21.5;
    std::unique_ptr<CCalibrationConstants> copy(z.Copy());
    // The cast gives null if Copy returned only the base part; the ASSERT below then ends the test
    // before the pointer is used.
    auto* zc = dynamic_cast<CZentoqCalibrationConstants*>(copy.get());
    ASSERT_NE(zc, nullptr);
    EXPECT_EQ(zc->m_calibMode, 2);
    EXPECT_EQ(zc->m_tofConstants.c2, 5);
    EXPECT_EQ(zc->m_temperature, 21.5);
    // Never set in this test, so it also shows that fresh constants start out marked as corrected.
    EXPECT_TRUE(zc->m_tempCorrected);
}

TEST(CalibrationConstants, PsdModes) {
    const CTOFCalibrationConstants tof = Tof(0, 1, 0, 2, 0);

    CPSDCalibrationConstants scaling; // mode 3 with a reference voltage of 0
    EXPECT_EQ(scaling.m_calibMode, 0);
    // The Init form without a coefficient vector selects mode 3. Its coefficient is a quotient
    // with the reference voltage below the line, so for 0 none is made and the check fails.
    scaling.Init(tof, 0.0, 10.0, 1000.0, 1, 5);
    EXPECT_EQ(scaling.Get_PSDMode(), 3);
    EXPECT_TRUE(scaling.m_coefficients.empty());
    EXPECT_EQ(scaling.CheckCalibData(), CalibStatus::INVALID);
    scaling.Set_USegment(99.0); // mode 3 ignores it, not even storing the voltage
    EXPECT_EQ(scaling.m_uSegment, 10.0);

    CPSDCalibrationConstants s3;
    s3.Init(tof, 20.0, 10.0, 1000.0, 1, 5);
    // 0.5 is segment voltage over reference voltage, 10 / 20; the parent mass of 1000 does not
    // enter.
    EXPECT_EQ(s3.m_coefficients, (std::vector<double>{0, 0, 0.5}));
    EXPECT_EQ(s3.CheckCalibData(), kValid);

    // Mode 1: element i = r^(1 - i/2) * psd[i] * uSegment with r = mParent / uReference.
    CPSDCalibrationConstants s1;
    // r = 16 / 4 = 4, so the powers r, r^(1/2) and 1 are 4, 2 and 1, and the coefficients become
    // 8, 8 and 6.
    s1.Init(tof, {1.0, 2.0, 3.0}, 4.0, 2.0, 16.0, 2, 7);
    ASSERT_EQ(s1.m_coefficients.size(), 3u);
    EXPECT_DOUBLE_EQ(s1.m_coefficients[0], 4.0 * 1.0 * 2.0);
    EXPECT_DOUBLE_EQ(s1.m_coefficients[1], 2.0 * 2.0 * 2.0);
    EXPECT_DOUBLE_EQ(s1.m_coefficients[2], 1.0 * 3.0 * 2.0);
    // The setter has to derive the coefficients again: r = 64 / 4 and the first one grows from 8
    // to 32.
    s1.Set_MParent(64.0); // r = 16
    EXPECT_DOUBLE_EQ(s1.m_coefficients[0], 16.0 * 2.0);
    CTOFCalibrationConstants tofOut;
    std::vector<double> psdOut;
    double uRef, uSeg, mPar;
    int first, last;
    s1.Get_Data(tofOut, psdOut, uRef, uSeg, mPar, first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(mPar, 64.0);

    // Mode 2 with the segment voltage at the reference: the OCP terms play no part.
    CPSDCalibrationConstants s2;
    // The parent mass ratio is 100 / 25 = 4, which gives the factors 4 and 2. The voltages differ
    // by 1e-11, so the test for equal voltages must have a tolerance; otherwise the terms 5 and 7
    // would come in.
    s2.Init(tof, {1.0, 1.0}, {5.0, 7.0}, 3.0, 3.0 + 1e-11, 100.0, 25.0, 0, 0);
    ASSERT_EQ(s2.m_coefficients.size(), 2u);
    EXPECT_DOUBLE_EQ(s2.m_coefficients[0], 4.0 * (3.0 + 1e-11));
    EXPECT_DOUBLE_EQ(s2.m_coefficients[1], 2.0 * (3.0 + 1e-11));
    // Mode 2 refuses a calibration parent mass of 0 without touching anything.
    CPSDCalibrationConstants before = s2;
    s2.Init(tof, {9.0}, {9.0}, 1.0, 1.0, 1.0, 0.0, 0, 0);
    EXPECT_EQ(s2.m_coefficients, before.m_coefficients);
    // Still the 3.0 of the first Init, not the 1.0 just passed: the refusal comes before any
    // member is written.
    EXPECT_EQ(s2.m_uReference, 3.0);

    s3.m_coefficients[2] = kNaN;
    EXPECT_EQ(s3.CheckCalibData(), CalibStatus::INVALID);
}

TEST(CalibrationConstants, VrekScaling) {
    CVREKCalibrationConstants v;
    v.Set_CalibData({1.0, 2.0, 3.0}, 1000.0, 10.0, 900.0);
    EXPECT_EQ(v.CheckCalibData(), CalibStatus::INVALID); // no measurement data yet
    v.Set_MeasData(Tof(0, 1, 0, 2, 0), 16000.0, 0.25);
    EXPECT_TRUE(v.m_rangeUnset);
    // The order is the number of coefficients less one.
    EXPECT_EQ(v.m_order, 2u);
    // s0 = 16, q = (1/16)^(1/4) = 0.5.
    EXPECT_DOUBLE_EQ(v.m_scaledCoefficients[0], 16.0);
    EXPECT_DOUBLE_EQ(v.m_scaledCoefficients[1], 16.0);
    // Coefficient i is a_i * s0 * q^i, here 3 * 16 * 0.25 = 12. In the one before, the 2 and q =
    // 0.5 cancel, which leaves 16 again.
    EXPECT_DOUBLE_EQ(v.m_scaledCoefficients[2], 12.0);
    double corr = 0;
    v.Get_TimeCorr(corr);
    EXPECT_EQ(corr, 0.25);
    EXPECT_EQ(v.CheckCalibData(), kValid);
}

TEST(CalibrationConstants, ZentoqTemperatureCorrection) {
    const CTOFCalibrationConstants tof = Tof(0, 1, 0.5, 4.0, 1.0);
    // f = (30 - 20) * 2 * 1e-6 + 1
    const double f = 1.0 + 20e-6;

    CZentoqCalibrationConstants corrected;
    // The flag true says that c1 and c2 already contain the factor f, so the raw values are found
    // by undoing it: c1 / f and c2 * f.
    corrected.Init(tof, true, CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE, 30, 20, 2);
    EXPECT_EQ(corrected.m_tofConstants.c1, 4.0); // the law it was given stays
    EXPECT_DOUBLE_EQ(corrected.m_rawC1, 4.0 / f);
    EXPECT_DOUBLE_EQ(corrected.m_rawC2, 1.0 * f);

    CZentoqCalibrationConstants raw;
    // With false the same numbers count as raw, and Init applies f itself; the raw c1 must stay
    // exactly 4.0.
    raw.Init(tof, false, CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE, 30, 20, 2);
    EXPECT_DOUBLE_EQ(raw.m_tofConstants.c1, 4.0 * f);
    EXPECT_DOUBLE_EQ(raw.m_tofConstants.c2, 1.0 / f);
    EXPECT_TRUE(raw.m_tempCorrected);
    EXPECT_EQ(raw.m_rawC1, 4.0);
    EXPECT_EQ(raw.CheckCalibData(), kValid);
}

TEST(CalibrationConstants, WqhData) {
    // Without coefficients there is nothing to apply, so the use flag stays off whether it is
    // asked for in the constructor or through the setter.
    CWQHData empty({}, 1.0, 2.0, 0.0, 10.0, true);
    EXPECT_EQ(empty.Order, 0u);
    EXPECT_FALSE(empty.bUse);
    empty.SetWQHUse(true);
    EXPECT_FALSE(empty.GetWQHUse());

    CWQHData data({0.1, 0.2, 0.3}, 0, 0, 100.0, 200.0, false);
    EXPECT_EQ(data.Order, 2u);
    data.SetWQHUse(true);
    EXPECT_TRUE(data.GetWQHUse());
    EXPECT_EQ(data.CheckCalibData(), kValid);
    data.maxMass = 50.0; // range upside down
    EXPECT_EQ(data.CheckCalibData(), CalibStatus::INVALID);
    // The range is put right again so that only the NaN can fail the last check.
    data.maxMass = 200.0;
    data.vCoeff[1] = kNaN;
    EXPECT_EQ(data.CheckCalibData(), CalibStatus::INVALID);
}

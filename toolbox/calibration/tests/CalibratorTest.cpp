#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/CalibratorImp.h"

using namespace VEXA::QUOR;

namespace {

CLinearCalibrationConstants Linear(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    return k;
}

// mass = 0.5 * raw + 100, raw = index.
CCalibrator LinearCalibrator(double c0 = 100.0, double c1 = 0.5) {
    CCalibrator cal(4);
    cal.SetCalibConstants(Linear(c0, c1));
    return cal;
}

struct NoneConstants : CCalibrationConstants {
    CCalibrationConstants* Copy() const override { return new NoneConstants(*this); }
};

// Claims the linear strategy's class without being its constants: the strategy's type
// conversion throws.
struct ImpostorConstants : CCalibrationConstants {
    CCalibrationConstants* Copy() const override { return new ImpostorConstants(*this); }
    int32_t GetClassID() const override { return CCalibrator::STRATEGY_LINEAR; }
};
} // namespace

TEST(Calibrator, AnExceptionStopsInTheCalibratorAsState101) {
    CCalibrator cal = LinearCalibrator();
    cal.SetCalibConstants(ImpostorConstants());
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::EXCEPTION);
    // The calibrator goes on with the constants it had once the state is cleared.
    cal.ClearCalibrationError();
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    EXPECT_DOUBLE_EQ(cal.RawToMass(10.0), 105.0);
    std::vector<double> masses;
    EXPECT_EQ(cal.IndexToMass(std::vector<int>{0, 2}, masses), CalibStatus::OK);
    EXPECT_EQ(masses, (std::vector<double>{100.0, 101.0}));
}

TEST(Calibrator, FreshCalibratorIsUnusableUntilConstantsAreSet) {
    for (int id : {1, 2, 3, 4, 6, 7, 8}) {
        CCalibrator cal(id);
        EXPECT_EQ(cal.GetStrategyID(), id);
        EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::NOT_CALIBRATED) << id;
        EXPECT_EQ(cal.RawToMass(1000.0), 0.0) << id;
        EXPECT_EQ(cal.IndexToMass(3), 0.0) << id;
        EXPECT_EQ(cal.CalcErrorInPPM(1.0, 500.0), std::ldexp(1.0, 1023)) << id;
    }
    CCalibrator cal = LinearCalibrator();
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    EXPECT_DOUBLE_EQ(cal.RawToMass(10.0), 105.0);
    EXPECT_DOUBLE_EQ(cal.IndexToMass(10), 105.0);
    EXPECT_DOUBLE_EQ(cal.MassToDIndex(107.5), 15.0);
    EXPECT_EQ(cal.MassToIndex(107.6), 15); // 15.2 rounds to 15
    EXPECT_TRUE(cal.GetCalibrationStatus());
}

TEST(Calibrator, EveryStrategyIdentifierHasItsLaw) {
    // Constants of every class make a calibrator of the strategy that understands them.
    CICRCalibrationConstants icr;
    icr.c1 = 2;
    icr.c2 = 1e8;
    icr.m_calibMode = 0;
    icr.m_numPoints = 100;
    icr.m_rawSpan = 1e5;
    ASSERT_EQ(icr.CheckCalibData(), CalibStatus::OK);
    CCalibrator cal(icr);
    EXPECT_EQ(cal.GetStrategyID(), 3);
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    EXPECT_DOUBLE_EQ(cal.RawToMass(5e4), 1e8 / (5e4 + 2));
    std::unique_ptr<CCalibrationConstants> back(cal.GetCalibConstants());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetClassID(), 3);
    std::unique_ptr<CCalibratorImp> strategy(cal.GetStrategy());
    EXPECT_NE(strategy, nullptr);
    // 5 and numbers outside the table have none.
    CCalibrator none(5);
    EXPECT_EQ(none.GetStrategy(), nullptr);
    std::vector<double> masses;
    EXPECT_EQ(none.IndexToMass(0, 2, masses), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(masses, (std::vector<double>{0, 0, 0}));
}

TEST(Calibrator, ConstantsSwitchTheStrategy) {
    CCalibrator cal(1);
    cal.SetIndexLimits(3, 8);
    cal.SetCalibConstants(Linear(100.0, 0.5));
    EXPECT_EQ(cal.GetStrategyID(), 4);
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    // The limits are open again: nothing is clipped.
    EXPECT_EQ(cal.RawToIndex(1.0), 1);
    EXPECT_EQ(cal.RawToIndex(20.0), 20);

    cal.SetCalibConstants(NoneConstants());
    EXPECT_EQ(cal.GetStrategyID(), 5);
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);

    // Invalid constants are taken, and the state says so.
    CCalibrator bad(4);
    bad.SetCalibConstants(Linear(-1.0, 0.5));
    EXPECT_EQ(bad.GetCalibrationError(), CalibStatus::INVALID);
    std::unique_ptr<CCalibrationConstants> back(bad.GetCalibConstants());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<CLinearCalibrationConstants&>(*back).c0, -1.0);
}

TEST(Calibrator, SetStrategyWithInvalidIdentifierKeepsIdentifier) {
    CCalibrator cal = LinearCalibrator();
    cal.SetStrategy(9);
    EXPECT_EQ(cal.GetStrategyID(), 4);
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(cal.RawToMass(10.0), 0.0);
    cal.SetStrategy(5);
    EXPECT_EQ(cal.GetStrategyID(), 5);
}

TEST(Calibrator, IndexLimitsClipIndexResults) {
    CCalibrator cal = LinearCalibrator();
    // Open limits are INT_MIN / INT_MAX: even extreme raw values come back unclipped
    // (saturated to the 32-bit range, never wrapped).
    EXPECT_EQ(cal.RawToIndex(-1e12), INT_MIN);
    EXPECT_EQ(cal.RawToIndex(1e12), INT_MAX);

    cal.SetIndexLimits(10, -1);
    EXPECT_EQ(cal.RawToIndex(3.0), 10);
    EXPECT_EQ(cal.RawToIndex(1e12), INT_MAX);
    EXPECT_EQ(cal.RawToDIndex(2.5), 10.0);
    EXPECT_EQ(cal.MassToIndex(100.0), 10); // mass to raw 0, then clipped

    cal.SetIndexLimits(-5, 20);
    EXPECT_EQ(cal.RawToIndex(-7.0), -6); // raw + 0.5 truncated toward zero
    EXPECT_EQ(cal.RawToIndex(25.0), 20);
    EXPECT_DOUBLE_EQ(cal.RawToDIndex(20.25), 20.0);
    std::vector<int> idx;
    EXPECT_EQ(cal.RawToIndex({-3.0, 4.4, 30.0}, idx), CalibStatus::OK);
    EXPECT_EQ(idx, (std::vector<int>{-2, 4, 20}));

    cal.SetIndexLimits(-1, INT_MAX); // both open again
    EXPECT_EQ(cal.RawToIndex(25.0), 25);
}

TEST(Calibrator, VectorConversions) {
    CCalibrator cal = LinearCalibrator();
    std::vector<double> masses;
    EXPECT_EQ(cal.IndexToMass(7, 3, masses), CalibStatus::OK);
    EXPECT_EQ(masses, (std::vector<double>{101.5, 102.0, 102.5, 103.0, 103.5}));

    std::vector<double> d;
    EXPECT_EQ(cal.MassToDIndex({100.0, 101.25}, d), CalibStatus::OK);
    EXPECT_EQ(d, (std::vector<double>{0.0, 2.5}));
    std::vector<double> back;
    EXPECT_EQ(cal.DIndexToMass(d, back), CalibStatus::OK);
    EXPECT_EQ(back, (std::vector<double>{100.0, 101.25}));

    std::vector<double> ppm;
    EXPECT_EQ(cal.CalcErrorInPPM(std::vector<double>{10.0, 20.0},
                                 std::vector<double>{105.0, 110.011}, ppm),
              CalibStatus::OK);
    ASSERT_EQ(ppm.size(), 2u);
    EXPECT_DOUBLE_EQ(ppm[0], 0.0);
    EXPECT_NEAR(ppm[1], (110.0 - 110.011) / 110.011 * 1e6, 1e-9);
}

TEST(Calibrator, ConversionFailureIsStickyAndStopsStateGuardedOperations) {
    // A negative slope: the constants check fails (109); after the error is cleared the
    // calibrator converts raw to mass, but the mass-to-raw step of the strategy fails.
    CCalibrator cal = LinearCalibrator(100.0, -0.5);
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::INVALID);
    cal.ClearCalibrationError();
    ASSERT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    EXPECT_DOUBLE_EQ(cal.RawToMass(10.0), 95.0);

    std::vector<int> idx;
    EXPECT_EQ(cal.MassToIndex(std::vector<double>{90.0, 95.0}, idx), CalibStatus::IMPOSSIBLE);
    EXPECT_EQ(idx, (std::vector<int>{0, 0}));
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    // State-guarded operations now refuse without asking the strategy.
    EXPECT_EQ(cal.IndexToRaw(7), 0.0);
    std::vector<double> raw;
    EXPECT_EQ(cal.IndexToRaw(std::vector<int>{1, 2}, raw), CalibStatus::IMPOSSIBLE);
    EXPECT_EQ(raw, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(cal.CalcErrorInPPM(1.0, 100.0), std::ldexp(1.0, 1023));
    // Implementation-guarded ones still work.
    EXPECT_DOUBLE_EQ(cal.RawToMass(10.0), 95.0);

    cal.SetCalibConstants(Linear(100.0, 0.5));
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    EXPECT_EQ(cal.IndexToRaw(7), 7.0);
}

TEST(Calibrator, FitStates) {
    // A refused plain raw-value fit leaves state 100 ...
    CCalibrator cal = LinearCalibrator();
    EXPECT_FALSE(cal.Calibrate(std::vector<double>{}, std::vector<double>{}));
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(cal.RawToMass(10.0), 0.0);
    // ... a refused mode fit leaves state 1.
    CCalibrator withMode = LinearCalibrator();
    EXPECT_FALSE(
        withMode.Calibrate(CCalibrator::CALIB_PLAIN, std::vector<double>{}, std::vector<double>{}));
    EXPECT_EQ(withMode.GetCalibrationError(), CalibStatus::OK);
    // A fit the strategy refuses for a reason of its own leaves 100 as well.
    CCalibrator zero(4);
    EXPECT_FALSE(zero.Calibrate(std::vector<double>{0.0}, std::vector<double>{100.0}));
    EXPECT_EQ(zero.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);

    CCalibrator fit(4);
    EXPECT_TRUE(fit.Calibrate(std::vector<int>{10, 30}, std::vector<double>{105.0, 115.0}));
    EXPECT_EQ(fit.GetCalibrationError(), CalibStatus::OK);
    double c0, c1, c2;
    int mode;
    fit.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_DOUBLE_EQ(c0, 100.0);
    EXPECT_DOUBLE_EQ(c1, 0.5);
    EXPECT_EQ(c2, 0.0);

    // The fit with a calibration mode records the mode.
    EXPECT_TRUE(fit.CalibrateDIndex(std::vector<double>{2.0, 4.0, 6.0},
                                    std::vector<double>{102.0, 104.0, 106.0}, 2));
    fit.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(mode, 2);
    EXPECT_NEAR(c0, 100.0, 1e-12);
    EXPECT_NEAR(c1, 1.0, 1e-12);
}

TEST(Calibrator, CopiesAreDeep) {
    CCalibrator original = LinearCalibrator();
    original.SetIndexLimits(2, 40);
    original.SetIndexOffset(3);
    CCalibrator copy(original);
    CCalibrator assigned(1);
    assigned = original;

    original.SetMainCalibConstants(0.0, 2.0, 0.0, 0);
    original.SetIndexLimits(-1, -1);
    EXPECT_DOUBLE_EQ(original.RawToMass(10.0), 20.0);

    for (const CCalibrator* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetStrategyID(), 4);
        EXPECT_EQ(c->GetCalibrationError(), CalibStatus::OK);
        EXPECT_DOUBLE_EQ(c->RawToMass(10.0), 105.0);
        EXPECT_EQ(c->GetIndexOffset(), 3);
        EXPECT_DOUBLE_EQ(c->IndexToRaw(0), 3.0);
        EXPECT_EQ(c->RawToIndex(100.0), 40);
        EXPECT_EQ(c->RawToIndex(0.0), 2);
    }

    // The error state travels with the copy.
    CCalibrator failed = LinearCalibrator(-5.0, 1.0);
    CCalibrator failedCopy(failed);
    EXPECT_EQ(failedCopy.GetCalibrationError(), CalibStatus::INVALID);
    CCalibrator none(5);
    CCalibrator noneCopy(none);
    EXPECT_EQ(noneCopy.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(noneCopy.GetStrategy(), nullptr);

    std::unique_ptr<CCalibratorImp> clone(copy.GetStrategy());
    ASSERT_NE(clone, nullptr);
    EXPECT_DOUBLE_EQ(clone->RawToMass(10.0), 105.0);
}

TEST(Calibrator, SaveRestoreSwitch) {
    CCalibrator cal = LinearCalibrator();
    cal.SaveCalibConstants();
    cal.SetMainCalibConstants(1.0, 2.0, 0.0, 0);
    EXPECT_DOUBLE_EQ(cal.RawToMass(1.0), 3.0);
    cal.SwitchCalibConstants();
    EXPECT_DOUBLE_EQ(cal.RawToMass(1.0), 100.5);
    CLinearCalibrationConstants saved;
    cal.GetSavedCalibConstants(&saved);
    EXPECT_EQ(saved.c1, 2.0);
    cal.RestoreCalibConstants();
    EXPECT_DOUBLE_EQ(cal.RawToMass(1.0), 3.0);
    // A target of another class receives nothing.
    CTOFCalibrationConstants tof;
    cal.GetCalibConstants(&tof);
    EXPECT_EQ(tof.c1, 0.0);
}

TEST(Calibrator, IndexWidthToMassStartsTheWindowAtIndexZero) {
    // A high-precision correction makes the mass axis non-linear, so where the window
    // lies matters: precise mass M of raw t solves M + 1e-3 M^2 = 10 + t.
    CCalibrator cal = LinearCalibrator(10.0, 1.0);
    cal.SetWQHData(CWQHData({0.0, 0.0, 1e-3}, 0.0, 0.0, 0.0, 1000.0, true));
    ASSERT_TRUE(cal.WQH_IsSet());
    cal.SetWQHUse(true);
    ASSERT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    auto precise = [](double t) { return (-1.0 + std::sqrt(1.0 + 4e-3 * (10.0 + t))) / 2e-3; };
    EXPECT_NEAR(cal.IndexToMass(0), precise(0), 1e-7);

    double width = 0.0;
    EXPECT_EQ(cal.IndexWidthToMass(precise(0), 4.0, width), CalibStatus::OK);
    EXPECT_NEAR(width, precise(4) - precise(0), 1e-7);
    EXPECT_GT(std::fabs(width - (precise(2) - precise(-2))), 1e-3);

    // Away from index 0 the window is centred on the mass.
    EXPECT_EQ(cal.IndexWidthToMass(precise(10), 4.0, width), CalibStatus::OK);
    EXPECT_NEAR(width, precise(12) - precise(8), 1e-7);

    CCalibrator fresh(4);
    EXPECT_EQ(fresh.IndexWidthToMass(100.0, 4.0, width), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(width, 0.0);
}

TEST(Calibrator, HighPrecisionDataWithOneCoefficient) {
    CCalibrator cal = LinearCalibrator(100.0, 1.0);
    cal.SetWQHData(CWQHData({0.5}, 0.0, 0.0, 100.0, 200.0, true));
    std::unique_ptr<CWQHData> stored(cal.GetWQHData());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->vCoeff, (std::vector<double>{0.5, 0.0}));
    EXPECT_TRUE(cal.GetWQHUse());
    EXPECT_DOUBLE_EQ(cal.PreciseMassToMass(150.0), 150.5);
    EXPECT_NEAR(cal.MassToPreciseMass(150.5), 150.0, 1e-8);
    // Outside the range the correction fades out: 0.5 * exp(-1) one Da above it.
    EXPECT_NEAR(cal.PreciseMassToMass(201.0), 201.0 + 0.5 * std::exp(-1.0), 1e-12);
    // A mass whose inverse lies further than the search half-width stays as it is.
    cal.SetWQHData(CWQHData({5.0}, 0.0, 0.0, 100.0, 200.0, true));
    EXPECT_DOUBLE_EQ(cal.MassToPreciseMass(150.0), 150.0);
}

TEST(Calibrator, MassWidthToIndex) {
    CCalibrator cal = LinearCalibrator(); // 2 points per Da
    double x = 0.0;
    EXPECT_EQ(cal.MassWidthToIndex(150.0, 2.0, x), CalibStatus::OK);
    EXPECT_DOUBLE_EQ(x, 4.0);
    // Below the mass of index 0 the window is re-centred on it.
    EXPECT_EQ(cal.MassWidthToIndex(50.0, 1.0, x), CalibStatus::OK);
    EXPECT_DOUBLE_EQ(x, 2.0);

    cal.SetIndexLimits(10, 50); // masses 105 .. 125
    struct Case {
        double mass, width, expected;
    } cases[] = {
        {115.0, 4.0, 8.0},              // inside
        {106.0, 4.0, 8.0},              // sticks out below: moved to start at 105
        {124.0, 4.0, 8.0},              // sticks out above: moved to end at 125
        {115.0, 30.0, 30.0 * 39 / 20.0} // wider than the whole range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cal.MassWidthToIndex(c.mass, c.width, x), CalibStatus::OK);
        EXPECT_DOUBLE_EQ(x, c.expected) << c.mass << " " << c.width;
    }
    EXPECT_EQ(cal.MassWidthToIndex(115.0, 0.0, x), CalibStatus::OK);
    EXPECT_EQ(x, 1.0); // an empty window counts as one point
}

TEST(Calibrator, MassWidthToIndexEndsForDegenerateCalibrators) {
    double x = -1.0;
    CCalibrator fresh(4); // every conversion gives 0
    EXPECT_EQ(fresh.MassWidthToIndex(500.0, 1.0, x), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(x, 0.0);

    CCalibrator none(5);
    EXPECT_EQ(none.MassWidthToIndex(500.0, 1.0, x), CalibStatus::NOT_CALIBRATED);

    CCalibrator cal = LinearCalibrator();
    EXPECT_EQ(cal.MassWidthToIndex(500.0, 0.0, x), CalibStatus::OK);
    EXPECT_EQ(x, 0.0);
}

TEST(Calibrator, ApplyRawBoundsAndOffset) {
    CCalibrator cal = LinearCalibrator(0.0, 1.0);
    cal.ApplyRawBounds(12.7, 99.0);
    EXPECT_DOUBLE_EQ(cal.RawToMass(0.0), 12.0);
    cal.ApplyRawBounds(-3.0, 99.0);
    EXPECT_DOUBLE_EQ(cal.RawToMass(0.0), 0.0);

    cal.SetIndexOffset(5);
    EXPECT_EQ(cal.GetIndexOffset(), 5);
    EXPECT_DOUBLE_EQ(cal.IndexToRaw(0), 5.0);
    EXPECT_EQ(cal.RawToIndex(5.0), 0);

    CCalibrator none(5);
    none.SetIndexOffset(5);
    EXPECT_EQ(none.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
}

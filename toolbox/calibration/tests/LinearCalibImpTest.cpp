/*
 * Checks the straight-line calibration m = c0 + c1 * t: conversions, index handling, fits, raw
 * bounds and error statistics. Calibrated supplies a strategy with known constants, while the fit
 * tests mostly start from a fresh one and read the result back through GetMainCalibConstants.
 * Status codes are compared as plain numbers: 1 follows a successful fit, 100 means there is
 * nothing to work with, 102 rejects the input, 103 marks a failed computation and 109 warns of a
 * negative slope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "toolbox/calibration/LinearCalibImp.h"

using namespace VEXA::QUOR;

namespace {
// Returns the strategy by value, so each test works on its own object and a status left by one
// cannot reach another.
CLinearCalibImp Calibrated(double c0, double c1) {
    CLinearCalibImp imp;
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    imp.SetCalibConstants(k);
    return imp;
}
} // namespace

TEST(LinearCalibImp, FreshStrategyConvertsNothing) {
    CLinearCalibImp imp;
    EXPECT_EQ(imp.RawToMass(10.0), 0.0);
    EXPECT_EQ(imp.GetCalibrationError(), 100);
    EXPECT_FALSE(imp.GetCalibrationStatus());
    // Starts with one element, so the empty result proves that the call clears old output when it
    // cannot convert.
    std::vector<double> ppm{1.0};
    imp.CalcErrorInPPM(std::vector<double>{1.0, 2.0}, std::vector<double>{3.0, 4.0}, ppm);
    EXPECT_TRUE(ppm.empty());
}

TEST(LinearCalibImp, ConversionsAndFailures) {
    CLinearCalibImp imp = Calibrated(100.0, 0.5);
    EXPECT_DOUBLE_EQ(imp.RawToMass(10.0), 105.0);
    EXPECT_DOUBLE_EQ(imp.MassToRaw(105.0), 10.0);
    // Rounds to the nearest index, with a half going up.
    EXPECT_EQ(imp.RawToIndex(10.49), 10);
    EXPECT_EQ(imp.RawToIndex(10.5), 11);
    imp.SetIndexOffset(5);
    EXPECT_EQ(imp.IndexToRaw(0), 5.0);
    EXPECT_EQ(imp.DIndexToRaw(0.25), 5.25);
    EXPECT_EQ(imp.RawToIndex(5.0), 0);
    // The fractional index is not held at 0: raw 4 lies one step before the offset of 5 and gives
    // -1.
    EXPECT_EQ(imp.RawToDIndex(4.0), -1.0);

    // A negative slope is flagged with 109 as soon as it is set, yet raw to mass still works: 100
    // - 0.5 * 10 = 95. The way back is refused with 0 and 103, although raw 10 would solve it.
    CLinearCalibImp negative = Calibrated(100.0, -0.5);
    EXPECT_EQ(negative.GetCalibrationError(), 109);
    EXPECT_DOUBLE_EQ(negative.RawToMass(10.0), 95.0);
    EXPECT_EQ(negative.MassToRaw(95.0), 0.0);
    EXPECT_EQ(negative.GetCalibrationError(), 103);

    // With slope 0 even raw to mass is refused, unlike the negative slope above.
    CLinearCalibImp flat = Calibrated(100.0, 0.0);
    EXPECT_EQ(flat.RawToMass(10.0), 0.0);
    EXPECT_EQ(flat.GetCalibrationError(), 103);

    // The vector form carries on past failing elements and returns the state after them.
    std::vector<double> raw;
    EXPECT_EQ(negative.MassToRaw(std::vector<double>{1.0, 2.0, 3.0}, raw), 103);
    // A failed element leaves 0.0 in its place, so the output keeps the length of the input.
    EXPECT_EQ(raw, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(LinearCalibImp, Fits) {
    // One point: c0 stays, c1 = m / (t - c0).
    CLinearCalibImp one = Calibrated(10.0, 1.0);
    EXPECT_TRUE(one.Calibrate(std::vector<double>{30.0}, std::vector<double>{50.0}));
    EXPECT_DOUBLE_EQ(one.RawToMass(30.0), 10.0 + 2.5 * 30.0);

    CLinearCalibImp zero;
    EXPECT_FALSE(zero.Calibrate(std::vector<double>{0.0}, std::vector<double>{50.0}));
    EXPECT_EQ(zero.GetCalibrationError(), 103);

    // Raw values and masses are paired by position, so unequal lengths are rejected before any
    // fit.
    CLinearCalibImp mismatch;
    EXPECT_FALSE(mismatch.Calibrate(std::vector<double>{1.0, 2.0}, std::vector<double>{50.0}));
    EXPECT_EQ(mismatch.GetCalibrationError(), 102);

    // Empty input reports 100, the same code as a strategy that was never calibrated.
    CLinearCalibImp empty;
    EXPECT_FALSE(empty.Calibrate(std::vector<double>{}, std::vector<double>{}));
    EXPECT_EQ(empty.GetCalibrationError(), 100);

    // Two points: the line through them.
    CLinearCalibImp two;
    // The slope is (250 - 150) / (300 - 100) = 0.5 and the offset 150 - 0.5 * 100 = 100.
    EXPECT_TRUE(
        two.Calibrate(std::vector<double>{100.0, 300.0}, std::vector<double>{150.0, 250.0}));
    EXPECT_EQ(two.GetCalibrationError(), 1);
    double c0, c1, c2;
    int mode;
    two.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_DOUBLE_EQ(c0, 100.0);
    EXPECT_DOUBLE_EQ(c1, 0.5);

    // Many points: least squares, checked against the normal equations solved here.
    std::mt19937 rng(7);
    // The noise keeps the points off a common line, so a fit through just two of them would miss
    // the least squares result. The fixed seed repeats the same points on every run.
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> t, m;
    for (int i = 0; i < 50; ++i) {
        t.push_back(10.0 * i);
        m.push_back(200.0 + 0.25 * t.back() + noise(rng));
    }
    double st = 0, sm = 0, stt = 0, stm = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        st += t[i];
        sm += m[i];
        stt += t[i] * t[i];
        stm += t[i] * m[i];
    }
    const double n = static_cast<double>(t.size());
    // The divisor is the spread of t around its mean. It is above zero here because the raw values
    // run from 0 to 490.
    const double slope = (stm - st * sm / n) / (stt - st * st / n);
    const double offset = (sm - slope * st) / n;
    CLinearCalibImp many;
    EXPECT_TRUE(many.Calibrate(t, m));
    many.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_NEAR(c0, offset, 1e-9);
    EXPECT_NEAR(c1, slope, 1e-12);

    // Coinciding raw values determine no line: refused with 102, the constants stay
    // (two identical references used to divide by their zero difference).
    for (const auto& [raw, masses] :
         std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{5.0, 5.0, 5.0}, {1.0, 2.0, 3.0}},
             {{5.0, 5.0}, {1.0, 2.0}},
             {{5.0, 5.0}, {7.0, 7.0}}}) {
        // In all three cases the raw values have no spread, so the slope would need a division by
        // zero. The start values 3 and 2 make it visible that a refused fit writes nothing.
        CLinearCalibImp degenerate = Calibrated(3.0, 2.0);
        EXPECT_FALSE(degenerate.Calibrate(raw, masses)) << raw.size();
        EXPECT_EQ(degenerate.GetCalibrationError(), 102);
        degenerate.GetMainCalibConstants(c0, c1, c2, mode);
        EXPECT_EQ(c0, 3.0);
        EXPECT_EQ(c1, 2.0);
        EXPECT_DOUBLE_EQ(degenerate.RawToMass(10.0), 23.0); // still converts with them
    }
}

TEST(LinearCalibImp, ApplyRawBoundsAndMainConstants) {
    CLinearCalibImp imp = Calibrated(0.0, 1.0);
    // The first bound becomes c0, cut down to a whole number: 12.7 gives 12. A negative bound is
    // held at 0, as the second call shows.
    imp.ApplyRawBounds(12.7, 0.0);
    double c0, c1, c2;
    int mode;
    imp.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c0, 12.0);
    imp.ApplyRawBounds(-3.0, 50.0);
    imp.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c0, 0.0);

    // The mode is stored as given, with no range check, unlike the type of the ICR strategy.
    imp.SetMainCalibConstants(3.0, 2.0, 7.0, 42);
    imp.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c0, 3.0);
    EXPECT_EQ(c1, 2.0);
    EXPECT_EQ(c2, 0.0); // the third constant is always 0
    EXPECT_EQ(mode, 42);
}

TEST(LinearCalibImp, Statistics) {
    CLinearCalibImp imp = Calibrated(0.0, 1.0);
    // A reference of 0 returns 0 instead of dividing by it.
    EXPECT_EQ(imp.CalcErrorInPPM(100.0, 0.0), 0.0);
    EXPECT_NEAR(imp.CalcErrorInPPM(100.01, 100.0), 100.0, 1e-9);
    // The divisor is the number of pairs less one, so a single pair has no deviation and gives 0.
    EXPECT_EQ(imp.CalcStdDev(std::vector<double>{1.0}, std::vector<double>{2.0}), 0.0);
    // Residuals 1 and -1: sqrt(2 / 1).
    EXPECT_DOUBLE_EQ(
        imp.CalcStdDev(std::vector<double>{10.0, 20.0}, std::vector<double>{11.0, 19.0}),
        std::sqrt(2.0));
    // Only the first pair counts (a reference of 0 adds nothing): 0.01 / 100.01 * 1e6.
    EXPECT_NEAR(
        imp.CalcStdDevInPPM(std::vector<double>{100.0, 200.0}, std::vector<double>{100.01, 0.0}),
        0.01 / 100.01 * 1e6, 1e-6);
}

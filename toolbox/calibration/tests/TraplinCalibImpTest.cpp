/*
 * Checks the law mass = c0 + c1 * raw + c2 * raw^2: conversion both ways, the mapping between raw
 * values and grid positions, and the fit of the constants from calibrants. Cases build their
 * constants with Trap and mostly load them through Strategy into a strategy object; the two-point
 * fit goes through CCalibrator instead. A refusal shows twice, in the returned value and in an
 * error state kept by the object, so the state is read right after the call that set it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/TraplinCalibImp.h"

using namespace VEXA::QUOR;

namespace {

// The defaults give a grid of 10 positions per raw unit with offset 0, and mode 0, under which a
// fit may keep a quadratic term.
CTraplinCalibrationConstants Trap(double c0, double c1, double c2, double g0 = 0.0,
                                  double g1 = 10.0, int mode = 0) {
    CTraplinCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_indexOffset = g0;
    k.m_indexPerRaw = g1;
    k.m_calibMode = mode;
    return k;
}

CTraplinCalibImp Strategy(const CTraplinCalibrationConstants& k) {
    CTraplinCalibImp imp;
    imp.SetCalibConstants(k);
    return imp;
}

// The divisor never drops below 1, so the raw value 0 at the start of the sweep is compared by
// absolute difference instead of being divided by zero.
double Relative(double a, double b) {
    return std::fabs(a - b) / std::max(std::fabs(b), 1.0);
}

} // namespace

TEST(TraplinCalibImp, LineAndParabolaConvertBothWays) {
    const CTraplinCalibImp line = Strategy(Trap(10.0, 2.0, 0.0));
    EXPECT_EQ(line.RawToMass(5.0), 20.0);
    EXPECT_EQ(line.MassToRaw(20.0), 5.0);

    // Quadratic terms of both signs and one too small to count (|c2| < c1 * 1e-6).
    for (double c2 : {1e-4, -2e-5, 1e-7}) {
        // With c2 = -2e-5 the parabola peaks at raw 0.8 / 4e-5 = 20000, far beyond the sweep's end
        // at 5000. Masses still rise over the whole sweep, so each has a single raw value there to
        // invert to.
        const CTraplinCalibImp imp = Strategy(Trap(50.0, 0.8, c2));
        std::vector<double> raw, masses, back;
        for (double t = 0.0; t <= 5000.0; t += 12.5)
            raw.push_back(t);
        ASSERT_EQ(imp.RawToMass(raw, masses), CalibStatus::OK);
        ASSERT_EQ(imp.MassToRaw(masses, back), CalibStatus::OK);
        for (size_t i = 0; i < raw.size(); ++i) {
            EXPECT_DOUBLE_EQ(masses[i], 50.0 + 0.8 * raw[i] + c2 * raw[i] * raw[i]);
            EXPECT_DOUBLE_EQ(imp.RawToMass(raw[i]), masses[i]);
            // At raw 5000 the tiny term adds 1e-7 * 5000^2 = 2.5 to the mass. A line without it
            // answers 2.5 / 0.8 = 3.125 too high, a relative error of 6.25e-4, hence the limit of
            // 1e-3.
            const double tolerance = c2 == 1e-7 ? 1e-3 : 1e-9; // the line ignores the tiny term
            EXPECT_LT(Relative(imp.MassToRaw(masses[i]), raw[i]), tolerance) << c2 << " " << raw[i];
            if (c2 != 1e-7) {
                EXPECT_LT(Relative(back[i], raw[i]), 1e-9) << c2 << " " << raw[i];
            }
        }
    }
}

TEST(TraplinCalibImp, RefusalsAndTheirValues) {
    CTraplinCalibImp fresh;
    EXPECT_EQ(fresh.RawToMass(5.0), 0.0);
    EXPECT_EQ(fresh.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(fresh.RawToDIndex(5.0), 0.0);

    CTraplinCalibImp flat = Strategy(Trap(10.0, 0.0, 0.0));
    EXPECT_EQ(flat.RawToMass(5.0), -1.0);
    EXPECT_EQ(flat.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    // A new object before each check makes sure that the IMPOSSIBLE read next comes from MassToRaw
    // and is not left over from RawToMass.
    flat = Strategy(Trap(10.0, 0.0, 0.0));
    EXPECT_EQ(flat.MassToRaw(20.0), 0.0); // no slope, no quadratic term: nothing to invert
    EXPECT_EQ(flat.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    std::vector<double> out;
    flat = Strategy(Trap(10.0, 0.0, 0.0));
    EXPECT_EQ(flat.MassToRaw({20.0}, out), CalibStatus::IMPOSSIBLE);
    EXPECT_EQ(flat.RawToMass({5.0}, out), CalibStatus::IMPOSSIBLE);

    // A falling line (c1 < 0) still inverts.
    const CTraplinCalibImp falling = Strategy(Trap(1000.0, -2.0, 0.0));
    // (990 - 1000) / -2 = 5: a slope is unusable when it is zero, not when it is negative.
    EXPECT_DOUBLE_EQ(falling.MassToRaw(990.0), 5.0);
}

TEST(TraplinCalibImp, DataPositionsOnTheScanGrid) {
    CTraplinCalibImp imp = Strategy(Trap(10.0, 2.0, 0.0, 5.0, 10.0));
    imp.SetIndexOffset(2);
    EXPECT_DOUBLE_EQ(imp.RawToDIndex(3.0), 23.0); // 30 - 5 - 2
    EXPECT_DOUBLE_EQ(imp.DIndexToRaw(23.0), 3.0);
    EXPECT_DOUBLE_EQ(imp.IndexToRaw(23), 3.0);
    // Positions round to the nearest whole one: 30.4 - 7 = 23.4 gives 23, and 30.6 - 7 = 23.6
    // gives 24.
    EXPECT_EQ(imp.RawToIndex(3.04), 23);
    EXPECT_EQ(imp.RawToIndex(3.06), 24);
    const std::vector<double> raw{3.0, 3.06, 12.345};
    std::vector<double> d, back;
    std::vector<int> indices;
    imp.RawToDIndex(raw, d);
    imp.RawToIndex(raw, indices);
    imp.DIndexToRaw(d, back);
    for (size_t i = 0; i < raw.size(); ++i) {
        EXPECT_DOUBLE_EQ(d[i], imp.RawToDIndex(raw[i]));
        EXPECT_EQ(indices[i], imp.RawToIndex(raw[i]));
        EXPECT_DOUBLE_EQ(back[i], raw[i]);
    }

    CTraplinCalibImp bounded = Strategy(Trap(10.0, 2.0, 0.0, 0.0, 10.0));
    // The lower raw bound moves the index offset to a whole position: 3.27 * 10 = 32.7 becomes 32.
    bounded.ApplyRawBounds(3.27, 100.0);
    CTraplinCalibrationConstants k;
    bounded.GetCalibConstants(k);
    EXPECT_EQ(k.m_indexOffset, 32.0);

    // No grid step: positions have no scan value.
    CTraplinCalibImp noGrid = Strategy(Trap(10.0, 2.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(noGrid.DIndexToRaw(4.0), 0.0);
    EXPECT_EQ(noGrid.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
}

TEST(TraplinCalibImp, Fits) {
    // Two points: the line through them.
    CCalibrator two(Trap(0.0, 1.0, 0.0));
    // Slope (1250 - 250) / (600 - 100) = 2, offset 250 - 2 * 100 = 50.
    ASSERT_TRUE(
        two.Calibrate(std::vector<double>{100.0, 600.0}, std::vector<double>{250.0, 1250.0}));
    double c0, c1, c2;
    two.GetMainCalibConstants(c0, c1, c2);
    EXPECT_DOUBLE_EQ(c0, 50.0);
    EXPECT_DOUBLE_EQ(c1, 2.0);
    EXPECT_EQ(c2, 0.0);

    // A parabola that bends down drops c2 and is fitted again as the straight line
    // (least squares over 0..40: slope 2 - 0.001 * 40, offset 10.2); the parabola's own
    // c0 and c1 would miss the calibrants.
    const std::vector<double> raw{0.0, 10.0, 20.0, 30.0, 40.0};
    std::vector<double> masses;
    for (double t : raw)
        masses.push_back(10.0 + 2.0 * t - 0.001 * t * t);
    CTraplinCalibImp down = Strategy(Trap(0.0, 1.0, 0.0));
    ASSERT_TRUE(down.Calibrate(raw, masses));
    int mode;
    down.GetMainCalibConstants(c0, c1, c2, mode);
    // The line passes through the means: mean raw 20, mean mass 49.4, so the offset is 49.4 - 1.96
    // * 20 = 10.2.
    EXPECT_NEAR(c0, 10.2, 1e-9);
    EXPECT_NEAR(c1, 1.96, 1e-9);
    EXPECT_EQ(c2, 0.0);

    // Upward bending is fitted; calibration mode 1 fits the straight line instead.
    masses.clear();
    for (double t : raw)
        masses.push_back(10.0 + 2.0 * t + 0.001 * t * t);
    CTraplinCalibImp up = Strategy(Trap(0.0, 1.0, 0.0));
    ASSERT_TRUE(up.Calibrate(raw, masses));
    up.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_NEAR(c2, 0.001, 1e-12);
    CTraplinCalibImp straight = Strategy(Trap(0.0, 1.0, 0.0, 0.0, 10.0, 1));
    ASSERT_TRUE(straight.Calibrate(raw, masses));
    straight.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c2, 0.0);
    EXPECT_NEAR(c1, 2.04, 1e-9); // least-squares slope of the parabola over 0..40

    // One point, no points: refused, nothing changes; coinciding scan values: refused
    // with 102, the constants stay.
    struct Refused {
        std::vector<double> r, m;
        int state;
    };
    for (const Refused& item :
         {Refused{{5.0}, {20.0}, CalibStatus::OK}, Refused{{}, {}, CalibStatus::OK},
          Refused{{5.0, 5.0}, {20.0, 30.0}, 102}, Refused{{5.0, 5.0, 5.0}, {1.0, 2.0, 3.0}, 102}}) {
        const auto& [r, m, state] = item;
        // Each item gets its own strategy, so the state read below belongs to this refusal alone.
        // A false return does not tell the cause: too few points leave the state at OK, while
        // points without any spread in raw set 102.
        CTraplinCalibImp imp = Strategy(Trap(10.0, 2.0, 0.0));
        EXPECT_FALSE(imp.Calibrate(r, m)) << r.size();
        EXPECT_EQ(imp.GetCalibrationError(), state);
        imp.GetMainCalibConstants(c0, c1, c2, mode);
        EXPECT_EQ(c1, 2.0);
    }
    CTraplinCalibImp mismatch = Strategy(Trap(10.0, 2.0, 0.0));
    // Lists of unequal length share the code 102 with coinciding scan values.
    EXPECT_FALSE(mismatch.Calibrate(std::vector<double>{1.0, 2.0}, std::vector<double>{1.0}));
    EXPECT_EQ(mismatch.GetCalibrationError(), 102);
}

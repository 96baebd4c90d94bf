/*
 * Pins down the ramps, plateaus and compensated operators of CFuzzyTools with values that can be
 * worked out by hand. The tests go from linear shapes to Gaussian and sigmoid ones and end with
 * the operators that mix an extreme with a mean. Every test builds its own const object, so no
 * state passes between them and their order is free.
 */
#include "toolbox/numerics/FuzzyTools.h"

#include <gtest/gtest.h>

#include <cmath>

using VEXA::QUOR::CFuzzyTools;

TEST(FuzzyTools, LinearRampsAndPlateau) {
    const CFuzzyTools fuzzy;
    EXPECT_DOUBLE_EQ(fuzzy.linearRamp(0, 1, 0.25), 0.25);
    // The first argument is where the ramp is 0 and the second where it is 1, so swapping them
    // makes it fall: 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(fuzzy.linearRamp(1, 0, 0.25), 0.75);
    EXPECT_EQ(fuzzy.linearRamp(0, 1, -3), 0.0);
    EXPECT_EQ(fuzzy.linearRamp(0, 1, 3), 1.0);
    EXPECT_EQ(fuzzy.linearRamp(1, 0, -3), 1.0);
    EXPECT_EQ(fuzzy.linearRamp(1, 0, 3), 0.0);
    // With both ends at 1 there is no slope to follow; the answer is 0.5 below, at and above that
    // point.
    for (double x : {-5.0, 1.0, 7.0})
        EXPECT_EQ(fuzzy.linearRamp(1, 1, x), 0.5);

    struct Case {
        double x, value;
    };
    // Covers both outer sides, the four corners and the middle of each flank; 2.5 is halfway down
    // from 2 to 3.
    for (const Case& item : {Case{-1, 0}, Case{0, 0}, Case{0.5, 0.5}, Case{1, 1}, Case{1.5, 1},
                             Case{2, 1}, Case{2.5, 0.5}, Case{3, 0}, Case{4, 0}})
        EXPECT_DOUBLE_EQ(fuzzy.linearPlateau(0, 1, 2, 3, item.x), item.value) << item.x;
}

TEST(FuzzyTools, GaussianRampAndPlateau) {
    const CFuzzyTools fuzzy;
    EXPECT_NEAR(fuzzy.gaussianRamp(0, 1, 0), 0.5, 1e-14);
    EXPECT_EQ(fuzzy.gaussianRamp(0, 1, 1), 1.0);
    EXPECT_EQ(fuzzy.gaussianRamp(0, 1, 5), 1.0);
    EXPECT_NEAR(fuzzy.gaussianRamp(0, 1, -1), std::pow(0.5, 4.0), 1e-14); // twice as far: 0.5^(2^2)
    // The full point 0 lies below the half point 0.205, so this ramp falls and stays at exactly 1
    // from 0 downwards.
    EXPECT_EQ(fuzzy.gaussianRamp(0.205, 0, -1), 1.0);
    EXPECT_EQ(fuzzy.gaussianRamp(0.205, 0, 0), 1.0);
    EXPECT_NEAR(fuzzy.gaussianRamp(0.205, 0, 0.205), 0.5, 1e-14);
    // Far beyond a thousand widths the linear ramp through 0.5 at the half point takes over.
    EXPECT_EQ(fuzzy.gaussianRamp(0, 1, -2000), 0.0);
    // Half point on the full point: no width, the linear ramp gives 0.5.
    EXPECT_EQ(fuzzy.gaussianRamp(1, 1, 0), 0.5);

    // The arguments run half point, full point, full point, half point; both full points belong to
    // the plateau.
    for (double x : {-0.05, 0.0, 0.1, 0.2})
        EXPECT_EQ(fuzzy.gaussianPlateau(-0.085, -0.05, 0.2, 0.225, x), 1.0) << x;
    EXPECT_NEAR(fuzzy.gaussianPlateau(-0.085, -0.05, 0.2, 0.225, -0.085), 0.5, 1e-13);
    EXPECT_NEAR(fuzzy.gaussianPlateau(-0.085, -0.05, 0.2, 0.225, 0.225), 0.5, 1e-13);
    EXPECT_LT(fuzzy.gaussianPlateau(-0.085, -0.05, 0.2, 0.225, 0.3), 0.5);
    // (1000 - 0.2) / 0.025 is about 40000 widths, so the linear fallback applies and gives exactly
    // 0.
    EXPECT_EQ(fuzzy.gaussianPlateau(-0.085, -0.05, 0.2, 0.225, 1000.0), 0.0);
}

TEST(FuzzyTools, SigmoidRamp) {
    const CFuzzyTools fuzzy;
    // The half point comes first, then the 5 % point. One distance beyond the half point, at 2,
    // the curve reaches 1 - 0.05.
    EXPECT_NEAR(fuzzy.sigmoidRamp(1, 0, 0), 0.05, 1e-15);
    EXPECT_DOUBLE_EQ(fuzzy.sigmoidRamp(1, 0, 1), 0.5);
    EXPECT_NEAR(fuzzy.sigmoidRamp(1, 0, 2), 0.95, 1e-15);
    // A 5 % point above the half point makes it fall.
    EXPECT_NEAR(fuzzy.sigmoidRamp(1, 2, 2), 0.05, 1e-15);
    EXPECT_NEAR(fuzzy.sigmoidRamp(1, 2, 0), 0.95, 1e-15);
}

TEST(FuzzyTools, CompensatedOperators) {
    const CFuzzyTools fuzzy;
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyAND2(0.2, 0.8, 1), 0.2);
    // Weight 1 gives the pure minimum, weight 0 the mean (0.2 + 0.8) / 2.
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyAND2(0.2, 0.8, 0), 0.5);
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyOR2(0.2, 0.8, 1), 0.8);
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyXOR2(0.2, 0.8, 1), 0.6);
    // At weight 0 the weighted mean remains: (0.2 * 1 + 0.8 * 3) / 4 = 0.65.
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyOR2w(0.2, 1, 0.8, 3, 0), 0.65);
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyOR2w(0.2, 1, 0.8, 3, 1), 0.8);
    // The second 0.6 is the mean of the three inputs, 1.8 / 3.
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyAND3(0.3, 0.9, 0.6, 0.5), 0.5 * 0.3 + 0.5 * 0.6);
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyOR3(0.3, 0.9, 0.6, 0.5), 0.5 * 0.9 + 0.5 * 0.6);
    // The annotation's weight 0.8.
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyAND4(1.0, 0.5, 0.25, 0.25, 0.8), 0.8 * 0.25 + 0.2 * 0.5);
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyOR4(1.0, 0.5, 0.25, 0.25, 0.8), 0.8 * 1.0 + 0.2 * 0.5);
    // Nothing is clamped.
    EXPECT_DOUBLE_EQ(fuzzy.FuzzyOR2(1.5, 2.5, 1), 2.5);
}

#include "toolbox/numerics/NoiseEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using VEXA::QUOR::CMedNoiseEst;
using VEXA::QUOR::CRoughNoiseEst;
using VEXA::QUOR::CTraplinNoiseV1;

namespace {
using Vec = std::vector<double>;
constexpr double kSqrtHalfPi = 1.2533141373155;
} // namespace

TEST(MedianNoise, ClipsPeaksAwayFromTheMedian) {
    // 1000 values alternating 11 and 9, every 50th of the nines replaced by a peak of 110:
    // 480 nines, 500 elevens, 20 peaks. Median (rank 500) 11, deviation 2.94; the first
    // clip [11 - 11.76, 11 + 2.94] drops the peaks, leaving rank 490 of 980 values: 11
    // with deviation 480*2/980, which the later clips keep.
    Vec data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i % 2 == 0 ? 11.0 : 9.0;
    for (size_t i = 1; i < data.size(); i += 50)
        data[i] = 110.0;
    CMedNoiseEst estimator;
    double median = 0, noise = 0;
    EXPECT_EQ(estimator.EstimateNoise(data, 1000, median, noise), 1);
    EXPECT_EQ(median, 11.0);
    EXPECT_NEAR(noise, 960.0 / 980.0 * kSqrtHalfPi, 1e-12);
}

TEST(MedianNoise, TheFirstClipIsAsymmetric) {
    // Median 0, deviation 12/11: the first clip keeps [-4.36, 1.09], so the 3s go although
    // they lie within four deviations.
    const Vec data{-1, 0, 1, -1, 0, 1, 0, 3, 3, 0, -2};
    CMedNoiseEst estimator;
    double median = 9, noise = 9;
    EXPECT_EQ(estimator.EstimateNoise(data, 11, median, noise), 1);
    // Kept: -2 -1 -1 0 0 0 0 1 1 (9 values): median rank 5 -> 0, deviation 6/9; later
    // clips within [-2.67, 2.67] keep the same nine.
    EXPECT_EQ(median, 0.0);
    EXPECT_NEAR(noise, 6.0 / 9.0 * kSqrtHalfPi, 1e-12);
}

TEST(MedianNoise, ConstantAndShortInput) {
    CMedNoiseEst estimator;
    double median = 0, noise = 1;
    EXPECT_EQ(estimator.EstimateNoise(Vec(20, 4.5), 20, median, noise), 1);
    EXPECT_EQ(median, 4.5);
    EXPECT_EQ(noise, 0.0);
    // n beyond the data: the whole data.
    EXPECT_EQ(estimator.EstimateNoise(Vec{1, 2, 3}, 100, median, noise), 1);
    EXPECT_EQ(median, 2.0);
    median = noise = 7;
    EXPECT_EQ(estimator.EstimateNoise(Vec{}, 10, median, noise), 2401);
    EXPECT_EQ(median, 7.0);
}

TEST(RoughNoise, QuietestPieceGivesTheNoise) {
    // 10 pieces of 50 values at the starts of 100-value segments: piece k holds k and
    // k +- (k+1) alternately (population deviation k+1); the values between the pieces are
    // wild and must not be read.
    Vec data(1000, 1e6);
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 50; ++j)
            data[100 * k + j] = k + (j % 2 == 0 ? 1.0 : -1.0) * (k + 1);
    CRoughNoiseEst estimator;
    Vec means{42.0};
    double noise = 0;
    EXPECT_EQ(estimator.EstimateNoise(data, 10, 50, means, noise), 1);
    ASSERT_EQ(means.size(), 10u);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(means[k], k, 1e-12) << k;
    EXPECT_NEAR(noise, 1.0, 1e-12);
}

TEST(RoughNoise, RefusedInput) {
    CRoughNoiseEst estimator;
    Vec means;
    double noise = 5;
    EXPECT_EQ(estimator.EstimateNoise(Vec(1000, 1.0), 10, 101, means, noise), 1100);
    EXPECT_EQ(estimator.EstimateNoise(Vec(1000, 1.0), 0, 10, means, noise), 1800);
    EXPECT_EQ(estimator.EstimateNoise(Vec(1000, 1.0), 10, 0, means, noise), 1800);
    EXPECT_EQ(noise, 5.0);
    // Flat data: no noise, never the root of a negative rounding residue.
    for (double level : {0.1, 0.3, 1e5 + 0.1}) {
        EXPECT_EQ(estimator.EstimateNoise(Vec(1000, level), 10, 50, means, noise), 1);
        EXPECT_FALSE(std::isnan(noise)) << level;
        EXPECT_LT(noise, 1e-6 * level) << level;
    }
}

TEST(TraplinNoise, NoisesFromOneParameterSet) {
    CTraplinNoiseV1 traplin;
    double analytical = 0, electronic = 0;
    EXPECT_EQ(traplin.CalcTraplinNoises(Vec{2, 0, 0, 0, 10, 3}, analytical, electronic), 1);
    EXPECT_DOUBLE_EQ(analytical, 12.0);
    EXPECT_EQ(electronic, 2.0);
    analytical = electronic = -1;
    EXPECT_EQ(traplin.CalcTraplinNoises(Vec{2, 0, 0, 0, 10}, analytical, electronic), 2500);
    EXPECT_EQ(analytical, -1.0);
}

TEST(TraplinNoise, CombiningParameterSets) {
    CTraplinNoiseV1 traplin;
    Vec combined;
    EXPECT_EQ(traplin.CombineTraplinAcqParameter({{-2, 4, 5, 6, -7, 8}}, Vec{1.0}, combined), 1);
    EXPECT_EQ(combined, (Vec{2, 4, 5, 6, 7, 8}));

    // Two sets, weights 1 and 3 (W = 4), p1 = 1 and 3 (P1 = 4).
    const std::vector<Vec> sets{{1, 1, 2, 3, 4, 5}, {3, 3, 4, 5, 6, 7}};
    EXPECT_EQ(traplin.CombineTraplinAcqParameter(sets, Vec{1, 3}, combined), 1);
    ASSERT_EQ(combined.size(), 6u);
    EXPECT_DOUBLE_EQ(combined[0], std::sqrt((1.0 + 3.0 * 9.0) / 4.0));
    EXPECT_DOUBLE_EQ(combined[1], 4.0);
    EXPECT_DOUBLE_EQ(combined[2], (1.0 * 2.0 + 3.0 * 3.0 * 4.0) / 16.0);
    EXPECT_DOUBLE_EQ(combined[3], (1.0 * 3.0 + 3.0 * 3.0 * 5.0) / 16.0);
    EXPECT_DOUBLE_EQ(combined[4], std::sqrt((16.0 + 3.0 * 324.0) / 4.0) / 4.0);
    EXPECT_DOUBLE_EQ(combined[5], (5.0 + 21.0) / 4.0);

    EXPECT_EQ(traplin.CombineTraplinAcqParameter(sets, Vec{1, 2, 3}, combined), 2500);
    EXPECT_EQ(
        traplin.CombineTraplinAcqParameter({{1, 2, 3}, {1, 2, 3, 4, 5, 6}}, Vec{1, 1}, combined),
        2500);
}

#include "toolbox/numerics/Distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using VEXA::QUOR::CDistributions;
using VEXA::QUOR::rPoint;

namespace {
using Vec = std::vector<double>;
}

TEST(LinearRegression, GivesTheTextbookLineAndCorrelation) {
    CDistributions dist;
    double a = 0, b = 0, corr = 0;
    EXPECT_EQ(dist.DoLinearRegression(Vec{0, 1, 2}, Vec{1, 3, 5}, &a, &b, &corr), 1);
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 2.0);
    EXPECT_DOUBLE_EQ(corr, -3.0 / std::sqrt(15.0));

    // Least squares through scattered points: b = Sxy/Sxx = 4.5/5, a = 1.25 - 0.9*1.5.
    EXPECT_EQ(dist.DoLinearRegression(Vec{0, 1, 2, 3}, Vec{0, 1, 1, 3}, &a, &b, &corr), 1);
    EXPECT_NEAR(a, -0.1, 1e-15);
    EXPECT_NEAR(b, 0.9, 1e-15);
}

TEST(LinearRegression, ReportsDegenerateAbscissae) {
    CDistributions dist;
    double a = 9, b = 9, corr = 9;
    EXPECT_EQ(dist.DoLinearRegression(Vec{2, 2, 2}, Vec{1, 2, 3}, &a, &b, &corr), 2403);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(dist.DoLinearRegression(Vec{0, 0}, Vec{1, 2}, &a, &b, &corr), 2404);
    EXPECT_EQ(corr, 0.0);
    a = 9;
    EXPECT_EQ(dist.DoLinearRegression(Vec{0, 1}, Vec{1}, &a, &b, &corr), 2400);
    EXPECT_EQ(a, 9.0); // untouched
}

TEST(LinearRegression, FullResults) {
    CDistributions dist;
    double a, b, r, t, term, slopeError, s, meanX, Sxx;
    EXPECT_EQ(dist.DoLinearRegression(Vec{0, 1, 2}, Vec{1, 3, 5}, a, b, r, t, term, slopeError, s,
                                      meanX, Sxx),
              1);
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 2.0);
    EXPECT_DOUBLE_EQ(r, 1.0);
    EXPECT_EQ(t, std::numeric_limits<double>::infinity());
    EXPECT_EQ(s, 0.0);
    EXPECT_DOUBLE_EQ(meanX, 1.0);
    EXPECT_DOUBLE_EQ(Sxx, 2.0);

    // (0,0), (1,1), (2,1), (3,3): residuals 0.1, 0.2, -0.7, 0.4 -> s = sqrt(0.7/2);
    // r = 4.5/sqrt(5*4.75); intercept term = Sum(x^2)*s/(N*Sxx) = 14 s / 20.
    EXPECT_EQ(dist.DoLinearRegression(Vec{0, 1, 2, 3}, Vec{0, 1, 1, 3}, a, b, r, t, term,
                                      slopeError, s, meanX, Sxx),
              1);
    const double expectedS = std::sqrt(0.35);
    const double expectedR = 4.5 / std::sqrt(5.0 * 4.75);
    EXPECT_NEAR(a, -0.1, 1e-15);
    EXPECT_NEAR(b, 0.9, 1e-15);
    EXPECT_NEAR(r, expectedR, 1e-15);
    EXPECT_NEAR(t, expectedR * std::sqrt(2.0 / (1.0 - expectedR * expectedR)), 1e-13);
    EXPECT_NEAR(s, expectedS, 1e-15);
    EXPECT_NEAR(slopeError, expectedS / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(term, 14.0 * expectedS / 20.0, 1e-15);
    EXPECT_DOUBLE_EQ(meanX, 1.5);
    EXPECT_DOUBLE_EQ(Sxx, 5.0);
}

TEST(LinearRegression, FullResultsWithTooFewPointsStillGiveTheLine) {
    CDistributions dist;
    double a = -1, b = -1, r = -1, t, term, slopeError, s, meanX, Sxx;
    EXPECT_EQ(
        dist.DoLinearRegression(Vec{1, 3}, Vec{2, 6}, a, b, r, t, term, slopeError, s, meanX, Sxx),
        2400);
    EXPECT_DOUBLE_EQ(b, 2.0);
    EXPECT_DOUBLE_EQ(a, 0.0);
    EXPECT_EQ(r, -1.0);
    EXPECT_EQ(dist.DoLinearRegression(Vec{2}, Vec{6}, a, b, r, t, term, slopeError, s, meanX, Sxx),
              2400);
    EXPECT_DOUBLE_EQ(b, 3.0);
    EXPECT_DOUBLE_EQ(a, 0.0);
    EXPECT_EQ(
        dist.DoLinearRegression(Vec{0, 0}, Vec{4, 5}, a, b, r, t, term, slopeError, s, meanX, Sxx),
        2400);
    EXPECT_DOUBLE_EQ(b, 0.0);
    EXPECT_DOUBLE_EQ(a, 4.0);
    EXPECT_EQ(dist.DoLinearRegression(Vec{1, 1, 1}, Vec{4, 5, 6}, a, b, r, t, term, slopeError, s,
                                      meanX, Sxx),
              2403);
}

TEST(LinearRegression, InverseEvaluation) {
    CDistributions dist;
    double x0 = 0, sx0 = -1;
    // y = 1 + 2x; y0 = 7 -> x0 = 3; sx0 = (s/b) sqrt((x0 - mean)^2/Sxx + 1/m + 1/n).
    EXPECT_EQ(dist.EvaluateLinearRegression(7.0, 1.0, 2.0, 4, 5, 1.0, 0.5, 8.0, x0, sx0), 1);
    EXPECT_DOUBLE_EQ(x0, 3.0);
    EXPECT_DOUBLE_EQ(sx0, 0.25 * std::sqrt(4.0 / 8.0 + 0.25 + 0.2));
    // a = 0: x0 is computed, sx0 is not.
    sx0 = -1;
    EXPECT_EQ(dist.EvaluateLinearRegression(8.0, 0.0, 2.0, 4, 5, 1.0, 0.5, 8.0, x0, sx0), 2403);
    EXPECT_DOUBLE_EQ(x0, 4.0);
    EXPECT_EQ(sx0, -1.0);
    EXPECT_EQ(dist.EvaluateLinearRegression(8.0, 1.0, 0.0, 4, 5, 1.0, 0.5, 8.0, x0, sx0), 2403);
    EXPECT_DOUBLE_EQ(x0, 4.0);
}

TEST(QuadraticRegression, GivesTheTextbookParabola) {
    CDistributions dist;
    struct Case {
        Vec x, y;
        double a, b, c;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, {1, 2, 5, 10}, 1, 0, 1},
        // Abscissae symmetric about zero: well posed although p*q is zero.
        {{-1, 0, 1}, {2, 1, 6}, 1, 2, 3},
        {{-2, -1, 0, 1, 2}, {4.5, 0.5, -0.5, 1.5, 6.5}, -0.5, 0.5, 1.5},
        // Least squares through points off any parabola: the normal equations of
        // x = -1, 0, 1, 2 and y = 0, 1, 0, 3 give a = 0.1, b = 0.3, c = 0.5.
        {{-1, 0, 1, 2}, {0, 1, 0, 3}, 0.1, 0.3, 0.5},
    };
    for (const Case& item : cases) {
        double a = 9, b = 9, c = 9;
        EXPECT_EQ(dist.DoQuadraticRegression(item.x, item.y, &a, &b, &c), 1);
        EXPECT_NEAR(a, item.a, 1e-13);
        EXPECT_NEAR(b, item.b, 1e-13);
        EXPECT_NEAR(c, item.c, 1e-13);

        std::vector<rPoint> points;
        for (size_t i = 0; i < item.x.size(); ++i)
            points.emplace_back(item.x[i], item.y[i]);
        EXPECT_EQ(dist.DoQuadraticRegression(points, &a, &b, &c), 1);
        EXPECT_NEAR(a, item.a, 1e-13);
        EXPECT_NEAR(b, item.b, 1e-13);
        EXPECT_NEAR(c, item.c, 1e-13);
    }
}

TEST(QuadraticRegression, RefusesIllPosedInputWithZeroCoefficients) {
    CDistributions dist;
    struct Case {
        Vec x, y;
        int code;
    };
    const std::vector<Case> cases = {
        {{0, 1}, {0, 1, 2}, 2400},
        {{0, 1}, {0, 1}, 2401},
        {{2, 2, 2}, {1, 2, 3}, 2403}, // one abscissa
        {{1, 1, 2}, {1, 2, 3}, 2403}, // two abscissae only
        {{-1, 1, -1, 1}, {1, 2, 3, 4}, 2403},
    };
    for (const Case& item : cases) {
        double a = 9, b = 9, c = 9;
        EXPECT_EQ(dist.DoQuadraticRegression(item.x, item.y, &a, &b, &c), item.code);
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(b, 0.0);
        EXPECT_EQ(c, 0.0);
    }
}

// Singularity is judged against the data, not against an exact zero: abscissae that
// differ only by rounding count as one, and well-posed data far from zero still fit.
TEST(Regressions, ConditioningIsRelativeToTheData) {
    CDistributions dist;
    const double r1000 = std::sqrt(1000.0), r2000 = std::sqrt(2000.0);
    struct Case {
        const char* what;
        Vec x;
        int linear, quadratic; // expected codes (2404 only comes from all-zero abscissae)
    };
    const std::vector<Case> cases = {
        {"rounding twins", {0.1 * 3.0, 0.3, 0.3}, 2403, 2403},
        {"one abscissa far from zero", {1e8, 1e8 + 1.5e-8, 1e8}, 2403, 2403},
        {"two distinct of four", {r1000, r1000, r2000, r2000}, 1, 2403},
        {"two distinct and a near twin", {1000.0, 2000.0, 2000.0 * (1.0 + 1e-13)}, 1, 2403},
        {"three distinct far from zero", {1e4, 1e4 + 1.0, 1e4 + 2.0, 1e4 + 3.0}, 1, 1},
        {"narrow but distinct", {r1000, std::sqrt(1010.0), std::sqrt(1020.0)}, 1, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        Vec y(item.x.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = 5.0 + 0.5 * item.x[i] + 1e-3 * item.x[i] * item.x[i];
        double a = 9, b = 9, c = 9, corr = 0;
        EXPECT_EQ(dist.DoLinearRegression(item.x, y, &a, &b, &corr), item.linear);
        if (item.linear != 1) {
            EXPECT_EQ(a, 0.0);
            EXPECT_EQ(b, 0.0);
        }
        double r, t, term, slopeError, s, meanX, Sxx;
        const int full =
            dist.DoLinearRegression(item.x, y, a, b, r, t, term, slopeError, s, meanX, Sxx);
        EXPECT_EQ(full, item.linear == 1 ? 1 : 2403);
        EXPECT_EQ(dist.DoQuadraticRegression(item.x, y, &a, &b, &c), item.quadratic);
        if (item.quadratic == 1) {
            // The parabola reproduces its own exact data.
            for (size_t i = 0; i < y.size(); ++i)
                EXPECT_NEAR(a + b * item.x[i] + c * item.x[i] * item.x[i], y[i],
                            1e-9 * std::fabs(y[i]));
        } else {
            EXPECT_EQ(a, 0.0);
            EXPECT_EQ(b, 0.0);
            EXPECT_EQ(c, 0.0);
        }
    }
}

TEST(Moments, MeanDeviationsSkewnessAndKurtosis) {
    CDistributions dist;
    double mean, adev, sdev, var, skew, curt;
    bool valid = false;
    // 1, 2, 3, 4, 10: mean 4; deviations -3 -2 -1 0 6; variance 50/4; Sum d^3 = 180,
    // Sum d^4 = 1394.
    const Vec data{1, 2, 3, 4, 10, 99};
    EXPECT_EQ(dist.Moment(data, 5, &mean, &adev, &sdev, &var, &skew, &curt, &valid), 1);
    EXPECT_DOUBLE_EQ(mean, 4.0);
    EXPECT_DOUBLE_EQ(adev, 12.0 / 5.0);
    EXPECT_DOUBLE_EQ(var, 12.5);
    EXPECT_DOUBLE_EQ(sdev, std::sqrt(12.5));
    EXPECT_TRUE(valid);
    EXPECT_NEAR(skew, 180.0 / (5.0 * std::sqrt(12.5) * 12.5), 1e-14);
    EXPECT_NEAR(curt, 1394.0 / (5.0 * 12.5 * 12.5) - 3.0, 1e-14);

    EXPECT_EQ(dist.Moment(data, 5, &mean, &adev, &sdev, &var), 1);
    EXPECT_DOUBLE_EQ(var, 12.5);
}

TEST(Moments, EdgeCases) {
    CDistributions dist;
    double mean, adev, sdev, var, skew = 5, curt = 5;
    bool valid = true;
    EXPECT_EQ(dist.Moment(Vec{3.0}, 1, &mean, &adev, &sdev, &var), 2402);
    EXPECT_EQ(dist.Moment(Vec{0.1, 0.1}, 2, &mean, &adev, &sdev, &var, &skew, &curt, &valid), 1);
    EXPECT_EQ(var, 0.0);
    EXPECT_FALSE(valid);
    EXPECT_EQ(skew, 0.0);
    EXPECT_EQ(curt, 0.0);
    // More values asked for than there are: refused rather than read past the data.
    EXPECT_EQ(dist.Moment(Vec{1, 2}, 3, &mean, &adev, &sdev, &var), 2400);
}

TEST(AsymmetricMoments, SplitsBySignAndPicksTheUpperFivePercent) {
    CDistributions dist;
    // Positive part 1..40, negative part -1..-20, and a value outside the range.
    Vec data{1000.0};
    for (int i = 1; i <= 40; ++i)
        data.push_back(i);
    for (int i = 1; i <= 20; ++i)
        data.push_back(-i);
    double m1, m2, m3, m4, m5, m6, m7, m8, m9;
    EXPECT_EQ(dist.AsymmetricMoments(data, 1, 60, m1, m2, m3, m4, m5, m6, m7, m8, m9), 1);
    const double count = 60.0;
    EXPECT_DOUBLE_EQ(m1, (820.0 + 210.0) / count);
    EXPECT_DOUBLE_EQ(m2, 20.5);
    EXPECT_DOUBLE_EQ(m3, 10.5);
    EXPECT_NEAR(m4, std::sqrt((25010.0 - 610.0 * 610.0 / count) / count), 1e-13);
    EXPECT_DOUBLE_EQ(m5, std::sqrt(22140.0 / count));
    EXPECT_DOUBLE_EQ(m6, std::sqrt(2870.0 / count));
    EXPECT_EQ(m8, 39.0); // k = 2 of 40
    EXPECT_EQ(m9, 20.0); // k = 1 of 20
    EXPECT_EQ(m7, 59.0);
}

TEST(AsymmetricMoments, SmallAndEmptySidesAndClippedRanges) {
    CDistributions dist;
    double m1, m2, m3, m4, m5, m6, m7, m8, m9;
    // Fewer than 20 values on a side: the largest one stands for the upper 5 %.
    EXPECT_EQ(dist.AsymmetricMoments(Vec{1, 2, 3, -4}, 0, 3, m1, m2, m3, m4, m5, m6, m7, m8, m9),
              1);
    EXPECT_EQ(m8, 3.0);
    EXPECT_EQ(m9, 4.0);
    EXPECT_EQ(m7, 7.0);
    // No negative value at all: that side's mean and upper value are 0.
    EXPECT_EQ(dist.AsymmetricMoments(Vec{1, 2, 3}, 0, 2, m1, m2, m3, m4, m5, m6, m7, m8, m9), 1);
    EXPECT_EQ(m3, 0.0);
    EXPECT_EQ(m9, 0.0);
    EXPECT_EQ(m8, 3.0);
    EXPECT_EQ(m6, 0.0);
    // A range past the data keeps its count but reads only the data.
    EXPECT_EQ(dist.AsymmetricMoments(Vec{2, 2}, 0, 3, m1, m2, m3, m4, m5, m6, m7, m8, m9), 1);
    EXPECT_DOUBLE_EQ(m1, 1.0);
    EXPECT_DOUBLE_EQ(m2, 2.0);
    // A reversed range is refused.
    m1 = -7;
    EXPECT_EQ(dist.AsymmetricMoments(Vec{1, 2, 3}, 2, 1, m1, m2, m3, m4, m5, m6, m7, m8, m9), 2401);
    EXPECT_EQ(m1, -7.0);
}

TEST(PairFunction, NoiseFromLaggedDifferencesExcludesPeaks) {
    CDistributions dist;
    // 0, 1, 0, 1, ... with a spike of 50 at index 50: 98 differences of 1 and two of 49.
    Vec data(101);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<double>(i % 2);
    data[50] = 50.0;
    double sigma = 0.0;
    // First pass: sigma1 = (98 + 98) * 0.8862/100 = 1.737; the spike lies above 3*sigma1.
    EXPECT_EQ(dist.PairFunctionMoment(data, 0, 101, 1, 3.0, 3.0, sigma), 1);
    EXPECT_DOUBLE_EQ(sigma, 0.886226925452758);

    double s1, s2, s3, s4;
    EXPECT_EQ(dist.PairFunctionMoments(data, 0, 101, 1, 3.0, 3.0, s1, s2, s3, s4), 1);
    EXPECT_DOUBLE_EQ(s1, 0.886226925452758);
    EXPECT_DOUBLE_EQ(s2, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(s3, std::cbrt(0.221556731363189513));
    EXPECT_DOUBLE_EQ(s4, std::pow(1.0 / 12.0, 0.25));

    // With generous factors the spike stays in: the first-pass estimate.
    EXPECT_EQ(dist.PairFunctionMoment(data, 0, 101, 1, 100.0, 100.0, sigma), 1);
    EXPECT_NEAR(sigma, 1.96 * 0.886226925452758, 1e-14);
}

TEST(PairFunction, RangesWithoutPairsAreRefused) {
    CDistributions dist;
    const Vec data{1, 2, 3, 4, 5, 6};
    double sigma = 9;
    EXPECT_EQ(dist.PairFunctionMoment(data, 2, 4, 2, 3.0, 3.0, sigma), 2401); // last - first == lag
    EXPECT_EQ(sigma, 0.0);
    sigma = 9;
    // last < first + lag on unsigned arguments must not wrap into a huge pair count.
    EXPECT_EQ(dist.PairFunctionMoment(data, 5, 1, 3, 3.0, 3.0, sigma), 2401);
    EXPECT_EQ(sigma, 0.0);
    double s1 = 9, s2 = 9, s3 = 9, s4 = 9;
    EXPECT_EQ(dist.PairFunctionMoments(data, 5, 1, 3, 3.0, 3.0, s1, s2, s3, s4), 2401);
    EXPECT_EQ(s1 + s2 + s3 + s4, 0.0);
    // A range past the data ends at the data: pairs (0,1) .. (4,5), all differences 1.
    EXPECT_EQ(dist.PairFunctionMoment(data, 0, 4000000000u, 1, 100.0, 100.0, sigma), 1);
    EXPECT_DOUBLE_EQ(sigma, 0.886226925452758);
    // No pair accepted: every value above the peak limit.
    EXPECT_EQ(dist.PairFunctionMoment(data, 0, 6, 1, 0.5, 100.0, sigma), 2401);
    EXPECT_EQ(sigma, 0.0);
}

TEST(MeanEstimation, GrowsTheWindowWhileTheSpreadStaysSmall) {
    CDistributions dist;
    double mean = 0;
    unsigned int used = 0;
    // First two values 1, 3 (spread 1); windows of 3 and 4 values stay below it, the
    // fifth value 10 does not.
    const Vec data{1, 3, 2, 2, 10};
    EXPECT_EQ(
        dist.MeanEstimation(mean, data, 0, 10, used, 1, CDistributions::MEANESTIMATION_VARIANCE),
        1);
    EXPECT_DOUBLE_EQ(mean, 2.0);
    EXPECT_EQ(used, 4u);
    // Leftwards over the mirrored data gives the same.
    const Vec mirrored{10, 2, 2, 3, 1};
    EXPECT_EQ(dist.MeanEstimation(mean, mirrored, 4, 10, used, -1,
                                  CDistributions::MEANESTIMATION_VARIANCE),
              1);
    EXPECT_DOUBLE_EQ(mean, 2.0);
    EXPECT_EQ(used, 4u);
    // The maximum count limits the window.
    EXPECT_EQ(
        dist.MeanEstimation(mean, data, 0, 3, used, 1, CDistributions::MEANESTIMATION_VARIANCE), 1);
    EXPECT_EQ(used, 3u);
}

TEST(MeanEstimation, ModeZeroTestsTheVarianceOfTheMean) {
    CDistributions dist;
    // Window of five: variance 1.04, above the first two's 1 but 1.04/4 below it.
    const Vec data{1, 3, 2, 2, 4};
    double mean = 0;
    unsigned int used = 0;
    EXPECT_EQ(
        dist.MeanEstimation(mean, data, 0, 10, used, 1, CDistributions::MEANESTIMATION_VARIANCE),
        1);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(dist.MeanEstimation(mean, data, 0, 10, used, 1,
                                  CDistributions::MEANESTIMATION_VARIANCE_OF_MEAN),
              1);
    EXPECT_EQ(used, 5u);
    EXPECT_DOUBLE_EQ(mean, 2.4);
}

TEST(MeanEstimation, EndsOfTheData) {
    CDistributions dist;
    const Vec data{1, 3, 2};
    double mean = 0;
    unsigned int used = 77;
    EXPECT_EQ(
        dist.MeanEstimation(mean, data, 2, 10, used, 1, CDistributions::MEANESTIMATION_VARIANCE),
        1);
    EXPECT_EQ(mean, 2.0);
    EXPECT_EQ(used, 77u); // not written
    EXPECT_EQ(
        dist.MeanEstimation(mean, data, 0, 10, used, -1, CDistributions::MEANESTIMATION_VARIANCE),
        1);
    EXPECT_EQ(mean, 1.0);
    EXPECT_EQ(
        dist.MeanEstimation(mean, data, 3, 10, used, 1, CDistributions::MEANESTIMATION_VARIANCE),
        2405);
    // Leftwards from index 1 the window stops at the start of the data.
    EXPECT_EQ(
        dist.MeanEstimation(mean, data, 1, 10, used, -1, CDistributions::MEANESTIMATION_VARIANCE),
        1);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(mean, 2.0);
}

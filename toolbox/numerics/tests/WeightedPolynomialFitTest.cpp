#include "toolbox/numerics/WeightedPolynomialFit.h"

#include "toolbox/numerics/PeakShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

V Grid(int n, double start, double step) {
    V x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = start + step * i;
    return x;
}

V Polynomial(const V& x, const V& c) {
    V y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = c.size(); k-- > 0;)
            y[i] = y[i] * x[i] + c[k];
    return y;
}

} // namespace

TEST(LinearPolynomFit, NoiseFreePolynomialsWithAndWithoutFixedCoefficients) {
    struct Case {
        const char* what;
        V c;     // the generating coefficients
        V start; // coefficients before the fit (fixed ones keep theirs)
        std::vector<int> flags;
        V x;
    } cases[] = {
        {"line", {3.0, 2.0}, {0.0, 0.0}, {1, 1}, Grid(6, -1.0, 0.5)},
        {"c0 fixed", {5.0, 2.0}, {5.0, 0.0}, {0, 1}, Grid(6, 0.0, 1.0)},
        {"c1 fixed", {5.0, 2.0}, {0.0, 2.0}, {1, 0}, Grid(6, 0.0, 1.0)},
        {"quadratic", {1.0, -2.0, 0.5}, {0, 0, 0}, {1, 1, 1}, Grid(9, 100.0, 50.0)},
        {"quadratic, c1 fixed", {1.0, -2.0, 0.5}, {0, -2.0, 0}, {1, 0, 1}, Grid(9, -4.0, 1.0)},
        {"cubic (three free)",
         {2.0, 1.0, -0.3, 0.01},
         {0, 0, 0, 0.01},
         {1, 1, 1, 0},
         Grid(12, -5.0, 1.0)},
        {"quartic (decomposition)",
         {2.0, 1.0, -0.3, 0.01, 1e-3},
         {0, 0, 0, 0, 0},
         {1, 1, 1, 1, 1},
         Grid(15, -5.0, 0.7)},
        {"all flags 0", {4.0, 3.0}, {4.0, 3.0}, {0, 0}, Grid(5, 0.0, 1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned order = static_cast<unsigned>(c.c.size() - 1);
        CLinearPolynomFit fit;
        ASSERT_EQ(fit.Set_Data(c.x, Polynomial(c.x, c.c), order), 1);
        ASSERT_EQ(fit.Set_Coefficients(c.start), 1);
        ASSERT_EQ(fit.Set_CoefficientFlags(c.flags), 1);
        V out;
        const int status = fit.EvalCoefficients(out);
        if (std::accumulate(c.flags.begin(), c.flags.end(), 0) == 0) {
            EXPECT_EQ(status, 1);    // the current status, nothing done
            EXPECT_EQ(out, c.start); // the coefficients as they were
            EXPECT_FALSE(fit.IsFitted());
            continue;
        }
        ASSERT_EQ(status, 1);
        ASSERT_EQ(out.size(), c.c.size());
        for (size_t k = 0; k < c.c.size(); ++k) {
            if (c.flags[k] < 1) {
                EXPECT_EQ(out[k], c.start[k]) << k; // fixed ones stay exactly
            } else {
                // Rounding scales with the largest value over the k-th power of the largest x.
                const V y = Polynomial(c.x, c.c);
                double ymax = 0.0, xmax = 0.0;
                for (size_t i = 0; i < y.size(); ++i) {
                    ymax = std::max(ymax, std::fabs(y[i]));
                    xmax = std::max(xmax, std::fabs(c.x[i]));
                }
                EXPECT_NEAR(out[k], c.c[k], 1e-8 * ymax / std::pow(xmax, static_cast<double>(k)))
                    << k;
            }
        }
        const double mid = c.x[c.x.size() / 2];
        EXPECT_NEAR(fit(mid), Polynomial({mid}, c.c)[0],
                    1e-7 * (1.0 + std::fabs(Polynomial({mid}, c.c)[0])));
    }
}

TEST(LinearPolynomFit, SettersRefuseWrongSizesAndDataCheckThemselves) {
    CLinearPolynomFit fit;
    EXPECT_EQ(fit.Set_Data({1.0, 2.0}, {1.0}, 1), CLinearPolynomFit::BAD_SIZES);
    EXPECT_EQ(fit.Set_Data({}, {}, 0), CLinearPolynomFit::BAD_SIZES);
    EXPECT_EQ(fit.Set_Data({1.0, 2.0}, {1.0, 2.0}, 3),
              CLinearPolynomFit::BAD_SIZES); // fewer points than the order
    EXPECT_EQ(fit.Set_Data({0.0, 0.0, 0.0}, {1.0, 2.0, 3.0}, 1),
              CLinearPolynomFit::BAD_SIZES);                         // no x scale
    EXPECT_EQ(fit.EvalCoefficients(), CLinearPolynomFit::BAD_SIZES); // still no data
    ASSERT_EQ(fit.Set_Data({1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, 3), 1); // n >= order suffices
    ASSERT_EQ(fit.Set_Data({1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, 2), 1);
    EXPECT_EQ(fit.Set_Coefficients(V{1.0, 2.0}), 0);
    EXPECT_EQ(fit.Set_CoefficientFlags(std::vector<int>{1}), 0);
    EXPECT_EQ(fit.Set_Coefficients(1.0, 3), 0);
    EXPECT_EQ(fit.Set_CoefficientFlags(1, 3), 0);
    V c;
    fit.Get_Coefficients(c);
    EXPECT_EQ(c, (V{0, 0, 0}));
    EXPECT_EQ(fit(2.0), 0.0); // not fitted
    EXPECT_EQ(fit.ConfidenceWidth_Y(2.0, 1.0), -1.0);
    // Three free coefficients on three points: the parabola through them, and no
    // degrees of freedom for a confidence width.
    ASSERT_EQ(fit.EvalCoefficients(), 1);
    for (double x : {1.0, 2.0, 3.0})
        EXPECT_NEAR(fit(x), 2.0 * x, 1e-9);
    EXPECT_EQ(fit.ConfidenceWidth_Y(2.0, 1.0), -1.0);
    // Two points, order 1: the line through them.
    V line;
    ASSERT_EQ(fit.EvalCoefficients({1.0, 3.0}, {4.0, 8.0}, 1, line), 1);
    EXPECT_NEAR(line[0], 2.0, 1e-12);
    EXPECT_NEAR(line[1], 2.0, 1e-12);
}

TEST(LinearPolynomFit, SingularEquationsFailAndALaterGoodFitSucceeds) {
    CLinearPolynomFit fit;
    // Every point at the same x: a line is not determined (2 x 2 singular).
    V c = {9.0, 9.0};
    EXPECT_EQ(fit.EvalCoefficients({2.0, 2.0, 2.0}, {1.0, 2.0, 3.0}, 1, c),
              CLinearPolynomFit::SINGULAR);
    EXPECT_EQ(c, (V{9.0, 9.0})); // not copied out
    EXPECT_FALSE(fit.IsFitted());
    EXPECT_EQ(fit.Get_Status(), CLinearPolynomFit::SINGULAR);
    EXPECT_EQ(fit(2.0), 0.0);
    // 3 x 3 singular: three points at two abscissae for a parabola.
    EXPECT_EQ(fit.EvalCoefficients({1.0, 1.0, 2.0, 2.0}, {1.0, 1.0, 2.0, 2.0}, 2, c),
              CLinearPolynomFit::SINGULAR);
    // One coefficient free with zero weights everywhere: 1 x 1 singular.
    ASSERT_EQ(fit.Set_Data({1.0, 2.0}, {1.0, 2.0}, 0), 1);
    fit.Set_Weights({0.0, 0.0});
    EXPECT_EQ(fit.EvalCoefficients(), CLinearPolynomFit::SINGULAR);
    // A line with every weight 0: both the determinant and the first entry are 0.
    ASSERT_EQ(fit.Set_Data({1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, 1), 1);
    fit.Set_Weights({0.0, 0.0, 0.0});
    EXPECT_EQ(fit.EvalCoefficients(), CLinearPolynomFit::SINGULAR);
    fit.Get_Coefficients(c);
    EXPECT_EQ(c, (V{0.0, 0.0})); // no NaN
    // Abscissae that only rounding tells apart are one abscissa: a parabola through
    // sqrt(1000) and sqrt(2000) twice each is not determined.
    const double r1000 = std::sqrt(1000.0), r2000 = std::sqrt(2000.0);
    EXPECT_EQ(fit.EvalCoefficients({r1000, r1000 * (1.0 + 1e-15), r2000, r2000},
                                   {1.0, 1.0, 2.0, 2.0}, 2, c),
              CLinearPolynomFit::SINGULAR);
    // Points without weight do not count towards the distinct abscissae.
    ASSERT_EQ(fit.Set_Data({1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, 1), 1);
    fit.Set_Weights({1.0, 0.0, 0.0});
    EXPECT_EQ(fit.EvalCoefficients(), CLinearPolynomFit::SINGULAR);
    // Good data afterwards fit.
    ASSERT_EQ(fit.EvalCoefficients({1.0, 2.0, 3.0}, {3.0, 5.0, 7.0}, 1, c), 1);
    EXPECT_NEAR(c[0], 1.0, 1e-12);
    EXPECT_NEAR(c[1], 2.0, 1e-12);
    EXPECT_TRUE(fit.IsFitted());
}

TEST(LinearPolynomFit, ConfidenceWidths) {
    // Residuals +-e alternating on a line: s^2 = sum w r^2 / (n - 2).
    const V x = Grid(10, 1.0, 1.0);
    V y = Polynomial(x, {1.0, 2.0});
    for (size_t i = 0; i < y.size(); ++i)
        y[i] += (i % 2 ? 0.1 : -0.1);
    CLinearPolynomFit fit;
    V c;
    ASSERT_EQ(fit.EvalCoefficients(x, y, 1, c), 1);
    // Closed form of the prediction band of a straight line.
    const double n = 10.0, meanX = 5.5;
    double Sxx = 0.0, s2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        Sxx += (x[i] - meanX) * (x[i] - meanX);
        const double r = y[i] - (c[0] + c[1] * x[i]);
        s2 += r * r;
    }
    s2 /= n - 2.0;
    for (double at : {0.0, 5.5, 12.0}) {
        const double expected =
            2.0 * std::sqrt(s2) * std::sqrt(1.0 + 1.0 / n + (at - meanX) * (at - meanX) / Sxx);
        EXPECT_NEAR(fit.ConfidenceWidth_Y(at, 2.0), expected, 1e-9) << at;
        EXPECT_NEAR(fit.ConfidenceWidth_X(1, at, 0.0, 2.0), expected / std::fabs(c[1]), 1e-9) << at;
    }
    EXPECT_EQ(fit.ConfidenceWidth_X(0, 1.0, 0.0, 2.0), -1.0);
    // Zero slope: no width in x.
    ASSERT_EQ(fit.EvalCoefficients(x, V(10, 3.0), 1, c), 1);
    EXPECT_EQ(fit.ConfidenceWidth_X(1, 1.0, 0.0, 2.0), -1.0);
}

TEST(LinearPolynomFit, RobustFitDropsAnOutlier) {
    const V x = Grid(21, 0.0, 1.0);
    V y = Polynomial(x, {1.0, 0.5});
    CSpectrumFunction noise(11u);
    for (double& v : y)
        v += 0.01 * noise.NormalRandom();
    y[10] += 3.0;
    CLinearPolynomFit fit;
    ASSERT_EQ(fit.Set_Data(x, y, 1), 1);
    ASSERT_EQ(fit.IterateEvalCoefficients(), 1);
    V w, c;
    fit.Get_Weights(w);
    fit.Get_Coefficients(c);
    EXPECT_EQ(w[10], 0.0);
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-12);
    for (size_t i = 0; i < w.size(); ++i)
        EXPECT_GE(w[i], 0.0) << i;
    EXPECT_NEAR(c[0], 1.0, 0.02);
    EXPECT_NEAR(c[1], 0.5, 0.002);
    int passes = 0;
    fit.Get_NumberOfIterations(passes);
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 100);

    // After the first pass the outlier alone is out and the others weigh 1 - |r|/sqrt(2 m).
    CLinearPolynomFit once;
    once.Set_Data(x, y, 1);
    once.Set_MaxNumberOfIterations(1);
    V plain;
    CLinearPolynomFit reference;
    reference.EvalCoefficients(x, y, 1, plain);
    V r2(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        r2[i] = std::pow(y[i] - (plain[0] + plain[1] * x[i]), 2);
    V sorted = r2;
    std::sort(sorted.begin(), sorted.end());
    const double m = sorted[static_cast<size_t>(0.5 * 21 + 0.5) - 1];
    ASSERT_EQ(once.IterateEvalCoefficients(), 1);
    once.Get_Weights(w);
    V expected(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        expected[i] =
            r2[i] >= 2.0 * m ? 0.0 : std::max(0.0, 1.0 - std::sqrt(r2[i] / (2.0 * m + 1e-16)));
    const double sum = std::accumulate(expected.begin(), expected.end(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(w[i], expected[i] / sum, 1e-12) << i;
}

TEST(LinearPolynomFit, RobustFitWithAZeroMedianFails) {
    // Seven residuals exactly 0 around the constant 0 and two symmetric ones off it.
    const V x = Grid(9, 1.0, 1.0);
    CLinearPolynomFit fit;
    ASSERT_EQ(fit.Set_Data(x, {0, 0, 0, 1e3, 0, 0, -1e3, 0, 0}, 0), 1);
    EXPECT_EQ(fit.IterateEvalCoefficients(), CLinearPolynomFit::ZERO_MEDIAN);
    V c, w;
    fit.Get_Coefficients(c);
    fit.Get_Weights(w);
    for (double v : c)
        EXPECT_TRUE(std::isfinite(v));
    for (double v : w)
        EXPECT_TRUE(std::isfinite(v));
    // Sizes that disagree.
    CLinearPolynomFit empty;
    EXPECT_EQ(empty.IterateEvalCoefficients(), CLinearPolynomFit::BAD_SIZES);
}

/*
 * Checks least-squares polynomial fitting on data whose answer is known beforehand: points are
 * sampled from chosen coefficients, in some tests with noise or an outlier added, then fitted and
 * compared. Coefficients run from the constant term upwards, and order n gives n + 1 of them. A
 * fit reports success as 1 in status and keeps its polynomial, so the same object can then be
 * called to evaluate it. The robust variant also rewrites the sig vector it is given.
 */
#include "toolbox/numerics/PolynomialFit.h"

#include "toolbox/numerics/PeakShapes.h"

#include <gtest/gtest.h>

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

// Horner's scheme from the highest coefficient down, so c[0] is the constant term: with c = {3, 2}
// and x = -2, y goes 0, 2, then 2 * -2 + 3 = -1.
V Polynomial(const V& x, const V& c) {
    V y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = c.size(); k-- > 0;)
            y[i] = y[i] * x[i] + c[k];
    return y;
}

} // namespace

TEST(PolySVDFit, NoiseFreePolynomialsGiveTheirCoefficients) {
    struct Case {
        V x, c;
        int order;
        double tolerance; // relative to each coefficient's scale
    } cases[] = {
        {Grid(10, -2.0, 0.5), {3.0, 2.0}, 1, 1e-12},
        {Grid(10, -2.0, 0.5), {3.0, 2.0, 0.0}, 2, 1e-12},
        {Grid(25, 0.0, 400.0), {5.0, -2e-2, 3e-6, 1e-10}, 3, 1e-8}, // x up to 1e4
        {Grid(7, 1.0, 1.0), {-1.0, 0.5, 0.25, -0.125, 0.0625}, 4, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        CPolySVDFit fit;
        V coefficients, errors;
        int status = 0;
        const V y = Polynomial(c.x, c.c);
        fit.EvalCoefficients(c.x, y, c.order, coefficients, errors, status);
        ASSERT_EQ(status, 1);
        ASSERT_EQ(coefficients.size(), static_cast<size_t>(c.order + 1));
        ASSERT_EQ(errors.size(), coefficients.size());
        for (size_t k = 0; k < c.c.size(); ++k) {
            // A coefficient counts only through c[k] * x^k, so its allowed error shrinks with the
            // k-th power of the last x, which must not be 0. For a last x of 9600 and k = 3 the
            // scale is 10 / 9600^3, about 1.1e-11; times 1e-8 that allows about 1.1e-19 on a
            // coefficient of 1e-10.
            const double scale = std::pow(std::fabs(c.x.back()), -static_cast<double>(k)) * 10.0;
            EXPECT_NEAR(coefficients[k], c.c[k], c.tolerance * scale) << k;
        }
        // The kept polynomial evaluates the fit.
        for (double t : {c.x.front(), 0.5 * (c.x.front() + c.x.back())})
            EXPECT_NEAR(fit(t), Polynomial({t}, c.c)[0],
                        1e-9 * (1.0 + std::fabs(Polynomial({t}, c.c)[0])));
    }
}

TEST(PolySVDFit, ErrorsAreTheFormalStandardErrorsAndCoverTheNoise) {
    // Straight line, sig = s everywhere: var(c0) = s^2 Sxx/D, var(c1) = s^2 N/D with
    // D = N Sxx - Sx^2, whatever the residuals.
    const V x = Grid(200, 0.0, 0.1);
    CSpectrumFunction noise(7u);
    const double s = 0.3;
    V y = Polynomial(x, {1.0, 0.5});
    for (double& v : y)
        v += s * noise.NormalRandom();
    const V sig(x.size(), s);
    CPolySVDFit fit;
    V coefficients, errors;
    int status = 0;
    fit.EvalCoefficients(x, y, sig, 1, coefficients, errors, status);
    ASSERT_EQ(status, 1);
    const double N = static_cast<double>(x.size());
    const double Sx = std::accumulate(x.begin(), x.end(), 0.0);
    const double Sxx = std::inner_product(x.begin(), x.end(), x.begin(), 0.0);
    // Here N = 200, Sx = 1990 and Sxx = 26467, so D = 1333300; the expected errors are about
    // 0.0423 for the constant and 0.00367 for the slope.
    const double D = N * Sxx - Sx * Sx;
    EXPECT_NEAR(errors[0], s * std::sqrt(Sxx / D), 1e-12);
    EXPECT_NEAR(errors[1], s * std::sqrt(N / D), 1e-12);
    EXPECT_LT(std::fabs(coefficients[0] - 1.0), 4.0 * errors[0]);
    EXPECT_LT(std::fabs(coefficients[1] - 0.5), 4.0 * errors[1]);
    // The unweighted form is sig = 1: the errors scale by 1/s.
    V plainErrors;
    fit.EvalCoefficients(x, y, 1, coefficients, plainErrors, status);
    EXPECT_NEAR(plainErrors[1], errors[1] / s, 1e-12);
}

TEST(PolySVDFit, MoreCoefficientsThanPointsInterpolate) {
    const V x = {1.0, 2.0};
    const V y = {3.0, 5.0};
    CPolySVDFit fit;
    V coefficients, errors;
    int status = 0;
    // Four unknowns against two points leave infinitely many cubics, so the test asks for finite
    // coefficients and a curve through both points, not for particular values.
    fit.EvalCoefficients(x, y, 3, coefficients, errors, status);
    ASSERT_EQ(status, 1);
    ASSERT_EQ(coefficients.size(), 4u);
    for (double c : coefficients)
        EXPECT_TRUE(std::isfinite(c));
    EXPECT_NEAR(fit(1.0), 3.0, 1e-9);
    EXPECT_NEAR(fit(2.0), 5.0, 1e-9);
}

TEST(PolySVDFit, UnusablePointsFailWithoutNaN) {
    struct Case {
        const char* what;
        V x, y, sig;
    } cases[] = {
        {"no points", {}, {}, {}},
        {"every x 0", {0.0, 0.0, 0.0}, {1.0, 2.0, 3.0}, {1.0, 1.0, 1.0}},
        {"sig too short", {1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, {1.0}},
        {"x not finite", {1.0, INFINITY, 3.0}, {1.0, 2.0, 3.0}, {1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPolySVDFit fit;
        // Prefilled so that a write can be told from none: a failed fit replaces coefficients by
        // order + 1 = 3 zeros but leaves errors alone.
        V coefficients = {7.0}, errors = {7.0};
        int status = 1;
        fit.EvalCoefficients(c.x, c.y, c.sig, 2, coefficients, errors, status);
        EXPECT_EQ(status, CPolySVDFit::NO_POINTS);
        EXPECT_EQ(coefficients, (V{0.0, 0.0, 0.0}));
        EXPECT_EQ(errors, V{7.0}); // untouched
        EXPECT_EQ(fit(1.0), 0.0);  // no polynomial yet
        V values = {5.0};
        fit({1.0, 2.0}, values);
        EXPECT_EQ(values, (V{0.0, 0.0}));
    }
}

TEST(PolySVDFit, RobustFitWeighsAnOutlierDown) {
    const V x = Grid(21, -1.0, 0.1);
    V y = Polynomial(x, {2.0, -1.0, 0.5});
    CSpectrumFunction noise(3u);
    for (double& v : y)
        v += 0.01 * noise.NormalRandom();
    y[7] += 5.0;
    V sig(x.size(), 1.0), coefficients, errors;
    int status = 0;
    CPolySVDFit fit;
    // sig goes in as equal values and comes back as weights that sum to 1; a larger entry then
    // means more influence, the reverse of a standard deviation.
    fit.IterateEvalCoefficients(x, y, sig, 2, coefficients, errors, status);
    ASSERT_EQ(status, 1);
    EXPECT_NEAR(std::accumulate(sig.begin(), sig.end(), 0.0), 1.0, 1e-12);
    for (size_t i = 0; i < sig.size(); ++i)
        if (i != 7) {
            EXPECT_GT(sig[i], 100.0 * sig[7]) << i;
        }
    EXPECT_NEAR(coefficients[0], 2.0, 0.02);
    EXPECT_NEAR(coefficients[1], -1.0, 0.02);
    EXPECT_NEAR(coefficients[2], 0.5, 0.05);

    // The plain fit is pulled far off by the same outlier.
    V plain, plainErrors;
    fit.EvalCoefficients(x, y, 2, plain, plainErrors, status);
    // At x = -0.3 a point has a share of about 0.093 in the constant term of this quadratic fit,
    // so the shift of 5 moves it by about 0.46.
    EXPECT_GT(std::fabs(plain[0] - 2.0), 0.1);
}

TEST(PolySVDFit, RobustFitRefusesUnequalSizesAndAZeroMedian) {
    CPolySVDFit fit;
    V sig = {1.0, 1.0}, coefficients = {7.0}, errors;
    int status = 1;
    // Unequal sizes are refused without touching coefficients, unlike a failed EvalCoefficients,
    // which fills it with zeros.
    fit.IterateEvalCoefficients({1.0, 2.0}, {1.0, 2.0, 3.0}, sig, 1, coefficients, errors, status);
    EXPECT_EQ(status, CPolySVDFit::NO_POINTS);
    EXPECT_EQ(coefficients, V{7.0});
    sig.clear();
    fit.IterateEvalCoefficients({}, {}, sig, 1, coefficients, errors, status);
    EXPECT_EQ(status, CPolySVDFit::NO_POINTS);

    // Seven points exactly on the fitted constant 0 and two symmetric ones off it: the
    // median of the squared residuals is 0, so the weights have no scale.
    const V x = Grid(9, 1.0, 1.0);
    // The squared residuals are seven 0s and two of 1e6, so the middle one, the fifth of nine, is
    // 0.
    const V y = {0, 0, 0, 1e3, 0, 0, -1e3, 0, 0};
    V w(9, 1.0);
    fit.IterateEvalCoefficients(x, y, w, 0, coefficients, errors, status);
    EXPECT_EQ(status, CPolySVDFit::ZERO_MEDIAN);
    ASSERT_EQ(coefficients.size(), 1u);
    EXPECT_TRUE(std::isfinite(coefficients[0]));
    for (double v : w)
        EXPECT_TRUE(std::isfinite(v));
}

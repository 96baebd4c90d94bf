/*
 * Checks the model functions behind CParameterFunctor: sums of Gaussians, isotope patterns and
 * small test functions. A selection number decides which parameters are nonlinear and which
 * heights are solved linearly. SetFreeParameters must come first, as it creates the peaks;
 * LinOptResiduum then solves the linear part and replaces the data by the residual, and
 * CalcDerivMat gives the derivatives of that residual. The tests compare these with sums computed
 * here and with numeric differences, and finally let CCentralService run the whole fit.
 */
#include "toolbox/numerics/FitModels.h"

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/IsotopePatternFunctor.h"
#include "toolbox/numerics/ParameterFunctor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

// Multiplies instead of adding up steps, so rounding does not build up along the grid. Grid(5,
// -1.0, 0.5) gives -1, -0.5, 0, 0.5, 1.
V Grid(int n, double start, double step) {
    V x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = start + step * i;
    return x;
}

// Sum of Gaussians (position, sigma, height triples), cut beyond seven sigma.
V GaussSum(const V& x, const V& p) {
    V y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = 0; k + 2 < p.size(); k += 3) {
            // The cut matters for the exact sums: just beyond it a peak of height 100 still has
            // 100 * exp(-24.5), about 2.3e-9, more than their tolerance of 1e-9.
            const double z = (x[i] - p[k]) / p[k + 1];
            if (std::fabs(z) <= 7.0)
                y[i] += p[k + 2] * std::exp(-0.5 * z * z);
        }
    return y;
}

// Works on a copy because LinOptResiduum overwrites its data with model minus data. It can also
// leave newly solved heights in f.
V Residual(CParameterFunctor& f, const V& x, const V& y) {
    V r = y;
    f.LinOptResiduum(x, r, -1);
    return r;
}

// Central differences of the residual over the nonlinear parameters, each from scratch.
V NumericJacobian(CParameterFunctor& f, const V& x, const V& y) {
    V p;
    f.GetNonlinFreeParameters(p);
    // One column per parameter, each as long as x, the same layout CalcDerivMat writes: with 5
    // points, the second parameter starts at index 5.
    V J(x.size() * p.size());
    for (size_t j = 0; j < p.size(); ++j) {
        // The step grows with the parameter but has a floor: 1e-5 for a value of 10, and 1e-6 for
        // 0, where a purely relative step would vanish.
        const double h = 1e-6 * std::max(1.0, std::fabs(p[j]));
        V up = p, down = p;
        up[j] += h;
        down[j] -= h;
        // Where the selection solves the heights linearly, each call of Residual solves them
        // again, so the differences include how the heights respond to the shift.
        f.SetNonlinFreeParameters(up);
        const V ru = Residual(f, x, y);
        f.SetNonlinFreeParameters(down);
        const V rd = Residual(f, x, y);
        for (size_t i = 0; i < x.size(); ++i)
            J[i + j * x.size()] = (ru[i] - rd[i]) / (2 * h);
    }
    f.SetNonlinFreeParameters(p);
    return J;
}

const V kTwoPeaks = {10.0, 0.5, 100.0, 11.2, 0.4, 60.0};

} // namespace

TEST(MultipleGaussModel, StartsAtTheGivenPositionsAndWidthsAndHalfTheHeights) {
    for (int selection : {1, 2, 5}) {
        CParameterFunctor f(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, selection);
        EXPECT_EQ(f.SetFreeParameters(kTwoPeaks), 6);
        V p;
        f.GetFreeParameters(p);
        EXPECT_EQ(p, (V{10.0, 0.5, 50.0, 11.2, 0.4, 30.0})) << selection;
        // At 10.0 the first peak is at its top, and the second is (10.0 - 11.2) / 0.4 = -3 widths
        // away, hence the 9.0 in the exponent.
        EXPECT_DOUBLE_EQ(f(10.0), 50.0 + 30.0 * std::exp(-0.5 * 9.0));
    }
    CParameterFunctor f(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, 1);
    // Two peaks need six values. After the refusal the functor has no parameters at all, yet it
    // can still be evaluated.
    EXPECT_EQ(f.SetFreeParameters({1.0, 2.0}), 0); // fewer than three per peak: refused
    V p;
    f.GetFreeParameters(p);
    EXPECT_TRUE(p.empty());
    V x = {1.0}, y = {3.0};
    EXPECT_EQ(f.LinOptResiduum(x, y, -1), 0); // no peaks yet: model 0
    // The sign shows the order of the residual: model minus data, 0 - 3.
    EXPECT_EQ(y, V{-3.0});
}

TEST(MultipleGaussModel, LinearHeightsOfAnExactSumAreExact) {
    const V x = Grid(120, 8.0, 0.05);
    const V y = GaussSum(x, kTwoPeaks);
    for (int selection : {2, 3, 4, 0}) {
        SCOPED_TRACE(selection);
        CParameterFunctor f(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, selection);
        // Selections 3, 4 and those without nonlinear parameters give every peak the
        // width of the first.
        const bool common = selection != 2;
        // One common width cannot reproduce widths of 0.5 and 0.4 together, so for those
        // selections the data are built again with 0.5 for both peaks.
        V start = kTwoPeaks;
        if (common)
            start[4] = start[1];
        f.SetFreeParameters(start);
        V r = y;
        if (common)
            r = GaussSum(x, start);
        // The solve turns r into the residual, so the repeat below needs the data kept aside.
        const V measured = r;
        ASSERT_EQ(f.LinOptResiduum(x, r, -1), 1);
        for (double v : r)
            EXPECT_NEAR(v, 0.0, 1e-9);
        V p;
        f.GetFreeParameters(p);
        // The model starts from half the given heights, 50 and 30, so 100 and 60 can only come
        // from the linear solve.
        EXPECT_NEAR(p[2], 100.0, 1e-9);
        EXPECT_NEAR(p[5], 60.0, 1e-9);
        // The cached profiles and Gram rows give the same on a repeat.
        r = measured;
        f.LinOptResiduum(x, r, -1);
        for (double v : r)
            EXPECT_NEAR(v, 0.0, 1e-9);
    }
}

TEST(MultipleGaussModel, SelectionsDecideWhatTheNonlinearParametersMove) {
    // Worked from positions 10.0 and 11.2 and widths 0.5 and 0.4. Selection 2 takes an offset in
    // tenths and a width factor per peak: 1.0 gives 10.1, 1.2 gives 0.6, -2.0 gives 11.0, 0.5
    // gives 0.2. Selection 3 puts one width factor first, then the offsets. Selection 4 has that
    // factor alone, 0.8 * 0.5 = 0.4. Selection 5 takes a width factor and a height factor per
    // peak.
    struct Case {
        int selection;
        V nonlinear; // set
        V positions; // expected model positions
        V widths;    // expected model widths
    } cases[] = {
        {2, {1.0, 1.2, -2.0, 0.5}, {10.1, 11.0}, {0.6, 0.2}},
        {3, {2.0, 1.0, -2.0}, {10.1, 11.0}, {1.0, 1.0}}, // common factor times width 0
        {4, {0.8}, {10.0, 11.2}, {0.4, 0.4}},            // positions stay
        {5, {1.2, 2.0, 0.5, 4.0}, {10.0, 11.2}, {0.6, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        CParameterFunctor f(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, c.selection);
        f.SetFreeParameters(kTwoPeaks);
        V before;
        f.GetNonlinFreeParameters(before);
        EXPECT_EQ(before.size(), c.nonlinear.size());
        EXPECT_EQ(f.SetNonlinFreeParameters(c.nonlinear), static_cast<int>(c.nonlinear.size()));
        V p;
        f.GetFreeParameters(p);
        EXPECT_NEAR(p[0], c.positions[0], 1e-12);
        EXPECT_NEAR(p[3], c.positions[1], 1e-12);
        EXPECT_NEAR(p[1], c.widths[0], 1e-12);
        EXPECT_NEAR(p[4], c.widths[1], 1e-12);
        V back;
        f.GetNonlinFreeParameters(back);
        EXPECT_EQ(back, c.nonlinear);
    }
    // Selection 5 varies the heights too: factors 2 and 4 of the references.
    CParameterFunctor f(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, 5);
    f.SetFreeParameters(kTwoPeaks);
    f.SetNonlinFreeParameters({1.0, 2.0, 1.0, 4.0});
    V p;
    f.GetFreeParameters(p);
    // The factors apply to the heights as given, 100 and 60, not to the halved ones the model
    // starts with.
    EXPECT_EQ(p[2], 200.0);
    EXPECT_EQ(p[5], 240.0);
    // Other selections have no nonlinear parameters and leave the vector alone.
    CParameterFunctor none(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, 7);
    none.SetFreeParameters(kTwoPeaks);
    V untouched = {9.0};
    none.GetNonlinFreeParameters(untouched);
    EXPECT_EQ(untouched, V{9.0});
    // No nonlinear parameters means no columns, so the null matrix is never written.
    EXPECT_EQ(none.CalcDerivMat(Grid(3, 0, 1), V(3, 0.0), nullptr), 0);
}

TEST(MultipleGaussModel, DerivativesMatchDifferencesOfTheResidual) {
    const V x = Grid(150, 7.5, 0.04);
    // Neither this sum nor the ripple added below can be met by solving heights alone. With a
    // residual of zero, derivative terms weighted by it would vanish and a mistake in them would
    // go unnoticed.
    V y = GaussSum(x, {10.05, 0.45, 90.0, 11.1, 0.42, 70.0});
    for (size_t i = 0; i < y.size(); ++i)
        y[i] += 0.5 * std::sin(7.0 * x[i]); // not the model
    for (int selection : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(selection);
        CParameterFunctor f(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, selection);
        f.SetFreeParameters(kTwoPeaks);
        V p;
        f.GetNonlinFreeParameters(p);
        // Move away from the start so that no parameter is 0.
        for (double& v : p)
            v = v == 0.0 ? 0.3 : v * 1.05;
        f.SetNonlinFreeParameters(p);
        const V expected = NumericJacobian(f, x, y);
        f.SetNonlinFreeParameters(p);
        // The last solve inside NumericJacobian was at a shifted point. This one makes the heights
        // belong to p before the derivatives are taken.
        Residual(f, x, y);
        V J(expected.size(), -99.0);
        ASSERT_EQ(f.CalcDerivMat(x, y, J.data()), static_cast<int>(J.size()));
        // The tolerance follows the largest derivative, as entries close to zero are mostly
        // rounding and step error and would fail a relative check of their own.
        double scale = 0.0;
        for (double v : expected)
            scale = std::max(scale, std::fabs(v));
        for (size_t k = 0; k < J.size(); ++k)
            ASSERT_NEAR(J[k], expected[k], 1e-4 * scale) << k;
        // The derivative leaves the model where it was.
        V after;
        f.GetNonlinFreeParameters(after);
        EXPECT_EQ(after, p);
    }
}

TEST(MultipleGaussModel, TwoOverlappingGaussiansFitThroughTheService) {
    const V x = Grid(200, 8.0, 0.025);
    const V truth = {10.0, 0.35, 100.0, 10.8, 0.3, 60.0};
    const V y = GaussSum(x, truth);
    for (int selection : {1, 2}) {
        SCOPED_TRACE(selection);
        CParameterFunctor f(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, selection);
        // Each value starts off the truth, and the heights are halved on top: selection 1 sets out
        // from 55 and 25.
        f.SetFreeParameters({9.95, 0.3, 110.0, 10.9, 0.35, 50.0});
        CCentralService service;
        int steps = 0, stop = 0;
        ASSERT_EQ(service.NonlinearLeastSquareFit(x, y, f, 1e-10, 175, 0, steps, stop), 1);
        // Only the range of the stop code is fixed; which code ends the fit may depend on its
        // path.
        EXPECT_GE(stop, 1);
        EXPECT_LE(stop, 9);
        V p;
        f.GetFreeParameters(p);
        for (size_t k = 0; k < truth.size(); ++k)
            EXPECT_NEAR(p[k], truth[k], 1e-6 * std::fabs(truth[k])) << k;
    }
}

TEST(PatternModel, LinearIntensitiesAreLeastSquaresScaleFactors) {
    CGaussPatternFunctor a({500.0, 501.0, 502.0}, 0.1, {1.0, 0.6, 0.2});
    CGaussPatternFunctor b({503.5, 504.5}, 0.1, {1.0, 0.8});
    // The functor works on these objects through their addresses, so they must outlive it.
    std::vector<CDoubleFunctor*> patterns = {&a, &b};
    const V x = Grid(800, 499.0, 0.01);
    V y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = 40.0 * a(x[i]) + 25.0 * b(x[i]);

    CParameterFunctor f(PARAMETERFUNCTOR_PATTERN, patterns, 3);
    EXPECT_EQ(f.SetFreeParameters({500.0, 10.0, 503.5, 20.0}), 4);
    V p;
    f.GetFreeParameters(p);
    // The intensities start at 1.2 times the given values: 10 becomes 12 and 20 becomes 24, while
    // the masses are taken as they are.
    EXPECT_EQ(p, (V{500.0, 12.0, 503.5, 24.0}));
    V r = y;
    ASSERT_EQ(f.LinOptResiduum(x, r, -1), 1);
    for (double v : r)
        EXPECT_NEAR(v, 0.0, 1e-9);
    f.GetFreeParameters(p);
    EXPECT_NEAR(p[1], 40.0, 1e-9);
    EXPECT_NEAR(p[3], 25.0, 1e-9);
    // Selection 3 reports the offsets but installs nothing.
    V offsets;
    f.GetNonlinFreeParameters(offsets);
    EXPECT_EQ(offsets, (V{0.0, 0.0}));
    f.SetNonlinFreeParameters({5.0, 5.0});
    f.GetFreeParameters(p);
    EXPECT_EQ(p[0], 500.0);
}

TEST(PatternModel, MassesAndIntensitiesFitThroughTheService) {
    CGaussPatternFunctor a({500.0, 501.0, 502.0}, 0.15, {1.0, 0.6, 0.2});
    CEMGPatternFunctor b({503.5, 504.5}, 0.12, 0.05, {1.0, 0.8});
    std::vector<CDoubleFunctor*> patterns = {&a, &b};
    const V x = Grid(700, 499.0, 0.01);
    // The truth: a at 500.03 scaled 40, b at 503.46 scaled 25.
    a.ResetMass(500.03);
    b.ResetMass(503.46);
    // Sampled only after both patterns were moved, because their values depend on their current
    // mass.
    V y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = 40.0 * a(x[i]) + 25.0 * b(x[i]);

    for (int selection : {1, 2}) {
        SCOPED_TRACE(selection);
        CParameterFunctor f(PARAMETERFUNCTOR_PATTERN, patterns, selection);
        // Both passes share a and b, which the first leaves at the fitted masses, so the starting
        // masses are given anew each time.
        f.SetFreeParameters({500.0, 35.0, 503.5, 22.0});
        CCentralService service;
        int steps = 0, stop = 0;
        ASSERT_EQ(service.NonlinearLeastSquareFit(x, y, f, 1e-10, 175, 0, steps, stop), 1);
        V p;
        f.GetFreeParameters(p);
        EXPECT_NEAR(p[0], 500.03, 1e-6);
        EXPECT_NEAR(p[1], 40.0, 1e-5);
        EXPECT_NEAR(p[2], 503.46, 1e-6);
        EXPECT_NEAR(p[3], 25.0, 1e-5);
        // The patterns were moved to the fitted masses.
        EXPECT_NEAR(a.GetReferenceMass(), 500.03, 1e-6);
        // Without a matrix to fill the call reports 0 values, although this model does have
        // nonlinear parameters.
        EXPECT_EQ(f.CalcDerivMat(x, y, nullptr), 0);
    }
}

TEST(TestFunctionModel, ValuesAndDerivatives) {
    CParameterFunctor two(PARAMETERFUNCTOR_TEST, 2, 0);
    two.SetFreeParameters({1.0, 0.0, 0.0});
    const V x = Grid(5, -1.0, 0.5);
    V J(15, -1.0);
    ASSERT_EQ(two.CalcDerivMat(x, x, J.data()), 15);
    // With the last two parameters at 0 the function is 0 everywhere, whatever the first one is,
    // so the first column is 0. The other two, starting at 5 and 10, are x and -x.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(two(x[i]), 0.0);
        EXPECT_EQ(J[i], 0.0);
        EXPECT_DOUBLE_EQ(J[5 + i], x[i]);
        EXPECT_DOUBLE_EQ(J[10 + i], -x[i]);
    }
    // A point with no zero parameter, where all three columns matter and differences replace the
    // values worked out by hand.
    two.SetFreeParameters({2.0, 0.3, -0.7});
    const V y(5, 0.0);
    const V expected = NumericJacobian(two, x, y);
    ASSERT_EQ(two.CalcDerivMat(x, y, J.data()), 15);
    for (size_t k = 0; k < J.size(); ++k)
        EXPECT_NEAR(J[k], expected[k], 1e-7) << k;

    // Test 1, p0^2 x^2, fitted through the service.
    CParameterFunctor one(PARAMETERFUNCTOR_TEST, 1, 0);
    one.SetFreeParameters({1.0});
    V data(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        data[i] = 9.0 * x[i] * x[i];
    CCentralService service;
    ASSERT_EQ(service.NonlinearLeastSquareFit(x, data, one), 1);
    V p;
    one.GetFreeParameters(p);
    // The parameter enters only as its square, so 3 and -3 fit the factor 9 equally well and the
    // sign is left open.
    EXPECT_NEAR(std::fabs(p[0]), 3.0, 1e-8);
    // An unknown test number is no error: the function is 0 and no derivatives are reported.
    CParameterFunctor other(PARAMETERFUNCTOR_TEST, 9, 0);
    other.SetFreeParameters({1.0});
    EXPECT_EQ(other(2.0), 0.0);
    EXPECT_EQ(other.CalcDerivMat(x, y, J.data()), 0);
}

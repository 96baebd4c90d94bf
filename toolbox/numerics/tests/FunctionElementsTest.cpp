// The spectrum function kinds (through the facade, which builds them on one spectrum
// element), their search hints, and the fixed kinds' basis values.
#include "toolbox/numerics/FunctionElements.h"
#include "toolbox/numerics/ElementFunctions.h"
#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

// Starting the code at -1 makes a constructor that never writes it fail the check, since success
// is 1. The check is non-fatal because a helper that returns a value cannot use the ASSERT forms,
// so a failed build still hands its function on to the calling test.
CFunction Make(CFunction::E_FunctionMode mode, const std::vector<double>& x,
               const std::vector<double>& y, const std::vector<int>& integers = {}) {
    int error = -1;
    CFunction f(mode, x, y, integers, error);
    EXPECT_EQ(error, 1);
    return f;
}

// A tent: slope 10 on [0, 1] and -10 on [1, 2], so a probe's slope tells which interval the search
// picked.
const std::vector<double> kX{0.0, 1.0, 2.0};
const std::vector<double> kY{0.0, 10.0, 0.0};

} // namespace

TEST(SpectrumElements, LinearAndStepValuesAndSlopes) {
    const CFunction linear = Make(CFunction::SPEC1D_LINEAR, kX, kY);
    const CFunction step = Make(CFunction::SPEC1D_CONST, kX, kY);
    struct Probe {
        // An inner node belongs to the interval on its right: at x = 1 the slope is -10 and the
        // step is already 10. The first node, x = 0, is not in the table because its slope depends
        // on earlier searches.
        double x, linear, slope, step;
    } probes[] = {
        {0.5, 5.0, 10.0, 0.0}, {1.5, 5.0, -10.0, 10.0}, {1.0, 10.0, -10.0, 10.0},
        {2.0, 0.0, 0.0, 0.0},  {3.0, 0.0, 0.0, 0.0},    {-1.0, 0.0, 0.0, 0.0},
    };
    for (const Probe& p : probes) {
        EXPECT_DOUBLE_EQ(linear(p.x), p.linear) << p.x;
        EXPECT_DOUBLE_EQ(linear.Derivative(p.x), p.slope) << p.x;
        EXPECT_DOUBLE_EQ(step(p.x), p.step) << p.x;
        EXPECT_EQ(step.Derivative(p.x), 0.0) << p.x;
    }
    // NaN compares false with every node, yet the answer must be a plain 0; a NaN result would
    // fail this equality.
    EXPECT_EQ(linear(NAN), 0.0);
    std::vector<double> support;
    linear.GetXValues(support);
    EXPECT_EQ(support, kX);
}

TEST(SpectrumElements, VectorEvaluationInAnyOrderMatchesSingleValues) {
    const std::vector<double> x{0.0, 0.5, 1.25, 2.0, 4.0, 7.5}, y{1.0, -2.0, 3.0, 0.5, 8.0, 2.0};
    std::vector<double> probes;
    // Runs downwards from above the last node (7.5) to below the first, against the order of the
    // nodes. The three probes added afterwards then jump to a node, far left and back inside, so
    // the search cannot rely on sorted input.
    for (double t = 9.0; t >= -1.0; t -= 0.37)
        probes.push_back(t);
    probes.push_back(4.0);
    probes.push_back(-3.0);
    probes.push_back(5.0);
    for (auto mode : {CFunction::SPEC1D_LINEAR, CFunction::SPEC1D_CONST}) {
        const CFunction f = Make(mode, x, y);
        std::vector<double> values;
        f(probes, values);
        ASSERT_EQ(values.size(), probes.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            // A new object has no search history, while f carries the hint left by the previous
            // probe. Exact equality with both shows that the hint changes only how the interval is
            // found, not the value.
            const CFunction fresh = Make(mode, x, y);
            EXPECT_EQ(values[i], fresh(probes[i])) << mode << " at " << probes[i];
            EXPECT_EQ(values[i], f(probes[i])) << mode << " at " << probes[i];
        }
    }
}

// The slope exactly at the first support point depends on where the previous search of
// the same object ended, and on nothing else: another function's evaluations do not
// move this one's hint.
TEST(SpectrumElements, FirstNodeSlopeDependsOnlyOnTheObjectsOwnHistory) {
    const CFunction a = Make(CFunction::SPEC1D_LINEAR, kX, kY);
    const CFunction b = Make(CFunction::SPEC1D_LINEAR, kX, kY);
    EXPECT_DOUBLE_EQ(b.Derivative(1.5), -10.0); // moves b's hint to the last interval
    EXPECT_DOUBLE_EQ(a.Derivative(0.0), 10.0);  // a starts at its first interval
    // The hint moves even though b is const, so the order of these calls matters: asked first, b
    // would answer 10 here, just as a does.
    EXPECT_DOUBLE_EQ(b.Derivative(0.0), 0.0);   // b reaches the left-end rule first
    EXPECT_DOUBLE_EQ(a(0.0), 0.0);
    EXPECT_DOUBLE_EQ(b(0.0), 0.0); // the value is Y[0] either way
}

TEST(SpectrumElements, CubicSplineIsTheSplineOfItsData) {
    std::vector<double> x, y, y2;
    for (int i = 0; i < 12; ++i) {
        // The spacing grows from 0.71 to 0.91, so the nodes ascend but are not equidistant, and
        // code assuming a constant step would fail.
        x.push_back(100.0 + 0.7 * i + 0.01 * i * i);
        y.push_back(std::sin(0.6 * i));
    }
    CSpline spline;
    // End slopes of 1e30 ask for the natural spline, whose second derivative is zero at both ends.
    ASSERT_EQ(spline.xy_spline(x, y, 1e30, 1e30, y2), 1);
    // This mode takes its ordinates first and then the second derivatives in one vector: 24 values
    // for these 12 nodes.
    std::vector<double> data = y;
    data.insert(data.end(), y2.begin(), y2.end());
    const CFunction f = Make(CFunction::SPEC1D_CUBIC_SPLINE, x, data);
    // The first and last probes lie outside the nodes, so the continuation there must match
    // xy_splint too.
    std::vector<double> probes{99.0, 100.0, 100.3, 103.33, 107.0, x.back(), x.back() + 1.0};
    std::vector<double> values;
    f(probes, values);
    for (size_t i = 0; i < probes.size(); ++i) {
        double expected = 0.0;
        spline.xy_splint(x, y, y2, probes[i], &expected);
        EXPECT_DOUBLE_EQ(f(probes[i]), expected) << probes[i];
        EXPECT_DOUBLE_EQ(values[i], expected) << probes[i];
    }
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(f(x[i]), y[i], 1e-12);
    std::vector<double> support;
    f.GetXValues(support);
    EXPECT_EQ(support, x);
}

TEST(SpectrumElements, PolynomialsOnTheirRanges) {
    // P(x) = 1 + 2x + 3x^2
    const std::vector<double> c{1.0, 2.0, 3.0};
    const auto P = [](double t) { return 1.0 + 2.0 * t + 3.0 * t * t; };
    const CFunction all = Make(CFunction::SPEC1D_INT_POLYNOM_X_ALL, {-5.0, 5.0}, c);
    // -7 lies outside [-5, 5] and still gives P(-7) = 1 - 14 + 147 = 134. For this mode the range
    // does not limit evaluation; it is what GetXValues reports.
    EXPECT_DOUBLE_EQ(all(-7.0), P(-7.0));
    EXPECT_DOUBLE_EQ(all.Derivative(-7.0), 2.0 + 6.0 * -7.0);
    std::vector<double> ends;
    all.GetXValues(ends);
    EXPECT_EQ(ends, (std::vector<double>{-5.0, 5.0}));

    const CFunction copyExt = Make(CFunction::SPEC1D_INT_POLYNOM_X_COPY_EXT, {1.0, 2.0}, c);
    EXPECT_DOUBLE_EQ(copyExt(1.5), P(1.5));
    // Outside [1, 2] the function is x itself, with slope 1.
    EXPECT_DOUBLE_EQ(copyExt(3.0), 3.0);
    // The range ends have a tolerance: 1e-11 below 1 the polynomial still applies and gives about
    // 6, where the continuation would give about 1.
    EXPECT_DOUBLE_EQ(copyExt(1.0 - 1e-11), P(1.0 - 1e-11));
    EXPECT_DOUBLE_EQ(copyExt.Derivative(1.5), 2.0 + 6.0 * 1.5);
    EXPECT_DOUBLE_EQ(copyExt.Derivative(0.5), 1.0);

    // P(x) = x + 0.1: the correction 0.1 decays outside [1, 2].
    const CFunction wqh = Make(CFunction::SPEC1D_INT_POLYNOM_WQH_EXT, {1.0, 2.0}, {0.1, 1.0});
    EXPECT_DOUBLE_EQ(wqh(2.0), 2.1);
    // The correction fades with the squared distance to the nearer end: distance 1 from 2 here,
    // and 0.75 from 1 at x = 0.25.
    EXPECT_DOUBLE_EQ(wqh(3.0), 3.0 + 0.1 * std::exp(-1.0));
    EXPECT_DOUBLE_EQ(wqh(0.25), 0.25 + 0.1 * std::exp(-0.75 * 0.75));
    EXPECT_DOUBLE_EQ(wqh.Derivative(3.0), 1.0);
    EXPECT_DOUBLE_EQ(wqh.Derivative(1.5), 1.0);

    // Without a range the polynomial holds everywhere.
    const CFunction wide = Make(CFunction::SPEC1D_INT_POLYNOM_X_COPY_EXT, {0.0}, c);
    EXPECT_DOUBLE_EQ(wide(1e6), P(1e6));
}

TEST(SpectrumElements, EmptyCoefficientsAreTheZeroPolynomial) {
    const CFunction all = Make(CFunction::SPEC1D_INT_POLYNOM_X_ALL, {0.0, 1.0}, {});
    EXPECT_EQ(all(3.0), 0.0);
    EXPECT_EQ(all.Derivative(3.0), 0.0);
    const CFunction copyExt = Make(CFunction::SPEC1D_INT_POLYNOM_X_COPY_EXT, {1.0, 2.0}, {});
    EXPECT_EQ(copyExt(1.5), 0.0);
    // Only the polynomial is zero. Beyond the range the continuation x does not use the
    // coefficients.
    EXPECT_EQ(copyExt(3.0), 3.0);
}

TEST(SpectrumElements, RealPowerPolynomialInTheSquareRoot) {
    const std::vector<int> sqrtPowers{0, 1, 1, 2}; // p = 0, q = 1/2
    // Evaluation must accept the ends in either order, while GetXValues returns them as they were
    // given.
    for (const auto& range : {std::vector<double>{1.0, 4.0}, std::vector<double>{4.0, 1.0}}) {
        const CFunction f =
            Make(CFunction::SPEC1D_REAL_POLYNOM_X_DERIV_EXT, range, {0.0, 1.0}, sqrtPowers);
        EXPECT_DOUBLE_EQ(f(2.25), 1.5);
        EXPECT_DOUBLE_EQ(f.Derivative(2.25), 1.0 / 3.0);
        // Straight continuation from the range ends, with their slopes.
        EXPECT_DOUBLE_EQ(f(9.0), 2.0 + 5.0 * 0.25);
        EXPECT_DOUBLE_EQ(f.Derivative(9.0), 0.25);
        EXPECT_DOUBLE_EQ(f(0.5), 1.0 - 0.5 * 0.5);
        EXPECT_DOUBLE_EQ(f.Derivative(0.5), 0.5);
        std::vector<double> ends;
        f.GetXValues(ends);
        EXPECT_EQ(ends, range);
    }
    // Without integers: the ordinary polynomial.
    const CFunction plain =
        Make(CFunction::SPEC1D_REAL_POLYNOM_X_DERIV_EXT, {1.0, 4.0}, {1.0, 0.0, 2.0});
    EXPECT_DOUBLE_EQ(plain(3.0), 19.0);
    EXPECT_DOUBLE_EQ(plain.Derivative(3.0), 12.0);
    // Negative range ends become 0.
    const CFunction clipped =
        Make(CFunction::SPEC1D_REAL_POLYNOM_X_DERIV_EXT, {-3.0, 4.0}, {0.0, 1.0}, sqrtPowers);
    EXPECT_DOUBLE_EQ(clipped(0.0), 0.0);
    // The true slope of a square root is unbounded at 0, so the continuation uses the finite q c1
    // = 0.5 and gives -0.5 here.
    EXPECT_DOUBLE_EQ(clipped(-1.0), 0.0 - 1.0 * 0.5 * 1.0); // c0 - (0 - x) q c1
}

TEST(SpectrumElements, RealPowerDerivativeWithAnExponentOffset) {
    // p = 1/2, q = 1/2: x^(qp) (c0 + c1 x^q) = 2 x^(1/4) + 3 x^(3/4)
    const CFunction f =
        Make(CFunction::SPEC1D_REAL_POLYNOM_X_DERIV_EXT, {0.5, 8.0}, {2.0, 3.0}, {1, 2, 1, 2});
    for (double t : {0.7, 2.0, 5.5}) {
        EXPECT_NEAR(f(t), 2.0 * std::pow(t, 0.25) + 3.0 * std::pow(t, 0.75), 1e-12);
        // Each term brings its exponent down: 2 * 1/4 = 0.5 and 3 * 3/4 = 2.25.
        EXPECT_NEAR(f.Derivative(t), 0.5 * std::pow(t, -0.75) + 2.25 * std::pow(t, -0.25), 1e-12);
    }
}

// Beyond the calibrated range the inverse follows the straight continuation: the slope
// Newton uses there is the continuation's own.
TEST(SpectrumElements, RealPowerInverseBeyondTheRange) {
    const CFunction f =
        Make(CFunction::SPEC1D_REAL_POLYNOM_X_DERIV_EXT, {1.0, 4.0}, {0.0, 1.0}, {0, 1, 1, 2});
    int ok = 0;
    double residual = 1.0;
    // The range ends at value 2, so 3.25 is reached on the straight part: 4 + 1.25 / 0.25 = 9.
    EXPECT_NEAR(f.Inverse(3.25, 2.0, 0.0, 100.0, ok, residual), 9.0, 1e-9);
    EXPECT_EQ(ok, 1);
    std::vector<double> x;
    std::vector<int> oks;
    std::vector<double> residuals;
    f.Inverse(std::vector<double>{1.5, 2.0, 3.25, 12.0}, x, 2.0, 0.0, 100.0, oks, residuals);
    EXPECT_EQ(oks, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_NEAR(x[0], 2.25, 1e-9);
    EXPECT_NEAR(x[1], 4.0, 1e-9);
    EXPECT_NEAR(x[2], 9.0, 1e-9);
    EXPECT_NEAR(x[3], 4.0 + 10.0 / 0.25, 1e-8);
}

TEST(SpectrumElements, ElementInverseAcceptsARootAtZeroWithin1e10) {
    // The root of x^2 + x - 0.3 is about 0.2416. A tolerance relative to the target would be zero
    // here, so the absolute 1e-10 has to end the search.
    const CFunction f = Make(CFunction::SPEC1D_INT_POLYNOM_X_ALL, {0.0, 1.0}, {-0.3, 1.0, 1.0});
    int ok = 0;
    double residual = 1.0;
    const double x = f.Inverse(0.0, 0.0, 1.0, ok, residual);
    EXPECT_EQ(ok, 1);
    EXPECT_LE(std::fabs(residual), 1e-10);
    EXPECT_NEAR(x, (-1.0 + std::sqrt(1.0 + 1.2)) / 2.0, 1e-9);
}

TEST(FixedElements, HaarBasisAndRawCoefficients) {
    // A bar over four intervals with D = 2: 2 / sqrt(4) on the left half, minus on the right.
    CFixedElementFunction imp(CFuncBaseElem::HAAR_1D);
    int error = 1;
    imp.Init({0.0, 1.0, 2.0, 3.0, 4.0}, {0.0, 0.0, 0.0, 0.0, 0.0}, error);
    std::vector<double> d = imp.GetDVector();
    ASSERT_EQ(d.size(), 1u + 2u + 4u + 1u);
    // The zero ordinates leave the other coefficients at zero, so the values below come from this
    // one bar.
    d[0] = 2.0;
    ASSERT_TRUE(imp.SetDVector(d));
    EXPECT_DOUBLE_EQ(imp(1.0, 1), 1.0);
    EXPECT_DOUBLE_EQ(imp(2.0, 1), 1.0); // x <= mid belongs to the left half
    EXPECT_DOUBLE_EQ(imp(3.0, 1), -1.0);
    // With 2 as second argument the answer is the coefficient itself, without the 1 / sqrt(4)
    // factor or the sign change on the right half.
    EXPECT_DOUBLE_EQ(imp(1.0, 2), 2.0);
    EXPECT_DOUBLE_EQ(imp(3.0, 2), 2.0);
    d.pop_back();
    EXPECT_FALSE(imp.SetDVector(d)); // the elements address every position
    // A refused vector leaves the stored coefficients at their full length.
    EXPECT_EQ(imp.GetDVector().size(), 8u);
}

TEST(FixedElements, BarsReachTheirToleranceBeyondTheEnds) {
    CFixedElementFunction list(CFuncBaseElem::LINEAR_1D);
    int error = 1;
    list.Init({0.0, 2.0}, {1.0, 3.0}, error);
    const CFunctionImp* imp = &list;
    const CGeomBaseElem* bar = imp->GetGeomElem(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetClassID(), CGeomBaseElem::BAR_1D);
    // The tolerance lies between 5e-9 and 2e-8, so a point just past an end still finds its bar.
    EXPECT_EQ(bar->IsInside(*imp, -5e-9), 1);
    EXPECT_EQ(bar->IsInside(*imp, -2e-8), 0);
    EXPECT_EQ(bar->IsInside(*imp, 2.0 + 5e-9), 1);
    // Area is the bar's length, 2 - 0, not the integral of the ordinates, which would be 4.
    // PointArea is half of that length.
    EXPECT_DOUBLE_EQ(bar->Area(*imp), 2.0);
    EXPECT_DOUBLE_EQ(bar->PointArea(*imp), 1.0);
    // An index past the bar's nodes answers 0, which is also a valid node number, so callers must
    // check the index themselves.
    EXPECT_EQ(bar->GetNode(5), 0u);
}

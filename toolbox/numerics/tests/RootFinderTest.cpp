/*
 * Checks one-dimensional searches for a minimum and for a zero inside a bracket, and the functor
 * whose sign changes at half the height of a peak. Test functions are wrapped in a functor that
 * counts its calls, so a test can bound the work as well as the result. The searches return the
 * position by reference and leave status alone when they converge, which is why the tests preset
 * it and check whether it changed.
 */
#include "toolbox/numerics/RootFinder.h"
#include "toolbox/numerics/Functor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using VEXA::QUOR::CDoubleFunctor;
using VEXA::QUOR::CEMGFwhmFunctor;
using VEXA::QUOR::CRootFinder;
using VEXA::QUOR::CSpectrumFunction;

namespace {

// A function of one variable that counts its evaluations.
class Lambda : public CDoubleFunctor {
public:
    explicit Lambda(std::function<double(double)> f) : m_f(std::move(f)) {}
    double operator()(double x) const override {
        ++calls;
        return m_f(x);
    }
    // Goes through the scalar call so that each element counts as one evaluation.
    void operator()(const std::vector<double>& x, std::vector<double>& y) override {
        y.resize(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = (*this)(x[i]);
    }
    mutable int calls = 0;

private:
    std::function<double(double)> m_f;
};

constexpr int kUntouched = 4711;

} // namespace

TEST(RootFinderTest, MinimumOfSmoothFunctionsWithinTolerance) {
    struct Case {
        std::function<double(double)> f;
        double a, b, tol, expected;
    };
    const Case cases[] = {
        {[](double x) { return (x - 1.3) * (x - 1.3) + 2; }, -5, 5, 1e-8, 1.3},
        {[](double x) { return (x - 1.3) * (x - 1.3) + 2; }, 5, -5, 1e-8, 1.3}, // reversed bracket
        {[](double x) { return std::cos(x); }, 2, 4, 1e-9, M_PI},
        {[](double x) { return std::fabs(x - 0.25); }, 0, 1, 1e-9, 0.25}, // kink: golden section
        {[](double x) { return x; }, 0, 1, 1e-9, 0.0},                    // minimum at the edge
        {[](double x) { return std::exp(x) - 5 * x; }, 0, 10, 1e-10, std::log(5.0)},
    };
    const CRootFinder finder;
    for (const Case& c : cases) {
        Lambda f(c.f);
        double xmin = -99;
        int status = kUntouched;
        finder.FindMinimumInRange(c.a, c.b, f, c.tol, xmin, status);
        // The relative term is there because a function is flat at a smooth minimum: with a
        // minimum value of 2, (x - 1.3)^2 is lost to rounding once x is within about 1.5e-8 of
        // 1.3. For that case the limit is 3e-8 + 1.3e-7 = 1.6e-7.
        EXPECT_NEAR(xmin, c.expected, 3 * c.tol + 1e-7 * std::fabs(c.expected));
        EXPECT_EQ(status, kUntouched);
    }
}

TEST(RootFinderTest, MinimumOfEmptyBracketEvaluatesNothing) {
    Lambda f([](double x) { return x * x; });
    double xmin = 0;
    int status = kUntouched;
    CRootFinder().FindMinimumInRange(2.5, 2.5, f, 1e-6, xmin, status);
    EXPECT_EQ(xmin, 2.5);
    EXPECT_EQ(f.calls, 0);
    EXPECT_EQ(status, kUntouched);
}

TEST(RootFinderTest, SearchesThatCannotMeetTheirToleranceStopAndSaySo) {
    // A tolerance of 0 (or one below the spacing of doubles) can never be met; the
    // searches used to loop for ever here.
    Lambda parabola([](double x) { return (x - 1.3) * (x - 1.3); });
    double xmin = 0;
    int status = kUntouched;
    CRootFinder().FindMinimumInRange(0, 3, parabola, 0.0, xmin, status);
    EXPECT_EQ(status, CRootFinder::NOT_CONVERGED);
    EXPECT_NEAR(xmin, 1.3, 1e-7);
    // The bound leaves room for one evaluation at the start and one for each iteration.
    EXPECT_LE(parabola.calls, CRootFinder::MAX_ITERATIONS + 1);

    Lambda line([](double x) { return x - 1e6 - 0.3; });
    double root = 0;
    status = kUntouched;
    // Doubles near 1e6 lie 2^-33, about 1.2e-10, apart, so neighbours on either side of the root
    // are still much farther apart than 1e-20.
    CRootFinder().FindZeroInRange(0, 2e6, line, 1e-20, root, status);
    EXPECT_EQ(status, CRootFinder::NOT_CONVERGED);
    EXPECT_NEAR(root, 1e6 + 0.3, 1e-9);

    Lambda nan([](double) { return std::nan(""); });
    status = kUntouched;
    // Starts outside the bracket, so the range checks fail if a search leaves its result
    // unwritten.
    xmin = root = -1;
    CRootFinder().FindMinimumInRange(0, 1, nan, 1e-8, xmin, status);
    CRootFinder().FindZeroInRange(0, 1, nan, 1e-8, root, status); // both end, inside the bracket
    EXPECT_GE(xmin, 0.0);
    EXPECT_LE(xmin, 1.0);
    EXPECT_GE(root, 0.0);
    EXPECT_LE(root, 1.0);
}

TEST(RootFinderTest, ZerosWithinTolerance) {
    struct Case {
        std::function<double(double)> f;
        double a, b, tol, expected;
    };
    const Case cases[] = {
        {[](double x) { return x * x - 2; }, 0, 2, 1e-12, std::sqrt(2.0)},
        {[](double x) { return x * x - 2; }, 2, 0, 1e-12, std::sqrt(2.0)},
        {[](double x) { return std::cos(x) - x; }, 0, 1, 1e-10, 0.7390851332151607},
        {[](double x) { return std::pow(x - 0.4, 3); }, -1, 1, 1e-9, 0.4}, // flat triple zero
        {[](double x) { return x < 0.6 ? -1.0 : 1.0; }, 0, 1, 1e-9, 0.6},  // jump
        {[](double x) { return std::exp(x) - 1e6; }, 0, 50, 1e-9, std::log(1e6)},
    };
    const CRootFinder finder;
    for (const Case& c : cases) {
        Lambda f(c.f);
        double root = -99;
        int status = kUntouched;
        finder.FindZeroInRange(c.a, c.b, f, c.tol, root, status);
        // Only the triple zero gets the extra 1e-6: at that distance from 0.4 the cube is just
        // 1e-18, so the function says little about where the zero is. The other cases must meet
        // their own tolerance.
        EXPECT_NEAR(root, c.expected, c.tol + 1e-6 * (c.expected == 0.4 ? 1 : 0));
        EXPECT_EQ(status, kUntouched);
    }
}

TEST(RootFinderTest, ZeroAtTheEndAndWithoutSignChange) {
    Lambda atEnd([](double x) { return x - 3; });
    double root = 0;
    int status = kUntouched;
    CRootFinder().FindZeroInRange(0, 3, atEnd, 1e-9, root, status);
    EXPECT_EQ(root, 3.0);
    EXPECT_EQ(atEnd.calls, 2);

    Lambda positive([](double x) { return x * x + 1; });
    // Both ends are positive, so there is no zero to find. The result still lies in the bracket
    // and status stays as it was, so an unchanged status does not prove that a zero exists.
    CRootFinder().FindZeroInRange(-1, 2, positive, 1e-9, root, status);
    EXPECT_GE(root, -1.0);
    EXPECT_LE(root, 2.0);
    EXPECT_EQ(status, kUntouched);
}

TEST(EmgFwhmFunctorTest, HalfHeightDifference) {
    CSpectrumFunction shape(1u);
    double position, height;
    shape.EMGMaximum(position, height, 2, 0.5, 0.8, 3);
    CEMGFwhmFunctor f(2, 0.5, 0.8, 3, height);
    // The functor gives half the height minus the shape: negative at the maximum, positive far out
    // on both sides. Each flank therefore brackets one half-height point for a zero search. The
    // height has to come from the same four shape parameters.
    EXPECT_NEAR(f(position), -0.5 * height, 1e-15);
    EXPECT_EQ(f(-100), 0.5 * height);
    EXPECT_EQ(f(1000), 0.5 * height);

    std::vector<double> x = {position, -100, 1000};
    std::vector<double> y = {7, 8, 9};
    // The vector form writes only the first element and never resizes y, so 8 and 9 survive and an
    // empty vector stays empty.
    f(x, y);
    EXPECT_NEAR(y[0], -0.5 * height, 1e-15);
    EXPECT_EQ(y[1], 8);
    EXPECT_EQ(y[2], 9);
    std::vector<double> none;
    f(none, y);
    f(x, none);
    EXPECT_TRUE(none.empty());
    EXPECT_NEAR(y[0], -0.5 * height, 1e-15);
}

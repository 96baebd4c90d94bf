// The function facade: construction and error codes, copying, the default inverse and
// derivative of the implementations, and the vector forms.
#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using VEXA::QUOR::CFunction;

namespace {

CFunction Make(CFunction::E_FunctionMode mode, const std::vector<double>& x,
               const std::vector<double>& y, int expectedError = 1) {
    int error = -1;
    CFunction f(mode, x, y, error);
    EXPECT_EQ(error, expectedError);
    EXPECT_EQ(f.Get_Error(), expectedError);
    return f;
}

} // namespace

TEST(FunctionFacade, DefaultConstructedAnswersNeutralValues) {
    const CFunction f;
    EXPECT_EQ(f.Get_Error(), 1);
    EXPECT_FALSE(f.HasImplementation());
    EXPECT_EQ(f(3.0), 0.0);
    EXPECT_EQ(f.Derivative(3.0), 0.0);
    std::vector<double> x{1.0, 2.0};
    f.GetXValues(x);
    EXPECT_TRUE(x.empty());
    int ok = 7;
    double residual = 7.0;
    EXPECT_EQ(f.Inverse(1.0, 0.0, 2.0, ok, residual), 0.0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(residual, 0.0);

    std::vector<double> y{5.0};
    f(std::vector<double>{1.0, 2.0, 3.0}, y);
    EXPECT_EQ(y, (std::vector<double>{0.0, 0.0, 0.0}));
    std::vector<double> xs{9.0, 9.0, 9.0, 9.0};
    std::vector<int> oks;
    std::vector<double> residuals;
    f.Inverse(std::vector<double>{1.0, 2.0}, xs, 0.0, 1.0, oks, residuals);
    EXPECT_EQ(xs, (std::vector<double>{0.0, 0.0})); // sized to y, zero-filled
    EXPECT_EQ(oks, (std::vector<int>{0, 0}));
}

TEST(FunctionFacade, UnknownModesInterpolateStraightLines) {
    const std::vector<double> x{0.0, 1.0, 2.0}, y{0.0, 10.0, 0.0};
    for (int mode : {0, 10, -3}) {
        const CFunction f = Make(static_cast<CFunction::E_FunctionMode>(mode), x, y);
        EXPECT_DOUBLE_EQ(f(0.5), 5.0) << mode;
        EXPECT_DOUBLE_EQ(f(1.5), 5.0) << mode;
        EXPECT_DOUBLE_EQ(f(3.0), 0.0) << mode;
        EXPECT_EQ(f.Get_Mode(), mode);
    }
}

TEST(FunctionFacade, SupportDataTheModeCannotCarryReport2100AndEvaluateToZero) {
    struct Case {
        CFunction::E_FunctionMode mode;
        std::vector<double> x, y;
    } cases[] = {
        {CFunction::SPEC1D_LINEAR, {}, {}},
        {CFunction::SPEC1D_LINEAR, {0.0, 1.0, 2.0}, {1.0, 2.0}},       // fewer ordinates
        {CFunction::SPEC1D_CONST, {2.0, 1.0, 0.0}, {1.0, 2.0, 3.0}},   // descending
        {CFunction::SPEC1D_LINEAR, {0.0, NAN, 2.0}, {1.0, 2.0, 3.0}},  // not a number
        {CFunction::SPEC1D_CUBIC_SPLINE, {0.0, 1.0}, {1.0, 2.0, 0.0}}, // 2n values needed
        {CFunction::SPEC1D_CUBIC_SPLINE, {0.0, 0.0}, {1.0, 2.0, 0.0, 0.0}},
        {CFunction::SPEC1D_INT_POLYNOM_X_ALL, {}, {1.0}},
        {CFunction::FIXED_HAAR_1D, {0.0}, {1.0}},
        {CFunction::FIXED_HAAR_1D, {0.0, 1.0, 1.0}, {1.0, 2.0, 3.0}},
        {CFunction::FIXED_LINEAR_1D, {0.0, 1.0}, {1.0}},
    };
    for (const Case& c : cases) {
        // A failing Init must also drop what an earlier one built.
        CFunction f = Make(CFunction::SPEC1D_LINEAR, {0.0, 1.0}, {5.0, 5.0});
        int error = -1;
        f.Init(c.mode, c.x, c.y, error);
        EXPECT_EQ(error, CFunction::INIT_FAILED) << c.mode;
        EXPECT_EQ(f.Get_Error(), CFunction::INIT_FAILED);
        EXPECT_FALSE(f.HasImplementation());
        EXPECT_EQ(f(0.5), 0.0);
        // The next good Init recovers.
        f.Init(CFunction::SPEC1D_LINEAR, {0.0, 1.0}, {1.0, 3.0}, error);
        EXPECT_EQ(error, 1);
        EXPECT_DOUBLE_EQ(f(0.5), 2.0);
    }
}

TEST(FunctionFacade, OnePointInterpolationIsItsConstant) {
    for (auto mode : {CFunction::SPEC1D_LINEAR, CFunction::SPEC1D_CONST}) {
        const CFunction f = Make(mode, {2.0}, {7.5});
        EXPECT_EQ(f(-1.0), 7.5);
        EXPECT_EQ(f(2.0), 7.5);
        EXPECT_EQ(f(9.0), 7.5);
        EXPECT_EQ(f.Derivative(2.0), 0.0);
    }
}

TEST(FunctionFacade, CopiesEvaluateLikeTheirSourceAndStayIndependent) {
    const std::vector<double> x{0.0, 1.0, 2.0, 3.0, 4.5}, y{1.0, 3.0, 2.0, 5.0, 4.0};
    const std::vector<double> probes{-0.5, 0.2, 1.0, 1.7, 2.9, 4.0, 6.0};
    for (auto mode :
         {CFunction::SPEC1D_CONST, CFunction::SPEC1D_LINEAR, CFunction::SPEC1D_INT_POLYNOM_X_ALL,
          CFunction::FIXED_LINEAR_1D, CFunction::FIXED_HAAR_1D}) {
        CFunction source = Make(mode, x, y);
        const CFunction copy(source);
        CFunction assigned;
        assigned = source;
        std::vector<double> expected;
        for (double p : probes)
            expected.push_back(source(p));
        int error = 0;
        source.Init(CFunction::SPEC1D_LINEAR, {0.0, 1.0}, {-100.0, -100.0}, error);
        for (size_t i = 0; i < probes.size(); ++i) {
            EXPECT_EQ(copy(probes[i]), expected[i]) << mode << " at " << probes[i];
            EXPECT_EQ(assigned(probes[i]), expected[i]) << mode << " at " << probes[i];
        }
        EXPECT_EQ(copy.Get_Mode(), mode);
    }
}

TEST(FunctionFacade, AssignmentCarriesErrorAndEmptiness) {
    CFunction failed = Make(CFunction::SPEC1D_LINEAR, {}, {}, CFunction::INIT_FAILED);
    CFunction target = Make(CFunction::SPEC1D_LINEAR, {0.0, 1.0}, {1.0, 2.0});
    target = failed;
    EXPECT_EQ(target.Get_Error(), CFunction::INIT_FAILED);
    EXPECT_FALSE(target.HasImplementation());
    EXPECT_EQ(target(0.5), 0.0);

    CFunction self = Make(CFunction::SPEC1D_LINEAR, {0.0, 1.0}, {1.0, 2.0});
    const CFunction& alias = self;
    self = alias;
    EXPECT_DOUBLE_EQ(self(0.5), 1.5);

    CFunction moved(std::move(self));
    EXPECT_DOUBLE_EQ(moved(0.5), 1.5);
    EXPECT_FALSE(self.HasImplementation()); // NOLINT: the moved-from object is empty
    EXPECT_EQ(self(0.5), 0.0);
}

TEST(FunctionFacade, VectorFormsSizeTheirOutputs) {
    const CFunction f = Make(CFunction::FIXED_LINEAR_1D, {0.0, 1.0, 2.0}, {0.0, 2.0, 6.0});
    std::vector<double> y;
    f(std::vector<double>{0.5, 1.5}, y);
    EXPECT_EQ(y, (std::vector<double>{1.0, 4.0}));
    std::vector<double> slopes{1.0, 1.0, 1.0};
    f.Derivative(std::vector<double>{0.5, 1.0, 1.5}, slopes);
    ASSERT_EQ(slopes.size(), 3u);
    EXPECT_NEAR(slopes[0], 2.0, 1e-6);
    EXPECT_NEAR(slopes[1], 3.0, 1e-6); // central difference over a node: the mean slope
    EXPECT_NEAR(slopes[2], 4.0, 1e-6);
}

TEST(FunctionInverse, WithoutSignChangeReturnsTheStart) {
    const CFunction f = Make(CFunction::FIXED_LINEAR_1D, {0.0, 1.0, 2.0}, {0.0, 1.0, 4.0});
    int ok = 7;
    double residual = 0.0;
    EXPECT_EQ(f.Inverse(10.0, 0.25, 0.0, 2.0, ok, residual), 0.25);
    EXPECT_EQ(ok, 0);
    EXPECT_DOUBLE_EQ(residual, 0.25 - 10.0);
    EXPECT_EQ(f.Inverse(10.0, 0.0, 2.0, ok, residual), 1.0); // start (lo + hi) / 2
    EXPECT_DOUBLE_EQ(residual, 1.0 - 10.0);
}

TEST(FunctionInverse, FindsRootsToTheirTolerance) {
    const CFunction fixed = Make(CFunction::FIXED_LINEAR_1D, {0.0, 1.0, 3.0}, {0.0, 1.3, 2.0});
    const CFunction spectrum = Make(CFunction::SPEC1D_LINEAR, {0.0, 1.0, 3.0}, {0.0, 1.3, 2.0});
    for (double y : {0.7, 1.0, 1.9, 1e-3}) {
        int ok = 0;
        double residual = 1.0;
        const double x = fixed.Inverse(y, 0.0, 3.0, ok, residual);
        EXPECT_EQ(ok, 1) << y;
        EXPECT_LE(std::fabs(residual), std::fabs(y) * 1e-10) << y;
        EXPECT_NEAR(fixed(x), y, std::fabs(y) * 1e-10);
        const double xs = spectrum.Inverse(y, 0.0, 3.0, ok, residual);
        EXPECT_EQ(ok, 1) << y;
        EXPECT_LE(std::fabs(residual), std::max(std::fabs(y) * 1e-10, 1e-10)) << y;
        EXPECT_NEAR(xs, x, 1e-9);
    }
}

// A root at y = 0 that no iterate hits exactly succeeds like any other (measured against
// the function's size over the bracket), instead of halving 10000 times and failing.
TEST(FunctionInverse, BracketedRootAtZeroSucceeds) {
    const CFunction f = Make(CFunction::FIXED_LINEAR_1D, {0.0, 1.0, 3.0}, {-1.0, 0.3, 2.0});
    int ok = 0;
    double residual = 1.0;
    const double x = f.Inverse(0.0, 0.0, 3.0, ok, residual);
    EXPECT_EQ(ok, 1);
    EXPECT_LE(std::fabs(residual), 1e-10 * 2.0);
    EXPECT_NEAR(x, 1.0 / 1.3, 1e-9);

    // The same from a start whose Newton step leaves the bracket: bisection finishes.
    const double xb = f.Inverse(0.0, 2.9, 0.0, 3.0, ok, residual);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(xb, 1.0 / 1.3, 1e-9);
}

// Each entry of the vector inverse starts at the previous entry's solution: an entry
// without a sign change answers that start.
TEST(FunctionInverse, VectorEntriesStartAtThePreviousSolution) {
    for (auto mode : {CFunction::FIXED_LINEAR_1D, CFunction::SPEC1D_LINEAR,
                      CFunction::SPEC1D_INT_POLYNOM_X_COPY_EXT}) {
        const CFunction f = mode == CFunction::SPEC1D_INT_POLYNOM_X_COPY_EXT
                                ? Make(mode, {0.0, 4.0}, {0.0, 0.5})  // 0.5 x on [0, 4]
                                : Make(mode, {0.0, 4.0}, {0.0, 2.0}); // 0.5 x
        std::vector<double> x;
        std::vector<int> ok;
        std::vector<double> residual;
        f.Inverse(std::vector<double>{0.5, 1.0, 9.0, 1.5}, x, 0.0, 4.0, ok, residual);
        ASSERT_EQ(x.size(), 4u);
        EXPECT_NEAR(x[0], 1.0, 1e-9) << mode;
        EXPECT_NEAR(x[1], 2.0, 1e-9) << mode;
        EXPECT_EQ(x[2], x[1]) << mode; // no sign change: the start, i.e. the last solution
        EXPECT_EQ(ok, (std::vector<int>{1, 1, 0, 1})) << mode;
        EXPECT_NEAR(residual[2], f(x[1]) - 9.0, 1e-9);
        EXPECT_NEAR(x[3], 3.0, 1e-9) << mode;
    }
}

// Every continuous mode, built from support data of an increasing curve, inverts its own
// values on its range, and its slope agrees with the values around it.
TEST(FunctionModes, ContinuousModesEvaluateDifferentiateAndInvert) {
    const std::vector<double> grid{1.0, 1.5, 2.5, 3.0, 4.0};
    std::vector<double> squares;
    for (double t : grid)
        squares.push_back(t * t);
    // Natural spline through the squares: ordinates, then second derivatives.
    std::vector<double> spline = squares;
    {
        // Second derivatives of the natural spline come from its own routine.
        std::vector<double> y2;
        VEXA::QUOR::CSpline().xy_spline(grid, squares, 1e30, 1e30, y2);
        spline.insert(spline.end(), y2.begin(), y2.end());
    }
    struct Case {
        CFunction::E_FunctionMode mode;
        std::vector<double> x, y;
        std::vector<int> integers;
    } cases[] = {
        {CFunction::SPEC1D_LINEAR, grid, squares, {}},
        {CFunction::SPEC1D_CUBIC_SPLINE, grid, spline, {}},
        {CFunction::SPEC1D_INT_POLYNOM_X_ALL, {1.0, 4.0}, {0.5, 1.0, 0.25}, {}},
        {CFunction::SPEC1D_INT_POLYNOM_X_COPY_EXT, {1.0, 4.0}, {0.5, 1.0, 0.25}, {}},
        {CFunction::SPEC1D_REAL_POLYNOM_X_DERIV_EXT, {1.0, 4.0}, {1.0, 2.0, 1.0}, {0, 1, 1, 2}},
        {CFunction::FIXED_LINEAR_1D, grid, squares, {}},
        {CFunction::SPEC1D_INT_POLYNOM_WQH_EXT, {1.0, 4.0}, {0.5, 1.0, 0.25}, {}},
    };
    for (const Case& c : cases) {
        int error = 0;
        const CFunction f(c.mode, c.x, c.y, c.integers, error);
        ASSERT_EQ(error, 1) << c.mode;
        for (double t : {1.2, 2.0, 2.7, 3.6}) {
            const double y = f(t);
            EXPECT_NEAR(f.Derivative(t), (f(t + 1e-4) - f(t - 1e-4)) / 2e-4, 1e-3)
                << c.mode << " at " << t;
            int ok = 0;
            double residual = 1.0;
            const double x = f.Inverse(y, 1.0, 4.0, ok, residual);
            EXPECT_EQ(ok, 1) << c.mode << " at " << t;
            EXPECT_NEAR(x, t, 1e-8) << c.mode << " at " << t;
            EXPECT_LE(std::fabs(residual), std::max(std::fabs(y) * 1e-10, 1e-10));
        }
    }
}

// Step-like modes: a level is found where the function takes it; a value between two
// levels has no solution and is reported so. (The bracket keeps the bisection off the
// grid nodes, where a Haar hierarchy's value follows its level cursors.)
TEST(FunctionModes, StepModesInvertTheirLevels) {
    const std::vector<double> x{0.0, 1.0, 2.0, 3.0, 4.0}, y{1.0, 2.0, 3.0, 4.0, 5.0};
    for (auto mode : {CFunction::SPEC1D_CONST, CFunction::FIXED_HAAR_1D}) {
        int error = 0;
        const CFunction f(mode, x, y, error);
        ASSERT_EQ(error, 1);
        const double level = f(0.9); // a plateau value of either kind
        EXPECT_NEAR(f.Derivative(0.9), 0.0, 1e-9) << mode;
        int ok = 0;
        double residual = 1.0;
        const double found = f.Inverse(level, 0.05, 3.65, ok, residual);
        EXPECT_EQ(ok, 1) << mode;
        EXPECT_EQ(f(found), level) << mode;
        const double between = f.Inverse(level + 1e-3, 0.05, 3.65, ok, residual);
        EXPECT_EQ(ok, 0) << mode;
        EXPECT_GT(std::fabs(f(between) - (level + 1e-3)), 1e-4) << mode;
    }
}

// The element functions: the plain list of sample intervals and the Haar hierarchy.
#include "toolbox/numerics/ElementFunctions.h"
#include "toolbox/numerics/Function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace VEXA::QUOR;

namespace {

CFunction Make(CFunction::E_FunctionMode mode, const std::vector<double>& x,
               const std::vector<double>& y) {
    int error = -1;
    CFunction f(mode, x, y, error);
    EXPECT_EQ(error, 1);
    return f;
}

} // namespace

TEST(PlainList, StraightLinesWithinTheBarTolerance) {
    const CFunction f = Make(CFunction::FIXED_LINEAR_1D, {0.0, 1.0, 2.0}, {0.0, 10.0, 0.0});
    EXPECT_DOUBLE_EQ(f(0.5), 5.0);
    EXPECT_DOUBLE_EQ(f(1.0), 10.0);
    EXPECT_EQ(f(2.5), 0.0);
    EXPECT_EQ(f(2.0 + 2e-8), 0.0);            // outside every bar
    EXPECT_NEAR(f(2.0 + 5e-9), -5e-8, 1e-15); // the last line continued
    EXPECT_NEAR(f(-5e-9), -5e-8, 1e-15);
    std::vector<double> x;
    f.GetXValues(x);
    EXPECT_EQ(x, (std::vector<double>{0.0, 1.0, 2.0}));
}

TEST(PlainList, StepKindAndDegenerateLists) {
    CFixedElementFunction steps(CFuncBaseElem::CONST_1D);
    int error = 1;
    steps.Init({0.0, 1.0, 3.0}, {4.0, 9.0, 1.0}, error);
    EXPECT_DOUBLE_EQ(steps(0.5, 1), 4.0);
    EXPECT_DOUBLE_EQ(steps(2.0, 1), 9.0);
    EXPECT_EQ(steps.GetDVector(), (std::vector<double>{4.0, 9.0, 1.0}));

    const CFunction single = Make(CFunction::FIXED_LINEAR_1D, {1.0}, {5.0});
    EXPECT_EQ(single(1.0), 0.0); // no interval: the zero function
    const CFunction empty = Make(CFunction::FIXED_LINEAR_1D, {}, {});
    EXPECT_EQ(empty(0.0), 0.0);

    // A repeated abscissa makes a bar of length 0 that cannot turn the value into NaN.
    const CFunction repeated =
        Make(CFunction::FIXED_LINEAR_1D, {0.0, 1.0, 1.0, 2.0}, {0.0, 1.0, 3.0, 4.0});
    for (double t : {0.5, 1.0, 1.5})
        EXPECT_FALSE(std::isnan(repeated(t))) << t;
    EXPECT_DOUBLE_EQ(repeated(1.5), 3.5);
}

TEST(HaarHierarchy, ThreePointsLevelByLevel) {
    CFixedElementFunction haar(CFuncBaseElem::HAAR_1D);
    int error = 1;
    haar.Init({0.0, 1.0, 2.0}, {0.0, 2.0, 4.0}, error);
    const double r2 = std::sqrt(2.0);
    const std::vector<double> d = haar.GetDVector();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_NEAR(d[0], -r2, 1e-15);
    EXPECT_NEAR(d[1], -0.5, 1e-15);
    EXPECT_NEAR(d[2], -0.5, 1e-15);
    EXPECT_NEAR(d[3], 2.0 * r2, 1e-15);
    EXPECT_EQ(haar.GetLevelStarts(), (std::vector<unsigned>{0, 1, 3}));
    EXPECT_EQ(haar.GetLevelCount(), 3u);
    EXPECT_NEAR(haar(0.2, 1), 0.5, 1e-14);
    EXPECT_NEAR(haar(0.7, 1), 1.5, 1e-14);
    EXPECT_NEAR(haar(1.2, 1), 2.5, 1e-14);
    EXPECT_NEAR(haar(1.9, 1), 3.5, 1e-14);
}

// On each half of each sample interval the hierarchy gives the interpolated y at that
// half's quarter point, also on the mirrored extension.
TEST(HaarHierarchy, ReproducesQuarterPointValues) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> value(-5.0, 20.0);
    for (size_t n : {2u, 5u, 7u, 9u, 12u}) {
        std::vector<double> x, y;
        for (size_t i = 0; i < n; ++i) {
            x.push_back(10.0 + 0.5 * static_cast<double>(i));
            y.push_back(value(random));
        }
        const CFunction f = Make(CFunction::FIXED_HAAR_1D, x, y);
        std::vector<double> X;
        f.GetXValues(X);
        size_t expectedN = 2;
        while (expectedN < n)
            expectedN = 2 * (expectedN - 1) + 1;
        ASSERT_EQ(X.size(), expectedN) << n;
        std::vector<double> Y = y;
        for (size_t i = n; i < X.size(); ++i) {
            EXPECT_DOUBLE_EQ(X[i], 2.0 * x[n - 1] - x[2 * n - 2 - i]);
            Y.push_back(y[2 * n - 2 - i]);
        }
        for (size_t k = 0; k + 1 < X.size(); ++k) {
            const double h = X[k + 1] - X[k];
            const double ya = Y[k] + 0.25 * (Y[k + 1] - Y[k]);
            const double yb = Y[k] + 0.75 * (Y[k + 1] - Y[k]);
            EXPECT_NEAR(f(X[k] + 0.1 * h), ya, 1e-12) << n << " interval " << k;
            EXPECT_NEAR(f(X[k] + 0.4 * h), ya, 1e-12) << n << " interval " << k;
            EXPECT_NEAR(f(X[k] + 0.6 * h), yb, 1e-12) << n << " interval " << k;
            EXPECT_NEAR(f(X[k] + 0.9 * h), yb, 1e-12) << n << " interval " << k;
        }
    }
}

TEST(HaarHierarchy, FourPointsGrowToFiveWithAMirroredPoint) {
    const CFunction f = Make(CFunction::FIXED_HAAR_1D, {0.0, 1.0, 3.0, 4.0}, {1.0, 2.0, 3.0, 5.0});
    std::vector<double> X;
    f.GetXValues(X);
    EXPECT_EQ(X, (std::vector<double>{0.0, 1.0, 3.0, 4.0, 5.0}));
    EXPECT_NEAR(f(4.9), 5.0 + 0.75 * (3.0 - 5.0), 1e-12); // towards Y[4] = y[2] = 3
}

TEST(HaarHierarchy, WithoutHaarCoefficientsTheMeanTermRemains) {
    CFixedElementFunction haar(CFuncBaseElem::HAAR_1D);
    int error = 1;
    haar.Init({0.0, 1.0, 2.0, 3.0, 4.0}, {1.0, 4.0, 2.0, 8.0, 5.0}, error);
    std::vector<double> d = haar.GetDVector();
    for (size_t k = 0; k + 1 < d.size(); ++k)
        d[k] = 0.0;
    ASSERT_TRUE(haar.SetDVector(d));
    // The trapezoid mean over the four intervals.
    const double mean = ((1.0 + 4.0) + (4.0 + 2.0) + (2.0 + 8.0) + (8.0 + 5.0)) / 2.0 / 4.0;
    for (double t : {0.0, 0.3, 1.0, 2.6, 4.0})
        EXPECT_NEAR(haar(t, 1), mean, 1e-14) << t;
    EXPECT_EQ(haar(4.5, 1), 0.0); // outside the grid
}

// At a node shared by two elements of one level, the element the level's cursor meets
// first contributes, so the value follows this object's previous evaluations only.
TEST(HaarHierarchy, SharedNodeFollowsTheObjectsOwnCursor) {
    const std::vector<double> x{0.0, 1.0, 2.0}, y{0.0, 2.0, 4.0};
    const CFunction a = Make(CFunction::FIXED_HAAR_1D, x, y);
    const CFunction b = Make(CFunction::FIXED_HAAR_1D, x, y);
    a(0.2);
    b(1.2);
    EXPECT_NEAR(a(1.0), 1.5, 1e-14); // right half of the first fine element
    EXPECT_NEAR(b(1.0), 0.5, 1e-14); // left half of the second one
    const CFunction copyOfB(b);
    EXPECT_NEAR(copyOfB(1.0), 0.5, 1e-14); // the copy carries the cursors
}

TEST(SpectrumElementFunction, KeepsItsSupportAsDVectorAndTwoEndPoints) {
    CSpec1dElementFunction linear(CFuncBaseElem::SPEC1D_LINEAR);
    int error = 1;
    linear.Init({1.0, 2.0, 4.0}, {3.0, 5.0, 1.0}, error);
    EXPECT_EQ(linear.GetClassID(), CFunctionImp::SPEC1D_ELEMENT_FUNCTION);
    EXPECT_EQ(linear.GetDVector(), (std::vector<double>{3.0, 5.0, 1.0}));
    ASSERT_NE(linear.GetGeomPoint(1), nullptr);
    EXPECT_EQ(linear.GetGeomPoint(0)->X(), 1.0);
    EXPECT_EQ(linear.GetGeomPoint(1)->X(), 4.0);
    EXPECT_EQ(linear.GetGeomPoint(2), nullptr);
    EXPECT_EQ(CFixedElementFunction(CFuncBaseElem::HAAR_1D).GetClassID(),
              CFunctionImp::FIXED_ELEMENT_FUNCTION);
    std::unique_ptr<CFunctionImp> copy(linear.Copy());
    EXPECT_DOUBLE_EQ((*copy)(3.0, 1), 3.0);
}

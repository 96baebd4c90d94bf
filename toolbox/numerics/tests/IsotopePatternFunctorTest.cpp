/*
 * Tests the isotope pattern functors, which sum one peak per mass, weighted by its abundance:
 * Gaussian lines, and lines with an exponential tail of length tau. Single-point and list
 * evaluation must agree, and a line's maximum must equal its abundance. As the tail moves the
 * maximum away from the mass, the tests search for it by minimising the negated pattern with
 * CRootFinder.
 */
#include "toolbox/numerics/IsotopePatternFunctor.h"
#include "toolbox/numerics/RootFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

// -f, so that the root finder's minimisation finds the maximum of f.
class Negated : public CDoubleFunctor {
public:
    // Keeps a reference, so f must outlive this object.
    explicit Negated(const CDoubleFunctor& f) : m_f(f) {}
    double operator()(double x) const override { return -m_f(x); }
    // Leaves the output untouched; only the single-point form carries the negated function.
    void operator()(const std::vector<double>&, std::vector<double>&) override {}

private:
    const CDoubleFunctor& m_f;
};

// Height of the peak between a and b, which should hold a single maximum.
double MaximumNear(const CDoubleFunctor& f, double a, double b) {
    double xmin = 0;
    int status = 1;
    // The temporary Negated lives until the end of this statement, long enough for the search.
    CRootFinder().FindMinimumInRange(a, b, Negated(f), 1e-10, xmin, status);
    return f(xmin);
}

} // namespace

TEST(IsotopePatternTest, GaussPatternIsTheSumOfCutGaussians) {
    CGaussPatternFunctor pattern({1000.0, 1001.0, 1002.0}, 0.1,
                                 {1.0, 0.6}); // third abundance missing
    EXPECT_EQ(pattern.GetAbundances(), (std::vector<double>{1.0, 0.6, 0.0}));
    EXPECT_DOUBLE_EQ(pattern(1000.0), 1.0);
    EXPECT_DOUBLE_EQ(pattern(1001.0), 0.6);
    // The missing abundance counts as 0. The line at 1001 is 10 sigma away and would still add
    // about 1e-22, so the exact 0 also shows that lines are cut off.
    EXPECT_EQ(pattern(1002.0), 0.0);
    // Half a sigma from the line: exp(-0.5 * 0.5^2) = exp(-0.125).
    EXPECT_NEAR(pattern(1000.05), std::exp(-0.125), 1e-12); // 1000.05 - 1000 is not exactly 0.05

    std::vector<double> x;
    for (int i = 0; i < 400; ++i)
        x.push_back(999.0 + 0.01 * i);
    std::vector<double> y(x.size() + 3, 5.0); // longer output: the rest is zeroed
    pattern(x, y);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], pattern(x[i]), 1e-15);
    for (size_t i = x.size(); i < y.size(); ++i)
        EXPECT_EQ(y[i], 0.0);

    std::vector<double> far = {990.0, 995.0, 1010.0}, out; // shorter output grows
    pattern(far, out);
    EXPECT_EQ(out, (std::vector<double>{0.0, 0.0, 0.0}));

    CGaussPatternFunctor extra({500.0}, 0.1, {2.0, 9.0}); // extra abundance kept, unused
    EXPECT_EQ(extra.GetAbundances().size(), 2u);
    EXPECT_DOUBLE_EQ(extra(500.0), 2.0);
}

TEST(IsotopePatternTest, ResetMassMovesThePatternRigidly) {
    CGaussPatternFunctor pattern({1000.0, 1001.0}, 0.1, {1.0, 0.5});
    // The first mass is the initial reference, so setting it again moves nothing.
    pattern.ResetMass(1000.0);
    EXPECT_EQ(pattern.GetMasses(), (std::vector<double>{1000.0, 1001.0}));
    pattern.ResetMass(1001.0);
    EXPECT_EQ(pattern.GetMasses(), (std::vector<double>{1001.0, 1002.0}));
    // The shift is 1500.25 - 1001 = 499.25 and applies to both lines.
    pattern.ResetMass(1500.25); // measured from the current reference
    EXPECT_EQ(pattern.GetReferenceMass(), 1500.25);
    EXPECT_EQ(pattern.GetMasses(), (std::vector<double>{1500.25, 1501.25}));
    EXPECT_DOUBLE_EQ(pattern(1501.25), 0.5);
}

TEST(IsotopePatternTest, EmgLinesPeakAtTheirAbundances) {
    // Including tau much smaller than sigma, where the unit-area height used to be
    // undetermined and the abundances were scaled by whatever it held.
    for (double tau : {0.02, 0.002, 0.0005, 0.1}) {
        CEMGPatternFunctor pattern({2000.0, 2010.0}, 0.01, tau, {1.0, 0.4});
        EXPECT_EQ(pattern.GetErrorCode(), 1) << tau;
        for (double mass : {2000.0, 2010.0}) {
            const double expected = mass == 2000.0 ? 1.0 : 0.4;
            EXPECT_NEAR(MaximumNear(pattern, mass - 0.05, mass + 0.05 + 5 * tau), expected,
                        1e-6 * expected)
                << tau;
        }
        std::vector<double> x, y;
        for (int i = 0; i < 300; ++i)
            x.push_back(1999.9 + 0.001 * i);
        pattern(x, y);
        ASSERT_EQ(y.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(y[i], pattern(x[i]), 1e-14);
    }
    // The same heights as the Gaussian pattern of the same abundances.
    CEMGPatternFunctor emg({100.0}, 0.05, 1e-9, {3.0});
    // With tau tiny against sigma the tail vanishes and the line is practically the Gaussian, so
    // both give 3 at the mass.
    CGaussPatternFunctor gauss({100.0}, 0.05, {3.0});
    EXPECT_NEAR(emg(100.0), gauss(100.0), 1e-12);
}

TEST(IsotopePatternTest, UndeterminedHeightIsReportedAndLeavesAbundances) {
    // A sigma of 0 leaves the height undetermined; the error code tells, and the abundance stays 2
    // instead of being scaled.
    CEMGPatternFunctor pattern({100.0}, 0.0, 0.1, {2.0});
    EXPECT_EQ(pattern.GetErrorCode(), CEMGPatternFunctor::HEIGHT_NOT_DETERMINED);
    EXPECT_EQ(pattern.GetAbundances(), std::vector<double>{2.0});
    // A default pattern has no lines, so its sum is 0 everywhere.
    CEMGPatternFunctor empty;
    EXPECT_EQ(empty(5.0), 0.0);
}

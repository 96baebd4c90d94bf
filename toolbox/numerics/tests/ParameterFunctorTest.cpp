/*
 * Exercises CParameterFunctor, which passes parameter, value, residual and Jacobian calls on to a
 * strategy object that it is given or makes from a mode. The tests go from strategies made by
 * mode, through a functor that holds none, to one that holds a small model overriding just three
 * operations, so that the defaults of the others show. Parameters stay in the strategy and shape
 * later results, so the order of calls within a test matters. The last test works on a Gauss-sum
 * model directly and checks its analytic Jacobian against central differences.
 */
#include "toolbox/numerics/ParameterFunctor.h"
#include "toolbox/numerics/tests/GaussModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace VEXA::QUOR;

namespace {

// Only the pure operations: the defaults of the others are under test.
class Parabola : public CParameterFunctorImp {
public:
    double operator()(double x) const override { return m_p[0] * x * x; }
    void GetFreeParameters(std::vector<double>& p) const override { p = m_p; }
    int SetFreeParameters(const std::vector<double>& p) override {
        m_p = p;
        // The return value is the number of parameters taken, which the tests expect to get back
        // through the functor.
        return static_cast<int>(p.size());
    }

private:
    std::vector<double> m_p{1.0};
};

} // namespace

TEST(ParameterFunctorTest, EveryModeMakesItsStrategyAndUnknownModesTakeTheTestFunctions) {
    std::vector<CDoubleFunctor*> none;
    CParameterFunctor gauss(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 2, 1);
    CParameterFunctor patterns(PARAMETERFUNCTOR_PATTERN, none, 3);
    CParameterFunctor unknown(static_cast<E_ParameterFunctorMode>(4), 1, 0);
    CParameterFunctor zero(static_cast<E_ParameterFunctorMode>(0), 1, 0);
    for (CParameterFunctor* f : {&gauss, &patterns, &unknown, &zero}) {
        EXPECT_EQ(f->GetStatus(), 1);
        EXPECT_TRUE(f->HasStrategy());
    }
    // Modes 0 and 4 are test function 1: p0^2 x^2.
    for (CParameterFunctor* f : {&unknown, &zero}) {
        // One parameter is taken, and the value at x = 2 is 3^2 * 2^2 = 36. A model linear in the
        // parameter would give 12.
        EXPECT_EQ(f->SetFreeParameters({3.0}), 1);
        EXPECT_EQ((*f)(2.0), 36.0);
    }
    EXPECT_EQ(gauss.SetFreeParameters({1.0, 0.5, 10.0, 3.0, 0.5, 4.0}), 6);
}

TEST(ParameterFunctorTest, WithoutStrategyItActsAsAnEmptyModel) {
    CParameterFunctor f(std::unique_ptr<CParameterFunctorImp>{});
    EXPECT_EQ(f.GetStatus(), CParameterFunctor::STRATEGY_NOT_CREATED);
    EXPECT_FALSE(f.HasStrategy());
    // Starts with values in it, so that the test can tell a cleared vector from one left alone.
    std::vector<double> p = {1, 2};
    f.GetNonlinFreeParameters(p);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(f.SetNonlinFreeParameters({1.0}), 0);
    EXPECT_EQ(f(3.0), 0.0);
    std::vector<double> x = {1, 2, 3}, y = {4, 5, 6};
    // The empty model has the value 0 everywhere, and a residual is value minus measurement, so
    // each y just changes its sign.
    EXPECT_EQ(f.LinOptResiduum(x, y, -1), 0);
    EXPECT_EQ(y, (std::vector<double>{-4, -5, -6}));
    f(x, y);
    EXPECT_EQ(y, (std::vector<double>{0, 0, 0}));
    // The null matrix is acceptable here because a model without parameters has no columns to
    // write.
    EXPECT_EQ(f.CalcDerivMat(x, y, nullptr), 0);
}

TEST(ParameterFunctorTest, ForwardsToStrategyAndStrategyDefaults) {
    CParameterFunctor f(std::make_unique<Parabola>());
    EXPECT_EQ(f.GetStatus(), 1);
    EXPECT_EQ(f.SetNonlinFreeParameters({3.0}), 1); // default: the free parameters
    std::vector<double> p;
    f.GetNonlinFreeParameters(p);
    EXPECT_EQ(p, std::vector<double>{3.0});
    f.GetFreeParameters(p);
    EXPECT_EQ(p, std::vector<double>{3.0});
    EXPECT_EQ(f(2.0), 12.0);

    std::vector<double> x = {1, 2}, y = {1, 1};
    // The model is now 3x^2 with values 3 and 12, so the measurements 1 and 1 leave the residuals
    // 2 and 11. They replace the measurements in y.
    EXPECT_EQ(f.LinOptResiduum(x, y, 0), 0); // value minus measurement
    EXPECT_EQ(y, (std::vector<double>{2, 11}));
    std::vector<double> values;
    f(x, values); // resized to the abscissae
    EXPECT_EQ(values, (std::vector<double>{3, 12}));
    // The -1 marks the buffer. The default returns 0, meaning no analytic Jacobian, and must not
    // touch the matrix.
    double J[2] = {-1, -1};
    EXPECT_EQ(f.CalcDerivMat(x, y, J), 0);
    EXPECT_EQ(J[0], -1);
}

TEST(ParameterFunctorTest, AnalyticJacobianOfTestModelMatchesDifferences) {
    // The solver takes a model's Jacobian unchecked; make sure the one the solver tests
    // rely on is right.
    fixtures::CGaussSumModel model({1.0, 0.3, 2.0, 1.8, 0.5, 1.0}, true);
    std::vector<double> x;
    for (int i = 0; i < 50; ++i)
        x.push_back(-1 + 0.08 * i);
    // One column of 50 rows per parameter, stored column after column: the derivative at x[i] by
    // parameter j is at i + j * 50. The model returns the number of entries, 300. The matrix is
    // filled before the loops below start to change the model's parameters.
    std::vector<double> J(x.size() * 6);
    ASSERT_EQ(model.CalcDerivMat(x, x, J.data()), static_cast<int>(J.size()));
    std::vector<double> p;
    model.GetFreeParameters(p);
    for (size_t j = 0; j < p.size(); ++j) {
        std::vector<double> up = p, down = p;
        // A central difference over 2e-6. Its own error, from the step and from rounding, is far
        // below the tolerance of 1e-6, so a mismatch points to the Jacobian.
        up[j] += 1e-6;
        down[j] -= 1e-6;
        for (size_t i = 0; i < x.size(); ++i) {
            // The model keeps the parameters of the last call, so they must be set again before
            // each of the two evaluations.
            model.SetFreeParameters(up);
            const double fu = model(x[i]);
            model.SetFreeParameters(down);
            const double fd = model(x[i]);
            EXPECT_NEAR(J[i + j * x.size()], (fu - fd) / 2e-6, 1e-6);
        }
    }
}

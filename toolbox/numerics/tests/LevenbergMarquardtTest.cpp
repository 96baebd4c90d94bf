/*
 * Fits sums of Gaussians to synthetic spectra and checks where the Levenberg-Marquardt solver ends
 * and for what reason. MakeFit wraps a model in a functor and SolveLeastSquare drives that
 * functor; afterwards the tests read the parameters from the functor, the stop code and step count
 * from the solver, and the call counters from the model. GradientMeasure judges a result by the
 * data, without needing the true parameters. A fit changes the parameters held behind the functor,
 * so each run starts from a new Fit, while a solver can be used again.
 */
#include "toolbox/numerics/LevenbergMarquardt.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/numerics/tests/GaussModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VEXA::QUOR;
using fixtures::CGaussSumModel;

namespace {

// The raw pointer lets tests reach the model and its counters after ownership has gone to the
// functor. It survives a move of the Fit, because the heap object stays where it is, but must not
// be used once functor is reset.
struct Fit {
    CGaussSumModel* model; // owned by functor
    std::unique_ptr<CParameterFunctor> functor;
    std::vector<double> Parameters() const {
        std::vector<double> p;
        functor->GetNonlinFreeParameters(p);
        return p;
    }
};

// Parameters come in triples of position, width and height, whereas AddGaussian takes position,
// height and width: the start {9.7, 0.6, 80.0} belongs to AddGaussian(10.0, 100.0, 0.5).
Fit MakeFit(const std::vector<double>& start, bool analytic) {
    auto model = std::make_unique<CGaussSumModel>(start, analytic);
    // The address has to be read before the move below, which leaves the local pointer empty.
    Fit fit{model.get(), nullptr};
    fit.functor = std::make_unique<CParameterFunctor>(std::move(model));
    return fit;
}

// Sum of squares of the residuals and the largest relative component of J^T r, which
// vanishes at a least-squares minimum.
double GradientMeasure(CGaussSumModel& model, const std::vector<double>& x,
                       const std::vector<double>& y) {
    // r goes in as the data and comes back as the residuals. Its sign does not matter here, since
    // it enters the result through squares and an absolute value.
    std::vector<double> r = y;
    model.LinOptResiduum(x, r, -1);
    std::vector<double> p;
    model.GetFreeParameters(p);
    // One column per parameter: the entry for point i and parameter j is at i + j * x.size(). The
    // matrix comes from a separate model built with the analytic flag, so fits run with and
    // without that flag are judged by the same derivatives.
    std::vector<double> J(x.size() * p.size());
    CGaussSumModel analytic(p, true);
    analytic.CalcDerivMat(x, y, J.data());
    double worst = 0, rn = 0;
    for (double v : r)
        rn += v * v;
    for (size_t j = 0; j < p.size(); ++j) {
        double g = 0, jn = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            g += J[i + j * x.size()] * r[i];
            jn += J[i + j * x.size()] * J[i + j * x.size()];
        }
        // The quotient is the cosine of the angle between column j and the residuals, so it lies
        // between 0 and 1 whatever the scale of the parameter. A column (1, 0) with residuals (3,
        // 4) gives 3 / sqrt(1 * 25) = 0.6. Both norms have to be above zero.
        worst = std::max(worst, std::fabs(g) / std::sqrt(jn * rn));
    }
    return worst;
}

} // namespace

TEST(LevenbergMarquardtTest, RecoversNoisyGaussian) {
    CTestSpectrum spectrum(0.0, 0.01, 2000);
    spectrum.AddGaussian(10.0, 100.0, 0.5).SetNoise(1.0);
    std::vector<double> x, y;
    spectrum.Generate(x, y);
    for (bool analytic : {true, false}) {
        Fit fit = MakeFit({9.7, 0.6, 80.0}, analytic);
        CLevMarqu solver;
        solver.SetEpsFNorm(1e-8); // the peak finders' settings
        solver.SetMaxSteps(175);
        EXPECT_EQ(solver.SolveLeastSquare(x, y, *fit.functor), 1);
        EXPECT_EQ(solver.StopInfo(), 1) << "analytic " << analytic;
        EXPECT_GT(solver.Steps(), 2);
        // Staying below the limit of 175 shows that convergence, not the step limit, ended the
        // fit.
        EXPECT_LT(solver.Steps(), 175);
        const std::vector<double> p = fit.Parameters();
        EXPECT_NEAR(p[0], 10.0, 0.003);
        EXPECT_NEAR(p[1], 0.5, 0.003);
        EXPECT_NEAR(p[2], 100.0, 0.5);
        // Noise moves the minimum away from the true values, so the tolerances above leave room
        // for that. The gradient tells whether the minimum of these very data was reached.
        EXPECT_LT(GradientMeasure(*fit.model, x, y), 1e-7) << "a least-squares minimum";
    }
}

TEST(LevenbergMarquardtTest, RecoversSumOfOverlappingGaussians) {
    CTestSpectrum spectrum(0.0, 0.005, 2400);
    spectrum.AddGaussian(4.0, 50.0, 0.3).AddGaussian(4.9, 80.0, 0.35).AddGaussian(7.0, 20.0, 0.2);
    spectrum.SetNoise(0.5, 0.0, 0.0).SetSeed(17);
    std::vector<double> x, y;
    spectrum.Generate(x, y);
    for (bool analytic : {true, false}) {
        // The peaks at 4.0 and 4.9 have widths of 0.3 and 0.35, so their flanks overlap and their
        // parameters influence each other. The start triples must keep the order of truth, because
        // the results are compared index by index.
        Fit fit = MakeFit({3.9, 0.4, 40.0, 5.0, 0.3, 60.0, 7.05, 0.25, 25.0}, analytic);
        CLevMarqu solver;
        solver.SetEpsFNorm(1e-8);
        solver.SetMaxSteps(175);
        solver.SolveLeastSquare(x, y, *fit.functor);
        EXPECT_EQ(solver.StopInfo(), 1) << "analytic " << analytic;
        const std::vector<double> p = fit.Parameters();
        const std::vector<double> truth = {4.0, 0.3, 50.0, 4.9, 0.35, 80.0, 7.0, 0.2, 20.0};
        // An index with k % 3 == 2 is a height and may be off by 2 % of its value, for example 1.0
        // at height 50. Positions and widths get an absolute 0.005.
        for (size_t k = 0; k < truth.size(); ++k)
            EXPECT_NEAR(p[k], truth[k], k % 3 == 2 ? 0.02 * truth[k] : 0.005) << k;
        EXPECT_LT(GradientMeasure(*fit.model, x, y), 1e-6);
    }
}

TEST(LevenbergMarquardtTest, ExactDataReachTheResidualTarget) {
    CTestSpectrum spectrum(0.0, 0.02, 500);
    spectrum.AddGaussian(5.0, 10.0, 0.7);
    const std::vector<double> x = spectrum.Abscissae(), y = spectrum.Signal();

    // Without noise the residuals can fall to rounding level, so the target given to SetEpsFNorm
    // is met and ends the fit with code 9.
    Fit withTarget = MakeFit({5.3, 0.9, 7.0}, true);
    CLevMarqu solver;
    solver.SetEpsFNorm(1e-8);
    solver.SolveLeastSquare(x, y, *withTarget.functor);
    EXPECT_EQ(solver.StopInfo(), 9);
    std::vector<double> p = withTarget.Parameters();
    EXPECT_NEAR(p[0], 5.0, 1e-8);
    EXPECT_NEAR(p[1], 0.7, 1e-8);
    EXPECT_NEAR(p[2], 10.0, 1e-7);

    // The first fit has already moved its parameters to the solution, so the comparison needs a
    // new Fit from the same start.
    Fit withoutTarget = MakeFit({5.3, 0.9, 7.0}, true);
    CLevMarqu plain; // EpsFNorm 0: rule 9 is off
    plain.SolveLeastSquare(x, y, *withoutTarget.functor);
    EXPECT_NE(plain.StopInfo(), 9);
    EXPECT_GE(plain.StopInfo(), 1);
    EXPECT_LE(plain.StopInfo(), 8);
    p = withoutTarget.Parameters();
    // With no residual target the iteration goes on until another rule stops it, hence 1e-10 here
    // against 1e-8 above.
    EXPECT_NEAR(p[0], 5.0, 1e-10);
    EXPECT_NEAR(p[2], 10.0, 1e-9);
}

TEST(LevenbergMarquardtTest, StepLimitEndsTheFit) {
    CTestSpectrum spectrum(0.0, 0.02, 500);
    spectrum.AddGaussian(5.0, 10.0, 0.7).SetNoise(0.1);
    std::vector<double> x, y;
    spectrum.Generate(x, y);
    for (int limit : {1, 2, 4}) {
        // The start is far off in all three parameters (6.0 for 5.0, 1.2 for 0.7, 3.0 for 10.0),
        // so that even four steps do not converge and the limit is what ends the fit.
        Fit fit = MakeFit({6.0, 1.2, 3.0}, true);
        CLevMarqu solver;
        solver.SetMaxSteps(limit);
        solver.SolveLeastSquare(x, y, *fit.functor);
        EXPECT_EQ(solver.StopInfo(), 10) << limit;
        if (limit == 1) {
            EXPECT_EQ(fit.model->jacobians, 1) << "ends in the first inner iteration";
        } else {
            EXPECT_EQ(solver.Steps(), limit);
        }
    }
}

TEST(LevenbergMarquardtTest, ExactStartStopsAtOnceWithParametersKept) {
    CTestSpectrum spectrum(0.0, 0.02, 500);
    spectrum.AddGaussian(5.0, 10.0, 0.7);
    const std::vector<double> x = spectrum.Abscissae();
    Fit fit = MakeFit({5.0, 0.7, 10.0}, true);
    // The data come from the functor itself, so the residuals at the start are exactly zero and
    // not just small by rounding. Zero residuals give a zero gradient, which ends the fit with
    // code 4 in its first step.
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = (*fit.functor)(x[i]);
    CLevMarqu solver;
    solver.SolveLeastSquare(x, y, *fit.functor);
    EXPECT_EQ(solver.StopInfo(), 4);
    EXPECT_EQ(solver.Steps(), 1);
    // The comparison is exact: a stored trial step that changed just the last bit would fail it.
    EXPECT_EQ(fit.Parameters(), (std::vector<double>{5.0, 0.7, 10.0}));
}

TEST(LevenbergMarquardtTest, RejectedInputEvaluatesOnceAndKeepsTheStepCounter) {
    CTestSpectrum spectrum(0.0, 0.1, 50);
    spectrum.AddGaussian(2.0, 1.0, 0.5);
    const std::vector<double> x = spectrum.Abscissae(), y = spectrum.Signal();
    CLevMarqu solver;
    // An accepted fit comes first to fill the step counter. A count above 1 lets the checks below
    // notice a refused call that reset it to 0 or 1.
    Fit good = MakeFit({2.1, 0.6, 0.9}, true);
    solver.SolveLeastSquare(x, y, *good.functor);
    const int steps = solver.Steps();
    ASSERT_GT(steps, 1);

    Fit nothing = MakeFit({}, true);
    solver.SolveLeastSquare(x, y, *nothing.functor);
    EXPECT_EQ(solver.StopInfo(), 0);
    EXPECT_EQ(solver.Steps(), steps);
    EXPECT_EQ(nothing.model->evaluations, 1);

    Fit tooFewPoints = MakeFit({2.1, 0.6, 0.9}, true);
    // Two points cannot determine three parameters, so the call ends with code 0 and the start
    // values stay in place.
    const std::vector<double> two = {1.0, 2.0};
    solver.SolveLeastSquare(two, two, *tooFewPoints.functor);
    EXPECT_EQ(solver.StopInfo(), 0);
    EXPECT_EQ(tooFewPoints.model->evaluations, 1);
    EXPECT_EQ(tooFewPoints.Parameters(), (std::vector<double>{2.1, 0.6, 0.9}));

    // This functor is made from a type constant, with no model handed in, and gets code 0 too.
    CParameterFunctor noStrategy(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 1, 1);
    solver.SolveLeastSquare(x, y, noStrategy);
    EXPECT_EQ(solver.StopInfo(), 0);
}

namespace {

// sigma as the only parameter, with values that stop being finite beyond a limit or
// everywhere, and optionally a Jacobian that is not finite.
class Fragile : public CParameterFunctorImp {
public:
    Fragile(double start, double limit, bool badJacobian)
        : m_p{start}, m_limit(limit), m_badJacobian(badJacobian) {}
    double operator()(double x) const override {
        // The negated comparison also catches a sigma that is NaN, for which m_p[0] < m_limit is
        // false. The limit itself already counts as beyond.
        if (!(m_p[0] < m_limit))
            return std::nan("");
        return std::exp(-0.5 * x * x / (m_p[0] * m_p[0]));
    }
    void GetFreeParameters(std::vector<double>& p) const override { p = m_p; }
    int SetFreeParameters(const std::vector<double>& p) override {
        m_p = p;
        return 1;
    }
    // Returning 0 leaves J untouched. The fit with the limit 1.5 below still moves sigma in that
    // case, so the solver does not depend on this method for derivatives. Otherwise the single
    // column is filled with NaN and the number of rows is returned.
    int CalcDerivMat(const std::vector<double>& x, const std::vector<double>&, double* J) override {
        if (!m_badJacobian)
            return 0;
        for (size_t i = 0; i < x.size(); ++i)
            J[i] = std::nan("");
        return static_cast<int>(x.size());
    }
    std::vector<double> m_p;
    double m_limit;
    bool m_badJacobian;
};

} // namespace

TEST(LevenbergMarquardtTest, ValuesThatAreNotFiniteEndTheFit) {
    std::vector<double> x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(-5 + 0.1 * i);
        y.push_back(std::exp(-0.5 * x.back() * x.back() / 4.0)); // sigma 2
    }
    CLevMarqu solver;
    {
        CParameterFunctor f(std::make_unique<Fragile>(1.0, 0.5, false)); // not finite at the start
        solver.SolveLeastSquare(x, y, f);
        EXPECT_EQ(solver.StopInfo(), CLevMarqu::STOP_NOT_FINITE);
    }
    {
        // Sigma 1.0 lies below the limit of 10, so the start values are finite and it is the
        // Jacobian that causes the stop.
        CParameterFunctor f(std::make_unique<Fragile>(1.0, 10.0, true)); // Jacobian not finite
        solver.SolveLeastSquare(x, y, f);
        EXPECT_EQ(solver.StopInfo(), CLevMarqu::STOP_NOT_FINITE);
    }
    {
        // Not finite beyond 1.5, the minimum at 2: trial steps past the limit are
        // rejected and the fit ends below it.
        CParameterFunctor f(std::make_unique<Fragile>(1.0, 1.5, false));
        solver.SolveLeastSquare(x, y, f);
        std::vector<double> p;
        f.GetNonlinFreeParameters(p);
        // A result strictly between start and limit shows that good steps were taken and that
        // trials giving NaN were not kept.
        EXPECT_LT(p[0], 1.5);
        EXPECT_GT(p[0], 1.0);
        EXPECT_NE(solver.StopInfo(), 1);
    }
}

TEST(LevenbergMarquardtTest, TraceShowsOneLinePerTrialStep) {
    CTestSpectrum spectrum(0.0, 0.05, 200);
    spectrum.AddGaussian(5.0, 10.0, 0.7);
    const std::vector<double> x = spectrum.Abscissae(), y = spectrum.Signal();
    {
        Fit fit = MakeFit({5.2, 0.8, 8.0}, true);
        CLevMarqu solver;
        ::testing::internal::CaptureStdout();
        solver.SolveLeastSquare(x, y, *fit.functor);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    Fit fit = MakeFit({5.2, 0.8, 8.0}, true);
    CLevMarqu solver;
    solver.SetPrintMode(2);
    ::testing::internal::CaptureStdout();
    solver.SolveLeastSquare(x, y, *fit.functor);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Evaluations: the start, one after each Jacobian, one per trial, the final one.
    const int trials = fit.model->evaluations - 2 - fit.model->jacobians;
    // With 12 evaluations and 4 Jacobians, for instance, 12 - 2 - 4 = 6 trials remain, so "pnorm "
    // has to occur 6 times. The ++pos in the loop header steps past a match; without it find would
    // return the same place again and the loop would not end.
    int lines = 0;
    for (size_t pos = 0; (pos = out.find("pnorm ", pos)) != std::string::npos; ++pos)
        ++lines;
    EXPECT_EQ(lines, trials);
    EXPECT_GT(trials, 2);
    // The first line shows the start parameters in the run time's exponent form.
    EXPECT_NE(out.find("  x  5.2000000000e+000  8.0000000000e-001  8.0000000000e+000\n"),
              std::string::npos)
        << out;
}

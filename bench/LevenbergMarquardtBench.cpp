// Levenberg-Marquardt fit of one noisy Gaussian (analytic Jacobian) on 1e3 and 1e4
// points. Reports solver iterations (Jacobians) per second and the ratio of a whole fit
// to a plain reference loop that evaluates the same model and Jacobian as often as the
// fit did, on raw arrays: the ratio is the solver's own overhead (QR factorisation,
// trust-region step, copies, virtual calls per evaluation, not per point).

#include "toolbox/numerics/LevenbergMarquardt.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/numerics/tests/GaussModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace VEXA::QUOR;

namespace {

// The arithmetic of one residual evaluation and one Jacobian, written out.
void ReferenceWork(const std::vector<double>& x, const std::vector<double>& y, const double* p,
                   int evaluations, int jacobians, std::vector<double>& r, std::vector<double>& J) {
    const size_t m = x.size();
    for (int e = 0; e < evaluations; ++e) {
        for (size_t i = 0; i < m; ++i) {
            const double z = (x[i] - p[0]) / p[1];
            r[i] = p[2] * std::exp(-0.5 * z * z) - y[i];
        }
        benchmark::DoNotOptimize(r.data());
    }
    for (int j = 0; j < jacobians; ++j) {
        for (size_t i = 0; i < m; ++i) {
            const double z = (x[i] - p[0]) / p[1];
            const double g = std::exp(-0.5 * z * z);
            J[i] = p[2] * g * z / p[1];
            J[m + i] = p[2] * g * z * z / p[1];
            J[2 * m + i] = g;
        }
        benchmark::DoNotOptimize(J.data());
    }
}

// Seconds per call of work: best of five batches of at least 50 ms each, the same rule
// for the solver and the reference, so that a busy machine favours neither.
template <class Work> double BestPerCall(Work work) {
    double best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        int rounds = 0;
        double elapsed = 0;
        const auto t0 = std::chrono::steady_clock::now();
        do {
            work();
            ++rounds;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } while (elapsed < 0.05);
        best = std::min(best, elapsed / rounds);
    }
    return best;
}

void BM_LevMarquGaussianFit(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    CTestSpectrum spectrum(0.0, 20.0 / points, points);
    spectrum.AddGaussian(10.0, 100.0, 0.5).SetNoise(1.0);
    std::vector<double> x, y;
    spectrum.Generate(x, y);
    const std::vector<double> start = {9.7, 0.6, 80.0};

    auto model = std::make_unique<fixtures::CGaussSumModel>(start, true);
    fixtures::CGaussSumModel* counts = model.get();
    CParameterFunctor functor(std::move(model));
    CLevMarqu solver;
    solver.SetEpsFNorm(1e-8);
    solver.SetMaxSteps(175);

    // One fit to learn how much model work a fit takes, then the reference loop doing it.
    functor.SetNonlinFreeParameters(start);
    solver.SolveLeastSquare(x, y, functor);
    const int evaluations = counts->evaluations;
    const int jacobians = counts->jacobians;
    std::vector<double> r(x.size()), J(3 * x.size());
    const double referencePerFit =
        BestPerCall([&] { ReferenceWork(x, y, start.data(), evaluations, jacobians, r, J); });
    const double perFit = BestPerCall([&] {
        functor.SetNonlinFreeParameters(start);
        solver.SolveLeastSquare(x, y, functor);
    });

    int64_t iterations = 0;
    for (auto _ : state) {
        counts->jacobians = 0;
        functor.SetNonlinFreeParameters(start);
        solver.SolveLeastSquare(x, y, functor);
        iterations += counts->jacobians;
    }
    state.counters["iterations/s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
    state.counters["ratio_to_reference"] = perFit / referencePerFit;
    state.counters["stop_info"] = solver.StopInfo();
    state.SetItemsProcessed(iterations * points);
}

} // namespace

BENCHMARK(BM_LevMarquGaussianFit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The multiple-Gaussian fit model on the solver's hot path: one residual evaluation and
// one analytic Jacobian (selection 1), and one residual with the heights solved linearly
// (selection 2), for three overlapping peaks on 1e3 and 1e4 points. Reports points per
// second and the ratio to a plain reference loop doing the same arithmetic on raw arrays
// (truncated Gaussians, their derivatives, the Gram sums and the residual): the ratio is
// the model's own overhead (parameter bookkeeping, the small decomposition, no
// allocation or virtual call per point).

#include "toolbox/numerics/ParameterFunctor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

const std::vector<double> kPeaks = {4.0, 0.5, 100.0, 5.0, 0.6, 60.0, 6.2, 0.4, 80.0};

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

std::vector<double> Axis(int points) {
    std::vector<double> x(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
        x[static_cast<size_t>(i)] = 10.0 * i / points;
    return x;
}

// Unit truncated Gaussian of peak k into g.
void Profile(const std::vector<double>& x, const double* p, double* g) {
    const double inv = 1.0 / p[1];
    for (size_t i = 0; i < x.size(); ++i) {
        const double z = (x[i] - p[0]) * inv;
        g[i] = std::fabs(z) > 7.0 ? 0.0 : std::exp(-0.5 * z * z);
    }
}

void BM_GaussModelResidualAndJacobian(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::vector<double> x = Axis(points);
    std::vector<double> y(x.size(), 1.0), r(x.size()), J(x.size() * kPeaks.size());
    const size_t m = x.size();

    CParameterFunctor model(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 3, 1);
    model.SetFreeParameters(kPeaks);
    std::vector<double> p;
    model.GetNonlinFreeParameters(p);
    const auto work = [&] {
        model.SetNonlinFreeParameters(p);
        std::copy(y.begin(), y.end(), r.begin());
        model.LinOptResiduum(x, r, -1);
        model.CalcDerivMat(x, y, J.data());
        benchmark::DoNotOptimize(J.data());
    };
    std::vector<double> g(m);
    const auto reference = [&] {
        std::fill(r.begin(), r.end(), 0.0);
        for (size_t k = 0; k < 3; ++k) {
            const double* q = &kPeaks[3 * k];
            Profile(x, q, g.data());
            for (size_t i = 0; i < m; ++i)
                r[i] += 0.5 * q[2] * g[i];
        }
        for (size_t i = 0; i < m; ++i)
            r[i] -= y[i];
        for (size_t k = 0; k < 3; ++k) {
            const double* q = &kPeaks[3 * k];
            double* c = J.data() + 3 * k * m;
            Profile(x, q, c + 2 * m);
            const double w2 = q[1] * q[1], w3 = w2 * q[1];
            for (size_t i = 0; i < m; ++i) {
                const double e = c[2 * m + i], d = q[0] - x[i], a = 0.5 * q[2] * e;
                c[i] = -0.1 * d * a / w2;
                c[m + i] = d * d * a / w3 * q[1];
                c[2 * m + i] = e * q[2];
            }
        }
        benchmark::DoNotOptimize(J.data());
    };
    const double ratio = BestPerCall(work) / BestPerCall(reference);
    for (auto _ : state)
        work();
    state.counters["ratio_to_reference"] = ratio;
    state.SetItemsProcessed(state.iterations() * points);
}

void BM_GaussModelLinearHeights(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::vector<double> x = Axis(points);
    std::vector<double> y(x.size(), 1.0), r(x.size());
    const size_t m = x.size();

    CParameterFunctor model(PARAMETERFUNCTOR_MULTIPLE_GAUSS, 3, 2);
    model.SetFreeParameters(kPeaks);
    std::vector<double> p;
    model.GetNonlinFreeParameters(p);
    const auto work = [&] {
        model.SetNonlinFreeParameters(p);
        std::copy(y.begin(), y.end(), r.begin());
        model.LinOptResiduum(x, r, -1);
        benchmark::DoNotOptimize(r.data());
    };
    std::vector<double> g(3 * m);
    const auto reference = [&] {
        for (size_t k = 0; k < 3; ++k)
            Profile(x, &kPeaks[3 * k], g.data() + k * m);
        double G[3][3] = {}, b[3] = {};
        for (size_t a = 0; a < 3; ++a) {
            for (size_t i = 0; i < m; ++i)
                if (g[a * m + i] > 1e-12)
                    b[a] += y[i] * g[a * m + i];
            for (size_t c = a; c < 3; ++c)
                for (size_t i = 0; i < m; ++i)
                    if (g[a * m + i] > 1e-12 && g[c * m + i] > 1e-12)
                        G[a][c] += g[a * m + i] * g[c * m + i];
        }
        benchmark::DoNotOptimize(G);
        const double h[3] = {b[0] / G[0][0], b[1] / G[1][1], b[2] / G[2][2]};
        for (size_t i = 0; i < m; ++i)
            r[i] = h[0] * g[i] + h[1] * g[m + i] + h[2] * g[2 * m + i] - y[i];
        benchmark::DoNotOptimize(r.data());
    };
    const double ratio = BestPerCall(work) / BestPerCall(reference);
    for (auto _ : state)
        work();
    state.counters["ratio_to_reference"] = ratio;
    state.SetItemsProcessed(state.iterations() * points);
}

} // namespace

BENCHMARK(BM_GaussModelResidualAndJacobian)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaussModelLinearHeights)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

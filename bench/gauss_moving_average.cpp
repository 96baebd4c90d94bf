// Gauss and moving-average smoothing through the filter facade, for 1e5 and 1e6 points.
// Each iteration runs the filter and then a plain reference loop doing the same
// arithmetic (copy the series, then one truncated convolution with the same weights, or
// one clamped window sum, per point); the benchmark's time is the filter's, items are
// points, and the counter ratio = filter time / reference time of the same run.
#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/SmoothingFilters.h"

using namespace VEXA::QUOR;

namespace {

using Clock = std::chrono::steady_clock;

using suite::bench::RunAgainstReference;

std::vector<double> Spectrum(size_t count) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> y(count);
    for (size_t i = 0; i < count; ++i)
        y[i] = 100.0 + noise(random) + ((i % 997) == 0 ? 500.0 : 0.0);
    return y;
}

// Arguments: points, sigma, Gauss width (half width 2 width sigma).
void BM_GaussSmooth(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const int sigma = static_cast<int>(state.range(1));
    const int width = static_cast<int>(state.range(2));
    const int h = 2 * width * sigma;
    const std::vector<double> input = Spectrum(count);
    CGaussParameter p;
    p.Set_SigmaWidth(sigma);
    p.Set_GaussWidth(width);
    int error = 0;
    CFilterBase filter(CFilterBase::GAUSS_SMOOTH, p, error);
    std::vector<double> y(count), source(count), out(count);
    std::vector<double> w(static_cast<size_t>(2 * h + 1));
    SmoothingKernels::GaussKernel(sigma, h, w.data());
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            std::copy(input.begin(), input.end(), y.begin());
            filter.Filter(nullptr, &y, error);
            benchmark::DoNotOptimize(y.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), source.begin());
            const long n = static_cast<long>(count);
            for (long i = 0; i < n; ++i) {
                double sum = 0.0;
                for (long k = -h; k <= h; ++k)
                    if (i + k >= 0 && i + k < n)
                        sum += w[static_cast<size_t>(k + h)] * source[static_cast<size_t>(i + k)];
                out[static_cast<size_t>(i)] = sum;
            }
            benchmark::DoNotOptimize(out.data());
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

// Arguments: points, half width w.
void BM_MovingAverage(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const int w = static_cast<int>(state.range(1));
    const std::vector<double> input = Spectrum(count);
    CSquareParameter p;
    p.Set_SmoothingWidth(w);
    int error = 0;
    CFilterBase filter(CFilterBase::SQUARE_SMOOTH, p, error);
    std::vector<double> y(count), source(count), out(count);
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            std::copy(input.begin(), input.end(), y.begin());
            filter.Filter(nullptr, &y, error);
            benchmark::DoNotOptimize(y.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), source.begin());
            const long n = static_cast<long>(count);
            const double scale = 1.0 / (2.0 * w + 1.0);
            for (long i = 0; i < n; ++i) {
                double sum = 0.0;
                for (long k = -w; k <= w; ++k)
                    sum += source[static_cast<size_t>(std::clamp(i + k, 0L, n - 1))];
                out[static_cast<size_t>(i)] = scale * sum;
            }
            benchmark::DoNotOptimize(out.data());
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

} // namespace

BENCHMARK(BM_GaussSmooth)
    ->Args({100000, 5, 5})
    ->Args({1000000, 5, 5})
    ->Args({100000, 2, 1})
    ->Args({1000000, 2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingAverage)
    ->Args({100000, 5})
    ->Args({1000000, 5})
    ->Args({1000000, 50})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

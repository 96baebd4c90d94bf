// The normalised linear filter over 1e5 and 1e6 points with a 21-point Gaussian kernel.
// Each iteration runs DoLinearFilter and then a plain reference loop doing the same
// arithmetic (per point, the kernel elements over the data times the samples, divided
// by the sum of those elements); items are points, and ratio = filter time / reference
// time of the same run.
#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "toolbox/numerics/LinearFilter.h"

using namespace VEXA::QUOR;

namespace {

void BM_DoLinearFilter(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> input(count);
    for (size_t i = 0; i < count; ++i)
        input[i] = 100.0 + noise(random) + ((i % 997) == 0 ? 500.0 : 0.0);
    CLinearFilter<double, double> filter;
    std::vector<double> kernel(static_cast<size_t>(state.range(1)));
    filter.CalcGaussFilter(kernel, 3.0);
    const long h = static_cast<long>(kernel.size() / 2);
    std::vector<double> out(count), ref(count);
    int code = 1;
    suite::bench::RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            code = filter.DoLinearFilter(input, out, kernel);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            const long n = static_cast<long>(count);
            for (long p = 0; p < n; ++p) {
                double acc = 0.0, norm = 0.0;
                for (long j = -h; j <= h; ++j) {
                    if (p + j < 0 || p + j >= n)
                        continue;
                    const double k = kernel[static_cast<size_t>(j + h)];
                    acc += k * input[static_cast<size_t>(p + j)];
                    norm += k;
                }
                ref[static_cast<size_t>(p)] = acc / norm;
            }
            benchmark::DoNotOptimize(ref.data());
        });
    if (code != 1)
        state.SkipWithError("the filter refused its data");
}

} // namespace

BENCHMARK(BM_DoLinearFilter)
    ->Args({100000, 21})
    ->Args({1000000, 21})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

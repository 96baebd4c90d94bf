// Savitzky-Golay smoothing throughput (points per second) for 1e5 to 1e7 points, half
// widths of 5, 50 and 280 points (0.2 Da on a 1e6-point TOF axis is about 50, on a 1e7-point
// one about 280), on one core and on all (arguments: points, half width, workers, 0 = all
// cores), and the same arithmetic as a plain reference loop on one core into a separate
// buffer (SavitzkyGolayReference, the road's smoothing reference): one dot product of 2n+1
// fixed weights per point for narrow windows, the window's sliding moments for wide ones.
// The all-core ratio below 1 is the cores' gain; a cost per point independent of the window
// shows as the same time per point at half widths 50 and 280.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/numerics/SavitskyGolayFilter.h"

#include "bench/RoadReference.h"

using namespace VEXA::QUOR;

namespace {

std::vector<double> Data(size_t count) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> y(count);
    for (double& v : y)
        v = u(rng);
    return y;
}

// The reference arithmetic: centre weights over every full window, into a second buffer.
void ReferencePass(const suite::bench::SavitzkyGolayWindow& weights, std::vector<double>& y,
                   std::vector<double>& out) {
    suite::bench::SavitzkyGolayReference(weights, y, out);
    y.swap(out);
}

// Seconds per reference pass over `input`, measured in this run.
double ReferenceSeconds(const std::vector<double>& input, int halfWidth) {
    const auto weights = suite::bench::SavitzkyGolayWeights(halfWidth, false);
    std::vector<double> y = input, out(input.size());
    const int repeats = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        ReferencePass(weights, y, out);
        benchmark::DoNotOptimize(y.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / repeats;
}

void BM_SavitzkyGolaySmooth(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const int halfWidth = static_cast<int>(state.range(1));
    SetWorkerCount(static_cast<int>(state.range(2)));
    state.counters["workers"] = WorkerCount();
    const std::vector<double> input = Data(count);
    CSavitskyGolayParameter p;
    p.Set_SmoothingWidth(halfWidth);
    int error = 0;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH, p, error);
    std::vector<double> y;
    for (auto _ : state) {
        state.PauseTiming();
        y = input;
        state.ResumeTiming();
        filter.Filter(nullptr, &y, error);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    // Time per filter call over time per reference pass (1.0 = as fast as the plain loop).
    std::vector<double> timed = input;
    const auto start = std::chrono::steady_clock::now();
    const int repeats = 20;
    for (int r = 0; r < repeats; ++r) {
        filter.Filter(nullptr, &timed, error);
        benchmark::DoNotOptimize(timed.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["ratio_to_reference"] =
        (elapsed.count() / repeats) / ReferenceSeconds(input, halfWidth);
    SetWorkerCount(0);
}

void BM_ReferenceConvolution(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const std::vector<double> input = Data(count);
    const auto weights =
        suite::bench::SavitzkyGolayWeights(static_cast<int>(state.range(1)), false);
    std::vector<double> y, out(count);
    for (auto _ : state) {
        state.PauseTiming();
        y = input;
        state.ResumeTiming();
        ReferencePass(weights, y, out);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
} // namespace

BENCHMARK(BM_SavitzkyGolaySmooth)
    ->Args({100000, 5, 1})
    ->Args({1000000, 5, 1})
    ->Args({1000000, 5, 0})
    ->Args({100000, 50, 1})
    ->Args({1000000, 50, 1})
    ->Args({1000000, 50, 0})
    ->Args({10000000, 50, 1})
    ->Args({10000000, 280, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceConvolution)
    ->Args({100000, 5})
    ->Args({1000000, 5})
    ->Args({1000000, 50})
    ->Args({10000000, 280})
    ->Unit(benchmark::kMicrosecond);

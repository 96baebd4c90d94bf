#pragma once
// The measuring loop every benchmark shares: each iteration runs the worker and a plain
// reference loop doing the same arithmetic; the worker's time is the benchmark's, and the
// counter "ratio" is worker time over reference time (aim: within 2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace suite::bench {

template <typename Worker, typename Reference>
void RunAgainstReference(benchmark::State& state, int64_t items, Worker worker,
                         Reference reference) {
    using Clock = std::chrono::steady_clock;
    double workerSeconds = 0.0;
    double referenceSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        worker();
        const auto middle = Clock::now();
        reference();
        const auto end = Clock::now();
        const double workerTime = std::chrono::duration<double>(middle - start).count();
        workerSeconds += workerTime;
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(workerTime);
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["ratio"] = referenceSeconds > 0.0 ? workerSeconds / referenceSeconds : 0.0;
}

// A process's first run apart: "first_ms", and over the mean of the measured (warm) runs,
// whose summed time is warmSeconds, "first_to_warm".
inline void ReportFirstRun(benchmark::State& state, double firstMs, double warmSeconds) {
    state.counters["first_ms"] = firstMs;
    state.counters["first_to_warm"] =
        state.iterations() > 0
            ? firstMs / (1e3 * warmSeconds / static_cast<double>(state.iterations()))
            : 0.0;
}

// The cases of a benchmark that reports first runs: 1e5 and 1e6 points on one core, then 1e6
// on all cores (arguments points, workers; 0 = all cores). Only the first case of a size plans
// afresh, so the all-core case reports the one-core case's first run.
inline void FirstRunCases(benchmark::internal::Benchmark* b) {
    b->Args({100000, 1})
        ->Args({1000000, 1})
        ->Args({1000000, 0})
        ->ArgNames({"points", "workers"})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace suite::bench

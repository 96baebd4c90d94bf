#pragma once
// The measuring loop every benchmark shares: each iteration runs the worker and a plain
// reference loop doing the same arithmetic; the worker's time is the benchmark's, and the
// counter "ratio" is worker time over reference time (aim: within 2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace suite::bench {

template <typename Worker, typename Reference>
void RunAgainstReference(benchmark::State& state, int64_t items, Worker worker, Reference reference) {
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

} // namespace suite::bench

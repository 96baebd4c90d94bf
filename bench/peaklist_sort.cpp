// Sorting peak lists. The generic list sorts its rows with the flag-aware order (rows with
// the value first, then the others); the reference is std::sort of the same rows by the
// plain value. The column-wise sum result orders index pairs once and gathers every
// flagged column; the reference does the same with a hand-written loop. Each benchmark
// reports the worker's throughput and the counter ratio = worker time / reference time.
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

namespace {

using namespace VEXA::QUOR;
using Clock = std::chrono::steady_clock;

// Times worker and reference within the same iteration, with prepare run before each but outside
// both timed spans, so work that changes its data in place starts from fresh input both times.
// Only the worker's time goes to the library, so a benchmark that calls this has to be registered
// with UseManualTime; otherwise the copies and the reference would count too.
template <typename Prepare, typename Worker, typename Reference>
void RunAgainstReference(benchmark::State& state, int64_t items, Prepare prepare, Worker worker,
                         Reference reference) {
    double workerSeconds = 0.0;
    double referenceSeconds = 0.0;
    for (auto _ : state) {
        prepare();
        const auto start = Clock::now();
        worker();
        const auto middle = Clock::now();
        prepare();
        const auto restart = Clock::now();
        reference();
        const auto end = Clock::now();
        const double workerTime = std::chrono::duration<double>(middle - start).count();
        workerSeconds += workerTime;
        referenceSeconds += std::chrono::duration<double>(end - restart).count();
        state.SetIterationTime(workerTime);
    }
    // With manual timing the library divides this total by the reported worker time, so prepare
    // and the reference do not lower the rate.
    state.SetItemsProcessed(state.iterations() * items);
    // The ratio comes from the summed times, not from a mean of single ratios: 3 ms against 2 ms
    // gives 1.5, the worker being slower. If the reference sum is zero the counter reads 0 instead
    // of dividing by it.
    state.counters["ratio"] = referenceSeconds > 0.0 ? workerSeconds / referenceSeconds : 0.0;
}

std::vector<tagPeakFinderResult> RandomRows(size_t n) {
    // The fixed seed repeats the same rows for the same n, which keeps runs comparable.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> value(1.0, 1e6);
    std::vector<tagPeakFinderResult> rows(n);
    for (auto& r : rows) {
        r.Set_Mass(value(random));
        r.Set_Intensity(value(random));
    }
    return rows;
}

void BM_GenericListSort(benchmark::State& state) {
    const auto source = RandomRows(static_cast<size_t>(state.range(0)));
    CPeakFinderResult list;
    std::vector<tagPeakFinderResult> plain;
    RunAgainstReference(
        state, state.range(0),
        [&] {
            // Both sides sort in place, so both copies are refilled; otherwise later iterations
            // would sort rows already in order.
            list.SetResult(source);
            plain = source;
        },
        [&] {
            list.Sort(CBaseFinderParameter::INTENSITY_DESC);
            benchmark::DoNotOptimize(list.GetResultRef().data());
        },
        [&] {
            std::sort(plain.begin(), plain.end(),
                      [](const tagPeakFinderResult& a, const tagPeakFinderResult& b) {
                          return a.Intensity > b.Intensity;
                      });
            benchmark::DoNotOptimize(plain.data());
        });
}
BENCHMARK(BM_GenericListSort)->Arg(10000)->Arg(100000)->UseManualTime();

void BM_GenericListPartialSortResize(benchmark::State& state) {
    const auto source = RandomRows(static_cast<size_t>(state.range(0)));
    CPeakFinderResult list;
    std::vector<tagPeakFinderResult> plain;
    RunAgainstReference(
        state, state.range(0),
        [&] {
            list.SetResult(source);
            plain = source;
        },
        [&] {
            list.PartialSortResize(CBaseFinderParameter::MASS_ASC, 100);
            benchmark::DoNotOptimize(list.GetResultRef().data());
        },
        [&] {
            // Only the first 100 places end up sorted; the rest has no defined order and is
            // dropped by the resize. The source must hold at least 100 rows, which the smallest
            // argument, 10000, meets.
            std::partial_sort(plain.begin(), plain.begin() + 100, plain.end(),
                              [](const tagPeakFinderResult& a, const tagPeakFinderResult& b) {
                                  return a.Mass < b.Mass;
                              });
            plain.resize(100);
            benchmark::DoNotOptimize(plain.data());
        });
}
BENCHMARK(BM_GenericListPartialSortResize)->Arg(10000)->Arg(100000)->UseManualTime();

void BM_SumResultSort(benchmark::State& state) {
    CPeakFinderResult generic;
    generic.SetResult(RandomRows(static_cast<size_t>(state.range(0))));
    const CSumPeakFinderResult source(generic); // Mass and Intensity flagged
    CSumPeakFinderResult sum;
    std::vector<double> mass, intensity;
    RunAgainstReference(
        state, state.range(0),
        [&] {
            sum = source;
            mass = source.Mass;
            intensity = source.Intensity;
        },
        [&] {
            sum.Sort(CBaseFinderParameter::INTENSITY_DESC);
            benchmark::DoNotOptimize(sum.Mass.data());
        },
        [&] {
            // Each pair keeps a row's old position beside its sort key, so one sort serves both
            // columns. Intensities 5, 9, 7 become the pairs (1, 9), (2, 7), (0, 5), and the gather
            // then reads rows 1, 2, 0.
            std::vector<std::pair<uint32_t, double>> pairs(intensity.size());
            for (size_t i = 0; i < intensity.size(); ++i)
                pairs[i] = {static_cast<uint32_t>(i), intensity[i]};
            std::sort(pairs.begin(), pairs.end(),
                      [](const auto& a, const auto& b) { return a.second > b.second; });
            std::vector<double> m(mass.size()), in(intensity.size());
            for (size_t k = 0; k < pairs.size(); ++k) {
                // The gather needs separate target vectors: writing into mass itself would
                // overwrite values that a later k still has to read.
                m[k] = mass[pairs[k].first];
                in[k] = intensity[pairs[k].first];
            }
            mass.swap(m);
            intensity.swap(in);
            benchmark::DoNotOptimize(mass.data());
        });
}
BENCHMARK(BM_SumResultSort)->Arg(10000)->Arg(100000)->UseManualTime();

} // namespace

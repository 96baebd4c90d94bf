// Spline evaluation over an ascending run of abscissae and heap sort. Each benchmark runs
// the worker and a plain reference loop doing the same arithmetic (the interval's cubic
// with the interval index known in advance; the standard library's heap sort) in turn,
// reports the worker's throughput and the counter ratio = worker time / reference time.
#include "toolbox/numerics/NumericalRecipes.h"
#include "toolbox/numerics/Spline.h"

#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using suite::bench::RunAgainstReference;

// Knots 0.01 apart on a sine, with eight ascending abscissae in each interval. The interval of
// each abscissa is stored while it is generated, so the reference loop needs no search: t[i] lies
// between x[interval[i]] and the next knot.
struct SplineTable {
    std::vector<double> x, y, y2, t;
    std::vector<size_t> interval; // of each abscissa, for the reference loop
    explicit SplineTable(size_t knots) {
        for (size_t i = 0; i < knots; ++i) {
            x.push_back(1000.0 + 0.01 * static_cast<double>(i));
            y.push_back(std::sin(0.05 * static_cast<double>(i)));
        }
        // As in the Numerical Recipes spline, end slopes of 1e30 ask for natural ends, with a
        // second derivative of zero there.
        VEXA::QUOR::CSpline().xy_spline(x, y, 1e30, 1e30, y2);
        // The last knot opens no interval, so 1000 knots give 999 * 8 = 7992 abscissae, and k + 1
        // in the reference loop stays in range.
        for (size_t i = 0; i + 1 < knots; ++i)
            for (int j = 0; j < 8; ++j) {
                // The first interval gives 1000, 1000.00125 and so on up to 1000.00875; j = 8
                // would repeat the next knot.
                t.push_back(x[i] + (x[i + 1] - x[i]) * j / 8.0);
                interval.push_back(i);
            }
    }
};

void BM_SplineVector(benchmark::State& state) {
    SplineTable table(static_cast<size_t>(state.range(0)));
    VEXA::QUOR::CSpline spline;
    std::vector<double> values;
    std::vector<double> expected(table.t.size());
    RunAgainstReference(
        state, static_cast<int64_t>(table.t.size()),
        [&] {
            spline.xy_splint(table.x, table.y, table.y2, table.t, values);
            benchmark::DoNotOptimize(values.data());
        },
        [&] {
            for (size_t i = 0; i < table.t.size(); ++i) {
                const size_t k = table.interval[i];
                const double h = table.x[k + 1] - table.x[k];
                // The cubic is written in powers of u, the distance from the left knot: c1 is the
                // slope there, y2 / 2 the quadratic term and c3 the cubic one. At u = h the
                // second-derivative terms cancel and the sum is y[k + 1].
                const double c1 = (table.y[k + 1] - table.y[k]) / h -
                                  h * (2.0 * table.y2[k] + table.y2[k + 1]) / 6.0;
                const double c3 = (table.y2[k + 1] - table.y2[k]) / (6.0 * h);
                const double u = table.t[i] - table.x[k];
                expected[i] = table.y[k] + u * (c1 + u * (table.y2[k] / 2.0 + c3 * u));
            }
            benchmark::DoNotOptimize(expected.data());
        });
}

// The fixed seed gives the same values for a given n on every run, so timings compare like with
// like.
std::vector<double> RandomValues(size_t n) {
    std::mt19937 random(1);
    std::normal_distribution<double> normal;
    std::vector<double> values(n);
    for (double& v : values)
        v = normal(random);
    return values;
}

void BM_HeapSort(benchmark::State& state) {
    const std::vector<double> input = RandomValues(static_cast<size_t>(state.range(0)));
    // One element more than the input, because hpsort counts from 1: for 1000 values, work[1] to
    // work[1000] are sorted and work[0] is only a placeholder.
    std::vector<double> work(input.size() + 1);
    std::vector<double> reference(input.size());
    RunAgainstReference(
        state, state.range(0),
        [&] {
            // Sorting is in place, so the unsorted input is copied back each time; otherwise later
            // runs would sort sorted data. The reference pays for the same copy.
            std::copy(input.begin(), input.end(), work.begin() + 1);
            VEXA::QUOR::NUMREC::hpsort(static_cast<unsigned int>(input.size()), work.data());
            benchmark::DoNotOptimize(work.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), reference.begin());
            // sort_heap needs a valid heap, so make_heap must come first; together they leave the
            // values ascending.
            std::make_heap(reference.begin(), reference.end());
            std::sort_heap(reference.begin(), reference.end());
            benchmark::DoNotOptimize(reference.data());
        });
}

} // namespace

BENCHMARK(BM_SplineVector)->Arg(1000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_HeapSort)->Arg(1000)->Arg(100000)->UseManualTime();

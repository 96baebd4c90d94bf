// The folder road as a person meets it first: the program (analysis_demo: open the folder,
// smooth, subtract the baseline, find peaks, calibrate, annotate, save, reopen) started in
// a fresh home (empty HOME and XDG folders, no plan store, no registry, nothing of this
// process's environment but PATH), on one core, on sample analyses of 1e5, 1e6 and 1e7
// points (argument: points). The first start finds the plan store empty and fills it; the
// later starts in the same home find it filled (the warm road). Each start is timed from
// outside as a process.
// Counters: ratio = first start / the median warm start (the reference is the warm road in
// the same run; aim: at most 1.3); first_s, warm_s; peak_MiB, the largest peak memory of
// any start (the child's ru_maxrss); first_user_s and warm_user_s, CPU time in the
// program's own code.
#include "bench/ProcessStarter.h"

#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Made before the benchmarks run, while this process is small (see Starter).
suite::bench::Starter g_starter;

void BM_FirstRunRoad(benchmark::State& state) {
    const suite::test::TempDir dir;
    {
        suite::test::PeptideSpectrumOptions options;
        options.points = static_cast<int32_t>(state.range(0));
        std::string error;
        if (!suite::tools::WriteSampleAnalysis(dir / "sample",
                                               suite::test::MakePeptideSpectrum(options), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    // The sample just written is still on its way to the disk; the first start must not
    // wait for that (its save flushes its own copy), so it goes before any start.
    ::sync();
    const std::string home = dir / "home";
    const std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + home,
                                               "KORVANE_THREADS=1"};
    const std::vector<std::string> arguments{ANALYSIS_DEMO_PROGRAM, dir / "sample"};
    const suite::bench::Finished first = g_starter.Run(arguments, environment, false);
    if (first.status != 0) {
        state.SkipWithError("the program failed");
        return;
    }
    std::vector<double> warm;
    double peak = first.peakMiB, warmUser = 0.0;
    int failures = 0;
    for (auto _ : state) {
        const suite::bench::Finished f = g_starter.Run(arguments, environment, false);
        failures += f.status != 0;
        warm.push_back(f.wallSeconds);
        warmUser += f.userSeconds;
        peak = std::max(peak, f.peakMiB);
        state.SetIterationTime(f.wallSeconds);
    }
    std::sort(warm.begin(), warm.end());
    const double median = warm.empty() ? 0.0 : warm[warm.size() / 2];
    state.counters["ratio"] = median > 0.0 ? first.wallSeconds / median : 0.0;
    state.counters["first_s"] = first.wallSeconds;
    state.counters["warm_s"] = median;
    state.counters["peak_MiB"] = peak;
    state.counters["first_user_s"] = first.userSeconds;
    state.counters["warm_user_s"] =
        warm.empty() ? 0.0 : warmUser / static_cast<double>(warm.size());
    state.counters["failures"] = failures;
}

} // namespace

BENCHMARK(BM_FirstRunRoad)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->ArgName("points")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The analysis road as a user runs it: the program (analysis_demo: open the folder,
// smooth, subtract the baseline, find peaks, calibrate, annotate, save, reopen) started
// once per iteration on a 1e6-point sample analysis, timed from outside, its peak memory
// from the operating system's accounting of the finished process (getrusage of the
// child, started from a small process of its own: see Starter). Arguments: workers
// (KORVANE_THREADS, 0 = all cores) and whether the process finds the planner wisdom an
// earlier run stored (1) or searches every plan (0).
// The reference, in this process and on one core, is the sum of the stages' own plain
// loops, the same as AnalysisRoadBench's (RoadReference.h): open, smooth, baseline, find
// peaks, calibrate, annotate, save, reopen.
// Counters: ratio = process wall time / reference; ref_ms; peak_MiB; user_s and sys_s, the
// child's CPU time in its own code and in the kernel for it (page faults, file reads and
// writes), and minflt, its page faults served from memory (each a page touched for the first
// time or touched again after it was given back): per run; first_s, the first start (which
// also stores the planner wisdom). The wall time beyond user_s + sys_s is waiting: for the
// disk's flushes, or for a processor on a busy machine.
#include "bench/ProcessStarter.h"
#include "bench/ReferenceRatio.h"
#include "bench/RoadReference.h"

#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Sample {
    Sample() {
        options.points = 1000000;
        spectrum = suite::test::MakePeptideSpectrum(options);
        std::string error;
        suite::tools::WriteSampleAnalysis(dir / "sample", spectrum, error);
    }
    suite::test::PeptideSpectrumOptions options;
    suite::test::PeptideSpectrum spectrum;
    suite::test::TempDir dir;
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

// Made before the benchmarks run, while this process is small.
suite::bench::Starter g_starter;

void BM_WholeProcessRoad(benchmark::State& state) {
    Sample& sample = TheSample();
    const int workers = static_cast<int>(state.range(0));
    const bool wisdom = state.range(1) != 0;
    const suite::test::TempDir run;
    const std::string wisdomFile = wisdom ? run / "wisdom" : std::string();
    std::vector<std::string> environment{"KORVANE_FFTW_WISDOM=" + wisdomFile,
                                         "KORVANE_REGISTRY_DIR=" + run / "registry"};
    if (workers > 0)
        environment.push_back("KORVANE_THREADS=" + std::to_string(workers));
    const std::vector<std::string> arguments{ANALYSIS_DEMO_PROGRAM, sample.dir / "sample"};
    // The first start on a machine, which also stores the planner wisdom.
    const suite::bench::Finished first = g_starter.Run(arguments, environment);
    if (first.status != 0) {
        state.SkipWithError("the program failed");
        return;
    }
    suite::bench::RoadReference reference(sample.spectrum, sample.options, sample.dir / "sample",
                                          run / "reference");
    double stages[suite::bench::RoadReference::StageCount] = {};
    double peak = 0.0, user = 0.0, system = 0.0, faults = 0.0;
    int failures = 0;
    suite::bench::RunAgainstReference(
        state, sample.options.points,
        [&] {
            const suite::bench::Finished f = g_starter.Run(arguments, environment);
            failures += f.status != 0;
            peak = std::max(peak, f.peakMiB);
            user += f.userSeconds;
            system += f.systemSeconds;
            faults += f.minorFaults;
        },
        [&] { reference(stages); });
    double referenceSeconds = 0.0;
    for (double s : stages)
        referenceSeconds += s;
    state.counters["ref_ms"] =
        state.iterations() > 0 ? 1e3 * referenceSeconds / static_cast<double>(state.iterations())
                               : 0.0;
    state.counters["peak_MiB"] = peak;
    const double runs =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["user_s"] = user / runs;
    state.counters["sys_s"] = system / runs;
    state.counters["minflt"] = faults / runs;
    state.counters["first_s"] = first.wallSeconds;
    state.counters["failures"] = failures;
}

} // namespace

BENCHMARK(BM_WholeProcessRoad)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->ArgNames({"workers", "wisdom"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

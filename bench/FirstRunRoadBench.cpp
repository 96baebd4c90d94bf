// The folder road as a person meets it first: the program (analysis_demo: open the folder,
// smooth, subtract the baseline, find peaks, calibrate, annotate, save, reopen) started in
// a fresh home (empty HOME and XDG folders, no plan store, no registry, nothing of this
// process's environment but PATH), on one core, on sample analyses of 1e5, 1e6 and 1e7
// points (argument: points). The first start finds the plan store empty and fills it; the
// later starts in the same home find it filled (the warm road). Each start is timed from
// outside as a process, and each step as the program reports it.
// Counters: ratio = first start / the median warm start (the reference is the warm road in
// the same run; aim: at most 1.3); first_s, warm_s; peak_MiB, the largest peak memory of
// any start (the child's ru_maxrss); first_user_s and warm_user_s, CPU time in the
// program's own code; <step>_ms, the step's median over the warm starts, and <step>_growth,
// that over the same step at a tenth of the points (aim: at most 11).
// Printed (standard error): per size, each step's first and warm time and their ratio; once
// the sizes 1e5, 1e6 and 1e7 have run, the growth table of the warm steps.
#include "bench/ProcessStarter.h"

#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Made before the benchmarks run, while this process is small (see Starter).
suite::bench::Starter g_starter;

// The program's steps in the order it runs them, as it names them in its report.
const std::vector<std::string> kSteps{"open",      "smooth",   "baseline", "find peaks",
                                      "calibrate", "annotate", "save",     "reopen"};

// Each step's milliseconds from the program's report (a line "  <step>  <ms> ms  ..."); a
// step the report lacks is missing from the answer.
std::map<std::string, double> StepTimes(const std::string& report) {
    std::map<std::string, double> times;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) != 0)
            continue;
        for (const std::string& step : kSteps) {
            if (line.compare(2, step.size(), step) != 0 || line.size() <= 2 + step.size() ||
                line[2 + step.size()] != ' ')
                continue;
            char* end = nullptr;
            const double ms = std::strtod(line.c_str() + 2 + step.size(), &end);
            if (end && std::string(end).rfind(" ms", 0) == 0)
                times[step] = ms;
        }
    }
    return times;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The warm steps' medians by size, for the growth from one size to the next.
std::map<int64_t, std::map<std::string, double>>& WarmSteps() {
    static std::map<int64_t, std::map<std::string, double>> steps;
    return steps;
}

void PrintGrowthTable() {
    const auto& steps = WarmSteps();
    const int64_t sizes[] = {100000, 1000000, 10000000};
    for (int64_t size : sizes)
        if (!steps.count(size))
            return;
    std::fprintf(stderr, "\nwarm steps, ms (growth per 10x points)\n  %-11s %9s %9s %9s %8s %8s\n",
                 "step", "1e5", "1e6", "1e7", "1e5-1e6", "1e6-1e7");
    for (const std::string& step : kSteps) {
        const double a = steps.at(sizes[0]).count(step) ? steps.at(sizes[0]).at(step) : 0.0;
        const double b = steps.at(sizes[1]).count(step) ? steps.at(sizes[1]).at(step) : 0.0;
        const double c = steps.at(sizes[2]).count(step) ? steps.at(sizes[2]).at(step) : 0.0;
        std::fprintf(stderr, "  %-11s %9.1f %9.1f %9.1f %7.1fx %7.1fx\n", step.c_str(), a, b, c,
                     a > 0.0 ? b / a : 0.0, b > 0.0 ? c / b : 0.0);
    }
}

void BM_FirstRunRoad(benchmark::State& state) {
    const suite::test::TempDir dir;
    const int64_t points = state.range(0);
    {
        suite::test::PeptideSpectrumOptions options;
        options.points = static_cast<int32_t>(points);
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
    const std::string report = dir / "report.txt";
    const std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + home,
                                               "KORVANE_THREADS=1"};
    const std::vector<std::string> arguments{ANALYSIS_DEMO_PROGRAM, dir / "sample"};
    const auto reported = [&] {
        std::string text;
        platform::fs::ReadFile(report, text);
        return StepTimes(text);
    };
    const suite::bench::Finished first = g_starter.Run(arguments, environment, false, report);
    if (first.status != 0) {
        state.SkipWithError("the program failed");
        return;
    }
    const std::map<std::string, double> firstSteps = reported();
    std::vector<double> warm;
    std::map<std::string, std::vector<double>> warmSteps;
    double peak = first.peakMiB, warmUser = 0.0;
    int failures = 0;
    for (auto _ : state) {
        const suite::bench::Finished f = g_starter.Run(arguments, environment, false, report);
        failures += f.status != 0;
        warm.push_back(f.wallSeconds);
        warmUser += f.userSeconds;
        peak = std::max(peak, f.peakMiB);
        for (const auto& [step, ms] : reported())
            warmSteps[step].push_back(ms);
        state.SetIterationTime(f.wallSeconds);
    }
    const double median = Median(warm);
    state.counters["ratio"] = median > 0.0 ? first.wallSeconds / median : 0.0;
    state.counters["first_s"] = first.wallSeconds;
    state.counters["warm_s"] = median;
    state.counters["peak_MiB"] = peak;
    state.counters["first_user_s"] = first.userSeconds;
    state.counters["warm_user_s"] =
        warm.empty() ? 0.0 : warmUser / static_cast<double>(warm.size());
    state.counters["failures"] = failures;

    std::map<std::string, double>& steps = WarmSteps()[points];
    const auto smaller = WarmSteps().find(points / 10);
    std::fprintf(stderr, "\n%lld points, one core: step, first ms, warm ms, first/warm\n",
                 static_cast<long long>(points));
    for (const std::string& step : kSteps) {
        const double ms = Median(warmSteps[step]);
        const double firstMs = firstSteps.count(step) ? firstSteps.at(step) : 0.0;
        steps[step] = ms;
        std::string name = step;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_ms"] = ms;
        if (smaller != WarmSteps().end() && smaller->second.count(step) &&
            smaller->second.at(step) > 0.0)
            state.counters[name + "_growth"] = ms / smaller->second.at(step);
        std::fprintf(stderr, "  %-11s %9.1f %9.1f %6.2f\n", step.c_str(), firstMs, ms,
                     ms > 0.0 ? firstMs / ms : 0.0);
    }
    std::fprintf(stderr, "  %-11s %9.1f %9.1f %6.2f  (whole process)\n", "road",
                 1e3 * first.wallSeconds, 1e3 * median,
                 median > 0.0 ? first.wallSeconds / median : 0.0);
    PrintGrowthTable();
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

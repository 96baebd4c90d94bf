// The whole isotope-pattern annotation (finder strategy 2: ab-initio baseline, candidate
// list, pattern and fit of every candidate, goodness, enhancement) on synthetic MALDI-TOF
// peptide spectra of 1e5 and 1e6 points with 30 patterns: points per second, against the
// road's annotation reference (AnnotationReference in RoadReference.h): the working copy,
// the chemical-noise smoothing's transforms, the median baseline and noise, the candidate
// scan, and per pattern its deconvolution transforms and 40 evaluations of its tailed model
// with derivatives (the work of a Marquardt fit). The first run of each size, which also plans
// the transforms, is reported apart as "first_ms", and over the mean of the runs after
// it as "first_to_warm" (aim: at most 1.3). Run the benchmark once before quoting it:
// the first process on a machine searches every plan, later ones make them from the
// planner wisdom it stored (KORVANE_FFTW_WISDOM= turns the store off, to see the search).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "ReferenceRatio.h"
#include "RoadReference.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/peaks/FinderBase.h"

using namespace VEXA::QUOR;

namespace {

void BM_Annotation(benchmark::State& state) {
    suite::test::PeptideSpectrumOptions options;
    options.points = static_cast<int32_t>(state.range(0));
    SetWorkerCount(static_cast<int>(state.range(1)));
    state.counters["workers"] = WorkerCount();
    suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    const size_t n = s.intensities.size();
    CQuilParameter p;
    p.Set_Calibrator(s.calibrator);
    std::vector<double> baseline, noise, sim;
    p.Set_AbInitioBaseline(&baseline);
    p.Set_AverageDeviations(&noise);
    p.Set_SimPeaks(&sim);
    std::vector<double> x = s.masses;
    size_t rows = 0;

    suite::bench::AnnotationReference reference(s, options);
    double checksum = 0.0;

    double warmSeconds = 0.0;
    bool warm = false;
    const auto annotate = [&] {
        const auto start = std::chrono::steady_clock::now();
        CFinderBase finder(CFinderBase::QUIL_FINDER);
        int error = 0;
        finder.SetParameter(p, error);
        finder.Detect(&x, &s.intensities, error);
        CQuilResult result;
        finder.GetResult(result, error);
        rows = result.GetCount();
        benchmark::DoNotOptimize(rows);
        if (warm)
            warmSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The first spectrum of a process also plans a transform for every segment length of
    // the chemical-noise filter (hundreds along a time-of-flight axis); the plans are
    // kept, so the spectra after it do not. The first run is reported on its own
    // ("first_ms"), the measured iterations are the spectra after it.
    // The benchmark library may call this function more than once per case (a short case
    // is first tried with one iteration); only the first call's first run is the
    // process's, so that one is kept for the report.
    static std::map<std::pair<int64_t, int64_t>, double> firstOfProcess;
    const auto coldStart = std::chrono::steady_clock::now();
    annotate();
    const double thisFirstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - coldStart)
            .count();
    const double firstMs =
        firstOfProcess.emplace(std::make_pair(state.range(0), state.range(1)), thisFirstMs)
            .first->second;
    warm = true;

    suite::bench::RunAgainstReference(state, static_cast<int64_t>(n), annotate,
                                      [&] { checksum = reference(); });
    state.counters["rows"] = static_cast<double>(rows);
    suite::bench::ReportFirstRun(state, firstMs, warmSeconds);
    SetWorkerCount(0);
}

} // namespace

BENCHMARK(BM_Annotation)->Apply(suite::bench::FirstRunCases);

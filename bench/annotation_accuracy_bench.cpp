// How right the isotope-pattern annotation is, on the MALDI-TOF sets with known truth
// (MaldiTruthSet.h) at 1e5, 1e6 and 1e7 points over the same range: run by hand, one
// annotation per case. Counters: "found" (of the 30 species, monoisotopic m/z within
// 50 ppm and charge 1), "precision" (found over the rows reported), "median_ppm" (median
// absolute error of the found ones), "mean_ppm" (their mean signed error), "junk" (the sum
// finder's candidates more than 50 ppm from every true line), "rows" and "candidates";
// and, as every benchmark here, "ratio": the time over the road's annotation reference
// (AnnotationReference in RoadReference.h) in the same run. The second argument picks the
// pattern model: 1 the tailed one (the default), 0 the Gaussian one; the third the set's
// seed (0: the default seed; 1 to 5 other draws of species, heights and noise). The rows
// that match no species and the species missed go to the error output, with
// ANNOTATION_ACCURACY_ROWS set also the signed error of every species found. The 1e7 cases
// take minutes; --benchmark_filter=points:100000/ and points:1000000/ pick the smaller ones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ReferenceRatio.h"
#include "RoadReference.h"
#include "tests/support/MaldiTruthSet.h"
#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/annotation/QuilParameter.h"

using namespace VEXA::QUOR;

namespace {

void BM_AnnotationAccuracy(benchmark::State& state) {
    const int32_t points = static_cast<int32_t>(state.range(0));
    const suite::test::PeptideSpectrumOptions options =
        state.range(2) == 0
            ? suite::test::MaldiTruthOptions(points)
            : suite::test::MaldiTruthOptions(points, static_cast<uint32_t>(state.range(2)));
    suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    const bool tailed = state.range(1) != 0;
    CQuilParameter p;
    p.Set_Calibrator(s.calibrator);
    p.Set_UseEMGForTOF(tailed);
    std::vector<double> x = s.masses;

    std::vector<suite::test::ReportedPattern> reports;
    std::vector<double> candidates;
    const auto annotate = [&] {
        CQuilFinderImp finder;
        int error = 0;
        finder.SetParameter(p, error);
        finder.Detect(&x, &s.intensities, error);
        reports.clear();
        for (const tagQuilFinderResult& row : finder.m_result.GetResultRef())
            reports.push_back({row.m_dMass, row.m_nCharge});
        candidates.clear();
        if (finder.m_inputData != nullptr)
            for (const CPeakInfo2& peak : finder.m_inputData->peaks0.items)
                candidates.push_back(peak.dMass);
    };
    suite::bench::AnnotationReference reference(s, options);
    double checksum = 0.0;
    suite::bench::RunAgainstReference(state, static_cast<int64_t>(s.intensities.size()), annotate,
                                      [&] { checksum = reference(); });
    benchmark::DoNotOptimize(checksum);

    const suite::test::TruthScore score = suite::test::ScoreMonoisotopic(s, reports);
    const int junk = suite::test::CountJunk(s, candidates);
    state.counters["found"] = score.found;
    state.counters["precision"] = score.precision;
    state.counters["median_ppm"] = score.medianPpm;
    state.counters["mean_ppm"] = score.meanPpm;
    state.counters["junk"] = junk;
    state.counters["rows"] = score.reported;
    state.counters["candidates"] = static_cast<double>(candidates.size());
    // The rows that match no species, for the reader who wants to know which ones.
    for (const suite::test::ReportedPattern& r : reports) {
        const suite::test::TruthScore alone = suite::test::ScoreMonoisotopic(s, {r});
        if (alone.found == 0)
            std::fprintf(stderr, "%lld points, seed %lld: false row at %.4f charge %d\n",
                         static_cast<long long>(state.range(0)),
                         static_cast<long long>(state.range(2)), r.mass, r.charge);
    }
    // The species missed, and with ANNOTATION_ACCURACY_ROWS set the signed error of each
    // one found.
    const bool everyRow = std::getenv("ANNOTATION_ACCURACY_ROWS") != nullptr;
    for (const suite::test::PeptidePeak& peak : s.peaks) {
        suite::test::PeptideSpectrum one;
        one.peaks = {peak};
        const suite::test::TruthScore alone = suite::test::ScoreMonoisotopic(one, reports);
        if (alone.found == 0)
            std::fprintf(stderr, "%lld points, seed %lld: missed %.4f height %.0f\n",
                         static_cast<long long>(state.range(0)),
                         static_cast<long long>(state.range(2)), peak.monoisotopicMass,
                         peak.height);
        else if (everyRow)
            std::fprintf(stderr, "%lld points, seed %lld: found %.4f height %.0f %+.3f ppm\n",
                         static_cast<long long>(state.range(0)),
                         static_cast<long long>(state.range(2)), peak.monoisotopicMass, peak.height,
                         alone.meanPpm);
    }
}

} // namespace

// The default seed at every size and with both models; the other seeds at every size
// with the default model.
void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"points", "tailed", "seed"});
    for (int64_t points : {100000, 1000000, 10000000})
        b->Args({points, 1, 0});
    for (int64_t points : {100000, 1000000})
        b->Args({points, 0, 0});
    for (int64_t seed = 1; seed <= 5; ++seed)
        for (int64_t points : {100000, 1000000, 10000000})
            b->Args({points, 1, seed});
}

BENCHMARK(BM_AnnotationAccuracy)
    ->Apply(Cases)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole isotope-pattern annotation (finder strategy 2: ab-initio baseline, candidate
// list, pattern and fit of every candidate, goodness, enhancement) on synthetic MALDI-TOF
// peptide spectra of 1e5 and 1e6 points with 30 patterns: points per second, against a
// plain loop doing the same kind of arithmetic: the baseline subtracted point by point,
// a sliding four-point sum scanned for maxima above a noise threshold, and for every
// pattern 40 evaluations of its three-line Gaussian model with two derivatives over its
// segment (the work of a Marquardt fit). The first run of each size, which also plans
// the transforms, is reported apart as "first_ms".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ReferenceRatio.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/peaks/FinderBase.h"

using namespace VEXA::QUOR;

namespace {

void BM_Annotation(benchmark::State& state) {
    suite::test::PeptideSpectrumOptions options;
    options.points = static_cast<int32_t>(state.range(0));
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

    // Reference: every pattern's segment as the fitter sees it (lines of its width,
    // three sigma either side of the first and last line).
    struct Segment {
        size_t first, last;
        double centre[3], sigma;
    };
    std::vector<Segment> segments;
    for (const auto& peak : s.peaks) {
        Segment g;
        g.sigma = peak.monoisotopicMass / options.resolution / 2.3548200450309493;
        for (int k = 0; k < 3; ++k) g.centre[k] = peak.monoisotopicMass + k * 1.0033;
        auto lo = std::lower_bound(s.masses.begin(), s.masses.end(), g.centre[0] - 6.0 * g.sigma - 1.5);
        auto hi = std::lower_bound(s.masses.begin(), s.masses.end(), g.centre[2] + 6.0 * g.sigma + 0.5);
        g.first = static_cast<size_t>(lo - s.masses.begin());
        g.last = static_cast<size_t>(hi - s.masses.begin());
        segments.push_back(g);
    }
    std::vector<double> work(n), level(n);
    for (size_t i = 0; i < n; ++i) level[i] = options.baseline * std::exp(-(s.masses[i] - s.masses[0]) / options.baselineDecay);
    double checksum = 0.0;

    const auto annotate = [&] {
        CFinderBase finder(CFinderBase::QUIL_FINDER);
        int error = 0;
        finder.SetParameter(p, error);
        finder.Detect(&x, &s.intensities, error);
        CQuilResult result;
        finder.GetResult(result, error);
        rows = result.GetCount();
        benchmark::DoNotOptimize(rows);
    };
    // The first spectrum of a process also plans a transform for every segment length of
    // the chemical-noise filter (hundreds along a time-of-flight axis); the plans are
    // kept, so the spectra after it do not. The first run is reported on its own
    // ("first_ms"), the measured iterations are the spectra after it.
    const auto coldStart = std::chrono::steady_clock::now();
    annotate();
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - coldStart).count();

    suite::bench::RunAgainstReference(
        state, static_cast<int64_t>(n), annotate,
        [&] {
            const double* y = s.intensities.data();
            for (size_t i = 0; i < n; ++i) work[i] = y[i] - level[i];
            double sum = work[0] + work[1] + work[2] + work[3], previous = sum;
            size_t maxima = 0;
            bool rising = false;
            for (size_t i = 4; i < n; ++i) {
                sum += work[i] - work[i - 4];
                if (sum < previous && rising && sum > 3.0 * 4.0 * options.noise) ++maxima;
                rising = sum > previous;
                previous = sum;
            }
            double chi = 0.0;
            for (const Segment& g : segments) {
                for (int iteration = 0; iteration < 40; ++iteration) {
                    const double shift = 1e-4 * iteration, inv = 1.0 / (g.sigma * g.sigma);
                    for (size_t i = g.first; i < g.last; ++i) {
                        double model = 0.0, dPosition = 0.0, dWidth = 0.0;
                        for (int k = 0; k < 3; ++k) {
                            const double d = s.masses[i] - g.centre[k] - shift;
                            const double e = std::exp(-0.5 * d * d * inv);
                            model += e;
                            dPosition += e * d * inv;
                            dWidth += e * d * d * inv / g.sigma;
                        }
                        const double r = work[i] - model;
                        chi += r * r + dPosition * dWidth * 1e-12;
                    }
                }
            }
            checksum = chi + static_cast<double>(maxima);
            benchmark::DoNotOptimize(checksum);
        });
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["first_ms"] = firstMs;
}

} // namespace

BENCHMARK(BM_Annotation)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

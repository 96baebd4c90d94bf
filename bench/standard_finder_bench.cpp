// The standard peak finder's Detect on spectra of 1e5 and 1e6 points over the same m/z range
// (100 to 200) with the same 100 or 1000 Gaussian peaks (full width at half maximum 0.005,
// given in Da: 5 points at 1e5, 50 at 1e6) in noise: points per second, against a plain loop
// doing the same arithmetic (StandardFinderReference, the road's finder reference): a copy
// of the data, three least-squares slope convolutions of the finder's half width (both
// derivatives and the noise's third), the noise histogram and its root mean square over the
// third, and the scan of the first derivative for falling zero crossings. The counter
// "peaks" shows what was found (every row must find all its peaks: the finder's histogram
// noise is the noise only where most points lie between peaks; with a peak every ten widths
// it is the peaks' own and nothing is found), "growth" the time at 1e6 points over the time
// at 1e5 with the same peaks (and at 1e7 over 1e6). The process runs under the road program's
// allocator policy (freed series stay in the heap for the next ones), as the finder runs in
// the road: the finder's series are made anew at every call, the reference's once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "ReferenceRatio.h"
#include "RoadReference.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderImp.h"
#include "tools/RoadMemory.h"

using namespace VEXA::QUOR;

namespace {

constexpr double LOW = 100.0, SPAN = 100.0; // the m/z range of every size
constexpr double FWHM = 0.005;              // Da

struct Data {
    std::vector<double> x, y;
};

// The finder's derivative half width for the width in Da: trunc(points per unit x width x 0.7).
int HalfWidth(int n) {
    return std::max(1, static_cast<int>(n / SPAN * FWHM * 0.7));
}

Data Spectrum(int n, int peaks) {
    const double step = SPAN / n;
    CLinearCalibrationConstants k;
    k.c0 = LOW;
    k.c1 = step;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    Data d;
    d.x.resize(static_cast<size_t>(n));
    d.y.resize(static_cast<size_t>(n));
    const int spacing = n / peaks;
    const double sigma = FWHM / 2.35482 / step; // points
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i) {
        d.x[static_cast<size_t>(i)] = calibrator.IndexToMass(i);
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 24) / 32.0 - 4.0; // -4 .. 4
        const double t = (i % spacing) - spacing / 2.0;
        d.y[static_cast<size_t>(i)] = noise + 500.0 * std::exp(-0.5 * t * t / (sigma * sigma));
    }
    return d;
}

void BM_StandardFinderDetect(benchmark::State& state) {
    static const bool policy = suite::tools::KeepFreedSeriesForReuse();
    benchmark::DoNotOptimize(policy);
    const int n = static_cast<int>(state.range(0));
    const int peaks = static_cast<int>(state.range(1));
    Data d = Spectrum(n, peaks);
    CStandardFinderImp finder;
    CStandardFinderParameter p;
    p.Set_PeakWidth(FWHM);
    p.Set_ThreshSN(3.0);
    int error = 0;
    finder.SetParameter(p, error);
    suite::bench::FinderScratch scratch;
    unsigned found = 0;
    double seconds = 0.0;
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            finder.Detect(&d.x, &d.y, error);
            CPeakFinderResult result;
            finder.GetResult(result, error);
            found = result.GetCount();
            benchmark::DoNotOptimize(found);
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        [&] {
            benchmark::DoNotOptimize(
                suite::bench::StandardFinderReference(d.y, HalfWidth(n), scratch));
        });
    state.counters["peaks"] = found;
    state.counters["half_width"] = HalfWidth(n);
    // Seconds per run by size and peaks, for the growth over the size ten times smaller.
    static std::map<std::pair<int, int>, double> perSize;
    const double perRun =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
    perSize[{n, peaks}] = perRun;
    if (const auto smaller = perSize.find({n / 10, peaks}); smaller != perSize.end())
        state.counters["growth"] = perRun / smaller->second;
    if (found != static_cast<unsigned>(peaks))
        state.SkipWithError("the finder did not find every peak");
}

} // namespace

BENCHMARK(BM_StandardFinderDetect)
    ->Args({100000, 100})
    ->Args({100000, 1000})
    ->Args({1000000, 100})
    ->Args({1000000, 1000})
    ->Args({10000000, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

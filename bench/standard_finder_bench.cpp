// The standard peak finder's Detect on spectra of 1e5 and 1e6 points with 100 and 1000
// Gaussian peaks (full width at half maximum 10 points, given) in noise: points per second,
// against a plain loop doing the same arithmetic: a copy of the data, three least-squares
// slope convolutions of the same half width (both derivatives and the noise's third), the
// noise histogram and its root mean square over the third, and the scan of the first
// derivative for falling zero crossings. The counter "peaks" shows what was found: with a
// peak every 100 points the histogram noise of the third derivative is the peaks' own, so
// the threshold rises above them and none is found.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ReferenceRatio.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderImp.h"

using namespace VEXA::QUOR;

namespace {

constexpr double STEP = 0.001;       // mass per point
constexpr double FWHM = 10 * STEP;   // ten points
constexpr int HALF_WIDTH = 7;        // trunc(1000 x 0.01 x 0.7)

struct Data {
    std::vector<double> x, y;
};

Data Spectrum(int n, int peaks) {
    CLinearCalibrationConstants k;
    k.c0 = 100.0;
    k.c1 = STEP;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    Data d;
    d.x.resize(static_cast<size_t>(n));
    d.y.resize(static_cast<size_t>(n));
    const int spacing = n / peaks;
    const double sigma = FWHM / 2.35482 / STEP;  // points
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i) {
        d.x[static_cast<size_t>(i)] = calibrator.IndexToMass(i);
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 24) / 32.0 - 4.0;  // -4 .. 4
        const double t = (i % spacing) - spacing / 2.0;
        d.y[static_cast<size_t>(i)] = noise + 500.0 * std::exp(-0.5 * t * t / (sigma * sigma));
    }
    return d;
}

// One least-squares slope pass of half width w over the interior.
void Slope(const std::vector<double>& in, std::vector<double>& out, int w) {
    double norm = 0.0;
    for (int j = -w; j <= w; ++j)
        norm += static_cast<double>(j) * j;
    const size_t n = in.size();
    for (size_t p = static_cast<size_t>(w); p + static_cast<size_t>(w) < n; ++p) {
        double s = 0.0;
        for (int j = -w; j <= w; ++j)
            s += j * in[p + static_cast<size_t>(j)];
        out[p] = s / norm;
    }
}

void BM_StandardFinderDetect(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int peaks = static_cast<int>(state.range(1));
    Data d = Spectrum(n, peaks);
    CStandardFinderImp finder;
    CStandardFinderParameter p;
    p.Set_PeakWidth(FWHM);
    p.Set_ThreshSN(3.0);
    int error = 0;
    finder.SetParameter(p, error);
    std::vector<double> copy(d.y.size()), d1(d.y.size()), d2(d.y.size()), d3(d.y.size());
    unsigned found = 0;
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            finder.Detect(&d.x, &d.y, error);
            CPeakFinderResult result;
            finder.GetResult(result, error);
            found = result.GetCount();
            benchmark::DoNotOptimize(found);
        },
        [&] {
            copy = d.y;
            Slope(copy, d1, HALF_WIDTH);
            Slope(d1, d2, HALF_WIDTH);
            Slope(d2, d3, HALF_WIDTH);
            unsigned bins[40] = {};
            for (double v : d3) {
                const double t = std::fabs(v * 343.0);
                if (t > 2.2e-16)
                    ++bins[static_cast<int>(std::fmin(std::fmax(3.0 * std::log10(t), 0.0), 39.0))];
            }
            double sum = 0.0;
            for (double v : d3)
                if (std::fabs(v) < 1.0)
                    sum += v * v;
            size_t crossings = 0;
            for (size_t i = 1; i < d1.size(); ++i)
                crossings += d1[i - 1] > 0.0 && d1[i] <= 0.0 && d2[i] < 0.0;
            benchmark::DoNotOptimize(bins);
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(crossings);
        });
    state.counters["peaks"] = found;
}

} // namespace

BENCHMARK(BM_StandardFinderDetect)
    ->Args({100000, 100})
    ->Args({100000, 1000})
    ->Args({1000000, 100})
    ->Args({1000000, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The sum peak finder's scan over a spectrum of counts (1e5 and 1e6 points, a peak every
// 250 points, noise): points per second, against a plain loop that converts the counts and
// moves the same two window sums, counting the zero crossings above the slope threshold.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ReferenceRatio.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/Random.h"
#include "toolbox/peaks/SumPeakFinderImp.h"

using namespace VEXA::QUOR;

namespace {

// Builds the same spectrum on every call, since the generator starts from a fixed state and
// unsigned arithmetic wraps by definition. Each block of 250 points holds one Gaussian of height
// 400 at offset 125, over a floor of 20 plus noise. At i = 125, d is 0 and the count lies between
// 420 and 427; three points away exp(-0.5) leaves about 243 of the 400.
std::vector<unsigned> Counts(int n) {
    std::vector<unsigned> counts(static_cast<size_t>(n));
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 24) / 32.0; // 0 .. 8
        const double d = (i % 250) - 125.0;
        counts[static_cast<size_t>(i)] =
            static_cast<unsigned>(20.0 + noise + 400.0 * std::exp(-d * d / 18.0));
    }
    return counts;
}

void BM_SumFinderScan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<unsigned> counts = Counts(n);
    CLinearCalibrationConstants k;
    k.c0 = 100.0;
    k.c1 = 0.001;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    CSumPeakFinderParameter p;
    p.Set_Calibrator(calibrator);
    p.Set_Noise(4.0);
    p.Set_ThreshSN(3.0);
    p.Set_SummationWidth(4);
    p.Set_PeakWidth(0.007);
    CSumPeakFinderImp finder(p);
    const int w = 4;
    // The slope threshold: 5 * 3 * 4 * 0.25 = 15, built from the same window, signal-to-noise and
    // noise values as the finder's parameters.
    const double K = (w + 1) * 3.0 * 4.0 * 0.25;
    std::vector<double> data(counts.size());
    size_t peaks = 0;
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            int error = 0;
            finder.DetectOTOF(counts.data(), 0, static_cast<unsigned>(n - 1), error, false, false,
                              false, false);
            benchmark::DoNotOptimize(error);
        },
        [&] {
            for (size_t i = 0; i < counts.size(); ++i)
                data[i] = counts[i];
            const double* d = data.data();
            // The windows start around point 4: L sums d[0..3] and R sums d[5..8], leaving the
            // centre out. The first pass, i = 5, shifts them to d[1..4] and d[6..9]. The last pass
            // reads d[n - 1], so n must be at least 9.
            double L = 0.0, R = 0.0;
            for (int i = 0; i < w; ++i)
                L += d[i];
            for (int i = w + 1; i <= 2 * w; ++i)
                R += d[i];
            double D = R - L, P = D;
            bool armed = false;
            size_t found = 0;
            for (int i = w + 1; i <= n - 1 - w; ++i) {
                L += d[i - 1] - d[i - w - 1];
                R += d[i + w] - d[i];
                P = D;
                D = R - L;
                if (D > K)
                    armed = true;
                // A peak top lies where R - L falls from non-negative to negative after having
                // exceeded K. The larger of the two points around the crossing must be above 12 to
                // count, and either way the search is disarmed until the slope passes K again.
                if (armed && P >= 0.0 && D < 0.0) {
                    const double intensity = d[i - 1] > d[i] ? d[i - 1] : d[i];
                    found += intensity / 4.0 > 3.0;
                    armed = false;
                }
            }
            peaks = found;
            benchmark::DoNotOptimize(peaks);
        });
}

} // namespace

BENCHMARK(BM_SumFinderScan)->Arg(100000)->Arg(1000000)->UseManualTime();

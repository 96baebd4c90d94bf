// The enhanced sum (5) and centroid-type (6) peak finders on a synthetic spectrum (1e5 and
// 1e6 points, a Gaussian every 250 points, noise): points per second, each against a plain
// loop doing the arithmetic of its pass over the points. For strategy 5 that is its sum
// run (the ring of window sums, the difference of two windows against the slope
// threshold, model subtraction at each peak), measured as the finder drives it; its area
// and width step is the shared area service, measured on its own. For strategy 6 the
// whole detection against the running maximum and minimum with their noise confirmation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ReferenceRatio.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/EnhSumPeakFinderImp.h"
#include "toolbox/peaks/YombaFinderImp.h"

using namespace VEXA::QUOR;

namespace {

std::vector<double> Spectrum(int n) {
    std::vector<double> y(static_cast<size_t>(n));
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 24) / 32.0; // 0 .. 8
        const double d = (i % 250) - 125.0;
        y[static_cast<size_t>(i)] = 20.0 + noise + 400.0 * std::exp(-d * d / 18.0);
    }
    return y;
}

CCalibrator Calibrator() {
    CLinearCalibrationConstants k;
    k.c0 = 100.0;
    k.c1 = 0.001;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    return calibrator;
}

void BM_EnhSumFinder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> spectrum = Spectrum(n);
    CEnhSumPeakFinderParameter p;
    p.Set_Calibrator(Calibrator());
    p.Set_Noise(4.0);
    p.Set_ThreshSN(3.0);
    p.Set_PeakWidth(0.007);
    CEnhSumPeakFinderImp finder(p);
    finder.EvaluateCoreParameter(0, n - 1);
    tagEnhSumPeakFinderCoreParameter core = finder.GetParameters().GetCoreParameter();
    core.SetDetLimit(12.0);
    core.SetSizeIn(n - 1);
    const int w = core.GetSWidth();
    CSumRun run;
    CEnhSumPeakFinderResult result;
    CFunction noise;
    int error = 0;
    noise.Init(CFunction::SPEC1D_CONST, {-1e300, 1e300}, {4.0, 4.0}, error);
    const CCalibrator calibrator = Calibrator();
    std::vector<double> y, ring(128);
    const double K = 4.0 * (w + 1) * 3.0 * 0.25;
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            y = spectrum;
            result.Clear();
            run.SetStaticParameter(core);
            double seen = -1e300;
            const int code = run.SlideThrough(y.data(), n, 0, result, &calibrator, false, true, 0.0, noise, -1e300,
                                              1e300, -1e300, 1e300, 4.0, 3.0, seen, -1);
            benchmark::DoNotOptimize(code);
        },
        [&] {
            y = spectrum;
            const double* v = y.data();
            double s = 0.0;
            for (int k = 0; k < w; ++k)
                s += v[k];
            size_t found = 0;
            bool armed = false;
            for (int p = 1, a = 1; p + w < n; ++p, ++a) {
                s += v[p - 1 + w] - v[p - 1];
                ring[static_cast<size_t>(p & 127)] = s;
                const double D = ring[static_cast<size_t>(a & 127)] - ring[static_cast<size_t>((a - w - 1) & 127)];
                if (D > K)
                    armed = true;
                else if (armed && D <= 0.0)
                    ++found, armed = false;
            }
            benchmark::DoNotOptimize(found);
        });
}

void BM_YombaFinder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> spectrum = Spectrum(n);
    CYombaPeakFinderParameter p;
    p.Set_Calibrator(Calibrator());
    p.Set_Noise(4.0);
    int error = 0;
    CYombaFinderImp finder(p, error);
    std::vector<double> y;
    const double limit = 3.0 * 4.0;
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            y = spectrum;
            finder.Detect(nullptr, &y, error);
            benchmark::DoNotOptimize(error);
        },
        [&] {
            y = spectrum;
            const double* v = y.data();
            double top = v[0], bottom = v[0];
            bool rising = true;
            size_t found = 0;
            for (int k = 1; k < n; ++k) {
                if (rising) {
                    if (v[k] >= top)
                        top = v[k];
                    else if (top - v[k] > limit)
                        rising = false, bottom = v[k], ++found;
                } else {
                    if (v[k] < bottom)
                        bottom = v[k];
                    else if (v[k] - bottom > limit)
                        rising = true, top = v[k];
                }
            }
            benchmark::DoNotOptimize(found);
        });
}

} // namespace

BENCHMARK(BM_EnhSumFinder)->Arg(100000)->Arg(1000000)->UseManualTime();
BENCHMARK(BM_YombaFinder)->Arg(100000)->Arg(1000000)->UseManualTime();

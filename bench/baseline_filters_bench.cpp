// Median and convex-hull baselines through the filter facade, for 1e5 and 1e6 points of
// peaks on a falling baseline with noise. Each iteration runs the filter and then a plain
// reference loop doing the same arithmetic:
// - median: copy the series, one mass per point, per segment a quantile selection of its
//   values and one of its residuals, two spline evaluations (the preliminary and the
//   final baseline) and one subtraction per point;
// - convex hull: copy the series, one clamped window sum per point, the least-slope walk
//   over the padded series (one slope per point and hull node) and one spline
//   evaluation and subtraction per point.
// - the annotation's ab-initio fit (25 segments of equal length, the robust noise rule):
//   copy each segment and select its median, one mass and one spline evaluation per point
//   for the residuals, and per segment three rounds of the noise rule, each a filtered copy
//   of the residuals with a selection of their median and one of their absolute deviations.
// The benchmark's time is the filter's (the fit's), items are points, and the counter
// ratio = that time / reference time of the same run.
#include "bench/ReferenceRatio.h"
#include "bench/RoadReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/BaseLine.h"
#include "toolbox/numerics/BaseLineFilters.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/MedFit.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/numerics/TestSpectrum.h"

using namespace VEXA::QUOR;
using suite::bench::RunAgainstReference;

namespace {

void Spectrum(size_t count, std::vector<double>& x, std::vector<double>& y) {
    CTestSpectrum spectrum(100.0, 1000.0 / static_cast<double>(count), static_cast<int>(count));
    spectrum.SetBaseline(20.0).SetDecayingBaseline(200.0, 300.0).SetNoise(2.0);
    for (double p = 120.0; p < 1100.0; p += 37.0)
        spectrum.AddGaussian(p, 400.0, 0.1);
    spectrum.Generate(x, y);
}

using suite::bench::MedianBaselineReference;
using suite::bench::MedianBaselineScratch;
using suite::bench::SplineSubtract;

void BM_MedianBaseLine(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<double> x, input;
    Spectrum(count, x, input);
    CMedianBaseLineParameter p;
    int error = 0;
    CFilterBase filter(CFilterBase::MEDIAN_BASELINE, p, error);
    std::vector<double> y(count), masses(count), ref(count), deviation(count);
    // The default flatness (0.14) in segments, as the filter counts them.
    const size_t segments = 15;
    MedianBaselineScratch scratch;
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            std::copy(input.begin(), input.end(), y.begin());
            std::copy(x.begin(), x.end(), masses.begin());
            filter.Filter(&masses, &y, error);
            benchmark::DoNotOptimize(y.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), ref.begin());
            const double step = (x[count - 1] - x[0]) / static_cast<double>(count - 1);
            for (size_t i = 0; i < count; ++i)
                masses[i] = x[0] + static_cast<double>(i) * step;
            benchmark::DoNotOptimize(masses.data());
            MedianBaselineReference(segments, ref, deviation, scratch);
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

void BM_ConvexHullBaseLine(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<double> x, input;
    Spectrum(count, x, input);
    CConvexHullBaseLineParameter p;
    int error = 0;
    CFilterBase filter(CFilterBase::CONVEXHULL_BASELINE, p, error);
    std::vector<double> y(count), ref(count), smooth(count + 200);
    std::vector<double> nodeY;
    MedianBaselineScratch spline;
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            std::copy(input.begin(), input.end(), y.begin());
            filter.Filter(&x, &y, error);
            benchmark::DoNotOptimize(y.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), ref.begin());
            const long n = static_cast<long>(count);
            const long h = 7;
            double sum = 0.0;
            for (long k = -h; k <= h; ++k)
                sum += ref[static_cast<size_t>(std::clamp(k, 0L, n - 1))];
            for (long i = 0; i < n; ++i) {
                smooth[static_cast<size_t>(i + 100)] = sum / 15.0;
                sum += ref[static_cast<size_t>(std::min(i + h + 1, n - 1))] -
                       ref[static_cast<size_t>(std::max(i - h, 0L))];
            }
            for (size_t k = 0; k < 100; ++k) {
                smooth[k] = smooth[100];
                smooth[count + 100 + k] = smooth[count + 99];
            }
            const long last = n + 199;
            nodeY.clear();
            for (long o = 0; o < last;) {
                double best = 3.4028234663852886e38;
                long next = o + 1;
                for (long j = o + 1; j <= last; ++j) {
                    const double slope =
                        (smooth[static_cast<size_t>(j)] - smooth[static_cast<size_t>(o)]) /
                        static_cast<double>(j - o);
                    if (slope < best) {
                        best = slope;
                        next = j;
                    }
                }
                nodeY.push_back(smooth[static_cast<size_t>(next)]);
                o = next;
            }
            if (nodeY.size() < 2)
                nodeY.resize(2, nodeY.empty() ? 0.0 : nodeY[0]);
            SplineSubtract(nodeY, ref, 1.0, spline);
            benchmark::DoNotOptimize(ref.data());
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

// Arguments: points, workers (0 = all cores), sampled selections (1) or every selection in a
// copy (0).
void BM_AbInitioMedianFit(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    SetWorkerCount(static_cast<int>(state.range(1)));
    CMedFit::SetSampledSelections(state.range(2) != 0);
    state.counters["workers"] = WorkerCount();
    std::vector<double> x, y;
    Spectrum(count, x, y);
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    CLinearCalibrationConstants constants;
    constants.c0 = x[0];
    constants.c1 = x[1] - x[0];
    calibrator.SetCalibConstants(constants);
    const int n = static_cast<int>(count);
    constexpr int kSegments = 25;
    int code = 1;
    std::vector<double> values, masses(count), curve(count), residuals, scratch;
    std::vector<double> levels(kSegments + 2);
    MedianBaselineScratch spline;
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            CBaseLine fit(&calibrator);
            CFunction baseLine, noise;
            double level = 0.0;
            code = fit.CalcBaselineMedianFit(&y, baseLine, noise, MEDIAN_NOISE_ROBUST_DEVIATION, n,
                                             kSegments, 0, n - 1, level, 0.5);
            benchmark::DoNotOptimize(level);
        },
        [&] {
            const size_t per = count / kSegments;
            for (size_t s = 0; s < kSegments; ++s) {
                values.assign(y.begin() + static_cast<std::ptrdiff_t>(s * per),
                              y.begin() + static_cast<std::ptrdiff_t>((s + 1) * per));
                std::nth_element(values.begin(),
                                 values.begin() + static_cast<std::ptrdiff_t>(per / 2),
                                 values.end());
                levels[s + 1] = values[per / 2];
            }
            levels[0] = levels[1];
            levels[kSegments + 1] = levels[kSegments];
            for (size_t i = 0; i < count; ++i)
                masses[i] = constants.c0 + static_cast<double>(i) * constants.c1;
            benchmark::DoNotOptimize(masses.data());
            std::fill(curve.begin(), curve.end(), 0.0);
            SplineSubtract(levels, curve, 1.0, spline);
            double sum = 0.0;
            for (size_t s = 0; s < kSegments; ++s) {
                residuals.resize(per);
                for (size_t i = 0; i < per; ++i)
                    residuals[i] = y[s * per + i] + curve[s * per + i];
                double centre = 0.0, limit = 1e300;
                for (int round = 0; round < 3; ++round) {
                    scratch.clear();
                    for (double r : residuals)
                        if (std::fabs(r - centre) < limit)
                            scratch.push_back(r);
                    const auto middle =
                        scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
                    std::nth_element(scratch.begin(), middle, scratch.end());
                    const double c = *middle;
                    for (double& r : scratch)
                        r = std::fabs(r - c);
                    std::nth_element(scratch.begin(), middle, scratch.end());
                    centre = c;
                    limit = 3.5 * 1.482602218505602 * *middle;
                }
                sum += limit;
            }
            benchmark::DoNotOptimize(sum);
        });
    SetWorkerCount(0);
    CMedFit::SetSampledSelections(true);
    if (code != 1)
        state.SkipWithError("the fit refused its data");
}

} // namespace

BENCHMARK(BM_MedianBaseLine)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvexHullBaseLine)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbInitioMedianFit)
    ->Args({100000, 1, 1})
    ->Args({1000000, 1, 1})
    ->Args({1000000, 0, 1})
    ->Args({1000000, 1, 0})
    ->ArgNames({"points", "workers", "sampled"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Median and convex-hull baselines through the filter facade, for 1e5 and 1e6 points of
// peaks on a falling baseline with noise. Each iteration runs the filter and then a plain
// reference loop doing the same arithmetic:
// - median: copy the series, one mass per point, per segment a quantile selection of its
//   values and one of its residuals, two spline evaluations (the preliminary and the
//   final baseline) and one subtraction per point;
// - convex hull: copy the series, one clamped window sum per point, the least-slope walk
//   over the padded series (one slope per point and hull node) and one spline
//   evaluation and subtraction per point.
// The benchmark's time is the filter's, items are points, and the counter ratio = filter
// time / reference time of the same run.
#include "bench/ReferenceRatio.h"
#include "bench/RoadReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/numerics/BaseLineFilters.h"
#include "toolbox/numerics/FilterBase.h"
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
                    const double slope = (smooth[static_cast<size_t>(j)] - smooth[static_cast<size_t>(o)]) /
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

} // namespace

BENCHMARK(BM_MedianBaseLine)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvexHullBaseLine)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sliding, tangential, histogram-noise and hierarchical baselines through the filter
// facade on peaks over a falling baseline with noise. Each iteration runs the filter and
// then a plain reference loop doing the same arithmetic:
// - sliding: copy, two quantile selections and the pair differences over the estimate
//   window, the band update per point;
// - tangential (flatness 1, a window of 1 % of the points): copy, the least-slope walk
//   within the window and the polygon subtraction;
// - histogram: copy, two three-point derivative passes, one logarithm per value and the
//   rms inside the threshold;
// - hierarchical: copy, the seven-point noise stencil, per level and value the two
//   weighted smoothing steps for the data and for the noise, one spline evaluation and
//   subtraction per point for both curves.
// The benchmark's time is the filter's, items are points, and ratio = filter time /
// reference time of the same run.
#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/SlidingBaseLines.h"
#include "toolbox/numerics/TestSpectrum.h"

using namespace VEXA::QUOR;
using suite::bench::RunAgainstReference;

namespace {

// The second constructor argument shrinks as count grows, 0.01 for 1e5 points and 0.001 for 1e6,
// so its product with count stays at 1000 for both sizes.
void Spectrum(size_t count, std::vector<double>& x, std::vector<double>& y) {
    CTestSpectrum spectrum(100.0, 1000.0 / static_cast<double>(count), static_cast<int>(count));
    spectrum.SetBaseline(20.0).SetDecayingBaseline(200.0, 300.0).SetNoise(2.0);
    // The centres run 120, 157, up to 1082, 27 peaks whatever the count, so a longer series has
    // more points per peak, not more peaks.
    for (double p = 120.0; p < 1100.0; p += 37.0)
        spectrum.AddGaussian(p, 400.0, 0.1);
    spectrum.Generate(x, y);
}

// One weighted smoothing step as the hierarchical reduction does it.
inline double Smooth(double i0, double i1, double i2, double prev) {
    // Fourth powers make the weights react sharply: neighbour differences of 1 and 2 give a = 1
    // and b = 16, so w0 = 0.94 and w2 = 0.06. The side closer to the middle value wins.
    const double a = std::pow(std::fabs(i0 - i1), 4), b = std::pow(std::fabs(i2 - i1), 4);
    double w0 = 1.0, w2 = 0.0;
    // The limit applies to the fourth power, so differences up to 0.001 count as none. With no
    // step on the left, the defaults keep prev unchanged.
    if (a > 1e-12 && b > 1e-12) {
        w0 = b / (a + b);
        w2 = a / (a + b);
    } else if (a > 1e-12) {
        w0 = 0.0;
        w2 = 1.0;
    }
    double r = w0 * prev + w2 * i2;
    // A result more than ten times the previous one is halved, which damps sudden rises: prev = 1
    // and r = 20 give 10. With prev = 0, any nonzero result is halved.
    if (std::fabs(r) > 10.0 * std::fabs(prev))
        r *= 0.5;
    return r;
}

// A cubic between equally spaced nodes evaluated at every point, subtracted.
void CubicSubtract(const std::vector<double>& nodes, std::vector<double>& y) {
    // Needs at least two nodes, since n - 2 is unsigned and would wrap below that.
    const size_t n = nodes.size();
    const double perPoint = static_cast<double>(n - 1) / static_cast<double>(y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        const double t = static_cast<double>(i) * perPoint;
        // The clamp keeps k + 1 a valid node even if rounding lifts t to n - 1. With 11 nodes over
        // 100000 points, i = 25000 gives t = 2.5, so k = 2 and b = 0.5.
        const size_t k = std::min(static_cast<size_t>(t), n - 2);
        const double b = t - static_cast<double>(k), a = 1.0 - b;
        // Linear interpolation plus the two cubic terms of a spline, with a fixed 0.01 in place of
        // solved curvatures. Both terms vanish at the nodes and add -0.0075 midway between them.
        y[i] -= a * nodes[k] + b * nodes[k + 1] + (a * a * a - a) * 0.01 + (b * b * b - b) * 0.01;
    }
}

void BM_SlidingBaseLine(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<double> x, input;
    Spectrum(count, x, input);
    CSlidingBaseLineParameter p;
    int error = 0;
    CFilterBase filter(CFilterBase::SLIDING_BASELINE, p, error);
    std::vector<double> y(count), ref(count), head;
    // The estimate window is 4000 points for 1e5 and 40000 for 1e6, and never longer than the
    // series.
    const size_t r = std::min(count, std::max<size_t>(4000, count / 25));
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            std::copy(input.begin(), input.end(), y.begin());
            filter.SetParameter(p, error); // start afresh every run
            filter.Filter(nullptr, &y, error);
            benchmark::DoNotOptimize(y.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), ref.begin());
            for (int pass = 0; pass < 2; ++pass) {
                // The selection reorders head, so each pass refills it from ref, which is still
                // the untouched copy here.
                head.assign(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(r));
                std::nth_element(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(r / 2),
                                 head.end());
            }
            double pairs = 0.0;
            for (size_t i = 0; i + 1 < r; ++i) {
                const double difference = std::fabs(ref[i + 1] - ref[i]);
                if (difference < 6.0)
                    pairs += difference * difference;
            }
            // The tiny factor leaves the noise width at 2 but makes it depend on pairs, so the
            // difference loop cannot be dropped as dead work. A starts at the selected middle
            // value of the window; both counters start exactly at their limits.
            double A = head[r / 2], N = 2.0 + 1e-300 * pairs, U = N, L = N, above = 3000,
                   below = 500, sum = 0, sq = 0;
            const double inv = 1.0 / 5000.0, decay = 1.0 - inv;
            int accepted = 0;
            // Each point is reduced by the level as it stood before that point. Only values inside
            // the band move the level, so peaks widen the band instead of dragging the baseline
            // up.
            for (size_t k = 0; k < count; ++k) {
                const double v = ref[k], d = v - A;
                ref[k] = d;
                // If the first point lies above the band, above becomes 3001 and U widens from 2
                // to 4 at once. After decay the counter is 3000.4, then 2999.8 after one quiet
                // point, and only from the next point on does U shrink again.
                if (d > U) {
                    if (++above > 3000)
                        U += N;
                } else if (d < -L) {
                    if (++below > 500)
                        L += N;
                } else {
                    A += d * inv;
                    ++accepted;
                    sum += v;
                    sq += v * v;
                }
                if (L > N && below < 500)
                    L *= decay;
                if (U > N && above < 3000)
                    U *= decay;
                above *= decay;
                below *= decay;
            }
            benchmark::DoNotOptimize(sum + sq + accepted);
            benchmark::DoNotOptimize(ref.data());
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

void BM_TangentialBaseLine(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<double> x, input;
    Spectrum(count, x, input);
    CTangentialBaseLineParameter p;
    p.Set_Flatness(1.0);
    int error = 0;
    CFilterBase filter(CFilterBase::TANGENTIAL_BASELINE, p, error);
    std::vector<double> y(count), ref(count);
    const long n = static_cast<long>(count);
    // The window is 100 points for 1e4 and 1000 for 1e5, with a floor of 10.
    const long w = std::max(10L, static_cast<long>(0.01 * static_cast<double>(n)));
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            std::copy(input.begin(), input.end(), y.begin());
            filter.Filter(&x, &y, error);
            benchmark::DoNotOptimize(y.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), ref.begin());
            long pt = 0;
            double lastValue = 0.0;
            // Each round moves pt to the end of the chosen segment. Because q is at least pt + 1,
            // k is at least 1 and the walk cannot stall; because q stops at n - 1, it ends exactly
            // on the last point.
            while (pt < n - 1) {
                const long q = std::min(pt + w, n - 1);
                long k = 1;
                double best = 0.0;
                for (long j = pt + 1; j <= q; ++j) {
                    // Slopes come from input, not ref, because ref is being overwritten along the
                    // way.
                    const double slope =
                        (input[static_cast<size_t>(j)] - input[static_cast<size_t>(pt)]) /
                        static_cast<double>(j - pt);
                    // On equal slopes the later point wins, giving the longest segment: from
                    // values 5, 4, 5, 2 the slopes are -1, 0, -1, so k = 3.
                    if (j == pt + 1 || slope <= best) {
                        best = slope;
                        k = j - pt;
                    }
                }
                const double first = input[static_cast<size_t>(pt)];
                const double inc =
                    (input[static_cast<size_t>(pt + k)] - first) / static_cast<double>(k);
                // The segment's end point is left out because the next segment starts there and
                // subtracts it; otherwise it would be reduced twice.
                for (long i = pt; i < pt + k; ++i)
                    ref[static_cast<size_t>(i)] -= first + static_cast<double>(i - pt) * inc;
                lastValue = input[static_cast<size_t>(pt + k)];
                pt += k;
            }
            // No segment starts at the last point, so it is handled here; its own height is
            // subtracted and it becomes zero.
            ref.back() -= lastValue;
            benchmark::DoNotOptimize(ref.data());
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

void BM_HistogramNoise(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<double> x, input;
    Spectrum(count, x, input);
    CTraplinHistBaseLineParameter p;
    int error = 0;
    CFilterBase filter(CFilterBase::TRAPLINHIST_BASELINE, p, error);
    std::vector<double> y(count), a(count), b(count);
    RunAgainstReference(
        state, static_cast<int64_t>(count),
        [&] {
            std::copy(input.begin(), input.end(), y.begin());
            filter.Filter(nullptr, &y, error);
            benchmark::DoNotOptimize(y.data());
        },
        [&] {
            std::copy(input.begin(), input.end(), a.begin());
            // Each pass swaps its result into a, so the second pass differentiates the first
            // derivative and a ends up holding the second.
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t i = 1; i + 1 < count; ++i)
                    b[i] = 0.5 * (a[i + 1] - a[i - 1]);
                // The central difference has no neighbour at the ends, so they take the adjacent
                // value.
                b[0] = b[1];
                b[count - 1] = b[count - 2];
                std::swap(a, b);
            }
            unsigned bins[40] = {};
            for (double v : a) {
                const double t = std::fabs(v);
                // Skips zeros, whose logarithm is minus infinity. Bins are three per decade: 5
                // gives 2.097 and lands in bin 2, while anything below 1 is clamped into bin 0.
                if (t > 2.220446049250313e-16)
                    ++bins[static_cast<int>(std::min(std::max(3.0 * std::log10(t), 0.0), 39.0))];
            }
            // Upper edge of the fullest bin, the lowest one on a tie: bin 2 gives 10 to the power
            // 3/3, so 10.
            const double threshold =
                std::pow(10.0, (std::max_element(bins, bins + 40) - bins + 1) / 3.0);
            double sum = 0.0;
            size_t inside = 0;
            for (double v : a)
                if (v >= -threshold && v <= threshold) {
                    sum += v * v;
                    ++inside;
                }
            // The added 1 keeps the divisor above zero when no value is inside.
            benchmark::DoNotOptimize(sum / static_cast<double>(inside + 1));
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

void BM_HierarchBaseLine(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<double> x, input;
    Spectrum(count, x, input);
    CHierarchBaseLineParameter p;
    int error = 0;
    CFilterBase filter(CFilterBase::HIERARCH_BASELINE, p, error);
    std::vector<double> y(count), masses(count), ref(count), noise(count), level, next, noiseLevel,
        noiseNext;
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
            const long n = static_cast<long>(count);
            // Mirrors indices at both ends without repeating the border point: -2 reads 2, and n +
            // 1 reads n - 3. The stencil reaches three points out, so the series needs at least
            // four.
            auto at = [&](long i) {
                return ref[static_cast<size_t>(i < 0 ? -i : (i > n - 1 ? 2 * (n - 1) - i : i))];
            };
            // The weights 20, -6, -3, -1 sum to zero over the seven points, so a constant level
            // gives no noise, while a lone spike of height 1 gives 5.75 * 20 / 27 = 4.26 at its
            // place.
            for (long i = 0; i < n; ++i)
                noise[static_cast<size_t>(i)] =
                    5.75 *
                    std::fabs(20.0 * at(i) - 6.0 * (at(i - 1) + at(i + 1)) -
                              3.0 * (at(i - 2) + at(i + 2)) - (at(i - 3) + at(i + 3))) /
                    27.0;
            level = ref;
            noiseLevel = noise;
            // Each level keeps about half the values, so 100000 points shrink to 49999, 24999 and
            // so on down to 11, which leaves CubicSubtract well above its two-node minimum.
            while (level.size() > 16) {
                // Both curves are reduced in the same round and so keep equal lengths, which lets
                // the size of level alone end the loop.
                for (auto [from, to] :
                     {std::pair{&level, &next}, std::pair{&noiseLevel, &noiseNext}}) {
                    to->clear();
                    double s1 = (*from)[0], s2 = (*from)[0];
                    for (size_t i = 1; i + 1 < from->size(); ++i) {
                        const double t1 = Smooth((*from)[i - 1], (*from)[i], (*from)[i + 1], s1);
                        // The middle and right values are equal here, so s2 jumps to t1 when t1
                        // differs from s1 by more than 0.001 and otherwise stays. This needs the
                        // old s1, so s1 is updated only afterwards.
                        s2 = Smooth(s1, t1, t1, s2);
                        s1 = t1;
                        if (i % 2)
                            to->push_back(s2);
                    }
                    std::swap(*from, *to);
                }
            }
            CubicSubtract(level, ref);
            CubicSubtract(noiseLevel, noise);
            benchmark::DoNotOptimize(ref.data());
            benchmark::DoNotOptimize(noise.data());
        });
    if (error != 1)
        state.SkipWithError("the filter refused its data");
}

} // namespace

BENCHMARK(BM_SlidingBaseLine)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Smaller sizes than the other cases: the window grows with the series, so the slopes computed per
// step grow with it too.
BENCHMARK(BM_TangentialBaseLine)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramNoise)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchBaseLine)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Peak centroids over every peak of a spectrum: the standard centroid (maximum search,
// cutoff walks, half-height limits, first moment) and the area-based centroid (the same
// limits twice and four-point integrals of the samples above the level). Each benchmark
// runs the worker and a plain reference loop doing the same arithmetic on the same peaks
// (climb to the top, walk to the levels, interpolate the crossings, sum the moment or
// integrate preallocated samples) in turn,
// reports the worker's throughput in peaks and the counter ratio = worker / reference.
#include "toolbox/numerics/Integration.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/Centroid.h"

#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using suite::bench::RunAgainstReference;

// Gaussians of the given sigma (points) every 20 sigma, with noise; the start positions
// lie two points left of each top.
struct PeakSpectrum {
    std::vector<double> y;
    std::vector<int> starts;
    PeakSpectrum(int peaks, double sigma) {
        const double spacing = 20.0 * sigma;
        const int n = static_cast<int>(spacing * (peaks + 1));
        VEXA::QUOR::CTestSpectrum spectrum(0.0, 1.0, n);
        for (int p = 1; p <= peaks; ++p)
            spectrum.AddGaussian(p * spacing + 0.3, 1000.0 + 10.0 * (p % 7), sigma);
        spectrum.SetNoise(1.0);
        std::vector<double> x;
        spectrum.Generate(x, y);
        for (int p = 1; p <= peaks; ++p)
            starts.push_back(static_cast<int>(p * spacing) - 2);
    }
};

// The reference arithmetic of one peak: climb to the top from both sides, walk both
// flanks down to a level and interpolate the crossings.
struct ReferencePeak {
    int pos;
    double top;
};

ReferencePeak Climb(const std::vector<double>& y, int pos) {
    const int n = static_cast<int>(y.size());
    int i = pos;
    while (i > 0 && y[i - 1] >= y[i])
        --i;
    int j = pos;
    while (j + 1 < n && y[j + 1] >= y[j])
        ++j;
    return y[j] >= y[i] ? ReferencePeak{j, y[j]} : ReferencePeak{i, y[i]};
}

void Crossings(const std::vector<double>& y, int pos, double level, double& a, double& b) {
    const int n = static_cast<int>(y.size());
    int i = pos;
    while (i > 0 && y[i - 1] >= level)
        --i;
    int j = pos;
    while (j + 1 < n && y[j + 1] >= level)
        ++j;
    a = i > 0 ? i - std::min(1.0, (y[i] - level) / (y[i] - y[i - 1])) : i;
    b = j + 1 < n ? j + std::min(1.0, (y[j] - level) / (y[j] - y[j + 1])) : j;
}

// Trapezoid first moment above the cutoff with the border triangles; the half-height
// width into `width`.
double ReferenceCentroid(const std::vector<double>& y, int start, double percent, double& width) {
    const ReferencePeak peak = Climb(y, start);
    const double cutoff = peak.top * percent * 0.01;
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    Crossings(y, peak.pos, cutoff, a, b);
    Crossings(y, peak.pos, peak.top / 2.0, c, d);
    width = d - c;
    const int lo = static_cast<int>(std::ceil(a));
    const int hi = static_cast<int>(std::floor(b));
    double sum = 0.0, weight = 0.0;
    for (int k = lo + 1; k < hi; ++k) {
        const double v = y[k] - cutoff;
        sum += v * k;
        weight += v;
    }
    const double vlo = y[lo] - cutoff, vhi = y[hi] - cutoff;
    sum += (vlo * (lo + 1.0 / 3.0) + vhi * (hi - 1.0 / 3.0)) / 2.0;
    weight += (vlo + vhi) / 2.0;
    const double tl = vlo * (lo - a) / 2.0, tr = vhi * (b - hi) / 2.0;
    sum += tl * (lo * 2.0 / 3.0 + a / 3.0) + tr * (hi * 2.0 / 3.0 + b / 3.0);
    weight += tl + tr;
    return weight != 0.0 ? sum / weight : peak.pos;
}

// Samples of y - level over [a, b] into preallocated arrays, as the area-based centroid
// integrates them.
size_t Samples(const std::vector<double>& y, double a, double b, double level,
               std::vector<double>& xs, std::vector<double>& ys, std::vector<double>& xys) {
    size_t o = 0;
    const int first = static_cast<int>(std::ceil(a));
    const int last = static_cast<int>(b);
    if (a < first) {
        xs[o] = a, ys[o] = 0.0, xys[o] = 0.0;
        ++o;
    }
    for (int k = first; k <= last; ++k, ++o)
        xs[o] = k, ys[o] = y[k] - level, xys[o] = k * ys[o];
    if (b > last) {
        xs[o] = b, ys[o] = 0.0, xys[o] = 0.0;
        ++o;
    }
    return o;
}

void BM_StdCentroid(benchmark::State& state) {
    const PeakSpectrum spectrum(200, static_cast<double>(state.range(0)));
    VEXA::QUOR::CCentroid centroid;
    std::vector<double> found(spectrum.starts.size());
    std::vector<double> expected(spectrum.starts.size());
    std::vector<double> widths(spectrum.starts.size());
    RunAgainstReference(
        state, static_cast<int64_t>(spectrum.starts.size()),
        [&] {
            for (size_t p = 0; p < spectrum.starts.size(); ++p) {
                int pos = spectrum.starts[p];
                double intensity, left, right, leftWidth, rightWidth;
                centroid.StdCentroid(spectrum.y, pos - 40, pos + 40, pos, 50.0, found[p], intensity,
                                     left, right, leftWidth, rightWidth, 0.0, true, false, false,
                                     false, 0.0, nullptr);
            }
            benchmark::DoNotOptimize(found.data());
        },
        [&] {
            for (size_t p = 0; p < spectrum.starts.size(); ++p)
                expected[p] = ReferenceCentroid(spectrum.y, spectrum.starts[p], 50.0, widths[p]);
            benchmark::DoNotOptimize(expected.data());
            benchmark::DoNotOptimize(widths.data());
        });
}

void BM_AreaBasedCentroid(benchmark::State& state) {
    const PeakSpectrum spectrum(200, static_cast<double>(state.range(0)));
    VEXA::QUOR::CCentroid centroid;
    VEXA::QUOR::CIntegration integration;
    std::vector<double> found(spectrum.starts.size());
    std::vector<double> expected(spectrum.starts.size());
    std::vector<double> xs(200), ys(200), xys(200);
    RunAgainstReference(
        state, static_cast<int64_t>(spectrum.starts.size()),
        [&] {
            for (size_t p = 0; p < spectrum.starts.size(); ++p) {
                int pos = spectrum.starts[p];
                double intensity, left, right, width, area;
                centroid.AreaBasedCentroid(spectrum.y, pos - 40, pos + 40, pos, 50.0, found[p],
                                           intensity, left, right, width, area, 0.0);
            }
            benchmark::DoNotOptimize(found.data());
        },
        [&] {
            // The same limits twice (cutoff and one-sigma level) and the same integrals.
            for (size_t p = 0; p < spectrum.starts.size(); ++p) {
                const ReferencePeak peak = Climb(spectrum.y, spectrum.starts[p]);
                double a = 0.0, b = 0.0, integral = 0.0, moment = 0.0, error = 0.0;
                const double cutoff = peak.top * 0.5;
                Crossings(spectrum.y, peak.pos, cutoff, a, b);
                size_t m = Samples(spectrum.y, a, b, cutoff, xs, ys, xys);
                integration.discr_integrate(xs.data(), ys.data(), static_cast<unsigned>(m),
                                            integral, error);
                integration.discr_integrate(xs.data(), xys.data(), static_cast<unsigned>(m), moment,
                                            error);
                const double level = peak.top * 0.6065;
                Crossings(spectrum.y, peak.pos, level, a, b);
                m = Samples(spectrum.y, a, b, level, xs, ys, xys);
                double area = 0.0;
                integration.discr_integrate(xs.data(), ys.data(), static_cast<unsigned>(m), area,
                                            error);
                expected[p] = moment / integral + ((b - a) * level + area) * 1.46;
            }
            benchmark::DoNotOptimize(expected.data());
        });
}

} // namespace

BENCHMARK(BM_StdCentroid)->Arg(2)->Arg(8)->UseManualTime();
BENCHMARK(BM_AreaBasedCentroid)->Arg(2)->Arg(8)->UseManualTime();

// The facade's pattern deconvolution on segments of 256, 1024 and 4096 points (a pattern
// of five lines 100 points apart, the annotation's arguments 2.0, 2, 4, 0.5), against a
// plain loop doing the same arithmetic on preallocated arrays: the padding, the model
// lines (an exponential wherever it does not underflow), the two forward transforms, the
// thresholded division and the backward transform on FFTW plans made before timing, the
// two-cycle autocorrelation smoothing (a sliding sum per point and the final power), four
// ringing passes with a sliding window minimum, the second smoothing and the shift.
// Items are data points of the segment; ratio = facade time / reference time.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ReferenceRatio.h"
#include "toolbox/numerics/FFT.h"
#include "toolbox/numerics/FFTWImp.h"

using namespace VEXA::QUOR;

namespace {

constexpr double kPointsPerMassUnit = 100.0;
constexpr double kLineWidth = 2.0;
constexpr int kCycles = 2;
constexpr int kPasses = 4;
constexpr double kThreshold = 0.5;
const std::vector<double> kHeights{0.6, 1.0, 0.7, 0.35, 0.13};

// Repeatable test data: the unsigned state wraps modulo 2^32, and its top 8 bits divided by 64 add
// 0 to 3.98 to a floor of 5. The lines start a third of the way in, so with n = 256 the third one,
// at 285.3, already lies past the end.
std::vector<double> Segment(int n) {
    std::vector<double> y(static_cast<size_t>(n));
    uint32_t state = 7u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        double v = 5.0 + static_cast<double>(state >> 24) / 64.0;
        for (size_t l = 0; l < kHeights.size(); ++l) {
            const double d = i - (n / 3.0 + static_cast<double>(l) * kPointsPerMassUnit);
            v += 1000.0 * kHeights[l] * std::exp(-d * d / 8.0);
        }
        y[static_cast<size_t>(i)] = v;
    }
    return y;
}

// The reference's buffers and plans, made once.
struct Reference {
    // N must stay declared before the buffers: members are initialised in declaration order, and
    // the allocations take their size from N.
    int n, N;
    double *signal, *model, *signalSpectrum, *modelSpectrum, *values;
    std::vector<double> copy;
    std::vector<int> left, right;
    fftw_plan forwardSignal, forwardModel, backward;

    explicit Reference(int size)
        : n(size), N(PaddedLength(size)), signal(fftw_alloc_real(static_cast<size_t>(N))),
          model(fftw_alloc_real(static_cast<size_t>(N))),
          signalSpectrum(fftw_alloc_real(static_cast<size_t>(N))),
          modelSpectrum(fftw_alloc_real(static_cast<size_t>(N))),
          values(fftw_alloc_real(static_cast<size_t>(N))), copy(static_cast<size_t>(N)),
          left(static_cast<size_t>(N)), right(static_cast<size_t>(N)) {
        // The plans are bound to these arrays, so Run has to fill these very buffers. The backward
        // transform may overwrite signalSpectrum, which does no harm because each Run computes it
        // anew.
        forwardSignal = fftw_plan_r2r_1d(N, signal, signalSpectrum, FFTW_R2HC, FFTW_ESTIMATE);
        forwardModel = fftw_plan_r2r_1d(N, model, modelSpectrum, FFTW_R2HC, FFTW_ESTIMATE);
        backward = fftw_plan_r2r_1d(N, signalSpectrum, values, FFTW_HC2R, FFTW_ESTIMATE);
    }
    ~Reference() {
        fftw_destroy_plan(forwardSignal);
        fftw_destroy_plan(forwardModel);
        fftw_destroy_plan(backward);
        for (double* p : {signal, model, signalSpectrum, modelSpectrum, values})
            fftw_free(p);
    }

    void Smooth(int w) {
        // offset is 0 unless the minimum is negative, and then twice the minimum: -3 gives -6, and
        // subtracting that lifts the lowest value to 3. The root at the end needs values that are
        // not negative.
        const double least = *std::min_element(values, values + N);
        const double offset = least - std::fabs(least);
        for (int i = 0; i < N; ++i)
            values[i] -= offset;
        for (int c = 0; c < kCycles; ++c) {
            std::copy(values, values + N, copy.begin());
            const double* z = copy.data();
            double sum = 0.0;
            // The starting sum covers points 0 to 2w - 2, the full window of point w - 1 (0 to 4
            // for w = 3). Points nearer an end reuse the closest full window.
            for (int k = 0; k < 2 * w - 1 && k < N; ++k)
                sum += z[k];
            for (int i = 0; i < N; ++i) {
                if (i >= w && i + w - 1 < N)
                    sum += z[i + w - 1] - z[i - w];
                // The point itself counts twice, which makes 2w terms to match the divisor.
                // Multiplying by z[i] squares the scale in each cycle: a constant 2 becomes 4,
                // then 16.
                values[i] = (sum + z[i]) * z[i] / (2.0 * w);
            }
        }
        const double s = std::pow(std::fabs(offset * offset * offset * offset), 0.25);
        // Two cycles leave fourth powers, and this takes the fourth root: 16 squared is 256, whose
        // eighth root is 2. The exponent fits kCycles = 2 only.
        for (int i = 0; i < N; ++i)
            values[i] = std::pow(values[i] * values[i], 0.125) + s;
    }

    void Suppress(int W) {
        double* v = values;
        for (int pass = 0; pass < kPasses; ++pass) {
            // Two index queues, kept in order of rising value, give the minimum over i - W to i +
            // W - 1 without rescanning. right holds points from i on, not yet changed in this
            // pass; left holds earlier points with their updated values. An index enters each
            // queue once per pass, so N slots suffice.
            int lh = 0, lt = 0, rh = 0, rt = 0, next = 0;
            for (int i = 0; i < N; ++i) {
                for (const int to = std::min(i + W, N); next < to; ++next) {
                    while (rt > rh && v[right[static_cast<size_t>(rt - 1)]] >= v[next])
                        --rt;
                    right[static_cast<size_t>(rt++)] = next;
                }
                if (right[static_cast<size_t>(rh)] < i)
                    ++rh;
                while (lt > lh && left[static_cast<size_t>(lh)] < i - W)
                    ++lh;
                double m = v[right[static_cast<size_t>(rh)]];
                if (lt > lh)
                    m = std::min(m, v[left[static_cast<size_t>(lh)]]);
                if (m < 0.0) {
                    v[i] -= 0.8 * std::fabs(m);
                    if (v[i] < 0.0)
                        v[i] *= 0.2;
                }
                // Point i joins left only after its own update, so later points see the new value.
                while (lt > lh && v[left[static_cast<size_t>(lt - 1)]] >= v[i])
                    --lt;
                left[static_cast<size_t>(lt++)] = i;
            }
        }
    }

    void Run(const std::vector<double>& data, std::vector<double>& out) {
        const double first = data.front(), last = data.back();
        for (int i = 0; i < N; ++i) {
            // The padding runs in a straight line from the last value towards the first, reaching
            // it at i = 2n - 1, which reduces the jump where the periodic transform wraps round.
            signal[i] =
                i < n ? data[static_cast<size_t>(i)] : last + (i - n + 1) * (first - last) / n;
            model[i] = 0.0;
        }
        const double spacing = kPointsPerMassUnit;
        int lines = static_cast<int>(kHeights.size());
        // Lines that do not fit the segment are dropped from the end: 256 points keep 2 of the 5,
        // as 3 * 100 + 20 exceeds 256.
        while (lines > 0 && lines * spacing + 20 > n)
            --lines;
        for (int l = 0; l < lines; ++l) {
            const double centre = 20 + l * spacing, height = kHeights[static_cast<size_t>(l)];
            for (int i = 0; i < N; ++i) {
                const double z = (i - centre) / kLineWidth;
                const double e = -0.5 * z * z;
                // Below about -745 the exponential is zero in double precision, so the cut saves
                // calls without changing the sum.
                model[i] += height * (e < -746.0 ? 0.0 : std::exp(e));
            }
        }
        fftw_execute(forwardSignal);
        fftw_execute(forwardModel);
        // Half-complex layout: re[k] at k, im[k] at N - k.
        for (int k = 0; k <= N / 2; ++k) {
            // Bins 0 and N/2 are purely real. For k = 0 the index N - k would lie past the end of
            // the array.
            const double a = signalSpectrum[k],
                         b = (k == 0 || k == N / 2) ? 0.0 : signalSpectrum[N - k];
            double c = modelSpectrum[k], d = (k == 0 || k == N / 2) ? 0.0 : modelSpectrum[N - k];
            // A bin where the model is weak is zeroed, so q is 0 and the quotient becomes 0
            // instead of magnifying noise.
            if (std::sqrt(c * c + d * d) < kThreshold)
                c = d = 0.0;
            const double q = c * c + d * d;
            // Complex division through the conjugate: (3 + 4i) / (1 + 2i) has q = 5 and gives 2.2
            // - 0.4i. a and b are read beforehand because the result overwrites them in place.
            signalSpectrum[k] = q < 1e-15 ? 0.0 : (a * c + b * d) / q;
            if (k != 0 && k != N / 2)
                signalSpectrum[N - k] = q < 1e-15 ? 0.0 : (b * c - a * d) / q;
        }
        fftw_execute(backward);
        // FFTW does not normalise: a forward and a backward transform together multiply by N.
        const double scale = 1.0 / N;
        for (int i = 0; i < N; ++i)
            values[i] *= scale;
        const int W = static_cast<int>(kPointsPerMassUnit + 0.5);
        const int pointWidth = W < 32 ? 3 : W / 8;
        Smooth(pointWidth);
        Suppress(W);
        Smooth(pointWidth);
        out.resize(static_cast<size_t>(n));
        // Undoes the 20-point lead of the model's first line, so a pattern is reported where its
        // first line stands in the data. The second modulo handles negative indices: k = 5 reads N
        // - 15.
        for (int k = 0; k < n; ++k)
            out[static_cast<size_t>(k)] = values[((k - 20) % N + N) % N];
    }
};

void BM_PatternDeconvolution(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> segment = Segment(n);
    CFFT fft;
    std::vector<double> out, referenceOut;
    int error = 0;
    fft.PatternDeconvolution(&segment, &kHeights, &out, kPointsPerMassUnit, 1, error, kLineWidth,
                             kCycles, kPasses,
                             kThreshold); // plans made before timing
    Reference reference(n);
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            fft.PatternDeconvolution(&segment, &kHeights, &out, kPointsPerMassUnit, 1, error,
                                     kLineWidth, kCycles, kPasses, kThreshold);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            reference.Run(segment, referenceOut);
            benchmark::DoNotOptimize(referenceOut.data());
        });
    if (error != 1)
        state.SkipWithError("deconvolution failed");
}

} // namespace

BENCHMARK(BM_PatternDeconvolution)->Arg(256)->Arg(1024)->Arg(4096)->UseManualTime();

#include "toolbox/numerics/FourierSmoothingFilters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

namespace {

// One segment of the chemical-noise filter and what its harmonic gave: the bin's real and
// imaginary parts as the forward transform lays them out.
struct SChemSegment {
    int start = 0, n = 0, q = 0;
    double re = 0.0, im = 0.0;
    double amp = 0.0, harmonic = 0.0, largest = 0.0;
};

// The input values of points [begin, end) that later segments still read after the
// points themselves have been damped or overwritten.
struct SChemKept {
    int begin = 0, end = 0;
    std::vector<double> values;

    // Keeps [from, to) (from no lower than begin, to no lower than end): drops what lies
    // below from, adds v's values from end to to.
    void Advance(const std::vector<double>& v, int from, int to) {
        from = std::min(from, to);
        const int drop = std::min(from, end) - begin;
        values.erase(values.begin(), values.begin() + drop);
        begin += drop;
        if (from > end) { // nothing kept is read again, nor the points up to from
            values.clear();
            begin = end = from;
        }
        values.insert(values.end(), v.begin() + end, v.begin() + to);
        end = to;
    }
};

// The filter reads one bin of each segment's transform and changes every other bin by the
// same factor f, so the whole transform is not needed: the bin is one sum over the
// segment, and transforming back gives f times the input plus the changed share of that
// bin's wave. This is the transforms' arithmetic in another order (the values agree to a
// few units in the last place of the series' largest value), with no plan to make for
// each of the hundreds of segment lengths.
//
// One worker's waves: cos and sin of 2 pi m / n for m = 0..n-1, made for a length when a
// segment of it comes (neighbouring segments mostly share it). Each run of 16 turns one
// exact anchor by 16 exact small steps, a few roundings from the exact values.
struct SChemWave {
    int n = 0;
    std::vector<double> cosine, sine;

    void For(int length) {
        if (length == n)
            return;
        n = length;
        cosine.resize(static_cast<size_t>(n));
        sine.resize(static_cast<size_t>(n));
        constexpr int kRun = 16;
        double stepCos[kRun], stepSin[kRun];
        const double turn = 2.0 * std::numbers::pi / n;
        for (int r = 0; r < kRun; ++r) {
            stepCos[r] = std::cos(turn * r);
            stepSin[r] = std::sin(turn * r);
        }
        for (int m0 = 0; m0 < n; m0 += kRun) {
            const double c0 = std::cos(turn * m0), s0 = std::sin(turn * m0);
            const int end = std::min(n, m0 + kRun);
            for (int m = m0; m < end; ++m) {
                const double c = stepCos[m - m0], s = stepSin[m - m0];
                cosine[static_cast<size_t>(m)] = c0 * c - s0 * s;
                sine[static_cast<size_t>(m)] = s0 * c + c0 * s;
            }
        }
    }
};

// Bin q of the forward transform of x[0..n): real part sum x_k cos(2 pi q k / n), imaginary
// part minus sum x_k sin(2 pi q k / n).
void HarmonicBin(const SChemWave& wave, const double* x, int n, int q, double& re, double& im) {
    double c0 = 0.0, c1 = 0.0, s0 = 0.0, s1 = 0.0;
    int m = 0, k = 0;
    const auto next = [&] {
        m += q;
        if (m >= n)
            m -= n;
    };
    for (; k + 1 < n; k += 2) {
        c0 += x[k] * wave.cosine[static_cast<size_t>(m)];
        s0 += x[k] * wave.sine[static_cast<size_t>(m)];
        next();
        c1 += x[k + 1] * wave.cosine[static_cast<size_t>(m)];
        s1 += x[k + 1] * wave.sine[static_cast<size_t>(m)];
        next();
    }
    if (k < n) {
        c0 += x[k] * wave.cosine[static_cast<size_t>(m)];
        s0 += x[k] * wave.sine[static_cast<size_t>(m)];
    }
    re = c0 + c1;
    im = -(s0 + s1);
}

std::atomic<bool> s_releasePlansAtLastUse{false};

} // namespace

// ---- Fourier smoothing ----

CFourierSmoothImp::CFourierSmoothImp() {
    m_parameter = new CFourierParameter();
}

void CFourierSmoothImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CFourierParameter&>(*m_parameter);
        int W = 128, cycles = 1, cutOff = 10;
        p.Get_FourierWidth(W);
        p.Get_Cycles(cycles);
        p.Get_UpperCutOff(cutOff);
        if (!y) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        const int N = static_cast<int>(y->size());
        const int L = std::min(W < 1 ? 1 : W, N);
        const int Q = L / 4;
        const int bins = L / 2 + 1;
        if (cycles < 1 || N <= 1 || cutOff < 0 || W < 2 || bins < cutOff) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        std::vector<double>& v = *y;
        const size_t Lz = static_cast<size_t>(L);
        std::vector<double> accumulator(static_cast<size_t>(N)), window(Lz), re(Lz / 2 + 1),
            im(Lz / 2 + 1), back(Lz), weights(Lz);
        const double q = Q;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            std::fill(accumulator.begin(), accumulator.end(), 0.0);
            int start = 0, fade = 0;
            // Window by window until the last one. (Ending when start + 1 reaches N would
            // leave the final point without any window when windows do not overlap, that
            // is below four points.)
            for (;;) {
                const bool last = start + L >= N;
                const int s = start + L > N ? N - L : start;
                const double base = v[static_cast<size_t>(s)];
                const double slope = (v[static_cast<size_t>(s + L - 1)] - base) / L;
                for (int k = 0; k < L; ++k)
                    window[static_cast<size_t>(k)] =
                        v[static_cast<size_t>(s + k)] - (base + k * slope);
                m_fft.RealForward(L, &window, &re, &im, error);
                if (error != FilterStatus::OK)
                    return;
                for (int k = cutOff; k <= L / 2; ++k) {
                    re[static_cast<size_t>(k)] = 0.0;
                    im[static_cast<size_t>(k)] = 0.0;
                }
                m_fft.RealBackward(L, &re, &im, &back, error);
                if (error != FilterStatus::OK)
                    return;

                if (!last) {
                    for (int k = 0; k < L; ++k) {
                        double u = 1.0;
                        if (k < Q)
                            u = s == 0 ? 1.0 : (k + 1) / q;
                        else if (k >= L - Q)
                            u = (L - 1 - k) / q;
                        weights[static_cast<size_t>(k)] = u;
                    }
                } else if (s == 0) {
                    std::fill(weights.begin(), weights.end(), 1.0);
                } else {
                    const int j0 = fade - s;
                    for (int k = 0; k < L; ++k) {
                        double u = 1.0;
                        if (k < j0)
                            u = 0.0;
                        else if (k < j0 + Q)
                            u = (k - j0 + 1) / q;
                        weights[static_cast<size_t>(k)] = u;
                    }
                }
                for (int k = 0; k < L; ++k) {
                    const double value = back[static_cast<size_t>(k)] / L + base + k * slope;
                    accumulator[static_cast<size_t>(s + k)] +=
                        weights[static_cast<size_t>(k)] * value;
                }
                if (last)
                    break;
                fade = s + L - Q;
                start = start + L - Q;
            }
            std::copy(accumulator.begin(), accumulator.end(), v.begin());
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- chemical-noise smoothing ----

CChemicalNoiseSmoothImp::CChemicalNoiseSmoothImp() {
    m_parameter = new CChemNoiseParameter();
}

void CChemicalNoiseSmoothImp::SetReleasePlansAtLastUse(bool release) {
    s_releasePlansAtLastUse = release;
}

bool CChemicalNoiseSmoothImp::ReleasesPlansAtLastUse() {
    return s_releasePlansAtLastUse;
}

void CChemicalNoiseSmoothImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y,
                                     int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CChemNoiseParameter&>(*m_parameter);
        double damping = 0.0;
        p.Get_DataDamping(damping);
        const double f = 1.0 - damping;
        CCalibrator* calibrator = nullptr;
        if (!y || !p.Get_Calibrator(calibrator) || !calibrator || y->empty()) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        int w = 5;
        p.Get_DaAnalysisWidth(w);
        std::vector<double>& v = *y;
        const int N = static_cast<int>(v.size());
        // Refusals once the range is known leave y damped.
        const auto refuse = [&] {
            for (double& value : v)
                value *= f;
            error = FilterStatus::UNSUITABLE;
        };

        const double m0 = calibrator->IndexToMass(0);
        const double mN = calibrator->IndexToMass(N - 1);
        double a = std::trunc(m0);
        while (a - 0.25 < m0)
            a += 1.0;
        const double b = std::trunc(mN) - 2.0;
        double P = 0.0;
        if (calibrator->MassWidthToIndex((a - 0.25 + mN) / 2.0, 1.0, P) != CQUORError::OK)
            P = 0.0;
        if (b - a < w || w < 2 || !(P >= 1.0)) {
            refuse();
            return;
        }

        const int K = static_cast<int>(b - a) + 1;
        std::vector<double> nominal(static_cast<size_t>(K)), D;
        for (int j = 0; j < K; ++j)
            nominal[static_cast<size_t>(j)] = a + j - 0.25;
        if (calibrator->MassToDIndex(nominal, D) != CQUORError::OK || D.size() != nominal.size()) {
            refuse();
            return;
        }
        std::vector<double> perMass(static_cast<size_t>(K));
        for (int j = 0; j + 1 < K; ++j)
            perMass[static_cast<size_t>(j)] =
                D[static_cast<size_t>(j + 1)] - D[static_cast<size_t>(j)];
        perMass[static_cast<size_t>(K - 1)] = perMass[static_cast<size_t>(K - 2)];

        // The segments that can be analysed, in mass order.
        std::vector<SChemSegment> segments;
        segments.reserve(static_cast<size_t>(K));
        for (int j = 0; j < K; ++j) {
            int start = static_cast<int>(std::floor(D[static_cast<size_t>(j)] + 0.5));
            double pj = perMass[static_cast<size_t>(j)];
            if (pj < 1.0)
                pj = P;
            int q = 2;
            while (q * pj < 20.0)
                q *= 2;
            const int n = static_cast<int>(std::floor(q * pj + 0.5));
            // A segment longer than the series, or one whose harmonic lies beyond the
            // highest frequency its points can carry (below two points per mass unit),
            // cannot be analysed: it is left out rather than read outside the data.
            if (n + 1 > N || q > n / 2)
                continue;
            if (start < 0)
                start = 0;
            if (start + n >= N)
                start = N - n - 1;
            SChemSegment segment;
            segment.start = start;
            segment.n = n;
            segment.q = q;
            segments.push_back(segment);
        }
        // firstStartFrom[j]: the lowest point any segment from j on reads.
        std::vector<int> firstStartFrom(segments.size() + 1, N);
        for (size_t j = segments.size(); j-- > 0;)
            firstStartFrom[j] = std::min(firstStartFrom[j + 1], segments[j].start);

        // The input is not copied whole. v keeps the input from `kept.end` on; the
        // segments still to come may also read below that, down to `kept.begin`, and
        // those input values are kept aside before the points are damped or overwritten.
        SChemKept kept;
        kept.values.reserve(4096);
        // The input of points [from, from + count) into to.
        const auto input = [&](int from, int count, double* to) {
            const int fromKept = std::min(count, std::max(kept.end - from, 0));
            if (fromKept > 0)
                std::copy_n(kept.values.begin() + (from - kept.begin), fromKept, to);
            std::copy_n(v.begin() + (from + fromKept), count - fromKept, to + fromKept);
        };
        // Points nothing overwrites keep the damped input, also when a segment fails.
        struct SDampRest {
            std::vector<double>& v;
            const SChemKept& kept;
            const double f;
            ~SDampRest() {
                for (size_t i = static_cast<size_t>(kept.end); i < v.size(); ++i)
                    v[i] *= f;
            }
        } dampRest{v, kept, f};

        std::deque<double> history(static_cast<size_t>(w), 0.0);
        int warmUp = 0;
        double lambda = 0.0;
        // Per block: each segment's output values, at offsets of its own.
        std::vector<double> outputs;
        std::vector<size_t> at;
        constexpr size_t kBlock = 256;
        for (size_t b0 = 0, b1 = 0; b0 < segments.size(); b0 = b1) {
            b1 = std::min(segments.size(), b0 + kBlock);
            at.assign(1, 0);
            int longest = 0;
            for (size_t j = b0; j < b1; ++j) {
                at.push_back(at.back() + static_cast<size_t>(segments[j].n));
                longest = std::max(longest, segments[j].n);
            }
            outputs.resize(at.back());

            // The harmonic's bin of every segment, on all cores.
            ParallelFor(b0, b1, 4, [&](size_t lo, size_t hi) {
                SChemWave wave;
                std::vector<double> in(static_cast<size_t>(longest));
                for (size_t j = lo; j < hi; ++j) {
                    SChemSegment& s = segments[j];
                    input(s.start, s.n, in.data());
                    wave.For(s.n);
                    HarmonicBin(wave, in.data(), s.n, s.q, s.re, s.im);
                    if (2 * s.q == s.n) // the middle bin of an even n is real
                        s.im = 0.0;
                    s.amp = std::hypot(s.re, s.im) / std::sqrt(static_cast<double>(s.n));
                }
            });

            // The harmonic's level from the segments before, in order.
            for (size_t j = b0; j < b1; ++j) {
                SChemSegment& s = segments[j];
                const double amp = s.amp;
                double mn = amp, mx = amp;
                for (double h : history) {
                    mn = std::min(mn, h);
                    mx = std::max(mx, h);
                }
                history.pop_front();
                history.push_back(amp);
                if (warmUp < w) {
                    ++warmUp;
                    lambda = 0.0;
                }
                double e = 0.0;
                if (1.5 * mn >= mx) {
                    lambda = std::min(1.2 * mn, amp);
                    e = amp;
                } else {
                    // Beyond the stated rule that the estimate holds until the next steady
                    // stretch: it is lowered to the bound the steady test itself uses, 1.2 x
                    // the smallest amplitude of the recent history, whenever that lies
                    // below. Held unchanged, a level from strong overlapping isotope
                    // envelopes (steady over a few mass units) was removed from every
                    // pattern for hundreds of mass units after them, until the noise
                    // happened to be steady again: the lines lost a third of their height and
                    // the gaps between them filled. Under a steady chemical noise the
                    // recent amplitudes do not fall below its level, so there the removal
                    // is the same.
                    lambda = std::min(lambda, 1.2 * mn);
                    e = std::min(amp, lambda);
                }
                s.harmonic =
                    amp == 0.0 ? f + (1.0 - 2.0 * f) * 0.98 : f + (1.0 - 2.0 * f) * 0.98 * e / amp;
            }

            // Back: f times the input plus the harmonic's changed share, on all cores. The
            // bin and its mirror both carry the wave, the middle bin of an even n alone.
            ParallelFor(b0, b1, 4, [&](size_t lo, size_t hi) {
                SChemWave wave;
                std::vector<double> original(static_cast<size_t>(longest));
                for (size_t j = lo; j < hi; ++j) {
                    SChemSegment& s = segments[j];
                    const int n = s.n;
                    input(s.start, n, original.data());
                    wave.For(n);
                    const double share = (s.harmonic - f) * (2 * s.q == n ? 1.0 : 2.0) / n;
                    const double re = share * s.re, im = share * s.im;
                    double* out = outputs.data() + at[j - b0];
                    double largest = 0.0;
                    for (int k = 0, m = 0; k < n; ++k) {
                        const double o = original[static_cast<size_t>(k)];
                        const double value = f * o + (re * wave.cosine[static_cast<size_t>(m)] -
                                                      im * wave.sine[static_cast<size_t>(m)]);
                        m += s.q;
                        if (m >= n)
                            m -= n;
                        // The change is measured against the damped input, not against
                        // what an overlapping earlier segment already wrote: every point
                        // lies in at least two segments, and comparing with the earlier
                        // result would put the input back wherever the two agree.
                        out[k] = std::fabs(f * o - value) >= 2.0 ? value : o;
                        const double change = f < 1e-5 ? std::fabs(out[k]) : std::fabs(out[k] - o);
                        largest = std::max(largest, change);
                    }
                    s.largest = largest;
                }
            });

            // Before this block writes: keep the input the later segments read, then damp
            // the points the block reaches beyond what earlier blocks reached.
            const int reached = kept.end;
            int reach = reached;
            for (size_t j = b0; j < b1; ++j)
                reach = std::max(reach, segments[j].start + segments[j].n);
            kept.Advance(v, std::max(firstStartFrom[b1], kept.begin), reach);
            for (int i = reached; i < reach; ++i)
                v[static_cast<size_t>(i)] *= f;

            // Written in order: a later segment's points replace an earlier one's.
            for (size_t j = b0; j < b1; ++j) {
                const SChemSegment& s = segments[j];
                const double* out = outputs.data() + at[j - b0];
                std::copy(out, out + s.n, v.begin() + s.start);
            }
        }
        // The noise level is made once the segments' work series are gone, so the two are
        // never held together; a later segment's level replaces an earlier one's.
        std::vector<double>().swap(outputs);
        std::vector<double>().swap(kept.values);
        if (!p.Get_NoiseLevelWanted()) {
            static_cast<CSmoothingResult*>(m_result)->Set_NoiseLevel(std::vector<double>());
            return;
        }
        std::vector<double> noise(static_cast<size_t>(N), 0.0);
        for (const SChemSegment& s : segments)
            std::fill(noise.begin() + s.start, noise.begin() + s.start + s.n, s.largest);
        // Moved, not copied: the filter holds one spectrum-long noise series, not two.
        static_cast<CSmoothingResult*>(m_result)->Set_NoiseLevel(std::move(noise));
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR

#include "toolbox/numerics/FourierSmoothingFilters.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

namespace {

// One segment of the chemical-noise filter and what its transforms gave.
struct SChemSegment {
    int start = 0, n = 0, q = 0;
    int status = FilterStatus::OK;
    double amp = 0.0, harmonic = 0.0, largest = 0.0;
};

} // namespace

// ---- Fourier smoothing ----

CFourierSmoothImp::CFourierSmoothImp() { m_parameter = new CFourierParameter(); }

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
                    window[static_cast<size_t>(k)] = v[static_cast<size_t>(s + k)] - (base + k * slope);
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
                    accumulator[static_cast<size_t>(s + k)] += weights[static_cast<size_t>(k)] * value;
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

CChemicalNoiseSmoothImp::CChemicalNoiseSmoothImp() { m_parameter = new CChemNoiseParameter(); }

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
        const std::vector<double> orig = v;
        for (double& value : v)
            value *= f;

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
            error = FilterStatus::UNSUITABLE;
            return;
        }

        const int K = static_cast<int>(b - a) + 1;
        std::vector<double> nominal(static_cast<size_t>(K)), D;
        for (int j = 0; j < K; ++j)
            nominal[static_cast<size_t>(j)] = a + j - 0.25;
        if (calibrator->MassToDIndex(nominal, D) != CQUORError::OK || D.size() != nominal.size()) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        std::vector<double> perMass(static_cast<size_t>(K));
        for (int j = 0; j + 1 < K; ++j)
            perMass[static_cast<size_t>(j)] = D[static_cast<size_t>(j + 1)] - D[static_cast<size_t>(j)];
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

        std::vector<double> noise(static_cast<size_t>(N), 0.0);
        std::deque<double> history(static_cast<size_t>(w), 0.0);
        int warmUp = 0;
        double lambda = 0.0;
        // Per block: each segment's half-complex spectrum (n / 2 + 1 values each of real
        // and imaginary parts) and then its n output values, at offsets of its own.
        std::vector<double> spectraRe, spectraIm, outputs;
        std::vector<size_t> spectrumAt, outputAt;
        constexpr size_t kBlock = 256;
        for (size_t b0 = 0; b0 < segments.size(); b0 += kBlock) {
            const size_t b1 = std::min(segments.size(), b0 + kBlock);
            spectrumAt.assign(1, 0);
            outputAt.assign(1, 0);
            for (size_t j = b0; j < b1; ++j) {
                const size_t n = static_cast<size_t>(segments[j].n);
                spectrumAt.push_back(spectrumAt.back() + n / 2 + 1);
                outputAt.push_back(outputAt.back() + n);
            }
            spectraRe.resize(spectrumAt.back());
            spectraIm.resize(spectrumAt.back());
            outputs.resize(outputAt.back());

            // The forward transforms, on all cores.
            ParallelFor(b0, b1, 4, [&](size_t lo, size_t hi) {
                CFFT fft(CFFT::FFTW);
                std::vector<double> in, re, im;
                for (size_t j = lo; j < hi; ++j) {
                    SChemSegment& s = segments[j];
                    in.assign(orig.begin() + s.start, orig.begin() + s.start + s.n);
                    fft.RealForward(s.n, &in, &re, &im, s.status);
                    if (s.status != FilterStatus::OK)
                        continue;
                    const size_t qz = static_cast<size_t>(s.q);
                    s.amp = std::hypot(re[qz], im[qz]) / std::sqrt(static_cast<double>(s.n));
                    const size_t at = spectrumAt[j - b0], half = static_cast<size_t>(s.n) / 2;
                    std::copy(re.begin(), re.begin() + half + 1, spectraRe.begin() + at);
                    std::copy(im.begin(), im.begin() + half + 1, spectraIm.begin() + at);
                }
            });

            // The harmonic's level from the segments before, in order.
            for (size_t j = b0; j < b1; ++j) {
                SChemSegment& s = segments[j];
                if (s.status != FilterStatus::OK) {
                    error = s.status;
                    return;
                }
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
                    e = std::min(amp, lambda);
                }
                s.harmonic =
                    amp == 0.0 ? f + (1.0 - 2.0 * f) * 0.98 : f + (1.0 - 2.0 * f) * 0.98 * e / amp;
            }

            // The reduced spectra back, on all cores.
            ParallelFor(b0, b1, 4, [&](size_t lo, size_t hi) {
                CFFT fft(CFFT::FFTW);
                std::vector<double> re, im, back;
                for (size_t j = lo; j < hi; ++j) {
                    SChemSegment& s = segments[j];
                    const size_t nz = static_cast<size_t>(s.n), qz = static_cast<size_t>(s.q);
                    const size_t at = spectrumAt[j - b0];
                    re.assign(spectraRe.begin() + at, spectraRe.begin() + at + nz / 2 + 1);
                    im.assign(spectraIm.begin() + at, spectraIm.begin() + at + nz / 2 + 1);
                    for (size_t k = 0; k <= nz / 2; ++k) {
                        const double factor = k == qz ? s.harmonic : f;
                        re[k] *= factor;
                        im[k] *= factor;
                    }
                    fft.RealBackward(s.n, &re, &im, &back, s.status);
                    if (s.status != FilterStatus::OK)
                        continue;
                    double* out = outputs.data() + outputAt[j - b0];
                    double largest = 0.0;
                    for (size_t k = 0; k < nz; ++k) {
                        const size_t i = static_cast<size_t>(s.start) + k;
                        const double value = back[k] / s.n;
                        // The change is measured against the damped input, not against
                        // what an overlapping earlier segment already wrote: every point
                        // lies in at least two segments, and comparing with the earlier
                        // result would put the input back wherever the two agree.
                        out[k] = std::fabs(f * orig[i] - value) >= 2.0 ? value : orig[i];
                        const double change =
                            f < 1e-5 ? std::fabs(out[k]) : std::fabs(out[k] - orig[i]);
                        largest = std::max(largest, change);
                    }
                    s.largest = largest;
                }
            });

            // Written in order: a later segment's points replace an earlier one's.
            for (size_t j = b0; j < b1; ++j) {
                const SChemSegment& s = segments[j];
                if (s.status != FilterStatus::OK) {
                    error = s.status;
                    return;
                }
                const double* out = outputs.data() + outputAt[j - b0];
                std::copy(out, out + s.n, v.begin() + s.start);
                std::fill(noise.begin() + s.start, noise.begin() + s.start + s.n, s.largest);
            }
        }
        // Moved, not copied: the filter holds one spectrum-long noise series, not two.
        static_cast<CSmoothingResult*>(m_result)->Set_NoiseLevel(std::move(noise));
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR

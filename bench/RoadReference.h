#pragma once
// The plain reference loops of the analysis road's stages, shared by the road benchmarks:
// the same arithmetic each stage cannot do without, written directly.
//
// - OpenProcessSaveReference: read the raw file, a smoothing convolution as wide as the
//   method's smoothing width in points (quadratic Savitzky-Golay weights), a
//   running-minimum baseline subtracted, a local-maximum scan against the noise, and the
//   processed intensities written back as 32-bit integers.
// - AnnotationReference: the baseline subtracted point by point, a sliding four-point sum
//   scanned for maxima above a noise threshold, and for every pattern 40 evaluations of
//   its three-line Gaussian model with two derivatives over its segment (the work of a
//   Marquardt fit).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"

namespace suite::bench {

// The smoothing width of the sample method (0.2 Da) in points, odd, at least 3.
inline int SmoothingPoints(const suite::test::PeptideSpectrum& spectrum) {
    const double perDa =
        (spectrum.masses.size() - 1) / (spectrum.masses.back() - spectrum.masses.front());
    return std::max(3, static_cast<int>(std::floor(perDa * 0.2 + 0.5)) | 1);
}

struct RoadReferenceScratch {
    std::vector<double> y, s;
    std::vector<int32_t> out;
};

inline void OpenProcessSaveReference(const std::string& fid, const std::string& written, int width,
                                     RoadReferenceScratch& scratch) {
    std::string bytes;
    platform::fs::ReadFile(fid, bytes);
    const size_t n = bytes.size() / 4;
    std::vector<double>&y = scratch.y, &s = scratch.s;
    std::vector<int32_t>& out = scratch.out;
    y.resize(n);
    s.resize(n);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        y[i] = v;
    }
    const int half = width / 2;
    std::vector<double> weights(static_cast<size_t>(2 * half + 1));
    double norm = 0.0;
    for (int k = -half; k <= half; ++k) {
        weights[static_cast<size_t>(k + half)] = 3.0 * half * (half + 1) - 1.0 - 5.0 * k * k;
        norm += weights[static_cast<size_t>(k + half)];
    }
    for (size_t i = static_cast<size_t>(half); i + static_cast<size_t>(half) < n; ++i) {
        double sum = 0.0;
        for (int k = -half; k <= half; ++k)
            sum += weights[static_cast<size_t>(k + half)] * y[i + k];
        s[i] = sum / norm;
    }
    const size_t window = 201;
    std::deque<size_t> q;
    for (size_t i = 0; i < n; ++i) {
        while (!q.empty() && s[q.back()] >= s[i])
            q.pop_back();
        q.push_back(i);
        if (q.front() + window <= i)
            q.pop_front();
        y[i] = s[i] - s[q.front()];
    }
    size_t peaks = 0;
    for (size_t i = 1; i + 1 < n; ++i)
        peaks += y[i] > 60.0 && y[i] > y[i - 1] && y[i] >= y[i + 1];
    benchmark::DoNotOptimize(peaks);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int32_t>(std::lround(y[i]));
    platform::fs::WriteFile(written,
                            std::string_view(reinterpret_cast<const char*>(out.data()), 4 * n));
}

// What the annotation reference needs of a spectrum, made once.
class AnnotationReference {
public:
    AnnotationReference(const suite::test::PeptideSpectrum& s,
                        const suite::test::PeptideSpectrumOptions& options)
        : m_s(s), m_noise(options.noise), m_work(s.intensities.size()),
          m_level(s.intensities.size()) {
        for (const auto& peak : s.peaks) {
            Segment g;
            g.sigma = peak.monoisotopicMass / options.resolution / 2.3548200450309493;
            for (int k = 0; k < 3; ++k)
                g.centre[k] = peak.monoisotopicMass + k * 1.0033;
            auto lo = std::lower_bound(s.masses.begin(), s.masses.end(),
                                       g.centre[0] - 6.0 * g.sigma - 1.5);
            auto hi = std::lower_bound(s.masses.begin(), s.masses.end(),
                                       g.centre[2] + 6.0 * g.sigma + 0.5);
            g.first = static_cast<size_t>(lo - s.masses.begin());
            g.last = static_cast<size_t>(hi - s.masses.begin());
            m_segments.push_back(g);
        }
        for (size_t i = 0; i < m_level.size(); ++i)
            m_level[i] =
                options.baseline * std::exp(-(s.masses[i] - s.masses[0]) / options.baselineDecay);
    }

    double operator()() {
        const size_t n = m_work.size();
        const double* y = m_s.intensities.data();
        for (size_t i = 0; i < n; ++i)
            m_work[i] = y[i] - m_level[i];
        double sum = m_work[0] + m_work[1] + m_work[2] + m_work[3], previous = sum;
        size_t maxima = 0;
        bool rising = false;
        for (size_t i = 4; i < n; ++i) {
            sum += m_work[i] - m_work[i - 4];
            if (sum < previous && rising && sum > 3.0 * 4.0 * m_noise)
                ++maxima;
            rising = sum > previous;
            previous = sum;
        }
        double chi = 0.0;
        for (const Segment& g : m_segments) {
            for (int iteration = 0; iteration < 40; ++iteration) {
                const double shift = 1e-4 * iteration, inv = 1.0 / (g.sigma * g.sigma);
                for (size_t i = g.first; i < g.last; ++i) {
                    double model = 0.0, dPosition = 0.0, dWidth = 0.0;
                    for (int k = 0; k < 3; ++k) {
                        const double d = m_s.masses[i] - g.centre[k] - shift;
                        const double e = std::exp(-0.5 * d * d * inv);
                        model += e;
                        dPosition += e * d * inv;
                        dWidth += e * d * d * inv / g.sigma;
                    }
                    const double r = m_work[i] - model;
                    chi += r * r + dPosition * dWidth * 1e-12;
                }
            }
        }
        const double checksum = chi + static_cast<double>(maxima);
        benchmark::DoNotOptimize(checksum);
        return checksum;
    }

private:
    struct Segment {
        size_t first, last;
        double centre[3], sigma;
    };
    const suite::test::PeptideSpectrum& m_s;
    double m_noise;
    std::vector<Segment> m_segments;
    std::vector<double> m_work, m_level;
};

} // namespace suite::bench

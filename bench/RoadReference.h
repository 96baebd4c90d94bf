#pragma once
// The plain reference loops of the analysis road's stages, one function per stage, shared
// by the stage benchmarks and by the road benchmarks (AnalysisRoadBench, WholeProcessBench),
// so that the road's reference is the sum of its stages' own references. Each loop is the
// arithmetic its stage cannot do without, written directly: buffers made once by the
// caller, no allocation per point, transforms executed on plans made before the timing.
//
// The road's settings are the sample method's ("<Default Values>"): smoothing 0.2 Da with
// one Savitzky-Golay cycle, a median baseline of flatness 0.8, the standard finder with a
// peak width of 0.2 Da, then the isotope-pattern annotation. Widths in Da become points as
// the stages turn them into points (RoadSettings).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/SavitskyGolayFilter.h"

namespace suite::bench {

// ---- the road's settings ----

// The sample method's values; AnalysisRoadBench checks them against the method it opens.
constexpr double kMethodSmoothingWidthDa = 0.2;
constexpr int kMethodSmoothingCycles = 1;
constexpr double kMethodBaselineFlatness = 0.8;
constexpr double kMethodPeakWidthDa = 0.2;

// Points per mass unit as the stages take it: over the whole axis.
inline double AveragePointsPerUnit(const std::vector<double>& masses) {
    return masses.size() < 2
               ? 0.0
               : static_cast<double>(masses.size() - 1) / (masses.back() - masses.front());
}

struct RoadSettings {
    int smoothingHalfWidth = 0; // the smoothing width in Da rounded to points: the half width
    int smoothingCycles = 0;
    size_t baselineSegments = 0;   // the median baseline's segments for its flatness
    int finderHalfWidth = 0;       // trunc(points per unit x peak width x 0.7), at least 1
    size_t annotationSegments = 0; // the annotation's own median baseline: flatness x 50
};

inline RoadSettings SettingsOf(const std::vector<double>& masses) {
    const double perUnit = AveragePointsPerUnit(masses);
    RoadSettings s;
    s.smoothingHalfWidth = static_cast<int>(std::floor(perUnit * kMethodSmoothingWidthDa + 0.5));
    s.smoothingCycles = kMethodSmoothingCycles;
    const size_t limit =
        std::max<size_t>(1, static_cast<size_t>(static_cast<double>(masses.size() - 1) * 0.001));
    s.baselineSegments = std::min(static_cast<size_t>(kMethodBaselineFlatness * 99.0 + 1.5), limit);
    s.finderHalfWidth = std::max(1, static_cast<int>(perUnit * kMethodPeakWidthDa * 0.7));
    s.annotationSegments = static_cast<size_t>(kMethodBaselineFlatness * 50.0 + 0.5);
    return s;
}

// ---- open and save: the intensity files ----

// A file of 32-bit integers read into doubles, times the file's scale (a power of two for a
// processed file, 1 for the raw one).
inline void ReadIntensitiesReference(const std::string& path, double scale, std::string& bytes,
                                     std::vector<double>& y) {
    platform::fs::ReadFile(path, bytes);
    const size_t n = bytes.size() / 4;
    y.resize(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        y[i] = v * scale;
    }
}

// Real intensities to the integers of a processed file: the extremes, then every value
// times the power of two that brings the largest magnitude just below 2^30, truncated.
inline void ScaleToIntegersReference(const std::vector<double>& y, std::vector<int32_t>& out) {
    double lo = y.empty() ? 0.0 : y[0], hi = lo;
    for (double v : y) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    int exponent = 0;
    std::frexp(std::max(std::fabs(lo), std::fabs(hi)), &exponent);
    const double factor = std::ldexp(1.0, 30 - exponent);
    out.resize(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        out[i] = static_cast<int32_t>(y[i] * factor);
}

// Files replaced as a save must replace them, never losing one: each written to a temporary
// beside it and flushed to the disk, all renamed over their targets, then the folder's
// entries flushed once (the files share one folder here).
inline void
ReplaceFilesReference(const std::vector<std::pair<std::string, std::string_view>>& files,
                      const std::string& folder) {
    for (const auto& [path, bytes] : files) {
        const int fd =
            ::open((path + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
    }
    for (const auto& file : files)
        ::rename((file.first + ".tmp").c_str(), file.first.c_str());
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// ---- the mass axis of a TOF spectrum (open, reopen and calibrate) ----

// Every point's index to its flight time, and the time to the mass by the cancellation-free
// root of the quadratic law: one root per point.
inline void TofMassAxisReference(const VEXA::QUOR::CTOFCalibrationConstants& k, size_t n,
                                 std::vector<double>& masses) {
    masses.resize(n);
    const double a = std::sqrt(1e12 / k.c1);
    for (size_t i = 0; i < n; ++i) {
        const double d = k.m_timebase * static_cast<double>(i) + k.m_delay - k.c0;
        const double D = a * a + 4.0 * k.c2 * d;
        double mass = 0.0;
        if (D > 0.0) {
            const double x = 2.0 * d / (a + std::sqrt(D));
            mass = (x < 0.0 ? -1.0 : 1.0) * x * x;
        }
        masses[i] = mass;
    }
}

inline VEXA::QUOR::CTOFCalibrationConstants
TofConstantsOf(const VEXA::QUOR::CCalibrator& calibrator) {
    VEXA::QUOR::CTOFCalibrationConstants k;
    calibrator.GetCalibConstants(&k);
    return k;
}

// ---- smoothing ----

typedef double QuadReal __attribute__((vector_size(32)));

__attribute__((target("avx"), always_inline)) inline QuadReal LoadQuadReal(const double* p) {
    QuadReal v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Dot products from 0 in window order, 24 points at a time in four-double vectors (six sums
// in flight, one broadcast weight for all): the same sums, on processors with AVX. Returns
// the first point not summed.
__attribute__((target("avx"))) inline size_t SavitzkyGolayQuads(const double* weights, size_t width,
                                                                const double* y, double* out,
                                                                size_t points) {
    typedef QuadReal Quad;
    size_t i = 0;
    for (; i + 24 <= points; i += 24) {
        Quad s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
        const double* from = y + i;
        for (size_t k = 0; k < width; ++k) {
            const Quad w = {weights[k], weights[k], weights[k], weights[k]};
            s0 += w * LoadQuadReal(from + k);
            s1 += w * LoadQuadReal(from + k + 4);
            s2 += w * LoadQuadReal(from + k + 8);
            s3 += w * LoadQuadReal(from + k + 12);
            s4 += w * LoadQuadReal(from + k + 16);
            s5 += w * LoadQuadReal(from + k + 20);
        }
        std::memcpy(out + i, &s0, sizeof s0);
        std::memcpy(out + i + 4, &s1, sizeof s1);
        std::memcpy(out + i + 8, &s2, sizeof s2);
        std::memcpy(out + i + 12, &s3, sizeof s3);
        std::memcpy(out + i + 16, &s4, sizeof s4);
        std::memcpy(out + i + 20, &s5, sizeof s5);
    }
    return i;
}

// A Savitzky-Golay window: its half width, value or slope, and its 2n+1 centre weights.
struct SavitzkyGolayWindow {
    int halfWidth = 0;
    bool derivative = false;
    std::vector<double> weights;
};

inline SavitzkyGolayWindow SavitzkyGolayWeights(int halfWidth, bool derivative) {
    VEXA::QUOR::CSavitskyGolayCoefficients c;
    c.Compute(halfWidth, derivative);
    return {halfWidth, derivative, c.centre};
}

// The wide windows' sums as the stage computes them, in a plain loop of one point at a time:
// the window's three moments summed afresh every 8n points and moved by one point between.
inline void SavitzkyGolaySlidingReference(const SavitzkyGolayWindow& w,
                                          const std::vector<double>& y, std::vector<double>& out) {
    const size_t n = static_cast<size_t>(w.halfWidth), count = y.size();
    const double nn = static_cast<double>(n), m = nn * (nn + 1.0);
    const double g = 3.0 / ((4.0 * nn * nn - 1.0) * (nn + 1.0) * (2.0 * nn + 3.0) * nn);
    const double value0 = g * m * (3.0 * m - 1.0), value2 = g * m * 5.0;
    const double slope = g * (2.0 * nn - 1.0) * (2.0 * nn + 3.0);
    const size_t run = VEXA::QUOR::SavitskyGolaySlidingRun(w.halfWidth);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (size_t i = n; i + n < count; ++i) {
        if ((i - n) % run == 0) {
            s0 = s1 = s2 = 0.0;
            for (size_t k = 0; k <= 2 * n; ++k) {
                const double j = static_cast<double>(k) - nn, v = y[i - n + k];
                s0 += v;
                s1 += j * v;
                s2 += j * j * v;
            }
        } else {
            const double l = y[i - n - 1], e = y[i + n];
            s0 = s0 + (e - l);
            const double t1 = s1 + (nn * l + (nn + 1.0) * e);
            const double t2 = s2 + ((nn + 1.0) * (nn + 1.0) * e - nn * nn * l);
            s1 = t1 - s0;
            s2 = t2 - (2.0 * t1 - s0);
        }
        out[i] = w.derivative ? slope * s1 : value0 * s0 - value2 * s2;
    }
}

// One Savitzky-Golay pass into a second buffer (the smoothed spectrum is a new one beside
// the raw): the sliding moments for wide windows, as the stage; else the 2n+1 centre weights
// over every full window, each point's sum the plain dot product from 0 in window order,
// neighbouring points summed side by side in vector registers across the window
// (four-double vectors where the processor has them, as the stage's sums do).
inline void SavitzkyGolayReference(const SavitzkyGolayWindow& window, const std::vector<double>& y,
                                   std::vector<double>& out) {
    const std::vector<double>& weights = window.weights;
    const size_t width = weights.size(), n = width / 2, count = y.size();
    out.resize(count);
    if (count < width)
        return;
    if (width >= VEXA::QUOR::kSlidingFromWidth) {
        SavitzkyGolaySlidingReference(window, y, out);
        return;
    }
    static const bool quads = __builtin_cpu_supports("avx");
    size_t i0 = n;
    if (quads)
        i0 += SavitzkyGolayQuads(weights.data(), width, y.data(), out.data() + n, count - 2 * n);
    // Two-double vectors otherwise (the project's target has no wider ones and no fused
    // multiply-add): eight points at once.
    typedef double Pair __attribute__((vector_size(16)));
    for (; i0 + n + 8 <= count; i0 += 8) {
        Pair s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
        const double* from = y.data() + (i0 - n);
        for (size_t k = 0; k < width; ++k) {
            const Pair w = {weights[k], weights[k]};
            Pair v0, v1, v2, v3;
            std::memcpy(&v0, from + k, 16);
            std::memcpy(&v1, from + k + 2, 16);
            std::memcpy(&v2, from + k + 4, 16);
            std::memcpy(&v3, from + k + 6, 16);
            s0 += w * v0;
            s1 += w * v1;
            s2 += w * v2;
            s3 += w * v3;
        }
        std::memcpy(out.data() + i0, &s0, 16);
        std::memcpy(out.data() + i0 + 2, &s1, 16);
        std::memcpy(out.data() + i0 + 4, &s2, 16);
        std::memcpy(out.data() + i0 + 6, &s3, 16);
    }
    for (size_t i = i0; i + n < count; ++i) {
        double sum = 0.0;
        for (size_t k = 0; k < width; ++k)
            sum += weights[k] * y[i - n + k];
        out[i] = sum;
    }
}

// ---- median baseline ----

struct MedianBaselineScratch {
    std::vector<double> buffer, levels, y2, u;
};

// A natural cubic spline through equally spaced nodes, evaluated and subtracted at every point.
inline void SplineSubtract(const std::vector<double>& nodeY, std::vector<double>& y,
                           double nodeStep, MedianBaselineScratch& s) {
    const size_t n = nodeY.size();
    s.y2.assign(n, 0.0);
    s.u.assign(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double p = 0.5 * s.y2[i - 1] + 2.0;
        s.y2[i] = -0.5 / p;
        s.u[i] = (nodeY[i + 1] - 2.0 * nodeY[i] + nodeY[i - 1]) / nodeStep;
        s.u[i] = (3.0 * s.u[i] / nodeStep - 0.5 * s.u[i - 1]) / p;
    }
    for (size_t k = n - 1; k-- > 0;)
        s.y2[k] = s.y2[k] * s.y2[k + 1] + s.u[k];
    const double perPoint = static_cast<double>(n - 1) / static_cast<double>(y.size());
    const double h2 = nodeStep * nodeStep / 6.0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double t = static_cast<double>(i) * perPoint;
        const size_t k = std::min(static_cast<size_t>(t), n - 2);
        const double b = t - static_cast<double>(k), a = 1.0 - b;
        y[i] -= a * nodeY[k] + b * nodeY[k + 1] +
                ((a * a * a - a) * s.y2[k] + (b * b * b - b) * s.y2[k + 1]) * h2;
    }
}

// Per segment a quantile selection of its values and one of its deviations, then the
// preliminary and the final baseline as splines through the segment levels, each evaluated
// at every point: `y` ends with the baseline subtracted, `deviation` holds the series less
// the preliminary baseline (what the median fit measures its noise on).
inline void MedianBaselineReference(size_t segments, std::vector<double>& y,
                                    std::vector<double>& deviation, MedianBaselineScratch& s) {
    const size_t count = y.size(), per = count / segments;
    s.levels.resize(segments + 2);
    for (size_t g = 0; g < segments; ++g) {
        for (int pass = 0; pass < 2; ++pass) {
            s.buffer.assign(y.begin() + static_cast<std::ptrdiff_t>(g * per),
                            y.begin() + static_cast<std::ptrdiff_t>((g + 1) * per));
            std::nth_element(s.buffer.begin(),
                             s.buffer.begin() + static_cast<std::ptrdiff_t>(per / 2),
                             s.buffer.end());
            s.levels[g + 1] = s.buffer[per / 2];
        }
    }
    s.levels[0] = s.levels[1];
    s.levels[segments + 1] = s.levels[segments];
    deviation.assign(y.begin(), y.end());
    SplineSubtract(s.levels, deviation, 1.0, s);
    benchmark::DoNotOptimize(deviation.data());
    SplineSubtract(s.levels, y, 1.0, s);
    benchmark::DoNotOptimize(y.data());
}

// ---- the standard finder ----

struct FinderScratch {
    SavitzkyGolayWindow slope;
    std::vector<double> copy, d1, d2, d3;
    int halfWidth = 0;
};

// The finder's arithmetic on intensities with derivative windows of half width w: its copy
// of the data, the first and second derivative (least-squares slopes of the window), the
// third for the noise, the noise histogram and root mean square over the third, and the scan
// of the first derivative for falling zero crossings. Returns the crossings.
inline size_t StandardFinderReference(const std::vector<double>& y, int w, FinderScratch& s) {
    if (s.halfWidth != w) {
        s.slope = SavitzkyGolayWeights(w, true);
        s.halfWidth = w;
    }
    s.copy.assign(y.begin(), y.end());
    SavitzkyGolayReference(s.slope, s.copy, s.d1);
    SavitzkyGolayReference(s.slope, s.d1, s.d2);
    SavitzkyGolayReference(s.slope, s.d2, s.d3);
    const double scale = std::pow(static_cast<double>(w), 3);
    // Three bins per decade, found by comparison with the bins' bounds (the previous value's
    // bin first, as neighbouring values mostly share one).
    static const std::vector<double> bounds = [] {
        std::vector<double> b(41);
        for (int k = 0; k < 41; ++k)
            b[static_cast<size_t>(k)] = std::pow(10.0, k / 3.0);
        b[0] = 0.0;
        return b;
    }();
    unsigned bins[40] = {};
    size_t bin = 0;
    for (double v : s.d3) {
        const double t = std::fabs(v * scale);
        if (!(t > 2.2e-16))
            continue;
        if (!(t >= bounds[bin] && t < bounds[bin + 1]))
            bin = std::min<size_t>(
                39, static_cast<size_t>(std::upper_bound(bounds.begin() + 1, bounds.end(), t) -
                                        bounds.begin() - 1));
        ++bins[bin];
    }
    double sum = 0.0;
    for (double v : s.d3)
        if (std::fabs(v) < 1.0)
            sum += v * v;
    size_t crossings = 0;
    for (size_t i = 1; i < s.d1.size(); ++i)
        crossings += s.d1[i - 1] > 0.0 && s.d1[i] <= 0.0 && s.d2[i] < 0.0;
    benchmark::DoNotOptimize(bins);
    benchmark::DoNotOptimize(sum);
    return crossings;
}

// ---- the chemical-noise smoothing ----

// The smoothing reads one bin of each segment's transform and scales every other bin by
// one factor, so it sums that bin and adds the changed share of its wave to the scaled
// input; the reference does the same in plain loops, on tables of cos and sin of
// 2 pi m / n made per length before the timing (as the transforms' plans were).
class ChemicalNoiseWaves {
public:
    void Prepare(int n) {
        Table& t = m_tables[n];
        if (!t.cosine.empty())
            return;
        for (int m = 0; m < n; ++m) {
            const double angle = 2.0 * 3.14159265358979323846 * m / n;
            t.cosine.push_back(std::cos(angle));
            t.sine.push_back(std::sin(angle));
        }
    }
    // Bin q of the transform of in[0..n): real part and (minus the sine sum) imaginary part.
    void Bin(const double* in, int n, int q, double& re, double& im) {
        const Table& t = m_tables[n];
        re = im = 0.0;
        for (int k = 0, m = 0; k < n; ++k, m = m + q < n ? m + q : m + q - n) {
            re += in[k] * t.cosine[static_cast<size_t>(m)];
            im -= in[k] * t.sine[static_cast<size_t>(m)];
        }
    }
    // out[k] = f in[k] + share (re cos - im sin) of 2 pi q k / n, share the bin's scaled change
    // over n (twice that where the bin's mirror carries the wave too).
    void Back(const double* in, int n, int q, double f, double harmonic, double re, double im,
              double* out) {
        const Table& t = m_tables[n];
        const double share = (harmonic - f) * (2 * q == n ? 1.0 : 2.0) / n;
        for (int k = 0, m = 0; k < n; ++k, m = m + q < n ? m + q : m + q - n)
            out[k] = f * in[k] + (share * re * t.cosine[static_cast<size_t>(m)] -
                                  share * im * t.sine[static_cast<size_t>(m)]);
    }

private:
    struct Table {
        std::vector<double> cosine, sine;
    };
    std::map<int, Table> m_tables;
};

// ---- the annotation ----

// FFTW plans of the real half-complex transforms, one pair per length, made once (before any
// timing) on buffers of their own. The stage's plans are estimated, so the reference
// executes estimated plans too: the same transforms.
class TransformPlans {
public:
    struct Plan {
        fftw_plan forward = nullptr, backward = nullptr;
        double *in = nullptr, *out = nullptr;
    };
    TransformPlans() = default;
    TransformPlans(const TransformPlans&) = delete;
    TransformPlans& operator=(const TransformPlans&) = delete;
    ~TransformPlans() {
        for (auto& entry : m_plans) {
            fftw_destroy_plan(entry.second.forward);
            fftw_destroy_plan(entry.second.backward);
            fftw_free(entry.second.in);
            fftw_free(entry.second.out);
        }
    }
    const Plan& Of(int length) {
        Plan& p = m_plans[length];
        if (!p.forward) {
            p.in = fftw_alloc_real(static_cast<size_t>(length));
            p.out = fftw_alloc_real(static_cast<size_t>(length));
            p.forward = fftw_plan_r2r_1d(length, p.in, p.out, FFTW_R2HC, FFTW_ESTIMATE);
            p.backward = fftw_plan_r2r_1d(length, p.out, p.in, FFTW_HC2R, FFTW_ESTIMATE);
        }
        return p;
    }

private:
    std::map<int, Plan> m_plans;
};

// What the annotation of a TOF spectrum cannot do without, for its settings on the sample:
// - its working copy of the intensities;
// - the chemical-noise smoothing it runs on TOF spectra: one segment per nominal mass (laid
//   out as the smoothing lays them out, before the timing), its harmonic's bin summed and
//   measured, the changed share of its wave added back (ChemicalNoiseWaves), the changed
//   points written in mass order with their noise level;
// - its own baseline and noise: the median fit of the baseline reference with the
//   annotation's segment count (flatness x 50), subtracted;
// - the candidate list: a sliding four-point sum scanned for maxima above the noise;
// - per pattern the deconvolution of its segment (a power-of-two transform forward, divided
//   by the pattern's spectrum, back) and 40 evaluations of its tailed model (exponentially
//   modified Gaussian lines: two exponentials and an error function per line and point)
//   with the position, width and tail derivatives over the segment: the work of a
//   Marquardt fit of the model the annotation fits.
class AnnotationReference {
public:
    AnnotationReference(const suite::test::PeptideSpectrum& s,
                        const suite::test::PeptideSpectrumOptions& options)
        : m_s(s), m_noise(options.noise), m_settings(SettingsOf(s.masses)) {
        const size_t n = s.intensities.size();
        m_work.resize(n);
        m_orig.resize(n);
        m_deviation.resize(n);
        m_noiseLevel.resize(n);
        m_fits.resize(n);
        LayOutChemicalNoiseSegments(s.calibrator, static_cast<int>(n));
        for (const auto& peak : s.peaks)
            AddPattern(peak, options.resolution);
    }

    // The whole annotation's arithmetic; returns a checksum.
    double operator()() {
        const size_t n = m_work.size();
        std::copy(m_s.intensities.begin(), m_s.intensities.end(), m_work.begin());
        ChemicalNoise();
        MedianBaselineReference(m_settings.annotationSegments, m_work, m_deviation, m_baseline);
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
        for (const Pattern& g : m_patterns)
            chi += Deconvolve(g) + Fit(g);
        const double checksum = chi + static_cast<double>(maxima);
        benchmark::DoNotOptimize(checksum);
        return checksum;
    }

private:
    struct Pattern {
        size_t first = 0, last = 0;
        int size = 0;
        std::vector<double> centres, heights, spectrum;
        std::vector<size_t> lineFirst, lineLast; // each line's window
        double sigma = 0.0, tau = 0.0;
    };
    struct NoiseSegment {
        int start = 0, n = 0, q = 0;
    };

    // The smoothing's segments: from the first whole mass a quarter above the axis start to
    // two below its end, q nominal masses long (q the smallest power of two from 2 giving at
    // least 20 points), those that fit the data and carry their harmonic.
    void LayOutChemicalNoiseSegments(const VEXA::QUOR::CCalibrator& calibrator, int N) {
        const double m0 = calibrator.IndexToMass(0), mN = calibrator.IndexToMass(N - 1);
        double a = std::trunc(m0);
        while (a - 0.25 < m0)
            a += 1.0;
        const int K = static_cast<int>(std::trunc(mN) - 2.0 - a) + 1;
        std::vector<double> D(static_cast<size_t>(K));
        for (int j = 0; j < K; ++j)
            D[static_cast<size_t>(j)] = calibrator.MassToDIndex(a + j - 0.25);
        for (int j = 0; j < K; ++j) {
            const size_t at = static_cast<size_t>(std::min(j, K - 2));
            const double pj = D[at + 1] - D[at];
            int q = 2;
            while (q * pj < 20.0)
                q *= 2;
            const int length = static_cast<int>(std::floor(q * pj + 0.5));
            if (length + 1 > N || q > length / 2)
                continue;
            NoiseSegment segment;
            segment.start = std::clamp(
                static_cast<int>(std::floor(D[static_cast<size_t>(j)] + 0.5)), 0, N - length - 1);
            segment.n = length;
            segment.q = q;
            m_waves.Prepare(length);
            m_segments.push_back(segment);
        }
    }

    void AddPattern(const suite::test::PeptidePeak& peak, double resolution) {
        const std::vector<double>& masses = m_s.masses;
        Pattern g;
        g.sigma = peak.monoisotopicMass / resolution / 2.3548200450309493;
        g.tau = 0.5 * g.sigma;
        double largest = 0.0;
        for (const auto& line : peak.pattern)
            largest = std::max(largest, line.abundance);
        for (size_t k = 0; k < peak.pattern.size(); ++k)
            if (peak.pattern[k].abundance >= 0.01 * largest) {
                g.centres.push_back(peak.monoisotopicMass +
                                    static_cast<double>(k) * 1.0033 / peak.charge);
                g.heights.push_back(peak.pattern[k].abundance / largest);
            }
        if (g.centres.empty())
            return;
        const auto index = [&](double m) {
            return static_cast<size_t>(std::lower_bound(masses.begin(), masses.end(), m) -
                                       masses.begin());
        };
        for (double c : g.centres) {
            g.lineFirst.push_back(index(c - 6.0 * g.sigma));
            g.lineLast.push_back(index(c + 15.0 * g.tau + g.sigma * g.sigma / (2.0 * g.tau)));
        }
        g.first = index(g.centres.front() - 6.0 * g.sigma - 1.5);
        g.last = std::max(index(g.centres.back() + 6.0 * g.sigma + 0.5), g.first + 1);
        g.size = 32;
        while (g.size < static_cast<int>(g.last - g.first))
            g.size *= 2;
        // The pattern's own spectrum, which the deconvolution divides by.
        const TransformPlans::Plan& plan = m_plans.Of(g.size);
        std::fill(plan.in, plan.in + g.size, 0.0);
        for (size_t k = 0; k < g.centres.size(); ++k) {
            const size_t at = index(g.centres[k]);
            if (at >= g.first && at - g.first < static_cast<size_t>(g.size))
                plan.in[at - g.first] = g.heights[k];
        }
        fftw_execute(plan.forward);
        g.spectrum.assign(plan.out, plan.out + g.size);
        m_patterns.push_back(std::move(g));
    }

    void ChemicalNoise() {
        std::copy(m_work.begin(), m_work.end(), m_orig.begin());
        const double f = 1.0; // the annotation smooths without damping
        double history[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        size_t oldest = 0;
        for (const NoiseSegment& s : m_segments) {
            const double* in = m_orig.data() + s.start;
            double re = 0.0, im = 0.0;
            m_waves.Bin(in, s.n, s.q, re, im);
            const double amp = std::hypot(re, im) / std::sqrt(static_cast<double>(s.n));
            double mn = amp, mx = amp;
            for (double h : history)
                mn = std::min(mn, h), mx = std::max(mx, h);
            history[oldest] = amp;
            oldest = (oldest + 1) % 5;
            const double e = 1.5 * mn >= mx ? amp : std::min(1.2 * mn, amp);
            const double harmonic =
                amp == 0.0 ? f + (1.0 - 2.0 * f) * 0.98 : f + (1.0 - 2.0 * f) * 0.98 * e / amp;
            m_back.resize(std::max(m_back.size(), static_cast<size_t>(s.n)));
            m_waves.Back(in, s.n, s.q, f, harmonic, re, im, m_back.data());
            double largest = 0.0;
            for (size_t k = 0; k < static_cast<size_t>(s.n); ++k) {
                const size_t i = static_cast<size_t>(s.start) + k;
                const double value = m_back[k];
                const double out = std::fabs(f * m_orig[i] - value) >= 2.0 ? value : m_orig[i];
                largest = std::max(largest, std::fabs(out - m_orig[i]));
                m_work[i] = out;
            }
            std::fill(m_noiseLevel.begin() + s.start, m_noiseLevel.begin() + s.start + s.n,
                      largest);
        }
        benchmark::DoNotOptimize(m_noiseLevel.data());
    }

    double Deconvolve(const Pattern& g) {
        const TransformPlans::Plan& plan = m_plans.Of(g.size);
        const size_t size = static_cast<size_t>(g.size);
        for (size_t k = 0; k < size; ++k)
            plan.in[k] = g.first + k < g.last ? m_work[g.first + k] : m_work[g.last - 1];
        fftw_execute(plan.forward);
        const double* m = g.spectrum.data();
        double* z = plan.out;
        z[0] = z[0] / (m[0] + 1e-12);
        for (size_t k = 1; k < size / 2; ++k) {
            const double a = z[k], b = z[size - k], c = m[k], d = m[size - k];
            const double norm = c * c + d * d + 1e-12;
            z[k] = (a * c + b * d) / norm;
            z[size - k] = (b * c - a * d) / norm;
        }
        z[size / 2] = z[size / 2] / (m[size / 2] + 1e-12);
        fftw_execute(plan.backward);
        double best = plan.in[0];
        for (size_t k = 1; k < size; ++k)
            best = std::max(best, plan.in[k]);
        return best * 1e-30;
    }

    // Each line is evaluated where its terms are not negligible: from 6 sigma before it to
    // where the tail's exponent falls below -15 (15 tau + sigma^2 / 2 tau after it), as a
    // fit that skips zeros does.
    double Fit(const Pattern& g) {
        const double sigma = g.sigma, tau = g.tau, sigma2 = sigma * sigma, tau2 = tau * tau;
        const double zOffset = sigma2 / (2.0 * tau2), uOffset = sigma / tau;
        const double* x = m_s.masses.data();
        double chi = 0.0;
        for (int iteration = 0; iteration < 40; ++iteration) {
            const double shift = 1e-4 * iteration;
            std::fill(m_fits.begin() + static_cast<std::ptrdiff_t>(g.first),
                      m_fits.begin() + static_cast<std::ptrdiff_t>(g.last), 0.0);
            double dPosition = 0.0, dWidth = 0.0, dTail = 0.0;
            for (size_t k = 0; k < g.centres.size(); ++k) {
                const double c = g.centres[k] + shift, h = g.heights[k];
                for (size_t i = g.lineFirst[k]; i < g.lineLast[k]; ++i) {
                    const double d = x[i] - c;
                    const double Ephi =
                        std::exp(zOffset - d / tau) *
                        (1.0 + std::erf((d / sigma - uOffset) * 0.7071067811865476));
                    const double K = std::exp(-d * d / (2.0 * sigma2));
                    m_fits[i] += h * Ephi;
                    dPosition += h * (Ephi * sigma - tau * K);
                    dWidth += h * (Ephi * sigma2 * sigma - tau * (d * tau + sigma2) * K);
                    dTail += h * (K * sigma - Ephi * (tau2 + sigma2 - d * tau) / tau);
                }
            }
            for (size_t i = g.first; i < g.last; ++i) {
                const double r = m_work[i] - m_fits[i];
                chi += r * r;
            }
            chi += (dPosition * dWidth + dTail) * 1e-12;
        }
        return chi;
    }

    const suite::test::PeptideSpectrum& m_s;
    double m_noise;
    RoadSettings m_settings;
    TransformPlans m_plans;
    ChemicalNoiseWaves m_waves;
    std::vector<double> m_back;
    std::vector<NoiseSegment> m_segments;
    std::vector<Pattern> m_patterns;
    std::vector<double> m_work, m_orig, m_deviation, m_noiseLevel, m_fits;
    MedianBaselineScratch m_baseline;
};

// ---- the whole road ----

// The road as the road program runs it, stage by stage, on a sample analysis folder: open
// (both intensity files and one mass axis), smooth, subtract the baseline, find peaks,
// calibrate (the new mass axis), annotate, save (the processed intensities scaled to
// integers, and with them the folder's parameter and peak-list files, replaced as a save
// replaces them) and reopen (as open).
// What it writes goes to a scratch folder of its own.
class RoadReference {
public:
    enum Stage { Open, Smooth, Baseline, Find, Calibrate, Annotate, Save, Reopen, StageCount };
    static constexpr const char* kStageNames[StageCount] = {
        "open", "smooth", "baseline", "find", "calibrate", "annotate", "save", "reopen"};

    RoadReference(const suite::test::PeptideSpectrum& s,
                  const suite::test::PeptideSpectrumOptions& options, const std::string& folder,
                  const std::string& scratch)
        : m_settings(SettingsOf(s.masses)), m_constants(TofConstantsOf(s.calibrator)),
          m_smoothing(SavitzkyGolayWeights(m_settings.smoothingHalfWidth, false)),
          m_annotation(s, options), m_fid(folder + "/1/fid"), m_processed(folder + "/1/pdata/1/1r"),
          m_scratch(scratch) {
        platform::fs::CreateDirectories(scratch);
        for (const char* name : {"1/acqu", "1/acqus", "1/sptype", "1/pdata/1/proc",
                                 "1/pdata/1/procs", "1/pdata/1/peaklist.xml"}) {
            std::string text;
            platform::fs::ReadFile(folder + "/" + name, text);
            const std::string leaf =
                std::string(name).substr(std::string(name).find_last_of('/') + 1);
            m_texts.emplace_back(scratch + "/" + leaf, std::move(text));
        }
    }

    const RoadSettings& Settings() const { return m_settings; }

    // Runs the stages in order and adds each stage's seconds to `seconds`.
    void operator()(double (&seconds)[StageCount]) {
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now();
        const auto lap = [&](Stage stage) {
            const auto now = Clock::now();
            seconds[stage] += std::chrono::duration<double>(now - start).count();
            start = now;
        };
        OpenFolder();
        lap(Open);
        const std::vector<double>* input = &m_raw;
        for (int cycle = 0; cycle < m_settings.smoothingCycles; ++cycle) {
            SavitzkyGolayReference(m_smoothing, *input, m_y);
            input = &m_y;
        }
        benchmark::DoNotOptimize(m_y.data());
        lap(Smooth);
        MedianBaselineReference(m_settings.baselineSegments, m_y, m_deviation, m_baseline);
        lap(Baseline);
        benchmark::DoNotOptimize(
            StandardFinderReference(m_y, m_settings.finderHalfWidth, m_finder));
        lap(Find);
        TofMassAxisReference(m_constants, m_y.size(), m_masses);
        benchmark::DoNotOptimize(m_masses.data());
        lap(Calibrate);
        benchmark::DoNotOptimize(m_annotation());
        lap(Annotate);
        ScaleToIntegersReference(m_y, m_integers);
        m_files.assign(1, {m_scratch + "/1r",
                           std::string_view(reinterpret_cast<const char*>(m_integers.data()),
                                            4 * m_integers.size())});
        for (const auto& [path, text] : m_texts)
            m_files.emplace_back(path, text);
        ReplaceFilesReference(m_files, m_scratch);
        lap(Save);
        OpenFolder();
        lap(Reopen);
    }

private:
    void OpenFolder() {
        ReadIntensitiesReference(m_fid, 1.0, m_bytes, m_raw);
        ReadIntensitiesReference(m_processed, 0.25, m_bytes, m_y);
        TofMassAxisReference(m_constants, m_raw.size(), m_masses);
        benchmark::DoNotOptimize(m_masses.data());
        benchmark::DoNotOptimize(m_y.data());
    }

    RoadSettings m_settings;
    VEXA::QUOR::CTOFCalibrationConstants m_constants;
    SavitzkyGolayWindow m_smoothing;
    AnnotationReference m_annotation;
    std::string m_fid, m_processed, m_scratch, m_bytes;
    std::vector<std::pair<std::string, std::string>> m_texts; // the save's other files
    std::vector<std::pair<std::string, std::string_view>> m_files;
    std::vector<double> m_raw, m_y, m_deviation, m_masses;
    std::vector<int32_t> m_integers;
    MedianBaselineScratch m_baseline;
    FinderScratch m_finder;
};

} // namespace suite::bench

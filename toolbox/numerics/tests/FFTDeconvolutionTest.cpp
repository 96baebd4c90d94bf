// Deconvolutions of the FFT implementation and the facade's pattern deconvolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "toolbox/numerics/FFT.h"
#include "toolbox/numerics/FFTWImp.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/PeakShapes.h"

using namespace VEXA::QUOR;

namespace {

using Vec = std::vector<double>;

// (pattern * signal)_i = sum_j pattern_j signal_(i-j), indices modulo n.
Vec CircularConvolution(const Vec& pattern, const Vec& signal) {
    const size_t n = signal.size();
    Vec out(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            out[i] += pattern[j] * signal[(i + n - j) % n];
    return out;
}

Vec DeltaTrain(size_t n, const std::vector<std::pair<size_t, double>>& deltas) {
    Vec d(n, 0.0);
    for (const auto& [at, height] : deltas)
        d[at] = height;
    return d;
}

// A short decaying kernel: its spectrum stays at least 1 - 0.5 - 0.25 away from 0.
Vec Kernel(size_t n) {
    Vec p(n, 0.0);
    p[0] = 1.0;
    p[1] = 0.5;
    p[2] = 0.25;
    return p;
}

} // namespace

TEST(FFTDeconvolution, RecoversAConvolvedDeltaTrain) {
    for (size_t n : {64u, 75u}) {
        const Vec deltas = DeltaTrain(n, {{5, 10.0}, {20, 4.0}, {21, 7.0}, {50, 1.0}});
        const Vec pattern = Kernel(n);
        const Vec spectrum = CircularConvolution(pattern, deltas);
        CFFTWImp imp;
        Vec result;
        int error = 0;
        imp.Deconvolution(&spectrum, &pattern, &result, 0.0, error);
        ASSERT_EQ(error, 1);
        ASSERT_EQ(result.size(), n);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(result[i], deltas[i], 1e-10) << n << " " << i;
    }
}

TEST(FFTDeconvolution, SpectrumBySelfIsADeltaAndThresholdDropsLines) {
    const Vec spectrum{3, 1, 4, 1, 5, 9, 2, 6};
    CFFTWImp imp;
    Vec result(3, 7.0);
    int error = 0;
    imp.Deconvolution(&spectrum, &spectrum, &result, 0.0, error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(result.size(), 8u);
    EXPECT_NEAR(result[0], 1.0, 1e-12);
    for (size_t i = 1; i < 8; ++i)
        EXPECT_NEAR(result[i], 0.0, 1e-12);
    // A threshold above every line's modulus leaves no line to divide by: all zero.
    imp.Deconvolution(&spectrum, &spectrum, &result, 1e6, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(result, Vec(8, 0.0));
}

TEST(FFTDeconvolution, RefusesMissingAndMismatchedVectors) {
    CFFTWImp imp;
    const Vec spectrum{1, 2, 3, 4}, shorter{1, 2, 3};
    Vec result{42};
    int error = 0;
    imp.Deconvolution(&spectrum, &shorter, &result, 0.0, error);
    EXPECT_EQ(error, 2002);
    EXPECT_EQ(result, Vec{42});
    imp.Deconvolution(nullptr, &spectrum, &result, 0.0, error);
    EXPECT_EQ(error, 2001);
    imp.Deconvolution(&spectrum, &spectrum, nullptr, 0.0, error);
    EXPECT_EQ(error, 2001);
    imp.DeconvolutionLWPOS(&spectrum, nullptr, &result, 3, error);
    EXPECT_EQ(error, 2001);
    imp.DeconvolutionCGPOS(&spectrum, &spectrum, nullptr, 3, error);
    EXPECT_EQ(error, 2001);
    imp.DeconvolutionCGPOS(&spectrum, &shorter, &result, 3, error);
    EXPECT_EQ(error, 2002);
    const Vec one{1};
    imp.DeconvolutionLWPOS(&one, &one, &result, 3, error);
    EXPECT_EQ(error, 2002);
    EXPECT_EQ(result, Vec{42});
}

namespace {

// A spectrum whose data lie in the first half, on top of a level: the iterative methods
// lower it by its minimum over the first half and cut it after n/2 + 1 points.
struct IterativeCase {
    size_t n = 64;
    Vec deltas = DeltaTrain(64, {{4, 6.0}, {12, 3.0}, {13, 5.0}});
    Vec pattern = Kernel(64);
    Vec spectrum;
    IterativeCase() {
        spectrum = CircularConvolution(pattern, deltas);
        for (size_t i = 0; i <= n / 2; ++i)
            spectrum[i] += 2.0; // the level the minimum removes
    }
};

double MaxError(const Vec& a, const Vec& b) {
    double e = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        e = std::max(e, std::fabs(a[i] - b[i]));
    return e;
}

} // namespace

TEST(FFTDeconvolution, IterativeMethodsApproachTheNonNegativeSolutionAndKeepTheInput) {
    IterativeCase c;
    const Vec input = c.spectrum;
    CFFTWImp imp;
    Vec cg, lw;
    int error = 0;
    imp.DeconvolutionCGPOS(&c.spectrum, &c.pattern, &cg, 200, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(c.spectrum, input); // worked on a copy
    imp.DeconvolutionLWPOS(&c.spectrum, &c.pattern, &lw, 2000, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(c.spectrum, input);
    ASSERT_EQ(cg.size(), c.n);
    EXPECT_LT(MaxError(cg, c.deltas), 1e-3);
    EXPECT_LT(MaxError(lw, c.deltas), 1e-2);
    for (size_t i = 0; i < c.n; ++i) {
        EXPECT_GE(cg[i], 0.0);
        EXPECT_GE(lw[i], 0.0);
    }
    for (size_t i = c.n / 2 + 1; i < c.n; ++i)
        EXPECT_EQ(lw[i], 0.0); // Landweber leaves the second half at 0
    // More Landweber passes come closer.
    Vec fewer;
    imp.DeconvolutionLWPOS(&c.spectrum, &c.pattern, &fewer, 20, error);
    EXPECT_GT(MaxError(fewer, c.deltas), MaxError(lw, c.deltas));
}

TEST(FFTDeconvolution, LandweberWithZeroIterationsRunsOnePass) {
    IterativeCase c;
    CFFTWImp imp;
    Vec result;
    int error = 0;
    imp.DeconvolutionLWPOS(&c.spectrum, &c.pattern, &result, 0, error);
    ASSERT_EQ(error, 1);
    // One pass from 0: result_i = max(0, tau n (H^T g)_i) for i <= n/2, g the lowered and
    // cut spectrum, tau = 1 / (n max |P_k|^2).
    const size_t n = c.n, h = n / 2 + 1;
    Vec g(n, 0.0);
    for (size_t i = 0; i < h; ++i)
        g[i] = c.spectrum[i] - 2.0;
    double maxNorm = 0.0;
    for (size_t k = 0; k < h; ++k) {
        double re = 0.0, im = 0.0;
        for (size_t j = 0; j < n; ++j) {
            re += c.pattern[j] * std::cos(2.0 * M_PI * double(j * k) / double(n));
            im -= c.pattern[j] * std::sin(2.0 * M_PI * double(j * k) / double(n));
        }
        maxNorm = std::max(maxNorm, re * re + im * im);
    }
    for (size_t i = 0; i < n; ++i) {
        double correlation = 0.0;
        for (size_t j = 0; j < n; ++j)
            correlation += c.pattern[j] * g[(i + j) % n];
        const double expected = i < h ? std::max(0.0, correlation / maxNorm) : 0.0;
        EXPECT_NEAR(result[i], expected, 1e-10) << i;
    }
}

TEST(FFTDeconvolution, DegenerateInputsGiveNoUndefinedValues) {
    CFFTWImp imp;
    const Vec flat(32, 5.0), zero(32, 0.0), pattern = Kernel(32);
    Vec result;
    int error = 0;
    // A flat spectrum lowered by its minimum is zero: the estimate stays zero.
    imp.DeconvolutionCGPOS(&flat, &pattern, &result, 5, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(result, Vec(32, 0.0));
    // A pattern without spectral power gives no Landweber step size.
    imp.DeconvolutionLWPOS(&flat, &zero, &result, 5, error);
    EXPECT_EQ(error, 2003);
}

TEST(FFTPatternDeconvolution, StepTables) {
    using namespace PatternDeconvolutionSteps;
    // Five lines 10 points apart in 50 points: 5*10 + 20 > 50, so 3 remain.
    EXPECT_EQ(LineCount(5, 10.0, 50), 3);
    EXPECT_EQ(LineCount(2, 100.0, 50), 0);
    EXPECT_EQ(SmoothingPointWidth(31), 3);
    EXPECT_EQ(SmoothingPointWidth(32), 4);
    EXPECT_EQ(SmoothingPointWidth(80), 10);

    Vec v{1.0, -0.5, 3.0};
    SuppressRinging(v, 1, 1);                   // windows [0,1), [0,2), [1,3)
    EXPECT_DOUBLE_EQ(v[0], 1.0);                // window {1.0}: no undershoot
    EXPECT_DOUBLE_EQ(v[1], (-0.5 - 0.4) * 0.2); // its own minimum: -0.9, then -0.18
    EXPECT_DOUBLE_EQ(v[2], 3.0 - 0.8 * 0.18);   // sees the value already changed
    Vec w{1.0, -0.5};
    SuppressRinging(w, 2, 1);
    EXPECT_DOUBLE_EQ(w[0], 0.6);
    Vec untouched{-1.0, 2.0};
    SuppressRinging(untouched, 0, 3); // empty windows: the value itself is the minimum
    EXPECT_DOUBLE_EQ(untouched[0], -1.0 * 1.8 * 0.2 * 1.8 * 0.2 * 1.8 * 0.2);
    EXPECT_DOUBLE_EQ(untouched[1], 2.0);

    // Against the plain scan of every window, on ringing data and several widths.
    auto plain = [](Vec values, int W, int passes) {
        const int N = static_cast<int>(values.size());
        for (int pass = 0; pass < passes; ++pass)
            for (int i = 0; i < N; ++i) {
                const int from = std::max(0, i - W), to = std::min(i + W, N);
                double m = values[static_cast<size_t>(i)];
                if (from < to)
                    m = *std::min_element(values.begin() + from, values.begin() + to);
                double& d = values[static_cast<size_t>(i)];
                if (m < 0.0) {
                    d -= 0.8 * std::fabs(m);
                    if (d < 0.0)
                        d *= 0.2;
                }
            }
        return values;
    };
    Vec ringing(300);
    for (size_t i = 0; i < ringing.size(); ++i)
        ringing[i] = std::sin(0.37 * i) * std::exp(-0.01 * i) + 0.1 * std::cos(1.3 * i);
    for (int W : {1, 2, 7, 40, 400}) {
        Vec fast = ringing;
        SuppressRinging(fast, W, 3);
        EXPECT_EQ(fast, plain(ringing, W, 3)) << W;
    }
}

// The damping by the window minimum, straight from its definition: for each point in
// turn the smallest value of [i - W, i + W), values before i already damped.
Vec SuppressRingingByDefinition(Vec v, int W, int passes) {
    const int N = static_cast<int>(v.size());
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 0; i < N; ++i) {
            double m = v[size_t(i)];
            const int from = std::max(0, i - W), to = std::min(i + W, N);
            if (from < to)
                m = *std::min_element(v.begin() + from, v.begin() + to);
            if (m < 0.0) {
                v[size_t(i)] -= 0.8 * std::fabs(m);
                if (v[size_t(i)] < 0.0)
                    v[size_t(i)] *= 0.2;
            }
        }
    return v;
}

TEST(FFTPatternDeconvolution, RingingSuppressionEqualsWindowMinimumDefinition) {
    // Random ringing with runs of equal values (ties in the window minimum), falling and
    // rising stretches (long monotonic queues), windows from none to wider than the data.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(-40, 60);
    for (size_t n : {1u, 2u, 7u, 64u, 1000u}) {
        Vec v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = i % 97 < 30 ? 0.25 * level(random)
                               : (i % 97 < 60 ? 50.0 - double(i % 97) : double(i % 97) - 80.0);
        // And with an infinite value in it (minima from the running queues).
        Vec infinite = v;
        infinite[n / 2] = n % 2 ? -INFINITY : INFINITY;
        for (const Vec& series : {v, infinite})
            for (int W : {0, 1, 2, 3, 8, 31, 200, 5000})
                for (int passes : {1, 4}) {
                    Vec fast = series;
                    PatternDeconvolutionSteps::SuppressRinging(fast, W, passes);
                    const Vec slow = SuppressRingingByDefinition(series, W, passes);
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_EQ(fast[i], slow[i])
                            << "n " << n << " W " << W << " passes " << passes << " i " << i;
                }
    }
}

namespace {

// Isotope patterns of Gaussian lines (standard deviation 2 points) whose first lines lie
// at the given positions.
Vec PatternSpectrum(size_t n, const Vec& firstLines, const Vec& heights, double spacing) {
    Vec y(n, 0.0);
    for (double first : firstLines)
        for (size_t l = 0; l < heights.size(); ++l) {
            const double centre = first + double(l) * spacing;
            for (size_t i = 0; i < n; ++i) {
                const double d = double(i) - centre;
                y[i] += 100.0 * heights[l] * std::exp(-d * d / 8.0);
            }
        }
    return y;
}

size_t ArgMax(const Vec& v, size_t from, size_t to) {
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (v[i] > v[best])
            best = i;
    return best;
}

} // namespace

TEST(FFTPatternDeconvolution, PeaksStandAtTheFirstLineOfTheirPattern) {
    const Vec heights{1.0, 0.8, 0.4};
    const double pointsPerMassUnit = 24.0;
    const int charge = 2; // lines 12 points apart
    const Vec spectrum = PatternSpectrum(400, {100.0, 260.0}, heights, 12.0);
    CFFT fft;
    Vec result;
    int error = 0;
    fft.PatternDeconvolution(&spectrum, &heights, &result, pointsPerMassUnit, charge, error, 2.0, 2,
                             4, 0.5);
    EXPECT_EQ(fft.GetErrCode(), 1);
    EXPECT_EQ(error, 1);
    ASSERT_EQ(result.size(), spectrum.size());
    const size_t first = ArgMax(result, 50, 180), second = ArgMax(result, 200, 350);
    EXPECT_NEAR(double(first), 100.0, 2.0);
    EXPECT_NEAR(double(second), 260.0, 2.0);
    // The later lines of each pattern are deconvolved away.
    EXPECT_LT(result[112], 0.3 * result[first]);
    EXPECT_LT(result[124], 0.3 * result[first]);
}

TEST(FFTPatternDeconvolution, WithoutSmoothingOrSuppressionAndWithoutAResultVector) {
    const Vec heights{1.0};
    const Vec spectrum = PatternSpectrum(200, {80.0}, heights, 10.0);
    CFFT fft;
    int error = 0;
    fft.PatternDeconvolution(&spectrum, &heights, nullptr, 10.0, 1, error, 0.8, 0, 0, 0.5);
    EXPECT_EQ(fft.GetErrCode(), 1);
    EXPECT_EQ(error, 1);
    Vec result{1, 2, 3};
    fft.PatternDeconvolution(&spectrum, &heights, &result, 10.0, 1, error, 2.0, 0, 0, 0.5);
    ASSERT_EQ(result.size(), 200u);
    EXPECT_NEAR(double(ArgMax(result, 0, 200)), 80.0, 1.0);
}

TEST(FFTPatternDeconvolution, ShortAndUnsuitableInputs) {
    CFFT fft;
    int error = 0;
    const Vec heights{1.0, 0.5};
    // Fewer points than the pattern's start: the circular shift stays inside the buffer.
    for (size_t n : {1u, 3u, 7u, 9u}) {
        const Vec spectrum(n, 1.0);
        Vec result;
        fft.PatternDeconvolution(&spectrum, &heights, &result, 10.0, 1, error, 2.0, 2, 4, 0.5);
        ASSERT_EQ(result.size(), n);
        for (double v : result)
            EXPECT_TRUE(std::isfinite(v));
    }
    Vec result{5};
    const Vec spectrum(50, 1.0);
    fft.PatternDeconvolution(nullptr, &heights, &result, 10.0, 1, error, 2.0, 2, 4, 0.5);
    EXPECT_EQ(error, 2001);
    EXPECT_EQ(fft.GetErrCode(), 2001);
    fft.PatternDeconvolution(&spectrum, &heights, &result, 10.0, 0, error, 2.0, 2, 4, 0.5);
    EXPECT_EQ(error, 2002);
    fft.PatternDeconvolution(&spectrum, &heights, &result, 10.0, 1, error, 0.0, 2, 4, 0.5);
    EXPECT_EQ(error, 2002);
    const Vec empty;
    fft.PatternDeconvolution(&empty, &heights, &result, 10.0, 1, error, 2.0, 2, 4, 0.5);
    EXPECT_EQ(error, 2002);
    EXPECT_EQ(result, Vec{5});
}

namespace {

// The pattern deconvolution as it was composed: every line evaluated at every point of
// the axis, the smoothing filter over the whole buffer both times, then the shift.
Vec FormerPatternDeconvolution(const Vec& spectrum, const Vec& heights, double pointsPerMassUnit,
                               int charge, double lineWidth, int cycles, int passes,
                               double threshold) {
    const int n = static_cast<int>(spectrum.size());
    const int W = static_cast<int>(pointsPerMassUnit + 0.5);
    const int N = PaddedLength(n);
    const size_t Nz = static_cast<size_t>(N);
    Vec signal(Nz), axis(Nz), model(Nz, 0.0), deconvolved(Nz, 0.0);
    for (int i = 0; i < N; ++i) {
        axis[size_t(i)] = i;
        signal[size_t(i)] =
            i < n ? spectrum[size_t(i)]
                  : spectrum[size_t(n - 1)] +
                        double(i - n + 1) * (spectrum[0] - spectrum[size_t(n - 1)]) / n;
    }
    const double spacing = pointsPerMassUnit / charge;
    const int lines = PatternDeconvolutionSteps::LineCount(int(heights.size()), spacing, n);
    const CSpectrumFunction shapes(1u);
    for (int v = 0; v < lines; ++v)
        shapes.Gaussian(axis.data(), model.data(), N, 20 + v * spacing, lineWidth,
                        heights[size_t(v)], true, 0);
    CFFTWImp imp;
    int status = 0;
    imp.Deconvolution(&signal, &model, &deconvolved, threshold, status);
    CAutoCorrParameter smoothing;
    smoothing.Set_PointWidth(PatternDeconvolutionSteps::SmoothingPointWidth(W));
    smoothing.Set_Cycles(cycles);
    int error = 0;
    CFilterBase filter(CFilterBase::AUTOCORRELATION);
    filter.SetParameter(smoothing, error);
    filter.Filter(&axis, &deconvolved, error);
    deconvolved = SuppressRingingByDefinition(deconvolved, W, passes);
    filter.Filter(&axis, &deconvolved, error);
    Vec out(spectrum.size());
    for (int k = 0; k < n; ++k)
        out[size_t(k)] = deconvolved[size_t(((k - 20) % N + N) % N)];
    return out;
}

} // namespace

TEST(FFTPatternDeconvolution, SameNumbersAsEveryLineAtEveryPointAndWholeSmoothings) {
    struct Case {
        size_t n;
        Vec heights;
        double pointsPerMassUnit;
        int charge;
        double lineWidth;
        int cycles, passes;
    };
    const Vec pattern{0.6, 1.0, 0.7, 0.35, 0.13};
    const Case cases[] = {
        {4096, pattern, 100.0, 1, 2.0, 2, 4},            // the annotation's arguments
        {1024, pattern, 49.7, 2, 2.0, 2, 4},             // lines between points
        {1000, pattern, 24.0, 3, 0.8, 3, 1},             // the roots inside the cycles
        {300, {1.0, 0.8, 0.4}, 24.0, 2, 2.0, 4, 4},      // roots inside and after
        {256, {1.0}, 10.0, 1, 0.8, 0, 0},                // the candidate list's arguments
        {512, {1.0, -0.5, 0.3}, 30.0, 1, 2.0, 2, 4},     // a negative line
        {512, {1.0, INFINITY, 0.3}, 30.0, 1, 2.0, 2, 4}, // a line of no finite height
        {512, {}, 30.0, 1, 2.0, 2, 4},                   // no line at all
        {200, pattern, 100.0, 1, 40.0, 2, 4},            // lines wider than the buffer's tail
        {21, {1.0, 0.5}, 10.0, 1, 2.0, 2, 4},            // just past the pattern's start
        {19, {1.0, 0.5}, 10.0, 1, 2.0, 2, 4},            // shorter than the start
        {3, {1.0, 0.5}, 10.0, 1, 2.0, 2, 4},             // a buffer shorter than the start
    };
    CFFT fft;
    for (const Case& c : cases) {
        const Vec spectrum = PatternSpectrum(c.n, {c.n / 3.0, c.n / 2.0 + 7.3}, {1.0, 0.7, 0.2},
                                             c.pointsPerMassUnit / c.charge);
        Vec result;
        int error = 0;
        fft.PatternDeconvolution(&spectrum, &c.heights, &result, c.pointsPerMassUnit, c.charge,
                                 error, c.lineWidth, c.cycles, c.passes, 0.5);
        ASSERT_EQ(error, 1);
        const Vec former =
            FormerPatternDeconvolution(spectrum, c.heights, c.pointsPerMassUnit, c.charge,
                                       c.lineWidth, c.cycles, c.passes, 0.5);
        ASSERT_EQ(result.size(), former.size());
        for (size_t i = 0; i < result.size(); ++i)
            ASSERT_EQ(std::memcmp(&result[i], &former[i], sizeof(double)), 0)
                << "n " << c.n << " lines " << c.heights.size() << " width " << c.lineWidth << " i "
                << i << ": " << result[i] << " against " << former[i];
    }
}

TEST(FFTPatternDeconvolution, LineAddsTheGaussianWhereverItIsNotZero) {
    // Centres inside, on a point, beyond both ends; widths from narrow to wider than the
    // axis: the model equals the array form over every point, bit for bit.
    const CSpectrumFunction shapes(1u);
    for (double centre : {-300.0, -3.5, 0.0, 20.0, 517.25, 1023.0, 1500.0})
        for (double width : {1e-3, 0.8, 2.0, 40.0, 5000.0}) {
            const size_t N = 1024;
            Vec axis(N), every(N, 0.0), model(N, 0.0), scratch;
            for (size_t i = 0; i < N; ++i)
                axis[i] = double(i);
            shapes.Gaussian(axis.data(), every.data(), int(N), centre, width, 3.5, true, 0);
            PatternDeconvolutionSteps::AddLine(model, scratch, centre, width, 3.5);
            for (size_t i = 0; i < N; ++i)
                ASSERT_EQ(std::memcmp(&model[i], &every[i], sizeof(double)), 0)
                    << "centre " << centre << " width " << width << " i " << i;
        }
}

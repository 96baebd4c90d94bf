// Fourier smoothing (filter type 9) and chemical-noise smoothing (filter type 10) through
// the filter facade.
#include "toolbox/numerics/FourierSmoothingFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <deque>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/support/PeptideSpectrum.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FFT.h"
#include "toolbox/numerics/FFTPlanCache.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/Parallel.h"

using namespace VEXA::QUOR;

namespace {

using Vec = std::vector<double>;

int RunFilter(CFilterBase::E_FilterMode type, const CParameter& parameter, Vec& y) {
    int error = 0;
    CFilterBase filter(type, parameter, error);
    EXPECT_EQ(error, 1);
    filter.Filter(nullptr, &y, error);
    return error;
}

CFourierParameter Fourier(int width, int cutOff, int cycles = 1) {
    CFourierParameter p;
    EXPECT_TRUE(p.Set_FourierWidth(width));
    EXPECT_TRUE(p.Set_UpperCutOff(cutOff));
    EXPECT_TRUE(p.Set_Cycles(cycles));
    return p;
}

Vec Noisy(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    Vec y(n);
    for (size_t i = 0; i < n; ++i)
        y[i] = 50.0 + 20.0 * std::sin(0.02 * double(i)) + noise(random);
    return y;
}

void ExpectNear(const Vec& a, const Vec& b, double tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

// One window by a direct DFT: detrend, keep bins below the cut-off, transform back.
Vec DirectLowPass(const Vec& y, int cutOff) {
    const size_t L = y.size();
    const double base = y[0], slope = (y[L - 1] - y[0]) / double(L);
    Vec a(L);
    for (size_t k = 0; k < L; ++k)
        a[k] = y[k] - (base + double(k) * slope);
    std::vector<std::complex<double>> X(L);
    for (size_t k = 0; k < L; ++k)
        for (size_t j = 0; j < L; ++j)
            X[k] += a[j] * std::polar(1.0, -2.0 * std::numbers::pi * double(j * k % L) / double(L));
    Vec out(L);
    for (size_t j = 0; j < L; ++j) {
        std::complex<double> sum = 0.0;
        for (size_t k = 0; k < L; ++k) {
            const size_t bin = k <= L / 2 ? k : L - k;
            if (int(bin) < cutOff)
                sum +=
                    X[k] * std::polar(1.0, 2.0 * std::numbers::pi * double(j * k % L) / double(L));
        }
        out[j] = sum.real() / double(L) + base + double(j) * slope;
    }
    return out;
}

CCalibrator Linear(double offset, double slope) {
    CCalibrator calibrator(4);
    CLinearCalibrationConstants k;
    k.c0 = offset;
    k.c1 = slope;
    calibrator.SetCalibConstants(k);
    return calibrator;
}

CChemNoiseParameter ChemNoise(const CCalibrator& calibrator, double damping = 0.0, int width = 5) {
    CChemNoiseParameter p;
    EXPECT_TRUE(p.Set_Calibrator(calibrator));
    EXPECT_TRUE(p.Set_DataDamping(damping));
    EXPECT_TRUE(p.Set_DaAnalysisWidth(width));
    return p;
}

} // namespace

TEST(FourierSmoothing, OneWindowIsTheDirectLowPass) {
    // N <= FourierWidth: one window of N points with full weight.
    for (size_t n : {50u, 51u}) {
        const Vec input = Noisy(n, 1);
        for (int cutOff : {0, 3, 10}) {
            Vec y = input;
            EXPECT_EQ(RunFilter(CFilterBase::FOURIER_SMOOTH, Fourier(128, cutOff), y), 1);
            ExpectNear(y, DirectLowPass(input, cutOff), 1e-9);
        }
    }
    // Cut-off 0 leaves only the detrending line.
    Vec y = Noisy(40, 2);
    const double first = y[0], last = y[39];
    RunFilter(CFilterBase::FOURIER_SMOOTH, Fourier(128, 0), y);
    for (size_t k = 0; k < 40; ++k)
        EXPECT_NEAR(y[k], first + double(k) * (last - first) / 40.0, 1e-9);
}

TEST(FourierSmoothing, CrossFadedWindowsAddUpToTheInputWhenNothingIsCut) {
    // Cut-off floor(L/2)+1 removes nothing: every point's weights must sum to 1, also in
    // the last window, which is moved back to end at the last point.
    for (size_t n : {1000u, 128u, 129u, 300u}) {
        const Vec input = Noisy(n, 3);
        Vec y = input;
        EXPECT_EQ(RunFilter(CFilterBase::FOURIER_SMOOTH, Fourier(128, 65), y), 1);
        ExpectNear(y, input, 1e-9);
    }
    // Windows shorter than four points do not overlap; the last point still gets one.
    const Vec input{3, 1, 4, 1, 5};
    Vec y = input;
    EXPECT_EQ(RunFilter(CFilterBase::FOURIER_SMOOTH, Fourier(2, 2), y), 1);
    ExpectNear(y, input, 1e-12);
}

TEST(FourierSmoothing, LowPassRemovesNoiseAndKeepsTheSlowSignal) {
    const size_t n = 2000;
    Vec y = Noisy(n, 4);
    Vec clean(n);
    for (size_t i = 0; i < n; ++i)
        clean[i] = 50.0 + 20.0 * std::sin(0.02 * double(i));
    EXPECT_EQ(RunFilter(CFilterBase::FOURIER_SMOOTH, Fourier(128, 6, 2), y), 1);
    double before = 0.0, after = 0.0;
    const Vec noisy = Noisy(n, 4);
    for (size_t i = 0; i < n; ++i) {
        before += (noisy[i] - clean[i]) * (noisy[i] - clean[i]);
        after += (y[i] - clean[i]) * (y[i] - clean[i]);
    }
    EXPECT_LT(after, 0.2 * before);
}

TEST(FourierSmoothing, UnsuitableSettingsAreRefused) {
    const Vec input = Noisy(20, 5);
    struct Case {
        int width, cutOff, cycles;
        size_t n;
    };
    // cycles 0; N = 1; cut-off above floor(L/2)+1 (L limited to N = 20).
    for (const Case c : {Case{16, 5, 0, 20}, Case{16, 5, 1, 1}, Case{128, 12, 1, 20}}) {
        Vec y(input.begin(), input.begin() + long(c.n));
        const Vec before = y;
        EXPECT_EQ(RunFilter(CFilterBase::FOURIER_SMOOTH, Fourier(c.width, c.cutOff, c.cycles), y),
                  1902);
        EXPECT_EQ(y, before);
    }
    CFourierParameter p;
    EXPECT_FALSE(p.Set_FourierWidth(1));
    int error = 0;
    CFilterBase filter(CFilterBase::FOURIER_SMOOTH, p, error);
    filter.Filter(nullptr, nullptr, error);
    EXPECT_EQ(error, 1902);
}

TEST(ChemicalNoise, RefusalsWithoutCalibratorOrMassRange) {
    Vec y = Noisy(500, 6);
    const Vec input = y;
    CChemNoiseParameter none;
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, none, y), 1902);
    EXPECT_EQ(y, input);
    // Masses 100 .. 104.99: too few nominal masses for the analysis width; y stays damped.
    EXPECT_EQ(
        RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.01), 0.25), y),
        1902);
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_DOUBLE_EQ(y[i], 0.75 * input[i]);
    Vec empty;
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.01)), empty),
              1902);
}

namespace {

// 10 points per mass unit from mass 100: a level, a peak and a component that repeats
// once per mass unit.
struct ChemicalSpectrum {
    static constexpr size_t n = 3000;
    CCalibrator calibrator = Linear(100.0, 0.1);
    Vec level, periodic, y;
    ChemicalSpectrum() : level(n), periodic(n), y(n) {
        for (size_t i = 0; i < n; ++i) {
            const double mass = 100.0 + 0.1 * double(i);
            const double d = mass - 250.3;
            level[i] = 200.0 + 400.0 * std::exp(-d * d / (2.0 * 0.05 * 0.05));
            periodic[i] = 40.0 * std::cos(2.0 * std::numbers::pi * (mass - 100.0));
            y[i] = level[i] + periodic[i];
        }
    }
};

double Rms(const Vec& v, size_t from, size_t to) {
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += v[i] * v[i];
    return std::sqrt(s / double(to - from));
}

} // namespace

TEST(ChemicalNoise, TheOncePerMassUnitComponentIsReducedAndItsLevelReported) {
    ChemicalSpectrum s;
    Vec y = s.y;
    int error = 0;
    CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(s.calibrator), error);
    filter.Filter(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    Vec residual(s.n), before(s.n);
    for (size_t i = 0; i < s.n; ++i) {
        residual[i] = y[i] - s.level[i];
        before[i] = s.y[i] - s.level[i];
    }
    // After the warm-up over the first nominal masses the harmonic is steady and removed.
    EXPECT_LT(Rms(residual, 300, 2700), 0.15 * Rms(before, 300, 2700));
    // The peak keeps its height to within a tenth (its segments share the harmonic).
    EXPECT_NEAR(y[1503], s.level[1503], 60.0);
    CSmoothingResult result;
    filter.GetResult(result, error);
    EXPECT_EQ(error, 1);
    const Vec noise = result.Get_NoiseLevel();
    ASSERT_EQ(noise.size(), s.n);
    EXPECT_EQ(noise[0], 0.0); // below the first nominal mass
    for (size_t i = 600; i < 2400; i += 50) {
        if (i > 1400 && i < 1600)
            continue; // the peak at index 1503 adds to the harmonic of its segments
        EXPECT_GT(noise[i], 30.0) << i;
        EXPECT_LT(noise[i], 45.0) << i;
    }
}

// A caller that reads only the smoothed series gets the same values and no noise level;
// the setting is the parameter's, so the next filter makes its level again.
TEST(ChemicalNoise, WithoutTheNoiseLevelTheSmoothedSeriesIsTheSame) {
    ChemicalSpectrum s;
    const auto run = [&](Vec& y, bool noiseLevelWanted) {
        int error = 0;
        CChemNoiseParameter p = ChemNoise(s.calibrator);
        p.Set_NoiseLevelWanted(noiseLevelWanted);
        CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH, p, error);
        filter.Filter(nullptr, &y, error);
        EXPECT_EQ(error, 1);
        CSmoothingResult result;
        filter.GetResult(result, error);
        return result.Get_NoiseLevel();
    };
    Vec with = s.y, without = s.y, after = s.y;
    EXPECT_EQ(run(with, true).size(), s.n);
    EXPECT_TRUE(run(without, false).empty());
    EXPECT_EQ(without, with);
    EXPECT_EQ(run(after, true).size(), s.n);
}

TEST(ChemicalNoise, FullDampingReturnsTheChemicalNoiseItself) {
    ChemicalSpectrum s;
    Vec y = s.y;
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(s.calibrator, 1.0), y), 1);
    Vec difference(s.n);
    for (size_t i = 0; i < s.n; ++i)
        difference[i] = y[i] - 0.98 * s.periodic[i];
    // Away from the peak, whose segments carry its share of the harmonic.
    EXPECT_LT(Rms(difference, 600, 1400), 0.1 * Rms(s.periodic, 600, 1400));
    EXPECT_LT(Rms(difference, 1600, 2400), 0.1 * Rms(s.periodic, 1600, 2400));
    EXPECT_EQ(y[0], 0.0); // outside every segment: the damped input
}

TEST(ChemicalNoise, ConstantSeriesIsUnchangedWithZeroNoise) {
    Vec y(3000, 123.0);
    int error = 0;
    CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.1)), error);
    filter.Filter(nullptr, &y, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(y, Vec(3000, 123.0));
    CSmoothingResult result;
    filter.GetResult(result, error);
    EXPECT_EQ(result.Get_NoiseLevel(), Vec(3000, 0.0));
}

TEST(ChemicalNoise, SegmentsThatDoNotFitAreLeftOut) {
    // About 1.1 points per mass unit: a segment spans more points than the series has.
    Vec shortSeries = Noisy(17, 7);
    const Vec shortInput = shortSeries;
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.9), 0.0, 2),
                        shortSeries),
              1);
    EXPECT_EQ(shortSeries, shortInput);
    // About 1.4 points per mass unit: the harmonic lies above the highest frequency the
    // points can carry.
    Vec sparse = Noisy(2000, 8);
    const Vec sparseInput = sparse;
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.7)), sparse),
              1);
    EXPECT_EQ(sparse, sparseInput);
}

// Eight strong lines one mass unit apart (overlapping isotope envelopes) make the
// harmonic steady for a few nominal masses; an isotope pattern 25 mass units later, in
// noise whose harmonic is never steady, must keep its lines. Carried on unchanged, the
// envelopes' level was removed from the pattern's harmonic too: its lines lost a third
// of their height and the gaps between them rose to a third of it.
TEST(ChemicalNoise, ALevelFromSteadyEnvelopesIsNotRemovedFromAPatternFarAfterThem) {
    const CCalibrator calibrator = Linear(100.0, 0.02); // 50 points per mass unit
    const size_t n = 10000;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 10.0);
    Vec y(n);
    const auto line = [](double mass, double centre, double height) {
        const double d = (mass - centre) / 0.06;
        return height * std::exp(-0.5 * d * d);
    };
    const double pattern[] = {0.55, 1.0, 0.85, 0.5, 0.22};
    for (size_t i = 0; i < n; ++i) {
        const double mass = 100.0 + 0.02 * double(i);
        y[i] = 100.0 + noise(random);
        for (int k = 0; k < 8; ++k)
            y[i] += line(mass, 140.0 + k, 5000.0);
        for (int k = 0; k < 5; ++k)
            y[i] += line(mass, 172.0 + 1.0024 * k, 3000.0 * pattern[k]);
    }
    const Vec input = y;
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(calibrator), y), 1);
    const auto at = [](double mass) { return size_t(std::lround((mass - 100.0) / 0.02)); };
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const size_t top = at(172.0 + 1.0024 * k), gap = at(172.5 + 1.0024 * k);
        EXPECT_NEAR(y[top], input[top], 0.03 * 3000.0 * pattern[k]);
        EXPECT_NEAR(y[gap], input[gap], 0.03 * 3000.0);
    }
}

namespace {

// The chemical-noise smoothing as it was written first, on one core: the whole input
// copied, every point damped before the segments, each segment through the transform
// facade's split spectra. The filter must give these numbers bit for bit.
Vec ChemicalNoiseByWholeCopy(const CCalibrator& calibrator, double damping, int w, Vec& v) {
    const double f = 1.0 - damping;
    const int N = static_cast<int>(v.size());
    const Vec orig = v;
    for (double& value : v)
        value *= f;
    const double m0 = calibrator.IndexToMass(0), mN = calibrator.IndexToMass(N - 1);
    double a = std::trunc(m0);
    while (a - 0.25 < m0)
        a += 1.0;
    const double b = std::trunc(mN) - 2.0;
    double P = 0.0;
    EXPECT_EQ(calibrator.MassWidthToIndex((a - 0.25 + mN) / 2.0, 1.0, P), 1);
    const int K = static_cast<int>(b - a) + 1;
    Vec nominal(static_cast<size_t>(K)), D;
    for (int j = 0; j < K; ++j)
        nominal[size_t(j)] = a + j - 0.25;
    EXPECT_EQ(calibrator.MassToDIndex(nominal, D), 1);
    Vec noise(size_t(N), 0.0);
    std::deque<double> history(size_t(w), 0.0);
    int warmUp = 0;
    double lambda = 0.0;
    CFFT fft;
    for (int j = 0; j < K; ++j) {
        int start = static_cast<int>(std::floor(D[size_t(j)] + 0.5));
        double pj =
            j + 1 < K ? D[size_t(j + 1)] - D[size_t(j)] : D[size_t(K - 1)] - D[size_t(K - 2)];
        if (pj < 1.0)
            pj = P;
        int q = 2;
        while (q * pj < 20.0)
            q *= 2;
        const int n = static_cast<int>(std::floor(q * pj + 0.5));
        if (n + 1 > N || q > n / 2)
            continue;
        start = std::max(start, 0);
        if (start + n >= N)
            start = N - n - 1;
        const Vec in(orig.begin() + start, orig.begin() + start + n);
        Vec re, im, back;
        int error = 0;
        fft.RealForward(n, &in, &re, &im, error);
        EXPECT_EQ(error, 1);
        const double amp = std::hypot(re[size_t(q)], im[size_t(q)]) / std::sqrt(double(n));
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
            lambda = std::min(lambda, 1.2 * mn); // no level the recent history lacks
            e = std::min(amp, lambda);
        }
        const double harmonic =
            amp == 0.0 ? f + (1.0 - 2.0 * f) * 0.98 : f + (1.0 - 2.0 * f) * 0.98 * e / amp;
        for (size_t k = 0; k <= size_t(n) / 2; ++k) {
            const double factor = k == size_t(q) ? harmonic : f;
            re[k] *= factor;
            im[k] *= factor;
        }
        fft.RealBackward(n, &re, &im, &back, error);
        EXPECT_EQ(error, 1);
        double largest = 0.0;
        Vec out(static_cast<size_t>(n));
        for (size_t k = 0; k < size_t(n); ++k) {
            const size_t i = size_t(start) + k;
            const double value = back[k] / n;
            out[k] = std::fabs(f * orig[i] - value) >= 2.0 ? value : orig[i];
            largest = std::max(largest, f < 1e-5 ? std::fabs(out[k]) : std::fabs(out[k] - orig[i]));
        }
        std::copy(out.begin(), out.end(), v.begin() + start);
        std::fill(noise.begin() + start, noise.begin() + start + n, largest);
    }
    return noise;
}

// The filter sums the one bin it reads instead of transforming: its values agree with the
// transforms' to rounding, relative to the series' largest value. (A point whose change lay
// at the 2.0 limit within that rounding could keep its input in one and not the other; these
// fixtures have none.)
void ExpectTransformsNumbers(const Vec& input, const Vec& y, const Vec& expected, const Vec& noise,
                             const Vec& expectedNoise) {
    ASSERT_EQ(y.size(), expected.size());
    ASSERT_EQ(noise.size(), expectedNoise.size());
    double largest = 0.0;
    for (double value : input)
        largest = std::max(largest, std::fabs(value));
    const double rounding = 1e-12 * largest;
    double worst = 0.0, worstNoise = 0.0;
    size_t beyond = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double d = std::fabs(y[i] - expected[i]);
        if (d > rounding)
            ++beyond;
        else
            worst = std::max(worst, d);
        worstNoise = std::max(worstNoise, std::fabs(noise[i] - expectedNoise[i]));
    }
    EXPECT_EQ(beyond, 0u) << "points on the other side of the limit";
    EXPECT_LE(worst, rounding);
    EXPECT_LE(worstNoise, rounding);
}

bool SameBits(const Vec& a, const Vec& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

TEST(ChemicalNoise, KeepsOnlyTheOverlapOfTheInputAndGivesTheWholeCopysNumbers) {
    // Time-of-flight axes: hundreds of segment lengths and several blocks of segments; a
    // sparse one whose high masses carry too few points per mass unit (the segments there
    // are left out, so their points keep the damped input); one whose segments double their
    // mass units near the end; the synthetic linear one.
    struct Case {
        const char* name;
        int points;
        double damping;
        int workers;
    };
    const Case cases[] = {
        {"tof", 100000, 0.0, 1},
        {"tof", 100000, 0.3, 4},
        {"tof", 100000, 1.0, 1},
        {"sparse tof", 5000, 0.0, 1},
        {"sparse tof", 5000, 0.5, 3},
        {"linear", 3000, 0.2, 1},
        // Below ten points per mass unit from the middle on: segments of four mass units
        // there, and the last one moved back to end inside the data.
        {"tof", 40000, 0.3, 2},
        // A million points: the low masses' blocks end at their number of lengths, not of
        // segments.
        {"tof", 1000000, 0.3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.points << " damping " << c.damping);
        CCalibrator calibrator = Linear(100.0, 0.1);
        Vec y = ChemicalSpectrum().y;
        if (std::string(c.name) != "linear") {
            suite::test::PeptideSpectrumOptions options;
            options.points = c.points;
            suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
            calibrator = s.calibrator;
            y = s.intensities;
            // With chemical noise that repeats once per mass unit, for the filter to remove.
            for (size_t i = 0; i < y.size(); ++i)
                y[i] += 30.0 * std::cos(2.0 * std::numbers::pi * s.masses[i]);
        }
        const Vec input = y;
        Vec expected = y;
        const Vec expectedNoise = ChemicalNoiseByWholeCopy(calibrator, c.damping, 5, expected);
        SetWorkerCount(c.workers);
        int error = 0;
        CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(calibrator, c.damping),
                           error);
        filter.Filter(nullptr, &y, error);
        SetWorkerCount(0);
        ASSERT_EQ(error, 1);
        CSmoothingResult result;
        filter.GetResult(result, error);
        ExpectTransformsNumbers(input, y, expected, result.Get_NoiseLevel(), expectedNoise);
        // Many points are changed, and some keep the (damped) input.
        size_t changed = 0, kept = 0;
        for (size_t i = 0; i < y.size(); ++i) {
            changed += y[i] != (1.0 - c.damping) * input[i];
            kept += y[i] == input[i] || y[i] == (1.0 - c.damping) * input[i];
        }
        EXPECT_GT(changed, y.size() / 10);
        EXPECT_GT(kept, 0u);
    }
}

// The filter makes no transform plans, whatever the release setting, and gives the same
// numbers bit for bit on one core and on several.
TEST(ChemicalNoise, MakesNoPlansAndGivesOneCoresNumbersOnSeveral) {
    suite::test::PeptideSpectrumOptions options;
    options.points = 100000;
    suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    Vec input = s.intensities;
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += 30.0 * std::cos(2.0 * std::numbers::pi * s.masses[i]);
    struct Outcome {
        Vec y, noise;
    };
    const auto run = [&](bool release, int workers) {
        struct Restore {
            ~Restore() {
                CChemicalNoiseSmoothImp::SetReleasePlansAtLastUse(false);
                SetWorkerCount(0);
            }
        } restore;
        CChemicalNoiseSmoothImp::SetReleasePlansAtLastUse(release);
        SetWorkerCount(workers);
        Outcome out{input, {}};
        int error = 0;
        CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(s.calibrator, 0.3), error);
        filter.Filter(nullptr, &out.y, error);
        EXPECT_EQ(error, 1);
        CSmoothingResult result;
        filter.GetResult(result, error);
        out.noise = result.Get_NoiseLevel();
        return out;
    };
    const long made = CFFTPlan::MadePlanCount();
    const Outcome released = run(true, 1);
    const Outcome releasedOnFour = run(true, 4);
    const Outcome kept = run(false, 1);
    const Outcome again = run(false, 3);
    EXPECT_EQ(CFFTPlan::MadePlanCount(), made);
    for (const Outcome* o : {&releasedOnFour, &kept, &again}) {
        EXPECT_TRUE(SameBits(o->y, released.y));
        EXPECT_TRUE(SameBits(o->noise, released.noise));
    }
    EXPECT_FALSE(SameBits(released.y, input)); // the filter did act
}

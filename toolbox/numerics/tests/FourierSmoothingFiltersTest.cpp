// Fourier smoothing (filter type 9) and chemical-noise smoothing (filter type 10) through
// the filter facade.
#include "toolbox/numerics/FourierSmoothingFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterBase.h"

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
                sum += X[k] * std::polar(1.0, 2.0 * std::numbers::pi * double(j * k % L) / double(L));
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

CChemNoiseParameter ChemNoise(const CCalibrator& calibrator, double damping = 0.0,
                              int width = 5) {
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
        EXPECT_EQ(RunFilter(CFilterBase::FOURIER_SMOOTH, Fourier(c.width, c.cutOff, c.cycles), y), 1902);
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
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.01), 0.25), y),
              1902);
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_DOUBLE_EQ(y[i], 0.75 * input[i]);
    Vec empty;
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.01)), empty), 1902);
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
    EXPECT_EQ(RunFilter(CFilterBase::CHEMICAL_NOISE_SMOOTH, ChemNoise(Linear(100.0, 0.7)), sparse), 1);
    EXPECT_EQ(sparse, sparseInput);
}

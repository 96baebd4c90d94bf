// The isotope-pattern models: values against direct sums and closed forms, derivatives
// against central finite differences, the amplitude fits and the window edges.
#include "toolbox/annotation/GaussPatternModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "toolbox/numerics/ErrorFunction.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/numerics/PeakShapes.h"

namespace VEXA::QUOR {
class CExpModGaussPatternV3Probe {
public:
    static double Exp(double x) { return CExpModGaussPatternV3::myExp(x); }
};
} // namespace VEXA::QUOR

using namespace VEXA::QUOR;

namespace {

using Vec = std::vector<double>;

// A segment of the spectrum with a pattern laid over it and the work arrays the models
// borrow.
struct Segment {
    Vec axis, y, relative, pattern;
    Vec work[5];
    Vec values, derivatives;

    Segment(int first, int points, Vec relativePositions, Vec intensities)
        : relative(std::move(relativePositions)), pattern(std::move(intensities)) {
        for (int j = 0; j < points; ++j)
            axis.push_back(first + j);
        y.assign(axis.size(), 0.0);
        for (Vec& w : work)
            w.assign(axis.size(), 0.0);
        values.assign(axis.size(), 0.0);
        derivatives.assign(3 * axis.size(), 0.0);
    }
    int n() const { return static_cast<int>(axis.size()); }
    int m() const { return static_cast<int>(pattern.size()); }

    std::unique_ptr<CGaussPattern> Make(int kind) {
        switch (kind) {
        case 0:
            return std::make_unique<CGaussPatternV3>(m(), n(), axis.data(), y.data(),
                                                     relative.data(), pattern, work[0], work[1],
                                                     work[2], work[3]);
        case 1:
            return std::make_unique<CGaussPatternV1>(m(), n(), axis.data(), y.data(),
                                                     relative.data(), pattern, work[0], work[1],
                                                     work[2]);
        case 2:
            return std::make_unique<CTraplinGaussPatternV2>(m(), n(), axis.data(), y.data(),
                                                            relative.data(), pattern, work[0],
                                                            work[1], work[2], work[3]);
        default:
            return std::make_unique<CExpModGaussPatternV3>(m(), n(), axis.data(), y.data(),
                                                           relative.data(), pattern, work[0],
                                                           work[1], work[2], work[3]);
        }
    }
    // Calls the model at a and returns its values (a receives the linear parameters).
    Vec Evaluate(CGaussPattern& model, double* a, int columns) {
        NLFITPAR fit{a, values.data(), derivatives.data(), columns};
        model.ValuesDerivatives(&fit);
        return values;
    }
};

// Direct sum of the Gaussian pattern with unit amplitude over every 6-sigma window.
Vec DirectGauss(const Segment& s, double position, double sigma) {
    Vec f(s.axis.size(), 0.0);
    for (size_t k = 0; k < s.pattern.size(); ++k)
        for (size_t j = 0; j < s.axis.size(); ++j) {
            const double t = std::fabs(s.axis[j] - position - s.relative[k]) / sigma;
            if (t < 6.0)
                f[j] += s.pattern[k] * std::exp(-t * t / 2.0);
        }
    return f;
}

// A noisy pattern in the data, so that the fitted amplitudes are well away from zero.
void FillData(Segment& s, double position, double sigma, double height, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.02 * height);
    const Vec f = DirectGauss(s, position, sigma);
    for (size_t j = 0; j < f.size(); ++j)
        s.y[j] = height * f[j] + noise(rng);
}

Segment PeptidePattern() {
    // Four isotope peaks 10 points apart (charge 1 at 10 points per Da).
    return Segment(200, 100, {0.0, 10.0, 20.0, 30.0}, {1.0, 0.8, 0.4, 0.15});
}

double MaxAbs(const Vec& v) {
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

} // namespace

// Derivatives of the amplitude-scaled model, the amplitude held at its value at the
// parameters: every analytic column against a central difference.
TEST(GaussPatternModels, AnalyticDerivativesAgreeWithCentralDifferences) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> where(215.0, 235.0), width(1.5, 4.0), tail(0.3, 2.0);
    for (int kind : {0, 1, 3}) {
        for (int trial = 0; trial < 6; ++trial) {
            Segment s = PeptidePattern();
            const double sigma = width(rng);
            const double position = where(rng);
            FillData(s, position + 0.7, sigma * 1.1, 100.0, 11u + trial);
            auto model = s.Make(kind);
            const bool emg = kind == 3;
            const int columns = emg ? 3 : 2;
            const int amplitudeSlot = emg ? 4 : 3;
            Vec a = {position, sigma, emg ? tail(rng) * sigma : 0.0, 0.0, 0.0};
            s.Evaluate(*model, a.data(), columns);
            const double amplitude = a[amplitudeSlot];
            ASSERT_GT(std::fabs(amplitude), 1.0);
            Vec analytic = s.derivatives;
            if (!emg) // the two-parameter routines apply amplitude / sigma
                for (double& d : analytic)
                    d *= amplitude / sigma;
            // The unit-amplitude shape at a with parameter i moved by h.
            auto shape = [&](int i, double h) {
                Vec b = a;
                b[i] += h;
                Vec v = s.Evaluate(*model, b.data(), columns);
                const double bAmplitude = b[amplitudeSlot];
                const double bOffset = kind == 1 ? b[2] : 0.0;
                for (double& x : v)
                    x = (x - bOffset) / bAmplitude;
                return v;
            };
            for (int i = 0; i < columns; ++i) {
                const double h = 1e-5 * (i == 0 ? 1.0 : a[i]);
                const Vec plus = shape(i, h), minus = shape(i, -h);
                Vec numeric(plus.size());
                for (size_t j = 0; j < plus.size(); ++j)
                    numeric[j] = amplitude * (plus[j] - minus[j]) / (2.0 * h);
                const double scale = MaxAbs(numeric);
                ASSERT_GT(scale, 0.0);
                for (size_t j = 0; j < numeric.size(); ++j) {
                    // Where the tailed model cuts its value to 0 (u < -5 for some peak), its
                    // analytic terms are not cut, so there is nothing to compare.
                    bool cut = false;
                    for (int k = 0; emg && k < s.m(); ++k)
                        cut = cut || ((s.axis[j] - a[0] - s.relative[k]) / a[1] - a[1] / a[2]) /
                                             std::sqrt(2.0) <
                                         -5.0;
                    if (cut)
                        continue;
                    ASSERT_NEAR(analytic[columns * j + i], numeric[j], 1e-5 * scale)
                        << "model " << kind << " column " << i << " point " << j;
                }
            }
        }
    }
}

// The ion-trap model differentiates by forward steps of its amplitude-fitted model: the
// positions by 0.001 index, sigma by the factor 1.001 (so that column is sigma times the
// derivative by sigma).
TEST(GaussPatternModels, TraplinDerivativesAreForwardDifferencesOfTheFittedModel) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> where(218.0, 232.0), width(1.5, 3.5), shift(-0.8, 0.8);
    for (int trial = 0; trial < 5; ++trial) {
        Segment s = PeptidePattern();
        const double sigma = width(rng);
        const double group = where(rng);
        FillData(s, group + 0.4, sigma, 80.0, 21u + trial);
        auto model = s.Make(2);
        Vec a = {group, sigma, group + shift(rng), 0.0, 0.0};
        s.Evaluate(*model, a.data(), 3);
        const Vec analytic = s.derivatives;
        EXPECT_EQ(a[3], 0.0);
        for (int i = 0; i < 3; ++i) {
            const double h = i == 1 ? 1e-6 * sigma : 1e-6;
            Vec b = a, c = a;
            b[i] += h;
            c[i] -= h;
            const Vec plus = s.Evaluate(*model, b.data(), 3);
            const Vec minus = s.Evaluate(*model, c.data(), 3);
            Vec numeric(plus.size());
            for (size_t j = 0; j < plus.size(); ++j)
                numeric[j] = (plus[j] - minus[j]) / (2.0 * h) * (i == 1 ? sigma : 1.0);
            const double scale = MaxAbs(numeric);
            ASSERT_GT(scale, 0.0);
            for (size_t j = 0; j < numeric.size(); ++j)
                ASSERT_NEAR(analytic[3 * j + i], numeric[j], 2e-3 * scale)
                    << "column " << i << " point " << j;
        }
    }
}

// Values: the Gaussian models against the direct window sum (also when the first peak's
// window begins far left of the segment, where a plain jump by the peak spacing would skip
// the start of the next window), the tailed model against the area-normalised EMG.
TEST(GaussPatternModels, ValuesMatchDirectSumsAndClosedForms) {
    for (double position : {225.3, 180.0, 150.5}) {
        Segment s = PeptidePattern();
        s.relative = {0.0, 25.0, 50.0, 75.0};
        const double sigma = 4.0;
        FillData(s, position, sigma, 50.0, 5u);
        auto model = s.Make(0);
        Vec a = {position, sigma, 0.0, 0.0};
        const Vec v = s.Evaluate(*model, a.data(), 2);
        const Vec f = DirectGauss(s, position, sigma);
        for (size_t j = 0; j < f.size(); ++j)
            ASSERT_NEAR(v[j], a[3] * f[j], 1e-12 * std::fabs(a[3])) << position << " " << j;
    }

    Segment s = PeptidePattern();
    FillData(s, 222.0, 2.0, 60.0, 9u);
    auto model = s.Make(3);
    const double sigma = 2.0, tau = 1.5;
    Vec a = {222.0, sigma, tau, 0.0, 0.0};
    const Vec v = s.Evaluate(*model, a.data(), 3);
    CSpectrumFunction emg(1u);
    for (int j = 0; j < s.n(); ++j) {
        double expected = 0.0;
        for (int k = 0; k < s.m(); ++k)
            expected +=
                s.pattern[k] * emg.EMGaussian(s.axis[j], 222.0 + s.relative[k], sigma, tau, 1.0);
        ASSERT_NEAR(v[j], a[4] * expected, 1e-9 * a[4]) << j;
    }
    // Far left of the first peak (u < -5) the value is exactly zero.
    EXPECT_EQ(v[0], 0.0);
}

TEST(GaussPatternModels, WindowEndsAtSixSigma) {
    // One peak at 210, sigma 1: the points 204 and 216 lie exactly 6 sigma away.
    Segment s(200, 21, {0.0}, {1.0});
    s.y.assign(s.axis.size(), 1.0);
    auto model = s.Make(0);
    Vec a = {210.0, 1.0, 0.0, 0.0};
    const Vec v = s.Evaluate(*model, a.data(), 2);
    EXPECT_EQ(v[4], 0.0);
    EXPECT_EQ(v[16], 0.0);
    EXPECT_GT(v[5], 0.0);
    EXPECT_GT(v[15], 0.0);
    EXPECT_EQ(s.derivatives[2 * 16], 0.0);
    EXPECT_EQ(s.derivatives[2 * 16 + 1], 0.0);
}

// The weighted amplitude of CGaussPatternV3: points of the first peak's window count four
// times; with no point in that window every weight is 1; with no point in any window
// amplitude and values are 0 (also for the tailed model).
TEST(GaussPatternModels, GaussV3AmplitudeWeighting) {
    auto weightedAmplitude = [](const Segment& s, const Vec& f, double firstCentre, double sigma) {
        double num = 0.0, den = 0.0;
        for (size_t j = 0; j < f.size(); ++j) {
            const double w = std::fabs(s.axis[j] - firstCentre) / sigma < 6.0 ? 4.0 : 1.0;
            num += w * f[j] * s.y[j];
            den += w * f[j] * f[j];
        }
        return num / den;
    };
    // Data that is not a scaled pattern, so that the weights matter.
    for (double position : {230.0, 180.0}) {
        Segment s = PeptidePattern();
        for (int j = 0; j < s.n(); ++j)
            s.y[j] = 10.0 + 0.3 * j;
        auto model = s.Make(0);
        Vec a = {position, 2.0, 0.0, 0.0};
        s.Evaluate(*model, a.data(), 2);
        const Vec f = DirectGauss(s, position, 2.0);
        EXPECT_NEAR(a[3], weightedAmplitude(s, f, position, 2.0), 1e-12 * std::fabs(a[3]))
            << position;
    }
    for (int kind : {0, 3}) {
        Segment s = PeptidePattern();
        s.y.assign(s.axis.size(), 5.0);
        auto model = s.Make(kind);
        Vec a = {900.0, 2.0, 1.0, 7.0, 7.0};
        const Vec v = s.Evaluate(*model, a.data(), kind == 0 ? 2 : 3);
        EXPECT_EQ(a[kind == 0 ? 3 : 4], 0.0);
        EXPECT_EQ(MaxAbs(v), 0.0);
    }
}

TEST(GaussPatternModels, GaussV1FitsOffsetAndAmplitude) {
    Segment s = PeptidePattern();
    const Vec f = DirectGauss(s, 221.5, 2.5);
    for (size_t j = 0; j < f.size(); ++j)
        s.y[j] = 3.0 + 5.0 * f[j];
    auto model = s.Make(1);
    Vec a = {221.5, 2.5, 0.0, 0.0};
    const Vec v = s.Evaluate(*model, a.data(), 2);
    EXPECT_NEAR(a[2], 3.0, 1e-10);
    EXPECT_NEAR(a[3], 5.0, 1e-10);
    for (size_t j = 0; j < f.size(); ++j)
        ASSERT_NEAR(v[j], s.y[j], 1e-10);
    // No pattern inside the segment: only the offset is determined, as the mean.
    Vec b = {900.0, 2.5, 0.0, 0.0};
    s.Evaluate(*model, b.data(), 2);
    double mean = 0.0;
    for (double y : s.y)
        mean += y / s.n();
    EXPECT_EQ(b[3], 0.0);
    EXPECT_NEAR(b[2], mean, 1e-12);
}

TEST(GaussPatternModels, TraplinValuesUseTheFirstPeakPositionOfItsOwn) {
    Segment s = PeptidePattern();
    const double group = 221.0, first = 220.2, sigma = 2.0;
    // Gaussians divided by sigma, the first at its own position.
    Vec f(s.axis.size(), 0.0);
    for (int k = 0; k < s.m(); ++k)
        for (int j = 0; j < s.n(); ++j) {
            const double t = (s.axis[j] - (k == 0 ? first : group) - s.relative[k]) / sigma;
            if (std::fabs(t) < 6.0)
                f[j] += s.pattern[k] * std::exp(-t * t / 2.0) / sigma;
        }
    for (size_t j = 0; j < f.size(); ++j)
        s.y[j] = 7.0 * f[j];
    auto model = s.Make(2);
    Vec a = {group, sigma, first, 1.0, 0.0};
    const Vec v = s.Evaluate(*model, a.data(), 3);
    EXPECT_NEAR(a[4], 7.0, 1e-12);
    EXPECT_EQ(a[3], 0.0);
    for (size_t j = 0; j < f.size(); ++j)
        ASSERT_NEAR(v[j], s.y[j], 1e-12);
    // No point in any window: amplitude 0.
    Vec b = {900.0, sigma, 900.0, 0.0, 0.0};
    EXPECT_EQ(MaxAbs(s.Evaluate(*model, b.data(), 3)), 0.0);
    EXPECT_EQ(b[4], 0.0);
}

TEST(GaussPatternModels, TailBelowOneHundredthOfSigmaIsEvaluatedAtThatLimit) {
    // A wide segment, so that the far right of the narrow-tailed peaks lies inside it.
    Segment s(0, 700, {0.0, 10.0}, {1.0, 0.5});
    for (int j = 0; j < s.n(); ++j)
        s.y[j] = 1.0 + 0.01 * j;
    auto model = s.Make(3);
    const double sigma = 2.0;
    Vec reference = {10.0, sigma, 0.01 * sigma, 0.0, 0.0};
    const Vec expected = s.Evaluate(*model, reference.data(), 3);
    // At tau = sigma / 100 the tailed shape is the Gaussian (moved by tau): the part left of
    // u = -5, where the plain product of E and Phi would be lost, is all of it. Unclamped,
    // tau = -1 would give a curve of negative values.
    ASSERT_GT(MaxAbs(expected), 0.0);
    for (int j = 0; j < s.n(); ++j) {
        const double t = (s.axis[j] - 10.0 - 0.01 * sigma) / sigma,
                     u = (s.axis[j] - 20.0 - 0.01 * sigma) / sigma;
        const double gauss = (std::exp(-0.5 * t * t) + 0.5 * std::exp(-0.5 * u * u)) /
                             (sigma * std::sqrt(2.0 * M_PI));
        ASSERT_NEAR(expected[j], reference[4] * gauss, 1e-3 * MaxAbs(expected)) << j;
    }
    for (double tau : {0.01 * sigma, 0.005 * sigma, 0.0, -1.0}) {
        Vec a = {10.0, sigma, tau, 0.0, 0.0};
        const Vec v = s.Evaluate(*model, a.data(), 3);
        EXPECT_EQ(a[2], tau);
        for (size_t j = 0; j < v.size(); ++j)
            ASSERT_EQ(v[j], expected[j]) << tau << " " << j;
        for (double d : s.derivatives)
            ASSERT_TRUE(std::isfinite(d));
    }
}

TEST(GaussPatternModels, RationalExponentialInsideItsRangeOrdinaryOutside) {
    using Probe = CExpModGaussPatternV3Probe;
    for (double x = 1e-6; x < 0.693; x += 0.0017) {
        EXPECT_NEAR(Probe::Exp(x) / std::exp(x), 1.0, 1e-9) << x;
        // Below 0 the form is used outside the range it was made for.
        EXPECT_NEAR(Probe::Exp(-x) / std::exp(-x), 1.0, 2e-5) << -x;
    }
    EXPECT_NEAR(Probe::Exp(-0.5), 0.6065, 1e-4);
    EXPECT_NEAR(Probe::Exp(0.5), 1.6487, 1e-4);
    // Where the rational form is not used the value is the ordinary one, bit for bit.
    for (double x : {0.0, -0.0, 0.693, -0.693, 0.7, -3.0, 20.0, -745.0, 710.0})
        EXPECT_EQ(Probe::Exp(x), std::exp(x)) << x;
    EXPECT_EQ(Probe::Exp(0.0), 1.0);
    EXPECT_TRUE(std::isnan(Probe::Exp(std::nan(""))));
}

namespace {

// The tailed model's sums point by point over every point left of each line's far tail,
// as the model added them before it passed over the points where every term is zero.
void TailedSumsEverywhere(const Segment& s, const double* a, Vec& F, Vec& D, Vec& S, Vec& T) {
    const double kSqrt2 = std::sqrt(2.0), kSqrtPi = std::sqrt(M_PI),
                 kSqrt2OverPi = std::sqrt(2.0 / M_PI);
    const int n = static_cast<int>(s.axis.size());
    F.assign(n, 0.0), D.assign(n, 0.0), S.assign(n, 0.0), T.assign(n, 0.0);
    const double position = a[0], sigma = a[1], tau = std::max(a[2], 0.01 * sigma);
    const double sigma2 = sigma * sigma, tau2 = tau * tau;
    const double zOffset = sigma2 / (2.0 * tau2), uOffset = sigma / tau;
    const double fScale = 1.0 / (2.0 * tau), tScale = 1.0 / (2.0 * tau2 * tau);
    const double sScale = 1.0 / (2.0 * kSqrtPi * tau2 * tau * sigma2),
                 dScale = 1.0 / (2.0 * kSqrtPi * tau2 * sigma);
    for (size_t k = 0; k < s.pattern.size(); ++k) {
        const double c = position + s.relative[k];
        const double b = s.pattern[k];
        for (int j = 0; j < n; ++j) {
            const double d = s.axis[j] - c;
            const double z = zOffset - d / tau;
            if (z <= -15.0) {
                if (s.axis[j] > c)
                    break;
                continue;
            }
            const double u = (d / sigma - uOffset) / kSqrt2;
            double phi = u < -5.0 ? 0.0 : (u > 5.0 ? 2.0 : 1.0 + myerf(u));
            if (!std::isfinite(phi))
                phi = u < 0.0 ? 0.0 : 2.0;
            const double e = -d * d / (2.0 * sigma2);
            // Left of u = -5 every term is a multiple of K, which is 0 below exp(-100).
            if (u < -5.0 && e < -100.0)
                continue;
            const double K = std::exp(e);
            // Left of u = -5, E * Phi as K * erfcx(-u), nothing where K is below exp(-30).
            const double Ephi = u < -5.0 ? (e > -30.0 ? K * myerfcx(-u) : 0.0)
                                         : (phi == 0.0 ? 0.0 : std::exp(z) * phi);
            const double termF = b * Ephi * fScale;
            const double termT =
                b * (kSqrt2OverPi * K * sigma - Ephi * (tau2 + sigma2 - d * tau) / tau) * tScale;
            const double termS =
                b * (kSqrtPi * Ephi * sigma2 * sigma - kSqrt2 * tau * (d * tau + sigma2) * K) *
                sScale;
            const double termD = b * (kSqrtPi * Ephi * sigma - kSqrt2 * tau * K) * dScale;
            if (std::isfinite(termF))
                F[j] += termF;
            if (std::isfinite(termT))
                T[j] += termT;
            if (std::isfinite(termS))
                S[j] += termS;
            if (std::isfinite(termD))
                D[j] += termD;
        }
    }
}

bool SameBits(const Vec& a, const Vec& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

// Passing over the points where every term of a line is zero, and summing only where the
// lines reach, leaves every value, derivative and the amplitude as adding those zeros did:
// narrow and wide lines, tails from the floor of a hundredth of sigma (phi 0 on both sides of
// a line) to several sigmas, charges 1 to 4 (lines closer than their tails reach), short and
// long segments, lines beyond the segment's ends, intensities that are not finite far from
// the lines, and the axes and parameters on which the ends are not bisected. Segments long
// enough to be cut into parts for several cores give the same bits on one core and on six.
TEST(GaussPatternModels, TailedModelSumsAreThoseOfEveryPointAdded) {
    enum class Data { Noise, NanAtEnds, InfAtStart, NanOnAxis, Falling };
    struct Case {
        double position, sigma, tau, spacing;
        int points;
        Data data;
    };
    const double nan = std::nan("");
    const Case cases[] = {{40.0, 1.5, 0.8, 50.0, 300, Data::Noise},
                          {40.0, 1.5, 0.001, 50.0, 300, Data::Noise},
                          {120.0, 0.7, 3.0, 50.0, 300, Data::Noise},
                          {-30.0, 4.0, 2.0, 50.0, 300, Data::Noise},
                          {260.0, 2.0, 0.5, 50.0, 300, Data::Noise},
                          {40.0, 0.02, 0.01, 50.0, 300, Data::Noise},
                          {900.0, 2.5, 2.5, 300.0, 3000, Data::Noise},
                          {900.0, 2.5, 5.0, 150.0, 3000, Data::Noise},
                          {900.0, 2.5, 1.2, 100.0, 3000, Data::Noise},
                          {900.0, 2.5, 0.02, 75.0, 3000, Data::Noise},
                          {900.0, 30.0, 60.0, 75.0, 3000, Data::Noise},
                          {-200.0, 3.0, 2.0, 300.0, 3000, Data::Noise},
                          {2990.0, 3.0, 2.0, 300.0, 3000, Data::Noise},
                          {5.0, 1.0, 1.0, 2.0, 7, Data::Noise},
                          {0.0, 1.0, 1.0, 2.0, 1, Data::Noise},
                          {900.0, 2.5, 2.5, 100.0, 3000, Data::NanAtEnds},
                          {900.0, 2.5, 2.5, 100.0, 3000, Data::InfAtStart},
                          {900.0, 2.5, 2.5, 100.0, 3000, Data::NanOnAxis},
                          {900.0, 2.5, 2.5, 100.0, 3000, Data::Falling},
                          {900.0, -2.5, 2.5, 100.0, 3000, Data::Noise},
                          {900.0, 2.5, -2.5, 100.0, 3000, Data::Noise},
                          {nan, 2.5, 2.5, 100.0, 3000, Data::Noise},
                          {900.0, nan, 2.5, 100.0, 3000, Data::Noise},
                          {900.0, 2.5, nan, 100.0, 3000, Data::Noise},
                          {9000.0, 25.0, 12.0, 3000.0, 20000, Data::Noise},
                          {9000.0, 2.5, 2.5, 1000.0, 20000, Data::Noise},
                          {9000.0, 2.5, 2.5, 1000.0, 20000, Data::NanAtEnds}};
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (const int workers : {1, 6})
        for (const Case& c : cases) {
            SetWorkerCount(workers);
            SCOPED_TRACE(testing::Message()
                         << c.position << " " << c.sigma << " " << c.tau << " " << c.spacing << " "
                         << c.points << " " << static_cast<int>(c.data) << " workers " << workers);
            Vec relative;
            for (int k = 0; k < 5; ++k)
                relative.push_back(k * c.spacing);
            Segment s(0, c.points, relative, {1.0, 0.8, 0.45, 0.2, 0.07});
            for (size_t j = 0; j < s.y.size(); ++j)
                s.y[j] = 100.0 * std::exp(-std::pow((j - c.position) / 3.0, 2)) + noise(random);
            if (c.data == Data::NanAtEnds)
                s.y.front() = s.y.back() = nan;
            if (c.data == Data::InfAtStart)
                s.y[1] = -HUGE_VAL;
            if (c.data == Data::NanOnAxis)
                s.axis[2] = nan;
            if (c.data == Data::Falling)
                std::swap(s.axis[0], s.axis[1]);
            // Stale sums of another call must not show through.
            for (Vec& w : s.work)
                std::fill(w.begin(), w.end(), 7.0);
            double a[5] = {c.position, c.sigma, c.tau, 0.0, 0.0};
            std::unique_ptr<CGaussPattern> model = s.Make(3);
            NLFITPAR fit{a, s.values.data(), s.derivatives.data(), 3};
            model->ValuesDerivatives(&fit);

            Vec F, D, S, T;
            TailedSumsEverywhere(s, a, F, D, S, T);
            double numerator = 0.0, denominator = 0.0;
            for (size_t j = 0; j < F.size(); ++j) {
                numerator += F[j] * s.y[j];
                denominator += F[j] * F[j];
            }
            const double amplitude =
                std::fabs(denominator) > 1e-100 ? numerator / denominator : 0.0;
            Vec values(F.size()), derivatives(3 * F.size());
            for (size_t j = 0; j < F.size(); ++j) {
                values[j] = amplitude * F[j];
                derivatives[3 * j] = amplitude * D[j];
                derivatives[3 * j + 1] = amplitude * S[j];
                derivatives[3 * j + 2] = amplitude * T[j];
            }
            EXPECT_EQ(std::memcmp(&a[4], &amplitude, sizeof amplitude), 0)
                << a[4] << " " << amplitude;
            EXPECT_TRUE(SameBits(values, Vec(s.values.begin(), s.values.begin() + F.size())));
            EXPECT_TRUE(SameBits(derivatives,
                                 Vec(s.derivatives.begin(), s.derivatives.begin() + 3 * F.size())));
            // The lines reach the segment (a tail at its floor leaves the sums at 0).
            if (c.data == Data::Noise && c.points >= 300 && std::isfinite(c.position) &&
                c.sigma > 0.0 && c.tau >= 0.1 * c.sigma) {
                EXPECT_GT(*std::max_element(F.begin(), F.end()), 0.0);
            }
        }
    SetWorkerCount(0);
}

// The Gaussian models' sums, window by window in blocks, are those of a walk over every
// point inside each line's six-sigma window, line by line, bit for bit: widths from a
// fraction of a point to tens of points, charges 1 to 4, windows longer than a block and
// beyond the segment's ends, segments of a few to thousands of points.
TEST(GaussPatternModels, GaussianSumsAreThoseOfEveryWindowPoint) {
    struct Case {
        double position, sigma, spacing;
        int points;
    };
    const Case cases[] = {{20.0, 0.3, 10.0, 100},     {20.0, 2.5, 10.0, 100},
                          {900.0, 35.0, 300.0, 3000}, {900.0, 35.0, 75.0, 3000},
                          {900.0, 8.0, 100.0, 3000},  {-40.0, 6.0, 30.0, 400},
                          {380.0, 6.0, 30.0, 400},    {2.0, 1.0, 2.0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.position << " " << c.sigma << " " << c.spacing << " " << c.points);
        Vec relative;
        for (int k = 0; k < 5; ++k)
            relative.push_back(k * c.spacing);
        const Vec pattern{1.0, 0.8, 0.45, 0.2, 0.07};
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(kind);
            Segment s(0, c.points, relative, pattern);
            for (size_t j = 0; j < s.y.size(); ++j)
                s.y[j] = 50.0 + std::sin(0.1 * j);
            const double first = c.position + 0.37;
            double a[5] = {c.position, c.sigma, first, 0.0, 0.0};
            std::unique_ptr<CGaussPattern> model = s.Make(kind);
            NLFITPAR fit{a, s.values.data(), s.derivatives.data(), kind == 2 ? 3 : 2};
            model->ValuesDerivatives(&fit);

            const int n = c.points;
            Vec f(n, 0.0), dp(n, 0.0), dw(n, 0.0), w(n, 1.0), g[4];
            for (Vec& v : g)
                v.assign(n, 0.0);
            const double sigma = c.sigma, inverseWidened = 1.0 / (1.001 * sigma);
            for (size_t k = 0; k < pattern.size(); ++k) {
                const double centre = (kind == 2 && k == 0 ? first : c.position) + relative[k];
                for (int j = 0; j < n; ++j) {
                    const double d = s.axis[j] - centre;
                    const double t = std::fabs(d) / sigma;
                    if (!(t < 6.0))
                        continue;
                    if (kind != 2) {
                        const double v = pattern[k] * std::exp(-t * t / 2.0);
                        f[j] += v;
                        dp[j] += v * (d / sigma);
                        dw[j] += v * t * t;
                        if (k == 0)
                            w[j] = 4.0;
                    } else {
                        const double height = pattern[k] / sigma;
                        const double base = height * std::exp(-t * t / 2.0);
                        const double ds = (d - 0.001) / sigma;
                        const double shifted = height * std::exp(-ds * ds / 2.0);
                        const double s2 = std::fabs(d) * inverseWidened;
                        g[0][j] += base;
                        g[1][j] += k >= 1 ? shifted : base;
                        g[2][j] += height * std::exp(-s2 * s2 / 2.0);
                        g[3][j] += k == 0 ? shifted : base;
                    }
                }
            }
            auto work = [&](int i) { return Vec(s.work[i].begin(), s.work[i].begin() + n); };
            if (kind == 2) {
                for (int i = 0; i < 4; ++i)
                    EXPECT_TRUE(SameBits(work(i), g[i])) << i;
            } else {
                EXPECT_TRUE(SameBits(work(0), f));
                EXPECT_TRUE(SameBits(work(1), dp));
                EXPECT_TRUE(SameBits(work(2), dw));
                if (kind == 0) {
                    EXPECT_TRUE(SameBits(work(3), w));
                }
            }
            EXPECT_GT(MaxAbs(work(0)), 0.0);
        }
    }
}

/*
 * Checks Gaussian and exponentially modified Gaussian (EMG) peak shapes, the maximum and width of
 * the latter, the scaled error function, the random generator and the synthetic noise. Expected
 * EMG values come from a separate closed form in long double, whose maximum and half-height points
 * are found by plain numerical search and compared with the library's over a shared table of
 * shapes. A CSpectrumFunction holds an error code, 1 after success, and a generator state that
 * moves on with every deviate drawn. The random and noise tests therefore depend on the seed and
 * on the order of calls.
 */
#include "toolbox/numerics/PeakShapes.h"
#include "toolbox/numerics/ErrorFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using VEXA::QUOR::CSpectrumFunction;

namespace {

// The EMG in extended precision straight from its closed form; long double keeps
// exp(sigma^2/(2 tau^2)) and erfc finite far beyond where double over- and underflows.
long double ReferenceEmg(long double x, long double x0, long double sigma, long double tau,
                         long double A) {
    // Needs sigma and tau above 0, and a long double with a wider exponent range than double. For
    // sigma 1 and tau 0.01 the exponent at the centre is 1 / 0.0002 = 5000, while exp in double
    // overflows above about 709.
    const long double d = x - x0;
    return A / (2 * tau) * expl(sigma * sigma / (2 * tau * tau) - d / tau) *
           erfcl((sigma / tau - d / sigma) / sqrtl(2.0L));
}

// Maximum of the reference by a dense scan and golden-section refinement.
void ReferenceMaximum(double x0, double sigma, double tau, double& position, double& height) {
    // The maximum of an EMG lies between x0 and x0 + tau, well inside this interval. For sigma =
    // tau = 1 the scan covers 8 units in steps of 0.0004.
    const double lo = x0 - 2 * sigma, hi = x0 + 3 * (sigma + tau);
    double best = lo;
    for (int i = 0; i <= 20000; ++i) {
        const double x = lo + (hi - lo) * i / 20000.0;
        if (ReferenceEmg(x, x0, sigma, tau, 1) > ReferenceEmg(best, x0, sigma, tau, 1))
            best = x;
    }
    // The curve has a single peak, so the true maximum lies within one scan step of the best
    // point, and this bracket holds it.
    double a = best - (hi - lo) / 20000.0, b = best + (hi - lo) / 20000.0;
    const double g = (std::sqrt(5.0) - 1) / 2;
    // Each round keeps about 0.618 of the bracket, on the side of the higher inner point. 200
    // rounds shrink it until the precision of the numbers is the limit, so no stopping test is
    // needed.
    for (int i = 0; i < 200; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (ReferenceEmg(c, x0, sigma, tau, 1) > ReferenceEmg(d, x0, sigma, tau, 1))
            b = d;
        else
            a = c;
    }
    position = 0.5 * (a + b);
    height = static_cast<double>(ReferenceEmg(position, x0, sigma, tau, 1));
}

// Half-height crossing of the reference by bisection between a point above and one below.
double ReferenceHalfPoint(double inside, double outside, double x0, double sigma, double tau,
                          double half) {
    // The first point must lie above half height and the second not above it. Either may be the
    // larger x, so the same loop finds the left and the right crossing. 200 halvings go beyond the
    // resolution of double.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (inside + outside);
        (ReferenceEmg(mid, x0, sigma, tau, 1) > half ? inside : outside) = mid;
    }
    return 0.5 * (inside + outside);
}

struct EmgShape {
    double sigma, tau;
};
// The ratio of tau to sigma runs from 0.01, almost a Gaussian, to 10000, almost a bare exponential
// decay, with different absolute widths in between.
const EmgShape kShapes[] = {{1, 1},    {1, 0.05},    {1, 0.01},  {1, 5},
                            {0.05, 1}, {0.2, 0.004}, {0.01, 100}};

} // namespace

TEST(GaussianTest, ValuesAndSevenSigmaCut) {
    const CSpectrumFunction f(1u);
    EXPECT_NEAR(f.Gaussian(1, 0, 1, 2, 0), 2 * std::exp(-0.5), 1e-15);
    EXPECT_NEAR(f.Gaussian(1, 0, 1, 2, 0), 1.2130613194252668, 1e-15);
    // Mode 1 cuts the curve to 0 beyond seven sigma, while mode 0 has no cut. With sigma 1, the
    // point 8 is outside and the point 7 is still inside.
    EXPECT_EQ(f.Gaussian(8, 0, 1, 2, 1), 0.0);
    EXPECT_GT(f.Gaussian(7, 0, 1, 2, 1), 0.0); // the cut is strict
    EXPECT_GT(f.Gaussian(8, 0, 1, 2, 0), 0.0);
    // At the centre the normalised curve has the height 1 / (2 * sqrt(2 pi)) = 0.1995 for sigma 2
    // and area 1, whatever the mode.
    for (int mode : {0, 1, 2})
        EXPECT_NEAR(f.NormGaussian(0, 0, 2, 1, mode), 0.19947114020071635, 1e-16);
}

TEST(GaussianTest, ArrayFormsFollowTheirMode) {
    const CSpectrumFunction f(1u);
    std::vector<double> x(41);
    for (int i = 0; i < 41; ++i)
        x[i] = -10 + 0.5 * i;
    auto run = [&](bool norm, bool add, int mode) {
        // Starting from 1 and not 0 lets the checks tell three outcomes apart: overwritten, added
        // to, and left alone.
        std::vector<double> y(x.size(), 1.0);
        if (norm)
            f.NormGaussian(x.data(), y.data(), 41, 0, 1, 3, add, mode);
        else
            f.Gaussian(x.data(), y.data(), 41, 0, 1, 3, add, mode);
        return y;
    };
    for (size_t i = 0; i < x.size(); ++i) {
        const double g = f.Gaussian(x[i], 0, 1, 3, 0);
        const double n = f.NormGaussian(x[i], 0, 1, 3, 0);
        // The grid hits 7 exactly, and there the array forms differ: writing keeps the value 3 *
        // exp(-24.5), about 7e-11, while adding leaves the point out. The tolerance of 1e-15 is
        // tight enough to see this.
        const bool inside = std::fabs(x[i]) < 7;
        EXPECT_NEAR(run(false, false, 0)[i], g, 1e-15);
        EXPECT_NEAR(run(false, true, 0)[i], 1 + g, 1e-15);
        EXPECT_NEAR(run(false, false, 1)[i], std::fabs(x[i]) > 7 ? 0.0 : g, 1e-15);
        EXPECT_NEAR(run(false, true, 1)[i], inside ? 1 + g : 1.0, 1e-15);
        EXPECT_EQ(run(false, false, 2)[i], 1.0) << "Gaussian ignores an unknown mode";
        EXPECT_NEAR(run(true, false, 2)[i], n, 1e-15) << "NormGaussian treats it as mode 0";
        EXPECT_NEAR(run(true, true, 1)[i], inside ? 1 + n : 1.0, 1e-15);
    }
}

TEST(GaussianTest, ArrayFormHasNoCutAndFollowsExpIntoUnderflow) {
    // Mode 0 keeps every tail value exp gives, down to the subnormal ones, and 0 only
    // where exp itself underflows (|z| about 38.6), also for a prefactor of any size.
    const CSpectrumFunction f(1u);
    std::vector<double> x;
    // Covers both signs over the range where exp(-z^2/2) first turns subnormal, near 37.6, and
    // then 0.
    for (double z = 36.0; z <= 41.0; z += 0.01) {
        x.push_back(z);
        x.push_back(-z);
    }
    const int count = static_cast<int>(x.size());
    for (double height : {1.0, 3.0, 1e300, -2.0}) {
        // Adding to zeros must give the same numbers as writing, so one expected value serves both
        // forms.
        std::vector<double> y(x.size()), added(x.size(), 0.0);
        f.Gaussian(x.data(), y.data(), count, 0.0, 1.0, height, false, 0);
        f.Gaussian(x.data(), added.data(), count, 0.0, 1.0, height, true, 0);
        bool sawSubnormal = false, sawZero = false;
        for (size_t i = 0; i < x.size(); ++i) {
            const double expected = height * std::exp(-0.5 * x[i] * x[i]);
            ASSERT_EQ(y[i], expected) << "height " << height << " at " << x[i];
            ASSERT_EQ(added[i], 0.0 + expected);
            sawSubnormal =
                sawSubnormal || (expected != 0.0 && std::fabs(expected) < 2.2250738585072014e-308);
            sawZero = sawZero || expected == 0.0;
        }
        // Holds for the height 1e300 too, because exp has already become 0 before it is multiplied
        // by the height.
        EXPECT_TRUE(sawZero);
        // Checked for height 1 alone: with 1e300, even the smallest subnormal value of exp gives a
        // product in the normal range.
        if (height == 1.0) {
            EXPECT_TRUE(sawSubnormal);
        }
    }
}

TEST(EmgTest, ValuesMatchClosedFormForEveryShape) {
    const CSpectrumFunction f(1u);
    for (const EmgShape& s : kShapes) {
        double maxPosition, maxHeight;
        ReferenceMaximum(3, s.sigma, s.tau, maxPosition, maxHeight);
        // Scales the grid with the shape: x runs from 4 to the left of the centre to 15 to the
        // right, in units of sigma + tau, so that narrow and wide peaks are both sampled from tail
        // to tail.
        for (double t = -8; t <= 30; t += 0.125) {
            const double x = 3 + t * (s.sigma + s.tau) / 2;
            const double expected = static_cast<double>(ReferenceEmg(x, 3, s.sigma, s.tau, 2));
            const double got = f.EMGaussian(x, 3, s.sigma, s.tau, 2, 0);
            // Exact to rounding, except in the far tails, which are cut to 0 where they are
            // about a millionth of the peak (maxHeight is that of unit area).
            if (got == 0.0)
                EXPECT_LT(expected, 2e-6 * 2 * maxHeight)
                    << "sigma " << s.sigma << " tau " << s.tau << " x " << x;
            else
                EXPECT_NEAR(got, expected, 1e-12 * expected)
                    << "sigma " << s.sigma << " tau " << s.tau << " x " << x;
        }
    }
}

TEST(EmgTest, NegligibleTauIsTheGaussianOfSameArea) {
    const CSpectrumFunction f(1u);
    std::vector<double> x(101);
    for (int i = 0; i < 101; ++i)
        x[i] = -5 + 0.1 * i;
    // Zero, a tau tiny against sigma, and a negative one all take the Gaussian path, so the
    // results must be equal to the last bit and not just close.
    for (double tau : {0.0, 1e-7, -1.0}) {
        std::vector<double> emg(x.size(), 0.5), gauss(x.size(), 0.5);
        f.EMGaussian(x.data(), emg.data(), 101, 0.3, 1, tau, 2, true, 0);
        f.NormGaussian(x.data(), gauss.data(), 101, 0.3, 1, 2, true, 0);
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(emg[i], gauss[i]);
            EXPECT_EQ(f.EMGaussian(x[i], 0.3, 1, tau, 2, 0), f.NormGaussian(x[i], 0.3, 1, 2, 0));
        }
    }
}

TEST(EmgTest, AreaIsOneAndArrayFormMatchesSingleValues) {
    const CSpectrumFunction f(1u);
    for (const EmgShape& s : {EmgShape{1, 1}, EmgShape{1, 0.05}, EmgShape{0.1, 2}}) {
        // Sums the curve from -10 sigma to about 10 sigma + 40 tau in steps of sigma / 200, some
        // 12000 points for sigma = tau = 1. The part cut from the tail, e^-15 or about 3e-7 of the
        // area, fits into the tolerance of 1e-6.
        const double step = s.sigma / 200;
        const int n = static_cast<int>((20 * s.sigma + 40 * s.tau) / step);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = -10 * s.sigma + i * step;
        // The 7 must vanish when the values are written, and the 1 must remain below them when
        // they are added.
        std::vector<double> written(n, 7.0), added(n, 1.0);
        f.EMGaussian(x.data(), written.data(), n, 0, s.sigma, s.tau, 1, false, 0);
        f.EMGaussian(x.data(), added.data(), n, 0, s.sigma, s.tau, 1, true, 0);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(written[i], f.EMGaussian(x[i], 0, s.sigma, s.tau, 1, 0));
            ASSERT_EQ(added[i], 1.0 + written[i]);
        }
        // The exponential tail is cut beyond 15 decay lengths (e^-15 of the area).
        EXPECT_NEAR(std::accumulate(written.begin(), written.end(), 0.0) * step, 1.0, 1e-6);
    }
    EXPECT_EQ(f.EMGaussian(-10, 0, 1, 1, 1, 0), 0.0); // far left tail cut off
}

TEST(EmgTest, DerivativeConditionChangesSignAtTheMaximum) {
    const CSpectrumFunction f(1u);
    for (const EmgShape& s : kShapes) {
        double position, height;
        ReferenceMaximum(0, s.sigma, s.tau, position, height);
        // A thousandth of the narrower width: close to the maximum, but far enough for the sign to
        // be clear. The condition is positive on the rising side and negative on the falling side.
        const double h = 1e-3 * (s.sigma < s.tau ? s.sigma : s.tau);
        EXPECT_GT(f.EMG_hfunc1(position - h, 0, s.sigma, s.tau), 0.0) << s.sigma << " " << s.tau;
        EXPECT_LT(f.EMG_hfunc1(position + h, 0, s.sigma, s.tau), 0.0) << s.sigma << " " << s.tau;
    }
}

TEST(EmgTest, MaximumMatchesNumericalMaximisation) {
    for (const EmgShape& s : kShapes) {
        CSpectrumFunction f(1u);
        double position = -99, height = -99;
        f.EMGMaximum(position, height, 0, s.sigma, s.tau, 1);
        ASSERT_EQ(f.GetErrorCode(), 1) << "sigma " << s.sigma << " tau " << s.tau;
        double refPosition, refHeight;
        ReferenceMaximum(0, s.sigma, s.tau, refPosition, refHeight);
        // The height may be held to a much tighter limit than the position because the curve is
        // flat at its top. For a peak of width about 1, a position off by 5e-5 changes the height
        // by only about 1e-9 of itself.
        EXPECT_NEAR(position, refPosition, 5e-5) << s.sigma << " " << s.tau;
        EXPECT_NEAR(height, refHeight, 1e-8 * refHeight) << s.sigma << " " << s.tau;
        // The reported height is exactly the curve's value at the reported position, so the two
        // outputs fit each other even where the position is slightly off.
        EXPECT_EQ(height, f.EMGaussian(position, 0, s.sigma, s.tau, 1, 0));
    }
}

TEST(EmgTest, SmallTauMaximumIsFoundNearCentrePlusTau) {
    // sigma 1, tau 0.05: a Gaussian shifted by about tau. Written as exp(u^2)*(1 - erf(u))
    // the derivative condition was 0 * inf here and the maximum was never bracketed.
    CSpectrumFunction f(1u);
    double position = 0, height = 0, fwhm = 0;
    f.EMGCharacteristics(position, height, fwhm, 10, 1, 0.05, 1);
    ASSERT_EQ(f.GetErrorCode(), 1);
    EXPECT_GT(position, 10.0);
    EXPECT_LT(position, 10.05);
    // With so small a tau, height and width stay near those of the plain Gaussian: 1 / sqrt(2 pi)
    // = 0.399 and 2.355 sigma.
    EXPECT_NEAR(height, 1 / std::sqrt(2 * M_PI), 2e-3);
    EXPECT_NEAR(fwhm, 2 * std::sqrt(2 * std::log(2.0)), 5e-3);
}

TEST(EmgTest, WidthMatchesReferenceHalfHeightPoints) {
    for (const EmgShape& s : kShapes) {
        CSpectrumFunction f(1u);
        double position, height, fwhm = -1;
        f.EMGCharacteristics(position, height, fwhm, 0, s.sigma, s.tau, 1);
        ASSERT_EQ(f.GetErrorCode(), 1) << s.sigma << " " << s.tau;
        double refPosition, refHeight;
        ReferenceMaximum(0, s.sigma, s.tau, refPosition, refHeight);
        // Both searches start at the maximum, which is above half height, and go outwards to
        // points far enough down the curve to lie below it. The right one allows for the longer
        // tail by including tau.
        const double left =
            ReferenceHalfPoint(refPosition, -5 * s.sigma, 0, s.sigma, s.tau, refHeight / 2);
        const double right = ReferenceHalfPoint(refPosition, refPosition + 10 * (s.sigma + s.tau),
                                                0, s.sigma, s.tau, refHeight / 2);
        EXPECT_NEAR(fwhm, right - left, 2e-6) << s.sigma << " " << s.tau;
    }
    CSpectrumFunction gauss(1u);
    double position, height, fwhm;
    // With tau 0 the area 3 and sigma 0.5 give a height of about 2.394 and a full width of about
    // 1.177 at the unmoved centre 4.
    gauss.EMGCharacteristics(position, height, fwhm, 4, 0.5, 0, 3); // Gaussian limit
    EXPECT_EQ(position, 4.0);
    EXPECT_NEAR(height, 3 / (0.5 * std::sqrt(2 * M_PI)), 1e-12);
    EXPECT_NEAR(fwhm, 2 * std::sqrt(2 * std::log(2.0)) * 0.5, 2e-6);
}

TEST(EmgTest, FailureIsReportedPerCallAndLeavesOutputs) {
    CSpectrumFunction f(1u);
    double position = 7, height = 8, fwhm = 9;
    // Covers zero, negative and NaN widths. The outputs start with distinct values, so a partial
    // write before the failure would show.
    for (double sigma : {0.0, -1.0, std::nan("")}) {
        f.EMGCharacteristics(position, height, fwhm, 0, sigma, 1, 1);
        EXPECT_EQ(f.GetErrorCode(), CSpectrumFunction::EMG_MAXIMUM_NOT_FOUND);
        EXPECT_EQ(position, 7);
        EXPECT_EQ(height, 8);
        EXPECT_EQ(fwhm, 9);
    }
    // A failure does not stick: the next shape is measured normally.
    f.EMGCharacteristics(position, height, fwhm, 0, 1, 1, 1);
    EXPECT_EQ(f.GetErrorCode(), 1);
    EXPECT_GT(position, 0.0);
    EXPECT_LT(position, 1.0);
    EXPECT_GT(fwhm, 2.0);
}

TEST(EmgTest, MaximumSearchEndsWhereItsToleranceIsBelowTheSpacingOfDoubles) {
    // Near 1e13 neighbouring doubles are 0.002 apart, forty times the search's fixed
    // tolerance: the search cannot meet it and must stop and say so.
    CSpectrumFunction f(1u);
    double position = 1, height = 2;
    f.EMGMaximum(position, height, 1e13, 1, 1, 1);
    EXPECT_EQ(f.GetErrorCode(), CSpectrumFunction::EMG_MAXIMUM_NOT_FOUND);
    EXPECT_EQ(position, 1);
    // The same object is used again after the failure, so this also shows that the error code is
    // set anew by the call.
    f.EMGMaximum(position, height, 1e9, 1, 1, 1); // spacing 1.2e-7: fine
    EXPECT_EQ(f.GetErrorCode(), 1);
    // The tolerance accepts an offset between 0.4 and 1.0 from the centre; a coarse check that the
    // search ended at the peak.
    EXPECT_NEAR(position - 1e9, 0.7, 0.3);
}

TEST(ErrorFunctionTest, ScaledComplementIsAccurateEverywhere) {
    // At x = 100 the factor exp(x^2) is e^10000, far outside double but still inside an 80-bit
    // long double. The product itself is an ordinary number there, about 0.0056, which is why the
    // scaled form exists.
    for (double x = -20; x <= 100; x += 0.37) {
        const long double expected = expl(static_cast<long double>(x) * x) * erfcl(x);
        EXPECT_NEAR(VEXA::QUOR::myerfcx(x), static_cast<double>(expected),
                    4e-15 * static_cast<double>(expected))
            << x;
    }
    // For large x the function approaches 1 / (x * sqrt(pi)); at 1e10 the next term of the series
    // is far below the precision of double.
    EXPECT_NEAR(VEXA::QUOR::myerfcx(1e10), 1 / (1e10 * std::sqrt(M_PI)), 1e-26);
    EXPECT_EQ(VEXA::QUOR::myerfcx(0), 1.0);
    // Near 2 * exp(900) the result is beyond the largest double, about e^709, and must come back
    // as infinity.
    EXPECT_TRUE(std::isinf(VEXA::QUOR::myerfcx(-30)));
    EXPECT_NEAR(VEXA::QUOR::myerf(0.5), 0.5204998778130465, 1e-16);
    EXPECT_NEAR(VEXA::QUOR::myerfc(3), 2.209049699858544e-05, 1e-20);
}

TEST(RandomTest, SequenceIsTheClassicCongruentialGenerator) {
    CSpectrumFunction f(0u);
    // From seed 0 the first step leaves just the increment 12345, which is then scaled by 2^-31
    // into the range from 0 to below 1.
    EXPECT_EQ(f.UniformRandom(), 12345 * std::ldexp(1.0, -31));
    f.SeedRandom(987654321u);
    uint64_t state = 987654321u;
    for (int i = 0; i < 1000; ++i) {
        // The state stays below 2^31, so the product stays below 2^62 and fits the 64-bit type.
        // The factor in the comparison below is 2^-31.
        state = (1103515245u * state + 12345u) % (1u << 31);
        ASSERT_EQ(f.UniformRandom(), state * 4.656612873077393e-10);
    }
    for (int i = 0; i < 1000; ++i) {
        const double v = f.UniformRandomPM1();
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 1.0);
    }
}

TEST(RandomTest, NormalDeviatesHaveUnitVariance) {
    CSpectrumFunction f(42u);
    double sum = 0, sum2 = 0;
    // With 200000 draws the standard error is about 0.0022 for the mean and 0.0032 for the mean
    // square, so 0.01 leaves about three of them as room. The fixed seed makes the outcome
    // repeatable.
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double v = f.NormalRandom();
        sum += v;
        sum2 += v * v;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sum2 / n, 1.0, 0.01);
}

TEST(NoiseTest, PassesRunInOrderWithFreshDeviates) {
    std::vector<double> data = {0.0, 4.0, 100.0, 2500.0};
    // Two generators with the same seed: one is used up by the call under test, the other replays
    // the same deviates for the expected values.
    CSpectrumFunction noisy(5u), deviates(5u);
    noisy.NoiseToData(data, 2.0, 0.1, 4.0);
    const std::vector<double> clean = {0.0, 4.0, 100.0, 2500.0};
    std::vector<double> expected = clean;
    // Counting noise comes first, with a standard deviation of sqrt(v / 4), so 25 for the value
    // 2500. The value 0 gets no noise but still uses up a deviate; skipping that draw would shift
    // all later ones.
    for (double& v : expected)
        v += deviates.NormalRandom() * std::sqrt(v / 4.0);
    // Each pass goes through all values before the next one starts. Doing all three steps value by
    // value would hand the deviates out in another order.
    for (double& v : expected)
        v += 2.0 * deviates.NormalRandom();
    // The proportional noise acts on values that already carry the two earlier kinds, so this pass
    // can't change places with them.
    for (double& v : expected)
        v *= 1 + 0.1 * deviates.NormalRandom();
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_DOUBLE_EQ(data[i], expected[i]);

    // A square root of a negative value would turn the data into NaN. The other two amplitudes are
    // 0, so the values must come back exactly as they went in.
    std::vector<double> negative = {-4.0, -1.0};
    CSpectrumFunction counting(5u);
    counting.NoiseToData(negative, 0, 0, 1.0); // no counting noise below zero
    EXPECT_EQ(negative[0], -4.0);
    EXPECT_EQ(negative[1], -1.0);
}

TEST(NoiseTest, GeneratedTestDataHaveThePeakAndTheNoiseLevel) {
    CSpectrumFunction f(3u);
    std::vector<double> x, y;
    // Mode 0 gives noise without a peak: 100000 points from 500 in steps of 0.02, with mean 0 and
    // standard deviation 10. The standard errors of both are about 0.03 or less, well inside the
    // limits of 0.2.
    f.GenTestData(x, y, 0);
    ASSERT_EQ(x.size(), 100000u);
    ASSERT_EQ(y.size(), 100000u);
    EXPECT_EQ(x[0], 500.0);
    EXPECT_NEAR(x[99999], 500 + 0.02 * 99999, 1e-8);
    double sum = 0, sum2 = 0;
    for (double v : y) {
        sum += v;
        sum2 += v * v;
    }
    EXPECT_NEAR(sum / y.size(), 0.0, 0.2);
    EXPECT_NEAR(std::sqrt(sum2 / y.size()), 10.0, 0.2);

    f.GenTestData(x, y, 1);
    // Noise can lift a neighbour above the true top, so the position may be off by 0.05, which is
    // two and a half grid steps. The height limit of 400 is four times the 10% noise on a peak of
    // 1000.
    const size_t top = static_cast<size_t>(std::max_element(y.begin(), y.end()) - y.begin());
    EXPECT_NEAR(x[top], 1250.0, 0.05);
    EXPECT_NEAR(y[top], 1000.0, 400.0); // 10% proportional noise plus constant noise
}

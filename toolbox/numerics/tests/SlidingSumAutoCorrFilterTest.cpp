/*
 * Checks the sliding sum derivative and the autocorrelation filter, both run through CFilterBase,
 * against results worked out separately in the test. The sliding sum is compared with a
 * brute-force sum over each window, the autocorrelation with closed forms and with a plain loop it
 * must match bit for bit. Small wrappers set the parameter, filter the caller's vector in place
 * and return the status, where 1 is success and 1902 a refused input. For the bitwise tests the
 * half widths are derived first and then given to the reference loop with the same generated
 * series.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/SlidingSumAutoCorrFilter.h"

using namespace VEXA::QUOR;

namespace {
// Sum of the next w minus the previous w points, ends repeated, by brute force.
std::vector<double> SlidingSumReference(const std::vector<double>& y, long w) {
    // Signed, because k - w drops below zero near the front; a size_t would wrap and the clamp to
    // 0 would not catch it.
    const long n = static_cast<long>(y.size());
    std::vector<double> d(y.size());
    for (long k = 0; k < n; ++k) {
        double s = 0.0;
        for (long j = k + 1; j <= k + w; ++j)
            s += y[static_cast<size_t>(std::min(j, n - 1))];
        for (long j = k - w; j <= k - 1; ++j)
            s -= y[static_cast<size_t>(std::max(j, 0L))];
        d[static_cast<size_t>(k)] = s;
    }
    return d;
}

// A width of 0 leaves the parameter's default in place. error starts at 0, a status no test
// expects, so a filter that reports nothing is noticed.
int SlidingSum(std::vector<double>& y, int width) {
    CSlidingSumParameter p;
    if (width > 0)
        p.Set_SummationWidth(width);
    int error = 0;
    CFilterBase filter(CFilterBase::SLIDING_SUM_DERIVATIVE, p, error);
    filter.Filter(nullptr, &y, error);
    return error;
}

// Zero cycles is a real setting and is passed on; only a negative count keeps the default.
int AutoCorr(std::vector<double>& y, int pointWidth, int cycles) {
    CAutoCorrParameter p;
    if (pointWidth > 0)
        p.Set_PointWidth(pointWidth);
    if (cycles >= 0)
        p.Set_Cycles(cycles);
    int error = 0;
    CFilterBase filter(CFilterBase::AUTOCORRELATION, p, error);
    filter.Filter(nullptr, &y, error);
    return error;
}
} // namespace

TEST(SlidingSum, MatchesBruteForceAndWidthRules) {
    std::vector<double> ramp(40);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double>(i);
    std::vector<double> y = ramp;
    ASSERT_EQ(SlidingSum(y, 3), 1);
    EXPECT_EQ(y, SlidingSumReference(ramp, 3));
    // At 20 the next three points give 21 + 22 + 23 = 66 and the previous three 17 + 18 + 19 = 54.
    EXPECT_EQ(y[20], 12.0); // w (w + 1) away from the ends
    // The repeated first point takes nothing off here: 1 + 2 + 3 - 0 = 6.
    EXPECT_LT(y[0], 12.0);

    std::vector<double> constant(30, 4.5);
    ASSERT_EQ(SlidingSum(constant, 5), 1);
    EXPECT_EQ(constant, std::vector<double>(30, 0.0));

    struct Case {
        size_t n;
        int width;
        // The width expected after limiting to the series: 60 asked on 100 points becomes 49. For
        // the single point the value is immaterial, since both sums repeat that point and cancel.
        long used;
    } cases[] = {{5, 4, 1}, {6, 0, 1}, {7, 0, 2}, {100, 60, 49}, {9, 8, 3}, {1, 3, 1}};
    for (const Case& c : cases) {
        std::vector<double> data(c.n);
        for (size_t i = 0; i < c.n; ++i)
            data[i] = std::sin(static_cast<double>(i)) * 10.0 + static_cast<double>(i % 3);
        std::vector<double> out = data;
        ASSERT_EQ(SlidingSum(out, c.width), 1);
        const std::vector<double> expected = SlidingSumReference(data, c.used);
        for (size_t i = 0; i < c.n; ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-9) << c.n << " " << i;
    }
    std::vector<double> empty;
    EXPECT_EQ(SlidingSum(empty, 3), 1);
}

TEST(AutoCorr, ClosedFormsAndRefusals) {
    std::vector<double> constant(25, 3.0);
    // Each sum is 6 * 3 = 18, the product over the divisor 18 * 3 / 6 = 9, and the root of one
    // cycle gives 3 again.
    ASSERT_EQ(AutoCorr(constant, 3, 1), 1);
    for (double v : constant)
        EXPECT_NEAR(v, 3.0, 1e-12);

    // Three cycles: eighth root of the eighth power.
    std::vector<double> three(25, 2.0);
    ASSERT_EQ(AutoCorr(three, 4, 3), 1);
    for (double v : three)
        EXPECT_NEAR(v, 2.0, 1e-12);

    const std::vector<double> mixed{-4, 2, -1, 8, 0, 3};
    std::vector<double> y = mixed;
    // With no cycles the offset is taken off and put back; whole numbers survive that exactly, so
    // equality is tested without a tolerance.
    ASSERT_EQ(AutoCorr(y, 2, 0), 1);
    EXPECT_EQ(y, mixed);

    std::vector<double> two{1.0, 2.0};
    EXPECT_EQ(AutoCorr(two, 2, 1), 1902);
    EXPECT_EQ(two, (std::vector<double>{1.0, 2.0}));

    // A single peak on a flat floor rises against its neighbourhood.
    std::vector<double> peak(41, 1.0);
    peak[20] = 5.0;
    // The centre counts twice in its own sum: (5 + 5 + 4 * 1) * 5 / 6 is about 11.67, whose root
    // is about 3.42, against 1 on the floor.
    ASSERT_EQ(AutoCorr(peak, 3, 1), 1);
    EXPECT_GT(peak[20], peak[10]);
}

TEST(AutoCorr, ShortDataAndDegenerateWidthsStayInside) {
    // Default point width 10 on 4 points: the first half width is limited to the data.
    std::vector<double> shortData{1.0, 4.0, 2.0, 3.0};
    ASSERT_EQ(AutoCorr(shortData, 0, 1), 1);
    for (double v : shortData)
        EXPECT_TRUE(std::isfinite(v));

    // Mass steps of 10 against a mass width of 0.35: half widths come out 0 and are
    // taken as 1, so no divisor is 0.
    CAutoCorrParameter p;
    // Masses two steps apart differ by 20, so 2 * 0.35 / 20 = 0.035 truncates to 0.
    CCalibrator cal(4);
    CLinearCalibrationConstants k;
    k.c0 = 100.0;
    k.c1 = 10.0;
    cal.SetCalibConstants(k);
    ASSERT_TRUE(p.Set_Calibrator(cal));
    int error = 0;
    CFilterBase filter(CFilterBase::AUTOCORRELATION, p, error);
    std::vector<double> y{2.0, 2.0, 2.0, 2.0, 2.0, 2.0};
    filter.Filter(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    for (double v : y)
        EXPECT_NEAR(v, 2.0, 1e-12);
}

namespace {

// The filter's former loop, point by point with its product and quotient at each sum, and
// every root taken: the arithmetic the filter must keep, given its half widths.
std::vector<double> AutoCorrFormer(std::vector<double> v, const std::vector<int>& w, int cycles) {
    const size_t n = v.size();
    double s = 0.0, sigma = 1.0;
    // Lifts a series with a negative minimum by twice its size, so -4 gives s = -8 and the new
    // minimum is 4. A minimum of 0 or more gives s = 0 and changes nothing.
    auto takeOffset = [&] {
        const double mn = *std::min_element(v.begin(), v.end());
        s = mn - std::fabs(mn);
        sigma = s >= 0.0 ? 1.0 : -1.0;
        for (double& value : v)
            value -= s;
    };
    takeOffset();
    std::vector<double> z;
    for (int c = 1; c <= cycles; ++c) {
        // The offset is squared along with the data so that the same root undoes both; sigma keeps
        // the sign that squaring loses.
        s = s * s;
        // The sums must read this cycle's input, while v is overwritten point by point.
        z = v;
        const size_t w0 = static_cast<size_t>(w[0]);
        double sum = 0.0;
        // The front part starts from twice the first w0 points and then slides forward; w0 is at
        // most n / 2, so w0 + i - 1 stays inside.
        for (size_t k = 0; k < w0; ++k)
            sum += z[k];
        sum *= 2.0;
        for (size_t i = 0; i < w0; ++i) {
            if (i > 0)
                sum += z[w0 + i - 1] - z[i - 1];
            v[i] = sum * z[i] / (2.0 * static_cast<double>(w0));
        }
        size_t vPrev = w0;
        double divisor = 2.0 * static_cast<double>(w0);
        size_t i = w0;
        // The bound moves with vPrev, so the middle part stops where the last half width used
        // would pass the end.
        for (; i < n - vPrev; ++i) {
            const size_t limit = std::min(i, n - i);
            const size_t vi = std::min(static_cast<size_t>(w[i]), limit);
            // The one-step update holds only between windows of equal half width; after a change,
            // or on entering the middle part, the sum is built anew.
            if (vi != vPrev || i == w0) {
                sum = 0.0;
                for (size_t k = 0; k < vi; ++k)
                    sum += z[i + k] + z[i - k];
            } else {
                sum += -z[i - vi] - z[i - 1] + z[i] + z[i + vi - 1];
            }
            vPrev = vi;
            divisor = 2.0 * static_cast<double>(w[i]);
            v[i] = sum * z[i] / divisor;
        }
        // The tail carries on with the last sum, half width and divisor. It may start again at the
        // last middle point, which is harmless to the indexing because z is untouched.
        for (size_t r = n - vPrev; r < n; ++r) {
            sum += z[r] - z[r - vPrev];
            v[r] = sum * z[r] / divisor;
        }
        // Three squarings make an eighth power. Squaring once more and taking the sixteenth root
        // gives the eighth root of the magnitude.
        if (c % 3 == 0) {
            s = sigma * std::pow(std::fabs(s), 1.0 / 8.0);
            for (double& value : v)
                value = std::pow(value * value, 1.0 / 16.0) + s;
            if (c < cycles)
                takeOffset();
        }
    }
    // One or two cycles are left since the last root: 5 cycles leave 2, so the power is 0.25. With
    // a multiple of three the loop has already taken the root.
    const int r = cycles % 3;
    if (r != 0 && cycles > 0) {
        const double power = std::pow(0.5, r);
        s = sigma * std::pow(std::fabs(s), power);
        for (double& value : v)
            value = std::pow(value * value, power / 2.0) + s;
    } else if (cycles <= 0) {
        for (double& value : v)
            value += s;
    }
    return v;
}

// Half widths as the filter derives them from a point width, or from a mass width over a
// calibrator's masses.
std::vector<int> PointHalfWidths(size_t n, int pointWidth) {
    std::vector<int> w(n, std::min(pointWidth, static_cast<int>(n)));
    // The first half width sizes the front part, so it is held to half the data: width 10 on 4
    // points gives 4 everywhere but 2 here.
    w[0] = std::min(w[0], static_cast<int>(n / 2));
    return w;
}

std::vector<int> MassHalfWidths(const CCalibrator& cal, size_t n, double massWidth) {
    std::vector<double> m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = cal.IndexToMass(static_cast<int>(i));
    std::vector<int> w(n);
    for (size_t i = 0; i < n; ++i) {
        // The ends have one neighbour only, so they use the two steps next to them; this needs at
        // least three points.
        const double delta =
            i == 0 ? m[2] - m[0] : (i == n - 1 ? m[n - 1] - m[n - 3] : m[i + 1] - m[i - 1]);
        const double raw = delta <= 1e-18 ? 5.0 : std::trunc(2.0 * massWidth / delta);
        // The negated test also sends a NaN to 1, and the cap at n comes before the cast so that
        // the int cannot overflow.
        w[i] = !(raw >= 1.0)
                   ? 1
                   : (raw >= static_cast<double>(n) ? static_cast<int>(n) : static_cast<int>(raw));
    }
    w[0] = std::min(w[0], static_cast<int>(n / 2));
    return w;
}

std::vector<double> Ringing(size_t n, unsigned seed) {
    std::vector<double> y(n);
    unsigned state = seed;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same series in each run.
        state = state * 1664525u + 1013904223u;
        y[i] = 40.0 * std::sin(0.37 * static_cast<double>(i)) +
               static_cast<double>(state >> 20) / 512.0 - 3.0;
    }
    return y;
}

bool SameBits(double a, double b) {
    // Stricter than ==, which takes 0.0 and -0.0 as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(AutoCorr, SumsThenProductsGiveTheFormerLoopsNumbers) {
    // Point widths from the smallest to wider than the data, cycles around the roots'
    // period of three, series down to the shortest, with negative stretches (offsets).
    for (size_t n : {3u, 4u, 5u, 8u, 21u, 64u, 1000u})
        for (int pointWidth : {2, 3, 5, 10, 600})
            for (int cycles : {0, 1, 2, 3, 4, 5, 6, 7}) {
                const std::vector<double> data =
                    Ringing(n, static_cast<unsigned>(n * 31 + pointWidth));
                std::vector<double> y = data;
                const double* const buffer = y.data();
                ASSERT_EQ(AutoCorr(y, pointWidth, cycles), 1);
                ASSERT_EQ(y.data(), buffer); // the caller's series keeps its buffer
                const std::vector<double> former =
                    AutoCorrFormer(data, PointHalfWidths(n, pointWidth), cycles);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(SameBits(y[i], former[i]))
                        << "n " << n << " width " << pointWidth << " cycles " << cycles << " i "
                        << i << ": " << y[i] << " against " << former[i];
            }

    // Half widths of a mass width: where 2 mw / step lies on a whole number, the rounding of
    // the masses changes the half width from point to point, so the middle part's sums
    // restart.
    CCalibrator cal(4);
    CLinearCalibrationConstants k;
    k.c0 = 1000.0;
    k.c1 = 0.01;
    cal.SetCalibConstants(k);
    // Nominally 2 * 0.05 / 0.02 = 5, but a quotient just below that truncates to 4. The assertion
    // makes sure that the restart is really exercised.
    const std::vector<int> varying = MassHalfWidths(cal, 2000, 0.05);
    ASSERT_GT(std::set<int>(varying.begin() + 1, varying.end()).size(), 1u);
    for (double massWidth : {0.05, 0.0333, 0.35})
        for (int cycles : {1, 2, 3}) {
            CAutoCorrParameter p;
            ASSERT_TRUE(p.Set_Calibrator(cal));
            p.Set_MassWidth(massWidth);
            p.Set_Cycles(cycles);
            int error = 0;
            CFilterBase filter(CFilterBase::AUTOCORRELATION, p, error);
            const std::vector<double> data = Ringing(2000, 5u);
            std::vector<double> y = data;
            filter.Filter(nullptr, &y, error);
            ASSERT_EQ(error, 1);
            const std::vector<double> former =
                AutoCorrFormer(data, MassHalfWidths(cal, data.size(), massWidth), cycles);
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_TRUE(SameBits(y[i], former[i]))
                    << "mass width " << massWidth << " cycles " << cycles << " i " << i;
        }
}

TEST(AutoCorr, SmoothFinishesTheKeptEndsAsTheFilterDoes) {
    for (int cycles : {0, 1, 2, 3, 4})
        for (size_t keepFront : {0u, 1u, 300u, 4000u})
            for (size_t keepBack : {0u, 20u, 4000u}) {
                const std::vector<double> data = Ringing(4096, 9u);
                CAutoCorrParameter p;
                p.Set_PointWidth(6);
                p.Set_Cycles(cycles);
                std::vector<double> filtered = data;
                ASSERT_EQ(AutoCorr(filtered, 6, cycles), 1);
                // The scratch vector comes in with stale contents of the wrong size, which must
                // not affect the result.
                std::vector<double> y = data, scratch{1.0, 2.0};
                int error = 0;
                CAutoCorrImp::Smooth(p, y, scratch, keepFront, keepBack, error);
                ASSERT_EQ(error, 1);
                for (size_t i = 0; i < y.size(); ++i) {
                    // Only the kept ends are compared; the points between are left open. Front and
                    // back of 4000 overlap on 4096 points, so there the whole series counts.
                    if (i < keepFront || i + keepBack >= y.size()) {
                        ASSERT_TRUE(SameBits(y[i], filtered[i]))
                            << "cycles " << cycles << " front " << keepFront << " back " << keepBack
                            << " i " << i;
                    }
                }
            }
    std::vector<double> two{1.0, 2.0}, scratch;
    int error = 0;
    CAutoCorrImp::Smooth(CAutoCorrParameter(), two, scratch, 2, 0, error);
    EXPECT_EQ(error, 1902);
    EXPECT_EQ(two, (std::vector<double>{1.0, 2.0}));
}

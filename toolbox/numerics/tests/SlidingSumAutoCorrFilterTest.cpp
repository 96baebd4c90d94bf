#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterBase.h"

using namespace VEXA::QUOR;

namespace {
// Sum of the next w minus the previous w points, ends repeated, by brute force.
std::vector<double> SlidingSumReference(const std::vector<double>& y, long w) {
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

int SlidingSum(std::vector<double>& y, int width) {
    CSlidingSumParameter p;
    if (width > 0)
        p.Set_SummationWidth(width);
    int error = 0;
    CFilterBase filter(CFilterBase::SLIDING_SUM_DERIVATIVE, p, error);
    filter.Filter(nullptr, &y, error);
    return error;
}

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
    EXPECT_EQ(y[20], 12.0); // w (w + 1) away from the ends
    EXPECT_LT(y[0], 12.0);

    std::vector<double> constant(30, 4.5);
    ASSERT_EQ(SlidingSum(constant, 5), 1);
    EXPECT_EQ(constant, std::vector<double>(30, 0.0));

    struct Case {
        size_t n;
        int width;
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
    ASSERT_EQ(AutoCorr(y, 2, 0), 1);
    EXPECT_EQ(y, mixed);

    std::vector<double> two{1.0, 2.0};
    EXPECT_EQ(AutoCorr(two, 2, 1), 1902);
    EXPECT_EQ(two, (std::vector<double>{1.0, 2.0}));

    // A single peak on a flat floor rises against its neighbourhood.
    std::vector<double> peak(41, 1.0);
    peak[20] = 5.0;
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

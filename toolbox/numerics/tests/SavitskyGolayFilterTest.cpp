#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/numerics/SavitskyGolayFilter.h"

using namespace VEXA::QUOR;

namespace {

// Independent reference: at every point, an explicit least-squares quadratic over the
// window of 2n+1 points that contains it (the first or last window near the ends),
// solved from the normal equations in long double, evaluated at the point.
std::vector<double> ReferencePass(const std::vector<double>& y, int n, bool derivative) {
    const long N = static_cast<long>(y.size());
    std::vector<double> out(y.size());
    for (long p = 0; p < N; ++p) {
        const long start = std::clamp(p - n, 0L, N - (2L * n + 1));
        const long double centre = start + n;
        long double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
        for (long k = start; k <= start + 2 * n; ++k) {
            const long double x = k - centre;
            long double xp = 1;
            for (int e = 0; e < 5; ++e) {
                s[e] += xp;
                if (e < 3)
                    t[e] += xp * y[static_cast<size_t>(k)];
                xp *= x;
            }
        }
        // Solve [s0 s1 s2; s1 s2 s3; s2 s3 s4] a = t by Cramer's rule.
        auto det3 = [](long double a, long double b, long double c, long double d, long double e,
                       long double f, long double g, long double h, long double i) {
            return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        };
        const long double D = det3(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
        const long double a0 = det3(t[0], s[1], s[2], t[1], s[2], s[3], t[2], s[3], s[4]) / D;
        const long double a1 = det3(s[0], t[0], s[2], s[1], t[1], s[3], s[2], t[2], s[4]) / D;
        const long double a2 = det3(s[0], s[1], t[0], s[1], s[2], t[1], s[2], s[3], t[2]) / D;
        const long double x = p - centre;
        out[static_cast<size_t>(p)] =
            static_cast<double>(derivative ? a1 + 2 * a2 * x : a0 + a1 * x + a2 * x * x);
    }
    return out;
}

std::vector<double> RandomSeries(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> y(count);
    for (double& v : y)
        v = u(rng);
    return y;
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    EXPECT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

int Smooth(std::vector<double>& y, int n, int cycles = 0) {
    CSavitskyGolayParameter p;
    EXPECT_TRUE(p.Set_SmoothingWidth(n));
    if (cycles > 0) {
        EXPECT_TRUE(p.Set_Cycles(cycles));
    }
    int error = 0;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH, p, error);
    EXPECT_EQ(error, 1);
    filter.Filter(nullptr, &y, error);
    return error;
}

int Derive(std::vector<double>& y, int n, int order) {
    CSGDerivativeParameter p;
    EXPECT_TRUE(p.Set_SmoothingWidth(n));
    EXPECT_TRUE(p.Set_Order(order));
    int error = 0;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, p, error);
    EXPECT_EQ(error, 1);
    filter.Filter(nullptr, &y, error);
    return error;
}

} // namespace

TEST(SavitskyGolay, CoefficientsForHalfWidthTwo) {
    CSavitskyGolayCoefficients smooth, slope;
    smooth.Compute(2, false, true);
    slope.Compute(2, true, true);
    const double centre[] = {-3, 12, 17, 12, -3}, edge[] = {31, 9, -3, -5, 3};
    const double dcentre[] = {-2, -1, 0, 1, 2};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(smooth.centre[k], centre[k] / 35.0, 1e-15);
        EXPECT_NEAR(smooth.edge[k], edge[k] / 35.0, 1e-15);
        EXPECT_NEAR(slope.centre[k], dcentre[k] / 10.0, 1e-15);
    }
}

TEST(SavitskyGolay, SmoothingAgreesWithLeastSquaresOnRandomData) {
    for (int n : {2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 25, 40}) {
        for (int cycles : {1, 2, 3}) {
            std::vector<double> y = RandomSeries(300, 11u + n), expected = y;
            for (int c = 0; c < cycles; ++c)
                expected = ReferencePass(expected, n, false);
            ASSERT_EQ(Smooth(y, n, cycles), 1);
            EXPECT_LT(MaxDifference(y, expected), 1e-12) << "n " << n << " cycles " << cycles;
        }
    }
}

TEST(SavitskyGolay, DerivativesAgreeWithLeastSquaresOnRandomData) {
    for (int n : {1, 2, 3, 4, 5, 7, 10, 16, 25}) {
        for (int order : {1, 2, 3, 4}) {
            std::vector<double> y = RandomSeries(300, 101u + n), expected = y;
            for (int o = 0; o < order; ++o)
                expected = ReferencePass(expected, n, true);
            ASSERT_EQ(Derive(y, n, order), 1);
            EXPECT_LT(MaxDifference(y, expected), 1e-12) << "n " << n << " order " << order;
        }
    }
}

TEST(SavitskyGolay, QuadraticsPassUnchanged) {
    for (int n : {2, 3, 5, 9}) {
        for (size_t count : {static_cast<size_t>(2 * n + 1), size_t{60}}) {
            std::vector<double> y(count), slope(count);
            for (size_t i = 0; i < count; ++i) {
                const double x = static_cast<double>(i);
                y[i] = 3.0 - 0.5 * x + 0.125 * x * x;
                slope[i] = -0.5 + 0.25 * x;
            }
            std::vector<double> smoothed = y, derived = y;
            ASSERT_EQ(Smooth(smoothed, n), 1);
            EXPECT_LT(MaxDifference(smoothed, y), 1e-10) << n << " " << count;
            ASSERT_EQ(Derive(derived, n, 1), 1);
            EXPECT_LT(MaxDifference(derived, slope), 1e-10) << n << " " << count;
        }
    }
    // The second derivative of i^2 is 2 everywhere, edges included.
    std::vector<double> square(40);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = static_cast<double>(i * i);
    ASSERT_EQ(Derive(square, 3, 2), 1);
    EXPECT_LT(MaxDifference(square, std::vector<double>(40, 2.0)), 1e-10);
}

TEST(SavitskyGolay, DefaultsAndRefusals) {
    // Width unset: n = 5, which needs at least 5 points.
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH);
    EXPECT_EQ(filter.Get_Error(), 1901);
    int error = 0;
    std::vector<double> four{1, 2, 3, 4};
    filter.Filter(nullptr, &four, error);
    EXPECT_EQ(error, 1902);
    EXPECT_EQ(four, (std::vector<double>{1, 2, 3, 4}));
    std::vector<double> y = RandomSeries(50, 3), expected = ReferencePass(y, 5, false);
    filter.Filter(nullptr, &y, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(filter.Get_Error(), 1);
    EXPECT_LT(MaxDifference(y, expected), 1e-12);

    std::vector<double> empty;
    filter.Filter(nullptr, &empty, error);
    EXPECT_EQ(error, 1902);

    // The derivative refuses fewer points than its half width.
    std::vector<double> two{1, 2};
    EXPECT_EQ(Derive(two, 3, 1), 1902);
    EXPECT_EQ(two, (std::vector<double>{1, 2}));
}

TEST(SavitskyGolay, ShortSeriesUseTheWidestWindowThatFits) {
    // n <= N < 2n+1: a full window would reach beyond the data. The series is filtered
    // with the widest window inside it instead.
    for (size_t count : {size_t{5}, size_t{6}, size_t{8}, size_t{10}}) {
        std::vector<double> y = RandomSeries(count, 40u + static_cast<unsigned>(count));
        const int usable = static_cast<int>((count - 1) / 2);
        std::vector<double> smoothed = y, derived = y;
        ASSERT_EQ(Smooth(smoothed, 5), 1) << count;
        EXPECT_LT(MaxDifference(smoothed, ReferencePass(y, usable, false)), 1e-12);
        ASSERT_EQ(Derive(derived, 5, 1), 1) << count;
        EXPECT_LT(MaxDifference(derived, ReferencePass(y, usable, true)), 1e-12);
    }
    // Two points carry no quadratic.
    std::vector<double> two{1.0, 2.0};
    EXPECT_EQ(Derive(two, 2, 1), 1902);
}

TEST(SavitskyGolay, IncrementalFilterExtendsTheRange) {
    CSavitskyGolayDerivativeImp imp;
    CSGDerivativeParameter p;
    p.Set_SmoothingWidth(5);
    int error = 0;
    imp.SetParameter(p, error);
    ASSERT_EQ(error, 1);

    const std::vector<double> input = RandomSeries(40, 9);
    std::vector<double> output(40, -7.0);
    imp.IterativeFilter(nullptr, &input, &output, 0, 20, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(imp.Get_LastValidIndex(), 15);
    const std::vector<double> first21(input.begin(), input.begin() + 21);
    const std::vector<double> expected20 = ReferencePass(first21, 5, true);
    for (size_t i = 0; i <= 20; ++i)
        EXPECT_NEAR(output[i], expected20[i], 1e-12) << i;
    EXPECT_EQ(output[21], -7.0);

    std::vector<double> before = output;
    imp.IterativeFilter(nullptr, &input, &output, 0, 30, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(imp.Get_LastValidIndex(), 25);
    const std::vector<double> first31(input.begin(), input.begin() + 31);
    const std::vector<double> expected30 = ReferencePass(first31, 5, true);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(output[i], before[i]) << i; // not rewritten
    for (size_t i = 16; i <= 30; ++i)
        EXPECT_NEAR(output[i], expected30[i], 1e-12) << i;
    EXPECT_EQ(output[31], -7.0);

    // Refusals: missing vectors, sizes that differ, a last index outside the data, and a
    // range without one full window.
    std::vector<double> shorter(10);
    imp.IterativeFilter(nullptr, nullptr, &output, 0, 35, error);
    EXPECT_EQ(error, 1903);
    imp.IterativeFilter(nullptr, &input, &shorter, 0, 35, error);
    EXPECT_EQ(error, 1904);
    imp.IterativeFilter(nullptr, &input, &output, 0, 40, error);
    EXPECT_EQ(error, 1904);
    CSavitskyGolaySmoothImp smooth; // n = 2 by default for incremental filtering
    std::vector<double> out(40, 0.0);
    smooth.IterativeFilter(nullptr, &input, &out, 10, 13, error);
    EXPECT_EQ(error, 1902);
    smooth.IterativeFilter(nullptr, &input, &out, 10, 14, error);
    EXPECT_EQ(error, 1);
    const std::vector<double> range(input.begin() + 10, input.begin() + 15);
    const std::vector<double> expectedRange = ReferencePass(range, 2, false);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(out[10 + i], expectedRange[i], 1e-12);
}

// The whole-series filter reuses its second series between calls on one thread: series
// of different lengths, longer ones first, filtered one after the other, must each give
// exactly what a pass into a fresh series gives (the incremental filter computes that).
TEST(SavitskyGolay, ReusedScratchGivesWhatAFreshSeriesGives) {
    // Half width 70 at 65000 points: three parts of the series (a part is 2^22 / 141
    // points), so inputs of a neighbour part and of a block before are read as they were.
    for (int n : {1, 5, 12, 70}) {
        const int w = 2 * n;
        const std::vector<int> lengths =
            n == 70 ? std::vector<int>{65000, 2 * ((1 << 22) / (w + 1)) + w + 1}
                    : std::vector<int>{10007, 4096 + w + 1, 4096,
                                       25,    8192 + w - 1, 2 * std::max(n, 2) + 1};
        for (int length : lengths) {
            const size_t count = static_cast<size_t>(length);
            const std::vector<double> input = RandomSeries(count, 7u + static_cast<unsigned>(n));
            const unsigned last = static_cast<unsigned>(count - 1);
            int error = 0;
            for (int passes : {1, 2}) {
                std::vector<double> smoothed = input, derived = input;
                ASSERT_EQ(Smooth(smoothed, n < 2 ? 2 : n, passes), 1);
                ASSERT_EQ(Derive(derived, n, passes), 1);
                std::vector<double> expectSmooth = input, expectDerive = input;
                for (int pass = 0; pass < passes; ++pass) {
                    CSavitskyGolaySmoothImp smooth;
                    CSavitskyGolayParameter ps;
                    ps.Set_SmoothingWidth(n < 2 ? 2 : n);
                    smooth.SetParameter(ps, error);
                    std::vector<double> out(count);
                    smooth.IterativeFilter(nullptr, &expectSmooth, &out, 0, last, error);
                    ASSERT_EQ(error, 1);
                    expectSmooth.swap(out);
                    CSavitskyGolayDerivativeImp derive;
                    CSGDerivativeParameter pd;
                    pd.Set_SmoothingWidth(n);
                    derive.SetParameter(pd, error);
                    out.assign(count, 0.0);
                    derive.IterativeFilter(nullptr, &expectDerive, &out, 0, last, error);
                    ASSERT_EQ(error, 1);
                    expectDerive.swap(out);
                }
                EXPECT_EQ(smoothed, expectSmooth)
                    << "n " << n << " count " << count << " passes " << passes;
                EXPECT_EQ(derived, expectDerive)
                    << "n " << n << " count " << count << " passes " << passes;
            }
        }
    }
}

// The centre sums side by side in two- and four-double lanes give the doubles of the
// plain loop, whatever the count's remainder against the lanes and whatever the
// alignment of the input.
TEST(SavitskyGolay, SideBySideSumsGiveThePlainLoopsDoubles) {
    for (size_t width : {size_t{1}, size_t{3}, size_t{11}, size_t{87}, size_t{101}}) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{23}, size_t{24},
                             size_t{25}, size_t{49}, size_t{1000}}) {
            for (size_t offset : {size_t{0}, size_t{1}, size_t{3}}) {
                const std::vector<double> input = RandomSeries(offset + count + width, 5u + width);
                std::vector<double> centre = RandomSeries(width, 9u);
                for (double& c : centre)
                    c -= 0.5;
                std::vector<double> plain(count, -1.0);
                SavitskyGolayCentreSums(centre.data(), width, input.data() + offset, plain.data(),
                                        count, SumLanes::One);
                for (SumLanes lanes : {SumLanes::Two, SumLanes::Four, SumLanes::Widest}) {
                    std::vector<double> side(count, -2.0);
                    SavitskyGolayCentreSums(centre.data(), width, input.data() + offset,
                                            side.data(), count, lanes);
                    // An empty series has no storage to compare (memcmp wants real pointers).
                    EXPECT_TRUE(count == 0 ||
                                std::memcmp(plain.data(), side.data(), count * sizeof(double)) == 0)
                        << "width " << width << " count " << count << " offset " << offset
                        << " lanes " << static_cast<int>(lanes);
                }
            }
        }
    }
}

// The sliding moments give the plain sums' values to within 1e-12 of the windows' largest
// value, for smoothing and slope, narrow and wide windows, counts that end inside a run or
// hold several groups of four runs, a first point inside a run, and series far from zero,
// with steps or with spikes (where moved moments lose most to rounding).
TEST(SavitskyGolay, SlidingMomentsGiveThePlainSumsToRounding) {
    struct Case {
        int n;
        size_t count, position;
        const char* shape;
    };
    const Case cases[] = {
        {1, 300, 0, "random"},     {2, 5000, 0, "offset"},    {12, 1100, 17, "random"},
        {40, 10007, 0, "spikes"},  {40, 4 * 256, 0, "steps"}, {70, 4097, 255, "offset"},
        {280, 20000, 3, "spikes"}, {280, 9000, 0, "steps"},   {1000, 3000, 100, "random"},
    };
    for (const Case& k : cases) {
        const size_t width = static_cast<size_t>(2 * k.n + 1);
        std::vector<double> y = RandomSeries(k.count + width, 11u + static_cast<unsigned>(k.n));
        const std::string shape = k.shape;
        for (size_t i = 0; i < y.size(); ++i) {
            if (shape == "offset")
                y[i] = 1e6 + 100.0 * y[i];
            else if (shape == "spikes")
                y[i] = i % 997 == 0 ? 1e5 * y[i] : y[i];
            else if (shape == "steps")
                y[i] = (i / 300 % 2 ? 5e4 : -2e3) + y[i];
        }
        double largest = 0.0;
        for (double v : y)
            largest = std::max(largest, std::fabs(v));
        for (bool derivative : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "n " << k.n << " count " << k.count << " position " << k.position << " "
                         << k.shape << (derivative ? " slope" : " value"));
            CSavitskyGolayCoefficients c;
            c.Compute(k.n, derivative, true);
            std::vector<double> plain(k.count), sliding(k.count);
            SavitskyGolayCentreSums(c.centre.data(), width, y.data(), plain.data(), k.count,
                                    SumLanes::One);
            SavitskyGolaySlidingSums(c, y.data(), sliding.data(), k.count, k.position);
            EXPECT_LE(MaxDifference(plain, sliding), 1e-12 * largest);
        }
    }
}

// Wide windows take the sliding sums: the whole-series filter gives the same doubles on one
// core and on several, and the incremental filter over the same range gives them too (the
// runs start at the same points however the series is cut).
TEST(SavitskyGolay, WideWindowsGiveTheSameDoublesHoweverTheSeriesIsCut) {
    const std::vector<double> input = RandomSeries(200003, 21u);
    for (int n : {12, 45, 300}) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        std::vector<double> one = input, several = input, derivedOne = input,
                            derivedSeveral = input;
        SetWorkerCount(1);
        ASSERT_EQ(Smooth(one, n), 1);
        ASSERT_EQ(Derive(derivedOne, n, 1), 1);
        SetWorkerCount(5);
        ASSERT_EQ(Smooth(several, n), 1);
        ASSERT_EQ(Derive(derivedSeveral, n, 1), 1);
        SetWorkerCount(0);
        EXPECT_EQ(one, several);
        EXPECT_EQ(derivedOne, derivedSeveral);
        // The incremental filter grown in three calls ends with the whole series' values.
        CSavitskyGolaySmoothImp smooth;
        CSavitskyGolayParameter p;
        p.Set_SmoothingWidth(n);
        int error = 0;
        smooth.SetParameter(p, error);
        std::vector<double> out(input.size());
        for (unsigned last : {70001u, 150000u, static_cast<unsigned>(input.size() - 1)}) {
            smooth.IterativeFilter(nullptr, &input, &out, 0, last, error);
            ASSERT_EQ(error, 1);
        }
        EXPECT_EQ(out, one);
    }
}

// The smoothing written from its input into another series gives the doubles of the
// smoothing in place, for narrow and wide windows (edge rows made as the passes need them),
// several cycles, a short series and a series of many parts; a refusal leaves the input's copy.
TEST(SavitskyGolay, SmoothingIntoAnotherSeriesGivesTheDoublesInPlace) {
    struct Case {
        int n, cycles;
        size_t count;
    };
    const Case cases[] = {{2, 1, 1000},  {5, 3, 10007},    {12, 1, 30},     {70, 2, 65000},
                          {300, 1, 601}, {300, 2, 400003}, {600, 1, 250000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "n " << k.n << " cycles " << k.cycles << " count " << k.count);
        const std::vector<double> input = RandomSeries(k.count, 31u + static_cast<unsigned>(k.n));
        std::vector<double> inPlace = input;
        ASSERT_EQ(Smooth(inPlace, k.n, k.cycles), 1);
        CSavitskyGolayParameter p;
        p.Set_SmoothingWidth(k.n);
        p.Set_Cycles(k.cycles);
        int error = 0;
        CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH, p, error);
        // One core appends the output a block at a time; several write it in parts.
        for (int workers : {1, 4}) {
            SetWorkerCount(workers);
            std::vector<double> output{-1.0};
            filter.FilterInto(nullptr, input, output, error);
            EXPECT_EQ(error, 1);
            EXPECT_EQ(output, inPlace) << workers << " worker(s)";
        }
        SetWorkerCount(0);
    }
    CSavitskyGolayParameter tooWide;
    tooWide.Set_SmoothingWidth(20);
    int error = 0;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH, tooWide, error);
    const std::vector<double> shortSeries = RandomSeries(10, 3u);
    std::vector<double> output;
    filter.FilterInto(nullptr, shortSeries, output, error);
    EXPECT_EQ(error, FilterStatus::UNSUITABLE);
    EXPECT_EQ(output, shortSeries);
}

// The first and last n points of a whole-series pass are the dot products of the stored edge
// table's rows with the first and the last window, bit for bit, for narrow and wide windows
// (the passes make each row as they sum it, four rows side by side).
TEST(SavitskyGolay, EdgePointsAreTheTableRowsSums) {
    for (int n : {1, 2, 5, 12, 70, 300}) {
        const size_t width = static_cast<size_t>(2 * n + 1), count = 3 * width + 5;
        const std::vector<double> input = RandomSeries(count, 41u + static_cast<unsigned>(n));
        for (bool derivative : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << (derivative ? " slope" : " value"));
            CSavitskyGolayCoefficients c;
            c.Compute(n, derivative, true);
            std::vector<double> y = input;
            ASSERT_EQ(derivative ? Derive(y, n, 1) : Smooth(y, std::max(n, 2), 1), 1);
            if (!derivative && n < 2)
                continue;
            for (size_t r = 0; r < static_cast<size_t>(n); ++r) {
                double left = 0.0, right = 0.0;
                for (size_t k = 0; k < width; ++k) {
                    left += c.edge[r * width + k] * input[k];
                    right += c.edge[r * width + k] * input[count - 1 - k];
                }
                EXPECT_EQ(y[r], left) << "row " << r;
                EXPECT_EQ(y[count - 1 - r], derivative ? -right : right) << "row " << r;
            }
        }
    }
}

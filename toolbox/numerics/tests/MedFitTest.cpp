/*
 * Tests the overloads of medfit, which fit a straight line by least absolute deviations or pick a
 * quantile, and the selection by sampling, SelectAmongSample. Line fits are checked against known
 * lines and against the property that a change of slope must not lower the sum of absolute
 * residuals. Quantiles are checked against std::nth_element on a copy, using the same rank
 * formula. The random generators have fixed seeds, and they hand out numbers in sequence, so the
 * order of the draws determines the data.
 */
#include "toolbox/numerics/MedFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using VEXA::QUOR::CMedFit;

namespace {
using Vec = std::vector<double>;
}

TEST(MedFitLine, PointsOnALineGiveThatLine) {
    CMedFit fit;
    Vec x, y;
    for (int i = 0; i < 9; ++i) {
        x.push_back(i);
        y.push_back(2.0 + 3.0 * i);
    }
    // abdev starts at -1, a value no mean of absolute residuals can take, so a result that was not
    // written would be noticed.
    double a = 0, b = 0, abdev = -1;
    EXPECT_EQ(fit.medfit(x, y, 9, &a, &b, &abdev), 1);
    EXPECT_NEAR(a, 2.0, 1e-12);
    EXPECT_NEAR(b, 3.0, 1e-12);
    EXPECT_NEAR(abdev, 0.0, 1e-12);
}

TEST(MedFitLine, OutliersDoNotMoveTheLine) {
    CMedFit fit;
    // Eleven points on y = 1 - 0.5x, two of them thrown far off; least squares would tilt.
    Vec x, y;
    for (int i = 0; i < 11; ++i) {
        x.push_back(i);
        y.push_back(1.0 - 0.5 * i);
    }
    // Both shifts pull a least-squares slope downwards: measured from the mean abscissa 5 they
    // contribute -2 * 40 + 4 * (-25) = -180, and the squared distances of the eleven abscissae sum
    // to 110. That is a slope error of about -1.64.
    y[3] += 40.0;
    y[9] -= 25.0;
    double a = 0, b = 0, abdev = 0;
    EXPECT_EQ(fit.medfit(x, y, 11, &a, &b, &abdev), 1);
    // Least squares gives the slope -0.5 - 180/110 here; the robust slope is found to a
    // hundredth of the least-squares slope error.
    EXPECT_NEAR(b, -0.5, 0.01);
    EXPECT_NEAR(a, 1.0, 0.05);
    // abdev is the mean absolute residual: on the true line the nine other points contribute
    // nothing, which leaves (40 + 25) / 11.
    EXPECT_NEAR(abdev, 65.0 / 11.0, 0.05);
}

TEST(MedFitLine, NoisyDataGiveTheLeastAbsoluteDeviationLine) {
    CMedFit fit;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.2);
    Vec x, y;
    for (int i = 0; i < 200; ++i) {
        x.push_back(0.05 * i);
        y.push_back(-1.0 + 0.7 * x.back() + noise(random));
    }
    double a = 0, b = 0, abdev = 0;
    EXPECT_EQ(fit.medfit(x, y, 200, &a, &b, &abdev), 1);
    // The sum of absolute residuals is (locally) minimal: small changes of the slope,
    // each with its best intercept, do not lower it.
    auto absoluteSum = [&](double slope) {
        Vec r;
        for (size_t i = 0; i < x.size(); ++i)
            r.push_back(y[i] - slope * x[i]);
        // For a given slope the best intercept is the median of y - slope * x. With 200 values,
        // nth_element puts the upper middle one at position 100 and nothing larger before it, so
        // the maximum of the first 100 is the lower middle one.
        std::nth_element(r.begin(), r.begin() + 100, r.end());
        const double upper = r[100];
        const double lower = *std::max_element(r.begin(), r.begin() + 100);
        const double intercept = (lower + upper) / 2.0;
        double sum = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            sum += std::fabs(y[i] - intercept - slope * x[i]);
        return sum;
    };
    EXPECT_NEAR(abdev * 200.0, absoluteSum(b), 1e-9);
    const double best = absoluteSum(b);
    // The sum with its best intercept is a convex function of the slope, so not falling on either
    // side means that b is the global minimum. The 1e-9 allows for rounding in the sums.
    for (double step : {-0.01, -0.001, 0.001, 0.01})
        EXPECT_GE(absoluteSum(b + step) + 1e-9, best) << step;
    EXPECT_NEAR(b, 0.7, 0.05);
}

TEST(MedFitLine, CountIsLimitedToTheData) {
    CMedFit fit;
    double a = 0, b = 0, abdev = 0;
    // A count of 50 is cut to the three points present, which lie on y = 1 + x; reading further
    // would leave the vectors.
    EXPECT_EQ(fit.medfit(Vec{0, 1, 2}, Vec{1, 2, 3}, 50, &a, &b, &abdev), 1);
    EXPECT_NEAR(b, 1.0, 1e-12);
    EXPECT_EQ(fit.medfit(Vec{}, Vec{}, 3, &a, &b, &abdev), 2401);
    // Equal abscissae have no line; the fit still ends.
    EXPECT_EQ(fit.medfit(Vec{2, 2, 2}, Vec{1, 2, 3}, 3, &a, &b, &abdev), 1);
    // A single point does not determine a slope either, so the return code is all that is checked.
    EXPECT_EQ(fit.medfit(Vec{2}, Vec{1}, 1, &a, &b, &abdev), 1);
}

TEST(MedFitQuantile, RankOfTheLevel) {
    CMedFit fit;
    // Sorted, the data are 1, 2, 3, 4, so rank k has the value k. The result is an element of the
    // data; nothing is interpolated between neighbours.
    const Vec data{4, 1, 3, 2};
    struct Case {
        double level, quantile;
    };
    // k = trunc(level*4 + 0.5): 0.5 -> 2, 1.0 -> 4, 0.6 -> 2, 0.7 -> 3; levels giving
    // k = 0 take the smallest value.
    for (const Case& item :
         std::vector<Case>{{0.5, 2}, {1.0, 4}, {0.6, 2}, {0.7, 3}, {0.0, 1}, {0.1, 1}}) {
        double q = -1;
        EXPECT_EQ(fit.medfit(data, 4, &q, item.level), 1) << item.level;
        EXPECT_EQ(q, item.quantile) << item.level;
    }
    double q = -1, abdev = -1;
    EXPECT_EQ(fit.medfit(data, 4, &q, &abdev, 0.5), 1);
    EXPECT_EQ(q, 2.0);
    // The deviations are taken from the quantile 2 in the order 4, 1, 3, 2. Small whole numbers
    // are exact in double, so equality can be asked for.
    EXPECT_EQ(abdev, (2.0 + 1.0 + 1.0 + 0.0) / 4.0);
    EXPECT_EQ(data, (Vec{4, 1, 3, 2})); // the data are not rearranged
}

TEST(MedFitQuantile, AgreesWithNthElementOnLargeSamples) {
    CMedFit fit;
    std::mt19937 random(9);
    // With 51 possible values the large samples are full of ties and contain zeros.
    std::uniform_int_distribution<int> values(0, 50);
    // The largest samples take the sampled selection (or, at a zero, the plain one).
    for (int n : {1, 2, 3, 10, 101, 1000, 40000}) {
        Vec data(n);
        for (double& v : data)
            v = values(random);
        for (double level : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            // The rank counts from 1: level 0.5 with n = 101 gives trunc(51.0) = 51, the middle
            // value, and level 0 is raised from 0 to 1. The same formula as in medfit is needed,
            // or neighbouring ranks would be compared.
            const int k = std::max(1, static_cast<int>(level * n + 0.5));
            Vec sorted = data;
            std::nth_element(sorted.begin(), sorted.begin() + (k - 1), sorted.end());
            double q = -1;
            EXPECT_EQ(fit.medfit(data, n, &q, level), 1);
            EXPECT_EQ(q, sorted[k - 1]) << n << " " << level;
        }
    }
}

TEST(MedFitQuantile, RefusedInput) {
    CMedFit fit;
    // The 7s show that refused calls leave the outputs alone.
    double q = 7, abdev = 7;
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 2, &q, -0.1), 1801);
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 2, &q, &abdev, 1.5), 1801);
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 2, &q, std::nan("")), 1801);
    // Level 0.0 is valid, so the missing data are the cause of 2401 here.
    EXPECT_EQ(fit.medfit(Vec{}, 0, &q, 0.0), 2401);
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 0, &q, &abdev, 0.5), 2401);
    EXPECT_EQ(q, 7.0);
    EXPECT_EQ(abdev, 7.0);
    // More values asked for than there are: the whole data.
    EXPECT_EQ(fit.medfit(Vec{5, 3, 9}, 10, &q, 1.0), 1);
    EXPECT_EQ(q, 9.0);
}

// The sampled selection gives the value a selection in a copy gives, or declines; it
// answers for ordinary data, so the road's medians take it.
TEST(MedFitSampledSelection, GivesTheCopysSelectionOrDeclines) {
    std::mt19937_64 random(21);
    std::normal_distribution<double> gauss(10.0, 3.0);
    std::uniform_int_distribution<int> small(0, 50);
    // The noise samples come from one shared generator, so the cases do not repeat each other's
    // data, and adding or moving a case changes those after it.
    auto make = [&](size_t n, int kind) {
        Vec v(n);
        for (size_t i = 0; i < n; ++i) {
            switch (kind) {
            case 0:
                v[i] = gauss(random);
                break; // noise
            case 1:
                v[i] = small(random) + 1.0;
                break; // many ties
            case 2:
                v[i] = static_cast<double>(i) * 0.5 + 1.0;
                break; // rising
            case 3:
                v[i] = 1e6 - static_cast<double>(i);
                break; // falling
            default:
                v[i] = 7.5;
                break; // all equal
            }
        }
        return v;
    };
    const auto all = [](double) { return true; };
    const auto same = [](double v) { return v; };
    struct Case {
        const char* name;
        Vec values;
        double level;
        bool clipped; // keep only |v - 10| < 6, key |v - 10|
        bool answers;
    };
    // The last two entries fix the boundary: SAMPLED_MINIMUM values are answered, one fewer is
    // declined.
    std::vector<Case> cases{
        {"noise median", make(40000, 0), 0.5, false, true},
        {"noise low", make(40000, 0), 0.02, false, true},
        {"noise high", make(40000, 0), 0.98, false, true},
        {"noise first", make(40000, 0), 0.0, false, true},
        {"noise last", make(40000, 0), 1.0, false, true},
        {"ties", make(50000, 1), 0.5, false, true},
        {"rising", make(30000, 2), 0.3, false, true},
        {"falling", make(30000, 3), 0.7, false, true},
        {"equal", make(20000, 4), 0.5, false, true},
        {"clipped distances", make(40000, 0), 0.5, true, true},
        {"a road segment", make(12500, 0), 0.5, false, true},
        {"fewest", make(CMedFit::SAMPLED_MINIMUM, 0), 0.98, false, true},
        {"too few", make(CMedFit::SAMPLED_MINIMUM - 1, 0), 0.5, false, false},
    };
    // Half of the values are zeros with alternating signs, and the median rank falls among them.
    // 0.0 and -0.0 compare equal but differ in their bits, so the value alone does not decide
    // which one a selection returns, and the call has to decline.
    Vec zeros = make(40000, 0);
    for (size_t i = 0; i < zeros.size(); i += 2)
        zeros[i] = i % 4 ? -0.0 : 0.0;
    cases.push_back({"zero at the rank", zeros, 0.5, false, false});
    Vec withNaN = make(40000, 0);
    withNaN[123] = std::nan("");
    cases.push_back({"not a number", withNaN, 0.5, false, false});
    // The distance of a NaN from 10 fails the test < 6, so the filter drops it and the selection
    // can answer again.
    cases.push_back({"not a number left out", withNaN, 0.5, true, true});

    for (const Case& c : cases) {
        Vec room(c.values.size() + 1);
        SCOPED_TRACE(c.name);
        // The reference applies the same condition and the same key in a plain loop, to know which
        // values the selection should have seen.
        Vec kept;
        for (double v : c.values)
            if (!c.clipped || std::fabs(v - 10.0) < 6.0)
                kept.push_back(c.clipped ? std::fabs(v - 10.0) : v);
        // The rank is a function because the number of kept values is known only after filtering.
        // It counts from 0: level 0.5 with 12500 values gives 6250 - 1 = 6249.
        const auto rank = [&c](size_t count) {
            return static_cast<size_t>(std::max(1, static_cast<int>(c.level * count + 0.5))) - 1;
        };
        double got = -1.0;
        size_t count = 0;
        const bool answered =
            c.clipped
                ? CMedFit::SelectAmongSample(
                      c.values.data(), c.values.size(),
                      [](double v) { return std::fabs(v - 10.0) < 6.0; },
                      [](double v) { return std::fabs(v - 10.0); }, rank, room.data(), got, count)
                : CMedFit::SelectAmongSample(c.values.data(), c.values.size(), all, same, rank,
                                             room.data(), got, count);
        EXPECT_EQ(answered, c.answers);
        // After a refusal got and count are not looked at, so callers should not rely on them
        // either.
        if (!answered)
            continue;
        EXPECT_EQ(count, kept.size());
        const size_t k = rank(kept.size());
        // The bytes are compared, which is stricter than ==, since that would accept 0.0 for -0.0.
        std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k), kept.end());
        EXPECT_EQ(std::memcmp(&got, &kept[k], sizeof got), 0) << got << " " << kept[k];
    }
}

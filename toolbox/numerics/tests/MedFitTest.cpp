#include "toolbox/numerics/MedFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    y[3] += 40.0;
    y[9] -= 25.0;
    double a = 0, b = 0, abdev = 0;
    EXPECT_EQ(fit.medfit(x, y, 11, &a, &b, &abdev), 1);
    // Least squares gives the slope -0.5 - 180/110 here; the robust slope is found to a
    // hundredth of the least-squares slope error.
    EXPECT_NEAR(b, -0.5, 0.01);
    EXPECT_NEAR(a, 1.0, 0.05);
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
    for (double step : {-0.01, -0.001, 0.001, 0.01})
        EXPECT_GE(absoluteSum(b + step) + 1e-9, best) << step;
    EXPECT_NEAR(b, 0.7, 0.05);
}

TEST(MedFitLine, CountIsLimitedToTheData) {
    CMedFit fit;
    double a = 0, b = 0, abdev = 0;
    EXPECT_EQ(fit.medfit(Vec{0, 1, 2}, Vec{1, 2, 3}, 50, &a, &b, &abdev), 1);
    EXPECT_NEAR(b, 1.0, 1e-12);
    EXPECT_EQ(fit.medfit(Vec{}, Vec{}, 3, &a, &b, &abdev), 2401);
    // Equal abscissae have no line; the fit still ends.
    EXPECT_EQ(fit.medfit(Vec{2, 2, 2}, Vec{1, 2, 3}, 3, &a, &b, &abdev), 1);
    EXPECT_EQ(fit.medfit(Vec{2}, Vec{1}, 1, &a, &b, &abdev), 1);
}

TEST(MedFitQuantile, RankOfTheLevel) {
    CMedFit fit;
    const Vec data{4, 1, 3, 2};
    struct Case {
        double level, quantile;
    };
    // k = trunc(level*4 + 0.5): 0.5 -> 2, 1.0 -> 4, 0.6 -> 2, 0.7 -> 3; levels giving
    // k = 0 take the smallest value.
    for (const Case& item : std::vector<Case>{{0.5, 2}, {1.0, 4}, {0.6, 2}, {0.7, 3}, {0.0, 1}, {0.1, 1}}) {
        double q = -1;
        EXPECT_EQ(fit.medfit(data, 4, &q, item.level), 1) << item.level;
        EXPECT_EQ(q, item.quantile) << item.level;
    }
    double q = -1, abdev = -1;
    EXPECT_EQ(fit.medfit(data, 4, &q, &abdev, 0.5), 1);
    EXPECT_EQ(q, 2.0);
    EXPECT_EQ(abdev, (2.0 + 1.0 + 1.0 + 0.0) / 4.0);
    EXPECT_EQ(data, (Vec{4, 1, 3, 2}));  // the data are not rearranged
}

TEST(MedFitQuantile, AgreesWithNthElementOnLargeSamples) {
    CMedFit fit;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> values(0, 50);
    for (int n : {1, 2, 3, 10, 101, 1000}) {
        Vec data(n);
        for (double& v : data)
            v = values(random);
        for (double level : {0.0, 0.25, 0.5, 0.9, 1.0}) {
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
    double q = 7, abdev = 7;
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 2, &q, -0.1), 1801);
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 2, &q, &abdev, 1.5), 1801);
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 2, &q, std::nan("")), 1801);
    EXPECT_EQ(fit.medfit(Vec{}, 0, &q, 0.0), 2401);
    EXPECT_EQ(fit.medfit(Vec{1, 2}, 0, &q, &abdev, 0.5), 2401);
    EXPECT_EQ(q, 7.0);
    EXPECT_EQ(abdev, 7.0);
    // More values asked for than there are: the whole data.
    EXPECT_EQ(fit.medfit(Vec{5, 3, 9}, 10, &q, 1.0), 1);
    EXPECT_EQ(q, 9.0);
}

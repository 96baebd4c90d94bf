#include "toolbox/numerics/Integration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using VEXA::QUOR::CIntegration;

namespace {
using Vec = std::vector<double>;

// Unequally spaced abscissae on [0.2, 3.1].
Vec Grid() {
    Vec x;
    for (int i = 0; i < 13; ++i)
        x.push_back(0.2 + 0.15 * i + 0.01 * i * i);
    return x;
}

Vec Sample(const Vec& x, const std::function<double(double)>& f) {
    Vec y;
    for (double xi : x)
        y.push_back(f(xi));
    return y;
}
} // namespace

TEST(DiscreteIntegration, CubicsAreExactWithoutErrorEstimate) {
    CIntegration integration;
    const Vec x = Grid();
    auto f = [](double t) { return 2.0 - t + 0.5 * t * t - 0.3 * t * t * t; };
    auto F = [](double t) { return 2.0 * t - t * t / 2.0 + t * t * t / 6.0 - 0.075 * t * t * t * t; };
    for (unsigned int n : {4u, 5u, 6u, 13u}) {
        const Vec xs(x.begin(), x.begin() + n);
        const Vec y = Sample(xs, f);
        double integral = 0, error = 1;
        EXPECT_EQ(integration.discr_integrate(xs.data(), y.data(), n, integral, error), 1);
        EXPECT_NEAR(integral, F(xs.back()) - F(xs.front()), 1e-12) << n;
        EXPECT_NEAR(error, 0.0, 1e-12) << n;
    }
}

TEST(DiscreteIntegration, TheErrorEstimateCompletesQuartics) {
    // For a quartic the fourth divided difference is its leading coefficient, so the
    // integral (which includes the estimate) is exact and the estimate is the cubics'
    // whole error.
    CIntegration integration;
    const Vec x = Grid();
    auto f = [](double t) { return 1.0 + t - 2.0 * t * t * t + 0.8 * t * t * t * t; };
    auto F = [](double t) { return t + t * t / 2.0 - 0.5 * t * t * t * t + 0.16 * std::pow(t, 5); };
    for (unsigned int n : {5u, 6u, 7u, 13u}) {
        const Vec xs(x.begin(), x.begin() + n);
        const Vec y = Sample(xs, f);
        double integral = 0, error = 0;
        EXPECT_EQ(integration.discr_integrate(xs.data(), y.data(), n, integral, error), 1);
        EXPECT_NEAR(integral, F(xs.back()) - F(xs.front()), 1e-12) << n;
        EXPECT_GT(std::fabs(error), 1e-6) << n;
    }
}

TEST(DiscreteIntegration, SmoothDataAndDirection) {
    CIntegration integration;
    Vec x;
    for (int i = 0; i < 40; ++i)
        x.push_back(0.1 * i + 0.002 * i * i);
    const Vec y = Sample(x, [](double t) { return std::sin(t); });
    const double exact = std::cos(x.front()) - std::cos(x.back());
    double integral = 0, error = 0;
    EXPECT_EQ(integration.discr_integrate(x.data(), y.data(), 40, integral, error), 1);
    EXPECT_NEAR(integral, exact, 1e-5);  // steps up to 0.26
    // The estimate moves the cubics' result towards the truth.
    EXPECT_LT(std::fabs(integral - exact), 0.1 * std::fabs(integral - error - exact));

    // Decreasing abscissae integrate from the first to the last: the negative.
    const Vec rx(x.rbegin(), x.rend()), ry(y.rbegin(), y.rend());
    double reversed = 0, reversedError = 0;
    EXPECT_EQ(integration.discr_integrate(rx.data(), ry.data(), 40, reversed, reversedError), 1);
    EXPECT_NEAR(reversed, -integral, 1e-14);
}

TEST(DiscreteIntegration, RawFormRefusals) {
    CIntegration integration;
    double integral = 5, error = 5;
    const Vec three{0, 1, 2};
    EXPECT_EQ(integration.discr_integrate(three.data(), three.data(), 3, integral, error), 801);
    EXPECT_EQ(integral, 0.0);
    EXPECT_EQ(error, 0.0);
    const Vec repeated{0, 1, 1, 2}, y{1, 1, 1, 1};
    EXPECT_EQ(integration.discr_integrate(repeated.data(), y.data(), 4, integral, error), 802);
    const Vec zigzag{0, 1, 0.5, 2};
    EXPECT_EQ(integration.discr_integrate(zigzag.data(), y.data(), 4, integral, error), 802);
}

TEST(DiscreteIntegration, RangeFormFewPointsAndDirection) {
    CIntegration integration;
    const Vec x{0, 1, 2, 3.5}, y{0, 1, 4, 12.25};  // y = x^2
    struct Case {
        unsigned int first, last;
        double integral;
    };
    const std::vector<Case> cases = {
        {1, 1, 0.0},
        {0, 1, 0.5},              // trapezoid
        {1, 0, -0.5},
        {0, 2, 8.0 / 3.0},        // the parabola through three points: exact
        {2, 0, -8.0 / 3.0},
        {1, 3, (3.5 * 3.5 * 3.5 - 1.0) / 3.0},
        {0, 3, 3.5 * 3.5 * 3.5 / 3.0},   // four points: the cubic method
        {3, 0, -3.5 * 3.5 * 3.5 / 3.0},
    };
    for (const Case& item : cases) {
        double integral = 99, error = 99;
        EXPECT_EQ(integration.discr_integrate(x, y, item.first, item.last, integral, error), 1);
        EXPECT_NEAR(integral, item.integral, 1e-14) << item.first << ".." << item.last;
        EXPECT_NEAR(error, 0.0, 1e-14);
    }
    double integral = 99, error = 99;
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1, 1}, Vec{1, 2, 3}, 0u, 2u, integral, error), 1);
    EXPECT_EQ(integral, 0.0);  // coincident neighbours: no parabola
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1, 1, 2}, Vec{1, 2, 3, 4}, 0u, 3u, integral, error), 802);
}

TEST(DiscreteIntegration, RangeAndCountFormRefusals) {
    CIntegration integration;
    double integral = 7, error = 7;
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1, 2}, Vec{0, 1}, 0u, 1u, integral, error), 800);
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1}, Vec{0, 1}, 0u, 2u, integral, error), 803);
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1}, Vec{0, 1}, 2u, 0u, integral, error), 803);
    EXPECT_EQ(integral, 7.0);
    // The count form: n = 0 answers 0 and writes nothing; otherwise points 0..n-1.
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1}, Vec{0, 1}, 0u, integral, error), 0);
    EXPECT_EQ(integral, 7.0);
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1, 2}, Vec{0, 1, 4}, 3u, integral, error), 1);
    EXPECT_DOUBLE_EQ(integral, 8.0 / 3.0);
}

TEST(TrapezoidIntegration, UnitSpacing) {
    CIntegration integration;
    const Vec y{1, 2, 3, 10};
    double integral = 9, error = 9;
    EXPECT_EQ(integration.trapez_integrate(y, 0, 2, integral, error), 1);
    EXPECT_EQ(integral, 4.0);
    EXPECT_EQ(error, 0.0);
    EXPECT_EQ(integration.trapez_integrate(y, 1, 3, integral, error), 1);
    EXPECT_EQ(integral, 1.0 + 3.0 + 5.0);
    EXPECT_EQ(integration.trapez_integrate(y, 2, 0, integral, error), 1);
    EXPECT_EQ(integral, -4.0);
    EXPECT_EQ(integration.trapez_integrate(y, 2, 2, integral, error), 1);
    EXPECT_EQ(integral, 0.0);
    integral = 9;
    EXPECT_EQ(integration.trapez_integrate(y, 0, 4, integral, error), 803);
    EXPECT_EQ(integral, 9.0);
}

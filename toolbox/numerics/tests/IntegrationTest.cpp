/*
 * Tests numerical integration of tabulated points: the raw pointer form, the vector forms by range
 * and by count, and the trapezoid rule with unit spacing. Polynomials with known antiderivatives
 * check the cubic method and its error estimate, while the return codes tell success (1) from the
 * refusals 800 to 803. The last test compares the results bit for bit with a plain reference in
 * this file that works out every divided difference separately. Output variables usually start at
 * odd values, so that it shows whether a call wrote them.
 */
#include "toolbox/numerics/Integration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using VEXA::QUOR::CIntegration;

namespace {
using Vec = std::vector<double>;

// Unequally spaced abscissae on [0.2, 3.1].
Vec Grid() {
    Vec x;
    // Steps grow from 0.16 to 0.38, so a method that assumed equal spacing would fail.
    for (int i = 0; i < 13; ++i)
        x.push_back(0.2 + 0.15 * i + 0.01 * i * i);
    return x;
}

// Tabulates f at the given abscissae, in the same order, so y[i] belongs to x[i].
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
    // Antiderivative of f, term by term; the last factor is 0.3 / 4 = 0.075.
    auto F = [](double t) {
        return 2.0 * t - t * t / 2.0 + t * t * t / 6.0 - 0.075 * t * t * t * t;
    };
    // Four points are the fewest the raw form takes; five are the first count with a fourth
    // difference. At both counts the estimate has to vanish for a cubic.
    for (unsigned int n : {4u, 5u, 6u, 13u}) {
        const Vec xs(x.begin(), x.begin() + n);
        const Vec y = Sample(xs, f);
        // error starts at 1, so the zero expected below must have been written by the call.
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
    // Starts at five points, since four give no fourth difference and therefore no correction for
    // the quartic term.
    for (unsigned int n : {5u, 6u, 7u, 13u}) {
        const Vec xs(x.begin(), x.begin() + n);
        const Vec y = Sample(xs, f);
        double integral = 0, error = 0;
        EXPECT_EQ(integration.discr_integrate(xs.data(), y.data(), n, integral, error), 1);
        EXPECT_NEAR(integral, F(xs.back()) - F(xs.front()), 1e-12) << n;
        // Shows that the estimate really contributes; without this check an error left at 0 would
        // go unnoticed.
        EXPECT_GT(std::fabs(error), 1e-6) << n;
    }
}

TEST(DiscreteIntegration, SmoothDataAndDirection) {
    CIntegration integration;
    Vec x;
    for (int i = 0; i < 40; ++i)
        x.push_back(0.1 * i + 0.002 * i * i);
    const Vec y = Sample(x, [](double t) { return std::sin(t); });
    // The integral of sin from the first to the last abscissa is cos(first) - cos(last).
    const double exact = std::cos(x.front()) - std::cos(x.back());
    double integral = 0, error = 0;
    EXPECT_EQ(integration.discr_integrate(x.data(), y.data(), 40, integral, error), 1);
    EXPECT_NEAR(integral, exact, 1e-5); // steps up to 0.26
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
    // One point short of a cubic: the raw form answers 801 and sets both outputs to 0, replacing
    // the 5s.
    const Vec three{0, 1, 2};
    EXPECT_EQ(integration.discr_integrate(three.data(), three.data(), 3, integral, error), 801);
    EXPECT_EQ(integral, 0.0);
    EXPECT_EQ(error, 0.0);
    // Abscissae must strictly rise or strictly fall. The repeated 1 would mean dividing by zero,
    // and zigzag turns back at 0.5; both give 802.
    const Vec repeated{0, 1, 1, 2}, y{1, 1, 1, 1};
    EXPECT_EQ(integration.discr_integrate(repeated.data(), y.data(), 4, integral, error), 802);
    const Vec zigzag{0, 1, 0.5, 2};
    EXPECT_EQ(integration.discr_integrate(zigzag.data(), y.data(), 4, integral, error), 802);
}

TEST(DiscreteIntegration, RangeFormFewPointsAndDirection) {
    CIntegration integration;
    const Vec x{0, 1, 2, 3.5}, y{0, 1, 4, 12.25}; // y = x^2
    // first and last are inclusive indices into x and y, and may come in falling order.
    struct Case {
        unsigned int first, last;
        double integral;
    };
    // The number of points in the range picks the method: one gives 0, two the trapezoid, three
    // the parabola, four the cubic. Swapping the indices flips the sign. From 0 to 1 the trapezoid
    // gives (0 + 1) / 2 = 0.5, not the 1/3 of the true parabola, because the points outside the
    // range are not used.
    const std::vector<Case> cases = {
        {1, 1, 0.0},
        {0, 1, 0.5}, // trapezoid
        {1, 0, -0.5},
        {0, 2, 8.0 / 3.0}, // the parabola through three points: exact
        {2, 0, -8.0 / 3.0},
        {1, 3, (3.5 * 3.5 * 3.5 - 1.0) / 3.0},
        {0, 3, 3.5 * 3.5 * 3.5 / 3.0}, // four points: the cubic method
        {3, 0, -3.5 * 3.5 * 3.5 / 3.0},
    };
    for (const Case& item : cases) {
        double integral = 99, error = 99;
        EXPECT_EQ(integration.discr_integrate(x, y, item.first, item.last, integral, error), 1);
        EXPECT_NEAR(integral, item.integral, 1e-14) << item.first << ".." << item.last;
        EXPECT_NEAR(error, 0.0, 1e-14);
    }
    // A repeated abscissa is treated differently by point count: three points succeed with 0,
    // while four go to the cubic method and are refused with 802.
    double integral = 99, error = 99;
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1, 1}, Vec{1, 2, 3}, 0u, 2u, integral, error), 1);
    EXPECT_EQ(integral, 0.0); // coincident neighbours: no parabola
    EXPECT_EQ(
        integration.discr_integrate(Vec{0, 1, 1, 2}, Vec{1, 2, 3, 4}, 0u, 3u, integral, error),
        802);
}

TEST(DiscreteIntegration, RangeAndCountFormRefusals) {
    CIntegration integration;
    double integral = 7, error = 7;
    // Vectors of different lengths are refused with 800 even though indices 0 and 1 exist in both.
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1, 2}, Vec{0, 1}, 0u, 1u, integral, error), 800);
    // Index 2 is one past the end of two points; it is refused as the last and as the first index.
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1}, Vec{0, 1}, 0u, 2u, integral, error), 803);
    EXPECT_EQ(integration.discr_integrate(Vec{0, 1}, Vec{0, 1}, 2u, 0u, integral, error), 803);
    // These refusals leave the outputs alone, unlike the 801 of the raw form, which zeroes them.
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
    // The end points count half: 1/2 + 2 + 3/2 = 4.
    EXPECT_EQ(integral, 4.0);
    EXPECT_EQ(error, 0.0);
    EXPECT_EQ(integration.trapez_integrate(y, 1, 3, integral, error), 1);
    EXPECT_EQ(integral, 1.0 + 3.0 + 5.0);
    EXPECT_EQ(integration.trapez_integrate(y, 2, 0, integral, error), 1);
    EXPECT_EQ(integral, -4.0);
    EXPECT_EQ(integration.trapez_integrate(y, 2, 2, integral, error), 1);
    EXPECT_EQ(integral, 0.0);
    // Set again because the call before left 0; the 9 must survive the refusal of index 4, one
    // past the end.
    integral = 9;
    EXPECT_EQ(integration.trapez_integrate(y, 0, 4, integral, error), 803);
    EXPECT_EQ(integral, 9.0);
}

namespace {

// Divided difference f[x_j, ..., x_{j+order}] worked out on its own triangle.
double TriangleDivided(const double* x, const double* y, size_t j, int order) {
    // Room for five values, so order may be at most 4, and j + order must be a valid index.
    double t[5];
    for (int k = 0; k <= order; ++k)
        t[k] = y[j + k];
    // Works in place: k rises, so t[k + 1] still holds the previous level when t[k] is
    // overwritten. For x = 0, 1, 2 and y = 0, 1, 4 the first level gives 1, 3 and the second (3 -
    // 1) / 2 = 1.
    for (int level = 1; level <= order; ++level)
        for (int k = 0; k + level <= order; ++k)
            t[k] = (t[k + 1] - t[k]) / (x[j + k + level] - x[j + k]);
    return t[0];
}

// The integral and its error with every divided difference from its own triangle.
void IntegralFromTriangles(const Vec& xs, const Vec& ys, double& integral, double& error) {
    // Needs at least four points, since n - 4 is unsigned and would wrap below that.
    const double* x = xs.data();
    const double* y = ys.data();
    const size_t n = xs.size();
    double sum = 0.0, errorSum = 0.0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double h = x[i + 1] - x[i], h3 = h * h * h;
        // Trapezoid first; the branches add the second and third difference terms that turn it
        // into the integral of a cubic through four points.
        double cubic = h * (y[i] + y[i + 1]) / 2.0;
        size_t start;
        // start is the first of the four points the cubic runs through. The first interval has no
        // left neighbour and uses points 0 to 3.
        if (i == 0) {
            start = 0;
            cubic += -h3 / 6.0 * TriangleDivided(x, y, 0, 2) +
                     TriangleDivided(x, y, 0, 3) * h3 * (h + 2.0 * (x[2] - x[1])) / 12.0;
        } else if (i == n - 2) {
            // Mirror image of the first interval: the last four points, with the sign of the third
            // difference term reversed.
            start = n - 4;
            cubic +=
                -h3 / 6.0 * TriangleDivided(x, y, n - 3, 2) -
                TriangleDivided(x, y, n - 4, 3) * h3 * (h + 2.0 * (x[n - 2] - x[n - 3])) / 12.0;
        } else {
            // An inner interval has a neighbour on both sides; its cubic runs through i - 1 to i +
            // 2 and averages the two second differences that contain the interval.
            start = i - 1;
            cubic += -h3 / 12.0 * (TriangleDivided(x, y, i - 1, 2) + TriangleDivided(x, y, i, 2)) +
                     h3 / 12.0 * ((x[i + 2] - x[i + 1]) - (x[i] - x[i - 1])) *
                         TriangleDivided(x, y, i - 1, 3);
        }
        sum += cubic;
        if (n >= 5) {
            double fourth = 0.0;
            int windows = 0;
            // Candidate five-point windows. End intervals take the one at their edge; inner ones
            // take those starting at i - 2 and i - 1 where they fit. For small i the subtractions
            // wrap around, which is harmless because the test below drops such values before they
            // are used as an index.
            for (size_t w : {i == 0 ? size_t{0} : i == n - 2 ? n - 5 : i - 2, i - 1}) {
                // The window at i - 2 needs i >= 2, the one at i - 1 needs point i + 3. From five
                // points on at least one passes, so windows is not 0 in the division below.
                const bool used =
                    i == 0 || i == n - 2 ? w != i - 1 : (w == i - 2 ? i >= 2 : i + 3 < n);
                if (used) {
                    fourth += TriangleDivided(x, y, w, 4);
                    ++windows;
                }
            }
            // Positions of the cubic's four points relative to x[i], so that the integration runs
            // from 0 to h.
            const double r[4] = {x[start] - x[i], x[start + 1] - x[i], x[start + 2] - x[i],
                                 x[start + 3] - x[i]};
            // e1 to e4 are the coefficients of the product (t - r[0])...(t - r[3]) = t^4 - e1 t^3
            // + e2 t^2 - e3 t + e4.
            const double e1 = r[0] + r[1] + r[2] + r[3];
            const double e2 =
                r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
            const double e3 =
                r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3];
            const double e4 = r[0] * r[1] * r[2] * r[3];
            // Mean fourth difference times that product integrated from 0 to h, in Horner form.
            // The comparison is exact, so regrouping these operations can change the last bits and
            // fail the test.
            errorSum += fourth / windows *
                        (h * (e4 + h * (-e3 / 2.0 + h * (e2 / 3.0 + h * (-e1 / 4.0 + h / 5.0)))));
        }
    }
    error = errorSum;
    // The integral includes the estimate; integral - error gives back the cubics alone.
    integral = sum + errorSum;
}

} // namespace

// The divided differences shared between neighbouring intervals are the triangles' own:
// integral and error bit for bit, from four points (no error estimate) to many, on
// unequal and falling abscissae and on noisy peaks.
TEST(DiscreteIntegration, SharedDividedDifferencesGiveEachTrianglesValue) {
    // The fixed seed makes runs repeatable, and steps of at least 0.2 keep the abscissae strictly
    // monotonic in either direction.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> step(0.2, 1.7), noise(-1.0, 1.0);
    for (size_t n : {4u, 5u, 6u, 7u, 50u, 333u})
        for (double direction : {1.0, -1.0}) {
            Vec x{0.5}, y;
            while (x.size() < n)
                x.push_back(x.back() + direction * step(random));
            // A peak of height 100 centred on the middle point, with noise that keeps the higher
            // differences from vanishing.
            for (double xi : x)
                y.push_back(100.0 * std::exp(-std::pow((xi - x[n / 2]) / 4.0, 2)) + noise(random));
            double integral = 0.0, error = 0.0, expectedIntegral = 0.0, expectedError = 0.0;
            CIntegration integration;
            ASSERT_EQ(integration.discr_integrate(x.data(), y.data(), static_cast<unsigned>(n),
                                                  integral, error),
                      1);
            IntegralFromTriangles(x, y, expectedIntegral, expectedError);
            // Exact equality is meant: a tolerance would hide a difference taken from the wrong
            // neighbour or summed in another order.
            EXPECT_EQ(integral, expectedIntegral) << n << " " << direction;
            EXPECT_EQ(error, expectedError) << n << " " << direction;
        }
}

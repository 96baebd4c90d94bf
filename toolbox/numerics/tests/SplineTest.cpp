/*
 * Checks a cubic spline that works in two steps: xy_spline turns a table of knots and two end
 * slopes into second derivatives, and xy_splint evaluates the curve from the same table plus those
 * derivatives. The derivatives must therefore belong to the very x and y handed to the evaluation.
 * Expected values come from a small table solved by hand, a cubic, a sine and a Gaussian. Status 1
 * means success; the last test covers the failure statuses and what they leave in the output.
 */
#include "toolbox/numerics/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using VEXA::QUOR::CSpline;

namespace {
using Vec = std::vector<double>;
// Passed as an end slope, this asks for a second derivative of zero at that end instead of a
// clamped slope.
constexpr double kNatural = 1e30;

double Cubic(double x) {
    return ((x - 2.0) * x + 1.0) * x + 1.0;
} // x^3 - 2x^2 + x + 1
double CubicSlope(double x) {
    return (3.0 * x - 4.0) * x + 1.0;
}
double CubicCurvature(double x) {
    return 6.0 * x - 4.0;
}

// The value at t by each of the three evaluation forms.
Vec AllForms(CSpline& spline, const Vec& x, const Vec& y, const Vec& y2, double t) {
    double single = 0.0;
    EXPECT_EQ(spline.xy_splint(x, y, y2, t, &single), 1);
    Vec values;
    EXPECT_EQ(spline.xy_splint(x, y, y2, Vec{t}, values), 1);
    double raw = 0.0;
    EXPECT_EQ(spline.xy_splint(x, y, y2, &t, &raw, 1), 1);
    return {single, values.at(0), raw};
}
} // namespace

TEST(Spline, NaturalSplineThroughThreePoints) {
    CSpline spline;
    const Vec x{0, 1, 2}, y{0, 1, 0};
    Vec y2;
    EXPECT_EQ(spline.xy_spline(x, y, kNatural, kNatural, y2), 1);
    ASSERT_EQ(y2.size(), 3u);
    EXPECT_DOUBLE_EQ(y2[0], 0.0);
    // With unit steps and zero ends the middle equation is 4 * y2[1] / 6 = (0 - 1) - (1 - 0) = -2,
    // so y2[1] = -3.
    EXPECT_DOUBLE_EQ(y2[1], -3.0);
    EXPECT_DOUBLE_EQ(y2[2], 0.0);
    // Halfway, the chord gives 0.5 and the curvature term adds (0.125 - 0.5) * -3 / 6 = 0.1875;
    // 1.5 is the mirror image.
    for (double value : AllForms(spline, x, y, y2, 0.5))
        EXPECT_DOUBLE_EQ(value, 0.6875);
    for (double value : AllForms(spline, x, y, y2, 1.5))
        EXPECT_DOUBLE_EQ(value, 0.6875);
}

TEST(Spline, ClampedSplineReproducesACubic) {
    CSpline spline;
    const Vec x{-1.0, -0.3, 0.4, 1.0, 2.5, 3.0};
    Vec y;
    for (double xi : x)
        y.push_back(Cubic(xi));
    Vec y2{7.0, 7.0}; // shorter than the table: enlarged
    // Knots and end slopes determine a clamped spline, and a cubic with its own slopes meets every
    // condition, so the result must be that cubic up to rounding: y2 runs from -10 at x = -1 to 14
    // at x = 3.
    EXPECT_EQ(spline.xy_spline(x, y, CubicSlope(x.front()), CubicSlope(x.back()), y2), 1);
    ASSERT_EQ(y2.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y2[i], CubicCurvature(x[i]), 1e-12) << i;
    // Between the knots and beyond the ends (the end cubics continue) the spline is the cubic.
    for (double t : {-2.0, -0.95, -0.3, 0.0, 0.77, 1.9, 3.0, 4.5})
        for (double value : AllForms(spline, x, y, y2, t))
            EXPECT_NEAR(value, Cubic(t), 1e-12) << t;
}

TEST(Spline, NaturalSplineInterpolatesItsKnotsWithStraightEnds) {
    CSpline spline;
    Vec x, y;
    for (int i = 0; i < 12; ++i) {
        // The steps grow from 0.31 to 0.51, so the spacing is uneven.
        x.push_back(0.3 * i + 0.01 * i * i);
        y.push_back(std::sin(x.back()));
    }
    Vec y2;
    EXPECT_EQ(spline.xy_spline(x, y, kNatural, kNatural, y2), 1);
    EXPECT_EQ(y2.front(), 0.0);
    EXPECT_EQ(y2.back(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (double value : AllForms(spline, x, y, y2, x[i]))
            EXPECT_NEAR(value, y[i], 1e-14) << i;
    // Interior curvature follows -sin; the natural ends pull it away only near the ends.
    for (size_t i = 4; i + 4 < x.size(); ++i)
        EXPECT_NEAR(y2[i], -std::sin(x[i]), 0.02) << i;
    // One natural and one clamped end.
    EXPECT_EQ(spline.xy_spline(x, y, std::cos(x.front()), kNatural, y2), 1);
    // The sine's own curvature at 0 is 0 as well, so only an exact comparison tells the clamped
    // end from a natural one.
    EXPECT_NE(y2.front(), 0.0);
    EXPECT_EQ(y2.back(), 0.0);
}

TEST(Spline, VectorFormsMatchTheSingleValueForAnyOrderOfAbscissae) {
    CSpline spline;
    // A mass axis: large abscissae, short intervals.
    Vec x, y;
    for (int i = 0; i < 200; ++i) {
        x.push_back(3000.0 + 0.005 * i + 1e-6 * i * i);
        y.push_back(1000.0 * std::exp(-std::pow((x.back() - 3000.5) / 0.1, 2)));
    }
    Vec y2;
    ASSERT_EQ(spline.xy_spline(x, y, 0.0, 0.0, y2), 1);
    std::mt19937 random(2);
    // The knots end near 3001.035, so draws also fall outside both ends. Being unsorted, they
    // would expose an evaluation that only searches upward from the previous interval.
    std::uniform_real_distribution<double> anywhere(2999.9, 3001.2);
    Vec t;
    for (int i = 0; i < 300; ++i)
        t.push_back(anywhere(random));
    for (int i = 0; i < 100; ++i)
        t.push_back(2999.95 + 0.012 * i); // an ascending run
    Vec values(3, -1.0);                  // the routine sizes it
    EXPECT_EQ(spline.xy_splint(x, y, y2, t, values), 1);
    ASSERT_EQ(values.size(), t.size());
    Vec raw(t.size());
    EXPECT_EQ(spline.xy_splint(x, y, y2, t.data(), raw.data(), static_cast<int>(t.size())), 1);
    for (size_t i = 0; i < t.size(); ++i) {
        double single = 0.0;
        spline.xy_splint(x, y, y2, t[i], &single);
        EXPECT_NEAR(values[i], single, 1e-9) << t[i];
        EXPECT_NEAR(raw[i], single, 1e-9) << t[i];
    }
}

TEST(Spline, UnusableTables) {
    CSpline spline;
    Vec y2;
    // 2401 answers a table with a single knot, 2400 arrays whose lengths differ.
    EXPECT_EQ(spline.xy_spline(Vec{1}, Vec{1}, kNatural, kNatural, y2), 2401);
    EXPECT_EQ(spline.xy_spline(Vec{0, 1, 2}, Vec{0, 1}, kNatural, kNatural, y2), 2400);
    double value = 5.0;
    EXPECT_EQ(spline.xy_splint(Vec{1}, Vec{1}, Vec{0}, 1.0, &value), 2401);
    EXPECT_EQ(spline.xy_splint(Vec{0, 1, 2}, Vec{0, 1, 2}, Vec{0, 0}, 1.0, &value), 2400);
    EXPECT_EQ(value, 5.0);
    // An empty table computes nothing; the output still has one entry per abscissa.
    Vec values;
    EXPECT_EQ(spline.xy_splint(Vec{}, Vec{}, Vec{}, Vec{1, 2}, values), 1);
    EXPECT_EQ(values, (Vec{0, 0}));
    EXPECT_EQ(spline.xy_splint(Vec{0, 1}, Vec{0, 1}, Vec{0, 0}, Vec{}, values), 1);
    EXPECT_TRUE(values.empty());
    double raw = 5.0;
    const double t = 0.5;
    // With an empty table the raw form leaves the caller's buffer as it was, whereas the vector
    // form above yields zeros.
    EXPECT_EQ(spline.xy_splint(Vec{}, Vec{}, Vec{}, &t, &raw, 1), 1);
    EXPECT_EQ(raw, 5.0);
    EXPECT_EQ(spline.xy_splint(Vec{0, 1}, Vec{0, 1}, Vec{0}, &t, &raw, 1), 2400);
}

// A curve read at single points of a mass axis gives, bit for bit, what the curve's
// evaluation over the whole axis writes there: at the knots, just beside them, beyond the
// table's ends, on repeated masses, in any order and in blocks of any length.

#include "toolbox/numerics/CurveAtPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "toolbox/numerics/Spline.h"

using namespace VEXA::QUOR;

namespace {
using Vec = std::vector<double>;

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

CFunction Spline(const Vec& x, const Vec& y) {
    CSpline spline;
    Vec y2;
    EXPECT_EQ(spline.xy_spline(x, y, 0.0, 0.0, y2), 1);
    Vec values(y);
    values.insert(values.end(), y2.begin(), y2.end());
    int error = 0;
    CFunction f(CFunction::SPEC1D_CUBIC_SPLINE, x, values, error);
    EXPECT_EQ(error, 1);
    return f;
}

CFunction Lines(const Vec& x, const Vec& y) {
    int error = 0;
    CFunction f(CFunction::SPEC1D_LINEAR, x, y, error);
    EXPECT_EQ(error, 1);
    return f;
}

// A mass axis that starts before the first knot and ends beyond the last, and holds
// every knot, its neighbours on either side in the last bit, and repeated masses.
Vec AxisAroundKnots(const Vec& knots, double step) {
    Vec axis;
    for (double m = knots.front() - 10.0 * step; m < knots.back() + 10.0 * step; m += step)
        axis.push_back(m);
    for (double k : knots) {
        axis.push_back(k);
        axis.push_back(k);
        axis.push_back(std::nextafter(k, -INFINITY));
        axis.push_back(std::nextafter(k, INFINITY));
    }
    std::sort(axis.begin(), axis.end());
    return axis;
}

// Time-of-flight masses: the square of a line in the index.
Vec TofAxis(size_t n, double first, double last) {
    Vec axis(n);
    const double a = std::sqrt(first), b = (std::sqrt(last) - a) / static_cast<double>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const double r = a + b * static_cast<double>(i);
        axis[i] = r * r;
    }
    return axis;
}

size_t Differing(const CCurveAtPoints& at, const Vec& want) {
    size_t differing = 0;
    for (size_t i = want.size(); i-- > 0;) // backwards: no walk from the previous point
        differing += !SameBits(at[i], want[i]);
    for (size_t block : {1u, 7u, 1000u}) {
        Vec got(want.size());
        for (size_t first = 0; first < want.size(); first += block)
            at.Fill(first, std::min(block, want.size() - first), got.data() + first);
        for (size_t i = 0; i < want.size(); ++i)
            differing += !SameBits(got[i], want[i]);
    }
    Vec data(want.size(), 1000.0), expected(want.size());
    for (size_t i = 0; i < want.size(); ++i)
        expected[i] = data[i] - want[i];
    at.SubtractFrom(data.data(), data.size());
    for (size_t i = 0; i < want.size(); ++i)
        differing += !SameBits(data[i], expected[i]);
    return differing;
}
} // namespace

TEST(CurveAtPoints, EveryPointAsTheWholeAxisEvaluationGivesIt) {
    // Knots as the median fits place them: segment centres, the range's ends repeated.
    const Vec centres{1000.0, 1012.5, 1037.5, 1062.5, 1087.5, 1100.0};
    const Vec levels{50.0, 50.0, 52.5, 49.0, 61.0, 61.0};
    const Vec steepLevels{10.0, 10.0, 900.0, 3.0, 4000.0, 4000.0};
    const Vec twoKnots{1000.0, 1100.0};
    const Vec tofKnots{800.0, 1400.0, 2300.0, 3100.0, 4000.0};
    const Vec tofLevels{120.0, 95.0, 60.0, 41.0, 40.0};
    // Straight lines may repeat a knot; the segment of no extent is never taken.
    const Vec repeated{1000.0, 1025.0, 1025.0, 1050.0, 1100.0};
    const Vec repeatedValues{3.0, 4.0, 9.0, 2.5, 2.5};
    const Vec negative{-0.0, -3.5, 0.0, 1e-300, -7.25, -7.25};
    struct Case {
        std::string name;
        CFunction curve;
        Vec axis;
    };
    const Case cases[] = {
        {"spline", Spline(centres, levels), AxisAroundKnots(centres, 0.013)},
        {"steep spline", Spline(centres, steepLevels), AxisAroundKnots(centres, 0.0071)},
        {"flat spline", Spline(centres, Vec(6, 42.0)), AxisAroundKnots(centres, 0.05)},
        {"two knots", Spline(twoKnots, {5.0, 8.0}), AxisAroundKnots(twoKnots, 0.09)},
        {"time-of-flight spline", Spline(tofKnots, tofLevels), TofAxis(200000, 700.0, 4100.0)},
        {"lines", Lines(centres, levels), AxisAroundKnots(centres, 0.013)},
        {"signed lines", Lines(centres, negative), AxisAroundKnots(centres, 0.011)},
        {"repeated knot", Lines(repeated, repeatedValues), AxisAroundKnots(repeated, 0.017)},
        {"one knot", Lines({1050.0}, {2.0}), AxisAroundKnots({1050.0}, 0.5)},
        {"time-of-flight lines", Lines(tofKnots, tofLevels), TofAxis(200000, 700.0, 4100.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec want;
        c.curve(c.axis, want);
        CCurveAtPoints at;
        ASSERT_TRUE(at.SetCurve(c.curve, &c.axis));
        ASSERT_EQ(at.size(), c.axis.size());
        EXPECT_EQ(at.Stored(), nullptr);
        EXPECT_EQ(Differing(at, want), 0u);
    }
}

TEST(CurveAtPoints, DeclinesWhatItCannotReplay) {
    const Vec knots{1000.0, 1050.0, 1100.0};
    const Vec axis = AxisAroundKnots(knots, 0.1);
    Vec nanAxis = axis, descending = axis;
    nanAxis[100] = std::numeric_limits<double>::quiet_NaN();
    std::swap(descending[200], descending[201]);
    int error = 0;
    const CFunction constant(CFunction::SPEC1D_CONST, knots, {1.0, 2.0, 3.0}, error);
    const CFunction fixed(CFunction::FIXED_LINEAR_1D, knots, {1.0, 2.0, 3.0}, error);
    const CFunction polynom(CFunction::SPEC1D_INT_POLYNOM_X_ALL, {0.0}, {1.0, 2.0}, error);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        CFunction curve;
        const Vec* axis;
    };
    const Case cases[] = {
        {"not-a-number mass", Spline(knots, {1.0, 2.0, 3.0}), &nanAxis},
        {"descending masses", Lines(knots, {1.0, 2.0, 3.0}), &descending},
        {"no axis", Lines(knots, {1.0, 2.0, 3.0}), nullptr},
        {"steps", constant, &axis},
        {"fixed elements", fixed, &axis},
        {"polynomial", polynom, &axis},
        {"infinite line", Lines(knots, {1.0, inf, 3.0}), &axis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCurveAtPoints at;
        at.SetConstant(5.0, 3);
        EXPECT_FALSE(at.SetCurve(c.curve, c.axis));
        EXPECT_TRUE(at.empty());
    }

    // A curve that could not be made evaluates to zeros over the axis, and so do its points.
    CFunction failed;
    failed.Init(CFunction::SPEC1D_CUBIC_SPLINE, {2.0, 1.0}, {1.0, 1.0, 0.0, 0.0}, error);
    ASSERT_FALSE(failed.HasImplementation());
    Vec want;
    failed(axis, want);
    CCurveAtPoints at;
    ASSERT_TRUE(at.SetCurve(failed, &axis));
    EXPECT_EQ(Differing(at, want), 0u);
}

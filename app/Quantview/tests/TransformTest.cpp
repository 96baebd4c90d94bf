// The value-to-pixel maps: rounding, empty ranges, inverses, the two-axis map and its
// folding of dense polylines into at most two points per pixel column.
#include "app/Quantview/drawing/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace VEXA::PEAKORA {
namespace {

CTransformLinearDI Linear(double sMin, double sMax, int dMin, int dMax) {
    CTransformLinearDI t;
    t.SetSourceRange(sMin, sMax);
    t.SetDestinationRange(dMin, dMax);
    return t;
}

TEST(Transform, ValuesMapToPixelsWithTiesToEven) {
    struct Case {
        double sMin, sMax;
        int dMin, dMax;
        double value;
        int pixel;
    } const cases[] = {
        {0, 100, 0, 100, 50.0, 50},
        {0, 100, 0, 100, 50.5, 50},
        {0, 100, 0, 100, 51.5, 52},
        {0, 100, 0, 100, 49.5, 50},
        {0, 100, 0, 100, -0.5, 0},
        {0, 100, 10, 110, 0.0, 10},
        // A y map: the bottom pixel is the destination minimum.
        {0, 1000, 200, 0, 1000.0, 0},
        {0, 1000, 200, 0, 0.0, 200},
        {0, 1000, 200, 0, 500.0, 100},
        // An empty source range sends every value to the destination minimum.
        {5, 5, 30, 130, 5.0, 30},
        {5, 5, 30, 130, 1e6, 30},
        {5, 5, 30, 130, -7.0, 30},
        // Far outside a zoomed range the pixel is held, never wrapped round.
        {0, 1e-6, 0, 1000, 1e300, 1073741824},
        {0, 1e-6, 0, 1000, -1e300, -1073741824},
    };
    for (const Case& c : cases) {
        const CTransformLinearDI t = Linear(c.sMin, c.sMax, c.dMin, c.dMax);
        EXPECT_EQ(t(c.value), c.pixel) << c.sMin << ".." << c.sMax << " -> " << c.dMin << ".."
                                       << c.dMax << " value " << c.value;
    }
}

TEST(Transform, EmptySourceRangeHasFactorZeroAndIsInvalid) {
    const CTransformLinearDI empty = Linear(5, 5, 0, 100);
    EXPECT_EQ(empty.GetFactor(), 0.0);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.invers(70), 5.0);
    EXPECT_EQ(empty.invers_delta(70, 10), 0.0);
    // Relatively equal bounds count as one value too.
    EXPECT_FALSE(Linear(1e6, 1e6 + 1e-10, 0, 100).IsValid());
    EXPECT_TRUE(Linear(0, 1e-300, 0, 100).IsValid());
    // A default map is 0..100 onto 0..100.
    const CTransformLinearDI fresh;
    EXPECT_EQ(fresh.GetFactor(), 1.0);
    EXPECT_EQ(fresh(42.0), 42);
}

TEST(Transform, InverseAndDeltaAgreeWithTheForwardMap) {
    const CTransformLinearDI t = Linear(800.0, 4000.0, 40, 1040);
    const double pixelWorth = (4000.0 - 800.0) / 1000.0;
    for (double v : {800.0, 1234.567, 2500.0, 3999.9}) {
        EXPECT_NEAR(t.invers(t(v)), v, pixelWorth) << v;
        EXPECT_EQ(t.delta(v, 1000.0), t(v) - t(1000.0)) << v;
    }
    EXPECT_DOUBLE_EQ(t.invers_delta(540, 40), 1600.0);
    // The reverse map of the views: pixel extent to value.
    CTransformLinear<int, double> reverse;
    reverse.SetSourceRange(0, 400);
    reverse.SetDestinationRange(0.0, 1000.0);
    EXPECT_DOUBLE_EQ(reverse(100), 250.0);
    CTransformLinear<int, double> flat;
    flat.SetSourceRange(3, 3);
    EXPECT_EQ(flat.GetFactor(), 0.0);
}

TEST(Transform, TwoAxisMapIsMadeOnlyFromLinearMaps) {
    struct Other final : ITransformDI {
        Other* Clone() const override { return new Other; }
        void GetSourceRange(double& a, double& b) const override { a = 0, b = 1; }
        void GetDestinationRange(int& a, int& b) const override { a = 0, b = 1; }
        bool IsValid() const override { return true; }
        void SetSourceRange(double, double) override {}
        void SetDestinationRange(int, int) override {}
        int operator()(double) const override { return 0; }
        double invers(int) const override { return 0; }
        int delta(double, double) const override { return 0; }
        double invers_delta(int, int) const override { return 0; }
    } other;
    CTransformImplDI x(Linear(0, 10, 0, 100)), y(Linear(0, 1, 50, 0));
    EXPECT_FALSE((CTransformFactory<double, int>::CreateTransformXY(&x, nullptr)));
    EXPECT_FALSE((CTransformFactory<double, int>::CreateTransformXY(nullptr, &y)));
    EXPECT_FALSE((CTransformFactory<double, int>::CreateTransformXY(&x, &other)));

    const ITransformXYPtr xy = CTransformFactory<double, int>::CreateTransformXY(&x, &y);
    ASSERT_TRUE(xy);
    x.SetDestinationRange(0, 1); // the two-axis map holds copies
    EXPECT_EQ((*xy->GetTransformX())(5.0), 50);
    EXPECT_EQ((*xy->GetTransformY())(1.0), 0);

    // Setting from any implementation copies its ranges; null changes nothing.
    xy->SetTransformX(&other);
    EXPECT_EQ((*xy->GetTransformX())(1.0), 1);
    xy->SetTransformY(nullptr);
    EXPECT_EQ((*xy->GetTransformY())(0.0), 50);
    const std::unique_ptr<ITransformXYDI> copy(xy->Clone());
    CTransformXY target;
    target.Copy(copy.get());
    EXPECT_EQ((*target.GetTransformY())(0.5), 25);
    target.Copy(nullptr);
    EXPECT_EQ((*target.GetTransformY())(0.5), 25);
}

// Folding through a map of 0..count onto 0..count on x and 0..100 onto 100..0 on y.
struct Folded {
    std::vector<POINT> points;
    uint32_t result = 0;
    ptrdiff_t xAdvance = 0, yAdvance = 0;
};
Folded Fold(const std::vector<double>& xs, const std::vector<double>& ys, double xMax) {
    const CTransformXY t(Linear(0, xMax, 0, static_cast<int>(xMax)), Linear(0, 100, 100, 0));
    Folded f;
    const double* px = xs.data();
    const double* py = ys.data();
    f.result = t.ToPoints(px, py, static_cast<int>(xs.size()), f.points);
    f.xAdvance = px - xs.data();
    f.yAdvance = py - ys.data();
    return f;
}

TEST(Transform, FoldingKeepsEachColumnsExtremesInTheirOrder) {
    // All samples in one column: the last sample alone.
    {
        const Folded f = Fold({10.0, 10.1, 10.2, 10.3}, {5, 80, 20, 40}, 100);
        ASSERT_EQ(f.result, 1u);
        ASSERT_EQ(f.points.size(), 1u);
        EXPECT_EQ(f.points[0], (POINT{10, 60}));
        EXPECT_EQ(f.xAdvance, 4);
        EXPECT_EQ(f.yAdvance, 4);
    }
    // One sample per column: two equal points per column, one in the last.
    {
        const Folded f = Fold({0, 1, 2, 3}, {10, 20, 30, 40}, 100);
        const std::vector<POINT> want = {{0, 90}, {0, 90}, {1, 80}, {1, 80},
                                         {2, 70}, {2, 70}, {3, 60}};
        EXPECT_EQ(f.points, want);
        EXPECT_EQ(f.result, 7u);
    }
    // A column whose last change was a new maximum writes minimum then maximum; one whose
    // last change was a new minimum writes maximum then minimum.
    {
        const Folded f = Fold({0.0, 0.2, 0.4, 1.0, 1.2, 1.4, 2.0}, {50, 10, 90, 50, 90, 10, 0}, 10);
        const std::vector<POINT> want = {{0, 90}, {0, 10}, {1, 10}, {1, 90}, {2, 100}};
        EXPECT_EQ(f.points, want);
    }
}

TEST(Transform, FoldingGrowsItsOutputInBlocksAndCutsIt) {
    // More columns than one block of points holds.
    const int n = 40000;
    std::vector<double> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
        xs[i] = i;
        ys[i] = i % 100;
    }
    std::vector<POINT> points(5, POINT{-1, -1}); // whatever the vector held is replaced
    const CTransformXY t(Linear(0, n, 0, n), Linear(0, 100, 100, 0));
    const double* px = xs.data();
    const double* py = ys.data();
    EXPECT_EQ(t.ToPoints(px, py, n, points), static_cast<uint32_t>(2 * n - 1));
    ASSERT_EQ(points.size(), static_cast<size_t>(2 * n - 1));
    EXPECT_EQ(points.front(), (POINT{0, 100}));
    EXPECT_EQ(points[2 * 33000], (POINT{33000, 100}));
    EXPECT_EQ(points.back(), (POINT{n - 1, 1}));
}

} // namespace
} // namespace VEXA::PEAKORA

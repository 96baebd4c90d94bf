/*
 * Pins down the limits of the peak finder's core parameters and the Gaussian model arrays derived
 * from them. The first tests work on the parameter record alone, above all on how S width, half
 * width and ring size restrict each other. The later ones set up a record, build a CModelShape or
 * CModelConstantsBuffer from it, and compare arrays and stepping iterators with the closed-form
 * Gaussian.
 */
#include "toolbox/peaks/ModelShape.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEXA::QUOR;

namespace {
using Core = tagEnhSumPeakFinderCoreParameter;
}

TEST(EnhSumCoreParameter, DefaultRecordGivesItsGeometry) {
    Core core;
    CModelShape shape(core);
    // The maximum sits at index 7 of the 11 model points, leaving seven points on its left and
    // three on its right.
    EXPECT_EQ(shape.GetModelAnchorPoint(), 7);
    EXPECT_EQ(core.GetCoreOffset(), 0);
    EXPECT_EQ(core.GetSecondaryCoreOffset(), 1);
    EXPECT_EQ(core.GetSubtractionHalfWidth(), -2); // size in 0
    EXPECT_EQ(shape.GetSumArraySize(), 10);
    EXPECT_EQ(shape.GetModelArraySize(), 11);
    EXPECT_EQ(core.GetRingBufferSize(), 128);
    EXPECT_FALSE(shape.GetErrorFlag());
}

TEST(EnhSumCoreParameter, SettersLimitTheirValues) {
    // A mask is raised to the next power of two minus one, so that all its low bits are set, and
    // kept between 127 and 4095. 255 already has that form, while 256 needs 511.
    struct MaskCase {
        int in, out;
    } masks[] = {{200, 255}, {5, 127}, {10000, 4095}, {255, 255}, {256, 511}};
    for (const MaskCase& c : masks) {
        Core core;
        EXPECT_EQ(core.SetRingBufferIndexMask(c.in), c.out) << c.in;
        EXPECT_EQ(core.GetRingBufferIndexMask(), c.out);
    }
    // The setters return the value they kept, which may differ from the argument.
    Core core;
    EXPECT_EQ(core.SetPeakDistance(0), 1);
    EXPECT_EQ(core.SetPeakDistance(250), 100);
    EXPECT_EQ(core.SetArtifactLevel(1.5), 1.0);
    // Ordered comparisons with NaN are false, so a NaN needs care of its own in a range limit;
    // here it ends as 0.
    EXPECT_EQ(core.SetArtifactLevel(NAN), 0.0);
    EXPECT_EQ(core.SetDetLimit(-3.0), 0.0);
    EXPECT_EQ(core.SetTotalAreaCorrectionTarget(-1.0), 0.0);
    EXPECT_EQ(core.SetSizeIn(-5), 0);
    EXPECT_EQ(core.SetPeakHWdth(NAN), 2.5); // no number: the half width stays

    // S width and half width limit each other through the ring size.
    EXPECT_EQ(core.SetSWidth(100), 58);
    EXPECT_DOUBLE_EQ(core.SetPeakHWdth(40.0), 2.25);
    Core narrow;
    narrow.SetPeakHWdth(0.5);
    EXPECT_EQ(narrow.SetSWidth(62), 62);
    EXPECT_DOUBLE_EQ(narrow.SetPeakHWdth(40.0), 15.75); // the S width is halved first
    EXPECT_EQ(narrow.GetSWidth(), 31);
}

TEST(EnhSumCoreParameter, AHalfWidthTooLargeForTheRingIsHalved) {
    Core core;
    // The half width is set while the ring is large, because 4 * 1000 fits into 4095. After the
    // mask shrinks to 127 it no longer fits, and SetSWidth has to settle both values.
    core.SetRingBufferIndexMask(4095);
    core.SetPeakHWdth(1000.0);
    core.SetRingBufferIndexMask(127);
    EXPECT_EQ(core.SetSWidth(10), 1);
    EXPECT_DOUBLE_EQ(core.GetPeakHWdth(), 30.75);
    EXPECT_GE((127 - static_cast<int>(4.0 * core.GetPeakHWdth()) - 1) / 2, 1);

    // Both too large for the smaller ring: the two limits once called each other without
    // end; now they settle.
    Core both;
    both.SetRingBufferIndexMask(4095);
    both.SetSWidth(1000);
    both.SetPeakHWdth(500.0);
    both.SetRingBufferIndexMask(127);
    const int s = both.SetSWidth(10);
    EXPECT_EQ(s, 10);
    // Both widths must share the ring: with S = 10 at most (127 - 20) / 4 = 26.75 is left for the
    // half width.
    EXPECT_LE(2 * s + 4.0 * both.GetPeakHWdth(), 127.0);
}

TEST(ModelShape, ModelArraysAreTheSampledGaussian) {
    Core core;
    core.SetSWidth(3);
    core.SetPeakHWdth(2.0);
    CModelShape shape(core);
    const int A = shape.GetModelAnchorPoint();
    const int n = shape.GetModelArraySize();
    const double* c = shape.GetCentralizedPeakModelArray();
    const double* h = shape.GetHalfShiftedPeakModelArray();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(c[A], 1.0);
    // The half width is measured at half maximum: at distance 2 the exponent is -ln 2 * 4 / 4,
    // which gives 0.5.
    EXPECT_NEAR(c[A + 2], 0.5, 1e-14);
    EXPECT_NEAR(c[A - 2], 0.5, 1e-14);
    for (int k = 0; k < n; ++k) {
        const double d = k - A;
        EXPECT_NEAR(c[k], std::exp(-std::log(2.0) * d * d / 4.0), 1e-13) << k;
        EXPECT_NEAR(h[k], std::exp(-std::log(2.0) * (d + 0.5) * (d + 0.5) / 4.0), 1e-13) << k;
    }
    const double* s0 = shape.GetCentralizedPeakModelSumArray();
    ASSERT_NE(s0, nullptr);
    // Each sum covers S width = 3 neighbouring model points, so the sum array must end at least
    // two elements before the model array.
    for (int j = 0; j < shape.GetSumArraySize(); ++j)
        EXPECT_NEAR(s0[j], c[j] + c[j + 1] + c[j + 2], 1e-13) << j;
    // Ratios follow from the sums.
    EXPECT_DOUBLE_EQ(shape.GetIntensityToAreaSumRatio(), 1.0 / shape.GetCentralizedAreaRepSum());
    // Integral of the model Gaussian over the whole axis, sqrt(pi * 4 / ln 2), about 4.258 for
    // half width 2.
    EXPECT_DOUBLE_EQ(shape.GetInfArea(), std::sqrt(M_PI * 4.0 / std::log(2.0)));
    EXPECT_DOUBLE_EQ(shape.GetS13(0), s0[A + core.GetCoreOffset()]);
    EXPECT_DOUBLE_EQ(shape.GetS13(-1000), s0[0]); // indices stay inside the array
    EXPECT_FALSE(shape.GetErrorFlag());
}

TEST(ModelShape, GaussIteratorAndShapeSumsContinueTheModel) {
    CGaussIterator gauss;
    gauss.SetHalfWidth(-3.0); // the magnitude counts
    gauss.SetMaximum(1.25);
    gauss.SetPosition(0.0);
    const double alpha = std::log(0.5) / 9.0;
    for (int k = 1; k <= 20; ++k)
        EXPECT_NEAR(gauss.GetNext(), std::exp(alpha * (k - 1.25) * (k - 1.25)), 1e-13) << k;
    // The forward run has moved the position to 20, so it is set back first. GetPrev steps before
    // it evaluates: its first value belongs to -1, at distance 2.25 from the maximum.
    gauss.SetPosition(0.0);
    for (int k = 1; k <= 20; ++k)
        EXPECT_NEAR(gauss.GetPrev(), std::exp(alpha * (k + 1.25) * (k + 1.25)), 1e-13) << k;

    // With single-point windows the sums are the model itself, exactly geometric.
    Core core;
    core.SetPeakHWdth(3.0);
    core.SetSizeIn(1000);
    CModelConstantsBuffer buffer(core);
    ASSERT_FALSE(buffer.GetErrorFlag());
    CModelShape& shape = buffer.m_Shape;
    // The ratios of neighbouring Gaussian samples themselves change by a constant factor. A start
    // value, a first ratio and that factor are thus enough to continue the curve by multiplication
    // alone.
    CShapeSumIterator it;
    it.SetStartElement(shape.GetS13(0));
    it.SetFwdFactor(buffer.GetFwdProgressionFactor(0.0));
    it.SetFactorFactor(buffer.m_dProgressionFactor);
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR(it.GetNext(), shape.GetS13(k), 1e-12) << k;
    // GetNext has advanced the running element, so the start is set again before walking
    // backwards; the constant factor is the same in both directions.
    it.SetStartElement(shape.GetS13(0));
    it.SetBwdFactor(buffer.GetBwdProgressionFactor(0.0));
    for (int k = 1; k < 6; ++k)
        EXPECT_NEAR(it.GetPrev(), shape.GetS13(-k), 1e-12) << k;
    EXPECT_LT(buffer.m_dLowerEdgeRatioLimit, buffer.m_dUpperEdgeRatioLimit);
}

#include "toolbox/peaks/PeakArea.h"

#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

std::vector<double> Indices(size_t n) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<double>(i);
    return x;
}

struct AnyResult : CResult {
    E_RESULT_CLASSES GetClassID() const override { return PEAKFINDER_RESULT; }
};

TEST(PeakArea, FlatSignalOnItsOwnBaselineHasNoArea) {
    std::vector<double> y(10, 0.0);
    for (int i = 2; i <= 6; ++i)
        y[i] = 3.0;
    for (int strategy : {0, 1}) {
        CArea area(static_cast<CArea::ENUM_STRATEGY>(strategy));
        double value = -1.0;
        int status = 0;
        area.IntegrateOverIndex(value, y, 2, 6, CArea::LEVELBASELINE_ENDPOINTS, status);
        EXPECT_EQ(status, 1) << strategy;
        EXPECT_NEAR(value, 0.0, 1e-12) << strategy;
        // Without a baseline the box is 4 x 3.
        area.IntegrateOverIndex(value, y, 2, 6, CArea::LEVELBASELINE_NONE, status);
        EXPECT_NEAR(value, 12.0, 1e-12) << strategy;
    }
    CArea area;
    double value = -1.0;
    int status = 0;
    area.IntegrateOverMass(value, Indices(10), y, 2, 6, CArea::LEVELBASELINE_ENDPOINTS, status);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(value, 0.0, 1e-12);
}

TEST(PeakArea, GaussianAreaOverMassesAndIndices) {
    // sigma 0.04 Da on a 0.01 Da grid (4 points), on a sloping baseline that the end-point
    // line removes exactly.
    CTestSpectrum spectrum(1000.0, 0.01, 801);
    spectrum.AddGaussian(1004.003, 250.0, 0.04).SetBaseline(30.0, 2.0);
    std::vector<double> x, y;
    spectrum.Generate(x, y);
    const double massArea = std::sqrt(2.0 * M_PI) * 0.04 * 250.0;

    CArea v1;
    double value = 0.0;
    int status = 0;
    v1.IntegrateOverMass(value, x, y, 350, 450, CArea::LEVELBASELINE_ENDPOINTS, status);
    ASSERT_EQ(status, 1);
    EXPECT_NEAR(value / massArea, 1.0, 1e-6);
    // Index units: the same area divided by the spacing.
    v1.IntegrateOverIndex(value, y, 350, 450, CArea::LEVELBASELINE_ENDPOINTS, status);
    ASSERT_EQ(status, 1);
    EXPECT_NEAR(value * 0.01 / massArea, 1.0, 1e-6);
    CArea v2(CArea::AREA_STRATEGY_V2);
    v2.IntegrateOverIndex(value, y, 350, 450, CArea::LEVELBASELINE_ENDPOINTS, status);
    ASSERT_EQ(status, 1);
    EXPECT_NEAR(value * 0.01 / massArea, 1.0, 1e-6);

    // The explicit form with the same line gives the same area; positions are rounded.
    double explicitArea = 0.0;
    v1.IntegrateOverMass(explicitArea, x, y, 350, 450, 349.6, 450.4, y[350], y[450], status);
    ASSERT_EQ(status, 1);
    EXPECT_NEAR(explicitArea / massArea, 1.0, 1e-6);
    // A constant level (both positions equal) takes only the first level.
    v1.IntegrateOverMass(explicitArea, x, y, 350, 450, 400.0, 400.0, 30.0, 999.0, status);
    v1.IntegrateOverMass(value, x, y, 350, 450, CArea::LEVELBASELINE_NONE, status);
    EXPECT_NEAR(explicitArea, value - 1.0 * 30.0, 1e-9);
}

TEST(PeakArea, MeanEstimationBaseline) {
    // A peak whose end points lie on its flanks: the robust levels come from the values
    // outside each end, leftwards from the start and rightwards from the end.
    const std::vector<double> y = {2, 2, 2, 9, 2, 2, 2, 6, 10, 6, 3, 3, 5, 3, 3, 3};
    CDistributions distributions;
    double left = 0.0, right = 0.0;
    unsigned used = 0;
    ASSERT_EQ(distributions.MeanEstimation(left, y, 7, 10, used, -1,
                                           CDistributions::MEANESTIMATION_VARIANCE_OF_MEAN),
              1);
    ASSERT_EQ(distributions.MeanEstimation(right, y, 9, 10, used, 1,
                                           CDistributions::MEANESTIMATION_VARIANCE_OF_MEAN),
              1);
    ASSERT_NE(left, 6.0);
    ASSERT_NE(right, 6.0);
    CArea area;
    double value = 0.0, expected = 0.0, endPoints = 0.0;
    int status = 0;
    area.IntegrateOverIndex(value, y, 7, 9, CArea::LEVELBASELINE_MEANESTIMATION, status);
    ASSERT_EQ(status, 1);
    area.IntegrateOverIndex(expected, y, 7, 9, 7.0, 9.0, left, right, status);
    EXPECT_NEAR(value, expected, 1e-12);
    area.IntegrateOverIndex(endPoints, y, 7, 9, CArea::LEVELBASELINE_ENDPOINTS, status);
    EXPECT_GT(value, endPoints);

    // At index 0 there is nothing further left: the left level is the intensity there.
    const std::vector<double> z = {7, 1, 1, 1, 2, 2, 2, 2, 2, 2};
    area.IntegrateOverIndex(value, z, 0, 4, CArea::LEVELBASELINE_MEANESTIMATION, status);
    ASSERT_EQ(status, 1);
    area.IntegrateOverIndex(expected, z, 0, 4, 0.0, 4.0, 7.0, 2.0, status);
    EXPECT_NEAR(value, expected, 1e-12);
}

TEST(PeakArea, FailuresLeaveTheAreaAsItWas) {
    const std::vector<double> y = {0, 1, 4, 9, 4, 1, 0};
    const std::vector<double> x = Indices(7);
    CArea area;
    double value = -7.0;
    int status = 0;

    area.IntegrateOverMass(value, Indices(6), y, 1, 5, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 803);
    for (auto [a, b] : {std::pair{-1, 3}, std::pair{2, 7}}) {
        area.IntegrateOverMass(value, x, y, a, b, CArea::LEVELBASELINE_NONE, status);
        EXPECT_EQ(status, 804);
    }
    area.IntegrateOverMass(value, x, y, 1, 5, 1.0, 9.0, 0.0, 0.0, status);
    EXPECT_EQ(status, 804);
    area.IntegrateOverIndex(value, y, 1, 5, -3.0, 5.0, 0.0, 0.0, status);
    EXPECT_EQ(status, 804);
    EXPECT_EQ(area.GetErrorCode(), 804);

    // Abscissae that are not monotonic: the integration fails and its output is not taken.
    const std::vector<double> repeated = {0, 1, 2, 2, 3, 4, 5};
    area.IntegrateOverMass(value, repeated, y, 0, 6, CArea::LEVELBASELINE_ENDPOINTS, status);
    EXPECT_EQ(status, CIntegration::NOT_MONOTONIC);
    EXPECT_EQ(value, -7.0);

    // The trapezoid strategy has no integration over masses.
    CArea v2(CArea::AREA_STRATEGY_V2);
    v2.IntegrateOverMass(value, x, y, 1, 5, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 900);
    v2.IntegrateOverMass(value, x, y, 1, 5, 1.0, 5.0, 0.0, 0.0, status);
    EXPECT_EQ(status, 900);
    v2.IntegrateOverIndex(value, y, 0, 9, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 804);
    EXPECT_EQ(value, -7.0);

    AnyResult result;
    area.RecalcAreaByIntegration(result, x, y, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 900);
}

TEST(PeakArea, StrategyNumbersCopiesAndSpectraOfOtherLengths) {
    const std::vector<double> x = Indices(5);
    const std::vector<double> y = {0, 2, 4, 2, 0};
    double value = 0.0;
    int status = 0;
    // Every number but 1 integrates over masses.
    CArea other(static_cast<CArea::ENUM_STRATEGY>(7));
    other.IntegrateOverMass(value, x, y, 0, 4, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(other.GetStrategyID(), 7);

    CArea v2(CArea::AREA_STRATEGY_V2);
    CArea copy(v2);
    EXPECT_EQ(copy.GetStrategyID(), CArea::AREA_STRATEGY_V2);
    copy.IntegrateOverMass(value, x, y, 0, 4, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 900);
    copy = other;
    copy.IntegrateOverMass(value, x, y, 0, 4, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 1);

    // The cached index axis follows the length of each spectrum, longer or shorter.
    CArea area;
    const std::vector<double> longer(50, 1.0);
    area.IntegrateOverIndex(value, longer, 0, 49, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(value, 49.0, 1e-12);
    const std::vector<double> ramp = {0, 1, 2, 3, 4};
    area.IntegrateOverIndex(value, ramp, 0, 4, CArea::LEVELBASELINE_NONE, status);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(value, 8.0, 1e-12);
}

} // namespace

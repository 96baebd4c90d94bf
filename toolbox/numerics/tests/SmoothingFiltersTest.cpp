// Gauss, moving-average, Laplace, Laplace-rough and Haar smoothing, run through the
// filter facade by their filter types.
#include "toolbox/numerics/SmoothingFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterBase.h"

using namespace VEXA::QUOR;

namespace {

// Filters y through a facade of the type with the parameter set; returns the status.
int RunFilter(CFilterBase::E_FilterMode type, const CParameter& parameter, std::vector<double>& y) {
    int error = 0;
    CFilterBase filter(type, parameter, error);
    // Unusable values such as zero cycles pass the setters and the constructor; the refusal is
    // expected from Filter, so this holds in the refusal tests too.
    EXPECT_EQ(error, 1);
    filter.Filter(nullptr, &y, error);
    EXPECT_EQ(filter.Get_Error(), error);
    return error;
}

CGaussParameter Gauss(int sigma, int width, int cycles = 1) {
    CGaussParameter p;
    EXPECT_TRUE(p.Set_SigmaWidth(sigma));
    EXPECT_TRUE(p.Set_GaussWidth(width));
    EXPECT_TRUE(p.Set_Cycles(cycles));
    return p;
}

CSquareParameter Square(int width, int cycles = 1) {
    CSquareParameter p;
    EXPECT_TRUE(p.Set_SmoothingWidth(width));
    EXPECT_TRUE(p.Set_Cycles(cycles));
    return p;
}

CHaarSmoothParameter Haar(double rate) {
    CHaarSmoothParameter p;
    EXPECT_TRUE(p.Set_CompressionRate(rate));
    return p;
}

// The fatal size check keeps the loop from indexing past the shorter vector, but it ends only this
// helper; the calling test runs on.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

} // namespace

TEST(SmoothingFacade, EveryTypeRunsWithItsDefaultsAndRefusesOtherParameterClasses) {
    struct Case {
        CFilterBase::E_FilterMode type;
        size_t minimum; // the fewest points the defaults accept
    } cases[] = {
        {CFilterBase::GAUSS_SMOOTH, 51},  {CFilterBase::SQUARE_SMOOTH, 6},
        {CFilterBase::LAPLACE_SMOOTH, 2}, {CFilterBase::HAAR_SMOOTH, 1},
        {CFilterBase::LAPLACE_ROUGH, 2},
    };
    for (const Case& c : cases) {
        // Built without a parameter the facade reports 1901, yet it stays usable: the same object
        // then filters with the type's defaults.
        CFilterBase filter(c.type);
        EXPECT_EQ(filter.Get_Error(), 1901);
        int error = 0;
        // One point below the minimum must be refused with the data untouched. For Haar, whose
        // minimum is 1, this is the empty series.
        std::vector<double> tooShort(c.minimum - 1, 1.0);
        filter.Filter(nullptr, &tooShort, error);
        EXPECT_EQ(error, 1902) << c.type;
        EXPECT_EQ(tooShort, std::vector<double>(c.minimum - 1, 1.0));
        std::vector<double> y(c.minimum, 2.0);
        filter.Filter(nullptr, &y, error);
        EXPECT_EQ(error, 1) << c.type;
        // A missing series gives the same status as one that is too short.
        filter.Filter(nullptr, nullptr, error);
        EXPECT_EQ(error, 1902) << c.type;

        // A parameter class of another filter has its own status, 1920, distinct from the 1902 for
        // unusable data or values.
        CSavitskyGolayParameter other;
        filter.SetParameter(other, error);
        EXPECT_EQ(error, 1920) << c.type;
        // Asking for a result succeeds even after the refused parameter, but these types leave the
        // noise level empty.
        CSmoothingResult result;
        filter.GetResult(result, error);
        EXPECT_EQ(error, 1);
        EXPECT_TRUE(result.Get_NoiseLevel().empty());
    }
}

TEST(GaussSmoothing, DeltaGivesTheNormalisedKernel) {
    // sigma 2, width 1: H = 4.
    std::vector<double> y(21, 0.0);
    y[10] = 1.0;
    ASSERT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(2, 1), y), 1);
    double norm = 0.0;
    // With sigma 2 the exponent is -k * k / (2 * 2 * 2), and the division by the sum over all nine
    // weights makes them add up to 1.
    for (int k = -4; k <= 4; ++k)
        norm += std::exp(-k * k / 8.0);
    double sum = 0.0;
    // The peak lies 10 points from either end and the kernel reaches only 4, so no weight is lost
    // and the output sums to 1.
    for (int i = 0; i < 21; ++i) {
        const int k = i - 10;
        const double expected = std::abs(k) <= 4 ? std::exp(-k * k / 8.0) / norm : 0.0;
        EXPECT_NEAR(y[static_cast<size_t>(i)], expected, 1e-16) << k;
        sum += y[static_cast<size_t>(i)];
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
}

TEST(GaussSmoothing, ConstantStaysInsideAndLosesTheMissingWeightAtTheEnds) {
    std::vector<double> y(40, 3.5);
    ASSERT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(2, 1), y), 1);
    std::vector<double> kernel(9);
    SmoothingKernels::GaussKernel(2, 4, kernel.data());
    for (size_t i = 0; i < y.size(); ++i) {
        // Adds up the weights that fall on existing points. At i = 0 only k = 0 to 4 remain, a
        // share of about 0.602, so 3.5 drops to about 2.11.
        double share = 0.0;
        for (int k = -4; k <= 4; ++k) {
            const long j = static_cast<long>(i) + k;
            if (j >= 0 && j < 40)
                share += kernel[static_cast<size_t>(k + 4)];
        }
        EXPECT_NEAR(y[i], 3.5 * share, 1e-14) << i;
        // From 4 to 35 the whole kernel fits into the 40 points, so the constant must come back
        // unchanged.
        if (i >= 4 && i < 36) {
            EXPECT_NEAR(y[i], 3.5, 1e-14) << i;
        }
    }
}

TEST(GaussSmoothing, CyclesRepeatAndShortSeriesAreRefused) {
    std::vector<double> input;
    for (int i = 0; i < 30; ++i)
        input.push_back(std::sin(0.4 * i) + (i == 12 ? 5.0 : 0.0));
    std::vector<double> twice = input, onceOnce = input;
    ASSERT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(1, 1, 2), twice), 1);
    ASSERT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(1, 1), onceOnce), 1);
    ASSERT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(1, 1), onceOnce), 1);
    // Exact equality: a second cycle has to do the same arithmetic as a second run on the first
    // run's output.
    EXPECT_EQ(twice, onceOnce);

    std::vector<double> two{1.0, 2.0}, three{1.0, 2.0, 3.0};
    // A series needs more than H points, so with H = 2 two points are refused and three accepted.
    EXPECT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(1, 1), two), 1902); // H = 2
    EXPECT_EQ(two, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(1, 1), three), 1);
    std::vector<double> y = input;
    EXPECT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(1, 1, 0), y), 1902);
    EXPECT_EQ(y, input);
    // Widths whose product passes the int range are refused, not wrapped.
    EXPECT_EQ(RunFilter(CFilterBase::GAUSS_SMOOTH, Gauss(1 << 20, 1 << 12), y), 1902);
}

TEST(MovingAverage, PadsWithTheEndValues) {
    std::vector<double> y{0, 0, 5, 0, 0, 0};
    ASSERT_EQ(RunFilter(CFilterBase::SQUARE_SMOOTH, Square(2), y), 1);
    // Width 2 means two points on each side, five in all, so the 5 contributes 1 wherever it is
    // within reach; the last point is three away and stays 0.
    ExpectNear(y, {1, 1, 1, 1, 1, 0}, 1e-15);

    std::vector<double> ends{6, 0, 0, 0, 0, 0, 0, 12};
    ASSERT_EQ(RunFilter(CFilterBase::SQUARE_SMOOTH, Square(2), ends), 1);
    // The first window holds the end value three times, twice as padding: (6 + 6 + 6 + 0 + 0) / 5.
    // At the other end it is 3 * 12 / 5.
    ExpectNear(ends, {18.0 / 5, 12.0 / 5, 6.0 / 5, 0, 0, 12.0 / 5, 24.0 / 5, 36.0 / 5}, 1e-14);
}

TEST(MovingAverage, ConstantStaysAndDeltaGivesTheBox) {
    std::vector<double> constant(50, -2.25);
    ASSERT_EQ(RunFilter(CFilterBase::SQUARE_SMOOTH, Square(7), constant), 1);
    ExpectNear(constant, std::vector<double>(50, -2.25), 1e-14);

    std::vector<double> delta(40, 0.0);
    delta[20] = 1.0;
    ASSERT_EQ(RunFilter(CFilterBase::SQUARE_SMOOTH, Square(3), delta), 1);
    for (int i = 0; i < 40; ++i)
        EXPECT_NEAR(delta[static_cast<size_t>(i)], std::abs(i - 20) <= 3 ? 1.0 / 7.0 : 0.0, 1e-16)
            << i;

    // Two cycles: the box convolved with itself, a triangle.
    std::vector<double> twice(40, 0.0);
    // 49 cancels the two divisions by 7, so the triangle has whole numbers: 7 at the centre, one
    // less for each step away and 0 from seven steps on.
    twice[20] = 49.0;
    ASSERT_EQ(RunFilter(CFilterBase::SQUARE_SMOOTH, Square(3, 2), twice), 1);
    for (int i = 0; i < 40; ++i)
        EXPECT_NEAR(twice[static_cast<size_t>(i)], std::max(0, 7 - std::abs(i - 20)), 1e-13) << i;

    std::vector<double> short2{1.0, 2.0};
    EXPECT_EQ(RunFilter(CFilterBase::SQUARE_SMOOTH, Square(2), short2), 1902);
    // delta still has its 40 points, so the refusal here comes from the zero cycles and not from
    // the length.
    EXPECT_EQ(RunFilter(CFilterBase::SQUARE_SMOOTH, Square(2, 0), delta), 1902);
}

TEST(LaplaceSmoothing, InPlaceSweepsLeaveTheEnds) {
    CLaplaceParameter one;
    ASSERT_TRUE(one.Set_Cycles(1));
    std::vector<double> y{0, 0, 1, 0, 0};
    ASSERT_EQ(RunFilter(CFilterBase::LAPLACE_SMOOTH, one, y), 1);
    // The input is symmetric but the two sides of the peak come out different, because a sweep
    // reads neighbours it has already changed. The order of the updates is therefore part of the
    // expected result.
    ExpectNear(y, {0, 0.104448, 0.37408, 0.0768, 0}, 1e-15);

    std::vector<double> constant(9, 4.0);
    CLaplaceParameter three;
    ASSERT_TRUE(three.Set_Cycles(3));
    ASSERT_EQ(RunFilter(CFilterBase::LAPLACE_SMOOTH, three, constant), 1);
    // A constant must survive repeated sweeps, end points included.
    ExpectNear(constant, std::vector<double>(9, 4.0), 1e-15);

    std::vector<double> single{1.0};
    EXPECT_EQ(RunFilter(CFilterBase::LAPLACE_SMOOTH, one, single), 1902);
    CLaplaceParameter none;
    ASSERT_TRUE(none.Set_Cycles(0));
    EXPECT_EQ(RunFilter(CFilterBase::LAPLACE_SMOOTH, none, y), 1902);
}

TEST(LaplaceRough, PairCorrectionsOfTheThirdDifference) {
    CLaplaceRoughParameter p;
    ASSERT_TRUE(p.Set_Scaling(0.1));
    std::vector<double> y{0, 0, 0, 1, 0, 0};
    ASSERT_EQ(RunFilter(CFilterBase::LAPLACE_ROUGH, p, y), 1);
    // The third differences across the pairs on either side of the peak are -3 and 3. Scaled by
    // 0.1, each takes 0.3 from the neighbour and adds it to the peak, giving 1.6 while the total
    // stays 1.
    ExpectNear(y, {0, 0, -0.3, 1.6, -0.3, 0}, 1e-15);

    std::vector<double> constant(12, 7.0);
    ASSERT_EQ(RunFilter(CFilterBase::LAPLACE_ROUGH, p, constant), 1);
    ExpectNear(constant, std::vector<double>(12, 7.0), 1e-14);

    // Four points are accepted with status 1 but come back unchanged, unlike the zero scaling
    // below, which is refused.
    std::vector<double> four{1, 5, 2, 8};
    ASSERT_EQ(RunFilter(CFilterBase::LAPLACE_ROUGH, p, four), 1);
    EXPECT_EQ(four, (std::vector<double>{1, 5, 2, 8}));

    CLaplaceRoughParameter zero;
    ASSERT_TRUE(zero.Set_Scaling(0.0));
    std::vector<double> z{0, 0, 0, 1, 0, 0};
    EXPECT_EQ(RunFilter(CFilterBase::LAPLACE_ROUGH, zero, z), 1902);
    EXPECT_EQ(z, (std::vector<double>{0, 0, 0, 1, 0, 0}));
}

TEST(HaarSmoothing, KeepsTheLargestCoefficients) {
    // Coefficients of (0, 2, 4): -sqrt 2, -0.5, -0.5 and the mean term 2 sqrt 2.
    std::vector<double> mostly{0, 2, 4};
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(0.9), mostly), 1);
    // The interval means are 1 and 3. Dropping both coefficients of -0.5 leaves the mean 2 and the
    // coarse step of 1 to either side of it.
    ExpectNear(mostly, {1, 1, 3}, 1e-14); // the coarse step survives
    std::vector<double> half{0, 2, 4};
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(0.5), half), 1);
    // At the lower rate only the mean term is left, so the points all become 2.
    ExpectNear(half, {2, 2, 2}, 1e-14);
}

TEST(HaarSmoothing, RateZeroLeavesTheMeanTermAndRatesFromOneAreRefused) {
    std::vector<double> y{1, 4, 2, 8, 5};
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(0.0), y), 1);
    // The mean is taken over the four intervals, not the five points, so the end points count
    // half: 34 / 2 / 4 = 4.25, where the plain average would be 4.
    const double mean = ((1 + 4) + (4 + 2) + (2 + 8) + (8 + 5)) / 2.0 / 4.0;
    ExpectNear(y, std::vector<double>(5, mean), 1e-14);

    std::vector<double> z{1, 4, 2, 8, 5};
    // The setter takes a rate of 1; the filter refuses it and leaves the series alone.
    EXPECT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(1.0), z), 1902);
    EXPECT_EQ(z, (std::vector<double>{1, 4, 2, 8, 5}));
}

// Fewer non-zero coefficients than the rate asks for: the threshold search ends and keeps
// them all, instead of halving forever.
TEST(HaarSmoothing, SparseSeriesEndTheThresholdSearch) {
    // A constant has the mean term as its only non-zero coefficient, and the zeros below have none
    // at all.
    std::vector<double> constant(37, 6.0);
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(0.1), constant), 1);
    ExpectNear(constant, std::vector<double>(37, 6.0), 1e-13);

    std::vector<double> zeros(20, 0.0);
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(0.5), zeros), 1);
    EXPECT_EQ(zeros, std::vector<double>(20, 0.0));

    // A step has five non-zero coefficients; all are kept, so the nodes get the
    // hierarchy's full value: a quarter of the left and three quarters of their own.
    std::vector<double> step{0, 0, 0, 0, 4, 4, 4, 4, 4};
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(0.9), step), 1);
    ExpectNear(step, {0, 0, 0, 0, 3, 4, 4, 4, 4}, 1e-13);

    // A single point has no interval to average over and is returned exactly as it came.
    std::vector<double> single{3.0};
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, Haar(0.5), single), 1);
    EXPECT_EQ(single, std::vector<double>{3.0});
}

TEST(HaarSmoothing, UsesTheCalibratorsMasses) {
    const auto calibrator = [](double slope) {
        CCalibrator cal(4);
        CLinearCalibrationConstants k;
        k.c0 = 1000.0;
        k.c1 = slope;
        cal.SetCalibConstants(k);
        return cal;
    };
    CHaarSmoothParameter ascending = Haar(0.9);
    ASSERT_TRUE(ascending.Set_Calibrator(calibrator(0.5)));
    std::vector<double> y{0, 2, 4};
    ASSERT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, ascending, y), 1);
    // Evenly spaced masses give the same numbers as the run without a calibrator, so a step of 0.5
    // does not scale the result.
    ExpectNear(y, {1, 1, 3}, 1e-12);

    // A calibrator that cannot convert (the linear strategy refuses a falling slope).
    CHaarSmoothParameter descending = Haar(0.9);
    // The setter still accepts this calibrator; the failure shows only when the filter needs the
    // masses, and the data must then be left as they were.
    ASSERT_TRUE(descending.Set_Calibrator(calibrator(-0.5)));
    std::vector<double> z{0, 2, 4};
    EXPECT_EQ(RunFilter(CFilterBase::HAAR_SMOOTH, descending, z), 1902);
    EXPECT_EQ(z, (std::vector<double>{0, 2, 4}));
}

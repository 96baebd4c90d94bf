#include "toolbox/peaks/Centroid.h"

#include "toolbox/numerics/TestSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

using namespace VEXA::QUOR;

namespace {

constexpr double kFWHMPerSigma = 2.35482;

// Outputs of one StdCentroid call.
struct Found {
    int status = 0;
    int pos = 0;
    double centre = 0, intensity = 0, left = 0, right = 0, leftWidth = 0, rightWidth = 0;
};

struct Flags {
    bool borderTriangles = true;
    bool positionGiven = false;
    bool valleyMode = false;
    bool widthLimit = false;
    double noise = 0.0;
};

Found Std(const std::vector<double>& y, int left, int right, int pos, double percent,
          double baseline = 0.0, Flags flags = {}, std::vector<int>* positions = nullptr) {
    CCentroid centroid;
    Found f;
    f.pos = pos;
    f.status = centroid.StdCentroid(y, left, right, f.pos, percent, f.centre, f.intensity, f.left,
                                    f.right, f.leftWidth, f.rightWidth, baseline,
                                    flags.borderTriangles, flags.positionGiven, flags.valleyMode,
                                    flags.widthLimit, flags.noise, positions);
    return f;
}

// A Gaussian of the given sigma (in points) whose centre lies `phase` of a point right of
// a sample, on a constant baseline; the abscissae are the indices.
std::vector<double> Gaussian(int n, double centre, double height, double sigma,
                             double baseline = 0.0) {
    CTestSpectrum spectrum(0.0, 1.0, n);
    spectrum.AddGaussian(centre, height, sigma).SetBaseline(baseline);
    return spectrum.Signal();
}

struct Sampling {
    double sigma; // points per standard deviation
    double phase; // centre offset from the nearest sample, in points
};

void PrintTo(const Sampling& s, std::ostream* os) {
    *os << "sigma " << s.sigma << ", phase " << s.phase;
}

class CentroidOfGaussian : public ::testing::TestWithParam<Sampling> {};

// The sampling errors shrink with the square of the points per sigma.
TEST_P(CentroidOfGaussian, CentreWidthAndAreaAreTheGaussians) {
    const auto [sigma, phase] = GetParam();
    const double height = 1000.0;
    const double centre = 300.0 + phase;
    const double fwhm = kFWHMPerSigma * sigma;
    const double tolerance = 1.0 / (sigma * sigma);
    for (double baseline : {0.0, 150.0}) {
        SCOPED_TRACE(baseline);
        const std::vector<double> y = Gaussian(600, centre, height, sigma, baseline);

        const Found f = Std(y, 0, 599, 296, 50.0, baseline);
        ASSERT_EQ(f.status, 1);
        // Equal tops at half a point: the right one.
        EXPECT_EQ(f.pos, 300 + (phase >= 0.5 ? 1 : 0));
        EXPECT_NEAR(f.centre, centre, 0.012 * tolerance);
        EXPECT_NEAR((f.rightWidth - f.leftWidth) / fwhm, 1.0, 0.15 * tolerance);
        // The cutoff crossings of a 50 % level are the half-height points too.
        EXPECT_NEAR((f.right - f.left) / fwhm, 1.0, 0.15 * tolerance);

        // A low cutoff takes in more of the flanks; the centre stays.
        const Found low = Std(y, 0, 599, 296, 10.0, baseline);
        ASSERT_EQ(low.status, 1);
        EXPECT_NEAR(low.centre, centre, 0.012 * tolerance);

        CCentroid centroid;
        int pos = 296;
        double found = 0, intensity = 0, left = 0, right = 0, width = 0, area = 0;
        ASSERT_EQ(centroid.AreaBasedCentroid(y, 0, 599, pos, 50.0, found, intensity, left, right,
                                             width, area, baseline),
                  1);
        EXPECT_NEAR(found, centre, 0.05 * tolerance);
        EXPECT_NEAR(width / fwhm, 1.0, 0.15 * tolerance);
        if (baseline == 0.0) {
            // The area within one sigma, scaled by 1.46, is the whole area to 0.33 %.
            const double gaussArea = std::sqrt(2.0 * M_PI) * sigma * height;
            EXPECT_NEAR(area / (gaussArea * 1.46 * std::erf(1.0 / std::sqrt(2.0))), 1.0,
                        0.1 * tolerance);
            EXPECT_NEAR(area / gaussArea, 1.0, 0.0035 + 0.1 * tolerance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samplings, CentroidOfGaussian,
                         ::testing::Values(Sampling{1.5, 0.0}, Sampling{1.5, 0.25},
                                           Sampling{1.5, 0.5}, Sampling{3.0, 0.0},
                                           Sampling{3.0, 0.8}, Sampling{6.0, 0.25},
                                           Sampling{6.0, 0.5}, Sampling{12.0, 0.8},
                                           Sampling{12.0, 0.1}));

TEST(Centroid, SymmetricTriangle) {
    const std::vector<double> y = {0, 2, 4, 2, 0};
    const Found f = Std(y, 0, 4, 1, 50.0);
    ASSERT_EQ(f.status, 1);
    EXPECT_EQ(f.pos, 2);
    EXPECT_DOUBLE_EQ(f.centre, 2.0);
    EXPECT_DOUBLE_EQ(f.intensity, 4.0);
    EXPECT_DOUBLE_EQ(f.left, 1.0);
    EXPECT_DOUBLE_EQ(f.right, 3.0);
    EXPECT_DOUBLE_EQ(f.leftWidth, 1.0);
    EXPECT_DOUBLE_EQ(f.rightWidth, 3.0);

    // The area-based form on a window that holds exactly the peak: its last point counts.
    CCentroid centroid;
    int pos = 2;
    double found = 0, intensity = 0, left = 0, right = 0, width = 0, area = 0;
    ASSERT_EQ(centroid.AreaBasedCentroid(y, 0, 4, pos, 50.0, found, intensity, left, right, width,
                                         area, 0.0),
              1);
    EXPECT_DOUBLE_EQ(found, 2.0);
    EXPECT_DOUBLE_EQ(intensity, 4.0);
}

TEST(Centroid, FailuresReturnTheStartPosition) {
    // Values rising to the window's left end: the maximum may lie outside.
    const std::vector<double> rising = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    Found f = Std(rising, 0, 9, 4, 50.0);
    EXPECT_EQ(f.status, 1000);
    EXPECT_EQ(f.centre, 4.0);
    EXPECT_EQ(f.left, 4.0);
    EXPECT_EQ(f.right, 4.0);

    // A cutoff above the maximum.
    const std::vector<double> triangle = {0, 1, 2, 3, 4, 3, 2, 1, 0};
    f = Std(triangle, 0, 8, 3, 100.5);
    EXPECT_EQ(f.status, 1006);
    EXPECT_EQ(f.pos, 4);
    EXPECT_EQ(f.centre, 4.0);

    // A cutoff walk that reaches the window's end.
    f = Std(triangle, 2, 6, 4, 10.0);
    EXPECT_EQ(f.status, 1001);
    EXPECT_EQ(f.centre, 4.0);

    // A given position outside the window is refused, not read.
    Flags given;
    given.positionGiven = true;
    CCentroid centroid;
    int pos = 12;
    double found = -1, intensity = 0, left = 0, right = 0, lw = 0, rw = 0;
    EXPECT_EQ(centroid.StdCentroid(triangle.data(), 9, 0, 8, pos, 50.0, found, intensity, left,
                                   right, lw, rw, 0.0, true, true, false, false, 0.0, nullptr),
              1000);
    EXPECT_EQ(found, 12.0);
    EXPECT_EQ(Std({}, 0, 5, 2, 50.0).status, 1000);

    // Nothing above the cutoff: a level of exactly the maximum on a single top.
    f = Std(triangle, 0, 8, 4, 100.0);
    EXPECT_EQ(f.status, 1003);
    EXPECT_EQ(f.centre, 4.0);
    EXPECT_EQ(f.intensity, 4.0);
}

TEST(Centroid, FlatTopTakesTheRightmostEqualMaximum) {
    const std::vector<double> y = {0, 1, 3, 3, 3, 1, 0};
    for (int start : {2, 3, 4}) {
        const Found f = Std(y, 0, 6, start, 50.0);
        ASSERT_EQ(f.status, 1) << start;
        EXPECT_EQ(f.pos, 4) << start;
        EXPECT_DOUBLE_EQ(f.centre, 3.0) << start;
    }
}

TEST(Centroid, WidthLimitTakesTheCutoffCrossingsAboveHalfHeight) {
    const std::vector<double> y = Gaussian(200, 100.2, 500.0, 5.0);
    Flags limited;
    limited.widthLimit = true;
    const Found at80 = Std(y, 0, 199, 98, 80.0, 0.0, limited);
    ASSERT_EQ(at80.status, 1);
    EXPECT_EQ(at80.leftWidth, at80.left);
    EXPECT_EQ(at80.rightWidth, at80.right);

    // Without the limit, or at 50 %, the width limits are the half-height crossings.
    const Found free80 = Std(y, 0, 199, 98, 80.0);
    const Found at50 = Std(y, 0, 199, 98, 50.0, 0.0, limited);
    for (const Found& f : {free80, at50}) {
        ASSERT_EQ(f.status, 1);
        EXPECT_NEAR(f.rightWidth - f.leftWidth, kFWHMPerSigma * 5.0, 0.05);
    }
    EXPECT_LT(at80.rightWidth - at80.leftWidth, free80.rightWidth - free80.leftWidth);
}

TEST(Centroid, ValleyModeRefusesAPeakNextToAHigherOne) {
    // A small peak at 10 whose valley stays above the cutoff before a higher peak.
    std::vector<double> y(31, 0.0);
    const double shape[] = {5, 20, 45, 50, 45, 40, 70, 100, 70, 20, 5};
    for (int i = 0; i < 11; ++i)
        y[7 + i] = shape[i];
    Flags valley;
    valley.positionGiven = true;
    valley.valleyMode = true;
    const Found f = Std(y, 0, 30, 10, 50.0, 0.0, valley);
    EXPECT_EQ(f.status, 1008);
    EXPECT_EQ(f.centre, 10.0);

    // Without valley mode the walk ends at the higher point and a centroid comes back.
    Flags given;
    given.positionGiven = true;
    const Found g = Std(y, 0, 30, 10, 50.0, 0.0, given);
    ASSERT_EQ(g.status, 1);
    EXPECT_GT(g.centre, 9.0);
    EXPECT_LT(g.centre, 12.0);
    EXPECT_LE(g.right, 12.0);

    // A shoulder almost as high as the peak before the higher one: the limit stays at
    // the point where the walk stopped instead of being extrapolated far inwards.
    std::vector<double> shoulder(31, 0.0);
    const double shape2[] = {5, 20, 50, 49.9, 50.1, 52, 100, 70, 20, 5};
    for (int i = 0; i < 10; ++i)
        shoulder[8 + i] = shape2[i];
    const Found s = Std(shoulder, 0, 30, 10, 50.0, 0.0, given);
    ASSERT_EQ(s.status, 1);
    EXPECT_DOUBLE_EQ(s.right, 12.0);
    EXPECT_GT(s.centre, 9.5);
    EXPECT_LT(s.centre, 12.0);
}

TEST(Centroid, GivenPositionWalksStopAtTheNoiseLevel) {
    const std::vector<double> y = {0, 10, 20, 30, 40, 50, 40, 30, 20, 10, 0};
    Flags given;
    given.positionGiven = true;
    const Found plain = Std(y, 0, 10, 5, 10.0, 0.0, given);
    ASSERT_EQ(plain.status, 1);
    EXPECT_DOUBLE_EQ(plain.left, 0.5);
    EXPECT_DOUBLE_EQ(plain.right, 9.5);
    // Below a noise level of 25 the walks end: at 3 and 7, extrapolated by one point.
    given.noise = 25.0;
    const Found noisy = Std(y, 0, 10, 5, 10.0, 0.0, given);
    ASSERT_EQ(noisy.status, 1);
    EXPECT_DOUBLE_EQ(noisy.left, 2.0);
    EXPECT_DOUBLE_EQ(noisy.right, 8.0);
    EXPECT_DOUBLE_EQ(noisy.centre, 5.0);
    // Valley mode does not use the noise level.
    given.valleyMode = true;
    EXPECT_DOUBLE_EQ(Std(y, 0, 10, 5, 10.0, 0.0, given).left, 0.5);
}

TEST(Centroid, VectorFormExchangesAndClampsTheWindow) {
    std::vector<double> y(40, 0.0);
    const double triangle[] = {0, 2, 4, 2, 0};
    for (int i = 0; i < 5; ++i)
        y[20 + i] = triangle[i];
    const Found exchanged = Std(y, 30, 12, 21, 50.0);
    ASSERT_EQ(exchanged.status, 1);
    EXPECT_DOUBLE_EQ(exchanged.centre, 22.0);
    EXPECT_DOUBLE_EQ(exchanged.left, 21.0);
    EXPECT_DOUBLE_EQ(exchanged.right, 23.0);
    EXPECT_EQ(exchanged.pos, 22);
    const Found clamped = Std(y, -10, 500, 21, 50.0);
    ASSERT_EQ(clamped.status, 1);
    EXPECT_DOUBLE_EQ(clamped.centre, 22.0);
    EXPECT_DOUBLE_EQ(clamped.rightWidth, 23.0);
}

TEST(Centroid, GroupModeCentresAPairOfPeaks) {
    // Two equal Gaussians 6 points apart, symmetric about 100.5: one centroid at 100.5.
    std::vector<double> y = Gaussian(400, 97.5, 800.0, 2.5);
    const std::vector<double> second = Gaussian(400, 103.5, 800.0, 2.5);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] += second[i];
    std::vector<int> positions = {97, 104};
    Flags given;
    given.positionGiven = true;
    Found f = Std(y, 50, 150, 97, 50.0, 0.0, given, &positions);
    ASSERT_EQ(f.status, 1);
    EXPECT_NEAR(f.centre, 100.5, 0.02);
    EXPECT_EQ(f.pos, 97);
    EXPECT_DOUBLE_EQ(f.intensity, y[97]);
    // The group spans from the first peak's left crossing to the second's right one.
    EXPECT_LT(f.left, 97.0);
    EXPECT_GT(f.right, 104.0);
    EXPECT_NEAR(100.5 - f.left, f.right - 100.5, 0.02);
    // The positions come back in the vector's own indices.
    EXPECT_EQ(positions, (std::vector<int>{97, 104}));

    // An entry whose cutoff lies above its top is skipped: a position in the far baseline.
    std::vector<int> withEmpty = {97, 104, 140};
    const Found g = Std(y, 50, 150, 97, 50.0, 300.0, given, &withEmpty);
    EXPECT_EQ(g.status, 1);
    // The last used entry closes the group.
    EXPECT_LT(g.right, 110.0);

    // A single listed peak gives the single-peak centroid.
    std::vector<int> one = {97};
    const Found h = Std(y, 50, 150, 97, 50.0, 0.0, given, &one);
    const Found single = Std(y, 50, 150, 97, 50.0, 0.0, given);
    ASSERT_EQ(h.status, 1);
    EXPECT_DOUBLE_EQ(h.centre, single.centre);
}

} // namespace

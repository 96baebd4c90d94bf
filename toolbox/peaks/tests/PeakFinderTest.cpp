#include "toolbox/peaks/PeakFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "toolbox/numerics/TestSpectrum.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

// x = first + k / perUnit for k = 0 .. n-1, with Gaussians of the given sigma (x units).
struct Spectrum {
    V x, y;
};

Spectrum Gaussians(double first, double perUnit, int n,
                   const std::vector<std::pair<double, double>>& peaks, double sigma,
                   double noise = 0.0) {
    CTestSpectrum spectrum(first, 1.0 / perUnit, n);
    for (const auto& [position, height] : peaks)
        spectrum.AddGaussian(position, height, sigma);
    spectrum.SetNoise(noise);
    Spectrum s;
    spectrum.Generate(s.x, s.y);
    return s;
}

CStandardFinderParameter Settings(double peakWidth, uint32_t algorithm = 0) {
    CStandardFinderParameter p;
    p.Set_PeakWidth(peakWidth);
    p.Set_PeakDetectionAlgorithm(algorithm);
    p.Set_CentroidPercent(80.0);
    p.Set_AreaBaseline(CArea::LEVELBASELINE_NONE);
    p.Set_ThreshSN(3.0);
    return p;
}

std::vector<CMSPeakEntry> Find(const Spectrum& s, CStandardFinderParameter p) {
    CPeakFinder finder;
    finder.SetData(s.x, s.y, 0.0);
    finder.MakeMSPeakList(p);
    std::vector<CMSPeakEntry> out;
    for (int k = 0; k < finder.m_PeakList.m_PeakList.GetSize(); ++k)
        out.push_back(finder.m_PeakList.m_PeakList[k]);
    return out;
}

} // namespace

TEST(DataFinder, RetToIdxAnswersNearestIndexAndDistanceOutside) {
    CDataFinder d;
    d.SetData(V{10.0, 11.0, 12.0, 13.0}, V{0, 0, 0, 0});
    struct Case {
        double value;
        int index;
        double answer;
    };
    for (const Case& c : std::vector<Case>{{10.0 - 1e-8, 0, 0.0},
                                           {8.0, 0, 2.0},
                                           {10.0, 0, 0.0},
                                           {11.4, 1, 0.0},
                                           {11.5, 1, 0.0},
                                           {11.6, 2, 0.0},
                                           {13.0, 3, 0.0},
                                           {14.5, 3, 1.5}}) {
        int index = -1;
        EXPECT_DOUBLE_EQ(d.RetToIdx(c.value, &index), c.answer) << c.value;
        EXPECT_EQ(index, c.index) << c.value;
    }
    CDataFinder empty;
    int index = 7;
    EXPECT_EQ(empty.RetToIdx(5.0, &index), 0.0);
    EXPECT_EQ(index, 0);
}

// The extremes of a data set are those of one pass in order with std::min and std::max:
// a NaN never becomes one, and of the two zeros the first stays, whatever the lanes.
TEST(DataFinder, ExtremesAreThoseOfOnePassInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    V ramp(1003);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = std::sin(0.37 * static_cast<double>(k)) * 1e3;
    V ramped = ramp;
    ramped[517] = nan;
    ramped[2] = -inf;
    const V cases[] = {
        {},
        {nan},
        {0.0, -0.0},
        {-0.0, 0.0, 0.0, -0.0, 0.0},
        {5.0, 4.0, -0.0, 3.0, 0.0, 2.0, 1.0, 7.0},
        {-5.0, -4.0, nan, 0.0, -3.0, -0.0, -2.0, -1.0, -7.0},
        {nan, nan, nan, nan, nan},
        {1.0, nan, -3.0, 2.0, nan},
        {inf, -inf, 1.0},
        ramp,
        ramped,
    };
    for (const V& y : cases) {
        double least = std::numeric_limits<double>::max(), most = -least;
        for (double v : y) {
            least = std::min(least, v);
            most = std::max(most, v);
        }
        CDataFinder data;
        data.SetData(y);
        SCOPED_TRACE(y.size());
        EXPECT_EQ(std::memcmp(&data.m_MinInt, &least, sizeof least), 0)
            << data.m_MinInt << " " << least;
        EXPECT_EQ(std::memcmp(&data.m_MaxInt, &most, sizeof most), 0)
            << data.m_MaxInt << " " << most;
    }
}

TEST(DataFinder, StatisticsOfTheDataSet) {
    CPeakFinder finder;
    finder.SetData(V{0.0, 250.0, 1000.0, -3.0});
    EXPECT_EQ(finder.m_DataXValues, (V{0, 1, 2, 3}));
    EXPECT_EQ(finder.m_MinInt, -3.0);
    EXPECT_EQ(finder.m_MaxInt, 1000.0);
    double percent = 0.0;
    EXPECT_TRUE(finder.CalculatePercent(250.0, percent));
    EXPECT_DOUBLE_EQ(percent, 25.0);
    CDataFinder plain;
    percent = -1.0;
    EXPECT_FALSE(plain.CalculatePercent(250.0, percent));
    EXPECT_EQ(percent, -1.0);

    // A shorter intensity vector bounds the pairs.
    finder.SetData(V{1, 2, 3, 4}, V{5, 6}, 0.0);
    EXPECT_EQ(finder.m_DataXValues.size(), 2u);
    EXPECT_DOUBLE_EQ(finder.GetAveragePointsPerUnit(), 1.0);
    CDataFinder one;
    one.SetData(V{5.0});
    EXPECT_EQ(one.GetAveragePointsPerUnit(), 0.0);

    CDataFinder negative;
    negative.SetData(V{-1.0, -2.0, -5.0});
    EXPECT_EQ(negative.GetSkewness(1.0), 1.0);
    // Symmetric weights about the position: no skew; weight on the right: positive.
    CDataFinder symmetric;
    symmetric.SetData(V{1, 4, 9, 4, 1});
    EXPECT_NEAR(symmetric.GetSkewness(2.0), 0.0, 1e-12);
    CDataFinder right;
    right.SetData(V{9, 4, 2, 1, 1, 1, 1});
    EXPECT_GT(right.GetSkewness(1.0), 0.0);
}

TEST(PeakFinder, DerivativeWidthFromGivenWidthAndItsCap) {
    // 15 points per unit over 100 .. 140.
    const Spectrum s = Gaussians(100.0, 15.0, 601, {{120.0, 1000.0}}, 0.5, 1.0);
    struct Case {
        double width, start, end;
        int expected;
    };
    for (const Case& c : std::vector<Case>{
             {1.0, 0.0, 0.0, 10}, // trunc(15 x 1 x 0.7 = 10.5)
             // Capped to 5 % of 120 = 6: trunc(15 x 6 x 0.7), which is 63 less a rounding.
             {7.0, 100.0, 140.0, 62},
             {7.0, 100.0, 0.0, 62},  // an open end is the end of the data: the same middle
             {7.0, 0.0, 0.0, 73},    // no range, no cap
             {0.01, 0.0, 0.0, 1}}) { // at least one point
        CStandardFinderParameter p = Settings(c.width);
        p.Set_StartMass(c.start);
        p.Set_EndMass(c.end);
        CPeakFinder finder;
        finder.SetData(s.x, s.y, 0.0);
        finder.PrepareData(p);
        EXPECT_EQ(finder.m_Width, c.expected) << c.width << " " << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ(finder.m_dMeasPerMass, 15.0);
        EXPECT_EQ(finder.m_FirstDerivative.m_DataYValues.size(), s.y.size());
        // The derivatives read the finder's masses: no copy of the axis is kept with them.
        EXPECT_TRUE(finder.m_FirstDerivative.m_DataXValues.empty());
        EXPECT_TRUE(finder.m_SecondDerivative.m_DataXValues.empty());
        EXPECT_EQ(finder.m_DataXValues, s.x);
    }
}

TEST(PeakFinder, EstimatedWidthFromSteepestRiseAndFall) {
    // sigma 10 points: with derivatives of width 1 the steepest rise and fall lie 2 sigma
    // apart.
    const Spectrum s =
        Gaussians(0.0, 100.0, 4000, {{5.0, 1000.0}, {15.0, 800.0}, {25.0, 1200.0}}, 0.1, 0.1);
    CPeakFinder finder;
    finder.SetData(s.x, s.y, 0.0);
    CStandardFinderParameter p = Settings(0.005); // a derivative width of 1
    finder.PrepareData(p);
    ASSERT_EQ(finder.m_Width, 1);
    finder.m_dThreshold = 10.0;
    EXPECT_NEAR(finder.FindMassWidth(0, 3999, 1), 0.2, 0.011);
    // Only the peaks inside the index range count; none gives 0.
    EXPECT_EQ(finder.FindMassWidth(600, 1400, 1), 0.0);
    finder.m_dThreshold = 2000.0;
    EXPECT_EQ(finder.FindMassWidth(0, 3999, 1), 0.0);

    // The estimate widens the derivative with each pass (the derivative's window broadens
    // what it measures) and ends after at most ten; the peaks stay exact.
    CStandardFinderParameter estimated = Settings(0.0);
    CPeakFinder estimating;
    estimating.SetData(s.x, s.y, 0.0);
    estimating.PrepareData(estimated);
    EXPECT_GE(estimating.m_Width, 16);
    estimating.DetectMSPeak(estimated);
    ASSERT_EQ(estimating.m_PeakList.m_PeakList.GetSize(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(estimating.m_PeakList.m_PeakList[k].m_dMass, 5.0 + 10.0 * k, 0.002);
        EXPECT_NEAR(estimating.m_PeakList.m_PeakList[k].m_dWidth, 0.1 * 2.35482, 0.005);
    }
}

TEST(PeakFinder, BackgroundTakesTheLargestGivenNoise) {
    const Spectrum s = Gaussians(0.0, 100.0, 2000, {{10.0, 1000.0}}, 0.1, 1.0);
    CPeakFinder plain;
    plain.SetData(s.x, s.y, 0.0);
    CStandardFinderParameter p = Settings(0.2);
    plain.PrepareData(p);
    const double own = plain.m_dBackground;
    EXPECT_GT(own, 0.0);
    p.Set_Noise(own * 3.0);
    p.Set_TraplinElectronicNoise(own * 5.0);
    p.Set_TraplinAnalyticalNoise(own * 4.0);
    CPeakFinder floored;
    floored.SetData(s.x, s.y, 0.0);
    floored.PrepareData(p);
    EXPECT_DOUBLE_EQ(floored.m_dBackground, own * 5.0);
}

TEST(PeakFinder, FindsGaussiansWithMassWidthAndArea) {
    const double sigma = 0.05;
    const Spectrum s = Gaussians(1000.0, 100.0, 5000,
                                 {{1010.0, 500.0}, {1020.123, 2000.0}, {1035.5, 80.0}}, sigma, 2.0);
    const double fwhm = 2.35482 * sigma;
    for (uint32_t algorithm : {0u, 1u, 3u}) {
        SCOPED_TRACE(algorithm);
        const std::vector<CMSPeakEntry> peaks = Find(s, Settings(fwhm, algorithm));
        ASSERT_EQ(peaks.size(), 3u);
        const double masses[] = {1010.0, 1020.123, 1035.5};
        const double heights[] = {500.0, 2000.0, 80.0};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(peaks[k].m_dMass, masses[k], fwhm / 10.0);
            EXPECT_NEAR(peaks[k].m_dIntensity, heights[k], 0.05 * heights[k] + 6.0);
            EXPECT_NEAR(peaks[k].m_dWidth, fwhm, 0.15 * fwhm);
            EXPECT_LT(peaks[k].m_StartIdx, (masses[k] - 1000.0) * 100.0);
            EXPECT_GT(peaks[k].m_EndIdx, (masses[k] - 1000.0) * 100.0);
            const double area = heights[k] * sigma * std::sqrt(2.0 * M_PI);
            if (algorithm == 3) {
                EXPECT_EQ(peaks[k].m_dArea, 0.0);
            } else if (k < 2) {
                EXPECT_NEAR(peaks[k].m_dArea, area, 0.1 * area);
            }
        }
    }
    // Numbers that name no detection add nothing.
    for (uint32_t algorithm : {2u, 4u, 7u})
        EXPECT_TRUE(Find(s, Settings(fwhm, algorithm)).empty()) << algorithm;
}

TEST(PeakFinder, NothingWithoutAFallingCrossingOrEnoughCurvature) {
    V x(200), rising(200), flat(200, 5.0), empty;
    for (int k = 0; k < 200; ++k) {
        x[static_cast<size_t>(k)] = k * 0.1;
        rising[static_cast<size_t>(k)] = k;
    }
    for (const V* y : {&rising, &flat}) {
        EXPECT_TRUE(Find(Spectrum{x, *y}, Settings(1.0)).empty());
        EXPECT_TRUE(Find(Spectrum{x, *y}, Settings(0.0)).empty());
    }
    EXPECT_TRUE(Find(Spectrum{empty, empty}, Settings(1.0)).empty());
    EXPECT_TRUE(Find(Spectrum{V{1.0}, V{3.0}}, Settings(0.0)).empty());
}

TEST(PeakFinder, ThresholdsAndLimits) {
    const Spectrum s =
        Gaussians(0.0, 100.0, 4000, {{5.0, 5000.0}, {15.0, 400.0}, {25.0, 600.0}}, 0.1, 0.5);
    const auto count = [&](auto&& adjust) {
        CStandardFinderParameter p = Settings(0.25);
        adjust(p);
        return Find(s, p).size();
    };
    EXPECT_EQ(count([](CStandardFinderParameter&) {}), 3u);
    // 10 % of the base peak of 5000: at least 500.
    EXPECT_EQ(count([](CStandardFinderParameter& p) { p.Set_RelativeThresholdBasePeak(10.0); }),
              2u);
    EXPECT_EQ(count([](CStandardFinderParameter& p) { p.Set_MinimumIntensity(450.0); }), 2u);
    // A maximum of 0 with a minimum of 0 is no upper limit; a real maximum is one.
    EXPECT_EQ(count([](CStandardFinderParameter& p) {
                  p.Set_MinimumIntensity(0.0);
                  p.Set_MaximumIntensity(0.0);
              }),
              3u);
    EXPECT_EQ(count([](CStandardFinderParameter& p) { p.Set_MaximumIntensity(1000.0); }), 2u);
    // The mass range: 10 .. 30, and 10 to the end when no end mass is given.
    EXPECT_EQ(count([](CStandardFinderParameter& p) {
                  p.Set_StartMass(10.0);
                  p.Set_EndMass(30.0);
              }),
              2u);
    EXPECT_EQ(count([](CStandardFinderParameter& p) { p.Set_StartMass(10.0); }), 2u);
    EXPECT_EQ(count([](CStandardFinderParameter& p) { p.Set_EndMass(10.0); }), 1u);
}

TEST(PeakFinder, ThresholdEqualToTheHighestSampleRejectsOnlyCentroids) {
    const Spectrum s = Gaussians(0.0, 100.0, 1000, {{5.0, 1000.0}}, 0.1, 0.0);
    double top = 0.0;
    for (double v : s.y)
        top = std::max(top, v);
    for (uint32_t algorithm : {0u, 1u, 3u}) {
        CStandardFinderParameter p = Settings(0.25, algorithm);
        p.Set_MinimumIntensity(top);
        EXPECT_EQ(Find(s, p).size(), algorithm == 1 ? 0u : 1u) << algorithm;
    }
}

TEST(PeakFinder, GroupCentroidsMergeOverlapsUnlessValleysCount) {
    // Two peaks 0.3 apart, with a clear valley between them, and one far away.
    const Spectrum s =
        Gaussians(0.0, 100.0, 3000, {{10.0, 1000.0}, {10.3, 700.0}, {20.0, 500.0}}, 0.05, 0.5);
    CStandardFinderParameter p = Settings(0.12, 1);
    p.Set_CentroidMultiplePeaks(true);
    const std::vector<CMSPeakEntry> merged = Find(s, p);
    ASSERT_EQ(merged.size(), 2u);
    // One peak over both: the centroid of its top (80 %) is the higher one's.
    EXPECT_NEAR(merged[0].m_dMass, 10.0, 0.012);
    EXPECT_GT(merged[0].m_EndIdx, 1030);
    EXPECT_NEAR(merged[1].m_dMass, 20.0, 0.012);

    p.Set_CentroidMultiplePeaksConsiderValleys(true);
    const std::vector<CMSPeakEntry> apart = Find(s, p);
    ASSERT_EQ(apart.size(), 3u);
    EXPECT_NEAR(apart[0].m_dMass, 10.0, 0.012);
    EXPECT_NEAR(apart[1].m_dMass, 10.3, 0.012);
    EXPECT_NEAR(apart[2].m_dMass, 20.0, 0.012);
    EXPECT_LE(apart[0].m_EndIdx, apart[1].m_StartIdx + 1);
}

TEST(PeakFinder, HalfHeightWidthAgainstEachValley) {
    // A triangle 0, 2, 4, .., 10, .., 0 over x = index: half height 5 at 2.5 and 7.5.
    CPeakFinder finder;
    finder.SetData(V{0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0});
    EXPECT_DOUBLE_EQ(finder.CalcPeakWidth(5, 0, 10, 10.0), 5.0);
    // The right side measured against a valley at 4 (index 8): level 7, crossing 6.5.
    EXPECT_DOUBLE_EQ(finder.CalcPeakWidth(5, 0, 8, 10.0), 6.5 - 2.5);
}

TEST(PeakFinder, StandAloneCentroid) {
    CPeakFinder finder;
    // Symmetric about index 10 over x = 100 + index / 10.
    V x(21), y(21);
    for (int k = 0; k <= 20; ++k) {
        x[static_cast<size_t>(k)] = 100.0 + k / 10.0;
        y[static_cast<size_t>(k)] = 100.0 * std::exp(-0.5 * (k - 10) * (k - 10) / 4.0);
    }
    finder.SetData(x, y, 0.0);
    CMSPeakEntry entry;
    EXPECT_EQ(finder.Centroid2_dd(16, 50.0, 10, 0.0, 0, 0.0, 0, 0, 1000.0, entry), 0);
    EXPECT_NEAR(entry.m_dMass, 101.0, 1e-9);
    EXPECT_EQ(entry.m_dIntensity, 100.0);
    EXPECT_LT(entry.m_StartIdx, 10);
    EXPECT_GT(entry.m_EndIdx, 10);
    // A window too narrow for the cutoff, or a threshold the flanks reach: none.
    EXPECT_EQ(finder.Centroid2_dd(2, 50.0, 10, 0.0, 0, 0.0, 0, 0, 1000.0, entry), -1);
    EXPECT_EQ(finder.Centroid2_dd(16, 50.0, 10, 0.0, 0, 0.0, 0, 0, 10.0, entry), -1);
}

TEST(PeakFinder, CopiesAndPeakListOperations) {
    CMSPeakList list;
    for (double mass : {3.0, 3.0, 1.0, 1.0, 1.0, 2.0}) {
        CMSPeakEntry e;
        e.m_dMass = mass;
        e.m_dIntensity = 10.0 * mass;
        list.m_PeakList.Add(e);
    }
    EXPECT_TRUE(list.CheckData());
    ASSERT_EQ(list.m_PeakList.GetSize(), 3);
    EXPECT_EQ(list.m_PeakList[1].m_dMass, 1.0);

    EXPECT_EQ(list.SetSortType(1), &CMSPeakList::CompareMasses);
    EXPECT_EQ(list.SetSortType(3), &CMSPeakList::CompareWidth);
    EXPECT_EQ(list.SetSortType(9), nullptr);
    EXPECT_EQ(list.m_SortType, 0);
    CMSPeakEntry a, b;
    a.m_dIntensity = 1.0;
    b.m_dIntensity = 2.0;
    EXPECT_EQ(CMSPeakList::CompareIntensities(&a, &b), -1);
    EXPECT_EQ(CMSPeakList::CompareIntensities(&b, &a), 1);
    b.m_dIntensity = NAN;
    EXPECT_EQ(CMSPeakList::CompareIntensities(&a, &b), 0);

    // A copy carries data and peaks, not the derivatives; CopyMSSpectrum drops the peaks.
    const Spectrum s = Gaussians(0.0, 100.0, 1000, {{5.0, 1000.0}}, 0.1, 0.5);
    CPeakFinder finder;
    finder.SetData(s.x, s.y, 0.0);
    CStandardFinderParameter p = Settings(0.25);
    finder.PrepareData(p);
    finder.DetectMSPeak(p);
    CPeakFinder copy(finder);
    EXPECT_EQ(copy.m_PeakList.m_PeakList.GetSize(), 1);
    EXPECT_TRUE(copy.m_FirstDerivative.m_DataYValues.empty());
    EXPECT_EQ(copy.m_Width, finder.m_Width);
    EXPECT_NE(copy.m_pArea, finder.m_pArea);
    CPeakFinder spectrum;
    spectrum.CopyMSSpectrum(finder);
    EXPECT_FALSE(spectrum.m_PeakList.HasPeakListEntries());
    EXPECT_EQ(spectrum.m_DataYValues, s.y);
    // Detection without derivatives finds nothing rather than reading past them.
    spectrum.DetectMSPeak(p);
    EXPECT_FALSE(spectrum.m_PeakList.HasPeakListEntries());
}

// A derivative read from its source in place holds what a copy of the source derived in
// place held: the same doubles, statistics and no masses, also where the width does not
// fit the data and the derivative is 0 everywhere.
TEST(DataFinder, DerivativeReadInPlaceHoldsTheCopiedDerivative) {
    for (int count : {0, 2, 5, 301, 200003}) {
        for (int width : {1, 4, 43, 250}) {
            V x(static_cast<size_t>(count)), y(x.size());
            for (int i = 0; i < count; ++i) {
                x[static_cast<size_t>(i)] = 800.0 + 0.003 * i;
                y[static_cast<size_t>(i)] =
                    std::sin(0.37 * i) * 30.0 + 100.0 * std::exp(-0.01 * (i % 700));
            }
            CDataFinder source;
            source.SetData(x, y);
            source.m_dBackground = 2.5;
            source.m_dNoise = 0.75;

            CDataFinder copied = source; // the former way
            copied.m_DataXValues.clear();
            copied.Derivate(width);
            CDataFinder copiedSecond = copied;
            copiedSecond.Derivate(width);

            CDataFinder first, second;
            first.m_DataXValues = x; // whatever it held before goes
            first.DeriveFrom(source, width);
            second.DeriveFrom(first, width);
            for (auto [read, expected] :
                 {std::pair{&first, &copied}, std::pair{&second, &copiedSecond}}) {
                EXPECT_EQ(read->m_DataYValues, expected->m_DataYValues)
                    << "count " << count << " width " << width;
                EXPECT_TRUE(read->m_DataXValues.empty());
                EXPECT_EQ(read->m_MinInt, expected->m_MinInt);
                EXPECT_EQ(read->m_MaxInt, expected->m_MaxInt);
                EXPECT_EQ(read->m_dBackground, expected->m_dBackground);
                EXPECT_EQ(read->m_dNoise, expected->m_dNoise);
            }
            EXPECT_EQ(source.m_DataYValues, y);
        }
    }
}

// A finder reading the spectrum in place finds, with every detection algorithm and with
// the width given or estimated, exactly the peaks of a finder holding a copy; the
// spectrum stays as it was, and a copy of the reading finder holds its own data.
TEST(PeakFinder, ReadingInPlaceFindsWhatACopyFinds) {
    const Spectrum s = Gaussians(
        0.0, 100.0, 6000,
        {{10.0, 1000.0}, {10.3, 700.0}, {20.0, 500.0}, {35.0, 80.0}, {50.0, 3000.0}}, 0.05, 0.5);
    struct Case {
        double width;
        uint32_t algorithm;
        bool multiple, valleys;
    };
    for (const Case& c :
         {Case{0.12, 0, false, false}, Case{0.0, 0, false, false}, Case{0.12, 3, false, false},
          Case{0.12, 1, false, false}, Case{0.12, 1, true, false}, Case{0.12, 1, true, true}}) {
        CStandardFinderParameter p = Settings(c.width, c.algorithm);
        p.Set_CentroidMultiplePeaks(c.multiple);
        p.Set_CentroidMultiplePeaksConsiderValleys(c.valleys);
        CPeakFinder copying, reading;
        copying.SetData(s.x, s.y, 0.0);
        reading.ReadInPlace(s.x, s.y);
        EXPECT_TRUE(reading.m_DataXValues.empty());
        EXPECT_EQ(reading.m_MaxInt, copying.m_MaxInt);
        copying.MakeMSPeakList(p);
        reading.MakeMSPeakList(p);
        EXPECT_EQ(reading.m_dBackground, copying.m_dBackground);
        EXPECT_EQ(reading.m_Width, copying.m_Width);
        const CSLArray<CMSPeakEntry>& a = copying.m_PeakList.m_PeakList;
        const CSLArray<CMSPeakEntry>& b = reading.m_PeakList.m_PeakList;
        ASSERT_EQ(a.GetSize(), b.GetSize()) << "width " << c.width << " algorithm " << c.algorithm;
        ASSERT_GT(a.GetSize(), 0);
        for (int k = 0; k < a.GetSize(); ++k) {
            EXPECT_EQ(a[k].m_dMass, b[k].m_dMass);
            EXPECT_EQ(a[k].m_dIntensity, b[k].m_dIntensity);
            EXPECT_EQ(a[k].m_dWidth, b[k].m_dWidth);
            EXPECT_EQ(std::isnan(a[k].m_dArea) ? 0.0 : a[k].m_dArea,
                      std::isnan(b[k].m_dArea) ? 0.0 : b[k].m_dArea);
            EXPECT_EQ(a[k].m_StartIdx, b[k].m_StartIdx);
            EXPECT_EQ(a[k].m_EndIdx, b[k].m_EndIdx);
        }
    }

    // Reading never writes the spectrum, and what would write it works on a copy.
    V x = s.x, y = s.y;
    CPeakFinder reading;
    reading.ReadInPlace(x, y);
    CPeakFinder held(reading);
    reading.Derivate(3);
    EXPECT_EQ(x, s.x);
    EXPECT_EQ(y, s.y);
    EXPECT_NE(reading.YValues(), s.y);
    x.assign(x.size(), -1.0);
    y.assign(y.size(), -1.0);
    EXPECT_EQ(held.XValues(), s.x);
    EXPECT_EQ(held.YValues(), s.y);

    // Of different lengths the pairs are copied over the shorter.
    V shorter(s.y.begin(), s.y.begin() + 100);
    reading.ReadInPlace(s.x, shorter);
    EXPECT_EQ(reading.m_DataXValues, V(s.x.begin(), s.x.begin() + 100));
    EXPECT_EQ(reading.m_DataYValues, shorter);
}

// Noise makes the first derivative fall through zero several times inside one peak; the
// peak is still reported once (one row per index range and intensity).
TEST(PeakFinder, APeakWithSeveralZeroCrossingsIsReportedOnce) {
    const Spectrum s =
        Gaussians(500.0, 1000.0, 100000, {{520.0, 800.0}, {550.5, 300.0}}, 0.02, 40.0);
    for (uint32_t algorithm : {0u, 1u, 3u}) {
        SCOPED_TRACE(algorithm);
        const std::vector<CMSPeakEntry> peaks = Find(s, Settings(0.0, algorithm));
        ASSERT_FALSE(peaks.empty());
        for (size_t k = 1; k < peaks.size(); ++k)
            EXPECT_FALSE(peaks[k].m_StartIdx == peaks[k - 1].m_StartIdx &&
                         peaks[k].m_EndIdx == peaks[k - 1].m_EndIdx &&
                         peaks[k].m_dIntensity == peaks[k - 1].m_dIntensity)
                << "row " << k << " repeats " << peaks[k].m_dMass << " " << peaks[k].m_dIntensity;
    }
}

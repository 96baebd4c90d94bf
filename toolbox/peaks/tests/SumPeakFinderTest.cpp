/*
 * Tests of the peak finder that compares sums over neighbouring windows of points. The early tests
 * use flat lines with a single spike, where thresholds and indices can be worked out by hand; the
 * later ones use Gaussians in noise. Masses come from a calibrator in the parameters, so Detect is
 * called here without a mass vector. Noise is either given as a constant or derived by the
 * baseline parameter, and a detection with neither fails. After Detect the finder holds both the
 * peaks and its parameters, into which it writes the summation width it used.
 */
#include "toolbox/peaks/SumPeakFinderImp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/FinderBase.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

// mass = c0 + c1 x index
CCalibrator Linear(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    return calibrator;
}

// A flat line at `offset` with the given values placed from index `at` on.
V Flat(size_t n, double offset, size_t at = 0, const V& values = {}) {
    // The values must fit, at + values.size() <= n, as the write is not checked. Flat(60, 10.0,
    // 30, {20.0}) gives a line of 10 with one point of 20 at index 30.
    V y(n, offset);
    for (size_t k = 0; k < values.size(); ++k)
        y[at + k] = values[k];
    return y;
}

// Noise 3 everywhere, summation width 2, threshold 1: slope threshold 2.25.
CSumPeakFinderParameter ScanOnly(bool calibrated) {
    // The summation width is set outright, so it is not derived from the peak width and the
    // thresholds in the tests stay computable. Without the calibrator the noise can't be
    // evaluated, which one test uses.
    CSumPeakFinderParameter p;
    if (calibrated)
        p.Set_Calibrator(Linear(100.0, 0.01));
    p.Set_Noise(3.0);
    p.Set_SummationWidth(2);
    p.Set_ThreshSN(1.0);
    p.Set_PeakWidth(0.05);
    return p;
}

// The intensities are a copy, because detection may change them in place. The detection status is
// passed back unchecked, since several callers expect a failure; fetching the result must succeed
// even then.
CSumPeakFinderResult DetectOn(CSumPeakFinderImp& finder, V y, int& error) {
    finder.Detect(nullptr, &y, error);
    CSumPeakFinderResult result;
    int status = 0;
    finder.GetResult(result, status);
    EXPECT_EQ(status, 1);
    return result;
}

} // namespace

TEST(SumPeakFinderParameter, DefaultsCopiesAndConstantNoise) {
    CSumPeakFinderParameter p;
    EXPECT_EQ(p.GetClassID(), CParameter::SUMPEAKFINDER_PARAMETER);
    // Both variables start with the value that is not the default, so the getters must have
    // written them.
    CArea::ENUM_STRATEGY strategy = CArea::AREA_STRATEGY_V2;
    CArea::ENUM_LEVELBASELINE level = CArea::LEVELBASELINE_ENDPOINTS;
    EXPECT_TRUE(p.Get_AreaStrategy(strategy));
    EXPECT_TRUE(p.Get_AreaBaseline(level));
    EXPECT_EQ(strategy, CArea::AREA_STRATEGY_V1);
    EXPECT_EQ(level, CArea::LEVELBASELINE_NONE);
    int width = -7;
    EXPECT_FALSE(p.Get_SummationWidth(width));
    // A getter for an unset value returns false and leaves the argument untouched.
    EXPECT_EQ(width, -7);
    CFunction noise;
    EXPECT_FALSE(p.Get_Noise(noise));

    p.Set_Noise(3.0);
    ASSERT_TRUE(p.Get_Noise(noise));
    // The constant noise is stored as a function of mass and has to give the same value far
    // outside any spectrum.
    for (double m : {-1e300, 0.0, 512.25, 1e300})
        EXPECT_EQ(noise(m), 3.0) << m;
    double level3 = 0.0;
    EXPECT_TRUE(p.Get_Noise(level3));
    EXPECT_EQ(level3, 3.0);

    // Equal widths or one segment: the constant peak width; otherwise absolute values.
    p.Set_VaryingPeakWidth(0.2, 0.2, 4);
    EXPECT_FALSE(p.Has_VaryingPeakWidth());
    double w = 0.0;
    EXPECT_TRUE(p.Get_PeakWidth(w));
    EXPECT_EQ(w, 0.2);
    // The sign is dropped: -0.1 comes back as 0.1.
    p.Set_VaryingPeakWidth(-0.1, 0.3, 3);
    double w1 = 0, w2 = 0;
    int s = 0;
    ASSERT_TRUE(p.Get_VaryingPeakWidth(w1, w2, s));
    EXPECT_EQ(w1, 0.1);
    EXPECT_EQ(w2, 0.3);
    EXPECT_EQ(s, 3);

    CMedianBaseLineParameter median;
    median.Set_MedianLevel(0.3);
    // Only the finder's parameters get a calibrator, not the median set itself; the check at the
    // end shows that it is passed on to the baseline parameter they own.
    p.Set_Calibrator(Linear(100.0, 0.01));
    p.Set_BaseLineParameter(&median);
    CSumPeakFinderParameter copy(p);
    CBaseLineParameter* own = nullptr;
    CBaseLineParameter* copied = nullptr;
    ASSERT_TRUE(p.Get_BaseLineParameter(own));
    ASSERT_TRUE(copy.Get_BaseLineParameter(copied));
    EXPECT_NE(own, copied); // each set owns its own copy
    EXPECT_EQ(copied->GetClassID(), CParameter::MEDIAN_BASELINE_PARAMETER);
    CCalibrator* calibrator = nullptr;
    EXPECT_TRUE(copied->Get_Calibrator(calibrator)); // handed the finder's calibrator

    p.Set_BaseLineParameter(nullptr);
    EXPECT_FALSE(p.Get_BaseLineParameter(own));
    // Assigning the base part only keeps none of the sum finder's own values.
    CSumPeakFinderParameter other;
    // The casts choose the assignment of the base class. The baseline parameter travels with that
    // part.
    static_cast<CBaseFinderParameter&>(other) = static_cast<const CBaseFinderParameter&>(copy);
    EXPECT_TRUE(other.Get_BaseLineParameter(own));
    // No summation width was set in either object, so both getters answer false.
    EXPECT_TRUE(other.Get_SummationWidth(width) == copy.Get_SummationWidth(width));
}

// The slope threshold with noise 3, w = 2 and threshold 1 is (w + 1) x 1 x 3 / 4 = 2.25:
// a spike lifts the difference of the window sums by its height, which must exceed it.
TEST(SumPeakFinder, SlopeThresholdIsTwoAndAQuarter) {
    // The middle height equals the threshold exactly and yields no peak, which pins the comparison
    // as strict.
    struct Case {
        double height;
        size_t peaks;
    } cases[] = {{2.3, 1}, {2.25, 0}, {2.2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        CSumPeakFinderImp finder(ScanOnly(true));
        int error = 0;
        // The offset 10 keeps the signal-to-noise ratio (12.3 / 3) above 1.
        const CSumPeakFinderResult r =
            DetectOn(finder, Flat(60, 10.0, 30, {10.0 + c.height}), error);
        EXPECT_EQ(error, 1);
        ASSERT_EQ(r.Get_Size(), c.peaks);
        if (c.peaks == 1) {
            EXPECT_EQ(r.PeakIndex[0], 30);
            // Both neighbours of the spike are equal, so the refined position stays on the sample:
            // index 30, mass 100 + 0.01 x 30 = 100.3.
            EXPECT_DOUBLE_EQ(r.DoubleIndex[0], 30.0);
            EXPECT_DOUBLE_EQ(r.Mass[0], 100.3);
            EXPECT_DOUBLE_EQ(r.SNRatio[0], 12.3 / 3.0);
            EXPECT_EQ(r.Intensity[0], 12.3);
        }
    }
}

// Two ways to end without noise values: a noise function but no calibrator to give masses for it,
// and a calibrator with neither a noise nor a baseline parameter.
TEST(SumPeakFinder, NoNoiseOrNoCalibratorIs1307) {
    const V y = Flat(60, 10.0, 30, {20.0});
    {
        CSumPeakFinderImp finder(ScanOnly(false)); // noise given, but no masses to sample it at
        int error = 0;
        DetectOn(finder, y, error);
        EXPECT_EQ(error, CSumPeakFinderImp::NO_NOISE);
    }
    {
        CSumPeakFinderParameter p;
        p.Set_Calibrator(Linear(100.0, 0.01));
        CSumPeakFinderImp finder(p);
        int error = 0;
        DetectOn(finder, y, error);
        EXPECT_EQ(error, CSumPeakFinderImp::NO_NOISE);
    }
}

TEST(SumPeakFinder, TooFewPointsForTwoWindowsIs1304) {
    // With w = 2 two windows around a position need 2 x 2 + 1 = 5 points, so 4 is the largest
    // length that fails.
    for (size_t n : {0u, 1u, 4u}) {
        CSumPeakFinderImp finder(ScanOnly(true));
        int error = 0;
        DetectOn(finder, Flat(n, 1.0), error);
        EXPECT_EQ(error, CSumPeakFinderImp::NO_DATA) << n;
    }
    CSumPeakFinderImp finder(ScanOnly(true));
    int error = 0;
    finder.Detect(nullptr, nullptr, error);
    EXPECT_EQ(error, CSumPeakFinderImp::NO_DATA);
    DetectOn(finder, Flat(5, 1.0), error); // 2w + 1 points: one position, no peak
    EXPECT_EQ(error, 1);
}

// The equal tops lie at indices 30 and 31. The integer index takes the later one, while the
// refined index lies halfway between them at 30.5.
TEST(SumPeakFinder, EqualNeighboursAtTheCrossingGiveTheLaterIndex) {
    CSumPeakFinderImp finder(ScanOnly(true));
    int error = 0;
    const CSumPeakFinderResult r =
        DetectOn(finder, Flat(60, 10.0, 29, {15.0, 20.0, 20.0, 15.0}), error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(r.Get_Size(), 1u);
    EXPECT_EQ(r.PeakIndex[0], 31);
    EXPECT_DOUBLE_EQ(r.DoubleIndex[0], 30.5);
}

TEST(SumPeakFinder, ScanSignalToNoiseTestIsStrict) {
    // Both heights exceed the slope threshold of 3, so only the S/N test separates them: 4 / 2 = 2
    // fails and 4.5 / 2 = 2.25 passes.
    for (double height : {4.0, 4.5}) {
        CSumPeakFinderParameter p = ScanOnly(true);
        p.Set_Noise(2.0);
        p.Set_ThreshSN(2.0); // slope threshold 3 x 2 x 2 / 4 = 3
        CSumPeakFinderImp finder(p);
        int error = 0;
        const CSumPeakFinderResult r = DetectOn(finder, Flat(60, 0.0, 30, {height}), error);
        EXPECT_EQ(error, 1);
        EXPECT_EQ(r.Get_Size(), height == 4.0 ? 0u : 1u) << height; // 4 / 2 = 2 is not above 2
    }
}

TEST(SumPeakFinder, PeakBeyondTheLastWindowIsNotReported) {
    CSumPeakFinderImp finder(ScanOnly(true));
    int error = 0;
    // The crossing of a spike at n - 2 lies at position n - 1 > last - w.
    const CSumPeakFinderResult r = DetectOn(finder, Flat(40, 10.0, 38, {30.0}), error);
    // A peak lost at the edge is not an error; the status stays 1.
    EXPECT_EQ(error, 1);
    EXPECT_EQ(r.Get_Size(), 0u);
}

namespace {

// Six Gaussians on masses from 500 to 699.99, with positions and heights paired by index and not
// sorted by mass. The peak of 40 at 640.0 stands only 0.3, or ten sigma, from the one of 500 at
// 640.3, so a finder that merges neighbours loses it.
struct SSynthetic {
    static constexpr double kStart = 500.0, kStep = 0.01, kNoiseSigma = 1.0;
    static constexpr int kCount = 20000;
    static constexpr double kPeakSigma = 0.03; // FWHM 0.0706
    V x, y;
    std::vector<double> positions{560.0, 610.0, 640.0, 655.0, 640.3, 580.0};
    std::vector<double> heights{12.0, 20.0, 40.0, 100.0, 500.0, 2000.0};
    // The offset lifts the whole spectrum for the baseline tests; the peak heights count from it.
    explicit SSynthetic(double noiseSigma = kNoiseSigma, double offset = 0.0) {
        CTestSpectrum s(kStart, kStep, kCount);
        for (size_t k = 0; k < positions.size(); ++k)
            s.AddGaussian(positions[k], heights[k], kPeakSigma);
        s.SetBaseline(offset);
        s.SetNoise(noiseSigma);
        s.Generate(x, y);
    }
    static double Fwhm() { return 2.0 * std::sqrt(2.0 * std::log(2.0)) * kPeakSigma; }
};

// No summation width is set, so the finder derives one from the peak width. With noise 3.0 the
// threshold of 3 means a height of 9.
CSumPeakFinderParameter SyntheticParameters(double noise) {
    CSumPeakFinderParameter p;
    p.Set_Calibrator(Linear(SSynthetic::kStart, SSynthetic::kStep));
    p.Set_Noise(noise);
    p.Set_ThreshSN(3.0);
    p.Set_PeakWidth(SSynthetic::Fwhm());
    return p;
}

} // namespace

// Every true peak above signal-to-noise 3 is found, its mass within a tenth of its width,
// with its width and area near the Gaussian's.
TEST(SumPeakFinder, FindsEveryPeakOfASyntheticSpectrum) {
    const SSynthetic s;
    const double noise = 3.0 * SSynthetic::kNoiseSigma;
    CSumPeakFinderImp finder(SyntheticParameters(noise));
    int error = 0;
    const CSumPeakFinderResult r = DetectOn(finder, s.y, error);
    ASSERT_EQ(error, 1);
    ASSERT_TRUE(r.AreaValid && r.WidthValid && r.StartIdxValid && r.EndIdxValid && r.GoodnessValid);
    int width = 0;
    ASSERT_TRUE(finder.GetParameters().Get_SummationWidth(width));
    // Width in points times 0.8, rounded: 0.8 x 0.0706 / 0.01 + 0.5 = 6.15, cut to 6. The finder
    // has stored it in its parameters.
    EXPECT_EQ(width, static_cast<int>(0.8 * SSynthetic::Fwhm() / SSynthetic::kStep + 0.5));
    const double fwhm = SSynthetic::Fwhm();
    for (size_t k = 0; k < s.positions.size(); ++k) {
        SCOPED_TRACE(s.positions[k]);
        // Guards the test data: even the weakest peak has 12 / 3 = 4, above the threshold.
        ASSERT_GT(s.heights[k] / noise, 3.0);
        int found = -1;
        for (size_t i = 0; i < r.Get_Size(); ++i)
            if (std::fabs(r.Mass[i] - s.positions[k]) < 0.1 * fwhm)
                found = static_cast<int>(i);
        ASSERT_GE(found, 0);
        const size_t i = static_cast<size_t>(found);
        EXPECT_GT(r.SNRatio[i], 3.0);
        EXPECT_NEAR(r.Width[i], fwhm, 0.25 * fwhm);
        const double area = s.heights[k] * SSynthetic::kPeakSigma * std::sqrt(2.0 * M_PI);
        // For the heights 12 and 20 the noise makes up too much of the area for a 10 % check. At
        // 40 the expected area is 40 x 0.03 x 2.5066 = 3.01.
        if (s.heights[k] >= 40.0) {
            EXPECT_NEAR(r.Area[i], area, 0.1 * area);
        }
        EXPECT_DOUBLE_EQ(r.Goodness[i],
                         (r.EndIdx[i] - r.StartIdx[i] + 1.0) * r.Area[i] / r.Width[i]);
    }
    // Nothing but the six: noise at 3 sigma never passes a threshold of 9 sigma here.
    EXPECT_EQ(r.Get_Size(), s.positions.size());
    // No baseline function: the placeholders stay and the column is not valid.
    EXPECT_FALSE(r.BaselineValid);
    for (double b : r.Baseline)
        EXPECT_EQ(b, 0.0);
}

// The limit applies the criterion to the whole spectrum and the rows stay in its order: 2000 at
// 580 first, then 500 at 640.3, although a list by mass would begin with other peaks.
TEST(SumPeakFinder, MaxNumberOfPeaksKeepsTheBest) {
    const SSynthetic s;
    CSumPeakFinderParameter p = SyntheticParameters(3.0);
    p.Set_MaxNumberOfPeaks(2);
    p.Set_MaxNumberOfPeaksCriteria(CBaseFinderParameter::INTENSITY_DESC);
    CSumPeakFinderImp finder(p);
    int error = 0;
    const CSumPeakFinderResult r = DetectOn(finder, s.y, error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(r.Get_Size(), 2u);
    EXPECT_NEAR(r.Mass[0], 580.0, 0.01);
    EXPECT_NEAR(r.Mass[1], 640.3, 0.01);
}

// With intensities from area and width the threshold is applied after the scan, and a
// ratio equal to it survives there.
TEST(SumPeakFinder, LateThresholdKeepsAnEqualRatio) {
    const SSynthetic s;
    CSumPeakFinderParameter p = SyntheticParameters(3.0);
    p.Set_IntensitiesFromAreaWidth(true);
    // A threshold of 0 lets the probe run report the peak at 610 with its exact ratio, which then
    // serves as the threshold of the two runs below.
    p.Set_ThreshSN(0.0);
    CSumPeakFinderImp probe(p);
    int error = 0;
    const CSumPeakFinderResult all = DetectOn(probe, s.y, error);
    ASSERT_EQ(error, 1);
    size_t i = 0;
    while (i < all.Get_Size() && std::fabs(all.Mass[i] - 610.0) > 0.01)
        ++i;
    ASSERT_LT(i, all.Get_Size());
    const double ratio = all.SNRatio[i];
    EXPECT_NEAR(all.Intensity[i], 20.0, 4.0); // the Gaussian's height from area and width
    // nextafter gives the smallest double above the ratio. The peak must survive the first
    // threshold and fall to the second, which separates >= from > without any margin.
    for (double t : {ratio, std::nextafter(ratio, 1e300)}) {
        p.Set_ThreshSN(t);
        CSumPeakFinderImp finder(p);
        const CSumPeakFinderResult r = DetectOn(finder, s.y, error);
        bool kept = false;
        for (size_t k = 0; k < r.Get_Size(); ++k)
            kept = kept || std::fabs(r.Mass[k] - 610.0) <= 0.01;
        EXPECT_EQ(kept, t == ratio);
    }
}

// With this strategy the columns that depend on an area stay unflagged: area, start, end and
// goodness. Widths are still measured, and all six peaks are still reported.
TEST(SumPeakFinder, AreaStrategyTwoLeavesAreasOut) {
    const SSynthetic s;
    CSumPeakFinderParameter p = SyntheticParameters(3.0);
    p.Set_AreaStrategy(static_cast<CArea::ENUM_STRATEGY>(2));
    p.Set_AreaBaseline(CArea::LEVELBASELINE_ENDPOINTS);
    CSumPeakFinderImp finder(p);
    int error = 0;
    const CSumPeakFinderResult r = DetectOn(finder, s.y, error);
    ASSERT_EQ(error, 1);
    EXPECT_TRUE(r.WidthValid);
    EXPECT_FALSE(r.AreaValid || r.StartIdxValid || r.EndIdxValid || r.GoodnessValid ||
                 r.BaselineValid);
    ASSERT_EQ(r.Get_Size(), s.positions.size());
}

// The line through a peak's end points is subtracted from its intensity, so a constant offset of
// 50 must cancel.
TEST(SumPeakFinder, EndPointBaselineCorrectsTheIntensity) {
    const SSynthetic flat(1.0, 0.0), raised(1.0, 50.0); // same noise draws, one 50 higher
    CSumPeakFinderParameter p = SyntheticParameters(3.0);
    p.Set_AreaBaseline(CArea::LEVELBASELINE_ENDPOINTS);
    CSumPeakFinderImp a(p), b(p);
    int error = 0;
    const CSumPeakFinderResult ra = DetectOn(a, flat.y, error);
    ASSERT_EQ(error, 1);
    const CSumPeakFinderResult rb = DetectOn(b, raised.y, error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(ra.Get_Size(), rb.Get_Size());
    for (size_t i = 0; i < ra.Get_Size(); ++i)
        EXPECT_NEAR(rb.Intensity[i], ra.Intensity[i], 1e-6) << ra.Mass[i];
}

// No noise is set here, so the detection succeeds only because the baseline parameter supplies it.
// The baseline function also makes the Baseline column valid.
TEST(SumPeakFinder, MedianBaselineFilterIsReusedAndGivesTheNoise) {
    const SSynthetic s(1.0, 30.0);
    CSumPeakFinderParameter p;
    p.Set_Calibrator(Linear(SSynthetic::kStart, SSynthetic::kStep));
    p.Set_ThreshSN(3.0);
    p.Set_PeakWidth(SSynthetic::Fwhm());
    CMedianBaseLineParameter median;
    p.Set_BaseLineParameter(&median);
    CSumPeakFinderImp finder(p);
    int error = 0;
    const CSumPeakFinderResult first = DetectOn(finder, s.y, error);
    ASSERT_EQ(error, 1);
    // Kept as a pointer to compare identity: a second detection has to use the same filter object
    // again, not build a new one.
    const CFilterBase* filter = finder.GetBaseLineFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(first.BaselineValid);
    for (size_t k = 0; k < s.positions.size(); ++k) {
        bool found = false;
        for (size_t i = 0; i < first.Get_Size(); ++i)
            found = found || std::fabs(first.Mass[i] - s.positions[k]) < 0.1 * SSynthetic::Fwhm();
        EXPECT_TRUE(found) << s.positions[k];
    }
    const CSumPeakFinderResult second = DetectOn(finder, s.y, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(finder.GetBaseLineFilter(), filter); // same type: kept and handed the parameters
    EXPECT_EQ(second.Get_Size(), first.Get_Size());
    // A copied finder needs a filter of its own, otherwise two finders would work with the same
    // object.
    const CSumPeakFinderImp copy(finder);
    EXPECT_NE(copy.GetBaseLineFilter(), filter); // never shared
}

// With a limit of 1 by intensity a plain detection would return the peak of 2000 at 580. The
// request at 610 must still find its peak of 20, and afterwards the limit has to be back in the
// parameters.
TEST(SumPeakFinder, PointDetectKeepsThePeakCountLimit) {
    const SSynthetic s;
    CSumPeakFinderParameter p = SyntheticParameters(3.0);
    p.Set_MaxNumberOfPeaks(1);
    p.Set_MaxNumberOfPeaksCriteria(CBaseFinderParameter::INTENSITY_DESC);
    CSumPeakFinderImp finder(p);
    V y = s.y;
    int error = 0;
    finder.PreparePointDetect(nullptr, &y, error);
    CPeakFinderResult one;
    error = 0;
    ASSERT_TRUE(finder.PointDetect(610.0, one, error)); // not the strongest: the limit is lifted
    EXPECT_EQ(error, 1);
    ASSERT_EQ(one.GetCount(), 1u);
    EXPECT_NEAR(one.GetResultRef()[0].Mass, 610.0, 0.01);
    unsigned count = 0;
    EXPECT_TRUE(finder.GetParameters().Get_MaxNumberOfPeaks(count));
    EXPECT_EQ(count, 1u);
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion{};
    EXPECT_TRUE(finder.GetParameters().Get_MaxNumberOfPeaksCriteria(criterion));

    CPeakFinderResult untouched;
    // 700.0 lies just past the last mass of 699.99 and far from any peak. The answer is false with
    // status 1, and the list passed in is not touched.
    EXPECT_FALSE(finder.PointDetect(700.0, untouched, error)); // no peak in the window
    EXPECT_EQ(error, 1);
    EXPECT_EQ(untouched.GetCount(), 0u);

    // This finder has no prepared data either, but the missing calibrator is what gets reported.
    CSumPeakFinderImp uncalibrated;
    EXPECT_FALSE(uncalibrated.PointDetect(610.0, untouched, error));
    EXPECT_EQ(error, CSumPeakFinderImp::NO_CALIBRATOR);
}

TEST(SumPeakFinder, ResultsParametersAndTheFacade) {
    CSumPeakFinderImp finder(ScanOnly(true));
    int error = 0;
    CMedianBaseLineParameter wrong;
    finder.SetParameter(wrong, error);
    EXPECT_EQ(error, CSumPeakFinderImp::WRONG_PARAMETER);

    // A detection without peaks leaves a generic list as it was.
    CPeakFinderResult list;
    tagPeakFinderResult row;
    row.Set_Mass(1.0);
    list.push_back_PeakItem(row);
    // The refused parameter set left the finder usable: it still detects with the settings from
    // its constructor.
    DetectOn(finder, Flat(60, 10.0), error);
    EXPECT_EQ(error, 1);
    finder.GetResult(list, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(list.GetCount(), 1u);
    CBaseLineResult other;
    finder.GetResult(other, error);
    EXPECT_EQ(error, CSumPeakFinderImp::WRONG_RESULT);

    // Through the facade: strategy 4 is this finder; -1.0 columns stay unset in the list.
    CFinderBase facade(CFinderBase::SUM_FINDER);
    CSumPeakFinderParameter p = ScanOnly(true);
    facade.SetParameter(p, error);
    EXPECT_EQ(error, 1);
    V y = Flat(60, 10.0, 30, {20.0});
    facade.Detect(nullptr, &y, error);
    // No peak width area service result: the area step needs the calibrator and width only.
    EXPECT_EQ(error, 1);
    facade.GetResult(list, error);
    // The list still held the row with mass 1.0. One row in all, now with index 30, shows that a
    // detection with peaks replaces the old rows.
    ASSERT_EQ(list.GetCount(), 1u);
    const tagPeakFinderResult& peak = list.GetResultRef()[0];
    EXPECT_TRUE(peak.PeakIndexValid && peak.DoubleIndexValid && peak.MassValid &&
                peak.IntensityValid);
    EXPECT_EQ(peak.PeakIndex, 30);
    const CFinderBase copy(facade);
    CSumPeakFinderResult sum;
    // GetResult is not a const method, hence the cast. The copy answers without a detection of its
    // own, so the peaks were copied too.
    const_cast<CFinderBase&>(copy).GetResult(sum, error);
    EXPECT_EQ(sum.Get_Size(), 1u);
}

// Detection starts at index 20 of the counts, and indices are reported relative to that start: the
// spike at 50 comes out as 30. A range whose last index is below its first has no data.
TEST(SumPeakFinder, DetectOTOFCountsFromFirst) {
    std::vector<unsigned> counts(80, 10);
    counts[50] = 30;
    CSumPeakFinderImp finder(ScanOnly(true));
    int error = 0;
    finder.DetectOTOF(counts.data(), 20, 79, error, false, false, false, false);
    EXPECT_EQ(error, 1);
    CSumPeakFinderResult r;
    finder.GetResult(r, error);
    ASSERT_EQ(r.Get_Size(), 1u);
    EXPECT_EQ(r.PeakIndex[0], 30);
    finder.DetectOTOF(counts.data(), 5, 4, error, true, true, false, true);
    EXPECT_EQ(error, CSumPeakFinderImp::NO_DATA);
}

// The summation width follows the peak width in points, cut to 5 % of the middle mass and
// kept within 1 .. n / 2 + 1.
TEST(SumPeakFinder, SummationWidthFromThePeakWidth) {
    struct Case {
        double peakWidth;
        int expected;
        int error;
    } cases[] = {{0.05, 4, 1}, {1000.0, 31, CSumPeakFinderImp::NO_DATA}, {1e-6, 1, 1}};
    // A width of 1000 is cut to about 5, still some 400 points, then to 60 / 2 + 1 = 31; two such
    // windows need 63 points, so 60 are too few. A width of 1e-6 rounds to 0 points and is raised
    // to 1. The width is stored in the parameters even when the detection fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peakWidth);
        CSumPeakFinderParameter p;
        p.Set_Calibrator(Linear(100.0, 0.01));
        p.Set_Noise(3.0);
        p.Set_PeakWidth(c.peakWidth);
        CSumPeakFinderImp finder(p);
        int error = 0;
        DetectOn(finder, Flat(60, 10.0), error);
        EXPECT_EQ(error, c.error);
        int width = 0;
        ASSERT_TRUE(finder.GetParameters().Get_SummationWidth(width));
        EXPECT_EQ(width, c.expected); // 0.8 x 0.05 / 0.01 = 4
    }
}

// The peak width rises from 0.8 to 1.2 times the true one over four segments of the spectrum, each
// scanned with its own summation width.
TEST(SumPeakFinder, VaryingPeakWidthFindsEachPeakOnce) {
    const SSynthetic s;
    CSumPeakFinderParameter p = SyntheticParameters(3.0);
    p.Set_VaryingPeakWidth(0.8 * SSynthetic::Fwhm(), 1.2 * SSynthetic::Fwhm(), 4);
    CSumPeakFinderImp finder(p);
    int error = 0;
    const CSumPeakFinderResult r = DetectOn(finder, s.y, error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(r.Get_Size(), s.positions.size()); // overlapping segments append no peak twice
    // Strictly rising indices show both that the segments are joined in order and that no peak
    // occurs twice.
    for (size_t i = 1; i < r.Get_Size(); ++i)
        EXPECT_GT(r.PeakIndex[i], r.PeakIndex[i - 1]);
    int width = 0;
    ASSERT_TRUE(finder.GetParameters().Get_SummationWidth(width));
    // The last segment uses the largest width: 0.8 x 1.2 x 0.0706 / 0.01 + 0.5 = 7.28, cut to 7,
    // against 6 for the constant width.
    EXPECT_EQ(width, static_cast<int>(0.8 * 1.2 * SSynthetic::Fwhm() / SSynthetic::kStep +
                                      0.5)); // last segment
}

namespace {
// Two peaks 0.12 apart (a valley between them) and one far away.
V Pair(V* x = nullptr) {
    // The distance of 0.12 is four sigma. Halfway between, each Gaussian has dropped to 13.5 % of
    // its height, so the sum is about 47 between tops of 200 and 150.
    CTestSpectrum s(SSynthetic::kStart, SSynthetic::kStep, 20000);
    s.AddGaussian(600.0, 200.0, SSynthetic::kPeakSigma);
    s.AddGaussian(600.12, 150.0, SSynthetic::kPeakSigma);
    s.AddGaussian(650.0, 100.0, SSynthetic::kPeakSigma);
    s.SetNoise(0.5);
    V mx, y;
    s.Generate(mx, y);
    if (x)
        *x = mx;
    return y;
}
} // namespace

TEST(SumPeakFinder, CentroidingOfPeakGroups) {
    const V y = Pair();
    CSumPeakFinderParameter p = SyntheticParameters(1.5);
    CSumPeakFinderImp plain(p);
    int error = 0;
    const CSumPeakFinderResult separate = DetectOn(plain, y, error);
    ASSERT_EQ(error, 1);
    // The ungrouped run is the reference: rows 0 and 1 are the pair and row 2 is the single peak,
    // and the grouped limits are compared with theirs.
    ASSERT_EQ(separate.Get_Size(), 3u);

    p.Set_CentroidMultiplePeaks(true);
    p.Set_CentroidPercent(50.0);
    CSumPeakFinderImp grouped(p);
    const CSumPeakFinderResult g = DetectOn(grouped, y, error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(g.Get_Size(), 2u); // the pair is one group, centred near its larger peak's side
    EXPECT_GT(g.Mass[0], 599.98);
    EXPECT_LT(g.Mass[0], 600.12);
    // The group runs from the start of its first peak to the end of its second, both rounded to
    // whole indices by floor(v + 0.5).
    EXPECT_EQ(g.StartIdx[0], std::floor(separate.StartIdx[0] + 0.5));
    EXPECT_EQ(g.EndIdx[0], std::floor(separate.EndIdx[1] + 0.5));
    EXPECT_GT(g.Area[0], separate.Area[0]);
    EXPECT_NEAR(g.Mass[1], 650.0, 0.1 * SSynthetic::Fwhm());

    p.Set_CentroidMultiplePeaksConsiderValleys(true);
    CSumPeakFinderImp valleys(p);
    const CSumPeakFinderResult v = DetectOn(valleys, y, error);
    ASSERT_EQ(error, 1);
    ASSERT_EQ(v.Get_Size(), 3u); // each peak keeps its own row, cut at the valley
    EXPECT_NEAR(v.Mass[0], 600.0, 0.1 * SSynthetic::Fwhm());
    EXPECT_NEAR(v.Mass[1], 600.12, 0.1 * SSynthetic::Fwhm());
    for (size_t i = 0; i < v.Get_Size(); ++i) {
        // -1.0 marks an area that could not be computed; each of the cut peaks must have a real
        // one, with its top inside its own limits.
        EXPECT_NE(v.Area[i], -1.0);
        EXPECT_LE(v.StartIdx[i], v.PeakIndex[i]);
        EXPECT_GE(v.EndIdx[i], v.PeakIndex[i]);
    }
}

// A failed integration writes nothing into the area: the answer is -1.0, no value.
TEST(SumPeakFinder, AreaOfAnIndexRangeIsNoValueWhenTheIntegrationFails) {
    CSumPeakFinderImp finder;
    const CCalibrator calibrator = Linear(100.0, 0.01);
    const V y(50, 2.0);
    EXPECT_NEAR(finder.CalcArea(y, calibrator, 10, 20), 2.0 * 10 * 0.01, 1e-9); // 10 points of 0.01
    // -1 lies before the first point and 50 is one past the last, as y has 50 points. Both ranges
    // are refused, not cut to fit.
    EXPECT_EQ(finder.CalcArea(y, calibrator, -1, 20), -1.0);
    EXPECT_EQ(finder.CalcArea(y, calibrator, 10, 50), -1.0);
}

// The baseline filter works in place; repeated point requests still see the prepared data.
TEST(SumPeakFinder, PointRequestsLeaveThePreparedDataAsTheyWere) {
    const SSynthetic s(1.0, 30.0);
    CSumPeakFinderParameter p;
    p.Set_Calibrator(Linear(SSynthetic::kStart, SSynthetic::kStep));
    p.Set_ThreshSN(3.0);
    p.Set_PeakWidth(SSynthetic::Fwhm());
    CMedianBaseLineParameter median;
    p.Set_BaseLineParameter(&median);
    CSumPeakFinderImp finder(p);
    V y = s.y;
    int error = 0;
    finder.PreparePointDetect(nullptr, &y, error);
    double intensity[2] = {0.0, 0.0};
    // Two identical requests. If the first one left its baseline subtraction in the prepared data,
    // the second would start from an already lowered spectrum and give another intensity.
    for (double& v : intensity) {
        CSumPeakFinderResult one;
        ASSERT_TRUE(finder.PointDetect(610.0, one, error));
        ASSERT_EQ(one.Get_Size(), 1u);
        v = one.Intensity[0];
    }
    EXPECT_EQ(intensity[0], intensity[1]);
    // The peak of 20 stands on an offset of 30, so its raw top is near 50. The bound of 40
    // separates that from the roughly 20 that remain above the baseline.
    EXPECT_LT(intensity[0], 30.0 + 20.0 - 10.0); // measured above the baseline, not above 0
}

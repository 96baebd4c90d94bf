// The enhanced sum (5) and centroid-type (6) peak finders, on the synthetic spectra the sum
// finder is held to and on small fixtures for their edge cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/EnhSumPeakFinderImp.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/YombaFinderImp.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

CCalibrator Linear(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    return calibrator;
}

struct SSynthetic {
    static constexpr double kStart = 500.0, kStep = 0.01, kNoiseSigma = 1.0;
    static constexpr int kCount = 20000;
    static constexpr double kPeakSigma = 0.03;
    V x, y;
    std::vector<double> positions{560.0, 610.0, 640.0, 655.0, 640.3, 580.0};
    std::vector<double> heights{12.0, 20.0, 40.0, 100.0, 500.0, 2000.0};
    SSynthetic() {
        CTestSpectrum s(kStart, kStep, kCount);
        for (size_t k = 0; k < positions.size(); ++k)
            s.AddGaussian(positions[k], heights[k], kPeakSigma);
        s.SetNoise(kNoiseSigma);
        s.Generate(x, y);
    }
    static double Fwhm() { return 2.0 * std::sqrt(2.0 * std::log(2.0)) * kPeakSigma; }

    // Every true peak has a row within a tenth of its width; returns the rows' indices.
    std::vector<size_t> Match(const CPeakFinderResult& list) const {
        std::vector<size_t> rows;
        for (size_t k = 0; k < positions.size(); ++k) {
            int found = -1;
            for (size_t i = 0; i < list.GetCount(); ++i) {
                const tagPeakFinderResult& r = list.GetResultRef()[i];
                if (r.MassValid && std::fabs(r.Mass - positions[k]) < 0.1 * Fwhm())
                    found = static_cast<int>(i);
            }
            EXPECT_GE(found, 0) << positions[k];
            rows.push_back(found < 0 ? 0 : static_cast<size_t>(found));
        }
        return rows;
    }
};

template <class P> P Synthetic(double noise) {
    P p;
    p.Set_Calibrator(Linear(SSynthetic::kStart, SSynthetic::kStep));
    p.Set_Noise(noise);
    p.Set_ThreshSN(3.0);
    p.Set_PeakWidth(SSynthetic::Fwhm());
    return p;
}

} // namespace

// ---- enhanced sum finder ----

TEST(EnhSumPeakFinder, FindsEveryPeakOfASyntheticSpectrumThroughTheFacade) {
    const SSynthetic s;
    CEnhSumPeakFinderParameter p =
        Synthetic<CEnhSumPeakFinderParameter>(3.0 * SSynthetic::kNoiseSigma);
    CFinderBase finder(CFinderBase::ENHSUM_FINDER);
    int error = 0;
    finder.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    V y = s.y;
    finder.Detect(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    CPeakFinderResult list;
    finder.GetResult(list, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(list.GetCount(), s.positions.size());
    const std::vector<size_t> rows = s.Match(list);
    for (size_t k = 0; k < rows.size(); ++k) {
        const tagPeakFinderResult& r = list.GetResultRef()[rows[k]];
        SCOPED_TRACE(s.positions[k]);
        EXPECT_NEAR(r.Intensity, s.heights[k], 0.1 * s.heights[k] + 3.0);
        EXPECT_NEAR(r.Width, SSynthetic::Fwhm(), 0.25 * SSynthetic::Fwhm());
        ASSERT_TRUE(r.GoodnessValid && r.AreaValid && r.StartIdxValid && r.EndIdxValid);
        EXPECT_DOUBLE_EQ(r.Goodness, (r.EndIdx - r.StartIdx + 1.0) * r.Area / r.Width);
        EXPECT_EQ(r.PeakIndex, static_cast<int>(r.DoubleIndex + 0.5));
    }
}

TEST(EnhSumPeakFinder, CoreRecordFromTheSettings) {
    // Noise 4, threshold 2, no detection limit given: the limit becomes 8.
    CEnhSumPeakFinderParameter p = Synthetic<CEnhSumPeakFinderParameter>(4.0);
    p.Set_ThreshSN(2.0);
    p.Set_PeakDistance(0.1);
    p.Set_ArtifactLevel(0.5);
    CEnhSumPeakFinderImp finder(p);
    const SSynthetic s;
    V y = s.y;
    int error = 0;
    finder.Detect(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    const tagEnhSumPeakFinderCoreParameter& core = finder.GetParameters().GetCoreParameter();
    EXPECT_DOUBLE_EQ(core.GetDetLimit(), 8.0);
    const double points = SSynthetic::Fwhm() / SSynthetic::kStep; // width in points
    EXPECT_NEAR(core.GetPeakHWdth(), 0.5 * points, 1e-9);
    EXPECT_EQ(core.GetSWidth(), static_cast<int>(0.8 * points + 0.5));
    EXPECT_EQ(core.GetPeakDistance(), 10);
    EXPECT_EQ(core.GetArtifactLevel(), 0.5);
    EXPECT_EQ(core.GetSizeIn(), SSynthetic::kCount - 1);

    // A detection limit of the settings wins.
    p.Set_DetectionLimit(3.0);
    CEnhSumPeakFinderImp given(p);
    y = s.y;
    given.Detect(nullptr, &y, error);
    EXPECT_DOUBLE_EQ(given.GetParameters().GetCoreParameter().GetDetLimit(), 3.0);
}

TEST(EnhSumPeakFinder, StatusesAndTargets) {
    CEnhSumPeakFinderImp finder;
    int error = 0;
    CSumPeakFinderParameter other;
    finder.SetParameter(other, error);
    EXPECT_EQ(error, CEnhSumPeakFinderImp::WRONG_PARAMETER);
    finder.Detect(nullptr, nullptr, error);
    EXPECT_EQ(error, CEnhSumPeakFinderImp::NULL_DATA);
    V empty;
    finder.Detect(nullptr, &empty, error);
    EXPECT_EQ(error, CEnhSumPeakFinderImp::NO_DATA);

    // No calibrator: the scan runs (masses -1), then area and width need one.
    CEnhSumPeakFinderParameter p;
    p.Set_Noise(3.0); // a noise level of the base set only: half of it is the minimum noise
    p.Set_PeakWidth(5.0);
    CEnhSumPeakFinderImp uncalibrated(p);
    const SSynthetic s;
    V y = s.y;
    uncalibrated.Detect(nullptr, &y, error);
    EXPECT_EQ(error, 1407); // without calibrator the noise function gives no minimum
    CEnhSumPeakFinderParameter withLevel;
    CMedianBaseLineParameter median;
    withLevel.Set_BaseLineParameter(&median);
    withLevel.Set_PeakWidth(5.0);
    withLevel.Set_ThreshSN(3.0);
    CEnhSumPeakFinderImp noCalibrator(withLevel);
    y = s.y;
    noCalibrator.Detect(nullptr, &y, error);
    EXPECT_EQ(error, CEnhSumPeakFinderImp::NO_CALIBRATOR);
    ASSERT_GT(noCalibrator.GetEnhResult().DoubleIndex.size(), 0u);
    EXPECT_EQ(noCalibrator.GetEnhResult().Mass[0], -1.0);

    // No peaks: GetResult leaves any target as it was and reports 1.
    CEnhSumPeakFinderImp quiet(Synthetic<CEnhSumPeakFinderParameter>(3.0));
    V flat(500, 10.0);
    quiet.Detect(nullptr, &flat, error);
    ASSERT_EQ(error, 1);
    CPeakFinderResult list;
    tagPeakFinderResult row;
    row.Set_Mass(1.0);
    list.push_back_PeakItem(row);
    error = 0;
    quiet.GetResult(list, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(list.GetCount(), 1u);

    CEnhSumPeakFinderImp found(Synthetic<CEnhSumPeakFinderParameter>(3.0));
    y = s.y;
    found.Detect(nullptr, &y, error);
    CStandardFinderResult wrong;
    found.GetResult(wrong, error);
    EXPECT_EQ(error, CEnhSumPeakFinderImp::WRONG_RESULT);
    CEnhSumPeakFinderResult columns;
    found.GetResult(columns, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(columns.Get_Size(), found.GetEnhResult().Get_Size());
    EXPECT_TRUE(columns.AreaValid && columns.GoodnessValid && !columns.BaselineValid);
}

TEST(EnhSumPeakFinder, RelativeThresholdAgainstTheHighestIntensitySeen) {
    const SSynthetic s;
    CEnhSumPeakFinderParameter p = Synthetic<CEnhSumPeakFinderParameter>(3.0);
    p.Set_RelativeThresholdBasePeak(10.0); // 10 % of 2000: 200
    CEnhSumPeakFinderImp finder(p);
    V y = s.y;
    int error = 0;
    finder.Detect(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    const CEnhSumPeakFinderResult& r = finder.GetEnhResult();
    ASSERT_EQ(r.Get_Size(), 2u); // 500 and 2000 only
    for (double i : r.Intensity)
        EXPECT_GE(i, 200.0);

    // The highest intensity counts even when that row is refused: here by the end mass.
    p.Set_EndMass(600.0); // 580 (2000) stays, 640.3 (500) is cut by the end mass
    p.Set_RelativeThresholdBasePeak(30.0);
    CEnhSumPeakFinderImp cut(p);
    y = s.y;
    cut.Detect(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(cut.GetEnhResult().Get_Size(), 1u);
}

TEST(EnhSumPeakFinder, PointDetectLooksWithinATenthAndAHalfOfAMassUnit) {
    const SSynthetic s;
    CEnhSumPeakFinderImp finder(Synthetic<CEnhSumPeakFinderParameter>(3.0));
    V y = s.y;
    int error = 0;
    finder.PreparePointDetect(nullptr, &y, error);
    CPeakFinderResult one;
    EXPECT_TRUE(finder.PointDetect(655.12, one, error));
    EXPECT_EQ(error, 1);
    ASSERT_EQ(one.GetCount(), 1u);
    EXPECT_NEAR(one.GetResultRef()[0].Mass, 655.0, 0.1 * SSynthetic::Fwhm());
    EXPECT_FALSE(finder.PointDetect(655.2, one, error)); // 0.2 away: outside
    EXPECT_EQ(error, 1);
    CEnhSumPeakFinderImp none;
    EXPECT_FALSE(none.PointDetect(655.0, one, error));
    EXPECT_EQ(error, CEnhSumPeakFinderImp::NO_CALIBRATOR);
}

TEST(EnhSumPeakFinder, VaryingPeakWidthFindsEachPeakOnce) {
    const SSynthetic s;
    CEnhSumPeakFinderParameter p = Synthetic<CEnhSumPeakFinderParameter>(3.0);
    p.Set_VaryingPeakWidth(0.9 * SSynthetic::Fwhm(), 1.1 * SSynthetic::Fwhm(), 3);
    CEnhSumPeakFinderImp finder(p);
    V y = s.y;
    int error = 0;
    finder.Detect(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    CPeakFinderResult list;
    finder.GetResult(list, error);
    EXPECT_EQ(list.GetCount(), s.positions.size());
    s.Match(list);
    double last = 0.0;
    EXPECT_TRUE(finder.GetParameters().Get_PeakWidth(last));
    EXPECT_DOUBLE_EQ(last, 1.1 * SSynthetic::Fwhm()); // the last segment's width stays
}

// ---- centroid-type finder ----

namespace {
CSumPeakFinderResult Yomba(const V& data, const CYombaPeakFinderParameter& p, int& error) {
    CYombaFinderImp finder(p, error);
    V y = data;
    finder.Detect(nullptr, &y, error);
    CSumPeakFinderResult r;
    int status = 0;
    finder.GetResult(r, status);
    EXPECT_EQ(status, 1);
    return r;
}
} // namespace

TEST(YombaFinder, FindsEveryPeakOfASyntheticSpectrumThroughTheFacade) {
    const SSynthetic s;
    CYombaPeakFinderParameter p =
        Synthetic<CYombaPeakFinderParameter>(3.0 * SSynthetic::kNoiseSigma);
    CFinderBase finder(CFinderBase::YOMBA_FINDER);
    int error = 0;
    finder.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    V y = s.y;
    finder.Detect(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    CPeakFinderResult list;
    finder.GetResult(list, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(list.GetCount(), s.positions.size());
    const std::vector<size_t> rows = s.Match(list);
    for (size_t k = 0; k < rows.size(); ++k) {
        const tagPeakFinderResult& r = list.GetResultRef()[rows[k]];
        SCOPED_TRACE(s.positions[k]);
        EXPECT_NEAR(r.Intensity, s.heights[k], 0.1 * s.heights[k] + 3.0);
        EXPECT_DOUBLE_EQ(r.SNRatio, r.Intensity / 3.0);
        EXPECT_NEAR(r.Width, SSynthetic::Fwhm(), 0.25 * SSynthetic::Fwhm());
        EXPECT_LT(r.StartIdx, r.DoubleIndex);
        EXPECT_GT(r.EndIdx, r.DoubleIndex);
        EXPECT_FALSE(r.AreaValid || r.GoodnessValid);
    }
    EXPECT_FALSE(finder.PointDetect(655.0, list, error));
    CStandardFinderResult wrong;
    finder.GetResult(wrong, error);
    EXPECT_EQ(error, CYombaFinderImp::WRONG_RESULT);
}

TEST(YombaFinder, ConfirmationByThreeTimesTheNoise) {
    // Without noise settings the noise is 1 everywhere: signal-to-noise is the intensity.
    CYombaPeakFinderParameter p;
    struct Case {
        double bump;
        size_t peaks;
    } cases[] = {{2.9, 0}, {3.1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bump);
        V y(60, 10.0);
        y[30] = 10.0 + c.bump;
        int error = 0;
        const CSumPeakFinderResult r = Yomba(y, p, error);
        EXPECT_EQ(error, 1);
        ASSERT_EQ(r.Get_Size(), c.peaks);
        if (c.peaks == 1) {
            EXPECT_EQ(r.PeakIndex[0], 30);
            EXPECT_DOUBLE_EQ(r.SNRatio[0], r.Intensity[0]);
            EXPECT_FALSE(r.MassValid); // no calibrator: index widths, no masses
            EXPECT_TRUE(r.WidthValid);
        }
    }
    // A spectrum whose only maximum lies at index 0 or 1 has no peaks.
    for (size_t top : {0u, 1u}) {
        V y(40, 0.0);
        y[top] = 100.0;
        int error = 0;
        EXPECT_EQ(Yomba(y, p, error).Get_Size(), 0u) << top;
        EXPECT_EQ(error, 1);
    }
}

TEST(YombaFinder, ConfirmationFollowsTheNoiseFromSegmentToSegment) {
    // Bumps 12 above a flat level every 200 points; the noise runs linearly over the
    // index, so three times the noise passes 12 at index 857 (rising) or 1143 (falling),
    // a few segments of 20 points clear of any bump. A maximum is confirmed wherever the
    // drop behind it exceeds the noise there: with falling noise the bump at 1100 is
    // confirmed once the walk has passed 1143, before the next bump takes over.
    struct Case {
        double noiseAtStart, noiseAtEnd;
        std::vector<int> peaks;
    } cases[] = {{1.0, 8.0, {100, 300, 500, 700}}, {8.0, 1.0, {1100, 1300, 1500, 1700, 1900}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noiseAtStart);
        V y(2000, 10.0);
        for (size_t k = 1; k < y.size(); k += 2) // a ripple far below the noise: the walks
            y[k] += 1e-4;                        // compare with the noise at nearly every point
        for (size_t b = 100; b < y.size(); b += 200)
            y[b] = 22.0;
        CFunction noise;
        int error = 0;
        noise.Init(CFunction::SPEC1D_LINEAR, {0.0, 2000.0}, {c.noiseAtStart, c.noiseAtEnd}, error);
        ASSERT_EQ(error, 1);
        CYombaPeakFinderParameter p;
        p.Set_Noise(noise);
        const CSumPeakFinderResult r = Yomba(y, p, error);
        EXPECT_EQ(error, 1);
        ASSERT_EQ(r.Get_Size(), c.peaks.size());
        for (size_t k = 0; k < c.peaks.size(); ++k)
            EXPECT_EQ(r.PeakIndex[k], c.peaks[k]);
    }
}

TEST(YombaFinder, PeaksAndTheMinimaBetweenThem) {
    // Two Gaussians with a confirmed minimum between them, none after the second.
    V y(400, 0.0);
    for (int k = 0; k < 400; ++k) {
        y[static_cast<size_t>(k)] = 5.0 +
                                    100.0 * std::exp(-0.5 * (k - 100.0) * (k - 100.0) / 16.0) +
                                    50.0 * std::exp(-0.5 * (k - 160.5) * (k - 160.5) / 16.0);
    }
    for (int k = 300; k < 400; ++k) // a slow rise after the second peak, never confirmed
        y[static_cast<size_t>(k)] = 5.0 + (k - 300) * 0.001;
    CYombaPeakFinderParameter p;
    p.Set_Calibrator(Linear(1000.0, 0.1));
    p.Set_Noise(2.0);
    int error = 0;
    const CSumPeakFinderResult r = Yomba(y, p, error);
    EXPECT_EQ(error, 1);
    ASSERT_EQ(r.Get_Size(), 2u);
    EXPECT_NEAR(r.DoubleIndex[0], 100.0, 0.05);
    EXPECT_NEAR(r.DoubleIndex[1], 160.5, 0.05);
    EXPECT_NEAR(r.Mass[1], 1016.05, 0.005);
    EXPECT_DOUBLE_EQ(r.SNRatio[0], r.Intensity[0] / 2.0);
    EXPECT_LE(r.EndIdx[0], r.StartIdx[1] + 60.0);
    EXPECT_GT(r.EndIdx[1], r.DoubleIndex[1]); // the centroid's limit, no minimum to cut it
    // The noise segments: 10 points each below 1000 points, all at the constant level.
    CYombaFinderImp finder(p, error);
    V data = y;
    finder.Detect(nullptr, &data, error);
    ASSERT_EQ(finder.GetNoiseIndices().size(), 40u);
    EXPECT_EQ(finder.GetNoiseIndices()[1], 10u);
    for (double level : finder.GetNoiseValues())
        EXPECT_EQ(level, 2.0);
}

TEST(YombaFinder, SettingsAndTheBaselineFilter) {
    CYombaFinderImp finder;
    int error = 0;
    CEnhSumPeakFinderParameter other;
    finder.SetParameter(other, error);
    EXPECT_EQ(error, CYombaFinderImp::WRONG_PARAMETER);
    finder.Detect(nullptr, nullptr, error);
    EXPECT_EQ(error, CYombaFinderImp::NO_DATA);

    CYombaPeakFinderParameter p;
    p.Set_Calibrator(Linear(1000.0, 0.1));
    p.Set_MaxNumberOfPointsToCentroid(17);
    CMedianBaseLineParameter median;
    p.Set_BaseLineParameter(&median);
    CYombaPeakFinderParameter copy(p);
    CBaseLineParameter *a = nullptr, *b = nullptr;
    ASSERT_TRUE(p.Get_BaseLineParameter(a) && copy.Get_BaseLineParameter(b));
    EXPECT_NE(a, b);
    CCalibrator* calibrator = nullptr;
    EXPECT_TRUE(b->Get_Calibrator(calibrator));
    uint32_t points = 0;
    EXPECT_TRUE(copy.Get_MaxNumberOfPointsToCentroid(points));
    EXPECT_EQ(points, 17u);

    finder.SetParameter(p, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(finder.GetBaseLineFilter().GetType(), CFilterBase::MEDIAN_BASELINE);
    CYombaFinderImp twin(finder);
    EXPECT_EQ(twin.GetBaseLineFilter().GetType(), CFilterBase::MEDIAN_BASELINE);
    EXPECT_NE(twin.GetBaseLineFilter().GetFilter(), finder.GetBaseLineFilter().GetFilter());
    // Settings without a baseline leave no filter of earlier settings behind.
    p.Set_BaseLineParameter(nullptr);
    finder.SetParameter(p, error);
    EXPECT_FALSE(finder.GetBaseLineFilter().HasFilter());
}

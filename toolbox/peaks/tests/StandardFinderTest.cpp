/*
 * Tests of peak detection on profile spectra, run on synthetic Gaussians in noise, so that masses,
 * widths, heights and areas are known beforehand. A run has a fixed order: settings go in, Detect
 * works on masses and intensities, and GetResult then copies the rows out; DetectAll wraps these
 * three calls. Point requests need PreparePointDetect in place of Detect. Status 1 stands for
 * success throughout, also when no peak was found. Most tests share one spectrum that is generated
 * once, and hand copies of its vectors to the finder.
 */
#include "toolbox/peaks/StandardFinderImp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

constexpr double SIGMA = 0.05;
// Full width at half maximum of a Gaussian, 2.35482 x 0.05 = 0.1177, or nearly twelve points at
// the spacing of 0.01. The mass tolerances below are fractions of it.
constexpr double FWHM = 2.35482 * SIGMA;
constexpr double NOISE = 5.0;

// A spectrum of 20000 points whose masses a linear calibrator gives (1000 + 0.01 x
// index): Gaussians of known mass and height in white noise, the region 1150 .. 1200 pure
// noise.
struct Synthetic {
    V x, y;
    std::vector<std::pair<double, double>> peaks; // mass, height
};

// The calibrator supplies the first mass for the generator and then the whole mass axis, so peak
// positions and axis come from the same linear law. The last of the 20000 points lies at 1000 +
// 0.01 x 19999 = 1199.99.
Synthetic MakeSpectrum() {
    CLinearCalibrationConstants k;
    k.c0 = 1000.0;
    k.c1 = 0.01;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);

    Synthetic s;
    const double heights[] = {40.0, 60.0, 100.0, 250.0, 600.0, 1500.0, 4000.0};
    // Peaks stand 20 apart, far more than their width, so none overlaps another. The extra 0.0037
    // per step moves all but the first off the sampling grid: i = 1 gives 1030.0037 and i = 6
    // gives 1130.0222. A finder that merely reported the mass of the highest sample would show an
    // error there.
    for (int i = 0; i < 7; ++i)
        s.peaks.emplace_back(1010.0 + 20.0 * i + 0.0037 * i, heights[i]);
    CTestSpectrum spectrum(calibrator.IndexToMass(0), 0.01, 20000);
    for (const auto& [mass, height] : s.peaks)
        spectrum.AddGaussian(mass, height, SIGMA);
    spectrum.SetNoise(NOISE);
    // Generate fills both vectors, but these abscissae are dropped; the axis kept in s.x is
    // computed from the calibrator below.
    V abscissae;
    spectrum.Generate(abscissae, s.y);
    s.x.resize(s.y.size());
    for (size_t i = 0; i < s.x.size(); ++i)
        s.x[i] = calibrator.IndexToMass(static_cast<int>(i));
    return s;
}

// The function-local static is built on the first call and then shared by the tests. It is handed
// out const, so a test that needs mutable vectors has to copy them.
const Synthetic& Spectrum() {
    static const Synthetic s = MakeSpectrum();
    return s;
}

// The default width is the true one. A peakWidth of 0.0 makes the finder estimate the width
// itself, which EstimatedWidthFindsThePeaksToo relies on.
CStandardFinderParameter Settings(double threshSN, double peakWidth = FWHM,
                                  uint32_t algorithm = 0) {
    CStandardFinderParameter p;
    p.Set_ThreshSN(threshSN);
    p.Set_PeakWidth(peakWidth);
    p.Set_PeakDetectionAlgorithm(algorithm);
    return p;
}

// Settings and vectors are taken by value because the finder wants non-const access to them; the
// caller's spectrum stays as it was and can be used for the next run. The checks are EXPECT, since
// ASSERT can't be used in a function that returns a value.
std::vector<tagStandardFinderResult> DetectAll(CFinderBase& finder, CStandardFinderParameter p, V x,
                                               V y) {
    int error = 0;
    finder.SetParameter(p, error);
    EXPECT_EQ(error, 1);
    finder.Detect(&x, &y, error);
    EXPECT_EQ(error, 1);
    CStandardFinderResult result;
    finder.GetResult(result, error);
    EXPECT_EQ(error, 1);
    return result.GetResult();
}

// Gives the first row within the tolerance, not the closest one, so the tolerance has to stay
// below the peak spacing. The pointer refers into rows and is valid only as long as that vector
// lives unchanged.
const tagStandardFinderResult* Near(const std::vector<tagStandardFinderResult>& rows, double mass,
                                    double within) {
    for (const auto& row : rows)
        if (std::fabs(row.Mass - mass) <= within)
            return &row;
    return nullptr;
}

} // namespace

TEST(StandardFinder, FindsEveryPeakAboveTheThresholdAndNoneInNoise) {
    const Synthetic& s = Spectrum();
    for (uint32_t algorithm : {0u, 1u}) {
        for (double threshSN : {3.0, 5.0}) {
            SCOPED_TRACE(::testing::Message() << "algorithm " << algorithm << " S/N " << threshSN);
            CFinderBase finder(CFinderBase::STANDARD_FINDER);
            const auto rows = DetectAll(finder, Settings(threshSN, FWHM, algorithm), s.x, s.y);
            ASSERT_FALSE(rows.empty());
            // The background: the intensity behind every S/N ratio.
            const double background = rows.front().Intensity / rows.front().SNRatio;
            // The background is recovered as intensity over S/N ratio of one row, since the rows
            // don't carry it. With noise 5 it has to lie between 2.5 and 15.
            EXPECT_GT(background, 0.5 * NOISE);
            EXPECT_LT(background, 3.0 * NOISE);
            for (const auto& [mass, height] : s.peaks) {
                // Peaks less than 20 % above the detection limit may be found or missed, depending
                // on the noise, so they are not demanded. With a background of 10 and a threshold
                // of 5 the limit is 60: the peak of height 40 is skipped and the one of 60 is
                // required.
                if (height < 1.2 * threshSN * background)
                    continue;
                // A tenth of the width is 0.0118, little more than one sampling step.
                const tagStandardFinderResult* row = Near(rows, mass, FWHM / 10.0);
                ASSERT_NE(row, nullptr) << mass;
                EXPECT_NEAR(row->Width, FWHM, 0.2 * FWHM) << mass;
                // The allowance is absolute, 15 counts, because the noise adds the same scatter to
                // a small peak as to a large one.
                EXPECT_NEAR(row->Intensity, height, 3.0 * NOISE) << mass;
                EXPECT_GE(row->SNRatio, threshSN);
                EXPECT_TRUE(row->StartIdxValid && row->EndIdxValid);
            }
            for (const auto& row : rows) {
                // The highest true peak lies at 1130.02, so a row from 1150 on can only come from
                // noise.
                EXPECT_LT(row.Mass, 1150.0) << "a peak in pure noise at " << row.Mass;
                EXPECT_TRUE(row.MassValid && row.IntensityValid && row.SNRatioValid &&
                            row.GoodnessValid);
            }
            // Mass descending.
            EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                return a.Mass > b.Mass;
            }));
        }
    }
}

// The estimated derivative width grows over its passes, which smooths the weakest peak's
// position a little: a quarter of the width here.
TEST(StandardFinder, EstimatedWidthFindsThePeaksToo) {
    const Synthetic& s = Spectrum();
    CFinderBase finder(CFinderBase::STANDARD_FINDER);
    const auto rows = DetectAll(finder, Settings(5.0, 0.0), s.x, s.y);
    for (const auto& [mass, height] : s.peaks) {
        // Leaves out the heights 40 and 60, whose positions suffer most from the smoothing; the
        // five peaks from 100 to 4000 are checked.
        if (height < 100.0)
            continue;
        // The search window is a full width, wider than the accuracy demanded next, so a peak that
        // is found but misplaced fails on its mass and not as missing.
        const tagStandardFinderResult* row = Near(rows, mass, FWHM);
        ASSERT_NE(row, nullptr) << mass;
        EXPECT_NEAR(row->Mass, mass, 0.25 * FWHM);
        EXPECT_NEAR(row->Width, FWHM, 0.2 * FWHM);
    }
}

TEST(StandardFinder, RowsCarryAreaGoodnessAndTheIonTrapNoise) {
    const Synthetic& s = Spectrum();
    CFinderBase finder(CFinderBase::STANDARD_FINDER);
    const auto rows = DetectAll(finder, Settings(5.0), s.x, s.y);
    // Index 6 is the highest peak, 4000 at 1130.0222, where noise hardly affects area and width.
    // Its area should be near 4000 x 0.05 x 2.5066 = 501.
    const tagStandardFinderResult* big = Near(rows, s.peaks[6].first, 0.01);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(big->AreaValid);
    // End-point baseline by default: close to the whole Gaussian's area.
    const double area = s.peaks[6].second * SIGMA * std::sqrt(2.0 * M_PI);
    EXPECT_NEAR(big->Area, area, 0.1 * area);
    // Goodness is the number of points from start to end, both included, times area over width. It
    // is recomputed from the row's own fields, hence the near-exact comparison.
    EXPECT_DOUBLE_EQ(big->Goodness, (big->EndIdx - big->StartIdx + 1) * big->Area / big->Width);
    const double background = big->Intensity / big->SNRatio;

    // An analytical noise above the background is the S/N ratio's divisor.
    CStandardFinderParameter p = Settings(5.0);
    // Four times the background makes the analytical noise the larger of the two, so the ratio
    // falls to a quarter. The peak still clears the threshold: even with a background of 15 it
    // keeps about 4000 / 60 = 67.
    p.Set_TraplinAnalyticalNoise(background * 4.0);
    const auto trap = DetectAll(finder, p, s.x, s.y);
    const tagStandardFinderResult* row = Near(trap, s.peaks[6].first, 0.01);
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(row->SNRatio, row->Intensity / (background * 4.0), 1e-9 * row->SNRatio);

    // Without an area (algorithm 3) the area is 0, and so is the goodness.
    const auto plain = DetectAll(finder, Settings(5.0, FWHM, 3), s.x, s.y);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.front().Goodness, 0.0);
}

// Works on the implementation class, because the completed settings are read back through
// GetParameters. SetParameter fills in missing values, and a later set replaces the earlier one as
// a whole.
TEST(StandardFinder, SetParameterCompletesTheSettings) {
    CStandardFinderImp finder;
    CStandardFinderParameter given;
    given.Set_MaxNumberOfPeaks(20);
    // The six acquisition values are what the analytical and electronic noise are expected to come
    // from; further down only the presence of those two is checked.
    given.Set_TraplinAcqParameter({1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    int error = 0;
    finder.SetParameter(given, error);
    EXPECT_EQ(error, 1);
    const CStandardFinderParameter& p = finder.GetParameters();
    double value = 0.0;
    ASSERT_TRUE(p.Get_MaximumIntensity(value));
    EXPECT_EQ(value, 8.98846567431158e307);
    ASSERT_TRUE(p.Get_CentroidPercent(value));
    EXPECT_EQ(value, 80.0);
    ASSERT_TRUE(p.Get_Noise(value));
    EXPECT_EQ(value, -1.0);
    for (auto get :
         {&CBaseFinderParameter::Get_PeakWidth, &CBaseFinderParameter::Get_MinimumIntensity,
          &CBaseFinderParameter::Get_RelativeThresholdBasePeak}) {
        // Reset before each getter, so that a 0.0 left by the previous one can't pass for an
        // answer.
        value = -5.0;
        ASSERT_TRUE((p.*get)(value));
        EXPECT_EQ(value, 0.0);
    }
    // The S/N threshold gets no default: a caller who leaves it out finds it still unset.
    EXPECT_FALSE(p.Get_ThreshSN(value));
    uint32_t algorithm = 9;
    ASSERT_TRUE(p.Get_PeakDetectionAlgorithm(algorithm));
    EXPECT_EQ(algorithm, 0u);
    // Starts at a value other than the expected one, as do algorithm and criterion, so that a
    // getter which writes nothing is noticed.
    CArea::ENUM_LEVELBASELINE baseline = CArea::LEVELBASELINE_NONE;
    ASSERT_TRUE(p.Get_AreaBaseline(baseline));
    EXPECT_EQ(baseline, CArea::LEVELBASELINE_ENDPOINTS);
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion = CBaseFinderParameter::MASS_ASC;
    ASSERT_TRUE(p.Get_MaxNumberOfPeaksCriteria(criterion));
    EXPECT_EQ(criterion, CBaseFinderParameter::GOODNESS_DESC);
    double analytical = 0.0, electronic = 0.0;
    EXPECT_TRUE(p.Get_TraplinAnalyticalNoise(analytical));
    EXPECT_TRUE(p.Get_TraplinElectronicNoise(electronic));

    // Given values stay; a set of another class is refused and changes nothing.
    CStandardFinderParameter second;
    second.Set_CentroidPercent(50.0);
    second.Set_AreaBaseline(CArea::LEVELBASELINE_NONE);
    finder.SetParameter(second, error);
    ASSERT_TRUE(finder.GetParameters().Get_CentroidPercent(value));
    EXPECT_EQ(value, 50.0);
    ASSERT_TRUE(finder.GetParameters().Get_AreaBaseline(baseline));
    EXPECT_EQ(baseline, CArea::LEVELBASELINE_NONE);
    std::vector<double> acquisition;
    // The acquisition values of the first set are gone, as the second set brought none: sets are
    // not merged.
    EXPECT_FALSE(finder.GetParameters().Get_TraplinAcqParameter(acquisition));
    CSumPeakFinderParameter other;
    other.Set_CentroidPercent(10.0);
    finder.SetParameter(other, error);
    EXPECT_EQ(error, CStandardFinderImp::WRONG_PARAMETER);
    ASSERT_TRUE(finder.GetParameters().Get_CentroidPercent(value));
    // Still 50 and not 10: the class is checked before anything is taken over.
    EXPECT_EQ(value, 50.0);
}

// Runs the same spectrum without and with a limit and compares the goodness values. The peaks lie
// at 105, 115 up to 395, with heights from 100 to 1550.
TEST(StandardFinder, MaxNumberOfPeaksKeepsTheBestByGoodness) {
    // 30 peaks of rising height: goodness grows with the area.
    CTestSpectrum spectrum(100.0, 0.01, 35000);
    for (int i = 0; i < 30; ++i)
        spectrum.AddGaussian(105.0 + 10.0 * i, 100.0 + 50.0 * i, SIGMA);
    spectrum.SetNoise(1.0);
    V x, y;
    spectrum.Generate(x, y);
    CFinderBase finder(CFinderBase::STANDARD_FINDER);
    CStandardFinderParameter p = Settings(5.0);
    const auto all = DetectAll(finder, p, x, y);
    // All 30 have to be found first; otherwise the list of goodness values to compare against
    // would be incomplete.
    ASSERT_EQ(all.size(), 30u);
    p.Set_MaxNumberOfPeaks(20);
    const auto best = DetectAll(finder, p, x, y);
    ASSERT_EQ(best.size(), 20u);
    std::vector<double> goodness;
    for (const auto& row : all)
        goodness.push_back(row.Goodness);
    // Sorting through reverse iterators leaves the vector in descending order.
    std::sort(goodness.rbegin(), goodness.rend());
    // Compared position by position, so the limited result must come in order of goodness, not of
    // mass, and the limit must not change the values themselves.
    for (size_t k = 0; k < 20; ++k)
        EXPECT_DOUBLE_EQ(best[k].Goodness, goodness[k]);
}

// Zero intensities and a null intensity vector both count as a successful detection without peaks.
// The same detection can then be read as a standard or a generic result, but not as a sum finder
// result.
TEST(StandardFinder, ResultsInTheirKindsAndEmptyLists) {
    CStandardFinderImp finder;
    int error = 0;
    CStandardFinderParameter p = Settings(3.0);
    finder.SetParameter(p, error);
    V flat(500, 0.0), x(500);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 100.0 + 0.01 * static_cast<double>(i);
    finder.Detect(&x, &flat, error);
    EXPECT_EQ(error, 1);
    CPeakFinderResult generic;
    finder.GetResult(generic, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(generic.GetCount(), 0u);
    // No intensities at all: an empty spectrum.
    finder.Detect(&x, nullptr, error);
    EXPECT_EQ(error, 1);

    const Synthetic& s = Spectrum();
    V sx = s.x, sy = s.y;
    finder.Detect(&sx, &sy, error);
    CStandardFinderResult standard;
    finder.GetResult(standard, error);
    finder.GetResult(generic, error);
    EXPECT_EQ(error, 1);
    ASSERT_GT(standard.GetCount(), 0);
    // The two result classes count in different types, signed and unsigned, hence the cast. Both
    // lists must hold the same rows in the same order, which the first row stands for.
    ASSERT_EQ(generic.GetCount(), static_cast<unsigned>(standard.GetCount()));
    EXPECT_EQ(generic.GetResultRef()[0].Mass, standard.GetResultRef()[0].Mass);
    EXPECT_EQ(generic.GetResultRef()[0].StartIdx, standard.GetResultRef()[0].StartIdx);
    CSumPeakFinderResult sum;
    finder.GetResult(sum, error);
    EXPECT_EQ(error, CStandardFinderImp::WRONG_RESULT);
}

// Point requests work on data handed over once by PreparePointDetect. A false return covers both a
// failure and an empty answer; only the status tells them apart, with 1 meaning that there was no
// peak.
TEST(StandardFinder, PointDetectAnswersTheNearestPeakAndKeepsTheSettings) {
    const Synthetic& s = Spectrum();
    V x = s.x, y = s.y;
    CFinderBase finder(CFinderBase::STANDARD_FINDER);
    CStandardFinderParameter p = Settings(5.0);
    int error = 0;
    finder.SetParameter(p, error);
    CPeakFinderResult result;
    EXPECT_FALSE(finder.PointDetect(1050.0, result, error));
    EXPECT_EQ(error, CStandardFinderImp::NOT_PREPARED);

    finder.PreparePointDetect(&x, &y, error);
    EXPECT_EQ(error, 1);
    CSumPeakFinderResult wrong;
    EXPECT_FALSE(finder.PointDetect(1050.0, wrong, error));
    EXPECT_EQ(error, CStandardFinderImp::WRONG_RESULT);

    // Near each peak, slightly off its mass: that peak.
    for (size_t k = 3; k < s.peaks.size(); ++k) {
        const double mass = s.peaks[k].first;
        // The offset of 0.2 is about 1.7 peak widths, so the request falls on the flank's foot and
        // the finder has to look around it. The same result object is reused, and the count of 1
        // shows that its rows are replaced.
        ASSERT_TRUE(finder.PointDetect(mass + 0.2, result, error)) << mass;
        EXPECT_EQ(error, 1);
        ASSERT_EQ(result.GetCount(), 1u);
        EXPECT_NEAR(result.GetResultRef()[0].Mass, mass, FWHM / 10.0);
        EXPECT_TRUE(result.GetResultRef()[0].SNRatioValid);
    }
    CStandardFinderResult standard;
    ASSERT_TRUE(finder.PointDetect(s.peaks[5].first, standard, error));
    ASSERT_EQ(standard.GetCount(), 1);
    EXPECT_NEAR(standard.GetResultRef()[0].Mass, s.peaks[5].first, FWHM / 10.0);
    // Far from every peak, and below the first mass: nothing, status 1.
    error = 0;
    // 1175 lies in the stretch of pure noise and 500 far below the first mass of 1000. The status
    // was set to 0 before, so that the 1 must have been written by the call.
    EXPECT_FALSE(finder.PointDetect(1175.0, result, error));
    EXPECT_EQ(error, 1);
    EXPECT_FALSE(finder.PointDetect(500.0, result, error));
    EXPECT_EQ(error, 1);

    // A copy of the facade answers the same requests.
    CFinderBase copy(finder);
    CPeakFinderResult copied;
    // The copy is not prepared again: settings and prepared data came over with it.
    ASSERT_TRUE(copy.PointDetect(s.peaks[4].first, copied, error));
    EXPECT_NEAR(copied.GetResultRef()[0].Mass, s.peaks[4].first, FWHM / 10.0);

    // The point requests leave the settings' mass range alone: Detect still covers the
    // whole spectrum.
    finder.Detect(&x, &y, error);
    CStandardFinderResult all;
    finder.GetResult(all, error);
    for (size_t k = 3; k < s.peaks.size(); ++k)
        EXPECT_NE(Near(all.GetResultRef(), s.peaks[k].first, FWHM / 10.0), nullptr)
            << s.peaks[k].first;
}

// The start of 1065 lies between the third peak at 1050.0074 and the fourth at 1070.0111, so the
// peaks from index 3 on must remain and nothing below may appear.
TEST(StandardFinder, StartMassWithoutEndMassRunsToTheEnd) {
    const Synthetic& s = Spectrum();
    CFinderBase finder(CFinderBase::STANDARD_FINDER);
    CStandardFinderParameter p = Settings(5.0);
    p.Set_StartMass(1065.0);
    const auto rows = DetectAll(finder, p, s.x, s.y);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
        EXPECT_GT(row.Mass, 1065.0);
    for (size_t k = 3; k < s.peaks.size(); ++k)
        EXPECT_NE(Near(rows, s.peaks[k].first, FWHM / 10.0), nullptr) << s.peaks[k].first;
}

// Detects first and then refits the rows held inside the finder, using the same spectrum; the
// refitted rows are read with another GetResult.
TEST(StandardFinder, EnhanceResultRefitsTheRows) {
    // Wider peaks, so that the fit's width limits hold them.
    const double sigma = 0.08;
    CTestSpectrum spectrum(500.0, 0.01, 4000);
    const double masses[] = {510.0, 520.0, 530.0};
    for (double mass : masses)
        spectrum.AddGaussian(mass, 1000.0, sigma);
    spectrum.SetNoise(2.0);
    V x, y;
    spectrum.Generate(x, y);
    CFinderBase finder(CFinderBase::STANDARD_FINDER);
    const auto rows = DetectAll(finder, Settings(5.0, 2.35482 * sigma), x, y);
    ASSERT_EQ(rows.size(), 3u);
    int error = 1;
    finder.EnhanceResult(&x, &y, error);
    CStandardFinderResult enhanced;
    finder.GetResult(enhanced, error);
    ASSERT_EQ(enhanced.GetCount(), 3);
    for (int k = 0; k < 3; ++k) {
        const tagStandardFinderResult& row = enhanced.GetResultRef()[static_cast<size_t>(k)];
        // Rows come with descending mass while masses ascends, so k = 0 pairs with 530. The
        // tolerance of 0.002 is a fifth of the sampling step, which takes a fitted position.
        EXPECT_NEAR(row.Mass, masses[2 - k], 0.002);
        EXPECT_NEAR(row.Width, 2.35482 * sigma, 0.02);
        EXPECT_NEAR(row.Intensity, 1000.0, 20.0);
    }
}

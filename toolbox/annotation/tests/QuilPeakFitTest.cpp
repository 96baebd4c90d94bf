// The pattern-fit step: the row of the chosen fit, the per-kind width switches, the
// charge-state checks and the refusals that leave the row as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolbox/annotation/tests/QuilTestSupport.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;
using namespace VEXA::QUOR::testing;
using Kind = CBaseFinderParameter::ENUM_SPECTRUMTYPE;

namespace {

// Makes the charge checks callable from the tests, so that they can be fed hand-made fits without
// running the fitter.
struct Probe : CQuilP_PeakFit {
    using CQuilP_PeakFit::CheckChargeStateOTOF;
    using CQuilP_PeakFit::CheckChargeStateTraplin;
    using CQuilP_PeakFit::CheckChargeStateTraplinFuzzy;
};

// The axis runs from 995 to 1009.99 Da, which puts the candidate at 1000 Da on index 500.
constexpr double kStart = 995.0, kStep = 0.01;
constexpr int kPoints = 1500;
const std::vector<double> kMasses{1000.0, 1001.0034, 1002.0067};
// Relative heights; their sum, 1.75, is the factor in the expected areas below.
const std::vector<double> kTheory{1.0, 0.55, 0.2};

// A strategy in the state candidate detection leaves it in for one candidate at 1000 Da:
// the data (minus baseline) hold the pattern's lines, the noise is 10 everywhere.
struct SFit {
    CPerioTab table;
    CCalibrator cal = LinearAxis(kStart, kStep);
    CQuilFinderImp imp;
    std::vector<double> noise = std::vector<double>(kPoints, 10.0);
    CCurveAtPoints noiseAtPoints;

    // The candidate width sets the resolution the step sees: 0.1 at 1000 Da is 10000. It is
    // independent of sigma, the width of the lines really drawn.
    SFit(Kind kind, int model, double sigma, double height = 2000.0, double candidateWidth = 0.1) {
        table.InitPerioTab();
        cal.SetIndexLimits(0, kPoints - 1);
        imp.m_parameter.Set_KindOfSpectrum(kind);
        imp.m_inputData = new CQuilInputData(table, cal);
        CQuilInputData& in = *imp.m_inputData;
        in.AllocateDatapoints(kPoints);
        CTestSpectrum s(kStart, kStep, kPoints);
        for (size_t k = 0; k < kMasses.size(); ++k)
            s.AddGaussian(kMasses[k], height * kTheory[k], sigma);
        const std::vector<double> y = s.Signal();
        std::copy(y.begin(), y.end(), in.datapoints);
        std::copy(y.begin(), y.end(), in.datapoints0);
        // The record reaches the noise through pointers to members of this object, so a test may
        // change the noise after construction, but an SFit must not be copied or moved.
        noiseAtPoints.SetStored(&noise);
        in.avedev = &noiseAtPoints;
        in.avedevAtIndex = 10.0;
        in.patternModel = model;
        in.ACSNRatio = 42.0;
        in.peaks0.push_back(
            {(1000.0 - kStart) / kStep, 1000.0, candidateWidth, height, height / 10.0});
        in.peaks = in.peaks1 = in.peaks0;
        in.peakIndexMostIntensivePeak = 0;
        // Adding 0.5 before the cast rounds to the nearest point instead of cutting off.
        in.index = static_cast<int>((1000.0 - kStart) / kStep + 0.5);
        CQuilInputDataPattern p;
        p.charge = 1;
        p.massesTheory = kMasses;
        p.intensitiesTheory = kTheory;
        in.patterns.assign(1, p);
    }
    CQUORError::ERRORCODES Run() { return imp.FitStep().Do_PeakFit(imp); }
    const tagQuilFinderResult& Row() const { return imp.m_currentRow; }
};

// Sets just the two numbers the chi-square checks are tested on; the other fields keep their
// defaults.
CQuilOutputData Fit(double chi, double shift = 0.0) {
    CQuilOutputData o;
    o.dChiSq = chi;
    o.dMassShift = shift;
    return o;
}

} // namespace

TEST(QuilPeakFit, WritesTheRowOfTheFittedPattern) {
    SFit f(CBaseFinderParameter::SPECTRUM_TOF, 0, 0.04);
    ASSERT_EQ(f.Run(), 1);
    const tagQuilFinderResult& row = f.Row();
    EXPECT_EQ(row.m_nCharge, 1);
    EXPECT_TRUE(row.IsValid(tagQuilFinderResult::V_ChargeAssured) && row.m_bChargeAssured);
    EXPECT_TRUE(row.IsValid(tagQuilFinderResult::V_KnownPSD) && !row.m_bKnownPSD);
    EXPECT_NEAR(row.m_dMass, 1000.0, 0.002);
    EXPECT_EQ(row.m_dMassMIso, row.m_dMassGauss);
    EXPECT_NEAR(row.m_dIntensityMIso, 2000.0, 40.0);
    EXPECT_DOUBLE_EQ(row.m_dIntensity, row.m_dIntensityMIso); // the first line is the strongest
    // The width is the full width at half maximum, 2.35482 sigma, here about 0.094 Da.
    EXPECT_NEAR(row.m_dWidth, 2.35482 * 0.04, 0.002);
    EXPECT_NEAR(row.m_dResolution, 1000.0 / row.m_dWidth, 1.0);
    EXPECT_NEAR(row.m_dSigma, 0.04, 0.001);
    // Area of the three Gaussian lines.
    EXPECT_NEAR(row.m_dArea, 2000.0 * 1.75 * 0.04 * std::sqrt(2.0 * M_PI), 5.0);
    EXPECT_NEAR(row.md_SNRatio, 200.0, 4.0); // top of the model curve over the noise 10
    // Taken over from the ACSNRatio put into the record; the fit does not compute it, unlike the
    // ratio of 200 above.
    EXPECT_EQ(row.m_dSNRatioPeak, 42.0);
    EXPECT_EQ(row.m_dAveAbsDev, 10.0);
    EXPECT_EQ(row.m_nPatternPeaks, 3);
    ASSERT_EQ(row.m_vPatternMasses.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        // The theoretical pattern is moved as a whole so that its first line lies on the fitted
        // monoisotopic mass; the spacings stay as they were.
        EXPECT_NEAR(row.m_vPatternMasses[k], kMasses[k] - 1000.0 + row.m_dMassMIso, 1e-9);
        EXPECT_NEAR(row.m_vPatternIntensities[k], kTheory[k] * row.m_dIntensity, 1e-9);
    }
    const CQuilOutputData& out = f.imp.m_outputData;
    // Both borders are inclusive, hence the minus 1 on the right.
    EXPECT_EQ(row.m_dLeftIndex, out.startIndex);
    EXPECT_EQ(row.m_dRightIndex, out.startIndex + out.numPoints - 1);
    EXPECT_EQ(row.m_vSimValues.size(), static_cast<size_t>(out.numPoints));
    // The start lies 2.5 widths below the first line: 1000 - 2.5 * 0.0942 is about 999.76, which
    // rounds to index 476.
    EXPECT_EQ(row.m_nStartIndex,
              static_cast<int>(
                  std::lround((row.m_vPatternMasses[0] - 2.5 * row.m_dWidth - kStart) / kStep)));
    // Mean of the line masses weighted by intensity. For these lines it lies about 0.545 Da above
    // the first: (0.55 * 1.0034 + 0.2 * 2.0067) / 1.75.
    double mi = 0.0, i = 0.0;
    for (size_t k = 0; k < 3; ++k)
        mi += row.m_vPatternMasses[k] * row.m_vPatternIntensities[k],
            i += row.m_vPatternIntensities[k];
    EXPECT_NEAR(row.m_dMassAverage, mi / i, 1e-9);
    // The plain model has no tail, so the tail value must stay unset instead of being reported as
    // 0.
    EXPECT_FALSE(row.IsValid(tagQuilFinderResult::V_TauEMG));
}

TEST(QuilPeakFit, ZeroNoiseGivesNoInfiniteSignalToNoise) {
    SFit f(CBaseFinderParameter::SPECTRUM_TOF, 0, 0.04);
    // Overwrites the values in place, so the curve already handed to the record now yields 0 as
    // the divisor.
    std::fill(f.noise.begin(), f.noise.end(), 0.0);
    ASSERT_EQ(f.Run(), 1);
    // The ratio still counts as set; 0 stands in for the undefined quotient.
    EXPECT_TRUE(f.Row().IsValid(tagQuilFinderResult::V_SNRatio));
    EXPECT_EQ(f.Row().md_SNRatio, 0.0);
}

TEST(QuilPeakFit, IonTrapRowCarriesTheLineHeightAndTheFirstPeaksOwnMass) {
    // Kind 6 takes pattern 0 as assured; the ion-trap model's amplitude includes the
    // line's sigma in points (here 12), which the row must not.
    SFit f(CBaseFinderParameter::SPECTRUM_TRAPLIN_6, 2, 0.12);
    ASSERT_EQ(f.Run(), 1);
    // With the factor of 12 left in, the height would come out near 24000 instead of 2000.
    const tagQuilFinderResult& row = f.Row();
    EXPECT_TRUE(row.m_bChargeAssured);
    // (The ion-trap fit comes out some 10 % narrower and higher than the lines.)
    EXPECT_NEAR(row.m_dIntensity, 2000.0, 300.0);
    EXPECT_NEAR(row.m_dArea, 2000.0 * 1.75 * 0.12 * std::sqrt(2.0 * M_PI), 150.0);
    const CQuilOutputData& out = f.imp.m_outputData;
    ASSERT_EQ(row.m_vPatternMasses.size(), 3u);
    // The first line takes its own fitted mass, while the later ones hang on the mass of the
    // group. The distance between the first two may therefore differ from the theoretical 1.0034.
    EXPECT_EQ(row.m_vPatternMasses[0], out.dMassFirstPeak);
    EXPECT_NEAR(row.m_vPatternMasses[1], kMasses[1] - 1000.0 + out.dMassGroup, 1e-9);
    EXPECT_NEAR(row.m_dMass, 1000.0, 0.01);
}

TEST(QuilPeakFit, WidthSwitchesByKind) {
    struct Case {
        Kind kind;
        double candidateWidth;
        // The limit's switch and its value are checked separately: for SPECTRUM_VREK the value 0.8
        // is stored although the switch is off.
        bool limit;
        double limitWidth;
        bool explicitWidth;
    } cases[] = {
        {CBaseFinderParameter::SPECTRUM_PSD, 0.1, true, 1.0, false},
        {CBaseFinderParameter::SPECTRUM_VREK, 0.1, false, 0.8, false},
        {CBaseFinderParameter::SPECTRUM_TOF_MULTICHARGE, 0.1, false, 0.0,
         false},                                                                 // resolution 10000
        {CBaseFinderParameter::SPECTRUM_TOF_MULTICHARGE, 0.5, false, 0.0, true}, // resolution 2000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SFit f(c.kind, 0, 0.04, 2000.0, c.candidateWidth);
        // A fresh SFit for each case keeps switches set by one kind from reaching the next.
        EXPECT_EQ(f.Run(), 1);
        const CQuilInputData& in = *f.imp.m_inputData;
        EXPECT_EQ(in.bLimitWidth, c.limit);
        EXPECT_EQ(in.dWidthLimit, c.limitWidth);
        EXPECT_EQ(in.bExplicitWidth, c.explicitWidth);
        // The explicit sigma is compared only where its switch is on; elsewhere the test makes no
        // demand on it.
        if (c.explicitWidth) {
            EXPECT_DOUBLE_EQ(in.dExplicitSigma, 0.1);
        }
        EXPECT_EQ(f.Row().m_bKnownPSD, c.kind == CBaseFinderParameter::SPECTRUM_PSD ||
                                           c.kind == CBaseFinderParameter::SPECTRUM_VREK);
    }
}

TEST(QuilPeakFit, NothingToFitOrAFailedFitLeavesTheRow) {
    SFit none(CBaseFinderParameter::SPECTRUM_TOF, 0, 0.04);
    none.imp.m_inputData->patterns.clear();
    // Having no pattern is not an error: the step returns 1 although it wrote no row, so the code
    // alone does not prove that there is a result.
    EXPECT_EQ(none.Run(), 1);
    EXPECT_FALSE(none.Row().IsValid(tagQuilFinderResult::V_Mass));

    SFit failing(CBaseFinderParameter::SPECTRUM_TOF, 0, 0.04);
    // A marker that shows whether a refused fit overwrites the earlier output.
    failing.imp.m_outputData.dPosition = 7.0;
    failing.imp.m_inputData->peakIndexMostIntensivePeak =
        3; // no such candidate: the fitter refuses
    EXPECT_EQ(failing.Run(), 417);
    EXPECT_FALSE(failing.Row().IsValid(tagQuilFinderResult::V_Mass));
    EXPECT_EQ(failing.imp.m_outputData.dPosition, 7.0);

    // Without a working record the step returns the same 417 and does not reach for the data.
    CQuilFinderImp noRecord;
    EXPECT_EQ(noRecord.FitStep().Do_PeakFit(noRecord), 417);
}

TEST(QuilPeakFit, ChiSquareChargeChecks) {
    struct Case {
        const char* what;
        // One entry per pattern in each list; entry i belongs to charge i + 1, so all four need
        // the same length.
        std::vector<double> chi, shift, score, global;
        int traplin;
        // Expected of the ion-trap check only. The other check has to report the charge as assured
        // in every case, even where it picks the same pattern on the score.
        bool assured;
        int otof;
    } cases[] = {
        {"smallest chi-square", {100, 50, 80}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 1, true, 1},
        {"mass shift outside the window", {100, 50}, {0, 0.26}, {1, 1}, {0, 0}, 0, true, 1},
        {"no shift inside any window", {100, 50}, {0.4, 0.5}, {1, 1}, {0, 0}, 1, true, 1},
        {"exactly 1.15 times is no better", {50, 57.5}, {0, 0}, {1, 2}, {0, 0}, 0, true, 0},
        {"just below 1.15 times and a better score",
         {50, 57.4},
         {0, 0},
         {1, 2},
         {0, 0},
         1,
         false,
         1},
        {"threefold score within 1.25", {50, 60}, {0, 0}, {1, 4}, {1, 10}, 1, false, 1},
        {"a strong global score wins", {50, 100}, {0, 0}, {1, 4}, {3, 20}, 1, false, 1},
        {"a global score needs a local one in the ion trap",
         {50, 100},
         {0, 0},
         {1, 1},
         {3, 20},
         0,
         true,
         1},
    };
    // Both checks get the same fits. Ratios to the smallest chi-square decide how much a score may
    // outweigh it: 57.5 / 50 is exactly 1.15 and loses, 57.4 / 50 is 1.148 and wins with the
    // better score, and 60 / 50 is 1.2, which takes a score more than three times as high. A
    // global score of 20 against 3 can even carry a ratio of 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SFit f(CBaseFinderParameter::SPECTRUM_TRAPLIN, 2, 0.12);
        CQuilInputData& in = *f.imp.m_inputData;
        std::vector<CQuilOutputData> fits;
        // Drops the pattern that SFit placed, so that pattern and fit indices match.
        in.patterns.clear();
        for (size_t i = 0; i < c.chi.size(); ++i) {
            fits.push_back(Fit(c.chi[i], c.shift[i]));
            CQuilInputDataPattern p;
            p.charge = static_cast<int>(i) + 1;
            p.score = c.score[i];
            p.globalScore = c.global[i];
            in.patterns.push_back(p);
        }
        Probe step;
        EXPECT_EQ(step.CheckChargeStateTraplin(f.imp, fits), 1);
        EXPECT_EQ(in.iActualWorkingPattern, c.traplin);
        EXPECT_EQ(f.Row().m_bChargeAssured, c.assured);
        // Clears the flag left by the first check; otherwise the second could pass on it without
        // setting anything.
        f.imp.m_currentRow.Invalidate();
        EXPECT_EQ(step.CheckChargeStateOTOF(f.imp, fits), 1);
        EXPECT_EQ(in.iActualWorkingPattern, c.otof);
        EXPECT_TRUE(f.Row().IsValid(tagQuilFinderResult::V_ChargeAssured) &&
                    f.Row().m_bChargeAssured);
    }
}

TEST(QuilPeakFit, FuzzyChargeCheck) {
    SFit f(CBaseFinderParameter::SPECTRUM_TRAPLIN, 2, 0.12);
    CQuilInputData& in = *f.imp.m_inputData;
    CQuilInputDataPattern p;
    in.patterns.assign(2, p);
    in.patterns[1].charge = 2;
    Probe step;

    // Twins: the earlier one, and the charge is not assured.
    std::vector<CQuilOutputData> fits{Fit(10.0), Fit(10.0)};
    // The position plays the part of a label that tells which of the two fits was kept.
    fits[1].dPosition = 1.0;
    in.patterns[0].score = in.patterns[1].score = 1.0;
    in.patterns[0].globalScore = in.patterns[1].globalScore = 1.0;
    EXPECT_EQ(step.CheckChargeStateTraplinFuzzy(f.imp, fits), 1);
    EXPECT_EQ(in.iActualWorkingPattern, 0);
    EXPECT_FALSE(f.Row().m_bChargeAssured);

    // A clearly better second pattern: it is chosen, assured, and its fit is kept.
    fits = {Fit(20.0, 0.4), Fit(10.0, 0.0)};
    fits[1].dPosition = 1.0;
    // All the evidence now points to the second pattern: half the chi-square, no mass shift
    // against 0.4, and the higher local and global scores.
    in.patterns[0].score = 0.1;
    in.patterns[1].score = 5.0;
    in.patterns[0].globalScore = 0.0;
    in.patterns[1].globalScore = 10.0;
    EXPECT_EQ(step.CheckChargeStateTraplinFuzzy(f.imp, fits), 1);
    EXPECT_EQ(in.iActualWorkingPattern, 1);
    EXPECT_TRUE(f.Row().m_bChargeAssured);
    // The label of the second fit shows that the output record follows the chosen pattern, not
    // just the index.
    EXPECT_EQ(f.imp.m_outputData.dPosition, 1.0);
}

TEST(QuilPeakFit, TailedRefitTakesOverTheRow) {
    SFit f(CBaseFinderParameter::SPECTRUM_TOF, 1, 0.04);
    ASSERT_EQ(f.Run(), 1);
    const tagQuilFinderResult& row = f.Row();
    const CQuilOutputData& out = f.imp.m_outputData;
    // Guards the rest of the test: the comparisons below mean something only if the refit really
    // found a tail.
    ASSERT_NE(out.dTauEMG, 0.0);
    ASSERT_TRUE(row.IsValid(tagQuilFinderResult::V_TauEMG));
    // The general fields must repeat the tailed values, so that a reader of the row needs no
    // knowledge of which model was used.
    EXPECT_EQ(row.m_nIndex, row.m_nIndexEMG);
    EXPECT_EQ(row.m_dChiSq, out.dChiSqEMG);
    EXPECT_EQ(row.m_dArea, out.dAreaEMG);
    EXPECT_EQ(row.m_dIntensityMIso, out.dHeightEMG);
    // 0.424661 is 1 / 2.35482, so this sigma is that of a Gaussian as wide as the tailed line,
    // derived from the width and not fitted.
    EXPECT_DOUBLE_EQ(row.m_dSigma, 0.424661 * row.m_dWidth);
    EXPECT_NEAR(row.m_dMass, 1000.0, 0.01); // the maximum of the tailed line
    EXPECT_EQ(row.m_dMass, row.m_dMassMIso);
    // Pattern masses hang on the tailed position; the average mass lies tau above their mean.
    ASSERT_EQ(row.m_vPatternMasses.size(), 3u);
    EXPECT_NEAR(row.m_vPatternMasses[0], row.m_dMassEMG, 1e-9);
    // An exponential tail moves the centre of each line up by tau, which the weighted mean of the
    // line positions does not contain; it is added afterwards.
    double mi = 0.0, i = 0.0;
    for (size_t k = 0; k < 3; ++k)
        mi += row.m_vPatternMasses[k] * row.m_vPatternIntensities[k],
            i += row.m_vPatternIntensities[k];
    EXPECT_NEAR(row.m_dMassAverage, mi / i + row.m_dTauEMG, 1e-9);
    // The alternative sigma is a ratio of the two sigmas, not a width in Da; it is compared within
    // 5 %.
    EXPECT_NEAR(row.m_dSigmaAlt, row.m_dSigma / row.m_dSigmaGauss, 0.05 * row.m_dSigmaAlt);
}

// The annotation from end to end on synthetic peptide spectra: every pattern whose
// monoisotopic line stands 5 times above the noise comes back with its monoisotopic mass
// and charge, and few rows are spurious.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/PeptideSpectrum.h"
#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

using namespace VEXA::QUOR;
using suite::test::MakePeptideSpectrum;
using suite::test::PeptidePeak;
using suite::test::PeptideSpectrum;
using suite::test::PeptideSpectrumOptions;

namespace {

struct SAnnotation {
    std::vector<tagQuilFinderResult> rows;
    std::vector<double> noise; // the annotation's own noise per data point
};

SAnnotation Annotate(PeptideSpectrum& s, double threshSN) {
    SAnnotation a;
    CQuilParameter p;
    p.Set_Calibrator(s.calibrator);
    p.Set_ThreshSN(threshSN);
    p.Set_AverageDeviations(&a.noise);
    CFinderBase finder(CFinderBase::QUIL_FINDER);
    int error = 0;
    finder.SetParameter(p, error);
    EXPECT_EQ(error, 1);
    std::vector<double> x = s.masses;
    finder.Detect(&x, &s.intensities, error);
    EXPECT_EQ(error, 1);
    CQuilResult result;
    finder.GetResult(result, error);
    EXPECT_EQ(error, 1);
    a.rows = result.GetResult();
    return a;
}

double MonoisotopicSN(const PeptideSpectrum& s, const PeptidePeak& peak,
                      const std::vector<double>& noise) {
    double strongest = 0.0;
    for (const auto& line : peak.pattern)
        strongest = std::max(strongest, line.abundance);
    const double mono = peak.height * peak.pattern[0].abundance / strongest;
    const int at = s.calibrator.RawToIndex(s.calibrator.MassToRaw(peak.monoisotopicMass));
    return mono / noise.at(static_cast<size_t>(at));
}

bool Matches(const tagQuilFinderResult& row, const PeptidePeak& peak) {
    return std::fabs(row.m_dMass - peak.monoisotopicMass) < 0.05 && row.m_nCharge == peak.charge;
}

// Every pattern above S/N 5 is found with the right charge and a monoisotopic mass
// within 0.05 Da; at most 5 % of the rows match no pattern. Returns the number of
// patterns that had to be found.
int ExpectFoundAndFewSpurious(const PeptideSpectrum& s, const SAnnotation& a) {
    int required = 0;
    for (const PeptidePeak& peak : s.peaks) {
        if (MonoisotopicSN(s, peak, a.noise) <= 5.0)
            continue;
        ++required;
        const bool found =
            std::any_of(a.rows.begin(), a.rows.end(),
                        [&](const tagQuilFinderResult& row) { return Matches(row, peak); });
        EXPECT_TRUE(found) << "pattern at " << peak.monoisotopicMass << " charge " << peak.charge;
    }
    int spurious = 0;
    for (const tagQuilFinderResult& row : a.rows) {
        EXPECT_TRUE(std::isfinite(row.m_dGoodness) && std::isfinite(row.md_SNRatio)) << row.m_dMass;
        const bool real = std::any_of(s.peaks.begin(), s.peaks.end(),
                                      [&](const PeptidePeak& peak) { return Matches(row, peak); });
        if (!real)
            ++spurious;
        EXPECT_TRUE(real) << "spurious row at " << row.m_dMass << " charge " << row.m_nCharge;
    }
    EXPECT_LE(spurious, 0.05 * static_cast<double>(a.rows.size()));
    return required;
}

} // namespace

TEST(QuilEndToEnd, MaldiTofPatternsComeBackWithTheirMonoisotopicMasses) {
    PeptideSpectrum s = MakePeptideSpectrum();
    const SAnnotation a = Annotate(s, 3.0); // the default threshold
    // The time-of-flight calibrator makes it a spectrum of charge-1 ions.
    EXPECT_GE(ExpectFoundAndFewSpurious(s, a), 20);
    for (const tagQuilFinderResult& row : a.rows) {
        EXPECT_EQ(row.m_nCharge, 1);
        EXPECT_GT(row.m_dWidth, 0.0);
        EXPECT_GT(row.m_dArea, 0.0);
        EXPECT_GT(row.m_dResolution, 0.0);
        EXPECT_GT(row.m_dGoodness, 0.01);
    }
    // Rows come sorted by goodness, best first.
    for (size_t i = 1; i < a.rows.size(); ++i)
        EXPECT_GE(a.rows[i - 1].m_dGoodness, a.rows[i].m_dGoodness);
}

TEST(QuilEndToEnd, IonTrapPatternsOfChargesOneToThree) {
    PeptideSpectrum s = MakePeptideSpectrum(suite::test::IonTrapOptions());
    // At the default threshold of 3 the weak upper isotope lines that the theoretical
    // patterns leave out (below 5 % of the strongest line) come back as rows of their own.
    const SAnnotation a = Annotate(s, 5.0);
    EXPECT_GE(ExpectFoundAndFewSpurious(s, a), 20);
    int charged[4] = {0, 0, 0, 0};
    for (const tagQuilFinderResult& row : a.rows)
        ++charged[std::clamp(row.m_nCharge, 0, 3)];
    EXPECT_GT(charged[2], 0);
    EXPECT_GT(charged[3], 0);
    // The row's intensity is the height of the pattern's strongest line.
    for (const PeptidePeak& peak : s.peaks) {
        for (const tagQuilFinderResult& row : a.rows) {
            if (Matches(row, peak) && peak.height > 3000.0) {
                EXPECT_NEAR(row.m_dIntensity, peak.height, 0.15 * peak.height);
            }
        }
    }
}

TEST(QuilEndToEnd, AfterSmoothingAndBaselineSubtraction) {
    // The main job's order: Savitzky-Golay smoothing, median baseline, the sum finder's
    // peak list, then the annotation of the processed spectrum.
    PeptideSpectrum s = MakePeptideSpectrum();
    std::vector<double> x = s.masses;
    int status = 0;
    CSavitskyGolayParameter smoothing;
    smoothing.Set_Cycles(1);
    smoothing.Set_SmoothingWidth(5);
    CFilterBase smoother(CFilterBase::SAVITSKY_GOLAY_SMOOTH, smoothing, status);
    smoother.Filter(&x, &s.intensities, status);
    ASSERT_EQ(status, 1);
    CMedianBaseLineParameter median;
    median.Set_Calibrator(s.calibrator);
    median.Set_Flatness(0.5);
    CFilterBase baseline(CFilterBase::MEDIAN_BASELINE, median, status);
    baseline.Filter(&x, &s.intensities, status);
    ASSERT_EQ(status, 1);

    CSumPeakFinderParameter sum;
    sum.Set_Calibrator(s.calibrator);
    sum.Set_Noise(PeptideSpectrumOptions().noise * PeptideSpectrumOptions().noise);
    sum.Set_ThreshSN(3.0);
    sum.Set_PeakWidth(0.3);
    CFinderBase sumFinder(CFinderBase::SUM_FINDER);
    sumFinder.SetParameter(sum, status);
    std::vector<double> found = s.intensities;
    sumFinder.Detect(&x, &found, status);
    EXPECT_EQ(status, 1);
    CSumPeakFinderResult peaks;
    sumFinder.GetResult(peaks, status);
    EXPECT_EQ(status, 1);
    EXPECT_GE(peaks.Get_Size(), s.peaks.size()); // isotope lines each count

    const SAnnotation a = Annotate(s, 3.0);
    EXPECT_GE(ExpectFoundAndFewSpurious(s, a), 20);
}

/*
 * Checks what CQuilP_DetectPeaks does to pattern rows that the tests build by hand. The first
 * tests pair rows whose masses differ by a label offset: one step adds a weak copy where the
 * partner is missing, another writes the partners' intensities and areas into the lighter row. The
 * others scale rows to the data and rebuild the simulated curve from them. Each step changes the
 * CQuilResult it is given in place, so assertions by row index also depend on the order the step
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "toolbox/annotation/tests/QuilTestSupport.h"

using namespace VEXA::QUOR;
using namespace VEXA::QUOR::testing;
using Row = tagQuilFinderResult;

namespace {
// Only masses are set, no point indices, so an index found on a copy later must have been computed
// from its mass.
Row Partner(double mass, double intensity, double area) {
    Row r;
    r.Set_Mass(mass);
    r.Set_Intensity(intensity);
    r.Set_Area(area);
    r.Set_LeftMass(mass - 0.5);
    r.Set_RightMass(mass + 2.0);
    r.Set_PatternMasses({mass, mass + 1.0});
    return r;
}

// Keeps the stored order, so comparing with a list checks the order of the rows as well as their
// masses.
std::vector<double> Masses(const CQuilResult& result) {
    std::vector<double> m;
    for (const Row& r : result.GetResultRef())
        m.push_back(r.m_dMass);
    return m;
}

// One line of sigma 0.05 Da at 1001 Da (index 50 on 1000 + 0.02 i), simulated over 40..60.
Row Line(double patternMass = 1001.0) {
    Row r;
    r.Set_Mass(patternMass);
    r.Set_MassMIso(patternMass);
    r.Set_Intensity(100.0);
    r.Set_IntensityMIso(100.0);
    r.Set_SNRatio(20.0);
    // Height times sigma times the square root of 2 pi: 100 * 0.05 * 2.507 is about 12.5.
    r.Set_Area(12.5);
    r.Set_Sigma(0.05);
    // The range stays at 40 to 60, 4 sigma to each side of 1001 Da, whatever patternMass is. A
    // caller can thus place the pattern outside its own range.
    r.Set_LeftIndex(40.0);
    r.Set_RightIndex(60.0);
    r.Set_PatternMasses({patternMass});
    r.Set_PatternIntensities({100.0});
    return r;
}

double GaussAt(int i, double height, double centre = 1001.0) {
    const double m = SLines::kStart + SLines::kStep * i;
    return height * std::exp(-0.5 * std::pow((m - centre) / 0.05, 2));
}
} // namespace

TEST(QuilLabelledPairs, MissingPartnersGetAWeakCopy) {
    CQuilP_DetectPeaks step;
    CCalibrator cal = LinearAxis(SLines::kStart, SLines::kStep);
    {
        CQuilResult result;
        // The heavier row goes in first and comes out second. Its mass is 0.1 away from 1000 + 9,
        // close enough to count as the partner.
        result.SetResult({Partner(1009.1, 50, 5), Partner(1000.0, 100, 10)});
        step.AddIsotopicLabeledPatterns(cal, result, {9.0}, 0.2);
        EXPECT_EQ(Masses(result), (std::vector<double>{1000.0, 1009.1})); // the partner is there
    }
    {
        CQuilResult result;
        result.SetResult({Partner(1000.0, 100, 10), Partner(1020.0, 80, 8)});
        step.AddIsotopicLabeledPatterns(cal, result, {9.0}, 0.2);
        ASSERT_EQ(result.GetCount(), 3u); // the last row never gets a copy
        // The copy is appended, so it stands at index 2 although 1009 lies between 1000 and 1020.
        // It carries a fifth of the source row's intensity and area, 20 of 100 and 2 of 10.
        const Row& copy = result.GetResultRef()[2];
        EXPECT_DOUBLE_EQ(copy.m_dMass, 1009.0);
        EXPECT_DOUBLE_EQ(copy.m_dIntensity, 20.0);
        EXPECT_DOUBLE_EQ(copy.m_dArea, 2.0);
        EXPECT_DOUBLE_EQ(copy.m_vPatternMasses[1], 1010.0);
        // The left edge moves with the pattern, 999.5 + 9 = 1008.5, and the calibrator turns it
        // into index 425.
        EXPECT_NEAR(copy.m_dLeftIndex, (1008.5 - SLines::kStart) / SLines::kStep, 1e-6);
    }
    // An offset of zero or below switches both steps off, even beside a usable 9.0, which alone
    // would add a copy to these same rows. An empty list does the same.
    for (std::vector<double> off :
         {std::vector<double>{0.0, 9.0}, std::vector<double>{-1.0}, std::vector<double>{}}) {
        CQuilResult result;
        result.SetResult({Partner(1000.0, 100, 10), Partner(1020.0, 80, 8)});
        step.AddIsotopicLabeledPatterns(cal, result, off, 0.2);
        step.CalcIntensitiesAreasICATPatterns(result, off, 0.2);
        EXPECT_EQ(result.GetCount(), 2u);
        EXPECT_FALSE(result.GetResultRef()[0].IsValid(Row::V_ICATIntensities));
    }
}

TEST(QuilLabelledPairs, EachPatternLearnsItsPartnersIntensitiesAndAreas) {
    CQuilP_DetectPeaks step;
    CQuilResult result;
    result.SetResult({Partner(1008.95, 50, 5), Partner(1000.0, 100, 10), Partner(1030.0, 7, 1)});
    // The offsets are given in descending order, but the values come out by ascending offset: the
    // row's own, then +9, then +18. Nothing lies near 1018, so the last slot is 0. Rows that find
    // no heavier partner keep the flags unset.
    step.CalcIntensitiesAreasICATPatterns(result, {18.0, 9.0}, 0.2);
    const auto& rows = result.GetResultRef();
    ASSERT_TRUE(rows[0].IsValid(Row::V_ICATIntensities) && rows[0].IsValid(Row::V_ICATAreas));
    EXPECT_EQ(rows[0].m_vICATIntensities, (std::vector<double>{100, 50, 0}));
    EXPECT_EQ(rows[0].m_vICATAreas, (std::vector<double>{10, 5, 0}));
    EXPECT_FALSE(rows[1].IsValid(Row::V_ICATIntensities));
    EXPECT_FALSE(rows[2].IsValid(Row::V_ICATIntensities));
}

TEST(QuilEnhancement, RescalesPatternsToTheDataAndRebuildsTheCurve) {
    CQuilP_DetectPeaks step;
    CCalibrator cal = LinearAxis(SLines::kStart, SLines::kStep);
    // The spectrum is zero everywhere, so the expected height of 150 can only come from data0. The
    // curve starts at 7 to show that old values are cleared.
    const std::vector<double> spectrum(200, 0.0);
    std::vector<double> data0(200, 0.0), sim(200, 7.0);
    for (int i = 0; i < 200; ++i)
        data0[static_cast<size_t>(i)] = GaussAt(i, 150.0);

    CQuilResult result;
    result.push_back_PeakItem(Line());
    // Success is reported as 1, so starting from 0 makes an untouched status fail the check.
    int err = 0;
    step.EnhanceResult(CBaseFinderParameter::SPECTRUM_TOF, result, cal, &sim, data0.data(),
                       &spectrum, err);
    EXPECT_EQ(err, 1);
    const Row& r = result.GetResultRef()[0];
    EXPECT_NEAR(r.m_dIntensity, 150.0, 1e-6);
    EXPECT_NEAR(r.m_dArea, 12.5 * 1.5, 1e-6);
    EXPECT_NEAR(r.md_SNRatio, 30.0, 1e-6);
    EXPECT_NEAR(r.m_vPatternIntensities[0], 150.0, 1e-6);
    EXPECT_NEAR(r.m_dMass, 1001.0, 1e-9);
    EXPECT_EQ(r.m_nIndex, 50);
    // Points 40 to 60 inclusive make 21 values, so entry 10 is the centre, point 50.
    ASSERT_EQ(r.m_vSimValues.size(), 21u);
    EXPECT_NEAR(r.m_vSimValues[10], 150.0, 1e-6);
    EXPECT_NEAR(sim[50], 150.0, 1e-6);
    EXPECT_EQ(sim[10], 0.0); // cleared outside the pattern

    // Twelve times the data: the factor is 10 or more and the intensities stay.
    for (double& v : data0)
        v *= 8.0;
    // The data now peak at 150 * 8 = 1200 against the row's 100.
    CQuilResult big;
    big.push_back_PeakItem(Line());
    step.EnhanceResult(CBaseFinderParameter::SPECTRUM_TOF, big, cal, &sim, data0.data(), &spectrum,
                       err);
    EXPECT_EQ(big.GetResultRef()[0].m_dIntensity, 100.0);

    // A pattern placed outside its own range gets the factor 0.
    CQuilResult outside;
    // 1002 Da is point 100, while the range ends at point 60, 16 sigma away. The model is
    // practically zero there, and the factor must be 0 instead of a huge quotient.
    outside.push_back_PeakItem(Line(1002.0));
    step.EnhanceResult(CBaseFinderParameter::SPECTRUM_TOF, outside, cal, &sim, data0.data(),
                       &spectrum, err);
    EXPECT_EQ(outside.GetResultRef()[0].m_dIntensity, 0.0);
    EXPECT_EQ(outside.GetResultRef()[0].md_SNRatio, 0.0);
}

TEST(QuilEnhancement, RecalculatedCurveHoldsOnlyTheKeptPatterns) {
    SLines s(200, {});
    CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_ICR);
    CTestQuilFinder finder;
    int error = 0;
    finder.SetParameter(p, error);
    finder.Detect(&s.x, &s.y, error); // makes the working record; no lines, no rows
    ASSERT_EQ(error, 1);
    std::vector<double> sim(200, 5.0);
    // Has to follow Detect, which makes the working record. It names sim as the curve to rebuild,
    // and the row is pushed by hand afterwards.
    finder.m_detectPeaks.SetParameter(finder, &sim, 100, 0, 3, 0, 1e300, 0, 199);
    finder.m_result.push_back_PeakItem(Line());
    finder.m_detectPeaks.RecalculateSimPeaks(finder, error);
    EXPECT_EQ(error, 1);
    for (int i = 0; i < 200; ++i) {
        // The cut at the range ends is sharp: point 39 would still hold about 0.006 of the
        // Gaussian, far above the tolerance, so a range one point too wide fails.
        const double want = i >= 40 && i <= 60 ? GaussAt(i, 100.0) : 0.0;
        ASSERT_NEAR(sim[static_cast<size_t>(i)], want, 1e-9) << i;
    }
}

TEST(QuilEnhancement, PatternsCloserThanFivePointsAreFittedTogether) {
    // Broad lines (sigma 0.2 Da, 10 points): each one's tail reaches into the other's
    // range. Fitted together, the exact sum of both gives both the factor 1; fitted
    // apart, the first also explains the second's tail and comes out too high.
    auto refit = [](int secondFirst, int secondCentre) {
        // The first range always ends at point 60, so secondFirst alone sets the gap between the
        // patterns, and secondCentre sets how far the second tail reaches into the first range.
        CQuilP_DetectPeaks step;
        CCalibrator cal = LinearAxis(SLines::kStart, SLines::kStep);
        auto mass = [](int i) { return SLines::kStart + SLines::kStep * i; };
        Row a = Line(mass(50)), b = Line(mass(secondCentre));
        a.Set_Sigma(0.2);
        b.Set_Sigma(0.2);
        b.Set_LeftIndex(secondFirst);
        b.Set_RightIndex(secondFirst + 12);
        const std::vector<double> spectrum(200, 0.0);
        std::vector<double> data0(200), sim(200);
        for (int i = 0; i < 200; ++i) {
            const double m = mass(i);
            data0[static_cast<size_t>(i)] =
                100.0 * (std::exp(-0.5 * std::pow((m - mass(50)) / 0.2, 2)) +
                         std::exp(-0.5 * std::pow((m - mass(secondCentre)) / 0.2, 2)));
        }
        CQuilResult result;
        result.SetResult({a, b});
        int err = 0;
        step.EnhanceResult(CBaseFinderParameter::SPECTRUM_TOF, result, cal, &sim, data0.data(),
                           &spectrum, err);
        return result.GetResultRef()[0].m_dIntensity;
    };
    EXPECT_NEAR(refit(63, 67), 100.0, 1e-6); // 3 points after the first range ends
    // At point 60 both lines are 10 points, one sigma, from their centres and add about 61 each.
    // The data there are twice what the first line explains, which pulls its factor above 1.
    EXPECT_GT(refit(66, 70), 101.0);         // 6 points after: fitted alone
}

// The annotation on synthetic MALDI and ion-trap spectra whose patterns the test places:
// weak patterns beside a crowded region, overlapping envelopes, and the mass accuracy of
// noise-free patterns across the mass range. The truth is the generator's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/support/MaldiTruthSet.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/peaks/FinderBase.h"

using namespace VEXA::QUOR;
using suite::test::MakePeptideSpectrum;
using suite::test::PatternPlacement;
using suite::test::PeptidePeak;
using suite::test::PeptideSpectrum;
using suite::test::PeptideSpectrumOptions;

namespace {

// The rows of the annotation with the given parameters and the spectrum's calibrator.
std::vector<tagQuilFinderResult> Annotate(PeptideSpectrum& s, CQuilParameter p) {
    p.Set_Calibrator(s.calibrator);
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
    return result.GetResult();
}

std::vector<tagQuilFinderResult> Annotate(PeptideSpectrum& s, double threshSN, bool tailed = true) {
    CQuilParameter p;
    p.Set_ThreshSN(threshSN);
    p.Set_UseEMGForTOF(tailed);
    return Annotate(s, p);
}

bool Matches(const tagQuilFinderResult& row, const PeptidePeak& peak, double tolerance = 0.03) {
    return std::fabs(row.m_dMass - peak.monoisotopicMass) < tolerance &&
           row.m_nCharge == peak.charge;
}

const tagQuilFinderResult* RowOf(const std::vector<tagQuilFinderResult>& rows,
                                 const PeptidePeak& peak) {
    for (const tagQuilFinderResult& row : rows)
        if (Matches(row, peak))
            return &row;
    return nullptr;
}

// Every row between from and to has the monoisotopic mass and charge of one of the
// patterns: a row that matches none of them is a wrong answer, not a missing one.
void ExpectOnlyTrueRows(const PeptideSpectrum& s, const std::vector<tagQuilFinderResult>& rows,
                        double from, double to, double tolerance = 0.03) {
    for (const tagQuilFinderResult& row : rows) {
        if (row.m_dMass < from || row.m_dMass > to)
            continue;
        const bool real = std::any_of(s.peaks.begin(), s.peaks.end(), [&](const PeptidePeak& peak) {
            return Matches(row, peak, tolerance);
        });
        EXPECT_TRUE(real) << "row at " << row.m_dMass << " charge " << row.m_nCharge
                          << " matches no pattern";
    }
}

} // namespace

TEST(QuilKnownTruth, WeakIsolatedPatternsBesideACrowdedRegionPassSignalToNoiseThree) {
    // Fourteen strong patterns crowd 1500 to 1615 Da (a segment of the baseline fit holds
    // them); weak patterns 20 times above the noise stand in that segment, just below the
    // crowd and far from it.
    for (const double noise : {4.0, 17.0}) {
        PeptideSpectrumOptions o;
        o.noise = noise;
        o.baseline = 300.0;
        for (int i = 0; i < 14; ++i)
            o.placements.push_back({1500.0 + 8.7 * i, 1, 2000.0 + 1300.0 * (i % 4)});
        const double weak = 20.0 * noise;
        const std::vector<double> weakAt = {1490.3, 1624.3, 2211.1};
        for (double m : weakAt)
            o.placements.push_back({m, 1, weak});
        PeptideSpectrum s = MakePeptideSpectrum(o);
        const auto rows = Annotate(s, 3.0);
        for (const PeptidePeak& peak : s.peaks) {
            const tagQuilFinderResult* row = RowOf(rows, peak);
            ASSERT_NE(row, nullptr) << "noise " << noise << ": pattern at " << peak.monoisotopicMass
                                    << " height " << peak.height;
            EXPECT_GE(row->md_SNRatio, 3.0) << peak.monoisotopicMass;
            if (peak.height == weak) {
                // The annotation's noise is on the scale of its deviation rule: about 2.1
                // standard deviations of the noise.
                EXPECT_NEAR(row->md_SNRatio, 20.0 / 2.12, 0.3 * 20.0 / 2.12)
                    << peak.monoisotopicMass;
            }
        }
        ExpectOnlyTrueRows(s, rows, 0.0, 1e9);
    }
}

TEST(QuilKnownTruth, MonoisotopicMassesHaveNoTrendWithMass) {
    // Noise-free Gaussian patterns (a trace of noise keeps the S/N finite) from 850 to 3850 Da,
    // with the Gaussian and with the tailed pattern model.
    for (const bool tailed : {false, true}) {
        PeptideSpectrumOptions o;
        o.noise = 0.5;
        o.baseline = 0.0;
        for (int i = 0; i < 13; ++i)
            o.placements.push_back({850.0 + 250.0 * i, 1, 5000.0});
        PeptideSpectrum s = MakePeptideSpectrum(o);
        const auto rows = Annotate(s, 3.0, tailed);
        std::vector<double> mass, ppm;
        for (const PeptidePeak& peak : s.peaks) {
            const tagQuilFinderResult* row = RowOf(rows, peak);
            ASSERT_NE(row, nullptr) << peak.monoisotopicMass;
            mass.push_back(peak.monoisotopicMass);
            ppm.push_back((row->m_dMass - peak.monoisotopicMass) / peak.monoisotopicMass * 1e6);
            EXPECT_LT(std::fabs(ppm.back()), 0.5)
                << (tailed ? "tailed " : "Gaussian ") << peak.monoisotopicMass;
        }
        // Least-squares slope of the error over the mass, times the range: the trend.
        const double n = static_cast<double>(mass.size());
        double mx = 0.0, my = 0.0;
        for (size_t i = 0; i < mass.size(); ++i)
            mx += mass[i] / n, my += ppm[i] / n;
        double sxy = 0.0, sxx = 0.0;
        for (size_t i = 0; i < mass.size(); ++i)
            sxy += (mass[i] - mx) * (ppm[i] - my), sxx += (mass[i] - mx) * (mass[i] - mx);
        const double trend = sxy / sxx * (mass.back() - mass.front());
        EXPECT_LT(std::fabs(trend), 0.2)
            << (tailed ? "tailed" : "Gaussian") << " model, ppm over the range";
    }
}

TEST(QuilKnownTruth, AnEnvelopeOneDaltonAboveAnotherAtHalfHeight) {
    PeptideSpectrumOptions o;
    o.noise = 8.0;
    o.baseline = 300.0;
    o.placements = {
        {1200.0, 1, 3000.0}, {1201.0, 1, 1500.0}, {1800.0, 1, 3000.0}, {1801.0, 1, 1500.0}};
    PeptideSpectrum s = MakePeptideSpectrum(o);
    const auto rows = Annotate(s, 3.0);
    ExpectOnlyTrueRows(s, rows, 0.0, 1e9);
    // The lower envelopes and the upper one at 1201 Da are found.
    EXPECT_NE(RowOf(rows, s.peaks[0]), nullptr);
    EXPECT_NE(RowOf(rows, s.peaks[1]), nullptr);
    EXPECT_NE(RowOf(rows, s.peaks[2]), nullptr);
}

TEST(QuilKnownTruth, AChargeTwoEnvelopeInsideAChargeOneEnvelopeOnAnIonTrapAxis) {
    // Lines of 0.27 Da: the charge-1 pattern at 1200.73 and the charge-2 pattern at
    // 1201.10 share their envelopes. Every row is one of the patterns, with its charge and a
    // mass within a quarter of the line width; the charge-2 pattern and the isolated ones
    // come back (the weaker charge-1 fit under the charge-2 one is dropped as a pattern on
    // top of a much better one, which is allowed: none rather than a wrong one).
    PeptideSpectrumOptions o = suite::test::IonTrapOptions();
    o.noise = 8.0;
    o.placements = {
        {900.0, 1, 3000.0}, {1200.6, 1, 3000.0}, {1201.1, 2, 3000.0}, {1500.0, 2, 3000.0}};
    PeptideSpectrum s = MakePeptideSpectrum(o);
    const auto rows = Annotate(s, 3.0);
    const double tolerance = 0.25 * o.width;
    ExpectOnlyTrueRows(s, rows, 0.0, 1e9, tolerance);
    for (size_t k : {0u, 2u, 3u}) {
        const PeptidePeak& peak = s.peaks[k];
        const bool found =
            std::any_of(rows.begin(), rows.end(), [&](const tagQuilFinderResult& row) {
                return Matches(row, peak, tolerance);
            });
        EXPECT_TRUE(found) << "pattern at " << peak.monoisotopicMass << " charge " << peak.charge;
    }
}

TEST(QuilKnownTruth, TheMaldiTruthSetsHoldTheSpeciesTheyDescribe) {
    // The same species at every size, on the same axis; the close envelopes at their
    // distances; the weak neighbour at 15 times the noise beside one 50 times higher.
    const auto small = MakePeptideSpectrum(suite::test::MaldiTruthOptions(100000));
    const auto large = MakePeptideSpectrum(suite::test::MaldiTruthOptions(1000000));
    ASSERT_EQ(small.peaks.size(), 30u);
    ASSERT_EQ(large.peaks.size(), 30u);
    for (const auto* s : {&small, &large}) {
        EXPECT_NEAR(s->masses.front(), 800.0, 0.01);
        EXPECT_NEAR(s->masses.back(), 4000.0, 0.01);
    }
    EXPECT_EQ(large.masses.size(), 1000000u);
    double lowest = 1e300, highest = 0.0;
    std::vector<double> distances;
    for (size_t i = 0; i < small.peaks.size(); ++i) {
        const PeptidePeak& p = small.peaks[i];
        EXPECT_EQ(p.monoisotopicMass, large.peaks[i].monoisotopicMass);
        EXPECT_EQ(p.charge, 1);
        EXPECT_GE(p.monoisotopicMass, 850.0);
        EXPECT_LE(p.monoisotopicMass, 3800.0);
        lowest = std::min(lowest, p.height), highest = std::max(highest, p.height);
        if (i > 0 && p.monoisotopicMass - small.peaks[i - 1].monoisotopicMass < 10.0) {
            distances.push_back(p.monoisotopicMass - small.peaks[i - 1].monoisotopicMass);
            if (std::fabs(distances.back() - 2.5) < 1e-6) {
                EXPECT_NEAR(p.height, 15.0 * 12.0, 1e-9);
                EXPECT_NEAR(small.peaks[i - 1].height, 50.0 * p.height, 1e-9);
            }
        }
    }
    ASSERT_EQ(distances.size(), 4u);
    std::sort(distances.begin(), distances.end());
    const double expected[] = {1.5, 2.0, 2.5, 3.0};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(distances[k], expected[k], 1e-6);
    // Heights over two decades (the weak neighbour below them).
    EXPECT_GT(highest / lowest, 50.0);
}

namespace {

// The annotation of a stretch of a MALDI truth set: every pattern found (monoisotopic m/z
// within the tolerance, its charge) and no other row.
void ExpectEveryPatternAndNoOther(const suite::test::PeptideSpectrumOptions& o,
                                  const std::string& what, double tolerancePpm = 50.0) {
    PeptideSpectrum s = MakePeptideSpectrum(o);
    const auto rows = Annotate(s, 3.0);
    std::vector<suite::test::ReportedPattern> reports;
    std::string listed;
    for (const tagQuilFinderResult& row : rows) {
        reports.push_back({row.m_dMass, row.m_nCharge});
        listed += " " + std::to_string(row.m_dMass) + "/" + std::to_string(row.m_nCharge);
    }
    const suite::test::TruthScore score = suite::test::ScoreMonoisotopic(s, reports, tolerancePpm);
    EXPECT_EQ(score.found, score.species) << what << ", rows:" << listed;
    EXPECT_EQ(score.reported, score.species) << what << ", rows:" << listed;
}

} // namespace

TEST(QuilKnownTruth, TheIsotopeTailOfAStrongPatternIsNoPatternAtAnyDensity) {
    // 25000 counts at 1500 Da: the M+4 and M+5 lines stand 28 and 15 times above the noise,
    // and at 1e7 points every line holds many maxima of the noise that grows with it (the M+5
    // line came back as a pattern of its own).
    for (const int32_t points : {1000000, 10000000}) {
        const auto o =
            suite::test::MaldiTruthStretch(points, 1420.0, 1590.0, {{1500.0, 1, 25000.0}}, 4);
        ExpectEveryPatternAndNoOther(o, "points " + std::to_string(points));
    }
}

TEST(QuilKnownTruth, EnvelopesOneAndAHalfAndTwoDaltonsApartAreTwoPatterns) {
    // Heights 1 : 0.5. Two daltons above, the second envelope's lines fall on the first's
    // M+2, M+3, ... (the first fit took them in, and at 2800 Da the second was subtracted
    // away with it); one and a half daltons above they fall between them (at 2800 and
    // 3500 Da the first one's tailed refit took them for its tail: both came back 4 to 9 ppm
    // off). Within 2 ppm.
    struct Case {
        double mass, distance;
    };
    const Case cases[] = {{1200.0, 1.5}, {1200.0, 2.0}, {2800.0, 1.5},
                          {2800.0, 2.0}, {3500.0, 1.5}, {3500.0, 2.0}};
    for (const Case& c : cases) {
        const auto o =
            suite::test::MaldiTruthStretch(1000000, c.mass - 250.0, c.mass + 250.0,
                                           {{c.mass, 1, 8000.0}, {c.mass + c.distance, 1, 4000.0}});
        ExpectEveryPatternAndNoOther(
            o, std::to_string(c.mass) + " and " + std::to_string(c.distance) + " Da above", 2.0);
    }
}

TEST(QuilKnownTruth, ASpeciesAtFifteenTimesTheNoiseBesideOneFiftyTimesHigherIsFound) {
    // 2.5 Da above the strong one, its lines stand between the strong lines, on their flanks:
    // at 1e5 points no maximum of the data marks them before the strong pattern is taken away
    // (3381 Da). Elsewhere the weak one's own maxima are candidates, but the deconvolution
    // of the untouched data, dominated by the strong pattern, does not show it, and the
    // single-peak selection refused it (2200, 3300, 1700 and 2100 Da with these seeds).
    struct Case {
        double mass;
        int32_t points;
        uint32_t seed;
    };
    const Case cases[] = {{3381.0, 100000, 1}, {3381.0, 1000000, 1}, {2200.0, 100000, 1},
                          {3300.0, 100000, 2}, {1700.0, 1000000, 3}, {2100.0, 1000000, 2}};
    for (const Case& c : cases) {
        const double noise = suite::test::MaldiTruthOptions(c.points).noise;
        const auto o = suite::test::MaldiTruthStretch(
            c.points, c.mass - 250.0, c.mass + 250.0,
            {{c.mass, 1, 750.0 * noise}, {c.mass + 2.5, 1, 15.0 * noise}}, c.seed);
        ExpectEveryPatternAndNoOther(o, std::to_string(static_cast<int>(c.mass)) + " Da, points " +
                                            std::to_string(c.points) + ", seed " +
                                            std::to_string(c.seed));
    }
}

TEST(QuilKnownTruth, NoPatternBetweenTheLinesOfEnvelopesThreeDaltonsApart) {
    // Heights 1 : 0.8, as the truth sets have them. The lines of the two stand 0.008 Da apart
    // and make one steady series, which the chemical-noise filter flattens: it lowers the
    // lines and raises what lies between them, and a pattern was fitted there (2829.27 Da,
    // 114 counts where the spectrum holds none).
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const auto o = suite::test::MaldiTruthStretch(
            1000000, 2570.0, 3070.0, {{2821.7091, 1, 11352.0}, {2824.7091, 1, 9081.0}}, seed);
        ExpectEveryPatternAndNoOther(o, "seed " + std::to_string(seed));
    }
}

TEST(QuilKnownTruth, MonoisotopicMassesOfTheTruthSetsAreUnbiasedAtTheSparsestSampling) {
    // 1e5 points, about five to a line's width, with noise that grows with the signal: the
    // tailed refit fitted that noise as a tail, which can only stand to one side, and its
    // maximum came out low (median signed error -0.2 ppm, median error 0.20 to 0.30 ppm
    // over these seeds). The lines' tops, weighted for that noise: both within 0.2 ppm.
    for (const uint32_t seed : {20261228u, 1u, 2u, 3u, 4u, 5u}) {
        PeptideSpectrum s = MakePeptideSpectrum(suite::test::MaldiTruthOptions(100000, seed));
        const std::vector<tagQuilFinderResult> rows = Annotate(s, CQuilParameter());
        std::vector<double> errors, signedErrors;
        for (const PeptidePeak& peak : s.peaks) {
            const tagQuilFinderResult* row = RowOf(rows, peak);
            if (row == nullptr)
                continue;
            const double ppm = (row->m_dMass - peak.monoisotopicMass) / peak.monoisotopicMass * 1e6;
            signedErrors.push_back(ppm);
            errors.push_back(std::fabs(ppm));
        }
        ASSERT_GE(errors.size(), 29u) << "seed " << seed;
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const size_t h = v.size() / 2;
            return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
        };
        EXPECT_LE(median(errors), 0.2) << "seed " << seed;
        EXPECT_LT(std::fabs(median(signedErrors)), 0.1) << "seed " << seed;
    }
}

TEST(QuilKnownTruth, AWeakLineWhoseWidthIsMismeasuredAtTheDensestSamplingIsFound) {
    // Seed 2 at 1e7 points: the sum finder's half-height search of the monoisotopic line of
    // 3718.5157 Da (830 counts, lines of 0.30 Da) walked into the next lines and gave it
    // 2.73 Da; the fit started from that took the envelope for one broad line 38 ppm off,
    // and the species was lost. Every species of the set is found, and no other row.
    const auto o = suite::test::MaldiTruthOptions(10000000, 2);
    PeptideSpectrum s = MakePeptideSpectrum(o);
    std::vector<suite::test::ReportedPattern> reports;
    for (const tagQuilFinderResult& row : Annotate(s, CQuilParameter()))
        reports.push_back({row.m_dMass, row.m_nCharge});
    const suite::test::TruthScore score = suite::test::ScoreMonoisotopic(s, reports);
    EXPECT_EQ(score.found, score.species);
    EXPECT_EQ(score.reported, score.species);
}

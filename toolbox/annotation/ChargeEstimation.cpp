/*
 * Rates how well theoretical isotope patterns explain a set of measured peaks and picks the best
 * one. PatternScoring runs Scoring once per pattern; Scoring tries the ways to pair theoretical
 * with measured peaks, and ScoreCalculation rates each pairing by mass and by intensity. The
 * product of both ratings is the score. Peaks are handled as indices into the caller's vectors,
 * with -1 for a theoretical peak left unpaired, and the measured peaks are expected in ascending
 * mass.
 */
#include "toolbox/annotation/ChargeEstimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

namespace {

// First index of the largest value above 0 in [first, last]; `first` when none is.
size_t MostIntense(const std::vector<double>& values, size_t first, size_t last) {
    // The comparison is strict, so the earliest of equal values wins: 1000, 1000, 700 gives the
    // first index.
    size_t best = first;
    double largest = 0.0;
    for (size_t i = first; i <= last && i < values.size(); ++i)
        if (values[i] > largest)
            largest = values[i], best = i;
    return best;
}

} // namespace

// Collects for each theoretical peak the measured peaks closer than window, then walks through the
// pairings and keeps the best. Bad sizes, a reversed range or a range beyond the peaks leave the
// scores at 0. The search grows steeply with the number of candidates, so window and the peak
// range bound its cost.
void CChargeEstimation::Scoring(const std::vector<double>& theoryMasses,
                                const std::vector<double>& theoryIntensities,
                                const std::vector<double>& measuredMasses,
                                const std::vector<double>& measuredIntensities, unsigned firstPeak,
                                unsigned lastPeak, double sigma, double window,
                                std::vector<int>& bestAssignment, double& Score, double& MassScore,
                                double& IntensityScore, double& mzShift, double& Factor) {
    Score = MassScore = IntensityScore = Factor = 0.0;
    if (theoryMasses.empty() || theoryMasses.size() != theoryIntensities.size()) {
        CQUORError::Log(7, "CChargeEstimation: pattern vector sizes not correct");
        return;
    }
    if (firstPeak > lastPeak) {
        CQUORError::Log(7, "CChargeEstimation: firstPeak > lastPeak");
        return;
    }
    // The range never reaches past the measured peaks given.
    const size_t measured = std::min(measuredMasses.size(), measuredIntensities.size());
    if (measured == 0 || firstPeak >= measured)
        return;
    const size_t last = std::min<size_t>(lastPeak, measured - 1);

    const size_t n = theoryMasses.size();
    std::vector<std::vector<int>> candidates(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = firstPeak; k <= last; ++k)
            if (std::fabs(measuredMasses[k] - theoryMasses[i]) < window)
                candidates[i].push_back(static_cast<int>(k));

    const size_t strongestTheory = MostIntense(theoryIntensities, 0, n - 1);
    const int strongestMeasured =
        static_cast<int>(MostIntense(measuredIntensities, firstPeak, last));

    std::vector<int> assignment(n, -1);
    std::vector<int> single(n, -1);
    single[strongestTheory] = strongestMeasured;

    auto evaluate = [&](int assigned) {
        // A pairing of just one peak is replaced by a fixed one, the strongest theoretical peak
        // with the strongest measured peak of the range. That pair is not checked against window.
        const std::vector<int>& a = assigned == 1 ? single : assignment;
        double mass = 0.0, intensity = 0.0, shift = 0.0, factor = 0.0;
        ScoreCalculation(theoryMasses, theoryIntensities, measuredMasses, measuredIntensities, a,
                         sigma, mass, intensity, shift, factor);
        const double score = mass * intensity;
        // Strictly greater, so the first of equal pairings in walk order stays. When no pairing
        // scores above 0, bestAssignment and mzShift keep what the caller passed in.
        if (score > Score) {
            Score = score;
            MassScore = mass;
            IntensityScore = intensity;
            mzShift = shift;
            Factor = factor;
            bestAssignment = a;
        }
    };

    // Lexicographic over the theoretical peaks (peak 0 most significant), unassigned
    // before the candidates, candidates ascending, assigned measured indices strictly
    // increasing; every assignment with at least one peak assigned is evaluated.
    auto walk = [&](auto&& self, size_t peak, int above, int assigned) -> void {
        // With two theoretical peaks that both have candidates 1 and 2, the pairings arrive here
        // as (-1,-1), (-1,1), (-1,2), (1,-1), (1,2), (2,-1); the first has nothing assigned and is
        // passed over.
        if (peak == n) {
            if (assigned > 0)
                evaluate(assigned);
            return;
        }
        assignment[peak] = -1;
        self(self, peak + 1, above, assigned);
        for (int k : candidates[peak]) {
            if (k <= above)
                continue;
            assignment[peak] = k;
            self(self, peak + 1, k, assigned + 1);
        }
        assignment[peak] = -1;
    };
    walk(walk, 0, -1, 0);
}

void CChargeEstimation::ScoreCalculation(const std::vector<double>& t,
                                         const std::vector<double>& It,
                                         const std::vector<double>& m,
                                         const std::vector<double>& Im, const std::vector<int>& a,
                                         double sigma, double& MassScore, double& IntensityScore,
                                         double& mzShift, double& Factor) {
    Factor = 1.0;
    mzShift = 0.0;
    int count = 0;
    double sA = 0.0, sTT = 0.0, sMT = 0.0, sAll = 0.0;
    const size_t n = std::min({t.size(), It.size(), a.size()});
    for (size_t i = 0; i < It.size(); ++i)
        sAll += It[i];
    for (size_t i = 0; i < n; ++i) {
        if (a[i] < 0)
            continue;
        ++count;
        mzShift += m[a[i]] - t[i];
        if (It[i] != 0.0) {
            sA += It[i];
            sTT += It[i] * It[i];
            sMT += Im[a[i]] * It[i];
        }
    }
    if (count == 0) {
        MassScore = IntensityScore = mzShift = 0.0;
        return;
    }
    mzShift /= count;
    // Least-squares factor from theoretical to measured heights. Theory 1.0 and 0.6 against 1000
    // and 700 gives 1420 / 1.36, about 1044.
    const double scale = sMT / sTT;
    MassScore = 1.0;
    // Share of the pattern's total intensity that found a partner, to the fourth power: 1.6 of 1.8
    // gives about 0.62, so missing a strong line costs much more than missing a weak one.
    IntensityScore = std::pow(sA / sAll, 4);
    std::vector<int> mIdx, tIdx;
    mIdx.reserve(count);
    tIdx.reserve(count);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] < 0)
            continue;
        mIdx.push_back(a[i]);
        tIdx.push_back(static_cast<int>(i));
        // Deviation from the mean shift, so an offset common to all pairs costs nothing. A pair
        // without deviation multiplies the mass score by the square root of 2.
        const double d = m[a[i]] - t[i] - mzShift;
        MassScore *= 1.414213562373095 * std::exp(-d * d / (2.0 * sigma * sigma));
        const double r = Im[a[i]] / (scale * It[i]);
        // Too high and too low cost the same: a ratio of 2 and a ratio of 0.5 both multiply the
        // score by 0.25.
        if (std::fabs(r) <= 1.0)
            IntensityScore *= r * r;
        else
            IntensityScore /= r * r;
    }
    if (MassScore == 0.0 && IntensityScore == 0.0)
        return;
    // A single pair has no deviation from its own mean, so its 1.414 is capped at 1. More pairs
    // are rewarded: two perfect ones reach 2 * 2.5 = 5.
    if (count == 1)
        MassScore = std::min(MassScore, 1.0);
    else
        MassScore *= std::pow(2.5, count - 1);
    for (size_t j = 1; j < mIdx.size(); ++j) {
        const int g = mIdx[j] - mIdx[j - 1];
        // Measured peaks were skipped between two pairs. A step of 3 multiplies the mass score by
        // 0.125 and Factor by 4.
        if (g != 1) {
            MassScore *= std::pow(0.5, g);
            Factor *= std::pow(2.0, g - 1);
        }
        // A gap in the theoretical peaks halves the score once, however wide it is. Factor does
        // not enter the score; it records the penalties: powers of 2 for skipped measured peaks, a
        // 3 per theoretical gap, and a negative sign for a missing first peak.
        if (tIdx[j] != tIdx[j - 1] + 1) {
            MassScore *= 0.5;
            Factor *= 3.0;
        }
    }
    if (tIdx.front() != 0 && !It.empty() && It[0] > 0.2) {
        MassScore *= 0.5;
        Factor *= -1.0;
    }
}

namespace {

// One scored pattern.
struct SPatternScore {
    unsigned pattern = 0;
    double score = 0.0, massScore = 0.0, intensityScore = 0.0, mzShift = 0.0, factor = 0.0;
    std::vector<int> matched;
};

bool IsMatched(const std::vector<int>& matched, size_t peak) {
    return std::find(matched.begin(), matched.end(), static_cast<int>(peak)) != matched.end();
}

} // namespace

// The runner-up replaces the winner if it is the preferred pattern, the winner is not the
// protected one and the scores are close. With ratioFactor 3 and ratioDivisor 2 the limit is 1.5:
// scores 6 and 5 switch, 6 and 4 do not. A ratioDivisor of 0 drops the closeness test, and a
// ratioFactor of 1 or less turns switching off.
void CChargeEstimation::PatternScoring(const std::vector<std::vector<double>>& patternMasses,
                                       const std::vector<std::vector<double>>& patternIntensities,
                                       const std::vector<double>& peakMasses,
                                       const std::vector<double>& peakIntensities,
                                       unsigned preferredPattern, unsigned protectedPattern,
                                       double ratioFactor, double ratioDivisor,
                                       double massErrorWidth, double massTolerance,
                                       std::vector<int>& matchedPeaks, unsigned& bestPattern,
                                       double& bestScore, double& bestMzShift, int errorCode) {
    if (patternMasses.size() != patternIntensities.size()) {
        CQUORError::Log(
            0,
            "CChargeEstimation::PatternScoring patternMasses.size() != patternIntensities.size()");
        return;
    }
    if (patternMasses.empty()) {
        CQUORError::Log(0, "CChargeEstimation::PatternScoring patternMasses.size() == 0");
        return;
    }
    for (size_t i = 0; i < patternMasses.size(); ++i) {
        if (patternMasses[i].size() != patternIntensities[i].size()) {
            CQUORError::Log(0,
                            "CChargeEstimation::PatternScoring patternMasses[%d].size() != "
                            "patternIntensities[%d].size()",
                            static_cast<int>(i), static_cast<int>(i));
            return;
        }
    }
    // A lone pattern wins unscored; matchedPeaks, bestScore and bestMzShift keep the caller's
    // values.
    if (patternMasses.size() == 1) {
        bestPattern = 0;
        return;
    }

    const unsigned lastPeak =
        peakMasses.empty() ? 0u : static_cast<unsigned>(peakMasses.size() - 1);
    SPatternScore best, second;
    for (size_t i = 0; i < patternMasses.size(); ++i) {
        SPatternScore current;
        current.pattern = static_cast<unsigned>(i);
        Scoring(patternMasses[i], patternIntensities[i], peakMasses, peakIntensities, 0, lastPeak,
                massErrorWidth, massTolerance, current.matched, current.score, current.massScore,
                current.intensityScore, current.mzShift, current.factor);
        // The old winner moves down to second place. Scores 3, 5, 4 end with 5 as best and 4 as
        // second; a later pattern that only equals the best can become second.
        if (current.score > best.score) {
            second = std::move(best);
            best = current;
        } else if (current.score > second.score) {
            second = current;
        }
        CQUORError::Log(0,
                        "PatternScoring patternNumber %d, score %f, ScoreMass %f, ScoreIntensity "
                        "%f mzShift %f, "
                        "scoringFactor %f, errCode %d",
                        static_cast<int>(i), current.score, current.massScore,
                        current.intensityScore, current.mzShift, current.factor, errorCode);
        for (size_t k = 0; k < peakMasses.size(); ++k)
            CQUORError::Log(0, IsMatched(current.matched, k) ? "peakmass: %f *" : "peakmass: %f ",
                            peakMasses[k]);
    }
    // A second best that never scored above 0 is no pattern to switch to: its record is
    // the empty start record.
    if (second.score > 0.0 && second.pattern == preferredPattern && ratioFactor > 1.0 &&
        (ratioDivisor == 0.0 || best.score / second.score < ratioFactor / ratioDivisor) &&
        best.pattern != protectedPattern)
        best = second;

    CQUORError::Log(
        0,
        "PatternScoring bestResults for: bestPattern %d, score %f, ScoreMass %f, ScoreIntensity %f "
        "mzShift %f, scoringFactor %f, errCode %d",
        static_cast<int>(best.pattern), best.score, best.massScore, best.intensityScore,
        best.mzShift, best.factor, errorCode);
    for (size_t k = 0; k < peakMasses.size(); ++k)
        CQUORError::Log(0,
                        IsMatched(best.matched, k) ? "PatternScoring bestResults peakmass: %f *"
                                                   : "PatternScoring bestResults peakmass: %f ",
                        peakMasses[k]);
    // Written after the possible switch, so all four results describe the same pattern. If nothing
    // scored above 0 they are an empty list, pattern 0, score 0 and shift 0.
    matchedPeaks = best.matched;
    bestPattern = best.pattern;
    bestScore = best.score;
    bestMzShift = best.mzShift;
}

void CChargeEstimation::ScoringTest() {
    std::vector<double> masses = {800.0, 800.3333, 800.6666};
    std::vector<double> intensities = {1.0, 0.6, 0.2};
    const std::vector<double> peaks = {798.0, 800.1, 800.4, 800.5, 800.7};
    const std::vector<double> heights = {1000, 1000, 700, 200, 100};
    std::vector<int> matched;
    double score = 0, massScore = 0, intensityScore = 0, mzShift = 0, factor = 0;
    auto run = [&](const char* heading, unsigned first, unsigned last) {
        std::fputs(heading, stdout);
        Scoring(masses, intensities, peaks, heights, first, last, 0.2, 1.5, matched, score,
                massScore, intensityScore, mzShift, factor);
    };
    run("Test1\n", 0, 4);
    // Only the peak at 800.1 is in range, so it pairs with 800.0: shift 0.1, mass score 1,
    // intensity score (1.0 / 1.8) to the fourth, about 0.095.
    run("\n\nTest2\n", 1, 1);
    // The peak at 798.0 is 2.0 or more from each line, beyond the 1.5 window, so there are no
    // candidates and the score is 0.
    run("\n\nTest3\n", 0, 0);
    masses.resize(1);
    intensities.resize(1);
    run("\n\nTest4\n", 0, 4);
    std::fflush(stdout);
}

} // namespace VEXA::QUOR

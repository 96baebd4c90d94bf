#pragma once
// Charge-state scoring: how well one theoretical isotope pattern (masses and relative
// intensities for one charge) matches a short list of measured peaks. Every admissible
// assignment of theoretical peaks to measured peaks is scored by mass agreement (after a
// common offset) and intensity agreement (after a least-squares scale); the best one is
// returned with its parts, the assignment and the mean m/z offset.

#include <vector>

namespace VEXA::QUOR {

class CChargeEstimation {
public:
    CChargeEstimation() {}
    ~CChargeEstimation() {}

    // Measured peaks firstPeak .. lastPeak (inclusive) are used; a measured peak is a
    // candidate for a theoretical one when their masses differ by less than `window`.
    // Score, MassScore, IntensityScore and Factor start at 0; mzShift and the assignment
    // (one measured index or -1 per theoretical peak) change only when some assignment
    // scores above 0. Mismatched theoretical vectors, an empty range or no measured peaks
    // leave the scores at 0.
    void Scoring(const std::vector<double>& theoryMasses,
                 const std::vector<double>& theoryIntensities,
                 const std::vector<double>& measuredMasses,
                 const std::vector<double>& measuredIntensities, unsigned firstPeak,
                 unsigned lastPeak, double sigma, double window, std::vector<int>& bestAssignment,
                 double& Score, double& MassScore, double& IntensityScore, double& mzShift,
                 double& Factor);

    // Scores every candidate pattern against all peaks (Scoring with the mass-error width
    // and the tolerance) and keeps the best and the second best; scores of 0 or less
    // never count, equal scores keep the earlier pattern. The second best replaces the
    // best when it is the preferred pattern, ratioFactor > 1, ratioDivisor is 0 or
    // best / second < ratioFactor / ratioDivisor, and the best is not the protected
    // pattern. Out: the chosen pattern's matched peak indices, number, score and m/z
    // shift. Mismatched or empty lists leave every output untouched; a single pattern
    // sets only bestPattern (0). errorCode is reported with the traces.
    void PatternScoring(const std::vector<std::vector<double>>& patternMasses,
                        const std::vector<std::vector<double>>& patternIntensities,
                        const std::vector<double>& peakMasses,
                        const std::vector<double>& peakIntensities, unsigned preferredPattern,
                        unsigned protectedPattern, double ratioFactor, double ratioDivisor,
                        double massErrorWidth, double massTolerance, std::vector<int>& matchedPeaks,
                        unsigned& bestPattern, double& bestScore, double& bestMzShift,
                        int errorCode);

    // A fixed demonstration of Scoring on one three-line pattern and five peaks, four
    // runs, each after a heading on the standard output ("Test1" .. "Test4").
    void ScoringTest();

protected:
    // Scores one assignment (-1: unassigned); the score is MassScore x IntensityScore.
    void ScoreCalculation(const std::vector<double>& theoryMasses,
                          const std::vector<double>& theoryIntensities,
                          const std::vector<double>& measuredMasses,
                          const std::vector<double>& measuredIntensities,
                          const std::vector<int>& assignment, double sigma, double& MassScore,
                          double& IntensityScore, double& mzShift, double& Factor);
};

} // namespace VEXA::QUOR

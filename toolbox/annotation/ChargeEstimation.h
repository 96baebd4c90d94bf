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
    void Scoring(const std::vector<double>& theoryMasses, const std::vector<double>& theoryIntensities,
                 const std::vector<double>& measuredMasses, const std::vector<double>& measuredIntensities,
                 unsigned firstPeak, unsigned lastPeak, double sigma, double window,
                 std::vector<int>& bestAssignment, double& Score, double& MassScore, double& IntensityScore,
                 double& mzShift, double& Factor);

protected:
    // Scores one assignment (-1: unassigned); the score is MassScore x IntensityScore.
    void ScoreCalculation(const std::vector<double>& theoryMasses, const std::vector<double>& theoryIntensities,
                          const std::vector<double>& measuredMasses, const std::vector<double>& measuredIntensities,
                          const std::vector<int>& assignment, double sigma, double& MassScore,
                          double& IntensityScore, double& mzShift, double& Factor);
};

} // namespace VEXA::QUOR

// Steps of the annotation that this build does not carry out yet: each answers "step not
// implemented" (450) and changes nothing. Whoever builds a step removes its body here and
// defines it beside the step's other code.

#include "toolbox/annotation/QuilFinderImp.h"

namespace VEXA::QUOR {

// Fit of the candidate's patterns and the charge-state check.
CQUORError::ERRORCODES CQuilP_PeakFit::Do_PeakFit(CQuilFinderImp&) { return QUIL_STEP_NOT_IMPLEMENTED; }

// Goodness of every pattern (all kinds but the ion-trap ones), fragment marks, re-weighting.
CQUORError::ERRORCODES CQuilP_DetectPeaks::CalcGoodness(CQuilFinderImp&) { return QUIL_STEP_NOT_IMPLEMENTED; }

// Goodness of the ion-trap patterns with width penalties.
CQUORError::ERRORCODES CQuilP_DetectPeaks::CalcGoodnessTraplin(CQuilFinderImp&) { return QUIL_STEP_NOT_IMPLEMENTED; }

// Removal of weak ion-trap patterns on or next to much better ones.
CQUORError::ERRORCODES CQuilP_DetectPeaks::RemoveCrazyPatterns(CQuilFinderImp&) { return QUIL_STEP_NOT_IMPLEMENTED; }

// Weak copies of labelled partners that were not found.
void CQuilP_DetectPeaks::AddIsotopicLabeledPatterns(CCalibrator&, CQuilResult&, std::vector<double>, double) {}

// Joint re-fit of positions and scales of overlapping patterns.
void CQuilP_DetectPeaks::EnhanceResult(CBaseFinderParameter::ENUM_SPECTRUMTYPE, CQuilResult&, CCalibrator&,
                                       std::vector<double>*, const double*, const std::vector<double>*, int& err) {
    err = QUIL_STEP_NOT_IMPLEMENTED;
}

// The re-fit of one group of patterns.
void CQuilP_DetectPeaks::LocEnhanceResult(CBaseFinderParameter::ENUM_SPECTRUMTYPE, std::vector<tagQuilFinderResult>*,
                                          CCalibrator&, const std::vector<double>*, std::vector<double>&,
                                          std::vector<double>&, int& err) {
    err = QUIL_STEP_NOT_IMPLEMENTED;
}

// Intensities and areas of the labelled partners of every pattern.
void CQuilP_DetectPeaks::CalcIntensitiesAreasICATPatterns(CQuilResult&, std::vector<double>, double) {}

// The sum of the simulated patterns of the final result.
void CQuilP_DetectPeaks::RecalculateSimPeaks(CQuilFinderImp&, int& err) { err = QUIL_STEP_NOT_IMPLEMENTED; }

} // namespace VEXA::QUOR

/*
 * Pairs the raw positions of peaks found near known masses with those masses, fits a copy of the
 * analysis's calibration to the pairs, and installs the copy only if the fit succeeds.
 */
#include "tools/RoadSteps.h"

#include "analysis/objects/Calibration.h"
#include "analysis/objects/PeakList.h"
#include "toolbox/calibration/Calibrator.h"

namespace suite::tools {

using namespace VEXA::PELT;

ReferenceCalibration CalibrateOnReferencePeaks(const CPELTPtr<VEXA::PEAKORA::IPKAnalysis>& analysis,
                                               const CPELTPtr<ISpectrum>& work,
                                               const std::vector<double>& references) {
    ReferenceCalibration result;
    // Both run parallel to references; an entry of found left at 0.0 marks a reference without a
    // peak.
    std::vector<double> found(references.size(), 0.0), raw(references.size(), 0.0);
    if (references.empty() || !work->GetPeakList()->GetPeaksInRange(found, raw, references, 100.0))
        return result;
    std::vector<double> x, y;
    // Pushing both values together keeps x[k] and y[k] one pair: with found {0, 1500.2}, only
    // index 1 enters the fit.
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i] > 0.0) {
            x.push_back(raw[i]);
            y.push_back(references[i]);
        }
    // Fitting a clone leaves the analysis's own calibration untouched when the fit is refused.
    CPELTPtr<ICalibration> calibration = analysis->GetCalibration().Clone();
    if (!calibration->Calibrate(VEXA::QUOR::CCalibrator::CALIB_FULL, x, y)) {
        result.outcome = ReferenceCalibration::Outcome::Refused;
        return result;
    }
    analysis->Calibrate(calibration);
    result.outcome = ReferenceCalibration::Outcome::Calibrated;
    result.references = static_cast<int>(x.size());
    calibration->GetStandardDeviation(result.deviationBefore, result.deviationAfter);
    return result;
}

} // namespace suite::tools

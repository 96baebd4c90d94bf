#pragma once
// The road program's steps that its benchmarks and tests run as it does.

#include "analysis/AnalysisCore/PKAnalysis.h"

#include <vector>

namespace suite::tools {

// What the calibration on the former result's peaks came to.
struct ReferenceCalibration {
    enum class Outcome {
        Calibrated,
        NoReferencePeak, // none of the reference masses has a peak within its window
        Refused,         // the calibrator refused the fit
    };
    Outcome outcome = Outcome::NoReferencePeak;
    int references = 0;                                 // the reference peaks the fit used
    double deviationBefore = 0.0, deviationAfter = 0.0; // ppm
};

// Calibrates the analysis on the peaks of `work` found next to `references` (the peak
// masses of the folder's former result, each searched within 100 ppm) in offset, scale and
// quadratic term, as a user calibrates a TOF spectrum: an offset alone would leave the
// acquisition's scale error in every mass. The analysis keeps its calibration unless the
// outcome is Calibrated.
ReferenceCalibration
CalibrateOnReferencePeaks(const VEXA::PELT::CPELTPtr<VEXA::PEAKORA::IPKAnalysis>& analysis,
                          const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>& work,
                          const std::vector<double>& references);

} // namespace suite::tools

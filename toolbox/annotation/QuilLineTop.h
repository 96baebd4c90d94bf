#pragma once
// The monoisotopic position of the accepted patterns taken from the top of their
// monoisotopic line, fitted with weights for noise that grows with the signal.

#include <cstddef>
#include <vector>

#include "toolbox/annotation/QuilResult.h"

namespace VEXA::QUOR {

class CCalibrator;

// The top of one line: a parabola fitted to the logarithm of the points above a share of
// the line's maximum, each weighted by the inverse of its variance there (constant noise
// plus the part that grows with the signal: noise^2 + (relative * model)^2), the model
// being the points' expected heights. Masses and heights of the points, in mass order.
struct SLineTop {
    bool ok = false;
    double position = 0.0; // the line's centre
    double error = 0.0;    // the standard error of the centre
};
SLineTop FitLineTop(const std::vector<double>& masses, const std::vector<double>& heights,
                    const std::vector<double>& model, double noise, double relative);

// For every row whose simulated values lie in the curve of all simulated patterns
// (simPeaks, which holds them summed) over the untouched data (data0): the monoisotopic line
// with the other patterns taken away, its noise taken from the row's own residuals, and
// every mass of the row moved by what the line's top says. Rows whose line gives no sure
// top stay as they are.
void RefineMonoisotopicLines(std::vector<tagQuilFinderResult>& rows, const CCalibrator& calibrator,
                             const double* data0, const std::vector<double>& simPeaks);

} // namespace VEXA::QUOR

#pragma once
// The monoisotopic position of the accepted patterns taken from the tops of their lines,
// fitted with weights for noise that grows with the signal.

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
// (simPeaks, which holds them summed) over the untouched data (data0, count points): the row's
// noise taken from its own residuals, the top of each of its lines fitted with the other lines and
// patterns taken away, and every mass of the row moved to where the lines' tops say the
// monoisotopic one stands (each line by its offset in the theoretical pattern, the estimates
// averaged with the inverse of their variances). A line whose top moves by more than a tenth of the
// width is not the pattern's and says nothing; rows without any stay.
void RefineMonoisotopicLines(std::vector<tagQuilFinderResult>& rows, const CCalibrator& calibrator,
                             const double* data0, size_t count,
                             const std::vector<double>& simPeaks);

} // namespace VEXA::QUOR

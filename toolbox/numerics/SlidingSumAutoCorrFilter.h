#pragma once
// Two filters on sliding windows, both in place on the intensities:
// - the sliding-sum derivative (filter type 15): the sum of the next w points minus the
//   sum of the previous w points, values beyond the ends replaced by the end values;
// - the autocorrelation filter (filter type 14): every point times the mean of its
//   neighbourhood, repeated, then rooted back to the scale of the input, so that peaks
//   stand out against uncorrelated noise. The neighbourhood is a number of points or,
//   with a calibrator, a mass width.

#include <vector>

#include "toolbox/numerics/FilterBase.h"

namespace VEXA::QUOR {

class CSlidingSumDerivativeImp : public CSmoothingFilterImp {
public:
    CSlidingSumDerivativeImp();

    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    using CFilterBaseImp::Filter;

private:
    std::vector<double> m_derivative;
};

class CAutoCorrImp : public CSmoothingFilterImp {
public:
    CAutoCorrImp();

    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    using CFilterBaseImp::Filter;

    // The filter's work on y under the given parameter set, as Filter does it, for a caller
    // that reads only the values on [0, keepFront) and [size - keepBack, size) afterwards:
    // the final roots of the others are not taken, and they are left holding intermediate
    // values. scratch is the cycles' second buffer, kept by the caller from call to call:
    // the cycles exchange it with y's, so y may end in scratch's former buffer.
    static void Smooth(const CAutoCorrParameter& parameter, std::vector<double>& y,
                       std::vector<double>& scratch, size_t keepFront, size_t keepBack, int& error);
};

} // namespace VEXA::QUOR

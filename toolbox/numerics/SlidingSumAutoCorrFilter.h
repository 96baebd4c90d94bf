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

private:
    // Half width of every point's neighbourhood.
    std::vector<int> HalfWidths(size_t count, int pointWidth, double massWidth) const;
};

} // namespace VEXA::QUOR

#pragma once
// Robust fits: the straight line that minimises the sum of absolute deviations, and the
// quantile of a sample (the median at level 0.5) with the mean absolute deviation from it.
// The segmented median-fit baseline, the polynomial fits' re-weighting and the median
// noise estimator use them.

#include "toolbox/numerics/QUORError.h"

#include <vector>

namespace VEXA::QUOR {

class CMedFit {
public:
    static constexpr CQUORError::ERRORCODES LEVEL_OUT_OF_RANGE = 1801;
    static constexpr CQUORError::ERRORCODES NO_WORK_COPY = 2900;
    static constexpr CQUORError::ERRORCODES EMPTY_SAMPLE = 2401;  // no value to fit

    // y = a + b*x over the first n points (n is limited to the data); abdev is the mean
    // absolute deviation from the line.
    int medfit(const std::vector<double>& x, const std::vector<double>& y, int n, double* a, double* b,
               double* abdev);
    // The value of rank trunc(level*n + 0.5) among the first n values in ascending order
    // (rank 1 at the least: a level near 0 gives the smallest value), and the mean
    // absolute deviation of the n values from it. level must lie in [0, 1].
    int medfit(const std::vector<double>& data, int n, double* quantile, double* abdev, double level);
    int medfit(const std::vector<double>& data, int n, double* quantile, double level);

private:
    // The k-th smallest (k from 1) of arr[0..n-1]; rearranges arr.
    static double select(unsigned int k, unsigned int n, double* arr);

    // Work state of one line fit: the copy of the residuals for the medians.
    struct LineFit {
        const double* x;
        const double* y;
        int n;
        std::vector<double> residuals;
        double intercept = 0.0;
        double absSum = 0.0;
    };
    // Sign sum of the residuals of slope b weighted by the abscissae, with the median
    // intercept of that slope and the sum of absolute residuals left in fit.
    static double rofunc(double b, LineFit& fit);

    int Quantile(const std::vector<double>& data, int n, double* quantile, double* abdev, double level);
};

} // namespace VEXA::QUOR

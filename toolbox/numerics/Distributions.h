#pragma once
// Statistics of the toolbox: straight-line and parabola regressions from closed-form sums,
// the inverse use of a calibration line, sample moments, moments of the positive and
// negative parts of a signal, noise from differences of samples a fixed lag apart (the
// baseline filters) and the mean of a growing window (the peak areas' baseline levels).
//
// Results go into caller-supplied doubles; the int result is a status code: 1 success,
// otherwise one of the codes below. Nothing is kept between calls.

#include "toolbox/numerics/Point.h"
#include "toolbox/numerics/QUORError.h"

#include <vector>

namespace VEXA::QUOR {

class CDistributions {
public:
    static constexpr CQUORError::ERRORCODES SIZE_MISMATCH =
        2400; // or too few points for the full result
    static constexpr CQUORError::ERRORCODES TOO_FEW_POINTS = 2401;
    static constexpr CQUORError::ERRORCODES TOO_FEW_VALUES = 2402; // moments need two values
    static constexpr CQUORError::ERRORCODES DEGENERATE =
        2403; // singular (Conditioning.h) or a required value is zero
    static constexpr CQUORError::ERRORCODES NO_CORRELATION =
        2404; // sum of squared abscissae is zero
    static constexpr CQUORError::ERRORCODES START_BEYOND_DATA = 2405;

    // Variance test of MeanEstimation: 0 compares the variance of the window mean
    // (variance / window count), any other value the plain variance.
    enum ENUM_MEANESTIMATION_MODE {
        MEANESTIMATION_VARIANCE_OF_MEAN = 0,
        MEANESTIMATION_VARIANCE = 1
    };

    CDistributions() = default;
    virtual ~CDistributions() = default;

    // y = a + b*x; corrAB = -Sx / sqrt(N*Sxx), the correlation of a and b.
    int DoLinearRegression(const std::vector<double>& x, const std::vector<double>& y, double* a,
                           double* b, double* corrAB);
    // Full results: correlation coefficient r, its t value, the intercept term
    // Sum(x^2)*s/(N*Sxx), the slope error s/sqrt(Sxx), the residual standard deviation s,
    // the mean of x and the centred Sxx. Needs three points.
    int DoLinearRegression(const std::vector<double>& x, const std::vector<double>& y, double& a,
                           double& b, double& r, double& t, double& interceptTerm,
                           double& slopeError, double& s, double& meanX, double& Sxx);
    // Abscissa x0 of a value y0 measured m times on a line fitted to n points, and its
    // standard error sx0.
    int EvaluateLinearRegression(double y0, double a, double b, int m, int n, double meanX,
                                 double s, double Sxx, double& x0, double& sx0);

    // y = a + b*x + c*x^2.
    int DoQuadraticRegression(const std::vector<double>& x, const std::vector<double>& y, double* a,
                              double* b, double* c);
    // The same sums without any check: degenerate input gives non-finite coefficients.
    int DoQuadraticRegression(const std::vector<rPoint>& points, double* a, double* b, double* c);

    // Moments of the first n values.
    int Moment(const std::vector<double>& data, int n, double* mean, double* adev, double* sdev,
               double* var);
    int Moment(const std::vector<double>& data, int n, double* mean, double* adev, double* sdev,
               double* var, double* skew, double* curt, bool* skewCurtValid);

    // Moments of the values data[first..last] split by sign (see the implementation for
    // the nine outputs).
    int AsymmetricMoments(const std::vector<double>& data, unsigned int first, unsigned int last,
                          double& meanAbs, double& meanPositive, double& meanNegative, double& sdev,
                          double& rmsPositive, double& rmsNegative, double& spread,
                          double& upperPositive, double& upperNegative);

    // Noise sigma from |x[i+lag] - x[i]|, i = first .. last-lag-1, with pairs on peaks
    // (a value >= peakFactor*sigma or a difference >= diffFactor*sigma) left out.
    int PairFunctionMoment(const std::vector<double>& data, unsigned int first, unsigned int last,
                           unsigned int lag, double peakFactor, double diffFactor, double& sigma);
    // Four estimates of the same sigma from the first to fourth moments of the differences.
    int PairFunctionMoments(const std::vector<double>& data, unsigned int first, unsigned int last,
                            unsigned int lag, double peakFactor, double diffFactor, double& sigma1,
                            double& sigma2, double& sigma3, double& sigma4);

    // Mean of a window growing from data[start] in steps of `step` (negative steps go
    // left), up to maxCount values; the largest window whose variance test stays below
    // that of the first two values wins.
    int MeanEstimation(double& mean, const std::vector<double>& data, unsigned int start,
                       unsigned int maxCount, unsigned int& countUsed, int step,
                       ENUM_MEANESTIMATION_MODE mode);

private:
    // Power sums of the accepted pair differences (see PairFunctionMoment); the code is
    // 2401 when no pair or no accepted pair exists.
    struct PairSums {
        double sum[4] = {0.0, 0.0, 0.0, 0.0}; // of d, d^2, d^3, d^4
        unsigned int accepted = 0;
    };
    int SumPairDifferences(const std::vector<double>& data, unsigned int first, unsigned int last,
                           unsigned int lag, double peakFactor, double diffFactor, bool trace,
                           PairSums& sums);
};

} // namespace VEXA::QUOR

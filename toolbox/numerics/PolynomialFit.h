#pragma once
// Least-squares polynomial of a given order through (x, y) points, solved by a singular
// value decomposition, with the formal standard error of every coefficient, and a robust
// variant that re-weights the points from their residuals. The fitted polynomial is kept
// as a function for evaluation. The central service forwards its polynomial fits here;
// the self-calibration uses it directly.
//
// Coefficients c_0 .. c_order are those of sum c_k x^k in the caller's x units. A sig
// vector holds one standard deviation per point: a larger value is a smaller weight. The
// fit runs on x / max|x| so that the powers entering the decomposition stay of order 1.
//
// Status: 1 done; 0 the decomposition failed (coefficients and errors 0); 2100 the
// polynomial function could not be built; 2400 no usable points (none, sig shorter than
// the points, every abscissa 0, or an abscissa that is not finite), or sizes of x, y and
// sig differ in the robust fit; 2404 the robust fit's residual median is 0 although
// the residuals are not (more than half the points lie exactly on the polynomial), so
// the weights cannot be scaled.

#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/QUORError.h"

#include <memory>
#include <vector>

namespace VEXA::QUOR {

// Basis of the fit for svdfit: afunc[1] = 1, afunc[j] = x^(j-1) up to j = ma.
void CPolySVDFitEvalPolynom(double x, double afunc[], int ma);

class CPolySVDFit {
public:
    static constexpr CQUORError::ERRORCODES DECOMPOSITION_FAILED = 0;
    static constexpr CQUORError::ERRORCODES NO_POINTS = 2400;
    static constexpr CQUORError::ERRORCODES ZERO_MEDIAN = 2404;

    CPolySVDFit() = default;
    CPolySVDFit(const CPolySVDFit&) = delete;
    CPolySVDFit& operator=(const CPolySVDFit&) = delete;
    ~CPolySVDFit() = default;

    // The last fitted polynomial at x; 0 before the first fit.
    double operator()(double x) const;
    // y resized to x; zeros before the first fit.
    void operator()(const std::vector<double>& x, std::vector<double>& y) const;

    // Every point with sig 1.
    void EvalCoefficients(const std::vector<double>& x, const std::vector<double>& y, int order,
                          std::vector<double>& coefficients, std::vector<double>& errors,
                          int& status);
    void EvalCoefficients(const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<double>& sig, int order,
                          std::vector<double>& coefficients, std::vector<double>& errors,
                          int& status);
    // Robust fit: up to 200 passes of re-weighting from the residuals. On return sig holds
    // the final weights (1/sig), which sum to 1.
    void IterateEvalCoefficients(const std::vector<double>& x, const std::vector<double>& y,
                                 std::vector<double>& sig, int order,
                                 std::vector<double>& coefficients, std::vector<double>& errors,
                                 int& status);

private:
    std::unique_ptr<CFunction> m_function;
};

} // namespace VEXA::QUOR

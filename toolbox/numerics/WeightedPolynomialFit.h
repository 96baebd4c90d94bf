#pragma once
// Weighted least-squares polynomial sum c_k x^k through the normal equations, where any
// coefficient can be held at a given value while the others are fitted; a robust variant
// re-weights the points from their residuals. The solution is kept as a function, with
// the residuals and the decomposition of the normal matrix for confidence widths. The
// calibration fits calibration curves with it.
//
// Coefficient flags: at least 1 = free (fitted), 0 or less = fixed at its coefficient.
// The normal equations are set up in x / max|x| so that the powers stay of order 1.
//
// Status: 1 success; 2100 the polynomial function could not be built; 2400 sizes of x, y,
// weights, coefficients or flags disagree, no points, fewer points than the order, or
// every abscissa 0 (Set_Data); 2403 the normal equations are singular, or fewer distinct
// abscissae carry weight than there are free coefficients (Conditioning.h; the free
// coefficients are then 0 and the object is not fitted); 2404 the robust fit's residual
// median is 0 although the residuals are not, or no point kept a weight; otherwise the
// median fit's status (robust fit). A new Set_Data starts afresh: an earlier failure
// does not stop a fit of good data.

#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/QUORError.h"

#include <memory>
#include <vector>

namespace VEXA::QUOR {

class CLinearPolynomFit {
public:
    static constexpr CQUORError::ERRORCODES BAD_SIZES = 2400;
    static constexpr CQUORError::ERRORCODES SINGULAR = 2403;
    static constexpr CQUORError::ERRORCODES ZERO_MEDIAN = 2404;

    CLinearPolynomFit() = default;
    ~CLinearPolynomFit();
    CLinearPolynomFit(const CLinearPolynomFit&) = delete;
    CLinearPolynomFit& operator=(const CLinearPolynomFit&) = delete;

    // Same sizes, n > 0, n >= order and not every x 0; otherwise 2400 and nothing changes.
    // Weights become 1. Returns 1 (the status is reset).
    int Set_Data(const std::vector<double>& x, const std::vector<double>& y, unsigned int order);
    // A new order clears the coefficients to 0 and frees them all.
    void Set_Order(unsigned int order);
    void Set_Weights(const std::vector<double>& weights);
    // Wrong length or index: 0 and nothing changes; else 1.
    int Set_Coefficients(const std::vector<double>& coefficients);
    int Set_Coefficients(double value, unsigned int index);
    int Set_CoefficientFlags(const std::vector<int>& flags);
    int Set_CoefficientFlags(int flag, unsigned int index);
    void Set_MaxNumberOfIterations(int iterations) { m_maxIterations = iterations; }
    void Set_FactorMedianLevel(double factor) { m_factorMedianLevel = factor; }

    // The fit; returns and stores the status. Without free coefficients nothing happens
    // and the current status is returned.
    int EvalCoefficients();
    // The fit; on success the coefficients are copied out.
    int EvalCoefficients(std::vector<double>& coefficients);
    int EvalCoefficients(const std::vector<double>& x, const std::vector<double>& y,
                         unsigned int order, std::vector<double>& coefficients);
    // Robust fit: up to the maximum number of passes (100) of re-weighting. Points beyond
    // the median level get weight 0; the others 1 - |r| / sqrt(median level).
    int IterateEvalCoefficients();

    // The fitted polynomial; 0 when not fitted.
    double operator()(double x) const;
    void operator()(const std::vector<double>& x, std::vector<double>& y) const;

    // Half-width of the prediction band of a new observation of unit weight at x, t the
    // caller's quantile factor; -1 when not fitted or without degrees of freedom.
    double ConfidenceWidth_Y(double x, double t) const;
    // The same in x through the slope at x; -1 when not fitted, flag 0, or slope 0.
    double ConfidenceWidth_X(unsigned int flag, double x, double unused, double t) const;

    int Get_Coefficients(std::vector<double>& coefficients) const;
    int Get_Weights(std::vector<double>& weights) const;
    int Get_NumberOfIterations(int& iterations) const;
    int Get_Status() const { return m_status; }
    bool IsFitted() const { return m_fitted != 0; }

private:
    // Solves the normal equations of the free coefficients for rhs; 1, or 0 when singular.
    // With four or more free coefficients the decomposition is made while not fitted and
    // reused once fitted.
    int MatrixSolve(const std::vector<double>& rhs, std::vector<double>& solution) const;
    void ReleaseDecomposition() const;

    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_weights;
    std::vector<double> m_coefficients{0.0};
    std::vector<int> m_flags{1};
    std::vector<double> m_moments;
    std::vector<double> m_rhsMoments;
    std::vector<double> m_normal; // nfree x nfree, row by row, scaled x
    std::vector<double> m_residuals;
    mutable int m_decompositionPresent = 0;
    mutable double** m_u = nullptr;
    mutable double** m_v = nullptr;
    mutable double* m_w = nullptr;
    mutable int m_decompositionSize = 0;
    double m_scale = 1.0;
    int m_status = CQUORError::OK;
    unsigned int m_order = 0;
    int m_nfree = 0;
    int m_maxIterations = 100;
    int m_fitted = 0;
    double m_factorMedianLevel = 2.0;
    int m_iterations = 0;
    std::unique_ptr<CFunction> m_function;
};

} // namespace VEXA::QUOR

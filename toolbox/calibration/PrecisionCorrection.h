#pragma once
// The correction law of the high-precision calibration: a polynomial correction inside a
// mass range that fades out towards the identity outside it, with its inverse. The
// strategies own one while high-precision data with coefficients are set.

#include <vector>

namespace VEXA::QUOR {

class CPrecisionCorrection {
public:
    // range: lower and upper limit (fewer than two values: unlimited); coefficients a0..an
    // of the polynomial P (an empty list acts as the polynomial 0).
    CPrecisionCorrection(const std::vector<double>& range, const std::vector<double>& coefficients);

    // P(x) inside [lower, upper]; outside x + (P(e) - e) * exp(-(x - e)^2), e the nearer limit.
    double operator()(double x) const;
    double Derivative(double x) const;
    // Solves f(x) = y on [lo, hi] from start (Newton, then bisection); found is false when
    // f - y does not change sign over [lo, hi] or the tolerance is not reached.
    double Inverse(double y, double start, double lo, double hi, bool& found) const;

private:
    double Polynomial(double x) const;
    double PolynomialDerivative(double x) const;

    double m_lower;
    double m_upper;
    std::vector<double> m_coefficients;
};

} // namespace VEXA::QUOR

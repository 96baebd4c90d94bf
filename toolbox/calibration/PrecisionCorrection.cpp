/*
 * Evaluates a mass correction and inverts it numerically. Inside the limits the polynomial gives
 * the corrected value itself; outside, its deviation at the nearer limit fades like a Gaussian, so
 * the two parts meet at the limits. Inverse takes residuals from the function and Newton slopes
 * from Derivative, and bisects when Newton fails.
 */
#include "toolbox/calibration/PrecisionCorrection.h"

#include <algorithm>
#include <cmath>

namespace VEXA::QUOR {

namespace {
constexpr double kUnlimited = 8.98846567431158e307; // 2^1023
constexpr double kRangeTolerance = 1e-10;
constexpr double kDerivativeFloor = 1e-18;
constexpr int kNewtonSteps = 1000;
constexpr int kHalvings = 10000;
} // namespace

CPrecisionCorrection::CPrecisionCorrection(const std::vector<double>& range,
                                           const std::vector<double>& coefficients)
    : m_lower(-kUnlimited), m_upper(kUnlimited), m_coefficients(coefficients) {
    if (range.size() >= 2) {
        m_lower = range[0];
        m_upper = range[1];
    }
    if (m_coefficients.empty())
        m_coefficients.push_back(0.0);
}

double CPrecisionCorrection::Polynomial(double x) const {
    double sum = 0.0;
    for (auto it = m_coefficients.rbegin(); it != m_coefficients.rend(); ++it)
        sum = sum * x + *it;
    return sum;
}

double CPrecisionCorrection::PolynomialDerivative(double x) const {
    double sum = 0.0;
    for (size_t k = m_coefficients.size(); k-- > 1;)
        sum = sum * x + static_cast<double>(k) * m_coefficients[k];
    return sum;
}

double CPrecisionCorrection::operator()(double x) const {
    if (x >= m_lower && x <= m_upper)
        return Polynomial(x);
    const double e = x < m_lower ? m_lower : m_upper;
    const double d = x - e;
    // At a limit of 1000 with P = 1000.5, x = 1001 gives 1001 + 0.5 * exp(-1), about 1001.184.
    return x + (Polynomial(e) - e) * std::exp(-d * d);
}

double CPrecisionCorrection::Derivative(double x) const {
    if (x >= m_lower - kRangeTolerance && x <= m_upper + kRangeTolerance)
        return PolynomialDerivative(x);
    // Leaves out the slope of the fading term; Inverse uses the value only to size its steps and
    // accepts a result by its residual.
    return 1.0;
}

double CPrecisionCorrection::Inverse(double y, double start, double lo, double hi,
                                     bool& found) const {
    found = false;
    const double tolerance = std::max(std::fabs(y) * 1e-10, 1e-10);
    double fl = (*this)(lo)-y;
    const double fh = (*this)(hi)-y;
    // A root exactly at lo or hi passes this test, since the product is then 0.
    if (fl * fh > 0.0 || std::isnan(fl * fh))
        return start;

    double x = start;
    double r = (*this)(x)-y;
    for (int step = 0; step < kNewtonSteps; ++step) {
        if (std::fabs(r) <= tolerance) {
            found = true;
            return x;
        }
        const double d = Derivative(x);
        const bool moved = std::fabs(d) > kDerivativeFloor;
        if (moved)
            x -= r / d;
        r = (*this)(x)-y;
        if (!moved || x <= lo || x >= hi)
            break;
    }
    if (std::fabs(r) <= tolerance && x >= lo && x <= hi) {
        found = true;
        return x;
    }

    // Newton does not change lo and hi, so bisection starts on the full interval.
    double m = (lo + hi) / 2.0;
    r = (*this)(m)-y;
    for (int halving = 0; std::fabs(r) > tolerance && halving < kHalvings; ++halving) {
        m = (lo + hi) / 2.0;
        r = (*this)(m)-y;
        // Keeps the sign change between lo and hi. When the root is lo itself, fl is 0, neither
        // test holds and hi closes in on lo.
        if ((fl < 0.0 && r < 0.0) || (fl > 0.0 && r > 0.0)) {
            lo = m;
            fl = r;
        } else {
            hi = m;
        }
    }
    found = std::fabs(r) <= tolerance;
    return m;
}

} // namespace VEXA::QUOR

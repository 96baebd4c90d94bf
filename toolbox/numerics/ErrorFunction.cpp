#include "toolbox/numerics/ErrorFunction.h"

#include <cmath>

namespace VEXA::QUOR {

// The C library's erf and erfc are the FDLIBM rational approximations, accurate to
// the last bit or so over the whole range.
double myerf(double x) {
    return std::erf(x);
}
double myerfc(double x) {
    return std::erfc(x);
}

double myerfcx(double x) {
    if (std::isnan(x))
        return x;
    if (x < 26.0) {
        // exp(x^2) with x^2 split into its rounded value and the exact rounding error
        // (Dekker), so that the exponential does not amplify the error of the square.
        const double c = 134217729.0 * x; // 2^27 + 1
        const double hi = c - (c - x);
        const double lo = x - hi;
        const double s = x * x;
        const double t = ((hi * hi - s) + 2.0 * hi * lo) + lo * lo;
        return std::exp(s) * (1.0 + t) * std::erfc(x);
    }
    // Asymptotic series 1/(x sqrt(pi)) * sum (-1)^k (2k-1)!! / (2x^2)^k; at x >= 26 its
    // terms fall by at least 1/1352 each, so a dozen give full precision.
    // The factors -(2k - 1) as constants, so that the loop does no conversions (the same
    // products and sums, bit for bit; the tailed pattern model calls this millions of
    // times per spectrum).
    constexpr double invSqrtPi = 0.56418958354775628695;
    constexpr double factors[12] = {-1.0,  -3.0,  -5.0,  -7.0,  -9.0,  -11.0,
                                    -13.0, -15.0, -17.0, -19.0, -21.0, -23.0};
    const double r = 1.0 / (2.0 * x * x);
    double term = 1.0;
    double sum = 1.0;
    for (const double factor : factors) {
        term *= factor * r;
        sum += term;
    }
    return invSqrtPi / x * sum;
}

} // namespace VEXA::QUOR

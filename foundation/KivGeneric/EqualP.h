#pragma once
// Relative comparison of two reals: equal when they differ by at most the tolerance times
// the larger magnitude. Data and method values compare with 2^-52, instrument voltages
// with 0.01.

#include <algorithm>
#include <cmath>

namespace VEXA::KIV::GENERIC {

inline bool equalp(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance * std::max(std::fabs(a), std::fabs(b));
}

// Absolute comparison: b lies in [a - tolerance, a + tolerance]; a NaN is never equal.
inline bool isequal(const double& a, const double& b, const double& tolerance) {
    return a - tolerance <= b && b <= a + tolerance;
}

} // namespace VEXA::KIV::GENERIC

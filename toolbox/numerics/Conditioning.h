#pragma once
// Whether a set of abscissae determines the constants of a fit, judged relative to the
// data rather than against an exact zero that rounding never meets.
//
// Two abscissae count as one when they differ by no more than kSingularFraction of the
// larger magnitude; a fit with fewer distinct abscissae than free constants is singular.
// A determinant is singular when it is at most kSingularFraction of the scale of its
// terms (for a normal matrix, the product of its diagonal).

#include <cmath>
#include <cstddef>
#include <vector>

namespace VEXA::QUOR {

inline constexpr double kSingularFraction = 1e-10;

inline bool SameAbscissa(double a, double b) {
    return std::fabs(a - b) <= kSingularFraction * std::fmax(std::fabs(a), std::fabs(b));
}

// The number of distinct values in x, counted up to `enough` (the count stops there, so
// the cost is at most x.size() * enough comparisons).
inline size_t DistinctAbscissae(const std::vector<double>& x, size_t enough) {
    std::vector<double> seen;
    seen.reserve(enough);
    for (double v : x) {
        if (seen.size() >= enough)
            break;
        bool known = false;
        for (double s : seen)
            known = known || SameAbscissa(v, s);
        if (!known)
            seen.push_back(v);
    }
    return seen.size();
}

// True when the determinant is not clearly above rounding against its terms' scale
// (NaN counts as singular).
inline bool SingularDeterminant(double determinant, double scale) {
    return !(std::fabs(determinant) > kSingularFraction * std::fabs(scale));
}

} // namespace VEXA::QUOR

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

// The number of distinct values among the x[i] for which use(i) holds, counted up to
// `enough` (the count stops there, so the cost is at most x.size() * enough comparisons).
template <class Use>
size_t DistinctAbscissae(const std::vector<double>& x, size_t enough, Use use) {
    thread_local std::vector<double> seen;
    seen.clear();
    for (size_t i = 0; i < x.size() && seen.size() < enough; ++i) {
        if (!use(i))
            continue;
        bool known = false;
        for (double s : seen)
            known = known || SameAbscissa(x[i], s);
        if (!known)
            seen.push_back(x[i]);
    }
    return seen.size();
}

inline size_t DistinctAbscissae(const std::vector<double>& x, size_t enough) {
    return DistinctAbscissae(x, enough, [](size_t) { return true; });
}

// True when the determinant is not clearly above rounding against its terms' scale
// (NaN counts as singular).
inline bool SingularDeterminant(double determinant, double scale) {
    return !(std::fabs(determinant) > kSingularFraction * std::fabs(scale));
}

} // namespace VEXA::QUOR

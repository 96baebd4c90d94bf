#pragma once
// Brent's bracketed minimisation (golden section with parabolic interpolation) and
// Brent's zero finder (bisection, secant and inverse quadratic interpolation) over a
// CDoubleFunctor, which is evaluated only at single abscissae.
//
// Both always write a result. errorCode is left as the caller set it, except when the
// search cannot meet its tolerance within MAX_ITERATIONS steps (a tolerance below the
// spacing of doubles near the result, or values that are not finite): then the result
// is the last iterate and errorCode becomes NOT_CONVERGED. A zero search over a range
// without a sign change still ends, at a point that is not a zero.

#include "toolbox/numerics/Functor.h"
#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

class CRootFinder {
public:
    static constexpr CQUORError::ERRORCODES NOT_CONVERGED = 2301;
    // Far above what any search of a finite bracket to a representable tolerance needs
    // (bisection of the whole double range takes about 2100 halvings).
    static constexpr int MAX_ITERATIONS = 5000;

    CRootFinder() = default;

    // tol 0 means the smallest useful tolerance (7.4583407312002034e-155); b < a searches
    // the same interval; a == b returns a without evaluating f.
    void FindMinimumInRange(double a, double b, const CDoubleFunctor& f, double tol, double& xmin,
                            int& errorCode) const;
    void FindZeroInRange(double a, double b, const CDoubleFunctor& f, double tol, double& root,
                         int& errorCode) const;
};

} // namespace VEXA::QUOR

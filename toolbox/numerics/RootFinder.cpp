/*
 * Two searches over a bracket, one closing in on a minimum, the other on a sign change. In each
 * round both prefer an interpolated step, fall back on golden section or bisection where that step
 * is refused, and lengthen a step that is below the tolerance. A round costs at most one
 * evaluation of f, so earlier values travel with their abscissae. No state is kept between calls.
 */
#include "toolbox/numerics/RootFinder.h"

#include <cmath>
#include <utility>

namespace VEXA::QUOR {

namespace {
constexpr double kTiny = 5.562684646268e-309;
constexpr double kSqrtTiny = 7.4583407312002034e-155; // sqrt(kTiny)
} // namespace

void CRootFinder::FindMinimumInRange(double a, double b, const CDoubleFunctor& f, double tol,
                                     double& xmin, int& errorCode) const {
    const double c = 0.5 * (3.0 - std::sqrt(5.0));
    const double eps = kSqrtTiny;
    if (tol == 0.0)
        tol = kSqrtTiny;
    if (b < a)
        std::swap(a, b);
    if (a == b) {
        xmin = a;
        return;
    }
    double x = a + c * (b - a);
    double w = x;
    double v = x;
    double fx = f(x);
    double fw = fx;
    double fv = fx;
    const double tol3 = tol / 3.0;
    double d = 0.0;

    for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
        const double xm = 0.5 * (a + b);
        const double tol1 = eps * std::fabs(x) + tol3;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - xm) + 0.5 * (b - a) <= tol2) {
            xmin = x;
            return;
        }
        // The default step goes into the larger part: on [0, 1], x = 0.382 gives d = 0.382 * 0.618
        // = 0.236, so u = 0.618.
        d = c * ((x < xm ? b : a) - x); // golden section
        if (std::fabs(x - w) >= tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0)
                p = -p;
            else
                q = -q;
            // q is not negative here, and q == 0 fails the first test, so the division is never by
            // zero. The parabola must beat the golden step and land more than tol2 inside the
            // bracket.
            if (std::fabs(p) < std::fabs(q * d) && p > q * (a - x + tol2) && p < q * (b - x - tol2))
                d = p / q;
        }
        if (std::fabs(d) < tol1)
            d = d > 0.0 ? tol1 : -tol1;
        const double u = x + d;
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            // x holds the lowest value, w the next and v the one before; while they still
            // coincide, a worse point must replace the copy.
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    xmin = x;
    errorCode = NOT_CONVERGED;
}

void CRootFinder::FindZeroInRange(double a, double b, const CDoubleFunctor& f, double tol,
                                  double& root, int& errorCode) const {
    double ya = f(a);
    double yb = f(b);
    double c = a;
    double yc = ya;
    for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
        const double e = b - a;
        // Keeps the smaller residual in b, the point returned; c is the bracket's other end.
        if (std::fabs(yc) < std::fabs(yb)) {
            a = b;
            b = c;
            c = a;
            ya = yb;
            yb = yc;
            yc = ya;
        }
        const double tol1 = 2.0 * kTiny * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || yb == 0.0) {
            root = b;
            return;
        }
        double d = xm;
        if (std::fabs(e) >= tol1 && std::fabs(ya) > std::fabs(yb)) {
            const double s = yb / ya;
            double p;
            double q;
            // Two distinct points allow only a secant: x*x - 2 on [1, 2] swaps to b = 1, c = 2,
            // then p / q = 0.5 / 1.5 moves b to 1.333.
            if (a == c) {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            } else {
                q = ya / yc;
                const double r = yb / yc;
                p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
                q = (q - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            else
                p = -p;
            // p is not negative, so q must share xm's sign: the step heads for c, covers under
            // three quarters of the way and is less than half of e.
            if (p < 1.5 * xm * q - 0.5 * std::fabs(tol1 * q) && p < std::fabs(0.5 * e * q))
                d = p / q;
        }
        a = b;
        ya = yb;
        if (std::fabs(d) >= tol1)
            b += d;
        else
            b += d > 0.0 ? tol1 : -tol1;
        yb = f(b);
        // The new b has landed on c's side, so the previous b becomes the other end to keep the
        // sign change enclosed.
        if ((yb > 0.0 && yc > 0.0) || (yb < 0.0 && yc < 0.0)) {
            c = a;
            yc = ya;
        }
    }
    root = b;
    errorCode = NOT_CONVERGED;
}

} // namespace VEXA::QUOR

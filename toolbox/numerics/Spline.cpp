/*
 * Solves for the second derivatives of a cubic spline and evaluates the spline from them.
 * xy_spline runs first; the y2 it fills goes, with the same x and y, to an xy_splint overload or
 * to CSplineCubics::Set, which keeps one set of coefficients per interval. The sweep over many
 * abscissae and CSplineCubics share the interval search and the polynomial arithmetic. Abscissae
 * must be strictly ascending, because interval widths are divisors and the search is a bisection.
 */
#include "toolbox/numerics/Spline.h"

#include "toolbox/numerics/QUORVersion.h"

#include <cmath>

namespace VEXA::QUOR {

namespace {

// A first derivative above this marks a natural end.
constexpr double kNaturalEnd = 9.9e29;
// Values below this are flushed to zero in the sweeps, so that denormals do not spread.
constexpr double kFlush = 1e-35;

double Flush(double value) {
    return std::fabs(value) < kFlush ? 0.0 : value;
}

// Interval [klo, klo + 1] of the table x[0..n-1] for t by bisection: x[klo] <= t < x[klo+1],
// the end intervals for t outside the table.
size_t Locate(const double* x, size_t n, double t) {
    // Needs n >= 2. For x = {0, 1, 2, 3} and t = 1.5, lo/hi go 0/3, 1/3, 1/2 and the result is 1.
    // The two end points are not compared with t, so t below the table gives 0 and t at or above
    // the last point gives n - 2.
    size_t lo = 0;
    size_t hi = n - 1;
    while (hi - lo > 1) {
        const size_t k = (hi + lo) / 2;
        if (x[k] > t)
            hi = k;
        else
            lo = k;
    }
    return lo;
}

// The interval for t starting from the interval of the previous abscissa: one step to a
// neighbour, a bisection when that is not enough.
size_t Follow(const double* x, size_t n, double t, size_t lo) {
    // lo + 2 < n holds while there is another interval to the right: with n = 4 the last one is 2.
    // Beyond either end lo stays put.
    if (t >= x[lo + 1] && lo + 2 < n) {
        ++lo;
        if (t >= x[lo + 1] && lo + 2 < n)
            lo = Locate(x, n, t);
    } else if (t < x[lo] && lo > 0) {
        --lo;
        if (t < x[lo] && lo > 0)
            lo = Locate(x, n, t);
    }
    return lo;
}

// The cubic of one interval in powers of u = t - x[lo]. Local powers keep the precision
// that powers of the absolute abscissa lose on a mass axis (t in the thousands, short
// intervals).
struct IntervalCubic {
    // Not a valid interval index, so the first abscissa of a sweep triggers Set.
    size_t lo = static_cast<size_t>(-1);
    double origin = 0.0, c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;

    // With h = 2, y from 1 to 5 and y2 from 0 to 6: c0 = 1, c1 = 2 - 2 = 0, c2 = 0, c3 = 6 / 12 =
    // 0.5, and at u = 2 the cubic gives 1 + 0.5 * 8 = 5 again.
    void Set(const double* x, const double* y, const double* y2, size_t k) {
        lo = k;
        const double h = x[k + 1] - x[k];
        origin = x[k];
        c0 = y[k];
        c1 = (y[k + 1] - y[k]) / h - h * (2.0 * y2[k] + y2[k + 1]) / 6.0;
        c2 = y2[k] / 2.0;
        c3 = (y2[k + 1] - y2[k]) / (6.0 * h);
    }
    double operator()(double t) const { return Value(origin, c0, c1, c2, c3, t); }
    // Static, so that CSplineCubics evaluates its stored coefficients with the same arithmetic;
    // another grouping of the terms could round differently.
    static double Value(double origin, double c0, double c1, double c2, double c3, double t) {
        const double u = t - origin;
        return c0 + u * (c1 + u * (c2 + c3 * u));
    }
};

// Checks the table shared by every evaluation: 1 when usable, else the code.
int CheckTable(const std::vector<double>& xa, const std::vector<double>& ya,
               const std::vector<double>& y2a) {
    if (xa.size() < 2) {
        CQUORError::Log(7, "CSpline::xy_splint, %d points are too few for a spline",
                        static_cast<int>(xa.size()));
        return CSpline::TOO_FEW_POINTS;
    }
    if (ya.size() < xa.size() || y2a.size() < xa.size()) {
        CQUORError::Log(
            7, "CSpline::xy_splint, x.size() = %d, y.size() = %d, y2.size() = %d differ",
            static_cast<int>(xa.size()), static_cast<int>(ya.size()), static_cast<int>(y2a.size()));
        return CSpline::SIZE_MISMATCH;
    }
    return CQUORError::OK;
}

} // namespace

// Until the back substitution, y2 holds elimination factors and u the reduced right-hand sides.
// For x = {0, 1, 2}, y = {0, 1, 0} and natural ends: sig = 0.5, p = 2, u[1] = -3, and y2 ends as
// {0, -3, 0}. Entries of a longer y2 beyond n stay as they were.
int CSpline::xy_spline(const std::vector<double>& x, const std::vector<double>& y, double yp1,
                       double ypn, std::vector<double>& y2) {
    const size_t n = x.size();
    if (n < 2) {
        CQUORError::Log(7, "CSpline::xy_spline, %d points are too few for a spline",
                        static_cast<int>(n));
        return TOO_FEW_POINTS;
    }
    if (y.size() < n) {
        CQUORError::Log(7, "CSpline::xy_spline, x.size() = %d > y.size() = %d", static_cast<int>(n),
                        static_cast<int>(y.size()));
        return SIZE_MISMATCH;
    }
    if (y2.size() < n)
        y2.resize(n, 0.0);
    std::vector<double> u(n, 0.0);

    if (yp1 > kNaturalEnd) {
        y2[0] = 0.0;
        u[0] = 0.0;
    } else {
        const double h = x[1] - x[0];
        y2[0] = -0.5;
        u[0] = (3.0 / h) * ((y[1] - y[0]) / h - yp1);
    }
    // Forward elimination of the tridiagonal system.
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        // With ascending x, sig lies between 0 and 1 and the previous factor above -1, so p stays
        // above 1 and no pivoting is needed.
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double slopeChange =
            (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = Flush((6.0 * slopeChange / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p);
    }
    // For a natural end both stay 0, which makes the last second derivative 0.
    double qn = 0.0;
    double un = 0.0;
    if (!(ypn > kNaturalEnd)) {
        const double h = x[n - 1] - x[n - 2];
        qn = 0.5;
        un = (3.0 / h) * (ypn - (y[n - 1] - y[n - 2]) / h);
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    // Runs from n - 2 down to 0. On the right, y2[k] is still the factor and y2[k + 1] already the
    // result.
    for (size_t k = n - 1; k-- > 0;)
        y2[k] = Flush(y2[k] * y2[k + 1] + u[k]);
    return CQUORError::OK;
}

// Weighs the two ends by A and B, with A + B = 1, instead of using IntervalCubic, so the last bits
// may differ from the sweep. *y is written on success alone, and an empty table is an error here.
int CSpline::xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                       const std::vector<double>& y2a, double x, double* y) {
    const int check = CheckTable(xa, ya, y2a);
    if (check != CQUORError::OK)
        return check;
    const size_t klo = Locate(xa.data(), xa.size(), x);
    const size_t khi = klo + 1;
    const double h = xa[khi] - xa[klo];
    const double A = (xa[khi] - x) / h;
    const double B = (x - xa[klo]) / h;
    *y = A * ya[klo] + B * ya[khi] +
         ((A * A * A - A) * y2a[klo] + (B * B * B - B) * y2a[khi]) * (h * h) / 6.0;
    return CQUORError::OK;
}

int CSpline::xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                       const std::vector<double>& y2a, const std::vector<double>& x,
                       std::vector<double>& values) {
    values.resize(x.size());
    if (xa.empty() || ya.empty() || y2a.empty() || x.empty())
        return CQUORError::OK;
    return xy_splint(xa, ya, y2a, x.data(), values.data(), static_cast<int>(x.size()));
}

int CSpline::xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                       const std::vector<double>& y2a, const double* x, double* values, int count) {
    // Tested before CheckTable: an empty table or count returns OK and leaves values untouched,
    // while a one-point table gives TOO_FEW_POINTS.
    if (xa.empty() || ya.empty() || y2a.empty() || count <= 0)
        return CQUORError::OK;
    const int check = CheckTable(xa, ya, y2a);
    if (check != CQUORError::OK)
        return check;
    const size_t n = xa.size();
    const double* xt = xa.data();
    IntervalCubic cubic;
    size_t lo = Locate(xt, n, x[0]);
    for (int i = 0; i < count; ++i) {
        lo = Follow(xt, n, x[i], lo);
        // Successive abscissae in one interval reuse the coefficients, which saves the divisions
        // in Set.
        if (lo != cubic.lo)
            cubic.Set(xt, ya.data(), y2a.data(), lo);
        values[i] = cubic(x[i]);
    }
    return CQUORError::OK;
}

// ---- CSplineCubics ----

int CSplineCubics::Set(const std::vector<double>& xa, const std::vector<double>& ya,
                       const std::vector<double>& y2a) {
    // Cleared before the check, so a refused table leaves Empty() true rather than the old cubics.
    m_x.clear();
    m_cubics.clear();
    const int check = CheckTable(xa, ya, y2a);
    if (check != CQUORError::OK)
        return check;
    const size_t n = xa.size();
    m_x.assign(xa.begin(), xa.end());
    m_cubics.reserve(n - 1);
    IntervalCubic cubic;
    for (size_t k = 0; k + 1 < n; ++k) {
        cubic.Set(xa.data(), ya.data(), y2a.data(), k);
        m_cubics.push_back({cubic.origin, cubic.c0, cubic.c1, cubic.c2, cubic.c3});
    }
    return CQUORError::OK;
}

// Also true when there are no cubics.
bool CSplineCubics::Finite() const {
    for (const SCubic& c : m_cubics)
        if (!std::isfinite(c.origin) || !std::isfinite(c.c0) || !std::isfinite(c.c1) ||
            !std::isfinite(c.c2) || !std::isfinite(c.c3))
            return false;
    return true;
}

double CSplineCubics::operator()(double x) const {
    if (m_cubics.empty())
        return 0.0;
    const SCubic& c = m_cubics[Locate(m_x.data(), m_x.size(), x)];
    return IntervalCubic::Value(c.origin, c.c0, c.c1, c.c2, c.c3, x);
}

// Without cubics values is left as it is, whereas operator() returns 0.0.
void CSplineCubics::Evaluate(const double* x, double* values, size_t count) const {
    if (m_cubics.empty() || count == 0)
        return;
    const size_t n = m_x.size();
    size_t lo = Locate(m_x.data(), n, x[0]);
    for (size_t i = 0; i < count; ++i) {
        lo = Follow(m_x.data(), n, x[i], lo);
        const SCubic& c = m_cubics[lo];
        values[i] = IntervalCubic::Value(c.origin, c.c0, c.c1, c.c2, c.c3, x[i]);
    }
}

} // namespace VEXA::QUOR

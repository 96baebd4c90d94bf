#include "toolbox/numerics/Integration.h"

#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>
#include <vector>

namespace VEXA::QUOR {

namespace {

// The divided differences f[x_j, ..., x_{j+order}] of every order up to 4 over n points,
// by the recurrence f[x_j..x_{j+L}] = (f[x_{j+1}..x_{j+L}] - f[x_j..x_{j+L-1}]) / (x_{j+L} - x_j).
// An entry depends only on its first node and its order, so the windows of neighbouring
// intervals share them instead of each working out its own triangle.
class CDividedDifferences {
public:
    CDividedDifferences(const double* x, const double* y, size_t n, int orders) : m_y(y), m_n(n) {
        m_table.resize(static_cast<size_t>(orders) * n);
        const double* lower = y;
        for (int level = 1; level <= orders && static_cast<size_t>(level) < n; ++level) {
            double* row = &m_table[static_cast<size_t>(level - 1) * n];
            for (size_t j = 0; j + level < n; ++j)
                row[j] = (lower[j + 1] - lower[j]) / (x[j + level] - x[j]);
            lower = row;
        }
    }
    double operator()(size_t j, int order) const {
        return order == 0 ? m_y[j] : m_table[static_cast<size_t>(order - 1) * m_n + j];
    }

private:
    const double* m_y;
    size_t m_n;
    std::vector<double> m_table;
};

// Integral over [0, h] of (u - r0)(u - r1)(u - r2)(u - r3): the nodal polynomial of a
// cubic, whose product with the fourth divided difference is the cubic's error.
double NodalIntegral(const double r[4], double h) {
    const double e1 = r[0] + r[1] + r[2] + r[3];
    const double e2 =
        r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
    const double e3 =
        r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3];
    const double e4 = r[0] * r[1] * r[2] * r[3];
    return h * (e4 + h * (-e3 / 2.0 + h * (e2 / 3.0 + h * (-e1 / 4.0 + h / 5.0))));
}

} // namespace

int CIntegration::discr_integrate(const double* x, const double* y, unsigned int count,
                                  double& integral, double& error) {
    integral = 0.0;
    error = 0.0;
    if (count < 4) {
        CQUORError::Log(7, "CIntegration::discr_integrate, %d points, at least 4 are required",
                        static_cast<int>(count));
        return TOO_FEW_POINTS;
    }
    const size_t n = count;
    const double direction = x[1] - x[0];
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!((x[i + 1] - x[i]) * direction > 0.0)) {
            CQUORError::Log(7,
                            "CIntegration::discr_integrate, abscissae not strictly monotonic at %d",
                            static_cast<int>(i));
            return NOT_MONOTONIC;
        }
    }

    const CDividedDifferences divided(x, y, n, n >= 5 ? 4 : 3);
    // Each interval [x_i, x_i+1] is integrated over the cubic through the four points
    // around it (the first four for the first interval, the last four for the last):
    // the trapezoid corrected by the second and third divided differences.
    double sum = 0.0;
    double errorSum = 0.0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double h = x[i + 1] - x[i];
        const double h3 = h * h * h;
        double cubicIntegral = h * (y[i] + y[i + 1]) / 2.0;
        size_t start; // first node of the cubic
        if (i == 0) {
            start = 0;
            const double next = x[2] - x[1];
            cubicIntegral +=
                -h3 / 6.0 * divided(0, 2) + divided(0, 3) * h3 * (h + 2.0 * next) / 12.0;
        } else if (i == n - 2) {
            start = n - 4;
            const double previous = x[n - 2] - x[n - 3];
            cubicIntegral += -h3 / 6.0 * divided(n - 3, 2) -
                             divided(n - 4, 3) * h3 * (h + 2.0 * previous) / 12.0;
        } else {
            start = i - 1;
            const double previous = x[i] - x[i - 1];
            const double next = x[i + 2] - x[i + 1];
            cubicIntegral += -h3 / 12.0 * (divided(i - 1, 2) + divided(i, 2)) +
                             h3 / 12.0 * (next - previous) * divided(i - 1, 3);
        }
        sum += cubicIntegral;

        // Error of the cubic: its nodal polynomial times the fourth divided difference,
        // taken as the mean of the five-point windows that hold this interval's cubic.
        if (n >= 5) {
            double fourth = 0.0;
            int windows = 0;
            auto addWindow = [&](size_t w) {
                fourth += divided(w, 4);
                ++windows;
            };
            if (i == 0) {
                addWindow(0);
            } else if (i == n - 2) {
                addWindow(n - 5);
            } else {
                if (i >= 2)
                    addWindow(i - 2);
                if (i + 3 < n)
                    addWindow(i - 1);
            }
            const double roots[4] = {x[start] - x[i], x[start + 1] - x[i], x[start + 2] - x[i],
                                     x[start + 3] - x[i]};
            errorSum += fourth / windows * NodalIntegral(roots, h);
        }
    }
    error = errorSum;
    integral = sum + errorSum;
    return CQUORError::OK;
}

int CIntegration::discr_integrate(const std::vector<double>& x, const std::vector<double>& y,
                                  unsigned int first, unsigned int last, double& integral,
                                  double& error) {
    if (x.size() != y.size()) {
        CQUORError::Log(7, "CIntegration::discr_integrate, x.size() = %d != y.size() = %d",
                        static_cast<int>(x.size()), static_cast<int>(y.size()));
        return SIZE_MISMATCH;
    }
    if (first >= x.size() || last >= x.size()) {
        CQUORError::Log(7,
                        "CIntegration::discr_integrate, first = %d or last = %d outside the data",
                        static_cast<int>(first), static_cast<int>(last));
        return OUT_OF_RANGE;
    }
    const size_t lo = std::min(first, last);
    const size_t hi = std::max(first, last);
    const double sign = last < first ? -1.0 : 1.0;
    const double* xs = x.data() + lo;
    const double* ys = y.data() + lo;
    const size_t points = hi - lo + 1;
    error = 0.0;
    switch (points) {
    case 1:
        integral = 0.0;
        return CQUORError::OK;
    case 2:
        integral = sign * (xs[1] - xs[0]) * (ys[0] + ys[1]) / 2.0;
        return CQUORError::OK;
    case 3: {
        const double h0 = xs[1] - xs[0];
        const double h1 = xs[2] - xs[1];
        if (h0 == 0.0 || h1 == 0.0) {
            integral = 0.0;
            return CQUORError::OK;
        }
        // Exact integral of the parabola through the three points, in Newton form.
        const double H = h0 + h1;
        const double d1 = (ys[1] - ys[0]) / h0;
        const double d2 = ((ys[2] - ys[1]) / h1 - d1) / H;
        integral =
            sign * (ys[0] * H + d1 * H * H / 2.0 + d2 * (H * H * H / 3.0 - h0 * H * H / 2.0));
        return CQUORError::OK;
    }
    default: {
        const int code =
            discr_integrate(xs, ys, static_cast<unsigned int>(points), integral, error);
        integral *= sign;
        return code;
    }
    }
}

int CIntegration::discr_integrate(const std::vector<double>& x, const std::vector<double>& y,
                                  unsigned int n, double& integral, double& error) {
    if (n == 0)
        return 0;
    return discr_integrate(x, y, 0u, n - 1, integral, error);
}

int CIntegration::trapez_integrate(const std::vector<double>& y, unsigned int first,
                                   unsigned int last, double& integral, double& error) {
    if (first >= y.size() || last >= y.size()) {
        CQUORError::Log(7,
                        "CIntegration::trapez_integrate, first = %d or last = %d outside the data",
                        static_cast<int>(first), static_cast<int>(last));
        return OUT_OF_RANGE;
    }
    integral = 0.0;
    error = 0.0;
    if (first == last)
        return CQUORError::OK;
    const size_t lo = std::min(first, last);
    const size_t hi = std::max(first, last);
    double sum = (y[lo] + y[hi]) / 2.0;
    for (size_t i = lo + 1; i < hi; ++i)
        sum += y[i];
    integral = last < first ? -sum : sum;
    return CQUORError::OK;
}

} // namespace VEXA::QUOR

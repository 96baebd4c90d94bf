#pragma once
// Natural or clamped cubic splines through tabulated points (x ascending) and their
// evaluation. A first derivative above 9.9e29 at an end makes that end natural (second
// derivative 0). Beyond the table the end interval's cubic continues.

#include "toolbox/numerics/QUORError.h"

#include <cstddef>
#include <vector>

namespace VEXA::QUOR {

class CSpline {
public:
    static constexpr CQUORError::ERRORCODES SIZE_MISMATCH = 2400;  // y or y2 shorter than x
    static constexpr CQUORError::ERRORCODES TOO_FEW_POINTS = 2401; // a spline needs two points

    // Second derivatives y2 of the spline through (x, y); y2 is enlarged to the point
    // count when shorter.
    int xy_spline(const std::vector<double>& x, const std::vector<double>& y, double yp1,
                  double ypn, std::vector<double>& y2);

    // Value at one abscissa.
    int xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                  const std::vector<double>& y2a, double x, double* y);
    // Values at many abscissae (in any order; ascending ones are fastest). values is
    // sized to the abscissae. An empty table computes nothing (values are then zeros).
    int xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                  const std::vector<double>& y2a, const std::vector<double>& x,
                  std::vector<double>& values);
    // The same over count raw abscissae into count raw values.
    int xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                  const std::vector<double>& y2a, const double* x, double* values, int count);
};

// The spline of one table as xy_splint over many abscissae evaluates it, with the cubic of
// every interval prepared once. The interval the sweep takes depends on the abscissa alone,
// so a value here is the sweep's at that abscissa, bit for bit, whatever was evaluated
// before and in whatever order.
class CSplineCubics {
public:
    // The table as xy_splint checks it: 1, or its code (and no cubics).
    int Set(const std::vector<double>& xa, const std::vector<double>& ya,
            const std::vector<double>& y2a);
    bool Empty() const { return m_cubics.empty(); }
    // Every coefficient a finite number.
    bool Finite() const;
    double operator()(double x) const;
    // values[i] at x[i] for i < count, the intervals walked as the sweep walks them.
    void Evaluate(const double* x, double* values, std::size_t count) const;

private:
    struct SCubic {
        double origin, c0, c1, c2, c3;
    };
    std::vector<double> m_x;
    std::vector<SCubic> m_cubics;
};

} // namespace VEXA::QUOR

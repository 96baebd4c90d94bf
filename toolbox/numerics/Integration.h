#pragma once
// Integration of tabulated data: unequal spacing by successive cubics through four
// neighbouring points with an error estimate from the fourth divided differences (the
// four-point method of Gill and Miller, 1972), and a trapezoid sum with unit spacing.
// The peak areas and the area-based centroid use them.

#include "toolbox/numerics/QUORError.h"

#include <vector>

namespace VEXA::QUOR {

class CIntegration {
public:
    static constexpr CQUORError::ERRORCODES SIZE_MISMATCH = 800; // x and y sizes differ
    static constexpr CQUORError::ERRORCODES TOO_FEW_POINTS =
        801; // the cubic method needs four points
    static constexpr CQUORError::ERRORCODES NOT_MONOTONIC = 802; // abscissae not strictly monotonic
    static constexpr CQUORError::ERRORCODES OUT_OF_RANGE = 803;  // an index outside the data

    // Over the first n points; n = 0 returns 0 and writes nothing.
    int discr_integrate(const std::vector<double>& x, const std::vector<double>& y, unsigned int n,
                        double& integral, double& error);
    // Over points first..last; last < first gives the negative integral. One to three
    // points are integrated exactly (0, trapezoid, parabola) with error 0.
    int discr_integrate(const std::vector<double>& x, const std::vector<double>& y,
                        unsigned int first, unsigned int last, double& integral, double& error);
    // Over count points, at least four, abscissae strictly increasing or decreasing. The
    // error estimate is part of the integral and is also returned on its own.
    int discr_integrate(const double* x, const double* y, unsigned int count, double& integral,
                        double& error);

    // y[first]/2 + y[first+1] + ... + y[last-1] + y[last]/2 (unit spacing); error stays 0.
    // last == first gives 0, last < first the negative sum over last..first.
    int trapez_integrate(const std::vector<double>& y, unsigned int first, unsigned int last,
                         double& integral, double& error);
};

} // namespace VEXA::QUOR

#include "toolbox/numerics/FuzzyTools.h"

#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>
#include <cmath>

namespace VEXA::QUOR {

namespace {

// 1/sqrt(2 ln 2): a Gaussian of this sigma per unit of distance is one half at distance 1.
constexpr double kHalfPointToSigma = 0.849321800288019;
// ln 19: the logistic is 0.05 one unit of (m - q) below its midpoint.
constexpr double kLn19 = 2.9444389791664403;

// A Gaussian shoulder of width |edge - half| * kHalfPointToSigma falling away from edge;
// far out (beyond 1000 widths) or with zero width, the linear ramp through 0.5 at the half
// point, which is where exp underflows anyway.
double Shoulder(const CFuzzyTools& tools, double half, double edge, double x) {
    const double sigma = kHalfPointToSigma * std::fabs(edge - half);
    const double delta = std::fabs(x - edge);
    if (sigma < 0.001 * delta || sigma == 0.0)
        return tools.linearRamp(2.0 * half - edge, edge, x);
    return std::exp(-delta * delta / (2.0 * sigma * sigma));
}

} // namespace

double CFuzzyTools::linearRamp(double z, double o, double x) const {
    if (z < o) {
        if (x <= z)
            return 0.0;
        if (x >= o)
            return 1.0;
        return (x - z) / (o - z);
    }
    if (z > o) {
        if (x <= o)
            return 1.0;
        if (x >= z)
            return 0.0;
        return (z - x) / (z - o);
    }
    return 0.5;
}

double CFuzzyTools::linearPlateau(double a, double b, double c, double d, double x) const {
    if (x <= a || x >= d)
        return 0.0;
    if (x >= b && x <= c)
        return 1.0;
    if (x < b)
        return (x - a) / (b - a);
    return (d - x) / (d - c);
}

double CFuzzyTools::gaussianRamp(double h, double f, double x) const {
    const double sigma = kHalfPointToSigma * std::fabs(f - h);
    const double delta = std::fabs(x - f);
    if (sigma < 0.001 * delta || sigma == 0.0)
        return linearRamp(2.0 * h - f, f, x);
    const bool towardsHalf = h < f ? x < f : (h > f ? x > f : false);
    return towardsHalf ? std::exp(-delta * delta / (2.0 * sigma * sigma)) : 1.0;
}

double CFuzzyTools::gaussianPlateau(double lh, double lf, double uf, double uh, double x) const {
    if (x < lf)
        return Shoulder(*this, lh, lf, x);
    if (x <= uf)
        return 1.0;
    return Shoulder(*this, uh, uf, x);
}

double CFuzzyTools::sigmoidRamp(double m, double q, double x) const {
    return 1.0 / (1.0 + std::exp(-kLn19 * (x - m) / (m - q)));
}

double CFuzzyTools::FuzzyAND2(double a, double b, double w) const {
    return w * std::min(a, b) + (1.0 - w) * (a + b) / 2.0;
}

double CFuzzyTools::FuzzyAND3(double a, double b, double c, double w) const {
    return w * std::min({a, b, c}) + (1.0 - w) * (a + b + c) / 3.0;
}

double CFuzzyTools::FuzzyAND4(double a, double b, double c, double d, double w) const {
    return w * std::min({a, b, c, d}) + (1.0 - w) * (a + b + c + d) / 4.0;
}

double CFuzzyTools::FuzzyOR2(double a, double b, double w) const {
    return w * std::max(a, b) + (1.0 - w) * (a + b) / 2.0;
}

double CFuzzyTools::FuzzyOR2w(double a, double wa, double b, double wb, double w) const {
    return w * std::max(a, b) + (1.0 - w) * (a * wa + b * wb) / (wa + wb);
}

double CFuzzyTools::FuzzyOR3(double a, double b, double c, double w) const {
    return w * std::max({a, b, c}) + (1.0 - w) * (a + b + c) / 3.0;
}

double CFuzzyTools::FuzzyOR4(double a, double b, double c, double d, double w) const {
    return w * std::max({a, b, c, d}) + (1.0 - w) * (a + b + c + d) / 4.0;
}

double CFuzzyTools::FuzzyXOR2(double a, double b, double w) const {
    return w * std::fabs(a - b) + (1.0 - w) * (a + b) / 2.0;
}

} // namespace VEXA::QUOR

#include "toolbox/numerics/PeakShapes.h"

#include "toolbox/numerics/ErrorFunction.h"
#include "toolbox/numerics/Functor.h"
#include "toolbox/numerics/QUORVersion.h"
#include "toolbox/numerics/RootFinder.h"

#include <cmath>
#include <ctime>

namespace VEXA::QUOR {

namespace {

constexpr double kInvSqrt2Pi = 0.3989422804014327;
constexpr double kInvSqrt2 = 0.7071067811865475;
constexpr double kSqrt2 = 1.414213562373095;
constexpr double kSqrtPi = 1.772453850905516;

// The x-independent quantities of one EMG.
struct EmgShape {
    double halfAreaOverTau;
    double invTau;
    double invSigma;
    double sigmaOverTau;
    double exponentAtCentre; // sigma^2 / (2 tau^2)
};

EmgShape MakeEmgShape(double sigma, double tau, double area) {
    return {0.5 * area / tau, 1.0 / tau, 1.0 / sigma, sigma / tau,
            sigma * sigma / (2.0 * tau * tau)};
}

// A/(2 tau) exp(sigma^2/(2 tau^2) - d/tau) erfc(-w), w = (d/sigma - sigma/tau)/sqrt(2).
// Left of w = 0 the product exp(...)*erfc(-w) is taken in its scaled form
// exp(-d^2/(2 sigma^2)) * erfcx(-w): for tau much smaller than sigma the two factors
// are of order e^200 and e^-200, which overflow and underflow, while the scaled form is
// exact. Points are cut to 0 only where the value is negligible against the peak
// (beyond about 15 decay lengths, or more than sqrt(50) sigma away on the left).
// Returns 0 for a value that is not finite; cut tells whether the point was cut off.
inline double EmgAt(double d, const EmgShape& s, bool& cut) {
    cut = false;
    const double e = s.exponentAtCentre - d * s.invTau;
    if (e <= -15.0) {
        cut = true;
        return 0.0;
    }
    const double z = d * s.invSigma;
    const double w = (z - s.sigmaOverTau) * kInvSqrt2;
    double value;
    if (w < 0.0) {
        if (w < -5.0 && z * z >= 50.0) {
            cut = true;
            return 0.0;
        }
        value = s.halfAreaOverTau * std::exp(-0.5 * z * z) * myerfcx(-w);
    } else {
        double f = w > 5.0 ? 2.0 : 1.0 + myerf(w);
        if (!std::isfinite(f))
            f = w >= 0.0 ? 2.0 : 0.0;
        value = s.halfAreaOverTau * std::exp(e) * f;
    }
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

CSpectrumFunction::CSpectrumFunction() : m_random(static_cast<unsigned>(std::time(nullptr))) {}

CSpectrumFunction::CSpectrumFunction(unsigned seed) : m_random(seed) {}

double CSpectrumFunction::Gaussian(double x, double x0, double sigma, double H, int mode) const {
    const double z = (x - x0) / sigma;
    if (mode == 1 && std::fabs(z) > 7.0)
        return 0.0;
    return H * std::exp(-0.5 * z * z);
}

namespace {

// Below this exponent exp gives exactly 0 (its result would lie under half the smallest
// subnormal number, e^-745.13).
constexpr double kExpUnderflow = -746.0;

// The array forms of both Gaussians: prefactor and 1/sigma once, then the mode's rule.
// Returns false for a mode that has no rule (the caller decides what that means).
bool GaussianArray(const double* x, double* y, int count, double x0, double sigma, double prefactor,
                   bool add, int mode) {
    const double invSigma = 1.0 / sigma;
    if (mode == 0) {
        // No cut-off; where the exponential underflows its value 0 is taken without calling
        // exp, whose underflow path is slow.
        for (int i = 0; i < count; ++i) {
            const double z = (x[i] - x0) * invSigma;
            const double exponent = -0.5 * z * z;
            const double v = prefactor * (exponent < kExpUnderflow ? 0.0 : std::exp(exponent));
            y[i] = add ? y[i] + v : v;
        }
        return true;
    }
    if (mode != 1)
        return false;
    if (add) {
        // Ascending abscissae: skip the left tail, stop at the right one.
        for (int i = 0; i < count; ++i) {
            const double z = (x[i] - x0) * invSigma;
            if (z <= -7.0)
                continue;
            if (z >= 7.0)
                break;
            y[i] += prefactor * std::exp(-0.5 * z * z);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const double z = (x[i] - x0) * invSigma;
            y[i] = std::fabs(z) > 7.0 ? 0.0 : prefactor * std::exp(-0.5 * z * z);
        }
    }
    return true;
}

} // namespace

void CSpectrumFunction::Gaussian(const double* x, double* y, int count, double x0, double sigma,
                                 double H, bool add, int mode) const {
    GaussianArray(x, y, count, x0, sigma, H, add, mode); // other modes leave y as it is
}

double CSpectrumFunction::NormGaussian(double x, double x0, double sigma, double A,
                                       int /*mode*/) const {
    const double z = (x - x0) / sigma;
    return A * (1.0 / sigma) * kInvSqrt2Pi * std::exp(-0.5 * z * z);
}

void CSpectrumFunction::NormGaussian(const double* x, double* y, int count, double x0, double sigma,
                                     double A, bool add, int mode) const {
    const double prefactor = A * (1.0 / sigma) * kInvSqrt2Pi;
    if (!GaussianArray(x, y, count, x0, sigma, prefactor, add, mode))
        GaussianArray(x, y, count, x0, sigma, prefactor, add, 0);
}

double CSpectrumFunction::EMGaussian(double x, double x0, double sigma, double tau, double A,
                                     int /*mode*/) const {
    if (sigma * 1e-6 > tau)
        return NormGaussian(x, x0, sigma, A, 0);
    bool cut;
    return EmgAt(x - x0, MakeEmgShape(sigma, tau, A), cut);
}

void CSpectrumFunction::EMGaussian(const double* x, double* y, int count, double x0, double sigma,
                                   double tau, double A, bool add, int /*mode*/) const {
    if (sigma * 1e-6 > tau) {
        NormGaussian(x, y, count, x0, sigma, A, add, 0);
        return;
    }
    const EmgShape shape = MakeEmgShape(sigma, tau, A);
    bool cut;
    for (int i = 0; i < count; ++i) {
        const double v = EmgAt(x[i] - x0, shape, cut);
        if (add)
            y[i] += v;
        else
            y[i] = v;
    }
}

double CSpectrumFunction::EMG_hfunc1(double x, double x0, double sigma, double tau) const {
    // d/dx EMG = 0  <=>  sigma sqrt(pi) exp(u^2) erfc(u) = tau sqrt(2). The scaled
    // complement keeps this finite where exp(u^2) overflows and erfc(u) underflows.
    const double u = ((x0 - x) * tau + sigma * sigma) / (sigma * tau * kSqrt2);
    return tau * kSqrt2 - sigma * kSqrtPi * myerfcx(u);
}

void CSpectrumFunction::EMGMaximum(double& position, double& height, double x0, double sigma,
                                   double tau, double A) {
    m_errorCode = CQUORError::OK;
    if (!std::isfinite(x0) || !std::isfinite(sigma) || !std::isfinite(tau) || !std::isfinite(A) ||
        !(sigma > 0.0)) {
        m_errorCode = EMG_MAXIMUM_NOT_FOUND;
        return;
    }
    if (sigma * 1e-6 > tau) {
        position = x0;
        height = NormGaussian(x0, x0, sigma, A, 0);
        return;
    }

    // Bracket: the maximum lies right of the centre, within x0 + tau, x0 + 2 tau, ...
    double a = x0;
    double fa = EMG_hfunc1(a, x0, sigma, tau);
    double b = x0 + tau;
    double fb = EMG_hfunc1(b, x0, sigma, tau);
    for (double u = 2.0; fb > 0.0; u *= 2.0) {
        if (u >= 100.0) {
            m_errorCode = EMG_MAXIMUM_NOT_FOUND;
            return;
        }
        b = x0 + u * tau;
        fb = EMG_hfunc1(b, x0, sigma, tau);
    }
    if (std::isnan(fa) || std::isnan(fb)) {
        m_errorCode = EMG_MAXIMUM_NOT_FOUND;
        return;
    }

    // Brent's zero finder with a fixed absolute tolerance. The iteration bound ends the
    // search where the tolerance is finer than the spacing of doubles (a centre far from
    // 0): there the steps no longer move the iterate.
    constexpr double tol = 5e-5;
    constexpr int maxIterations = 1000;
    double c = b;
    double fc = fb;
    double d = 0.0;
    double e = 0.0;
    bool found = false;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol || fb == 0.0) {
            found = true;
            break;
        }
        if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p;
            double q;
            if (a == c) {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            } else {
                q = fa / fc;
                const double r = fb / fc;
                p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
                q = (q - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            p = std::fabs(p);
            const double min1 = 3.0 * xm * q - std::fabs(tol * q);
            const double min2 = std::fabs(e * q);
            if (2.0 * p < (min1 < min2 ? min1 : min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        if (std::fabs(d) > tol)
            b += d;
        else
            b += d >= 0.0 ? tol : -tol;
        fb = EMG_hfunc1(b, x0, sigma, tau);
        if (std::isnan(fb))
            break;
    }
    if (!found) {
        m_errorCode = EMG_MAXIMUM_NOT_FOUND;
        return;
    }
    position = b;
    height = EMGaussian(b, x0, sigma, tau, A, 0);
    CQUORError::Log(5, "EMGMaximum new_step %f t, tr %f %f sigma, tau %f %f", position, height, x0,
                    sigma, tau);
}

void CSpectrumFunction::EMGCharacteristics(double& position, double& height, double& fwhm,
                                           double x0, double sigma, double tau, double A) {
    EMGMaximum(position, height, x0, sigma, tau, A);
    if (m_errorCode != CQUORError::OK) {
        CQUORError::Log(
            5, "CSpectrumFunction::EMGCharacteristics: maximum of EMG can not be determined");
        return;
    }
    if (!(height > 0.0) || !std::isfinite(height)) {
        m_errorCode = EMG_WIDTH_NOT_FOUND;
        return;
    }
    const CEMGFwhmFunctor halfHeight(x0, sigma, tau, A, height);
    const CRootFinder finder;
    int status = CQUORError::OK;
    double left = 0.0;
    double right = 0.0;
    finder.FindZeroInRange(x0 - 5.0 * sigma, position, halfHeight, 1e-6, left, status);
    finder.FindZeroInRange(position, position + 10.0 * (sigma + tau), halfHeight, 1e-6, right,
                           status);
    if (status != CQUORError::OK) {
        m_errorCode = EMG_WIDTH_NOT_FOUND;
        return;
    }
    fwhm = right - left;
    CQUORError::Log(5, "CSpectrumFunction::EMGCharacteristics, maximum %f@%f, fwhm %f", position,
                    height, fwhm);
}

void CSpectrumFunction::GenTestData(std::vector<double>& x, std::vector<double>& y, int kind) {
    constexpr int count = 100000;
    x.resize(count);
    y.assign(count, 0.0);
    double value = 500.0;
    for (int i = 0; i < count; ++i) {
        x[i] = value;
        value += 0.02;
    }
    if (kind == 1)
        Gaussian(x.data(), y.data(), count, 1250.0, 0.05, 1000.0, false, 0);
    NoiseToData(y, 10.0, 0.1, 0.0);
}

double CSpectrumFunction::SqrtNoise(double value, double scale) {
    // Counting noise has no meaning below zero: a negative value gets none.
    return value + NormalRandom() * std::sqrt((value > 0.0 ? value : 0.0) / std::fabs(scale));
}

void CSpectrumFunction::NoiseToData(std::vector<double>& data, double constantSigma,
                                    double relativeSigma, double sqrtScale) {
    if (sqrtScale > 0.0)
        for (double& v : data)
            v = SqrtNoise(v, sqrtScale);
    if (constantSigma > 0.0)
        for (double& v : data)
            v = ConstNoise(v, constantSigma);
    if (relativeSigma > 0.0)
        for (double& v : data)
            v = LinearNoise(v, relativeSigma);
}

double CSpectrumFunction::NormalRandom() {
    double xi;
    double eta;
    double s;
    do {
        xi = 2.0 * UniformRandom() - 1.0;
        eta = 2.0 * UniformRandom() - 1.0;
        s = xi * xi + eta * eta;
    } while (s >= 1.0 || s == 0.0);
    return xi * std::sqrt(-2.0 * std::log(s) / s);
}

} // namespace VEXA::QUOR

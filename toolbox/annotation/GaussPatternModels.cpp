#include "toolbox/annotation/GaussPatternModels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "toolbox/numerics/ErrorFunction.h"

namespace VEXA::QUOR {

namespace {

// Half width of the window in which a Gaussian peak is evaluated, in sigmas.
constexpr double kWindow = 6.0;
// Denominators of the amplitude fits at or below this count as zero.
constexpr double kTinyDenominator = 1e-100;

double Amplitude(double numerator, double denominator) {
    return std::fabs(denominator) > kTinyDenominator ? numerator / denominator : 0.0;
}

// No value in v[from, to) is an infinity or NaN (all exponent bits set).
bool AllFinite(const double* v, int from, int to) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000u;
    bool bad = false;
    for (int j = from; j < to; ++j)
        bad |= (std::bit_cast<std::uint64_t>(v[j]) & kExponent) == kExponent;
    return !bad;
}

// Peaks the model can evaluate: no more than the pattern has intensities for.
int PeakCount(const tagPatternSegment& s) {
    return std::max(0, std::min(s.nPeaks, static_cast<int>(s.patternIntensities.size())));
}

// Visits every point inside the window of every pattern peak, peak by peak; centre(k)
// gives the centre of peak k, contribute(k, j, d, t) receives the point j with its
// distance d from the centre and t = |d| / sigma.
template <class Centre, class Contribute>
void ScanWindows(const tagPatternSegment& s, double sigma, Centre centre, Contribute contribute) {
    const double* x = s.axis;
    const int peaks = PeakCount(s);
    int marker = 0;
    for (int k = 0; k < peaks; ++k) {
        const double c = centre(k);
        for (int j = marker; j < s.nPoints; ++j) {
            const double d = x[j] - c;
            const double t = std::fabs(d) / sigma;
            if (t < kWindow)
                contribute(k, j, d, t);
            else if (x[j] > c)
                break;
            else
                marker = j;
        }
        if (k + 1 < peaks)
            marker = s.NextMarker(marker, k, centre(k + 1), sigma);
    }
}

// The pattern's Gaussian lines at position (the first line's) and width sigma summed into
// f, with their derivatives by position (dp) and width (dw); when w is given, the first
// line's window weighs 4 (it starts at 1 everywhere).
void SumGaussianLines(const tagPatternSegment& s, double position, double sigma, double* f, double* dp, double* dw,
                      double* w) {
    const int n = s.nPoints;
    std::fill(f, f + n, 0.0);
    std::fill(dp, dp + n, 0.0);
    std::fill(dw, dw + n, 0.0);
    if (w)
        std::fill(w, w + n, 1.0);
    const double* p = s.relativePositions;
    const double* b = s.patternIntensities.data();
    ScanWindows(
        s, sigma, [&](int k) { return position + p[k]; },
        [&](int k, int j, double d, double t) {
            const double g = b[k] * std::exp(-t * t / 2.0);
            f[j] += g;
            dp[j] += g * (d / sigma);
            dw[j] += g * t * t;
            if (w && k == 0)
                w[j] = 4.0;
        });
}

} // namespace

int tagPatternSegment::NextMarker(int marker, int k, double nextCentre, double sigma) const {
    if (nPoints <= 0)
        return 0;
    int next = marker + static_cast<int>(std::trunc(relativePositions[k + 1] - relativePositions[k] - 1.5));
    next = std::clamp(next, 0, nPoints - 1);
    // The jump assumes the first window began inside the segment and that the next peak
    // lies one pattern spacing further; where it does not, step back to the window edge.
    while (next > 0 && !(axis[next] < nextCentre && std::fabs(axis[next] - nextCentre) / sigma >= kWindow))
        --next;
    return next;
}

void CGaussPatternV3::ValuesDerivatives(NLFITPAR* fit) {
    double* a = fit->parameters;
    const int n = m_seg.nPoints;
    double* f = m_f.data();
    double* dp = m_dPosition.data();
    double* dw = m_dWidth.data();
    double* w = m_w.data();
    SumGaussianLines(m_seg, a[0], a[1], f, dp, dw, w);

    const double* y = m_seg.intensities;
    double numerator = 0.0, denominator = 0.0;
    for (int j = 0; j < n; ++j) {
        numerator += w[j] * f[j] * y[j];
        denominator += w[j] * f[j] * f[j];
    }
    const double amplitude = Amplitude(numerator, denominator);
    a[2] = 0.0;
    a[3] = amplitude;
    double* values = fit->values;
    double* derivatives = fit->derivatives;
    for (int j = 0; j < n; ++j) {
        values[j] = amplitude * f[j];
        derivatives[2 * j] = dp[j];
        derivatives[2 * j + 1] = dw[j];
    }
}

void CGaussPatternV1::ValuesDerivatives(NLFITPAR* fit) {
    double* a = fit->parameters;
    const int n = m_seg.nPoints;
    double* f = m_f.data();
    double* dp = m_dPosition.data();
    double* dw = m_dWidth.data();
    SumGaussianLines(m_seg, a[0], a[1], f, dp, dw, nullptr);

    const double* y = m_seg.intensities;
    double s1 = 0.0, s2 = 0.0, sy = 0.0, sfy = 0.0;
    for (int j = 0; j < n; ++j) {
        s1 += f[j];
        s2 += f[j] * f[j];
        sy += y[j];
        sfy += f[j] * y[j];
    }
    const double determinant = n * s2 - s1 * s1;
    double offset = 0.0, amplitude = 0.0;
    if (determinant != 0.0) {
        offset = (s2 * sy - s1 * sfy) / determinant;
        amplitude = (n * sfy - s1 * sy) / determinant;
    } else if (n > 0) {
        // The pattern is constant over the segment (or absent): only the offset is
        // determined, as the mean of the data.
        offset = sy / n;
    }
    a[2] = offset;
    a[3] = amplitude;
    double* values = fit->values;
    double* derivatives = fit->derivatives;
    for (int j = 0; j < n; ++j) {
        values[j] = amplitude * f[j] + offset;
        derivatives[2 * j] = dp[j];
        derivatives[2 * j + 1] = dw[j];
    }
}

void CTraplinGaussPatternV2::ValuesDerivatives(NLFITPAR* fit) {
    constexpr double kShift = 0.001;
    constexpr double kWiden = 1.001;
    double* a = fit->parameters;
    const int n = m_seg.nPoints;
    double* f0 = m_f0.data();
    double* f1 = m_f1.data();
    double* f2 = m_f2.data();
    double* f3 = m_f3.data();
    std::fill(f0, f0 + n, 0.0);
    std::fill(f1, f1 + n, 0.0);
    std::fill(f2, f2 + n, 0.0);
    std::fill(f3, f3 + n, 0.0);

    const double group = a[0];
    const double sigma = a[1];
    const double first = a[2];
    const double* p = m_seg.relativePositions;
    const double* b = m_seg.patternIntensities.data();
    const double inverseWidened = 1.0 / (kWiden * sigma);
    ScanWindows(
        m_seg, sigma, [&](int k) { return (k == 0 ? first : group) + p[k]; },
        [&](int k, int j, double d, double t) {
            const double height = b[k] / sigma;
            const double base = height * std::exp(-t * t / 2.0);
            const double ds = (d - kShift) / sigma; // centre moved up by kShift
            const double shifted = height * std::exp(-ds * ds / 2.0);
            const double s2 = std::fabs(d) * inverseWidened;
            f0[j] += base;
            f1[j] += k >= 1 ? shifted : base;
            f2[j] += height * std::exp(-s2 * s2 / 2.0);
            f3[j] += k == 0 ? shifted : base;
        });

    const double* y = m_seg.intensities;
    double num[4] = {}, den[4] = {};
    for (int j = 0; j < n; ++j) {
        num[0] += f0[j] * y[j];
        den[0] += f0[j] * f0[j];
        num[1] += f1[j] * y[j];
        den[1] += f1[j] * f1[j];
        num[2] += f2[j] * y[j];
        den[2] += f2[j] * f2[j];
        num[3] += f3[j] * y[j];
        den[3] += f3[j] * f3[j];
    }
    double amplitude[4];
    for (int m = 0; m < 4; ++m)
        amplitude[m] = Amplitude(num[m], den[m]);
    a[3] = 0.0;
    a[4] = amplitude[0];
    double* values = fit->values;
    double* derivatives = fit->derivatives;
    for (int j = 0; j < n; ++j) {
        const double v = amplitude[0] * f0[j];
        values[j] = v;
        derivatives[3 * j] = (amplitude[1] * f1[j] - v) * 1000.0;
        derivatives[3 * j + 1] = (amplitude[2] * f2[j] - v) * 1000.0;
        derivatives[3 * j + 2] = (amplitude[3] * f3[j] - v) * 1000.0;
    }
}

CExpModGaussPatternV3::CExpModGaussPatternV3(int nPeaks, int nPoints, const double* axis,
                                             const double* intensities, const double* relativePositions,
                                             const std::vector<double>& patternIntensities,
                                             std::vector<double>& positionDerivatives, std::vector<double>& values,
                                             std::vector<double>& tailDerivatives,
                                             std::vector<double>& widthDerivatives)
    : m_seg{nPeaks, nPoints, axis, intensities, relativePositions, patternIntensities}, m_D(positionDerivatives),
      m_F(values), m_T(tailDerivatives), m_S(widthDerivatives),
      // Written so that a NaN on the axis counts as a fall.
      m_axisRises(nPoints <= 1 || (axis != nullptr &&
                  std::adjacent_find(axis, axis + nPoints, [](double l, double r) { return !(l <= r); }) ==
                      axis + nPoints)) {}

void CExpModGaussPatternV3::ValuesDerivatives(NLFITPAR* fit) {
    static const double kSqrt2 = std::sqrt(2.0);
    static const double kSqrtPi = std::sqrt(M_PI);
    static const double kSqrt2OverPi = std::sqrt(2.0 / M_PI);
    double* a = fit->parameters;
    const int n = std::max(m_seg.nPoints, 0);
    double* D = m_D.data();
    double* F = m_F.data();
    double* T = m_T.data();
    double* S = m_S.data();

    const double position = a[0];
    const double sigma = a[1];
    const double tau = std::max(a[2], 0.01 * sigma);
    const double sigma2 = sigma * sigma;
    const double tau2 = tau * tau;
    const double zOffset = sigma2 / (2.0 * tau2);
    const double uOffset = sigma / tau;
    const double fScale = 1.0 / (2.0 * tau);
    const double tScale = 1.0 / (2.0 * tau2 * tau);
    const double sScale = 1.0 / (2.0 * kSqrtPi * tau2 * tau * sigma2);
    const double dScale = 1.0 / (2.0 * kSqrtPi * tau2 * sigma);
    const double* p = m_seg.relativePositions;
    const double* b = m_seg.patternIntensities.data();
    const double* x = m_seg.axis;
    const int peaks = PeakCount(m_seg);

    // The scan and the bisections below share these, so both see the same bits.
    auto zOf = [&](double d) { return zOffset - d / tau; };
    auto uOf = [&](double d) { return (d / sigma - uOffset) / kSqrt2; };
    auto eOf = [&](double d) { return -d * d / (2.0 * sigma2); };
    // With a rising axis and positive widths, d, u and (left of the line) e only grow along
    // the segment and z only falls: the points left of a line where every term is zero
    // (phi 0 and exp(e) below 2^-1074) lead the segment, and the tail cut comes once after
    // them. Both ends of what a line touches are then found by bisection instead of
    // stepping over every point of the segment for every line.
    const bool bisect = m_axisRises && sigma > 0.0 && tau > 0.0;
    auto firstTrue = [](int from, int to, auto predicate) {
        while (from < to) {
            const int mid = from + (to - from) / 2;
            if (predicate(mid))
                to = mid;
            else
                from = mid + 1;
        }
        return from;
    };
    // F, D, S and T hold sums on [lo, hi) and are zeros everywhere else.
    int lo = 0, hi = n;
    if (bisect) {
        hi = 0;
    } else {
        std::fill(D, D + n, 0.0);
        std::fill(F, F + n, 0.0);
        std::fill(T, T + n, 0.0);
        std::fill(S, S + n, 0.0);
    }
    auto clear = [&](int from, int to) {
        std::fill(D + from, D + to, 0.0);
        std::fill(F + from, F + to, 0.0);
        std::fill(T + from, T + to, 0.0);
        std::fill(S + from, S + to, 0.0);
    };

    int marker = 0;
    for (int k = 0; k < peaks; ++k) {
        const double c = position + p[k];
        int begin = marker;
        if (bisect) {
            begin = firstTrue(marker, n, [&](int j) {
                const double d = x[j] - c;
                return !(d <= 0.0 && uOf(d) < -5.0 && eOf(d) < -760.0);
            });
            const int end = firstTrue(begin, n, [&](int j) { return zOf(x[j] - c) <= -15.0 && x[j] > c; });
            if (begin < end) {
                if (lo >= hi) {
                    clear(begin, end);
                    lo = begin;
                    hi = end;
                } else {
                    if (begin < lo) {
                        clear(begin, lo);
                        lo = begin;
                    }
                    if (end > hi) {
                        clear(hi, end);
                        hi = end;
                    }
                }
            }
        }
        // The four terms of line k at point j, added where they are finite; tailPart is
        // Ephi (tau^2 + sigma^2 - d tau) / tau.
        auto add = [&](int j, double d, double Ephi, double K, double tailPart) __attribute__((always_inline)) {
            const double termF = b[k] * Ephi * fScale;
            const double termT = b[k] * (kSqrt2OverPi * K * sigma - tailPart) * tScale;
            const double termS =
                b[k] * (kSqrtPi * Ephi * sigma2 * sigma - kSqrt2 * tau * (d * tau + sigma2) * K) * sScale;
            const double termD = b[k] * (kSqrtPi * Ephi * sigma - kSqrt2 * tau * K) * dScale;
            if (std::isfinite(termF))
                F[j] += termF;
            if (std::isfinite(termT))
                T[j] += termT;
            if (std::isfinite(termS))
                S[j] += termS;
            if (std::isfinite(termD))
                D[j] += termD;
        };
        if (bisect) {
            // Left of the line where u < -5, phi is 0, so Ephi is 0 and its tail part a zero
            // (or no number where the bracket is none); a zero taken from the Gaussian term,
            // which is +0 or more, leaves it as it is. z and u are not needed there: z is
            // positive left of the line and the run has no point with every term zero.
            const int rising = firstTrue(begin, n, [&](int j) {
                const double d = x[j] - c;
                return !(d <= 0.0 && uOf(d) < -5.0);
            });
            for (int j = begin; j < rising; ++j) {
                const double d = x[j] - c;
                const double K = std::exp(eOf(d));
                add(j, d, 0.0, K, std::isfinite(tau2 + sigma2 - d * tau) ? 0.0 : std::nan(""));
            }
            begin = rising;
        }
        for (int j = begin; j < n; ++j) {
            const double d = x[j] - c;
            const double z = zOf(d);
            if (z <= -15.0) {
                if (x[j] > c)
                    break;
                marker = j;
                continue;
            }
            const double u = uOf(d);
            const double e = eOf(d);
            // Far from the line on the rising side phi is 0 and exp(e) is 0 (below 2^-1074):
            // every term is a zero, which leaves the sums as they are.
            if (u < -5.0 && e < -760.0)
                continue;
            double phi = u < -5.0 ? 0.0 : (u > 5.0 ? 2.0 : 1.0 + myerf(u));
            if (!std::isfinite(phi))
                phi = u < 0.0 ? 0.0 : 2.0;
            // E * phi is finite wherever phi is not 0 (there z <= 25); K = exp(-d^2 / 2 sigma^2)
            // equals E * exp(-u^2). Written with these two products the terms keep their
            // far-tail contributions instead of cutting exp(-u^2) or K to 0 early.
            const double Ephi = phi == 0.0 ? 0.0 : std::exp(z) * phi;
            const double K = std::exp(e);
            add(j, d, Ephi, K, Ephi * (tau2 + sigma2 - d * tau) / tau);
        }
    }
    if (lo >= hi)
        lo = hi = 0;

    // Outside [lo, hi) F is +0 and adds zeros, which leave a sum begun at +0 as it is, unless
    // an intensity there is not finite: then the whole sum is taken as it always was.
    const double* y = m_seg.intensities;
    const bool wholeSum = !AllFinite(y, 0, lo) || !AllFinite(y, hi, n);
    const int from = wholeSum ? 0 : lo;
    const int to = wholeSum ? n : hi;
    if (wholeSum) {
        clear(0, lo);
        clear(hi, n);
    }
    double numerator = 0.0, denominator = 0.0;
    for (int j = from; j < to; ++j) {
        numerator += F[j] * y[j];
        denominator += F[j] * F[j];
    }
    const double amplitude = Amplitude(numerator, denominator);
    a[3] = 0.0;
    a[4] = amplitude;
    double* values = fit->values;
    double* derivatives = fit->derivatives;
    // amplitude * F where F is +0.
    const double zero = amplitude * 0.0;
    std::fill(values, values + lo, zero);
    std::fill(derivatives, derivatives + 3 * static_cast<size_t>(lo), zero);
    for (int j = lo; j < hi; ++j) {
        values[j] = amplitude * F[j];
        derivatives[3 * j] = amplitude * D[j];
        derivatives[3 * j + 1] = amplitude * S[j];
        derivatives[3 * j + 2] = amplitude * T[j];
    }
    std::fill(values + hi, values + n, zero);
    std::fill(derivatives + 3 * static_cast<size_t>(hi), derivatives + 3 * static_cast<size_t>(n), zero);
}

double CExpModGaussPatternV3::myExp(double x) {
    const double ax = std::fabs(x);
    if (!(ax > 0.0 && ax < 0.693))
        return std::exp(x);
    // 1 / e^-x, with e^-x as the polynomial 1 - a1 x + a2 x^2 - ... + a6 x^6 - a7 x^7.
    constexpr double a1 = 0.9999999995, a2 = 0.4999999206, a3 = 0.1666653019, a4 = 0.0416573475,
                     a5 = 0.0083013598, a6 = 0.001329882, a7 = 0.0001413161;
    const double p =
        1.0 + x * (-a1 + x * (a2 + x * (-a3 + x * (a4 + x * (-a5 + x * (a6 - x * a7))))));
    return 1.0 / p;
}

} // namespace VEXA::QUOR

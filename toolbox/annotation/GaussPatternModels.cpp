#include "toolbox/annotation/GaussPatternModels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "toolbox/numerics/ErrorFunction.h"
#include "toolbox/numerics/NearestIndex.h"
#include "toolbox/numerics/Parallel.h"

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

// Points a window scan hands on at a time.
constexpr int kWindowBlock = 32;

// Visits every point inside the window of every pattern peak, peak by peak; centre(k)
// gives the centre of peak k, contribute(k, m, j, d, t) receives the next m points j of
// its window with their distances d from the centre and t = |d| / sigma. A window's
// points come in blocks, so that a model takes the exponentials of a block one after the
// other; each point is in a peak's window once, and a peak's blocks are all handed on
// before the next peak's, so every sum is added in the order of the point-by-point scan.
template <class Centre, class Contribute>
void ScanWindows(const tagPatternSegment& s, double sigma, Centre centre, Contribute contribute) {
    const double* x = s.axis;
    const int peaks = PeakCount(s);
    int js[kWindowBlock];
    double ds[kWindowBlock], ts[kWindowBlock];
    int m = 0;
    int marker = 0;
    for (int k = 0; k < peaks; ++k) {
        const double c = centre(k);
        for (int j = marker; j < s.nPoints; ++j) {
            const double d = x[j] - c;
            const double t = std::fabs(d) / sigma;
            if (t < kWindow) {
                js[m] = j;
                ds[m] = d;
                ts[m] = t;
                if (++m == kWindowBlock) {
                    contribute(k, m, js, ds, ts);
                    m = 0;
                }
            } else if (x[j] > c) {
                break;
            } else {
                marker = j;
            }
        }
        if (m > 0) {
            contribute(k, m, js, ds, ts);
            m = 0;
        }
        if (k + 1 < peaks)
            marker = s.NextMarker(marker, k, centre(k + 1), sigma);
    }
}

// The pattern's Gaussian lines at position (the first line's) and width sigma summed into
// f, with their derivatives by position (dp) and width (dw); when w is given, the first
// line's window weighs 4 (it starts at 1 everywhere).
void SumGaussianLines(const tagPatternSegment& s, double position, double sigma, double* f,
                      double* dp, double* dw, double* w) {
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
        [&](int k, int m, const int* js, const double* ds, const double* ts) {
            double g[kWindowBlock];
            for (int i = 0; i < m; ++i)
                g[i] = b[k] * std::exp(-ts[i] * ts[i] / 2.0);
            for (int i = 0; i < m; ++i) {
                const int j = js[i];
                f[j] += g[i];
                dp[j] += g[i] * (ds[i] / sigma);
                dw[j] += g[i] * ts[i] * ts[i];
                if (w && k == 0)
                    w[j] = 4.0;
            }
        });
}

} // namespace

int tagPatternSegment::NextMarker(int marker, int k, double nextCentre, double sigma) const {
    if (nPoints <= 0)
        return 0;
    int next = marker +
               static_cast<int>(std::trunc(relativePositions[k + 1] - relativePositions[k] - 1.5));
    next = std::clamp(next, 0, nPoints - 1);
    // The jump assumes the first window began inside the segment and that the next peak
    // lies one pattern spacing further; where it does not, step back to the window edge.
    while (next > 0 &&
           !(axis[next] < nextCentre && std::fabs(axis[next] - nextCentre) / sigma >= kWindow))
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
        [&](int k, int m, const int* js, const double* ds, const double* ts) {
            // Three independent exponentials per point already follow one another.
            const double height = b[k] / sigma;
            for (int i = 0; i < m; ++i) {
                const int j = js[i];
                const double d = ds[i], t = ts[i];
                const double base = height * std::exp(-t * t / 2.0);
                const double dsh = (d - kShift) / sigma; // centre moved up by kShift
                const double shifted = height * std::exp(-dsh * dsh / 2.0);
                const double s2 = std::fabs(d) * inverseWidened;
                f0[j] += base;
                f1[j] += k >= 1 ? shifted : base;
                f2[j] += height * std::exp(-s2 * s2 / 2.0);
                f3[j] += k == 0 ? shifted : base;
            }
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

namespace {

const double kSqrt2 = std::sqrt(2.0);
const double kSqrtPi = std::sqrt(M_PI);
const double kSqrt2OverPi = std::sqrt(2.0 / M_PI);

// The tailed lines at one parameter vector: the terms of each point, added into F, D, S
// and T, and the expressions that decide where a line's terms are zeros, shared by the
// walk and the bisections so that both see the same bits.
struct STailedLines {
    double sigma, tau, sigma2, tau2, zOffset, uOffset, fScale, tScale, sScale, dScale;
    const double* x;
    double *F, *D, *S, *T;

    double Z(double d) const { return zOffset - d / tau; }
    // Beyond the stated rule that Phi is 0 where u < -5: for a tail under a seventh of the
    // width that is the line's top (u < -5 at d = 0 once sigma / tau passes 7.07), so the
    // tailed model could not come near a line without a tail, its fit stopped at a tail of
    // a quarter of the width, and the maximum of the skewed shape put every symmetric line
    // 0.25 ppm low. E * Phi there is K * erfcx(-u), as E * exp(-u^2) is K; where K is below
    // exp(-30) the term adds nothing a double holds, and the value stays 0.
    static double LeftEphi(double u, double K, double e) {
        return e > -30.0 ? K * myerfcx(-u) : 0.0;
    }
    double U(double d) const { return (d / sigma - uOffset) / kSqrt2; }
    double E(double d) const { return -d * d / (2.0 * sigma2); }
    // Where u < -5 every term is a multiple of K, which is 0 once d^2 / (2 sigma^2) passes
    // 100: the point adds nothing. (Below exp(-100) a term is 1e-43 of the line's height;
    // taking them on to where exp underflows made the rising side of a line 39 sigmas long
    // instead of 14.)
    static bool NoTerms(double u, double e) { return u < -5.0 && e < -100.0; }

    // The four terms of a line of intensity bk at point j, added where they are finite;
    // tailPart is Ephi (tau^2 + sigma^2 - d tau) / tau. Without withF the value's term is
    // left out: where Ephi is 0 it is a zero (or no number), and adding a zero leaves F, a
    // sum begun at +0 and so never -0, as it is.
    template <bool withF = true>
    void Add(double bk, int j, double d, double Ephi, double K, double tailPart) const {
        if constexpr (withF) {
            const double termF = bk * Ephi * fScale;
            if (std::isfinite(termF))
                F[j] += termF;
        }
        const double termT = bk * (kSqrt2OverPi * K * sigma - tailPart) * tScale;
        const double termS =
            bk * (kSqrtPi * Ephi * sigma2 * sigma - kSqrt2 * tau * (d * tau + sigma2) * K) * sScale;
        const double termD = bk * (kSqrtPi * Ephi * sigma - kSqrt2 * tau * K) * dScale;
        if (std::isfinite(termT))
            T[j] += termT;
        if (std::isfinite(termS))
            S[j] += termS;
        if (std::isfinite(termD))
            D[j] += termD;
    }

    enum class EStep { Next, Mark, Stop };
    // Point j of the line at c: Stop where the tail cut ends the line, Mark where the walk
    // of the next lines may start later.
    EStep Full(double bk, double c, int j) const {
        const double d = x[j] - c;
        const double z = Z(d);
        if (z <= -15.0)
            return x[j] > c ? EStep::Stop : EStep::Mark;
        const double u = U(d);
        const double e = E(d);
        // Far from the line on the rising side phi is 0 and K is 0: every term is a zero,
        // which leaves the sums as they are.
        if (NoTerms(u, e))
            return EStep::Next;
        double phi = u < -5.0 ? 0.0 : (u > 5.0 ? 2.0 : 1.0 + myerf(u));
        if (!std::isfinite(phi))
            phi = u < 0.0 ? 0.0 : 2.0;
        // E * phi is finite wherever phi is not 0 (there z <= 25); K = exp(-d^2 / 2 sigma^2)
        // equals E * exp(-u^2). Written with these two products the terms keep their
        // far-tail contributions instead of cutting exp(-u^2) or K to 0 early.
        const double K = std::exp(e);
        const double Ephi = u < -5.0 ? LeftEphi(u, K, e) : (phi == 0.0 ? 0.0 : std::exp(z) * phi);
        Add(bk, j, d, Ephi, K, Ephi * (tau2 + sigma2 - d * tau) / tau);
        return EStep::Next;
    }

    // Points [from, to) left of the line where u < -5: Ephi is that of LeftEphi. Where that
    // is 0, so is its tail part (or no number where the bracket is none); a zero taken from
    // the Gaussian term, which is +0 or more for a positive sigma, leaves it as it is. z is
    // positive there. The exponentials of a block are taken one after the other before their terms,
    // so that the calls do not wait on the arithmetic between them.
    void Rising(double bk, double c, int from, int to) const {
        constexpr int kBlock = 32;
        double K[kBlock];
        for (int first = from; first < to; first += kBlock) {
            const int m = std::min(kBlock, to - first);
            for (int i = 0; i < m; ++i)
                K[i] = std::exp(E(x[first + i] - c));
            for (int i = 0; i < m; ++i) {
                const int j = first + i;
                const double d = x[j] - c;
                const double Ephi = LeftEphi(U(d), K[i], E(d));
                if (Ephi != 0.0)
                    Add(bk, j, d, Ephi, K[i], Ephi * (tau2 + sigma2 - d * tau) / tau);
                else
                    Add<false>(bk, j, d, 0.0, K[i],
                               std::isfinite(tau2 + sigma2 - d * tau) ? 0.0 : std::nan(""));
            }
        }
    }

    // Points [from, to) of a line's run from its first point with u >= -5 (or right of it)
    // to its tail cut, which no point inside reaches: the steps of Full, each for a block
    // of points before the next, so that the calls of the error function and the
    // exponential follow one another.
    void Central(double bk, double c, int from, int to) const {
        constexpr int kBlock = 32;
        double d[kBlock], z[kBlock], u[kBlock], e[kBlock], Ephi[kBlock], K[kBlock];
        for (int first = from; first < to; first += kBlock) {
            const int m = std::min(kBlock, to - first);
            for (int i = 0; i < m; ++i) {
                d[i] = x[first + i] - c;
                z[i] = Z(d[i]);
                u[i] = U(d[i]);
                e[i] = E(d[i]);
            }
            for (int i = 0; i < m; ++i) {
                double phi = u[i] < -5.0 ? 0.0 : (u[i] > 5.0 ? 2.0 : 1.0 + myerf(u[i]));
                if (!std::isfinite(phi))
                    phi = u[i] < 0.0 ? 0.0 : 2.0;
                Ephi[i] = phi;
            }
            for (int i = 0; i < m; ++i)
                Ephi[i] = Ephi[i] == 0.0 ? 0.0 : std::exp(z[i]) * Ephi[i];
            // K is 0 where d^2 / (2 sigma^2) passes 100, as the model's rule has it. Where
            // u >= -5 E * Phi is above 1e-19 and K below 4e-44, so K's share of each term
            // lies below half a unit in the last place: the sums are the same bits as with
            // exp(e), without the exponential.
            for (int i = 0; i < m; ++i)
                K[i] = e[i] < -100.0 ? 0.0 : std::exp(e[i]);
            for (int i = 0; i < m; ++i)
                if (u[i] < -5.0)
                    Ephi[i] = LeftEphi(u[i], K[i], e[i]);
            for (int i = 0; i < m; ++i) {
                // Every term a zero (see Full).
                if (NoTerms(u[i], e[i]))
                    continue;
                Add(bk, first + i, d[i], Ephi[i], K[i],
                    Ephi[i] * (tau2 + sigma2 - d[i] * tau) / tau);
            }
        }
    }
};

// Points of a tailed pattern worth another core: a few hundred microseconds of the
// error function and exponentials per part (segments of a few thousand points at 1e6
// points per spectrum, ten times that at 1e7).
constexpr size_t kTailedPointsPerWorker = 2048;

} // namespace

CExpModGaussPatternV3::CExpModGaussPatternV3(
    int nPeaks, int nPoints, const double* axis, const double* intensities,
    const double* relativePositions, const std::vector<double>& patternIntensities,
    std::vector<double>& positionDerivatives, std::vector<double>& values,
    std::vector<double>& tailDerivatives, std::vector<double>& widthDerivatives)
    : m_seg{nPeaks, nPoints, axis, intensities, relativePositions, patternIntensities},
      m_D(positionDerivatives), m_F(values), m_T(tailDerivatives), m_S(widthDerivatives),
      // Written so that a NaN on the axis counts as a fall.
      m_axisRises(nPoints <= 1 || (axis != nullptr && std::adjacent_find(axis, axis + nPoints,
                                                                         [](double l, double r) {
                                                                             return !(l <= r);
                                                                         }) == axis + nPoints)),
      m_runs(static_cast<size_t>(PeakCount(m_seg))) {}

void CExpModGaussPatternV3::ValuesDerivatives(NLFITPAR* fit) {
    double* a = fit->parameters;
    const int n = std::max(m_seg.nPoints, 0);
    const double position = a[0];
    const double sigma = a[1];
    const double tau = std::max(a[2], 0.01 * sigma);
    const double sigma2 = sigma * sigma;
    const double tau2 = tau * tau;
    const STailedLines lines{sigma,
                             tau,
                             sigma2,
                             tau2,
                             sigma2 / (2.0 * tau2),
                             sigma / tau,
                             1.0 / (2.0 * tau),
                             1.0 / (2.0 * tau2 * tau),
                             1.0 / (2.0 * kSqrtPi * tau2 * tau * sigma2),
                             1.0 / (2.0 * kSqrtPi * tau2 * sigma),
                             m_seg.axis,
                             m_F.data(),
                             m_D.data(),
                             m_S.data(),
                             m_T.data()};
    const double* p = m_seg.relativePositions;
    const double* b = m_seg.patternIntensities.data();
    const double* x = m_seg.axis;
    const int peaks = PeakCount(m_seg);
    if (m_runs.size() < static_cast<size_t>(peaks))
        m_runs.resize(static_cast<size_t>(peaks)); // the pattern grew since construction
    auto clear = [&](int from, int to) {
        std::fill(lines.F + from, lines.F + to, 0.0);
        std::fill(lines.D + from, lines.D + to, 0.0);
        std::fill(lines.S + from, lines.S + to, 0.0);
        std::fill(lines.T + from, lines.T + to, 0.0);
    };

    // F, D, S and T hold the sums on [lo, hi) and are zeros everywhere else.
    int lo = 0, hi = n;
    // With a rising axis and positive widths d and u only grow along the segment, e grows
    // left of a line and z falls: each line's points where every term is zero lead the
    // segment, its points with u < -5 follow, and the tail cut comes once after them (or,
    // for a narrow tail, the points right of the line where every term is zero again). The
    // ends are found by bisection instead of walking the segment for every line.
    if (m_axisRises && sigma > 0.0 && tau > 0.0) {
        lo = n;
        hi = 0;
        for (int k = 0; k < peaks; ++k) {
            const double c = position + p[k];
            SRun& r = m_runs[static_cast<size_t>(k)];
            r.begin = FirstIndexWhere(0, n, [&](int j) {
                const double d = x[j] - c;
                return !(d <= 0.0 && STailedLines::NoTerms(lines.U(d), lines.E(d)));
            });
            r.rising = FirstIndexWhere(r.begin, n, [&](int j) {
                const double d = x[j] - c;
                return !(d <= 0.0 && lines.U(d) < -5.0);
            });
            r.end = FirstIndexWhere(r.rising, n,
                                    [&](int j) { return lines.Z(x[j] - c) <= -15.0 && x[j] > c; });
            // A tail far narrower than the width keeps u below -5 right of the line up to the
            // tail cut (50 sigmas on at the tail's floor); from where K falls below exp(-100)
            // there every term is zero again, and the run ends.
            if (r.end > r.rising && lines.U(x[r.end - 1] - c) < -5.0)
                r.end = FirstIndexWhere(r.rising, r.end, [&](int j) {
                    const double d = x[j] - c;
                    return d > 0.0 && lines.E(d) < -100.0;
                });
            if (r.begin < r.end) {
                lo = std::min(lo, r.begin);
                hi = std::max(hi, r.end);
            }
        }
        if (lo >= hi)
            lo = hi = 0;
        // Each point's terms come from its own d, u, z and e, and are added line after line
        // in the lines' order wherever the segment is cut: parts of it on several cores give
        // one core's sums bit for bit.
        ParallelFor(static_cast<size_t>(lo), static_cast<size_t>(hi), kTailedPointsPerWorker,
                    [&](size_t partBegin, size_t partEnd) {
                        const int from = static_cast<int>(partBegin);
                        const int to = static_cast<int>(partEnd);
                        clear(from, to);
                        for (int k = 0; k < peaks; ++k) {
                            const SRun& r = m_runs[static_cast<size_t>(k)];
                            const double c = position + p[k];
                            lines.Rising(b[k], c, std::max(r.begin, from), std::min(r.rising, to));
                            lines.Central(b[k], c, std::max(r.rising, from), std::min(r.end, to));
                        }
                    });
    } else {
        clear(0, n);
        int marker = 0;
        for (int k = 0; k < peaks; ++k) {
            const double c = position + p[k];
            for (int j = marker; j < n; ++j) {
                const STailedLines::EStep step = lines.Full(b[k], c, j);
                if (step == STailedLines::EStep::Stop)
                    break;
                if (step == STailedLines::EStep::Mark)
                    marker = j;
            }
        }
    }

    // Outside [lo, hi) F is +0 and adds zeros, which leave a sum begun at +0 as it is, unless
    // an intensity there is not finite: then the whole sum is taken as it always was.
    const double* y = m_seg.intensities;
    const double* F = lines.F;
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
        derivatives[3 * j] = amplitude * lines.D[j];
        derivatives[3 * j + 1] = amplitude * lines.S[j];
        derivatives[3 * j + 2] = amplitude * lines.T[j];
    }
    std::fill(values + hi, values + n, zero);
    std::fill(derivatives + 3 * static_cast<size_t>(hi), derivatives + 3 * static_cast<size_t>(n),
              zero);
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

// The isotope-pattern models on the pattern fitter's hot path: one call of
// ValuesDerivatives (values, derivatives, the amplitude fit) over a segment of 400 and
// 4000 points holding a five-peak pattern. Reports points per second and the ratio to a
// plain reference loop doing the same arithmetic on raw arrays with the windows computed
// directly from the centres; the ratio is the model's own overhead (window scan, no
// allocation or virtual call per point).

#include "toolbox/annotation/GaussPatternModels.h"
#include "toolbox/numerics/ErrorFunction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/ReferenceRatio.h"

using namespace VEXA::QUOR;

namespace {

// A synthetic five-peak segment with the buffers the models work in. Spacing and sigma scale with
// the point count (40 and 5 for 400 points, 400 and 50 for 4000), so the windows cover the same
// share of the data at both sizes.
struct Fixture {
    std::vector<double> axis, y, relative, pattern{1.0, 0.9, 0.45, 0.15, 0.04};
    std::vector<double> work[5], values, derivatives;
    double spacing;
    double sigma;

    explicit Fixture(int points) {
        spacing = points / 10.0;
        sigma = spacing / 8.0;
        // The axis steps by exactly 1, which lets Window use a distance from the first point
        // directly as an index.
        for (int j = 0; j < points; ++j)
            axis.push_back(1000.0 + j);
        for (int k = 0; k < 5; ++k)
            relative.push_back(k * spacing);
        y.resize(axis.size());
        for (size_t j = 0; j < axis.size(); ++j) {
            double v = 0.0;
            for (int k = 0; k < 5; ++k) {
                const double t = (axis[j] - Position() - relative[k]) / sigma;
                v += 100.0 * pattern[k] * std::exp(-t * t / 2.0);
            }
            y[j] = v + 0.5 * std::sin(0.7 * j);
        }
        for (auto& w : work)
            w.assign(axis.size(), 0.0);
        values.assign(axis.size(), 0.0);
        derivatives.assign(3 * axis.size(), 0.0);
    }
    double Position() const { return axis.front() + 2.0 * spacing; }
    int n() const { return static_cast<int>(axis.size()); }
    // Points of the 6-sigma window of the peak at centre c.
    void Window(double c, int& from, int& to) const {
        // The bounds are strict: a point exactly 6 sigma away is left out. With 400 points the
        // first peak, at 1080 with sigma 5, gets indices 51 to 109. A window wholly outside the
        // segment yields from > to, so a loop over it does nothing.
        from = std::max(0, static_cast<int>(std::floor(c - 6.0 * sigma - axis.front())) + 1);
        to = std::min(n() - 1, static_cast<int>(std::ceil(c + 6.0 * sigma - axis.front())) - 1);
    }
};

void BM_GaussPatternV3(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    CGaussPatternV3 model(5, fx.n(), fx.axis.data(), fx.y.data(), fx.relative.data(), fx.pattern,
                          fx.work[0], fx.work[1], fx.work[2], fx.work[3]);
    // a[0] is the position and a[1] the width, both slightly off the values that built y. The 2
    // passed to fit matches the stride of the derivatives in the reference.
    double a[4] = {fx.Position() + 0.3, fx.sigma * 1.05, 0.0, 0.0};
    NLFITPAR fit{a, fx.values.data(), fx.derivatives.data(), 2};
    std::vector<double> f(fx.axis.size()), dp(f.size()), dw(f.size()), w(f.size());
    const auto work = [&] {
        model.ValuesDerivatives(&fit);
        benchmark::DoNotOptimize(fx.derivatives.data());
    };
    const auto reference = [&] {
        std::fill(f.begin(), f.end(), 0.0);
        std::fill(dp.begin(), dp.end(), 0.0);
        std::fill(dw.begin(), dw.end(), 0.0);
        // Weights for the amplitude fit: points in the first peak's window count four times, the
        // others once.
        std::fill(w.begin(), w.end(), 1.0);
        const double s = a[1];
        for (int k = 0; k < 5; ++k) {
            const double c = a[0] + fx.relative[k];
            int from, to;
            fx.Window(c, from, to);
            for (int j = from; j <= to; ++j) {
                const double d = fx.axis[j] - c, t = std::fabs(d) / s;
                const double g = fx.pattern[k] * std::exp(-t * t / 2.0);
                f[j] += g;
                // This and the next sum are the derivatives by position and width multiplied by s.
                // They are stored without the fitted amplitude, which goes into the values only.
                dp[j] += g * (d / s);
                dw[j] += g * t * t;
                if (k == 0)
                    w[j] = 4.0;
            }
        }
        double num = 0.0, den = 0.0;
        for (int j = 0; j < fx.n(); ++j) {
            num += w[j] * f[j] * fx.y[j];
            den += w[j] * f[j] * f[j];
        }
        // Weighted least squares for a single factor: the sum of w * (y - A * f)^2 is smallest at
        // this A.
        const double A = num / den;
        for (int j = 0; j < fx.n(); ++j) {
            fx.values[j] = A * f[j];
            fx.derivatives[2 * j] = dp[j];
            fx.derivatives[2 * j + 1] = dw[j];
        }
        benchmark::DoNotOptimize(fx.derivatives.data());
    };
    suite::bench::RunAgainstReference(state, fx.n(), work, reference);
}

void BM_TraplinGaussPatternV2(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    CTraplinGaussPatternV2 model(5, fx.n(), fx.axis.data(), fx.y.data(), fx.relative.data(),
                                 fx.pattern, fx.work[0], fx.work[1], fx.work[2], fx.work[3]);
    // a[2] places the first peak on its own, a[0] places the other four, and a[1] is the width
    // they share.
    double a[5] = {fx.Position() + 0.3, fx.sigma * 1.05, fx.Position() + 0.1, 0.0, 0.0};
    NLFITPAR fit{a, fx.values.data(), fx.derivatives.data(), 3};
    // f[0] is the pattern at the current parameters; f[1] to f[3] repeat it with one parameter
    // nudged: the common position, the width and the first peak's position.
    std::vector<double> f[4];
    for (auto& v : f)
        v.assign(fx.axis.size(), 0.0);
    const auto work = [&] {
        model.ValuesDerivatives(&fit);
        benchmark::DoNotOptimize(fx.derivatives.data());
    };
    const auto reference = [&] {
        for (auto& v : f)
            std::fill(v.begin(), v.end(), 0.0);
        const double s = a[1];
        for (int k = 0; k < 5; ++k) {
            const double c = (k == 0 ? a[2] : a[0]) + fx.relative[k];
            int from, to;
            fx.Window(c, from, to);
            const double h = fx.pattern[k] / s;
            for (int j = from; j <= to; ++j) {
                const double d = fx.axis[j] - c, t = d / s, ts = (d - 0.001) / s,
                             tw = d / (1.001 * s);
                const double base = h * std::exp(-t * t / 2.0),
                             shifted = h * std::exp(-ts * ts / 2.0);
                f[0][j] += base;
                f[1][j] += k >= 1 ? shifted : base;
                // h keeps the unwidened s here. A factor common to a whole curve cancels in that
                // curve's own amplitude fit, so the result does not depend on it.
                f[2][j] += h * std::exp(-tw * tw / 2.0);
                f[3][j] += k == 0 ? shifted : base;
            }
        }
        double num[4] = {}, den[4] = {}, A[4];
        for (int j = 0; j < fx.n(); ++j)
            for (int m = 0; m < 4; ++m) {
                // Each curve gets its own amplitude, so the differences taken below include how
                // the fitted amplitude shifts with the parameter.
                num[m] += f[m][j] * fx.y[j];
                den[m] += f[m][j] * f[m][j];
            }
        for (int m = 0; m < 4; ++m)
            A[m] = num[m] / den[m];
        for (int j = 0; j < fx.n(); ++j) {
            const double v = A[0] * f[0][j];
            fx.values[j] = v;
            for (int m = 1; m < 4; ++m)
                fx.derivatives[3 * j + m - 1] = (A[m] * f[m][j] - v) * 1000.0;
        }
        benchmark::DoNotOptimize(fx.derivatives.data());
    };
    suite::bench::RunAgainstReference(state, fx.n(), work, reference);
}

void BM_ExpModGaussPatternV3(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    CExpModGaussPatternV3 model(5, fx.n(), fx.axis.data(), fx.y.data(), fx.relative.data(),
                                fx.pattern, fx.work[0], fx.work[1], fx.work[2], fx.work[3]);
    double a[5] = {fx.Position(), fx.sigma, 0.8 * fx.sigma, 0.0, 0.0};
    NLFITPAR fit{a, fx.values.data(), fx.derivatives.data(), 3};
    // F collects the curve; D, S and T collect its derivatives by position, width and tau.
    std::vector<double> F(fx.axis.size()), D(F.size()), S(F.size()), T(F.size());
    const auto work = [&] {
        model.ValuesDerivatives(&fit);
        benchmark::DoNotOptimize(fx.derivatives.data());
    };
    // The same terms over every point up to the tail cut-off, written out once.
    const auto reference = [&] {
        std::fill(F.begin(), F.end(), 0.0);
        std::fill(D.begin(), D.end(), 0.0);
        std::fill(S.begin(), S.end(), 0.0);
        std::fill(T.begin(), T.end(), 0.0);
        const double s = a[1], tau = a[2], s2 = s * s, t2 = tau * tau;
        const double sq2 = std::sqrt(2.0), sqpi = std::sqrt(M_PI), sq2pi = std::sqrt(2.0 / M_PI);
        for (int k = 0; k < 5; ++k) {
            const double c = a[0] + fx.relative[k], b = fx.pattern[k];
            for (int j = 0; j < fx.n(); ++j) {
                // z falls as d grows, so once it reaches -15 the remaining points lie lower still
                // and the loop can stop. With s = 5 and tau = 4 that happens from d = 63.125 on.
                const double d = fx.axis[j] - c, z = s2 / (2.0 * t2) - d / tau;
                if (z <= -15.0)
                    break;
                const double u = (d / s - s / tau) / sq2;
                // Beyond 5 in either direction the error function is within 2e-12 of its limit, so
                // phi is set to 0 or 2. A zero phi also skips exp(z), which grows large far to the
                // left of a peak.
                const double phi = u < -5.0 ? 0.0 : (u > 5.0 ? 2.0 : 1.0 + myerf(u));
                const double ep = phi == 0.0 ? 0.0 : std::exp(z) * phi;
                // K equals exp(z) * exp(-u * u), the factor that comes from differentiating the
                // error function, so the derivative terms need no further exponential.
                const double K = std::exp(-d * d / (2.0 * s2));
                F[j] += b * ep / (2.0 * tau);
                T[j] += b * (sq2pi * K * s - ep * (t2 + s2 - d * tau) / tau) / (2.0 * t2 * tau);
                S[j] += b * (sqpi * ep * s2 * s - sq2 * tau * (d * tau + s2) * K) /
                        (2.0 * sqpi * t2 * tau * s2);
                D[j] += b * (sqpi * ep * s - sq2 * tau * K) / (2.0 * sqpi * t2 * s);
            }
        }
        double num = 0.0, den = 0.0;
        for (int j = 0; j < fx.n(); ++j) {
            num += F[j] * fx.y[j];
            den += F[j] * F[j];
        }
        const double A = num / den;
        for (int j = 0; j < fx.n(); ++j) {
            fx.values[j] = A * F[j];
            // A is treated as a constant here, so its own change with the parameters is not part
            // of the derivatives. The columns follow the order of a: position, width, tau.
            fx.derivatives[3 * j] = A * D[j];
            fx.derivatives[3 * j + 1] = A * S[j];
            fx.derivatives[3 * j + 2] = A * T[j];
        }
        benchmark::DoNotOptimize(fx.derivatives.data());
    };
    suite::bench::RunAgainstReference(state, fx.n(), work, reference);
}

} // namespace

BENCHMARK(BM_GaussPatternV3)->Arg(400)->Arg(4000)->UseManualTime();
BENCHMARK(BM_TraplinGaussPatternV2)->Arg(400)->Arg(4000)->UseManualTime();
BENCHMARK(BM_ExpModGaussPatternV3)->Arg(400)->Arg(4000)->UseManualTime();

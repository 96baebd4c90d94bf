// Marquardt steps with limits over peak-pattern models.
#include "toolbox/numerics/NRMarquardt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace VEXA::QUOR;

namespace {

using Vec = std::vector<double>;

// Two-parameter Gaussian pattern (position, width) that solves its amplitude itself and
// delivers its derivatives without the factor amplitude / width.
class TwoParameterGauss : public CGaussPattern {
public:
    explicit TwoParameterGauss(const Vec& x, const Vec& y) : m_x(x), m_y(y) {}
    // The first pass fits the amplitude to m_y by linear least squares, A = sum(g y) / sum(g g),
    // with each point weighted equally whatever sigma the fitter uses. Only the second pass can
    // write the values, because they need the finished A. The derivatives lie point by point, two
    // per row, so row j starts at 2 * j.
    void ValuesDerivatives(NLFITPAR* fit) override {
        double* a = fit->parameters;
        const size_t n = m_x.size();
        Vec g(n);
        double fy = 0.0, ff = 0.0;
        for (size_t j = 0; j < n; ++j) {
            const double t = (m_x[j] - a[0]) / a[1];
            g[j] = std::exp(-t * t / 2.0);
            fy += g[j] * m_y[j];
            ff += g[j] * g[j];
        }
        // When the position is so far from the samples that each g underflows, ff is 0 and the
        // quotient would be 0 / 0. The fallback keeps the values finite in that case.
        const double amplitude = ff > 1e-100 ? fy / ff : m_forcedAmplitude;
        a[2] = 0.0;
        // Only the reported amplitude turns into NaN. The values below still use the finite one,
        // so a failure provoked by this flag can come only from a[3].
        a[3] = m_nanAmplitude ? std::numeric_limits<double>::quiet_NaN() : amplitude;
        for (size_t j = 0; j < n; ++j) {
            const double t = (m_x[j] - a[0]) / a[1];
            fit->values[j] = amplitude * g[j];
            // The full derivative of A g by the position is A g t / a[1], and by the width A g t^2
            // / a[1]. The common factor A / a[1] is left out here, so whoever sums these rows has
            // to multiply it in.
            fit->derivatives[2 * j] = m_sign * g[j] * t;
            fit->derivatives[2 * j + 1] = m_sign * g[j] * t * t;
        }
        ++calls;
    }
    // Flipping both columns reverses the gradient vector but leaves the products of two
    // derivatives as they are, so the solved step keeps its length and points away from the
    // minimum.
    double m_sign = 1.0; // -1 makes every step go the wrong way
    bool m_nanAmplitude = false;
    double m_forcedAmplitude = 0.0;
    int calls = 0;

private:
    Vec m_x, m_y;
};

// Three-parameter quadratic a0 + a1 x + a2 x^2: one Gauss-Newton step solves it.
class Quadratic : public CGaussPattern {
public:
    explicit Quadratic(const Vec& x) : m_x(x) {}
    // The model is linear in its parameters, so the derivatives do not depend on a and an almost
    // undamped step lands on the solution. The rows hold three entries, and row j starts at 3 * j.
    void ValuesDerivatives(NLFITPAR* fit) override {
        const double* a = fit->parameters;
        for (size_t j = 0; j < m_x.size(); ++j) {
            const double x = m_x[j];
            fit->values[j] = m_scale * (a[0] + a[1] * x + a[2] * x * x);
            fit->derivatives[3 * j] = m_scale * 1.0;
            fit->derivatives[3 * j + 1] = m_scale * x;
            fit->derivatives[3 * j + 2] = m_scale * x * x;
        }
    }
    // The factor applies to values and derivatives alike, so 0 also makes the model value 0 at
    // each point.
    double m_scale = 1.0; // 0 gives all-zero derivatives

private:
    Vec m_x;
};

// Three-parameter Gaussian a2 exp(-t^2 / 2), t = (x - a0) / a1, with its exact
// derivatives.
class ThreeParameterGauss : public CGaussPattern {
public:
    explicit ThreeParameterGauss(const Vec& x) : m_x(x) {}
    // Unlike the two-parameter model, the height is an ordinary fit parameter here and the
    // derivatives are complete, factor a[2] / a[1] included. Entries 3 and 4 of the parameter
    // vector are not touched.
    void ValuesDerivatives(NLFITPAR* fit) override {
        const double* a = fit->parameters;
        for (size_t j = 0; j < m_x.size(); ++j) {
            const double t = (m_x[j] - a[0]) / a[1];
            const double g = std::exp(-t * t / 2.0);
            fit->values[j] = a[2] * g;
            fit->derivatives[3 * j] = a[2] * g * t / a[1];
            fit->derivatives[3 * j + 1] = a[2] * g * t * t / a[1];
            fit->derivatives[3 * j + 2] = g;
        }
    }

private:
    Vec m_x;
};

struct GaussData {
    Vec x, y, sig;
    GaussData(double centre = 10.3, double width = 1.7, double height = 50.0) {
        for (int i = 0; i < 21; ++i) {
            x.push_back(i);
            const double t = (i - centre) / width;
            y.push_back(height * std::exp(-t * t / 2.0));
            sig.push_back(1.0);
        }
    }
};

// Nine points from -1 to 1 in steps of 0.25, without noise. Sigma 0.5 gives each point the weight
// 4, and by default the data are the constant 5, solved by the parameters (5, 0, 0).
struct QuadraticData {
    Vec x, y, sig;
    explicit QuadraticData(double c0 = 5.0, double c1 = 0.0, double c2 = 0.0) {
        for (int i = 0; i < 9; ++i) {
            const double v = -1.0 + 0.25 * i;
            x.push_back(v);
            y.push_back(c0 + c1 * v + c2 * v * v);
            sig.push_back(0.5);
        }
    }
};

} // namespace

TEST(NRMarquardt, TwoParameterFitConvergesAndStartsWithLambda1000) {
    GaussData d;
    TwoParameterGauss pattern(d.x, d.y);
    CNRMarquardt mrq;
    // A negative lambda asks for a new fit. Later calls hand back the lambda, alpha and chisq of
    // the call before, so these variables must live across the whole sequence.
    double a[4] = {9.0, 2.5, 0.0, 0.0}, covar[2][2], alpha[2][2], chisq = 0.0, lambda = -1.0;
    ASSERT_TRUE(
        mrq.mrqminvec2(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, lambda));
    // Initialised to 1000, then one step: accepted (/10) or rejected (*10).
    EXPECT_TRUE(lambda == 100.0 || lambda == 10000.0) << lambda;
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(
            mrq.mrqminvec2(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, lambda));
    // The position and width come from the Marquardt steps, whereas a[3] is the amplitude that the
    // model solved for them and wrote into the vector.
    EXPECT_NEAR(a[0], 10.3, 1e-6);
    EXPECT_NEAR(a[1], 1.7, 1e-6);
    EXPECT_NEAR(a[3], 50.0, 1e-5);
    EXPECT_LT(chisq, 1e-8);
    // lambda = 0: the covariance, parameters unchanged.
    const double kept[4] = {a[0], a[1], a[2], a[3]};
    // The closing call belongs after convergence: it takes the place of a step and delivers the
    // covariance for the parameters reached so far.
    lambda = 0.0;
    ASSERT_TRUE(
        mrq.mrqminvec2(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, lambda));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(a[k], kept[k]);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // covar times alpha must give the unit matrix. That holds only if the inverse was
            // taken of the undamped curvature, since any lambda left on the diagonal would shift
            // the products away from 1.
            const double product = covar[i][0] * alpha[0][j] + covar[i][1] * alpha[1][j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-9);
        }
}

TEST(NRMarquardt, CurvatureOfTwoParametersCarriesTheAmplitudeFactor) {
    GaussData d;
    TwoParameterGauss pattern(d.x, d.y);
    CNRMarquardt mrq;
    double a[4] = {10.0, 2.0, 0.0, 0.0}, alpha[2][2], beta[2], chisq = 0.0;
    // The reference sums below read a[3] after this call, so the amplitude must have reached the
    // caller's vector. With a[3] still 0, both d0 and d1 would vanish and e00 would be 0. The
    // sigmas are all 1, which is why the sums carry no weights.
    ASSERT_TRUE(mrq.mrqcofvec2(d.y.data(), d.sig.data(), 21, a, alpha, beta, chisq, pattern));
    // Direct sums with the model's true derivatives (A/sigma times the delivered ones).
    double e00 = 0, e01 = 0, e11 = 0, b0 = 0, b1 = 0, c2 = 0;
    for (int j = 0; j < 21; ++j) {
        const double t = (d.x[j] - a[0]) / a[1], g = std::exp(-t * t / 2.0);
        const double d0 = a[3] / a[1] * g * t, d1 = a[3] / a[1] * g * t * t;
        const double dy = d.y[j] - a[3] * g;
        e00 += d0 * d0;
        e01 += d0 * d1;
        e11 += d1 * d1;
        b0 += dy * d0;
        b1 += dy * d1;
        c2 += dy * dy;
    }
    EXPECT_NEAR(alpha[0][0], e00, 1e-9 * e00);
    // The mixed sum and the gradient entries can cancel to nearly zero, where a purely relative
    // tolerance would shrink to nothing. The small absolute part covers that. The diagonal sums
    // consist of squares and do not need it.
    EXPECT_NEAR(alpha[0][1], e01, 1e-9 * std::fabs(e01) + 1e-12);
    // The symmetric entry is compared exactly, so it has to be a copy of its partner or be
    // computed in the identical way.
    EXPECT_EQ(alpha[1][0], alpha[0][1]);
    EXPECT_NEAR(alpha[1][1], e11, 1e-9 * e11);
    EXPECT_NEAR(beta[0], b0, 1e-9 * std::fabs(b0) + 1e-12);
    EXPECT_NEAR(beta[1], b1, 1e-9 * std::fabs(b1) + 1e-12);
    EXPECT_NEAR(chisq, c2, 1e-9 * c2);
}

TEST(NRMarquardt, ThreeParameterLimitsClampOrPullBack) {
    // The unconstrained step from a0 = 1 goes to 5; the upper limit of a0 is 2.
    QuadraticData d;
    Quadratic pattern(d.x);
    const double amin[3] = {-10, -10, -10}, amax[3] = {2, 10, 10};
    struct Case {
        bool pullBack;
        double expected;
    };
    // Both variants start at a0 = 1 with the limit 2. The clamping one must stop on the limit
    // itself, the other one short of it at 1.9, so that the next step still has room.
    for (const Case c : {Case{false, 2.0}, Case{true, 1.9}}) {
        CNRMarquardt mrq;
        // The start value 1e-12 makes the damping negligible, so the raw step is the full
        // Gauss-Newton step of 4. The vector has five entries although only three are fitted,
        // because the trial copies all of them.
        double a[5] = {1, 0, 0, 0, 0}, covar[3][3], alpha[3][3], chisq = 0.0, lambda = -1.0;
        const bool ok = c.pullBack ? mrq.mrqminvec3limb(d.y.data(), d.sig.data(), 9, a, amin, amax,
                                                        covar, alpha, chisq, pattern, lambda, 1e-12)
                                   : mrq.mrqminvec3lim(d.y.data(), d.sig.data(), 9, a, amin, amax,
                                                       covar, alpha, chisq, pattern, lambda, 1e-12);
        ASSERT_TRUE(ok);
        EXPECT_NEAR(a[0], c.expected, 1e-9);
        EXPECT_NEAR(a[1], 0.0, 1e-9);
        // Accepted although the limit cut the step short: chi-square starts at 9 * (4 / 0.5)^2 =
        // 576 and falls to 9 * (3 / 0.5)^2 = 324 at the clamped a0 = 2, or to about 346 at 1.9.
        // Acceptance divides 1e-12 by 10.
        EXPECT_DOUBLE_EQ(lambda, 1e-13); // the caller's start value, then accepted
    }
}

TEST(NRMarquardt, LimitsHoldThroughAWholeFit) {
    // The best position, 10.3, lies above the upper limit 9.5; the width limits hold too.
    GaussData d;
    // The width's upper limit 1.6 is also below its true value 1.7, so both parameters are pushed
    // towards a limit at once. The start (8.0, 1.2) lies inside.
    const double amin2[2] = {5.0, 1.0}, amax2[2] = {9.5, 1.6};
    TwoParameterGauss pattern(d.x, d.y);
    CNRMarquardt two;
    double a[4] = {8.0, 1.2, 0, 0}, covar[2][2], alpha[2][2], chisq = 0, lambda = -1;
    for (int i = 0; i < 80; ++i) {
        // The limits are checked after each call and not just at the end, so a trial outside them
        // cannot pass unnoticed, whether the step was accepted or rejected.
        ASSERT_TRUE(two.mrqminvec2lim(d.y.data(), d.sig.data(), 21, a, amin2, amax2, covar, alpha,
                                      chisq, pattern, lambda));
        EXPECT_GE(a[0], 5.0);
        EXPECT_LE(a[0], 9.5);
        EXPECT_GE(a[1], 1.0);
        EXPECT_LE(a[1], 1.6);
    }
    EXPECT_GT(a[0], 9.4); // pressed against the limit it cannot pass

    // Each of the three true coefficients 1, 3 and -2 lies outside its own range below, so the
    // unlimited solution is out of reach in all parameters together.
    QuadraticData q(1.0, 3.0, -2.0);
    Quadratic quadratic(q.x);
    const double amin3[3] = {0.0, -1.0, -1.0}, amax3[3] = {0.5, 1.0, 1.0};
    // Each variant gets its own object, start vector and lambda, since a fit carries state from
    // call to call and would otherwise leak into the second run.
    for (bool pullBack : {false, true}) {
        CNRMarquardt three;
        double b[5] = {0.2, 0.0, 0.0, 0.0, 0.0}, covar3[3][3], alpha3[3][3], chi = 0,
               lam = -1; // five entries: the trial keeps the whole vector
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(pullBack
                            ? three.mrqminvec3limb(q.y.data(), q.sig.data(), 9, b, amin3, amax3,
                                                   covar3, alpha3, chi, quadratic, lam, 0.01)
                            : three.mrqminvec3lim(q.y.data(), q.sig.data(), 9, b, amin3, amax3,
                                                  covar3, alpha3, chi, quadratic, lam, 0.01));
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(b[k], amin3[k]);
                EXPECT_LE(b[k], amax3[k]);
            }
        }
    }
}

TEST(NRMarquardt, RejectedStepRaisesLambdaAndRestoresChisq) {
    GaussData d;
    TwoParameterGauss pattern(d.x, d.y);
    pattern.m_sign = -1.0; // the step goes uphill
    CNRMarquardt mrq;
    double a[4] = {9.0, 2.0, 0, 0}, covar[2][2], alpha[2][2], chisq = 0, lambda = -1;
    // The start (9.0, 2.0) is not the optimum, so the gradient is not zero and the reversed step
    // really raises chi-square. The initial 1000 becomes 10000, and the parameters must come back
    // exactly, not just closely.
    ASSERT_TRUE(
        mrq.mrqminvec2(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, lambda));
    EXPECT_EQ(lambda, 10000.0);
    EXPECT_EQ(a[0], 9.0);
    EXPECT_EQ(a[1], 2.0);
    double start[2][2], beta[2], startChisq = 0;
    // A separate copy of the start parameters and a second object supply the reference. The
    // evaluation writes the amplitude into the vector it gets, and using mrq itself would disturb
    // the fit that continues below.
    double a0[4] = {9.0, 2.0, 0, 0};
    CNRMarquardt other;
    other.mrqcofvec2(d.y.data(), d.sig.data(), 21, a0, start, beta, startChisq, pattern);
    // Exact equality is fair because both numbers come from the same model at the same parameters.
    // The flipped sign touches only the derivatives and has no influence on chi-square.
    EXPECT_EQ(chisq, startChisq);
    ASSERT_TRUE(
        mrq.mrqminvec2(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, lambda));
    // The lambda handed in is now positive, so the call continues the fit instead of starting
    // over: 10000 * 10, not 1000 * 10.
    EXPECT_EQ(lambda, 100000.0);
}

TEST(NRMarquardt, FailuresReturnFalseAndKeepLambda) {
    QuadraticData q;
    Quadratic flat(q.x);
    flat.m_scale = 0.0; // every derivative zero: a singular curvature
    const double amin[3] = {-10, -10, -10}, amax[3] = {10, 10, 10};
    CNRMarquardt mrq;
    double a[5] = {1, 0, 0, 0, 0}, covar[3][3], alpha[3][3], chisq = 0, lambda = -1;
    EXPECT_FALSE(mrq.mrqminvec3lim(q.y.data(), q.sig.data(), 9, a, amin, amax, covar, alpha, chisq,
                                   flat, lambda, 0.01));
    // An unchanged lambda also matters for the next call: it is still negative, so the other
    // variant starts a fit of its own with the same flat model.
    EXPECT_EQ(lambda, -1.0);
    EXPECT_FALSE(mrq.mrqminvec3limb(q.y.data(), q.sig.data(), 9, a, amin, amax, covar, alpha, chisq,
                                    flat, lambda, 0.01));

    // A pattern that yields a non-finite amplitude.
    GaussData d;
    TwoParameterGauss pattern(d.x, d.y);
    CNRMarquardt two;
    double b[4] = {9.0, 2.0, 0, 0}, covar2[2][2], alpha2[2][2], chi = 0, lam = -1;
    // One good step comes first, which shows that the data and start values are sound and leaves
    // the object with state from a working fit before the amplitude goes bad.
    ASSERT_TRUE(two.mrqminvec2(d.y.data(), d.sig.data(), 21, b, covar2, alpha2, chi, pattern, lam));
    pattern.m_nanAmplitude = true;
    // Back to a negative lambda, so the refusal is tested on the evaluation that opens a fit and
    // not on a trial step that could simply be rejected.
    lam = -1;
    EXPECT_FALSE(
        two.mrqminvec2(d.y.data(), d.sig.data(), 21, b, covar2, alpha2, chi, pattern, lam));
}

TEST(NRMarquardt, ThreeParameterFitWithoutLimitsConverges) {
    GaussData d(10.3, 1.7, 50.0);
    ThreeParameterGauss pattern(d.x);
    CNRMarquardt mrq;
    // Here the height is fitted like the others and needs a start value, 40. This routine takes
    // lambda by pointer, unlike the variants with limits.
    double a[5] = {9.0, 2.5, 40.0, 0, 0}, covar[3][3], alpha[3][3], chisq = 0, lambda = -1;
    ASSERT_TRUE(
        mrq.mrqminvec3(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, &lambda));
    // Initialised to 0.1, then one step: accepted (/10) or rejected (*10).
    EXPECT_TRUE(std::fabs(lambda - 0.01) < 1e-15 || std::fabs(lambda - 1.0) < 1e-15) << lambda;
    // Larger than any chi-square of this fit, so the first comparison in the loop holds. From then
    // on chi-square may stay equal after a rejected step but must not grow.
    double previous = 1e300;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(
            mrq.mrqminvec3(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, &lambda));
        EXPECT_LE(chisq, previous); // a rejected step restores the chi-square
        previous = chisq;
    }
    EXPECT_NEAR(a[0], 10.3, 1e-8);
    EXPECT_NEAR(a[1], 1.7, 1e-8);
    EXPECT_NEAR(a[2], 50.0, 1e-7);
    EXPECT_LT(chisq, 1e-12);

    // lambda 0: parameters unchanged, covar the inverse of the curvature; re-sorting it
    // changes nothing.
    const double kept[3] = {a[0], a[1], a[2]};
    lambda = 0.0;
    ASSERT_TRUE(
        mrq.mrqminvec3(d.y.data(), d.sig.data(), 21, a, covar, alpha, chisq, pattern, &lambda));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a[k], kept[k]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double product = 0;
            for (int k = 0; k < 3; ++k)
                product += covar[i][k] * alpha[k][j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-9) << i << j;
        }
    double sorted[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sorted[i][j] = covar[i][j];
    // Works in place, hence the copy in sorted. All three parameters are fitted, so there is
    // nothing to move and each entry must stay exactly equal.
    CNRMarquardt::covsrt3(sorted);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(sorted[i][j], covar[i][j]);

    // A singular curvature and a missing lambda are refused.
    QuadraticData q;
    Quadratic flat(q.x);
    flat.m_scale = 0.0;
    double b[5] = {1, 0, 0, 0, 0};
    // The zero left from the covariance call would ask for a covariance again, so lambda is set
    // negative to open a new fit on the flat model.
    lambda = -1;
    EXPECT_FALSE(
        mrq.mrqminvec3(q.y.data(), q.sig.data(), 9, b, covar, alpha, chisq, flat, &lambda));
    EXPECT_FALSE(
        mrq.mrqminvec3(q.y.data(), q.sig.data(), 9, b, covar, alpha, chisq, flat, nullptr));
}

TEST(NRMarquardt, FitsOnTwoObjectsDoNotDisturbEachOther) {
    GaussData d1(10.3, 1.7), d2(6.0, 2.4, 20.0);
    TwoParameterGauss p1(d1.x, d1.y), p2(d2.x, d2.y);
    // Alone.
    double alone[4] = {9.0, 2.0, 0, 0}, chisqAlone = 0, lambdaAlone = -1, covar[2][2], alpha[2][2];
    {
        CNRMarquardt mrq;
        for (int i = 0; i < 5; ++i)
            mrq.mrqminvec2(d1.y.data(), d1.sig.data(), 21, alone, covar, alpha, chisqAlone, p1,
                           lambdaAlone);
    }
    // Interleaved with a fit of other data on another object.
    CNRMarquardt m1, m2;
    double a1[4] = {9.0, 2.0, 0, 0}, a2[4] = {7.0, 2.0, 0, 0}, c1 = 0, c2 = 0, l1 = -1, l2 = -1;
    double covar1[2][2], alpha1[2][2], covar2[2][2], alpha2[2][2];
    for (int i = 0; i < 5; ++i) {
        // The two fits alternate call by call. If the stored trial, gradient or chi-square were
        // shared between objects, the second fit would overwrite what the first needs for its next
        // step, and a1 would drift from the reference.
        m1.mrqminvec2(d1.y.data(), d1.sig.data(), 21, a1, covar1, alpha1, c1, p1, l1);
        m2.mrqminvec2(d2.y.data(), d2.sig.data(), 21, a2, covar2, alpha2, c2, p2, l2);
    }
    // Compared exactly: the arithmetic is the same in both runs, so even a difference in the last
    // bit would show influence from the other fit.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(a1[k], alone[k]);
    EXPECT_EQ(c1, chisqAlone);
    EXPECT_EQ(l1, lambdaAlone);
}

TEST(NRMarquardt, GaussJordanSolvesAndInverts) {
    // The right side holds the row sums 2 + 1, 1 + 3 + 1 and 1 + 4, so the solution is (1, 1, 1).
    // Both arguments are overwritten, a by its inverse and b by the solution, which is why the
    // original is kept beside it.
    double a[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}}, b[3] = {3, 5, 5};
    const double original[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
    ASSERT_TRUE(CNRMarquardt::gaussj3(a, b));
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 1.0, 1e-12);
    EXPECT_NEAR(b[2], 1.0, 1e-12);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += a[i][k] * original[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
    // Pivoting: a zero in the leading position is no obstacle.
    double p[2][2] = {{0, 1}, {1, 0}}, pb[2] = {2, 3};
    ASSERT_TRUE(CNRMarquardt::gaussj2(p, pb));
    EXPECT_EQ(pb[0], 3.0);
    EXPECT_EQ(pb[1], 2.0);
    // The second row is twice the first. The numbers are powers of two, so elimination leaves an
    // exact 0 as the next pivot and no rounding residue can hide the singularity.
    double singular[2][2] = {{1, 2}, {2, 4}}, sb[2] = {1, 1};
    EXPECT_FALSE(CNRMarquardt::gaussj2(singular, sb));
    double zero[3][3] = {}, zb[3] = {};
    EXPECT_FALSE(CNRMarquardt::gaussj3(zero, zb));
}

// Three-parameter models write their linear parameters into entries 3 and 4: the trial
// vector holds them, and an accepted step brings back the amplitude of the accepted
// parameters.
TEST(NRMarquardt, ThreeParameterStepsCarryTheModelsLinearEntries) {
    // Entry 4 becomes a fingerprint of the parameters: at the solution (5, 1, -2) it is 5 + 10 -
    // 200 = -185. A value left over from a different trial does not match the current a[0] to
    // a[2].
    class Marked : public Quadratic {
    public:
        using Quadratic::Quadratic;
        void ValuesDerivatives(NLFITPAR* fit) override {
            Quadratic::ValuesDerivatives(fit);
            fit->parameters[3] = 0.0;
            fit->parameters[4] =
                fit->parameters[0] + 10.0 * fit->parameters[1] + 100.0 * fit->parameters[2];
        }
    };
    QuadraticData d(5.0, 1.0, -2.0);
    Marked pattern(d.x);
    const double amin[3] = {-10, -10, -10}, amax[3] = {10, 10, 10};
    for (bool pullBack : {false, true}) {
        CNRMarquardt mrq;
        // The two 7s are values the model would not produce here; at the start (1, 0, 0) it writes
        // 0 and 1. An entry that is never brought back is therefore noticed.
        double a[5] = {1, 0, 0, 7, 7}, covar[3][3], alpha[3][3], chisq = 0, lambda = -1;
        for (int i = 0; i < 8; ++i) {
            const bool ok = pullBack
                                ? mrq.mrqminvec3limb(d.y.data(), d.sig.data(), 9, a, amin, amax,
                                                     covar, alpha, chisq, pattern, lambda, 0.01)
                                : mrq.mrqminvec3lim(d.y.data(), d.sig.data(), 9, a, amin, amax,
                                                    covar, alpha, chisq, pattern, lambda, 0.01);
            ASSERT_TRUE(ok);
            // Must hold after rejected steps too: the entry has to belong to the parameters that
            // were kept, not to the trial that was evaluated last.
            EXPECT_DOUBLE_EQ(a[4], a[0] + 10.0 * a[1] + 100.0 * a[2]);
        }
        EXPECT_NEAR(a[0], 5.0, 1e-6);
        EXPECT_NEAR(a[1], 1.0, 1e-6);
        EXPECT_NEAR(a[2], -2.0, 1e-6);
    }
}

// After every step, accepted or rejected, the settled values are the model's values at the
// current parameters, bit for bit; another model, other parameters or another length get
// none.
TEST(NRMarquardt, SettledValuesAreThoseAtTheCurrentParameters) {
    GaussData d(10.3, 1.7, 50.0);
    const int n = static_cast<int>(d.x.size());
    // Evaluates the model anew, apart from any fitter. It works on a copy because a model may
    // write its amplitude into the parameters. The caller must supply five readable entries, and 3
    // * n derivatives are enough for two or three columns.
    auto fresh = [&](CGaussPattern& pattern, const double* a, int columns) {
        double copy[5];
        std::copy(a, a + 5, copy);
        Vec values(n), derivatives(3 * n);
        NLFITPAR fit{copy, values.data(), derivatives.data(), columns};
        pattern.ValuesDerivatives(&fit);
        return values;
    };
    int rejected = 0, accepted = 0;
    {
        ThreeParameterGauss pattern(d.x), other(d.x);
        CNRMarquardt mrq;
        const double lower[3] = {0.0, 0.1, 0.0}, upper[3] = {20.0, 5.0, 100.0};
        double a[5] = {6.0, 4.0, 20.0, 0, 0}, covar[3][3], alpha[3][3], chisq = 0, lambda = -1;
        Vec settled(n);
        for (int i = 0; i < 30; ++i) {
            const double before = chisq;
            ASSERT_TRUE(mrq.mrqminvec3lim(d.y.data(), d.sig.data(), n, a, lower, upper, covar,
                                          alpha, chisq, pattern, lambda, 0.1));
            // The first call is not counted, since chisq held no earlier result. Later, a smaller
            // chi-square means an accepted step; a rejected one brings back the old number
            // exactly.
            if (i > 0)
                ++(chisq < before ? accepted : rejected);
            ASSERT_TRUE(mrq.CopySettledValues(pattern, a, 3, n, settled.data()));
            const Vec expected = fresh(pattern, a, 3);
            // The bytes are compared, so values that merely agree within rounding do not pass.
            EXPECT_EQ(std::memcmp(settled.data(), expected.data(), sizeof(double) * n), 0) << i;
        }
        // The other model has the same class and the same x, so it would give identical values. It
        // is still refused: the stored values belong to one model object, not to equal contents.
        EXPECT_FALSE(mrq.CopySettledValues(other, a, 3, n, settled.data()));
        EXPECT_FALSE(mrq.CopySettledValues(pattern, a, 3, n - 1, settled.data()));
        // nextafter moves the width by the smallest possible amount. Even that must invalidate the
        // stored values, so parameters are matched exactly and not within a tolerance.
        double moved[5] = {a[0], std::nextafter(a[1], 10.0), a[2], 0, 0};
        EXPECT_FALSE(mrq.CopySettledValues(pattern, moved, 3, n, settled.data()));
    }
    {
        TwoParameterGauss pattern(d.x, d.y);
        CNRMarquardt mrq;
        double a[4] = {7.0, 3.0, 0, 0}, covar[2][2], alpha[2][2], chisq = 0, lambda = -1;
        Vec settled(n);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(mrq.mrqminvec2(d.y.data(), d.sig.data(), n, a, covar, alpha, chisq, pattern,
                                       lambda));
            ASSERT_TRUE(mrq.CopySettledValues(pattern, a, 2, n, settled.data()));
            // The two-parameter fit uses four entries, but fresh copies five, so the vector is
            // padded here.
            double full[5] = {a[0], a[1], a[2], a[3], 0};
            const Vec expected = fresh(pattern, full, 2);
            EXPECT_EQ(std::memcmp(settled.data(), expected.data(), sizeof(double) * n), 0) << i;
        }
    }
    // Without these two checks the loop could pass with one kind of step only, and the other path
    // would go untested.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
}

// The curvature sums weigh each point by 1 / sig^2, taken without the division where sig
// is 1: the same alpha, beta and chi-square bit for bit as the plain sums, for unit, mixed,
// small, negative and non-finite sigmas.
TEST(NRMarquardt, CurvatureSumsWeighEveryPointByItsSigma) {
    GaussData d(10.3, 1.7, 50.0);
    const int n = static_cast<int>(d.x.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Repeats the given sigmas cyclically up to n points: {3.0, 1.0} becomes 3, 1, 3, 1 and so on.
    auto fill = [&](std::initializer_list<double> pattern) {
        Vec sig;
        for (int i = 0; i < n; ++i)
            sig.push_back(*(pattern.begin() + i % pattern.size()));
        return sig;
    };
    // The sets mix points with and without the shortcut. -1 is not 1 but has the weight 1; 1e-200
    // squared underflows to 0, so its weight is infinite; NaN spreads into the sums.
    const Vec sigmas[] = {fill({1.0}),      fill({1.0, 0.25, 1.0}), fill({0.5}),
                          fill({3.0, 1.0}), fill({1.0, -1.0}),      fill({1.0, 1e-200}),
                          fill({1.0, nan})};
    ThreeParameterGauss pattern(d.x);
    TwoParameterGauss pattern2(d.x, d.y);
    for (const Vec& sig : sigmas) {
        for (int np : {3, 2}) {
            SCOPED_TRACE(testing::Message() << sig[1] << " " << np);
            double a[5] = {9.7, 2.1, 45.0, 0, 0};
            double alpha3[3][3], beta3[3], alpha2[2][2], beta2[2], chisq = 0;
            CNRMarquardt mrq;
            double copy[5];
            std::copy(a, a + 5, copy);
            Vec values(n), derivatives(3 * n);
            NLFITPAR fit{copy, values.data(), derivatives.data(), np};
            if (np == 3) {
                ASSERT_TRUE(
                    mrq.mrqcofvec3(d.y.data(), sig.data(), n, a, alpha3, beta3, chisq, pattern));
                pattern.ValuesDerivatives(&fit);
            } else {
                ASSERT_TRUE(
                    mrq.mrqcofvec2(d.y.data(), sig.data(), n, a, alpha2, beta2, chisq, pattern2));
                pattern2.ValuesDerivatives(&fit);
            }
            double alpha[3][3] = {}, beta[3] = {}, expectedChisq = 0.0;
            for (int i = 0; i < n; ++i) {
                // The order of operations is part of the expectation: first the weight, then
                // derivative times weight, then the product with the second factor. Regrouping may
                // change the last bit, and the comparison below would fail.
                const double w = 1.0 / (sig[i] * sig[i]);
                const double dy = d.y[i] - values[i];
                for (int l = 0; l < np; ++l) {
                    const double wt = derivatives[np * i + l] * w;
                    for (int k = 0; k <= l; ++k)
                        alpha[l][k] += wt * derivatives[np * i + k];
                    beta[l] += dy * wt;
                }
                expectedChisq += dy * dy * w;
            }
            // The two-parameter model leaves out amplitude / width, so the finished sums are
            // scaled: beta once, alpha by the square. Chi-square contains no derivatives and needs
            // no factor.
            const double f = np == 2 ? copy[3] / copy[1] : 1.0;
            // Bytes are compared because some of these sums are NaN, which is unequal to itself
            // under ==.
            EXPECT_EQ(std::memcmp(&chisq, &expectedChisq, sizeof chisq), 0)
                << chisq << " " << expectedChisq;
            for (int l = 0; l < np; ++l) {
                const double b = np == 3 ? beta3[l] : beta2[l];
                const double e = np == 3 ? beta[l] : beta[l] * f;
                EXPECT_EQ(std::memcmp(&b, &e, sizeof b), 0) << l;
                for (int k = 0; k <= l; ++k) {
                    const double got = np == 3 ? alpha3[l][k] : alpha2[l][k];
                    const double want = np == 3 ? alpha[l][k] : alpha[l][k] * (f * f);
                    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << l << k;
                }
            }
        }
    }
}

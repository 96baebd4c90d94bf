/*
 * Runs Levenberg-Marquardt least-squares steps on a CGaussPattern model with two or three fitted
 * parameters. Each mrqminvec method makes one Step per call, and the caller repeats it, steering
 * through lambda: negative starts a fit, positive tries a step, zero turns the last curvature into
 * the covariance. Step solves the damped equations with GaussJordan and evaluates the trial
 * through the mrqcofvec methods, which let the pattern fill shared work arrays. Curvature,
 * gradient and best chisq carry over between calls, so a fit must stay with one method and one
 * object.
 */
#include "toolbox/numerics/NRMarquardt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

namespace {

// Solves a * x = b in place with full pivoting: b becomes x and a becomes its own inverse. For a =
// {{0, 2}, {4, 0}} and b = {6, 8} the result is b = {2, 3} and a = {{0, 0.25}, {0.5, 0}}. On false
// both are left partly reduced.
template <int N> bool GaussJordan(double (*a)[N], double* b, const char* name) {
    int indxc[N], indxr[N], ipiv[N];
    for (int j = 0; j < N; ++j)
        ipiv[j] = 0;
    int irow = 0, icol = 0;
    for (int i = 0; i < N; ++i) {
        double big = 0.0;
        for (int j = 0; j < N; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < N; ++k) {
                if (ipiv[k] == 0) {
                    // The comparison accepts equality, so an all-zero remainder still selects an
                    // element, and the zero pivot test below reports it.
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    CQUORError::Log(8, "%s: Singular Matrix-1", name);
                    return false;
                }
            }
        }
        ++ipiv[icol];
        // After the first step, a remainder of NaNs selects nothing; icol then keeps its old value
        // and its count reaches 2 here.
        if (ipiv[icol] > 1) {
            CQUORError::Log(8, "%s: Singular Matrix-1", name);
            return false;
        }
        // Exchanging rows brings the pivot onto the diagonal. The matching column exchange is only
        // recorded in indxr and indxc, and b must follow the rows.
        if (irow != icol) {
            for (int l = 0; l < N; ++l)
                std::swap(a[irow][l], a[icol][l]);
            std::swap(b[irow], b[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (a[icol][icol] == 0.0) {
            CQUORError::Log(8, "%s: Singular Matrix-2", name);
            // The logged elements are those of the matrix as reduced so far, not as passed in. The
            // index N - 1 stays within bounds when this body is instantiated for N = 2.
            if (N == 3) {
                CQUORError::Log(8, "a[0][0] %.8e", a[0][0]);
                CQUORError::Log(8, "a[0][1] %.8e", a[0][1]);
                CQUORError::Log(8, "a[0][2] %.8e", a[0][N - 1]);
                CQUORError::Log(8, "a[1][0] %.8e", a[1][0]);
                CQUORError::Log(8, "a[1][1] %.8e", a[1][1]);
                CQUORError::Log(8, "a[1][2] %.8e", a[1][N - 1]);
            }
            return false;
        }
        const double pivinv = 1.0 / a[icol][icol];
        // Writing 1 before scaling lets the inverse grow in the column the elimination frees, so
        // no second matrix is needed. The 0 written in the other rows below does the same.
        a[icol][icol] = 1.0;
        for (int l = 0; l < N; ++l)
            a[icol][l] *= pivinv;
        b[icol] *= pivinv;
        for (int ll = 0; ll < N; ++ll) {
            if (ll == icol)
                continue;
            const double dum = a[ll][icol];
            a[ll][icol] = 0.0;
            for (int l = 0; l < N; ++l)
                a[ll][l] -= a[icol][l] * dum;
            b[ll] -= b[icol] * dum;
        }
    }
    // The recorded exchanges are undone on the columns in reverse order. b needs no such step: its
    // entries already stand at the index of their unknown.
    for (int l = N - 1; l >= 0; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 0; k < N; ++k)
                std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
    return true;
}

} // namespace

// The sizes match five points with three parameters: 5 values and 3 * 5 = 15 derivatives.
CNRMarquardt::CNRMarquardt() : m_derivatives(15, 0.0), m_values(5, 0.0) {}

// Arrays grow but never shrink, so their size may exceed the current n. Any exception while
// growing becomes false.
bool CNRMarquardt::ReallocWorkingArrays(unsigned np, unsigned n) {
    try {
        const size_t derivatives = static_cast<size_t>(np) * n;
        if (m_derivatives.size() < derivatives)
            m_derivatives.resize(derivatives, 0.0);
        if (m_values.size() < n)
            m_values.resize(n, 0.0);
    } catch (...) {
        return false;
    }
    return !m_derivatives.empty() && !m_values.empty();
}

// Must directly follow an evaluation at exactly these parameters, since it takes m_values as their
// model values. The swap avoids a copy and hands the old settled buffer back as work space; that
// buffer may be shorter, so each evaluation checks the sizes again.
void CNRMarquardt::Settle(const CGaussPattern& pattern, const double* a, int count, int n) {
    m_values.swap(m_settledValues);
    m_settledPattern = &pattern;
    std::copy(a, a + count, m_settledParameters);
    m_settledCount = count;
    m_settledPoints = n;
}

// Hands out the model values of the last accepted parameters without another evaluation. The
// pattern is matched by address and the parameters bit by bit, so 0.0 and -0.0 differ; false means
// that the caller has to calculate the values. A smaller count compares just the leading
// parameters.
bool CNRMarquardt::CopySettledValues(const CGaussPattern& pattern, const double* a, int count,
                                     int n, double* values) const {
    if (m_settledPattern != &pattern || m_settledPoints != n || n < 0 || count < 1 ||
        count > m_settledCount ||
        std::memcmp(a, m_settledParameters, sizeof(double) * static_cast<size_t>(count)) != 0)
        return false;
    std::copy(m_settledValues.begin(), m_settledValues.begin() + n, values);
    return true;
}

bool CNRMarquardt::gaussj3(double a[3][3], double b[3]) {
    return GaussJordan<3>(a, b, "gaussj3");
}

bool CNRMarquardt::gaussj2(double a[2][2], double b[2]) {
    return GaussJordan<2>(a, b, "gaussj2");
}

namespace {

// The sums of mrqcof over the model values and derivatives the pattern wrote.
template <int NP>
void Accumulate(const double* y, const double* sig, int n, const double* values,
                const double* derivatives, double (*alpha)[NP], double* beta, double& chisq) {
    // The sums start from zero on each call, so the caller need not clear anything.
    for (int j = 0; j < NP; ++j) {
        for (int k = 0; k < NP; ++k)
            alpha[j][k] = 0.0;
        beta[j] = 0.0;
    }
    chisq = 0.0;
    for (int i = 0; i < n; ++i) {
        // 1 / (1 * 1) is 1: the division only where it can give another weight.
        const double w = sig[i] == 1.0 ? 1.0 : 1.0 / (sig[i] * sig[i]);
        const double dy = y[i] - values[i];
        // Derivatives lie point by point: with NP = 3, those of point 2 start at index 6.
        const double* d = derivatives + static_cast<size_t>(NP) * static_cast<size_t>(i);
        for (int l = 0; l < NP; ++l) {
            const double wt = d[l] * w;
            // Only the lower triangle is summed, 6 products instead of 9 for NP = 3; the loop at
            // the end mirrors it.
            for (int k = 0; k <= l; ++k)
                alpha[l][k] += wt * d[k];
            beta[l] += dy * wt;
        }
        chisq += dy * dy * w;
    }
    for (int j = 1; j < NP; ++j)
        for (int k = 0; k < j; ++k)
            alpha[k][j] = alpha[j][k];
}

} // namespace

bool CNRMarquardt::mrqcofvec3(const double* y, const double* sig, int n, double* a,
                              double alpha[3][3], double beta[3], double& chisq,
                              CGaussPattern& pattern) {
    if (n < 0 || !ReallocWorkingArrays(3, static_cast<unsigned>(n)))
        return false;
    // The pointers are taken after the arrays have grown, because growing may move them.
    NLFITPAR fit{a, m_values.data(), m_derivatives.data(), 3};
    pattern.ValuesDerivatives(&fit);
    Accumulate<3>(y, sig, n, m_values.data(), m_derivatives.data(), alpha, beta, chisq);
    return true;
}

bool CNRMarquardt::mrqcofvec2(const double* y, const double* sig, int n, double* a,
                              double alpha[2][2], double beta[2], double& chisq,
                              CGaussPattern& pattern) {
    if (n < 0 || !ReallocWorkingArrays(2, static_cast<unsigned>(n)))
        return false;
    NLFITPAR fit{a, m_values.data(), m_derivatives.data(), 2};
    pattern.ValuesDerivatives(&fit);
    Accumulate<2>(y, sig, n, m_values.data(), m_derivatives.data(), alpha, beta, chisq);
    // The pattern leaves the amplitude over width factor out of its derivatives.
    const double f = a[3] / a[1];
    // alpha holds products of two derivatives and so takes the factor twice, beta takes it once,
    // and chisq uses no derivatives. With a[3] = 6 and a[1] = 2, alpha is multiplied by 9 and beta
    // by 3. a[1] must not be 0.
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 2; ++k)
            alpha[j][k] *= f * f;
        beta[j] *= f;
    }
    return true;
}

// One damped step for NP fitted parameters out of NA. alpha, trial and previousChisq describe the
// current a and must come back unchanged on the next call. An accepted step updates them with a; a
// rejected one changes only lambda, covar and the trial values, and still returns true.
template <int NP, int NA>
bool CNRMarquardt::Step(const double* y, const double* sig, int n, double* a, const double* amin,
                        const double* amax, double (*covar)[NP], double (*alpha)[NP], double& chisq,
                        CGaussPattern& pattern, double& lambda, double initialLambda,
                        E_Limits limits, CTrial<NP, NA>& trial, double& previousChisq,
                        const char* failure) {
    auto curvature = [&](double* at, double(*al)[NP], double* be) {
        if constexpr (NP == 3)
            return mrqcofvec3(y, sig, n, at, al, be, chisq, pattern);
        else
            return mrqcofvec2(y, sig, n, at, al, be, chisq, pattern);
    };
    // A failed sub-step leaves lambda as the caller passed it.
    const double entryLambda = lambda;
    if (lambda < 0.0) {
        if (!curvature(a, alpha, trial.beta))
            return false;
        Settle(pattern, a, NA, n);
        lambda = initialLambda;
        previousChisq = chisq;
        // Later trials overwrite only the first NP entries, so the remaining parameters stay at
        // their starting values until a negative lambda starts a new fit.
        for (int k = 0; k < NA; ++k)
            trial.atry[k] = a[k];
    }
    for (int j = 0; j < NP; ++j) {
        for (int k = 0; k < NP; ++k)
            covar[j][k] = alpha[j][k];
        // Damping enlarges the diagonal: with lambda 0.1 an element of 20 becomes 22. A large
        // lambda therefore gives short steps, and 0 leaves the plain curvature matrix.
        covar[j][j] = alpha[j][j] * (1.0 + lambda);
        trial.oneda[j] = trial.beta[j];
    }
    if (!GaussJordan<NP>(covar, trial.oneda, NP == 3 ? "gaussj3" : "gaussj2")) {
        CQUORError::Log(8, "%s", failure);
        // If the caller passed a negative lambda, it is negative again, so the next call starts
        // the fit afresh.
        lambda = entryLambda;
        return false;
    }
    for (int j = 0; j < NP; ++j)
        trial.da[j] = trial.oneda[j];
    // covar now holds the inverse of the undamped curvature, the covariance; a and chisq stay as
    // they were.
    if (lambda == 0.0)
        return true;

    // amin and amax are read only when limits are asked for, so E_Limits::NONE allows null
    // pointers.
    for (int k = 0; k < NP; ++k) {
        double t = a[k] + trial.da[k];
        if (limits == E_Limits::CLAMP) {
            if (t < amin[k])
                t = amin[k];
            if (t > amax[k])
                t = amax[k];
        } else if (limits == E_Limits::PULL_BACK) {
            // Pulling back goes nine tenths of the way to the bound: from a = 1 with a maximum of
            // 11, a trial of 20 becomes 10. A start inside the limits thus never lands on them.
            if (t < amin[k])
                t = (9.0 * amin[k] + a[k]) * 0.1;
            if (t > amax[k])
                t = (9.0 * amax[k] + a[k]) * 0.1;
        }
        trial.atry[k] = t;
    }
    // covar and da are reused for the trial's curvature and gradient. After a trial step covar is
    // therefore no covariance; that takes a closing call with lambda 0.
    if (!curvature(trial.atry, covar, trial.da)) {
        lambda = entryLambda;
        return false;
    }
    // An equal chisq counts as no gain. The next step is damped ten times more, and chisq shows
    // the best value again.
    if (chisq >= previousChisq) {
        lambda *= 10.0;
        chisq = previousChisq;
    } else {
        lambda *= 0.1;
        previousChisq = chisq;
        for (int j = 0; j < NP; ++j) {
            // Keeping the trial's curvature and gradient spares the next call an evaluation at the
            // new a.
            for (int k = 0; k < NP; ++k)
                alpha[j][k] = covar[j][k];
            trial.beta[j] = trial.da[j];
        }
        for (int k = 0; k < NA; ++k)
            a[k] = trial.atry[k];
        // m_values still holds the model at atry, which a has just become.
        Settle(pattern, a, NA, n);
    }
    return true;
}

// A parameter that would leave its limits is set on the limit itself. Trial state and best chisq
// are separate from the other three-parameter methods.
bool CNRMarquardt::mrqminvec3lim(const double* y, const double* sig, int n, double* a,
                                 const double* amin, const double* amax, double covar[3][3],
                                 double alpha[3][3], double& chisq, CGaussPattern& pattern,
                                 double& lambda, double initialLambda) {
    return Step<3, 5>(y, sig, n, a, amin, amax, covar, alpha, chisq, pattern, lambda, initialLambda,
                      E_Limits::CLAMP, m_trial3lim, m_previousChisq3lim, "MrqMinVec3lim failed");
}

// Differs from mrqminvec3lim in stopping short of a limit, and it keeps its own trial state.
bool CNRMarquardt::mrqminvec3limb(const double* y, const double* sig, int n, double* a,
                                  const double* amin, const double* amax, double covar[3][3],
                                  double alpha[3][3], double& chisq, CGaussPattern& pattern,
                                  double& lambda, double initialLambda) {
    return Step<3, 5>(y, sig, n, a, amin, amax, covar, alpha, chisq, pattern, lambda, initialLambda,
                      E_Limits::PULL_BACK, m_trial3limb, m_previousChisq3limb,
                      "MrqMinVec3limb failed");
}

// Unlimited variant; a new fit starts with a fixed damping of 0.1.
bool CNRMarquardt::mrqminvec3(const double* y, const double* sig, int n, double* a,
                              double covar[3][3], double alpha[3][3], double& chisq,
                              CGaussPattern& pattern, double* lambda) {
    if (lambda == nullptr)
        return false;
    return Step<3, 5>(y, sig, n, a, nullptr, nullptr, covar, alpha, chisq, pattern, *lambda, 0.1,
                      E_Limits::NONE, m_trial3, m_previousChisq3, "MrqMinVec3 failed");
}

void CNRMarquardt::covsrt3(double covar[3][3]) {
    // With every parameter fitted the fitted index k follows j down, so each row and
    // column is exchanged with itself.
    constexpr int ma = 3;
    // k and j both run 2, 1, 0, so covar comes out unchanged.
    int k = ma - 1;
    for (int j = ma - 1; j >= 0; --j) {
        for (int i = 0; i < ma; ++i)
            std::swap(covar[i][k], covar[i][j]);
        for (int i = 0; i < ma; ++i)
            std::swap(covar[k][i], covar[j][i]);
        --k;
    }
}

namespace {
// Checks the four parameters of the two-parameter model, fitted or not, along with chisq.
bool AllFinite(const double* a, double chisq) {
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) &&
           std::isfinite(a[3]) && std::isfinite(chisq);
}
} // namespace

// A new fit starts with lambda 1000, so the diagonal is multiplied by 1001 and the first step is
// very short. The best chisq is shared with mrqminvec2lim, so fits by the two must not be
// interleaved on one object.
bool CNRMarquardt::mrqminvec2(const double* y, const double* sig, int n, double* a,
                              double covar[2][2], double alpha[2][2], double& chisq,
                              CGaussPattern& pattern, double& lambda) {
    const double before = lambda;
    if (!Step<2, 4>(y, sig, n, a, nullptr, nullptr, covar, alpha, chisq, pattern, lambda, 1000.0,
                    E_Limits::NONE, m_trial2, m_previousChisq2, "MrqMinVec2 failed"))
        return false;
    // A call with lambda 0 changes neither a nor chisq, so there is nothing new to check.
    if (before == 0.0)
        return true;
    // In Step a NaN chisq fails the test for a worse fit and is taken over as accepted; here it is
    // reported as failure.
    return AllFinite(a, chisq);
}

bool CNRMarquardt::mrqminvec2lim(const double* y, const double* sig, int n, double* a,
                                 const double* amin, const double* amax, double covar[2][2],
                                 double alpha[2][2], double& chisq, CGaussPattern& pattern,
                                 double& lambda) {
    const double before = lambda;
    // The limits apply to a[0] and a[1] alone, the two fitted parameters.
    if (!Step<2, 4>(y, sig, n, a, amin, amax, covar, alpha, chisq, pattern, lambda, 1000.0,
                    E_Limits::PULL_BACK, m_trial2lim, m_previousChisq2, "MrqMinVec2 failed"))
        return false;
    if (before == 0.0)
        return true;
    return AllFinite(a, chisq);
}

} // namespace VEXA::QUOR

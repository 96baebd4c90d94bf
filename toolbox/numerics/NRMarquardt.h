#pragma once
// Single Levenberg-Marquardt steps (in the manner of the classic mrqmin/mrqcof) for
// peak-pattern models with two or three nonlinear parameters that a CGaussPattern
// evaluates for all data points at once. The caller drives the iteration: it starts a fit
// with lambda < 0, calls a step routine repeatedly, decides itself when to stop, and may
// finish with lambda = 0 to get the covariance matrix (the inverse curvature) in covar.
//
// Parameter vectors: five entries for the three-parameter routines, of which entries 0 to
// 2 are fitted and the model writes 3 and 4 (4 being its linear amplitude); four for the
// two-parameter routines, of which entries 0 and 1 are fitted and the model writes 2 and 3
// (3 being its linear amplitude; the model's derivatives are scaled by a[3]/a[1] here).
// A trial keeps the whole vector, so an accepted step carries the amplitude the model
// solved at the accepted parameters.
// Limits keep a trial inside [amin, amax]: mrqminvec3lim clamps to the violated limit;
// mrqminvec3limb and mrqminvec2lim go 90 % of the way from the current value to it;
// mrqminvec3 and mrqminvec2 have none.
//
// Every step routine returns true after a step (accepted or rejected: a rejected step
// multiplies lambda by 10 and restores chisq, an accepted one divides lambda by 10) and
// false when a sub-step failed (buffers, a singular system, or for the two-parameter
// routines a parameter or chisq that is not finite); a failure leaves lambda unchanged.
//
// Each object keeps its own trial vectors and previous chi-square per routine, so fits on
// different objects are independent; one object runs one fit per routine at a time.

#include <vector>

#include "toolbox/annotation/GaussPattern.h"

namespace VEXA::QUOR {

class CNRMarquardt {
public:
    CNRMarquardt();

    // Curvature alpha, gradient beta and chi-square of the model at a.
    bool mrqcofvec3(const double* y, const double* sig, int n, double* a, double alpha[3][3],
                    double beta[3], double& chisq, CGaussPattern& pattern);
    bool mrqcofvec2(const double* y, const double* sig, int n, double* a, double alpha[2][2],
                    double beta[2], double& chisq, CGaussPattern& pattern);

    bool mrqminvec3lim(const double* y, const double* sig, int n, double* a, const double* amin,
                       const double* amax, double covar[3][3], double alpha[3][3], double& chisq,
                       CGaussPattern& pattern, double& lambda, double initialLambda);
    bool mrqminvec3limb(const double* y, const double* sig, int n, double* a, const double* amin,
                        const double* amax, double covar[3][3], double alpha[3][3], double& chisq,
                        CGaussPattern& pattern, double& lambda, double initialLambda);
    // Three fitted parameters, no limits, starting with lambda 0.1. A null lambda is
    // refused (false).
    bool mrqminvec3(const double* y, const double* sig, int n, double* a, double covar[3][3],
                    double alpha[3][3], double& chisq, CGaussPattern& pattern, double* lambda);
    bool mrqminvec2(const double* y, const double* sig, int n, double* a, double covar[2][2],
                    double alpha[2][2], double& chisq, CGaussPattern& pattern, double& lambda);
    bool mrqminvec2lim(const double* y, const double* sig, int n, double* a, const double* amin,
                       const double* amax, double covar[2][2], double alpha[2][2], double& chisq,
                       CGaussPattern& pattern, double& lambda);

    // The model values of the last settled parameter vector (the start of a fit, or its
    // last accepted step) of any routine: copied into values, true, when they came from
    // this model over n points and the vector's first `count` entries (those the model
    // reads) are a's, bit for bit. False otherwise, values untouched. Saves evaluating
    // the model again at the parameters a fit ended with.
    bool CopySettledValues(const CGaussPattern& pattern, const double* a, int count, int n,
                           double* values) const;

    // Gauss-Jordan elimination with full pivoting: a becomes its inverse, b the solution
    // of a x = b. False for a singular matrix.
    static bool gaussj3(double a[3][3], double b[3]);
    static bool gaussj2(double a[2][2], double b[2]);
    // The covariance re-sort of a fit in which all three parameters are fitted: every
    // element stays where it is.
    static void covsrt3(double covar[3][3]);

private:
    enum class E_Limits { NONE, CLAMP, PULL_BACK };

    // The trial state of one step routine.
    template <int NP, int NA> struct CTrial {
        double atry[NA] = {};
        double beta[NP] = {};
        double da[NP] = {};
        double oneda[NP] = {};
    };

    bool ReallocWorkingArrays(unsigned np, unsigned n);
    // The values just computed at a (count entries) are those of the settled vector.
    void Settle(const CGaussPattern& pattern, const double* a, int count, int n);
    template <int NP, int NA>
    bool Step(const double* y, const double* sig, int n, double* a, const double* amin,
              const double* amax, double (*covar)[NP], double (*alpha)[NP], double& chisq,
              CGaussPattern& pattern, double& lambda, double initialLambda, E_Limits limits,
              CTrial<NP, NA>& trial, double& previousChisq, const char* failure);

    std::vector<double> m_derivatives;
    std::vector<double> m_values;
    std::vector<double> m_settledValues; // exchanged with m_values, never copied
    const CGaussPattern* m_settledPattern = nullptr;
    double m_settledParameters[5] = {};
    int m_settledCount = 0;
    int m_settledPoints = -1;
    double m_previousChisq3limb = 0.0;
    double m_previousChisq3lim = 0.0;
    double m_previousChisq3 = 0.0;
    double m_previousChisq2 = 0.0; // shared by mrqminvec2 and mrqminvec2lim

    CTrial<3, 5> m_trial3, m_trial3lim, m_trial3limb;
    CTrial<2, 4> m_trial2, m_trial2lim;
};

} // namespace VEXA::QUOR

#pragma once
// Nonlinear least squares by Levenberg-Marquardt with a trust region (MINPACK's lmdif:
// QR factorisation with column pivoting, forward-difference Jacobians unless the model
// supplies its own), over the nonlinear free parameters of a CParameterFunctor.
//
// Stop information (StopInfo) of the last solve:
//   0  input rejected: no nonlinear parameters, or fewer points than parameters
//   1  both the actual and the predicted relative reduction of the sum of squares <= ftol
//   2  the relative change of the parameters <= xtol
//   3  both 1 and 2
//   4  the residuals are orthogonal to the Jacobian's columns to within gtol
//   6, 7, 8  ftol, xtol, gtol too small: no further reduction is possible
//   9  the residual norm fell below EpsFNorm times its value after the first step
//  10  the step limit was reached
//  11  the model's values or derivatives are not finite (at the start point, or so that
//      no trial step can be formed): the fit cannot proceed
// Stop 5 of MINPACK (evaluation budget) does not occur.
//
// The working arrays are kept between solves and only grow, so a solve allocates only
// when it is larger than every earlier one and an iteration never allocates.

#include "toolbox/numerics/ParameterFunctor.h"

#include <vector>

namespace VEXA::QUOR {

class CLevMarqu {
public:
    static constexpr int STOP_NOT_FINITE = 11;

    CLevMarqu() = default;

    // Fits model to (x, y) from the model's current nonlinear parameters and leaves it
    // holding the final ones. Always returns 1; the outcome is StopInfo().
    int SolveLeastSquare(const std::vector<double>& x, const std::vector<double>& y,
                         CParameterFunctor& model);

    // Relative residual-norm target (stop 9); 0 switches the rule off.
    void SetEpsFNorm(double epsFNorm) { m_epsFNorm = epsFNorm; }
    void SetMaxSteps(int maxSteps) { m_maxSteps = maxSteps; }
    // Trace to standard output: above 1 one line per trial step, above 8 the routines
    // entered, above 9 every Jacobian.
    void SetPrintMode(int printMode) { m_printMode = printMode; }
    int Steps() const { return m_steps; }
    int StopInfo() const { return m_stopInfo; }

private:
    int lmdif(int m, int n, double* x, double* fvec, int maxfev, double* diag, int mode, int nprint,
              double* fjac, int ldfjac, int* ipvt, double* qtf, double* wa1, double* wa2,
              double* wa3, double* wa4);
    void lmpar(int n, double* r, int ldr, const int* ipvt, const double* diag, const double* qtb,
               double delta, double& par, double* x, double* sdiag, double* wa1, double* wa2);
    void qrfac(int m, int n, double* a, int lda, int* ipvt, double* rdiag, double* acnorm,
               double* wa);
    void qrsolv(int n, double* r, int ldr, const int* ipvt, const double* diag, const double* qtb,
                double* x, double* sdiag, double* wa);
    void fdjac2(int m, int n, double* x, const double* fvec, double* fjac, int ldfjac, double* wa);
    void fcn(int m, int n, const double* x, double* fvec);
    static double enorm(int n, const double* x);
    void pmat(int m, int n, const double* fjac) const;
    static double dmax1(double a, double b) { return a > b ? a : b; }
    static double dmin1(double a, double b) { return a < b ? a : b; }
    static int min0(int a, int b) { return a < b ? a : b; }
    static int mod(int a, int b) { return a % b; }

    std::vector<double> m_abscissae;
    std::vector<double> m_measured;
    std::vector<double> m_work;
    std::vector<double> m_nonlin;
    int m_steps = 0;
    double m_epsFNorm = 0.0;
    int m_maxSteps = 100000;
    int m_stopInfo = 0;
    int m_printMode = 0;
    const double MACHEP = 1.2e-16;
    const double DWARF = 1e-38;
    const double ftol = 1e-14;
    const double xtol = 1e-14;
    const double gtol = 1e-14;
    const double epsfcn = 1e-15;
    const double factor = 0.1;

    CParameterFunctor* m_model = nullptr; // the model of the running solve
    // Working storage of a solve (x, fvec, diag, fjac, ipvt, qtf, wa1..wa4).
    std::vector<double> m_x, m_fvec, m_diag, m_fjac, m_qtf, m_wa1, m_wa2, m_wa3, m_wa4;
    std::vector<int> m_ipvt;
};

} // namespace VEXA::QUOR

/*
 * Fits the nonlinear parameters of a model by damped Gauss-Newton steps inside a trust region.
 * SolveLeastSquare sizes the working arrays and runs lmdif, which alternates between an outer loop
 * (fdjac2 for the Jacobian, qrfac to factorise it) and an inner loop of trial steps. Each trial
 * gets its step from lmpar, which calls qrsolv for every damping value it tries, and its residuals
 * from fcn. Matrices are stored by columns, element (i, j) at i + j * ld. The model is reached
 * through m_model, which is set only while a solve runs, and its state follows the latest
 * parameters passed to it.
 */
#include "toolbox/numerics/LevenbergMarquardt.h"

#include "platform/crt/Format.h"

#include <cmath>
#include <cstdio>

namespace VEXA::QUOR {

namespace {

void Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
}

// Consecutive rejected trial steps after which a fit is given up. With finite values
// the trust region at least halves per rejection and stops 2 or 7 end the fit long
// before (about 2100 halvings span the whole double range); only values that are not
// finite get here.
constexpr int kMaxRejectedTrials = 10000;

} // namespace

int CLevMarqu::SolveLeastSquare(const std::vector<double>& x, const std::vector<double>& y,
                                CParameterFunctor& model) {
    // Copies are kept because every evaluation needs the untouched measured values again. m_work
    // must be as long as m_measured, since fcn copies the whole of one into the other.
    m_abscissae = x;
    m_measured = y;
    m_work = y;
    model.GetNonlinFreeParameters(m_nonlin);
    m_model = &model;

    const int m = static_cast<int>(m_abscissae.size());
    const int n = static_cast<int>(m_nonlin.size());
    const size_t un = static_cast<size_t>(n);
    const size_t um = static_cast<size_t>(m);
    m_x.assign(m_nonlin.begin(), m_nonlin.end());
    m_fvec.assign(um, 0.0);
    m_diag.assign(un, 0.0);
    m_fjac.assign(um * un, 0.0);
    m_ipvt.assign(un, 0);
    m_qtf.assign(un, 0.0);
    m_wa1.assign(un, 0.0);
    m_wa2.assign(un, 0.0);
    m_wa3.assign(un, 0.0);
    m_wa4.assign(um, 0.0);
    // The measured values may be shorter than the abscissae; the model reads one per point.
    if (m_measured.size() < um) {
        m_measured.resize(um, 0.0);
        m_work.resize(um, 0.0);
    }

    // Mode 1 lets lmdif choose the scaling in m_diag itself, and nprint 1 enables the extra
    // evaluations that put the model back to the accepted parameters.
    m_stopInfo =
        lmdif(m, n, m_x.data(), m_fvec.data(), 200 * (n + 1), m_diag.data(), 1, 1, m_fjac.data(), m,
              m_ipvt.data(), m_qtf.data(), m_wa1.data(), m_wa2.data(), m_wa3.data(), m_wa4.data());
    // The model belongs to the caller, so no pointer to it outlives the solve.
    m_model = nullptr;
    return 1;
}

// Evaluates the residuals at x into fvec. The model works in place on m_work, which is refilled
// from m_measured each time so that one evaluation does not feed into the next. As a side effect
// the model keeps the parameters x.
void CLevMarqu::fcn(int m, int n, const double* x, double* fvec) {
    m_nonlin.assign(x, x + n);
    m_model->SetNonlinFreeParameters(m_nonlin);
    std::copy(m_measured.begin(), m_measured.end(), m_work.begin());
    m_model->LinOptResiduum(m_abscissae, m_work, -1);
    std::copy(m_work.begin(), m_work.begin() + m, fvec);
}

// Returns 0 for n = 0, which qrfac relies on when no rows remain below the pivot. NaN and infinity
// pass through to the result, where the isfinite tests of lmdif catch them.
double CLevMarqu::enorm(int n, const double* x) {
    // Four partial sums: independent additions the processor can overlap (a single
    // running sum waits for each addition in turn).
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += x[i] * x[i];
        s1 += x[i + 1] * x[i + 1];
        s2 += x[i + 2] * x[i + 2];
        s3 += x[i + 3] * x[i + 3];
    }
    // The up to three leftover elements go into s0; for n = 7 the first loop takes 0 to 3 and this
    // one 4 to 6.
    for (; i < n; ++i)
        s0 += x[i] * x[i];
    return std::sqrt((s0 + s1) + (s2 + s3));
}

void CLevMarqu::pmat(int m, int n, const double* fjac) const {
    for (int k = 0; k < m * n; ++k) {
        Print(platform::crt::Format("%.5e ", fjac[k]));
        if (mod(k + 1, n) == 0)
            Print("\n");
    }
}

// Fills fjac with the derivatives of the residuals at x, fvec being the residuals there. The model
// is set to x before it is asked for its own derivatives; a result of 0 or less selects forward
// differences, which cost one evaluation per parameter.
void CLevMarqu::fdjac2(int m, int n, double* x, const double* fvec, double* fjac, int ldfjac,
                       double* wa) {
    if (m_printMode > 8)
        Print("fdjac2\n");
    // The larger value is epsfcn, so eps is sqrt(1e-15), about 3.2e-8. A parameter of 1000 is
    // moved by about 3.2e-5, and one of 0 by eps itself, which keeps the divisor h nonzero.
    const double eps = std::sqrt(dmax1(epsfcn, MACHEP));
    m_nonlin.assign(x, x + n);
    m_model->SetNonlinFreeParameters(m_nonlin);
    if (m_model->CalcDerivMat(m_abscissae, m_measured, fjac) <= 0) {
        for (int j = 0; j < n; ++j) {
            const double temp = x[j];
            double h = eps * std::fabs(temp);
            if (h == 0.0)
                h = eps;
            x[j] = temp + h;
            fcn(m, n, x, wa);
            // Restored exactly, so that each column differs from the base point in one parameter
            // only. The model itself still holds the moved value afterwards.
            x[j] = temp;
            for (int i = 0; i < m; ++i)
                fjac[i + j * ldfjac] = (wa[i] - fvec[i]) / h;
        }
    }
    if (m_printMode > 9)
        pmat(m, n, fjac);
}

// Factorises the matrix with its columns permuted into Q * R. On return the part above the
// diagonal holds R, rdiag holds R's diagonal, and the diagonal and below hold the Householder
// vectors. ipvt[j] is the original index of the column now at j, whereas acnorm stays in the
// original order.
void CLevMarqu::qrfac(int m, int n, double* a, int lda, int* ipvt, double* rdiag, double* acnorm,
                      double* wa) {
    if (m_printMode > 8)
        Print("qrfac\n");
    // rdiag carries the norm of what is left of each column, updated as rows are eliminated; wa
    // remembers the norm at its last exact computation, to judge how much accuracy the updates
    // have cost.
    for (int j = 0; j < n; ++j) {
        acnorm[j] = enorm(m, &a[j * lda]);
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        ipvt[j] = j;
    }
    const int minmn = min0(m, n);
    for (int j = 0; j < minmn; ++j) {
        // Bring the column of largest remaining norm into the pivot position.
        int kmax = j;
        for (int k = j; k < n; ++k)
            if (rdiag[k] > rdiag[kmax])
                kmax = k;
        if (kmax != j) {
            for (int i = 0; i < m; ++i) {
                const double temp = a[i + j * lda];
                a[i + j * lda] = a[i + kmax * lda];
                a[i + kmax * lda] = temp;
            }
            // Half a swap is enough: rdiag[j] is overwritten at the end of this step and wa[j] is
            // not read again.
            rdiag[kmax] = rdiag[j];
            wa[kmax] = wa[j];
            const int k = ipvt[j];
            ipvt[j] = ipvt[kmax];
            ipvt[kmax] = k;
        }
        // Householder transformation that reduces column j to a multiple of e_j.
        double ajnorm = enorm(m - j, &a[j + j * lda]);
        // Giving ajnorm the sign of the pivot makes the scaled pivot nonnegative, so adding 1
        // cannot cancel. A column (3, 4) has norm 5, becomes the vector (1.6, 0.8) and leaves -5
        // on the diagonal of R.
        if (ajnorm != 0.0) {
            if (a[j + j * lda] < 0.0)
                ajnorm = -ajnorm;
            for (int i = j; i < m; ++i)
                a[i + j * lda] /= ajnorm;
            a[j + j * lda] += 1.0;
            for (int k = j + 1; k < n; ++k) {
                double sum = 0.0;
                for (int i = j; i < m; ++i)
                    sum += a[i + j * lda] * a[i + k * lda];
                // Dividing by the pivot element suffices because the squared length of this vector
                // is twice that element: 1.6 * 1.6 + 0.8 * 0.8 = 3.2.
                const double temp = sum / a[j + j * lda];
                for (int i = j; i < m; ++i)
                    a[i + k * lda] -= temp * a[i + j * lda];
                if (rdiag[k] != 0.0) {
                    const double t = a[j + k * lda] / rdiag[k];
                    // Removes the part of the norm that moved into row j; the clamp at 0 absorbs
                    // rounding that would make the root's argument negative.
                    rdiag[k] *= std::sqrt(dmax1(0.0, 1.0 - t * t));
                    const double ratio = rdiag[k] / wa[k];
                    // Once the norm has dropped to about 5e-8 of its last exact value, the update
                    // has lost its digits to cancellation, so it is computed afresh from the
                    // remaining rows.
                    if (0.05 * ratio * ratio <= MACHEP) {
                        rdiag[k] = enorm(m - j - 1, &a[j + 1 + k * lda]);
                        wa[k] = rdiag[k];
                    }
                }
            }
        }
        rdiag[j] = -ajnorm;
    }
}

// Solves in the least-squares sense R's system with the rows of the diagonal matrix appended and
// zeros as their right-hand side. The upper triangle of r is unchanged on return; the strict lower
// triangle and sdiag hold the transposed triangular factor of the extended system, which lmpar
// reads next.
void CLevMarqu::qrsolv(int n, double* r, int ldr, const int* ipvt, const double* diag,
                       const double* qtb, double* x, double* sdiag, double* wa) {
    if (m_printMode > 8)
        Print("qrsolv\n");
    // Copy R and Q^T b; keep the diagonal of R in x.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i)
            r[i + j * ldr] = r[j + i * ldr];
        x[j] = r[j + j * ldr];
        wa[j] = qtb[j];
    }
    // Eliminate the diagonal matrix D by Givens rotations.
    for (int j = 0; j < n; ++j) {
        // diag is in original parameter order while column j is permuted, hence the index through
        // ipvt.
        const int l = ipvt[j];
        if (diag[l] != 0.0) {
            for (int k = j; k < n; ++k)
                sdiag[k] = 0.0;
            sdiag[j] = diag[l];
            // The appended row starts with right-hand side 0; the rotations mix it with wa while
            // they sweep the row to zero from k = j onwards.
            double qtbpj = 0.0;
            for (int k = j; k < n; ++k) {
                if (sdiag[k] == 0.0)
                    continue;
                double sn;
                double cs;
                // Dividing by the larger magnitude keeps the quotient within 1. For 3 on the
                // diagonal and 4 in sdiag, cotan is 0.75, sn 0.8 and cs 0.6, and the new diagonal
                // is 0.6 * 3 + 0.8 * 4 = 5.
                if (std::fabs(r[k + k * ldr]) < std::fabs(sdiag[k])) {
                    const double cotan = r[k + k * ldr] / sdiag[k];
                    sn = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
                    cs = sn * cotan;
                } else {
                    const double tn = sdiag[k] / r[k + k * ldr];
                    cs = 0.5 / std::sqrt(0.25 + 0.25 * tn * tn);
                    sn = cs * tn;
                }
                r[k + k * ldr] = cs * r[k + k * ldr] + sn * sdiag[k];
                const double temp = cs * wa[k] + sn * qtbpj;
                qtbpj = -sn * wa[k] + cs * qtbpj;
                wa[k] = temp;
                for (int i = k + 1; i < n; ++i) {
                    const double t = cs * r[i + k * ldr] + sn * sdiag[i];
                    sdiag[i] = -sn * r[i + k * ldr] + cs * sdiag[i];
                    r[i + k * ldr] = t;
                }
            }
        }
        // Moves the new diagonal out and puts R's back from x, so lmpar can call again with
        // another damping on the same R.
        sdiag[j] = r[j + j * ldr];
        r[j + j * ldr] = x[j];
    }
    // Solve the triangular system; a singular one gets a least-squares solution.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        if (sdiag[j] == 0.0 && nsing == n)
            nsing = j;
        if (nsing < n)
            wa[j] = 0.0;
    }
    for (int j = nsing - 1; j >= 0; --j) {
        double sum = 0.0;
        for (int i = j + 1; i < nsing; ++i)
            sum += r[i + j * ldr] * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
    }
    // Undoes the pivoting. x is free for the solution only now, as it held R's diagonal until the
    // loop above had restored it.
    for (int j = 0; j < n; ++j)
        x[ipvt[j]] = wa[j];
}

// Finds the damping par for which the scaled step length, the norm of diag * x, lies within 10
// percent of delta, and returns the matching x. par is also an input: the value from the previous
// call is the starting guess. The sign of x is that of the solution for the residuals, so lmdif
// negates it to get the step.
void CLevMarqu::lmpar(int n, double* r, int ldr, const int* ipvt, const double* diag,
                      const double* qtb, double delta, double& par, double* x, double* sdiag,
                      double* wa1, double* wa2) {
    if (m_printMode > 8)
        Print("lmpar\n");
    // Gauss-Newton direction; a rank-deficient R gets a least-squares solution.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        wa1[j] = qtb[j];
        if (r[j + j * ldr] == 0.0 && nsing == n)
            nsing = j;
        if (nsing < n)
            wa1[j] = 0.0;
    }
    if (m_printMode > 8)
        Print(platform::crt::Format("nsing %d ", nsing));
    // Back substitution by columns, which runs through r in storage order.
    for (int j = nsing - 1; j >= 0; --j) {
        wa1[j] /= r[j + j * ldr];
        const double temp = wa1[j];
        for (int i = 0; i < j; ++i)
            wa1[i] -= r[i + j * ldr] * temp;
    }
    for (int j = 0; j < n; ++j)
        x[ipvt[j]] = wa1[j];

    int iter = 0;
    for (int j = 0; j < n; ++j)
        wa2[j] = diag[j] * x[j];
    double dxnorm = enorm(n, wa2);
    double fp = dxnorm - delta;
    // With delta = 2 a full Gauss-Newton step of scaled length up to 2.2 is accepted, and no
    // damping is needed.
    if (fp <= 0.1 * delta) {
        if (m_printMode > 8)
            Print("going to L220\n");
        par = 0.0;
        return;
    }

    // Lower bound parl of the zero of the secular function (Newton step).
    double parl = 0.0;
    // The Newton bound divides by every diagonal element of R, so it needs full rank; otherwise
    // the lower bound stays 0.
    if (nsing >= n) {
        for (int j = 0; j < n; ++j) {
            const int l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int i = 0; i < j; ++i)
                sum += r[i + j * ldr] * wa1[i];
            wa1[j] = (wa1[j] - sum) / r[j + j * ldr];
        }
        const double temp = enorm(n, wa1);
        parl = ((fp / delta) / temp) / temp;
    }
    // Upper bound paru.
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i <= j; ++i)
            sum += r[i + j * ldr] * qtb[i];
        wa1[j] = sum / diag[ipvt[j]];
    }
    const double gnorm = enorm(n, wa1);
    double paru = gnorm / delta;
    // A zero gradient would close the interval at 0, so a tiny positive bound is used: 1e-37 for
    // any delta from 0.1 upwards.
    if (paru == 0.0)
        paru = DWARF / dmin1(delta, 0.1);

    // Pulls the guess from the previous call into the interval from parl to paru.
    par = dmax1(par, parl);
    par = dmin1(par, paru);
    if (par == 0.0)
        par = gnorm / dxnorm;
    if (m_printMode > 8)
        Print(platform::crt::Format("parl %.4e  par %.4e  paru %.4e\n", parl, par, paru));

    for (;;) {
        ++iter;
        if (par == 0.0)
            par = dmax1(DWARF, 0.001 * paru);
        const double sq = std::sqrt(par);
        // The appended rows are sqrt(par) * diag, because their squares enter the normal equations
        // as par * diag * diag.
        for (int j = 0; j < n; ++j)
            wa1[j] = sq * diag[j];
        qrsolv(n, r, ldr, ipvt, wa1, qtb, x, sdiag, wa2);
        for (int j = 0; j < n; ++j)
            wa2[j] = diag[j] * x[j];
        dxnorm = enorm(n, wa2);
        const double temp = fp;
        fp = dxnorm - delta;
        // Stop when par is accurate enough, when parl is 0 and fp keeps falling below 0,
        // or after ten iterations.
        if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= temp && temp < 0.0) || iter == 10)
            break;
        // Newton correction.
        for (int j = 0; j < n; ++j) {
            const int l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        // Forward substitution with the factor that the qrsolv call above left in sdiag and the
        // lower triangle of r; it must not run before that call.
        for (int j = 0; j < n; ++j) {
            wa1[j] /= sdiag[j];
            const double t = wa1[j];
            for (int i = j + 1; i < n; ++i)
                wa1[i] -= r[i + j * ldr] * t;
        }
        const double norm = enorm(n, wa1);
        const double parc = ((fp / delta) / norm) / norm;
        // A step that is too long means too little damping, so par becomes the new lower bound; a
        // step that is too short makes it the upper one.
        if (fp > 0.0)
            parl = dmax1(parl, par);
        if (fp < 0.0)
            paru = dmin1(paru, par);
        par = dmax1(parl, par + parc);
    }
}

// Runs the iteration and returns the stop code. x, fvec and fnorm change only when a trial is
// accepted, so they describe the best point found so far. The last evaluation may belong to a
// rejected trial, which is why the model is set to x once more before returning. maxfev is only
// checked for being positive.
int CLevMarqu::lmdif(int m, int n, double* x, double* fvec, int maxfev, double* diag, int mode,
                     int nprint, double* fjac, int ldfjac, int* ipvt, double* qtf, double* wa1,
                     double* wa2, double* wa3, double* wa4) {
    if (m_printMode > 8)
        Print("lmdif\n");
    int info = 0;
    double delta = 0.0;
    double xnorm = 0.0;
    double firstNorm = 0.0;

    bool inputOk = n > 0 && m >= n && ldfjac >= m && ftol >= 0.0 && xtol >= 0.0 && gtol >= 0.0 &&
                   maxfev > 0 && factor > 0.0;
    if (inputOk && mode == 2)
        for (int j = 0; j < n; ++j)
            if (diag[j] <= 0.0)
                inputOk = false;

    if (inputOk) {
        fcn(m, n, x, fvec);
        double fnorm = enorm(m, fvec);
        // Counts accepted steps plus one, so the value 1 means that no trial has been accepted
        // yet.
        m_steps = 1;
        double par = 0.0;
        if (!std::isfinite(fnorm))
            info = STOP_NOT_FINITE;

        while (info == 0) {
            // Outer iteration: Jacobian and its QR factorisation.
            fdjac2(m, n, x, fvec, fjac, ldfjac, wa4);
            // The differences leave the model at a moved parameter; this evaluation brings it back
            // to x.
            if (nprint > 0)
                fcn(m, n, x, fvec);
            qrfac(m, n, fjac, ldfjac, ipvt, wa1, wa2, wa3);

            if (m_steps == 1) {
                // Scaling by the column norms makes the step bound independent of the parameters'
                // units. A zero column gets 1, since lmpar divides by diag.
                if (mode != 2)
                    for (int j = 0; j < n; ++j)
                        diag[j] = wa2[j] == 0.0 ? 1.0 : wa2[j];
                for (int j = 0; j < n; ++j)
                    wa3[j] = diag[j] * x[j];
                xnorm = enorm(n, wa3);
                // The first bound is a tenth of the scaled length of the start point, or 0.1 if
                // that point is zero.
                delta = factor * xnorm;
                if (delta == 0.0)
                    delta = factor;
            }

            // Q^T fvec into qtf; the diagonal of R back into fjac.
            for (int i = 0; i < m; ++i)
                wa4[i] = fvec[i];
            // Applies the Householder transformations to a copy of the residuals. The diagonal of
            // fjac still holds a vector element needed here, so R's diagonal may replace it only
            // after column j has been applied.
            for (int j = 0; j < n; ++j) {
                if (fjac[j + j * ldfjac] != 0.0) {
                    double sum = 0.0;
                    for (int i = j; i < m; ++i)
                        sum += fjac[i + j * ldfjac] * wa4[i];
                    const double temp = -sum / fjac[j + j * ldfjac];
                    for (int i = j; i < m; ++i)
                        wa4[i] += fjac[i + j * ldfjac] * temp;
                }
                fjac[j + j * ldfjac] = wa1[j];
                qtf[j] = wa4[j];
            }

            // Scaled gradient norm.
            double gnorm = 0.0;
            // gnorm becomes the largest cosine, in magnitude, between the residual vector and a
            // column of the Jacobian. A perfect fit with fnorm = 0 leaves it 0 and stops with 4.
            // wa2 is in original column order, hence wa2[l].
            if (fnorm != 0.0) {
                for (int j = 0; j < n; ++j) {
                    const int l = ipvt[j];
                    if (wa2[l] != 0.0) {
                        double sum = 0.0;
                        for (int i = 0; i <= j; ++i)
                            sum += fjac[i + j * ldfjac] * (qtf[i] / fnorm);
                        gnorm = dmax1(gnorm, std::fabs(sum / wa2[l]));
                    }
                }
            }
            if (gnorm <= gtol) {
                info = 4;
                break;
            }
            // The scaling may grow but never shrinks, so a column that fades later does not loosen
            // the bound on its parameter.
            if (mode != 2)
                for (int j = 0; j < n; ++j)
                    diag[j] = dmax1(diag[j], wa2[j]);

            // Inner iteration: trial steps with this Jacobian until one succeeds.
            for (int rejected = 0;; ++rejected) {
                lmpar(n, fjac, ldfjac, ipvt, diag, qtf, delta, par, wa1, wa2, wa3, wa4);
                // From here wa1 is the step, wa2 the trial point and wa3 the scaled step.
                for (int j = 0; j < n; ++j) {
                    wa1[j] = -wa1[j];
                    wa2[j] = x[j] + wa1[j];
                    wa3[j] = diag[j] * wa1[j];
                }
                const double pnorm = enorm(n, wa3);
                // Tested before the evaluation, so the model is not called with a step that is not
                // finite.
                if (!std::isfinite(pnorm) || rejected >= kMaxRejectedTrials) {
                    info = STOP_NOT_FINITE;
                    break;
                }
                // Until a first step succeeds, the bound is cut to the length actually tried, as
                // the initial value is only a guess.
                if (m_steps == 1)
                    delta = dmin1(delta, pnorm);

                fcn(m, n, wa2, wa4);
                const double fnorm1 = enorm(m, wa4);
                if (m_printMode > 1) {
                    std::string line =
                        platform::crt::Format("pnorm %.10e  fnorm1 %.10e  x", pnorm, fnorm1);
                    for (int j = 0; j < n && j < 3; ++j)
                        line += platform::crt::Format("  %.10e", x[j]);
                    Print(line + "\n");
                }
                // Overwritten by each trial until one is accepted, so it ends as the residual norm
                // after the first accepted step, the reference for stop 9.
                if (m_steps == 1)
                    firstNorm = fnorm1;

                // Relative drop of the sum of squares: norms 10 and then 8 give 1 - 0.64 = 0.36. A
                // norm ten times larger, or NaN, keeps -1, and the trial is rejected.
                double actred = -1.0;
                if (0.1 * fnorm1 < fnorm)
                    actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
                // Predicted reduction and directional derivative.
                for (int j = 0; j < n; ++j) {
                    wa3[j] = 0.0;
                    const double temp = wa1[ipvt[j]];
                    for (int i = 0; i <= j; ++i)
                        wa3[i] += fjac[i + j * ldfjac] * temp;
                }
                const double temp1 = enorm(n, wa3) / fnorm;
                const double temp2 = std::sqrt(par) * pnorm / fnorm;
                const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
                const double dirder = -(temp1 * temp1 + temp2 * temp2);
                // Compares the actual with the predicted reduction; near 1 the linear model
                // describes the residuals well, and 0 stands in when nothing was predicted.
                const double ratio = prered != 0.0 ? actred / prered : 0.0;

                // Update the step bound.
                if (ratio <= 0.25) {
                    double temp = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
                    if (0.1 * fnorm1 >= fnorm || temp < 0.1)
                        temp = 0.1;
                    delta = temp * dmin1(delta, pnorm / 0.1);
                    par = par / temp;
                } else if (par == 0.0 || ratio >= 0.75) {
                    delta = pnorm / 0.5;
                    par = 0.5 * par;
                }

                // A rejected trial skips this block, so x, fvec and the factorised Jacobian still
                // match for the next trial.
                if (ratio >= 1e-4) {
                    for (int j = 0; j < n; ++j) {
                        x[j] = wa2[j];
                        wa2[j] = diag[j] * x[j];
                    }
                    for (int i = 0; i < m; ++i)
                        fvec[i] = wa4[i];
                    xnorm = enorm(n, wa2);
                    fnorm = fnorm1;
                    ++m_steps;
                }

                // Convergence tests.
                const bool reduced =
                    std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0;
                // The order matters, since later tests overwrite earlier codes: if the step limit
                // is reached while delta is also tiny, the result is 2, or 3 when the reductions
                // are small too.
                if (reduced)
                    info = 1;
                if (firstNorm * m_epsFNorm > fnorm)
                    info = 9;
                if (m_steps >= m_maxSteps)
                    info = 10;
                if (delta <= xtol * xnorm)
                    info = 2;
                if (reduced && info == 2)
                    info = 3;
                if (info != 0)
                    break;
                // Tolerances too small for any further progress.
                if (std::fabs(actred) <= MACHEP && prered <= MACHEP && 0.5 * ratio <= 1.0)
                    info = 6;
                if (delta <= MACHEP * xnorm)
                    info = 7;
                if (gnorm <= MACHEP)
                    info = 8;
                if (info != 0)
                    break;
                // An accepted step needs a new Jacobian; otherwise the loop tries again with the
                // smaller bound.
                if (ratio >= 1e-4)
                    break;
            }
        }
    }

    // The model is left holding the final parameters.
    if (nprint > 0)
        fcn(m, n, x, fvec);
    return info;
}

} // namespace VEXA::QUOR

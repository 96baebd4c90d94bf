#pragma once
// A sum of Gaussian peaks as a model for the Levenberg-Marquardt solver: every
// parameter (position, sigma, height of each peak) is nonlinear and given in model
// units, with an analytic Jacobian on request. Used by the solver's tests and benchmark;
// it allocates nothing while it is evaluated.

#include "toolbox/numerics/ParameterFunctor.h"

#include <cmath>
#include <vector>

namespace VEXA::QUOR::fixtures {

class CGaussSumModel final : public CParameterFunctorImp {
public:
    // p: position, sigma, height of every peak.
    CGaussSumModel(std::vector<double> p, bool analyticJacobian)
        : m_p(std::move(p)), m_analytic(analyticJacobian) {}

    double operator()(double x) const override {
        double sum = 0.0;
        for (size_t k = 0; k + 2 < m_p.size(); k += 3) {
            const double z = (x - m_p[k]) / m_p[k + 1];
            sum += m_p[k + 2] * std::exp(-0.5 * z * z);
        }
        return sum;
    }
    int LinOptResiduum(const std::vector<double>& x, std::vector<double>& y, int) override {
        ++evaluations;
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = (*this)(x[i]) - y[i];
        return 0;
    }
    void GetFreeParameters(std::vector<double>& p) const override { p = m_p; }
    int SetFreeParameters(const std::vector<double>& p) override {
        m_p.assign(p.begin(), p.end());
        return static_cast<int>(m_p.size());
    }
    int CalcDerivMat(const std::vector<double>& x, const std::vector<double>&, double* J) override {
        if (!m_analytic)
            return 0;
        ++jacobians;
        const size_t m = x.size();
        for (size_t k = 0; k + 2 < m_p.size(); k += 3) {
            const double c = m_p[k], s = m_p[k + 1], h = m_p[k + 2];
            double* dc = J + k * m;
            double* ds = dc + m;
            double* dh = ds + m;
            for (size_t i = 0; i < m; ++i) {
                const double z = (x[i] - c) / s;
                const double e = std::exp(-0.5 * z * z);
                dh[i] = e;
                dc[i] = h * e * z / s;
                ds[i] = h * e * z * z / s;
            }
        }
        return static_cast<int>(m * m_p.size());
    }

    int evaluations = 0;
    int jacobians = 0;

private:
    std::vector<double> m_p;
    bool m_analytic;
};

} // namespace VEXA::QUOR::fixtures

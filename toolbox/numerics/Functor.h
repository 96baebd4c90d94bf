#pragma once
// Function objects of one real variable, evaluated at one abscissa or over a vector of
// them. The toolbox passes models around as these (the root finder, the isotope-pattern
// functors, the models fitted by Levenberg-Marquardt).

#include "toolbox/numerics/PeakShapes.h"
#include "toolbox/numerics/QUORError.h"

#include <vector>

namespace VEXA::QUOR {

class CDoubleFunctor {
public:
    virtual ~CDoubleFunctor() = default;
    virtual double operator()(double x) const = 0;
    virtual void operator()(const std::vector<double>& x, std::vector<double>& y) = 0;
    virtual int GetErrorCode() const { return m_errorCode; }

protected:
    int m_errorCode = CQUORError::OK;
};

// 0.5*maximum - EMG(x): positive outside the half-maximum points of the EMG, negative
// between them, so its two zeros give the full width at half maximum.
class CEMGFwhmFunctor : public CDoubleFunctor {
public:
    CEMGFwhmFunctor(double centre, double sigma, double tau, double area, double maximum)
        : m_centre(centre), m_sigma(sigma), m_tau(tau), m_area(area), m_maximum(maximum) {}

    double operator()(double x) const override {
        return 0.5 * m_maximum - m_shape.EMGaussian(x, m_centre, m_sigma, m_tau, m_area, 0);
    }
    // Only the first value is computed; nothing happens when either vector is empty.
    void operator()(const std::vector<double>& x, std::vector<double>& y) override {
        if (x.empty() || y.empty())
            return;
        y[0] = (*this)(x[0]);
    }

private:
    CSpectrumFunction m_shape{0u}; // evaluates only; its generator is never drawn from
    double m_centre;
    double m_sigma;
    double m_tau;
    double m_area;
    double m_maximum;
};

} // namespace VEXA::QUOR

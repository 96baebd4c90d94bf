/*
 * Evaluates an isotope pattern as a sum over its lines, either at one abscissa or for a whole
 * vector. The base class owns the masses, the abundances and the reference mass; the derived
 * functors add their shape parameters and hand line after line to m_shape. The vector forms go
 * through PrepareOutput first, because each line adds to what the output already holds.
 */
#include "toolbox/numerics/IsotopePatternFunctor.h"

#include <cmath>

namespace VEXA::QUOR {

CPatternFunctor::CPatternFunctor(const std::vector<double>& masses,
                                 const std::vector<double>& abundances)
    : m_masses(masses), m_abundances(abundances) {
    // Padding keeps m_abundances[j] valid for every j below m_masses.size(), the bound of the
    // evaluation loops.
    if (m_abundances.size() < m_masses.size())
        m_abundances.resize(m_masses.size(), 0.0);
    m_referenceMass = m_masses.empty() ? 0.0 : m_masses.front();
}

void CPatternFunctor::ResetMass(double newMass) {
    // With masses 500 and 501, ResetMass(510) shifts by 10 to 510 and 511; repeating the call
    // shifts by 0.
    const double shift = newMass - m_referenceMass;
    for (double& mass : m_masses)
        mass += shift;
    m_referenceMass = newMass;
}

void CPatternFunctor::PrepareOutput(const std::vector<double>& x, std::vector<double>& y) {
    // A longer y keeps its length, and its surplus elements are zeroed too.
    if (y.size() < x.size())
        y.resize(x.size());
    std::fill(y.begin(), y.end(), 0.0);
}

CGaussPatternFunctor::CGaussPatternFunctor(const std::vector<double>& masses, double width,
                                           const std::vector<double>& abundances)
    : CPatternFunctor(masses, abundances), m_width(width) {}

double CGaussPatternFunctor::operator()(double x) const {
    double sum = 0.0;
    for (size_t j = 0; j < m_masses.size(); ++j)
        sum += m_shape.Gaussian(x, m_masses[j], m_width, m_abundances[j], 1);
    return sum;
}

void CGaussPatternFunctor::operator()(const std::vector<double>& x, std::vector<double>& y) {
    PrepareOutput(x, y);
    const int count = static_cast<int>(x.size());
    for (size_t j = 0; j < m_masses.size(); ++j)
        m_shape.Gaussian(x.data(), y.data(), count, m_masses[j], m_width, m_abundances[j], true, 1);
}

CEMGPatternFunctor::CEMGPatternFunctor(const std::vector<double>& masses, double sigma, double tau,
                                       const std::vector<double>& abundances)
    : CPatternFunctor(masses, abundances), m_sigma(sigma), m_tau(tau) {
    // Abundances are peak heights: divide by the height of a unit-area EMG of this shape.
    double position = 0.0;
    double height = 0.0;
    double fwhm = 0.0;
    m_shape.EMGCharacteristics(position, height, fwhm, 0.0, sigma, tau, 1.0);
    // The form !(height > 0.0) refuses NaN as well. A height such as 1e-310 is positive, but its
    // reciprocal overflows, hence the last test.
    if (m_shape.GetErrorCode() != CQUORError::OK || !(height > 0.0) ||
        !std::isfinite(1.0 / height)) {
        m_errorCode = HEIGHT_NOT_DETERMINED;
        return;
    }
    // A height of 0.4 gives scale 2.5: a line of abundance 1 gets area 2.5 and peak height 1.
    const double scale = 1.0 / height;
    for (double& abundance : m_abundances)
        abundance *= scale;
}

double CEMGPatternFunctor::operator()(double x) const {
    double sum = 0.0;
    for (size_t j = 0; j < m_masses.size(); ++j)
        sum += m_shape.EMGaussian(x, m_masses[j] + m_massShift, m_sigma, m_tau,
                                  m_abundances[j] * m_intensityScale, 0);
    return sum;
}

void CEMGPatternFunctor::operator()(const std::vector<double>& x, std::vector<double>& y) {
    PrepareOutput(x, y);
    const int count = static_cast<int>(x.size());
    for (size_t j = 0; j < m_masses.size(); ++j)
        m_shape.EMGaussian(x.data(), y.data(), count, m_masses[j] + m_massShift, m_sigma, m_tau,
                           m_abundances[j] * m_intensityScale, true, 0);
}

} // namespace VEXA::QUOR

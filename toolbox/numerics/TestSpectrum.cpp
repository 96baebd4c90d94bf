/*
 * Builds synthetic spectra from a list of peaks, two baselines and a noise setting. The Add and
 * Set calls store parameters and return the object for chaining; nothing is computed on the grid
 * until Abscissae, Signal or Generate is called. Both peak kinds share one list, where tau > 0
 * selects the exponentially modified shape.
 */
#include "toolbox/numerics/TestSpectrum.h"

#include "toolbox/numerics/PeakShapes.h"

#include <cmath>
#include <stdexcept>

namespace VEXA::QUOR {

namespace {
constexpr double kSqrt2Pi = 2.5066282746310002;
}

// A negative count becomes 0, as the conversion to size_t in Abscissae would otherwise ask for a
// huge vector.
CTestSpectrum::CTestSpectrum(double start, double step, int count)
    : m_start(start), m_step(step), m_count(count < 0 ? 0 : count) {}

// Height 500 and sigma 0.05 give an area of 500 * 0.05 * 2.5066 = 62.67. The tau of 0 marks the
// peak as Gaussian.
CTestSpectrum& CTestSpectrum::AddGaussian(double position, double height, double sigma) {
    m_peaks.push_back({position, height, sigma, 0.0, height * sigma * kSqrt2Pi});
    return *this;
}

// Takes the maximum of the shape with area 1 and scales the area to reach the wanted height: a
// unit maximum of 4 and a height of 500 give an area of 125. It throws before the peak is stored,
// so the list stays unchanged.
CTestSpectrum& CTestSpectrum::AddEMG(double position, double height, double sigma, double tau) {
    CSpectrumFunction shape(0u);
    double maxPosition = 0.0;
    double unitHeight = 0.0;
    shape.EMGMaximum(maxPosition, unitHeight, 0.0, sigma, tau, 1.0);
    if (shape.GetErrorCode() != 1 || !(unitHeight > 0.0))
        throw std::invalid_argument("EMG test peak: maximum of this shape cannot be determined");
    m_peaks.push_back({position, height, sigma, tau, height / unitHeight});
    return *this;
}

CTestSpectrum& CTestSpectrum::SetBaseline(double offset, double slope) {
    m_offset = offset;
    m_slope = slope;
    return *this;
}

CTestSpectrum& CTestSpectrum::SetDecayingBaseline(double amplitude, double decayLength) {
    m_decayAmplitude = amplitude;
    m_decayLength = decayLength;
    return *this;
}

CTestSpectrum& CTestSpectrum::SetNoise(double constantSigma, double relativeSigma,
                                       double sqrtScale) {
    m_constantNoise = constantSigma;
    m_relativeNoise = relativeSigma;
    m_sqrtNoise = sqrtScale;
    return *this;
}

CTestSpectrum& CTestSpectrum::SetSeed(unsigned seed) {
    m_seed = seed;
    return *this;
}

std::vector<double> CTestSpectrum::Abscissae() const {
    std::vector<double> x(static_cast<size_t>(m_count));
    // Multiplying by i instead of adding up steps keeps rounding errors from accumulating along
    // the grid.
    for (int i = 0; i < m_count; ++i)
        x[i] = m_start + i * m_step;
    return x;
}

double CTestSpectrum::SignalAt(double x) const {
    const CSpectrumFunction shape(0u);
    double v = m_offset + m_slope * (x - m_start);
    // An amplitude of 100 with decay length 50 contributes 100 * exp(-1) = 36.8 at 50 beyond the
    // start.
    if (m_decayAmplitude != 0.0)
        v += m_decayAmplitude * std::exp(-(x - m_start) / m_decayLength);
    for (const STestPeak& p : m_peaks)
        v += p.tau > 0.0 ? shape.EMGaussian(x, p.position, p.sigma, p.tau, p.area, 0)
                         : shape.Gaussian(x, p.position, p.sigma, p.height, 0);
    return v;
}

// Gives the sum of SignalAt over the grid with the array forms of the shapes. The baseline goes in
// first because the peaks are added onto y.
std::vector<double> CTestSpectrum::Signal() const {
    const std::vector<double> x = Abscissae();
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = m_offset + m_slope * (x[i] - m_start);
        if (m_decayAmplitude != 0.0)
            y[i] += m_decayAmplitude * std::exp(-(x[i] - m_start) / m_decayLength);
    }
    const CSpectrumFunction shape(0u);
    for (const STestPeak& p : m_peaks) {
        if (p.tau > 0.0)
            shape.EMGaussian(x.data(), y.data(), m_count, p.position, p.sigma, p.tau, p.area, true,
                             0);
        else
            shape.Gaussian(x.data(), y.data(), m_count, p.position, p.sigma, p.height, true, 0);
    }
    return y;
}

void CTestSpectrum::Generate(std::vector<double>& x, std::vector<double>& y) const {
    x = Abscissae();
    y = Signal();
    // A new generator from m_seed for each call, so repeated calls yield the same noise.
    CSpectrumFunction noise(m_seed);
    noise.NoiseToData(y, m_constantNoise, m_relativeNoise, m_sqrtNoise);
}

} // namespace VEXA::QUOR

#pragma once
// Peak models of the toolbox: the Gaussian by height, the Gaussian by area and the
// exponentially modified Gaussian (EMG, a Gaussian convolved with a decaying exponential)
// by area; the maximum, height and full width at half maximum of an EMG; synthetic
// spectra with simulated noise.
//
// Parameters come in one order everywhere: abscissa x, centre x0, sigma (the Gaussian's
// standard deviation), tau (the exponential's decay constant, EMG only), then height H or
// area A. Mode 0 evaluates everywhere; mode 1 cuts the Gaussian beyond seven sigma.
// Array forms take (abscissae, values, count, model parameters, add, mode): add=false
// writes the values, add=true adds them.
//
// Status (GetErrorCode): 1 after construction; each EMGMaximum / EMGCharacteristics call
// sets it anew, to 1 on success or to one of the codes below.

#include "toolbox/numerics/QUORError.h"
#include "toolbox/numerics/Random.h"

#include <vector>

namespace VEXA::QUOR {

class CSpectrumFunction {
public:
    // The maximum of the EMG could not be bracketed or refined (also for sigma <= 0 or
    // values that are not finite); the outputs are left untouched.
    static constexpr CQUORError::ERRORCODES EMG_MAXIMUM_NOT_FOUND = 2200;
    // The maximum was found but the half-height points were not; no width is written.
    static constexpr CQUORError::ERRORCODES EMG_WIDTH_NOT_FOUND = 2201;

    // Seeds the generator with the calendar time in seconds.
    CSpectrumFunction();
    // Seeds the generator with a fixed value (reproducible noise).
    explicit CSpectrumFunction(unsigned seed);

    double Gaussian(double x, double x0, double sigma, double H, int mode = 0) const;
    void Gaussian(const double* x, double* y, int count, double x0, double sigma, double H,
                  bool add, int mode) const;
    // The single-value form ignores mode.
    double NormGaussian(double x, double x0, double sigma, double A, int mode = 0) const;
    void NormGaussian(const double* x, double* y, int count, double x0, double sigma, double A,
                      bool add, int mode) const;
    // Area-normalised EMG; mode is ignored. A tau below sigma*1e-6 (also 0 or negative)
    // gives the Gaussian of the same area.
    double EMGaussian(double x, double x0, double sigma, double tau, double A, int mode = 0) const;
    void EMGaussian(const double* x, double* y, int count, double x0, double sigma, double tau,
                    double A, bool add, int mode) const;

    // The derivative condition of the EMG: positive left of its maximum, negative right of
    // it, zero at it.
    double EMG_hfunc1(double x, double x0, double sigma, double tau) const;
    void EMGMaximum(double& position, double& height, double x0, double sigma, double tau,
                    double A);
    void EMGCharacteristics(double& position, double& height, double& fwhm, double x0, double sigma,
                            double tau, double A);

    // x: 100000 points from 500 in steps of 0.02; y: kind 1 a Gaussian at 1250 (sigma
    // 0.05, height 1000), any other kind zeros; then noise (constant 10, relative 0.1).
    void GenTestData(std::vector<double>& x, std::vector<double>& y, int kind);
    // Square-root noise v += N*sqrt(v/|q|), constant noise v += c*N, proportional noise
    // v *= 1 + r*N, in this order, each only when its parameter is positive.
    void NoiseToData(std::vector<double>& data, double constantSigma, double relativeSigma,
                     double sqrtScale);

    int GetErrorCode() const { return m_errorCode; }

    void SeedRandom(unsigned seed) { m_random.Seed(seed); }
    double UniformRandom() { return m_random.Rand(); }
    double UniformRandomPM1() { return (m_random.Rand() - 0.5) * 2.0; }
    // Standard normal deviate (polar method).
    double NormalRandom();

private:
    double ConstNoise(double value, double sigma) { return value + sigma * NormalRandom(); }
    double LinearNoise(double value, double relative) {
        return value * (1.0 + relative * NormalRandom());
    }
    double SqrtNoise(double value, double scale);

    int m_errorCode = CQUORError::OK;
    CRandom m_random;
};

} // namespace VEXA::QUOR

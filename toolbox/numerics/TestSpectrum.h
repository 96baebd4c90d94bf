#pragma once
// Synthetic spectra with known content, for tests and benchmarks: peaks of given
// positions, heights and widths (Gaussian or exponentially modified Gaussian) on a
// linear and/or exponentially decaying baseline, with the toolbox's noise model
// (counting, constant and proportional noise). The noise comes from a fixed seed, so a
// spectrum is the same on every run and machine; change the seed for another sample.
//
//   CTestSpectrum spectrum(1000.0, 0.01, 20000);
//   spectrum.AddGaussian(1050.0, 500.0, 0.05).SetBaseline(20.0).SetNoise(2.0);
//   spectrum.Generate(x, y);

#include <vector>

namespace VEXA::QUOR {

struct STestPeak {
    double position; // Gaussian: the centre; EMG: the centre of its Gaussian part
    double height;   // value at the maximum
    double sigma;    // Gaussian standard deviation
    double tau;      // exponential decay constant; 0 for a Gaussian
    double area;     // area under the peak (derived)
};

class CTestSpectrum {
public:
    static constexpr unsigned DEFAULT_SEED = 1;

    // Abscissae start + i*step for i = 0 .. count-1.
    CTestSpectrum(double start, double step, int count);

    CTestSpectrum& AddGaussian(double position, double height, double sigma);
    // Throws std::invalid_argument when the maximum of that shape cannot be determined
    // (sigma <= 0 or values that are not finite).
    CTestSpectrum& AddEMG(double position, double height, double sigma, double tau);
    // offset + slope*(x - start), added to the other baseline.
    CTestSpectrum& SetBaseline(double offset, double slope = 0.0);
    // amplitude*exp(-(x - start)/decayLength), the falling baseline of matrix ions.
    CTestSpectrum& SetDecayingBaseline(double amplitude, double decayLength);
    // Noise parameters as CSpectrumFunction::NoiseToData: constant sigma, relative sigma,
    // counting-noise scale (v += N*sqrt(v/scale)); 0 switches a kind off.
    CTestSpectrum& SetNoise(double constantSigma, double relativeSigma = 0.0,
                            double sqrtScale = 0.0);
    CTestSpectrum& SetSeed(unsigned seed);

    std::vector<double> Abscissae() const;
    // Peaks plus baseline, without noise.
    std::vector<double> Signal() const;
    double SignalAt(double x) const;
    // Abscissae and the noisy signal.
    void Generate(std::vector<double>& x, std::vector<double>& y) const;

    const std::vector<STestPeak>& Peaks() const { return m_peaks; }

private:
    double m_start;
    double m_step;
    int m_count;
    std::vector<STestPeak> m_peaks;
    double m_offset = 0.0;
    double m_slope = 0.0;
    double m_decayAmplitude = 0.0;
    double m_decayLength = 1.0;
    double m_constantNoise = 0.0;
    double m_relativeNoise = 0.0;
    double m_sqrtNoise = 0.0;
    unsigned m_seed = DEFAULT_SEED;
};

} // namespace VEXA::QUOR

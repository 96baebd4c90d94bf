#pragma once
// The FFTW implementation of the transform service: real transforms of any length in
// the split half-complex layout of FFT.h, element-wise complex arithmetic on split
// real/imaginary vectors, two norms, the correlations of a calibrated spectrum, and three
// deconvolutions of a spectrum by a pattern of the same length.
//
// The object keeps one forward and one backward plan (shared, process-wide, see
// FFTPlanCache.h) and two work buffers; a plan is replaced when a transform of its
// direction asks for another length, the buffers only grow. One object must not be used
// by two threads at once; separate objects are independent.

#include <memory>
#include <vector>

#include "toolbox/numerics/FFT.h"

namespace VEXA::QUOR {

class CFFTPlan;

class CFFTWImp : public CFFTImp {
public:
    CFFTWImp() = default;
    ~CFFTWImp() override;

    void RealForward(int length, const std::vector<double>* input, std::vector<double>* realPart,
                     std::vector<double>* imagPart, int& error) override;
    void RealBackward(int length, const std::vector<double>* realPart,
                      const std::vector<double>* imagPart, std::vector<double>* output,
                      int& error) override;
    void AutoCorrelationAndCovariance(const std::vector<double>& intensities,
                                      const CCalibrator& calibrator, std::vector<double>* axis,
                                      std::vector<double>* covariance,
                                      std::vector<double>* correlation, int& error) override;
    void PatternCrossCorrelationAndCovariance(
        const std::vector<double>& intensities, const CCalibrator& calibrator,
        const std::vector<double>& peakMasses, const std::vector<double>& peakIntensities,
        const std::vector<double>& peakWidths, double autoCorrelation0, std::vector<double>* axis,
        std::vector<double>* covariance, std::vector<double>* correlation, int& error) override;

    // Thresholded Fourier division: spectral lines of the pattern whose modulus is below
    // threshold are dropped, the quotient transformed back and divided by n.
    void Deconvolution(const std::vector<double>* inSpectrum, const std::vector<double>* pattern,
                       std::vector<double>* result, double threshold, int& error) override;

    // values := values / divisor; a divisor with |d|^2 < 1e-15 gives 0.
    virtual void ComplexDivision(std::vector<double>* realValues, std::vector<double>* imagValues,
                                 const std::vector<double>* realDivisor,
                                 const std::vector<double>* imagDivisor, int& error);
    // result := values2 x values1 (result resized to the inputs' size when it differs).
    virtual void ComplexMultiplication(std::vector<double>* realResult,
                                       std::vector<double>* imagResult,
                                       const std::vector<double>* realValues1,
                                       const std::vector<double>* imagValues1,
                                       const std::vector<double>* realValues2,
                                       const std::vector<double>* imagValues2, int& error);
    // values := values x multiplicator.
    virtual void ComplexMultiplication(std::vector<double>* realValues,
                                       std::vector<double>* imagValues,
                                       const std::vector<double>* realMultiplicator,
                                       const std::vector<double>* imagMultiplicator, int& error);
    // max_k (re_k^2 + im_k^2); 0 for empty vectors or on failure.
    virtual double MaxNorm(const std::vector<double>* realValues,
                           const std::vector<double>* imagValues, int& error);
    // sum_k (re_k^2 + im_k^2); 0 on failure.
    virtual double L2Norm(const std::vector<double>* realValues,
                          const std::vector<double>* imagValues, int& error);

    // Projected Landweber and projected conjugate-gradient deconvolutions (non-negative
    // estimates, iterations + 1 passes). The spectrum is first lowered by its minimum over
    // its first half and cut to its first n/2 + 1 values; this is done on a copy, the
    // caller's spectrum stays as it is.
    virtual void DeconvolutionLWPOS(const std::vector<double>* inSpectrum,
                                    const std::vector<double>* pattern, std::vector<double>* result,
                                    unsigned int iterations, int& error);
    virtual void DeconvolutionCGPOS(const std::vector<double>* inSpectrum,
                                    const std::vector<double>* pattern, std::vector<double>* result,
                                    unsigned int iterations, int& error);

    // Lengths of the plans this object holds (-1 while it has none) and of its buffers.
    int ForwardLength() const { return m_forwardLength; }
    int BackwardLength() const { return m_backwardLength; }
    int BufferLength() const { return m_bufferLength; }

private:
    void EnsureBuffers(int length);
    // Resamples onto the equidistant mass axis and pads to N (data at the end); returns N
    // or 0 with error set.
    int ResampleAndPad(const std::vector<double>& intensities, const CCalibrator& calibrator,
                       std::vector<double>& axis, std::vector<double>& padded, double& step,
                       int& error);
    // The common start of the iterative deconvolutions; false with error set on failure.
    bool PrepareIterative(const std::vector<double>* inSpectrum, const std::vector<double>* pattern,
                          std::vector<double>* result, std::vector<double>& shifted,
                          std::vector<double>& gRe, std::vector<double>& gIm,
                          std::vector<double>& pRe, std::vector<double>& pIm, double& minimum,
                          int& error);

    int m_forwardLength = -1;
    int m_backwardLength = -1;
    int m_bufferLength = 0;
    double* m_bufferA = nullptr; // forward input, backward output
    double* m_bufferB = nullptr; // half-complex spectrum
    std::shared_ptr<const CFFTPlan> m_forwardPlan;
    std::shared_ptr<const CFFTPlan> m_backwardPlan;
    // Real and imaginary parts of a first and a second spectrum (the deconvolutions).
    std::vector<double> m_re1, m_im1, m_re2, m_im2;
};

// The smallest power of two strictly greater than 2n (2n = 8 gives 16, 2n = 10 gives 16).
int PaddedLength(int n);

} // namespace VEXA::QUOR

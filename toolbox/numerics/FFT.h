#pragma once
// The toolbox's Fourier transform service. CFFT is a small facade over one transform
// implementation (CFFTWImp, FFTW's real-to-real half-complex transforms).
//
// Spectrum layout (split half-complex form): for a transform length n, X_k =
// sum_j x_j e^(-2 pi i jk/n), k = 0 .. n/2. The real part vector holds Re X_k at index k
// (k = 0 .. n/2); the imaginary part vector holds Im X_k at index k for
// k = 1 .. (n+1)/2 - 1, and 0 at index 0 and, for even n, at n/2. Entries beyond n/2 are
// left as they are. Neither direction is normalised: forward then backward gives n times
// the input.
//
// Status codes (in the error argument): 1 success; 2000 an exception was caught (the
// facade's own error code says so when a forwarding operation threw); 2001 a required
// vector is missing; 2002 a vector is empty or too short, or sizes that must agree differ;
// 2003 the autocorrelation at lag 0 is zero, or autoCorrelation0 is not above 0; a
// calibrator's status, or the central service's (the cross-correlation's model lines),
// is passed on unchanged. No operation of the facade throws.

#include <cstdint>
#include <vector>

#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

class CCalibrator;

namespace FFTStatus {
inline constexpr int OK = 1;
inline constexpr int EXCEPTION = 2000;
inline constexpr int MISSING_VECTOR = 2001;
inline constexpr int BAD_SIZE = 2002;
inline constexpr int ZERO_CORRELATION = 2003;
} // namespace FFTStatus

// The implementation interface behind the facade.
class CFFTImp {
public:
    CFFTImp() = default;
    CFFTImp(const CFFTImp&) = delete;
    CFFTImp& operator=(const CFFTImp&) = delete;
    virtual ~CFFTImp() = default;

    virtual void RealForward(int length, const std::vector<double>* input,
                             std::vector<double>* realPart, std::vector<double>* imagPart,
                             int& error) = 0;
    virtual void RealBackward(int length, const std::vector<double>* realPart,
                              const std::vector<double>* imagPart, std::vector<double>* output,
                              int& error) = 0;
    virtual void AutoCorrelationAndCovariance(const std::vector<double>& intensities,
                                              const CCalibrator& calibrator,
                                              std::vector<double>* axis,
                                              std::vector<double>* covariance,
                                              std::vector<double>* correlation, int& error) = 0;
    virtual void PatternCrossCorrelationAndCovariance(
        const std::vector<double>& intensities, const CCalibrator& calibrator,
        const std::vector<double>& peakMasses, const std::vector<double>& peakIntensities,
        const std::vector<double>& peakWidths, double autoCorrelation0, std::vector<double>* axis,
        std::vector<double>* covariance, std::vector<double>* correlation, int& error) = 0;
    virtual void Deconvolution(const std::vector<double>* inSpectrum,
                               const std::vector<double>* pattern, std::vector<double>* result,
                               double threshold, int& error) = 0;
};

// Steps of CFFT::PatternDeconvolution.
namespace PatternDeconvolutionSteps {
// The first line of the model pattern lies this many points into the buffer.
inline constexpr int PATTERN_START = 20;
// Lines kept of a pattern of `lines` lines `spacing` points apart in n points: reduced
// while the last would lie beyond the data (lines * spacing + 20 > n).
int LineCount(int lines, double spacing, int n);
// Point width of the autocorrelation smoothing for a window of W points: 3 below 32,
// else W/8.
int SmoothingPointWidth(int W);
// Adds to the model, over the axis 0 .. size-1, a Gaussian line (array form of
// CSpectrumFunction::Gaussian, mode 0) of the given centre, standard deviation and height;
// axis is scratch.
void AddLine(std::vector<double>& model, std::vector<double>& axis, double centre, double width,
             double height);
// Damps, in place and point by point, values next to an undershoot within W points:
// where the window minimum m is negative the value is lowered by 0.8|m| and, if it then
// is negative, scaled by 0.2. Repeated `passes` times.
void SuppressRinging(std::vector<double>& values, int W, int passes);
} // namespace PatternDeconvolutionSteps

class CFFT {
public:
    enum E_FFTMode : int32_t { FFTW = 1 };

    explicit CFFT(E_FFTMode mode = FFTW);
    // A copy gets a fresh implementation of its own (the implementation holds nothing but
    // plan and buffer caches) and the mode and error code of the original.
    CFFT(const CFFT& other);
    CFFT& operator=(const CFFT& other);
    virtual ~CFFT();

    void RealForward(int length, const std::vector<double>* input, std::vector<double>* realPart,
                     std::vector<double>* imagPart, int& error);
    void RealBackward(int length, const std::vector<double>* realPart,
                      const std::vector<double>* imagPart, std::vector<double>* output, int& error);

    // Autocovariance (times the padded length N) and autocorrelation of the spectrum
    // resampled onto an equidistant mass axis; axis receives the lags in mass units.
    virtual void AutoCorrelationAndCovariance(const std::vector<double>& intensities,
                                              const CCalibrator& calibrator,
                                              std::vector<double>* axis,
                                              std::vector<double>* covariance,
                                              std::vector<double>* correlation, int& error);
    // Cross-covariance and cross-correlation (lags -n .. n-1) of the resampled spectrum
    // with a model of Gaussian lines (centres, heights, full widths at half maximum in
    // mass units); autoCorrelation0 is the spectrum's lag-0 autocovariance.
    virtual void PatternCrossCorrelationAndCovariance(
        const std::vector<double>& intensities, const CCalibrator& calibrator,
        const std::vector<double>& peakMasses, const std::vector<double>& peakIntensities,
        const std::vector<double>& peakWidths, double autoCorrelation0, std::vector<double>* axis,
        std::vector<double>* covariance, std::vector<double>* correlation, int& error);

    // Deconvolves the spectrum by an isotope pattern of Gaussian lines on the data-point
    // axis (line heights, lines pointsPerMassUnit/charge apart, each of standard deviation
    // lineWidth points), smooths the result with the autocorrelation filter and damps the
    // ringing next to undershoots. result (if given) receives n values, the peaks standing
    // where the first line of their pattern lies. error receives the status of the last
    // inner step; the facade's error code that of the deconvolution. weights is not used.
    // A missing spectrum or line-height vector (2001), an empty spectrum, a charge below
    // 1, a negative or non-finite points per mass unit, or a line width not above 0 (2002)
    // is refused in both error and the facade's error code, result untouched.
    void PatternDeconvolution(const std::vector<double>* spectrum,
                              const std::vector<double>* lineHeights, std::vector<double>* result,
                              double pointsPerMassUnit, int charge, int& error, double lineWidth,
                              int smoothingCycles, int suppressionPasses, double threshold,
                              const std::vector<double>* weights = nullptr);

    int GetErrCode() const { return m_errorCode; }
    E_FFTMode GetMode() const { return m_mode; }

private:
    void CreateImplementation();

    CFFTImp* m_implementation = nullptr;
    E_FFTMode m_mode;
    int m_errorCode = FFTStatus::OK;
};

} // namespace VEXA::QUOR

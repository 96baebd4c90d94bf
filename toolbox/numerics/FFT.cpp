/*
 * Forwards transform and correlation requests to an implementation object that each facade creates
 * and owns, turning exceptions into status codes. Construction, copying and assignment share one
 * creation step, and a failure there leaves a null pointer that later operations report as 2000.
 */
#include "toolbox/numerics/FFT.h"

#include "toolbox/numerics/FFTWImp.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

// Called only while m_implementation is null, so no live object is overwritten. Catching
// everything lets a constructor finish even when creation fails.
void CFFT::CreateImplementation() {
    try {
        m_implementation = new CFFTWImp();
    } catch (...) {
        m_implementation = nullptr;
        m_errorCode = FFTStatus::EXCEPTION;
    }
}

CFFT::CFFT(E_FFTMode mode) : m_mode(mode) {
    CreateImplementation();
}

CFFT::CFFT(const CFFT& other) : m_mode(other.m_mode), m_errorCode(other.m_errorCode) {
    // The pointer is not copied, because both destructors would then delete the same object. A
    // failed creation replaces the copied error code with 2000.
    CreateImplementation();
}

CFFT& CFFT::operator=(const CFFT& other) {
    if (this != &other) {
        m_mode = other.m_mode;
        m_errorCode = other.m_errorCode;
        // An existing implementation is kept, since it belongs to this object and not to the
        // source. Creation comes after the error code is copied, so that its failure is not
        // overwritten.
        if (!m_implementation)
            CreateImplementation();
    }
    return *this;
}

CFFT::~CFFT() {
    delete m_implementation;
}

// Every forwarding operation: without an implementation, or when the operation throws,
// both the facade's error code and the operation's status become 2000.
#define QUOR_FFT_FORWARD(CALL)                                                                     \
    try {                                                                                          \
        if (!m_implementation) {                                                                   \
            error = FFTStatus::EXCEPTION;                                                          \
            m_errorCode = FFTStatus::EXCEPTION;                                                    \
            return;                                                                                \
        }                                                                                          \
        m_implementation->CALL;                                                                    \
    } catch (...) {                                                                                \
        error = FFTStatus::EXCEPTION;                                                              \
        m_errorCode = FFTStatus::EXCEPTION;                                                        \
    }

void CFFT::RealForward(int length, const std::vector<double>* input, std::vector<double>* realPart,
                       std::vector<double>* imagPart, int& error) {
    // The macro writes to a variable named error, so each forwarding method must have a parameter
    // of that name. A status the implementation sets without throwing reaches only error;
    // m_errorCode keeps its earlier value, and a later success does not reset it.
    QUOR_FFT_FORWARD(RealForward(length, input, realPart, imagPart, error))
}

void CFFT::RealBackward(int length, const std::vector<double>* realPart,
                        const std::vector<double>* imagPart, std::vector<double>* output,
                        int& error) {
    QUOR_FFT_FORWARD(RealBackward(length, realPart, imagPart, output, error))
}

void CFFT::AutoCorrelationAndCovariance(const std::vector<double>& intensities,
                                        const CCalibrator& calibrator, std::vector<double>* axis,
                                        std::vector<double>* covariance,
                                        std::vector<double>* correlation, int& error) {
    // The commas lie inside the call's own parentheses, so the preprocessor still sees a single
    // macro argument.
    QUOR_FFT_FORWARD(
        AutoCorrelationAndCovariance(intensities, calibrator, axis, covariance, correlation, error))
}

void CFFT::PatternCrossCorrelationAndCovariance(
    const std::vector<double>& intensities, const CCalibrator& calibrator,
    const std::vector<double>& peakMasses, const std::vector<double>& peakIntensities,
    const std::vector<double>& peakWidths, double autoCorrelation0, std::vector<double>* axis,
    std::vector<double>* covariance, std::vector<double>* correlation, int& error) {
    QUOR_FFT_FORWARD(PatternCrossCorrelationAndCovariance(
        intensities, calibrator, peakMasses, peakIntensities, peakWidths, autoCorrelation0, axis,
        covariance, correlation, error))
}

#undef QUOR_FFT_FORWARD

} // namespace VEXA::QUOR

/*
 * Turns real samples into spectra held as separate real and imaginary vectors and back, and builds
 * spectrum arithmetic, norms and mass-lag correlations on that. A transform copies its input into
 * one of two work buffers owned by the object, runs a shared plan and unpacks the other buffer, so
 * one object must not run two transforms at a time. The correlations resample intensities to equal
 * mass steps, pad them with zeros, combine spectra and transform back. Neither direction is
 * normalised: forward then backward multiplies the samples by the length. Callers learn of failure
 * through error, not through an exception from a transform.
 */
#include "toolbox/numerics/FFTWImp.h"

#include <algorithm>
#include <cmath>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/FFTPlanCache.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

namespace {

// Grows v to at least size entries (new ones 0); a longer v keeps its extra entries.
void GrowTo(std::vector<double>& v, size_t size) {
    if (v.size() < size)
        v.resize(size, 0.0);
}

// Full width at half maximum to standard deviation of a Gaussian.
constexpr double kFwhmToSigma = 0.424661;

} // namespace

// frexp writes 2n as m * 2^e with m in [0.5, 1), so 2^e is the smallest power of two strictly
// above 2n: 1000 gives 2048, and 1024 gives 4096, not 2048. More than half of the padded signal is
// therefore zeros, which keeps circular correlation from wrapping one end of the data onto the
// other. n must stay below 2^29 for the result to fit an int.
int PaddedLength(int n) {
    int exponent = 0;
    std::frexp(2.0 * static_cast<double>(n), &exponent);
    return static_cast<int>(std::lround(std::ldexp(1.0, exponent)));
}

// Only the two work buffers are released by hand, through the allocator they came from. The plans
// are held by shared pointers, which give up their references themselves.
CFFTWImp::~CFFTWImp() {
    CFFTPlan::FreeBuffer(m_bufferA);
    CFFTPlan::FreeBuffer(m_bufferB);
}

// Makes both buffers hold at least length values. They never shrink, and growing discards their
// contents, so a transform calls this before it fills them.
void CFFTWImp::EnsureBuffers(int length) {
    if (length <= m_bufferLength)
        return;
    CFFTPlan::FreeBuffer(m_bufferA);
    CFFTPlan::FreeBuffer(m_bufferB);
    // Cleared before allocating because AllocateBuffer may throw: the destructor then does not
    // free the old buffers twice, and the zero length makes the next call allocate again. The new
    // length is recorded only once both buffers exist.
    m_bufferA = m_bufferB = nullptr;
    m_bufferLength = 0;
    m_bufferA = CFFTPlan::AllocateBuffer(length);
    m_bufferB = CFFTPlan::AllocateBuffer(length);
    m_bufferLength = length;
}

// ---- transforms ----

void CFFTWImp::RealForward(int length, const std::vector<double>* input,
                           std::vector<double>* realPart, std::vector<double>* imagPart,
                           int& error) {
    // The imaginary and real outputs receive length / 2 + 1 entries each; the other half of a real
    // signal's spectrum is its mirrored conjugate and is not written. Longer output vectors keep
    // their further entries. An earlier status in error is overwritten.
    error = FFTStatus::OK;
    if (!input || !realPart || !imagPart) {
        CQUORError::Log(7, "CFFTWImp::RealForward: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    if (length < 1 || input->size() < static_cast<size_t>(length)) {
        CQUORError::Log(7, "CFFTWImp::RealForward: input too short");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    const size_t n = static_cast<size_t>(length);
    const size_t half = n / 2;
    try {
        GrowTo(*realPart, half + 1);
        GrowTo(*imagPart, half + 1);
        EnsureBuffers(length);
        // The last plan is kept, so repeated transforms of one length skip the cache and its
        // lookup. The length is set after Get returns, so that a throw leaves the old plan and its
        // length matching.
        if (m_forwardLength != length) {
            m_forwardPlan = CFFTPlan::Get(CFFTPlan::FORWARD, length);
            m_forwardLength = length;
        }
        // The input is copied in full before an output is written, so input may be the same vector
        // as one of the outputs. The buffers may be longer than length; the plan uses only their
        // first entries.
        std::copy(input->begin(), input->begin() + length, m_bufferA);
        m_forwardPlan->Execute(m_bufferA, m_bufferB);
        double* re = realPart->data();
        double* im = imagPart->data();
        // The half-complex layout has no slot for the imaginary part at 0, nor at n / 2 when n is
        // even, since both are zero. For odd n the loop below overwrites im[half] with its real
        // value.
        im[0] = 0.0;
        im[half] = 0.0;
        for (size_t k = 0; k <= half; ++k)
            re[k] = m_bufferB[k];
        // Imaginary parts lie backwards at the end of the buffer. For n = 8 the slots are r0..r4,
        // i3, i2, i1, so k = 1..3 reads slots 7, 6, 5; for n = 7, k = 3 reads slot 4.
        for (size_t k = 1; k < (n + 1) / 2; ++k)
            im[k] = m_bufferB[n - k];
    } catch (...) {
        CQUORError::Log(7, "CFFTWImp::RealForward: exception");
        error = FFTStatus::EXCEPTION;
    }
}

// Inverse of RealForward apart from the factor length, which callers must divide out if they need
// the original scale. It reads only entries 0 to length / 2 of each part, and ignores the
// imaginary entry at 0 and, for even length, at length / 2.
void CFFTWImp::RealBackward(int length, const std::vector<double>* realPart,
                            const std::vector<double>* imagPart, std::vector<double>* output,
                            int& error) {
    error = FFTStatus::OK;
    if (!realPart || !imagPart || !output) {
        CQUORError::Log(7, "CFFTWImp::RealBackward: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    // A negative length is kept out of the cast to size_t, where it would become a huge number;
    // the check below then rejects it.
    const size_t half = length > 0 ? static_cast<size_t>(length) / 2 : 0;
    if (length < 1 || realPart->size() < half + 1 || imagPart->size() < half + 1) {
        CQUORError::Log(7, "CFFTWImp::RealBackward: spectrum too short");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    const size_t n = static_cast<size_t>(length);
    try {
        GrowTo(*output, n);
        EnsureBuffers(length);
        if (m_backwardLength != length) {
            m_backwardPlan = CFFTPlan::Get(CFFTPlan::BACKWARD, length);
            m_backwardLength = length;
        }
        // Taken after GrowTo, which can move the storage if output is also one of the spectrum
        // vectors.
        const double* re = realPart->data();
        const double* im = imagPart->data();
        for (size_t k = 0; k <= half; ++k)
            m_bufferB[k] = re[k];
        for (size_t k = 1; k < (n + 1) / 2; ++k)
            m_bufferB[n - k] = im[k];
        // A backward plan overwrites its input, so the spectrum goes in through the work buffer
        // and the caller's const vectors stay intact.
        m_backwardPlan->Execute(m_bufferB, m_bufferA);
        std::copy(m_bufferA, m_bufferA + length, output->begin());
    } catch (...) {
        CQUORError::Log(7, "CFFTWImp::RealBackward: exception");
        error = FFTStatus::EXCEPTION;
    }
}

// ---- complex arithmetic and norms ----

void CFFTWImp::ComplexDivision(std::vector<double>* realValues, std::vector<double>* imagValues,
                               const std::vector<double>* realDivisor,
                               const std::vector<double>* imagDivisor, int& error) {
    error = FFTStatus::OK;
    if (!realValues || !imagValues || !realDivisor || !imagDivisor) {
        CQUORError::Log(7, "CFFTWImp::ComplexDivision: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    if (realValues->size() != imagValues->size() || realDivisor->size() != imagDivisor->size() ||
        realValues->size() != realDivisor->size()) {
        CQUORError::Log(7, "CFFTWImp::ComplexDivision: sizes differ");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    // Divides in place by multiplying with the conjugate: (1 + 2i) / (3 + 4i) has denominator 25
    // and gives 11/25 + 2/25 i = 0.44 + 0.08i.
    for (size_t k = 0; k < realValues->size(); ++k) {
        const double a = (*realValues)[k], b = (*imagValues)[k];
        const double c = (*realDivisor)[k], d = (*imagDivisor)[k];
        const double denominator = c * c + d * d;
        // The denominator is the squared magnitude, so divisors smaller than about 3.2e-8 in
        // magnitude give 0 instead of a huge or infinite quotient.
        if (denominator < 1e-15) {
            (*realValues)[k] = 0.0;
            (*imagValues)[k] = 0.0;
        } else {
            (*realValues)[k] = (a * c + b * d) / denominator;
            (*imagValues)[k] = (b * c - a * d) / denominator;
        }
    }
}

// Elementwise complex product into separate results, which are resized to the inputs' size: (1 +
// 2i)(3 + 4i) gives -5 + 10i. All four inputs must have equal sizes; empty ones give empty
// results.
void CFFTWImp::ComplexMultiplication(std::vector<double>* realResult,
                                     std::vector<double>* imagResult,
                                     const std::vector<double>* realValues1,
                                     const std::vector<double>* imagValues1,
                                     const std::vector<double>* realValues2,
                                     const std::vector<double>* imagValues2, int& error) {
    error = FFTStatus::OK;
    if (!realResult || !imagResult || !realValues1 || !imagValues1 || !realValues2 ||
        !imagValues2) {
        CQUORError::Log(7, "CFFTWImp::ComplexMultiplication: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    const size_t size = realValues1->size();
    if (imagValues1->size() != size || realValues2->size() != imagValues2->size() ||
        realValues2->size() != size) {
        CQUORError::Log(7, "CFFTWImp::ComplexMultiplication: sizes differ");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    // The inputs are read in full before a result that aliases one of them is resized.
    if (realResult->size() != size)
        realResult->resize(size);
    if (imagResult->size() != size)
        imagResult->resize(size);
    // A result vector that is also an input already has the checked size, so resizing leaves it
    // alone. Reading all four factors before writing keeps such in-place use correct.
    for (size_t k = 0; k < size; ++k) {
        const double re1 = (*realValues1)[k], im1 = (*imagValues1)[k];
        const double re2 = (*realValues2)[k], im2 = (*imagValues2)[k];
        (*realResult)[k] = re1 * re2 - im1 * im2;
        (*imagResult)[k] = im1 * re2 + re1 * im2;
    }
}

// The in-place form: the product replaces the first operand. Both parts are read into locals
// first, since the new imaginary part still needs the old real part.
void CFFTWImp::ComplexMultiplication(std::vector<double>* realValues,
                                     std::vector<double>* imagValues,
                                     const std::vector<double>* realMultiplicator,
                                     const std::vector<double>* imagMultiplicator, int& error) {
    error = FFTStatus::OK;
    if (!realValues || !imagValues || !realMultiplicator || !imagMultiplicator) {
        CQUORError::Log(7, "CFFTWImp::ComplexMultiplication: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    if (realValues->size() != imagValues->size() ||
        realMultiplicator->size() != imagMultiplicator->size() ||
        realValues->size() != realMultiplicator->size()) {
        CQUORError::Log(7, "CFFTWImp::ComplexMultiplication: sizes differ");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    for (size_t k = 0; k < realValues->size(); ++k) {
        const double a = (*realValues)[k], b = (*imagValues)[k];
        const double c = (*realMultiplicator)[k], d = (*imagMultiplicator)[k];
        (*realValues)[k] = a * c - b * d;
        (*imagValues)[k] = b * c + a * d;
    }
}

// Returns the largest squared magnitude, without a square root: for 3 + 4i and 1 + i it is 25, not
// 5. Empty vectors give 0, and so does a failure, so error tells them apart. A NaN element is
// passed over, because comparing with it is false.
double CFFTWImp::MaxNorm(const std::vector<double>* realValues,
                         const std::vector<double>* imagValues, int& error) {
    error = FFTStatus::OK;
    if (!realValues || !imagValues) {
        error = FFTStatus::MISSING_VECTOR;
        return 0.0;
    }
    if (realValues->size() != imagValues->size()) {
        error = FFTStatus::BAD_SIZE;
        return 0.0;
    }
    double maximum = 0.0;
    for (size_t k = 0; k < realValues->size(); ++k) {
        const double re = (*realValues)[k], im = (*imagValues)[k];
        maximum = std::max(maximum, re * re + im * im);
    }
    return maximum;
}

// Returns the sum of squared magnitudes, again without the root: 3 + 4i and 1 + i give 27. Unlike
// in MaxNorm, a NaN element makes the result NaN.
double CFFTWImp::L2Norm(const std::vector<double>* realValues,
                        const std::vector<double>* imagValues, int& error) {
    error = FFTStatus::OK;
    if (!realValues || !imagValues) {
        error = FFTStatus::MISSING_VECTOR;
        return 0.0;
    }
    if (realValues->size() != imagValues->size()) {
        error = FFTStatus::BAD_SIZE;
        return 0.0;
    }
    double sum = 0.0;
    for (size_t k = 0; k < realValues->size(); ++k) {
        const double re = (*realValues)[k], im = (*imagValues)[k];
        sum += re * re + im * im;
    }
    return sum;
}

// ---- correlations ----

int CFFTWImp::ResampleAndPad(const std::vector<double>& intensities, const CCalibrator& calibrator,
                             std::vector<double>& axis, std::vector<double>& padded, double& step,
                             int& error) {
    // Callers must pass at least two intensities, since the step divides by n - 1. The return
    // value is the padded length, or 0 when the mass conversion failed.
    const int n = static_cast<int>(intensities.size());
    const double first = calibrator.IndexToMass(0);
    const double last = calibrator.IndexToMass(n - 1);
    step = (last - first) / static_cast<double>(n - 1);
    // axis is filled before intensities is read, so the two must not be the same vector.
    axis.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        axis[static_cast<size_t>(i)] = first + static_cast<double>(i) * step;

    std::vector<double> positions;
    // Maps each equidistant mass to a fractional index in the original samples. On failure error
    // carries the calibrator's own code.
    error = calibrator.MassToDIndex(axis, positions);
    if (error != FFTStatus::OK) {
        CQUORError::Log(7, "CFFTWImp: mass to index conversion failed");
        return 0;
    }
    std::vector<double> resampled(static_cast<size_t>(n));
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double position = positions[static_cast<size_t>(i)];
        int d = static_cast<int>(std::trunc(position));
        // Linear interpolation between neighbours: position 2.25 gives 0.75 of sample 2 plus 0.25
        // of sample 3. Clamping keeps both indices in range when rounding puts an end point
        // slightly outside; at or past the last index both neighbours are the last sample, so its
        // value is returned.
        d = std::clamp(d, 0, n - 1);
        const int upper = std::min(d + 1, n - 1);
        const double f = position - static_cast<double>(d);
        const double r = (1.0 - f) * intensities[static_cast<size_t>(d)] +
                         f * intensities[static_cast<size_t>(upper)];
        resampled[static_cast<size_t>(i)] = r;
        sum += r;
    }
    const int paddedLength = PaddedLength(n);
    // The offset is the sum over the padded length, not the mean: the zero padding is
    // part of the signal whose mean is removed.
    const double offset = sum / static_cast<double>(paddedLength);
    // The samples go to the end and the zeros to the front: with n = 1000 and a padded length of
    // 2048 they fill 1048 to 2047. Correlation depends only on relative shifts, so the place does
    // not matter as long as both signals use the same one.
    padded.assign(static_cast<size_t>(paddedLength), 0.0);
    for (int i = 0; i < n; ++i)
        padded[static_cast<size_t>(paddedLength - n + i)] =
            resampled[static_cast<size_t>(i)] - offset;
    return paddedLength;
}

// Computes the autocorrelation as the backward transform of the power spectrum. Covariance entry k
// is the padded length times the sum of z[i] * z[i + k], for lags 0 to n - 1; correlation is the
// same divided by its lag-0 value, so it starts at 1. Either output may be null, but not both.
void CFFTWImp::AutoCorrelationAndCovariance(const std::vector<double>& intensities,
                                            const CCalibrator& calibrator,
                                            std::vector<double>* axis,
                                            std::vector<double>* covariance,
                                            std::vector<double>* correlation, int& error) {
    error = FFTStatus::OK;
    if (!axis || (!covariance && !correlation)) {
        CQUORError::Log(7, "CFFTWImp::AutoCorrelationAndCovariance: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    // A single point has no mass step to resample with.
    if (intensities.size() < 2) {
        CQUORError::Log(7, "CFFTWImp::AutoCorrelationAndCovariance: too few intensities");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    const size_t n = intensities.size();
    std::vector<double> z;
    double step = 0.0;
    const int paddedLength = ResampleAndPad(intensities, calibrator, *axis, z, step, error);
    if (paddedLength == 0)
        return;
    const size_t N = static_cast<size_t>(paddedLength);

    std::vector<double> re(N, 0.0), im(N, 0.0), e;
    RealForward(paddedLength, &z, &re, &im, error);
    // Entries above N / 2 are still the zeros they were created with, and RealBackward does not
    // read them.
    for (size_t k = 0; k < N; ++k) {
        re[k] = re[k] * re[k] + im[k] * im[k];
        im[k] = 0.0;
    }
    RealBackward(paddedLength, &re, &im, &e, error);
    if (e.size() < N)
        e.resize(N, 0.0);

    // Until here axis held the resampled masses; now it becomes the mass lag of each entry.
    for (size_t k = 0; k < n; ++k)
        (*axis)[k] = static_cast<double>(k) * step;
    if (covariance) {
        covariance->resize(n);
        std::copy(e.begin(), e.begin() + static_cast<long>(n), covariance->begin());
    }
    // The lag-0 value is the divisor of the correlation. Axis and covariance are already filled at
    // this point, while correlation is left untouched.
    if (e[0] == 0.0) {
        CQUORError::Log(7, "CFFTWImp::AutoCorrelationAndCovariance: zero autocorrelation");
        error = FFTStatus::ZERO_CORRELATION;
        return;
    }
    if (correlation) {
        correlation->resize(n);
        for (size_t k = 0; k < n; ++k)
            (*correlation)[k] = e[k] / e[0];
    }
}

// Correlates the resampled intensities with a model made of Gaussian peaks, for lags of both
// signs. autoCorrelation0 must be the lag-0 covariance that AutoCorrelationAndCovariance gives for
// the same intensities, as it has to carry the same padded-length factor. The outputs are written
// only after every check has passed.
void CFFTWImp::PatternCrossCorrelationAndCovariance(
    const std::vector<double>& intensities, const CCalibrator& calibrator,
    const std::vector<double>& peakMasses, const std::vector<double>& peakIntensities,
    const std::vector<double>& peakWidths, double autoCorrelation0, std::vector<double>* axis,
    std::vector<double>* covariance, std::vector<double>* correlation, int& error) {
    error = FFTStatus::OK;
    if (!axis || (!covariance && !correlation)) {
        CQUORError::Log(7, "CFFTWImp::PatternCrossCorrelationAndCovariance: missing vector");
        error = FFTStatus::MISSING_VECTOR;
        return;
    }
    if (intensities.size() < 2 || peakMasses.size() != peakIntensities.size() ||
        peakMasses.size() != peakWidths.size()) {
        CQUORError::Log(7, "CFFTWImp::PatternCrossCorrelationAndCovariance: bad sizes");
        error = FFTStatus::BAD_SIZE;
        return;
    }
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(autoCorrelation0 > 0.0)) {
        CQUORError::Log(7, "CFFTWImp::PatternCrossCorrelationAndCovariance: autoCorrelation0");
        error = FFTStatus::ZERO_CORRELATION;
        return;
    }
    const size_t n = intensities.size();
    std::vector<double> s, masses;
    double step = 0.0;
    const int paddedLength = ResampleAndPad(intensities, calibrator, masses, s, step, error);
    if (paddedLength == 0)
        return;
    const size_t N = static_cast<size_t>(paddedLength);

    std::vector<double> sRe(N, 0.0), sIm(N, 0.0);
    RealForward(paddedLength, &s, &sRe, &sIm, error);
    if (error != FFTStatus::OK)
        return;

    // The model pattern on the same equidistant masses.
    std::vector<double> model(n, 0.0);
    // Peak widths are full widths at half maximum, while the Gaussian is given a standard
    // deviation: a width of 0.01 becomes 0.00424661.
    CCentralService service;
    for (size_t i = 0; i < peakMasses.size(); ++i)
        service.Gaussian(masses.data(), model.data(), static_cast<int>(n), peakMasses[i],
                         peakWidths[i] * kFwhmToSigma, peakIntensities[i], true, 0);
    if (service.GetErrorCode() != CQUORError::OK) {
        CQUORError::Log(7, "CFFTWImp::PatternCrossCorrelationAndCovariance: model failed");
        // Here error takes the service's own code, not one of the transform statuses.
        error = service.GetErrorCode();
        return;
    }
    double modelSum = 0.0;
    for (double v : model)
        modelSum += v;
    // The model gets the same offset rule and the same place in the padded array as the
    // intensities, so lag 0 means equal masses.
    const double modelOffset = modelSum / static_cast<double>(N);
    std::vector<double> p(N, 0.0);
    for (size_t i = 0; i < n; ++i)
        p[N - n + i] = model[i] - modelOffset;
    std::vector<double> pRe(N, 0.0), pIm(N, 0.0);
    RealForward(paddedLength, &p, &pRe, &pIm, error);
    if (error != FFTStatus::OK)
        return;

    // Lag-0 autocovariance of the pattern.
    std::vector<double> power(N, 0.0), zeros(N, 0.0), a;
    for (size_t k = 0; k < N; ++k)
        power[k] = pRe[k] * pRe[k] + pIm[k] * pIm[k];
    RealBackward(paddedLength, &power, &zeros, &a, error);
    if (error != FFTStatus::OK)
        return;
    // a[0] is the padded length times the pattern's sum of squares and goes into the divisor
    // below. An empty peak list ends here, because its model is zero throughout.
    if (a[0] == 0.0) {
        CQUORError::Log(7, "CFFTWImp::PatternCrossCorrelationAndCovariance: zero pattern");
        error = FFTStatus::ZERO_CORRELATION;
        return;
    }

    // Cross spectrum S conj(P).
    std::vector<double> cRe(N), cIm(N), c;
    // Conjugating the pattern makes c[k] the sum of s[i + k] * p[i], times N. A maximum at a
    // positive lag therefore means that the signal lies at higher masses than the pattern.
    for (size_t k = 0; k < N; ++k) {
        cRe[k] = sRe[k] * pRe[k] + sIm[k] * pIm[k];
        cIm[k] = sIm[k] * pRe[k] - sRe[k] * pIm[k];
    }
    RealBackward(paddedLength, &cRe, &cIm, &c, error);
    if (error != FFTStatus::OK)
        return;

    // Lags run from -n to n - 1 steps. The circular result holds lag -k at N - k, so with n = 1000
    // and N = 2048 the negative half comes from c[1048..2047] and the rest from c[0..999]; N > 2n
    // keeps the two ranges apart.
    axis->resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
        (*axis)[i] = (static_cast<double>(i) - static_cast<double>(n)) * step;
        (*axis)[n + i] = static_cast<double>(i) * step;
    }
    if (covariance) {
        covariance->resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            (*covariance)[i] = c[N - n + i];
            (*covariance)[n + i] = c[i];
        }
    }
    if (correlation) {
        // c, a[0] and autoCorrelation0 each carry one factor N, so it cancels, and the correlation
        // stays within -1 to 1 up to rounding.
        const double norm = std::sqrt(autoCorrelation0 * a[0]);
        correlation->resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            (*correlation)[i] = c[N - n + i] / norm;
            (*correlation)[n + i] = c[i] / norm;
        }
    }
}

} // namespace VEXA::QUOR

/*
 * Finds peaks in a run of samples by sliding a window sum through it. SumBufferPrepare fills a
 * ring with the first sums; SlideThrough then adds one sum per step at the front and looks for
 * tops a subtraction half width behind it. A candidate is compared with the last accepted peak,
 * filtered and stored as a row, and its shape is taken out of the ring so that the following peaks
 * are measured without it. The model constants derive from m_Record and must be refreshed whenever
 * it changes.
 */
#include "toolbox/peaks/SumRun.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/IndexRounding.h"

namespace VEXA::QUOR {

// The ring and the constants are not copied: SumBufferPrepare refills the ring for each run, and
// the constants are built from m_Record when first needed.
CSumRun::CSumRun(const CSumRun& other)
    : m_Record(other.m_Record), m_dLastPosition(other.m_dLastPosition),
      m_dLastAmplitude(other.m_dLastAmplitude) {}

CSumRun& CSumRun::operator=(const CSumRun& other) {
    if (this == &other)
        return *this;
    m_Record = other.m_Record;
    m_dLastPosition = other.m_dLastPosition;
    m_dLastAmplitude = other.m_dLastAmplitude;
    // Constants already built still describe the old record, so they are recomputed here.
    if (m_pConstants)
        m_pConstants->SetParameter(m_Record);
    return *this;
}

void CSumRun::SetDefaults() {
    // A last position this far back keeps the first peak clear of the artifact test: a peak at 5
    // is 10005 points away, beyond any half width up to that size.
    m_dLastPosition = -10000.0;
    m_dLastAmplitude = 0.0;
    if (m_pConstants)
        m_pConstants->SetParameter(m_Record);
    else
        m_pConstants = std::make_unique<CModelConstantsBuffer>(m_Record);
}

void CSumRun::SetStaticParameter(const tagEnhSumPeakFinderCoreParameter& record) {
    // The record goes in first, because SetDefaults derives the constants from it.
    m_Record = record;
    SetDefaults();
}

int32_t CSumRun::SumBufferPrepare(const double* data, int32_t count, int& err) {
    const int32_t size = m_Record.GetRingBufferSize();
    try {
        m_Ring.assign(static_cast<size_t>(size), 0.0);
    } catch (const std::bad_alloc&) {
        std::vector<double>().swap(m_Ring);
        err = NO_RING_BUFFER;
        return -1;
    }
    // Masking stands in for a modulo and needs a ring size that is a power of two; with size 8,
    // index -1 lands in slot 7 and index 9 in slot 1.
    m_nMask = size - 1;
    const int32_t m = m_nMask;
    double* ring = m_Ring.data();
    const int32_t w = m_Record.GetSWidth();
    const int32_t H = m_Record.GetSubtractionHalfWidth();
    // Points past the data count as 0 here; such a short run finds nothing anyway.
    auto v = [data, count](int32_t k) { return k >= 0 && k < count ? data[k] : 0.0; };
    double partial = 0.0;
    // Slot j holds the sum of points j to j + w - 1, with points before the start taken as 0. For
    // w = 3, slots -3, -2 and -1 receive 0, v0 and v0 + v1.
    for (int32_t i = 0; i < w; ++i) {
        ring[(size - w + i) & m] = partial; // the sums reaching before the run's start
        partial += v(i);
    }
    double s = 0.0;
    for (int32_t k = 0; k < w; ++k)
        s += v(k);
    ring[0] = s;
    // Each sum follows from the one before by adding the entering point and dropping the leaving
    // one. Filling slots 1 to H gives the search H sums ahead of its own position.
    for (int32_t j = 0; j < H; ++j) {
        s += v(j + w) - v(j);
        ring[(j + 1) & m] = s;
    }
    return H > 0 ? H : 0;
}

int CSumRun::SlideThrough(const double* data, int32_t count, int32_t offset,
                          CEnhSumPeakFinderResult& result, const CCalibrator* calibrator,
                          bool noiseLevelKnown, bool noiseFunctionKnown, double noiseLevel,
                          const CFunction& noiseFunction, double minIntensity, double maxIntensity,
                          double startMass, double endMass, double minNoise, double threshSN,
                          double& maxIntensitySeen, int32_t lastPeakIndex) {
    int err = CQUORError::OK;
    if (!m_pConstants)
        SetDefaults();
    if (data == nullptr)
        count = 0;
    const int32_t newest = SumBufferPrepare(data, count, err);
    if (newest < 0)
        return NO_RING_BUFFER;
    // The negated test refuses a NaN as well as zero and negative values.
    if (!(minNoise > 0.0))
        return NO_NOISE;
    const CModelConstantsBuffer& c = *m_pConstants;
    const int32_t w = m_Record.GetSWidth();
    const int32_t H = c.m_nSubtractionHalfWidth;
    // At the last step, a = L, the newest point read is the last but one: 100 points with H = 10
    // and w = 4 give L = 85, p = 95 and v[98]. Null data count as 0 points and leave L below 1.
    const int32_t L = std::min(m_Record.GetSizeIn(), count) - H - w - 1;
    const double K = minNoise * (w + 1) * threshSN * 0.25;
    if (c.m_bError)
        return MODEL_ERROR;
    if (L < 1)
        return CQUORError::OK;

    double* ring = m_Ring.data();
    const int32_t m = m_nMask;
    auto B = [ring, m](int32_t j) -> double& { return ring[j & m]; };
    const double* v = data;
    int32_t p = newest;
    double s = B(p);
    int32_t a = 0;
    double D = 0.0;
    auto step = [&] {
        ++p;
        // s remains a sum of the raw data; subtraction changes only the copies in the ring, so a
        // removed peak does not distort the sums that enter later.
        s += v[p - 1 + w] - v[p - 1];
        B(p) = s;
        ++a;
        // The two windows lie on either side of point a - 1: for w = 3 and a = 10, points 10 to 12
        // minus points 6 to 8. D is positive while the right side outweighs the left and falls
        // through zero at a top.
        D = B(a) - B(a - w - 1);
    };
    auto evaluate = [&](double A, int32_t i, double t) {
        if (!EvaluateAgainstArtifactLevel(A, i, t))
            return CQUORError::OK;
        err =
            PushDataToResult(A, i, t, result, calibrator, offset, noiseLevelKnown,
                             noiseFunctionKnown, noiseLevel, noiseFunction, threshSN, minIntensity,
                             maxIntensity, startMass, endMass, maxIntensitySeen, lastPeakIndex);
        // A peak whose row is refused is still present in the data, so it is subtracted like a
        // stored one; other errors stop the search.
        if (err != CQUORError::OK && err != ROW_REFUSED)
            return err;
        err = SubtractFromBuffer(i, t, A, ring);
        return err;
    };

    const int32_t sec = c.m_nSecondaryCoreOffset, core = c.m_nCoreOffset;
    for (;;) {
        step();
        if (!(D > K)) {
            if (a < L)
                continue;
            return err;
        }
        const int32_t candidate = a - 1;
        double t = 0.0, A = 0.0;
        int32_t i = candidate;
        while (a < L) {
            const double P = D;
            step();
            if (D <= 0.0) { // the difference fell through zero: the top lies between two points
                // Linear interpolation between the last two differences, counted back from i: P =
                // 3 and D = -1 give t = 0.25, so the top lies at a - 1.25.
                t = D - P < 0.0 ? D / (D - P) : 0.0;
                i = a - 1;
                // The divisor corrects for a top lying between two points and is 1 at t = 0;
                // SubtractFromBuffer multiplies the same factor back in as g.
                A = (B(i - sec) + B(i - core)) / (1.0 - (t - 1.0) * t * c.m_dGammaIntegral);
                break;
            }
            const double E = B(a - c.m_nEdgeOneOffset);
            if (E > K) { // perhaps a peak on the falling flank of a bigger one
                const double Sc = B(a - sec), Sf = B(a + core);
                const double d = Sc - c.m_dk2 * Sf;
                if (d > K && Sf > K) {
                    const double r = (E - c.m_dk1 * Sc) / d;
                    if (r > c.m_dLowerEdgeRatioLimit && r < c.m_dUpperEdgeRatioLimit) {
                        const double alpha2 = (c.m_dk2 * Sf - Sc) * c.m_dq2 * c.m_dq1;
                        const double beta = (E - c.m_dk1 * c.m_dk2 * Sf) * c.m_dq2;
                        // x is a root of alpha2 * x * x + beta * x + (m_dk1 * Sc - E) * m_dk2 = 0.
                        // Without a positive discriminant x becomes 0 and amp becomes -d / m_dk2,
                        // which the test on amp refuses when m_dk2 is positive.
                        const double disc =
                            beta * beta - 4.0 * (c.m_dk1 * Sc - E) * c.m_dk2 * alpha2;
                        const double x =
                            disc > 0.0 ? (-beta - std::sqrt(disc)) / (2.0 * alpha2) : 0.0;
                        const double amp = d / (c.m_dq2 * x - c.m_dk2);
                        if (amp > 0.0) {
                            i = a;
                            // A negative x gives a NaN here, which EvaluateAgainstArtifactLevel
                            // turns away before it can reach the ring.
                            t = std::log(x) / c.m_dPeakShiftExponentialFactor;
                            A = std::exp(t * ((1.0 - t) * c.m_dAlphaSum - c.m_dLogS13oneS13zero)) *
                                amp * c.m_dAreaSumToPeakSum;
                            break;
                        }
                    }
                }
            }
            if (a >= L) { // the flank ran to the end of the run
                t = 0.0, A = 0.0, i = candidate;
                break;
            }
        }
        const int code = evaluate(A, i, t);
        if (code != CQUORError::OK && code != ROW_REFUSED)
            return code;
        if (a >= L)
            return err;
    }
}

bool CSumRun::EvaluateAgainstArtifactLevel(double amplitude, int32_t index, double shift) {
    const double x = index - shift;
    // A position or amplitude that is not a number is no peak (and must not reach the ring).
    if (!std::isfinite(x) || !std::isfinite(amplitude))
        return false;
    if (!m_pConstants)
        SetDefaults();
    const CModelConstantsBuffer& c = *m_pConstants;
    // The distance from the last accepted peak in whole points: 100 to 103.7 gives 4.2 and so 4.
    // From the half width on, the amplitude is not tested.
    const int32_t k = TruncIndex(x - m_dLastPosition + 0.5);
    if (k < c.m_nSubtractionHalfWidth) {
        if (k < 0)
            return false;
        const double* c0 = c.m_pCentralizedSums;
        const int32_t last = c.m_nSumArrayLength - 1;
        const int32_t i1 = c.m_nAnchorMinusSecondaryCoreOffset + k,
                      i2 = c.m_nAnchorMinusCoreOffset + k;
        if (c0 == nullptr || i1 > last || i2 > last)
            return false;
        // What the last peak may have left behind at this distance: sums of 0.3 and 0.2, a level
        // of 0.1 and a last amplitude of 1000 give 50, so an amplitude of 40 is refused and 60
        // passes.
        const double residue = (c0[i1] + c0[i2]) * c.m_dArtifactLevel * m_dLastAmplitude;
        if (residue > amplitude || !(amplitude > 0.0))
            return false;
    }
    // Noted relative to the run, without the offset, and before the row filters, so a peak that
    // PushDataToResult refuses still serves as the reference for the next one.
    m_dLastPosition = x;
    m_dLastAmplitude = amplitude;
    return true;
}

int CSumRun::PushDataToResult(double amplitude, int32_t index, double shift,
                              CEnhSumPeakFinderResult& result, const CCalibrator* calibrator,
                              int32_t offset, bool noiseLevelKnown, bool noiseFunctionKnown,
                              double noiseLevel, const CFunction& noiseFunction, double threshSN,
                              double minIntensity, double maxIntensity, double startMass,
                              double endMass, double& maxIntensitySeen, int32_t lastPeakIndex) {
    if (!m_pConstants)
        SetDefaults();
    const double I = amplitude * m_pConstants->m_dIntensityToAreaSum;
    const double x = index - shift + offset;
    // Without a calibrator the mass is -1.0, and the range test below still applies to it.
    const double mass = calibrator != nullptr ? calibrator->DIndexToMass(x) : -1.0;
    double sn = -1.0;
    bool ratio = false;
    // The noise function at this mass takes precedence; the fixed level serves when there is no
    // function, no calibrator or a function value of 0. With neither, sn stays -1.0 and the
    // threshold is skipped.
    if (noiseFunctionKnown && calibrator != nullptr) {
        const double level = noiseFunction(mass);
        if (level != 0.0)
            sn = I / level, ratio = true;
    }
    if (!ratio && noiseLevelKnown && noiseLevel != 0.0)
        sn = I / noiseLevel, ratio = true;
    // Updated before the filters, so refused peaks count towards the maximum too.
    maxIntensitySeen = std::max(maxIntensitySeen, I);
    // The ratio must exceed the threshold: intensity 50 over noise 10 gives 5 and is refused at a
    // threshold of 5. The last test compares in the offset coordinates of x, dropping positions up
    // to lastPeakIndex.
    if ((ratio && !(sn > threshSN)) || mass < startMass || mass > endMass || I < minIntensity ||
        I > maxIntensity || RoundIndex(x) <= lastPeakIndex)
        return ROW_REFUSED;
    result.DoubleIndex.push_back(x);
    result.Mass.push_back(mass);
    result.Intensity.push_back(I);
    result.SNRatio.push_back(sn);
    // Values not measured here are stored as -1.0, the mark for missing, so that each column grows
    // by one entry and the rows stay aligned. The validity flags are not set here.
    result.Area.push_back(-1.0);
    result.Width.push_back(-1.0);
    result.StartIdx.push_back(-1.0);
    result.EndIdx.push_back(-1.0);
    result.Goodness.push_back(-1.0);
    result.Baseline.push_back(0.0);
    return CQUORError::OK;
}

int CSumRun::SubtractFromBuffer(int32_t i, double t, double A, double* ring) {
    if (!m_pConstants)
        SetDefaults();
    const CModelConstantsBuffer& c = *m_pConstants;
    const int32_t m = m_nMask;
    auto B = [ring, m](int32_t j) -> double& { return ring[j & m]; };
    const double SL = B(i + c.m_nAreaLeftOffset) + B(i + c.m_nSecondaryAreaLeftOffset);
    const double SR = B(i + c.m_nAreaRightOffset) + B(i + c.m_nSecondaryAreaRightOffset);
    const double g = 1.0 - t * (t - 1.0) * c.m_dGammaIntegral;
    double o = g * A;
    // Never take away more than the data hold on either side.
    if (o * c.m_dLeftAreaSumToAreaSum - SL > c.m_dMaxBufferResiduum)
        o = SL * c.m_dAreaSumToLeftAreaSum;
    // Works on the value the left side may already have lowered. With factors 0.5 and 2, a sum SR
    // of 40 and a residuum of 5, o = 100 exceeds by 10 and becomes 80.
    if (o * c.m_dRightAreaSumToAreaSum - SR > c.m_dMaxBufferResiduum)
        o = SR * c.m_dAreaSumToRightAreaSum;
    const double F = o / g * c.m_dPeakSumToAreaSum *
                     std::exp(t * ((t - 1.0) * c.m_dAlphaSum + c.m_dLogS13oneS13zero));
    const int32_t J = i + c.m_nCoreOffset;
    // Unless the sums on both sides of J are positive, nothing is subtracted, and the call still
    // returns OK.
    if (!(B(J + 1) > 0.0) || !(B(J - 1) > 0.0))
        return CQUORError::OK;
    B(J) -= F;
    CShapeSumIterator it;
    it.SetStartElement(F);
    it.SetFwdFactor(c.GetFwdProgressionFactor(t));
    it.SetFactorFactor(c.m_dProgressionFactor);
    const int32_t H = c.m_nSubtractionHalfWidth;
    // i is at most a and the newest sum is at a + H, so this walk changes only sums already in the
    // ring. A modelled value above the sum leaves 0 instead of a negative rest.
    for (int32_t j = J + 1; j <= i + H; ++j) {
        const double y = it.GetNext();
        double& b = B(j);
        b = y > b ? 0.0 : b - y;
    }
    // Both walks start from F at J, so the start element is set again for the backward one.
    it.SetStartElement(F);
    it.SetBwdFactor(c.GetBwdProgressionFactor(t));
    it.SetFactorFactor(c.m_dProgressionFactor);
    const int32_t w = c.m_nSWidth;
    // Reaches back past B(a - w - 1), which the next difference reads. The ring must hold at least
    // H + 2 * w + 1 sums, or the two walks would meet in the same slots.
    for (int32_t j = J - 1; j >= i - 2 * w; --j) {
        const double y = it.GetPrev();
        double& b = B(j);
        b = y > b ? 0.0 : b - y;
    }
    return CQUORError::OK;
}

} // namespace VEXA::QUOR

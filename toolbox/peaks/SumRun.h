#pragma once
// The detection engine of the enhanced sum peak finder: one pass over a range of data
// points with the window sums in a ring buffer. Where the right window sum minus the left
// one rises above a noise-derived threshold and falls back through zero, a Gaussian model
// places the peak between two points and gives its amplitude; a peak on the flank of a
// bigger one is recognised from the ratios of three window sums. Each accepted peak's
// model sums are subtracted from the ring, so the next peak is searched in what is left,
// and a limit relative to the previous peak suppresses the ripples of the subtraction.
// The amplitudes come from absolute window sums, so the data must be free of an offset
// (the finder's baseline step removes it): on an offset each subtraction leaves the sums
// behind below the fresh ones ahead, the slope test re-arms, and the offset itself is
// found as a peak every few points.
//
// Status codes: 1 done (also without peaks); 1407 minimum noise not above 0; 1408 a row
// refused by PushDataToResult (not an error of the run); 1409 no ring buffer; 1410 the
// model constants carry their error flag.

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/ModelShape.h"

namespace VEXA::QUOR {

class CCalibrator;
class CFunction;

class CSumRun {
public:
    static constexpr int NO_NOISE = 1407;
    static constexpr int ROW_REFUSED = 1408;
    static constexpr int NO_RING_BUFFER = 1409;
    static constexpr int MODEL_ERROR = 1410;

    CSumRun() = default;
    // Takes the other's record, last position and amplitude; ring and model are its own.
    CSumRun(const CSumRun& other);
    CSumRun& operator=(const CSumRun& other);
    ~CSumRun() = default;

    void SetDefaults();
    void SetStaticParameter(const tagEnhSumPeakFinderCoreParameter& record);
    const tagEnhSumPeakFinderCoreParameter& GetStaticParameter() const { return m_Record; }
    double GetLastPosition() const { return m_dLastPosition; }
    double GetLastAmplitude() const { return m_dLastAmplitude; }
    const CModelConstantsBuffer* GetModelConstants() const { return m_pConstants.get(); }

    // data points at the run's first point and holds count values (the run never reads
    // past them); offset is that point's index in the whole spectrum.
    int SlideThrough(const double* data, int32_t count, int32_t offset,
                     CEnhSumPeakFinderResult& result, const CCalibrator* calibrator,
                     bool noiseLevelKnown, bool noiseFunctionKnown, double noiseLevel,
                     const CFunction& noiseFunction, double minIntensity, double maxIntensity,
                     double startMass, double endMass, double minNoise, double threshSN,
                     double& maxIntensitySeen, int32_t lastPeakIndex);

    // The position of the newest sum, or -1 with err 1409.
    int32_t SumBufferPrepare(const double* data, int32_t count, int& err);
    bool EvaluateAgainstArtifactLevel(double amplitude, int32_t index, double shift);
    int PushDataToResult(double amplitude, int32_t index, double shift,
                         CEnhSumPeakFinderResult& result, const CCalibrator* calibrator,
                         int32_t offset, bool noiseLevelKnown, bool noiseFunctionKnown,
                         double noiseLevel, const CFunction& noiseFunction, double threshSN,
                         double minIntensity, double maxIntensity, double startMass, double endMass,
                         double& maxIntensitySeen, int32_t lastPeakIndex);
    int SubtractFromBuffer(int32_t index, double shift, double amplitude, double* ring);

    // The ring element j (taken modulo the ring size); for inspection.
    double RingAt(int32_t j) const {
        return m_Ring.empty() ? 0.0 : m_Ring[static_cast<size_t>(j & m_nMask)];
    }

private:
    tagEnhSumPeakFinderCoreParameter m_Record;
    std::vector<double> m_Ring;
    int32_t m_nMask = 0;
    std::unique_ptr<CModelConstantsBuffer> m_pConstants;
    double m_dLastPosition = -10000.0;
    double m_dLastAmplitude = 0.0;
};

} // namespace VEXA::QUOR

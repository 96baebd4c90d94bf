#pragma once
// Settings of the enhanced sum peak finder: the shared finder settings plus the baseline
// filter that yields noise and baseline, a noise function of mass, the summation width,
// the smallest peak distance, the detection limit, the artifact level, an optional peak
// width that varies over the mass range, and the core record in data points that the
// finder derives from them for its sliding run.

#include <cstdint>

#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/Function.h"
#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/ModelShape.h"

namespace VEXA::QUOR {

class CEnhSumPeakFinderParameter : public CBaseFinderParameter {
public:
    CEnhSumPeakFinderParameter();
    CEnhSumPeakFinderParameter(const CEnhSumPeakFinderParameter& other);
    ~CEnhSumPeakFinderParameter() override;

    E_PARAMETER_CLASSES GetClassID() const override { return ENHSUMPEAKFINDER_PARAMETER; }
    CEnhSumPeakFinderParameter& operator=(const CEnhSumPeakFinderParameter& other) {
        CEnhSumPeakFinderParameter::operator=(static_cast<const CBaseFinderParameter&>(other));
        return *this;
    }
    // Another class gives the shared settings only.
    CBaseFinderParameter& operator=(const CBaseFinderParameter& other) override;
    CBaseFinderParameter* Copy() const override { return new CEnhSumPeakFinderParameter(*this); }
    // Also makes the noise function the constant value at every mass.
    void Set_Noise(double noise) override;

    // Every value and the whole core record.
    void SetVariables(const CEnhSumPeakFinderParameter& other);

    void Set_SummationWidth(int width) { m_summationWidth = width, m_summationWidthSet = true; }
    void Set_PeakDistance(double distance) { m_peakDistance = distance, m_peakDistanceSet = true; }
    void Set_DetectionLimit(double limit) { m_detectionLimit = limit, m_detectionLimitSet = true; }
    void Set_ArtifactLevel(double level) { m_artifactLevel = level, m_artifactLevelSet = true; }
    void Set_TotalAreaCorrectionTarget(double target) {
        m_totalAreaTarget = target, m_totalAreaTargetSet = true;
    }
    // Null unsets; otherwise a copy is kept, which gets this set's calibrator when it has none.
    void Set_BaseLineParameter(const CBaseLineParameter* parameter);
    void Set_Noise(const CFunction& noise) { m_noiseFunction = noise, m_noiseFunctionSet = true; }
    // Two different widths over n > 1 segments vary; anything else sets the constant width w1.
    void Set_VaryingPeakWidth(double w1, double w2, int n);

    bool Get_SummationWidth(int& width) const;
    bool Get_PeakDistance(double& distance) const;
    bool Get_DetectionLimit(double& limit) const;
    bool Get_ArtifactLevel(double& level) const;
    bool Get_TotalAreaCorrectionTarget(double& target) const;
    // The owned copy (not a new one).
    bool Get_BaseLineParameter(CBaseLineParameter*& parameter) const;
    bool Get_Noise(CFunction& noise) const;
    using CBaseFinderParameter::Get_Noise;
    bool Get_VaryingPeakWidth(double& w1, double& w2, int& n) const;
    bool Has_VaryingPeakWidth() const { return m_varyingWidthSet; }

    tagEnhSumPeakFinderCoreParameter& GetCoreParameter() { return m_core; }
    const tagEnhSumPeakFinderCoreParameter& GetCoreParameter() const { return m_core; }

protected:
    // The core record keeps its values.
    void InvalidateParameter() override;

private:
    CBaseLineParameter* m_baseLine = nullptr;
    CFunction m_noiseFunction;
    int32_t m_summationWidth = 0;
    double m_peakDistance = 0.0;
    double m_detectionLimit = 0.0;
    double m_artifactLevel = 0.0;
    double m_totalAreaTarget = 0.0;
    double m_firstWidth = 0.0;
    double m_secondWidth = 0.0;
    int32_t m_widthSegments = 0;

    bool m_summationWidthSet = false;
    bool m_peakDistanceSet = false;
    bool m_detectionLimitSet = false;
    bool m_artifactLevelSet = false;
    bool m_totalAreaTargetSet = false;
    bool m_baseLineSet = false;
    bool m_noiseFunctionSet = false;
    bool m_varyingWidthSet = false;

    tagEnhSumPeakFinderCoreParameter m_core;
};

} // namespace VEXA::QUOR

#pragma once
// Settings of the sum peak finder: the shared finder settings plus the baseline filter
// that yields noise and baseline, a noise function of mass, the summation width, the
// area options and an optional peak width that varies over the mass range.

#include <cstdint>

#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/Function.h"
#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/PeakArea.h"

namespace VEXA::QUOR {

class CSumPeakFinderParameter : public CBaseFinderParameter {
public:
    CSumPeakFinderParameter();
    CSumPeakFinderParameter(const CSumPeakFinderParameter& other);
    ~CSumPeakFinderParameter() override;

    E_PARAMETER_CLASSES GetClassID() const override { return SUMPEAKFINDER_PARAMETER; }
    CSumPeakFinderParameter& operator=(const CSumPeakFinderParameter& other) {
        CSumPeakFinderParameter::operator=(static_cast<const CBaseFinderParameter&>(other));
        return *this;
    }
    CBaseFinderParameter& operator=(const CBaseFinderParameter& other) override;
    CBaseFinderParameter* Copy() const override { return new CSumPeakFinderParameter(*this); }
    // Also makes the noise function the constant value at every mass.
    void Set_Noise(double noise) override;

    void SetVariables(const CSumPeakFinderParameter& other);

    void Set_SummationWidth(int width) { m_summationWidth = width, m_summationWidthSet = true; }
    // Null unsets; otherwise a copy is kept, which gets this set's calibrator when it has none.
    void Set_BaseLineParameter(const CBaseLineParameter* parameter);
    void Set_Noise(const CFunction& noise) { m_noiseFunction = noise, m_noiseFunctionSet = true; }
    void Set_AreaStrategy(CArea::ENUM_STRATEGY strategy) {
        m_areaStrategy = strategy, m_areaStrategySet = true;
    }
    void Set_AreaBaseline(CArea::ENUM_LEVELBASELINE baseline) {
        m_areaBaseline = baseline, m_areaBaselineSet = true;
    }
    void Set_IntensitiesFromAreaWidth(bool value) {
        m_fromAreaWidth = value, m_fromAreaWidthSet = true;
    }
    // Two different widths over n > 1 segments vary; anything else sets the constant width w1.
    void Set_VaryingPeakWidth(double w1, double w2, int n);

    bool Get_SummationWidth(int& width) const;
    // The owned copy (not a new one).
    bool Get_BaseLineParameter(CBaseLineParameter*& parameter) const;
    bool Get_Noise(CFunction& noise) const;
    using CBaseFinderParameter::Get_Noise;
    bool Get_AreaStrategy(CArea::ENUM_STRATEGY& strategy) const;
    bool Get_AreaBaseline(CArea::ENUM_LEVELBASELINE& baseline) const;
    bool Get_IntensitiesFromAreaWidth(bool& value) const;
    bool Get_VaryingPeakWidth(double& w1, double& w2, int& n) const;
    bool Has_VaryingPeakWidth() const { return m_varyingWidthSet; }

protected:
    void InvalidateParameter() override;

private:
    CBaseLineParameter* m_baseLine = nullptr;
    CFunction m_noiseFunction;
    int32_t m_summationWidth = 0;
    CArea::ENUM_STRATEGY m_areaStrategy = CArea::AREA_STRATEGY_V1;
    CArea::ENUM_LEVELBASELINE m_areaBaseline = CArea::LEVELBASELINE_NONE;
    bool m_fromAreaWidth = false;
    double m_firstWidth = 0.0;
    double m_secondWidth = 0.0;
    int32_t m_widthSegments = 0;

    bool m_baseLineSet = false;
    bool m_noiseFunctionSet = false;
    bool m_summationWidthSet = false;
    bool m_areaStrategySet = false;
    bool m_areaBaselineSet = false;
    bool m_fromAreaWidthSet = false;
    bool m_varyingWidthSet = false;
};

} // namespace VEXA::QUOR

#pragma once
// Settings of the centroid-type peak finder: the shared finder settings plus the baseline
// filter that yields the noise, a noise function of mass (of index without calibrator)
// and the largest number of points to centroid (kept and copied, not used by detection).

#include <cstdint>

#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/Function.h"
#include "toolbox/peaks/BaseFinderParameter.h"

namespace VEXA::QUOR {

class CYombaPeakFinderParameter : public CBaseFinderParameter {
public:
    CYombaPeakFinderParameter();
    CYombaPeakFinderParameter(const CYombaPeakFinderParameter& other);
    ~CYombaPeakFinderParameter() override;

    E_PARAMETER_CLASSES GetClassID() const override { return YOMBAPEAKFINDER_PARAMETER; }
    // Between two sets of this class: the target gets a baseline copy of its own.
    CYombaPeakFinderParameter& operator=(const CYombaPeakFinderParameter& other) {
        CYombaPeakFinderParameter::operator=(static_cast<const CBaseFinderParameter&>(other));
        return *this;
    }
    // Another class gives the shared settings only.
    CBaseFinderParameter& operator=(const CBaseFinderParameter& other) override;
    CBaseFinderParameter* Copy() const override { return new CYombaPeakFinderParameter(*this); }
    // Also makes the noise function the constant value everywhere.
    void Set_Noise(double noise) override;

    void SetVariables(const CYombaPeakFinderParameter& other);

    // Null unsets; otherwise a copy is kept, which gets this set's calibrator when it has none.
    void Set_BaseLineParameter(const CBaseLineParameter* parameter);
    void Set_Noise(const CFunction& noise) { m_noiseFunction = noise, m_noiseFunctionSet = true; }
    void Set_MaxNumberOfPointsToCentroid(uint32_t count) {
        m_maxPoints = count, m_maxPointsSet = true;
    }

    // The owned copy (not a new one).
    bool Get_BaseLineParameter(CBaseLineParameter*& parameter) const;
    bool Get_Noise(CFunction& noise) const;
    using CBaseFinderParameter::Get_Noise;
    bool Get_MaxNumberOfPointsToCentroid(uint32_t& count) const;

protected:
    void InvalidateParameter() override;

private:
    CBaseLineParameter* m_baseLine = nullptr;
    CFunction m_noiseFunction;
    uint32_t m_maxPoints = 0;
    bool m_baseLineSet = false;
    bool m_noiseFunctionSet = false;
    bool m_maxPointsSet = false;
};

} // namespace VEXA::QUOR

#pragma once
// Settings of the standard peak finder: the shared finder settings plus the detection
// algorithm and the baseline mode of the peak areas.

#include <cstdint>

#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/PeakArea.h"

namespace VEXA::QUOR {

class CStandardFinderParameter : public CBaseFinderParameter {
public:
    // 0: mass from the zero crossing of the first derivative, area integrated;
    // 1: masses refined by centroids; 3: derivative mass without area. Every other number
    // makes the detection add no peak.
    enum ENUM_DETECTION : uint32_t {
        DETECT_DERIVATIVE = 0,
        DETECT_CENTROID = 1,
        DETECT_NO_AREA = 3
    };

    CStandardFinderParameter();
    CStandardFinderParameter(const CStandardFinderParameter& other);
    ~CStandardFinderParameter() override;

    E_PARAMETER_CLASSES GetClassID() const override { return STANDARDFINDER_PARAMETER; }
    CStandardFinderParameter& operator=(const CStandardFinderParameter& other) {
        CStandardFinderParameter::operator=(static_cast<const CBaseFinderParameter&>(other));
        return *this;
    }
    // A set of another class gives only the shared settings.
    CBaseFinderParameter& operator=(const CBaseFinderParameter& other) override;
    CBaseFinderParameter* Copy() const override { return new CStandardFinderParameter(*this); }

    void SetVariables(const CStandardFinderParameter& other);

    void Set_PeakDetectionAlgorithm(uint32_t value) { m_algorithm = value, m_algorithmSet = true; }
    void Set_AreaBaseline(CArea::ENUM_LEVELBASELINE value) {
        m_areaBaseline = value, m_areaBaselineSet = true;
    }
    bool Get_PeakDetectionAlgorithm(uint32_t& value) const;
    bool Get_AreaBaseline(CArea::ENUM_LEVELBASELINE& value) const;

protected:
    void InvalidateParameter() override;

private:
    uint32_t m_algorithm = 0;
    CArea::ENUM_LEVELBASELINE m_areaBaseline = CArea::LEVELBASELINE_NONE;
    bool m_algorithmSet = false;
    bool m_areaBaselineSet = false;
};

} // namespace VEXA::QUOR

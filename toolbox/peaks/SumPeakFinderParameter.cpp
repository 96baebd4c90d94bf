#include "toolbox/peaks/SumPeakFinderParameter.h"

#include <cmath>

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

CSumPeakFinderParameter::CSumPeakFinderParameter() {
    CSumPeakFinderParameter::InvalidateParameter();
    Set_AreaStrategy(CArea::AREA_STRATEGY_V1);
    Set_AreaBaseline(CArea::LEVELBASELINE_NONE);
}

CSumPeakFinderParameter::CSumPeakFinderParameter(const CSumPeakFinderParameter& other)
    : CBaseFinderParameter() {
    CSumPeakFinderParameter::InvalidateParameter();
    SetVariables(other);
}

CSumPeakFinderParameter::~CSumPeakFinderParameter() {
    delete m_baseLine;
}

CBaseFinderParameter& CSumPeakFinderParameter::operator=(const CBaseFinderParameter& other) {
    if (this == &other)
        return *this;
    InvalidateParameter();
    const auto* same = dynamic_cast<const CSumPeakFinderParameter*>(&other);
    if (same != nullptr && other.GetClassID() == GetClassID())
        SetVariables(*same);
    else
        CBaseFinderParameter::SetVariables(other);
    return *this;
}

void CSumPeakFinderParameter::InvalidateParameter() {
    CBaseFinderParameter::InvalidateParameter();
    delete m_baseLine;
    m_baseLine = nullptr;
    m_baseLineSet = m_noiseFunctionSet = m_summationWidthSet = false;
    m_areaStrategySet = m_areaBaselineSet = m_fromAreaWidthSet = m_varyingWidthSet = false;
}

void CSumPeakFinderParameter::SetVariables(const CSumPeakFinderParameter& other) {
    CBaseFinderParameter::SetVariables(other);
    delete m_baseLine;
    m_baseLine = nullptr;
    m_baseLineSet = false;
    CBaseLineParameter* baseLine = nullptr;
    if (other.Get_BaseLineParameter(baseLine))
        Set_BaseLineParameter(baseLine);
    CFunction noise;
    if (other.Get_Noise(noise))
        Set_Noise(noise);
    int width = 0;
    if (other.Get_SummationWidth(width))
        Set_SummationWidth(width);
    CArea::ENUM_STRATEGY strategy{};
    if (other.Get_AreaStrategy(strategy))
        Set_AreaStrategy(strategy);
    CArea::ENUM_LEVELBASELINE level{};
    if (other.Get_AreaBaseline(level))
        Set_AreaBaseline(level);
    bool fromAreaWidth = false;
    if (other.Get_IntensitiesFromAreaWidth(fromAreaWidth))
        Set_IntensitiesFromAreaWidth(fromAreaWidth);
    double w1 = 0.0, w2 = 0.0;
    int n = 0;
    if (other.Get_VaryingPeakWidth(w1, w2, n)) {
        m_firstWidth = w1, m_secondWidth = w2, m_widthSegments = n;
        m_varyingWidthSet = true;
    }
}

void CSumPeakFinderParameter::Set_Noise(double noise) {
    CBaseFinderParameter::Set_Noise(noise);
    m_noiseFunctionSet = InitConstantNoise(m_noiseFunction, noise);
}

void CSumPeakFinderParameter::Set_BaseLineParameter(const CBaseLineParameter* parameter) {
    m_baseLineSet = CopyBaseLine(m_baseLine, parameter);
}

void CSumPeakFinderParameter::Set_VaryingPeakWidth(double w1, double w2, int n) {
    if (w1 != w2 && n > 1) {
        m_firstWidth = std::fabs(w1);
        m_secondWidth = std::fabs(w2);
        m_widthSegments = n;
        m_varyingWidthSet = true;
    } else {
        Set_PeakWidth(w1);
    }
}

bool CSumPeakFinderParameter::Get_SummationWidth(int& width) const {
    if (m_summationWidthSet)
        width = m_summationWidth;
    return m_summationWidthSet;
}

bool CSumPeakFinderParameter::Get_BaseLineParameter(CBaseLineParameter*& parameter) const {
    if (m_baseLineSet)
        parameter = m_baseLine;
    return m_baseLineSet;
}

bool CSumPeakFinderParameter::Get_Noise(CFunction& noise) const {
    if (m_noiseFunctionSet)
        noise = m_noiseFunction;
    return m_noiseFunctionSet;
}

bool CSumPeakFinderParameter::Get_AreaStrategy(CArea::ENUM_STRATEGY& strategy) const {
    if (m_areaStrategySet)
        strategy = m_areaStrategy;
    return m_areaStrategySet;
}

bool CSumPeakFinderParameter::Get_AreaBaseline(CArea::ENUM_LEVELBASELINE& baseline) const {
    if (m_areaBaselineSet)
        baseline = m_areaBaseline;
    return m_areaBaselineSet;
}

bool CSumPeakFinderParameter::Get_IntensitiesFromAreaWidth(bool& value) const {
    if (m_fromAreaWidthSet)
        value = m_fromAreaWidth;
    return m_fromAreaWidthSet;
}

bool CSumPeakFinderParameter::Get_VaryingPeakWidth(double& w1, double& w2, int& n) const {
    if (m_varyingWidthSet)
        w1 = m_firstWidth, w2 = m_secondWidth, n = m_widthSegments;
    return m_varyingWidthSet;
}

} // namespace VEXA::QUOR

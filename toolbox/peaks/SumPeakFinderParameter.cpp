/*
 * Holds the sum peak finder's own settings as values paired with flags, so that a setting never
 * given can be told from one given as zero. Setters store a value and mark it as set, and getters
 * report the flag to their caller. Copying goes through those getters, so only what the source has
 * set is passed on. The baseline parameter is held by an owning raw pointer, which is why copying,
 * invalidating and destruction each deal with it explicitly.
 */
#include "toolbox/peaks/SumPeakFinderParameter.h"

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

CSumPeakFinderParameter::CSumPeakFinderParameter() {
    CSumPeakFinderParameter::InvalidateParameter();
    // Must follow the invalidation, which would clear both flags again.
    Set_AreaStrategy(CArea::AREA_STRATEGY_V1);
    Set_AreaBaseline(CArea::LEVELBASELINE_NONE);
}

CSumPeakFinderParameter::CSumPeakFinderParameter(const CSumPeakFinderParameter& other)
    : CBaseFinderParameter() {
    // The default area options are not applied here, so one that is unset in the source stays
    // unset in the copy.
    CSumPeakFinderParameter::InvalidateParameter();
    SetVariables(other);
}

CSumPeakFinderParameter::~CSumPeakFinderParameter() {
    delete m_baseLine;
}

CBaseFinderParameter& CSumPeakFinderParameter::operator=(const CBaseFinderParameter& other) {
    return AssignSettings(*this, other);
}

// Only the flags fall; plain values stay behind them. The pointer is nulled because a later call
// or the destructor deletes it again.
void CSumPeakFinderParameter::InvalidateParameter() {
    CBaseFinderParameter::InvalidateParameter();
    delete m_baseLine;
    m_baseLine = nullptr;
    m_baseLineSet = m_noiseFunctionSet = m_summationWidthSet = false;
    m_areaStrategySet = m_areaBaselineSet = m_fromAreaWidthSet = m_varyingWidthSet = false;
}

// Merges rather than replaces: apart from the baseline, dropped up front, an own setting the
// source lacks keeps its present value.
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
        // Copied directly, since the setter would evaluate the widths again.
        m_firstWidth = w1, m_secondWidth = w2, m_widthSegments = n;
        m_varyingWidthSet = true;
    }
}

void CSumPeakFinderParameter::Set_Noise(double noise) {
    CBaseFinderParameter::Set_Noise(noise);
    // A later call with a function replaces only the function, not the base class's number.
    m_noiseFunctionSet = InitConstantNoise(m_noiseFunction, noise);
}

void CSumPeakFinderParameter::Set_BaseLineParameter(const CBaseLineParameter* parameter) {
    m_baseLineSet = CopyBaseLine(m_baseLine, parameter);
}

void CSumPeakFinderParameter::Set_VaryingPeakWidth(double w1, double w2, int n) {
    if (VaryingWidth(w1, w2, n, m_firstWidth, m_secondWidth, m_widthSegments))
        m_varyingWidthSet = true;
}

bool CSumPeakFinderParameter::Get_SummationWidth(int& width) const {
    return GetIfSet(m_summationWidthSet, m_summationWidth, width);
}

// The pointer stays owned here and dangles after SetVariables or InvalidateParameter.
bool CSumPeakFinderParameter::Get_BaseLineParameter(CBaseLineParameter*& parameter) const {
    return GetIfSet(m_baseLineSet, m_baseLine, parameter);
}

bool CSumPeakFinderParameter::Get_Noise(CFunction& noise) const {
    return GetIfSet(m_noiseFunctionSet, m_noiseFunction, noise);
}

bool CSumPeakFinderParameter::Get_AreaStrategy(CArea::ENUM_STRATEGY& strategy) const {
    return GetIfSet(m_areaStrategySet, m_areaStrategy, strategy);
}

bool CSumPeakFinderParameter::Get_AreaBaseline(CArea::ENUM_LEVELBASELINE& baseline) const {
    return GetIfSet(m_areaBaselineSet, m_areaBaseline, baseline);
}

bool CSumPeakFinderParameter::Get_IntensitiesFromAreaWidth(bool& value) const {
    return GetIfSet(m_fromAreaWidthSet, m_fromAreaWidth, value);
}

// When unset, the three outputs keep the caller's values.
bool CSumPeakFinderParameter::Get_VaryingPeakWidth(double& w1, double& w2, int& n) const {
    if (m_varyingWidthSet)
        w1 = m_firstWidth, w2 = m_secondWidth, n = m_widthSegments;
    return m_varyingWidthSet;
}

} // namespace VEXA::QUOR

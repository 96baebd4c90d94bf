/*
 * Holds the enhanced sum finder's settings as values paired with flags that tell whether they were
 * set. SetVariables copies them by storing what the source's getters return, so a value unset in
 * the source is unset in the copy. The baseline settings sit behind an owned pointer, deleted on
 * reset, copy and destruction.
 */
#include "toolbox/peaks/EnhSumPeakFinderParameter.h"

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

CEnhSumPeakFinderParameter::CEnhSumPeakFinderParameter() {
    CEnhSumPeakFinderParameter::InvalidateParameter();
}

CEnhSumPeakFinderParameter::CEnhSumPeakFinderParameter(const CEnhSumPeakFinderParameter& other)
    : CBaseFinderParameter() {
    CEnhSumPeakFinderParameter::InvalidateParameter();
    SetVariables(other);
}

CEnhSumPeakFinderParameter::~CEnhSumPeakFinderParameter() {
    delete m_baseLine;
}

CBaseFinderParameter& CEnhSumPeakFinderParameter::operator=(const CBaseFinderParameter& other) {
    return AssignSettings(*this, other);
}

void CEnhSumPeakFinderParameter::InvalidateParameter() {
    CBaseFinderParameter::InvalidateParameter();
    // The pointer is nulled after the delete so that a second reset or the destructor deletes
    // null, which does nothing.
    delete m_baseLine;
    m_baseLine = nullptr;
    m_summationWidthSet = m_peakDistanceSet = m_detectionLimitSet = m_artifactLevelSet = false;
    m_totalAreaTargetSet = m_baseLineSet = m_noiseFunctionSet = m_varyingWidthSet = false;
}

void CEnhSumPeakFinderParameter::SetVariables(const CEnhSumPeakFinderParameter& other) {
    // Copying from itself would delete the baseline below before it is read.
    if (this == &other)
        return;
    CBaseFinderParameter::SetVariables(other);
    delete m_baseLine;
    m_baseLine = nullptr;
    m_baseLineSet = false;
    CBaseLineParameter* baseLine = nullptr;
    // The source hands out its own object; Set_BaseLineParameter stores a copy, so the two sets
    // never delete the same one.
    if (other.Get_BaseLineParameter(baseLine))
        Set_BaseLineParameter(baseLine);
    m_noiseFunctionSet = other.Get_Noise(m_noiseFunction);
    m_summationWidthSet = other.Get_SummationWidth(m_summationWidth);
    m_peakDistanceSet = other.Get_PeakDistance(m_peakDistance);
    m_detectionLimitSet = other.Get_DetectionLimit(m_detectionLimit);
    m_artifactLevelSet = other.Get_ArtifactLevel(m_artifactLevel);
    m_totalAreaTargetSet = other.Get_TotalAreaCorrectionTarget(m_totalAreaTarget);
    m_varyingWidthSet = other.Get_VaryingPeakWidth(m_firstWidth, m_secondWidth, m_widthSegments);
    // The core record has no flag, so it is copied whatever the source has set.
    m_core = other.m_core;
}

// A noise function given earlier is replaced by the constant one, so the later of the two
// Set_Noise calls decides which function Get_Noise hands out.
void CEnhSumPeakFinderParameter::Set_Noise(double noise) {
    CBaseFinderParameter::Set_Noise(noise);
    m_noiseFunctionSet = InitConstantNoise(m_noiseFunction, noise);
}

void CEnhSumPeakFinderParameter::Set_BaseLineParameter(const CBaseLineParameter* parameter) {
    m_baseLineSet = CopyBaseLine(m_baseLine, parameter);
}

void CEnhSumPeakFinderParameter::Set_VaryingPeakWidth(double w1, double w2, int n) {
    if (VaryingWidth(w1, w2, n, m_firstWidth, m_secondWidth, m_widthSegments))
        m_varyingWidthSet = true;
}

bool CEnhSumPeakFinderParameter::Get_SummationWidth(int& width) const {
    return GetIfSet(m_summationWidthSet, m_summationWidth, width);
}
bool CEnhSumPeakFinderParameter::Get_PeakDistance(double& distance) const {
    return GetIfSet(m_peakDistanceSet, m_peakDistance, distance);
}
bool CEnhSumPeakFinderParameter::Get_DetectionLimit(double& limit) const {
    return GetIfSet(m_detectionLimitSet, m_detectionLimit, limit);
}
bool CEnhSumPeakFinderParameter::Get_ArtifactLevel(double& level) const {
    return GetIfSet(m_artifactLevelSet, m_artifactLevel, level);
}
bool CEnhSumPeakFinderParameter::Get_TotalAreaCorrectionTarget(double& target) const {
    return GetIfSet(m_totalAreaTargetSet, m_totalAreaTarget, target);
}
// The pointer dangles once this set is reset, refilled by SetVariables or destroyed, so a caller
// must neither keep nor delete it.
bool CEnhSumPeakFinderParameter::Get_BaseLineParameter(CBaseLineParameter*& parameter) const {
    return GetIfSet(m_baseLineSet, m_baseLine, parameter);
}
bool CEnhSumPeakFinderParameter::Get_Noise(CFunction& noise) const {
    return GetIfSet(m_noiseFunctionSet, m_noiseFunction, noise);
}
// Without a varying width the three arguments keep the caller's values.
bool CEnhSumPeakFinderParameter::Get_VaryingPeakWidth(double& w1, double& w2, int& n) const {
    if (m_varyingWidthSet)
        w1 = m_firstWidth, w2 = m_secondWidth, n = m_widthSegments;
    return m_varyingWidthSet;
}

} // namespace VEXA::QUOR

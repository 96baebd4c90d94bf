/*
 * Stores the settings of the centroid-type finder and keeps each optional value together with a
 * flag that tells whether it is set. Construction and assignment first invalidate everything and
 * then copy through SetVariables, so no old value survives. The baseline settings are an owned
 * heap copy, released by InvalidateParameter and the destructor.
 */
#include "toolbox/peaks/YombaPeakFinderParameter.h"

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

CYombaPeakFinderParameter::CYombaPeakFinderParameter() {
    CYombaPeakFinderParameter::InvalidateParameter();
}

CYombaPeakFinderParameter::CYombaPeakFinderParameter(const CYombaPeakFinderParameter& other)
    : CBaseFinderParameter() {
    // The base is default-constructed and everything is copied by SetVariables; a plain member
    // copy would share m_baseLine and delete it twice.
    CYombaPeakFinderParameter::InvalidateParameter();
    SetVariables(other);
}

CYombaPeakFinderParameter::~CYombaPeakFinderParameter() {
    delete m_baseLine;
}

CBaseFinderParameter& CYombaPeakFinderParameter::operator=(const CBaseFinderParameter& other) {
    // Without this check the invalidation below would wipe the source before it is read.
    if (this == &other)
        return *this;
    InvalidateParameter();
    const auto* same = dynamic_cast<const CYombaPeakFinderParameter*>(&other);
    if (same != nullptr && other.GetClassID() == GetClassID())
        SetVariables(*same);
    else
        CBaseFinderParameter::SetVariables(other);
    return *this;
}

void CYombaPeakFinderParameter::InvalidateParameter() {
    CBaseFinderParameter::InvalidateParameter();
    delete m_baseLine;
    m_baseLine = nullptr;
    m_baseLineSet = m_noiseFunctionSet = m_maxPointsSet = false;
}

void CYombaPeakFinderParameter::SetVariables(const CYombaPeakFinderParameter& other) {
    if (this == &other)
        return;
    // The shared settings come first because the baseline copy may take over this set's
    // calibrator.
    CBaseFinderParameter::SetVariables(other);
    CBaseLineParameter* baseLine = nullptr;
    Set_BaseLineParameter(other.Get_BaseLineParameter(baseLine) ? baseLine : nullptr);
    m_noiseFunctionSet = other.Get_Noise(m_noiseFunction);
    m_maxPointsSet = other.Get_MaxNumberOfPointsToCentroid(m_maxPoints);
}

void CYombaPeakFinderParameter::Set_Noise(double noise) {
    CBaseFinderParameter::Set_Noise(noise);
    // A plain number therefore also answers as a noise function, which is the form the detection
    // asks for.
    m_noiseFunctionSet = InitConstantNoise(m_noiseFunction, noise);
}

void CYombaPeakFinderParameter::Set_BaseLineParameter(const CBaseLineParameter* parameter) {
    m_baseLineSet = CopyBaseLine(m_baseLine, parameter);
}

// The pointer must not be deleted by the caller and does not outlive an assignment to this set.
// When unset, the argument keeps its value.
bool CYombaPeakFinderParameter::Get_BaseLineParameter(CBaseLineParameter*& parameter) const {
    if (m_baseLineSet)
        parameter = m_baseLine;
    return m_baseLineSet;
}

bool CYombaPeakFinderParameter::Get_Noise(CFunction& noise) const {
    if (m_noiseFunctionSet)
        noise = m_noiseFunction;
    return m_noiseFunctionSet;
}

bool CYombaPeakFinderParameter::Get_MaxNumberOfPointsToCentroid(uint32_t& count) const {
    if (m_maxPointsSet)
        count = m_maxPoints;
    return m_maxPointsSet;
}

} // namespace VEXA::QUOR

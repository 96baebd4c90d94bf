/*
 * Keeps two optional settings, the detection algorithm and the area baseline, on top of those of
 * the base class, each with a flag that tells whether it was given. Construction and assignment
 * first invalidate everything and then take over the other set through SetVariables, so nothing
 * from before remains set by accident.
 */
#include "toolbox/peaks/StandardFinderParameter.h"

namespace VEXA::QUOR {

CStandardFinderParameter::CStandardFinderParameter() {
    CStandardFinderParameter::InvalidateParameter();
}

CStandardFinderParameter::CStandardFinderParameter(const CStandardFinderParameter& other)
    : CBaseFinderParameter() {
    CStandardFinderParameter::InvalidateParameter();
    SetVariables(other);
}

CStandardFinderParameter::~CStandardFinderParameter() = default;

// For a source of another class the algorithm and the baseline end up unset, because they were
// invalidated just before and the base class does not know them.
CBaseFinderParameter& CStandardFinderParameter::operator=(const CBaseFinderParameter& other) {
    if (this == &other)
        return *this;
    InvalidateParameter();
    const auto* same = dynamic_cast<const CStandardFinderParameter*>(&other);
    if (same != nullptr && other.GetClassID() == STANDARDFINDER_PARAMETER)
        SetVariables(*same);
    else
        CBaseFinderParameter::SetVariables(other);
    return *this;
}

void CStandardFinderParameter::InvalidateParameter() {
    CBaseFinderParameter::InvalidateParameter();
    m_algorithmSet = m_areaBaselineSet = false;
}

void CStandardFinderParameter::SetVariables(const CStandardFinderParameter& other) {
    CBaseFinderParameter::SetVariables(other);
    // The flag is copied even when false, so an unset source also unsets this setting.
    m_algorithmSet = other.m_algorithmSet;
    if (m_algorithmSet)
        m_algorithm = other.m_algorithm;
    m_areaBaselineSet = other.m_areaBaselineSet;
    if (m_areaBaselineSet)
        m_areaBaseline = other.m_areaBaseline;
}

// Leaves value alone when unset, so a caller may preload a default.
bool CStandardFinderParameter::Get_PeakDetectionAlgorithm(uint32_t& value) const {
    if (m_algorithmSet)
        value = m_algorithm;
    return m_algorithmSet;
}

bool CStandardFinderParameter::Get_AreaBaseline(CArea::ENUM_LEVELBASELINE& value) const {
    if (m_areaBaselineSet)
        value = m_areaBaseline;
    return m_areaBaselineSet;
}

} // namespace VEXA::QUOR

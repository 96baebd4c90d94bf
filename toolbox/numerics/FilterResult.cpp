/*
 * Copies a noise level between smoothing results by construction, by assignment through the base
 * class or by GetResult, the last two after checking the other object's class.
 */
#include "toolbox/numerics/FilterResult.h"

namespace VEXA::QUOR {

CSmoothingResult::CSmoothingResult(const CSmoothingResult& other) : CBaseFilterResult(other) {
    m_noiseLevel = other.m_noiseLevel;
}

CBaseFilterResult& CSmoothingResult::operator=(const CBaseFilterResult& other) {
    if (this == &other)
        return *this;
    // Cleared before the class check, so assigning another kind of result leaves it empty.
    m_noiseLevel.clear();
    if (other.GetClassID() == SMOOTHING_RESULT)
        if (const auto* smoothing = dynamic_cast<const CSmoothingResult*>(&other))
            m_noiseLevel = smoothing->m_noiseLevel;
    return *this;
}

void CSmoothingResult::GetResult(CResult& result, int& status) const {
    auto* target = dynamic_cast<CSmoothingResult*>(&result);
    if (result.GetClassID() != SMOOTHING_RESULT || !target) {
        status = 0;
        return;
    }
    status = 1;
    target->InvalidateResult();
    target->m_noiseLevel = m_noiseLevel;
}

} // namespace VEXA::QUOR

/*
 * Answers colour questions from the one held item, with 0 or empty text without one; SetColor
 * takes the manager's nearest item, so GetColor can differ from the value set.
 */
#include "analysis/AnalysisCore/ColorObject.h"

namespace VEXA::PEAKORA {

COLORREF CColorObject::GetColor() const {
    return m_colorItem ? m_colorItem->GetColor() : 0;
}

void CColorObject::SetColor(COLORREF color) {
    CPELTPtr<IColorManager> manager = CColorManager::Create();
    m_colorItem = manager->GetNearestColorItem(color);
}

std::string CColorObject::GetColorText() const {
    return m_colorItem ? m_colorItem->GetColorText() : std::string();
}

uint32_t CColorObject::GetColorIndex() const {
    return m_colorItem ? m_colorItem->GetColorIndex() : 0;
}

} // namespace VEXA::PEAKORA

/*
 * Turns a mouse mode into its status-bar string and keeps the program-wide default, box or range
 * selection, in one static flag that is mirrored in the registry.
 */
#include "app/Quantview/views/MouseModes.h"

#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/RegistryIO.h"

namespace VEXA::PEAKORA {

bool CMouseStati::m_bBoxSelection = true;

std::string CMouseStati::GetActiveModeText() const {
    switch (m_eMode) {
    case eBoxSelection:
        return LoadQuantviewString(4588);
    case eRangeSelection:
        return LoadQuantviewString(4589);
    case eZoomX:
        return LoadQuantviewString(4590);
    case eZoomXY:
        return LoadQuantviewString(4591);
    case eEditMassList:
        return LoadQuantviewString(4592);
    case eCalibrate:
        return LoadQuantviewString(4593);
    case eIntegrate:
    default:
        return LoadQuantviewString(4521);
    }
}

void CMouseStati::ToggleDefaultMode() {
    m_bBoxSelection = !m_bBoxSelection;
    CRegistryIO::SetDefaultMouseMode(m_bBoxSelection);
}

void CMouseStati::InitDefaultMode() {
    // Toggling only on a difference brings the flag to the stored value; the toggle then writes
    // that same value back.
    if (CRegistryIO::GetDefaultMouseMode() != m_bBoxSelection)
        ToggleDefaultMode();
}

} // namespace VEXA::PEAKORA

/*
 * Gives the tab control system colours when it initializes and again whenever they change, and
 * makes the tab window create this control instead of the base one.
 */
#include "app/Quantview/views/TabWnd.h"

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

void CTabControl::Initialize(ui::DWORD style) {
    ui::CTabControl::Initialize(style);
    // Runs after the base initialization, so these colours replace whatever that step set.
    RefreshColors();
}

void CTabControl::RefreshColors() {
    for (int look : {Normal, Active, Inactive}) {
        SetTabBrush(look, ui::GetSysColor(ui::COLOR_BTNFACE));
        SetTabPen(look, 1, ui::GetSysColor(ui::COLOR_3DDKSHADOW));
        SetTabTextColor(look, ui::GetSysColor(ui::COLOR_BTNTEXT));
    }
    SetShadowPen(1, ui::GetSysColor(ui::COLOR_BTNSHADOW));
    // Colours can be set before the window exists; only an existing window is redrawn.
    if (m_hWnd)
        Invalidate();
}

void CTabControl::OnSysColorChange() {
    ui::CTabControl::OnSysColorChange();
    RefreshColors();
}

ui::BOOL CTabWnd::CreateTabCtrl(ui::DWORD style, ui::UINT id) {
    auto* control = new CTabControl;
    m_pTabCtrl = control;
    control->Create(style | ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS |
                        ui::WS_CLIPCHILDREN,
                    ui::CRect{0, 0, 0, 0}, this, id);
    return m_pTabCtrl != nullptr ? ui::TRUE : ui::FALSE;
}

} // namespace VEXA::PEAKORA

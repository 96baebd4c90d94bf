/*
 * Default mouse handling for drawing tools: a press captures the mouse, so moves and the release
 * still reach the window outside its area, and the release ends the capture.
 */
#include "app/Quantview/DrawTools.h"

namespace VEXA::PEAKORA {

void CDrawTool::OnLButtonDown(platform::ui::CWnd* window, unsigned, const platform::gdi::CPoint&) {
    if (window)
        window->SetCapture();
}

void CDrawTool::OnLButtonUp(platform::ui::CWnd*, unsigned, const platform::gdi::CPoint&) {
    platform::ui::CWnd::ReleaseCapture();
}

void CDrawTool::OnMouseMove(platform::ui::CWnd* window, unsigned, const platform::gdi::CPoint&) {
    if (window)
        window->SetCursor(platform::ui::Cursor::Arrow);
}

} // namespace VEXA::PEAKORA

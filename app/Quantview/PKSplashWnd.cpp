/*
 * A splash window that draws the program's version in an italic font over the bitmap. The
 * constructor fixes the text and font once, and the paint hook uses them at each drawing before it
 * hands over to the base class.
 */
#include "app/Quantview/PKSplashWnd.h"

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

CPKSplashWnd::CPKSplashWnd(ui::UINT bitmapId, const std::string& version, const std::string& otherText,
                           ui::UINT displayMs, ui::BOOL waiting, ui::BOOL alwaysOnTop)
    : CSplashWnd(bitmapId, displayMs, waiting, alwaysOnTop), m_sVersion(VersionText(version)) {
    m_Font.lfHeight = 28;
    m_Font.lfWeight = 400;
    m_Font.lfItalic = 1;
    m_Font.lfFaceName = "Times New Roman";
    if (!otherText.empty())
        SetOtherText(otherText);
}

std::string CPKSplashWnd::VersionText(const std::string& version) {
    const size_t dot = version.find('.');
    if (dot == std::string::npos || dot + 1 >= version.size())
        return version;
    const size_t next = version.find('.', dot + 1);
    return "Version " + (next == std::string::npos ? version : version.substr(0, next));
}

void CPKSplashWnd::PostSplashDraw(ui::CPaintDC& dc, const ui::CRect& client) {
    // A column 210 units wide, placed relative to the client area; with right alignment and no
    // clipping, a longer text runs out to the left instead of being cut.
    const ui::CRect area{client.left + 157, client.top + 80, client.left + 367, client.bottom};
    // The previous font comes back with the saved state.
    const int saved = dc.SaveDC();
    dc.SelectFont(m_Font);
    dc.SetBkMode(ui::TRANSPARENT);
    dc.DrawText(m_sVersion, area, platform::gdi::DT_RIGHT | platform::gdi::DT_NOCLIP);
    // Restored before the base class draws, so it does not inherit this font and background mode.
    dc.RestoreDC(saved);
    CSplashWnd::PostSplashDraw(dc, client);
}

} // namespace VEXA::PEAKORA

/*
 * Draws flat buttons whose frame turns sunken while they are pressed or checked. DrawItem paints
 * the background and the frame and leaves the face to the virtual DrawButton, which draws the
 * window text in CFlatButton and a bitmap in CFlatBitmapButton. The checked state is flipped by
 * clicks and set by CheckButton; both invalidate the window so that DrawItem shows it.
 */
#include "app/support/ui/FlatButton.h"

namespace ui = platform::ui;

BOOL CFlatButton::Create(const char* text, DWORD style, const ui::CRect& rect, ui::CWnd* parent,
                         UINT id) {
    // Child, clip siblings, owner-drawn.
    return CButton::Create(text, style | 0x4400000B, rect, parent, id);
}

void CFlatButton::CheckButton(bool checked) {
    m_bChecked = checked;
    Invalidate();
    // Paints at once instead of waiting for the next paint message.
    UpdateWindow();
}

BOOL CFlatButton::OnChildNotify(UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                                ui::LRESULT* pResult) {
    if (message == ui::WM_COMMAND && ui::HIWORD(wParam) == ui::BN_CLICKED) {
        // Each click flips the state, so an owner that wants a plain push button has to reset it
        // with CheckButton(false).
        m_bChecked = !m_bChecked;
        Invalidate();
        return FALSE; // the parent handles the click too
    }
    return CButton::OnChildNotify(message, wParam, lParam, pResult);
}

void CFlatButton::DrawItem(ui::DRAWITEMSTRUCT* dis) {
    ui::CPaintDC& dc = *dis->pDC;
    const ui::CRect rect = dis->rcItem;
    bool disabled = (dis->itemState & ui::ODS_DISABLED) != 0;
    if (dis->itemAction & ui::ODA_DRAWENTIRE) {
        if (disabled) {
            dc.FillSolidRect(rect, 0xA4A0A0); // RGB 160, 160, 164
        } else {
            dc.FillSolidRect(rect, ui::GetSysColor(ui::COLOR_BTNFACE));
            ui::CRect inner = rect;
            // Keeps the face clear of the one-pixel frame drawn further down.
            inner.DeflateRect(1);
            DrawButton(dc, inner);
        }
    }
    // A disabled button gets neither face nor frame, and a mere focus change redraws nothing.
    if (disabled || !(dis->itemAction & (ui::ODA_DRAWENTIRE | ui::ODA_SELECT)))
        return;
    // Shadow at the top left and highlight at the bottom right look sunken. Otherwise the frame is
    // drawn in the face colour, which wipes out an earlier sunken one when only the selection
    // changed and no background was filled.
    if ((dis->itemState & ui::ODS_SELECTED) || m_bChecked)
        dc.Draw3dRect(rect, ui::GetSysColor(ui::COLOR_BTNSHADOW),
                      ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
    else
        dc.Draw3dRect(rect, ui::GetSysColor(ui::COLOR_BTNFACE), ui::GetSysColor(ui::COLOR_BTNFACE));
}

void CFlatButton::DrawButton(ui::CPaintDC& dc, const ui::CRect& rect) {
    dc.SetBkMode(ui::TRANSPARENT);
    dc.SetTextColor(ui::GetSysColor(ui::COLOR_BTNTEXT));
    dc.DrawText(GetWindowText(), rect, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
}

BOOL CFlatBitmapButton::Create(UINT bitmapId, const void* module, bool map3DColors, DWORD style,
                               const ui::CRect& rect, ui::CWnd* parent, UINT id) {
    // Refused before any member changes, so an existing button keeps its bitmap.
    if (m_hWnd)
        return FALSE;
    // Stored before the window is created, so the first paint already finds them.
    m_nBitmapID = bitmapId;
    m_hInstance = module;
    m_bMap3DColors = map3DColors;
    return CFlatButton::Create("", style, rect, parent, id);
}

void CFlatBitmapButton::DrawButton(ui::CPaintDC& dc, const ui::CRect& rect) {
    ui::CRect inner = rect;
    inner.DeflateRect(1); // two pixels inside the item's own rectangle
    std::vector<std::pair<COLORREF, COLORREF>> recolour;
    // Maps three fixed greys to the current system colours, so the bitmap follows the colour
    // scheme; otherwise the list stays empty.
    if (m_bMap3DColors)
        recolour = {{ui::RGB(128, 128, 128), ui::GetSysColor(ui::COLOR_BTNSHADOW)},
                    {ui::RGB(192, 192, 192), ui::GetSysColor(ui::COLOR_BTNFACE)},
                    {ui::RGB(223, 223, 223), ui::GetSysColor(ui::COLOR_3DLIGHT)}};
    dc.DrawBitmapResource(m_nBitmapID, inner, recolour);
}

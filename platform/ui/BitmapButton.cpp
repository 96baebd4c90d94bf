/*
 * Draws push buttons from bitmap resources, with an optional caption beside the image. Create or
 * AttachButton binds the control, and LoadBitmaps stores the ids that later painting and sizing
 * work from. DrawItem picks the bitmap for the current state, centres image and caption as one
 * block and leaves the border to the virtual DrawEdge. SECBitmapButton overrides that one step to
 * stay flat until the pointer is over it or it is pressed.
 */
#include "platform/ui/BitmapButton.h"

#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QIcon>
#include <QPushButton>

namespace platform::ui {

namespace {
constexpr int kGap = 4;
CSize BitmapSize(UINT id) {
    int cx = 0, cy = 0;
    GetBitmapSize(id, cx, cy);
    return CSize{cx, cy};
}
} // namespace

BOOL CBitmapButton::Create(const char* text, DWORD style, const CRect& rect, CWnd* parent,
                           UINT id) {
    // Replaces whatever button type the caller gave and keeps the other style bits; DrawItem is
    // the drawing of an owner-drawn button.
    return CButton::Create(text, (style & ~BS_TYPEMASK) | BS_OWNERDRAW, rect, parent, id);
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
    // All ids are checked before one is stored, so a failed call leaves the earlier set in use.
    for (UINT id : {down, focus, disabled})
        if (id != 0 && !HasImageResource(id))
            return FALSE;
    if (!HasImageResource(up))
        return FALSE;
    up_ = up;
    down_ = down;
    focus_ = focus;
    disabled_ = disabled;
    // A control that is no owner-drawn button (a plain one of a template) shows the
    // image through its own drawing.
    if (auto* b = qobject_cast<QPushButton*>(GetQWidget());
        b && (GetStyle() & BS_TYPEMASK) != BS_OWNERDRAW) {
        QPixmap p = QPixmap::fromImage(detail::LoadBitmapImage(up));
        b->setIcon(QIcon(p));
        // Without this the icon would be shown at the style's default icon size instead of the
        // bitmap's own.
        b->setIconSize(p.size());
    }
    Invalidate(FALSE);
    return TRUE;
}

BOOL CBitmapButton::AttachButton(UINT nID, Align align, UINT nIDBitmap, CWnd* parent) {
    // The control has to be attached first, because LoadBitmaps works on its widget and style.
    // When the bitmap is missing the result is FALSE, but the control stays attached.
    if (!SubclassDlgItem(nID, parent))
        return FALSE;
    align_ = align;
    return LoadBitmaps(nIDBitmap);
}

// Disabled goes before pressed and pressed before focused, and a state without a bitmap falls
// through to the next. A pressed button with focus, no down bitmap and a focus bitmap shows the
// focus bitmap. The result is 0 while nothing is loaded.
UINT CBitmapButton::GetBitmapForState(UINT itemState) const {
    if ((itemState & ODS_DISABLED) && disabled_)
        return disabled_;
    if ((itemState & ODS_SELECTED) && down_)
        return down_;
    if ((itemState & ODS_FOCUS) && focus_)
        return focus_;
    return up_;
}

// Measures the up bitmap only. With a 16x16 image and a 40x13 caption, AlignLeft gives 16+4+40 =
// 60 by 16 and AlignTop 40 by 16+4+13 = 33; the 4 added at the end makes them 64x20 and 44x37.
void CBitmapButton::SizeToContent() {
    if (!up_)
        return;
    CSize size = BitmapSize(up_);
    std::string text = GetWindowText();
    if (!text.empty() && align_ != AlignCenter) {
        CSize t = MeasureText(
            LOGFONT{-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif"}, text);
        if (align_ == AlignLeft || align_ == AlignRight)
            size = CSize{size.cx + kGap + t.cx, std::max(size.cy, t.cy)};
        else
            size = CSize{std::max(size.cx, t.cx), size.cy + kGap + t.cy};
    }
    // The window rectangle is in screen coordinates, while MoveWindow takes a child's position in
    // its parent's, so the corner is converted to keep the button in place.
    CRect r;
    GetWindowRect(&r);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    MoveWindow(r.left, r.top, size.cx + 4, size.cy + 4);
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* dis) {
    CPaintDC* dc = dis->pDC;
    const CRect& r = dis->rcItem;
    bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    DrawEdge(dc, r, dis->itemState);
    UINT bitmap = GetBitmapForState(dis->itemState);
    if (!bitmap)
        return;
    CSize size = BitmapSize(bitmap);
    std::string text = GetWindowText();
    // Stays 0 by 0 with an empty caption or AlignCenter; the width of 0 then leaves out both the
    // gap and the text below.
    CSize t{0, 0};
    if (!text.empty() && align_ != AlignCenter)
        t = dc->GetTextExtent(text);
    // The image and the text as one block in the middle of the button.
    int blockW = size.cx, blockH = size.cy;
    if (t.cx > 0) {
        if (align_ == AlignLeft || align_ == AlignRight)
            blockW += kGap + t.cx, blockH = std::max(blockH, t.cy);
        else
            blockH += kGap + t.cy, blockW = std::max(blockW, t.cx);
    }
    // In a 100x30 button at 0,0 with a 16x16 image and a 40x13 caption at AlignLeft the block is
    // 60x16 and starts at 20,7. The image is drawn there and the caption at 40,8.
    int x = r.left + (r.Width() - blockW) / 2, y = r.top + (r.Height() - blockH) / 2;
    // Pressed without a bitmap of its own: the up bitmap moves by one pixel.
    int shift = pressed && bitmap == up_ ? 1 : 0;
    CPoint image{x, y}, label{x, y};
    switch (align_) {
    case AlignLeft:
        image = {x, y + (blockH - size.cy) / 2};
        label = {x + size.cx + kGap, y + (blockH - t.cy) / 2};
        break;
    case AlignRight:
        image = {x + t.cx + kGap, y + (blockH - size.cy) / 2};
        label = {x, y + (blockH - t.cy) / 2};
        break;
    case AlignTop:
        image = {x + (blockW - size.cx) / 2, y};
        label = {x + (blockW - t.cx) / 2, y + size.cy + kGap};
        break;
    case AlignBottom:
        image = {x + (blockW - size.cx) / 2, y + t.cy + kGap};
        label = {x + (blockW - t.cx) / 2, y};
        break;
    case AlignCenter:
        break;
    }
    dc->DrawBitmapResource(bitmap, image.x + shift, image.y + shift);
    if (t.cx > 0) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(
            GetSysColor((dis->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        dc->TextOut(label.x + shift, label.y + shift, text);
    }
    // The focus frame lies 3 pixels inside the button on each side, clear of the edge.
    if (dis->itemState & ODS_FOCUS) {
        CBrush frame(GetSysColor(COLOR_BTNTEXT));
        dc->FrameRect(CRect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, &frame);
    }
}

// Light at the top left and shadow at the bottom right looks raised; swapping the two colours
// looks sunken.
void CBitmapButton::DrawEdge(CPaintDC* dc, const CRect& r, UINT itemState) {
    if (itemState & ODS_SELECTED)
        dc->Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else
        dc->Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

// Call it once the control exists, as the hover attribute is set on the widget present at that
// moment.
void SECBitmapButton::SetCoolLook(BOOL bCool) {
    cool_ = bCool != 0;
    // The edge follows the pointer: the button repaints as it comes and goes.
    if (QWidget* w = GetQWidget())
        w->setAttribute(Qt::WA_Hover, cool_);
    Invalidate(FALSE);
}

void SECBitmapButton::DrawEdge(CPaintDC* dc, const CRect& r, UINT itemState) {
    QWidget* w = GetQWidget();
    if (!cool_ || (itemState & ODS_SELECTED) || (w && w->underMouse()))
        CBitmapButton::DrawEdge(dc, r, itemState);
}

} // namespace platform::ui

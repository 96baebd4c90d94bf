#pragma once
// Bitmap buttons: a push button drawn from bitmap resources, one per state (up, down,
// focused, disabled); a state without a bitmap of its own shows the up bitmap (pressed:
// moved one pixel down and right). A button with a caption shows the image beside its
// text at the chosen side.

#include "platform/ui/Controls.h"

namespace platform::ui {

class CBitmapButton : public CButton {
public:
    enum Align { AlignLeft, AlignRight, AlignTop, AlignBottom, AlignCenter };

    // Makes the button owner-drawn.
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // FALSE when the up bitmap is no resource; the other ids may be 0 (none) but must
    // name resources when given.
    BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
    // Takes over the control of a dialog with one bitmap for every state.
    BOOL AttachButton(UINT nID, Align align, UINT nIDBitmap, CWnd* parent);
    void SetImageAlign(Align align) {
        align_ = align;
        Invalidate(FALSE);
    }
    Align GetImageAlign() const { return align_; }
    // The button takes the size of its up bitmap (plus the room of its text).
    void SizeToContent();
    // The bitmap shown for the ODS_* state of a DRAWITEMSTRUCT.
    UINT GetBitmapForState(UINT itemState) const;

    void DrawItem(DRAWITEMSTRUCT* dis) override;

protected:
    // The button's edge: raised, sunken while pressed.
    virtual void DrawEdge(CPaintDC* dc, const CRect& rect, UINT itemState);

private:
    UINT up_ = 0, down_ = 0, focus_ = 0, disabled_ = 0;
    Align align_ = AlignCenter;
};

// The image button of the toolkit the dialogs were written with: a bitmap button that
// with the cool look is flat, showing a raised edge only while the pointer is over it and
// a sunken one while pressed.
class SECBitmapButton : public CBitmapButton {
public:
    void SetCoolLook(BOOL bCool = TRUE);
    BOOL GetCoolLook() const { return cool_ ? TRUE : FALSE; }

protected:
    void DrawEdge(CPaintDC* dc, const CRect& rect, UINT itemState) override;

private:
    bool cool_ = false;
};

} // namespace platform::ui

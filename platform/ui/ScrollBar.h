#pragma once
// The scroll-bar control: a bar of its own among the children of a window (not the
// bars of a window's frame), with a range, a page and a position. It reports what the
// person does to its parent as WM_HSCROLL or WM_VSCROLL (the code, the proposed position
// in the high word, the bar's handle as lParam); the position itself changes only through
// SetScrollPos or SetScrollInfo, as the window system's bars do, except that the thumb
// follows the mouse while it is dragged. A drag ends with SB_THUMBPOSITION and
// SB_ENDSCROLL, an arrow or page click with its code and SB_ENDSCROLL.

#include "platform/ui/Window.h"

namespace platform::ui {

inline constexpr DWORD SBS_HORZ = 0x0000, SBS_VERT = 0x0001, SBS_TOPALIGN = 0x0002,
                       SBS_LEFTALIGN = 0x0002;
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
                      SIF_TRACKPOS = 0x10, SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

class CScrollBar : public CWnd {
public:
    // SBS_VERT for a vertical bar, otherwise horizontal.
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    // The members the mask names; with SIF_DISABLENOSCROLL a bar that cannot scroll is
    // shown disabled (otherwise it stays as it is). The position is held inside
    // nMin .. nMax - max(nPage, 1) + 1. Answers the position.
    int SetScrollInfo(const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const;
    void SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE);
    void GetScrollRange(int* minimum, int* maximum) const;
    int GetScrollLimit() const;
    bool IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* parent) override;

private:
    void Apply();
    void Report(UINT code, int position);
    int m_nMin = 0;
    int m_nMax = 0;
    UINT m_nPage = 0;
    int m_nPos = 0;
    int m_nTrackPos = 0;
    bool m_bDisableNoScroll = false;
    bool m_bDragging = false;
};

} // namespace platform::ui

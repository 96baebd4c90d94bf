#pragma once
// The mouse strip along a scale's axis line: a thin child window of the control through
// which a person shifts the range (left drag), stretches it (right drag, or left drag
// with Shift), asks for auto-scaling (double click) and opens the context menu. It
// reports to the control by six registered messages sent to the control's window.
//
// The horizontal and the vertical strip differ only in the coordinate they follow, the
// zone where stretching is allowed, and what a refused left drag does; everything else
// is CScaleWnd.

#include <cstdint>

#include "platform/com/ControlWindow.h"

namespace scales {

using platform::com::ControlCursor;
using platform::com::ControlRect;
using platform::com::IControlSite;

// The strip's child identifier in the control's window.
inline constexpr uint32_t kStripId = 3244;
// Thickness of the strip: 15 pixels under the horizontal axis, 20 beside the vertical.
inline constexpr int kHorzStripHeight = 15;
inline constexpr int kVertStripWidth = 20;

// The numbers of the strip's registered messages in this process.
struct ScaleMessages {
    uint32_t shiftScale = 0, multScale = 0, lDblClk = 0, startScaling = 0, stopScaling = 0,
             contextMenu = 0;
};
// Registers the six names once (with the first site) and answers their numbers.
const ScaleMessages& RegisteredScaleMessages(IControlSite* site);

// The strip's cursors: 201 vertical arrows, 202 horizontal arrows (black and white),
// 203 horizontal and 204 vertical in colour; hot spot at the arrow's tip.
ControlCursor ScaleCursor(int id);

class CScaleWnd {
public:
    virtual ~CScaleWnd() = default;

    // Makes the strip's window; false when the window could not be made (no site).
    bool Create(IControlSite* site, const ControlRect& rect, bool visible, int cursorId);
    void Destroy();
    // The window is gone with the control's: no site to ask any more.
    void Forget() {
        m_site = nullptr;
        m_nMode = 0;
    }
    bool Exists() const;
    void Move(const ControlRect& rect);
    void Show(bool show);
    bool IsVisible() const;

    // The strip's window procedure; false leaves the message to the default handling.
    bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    bool m_bStatusText = false;
    bool m_bShiftAllowed = true;

    int Mode() const { return m_nMode; }

protected:
    // The coordinate along the axis (x of the horizontal, y of the vertical strip).
    virtual int AxisPos(intptr_t lParam) const = 0;
    // Whether a stretch may use this position (the ends near the fixed end are refused:
    // a zero or negative distance would stretch without limit).
    virtual bool InStretchZone(int pos) const = 0;
    // What a left press does when shifting is not allowed: beep or stretch.
    virtual bool RefusedShiftStretches() const = 0;

    IControlSite* m_site = nullptr;

private:
    void OnLButtonDown(uint32_t flags, int pos);
    void OnRButtonDown(int pos);
    void OnMouseMove(int pos);
    void OnLButtonUp(int pos);
    void OnRButtonUp(int pos);
    void EndDrag();
    void Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    const ScaleMessages& Messages() const { return RegisteredScaleMessages(m_site); }

    bool m_bTrackLeave = false;
    bool m_bMoved = false;
    int m_nLast = 0;
    int m_nMode = 0; // 0 idle, 1 shifting, 2 stretching
};

class CHorzScaleWnd final : public CScaleWnd {
protected:
    int AxisPos(intptr_t lParam) const override;
    bool InStretchZone(int x) const override { return x > 8; }
    bool RefusedShiftStretches() const override { return false; }
};

class CVertScaleWnd final : public CScaleWnd {
protected:
    int AxisPos(intptr_t lParam) const override;
    // Near the bottom end, which stays fixed while stretching.
    bool InStretchZone(int y) const override;
    bool RefusedShiftStretches() const override { return true; }
};

} // namespace scales

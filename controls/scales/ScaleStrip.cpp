/*
 * Turns raw mouse input on a scale's strip into registered messages to the control's window, and
 * paints the strip's cursors pixel by pixel. OnMessage takes the axis coordinate through the
 * virtual AxisPos and passes it to the button and move handlers, which share m_nMode and m_nLast:
 * a press opens a drag, moves report the change since the last reported position, and a release
 * sends the remainder and closes the drag through EndDrag. Create has to succeed first, because
 * m_site is null until then and OnMessage ignores input without it.
 */
#include "controls/scales/ScaleStrip.h"

#include <cstdlib>

namespace scales {

using namespace platform::com;

namespace {

constexpr uint32_t WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
                   WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
                   WM_CONTEXTMENU = 0x007B, WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MB_OK = 0;

// The strip's help text in the host's status bar.
constexpr const char* kStatusHelp = "Use the Left mouse button to move the display range; use "
                                    "Right mouse button to decrease/increase the display range";

// Sign-extends, because a captured mouse can be left of or above the strip: a low word of 0xFFFB
// is -5, not 65531.
int LowWord(intptr_t l) {
    return static_cast<int16_t>(l & 0xFFFF);
}
int HighWord(intptr_t l) {
    return static_cast<int16_t>((l >> 16) & 0xFFFF);
}

// Pixel art of the cursors: the arrow with its tip at (0, 0), and a two-headed arrow
// beside it.
constexpr uint32_t kClear = 0x00000000, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF,
                   kBlue = 0xFF0050C8;

void Put(ControlCursor& c, int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < c.width && y < c.height)
        c.pixels[static_cast<size_t>(y * c.width + x)] = colour;
}

void DrawArrow(ControlCursor& c) {
    // The pointer: a wedge 12 rows high, outlined in white.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x <= y && x < 8; ++x)
            Put(c, x, y, (x == 0 || x == y || y == 11 || x == 7) ? kWhite : kBlack);
    for (int y = 12; y < 16; ++y) {
        Put(c, 3 + (y - 12) / 2, y, kWhite);
        Put(c, 4 + (y - 12) / 2, y, kBlack);
        Put(c, 5 + (y - 12) / 2, y, kWhite);
    }
}

void DrawTwoHeaded(ControlCursor& c, bool horizontal, uint32_t ink) {
    // Centred at (21, 21), 15 pixels long.
    for (int i = -7; i <= 7; ++i) {
        const int head = 7 - std::abs(i) < 3 ? 3 - (7 - std::abs(i)) : 0;
        for (int j = -head; j <= head; ++j) {
            if (horizontal)
                Put(c, 21 + i, 21 + j, ink);
            else
                Put(c, 21 + j, 21 + i, ink);
        }
    }
}

} // namespace

// The numbers are shared by the strips of the whole process. Until a site has been given they are
// 0, a value Send drops.
const ScaleMessages& RegisteredScaleMessages(IControlSite* site) {
    static ScaleMessages messages;
    static bool registered = false;
    if (!registered && site) {
        messages.shiftScale = site->RegisterMessage("ShiftScale");
        messages.multScale = site->RegisterMessage("MultScale");
        messages.lDblClk = site->RegisterMessage("LDblClk");
        messages.startScaling = site->RegisterMessage("StartScaling");
        messages.stopScaling = site->RegisterMessage("StopScaling");
        messages.contextMenu = site->RegisterMessage("ContextMenu");
        registered = true;
    }
    return messages;
}

ControlCursor ScaleCursor(int id) {
    ControlCursor c;
    c.width = c.height = 32;
    c.pixels.assign(32 * 32, kClear);
    DrawArrow(c);
    const bool horizontal = id == 202 || id == 203;
    const bool colour = id == 203 || id == 204;
    DrawTwoHeaded(c, horizontal, colour ? kBlue : kBlack);
    return c;
}

bool CScaleWnd::Create(IControlSite* site, const ControlRect& rect, bool visible, int cursorId) {
    if (!site)
        return false;
    m_site = site;
    RegisteredScaleMessages(site);
    const ControlCursor cursor = ScaleCursor(cursorId);
    if (FAILED(site->CreateChildWindow(kStripId, rect, visible, &cursor))) {
        m_site = nullptr;
        return false;
    }
    m_nMode = 0;
    m_nLast = 0;
    m_bTrackLeave = false;
    return true;
}

void CScaleWnd::Destroy() {
    if (Exists())
        m_site->DestroyChildWindow(kStripId);
    m_site = nullptr;
    m_nMode = 0;
}

bool CScaleWnd::Exists() const {
    return m_site && m_site->HasWindow(kStripId);
}

void CScaleWnd::Move(const ControlRect& rect) {
    if (Exists())
        m_site->MoveWindow(kStripId, rect);
}

void CScaleWnd::Show(bool show) {
    if (Exists())
        m_site->ShowWindow(kStripId, show);
}

bool CScaleWnd::IsVisible() const {
    return Exists() && m_site->IsWindowVisible(kStripId);
}

void CScaleWnd::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (m_site && message)
        m_site->SendMessage(0, message, wParam, lParam);
}

bool CScaleWnd::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!m_site)
        return false;
    switch (message) {
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<uint32_t>(wParam), AxisPos(lParam));
        return false; // and the default handling, as the buttons and moves get
    case WM_RBUTTONDOWN:
        OnRButtonDown(AxisPos(lParam));
        return false;
    case WM_MOUSEMOVE:
        OnMouseMove(AxisPos(lParam));
        return false;
    case WM_LBUTTONUP:
        OnLButtonUp(AxisPos(lParam));
        return false;
    case WM_RBUTTONUP:
        OnRButtonUp(AxisPos(lParam));
        return false;
    case WM_LBUTTONDBLCLK:
        Send(Messages().lDblClk);
        return false;
    case WM_CONTEXTMENU:
        // A right drag sets m_bMoved and EndDrag leaves it set, because the default handling of
        // the button release raises this message afterwards; the menu thus follows a plain right
        // click but not a stretch.
        if (!m_bMoved) {
            int32_t point[2] = {LowWord(lParam), HighWord(lParam)};
            // The point lives in this stack frame, so the receiver must read it during the call
            // and not keep the address.
            Send(Messages().contextMenu, 0, reinterpret_cast<intptr_t>(point));
        }
        return true;
    case WM_MOUSELEAVE:
        if (m_bStatusText) {
            m_bTrackLeave = false;
            m_site->SetStatusText(nullptr);
        }
        return true;
    default:
        return false;
    }
}

void CScaleWnd::OnLButtonDown(uint32_t flags, int pos) {
    // Shift turns a left drag into a stretch on both strips. With shifting disallowed the vertical
    // strip stretches anyway, so only the horizontal one gets as far as the beep below.
    if ((flags & MK_SHIFT) || (!m_bShiftAllowed && RefusedShiftStretches())) {
        OnRButtonDown(pos);
        return;
    }
    if (!m_bShiftAllowed) {
        m_site->Beep(MB_OK);
        return;
    }
    Send(Messages().startScaling);
    m_nLast = pos;
    m_nMode = 1;
    m_site->SetCapture(kStripId);
}

void CScaleWnd::OnRButtonDown(int pos) {
    if (!InStretchZone(pos)) {
        m_site->Beep(MB_OK);
        return;
    }
    Send(Messages().startScaling);
    m_nLast = pos;
    m_nMode = 2;
    m_bMoved = false;
    m_site->SetCapture(kStripId);
}

void CScaleWnd::OnMouseMove(int pos) {
    if (!m_bTrackLeave) {
        m_site->TrackMouseLeave(kStripId);
        m_bTrackLeave = true;
    }
    if (m_nMode == 1) {
        // Sends steps, not totals: a press at 100 with moves to 103 and 101 sends 3, then -2. The
        // cast through intptr_t keeps the sign for a receiver that casts back.
        if (pos != m_nLast) {
            Send(Messages().shiftScale,
                 static_cast<uintptr_t>(static_cast<intptr_t>(pos - m_nLast)));
            m_nLast = pos;
        }
    } else if (m_nMode == 2) {
        m_bMoved = true;
        // m_nLast moves on only with an accepted position, so lParam carries a usable old value.
        // On the horizontal strip, a press at 50 with moves to 5 and 60 sends nothing for 5, then
        // 60 with 50.
        if (pos != m_nLast && InStretchZone(pos)) {
            Send(Messages().multScale, static_cast<uintptr_t>(pos), m_nLast);
            m_nLast = pos;
        }
    } else if (m_bStatusText) {
        m_site->SetStatusText(kStatusHelp);
    }
}

void CScaleWnd::OnLButtonUp(int pos) {
    // A stretch begun with the left button, by Shift or on a vertical strip that disallows
    // shifting, ends here too.
    if (m_nMode == 2) {
        OnRButtonUp(pos);
        return;
    }
    if (m_nMode != 1)
        return;
    if (pos != m_nLast)
        Send(Messages().shiftScale, static_cast<uintptr_t>(static_cast<intptr_t>(pos - m_nLast)));
    EndDrag();
}

void CScaleWnd::OnRButtonUp(int pos) {
    if (m_nMode != 2)
        return;
    if (pos != m_nLast && InStretchZone(pos))
        Send(Messages().multScale, static_cast<uintptr_t>(pos), m_nLast);
    EndDrag();
}

void CScaleWnd::EndDrag() {
    // Sent while m_nMode is still set, so a receiver that asks Mode() during the call sees the
    // drag that is ending.
    Send(Messages().stopScaling);
    m_nLast = 0;
    m_nMode = 0;
    m_site->ReleaseCapture();
}

int CHorzScaleWnd::AxisPos(intptr_t lParam) const {
    return LowWord(lParam);
}

int CVertScaleWnd::AxisPos(intptr_t lParam) const {
    return HighWord(lParam);
}

// The bottom is the fixed end, so the distance counts from there and must exceed 8 pixels, as x
// must on the horizontal strip. In a client area 100 high, y = 91 passes and 92 is refused.
bool CVertScaleWnd::InStretchZone(int y) const {
    const ControlRect r = m_site ? m_site->GetClientRect(kStripId) : ControlRect{};
    return y + 8 < r.bottom - r.top;
}

} // namespace scales

/*
 * Handles the mouse and painting for dragging the two ends of one peak's integration range along a
 * spectrum curve. A press hit-tests the handles and takes the mouse capture, moves shift the
 * grabbed end to the nearest data point, and the release sends the window a message, after which
 * it can read the new indices from the tool. Handle positions are worked out afresh from the
 * spectrum data and the window's scaling, so a repaint follows zooming without stored pixels. Each
 * change invalidates the old place before the state changes and the new place after it.
 */
#include "app/Quantview/drawing/DrawTools.h"

namespace VEXA::PEAKORA {

// Capture keeps mouse messages coming while the pointer is outside the window.
// CDrawToolIntegrate::OnMouseMove also reads it to tell a drag from plain hovering.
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

#include "analysis/objects/PeakList.h"
#include "app/Quantview/views/DataWindow.h"

namespace VEXA::PEAKORA {

namespace gdi = platform::gdi;
namespace ui = platform::ui;

// ---------------------------------------------------------------- CDrawObj

CDrawObj::CDrawObj(const CRect& position, CDataWindow* window)
    : m_position(position), m_pWindow(window) {
    m_logpen.lopnStyle = 6; // inside frame
    m_logpen.lopnWidth = CPoint(1, 1);
    m_logpen.lopnColor = 0x000000;
    m_logbrush.lbStyle = 0;
    m_logbrush.lbColor = 0xC0C0C0;
    m_logbrush.lbHatch = 0;
}

CDrawObj::~CDrawObj() {
    // The area is invalidated here directly: a virtual call would no longer reach the
    // derived object.
    if (m_pWindow && m_pWindow->m_hWnd) {
        CRect r = m_position;
        r.NormalizeRect();
        r.InflateRect(3, 3);
        m_pWindow->InvalidateRect(&r, TRUE);
    }
}

// Handles are numbered from 1, clockwise from the top left corner, with even numbers at the edge
// middles. For the rectangle (10, 20, 30, 60), handle 2 is (20, 20) and handle 4 is (30, 40).
// MoveHandleTo must keep the same numbering.
CPoint CDrawObj::GetHandle(int handle) {
    const CRect& r = m_position;
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    switch (handle) {
    case 1:
        return CPoint(r.left, r.top);
    case 2:
        return CPoint(cx, r.top);
    case 3:
        return CPoint(r.right, r.top);
    case 4:
        return CPoint(r.right, cy);
    case 5:
        return CPoint(r.right, r.bottom);
    case 6:
        return CPoint(cx, r.bottom);
    case 7:
        return CPoint(r.left, r.bottom);
    case 8:
        return CPoint(r.left, cy);
    default:
        return CPoint(0, 0);
    }
}

ui::Cursor CDrawObj::GetHandleCursor(int handle) {
    switch (handle) {
    case 2:
    case 6:
        return ui::Cursor::SizeNS;
    case 4:
    case 8:
        return ui::Cursor::SizeWE;
    default:
        return ui::Cursor::SizeAll; // the diagonal pairs: the layer has no diagonal sizes
    }
}

void CDrawObj::SetLineColor(gdi::COLORREF colour) {
    m_logpen.lopnColor = colour;
    Invalidate();
}

void CDrawObj::SetFillColor(gdi::COLORREF colour) {
    m_logbrush.lbColor = colour;
    Invalidate();
}

// Inverts the pixels under each handle, so the squares show on any background. Inverting twice
// restores the old pixels, which is why a repaint needs an erased background; the invalidations
// here therefore ask for erasing.
void CDrawObj::DrawTracker(gdi::CDC* dc) {
    if (!dc || !(m_bTracker1 || m_bTracker2))
        return;
    CPoint previous(-100000, -100000);
    for (int n = 1; n <= GetHandleCount(); ++n) {
        const CPoint p = GetHandle(n);
        // Without this skip, two handles on one pixel would invert the same square twice and
        // vanish, as when an integration starts and ends at the same point. The comparison covers
        // just the handle directly before.
        if (n > 1 && p == previous)
            continue; // one square for handles on the same pixel
        dc->PatBlt(p.x - 3, p.y - 3, 7, 7, gdi::DSTINVERT);
        previous = p;
    }
}

void CDrawObj::MoveTo(const CRect& position) {
    if (position == m_position)
        return;
    // Two invalidations are needed: the first erases the object at its old place, the second
    // paints it at the new one.
    Invalidate();
    m_position = position;
    Invalidate();
}

// For a selected object the result is the number of the handle hit, for an unselected one it is 1
// for a hit inside the rectangle; 0 means a miss in both cases. Where handles overlap, the lowest
// number wins.
int CDrawObj::HitTest(const CPoint& point, bool selected) {
    if (selected) {
        for (int n = 1; n <= GetHandleCount(); ++n)
            if (GetHandleRect(n).PtInRect(point))
                return n;
        return 0;
    }
    return m_position.PtInRect(point) ? 1 : 0;
}

// Works on normalized copies, because a drag may have left the rectangle inverted. The comparisons
// are strict, so rectangles that merely touch, such as x ranges 0 to 10 and 10 to 20, do not
// intersect.
int CDrawObj::Intersects(const CRect& rect) {
    CRect a = m_position, b = rect;
    a.NormalizeRect();
    b.NormalizeRect();
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Moves just the edges that belong to the handle and leaves the opposite ones fixed. Dragging past
// the opposite edge gives left > right or top > bottom; this is stored as it is, and the users
// that need ordered edges normalize a copy.
void CDrawObj::MoveHandleTo(int handle, const CPoint& point) {
    CRect r = m_position;
    switch (handle) {
    case 1:
        r.left = point.x;
        r.top = point.y;
        break;
    case 2:
        r.top = point.y;
        break;
    case 3:
        r.right = point.x;
        r.top = point.y;
        break;
    case 4:
        r.right = point.x;
        break;
    case 5:
        r.right = point.x;
        r.bottom = point.y;
        break;
    case 6:
        r.bottom = point.y;
        break;
    case 7:
        r.left = point.x;
        r.bottom = point.y;
        break;
    case 8:
        r.left = point.x;
        break;
    default:
        return;
    }
    MoveTo(r);
}

void CDrawObj::Invalidate() {
    if (!m_pWindow || !m_pWindow->m_hWnd)
        return;
    CRect r = m_position;
    r.NormalizeRect();
    r.InflateRect(3, 3);
    m_pWindow->InvalidateRect(&r, TRUE);
}

// ---------------------------------------------------------------- CDrawManInt

CDrawManInt::CDrawManInt(const CRect& position, CDataWindow* window) : CDrawObj(position, window) {
    // With the brush off, Draw selects the null brush instead of the fill from m_logbrush.
    m_bBrush = false;
}

// A null spectrum or peak leaves the previous state untouched. The indices are stored unchecked;
// GetHandle tests them against the data each time.
void CDrawManInt::Initialize(const PELT::CPELTPtr<PELT::ISpectrum>& spectrum,
                             const PELT::CPELTPtr<PELT::IPeak>& peak, int start, int end) {
    if (!spectrum || !peak)
        return;
    m_pSpectrum = spectrum;
    m_pPeak = peak;
    m_nStartIndex = start;
    m_nEndIndex = end;
    InvalidateTracker(1);
    InvalidateTracker(2);
}

// Turns the start or end index into a pixel on the curve through the window's current scaling. A
// missing spectrum, missing data, an unknown handle or an index outside either vector yields (0,
// 0), so callers cannot tell that apart from a real point there.
CPoint CDrawManInt::GetHandle(int handle) {
    const int index = handle == 1 ? m_nStartIndex : handle == 2 ? m_nEndIndex : -1;
    if (!m_pSpectrum || index == -1 || !m_pWindow)
        return CPoint(0, 0);
    const auto& data = m_pSpectrum->GetData();
    if (!data || !data->GetXData() || !data->GetYData())
        return CPoint(0, 0);
    const auto& xs = data->GetXData()->Vector();
    const auto& ys = data->GetYData()->Vector();
    if (index < 0 || static_cast<size_t>(index) >= xs.size() ||
        static_cast<size_t>(index) >= ys.size())
        return CPoint(0, 0);
    return CPoint(m_pWindow->PixelOfXValue(xs[static_cast<size_t>(index)]),
                  m_pWindow->PixelOfIntens(ys[static_cast<size_t>(index)]));
}

ui::Cursor CDrawManInt::GetHandleCursor(int code) {
    // 10000..10002: the integration cursors; everything else the moving cursor.
    return code >= 10000 && code <= 10002 ? ui::Cursor::Cross : ui::Cursor::SizeWE;
}

void CDrawManInt::Draw(gdi::CDC* dc) {
    if (!dc || !m_pSpectrum || m_nStartIndex == -1 || m_nEndIndex == -1)
        return;
    gdi::CPen pen;
    gdi::CBrush brush;
    gdi::CGdiObject* oldBrush = nullptr;
    gdi::CPen* oldPen = nullptr;
    if (m_bBrush && brush.CreateBrushIndirect(&m_logbrush))
        oldBrush = dc->SelectObject(&brush);
    else
        oldBrush = dc->SelectStockObject(gdi::NULL_BRUSH);
    if (m_bPen && pen.CreatePenIndirect(&m_logpen))
        oldPen = dc->SelectObject(&pen);
    else
        oldPen = static_cast<gdi::CPen*>(dc->SelectStockObject(gdi::NULL_PEN));
    DrawTracker(dc);
    // The previous pen and brush go back into the device context before the local ones are
    // destroyed at the end of the method; a GDI object must not be deleted while it is selected.
    if (oldPen)
        dc->SelectObject(oldPen->GetSafeHandle());
    if (oldBrush)
        dc->SelectObject(oldBrush->GetSafeHandle());
}

// Snaps the handle to the data point closest to the mouse. A move to an unsuitable point is
// ignored, not clamped: with a peak mass of 500.0, dragging the start to 500.2 leaves it at its
// last accepted index.
void CDrawManInt::MoveHandleTo(int handle, const CPoint& point) {
    if ((handle != 1 && handle != 2) || !m_pSpectrum || !m_pPeak || !m_pWindow)
        return;
    const auto& data = m_pSpectrum->GetData();
    if (!data || !data->GetXData())
        return;
    const int i = m_pWindow->GetClosestDataIndex(data, point);
    // A reference, so that the assignment below changes the member for the handle being dragged.
    int& index = handle == 1 ? m_nStartIndex : m_nEndIndex;
    if (i == -1 || i == index)
        return;
    const double x = data->GetXData()->Vector()[static_cast<size_t>(i)];
    double mass = 0.0;
    if (!m_pPeak->GetMass(mass))
        return;
    // The start stays at or below the peak's mass, the end at or above it.
    if ((handle == 1 && x > mass) || (handle == 2 && x < mass))
        return;
    // GetHandle derives the pixel from the index, so the old place must be invalidated before the
    // index changes.
    InvalidateTracker(handle);
    index = i;
    InvalidateTracker(handle);
}

void CDrawManInt::InvalidateTracker(int handle) {
    if (!m_pWindow || !m_pWindow->m_hWnd)
        return;
    const CPoint p = GetHandle(handle);
    // Reaches further than the 3 pixels that the drawn square extends from its centre.
    CRect r(p.x - 7, p.y - 7, p.x + 7, p.y + 7);
    m_pWindow->InvalidateRect(&r, TRUE);
}

// With handles at x = 100 and 140 and a tolerance of 3, x from 98 to 142 counts as a hit. Expects
// the start to lie left of the end on screen.
bool CDrawManInt::IntersectsXRange(int x, int tolerance) {
    return GetHandle(1).x - tolerance < x && x < GetHandle(2).x + tolerance;
}

// Invalidates first, since once the indices are -1 the handle positions can no longer be computed.
void CDrawManInt::Clear() {
    InvalidateTracker(1);
    InvalidateTracker(2);
    m_nStartIndex = m_nEndIndex = -1;
    m_pPeak = PELT::CPELTPtr<PELT::IPeak>();
}

// Takes the peak out of the spectrum's list but keeps this object's own reference and indices.
void CDrawManInt::Delete() {
    if (m_pSpectrum && m_pPeak && m_pSpectrum->GetPeakList())
        m_pSpectrum->GetPeakList()->RemovePeak(m_pPeak);
}

// ---------------------------------------------------------------- CDrawToolIntegrate

CDrawToolIntegrate::~CDrawToolIntegrate() {
    if (m_pManInt) {
        // Clear must run before the delete: the base destructor invalidates just m_position, which
        // does not follow the handles. The window is still used here, so it must outlive the tool.
        m_pManInt->Clear();
        m_pManInt->Invalidate();
        delete m_pManInt;
    }
}

void CDrawToolIntegrate::Initialize(const PELT::CPELTPtr<PELT::ISpectrum>& spectrum,
                                    const PELT::CPELTPtr<PELT::IPeak>& peak, int start, int end) {
    delete m_pManInt;
    // Resetting the pointer keeps the early return below from leaving it dangling; the tool then
    // simply has no object.
    m_pManInt = nullptr;
    if (!m_pWindow || !spectrum || !peak)
        return;
    // The rectangle is a placeholder, as CDrawManInt takes its handle positions from the spectrum.
    m_pManInt = new CDrawManInt(CRect(0, 0, 1, 1), m_pWindow);
    m_pManInt->Initialize(spectrum, peak, start, end);
}

void CDrawToolIntegrate::OnLButtonDown(ui::CWnd* window, unsigned flags, const CPoint& point) {
    m_bDragging = false;
    if (m_pManInt) {
        m_nHandle = m_pManInt->HitTest(point, true);
        if (m_nHandle != 0)
            m_bDragging = true;
        else
            ui::MessageBeep(0); // MB_OK
    }
    // The capture is taken even when no handle was hit. OnMouseMove then does nothing until the
    // release, because m_bDragging is false.
    CDrawTool::OnLButtonDown(window, flags, point);
}

void CDrawToolIntegrate::OnMouseMove(ui::CWnd* window, unsigned, const CPoint& point) {
    if (!m_pManInt || !window)
        return;
    if (ui::CWnd::GetCapture() != window) {
        const int handle = m_pManInt->HitTest(point, true);
        // The code 10000 stands for "no handle" and selects the cross cursor; handles 1 and 2 get
        // the horizontal sizing cursor.
        window->SetCursor(m_pManInt->GetHandleCursor(handle != 0 ? handle : 10000));
    } else if (m_bDragging) {
        m_pManInt->MoveHandleTo(m_nHandle, point);
    }
}

void CDrawToolIntegrate::OnLButtonUp(ui::CWnd* window, unsigned flags, const CPoint& point) {
    // The drag alone decides: the data window ends its gesture (and releases the
    // capture) before it passes the release on, so the capture is gone by now.
    if (window && m_bDragging) {
        // SendMessage returns after the window has handled the message, so the drag state is
        // cleared first and the handler finds the tool idle. The message is also sent when the
        // handle was pressed but did not move.
        m_bDragging = false;
        m_nHandle = 0;
        window->SendMessage(kChangedMessage, 0, 0);
    }
    CDrawTool::OnLButtonUp(window, flags, point);
}

} // namespace VEXA::PEAKORA

/*
 * Draws polylines, frames, text and axis scales into a device context, alone or stacked in slots.
 * A typical Draw checks its input, makes its pen, brush or font, opens a CDrawScope that sets the
 * clip region and remembers the replaced objects, and paints. CDrawDataObjectsWithScales divides
 * its rectangle with CalcRectangles, then paints the data, y scale and frame of one slot after
 * another and finally the x scale. The points of a CDrawData must have been computed beforehand,
 * since drawing does not compute them.
 */
#include "app/Quantview/drawing/DrawObjects.h"

#include <algorithm>
#include <cmath>

#include "analysis/AnalysisCore/DisplayConstants.h"
#include "platform/ui/Application.h"

namespace VEXA::PEAKORA {

namespace gdi = platform::gdi;
using gdi::CBrush;
using gdi::CFont;
using gdi::CPen;
using gdi::CRgn;
using gdi::CSize;

// ---------------------------------------------------------------- scope

CDrawScope::CDrawScope(CDC* dc, const CRect& clip) : m_dc(dc) {
    CRgn region;
    region.CreateRectRgnIndirect(&clip);
    m_dc->SelectClipRgn(&region);
}

// Runs before the pens, brushes and fonts of the Draw methods are destroyed, because those are
// declared ahead of the scope. Keep that order: a GDI object should not be deleted while it is
// still selected.
CDrawScope::~CDrawScope() {
    if (m_oldFont)
        m_dc->SelectObject(m_oldFont);
    if (m_oldBrush)
        m_dc->SelectObject(m_oldBrush);
    if (m_oldPen)
        m_dc->SelectObject(m_oldPen);
    if (m_bText) {
        m_dc->SetTextColor(m_crText);
        m_dc->SetBkColor(m_crBack);
        m_dc->SetBkMode(m_nBkMode);
        m_dc->SetTextAlign(m_nAlign);
    }
    m_dc->SelectClipRgn(nullptr);
}

// Only the first replaced pen is remembered, so after several calls the destructor still brings
// back the context's own pen and not one of ours. The brush and font overloads work the same way.
void CDrawScope::Select(CPen* pen) {
    CPen* old = m_dc->SelectObject(pen);
    if (!m_oldPen)
        m_oldPen = old;
}
void CDrawScope::Select(CBrush* brush) {
    CBrush* old = m_dc->SelectObject(brush);
    if (!m_oldBrush)
        m_oldBrush = old;
}
void CDrawScope::Select(CFont* font) {
    CFont* old = m_dc->SelectObject(font);
    if (!m_oldFont)
        m_oldFont = old;
}
// Must run before the first change to colours, mode or alignment. A second call does nothing, so
// it cannot overwrite the saved state with changed values.
void CDrawScope::SaveTextState() {
    if (m_bText)
        return;
    m_bText = true;
    m_crText = m_dc->GetTextColor();
    m_crBack = m_dc->GetBkColor();
    m_nBkMode = m_dc->GetBkMode();
    m_nAlign = m_dc->GetTextAlign();
}

// ---------------------------------------------------------------- base objects

CDrawObject::CDrawObject(const CRect& rect) : m_rect(rect) {
    m_logPen.lopnStyle = gdi::PS_SOLID;
    m_logPen.lopnWidth = {1, 1};
    m_logPen.lopnColor = COLOR_BLACK;
    m_logBrush.lbStyle = gdi::BS_SOLID;
    m_logBrush.lbColor = 0xFFFFFF;
    m_logBrush.lbHatch = 0;
}

bool CDrawObject::CreatePen(CDC*, CPen& pen) const {
    return pen.CreatePenIndirect(&m_logPen) != 0;
}

bool CDrawObject::CreateBrush(CDC*, CBrush& brush) const {
    return brush.CreateBrushIndirect(&m_logBrush) != 0;
}

CDrawDataObject::CDrawDataObject(const CRect& rect, ITransformXYPtr transform)
    : m_drawObject(rect), m_pTransformXY(std::move(transform)) {}

// The raw pointer from Clone is owned by the returned shared pointer, so the caller can change its
// map without touching the held one.
ITransformXYPtr CDrawDataObject::CloneTransformXYPtr() const {
    return m_pTransformXY ? ITransformXYPtr(m_pTransformXY->Clone()) : ITransformXYPtr();
}

// ---------------------------------------------------------------- data polyline

CDrawData::CDrawData(const CPELTPtr<VEXA::PELT::IData2D>& data)
    : CDrawDataObject(CRect{}, ITransformXYPtr()), m_pData(data) {}

void CDrawData::CalcPixelCoordinates(const CRect& dataRect) {
    // Clearing first means that each early return below leaves no points, and Draw then paints
    // nothing instead of an outdated line.
    m_points.clear();
    if (!m_pData || !m_pTransformXY)
        return;
    const CPELTPtr<VEXA::PELT::IData1D>& xData = m_pData->GetXData();
    const CPELTPtr<VEXA::PELT::IData1D>& yData = m_pData->GetYData();
    if (!xData || !yData)
        return;
    const std::vector<double>& xs = xData->Vector();
    const std::vector<double>& ys = yData->Vector();
    // Both indices are inclusive, so the last one must be below the size of both vectors.
    const int s = m_pData->GetStartIndex();
    const int e = m_pData->GetEndIndex();
    // The y values must reach as far as the x values that are drawn.
    if (s < 0 || e < s || static_cast<size_t>(e) >= xs.size() ||
        static_cast<size_t>(e) >= ys.size())
        return;
    const std::unique_ptr<ITransformDI> tx(m_pTransformXY->CloneTransformX());
    const std::unique_ptr<ITransformDI> ty(m_pTransformXY->CloneTransformY());
    double lo = 0.0, hi = 0.0;
    tx->GetSourceRange(lo, hi);
    // The visible range reaches one pixel beyond the rectangle on both sides but never beyond the
    // transform's source range.
    const double xLeft = std::max(tx->invers(dataRect.left - 1), lo);
    const double xRight = std::min(tx->invers(dataRect.right + 1), hi);
    // Treats x as ascending: the run is skipped when its first sample lies right of the view or
    // its last one left of it.
    if (xs[s] > xRight || xs[e] < xLeft)
        return;
    // When no index is found for an edge, the run's own start or end is used, and both results are
    // clamped to the run.
    int i0 = -1, i1 = -1;
    if (!xData->DataToIndex(xLeft, i0) || i0 < 0)
        i0 = s;
    i0 = std::max(i0, s);
    if (!xData->DataToIndex(xRight, i1) || i1 < 0)
        i1 = e;
    i1 = std::min(i1, e);
    // Widens the run within s and e. With s = 0, e = 99 and edge indices 20 and 40, samples 19 to
    // 42 are kept; with a right edge index of 98, the first step reaches 99 and the second does
    // nothing.
    if (i0 > s)
        --i0;
    if (i1 < e)
        ++i1;
    if (i1 < e)
        ++i1;
    if (i1 < i0)
        return;
    const double* px = xs.data() + i0;
    const double* py = ys.data() + i0;
    // The count includes both ends: samples 19 to 42 make 24.
    m_pTransformXY->ToPoints(px, py, i1 - i0 + 1, m_points);
}

void CDrawData::Draw(CDC* dc, const CRect& clip) const {
    if (!dc || m_points.empty() || !m_pTransformXY)
        return;
    CPen pen;
    // Declared ahead of the scope although only the single-point case fills it, so that it
    // outlives its selection into the context.
    CBrush fill;
    if (!m_drawObject.CreatePen(dc, pen))
        return;
    CDrawScope scope(dc, clip);
    scope.Select(&pen);
    if (m_points.size() >= 2) {
        dc->Polyline(m_points.data(), static_cast<int>(m_points.size()));
        return;
    }
    // A single visible sample would vanish as a line of no length: a filled square.
    const POINT p = m_points.front();
    // A pen width of 0 is raised to 1. With width 1, a point at (50, 20) becomes Rectangle(49, 19,
    // 51, 21).
    const int half = std::max(GetLogPen().lopnWidth.x, 1);
    fill.CreateSolidBrush(GetLogPen().lopnColor);
    scope.Select(&fill);
    dc->Rectangle(p.x - half, p.y - half, p.x + half, p.y + half);
}

// ---------------------------------------------------------------- 3-D frame

CDraw3DFrame::CDraw3DFrame(const CRect& rect) : CDrawObject(rect) {}

void CDraw3DFrame::Draw(CDC* dc, const CRect& clip) const {
    if (!dc)
        return;
    const double a = m_dAngle * M_PI / 180.0;
    // The sine is a divisor below. Written as a negated comparison, the test also rejects an angle
    // that is not a number, besides 0, 180 and negative angles down to -180.
    if (!(std::sin(a) > 2.220446e-16))
        return;
    const int L = m_rect.left, R = m_rect.right, B = m_rect.bottom;
    const int W = m_rect.Width(), H = m_rect.Height();
    // The front face is fw wide and fh high; the back face is shifted right by dx and up by m,
    // with the angle measured from the vertical. For a rectangle of 400 by 600 at the origin with
    // the default factors, fw = 300, fh = 500, dx = 100 and m = 100.
    const int fw = static_cast<int>(std::floor(W * m_dWidthFactor + 0.5));
    const int fh = static_cast<int>(std::floor(H * m_dHeightFactor + 0.5));
    const int dx = W - fw;
    const int m = static_cast<int>(std::floor(dx * std::cos(a) / std::sin(a) + 0.5));
    CPen pen;
    if (!CreatePen(dc, pen))
        return;
    CDrawScope scope(dc, clip);
    scope.Select(&pen);
    // With those numbers the floor runs (0, 600), (100, 500), (400, 500), (300, 600), and its
    // front edge stays open. The wall tops run (0, 100), (100, 0), (400, 0), and the back-left
    // edge joins (100, 500) to (100, 0).
    const POINT floor[] = {{L, B}, {R - fw, B - m}, {R, B - m}, {L + fw, B}};
    const POINT walls[] = {{L, B - fh}, {R - fw, B - fh - m}, {R, B - fh - m}};
    const POINT edge[] = {{R - fw, B - m}, {R - fw, B - fh - m}};
    dc->Polyline(floor, 4);
    dc->Polyline(walls, 3);
    dc->Polyline(edge, 2);
}

// ---------------------------------------------------------------- rectangle, text

void CDrawRectangle::Draw(CDC* dc, const CRect& clip) const {
    if (!CanDraw(dc) || m_rect.IsRectEmpty())
        return;
    CPen pen;
    CBrush brush;
    if (!CreatePen(dc, pen) || !CreateBrush(dc, brush))
        return;
    CDrawScope scope(dc, clip);
    scope.Select(&pen);
    scope.Select(&brush);
    dc->Rectangle(m_rect);
}

CDrawText::CDrawText(const CRect& rect) : CDrawObject(rect) {}

void CDrawText::Draw(CDC* dc, const CRect& clip) const {
    if (!CanDraw(dc))
        return;
    CFont font;
    if (!m_fontInfo.Create(dc, &font))
        return;
    CDrawScope scope(dc, clip);
    scope.SaveTextState();
    scope.Select(&font);
    dc->SetTextColor(m_fontInfo.m_Color);
    // The background colour shows only if m_nBkMode is opaque; the default mode is transparent.
    dc->SetBkColor(m_crBackground);
    dc->SetBkMode(m_nBkMode);
    // Measured after the font is selected, so the margins grow with the font. A "W" of 12 by 20
    // gives margins of 4 and 5.
    const CSize w = dc->GetTextExtent("W");
    CRect inner = m_rect;
    inner.DeflateRect(w.cx / 3, w.cy / 4);
    dc->DrawText(m_strText, &inner, m_nFormat);
}

// ---------------------------------------------------------------- scales

std::string MakeAxisTitle(const std::string& quantity, const std::string& unit) {
    return unit.empty() ? quantity : quantity + " [" + unit + "]";
}

namespace {
platform::ui::CWnd* ScaleParent(platform::ui::CWnd* parent) {
    return parent ? parent : platform::ui::AfxGetMainWnd();
}
constexpr CRect kHiddenControlRect{0, 0, 16, 16};
constexpr UINT kNoControlId = static_cast<UINT>(-1);
} // namespace

template <class TScale>
CDrawScaleT<TScale>::CDrawScaleT(double minimum, double maximum, const std::string& quantity,
                                 const std::string& unit, bool logarithmic, const CRect& rect,
                                 platform::ui::CWnd* parent)
    : CDrawObject(rect), m_dMin(minimum), m_dMax(maximum), m_strQuantity(quantity), m_strUnit(unit),
      m_bLogScale(logarithmic) {
    // The style is 0, so the control is created without the visible flag, and its small rectangle
    // does not matter: DrawDirect gets its own coordinates. If creation fails, the window handle
    // stays null and HasControl stops Draw.
    m_scale.Create(nullptr, "", 0, kHiddenControlRect, ScaleParent(parent), kNoControlId);
}

template <class TScale> CDrawScaleT<TScale>::~CDrawScaleT() {
    m_scale.DestroyWindow();
}

// Does the work common to both axes, the checks, the font and the saving of state, then leaves the
// painting to DrawScale. DrawScale may therefore change text colour, mode and alignment freely;
// the scope restores them.
template <class TScale> void CDrawScaleT<TScale>::Draw(CDC* dc, const CRect& clip) const {
    if (!HasControl() || !CanDraw(dc))
        return;
    CFont font;
    if (!m_fontInfo.Create(dc, &font))
        return;
    CDrawScope scope(dc, clip);
    scope.SaveTextState();
    scope.Select(&font);
    const CSize w = dc->GetTextExtent("W");
    DrawScale(dc, w);
}

// The template's member bodies are in this source file, so a further scale control type needs its
// own instantiation here to link.
template class CDrawScaleT<CZKPHorizontalScale>;
template class CDrawScaleT<CZKPVerticalScale>;

// The control gets a margin of one "W" width at both ends and a rectangle wider by the same
// amount, so the value range falls exactly on m_rect. With w.cx = 12 and a rectangle from 100 to
// 500, it draws from 88 to 512. The top starts one pixel lower, which leaves the frame line of the
// slot above untouched.
void CDrawXScale::DrawScale(CDC* dc, const CSize& w) const {
    m_scale.Initialize(static_cast<short>(w.cx), static_cast<short>(w.cx), m_bLogScale, FALSE, "",
                       static_cast<short>(w.cx / 2), 1);
    m_scale.SetValues(m_dMin, m_dMax);
    m_scale.SetForeColor(m_logPen.lopnColor);
    dc->SetBkMode(gdi::TRANSPARENT);
    m_scale.DrawDirect(dc->m_hDC, dc->m_hAttribDC, m_rect.left - w.cx, m_rect.top + 1,
                       m_rect.right + w.cx, m_rect.bottom);
    dc->SetTextAlign(gdi::TA_RIGHT | gdi::TA_BOTTOM);
    dc->SetTextColor(m_fontInfo.m_Color);
    dc->TextOut(m_rect.right, m_rect.bottom, GetAxisTitle());
}

// Same scheme as the x scale, with the margin taken from the text height and applied at top and
// bottom.
void CDrawYScale::DrawScale(CDC* dc, const CSize& w) const {
    m_scale.Initialize(static_cast<short>(w.cy), static_cast<short>(w.cy), m_bLogScale, FALSE, "",
                       "", static_cast<short>(w.cx / 2), 1);
    m_scale.SetValues(m_dMin, m_dMax, m_dMin, m_dMax);
    m_scale.SetForeColor(m_logPen.lopnColor);
    dc->SetBkMode(gdi::TRANSPARENT);
    m_scale.DrawDirect(dc->m_hDC, dc->m_hAttribDC, m_rect.left, m_rect.top - w.cy, m_rect.right + 1,
                       m_rect.bottom + w.cy);
    // With the font turned by 90 degrees the title reads upwards: right alignment makes it end at
    // the top of the rectangle, and top alignment puts the upper side of its letters at the left
    // edge.
    dc->SetTextAlign(gdi::TA_RIGHT | gdi::TA_TOP);
    dc->SetTextColor(m_fontInfo.m_Color);
    dc->TextOut(m_rect.left, m_rect.top, GetAxisTitle());
}

// ---------------------------------------------------------------- composite

CDrawDataObjectsWithScales::CDrawDataObjectsWithScales(const CRect& rect,
                                                       const std::vector<CInfo>& infos)
    : CDrawObject(rect), m_infos(infos), m_crScaleColor(COLOR_BLACK) {}

void CDrawDataObjectsWithScales::CalcRectangles(CDC* dc, std::vector<CRect>& rects) const {
    const size_t n = m_infos.size();
    // Sized before the checks, so without a context the caller still gets one empty rectangle per
    // record.
    rects.resize(n);
    if (n == 0 || !dc)
        return;
    CFont font;
    m_fontInfo.Create(dc, &font);
    // The context is borrowed only for measuring; the old font goes back before the local one is
    // destroyed.
    CFont* old = dc->SelectObject(&font);
    const CSize extent = dc->GetTextExtent("WW8888");
    if (old)
        dc->SelectObject(old);
    const int left = m_rect.left + extent.cx + 1;
    const int top = m_rect.top + 2;
    const int right = m_rect.right - 2;
    const int bottom = m_rect.bottom - 2 * extent.cy - 1;
    // Each lower edge is rounded from the unrounded step, so errors do not add up and the last
    // slot ends exactly at bottom. With top = 2, bottom = 167 and two records, the step is 82.5
    // and the slots are 2 to 85 and 85 to 167. Neighbours share an edge.
    const double step = static_cast<double>(bottom - top) / static_cast<double>(n);
    int previous = top;
    for (size_t i = 0; i < n; ++i) {
        const int b = top + static_cast<int>(std::floor(static_cast<double>(i + 1) * step + 0.5));
        rects[i] = CRect{left, previous, right, b};
        previous = b;
    }
}

// Opens no CDrawScope of its own: the scope of a child removes the clip region when it ends, so an
// outer region would be lost after the first child. The clip is passed down as a rectangle
// instead.
void CDrawDataObjectsWithScales::Draw(CDC* dc, const CRect& clip) const {
    if (!dc)
        return;
    std::vector<CRect> rects;
    CalcRectangles(dc, rects);
    // Also guards rects.back() below, which needs at least one slot.
    if (rects.empty() || rects.size() != m_infos.size())
        return;
    for (size_t i = 0; i < m_infos.size(); ++i) {
        DrawDataObjectAndYScales(m_infos[i], rects[i], dc, clip);
        // Drawn after the data so that the frame line stays on top.
        DrawFrame(rects[i], dc, clip);
    }
    DrawXScale(rects.back(), dc, clip);
}

void CDrawDataObjectsWithScales::DrawDataObjectAndYScales(const CInfo& info, const CRect& slot,
                                                          CDC* dc, const CRect& clip) const {
    const IDrawDataObjectPtr object = info.GetDrawDataObjectPtr();
    if (!object)
        return;
    // One pixel on each side is left for the frame. SetRect does not recompute the points of a
    // CDrawData, so its CalcPixelCoordinates must already have run for this same deflated slot.
    CRect inner = slot;
    inner.DeflateRect(1);
    if (Meets(inner, clip)) {
        object->SetRect(inner);
        object->Draw(dc, Intersection(inner, clip));
    }
    const CRect y{m_rect.left, slot.top + 1, slot.left, slot.bottom - 1};
    if (!Meets(y, clip))
        return;
    // Without a y transform the range stays 0 to 0, and the scale is still drawn.
    double yMin = 0.0, yMax = 0.0;
    if (const ITransformXYPtr& t = object->GetTransformXYPtr(); t && t->GetTransformY())
        t->GetTransformY()->GetSourceRange(yMin, yMax);
    CDrawYScale scale(yMin, yMax, info.m_strYQuantity, info.m_strYUnit, false, CRect{}, nullptr);
    // A factor below 1 shortens the scale while keeping its lower end in place: 0.5 in a column 80
    // high gives the bottom 40 pixels.
    const int height =
        static_cast<int>(std::floor(info.m_dYScaleFactor * (y.bottom - y.top) + 0.5));
    scale.SetRect(CRect{y.left, y.bottom - height, y.right, y.bottom});
    scale.m_logPen.lopnColor = m_crScaleColor;
    // A copy is turned, in tenths of a degree, so the shared font stays upright for measuring and
    // for the x scale.
    scale.m_fontInfo = m_fontInfo;
    scale.m_fontInfo.m_Angle = 900;
    scale.Draw(dc, Intersection(y, clip));
}

void CDrawDataObjectsWithScales::DrawFrame(const CRect& slot, CDC* dc, const CRect& clip) const {
    if (!Meets(slot, clip))
        return;
    // Rectangle leaves out its right and bottom edges, so adding 1 puts the lines on slot.right
    // and slot.bottom. The bottom line of one slot then coincides with the top line of the next.
    CDrawRectangle frame(CRect{slot.left, slot.top, slot.right + 1, slot.bottom + 1});
    frame.m_logPen.lopnColor = COLOR_BLACK;
    // The null brush keeps the inside unpainted; a solid one would cover the data already drawn.
    frame.m_logBrush.lbStyle = gdi::BS_NULL;
    frame.Draw(dc, clip);
}

void CDrawDataObjectsWithScales::DrawXScale(const CRect& lastSlot, CDC* dc,
                                            const CRect& clip) const {
    // Left and right match the slot deflated by one pixel, so the scale lines up with the data
    // area. The range m_dXMin to m_dXMax is not taken from any transform here; the caller must set
    // it to fit the data.
    const CRect x{lastSlot.left + 1, lastSlot.bottom, lastSlot.right - 1, m_rect.bottom};
    if (!Meets(x, clip))
        return;
    CDrawXScale scale(m_dXMin, m_dXMax, m_strXQuantity, m_strXUnit, false, CRect{}, nullptr);
    const int width = static_cast<int>(std::floor((x.right - x.left) * m_dXScaleFactor + 0.5));
    scale.SetRect(CRect{x.left, x.top, x.left + width, x.bottom});
    scale.m_logPen.lopnColor = m_crScaleColor;
    scale.m_fontInfo = m_fontInfo;
    scale.Draw(dc, Intersection(x, clip));
}

} // namespace VEXA::PEAKORA

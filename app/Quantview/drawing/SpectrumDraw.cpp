/*
 * Draws spectra by pinning copies of a shared value-to-pixel transform to a rectangle. The curve
 * comes first, because its pixel points are then lent to the peak shading and the labels of the
 * same pass. The drawing of several spectra reuses one single-spectrum object, giving it a new
 * rectangle, spectrum and flags on each turn of its loop. The legend stands apart: it measures its
 * texts with its own font selected, derives rows and columns from that, and fills the cells before
 * framing them.
 */
#include "app/Quantview/drawing/SpectrumDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/DisplayConstants.h"
#include "analysis/AnalysisCore/PeakListTable.h"
#include "analysis/objects/ValueMap.h"
#include "app/Quantview/drawing/PeakLabel.h"
#include "app/Quantview/program/QuantviewStrings.h"

namespace VEXA::PEAKORA {

namespace gdi = platform::gdi;
using gdi::CSize;
using VEXA::PELT::IData1D;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;
using VEXA::PELT::IValueMap;

namespace {
// String id of the title used when there is no spectrum or no metadata.
constexpr uint32_t kUnknownTitle = 4521;

// A spectrum that offers no IColorObject is drawn in black.
COLORREF SpectrumColour(const CPELTPtr<ISpectrum>& spectrum) {
    const CPELTPtr<IColorObject> colour(spectrum);
    return colour ? colour->GetColor() : COLOR_BLACK;
}

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2.
int Round(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}
} // namespace

// ---------------------------------------------------------------- single spectrum

CDrawSingleSpectrum::CDrawSingleSpectrum(const CPELTPtr<ISpectrum>& spectrum, const CRect& rect,
                                         ITransformXYPtr transform)
    : CDrawDataObject(rect, std::move(transform)), m_pSpectrum(spectrum) {}

std::string CDrawSingleSpectrum::GetTitle() const {
    std::string title = LoadQuantviewString(kUnknownTitle);
    if (!m_pSpectrum)
        return title;
    const CPELTPtr<VEXA::PELT::ISpectrumMetaData>& meta = m_pSpectrum->GetMetaData();
    if (!meta)
        return title;
    // With metadata present the placeholder goes, whatever GetName answers.
    title.clear();
    meta->GetName(title);
    const CPELTPtr<IPeakList>& peaks = m_pSpectrum->GetPeakList();
    // A missing peak list counts as an empty one. A spectrum with a parent does not get the
    // suffix, even without peaks.
    if (!m_pSpectrum->GetParentSpectrum() && (!peaks || peaks->GetSize() == 0))
        title += " Raw";
    std::string operations;
    if (meta->GetOperations(operations) && !operations.empty())
        title += operations;
    return title;
}

void CDrawSingleSpectrum::Draw(CDC* dc, const CRect& clip) const {
    if (!m_pSpectrum || !m_pTransformXY)
        return;
    const CRect& rect = GetRect();
    // The axis maps are cloned because the pixel ranges set below belong to this rectangle only;
    // the held transform may be shared with other drawings and must keep its own.
    const std::unique_ptr<ITransformDI> tx(m_pTransformXY->CloneTransformX());
    const std::unique_ptr<ITransformDI> ty(m_pTransformXY->CloneTransformY());
    tx->SetDestinationRange(rect.left, rect.right);
    // Pixel y grows downwards, so the bottom edge is passed as the minimum: in a rectangle from 0
    // to 200 the smallest value lands on 200 and the largest on 0.
    ty->SetDestinationRange(rect.bottom, rect.top);
    // The factory copies both linear maps, so t does not depend on tx and ty. It is empty if an
    // axis map is of another kind, and then nothing is drawn.
    const ITransformXYPtr t = CTransformFactory<double, int>::CreateTransformXY(tx.get(), ty.get());
    if (!t)
        return;
    const COLORREF colour = SpectrumColour(m_pSpectrum);
    LOGPEN pen = GetLogPen();
    pen.lopnColor = colour;

    CDrawData curve(m_pSpectrum->GetData());
    curve.SetTransformXYPtr(t);
    curve.SetLogPen(pen);
    curve.SetLogBrush(GetLogBrush());
    // The pixel points must be computed before GetPoints is used below. Shading and labels only
    // borrow them by pointer, so curve has to stay alive until both are drawn.
    curve.CalcPixelCoordinates(clip);
    curve.Draw(dc, clip);

    if (m_bDrawPeaks) {
        CDrawPeaks peaks(m_pSpectrum, t);
        peaks.m_pSpectrumPoints = &curve.GetPoints();
        peaks.m_bSelectedPeaksOnly = m_bSelectedPeaksOnly;
        // The areas are filled in the curve's colour; only the brush colour is replaced, the style
        // stays as set on this object.
        LOGBRUSH brush = GetLogBrush();
        brush.lbColor = colour;
        peaks.SetLogPen(pen);
        peaks.SetLogBrush(brush);
        peaks.Draw(dc, clip);
    }
    if (m_bDrawLabels) {
        CDrawLabels labels(m_pSpectrum, t);
        labels.m_pSpectrumPoints = &curve.GetPoints();
        labels.m_nLabelDensity = m_nLabelDensity;
        labels.m_fontInfo = m_labelFontInfo;
        labels.m_nMassPrecision = m_nMassPrecision;
        LOGPEN labelPen = GetLogPen();
        LOGBRUSH labelBrush = GetLogBrush();
        labelPen.lopnColor = m_labelFontInfo.m_Color;
        labelBrush.lbColor = m_labelFontInfo.m_Color;
        labels.SetLogPen(labelPen);
        labels.SetLogBrush(labelBrush);
        labels.Draw(dc, clip);
    }
    if (m_bDrawTitle) {
        CDrawText title(rect);
        title.m_strText = GetTitle();
        title.m_fontInfo = m_titleFontInfo;
        // DT_NOPREFIX keeps an ampersand in a spectrum name as a plain character instead of an
        // underline mark.
        title.m_nFormat = gdi::DT_RIGHT | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS;
        title.m_nBkMode = gdi::TRANSPARENT;
        title.m_logPen.lopnColor = m_titleFontInfo.m_Color;
        title.m_logBrush.lbColor = m_titleFontInfo.m_Color;
        title.Draw(dc, clip);
    }
}

// ---------------------------------------------------------------- several spectra

CDrawMultipleSpectra::CDrawMultipleSpectra(const std::vector<CInfo>& infos, const CRect& rect,
                                           ITransformXYPtr transform)
    : CDrawDataObject(rect, std::move(transform)), m_infos(infos) {}

// The angle is measured from the vertical, so 0 degrees shifts straight up and 90 degrees straight
// right. The horizontal resolution serves both directions. Example: 1500 pixels on 300 mm are 5
// pixels per mm, so 2 mm at 30 degrees give dx = 5 and dy = 8.66.
void CDrawMultipleSpectra::StackedOffsets(int widthMM, int widthPixels, double angleDegrees,
                                          double offsetMM, double& dx, double& dy) {
    const double a = angleDegrees * M_PI / 180.0;
    const double mm = widthMM > 0 ? widthMM : 1;
    const double perMM = widthPixels / mm;
    dx = perMM * std::sin(a) * offsetMM;
    dy = perMM * std::cos(a) * offsetMM;
}

void CDrawMultipleSpectra::CalculateStackedOffsets(CDC* dc, double& dx, double& dy) const {
    // Cleared first, so the early return leaves defined offsets.
    dx = dy = 0.0;
    if (!m_bStacked || !dc)
        return;
    StackedOffsets(dc->GetDeviceCaps(gdi::HORZSIZE), dc->GetDeviceCaps(gdi::HORZRES), m_dStackAngle,
                   m_dStackOffset, dx, dy);
}

void CDrawMultipleSpectra::Draw(CDC* dc, const CRect& clip) const {
    if (!m_pTransformXY || m_infos.empty())
        return;
    const CRect& rect = GetRect();
    // Starts without a spectrum or rectangle; the loop fills both in. Settings common to all
    // spectra are set once here, those from CInfo on each turn.
    CDrawSingleSpectrum single(CPELTPtr<ISpectrum>(), CRect{}, m_pTransformXY);
    single.SetLogPen(GetLogPen());
    single.SetLogBrush(GetLogBrush());
    single.m_nLabelDensity = m_nLabelDensity;
    single.m_labelFontInfo = m_labelFontInfo;
    single.m_titleFontInfo = m_titleFontInfo;

    CRect base = rect;
    double dx = 0.0, dy = 0.0;
    if (m_bStacked) {
        CDraw3DFrame frame(rect);
        frame.m_logPen = GetLogPen();
        frame.m_logPen.lopnColor = m_crFrameColor;
        frame.m_logBrush = GetLogBrush();
        frame.m_dWidthFactor = m_dWidthFactor;
        frame.m_dHeightFactor = m_dHeightFactor;
        frame.m_dAngle = m_dStackAngle;
        frame.Draw(dc, clip);
        // The front face keeps the lower left corner of the box. With the default factors a box of
        // 400 by 300 pixels has a face of 300 by 250.
        base.right = rect.left + Round(rect.Width() * m_dWidthFactor);
        base.top = rect.bottom - Round(rect.Height() * m_dHeightFactor);
        CalculateStackedOffsets(dc, dx, dy);
    }
    const size_t n = m_infos.size();
    for (size_t i = 0; i < n; ++i) {
        // Steps counted from the front: of three spectra the first is shifted by 2 and the last by
        // 0. Each shift is rounded from the full product, so rounding errors do not add up from
        // one spectrum to the next.
        const double k = static_cast<double>(n - 1 - i);
        CRect spectrumRect = base;
        if (m_bStacked)
            spectrumRect.OffsetRect(Round(k * dx), -Round(k * dy));
        if (!Meets(spectrumRect, clip))
            continue;
        const CInfo& info = m_infos[i];
        single.m_pSpectrum = info.m_pSpectrum;
        single.SetTransformXYPtr(m_pTransformXY);
        single.SetRect(spectrumRect);
        single.m_bDrawLabels = info.m_bDrawLabels;
        single.m_bDrawPeaks = info.m_bDrawPeaks;
        single.m_bSelectedPeaksOnly = info.m_bSelectedPeaksOnly;
        single.m_bDrawTitle = info.m_bDrawTitle;
        single.m_nMassPrecision = info.m_nMassPrecision;
        // The clip is narrowed to this spectrum's own rectangle, which in a stack is smaller than
        // the box.
        single.Draw(dc, Intersection(spectrumRect, clip));
    }
}

// ---------------------------------------------------------------- peak areas

CDrawPeaks::CDrawPeaks(const CPELTPtr<ISpectrum>& spectrum, ITransformXYPtr transform)
    : CDrawDataObject(CRect{}, std::move(transform)), m_pSpectrum(spectrum) {}

// Links two index spaces: a peak's bounds are sample indexes into the data, while the curve points
// are folded to pixel columns. The bounds are therefore turned into pixel x values, and the
// matching stretch of points is searched by x.
void CDrawPeaks::Draw(CDC* dc, const CRect& clip) const {
    if (!dc || !m_pSpectrum || !m_pSpectrumPoints || !m_pTransformXY)
        return;
    const CPELTPtr<IPeakList>& peaks = m_pSpectrum->GetPeakList();
    const CPELTPtr<VEXA::PELT::IData2D>& data = m_pSpectrum->GetData();
    if (!peaks || peaks->GetSize() == 0 || !data)
        return;
    const CPELTPtr<IData1D>& xData = data->GetXData();
    const CPELTPtr<IData1D>& yData = data->GetYData();
    if (!xData || !yData)
        return;
    const std::vector<double>& xs = xData->Vector();
    const std::vector<double>& ys = yData->Vector();
    if (xs.empty() || ys.empty())
        return;
    const std::unique_ptr<ITransformDI> tx(m_pTransformXY->CloneTransformX());
    const std::unique_ptr<ITransformDI> ty(m_pTransformXY->CloneTransformY());
    double lo = 0.0, hi = 0.0;
    tx->GetSourceRange(lo, hi);
    // The visible value range, one pixel wider on each side and held within the transform's source
    // range.
    const double xLeft = std::max(tx->invers(clip.left - 1), lo);
    const double xRight = std::min(tx->invers(clip.right + 1), hi);
    if (xs.front() > xRight || xs.back() < xLeft)
        return;
    const int last = static_cast<int>(xs.size()) - 1;
    int i0 = 0, i1 = last;
    // If a limit cannot be turned into an index, the search falls back to that end of the data.
    if (!xData->DataToIndex(xLeft, i0) || i0 < 0)
        i0 = 0;
    if (!xData->DataToIndex(xRight, i1) || i1 < 0)
        i1 = last;
    // Widened by one sample on the left and up to two on the right, so that a peak just touching
    // the edge of the view still counts.
    if (i0 > 0)
        --i0;
    for (int k = 0; k < 2 && i1 < last; ++k)
        ++i1;
    // The arrays may differ in length; an index below n is valid in both.
    const int n = static_cast<int>(std::min(xs.size(), ys.size()));
    if (i0 < 0 || i1 < 0 || i0 >= n || i1 >= n)
        return;

    gdi::CPen pen;
    gdi::CBrush brush;
    if (!m_drawObject.CreatePen(dc, pen) || !m_drawObject.CreateBrush(dc, brush))
        return;
    // Declared after the pen and brush, so it is destroyed before them, while they still exist.
    CDrawScope scope(dc, clip);
    scope.Select(&pen);
    scope.Select(&brush);

    const std::vector<POINT>& points = *m_pSpectrumPoints;
    if (points.empty())
        return;
    // Kept across peaks and only moved forward, so the whole list costs one pass over the points.
    // This is what makes the mass order necessary.
    auto p = points.begin();
    std::vector<POINT> outline;
    for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
        const CPELTPtr<IPeak>& peak = peaks->GetItem(i);
        if (m_bSelectedPeaksOnly) {
            const CPELTPtr<IValueMap> values(peak);
            bool selected = false;
            if (!values || !values->GetBoolValue(CPKPeakConstants::s_sSelected, selected) ||
                !selected)
                continue;
        }
        double mass = 0.0, start = 0.0, end = 0.0;
        if (!peak->GetMass(mass) || !peak->GetStartIndex(start) || !peak->GetEndIndex(end))
            continue;
        // Must come before the casts below: converting a NaN or an infinity to int is undefined.
        if (!std::isfinite(start) || !std::isfinite(end))
            continue;
        // Fractional bounds drop to the sample at or below: 10.7 and 14.2 become 10 and 14. The
        // peak must span at least one sample step, lie inside the data and touch the visible
        // indexes i0 to i1.
        const double sf = std::floor(start), ef = std::floor(end);
        if (!(sf >= 0.0 && ef < n && sf < ef && sf <= i1 && ef >= i0))
            continue;
        const int s = static_cast<int>(sf), e = static_cast<int>(ef);
        // Also drops a NaN mass, since both comparisons then fail.
        if (!(xs[s] <= mass && mass <= xs[e]))
            continue;
        const int ps = (*tx)(xs[s]), pe = (*tx)(xs[e]), pm = (*tx)(mass);
        if (std::abs(pe - ps) < 3)
            continue;
        // Stops at the first point at or right of the peak's mass; the stretch is then grown from
        // there to both sides.
        while (p != points.end() && p->x < pm)
            ++p;
        // The largest pixel y is the lowest place on the screen, hence the maximum here and in
        // both loops.
        int base = (*ty)(ys[s]);
        // The end iterator cannot be read, so the walk to the left then starts at the last point.
        auto a = p == points.end() ? points.end() - 1 : p;
        while (a != points.begin() && a->x > ps) {
            base = std::max(base, a->y);
            --a;
        }
        auto b = p;
        while (b != points.end() && b->x <= pe) {
            base = std::max(base, b->y);
            ++b;
        }
        // The range is empty when the first curve point already lies right of the peak's end; b -
        // 1 below needs at least one point.
        if (!(a < b))
            continue;
        outline.assign(a, b);
        // The curve runs left to right, then the base line returns right to left; the region
        // closes the last side itself.
        outline.push_back(POINT{(b - 1)->x, base});
        outline.push_back(POINT{a->x, base});
        gdi::CRgn region;
        if (region.CreatePolygonRgn(outline.data(), static_cast<int>(outline.size()),
                                    gdi::ALTERNATE))
            dc->PaintRgn(&region);
    }
}

// ---------------------------------------------------------------- legend

CDrawLegend::CDrawLegend(const CRect& rect, const std::vector<CInfo>& infos)
    : CDrawObject(rect), m_infos(infos) {}

CSize CDrawLegend::GetExtent(CDC* dc, int n) const {
    if (!dc)
        return CSize{0, 0};
    return dc->GetTextExtent(std::string(static_cast<size_t>(std::max(n, 0)), 'W'));
}

bool CDrawLegend::GetLegendEntryExtent(CDC* dc, CSize& size) const {
    if (!dc)
        return false;
    const CSize five = GetExtent(dc, 5);
    int width = 0, height = five.cy;
    for (const CInfo& info : m_infos) {
        const CSize text = dc->GetTextExtent(info.m_strText);
        width = std::max(width, text.cx);
        height = std::max(height, text.cy);
    }
    // The five "W" are used up in Draw: one before the line, two for the line, one between line
    // and text, one after the text.
    size = CSize{width + five.cx, height};
    return true;
}

bool CDrawLegend::GetCountOfRowsAndCols(CDC* dc, int& rows, int& columns) const {
    if (!dc || m_infos.empty())
        return false;
    CSize entry;
    if (!GetLegendEntryExtent(dc, entry))
        return false;
    const int count = static_cast<int>(m_infos.size());
    columns = entry.cx < 1 ? 1 : m_rect.Width() / entry.cx;
    // At least one column even if the rectangle is narrower than an entry, and no more than there
    // are entries. Width 300 with entries of 90 gives 3 columns, and 7 entries then need 3 rows.
    columns = std::clamp(columns, 1, count);
    rows = std::max(1, (count + columns - 1) / columns);
    return true;
}

void CDrawLegend::Draw(CDC* dc, const CRect& clip) const {
    if (!dc)
        return;
    gdi::CFont font;
    if (!m_fontInfo.Create(dc, &font))
        return;
    // Selected before any measuring, because the text extents depend on the font in the context.
    // Each way out below puts the old font back before the local one is destroyed.
    gdi::CFont* oldFont = dc->SelectObject(&font);
    int rows = 0, columns = 0;
    CSize entry;
    const bool laidOut = GetCountOfRowsAndCols(dc, rows, columns) &&
                         GetLegendEntryExtent(dc, entry) && rows >= 1 && columns >= 1 &&
                         entry.cx >= 1 && entry.cy >= 1;
    if (!laidOut) {
        if (oldFont)
            dc->SelectObject(oldFont);
        return;
    }
    {
        CDrawScope scope(dc, clip);
        const CSize w = GetExtent(dc, 1);
        const CSize ww = GetExtent(dc, 2);
        const int lineWidth = std::max(1, entry.cy / 4);
        for (size_t k = 0; k < m_infos.size(); ++k) {
            // Column by column: with 3 rows, entry 4 goes to column 1, row 1.
            const int column = static_cast<int>(k) / rows, row = static_cast<int>(k) % rows;
            // Starts half an entry below the top. The frame is rows + 1 entries high, which leaves
            // the other half below the last row.
            const CRect cell{m_rect.left + column * entry.cx,
                             m_rect.top + entry.cy / 2 + row * entry.cy,
                             m_rect.left + (column + 1) * entry.cx,
                             m_rect.top + entry.cy / 2 + (row + 1) * entry.cy};
            LOGPEN line = m_logPen;
            line.lopnColor = m_infos[k].m_crColor;
            line.lopnWidth = {lineWidth, lineWidth};
            gdi::CPen pen;
            pen.CreatePenIndirect(&line);
            gdi::CPen* old = dc->SelectObject(&pen);
            const int middle = (cell.top + cell.bottom) / 2;
            const int x0 = cell.left + w.cx;
            dc->MoveTo(x0, middle);
            // The old pen returns before this entry's pen goes out of scope.
            dc->LineTo(x0 + ww.cx, middle);
            if (old)
                dc->SelectObject(old);
            CRect text{x0 + ww.cx + w.cx, cell.top, cell.right - w.cx, cell.bottom};
            dc->DrawText(m_infos[k].m_strText, &text, gdi::DT_END_ELLIPSIS | gdi::DT_LEFT);
        }
    }
    if (oldFont)
        dc->SelectObject(oldFont);
    CDrawRectangle frame(
        CRect{m_rect.left, m_rect.top, m_rect.right, m_rect.top + (rows + 1) * entry.cy});
    frame.m_logPen.lopnColor = COLOR_BLACK;
    frame.m_logPen.lopnWidth = {1, 1};
    // A hollow brush, because the frame is drawn over the finished entries.
    frame.m_logBrush.lbStyle = gdi::BS_NULL;
    frame.Draw(dc, clip);
}

} // namespace VEXA::PEAKORA

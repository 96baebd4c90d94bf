/*
 * Marks the peaks of a spectrum with small ticks and mass labels placed just above the drawn
 * curve. Peak masses become pixel columns through the x transform, and the curve's height there
 * comes from the already computed screen points, so those points must match the current transform.
 * Layout measures, places and filters the labels; it serves both painting and callers that just
 * want the positions, and it needs the label font selected in the device context beforehand. The
 * label density chooses between ticks, labels that give way to each other, and labels that may
 * overlap.
 */
#include "app/Quantview/drawing/PeakLabel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/crt/Format.h"

namespace VEXA::PEAKORA {

namespace gdi = platform::gdi;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;

namespace {
// 13 becomes 14 and 14 stays 14. An even box width lets w / 2 split the box exactly around the
// peak's column.
int RoundUpEven(int v) {
    return v + (v & 1);
}
} // namespace

CDrawLabels::CDrawLabels(const CPELTPtr<VEXA::PELT::ISpectrum>& spectrum, ITransformXYPtr transform)
    : CDrawDataObject(CRect{}, std::move(transform)), m_pSpectrum(spectrum) {}

// The drawing methods rely on this check before they use the spectrum, its peak list and the
// transform without further tests.
bool CDrawLabels::CanDrawLabels() const {
    if (!m_pSpectrum || !m_pSpectrumPoints || m_pSpectrumPoints->empty() || !m_pTransformXY)
        return false;
    const CPELTPtr<IPeakList>& peaks = m_pSpectrum->GetPeakList();
    return peaks && peaks->GetSize() > 0;
}

// One fortieth of the plot height, held between 1 and 4 pixels: a height of 100 gives 2, 20 gives
// 1 and 400 gives 4. The absolute value makes the direction of the y range irrelevant.
int CDrawLabels::TickLength(const ITransformDI& ty) const {
    int bottom = 0, top = 0;
    ty.GetDestinationRange(bottom, top);
    return std::clamp(std::abs(bottom - top) / 40, 1, 4);
}

// Density 1 draws ticks and labels, 3 ticks alone, and other values labels alone, with 2 letting
// them overlap. Ticks come first, so an opaque label box can cover them.
void CDrawLabels::Draw(CDC* dc, const CRect& clip) const {
    if (!dc)
        return;
    if (m_nLabelDensity == 1 || m_nLabelDensity == 3)
        DrawTics(dc, clip);
    if (m_nLabelDensity != 3)
        DrawLabels(dc, clip);
}

// Finds the highest curve point, which is the smallest y, between two columns. The points must be
// sorted in the order of SortPointsAscX, or the binary searches fail. Returns false and leaves y
// unchanged if no point lies at or right of x0.
bool CDrawLabels::GetPixelYTopInRangeX(int x0, int x1, int& y) const {
    if (!m_pSpectrumPoints || m_pSpectrumPoints->empty())
        return false;
    const std::vector<POINT>& points = *m_pSpectrumPoints;
    auto a = std::lower_bound(points.begin(), points.end(), POINT{x0, 0}, SortPointsAscX);
    if (a == points.end())
        return false;
    auto b = std::upper_bound(a, points.end(), POINT{x1, 0}, SortPointsAscX);
    // If no point sits exactly at x0, the one before it is included, because the line enters the
    // range from there. With points at x = 10, 14 and 20 and the range 15 to 17, both searches
    // stop at 20 and this step makes 14 the point used.
    if (a != points.begin() && x0 < a->x)
        --a;
    if (b < a)
        return false;
    // Happens when the whole range lies left of the first point; that point is then used.
    if (b == a)
        b = a + 1;
    y = std::min_element(a, b, [](const POINT& p, const POINT& q) { return p.y < q.y; })->y;
    return true;
}

void CDrawLabels::DrawTics(CDC* dc, const CRect& clip) const {
    if (!CanDrawLabels())
        return;
    const std::unique_ptr<ITransformDI> tx(m_pTransformXY->CloneTransformX());
    const std::unique_ptr<ITransformDI> ty(m_pTransformXY->CloneTransformY());
    const int t = TickLength(*ty);
    gdi::CPen pen;
    if (!m_drawObject.CreatePen(dc, pen))
        return;
    // Declared after the pen, so it is destroyed first and the pen is still valid for as long as
    // the scope exists.
    CDrawScope scope(dc, clip);
    scope.Select(&pen);
    int lastX = -2147483647;
    const CPELTPtr<IPeakList>& peaks = m_pSpectrum->GetPeakList();
    for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
        double mass = 0.0;
        if (!peaks->GetItem(i)->GetMass(mass))
            mass = 0.0;
        const int px = (*tx)(mass);
        if (px < clip.left || px > clip.right || px == lastX)
            continue;
        // Remembered before the height lookup, so neighbouring peaks in the same column are tried
        // once.
        lastX = px;
        int y = 0;
        if (!GetPixelYTopInRangeX(px - 1, px + 1, y))
            continue;
        const int y0 = y - t;
        if (y0 < clip.top || y0 > clip.bottom)
            continue;
        // The tick keeps a gap of t above the curve and is t long: for y = 100 and t = 4 it runs
        // from 96 up towards 92.
        dc->MoveTo(px, y0);
        dc->LineTo(px, y0 - t);
    }
}

// Builds one box for each peak whose label meets the clip area, then decides visibility from the
// strongest to the weakest. Hidden labels stay in the result, so callers must check the visible
// flag.
std::vector<CDrawLabels::Label> CDrawLabels::Layout(CDC* dc, const CRect& clip,
                                                    const ITransformDI& tx, const ITransformDI& ty,
                                                    bool vertical) const {
    const int t = TickLength(ty);
    int xMin = 0, xMax = 0, yBottom = 0, yTop = 0;
    tx.GetDestinationRange(xMin, xMax);
    ty.GetDestinationRange(yBottom, yTop);
    const CRect area{xMin, yTop, xMax, yBottom};
    const bool overlapping = m_nLabelDensity == 2;

    const CPELTPtr<IPeakList>& peaks = m_pSpectrum->GetPeakList();
    std::vector<Label> labels;
    labels.reserve(peaks->GetSize());
    for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
        const CPELTPtr<IPeak>& peak = peaks->GetItem(i);
        double mass = 0.0, intensity = 0.0;
        if (!peak->GetMass(mass))
            mass = 0.0;
        if (!peak->GetIntensity(intensity))
            intensity = 0.0;
        const int px = tx(mass);
        if (px < clip.left || px > clip.right)
            continue;
        Label label;
        label.text = platform::crt::Format("%.*f", m_nMassPrecision, mass);
        gdi::CSize size = dc->GetTextExtent(label.text);
        // The text is measured as if it were horizontal, so for text turned by 90 degrees width
        // and height change places.
        if (vertical)
            std::swap(size.cx, size.cy);
        const int w = RoundUpEven(size.cx) + 2;
        const int h = RoundUpEven(size.cy) + 2;
        // The curve is searched across the full box width so that the box clears neighbouring
        // peaks too. Overlapping labels look just 3 pixels to each side and stay close to their
        // own peak.
        const int half = overlapping ? 3 : w / 2;
        int y = 0;
        if (!GetPixelYTopInRangeX(px - half, px + half, y))
            continue;
        // The box ends 2 pixels above the tick. For y = 200, t = 4 and a text of 31 by 13, the
        // tick ends at 192, the box is 34 by 16, its bottom is 190 and its top 174.
        label.rect.bottom = y - (2 * t + 2);
        label.rect.top = label.rect.bottom - h;
        label.rect.left = px - w / 2;
        label.rect.right = label.rect.left + w;
        if (!Meets(label.rect, clip))
            continue;
        label.intensity = intensity;
        label.visible = true;
        label.x = px;
        int yPeak = 0;
        // The upper end of this peak's own tick, where the leader line starts. It uses a narrower
        // range than the box, so a taller neighbour can lift the box without moving this point.
        label.yTop = (GetPixelYTopInRangeX(px - 2, px + 2, yPeak) ? yPeak : 0) - 2 * t;
        labels.push_back(std::move(label));
    }
    labels.shrink_to_fit();
    std::sort(labels.begin(), labels.end(), SortLabelDescIntensity);

    // The strongest label that fits is always shown; every further one only when its box
    // is free of all boxes shown before it.
    for (size_t k = 0; k < labels.size(); ++k) {
        Label& label = labels[k];
        if (!overlapping)
            for (size_t j = 0; j < k && label.visible; ++j)
                if (labels[j].visible && Meets(label.rect, labels[j].rect))
                    label.visible = false;
        const CRect inArea = Intersection(label.rect, area);
        // A label cut by the edge of the plot area is hidden. This is settled before the next
        // label is tested, so a label hidden here does not block weaker ones.
        if (!inArea.IsRectEmpty() && !(inArea == label.rect))
            label.visible = false;
    }
    return labels;
}

std::vector<CDrawLabels::Label> CDrawLabels::LayOutLabels(CDC* dc, const CRect& clip) const {
    if (!dc || !CanDrawLabels())
        return {};
    const std::unique_ptr<ITransformDI> tx(m_pTransformXY->CloneTransformX());
    const std::unique_ptr<ITransformDI> ty(m_pTransformXY->CloneTransformY());
    gdi::CFont font;
    if (!m_fontInfo.Create(dc, &font))
        return {};
    gdi::CFont* old = dc->SelectObject(&font);
    gdi::LOGFONT logFont;
    font.GetLogFont(&logFont);
    // The font must already be selected, since GetTextExtent measures with the current one. The
    // escapement counts tenths of a degree, so 900 is text running upwards.
    std::vector<Label> labels = Layout(dc, clip, *tx, *ty, logFont.lfEscapement == 900);
    // The old font has to be back in place before the local font is destroyed.
    if (old)
        dc->SelectObject(old);
    return labels;
}

void CDrawLabels::DrawLabels(CDC* dc, const CRect& clip) const {
    if (!CanDrawLabels())
        return;
    const std::unique_ptr<ITransformDI> tx(m_pTransformXY->CloneTransformX());
    const std::unique_ptr<ITransformDI> ty(m_pTransformXY->CloneTransformY());
    gdi::CPen pen;
    gdi::CBrush brush;
    gdi::CFont font;
    if (!m_drawObject.CreatePen(dc, pen) || !m_drawObject.CreateBrush(dc, brush) ||
        !m_fontInfo.Create(dc, &font))
        return;
    CDrawScope scope(dc, clip);
    scope.SaveTextState();
    scope.Select(&font);
    scope.Select(&pen);
    scope.Select(&brush);
    gdi::LOGFONT logFont;
    font.GetLogFont(&logFont);
    const bool vertical = logFont.lfEscapement == 900;
    // Text running upwards ends at the top of its box, so right alignment lets both directions use
    // the same reference point near the box's top left corner.
    dc->SetTextAlign((vertical ? gdi::TA_RIGHT : gdi::TA_LEFT) | gdi::TA_TOP);
    dc->SetTextColor(m_fontInfo.m_Color);
    dc->SetBkMode(gdi::TRANSPARENT);
    const bool overlapping = m_nLabelDensity == 2;

    for (const Label& label : Layout(dc, clip, *tx, *ty, vertical)) {
        if (!label.visible)
            continue;
        // The text starts two pixels into its box. It is clipped to the box itself: the box
        // is only two pixels wider than the text, so a box deflated by 2 on both sides
        // would cut off the last character.
        const CRect& box = label.rect;
        // The opaque flag fills the box with the background colour even though the background mode
        // is transparent, hiding the curve behind the text. Overlapping labels leave it out so as
        // not to erase each other.
        dc->ExtTextOut(box.left + 2, box.top + 2,
                       gdi::ETO_CLIPPED | (overlapping ? 0 : gdi::ETO_OPAQUE), &box, label.text);
        if (overlapping)
            continue;
        // The leader line joins the tick's end to the nearer horizontal edge of the box; for
        // horizontal text that edge is drawn as well. If the tick's end is level with the box,
        // there is no line.
        if (label.yTop < box.top) {
            dc->MoveTo(label.x, label.yTop);
            dc->LineTo(label.x, box.top + 1);
            if (!vertical) {
                dc->MoveTo(box.left + 1, box.top + 1);
                dc->LineTo(box.right - 1, box.top + 1);
            }
        } else if (label.yTop > box.bottom) {
            dc->MoveTo(label.x, label.yTop);
            dc->LineTo(label.x, box.bottom - 1);
            if (!vertical) {
                dc->MoveTo(box.left + 1, box.bottom - 1);
                dc->LineTo(box.right - 1, box.bottom - 1);
            }
        }
        // Nothing drawn later (a weaker label, a leader line) paints over this box.
        gdi::CRgn cut;
        cut.CreateRectRgnIndirect(&box);
        // Must follow this label's own text and leader line, which would otherwise be clipped
        // away. The device context keeps a copy of the region, so the local one may be destroyed.
        dc->SelectClipRgn(&cut, gdi::RGN_DIFF);
    }
}

} // namespace VEXA::PEAKORA

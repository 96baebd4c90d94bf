/*
 * Turns a displayed range into ticks, labels and a title along a horizontal line, and turns mouse
 * steps into a new range. Draw refuses ranges it cannot map, moves the origin to the scale's left
 * end and hands over to DrawLinear or DrawLog, which paint or, given a collect list, record tick
 * positions instead. Both use lengths that DeriveFromTicSize computes, so it has to run after a
 * change of m_nTicSize. The range is stored divided by the divider and multiplied back for the
 * host.
 */
#include "controls/scales/HScaleCtrl.h"

#include <cmath>

#include "controls/scales/ScaleHelper.h"

namespace scales {

using namespace platform::gdi;

CHScaleCtrl::CHScaleCtrl() {
    DeriveFromTicSize();
}

void CHScaleCtrl::DeriveFromTicSize() {
    m_nLabelTop = m_nTicSize;
    // Rounds 0.65 of the tick length to a whole pixel: a tick of 3 gives 2.45 and so 2, a tick of
    // 5 gives 3.75 and so 3.
    m_nMinorLength = Trunc(0.65 * m_nTicSize + 0.5);
}

void CHScaleCtrl::ResetCustom() {
    const Connections kept(*this);
    const CHorzScaleWnd strip = m_strip;
    const COLORREF back = m_clrBack, fore = m_clrFore;
    const LOGFONT font = m_font;
    *this = CHScaleCtrl();
    // The assignment above replaced the strip too. It must be back before Restore runs, because
    // Restore writes the reset shift and status flags into it.
    m_strip = strip;
    kept.Restore(*this);
    m_clrBack = back;
    m_clrFore = fore;
    m_font = font;
}

ControlRect CHScaleCtrl::StripRect(int cx, int) const {
    return {m_nLeftOffset, 0, cx - m_nRightOffset, kHorzStripHeight};
}

void CHScaleCtrl::SetDivider(double divider) {
    // A zero or non-finite divider would make every value infinite or NaN.
    if (!(divider != 0) || !std::isfinite(divider))
        return;
    // Both ends are converted while m_dDivider still holds the old value. A range of 0..100 at
    // divider 1 becomes 0..10 at divider 10, and the client still reads 100.
    m_dMin = m_dDivider * m_dMin / divider;
    m_dMax = m_dDivider * m_dMax / divider;
    m_dDivider = divider;
    Repaint();
}

void CHScaleCtrl::SetValues(double minValue, double maxValue) {
    m_dMin = minValue / m_dDivider;
    m_dMax = maxValue / m_dDivider;
    ShowStripForRange();
    Repaint();
}

void CHScaleCtrl::Initialize(int16_t leftOffset, int16_t rightOffset, bool logScale,
                             bool autoRedraw, const std::string& labelText, int16_t ticSize,
                             int16_t lineWidth) {
    m_nLeftOffset = leftOffset;
    m_nRightOffset = rightOffset;
    m_bLogScale = logScale;
    m_bAutoRedraw = autoRedraw;
    m_strLabelText = labelText;
    m_nLineWidth = lineWidth;
    // Last, because it repaints: by then the other fields, m_bAutoRedraw among them, hold their
    // new values. It also sets the modified flag, which the plain assignments above do not.
    SetTicSize(ticSize);
}

int16_t CHScaleCtrl::PrintTicSize(int16_t, int16_t dpiY) const {
    return static_cast<int16_t>(Trunc(dpiY * 40.0 / 1200.0));
}

double CHScaleCtrl::GetMajorTicDelta() {
    if (m_bLogScale)
        return -1.0;
    const int length = ScaleLength();
    if (std::fabs(m_dMax - m_dMin) < kZeroRange || length < 1)
        return 0.0;
    CScreenInfoDC dc;
    CFont font;
    font.CreateFontIndirect(&m_font);
    dc.SelectObject(&font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const double range = std::fabs(m_dMax - m_dMin);
    // Allows one tick per eight average characters, ten at most: 200 pixels at width 5 give 200 /
    // 40 = 5. DrawLinear uses the same formula, so change both together.
    const int maxTicks = std::min(10, length / std::max(1, 8 * tm.tmAveCharWidth));
    int decimals = 0, minors = 4;
    double step = CScaleHelper::CalcTicDelta(range, maxTicks, 3, &decimals, &minors);
    if (step < 0)
        return -1.0;
    return WidenForLabels(step, decimals, length / range, tm.tmAveCharWidth);
}

void CHScaleCtrl::Draw(CDC* dc, const CRect& rect, CFont* font, std::vector<int32_t>* collect) {
    if (m_dMin == m_dMax)
        return;
    const int left = rect.left + m_nLeftOffset;
    const int right = rect.right - m_nRightOffset;
    const int length = right - left;
    if (length <= 0)
        return;
    // Written as a negated >= so that a NaN range, for which every comparison is false, is refused
    // as well.
    if (!m_bLogScale && !(std::fabs(m_dMax - m_dMin) >= kZeroRange))
        return;
    if (m_bLogScale && (!(m_dMin > 0) || !(m_dMin < m_dMax) || !std::isfinite(m_dMax)))
        return;
    // RestoreDC below deselects own and pen before they go out of scope; a GDI object must not be
    // deleted while it is selected.
    const int saved = dc->SaveDC();
    CFont own;
    CPen pen;
    SetUp(dc, font, own, pen);
    // Makes x = 0 the left end of the scale, so collected positions do not include the left
    // offset.
    dc->OffsetWindowOrg(-left, -rect.top);
    if (m_bLogScale)
        DrawLog(dc, length, collect);
    else
        DrawLinear(dc, length, collect);
    dc->RestoreDC(saved);
}

void CHScaleCtrl::DrawLinear(CDC* dc, int length, std::vector<int32_t>* collect) {
    const int titleWidth = m_strLabelText.empty() ? 0 : dc->GetTextExtent(m_strLabelText).cx;
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    const double range = std::fabs(m_dMax - m_dMin);
    const bool reversed = m_dMax < m_dMin;
    const int maxTicks = std::min(10, length / std::max(1, 8 * tm.tmAveCharWidth));
    LinearTicks ticks;
    ticks.step = CScaleHelper::CalcTicDelta(range, maxTicks, 3, &ticks.decimals, &ticks.minorCount);
    if (ticks.step < 0)
        return; // nothing, not even the title
    double pixelsPerUnit = length / range;
    ticks.step = WidenForLabels(ticks.step, ticks.decimals, pixelsPerUnit, tm.tmAveCharWidth);
    // Uses the widened step, so it has to follow WidenForLabels. The start lies at or outside the
    // left end: a minimum of 13 with step 10 starts at 10; reversed from 100 with step 20, it
    // starts at 120.
    double first = std::floor(m_dMin / ticks.step) * ticks.step;
    if (reversed) {
        first += ticks.step;
        pixelsPerUnit = -pixelsPerUnit;
    }
    const auto pixel = [&](double v) { return RoundPixel((v - m_dMin) * pixelsPerUnit); };
    RunLinearTicks(
        first, m_dMin, m_dMax, ticks, reversed,
        [&](double v, const std::string& label) {
            const int x = pixel(v);
            if (collect) {
                collect->push_back(x);
                return;
            }
            dc->MoveTo(x, 0);
            dc->LineTo(x, m_nTicSize);
            // A label stops before the title; without a title it may reach into the right
            // offset (else the label at the right end would never show).
            const int labelWidth = dc->GetTextExtent(label).cx;
            // Labels are centred on x, hence half the width. With length 400, a title of 60 and a
            // label of 30, x = 324 fits (339 < 340) and 325 does not.
            const bool fits = titleWidth > 0 ? x + labelWidth / 2 < length - titleWidth
                                             : x + labelWidth / 2 <= length + m_nRightOffset;
            if (fits)
                dc->TextOut(x, m_nLabelTop, label);
        },
        [&](double v) {
            if (collect)
                return;
            const int x = pixel(v);
            dc->MoveTo(x, 0);
            dc->LineTo(x, m_nMinorLength);
        });
    if (!collect) {
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        dc->TextOut(length, m_nLabelTop, m_strLabelText);
    }
}

void CHScaleCtrl::DrawLog(CDC* dc, int length, std::vector<int32_t>* collect) {
    const int titleWidth = m_strLabelText.empty() ? 0 : dc->GetTextExtent(m_strLabelText).cx;
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    // Allows one label per one and a half text heights, ten at most: 100 pixels at height 13 give
    // 200 / 39 = 5. At 0 just the title is drawn.
    const int maxLabels = std::min(10, (2 * length) / std::max(1, 3 * tm.tmHeight));
    if (maxLabels > 0) {
        const double decades = std::log10(m_dMax) - std::log10(m_dMin);
        const double logMin = std::log10(m_dMin);
        const auto pixel = [&](double v) {
            // Equal ratios get equal distances: for 1..1000 over 300 pixels, 10 lands on 100.
            return RoundPixel((std::log10(v) - logMin) * length / decades);
        };
        int minorMode = 0;
        const int g = CScaleHelper::CalcLogTicDelta(decades, maxLabels, &minorMode);
        RunLogTicks(
            m_dMin, m_dMax, g, minorMode, collect != nullptr,
            [&](int k, double v) {
                const int x = pixel(v);
                if (collect) {
                    collect->push_back(x);
                    return;
                }
                dc->MoveTo(x, 0);
                dc->LineTo(x, m_nTicSize);
                const std::string exponent = std::to_string(k);
                if (x < length - dc->GetTextExtent(exponent).cx - titleWidth) {
                    // The "10" ends at x and sits a fifth of the text height lower, and the
                    // exponent starts at x, so the pair reads as a power with its tick at the
                    // joint.
                    dc->SetTextAlign(TA_RIGHT | TA_TOP);
                    dc->TextOut(x, m_nLabelTop + tm.tmHeight / 5, "10");
                    dc->SetTextAlign(TA_LEFT | TA_TOP);
                    dc->TextOut(x, m_nLabelTop, exponent);
                }
            },
            [&](double v) {
                const int x = pixel(v);
                dc->MoveTo(x, 0);
                dc->LineTo(x, m_nMinorLength);
            });
    }
    if (!collect) {
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        dc->TextOut(length, m_nLabelTop, m_strLabelText);
    }
}

// Passes the negated share of the length: dx = 20 on 200 pixels turns 0..100 into -10..90, so the
// value 50 moves from pixel 100 to 120.
void CHScaleCtrl::OnShiftScale(int dx) {
    const int length = ScaleLength();
    // A zero-length scale has no value per pixel: the range stays as it is. The value
    // under the pointer follows the pointer.
    if (length == 0 || !ShiftPair(m_dMin, m_dMax, -static_cast<double>(dx) / length, m_bLogScale))
        return;
    RangeChanged();
}

// Positions count from the scale's left end. Dragging from x0 = 100 to x = 50 doubles the span, so
// 0..100 becomes 0..200.
void CHScaleCtrl::OnMultScale(int x, int x0) {
    // The left end stays; the value that was at x0 moves to x.
    if (x == 0 || !StretchPair(m_dMin, m_dMax, static_cast<double>(x0) / x, m_bLogScale))
        return;
    RangeChanged();
}

} // namespace scales

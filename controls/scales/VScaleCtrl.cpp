/*
 * Draws a vertical axis with ticks, labels and titles, and turns drags into new ranges. Ranges are
 * stored divided by m_dDivider, so what is drawn is the displayed value and the getters multiply
 * back. Draw checks the range, prepares the device context and measures the font, then hands a
 * Geometry to DrawLinear or DrawLog, whose y is 0 at the bottom end and negative upwards. Given a
 * collect vector, the same walk records major tick positions instead of drawing, so reported and
 * painted ticks agree.
 */
#include "controls/scales/VScaleCtrl.h"

#include <cmath>

#include "controls/scales/ScaleHelper.h"

namespace scales {

using namespace platform::gdi;

struct CVScaleCtrl::Geometry {
    int left, right, length;
    TEXTMETRIC tm;
    int half;
};

CVScaleCtrl::CVScaleCtrl() {
    DeriveFromTicSize();
}

void CVScaleCtrl::DeriveFromTicSize() {
    // Adding 0.5 before truncating rounds: tick size 3 gives a minor length of 2 (from 2.45) and a
    // label offset of 5 (from 5.0). Both go stale if m_nTicSize changes without this call.
    m_nMinorLength = Trunc(0.65 * m_nTicSize + 0.5);
    m_nLabelOffset = Trunc(1.5 * m_nTicSize + 0.5);
}

void CVScaleCtrl::ResetCustom() {
    // The assignment below resets the whole object, so the connections and the strip are copied
    // out first and put back after it.
    const Connections kept(*this);
    const CVertScaleWnd strip = m_strip;
    *this = CVScaleCtrl();
    m_strip = strip;
    kept.Restore(*this);
}

ControlRect CVScaleCtrl::StripRect(int cx, int cy) const {
    const int left = m_bLeftSided ? cx - kVertStripWidth : 0;
    return {left, m_nTopOffset, left + kVertStripWidth, cy - m_nBottomOffset};
}

void CVScaleCtrl::SetLeftSided(bool v) {
    m_bLeftSided = v;
    m_bModified = true;
    m_strip.Move(StripRect(m_nClientWidth, m_nClientHeight));
}

void CVScaleCtrl::SetDivider(double divider) {
    if (!(divider != 0) || !std::isfinite(divider))
        return;
    // Stored value times old divider is the client's value, which must survive: 50000 stored under
    // divider 1 becomes 50 under 1000. m_dDivider may change only after this loop.
    for (double* v : {&m_dMin, &m_dMax, &m_dMinLog, &m_dMaxLog})
        *v = m_dDivider * *v / divider;
    m_dDivider = divider;
    m_bModified = true;
    Repaint();
}

void CVScaleCtrl::SetValues(double minValue, double maxValue, double minLogValue,
                            double maxLogValue) {
    m_dMin = minValue / m_dDivider;
    m_dMax = maxValue / m_dDivider;
    m_dMinLog = minLogValue / m_dDivider;
    m_dMaxLog = maxLogValue / m_dDivider;
    ShowStripForRange();
    Repaint();
}

void CVScaleCtrl::Initialize(int16_t bottomOffset, int16_t topOffset, bool logScale,
                             bool autoRedraw, const std::string& labelText,
                             const std::string& labelText1, int16_t ticSize, int16_t lineWidth) {
    m_nBottomOffset = bottomOffset;
    m_nTopOffset = topOffset;
    m_bLogScale = logScale;
    m_bAutoRedraw = autoRedraw;
    m_strLabelText = labelText;
    m_strLabelText1 = labelText1;
    m_nLineWidth = lineWidth;
    SetTicSize(ticSize);
}

int16_t CVScaleCtrl::PrintTicSize(int16_t dpiX, int16_t) const {
    return static_cast<int16_t>(Trunc(dpiX * 40.0 / 1200.0));
}

void CVScaleCtrl::Tick(CDC* dc, const Geometry& g, int y, int len) {
    // LineTo leaves out its end point, so a tick is len pixels long: with right 81 and len 3 it
    // fills logical x 78 to 80, which the shifted origin puts in columns 77 to 79.
    if (m_bLeftSided) {
        dc->MoveTo(g.right - len, y);
        dc->LineTo(g.right, y);
    } else {
        dc->MoveTo(g.left + len, y);
        dc->LineTo(g.left, y);
    }
}

void CVScaleCtrl::Draw(CDC* dc, const CRect& rect, CFont* font, std::vector<int32_t>* collect) {
    if (m_dMin == m_dMax)
        return;
    const int top = rect.top + m_nTopOffset;
    const int bottom = rect.bottom - m_nBottomOffset;
    Geometry g{rect.left, rect.right, bottom - top, {}, 0};
    if (g.length <= 0)
        return;
    // The negated comparisons also refuse NaN. Testing the difference catches two finite ends
    // whose distance overflows.
    if (m_bLogScale) {
        if (!(m_dMinLog > 0) || !(m_dMinLog < m_dMaxLog) || !std::isfinite(m_dMaxLog))
            return;
    } else if (!(m_dMin < m_dMax) || !std::isfinite(m_dMax - m_dMin)) {
        return;
    }
    const int saved = dc->SaveDC();
    // Destroyed at the end of the function, after RestoreDC has taken them out of the context; a
    // GDI object must not be deleted while selected.
    CFont own;
    CPen pen;
    SetUp(dc, font, own, pen);
    dc->SetTextAlign((m_bLeftSided ? TA_RIGHT : TA_LEFT) | TA_TOP);
    dc->OffsetWindowOrg(1, -bottom);
    dc->GetTextMetrics(&g.tm);
    // Middle between the digits' top (internal leading) and the baseline (height less descent);
    // the metrics are those of the font SetUp leaves selected.
    g.half = (g.tm.tmHeight + g.tm.tmInternalLeading - g.tm.tmDescent) / 2;
    if (m_bLogScale)
        DrawLog(dc, g, collect);
    else
        DrawLinear(dc, g, collect);
    dc->RestoreDC(saved);
}

void CVScaleCtrl::DrawTitles(CDC* dc, const Geometry& g) {
    const int x = m_bLeftSided ? g.right - m_nTicSize - 1 : g.left + m_nTicSize + 1;
    dc->TextOut(x, -g.length - g.tm.tmInternalLeading, m_strLabelText);
    dc->TextOut(x, -g.length - g.tm.tmInternalLeading + g.tm.tmHeight, m_strLabelText1);
}

void CVScaleCtrl::DrawLinear(CDC* dc, const Geometry& g, std::vector<int32_t>* collect) {
    const int h = g.tm.tmHeight, d = g.tm.tmDescent, il = g.tm.tmInternalLeading;
    double lo = m_dMin, hi = m_dMax;
    // log10(0) is minus infinity and loses to the other end; both cannot be 0, as Draw refuses
    // equal ends. 250000 gives e = 5 and an upper end of 2.5; below 10000 no power is split off.
    int e = Trunc(std::max(std::log10(std::fabs(lo)), std::log10(std::fabs(hi))));
    if (e >= 4) {
        const double scale = std::pow(10.0, e);
        lo /= scale;
        hi /= scale;
    } else {
        e = 0;
    }
    // At most one major tick per one and a half text heights: length 20 with height 13 allows 40 /
    // 39 = 1, length 19 none.
    const int maxTicks = std::min(6, (2 * g.length) / std::max(1, 3 * h));
    if (maxTicks <= 0) {
        if (!collect)
            DrawTitles(dc, g);
        return;
    }
    LinearTicks ticks;
    ticks.step = CScaleHelper::CalcTicDelta(hi - lo, maxTicks, m_dMax > 1000 ? 1 : 2,
                                            &ticks.decimals, &ticks.minorCount);
    if (ticks.step <= 0)
        return; // no titles either
    // Labels must stay below the titles and the power of ten. With length 300, height 13, descent
    // 3 and internal leading 2, both titles and a power bring 294 down to 266, so a tick at -300
    // keeps its line but loses its label.
    int limit = g.length - g.half;
    if (!m_strLabelText.empty())
        limit += d - h;
    if (!m_strLabelText1.empty())
        limit += d - h;
    if (e > 0)
        limit += 2 * d - h / 4 - h + il;
    const double pixelsPerUnit = g.length / (hi - lo);
    const auto pixel = [&](double v) { return -Trunc((v - lo) * pixelsPerUnit + 0.5); };
    const int labelX = m_bLeftSided ? g.right - m_nLabelOffset : g.left + m_nLabelOffset;
    RunLinearTicks(
        std::floor(lo / ticks.step) * ticks.step, lo, hi, ticks, false,
        [&](double v, const std::string& label) {
            const int y = pixel(v);
            if (collect) {
                collect->push_back(y);
                return;
            }
            Tick(dc, g, y, m_nTicSize);
            if (y > -limit)
                dc->TextOut(labelX, y - g.half, label);
        },
        [&](double v) {
            if (collect)
                return;
            Tick(dc, g, pixel(v), m_nMinorLength);
        });
    if (collect)
        return;
    if (e > 0) {
        int pos = g.length + il;
        if (!m_strLabelText.empty())
            pos += d - h;
        if (!m_strLabelText1.empty())
            pos -= d + h;
        const std::string digits = std::to_string(e);
        const UINT align = dc->GetTextAlign();
        // The digits stand a quarter of the text height above "x10". On the left side they come
        // first because their width decides where "x10" ends.
        if (m_bLeftSided) {
            dc->SetTextAlign(TA_RIGHT | TA_TOP);
            const int x = g.right - m_nTicSize - 1;
            dc->TextOut(x, -pos, digits);
            dc->TextOut(x - dc->GetTextExtent(digits).cx, h / 4 - pos, "x10");
        } else {
            dc->SetTextAlign(TA_LEFT | TA_TOP);
            const int x = g.left + m_nTicSize + 1;
            dc->TextOut(x, h / 4 - pos, "x10");
            dc->TextOut(x + dc->GetTextExtent("x10").cx, -pos, digits);
        }
        dc->SetTextAlign(align);
    }
    DrawTitles(dc, g);
}

void CVScaleCtrl::DrawLog(CDC* dc, const Geometry& g, std::vector<int32_t>* collect) {
    const int h = g.tm.tmHeight;
    const int maxLabels = std::min(10, (2 * g.length) / std::max(1, 3 * h));
    const double decades = std::log10(m_dMaxLog) - std::log10(m_dMinLog);
    int minorMode = 0;
    const int step =
        maxLabels > 0 ? CScaleHelper::CalcLogTicDelta(decades, maxLabels, &minorMode) : 0;
    if (step > 0) {
        int limit = g.length - h / 2;
        if (!m_strLabelText.empty())
            limit += g.tm.tmDescent - h;
        if (!m_strLabelText1.empty())
            limit += g.tm.tmExternalLeading - h;
        const double logMin = std::log10(m_dMinLog);
        const auto pixel = [&](double v) {
            return -Trunc((std::log10(v) - logMin) * g.length / decades + 0.5);
        };
        const int labelX = m_bLeftSided ? g.right - m_nLabelOffset : g.left + m_nLabelOffset;
        RunLogTicks(
            m_dMinLog, m_dMaxLog, step, minorMode, collect != nullptr,
            [&](int k, double v) {
                const int y = pixel(v);
                if (collect) {
                    collect->push_back(y);
                    return;
                }
                Tick(dc, g, y, m_nTicSize);
                if (y < -limit)
                    return;
                const std::string digits = std::to_string(k);
                if (m_bLeftSided) {
                    dc->TextOut(labelX, y - h / 2 - h / 5, digits);
                    dc->TextOut(labelX - dc->GetTextExtent(digits).cx, y - h / 2 + h / 5, "10");
                } else {
                    dc->TextOut(labelX, y - h / 2 + h / 5, "10");
                    dc->TextOut(labelX + dc->GetTextExtent("10").cx, y - h / 2 - h / 5, digits);
                }
            },
            [&](double v) { Tick(dc, g, pixel(v), m_nMinorLength); });
    }
    if (!collect)
        DrawTitles(dc, g);
}

void CVScaleCtrl::OnShiftScale(int dy) {
    const int length = ScaleLength();
    if (length == 0)
        return;
    // Both ranges move, whatever the log flag: dragging down raises the values, so the
    // value under the pointer follows it. A log pair at or below zero keeps its values
    // while the linear range still moves.
    const double fraction = static_cast<double>(dy) / length;
    // Worked out in copies and stored together, so a linear range that ShiftPair refuses leaves
    // the log range untouched as well.
    double minLog = m_dMinLog, maxLog = m_dMaxLog;
    ShiftPair(minLog, maxLog, fraction, true);
    double min = m_dMin, max = m_dMax;
    if (!ShiftPair(min, max, fraction, false))
        return;
    m_dMin = min;
    m_dMax = max;
    m_dMinLog = minLog;
    m_dMaxLog = maxLog;
    RangeChanged();
}

void CVScaleCtrl::OnMultScale(int y, int y0) {
    const int length = ScaleLength();
    // y counts from the top end, so length - y is the pointer's height above the bottom, and a
    // height of 0 has no factor. On length 300 a drag from 150 to 75 gives 150 / 225, and a range
    // of 0 to 90 becomes 0 to 60: the value 45 moves from half to three quarters of the height.
    if (length - y == 0)
        return;
    // The bottom end stays; the value at y0 moves to y.
    const double factor = static_cast<double>(length - y0) / (length - y);
    double maxLog = m_dMaxLog;
    StretchPair(m_dMinLog, maxLog, factor, true);
    double max = m_dMax;
    if (!StretchPair(m_dMin, max, factor, false))
        return;
    m_dMax = max;
    m_dMaxLog = maxLog;
    RangeChanged();
}

} // namespace scales

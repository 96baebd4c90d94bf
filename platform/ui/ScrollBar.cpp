/*
 * Puts a QScrollBar behind the window system's scroll-bar messages. A person's action goes from Qt
 * through the two connections in CreateWidget to Report, which sends it to the parent. Numbers set
 * by code go the other way, through Apply, which pushes the stored range, page and position into
 * the Qt bar. The stored position is the one that counts, and the dragging flag decides whether
 * Apply may move the thumb.
 */
#include "platform/ui/ScrollBar.h"

#include <QScrollBar>

#include <algorithm>

namespace platform::ui {

BOOL CScrollBar::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("ScrollBarControl", "", style | WS_CHILD, rect, parent, id);
}

QWidget* CScrollBar::CreateWidget(const CREATESTRUCT& cs, QWidget* parent) {
    auto* bar = new QScrollBar((cs.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    bar->setRange(0, 0);
    bar->setTracking(true);
    // Qt emits actionTriggered after moving sliderPosition but before taking it as the value, so
    // the slot can read the proposal and still cancel the step.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar](int action) {
        UINT code = SB_ENDSCROLL;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            break;
        default:
            return;
        }
        const int proposed = bar->sliderPosition();
        if (code == SB_THUMBTRACK) {
            // The thumb follows the mouse; the position stays the owner's business.
            m_bDragging = true;
            m_nTrackPos = proposed;
            Report(SB_THUMBTRACK, proposed);
            return;
        }
        // Undoing Qt's step first leaves the move to the owner: at position 10 with a page of 5, a
        // page down is reported as 15 while the bar stays at 10 until a handler sets it.
        bar->setSliderPosition(m_nPos);
        Report(code, proposed);
        Report(SB_ENDSCROLL, m_nPos);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this, bar] {
        if (!m_bDragging)
            return;
        // Cleared before the reports, because Apply leaves the thumb alone while the flag is set
        // and the parent's handler may set the position now.
        m_bDragging = false;
        Report(SB_THUMBPOSITION, m_nTrackPos);
        Report(SB_ENDSCROLL, m_nPos);
        bar->setSliderPosition(m_nPos);
    });
    return bar;
}

void CScrollBar::Report(UINT code, int position) {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    const UINT message = IsVertical() ? WM_VSCROLL : WM_HSCROLL;
    // The high word holds 16 bits, so position 70000 arrives as 4464; during a drag GetScrollInfo
    // with SIF_TRACKPOS gives the full number.
    parent->SendMessage(message, MAKEWPARAM(code, static_cast<unsigned>(position) & 0xFFFF),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

int CScrollBar::GetScrollLimit() const {
    // Page 0 counts as 1: a range of 0 to 99 ends at 99 without a page and at 90 with a page of
    // 10. A page larger than the range gives the minimum, which keeps the clamp in Apply valid.
    const int page = static_cast<int>(std::max<UINT>(m_nPage, 1));
    return std::max(m_nMin, m_nMax - page + 1);
}

void CScrollBar::Apply() {
    m_nPos = std::clamp(m_nPos, m_nMin, GetScrollLimit());
    auto* bar = qobject_cast<QScrollBar*>(GetQWidget());
    if (!bar)
        return;
    // Without the blocker, the moves below would come back through actionTriggered as if a person
    // had dragged the thumb.
    const QSignalBlocker quiet(bar);
    bar->setRange(m_nMin, GetScrollLimit());
    bar->setPageStep(static_cast<int>(std::max<UINT>(m_nPage, 1)));
    bar->setSingleStep(1);
    if (!m_bDragging)
        bar->setSliderPosition(m_nPos);
    const bool canScroll = GetScrollLimit() > m_nMin;
    if (m_bDisableNoScroll)
        bar->setEnabled(canScroll);
}

int CScrollBar::SetScrollInfo(const SCROLLINFO* info, BOOL) {
    if (!info)
        return m_nPos;
    if (info->fMask & SIF_RANGE) {
        m_nMin = info->nMin;
        m_nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE)
        m_nPage = info->nPage;
    if (info->fMask & SIF_POS)
        m_nPos = info->nPos;
    if (info->fMask & SIF_DISABLENOSCROLL)
        m_bDisableNoScroll = true;
    Apply();
    return m_nPos;
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
    if (!info)
        return FALSE;
    info->fMask = mask;
    if (mask & SIF_RANGE) {
        info->nMin = m_nMin;
        info->nMax = m_nMax;
    }
    if (mask & SIF_PAGE)
        info->nPage = m_nPage;
    if (mask & SIF_POS)
        info->nPos = m_nPos;
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = m_bDragging ? m_nTrackPos : m_nPos;
    return TRUE;
}

int CScrollBar::SetScrollPos(int pos, BOOL) {
    // Answers the position before the call, where SetScrollInfo answers the one after it.
    const int old = m_nPos;
    m_nPos = pos;
    Apply();
    return old;
}

int CScrollBar::GetScrollPos() const {
    return m_nPos;
}

void CScrollBar::SetScrollRange(int minimum, int maximum, BOOL) {
    m_nMin = minimum;
    m_nMax = std::max(minimum, maximum);
    Apply();
}

void CScrollBar::GetScrollRange(int* minimum, int* maximum) const {
    if (minimum)
        *minimum = m_nMin;
    if (maximum)
        *maximum = m_nMax;
}

} // namespace platform::ui

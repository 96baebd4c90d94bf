/*
 * Runs two modal loops inside one mouse click: one drags a list line to a new place, the other
 * follows a pressed rectangle until release. Each loop calls TrackerPass, which pumps messages;
 * input methods reached during a pass record a target, a hit code or an end flag, and the loop
 * tests these after the pass. A drag scrolls the list while it runs, but moves the line only once
 * its loop has ended. Both loops share one replaceable clock and one replaceable pass hook, held
 * for the whole process.
 */
#include "controls/listboxeditor/ListBoxTrackers.h"

#include "controls/listboxeditor/ListBoxEditor.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintDC.h"

#include <chrono>
#include <mutex>
#include <set>
#include <string>

namespace ui = platform::ui;

namespace VEXA::LISTBOXEDITOR {

namespace {

// The function object lives inside the function, so it is built at first use and does not depend
// on the order of static initialisation.
std::function<uint32_t()>& Clock() {
    static std::function<uint32_t()> clock;
    return clock;
}

std::function<void()>& PassHook() {
    static std::function<void()> hook;
    return hook;
}

// One pass of a tracker loop: what is pending is handled; without a test hook the loop
// waits a little for input instead of spinning.
void TrackerPass() {
    if (PassHook()) {
        ui::PumpMessages();
        PassHook()();
        return;
    }
    ui::PumpMessagesFor(5);
}

// The system's double-click rectangle.
constexpr int kDoubleClickCx = 4, kDoubleClickCy = 4;

} // namespace

void SetTrackerClock(std::function<uint32_t()> clock) {
    Clock() = std::move(clock);
}

uint32_t TrackerNow() {
    if (Clock())
        return Clock()();
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Elapsed times are
    // therefore taken by unsigned subtraction, which survives one wrap: 5 minus 0xFFFFFFFB gives
    // 10.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTrackerPassHook(std::function<void()> hook) {
    PassHook() = std::move(hook);
}

bool AfxRegisterNamedWndClass(const char* className, unsigned, ui::Cursor, ui::COLORREF, unsigned) {
    static std::mutex mutex;
    static std::set<std::string> names;
    std::lock_guard lock(mutex);
    return names.insert(className ? className : "").second;
}

// ---------------------------------------------------------------- drag tracker

QVSECListBoxDragWnd::QVSECListBoxDragWnd(ui::CListBox* list, bool excludeLast)
    : m_pList(list), m_bExcludeLast(excludeLast) {}

QVSECListBoxDragWnd::~QVSECListBoxDragWnd() {
    if (m_hWnd)
        DestroyWindow();
}

ui::BOOL QVSECListBoxDragWnd::SetScrollParameters(uint32_t initial, uint32_t minimum,
                                                  uint32_t decrement) {
    // The first test keeps the unsigned subtraction in the second from wrapping to a huge value
    // that would pass. 100, 80, 50 is refused because 20 is less than 50.
    if (initial < minimum || initial - minimum < decrement)
        return ui::FALSE;
    m_uInitialInterval = initial;
    m_uMinInterval = minimum;
    m_uDecrement = decrement;
    return ui::TRUE;
}

void QVSECListBoxDragWnd::Start(ui::CPoint start) {
    AfxRegisterNamedWndClass("SECListBoxDragWnd", 0, ui::Cursor::Arrow, 0xFFFFFF, 0);
    // The tracker's window is the insert bar: a grey line over the list, hidden until a
    // target is known. The list keeps the mouse, so its messages reach the tracker.
    CreateEx(0, "SECListBoxDragWnd", "", ui::WS_CHILD, ui::CRect{0, 0, 1, 1}, m_pList, 0);
    m_pList->SetCapture();
    // The source is the line selected at this moment, so the pressed line must be selected before
    // the drag starts.
    m_iSource = m_pList->GetCurSel();
    m_ptStart = start;
    m_uStartTime = m_uEndTime = TrackerNow();
    m_iTarget = -2;
    m_iBarY = -1;
    m_bTracking = true;
}

// Hides the bar while its window still exists and notes the end time, against which the drag delay
// is measured. Capture is released only if the list still holds it. Clearing m_bTracking ends the
// loop.
void QVSECListBoxDragWnd::Stop() {
    DrawBar(-1);
    m_uEndTime = TrackerNow();
    if (ui::CWnd::GetCapture() == m_pList)
        ui::CWnd::ReleaseCapture();
    DestroyWindow();
    m_bTracking = false;
}

bool QVSECListBoxDragWnd::PerformDragNDrop(ui::CPoint start, int& from, int& to) {
    const int sel = m_pList->GetCurSel();
    const int count = m_pList->GetCount();
    if (sel < 0 || (m_bExcludeLast && sel == count - 1))
        return false;
    Start(start);
    // The handle is copied because messages handled in the loop may destroy the list; IsWindow can
    // then be asked without going through m_pList.
    const ui::HWND list = m_pList->m_hWnd;
    while (m_bTracking && !m_bCancelled && ui::IsWindow(list)) {
        TrackerPass();
        if (m_iHitCode != 0)
            PollScroll(TrackerNow());
    }
    if (!ui::IsWindow(list))
        return false;
    // Escape leaves the loop with tracking still on, so Stop has to run here; after a button
    // release DragButtonUp has already called it.
    if (m_bTracking)
        Stop();
    // The time must exceed the delay, so a release after exactly 250 ms moves nothing.
    if (!m_bDragging || m_uEndTime - m_uStartTime <= m_uDelay || m_bCancelled ||
        m_iTarget == m_iSource || m_iTarget == -2)
        return false;

    const int top = m_pList->GetTopIndex();
    std::string text;
    m_pList->GetText(m_iSource, text);
    const uintptr_t data = m_pList->GetItemData(m_iSource);
    // Deleting the source shifts the later lines up by one, so a target after it is lowered:
    // source 0 and target 2 give 1.
    int dest = m_iTarget == -1 ? m_pList->GetCount() : m_iTarget;
    if (dest > m_iSource)
        --dest;
    m_pList->DeleteString(m_iSource);
    // After the last line means before the trailing blank when the list keeps one.
    if (m_iTarget == -1 && m_bExcludeLast)
        dest = std::max(m_pList->GetCount() - 1, 0);
    m_pList->InsertString(dest, text.c_str());
    m_pList->SetItemData(dest, data);
    m_pList->SetCurSel(dest);
    m_pList->SetTopIndex(top);
    from = m_iSource;
    to = dest;
    return true;
}

void QVSECListBoxDragWnd::DragButtonUp() {
    if (m_bTracking)
        Stop();
}

void QVSECListBoxDragWnd::DragKey(ui::UINT vk) {
    if (vk == ui::VK_ESCAPE)
        m_bCancelled = true;
}

void QVSECListBoxDragWnd::DragMouseMove(ui::CPoint point) {
    if (!m_bTracking)
        return;
    const uint32_t now = TrackerNow();
    if (!m_bDragging) {
        // Squared distances are compared, with 4 * 4 + 4 * 4 = 32 as the limit: an offset of (4,
        // 4) is not yet a drag, (5, 3) with 34 is. Once set, the flag stays set even if the cursor
        // returns.
        const int dx = point.x - m_ptStart.x, dy = point.y - m_ptStart.y;
        if (dx * dx + dy * dy > kDoubleClickCx * kDoubleClickCx + kDoubleClickCy * kDoubleClickCy)
            m_bDragging = true;
    }
    if (!m_bDragging)
        return;

    ui::BOOL outside = ui::TRUE;
    int line = m_pList->ItemFromPoint(point, outside);
    if (line >= 0 && !outside) {
        const int count = m_pList->GetCount();
        if (m_bExcludeLast && line == count - 1 && count > 1)
            line = count - 2;
        ui::CRect r;
        m_pList->GetItemRect(line, &r);
        int target, barY;
        if (point.y < r.top + r.Height() / 2) {
            target = line;
            barY = r.top + 1;
        } else {
            target = line + 1 < count ? line + 1 : -1;
            barY = r.bottom + 1;
        }
        m_iTarget = target;
        if (barY != m_iBarY)
            DrawBar(barY);
    }

    if (now - m_uStartTime > m_uDelay) {
        ui::CRect area;
        m_pList->GetItemAreaRect(&area);
        const int hit = GetRectangleHitCode(area, point);
        // Only the step from inside to outside resets the interval; moving about outside keeps the
        // shortened one.
        if (m_iHitCode == 0 && hit != 0)
            m_uCurInterval = m_uInitialInterval;
        m_iHitCode = hit;
    }
}

void QVSECListBoxDragWnd::PollScroll(uint32_t now) {
    if (now - m_uLastScroll <= m_uCurInterval)
        return;
    if (m_iHitCode & 2)
        ScrollUp();
    else if (m_iHitCode & 8)
        ScrollDown();
    m_uLastScroll = now;
    // The interval shrinks right after a scroll and stops at the minimum: 300, 250, 200, 150, 100,
    // 50. Comparing with the sum avoids an unsigned subtraction that could wrap.
    m_uCurInterval = m_uCurInterval > m_uMinInterval + m_uDecrement ? m_uCurInterval - m_uDecrement
                                                                    : m_uMinInterval;
}

void QVSECListBoxDragWnd::ScrollUp() {
    const int top = m_pList->GetTopIndex();
    if (top <= 0)
        return;
    m_pList->SetTopIndex(top - 1);
    m_iTarget = m_pList->GetTopIndex();
    ui::CRect r;
    m_pList->GetItemRect(m_iTarget, &r);
    DrawBar(r.top + 1);
}

void QVSECListBoxDragWnd::ScrollDown() {
    const int bottom = GetBottomIndex(m_pList);
    if (bottom < 0)
        return; // the last line already ends inside the list
    const int top = m_pList->GetTopIndex();
    ui::CRect before;
    m_pList->GetItemRect(bottom, &before);
    m_pList->SetTopIndex(top + 1);
    // The bar stays below the line that was the last fully visible one; a drop there
    // goes before that line until a move inside the list sets both again.
    m_iTarget = bottom;
    ui::CRect after;
    m_pList->GetItemRect(bottom, &after);
    DrawBar(after.bottom + 1);
}

void QVSECListBoxDragWnd::DrawBar(int y) {
    m_iBarY = y;
    if (!m_hWnd)
        return;
    if (y < 0) {
        ShowWindow(ui::SW_HIDE);
        return;
    }
    ui::CRect area;
    m_pList->GetItemAreaRect(&area);
    MoveWindow(2, y, std::max(area.right - 2, 1), 1);
    ShowWindow(ui::SW_SHOW);
}

void QVSECListBoxDragWnd::OnPaint() {
    ui::CPaintDC dc(this);
    ui::CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(r, kBarColour);
}

// ---------------------------------------------------------------- press tracker

QVSECFakeButton::QVSECFakeButton(ui::CWnd* owner, const ui::CRect& rect)
    : m_pOwner(owner), m_rect(rect) {}

bool QVSECFakeButton::Track() {
    const ui::HWND owner = m_pOwner->m_hWnd;
    m_pOwner->SetCapture();
    m_pOwner->InvalidateRect(&m_rect);
    while (!m_bDone && ui::IsWindow(owner))
        TrackerPass();
    if (!ui::IsWindow(owner))
        return false;
    if (ui::CWnd::GetCapture() == m_pOwner)
        ui::CWnd::ReleaseCapture();
    // The result is taken before the flag is cleared, so that the repaint shows the button
    // released.
    const bool inside = m_bPressedInside;
    m_bPressedInside = false;
    m_pOwner->InvalidateRect(&m_rect);
    return inside;
}

void QVSECFakeButton::MouseMove(ui::CPoint point) {
    const bool inside = m_rect.PtInRect(point) != 0;
    if (inside == m_bPressedInside)
        return;
    m_bPressedInside = inside;
    m_pOwner->InvalidateRect(&m_rect);
}

void QVSECFakeButton::ButtonUp(ui::CPoint point) {
    // The position is tested again because the release may come at a point that no move reported.
    m_bPressedInside = m_rect.PtInRect(point) != 0;
    m_bDone = true;
}

} // namespace VEXA::LISTBOXEDITOR

#pragma once
// The modal trackers of the list-box editor: the drag-and-drop tracker that moves a line
// with automatic scrolling, and the press tracker of a header button. Both run a message
// loop of their own inside one mouse click. Their time comes from one clock that tests
// replace, and each pass of their loops calls a hook through which tests feed input, so
// no test waits for real time.

#include "platform/ui/Controls.h"

#include <cstdint>
#include <functional>

namespace VEXA::LISTBOXEDITOR {

// Milliseconds of the trackers' clock; null restores the system's steady clock.
void SetTrackerClock(std::function<uint32_t()> clock);
uint32_t TrackerNow();
// Called once per pass of every tracker loop; null removes it. With a hook set the loops
// do not wait for input between passes.
void SetTrackerPassHook(std::function<void()> hook);

// Registers a window class name once (the framework's named classes); true when it was
// new. The layer's windows take their behaviour from their objects, so the name is a
// record only.
bool AfxRegisterNamedWndClass(const char* className, unsigned classStyle,
                              platform::ui::Cursor cursor, platform::ui::COLORREF brush,
                              unsigned icon);

// The drag tracker. Positions are in the list's item-area coordinates.
class QVSECListBoxDragWnd : public platform::ui::CWnd {
public:
    static constexpr uint32_t kDragDelay = 250;
    static constexpr platform::ui::COLORREF kBarColour = 0x808080;

    QVSECListBoxDragWnd(platform::ui::CListBox* list, bool excludeLast);
    ~QVSECListBoxDragWnd() override;

    // Runs the drag from a button press at start. True when a line moved: from is its
    // old index, to its new one (selected now).
    bool PerformDragNDrop(platform::ui::CPoint start, int& from, int& to);
    // New scroll timings; FALSE (kept) unless initial >= minimum and initial - minimum
    // >= decrement.
    platform::ui::BOOL SetScrollParameters(uint32_t initial, uint32_t minimum, uint32_t decrement);

    // The loop's input, as the list receives it while the drag runs.
    void DragMouseMove(platform::ui::CPoint point);
    void DragButtonUp();
    void DragKey(platform::ui::UINT vk);
    // One poll of the scroll timer at the given time.
    void PollScroll(uint32_t now);

    int GetSource() const { return m_iSource; }
    // -2 none, -1 after the last line.
    int GetTarget() const { return m_iTarget; }
    // Item-area y of the insert bar, -1 when none is drawn.
    int GetBarY() const { return m_iBarY; }
    bool IsDragging() const { return m_bDragging; }
    bool IsCancelled() const { return m_bCancelled; }
    int GetHitCode() const { return m_iHitCode; }
    uint32_t GetCurrentInterval() const { return m_uCurInterval; }

protected:
    void OnPaint() override;

private:
    void Start(platform::ui::CPoint start);
    void Stop();
    void DrawBar(int y);
    void ScrollUp();
    void ScrollDown();

    platform::ui::CListBox* m_pList;
    bool m_bExcludeLast;
    int m_iSource = -2;
    int m_iTarget = -2;
    int m_iBarY = -1;
    platform::ui::CPoint m_ptStart;
    uint32_t m_uStartTime = 0;
    uint32_t m_uEndTime = 0;
    bool m_bDragging = false;
    bool m_bCancelled = false;
    bool m_bTracking = false;
    uint32_t m_uDelay = kDragDelay;
    uint32_t m_uInitialInterval = 300;
    uint32_t m_uMinInterval = 50;
    uint32_t m_uDecrement = 50;
    uint32_t m_uCurInterval = 0;
    uint32_t m_uLastScroll = 0;
    int m_iHitCode = 0;
};

// The press tracker of a header button: shows the pressed image while the cursor is over
// the button and carries the action out only when the button is released over it.
// Positions are in the owner's client coordinates.
class QVSECFakeButton {
public:
    QVSECFakeButton(platform::ui::CWnd* owner, const platform::ui::CRect& rect);
    // Runs until the button is released; true when that happened inside the rectangle.
    bool Track();
    void MouseMove(platform::ui::CPoint point);
    void ButtonUp(platform::ui::CPoint point);
    bool IsPressedInside() const { return m_bPressedInside; }
    const platform::ui::CRect& GetRect() const { return m_rect; }

private:
    platform::ui::CWnd* m_pOwner;
    platform::ui::CRect m_rect;
    bool m_bPressedInside = true;
    bool m_bDone = false;
};

} // namespace VEXA::LISTBOXEDITOR

#pragma once
// What the data-window tests share: the tip's timers driven by hand (no test waits for a
// delay to pass), a status bar that remembers its texts as the main frame shows them, and
// mouse and key input sent to a window's widget as the toolkit delivers it.
#include "app/Quantview/views/DataWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <map>
#include <string>
#include <utility>

namespace VEXA::PEAKORA::windowtest {

// Tip timers that run out only when a test says so.
class ManualTipTimer : public ITipTimer {
public:
    ManualTipTimer() { CDataTip::SetTimerSource(this); }
    ~ManualTipTimer() override { CDataTip::SetTimerSource(nullptr); }
    ManualTipTimer(const ManualTipTimer&) = delete;
    ManualTipTimer& operator=(const ManualTipTimer&) = delete;

    void Start(CDataTip* tip, int id, int milliseconds) override {
        m_pending[{tip, id}] = milliseconds;
    }
    void Stop(CDataTip* tip, int id) override { m_pending.erase({tip, id}); }
    // The delay the timer was started with; -1 when it is not running.
    int Pending(const CDataTip& tip, int id) const {
        const auto it = m_pending.find({const_cast<CDataTip*>(&tip), id});
        return it == m_pending.end() ? -1 : it->second;
    }
    // Runs the timer out; false when it was not running.
    bool Fire(const CDataTip& tip, int id) {
        auto* t = const_cast<CDataTip*>(&tip);
        if (!m_pending.erase({t, id}))
            return false;
        t->OnTipTimer(id);
        return true;
    }

private:
    std::map<std::pair<CDataTip*, int>, int> m_pending;
};

// The status bar as the main frame keeps it: "x = ..." and "y = ..." texts.
struct RememberingStatusBar : IDataWindowFrame {
    void SetStatusBarValues(double x, double y, int precision) override {
        xText = StatusBarXText(x, precision);
        yText = StatusBarYText(y);
        shown = true;
    }
    void ClearStatusBarValues() override { shown = false; }
    void SetStatusBarCursorMode(const std::string& text) override { mode = text; }
    void SetMessageText(const std::string& text) override { message = text; }
    void GetStatusBarValues(std::string& x, std::string& y) const override {
        x = xText;
        y = yText;
    }
    std::string xText, yText, mode, message;
    bool shown = false;
};

// Input to one window's widget, with the modifier keys a test holds.
class Input {
public:
    explicit Input(platform::ui::CWnd& window) : m_window(window) {}
    QWidget* Widget() const { return m_window.GetQWidget(); }
    void Mouse(QEvent::Type type, CPoint p, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons held = Qt::NoButton) {
        const QPointF local(p.x, p.y);
        QMouseEvent event(type, local, Widget()->mapToGlobal(local), button, held, m_modifiers);
        QApplication::sendEvent(Widget(), &event);
    }
    void Move(CPoint p, Qt::MouseButtons held = Qt::NoButton) {
        Mouse(QEvent::MouseMove, p, Qt::NoButton, held);
    }
    void Click(CPoint p) {
        Move(p);
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    void Key(Qt::Key key, bool down) {
        const Qt::KeyboardModifier flag =
            key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::ControlModifier;
        if (down)
            m_modifiers |= flag;
        else
            m_modifiers &= ~flag;
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, m_modifiers);
        QApplication::sendEvent(Widget(), &event);
    }
    Qt::KeyboardModifiers m_modifiers;

private:
    platform::ui::CWnd& m_window;
};

} // namespace VEXA::PEAKORA::windowtest

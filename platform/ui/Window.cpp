/*
 * Gives Win32-style window objects a life on top of Qt widgets: Qt events become messages, and
 * messages reach handlers, command tables and default processing. A window gets its widget, its
 * handle and an event filter in CreateEx. The filter hands events to Dispatch, which calls a
 * replaced window procedure or WindowProc; that tries OnWndMsg and then DefWindowProc. A stack of
 * messages in progress records whether a handler fell back to the default, and that decides
 * whether Qt goes on with the event. Handles are looked up again after code that may destroy a
 * window, because the handle table tells which objects still exist.
 */
#include "platform/ui/Window.h"
#include "platform/ui/CursorPos.h"

#include "platform/ui/Application.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PaintDC.h"
#include "platform/ui/TopLevelWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimerEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <unordered_map>

namespace platform::ui {

using detail::Q;
using detail::S;

// ---------------------------------------------------------------- command targets

void CCmdTarget::AddCommandEntry(UINT first, UINT last, int code,
                                 std::function<bool(UINT, void*)> fn) {
    // Entries stay in the order they were added, and OnCmdMsg takes the first one that matches, so
    // an earlier entry hides a later one with the same code and an overlapping id range.
    commands_.push_back({first, last, code, std::move(fn)});
}

void CCmdTarget::AddNotifyEntry(int code, UINT id, std::function<void(NMHDR*, LRESULT*)> fn) {
    notifies_.push_back({code, id, std::move(fn)});
}

// Looks for the first entry whose code is equal and whose id range, both ends included, holds nID.
// With pHandlerInfo set this is only a question: the entry is reported and no handler runs. The
// handler's own return value is not looked at; a match alone counts as handled.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    for (const auto& e : commands_) {
        if (e.code != nCode || nID < e.first || nID > e.last)
            continue;
        if (pHandlerInfo) {
            // Points into commands_, so the pointer holds only until another entry is added to
            // this target.
            pHandlerInfo->entry = &e;
            return TRUE;
        }
        if (nCode == CN_UPDATE_COMMAND_UI) {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            // Cleared before the call, so that an update handler has to set it itself to pass the
            // item on to the next matching entry.
            ui->m_bContinueRouting = FALSE;
            e.fn(nID, pExtra);
            // If each matching handler asks to go on, the loop runs out and the result is FALSE,
            // as if there had been no handler.
            if (ui->m_bContinueRouting)
                continue;
            return TRUE;
        }
        e.fn(nID, pExtra);
        return TRUE;
    }
    return FALSE;
}

// Both the code and the sender's id must match exactly; unlike commands there are no ranges. The
// first match ends the search, and the handler writes its answer through result.
bool CCmdTarget::DispatchNotify(NMHDR* header, LRESULT* result) {
    for (const auto& e : notifies_) {
        if (e.code == header->code && e.id == header->idFrom) {
            e.fn(header, result);
            return true;
        }
    }
    return false;
}

void CCmdUI::Enable(BOOL bOn) {
    // Set even when there is neither a menu nor a control to change, because DoUpdate reads it to
    // learn whether an update handler decided the state.
    m_bEnableChanged = TRUE;
    if (m_pMenu)
        m_pMenu->EnableMenuItem(m_nID, MF_BYCOMMAND | (bOn ? MF_ENABLED : MF_GRAYED));
    else if (m_pOther)
        m_pOther->EnableWindow(bOn);
}

// A menu item knows just checked or unchecked, so any nonzero value checks it. A control receives
// the number unchanged, so a value of 2 arrives as 2.
void CCmdUI::SetCheck(int nCheck) {
    if (m_pMenu)
        m_pMenu->CheckMenuItem(m_nID, MF_BYCOMMAND | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    else if (m_pOther)
        m_pOther->SendMessage(0x00F1 /* BM_SETCHECK */, static_cast<WPARAM>(nCheck), 0);
}

void CCmdUI::SetText(const char* text) {
    if (m_pMenu)
        m_pMenu->ModifyMenuText(m_nID, text ? text : "");
    else if (m_pOther)
        m_pOther->SetWindowText(text);
}

// Works in two steps. The update handler is asked first; if it did not call Enable and
// bDisableIfNoHandler is set, the item is enabled exactly when the target has a command handler
// for the id. With that flag the result is TRUE once the second step has run, even if nothing was
// found.
BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler) {
    if (!pTarget)
        return FALSE;
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHandler && !m_bEnableChanged) {
        // Passing this structure turns the second OnCmdMsg call into a mere lookup. With a null
        // pointer there the command itself would run while its menu item is being refreshed.
        AFX_CMDHANDLERINFO info;
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
        handled = TRUE;
    }
    return handled;
}

// ---------------------------------------------------------------- handles and state

namespace {

// Guards g_windows and g_nextHandle, since handles are resolved from other threads as well. It is
// not recursive: calling FromHandle while holding it would deadlock.
std::mutex g_handleMutex;
// The table of living windows. It does not own the objects; an entry goes in DropHandle and is
// pointed at another object when a control is subclassed.
std::unordered_map<HWND, CWnd*> g_windows;
// Counts up by 4 and is not wound back when a window goes: 0x10010, 0x10014, 0x10018 and so on. A
// stale handle therefore finds nothing instead of a newer window.
uintptr_t g_nextHandle = 0x10010;
std::unordered_map<const QWidget*, CWnd*> g_byWidget; // window thread only
HWND g_clipCursor = nullptr;                          // the window confining the mouse
QRect g_paintRect;                                    // client area of the WM_PAINT being handled
// GetUpdateRect gives a rectangle only while this is set; g_paintRect alone would still look valid
// after painting.
bool g_painting = false;
// Kept as a handle rather than a pointer, so that GetCapture yields null once the window is gone.
HWND g_capture = nullptr;

// One message being handled. It lives on the stack of Dispatch, and DefWindowProc sets
// defaultCalled in it when the handler falls back to the default.
struct MessageState {
    MSG msg;
    bool fromToolkit = false;
    bool defaultCalled = false;
};
// Messages nest when a handler sends another one, so this is used as a stack with the innermost
// message last.
std::vector<MessageState*> g_current; // window thread only

HWND NewHandle(CWnd* wnd) {
    std::lock_guard lock(g_handleMutex);
    HWND h = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    g_windows[h] = wnd;
    return h;
}

// Declared ahead because DropHandle needs it before its definition.
std::map<HWND, WNDPROC>& ReplacedProcs();

// Clears what refers to the handle before the handle itself goes. The lock is taken just for the
// last step, so the calls above run without holding the mutex.
void DropHandle(HWND h) {
    if (g_clipCursor == h)
        g_clipCursor = nullptr;
    ReplacedProcs().erase(h);
    WithdrawTopLevelWindow(h);
    std::lock_guard lock(g_handleMutex);
    g_windows.erase(h);
}

// Replaced window procedures by window (main thread only, like the windows).
std::map<HWND, WNDPROC>& ReplacedProcs() {
    static std::map<HWND, WNDPROC> procs;
    return procs;
}

// Stands for the ordinary handling of a window. GetWindowProc returns it when nothing was
// replaced, so a replacement procedure can pass messages on through CallWindowProc and reach
// WindowProc. A handle that no longer resolves gives 0.
LRESULT OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    return wnd ? wnd->WindowProc(message, wParam, lParam) : 0;
}

// Runs one message with its state on top of g_current. The handler may delete wnd, so nothing
// after the call touches it; the default flag is read from the local state instead.
LRESULT Dispatch(CWnd* wnd, const MSG& msg, bool fromToolkit, bool* defaultCalled) {
    MessageState state{msg, fromToolkit, false};
    g_current.push_back(&state);
    LRESULT r = 0;
    try {
        const auto& procs = ReplacedProcs();
        // Most windows keep their own procedure, so the search is skipped while no procedure at
        // all has been replaced.
        const auto replaced = procs.empty() ? procs.end() : procs.find(msg.hwnd);
        if (replaced != procs.end())
            r = replaced->second(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        else
            r = wnd->WindowProc(msg.message, msg.wParam, msg.lParam);
    } catch (...) {
        // The entry must come off before the exception travels on, otherwise g_current would keep
        // a pointer into a stack frame that no longer exists.
        g_current.pop_back();
        throw;
    }
    g_current.pop_back();
    if (defaultCalled)
        *defaultCalled = state.defaultCalled;
    return r;
}

// Builds the key and button bits of a mouse message. A left press with Shift held gives MK_LBUTTON
// | MK_SHIFT.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    UINT f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

UINT VirtualKey(int key) {
    // Qt gives letters and digits their upper-case ASCII codes, and these are also their
    // virtual-key codes: A is 0x41 in both, so no table is needed.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<UINT>(key);
    // Both numberings run on without gaps, so an offset is enough: F3 lies 2 past F1 and becomes
    // VK_F1 + 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. It is the same physical key, so it maps to VK_TAB
    // too and the Shift state has to be read separately.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Plus:
        return 0xBB;
    case Qt::Key_Minus:
        return 0xBD;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Period:
        return 0xBE;
    default:
        // Zero means there is no matching code: eventFilter then sends no key message, though the
        // key's text may still arrive as WM_CHAR.
        return 0;
    }
}

// Packs x into the low and y into the high 16 bits. Negative values survive because the receiving
// side reads them back as signed words.
LPARAM PointParam(const QPoint& p) {
    return MAKELPARAM(p.x(), p.y());
}

// Where the client area of a window starts inside its widget.
QPoint ClientOrigin(const QWidget* w) {
    const QMargins m = detail::NonClient(w);
    return QPoint(m.left(), m.top());
}

// Where the client area of a child's parent starts: child positions are client
// coordinates of the parent.
QPoint ParentOrigin(const QWidget* w) {
    // A top-level window has no parent client area, so its origin is (0, 0) and its position stays
    // in screen coordinates.
    return w && !w->isWindow() && w->parentWidget() ? ClientOrigin(w->parentWidget()) : QPoint();
}

// What is left inside the margins, with 0 as the floor for a widget smaller than its own frame. A
// 200 x 100 widget with margins of 2 left, 24 top, 2 right and 2 bottom has a client area of 196 x
// 74.
QSize ClientSize(const QWidget* w) {
    const QMargins m = detail::NonClient(w);
    return QSize(std::max(w->width() - m.left() - m.right(), 0),
                 std::max(w->height() - m.top() - m.bottom(), 0));
}

Qt::CursorShape Shape(Cursor c) {
    switch (c) {
    case Cursor::Wait:
        return Qt::WaitCursor;
    case Cursor::Hand:
        return Qt::PointingHandCursor;
    case Cursor::Cross:
        return Qt::CrossCursor;
    case Cursor::IBeam:
        return Qt::IBeamCursor;
    case Cursor::SizeWE:
        return Qt::SizeHorCursor;
    case Cursor::SizeNS:
        return Qt::SizeVerCursor;
    case Cursor::SizeAll:
        return Qt::SizeAllCursor;
    case Cursor::No:
        return Qt::ForbiddenCursor;
    case Cursor::AppStarting:
        return Qt::BusyCursor;
    case Cursor::Arrow:
        // Leaves the switch, so the arrow and any value outside the enumeration share the return
        // below.
        break;
    }
    return Qt::ArrowCursor;
}

// The widget of a generic window: paints through WM_PAINT and carries the window's own
// scroll bars.
class WndWidget : public QWidget {
public:
    using QWidget::QWidget;
    // Indexed by SB_HORZ and SB_VERT. An entry stays null when the window was created without that
    // scroll style.
    QScrollBar* bars[2] = {nullptr, nullptr};

    // With both bars present each gives up the corner. In a 200 x 100 widget the horizontal bar
    // lies at (0, 84) and is 184 wide, and the vertical one lies at (184, 0) and is 84 high.
    void PlaceBars() {
        const int extent = 16;
        if (bars[SB_HORZ])
            bars[SB_HORZ]->setGeometry(0, height() - extent, width() - (bars[SB_VERT] ? extent : 0),
                                       extent);
        if (bars[SB_VERT])
            bars[SB_VERT]->setGeometry(width() - extent, 0, extent,
                                       height() - (bars[SB_HORZ] ? extent : 0));
    }

protected:
    // eventFilter sees the resize first and sends WM_SIZE, but it lets the event through, and so
    // the bars still get placed here.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        PlaceBars();
    }
};

} // namespace

// The toolkit side of a window: turns the widget's events into messages and carries
// its timers.
class WindowBridge : public QObject {
public:
    // The bridge has no toolkit parent and must end itself: Detach or WidgetGone schedules its
    // deletion. The connection to destroyed covers the case where the widget goes first, for
    // example together with its parent widget.
    WindowBridge(CWnd* wnd, QWidget* widget) : QObject(nullptr), wnd_(wnd), widget_(widget) {
        widget->installEventFilter(this);
        // A list box's clicks land on its item area: they are the list box's own mouse
        // messages, in item-area coordinates, so that a subclass sees and may eat them.
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            viewport_ = list->viewport();
            viewport_->installEventFilter(this);
        }
        QObject::connect(widget, &QObject::destroyed, this, [this] { WidgetGone(); });
    }

    // Starts a toolkit timer and remembers which window timer it stands for. SetTimer(5, 0)
    // becomes a 1 ms timer; if the toolkit numbers it 12, ids_[12] is 5 and WM_TIMER carries 5.
    int Start(uintptr_t id, UINT ms) {
        int t = startTimer(static_cast<int>(std::max<UINT>(ms, 1)), Qt::PreciseTimer);
        ids_[t] = id;
        return t;
    }
    void Stop(int t) {
        killTimer(t);
        ids_.erase(t);
    }
    // Cuts the link to the window at once. The bridge itself is deleted later, and events that
    // reach it until then are ignored because wnd_ is null.
    void Forget() { wnd_ = nullptr; }
    // The last move once more (a cursor set to where it is).
    void RepeatMove() {
        // The far negative value marks that no move has been seen yet, or none since a reported
        // mouse leave, so there is nothing to repeat.
        if (!wnd_ || lastMove_.x() <= -100000)
            return;
        // Goes straight to Input, because the MouseMove case of eventFilter drops a move to an
        // unchanged position.
        Input(WM_MOUSEMOVE, lastMoveFlags_, PointParam(lastMove_));
    }

protected:
    // Timer messages pass PreTranslate like input does. A timer stopped in the meantime is missing
    // from ids_ and is ignored.
    void timerEvent(QTimerEvent* e) override {
        auto it = ids_.find(e->timerId());
        if (it == ids_.end() || !wnd_)
            return;
        detail::MarkMessage();
        MSG msg{wnd_->m_hWnd, WM_TIMER, it->second, 0};
        if (detail::PreTranslate(msg))
            return;
        // Looked up by handle after PreTranslate instead of using wnd_, so that a window destroyed
        // in between is simply skipped.
        CWnd* w = CWnd::FromHandle(msg.hwnd);
        if (w)
            Dispatch(w, msg, false, nullptr);
    }

    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    // Runs when the toolkit has destroyed the widget on its own. The widget pointer serves only as
    // a map key here and must not be used otherwise. The window gets no WM_DESTROY or WM_NCDESTROY
    // on this path, just PostNcDestroy.
    void WidgetGone() {
        if (!wnd_)
            return;
        CWnd* w = wnd_;
        wnd_ = nullptr;
        w->widget_ = nullptr;
        // Cleared before PostNcDestroy, which may delete the window object: its destructor then
        // finds no bridge to dispose of, and deleteLater below still has a living object to work
        // on.
        w->bridge_ = nullptr;
        g_byWidget.erase(widget_);
        if (w->m_hWnd) {
            // The toolkit destroyed the widget (its parent went): the window is gone.
            HWND h = w->m_hWnd;
            w->m_hWnd = nullptr;
            DropHandle(h);
            w->PostNcDestroy();
        }
        deleteLater();
    }

    // Sends one input message past PreTranslate and then to the window. The result is the answer
    // of the event filter: true keeps the event from the widget, because it was translated away,
    // the window is gone, or the handler did not use the default.
    bool Input(UINT message, WPARAM wp, LPARAM lp) {
        detail::MarkMessage();
        MSG msg{wnd_->m_hWnd, message, wp, lp};
        if (detail::PreTranslate(msg))
            return true;
        CWnd* w = CWnd::FromHandle(msg.hwnd);
        if (!w)
            return true;
        return detail::DispatchFromToolkit(w, msg.message, msg.wParam, msg.lParam);
    }

    // Null once the window has let go of the bridge or the widget is gone; timer, filter and
    // repeat code check it before use.
    CWnd* wnd_;
    QWidget* widget_;
    // The item area of a list box, null for any other widget. Being a QPointer it also turns null
    // if the list box discards that area.
    QPointer<QWidget> viewport_;
    // Toolkit timer number to the window's own timer id, the reverse of the window's timers_.
    std::map<int, uintptr_t> ids_;
    QPoint lastMove_{-100000, -100000};
    UINT lastMoveFlags_ = 0;

    // The mouse position in client coordinates: a list box's are those of its item area,
    // whether the event came to the item area or to the list box (while it holds the capture).
    QPoint MousePoint(QObject* obj, const QMouseEvent* me) const {
        // For an ordinary window the client origin is taken off: with an origin of (2, 24), a
        // press at (10, 30) in the widget becomes (8, 6).
        const QPoint p = me->position().toPoint();
        if (!viewport_)
            return p - ClientOrigin(widget_);
        return obj == viewport_.data() ? p : viewport_->mapFrom(widget_, p);
    }

    // A position held inside the client area while this window confines the mouse.
    QPoint Confined(QPoint p) const {
        if (!g_clipCursor || wnd_->m_hWnd != g_clipCursor)
            return p;
        const QSize client = ClientSize(widget_);
        // The last pixel inside is one less than the size. In a 100 x 50 client area (120, -3)
        // becomes (99, 0). The inner max keeps the upper bound from falling below 0 for an empty
        // area, which std::clamp does not allow.
        return QPoint(std::clamp(p.x(), 0, std::max(client.width() - 1, 0)),
                      std::clamp(p.y(), 0, std::max(client.height() - 1, 0)));
    }
};

// Returning true ends the event here; false lets the widget process it as well. Input events go
// through Input and hence PreTranslate, while size, move, paint, show and close are dispatched
// directly.
bool WindowBridge::eventFilter(QObject* obj, QEvent* ev) {
    if (!wnd_ || !wnd_->m_hWnd)
        return false;
    if (obj != widget_) {
        if (obj != viewport_.data())
            return false;
        // From a list box's item area only button and move events are taken; the rest, such as its
        // painting, stays with the toolkit.
        const QEvent::Type t = ev->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
            t != QEvent::MouseButtonDblClick && t != QEvent::MouseMove)
            return false;
    }
    // A handler may destroy the window and, through a nested event loop, even this bridge. Code
    // that continues after Input has to check this guard before it reads a member.
    QPointer<QObject> guard(this);
    // Recorded before the message goes out, so that a handler asking for the modifier state meets
    // that of the event it is handling.
    if (ev->type() == QEvent::KeyPress || ev->type() == QEvent::KeyRelease ||
        ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonRelease ||
        ev->type() == QEvent::MouseMove || ev->type() == QEvent::Wheel)
        detail::RecordModifiers(static_cast<QInputEvent*>(ev)->modifiers());
    if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonRelease ||
        ev->type() == QEvent::MouseMove)
        detail::RecordButtons(static_cast<QMouseEvent*>(ev)->buttons());
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(ev);
        UINT base = 0;
        switch (me->button()) {
        case Qt::LeftButton:
            base = WM_LBUTTONDOWN;
            break;
        case Qt::RightButton:
            base = WM_RBUTTONDOWN;
            break;
        case Qt::MiddleButton:
            base = WM_MBUTTONDOWN;
            break;
        // Other buttons, such as the side buttons of a mouse, have no message here and are left to
        // the widget.
        default:
            return false;
        }
        // Relies on the Win32 numbering, where down, up and double click follow one another for
        // each button: WM_LBUTTONDOWN + 1 is WM_LBUTTONUP and + 2 is WM_LBUTTONDBLCLK.
        UINT message = base + (ev->type() == QEvent::MouseButtonPress     ? 0
                               : ev->type() == QEvent::MouseButtonRelease ? 1
                                                                          : 2);
        return Input(message, MouseFlags(me->buttons(), me->modifiers()),
                     PointParam(Confined(MousePoint(obj, me))));
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(ev);
        // Confined before the comparison, so moving on outside a confining window, which keeps
        // hitting the same edge point, sends no further messages.
        QPoint p = Confined(MousePoint(obj, me));
        if (p == lastMove_)
            return false; // a repeated move is no message
        lastMove_ = p;
        lastMoveFlags_ = MouseFlags(me->buttons(), me->modifiers());
        return Input(WM_MOUSEMOVE, lastMoveFlags_, PointParam(p));
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(ev);
        // Unlike the other mouse messages the wheel carries screen coordinates. Its step goes into
        // the high word of wParam as 16 bits: -120 is stored as 0xFF88, and OnWndMsg reads it back
        // through short as -120.
        QPoint g = we->globalPosition().toPoint();
        UINT flags = MouseFlags(we->buttons(), we->modifiers());
        return Input(
            WM_MOUSEWHEEL,
            MAKEWPARAM(flags, static_cast<unsigned>(static_cast<uint16_t>(we->angleDelta().y()))),
            PointParam(g));
    }
    case QEvent::Leave:
        // A leave is reported once for each request made with TrackMouseLeave. The last position
        // is forgotten so that re-entering at the very same point still counts as a move.
        if (wnd_->trackLeave_) {
            wnd_->trackLeave_ = false;
            lastMove_ = QPoint(-100000, -100000);
            Input(WM_MOUSELEAVE, 0, 0);
        }
        return false;
    case QEvent::KeyPress:
    // A key goes out in up to two messages, first the key itself and then its character. If a
    // handler consumes the key message, no WM_CHAR follows.
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(ev);
        UINT vk = VirtualKey(ke->key());
        bool alt = (ke->modifiers() & Qt::AltModifier) != 0;
        bool press = ev->type() == QEvent::KeyPress;
        // Auto-repeat does not change whether the key is down, so just the real press and release
        // are recorded.
        if (!ke->isAutoRepeat())
            detail::RecordKey(vk, press);
        // The high word of lParam: scan code, previous state (auto-repeat), released.
        UINT hi = (ke->nativeScanCode() & 0xFF) | (ke->isAutoRepeat() ? 0x4000u : 0u) |
                  (press ? 0u : 0xC000u) | (alt ? 0x2000u : 0u);
        // The low word is the repeat count, here 1. Releasing a key with scan code 0x1E and no Alt
        // gives a high word of 0xC01E, so lParam is 0xC01E0001.
        LPARAM lp = static_cast<LPARAM>(static_cast<uint32_t>(1u | (hi << 16)));
        // Keys pressed or released with Alt held use the system key messages.
        UINT message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        if (vk != 0 && Input(message, vk, lp))
            return true;
        // The window went away while handling the key. The event counts as used up, since there is
        // no one left to receive a character.
        if (!guard || !wnd_)
            return true;
        if (press && !alt && !ke->text().isEmpty()) {
            // Uses the first UTF-16 unit of the text. Control characters are dropped except
            // return, backspace, tab and escape, so Ctrl+A with its 0x01 sends no WM_CHAR.
            char16_t c = ke->text().at(0).unicode();
            if (c >= 0x20 || c == '\r' || c == '\b' || c == '\t' || c == 0x1B)
                return Input(WM_CHAR, c, lp);
        }
        return false;
    }
    case QEvent::FocusIn:
        // The other window is not known here, so the focus handlers receive null for it. The
        // result is ignored: the widget must see the event in any case to keep its own focus
        // state.
        Input(WM_SETFOCUS, 0, 0);
        return false;
    case QEvent::FocusOut:
        Input(WM_KILLFOCUS, 0, 0);
        return false;
    case QEvent::Resize: {
        // WM_SIZE carries the client area, without the menu bar or caption strip.
        detail::PlaceMenuBar(widget_);
        // The values of the size type in WM_SIZE: 2 for maximised, 1 for minimised, 0 otherwise.
        UINT type = widget_->isMaximized() ? 2u : widget_->isMinimized() ? 1u : 0u;
        const QSize client = ClientSize(widget_);
        detail::DispatchFromToolkit(wnd_, WM_SIZE, type,
                                    MAKELPARAM(client.width(), client.height()));
        return false;
    }
    case QEvent::Move:
        detail::DispatchFromToolkit(wnd_, WM_MOVE, 0,
                                    PointParam(widget_->pos() - ParentOrigin(widget_)));
        return false;
    case QEvent::Paint:
        // Controls made from toolkit widgets draw themselves and get no WM_PAINT. The class has no
        // Q_OBJECT macro, so qobject_cast could not tell it apart and dynamic_cast is used.
        if (dynamic_cast<WndWidget*>(widget_)) {
            // A handler may cause another paint before it returns, for instance through RedrawNow.
            // The outer paint's state is therefore kept and put back afterwards.
            const QRect saved = g_paintRect;
            const bool wasPainting = g_painting;
            const QMargins nc = detail::NonClient(widget_);
            // The toolkit's rectangle starts at the widget's corner; the shift turns it into
            // client coordinates.
            g_paintRect = static_cast<QPaintEvent*>(ev)->rect().translated(-nc.left(), -nc.top());
            g_painting = true;
            bool eaten = detail::DispatchFromToolkit(wnd_, WM_PAINT, 0, 0);
            g_paintRect = saved;
            g_painting = wasPainting;
            return eaten;
        }
        return false;
    case QEvent::Close: {
        // Closing goes through WM_CLOSE; the window decides (the default destroys it).
        ev->ignore();
        detail::MarkMessage();
        detail::DispatchFromToolkit(wnd_, WM_CLOSE, 0, 0);
        return true;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(ev);
        // (-1, -1) is the Win32 sign for a context menu opened by the keyboard, where no mouse
        // position applies.
        QPoint g = ce->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : ce->globalPos();
        return Input(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd_->m_hWnd),
                     MAKELPARAM(g.x(), g.y()));
    }
    case QEvent::DragEnter: {
        auto* de = static_cast<QDragEnterEvent*>(ev);
        // Any URL lets the drag in at this stage; whether it names local files is sorted out on
        // the drop.
        if (de->mimeData()->hasUrls()) {
            de->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(ev);
        std::vector<std::string> files;
        for (const QUrl& u : de->mimeData()->urls())
            if (u.isLocalFile())
                files.push_back(S(u.toLocalFile()));
        if (files.empty())
            return false;
        de->acceptProposedAction();
        // The message carries a pointer to a local vector. A handler has to copy the names it
        // wants to keep, since the vector ends with this call.
        Input(WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
        return true;
    }
    case QEvent::Show:
    case QEvent::Hide:
        detail::DispatchFromToolkit(wnd_, WM_SHOWWINDOW, ev->type() == QEvent::Show ? 1 : 0, 0);
        return false;
    default:
        return false;
    }
}

namespace detail {

// Measures what belongs to the frame: the border on all sides and, at the top, the lower edge of
// the lowest visible menu bar or caption strip. With a border of 2 and a bar at y 2 that is 22
// high, the top margin is 24. A null widget gives zero margins.
QMargins NonClient(const QWidget* w) {
    if (!w)
        return {};
    const int border = w->property(kFrameBorder).toInt();
    int top = border;
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        // Tests isHidden rather than isVisible, so that a bar shown inside a window that is not
        // yet on screen already counts.
        if (!c || c->isWindow() || c->isHidden())
            continue;
        if (qobject_cast<QMenuBar*>(c) || c->property(kCaptionStrip).toBool())
            top = std::max(top, c->y() + c->height());
    }
    return QMargins(border, top, border, border);
}

// Lays the bar along the inside of the border at its preferred height and keeps it above its
// siblings. NonClient reads the bar's geometry, so this has to run before the client size is
// computed after a resize.
void PlaceMenuBar(QWidget* w) {
    auto* bar = w ? w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!bar)
        return;
    const int border = w->property(kFrameBorder).toInt();
    bar->setGeometry(border, border, std::max(w->width() - 2 * border, 0),
                     bar->sizeHint().height());
    bar->raise();
}

// Null means the widget is a plain part of the toolkit with no window object of its own.
CWnd* WindowOfWidget(const QWidget* widget) {
    auto it = g_byWidget.find(widget);
    return it == g_byWidget.end() ? nullptr : it->second;
}

// The result says whether the window dealt with the message itself. An OnPaint override that does
// not call the base gives true, and the widget's own painting is skipped; one that ends in Default
// gives false and the widget carries on.
bool DispatchFromToolkit(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    bool defaultCalled = false;
    LRESULT r = Dispatch(wnd, MSG{wnd->m_hWnd, message, wParam, lParam}, true, &defaultCalled);
    if (result)
        *result = r;
    return !defaultCalled;
}

// Packs the control id into the low word and the code into the high word: id 0x3E9 with code 0x300
// gives 0x030003E9. The nonzero handle in lParam is what tells OnCommand that this is no menu
// command.
void NotifyParent(CWnd* control, UINT code) {
    CWnd* parent = control->GetParent();
    if (!parent)
        return;
    parent->SendMessage(WM_COMMAND,
                        MAKEWPARAM(static_cast<unsigned>(control->GetDlgCtrlID()), code),
                        reinterpret_cast<LPARAM>(control->m_hWnd));
}

// Fills in the sender's handle and id; the caller must have set the code. The parent's answer
// comes back, or 0 when there is no parent.
LRESULT NotifyParentNm(CWnd* control, NMHDR* header) {
    CWnd* parent = control->GetParent();
    if (!parent)
        return 0;
    header->hwndFrom = control->m_hWnd;
    header->idFrom = static_cast<uintptr_t>(control->GetDlgCtrlID());
    return parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

} // namespace detail

// ---------------------------------------------------------------- CWnd

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd) {
        // An object destroyed with its window still there takes the window with it,
        // without calling back into the half-destroyed object.
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        DropHandle(h);
        // The queued calls destroy an owned window only if the owner's handle no longer resolves,
        // which DropHandle has just ensured.
        DestroyOwnedLater(h);
    }
    // Must happen before Detach, which lets go of the bridge that runs the timers.
    for (auto& [id, t] : timers_)
        if (bridge_)
            bridge_->Stop(t);
    timers_.clear();
    Detach();
}

// Turns a handle into its window, or null for a null, unknown or dropped handle. This makes a
// stored handle a better thing to keep than a pointer across code that can destroy windows.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    std::lock_guard lock(g_handleMutex);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

// The pointer leads into a frame of Dispatch, so it is good only until the current message has
// been handled.
const MSG* CWnd::GetCurrentMessage() {
    return g_current.empty() ? nullptr : &g_current.back()->msg;
}

// Ties a widget to this object and puts the event filter in place. With owned set, Detach will
// also delete the widget.
void CWnd::Attach(QWidget* widget, UINT id, DWORD style, DWORD exStyle, bool owned) {
    widget_ = widget;
    ownsWidget_ = owned;
    id_ = id;
    style_ = style;
    exStyle_ = exStyle;
    g_byWidget[widget] = this;
    bridge_ = new WindowBridge(this, widget);
    // SubclassWindow and UnsubclassWindow set the handle beforehand so that it stays the same
    // under the new object; otherwise a new one is made.
    if (!m_hWnd)
        m_hWnd = NewHandle(this);
}

// Undoes Attach but leaves m_hWnd alone: the caller either drops the handle or passes it to
// another object. Calling it twice does no harm, as widget_ is null the second time.
void CWnd::Detach() {
    if (!widget_)
        return;
    QWidget* w = widget_;
    g_byWidget.erase(w);
    if (bridge_) {
        w->removeEventFilter(bridge_);
        bridge_->Forget();
        // Deletion is put off, here and for the widget below, because this can run from inside an
        // event that the bridge is still filtering.
        bridge_->deleteLater();
        bridge_ = nullptr;
    }
    widget_ = nullptr;
    if (ownsWidget_) {
        w->hide();
        w->deleteLater();
    }
    ownsWidget_ = false;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

// A class name known as a control gets the matching toolkit widget. Anything else becomes a
// WndWidget, with scroll bars as the style asks.
QWidget* CWnd::CreateWidget(const CREATESTRUCT& cs, QWidget* parent) {
    if (QWidget* control = detail::CreateControlWidget(cs, parent))
        return control;
    auto* w = new WndWidget(parent);
    if (cs.style & WS_HSCROLL)
        w->bars[SB_HORZ] = new QScrollBar(Qt::Horizontal, w);
    if (cs.style & WS_VSCROLL)
        w->bars[SB_VERT] = new QScrollBar(Qt::Vertical, w);
    for (int bar = 0; bar < 2; ++bar) {
        QScrollBar* sb = w->bars[bar];
        if (!sb)
            continue;
        sb->setRange(0, 100);
        // The bar reports actions; the position changes only through SetScrollPos, as
        // the window system's own bars do.
        QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [this, sb, bar](int action) {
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
            int proposed = sb->sliderPosition();
            // The slider is put back before the message goes out, so the handler decides. At
            // position 10 a line-down step proposes 11: the bar returns to 10 and the message
            // carries SB_LINEDOWN with 11 in its high word. The vertical names of the codes serve
            // both bars.
            sb->setSliderPosition(scrollPos_[bar]);
            SendMessage(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL,
                        MAKEWPARAM(code, static_cast<unsigned>(proposed)), 0);
        });
    }
    w->setAutoFillBackground(true);
    return w;
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD dwStyle, const CRect& rect,
                  CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, className, windowName, dwStyle, rect, pParentWnd, nID);
}

// Builds the window in a fixed order: PreCreateWindow may change the request, then the widget is
// made and attached, then WM_CREATE is sent, and the window is shown last. FALSE comes back if the
// object already has a window, the request is refused, a child lacks a parent, or creation fails.
BOOL CWnd::CreateEx(DWORD dwExStyle, const char* className, const char* windowName, DWORD dwStyle,
                    const CRect& rect, CWnd* pParentWnd, UINT nID) {
    if (m_hWnd)
        return FALSE;
    InitUi();
    CREATESTRUCT cs;
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = className ? className : "";
    cs.lpszName = windowName ? windowName : "";
    cs.style = dwStyle;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.pParent = pParentWnd;
    cs.nID = nID;
    // From here on the values are read from cs, so whatever an override changes takes effect.
    if (!PreCreateWindow(cs))
        return FALSE;

    bool child = (cs.style & WS_CHILD) != 0;
    QWidget* parentWidget = cs.pParent ? cs.pParent->widget_ : nullptr;
    if (child && !parentWidget)
        return FALSE;
    // A top-level window has no toolkit parent: its owner is only its transient parent
    // (ShowWindow), so that disabling the owner (a modal dialog's loop) leaves it usable.
    QWidget* w = CreateWidget(cs, child ? parentWidget : nullptr);
    if (!w)
        return FALSE;
    if (!child) {
        Qt::WindowFlags flags = Qt::Window;
        // A pop-up without a caption gets no frame from the window manager.
        if ((cs.style & WS_POPUP) && !(cs.style & WS_CAPTION))
            flags = Qt::Window | Qt::FramelessWindowHint;
        if (cs.dwExStyle & WS_EX_TOOLWINDOW)
            flags |= Qt::Tool;
        if (cs.dwExStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        if (cs.dwExStyle & WS_EX_CONTEXTHELP)
            flags |= Qt::WindowContextHelpButtonHint;
        w->setWindowFlags(flags);
        owner_ = cs.pParent ? cs.pParent->m_hWnd : nullptr;
    }
    Attach(w, child ? cs.nID : 0, cs.style, cs.dwExStyle, true);
    if (!child)
        id_ = 0;
    windowClass_ = cs.lpszClass;
    if (!cs.lpszName.empty())
        detail::SetWidgetText(w, Q(cs.lpszName));
    // A child's position is given in its parent's client area. Asked for (0, 0) in a parent whose
    // client area begins at (2, 24), it is placed at (2, 24) of the parent's widget.
    const QPoint origin = child ? ClientOrigin(parentWidget) : QPoint();
    w->setGeometry(cs.x + origin.x(), cs.y + origin.y(), std::max(cs.cx, 0),
                   detail::PlacedHeight(w, std::max(cs.cy, 0)));
    // A child made without WS_VISIBLE stays hidden when its parent is shown.
    if (child && !(cs.style & WS_VISIBLE))
        w->hide();
    if (cs.dwExStyle & WS_EX_ACCEPTFILES)
        w->setAcceptDrops(true);
    if (cs.style & WS_DISABLED)
        w->setEnabled(false);
    detail::ConnectControlNotifications(this);

    // The window is complete by now, with handle and widget, so a handler may create children. An
    // answer of -1 cancels the creation, and then the object must not be touched after
    // DestroyWindow, since PostNcDestroy may delete it.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The handle is tested again because a WM_CREATE handler may have destroyed the window; the
    // return value reports the same.
    if (m_hWnd && (cs.style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return m_hWnd != nullptr;
}

// Order matters: WM_DESTROY arrives while the children still exist, then the children go, then
// WM_NCDESTROY is the last message, and only after that are handle and widget released. A second
// call made during this returns FALSE.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd || destroying_)
        return FALSE;
    destroying_ = true;
    // Kept in a local so that the checks below work without reading members of an object that may
    // be gone.
    HWND self = m_hWnd;
    SendMessage(WM_DESTROY);
    for (CWnd* child : GetChildren())
        child->DestroyWindow();
    DestroyOwnedLater(self);
    // The handlers just run may have finished off the window already. In that case nothing of the
    // object may be used any more.
    if (!FromHandle(self))
        return TRUE;
    for (auto& [id, t] : timers_)
        if (bridge_)
            bridge_->Stop(t);
    timers_.clear();
    // Done while the handle still resolves, because ReleaseCapture finds the window to release by
    // its handle.
    if (g_capture == self)
        ReleaseCapture();
    SendMessage(WM_NCDESTROY);
    m_hWnd = nullptr;
    DropHandle(self);
    // Reset so that the same object can be given a new window later.
    destroying_ = false;
    Detach();
    PostNcDestroy(); // may delete this
    return TRUE;
}

// Returns handles rather than pointers, since the caller acts on them later and must be able to
// notice that a window has gone in the meantime.
std::vector<HWND> CWnd::OwnedWindows(HWND owner) {
    std::vector<HWND> out;
    std::lock_guard lock(g_handleMutex);
    for (const auto& [h, w] : g_windows)
        if (w->owner_ == owner && w->widget_ && w->widget_->isWindow())
            out.push_back(h);
    return out;
}

void CWnd::DestroyOwnedLater(HWND owner) {
    // Windows it owns go with it, as their toolkit parent took them along before: once
    // the handler that destroys the owner has returned (a splash closes its hidden owner
    // and then itself).
    for (HWND h : OwnedWindows(owner)) {
        QObject* context = detail::Dispatcher();
        if (!context)
            break;
        QMetaObject::invokeMethod(
            context,
            [h, owner] {
                CWnd* w = FromHandle(h);
                // Checked again when the call finally runs: the window may be gone, may belong to
                // another owner by then, or the owner may still exist.
                if (w && w->owner_ == owner && !FromHandle(owner))
                    w->DestroyWindow();
            },
            Qt::QueuedConnection);
    }
}

// For a window object its recorded owner decides alone. The toolkit's parent links are consulted
// just for widgets without such an object. A window does not own itself.
bool CWnd::Owns(const QWidget* top) const {
    if (!widget_ || !top || top == widget_)
        return false;
    if (CWnd* w = detail::WindowOfWidget(top))
        return w->owner_ == m_hWnd;
    // Boxes and other windows of the toolkit: by toolkit parent or transient parent.
    if (top->parentWidget() == widget_)
        return true;
    const QWindow* t = top->windowHandle();
    return t && widget_->windowHandle() && t->transientParent() == widget_->windowHandle();
}

void CWnd::SetTransientOwner() {
    CWnd* owner = FromHandle(owner_);
    if (!widget_ || !widget_->isWindow() || !owner || !owner->widget_)
        return;
    QWidget* top = owner->widget_->window();
    if (top == widget_)
        return;
    // windowHandle() stays null until the native window exists, and asking for winId() forces its
    // creation on both sides.
    widget_->winId();
    top->winId();
    if (widget_->windowHandle() && top->windowHandle())
        widget_->windowHandle()->setTransientParent(top->windowHandle());
}

// Direct children only, and just those with a window object; inner parts of toolkit widgets and
// separate top-level windows are left out. The list is a copy, so the widget tree may change while
// a caller walks it.
std::vector<CWnd*> CWnd::GetChildren() const {
    std::vector<CWnd*> out;
    if (!widget_)
        return out;
    for (QObject* o : widget_->children()) {
        auto* cw = qobject_cast<QWidget*>(o);
        if (!cw || cw->isWindow())
            continue;
        if (CWnd* c = detail::WindowOfWidget(cw))
            out.push_back(c);
    }
    return out;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Control defaults come first, and a message they handle does not count as passed on. WM_CLOSE
// destroys the window. For the rest the current message is marked as defaulted, which sends the
// event on to the widget.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // What the window system does by default for messages the layer models itself.
    LRESULT controlResult = 0;
    if (widget_ && detail::ControlDefProc(this, message, wParam, lParam, &controlResult))
        return controlResult;
    if (message == WM_CLOSE)
        DestroyWindow();
    else if (!g_current.empty() && g_current.back()->msg.message == message)
        g_current.back()->defaultCalled = true;
    return 0;
}

// Repeats the current message with its original parameters, whatever values the handler worked
// with. Outside a message there is nothing to repeat and the result is 0.
LRESULT CWnd::Default() {
    if (g_current.empty())
        return 0;
    const MSG& m = g_current.back()->msg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Unpacks a message into the arguments of its handler. Entries in messages_ win over the built-in
// cases. FALSE makes WindowProc call the default processing.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT r = 0;
    auto mapped = messages_.find(message);
    if (mapped != messages_.end()) {
        *pResult = mapped->second(wParam, lParam);
        return TRUE;
    }
    auto point = [&] { return CPoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; };
    UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam))
            return FALSE;
        break;
    case WM_NOTIFY:
        if (!OnNotify(wParam, lParam, &r))
            return FALSE;
        break;
    case WM_CREATE:
        r = OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_NCDESTROY:
        OnNcDestroy();
        break;
    case WM_CLOSE:
        OnClose();
        break;
    case WM_SIZE:
        // Sizes are read as unsigned words. Positions in the next case are signed, since a window
        // can lie left of or above the origin: a low word of 0xFFFB is -5.
        OnSize(flags, static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam))),
               static_cast<int>(HIWORD(static_cast<uintptr_t>(lParam))));
        break;
    case WM_MOVE:
        OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_PAINT:
        OnPaint();
        break;
    case WM_ERASEBKGND:
        r = OnEraseBkgnd();
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        break;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, point());
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, point());
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, point());
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, point());
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, point());
        break;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(flags, point());
        break;
    case WM_MBUTTONDOWN:
        OnMButtonDown(flags, point());
        break;
    case WM_MBUTTONUP:
        OnMButtonUp(flags, point());
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, point());
        break;
    case WM_MOUSEWHEEL:
        r = OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point());
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        break;
    case WM_KEYDOWN:
        // The low word is the repeat count, the high word holds the scan code and state bits that
        // eventFilter packed.
        OnKeyDown(flags, LOWORD(static_cast<uintptr_t>(lParam)),
                  HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case WM_KEYUP:
        OnKeyUp(flags, LOWORD(static_cast<uintptr_t>(lParam)),
                HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case WM_CHAR:
        OnChar(flags, LOWORD(static_cast<uintptr_t>(lParam)),
               HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(flags, LOWORD(static_cast<uintptr_t>(lParam)),
                     HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point());
        break;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
        break;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
        break;
    case WM_DROPFILES:
        OnDropFiles(*reinterpret_cast<const std::vector<std::string>*>(wParam));
        break;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                        HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case WM_SYSCOLORCHANGE:
        OnSysColorChange();
        break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
        // The control draws its own items first (reflection).
        CWnd* control = message == WM_DRAWITEM ? reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem
                                               : GetDlgItem(static_cast<int>(wParam));
        // Only if the control declines does the parent's handler run, and the result is then TRUE.
        // If the control accepts, its own result is kept.
        if (control && control->OnChildNotify(message, wParam, lParam, &r))
            break;
        if (message == WM_DRAWITEM)
            OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        else
            OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        r = TRUE;
        break;
    }
    default:
        return FALSE;
    }
    *pResult = r;
    return TRUE;
}

// Separates control notifications from menu commands by the handle in lParam. A notification is
// offered to the control and then looked up under its code; a menu command is first checked for
// being enabled.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    int code = static_cast<int>(HIWORD(wParam));
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control) {
        // The control handles its own notification first (reflection).
        if (CWnd* c = FromHandle(control)) {
            LRESULT r = 0;
            if (c->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
    } else {
        // A menu or accelerator command (high word 0 or 1) runs only while its item is
        // enabled.
        if (id == 0)
            return FALSE;
        // Menu and accelerator commands differ in the high word but share one kind of table entry.
        code = CN_COMMAND;
        struct TestCmdUI : CCmdUI {
            bool enabled = true;
            void Enable(BOOL on) override {
                m_bEnableChanged = TRUE;
                enabled = on != 0;
            }
            void SetCheck(int) override {}
            void SetText(const char*) override {}
        } test;
        test.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &test, nullptr);
        // A disabled command is reported as handled, so it ends here without running.
        if (!test.enabled)
            return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

// The sending control may handle its own notification first; after that the entries of this window
// are searched by code and id.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return FALSE;
    if (CWnd* c = FromHandle(static_cast<HWND>(header->hwndFrom))) {
        if (c->OnChildNotify(WM_NOTIFY, 0, lParam, pResult))
            return TRUE;
    }
    return DispatchNotify(header, pResult);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return platform::ui::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return platform::ui::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
    for (CWnd* c : GetChildren()) {
        // Taken before sending, because the handler may destroy the child. Its descendants are
        // visited only if the handle still resolves.
        HWND h = c->m_hWnd;
        c->SendMessage(message, wParam, lParam);
        if (bDeep && FromHandle(h))
            c->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

uintptr_t CWnd::SetTimer(uintptr_t nIDEvent, UINT nElapse) {
    if (!m_hWnd || !bridge_)
        return 0;
    // Setting an id that is already running replaces that timer; without this the old toolkit
    // timer would go on firing under the same id.
    KillTimer(nIDEvent);
    timers_[nIDEvent] = bridge_->Start(nIDEvent, nElapse);
    return nIDEvent;
}

BOOL CWnd::KillTimer(uintptr_t nIDEvent) {
    auto it = timers_.find(nIDEvent);
    if (it == timers_.end())
        return FALSE;
    if (bridge_)
        bridge_->Stop(it->second);
    timers_.erase(it);
    return TRUE;
}

// For a top-level window this is its owner, as in Win32. For a child it is the window object of
// the parent widget, or null if that widget has none.
CWnd* CWnd::GetParent() const {
    if (!widget_)
        return nullptr;
    if (widget_->isWindow())
        return FromHandle(owner_);
    return detail::WindowOfWidget(widget_->parentWidget());
}

CWnd* CWnd::SetParent(CWnd* newParent) {
    if (!widget_)
        return nullptr;
    CWnd* old = GetParent();
    QWidget* target = newParent ? newParent->GetQWidget() : nullptr;
    // Position and visibility are noted first because the toolkit hides a widget when its parent
    // changes. A null new parent turns it into a top-level window.
    const QPoint at = widget_->pos();
    const bool hidden = widget_->isHidden();
    widget_->setParent(target, target ? Qt::Widget : Qt::Window);
    widget_->move(at);
    if (!hidden)
        widget_->show();
    return old;
}

// Only top-level windows record an owner, so a child answers with its parent. An owner that no
// longer exists gives null.
CWnd* CWnd::GetOwner() const {
    if (owner_)
        return FromHandle(owner_);
    return GetParent();
}

CWnd* CWnd::GetTopLevelParent() const {
    if (!widget_)
        return nullptr;
    CWnd* top = detail::WindowOfWidget(widget_->window());
    return top;
}

CWnd* CWnd::GetDlgItem(int nID) const {
    if (!widget_)
        return nullptr;
    // Direct children first, then deeper ones (controls inside group frames).
    for (CWnd* c : GetChildren())
        if (c->GetDlgCtrlID() == nID)
            return c;
    for (CWnd* c : GetChildren())
        if (CWnd* d = c->GetDlgItem(nID))
            return d;
    return nullptr;
}

// Returns whether the window was visible before. The WS_VISIBLE bit in style_ is brought into line
// with the request as well.
BOOL CWnd::ShowWindow(int nCmdShow) {
    if (!widget_)
        return FALSE;
    BOOL was = widget_->isVisible();
    // The link to the owner is made just before the window appears, so that the window manager
    // knows of it from the start.
    if (nCmdShow != SW_HIDE && widget_->isWindow() && !was)
        SetTransientOwner();
    if (!widget_->isWindow() && (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED ||
                                 nCmdShow == SW_SHOWMAXIMIZED || nCmdShow == SW_RESTORE)) {
        // A child window has no window manager: the window itself sizes itself (an MDI
        // child frame), as the system's command would ask it to.
        widget_->show();
        style_ |= WS_VISIBLE;
        const UINT command = nCmdShow == SW_SHOWMAXIMIZED ? SC_MAXIMIZE
                             : nCmdShow == SW_RESTORE     ? SC_RESTORE
                                                          : SC_MINIMIZE;
        // OnWndMsg has no case for WM_SYSCOMMAND, so a window that wants to resize itself has to
        // take it through messages_ or an override.
        SendMessage(WM_SYSCOMMAND, command, 0);
        return was;
    }
    switch (nCmdShow) {
    case SW_HIDE:
        widget_->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        widget_->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        widget_->showMaximized();
        break;
    case SW_RESTORE:
        widget_->showNormal();
        break;
    case SW_SHOWNOACTIVATE:
        widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget_->show();
        break;
    default:
        widget_->show();
        // Just top-level windows are raised and activated; showing a child leaves stacking and
        // activation alone.
        if (widget_->isWindow()) {
            detail::Raise(widget_);
            widget_->activateWindow();
        }
        break;
    }
    if (nCmdShow == SW_HIDE)
        style_ &= ~WS_VISIBLE;
    else
        style_ |= WS_VISIBLE;
    return was;
}

BOOL CWnd::IsWindowVisible() const {
    return widget_ && widget_->isVisible();
}

// Returns whether the window was disabled before the call, following Win32, and not whether the
// call succeeded.
BOOL CWnd::EnableWindow(BOOL bEnable) {
    if (!widget_)
        return FALSE;
    BOOL wasDisabled = !widget_->isEnabled();
    widget_->setEnabled(bEnable != 0);
    if (bEnable)
        style_ &= ~WS_DISABLED;
    else
        style_ |= WS_DISABLED;
    // Both sides say disabled or both say enabled, so nothing has changed and WM_ENABLE is not
    // sent.
    if (wasDisabled == (bEnable == 0))
        return wasDisabled;
    SendMessage(WM_ENABLE, static_cast<WPARAM>(bEnable != 0));
    return wasDisabled;
}

// The toolkit hands a disabled state down, so a child of a disabled window counts as disabled too.
BOOL CWnd::IsWindowEnabled() const {
    return widget_ && widget_->isEnabled();
}
// A child window (an MDI child) is minimised or maximised by its style alone.
BOOL CWnd::IsIconic() const {
    return widget_ && (widget_->isMinimized() || (style_ & WS_MINIMIZE));
}
BOOL CWnd::IsZoomed() const {
    return widget_ && (widget_->isMaximized() || (style_ & WS_MAXIMIZE));
}

// Bits are removed first and added second, so a bit named in both ends up set. Of all style bits
// just WS_DISABLED is passed on to the widget here; the others are merely recorded. The result
// says whether anything changed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
    DWORD old = style_;
    style_ = (style_ & ~remove) | add;
    if (widget_ && ((old ^ style_) & WS_DISABLED))
        widget_->setEnabled(!(style_ & WS_DISABLED));
    return old != style_;
}

// Acts on the widget for the help button and for file drops. Other bits, WS_EX_TOPMOST among them,
// are just stored; SetWindowPos is what applies the stacking.
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add) {
    DWORD old = exStyle_;
    exStyle_ = (exStyle_ & ~remove) | add;
    if (widget_ && widget_->isWindow() && ((old ^ exStyle_) & WS_EX_CONTEXTHELP))
        widget_->setWindowFlag(Qt::WindowContextHelpButtonHint,
                               (exStyle_ & WS_EX_CONTEXTHELP) != 0);
    if (widget_ && ((old ^ exStyle_) & WS_EX_ACCEPTFILES))
        widget_->setAcceptDrops((exStyle_ & WS_EX_ACCEPTFILES) != 0);
    return old != exStyle_;
}

void CWnd::SetWindowText(const char* text) {
    if (widget_)
        detail::SetWidgetText(widget_, Q(text));
}

std::string CWnd::GetWindowText() const {
    return widget_ ? S(detail::WidgetText(widget_)) : std::string();
}

void CWnd::SetDlgItemText(int nID, const char* text) {
    if (CWnd* c = GetDlgItem(nID))
        c->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int nID) const {
    CWnd* c = GetDlgItem(nID);
    return c ? c->GetWindowText() : std::string();
}

// Takes parent client coordinates for a child and screen coordinates for a top-level window.
// Negative sizes become 0.
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL bRepaint) {
    if (!widget_)
        return;
    const QPoint origin = ParentOrigin(widget_);
    widget_->setGeometry(x + origin.x(), y + origin.y(), std::max(cx, 0),
                         detail::PlacedHeight(widget_, std::max(cy, 0)));
    if (bRepaint)
        widget_->update();
}

// Position, size and stacking are separate steps, each left out by its SWP_NO flag. Showing or
// hiding comes last, when the geometry is already right.
BOOL CWnd::SetWindowPos(ZOrder z, int x, int y, int cx, int cy, UINT flags) {
    if (!widget_)
        return FALSE;
    if (!(flags & SWP_NOMOVE))
        widget_->move(QPoint(x, y) + ParentOrigin(widget_));
    if (!(flags & SWP_NOSIZE))
        widget_->resize(std::max(cx, 0), detail::PlacedHeight(widget_, std::max(cy, 0)));
    if (!(flags & SWP_NOZORDER)) {
        bool visible = widget_->isVisible();
        switch (z) {
        case ZOrder::TopMost:
        case ZOrder::NoTopMost: {
            bool top = z == ZOrder::TopMost;
            exStyle_ = top ? (exStyle_ | WS_EX_TOPMOST) : (exStyle_ & ~WS_EX_TOPMOST);
            if (widget_->isWindow() && widget_->testAttribute(Qt::WA_WState_Created) == false) {
                widget_->setWindowFlag(Qt::WindowStaysOnTopHint, top);
            } else if (widget_->isWindow()) {
                widget_->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                // Changing a window flag makes the toolkit hide a window that is already on
                // screen, so one that was visible has to be shown again.
                if (visible) {
                    if (flags & SWP_NOACTIVATE)
                        widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
                    widget_->show();
                }
            }
            break;
        }
        case ZOrder::Top:
            detail::Raise(widget_);
            break;
        case ZOrder::Bottom:
            widget_->lower();
            break;
        case ZOrder::None:
            break;
        }
    }
    if (flags & SWP_SHOWWINDOW)
        widget_->show();
    if (flags & SWP_HIDEWINDOW)
        widget_->hide();
    return TRUE;
}

BOOL CWnd::IsTopMost() const {
    return (exStyle_ & WS_EX_TOPMOST) != 0;
}

void CWnd::GetWindowRect(CRect* r) const {
    if (!widget_) {
        *r = {};
        return;
    }
    // A child's corner must be mapped to the screen, whereas a top-level window's geometry is
    // already in screen coordinates. Right and bottom are built from left plus width, one past the
    // last pixel: left 10 and width 100 give 110.
    QRect g = widget_->isWindow() ? widget_->geometry()
                                  : QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
    *r = CRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CWnd::GetClientRect(CRect* r) const {
    if (!widget_) {
        *r = {};
        return;
    }
    const QSize client = ClientSize(widget_);
    *r = CRect{0, 0, client.width(), client.height()};
}

void CWnd::ClientToScreen(CPoint* p) const {
    if (!widget_)
        return;
    // Client (0, 0) is the widget point ClientOrigin, so the origin is added before mapping;
    // ScreenToClient takes it off after mapping back.
    QPoint g = widget_->mapToGlobal(QPoint(p->x, p->y) + ClientOrigin(widget_));
    *p = CPoint{g.x(), g.y()};
}

void CWnd::ScreenToClient(CPoint* p) const {
    if (!widget_)
        return;
    QPoint l = widget_->mapFromGlobal(QPoint(p->x, p->y)) - ClientOrigin(widget_);
    *p = CPoint{l.x(), l.y()};
}

void CWnd::ScreenToClient(CRect* r) const {
    CPoint a{r->left, r->top}, b{r->right, r->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *r = CRect{a.x, a.y, b.x, b.y};
}

// Centres over the given window, else over the owner, and over the primary screen if that one is
// missing or not visible. In an area of 1000 x 800 at (0, 0), a 300 x 200 window goes to (350,
// 300).
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    if (!widget_)
        return;
    CWnd* over = pAlternateOwner ? pAlternateOwner : GetOwner();
    QRect area;
    if (over && over->widget_ && over->widget_->isVisible())
        area = over->widget_->window()->geometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->geometry();
    QSize sz = widget_->size();
    widget_->move(area.left() + (area.width() - sz.width()) / 2,
                  area.top() + (area.height() - sz.height()) / 2);
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* wp) const {
    if (!widget_ || !wp)
        return FALSE;
    wp->length = 44;
    wp->flags = 0;
    wp->showCmd = widget_->isMinimized()   ? SW_SHOWMINIMIZED
                  : widget_->isMaximized() ? SW_SHOWMAXIMIZED
                                           : SW_SHOWNORMAL;
    // A maximised or minimised top-level window still reports the place it will return to. A child
    // reports its position in the parent's client area.
    QRect g = widget_->isWindow() ? widget_->normalGeometry()
                                  : widget_->geometry().translated(-ParentOrigin(widget_));
    // Used when the toolkit has no normal geometry to offer.
    if (!g.isValid())
        g = widget_->geometry();
    wp->rcNormalPosition = CRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* wp) {
    if (!widget_ || !wp)
        return FALSE;
    const CRect& r = wp->rcNormalPosition;
    const QPoint origin = ParentOrigin(widget_);
    // Set before the show state, so that it is the place the window returns to after being
    // maximised or minimised.
    widget_->setGeometry(r.left + origin.x(), r.top + origin.y(), std::max(r.Width(), 0),
                         std::max(r.Height(), 0));
    if (wp->showCmd == SW_SHOWMAXIMIZED)
        widget_->showMaximized();
    else if (wp->showCmd == SW_SHOWMINIMIZED || wp->showCmd == SW_MINIMIZE)
        widget_->showMinimized();
    else if (wp->showCmd != SW_HIDE && widget_->isVisible())
        widget_->showNormal();
    return TRUE;
}

BOOL CWnd::BringWindowToTop() {
    if (!widget_)
        return FALSE;
    detail::Raise(widget_->window());
    return TRUE;
}

BOOL CWnd::SetForegroundWindow() {
    if (!widget_)
        return FALSE;
    detail::Raise(widget_->window());
    widget_->window()->activateWindow();
    return TRUE;
}

CWnd* CWnd::GetLastActivePopup() {
    if (!widget_)
        return this;
    // The owned top-level window shown last (message boxes included: a box that is no
    // window object of ours counts as a foreign pop-up, reported as null).
    QWidget* last = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && Owns(top))
            last = top;
    if (!last)
        return this;
    return detail::WindowOfWidget(last);
}

namespace {
// The window that was given the focus last: where the focus is when the platform has no
// active window (the offscreen platform of the tests activates nothing).
QPointer<QWidget> g_focusWindow;
} // namespace

BOOL CWnd::HasOwnedWindows() const {
    if (!widget_)
        return FALSE;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && Owns(top))
            return TRUE;
    return FALSE;
}

CSize GetScreenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen a fixed size is returned, so callers that compute a layout still have
    // something to work with.
    if (!s)
        return CSize{1024, 768};
    return CSize{s->geometry().width(), s->geometry().height()};
}

// The old focus is read before anything changes. The top-level window is activated first and also
// remembered, because GetFocus falls back on it.
CWnd* CWnd::SetFocus() {
    CWnd* old = GetFocus();
    if (widget_) {
        widget_->window()->activateWindow();
        widget_->setFocus(Qt::OtherFocusReason);
        g_focusWindow = widget_->window();
    }
    return old;
}

// Asks the toolkit first, then the active window for its own focus widget, and last the window
// that SetFocus remembered, provided it is visible.
CWnd* CWnd::GetFocus() {
    QWidget* f = QApplication::focusWidget();
    if (!f) {
        if (QWidget* active = QApplication::activeWindow())
            f = active->focusWidget();
        else if (g_focusWindow && g_focusWindow->isVisible())
            f = g_focusWindow->focusWidget();
    }
    // Compound controls (an editable combo's edit) answer for their window.
    while (f && !detail::WindowOfWidget(f))
        f = f->parentWidget();
    return f ? detail::WindowOfWidget(f) : nullptr;
}

// Only the newest capture is remembered; the window that held it before is returned, or null.
CWnd* CWnd::SetCapture() {
    CWnd* old = GetCapture();
    if (widget_) {
        widget_->grabMouse();
        g_capture = m_hWnd;
    }
    return old;
}

BOOL CWnd::ReleaseCapture() {
    // Fetched before g_capture is cleared, because GetCapture finds the window through it.
    CWnd* c = GetCapture();
    g_capture = nullptr;
    if (c && c->widget_)
        c->widget_->releaseMouse();
    return TRUE;
}

CWnd* CWnd::GetCapture() {
    return FromHandle(g_capture);
}

void CWnd::SetCursor(Cursor c) {
    if (widget_)
        widget_->setCursor(QCursor(Shape(c)));
}

// Asks for one WM_MOUSELEAVE; the request is used up when it is sent and must be made again after
// that. Mouse tracking lets moves arrive without a button pressed.
BOOL CWnd::TrackMouseLeave() {
    if (!widget_)
        return FALSE;
    trackLeave_ = true;
    widget_->setMouseTracking(true);
    return TRUE;
}

void CWnd::DragAcceptFiles(BOOL bAccept) {
    ModifyStyleEx(bAccept ? 0 : WS_EX_ACCEPTFILES, bAccept ? WS_EX_ACCEPTFILES : 0);
}

void CWnd::Invalidate(BOOL) {
    if (widget_)
        widget_->update();
}

void CWnd::InvalidateRect(const CRect* r, BOOL) {
    if (!widget_)
        return;
    if (r)
        widget_->update(r->left, r->top, r->Width(), r->Height());
    else
        widget_->update();
}

// Paints at once instead of queuing, so WM_PAINT is handled before this returns, even inside
// another paint. Hidden windows and empty rectangles are skipped. The rectangle is in client
// coordinates.
void CWnd::RedrawNow(const CRect& r) {
    if (!widget_ || !widget_->isVisible() || r.IsRectEmpty())
        return;
    const QMargins nc = detail::NonClient(widget_);
    widget_->repaint(r.left + nc.left(), r.top + nc.top(), r.Width(), r.Height());
}

BOOL CWnd::GetUpdateRect(CRect* r) const {
    if (!r)
        return FALSE;
    if (!g_painting || g_paintRect.isEmpty()) {
        *r = CRect(0, 0, 0, 0);
        return FALSE;
    }
    *r = CRect(g_paintRect.left(), g_paintRect.top(), g_paintRect.right() + 1,
               g_paintRect.bottom() + 1);
    return TRUE;
}

void CWnd::RepeatMouseMove() {
    if (bridge_)
        bridge_->RepeatMove();
}

// Paints immediately, while Invalidate only asks for a paint on the next turn of the event loop.
void CWnd::UpdateWindow() {
    if (widget_ && widget_->isVisible())
        widget_->repaint();
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL) {
    if (nBar < 0 || nBar > 1)
        return 0;
    int old = scrollPos_[nBar];
    // The stored position is what counts and works without a visible bar. In a range of 0 to 100,
    // a request for 120 ends at 100.
    scrollPos_[nBar] = std::clamp(nPos, scrollMin_[nBar], scrollMax_[nBar]);
    if (auto* w = dynamic_cast<WndWidget*>(widget_); w && w->bars[nBar]) {
        // Keeps the bar from signalling a change that came from the program and not from the user.
        QSignalBlocker block(w->bars[nBar]);
        w->bars[nBar]->setValue(scrollPos_[nBar]);
    }
    return old;
}

int CWnd::GetScrollPos(int nBar) const {
    return nBar >= 0 && nBar <= 1 ? scrollPos_[nBar] : 0;
}

void CWnd::SetScrollRange(int nBar, int nMin, int nMax, BOOL) {
    if (nBar < 0 || nBar > 1)
        return;
    scrollMin_[nBar] = nMin;
    // A maximum below the minimum is raised to it, so (10, 5) becomes 10 to 10. std::clamp on the
    // next line needs the bounds in order.
    scrollMax_[nBar] = std::max(nMin, nMax);
    scrollPos_[nBar] = std::clamp(scrollPos_[nBar], scrollMin_[nBar], scrollMax_[nBar]);
    if (auto* w = dynamic_cast<WndWidget*>(widget_); w && w->bars[nBar]) {
        QSignalBlocker block(w->bars[nBar]);
        w->bars[nBar]->setRange(scrollMin_[nBar], scrollMax_[nBar]);
        w->bars[nBar]->setValue(scrollPos_[nBar]);
    }
}

void CWnd::GetScrollRange(int nBar, int* nMin, int* nMax) const {
    // For any other bar number the outputs are left as they were.
    if (nBar < 0 || nBar > 1)
        return;
    *nMin = scrollMin_[nBar];
    *nMax = scrollMax_[nBar];
}

BOOL CWnd::SetMenu(CMenu* menu) {
    // Measured before either menu is touched, so that the difference afterwards shows how far the
    // client area has moved.
    const QPoint before = widget_ ? ClientOrigin(widget_) : QPoint();
    if (menu_ && menu_ != menu)
        menu_->DetachFromWindow();
    menu_ = menu;
    if (menu)
        menu->AttachToWindow(this);
    if (!widget_)
        return TRUE;
    // The menu bar takes its height from the client area: the children keep their client
    // positions and the window learns its new client size.
    const QPoint shift = ClientOrigin(widget_) - before;
    // Swapping menus of equal height moves nothing, and then no WM_SIZE is sent either.
    if (shift.isNull())
        return TRUE;
    for (QObject* o : widget_->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow() || qobject_cast<QMenuBar*>(c) ||
            c->property(detail::kCaptionStrip).toBool())
            continue;
        // A first menu 22 high moves the client origin from (0, 0) to (0, 22), so each child moves
        // down 22 and keeps its client position. The menu bar and caption strips are part of the
        // frame and stay put.
        c->move(c->pos() + shift);
    }
    const QSize client = ClientSize(widget_);
    // The widget itself has not changed size, so the toolkit sends no resize event and the message
    // has to be sent by hand.
    SendMessage(WM_SIZE, widget_->isMaximized() ? 2u : 0u,
                MAKELPARAM(client.width(), client.height()));
    return TRUE;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    std::string cap = caption ? caption : (AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string());
    return platform::ui::MessageBox(this, text ? text : "", cap, type);
}

// Moves a control and its handle from the layer's placeholder object to this one. Code that holds
// the handle notices nothing. This object must not have a window yet.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    CWnd* current = FromHandle(hwnd);
    // Only a window object of the layer's own gives its control away.
    if (!current || current == this || m_hWnd || !current->layerOwned_)
        return FALSE;
    QWidget* w = current->widget_;
    UINT id = current->id_;
    DWORD style = current->style_, ex = current->exStyle_;
    bool owned = current->ownsWidget_;
    // Given up before Detach, which would otherwise hide the widget and schedule its deletion.
    current->ownsWidget_ = false;
    current->Detach();
    // With the handle cleared, deleting the placeholder below neither drops the handle from the
    // table nor destroys windows it owns.
    current->m_hWnd = nullptr;
    {
        std::lock_guard lock(g_handleMutex);
        g_windows[hwnd] = this;
    }
    // Set before Attach, which would make a fresh handle if this were still null.
    m_hWnd = hwnd;
    Attach(w, id, style, ex, owned);
    // The placeholder object the layer made for the control goes; the handle stays.
    delete current;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent)
        return FALSE;
    CWnd* item = pParent->GetDlgItem(static_cast<int>(nID));
    if (!item)
        return FALSE;
    return SubclassWindow(item->m_hWnd);
}

// The reverse of SubclassWindow: handle and widget pass to a new plain object and stay usable,
// while this object is left without a window.
HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd)
        return nullptr;
    HWND h = m_hWnd;
    // Copied first, because Detach clears widget_ and the plain object needs it.
    QWidget* w = widget_;
    UINT id = id_;
    DWORD style = style_, ex = exStyle_;
    bool owned = ownsWidget_;
    ownsWidget_ = false;
    Detach();
    m_hWnd = nullptr;
    // A plain window object of the layer takes the control back; it goes with it.
    auto* plain = new detail::LayerWnd;
    plain->m_hWnd = h;
    {
        std::lock_guard lock(g_handleMutex);
        g_windows[h] = plain;
    }
    plain->Attach(w, id, style, ex, owned);
    return h;
}

// Standard handlers: the default of the window system.
int CWnd::OnCreate(CREATESTRUCT*) {
    // Default marks the message as passed on, which lets the widget handle its event as usual. An
    // override that does not call its base class thereby keeps the event from the widget; the
    // handlers below work the same way unless noted.
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    Default();
}
void CWnd::OnClose() {
    // Override this to ask first or to refuse closing; the toolkit's own close has been held back
    // by eventFilter.
    DestroyWindow();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd() {
    return static_cast<BOOL>(Default());
}
void CWnd::OnTimer(uintptr_t) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseLeave() {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint) {
    // Unhandled context menus go to the parent, as the window system passes them on.
    if (CWnd* p = GetParent(); p && !(widget_ && widget_->isWindow())) {
        // The parent gets the original parameters, so wParam still names the window that was
        // clicked and the point stays in screen coordinates. Default is not called on this path,
        // so the toolkit does not pass the event on a second time.
        const MSG* m = GetCurrentMessage();
        if (m)
            p->SendMessage(WM_CONTEXTMENU, m->wParam, m->lParam);
        return;
    }
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CWnd*) {
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CWnd*) {
    Default();
}
void CWnd::OnDropFiles(const std::vector<std::string>&) {
    Default();
}
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) {
    Default();
}
void CWnd::OnSysColorChange() {
    Default();
}
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*) {
    Default();
}
void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT*) {
    Default();
}

// ---------------------------------------------------------------- free functions

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A call from another thread waits until the window thread has handled the message; that is
    // why the lambda may use references to locals. If the window thread is itself waiting for the
    // caller, both stand still.
    if (!IsUiThread()) {
        LRESULT r = 0;
        QMetaObject::invokeMethod(
            detail::Dispatcher(), [&] { r = SendMessage(hwnd, message, wParam, lParam); },
            Qt::BlockingQueuedConnection);
        return r;
    }
    CWnd* w = CWnd::FromHandle(hwnd);
    // A handle not found here may belong to a remote window; otherwise the message goes nowhere
    // and the result is 0.
    if (!w)
        return IsRemoteWindow(hwnd) ? detail::SendToRemoteWindow(hwnd, message, wParam, lParam) : 0;
    return Dispatch(w, MSG{hwnd, message, wParam, lParam}, false, nullptr);
}

BOOL IsWindow(HWND hwnd) {
    return CWnd::FromHandle(hwnd) != nullptr;
}

// Returns the procedure in force before, for the new one to chain to, or null if there is no such
// window.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
    WNDPROC old = GetWindowProc(hwnd);
    if (!old)
        return nullptr;
    // Going back to the ordinary procedure removes the entry instead of storing it, so Dispatch
    // again calls WindowProc directly.
    if (!proc || proc == &OwnWindowProc)
        ReplacedProcs().erase(hwnd);
    else
        ReplacedProcs()[hwnd] = proc;
    return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
    if (!CWnd::FromHandle(hwnd))
        return nullptr;
    const auto it = ReplacedProcs().find(hwnd);
    return it != ReplacedProcs().end() ? it->second : &OwnWindowProc;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

namespace {
// Message numbers by name and names by number. Both maps and the counter change together under the
// mutex.
struct RegisteredMessages {
    std::mutex mutex;
    std::map<std::string, UINT> numbers;
    std::map<UINT, std::string> names;
    UINT next = 0xC000;
};
RegisteredMessages& Registered() {
    // Created on first use, so messages can be registered even during static initialisation.
    static RegisteredMessages registered;
    return registered;
}
} // namespace

// The same name gives the same number for as long as the program runs, and case does not matter:
// "Refresh" and "REFRESH" share one. Numbers start at 0xC000. An empty or null name gives 0.
UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name)
        return 0;
    std::string key(name);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    RegisteredMessages& r = Registered();
    std::lock_guard lock(r.mutex);
    // Looks up and inserts in one step: for a known name emplace changes nothing and returns the
    // existing entry.
    auto [it, inserted] = r.numbers.emplace(key, r.next);
    if (inserted) {
        // 0xFFFF serves as the end mark and is not handed out. The entry just made is taken back,
        // so a later call with this name fails too instead of returning a number without a name.
        if (r.next == 0xFFFF) {
            r.numbers.erase(it);
            return 0;
        }
        r.names[r.next] = key;
        ++r.next;
    }
    return it->second;
}

// Gives the name in lower case, as it was stored, and an empty string for a number that was not
// registered.
std::string GetRegisteredMessageName(UINT message) {
    RegisteredMessages& r = Registered();
    std::lock_guard lock(r.mutex);
    const auto it = r.names.find(message);
    return it != r.names.end() ? it->second : std::string();
}

namespace {
std::function<void(UINT)>& BeepObserver() {
    static std::function<void(UINT)> observer;
    return observer;
}
} // namespace

// The observer hears of the beep before the sound is made and does not replace it. An empty
// observer turns the notice off.
void MessageBeep(UINT type) {
    if (BeepObserver())
        BeepObserver()(type);
    QApplication::beep();
}

void SetMessageBeepObserver(std::function<void(UINT)> observer) {
    BeepObserver() = std::move(observer);
}

// Only notes which window confines the mouse. The pointer itself is not held back; Confined limits
// the positions reported to that window. Null ends the confinement, and so does the end of the
// window, through DropHandle.
BOOL ClipCursor(const CWnd* wnd) {
    if (wnd && !wnd->m_hWnd)
        return FALSE;
    g_clipCursor = wnd ? wnd->m_hWnd : nullptr;
    return TRUE;
}

CWnd* GetClipCursorWindow() {
    return g_clipCursor ? CWnd::FromHandle(g_clipCursor) : nullptr;
}

BOOL GetCursorPos(CPoint* point) {
    if (!point || !QGuiApplication::primaryScreen())
        return FALSE;
    const QPoint at = QCursor::pos();
    *point = CPoint(at.x(), at.y());
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (!QGuiApplication::primaryScreen())
        return FALSE;
    QCursor::setPos(x, y);
    return TRUE;
}

// The application object counts wait cursors, with 1 to begin and -1 in the destructor to end.
// Without one, the toolkit's stack of override cursors does the same, so nested objects work
// either way.
CWaitCursor::CWaitCursor() {
    if (AfxGetApp())
        AfxGetApp()->DoWaitCursor(1);
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    if (AfxGetApp())
        AfxGetApp()->DoWaitCursor(-1);
    else
        QApplication::restoreOverrideCursor();
}

// Passes 0, which neither begins nor ends a wait, so the pairing of constructor and destructor is
// kept. Without an application object nothing happens.
void CWaitCursor::Restore() {
    if (AfxGetApp())
        AfxGetApp()->DoWaitCursor(0);
}

} // namespace platform::ui

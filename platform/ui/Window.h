#pragma once
// Windows and messages in the way the user-interface code was written: command targets
// with message and command maps, windows addressed by handle, sent messages handled
// before the send returns, posted messages after the current handler, registered
// messages by name, timers, control notifications, mouse and keyboard messages with
// their flags. Built over Qt widgets; nothing outside this layer sees Qt.

#include "platform/ui/WinTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace platform::ui {

class CWnd;
class CCmdUI;
class CMenu;

struct HWND__;
using HWND = HWND__*;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Codes of OnCmdMsg.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;
inline constexpr int CN_NOTIFY = 0x4E; // WM_NOTIFY routed as a command

// The handler found by a query of OnCmdMsg (a non-null handler-info pointer asks only
// whether a handler exists).
struct AFX_CMDHANDLERINFO {
    const void* entry = nullptr;
};

// Something that handles commands: the command map and its routing.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Looks the command up in this target's map. nCode CN_COMMAND runs a command
    // handler, CN_UPDATE_COMMAND_UI an update handler with pExtra the CCmdUI*,
    // a notification code (BN_CLICKED, ...) a control handler. True when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    // The command map, filled by the constructors of derived classes.
    template <class T> void MapCommand(UINT id, void (T::*fn)()) {
        AddCommandEntry(id, id, CN_COMMAND, [this, fn](UINT, void*) {
            (static_cast<T*>(this)->*fn)();
            return true;
        });
    }
    template <class T> void MapCommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
        AddCommandEntry(first, last, CN_COMMAND, [this, fn](UINT id, void*) {
            (static_cast<T*>(this)->*fn)(id);
            return true;
        });
    }
    template <class T> void MapUpdateUI(UINT id, void (T::*fn)(CCmdUI*)) {
        AddCommandEntry(id, id, CN_UPDATE_COMMAND_UI, [this, fn](UINT, void* p) {
            (static_cast<T*>(this)->*fn)(static_cast<CCmdUI*>(p));
            return true;
        });
    }
    template <class T> void MapUpdateUIRange(UINT first, UINT last, void (T::*fn)(CCmdUI*)) {
        AddCommandEntry(first, last, CN_UPDATE_COMMAND_UI, [this, fn](UINT, void* p) {
            (static_cast<T*>(this)->*fn)(static_cast<CCmdUI*>(p));
            return true;
        });
    }
    // A control notification arriving by WM_COMMAND (BN_CLICKED, EN_CHANGE, ...).
    template <class T> void MapControl(UINT notifyCode, UINT id, void (T::*fn)()) {
        AddCommandEntry(id, id, static_cast<int>(notifyCode), [this, fn](UINT, void*) {
            (static_cast<T*>(this)->*fn)();
            return true;
        });
    }
    // A notification arriving by WM_NOTIFY (NM_CLICK, TCN_SELCHANGE, ...).
    template <class T> void MapNotify(int code, UINT id, void (T::*fn)(NMHDR*, LRESULT*)) {
        AddNotifyEntry(code, id,
                       [this, fn](NMHDR* h, LRESULT* r) { (static_cast<T*>(this)->*fn)(h, r); });
    }

    void AddCommandEntry(UINT first, UINT last, int code, std::function<bool(UINT, void*)> fn);
    void AddNotifyEntry(int code, UINT id, std::function<void(NMHDR*, LRESULT*)> fn);
    // Runs a WM_NOTIFY entry of this target; false when there is none.
    bool DispatchNotify(NMHDR* header, LRESULT* result);

private:
    struct CommandEntry {
        UINT first, last;
        int code;
        std::function<bool(UINT, void*)> fn;
    };
    struct NotifyEntry {
        int code;
        UINT id;
        std::function<void(NMHDR*, LRESULT*)> fn;
    };
    std::vector<CommandEntry> commands_;
    std::vector<NotifyEntry> notifies_;
};

// The enabled, checked and text state of one user-interface item (menu item, toolbar
// button, control), asked of the command handlers by OnCmdMsg.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE) { SetCheck(bOn ? 1 : 0); }
    virtual void SetText(const char* text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks the target; when nothing handles the update and bDisableIfNoHandler is set,
    // the item is enabled only when a command handler exists.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);
};

// Extra messages and helpers for the mouse.
struct CREATESTRUCT {
    DWORD dwExStyle = 0;
    std::string lpszClass;
    std::string lpszName;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    CWnd* pParent = nullptr;
    UINT nID = 0;
};

struct WINDOWPLACEMENT {
    UINT length = 44;
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;
    CPoint ptMinPosition{-1, -1};
    CPoint ptMaxPosition{-1, -1};
    CRect rcNormalPosition;
};

// Cursors the code uses.
enum class Cursor { Arrow, Wait, Hand, Cross, IBeam, SizeWE, SizeNS, SizeAll, No, AppStarting };

inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOACTIVATE = 0x10,
                      SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
// Z-order targets of SetWindowPos.
enum class ZOrder { None, Top, Bottom, TopMost, NoTopMost };

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    // The handle, null before creation and after destruction. The object must exist: a
    // test of "this" against null is undefined and compiled away, so callers check the pointer.
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);

    // Creation: a generic window (class name empty or any name not known as a control
    // class) or a control of the named class ("BUTTON", "EDIT", "STATIC", "COMBOBOX",
    // "LISTBOX", "msctls_updown32", "msctls_progress32", "SysTabControl32"). The
    // rectangle is in the parent's client coordinates (screen for top-level windows).
    virtual BOOL CreateEx(DWORD dwExStyle, const char* className, const char* windowName,
                          DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL Create(const char* className, const char* windowName, DWORD dwStyle,
                        const CRect& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL DestroyWindow();
    // Hooks: before creation (may change the values), after the window object is gone.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PostNcDestroy() {}

    // The message procedure: message map, then the standard handlers, then the default.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Lets the toolkit do its own handling of the message being handled (clicks reach
    // the control, keys the edit, ...).
    LRESULT Default();
    // The chain of pre-translation: this window, then its parents up to the top level.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Notifications a child reflects back to itself first (MFC's reflection).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                  BOOL bDeep = TRUE);

    // Timers: WM_TIMER with nIDEvent every nElapse milliseconds; the same id restarts.
    uintptr_t SetTimer(uintptr_t nIDEvent, UINT nElapse);
    BOOL KillTimer(uintptr_t nIDEvent);

    // Relations.
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner) { owner_ = owner ? owner->m_hWnd : nullptr; }
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const { return static_cast<int>(id_); }
    void SetDlgCtrlID(int id) { id_ = static_cast<UINT>(id); }
    // Child windows in creation order.
    std::vector<CWnd*> GetChildren() const;
    // Moves a child window under another parent (null: it becomes a window of its own),
    // keeping its position in the new parent's client coordinates; answers the old parent.
    CWnd* SetParent(CWnd* newParent);

    // State.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    // The class name the window was created with (after PreCreateWindow).
    const std::string& GetWindowClassName() const { return windowClass_; }
    DWORD GetStyle() const { return style_; }
    DWORD GetExStyle() const { return exStyle_; }
    BOOL ModifyStyle(DWORD remove, DWORD add);
    BOOL ModifyStyleEx(DWORD remove, DWORD add);
    virtual void SetWindowText(const char* text);
    virtual std::string GetWindowText() const;
    void SetDlgItemText(int nID, const char* text);
    std::string GetDlgItemText(int nID) const;

    // Geometry. Window rectangles are in screen coordinates, client rectangles start at 0.
    void MoveWindow(int x, int y, int cx, int cy, BOOL bRepaint = TRUE);
    void MoveWindow(const CRect& r, BOOL bRepaint = TRUE) {
        MoveWindow(r.left, r.top, r.Width(), r.Height(), bRepaint);
    }
    BOOL SetWindowPos(ZOrder z, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(CRect* r) const;
    void GetClientRect(CRect* r) const;
    void ClientToScreen(CPoint* p) const;
    void ScreenToClient(CPoint* p) const;
    void ScreenToClient(CRect* r) const;
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp);
    BOOL BringWindowToTop();
    BOOL SetForegroundWindow();
    CWnd* GetLastActivePopup();
    BOOL IsTopMost() const;
    // Whether a visible top-level window (a message box included) is owned by this one.
    BOOL HasOwnedWindows() const;

    // Focus, capture, cursor.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static BOOL ReleaseCapture();
    static CWnd* GetCapture();
    // The cursor shown over this window.
    void SetCursor(Cursor c);
    // Asks for one WM_MOUSELEAVE when the mouse next leaves the window.
    BOOL TrackMouseLeave();
    // Sends the window a mouse move at the last position it received, as setting the
    // cursor to where it already is does: whatever follows moves (a tip) looks again.
    void RepeatMouseMove();
    // Accepts files dropped on the window (WM_DROPFILES).
    void DragAcceptFiles(BOOL bAccept = TRUE);

    // Painting.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(const CRect* r, BOOL bErase = TRUE);
    void UpdateWindow();
    void RedrawWindow() {
        Invalidate();
        UpdateWindow();
    }
    // Paints the rectangle at once through WM_PAINT (an area updated now), without
    // waiting for the event loop; nothing while the window is hidden.
    void RedrawNow(const CRect& r);
    // Inside OnPaint: the bounding rectangle of the area being painted (client
    // coordinates), TRUE when it is not empty; outside painting FALSE and empty.
    BOOL GetUpdateRect(CRect* r) const;

    // Scroll bars of the window itself (WS_HSCROLL / WS_VSCROLL).
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void SetScrollRange(int nBar, int nMin, int nMax, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, int* nMin, int* nMax) const;

    // Window menu.
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return menu_; }

    // Message box owned by this window.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // The toolkit widget of this window (for the layer itself and the drawing layer).
    QWidget* GetQWidget() const { return widget_; }
    // Attaches a window object to a control the layer made from a template (MFC's
    // SubclassDlgItem): the object then receives the control's messages.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();

    // A window object the layer made and deletes itself (controls of templates).
    bool IsLayerOwned() const { return layerOwned_; }
    void MarkLayerOwned() { layerOwned_ = true; }

    // The message being handled (MFC's GetCurrentMessage).
    static const MSG* GetCurrentMessage();

protected:
    // Standard handlers. The base versions call Default().
    virtual int OnCreate(CREATESTRUCT* cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnClose();
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd();
    virtual void OnTimer(uintptr_t nIDEvent);
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    virtual void OnSetFocus(CWnd* pOldWnd);
    virtual void OnKillFocus(CWnd* pNewWnd);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMButtonDown(UINT nFlags, CPoint point);
    virtual void OnMButtonUp(UINT nFlags, CPoint point);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
    virtual void OnMouseLeave();
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
    virtual void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    virtual void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    virtual void OnDropFiles(const std::vector<std::string>& files);
    virtual void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    virtual void OnSysColorChange();
    // Owner-drawn items of child controls (after the control's own DrawItem).
    virtual void OnDrawItem(int nIDCtl, struct DRAWITEMSTRUCT* dis);
    virtual void OnMeasureItem(int nIDCtl, struct MEASUREITEMSTRUCT* mis);

    // The message map for messages without a standard handler (WM_USER/WM_APP based
    // messages, registered messages, WM_COPYDATA, ...).
    template <class T> void MapMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
        messages_[message] = [this, fn](WPARAM w, LPARAM l) {
            return (static_cast<T*>(this)->*fn)(w, l);
        };
    }
    void MapMessageFn(UINT message, std::function<LRESULT(WPARAM, LPARAM)> fn) {
        messages_[message] = std::move(fn);
    }

    // For the layer: builds the toolkit widget of a window of the given class.
    virtual QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* parent);
    // For the layer: binds an existing widget (a control of a template, a sheet page).
    void Attach(QWidget* widget, UINT id, DWORD style, DWORD exStyle, bool owned);
    void Detach();

private:
    // The top-level windows that this handle owns.
    static std::vector<HWND> OwnedWindows(HWND owner);
    static void DestroyOwnedLater(HWND owner);
    // Whether a top-level widget is a window this one owns.
    bool Owns(const QWidget* top) const;
    // Lets the window manager keep a top-level window above its owner.
    void SetTransientOwner();
    friend class WindowBridge;
    friend struct WindowInternals;
    QWidget* widget_ = nullptr;
    bool ownsWidget_ = false;
    UINT id_ = 0;
    std::string windowClass_;
    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    HWND owner_ = nullptr;
    CMenu* menu_ = nullptr;
    bool trackLeave_ = false;
    bool layerOwned_ = false;
    bool destroying_ = false;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> messages_;
    std::map<uintptr_t, int> timers_; // event id -> toolkit timer id
    class WindowBridge* bridge_ = nullptr;
    int scrollPos_[2] = {0, 0};
    int scrollMin_[2] = {0, 0};
    int scrollMax_[2] = {100, 100};
};

// Free functions of the window system, usable from any thread: a send from another
// thread waits until the window's thread has handled it; a post returns at once.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// A message without window: handled by the application (CWinApp::PreTranslateMessage,
// then CWinApp::OnThreadMessage).
BOOL PostThreadMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Ends the innermost message loop and, after it, every outer one (a modal loop ends
// and passes the quit on).
void PostQuitMessage(int nExitCode);
BOOL IsWindow(HWND hwnd);
// The primary screen's size in pixels.
CSize GetScreenSize();
// The same number for the same name (case-insensitive) in this process, from 0xC000.
UINT RegisterWindowMessage(const char* name);
// The name a registered message was registered under (lower case), or empty.
std::string GetRegisteredMessageName(UINT message);

// A window's procedure: by default the window object's own (CWnd::WindowProc). A
// replacement receives every message sent or posted to the window and passes on what it
// does not handle with CallWindowProc to the procedure it replaced.
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// Answers the procedure the window had (null for no such window).
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
WNDPROC GetWindowProc(HWND hwnd);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void MessageBeep(UINT type = 0xFFFFFFFF);
// Confines the mouse to the window's client area during a gesture (the window should
// hold the capture): the positions it then receives are held inside its client
// rectangle. Null frees the mouse. TRUE when done.
BOOL ClipCursor(const CWnd* wnd);
// The window confining the mouse, or null.
CWnd* GetClipCursorWindow();
// Observes MessageBeep (tests count the beeps of refused actions); null removes it.
void SetMessageBeepObserver(std::function<void(UINT)> observer);

// The wait cursor for as long as the object lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

} // namespace platform::ui

#pragma once
// Frame windows: the window that holds a view (or, for MDI, the client area of child
// frames), lays out its control bars along its sides, routes commands to the active
// view and document first, shows menu help texts in its status bar and saves its bar
// state and placement in the profile.

#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"

#include <string>
#include <vector>

class QWidget;

namespace platform::ui {

// The frame styles of LoadFrame: the document's title joins the frame's caption.
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
// The status bar's message pane text when nothing else is shown (MFC's idle message).
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;

class CStatusBar : public CControlBar {
public:
    // Pane styles of SetPaneInfo.
    static constexpr UINT SBPS_NORMAL = 0, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200,
                          SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id; 0 (the separator) is a pane for messages, the first one stretches.
    // The other panes show the string resource of their id.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(panes_.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    BOOL SetPaneText(int index, const char* text, BOOL bUpdate = TRUE);
    std::string GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    // The idle update: panes with an id take their text and enabled state from the
    // command routing of the target.
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL bDisableIfNoHandler);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        std::string text;
    };
    void Refresh(int index);
    std::vector<Pane> panes_;
};

// Where a new top-level frame of the preferred client size goes: wholly on the work area
// of the screen that holds the pointer, caption included. The first frame of the suite
// is centred there; while the program that placed the last one runs, the next frame of
// any of the suite's programs stands one caption height below and right of it, so that
// frames opened one after another cascade instead of covering each other; a cascade that
// would leave the screen starts again at its top-left corner. The last placement is kept
// in the user hive, where every program of the suite reads it.
CRect FirstFramePlacement(const CSize& preferred);

class CFrameWnd : public CWnd, public CObject {
public:
    CFrameWnd();
    ~CFrameWnd() override;
    static const CRuntimeClass classCFrameWnd;
    static const CRuntimeClass* GetThisClass() { return &classCFrameWnd; }
    const CRuntimeClass* GetRuntimeClass() const override { return &classCFrameWnd; }

    // Makes the frame: its menu from the menu resource of that id (when there is one), a
    // caption from the string resource (its first line) and the view of the context.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    // Makes the frame with a given caption and rectangle.
    BOOL CreateFrame(const char* title, DWORD style, const CRect& rect, CWnd* parent = nullptr,
                     CCreateContext* context = nullptr);

    // The client: the base makes the context's view as the main pane.
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT nID = AFX_IDW_PANE_FIRST);

    CView* GetActiveView() const;
    void SetActiveView(CView* view, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    // The frame whose view is active: this frame, or the active MDI child.
    virtual CFrameWnd* GetActiveFrame() { return this; }
    // Lays out the bars along the sides and gives the main pane the rest.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // Sends WM_INITIALUPDATE to every descendant, activates the view and shows the frame.
    void InitialUpdateFrame(CDocument* doc, BOOL bMakeVisible);
    virtual void ActivateFrame(int nCmdShow = -1);
    // The caption: "<document> - <title>" with FWS_ADDTOTITLE.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetTitle() const { return title_; }
    // The menu the frame shows when no document asks for another (MDI).
    CMenu* m_hMenuDefault = nullptr;

    // Docking.
    void EnableDocking(DWORD dockStyle);
    DWORD GetDockingStyle() const { return dockStyle_; }
    // Docks the bar on a side (AFX_IDW_DOCKBAR_*; 0: the first side the bar allows),
    // after the bars already there.
    void DockControlBar(CControlBar* bar, UINT nDockBarID = 0);
    // Docks the bar on the side of a docked bar, in the same row (column on the left and
    // right sides) right after it; a row's bars take their own length, the last one the
    // rest. A bar docked with DockControlBar starts a row of its own.
    void DockControlBarNextTo(CControlBar* bar, CControlBar* before);
    // Floats the bar in a window of its own at the screen point.
    void FloatControlBar(CControlBar* bar, CPoint point);
    void ShowControlBar(CControlBar* bar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID) const;
    const std::vector<CControlBar*>& GetControlBars() const { return bars_; }
    // Bar state in the profile: "<name>-Summary" (Bars, ScreenCX, ScreenCY) and
    // "<name>-Bar<i>" (BarID, Visible, Floating, DockSite, Index, XPos, YPos) per bar.
    void SaveBarState(const char* profileName) const;
    void LoadBarState(const char* profileName);
    // The window placement as one profile value "flags,show,minX,minY,maxX,maxY,left,top,
    // right,bottom".
    BOOL SaveWindowPlacement(const char* section, const char* entry) const;
    BOOL LoadWindowPlacement(const char* section, const char* entry);

    // The message pane of the status bar.
    virtual void SetMessageText(const char* text);
    void SetMessageText(UINT nID);
    // The help text of a command: its string resource up to the first line end.
    virtual void GetMessageString(UINT nID, std::string& message) const;
    CStatusBar* GetMessageBar() const;
    std::string GetMessageTextShown() const;

    // Active view (its own map and then its document), the frame, the application.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    BOOL m_bAutoMenuEnable = TRUE;
    BOOL m_bAutoDelete = TRUE;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The area the bars leave for the main pane.
    CRect LayoutBars();

    CCreateContext* createContext_ = nullptr;
    bool addToTitle_ = false;
    bool placeWhenShown_ = false; // made by LoadFrame, not yet shown

private:
    friend class CControlBar;
    friend class CMDIFrameWnd;
    void AddBar(CControlBar* bar);
    std::string title_;
    DWORD dockStyle_ = 0;
    std::vector<CControlBar*> bars_; // in dock order
    HWND activeView_ = nullptr;
    // The active view's object as it was set: handles are never reused, so while the
    // handle still reaches it the view needs no cast (the menu updates ask for it
    // thousands of times a pass).
    CView* activeViewObject_ = nullptr;
    bool inLayout_ = false;
    CMenu* ownMenu_ = nullptr; // the default menu the frame loaded itself
};

// The small window a floating bar lives in.
class CMiniFrameWnd : public CWnd {
public:
    BOOL CreateFor(CControlBar* bar, CFrameWnd* owner, CPoint at);
    CControlBar* GetBar() const { return bar_; }

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnClose() override;
    void PostNcDestroy() override { delete this; }

private:
    friend class CFrameWnd;
    friend class CControlBar;
    CControlBar* bar_ = nullptr;
};

class CMDIChildWnd;

// The commands of the "Window" menu, and the ids of its list of child windows.
inline constexpr UINT ID_WINDOW_ARRANGE = 57649, ID_WINDOW_CASCADE = 57650,
                      ID_WINDOW_TILE_HORZ = 57651, ID_WINDOW_TILE_VERT = 57652,
                      AFX_IDM_FIRST_MDICHILD = 0xFF00;
inline constexpr int MDITILE_VERTICAL = 0, MDITILE_HORIZONTAL = 1;

// The main frame of several documents: child frames in its client area, each with its
// caption, minimise, maximise and close buttons, one active at a time; cascade, tile
// and icon arrangement; the "Window" menu lists the children with the active one
// checked; the menu follows the active child's document template.
class CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    // pbMaximized: whether the active child is maximised.
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDINext();
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    void MDICascade();
    // MDITILE_HORIZONTAL: the children one above the other, each as wide as the client.
    void MDITile(int nType = MDITILE_HORIZONTAL);
    // Minimised children in a row along the bottom of the client area.
    void MDIIconArrange();
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    CWnd* GetMDIClient() { return &client_; }
    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // Shows the active child's template menu, or the default menu.
    virtual void OnUpdateFrameMenu();
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend class CMDIChildWnd;
    void ChildGone(CMDIChildWnd* child);
    // The children in the order they were made (the "Window" menu's order).
    std::vector<CMDIChildWnd*> ChildrenInCreationOrder() const;
    // The list of children at the end of the "Window" pop-up of the menu shown.
    void UpdateWindowMenu();
    // The caption buttons of a maximised child, at the right of the menu bar.
    void UpdateMaximizedButtons();
    CWnd client_;
    HWND active_ = nullptr;
    std::vector<HWND> order_;   // children, most recently activated last
    std::vector<HWND> created_; // children in creation order
};

class CMDIChildWnd : public CFrameWnd {
public:
    static const CRuntimeClass classCMDIChildWnd;
    static const CRuntimeClass* GetThisClass() { return &classCMDIChildWnd; }
    const CRuntimeClass* GetRuntimeClass() const override { return &classCMDIChildWnd; }

    // parent: the MDI frame (null: the application's main window).
    BOOL LoadFrame(UINT nIDResource, DWORD style = WS_CHILD | WS_VISIBLE | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return mdiFrame_; }
    void MDIActivate();
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // The template's menu, shown by the MDI frame while this child is active.
    CMenu* m_hMenuShared = nullptr;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend class CMDIFrameWnd;
    enum class State { Normal, Minimized, Maximized };
    // Takes the state: the caption strip and frame show unless maximised, the window
    // takes the client area (maximised), a caption-wide strip (minimised) or its normal
    // rectangle again.
    void SetState(State state);
    void ShowActive(bool active);
    CMDIFrameWnd* mdiFrame_ = nullptr;
    State state_ = State::Normal;
    CRect normal_; // the rectangle in the MDI client while not minimised or maximised
    QWidget* caption_ = nullptr;
};

} // namespace platform::ui

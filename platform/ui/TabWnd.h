#pragma once
// The tab window: a window that holds several child windows (views, most often) and
// shows one at a time, with a strip of tabs along its bottom edge. The strip is a tab
// control of its own whose brushes, outline pens, shadow pen, text colours and fonts
// can be replaced; it draws through the drawing layer.
//
// Activating a tab (by a click on it or by ActivateTab) hides the old window, shows the
// new one, makes a view the active view of its frame and tells the tab window's parent
// with WM_NOTIFY TCN_SELCHANGE (idFrom: the tab window's id).

#include "platform/ui/DocView.h"
#include "platform/ui/PaintDC.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// Tab window styles.
inline constexpr DWORD TWS_TABS_ON_BOTTOM = 0x0010;

class CTabControl : public CWnd {
public:
    // The three looks of a tab: not selected, selected in the active tab window, and
    // selected while the window is not active.
    enum TabLook { Normal = 0, Active = 1, Inactive = 2 };
    static constexpr int TabHeight = 20;

    CTabControl();
    ~CTabControl() override;

    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // Called once when the control's window exists; the base sets the looks from the
    // system colours.
    virtual void Initialize(DWORD style);

    int InsertTab(int index, const char* label);
    BOOL DeleteTab(int index);
    int GetTabCount() const { return static_cast<int>(labels_.size()); }
    std::string GetTabLabel(int index) const;
    BOOL SetTabLabel(int index, const char* label);
    int GetActiveTab() const { return active_; }
    // Makes the tab the selected one without telling anyone (the owner does that).
    void SetActiveTab(int index);
    // Whether the control's window shows its selected tab in the active look.
    void SetActiveLook(BOOL bActive);
    // The tab under the point, or -1.
    int TabFromPoint(CPoint point) const;
    CRect GetTabRect(int index) const;

    // The looks. Each setter replaces the object the tabs are drawn with.
    void SetTabBrush(int look, COLORREF colour);
    void SetTabPen(int look, int width, COLORREF colour);
    void SetShadowPen(int width, COLORREF colour);
    void SetTabTextColor(int look, COLORREF colour);
    // The same from the drawing layer's objects (their colour and width are taken).
    BOOL SetTabBrush(int look, CBrush* brush);
    BOOL SetTabPen(int look, CPen* pen);
    BOOL SetShadowPen(CPen* pen);
    COLORREF GetTabBrushColor(int look) const;
    COLORREF GetTabPenColor(int look) const;
    int GetTabPenWidth(int look) const;
    COLORREF GetShadowPenColor() const;
    COLORREF GetTabTextColor(int look) const;
    // The fonts of the active, the selected and the unselected tabs.
    void SetFontActiveTab(CFont* font);
    void SetFontSelectedTab(CFont* font);
    void SetFontUnselectedTab(CFont* font);
    LOGFONT GetTabFont(int look) const;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

private:
    int TabWidth(int index) const;
    std::vector<std::string> labels_;
    int active_ = -1;
    bool activeLook_ = true;
    COLORREF brush_[3]{};
    COLORREF pen_[3]{};
    int penWidth_[3]{1, 1, 1};
    COLORREF shadow_ = 0;
    int shadowWidth_ = 1;
    COLORREF text_[3]{};
    LOGFONT font_[3];
};

class CTabWnd : public CWnd {
public:
    CTabWnd();
    ~CTabWnd() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | TWS_TABS_ON_BOTTOM,
                UINT id = AFX_IDW_PANE_FIRST);

    // Adds a window as the last tab; the tab window becomes its parent. Answers the
    // tab's index, or -1.
    int AddTab(CWnd* wnd, const char* label);
    // Makes a view of the class (for the document of the context) as the last tab; the
    // view deletes itself when its window goes. Null when the class makes no view.
    CWnd* AddTab(const CRuntimeClass* viewClass, const char* label,
                 CCreateContext* context = nullptr, UINT nID = 0);
    // Removes the tab; its window stays (it is destroyed with the tab window otherwise).
    BOOL RemoveTab(int index);
    int GetTabCount() const { return static_cast<int>(tabs_.size()); }
    CWnd* GetTabWnd(int index) const;
    std::string GetTabLabel(int index) const;
    BOOL ActivateTab(int index);
    BOOL ActivateTab(CWnd* wnd);
    int GetActiveTab() const;
    BOOL GetActiveTab(CWnd*& wnd) const;
    CTabControl* GetTabControl() const { return m_pTabCtrl; }

protected:
    // Makes the tab control (the base: a CTabControl with the style); a derived window
    // may make one of its own kind. The tab window owns and deletes it.
    virtual BOOL CreateTabCtrl(DWORD style, UINT id);

    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void Layout();

    CTabControl* m_pTabCtrl = nullptr;

private:
    struct Tab {
        HWND wnd;
        std::string label;
    };
    std::vector<Tab> tabs_;
};

} // namespace platform::ui

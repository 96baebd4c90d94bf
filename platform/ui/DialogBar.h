#pragma once
// Dialog bars: a control bar made from a dialog template. The template's controls lie in
// the bar at their places; a template with WS_CAPTION gives the bar a caption strip with
// the template's caption and a close button (WM_SYSCOMMAND SC_CLOSE), and dragging the
// caption asks for SC_MOVE. The bar has a non-client edge of kEdge pixels on every side,
// which a derived bar paints in WM_NCPAINT through CWindowDC.
//
// Created in a frame with a side in its style (CBRS_ALIGN_*), the bar docks on that side
// after the bars already there, as toolbars do, and takes the side's whole length; its
// thickness is the template's. Without docking in the frame it lies by its style, outside
// the docked bars.
//
// Commands: a control's WM_COMMAND goes to the bar's own command map first, then to the
// bar's owner (the frame). Enter in a single-line edit is the command IDOK. At idle
// (WM_IDLEUPDATECMDUI, only while the bar is shown) every control with an identifier takes
// the state its update handler gives it: the bar's own first, else the owner's routing;
// a push button that no handler serves is disabled.

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <memory>

class QPainter;

namespace platform::ui {

namespace detail {
// Holds the painter of a window context ahead of the context that draws with it.
struct WindowPainter {
    std::unique_ptr<QPainter> painter;
};
} // namespace detail

// The device context of a whole window, the non-client edge included (window
// coordinates). Only while the window paints (inside WM_PAINT or the WM_NCPAINT it sends).
class CWindowDC : private detail::WindowPainter, public CPaintDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;
};

class CDialogBar : public CControlBar {
public:
    // The width of the non-client edge on each side.
    static constexpr int kEdge = 3;

    CDialogBar();
    ~CDialogBar() override;

    // Makes the bar in the parent from the template; nStyle holds the bar styles
    // (CBRS_*) and may hold WS_VISIBLE. FALSE when there is no such template or a
    // control cannot be made.
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
    UINT GetTemplateID() const { return template_; }
    // Data exchange between the members and the controls (DDX), as dialogs do.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);
    // The idle update of the controls (see above).
    virtual void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);
    // Tips of the controls: the second line of each control's string resource
    // ("prompt\ntip").
    void EnableToolTips(BOOL bEnable = TRUE);
    BOOL IsToolTipsEnabled() const { return tips_; }
    // Whether the bar shows a caption strip (WS_CAPTION in the template).
    BOOL HasCaption() const;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnSize(UINT nType, int cx, int cy) override;
    // Default: SC_CLOSE closes the bar's window (WM_CLOSE); the rest does nothing, as a
    // child window has no window manager to move or size it.
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    // Default: hides the bar (its frame lays out again).
    void OnClose() override;
    // Default: nothing beyond the button-face edge the bar was painted with.
    virtual void OnNcPaint() {}

private:
    class Caption;
    UINT template_ = 0;
    Caption* caption_ = nullptr;
    bool tips_ = false;
};

} // namespace platform::ui

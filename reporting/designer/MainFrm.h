#pragma once
// The designer's main window: the multiple-document frame with the status bar, nine fixed
// toolbars (the standard bar, seven bars of the diagram commands and the bar of built-in
// page components) and one toolbar per component server with a button per offered
// component. Server component buttons (2000-3000) take their tooltips and status prompts
// from the component manager: "server display name: component name".

#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"

#include <memory>
#include <string>
#include <vector>

namespace VEXA::REPORT {
class CComponentManager;
}

class CMainFrame : public platform::ui::CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    // Window ids of the fixed bars. The built-in components bar has an id of its own, so
    // showing, hiding and the saved bar state never address the "Canvas" bar instead.
    static constexpr platform::ui::UINT kStandardBar = 59392, kZoomBar = 22053, kDrawingBar = 22047,
                                        kAlignmentBar = 22046, kNudgeBar = 22049,
                                        kStructureBar = 22052, kLayoutBar = 22145,
                                        kCanvasBar = 22146, kComponentsBar = 22147;
    static constexpr platform::ui::UINT kFirstServerBar = 2000;

    // The toolbar of each loaded component server, in load order.
    const std::vector<std::unique_ptr<platform::ui::CToolBar>>& GetServerBars() const {
        return m_serverBars;
    }
    platform::ui::CStatusBar& GetStatusBar() { return m_wndStatusBar; }

    void GetMessageString(platform::ui::UINT nID, std::string& message) const override;
    // The prompt of a server component command, cut to the 79 characters a tooltip holds.
    static std::string ServerPrompt(platform::ui::UINT id);

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;

private:
    platform::ui::CStatusBar m_wndStatusBar;
    platform::ui::CToolBar m_wndToolBar, m_wndZoomBar, m_wndDrawingBar, m_wndAlignBar,
        m_wndNudgeBar, m_wndStructureBar, m_wndLayoutBar, m_wndCanvasBar, m_wndComponentsBar;
    std::vector<std::unique_ptr<platform::ui::CToolBar>> m_serverBars;
};

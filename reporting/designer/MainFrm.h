#pragma once
// The designer's main window: the multiple-document frame with the status bar, nine fixed
// toolbars (the standard bar, seven bars of the diagram commands and the bar of built-in
// page components) and one toolbar per component server with a button per offered
// component. Server component buttons (2000-3000) take their tooltips and status prompts
// from the component manager: "server display name: component name". The frame's menu
// (128) gets one popup per component server with menu entries (commands 3001-4000, handed
// to their server); accelerator table 128 is translated for the whole frame, and files
// dropped on the frame are opened as layouts.

#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"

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
    // The component servers' menu entries, and the framework's help commands (help
    // index, help, context help, default help).
    static constexpr platform::ui::UINT kFirstServerMenuCommand = 3001,
                                        kLastServerMenuCommand = 4000;
    static constexpr platform::ui::UINT kHelpIndex = 57667, kHelp = 57670, kContextHelp = 57669,
                                        kDefaultHelp = 57671;
    // Resource 128: the frame's menu, its accelerator table and the toolbar resource whose
    // images every fixed bar shows.
    static constexpr platform::ui::UINT kResource = 128;

    CMainFrame();

    // The toolbar of each loaded component server, in load order.
    const std::vector<std::unique_ptr<platform::ui::CToolBar>>& GetServerBars() const {
        return m_serverBars;
    }
    platform::ui::CStatusBar& GetStatusBar() { return m_wndStatusBar; }
    platform::ui::CToolBar& GetFixedBar(platform::ui::UINT windowId);
    platform::ui::HACCEL GetAccelerators() const { return m_hAccel; }

    // A component server's menu entry: the component manager passes it to its server.
    void OnServerMenuCommand(platform::ui::UINT id);
    // The help commands: no help system is installed with the program, so they say so.
    void OnHelpCommand(platform::ui::UINT id);

    platform::ui::BOOL PreTranslateMessage(platform::ui::MSG* msg) override;

    void GetMessageString(platform::ui::UINT nID, std::string& message) const override;
    // The prompt of a server component command, cut to the 79 characters a tooltip holds.
    static std::string ServerPrompt(platform::ui::UINT id);

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
    void OnDropFiles(const std::vector<std::string>& files) override;

private:
    platform::ui::CStatusBar m_wndStatusBar;
    platform::ui::CToolBar m_wndToolBar, m_wndZoomBar, m_wndDrawingBar, m_wndAlignBar,
        m_wndNudgeBar, m_wndStructureBar, m_wndLayoutBar, m_wndCanvasBar, m_wndComponentsBar;
    std::vector<std::unique_ptr<platform::ui::CToolBar>> m_serverBars;
    platform::ui::HACCEL m_hAccel = nullptr;
};

namespace VEXA::REPORT {
// Adds one popup per component server with menu entries to the menu, before the item at
// position count - fromEnd, under "&" and the server's display name; the entries carry
// the server's menu command ids (AssignCommandIds). Returns the number of popups added.
int InsertServerMenus(platform::ui::CMenu& menu, const CComponentManager& manager,
                      unsigned fromEnd);
} // namespace VEXA::REPORT

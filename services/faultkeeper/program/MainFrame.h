#pragma once
// The window of an error manager started by hand with "AutomationOnly" 0: a plain main
// window with its menu and the about box. The documents it serves stay invisible.

#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include <string>

namespace Faultkeeper {

inline constexpr platform::ui::UINT IDR_MAINFRAME = 128;
inline constexpr platform::ui::UINT IDD_ABOUTBOX = 100;
inline constexpr platform::ui::UINT ID_APP_ABOUT = 57664;
inline constexpr platform::ui::UINT ID_APP_EXIT = 57665;

// "About Faultkeeper": product name, copyright and "Version " with the file version,
// from the program's own version record.
class CAboutDlg : public platform::ui::CDialog {
public:
    explicit CAboutDlg(const std::string& programPath, platform::ui::CWnd* parent = nullptr);
    platform::ui::BOOL OnInitDialog() override;

private:
    std::string m_ProgramPath;
};

class CMainFrame : public platform::ui::CWnd {
public:
    CMainFrame();
    // The window of class "ZKPFaultkeeper" with the menu of the main frame.
    // A frame that is shown starts where the suite places its new frames; a hidden one
    // (the error manager started for a client) takes no place there.
    platform::ui::BOOL CreateFrame(bool shown);

    void OnAppAbout();
    void OnAppExit();

protected:
    void OnDestroy() override;

private:
    platform::ui::CMenu m_Menu;
};

} // namespace Faultkeeper

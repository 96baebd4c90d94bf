#pragma once
// The report designer program: the application object that starts and ends it, and the
// frame of each layout window.
//
// Start-up reads the command line (switches in any letter case), plays the start sound
// unless "-NoSound" or a registration switch is given, shows the splash unless "-Nologo"
// or registering, loads the component servers and makes them the designer's, registers
// the ".layout" template (129) with one popup per component server in its menu, creates
// the main frame and runs the shell command (open the named layout or start a new one).
// "-Register"/"-Regserver" write the layout file type's registration and the program's
// path under "App Paths\Layoutsmith.exe" (where the main program finds it; a first start
// writes that too), "-Unregister"/"-Unregserver" remove them and say so; both end the
// program without showing its window.
// A start by the object layer ("-Embedding", "-Automation") ends at once: the designer
// serves no classes.

#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"
#include "reporting/ReportSupport/CommandLineInfoEx.h"
#include "reporting/ReportSupport/ComponentManager.h"

#include <functional>
#include <string>
#include <string_view>

// The frame of a layout window; adds nothing to its base.
class CChildFrame : public platform::ui::CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
};

namespace VEXA::LAYOUTSMITH {

// The program's resource script: menus 128 and 129, accelerators 128, its texts.
std::string_view LayoutsmithResources();

// What the command line decides for the start.
struct StartPlan {
    bool byCom = false;       // started by the object layer: no window, no sound
    bool registering = false; // a registration switch: register, then end
    bool sound = true;        // start and close sounds
    bool splash = true;
};
StartPlan PlanStart(const VEXA::REPORT::CCommandLineInfoEx& command);

// The splash bitmap for a screen of that many colours: 130 above 256, else 131.
platform::ui::UINT SplashBitmapFor(uint64_t displayColors);

// The folder the File Open dialog starts in, with a trailing separator: the suite's report
// layouts location (the main program's, CRegistryIO::GetPeakoraReportLayoutsPath), or,
// while that is not registered, the system data folder and "Report Layouts".
std::string LayoutsFolder();

// An application event sound of the sound scheme (under HKEY_CURRENT_USER the key
// "AppEvents\Schemes\Apps\<program>\<event>\.Current", then the ".Default" application's): the
// configured file, or empty when none is configured, which means silence.
std::string ConfiguredEventSound(const std::string& program, const std::string& event);

} // namespace VEXA::LAYOUTSMITH

class CLayoutsmithApp : public platform::ui::CWinApp {
public:
    CLayoutsmithApp();
    ~CLayoutsmithApp() override;

    platform::ui::BOOL InitInstance() override;
    int ExitInstance() override;
    platform::ui::BOOL OnCmdMsg(platform::ui::UINT id, int code, void* extra,
                                platform::ui::AFX_CMDHANDLERINFO* info) override;

    // File Open in the layouts folder; About with the foundation's about box.
    void OnFileOpenLayout();
    void OnAppAbout();

    VEXA::REPORT::CComponentManager& GetComponentManager() { return m_components; }
    bool SoundOn() const { return m_sound != 0; }
    // The splash window while it is shown (it closes itself after 2500 ms), else null.
    platform::ui::CWnd* GetSplash() const;
    platform::ui::UINT SplashBitmap() const { return m_splashBitmap; }

    // Plays a sound file (async or to its end). This system has no sound output layer:
    // the default player stays silent; a configured event sound is handed to it.
    using SoundPlayer =
        std::function<void(const std::string& event, const std::string& file, bool wait)>;
    static void SetSoundPlayer(SoundPlayer player);

private:
    void PlayEventSound(const char* event, bool wait);
    // The layout file type in HKEY_CLASSES_ROOT; false when the registry refused.
    bool WriteRegistration(bool remove);
    bool ProcessShellCommand(const VEXA::REPORT::CCommandLineInfoEx& command);

    VEXA::REPORT::CComponentManager m_components;
    unsigned char m_sound = 1;
    platform::ui::HWND m_splash = nullptr;
    platform::ui::UINT m_splashBitmap = 0;
};

#pragma once
// One interactive main program per desktop. A second start finds the running program's
// main window among the desktop's top-level windows (published on the session bus), hands
// it the path to open, brings it to the front and ends; inside the running program the
// same object, hooked onto the main window, answers the identification and takes the path.

#include "app/Quantview/program/SubclassWnd.h"

#include <cstdint>
#include <functional>
#include <string>

namespace VEXA::PEAKORA {

// "WM_Peakora_IsMe" and "WM_Peakora_OpenAnalysis", registered before the program starts.
// Inline, so that they are set before any object of a file that includes this header (the
// main frame's one-instance hook among them) is made from them.
inline const platform::ui::UINT _WM_MAINFRM_ISME =
    platform::ui::RegisterWindowMessage("WM_Peakora_IsMe");
inline const platform::ui::UINT _WM_OPEN_ANALYSIS =
    platform::ui::RegisterWindowMessage("WM_Peakora_OpenAnalysis");

class COneInstance : public CSubclassWnd {
public:
    // The longest path a hand-over carries.
    static constexpr size_t kLongestPath = 1023;

    COneInstance(std::string className, platform::ui::UINT isMeMessage,
                 platform::ui::UINT openMessage, uint32_t copyDataId);

    // The other program's main window, or null.
    virtual platform::ui::HWND FindOtherInstance();
    // Hands the path to the other program's main window; null when there is none or it
    // refused (the caller then goes on as the first instance).
    virtual platform::ui::HWND OpenOtherInstance(const std::string& path, bool activate);
    platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wParam,
                                     platform::ui::LPARAM lParam) override;

    // Hooks onto the main window and makes it findable by later starts.
    platform::ui::BOOL HookMainWindow(platform::ui::CWnd* mainWindow);

    const std::string& GetReceivedPath() const { return m_sReceivedPath; }
    platform::ui::HWND GetFoundWindow() const { return m_hFoundWnd; }

    // Tells the user that a handed-over path was too long, after the hand-over answered.
    static std::function<void(size_t length)> s_ReportTooLongPath;

private:
    std::string m_sClassName;
    platform::ui::UINT m_nIsMeMessage;
    platform::ui::UINT m_nOpenMessage;
    uint32_t m_nCopyDataId;
    platform::ui::HWND m_hFoundWnd = nullptr;
    std::string m_sReceivedPath;
    // The length of a refused path, told from the posted open message; 0 when none.
    size_t m_nRefusedLength = 0;
};

} // namespace VEXA::PEAKORA

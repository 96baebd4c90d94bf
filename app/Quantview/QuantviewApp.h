#pragma once
// The application object of the main program: the settings it reads at start-up and
// writes back at shut-down, the options, the recent-file list, and the reset of the
// user's window customisation when the program version changes.

#include "app/Quantview/Options.h"
#include "app/Quantview/RecentFileList.h"

#include "platform/ui/Application.h"

#include <string>

namespace VEXA::PEAKORA {

class CQuantviewApp : public platform::ui::CWinApp {
public:
    CQuantviewApp();
    ~CQuantviewApp() override;

    // Start-up: the data folder made current, the data place (else the machine-wide
    // "AnalysesDir"), the name index; a changed program version resets the bar layout
    // and the colours. Always true.
    bool GetSettings();
    // Shut-down: version, data drive and folder, data place, name index, recent files.
    bool SetSettings();
    // Deletes the saved bar layout and, with colours, the colour options.
    void ResetCustomization(bool colours);

    // The recent-file list of count entries (none for 0) and the preview page count.
    void LoadStdProfileSettings(unsigned count);
    void AddToRecentFileListEx(const char* path);
    void RemoveFromRecentFileListEx(const char* prefix);
    void UpdateRecentFileMenu(platform::ui::CCmdUI* pCmdUI);
    // The entry; a data-manager address ("x-dmgr://...") without its last component.
    std::string GetRecentFileName(int index) const;
    void RemoveRecentFileName(int index);
    CMyRecentFileList* GetRecentFileList() const {
        return static_cast<CMyRecentFileList*>(m_pRecentFileList);
    }

    // Command 1144: the Options sheet; after OK the active document applies the options.
    void OnToolsOptions();

    // The file version text of the running program; the version a run records.
    virtual std::string GetProgramVersionString() const;

    COptions m_Options;
    int m_nNameIndex = -1;
    std::string m_strDataPlace;
    int m_nNumPreviewPages = 0;
};

} // namespace VEXA::PEAKORA

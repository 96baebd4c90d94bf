#pragma once
// The application object of the main program: the settings it reads at start-up and
// writes back at shut-down, the options, the recent-file list, and the reset of the
// user's window customisation when the program version changes.

#include "app/Quantview/program/Options.h"
#include "app/Quantview/program/RecentFileList.h"

#include "analysis/AnalysisCore/ColorManager.h"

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

    // Command 1145: the colours dialog; after OK the spectrum colours' background is the
    // new view background and every window of the main frame redraws (WM_APP).
    void OnToolsColors();

    // The outside programs of the Tools menu (QuantviewTools.h): the report designer,
    // the spectrum-interpretation program (version 2.1 or later) and the polymer tool.
    bool IsLayoutsmithInstalled() const;
    bool IsMolbenchInstalled() const;
    bool IsChainworksInstalled() const;
    // Command 1140: a running report designer comes to the front, otherwise the
    // registered one is started; enabled while it is installed, checked while it runs.
    void OnToolsLayoutsmith();
    void OnUpdateToolsLayoutsmith(platform::ui::CCmdUI* cmdUI);
    // Help > About: the foundation's About box with the toolbox's build and the release tag.
    void OnAppAbout();
    enum : platform::ui::UINT {
        ID_TOOLS_OPTIONS = 1144,
        ID_TOOLS_COLORS = 1145,
        ID_APP_ABOUT = 57664,
        ID_TOOLS_LAYOUTSMITH = 1140,
        ID_TOOLS_MOLBENCH = 1141,
        ID_TOOLS_CHAINWORKS = 1574
    };

    // The file version text of the running program; the version a run records.
    virtual std::string GetProgramVersionString() const;
    // The product name of the program's version record, else the program's name.
    std::string GetProductName() const;

    COptions m_Options;
    // Started with -Embedding: the program runs for automation, with nobody to ask.
    bool m_bEmbedded = false;
    // The program's spectrum colours, held for the whole run.
    CPELTPtr<IColorManager> m_pColorManager;
    int m_nNameIndex = -1;
    std::string m_strDataPlace;
    int m_nNumPreviewPages = 0;

protected:
    // The colours dialog over the options (virtual, so tests answer it).
    virtual bool ShowColorsDialog() { return m_Options.DisplayColorsDlg(m_pMainWnd); }
};

} // namespace VEXA::PEAKORA

#pragma once
// The main program's one top-level window: the seven toolbars along the top, the
// analysis tree docked left, the mass list docked right, the profile tab window as
// client, the six-pane status bar and menu 5.
// Its window class carries the program's name so that a second start finds it; the
// caption is always the program name, then " - " and the active analysis' title.

#include "app/Quantview/database/CarrowholdDialogBar.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/printing/QuantviewPrint.h"
#include "app/Quantview/program/OneInstance.h"
#include "app/Quantview/scripting/MacroModules.h"
#include "app/Quantview/scripting/ScriptFrame.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/BaseView.h"
#include "app/Quantview/views/MassListWnd.h"
#include "app/Quantview/views/RecalibrationView.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ToolBarManager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

class CDlgPrint;
class CPKHtmlView;
class CProfileTabWnd;
class CQuantviewDoc;

class CMainFrame : public platform::ui::CFrameWnd,
                   public IQuantviewFrame,
                   public IViewFrame,
                   public IRecalibrationSite,
                   public CScriptStateReceiver {
public:
    DECLARE_DYNCREATE(CMainFrame)

    // The name the window class is registered under (a second start looks for it).
    static constexpr const char* kClassName = "Peakora";
    static constexpr platform::ui::UINT kAnalysisBarId = 1500, kMassListBarId = 1501;
    static constexpr platform::ui::UINT kMenuResource = 5, kFrameAccelerators = 5,
                                        kViewAccelerators = 6;
    enum : platform::ui::UINT {
        ID_FILE_PRINT = 57607,
        ID_FILE_PRINT_PREVIEW = 57609,
        ID_VIEW_REDO_ZOOMING = 1127,
        ID_VIEW_UNDO_ZOOM = 1128,
        ID_VIEW_ANALYSIS_LIST = 1200,
        ID_WINDOW_MASS_SPECTRUM = 1201,
        ID_WINDOW_MASS_LIST = 1202,
        ID_GENERAL_CLEAR = 1562,
        ID_TOOLS_CUSTOMIZE = 1143,
        ID_VIEW_TOOLBAR = 59392,
        ID_TOOLS_MACRO_EDITOR = 1142,
        ID_TOOLS_MACRO_MODULES = 1150,
        ID_TOOLS_MACRO_MODULES_LAST = 1159,
        ID_TOOLS_CARROWHOLD = 1149,
    };
    // Status-bar panes after the message pane, in order.
    enum EPane { ePaneMethod = 1, ePaneInfo, ePaneMouseMode, ePaneX, ePaneY, ePaneCount };

    CMainFrame();
    ~CMainFrame() override;

    // The one instance guard of the program, hooked onto the frame when it is made.
    static COneInstance s_OnlyInstance;

    // "Peakora", then " - " and the active document's title when it has one.
    std::string GetWindowTitle();

    // Status bar.
    void SetStatusBarMethodName(const std::string& name) override;
    void SetStatusBarInfo(const std::string& text) override;
    void SetStatusBarCursorMode(const std::string& text) override;
    void SetStatusBarValues(double x, double y, int precision) override;
    void ClearStatusBarValues() override;
    void GetStatusBarValues(std::string& x, std::string& y) const override;
    void SetMessageText(const std::string& text) override;
    using platform::ui::CFrameWnd::SetMessageText;
    platform::ui::CStatusBar& GetStatusBar() { return m_wndStatusBar; }

    // Bars and client.
    IAnalysisListBar* GetAnalysisListBar() override { return &m_wndAnalysisList; }
    CAnalysisListBar& GetAnalysisListBarWnd() { return m_wndAnalysisList; }
    CMassListWnd& GetMassListWnd() { return m_wndMassList; }
    void ShowAnalysisBars() override;
    void ShowProfileTabWnd(bool show) override;
    // Puts the HTML view (made on first use, sent to the url when it is not empty) in the
    // client area in place of the profile tab window, or takes it away again and shows
    // the tabs; nothing without an active document.
    void ShowHtmlView(bool show, const std::string& url);
    // The document's HTML view, or null.
    CPKHtmlView* GetHtmlView();
    // Shows or hides the protein-database bar: shown from hidden, the HTML view shows the
    // bar's login page in place of the profile tab window; otherwise the view goes and the
    // tabs come back (and the bar's login page is removed). The frame lays out again.
    void ShowCarrowholdView(bool show);
    CCarrowholdDialogBar& GetCarrowholdBar() { return m_wndCarrowhold; }
    void UpdateProfileTabWnd() override;
    bool GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2, double& y1,
                           double& y2) override;
    void MassListSelectionChanged() override;
    void MassListUpdateTable() override;
    platform::ui::CWnd* GetProfileTabWnd() override;
    CProfileTabWnd* GetProfileTab() const { return m_pProfileTabWnd.get(); }

    // The seven toolbars and their customisation.
    platform::ui::CToolBarManager& GetToolBarManager() { return *m_pToolBarManager; }

    // Views.
    CBaseView* GetActiveBaseView() override;
    void SetActiveView(CBaseView* view) override;
    using platform::ui::CFrameWnd::SetActiveView;

    // Recalibration.
    IRecalibrationView* GetActiveRecalibrationView() override;
    CQuantviewDoc* GetActiveQuantviewDocument() override;
    void UpdateAllViews(int hint, const CRange* range) override;
    void EndCalibrationMouseMode() override;

    // Closes the frame; saveState false keeps the bar layout and placement of the last
    // run (the automation's Quit).
    void Close(bool saveState);

    // Printing through the report engine (QuantviewPrint.h), under the wait cursor; the
    // engine made by the first print serves the later ones. Failures are thrown.
    void PrintOut(bool print, const std::string& layout, const std::vector<uint8_t>& devMode,
                  const std::vector<uint8_t>& devNames, int from, int to, int orientation);
    // Prints the layout on the default printer without a dialog; landscape when the
    // layout's name says so. Failures are thrown (the automation reports them).
    void DoFilePrintDirect(const std::string& layout);
    // The file the PDF device writes for a print without dialog: in the folder of the
    // profile's "Print" "PDF Folder" (the documents folder when unset), the layout's name
    // and the day ("Standard 2026-12-28.pdf"), never over an existing file.
    static std::string DirectPdfFile(const std::string& layout);
    const CReportEngine& GetReportEngine() const { return m_ReportEngine; }
    // Shows the print dialog of commands 57607 and 57609 (tests answer it).
    static std::function<intptr_t(CDlgPrint& dialog)> s_RunPrintDialog;

    // Prepares the menus once, when the frame is made (before any pop-up can open, as a
    // menu bar rebuilt while a pop-up opens would lose it): the Tools items of outside
    // programs that are not installed are removed.
    void InitMenu();
    // A program started for a client is made hidden: the first activation (the document's
    // initial update) does not show it; the start or a person's take-over does.
    void ActivateFrame(int nCmdShow = -1) override;
    // Lists the macro modules in the Tools menu, once. Loading a module may run its
    // calls on the application object, which this program serves only once it is on the
    // object bus with its main window in place: the start calls this then, a start for
    // a client when a person takes the program over.
    void ListMacroModules();

    // The table the frame's keys go through: 6 while the focus is in the active view,
    // otherwise 5.
    platform::ui::HACCEL GetDefaultAccelerator();

    // The macro editor (made by command 1142 on first use, null before and after it was
    // closed) and the macro modules of the Tools menu (1150 + index; only the first ten
    // run).
    CScriptFrame* GetMacroEditor() const { return m_pMacroEditor; }
    const CMacroModules& GetMacroModules() const { return m_MacroModules; }
    // As the macro editor's receiver: the application object as the scripts' default
    // object, the editor brought to the front on an error, forgotten when it goes.
    platform::ui::BOOL OnScriptFrameAddExtensions(CScriptFrame* frame) override;
    void OnScriptFrameErrorAlert(CScriptFrame* frame) override;
    void OnScriptFrameDestroy(CScriptFrame* frame) override;

    void SetWindowText(const char* text) override;
    void OnUpdateFrameTitle(platform::ui::BOOL bAddToTitle) override;
    platform::ui::BOOL PreCreateWindow(platform::ui::CREATESTRUCT& cs) override;
    platform::ui::BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;
    platform::ui::BOOL OnCmdMsg(platform::ui::UINT nID, int nCode, void* pExtra,
                                platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    // Tooltips of toolbar buttons whose command has no tip of its own: the command's
    // menu text.
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    platform::ui::BOOL OnCreateClient(platform::ui::CREATESTRUCT* cs,
                                      platform::ui::CCreateContext* context) override;
    void OnDestroy() override;

private:
    void OnViewAnalysisList();
    void OnUpdateViewAnalysisList(platform::ui::CCmdUI* cmdUI);
    void OnWindowMassSpectrum();
    void OnUpdateWindowMassSpectrum(platform::ui::CCmdUI* cmdUI);
    void OnWindowMassList();
    void OnUpdateWindowMassList(platform::ui::CCmdUI* cmdUI);
    void OnViewUndoZoom();
    void OnUpdateViewUndoZoom(platform::ui::CCmdUI* cmdUI);
    void OnViewRedoZooming();
    void OnUpdateViewRedoZooming(platform::ui::CCmdUI* cmdUI);
    void OnGeneralClear();
    void OnToolsCustomize();
    void OnViewToolbar();
    void OnUpdateViewToolbar(platform::ui::CCmdUI* cmdUI);
    void OnToolsMacroEditor();
    void OnToolsMacroModules(platform::ui::UINT id);
    void OnUpdateToolsMacro(platform::ui::CCmdUI* cmdUI);
    // Maps the macro commands (constructor) and fills the Tools menu's module items.
    void MapMacroCommands();
    void InitMacroModulesMenu(platform::ui::CMenu* menu);
    void CloseMacroEditor();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnUpdateFilePrint(platform::ui::CCmdUI* cmdUI);
    void OnToolsCarrowhold();
    void OnUpdateToolsCarrowhold(platform::ui::CCmdUI* cmdUI);
    void FilePrint(bool print);
    // A visible base view that is the active one, or null.
    CBaseView* VisibleActiveView();
    bool FocusInside(platform::ui::CWnd* wnd) const;

    CAnalysisListBar m_wndAnalysisList;
    CMassListWnd m_wndMassList;
    CCarrowholdDialogBar m_wndCarrowhold;
    // Information text, x text, y text, method name: the status bar's last texts.
    std::array<std::string, 4> m_statusBarValues;
    platform::ui::CStatusBar m_wndStatusBar;
    std::unique_ptr<platform::ui::CToolBarManager> m_pToolBarManager;
    std::unique_ptr<CProfileTabWnd> m_pProfileTabWnd;
    bool m_bSaveState = true;
    platform::ui::HACCEL m_hFrameAccel = nullptr;
    platform::ui::HACCEL m_hViewAccel = nullptr;
    CReportEngine m_ReportEngine;
    bool m_bMenusPrepared = false;
    bool m_bMacroModulesListed = false;
    CScriptFrame* m_pMacroEditor = nullptr; // deletes itself when its window goes
    CMacroModules m_MacroModules;
};

} // namespace VEXA::PEAKORA

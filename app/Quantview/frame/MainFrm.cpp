/*
 * Builds the main window, keeps its bars, client area and status bar in step, and routes keys and
 * commands. The constructor maps command ids to handlers; OnCreateClient makes the tab window and
 * OnCreate makes the bars, restores the saved layout and then registers the frame with its outside
 * users. Commands pass through OnCmdMsg, which offers them to command objects and the focused bar
 * before the base frame. Most display work is forwarded to the bars, the active document or the
 * tab window. OnDestroy saves the layout and undoes the registrations while the bars still exist.
 */
#include "app/Quantview/frame/MainFrm.h"

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/commands/CommandFramework.h"
#include "app/Quantview/database/PKHtmlView.h"
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/QuantviewToolBars.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/DataWindow.h"
#include "app/Quantview/views/ProfileTabWnd.h"

#include "app/support/exception/ExceptionHandling.h"
#include "app/support/ui/UiHelpers.h"
#include "platform/ui/Application.h"
#include "platform/ui/Resource.h"

#include <cstdio>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
using platform::gdi::CRect;

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

// 100 marks a path handed over by another instance of the program.
COneInstance CMainFrame::s_OnlyInstance(CMainFrame::kClassName, _WM_MAINFRM_ISME, _WM_OPEN_ANALYSIS,
                                        100);

namespace {
// Widths of the status bar's panes after the message pane, in average characters of
// the bar's font.
constexpr std::array<int, 5> kPaneChars = {40, 24, 24, 16, 16};
// The views' update hint that clears their selection (Escape).
constexpr ui::LPARAM kHintClearSelection = 12;
} // namespace

// Mapping needs no window, so it happens here, before creation. A command that can be greyed or
// checked gets an update handler beside its action. Print and print preview share one update
// handler, so they are enabled under the same condition.
CMainFrame::CMainFrame() : m_pToolBarManager(std::make_unique<ui::CToolBarManager>(this)) {
    // Menu 5, the key tables and the captions live in the program's resources.
    LoadQuantviewResources();
    MapCommand(ID_VIEW_ANALYSIS_LIST, &CMainFrame::OnViewAnalysisList);
    MapUpdateUI(ID_VIEW_ANALYSIS_LIST, &CMainFrame::OnUpdateViewAnalysisList);
    MapCommand(ID_WINDOW_MASS_SPECTRUM, &CMainFrame::OnWindowMassSpectrum);
    MapUpdateUI(ID_WINDOW_MASS_SPECTRUM, &CMainFrame::OnUpdateWindowMassSpectrum);
    MapCommand(ID_WINDOW_MASS_LIST, &CMainFrame::OnWindowMassList);
    MapUpdateUI(ID_WINDOW_MASS_LIST, &CMainFrame::OnUpdateWindowMassList);
    MapCommand(ID_VIEW_UNDO_ZOOM, &CMainFrame::OnViewUndoZoom);
    MapUpdateUI(ID_VIEW_UNDO_ZOOM, &CMainFrame::OnUpdateViewUndoZoom);
    MapCommand(ID_VIEW_REDO_ZOOMING, &CMainFrame::OnViewRedoZooming);
    MapUpdateUI(ID_VIEW_REDO_ZOOMING, &CMainFrame::OnUpdateViewRedoZooming);
    MapCommand(ID_GENERAL_CLEAR, &CMainFrame::OnGeneralClear);
    MapCommand(ID_TOOLS_CUSTOMIZE, &CMainFrame::OnToolsCustomize);
    MapCommand(ID_FILE_PRINT, &CMainFrame::OnFilePrint);
    MapUpdateUI(ID_FILE_PRINT, &CMainFrame::OnUpdateFilePrint);
    MapCommand(ID_FILE_PRINT_PREVIEW, &CMainFrame::OnFilePrintPreview);
    MapUpdateUI(ID_FILE_PRINT_PREVIEW, &CMainFrame::OnUpdateFilePrint);
    MapMacroCommands();
    MapCommand(ID_TOOLS_CARROWHOLD, &CMainFrame::OnToolsCarrowhold);
    MapUpdateUI(ID_TOOLS_CARROWHOLD, &CMainFrame::OnUpdateToolsCarrowhold);
}

// Destroying the window here, while the members are still alive, matters because OnDestroy uses
// the bars, the toolbar manager and the report engine. Left to a base destructor, the call would
// no longer reach this class's OnDestroy.
CMainFrame::~CMainFrame() {
    if (m_hWnd)
        DestroyWindow();
}

std::string CMainFrame::GetWindowTitle() {
    std::string caption = ui::LoadString(5);
    if (caption.empty())
        caption = kClassName;
    // A document with an empty title adds nothing, so the caption does not end in a bare dash.
    // With caption "Peakora" and title "Run 7" the result is "Peakora - Run 7".
    if (ui::CDocument* doc = GetActiveDocument(); doc && !doc->GetTitle().empty())
        caption += " - " + doc->GetTitle();
    return caption;
}

// Whatever text the framework sets, the caption follows the program's rule.
void CMainFrame::SetWindowText(const char*) {
    // The call is qualified because an unqualified one would come straight back to this override
    // and recurse.
    CFrameWnd::SetWindowText(GetWindowTitle().c_str());
}

void CMainFrame::OnUpdateFrameTitle(ui::BOOL) {
    SetWindowText(nullptr);
}

ui::BOOL CMainFrame::PreCreateWindow(ui::CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return ui::FALSE;
    // Set after the base call so that a class name chosen there does not win. It has to equal the
    // name given to s_OnlyInstance, which is built from the same constant.
    cs.lpszClass = kClassName;
    return ui::TRUE;
}

// Returning -1 abandons the creation of the window, so each part that cannot be made ends it here.
// The bars must exist before the saved layout is loaded, and the final layout pass comes after the
// last bar has been added.
int CMainFrame::OnCreate(ui::CREATESTRUCT* cs) {
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    ModifyStyle(0, ui::WS_CLIPCHILDREN);

    // The toolbars docked along the top, side by side in table order.
    EnableDocking(ui::CBRS_ALIGN_ANY);
    if (!DefineQuantviewToolBars(*m_pToolBarManager))
        return -1;

    if (!m_wndStatusBar.Create(this))
        return -1;
    // Six zero ids, one per pane: the message pane 0 and panes 1 to 5. The loop below sizes panes
    // 1 to 5 from kPaneChars, hence the i + 1. With an average character 7 pixels wide, the method
    // pane gets 40 * 7 = 280 pixels. A new pane needs both an EPane entry and a width.
    const std::array<ui::UINT, ePaneCount> indicators{};
    m_wndStatusBar.SetIndicators(indicators.data(), static_cast<int>(indicators.size()));
    const int charWidth = ui::GetAverageCharWidth(&m_wndStatusBar);
    for (int i = 0; i < static_cast<int>(kPaneChars.size()); ++i)
        m_wndStatusBar.SetPaneInfo(i + 1, 0, ui::CStatusBar::SBPS_NORMAL,
                                   kPaneChars[static_cast<size_t>(i)] * charWidth);

    // May be null when no document is active yet; the two bars are given the pointer as it is,
    // just as OnDestroy later hands them null.
    CQuantviewDoc* doc = GetActiveQuantviewDocument();
    if (!m_wndAnalysisList.Create(this))
        return -1;
    // The analysis list gets its id by a separate call, the mass list through Create. Both have
    // their ids before LoadBarState runs.
    m_wndAnalysisList.SetDlgCtrlID(kAnalysisBarId);
    m_wndAnalysisList.SetDocument(doc);
    m_wndAnalysisList.EnableDocking(ui::CBRS_ALIGN_ANY);
    DockControlBar(&m_wndAnalysisList, ui::AFX_IDW_DOCKBAR_LEFT);
    if (!m_wndMassList.Create(this, kMassListBarId))
        return -1;
    m_wndMassList.SetDocument(doc);
    m_wndMassList.EnableDocking(ui::CBRS_ALIGN_ANY);
    DockControlBar(&m_wndMassList, ui::AFX_IDW_DOCKBAR_RIGHT);

    // The layout the user left last time: bar places and visibility, then the toolbars'
    // buttons and options.
    LoadBarState("QVBarState");
    m_pToolBarManager->LoadState("QVBarState");
    // The protein-database bar under the toolbars, hidden until the Tools command shows it
    // (made after the saved layout, which therefore never shows it at start).
    if (!m_wndCarrowhold.Create(this, CCarrowholdDialogBar::kStyle))
        return -1;
    ShowControlBar(&m_wndCarrowhold, ui::FALSE, ui::FALSE);
    m_hFrameAccel = ui::LoadAccelerators(kFrameAccelerators);
    m_hViewAccel = ui::LoadAccelerators(kViewAccelerators);
    // From here on others hold this frame: the instance guard, the data windows and, if there is
    // one, the application object. These steps stay behind the last return of -1, so an abandoned
    // creation has not passed the pointer to them.
    s_OnlyInstance.HookMainWindow(this);
    CDataWindow::SetMainFrame(this);
    InitMenu();
    RecalcLayout();
    SetWindowText(nullptr);
    if (CSIApplication::ms_pcSIApplication)
        CSIApplication::ms_pcSIApplication->LinkToObject(this);
    return 0;
}

// The tab window starts with the first pane id, which marks it as the client that the frame's
// layout stretches over the free area; the 16 by 16 rectangle is only a starting size. After a
// failure the pointer is reset, so later null checks see no half-made window.
ui::BOOL CMainFrame::OnCreateClient(ui::CREATESTRUCT*, ui::CCreateContext* context) {
    m_pProfileTabWnd = std::make_unique<CProfileTabWnd>();
    if (!m_pProfileTabWnd->Create(this, CRect{0, 0, 16, 16}, ui::AFX_IDW_PANE_FIRST, context)) {
        m_pProfileTabWnd.reset();
        return ui::FALSE;
    }
    return ui::TRUE;
}

// State is saved before the base handler runs, while bars and toolbars can still report their
// places. After Close(false) the saving block is skipped and the stored layout stays as it was.
// The data windows and both lists then let go of the frame and the document.
void CMainFrame::OnDestroy() {
    CloseMacroEditor();
    CSIApplication::MainWindowDestroyed(this);
    m_ReportEngine.Release();
    if (m_bSaveState) {
        SaveBarState("QVBarState");
        m_pToolBarManager->SaveState("QVBarState");
        SaveWindowPlacement("Display", "Placement");
    }
    CDataWindow::SetMainFrame(nullptr);
    m_wndAnalysisList.SetDocument(nullptr);
    m_wndMassList.SetDocument(nullptr);
    CFrameWnd::OnDestroy();
    // The tab window may already have gone together with its parent, so its handle is tested
    // before it is destroyed.
    if (m_pProfileTabWnd && m_pProfileTabWnd->m_hWnd)
        m_pProfileTabWnd->DestroyWindow();
}

void CMainFrame::InitMenu() {
    if (m_bMenusPrepared)
        return;
    auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
    // While the frame is being made its menu is not yet on the window.
    if (ui::CMenu* menu = GetMenu() ? GetMenu() : m_hMenuDefault; menu && app) {
        // Items are deleted by command id, not by position, so removing one does not shift the
        // target of the next.
        const std::pair<ui::UINT, bool> tools[] = {
            {CQuantviewApp::ID_TOOLS_LAYOUTSMITH, app->IsLayoutsmithInstalled()},
            {CQuantviewApp::ID_TOOLS_MOLBENCH, app->IsMolbenchInstalled()},
            {CQuantviewApp::ID_TOOLS_CHAINWORKS, app->IsChainworksInstalled()}};
        for (const auto& [id, installed] : tools)
            if (!installed)
                menu->DeleteMenu(id, ui::MF_BYCOMMAND);
    }
    m_bMenusPrepared = true;
}

void CMainFrame::ActivateFrame(int nCmdShow) {
    auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
    // All four conditions must hold to skip activation: the default show command, a known
    // application, an embedded start and a frame still hidden. An explicit show command therefore
    // gets through even in an embedded start.
    if (nCmdShow == -1 && app && app->m_bEmbedded && !IsWindowVisible())
        return;
    CFrameWnd::ActivateFrame(nCmdShow);
}

void CMainFrame::ListMacroModules() {
    if (m_bMacroModulesListed)
        return;
    // Set before the modules are loaded, not after: loading can run macro code, and a call that
    // came back here would otherwise list the modules a second time.
    m_bMacroModulesListed = true;
    InitMacroModulesMenu(GetMenu() ? GetMenu() : m_hMenuDefault);
}

void CMainFrame::Close(bool saveState) {
    // Stored first because SendMessage returns only after the close has been handled, and
    // OnDestroy reads the flag during that time.
    m_bSaveState = saveState;
    SendMessage(ui::WM_CLOSE);
}

// Status bar.

void CMainFrame::SetStatusBarMethodName(const std::string& name) {
    // Indexes of the remembered texts differ from pane numbers: the method name is entry 3 but
    // pane 1, the information text entry 0 but pane 2.
    m_statusBarValues[3] = name;
    m_wndStatusBar.SetPaneText(ePaneMethod, name.c_str());
}

void CMainFrame::SetStatusBarInfo(const std::string& text) {
    m_statusBarValues[0] = text;
    m_wndStatusBar.SetPaneText(ePaneInfo, text.c_str());
}

void CMainFrame::SetStatusBarCursorMode(const std::string& text) {
    // Unlike the other texts, the mouse mode is not remembered in m_statusBarValues.
    m_wndStatusBar.SetPaneText(ePaneMouseMode, text.c_str());
}

void CMainFrame::SetStatusBarValues(double x, double y, int precision) {
    // The precision applies to the x text alone; y is formatted without it.
    m_statusBarValues[1] = StatusBarXText(x, precision);
    m_statusBarValues[2] = StatusBarYText(y);
    m_wndStatusBar.SetPaneText(ePaneX, m_statusBarValues[1].c_str());
    m_wndStatusBar.SetPaneText(ePaneY, m_statusBarValues[2].c_str());
}

// Empties the panes but not the remembered texts, so GetStatusBarValues still returns the last
// position after the pointer has left.
void CMainFrame::ClearStatusBarValues() {
    m_wndStatusBar.SetPaneText(ePaneX, "");
    m_wndStatusBar.SetPaneText(ePaneY, "");
}

void CMainFrame::GetStatusBarValues(std::string& x, std::string& y) const {
    x = m_statusBarValues[1];
    y = m_statusBarValues[2];
}

void CMainFrame::SetMessageText(const std::string& text) {
    CFrameWnd::SetMessageText(text.c_str());
}

// Bars and client.

void CMainFrame::ShowAnalysisBars() {
    ShowControlBar(&m_wndAnalysisList, ui::TRUE, ui::FALSE);
    ShowControlBar(&m_wndMassList, ui::TRUE, ui::FALSE);
}

// Swaps the client area between the tab window and the HTML view. The outgoing window gives up the
// first pane id before the incoming one takes it, since two children with that id would leave the
// layout without a clear client. The active view follows the swap, so commands go to what is on
// screen. Without an HTML view, hiding the tabs leaves the area empty.
void CMainFrame::ShowProfileTabWnd(bool show) {
    if (!m_pProfileTabWnd || !m_pProfileTabWnd->m_hWnd || !GetActiveDocument())
        return;
    // The client identifier belongs to whichever of the two is shown.
    CPKHtmlView* html = GetHtmlView();
    if (show && html) {
        html->ShowWindow(ui::SW_HIDE);
        html->SetDlgCtrlID(0);
    }
    m_pProfileTabWnd->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
    m_pProfileTabWnd->SetDlgCtrlID(show ? ui::AFX_IDW_PANE_FIRST : 0);
    if (show) {
        if (CBaseView* view = m_pProfileTabWnd->GetActiveView())
            SetActiveView(view);
    } else if (html) {
        html->SetDlgCtrlID(ui::AFX_IDW_PANE_FIRST);
        html->ShowWindow(ui::SW_SHOW);
        CFrameWnd::SetActiveView(html);
    }
    RecalcLayout();
}

void CMainFrame::UpdateProfileTabWnd() {
    if (m_pProfileTabWnd && m_pProfileTabWnd->m_hWnd)
        m_pProfileTabWnd->UpdateDisplay();
}

bool CMainFrame::GetRangeSelection(const CDataDescriptor& key, double& x1, double& x2, double& y1,
                                   double& y2) {
    // When there is no tab window the test stops early and returns false with the four outputs
    // untouched, so callers must check the result before using them.
    return m_pProfileTabWnd && m_pProfileTabWnd->m_hWnd &&
           m_pProfileTabWnd->GetRangeSelection(key, x1, x2, y1, y2);
}

void CMainFrame::MassListSelectionChanged() {
    // The notification can arrive before the bar's window is made or after it is destroyed; it is
    // then dropped.
    if (m_wndMassList.m_hWnd)
        m_wndMassList.SelectionChanged();
}

void CMainFrame::MassListUpdateTable() {
    if (m_wndMassList.m_hWnd)
        m_wndMassList.UpdateTable();
}

ui::CWnd* CMainFrame::GetProfileTabWnd() {
    return m_pProfileTabWnd.get();
}

// Views.

CBaseView* CMainFrame::GetActiveBaseView() {
    // Null both when no view is active and when the active view is of another kind.
    return dynamic_cast<CBaseView*>(GetActiveView());
}

void CMainFrame::SetActiveView(CBaseView* view) {
    CFrameWnd::SetActiveView(view);
}

CBaseView* CMainFrame::VisibleActiveView() {
    // An active view can be hidden, for instance when the tab window was hidden and no HTML view
    // took its place. Checking visibility keeps zoom commands from changing something the user
    // cannot see.
    CBaseView* view = GetActiveBaseView();
    return view && view->m_hWnd && view->IsWindowVisible() ? view : nullptr;
}

// Recalibration.

IRecalibrationView* CMainFrame::GetActiveRecalibrationView() {
    return dynamic_cast<IRecalibrationView*>(GetActiveView());
}

CQuantviewDoc* CMainFrame::GetActiveQuantviewDocument() {
    return dynamic_cast<CQuantviewDoc*>(GetActiveDocument());
}

void CMainFrame::UpdateAllViews(int hint, const CRange* range) {
    // A null sender means that no view is left out of the update. The cast only fits the range to
    // the hint parameter's type; callers passed it as const, so views must not modify it.
    if (CQuantviewDoc* doc = GetActiveQuantviewDocument())
        doc->UpdateAllViews(nullptr, hint, const_cast<CRange*>(range));
}

void CMainFrame::EndCalibrationMouseMode() {
    CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
}

// Keys and commands.

bool CMainFrame::FocusInside(ui::CWnd* wnd) const {
    if (!wnd || !wnd->m_hWnd)
        return false;
    // Walks from the focused window up through its parents, so focus in an edit field nested in a
    // bar counts as inside that bar. With no focused window the loop does not run and the answer
    // is false.
    for (ui::CWnd* w = ui::CWnd::GetFocus(); w; w = w->GetParent())
        if (w == wnd)
            return true;
    return false;
}

ui::HACCEL CMainFrame::GetDefaultAccelerator() {
    ui::CView* view = GetActiveView();
    // An active view is not enough: with the focus in the mass list, the frame's table is used
    // although a view is still active. The frame's table also serves when the view's table failed
    // to load.
    return view && FocusInside(view) && m_hViewAccel ? m_hViewAccel : m_hFrameAccel;
}

ui::BOOL CMainFrame::PreTranslateMessage(ui::MSG* pMsg) {
    // Keys of other top-level windows (dialogs, the macro editor) pass by.
    ui::CWnd* target = ui::CWnd::FromHandle(pMsg->hwnd);
    if (!target || (target != this && target->GetTopLevelParent() != this))
        return ui::FALSE;
    // The range takes in the plain and the system key messages, so Alt combinations reach the
    // table too. A translated key ends here and is not also delivered to the focused control.
    if (pMsg->message >= ui::WM_KEYDOWN && pMsg->message <= ui::WM_SYSKEYUP)
        if (ui::HACCEL table = GetDefaultAccelerator();
            table && ui::TranslateAccelerator(this, table, pMsg))
            return ui::TRUE;
    return CFrameWnd::PreTranslateMessage(pMsg);
}

ui::BOOL CMainFrame::OnCmdMsg(ui::UINT nID, int nCode, void* pExtra,
                              ui::AFX_CMDHANDLERINFO* pHandlerInfo) {
    // 59392 is also the File toolbar's id, which the base frame's own entry would toggle:
    // the frame's toolbars dialog comes first.
    if (nID == ID_VIEW_TOOLBAR && !pHandlerInfo) {
        if (nCode == ui::CN_COMMAND)
            OnViewToolbar();
        else if (nCode == ui::CN_UPDATE_COMMAND_UI)
            OnUpdateViewToolbar(static_cast<ui::CCmdUI*>(pExtra));
        else
            return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
        return ui::TRUE;
    }
    // Command objects first; then the bars take their own commands while the focus is
    // inside them.
    if (!pHandlerInfo) {
        // The first taker ends the routing. A command known to both a command object and a bar is
        // thus run by the command object, and a bar sees it only while holding the focus.
        if (CCommandCaller::GetCommandCaller()->OnCmdMsg(nID, nCode, pExtra, nullptr))
            return ui::TRUE;
        if (FocusInside(&m_wndAnalysisList) && static_cast<ui::CCmdTarget&>(m_wndAnalysisList)
                                                   .OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return ui::TRUE;
        if (FocusInside(&m_wndMassList) &&
            static_cast<ui::CCmdTarget&>(m_wndMassList).OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return ui::TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnViewAnalysisList() {
    ShowControlBar(&m_wndAnalysisList, !m_wndAnalysisList.IsWindowVisible(), ui::FALSE);
}

void CMainFrame::OnUpdateViewAnalysisList(ui::CCmdUI* cmdUI) {
    cmdUI->SetCheck(m_wndAnalysisList.IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnWindowMassSpectrum() {
    // Toggles by what is visible now: visible tabs give way to the HTML view, hidden ones come
    // back. With no tab window the argument is true and ShowProfileTabWnd returns at once.
    ShowProfileTabWnd(!(m_pProfileTabWnd && m_pProfileTabWnd->IsWindowVisible()));
}

void CMainFrame::OnUpdateWindowMassSpectrum(ui::CCmdUI* cmdUI) {
    cmdUI->SetCheck(m_pProfileTabWnd && m_pProfileTabWnd->IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnWindowMassList() {
    ShowControlBar(&m_wndMassList, !m_wndMassList.IsWindowVisible(), ui::FALSE);
}

void CMainFrame::OnUpdateWindowMassList(ui::CCmdUI* cmdUI) {
    cmdUI->SetCheck(m_wndMassList.IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnViewUndoZoom() {
    if (CBaseView* view = VisibleActiveView())
        view->UndoZooming();
}

void CMainFrame::OnUpdateViewUndoZoom(ui::CCmdUI* cmdUI) {
    CBaseView* view = VisibleActiveView();
    // Uses the same view lookup as the command itself, so the item is greyed whenever the command
    // would find no view to act on.
    cmdUI->Enable(view && view->UndoZoomingPossible());
}

void CMainFrame::OnViewRedoZooming() {
    if (CBaseView* view = VisibleActiveView())
        view->RedoZooming();
}

void CMainFrame::OnUpdateViewRedoZooming(ui::CCmdUI* cmdUI) {
    CBaseView* view = VisibleActiveView();
    cmdUI->Enable(view && view->RedoZoomingPossible());
}

ui::BOOL CMainFrame::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* pResult) {
    auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
    // Notification codes of this kind are negative numbers, so both sides are cast to the same
    // unsigned type before they are compared.
    if (header && static_cast<ui::UINT>(header->code) == static_cast<ui::UINT>(ui::TTN_NEEDTEXTA)) {
        const auto id = static_cast<ui::UINT>(header->idFrom);
        std::string prompt;
        // A prompt holds the status text and, after a newline, the tip. "Print the view\nPrint"
        // has its own tip; "Print the view\n" does not, because nothing follows the newline.
        // Commands with their own tip are left to the base class.
        const bool ownTip = ui::LoadString(id, prompt) && prompt.find('\n') != std::string::npos &&
                            prompt.find('\n') + 1 < prompt.size();
        ui::CMenu* menu = GetMenu();
        std::string text =
            menu && !ownTip ? menu->GetMenuString(id, ui::MF_BYCOMMAND) : std::string();
        // Turns menu text into a tip by dropping the shortcut, the mnemonic mark and the trailing
        // dots: "&Print...\tCtrl+P" becomes "&Print...", then "Print...", then "Print". Without a
        // tab, find returns npos and the whole text is kept.
        text = text.substr(0, text.find('\t'));
        std::erase(text, '&');
        if (text.size() > 3 && text.ends_with("..."))
            text.resize(text.size() - 3);
        if (!text.empty()) {
            auto* tip = reinterpret_cast<ui::TOOLTIPTEXTA*>(header);
            // The tip buffer has a fixed size; snprintf cuts longer text to fit and still
            // terminates it.
            std::snprintf(tip->szText, sizeof tip->szText, "%s", text.c_str());
            *pResult = ui::TRUE;
            return ui::TRUE;
        }
    }
    return CFrameWnd::OnNotify(wParam, lParam, pResult);
}

void CMainFrame::OnToolsCustomize() {
    VEXA::PEAKORA::EXCEPTION::CallGuarded("CMainFrame::OnToolsCustomize", [&] {
        m_pToolBarManager->Customize(IDS_TOOLBAR_COMMANDS);
    });
}

void CMainFrame::OnViewToolbar() {
    // The dialog's result can ask to go on to customisation, which then starts only after the
    // dialog has returned.
    if (m_pToolBarManager->ToolBarsDialog() == static_cast<intptr_t>(ui::ID_TBC_CUSTOMIZE))
        OnToolsCustomize();
}

// Does nothing: the item stays enabled.
void CMainFrame::OnUpdateViewToolbar(ui::CCmdUI*) {}

void CMainFrame::OnGeneralClear() {
    // A running script takes precedence: the first Escape stops it and leaves the selection alone,
    // and a later one clears the selection in the views and the analysis list. The mouse mode
    // returns to its default in both cases.
    if (m_pMacroEditor && m_pMacroEditor->IsRunning()) {
        m_pMacroEditor->StopScript();
    } else {
        if (CQuantviewDoc* doc = GetActiveQuantviewDocument())
            doc->UpdateAllViews(nullptr, kHintClearSelection);
        if (m_wndAnalysisList.m_hWnd)
            m_wndAnalysisList.SelectNone();
    }
    CDataWindow::SetOriginalMouseMode(CMouseStati::GetDefaultMode());
}

} // namespace VEXA::PEAKORA

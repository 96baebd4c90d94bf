/*
 * Builds the designer's main window and connects it to the component servers. The constructor
 * registers command handlers. OnCreate then makes the status bar, docks the fixed bars from a
 * table, has the component manager number its commands and makes a bar and a menu popup per server
 * from those numbers. Afterwards the frame only passes things on: menu commands go to the manager,
 * and prompts and tooltips are fetched from it by command id. A missing manager is tolerated
 * throughout and leaves just the fixed parts.
 */
#include "reporting/designer/MainFrm.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/designer/LayoutsmithViewport.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <cstring>
#include <mutex>

namespace VEXA::LAYOUTSMITH {
// Made by the build from ToolBarImages.list: registers toolbar resource 128.
void RegisterLayoutsmithToolBarStrips();
} // namespace VEXA::LAYOUTSMITH

using namespace platform::ui;

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

namespace {

// One row of the table in OnCreate. The member pointer lets one loop create and dock bars that are
// separate fields of the frame.
struct FixedBar {
    CToolBar CMainFrame::*member;
    UINT id;
    const char* title;
    std::vector<UINT> buttons; // 0: a separator
    UINT dock;
    bool rightOfPrevious = false;
};

constexpr DWORD kBarStyle =
    WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;

} // namespace

namespace VEXA::REPORT {

// The item count is read again for each popup, so the popups end up in server order. With three
// items and fromEnd 1 the first popup goes in at 2; the count is then 4 and the second goes in at
// 3, still before the last item. A menu shorter than fromEnd takes each popup at position 0, which
// reverses their order.
int InsertServerMenus(CMenu& menu, const CComponentManager& manager, unsigned fromEnd) {
    int added = 0;
    for (const auto& server : manager.GetComponentDLLs()) {
        // A server without entries gets no popup and is not counted in the result.
        if (server.m_menuEntries.empty())
            continue;
        auto popup = std::make_unique<CMenu>();
        popup->CreatePopupMenu();
        for (size_t i = 0; i < server.m_menuEntries.size(); ++i)
            popup->AppendMenu(MF_STRING, static_cast<UINT>(server.m_firstMenuCommand + i),
                              server.m_menuEntries[i].m_text.c_str());
        const UINT count = menu.GetMenuItemCount();
        const UINT at = count >= fromEnd ? count - fromEnd : 0;
        menu.InsertPopup(at, MF_BYPOSITION | MF_POPUP, std::move(popup),
                         ("&" + server.m_displayName).c_str());
        ++added;
    }
    return added;
}

} // namespace VEXA::REPORT

CMainFrame::CMainFrame() {
    // One entry covers the whole id range, because the servers and their entries are not known
    // until the manager is asked. The handler gets the actual id.
    AddCommandEntry(kFirstServerMenuCommand, kLastServerMenuCommand, CN_COMMAND,
                    [this](UINT id, void*) {
                        OnServerMenuCommand(id);
                        return true;
                    });
    for (UINT id : {kHelpIndex, kHelp, kContextHelp, kDefaultHelp})
        AddCommandEntry(id, id, CN_COMMAND, [this](UINT command, void*) {
            OnHelpCommand(command);
            return true;
        });
}

// A bar without a window is passed over, since it has no control id to compare. An id that matches
// none of the eight yields the components bar, so the result alone does not show whether the id
// was known.
CToolBar& CMainFrame::GetFixedBar(UINT windowId) {
    for (CToolBar* bar : {&m_wndToolBar, &m_wndZoomBar, &m_wndDrawingBar, &m_wndAlignBar,
                          &m_wndNudgeBar, &m_wndStructureBar, &m_wndLayoutBar, &m_wndCanvasBar})
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == windowId)
            return *bar;
    return m_wndComponentsBar;
}

// The window handle travels as a plain integer. Without a manager the command is dropped silently.
void CMainFrame::OnServerMenuCommand(UINT id) {
    if (VEXA::REPORT::CComponentManager* manager = GetDesignerComponentManager())
        manager->ProcessMenuCommand(id, reinterpret_cast<uintptr_t>(m_hWnd));
}

// Before the frame has a window the message box is opened without an owner.
void CMainFrame::OnHelpCommand(UINT) {
    platform::ui::MessageBox(
        m_hWnd ? this : nullptr,
        "No help is installed with Layoutsmith. The menus, toolbar tips and status bar "
        "prompts describe each command.",
        "Layoutsmith", MB_OK | MB_ICONINFORMATION);
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    // Keys of other top-level windows (dialogs, the property sheet) pass by.
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    // The accelerator table gets the key before the base class does, and a translated key goes no
    // further. The target test accepts the frame itself and windows whose top-level parent is the
    // frame, so the shortcuts also work while a layout window has the focus.
    if (target && (target == this || target->GetTopLevelParent() == this) && m_hAccel &&
        msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP &&
        TranslateAccelerator(this, m_hAccel, msg))
        return TRUE;
    return CMDIFrameWnd::PreTranslateMessage(msg);
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& files) {
    if (CWinApp* app = AfxGetApp())
        for (const std::string& path : files)
            app->OpenDocumentFile(path.c_str());
}

// Serves both the status bar and the tooltips, so the two show the same text. Without a manager
// the prompt is empty.
std::string CMainFrame::ServerPrompt(UINT id) {
    const VEXA::REPORT::CComponentManager* manager = GetDesignerComponentManager();
    std::string prompt = manager ? manager->GetCommandPrompt(id) : std::string();
    if (prompt.size() > 79)
        prompt.resize(79);
    return prompt;
}

void CMainFrame::GetMessageString(UINT id, std::string& message) const {
    // Only ids in the server component range are answered here; the rest keep the base class's
    // lookup.
    if (id >= CLayoutsmithController::kFirstServerCommand &&
        id <= CLayoutsmithController::kLastServerCommand) {
        message = ServerPrompt(id);
        return;
    }
    CMDIFrameWnd::GetMessageString(id, message);
}

BOOL CMainFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->code == TTN_NEEDTEXTA &&
        hdr->idFrom >= CLayoutsmithController::kFirstServerCommand &&
        hdr->idFrom <= CLayoutsmithController::kLastServerCommand) {
        auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(lParam);
        const std::string text = ServerPrompt(static_cast<UINT>(hdr->idFrom));
        // strncpy adds no terminator when the text fills the space it is given, so the last byte
        // is set separately.
        std::strncpy(tip->szText, text.c_str(), sizeof tip->szText - 1);
        tip->szText[sizeof tip->szText - 1] = '\0';
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CMDIFrameWnd::OnNotify(wParam, lParam, pResult);
}

// Returning -1 makes the creation of the window fail. That happens for the status bar and the
// fixed bars, while a server bar that cannot be created is merely left out.
int CMainFrame::OnCreate(CREATESTRUCT* cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    // Message, Caps Lock, Num Lock, Scroll Lock.
    static const UINT indicators[] = {0, 0xE701, 0xE702, 0xE703};
    // The 4 must match the number of entries in the indicators array.
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4))
        return -1;
    using namespace platform::diagram;
    // The order matters: rightOfPrevious refers to the entry just before, so moving a row of this
    // table also changes which bar it docks beside.
    const FixedBar bars[] = {
        {&CMainFrame::m_wndToolBar,
         kStandardBar,
         "",
         {57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 0, 57664, 57669},
         AFX_IDW_DOCKBAR_TOP},
        {&CMainFrame::m_wndZoomBar,
         kZoomBar,
         "Zoom/Pan",
         {44553, 44560, 44563, 44545},
         AFX_IDW_DOCKBAR_TOP,
         true},
        {&CMainFrame::m_wndDrawingBar,
         kDrawingBar,
         "Drawing",
         {44525, 44528, 44546, 0, 44518, 44522, 44521, 44524, 44520, 44514, 44516, 44526, 44517,
          44523},
         AFX_IDW_DOCKBAR_TOP,
         true},
        {&CMainFrame::m_wndAlignBar,
         kAlignmentBar,
         "Alignment",
         {44505, 44503, 44500, 0, 44502, 44501, 44504},
         AFX_IDW_DOCKBAR_TOP},
        {&CMainFrame::m_wndNudgeBar,
         kNudgeBar,
         "Nudge",
         {44543, 44540, 44541, 44542},
         AFX_IDW_DOCKBAR_TOP,
         true},
        {&CMainFrame::m_wndStructureBar,
         kStructureBar,
         "Structure",
         {44536, 44550, 0, 44533, 44507, 44531, 44508},
         AFX_IDW_DOCKBAR_TOP,
         true},
        {&CMainFrame::m_wndLayoutBar,
         kLayoutBar,
         "Layout",
         {44566, 44567, 44568, 44569, 44570},
         AFX_IDW_DOCKBAR_TOP},
        {&CMainFrame::m_wndCanvasBar,
         kCanvasBar,
         "Canvas",
         {57643, 57644, 0, 44534, 44549, 44544, 0, 44572, 44571},
         AFX_IDW_DOCKBAR_TOP,
         true},
        {&CMainFrame::m_wndComponentsBar,
         kComponentsBar,
         "Common Components",
         {32771, 32772, 32773, 32774, 32775, 32776},
         AFX_IDW_DOCKBAR_LEFT},
    };
    static std::once_flag images;
    // Registration runs once per process, even if more than one frame is created, and comes before
    // the loop in which the bars ask for the images of resource 128.
    std::call_once(images, [] { VEXA::LAYOUTSMITH::RegisterLayoutsmithToolBarStrips(); });
    EnableDocking(CBRS_ALIGN_ANY);
    CToolBar* previous = nullptr;
    for (const FixedBar& b : bars) {
        CToolBar& bar = this->*b.member;
        if (!bar.Create(this, kBarStyle, b.id) ||
            !bar.SetButtons(b.buttons.data(), static_cast<int>(b.buttons.size())) ||
            !bar.SetImageSource(kResource))
            return -1;
        bar.SetWindowText(b.title);
        bar.EnableDocking(CBRS_ALIGN_ANY);
        // Three rows at the top: standard, zoom, drawing; alignment, nudge, structure;
        // layout, canvas.
        if (b.rightOfPrevious && previous)
            DockControlBarNextTo(&bar, previous);
        else
            DockControlBar(&bar, b.dock);
        // Updated for bars that start a new row too, so the next bar can dock beside them.
        previous = &bar;
    }
    // One bar per component server; the component command ids run on across servers.
    if (VEXA::REPORT::CComponentManager* manager = GetDesignerComponentManager()) {
        // Must come before the loop and before InsertServerMenus, which both read the first
        // command ids of the servers.
        manager->AssignCommandIds();
        const auto& servers = manager->GetComponentDLLs();
        m_serverBars.reserve(servers.size());
        for (size_t k = 0; k < servers.size(); ++k) {
            auto bar = std::make_unique<CToolBar>();
            // The window id follows the server's index, not the number of bars made. If server 1
            // of three fails, the bars have ids 2000 and 2002 and sit at positions 0 and 1 of
            // m_serverBars, so a position there need not equal a server index.
            if (!bar->Create(this, kBarStyle, kFirstServerBar + static_cast<UINT>(k)))
                continue;
            std::vector<UINT> ids;
            // A server whose first command is 2003 and which has two components gets buttons 2003
            // and 2004.
            for (size_t i = 0; i < servers[k].m_components.size(); ++i)
                ids.push_back(static_cast<UINT>(servers[k].m_firstComponentCommand + i));
            // The server's strip gives each button its picture; a button the strip has no
            // picture for shows the component's name instead of an empty face.
            if (servers[k].m_toolbarBitmap)
                bar->SetBitmap(
                    reinterpret_cast<platform::gdi::HBITMAP>(servers[k].m_toolbarBitmap));
            bar->SetButtons(ids.data(), static_cast<int>(ids.size()));
            for (size_t i = 0; i < ids.size(); ++i)
                bar->SetButtonText(static_cast<int>(i), servers[k].m_components[i].m_name.c_str());
            bar->SetWindowText(servers[k].m_displayName.c_str());
            bar->EnableDocking(CBRS_ALIGN_ANY);
            DockControlBar(bar.get(), AFX_IDW_DOCKBAR_LEFT);
            // Moving the pointer leaves the toolbar object at the same address, so the docking
            // done just above still refers to it.
            m_serverBars.push_back(std::move(bar));
        }
        // The frame's own menu: the server popups before "&Help", with the same ids as
        // the layout windows' menu.
        if (m_hMenuDefault)
            VEXA::REPORT::InsertServerMenus(*m_hMenuDefault, *manager, 1);
    }
    m_hAccel = LoadAccelerators(kResource);
    DragAcceptFiles(TRUE);
    return 0;
}

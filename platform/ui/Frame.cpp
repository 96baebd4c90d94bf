#include "platform/ui/Frame.h"

#include "platform/crt/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resource.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <sstream>

namespace platform::ui {

using detail::Q;

const CRuntimeClass CFrameWnd::classCFrameWnd{"CFrameWnd", static_cast<int32_t>(sizeof(CFrameWnd)),
                                              platform::framework::kNotSerializable, nullptr,
                                              RUNTIME_CLASS(platform::framework::CObject)};
const CRuntimeClass CMDIChildWnd::classCMDIChildWnd{"CMDIChildWnd", static_cast<int32_t>(sizeof(CMDIChildWnd)),
                                                    platform::framework::kNotSerializable, nullptr,
                                                    &CFrameWnd::classCFrameWnd};
static const platform::framework::CRuntimeClassRegistration s_registerCFrameWnd(&CFrameWnd::classCFrameWnd);
static const platform::framework::CRuntimeClassRegistration s_registerCMDIChildWnd(&CMDIChildWnd::classCMDIChildWnd);

namespace {

// The first control-bar command and the last (the bars' own ids toggle them).
constexpr UINT kFirstBarCommand = 0xE800, kLastBarCommand = 0xE81A;

// The side a bar docks on when none is named: the first its style allows, in the
// frame's order top, bottom, left, right.
UINT FirstSide(DWORD allowed) {
    if (allowed & CBRS_ALIGN_TOP) return AFX_IDW_DOCKBAR_TOP;
    if (allowed & CBRS_ALIGN_BOTTOM) return AFX_IDW_DOCKBAR_BOTTOM;
    if (allowed & CBRS_ALIGN_LEFT) return AFX_IDW_DOCKBAR_LEFT;
    if (allowed & CBRS_ALIGN_RIGHT) return AFX_IDW_DOCKBAR_RIGHT;
    return 0;
}

DWORD SideAlignment(UINT site) {
    switch (site) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    default: return 0;
    }
}

std::string BarSection(const char* profile, int index) { return std::string(profile) + "-Bar" + std::to_string(index); }

bool BarVisible(const CControlBar* bar) { return bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE) != 0; }

} // namespace

// ============================================================ control bars

int CControlBar::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    made_ = CSize{cs->cx, cs->cy};
    return 0;
}

void CControlBar::OnDestroy() {
    if (CMiniFrameWnd* mini = floatFrame_) {
        floatFrame_ = nullptr;
        mini->bar_ = nullptr;
        mini->DestroyWindow(); // nothing when the small window is what goes
    }
    if (frame_) {
        auto& bars = frame_->bars_;
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
        frame_ = nullptr;
        dockSite_ = 0;
    }
    CWnd::OnDestroy();
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL bHorz) {
    // Docked along a side the bar keeps the thickness it was made with; a wide bar
    // stood on its side keeps its height as its width.
    if (bHorz) return CSize{made_.cx, made_.cy};
    if (made_.cx > made_.cy) return CSize{made_.cy, made_.cx};
    return CSize{made_.cx, made_.cy};
}

// ============================================================ status bar

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    constexpr DWORD kBarStyles = 0x0040FFFF;
    SetBarStyle((style & kBarStyles) | ((style & CBRS_ALIGN_ANY) ? 0 : CBRS_BOTTOM));
    if (!CWnd::CreateEx(0, nullptr, "", (style & ~kBarStyles) | WS_CHILD, CRect{0, 0, 400, 22}, parent, id))
        return FALSE;
    auto* layout = new QHBoxLayout(GetQWidget());
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    QWidget* w = GetQWidget();
    if (!w || count < 0) return FALSE;
    for (QLabel* l : w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) delete l;
    panes_.clear();
    auto* layout = static_cast<QHBoxLayout*>(w->layout());
    for (int i = 0; i < count; ++i) {
        Pane pane{ids[i], i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL, 0, {}};
        if (ids[i] != 0) LoadString(ids[i], pane.text);
        auto* label = new QLabel(w);
        label->setProperty("korvane_index", i);
        label->setFrameShape(i == 0 ? QFrame::NoFrame : QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        layout->addWidget(label, i == 0 ? 1 : 0);
        panes_.push_back(pane);
        Refresh(i);
    }
    return TRUE;
}

void CStatusBar::Refresh(int index) {
    QWidget* w = GetQWidget();
    if (!w || index < 0 || index >= GetCount()) return;
    for (QLabel* l : w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (l->property("korvane_index").toInt() == index) {
            const Pane& p = panes_[static_cast<size_t>(index)];
            l->setText((p.style & SBPS_DISABLED) ? QString() : Q(p.text));
            if (p.width > 0) l->setMinimumWidth(p.width);
        }
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (panes_[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL bUpdate) {
    if (index < 0 || index >= GetCount()) return FALSE;
    panes_[static_cast<size_t>(index)].text = text ? text : "";
    if (bUpdate) Refresh(index);
    return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].text : std::string();
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& p = panes_[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = width;
    Refresh(index);
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount()) return;
    const Pane& p = panes_[static_cast<size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

void CStatusBar::OnUpdateCmdUI(CCmdTarget* target, BOOL bDisableIfNoHandler) {
    struct PaneCmdUI : CCmdUI {
        CStatusBar* bar = nullptr;
        void Enable(BOOL on) override {
            m_bEnableChanged = TRUE;
            UINT id, style;
            int width;
            bar->GetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
            style = on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
            bar->SetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
        }
        void SetCheck(int) override {}
        void SetText(const char* text) override { bar->SetPaneText(static_cast<int>(m_nIndex), text); }
    } ui;
    ui.bar = this;
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = panes_[static_cast<size_t>(i)].id;
        if (id == 0) continue;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        // An indicator nobody updates keeps its text (no handler does not disable it).
        ui.DoUpdate(target, FALSE && bDisableIfNoHandler);
    }
}

BOOL CStatusBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_IDLEUPDATECMDUI) {
        CWnd* target = GetDockingFrame() ? static_cast<CWnd*>(GetDockingFrame()) : GetOwner();
        if (target) OnUpdateCmdUI(target, TRUE);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}

// ============================================================ frame

CFrameWnd::CFrameWnd() {
    AddCommandEntry(kFirstBarCommand, kLastBarCommand, CN_COMMAND, [this](UINT id, void*) {
        CControlBar* bar = GetControlBar(id);
        if (!bar) return false;
        ShowControlBar(bar, !BarVisible(bar), FALSE);
        return true;
    });
    AddCommandEntry(kFirstBarCommand, kLastBarCommand, CN_UPDATE_COMMAND_UI, [this](UINT id, void* p) {
        CControlBar* bar = GetControlBar(id);
        if (!bar) return false;
        static_cast<CCmdUI*>(p)->SetCheck(BarVisible(bar) ? 1 : 0);
        return true;
    });
}

CFrameWnd::~CFrameWnd() { delete ownMenu_; }

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context) {
    std::string title;
    if (LoadString(nIDResource, title)) {
        const size_t nl = title.find('\n');
        if (nl != std::string::npos) title.resize(nl);
        title_ = title;
    } else if (AfxGetApp()) {
        title_ = AfxGetApp()->m_pszAppName;
    }
    auto* menu = new CMenu;
    if (menu->LoadMenu(nIDResource)) {
        m_hMenuDefault = menu;
        ownMenu_ = menu;
    } else {
        delete menu;
    }
    const BOOL made = CreateFrame(title_.c_str(), style, CRect{0, 0, 800, 600}, parent, context);
    if (made && m_hMenuDefault && !(style & WS_CHILD)) SetMenu(m_hMenuDefault);
    return made;
}

BOOL CFrameWnd::CreateFrame(const char* title, DWORD style, const CRect& rect, CWnd* parent, CCreateContext* context) {
    if (title && title_.empty()) title_ = title;
    addToTitle_ = (style & FWS_ADDTOTITLE) != 0;
    createContext_ = context;
    const BOOL made = CreateEx(0, nullptr, title_.c_str(), style & ~FWS_ADDTOTITLE, rect, parent, 0);
    createContext_ = nullptr;
    return made;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (!OnCreateClient(cs, createContext_)) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
    if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT nID) {
    if (!context || !context->m_pNewViewClass) return nullptr;
    auto* view = dynamic_cast<CView*>(context->m_pNewViewClass->CreateObject());
    if (!view) return nullptr;
    view->heap_ = true;
    if (context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
    CRect client;
    GetClientRect(&client);
    if (!view->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, client, this, nID)) {
        if (view->GetDocument()) view->GetDocument()->RemoveView(view);
        delete view;
        return nullptr;
    }
    return view;
}

CView* CFrameWnd::GetActiveView() const { return dynamic_cast<CView*>(CWnd::FromHandle(activeView_)); }

void CFrameWnd::SetActiveView(CView* view, BOOL bNotify) {
    CView* old = GetActiveView();
    if (old == view) return;
    activeView_ = view ? view->m_hWnd : nullptr;
    if (!bNotify) return;
    if (old) old->OnActivateView(FALSE, view, old);
    if (view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL bMakeVisible) {
    if (!GetActiveView())
        if (auto* pane = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST))) SetActiveView(pane, FALSE);
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    (void)doc;
    OnUpdateFrameTitle(TRUE);
    if (bMakeVisible) {
        ActivateFrame();
        if (CView* v = GetActiveView()) v->OnActivateView(TRUE, v, v);
    }
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    if (bAddToTitle && addToTitle_ && doc)
        SetWindowText((doc->GetTitle() + " - " + title_).c_str());
    else
        SetWindowText(title_.c_str());
}

// ---- bars

void CFrameWnd::AddBar(CControlBar* bar) {
    bar->frame_ = this;
    if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.push_back(bar);
}

void CFrameWnd::EnableDocking(DWORD dockStyle) { dockStyle_ = dockStyle & CBRS_ALIGN_ANY; }

void CFrameWnd::DockControlBar(CControlBar* bar, UINT nDockBarID) {
    if (!bar || !bar->m_hWnd) return;
    const DWORD allowed = bar->GetEnabledAlignment() & dockStyle_;
    UINT site = nDockBarID;
    if (site == 0 || !(SideAlignment(site) & allowed)) site = FirstSide(allowed);
    if (site == 0) return;  // neither the bar nor the frame allows that side
    if (CMiniFrameWnd* mini = bar->floatFrame_) {
        bar->SetParent(this);
        bar->floatFrame_ = nullptr;
        mini->bar_ = nullptr;
        mini->DestroyWindow();
    }
    AddBar(bar);
    // A bar that moves to another side goes after the bars already there.
    if (bar->dockSite_ != site) {
        bars_.erase(std::find(bars_.begin(), bars_.end(), bar));
        bars_.push_back(bar);
    }
    bar->dockSite_ = site;
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point) {
    if (!bar || !bar->m_hWnd) return;
    AddBar(bar);
    if (bar->floatFrame_) {
        CRect r;
        bar->floatFrame_->GetWindowRect(&r);
        bar->floatFrame_->MoveWindow(point.x, point.y, r.Width(), r.Height());
        return;
    }
    auto* mini = new CMiniFrameWnd;
    if (!mini->CreateFor(bar, this, point)) {
        delete mini;
        return;
    }
    bar->floatFrame_ = mini;
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL bShow, BOOL bDelay) {
    if (!bar || !bar->m_hWnd) return;
    bar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    if (bar->floatFrame_) bar->floatFrame_->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    if (!bDelay) RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
    for (CControlBar* b : bars_)
        if (static_cast<UINT>(b->GetDlgCtrlID()) == nID) return b;
    for (CWnd* c : GetChildren())
        if (auto* b = dynamic_cast<CControlBar*>(c); b && static_cast<UINT>(b->GetDlgCtrlID()) == nID) return b;
    return nullptr;
}

CRect CFrameWnd::LayoutBars() {
    CRect area;
    GetClientRect(&area);
    // Bars the frame knows by their own alignment (status bars) lie outermost.
    for (CWnd* c : GetChildren()) {
        auto* b = dynamic_cast<CControlBar*>(c);
        if (!b || b->floatFrame_) continue;
        if (std::find(bars_.begin(), bars_.end(), b) == bars_.end()) AddBar(b);
    }
    auto place = [&](CControlBar* b, DWORD side) {
        if (!BarVisible(b)) return;
        const bool horz = side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM;
        const CSize size = b->CalcFixedLayout(TRUE, horz);
        switch (side) {
        case CBRS_ALIGN_TOP:
            b->MoveWindow(area.left, area.top, area.Width(), size.cy);
            area.top += size.cy;
            break;
        case CBRS_ALIGN_BOTTOM:
            b->MoveWindow(area.left, area.bottom - size.cy, area.Width(), size.cy);
            area.bottom -= size.cy;
            break;
        case CBRS_ALIGN_LEFT:
            b->MoveWindow(area.left, area.top, size.cx, area.Height());
            area.left += size.cx;
            break;
        case CBRS_ALIGN_RIGHT:
            b->MoveWindow(area.right - size.cx, area.top, size.cx, area.Height());
            area.right -= size.cx;
            break;
        default: break;
        }
    };
    for (CControlBar* b : bars_)
        if (b->dockSite_ == 0 && !b->floatFrame_) place(b, (b->GetBarStyle() & CBRS_ALIGN_TOP) ? CBRS_ALIGN_TOP : CBRS_ALIGN_BOTTOM);
    for (UINT site : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT})
        for (CControlBar* b : bars_)
            if (b->dockSite_ == site && !b->floatFrame_) place(b, SideAlignment(site));
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (inLayout_ || !m_hWnd) return;
    inLayout_ = true;
    const CRect area = LayoutBars();
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(area);
    inLayout_ = false;
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CFrameWnd::SaveBarState(const char* profileName) const {
    CWinApp* app = AfxGetApp();
    if (!app || !profileName) return;
    const std::string summary = std::string(profileName) + "-Summary";
    int index = 0;
    for (CControlBar* b : bars_) {
        if (b->GetDlgCtrlID() == 0) continue;
        const std::string section = BarSection(profileName, index);
        app->WriteProfileInt(section.c_str(), "BarID", b->GetDlgCtrlID());
        app->WriteProfileInt(section.c_str(), "Visible", BarVisible(b) ? 1 : 0);
        app->WriteProfileInt(section.c_str(), "Floating", b->floatFrame_ ? 1 : 0);
        app->WriteProfileInt(section.c_str(), "DockSite", static_cast<int>(b->dockSite_));
        app->WriteProfileInt(section.c_str(), "Index", index);
        CRect r;
        if (b->floatFrame_) b->floatFrame_->GetWindowRect(&r);
        app->WriteProfileInt(section.c_str(), "XPos", r.left);
        app->WriteProfileInt(section.c_str(), "YPos", r.top);
        ++index;
    }
    app->WriteProfileInt(summary.c_str(), "Bars", index);
    const CSize screen = GetScreenSize();
    app->WriteProfileInt(summary.c_str(), "ScreenCX", screen.cx);
    app->WriteProfileInt(summary.c_str(), "ScreenCY", screen.cy);
}

void CFrameWnd::LoadBarState(const char* profileName) {
    CWinApp* app = AfxGetApp();
    if (!app || !profileName) return;
    const std::string summary = std::string(profileName) + "-Summary";
    const int count = static_cast<int>(app->GetProfileInt(summary.c_str(), "Bars", 0));
    // Bars take their saved sides in their saved order.
    std::vector<CControlBar*> order;
    for (int i = 0; i < count; ++i) {
        const std::string section = BarSection(profileName, i);
        CControlBar* bar = GetControlBar(app->GetProfileInt(section.c_str(), "BarID", 0));
        if (!bar) continue;
        const bool visible = app->GetProfileInt(section.c_str(), "Visible", 1) != 0;
        const bool floating = app->GetProfileInt(section.c_str(), "Floating", 0) != 0;
        if (floating) {
            const CPoint at{static_cast<int>(app->GetProfileInt(section.c_str(), "XPos", 0)),
                            static_cast<int>(app->GetProfileInt(section.c_str(), "YPos", 0))};
            FloatControlBar(bar, at);
        } else {
            const UINT site = app->GetProfileInt(section.c_str(), "DockSite", 0);
            if (site != 0) {
                bar->dockSite_ = 0;  // re-dock in the saved order
                DockControlBar(bar, site);
            }
        }
        ShowControlBar(bar, visible, TRUE);
        order.push_back(bar);
    }
    // The saved order within the sides.
    std::stable_sort(bars_.begin(), bars_.end(), [&](CControlBar* a, CControlBar* b) {
        auto ia = std::find(order.begin(), order.end(), a), ib = std::find(order.begin(), order.end(), b);
        return ia < ib;
    });
    RecalcLayout();
}

BOOL CFrameWnd::SaveWindowPlacement(const char* section, const char* entry) const {
    CWinApp* app = AfxGetApp();
    WINDOWPLACEMENT wp;
    if (!app || !GetWindowPlacement(&wp)) return FALSE;
    const std::string text = platform::crt::Format("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", wp.flags, wp.showCmd,
                                                   wp.ptMinPosition.x, wp.ptMinPosition.y, wp.ptMaxPosition.x,
                                                   wp.ptMaxPosition.y, wp.rcNormalPosition.left,
                                                   wp.rcNormalPosition.top, wp.rcNormalPosition.right,
                                                   wp.rcNormalPosition.bottom);
    return app->WriteProfileString(section, entry, text.c_str());
}

BOOL CFrameWnd::LoadWindowPlacement(const char* section, const char* entry) {
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    const std::string text = app->GetProfileString(section, entry, "");
    std::vector<long> v;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        const long n = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0') return FALSE;
        v.push_back(n);
    }
    if (v.size() != 10) return FALSE;
    WINDOWPLACEMENT wp;
    wp.flags = static_cast<UINT>(v[0]);
    wp.showCmd = static_cast<UINT>(v[1]);
    wp.ptMinPosition = CPoint{static_cast<int>(v[2]), static_cast<int>(v[3])};
    wp.ptMaxPosition = CPoint{static_cast<int>(v[4]), static_cast<int>(v[5])};
    wp.rcNormalPosition = CRect{static_cast<int>(v[6]), static_cast<int>(v[7]), static_cast<int>(v[8]),
                                static_cast<int>(v[9])};
    // A placement off every screen (a screen that went away) is not restored.
    const CSize screen = GetScreenSize();
    if (wp.rcNormalPosition.right <= 0 || wp.rcNormalPosition.bottom <= 0 || wp.rcNormalPosition.left >= screen.cx ||
        wp.rcNormalPosition.top >= screen.cy || wp.rcNormalPosition.Width() <= 0 || wp.rcNormalPosition.Height() <= 0)
        return FALSE;
    return SetWindowPlacement(&wp);
}

// ---- messages

CStatusBar* CFrameWnd::GetMessageBar() const { return dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)); }

void CFrameWnd::SetMessageText(const char* text) {
    if (CStatusBar* bar = GetMessageBar()) {
        const int pane = bar->CommandToIndex(0);
        bar->SetPaneText(pane < 0 ? 0 : pane, text);
    }
}

void CFrameWnd::SetMessageText(UINT nID) {
    std::string text;
    GetMessageString(nID, text);
    SetMessageText(text.c_str());
}

std::string CFrameWnd::GetMessageTextShown() const {
    CStatusBar* bar = GetMessageBar();
    if (!bar) return {};
    const int pane = bar->CommandToIndex(0);
    return bar->GetPaneText(pane < 0 ? 0 : pane);
}

void CFrameWnd::GetMessageString(UINT nID, std::string& message) const {
    message.clear();
    if (nID == AFX_IDS_IDLEMESSAGE && !LoadString(nID, message)) {
        message = "Ready";
        return;
    }
    if (LoadString(nID, message)) {
        const size_t nl = message.find('\n');
        if (nl != std::string::npos) message.resize(nl);
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CView* view = GetActiveView())
        if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_MENUSELECT) {
        const UINT id = LOWORD(wParam);
        const UINT flags = HIWORD(wParam);
        // A closed menu (flags 0xFFFF) or a pop-up or separator shows the idle text.
        if (flags == 0xFFFF || id == 0 || (flags & MF_POPUP)) SetMessageText(AFX_IDS_IDLEMESSAGE);
        else SetMessageText(id);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CFrameWnd::OnClose() {
    CDocument* doc = GetActiveDocument();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // The main window: every document may refuse; then all close and the program ends.
        if (!app->SaveAllModified()) return;
        const HWND self = m_hWnd;
        app->CloseAllDocuments(FALSE);
        if (!IsWindow(self)) return;  // a document took the frame (and this object) with it
        DestroyWindow();
        return;
    }
    if (doc && !doc->CanCloseFrame(this)) return;
    if (doc) doc->PreCloseFrame(this);
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // The menu bar goes while the window it lives in still exists.
    if (GetMenu()) SetMenu(nullptr);
    for (CControlBar* b : bars_)
        if (CMiniFrameWnd* mini = b->floatFrame_) {
            b->floatFrame_ = nullptr;
            mini->bar_ = nullptr;
            b->SetParent(this);
            mini->DestroyWindow();
        }
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy() {
    bars_.clear();
    if (m_bAutoDelete) delete this;
}

// ============================================================ floating bars

BOOL CMiniFrameWnd::CreateFor(CControlBar* bar, CFrameWnd* owner, CPoint at) {
    const CSize size = bar->CalcFixedLayout(FALSE, TRUE);
    if (!CreateEx(0, nullptr, bar->GetWindowText().c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                  CRect{at.x, at.y, at.x + std::max(size.cx, 60), at.y + std::max(size.cy, 20)}, owner, 0))
        return FALSE;
    bar_ = bar;
    bar->SetParent(this);
    bar->MoveWindow(0, 0, std::max(size.cx, 60), std::max(size.cy, 20));
    ShowWindow(BarVisible(bar) ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CMiniFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    if (bar_ && bar_->m_hWnd) bar_->MoveWindow(0, 0, cx, cy);
}

void CMiniFrameWnd::OnClose() {
    // Closing the small window hides the bar, as its frame's command would.
    if (bar_ && bar_->GetDockingFrame()) bar_->GetDockingFrame()->ShowControlBar(bar_, FALSE, FALSE);
    else ShowWindow(SW_HIDE);
}

// ============================================================ MDI

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*) {
    CRect client;
    GetClientRect(&client);
    return client_.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, client, this, AFX_IDW_PANE_FIRST);
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify) {
    CFrameWnd::RecalcLayout(bNotify);
    if (!client_.m_hWnd) return;
    CRect area;
    client_.GetClientRect(&area);
    for (CMDIChildWnd* c : GetChildFrames()) c->MoveWindow(area);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const {
    std::vector<CMDIChildWnd*> out;
    for (HWND h : order_)
        if (auto* c = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(h))) out.push_back(c);
    return out;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const {
    if (pbMaximized) *pbMaximized = TRUE;  // children fill the client area
    return dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(active_));
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
    auto* c = dynamic_cast<CMDIChildWnd*>(child);
    if (!c || !c->m_hWnd) return;
    CMDIChildWnd* old = MDIGetActive();
    order_.erase(std::remove(order_.begin(), order_.end(), c->m_hWnd), order_.end());
    order_.push_back(c->m_hWnd);
    active_ = c->m_hWnd;
    // The active child is the one shown: children fill the client area.
    for (CMDIChildWnd* other : GetChildFrames())
        if (other != c) other->ShowWindow(SW_HIDE);
    CRect area;
    client_.GetClientRect(&area);
    c->MoveWindow(area);
    c->ShowWindow(SW_SHOW);
    if (old != c) {
        if (old)
            if (CView* v = old->GetActiveView()) v->OnActivateView(FALSE, c->GetActiveView(), v);
        if (CView* v = c->GetActiveView()) v->OnActivateView(TRUE, v, old ? old->GetActiveView() : nullptr);
    }
    OnUpdateFrameMenu();
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::MDINext() {
    std::vector<CMDIChildWnd*> children = GetChildFrames();
    if (children.size() < 2) return;
    // The least recently activated comes next.
    MDIActivate(children.front());
}

void CMDIFrameWnd::ChildGone(CMDIChildWnd* child) {
    order_.erase(std::remove(order_.begin(), order_.end(), child->m_hWnd), order_.end());
    if (active_ == child->m_hWnd) {
        active_ = nullptr;
        std::vector<CMDIChildWnd*> children = GetChildFrames();
        if (!children.empty()) {
            MDIActivate(children.back());
            return;
        }
    }
    OnUpdateFrameMenu();
    OnUpdateFrameTitle(TRUE);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    if (bAddToTitle && addToTitle_ && doc)
        SetWindowText((GetTitle() + " - " + doc->GetTitle()).c_str());
    else
        SetWindowText(GetTitle().c_str());
}

void CMDIFrameWnd::OnUpdateFrameMenu() {
    CMDIChildWnd* child = MDIGetActive();
    CMenu* menu = child && child->m_hMenuShared ? child->m_hMenuShared : m_hMenuDefault;
    if (GetMenu() != menu) SetMenu(menu);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CMDIChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context) {
    auto* frame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!frame) return FALSE;
    mdiFrame_ = frame;
    std::string title;
    if (LoadString(nIDResource, title)) {
        const size_t nl = title.find('\n');
        SetTitle(nl == std::string::npos ? title : title.substr(0, nl));
    }
    CRect area;
    frame->client_.GetClientRect(&area);
    if (!CreateFrame(GetTitle().c_str(), (style | WS_CHILD) & ~WS_POPUP, area, &frame->client_, context))
        return FALSE;
    frame->order_.push_back(m_hWnd);
    return TRUE;
}

void CMDIChildWnd::MDIActivate() {
    if (mdiFrame_) mdiFrame_->MDIActivate(this);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
    if (nCmdShow != SW_HIDE) MDIActivate();
    else ShowWindow(SW_HIDE);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    SetWindowText((bAddToTitle && doc ? doc->GetTitle() : GetTitle()).c_str());
    if (mdiFrame_ && mdiFrame_->MDIGetActive() == this) mdiFrame_->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnDestroy() {
    CFrameWnd::OnDestroy();
    if (mdiFrame_ && IsWindow(mdiFrame_->m_hWnd)) mdiFrame_->ChildGone(this);
}

} // namespace platform::ui

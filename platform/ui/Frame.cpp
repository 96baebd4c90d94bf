/*
 * Builds frame windows on Qt widgets: the status bar, docked and floating control bars, cascade
 * placement of top-level frames, and an MDI frame whose children are child widgets with their own
 * caption strip. Creating a frame runs OnCreate, which makes the client pane, and RecalcLayout,
 * which lets LayoutBars cut strips off the client rectangle and gives the rest to the pane
 * AFX_IDW_PANE_FIRST. Commands go to the active MDI child first, then to the active view, the
 * frame itself and the application. The MDI frame keeps its children as window handles, in
 * activation order and in creation order, and looks the objects up again at each use. A frame with
 * m_bAutoDelete deletes itself after its window is gone, so callers compare handles or addresses
 * after a close or a failed creation instead of touching members.
 */
#include "platform/ui/Frame.h"

#include "platform/gdi/DC.h"

#include "platform/crt/Format.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resource.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace platform::ui {

using detail::Q;

const CRuntimeClass CFrameWnd::classCFrameWnd{"CFrameWnd", static_cast<int32_t>(sizeof(CFrameWnd)),
                                              platform::framework::kNotSerializable, nullptr,
                                              RUNTIME_CLASS(platform::framework::CObject)};
// The last argument links to the record above, so the run-time chain is CMDIChildWnd, CFrameWnd,
// CObject; CWnd has no place in it.
const CRuntimeClass CMDIChildWnd::classCMDIChildWnd{
    "CMDIChildWnd", static_cast<int32_t>(sizeof(CMDIChildWnd)),
    platform::framework::kNotSerializable, nullptr, &CFrameWnd::classCFrameWnd};
static const platform::framework::CRuntimeClassRegistration
    s_registerCFrameWnd(&CFrameWnd::classCFrameWnd);
static const platform::framework::CRuntimeClassRegistration
    s_registerCMDIChildWnd(&CMDIChildWnd::classCMDIChildWnd);

namespace {

// The first control-bar command and the last (the bars' own ids toggle them).
constexpr UINT kFirstBarCommand = 0xE800, kLastBarCommand = 0xE81A;
// Pixels between toolbars that share a row.
constexpr int kToolBarGap = 6;

// The side a bar docks on when none is named: the first its style allows, in the
// frame's order top, bottom, left, right.
UINT FirstSide(DWORD allowed) {
    // With bottom and left allowed the answer is the bottom. The 0 at the end means that no side
    // is allowed, and DockControlBar then leaves the bar where it is.
    if (allowed & CBRS_ALIGN_TOP)
        return AFX_IDW_DOCKBAR_TOP;
    if (allowed & CBRS_ALIGN_BOTTOM)
        return AFX_IDW_DOCKBAR_BOTTOM;
    if (allowed & CBRS_ALIGN_LEFT)
        return AFX_IDW_DOCKBAR_LEFT;
    if (allowed & CBRS_ALIGN_RIGHT)
        return AFX_IDW_DOCKBAR_RIGHT;
    return 0;
}

// Turns a dock site into its alignment bit. An unknown site gives 0, which matches no allowed
// side, so DockControlBar falls back to FirstSide and the layout switches do nothing.
DWORD SideAlignment(UINT site) {
    switch (site) {
    case AFX_IDW_DOCKBAR_TOP:
        return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT:
        return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT:
        return CBRS_ALIGN_RIGHT;
    default:
        return 0;
    }
}

// Profile "Main" and index 2 give "Main-Bar2". SaveBarState and LoadBarState both build their
// section names here, so a change of the form loses the states already saved.
std::string BarSection(const char* profile, int index) {
    return std::string(profile) + "-Bar" + std::to_string(index);
}

// A bar without a window counts as hidden. The layout, the toggle commands and the saved state all
// use this one test, so they agree on which bars take room.
bool BarVisible(const CControlBar* bar) {
    return bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE) != 0;
}

} // namespace

// ============================================================ control bars

int CControlBar::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Keeps the size asked for at creation. Layout later stretches the window, so CalcFixedLayout
    // must answer from this copy and not from the current size.
    made_ = CSize{cs->cx, cs->cy};
    return 0;
}

void CControlBar::OnDestroy() {
    // A floating bar and its small window point at each other. Both links are cut before
    // DestroyWindow, so whatever the small window does while it goes no longer reaches this bar.
    if (CMiniFrameWnd* mini = floatFrame_) {
        floatFrame_ = nullptr;
        mini->bar_ = nullptr;
        mini->DestroyWindow(); // nothing when the small window is what goes
    }
    if (frame_) {
        auto& bars = frame_->bars_;
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
        // Bars that shared a row with the leaving bar are handed on to the bar it had joined. With
        // B joined to A and C joined to B, removing B leaves C joined to A, and no rowWith_ points
        // at a bar that is gone.
        for (CControlBar* b : bars)
            if (b->rowWith_ == this)
                b->rowWith_ = rowWith_;
        frame_ = nullptr;
        dockSite_ = 0;
        rowWith_ = nullptr;
    }
    CWnd::OnDestroy();
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL bHorz) {
    // Docked along a side the bar keeps the thickness it was made with; a wide bar
    // stood on its side keeps its height as its width.
    if (bHorz)
        return CSize{made_.cx, made_.cy};
    // A bar made 300 wide and 26 high becomes 26 wide and 300 long on the left or right side. A
    // bar that was already taller than wide keeps its size.
    if (made_.cx > made_.cy)
        return CSize{made_.cy, made_.cx};
    return CSize{made_.cx, made_.cy};
}

// ============================================================ status bar

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    // The style argument carries two sets of flags: the bits inside the mask belong to the bar,
    // the rest to the window. A caller that names no side gets a bar at the bottom.
    constexpr DWORD kBarStyles = 0x0040FFFF;
    SetBarStyle((style & kBarStyles) | ((style & CBRS_ALIGN_ANY) ? 0 : CBRS_BOTTOM));
    if (!CWnd::CreateEx(0, nullptr, "", (style & ~kBarStyles) | WS_CHILD, CRect{0, 0, 400, 22},
                        parent, id))
        return FALSE;
    // The window system's status-bar font: the panes' widths are counted in its average
    // character width.
    QFont font(Q(platform::gdi::MapFontFace("MS Sans Serif")));
    font.setPointSize(8);
    GetQWidget()->setFont(font);
    // SetIndicators takes this layout back with a static_cast, so it has to remain a QHBoxLayout.
    auto* layout = new QHBoxLayout(GetQWidget());
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    return TRUE;
}

// Replaces all panes. Without a window or with a negative count nothing is changed; a count of 0
// leaves a bar without panes.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    QWidget* w = GetQWidget();
    if (!w || count < 0)
        return FALSE;
    // The old labels have to go before new ones are made: Refresh finds a label by its index
    // property, and a leftover label with the same index would be written as well. Deleting a
    // label also takes it out of the layout.
    for (QLabel* l : w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        delete l;
    panes_.clear();
    auto* layout = static_cast<QHBoxLayout*>(w->layout());
    for (int i = 0; i < count; ++i) {
        // Pane 0 is the message pane, stretched and without a border. The width 0 means that no
        // width was set, and Refresh then leaves the label at the size its text asks for.
        Pane pane{ids[i], i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL, 0, {}};
        // An indicator's string may be "prompt\ntip" like a command's: the pane shows the prompt.
        if (ids[i] != 0 && LoadString(ids[i], pane.text))
            pane.text = pane.text.substr(0, pane.text.find('\n'));
        auto* label = new QLabel(w);
        label->setProperty("korvane_index", i);
        // A pane is as wide as it was made, whatever its text: a long message is cut at
        // its end rather than pushing the other panes (or the window) aside. The
        // message pane takes what the others leave.
        label->setSizePolicy(i == 0 ? QSizePolicy::Ignored : QSizePolicy::Fixed,
                             QSizePolicy::Preferred);
        label->setFrameShape(i == 0 ? QFrame::NoFrame : QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        layout->addWidget(label, i == 0 ? 1 : 0);
        // The pane joins the list before Refresh runs, because Refresh ignores an index at or
        // beyond GetCount().
        panes_.push_back(pane);
        Refresh(i);
    }
    return TRUE;
}

// Brings one label in line with its pane record. The label is found by the index stored on it, so
// the order of the widget's children does not matter.
void CStatusBar::Refresh(int index) {
    QWidget* w = GetQWidget();
    if (!w || index < 0 || index >= GetCount())
        return;
    for (QLabel* l : w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (l->property("korvane_index").toInt() == index) {
            // A disabled pane is shown blank, but its text stays in the record and comes back when
            // the pane is enabled again.
            const Pane& p = panes_[static_cast<size_t>(index)];
            // One line per pane: a text that carries a tip after its line end shows the prompt.
            l->setText((p.style & SBPS_DISABLED) ? QString()
                                                 : Q(p.text.substr(0, p.text.find('\n'))));
            // The stored width is that of the text area, so the frame is added on both sides: 50
            // with a frame of 1 makes a label 52 wide. Setting the width back to 0 does not
            // release a width fixed earlier.
            if (p.width > 0)
                l->setFixedWidth(p.width + 2 * l->frameWidth());
        }
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].id : 0;
}

// Answers the first pane with the id, or -1. Id 0 is the way SetMessageText finds the message
// pane.
int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (panes_[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL bUpdate) {
    if (index < 0 || index >= GetCount())
        return FALSE;
    // A null text clears the pane. With bUpdate off only the record changes, and the label follows
    // at the next Refresh of that pane.
    panes_[static_cast<size_t>(index)].text = text ? text : "";
    if (bUpdate)
        Refresh(index);
    return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
    // Gives the stored text, not what the label shows: a part after a line end is included, and a
    // disabled pane still answers its text.
    return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].text
                                            : std::string();
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount())
        return;
    Pane& p = panes_[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = width;
    Refresh(index);
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    // The outputs are zeroed first, so a caller with an index out of range reads zeros and not
    // uninitialised values.
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount())
        return;
    const Pane& p = panes_[static_cast<size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

void CStatusBar::OnUpdateCmdUI(CCmdTarget* target, BOOL bDisableIfNoHandler) {
    // Lets an ordinary update handler work on a pane: Enable changes the disabled bit through the
    // pane's info and SetText goes to the pane's text. A handler that disables an indicator
    // thereby blanks it without losing its text.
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
        void SetText(const char* text) override {
            bar->SetPaneText(static_cast<int>(m_nIndex), text);
        }
    } ui;
    ui.bar = this;
    for (int i = 0; i < GetCount(); ++i) {
        // A pane with id 0 has no command to ask about. Its text comes from SetMessageText and
        // must not be touched by idle updates.
        const UINT id = panes_[static_cast<size_t>(i)].id;
        if (id == 0)
            continue;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        // An indicator nobody updates keeps its text (no handler does not disable it).
        ui.DoUpdate(target, FALSE && bDisableIfNoHandler);
    }
}

BOOL CStatusBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_IDLEUPDATECMDUI) {
        // The frame the bar is docked in is asked first, because its routing reaches the active
        // view and document; a bar without such a frame asks its owner. The message is answered
        // here and goes no further.
        CWnd* target = GetDockingFrame() ? static_cast<CWnd*>(GetDockingFrame()) : GetOwner();
        if (target)
            OnUpdateCmdUI(target, TRUE);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}

// ============================================================ frame

CFrameWnd::CFrameWnd() {
    // A bar's own window id doubles as the command that shows or hides it. When no bar has the id
    // the handler answers false, so the command can still be handled elsewhere in the routing.
    AddCommandEntry(kFirstBarCommand, kLastBarCommand, CN_COMMAND, [this](UINT id, void*) {
        CControlBar* bar = GetControlBar(id);
        if (!bar)
            return false;
        ShowControlBar(bar, !BarVisible(bar), FALSE);
        return true;
    });
    AddCommandEntry(kFirstBarCommand, kLastBarCommand, CN_UPDATE_COMMAND_UI,
                    [this](UINT id, void* p) {
                        CControlBar* bar = GetControlBar(id);
                        if (!bar)
                            return false;
                        // For an update notification the extra pointer is the CCmdUI of the menu
                        // item or button, and its check mark shows whether the bar is visible.
                        static_cast<CCmdUI*>(p)->SetCheck(BarVisible(bar) ? 1 : 0);
                        return true;
                    });
}

CFrameWnd::~CFrameWnd() {
    // Only the menu loaded by LoadFrame is owned. m_hMenuDefault may point to the same object and
    // is therefore not deleted as well.
    delete ownMenu_;
}

namespace {

// The room a window manager's decoration takes around a top-level window, before the
// window is shown and its frame known: the caption above, a border on the other sides.
constexpr int kDecorationTop = 32, kDecorationSide = 8;

// The work area of the screen that holds the pointer (where a person looks).
QRect PointerScreenArea() {
    // The pointer may lie on no screen at all, and then the primary screen is used. Without any
    // screen a fixed 1024 by 768 area keeps the callers' arithmetic working.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

namespace detail {

// Takes and returns a client rectangle; the margins leave room for the decoration around it. On a
// 1920 by 1080 area, a 2000 by 1100 window at -50,0 becomes 1904 by 1040 at 8,32. The size must be
// cut down first: std::clamp needs its lower bound not above its upper one, which holds only once
// the window fits.
CRect FitOnScreen(const CRect& client) {
    const QRect area = PointerScreenArea();
    const int width = std::min(client.Width(), area.width() - 2 * kDecorationSide);
    const int height = std::min(client.Height(), area.height() - kDecorationTop - kDecorationSide);
    const int left = std::clamp(client.left, area.left() + kDecorationSide,
                                area.left() + area.width() - kDecorationSide - width);
    const int top = std::clamp(client.top, area.top() + kDecorationTop,
                               area.top() + area.height() - kDecorationSide - height);
    return CRect{left, top, left + width, top + height};
}

} // namespace detail

namespace {

// The suite's last placed frame: "process,left,top" of its client area.
constexpr const char* kPlacementKey = "Software\\Korvane Lumetrik\\Window Placement";
constexpr const char* kLastFrame = "LastFrame";

std::optional<CPoint> LastPlacedFrame() {
    namespace reg = platform::registry;
    reg::HKEY key = nullptr;
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, kPlacementKey, reg::KEY_READ, &key) != 0)
        return std::nullopt;
    // The buffer is zeroed and one byte of it is held back from the read, so the text ends with a
    // zero even when the stored value fills the space.
    char text[64] = {};
    uint32_t type = 0, size = sizeof text - 1;
    const int32_t read =
        reg::QueryValue(key, kLastFrame, &type, reinterpret_cast<uint8_t*>(text), &size);
    reg::CloseKey(key);
    long pid = 0;
    int left = 0, top = 0;
    // All three numbers must be there. The process id must be positive because kill gives 0 and
    // negative values another meaning, a group of processes. Below, signal 0 sends nothing and
    // only tests for existence, and EPERM means the process exists under another user.
    if (read != 0 || type != reg::REG_SZ ||
        std::sscanf(text, "%ld,%d,%d", &pid, &left, &top) != 3 || pid <= 0)
        return std::nullopt;
    // A frame of a program that has ended is no longer over anything.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return std::nullopt;
    return CPoint{left, top};
}

// Failures are ignored on purpose of the return type: a place that was not recorded only changes
// where the next frame appears.
void RememberPlacedFrame(const CRect& client) {
    namespace reg = platform::registry;
    reg::HKEY key = nullptr;
    if (reg::CreateKey(reg::HKEY_CURRENT_USER, kPlacementKey, nullptr, 0, reg::KEY_ALL_ACCESS, &key,
                       nullptr) != 0)
        return;
    // Process 4711 with its client area at 560,252 is stored as "4711,560,252", the form
    // LastPlacedFrame parses. The size passed below counts the closing zero.
    const std::string text =
        platform::crt::Format("%d,%d,%d", static_cast<int>(getpid()), client.left, client.top);
    reg::SetValue(key, kLastFrame, reg::REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                  static_cast<uint32_t>(text.size() + 1));
    reg::CloseKey(key);
}

// Centres the first frame and cascades from the last recorded one. On a 1920 by 1080 area an 800
// by 600 frame starts at 560,252 and the next one at 592,284. The seventh step would put the top
// at 476 and the bottom at 1076, past the limit of 1072, so that frame starts again from the
// corner at 8,32.
CRect PlaceNewFrame(const CSize& preferred) {
    const QRect area = PointerScreenArea();
    const int width = std::min(preferred.cx, area.width() - 2 * kDecorationSide);
    const int height = std::min(preferred.cy, area.height() - kDecorationTop - kDecorationSide);
    int left = area.left() + (area.width() - width) / 2;
    int top = area.top() + kDecorationTop +
              (area.height() - kDecorationTop - kDecorationSide - height) / 2;
    if (const auto last = LastPlacedFrame()) {
        // One caption height further down and right; from the corner again at the edge.
        left = last->x + kDecorationTop;
        top = last->y + kDecorationTop;
        if (left < area.left() + kDecorationSide ||
            left + width > area.left() + area.width() - kDecorationSide ||
            top < area.top() + kDecorationTop ||
            top + height > area.top() + area.height() - kDecorationSide) {
            left = area.left() + kDecorationSide;
            top = area.top() + kDecorationTop;
        }
    }
    return detail::FitOnScreen(CRect{left, top, left + width, top + height});
}

} // namespace

// Records the place at once, so the caller is expected to show the window there. LoadFrame uses
// PlaceNewFrame instead and leaves the recording to the first WM_SHOWWINDOW.
CRect FirstFramePlacement(const CSize& preferred) {
    const CRect placed = PlaceNewFrame(preferred);
    RememberPlacedFrame(placed);
    return placed;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context) {
    std::string title;
    // The frame's string can hold several fields separated by line ends, and only the first one is
    // the window title. Without a string the application's name is used.
    if (LoadString(nIDResource, title)) {
        const size_t nl = title.find('\n');
        if (nl != std::string::npos)
            title.resize(nl);
        title_ = title;
    } else if (AfxGetApp()) {
        title_ = AfxGetApp()->m_pszAppName;
    }
    auto* menu = new CMenu;
    // A loaded menu is remembered twice: as the default menu the frame shows, and as the one the
    // destructor deletes. A resource without a menu is normal and leaves both fields as they were.
    if (menu->LoadMenu(nIDResource)) {
        m_hMenuDefault = menu;
        ownMenu_ = menu;
    } else {
        delete menu;
    }
    // A top-level frame starts whole on the screen that holds the pointer, caption
    // included; a child frame at its parent's origin.
    // Its place joins the cascade when it is first shown: a frame that stays hidden (a
    // program started for a client) stands in front of nothing.
    const CRect rect = (style & WS_CHILD) ? CRect{0, 0, 800, 600} : PlaceNewFrame(CSize{800, 600});
    // Set before the window is made, since creation may already show it, and because no member may
    // be written after a creation that failed.
    placeWhenShown_ = !(style & WS_CHILD);
    // A frame whose creation fails may already have deleted itself. The result is therefore tested
    // first below, and on failure no member is read.
    const BOOL made = CreateFrame(title_.c_str(), style, rect, parent, context);
    if (made && m_hMenuDefault && !(style & WS_CHILD))
        SetMenu(m_hMenuDefault);
    return made;
}

BOOL CFrameWnd::CreateFrame(const char* title, DWORD style, const CRect& rect, CWnd* parent,
                            CCreateContext* context) {
    // The argument counts only when the frame has no title yet, so a title that LoadFrame or a
    // derived class set earlier wins.
    if (title && title_.empty())
        title_ = title;
    // FWS_ADDTOTITLE is a flag for the frame alone. It is kept in a field for OnUpdateFrameTitle
    // and taken out of the style given to the window.
    addToTitle_ = (style & FWS_ADDTOTITLE) != 0;
    // OnCreate runs inside CreateEx and receives only the CREATESTRUCT, so the context waits in
    // this field. It belongs to the caller and is cleared once creation is over.
    createContext_ = context;
    // The record is wiped first because a new frame can be allocated at the address of one deleted
    // earlier, and the comparison below would then take it for a deleted frame.
    detail::ForgetSelfDeletedFrame();
    const BOOL made =
        CreateEx(0, nullptr, title_.c_str(), style & ~FWS_ADDTOTITLE, rect, parent, 0);
    // A frame that refused its creation may have deleted itself with its window.
    if (made || detail::LastSelfDeletedFrame() != this)
        createContext_ = nullptr;
    return made;
}

// The client pane must exist before the layout runs, since RecalcLayout looks it up by id to size
// it. An answer of -1 at either step refuses the window.
int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!OnCreateClient(cs, createContext_))
        return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
    if (context && context->m_pNewViewClass)
        return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

// Makes a view from its run-time class and gives it the window id nID. The answer is null when
// there is no view class, when the created object is not a CView, or when its window cannot be
// made.
CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT nID) {
    if (!context || !context->m_pNewViewClass)
        return nullptr;
    auto* view = dynamic_cast<CView*>(context->m_pNewViewClass->CreateObject());
    if (!view)
        return nullptr;
    // Marks the view as made from its class on the heap, so it deletes itself when its window is
    // gone. It joins the document before its window exists, so that its creation handlers can
    // already work with the document.
    view->heap_ = true;
    if (context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(view);
    CRect client;
    GetClientRect(&client);
    if (!view->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, client, this, nID)) {
        if (view->GetDocument())
            view->GetDocument()->RemoveView(view);
        delete view;
        return nullptr;
    }
    return view;
}

CView* CFrameWnd::GetActiveView() const {
    // The remembered pointer is used only while the handle still leads to that same object.
    // Otherwise the object now behind the handle is tested, so a pointer to a destroyed view is
    // compared but not followed.
    CWnd* wnd = CWnd::FromHandle(activeView_);
    if (wnd && wnd == activeViewObject_)
        return activeViewObject_;
    return dynamic_cast<CView*>(wnd);
}

void CFrameWnd::SetActiveView(CView* view, BOOL bNotify) {
    CView* old = GetActiveView();
    if (old == view)
        return;
    // Both fields change before the views are told, so a hook that calls GetActiveView already
    // sees the new view. A null view leaves the frame without an active one.
    activeView_ = view ? view->m_hWnd : nullptr;
    activeViewObject_ = view;
    if (!bNotify)
        return;
    // The old view is told before the new one, and each gets both pointers, so a view can tell
    // where the activation goes or comes from.
    if (old)
        old->OnActivateView(FALSE, view, old);
    if (view)
        view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL bMakeVisible) {
    // The pane becomes the active view without a notification, because OnActivateView follows at
    // the end, when the frame is visible and the view can take the focus.
    if (!GetActiveView())
        if (auto* pane = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST)))
            SetActiveView(pane, FALSE);
    // The views are filled before the frame is shown, so what appears first is the loaded
    // document. A view that already was active before this call is updated in the same way.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    (void)doc;
    OnUpdateFrameTitle(TRUE);
    if (bMakeVisible) {
        ActivateFrame();
        if (CView* v = GetActiveView())
            v->OnActivateView(TRUE, v, v);
    }
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    // A document "Report" in a program "Editor" gives "Report - Editor". The MDI frame overrides
    // this and puts the program first.
    if (bAddToTitle && addToTitle_ && doc)
        SetWindowText((doc->GetTitle() + " - " + title_).c_str());
    else
        SetWindowText(title_.c_str());
}

// ---- bars

void CFrameWnd::AddBar(CControlBar* bar) {
    // May be called again for a bar already known. The order of bars_ matters: it is the order in
    // which bars on a side are laid out and saved.
    bar->frame_ = this;
    if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end())
        bars_.push_back(bar);
}

void CFrameWnd::EnableDocking(DWORD dockStyle) {
    // Only the side bits are kept. The sides take effect at the next DockControlBar, which
    // combines them with those the bar allows; bars already docked stay in place.
    dockStyle_ = dockStyle & CBRS_ALIGN_ANY;
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT nDockBarID) {
    if (!bar || !bar->m_hWnd)
        return;
    // Both the bar and the frame must allow a side. A wish for the left when only top and bottom
    // are common ends at the top.
    const DWORD allowed = bar->GetEnabledAlignment() & dockStyle_;
    UINT site = nDockBarID;
    if (site == 0 || !(SideAlignment(site) & allowed))
        site = FirstSide(allowed);
    if (site == 0)
        return; // neither the bar nor the frame allows that side
    if (CMiniFrameWnd* mini = bar->floatFrame_) {
        // The bar goes back to the frame before the small window is destroyed, since destroying a
        // parent window takes its children with it.
        bar->SetParent(this);
        bar->floatFrame_ = nullptr;
        mini->bar_ = nullptr;
        mini->DestroyWindow();
    }
    AddBar(bar);
    // A bar that moves to another side goes after the bars already there.
    if (bar->dockSite_ != site) {
        // Docking again on the same side keeps the bar's place in the order; only a change of side
        // sends it to the end.
        bars_.erase(std::find(bars_.begin(), bars_.end(), bar));
        bars_.push_back(bar);
    }
    bar->dockSite_ = site;
    // Plain docking ends a row link. DockControlBarNextTo sets the link after this call for that
    // reason.
    bar->rowWith_ = nullptr;
    RecalcLayout();
}

void CFrameWnd::DockControlBarNextTo(CControlBar* bar, CControlBar* before) {
    // There is no row to join when the other bar is missing, floating, undocked or in another
    // frame, so the bar is docked on the first side allowed.
    if (!before || before == bar || before->frame_ != this || before->floatFrame_ ||
        before->dockSite_ == 0) {
        DockControlBar(bar);
        return;
    }
    DockControlBar(bar, before->dockSite_);
    if (bar->dockSite_ != before->dockSite_)
        return; // the bar may not dock on that side
    // The bar is taken out before the neighbour is looked up, because erasing shifts positions.
    // From A, B, C, docking C next to A gives A, C, B. The layout must run again, since the one
    // inside DockControlBar did not know the link yet.
    bars_.erase(std::find(bars_.begin(), bars_.end(), bar));
    bars_.insert(std::find(bars_.begin(), bars_.end(), before) + 1, bar);
    bar->rowWith_ = before;
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point) {
    if (!bar || !bar->m_hWnd)
        return;
    AddBar(bar);
    // A bar that already floats is only moved, and its window keeps its size.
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
    // Layout skips bars with a floating window, so running it now closes the gap the bar leaves.
    // dockSite_ keeps the last side.
    bar->floatFrame_ = mini;
    RecalcLayout();
}

// Shows or hides the bar together with its floating window, if it has one. With bDelay the caller
// has to run RecalcLayout afterwards, as LoadBarState does once for all its bars.
void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL bShow, BOOL bDelay) {
    if (!bar || !bar->m_hWnd)
        return;
    bar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    if (bar->floatFrame_)
        bar->floatFrame_->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    if (!bDelay)
        RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
    // The known bars come first because a floating bar is no longer a child of the frame. The
    // children are searched as well for bars that no layout or docking has added yet.
    for (CControlBar* b : bars_)
        if (static_cast<UINT>(b->GetDlgCtrlID()) == nID)
            return b;
    for (CWnd* c : GetChildren())
        if (auto* b = dynamic_cast<CControlBar*>(c);
            b && static_cast<UINT>(b->GetDlgCtrlID()) == nID)
            return b;
    return nullptr;
}

// Works inwards from the client rectangle, so an earlier bar gets the corners. In an 800 by 600
// frame a status bar of 22 leaves 578 in height, a toolbar row of 26 at the top leaves 552, and a
// bar on the left is then 552 long. The answer is the room left for the main pane.
CRect CFrameWnd::LayoutBars() {
    CRect area;
    GetClientRect(&area);
    // Bars the frame knows by their own alignment (status bars) lie outermost.
    for (CWnd* c : GetChildren()) {
        auto* b = dynamic_cast<CControlBar*>(c);
        if (!b || b->floatFrame_)
            continue;
        if (std::find(bars_.begin(), bars_.end(), b) == bars_.end())
            AddBar(b);
    }
    // Gives a bar the whole length of a side and takes its thickness off the remaining area. Only
    // the thickness of the bar's own size is used here.
    auto place = [&](CControlBar* b, DWORD side) {
        if (!BarVisible(b))
            return;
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
        default:
            break;
        }
    };
    // Bars that were not docked go by their own style: the top when that bit is set, otherwise the
    // bottom.
    for (CControlBar* b : bars_)
        if (b->dockSite_ == 0 && !b->floatFrame_)
            place(b, (b->GetBarStyle() & CBRS_ALIGN_TOP) ? CBRS_ALIGN_TOP : CBRS_ALIGN_BOTTOM);
    // Toolbars docked on a side share rows (columns on the left and right), each beside
    // the previous one in dock order, a new row when the next no longer fits; other bars
    // take the whole side.
    // A toolbar docked next to another (DockControlBarNextTo) joins that one's row; once a
    // row was made so, a toolbar that joins no bar of it starts the next row.
    struct Row {
        // The row being filled: the pixels used along the side, the thickest bar so far, whether
        // bars were joined in it, and the last bar put there.
        int along = 0, thick = 0;
        bool chained = false;
        CControlBar* last = nullptr;
    };
    // Closes a row by taking its thickness off the area and starting an empty one. For an empty
    // row the thickness is 0, so an extra call changes nothing.
    auto flush = [&](Row& row, DWORD side) {
        switch (side) {
        case CBRS_ALIGN_TOP:
            area.top += row.thick;
            break;
        case CBRS_ALIGN_BOTTOM:
            area.bottom -= row.thick;
            break;
        case CBRS_ALIGN_LEFT:
            area.left += row.thick;
            break;
        case CBRS_ALIGN_RIGHT:
            area.right -= row.thick;
            break;
        default:
            break;
        }
        row = Row{};
    };
    auto pack = [&](CControlBar* b, DWORD side, Row& row) {
        const bool horz = side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM;
        const CSize size = b->CalcFixedLayout(FALSE, horz);
        const int length = horz ? size.cx : size.cy, thick = horz ? size.cy : size.cx;
        const int room = horz ? area.Width() : area.Height();
        // With 800 pixels of room, bars of 300, 300 and 250 use 306 and 612 with their gaps, and
        // 612 + 250 is too much, so the third starts a new row. The test for a used row lets a bar
        // longer than the side have a row of its own.
        if (row.along > 0 && row.along + length > room)
            flush(row, side);
        CRect r;
        switch (side) {
        case CBRS_ALIGN_TOP:
            r = CRect{area.left + row.along, area.top, area.left + row.along + length,
                      area.top + thick};
            break;
        case CBRS_ALIGN_BOTTOM:
            r = CRect{area.left + row.along, area.bottom - thick, area.left + row.along + length,
                      area.bottom};
            break;
        case CBRS_ALIGN_LEFT:
            r = CRect{area.left, area.top + row.along, area.left + thick,
                      area.top + row.along + length};
            break;
        default:
            r = CRect{area.right - thick, area.top + row.along, area.right,
                      area.top + row.along + length};
            break;
        }
        b->MoveWindow(r);
        // A small gap tells one bar from the next.
        row.along += length + kToolBarGap;
        row.thick = std::max(row.thick, thick);
    };
    // The top and bottom come before the left and right, so bars on the left and right lie between
    // the rows above and below.
    for (UINT site : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT,
                      AFX_IDW_DOCKBAR_RIGHT}) {
        const DWORD side = SideAlignment(site);
        Row row;
        for (CControlBar* b : bars_) {
            if (b->dockSite_ != site || b->floatFrame_ || !BarVisible(b))
                continue;
            if (dynamic_cast<CToolBar*>(b)) {
                // A hidden bar between two of a row leaves the row whole.
                bool joined = false;
                // Follows the links back from this bar until the last bar of the row is met. With
                // B joined to A and C joined to B, a hidden B is passed over and C still joins A.
                // A visible bar docked on this side that is not the last one ends the search.
                for (const CControlBar* p = b->rowWith_; p && row.last && !joined;
                     p = p->rowWith_) {
                    if (p == row.last)
                        joined = true;
                    else if (BarVisible(p) && !p->floatFrame_ && p->dockSite_ == site)
                        break;
                }
                // In a row made by joining, a bar without a link to it starts a new row even when
                // it would fit. Rows without joined bars are filled as long as there is room.
                if (row.along > 0 && row.chained && !joined)
                    flush(row, side);
                pack(b, side, row);
                // Taken after pack, because pack may have closed the row and started an empty one
                // with the mark cleared.
                row.chained = row.chained || joined;
                row.last = b;
            } else {
                // A bar that is not a toolbar ends the row and takes the side's full length, and
                // toolbars after it start further in.
                flush(row, side);
                place(b, side);
            }
        }
        flush(row, side);
    }
    // Bars that need more room than the frame has would leave a negative size; the pane then gets
    // an empty rectangle.
    if (area.right < area.left)
        area.right = area.left;
    if (area.bottom < area.top)
        area.bottom = area.top;
    return area;
}

void CFrameWnd::RecalcLayout(BOOL) {
    // Moving the bars and the pane can lead back here through their size messages. The flag makes
    // such a nested call return at once, and a frame without a window has nothing to lay out.
    if (inLayout_ || !m_hWnd)
        return;
    inLayout_ = true;
    const CRect area = LayoutBars();
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->MoveWindow(area);
    inLayout_ = false;
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CFrameWnd::SaveBarState(const char* profileName) const {
    CWinApp* app = AfxGetApp();
    if (!app || !profileName)
        return;
    const std::string summary = std::string(profileName) + "-Summary";
    int index = 0;
    for (CControlBar* b : bars_) {
        // A bar without an id could not be found again by LoadBarState. It does not use up an
        // index either, so the numbered sections have no holes and "Bars" is their exact count.
        if (b->GetDlgCtrlID() == 0)
            continue;
        const std::string section = BarSection(profileName, index);
        app->WriteProfileInt(section.c_str(), "BarID", b->GetDlgCtrlID());
        app->WriteProfileInt(section.c_str(), "Visible", BarVisible(b) ? 1 : 0);
        app->WriteProfileInt(section.c_str(), "Floating", b->floatFrame_ ? 1 : 0);
        app->WriteProfileInt(section.c_str(), "DockSite", static_cast<int>(b->dockSite_));
        app->WriteProfileInt(section.c_str(), "Index", index);
        CRect r;
        if (b->floatFrame_)
            b->floatFrame_->GetWindowRect(&r);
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
    if (!app || !profileName)
        return;
    const std::string summary = std::string(profileName) + "-Summary";
    // A profile never written gives 0 bars, and then the bars keep their places and only the
    // layout runs.
    const int count = static_cast<int>(app->GetProfileInt(summary.c_str(), "Bars", 0));
    // Bars take their saved sides in their saved order.
    std::vector<CControlBar*> order;
    for (int i = 0; i < count; ++i) {
        const std::string section = BarSection(profileName, i);
        // The saved id is looked up among the bars the frame has now, so the bars must be created
        // before this call. An entry whose bar no longer exists is passed over.
        CControlBar* bar = GetControlBar(app->GetProfileInt(section.c_str(), "BarID", 0));
        if (!bar)
            continue;
        const bool visible = app->GetProfileInt(section.c_str(), "Visible", 1) != 0;
        const bool floating = app->GetProfileInt(section.c_str(), "Floating", 0) != 0;
        if (floating) {
            const CPoint at{static_cast<int>(app->GetProfileInt(section.c_str(), "XPos", 0)),
                            static_cast<int>(app->GetProfileInt(section.c_str(), "YPos", 0))};
            FloatControlBar(bar, at);
        } else {
            const UINT site = app->GetProfileInt(section.c_str(), "DockSite", 0);
            if (site != 0) {
                bar->dockSite_ = 0; // re-dock in the saved order
                DockControlBar(bar, site);
            }
        }
        // The layout is held back for each bar and done once at the end.
        ShowControlBar(bar, visible, TRUE);
        order.push_back(bar);
    }
    // The saved order within the sides.
    std::stable_sort(bars_.begin(), bars_.end(), [&](CControlBar* a, CControlBar* b) {
        // A bar without a saved entry is found at the end of the list, so it sorts after the saved
        // ones. The stable sort keeps such bars in their present order among themselves.
        auto ia = std::find(order.begin(), order.end(), a),
             ib = std::find(order.begin(), order.end(), b);
        return ia < ib;
    });
    RecalcLayout();
}

BOOL CFrameWnd::SaveWindowPlacement(const char* section, const char* entry) const {
    CWinApp* app = AfxGetApp();
    WINDOWPLACEMENT wp;
    if (!app || !GetWindowPlacement(&wp))
        return FALSE;
    // Ten numbers in a fixed order that LoadWindowPlacement reads back by position: flags, show
    // command, minimised point, maximised point and the normal rectangle, as in
    // "0,1,-1,-1,-1,-1,100,80,900,680".
    const std::string text = platform::crt::Format(
        "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", wp.flags, wp.showCmd, wp.ptMinPosition.x,
        wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y, wp.rcNormalPosition.left,
        wp.rcNormalPosition.top, wp.rcNormalPosition.right, wp.rcNormalPosition.bottom);
    return app->WriteProfileString(section, entry, text.c_str());
}

BOOL CFrameWnd::LoadWindowPlacement(const char* section, const char* entry) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    const std::string text = app->GetProfileString(section, entry, "");
    std::vector<long> v;
    std::stringstream in(text);
    std::string part;
    // Each part must be a number to its last character, and one bad part rejects the whole entry.
    // The empty part needs its own test, because strtol stops at the closing zero there too. A
    // missing entry yields no parts and fails the count below.
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        const long n = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0')
            return FALSE;
        v.push_back(n);
    }
    if (v.size() != 10)
        return FALSE;
    WINDOWPLACEMENT wp;
    wp.flags = static_cast<UINT>(v[0]);
    wp.showCmd = static_cast<UINT>(v[1]);
    wp.ptMinPosition = CPoint{static_cast<int>(v[2]), static_cast<int>(v[3])};
    wp.ptMaxPosition = CPoint{static_cast<int>(v[4]), static_cast<int>(v[5])};
    wp.rcNormalPosition = CRect{static_cast<int>(v[6]), static_cast<int>(v[7]),
                                static_cast<int>(v[8]), static_cast<int>(v[9])};
    // A normal rectangle without width or height would give a window nobody can see or grab, so
    // the entry is refused and the frame stays as it is.
    if (wp.rcNormalPosition.Width() <= 0 || wp.rcNormalPosition.Height() <= 0)
        return FALSE;
    // A placement that no longer fits the screen (a smaller screen, one that went away)
    // is moved onto it, caption included, and shrunk where it must be.
    if (!(GetStyle() & WS_CHILD))
        wp.rcNormalPosition = detail::FitOnScreen(wp.rcNormalPosition);
    return SetWindowPlacement(&wp);
}

// ---- messages

CStatusBar* CFrameWnd::GetMessageBar() const {
    return dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR));
}

void CFrameWnd::SetMessageText(const char* text) {
    if (CStatusBar* bar = GetMessageBar()) {
        // The message pane is the one with id 0; a bar without such a pane shows messages in its
        // first. GetMessageTextShown follows the same rule, so it reads back what was set here.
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
    if (!bar)
        return {};
    const int pane = bar->CommandToIndex(0);
    return bar->GetPaneText(pane < 0 ? 0 : pane);
}

void CFrameWnd::GetMessageString(UINT nID, std::string& message) const {
    message.clear();
    // The idle text has a built-in fallback, "Ready", when the program has no string for it. Any
    // other id without a string leaves the message empty, which clears the pane.
    if (nID == AFX_IDS_IDLEMESSAGE && !LoadString(nID, message)) {
        message = "Ready";
        return;
    }
    if (LoadString(nID, message)) {
        // A command's string "Open a file\nOpen" shows as "Open a file"; the part after the line
        // end is the tip.
        const size_t nl = message.find('\n');
        if (nl != std::string::npos)
            message.resize(nl);
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The view is asked first, and it passes the command on to its document. The first target that
    // handles the command ends the search, so a view can take over a command the frame or the
    // application also handles.
    if (CView* view = GetActiveView())
        if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_SHOWWINDOW && wParam && placeWhenShown_) {
        // Runs once, at the first showing. The geometry is read now and not taken from LoadFrame,
        // because the program may have moved the frame in between. Qt's geometry leaves out the
        // decoration, which matches the client rectangles the cascade works with.
        placeWhenShown_ = false;
        if (QWidget* w = GetQWidget()) {
            const QRect g = w->geometry();
            RememberPlacedFrame(
                CRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
        }
    }
    // A pop-up about to open shows its items' states: each asks the command routing,
    // and with automatic enabling an item without a handler is disabled.
    if (message == WM_INITMENUPOPUP && HIWORD(static_cast<uintptr_t>(lParam)) == 0) {
        // Only pop-ups of commands get here: a high word in lParam marks the window menu. The
        // message goes on to the base afterwards.
        if (auto* popup = reinterpret_cast<CMenu*>(wParam))
            popup->UpdateCommandUI(this, m_bAutoMenuEnable);
    }
    if (message == WM_MENUSELECT) {
        // The low word holds the item's id and the high word its flags. Each selection replaces
        // the text in the message pane, and the message ends here.
        const UINT id = LOWORD(wParam);
        const UINT flags = HIWORD(wParam);
        // A closed menu (flags 0xFFFF) or a pop-up or separator shows the idle text.
        if (flags == 0xFFFF || id == 0 || (flags & MF_POPUP))
            SetMessageText(AFX_IDS_IDLEMESSAGE);
        else
            SetMessageText(id);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CFrameWnd::OnClose() {
    CDocument* doc = GetActiveDocument();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // The main window: every document may refuse; then all close and the program ends.
        if (!app->SaveAllModified())
            return;
        // Closing the documents may destroy this frame and delete the object. The handle is copied
        // to a local first, and afterwards only the copy is tested before any member is used.
        const HWND self = m_hWnd;
        app->CloseAllDocuments(FALSE);
        if (!IsWindow(self))
            return; // a document took the frame (and this object) with it
        DestroyWindow();
        return;
    }
    // A frame that is not the main window asks only its own document, which may refuse after
    // putting the question to the user. PreCloseFrame comes after the consent and while the window
    // still exists.
    if (doc && !doc->CanCloseFrame(this))
        return;
    if (doc)
        doc->PreCloseFrame(this);
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // The menu bar goes while the window it lives in still exists.
    if (GetMenu())
        SetMenu(nullptr);
    for (CControlBar* b : bars_)
        if (CMiniFrameWnd* mini = b->floatFrame_) {
            // Floating bars are brought back as children of the frame, so that they are destroyed
            // along with it. The links are cut and the bar is moved before the small window goes,
            // as in DockControlBar.
            b->floatFrame_ = nullptr;
            mini->bar_ = nullptr;
            b->SetParent(this);
            mini->DestroyWindow();
        }
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // The application must not keep a pointer to a frame that is about to delete itself.
        // Losing the main window also ends the message loop.
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    CWnd::OnDestroy();
}

namespace {
// The frame that deleted itself last on this thread: a frame whose creation fails after its
// window was made is gone when the creator learns of the failure.
thread_local const CFrameWnd* g_lastDeletedFrame = nullptr;
} // namespace

// The pointer is good only for comparing addresses, since the object behind it no longer exists.
const CFrameWnd* detail::LastSelfDeletedFrame() {
    return g_lastDeletedFrame;
}
void detail::ForgetSelfDeletedFrame() {
    g_lastDeletedFrame = nullptr;
}

void CFrameWnd::PostNcDestroy() {
    // The bars are not owned by this list, so it is only emptied. With m_bAutoDelete the object is
    // gone after the last statement, and callers up the stack must not use it; a frame without the
    // flag belongs to whoever made it.
    bars_.clear();
    if (m_bAutoDelete) {
        g_lastDeletedFrame = this;
        delete this;
    }
}

// ============================================================ floating bars

BOOL CMiniFrameWnd::CreateFor(CControlBar* bar, CFrameWnd* owner, CPoint at) {
    // The bar floats in its horizontal shape, in a window of at least 60 by 20: a bar of 24 by 22
    // gets 60 by 22.
    const CSize size = bar->CalcFixedLayout(FALSE, TRUE);
    if (!CreateEx(0, nullptr, bar->GetWindowText().c_str(),
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                  CRect{at.x, at.y, at.x + std::max(size.cx, 60), at.y + std::max(size.cy, 20)},
                  owner, 0))
        return FALSE;
    // Set only after the window exists, so a size message during creation finds no bar to move.
    bar_ = bar;
    bar->SetParent(this);
    bar->MoveWindow(0, 0, std::max(size.cx, 60), std::max(size.cy, 20));
    // The window is made visible, so it has to be hidden again when the bar it holds is hidden.
    ShowWindow(BarVisible(bar) ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CMiniFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    if (bar_ && bar_->m_hWnd)
        bar_->MoveWindow(0, 0, cx, cy);
}

void CMiniFrameWnd::OnClose() {
    // Closing the small window hides the bar, as its frame's command would.
    if (bar_ && bar_->GetDockingFrame())
        bar_->GetDockingFrame()->ShowControlBar(bar_, FALSE, FALSE);
    else
        ShowWindow(SW_HIDE);
}

// ============================================================ MDI

namespace {

// The width of a minimised child: its caption and buttons.
constexpr int kIconWidth = 160;
// The frame a normal child has around its client area.
constexpr int kChildBorder = 3;

// The caption strip of an MDI child: its title, the minimise, maximise (or restore) and
// close buttons; a press activates the child, a drag moves it, a double click maximises
// or restores it.
class MdiCaption : public QWidget {
public:
    // The strip holds the child's window handle, not the object, and looks the object up at each
    // use, so a child that is gone is simply not found.
    MdiCaption(QWidget* child, HWND frame) : QWidget(child), frame_(frame) {
        setProperty(detail::kCaptionStrip, true);
        setAutoFillBackground(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 1, 1, 1);
        row->setSpacing(1);
        title_ = new QLabel(this);
        row->addWidget(title_, 1);
        // Buttons are as high as the font but at least 14, and the strip is 4 higher: a font
        // height of 16 gives a strip of 20. CMDIChildWnd::LoadFrame repeats this sum for its
        // cascade step, so the two must change together.
        const int side = std::max(fontMetrics().height(), 14);
        auto button = [&](QStyle::StandardPixmap icon, UINT command, const char* name) {
            auto* b = new QToolButton(this);
            b->setObjectName(name);
            b->setIcon(style()->standardIcon(icon));
            b->setFixedSize(side + 2, side);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            QObject::connect(b, &QToolButton::clicked, b, [this, command] { Command(command); });
            row->addWidget(b);
            return b;
        };
        minimize_ = button(QStyle::SP_TitleBarMinButton, SC_MINIMIZE, "minimize");
        maximize_ = button(QStyle::SP_TitleBarMaxButton, SC_MAXIMIZE, "maximize");
        button(QStyle::SP_TitleBarCloseButton, SC_CLOSE, "close");
        title_->setText(child->windowTitle());
        // The label follows the window title through Qt's signal, so changing the child's window
        // text is enough to update the caption.
        QObject::connect(child, &QWidget::windowTitleChanged, title_, &QLabel::setText);
        setFixedHeight(side + 4);
        SetActive(false);
    }

    void SetActive(bool active) {
        QPalette p = palette();
        p.setColor(QPalette::Window,
                   QApplication::palette().color(active ? QPalette::Highlight : QPalette::Mid));
        p.setColor(QPalette::WindowText,
                   QApplication::palette().color(active ? QPalette::HighlightedText
                                                        : QPalette::WindowText));
        setPalette(p);
        title_->setPalette(p);
    }
    // Minimised: the maximise button restores.
    void SetMinimized(bool minimized) {
        maximize_->setIcon(style()->standardIcon(minimized ? QStyle::SP_TitleBarNormalButton
                                                           : QStyle::SP_TitleBarMaxButton));
        minimize_->setVisible(!minimized);
        minimized_ = minimized;
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(frame_)))
            child->MDIActivate();
        // The drag works with differences of global positions, because the strip moves with the
        // child and positions within the strip would shift under the pointer.
        grab_ = e->globalPosition().toPoint();
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A minimised child stays in its row, where MDIIconArrange would put it back at the next
        // layout anyway.
        if (!dragging_ || minimized_)
            return;
        const QPoint now = e->globalPosition().toPoint();
        QWidget* child = parentWidget();
        child->move(child->pos() + (now - grab_));
        grab_ = now;
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // There is no case for a maximised child, since its caption is hidden.
        if (e->button() == Qt::LeftButton)
            Command(minimized_ ? SC_RESTORE : SC_MAXIMIZE);
    }

private:
    // Buttons and double clicks go through WM_SYSCOMMAND, so they take the same path in
    // CMDIChildWnd::OnWndMsg as a system command from anywhere else.
    void Command(UINT command) {
        if (CWnd* child = CWnd::FromHandle(frame_))
            child->SendMessage(WM_SYSCOMMAND, command, 0);
    }
    HWND frame_;
    QLabel* title_ = nullptr;
    QToolButton* minimize_ = nullptr;
    QToolButton* maximize_ = nullptr;
    QPoint grab_;
    bool dragging_ = false;
    bool minimized_ = false;
};

// The restore, minimise and close buttons of a maximised child, at the right end of
// the frame's menu bar (the child's caption is then hidden).
class MaximizedButtons : public QWidget {
public:
    // Holds the handle of the MDI frame and asks for the active child at each click, so the same
    // buttons go on working when another child becomes the maximised one.
    explicit MaximizedButtons(HWND frame) : frame_(frame) {
        setObjectName("korvane_mdi_buttons");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 2, 0);
        row->setSpacing(1);
        const int side = std::max(fontMetrics().height(), 14);
        for (auto [icon, command, name] :
             {std::tuple{QStyle::SP_TitleBarMinButton, SC_MINIMIZE, "minimize"},
              std::tuple{QStyle::SP_TitleBarNormalButton, SC_RESTORE, "restore"},
              std::tuple{QStyle::SP_TitleBarCloseButton, SC_CLOSE, "close"}}) {
            auto* b = new QToolButton(this);
            b->setObjectName(name);
            b->setIcon(style()->standardIcon(icon));
            b->setFixedSize(side + 2, side);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            // Copied because a lambda cannot capture a structured binding before C++20.
            const UINT sc = command;
            QObject::connect(b, &QToolButton::clicked, b, [this, sc] {
                auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(frame_));
                if (CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr)
                    child->SendMessage(WM_SYSCOMMAND, sc, 0);
            });
            row->addWidget(b);
        }
    }

private:
    HWND frame_;
};

std::string MenuText(int number, const std::string& title) {
    // Number 1 and "Report" give "&1 Report", which makes the digit the item's keyboard shortcut.
    return "&" + std::to_string(number) + " " + title;
}

} // namespace

CMDIFrameWnd::CMDIFrameWnd() {
    MapCommand(ID_WINDOW_CASCADE, &CMDIFrameWnd::MDICascade);
    MapCommand(ID_WINDOW_ARRANGE, &CMDIFrameWnd::MDIIconArrange);
    AddCommandEntry(ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, CN_COMMAND, [this](UINT id, void*) {
        MDITile(id == ID_WINDOW_TILE_HORZ ? MDITILE_HORIZONTAL : MDITILE_VERTICAL);
        return true;
    });
    // The children listed in the "Window" menu: choosing one activates it.
    AddCommandEntry(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + 8, CN_COMMAND,
                    [this](UINT id, void*) {
                        // The index counts in creation order, the order in which UpdateWindowMenu
                        // numbers the items. An id beyond the last child is left unhandled.
                        const std::vector<CMDIChildWnd*> children = ChildrenInCreationOrder();
                        const size_t index = id - AFX_IDM_FIRST_MDICHILD;
                        if (index >= children.size())
                            return false;
                        MDIActivate(children[index]);
                        return true;
                    });
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*) {
    CRect client;
    GetClientRect(&client);
    // The client area takes the id of the main pane, so the base class's RecalcLayout sizes it
    // like a view. The base OnCreateClient is not called: an MDI frame has no view of its own.
    if (!client_.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, client, this, AFX_IDW_PANE_FIRST))
        return FALSE;
    QWidget* area = client_.GetQWidget();
    QPalette p = area->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark));
    area->setPalette(p);
    // The child that takes the keyboard focus (a click into its view) becomes active.
    const HWND self = m_hWnd;
    // The frame is looked up by handle because the signal belongs to the whole application. With
    // area as the context object, the connection ends when that widget is deleted.
    QObject::connect(qApp, &QApplication::focusChanged, area, [self, area](QWidget*, QWidget* now) {
        auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(self));
        if (!frame)
            return;
        // Climbs from the focused widget to the direct child of the client area, which is the
        // child frame's widget. The test against the active child matters because MDIActivate sets
        // the focus itself and would otherwise be started again from here.
        for (QWidget* w = now; w; w = w->parentWidget())
            if (w->parentWidget() == area) {
                if (auto* child = dynamic_cast<CMDIChildWnd*>(detail::WindowOfWidget(w));
                    child && frame->MDIGetActive() != child)
                    frame->MDIActivate(child);
                return;
            }
    });
    return TRUE;
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify) {
    CFrameWnd::RecalcLayout(bNotify);
    // The base class may run a layout before the client area exists. Afterwards maximised children
    // are fitted to the new area and the minimised ones are moved to its new bottom edge.
    if (!client_.m_hWnd)
        return;
    CRect area;
    client_.GetClientRect(&area);
    for (CMDIChildWnd* c : GetChildFrames())
        if (c->state_ == CMDIChildWnd::State::Maximized)
            c->MoveWindow(area);
    MDIIconArrange();
}

// Lists the children from the least to the most recently activated. MDINext, MDICascade, MDITile
// and ChildGone rely on this order.
std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const {
    std::vector<CMDIChildWnd*> out;
    for (HWND h : order_)
        if (auto* c = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(h)))
            out.push_back(c);
    return out;
}

// This order does not change when a child is activated, which keeps the numbers in the "Window"
// menu and the places of the minimised children steady.
std::vector<CMDIChildWnd*> CMDIFrameWnd::ChildrenInCreationOrder() const {
    std::vector<CMDIChildWnd*> out;
    for (HWND h : created_)
        if (auto* c = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(h)))
            out.push_back(c);
    return out;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const {
    auto* active = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(active_));
    if (pbMaximized)
        *pbMaximized = active && active->state_ == CMDIChildWnd::State::Maximized;
    return active;
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
    auto* c = dynamic_cast<CMDIChildWnd*>(child);
    if (!c || !c->m_hWnd)
        return;
    CMDIChildWnd* old = MDIGetActive();
    // The end of order_ is the most recently activated child. active_ is set before any state
    // changes, because SetState updates the title and the menu-bar buttons from the active child.
    order_.erase(std::remove(order_.begin(), order_.end(), c->m_hWnd), order_.end());
    order_.push_back(c->m_hWnd);
    active_ = c->m_hWnd;
    c->ShowWindow(SW_SHOW);
    c->GetQWidget()->raise();
    // While one child is maximised, the child that becomes active is maximised instead.
    if (old && old != c && old->state_ == CMDIChildWnd::State::Maximized) {
        // The new child is maximised before the old one is restored, and it is raised again
        // because the old one has just been resized and updated.
        c->SetState(CMDIChildWnd::State::Maximized);
        old->SetState(CMDIChildWnd::State::Normal);
        c->GetQWidget()->raise();
    }
    // Activating the child that is already active sends no notifications to the views, but still
    // refreshes the focus, the menu and the title.
    if (old != c) {
        if (old) {
            old->ShowActive(false);
            if (CView* v = old->GetActiveView())
                v->OnActivateView(FALSE, c->GetActiveView(), v);
        }
        if (CView* v = c->GetActiveView())
            v->OnActivateView(TRUE, v, old ? old->GetActiveView() : nullptr);
    }
    c->ShowActive(true);
    // The keyboard goes to the active child (its view), also when the frame is activated
    // later.
    QWidget* focus = QApplication::focusWidget();
    // A focus that already lies inside the child stays where it is, so a click into one of its
    // controls is not undone. Otherwise the pane gets the focus, or the child itself when the pane
    // takes none.
    if (!focus || !c->GetQWidget()->isAncestorOf(focus)) {
        CWnd* pane = c->GetDlgItem(AFX_IDW_PANE_FIRST);
        QWidget* target = pane ? pane->GetQWidget() : c->GetQWidget();
        if (target->focusPolicy() == Qt::NoFocus)
            target = c->GetQWidget();
        target->setFocus(Qt::OtherFocusReason);
    }
    OnUpdateFrameMenu();
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::MDINext() {
    // With A, B, C in activation order and C active, repeated calls activate A, B and C in turn,
    // because each one moves to the end of the list.
    std::vector<CMDIChildWnd*> children = GetChildFrames();
    if (children.size() < 2)
        return;
    // The least recently activated comes next.
    MDIActivate(children.front());
}

void CMDIFrameWnd::MDIMaximize(CWnd* child) {
    if (auto* c = dynamic_cast<CMDIChildWnd*>(child))
        c->SetState(CMDIChildWnd::State::Maximized);
}

void CMDIFrameWnd::MDIRestore(CWnd* child) {
    if (auto* c = dynamic_cast<CMDIChildWnd*>(child))
        c->SetState(CMDIChildWnd::State::Normal);
}

void CMDIFrameWnd::MDICascade() {
    // Every child that is not minimised, restored, each one caption lower and further
    // right than the one before, the active one last and on top.
    std::vector<CMDIChildWnd*> children;
    for (CMDIChildWnd* c : GetChildFrames())
        if (c->state_ != CMDIChildWnd::State::Minimized)
            children.push_back(c);
    if (children.empty())
        return;
    CRect area;
    client_.GetClientRect(&area);
    const int step = detail::NonClient(children.front()->GetQWidget()).top();
    // In an 800 by 600 area each child becomes 600 by 450. With a step of 23 the eighth child
    // would start at 161 and end at 611, beyond the bottom, so it starts again at 0,0 and the
    // count goes on from there.
    const int w = std::max(area.Width() * 3 / 4, 80), h = std::max(area.Height() * 3 / 4, 60);
    int i = 0;
    for (CMDIChildWnd* c : children) {
        c->SetState(CMDIChildWnd::State::Normal);
        int x = i * step, y = i * step;
        if (y + h > area.Height() || x + w > area.Width()) {
            i = 0;
            x = y = 0;
        }
        // Set by hand because SetState records normal_ only when a child leaves the normal state.
        // Without this a later restore would return to an older place.
        c->normal_ = CRect{x, y, x + w, y + h};
        c->MoveWindow(c->normal_);
        c->GetQWidget()->raise();
        ++i;
    }
    UpdateMaximizedButtons();
}

void CMDIFrameWnd::MDITile(int nType) {
    std::vector<CMDIChildWnd*> children;
    bool anyIcon = false;
    // The active child first: it takes the top (or left) tile.
    std::vector<CMDIChildWnd*> byActivation = GetChildFrames();
    // Walks the activation order backwards, so the active child comes first.
    for (auto it = byActivation.rbegin(); it != byActivation.rend(); ++it) {
        if ((*it)->state_ == CMDIChildWnd::State::Minimized)
            anyIcon = true;
        else
            children.push_back(*it);
    }
    if (children.empty())
        return;
    CRect area;
    client_.GetClientRect(&area);
    // Minimised children keep their row along the bottom.
    if (anyIcon)
        area.bottom -= detail::NonClient(children.front()->GetQWidget()).top() + kChildBorder;
    const int n = static_cast<int>(children.size());
    for (int i = 0; i < n; ++i) {
        CMDIChildWnd* c = children[static_cast<size_t>(i)];
        c->SetState(CMDIChildWnd::State::Normal);
        CRect r;
        if (nType == MDITILE_HORIZONTAL) {
            // Both edges are computed from the whole height, so neighbours share an edge and
            // rounding leaves no gap: 100 pixels for 3 children give 0 to 33, 33 to 66 and 66 to
            // 100.
            const int top = area.top + area.Height() * i / n,
                      bottom = area.top + area.Height() * (i + 1) / n;
            r = CRect{area.left, top, area.right, bottom};
        } else {
            const int left = area.left + area.Width() * i / n,
                      right = area.left + area.Width() * (i + 1) / n;
            r = CRect{left, area.top, right, area.bottom};
        }
        c->normal_ = r;
        c->MoveWindow(r);
    }
    UpdateMaximizedButtons();
}

void CMDIFrameWnd::MDIIconArrange() {
    if (!client_.m_hWnd)
        return;
    CRect area;
    client_.GetClientRect(&area);
    int x = 0;
    for (CMDIChildWnd* c : ChildrenInCreationOrder()) {
        if (c->state_ != CMDIChildWnd::State::Minimized)
            continue;
        // Each minimised child is 160 wide with 2 pixels between, so they start at 0, 162, 324 and
        // so on along the bottom edge.
        const int h = c->GetQWidget()->height();
        c->MoveWindow(x, area.bottom - h, kIconWidth, h);
        x += kIconWidth + 2;
    }
}

// Must be called while the child's handle is still set, since the lists are searched by handle.
// The child leaves both lists before a successor is chosen.
void CMDIFrameWnd::ChildGone(CMDIChildWnd* child) {
    order_.erase(std::remove(order_.begin(), order_.end(), child->m_hWnd), order_.end());
    created_.erase(std::remove(created_.begin(), created_.end(), child->m_hWnd), created_.end());
    if (active_ == child->m_hWnd) {
        // Cleared first, so MDIActivate finds no previous child and sends nothing to the one being
        // destroyed. The successor is the most recently activated child, and MDIActivate then
        // updates the menu and title itself.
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
    // The answer is not null: without an active child the MDI frame stands in for it.
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // "Program - Document" for the active child; a maximised child without document
    // adds its own caption.
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    // Program "Editor" with document "Report" shows "Editor - Report". The menu is updated as
    // well, because the children's captions are listed in it and CMDIChildWnd calls this after
    // changing its own.
    CDocument* doc = GetActiveDocument();
    if (bAddToTitle && addToTitle_ && doc)
        SetWindowText((GetTitle() + " - " + doc->GetTitle()).c_str());
    else if (bAddToTitle && maximized && !child->GetWindowText().empty())
        SetWindowText((GetTitle() + " - " + child->GetWindowText()).c_str());
    else
        SetWindowText(GetTitle().c_str());
    UpdateWindowMenu();
}

void CMDIFrameWnd::OnUpdateFrameMenu() {
    CMDIChildWnd* child = MDIGetActive();
    // A child may bring its own menu; otherwise the frame's default is shown. The menu is replaced
    // only when it differs, and the window list and the buttons come afterwards because they work
    // on the menu bar now in place.
    CMenu* menu = child && child->m_hMenuShared ? child->m_hMenuShared : m_hMenuDefault;
    if (GetMenu() != menu)
        SetMenu(menu);
    UpdateWindowMenu();
    UpdateMaximizedButtons();
}

void CMDIFrameWnd::UpdateWindowMenu() {
    CMenu* menu = GetMenu();
    if (!menu)
        return;
    // The "Window" pop-up is the one holding the window commands.
    CMenu* popup = nullptr;
    // Searches the top-level pop-ups for an id from ID_WINDOW_NEW to ID_WINDOW_NEW + 15 and takes
    // the first that has one. A menu without such a pop-up gets no list.
    for (UINT i = 0; i < menu->GetMenuItemCount() && !popup; ++i) {
        CMenu* sub = menu->GetSubMenu(static_cast<int>(i));
        for (UINT j = 0; sub && j < sub->GetMenuItemCount(); ++j) {
            const UINT id = sub->GetMenuItemID(static_cast<int>(j));
            if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_NEW + 0xF) {
                popup = sub;
                break;
            }
        }
    }
    if (!popup)
        return;
    // The list made last time goes, with the separator before it.
    const int count = static_cast<int>(popup->GetMenuItemCount());
    int first = -1;
    for (int j = 0; j < count && first < 0; ++j) {
        const UINT id = popup->GetMenuItemID(j);
        if (id >= AFX_IDM_FIRST_MDICHILD && id <= AFX_IDM_FIRST_MDICHILD + 8)
            first = j;
    }
    if (first >= 0) {
        // Deletes backwards so that the remaining positions stay valid. Everything from the first
        // child entry to the end goes, so the list has to be the last thing in this pop-up.
        for (int j = count - 1; j >= first; --j)
            popup->DeleteMenu(static_cast<UINT>(j), MF_BYPOSITION);
        // A separator answers the id 0. Without removing it, each update would leave one more
        // separator behind.
        if (first > 0 && popup->GetMenuItemID(first - 1) == 0)
            popup->DeleteMenu(static_cast<UINT>(first - 1), MF_BYPOSITION);
    }
    const std::vector<CMDIChildWnd*> children = ChildrenInCreationOrder();
    if (children.empty())
        return;
    popup->AppendMenu(MF_SEPARATOR);
    CMDIChildWnd* active = MDIGetActive();
    // Nine entries at most, matching the nine ids the constructor maps and the digits 1 to 9 as
    // shortcuts.
    for (size_t i = 0; i < children.size() && i < 9; ++i) {
        const UINT id = AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(i);
        popup->AppendMenu(MF_STRING | (children[i] == active ? MF_CHECKED : 0), id,
                          MenuText(static_cast<int>(i) + 1, children[i]->GetWindowText()).c_str());
    }
}

void CMDIFrameWnd::UpdateMaximizedButtons() {
    QWidget* w = GetQWidget();
    auto* bar = w ? w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!bar)
        return;
    BOOL maximized = FALSE;
    MDIGetActive(&maximized);
    QWidget* corner = bar->cornerWidget(Qt::TopRightCorner);
    // Something is done only when the buttons and the state disagree, so this may be called after
    // any change. It needs the menu bar, and without one there are no buttons.
    if (maximized && !corner) {
        bar->setCornerWidget(new MaximizedButtons(m_hWnd), Qt::TopRightCorner);
        bar->cornerWidget(Qt::TopRightCorner)->show();
    } else if (!maximized && corner) {
        bar->setCornerWidget(nullptr, Qt::TopRightCorner);
        // This can run inside the click of one of these very buttons, such as restore. Deleting
        // them at once would destroy the sender during its own signal, so the deletion waits for
        // the event loop.
        corner->deleteLater();
    }
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CMDIChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The "Window" pop-up lists the children as they are when it opens.
    if (message == WM_INITMENUPOPUP)
        UpdateWindowMenu();
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context) {
    // An MDI child can only live in an MDI frame. Without a parent the program's main window is
    // tried, and another kind of window is refused.
    auto* frame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!frame)
        return FALSE;
    mdiFrame_ = frame;
    std::string title;
    if (LoadString(nIDResource, title)) {
        const size_t nl = title.find('\n');
        SetTitle(nl == std::string::npos ? title : title.substr(0, nl));
    }
    // A new child takes the next cascade place, three quarters of the client area.
    CRect area;
    frame->client_.GetClientRect(&area);
    // The height of a caption strip plus the border, 23 for a font height of 16. With three
    // children already there the new one starts at 69,69; a place that would cross the edge of the
    // client area becomes 0,0.
    const int step =
        std::max(QFontMetrics(frame->GetQWidget()->font()).height(), 14) + 4 + kChildBorder;
    const int n = static_cast<int>(frame->created_.size());
    const int w = std::max(area.Width() * 3 / 4, 80), h = std::max(area.Height() * 3 / 4, 60);
    int offset = n * step;
    if (offset + h > area.Height() || offset + w > area.Width())
        offset = 0;
    normal_ = CRect{offset, offset, offset + w, offset + h};
    // The window is made hidden even when WS_VISIBLE was asked for, and MDIActivate shows it at
    // the end once it is in the lists. After a failure the object may be gone, so the function
    // returns at once.
    if (!CreateFrame(GetTitle().c_str(), (style | WS_CHILD) & ~(WS_POPUP | WS_VISIBLE), normal_,
                     &frame->client_, context))
        return FALSE;
    // The front of the list means least recently activated, which is right for a child that is not
    // shown yet; MDIActivate moves it to the end.
    frame->order_.insert(frame->order_.begin(), m_hWnd);
    frame->created_.push_back(m_hWnd);
    if (style & WS_VISIBLE)
        MDIActivate();
    return TRUE;
}

int CMDIChildWnd::OnCreate(CREATESTRUCT* cs) {
    // The caption strip and frame come first: the view is made inside the client area.
    QWidget* w = GetQWidget();
    // The border width is stored as a property on the widget, and OnSize and SetState read or
    // change it there.
    w->setProperty(detail::kFrameBorder, kChildBorder);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Mid));
    w->setPalette(p);
    caption_ = new MdiCaption(w, m_hWnd);
    caption_->setGeometry(kChildBorder, kChildBorder, std::max(w->width() - 2 * kChildBorder, 0),
                          caption_->height());
    return CFrameWnd::OnCreate(cs);
}

void CMDIChildWnd::OnSize(UINT nType, int cx, int cy) {
    if (caption_) {
        // The border is 0 while the child is maximised. The strip spans the whole widget and not
        // the client area, so it is sized from the widget and not from cx.
        const int border = GetQWidget()->property(detail::kFrameBorder).toInt();
        caption_->setGeometry(border, border, std::max(GetQWidget()->width() - 2 * border, 0),
                              caption_->height());
    }
    CFrameWnd::OnSize(nType, cx, cy);
}

void CMDIChildWnd::ShowActive(bool active) {
    if (auto* caption = dynamic_cast<MdiCaption*>(caption_))
        caption->SetActive(active);
}

void CMDIChildWnd::SetState(State state) {
    QWidget* w = GetQWidget();
    if (!w || !mdiFrame_)
        return;
    // The rectangle is recorded only on leaving the normal state, so a child that is maximised,
    // then minimised, then restored returns to its first place. It is converted from screen to
    // client coordinates because MoveWindow expects the latter.
    if (state_ == State::Normal && state != State::Normal) {
        CRect r;
        GetWindowRect(&r);
        mdiFrame_->client_.ScreenToClient(&r);
        normal_ = r;
    }
    state_ = state;
    ModifyStyle(WS_MINIMIZE | WS_MAXIMIZE, state == State::Minimized   ? WS_MINIMIZE
                                           : state == State::Maximized ? WS_MAXIMIZE
                                                                       : 0);
    const bool maximized = state == State::Maximized;
    // Maximised, the child has neither caption nor frame: its buttons move to the menu bar.
    w->setProperty(detail::kFrameBorder, maximized ? 0 : kChildBorder);
    caption_->setVisible(!maximized);
    if (auto* caption = dynamic_cast<MdiCaption*>(caption_))
        caption->SetMinimized(state == State::Minimized);
    // A minimised child is reduced to its caption, so the view and the bars are hidden. On the way
    // back only the bars for which BarVisible holds are shown.
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->ShowWindow(state == State::Minimized ? SW_HIDE : SW_SHOW);
    for (CControlBar* b : GetControlBars())
        b->GetQWidget()->setVisible(state != State::Minimized && BarVisible(b));
    CRect area;
    mdiFrame_->client_.GetClientRect(&area);
    switch (state) {
    case State::Maximized:
        MoveWindow(area);
        break;
    case State::Minimized:
        // Only the size is final here: 160 wide and one caption plus two borders high.
        // MDIIconArrange gives the child its place in the row below.
        MoveWindow(0, area.bottom, kIconWidth, caption_->height() + 2 * kChildBorder);
        break;
    case State::Normal:
        MoveWindow(normal_);
        break;
    }
    // Called directly because the border and the caption may have changed while the outer size did
    // not. The zeros do not disturb the layout, which measures the window itself.
    OnSize(0, 0, 0);
    if (state == State::Minimized)
        mdiFrame_->MDIIconArrange();
    mdiFrame_->OnUpdateFrameTitle(TRUE);
    mdiFrame_->UpdateMaximizedButtons();
}

BOOL CMDIChildWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_SYSCOMMAND) {
        // The low four bits of a system command are reserved for the system and are masked off
        // before comparing.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            SetState(State::Minimized);
            break;
        case SC_MAXIMIZE:
            SetState(State::Maximized);
            MDIActivate();
            break;
        case SC_RESTORE:
            SetState(State::Normal);
            break;
        case SC_CLOSE:
            // Posted and not sent, because the command can come from the close button in the
            // child's own caption, which must not be destroyed during its click.
            PostMessage(WM_CLOSE);
            break;
        default:
            return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CMDIChildWnd::MDIActivate() {
    if (mdiFrame_)
        mdiFrame_->MDIActivate(this);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
    if (nCmdShow == SW_HIDE) {
        ShowWindow(SW_HIDE);
        return;
    }
    // Activation comes first and the state after it. If another child was maximised, MDIActivate
    // has already maximised this one, and a request to minimise then still has the last word.
    MDIActivate();
    if (nCmdShow == SW_SHOWMAXIMIZED)
        SetState(State::Maximized);
    else if (nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_MINIMIZE)
        SetState(State::Minimized);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    // The child's caption shows the document alone, or the child's own title without one. The MDI
    // frame is updated next, and only while its window still exists.
    SetWindowText((bAddToTitle && doc ? doc->GetTitle() : GetTitle()).c_str());
    if (mdiFrame_ && IsWindow(mdiFrame_->m_hWnd))
        mdiFrame_->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnDestroy() {
    // The base class finishes first, and only then does the MDI frame drop this child and activate
    // another. When the MDI frame's own window is already gone there is nothing to update.
    CFrameWnd::OnDestroy();
    if (mdiFrame_ && IsWindow(mdiFrame_->m_hWnd))
        mdiFrame_->ChildGone(this);
}

} // namespace platform::ui

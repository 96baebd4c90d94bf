/*
 * Builds a control bar from a dialog template, with an optional caption strip, and docks it when
 * its parent is a frame and the style names a side. Clicks and drags on the strip reach the bar as
 * WM_SYSCOMMAND, and a close request ends in hiding the bar. Commands from its controls are
 * offered to the bar first and then sent to the owner window. Idle messages refresh the controls
 * in the same order, the bar's own update handlers before the outer target.
 */
#include "platform/ui/DialogBar.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace platform::ui {

using detail::Q;

namespace {

constexpr UINT kSysCommandDragMove = 0xF012; // SC_MOVE from the caption (HTCAPTION in the low bits)
constexpr int kCaptionHeight = 16;

// The tests run top, bottom, left, right, so a style with several align bits yields the first
// match: top and left together give the top side. Zero means no side was named, and Create then
// skips docking.
UINT SideOf(DWORD style) {
    if (style & CBRS_ALIGN_TOP)
        return AFX_IDW_DOCKBAR_TOP;
    if (style & CBRS_ALIGN_BOTTOM)
        return AFX_IDW_DOCKBAR_BOTTOM;
    if (style & CBRS_ALIGN_LEFT)
        return AFX_IDW_DOCKBAR_LEFT;
    if (style & CBRS_ALIGN_RIGHT)
        return AFX_IDW_DOCKBAR_RIGHT;
    return 0;
}

// The widget class is checked first because the low style bits mean something else for controls
// that are not buttons.
bool IsPushButton(const CWnd* c) {
    if (!qobject_cast<QPushButton*>(c->GetQWidget()))
        return false;
    const DWORD type = c->GetStyle() & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

} // namespace

// ---------------------------------------------------------------- window context

CWindowDC::CWindowDC(CWnd* wnd)
    : detail::WindowPainter{std::make_unique<QPainter>(wnd->GetQWidget())},
      CPaintDC(detail::PainterAccess{}, painter.get(), wnd->GetQWidget()->font()) {}

CWindowDC::~CWindowDC() {
    // The context lets go of the painter before the painter ends.
    DeleteDC();
}

// ---------------------------------------------------------------- caption strip

// The strip across the top: the caption text and a close button; a drag on it asks the
// bar to move (which the bar may refuse).
class CDialogBar::Caption : public QWidget {
public:
    Caption(QWidget* parent, HWND bar, const std::string& text) : QWidget(parent), bar_(bar) {
        setProperty(detail::kCaptionStrip, true);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Mid));
        p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::BrightText));
        setPalette(p);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 1, 0);
        layout->setSpacing(2);
        label_ = new QLabel(Q(text), this);
        QFont f = label_->font();
        f.setBold(true);
        label_->setFont(f);
        layout->addWidget(label_, 1);
        close_ = new QToolButton(this);
        close_->setObjectName("close");
        close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close_->setAutoRaise(true);
        close_->setFixedSize(kCaptionHeight - 2, kCaptionHeight - 2);
        // Without focus, a click on the close button leaves the keyboard focus where it was.
        close_->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(close_);
        QObject::connect(close_, &QToolButton::clicked,
                         [this] { platform::ui::SendMessage(bar_, WM_SYSCOMMAND, SC_CLOSE, 0); });
        setFixedHeight(kCaptionHeight);
    }
    QToolButton* CloseButton() const { return close_; }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            platform::ui::SendMessage(bar_, WM_SYSCOMMAND, kSysCommandDragMove, 0);
    }

private:
    HWND bar_;
    QLabel* label_ = nullptr;
    QToolButton* close_ = nullptr;
};

// ---------------------------------------------------------------- bar

CDialogBar::CDialogBar() = default;

CDialogBar::~CDialogBar() {
    // The window has to go while the object is still a CDialogBar; once the base destructor runs,
    // virtual calls no longer reach this class's overrides.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
    const DialogTemplate* t = FindDialogTemplate(nIDTemplate);
    if (!t || !pParentWnd)
        return FALSE;
    template_ = nIDTemplate;
    constexpr DWORD kBarStyles = 0x0000FFFF;
    // Only the low 16 bits are bar styles. WS_VISIBLE lies above them, so it is dropped here and
    // tested separately at the end.
    SetBarStyle(nStyle & kBarStyles);
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // template with just a border gets no strip.
    const bool captioned = (t->style & WS_CAPTION) == WS_CAPTION;
    const int width = detail::DluX(t->cx) + 2 * kEdge;
    // The edge counts on both sides and the strip adds to the height: a template 60 pixels high
    // with a caption gives 60 + 16 + 2 * kEdge.
    const int height = detail::DluY(t->cy) + 2 * kEdge + (captioned ? kCaptionHeight : 0);
    // The bar is made hidden and shown at the end, so that it appears whole.
    if (!CWnd::CreateEx(0, nullptr, t->caption.c_str(), WS_CHILD | WS_CLIPCHILDREN,
                        CRect{0, 0, width, height}, pParentWnd, nID))
        return FALSE;
    QWidget* w = GetQWidget();
    w->setProperty(detail::kFrameBorder, kEdge);
    QFont font(Q(MapFontFace(t->fontFace)));
    // Qt accepts only point sizes above zero, so a template without a size gets 1.
    font.setPointSize(std::max(t->fontPoints, 1));
    w->setFont(font);
    if (captioned) {
        caption_ = new Caption(w, m_hWnd, t->caption);
        caption_->setGeometry(kEdge, kEdge, width - 2 * kEdge, kCaptionHeight);
        caption_->show();
    }
    if (!detail::CreateTemplateItems(*t, this)) {
        DestroyWindow();
        return FALSE;
    }
    SetOwner(pParentWnd);
    // With another kind of parent, or no side in the style, the bar stays an undocked child where
    // it was created.
    if (auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd); frame && SideOf(nStyle)) {
        EnableDocking(nStyle & CBRS_ALIGN_ANY);
        frame->DockControlBar(this, SideOf(nStyle));
    }
    if (nStyle & WS_VISIBLE) {
        ShowWindow(SW_SHOW);
        if (auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd))
            frame->RecalcLayout();
    }
    return TRUE;
}

BOOL CDialogBar::HasCaption() const {
    return caption_ ? TRUE : FALSE;
}

// The first CUserException ends the exchange and gives FALSE. Values already transferred before it
// are not rolled back.
BOOL CDialogBar::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialogBar::DoDataExchange(CDataExchange*) {}

void CDialogBar::EnableToolTips(BOOL bEnable) {
    tips_ = bEnable != 0;
    for (CWnd* c : GetChildren()) {
        std::string text;
        const int id = c->GetDlgCtrlID();
        if (id <= 0 || id == 0xFFFF || !LoadString(static_cast<UINT>(id), text))
            continue;
        // The tip is what follows the first newline: "Open a file\nOpen" shows "Open". Text
        // without a newline, or bEnable FALSE, clears the tip.
        const size_t nl = text.find('\n');
        c->GetQWidget()->setToolTip(tips_ && nl != std::string::npos ? Q(text.substr(nl + 1))
                                                                     : QString());
    }
}

void CDialogBar::OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHandler) {
    // One state object serves the whole loop, so the id, control and changed flag must be set
    // afresh for each child.
    CCmdUI state;
    for (CWnd* c : GetChildren()) {
        const int id = c->GetDlgCtrlID();
        if (id <= 0 || id == 0xFFFF)
            continue;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = c;
        // The bar's own update handler first; else the owner's routing decides (which
        // does not know the bar's own commands: a bar gives its buttons update handlers).
        state.m_bEnableChanged = FALSE;
        if (CCmdTarget::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
            continue;
        // Only push buttons are greyed for lack of a handler; an edit gets FALSE here even when
        // bDisableIfNoHandler is TRUE.
        state.DoUpdate(pTarget, bDisableIfNoHandler && IsPushButton(c));
    }
}

BOOL CDialogBar::PreTranslateMessage(MSG* pMsg) {
    // Enter in a one-line edit of the bar is the bar's OK command.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* from = CWnd::FromHandle(pMsg->hwnd);
        // The parent test limits this to direct children, and the cast leaves multi-line edits
        // their Enter key.
        if (from && from->GetParent() == this && qobject_cast<QLineEdit*>(from->GetQWidget())) {
            SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            return TRUE;
        }
    }
    return CControlBar::PreTranslateMessage(pMsg);
}

BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CControlBar::OnCommand(wParam, lParam))
        return TRUE;
    CWnd* owner = GetOwner();
    // Sending to itself would come straight back here and recurse without end.
    if (!owner || owner == this)
        return FALSE;
    owner->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

BOOL CDialogBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case WM_IDLEUPDATECMDUI:
        // A hidden bar skips the update work but still reports the message as handled.
        if (GetStyle() & WS_VISIBLE) {
            CWnd* target = GetDockingFrame() ? static_cast<CWnd*>(GetDockingFrame()) : GetOwner();
            if (target)
                OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
        }
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        break;
    case WM_NCPAINT:
        OnNcPaint();
        break;
    default:
        return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
    }
    if (pResult)
        *pResult = 0;
    return TRUE;
}

void CDialogBar::OnSysCommand(UINT nID, LPARAM) {
    // The low four bits carry extra detail and are masked off: 0xF012 from a caption drag becomes
    // 0xF010, which is not SC_CLOSE, so nothing happens here.
    if ((nID & 0xFFF0) == SC_CLOSE)
        SendMessage(WM_CLOSE);
}

// The window is hidden and not destroyed, so its controls keep their contents until it is shown
// again.
void CDialogBar::OnClose() {
    if (CFrameWnd* frame = GetDockingFrame())
        frame->ShowControlBar(this, FALSE, FALSE);
    else
        ShowWindow(SW_HIDE);
}

void CDialogBar::OnPaint() {
    {
        // The inner block ends this painter before WM_NCPAINT is sent, as Qt allows one active
        // painter per widget.
        CWindowDC dc(this);
        CRect r;
        GetWindowRect(&r);
        // The rectangle is in screen coordinates, so only its size is used: 100 to 300 across
        // becomes 0 to 200.
        dc.FillSolidRect(CRect{0, 0, r.Width(), r.Height()}, GetSysColor(COLOR_BTNFACE));
    }
    // The edge belongs to the non-client area: the bar's own painting of it comes last.
    SendMessage(WM_NCPAINT, 1, 0);
}

void CDialogBar::OnSize(UINT nType, int cx, int cy) {
    CControlBar::OnSize(nType, cx, cy);
    // A bar narrower than its two edges would give a negative width, so the strip stops at 0.
    if (caption_)
        caption_->setGeometry(kEdge, kEdge, std::max(GetQWidget()->width() - 2 * kEdge, 0),
                              kCaptionHeight);
}

} // namespace platform::ui

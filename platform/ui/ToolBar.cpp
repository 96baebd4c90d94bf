#include "platform/ui/Controls.h"
#include "platform/ui/Internals.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

namespace platform::ui {

using detail::Q;

namespace {

QToolButton* ButtonAt(const CWnd* bar, int index) {
    QWidget* w = bar->GetQWidget();
    if (!w) return nullptr;
    auto buttons = w->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolButton* b : buttons)
        if (b->property("korvane_index").toInt() == index) return b;
    return nullptr;
}

// The state a button takes from the command routing.
class ToolCmdUI : public CCmdUI {
public:
    QToolButton* button = nullptr;
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        button->setEnabled(on != 0);
    }
    void SetCheck(int check) override {
        button->setCheckable(true);
        button->setChecked(check != 0);
    }
    void SetText(const char*) override {}
};

} // namespace

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    // The bar styles live apart from the window style, as the frame reads them.
    constexpr DWORD kBarStyles = 0x0040FFFF;
    SetBarStyle(style & kBarStyles);
    if (!CWnd::CreateEx(0, nullptr, "", (style & ~kBarStyles) | WS_CHILD, CRect{0, 0, 400, 28}, parent, id))
        return FALSE;
    auto* layout = new QHBoxLayout(GetQWidget());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    layout->addStretch(1);
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    QWidget* w = GetQWidget();
    if (!w || count < 0) return FALSE;
    for (QToolButton* b : w->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) delete b;
    ids_.assign(ids, ids + count);
    auto* layout = static_cast<QHBoxLayout*>(w->layout());
    for (int i = 0; i < count; ++i) {
        if (ids_[static_cast<size_t>(i)] == 0) {
            layout->insertSpacing(layout->count() - 1, 6);
            continue;
        }
        auto* b = new QToolButton(w);
        b->setProperty("korvane_index", i);
        b->setAutoRaise(true);
        layout->insertWidget(layout->count() - 1, b);
        UINT cmd = ids_[static_cast<size_t>(i)];
        HWND self = m_hWnd;
        QObject::connect(b, &QToolButton::clicked, b, [self, cmd] {
            if (auto* bar = static_cast<CToolBar*>(CWnd::FromHandle(self))) bar->PressButton(cmd);
        });
    }
    return TRUE;
}

void CToolBar::SetButtonText(int index, const char* text) {
    if (QToolButton* b = ButtonAt(this, index)) b->setText(Q(text));
}

int CToolBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id && id != 0) return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetItemID(int index) const {
    return index >= 0 && static_cast<size_t>(index) < ids_.size() ? ids_[static_cast<size_t>(index)] : 0;
}

BOOL CToolBar::IsButtonEnabled(UINT id) const {
    QToolButton* b = ButtonAt(this, CommandToIndex(id));
    return b && b->isEnabled();
}

BOOL CToolBar::IsButtonChecked(UINT id) const {
    QToolButton* b = ButtonAt(this, CommandToIndex(id));
    return b && b->isChecked();
}

BOOL CToolBar::PressButton(UINT id) {
    QToolButton* b = ButtonAt(this, CommandToIndex(id));
    if (!b || !b->isEnabled()) return FALSE;
    CWnd* owner = GetOwner();
    if (owner) owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return TRUE;
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL bDisableIfNoHandler) {
    ToolCmdUI ui;
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == 0) continue;
        ui.button = ButtonAt(this, static_cast<int>(i));
        if (!ui.button) continue;
        ui.m_nID = ids_[i];
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(target, bDisableIfNoHandler);
    }
}

BOOL CToolBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_IDLEUPDATECMDUI) {
        // The commands are routed through the bar's owner (the frame).
        if (CWnd* owner = GetOwner()) OnUpdateCmdUI(owner, TRUE);
        *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace platform::ui

/*
 * Keeps menus as trees of items and turns them into toolkit menus when they are about to be seen.
 * The item lists are the lasting state: inserting, deleting or regreying an item edits them, and a
 * menu attached to a window then rebuilds the names on its bar. A pop-up's contents are built anew
 * at each opening, after WM_INITMENUPOPUP has let the owner update the items. A choice comes back
 * as a posted WM_COMMAND or, with TPM_RETURNCMD, as the result of TrackPopupMenu. A menu must be
 * created or loaded before it accepts items. Accelerators are matched here too, and consult the
 * window's menu for greyed commands.
 */
#include "platform/ui/Menu.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QAction>
#include <QEnterEvent>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWidget>
#include <QWidgetAction>

#include <algorithm>

namespace platform::ui {

using detail::Q;

namespace {

constexpr int kCheckMarkWidth = 14;

// An owner-drawn menu item: its menu object sizes and paints it; a click chooses it.
class OwnerDrawnItem : public QWidget {
public:
    // None of the pointers is owned. The menu is called again at each measuring and painting, so
    // it has to outlive this widget.
    OwnerDrawnItem(CMenu* menu, UINT id, uintptr_t data, QWidgetAction* action)
        : menu_(menu), id_(id), data_(data), action_(action) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover, true);
    }
    QSize sizeHint() const override {
        // The size is preset to 16 by 16, so a MeasureItem that does nothing, as the base's does,
        // still gives a usable item: 16 + 14 = 30 wide and 16 high.
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_MENU;
        mis.itemID = id_;
        mis.itemData = data_;
        mis.itemWidth = 16;
        mis.itemHeight = 16;
        menu_->MeasureItem(&mis);
        // As the window system does, the width of a check mark comes on top of the
        // measured width.
        return QSize(static_cast<int>(mis.itemWidth) + kCheckMarkWidth,
                     static_cast<int>(mis.itemHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Declared after the painter, so it is destroyed first and never outlives the painter it
        // draws with.
        auto dc = detail::MakePaintDC(&painter, font());
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_MENU;
        dis.itemID = id_;
        dis.itemAction = ODA_DRAWENTIRE;
        // The state is read from the mouse and the action at each paint, not stored, which is why
        // entering and leaving need do no more than ask for a repaint.
        if (underMouse())
            dis.itemState |= ODS_SELECTED;
        if (!action_->isEnabled())
            dis.itemState |= ODS_GRAYED | ODS_DISABLED;
        if (action_->isChecked())
            dis.itemState |= ODS_CHECKED;
        dis.pDC = dc.get();
        dis.rcItem = CRect{0, 0, width(), height()};
        dis.itemData = data_;
        menu_->DrawItem(&dis);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !action_->isEnabled())
            return;
        // Triggering comes before closing: the handlers from ConnectItem record the choice while
        // the menu is still running, and closing the outermost menu is what ends its exec.
        action_->trigger();
        // The chosen item closes its menu and the menus it opened from.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* m = qobject_cast<QMenu*>(w))
                m->close();
    }

private:
    CMenu* menu_;
    UINT id_;
    uintptr_t data_;
    QWidgetAction* action_;
};

void FillFromTemplate(CMenu& menu, const std::vector<MenuTemplateItem>& items) {
    for (const MenuTemplateItem& it : items) {
        if (it.flags & MF_POPUP) {
            // AppendMenu moves the items into a pop-up of its own; this one then goes.
            auto sub = std::make_unique<CMenu>();
            sub->CreatePopupMenu();
            // The pop-up must be complete before it is appended, because AppendMenu takes the
            // items it holds at that moment; items added to it later would not reach the menu.
            FillFromTemplate(*sub, it.children);
            menu.AppendMenu(MF_POPUP | (it.flags & ~MF_POPUP),
                            reinterpret_cast<uintptr_t>(sub.get()), it.text.c_str());
        } else if (it.flags & MF_SEPARATOR) {
            menu.AppendMenu(MF_SEPARATOR);
        } else {
            menu.AppendMenu(MF_STRING | it.flags, it.id, it.text.c_str());
        }
    }
}

// Menu texts carry "&" mnemonics as the toolkit does and a "\t" before the key name;
// the key name is shown as the action's shortcut text. Paths in them (recent files, macro
// modules) are shown in the native form.
QString ActionText(const std::string& text) {
    return Q(platform::fs::ForDisplay(text));
}

} // namespace

CMenu::CMenu() = default;
// The bar is a child of the window's widget and is deleted with it, so it is deleted here just
// when that widget still exists.
CMenu::~CMenu() {
    if (bar_ && window_ && window_->GetQWidget())
        delete bar_;
}

// An unknown resource leaves the present items untouched. The exists mark is set before filling
// because InsertMenu refuses a menu that lacks it.
BOOL CMenu::LoadMenu(UINT nIDResource) {
    const std::vector<MenuTemplateItem>* t = FindMenuTemplate(nIDResource);
    if (!t)
        return FALSE;
    items_.clear();
    exists_ = true;
    popup_ = false;
    FillFromTemplate(*this, *t);
    return TRUE;
}

BOOL CMenu::CreateMenu() {
    items_.clear();
    exists_ = true;
    popup_ = false;
    return TRUE;
}

// Differs from CreateMenu in the pop-up mark, which makes RebuildBar return at once: such a menu
// never gets a bar.
BOOL CMenu::CreatePopupMenu() {
    items_.clear();
    exists_ = true;
    popup_ = true;
    return TRUE;
}

// The window stays attached, so the rebuild empties its bar instead of removing it. A second call
// answers FALSE.
BOOL CMenu::DestroyMenu() {
    if (!exists_)
        return FALSE;
    items_.clear();
    exists_ = false;
    RebuildBar();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, uintptr_t nIDNewItem, const char* text) {
    return InsertMenu(0xFFFFFFFF, nFlags | MF_BYPOSITION, nIDNewItem, text);
}

// The object itself becomes the item's pop-up and keeps its class, where InsertMenu moves the
// items into a plain CMenu. Without MF_BYPOSITION the position is ignored and the pop-up goes to
// the end. On failure the passed pop-up is destroyed, since it is taken by value.
BOOL CMenu::InsertPopup(UINT nPosition, UINT nFlags, std::unique_ptr<CMenu> popup,
                        const char* text) {
    if (!exists_ || !popup)
        return FALSE;
    popup->popup_ = true;
    popup->exists_ = true;
    Item it;
    it.flags = (nFlags & ~MF_BYPOSITION) | MF_POPUP;
    it.text = text ? text : "";
    it.popup = std::move(popup);
    const size_t index =
        (nFlags & MF_BYPOSITION) ? std::min<size_t>(nPosition, items_.size()) : items_.size();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(it));
    RebuildBar();
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, uintptr_t nIDNewItem, const char* text) {
    if (!exists_)
        return FALSE;
    Item it;
    it.flags = nFlags & ~MF_BYPOSITION;
    // For an owner-drawn item the text argument is an opaque value handed back in itemData. What
    // it points to is not copied, so it has to live as long as the item can be drawn.
    if (nFlags & MF_OWNERDRAW)
        it.data = reinterpret_cast<uintptr_t>(text);
    else
        it.text = text ? text : "";
    if (nFlags & MF_POPUP) {
        // The pop-up's items move into a menu this one owns (the caller's object stays
        // usable and empty, as after a detach).
        auto* src = reinterpret_cast<CMenu*>(nIDNewItem);
        it.popup = std::make_unique<CMenu>();
        it.popup->CreatePopupMenu();
        if (src) {
            it.popup->items_ = std::move(src->items_);
            src->items_.clear();
            // A pop-up made for this call alone is owned by nobody else.
        }
    } else {
        it.id = static_cast<UINT>(nIDNewItem);
    }
    // The end is the default, used for 0xFFFFFFFF and for a command that is not found. A position
    // past the end is cut back: 99 in a menu of three items gives index 3.
    size_t index = items_.size();
    if (nPosition != 0xFFFFFFFF) {
        if (nFlags & MF_BYPOSITION)
            index = std::min<size_t>(nPosition, items_.size());
        else {
            // Searches this menu's own items, not its pop-ups, unlike Find. With commands 10 and
            // 20 present, inserting before 20 gives index 1.
            for (size_t i = 0; i < items_.size(); ++i)
                if (items_[i].id == nPosition && !items_[i].popup) {
                    index = i;
                    break;
                }
        }
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(it));
    RebuildBar();
    return TRUE;
}

// By position a pop-up goes with everything below it. By command the search runs depth first,
// removes the first match and passes over separators; pop-ups themselves cannot be named this way.
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    if (nFlags & MF_BYPOSITION) {
        if (nPosition >= items_.size())
            return FALSE;
        items_.erase(items_.begin() + nPosition);
        RebuildBar();
        return TRUE;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].popup && items_[i].id == nPosition && !(items_[i].flags & MF_SEPARATOR)) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            RebuildBar();
            return TRUE;
        }
        // The bar needs no rebuild after a deletion inside a pop-up, because the pop-up is filled
        // again when it next opens.
        if (items_[i].popup && items_[i].popup->DeleteMenu(nPosition, nFlags))
            return TRUE;
    }
    return FALSE;
}

void CMenu::MeasureItem(MEASUREITEMSTRUCT*) {}
void CMenu::DrawItem(DRAWITEMSTRUCT*) {}

uintptr_t CMenu::GetItemData(UINT id) const {
    const Item* it = Find(id, MF_BYCOMMAND);
    return it ? it->data : 0;
}

// A pop-up and a position out of range both answer 0xFFFFFFFF, a separator answers 0.
UINT CMenu::GetMenuItemID(int nPos) const {
    if (nPos < 0 || static_cast<size_t>(nPos) >= items_.size())
        return 0xFFFFFFFF;
    const Item& it = items_[static_cast<size_t>(nPos)];
    if (it.popup)
        return 0xFFFFFFFF;
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

CMenu* CMenu::GetSubMenu(int nPos) const {
    if (nPos < 0 || static_cast<size_t>(nPos) >= items_.size())
        return nullptr;
    return items_[static_cast<size_t>(nPos)].popup.get();
}

// A position refers to this menu alone, while a command is sought depth first through the pop-ups
// and the first match wins. The result points into the item vector, so it must not be kept across
// an insertion or deletion.
CMenu::Item* CMenu::Find(UINT nPosition, UINT nFlags) {
    if (nFlags & MF_BYPOSITION)
        return nPosition < items_.size() ? &items_[nPosition] : nullptr;
    for (Item& it : items_) {
        if (!it.popup && !(it.flags & MF_SEPARATOR) && it.id == nPosition)
            return &it;
        if (it.popup)
            if (Item* f = it.popup->Find(nPosition, nFlags))
                return f;
    }
    return nullptr;
}

const CMenu::Item* CMenu::Find(UINT nPosition, UINT nFlags) const {
    return const_cast<CMenu*>(this)->Find(nPosition, nFlags);
}

std::string CMenu::GetMenuString(UINT nIDItem, UINT nFlags) const {
    const Item* it = Find(nIDItem, nFlags);
    return it ? it->text : std::string();
}

BOOL CMenu::ModifyMenuText(UINT nID, const char* text) {
    Item* it = Find(nID, MF_BYCOMMAND);
    if (!it)
        return FALSE;
    it->text = text ? text : "";
    RebuildBar();
    return TRUE;
}

// Answers the earlier grey and disabled bits, or 0xFFFFFFFF when there is no such item. Passing
// neither bit enables the item: a greyed one then answers MF_GRAYED.
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    Item* it = Find(nIDEnableItem, nEnable & MF_BYPOSITION);
    if (!it)
        return 0xFFFFFFFF;
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    // Rebuilds on a real change alone, so that repeated updates with the same state do not keep
    // refilling the bar.
    if (old != (it->flags & (MF_GRAYED | MF_DISABLED)))
        RebuildBar();
    return old;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    Item* it = Find(nIDCheckItem, nCheck & MF_BYPOSITION);
    if (!it)
        return 0xFFFFFFFF;
    UINT old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    if (old != (it->flags & MF_CHECKED))
        RebuildBar();
    return old;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    const Item* it = Find(nID, nFlags);
    if (!it)
        return 0xFFFFFFFF;
    return it->flags;
}

// Updates the direct command items; a pop-up's items are updated by calling this on the pop-up.
void CMenu::UpdateCommandUI(CCmdTarget* target, BOOL bDisableIfNoHandler) {
    CCmdUI ui;
    ui.m_pMenu = this;
    for (size_t i = 0; i < items_.size(); ++i) {
        Item& it = items_[i];
        if (it.popup || (it.flags & MF_SEPARATOR) || it.id == 0)
            continue;
        ui.m_nID = it.id;
        ui.m_nIndex = static_cast<UINT>(i);
        // Nothing uses the item reference after this call and the loop reads the list by index, so
        // a handler that inserts or deletes items leaves no dangling reference.
        ui.DoUpdate(target, bDisableIfNoHandler);
    }
}

// A menu with column breaks is handed over to FillColumns whole; otherwise the items are added one
// by one. The caller clears a reused toolkit menu first, as this only adds.
void CMenu::Fill(QMenu* menu, CWnd* owner, UINT* chosen, bool returnCmd) {
    if (FillColumns(menu, owner, chosen, returnCmd))
        return;
    for (size_t i = 0; i < items_.size(); ++i) {
        Item& it = items_[i];
        if (it.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QString text = ActionText(it.text);
        QString shortcut;
        // Splits "&Open\tCtrl+O" into "&Open" and "Ctrl+O". A command gets both joined again
        // below, a pop-up's title uses the first part alone.
        if (int tab = static_cast<int>(text.indexOf('\t')); tab >= 0) {
            shortcut = text.mid(tab + 1);
            text = text.left(tab);
        }
        if (it.popup) {
            QMenu* sub = menu->addMenu(text);
            // The pop-up object is captured, not its item: items move when the vector grows, while
            // the object behind the owning pointer stays in place.
            CMenu* popup = it.popup.get();
            UINT index = static_cast<UINT>(i);
            QObject::connect(
                sub, &QMenu::aboutToShow, sub, [popup, sub, owner, chosen, returnCmd, index] {
                    if (owner && IsWindow(owner->m_hWnd))
                        owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                                           MAKELPARAM(static_cast<int>(index), 0));
                    // Clearing and filling come after the message, so the changes the owner makes
                    // in answer to it show in this very opening.
                    sub->clear();
                    popup->Fill(sub, owner, chosen, returnCmd);
                });
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        QAction* a = nullptr;
        if (it.flags & MF_OWNERDRAW) {
            auto* wa = new QWidgetAction(menu);
            wa->setDefaultWidget(new OwnerDrawnItem(this, it.id, it.data, wa));
            menu->addAction(wa);
            a = wa;
        } else {
            a = menu->addAction(shortcut.isEmpty() ? text : text + '\t' + shortcut);
        }
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        // Checkable just while checked: the toolkit toggles a checkable action when it is
        // triggered, so an unchecked item would otherwise tick itself. The item's flags remain the
        // real state.
        a->setCheckable((it.flags & MF_CHECKED) != 0);
        a->setChecked((it.flags & MF_CHECKED) != 0);
        ConnectItem(a, it, menu, owner, chosen, returnCmd);
    }
}

void CMenu::ConnectItem(QAction* a, const Item& it, QMenu* menu, CWnd* owner, UINT* chosen,
                        bool returnCmd) {
    UINT id = it.id;
    // The handle is captured instead of the window object, so the handlers below do not touch a
    // CWnd that may be gone by then.
    HWND ownerHandle = owner ? owner->m_hWnd : nullptr;
    QObject::connect(a, &QAction::triggered, menu, [id, chosen, returnCmd, ownerHandle] {
        if (chosen)
            *chosen = id;
        // Posted, so the command runs after the click has been dealt with and not inside it. With
        // returnCmd the caller gets the id and no command is posted.
        if (!returnCmd && ownerHandle)
            PostMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
    // The item under the mouse, as the frame's status bar shows its help text.
    QObject::connect(a, &QAction::hovered, menu, [id, ownerHandle, flags = it.flags] {
        if (ownerHandle && IsWindow(ownerHandle))
            SendMessage(ownerHandle, WM_MENUSELECT, MAKEWPARAM(id, flags & 0xFFFF), 0);
    });
}

// Columns: the window system starts a new column at each MF_MENUBREAK item. The
// toolkit's menus have one column, so such a menu shows its items in a grid of its own.
bool CMenu::FillColumns(QMenu* menu, CWnd* owner, UINT* chosen, bool returnCmd) {
    if (std::none_of(items_.begin(), items_.end(),
                     [](const Item& it) { return (it.flags & MF_MENUBREAK) != 0; }))
        return false;
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);
    int column = 0, row = 0;
    bool first = true;
    for (Item& it : items_) {
        if (it.flags & (MF_SEPARATOR | MF_POPUP))
            continue;
        // A break on the first shown item is ignored, or column 0 would stay empty. Items A, B, C
        // with a break, D land at row and column (0,0), (1,0), (0,1), (1,1).
        if ((it.flags & MF_MENUBREAK) && !first) {
            ++column;
            row = 0;
        }
        first = false;
        auto* a = new QWidgetAction(menu);
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        a->setCheckable((it.flags & MF_CHECKED) != 0);
        a->setChecked((it.flags & MF_CHECKED) != 0);
        QWidget* cell = nullptr;
        if (it.flags & MF_OWNERDRAW) {
            cell = new OwnerDrawnItem(this, it.id, it.data, a);
        } else {
            auto* button = new QToolButton;
            a->setText(ActionText(it.text));
            button->setDefaultAction(a);
            button->setAutoRaise(true);
            // A tool button inside a menu does not close it when clicked, so the action does; an
            // owner-drawn cell closes its menus itself.
            QObject::connect(a, &QAction::triggered, menu, &QMenu::close);
            cell = button;
        }
        layout->addWidget(cell, row++, column);
        ConnectItem(a, it, menu, owner, chosen, returnCmd);
    }
    auto* holder = new QWidgetAction(menu);
    // The grid was made without a parent; from here the action owns it, and its cells go with it.
    holder->setDefaultWidget(grid);
    menu->addAction(holder);
    return true;
}

// The point is in screen coordinates. With TPM_RETURNCMD the answer is the chosen id, or 0 when
// the menu was dismissed; without it, 1 or 0 for whether a command was chosen.
UINT CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd) {
    if (!exists_)
        return 0;
    if (pWnd)
        pWnd->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(this), 0);
    QMenu menu(pWnd ? pWnd->GetQWidget() : nullptr);
    UINT chosen = 0;
    // The address of the local variable is good for the whole run of the menu, since exec returns
    // only after it has closed.
    Fill(&menu, pWnd, &chosen, (nFlags & TPM_RETURNCMD) != 0);
    menu.exec(QPoint(x, y));
    // The menu closed: the status bar leaves the last item's prompt (flags 0xFFFF).
    if (pWnd && IsWindow(pWnd->m_hWnd))
        pWnd->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    return (nFlags & TPM_RETURNCMD) ? chosen : (chosen != 0);
}

// To be called on the attached menu: pop-ups have no window of their own, but Find reaches their
// commands from here. The command is sent, so its handler has finished when this returns TRUE.
BOOL CMenu::InvokeCommand(UINT nID) {
    const Item* it = Find(nID, MF_BYCOMMAND);
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED)) || !window_)
        return FALSE;
    window_->SendMessage(WM_COMMAND, MAKEWPARAM(nID, 0), 0);
    return TRUE;
}

// A menu still attached elsewhere has to be detached first, because RebuildBar makes a bar only
// when there is none and would go on using the old window's.
void CMenu::AttachToWindow(CWnd* wnd) {
    window_ = wnd;
    RebuildBar();
}

void CMenu::DetachFromWindow() {
    if (bar_ && window_ && window_->GetQWidget())
        delete bar_;
    // Clearing both pointers keeps the destructor from deleting the bar again and makes later
    // rebuilds do nothing.
    bar_ = nullptr;
    window_ = nullptr;
}

// Runs after changes to the items and does nothing for pop-ups and unattached menus. The bar
// object is kept and its entries are made anew; the contents of each pop-up wait until it opens.
void CMenu::RebuildBar() {
    if (!window_ || !window_->GetQWidget() || popup_)
        return;
    QWidget* w = window_->GetQWidget();
    if (!bar_) {
        bar_ = new QMenuBar(w);
        // Keeps the bar inside the window on platforms that would move it to the top of the
        // screen; its placing and MenuBarHeight count on it being there.
        bar_->setNativeMenuBar(false);
    }
    // A bar made for a window already on screen (a menu switch) shows at once.
    bar_->show();
    bar_->clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        Item& it = items_[i];
        if (!it.popup)
            continue;
        QMenu* sub = bar_->addMenu(Q(it.text));
        CMenu* popup = it.popup.get();
        CWnd* owner = window_;
        // The index counts all items, also the plain commands the bar leaves out: a pop-up behind
        // one command reports 1 though it stands first on the bar.
        UINT index = static_cast<UINT>(i);
        QObject::connect(sub, &QMenu::aboutToShow, sub, [popup, sub, owner, index] {
            if (IsWindow(owner->m_hWnd))
                owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                                   MAKELPARAM(static_cast<int>(index), 0));
            sub->clear();
            // No place for a choice and no returnCmd: commands from the bar go to the owner as
            // WM_COMMAND.
            popup->Fill(sub, owner, nullptr, false);
        });
        // The menu closed: the status bar leaves the last item's prompt (flags 0xFFFF).
        QObject::connect(sub, &QMenu::aboutToHide, sub, [owner] {
            if (IsWindow(owner->m_hWnd))
                owner->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        });
    }
    detail::PlaceMenuBar(w);
}

// Uses the bar's preferred height, which is known before the bar has been laid out. Without a
// widget or a bar the height is 0.
int MenuBarHeight(const CWnd* wnd) {
    if (!wnd || !wnd->GetQWidget())
        return 0;
    auto* bar = wnd->GetQWidget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar ? bar->sizeHint().height() : 0;
}

// Answers TRUE when the key was turned into a command, and the caller must then not pass it on as
// a key press.
BOOL TranslateAccelerator(CWnd* wnd, HACCEL table, const MSG* msg) {
    if (!wnd || !table || !msg)
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return FALSE;
    uint8_t state = FVIRTKEY;
    if (GetKeyState(VK_CONTROL) < 0)
        state |= FCONTROL;
    if (GetKeyState(VK_SHIFT) < 0)
        state |= FSHIFT;
    if (GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN)
        state |= FALT;
    for (const ACCEL& a : table->entries) {
        // The modifiers must match exactly: Ctrl+Shift+S does not fire an entry for Ctrl+S. The
        // virtual-key flag is added to the entry's side so that it never decides the comparison.
        if (a.key == msg->wParam && (a.fVirt | FVIRTKEY) == state) {
            // A key whose menu item is greyed is no command; it goes on to the focused
            // control (Del then deletes in the edit).
            if (CMenu* menu = wnd->GetMenu()) {
                UINT itemState = menu->GetMenuState(a.cmd, MF_BYCOMMAND);
                // A command that is not in the menu answers 0xFFFFFFFF, which has the grey bits
                // set as well, so it is ruled out first and still fires.
                if (itemState != 0xFFFFFFFF && (itemState & (MF_GRAYED | MF_DISABLED)))
                    return FALSE;
            }
            // The 1 in the high word marks an accelerator; menu choices send 0 there.
            wnd->SendMessage(WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace platform::ui

/*
 * Stands in for the classic window-system controls with Qt widgets. CreateControlWidget picks a
 * widget from class name and style bits, and ConnectControlNotifications turns its signals into
 * notifications to the parent. The control classes keep almost no state: each method fetches its
 * widget, returns a neutral or error value when the widget is absent or of another kind, and keeps
 * extras in dynamic properties or the widget subclasses here. Changes made through the list, combo
 * and tab methods send no selection notification. Owner drawing goes to the parent as WM_DRAWITEM,
 * and OnChildNotify lets a control paint itself. Font and colour helpers close the code.
 */
#include "platform/ui/Controls.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <bitset>
#include <cmath>
#include <strings.h>

namespace platform::ui {

using detail::Q;
using detail::S;

namespace {

// Properties of a static: its window text as given, and whether "&" is shown as is.
constexpr const char* kWindowText = "platformWindowText";
constexpr const char* kNoPrefix = "platformNoPrefix";

// The input state that GetKeyState and GetAsyncKeyState answer from. The Record functions below
// feed it and ForgetInputState empties it. No lock guards it, so writers and readers belong on the
// same thread.
Qt::KeyboardModifiers g_lastModifiers;
// Keys down as the last key messages left them, by virtual-key code.
std::bitset<256> g_keysDown;
Qt::MouseButtons g_lastButtons;

// The arrows of a spin button; the position is kept by the layer.
class SpinWidget : public QWidget {
public:
    // Auto-repeat makes a held arrow emit clicked again and again, and each click reaches
    // CSpinButtonCtrl::Step. Both buttons are children of this widget, so Qt deletes them with it.
    explicit SpinWidget(QWidget* parent) : QWidget(parent) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        up = new QToolButton(this);
        down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        up->setAutoRepeat(true);
        down->setAutoRepeat(true);
        l->addWidget(up);
        l->addWidget(down);
    }
    QToolButton* up;
    QToolButton* down;
    int lower = 100, upper = 0, pos = 0; // the window system's default range is 100..0
    // Only remembered for SetBuddy and GetBuddy. The pointer is not owned, and Step does not write
    // the position into the buddy.
    CWnd* buddy = nullptr;
};

// A push button whose face is painted through WM_DRAWITEM.
// A drop-down combo box: one line on screen, its window height the height of the list
// it opens (the window system's combo boxes keep both in one rectangle).
class ComboWidget : public QComboBox {
public:
    using QComboBox::QComboBox;
    bool simple = false; // CBS_SIMPLE: the list is part of the window
    int listHeight = 0;

    // Fits the popup to listHeight, which PlacedHeight stores when the control is placed. A height
    // of 0 means none was given, and Qt's own popup size then stands.
    void showPopup() override {
        if (listHeight > 0) {
            // An empty list has no row to measure, so the font height serves instead. The lower
            // bound of 1 keeps the division below valid, because sizeHintForRow can return -1.
            const int row = count() > 0 ? std::max(view()->sizeHintForRow(0), 1)
                                        : std::max(fontMetrics().height(), 1);
            // Whole rows only: a list height of 120 with rows of 18 gives 120 / 18 = 6 visible
            // rows. A height smaller than one row still shows one.
            setMaxVisibleItems(std::max(listHeight / row, 1));
        }
        QComboBox::showPopup();
        // The base call lays out the popup with its own frame and margins, so the height can be
        // cut only after it. The test against window() keeps the resize away from the window that
        // holds the combo itself.
        QWidget* popup = view()->window();
        if (listHeight > 0 && popup && popup != window() && popup->height() > listHeight)
            popup->resize(popup->width(), listHeight);
    }
};

// Instead of drawing a face, each paint event fills a DRAWITEMSTRUCT and sends WM_DRAWITEM to the
// parent. The send is synchronous, which matters because the structure, the DC and the painter all
// live on the stack of paintEvent and are gone when it returns. A button whose window or parent is
// not found draws nothing.
class OwnerDrawButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        CWnd* self = detail::WindowOfWidget(this);
        CWnd* parent = self ? self->GetParent() : nullptr;
        if (!parent)
            return;
        QPainter painter(this);
        auto dc = detail::MakePaintDC(&painter, font());
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(self->GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
        if (isDown())
            dis.itemState |= ODS_SELECTED;
        if (hasFocus())
            dis.itemState |= ODS_FOCUS;
        if (!isEnabled())
            dis.itemState |= ODS_DISABLED;
        dis.hwndItem = self;
        dis.pDC = dc.get();
        dis.rcItem = CRect{0, 0, width(), height()};
        parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    }
};

// A tab bar whose tabs, with TCS_OWNERDRAWFIXED, are painted through WM_DRAWITEM over
// the style's tab shapes.
class TabBarWidget : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent* e) override {
        CWnd* self = detail::WindowOfWidget(this);
        CWnd* parent = self ? self->GetParent() : nullptr;
        // Without the owner-draw style, or without a parent to ask, the tab bar paints itself in
        // the normal way, labels included.
        if (!self || !parent || !(self->GetStyle() & TCS_OWNERDRAWFIXED))
            return QTabBar::paintEvent(e);
        QStylePainter painter(this);
        // All tab shapes are drawn before the first message goes out. The DC made below works on
        // this same painter, so a handler that changes its pen or font cannot affect the shapes.
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab tab;
            initStyleOption(&tab, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, tab);
        }
        auto dc = detail::MakePaintDC(&painter, font());
        for (int i = 0; i < count(); ++i) {
            // The inside of the tab, within its frame.
            const QRect r = tabRect(i).adjusted(2, 2, -2, -1);
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_TAB;
            dis.CtlID = static_cast<UINT>(self->GetDlgCtrlID());
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            if (i == currentIndex())
                dis.itemState |= ODS_SELECTED;
            dis.hwndItem = self;
            dis.pDC = dc.get();
            // QRect's right() and bottom() name the last pixel inside, while CRect's edges lie one
            // past it, hence the + 1. A tab at 0,0 of 60 by 24 is trimmed to left 2, top 2, right
            // 57, bottom 22 and is passed on as {2, 2, 58, 23}.
            dis.rcItem = CRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
    }
};

// Window class names compare without regard to case, so "Button" and "BUTTON" create the same
// control.
bool IsClass(const std::string& cls, const char* name) {
    return strcasecmp(cls.c_str(), name) == 0;
}

// Gives null when the window has no widget yet or a widget of another kind. The CListBox methods
// test for that first; Combo does the same for CComboBox.
QListWidget* List(const CWnd* w) {
    return qobject_cast<QListWidget*>(w->GetQWidget());
}
QComboBox* Combo(const CWnd* w) {
    return qobject_cast<QComboBox*>(w->GetQWidget());
}

// Finds the insert place in a list that is already sorted, ignoring case. Equal texts are passed
// over, so a new one lands after them: "bob" into apple, Bob, carl gives 2. In an unsorted list
// the scan stops at the first greater text.
int SortedIndex(const QStringList& items, const QString& text) {
    int i = 0;
    while (i < items.size() && QString::compare(items[i], text, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

QStringList ComboItems(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

QStringList ListItems(QListWidget* w) {
    QStringList l;
    for (int i = 0; i < w->count(); ++i)
        l << w->item(i)->text();
    return l;
}

} // namespace

// Reports a held key with the high bit, so the result is negative as an int16_t, and 0 otherwise;
// the low toggle bit is not set. Shift, Control and Alt come from the recorded Qt modifiers, other
// keys from the recorded key messages.
int16_t GetKeyState(int vk) {
    Qt::KeyboardModifiers m = g_lastModifiers;
    bool down = (vk == static_cast<int>(VK_SHIFT) && (m & Qt::ShiftModifier)) ||
                (vk == static_cast<int>(VK_CONTROL) && (m & Qt::ControlModifier)) ||
                (vk == static_cast<int>(VK_MENU) && (m & Qt::AltModifier));
    // Codes outside 1 to 255 count as up. The range check comes first because bitset::test throws
    // for an index past its end.
    if (vk != static_cast<int>(VK_SHIFT) && vk != static_cast<int>(VK_CONTROL) &&
        vk != static_cast<int>(VK_MENU))
        down = vk > 0 && vk < 256 && g_keysDown.test(static_cast<size_t>(vk));
    return down ? static_cast<int16_t>(0x8000) : 0;
}

// Answers mouse buttons from the recorded button state and passes everything else to GetKeyState.
// The result is therefore the state as last recorded, not a fresh query of the hardware.
int16_t GetAsyncKeyState(int vk) {
    Qt::MouseButton button = Qt::NoButton;
    if (vk == static_cast<int>(VK_LBUTTON))
        button = Qt::LeftButton;
    else if (vk == static_cast<int>(VK_RBUTTON))
        button = Qt::RightButton;
    else if (vk == static_cast<int>(VK_MBUTTON))
        button = Qt::MiddleButton;
    if (button != Qt::NoButton)
        return (g_lastButtons & button) ? static_cast<int16_t>(0x8000) : 0;
    return GetKeyState(vk);
}

namespace detail {

void RecordModifiers(Qt::KeyboardModifiers m) {
    g_lastModifiers = m;
}
void RecordButtons(Qt::MouseButtons b) {
    g_lastButtons = b;
}

// Codes outside 1 to 255 are dropped, since bitset::set would throw for 256 and above.
void RecordKey(unsigned vk, bool down) {
    if (vk > 0 && vk < 256)
        g_keysDown.set(vk, down);
}

// Clears all three records together. A key or button whose release is never recorded would
// otherwise go on reading as held.
void ForgetInputState() {
    g_lastModifiers = {};
    g_lastButtons = {};
    g_keysDown.reset();
}

// Answers the two check-state messages for button widgets. A false return means the message was
// not handled and *result is untouched; true means *result has been set. CButton::GetCheck and
// SetCheck send these messages.
bool ControlDefProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != BM_GETCHECK && message != BM_SETCHECK)
        return false;
    auto* b = qobject_cast<QAbstractButton*>(wnd->GetQWidget());
    if (!b)
        return false;
    auto* check = qobject_cast<QCheckBox*>(b);
    if (message == BM_GETCHECK) {
        if (check)
            *result = check->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                      : check->isChecked()                        ? BST_CHECKED
                                                                  : BST_UNCHECKED;
        else
            *result = b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        return true;
    }
    // Setting a check from the program must not look like a user's action, so the button's signals
    // stay blocked until the function returns.
    QSignalBlocker block(b);
    // The indeterminate state is taken only by a box created as three-state. On other checkable
    // buttons it falls to the last branch, where a value other than BST_CHECKED leaves the button
    // unchecked.
    if (check && wParam == BST_INDETERMINATE && check->isTristate())
        check->setCheckState(Qt::PartiallyChecked);
    else if (qobject_cast<QPushButton*>(b)) { /* push buttons have no check */
    } else {
        b->setCheckable(true);
        b->setChecked(wParam == BST_CHECKED);
    }
    *result = 0;
    return true;
}

// Maps a window class and its style bits to a new widget. The widget belongs to its Qt parent. An
// unknown class gives nullptr, and the text is not set here, so the caller has to apply it through
// SetWidgetText.
QWidget* CreateControlWidget(const CREATESTRUCT& cs, QWidget* parent) {
    const std::string& cls = cs.lpszClass;
    DWORD st = cs.style;
    if (IsClass(cls, "STATIC")) {
        DWORD type = st & SS_TYPEMASK;
        if (type == SS_ETCHEDHORZ) {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::HLine);
            f->setFrameShadow(QFrame::Sunken);
            return f;
        }
        if (type == SS_BLACKFRAME) {
            // A one-pixel frame in the window-frame colour (black): lines between controls.
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::Box);
            f->setFrameShadow(QFrame::Plain);
            f->setLineWidth(1);
            QPalette p = f->palette();
            // A plain QFrame takes its line colour from the palette's WindowText role, so black
            // has to be set there for the frame to come out black under a coloured theme.
            p.setColor(QPalette::WindowText, Qt::black);
            f->setPalette(p);
            return f;
        }
        auto* l = new QLabel(parent);
        if (type == SS_CENTER)
            l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        else if (type == SS_RIGHT)
            l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        else
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (type != SS_ICON)
            l->setWordWrap(type <= SS_RIGHT);
        // Plain text is forced because QLabel otherwise guesses, and a text containing tags would
        // be shown as rich text.
        l->setTextFormat(Qt::PlainText);
        // SetWidgetText reads this property when it decides whether to strip "&", so it has to be
        // in place before the first text is set.
        l->setProperty(kNoPrefix, (st & SS_NOPREFIX) != 0);
        return l;
    }
    if (IsClass(cls, "EDIT")) {
        if (st & ES_MULTILINE) {
            auto* e = new QPlainTextEdit(parent);
            e->setReadOnly((st & ES_READONLY) != 0);
            // A multi-line edit that scrolls sideways must not wrap. Either the scroll bar style
            // or the automatic scroll style is enough to switch wrapping off.
            e->setLineWrapMode((st & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                    : QPlainTextEdit::WidgetWidth);
            return e;
        }
        auto* e = new QLineEdit(parent);
        e->setReadOnly((st & ES_READONLY) != 0);
        if (st & ES_PASSWORD)
            e->setEchoMode(QLineEdit::Password);
        if ((st & 0x3) == ES_RIGHT)
            e->setAlignment(Qt::AlignRight);
        else if ((st & 0x3) == ES_CENTER)
            e->setAlignment(Qt::AlignHCenter);
        return e;
    }
    if (IsClass(cls, "BUTTON")) {
        DWORD type = st & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == 0x5 /* 3-state */ ||
            type == 0x6) {
            auto* b = new QCheckBox(parent);
            b->setTristate(type == 0x5 || type == 0x6);
            return b;
        }
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            auto* b = new QRadioButton(parent);
            // Qt would make all radio buttons under one parent a single group. With that off, the
            // clicked handler in ConnectControlNotifications clears the others, and it looks only
            // inside the WS_GROUP range.
            b->setAutoExclusive(false); // groups are the dialog's business (WS_GROUP)
            return b;
        }
        if (type == BS_GROUPBOX)
            return new QGroupBox(parent);
        auto* b = type == BS_OWNERDRAW ? new OwnerDrawButton(parent) : new QPushButton(parent);
        // In a QDialog, push buttons are auto-default and would take over the Enter key when
        // focused. Only the button styled BS_DEFPUSHBUTTON is made the default here.
        b->setAutoDefault(false);
        b->setDefault(type == BS_DEFPUSHBUTTON);
        return b;
    }
    if (IsClass(cls, "COMBOBOX")) {
        auto* c = new ComboWidget(parent);
        c->simple = (st & 0x3) == CBS_SIMPLE;
        c->setEditable((st & 0x3) == CBS_DROPDOWN || (st & 0x3) == CBS_SIMPLE);
        // Qt would add a typed text to the list when Enter is pressed. The entries are to change
        // only through AddString, InsertString and the other list methods.
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    }
    if (IsClass(cls, "LISTBOX")) {
        auto* l = new QListWidget(parent);
        // The extended style is tested first, so it wins when a box carries both
        // multiple-selection styles.
        if (st & LBS_EXTENDEDSEL)
            l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        else if (st & LBS_MULTIPLESEL)
            l->setSelectionMode(QAbstractItemView::MultiSelection);
        else
            l->setSelectionMode(QAbstractItemView::SingleSelection);
        // As in the window system, a horizontal bar only for a box that asks for one.
        if (!(st & WS_HSCROLL))
            l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return l;
    }
    if (IsClass(cls, "msctls_updown32"))
        return new SpinWidget(parent);
    if (IsClass(cls, "msctls_progress32")) {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        return p;
    }
    if (IsClass(cls, "SysTabControl32"))
        return new TabBarWidget(parent);
    return nullptr;
}

// Turns the height a control is placed with into the height its widget gets. For a drop-down
// combo, cy covers the opened list: it is stored for showPopup and the closed line's own height is
// returned. With cy 120 and a line of 24, the widget is 24 high and the list may take 120. Other
// controls and CBS_SIMPLE combos keep cy.
int PlacedHeight(QWidget* w, int cy) {
    // ComboWidget has no Q_OBJECT macro, so qobject_cast cannot tell it from a plain QComboBox; a
    // dynamic_cast is needed. The same holds for SpinWidget.
    auto* combo = dynamic_cast<ComboWidget*>(w);
    if (!combo || combo->simple)
        return cy;
    combo->listHeight = cy;
    return combo->sizeHint().height();
}

// Drops each "&" and keeps the character behind it whatever it is, which turns "&&" into one "&".
// "Save && &Exit" becomes "Save & Exit", and a single "&" at the very end disappears.
QString WithoutMnemonics(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        shown += text[i];
    }
    return shown;
}

// The reverse of SetWidgetText. For windows and statics the shown text can differ from the one
// that was set, so the stored property is preferred and the widget's own text serves only when
// none was stored.
QString WidgetText(const QWidget* w) {
    if (w->isWindow()) {
        const QVariant text = w->property(kWindowText);
        return text.isValid() ? text.toString() : w->windowTitle();
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QVariant text = l->property(kWindowText);
        return text.isValid() ? text.toString() : l->text();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) {
        // The edit's text with the window system's line ends.
        QString t = e->toPlainText();
        t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        return t;
    }
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return w->windowTitle();
}

// Each kind of widget keeps its text in another place, so the kind decides. The top-level test
// comes first, as it holds for any widget type, and the last line catches widgets of no listed
// kind.
void SetWidgetText(QWidget* w, const QString& text) {
    if (w->isWindow()) {
        // The caption shows paths in the native form; the window text stays as given.
        w->setProperty(kWindowText, text);
        w->setWindowTitle(Q(platform::fs::ForDisplay(S(text))));
        return;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // A static shows "&x" as an underlined x and "&&" as one "&", unless SS_NOPREFIX;
        // its window text stays as given.
        l->setProperty(kWindowText, text);
        l->setText(l->property(kNoPrefix).toBool() ? text : WithoutMnemonics(text));
        return;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        return;
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = text;
        // QPlainTextEdit keeps lines separated by a single "\n". WidgetText puts the "\r" back, so
        // a text with Windows line ends comes out as it went in.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        e->setPlainText(t);
        return;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(c->findText(text, Qt::MatchFixedString));
        return;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
        return;
    }
    w->setWindowTitle(text);
}

// Wires one widget's signals to the messages its parent expects. The branches exclude each other
// and return as soon as the kind is known. Call it once per widget: a second call would connect
// everything again and each event would be reported twice.
void ConnectControlNotifications(CWnd* wnd) {
    QWidget* w = wnd->GetQWidget();
    if (qobject_cast<QComboBox*>(w) &&
        (wnd->GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
        InstallOwnerDraw(wnd);
    // The handlers capture the handle rather than the CWnd pointer and look the object up at each
    // event. Once the handle no longer leads to an object, the event is dropped instead of going
    // through a stale pointer.
    HWND h = wnd->m_hWnd;
    auto notify = [h](UINT code) {
        if (CWnd* c = CWnd::FromHandle(h))
            NotifyParent(c, code);
    };
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // The clicked signal comes from the user or from click(), not from setChecked, so SetCheck
        // raises no BN_CLICKED. The radio group is put in order before notify runs, so the parent
        // already reads the final states.
        QObject::connect(b, &QAbstractButton::clicked, b, [notify, b, h] {
            // Auto radio buttons of a group: the clicked one checked, the others not.
            if (auto* r = qobject_cast<QRadioButton*>(b)) {
                CWnd* self = CWnd::FromHandle(h);
                if (self && (self->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                    r->setChecked(true);
                    CWnd* parent = self->GetParent();
                    if (parent) {
                        // A group runs from the nearest child at or before the clicked one that
                        // has WS_GROUP up to the next child that has it. With A (group), B, C
                        // (group), D and a click on B, the walk goes back to A, clears A, skips B
                        // and stops at C, leaving C and D alone.
                        std::vector<CWnd*> kids = parent->GetChildren();
                        auto me = std::find(kids.begin(), kids.end(), self);
                        if (me != kids.end()) {
                            auto first = me;
                            while (first != kids.begin() && !((*first)->GetStyle() & WS_GROUP))
                                --first;
                            for (auto it = first; it != kids.end(); ++it) {
                                if (it != first && ((*it)->GetStyle() & WS_GROUP))
                                    break;
                                if (*it != self)
                                    if (auto* other =
                                            qobject_cast<QRadioButton*>((*it)->GetQWidget()))
                                        other->setChecked(false);
                            }
                        }
                    }
                }
            }
            notify(BN_CLICKED);
        });
        if (auto* c = qobject_cast<QCheckBox*>(b)) {
            CWnd* self = CWnd::FromHandle(h);
            // A plain check box (not automatic) does not change by itself.
            if (self && (self->GetStyle() & BS_TYPEMASK) == BS_CHECKBOX) {
                QObject::connect(c, &QCheckBox::clicked, c, [c](bool checked) {
                    QSignalBlocker block(c);
                    c->setChecked(!checked);
                });
            }
        }
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // The text limit holds for typing only, as the window system's does: a text set
        // by the program keeps its length (validation then reports it).
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
            // LimitText stores this value. A missing property reads as 0, which means no limit.
            int limit = e->property("korvane_limit").toInt();
            if (limit > 0 && text.size() > limit) {
                QString previous = e->property("korvane_prev").toString();
                // Moves the caret back by as many characters as the text grew. With a previous
                // text of 5 characters, a new one of 6 and the caret at 3, it returns to 3 - (6 -
                // 5) = 2.
                int cursor = static_cast<int>(e->cursorPosition()) -
                             static_cast<int>(text.size() - previous.size());
                e->setText(previous);
                e->setCursorPosition(std::max(cursor, 0));
                QApplication::beep();
            }
        });
        // textChanged also fires when the program sets the text, unlike textEdited. A parent that
        // writes a different text into this edit from its EN_CHANGE handler is therefore called
        // again.
        QObject::connect(e, &QLineEdit::textChanged, e, [notify, e](const QString& text) {
            e->setProperty("korvane_prev", text);
            notify(EN_UPDATE);
            notify(EN_CHANGE);
        });
        return;
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [notify] {
            notify(EN_UPDATE);
            notify(EN_CHANGE);
        });
        return;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Qt emits activated only for a choice made by the user, and also when the same entry is
        // chosen again. SetCurSel therefore causes no CBN_SELCHANGE.
        QObject::connect(c, QOverload<int>::of(&QComboBox::activated), c, [notify] {
            notify(CBN_SELCHANGE);
            notify(CBN_SELENDOK);
        });
        QObject::connect(c, &QComboBox::editTextChanged, c, [notify, c] {
            // The focus test separates typing from a text the program sets while the user is
            // elsewhere; only the former is reported as an edit.
            if (c->isEditable() && c->lineEdit() && c->lineEdit()->hasFocus())
                notify(CBN_EDITCHANGE);
        });
        return;
    }
    // Fixed and variable heights alike: every item is measured.
    if (qobject_cast<QListWidget*>(w) &&
        (wnd->GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)))
        InstallOwnerDraw(wnd);
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [notify, h] {
            // The style is read at each event, not once when connecting, so adding or removing
            // LBS_NOTIFY later takes effect at once.
            CWnd* self = CWnd::FromHandle(h);
            if (self && (self->GetStyle() & LBS_NOTIFY))
                notify(LBN_SELCHANGE);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [notify, h] {
            CWnd* self = CWnd::FromHandle(h);
            if (self && (self->GetStyle() & LBS_NOTIFY))
                notify(LBN_DBLCLK);
        });
        return;
    }
    if (auto* s = dynamic_cast<SpinWidget*>(w)) {
        QObject::connect(s->up, &QToolButton::clicked, s, [h] {
            if (auto* c = static_cast<CSpinButtonCtrl*>(CWnd::FromHandle(h)))
                c->Step(+1);
        });
        QObject::connect(s->down, &QToolButton::clicked, s, [h] {
            if (auto* c = static_cast<CSpinButtonCtrl*>(CWnd::FromHandle(h)))
                c->Step(-1);
        });
        return;
    }
    if (auto* t = qobject_cast<QTabBar*>(w)) {
        // The two values must outlive this call and change between signals, while the lambda's
        // captures are read-only, so they are held through shared pointers. "last" is the tab to
        // return to after a refusal, and "blocked" marks the return itself.
        auto blocked = std::make_shared<bool>(false);
        auto last = std::make_shared<int>(t->currentIndex());
        // Qt reports the change after the bar has already moved, so a refusal cannot prevent it
        // and has to set the old tab again. That second change raises the signal once more, and
        // "blocked" makes the handler ignore it.
        QObject::connect(t, &QTabBar::currentChanged, t, [h, t, blocked, last](int index) {
            if (*blocked)
                return;
            CWnd* self = CWnd::FromHandle(h);
            if (!self)
                return;
            // Changes made by the CTabCtrl methods send nothing, but the index must still be
            // recorded. Otherwise a later refusal would go back to a tab that was no longer the
            // current one.
            if (t->property("korvane_silent").toBool()) {
                *last = index;
                return;
            }
            // TCN_SELCHANGING may refuse (a nonzero result); the tab then stays.
            NMHDR changing{};
            changing.code = TCN_SELCHANGING;
            if (NotifyParentNm(self, &changing) != 0) {
                *blocked = true;
                t->setCurrentIndex(*last);
                *blocked = false;
                return;
            }
            *last = index;
            NMHDR changed{};
            changed.code = TCN_SELCHANGE;
            NotifyParentNm(self, &changed);
        });
        return;
    }
}

namespace {

// Paints the items of an owner-drawn box through WM_DRAWITEM, sizes them through
// WM_MEASUREITEM.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    // Keeps the handle, not the CWnd, and resolves it at each paint or measure. When the control
    // or its parent cannot be found, both methods fall back to Qt's own drawing and size.
    OwnerDrawDelegate(HWND control, UINT type, QObject* parent)
        : QStyledItemDelegate(parent), control_(control), type_(type) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        CWnd* c = CWnd::FromHandle(control_);
        CWnd* parent = c ? c->GetParent() : nullptr;
        if (!parent)
            return QStyledItemDelegate::paint(painter, option, index);
        auto dc = MakePaintDC(painter, option.font);
        DRAWITEMSTRUCT dis;
        dis.CtlType = type_;
        dis.CtlID = static_cast<UINT>(c->GetDlgCtrlID());
        dis.itemID = static_cast<UINT>(index.row());
        dis.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected)
            dis.itemState |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            dis.itemState |= ODS_FOCUS;
        if (!(option.state & QStyle::State_Enabled))
            dis.itemState |= ODS_DISABLED;
        dis.hwndItem = c;
        dis.pDC = dc.get();
        dis.rcItem = CRect{option.rect.left(), option.rect.top(), option.rect.right() + 1,
                           option.rect.bottom() + 1};
        // UserRole is where AddString, InsertString and SetItemData keep an item's value, for list
        // boxes and combo boxes alike, so the handler receives the same number that GetItemData
        // returns.
        dis.itemData = static_cast<uintptr_t>(index.data(Qt::UserRole).toULongLong());
        parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    }

    // The structure starts out with Qt's natural size, so a handler that leaves it alone, as the
    // empty MeasureItem methods do, accepts that size. The question is put each time the view asks
    // for a size, so a handler must be ready to answer repeatedly for one item.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize base = QStyledItemDelegate::sizeHint(option, index);
        CWnd* c = CWnd::FromHandle(control_);
        CWnd* parent = c ? c->GetParent() : nullptr;
        if (!parent)
            return base;
        MEASUREITEMSTRUCT mis;
        mis.CtlType = type_;
        mis.CtlID = static_cast<UINT>(c->GetDlgCtrlID());
        mis.itemID = static_cast<UINT>(index.row());
        mis.itemWidth = static_cast<UINT>(base.width());
        mis.itemHeight = static_cast<UINT>(base.height());
        mis.itemData = static_cast<uintptr_t>(index.data(Qt::UserRole).toULongLong());
        parent->SendMessage(WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        return QSize(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
    }

private:
    HWND control_;
    UINT type_;
};

} // namespace

// A view does not take ownership of its delegate, so the delegate gets the list or combo as its
// QObject parent and is deleted with it. For a combo the delegate serves the popup's view; the
// closed line is still drawn by the style.
void InstallOwnerDraw(CWnd* control) {
    QWidget* w = control->GetQWidget();
    if (auto* l = qobject_cast<QListWidget*>(w))
        l->setItemDelegate(new OwnerDrawDelegate(control->m_hWnd, ODT_LISTBOX, l));
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->view()->setItemDelegate(new OwnerDrawDelegate(control->m_hWnd, ODT_COMBOBOX, c));
}

} // namespace detail

// ---------------------------------------------------------------- CStatic

BOOL CStatic::Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    // The class name here and in the other Create methods has to be one that CreateControlWidget
    // recognises, because that name alone selects the widget.
    return CWnd::Create("STATIC", text, style, rect, parent, id);
}

void CStatic::SetIcon(UINT iconId) {
    if (auto* l = qobject_cast<QLabel*>(GetQWidget())) {
        // The window system's own icons (IDI_HAND .. IDI_ASTERISK) are the style's.
        static const std::pair<UINT, QStyle::StandardPixmap> system[] = {
            {32513, QStyle::SP_MessageBoxCritical},
            {32514, QStyle::SP_MessageBoxQuestion},
            {32515, QStyle::SP_MessageBoxWarning},
            {32516, QStyle::SP_MessageBoxInformation}};
        // A system icon is drawn at the style's message-box size and ends the search. Any other id
        // is loaded as an icon resource, and when that gives no picture the label keeps what it
        // shows.
        for (const auto& [id, standard] : system)
            if (id == iconId) {
                const int size = l->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, l);
                l->setPixmap(l->style()->standardIcon(standard, nullptr, l).pixmap(size, size));
                return;
            }
        QPixmap p = detail::LoadIconPixmap(iconId);
        if (!p.isNull())
            l->setPixmap(p);
    }
}

// ---------------------------------------------------------------- CEdit

BOOL CEdit::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("EDIT", "", style, rect, parent, id);
}

// Without a selection both values are the caret position; with one, start is the lower end
// whichever way it was made. In a multi-line edit a line break counts as one position. A missing
// widget gives 0, 0.
void CEdit::GetSel(int& start, int& end) const {
    start = end = 0;
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget())) {
        if (e->hasSelectedText()) {
            start = static_cast<int>(e->selectionStart());
            end = start + static_cast<int>(e->selectedText().size());
        } else {
            start = end = static_cast<int>(e->cursorPosition());
        }
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget())) {
        QTextCursor c = p->textCursor();
        start = static_cast<int>(c.selectionStart());
        end = static_cast<int>(c.selectionEnd());
    }
}

// A negative start removes the selection, and an end that is negative or too large means the end
// of the text, so SetSel(0, -1) selects everything.
void CEdit::SetSel(int start, int end, BOOL) {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget())) {
        int len = static_cast<int>(e->text().size());
        if (start < 0) {
            e->deselect();
            return;
        }
        if (end < 0 || end > len)
            end = len;
        e->setSelection(start, end - start);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget())) {
        QTextCursor c = p->textCursor();
        // The document's character count includes the closing paragraph mark, which is no position
        // in the text: "abc" counts 4, so len is 3.
        int len = static_cast<int>(p->document()->characterCount()) - 1;
        if (start < 0) {
            c.clearSelection();
            p->setTextCursor(c);
            return;
        }
        if (end < 0 || end > len)
            end = len;
        // The first call sets both anchor and caret, and the second moves only the caret. In the
        // other order the selection would collapse at start.
        c.setPosition(std::min(start, len));
        c.setPosition(end, QTextCursor::KeepAnchor);
        p->setTextCursor(c);
        p->ensureCursorVisible();
    }
}

// Both toolkit calls replace the selected text, or insert at the caret when nothing is selected.
void CEdit::ReplaceSel(const char* text, BOOL) {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        e->insert(Q(text));
    else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        p->insertPlainText(Q(text));
}

void CEdit::Clear() {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget())) {
        // QLineEdit::del() removes the character to the right of the caret when nothing is
        // selected, so the test keeps Clear from eating a character.
        if (e->hasSelectedText())
            e->del();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        p->textCursor().removeSelectedText();
}

void CEdit::Copy() {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        e->copy();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        p->copy();
}

void CEdit::Cut() {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        e->cut();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        p->cut();
}

void CEdit::Paste() {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        e->paste();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        p->paste();
}

// The result says whether there was something to undo. It is read before the undo, because undoing
// the last step would make the same question answer no.
BOOL CEdit::Undo() {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget())) {
        bool can = e->isUndoAvailable();
        e->undo();
        return can;
    }
    if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget())) {
        bool can = p->document()->isUndoAvailable();
        p->undo();
        return can;
    }
    return FALSE;
}

BOOL CEdit::CanUndo() const {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        return e->isUndoAvailable();
    if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        return p->document()->isUndoAvailable();
    return FALSE;
}

void CEdit::SetReadOnly(BOOL ro) {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        e->setReadOnly(ro);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        p->setReadOnly(ro);
}

// Zero or a negative number lifts the limit. The value is only stored here; the textEdited handler
// applies it to typing. Multi-line edits are left unchanged.
void CEdit::LimitText(int n) {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        e->setProperty("korvane_limit", n <= 0 ? 0 : n);
}

BOOL CEdit::GetModify() const {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        return e->isModified();
    if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        return p->document()->isModified();
    return FALSE;
}

void CEdit::SetModify(BOOL m) {
    if (auto* e = qobject_cast<QLineEdit*>(GetQWidget()))
        e->setModified(m);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        p->document()->setModified(m);
}

// Counts the paragraphs of a multi-line edit, so a long line that wraps on screen is still one. An
// empty text has one line, and a single-line edit always answers 1.
int CEdit::GetLineCount() const {
    if (auto* p = qobject_cast<QPlainTextEdit*>(GetQWidget()))
        return p->document()->blockCount();
    return 1;
}

int CEdit::GetWindowTextLength() const {
    return static_cast<int>(GetWindowText().size());
}

// ---------------------------------------------------------------- CButton

BOOL CButton::Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("BUTTON", text, style, rect, parent, id);
}

int CButton::GetCheck() const {
    return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK));
}
void CButton::SetCheck(int n) {
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(n));
}

BOOL CButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// The base version draws nothing and only clears the flag, which tells OnChildNotify that no
// derived class took over. An override must not call it, or its own drawing would count as not
// done.
void CButton::DrawItem(DRAWITEMSTRUCT*) {
    drawItemOverridden_ = false;
}

// The flag is raised before DrawItem and survives only if an override ran. FALSE leaves the
// drawing to the parent's own handler; TRUE ends it here.
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM)
        return FALSE;
    drawItemOverridden_ = true;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (!drawItemOverridden_)
        return FALSE; // the parent draws it
    *pResult = TRUE;
    return TRUE;
}

// Changes the type bits and the default mark of a push button, nothing else. The kind of widget
// was fixed on creation, so this does not turn a push button into a check box.
void CButton::SetButtonStyle(UINT style, BOOL) {
    ModifyStyle(BS_TYPEMASK, style & BS_TYPEMASK);
    if (auto* b = qobject_cast<QPushButton*>(GetQWidget()))
        b->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
}

UINT CButton::GetButtonStyle() const {
    return GetStyle() & BS_TYPEMASK;
}

// Goes the same way as a user's click: the clicked handler runs and the parent receives
// BN_CLICKED. Qt ignores the call on a disabled button.
void CButton::Click() {
    if (auto* b = qobject_cast<QAbstractButton*>(GetQWidget()))
        b->click();
}

// ---------------------------------------------------------------- CComboBox

BOOL CComboBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("COMBOBOX", "", style, rect, parent, id);
}

int CComboBox::AddString(const char* text) {
    QComboBox* c = Combo(this);
    if (!c)
        return CB_ERR;
    int index = (GetStyle() & CBS_SORT) ? SortedIndex(ComboItems(c), Q(text)) : c->count();
    QSignalBlocker block(c);
    // Qt selects the first entry put into an empty, non-editable box by itself. The earlier index
    // is read so that a box without a selection still has none afterwards. An existing selection
    // stays on its entry, even when the new one lands above it.
    int cur = c->currentIndex();
    c->insertItem(index, Q(text), QVariant::fromValue<qulonglong>(0));
    if (cur < 0 || c->count() == 1)
        c->setCurrentIndex(-1);
    return index;
}

// A negative index appends, and an index equal to the count is allowed and appends too. The place
// is taken as given, whether or not the box has CBS_SORT.
int CComboBox::InsertString(int index, const char* text) {
    QComboBox* c = Combo(this);
    if (!c || index > c->count())
        return CB_ERR;
    if (index < 0)
        index = c->count();
    QSignalBlocker block(c);
    int cur = c->currentIndex();
    c->insertItem(index, Q(text), QVariant::fromValue<qulonglong>(0));
    if (cur < 0)
        c->setCurrentIndex(-1);
    return index;
}

int CComboBox::DeleteString(int index) {
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count())
        return CB_ERR;
    QSignalBlocker block(c);
    c->removeItem(index);
    return c->count();
}

void CComboBox::ResetContent() {
    if (QComboBox* c = Combo(this)) {
        QSignalBlocker block(c);
        c->clear();
    }
}

int CComboBox::GetCount() const {
    QComboBox* c = Combo(this);
    return c ? c->count() : CB_ERR;
}
int CComboBox::GetCurSel() const {
    QComboBox* c = Combo(this);
    return c ? c->currentIndex() : CB_ERR;
}

// An index out of range clears the selection and returns CB_ERR, so after a call with -1 that
// result is the normal outcome and not a failure.
int CComboBox::SetCurSel(int index) {
    QComboBox* c = Combo(this);
    if (!c)
        return CB_ERR;
    QSignalBlocker block(c);
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
}

int CComboBox::GetLBText(int index, std::string& text) const {
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count())
        return CB_ERR;
    text = S(c->itemText(index));
    return static_cast<int>(text.size());
}

std::string CComboBox::GetLBText(int index) const {
    std::string t;
    GetLBText(index, t);
    return t;
}

int CComboBox::GetLBTextLen(int index) const {
    std::string t;
    return GetLBText(index, t);
}

// The error comes back as CB_ERR cast to an unsigned value, so an entry that stores the same
// number cannot be told from a bad index. Entries without data of their own hold 0.
uintptr_t CComboBox::GetItemData(int index) const {
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count())
        return static_cast<uintptr_t>(CB_ERR);
    return static_cast<uintptr_t>(c->itemData(index).toULongLong());
}

int CComboBox::SetItemData(int index, uintptr_t data) {
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count())
        return CB_ERR;
    c->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

// Compares whole texts without regard to case. The search begins after start and ends with start
// itself: with 3 entries and start 1 the order is 2, 0, 1. A negative start begins at 0. An empty
// box skips the loop, so the remainder by n is not taken with n = 0.
int CComboBox::FindStringExact(int start, const char* text) const {
    QComboBox* c = Combo(this);
    if (!c)
        return CB_ERR;
    QString t = Q(text);
    int n = c->count();
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n; // the search starts after start and wraps
        if (start < 0)
            i = k - 1;
        if (QString::compare(c->itemText(i), t, Qt::CaseInsensitive) == 0)
            return i;
    }
    return CB_ERR;
}

// Accepts the first entry that begins with the text, in the same order as FindStringExact. An
// empty text matches the first entry examined.
int CComboBox::FindString(int start, const char* text) const {
    QComboBox* c = Combo(this);
    if (!c)
        return CB_ERR;
    QString t = Q(text);
    int n = c->count();
    for (int k = 1; k <= n; ++k) {
        int i = start < 0 ? k - 1 : (start + k) % n;
        if (c->itemText(i).startsWith(t, Qt::CaseInsensitive))
            return i;
    }
    return CB_ERR;
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
    QComboBox* c = Combo(this);
    if (!c)
        return;
    if (bShowIt)
        c->showPopup();
    else
        c->hidePopup();
}

BOOL CComboBox::GetDroppedState() const {
    QComboBox* c = Combo(this);
    return c && c->view() && c->view()->isVisible() ? TRUE : FALSE;
}

// Selects the first entry that begins with the text. When none does, the current selection stays
// as it was and CB_ERR is returned.
int CComboBox::SelectString(int start, const char* text) {
    int i = FindString(start, text);
    if (i != CB_ERR)
        SetCurSel(i);
    return i;
}

namespace {

// The default look of an owner-drawn item, shared by combo and list boxes. The background is
// filled first and the text mode set to transparent, so the letters do not bring a background of
// their own. The colours are fixed and do not follow the theme.
void DrawItemText(DRAWITEMSTRUCT* dis, const std::string& text) {
    if (!dis->pDC)
        return;
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dis->pDC->FillSolidRect(dis->rcItem, selected ? RGB(0, 120, 215) : RGB(255, 255, 255));
    dis->pDC->SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    dis->pDC->SetBkMode(TRANSPARENT);
    dis->pDC->DrawText(text, dis->rcItem, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

} // namespace

void CComboBox::DrawItem(DRAWITEMSTRUCT* dis) {
    DrawItemText(dis, GetLBText(static_cast<int>(dis->itemID)));
}
void CComboBox::MeasureItem(MEASUREITEMSTRUCT*) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_DRAWITEM)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    else if (message == WM_MEASUREITEM)
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    else
        return FALSE;
    *pResult = TRUE;
    return TRUE;
}

// ---------------------------------------------------------------- CListBox

void CListBox::DrawItem(DRAWITEMSTRUCT* dis) {
    std::string t;
    // An item number out of range leaves t empty, so only the background is painted.
    GetText(static_cast<int>(dis->itemID), t);
    DrawItemText(dis, t);
}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}

BOOL CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_DRAWITEM)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    else if (message == WM_MEASUREITEM)
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    else
        return FALSE;
    *pResult = TRUE;
    return TRUE;
}

BOOL CListBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("LISTBOX", "", style, rect, parent, id);
}

int CListBox::AddString(const char* text) {
    QListWidget* l = List(this);
    if (!l)
        return LB_ERR;
    int index = (GetStyle() & LBS_SORT) ? SortedIndex(ListItems(l), Q(text)) : l->count();
    QSignalBlocker block(l);
    auto* item = new QListWidgetItem(Q(text));
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    l->insertItem(index, item);
    return index;
}

int CListBox::InsertString(int index, const char* text) {
    QListWidget* l = List(this);
    if (!l || index > l->count())
        return LB_ERR;
    if (index < 0)
        index = l->count();
    QSignalBlocker block(l);
    auto* item = new QListWidgetItem(Q(text));
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    l->insertItem(index, item);
    return index;
}

int CListBox::DeleteString(int index) {
    QListWidget* l = List(this);
    if (!l || index < 0 || index >= l->count())
        return LB_ERR;
    QSignalBlocker block(l);
    // takeItem removes the row but does not destroy the item; it hands ownership to the caller,
    // hence the delete.
    delete l->takeItem(index);
    return l->count();
}

void CListBox::ResetContent() {
    if (QListWidget* l = List(this)) {
        QSignalBlocker block(l);
        l->clear();
    }
}

int CListBox::GetCount() const {
    QListWidget* l = List(this);
    return l ? l->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
    QListWidget* l = List(this);
    if (!l)
        return LB_ERR;
    // The selection is asked for, not the current row, because SetCurSel(-1) clears the selection
    // but leaves Qt's current row in place. In the multiple-selection modes the result is the
    // current row, whether it is selected or not.
    if (l->selectionMode() == QAbstractItemView::SingleSelection) {
        auto sel = l->selectedItems();
        return sel.isEmpty() ? LB_ERR : l->row(sel.front());
    }
    return l->currentRow();
}

// A negative or too large index clears the selection and still returns LB_ERR, so that result does
// not mean nothing changed. Signals are blocked, so the parent gets no LBN_SELCHANGE.
int CListBox::SetCurSel(int index) {
    QListWidget* l = List(this);
    if (!l)
        return LB_ERR;
    QSignalBlocker block(l);
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        return index < 0 ? LB_ERR : LB_ERR;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}

int CListBox::GetText(int index, std::string& text) const {
    QListWidget* l = List(this);
    if (!l || index < 0 || index >= l->count())
        return LB_ERR;
    text = S(l->item(index)->text());
    return static_cast<int>(text.size());
}

uintptr_t CListBox::GetItemData(int index) const {
    QListWidget* l = List(this);
    if (!l || index < 0 || index >= l->count())
        return static_cast<uintptr_t>(LB_ERR);
    return static_cast<uintptr_t>(l->item(index)->data(Qt::UserRole).toULongLong());
}

int CListBox::SetItemData(int index, uintptr_t data) {
    QListWidget* l = List(this);
    if (!l || index < 0 || index >= l->count())
        return LB_ERR;
    l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

int CListBox::FindStringExact(int start, const char* text) const {
    QListWidget* l = List(this);
    if (!l)
        return LB_ERR;
    QString t = Q(text);
    int n = l->count();
    for (int k = 1; k <= n; ++k) {
        int i = start < 0 ? k - 1 : (start + k) % n;
        if (QString::compare(l->item(i)->text(), t, Qt::CaseInsensitive) == 0)
            return i;
    }
    return LB_ERR;
}

int CListBox::GetSel(int index) const {
    QListWidget* l = List(this);
    if (!l || index < 0 || index >= l->count())
        return LB_ERR;
    return l->item(index)->isSelected() ? 1 : 0;
}

// The index -1 applies bSelect to the whole list. Signals stay blocked throughout, so not even a
// change of many items notifies the parent.
int CListBox::SetSel(int index, BOOL bSelect) {
    QListWidget* l = List(this);
    if (!l)
        return LB_ERR;
    QSignalBlocker block(l);
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(bSelect);
        return 0;
    }
    if (index < 0 || index >= l->count())
        return LB_ERR;
    l->item(index)->setSelected(bSelect);
    return 0;
}

int CListBox::GetSelCount() const {
    QListWidget* l = List(this);
    return l ? static_cast<int>(l->selectedItems().size()) : LB_ERR;
}

// Writes the selected indices in ascending order and stops at maxItems, so items needs room for
// that many. The result is the number written, which can be less than GetSelCount.
int CListBox::GetSelItems(int maxItems, int* items) const {
    QListWidget* l = List(this);
    if (!l)
        return LB_ERR;
    int n = 0;
    for (int i = 0; i < l->count() && n < maxItems; ++i)
        if (l->item(i)->isSelected())
            items[n++] = i;
    return n;
}

// The rectangle is relative to the viewport and moves with scrolling, so a scrolled-off item can
// have negative coordinates. Right and bottom lie one past the last pixel.
int CListBox::GetItemRect(int index, CRect* rect) const {
    QListWidget* l = List(this);
    if (!l || !rect || index < 0 || index >= l->count())
        return LB_ERR;
    const QRect r = l->visualItemRect(l->item(index));
    *rect = CRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return 0;
}

int CListBox::GetItemHeight(int index) const {
    QListWidget* l = List(this);
    if (!l)
        return LB_ERR;
    if (index >= 0 && index < l->count())
        return std::max(l->visualItemRect(l->item(index)).height(), 1);
    // With no such row to measure, as in an empty box, the height is estimated from the font, so
    // callers can still divide by the result.
    return std::max(l->fontMetrics().height() + 2, 1);
}

// Looks up the item under a point just inside the upper left corner of the viewport. An empty list
// or no hit gives 0.
int CListBox::GetTopIndex() const {
    QListWidget* l = List(this);
    if (!l || l->count() == 0)
        return 0;
    const QModelIndex top = l->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

int CListBox::SetTopIndex(int index) {
    QListWidget* l = List(this);
    if (!l || index < 0 || index >= l->count())
        return LB_ERR;
    // One step of the scroll bar is one line (the list scrolls per item).
    l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The scroll bar limits the value to its own range, so near the end of the list the item
    // becomes visible but need not reach the top.
    l->verticalScrollBar()->setValue(index);
    return 0;
}

void CListBox::GetItemAreaRect(CRect* rect) const {
    QListWidget* l = List(this);
    if (!l || !rect)
        return;
    const QSize s = l->viewport()->size();
    *rect = CRect{0, 0, s.width(), s.height()};
}

// "outside" starts as TRUE and turns FALSE only on a direct hit, so it is set on every path. With
// 3 lines of 16 pixels in a taller box, a point at y = 80 meets no line and gives index 2 with
// outside still TRUE. An empty list gives -1.
int CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
    QListWidget* l = List(this);
    outside = TRUE;
    if (!l || l->count() == 0)
        return -1;
    const QModelIndex at = l->indexAt(QPoint(point.x, point.y));
    if (at.isValid()) {
        outside = FALSE;
        return at.row();
    }
    // Nearest line by height: above the first shown line, the top line; below, the last.
    const int top = GetTopIndex();
    if (point.y < 0)
        return top;
    for (int i = top; i < l->count(); ++i) {
        const QRect r = l->visualItemRect(l->item(i));
        if (point.y < r.top() + r.height())
            return i;
    }
    return l->count() - 1;
}

// Ignores the nearest-line answer of ItemFromPoint, so a point below the last line leaves the
// selection alone. As it goes through SetCurSel, the parent is not notified.
void CListBox::SelectAtPoint(CPoint point) {
    BOOL outside = TRUE;
    const int index = ItemFromPoint(point, outside);
    if (index >= 0 && !outside)
        SetCurSel(index);
}

// ---------------------------------------------------------------- CSpinButtonCtrl

BOOL CSpinButtonCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("msctls_updown32", "", style, rect, parent, id);
}

// Lower may be greater than upper; that is how a reversed range is given. The position is not
// adjusted here but the next time SetPos or Step sets it.
void CSpinButtonCtrl::SetRange(int lower, int upper) {
    if (auto* s = dynamic_cast<SpinWidget*>(GetQWidget())) {
        s->lower = lower;
        s->upper = upper;
    }
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    if (auto* s = dynamic_cast<SpinWidget*>(GetQWidget())) {
        lower = s->lower;
        upper = s->upper;
    }
}

int CSpinButtonCtrl::SetPos(int pos) {
    auto* s = dynamic_cast<SpinWidget*>(GetQWidget());
    if (!s)
        return 0;
    int old = s->pos;
    // std::clamp needs its bounds in ascending order, and the range may be reversed, so they are
    // sorted first. With the default range of 100..0, SetPos(150) stores 100.
    s->pos = std::clamp(pos, std::min(s->lower, s->upper), std::max(s->lower, s->upper));
    return old;
}

int CSpinButtonCtrl::GetPos() const {
    auto* s = dynamic_cast<SpinWidget*>(GetQWidget());
    return s ? s->pos : 0;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    auto* s = dynamic_cast<SpinWidget*>(GetQWidget());
    if (!s)
        return nullptr;
    CWnd* old = s->buddy;
    s->buddy = buddy;
    return old;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    auto* s = dynamic_cast<SpinWidget*>(GetQWidget());
    return s ? s->buddy : nullptr;
}

BOOL CSpinButtonCtrl::SetAccel(int count, const UDACCEL* accel) {
    return count >= 0 && (count == 0 || accel);
}

// One click of an arrow, +1 for up and -1 for down. The parent is asked first through
// UDN_DELTAPOS, then the position is moved, and WM_VSCROLL reports the result, even when the end
// of the range kept it unchanged.
void CSpinButtonCtrl::Step(int direction) {
    auto* s = dynamic_cast<SpinWidget*>(GetQWidget());
    if (!s)
        return;
    // The up arrow moves towards "upper" (a range of 100..0 counts down on "up").
    int delta = s->upper >= s->lower ? direction : -direction;
    NMUPDOWN nm{};
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = s->pos;
    nm.iDelta = delta;
    HWND self = m_hWnd;
    // The handler may destroy this control. The handle was copied beforehand, and IsWindow is
    // asked before "s" or any member is touched again.
    if (detail::NotifyParentNm(this, &nm.hdr) != 0 || !IsWindow(self))
        return; // refused
    int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
    // Uses the delta from the structure, not the local one, so a handler can change the step. At
    // position 50 in 0..100, a handler that sets iDelta to 10 moves it to 60.
    s->pos = std::clamp(s->pos + nm.iDelta, lo, hi);
    // The position travels in the high word of wParam, which holds 16 bits. A parent that works
    // with larger values should ask GetPos.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<unsigned>(s->pos)),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

// ---------------------------------------------------------------- CProgressCtrl

BOOL CProgressCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("msctls_progress32", "", style, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    if (auto* p = qobject_cast<QProgressBar*>(GetQWidget()))
        p->setRange(lower, upper);
}

int CProgressCtrl::SetPos(int pos) {
    auto* p = qobject_cast<QProgressBar*>(GetQWidget());
    if (!p)
        return 0;
    // A QProgressBar that has been reset holds a value one below its minimum. That is reported as
    // the minimum, as GetPos does.
    int old = p->value() < p->minimum() ? p->minimum() : p->value();
    p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const {
    auto* p = qobject_cast<QProgressBar*>(GetQWidget());
    return p ? std::max(p->value(), p->minimum()) : 0;
}

int CProgressCtrl::SetStep(int step) {
    auto* p = qobject_cast<QProgressBar*>(GetQWidget());
    if (!p)
        return 0;
    // The step is kept as a property of the widget. Until SetStep is first called there is none,
    // and 10 applies, here and in StepIt.
    int old = p->property("korvane_step").isValid() ? p->property("korvane_step").toInt() : 10;
    p->setProperty("korvane_step", step);
    return old;
}

int CProgressCtrl::StepIt() {
    auto* p = qobject_cast<QProgressBar*>(GetQWidget());
    if (!p)
        return 0;
    int step = p->property("korvane_step").isValid() ? p->property("korvane_step").toInt() : 10;
    int old = GetPos();
    int next = old + step;
    // The window system wraps a step past the end back to the start.
    if (next > p->maximum())
        next = p->minimum() + (next - p->maximum());
    p->setValue(std::clamp(next, p->minimum(), p->maximum()));
    return old;
}

// Stops at the ends of the range through SetPos, where StepIt would wrap, and returns the position
// before the move.
int CProgressCtrl::OffsetPos(int delta) {
    return SetPos(GetPos() + delta);
}

// ---------------------------------------------------------------- CTabCtrl

BOOL CTabCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SysTabControl32", "", style, rect, parent, id);
}

BOOL CTabCtrl::InsertItem(int index, const char* text) {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t)
        return FALSE;
    // Adding the first tab makes it current, which raises currentChanged. The flag keeps that from
    // the parent, while the handler still records the new index; a signal blocker would hide the
    // change from the handler as well.
    t->setProperty("korvane_silent", true);
    t->insertTab(index, Q(text));
    t->setProperty("korvane_silent", false);
    return TRUE;
}

BOOL CTabCtrl::DeleteItem(int index) {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t || index < 0 || index >= t->count())
        return FALSE;
    t->setProperty("korvane_silent", true);
    t->removeTab(index);
    t->setProperty("korvane_silent", false);
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t)
        return FALSE;
    t->setProperty("korvane_silent", true);
    // Qt moves the current tab as tabs are removed, possibly several times, so the flag stays up
    // for the whole loop.
    while (t->count())
        t->removeTab(0);
    t->setProperty("korvane_silent", false);
    return TRUE;
}

int CTabCtrl::GetItemCount() const {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    return t ? t->count() : 0;
}
int CTabCtrl::GetCurSel() const {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    return t ? t->currentIndex() : -1;
}

// Returns the index that was current before, or -1 for a bad index, in which case the bar stays as
// it is. Neither TCN_SELCHANGING nor TCN_SELCHANGE is sent, so the caller has to switch the page
// itself.
int CTabCtrl::SetCurSel(int index) {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t || index < 0 || index >= t->count())
        return -1;
    int old = t->currentIndex();
    t->setProperty("korvane_silent", true);
    t->setCurrentIndex(index);
    t->setProperty("korvane_silent", false);
    return old;
}

std::string CTabCtrl::GetItemText(int index) const {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    return t && index >= 0 && index < t->count() ? S(t->tabText(index)) : std::string();
}

DWORD CTabCtrl::GetItemState(int nItem, DWORD dwMask) const {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t || nItem < 0 || nItem >= t->count())
        return 0;
    return static_cast<DWORD>(t->tabData(nItem).toUInt()) & dwMask;
}

// Replaces only the bits named in dwMask. A state of 5 with mask 1 and new state 0 becomes (5 &
// ~1) | 0 = 4. The bits live in the tab's data, which reads as 0 until first set, and the repaint
// lets owner drawing show them.
BOOL CTabCtrl::SetItemState(int nItem, DWORD dwMask, DWORD dwState) {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t || nItem < 0 || nItem >= t->count())
        return FALSE;
    const DWORD state =
        (static_cast<DWORD>(t->tabData(nItem).toUInt()) & ~dwMask) | (dwState & dwMask);
    t->setTabData(nItem, QVariant(static_cast<unsigned>(state)));
    t->update();
    return TRUE;
}

BOOL CTabCtrl::GetItemRect(int nItem, CRect* rect) const {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t || !rect || nItem < 0 || nItem >= t->count())
        return FALSE;
    const QRect r = t->tabRect(nItem);
    *rect = CRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

int CTabCtrl::HitTest(TCHITTESTINFO* info) const {
    auto* t = qobject_cast<QTabBar*>(GetQWidget());
    if (!t || !info)
        return -1;
    const int at = t->tabAt(QPoint(info->pt.x, info->pt.y));
    info->flags = at >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
    return at;
}

// Draws nothing. With TCS_OWNERDRAWFIXED the tab bar has painted only the bare shapes by then, so
// a derived class has to draw the labels itself.
void CTabCtrl::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

// ---------------------------------------------------------------- CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD) {
    parent_ = parent;
    return parent != nullptr;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, const char* text) {
    if (!wnd || !wnd->GetQWidget())
        return FALSE;
    // The text is kept apart from the tooltip Qt shows, so that Activate can take the tooltip away
    // and later bring the same text back. Adding the same window again replaces its text, which is
    // what UpdateTipText relies on.
    wnd->GetQWidget()->setProperty("korvane_tip", Q(text));
    wnd->GetQWidget()->setToolTip(active_ ? Q(text) : QString());
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* wnd) {
    AddTool(wnd, text);
}

void CToolTipCtrl::DelTool(CWnd* wnd) {
    if (!wnd || !wnd->GetQWidget())
        return;
    // Setting an invalid QVariant removes a dynamic property, so a later Activate passes over this
    // widget.
    wnd->GetQWidget()->setProperty("korvane_tip", QVariant());
    wnd->GetQWidget()->setToolTip(QString());
}

// Applies the stored texts to every widget below the parent at any depth. The parent's own widget,
// and tools that lie outside it, are not reached.
void CToolTipCtrl::Activate(BOOL bActivate) {
    active_ = bActivate != 0;
    if (!parent_ || !parent_->GetQWidget())
        return;
    for (QWidget* w : parent_->GetQWidget()->findChildren<QWidget*>()) {
        QVariant tip = w->property("korvane_tip");
        if (tip.isValid())
            w->setToolTip(active_ ? tip.toString() : QString());
    }
}

std::string CToolTipCtrl::GetText(CWnd* wnd) const {
    if (!wnd || !wnd->GetQWidget())
        return {};
    return S(wnd->GetQWidget()->property("korvane_tip").toString());
}

} // namespace platform::ui

#include "platform/ui/Dialog.h"

#include <QFontInfo>
#include <QFontMetrics>

namespace platform::ui {

void SetTextLook(CWnd* control, COLORREF colour, bool underline) {
    QWidget* w = control ? control->GetQWidget() : nullptr;
    if (!w)
        return;
    QPalette p = w->palette();
    // Sets only the WindowText role, the one labels draw their text with. The rest of the palette
    // stays as it was.
    p.setColor(QPalette::WindowText,
               QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    w->setPalette(p);
    QFont f = w->font();
    f.setUnderline(underline);
    w->setFont(f);
}

// The full height of a line in the widget's font, ascent plus descent. Without a widget a fixed 13
// is returned, so that layout arithmetic still has a usable number.
int GetDialogFontPixelHeight(const CWnd* wnd) {
    if (!wnd || !wnd->GetQWidget())
        return 13;
    return QFontMetrics(wnd->GetQWidget()->font()).height();
}

int GetAverageCharWidth(const CWnd* wnd) {
    if (!wnd || !wnd->GetQWidget())
        return 7;
    return std::max(1, QFontMetrics(wnd->GetQWidget()->font()).averageCharWidth());
}

// Gives a child control a font whose line is pixelHeight high. An empty face keeps the present
// family, and a missing control is ignored.
void SetItemFont(CWnd* parent, int id, const std::string& face, int pixelHeight, bool bold) {
    CWnd* c = parent ? parent->GetDlgItem(id) : nullptr;
    if (!c || !c->GetQWidget())
        return;
    QFont f = c->GetQWidget()->font();
    // The family has to be set before measuring, because the ratio of line height to font size
    // differs from one font to another.
    if (!face.empty())
        f.setFamily(Q(MapFontFace(face)));
    // The height is the character cell; the toolkit sizes fonts by their em height.
    QFontMetrics m(f);
    int cell = std::max(m.height(), 1);
    int px =
        f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(std::lround(QFontInfo(f).pixelSize()));
    // Scales the size by wanted height over present line height: 12 pixels with a line of 15 and a
    // wanted height of 20 gives 12 * 20 / 15 = 16. Rounding can leave the result slightly off
    // pixelHeight.
    f.setPixelSize(
        std::max(1, static_cast<int>(std::lround(static_cast<double>(px) * pixelHeight / cell))));
    f.setBold(bold);
    c->GetQWidget()->setFont(f);
}

// Names the family the system actually uses, which can differ from the one asked for when that
// font is not installed.
std::string GetItemFontFace(const CWnd* control) {
    return control && control->GetQWidget() ? S(QFontInfo(control->GetQWidget()->font()).family())
                                            : std::string();
}

int GetItemFontPixelHeight(const CWnd* control) {
    return control && control->GetQWidget() ? QFontMetrics(control->GetQWidget()->font()).height()
                                            : 0;
}

bool IsItemFontBold(const CWnd* control) {
    return control && control->GetQWidget() && control->GetQWidget()->font().bold();
}

} // namespace platform::ui

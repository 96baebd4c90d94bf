/*
 * Builds a row or column of QToolButtons from a list of command ids, where 0 stands for a
 * separator. Changes to the ids, image source or size go through Rebuild, which makes the buttons
 * anew and then has the docking frame lay out its bars; the frame's size question is answered by
 * CalcFixedLayout. A click goes through PressButton to the owner as WM_COMMAND, and the idle
 * message takes the opposite way, fetching enabled and checked states from the owner. Buttons are
 * found again by an index property, which is their place in the id list.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Internals.h"
#include "platform/ui/Resource.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

#include <cstring>
#include <map>
#include <mutex>

namespace platform::ui {

using detail::Q;

namespace {

std::mutex g_toolBarMutex;
std::map<UINT, ToolBarResource>& ToolBarResources() {
    static std::map<UINT, ToolBarResource> table;
    return table;
}

QToolButton* ButtonAt(const CWnd* bar, int index) {
    QWidget* w = bar->GetQWidget();
    if (!w)
        return nullptr;
    auto buttons = w->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    // The index counts separators as well: ids 10, 0, 20 give buttons with the indexes 0 and 2.
    // Index -1, which CommandToIndex gives for an unknown command, matches no button, so callers
    // get null.
    for (QToolButton* b : buttons)
        if (b->property("korvane_index").toInt() == index)
            return b;
    return nullptr;
}

// The bar's buttons by index in one walk, as ButtonAt finds each; guarded, as an update may
// rebuild the bar.
std::vector<QPointer<QToolButton>> ButtonsByIndex(const CWnd* bar, size_t count) {
    // Separators and missing buttons stay null in the result, so its positions match those of the
    // id list.
    std::vector<QPointer<QToolButton>> buttons(count);
    if (QWidget* w = bar->GetQWidget())
        for (QToolButton* b :
             w->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            const int index = b->property("korvane_index").toInt();
            if (index >= 0 && static_cast<size_t>(index) < count &&
                !buttons[static_cast<size_t>(index)])
                buttons[static_cast<size_t>(index)] = b;
        }
    return buttons;
}

// The state a button takes from the command routing.
class ToolCmdUI : public CCmdUI {
public:
    // Must be set before DoUpdate, as the overrides use it without a check.
    QToolButton* button = nullptr;
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        button->setEnabled(on != 0);
    }
    void SetCheck(int check) override {
        // Qt ignores setChecked on a button that is not checkable, so this comes first.
        button->setCheckable(true);
        button->setChecked(check != 0);
    }
    void SetText(const char*) override {}
};

// The image of a command cut from the resource's strip, grey made transparent.
QPixmap CommandImage(UINT resourceId, UINT command, bool large) {
    const ToolBarResource* res = FindToolBarResource(resourceId);
    if (!res || command == 0)
        return {};
    int index = 0;
    bool found = false;
    // Separators have no picture in the strip and are not counted: with ids 10, 0, 20 the command
    // 20 has image 1.
    for (UINT id : res->ids) {
        if (id == 0)
            continue;
        if (id == command) {
            found = true;
            break;
        }
        ++index;
    }
    if (!found)
        return {};
    QImage strip = detail::LoadBitmapImage(large ? res->largeBitmap : res->smallBitmap);
    const int w = large ? CToolBar::LargeImageWidth : CToolBar::SmallImageWidth;
    const int h = large ? CToolBar::LargeImageHeight : CToolBar::SmallImageHeight;
    // A strip too short for the whole image gives a null pixmap, and Rebuild then shows text
    // instead.
    if (strip.isNull() || (index + 1) * w > strip.width())
        return {};
    // The 32-bit format has an alpha channel, so writing pixel value 0 below makes the pixel fully
    // transparent.
    QImage image = strip.copy(index * w, 0, w, h).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0)
                image.setPixel(x, y, 0);
    return QPixmap::fromImage(image);
}

// Image `index` of a bitmap strip, the face colours made transparent (the strip's own
// light grey and the system's button face, which servers map their grey to); scaled for
// large buttons.
QPixmap StripImage(const QImage& strip, int index, bool large) {
    const int w = CToolBar::SmallImageWidth, h = CToolBar::SmallImageHeight;
    if (index < 0 || (index + 1) * w > strip.width() || strip.height() < h)
        return {};
    QImage image = strip.copy(index * w, 0, w, h).convertToFormat(QImage::Format_ARGB32);
    const QRgb face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    // A COLORREF has red in its lowest byte and QRgb has blue there, so the bytes are swapped:
    // 0x00112233 becomes 0x332211 once the alpha is masked off.
    const QRgb faceRgb = qRgb(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            if (c == 0xC0C0C0 || c == (faceRgb & 0xFFFFFF))
                image.setPixel(x, y, 0);
        }
    // Scaled after the grey is removed, because smoothing would mix the grey into its neighbours
    // and the exact comparison above would miss those pixels.
    if (large)
        image = image.scaled(CToolBar::LargeImageWidth, CToolBar::LargeImageHeight,
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

// Tooltips and fly-by prompts of the buttons, asked when the pointer is there.
class ButtonWatch : public QObject {
public:
    ButtonWatch(HWND bar, UINT command, QObject* parent)
        : QObject(parent), bar_(bar), command_(command) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The bar is looked up by its handle at each event, so no pointer to it is kept that could
        // outlive it.
        auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandle(bar_));
        if (!bar)
            return false;
        if (e->type() == QEvent::ToolTip) {
            if (!bar->IsToolTipsEnabled())
                return true;
            std::string tip = bar->GetToolTipText(command_);
            if (!tip.empty())
                QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), Q(tip),
                                   static_cast<QWidget*>(o));
            // Answering true even without a text stops Qt from handling the tooltip event itself;
            // the enter and leave events below go on to the button.
            return true;
        }
        if ((bar->GetBarStyle() & CBRS_FLYBY) &&
            (e->type() == QEvent::Enter || e->type() == QEvent::Leave)) {
            if (CFrameWnd* frame = bar->GetDockingFrame())
                frame->SetMessageText(e->type() == QEvent::Enter ? command_ : AFX_IDS_IDLEMESSAGE);
        }
        return false;
    }

private:
    HWND bar_;
    UINT command_;
};

} // namespace

void RegisterToolBarResource(UINT id, const ToolBarResource& resource) {
    std::lock_guard lock(g_toolBarMutex);
    ToolBarResources()[id] = resource;
}

const ToolBarResource* FindToolBarResource(UINT id) {
    // The lock covers the lookup only. The returned pointer stays usable when other ids are
    // registered later, because std::map does not move its entries.
    std::lock_guard lock(g_toolBarMutex);
    auto it = ToolBarResources().find(id);
    return it == ToolBarResources().end() ? nullptr : &it->second;
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    // The bar styles live apart from the window style, as the frame reads them.
    constexpr DWORD kBarStyles = 0x0040FFFF;
    // The bits within the mask become the bar style and are taken out of the window style:
    // 0x50400010 splits into 0x00400010 for the bar and 0x50000000 for the window.
    SetBarStyle(style & kBarStyles);
    if (!CWnd::CreateEx(0, nullptr, "", (style & ~kBarStyles) | WS_CHILD, CRect{0, 0, 400, 28},
                        parent, id))
        return FALSE;
    auto* layout = new QHBoxLayout(GetQWidget());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    // This stretch must remain the last item of the layout: Rebuild inserts before it and keeps it
    // when clearing the rest.
    layout->addStretch(1);
    tips_ = (style & CBRS_TOOLTIPS) != 0;
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT resourceId) {
    const ToolBarResource* res = FindToolBarResource(resourceId);
    if (!res)
        return FALSE;
    // Set before SetButtons, whose rebuild already looks for the images under this id.
    images_ = resourceId;
    std::vector<UINT> ids = res->ids;
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

BOOL CToolBar::SetImageSource(UINT resourceId) {
    if (!FindToolBarResource(resourceId))
        return FALSE;
    images_ = resourceId;
    Rebuild();
    return TRUE;
}

BOOL CToolBar::SetBitmap(gdi::HBITMAP bitmap) {
    const gdi::CBitmap* source = gdi::CBitmap::FromHandle(bitmap);
    if (!source)
        return FALSE;
    const std::vector<uint8_t> png = source->ToPng();
    auto strip = std::make_shared<QImage>();
    if (png.empty() || !strip->loadFromData(png.data(), static_cast<int>(png.size())))
        return FALSE;
    // The old strip is replaced only after the new one has loaded, so a failed call leaves the bar
    // as it was. The image is a decoded copy and does not depend on the caller's bitmap.
    strip_ = std::move(strip);
    Rebuild();
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    // The bar needs its window first. A count of 0 is accepted even with null ids and empties the
    // bar.
    if (!GetQWidget() || count < 0 || (count > 0 && !ids))
        return FALSE;
    ids_.assign(ids, ids + count);
    Rebuild();
    return TRUE;
}

void CToolBar::Rebuild() {
    QWidget* w = GetQWidget();
    if (!w)
        return;
    // Deleting a widget also takes it out of its layout, so the loop after this one meets only
    // spacers. The event filter and the click connection go with each button.
    for (QToolButton* b : w->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        delete b;
    auto* layout = static_cast<QHBoxLayout*>(w->layout());
    while (layout->count() > 1)
        delete layout->takeAt(0); // separators; the stretch stays last
    const CSize image = GetImageSize();
    const CSize button = GetButtonSize();
    int imageIndex = 0; // the strip's image of the next button
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == 0) {
            layout->insertSpacing(layout->count() - 1, 6);
            continue;
        }
        auto* b = new QToolButton(w);
        b->setProperty("korvane_index", static_cast<int>(i));
        b->setAutoRaise(true);
        b->setFixedSize(button.cx, button.cy);
        // A strip given by SetBitmap wins over the image resource and is used up in button order,
        // one image for each id that is not 0. The resource's images are found by command instead.
        QPixmap pixmap = strip_ ? StripImage(*strip_, imageIndex++, large_)
                                : CommandImage(images_, ids_[i], large_);
        if (!pixmap.isNull()) {
            b->setIcon(QIcon(pixmap));
            b->setIconSize(QSize(image.cx, image.cy));
            b->setProperty("korvane_image", true);
        } else {
            // A button without an image shows the command's short name (the tip of its
            // "prompt\ntip" string, else the prompt), as wide as the text needs.
            std::string text;
            if (LoadString(ids_[i], text)) {
                const size_t nl = text.find('\n');
                // "Open a file\nOpen" gives "Open", while "Open a file\n" has nothing after the
                // break and gives "Open a file".
                text = nl == std::string::npos       ? text
                       : text.substr(nl + 1).empty() ? text.substr(0, nl)
                                                     : text.substr(nl + 1);
            }
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setText(Q(text));
            FitText(b, button);
        }
        layout->insertWidget(layout->count() - 1, b);
        UINT cmd = ids_[i];
        HWND self = m_hWnd;
        b->installEventFilter(new ButtonWatch(self, cmd, b));
        // The slot keeps the handle and the command, not this, and finds the bar again when the
        // click comes.
        QObject::connect(b, &QToolButton::clicked, b, [self, cmd] {
            if (auto* bar = static_cast<CToolBar*>(CWnd::FromHandle(self)))
                bar->PressButton(cmd);
        });
    }
    // Applied at once instead of at the next event-loop pass, so the new buttons are in place
    // before the frame lays out its bars.
    layout->activate();
    Relayout();
}

void CToolBar::FitText(QToolButton* b, CSize button) {
    // With a standard width of 24, a size hint of 40 gives 44, and a hint of 15 gives 19 and so
    // stays at 24.
    const int width =
        b->text().isEmpty() ? button.cx : std::max(button.cx, b->sizeHint().width() + 4);
    b->setFixedSize(width, button.cy);
}

void CToolBar::Relayout() {
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
}

CSize CToolBar::GetImageSize() const {
    return large_ ? CSize{LargeImageWidth, LargeImageHeight}
                  : CSize{SmallImageWidth, SmallImageHeight};
}

CSize CToolBar::GetButtonSize() const {
    CSize i = GetImageSize();
    return CSize{i.cx + ButtonMargin, i.cy + ButtonMargin};
}

void CToolBar::SetLargeButtons(BOOL bLarge) {
    if (large_ == (bLarge != 0))
        return;
    large_ = bLarge != 0;
    // The buttons keep their enabled and checked states through the rebuild.
    std::vector<std::pair<bool, bool>> states;
    // Read before Rebuild deletes the buttons. Separators get a filler entry so that the states
    // keep the indexes of the id list, which the rebuild does not change.
    for (QToolButton* b : ButtonsByIndex(this, ids_.size()))
        states.emplace_back(b ? b->isEnabled() : true, b ? b->isChecked() : false);
    Rebuild();
    const std::vector<QPointer<QToolButton>> rebuilt = ButtonsByIndex(this, ids_.size());
    for (size_t i = 0; i < ids_.size(); ++i)
        if (QToolButton* b = rebuilt[i]) {
            b->setEnabled(states[i].first);
            if (states[i].second) {
                b->setCheckable(true);
                b->setChecked(true);
            }
        }
}

void CToolBar::EnableToolTips(BOOL bEnable) {
    tips_ = bEnable != 0;
}

std::string CToolBar::GetToolTipText(UINT id) const {
    if (!tips_ || id == 0)
        return {};
    TOOLTIPTEXTA ttt;
    ttt.hdr.code = TTN_NEEDTEXTA;
    ttt.hdr.hwndFrom = m_hWnd;
    ttt.hdr.idFrom = id;
    // The owner is asked first, and its text counts whether it set the pointer or filled the
    // buffer; only without either is the string resource used.
    if (CWnd* owner = GetOwner()) {
        owner->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&ttt));
        // Ends the text within the buffer even when the handler filled it to the last byte.
        ttt.szText[sizeof(ttt.szText) - 1] = '\0';
        if (ttt.lpszText && *ttt.lpszText)
            return ttt.lpszText;
        if (ttt.szText[0])
            return ttt.szText;
    }
    // The framework's rule: the string resource holds "prompt\ntip".
    std::string text;
    if (!LoadString(id, text))
        return {};
    auto nl = text.find('\n');
    // A resource string without a line break is a prompt alone and gives no tip.
    return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL bHorz) {
    // The frame asks with the side the bar goes to: the buttons run along it.
    if (QWidget* w = GetQWidget())
        if (auto* box = qobject_cast<QBoxLayout*>(w->layout()))
            box->setDirection(bHorz ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Each button at its own width: a text button is as wide as its text.
    CSize button = GetButtonSize();
    // The 4 is the two margins of 2 from Create, the 1 added per button is the layout's spacing,
    // and the 6 is the separator from Rebuild, so they must change together. Two buttons 24 wide
    // with a separator between them give 4 + 25 + 6 + 25 = 60 for a horizontal bar.
    int along = 4, across = button.cx;
    const std::vector<QPointer<QToolButton>> buttons = ButtonsByIndex(this, ids_.size());
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == 0) {
            along += 6;
            continue;
        }
        const QToolButton* b = buttons[i];
        const int width = b ? b->width() : button.cx;
        along += (bHorz ? width : button.cy) + 1;
        // For a vertical bar the widest button sets the width of the column.
        across = std::max(across, width);
    }
    return bHorz ? CSize{along, button.cy + 4} : CSize{across + 4, along};
}

void CToolBar::SetButtonText(int index, const char* text) {
    if (QToolButton* b = ButtonAt(this, index)) {
        b->setText(Q(text));
        // A button with an image keeps its size and style; only a text button is fitted again,
        // which can change the bar's length and so needs the frame's layout.
        if (!b->property("korvane_image").toBool()) {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            FitText(b, GetButtonSize());
            if (QLayout* row = GetQWidget()->layout())
                row->activate();
            Relayout();
        }
    }
}

int CToolBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id && id != 0)
            return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetItemID(int index) const {
    // The answer 0 means either a separator or an index outside the bar.
    return index >= 0 && static_cast<size_t>(index) < ids_.size() ? ids_[static_cast<size_t>(index)]
                                                                  : 0;
}

BOOL CToolBar::IsButtonEnabled(UINT id) const {
    QToolButton* b = ButtonAt(this, CommandToIndex(id));
    return b && b->isEnabled();
}

BOOL CToolBar::IsButtonChecked(UINT id) const {
    QToolButton* b = ButtonAt(this, CommandToIndex(id));
    return b && b->isChecked();
}

BOOL CToolBar::HasButtonImage(UINT id) const {
    QToolButton* b = ButtonAt(this, CommandToIndex(id));
    return b && b->property("korvane_image").toBool();
}

BOOL CToolBar::PressButton(UINT id) {
    QToolButton* b = ButtonAt(this, CommandToIndex(id));
    // A disabled or unknown command sends nothing and gives FALSE. TRUE says the button could be
    // pressed, not that the owner handled the command.
    if (!b || !b->isEnabled())
        return FALSE;
    CWnd* owner = GetOwner();
    if (owner)
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return TRUE;
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL bDisableIfNoHandler) {
    // Each idle pass updates every button.
    const std::vector<QPointer<QToolButton>> buttons = ButtonsByIndex(this, ids_.size());
    ToolCmdUI ui;
    for (size_t i = 0; i < ids_.size() && i < buttons.size(); ++i) {
        if (ids_[i] == 0)
            continue;
        // The guarded pointer turns null when an earlier update in this pass rebuilt the bar; such
        // buttons are skipped and get their state in a later pass.
        ui.button = buttons[i];
        if (!ui.button)
            continue;
        ui.m_nID = ids_[i];
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(target, bDisableIfNoHandler);
    }
}

BOOL CToolBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_IDLEUPDATECMDUI) {
        // The commands are routed through the bar's owner (the frame).
        if (CWnd* owner = GetOwner())
            OnUpdateCmdUI(owner, TRUE);
        *pResult = 0;
        // Reported as handled, so the base does not see the idle message; the other messages go on
        // to it.
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace platform::ui

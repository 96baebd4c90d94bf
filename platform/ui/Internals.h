#pragma once
// What the parts of the window layer share among themselves; not for callers.

#include "platform/ui/PaintDC.h"
#include "platform/ui/Window.h"

#include <memory>

#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <string>

class QObject;
class QPainter;
class QFont;
class QWidget;

namespace platform::ui {
struct DialogItemTemplate;
struct DialogTemplate;
class CFrameWnd;
} // namespace platform::ui

namespace platform::ui::detail {

inline QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline QString Q(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}
inline std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// A window object the layer makes for itself (controls of a template): it deletes
// itself when its window is gone.
class LayerWnd : public CWnd {
public:
    LayerWnd() { MarkLayerOwned(); }
    using CWnd::Attach;

protected:
    void PostNcDestroy() override { delete this; }
};

// The window object bound to a widget, or null.
CWnd* WindowOfWidget(const QWidget* widget);
// The toolkit object that receives posted messages (lives on the window thread).
QObject* Dispatcher();
// A message was taken from the queue or an input arrived: the idle count starts again.
void MarkMessage();
// Runs one message through a window's procedure as the toolkit delivered it. Returns
// true when the handler did not ask for the default handling (the toolkit event is
// then consumed).
bool DispatchFromToolkit(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result = nullptr);
// The pre-translation chain for a message (application, then the window chain).
bool PreTranslate(MSG& msg);

// The widget for a control class, or null when the class is no control class.
QWidget* CreateControlWidget(const CREATESTRUCT& cs, QWidget* parent);
// The height a control takes on screen for a window height: a drop-down combo box is one
// line tall and keeps the window height as the height of its list.
int PlacedHeight(QWidget* w, int cy);
// Connects a control widget's signals to WM_COMMAND / WM_NOTIFY for its parent.
void ConnectControlNotifications(CWnd* wnd);
// Window text of any widget the layer makes.
QString WidgetText(const QWidget* w);
void SetWidgetText(QWidget* w, const QString& text);

// Dialog units to pixels, with the dialog font's base units (MS Sans Serif 8 points:
// 6 x 13 pixels at 96 dots per inch).
inline int DluX(int x) {
    return (x * 6 + 2) / 4;
}
inline int DluY(int y) {
    return (y * 13 + 4) / 8;
}

// Images of the resource table (Resource.h): null pixmap / image when there is none.
QPixmap LoadIconPixmap(UINT id);
QImage LoadBitmapImage(UINT id);
// The frame that deleted itself last on this thread (creation that failed after its window
// was made ends in its deletion), and forgetting it before a creation.
const CFrameWnd* LastSelfDeletedFrame();
void ForgetSelfDeletedFrame();
// Top-level placement: a client rectangle moved (and shrunk where it must be) so that the
// window with its decoration lies wholly in the work area of the screen holding the
// pointer (FirstFramePlacement in Frame.h places new frames).
CRect FitOnScreen(const CRect& client);
// The modifiers of the last input (GetKeyState).
void RecordModifiers(Qt::KeyboardModifiers m);
// The buttons held at the last mouse input (GetAsyncKeyState of the mouse buttons).
void RecordButtons(Qt::MouseButtons b);
// A key going down or up (GetKeyState of keys other than the modifiers).
void RecordKey(unsigned vk, bool down);
// No key, modifier or button held: what the next input starts from (tests that share a
// process start each from there).
void ForgetInputState();

// The default handling of control messages (BM_GETCHECK, BM_SETCHECK); false when the
// message is none of them or the widget no such control.
bool ControlDefProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Owner drawing of list and combo boxes with LBS_/CBS_OWNERDRAWFIXED.
void InstallOwnerDraw(CWnd* control);
std::unique_ptr<CPaintDC> MakePaintDC(QPainter* painter, const QFont& font);

// The non-client strips of a window inside its widget: the menu bar of a top-level
// window, the caption and frame of an MDI child. Client coordinates start at its top
// left, and the client rectangle leaves them out, as the window system's do.
QMargins NonClient(const QWidget* w);
// The property that marks a child widget as a caption strip of its window, and the one
// that gives a window a frame of that many pixels on its other sides.
inline constexpr const char* kCaptionStrip = "korvane_caption";
inline constexpr const char* kFrameBorder = "korvane_border";
// Puts a window's menu bar across its top (after a resize or a new menu).
void PlaceMenuBar(QWidget* w);

// Brings a window to the top (not offered by every platform plug-in).
void Raise(QWidget* w);

// A template item whose class is a class identifier ("{...}"): the control made by the
// registry, owned by the dialog (it goes with its window). False when it cannot be made.
bool CreateTemplateControl(const DialogItemTemplate& item, const CRect& rect, CWnd* dialog);
// Makes the controls of a dialog template in the window (dialogs, pages, dialog bars), at
// their places in dialog units; false when one cannot be made (those made stay).
bool CreateTemplateItems(const DialogTemplate& t, CWnd* parent);

// Sends a notification from a control to its parent window.
void NotifyParent(CWnd* control, UINT code);
LRESULT NotifyParentNm(CWnd* control, NMHDR* header);

} // namespace platform::ui::detail

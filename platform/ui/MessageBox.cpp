/*
 * Answers message boxes either with a real QMessageBox or, in headless mode, from a script.
 * MessageBox and MessageBoxAsync offer each box to AnswerHeadless, which settles and records the
 * answer and hands back a Closing that says how long the box stays open. When it declines, InitUi
 * runs and the box goes to ShowModal or ShowAsync on the window thread; both build it with MakeBox
 * and turn the pressed button into an identifier with ClickedId. The modal path holds its caller
 * until the answer is there, the asynchronous one reports through a callback. The Headless
 * functions and both paths share one HeadlessState, guarded by its mutex.
 */
#include "platform/ui/MessageBox.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

namespace platform::ui {

using detail::Q;

namespace {

// Process-wide state of the headless mode; the mutex must be held for every other field. Message
// boxes and common dialogs draw from separate queues, so neither uses up the other's answers.
struct HeadlessState {
    std::mutex mutex;
    bool enabled = false;
    // Set at the first read, so that a later call neither overwrites what code has set since nor
    // queues the environment's answers twice.
    bool envRead = false;
    std::deque<int> answers;
    std::function<int(const Headless::ShownBox&)> responder;
    std::vector<Headless::ShownBox> shown;
    std::deque<std::pair<int, std::string>> dialogAnswers;
    std::vector<Headless::ShownDialog> shownDialogs;
    int answerDelay = 0;
    std::string recordFile;
    std::string releaseFile;
    std::string closedFile;
};

// Built at the first call, which C++ makes safe between threads, so it is ready however early a
// box is asked for.
HeadlessState& State() {
    static HeadlessState s;
    return s;
}

// Names must match exactly; anything else goes through atoi, so "6" gives 6 and an unknown word
// gives 0. No box offers 0, so such an entry is used up by one box, which then takes its default
// button.
int ParseAnswer(const std::string& t) {
    static const std::pair<const char*, int> names[] = {
        {"IDOK", IDOK},         {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT}, {"IDRETRY", IDRETRY},
        {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},       {"IDNO", IDNO}};
    for (const auto& [n, v] : names)
        if (t == n)
            return v;
    return std::atoi(t.c_str());
}

// Reads KORVANE_UI_HEADLESS / KORVANE_UI_ANSWERS once (under the lock).
void ReadEnvironment(HeadlessState& s) {
    if (s.envRead)
        return;
    s.envRead = true;
    const char* h = std::getenv("KORVANE_UI_HEADLESS");
    // Unset, empty and "0" leave the mode as it was; any other text switches it on.
    if (h && *h && std::string(h) != "0")
        s.enabled = true;
    if (const char* a = std::getenv("KORVANE_UI_ANSWERS")) {
        std::stringstream in(a);
        std::string item;
        // Empty pieces are skipped: "6,,7" queues 6 and 7.
        while (std::getline(in, item, ','))
            if (!item.empty())
                s.answers.push_back(ParseAnswer(item));
    }
    // Text that is no number, or a negative one, means no delay.
    if (const char* d = std::getenv("KORVANE_UI_ANSWER_DELAY_MS"))
        s.answerDelay = std::max(0, std::atoi(d));
    if (const char* r = std::getenv("KORVANE_UI_RECORD"))
        s.recordFile = r;
    if (const char* w = std::getenv("KORVANE_UI_ANSWER_WHEN"))
        s.releaseFile = w;
    if (const char* c = std::getenv("KORVANE_UI_CLOSED_RECORD"))
        s.closedFile = c;
}

// Keeps a record on one line with its tabs as field separators only. The backslash is doubled too,
// so that a backslash followed by a "t" in the text can be told from an escaped tab.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only caption and text need escaping, the other fields being fixed words and numbers. A modal box
// of type 4 answered with 6 begins "modal", tab, "0x00000004", tab, "6", tab.
std::string RecordLine(const Headless::ShownBox& box) {
    return platform::crt::Format("%s\t0x%08X\t%d\t", box.async ? "async" : "modal",
                                 static_cast<uint32_t>(box.type), box.answer) +
           Escaped(box.caption) + "\t" + Escaped(box.text) + "\n";
}

// One line of the record file per box (under the state lock, so lines never mix).
void Record(const HeadlessState& s, const Headless::ShownBox& box) {
    if (s.recordFile.empty())
        return;
    platform::fs::WriteFile(s.recordFile, RecordLine(box), true);
}

// How a headless box closes: after the answer delay and, when a release file is named,
// once that file exists (a test then decides when the "person" answers).
struct Closing {
    int delay = 0;
    std::string releaseFile;
    std::string closedFile;
    // A copy with the answer filled in, so the line written at closing equals the one written at
    // opening.
    Headless::ShownBox box;

    bool Waits() const { return delay > 0 || !releaseFile.empty(); }
    // Looks at the release file alone; the callers check the delay themselves.
    bool Released() const { return releaseFile.empty() || platform::fs::Exists(releaseFile); }
    void Closed() const {
        if (closedFile.empty())
            return;
        // The same lock guards the record at opening. It is not recursive, so a caller that
        // already holds it would block forever.
        std::lock_guard lock(State().mutex);
        platform::fs::WriteFile(closedFile, RecordLine(box), true);
    }
};

// Checks of the release file: often enough that a test waits little, rarely enough to cost
// nothing. A box whose release never comes closes after this limit, as a test would fail.
constexpr int kReleasePollMs = 10;
// Two minutes, counted from the start of the wait and not from the end of the delay. A longer
// delay still runs in full.
constexpr int kReleaseLimitMs = 120000;

// Calls then on the window thread once the box may close.
void WhenClosing(const Closing& closing, std::function<void()> then) {
    // Must be called on the window thread: the timer is a child of the dispatcher, and Qt starts a
    // timer only from the thread it belongs to.
    auto timer = new QTimer(detail::Dispatcher());
    auto started =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    // Without a release file one tick after the delay is normally enough; with one the timer
    // polls. It repeats, so a tick that comes too early just waits for the next.
    timer->setInterval(closing.releaseFile.empty() ? std::max(1, closing.delay) : kReleasePollMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, closing, started, then] {
        const auto open = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - *started);
        // With a delay of 50 and a release file, the ticks before 50 ms return at once. From then
        // on the first tick that finds the file, or that comes at the limit, closes the box.
        if (open.count() < closing.delay || (!closing.Released() && open.count() < kReleaseLimitMs))
            return;
        // Stopped before the callback, so that no further tick can call it again. The deletion is
        // deferred because this lambda belongs to a connection of the timer and is still running.
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}

// Answers a box in headless mode; false when the mode is off.
bool AnswerHeadless(const std::string& text, const std::string& caption, UINT type, bool async,
                    int* answer, Closing* closing) {
    // The choice falls in order to the responder, the queued script and the default button. On
    // false, answer and closing are left untouched.
    HeadlessState& s = State();
    std::function<int(const Headless::ShownBox&)> responder;
    Headless::ShownBox box{text, caption, type, 0, async};
    {
        std::lock_guard lock(s.mutex);
        ReadEnvironment(s);
        if (!s.enabled)
            return false;
        // Copied so that it can be called without the lock: a responder may itself call Headless
        // functions, which take the same mutex.
        responder = s.responder;
    }
    int chosen = responder ? responder(box) : 0;
    std::lock_guard lock(s.mutex);
    // A responder that returns a button leaves the queue as it is; the script moves on only when
    // the choice was left to it.
    if (chosen == 0 && !s.answers.empty()) {
        chosen = s.answers.front();
        s.answers.pop_front();
    }
    // A Yes/No box with a scripted IDOK does not offer that button, so it gets its default, IDYES
    // unless the type's default bits say otherwise.
    std::vector<int> offered = MessageBoxButtons(type);
    if (std::find(offered.begin(), offered.end(), chosen) == offered.end())
        chosen = MessageBoxDefaultButton(type);
    box.answer = chosen;
    // Recorded at opening: Shown already lists the box, answer included, while it is still waiting
    // to close.
    s.shown.push_back(box);
    Record(s, box);
    *answer = chosen;
    *closing = Closing{s.answerDelay, s.releaseFile, s.closedFile, box};
    return true;
}

// The ampersand marks the shortcut letter for Qt. Each identifier that MessageBoxButtons can
// return has a text here; a new one there needs its case, or its button would be blank.
const char* ButtonText(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "&Abort";
    case IDRETRY:
        return "&Retry";
    case IDIGNORE:
        return "&Ignore";
    case IDYES:
        return "&Yes";
    case IDNO:
        return "&No";
    default:
        return "";
    }
}

// The caller must delete the box. The pairs put in buttons are what ClickedId searches later; the
// button pointers belong to the box and die with it.
QMessageBox* MakeBox(QWidget* owner, const std::string& text, const std::string& caption, UINT type,
                     std::vector<std::pair<QAbstractButton*, int>>& buttons) {
    auto* box = new QMessageBox(owner);
    // The box has to outlive its closing, because ClickedId still asks it for the pressed button.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowTitle(Q(caption));
    box->setText(Q(text));
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        box->setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box->setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    std::vector<int> ids = MessageBoxButtons(type);
    int def = MessageBoxDefaultButton(type);
    for (int id : ids) {
        // The role only tells Qt how to treat the button. Several identifiers share a role, so the
        // result is read from the pairs and not from the role.
        QPushButton* b = box->addButton(Q(ButtonText(id)), id == IDCANCEL || id == IDNO
                                                               ? QMessageBox::RejectRole
                                                               : QMessageBox::AcceptRole);
        buttons.emplace_back(b, id);
        if (id == def)
            box->setDefaultButton(b);
    }
    // Escape: Cancel where there is one, OK on an OK box; otherwise nothing.
    for (auto& [b, id] : buttons)
        if (id == IDCANCEL || (ids.size() == 1 && id == IDOK))
            box->setEscapeButton(b);
    return box;
}

// Must run before the box is deleted. When no listed button was pressed, the answer is Cancel
// where offered, OK on a box with a single button, and otherwise the default: IDABORT for
// Abort/Retry/Ignore without default bits.
int ClickedId(QMessageBox* box, const std::vector<std::pair<QAbstractButton*, int>>& buttons,
              UINT type) {
    QAbstractButton* clicked = box->clickedButton();
    for (const auto& [b, id] : buttons)
        if (b == clicked)
            return id;
    std::vector<int> ids = MessageBoxButtons(type);
    if (std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end())
        return IDCANCEL;
    return ids.size() == 1 ? IDOK : MessageBoxDefaultButton(type);
}

// Runs on the window thread only; MessageBox brings calls from other threads here. It returns once
// the box has finished.
int ShowModal(CWnd* owner, const std::string& text, const std::string& caption, UINT type) {
    QWidget* ownerWidget = owner && IsWindow(owner->m_hWnd) ? owner->GetQWidget() : nullptr;
    // Without a usable owner the visible main window takes its place; a hidden one is passed over.
    if (!ownerWidget && AfxGetMainWnd() && AfxGetMainWnd()->GetQWidget() &&
        AfxGetMainWnd()->IsWindowVisible())
        ownerWidget = AfxGetMainWnd()->GetQWidget();
    // The owner may be a control inside a window; stacking and centring need the top-level window
    // around it.
    if (ownerWidget)
        ownerWidget = ownerWidget->window();
    // The box stands over the modal window in front (a dialog whose owner waits
    // disabled), as a top-level window of its own: a toolkit child of a disabled
    // window would be disabled with it and nobody could answer it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        ownerWidget = modal;
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    QMessageBox* box = MakeBox(nullptr, text, caption, type, buttons);
    box->setWindowModality(Qt::ApplicationModal);
    if (ownerWidget) {
        // winId makes Qt create the native windows, without which windowHandle would be null and
        // the box could not be tied to its owner.
        box->winId();
        ownerWidget->winId();
        if (box->windowHandle() && ownerWidget->windowHandle())
            box->windowHandle()->setTransientParent(ownerWidget->windowHandle());
        // Gives the box its size before the position is worked out from it.
        box->adjustSize();
        // An 800 by 600 owner at (100, 100) has its centre at (499, 399), a 300 by 100 box at
        // (149, 49), so the box goes to (350, 350).
        QPoint at = ownerWidget->geometry().center() - box->rect().center();
        // Wholly on the owner's screen, even when the owner stands at its edge.
        if (const QScreen* screen = ownerWidget->screen()) {
            const QRect area = screen->availableGeometry();
            // QRect::right is the last column inside, hence the + 1: on a screen from 0 to 1919 a
            // box 300 wide starts at 1620 at most. The inner max keeps the upper bound from
            // falling below the lower, which std::clamp forbids; a box wider than the screen
            // starts at its left edge.
            at.setX(std::clamp(at.x(), area.left(),
                               std::max(area.left(), area.right() + 1 - box->width())));
            at.setY(std::clamp(at.y(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - box->height())));
        }
        box->move(at);
    }
    CMessageLoop loop;
    QObject::connect(box, &QDialog::finished, box, [&loop] { loop.EndLoop(0); });
    // Set last: the box sets its own flags while it is being made.
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Must follow the flag change, since Qt hides a widget whose window flags are changed.
    box->show();
    if (type & MB_SETFOREGROUND) {
        detail::Raise(box);
        box->activateWindow();
    }
    loop.Run(nullptr);
    int id = ClickedId(box, buttons, type);
    box->hide();
    // Deferred, because events for the box may still be queued.
    box->deleteLater();
    return id;
}

void ShowAsync(const std::string& text, const std::string& caption, UINT type,
               std::function<void(int)> onClosed) {
    // Shared with the lambda, which needs the pairs long after this function has returned.
    auto buttons = std::make_shared<std::vector<std::pair<QAbstractButton*, int>>>();
    QMessageBox* box = MakeBox(nullptr, text, caption, type, *buttons);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QDialog::finished, box, [box, buttons, type, onClosed] {
        // Read first, while box and buttons are certain to exist. The deletion after it is
        // deferred, as the box is still emitting its signal.
        int id = ClickedId(box, *buttons, type);
        box->deleteLater();
        if (onClosed)
            onClosed(id);
    });
    // Set last: the box sets its own flags while it is being made.
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->show();
    if (type & MB_SETFOREGROUND) {
        detail::Raise(box);
        box->activateWindow();
    }
}

} // namespace

// Never empty: MB_OK and unknown types give a single OK. MessageBoxDefaultButton relies on that
// when it takes the first entry.
std::vector<int> MessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultButton(UINT type) {
    std::vector<int> ids = MessageBoxButtons(type);
    // The default bits hold the button's index from bit 8 on. MB_DEFBUTTON3 gives index 2:
    // IDCANCEL on a Yes/No/Cancel box, but out of range on OK/Cancel, which falls back to IDOK.
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < ids.size() ? ids[index] : ids.front();
}

int MessageBox(CWnd* owner, const std::string& givenText, const std::string& givenCaption,
               UINT type) {
    // A person reads paths in the native form; the callers build them in the system's.
    const std::string text = platform::fs::ForDisplay(givenText);
    const std::string caption = platform::fs::ForDisplay(givenCaption);
    int answer = 0;
    Closing closing;
    if (AnswerHeadless(text, caption, type, false, &answer, &closing)) {
        if (closing.Waits() && IsUiThread()) {
            // Open for a while: the nested loop serves what arrives, as under a real box.
            CMessageLoop loop;
            WhenClosing(closing, [&loop] { loop.EndLoop(0); });
            loop.Run(nullptr);
        } else if (closing.Waits()) {
            // Other threads simply sleep, as they have no windows to serve. Both times are taken
            // before the sleep, so the limit includes the delay.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(closing.delay);
            const auto limit =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleaseLimitMs);
            std::this_thread::sleep_until(until);
            while (!closing.Released() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(kReleasePollMs));
        }
        // Also reached without any wait, so each headless modal box gets its closing line.
        closing.Closed();
        return answer;
    }
    // Only a real box needs the user interface, so the headless path does not start it here.
    InitUi();
    if (!IsUiThread()) {
        int r = 0;
        // The window is looked up again from its handle on the window thread, at the moment the
        // box opens, instead of carrying the pointer across.
        HWND ownerHandle = owner ? owner->m_hWnd : nullptr;
        // The lambda may use locals by reference because this thread blocks until it has run. From
        // the window thread itself such a call would deadlock, hence the check above.
        QMetaObject::invokeMethod(
            detail::Dispatcher(),
            [&] { r = ShowModal(CWnd::FromHandle(ownerHandle), text, caption, type); },
            Qt::BlockingQueuedConnection);
        return r;
    }
    return ShowModal(owner, text, caption, type);
}

// With an application object the box goes through its DoMessageBox; without one it has no owner
// and an empty caption.
int AfxMessageBox(const std::string& text, UINT type) {
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(text, type, 0);
    return MessageBox(nullptr, text, std::string(), type);
}

void MessageBoxAsync(const std::string& givenText, const std::string& givenCaption, UINT type,
                     std::function<void(int)> onClosed) {
    const std::string text = platform::fs::ForDisplay(givenText);
    const std::string caption = platform::fs::ForDisplay(givenCaption);
    int answer = 0;
    Closing closing;
    if (AnswerHeadless(text, caption, type, true, &answer, &closing)) {
        // The answer arrives as it would from a box: later, on the window thread.
        auto close = [onClosed, answer, closing] {
            // The closing line is written before the callback, so code in the callback can count
            // on the attempt having been made.
            closing.Closed();
            if (onClosed)
                onClosed(answer);
        };
        // Without a dispatcher there is no queue to post to: the callback then runs inside this
        // call, with no regard to delay or release file.
        if (detail::Dispatcher())
            QMetaObject::invokeMethod(
                detail::Dispatcher(),
                [close, closing] {
                    // Decided inside the posted call, since WhenClosing has to start its timer on
                    // the window thread.
                    if (closing.Waits())
                        WhenClosing(closing, close);
                    else
                        close();
                },
                Qt::QueuedConnection);
        else
            close();
        return;
    }
    InitUi();
    // Everything is captured by value, as the caller goes on before the box is made. The call is
    // queued even from the window thread.
    QMetaObject::invokeMethod(
        detail::Dispatcher(), [=] { ShowAsync(text, caption, type, onClosed); },
        Qt::QueuedConnection);
}

namespace Headless {

void Enable(bool on) {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    // Read first, so that the first later read cannot switch the mode back on.
    ReadEnvironment(s);
    s.enabled = on;
}

bool Enabled() {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    ReadEnvironment(s);
    return s.enabled;
}

// Leaves the environment unread: answers pushed before the first read stand ahead of those from
// KORVANE_UI_ANSWERS.
void PushAnswer(int buttonId) {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    s.answers.push_back(buttonId);
}

// A box that has already copied the previous responder still calls that one.
void SetResponder(std::function<int(const ShownBox&)> responder) {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    s.responder = std::move(responder);
}

std::vector<ShownBox> Shown() {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    return s.shown;
}

// Empties scripts and records only; the mode itself, the delay and the file names stay as set.
void Clear() {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    s.shown.clear();
    s.answers.clear();
    s.responder = nullptr;
    s.dialogAnswers.clear();
    s.shownDialogs.clear();
}

void SetAnswerDelay(int milliseconds) {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    ReadEnvironment(s);
    s.answerDelay = std::max(0, milliseconds);
}

void SetRecordFile(const std::string& path) {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    ReadEnvironment(s);
    s.recordFile = path;
}

void PushDialogAnswer(int result, const std::string& value) {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    s.dialogAnswers.emplace_back(result, value);
}

std::vector<ShownDialog> ShownDialogs() {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    return s.shownDialogs;
}

// When the mode is off, result and value are left as the caller passed them.
bool AnswerDialog(const std::string& kind, const std::string& title, const std::string& initial,
                  int& result, std::string& value) {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    ReadEnvironment(s);
    if (!s.enabled)
        return false;
    result = IDCANCEL;
    value.clear();
    if (!s.dialogAnswers.empty()) {
        // Any result other than IDOK counts as cancelled, but the value queued with it is still
        // handed back and recorded.
        result = s.dialogAnswers.front().first == IDOK ? IDOK : IDCANCEL;
        value = s.dialogAnswers.front().second;
        s.dialogAnswers.pop_front();
    }
    s.shownDialogs.push_back({kind, title, initial, value, result});
    return true;
}

} // namespace Headless

} // namespace platform::ui

/*
 * Runs the window thread of a program: toolkit start, message queue, nested loops, application
 * object and command line. InitUi has to come before any posting, as it makes the dispatcher
 * object that posted messages go to. A posted message travels as a toolkit event to
 * MessageDispatcher, which offers it to the pre-translation chain and then sends it to its window
 * or hands it to the application. CMessageLoop::Run pumps these events and turns to its idle
 * function when a round brings no message, with g_messageSeen as the signal between the two.
 * LoopStack links the running loops, so that a quit message ends the innermost one first.
 */
#include "platform/ui/Application.h"
#include "platform/gdi/DC.h"
#include "platform/ui/DocView.h"

#include "platform/registry/Profile.h"
#include "platform/ui/Internals.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <strings.h>

namespace platform::ui {

namespace {

// The application object constructed last; null before the first one and after that object is
// destroyed.
CWinApp* g_app = nullptr;
std::atomic<QThread*> g_uiThread{nullptr};
// Cleared by CMessageLoop::Run before each round of events and read after it; a set flag restarts
// the idle count at 0.
bool g_messageSeen = false;
// Null until InitUi has run, and PostMessage and PostThreadMessage return FALSE for as long as it
// is.
QObject* g_dispatcher = nullptr;

constexpr QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 0x313);

// Carries the message by value, but a pointer inside lParam is copied as a bare pointer, so what
// it points to must live until delivery.
struct PostedMessageEvent : QEvent {
    explicit PostedMessageEvent(const MSG& m) : QEvent(kPostedMessage), msg(m) {}
    MSG msg;
};

// Watches the input of every widget: an input counts as a message for the idle count,
// whether or not a window object of ours receives it.
class InputWatcher : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* ev) override {
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
            g_messageSeen = true;
            break;
        default:
            break;
        }
        // The filter only observes: false lets the event go on to its receiver.
        return false;
    }
};

class MessageDispatcher : public QObject {
protected:
    bool event(QEvent* ev) override;
};

} // namespace

// The loops running on the window thread, innermost first.
struct LoopStack {
    static CMessageLoop*& Top() {
        static CMessageLoop* top = nullptr;
        return top;
    }
    // The exit code of a quit message that arrived while no loop was running. It means something
    // only while QuitPending() is true, and the next Run takes it.
    static int& PendingQuit() {
        static int code = 0;
        return code;
    }
    static bool& QuitPending() {
        static bool pending = false;
        return pending;
    }
    // Ends the innermost loop and marks it with quit_, which EndLoop does not do; Run tells by
    // that mark whether the outer loops have to end as well.
    static void Quit(int code) {
        CMessageLoop* loop = Top();
        if (!loop) {
            QuitPending() = true;
            PendingQuit() = code;
            return;
        }
        loop->quit_ = true;
        loop->done_ = true;
        loop->result_ = code;
    }
};

namespace {

bool MessageDispatcher::event(QEvent* ev) {
    if (ev->type() != kPostedMessage)
        return QObject::event(ev);
    MSG msg = static_cast<PostedMessageEvent*>(ev)->msg;
    // Set before the handling, so a message that is eaten or whose window has gone restarts the
    // idle count too.
    g_messageSeen = true;
    // Only a WM_QUIT without a window ends a loop; one posted to a window is delivered like any
    // other message.
    if (msg.message == WM_QUIT && msg.hwnd == nullptr) {
        LoopStack::Quit(static_cast<int>(msg.wParam));
        return true;
    }
    if (msg.hwnd) {
        if (!CWnd::FromHandle(msg.hwnd))
            return true; // the window went meanwhile
        if (detail::PreTranslate(msg))
            return true;
        SendMessage(msg.hwnd, msg.message, msg.wParam,
                    msg.lParam); // dropped when the window went meanwhile
        return true;
    }
    // A message without a window goes to the application, and is dropped when there is none.
    if (g_app) {
        if (g_app->PreTranslateMessage(&msg))
            return true;
        g_app->OnThreadMessage(msg);
    }
    return true;
}

} // namespace

namespace detail {

QObject* Dispatcher() {
    return g_dispatcher;
}
void MarkMessage() {
    g_messageSeen = true;
}

// With an application object the whole decision is its PreTranslateMessage. Without one the same
// walk happens here: from the target window up through its parents, ending at the first that is a
// top-level window, so the owner of a dialog is not asked about the dialog's messages.
bool PreTranslate(MSG& msg) {
    if (g_app)
        return g_app->PreTranslateMessage(&msg) != 0;
    for (CWnd* w = CWnd::FromHandle(msg.hwnd); w; w = w->GetParent()) {
        if (w->PreTranslateMessage(&msg))
            return true;
        if (w->GetQWidget() && w->GetQWidget()->isWindow())
            break;
    }
    return false;
}

} // namespace detail

namespace {
// The drawing layer makes its application through the window layer when both are in a
// program: one widgets application, whichever layer needs it first.
const bool g_drawingUsesWindowLayer =
    (platform::gdi::SetApplicationFactory([] { InitUi(); }), true);
} // namespace

// The first call decides which thread is the window thread; later calls return at once, whatever
// thread or arguments they come with. An application object of the toolkit that exists already is
// kept.
void InitUi(int argc, char** argv) {
    (void)g_drawingUsesWindowLayer;
    if (g_uiThread.load())
        return;
    if (!QApplication::instance()) {
        // Static because the toolkit's application object refers to the argument count and array
        // for as long as it lives.
        static int s_argc = 1;
        static char s_name[] = "peakora";
        static char* s_argv[] = {s_name, nullptr};
        if (argc > 0 && argv) {
            s_argc = argc;
            new QApplication(s_argc, argv);
        } else {
            new QApplication(s_argc, s_argv);
        }
    }
    // Closing the last window must not end the program by itself; the loops end by a quit message
    // or EndLoop.
    QApplication::setQuitOnLastWindowClosed(false);
    g_uiThread = QThread::currentThread();
    // Created on the calling thread, so events posted to it from other threads are handled on this
    // one.
    g_dispatcher = new MessageDispatcher;
    qApp->installEventFilter(new InputWatcher);
    // Headless mode is on for any value except an empty one and "0".
    if (const char* h = std::getenv("KORVANE_UI_HEADLESS"); h && std::strcmp(h, "0") != 0 && *h)
        Headless::Enable(true);
}

BOOL IsUiThread() {
    return g_uiThread.load() == QThread::currentThread();
}

// Queues the message and returns without waiting for its handling. The window is checked here and
// again at delivery, as it can be destroyed in between. A null hwnd is accepted and makes a thread
// message. The toolkit's queue owns the event and deletes it after delivery.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_dispatcher)
        return FALSE;
    if (hwnd && !IsWindow(hwnd))
        return FALSE;
    QCoreApplication::postEvent(g_dispatcher,
                                new PostedMessageEvent(MSG{hwnd, message, wParam, lParam}));
    return TRUE;
}

BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_dispatcher)
        return FALSE;
    QCoreApplication::postEvent(g_dispatcher,
                                new PostedMessageEvent(MSG{nullptr, message, wParam, lParam}));
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    PostThreadMessage(WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

// ---------------------------------------------------------------- loops

int CMessageLoop::Run(const std::function<BOOL(long)>& idle) {
    InitUi();
    // A loop object cannot be entered again while it runs; a nested loop needs an object of its
    // own.
    if (running_)
        return -1;
    running_ = true;
    done_ = false;
    quit_ = false;
    outer_ = LoopStack::Top();
    LoopStack::Top() = this;
    // A quit that came before any loop ran is taken up now. This has to follow the reset of done_
    // and the entry on the stack, since Quit marks the loop at the top. The body below is then
    // skipped and Run returns the kept code.
    if (LoopStack::QuitPending()) {
        LoopStack::QuitPending() = false;
        LoopStack::Quit(LoopStack::PendingQuit());
    }
    // While idleState is true a round does not wait for events, so idle calls follow one another.
    // With CWinApp::OnIdle the quiet rounds after a message call idle(0), which returns TRUE, then
    // idle(1), which returns FALSE; from then on the loop sleeps until an event arrives. An event
    // that is no message, such as a timer, wakes it without a new idle call.
    bool idleState = true;
    long count = 0;
    while (!done_) {
        g_messageSeen = false;
        QCoreApplication::processEvents(idleState ? QEventLoop::AllEvents
                                                  : QEventLoop::AllEvents |
                                                        QEventLoop::WaitForMoreEvents);
        // Leaves before the idle function can run for a loop that was ended during this round.
        if (done_)
            break;
        if (g_messageSeen) {
            idleState = true;
            count = 0;
            continue;
        }
        // An empty idle function counts as one that returned false, so the loop goes straight to
        // waiting.
        if (idleState && !(idle && idle(count++)))
            idleState = false;
    }
    // The outer loop must be back on top before the quit is posted again, as the message is meant
    // for it. With a quit code of 3 in a dialog's loop inside the main loop, the dialog's Run
    // returns 3 and the main loop then receives the same 3.
    LoopStack::Top() = outer_;
    running_ = false;
    if (quit_ && outer_)
        PostQuitMessage(result_); // the outer loops end too
    return result_;
}

void CMessageLoop::EndLoop(int result) {
    result_ = result;
    done_ = true;
    // Wakes the loop when it waits.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        d->wakeUp();
}

// Also works with no loop running; a quit message handled here is then kept by LoopStack for the
// next Run.
void PumpMessages() {
    InitUi();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The time is checked only between rounds, so a slow handler can prolong the call. Zero or a
// negative time skips the loop and leaves the single last round.
void PumpMessagesFor(int milliseconds) {
    InitUi();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---------------------------------------------------------------- command line

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) {
    // ParseLast comes after the parameter is stored, because it looks at the file name and command
    // as they stand with the last parameter included.
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

// Compares without regard to case and ignores unknown switches. Of several switches that set the
// shell command the last one wins; Embedding, Automation and nologo leave the command alone.
void CCommandLineInfo::ParseParamFlag(const char* p) {
    if (strcasecmp(p, "pt") == 0)
        m_nShellCommand = FilePrintTo;
    else if (strcasecmp(p, "p") == 0)
        m_nShellCommand = FilePrint;
    else if (strcasecmp(p, "Unregister") == 0 || strcasecmp(p, "Unregserver") == 0)
        m_nShellCommand = AppUnregister;
    else if (strcasecmp(p, "Register") == 0 || strcasecmp(p, "Regserver") == 0)
        m_nShellCommand = AppRegister;
    else if (strcasecmp(p, "dde") == 0)
        m_nShellCommand = FileDDE;
    else if (strcasecmp(p, "Embedding") == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (strcasecmp(p, "Automation") == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    } else if (strcasecmp(p, "nologo") == 0) {
        m_bShowSplash = FALSE;
    }
}

// The first plain argument is the file. Later ones count only when "pt" was seen before them, and
// fill printer, driver and port in that order: "/pt a.fid laser" gives the file a.fid and the
// printer laser, while in "a.fid laser" the second name is ignored.
void CCommandLineInfo::ParseParamNotFlag(const char* p) {
    if (m_strFileName.empty())
        m_strFileName = p;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty())
        m_strPrinterName = p;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.empty())
        m_strDriverName = p;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.empty())
        m_strPortName = p;
}

// A file name alone means open: "a.fid" turns FileNew into FileOpen, while "/p a.fid" stays
// FilePrint. Without arguments ParseParam is not called and the command remains FileNew.
void CCommandLineInfo::ParseLast(BOOL bLast) {
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.empty())
        m_nShellCommand = FileOpen;
}

// ---------------------------------------------------------------- application

CWinApp::CWinApp(const char* appName) {
    g_app = this;
    if (appName)
        m_pszAppName = appName;
    // The framework's own commands of every application: the recent files.
    AddCommandEntry(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, CN_COMMAND,
                    [this](UINT id, void*) { return OnOpenRecentFile(id) != FALSE; });
    AddCommandEntry(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1, CN_UPDATE_COMMAND_UI,
                    [this](UINT, void* p) {
                        OnUpdateRecentFileMenu(static_cast<CCmdUI*>(p));
                        return true;
                    });
    // Exit closes the main window, which asks its documents first.
    AddCommandEntry(ID_APP_EXIT, ID_APP_EXIT, CN_COMMAND, [this](UINT, void*) {
        // The command counts as handled even when there is no main window to close.
        if (m_pMainWnd && IsWindow(m_pMainWnd->m_hWnd))
            m_pMainWnd->SendMessage(WM_CLOSE);
        return true;
    });
}

// Pointers taken from GetDocTemplates end here. g_app is cleared only if it still names this
// object, so a newer application stays registered.
CWinApp::~CWinApp() {
    for (CDocTemplate* t : templates_)
        delete t;
    delete m_pRecentFileList;
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp() {
    return g_app;
}
CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

int CWinApp::DoMessageBox(const std::string& prompt, UINT type, UINT) {
    return MessageBox(nullptr, prompt, m_pszAppName, type);
}

// exitCode_ is 0 until Run stores the loop's result, so the base returns 0 when initialisation
// failed. An override has to call the base, or save the recent files itself.
int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    return exitCode_;
}

int CWinApp::Run() {
    CMessageLoop loop;
    exitCode_ = loop.Run([this](long count) { return OnIdle(count); });
    return ExitInstance();
}

// Only count 0 does work, so the command states are refreshed once after a burst of messages and
// not on every idle turn. A hidden main window is left out.
BOOL CWinApp::OnIdle(long lCount) {
    if (lCount <= 0) {
        // Command states of the main window and its bars.
        if (m_pMainWnd && IsWindow(m_pMainWnd->m_hWnd) && m_pMainWnd->IsWindowVisible()) {
            m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        }
        return TRUE; // one more turn for the clean-up of temporary objects
    }
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    for (CWnd* w = CWnd::FromHandle(pMsg->hwnd); w; w = w->GetParent()) {
        if (w->PreTranslateMessage(pMsg))
            return TRUE;
        if (w->GetQWidget() && w->GetQWidget()->isWindow())
            break;
    }
    // The main window sees what its children did not take.
    CWnd* top = CWnd::FromHandle(pMsg->hwnd);
    // The main window gets a further look only at messages from another top-level window whose
    // direct parent it is. For a control in a dialog of the main window the order is control,
    // dialog, main window; for a dialog owned by that dialog the main window is not asked.
    top = top ? top->GetTopLevelParent() : nullptr;
    if (m_pMainWnd && top != m_pMainWnd && IsWindow(m_pMainWnd->m_hWnd) && pMsg->hwnd && top &&
        top->GetParent() == m_pMainWnd)
        return m_pMainWnd->PreTranslateMessage(pMsg);
    return FALSE;
}

void CWinApp::OnThreadMessage(const MSG&) {}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// A single "-" or "/" is no switch. After a leading "-" the rest does not matter, so "-a/b.txt" is
// one; the search for "/" starts at 1 to pass over the leading slash.
bool IsCommandLineSwitch(const std::string& arg) {
    if (arg.size() < 2)
        return false;
    if (arg[0] == '-')
        return true;
    return arg[0] == '/' && arg.find_first_of("/.", 1) == std::string::npos;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    for (size_t i = 0; i < args_.size(); ++i) {
        const std::string& a = args_[i];
        const bool flag = IsCommandLineSwitch(a);
        // The pointer leads into args_, so a ParseParam override that keeps the text has to copy
        // it. Skipping one character is possible because a switch has at least two.
        info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args_.size());
    }
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int nDefault) {
    return registry::GetProfileInt(section, entry, nDefault);
}
BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int nValue) {
    return registry::WriteProfileInt(section, entry, nValue);
}
std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* def) {
    return registry::GetProfileString(section, entry, def);
}
BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return registry::WriteProfileString(section, entry, value);
}
void CWinApp::SetRegistryKey(const char* program) {
    // Null or an empty name leaves the profile where it was.
    if (program && *program)
        registry::SetProfileProgramName(program);
}

// Goes by the sign of the code only: positive adds a wait cursor, negative takes one away, and
// zero puts the wait shape back if one is active. The calls nest through waitCount_, and a surplus
// negative call does nothing, so it cannot remove an override cursor set elsewhere.
void CWinApp::DoWaitCursor(int nCode) {
    if (nCode > 0) {
        ++waitCount_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (nCode < 0) {
        if (waitCount_ > 0) {
            --waitCount_;
            QApplication::restoreOverrideCursor();
        }
    } else if (waitCount_ > 0) {
        // Restore after a box or dialog changed the cursor.
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    }
}

void SetProgramIcon(const std::string& program) {
    // The program's own drawing among the shipped data beside the bin folder (the build
    // tree mirrors it); the suite's main icon for a program without one of its own.
    const QString folder =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -3) +
        QStringLiteral("/share/korvane-lumetrik/icons/");
    // The name is tried in lower case, then the fallback; when neither file exists the window icon
    // stays as it is.
    for (const QString& name :
         {QStringLiteral("korvane-") + QString::fromStdString(program).toLower(),
          QStringLiteral("korvane-peakora")}) {
        if (QFileInfo::exists(folder + name + QStringLiteral(".svg"))) {
            QApplication::setWindowIcon(QIcon(folder + name + QStringLiteral(".svg")));
            return;
        }
    }
}

int AfxWinMain(int argc, char** argv) {
    InitUi(argc, argv);
    // The application object must exist before this call, usually as a global one, since its
    // constructor registers it.
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // The arguments and names are set before InitInstance, so that ParseCommandLine and the
    // captions can use them there.
    app->SetCommandLine(args);
    // The executable name comes first because the application name falls back to it, and the icon
    // is chosen by the application name. "bin/tool" gives "tool".
    if (app->m_pszExeName.empty() && argc > 0) {
        std::string exe = argv[0];
        size_t slash = exe.find_last_of('/');
        app->m_pszExeName = slash == std::string::npos ? exe : exe.substr(slash + 1);
    }
    if (app->m_pszAppName.empty())
        app->m_pszAppName = app->m_pszExeName;
    SetProgramIcon(app->m_pszAppName);
    if (!app->InitApplication() || !app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

} // namespace platform::ui

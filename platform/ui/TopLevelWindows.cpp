#include "platform/ui/TopLevelWindows.h"

#include "platform/ui/Internals.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace platform::ui {

namespace {

// Every published window owns a name "<prefix>p<process>.w<number>" and answers on one
// object path with this interface.
constexpr const char* kNamePrefix = "org.korvane.lumetrik.Window.";
constexpr const char* kPath = "/window";
constexpr const char* kInterface = "org.korvane.lumetrik.Window";
// A person waits while another program answers: long enough for a busy program, short
// enough that a hung one does not hang the caller for good.
constexpr int kCallTimeoutMs = 20000;

// What a published window answers, by method.
QVariantList Answer(HWND hwnd, const QString& member, const QVariantList& args, bool* known) {
    *known = true;
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (member == QLatin1String("ClassName"))
        return {wnd ? detail::Q(wnd->GetWindowClassName()) : QString()};
    if (member == QLatin1String("SendRegistered") && args.size() == 3) {
        // Message numbers differ between processes, so the caller sends the name and it is
        // registered here again to get this process's number for it.
        const UINT message = RegisterWindowMessage(detail::S(args[0].toString()).c_str());
        if (!message || !wnd)
            return {qlonglong(0)};
        return {qlonglong(SendMessage(hwnd, message, static_cast<WPARAM>(args[1].toLongLong()),
                                      static_cast<LPARAM>(args[2].toLongLong())))};
    }
    if (member == QLatin1String("CopyData") && args.size() == 2) {
        if (!wnd)
            return {qlonglong(0)};
        // The array owns the bytes that lpData points to, so the window procedure may use them
        // only while SendMessage runs; empty data arrives as a null pointer with a length of 0.
        const QByteArray data = args[1].toByteArray();
        COPYDATASTRUCT copy;
        copy.dwData = static_cast<uintptr_t>(args[0].toLongLong());
        copy.cbData = static_cast<DWORD>(data.size());
        copy.lpData = data.isEmpty() ? nullptr : data.constData();
        return {qlonglong(SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)))};
    }
    // ActivateTopLevelWindow is entered here with a handle of this process, so it takes its local
    // branch and makes no further bus call.
    if (member == QLatin1String("Activate"))
        return {ActivateTopLevelWindow(hwnd) != FALSE};
    *known = false;
    return {};
}

HWND WindowOfPath(const QString& path);

// The bus side of every published window of this program, under one path each.
class WindowTree final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves signals and calls to other interfaces to Qt's own handling.
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.interface() != QLatin1String(kInterface))
            return false;
        const HWND hwnd = WindowOfPath(message.path());
        // It stays false when no window has the path, so a withdrawn window and an unknown method
        // get the same error reply.
        bool known = false;
        const QVariantList answer =
            hwnd ? Answer(hwnd, message.member(), message.arguments(), &known) : QVariantList();
        if (!known) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("No such window or method")));
            return true;
        }
        connection.send(message.createReply(answer));
        return true;
    }
};

struct Published {
    std::string busName;
    QString path;
};

// Main thread only, like the windows.
std::map<HWND, Published>& PublishedWindows() {
    static std::map<HWND, Published> windows;
    return windows;
}

// Handles of other programs' windows: numbers the window table never hands out (odd),
// each standing for a bus name.
std::map<HWND, std::string>& RemoteNames() {
    static std::map<HWND, std::string> names;
    return names;
}

// Gives a bus name the same handle each time. Entries are not removed, so the size of the map
// yields a fresh odd number for each new name: the first gets 0x7F000001, the second 0x7F000003.
HWND RemoteHandle(const std::string& busName) {
    auto& names = RemoteNames();
    for (const auto& [handle, name] : names)
        if (name == busName)
            return handle;
    HWND handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7F000001u + 2u * names.size()));
    names[handle] = busName;
    return handle;
}

HWND WindowOfPath(const QString& path) {
    for (const auto& [hwnd, entry] : PublishedWindows())
        if (entry.path == path)
            return hwnd;
    return nullptr;
}

// The object path of a published window: the last element of its bus name.
QString PathOfName(const std::string& busName) {
    // A name ending in ".p123.w4" gives "/window/w4", the same path that PublishTopLevelWindow
    // stores for the window.
    const size_t dot = busName.rfind('.');
    return QLatin1String(kPath) + QLatin1Char('/') + detail::Q(busName.substr(dot + 1));
}

// The pointer leads into the map's own string, and std::map keeps it in place while further names
// are added.
const std::string* RemoteName(HWND hwnd) {
    const auto& names = RemoteNames();
    const auto it = names.find(hwnd);
    return it != names.end() ? &it->second : nullptr;
}

// Blocks without running the event loop, so this program handles no events until the answer or the
// timeout. An error reply also leaves *reached false, even though the other program did answer.
QDBusMessage Call(const std::string& busName, const char* method, const QList<QVariant>& args,
                  bool* reached) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(detail::Q(busName), PathOfName(busName), kInterface, method);
    call.setArguments(args);
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reached)
        *reached = reply.type() == QDBusMessage::ReplyMessage;
    return reply;
}

} // namespace

// Publishing a window twice is harmless: the second call finds the entry and answers TRUE without
// a new name.
BOOL PublishTopLevelWindow(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd || (wnd->GetStyle() & WS_CHILD))
        return FALSE;
    auto& published = PublishedWindows();
    if (published.count(wnd->m_hWnd))
        return TRUE;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return FALSE;
    static WindowTree* tree = nullptr;
    // One object serves all windows, because SubPath passes it the calls for each path below
    // kPath. It must outlive the registration, so it is deleted only when registering fails, and a
    // later call then tries again.
    if (!tree) {
        tree = new WindowTree;
        if (!bus.registerVirtualObject(QLatin1String(kPath), tree, QDBusConnection::SubPath)) {
            delete tree;
            tree = nullptr;
            return FALSE;
        }
    }
    // The number grows even when the registration below fails, so no two windows of a run share a
    // name or a path.
    static unsigned counter = 0;
    const std::string number = "w" + std::to_string(++counter);
    const std::string name =
        kNamePrefix + std::string("p") + std::to_string(::getpid()) + "." + number;
    // Without queueing or replacement the name is either owned at once or refused; any other
    // outcome leaves the window unpublished.
    const auto reply = bus.interface()->registerService(
        detail::Q(name), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return FALSE;
    published[wnd->m_hWnd] =
        Published{name, QLatin1String(kPath) + QLatin1Char('/') + detail::Q(number)};
    return TRUE;
}

// Does nothing for a window that was not published. The name is released before the entry goes,
// since the entry holds it.
void WithdrawTopLevelWindow(HWND hwnd) {
    auto& published = PublishedWindows();
    const auto it = published.find(hwnd);
    if (it == published.end())
        return;
    QDBusConnection::sessionBus().unregisterService(detail::Q(it->second.busName));
    published.erase(it);
}

// Without a usable bus there is nothing to enumerate, which counts as a completed run: TRUE, with
// fn never called.
BOOL EnumWindows(WNDENUMPROC fn, LPARAM lParam) {
    if (!fn)
        return FALSE;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return TRUE;
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return TRUE;
    // The names are copied first, so fn may publish or withdraw windows without disturbing this
    // loop.
    std::vector<std::string> windows;
    for (const QString& name : names.value())
        if (name.startsWith(QLatin1String(kNamePrefix)))
            windows.push_back(detail::S(name));
    // Text order keeps the windows of one process together, but it is not numeric: "p10" comes
    // before "p9", and "w10" before "w2".
    std::sort(windows.begin(), windows.end());
    for (const std::string& name : windows) {
        HWND handle = nullptr;
        for (const auto& [own, entry] : PublishedWindows())
            if (entry.busName == name)
                handle = own;
        if (!handle)
            handle = RemoteHandle(name);
        if (!fn(handle, lParam))
            return FALSE;
    }
    return TRUE;
}

// An unknown handle leaves the buffer untouched. A foreign window that does not answer gives an
// empty string and 0.
int GetClassName(HWND hwnd, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    std::string name;
    if (CWnd* wnd = CWnd::FromHandle(hwnd)) {
        name = wnd->GetWindowClassName();
    } else if (const std::string* bus = RemoteName(hwnd)) {
        const QDBusMessage reply = Call(*bus, "ClassName", {}, nullptr);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            name = detail::S(reply.arguments().first().toString());
    } else {
        return 0;
    }
    // One byte is kept for the terminator: with a size of 5, "Frame" becomes "Fram" and the result
    // is 4.
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool IsRemoteWindow(HWND hwnd) {
    return RemoteName(hwnd) != nullptr;
}

// For a foreign window the result is the other program's own answer, and a failed call counts as
// FALSE.
BOOL ActivateTopLevelWindow(HWND hwnd) {
    if (const std::string* bus = RemoteName(hwnd)) {
        bool reached = false;
        const QDBusMessage reply = Call(*bus, "Activate", {}, &reached);
        return reached && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
    }
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd)
        return FALSE;
    if (wnd->IsIconic())
        wnd->ShowWindow(SW_RESTORE);
    else
        wnd->ShowWindow(SW_SHOW);
    wnd->SetForegroundWindow();
    wnd->SetFocus();
    return TRUE;
}

namespace detail {

// The 0 returned on failure can also be a real answer of the window; only *reached tells the two
// apart. It is cleared first, so the early returns report false as well.
LRESULT SendToRemoteWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* reached) {
    if (reached)
        *reached = false;
    const std::string* bus = RemoteName(hwnd);
    if (!bus)
        return 0;
    QDBusMessage reply;
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!copy)
            return 0;
        const QByteArray data(static_cast<const char*>(copy->lpData),
                              copy->lpData ? static_cast<qsizetype>(copy->cbData) : 0);
        reply = Call(*bus, "CopyData",
                     {QVariant::fromValue(static_cast<qlonglong>(copy->dwData)), data}, reached);
    } else {
        // A message without a registered name has no meaning in another process and is not sent.
        // The parameters of one that is sent travel as plain numbers, so a pointer in them would
        // not be usable there.
        const std::string name = GetRegisteredMessageName(message);
        if (name.empty())
            return 0;
        reply = Call(*bus, "SendRegistered",
                     {Q(name), QVariant::fromValue(static_cast<qlonglong>(wParam)),
                      QVariant::fromValue(static_cast<qlonglong>(lParam))},
                     reached);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return static_cast<LRESULT>(reply.arguments().first().toLongLong());
}

} // namespace detail

} // namespace platform::ui

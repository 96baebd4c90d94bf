// A client of the error manager for the tests. Arguments:
//   register <program path> <code>     connect and register; prints "register=<result>"
//   text <code> <insert1>              prints "text=<text>" (CR LF shown as \r\n)
//   log <code> <severity> <insert1>    prints "log=<text>"
//   popsync <code> <severity> <type> <insert1>   prints "popsync=<button>"
//   popasync <code> <severity> <insert1>         prints "popasync=<text>"
//   watchdog <seconds>                 QuitWatchDog
//   waitfile <path>                    waits (bounded) until the file exists
//   say <word>                         prints the word
//   server                             prints "server=<process id of the error manager>"
//   logmany <count> <code>             logs count lines, insert 1 "line <n>"
//   introspect                         for each object of the error manager this client
//                                      holds: "object=<path> methods=<names>", then what a
//                                      second connection that guesses the path gets:
//                                      "guessed=<error name>" (or "guessed=answered")
//   hold                               prints "ready" and waits until it is killed
// Commands run in order; the connection ends with the program.

#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "services/faultkeeper/client/FaultkeeperClient.h"

#include "interfaces/Faultkeeper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Each CR or LF byte becomes a two-character escape, so a multi-line message stays on one output
// line and a test can read one result per line. Backslashes are not escaped themselves: a text
// that already holds a backslash followed by n looks the same as a real line feed.
std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Blocks for at most 20 seconds. An error reply, a timeout or a reply without arguments all come
// back as an empty string, in which the callers' patterns find no match.
QString IntrospectText(QDBusConnection& connection, const QString& service, const QString& path) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    QDBusMessage reply = connection.call(m, QDBus::Block, 20000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments()[0].toString()
               : QString();
}

// Walks the object tree in two steps: the introspection of /com lists the child nodes, then each
// child is introspected for its methods and called once from a second connection. If /com yields
// no matching node, nothing is printed.
void Introspect() {
    QDBusConnection mine = QDBusConnection::sessionBus();
    const QString name = QString::fromStdString(
        platform::combus::ClassBusName(Faultkeeper::CLSID_FaultkeeperDocument));
    // Resolves the class name to the bus's unique name for its current owner, so both connections
    // below address the same process.
    const QString server = mine.interface()->serviceOwner(name).value();
    const QString root = IntrospectText(mine, server, QStringLiteral("/com"));
    // A connection opened under its own name gets its own unique bus name, so the server sees a
    // different sender than for the shared session connection.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("guesser"));
    // Matches only self-closed nodes whose whole name is Object_ plus digits: Object_3 gives the
    // path /com/Object_3, other children are skipped.
    const QRegularExpression node(QStringLiteral("<node name=\"(Object_[0-9]+)\"/>"));
    const QRegularExpression method(QStringLiteral("<method name=\"([A-Za-z]+)\""));
    for (auto found = node.globalMatch(root); found.hasNext();) {
        const QString path = QStringLiteral("/com/") + found.next().captured(1);
        QStringList methods;
        for (auto m = method.globalMatch(IntrospectText(mine, server, path)); m.hasNext();)
            methods.append(m.next().captured(1));
        std::printf("object=%s methods=%s\n", qPrintable(path),
                    qPrintable(methods.join(QLatin1Char(','))));
        QDBusMessage call =
            QDBusMessage::createMethodCall(server, path, QStringLiteral("org.korvane.lumetrik.COM"),
                                           QStringLiteral("GetIDsOfNames"));
        // The call needs a well-formed argument, here a list with one method name, so that an
        // answer is possible at all.
        call << QStringList{QStringLiteral("RegisterClient")};
        QDBusMessage reply = other.call(call, QDBus::Block, 20000);
        // Any error counts, including a missing reply after 20 seconds, so the printed error name
        // tells a refusal from a timeout.
        std::printf("guessed=%s\n", reply.type() == QDBusMessage::ErrorMessage
                                        ? qPrintable(reply.errorName())
                                        : "answered");
    }
    // Frees the connection name, so a later introspect command opens a new connection instead of
    // getting this one back.
    QDBusConnection::disconnectFromBus(QStringLiteral("guesser"));
}

} // namespace

using platform::com::FAILED;

// Exit codes: 2 if the bus layer fails to start, 3 if the connection to the error manager fails,
// otherwise 0. The result of a command shows only in its printed line, not in the exit code.
int main(int argc, char** argv) {
    // Qt's D-Bus classes need an application object, so it comes before anything that touches the
    // bus.
    QCoreApplication app(argc, argv);
    platform::com::CoInitialize();
    if (FAILED(platform::combus::Initialize()))
        return 2;
    Faultkeeper::CFaultkeeperClient client;
    if (platform::com::HRESULT hr = client.Connect(); FAILED(hr)) {
        std::printf("connect failed 0x%08X\n", static_cast<unsigned>(hr));
        return 3;
    }
    // Each branch moves i past its own arguments. With "log 0xC8200043 2 disk say done", log sits
    // at 1, i becomes 4 and the loop continues at 5 with say. A command with too few arguments
    // matches no branch and is skipped silently, its arguments then being read as commands.
    for (int i = 1; i < argc; ++i) {
        std::string cmd = argv[i];
        if (cmd == "register" && i + 2 < argc) {
            // Base 0 lets strtoul take codes in hex with 0x or in decimal.
            int32_t r = client.RegisterClient(
                0, static_cast<uint32_t>(std::strtoul(argv[i + 2], nullptr, 0)), argv[i + 1]);
            std::printf("register=%d\n", r);
            i += 2;
        } else if (cmd == "text" && i + 2 < argc) {
            std::string t =
                client.GetMessageTextP(static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0)),
                                       {argv[i + 2], "", "", "", ""});
            std::printf("text=%s\n", Visible(t).c_str());
            i += 2;
        } else if (cmd == "log" && i + 3 < argc) {
            std::string t = client.WriteKELMLogFileP(
                static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0)),
                std::atoi(argv[i + 2]), {argv[i + 3], "", "", "", ""});
            std::printf("log=%s\n", Visible(t).c_str());
            i += 3;
        } else if (cmd == "popsync" && i + 4 < argc) {
            int16_t r = client.PopUpSyncP(
                static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0)),
                std::atoi(argv[i + 2]), static_cast<int16_t>(std::atoi(argv[i + 3])),
                {argv[i + 4], "", "", "", ""});
            std::printf("popsync=%d\n", r);
            i += 4;
        } else if (cmd == "popasync" && i + 3 < argc) {
            std::string t =
                client.PopUpASyncP(static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0)),
                                   std::atoi(argv[i + 2]), {argv[i + 3], "", "", "", ""});
            std::printf("popasync=%s\n", Visible(t).c_str());
            i += 3;
        } else if (cmd == "watchdog" && i + 1 < argc) {
            client.QuitWatchDog(std::atoi(argv[++i]));
        } else if (cmd == "waitfile" && i + 1 < argc) {
            const std::string path = argv[++i];
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            // After 120 seconds the wait ends without a message and the next command runs.
            while (access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (cmd == "say" && i + 1 < argc) {
            std::printf("%s\n", argv[++i]);
        } else if (cmd == "server") {
            QString name = QString::fromStdString(
                platform::combus::ClassBusName(Faultkeeper::CLSID_FaultkeeperDocument));
            // The bus itself answers this, and the value is 0 if nobody owns the name.
            std::printf("server=%u\n",
                        QDBusConnection::sessionBus().interface()->servicePid(name).value());
        } else if (cmd == "logmany" && i + 2 < argc) {
            int n = std::atoi(argv[i + 1]);
            uint32_t code = static_cast<uint32_t>(std::strtoul(argv[i + 2], nullptr, 0));
            for (int k = 0; k < n; ++k)
                client.WriteKELMLogFileP(code, 3, {"line " + std::to_string(k), "", "", "", ""});
            std::printf("logged=%d\n", n);
            i += 2;
        } else if (cmd == "introspect") {
            Introspect();
        } else if (cmd == "hold") {
            std::printf("ready\n");
            // The flush at the end of the loop is never reached from here, so "ready" must be
            // pushed out before waiting.
            std::fflush(stdout);
            for (;;)
                pause();
        }
        // Output to a pipe is buffered in blocks; flushing after each command lets the reader see
        // a result while the next one still runs.
        std::fflush(stdout);
    }
    // The client lets go of the error manager while the bus layer is still up.
    client.Disconnect();
    platform::combus::Shutdown();
    return 0;
}

// Calls between programs over the session bus: activation, values, errors, nested calls
// back into a waiting client, references of a killed client, time limits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/tests/MemoryClassStore.h"
#include "platform/combus/Bus.h"
#include "platform/combus/tests/programs/TestPeer.h"
#include "tests/support/SessionBus.h"

// posix_spawn takes the environment explicitly, so the clients started below inherit the one this
// program has at that moment.
extern char** environ;

using namespace platform::com;
namespace bus = platform::combus;

namespace {

// The bus, the application and the transport are set up once for the whole suite, while each test
// gets a new class store. Servers are separate processes, so a test that counts objects or waits
// for a server to end registers a class of its own.
class BusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(suite::test::StartPrivateSessionBus());
        // QCoreApplication takes argc by reference and uses argc and argv for as long as it
        // exists, so both are static like the application itself.
        static int argc = 1;
        static char name[] = "platform_combus_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = new QCoreApplication(argc, argv);
        (void)app;
        // The order matters: bus::Initialize needs an application object on the calling thread,
        // and that thread becomes the one that serves incoming calls. S_FALSE from a repeated
        // Initialize passes as well, hence SUCCEEDED.
        CoInitialize();
        ASSERT_TRUE(SUCCEEDED(bus::Initialize()));
    }
    void SetUp() override {
        // SetClassStore hands back the store it replaces. TearDown puts that one back, so
        // registrations made by one test do not reach the next.
        previous_ = SetClassStore(store_);
        ClassRegistration r;
        r.clsid = comtest::kPeerClass;
        r.progId = "comtest.Peer.1";
        r.localServer32 = COM_TEST_SERVER;
        ASSERT_EQ(RegisterClassEntries(r), S_OK);
    }
    void TearDown() override { SetClassStore(previous_); }

    // Polls the condition and lets the apartment serve for up to 20 ms between polls. A plain
    // sleep would not do: a server's release of an object of ours is an incoming call on this
    // thread. The time limit is checked between rounds, so a slow condition can overrun it, and
    // the condition gets one last try after the limit.
    static bool WaitFor(const std::function<bool()>& done, int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            Apartment::Current()->WaitServing([] { return false; }, 20);
        }
        return done();
    }
    // Registers the test server under a class of the test's own, so that parallel tests
    // that share the bus do not share that server.
    void RegisterOwnServer(REFCLSID clsid) {
        // The program path is quoted because arguments follow it: a space in the path would
        // otherwise end the program name early. The --class argument carries the same CLSID as the
        // key, so the server that starts answers for this class.
        store_->WriteString(ClassKey(clsid) + "\\LocalServer32", "",
                            std::string("\"") + COM_TEST_SERVER + "\" --class " +
                                GuidToString(clsid));
    }
    // Member 3 answers how many peers the server holds alive, the asked one included. A failed
    // call gives -1, which no real count equals, so a check for a positive count also catches a
    // broken call.
    static int32_t LivePeers(IDispatch* monitor) {
        Variant r;
        return SUCCEEDED(DispGet(monitor, 3, &r)) ? r.lVal : -1;
    }

    std::shared_ptr<suite::test::MemoryClassStore> store_ =
        std::make_shared<suite::test::MemoryClassStore>();
    std::shared_ptr<IClassStore> previous_;
};

// Gives a value as "vartype:text" for comparison and failure messages, such as "8:cell" for a
// VT_BSTR. An array shows its type and element count, so one double gives "array8197:1" (0x2000 +
// 5); its contents have to be compared separately. A value that has no text form gives the vartype
// alone.
std::string Show(const VARIANT& v) {
    Variant s;
    if (v.vt & VT_ARRAY)
        return "array" + std::to_string(v.vt) + ":" + std::to_string(SafeArrayCount(v.parray));
    if (SUCCEEDED(VariantChangeType(&s, &v, VARIANT_ALPHABOOL, VT_BSTR)))
        return std::to_string(v.vt) + ":" + BstrToUtf8(s.bstrVal);
    return std::to_string(v.vt);
}

} // namespace

TEST_F(BusTest, ActivationValuesReferencesAndErrors) {
    ComPtr<IDispatch> peer;
    ASSERT_EQ(CoCreateInstance(comtest::kPeerClass, CLSCTX_LOCAL_SERVER, peer), S_OK);

    // CY is an integer scaled by 10,000, so this is the amount 12.3456.
    CY cy{123456};
    Variant cyv;
    cyv.vt = VT_CY;
    cyv.cyVal = cy;
    // The list mixes types that have a D-Bus type of their own with those that travel as the
    // marked struct (VT_R4, VT_EMPTY, VT_NULL, VT_ERROR, VT_CY). 4000000000 is above the int32
    // maximum and -5000000000 needs 64 bits, so a narrowed value would show. The string literal is
    // split because a hex escape takes every hex digit after it: "\x9Fe" would be read as one
    // escape.
    const Variant values[] = {Variant(int16_t{-12}),
                              Variant(int32_t{70000}),
                              Variant(2.5),
                              Variant(true),
                              Variant("Gr\xC3\xBC\xC3\x9F"
                                      "e"),
                              Variant(uint8_t{200}),
                              Variant(uint32_t{4000000000u}),
                              Variant(int64_t{-5000000000}),
                              Variant(1.25f),
                              Variant(),
                              Variant::Null(),
                              Variant::Error(E_FAIL),
                              cyv};
    for (const auto& v : values) {
        Variant r;
        // Member 2 returns its argument, so each value crosses the bus twice, once as an argument
        // and once as a result.
        ASSERT_EQ(DispCall(peer.Get(), 2, {v}, &r), S_OK) << Show(v);
        EXPECT_EQ(r.vt, v.vt);
        EXPECT_EQ(Show(r), Show(v));
    }
    // Arrays: bytes, doubles, strings, nested variants, and one with another lower bound.
    Variant bytes = Variant::Bytes("\x00\x01\xFF", 3);
    Variant r;
    ASSERT_EQ(DispCall(peer.Get(), 2, {bytes}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_ARRAY | VT_UI1);
    // The length is given on both sides because the first byte is zero, which would end a C string
    // at once.
    EXPECT_EQ(std::string(static_cast<char*>(r.parray->pvData), 3), std::string("\x00\x01\xFF", 3));
    ASSERT_EQ(DispCall(peer.Get(), 2, {Variant::Doubles({1.5, -2.0})}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(static_cast<double*>(r.parray->pvData)[1], -2.0);
    SAFEARRAY* rows = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    Variant first("cell");
    // Detach moves the value into the array's slot and leaves the local Variant empty. The string
    // and the inner array then have one owner, the outer array, and are not freed a second time
    // when the locals go out of scope.
    first.Detach(&static_cast<VARIANT*>(rows->pvData)[0]);
    Variant second = Variant::Doubles({7});
    second.Detach(&static_cast<VARIANT*>(rows->pvData)[1]);
    ASSERT_EQ(DispCall(peer.Get(), 2, {Variant::FromArray(rows)}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(Show(static_cast<VARIANT*>(r.parray->pvData)[0]), "8:cell");
    EXPECT_EQ(static_cast<VARIANT*>(r.parray->pvData)[1].vt, VT_ARRAY | VT_R8);
    // Two elements with lower bound 5 have the indices 5 and 6, so pvData[1] is element 6. A D-Bus
    // array has no place for a lower bound, which is why such an array goes as the marked struct.
    SAFEARRAY* shifted = SafeArrayCreateVector(VT_I4, 5, 2);
    static_cast<int32_t*>(shifted->pvData)[1] = 42;
    ASSERT_EQ(DispCall(peer.Get(), 2, {Variant::FromArray(shifted)}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_ARRAY | VT_I4);
    int32_t lo = 0;
    SafeArrayGetLBound(r.parray, 1, &lo);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(static_cast<int32_t*>(r.parray->pvData)[1], 42);

    // By-reference argument.
    BSTR head = SysAllocStringUtf8("old");
    VARIANT out;
    // The variant holds the address of head, not a string. The proxy has to write the callee's new
    // string back through that pointer, and the string found in head afterwards belongs to this
    // test, which frees it.
    out.vt = VT_BYREF | VT_BSTR;
    out.pbstrVal = &head;
    Variant text("mass");
    // DISPPARAMS lists arguments last to first: args[0] is the second parameter (the by-reference
    // one) and args[1] the first, "mass". The array holds plain copies, and text stays the owner
    // of its string, so the elements must not be cleared.
    VARIANT args[2] = {out, text};
    DISPPARAMS p{args, nullptr, 2, 0};
    ASSERT_EQ(peer->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.lVal, 4);
    EXPECT_EQ(BstrToUtf8(head), "m");
    SysFreeString(head);

    // Names, errors.
    DISPID id = 0;
    EXPECT_EQ(DispIdOf(peer.Get(), "makechild", &id), S_OK);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(DispIdOf(peer.Get(), "NoSuchMember", &id), DISP_E_UNKNOWNNAME);
    EXCEPINFO ei{};
    // The HRESULT says that the callee raised an exception, while the cause travels in EXCEPINFO:
    // E_FAIL arrives in scode and does not replace DISP_E_EXCEPTION. The strings belong to the
    // caller, so ClearExcepInfo frees them.
    EXPECT_EQ(DispCall(peer.Get(), 4, {}, nullptr, &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(BstrToUtf8(ei.bstrDescription), "The object was deleted.");
    EXPECT_EQ(BstrToUtf8(ei.bstrSource), "comtest.Peer");
    EXPECT_EQ(ei.scode, E_FAIL);
    ClearExcepInfo(&ei);
    // Failures without an exception keep their own code across the bus: 99 is no member, and
    // member 2 needs an argument.
    EXPECT_EQ(DispCall(peer.Get(), 99, {}, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(DispCall(peer.Get(), 2, {}, nullptr), DISP_E_BADPARAMCOUNT);

    // Objects: a child comes back as a proxy; sent back, the server sees its own object and
    // returns it, which is the same proxy here.
    Variant child;
    ASSERT_EQ(DispCall(peer.Get(), 5, {}, &child), S_OK);
    ASSERT_EQ(child.vt, VT_DISPATCH);
    Variant echoed;
    ASSERT_EQ(DispCall(peer.Get(), 2, {child}, &echoed), S_OK);
    // Comparing pointers is enough to prove identity: a second proxy for the same remote object
    // would have another address.
    EXPECT_EQ(echoed.pdispVal, child.pdispVal);
    const int32_t before = LivePeers(peer.Get());
    // Both variants hold the same proxy, so both must be cleared before the server's count can
    // drop by one. The drop is waited for, as the server handles the release in its own time.
    child.Clear();
    echoed.Clear();
    EXPECT_TRUE(WaitFor([&] { return LivePeers(peer.Get()) == before - 1; }, 60000))
        << "released proxies release the object";
}

// A flag's exact value and a success code other than S_OK are answers a callee gives on
// purpose (a property that reads true only for -1; S_FALSE for "no value"): both arrive.
TEST_F(BusTest, FlagValuesAndSuccessCodesArriveAsSent) {
    ComPtr<IDispatch> peer;
    ASSERT_EQ(CoCreateInstance(comtest::kPeerClass, CLSCTX_LOCAL_SERVER, peer), S_OK);
    for (const VARIANT_BOOL flag :
         {VARIANT_TRUE, VARIANT_FALSE, VARIANT_BOOL{1}, VARIANT_BOOL{2}}) {
        Variant sent;
        // The fields are set by hand because Variant(true) could not carry 1 or 2. The check below
        // compares boolVal itself, since as text every nonzero flag would look the same.
        sent.vt = VT_BOOL;
        sent.boolVal = flag;
        Variant r;
        ASSERT_EQ(DispCall(peer.Get(), 2, {sent}, &r), S_OK) << flag;
        EXPECT_EQ(r.vt, VT_BOOL) << flag;
        EXPECT_EQ(r.boolVal, flag);
    }
    SAFEARRAY* flags = SafeArrayCreateVector(VT_BOOL, 0, 3);
    // The third element is the critical one: sent as a D-Bus boolean, 1 would come back as -1.
    const VARIANT_BOOL values[] = {VARIANT_TRUE, VARIANT_FALSE, 1};
    std::memcpy(flags->pvData, values, sizeof values);
    Variant r;
    ASSERT_EQ(DispCall(peer.Get(), 2, {Variant::FromArray(flags)}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_ARRAY | VT_BOOL);
    ASSERT_EQ(SafeArrayCount(r.parray), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<VARIANT_BOOL*>(r.parray->pvData)[i], values[i]) << i;

    struct Case {
        HRESULT code;
        Variant value;
    };
    // Member 10 returns the value it is given together with the success code it is given. S_FALSE
    // is tried with and without a value, to show that the code neither drops the result nor turns
    // the call into a failure.
    const Case cases[] = {{S_FALSE, Variant()}, {S_FALSE, Variant(2.5)}, {S_OK, Variant(7)}};
    for (const Case& c : cases) {
        Variant answer;
        EXPECT_EQ(DispCall(peer.Get(), 10, {c.value, Variant(int32_t{c.code})}, &answer), c.code)
            << Show(c.value);
        EXPECT_EQ(Show(answer), Show(c.value));
    }
}

TEST_F(BusTest, NestedCallsBackIntoTheWaitingClient) {
    ComPtr<IDispatch> peer;
    ASSERT_EQ(CoCreateInstance(comtest::kPeerClass, CLSCTX_LOCAL_SERVER, peer), S_OK);
    // This peer lives in the test program. Passing it as an argument exports it, and the server
    // receives a proxy through which it calls back.
    auto local = MakeObject<comtest::Peer>("C");
    Variant r;
    ASSERT_EQ(
        DispCall(peer.Get(), 1, {Variant(static_cast<IDispatch*>(local.Get())), Variant(5)}, &r),
        S_OK);
    // Each side calls the other with the depth reduced by one, and the outermost call is listed
    // first. C4, C2 and C0 run on this thread while it is still waiting for the answer to S5; a
    // wait that did not serve calls would block both programs until the time limit.
    EXPECT_EQ(r.ToUtf8(), "S5 C4 S3 C2 S1 C0");
    peer.Reset();
    // The local pointer still holds the peer, but the count covers references held by other
    // programs, so it can reach zero here.
    EXPECT_TRUE(WaitFor([&] { return bus::ExportedObjectCount() == 0; }, 60000))
        << "the server released the references to our object it was handed";
}

TEST_F(BusTest, KilledClientLosesItsObjects) {
    constexpr CLSID kOwn = MakeGuid("7C3A51E0-2B94-4D6A-8E1F-3A5B7C9D0E14");
    RegisterOwnServer(kOwn);
    ComPtr<IDispatch> monitor;
    ASSERT_EQ(CoCreateInstance(kOwn, CLSCTX_LOCAL_SERVER, monitor), S_OK);
    const int32_t base = LivePeers(monitor.Get());
    // The monitor is itself a live peer, so the count is at least one; this also rules out the -1
    // of a failed call.
    ASSERT_GT(base, 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The client's standard output becomes the write end of the pipe, through which it reports
    // that it holds its objects.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char path[] = COM_TEST_CLIENT;
    std::string classText = GuidToString(kOwn);
    char* argv[] = {path, classText.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, read reports end of file if the client dies
    // early, and the loop ends without waiting for poll to time out.
    close(fds[1]);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // The 20 s limit applies to each character, not to the whole line. Newlines are skipped, and
    // the loop stops as soon as the text reads "ready".
    while (line != "ready" && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1)
        if (c != '\n')
            line += c;
    close(fds[0]);
    ASSERT_EQ(line, "ready");
    // By the time it reports ready, the client holds four peers, on top of those counted before.
    EXPECT_EQ(LivePeers(monitor.Get()), base + 4);

    // SIGKILL cannot be caught, so the client has no chance to release anything. The count can
    // fall back only because the server notices that the client's bus connection has ended.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(WaitFor([&] { return LivePeers(monitor.Get()) == base; }, 60000));
}

TEST_F(BusTest, CallTimeLimits) {
    ComPtr<IDispatch> peer;
    ASSERT_EQ(CoCreateInstance(comtest::kPeerClass, CLSCTX_LOCAL_SERVER, peer), S_OK);
    ASSERT_EQ(bus::SetCallTimeout(peer.Get(), 200), S_OK);
    // The call is asked to take 1500 ms against a limit of 200 ms, so the caller gives up first.
    // The limit belongs to the proxy and stays until it is set again, as the next step does.
    EXPECT_EQ(DispCall(peer.Get(), 6, {Variant(1500)}), RPC_E_TIMEOUT);
    ASSERT_EQ(bus::SetCallTimeout(peer.Get(), bus::kNoTimeLimit), S_OK);
    EXPECT_EQ(DispCall(peer.Get(), 6, {Variant(300)}), S_OK)
        << "no time limit: waits as long as the call takes";
    auto local = MakeObject<comtest::Peer>();
    // The object is a local one and no proxy, so there is no limit to set.
    EXPECT_EQ(bus::SetCallTimeout(local->GetUnknown(), 5), E_INVALIDARG);
}

TEST_F(BusTest, ServerEndsWithItsLastObjectAndActivationFailures) {
    // A class of its own, so that no other test keeps this server alive.
    constexpr CLSID kOwn = MakeGuid("7C3A51E0-2B94-4D6A-8E1F-3A5B7C9D0E13");
    RegisterOwnServer(kOwn);
    const QString name = QString::fromStdString(bus::ClassBusName(kOwn));
    {
        // The block bounds the life of the only reference: the name must be registered inside it
        // and disappear after it.
        ComPtr<IDispatch> peer;
        ASSERT_EQ(CoCreateInstance(kOwn, CLSCTX_LOCAL_SERVER, peer), S_OK);
        EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value());
    }
    // The bus is asked about the name instead of creating an object, because a creation would
    // start the server again.
    EXPECT_TRUE(WaitFor(
        [&] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
        },
        60000))
        << "a server started by the layer ends with its last object";

    constexpr CLSID kUnknown = MakeGuid("7C3A51E0-2B94-4D6A-8E1F-3A5B7C9D0E12");
    ComPtr<IDispatch> none;
    EXPECT_EQ(CoCreateInstance(kUnknown, CLSCTX_LOCAL_SERVER, none), REGDB_E_CLASSNOTREG);
    // Two ways to fail with one result: /bin/false starts but exits without owning the class's
    // name, and the second path cannot be started at all. Before these entries existed, the error
    // was REGDB_E_CLASSNOTREG.
    store_->WriteString(ClassKey(kUnknown) + "\\LocalServer32", "", "/bin/false");
    EXPECT_EQ(CoCreateInstance(kUnknown, CLSCTX_LOCAL_SERVER, none), CO_E_SERVER_EXEC_FAILURE);
    store_->WriteString(ClassKey(kUnknown) + "\\LocalServer32", "", "/no/such/program");
    EXPECT_EQ(CoCreateInstance(kUnknown, CLSCTX_LOCAL_SERVER, none), CO_E_SERVER_EXEC_FAILURE);
}

namespace {

// QDBus::Block waits without running the event loop, so this suits requests that the server
// answers without calling back into this program. A failure or a timeout comes back as an
// ErrorMessage reply.
QDBusMessage Introspect(QDBusConnection& connection, const QString& service, const QString& path) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    return connection.call(m, QDBus::Block, 20000);
}

// An error reply or one without arguments gives an empty text, in which a search finds nothing.
QString Text(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments()[0].toString()
               : QString();
}

} // namespace

TEST_F(BusTest, IntrospectionShowsTheCallersObjectsAndAGuessedPathIsRefused) {
    constexpr CLSID kOwn = MakeGuid("7C3A51E0-2B94-4D6A-8E1F-3A5B7C9D0E15");
    RegisterOwnServer(kOwn);
    ComPtr<IDispatch> peer;
    ASSERT_EQ(CoCreateInstance(kOwn, CLSCTX_LOCAL_SERVER, peer), S_OK);
    QDBusConnection mine = QDBusConnection::sessionBus();
    // Resolves the class's name to the unique name of the connection that owns it, so the requests
    // below go to that very process.
    const QString server =
        mine.interface()->serviceOwner(QString::fromStdString(bus::ClassBusName(kOwn))).value();
    ASSERT_FALSE(server.isEmpty());

    // The holder sees the class and its object, each with its methods.
    const QString root = Text(Introspect(mine, server, QStringLiteral("/com")));
    const QString classNode = QStringLiteral("Class_") + QString::fromStdString(GuidToHex(kOwn));
    EXPECT_TRUE(root.contains(QStringLiteral("<node name=\"") + classNode + QStringLiteral("\"/>")))
        << root.toStdString();
    const qsizetype at = root.indexOf(QStringLiteral("<node name=\"Object_"));
    ASSERT_GE(at, 0) << root.toStdString();
    // The opening <node name=" is 12 characters long, so the name starts at at + 12 and runs to
    // the next quote. With at = 40 and the name Object_7, the quote is at 60 and the length is 60
    // - 40 - 12 = 8.
    const QString objectPath = QStringLiteral("/com/") +
                               root.mid(at + 12, root.indexOf(QLatin1Char('"'), at + 12) - at - 12);
    const QString object = Text(Introspect(mine, server, objectPath));
    for (const char* method : {"Invoke", "GetIDsOfNames", "Release", "AddRefFor", "Introspect"})
        EXPECT_TRUE(
            object.contains(QStringLiteral("<method name=\"%1\"").arg(QLatin1String(method))))
            << method;
    EXPECT_TRUE(Text(Introspect(mine, server, QStringLiteral("/com/") + classNode))
                    .contains(QStringLiteral("CreateInstance")));
    EXPECT_TRUE(Text(Introspect(mine, server, QStringLiteral("/")))
                    .contains(QStringLiteral("<node name=\"com\"")))
        << "tools walk the tree from the root";

    // A second client that guesses the path can neither see nor call the object, nor take
    // a reference to it, nor drop the holder's.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("guesser"));
    // A second connection in the same process has a unique name of its own, so to the server it is
    // a different client.
    ASSERT_TRUE(other.isConnected());
    EXPECT_FALSE(Text(Introspect(other, server, QStringLiteral("/com")))
                     .contains(QStringLiteral("Object_")));
    EXPECT_EQ(Introspect(other, server, objectPath).type(), QDBusMessage::ErrorMessage);
    auto call = [&](const QString& member, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            server, objectPath, QStringLiteral("org.korvane.lumetrik.COM"), member);
        m.setArguments(args);
        return other.call(m, QDBus::Block, 20000);
    };
    // The arguments of Invoke in wire order: DISPID 3, the flags as uint16, no arguments ("av")
    // and no named DISPIDs ("ai"). The exact Qt types matter, as they decide the D-Bus signature
    // of the message.
    const QVariantList getLivePeers{
        QVariant(3), QVariant::fromValue(static_cast<ushort>(DISPATCH_PROPERTYGET)),
        QVariant::fromValue(QVariantList()), QVariant::fromValue(QList<int>())};
    QDBusMessage refused = call(QStringLiteral("Invoke"), getLivePeers);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    // The error name shows that the object layer itself refused the call, not the bus or Qt.
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.korvane.lumetrik.COM.Error"));
    EXPECT_EQ(call(QStringLiteral("AddRefFor"), {QVariant(other.baseService())}).type(),
              QDBusMessage::ErrorMessage);
    // Invoke is tried again after AddRefFor, to show that the refused request did not give the
    // caller access after all.
    EXPECT_EQ(call(QStringLiteral("Invoke"), getLivePeers).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(QStringLiteral("Release"), {QVariant(100u)}).type(), QDBusMessage::ErrorMessage);
    EXPECT_GT(LivePeers(peer.Get()), 0) << "the holder's object is still served to the holder";
    QDBusConnection::disconnectFromBus(QStringLiteral("guesser"));
}

// An enumerator handed to another program: Next, Skip, Reset and Clone are served by its
// owner, the items arrive as objects of the owner, and S_FALSE is an answer, not a failure.
TEST_F(BusTest, EnumeratorAcrossProcesses) {
    ComPtr<IDispatch> peer;
    ASSERT_EQ(CoCreateInstance(comtest::kPeerClass, CLSCTX_LOCAL_SERVER, peer), S_OK);
    Variant made;
    // Asks for an enumerator over four items, whose names are e0 to e3.
    ASSERT_EQ(DispCall(peer.Get(), 8, {Variant(4)}, &made), S_OK);
    ASSERT_EQ(made.vt, VT_UNKNOWN);
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(made.punkVal->QueryInterface(IEnumVARIANT::kIid, e.PutVoid()), S_OK);
    ComPtr<IEnumVARIANT> notEnumerator;
    EXPECT_EQ(peer->QueryInterface(IEnumVARIANT::kIid, notEnumerator.PutVoid()), E_NOINTERFACE)
        << "an object that is no enumerator is not taken for one";

    // Joins the names of the fetched items, read through member 9 of each, with "?" for an item
    // that is no object or does not answer. It also clears each item, so the same array can be
    // passed to the next call.
    auto names = [](VARIANT* items, ULONG n) {
        std::string out;
        for (ULONG i = 0; i < n; ++i) {
            Variant name;
            if (items[i].vt != VT_DISPATCH || FAILED(DispGet(items[i].pdispVal, 9, &name)))
                out += "?";
            else
                out += name.ToUtf8();
            VariantClear(&items[i]);
        }
        return out;
    };
    VARIANT items[8];
    // A start value that no fetch here could give, so a Next that leaves the count unset is
    // noticed.
    ULONG fetched = 99;
    ASSERT_EQ(e->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(names(items, fetched), "e0e1");
    ComPtr<IEnumVARIANT> copy;
    // The clone is made at position 2. The original then skips e2 and finds e3 alone, while the
    // clone still yields e2 and e3: the two positions are independent.
    ASSERT_EQ(e->Clone(copy.Put()), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    ASSERT_EQ(e->Next(5, items, &fetched), S_FALSE) << "fewer were left";
    EXPECT_EQ(names(items, fetched), "e3");
    EXPECT_EQ(e->Skip(1), S_FALSE);
    ASSERT_EQ(copy->Next(8, items, &fetched), S_FALSE)
        << "the clone goes on from where it was made";
    EXPECT_EQ(names(items, fetched), "e2e3");
    ASSERT_EQ(e->Reset(), S_OK);
    // The count pointer may be null when one item is asked for, since the return code then tells
    // whether it came. With two items a short result could not be told apart, hence E_POINTER
    // below.
    ASSERT_EQ(e->Next(1, items, nullptr), S_OK);
    EXPECT_EQ(names(items, 1), "e0");
    EXPECT_EQ(e->Next(2, items, nullptr), E_POINTER);
}

// A server started with -Embedding that keeps objects of its own alive ends when the last
// of its clients lets go of the last object it held, not before.
TEST_F(BusTest, EmbeddedServerEndsWhenItsLastClientLetsGo) {
    constexpr CLSID kOwn = MakeGuid("7C3A51E0-2B94-4D6A-8E1F-3A5B7C9D0E15");
    store_->WriteString(ClassKey(kOwn) + "\\LocalServer32", "",
                        std::string("\"") + COM_TEST_SERVER + "\" --exports --class " +
                            GuidToString(kOwn));
    const QString name = QString::fromStdString(bus::ClassBusName(kOwn));
    auto running = [&] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
    };
    ComPtr<IDispatch> mine;
    ASSERT_EQ(CoCreateInstance(kOwn, CLSCTX_LOCAL_SERVER, mine), S_OK);

    // The second client: holds its objects until it reads a line.
    int out[2], in[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(in), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Two pipes join the programs: the client writes its reports to out and waits for a line on
    // in. It closes the ends it does not use; a copy of in[1] left open in the client would keep
    // it from seeing end of file on its own input.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    char path[] = COM_TEST_CLIENT;
    std::string classText = GuidToString(kOwn);
    char release[] = "release";
    char* argv[] = {path, classText.data(), release, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    // Returns one line without its newline, or what has arrived so far when the client closes its
    // output or stays silent for 30 s.
    auto readLine = [&] {
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 30000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    };
    ASSERT_EQ(readLine(), "ready");

    // The order is the point of the test: this program lets go first while the client holds on, so
    // the server has to survive this release and end after the client's.
    mine.Reset();
    EXPECT_TRUE(running()) << "the other client still holds its objects";

    ASSERT_EQ(write(in[1], "\n", 1), 1);
    EXPECT_EQ(readLine(), "released");
    EXPECT_TRUE(WaitFor([&] { return !running(); }, 60000))
        << "the last client let go: the server ended";
    // The client may already have ended, so the result of kill is ignored. Its process id cannot
    // be reused before waitpid collects it, so the signal cannot hit another process.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    close(in[1]);
}

namespace {

// A sink of the source's events in this program: it keeps the texts it receives and,
// while it handles one, asks the source how many sinks it has (a call back into the
// program that fires).
class RecordingSink final : public ComObject<DispatchImpl<RecordingSink>> {
public:
    static const DispatchTable<RecordingSink>& Table() {
        // The table is built once and shared by all sinks; the handler receives the sink the call
        // is meant for as self.
        static const DispatchTable<RecordingSink> t{
            {1,
             "OnEvent",
             MemberKind::Method,
             {{"Text", VT_BSTR}},
             [](RecordingSink& self, DispArgs& a, Variant&) {
                 Variant sinks;
                 // The server is still inside the call that fired the event, so it has to serve
                 // this request while it waits for the sink to return.
                 DispGet(self.source.Get(), 3, &sinks);
                 self.events.push_back(a.Utf8(0) + "/" + std::to_string(sinks.lVal));
                 return S_OK;
             }},
        };
        return t;
    }
    // The sink holds the source and, once advised, the source holds the sink. Unadvise breaks this
    // cycle.
    ComPtr<IDispatch> source;
    std::vector<std::string> events;
};

} // namespace

// A sink in this program advised on a connection point of another program's object: the
// events arrive here, also when they are fired from a thread of the server other than the
// one that serves calls; after Unadvise none arrive and the server lets go of the sink.
TEST_F(BusTest, SinkInAnotherProgramReceivesEvents) {
    ComPtr<IDispatch> peer;
    ASSERT_EQ(CoCreateInstance(comtest::kPeerClass, CLSCTX_LOCAL_SERVER, peer), S_OK);
    Variant made;
    ASSERT_EQ(DispCall(peer.Get(), 11, {}, &made), S_OK);
    ASSERT_EQ(made.vt, VT_DISPATCH);
    ComPtr<IDispatch> source(made.pdispVal);

    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(source->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid()), S_OK);
    ComPtr<IConnectionPointContainer> none;
    EXPECT_EQ(peer->QueryInterface(IConnectionPointContainer::kIid, none.PutVoid()), E_NOINTERFACE)
        << "an object without connection points is not taken for a container";
    ComPtr<IConnectionPoint> point;
    // The source fires no events through IDispatch as such, so asking for that interface finds no
    // connection point.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(comtest::kSourceEvents, point.Put()), S_OK);
    IID events{};
    ASSERT_EQ(point->GetConnectionInterface(&events), S_OK);
    EXPECT_EQ(events, comtest::kSourceEvents);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
    ASSERT_TRUE(back);

    auto sink = MakeObject<RecordingSink>();
    sink->source = source;
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    ASSERT_EQ(DispCall(source.Get(), 1, {Variant("main")}), S_OK);
    ASSERT_EQ(DispCall(source.Get(), 2, {Variant("thread")}), S_OK);
    // There is no wait before this check, so an event delivered late would be missing. The "/1" is
    // the number of sinks the source reported while the event was being handled.
    EXPECT_EQ(sink->events, (std::vector<std::string>{"main/1", "thread/1"}))
        << "each event arrived before the call that fired it returned";

    // A cookie that was not given out is refused and leaves the real connection in place, which
    // the next Unadvise still finds.
    EXPECT_EQ(point->Unadvise(cookie + 7), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    ASSERT_EQ(DispCall(source.Get(), 1, {Variant("after")}), S_OK);
    EXPECT_EQ(sink->events.size(), 2u);
    Variant sinks;
    ASSERT_EQ(DispGet(source.Get(), 3, &sinks), S_OK);
    EXPECT_EQ(sinks.lVal, 0);
    // The sink pointer of this test is still alive; what has to go is the reference the server got
    // through Advise.
    EXPECT_TRUE(WaitFor([] { return bus::ExportedObjectCount() == 0; }, 60000))
        << "the server let go of the sink it was handed";
}

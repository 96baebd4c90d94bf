// Serves comtest::Peer. Started with -Embedding it ends with its last object; started
// by hand it serves until it is ended. With "--exports" (and -Embedding) it keeps an
// object of its own alive and ends when its clients hold no object any more, as a
// program with windows and objects of its own does.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <string>
#include <utility>

#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/combus/tests/programs/TestPeer.h"

using namespace platform::com;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CoInitialize();
    if (FAILED(platform::combus::Initialize()))
        return 2;
    const bool byCom = platform::combus::StartedByCom(argc, argv);
    // "--class {CLSID}" serves the class under another CLSID, so that a test can have a
    // server of its own.
    CLSID clsid = comtest::kPeerClass;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--class" && FAILED(CLSIDFromString(argv[i + 1], &clsid)))
            return 4;
    bool byExports = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--exports")
            byExports = true;
    auto factory = MakeObject<ClassFactory<comtest::Peer>>();
    uint32_t cookie = 0;
    ComPtr<comtest::Peer> own;
    if (byCom && byExports) {
        own = MakeObject<comtest::Peer>("own");
        platform::combus::SetExportsEmptyCallback([&cookie] {
            if (cookie)
                CoRevokeClassObject(std::exchange(cookie, 0));
            QCoreApplication::quit();
        });
    }
    // Started by the layer: the last object's end gives up the name at once (so the next
    // client starts a new server) and ends the program.
    else if (byCom)
        SetModuleEmptyCallback([&cookie] {
            if (cookie)
                CoRevokeClassObject(std::exchange(cookie, 0));
            QCoreApplication::quit();
        });
    if (FAILED(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie)))
        return 3;
    // Ends when its bus goes away, so that it never outlives the test that started it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (!QDBusConnection::sessionBus().isConnected())
            QCoreApplication::quit();
    });
    watch.start(500);
    const int rc = app.exec();
    own.Reset();
    if (cookie)
        CoRevokeClassObject(cookie);
    platform::combus::Shutdown();
    CoUninitialize();
    return rc;
}

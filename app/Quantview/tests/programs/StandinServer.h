#pragma once
// The life of a test's stand-in server program: its one class served on the session bus
// until the last object goes, or until the bus goes, so that it never outlives the test
// that started it.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"

#include <utility>

namespace suite::standin {

// The exit code: the event loop's, 2 without a bus, 3 when the class cannot be registered.
inline int ServeClass(QCoreApplication& app, const platform::com::CLSID& clsid,
                      platform::com::IClassFactory* factory) {
    using namespace platform::com;
    CoInitialize();
    if (FAILED(platform::combus::Initialize()))
        return 2;
    uint32_t cookie = 0;
    SetModuleEmptyCallback([&cookie] {
        if (cookie)
            CoRevokeClassObject(std::exchange(cookie, 0));
        QCoreApplication::quit();
    });
    if (FAILED(CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie)))
        return 3;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (!QDBusConnection::sessionBus().isConnected())
            QCoreApplication::quit();
    });
    watch.start(500);
    const int rc = app.exec();
    if (cookie)
        CoRevokeClassObject(cookie);
    platform::combus::Shutdown();
    CoUninitialize();
    return rc;
}

} // namespace suite::standin

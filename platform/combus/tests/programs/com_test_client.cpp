// Creates a Peer (of the class given as the argument, or the default one) and three
// children in the running server, writes "ready" and waits to be killed. With a second
// argument "release" it lets go of them all when a line arrives on its input, writes
// "released" and waits on, still connected.

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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
    CLSID clsid = comtest::kPeerClass;
    if (argc > 1 && FAILED(CLSIDFromString(argv[1], &clsid)))
        return 5;
    ComPtr<IDispatch> peer;
    if (FAILED(CoCreateInstance(clsid, CLSCTX_LOCAL_SERVER, peer)))
        return 3;
    std::vector<Variant> children(3);
    for (auto& c : children)
        if (FAILED(DispCall(peer.Get(), 5, {}, &c)))
            return 4;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    if (argc > 2 && std::string(argv[2]) == "release")
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char c;
            if (read(0, &c, 1) != 1)
                return;
            input.setEnabled(false);
            children.clear();
            peer.Reset();
            std::fputs("released\n", stdout);
            std::fflush(stdout);
        });
    else
        input.setEnabled(false);
    return app.exec();
}

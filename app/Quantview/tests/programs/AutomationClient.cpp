// A second automation client of the main program: creates Application, writes
// "ready <count of open analyses>", then for each line on its input: "name" writes the
// application's name, "release" lets go of everything and writes "released".

#include "interfaces/PeakoraApplication.h"

#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <string>

using namespace platform::com;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CoInitialize();
    if (FAILED(platform::combus::Initialize()))
        return 2;
    ComPtr<IDispatch> application;
    if (FAILED(CoCreateInstance(Peakora::CLSID_Application, CLSCTX_LOCAL_SERVER, application)))
        return 3;
    Variant analyses, count;
    if (FAILED(DispGet(application.Get(), Peakora::DISPID_Application_Analyses, &analyses)) ||
        FAILED(DispGet(analyses.pdispVal, Peakora::DISPID_Collection_Count, &count)))
        return 4;
    std::printf("ready %d\n", count.lVal);
    std::fflush(stdout);
    std::string line;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (read(0, &c, 1) != 1) {
            input.setEnabled(false);
            return;
        }
        if (c != '\n') {
            line += c;
            return;
        }
        if (line == "name") {
            Variant name;
            const HRESULT hr =
                application ? DispGet(application.Get(), Peakora::DISPID_Application_Name, &name)
                            : E_POINTER;
            std::printf("%s\n", SUCCEEDED(hr) ? name.ToUtf8().c_str() : "failed");
        } else if (line == "release") {
            analyses = Variant();
            application.Reset();
            std::printf("released\n");
        }
        std::fflush(stdout);
        line.clear();
    });
    return app.exec();
}

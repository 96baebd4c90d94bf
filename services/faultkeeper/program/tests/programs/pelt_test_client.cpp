// The analysis objects' own error-manager client over the bus, for the tests: connects
// the library (its registration as "PELT" beside this program), logs a thrown
// CPELTException and releases the connection.

#include "analysis/objects/PELTException.h"
#include "analysis/objects/PELTFaultkeeper.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "services/faultkeeper/client/BusFaultkeeper.h"

#include <QCoreApplication>

#include <cstdio>

using namespace VEXA::PELT;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::com::CoInitialize();
    if (platform::com::FAILED(platform::combus::Initialize()))
        return 2;
    CPELTFaultkeeper::SetCreator([] { return Faultkeeper::ConnectFaultkeeper(); });
    CPELTFaultkeeper* client = CPELTFaultkeeper::GetPELTFaultkeeper();
    std::printf("created=%d\n", client->CreateFaultkeeper() ? 1 : 0);
    try {
        PELTError<kMemberNotSet>::Args<2>::Error(std::string("Clone"),
                                                 std::string("m_pCalibrator"));
    } catch (CPELTException* e) {
        std::printf("logged=%d\n", e->LogError() ? 1 : 0);
        e->Delete();
    }
    client->ReleaseFaultkeeper();
    platform::combus::Shutdown();
    return 0;
}

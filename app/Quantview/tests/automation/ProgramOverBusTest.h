#pragma once
// The shared ground of the tests that drive the real main program from this test program
// over the bus: each test registers the sample's parameter definition and the program's
// classes, lets the bus start the program, and waits for it to end.

#include "app/Quantview/tests/AutomationCalls.h"

#include "interfaces/PeakoraApplication.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/SampleDefinition.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace suite::automation {

// Whether some program serves the class on the bus.
inline bool ClassServed(const platform::com::CLSID& clsid) {
    return QDBusConnection::sessionBus()
        .interface()
        ->isServiceRegistered(QString::fromStdString(platform::combus::ClassBusName(clsid)))
        .value();
}
inline bool ServerRunning() {
    return ClassServed(Peakora::CLSID_Application);
}

// Serves this thread's calls while it waits, so callbacks from the program get through.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        platform::com::Apartment::Current()->WaitServing([] { return false; }, 20);
    }
    return done();
}

inline platform::com::ComPtr<platform::com::IDispatch> Object(const Call& call) {
    return call.value.vt == platform::com::VT_DISPATCH
               ? platform::com::ComPtr<platform::com::IDispatch>(call.value.pdispVal)
               : nullptr;
}

class ProgramOverBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "Quantview_automation_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        ASSERT_FALSE(platform::com::FAILED(platform::com::CoInitialize()));
        ASSERT_FALSE(platform::com::FAILED(platform::combus::Initialize()));
    }
    void SetUp() override {
        ASSERT_FALSE(ServerRunning()) << "each test starts its own program";
        ASSERT_TRUE(suite::tools::WriteSampleParameterDefinition(dir / "definition.xml"));
        using VEXA::KIV::WINGENERIC::CRegistryHelper;
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        VEXA::PEAKORA::SUBKEY_VARTABDEFFILES,
                                        VEXA::PEAKORA::ENTRY_YOMBAVARTABDEFFILE,
                                        platform::fs::ToSystem(dir / "definition.xml"));
        Register(PEAKORA_PROGRAM, {"-Regserver"});
    }
    void TearDown() override {
        EXPECT_TRUE(WaitFor([] { return !ServerRunning(); })) << "the program ended";
    }
    // A registration run writes its classes and ends at once.
    static void Register(const QString& program, const QStringList& arguments) {
        QProcess registration;
        registration.start(program, arguments);
        ASSERT_TRUE(registration.waitForFinished(60000)) << program.toStdString();
        ASSERT_EQ(registration.exitCode(), 0) << program.toStdString();
    }

    suite::test::TempDir dir;
};

} // namespace suite::automation

// The object tree of the main program from another program: Item(i).Name over 100 open
// analyses, two dispatch calls over the session bus per analysis, against the bare bus
// dispatch call (Count of the same collection, no wrapper, no look-up) made as often.
// Run under dbus-run-session: the benchmark registers the main program in a registry of
// its own, the bus starts it with -Embedding, and it ends when the benchmark lets go.

#include "bench/ReferenceRatio.h"

#include "interfaces/PeakoraApplication.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Dispatch.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform::com;

namespace {

constexpr int kAnalyses = 100;

std::string g_folder; // the analyses and the registry, removed at the end
ComPtr<IDispatch> g_application;
ComPtr<IDispatch> g_analyses;
std::string g_error;

HRESULT Get(IDispatch* object, DISPID id, VARIANT* argument, VARIANT* result) {
    DISPPARAMS p{argument, nullptr, argument ? 1u : 0u, 0};
    return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, result, nullptr, nullptr);
}

// 100 small analyses written, the program registered, started and given them.
bool Prepare() {
    char pattern[] = "/tmp/automation-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return false;
    const std::string dir = made;
    g_folder = dir;
    setenv("KORVANE_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    if (!suite::tools::WriteSampleParameterDefinition(dir + "/definition.xml"))
        return false;
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    CRegistryHelper::SetStringValue(
        CRegistryHelper::eLocalMachine, VEXA::PEAKORA::SUBKEY_VARTABDEFFILES,
        VEXA::PEAKORA::ENTRY_YOMBAVARTABDEFFILE, platform::fs::ToSystem(dir + "/definition.xml"));
    QProcess registration;
    registration.start(PEAKORA_PROGRAM, {"-Regserver"});
    if (!registration.waitForFinished(60000) || registration.exitCode() != 0)
        return false;
    if (FAILED(platform::combus::Initialize()) ||
        FAILED(CoCreateInstance(Peakora::CLSID_Application, CLSCTX_LOCAL_SERVER, g_application)))
        return false;
    Variant analyses;
    if (FAILED(DispGet(g_application.Get(), Peakora::DISPID_Application_Analyses, &analyses)))
        return false;
    g_analyses = analyses.pdispVal;
    suite::test::PeptideSpectrumOptions options;
    options.points = 2000;
    options.peptides = 2;
    const auto spectrum = suite::test::MakePeptideSpectrum(options);
    for (int i = 0; i < kAnalyses; ++i) {
        const std::string folder = dir + "/a" + std::to_string(i);
        std::string error;
        if (!suite::tools::WriteSampleAnalysis(folder, spectrum, error))
            return false;
        Variant opened;
        if (FAILED(DispCall(g_analyses.Get(), Peakora::DISPID_Analyses_Open,
                            {Variant(platform::fs::ToSystem(folder + "/1/fid"))}, &opened)))
            return false;
    }
    return true;
}

void BM_ItemNameAcrossProcesses(benchmark::State& state) {
    if (!g_analyses) {
        state.SkipWithError(g_error.c_str());
        return;
    }
    size_t characters = 0;
    suite::bench::RunAgainstReference(
        state, kAnalyses,
        [&] {
            for (int32_t i = 1; i <= kAnalyses; ++i) {
                VARIANT position;
                position.vt = VT_I4;
                position.lVal = i;
                Variant item, name;
                if (FAILED(
                        Get(g_analyses.Get(), Peakora::DISPID_Collection_Item, &position, &item)) ||
                    FAILED(Get(item.pdispVal, 0, nullptr, &name)))
                    return;
                characters += SysStringLen(name.bstrVal);
            }
        },
        [&] {
            // The same number of round trips, each the bare call.
            for (int i = 0; i < 2 * kAnalyses; ++i) {
                Variant count;
                Get(g_analyses.Get(), Peakora::DISPID_Collection_Count, nullptr, &count);
                characters += static_cast<size_t>(count.lVal);
            }
        });
    benchmark::DoNotOptimize(characters);
}
// Wall-clock time: every call waits for the other program.
BENCHMARK(BM_ItemNameAcrossProcesses)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CoInitialize();
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        g_error = "no session bus (run under dbus-run-session)";
    else if (!Prepare())
        g_error = "the main program could not be started with its analyses";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Let go: the program started for this client ends.
    const QString name =
        QString::fromStdString(platform::combus::ClassBusName(Peakora::CLSID_Application));
    const uint32_t server = QDBusConnection::sessionBus().interface()->servicePid(name).value();
    g_analyses.Reset();
    g_application.Reset();
    // The program writes its settings as it ends: the folder goes after it has gone.
    auto running = [server] {
        std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
        std::string pid, command, state;
        return server != 0 && stat >> pid >> command >> state && state != "Z";
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running() && std::chrono::steady_clock::now() < deadline)
        Apartment::Current()->WaitServing([] { return false; }, 20);
    if (!g_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    }
    return 0;
}

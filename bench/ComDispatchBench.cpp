// Dispatch calls per second: in process through the table-driven IDispatch, and across
// processes over the session bus (the program starts itself with --serve as the
// server). The reference loop does the same arithmetic as the member (a running sum).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdlib>
#include <string>

#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Dispatch.h"
#include "platform/combus/Bus.h"

extern char** environ;

using namespace platform::com;

namespace {

constexpr CLSID kBenchClass = MakeGuid("0B9E1C4D-6A2F-4E83-B7D5-9C1A2E3F4B01");

// The object both dispatch benchmarks call. Its one member adds the argument to a running total
// and returns the new total, so amounts 0, 1, 2, 3 give 0, 1, 3, 6.
class Summer final : public ComObject<DispatchImpl<Summer>> {
public:
    // Built on the first call and shared by every Summer, so the handler receives its object as a
    // parameter. The leading 1 is the dispatch id CallAdd passes to Invoke; change both together.
    static const DispatchTable<Summer>& Table() {
        static const DispatchTable<Summer> t{
            {1,
             "Add",
             MemberKind::Method,
             {{"Amount", VT_I4}},
             [](Summer& self, DispArgs& a, Variant& r) {
                 self.sum_ += a.I4(0);
                 r.vt = VT_I4;
                 // The total is kept in 64 bits, but a VT_I4 reply has room for the low 32 only.
                 r.lVal = static_cast<int32_t>(self.sum_);
                 return S_OK;
             }},
        };
        return t;
    }

private:
    int64_t sum_ = 0;
};

HRESULT CallAdd(IDispatch* d, int32_t amount, VARIANT* result) {
    VARIANT arg;
    arg.vt = VT_I4;
    arg.lVal = amount;
    DISPPARAMS p{&arg, nullptr, 1, 0};
    return d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &p, result, nullptr, nullptr);
}

void BM_ReferenceSum(benchmark::State& state) {
    int64_t sum = 0;
    int32_t i = 0;
    for (auto _ : state) {
        sum += i++;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceSum);

void BM_InProcessInvoke(benchmark::State& state) {
    auto s = MakeObject<Summer>();
    int32_t i = 0;
    VARIANT r;
    for (auto _ : state) {
        CallAdd(s.Get(), i++, &r);
        benchmark::DoNotOptimize(r.lVal);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InProcessInvoke);

pid_t g_server = 0;

void BM_CrossProcessInvoke(benchmark::State& state) {
    // The library may enter this function several times while it settles on an iteration count.
    // Once the static proxy is set, later entries skip the start-up and go straight to the timed
    // loop.
    static ComPtr<IDispatch> remote;
    if (!remote) {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || FAILED(platform::combus::Initialize())) {
            state.SkipWithError("no session bus (run under dbus-run-session)");
            return;
        }
        char self[] = "/proc/self/exe", serve[] = "--serve";
        char* argv[] = {self, serve, nullptr};
        std::string exe(4096, '\0');
        exe.resize(static_cast<size_t>(readlink("/proc/self/exe", exe.data(), exe.size())));
        argv[0] = exe.data();
        if (posix_spawn(&g_server, exe.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the server");
            return;
        }
        const QString name = QString::fromStdString(platform::combus::ClassBusName(kBenchClass));
        // Spawning returns before the server has registered itself, so the bus is asked up to 500
        // times, with a wait between, until the name appears. Running out of tries is not reported
        // here; the CoCreateInstance below decides.
        for (int i = 0;
             i < 500 &&
             !QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
             ++i)
            Apartment::Current()->WaitServing([] { return false; }, 10);
        if (FAILED(CoCreateInstance(kBenchClass, CLSCTX_LOCAL_SERVER, remote))) {
            state.SkipWithError("cannot create the remote object");
            return;
        }
    }
    int32_t i = 0;
    VARIANT r;
    for (auto _ : state) {
        if (FAILED(CallAdd(remote.Get(), i++, &r))) {
            state.SkipWithError("remote call failed");
            return;
        }
        benchmark::DoNotOptimize(r.lVal);
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time: the call waits for the other process.
BENCHMARK(BM_CrossProcessInvoke)->UseRealTime();

// Runs in the spawned process. The bus must be up before the factory is registered, and the local
// pointer holds the factory while exec answers calls, until the parent's SIGTERM. The parent does
// not read the codes 2 and 3.
int Serve(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CoInitialize();
    if (FAILED(platform::combus::Initialize()))
        return 2;
    auto factory = MakeObject<ClassFactory<Summer>>();
    uint32_t cookie = 0;
    if (FAILED(CoRegisterClassObject(kBenchClass, factory.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)))
        return 3;
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Tested before the benchmark library sees the arguments, so the server process runs no
    // benchmarks.
    if (argc > 1 && std::string(argv[1]) == "--serve")
        return Serve(argc, argv);
    QCoreApplication app(argc, argv);
    CoInitialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // g_server stays 0 when no server was started, and kill with pid 0 would signal the whole
    // process group. The waitpid reaps the child.
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
    }
    return 0;
}

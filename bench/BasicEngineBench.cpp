// The macro engine against python3 on the same loops: 1e7 integer additions, 1e6
// string concatenations (a number appended to a text and its length summed), a typed
// array of 1e6 doubles filled and summed, and 1e5 lines printed to a file with Print #
// and read back with Line Input. The python3 times are taken in the same run; the ratio
// counter is engine time over python3 time (below 1: the engine is faster). The
// additions once more under a debugger, against themselves without one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/basic/Engine.h"

namespace {

const char* const kAdditions =
    "Sub Main()\n  Dim i As Long, s As Long\n  For i = 1 To 10000000\n    s = s + 1\n  Next\n"
    "  Debug.Print s\nEnd Sub\n";
const char* const kConcatenations = "Sub Main()\n  Dim i As Long, n As Long, t As String\n  For i "
                                    "= 1 To 1000000\n    t = \"item\" & i\n"
                                    "    n = n + Len(t)\n  Next\n  Debug.Print n\nEnd Sub\n";
const char* const kTypedArray =
    "Sub Main()\n  Dim a(1 To 1000000) As Double, i As Long, s As Double\n  For i = 1 To 1000000\n"
    "    a(i) = i * 0.5\n  Next\n  For i = 1 To 1000000\n    s = s + a(i)\n  Next\n  Debug.Print "
    "s\nEnd Sub\n";
const char* const kFileLines = "Sub Main()\n  Dim i As Long, n As Long, line As String, p As "
                               "String\n  p = \"bench-basic-lines.txt\"\n"
                               "  Open p For Output As #1\n  For i = 1 To 100000\n    Print #1, i; "
                               "\"x\"; i * 0.5\n  Next\n  Close #1\n"
                               "  Open p For Input As #1\n  Do While Not EOF(1)\n    Line Input "
                               "#1, line\n    n = n + Len(line)\n  Loop\n"
                               "  Close #1\n  Kill p\n  Debug.Print n\nEnd Sub\n";
const char* const kPyTypedArray = "a=[0.0]*1000001\nfor i in range(1,1000001):\n    "
                                  "a[i]=i*0.5\ns=0.0\nfor i in range(1,1000001):\n    s=s+a[i]\n";
const char* const kPyFileLines =
    "p='bench-python-lines.txt'\nf=open(p,'w')\nfor i in range(1,100001):\n"
    "    f.write(' '+str(i)+' x '+str(i*0.5)+' '+chr(13)+chr(10))\nf.close()\nn=0\n"
    "for l in open(p):\n    n=n+len(l.rstrip())\nimport os\nos.remove(p)\n";
const char* const kPyAdditions = "s=0\nfor i in range(1,10**7+1):\n    s = s + 1\n";
const char* const kPyConcatenations =
    "n=0\nfor i in range(1,10**6+1):\n    t = 'item' + str(i)\n    n = n + len(t)\n";

// Seconds python3 needs for the loop, timed inside python3; negative when it cannot run.
double PythonSeconds(const std::string& loop) {
    std::string script =
        "import time\nt0=time.perf_counter()\n" + loop + "print(time.perf_counter()-t0)\n";
    std::string cmd = "python3 -c \"exec('''" + script + "''')\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1)
        seconds = -1;
    pclose(p);
    return seconds;
}

void RunAgainstPython(benchmark::State& state, const char* script, const char* python,
                      double operations) {
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        platform::basic::Engine engine;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = engine.Run(script);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
        if (!ok)
            state.SkipWithError(engine.LastError().description.c_str());
        benchmark::DoNotOptimize(engine.DebugOutput());
    }
    const double engineSeconds = total / runs;
    const double py = PythonSeconds(python);
    state.counters["ops_per_s"] = operations / engineSeconds;
    state.counters["engine_s"] = engineSeconds;
    state.counters["python3_s"] = py;
    state.counters["ratio_to_python3"] = py > 0 ? engineSeconds / py : -1;
}

void BM_IntegerAdditions(benchmark::State& state) {
    RunAgainstPython(state, kAdditions, kPyAdditions, 1e7);
}
void BM_StringConcatenations(benchmark::State& state) {
    RunAgainstPython(state, kConcatenations, kPyConcatenations, 1e6);
}

void BM_TypedArray(benchmark::State& state) {
    RunAgainstPython(state, kTypedArray, kPyTypedArray, 2e6);
}
void BM_FileLines(benchmark::State& state) {
    RunAgainstPython(state, kFileLines, kPyFileLines, 1e5);
}

// The additions in an engine that a debugger watches, with a break on a line the loop
// never reaches (each statement looks it up): the ratio to the same loop without one.
void BM_DebuggedAdditions(benchmark::State& state) {
    struct NeverStops : platform::basic::Debugger {
        platform::basic::DebugAction Stopped(platform::basic::DebugStop&, int&) override {
            return platform::basic::DebugAction::Continue;
        }
    } debugger;
    auto time = [](platform::basic::Debugger* d) {
        platform::basic::Engine engine;
        engine.SetDebugger(d);
        if (d)
            engine.SetBreakpoint(6, true);
        const auto t0 = std::chrono::steady_clock::now();
        engine.Run(kAdditions);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    double debugged = 0, plain = 0;
    for (auto _ : state) {
        debugged += time(&debugger);
        plain += time(nullptr);
    }
    state.counters["debugged_s"] = debugged / state.iterations();
    state.counters["plain_s"] = plain / state.iterations();
    state.counters["ratio_to_plain"] = debugged / plain;
}

BENCHMARK(BM_IntegerAdditions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypedArray)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StringConcatenations)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DebuggedAdditions)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

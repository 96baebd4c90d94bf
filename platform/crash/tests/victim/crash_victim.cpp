// Crashes the way the tests ask: "null" dereferences a null pointer, "divide" divides an
// integer by zero, "abort" aborts. The report goes to the file named by the second
// argument.

#include "platform/crash/Crash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

std::string g_reportFile;

// The faults are the point: the undefined-behaviour checks of the sanitized build must let
// them happen, so that the signal handlers are what reports them.
__attribute__((noinline, no_sanitize("undefined"))) int DereferenceNull(int* p) {
    return *static_cast<volatile int*>(p);
}

__attribute__((noinline, no_sanitize("undefined"))) int DivideByZero(int d) {
    volatile int divisor = d;
    return 100 / divisor;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    g_reportFile = argv[2];
    platform::crash::Options options;
    options.reporter = [](const platform::crash::CrashReport& report) {
        std::ofstream out(g_reportFile);
        out << "reason " << report.faultReason << "\n";
        out << "registers " << report.registers << "\n";
        for (const auto& s : report.stackTrace)
            out << "stack " << s << "\n";
    };
    if (argc > 3)
        options.dialogProgram = argv[3];
    platform::crash::Install(options);
    if (std::strcmp(argv[1], "null") == 0)
        return DereferenceNull(nullptr);
    if (std::strcmp(argv[1], "divide") == 0)
        return DivideByZero(0);
    if (std::strcmp(argv[1], "abort") == 0)
        std::abort();
    return 0;
}

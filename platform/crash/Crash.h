#pragma once
// Crash handling. A hardware fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) or an abort is
// never turned into something the program continues after: the handler collects the
// fault reason, the registers and a stack trace, hands them to the program's reporter
// (which writes them to the error manager's log, or to standard error when none is
// installed), optionally starts the crash dialog as a separate process, and then lets
// the signal end the process with its default action, so the exit status names it.
//
// Floating-point traps stay off: the numerics rely on IEEE results.

#include <functional>
#include <string>
#include <vector>

namespace platform::crash {

struct CrashReport {
    int signal = 0;
    std::string faultReason;             // "EXCEPTION_ACCESS_VIOLATION (SIGSEGV) at ..."
    std::string registers;               // "RAX=... RBX=... ..."
    std::vector<std::string> stackTrace; // innermost frame first
};

struct Options {
    // Called once, on the faulting thread, with the collected texts. Keep it simple:
    // the process is in an unknown state. Without one the report goes to stderr.
    std::function<void(const CrashReport&)> reporter;
    // A program started (posix_spawn, no shell) with the arguments "--crash-reason",
    // reason, "--registers", registers and one "--stack" line per frame, for
    // interactive starts; empty for none. The handler waits for it to end.
    std::string dialogProgram;
};

// Installs the handlers for the whole process (an alternate signal stack for the
// installing thread is set up too). Installing again replaces the options.
bool Install(Options options);
// Restores the default actions.
void Uninstall();

// The texts the handler would produce for the current thread's stack (for tests and
// for logging an unexpected state without crashing).
std::vector<std::string> CurrentStackTrace(int skipFrames = 0);

// Writes a report to standard error, one line per text.
void WriteToStderr(const CrashReport& report);

} // namespace platform::crash

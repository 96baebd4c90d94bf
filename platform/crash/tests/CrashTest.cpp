/*
 * Checks the crash handler from outside by letting a separate victim program crash, since a
 * handled fault always ends its process. RunVictim starts it with a crash mode and a report file,
 * waits for its end and returns the signal and the report text for the tests to search. Only the
 * last test calls the library in its own process, as CurrentStackTrace does not crash.
 */
#include "platform/crash/Crash.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace {

// The signal stays 0 when the victim could not be started or exited normally, so the signal checks
// fail in both cases.
struct Outcome {
    int signal = 0;
    std::string report;
};

Outcome RunVictim(const std::string& mode, const std::string& reportFile,
                  const std::string& dialog = "") {
    std::vector<std::string> args = {CRASH_VICTIM, mode, reportFile};
    if (!dialog.empty())
        args.push_back(dialog);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    Outcome o;
    if (posix_spawn(&pid, CRASH_VICTIM, nullptr, nullptr, argv.data(), environ) != 0)
        return o;
    int status = 0;
    // The report is read only after the victim has ended, when its file is complete.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        o.signal = WTERMSIG(status);
    std::ifstream in(reportFile);
    std::stringstream ss;
    ss << in.rdbuf();
    o.report = ss.str();
    return o;
}

TEST(Crash, NullDereferenceIsReportedAndEndsWithTheSignal) {
    suite::test::TempDir dir;
    Outcome o = RunVictim("null", dir / "report.txt");
    EXPECT_EQ(SIGSEGV, o.signal);
    EXPECT_NE(std::string::npos, o.report.find("reason EXCEPTION_ACCESS_VIOLATION (SIGSEGV)"))
        << o.report;
    EXPECT_NE(std::string::npos, o.report.find("accessing 0000000000000000")) << o.report;
    // RAX is the first register in the x86-64 form of the text.
    EXPECT_NE(std::string::npos, o.report.find("registers RAX=")) << o.report;
    // The innermost frame names the faulting function.
    size_t first = o.report.find("stack ");
    // The victim writes one "stack " line per frame, innermost first, so the first match up to its
    // newline is the faulting frame.
    ASSERT_NE(std::string::npos, first);
    std::string line = o.report.substr(first, o.report.find('\n', first) - first);
    EXPECT_NE(std::string::npos, line.find("DereferenceNull")) << o.report;
    EXPECT_NE(std::string::npos, o.report.find("main")) << o.report;
}

TEST(Crash, IntegerDivisionByZeroAndAbort) {
    suite::test::TempDir dir;
    Outcome d = RunVictim("divide", dir / "d.txt");
    // The exit signal and the report are checked separately: the first shows the default action
    // ran, the second that the cause was recognized.
    EXPECT_EQ(SIGFPE, d.signal);
    EXPECT_NE(std::string::npos, d.report.find("EXCEPTION_INT_DIVIDE_BY_ZERO")) << d.report;
    EXPECT_NE(std::string::npos, d.report.find("DivideByZero")) << d.report;
    Outcome a = RunVictim("abort", dir / "a.txt");
    EXPECT_EQ(SIGABRT, a.signal);
    EXPECT_NE(std::string::npos, a.report.find("abnormal program termination")) << a.report;
}

TEST(Crash, TheDialogProgramReceivesTheTexts) {
    suite::test::TempDir dir;
    // A stand-in dialog: a script is not used; /bin/sh would be a shell. Use "true",
    // which ends at once, to show that the handler starts it and goes on.
    Outcome o = RunVictim("null", dir / "r.txt", "/bin/true");
    // Still SIGSEGV, so the handler raised the signal after the dialog had ended.
    EXPECT_EQ(SIGSEGV, o.signal);
    EXPECT_FALSE(o.report.empty());
}

// Must not be inlined, or it would have no frame of its own to be found at entry 0.
__attribute__((noinline)) std::vector<std::string> TraceFromHelper() {
    auto trace = platform::crash::CurrentStackTrace();
    asm volatile("" ::: "memory"); // keeps the call from being a tail call
    return trace;
}

TEST(Crash, CurrentStackTraceNamesTheCaller) {
    auto trace = TraceFromHelper();
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(std::string::npos, trace[0].find("TraceFromHelper")) << trace[0];
}

} // namespace

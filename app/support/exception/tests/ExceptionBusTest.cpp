// The routing over the real bus: a client program in the bin folder raises each kind of
// exception inside an entry point, and the error manager writes its texts into the log;
// a null dereference leaves the crash lines and ends the client with SIGSEGV.

#include "foundation/KivGeneric/KivException.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

// The initial status of -1 satisfies neither WIFEXITED nor WIFSIGNALED under glibc, so a program
// that could not be started fails the caller's first assertion instead of passing for a clean
// exit.
struct Outcome {
    std::string output; // standard output and standard error, in order
    int status = -1;
};

// Runs args[0], which must be a path because posix_spawn does not search PATH, with this process's
// environment overlaid by extraEnv. Both output streams go into one pipe, so the tests can check
// the order of lines across them.
Outcome RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        // Compares the names before the equals sign. An inherited LC_ALL=de_DE is dropped when
        // extraEnv holds LC_ALL=C, so the child does not get two entries for one name.
        for (const auto& x : extraEnv)
            replaced |= v.substr(0, v.find('=')) == x.substr(0, x.find('='));
        if (!replaced)
            env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The pointers are taken once env is complete, since a later insertion could move the strings
    // and leave them dangling. The null pointer after the last entry marks the end of the array
    // for posix_spawn.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (auto& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome o;
    int fds[2];
    if (pipe(fds) != 0)
        return o;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process holds the write end open, the pipe has a writer and read would not
    // report end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return o;
    }
    // Read until the client and whatever it started (the error manager inherits no
    // descriptor of ours, the crash dialog does) close the pipe; bounded.
    char buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd p{fds[0], POLLIN, 0};
    // poll returns after one second at the latest, so the deadline is checked again even when the
    // client prints nothing.
    while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 1000) >= 0) {
        // A timeout leaves revents at 0 and goes round again. POLLHUP has to count too: once the
        // last writer has closed an empty pipe it may come without POLLIN, and the read of 0 bytes
        // it leads to ends the loop.
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        o.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    waitpid(pid, &o.status, 0);
    return o;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RoutingOverTheBus : public ::testing::Test {
protected:
    // The order matters: the bus comes first, then the registry folder and the log path in it,
    // then the error manager's registration, which a client needs to reach it. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(suite::test::StartPrivateSessionBus());
        // Set before SetStringValue, so that the log path lands in the temporary registry. The
        // started programs get the same folder through env_.
        hives_ = std::make_unique<suite::test::ScopedEnv>("KORVANE_REGISTRY_DIR", dir_.path());
        logFolder_ = dir_.path() + "/Logs";
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles",
                                        logFolder_);
        env_ = {"KORVANE_REGISTRY_DIR=" + dir_.path(), "LC_ALL=C", "QT_QPA_PLATFORM=offscreen",
                "KORVANE_UI_HEADLESS=1", "KORVANE_UI_ANSWERS=IDOK"};
        Outcome reg = RunProgram({FAULTKEEPER_PROGRAM, "-reg"}, env_);
        ASSERT_TRUE(WIFEXITED(reg.status)) << reg.output;
        ASSERT_EQ(0, WEXITSTATUS(reg.status)) << reg.output;
    }

    // The log once the error manager has ended and flushed it (bounded wait for a
    // text that must appear).
    std::string LogWith(const std::string& needle) {
        // Polls up to 1200 times at 50 ms, about 60 seconds. A log that does not exist yet counts
        // as not ready. On timeout the last content read is returned, so the caller's expectations
        // fail and print it. Since the wait ends at the first sight of needle, callers pass a code
        // from the last report they expect.
        std::string raw;
        for (int i = 0; i < 1200; ++i) {
            raw.clear();
            if (platform::fs::ReadFile(logFolder_ + "/ZKPDSLOG.TXT", raw) &&
                raw.find(needle) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return raw;
    }

    // Members are destroyed in reverse order, so hives_ gives up the environment variable before
    // dir_ goes.
    suite::test::TempDir dir_;
    std::unique_ptr<suite::test::ScopedEnv> hives_;
    std::vector<std::string> env_;
    std::string logFolder_;
};

TEST_F(RoutingOverTheBus, EveryKindIsLoggedWithItsTextWhenTheDialogFlagIsClear) {
    Outcome o = RunProgram(
        {ROUTING_TEST_CLIENT, "nodialog", "pk", "kiv", "com", "pelt", "framework"}, env_);
    ASSERT_TRUE(WIFEXITED(o.status)) << o.output;
    // The flag is clear, so InitExceptionHandling does not look for the dialog program and its
    // path stays empty. The init value reflects the crash filter alone.
    EXPECT_TRUE(Has(o.output, "register=0\ninit=1\ncrash dialog=none\n")) << o.output;
    EXPECT_TRUE(Has(o.output, "done")) << o.output;
    EXPECT_FALSE(Has(o.output, "PopUpSyncP")) << o.output;

    // The framework exception is raised last, so its code marks the end of the run's reports.
    const std::string log = LogWith("0xC820003C");
    const std::string peakora = "| Peakora | Error | ";
    // LogFunctionName writes this line as a message of its own with severity 3, hence Error even
    // where the exception that follows is a warning.
    for (const char* function :
         {"CAnalysisDoc::OnFileSave", "CAnalysisListBar::OnEditSelectAll", "CPeakoraApp::E_Process",
          "CSpectrumView::OnCalibrate", "CMainFrame::OnToolsOptions"})
        EXPECT_TRUE(Has(log, peakora + "0xC8200043 | Exception in function: " + function))
            << function << "\n"
            << log;
    // The exception's own severity, a warning here.
    EXPECT_TRUE(Has(log, "| Peakora | Warning | 0xC8200036 | Peakora is unable to save file "
                         "'C:\\data\\run1.PKmethod'."))
        << log;
    EXPECT_TRUE(Has(log, peakora + "0xC820003D | An internal error (KELM exception) has occured."))
        << log;
    EXPECT_TRUE(
        Has(log, "Error message: " + VEXA::KIV::GENERIC::CKivSuppException(
                                         VEXA::KIV::GENERIC::CKivSuppException::eFileDoesNotExist,
                                         "C:\\data\\run1\\fid", "", 0)
                                         .GetErrorText()))
        << log;
    EXPECT_TRUE(Has(log, peakora + "0xC820003E | An internal error (COM exception) has occured."))
        << log;
    // ComErrorText joins the system's text and the description with a colon and a line break. The
    // system's part would be absent for an interface-specific code from 0x200 up.
    EXPECT_TRUE(Has(log, "Error message: The parameter is incorrect.:\nNo spectrum is selected"))
        << log;
    EXPECT_TRUE(
        Has(log, peakora + "0xC820003C | An internal error (general exception) has occured."))
        << log;
    EXPECT_TRUE(Has(log, "Error message: A sharing violation occurred while accessing run1."))
        << log;
    // The analysis objects' exception goes through their own client, as "PELT".
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\| PELT \| Error \| 0xC8300006 \| [^\r\n]*m_pCalibrator)")))
        << log;
}

TEST_F(RoutingOverTheBus, TheDialogFlagPopsTheMessagesUp) {
    const std::string record = dir_.path() + "/boxes.txt";
    env_.push_back("KORVANE_UI_RECORD=" + record);
    Outcome o = RunProgram({ROUTING_TEST_CLIENT, "dialog", "pk", "pelt"}, env_);
    ASSERT_TRUE(WIFEXITED(o.status)) << o.output;
    // With the flag set the lookup takes place, so this needs CrashInformation beside the module
    // the client passes.
    EXPECT_TRUE(Has(o.output, "crash dialog=found")) << o.output;
    // The function's line is logged, the message itself popped up (through the error
    // manager's box, which also logs it); the analysis objects pop up through their own
    // client.
    const std::regex order(R"(WriteKELMLogFileP 0xC8200043 -> text\nPopUpSyncP 0xC8200036 -> 1\n)"
                           R"(WriteKELMLogFileP 0xC8200043 -> text\nPopUpSyncP 0xC8300006 -> 1\n)");
    // The pattern allows nothing between the four lines, so each function name must directly
    // precede its own message. LogFunctionName passes popUp as false whatever the flag says.
    EXPECT_TRUE(std::regex_search(o.output, order)) << o.output;
    const std::string log = LogWith("0xC8300006");
    EXPECT_TRUE(Has(log, "| Peakora | Warning | 0xC8200036 | Peakora is unable to save file "
                         "'C:\\data\\run1.PKmethod'."))
        << log;
    std::string boxes;
    ASSERT_TRUE(platform::fs::ReadFile(record, boxes));
    // The character class excluding line breaks keeps each match within one record line, so sender
    // and text must belong to the same box.
    EXPECT_TRUE(std::regex_search(
        boxes,
        std::regex(R"(modal\t0x[0-9A-F]{8}\t1\tPeakora\t[^\n]*Peakora is unable to save file)")))
        << boxes;
    EXPECT_TRUE(std::regex_search(
        boxes, std::regex(R"(modal\t0x[0-9A-F]{8}\t1\tPELT\t[^\n]*m_pCalibrator)")))
        << boxes;
}

TEST_F(RoutingOverTheBus, ANullDereferenceLeavesACrashEntryAndEndsWithTheSignal) {
    Outcome o = RunProgram({ROUTING_TEST_CLIENT, "dialog", "crash"}, env_);
    ASSERT_TRUE(WIFSIGNALED(o.status)) << o.output;
    EXPECT_EQ(SIGSEGV, WTERMSIG(o.status));
    // A client that runs to its end prints done, as in the first test, so its absence here shows
    // that nothing continued after the fault.
    EXPECT_FALSE(Has(o.output, "unreachable")) << o.output;
    EXPECT_FALSE(Has(o.output, "done")) << o.output;

    // LogException writes reason, registers and stack trace in that order, so a stack-trace code
    // in the log means the other two are already there.
    const std::string log = LogWith("0xC8200042");
    // Stops before the last two digits of the code; appending 40, 41 or 42 gives the reason,
    // register or stack-trace message.
    const std::string crash = "| Peakora | Error | 0xC82000";
    EXPECT_TRUE(Has(
        log, crash + "40 | Program crash! Error cause: EXCEPTION_ACCESS_VIOLATION (SIGSEGV) at "))
        << log;
    EXPECT_TRUE(Has(log, ", accessing 0000000000000000")) << log;
    EXPECT_TRUE(Has(log, crash + "41 | Program crash! Registers when error occured: ")) << log;
    // The first stack-trace line is the faulting function, with its source line.
    size_t first = log.find(crash + "42 | Program crash! Stack Trace: ");
    // Must stop the test, because substr throws when its start is npos.
    ASSERT_NE(std::string::npos, first) << log;
    std::string line = log.substr(first, log.find('\n', first) - first);
    EXPECT_TRUE(Has(line, "DereferenceNullInEntryPoint")) << line;
    EXPECT_TRUE(Has(line, "routing_test_client.cpp:")) << line;
    EXPECT_TRUE(Has(log, "main")) << log;

    // The crash dialog program showed the same texts (headless: on standard output).
    EXPECT_TRUE(Has(o.output, "reason=EXCEPTION_ACCESS_VIOLATION (SIGSEGV)")) << o.output;
    // The dialog inherits the client's pipe, and RunProgram reads until that is closed, so text
    // printed after the client's death is still collected.
    EXPECT_TRUE(Has(o.output, "registers=")) << o.output;
    EXPECT_TRUE(std::regex_search(o.output, std::regex("stack=[^\n]*DereferenceNullInEntryPoint")))
        << o.output;
}

// Runs without the fixture, so no error manager is registered for it and the client has to use the
// standard-error paths.
TEST(RoutingWithoutAnErrorManager, TheCrashGoesToStandardErrorAndTheExceptionsAreNotLost) {
    suite::test::TempDir dir;
    std::vector<std::string> env = {"KORVANE_REGISTRY_DIR=" + dir.path()};
    Outcome routed = RunProgram({ROUTING_TEST_CLIENT, "standalone", "pk"}, env);
    ASSERT_TRUE(WIFEXITED(routed.status)) << routed.output;
    // Init still answers 1: a missing connection does not affect the result, which depends on the
    // crash filter.
    EXPECT_TRUE(Has(routed.output, "init=1\n")) << routed.output;
    // ToStderr prints the bare code, the severity and the non-empty inserts, without the message's
    // wording. Severity 2 is the exception's own, shown as Warning in the log of the first test;
    // the four empty inserts add no separators.
    EXPECT_TRUE(Has(routed.output,
                    "Peakora: message 0xC8200043, severity 3 | CAnalysisDoc::OnFileSave\n"
                    "Peakora: message 0xC8200036, severity 2 | C:\\data\\run1.PKmethod\n"))
        << routed.output;

    // Without a connection LogException returns false, and ExceptionCallback hands the report to
    // the crash layer's WriteToStderr.
    Outcome o = RunProgram({ROUTING_TEST_CLIENT, "standalone", "crash"}, env);
    ASSERT_TRUE(WIFSIGNALED(o.status)) << o.output;
    EXPECT_EQ(SIGSEGV, WTERMSIG(o.status));
    EXPECT_TRUE(Has(o.output, "Program crash! Error cause: EXCEPTION_ACCESS_VIOLATION (SIGSEGV)"))
        << o.output;
    EXPECT_TRUE(Has(o.output, "Program crash! Registers when error occured: ")) << o.output;
    EXPECT_TRUE(std::regex_search(
        o.output, std::regex("Program crash! Stack Trace: [^\n]*DereferenceNullInEntryPoint")))
        << o.output;
}

} // namespace

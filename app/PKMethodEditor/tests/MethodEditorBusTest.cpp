// The export in a host program of its own, with the real error manager over the bus:
// what the editor reports reaches the error manager's log, and what the user confirms
// reaches the method file. And the editor beside the report components in one process, as
// the main program holds them: the process must end cleanly.

#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using VEXA::KIV::WINGENERIC::CRegistryHelper;

struct Outcome {
    std::string output; // standard output and standard error
    int status = -1;
};

// Runs a program with the extra environment and collects its output (bounded).
Outcome RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        for (const auto& x : extraEnv)
            replaced |= v.substr(0, v.find('=')) == x.substr(0, x.find('='));
        if (!replaced)
            env.push_back(v);
    }
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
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
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return o;
    }
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pollfd p{fds[0], POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 1000) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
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

class MethodEditorOverTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::test::StartPrivateSessionBus());
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles", logs);
        Outcome reg = RunProgram({FAULTKEEPER_PROGRAM, "-reg"}, env);
        ASSERT_TRUE(WIFEXITED(reg.status)) << reg.output;
        ASSERT_EQ(0, WEXITSTATUS(reg.status)) << reg.output;
    }

    // The error manager's log once it holds the text (bounded wait for the writer).
    std::string LogWith(const std::string& needle) {
        std::string raw;
        for (int i = 0; i < 1200; ++i) {
            raw.clear();
            if (platform::fs::ReadFile(logs + "/ZKPDSLOG.TXT", raw) && Has(raw, needle))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return raw;
    }

    suite::test::TempDir dir;
    suite::test::ScopedEnv hives{"KORVANE_REGISTRY_DIR", dir.path()};
    std::string logs = dir.path() + "/Logs";
    std::vector<std::string> env = {"KORVANE_REGISTRY_DIR=" + dir.path(),
                                    "XDG_DATA_HOME=" + dir.path() + "/data",
                                    "LC_ALL=C",
                                    "QT_QPA_PLATFORM=offscreen",
                                    "KORVANE_UI_HEADLESS=1",
                                    "KORVANE_UI_ANSWERS=IDOK"};
};

TEST_F(MethodEditorOverTheBus, AnEmptyPointerReachesTheErrorManagerAndOpensNoSheet) {
    const Outcome o = RunProgram({METHOD_EDITOR_HOST, "-", "0", "ok"}, env);
    ASSERT_TRUE(WIFEXITED(o.status)) << o.output;
    EXPECT_EQ(0, WEXITSTATUS(o.status)) << o.output;
    EXPECT_TRUE(Has(o.output, "sheets=0\nmodified=0\ndone")) << o.output;
    const std::string log = LogWith("0xC82000A6");
    EXPECT_TRUE(
        Has(log, "| Peakora | Error | 0xC8200043 | Exception in function: QVMethodEditShowSheet"))
        << log;
    EXPECT_TRUE(Has(
        log, "| Peakora | Error | 0xC82000A6 | It was not possible to obtain method parameters. "
             "This is an internal error triggerd in line '"))
        << log;
    EXPECT_TRUE(Has(log, "MethodEditorEntry.cpp'")) << log;
}

TEST_F(MethodEditorOverTheBus, TheConfirmedChangeReachesTheMethodFile) {
    const std::string path = dir / "Peptides.method";
    VEXA::PEAKORA::CPELTPtr<VEXA::PEAKORA::IMethod> method =
        VEXA::PEAKORA::CPKMethodFactory::Create()->CreateMethod(VEXA::PEAKORA::eMethodTypeMS);
    method->SetFilePath(path);
    VEXA::PEAKORA::CWriteMethod::ToFileAsXML(method);
    std::string before;
    ASSERT_TRUE(platform::fs::ReadFile(path, before));

    // Cancel leaves the file alone; OK with a new precision writes exactly that.
    Outcome o = RunProgram({METHOD_EDITOR_HOST, path, "2", "precision=4", "cancel"}, env);
    ASSERT_TRUE(WIFEXITED(o.status)) << o.output;
    EXPECT_TRUE(Has(o.output, "title=Peptides [Run1] - Method Parameters\n")) << o.output;
    EXPECT_TRUE(Has(o.output, "sheets=1\nmodified=0\n")) << o.output;
    std::string after;
    ASSERT_TRUE(platform::fs::ReadFile(path, after));
    EXPECT_EQ(after, before);

    o = RunProgram({METHOD_EDITOR_HOST, path, "2", "precision=4", "ok"}, env);
    ASSERT_TRUE(WIFEXITED(o.status)) << o.output;
    EXPECT_TRUE(Has(o.output, "sheets=1\nmodified=1\ndone")) << o.output;
    method->GetParams()->GetDisplayParams().m_iMassPrecision = 4;
    platform::fs::CreateDirectories(dir / "direct");
    const std::string direct = dir / "direct/Peptides.method";
    method->SetFilePath(direct);
    VEXA::PEAKORA::CWriteMethod::ToFileAsXML(method);
    std::string expected;
    ASSERT_TRUE(platform::fs::ReadFile(path, after));
    ASSERT_TRUE(platform::fs::ReadFile(direct, expected));
    EXPECT_EQ(after, expected);
}

// Both libraries use the method parameters. When each carried its own exported copy, the
// components' initialisers constructed the editor's objects a second time and the process
// aborted at exit with a double free.
TEST(MethodEditorLibraries, TheEditorAndTheReportComponentsShareOneProcessAndItEndsCleanly) {
    const Outcome o = RunProgram({EDITOR_BESIDE_COMPONENTS, PK_REPORT_COMPONENTS}, {});
    ASSERT_TRUE(WIFEXITED(o.status))
        << "ended by signal " << WTERMSIG(o.status) << ": " << o.output;
    EXPECT_EQ(0, WEXITSTATUS(o.status)) << o.output;
    EXPECT_EQ(o.output, "");
}

} // namespace

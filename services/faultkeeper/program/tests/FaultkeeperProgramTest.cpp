// The error manager as a program: started on demand through its registration, serving
// several client processes, writing their lines into the one log file, and ending with
// its last client.

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "services/faultkeeper/program/FaultkeeperApp.h"
#include "services/faultkeeper/program/FaultkeeperDoc.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace Faultkeeper;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

struct Child {
    pid_t pid = 0;
    int out = -1;
};

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        for (const auto& x : extraEnv)
            if (v.substr(0, v.find('=')) == x.substr(0, x.find('='))) replaced = true;
        if (!replaced) env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (auto& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    Child c;
    if (pipe(fds) != 0) return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) c.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads until the child closes its output (bounded), then reaps it.
std::string Finish(Child& c, int* status = nullptr) {
    std::string text;
    char buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd p{c.out, POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 1000) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(c.out);
    int st = 0;
    waitpid(c.pid, &st, 0);
    if (status) *status = st;
    return text;
}

std::string ReadLine(Child& c) {
    std::string line;
    char ch;
    pollfd p{c.out, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(c.out, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
}

class FaultkeeperProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::test::StartPrivateSessionBus());
        env_ = {"KORVANE_REGISTRY_DIR=" + dir_.path()};
        hives_ = std::make_unique<suite::test::ScopedEnv>("KORVANE_REGISTRY_DIR", dir_.path());
        logFolder_ = dir_.path() + "/Logs";
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, "SOFTWARE\\Korvane Lumetrik\\KELMAll",
                                        "Logfiles", logFolder_);
        // A start by hand registers the class and ends.
        Child reg = Spawn({FAULTKEEPER_PROGRAM, "-reg"}, env_);
        int status = -1;
        Finish(reg, &status);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(0, WEXITSTATUS(status));
        binFolder_ = FolderOf(FAULTKEEPER_PROGRAM);
    }

    // The log once the error manager has ended and flushed it (bounded wait).
    std::vector<std::string> LogAfterServerEnds(size_t minimumLines) {
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i) {
            std::string raw;
            lines.clear();
            if (platform::fs::ReadFile(logFolder_ + "/ZKPDSLOG.TXT", raw)) {
                size_t from = 0;
                for (size_t at; (at = raw.find("\r\n", from)) != std::string::npos; from = at + 2)
                    lines.push_back(raw.substr(from, at - from));
            }
            if (lines.size() >= minimumLines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }

    suite::test::TempDir dir_;
    std::unique_ptr<suite::test::ScopedEnv> hives_;
    std::vector<std::string> env_;
    std::string logFolder_;
    std::string binFolder_;
};

TEST_F(FaultkeeperProgram, TwoClientsRegisterGetTextsAndShareOneLog) {
    const std::string peakora = binFolder_ + "/Peakora";
    std::vector<std::string> english = env_;
    english.push_back("LC_ALL=C");
    Child a = Spawn({FK_TEST_CLIENT, "register", peakora, "0x48200001", "text", "0xC8200043", "CAnalysisListBar::OnEditSelectAll",
                     "log", "0xC8200043", "0", "first"},
                    english);
    Child b = Spawn({FK_TEST_CLIENT, "register", peakora, "0x48200001", "log", "0x88200006", "2", "", "text",
                     "0x48200000", "free"},
                    english);
    std::string outA = Finish(a), outB = Finish(b);
    EXPECT_NE(std::string::npos, outA.find("register=0")) << outA;
    EXPECT_NE(std::string::npos, outA.find("text=Exception in function: CAnalysisListBar::OnEditSelectAll\\r\\n")) << outA;
    EXPECT_NE(std::string::npos, outB.find("register=0")) << outB;
    EXPECT_NE(std::string::npos, outB.find("text=free\\n")) << outB;

    auto lines = LogAfterServerEnds(7);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ("TIME | PROCESS | SEVERITY | MESSAGEID | MESSAGE", lines[0]);
    EXPECT_EQ(std::string(100, '='), lines[1]);
    const std::regex shape(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d(AM|PM) \| \S+ \| (Success|Information|Warning|Error) \| 0x[0-9A-F]{8} \| .*)");
    int registrations = 0, exceptionLines = 0, warnings = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        // The clients need not overlap: when the first one is gone before the second
        // connects, a second error manager starts and logs its own separator and entry.
        if (lines[i] == std::string(100, '=')) continue;
        EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
        if (lines[i].find("| Peakora | Information | 0x48200001 | Peakora process started") != std::string::npos) ++registrations;
        if (lines[i].find("| Peakora | Error | 0xC8200043 | Exception in function: first") != std::string::npos) ++exceptionLines;
        if (lines[i].find("| Peakora | Warning | 0x88200006 |") != std::string::npos) ++warnings;
    }
    EXPECT_NE(std::string::npos, lines[2].find("| Faultkeeper | Success | 0x43000001 | Faultkeeper started, product version 1, 1, 67, 0"));
    EXPECT_EQ(2, registrations);
    EXPECT_EQ(1, exceptionLines);
    EXPECT_EQ(1, warnings);
}

TEST_F(FaultkeeperProgram, GermanTextsOnAGermanSystem) {
    std::vector<std::string> german = env_;
    german.push_back("LC_ALL=de_DE.UTF-8");
    Child c = Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "text", "0xC8200043", "X::Y"}, german);
    std::string out = Finish(c);
    EXPECT_NE(std::string::npos, out.find("text=Ausnahme in Funktion: X::Y\\r\\n")) << out;
}

TEST_F(FaultkeeperProgram, ALibraryOutsideTheCallersFolderIsRefused) {
    // The library exists, but the caller runs from the bin folder and names another one.
    ASSERT_TRUE(platform::fs::CreateDirectory(dir_ / "elsewhere"));
    ASSERT_TRUE(platform::fs::WriteFile(dir_ / "elsewhere/EngineMSG.DLL", "KLMSG 1\nLANGUAGE 1033\n0x4E100001 \"x\\r\\n\"\n"));
    Child c = Spawn({FK_TEST_CLIENT, "register", dir_.path() + "/elsewhere/Engine", "0x4E100001"}, env_);
    std::string out = Finish(c);
    EXPECT_NE(std::string::npos, out.find("register=1")) << out;
    auto lines = LogAfterServerEnds(4);
    bool refused = false;
    for (const auto& l : lines) refused |= l.find("| Faultkeeper | Error | 0xC3000003 |") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST_F(FaultkeeperProgram, AKilledClientsDocumentGoesAndTheServerEnds) {
    Child c = Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "hold"}, env_);
    ASSERT_EQ("register=0", ReadLine(c));
    ASSERT_EQ("ready", ReadLine(c));
    kill(c.pid, SIGKILL);
    int status = 0;
    Finish(c, &status);
    EXPECT_TRUE(WIFSIGNALED(status));
    // With its only client gone the error manager ends; it flushes the log as it goes,
    // and a new client then starts a fresh one.
    auto lines = LogAfterServerEnds(4);
    ASSERT_GE(lines.size(), 4u);
    Child next = Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001"}, env_);
    EXPECT_NE(std::string::npos, Finish(next).find("register=0"));
    auto after = LogAfterServerEnds(7);
    int starts = 0;
    for (const auto& l : after) starts += l.find("| 0x43000001 |") != std::string::npos;
    EXPECT_EQ(2, starts);
}

TEST_F(FaultkeeperProgram, TheAnalysisObjectsLogThroughTheirOwnClient) {
    std::vector<std::string> english = env_;
    english.push_back("LC_ALL=C");
    Child c = Spawn({PELT_TEST_CLIENT}, english);
    std::string out = Finish(c);
    EXPECT_NE(std::string::npos, out.find("created=1")) << out;
    EXPECT_NE(std::string::npos, out.find("logged=1")) << out;
    auto lines = LogAfterServerEnds(6);
    bool registered = false, logged = false, goodbye = false;
    for (const auto& l : lines) {
        registered |= l.find("| PELT | Information | 0x48300001 |") != std::string::npos;
        logged |= l.find("| PELT | Error | 0xC8300006 |") != std::string::npos && l.find("m_pCalibrator") != std::string::npos;
        goodbye |= l.find("| PELT | ") != std::string::npos && l.find("| 0x48300002 |") != std::string::npos;
    }
    EXPECT_TRUE(registered);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(goodbye);
}

TEST(FaultkeeperDoc, BoxTextAndStyle) {
    EXPECT_EQ("text\nErrorNumber:0xC8200043", CFaultkeeperDoc::BoxText("text", 0xC8200043));
    EXPECT_EQ("\nErrorNumber:0xC8200043", CFaultkeeperDoc::BoxText("", 0xC8200043));
    EXPECT_EQ(0x50034u, CFaultkeeperDoc::BoxStyle(0xC8200043, 2, 4));
    EXPECT_EQ(0x50010u, CFaultkeeperDoc::BoxStyle(0xC8200043, 0, 0)); // severity from the code
    EXPECT_EQ(0x50040u, CFaultkeeperDoc::BoxStyle(0x48200001, 7, 0));
}

TEST(FaultkeeperProgramSettings, CommandLineAndFolders) {
    char a0[] = "Faultkeeper", a1[] = "/Reg", a2[] = "-Embedding";
    char* argv[] = {a0, a1, a2};
    CommandLine c = ParseCommandLine(3, argv);
    EXPECT_TRUE(c.reg);
    EXPECT_TRUE(c.byCom);
    suite::test::TempDir dir;
    suite::test::ScopedEnv hives("KORVANE_REGISTRY_DIR", dir.path());
    ProgramSettings s = ProgramSettings::Read("/opt/korvane/bin/Faultkeeper");
    EXPECT_EQ("/opt/korvane", s.installRoot);
    EXPECT_EQ("/opt/korvane\\BIN", s.binFolder);
    EXPECT_EQ(1u, s.automationOnly);
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, "SOFTWARE\\Korvane Lumetrik\\KELMAll",
                                    "InstallRoot", "c:\\kelm\\");
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, "SOFTWARE\\Korvane Lumetrik\\KELMAll",
                                    "Logfiles", "Logs");
    s = ProgramSettings::Read("/opt/korvane/bin/Faultkeeper");
    EXPECT_EQ("c:\\kelm", s.installRoot);
    EXPECT_EQ("c:\\kelm\\BIN", s.binFolder);
    EXPECT_EQ("\\Logs", s.log.folder);
}

} // namespace

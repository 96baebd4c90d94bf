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

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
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
            if (v.substr(0, v.find('=')) == x.substr(0, x.find('=')))
                replaced = true;
        if (!replaced)
            env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (auto& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    Child c;
    if (pipe(fds) != 0)
        return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        c.pid = 0;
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
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(c.out);
    int st = 0;
    waitpid(c.pid, &st, 0);
    if (status)
        *status = st;
    return text;
}

std::string ReadLine(Child& c) {
    std::string line;
    char ch;
    pollfd p{c.out, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(c.out, &ch, 1) == 1 && ch != '\n')
        line += ch;
    return line;
}

class FaultkeeperProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::test::StartPrivateSessionBus());
        // No box of the error manager ever waits for a person here.
        env_ = {"KORVANE_REGISTRY_DIR=" + dir_.path(), "QT_QPA_PLATFORM=offscreen",
                "KORVANE_UI_HEADLESS=1"};
        hives_ = std::make_unique<suite::test::ScopedEnv>("KORVANE_REGISTRY_DIR", dir_.path());
        logFolder_ = dir_.path() + "/Logs";
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles",
                                        logFolder_);
        // A start by hand registers the class and ends.
        Child reg = Spawn({FAULTKEEPER_PROGRAM, "-reg"}, env_);
        int status = -1;
        Finish(reg, &status);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(0, WEXITSTATUS(status));
        binFolder_ = FolderOf(FAULTKEEPER_PROGRAM);
        // The start by hand logged its own start; the tests look at what follows.
        platform::fs::ReadFile(logFolder_ + "/ZKPDSLOG.TXT", regLog_);
        platform::fs::RemoveFile(logFolder_ + "/ZKPDSLOG.TXT");
        record_ = dir_.path() + "/boxes.txt";
    }

    // The environment of a client whose error manager answers its boxes from a script,
    // keeps each open for delayMs and records them.
    std::vector<std::string> Headless(const std::string& answers, int delayMs) const {
        std::vector<std::string> e = env_;
        e.insert(e.end(), {"LC_ALL=C", "QT_QPA_PLATFORM=offscreen", "KORVANE_UI_HEADLESS=1",
                           "KORVANE_UI_ANSWERS=" + answers,
                           "KORVANE_UI_ANSWER_DELAY_MS=" + std::to_string(delayMs),
                           "KORVANE_UI_RECORD=" + record_});
        return e;
    }

    std::vector<std::string> Boxes() const {
        std::string raw;
        std::vector<std::string> lines;
        if (!platform::fs::ReadFile(record_, raw))
            return lines;
        size_t from = 0;
        for (size_t at; (at = raw.find('\n', from)) != std::string::npos; from = at + 1)
            lines.push_back(raw.substr(from, at - from));
        return lines;
    }

    // Waits (bounded) until the predicate holds.
    static bool WaitFor(const std::function<bool()>& holds, int seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return holds();
    }

    std::vector<std::string> LogLines() const {
        std::string raw;
        std::vector<std::string> lines;
        if (!platform::fs::ReadFile(logFolder_ + "/ZKPDSLOG.TXT", raw))
            return lines;
        size_t from = 0;
        for (size_t at; (at = raw.find("\r\n", from)) != std::string::npos; from = at + 2)
            lines.push_back(raw.substr(from, at - from));
        return lines;
    }

    static size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
        size_t n = 0;
        for (const auto& l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }

    // The log once the error manager has ended and flushed it (bounded wait).
    std::vector<std::string> LogAfterServerEnds(size_t minimumLines) {
        std::vector<std::string> lines;
        for (int i = 0; i < 1200; ++i) {
            std::string raw;
            lines.clear();
            if (platform::fs::ReadFile(logFolder_ + "/ZKPDSLOG.TXT", raw)) {
                size_t from = 0;
                for (size_t at; (at = raw.find("\r\n", from)) != std::string::npos; from = at + 2)
                    lines.push_back(raw.substr(from, at - from));
            }
            if (lines.size() >= minimumLines)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }

    suite::test::TempDir dir_;
    std::unique_ptr<suite::test::ScopedEnv> hives_;
    std::vector<std::string> env_;
    std::string logFolder_;
    std::string binFolder_;
    std::string regLog_;
    std::string record_;
};

bool ProcessEnded(pid_t pid) {
    // The error manager is no child of the test: it may linger as a zombie of whoever
    // adopted it.
    if (kill(pid, 0) != 0)
        return true;
    std::string stat;
    if (!platform::fs::ReadFile("/proc/" + std::to_string(pid) + "/stat", stat))
        return true;
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST_F(FaultkeeperProgram, TwoClientsRegisterGetTextsAndShareOneLog) {
    const std::string peakora = binFolder_ + "/Peakora";
    std::vector<std::string> english = env_;
    english.push_back("LC_ALL=C");
    Child a = Spawn({FK_TEST_CLIENT, "register", peakora, "0x48200001", "text", "0xC8200043",
                     "CAnalysisListBar::OnEditSelectAll", "log", "0xC8200043", "0", "first"},
                    english);
    Child b = Spawn({FK_TEST_CLIENT, "register", peakora, "0x48200001", "log", "0x88200006", "2",
                     "", "text", "0x48200000", "free"},
                    english);
    std::string outA = Finish(a), outB = Finish(b);
    EXPECT_NE(std::string::npos, outA.find("register=0")) << outA;
    EXPECT_NE(std::string::npos,
              outA.find("text=Exception in function: CAnalysisListBar::OnEditSelectAll\\r\\n"))
        << outA;
    EXPECT_NE(std::string::npos, outB.find("register=0")) << outB;
    EXPECT_NE(std::string::npos, outB.find("text=free\\n")) << outB;

    auto lines = LogAfterServerEnds(7);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ("TIME | PROCESS | SEVERITY | MESSAGEID | MESSAGE", lines[0]);
    EXPECT_EQ(std::string(100, '='), lines[1]);
    const std::regex shape(
        R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d(AM|PM) \| \S+ \| (Success|Information|Warning|Error) \| 0x[0-9A-F]{8} \| .*)");
    int registrations = 0, exceptionLines = 0, warnings = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        // The clients need not overlap (a second error manager then starts and logs its
        // own separator and entry), and two clients at the same moment may start two, of
        // which the unused one ends on its own after its start-up entry.
        if (lines[i] == std::string(100, '='))
            continue;
        EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
        if (lines[i].find("| Peakora | Information | 0x48200001 | Peakora process started") !=
            std::string::npos)
            ++registrations;
        if (lines[i].find("| Peakora | Error | 0xC8200043 | Exception in function: first") !=
            std::string::npos)
            ++exceptionLines;
        if (lines[i].find("| Peakora | Warning | 0x88200006 |") != std::string::npos)
            ++warnings;
    }
    EXPECT_NE(std::string::npos, lines[2].find("| Faultkeeper | Success | 0x43000001 | Faultkeeper "
                                               "started, product version 1, 1, 67, 0"));
    EXPECT_EQ(2, registrations);
    EXPECT_EQ(1, exceptionLines);
    EXPECT_EQ(1, warnings);
}

TEST_F(FaultkeeperProgram, GermanTextsOnAGermanSystem) {
    std::vector<std::string> german = env_;
    german.push_back("LC_ALL=de_DE.UTF-8");
    Child c = Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "text",
                     "0xC8200043", "X::Y"},
                    german);
    std::string out = Finish(c);
    EXPECT_NE(std::string::npos, out.find("text=Ausnahme in Funktion: X::Y\\r\\n")) << out;
}

TEST_F(FaultkeeperProgram, ALibraryOutsideTheCallersFolderIsRefused) {
    // The library exists, but the caller runs from the bin folder and names another one.
    ASSERT_TRUE(platform::fs::CreateDirectory(dir_ / "elsewhere"));
    ASSERT_TRUE(platform::fs::WriteFile(dir_ / "elsewhere/EngineMSG.DLL",
                                        "KLMSG 1\nLANGUAGE 1033\n0x4E100001 \"x\\r\\n\"\n"));
    Child c =
        Spawn({FK_TEST_CLIENT, "register", dir_.path() + "/elsewhere/Engine", "0x4E100001"}, env_);
    std::string out = Finish(c);
    EXPECT_NE(std::string::npos, out.find("register=1")) << out;
    auto lines = LogAfterServerEnds(4);
    bool refused = false;
    for (const auto& l : lines)
        refused |= l.find("| Faultkeeper | Error | 0xC3000003 |") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST_F(FaultkeeperProgram, AKilledClientsDocumentGoesAndTheServerEnds) {
    Child c =
        Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "hold"}, env_);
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
    for (const auto& l : after)
        starts += l.find("| 0x43000001 |") != std::string::npos;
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
        logged |= l.find("| PELT | Error | 0xC8300006 |") != std::string::npos &&
                  l.find("m_pCalibrator") != std::string::npos;
        goodbye |= l.find("| PELT | ") != std::string::npos &&
                   l.find("| 0x48300002 |") != std::string::npos;
    }
    EXPECT_TRUE(registered);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(goodbye);
}

TEST_F(FaultkeeperProgram, AStartByHandRegistersLogsItsStartAndEnds) {
    EXPECT_EQ(0u, regLog_.find(std::string("TIME | PROCESS | SEVERITY | MESSAGEID | MESSAGE\r\n") +
                               std::string(100, '=') + "\r\n"));
    EXPECT_NE(std::string::npos,
              regLog_.find("| Faultkeeper | Success | 0x43000001 | Faultkeeper started"));
    EXPECT_EQ(FAULTKEEPER_PROGRAM,
              CRegistryHelper::GetStringValue(
                  CRegistryHelper::eLocalMachine,
                  "SOFTWARE\\Classes\\CLSID\\{BC9DDB30-A05B-11D0-BABA-0000C096B6CE}\\LocalServer32",
                  "", "", false));
}

TEST_F(FaultkeeperProgram, SyncPopUpTakesTheScriptedButtonWhileOtherClientsAreServed) {
    const std::string peakora = binFolder_ + "/Peakora";
    // The box stays open four seconds and is then answered "No".
    auto env = Headless("7", 4000);
    Child a = Spawn({FK_TEST_CLIENT, "register", peakora, "0x48200001", "say", "calling", "popsync",
                     "0xC8200043", "2", "4", "X::Y"},
                    env);
    ASSERT_EQ("register=0", ReadLine(a));
    ASSERT_EQ("calling", ReadLine(a));
    ASSERT_TRUE(WaitFor([&] { return CountContaining(Boxes(), "modal\t") == 1; }, 60))
        << "the box did not open";
    // While the first client's box is open, a second client is served in full.
    Child b =
        Spawn({FK_TEST_CLIENT, "register", peakora, "0x48200001", "text", "0xC8200043", "Z"}, env);
    std::string outB = Finish(b);
    EXPECT_NE(std::string::npos, outB.find("text=Exception in function: Z\\r\\n")) << outB;
    int status = 0;
    EXPECT_EQ(0, waitpid(a.pid, &status, WNOHANG))
        << "the box closed before the second client was served";
    EXPECT_NE(std::string::npos, Finish(a).find("popsync=7"));

    auto boxes = Boxes();
    ASSERT_EQ(1u, boxes.size());
    // Yes/No with the exclamation icon for severity 2, top-most and foreground; the
    // client's name as caption.
    EXPECT_EQ(
        "modal\t0x00050034\t7\tPeakora\tException in function: X::Y\\r\\n\\nErrorNumber:0xC8200043",
        boxes[0]);
    auto lines = LogAfterServerEnds(6);
    EXPECT_EQ(1u, CountContaining(
                      lines, "| Peakora | Warning | 0xC8200043 | Exception in function: X::Y"));
}

TEST_F(FaultkeeperProgram, AsyncPopUpOfAnOpenCodeIsLoggedButNotShown) {
    // The boxes stay open until the test releases them, so the second quick call meets the
    // first box however loaded the machine is; the last call waits until they have closed.
    // The client stays until the last box is on record: the error manager ends with its last
    // client, and a box thread that has not opened its box by then never opens it.
    const std::string release = dir_.path() + "/release", closed = dir_.path() + "/closed.txt",
                      go = dir_.path() + "/go", leave = dir_.path() + "/leave";
    auto env = Headless("", 0);
    env.insert(env.end(),
               {"KORVANE_UI_ANSWER_WHEN=" + release, "KORVANE_UI_CLOSED_RECORD=" + closed});
    Child c = Spawn({FK_TEST_CLIENT,
                     "register",
                     binFolder_ + "/Peakora",
                     "0x48200001",
                     "popasync",
                     "0xC8200043",
                     "3",
                     "a",
                     "popasync",
                     "0xC8200043",
                     "3",
                     "b",
                     "popasync",
                     "0x88200006",
                     "0",
                     "",
                     "say",
                     "asked",
                     "waitfile",
                     go,
                     "popasync",
                     "0xC8200043",
                     "0",
                     "c",
                     "waitfile",
                     leave,
                     "say",
                     "done"},
                    env);
    std::string out;
    for (int i = 0; i < 8 && out.find("asked") == std::string::npos; ++i)
        out += ReadLine(c) + "\n";
    ASSERT_NE(std::string::npos, out.find("asked")) << out;
    // The text comes back at once, whether or not a box is shown.
    EXPECT_NE(std::string::npos, out.find("popasync=Exception in function: b\\r\\n")) << out;
    ASSERT_TRUE(WaitFor([&] { return Boxes().size() == 2; }, 60))
        << "the two boxes did not open: " << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(platform::fs::WriteFile(release, ""));
    auto closedBoxes = [&] {
        std::string raw;
        return platform::fs::ReadFile(closed, raw) ? std::count(raw.begin(), raw.end(), '\n') : 0;
    };
    ASSERT_TRUE(WaitFor([&] { return closedBoxes() == 2; }, 60))
        << "the boxes did not close: " << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(platform::fs::WriteFile(go, ""));
    const std::string first = "async\t0x00050010\t1\tPeakora\tException in function: ";
    EXPECT_TRUE(WaitFor([&] { return CountContaining(Boxes(), first + "c") == 1; }, 60))
        << "the box after the first closed did not open: " << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(platform::fs::WriteFile(leave, ""));
    out += Finish(c);
    EXPECT_NE(std::string::npos, out.find("done")) << out;
    auto lines = LogAfterServerEnds(8);
    // Logged with the severity as passed, also when no box is shown.
    EXPECT_EQ(2u, CountContaining(lines, "| Peakora | Error | 0xC8200043 |"));
    EXPECT_EQ(
        1u, CountContaining(lines, "| Peakora | Success | 0xC8200043 | Exception in function: c"));
    auto boxes = Boxes();
    // One of the two quick ones, the other code beside it, and again after the first closed.
    EXPECT_EQ(1u, CountContaining(boxes, first + "a") + CountContaining(boxes, first + "b"));
    EXPECT_EQ(1u, CountContaining(boxes, "async\t0x00050030\t1\tPeakora\tInternal program error"));
    EXPECT_EQ(1u, CountContaining(boxes, first + "c"));
    EXPECT_EQ(3u, boxes.size());
}

TEST_F(FaultkeeperProgram, ItsObjectsShowTheirMethodsAndRefuseAClientThatGuessesTheirPath) {
    Child c = Spawn(
        {FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "introspect"}, env_);
    const std::string out = Finish(c);
    EXPECT_NE(std::string::npos, out.find("register=0")) << out;
    // The document the client created, with the methods of the object layer and of the
    // introspection interface.
    EXPECT_NE(std::string::npos,
              out.find("methods=Invoke,GetIDsOfNames,Release,AddRefFor,QueryInterface,"
                       "FindConnectionPoint,Advise,Unadvise,GetConnectionInterface,"
                       "GetConnectionPointContainer,Introspect,Ping,GetMachineId"))
        << out;
    EXPECT_NE(std::string::npos, out.find("guessed=org.korvane.lumetrik.COM.Error")) << out;
    EXPECT_EQ(std::string::npos, out.find("guessed=answered")) << out;
}

TEST_F(FaultkeeperProgram, AClientThatStopsAnsweringIsReportedOnceByTheTick) {
    auto env = Headless("", 0);
    Child c = Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "watchdog",
                     "5", "say", "armed", "hold"},
                    env);
    ASSERT_EQ("register=0", ReadLine(c));
    ASSERT_EQ("armed", ReadLine(c));
    const auto armed = std::chrono::steady_clock::now();
    const std::string report = "| Faultkeeper | Error | 0xC300000A | The client Peakora did not "
                               "report within its watchdog time.";
    // Five seconds arm ten; the tick finds the passed deadline a second or two later (the
    // limit is generous: a loaded machine delays the tick, it never brings it forward).
    ASSERT_TRUE(WaitFor([&] { return CountContaining(LogLines(), report) == 1; }, 60));
    const auto after = std::chrono::steady_clock::now() - armed;
    EXPECT_GE(after, std::chrono::seconds(10));
    // Reported once, not every second: a few ticks later it still stands alone. (This waits
    // for nothing to happen, so a slow machine only makes it look at fewer ticks.)
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(1u, CountContaining(LogLines(), report));
    // Its box opens on a thread of its own, after the line is written.
    EXPECT_TRUE(WaitFor([&] { return !Boxes().empty(); }, 60));
    auto boxes = Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("async\t0x00050030\t1\tFaultkeeper\tThe client Peakora did not report within its "
              "watchdog time.\\r\\n",
              boxes[0]);
    kill(c.pid, SIGKILL);
    Finish(c);
}

TEST_F(FaultkeeperProgram, TheServerEndsWithItsLastClientAndWritesEveryQueuedLine) {
    Child c = Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "server",
                     "logmany", "500", "0xC8200043"},
                    Headless("", 0));
    ASSERT_EQ("register=0", ReadLine(c));
    std::string server = ReadLine(c);
    ASSERT_EQ(0u, server.find("server="));
    const pid_t pid = static_cast<pid_t>(std::stol(server.substr(7)));
    ASSERT_GT(pid, 0);
    EXPECT_NE(std::string::npos, Finish(c).find("logged=500"));
    ASSERT_TRUE(WaitFor([&] { return ProcessEnded(pid); }, 60))
        << "the error manager did not end with its client";
    // Ended: what it had queued is in the file, every line once.
    auto lines = LogLines();
    std::map<std::string, int> seen;
    for (const auto& l : lines)
        if (size_t at = l.find("| Exception in function: line "); at != std::string::npos)
            ++seen[l.substr(at)];
    ASSERT_EQ(500u, seen.size());
    for (int k = 0; k < 500; ++k)
        EXPECT_EQ(1, seen["| Exception in function: line " + std::to_string(k)]) << k;
}

TEST_F(FaultkeeperProgram, AStartByHandWithAutomationOnlyZeroStaysAndServes) {
    CRegistryHelper::SetNumValue(CRegistryHelper::eLocalMachine,
                                 "SOFTWARE\\Korvane Lumetrik\\KELMAll\\Faultkeeper",
                                 "AutomationOnly", 0);
    Child byHand = Spawn({FAULTKEEPER_PROGRAM}, Headless("", 0));
    ASSERT_TRUE(WaitFor([&] { return CountContaining(LogLines(), "| 0x43000001 |") == 1; }, 60));
    Child c = Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "server"},
                    Headless("", 0));
    std::string out = Finish(c);
    EXPECT_NE(std::string::npos, out.find("register=0")) << out;
    EXPECT_NE(std::string::npos, out.find("server=" + std::to_string(byHand.pid))) << out;
    // Its window keeps it running after the client has gone: the next client finds it.
    Child again =
        Spawn({FK_TEST_CLIENT, "register", binFolder_ + "/Peakora", "0x48200001", "server"},
              Headless("", 0));
    EXPECT_NE(std::string::npos, Finish(again).find("server=" + std::to_string(byHand.pid)));
    int status = 0;
    EXPECT_EQ(0, waitpid(byHand.pid, &status, WNOHANG));
    kill(byHand.pid, SIGKILL);
    Finish(byHand);
}

TEST_F(FaultkeeperProgram, StartUpProblemsShowTheirBoxAndEnd) {
    struct Case {
        const char* value; // "InstallRoot" or "Logfiles"
        std::string setting;
        std::string expectedText;
    };
    const std::string missing = dir_.path() + "/missing";
    const Case cases[] = {
        {"InstallRoot", missing, "Directory " + missing + " does not exist!"},
        {"Logfiles", missing + "/deeper", "Creation of Directory " + missing + "/deeper failed."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        platform::fs::RemoveFile(record_);
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        "SOFTWARE\\Korvane Lumetrik\\KELMAll", k.value, k.setting);
        Child fk = Spawn({FAULTKEEPER_PROGRAM, "-Embedding"}, Headless("", 0));
        int status = 0;
        Finish(fk, &status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(0, WEXITSTATUS(status));
        auto boxes = Boxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("modal\t0x00000000\t1\tFaultkeeper\t" + k.expectedText, boxes[0]);
        CRegistryHelper::SetStringValue(
            CRegistryHelper::eLocalMachine, "SOFTWARE\\Korvane Lumetrik\\KELMAll", k.value,
            k.value == std::string("Logfiles") ? logFolder_ : FolderOf(binFolder_));
    }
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
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                    "SOFTWARE\\Korvane Lumetrik\\KELMAll", "InstallRoot",
                                    "c:\\kelm\\");
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                    "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles", "Logs");
    s = ProgramSettings::Read("/opt/korvane/bin/Faultkeeper");
    EXPECT_EQ("c:\\kelm", s.installRoot);
    EXPECT_EQ("c:\\kelm\\BIN", s.binFolder);
    EXPECT_EQ("\\Logs", s.log.folder);
}

} // namespace

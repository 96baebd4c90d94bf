// The report engine as a program: started by the object layer for a client process,
// loading layouts for it, printing and previewing, logging through the error manager, and
// ending with its last object.

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/printkit/PrintKit.h"
#include "platform/ui/MessageBox.h"
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/program/RenderwellApp.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"
#include "tests/support/DiagramSamples.h"
#include "tests/support/NestedLayout.h"
#include "tests/support/SessionBus.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. Spawn walks the list to build the environment of
// its children.
extern char** environ;

using namespace VEXA::RENDERWELL;
using namespace VEXA::REPORT;
using namespace platform::diagram;
using VEXA::KIV::WINGENERIC::CRegistry;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

constexpr const char* kForeign = "{7E57C0DE-0000-4000-8000-000000000001}"; // the other server's

// A started process and the read end of its output pipe. A pid of 0 means that nothing was
// started. Finish closes the pipe and reaps the process, so a Child is finished once.
struct Child {
    pid_t pid = 0;
    int out = -1;
};

// Starts args[0], which must be a path because posix_spawn does not search PATH, with its standard
// output going into a pipe the test reads. The other standard streams stay those of the test.
Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        // Compares the names in front of '='. With "QT_QPA_PLATFORM=offscreen" in extraEnv, an
        // inherited "QT_QPA_PLATFORM=xcb" is dropped here and the new entry appended below, so the
        // child does not see two values for one name.
        for (const auto& x : extraEnv)
            replaced = replaced || v.substr(0, v.find('=')) == x.substr(0, x.find('='));
        if (!replaced)
            env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These arrays hold pointers into the strings of env and copy. Both vectors must stay
    // unchanged from here until posix_spawn has returned, or the pointers dangle.
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn wants writable character pointers and args is const, hence the copy.
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    Child c;
    if (pipe(fds) != 0)
        return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write end becomes standard output and the read end is closed. The parent
    // keeps the opposite half.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // posix_spawn returns the error number instead of setting errno. After a failure the pid has
    // no defined content, so it is set back to 0.
    if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        c.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // A pipe reports its end once no write end is open. If the test kept its own copy, the reading
    // loops would wait for an end that cannot come.
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// The child's lines once it closed its output (bounded), with its exit status.
std::vector<std::string> Finish(Child& c, int* status = nullptr) {
    std::string text;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pollfd p{c.out, POLLIN, 0};
    // Each poll waits one second at most, so that the deadline is looked at again even while the
    // child is silent.
    while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 1000) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t n = read(c.out, buf, sizeof buf);
        // 0 is the end of the output, a negative value a failed read. Both stop the collecting,
        // and what has arrived so far is still split into lines.
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    // Closing comes before waiting: a child that is still writing then gets a broken pipe, instead
    // of blocking on a full one while the test waits for it to exit.
    close(c.out);
    int st = 0;
    waitpid(c.pid, &st, 0);
    if (status)
        *status = st;
    std::vector<std::string> lines;
    size_t from = 0;
    // Splits at line feeds. A last piece without one is left out, so "a\nb" gives the single line
    // "a".
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

// Tells whether the process is gone or is a zombie. Signal 0 delivers nothing and just checks that
// the process can be addressed.
bool ProcessEnded(pid_t pid) {
    // The engine is no child of the test: it may linger as a zombie of whoever adopted it.
    if (kill(pid, 0) != 0)
        return true;
    std::string stat;
    // The process can vanish between the check above and this read, which also counts as ended.
    if (!platform::fs::ReadFile("/proc/" + std::to_string(pid) + "/stat", stat))
        return true;
    // The program name stands in parentheses and may itself hold blanks or ')', so the search runs
    // from the end. The state letter follows two places later: in "42 (x) Z 1" the ')' is at index
    // 5 and 'Z' at index 7.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits (bounded) until the predicate holds.
bool WaitFor(const std::function<bool()>& holds, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more look after the deadline, for a condition that came true during the last sleep.
    return holds();
}

// Counts lines, not occurrences: a line that holds the part twice adds 1.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const auto& l : lines)
        n += l.find(part) != std::string::npos;
    return n;
}

// Reads the child's output until a line starting with the marker has come (bounded);
// the lines read so far.
std::vector<std::string> ReadUntil(Child& c, const std::string& marker, std::string& pending) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char buf[4096];
    for (;;) {
        // Lines already in pending are served before the pipe is polled, because one read may
        // bring several of them. The marker's line is returned as the last one. What was read
        // beyond it stays in pending for a next call; Finish does not see it, as it reads from the
        // pipe itself.
        for (size_t at; (at = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, at));
            pending.erase(0, at + 1);
            if (lines.back().rfind(marker, 0) == 0)
                return lines;
        }
        pollfd p{c.out, POLLIN, 0};
        // On a timeout or an error the caller gets the lines so far, without the marker. Callers
        // therefore check the number of lines before they index into them.
        if (std::chrono::steady_clock::now() >= deadline || poll(&p, 1, 1000) < 0)
            return lines;
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0)
            return lines;
        pending.append(buf, static_cast<size_t>(n));
    }
}

// The processor time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::string stat;
    if (!platform::fs::ReadFile("/proc/" + std::to_string(pid) + "/stat", stat))
        return -1;
    // Behind the ')' and its blank the text starts with field 3 of the stat line, the state. The
    // loop counts from 3 for that reason, and i matches the field numbers of proc: 14 is the user
    // time, 15 the system time.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return user + system;
}

// The bounds the engine must keep; the sanitized build runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSlower = 4;
#else
constexpr long kSlower = 1;
#endif

// One word of that many letters in no repeating order, so that no two of its lines are
// alike and each must be measured.
std::string LongWord(size_t length, uint32_t seed) {
    // A linear congruential generator whose unsigned arithmetic wraps at 2^32. The letter comes
    // from the top eight bits, since the low bits of such a generator repeat after short periods.
    // Seed 1 becomes 1015568748, whose top byte is 60, and 60 % 26 = 8 gives 'i'. The same seed
    // gives the same word, so a run can be repeated.
    std::string word(length, 'a');
    for (char& c : word) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (seed >> 24) % 26);
    }
    return word;
}

// The number of a line such as "clock=1234", here 1234, or -1 for a different line. The tests
// subtract two of them and compare the difference as milliseconds.
long Clock(const std::string& line) {
    return line.rfind("clock=", 0) == 0 ? std::stol(line.substr(6)) : -1;
}

// Gives the tests a private session bus, a registry and a log folder below dir_, and both programs
// registered there. Test process and children meet through these: env_ points the children at the
// same registry, and the log folder is named in that registry. A test acts through RunClient or an
// engine in its own process, then reads the outcome from the client's lines and from the log.
class RenderwellProgram : public ReportTestRegistry {
protected:
    void SetUp() override {
        ReportTestRegistry::SetUp();
        ASSERT_TRUE(suite::test::StartPrivateSessionBus());
        // Spawn lays these entries over the test's own environment. The last one names the file
        // for boxes the children show, which the loading test reads back to prove that there were
        // none.
        env_ = {"KORVANE_REGISTRY_DIR=" + dir_.path(), "QT_QPA_PLATFORM=offscreen",
                "KORVANE_UI_HEADLESS=1", "KORVANE_UI_RECORD=" + dir_.path() + "/boxes.txt"};
        logFolder_ = dir_.path() + "/Logs";
        // The error manager is a separate process and learns its log folder from this value.
        // LogFile() must look in the same folder.
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles",
                                        logFolder_);
        CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        // The value data are application names. The loading test opens its good layout as
        // "Peakora" and then asks for the same file as "Other".
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        ASSERT_TRUE(key.SetStringValue("{7E57C0DE-0000-4000-8000-000000000011}", "Other"));
        // Both programs register themselves when asked to and end.
        for (const char* program : {FAULTKEEPER_PROGRAM, RENDERWELL_PROGRAM}) {
            // The two programs take different switches. The comparison goes through std::string
            // because two const char* would be compared by address, not by text.
            Child reg =
                Spawn({program, program == std::string(RENDERWELL_PROGRAM) ? "-Regserver" : "-reg"},
                      env_);
            int status = -1;
            // Finish returns after the program has exited, so its registration is complete before
            // the test body begins.
            Finish(reg, &status);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
        }
        // Tests count the entries of the log, so entries made during the set-up must not be among
        // them.
        platform::fs::RemoveFile(LogFile()); // the error manager's own start by hand
    }

    std::string LogFile() const { return logFolder_ + "/ZKPDSLOG.TXT"; }
    // The log's lines end with CR LF. The file is read while another process may be writing it: a
    // last line without its ending is left out until a later read, and a file that is not there
    // yet gives an empty list.
    std::vector<std::string> LogLines() const {
        std::string raw;
        std::vector<std::string> lines;
        if (!platform::fs::ReadFile(LogFile(), raw))
            return lines;
        size_t from = 0;
        for (size_t at; (at = raw.find("\r\n", from)) != std::string::npos; from = at + 2)
            lines.push_back(raw.substr(from, at - from));
        return lines;
    }
    // Waits until the log holds a line with that part (the error manager writes lazily).
    std::vector<std::string> LogWith(const std::string& part) const {
        // The outcome of the wait is not checked here. After a timeout the caller gets the log as
        // it stands, and its own counts then fail. Tests wait for 0x4E100003, the engine's end
        // entry, so that the entries written before it can be counted too.
        WaitFor([&] { return CountContaining(LogLines(), part) > 0; });
        return LogLines();
    }

    // Makes a component of the given class, 800 wide and 500 high: left 200 and top 300 give a
    // right edge of 1000 and a bottom edge of 800. Creation is checked with EXPECT because gtest's
    // ASSERT macros need a function that returns void.
    template <class Kind>
    CODRef<CODComponent> Stored(uint32_t symbol, const std::string& progId, int32_t left = 100,
                                int32_t top = 100) {
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, nullptr));
        c->SetBounds(ODRect{left, top, left + 800, top + 500});
        return c;
    }
    // Writes the components into a layout file below dir_ and returns its path. The model ends
    // with this function, so the engine works from the file alone.
    std::string Save(std::vector<CODRef<CODComponent>> components, const std::string& name) {
        CODModel model;
        for (auto& c : components)
            model.AppendChild(c);
        const std::string path = dir_ / name;
        SaveLayoutFile(path, model, ODGridSpacing{});
        return path;
    }
    // Runs one client process to its end and returns its output, one line for each command, where
    // operands belong to their command and give no line. On return the client has exited, so the
    // objects it held no longer keep the engine alive.
    std::vector<std::string> RunClient(const std::vector<std::string>& commands) {
        std::vector<std::string> args{RENDERWELL_TEST_CLIENT};
        args.insert(args.end(), commands.begin(), commands.end());
        Child c = Spawn(args, env_);
        int status = -1;
        auto lines = Finish(c, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return lines;
    }
    // Takes what follows "server=" (7 characters), or "0" if there is no such line. Callers must
    // check for a number above 0 before they use it: for kill, 0 addresses the caller's whole
    // process group.
    static std::string ServerPid(const std::vector<std::string>& lines) {
        for (const auto& l : lines)
            if (l.rfind("server=", 0) == 0)
                return l.substr(7);
        return "0";
    }

    std::vector<std::string> env_;
    std::string logFolder_;
};

} // namespace

// One client sends its loads to one engine, so the results build on each other: a document open
// for one application decides the answer to the next request for that file, and the numbers go on
// from load to load.
TEST_F(RenderwellProgram, LoadsLayoutsForTheirOwnApplicationOnlyAndEndsWithItsLastObject) {
    const std::string good = Save({Stored<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic"),
                                   Stored<CTableComponent>(kTableSymbol, "ReportTest.Table")},
                                  "good.layout");
    const std::string foreign =
        Save({MakeGroup({Stored<CTableComponent>(kTableSymbol, "ReportTest.Table"),
                         Stored<CGraphicComponent>(kGraphicSymbol, kForeign)})},
             "foreign.layout");
    const std::string lost =
        Save({MakeGroup({Stored<CTableComponent>(kTableSymbol, "ReportTest.Unknown"),
                         Stored<CSingleComponent>(kSingleSymbol, "ReportTest.Missing"),
                         Stored<CSingleComponent>(kSingleSymbol, "ReportTest.Single")})},
             "lost.layout");
    // Read this as a flat list: "load" takes the two strings behind it, file and application,
    // while "app", "server" and "lasterror" stand alone. That makes twelve commands and twelve
    // output lines, to which the indices below refer.
    const auto out = RunClient({"app",     "server",
                                "load",    good,
                                "Peakora", "load",
                                good,      "Peakora",
                                "load",    good,
                                "Other",   "lasterror",
                                "load",    foreign,
                                "Peakora", "lasterror",
                                "load",    lost,
                                "Peakora", "lasterror",
                                "load",    dir_ / "none.layout",
                                "Peakora", "lasterror"});
    const std::string none = dir_ / "none.layout";
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(out[0], "app=0x00000000");
    EXPECT_EQ(out[2], "load=0x00000000 doc=0");
    EXPECT_EQ(out[3], "load=0x00000000 doc=0") << "the same file gives the same document";
    // Open for Peakora, the file is not handed to another application.
    EXPECT_EQ(out[4], "load=0x80004005 doc=-1");
    EXPECT_EQ(out[5], "lasterror=This layout is not designed for this application.");
    EXPECT_EQ(out[6], "load=0x80004005 doc=-1") << "a foreign component inside a group";
    EXPECT_EQ(out[7], "lasterror=This layout is not designed for this application.");
    // 0x00000001 is S_FALSE, a success with reservations: the document exists but lacks
    // components. It gets number 1, since the refused loads before it used up no number.
    EXPECT_EQ(out[8], "load=0x00000001 doc=1");
    EXPECT_EQ(out[9], "lasterror=There was a failure loading the layout. Some components may "
                      "not be printed.");
    EXPECT_EQ(out[10], "load=0x80004005 doc=-1");
    EXPECT_NE(out[11].find("none.layout"), std::string::npos) << out[11];

    // The client is gone with its objects: the engine ends, and its end entry is logged.
    const pid_t server = static_cast<pid_t>(std::stoi(ServerPid(out)));
    ASSERT_GT(server, 0);
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(server); }));
    // The end entry is written as the engine shuts down, so the entries of the loads are in the
    // log once it is found.
    const auto log = LogWith("0x4E100003");
    EXPECT_EQ(CountContaining(log, "| Renderwell | Information | 0x4E100002 | Report engine "
                                   "Renderwell started. Version 1, 0, 93, 0, message library 1, "
                                   "0, 93, 0, Copyright (C) 2026 Korvane Lumetrik"),
              1u);
    EXPECT_EQ(CountContaining(log, "Korvane Lumetrik Korvane"), 0u) << "the maker named once";
    EXPECT_EQ(CountContaining(log, "0x4E100003"), 1u);
    // Each dropped component one free-text warning, both of the two in a row; the
    // unreadable file as the box the framework would have shown.
    EXPECT_EQ(CountContaining(log, "The component will be deleted from the layout."), 2u);
    EXPECT_EQ(CountContaining(log, "ReportTest.Unknown"), 1u);
    EXPECT_EQ(CountContaining(log, "ReportTest.Missing"), 1u);
    EXPECT_EQ(CountContaining(log, "0xCE10000D"), 1u);
    EXPECT_EQ(CountContaining(log, "none.layout"), 1u);
    std::string boxes;
    // The result of the read is not checked, since a record file that was never made is as good an
    // answer as an empty one.
    platform::fs::ReadFile(dir_.path() + "/boxes.txt", boxes);
    EXPECT_EQ(boxes, "") << "the engine showed a box";
}

TEST_F(RenderwellProgram, PrintsAndPreviewsWithCheckedPrinterBlocks) {
    const std::string good =
        Save({Stored<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic")}, "good.layout");
    const std::string pdf = dir_ / "report.pdf";
    // The four refused previews differ in how the client builds the printer blocks, as its last
    // word for "preview" says. Each is followed by "doclasterror", which fetches the reason from
    // the document.
    const auto out = RunClient({"app",
                                "load",
                                good,
                                "Peakora",
                                "test",
                                "0",
                                "print",
                                "0",
                                pdf,
                                "preview",
                                "0",
                                "short",
                                "doclasterror",
                                "0",
                                "preview",
                                "0",
                                "names-short",
                                "doclasterror",
                                "0",
                                "preview",
                                "0",
                                "two-dim",
                                "doclasterror",
                                "0",
                                "preview",
                                "0",
                                "text",
                                "doclasterror",
                                "0",
                                "newdoc",
                                "print",
                                "1",
                                dir_ / "empty.pdf",
                                "server"});
    // The lines are: 0 app, 1 load, 2 test, 3 print, then four pairs of preview and doclasterror
    // at 4/5, 6/7, 8/9 and 10/11, then 12 newdoc, 13 print and 14 server.
    ASSERT_GE(out.size(), 14u);
    EXPECT_EQ(out[1], "load=0x00000000 doc=0");
    EXPECT_EQ(out[2], "test=0x00000000");
    EXPECT_EQ(out[3], "print=0x00000000");
    std::string bytes;
    EXPECT_TRUE(platform::fs::ReadFile(pdf, bytes));
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    struct {
        // Index of the doclasterror line. The result of its preview is the line before it.
        size_t line;
        const char* text;
    } refused[] = {
        {5, "doclasterror=The printer description (DEVMODE) is not complete: "},
        {7, "doclasterror=The printer description (DEVNAMES) is not complete: "},
        {9, "doclasterror=The printer description is not a one-dimensional byte array."},
        {11, "doclasterror=The printer description is not a one-dimensional byte array."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(out[r.line - 1], "preview=0x80004005");
        // Compares the beginning only, because the two texts that end in a colon are followed by
        // details.
        EXPECT_EQ(out[r.line].rfind(r.text, 0), 0u) << out[r.line];
    }
    EXPECT_EQ(out[12], "newdoc=0x00000000 doc=1");
    EXPECT_EQ(out[13], "print=0x00000000") << "a document made directly is an empty layout";

    const pid_t server = static_cast<pid_t>(std::stoi(ServerPid(out)));
    EXPECT_TRUE(WaitFor([&] { return server > 0 && ProcessEnded(server); }));
    const auto log = LogWith("0x4E100003");
    EXPECT_EQ(CountContaining(log, "| 0xCE10000D | Test reached"), 1u);
    EXPECT_EQ(CountContaining(log, "0xCE10000E | The report engine could not complete 'Preview'"),
              4u);
}

TEST_F(RenderwellProgram,
       StartedByTheObjectLayerItShowsNothingAnswersBoxesAndGoesOnWithoutItsLibrary) {
    // The registration of the set-up goes, so that any write would show.
    Child un = Spawn({RENDERWELL_PROGRAM, "-Unregister"}, env_);
    // Waiting for the exit matters: the engine started below must find the registration already
    // removed.
    Finish(un);
    // A server that cannot be loaded: its box is shown, as every box while the servers load.
    CRegistry key;
    ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(key.Open(kComponentDLLsKey));
    // InitInstance reads this key to load the component servers, so the entry must be there before
    // the engine starts.
    ASSERT_TRUE(key.SetStringValue("ReportTest.NoSuchServer", "Ghost"));
    {
        // The engine lives inside the test process here, which gives the test access to its
        // window, its last error and the boxes shown. The block ends its life before the log is
        // examined.
        CRenderwellApp app;
        app.SetCommandLine({"-Embedding"});
        platform::ui::InitUi();
        // Recording must be on before InitInstance, or the box shown while the servers load would
        // be missed.
        platform::ui::Headless::Enable();
        ASSERT_TRUE(app.InitInstance());
        ASSERT_EQ(platform::ui::Headless::Shown().size(), 1u);
        EXPECT_EQ(platform::ui::Headless::Shown()[0].text.rfind(
                      "Error creating component Dll object for Ghost", 0),
                  0u)
            << platform::ui::Headless::Shown()[0].text;
        // Forgets the box of the loading phase, so that the check after the loop speaks of later
        // boxes alone.
        platform::ui::Headless::Clear();
        ASSERT_TRUE(app.m_pMainWnd);
        EXPECT_FALSE(app.m_pMainWnd->IsWindowVisible());
        struct {
            uint32_t type;
            int answer;
        } cases[] = {{platform::ui::MB_YESNOCANCEL, platform::ui::IDYES},
                     {platform::ui::MB_RETRYCANCEL, platform::ui::IDRETRY},
                     {platform::ui::MB_OKCANCEL, platform::ui::IDOK}};
        // Each type offers several buttons, and the expected answer is the one that goes on: Yes,
        // Retry or OK. The box is not shown, yet its text must be found as the last error right
        // after the call.
        for (const auto& c : cases) {
            const std::string prompt = "Box of type " + std::to_string(c.type);
            EXPECT_EQ(platform::ui::AfxMessageBox(prompt, c.type), c.answer);
            EXPECT_EQ(app.LastError(), prompt);
        }
        EXPECT_TRUE(platform::ui::Headless::Shown().empty()) << "no box was shown";
        // No message loop runs in this test, so the shutdown that a program gets at its end is
        // called by hand. The log entry awaited below depends on it.
        app.ExitInstance();
    }
    EXPECT_EQ(CRegistryHelper::GetStringValue(
                  CRegistryHelper::eLocalMachine,
                  "SOFTWARE\\Classes\\CLSID\\{1586E257-C145-11D4-A0F5-00E0292AF249}\\LocalServer32",
                  "", "", false),
              "")
        << "a start by the object layer writes no registration";
    const auto log = LogWith("0x4E100003");
    // This engine runs in the test program, whose folder holds no message library: the
    // error manager's refusal is logged, and the start goes on to its start entry.
    EXPECT_EQ(CountContaining(log, "| Renderwell | Error | 0xCE10000D | Code:CE10000D I1:'The "
                                   "message file for the Faultkeeper could not be loaded.'"),
              1u);
    EXPECT_EQ(CountContaining(log, "| Renderwell | Information | 0x4E100002 |"), 1u);
    EXPECT_EQ(CountContaining(log, "Error creating component Dll"), 0u) << "shown, not logged";
    // MB_YESNOCANCEL has the value 3, so its prompt reads "Box of type 3". The count after this
    // one leaves the number out and takes in the three prompts together.
    EXPECT_EQ(CountContaining(log, "| Renderwell | Error | 0xCE10000D | Code:CE10000D I1:'Box of "
                                   "type 3'"),
              1u);
    EXPECT_EQ(CountContaining(log, "| Renderwell | Error | 0xCE10000D | Code:CE10000D I1:'Box of "
                                   "type"),
              3u);
}

TEST_F(RenderwellProgram, RegistersBothClassesAndRemovesThemAgain) {
    const std::string appKey = "SOFTWARE\\Classes\\CLSID\\{1586E279-C145-11D4-A0F5-00E0292AF249}";
    const std::string docKey = "SOFTWARE\\Classes\\CLSID\\{1586E257-C145-11D4-A0F5-00E0292AF249}";
    // Reads the program path stored below a class key. The same question is asked before and after
    // the removal, so the two answers differ by the work of the engine's switch.
    auto server = [](const std::string& key) {
        return CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine,
                                               key + "\\LocalServer32", "", "", false);
    };
    EXPECT_EQ(server(appKey), RENDERWELL_PROGRAM);
    EXPECT_EQ(server(docKey), RENDERWELL_PROGRAM);
    EXPECT_EQ(CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine,
                                              "SOFTWARE\\Classes\\Vexa.Renderwell.Document", "", "",
                                              false),
              "Report Document");
    EXPECT_FALSE(platform::fs::Exists(LogFile())) << "a registration starts no error manager";
    // The switch is given with a slash and in capitals here, while the set-up used "-Regserver".
    // Both spellings have to be understood.
    Child c = Spawn({RENDERWELL_PROGRAM, "/UNREGSERVER"}, env_);
    int status = -1;
    Finish(c, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(server(appKey), "");
    EXPECT_EQ(server(docKey), "");
}

TEST_F(RenderwellProgram, APreviewPaintsItsGraphicsUnderTheFrameAndItsEndEmptiesTheCaches) {
    const std::string good = Save(
        {Stored<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", 200, 300)}, "good.layout");
    // The engine runs in the test process so that the picture cache and the preview window, which
    // belong to the engine, can be inspected directly.
    CRenderwellApp app;
    app.SetCommandLine({"-Embedding"});
    platform::ui::InitUi();
    platform::ui::Headless::Enable();
    ASSERT_TRUE(app.InitInstance());
    {
        // The objects are confined to this block. They must be released before the count of live
        // engine objects is compared with 0 behind it.
        auto application = platform::com::MakeObject<CApplication>();
        platform::com::IDispatch* raw = nullptr;
        ASSERT_EQ(application->LoadLayout(good, "Peakora", &raw), platform::com::S_OK);
        // LoadLayout hands over a reference with the raw pointer. Attach takes it without adding
        // one, so the document is released once, at the end of the block.
        auto document = platform::com::ComPtr<platform::com::IDispatch>::Attach(raw);
        // The cast works because the document was made in this process: the pointer leads to the
        // object itself, not to a proxy for another process.
        auto* object = static_cast<CRenderwellDocObject*>(raw);
        const size_t before = PictureCache().m_items.size();
        platform::com::Variant none;
        // Printed without a preview, the document's pictures go as soon as it is printed.
        {
            using namespace platform::gdi;
            // Packs bytes into a one-dimensional array of VT_UI1, the shape the engine demands of
            // a printer description. Access and unaccess form a pair that locks the array's data
            // during the copy.
            auto bytes = [](const std::vector<uint8_t>& b) {
                platform::com::Variant v;
                v.vt = platform::com::VT_ARRAY | platform::com::VT_UI1;
                v.parray = platform::com::SafeArrayCreateVector(platform::com::VT_UI1, 0,
                                                                static_cast<uint32_t>(b.size()));
                void* data = nullptr;
                platform::com::SafeArrayAccessData(v.parray, &data);
                std::memcpy(data, b.data(), b.size());
                platform::com::SafeArrayUnaccessData(v.parray);
                return v;
            };
            DEVMODE mode;
            const std::string pdf = dir_ / "printed.pdf";
            // The third name is the output: the PDF printer writes to that path, which is checked
            // below. The last two arguments limit the print to page 1.
            ASSERT_EQ(object->Print(none, bytes(EncodeDevMode(mode)),
                                    bytes(EncodeDevNames({"PDF", "PDF", pdf, 0})), 1, 1),
                      platform::com::S_OK)
                << object->Document().m_lastError;
            EXPECT_TRUE(platform::fs::Exists(pdf));
            EXPECT_EQ(PictureCache().m_items.size(), before);
        }
        ASSERT_EQ(object->Preview(none, none, none), platform::com::S_OK)
            << object->Document().m_lastError;
        // An ASSERT, because the next line takes the last item of the cache and needs it to be
        // there.
        ASSERT_EQ(PictureCache().m_items.size(), before + 1) << "the graphic's picture is kept";
        const auto kit = PictureCache().m_items.back().m_document;
        platform::ui::CWnd* preview = platform::printkit::VpeGetPreviewWindow(kit);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->IsWindowVisible());
        // The test server's picture: a blue frame with a red diagonal, painted on request
        // of the kit through the engine's frame.
        const QImage shot = preview->GetQWidget()->grab().toImage();
        // Counts clearly coloured pixels: one channel above 200, the other two below 80. Blended
        // pixels at the edges of lines fall through. One pixel of each colour is enough, so the
        // test does not depend on scaling or exact positions.
        int red = 0, blue = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y);
                red += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
                blue += qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80;
            }
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 0);
        // Destroying the window makes the kit send its message to the engine's frame, whose
        // handler empties the document's entries. This has happened by the time DestroyWindow
        // returns, as the next check relies on it.
        preview->DestroyWindow();
        EXPECT_EQ(PictureCache().Count(kit), 0u) << "the preview's end empties its entries";
    }
    EXPECT_EQ(LiveEngineObjects(), 0);
    app.ExitInstance();
}

// Puts four demanding layouts through one engine and measures each step with the client's clock.
// Afterwards a second client must get service from the same process.
TEST_F(RenderwellProgram, DeepLargeAndLongLayoutsAreRefusedOrPrintedInTimeAndTheEngineServesOn) {
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ / name;
        EXPECT_TRUE(platform::fs::WriteFile(
            path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        return path;
    };
    const std::string deep = write("deep.layout", suite::test::NestedLayout(100000));
    const std::string deeper = write("deeper.layout", suite::test::NestedLayout(1000000));
    CODModel rectangles;
    for (int i = 0; i < 200000; ++i) {
        // Lays the rectangles on a grid of 100 columns, 18 apart, and 100 rows, 25 apart. For i =
        // 12345, column 45 gives x = 910 and row 23 gives y = 675. The 10000 places fill up after
        // 10000 rectangles and are then used again, so 20 lie on each place and the layout keeps
        // to one sheet's area.
        const int32_t x = 100 + i % 100 * 18, y = 100 + i / 100 % 100 * 25;
        rectangles.AppendChild(suite::test::FilledRect(ODRect{x, y, x + 15, y + 20}, 0x00FF00));
    }
    const std::string many = write("many.layout", suite::test::LayoutBytes(rectangles));
    CODModel text;
    // 8 << 20 is 8388608 letters without a blank, so there is no word boundary at which a line
    // could be broken.
    text.AppendChild(suite::test::Text(ODRect{100, 100, 1900, 2500}, LongWord(8 << 20, 1)));
    const std::string word = write("word.layout", suite::test::LayoutBytes(text));
    const std::string good =
        Save({Stored<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic")}, "good.layout");

    const std::string flag = dir_ / "second-client-done";
    // "waitfile" holds the first client, and with it the engine, until the flag file exists.
    // Without it the engine might end before the second client arrives.
    Child first = Spawn({RENDERWELL_TEST_CLIENT,
                         "app",
                         "server",
                         "clock",
                         "load",
                         deep,
                         "Peakora",
                         "clock",
                         "load",
                         deeper,
                         "Peakora",
                         "clock",
                         "load",
                         many,
                         "Peakora",
                         "print",
                         "0",
                         dir_ / "many.pdf",
                         "clock",
                         "load",
                         word,
                         "Peakora",
                         "print",
                         "1",
                         dir_ / "word.pdf",
                         "clock",
                         "say",
                         "printed",
                         "waitfile",
                         flag},
                        env_);
    std::string pending;
    const std::vector<std::string> out = ReadUntil(first, "printed", pending);
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(out[0], "app=0x00000000");
    EXPECT_EQ(out[3], "load=0x80004005 doc=-1") << "groups 1e5 deep";
    EXPECT_EQ(out[5], "load=0x80004005 doc=-1") << "groups 1e6 deep";
    EXPECT_LT(Clock(out[4]) - Clock(out[2]), 1000 * kSlower) << "refused within a second";
    EXPECT_LT(Clock(out[6]) - Clock(out[4]), 1000 * kSlower) << "refused within a second";
    // The two refused layouts took no number, so this one is document 0 and the long word becomes
    // document 1.
    EXPECT_EQ(out[7], "load=0x00000000 doc=0");
    EXPECT_EQ(out[8], "print=0x00000000");
    EXPECT_LT(Clock(out[9]) - Clock(out[6]), 10000 * kSlower)
        << "2e5 rectangles printed within 10 s";
    EXPECT_EQ(out[10], "load=0x00000000 doc=1");
    EXPECT_EQ(out[11], "print=0x00000000");
    EXPECT_LT(Clock(out[12]) - Clock(out[9]), 10000 * kSlower)
        << "an 8 MB word printed within 10 s";
    for (const char* pdf : {"many.pdf", "word.pdf"}) {
        std::string bytes;
        EXPECT_TRUE(platform::fs::ReadFile(dir_ / pdf, bytes)) << pdf;
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-") << pdf;
    }

    // The same engine serves a second client.
    const auto second = RunClient({"app", "server", "load", good, "Peakora", "say", "done"});
    // The flag is written before the checks on the second client, so that a failing ASSERT there
    // does not leave the first client waiting.
    platform::fs::WriteFile(flag, "");
    Finish(first);
    ASSERT_EQ(second.size(), 4u);
    // Both lines hold the process number, so equal lines mean the same process.
    EXPECT_EQ(second[1], out[1]) << "the engine of the first client";
    EXPECT_EQ(second[2], "load=0x00000000 doc=0");
}

// Adds the means to catch an engine in the middle of a print. The tests built on it then end
// either the engine or its client, and watch what becomes of the other.
class RenderwellDuringPrint : public RenderwellProgram {
protected:
    // Starts a client that prints a layout of long texts (many seconds of layout) and
    // answers once the engine is at it: the engine's process, and the client.
    pid_t StartLongPrint(Child& client) {
        CODModel model;
        // Seven text boxes, 250 high and 300 apart, from 100 down to 2150. The seeds 2 to 8 give
        // each a different word, so the layout work for one is of no use for the next.
        for (int i = 0; i < 7; ++i)
            model.AppendChild(suite::test::Text(ODRect{100, 100 + 300 * i, 1900, 350 + 300 * i},
                                                LongWord(8 << 20, static_cast<uint32_t>(i + 2))));
        const std::vector<uint8_t> bytes = suite::test::LayoutBytes(model);
        const std::string path = dir_ / "long.layout";
        EXPECT_TRUE(platform::fs::WriteFile(
            path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        // "say" comes directly before "print" because the print's own line appears after the call
        // has returned, too late to act on.
        client = Spawn({RENDERWELL_TEST_CLIENT, "app", "server", "load", path, "Peakora", "say",
                        "printing", "print", "0", dir_ / "long.pdf"},
                       env_);
        const std::vector<std::string> out = ReadUntil(client, "printing", pending_);
        EXPECT_EQ(out.size(), 4u);
        // This function returns a value and cannot use ASSERT. The 0 makes the callers stop at
        // their own check.
        if (out.size() != 4u)
            return 0;
        EXPECT_EQ(out[2], "load=0x00000000 doc=0");
        const pid_t engine = static_cast<pid_t>(std::stoi(ServerPid(out)));
        // The print is under way once the engine has worked for a while after the call.
        const long before = CpuTicks(engine);
        // Waits for half a second of processor time, 50 ticks at the usual 100 per second.
        // Processor time shows work done by the engine, where elapsed time would also pass on a
        // busy machine before the print had begun.
        EXPECT_TRUE(WaitFor([&] { return CpuTicks(engine) >= before + sysconf(_SC_CLK_TCK) / 2; }));
        return engine;
    }
    std::string pending_;
};

TEST_F(RenderwellDuringPrint, ATerminationRequestEndsTheEngineWithinASecond) {
    Child client;
    const pid_t engine = StartLongPrint(client);
    ASSERT_GT(engine, 0);
    // If the print were already over, the engine could have ended by itself and the signal would
    // prove nothing.
    ASSERT_FALSE(ProcessEnded(engine)) << "the print ended before it could be interrupted";
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(engine, SIGTERM), 0);
    // The wait may take far longer than the bound checked next, so a slow end shows up as a
    // measured time and not merely as a timeout.
    ASSERT_TRUE(WaitFor([&] { return ProcessEnded(engine); }));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(),
              1.0 * kSlower);
    const std::vector<std::string> rest = Finish(client);
    // The lines up to "printing" were taken by ReadUntil, so the result of the print is the one
    // line left.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_NE(rest[0], "print=0x00000000") << "a print that was stopped is no success";
}

TEST_F(RenderwellDuringPrint, TheEngineEndsWhenItsOnlyClientLeavesDuringAPrint) {
    Child client;
    const pid_t engine = StartLongPrint(client);
    ASSERT_GT(engine, 0);
    // SIGKILL cannot be handled, so the client has no chance to release its objects. The engine
    // has to notice by itself, during the print, that nobody is left.
    ASSERT_EQ(kill(client.pid, SIGKILL), 0);
    Finish(client);
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(engine); })) << "the engine went on alone";
}

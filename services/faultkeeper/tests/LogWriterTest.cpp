/*
 * Checks the log writer, and the core that turns clients' message codes into log lines, against
 * real files in temporary folders. The plain tests queue lines on a CLogWriter, write the queue by
 * hand or between Start and Stop, and read the file back with Lines. The CoreFixture tests give a
 * CFaultkeeperCore small message libraries on disk, register CClientRecord objects with it and
 * judge it by its answers and by the lines that reach its log. Queued lines are not in the file
 * until the queue is written, so LogLines writes it before reading. Watchdog times are passed in
 * as numbers, so no test waits.
 */
#include "services/faultkeeper/LogWriter.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "services/faultkeeper/FaultkeeperCore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace Faultkeeper;
using suite::test::TempDir;

namespace {

// Splits at CR LF only, so a lone LF stays inside its line. The search restarts behind each CR LF
// it finds, and from must end up at the size of the file, which catches a last line without its
// line end. An empty file gives no lines. The checks are EXPECT because a gtest ASSERT cannot
// stand in a function that returns a value.
std::vector<std::string> Lines(const std::string& path) {
    std::string raw;
    EXPECT_TRUE(platform::fs::ReadFile(path, raw));
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = raw.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(raw.substr(from, at - from));
    EXPECT_EQ(raw.size(), from) << "every line ends with CR LF";
    return lines;
}

// Sets the folder alone, so the tests run with the default file name and size limit.
LogSettings SettingsIn(const TempDir& dir) {
    LogSettings s;
    s.folder = dir.path();
    return s;
}

TEST(LogSettings, FolderRulesAndLimits) {
    // An empty folder takes the default, a trailing separator is cut off, and a bare name such as
    // "logs" gets a leading backslash. The default "x" shows that it plays no part once a folder
    // is given.
    EXPECT_EQ("c:\\Logfiles", LogSettings::NormaliseFolder("", "c:\\Logfiles"));
    EXPECT_EQ("D:\\logs", LogSettings::NormaliseFolder("D:\\logs\\", "c:\\Logfiles"));
    EXPECT_EQ("\\logs", LogSettings::NormaliseFolder("logs", "x"));
    EXPECT_EQ("/var/log", LogSettings::NormaliseFolder("/var/log/", "x"));
    LogSettings s;
    s.folder = "C:\\L";
    s.sizeLimit = 1000;
    // A limit below 0x100000 is raised to it, so 1000 acts as 1,048,576. The queue capacity
    // follows the raised value: 1,048,576 / 80 is 13,107 rounded down, where 1000 / 80 would leave
    // room for only 12 lines.
    EXPECT_EQ(0x100000u, s.EffectiveLimit());
    EXPECT_EQ(13107u, s.QueueCapacity());
    EXPECT_EQ("C:\\L\\ZKPDSLOG.TXT", s.LogPath());
    EXPECT_EQ("C:\\L\\BAKZKPDSLOG.TXT", s.BackupPath());
}

TEST(LogWriter, FirstStartWritesHeaderSeparatorAndEntry) {
    TempDir dir;
    CLogWriter log(SettingsIn(dir));
    ASSERT_TRUE(log.QueueLogLine(0, "Faultkeeper", kStartUp, "started 1.1\r\n"));
    ASSERT_TRUE(log.QueueLogLine(7, "Peakora", 0xC8200043, "free text\n"));
    // The severity column follows the first argument and not the top bits of the code: 0x48200001
    // carries severity 1, yet with -1 the line says Error. The 7 above reads as Error too.
    ASSERT_TRUE(log.QueueLogLine(-1, "Peakora", 0x48200001, "no line end"));
    log.WriteLogQueue();
    auto lines = Lines(log.Settings().LogPath());
    // Header, separator and three entries. The separator comes with the start-up entry: a new file
    // that begins with another code gets the header alone, as the tests below expect.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("TIME | PROCESS | SEVERITY | MESSAGEID | MESSAGE", lines[0]);
    EXPECT_EQ(std::string(100, '='), lines[1]);
    // The pattern ends right after "1.1", so the CR LF that the text brought along is not doubled.
    // A second one would also add an empty line and break the count of five.
    std::regex line(
        R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d(AM|PM) \| Faultkeeper \| Success \| 0x43000001 \| started 1\.1$)");
    EXPECT_TRUE(std::regex_match(lines[2], line)) << lines[2];
    // A lone LF counts as part of the text and CR LF is added after it, so the LF is still found
    // inside the line.
    EXPECT_NE(std::string::npos, lines[3].find(" | Peakora | Error | 0xC8200043 | free text\n"));
    EXPECT_NE(std::string::npos, lines[4].find(" | Error | 0x48200001 | no line end"));
    EXPECT_EQ(0u, log.QueuedLines());
}

TEST(LogWriter, RotatesAtTheLimitIntoOneBackup) {
    TempDir dir;
    LogSettings s = SettingsIn(dir);
    CLogWriter log(s);
    ASSERT_TRUE(platform::fs::WriteFile(s.BackupPath(), "older backup"));
    // The log holds exactly 0x100000 bytes, so reaching the limit is enough to rotate. The writer
    // was built before this file existed, so it has to look at the size when it writes the queue.
    ASSERT_TRUE(platform::fs::WriteFile(s.LogPath(), std::string(0x100000, 'x')));
    log.QueueLogLine(1, "Peakora", 0x48200001, "after the limit\r\n");
    log.WriteLogQueue();
    std::string backup;
    ASSERT_TRUE(platform::fs::ReadFile(s.BackupPath(), backup));
    // The full file replaces the older backup byte for byte. The new log then starts with its
    // header, followed by the line that was waiting.
    EXPECT_EQ(std::string(0x100000, 'x'), backup);
    auto lines = Lines(s.LogPath());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("TIME | PROCESS | SEVERITY | MESSAGEID | MESSAGE", lines[0]);
    EXPECT_NE(std::string::npos, lines[1].find("after the limit"));
}

// Message texts repeat their arguments; a huge one must neither make a huge line nor
// rotate the history away.
TEST(LogWriter, HugeInsertsAreCutSoTheHistorySurvivesInTheBackup) {
    TempDir dir;
    LogSettings s = SettingsIn(dir);
    CLogWriter log(s);
    const std::string fixedStart = "Peakora is unable to open file '";
    const std::string fixedEnd = "', check for the correct format";
    // A little over a million characters, close to the whole limit of 1,048,576: uncut, two such
    // lines would not fit into one file.
    const std::string huge = fixedStart + std::string(1000000, 'n') + fixedEnd;

    log.QueueLogLine(1, "Peakora", 0xC8200043, huge);
    log.WriteLogQueue();
    auto lines = Lines(s.LogPath());
    ASSERT_EQ(2u, lines.size());
    // The cut is measured on the text alone, so the comparison starts behind the time, process,
    // severity and code columns.
    const size_t prefix = lines[1].find(fixedStart);
    ASSERT_NE(std::string::npos, prefix);
    // The marker gives the number of characters removed and is added on top of kLongestLogText, so
    // a cut text is longer than that constant by the length of the marker.
    const std::string marker =
        " [... " + std::to_string(huge.size() - CLogWriter::kLongestLogText) + " characters cut]";
    EXPECT_EQ(lines[1].substr(prefix), huge.substr(0, CLogWriter::kLongestLogText) + marker);

    // Fill the log near its limit, mark it, then a hundred such calls: one rotation at most.
    const uint64_t limit = s.EffectiveLimit();
    // What the log already holds is taken off the filler, so after the append the file has limit -
    // 50000 + 2 bytes, the 2 being the CR LF. The history marker still fits below the limit and
    // leaves with the first rotation.
    std::string filler;
    platform::fs::ReadFile(s.LogPath(), filler);
    ASSERT_TRUE(platform::fs::WriteFile(
        s.LogPath(), std::string(limit - 50000 - filler.size(), 'x') + "\r\n", true));
    log.QueueLogLine(1, "Peakora", 0x48200001, "history marker");
    for (int i = 0; i < 100; ++i)
        log.QueueLogLine(1, "Peakora", 0xC8200043, huge);
    log.WriteLogQueue();
    // Lines strips the CR LF, so its two bytes are added back. The bound below lets a file pass
    // the limit by one such line and no more.
    const uint64_t oneLine = lines[1].size() + 2;
    for (const std::string& path : {s.LogPath(), s.BackupPath()}) {
        platform::fs::FileInfo info;
        ASSERT_EQ(platform::fs::StatOutcome::Exists, platform::fs::Stat(path, &info)) << path;
        EXPECT_LE(info.size, limit + oneLine) << path;
    }
    // A second rotation would have replaced the backup and the marker with it, so finding the
    // marker here proves that there was just one.
    std::string backup;
    ASSERT_TRUE(platform::fs::ReadFile(s.BackupPath(), backup));
    EXPECT_NE(std::string::npos, backup.find("| history marker\r\n"));
}

TEST(LogWriter, UnavailableFolderKeepsLinesAndDropsTheOldestBeyondTheCap) {
    TempDir dir;
    LogSettings s;
    s.folder = dir.path() + "/missing";
    CLogWriter log(s);
    const size_t cap = s.QueueCapacity();
    // Numbers 0 to cap + 2 are queued, three too many, and each extra line pushes out the oldest
    // one.
    for (size_t i = 0; i < cap + 3; ++i)
        log.QueueLogLine(1, "c", 0x48200001, "line " + std::to_string(i));
    EXPECT_EQ(cap, log.QueuedLines());
    log.WriteLogQueue(); // folder missing: nothing written, nothing lost
    EXPECT_EQ(cap, log.QueuedLines());
    // The writer does not create the folder; once it exists, the next write empties the queue. At
    // about 65 bytes a line, 13,107 lines make some 850 KB, below the limit, so no rotation splits
    // them and the file has cap entries plus the header.
    ASSERT_TRUE(platform::fs::CreateDirectory(s.folder));
    log.WriteLogQueue();
    EXPECT_EQ(0u, log.QueuedLines());
    auto lines = Lines(s.LogPath());
    ASSERT_EQ(cap + 1, lines.size());
    EXPECT_NE(std::string::npos, lines[1].find("| line 3")); // lines 0-2 were dropped
    EXPECT_NE(std::string::npos, lines.back().find("| line " + std::to_string(cap + 2)));
}

TEST(LogWriter, ConcurrentWritersLoseNoLineAcrossRotation) {
    TempDir dir;
    LogSettings s = SettingsIn(dir);
    CLogWriter log(s);
    log.Start();
    // 12,000 lines stay below the queue's cap (13,107), so however slow the disk none is
    // dropped; at about 200 bytes a line the file rotates twice.
    const int perThread = 3000;
    const std::string padding(150, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                log.QueueLogLine(2, "client" + std::to_string(t), 0x88200006,
                                 "message " + std::to_string(t) + "-" + std::to_string(i) + " " +
                                     padding);
                if (i % 500 == 0)
                    log.Wake();
            }
        });
    // Joined before Stop, so that every line is already queued when the queue is drained.
    for (auto& th : threads)
        th.join();
    log.Stop(); // drains what is queued
    std::set<std::string> seen;
    for (const std::string& path : {s.BackupPath(), s.LogPath()}) {
        if (!platform::fs::Exists(path))
            continue;
        for (const auto& line : Lines(path)) {
            size_t at = line.find("| message ");
            if (at != std::string::npos) {
                // 10 is the length of "| message ". The id runs to the next space, so "2-740
                // ....." gives "2-740" and the padding falls away. The header is passed over
                // because the search minds upper and lower case.
                std::string id = line.substr(at + 10);
                seen.insert(id.substr(0, id.find(' ')));
            }
        }
    }
    // Everything queued after the last rotation into the backup must be somewhere; the
    // lines rotated out with an older backup are gone by design, so count per thread
    // from the first line present.
    EXPECT_TRUE(platform::fs::Exists(s.BackupPath()));
    // Each thread queues its numbers in order, so what went with an overwritten backup is a
    // leading run of them. If thread 2 first turns up with 740, then 741 to 2999 must follow
    // without a gap; a gap would be a lost line.
    for (int t = 0; t < 4; ++t) {
        int first = perThread;
        for (int i = 0; i < perThread; ++i)
            if (seen.count(std::to_string(t) + "-" + std::to_string(i))) {
                first = i;
                break;
            }
        for (int i = first; i < perThread; ++i)
            ASSERT_TRUE(seen.count(std::to_string(t) + "-" + std::to_string(i))) << t << "-" << i;
    }
}

// Gives each test a core with folders of its own. The Apps library has three texts, one of them
// empty, while its namesake in Other has none, so an Engine text can only have come from Apps. bin
// stays empty, which leaves the core without texts for its own errors until a test puts a table
// there. dir is declared before core, so the core is destroyed first.
struct CoreFixture : ::testing::Test {
    TempDir dir;
    std::unique_ptr<CFaultkeeperCore> core;

    void SetUp() override {
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "bin"));
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "Apps"));
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "Other"));
        // The library is plain text in spite of its DLL name. The doubled backslashes put the
        // characters \r and \n into the file as escapes, and the library's parser turns them into
        // CR LF.
        ASSERT_TRUE(platform::fs::WriteFile(
            dir / "Apps/EngineMSG.DLL", "KLMSG 1\nLANGUAGE 1033\n0x4E100001 \"Engine up\\r\\n\"\n"
                                        "0xCE100002 \"Failed: %1\\r\\n\"\n0xCE100003 \"\"\n"));
        ASSERT_TRUE(
            platform::fs::WriteFile(dir / "Other/EngineMSG.DLL", "KLMSG 1\nLANGUAGE 1033\n"));
        CFaultkeeperCore::Config config;
        config.binFolder = dir.path() + "/bin";
        config.log.folder = dir.path() + "/log";
        // Needed before the first write, since the writer keeps its lines queued while the folder
        // is missing.
        ASSERT_TRUE(platform::fs::CreateDirectory(config.log.folder));
        core = std::make_unique<CFaultkeeperCore>(config);
    }

    // Writes the queue and returns the entries without the header, or an empty list while there is
    // no file. The result covers the whole log so far, so a second call in one test returns the
    // earlier entries again.
    std::vector<std::string> LogLines() {
        core->Log().WriteLogQueue();
        if (!platform::fs::Exists(core->Log().Settings().LogPath()))
            return {};
        auto lines = Lines(core->Log().Settings().LogPath());
        return std::vector<std::string>(lines.begin() + 1, lines.end());
    }
};

TEST_F(CoreFixture, RegistrationBindsTheFacilityOnce) {
    CClientRecord a(*core), b(*core);
    std::string engine = dir.path() + "/Apps/Engine";
    // The client's path plus MSG.DLL names its library, and the last part of the path becomes its
    // name. The code passed in selects facility 0xE10 and is itself logged at each successful
    // registration, hence the two lines below.
    EXPECT_EQ(0, a.RegisterClient(0, 0x4E100001, engine));
    EXPECT_EQ("Engine", a.ClientName());
    EXPECT_TRUE(a.IsRegistered());
    EXPECT_EQ(0, b.RegisterClient(0, 0x4E100001, engine)); // same library: shared
    EXPECT_EQ(platform::crt::ToUpper(engine + "MSG.DLL"), core->LibraryPathFor(engine));
    auto lines = LogLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" | Engine | Information | 0x4E100001 | Engine up"));
    EXPECT_EQ("Failed: x\r\n", a.GetMessageTextP(0xCE100002, {"x", "", "", "", ""}));
}

TEST_F(CoreFixture, AFacilityHeldByAnotherLibraryAnswersThreeAndStillLogs) {
    CClientRecord a(*core), b(*core);
    ASSERT_EQ(0, a.RegisterClient(0, 0x4E100001, dir.path() + "/Apps/Engine"));
    // The library in Other loads but has no texts, so "Failed: y" shows that the lookup goes by
    // the facility and not by the client's own library.
    EXPECT_EQ(3, b.RegisterClient(0, 0x4E100001, dir.path() + "/Other/Engine"));
    // Its later calls run with the texts of the library that holds the facility.
    EXPECT_EQ("Failed: y\r\n", b.WriteKELMLogFileP(0xCE100002, 0, {"y", "", "", "", ""}));
    auto lines = LogLines();
    // The 0 passed to the write does not become the severity column: the line reads Error, in
    // keeping with the top two bits of 0xCE100002, which are 3.
    bool held = false, refused = false, logged = false;
    for (const auto& l : lines) {
        held |= l.find("| Faultkeeper | Error | 0xC3000013 |") != std::string::npos;
        refused |= l.find("| Faultkeeper | Error | 0xC300000E |") != std::string::npos;
        logged |= l.find("| Engine | Error | 0xCE100002 | Failed: y") != std::string::npos;
    }
    EXPECT_TRUE(held);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(logged);
}

TEST_F(CoreFixture, MissingLibraryIsReportedAndTheClientStillLogs) {
    CClientRecord c(*core);
    // The answer is 1 when the library cannot be loaded. The client still takes its name from the
    // path, and its texts fall back to the bare code with the five inserts.
    EXPECT_EQ(1, c.RegisterClient(0, 0xCE200001, dir.path() + "/Apps/Nothing"));
    EXPECT_EQ("Code:CE200005 I1:'z' I2:'' I3:'' I4:'' I5:''",
              c.WriteKELMLogFileP(0xCE200005, 3, {"z", "", "", "", ""}));
    auto lines = LogLines();
    // No own table is in bin here, so the report of 0xC3000003 carries the fixed "Fkpr error 1"
    // text.
    bool notLoaded = false, logged = false;
    for (const auto& l : lines) {
        notLoaded |=
            l.find("| 0xC3000003 | Fkpr error 1: please contact service") != std::string::npos;
        logged |= l.find("| Nothing | Error | 0xCE200005 | Code:CE200005") != std::string::npos;
    }
    EXPECT_TRUE(notLoaded);
    EXPECT_TRUE(logged);
}

TEST_F(CoreFixture, LibrariesOnlyFromTheClientsOwnFolderOrTheBinFolder) {
    CClientRecord c(*core);
    // The caller runs from Apps but names a library elsewhere.
    EXPECT_EQ(1,
              c.RegisterClient(0, 0x4E100001, dir.path() + "/Other/Engine", dir.path() + "/Apps"));
    // Other/EngineMSG.DLL does exist, so the answer 1 comes from the folder rule. The refused
    // attempt must leave the facility free, or the registration of d below would fail.
    EXPECT_FALSE(core->IsFacilityBound(0xE10));
    // The path differs from the real one in case only, so both the folder check and the file
    // lookup have to ignore case.
    CClientRecord d(*core);
    EXPECT_EQ(0,
              d.RegisterClient(0, 0x4E100001, dir.path() + "/apps/engine", dir.path() + "/Apps"));
}

TEST_F(CoreFixture, TextsOfUnboundUnregisteredAndFreeTextCodes) {
    CClientRecord c(*core), unregistered(*core);
    ASSERT_EQ(0, c.RegisterClient(0, 0x4E100001, dir.path() + "/Apps/Engine"));
    EXPECT_EQ("ab\n", c.GetMessageTextP(0x48200000, {"a", "b", "", "", ""}));
    EXPECT_EQ("ab\n", c.GetMessageTextP(0xFFFFFFFF, {"a", "b", "", "", ""}));
    EXPECT_EQ("", c.GetMessageTextP(0xC8200043, {"x", "", "", "", ""})); // facility 0x820 unbound
    EXPECT_EQ("", c.GetMessageTextP(0xCE100099, {}));                    // no such text
    EXPECT_EQ("", c.GetMessageTextP(0xCE100003, {}));                    // an empty text
    EXPECT_EQ("", unregistered.GetMessageTextP(0xCE100002, {}));
    EXPECT_EQ("", c.WriteKELMLogFileP(0xC8200043, 3, {})); // an empty text is not logged
    auto lines = LogLines();
    std::vector<std::string> codes;
    for (const auto& l : lines) {
        std::smatch m;
        if (std::regex_search(l, m, std::regex(R"(\| (0x[0-9A-F]{8}) \| (.*)$)")))
            codes.push_back(m[1].str());
    }
    // After the registration comes one entry for each failed call, in call order: 0xC300000F for
    // the unbound facility, 0x83000004 for the missing text, 0xC3000015 for the empty one,
    // 0xC300000E for the unregistered client, and 0xC300000F again for the last write. The free
    // text calls leave no entry.
    EXPECT_EQ((std::vector<std::string>{"0x4E100001", "0xC300000F", "0x83000004", "0xC3000015",
                                        "0xC300000E", "0xC300000F"}),
              codes);
    EXPECT_NE(
        std::string::npos,
        lines[1].find("| Faultkeeper | Error | 0xC300000F | Fkpr error 1: please contact service"));
}

TEST_F(CoreFixture, InternalErrorsUseTheOwnLibraryOnceBound) {
    std::string own;
    ASSERT_TRUE(platform::fs::ReadFile(FAULTKEEPER_MESSAGE_TABLE, own));
    ASSERT_TRUE(platform::fs::WriteFile(dir / "bin/FaultkeeperMSG.DLL", own));
    ASSERT_EQ(0, core->RegisterOwnLibrary());
    // The core's own texts follow the system language, which LC_ALL decides, so it is fixed to
    // English before the report.
    suite::test::ScopedEnv english("LC_ALL", std::string("C"));
    core->ReportInternalError(kWatchdogExpired, "Peakora", "");
    auto lines = LogLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("| Faultkeeper | Error | 0xC300000A | The client "
                                               "Peakora did not report within its watchdog time."));
    EXPECT_EQ("The client Peakora did not report within its watchdog time.\r\n",
              core->InternalErrorBoxText(kWatchdogExpired, "Peakora", ""));
}

TEST_F(CoreFixture, WatchDogIntervalsTimeoutsAndTimeChanges) {
    CClientRecord c(*core), unregistered(*core);
    ASSERT_EQ(0, c.RegisterClient(0, 0x4E100001, dir.path() + "/Apps/Engine"));
    const std::time_t t0 = 1000000;
    // Intervals under 10 seconds are raised to 10, those over 3600 are cut to 3600, and 0 stands
    // for 30: 5 gives t0 + 10 and 7200 gives t0 + 3600, while 3599 stays. Each call replaces the
    // deadline before it, so the cases can share one client.
    struct Case {
        int32_t seconds;
        std::time_t deadline;
    } cases[] = {{5, t0 + 10}, {0, t0 + 30}, {11, t0 + 11}, {3599, t0 + 3599}, {7200, t0 + 3600}};
    for (const auto& k : cases) {
        c.QuitWatchDog(k.seconds, t0);
        EXPECT_TRUE(c.IsWatchDogArmed());
        EXPECT_EQ(k.deadline, c.WatchDogDeadline()) << k.seconds;
    }
    // -1 takes the watch off and is not raised to 10 as other small values are.
    c.QuitWatchDog(-1, t0);
    EXPECT_FALSE(c.IsWatchDogArmed());

    c.QuitWatchDog(10, t0);
    unregistered.QuitWatchDog(10, t0); // armed but not registered: never reported
    // A record counts as a client from its construction, registered or not.
    EXPECT_EQ(2u, core->ClientCount() - 0);
    core->CheckWatchDogs(t0 + 10); // not yet later than the deadline
    core->CheckWatchDogs(t0 + 11);
    core->CheckWatchDogs(t0 + 12); // reported once, then disarmed
    EXPECT_FALSE(c.IsWatchDogArmed());
    int timeouts = 0;
    for (const auto& l : LogLines())
        if (l.find("| Faultkeeper | Error | 0xC300000A |") != std::string::npos)
            ++timeouts;
    EXPECT_EQ(1, timeouts);

    // The clock jumps by 3600 seconds, past the old deadline of t0 + 3000. The watch restarts at
    // the new time plus 30 seconds, not plus its 3000, so the jump is not taken for a silent
    // client.
    c.QuitWatchDog(3000, t0);
    core->SystemTimeChanged(t0 + 3600);
    EXPECT_EQ(t0 + 3600 + 30, c.WatchDogDeadline());
    bool changed = false;
    for (const auto& l : LogLines())
        changed |= l.find("| Faultkeeper | Information | 0x43000014 |") != std::string::npos;
    EXPECT_TRUE(changed);
}

TEST_F(CoreFixture, OneInternalErrorBoxAtATime) {
    std::vector<uint32_t> shown;
    core->SetInternalErrorBoxHandler(
        [&](uint32_t code, const std::string&, const std::string&) { shown.push_back(code); });
    // The first report opens the box. The next two, one of them with another code, are only
    // logged, and they are not made up for later: after InternalErrorBoxDone only the report for
    // "d" is shown.
    core->ReportInternalError(kWatchdogExpired, "a", "");
    core->ReportInternalError(kWatchdogExpired, "b", "");
    core->ReportInternalError(kEmptyText, "c", "");
    EXPECT_EQ(std::vector<uint32_t>{kWatchdogExpired}, shown);
    EXPECT_EQ(3u, LogLines().size());
    core->InternalErrorBoxDone();
    core->ReportInternalError(kEmptyText, "d", "");
    EXPECT_EQ((std::vector<uint32_t>{kWatchdogExpired, kEmptyText}), shown);
    EXPECT_EQ("Could not find internal message file, id was: C300000A!",
              core->InternalErrorBoxText(kWatchdogExpired, "", ""));
}

} // namespace

namespace {

TEST(LogSettings, ReadFromTheMachineHive) {
    TempDir dir;
    // Puts the registry hives into the empty folder, so the first read finds no values and returns
    // the defaults. It has to be set before the first registry call.
    suite::test::ScopedEnv hives("KORVANE_REGISTRY_DIR", dir.path());
    LogSettings defaults = LogSettings::FromRegistry("c:\\Logfiles");
    EXPECT_EQ("c:\\Logfiles", defaults.folder);
    EXPECT_EQ("ZKPDSLOG.TXT", defaults.fileName);
    EXPECT_EQ(0x100000u, defaults.sizeLimit);
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    // The folder is read from the parent key, the file name and size from the subkey below it.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                    "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles",
                                    "D:\\logs\\");
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                    "SOFTWARE\\Korvane Lumetrik\\KELMAll\\Faultkeeper", "FileName",
                                    "x.txt");
    CRegistryHelper::SetNumValue(CRegistryHelper::eLocalMachine,
                                 "SOFTWARE\\Korvane Lumetrik\\KELMAll\\Faultkeeper", "FileSize",
                                 1000);
    LogSettings s = LogSettings::FromRegistry("c:\\Logfiles");
    EXPECT_EQ("D:\\logs", s.folder);
    EXPECT_EQ("D:\\logs\\x.txt", s.LogPath());
    EXPECT_EQ(0x100000u, s.EffectiveLimit()); // 1000 is raised
    EXPECT_NE(std::string::npos, LogSettings::DefaultFolder().find("korvane-lumetrik/Logfiles"));
}

} // namespace

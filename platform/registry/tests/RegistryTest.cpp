/*
 * Exercises the registry and profile calls against real hives in a temporary folder, from one
 * thread, from several threads and from several processes. The fixture points the hive folder at a
 * fresh directory before each test body runs, so the tests share no keys. Its static helpers wrap
 * the raw calls for text, double words and enumeration. The multi-process tests start a helper
 * program through Spawn, which inherits the same folder from the environment, and collect its
 * result with ExitCode before they look at the hive.
 */
#include "platform/registry/Registry.h"
#include "platform/registry/Profile.h"

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to the spawned helpers, which find the test's hive folder through KORVANE_REGISTRY_DIR in
// it.
extern char** environ;

namespace {

using namespace platform::registry;

// Gives each test its own hive folder. The order of the members matters: env is initialised from
// dir.path(), so dir must be declared first, and it is destroyed last.
class RegistryTest : public ::testing::Test {
protected:
    suite::test::TempDir dir;
    suite::test::ScopedEnv env{"KORVANE_REGISTRY_DIR", dir.path()};

    // Returns a handle the caller closes. A failure is recorded with the path but does not end the
    // test, because gtest's ASSERT macros cannot be used in a function that returns a value.
    static HKEY Create(HKEY root, const char* path, uint32_t access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(CreateKey(root, path, nullptr, 0, access, &key, nullptr), kErrorSuccess) << path;
        return key;
    }
    // The size includes the terminating zero, so "0123456789" is stored as 11 bytes.
    static int32_t SetText(HKEY key, const char* name, const std::string& text) {
        return SetValue(key, name, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                        static_cast<uint32_t>(text.size() + 1));
    }
    static int32_t SetDword(HKEY key, const char* name, uint32_t v) {
        return SetValue(key, name, REG_DWORD, reinterpret_cast<const uint8_t*>(&v), 4);
    }
    // Reads a value of up to 512 bytes as text. A failed read gives "<error>", which makes a
    // comparison in the caller fail visibly; a caller that wants the code itself passes rc.
    static std::string GetText(HKEY key, const char* name, int32_t* rc = nullptr) {
        char buffer[512] = {};
        uint32_t size = sizeof buffer, type = 0;
        int32_t r = QueryValue(key, name, &type, reinterpret_cast<uint8_t*>(buffer), &size);
        if (rc)
            *rc = r;
        return r == kErrorSuccess ? std::string(buffer) : std::string("<error>");
    }
    // Collects the names by counting the index up until 259 comes back. Any other error is
    // recorded and also ends the loop, which has no bound of its own.
    static std::vector<std::string> SubKeys(HKEY key) {
        std::vector<std::string> names;
        for (uint32_t i = 0;; ++i) {
            char name[300];
            // Set anew in each pass, because EnumKey replaces the buffer size with the length of
            // the name. 300 bytes hold the longest key name, 255 and its zero.
            uint32_t length = sizeof name;
            int32_t rc = EnumKey(key, i, name, &length, nullptr, nullptr, nullptr);
            if (rc == kErrorNoMoreItems)
                break;
            EXPECT_EQ(rc, kErrorSuccess);
            if (rc)
                break;
            names.emplace_back(name, length);
        }
        return names;
    }
    // Works as SubKeys does, but the names come in creation order. Value names may be longer than
    // this buffer; one that does not fit is recorded as a failure with 234.
    static std::vector<std::string> ValueNames(HKEY key) {
        std::vector<std::string> names;
        for (uint32_t i = 0;; ++i) {
            char name[300];
            uint32_t length = sizeof name;
            int32_t rc = EnumValue(key, i, name, &length, nullptr, nullptr, nullptr);
            if (rc == kErrorNoMoreItems)
                break;
            EXPECT_EQ(rc, kErrorSuccess);
            if (rc)
                break;
            names.emplace_back(name, length);
        }
        return names;
    }
};

// Creates a key, then reaches the same key through other spellings and checks that the first
// spelling of the key and of the value is the one that stays.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirCase) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Korvane Lumetrik\\Peakora");
    uint32_t disposition = 0;
    HKEY again = nullptr;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\korvane lumetrik\\PEAKORA", nullptr, 0,
                        KEY_READ, &again, &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(SetText(key, "LastMethod", "a.m"), kErrorSuccess);
    ASSERT_EQ(SetText(key, "LASTMETHOD", "b.m"), kErrorSuccess);
    // Read through the second handle, so this also shows that a write made through one handle is
    // seen by another.
    EXPECT_EQ(GetText(again, "lastmethod"), "b.m");
    // One name, not two: the second write replaced the data and left the spelling of the first.
    EXPECT_EQ(ValueNames(again), std::vector<std::string>{"LastMethod"});
    HKEY software = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "software", KEY_READ, &software), kErrorSuccess);
    EXPECT_EQ(SubKeys(software), std::vector<std::string>{"Korvane Lumetrik"});
    CloseKey(software);
    CloseKey(again);
    CloseKey(key);
}

TEST_F(RegistryTest, ValueTypesAndTheUnnamedDefaultValue) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    const uint8_t binary[] = {0, 1, 2, 0, 255};
    // The literal adds a zero of its own, so the array has 9 bytes and ends with the two zeros
    // that close a string list.
    const char multi[] = "one\0two\0";
    ASSERT_EQ(SetValue(key, "Bin", REG_BINARY, binary, sizeof binary), kErrorSuccess);
    ASSERT_EQ(
        SetValue(key, "Multi", REG_MULTI_SZ, reinterpret_cast<const uint8_t*>(multi), sizeof multi),
        kErrorSuccess);
    // 7 is the six characters of %HOME% and the terminating zero.
    ASSERT_EQ(SetValue(key, "Path", REG_EXPAND_SZ, reinterpret_cast<const uint8_t*>("%HOME%"), 7),
              kErrorSuccess);
    ASSERT_EQ(SetDword(key, "Num", 0xDEADBEEF), kErrorSuccess);
    ASSERT_EQ(SetText(key, "", "program path"), kErrorSuccess);

    uint8_t data[32];
    uint32_t type = 0, size = sizeof data;
    ASSERT_EQ(QueryValue(key, "bin", &type, data, &size), kErrorSuccess);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), std::vector<uint8_t>(binary, binary + 5));
    // The size is in and out: the read before left 5 in it, too small for the 9 bytes of the list.
    size = sizeof data;
    ASSERT_EQ(QueryValue(key, "Multi", &type, data, &size), kErrorSuccess);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // Compared with an explicit length, as a plain C string would stop after "one".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string(multi, sizeof multi));
    size = sizeof data;
    ASSERT_EQ(QueryValue(key, "Num", &type, data, &size), kErrorSuccess);
    uint32_t num = 0;
    std::memcpy(&num, data, 4);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(num, 0xDEADBEEFu);
    EXPECT_EQ(GetText(key, nullptr), "program path"); // null and "" both name the default
    // Expandable text comes back as stored, with the variable not replaced.
    EXPECT_EQ(GetText(key, "Path"), "%HOME%");
    CloseKey(key);
}

TEST_F(RegistryTest, EnumerationOrders) {
    HKEY key = Create(HKEY_CURRENT_USER, "Order");
    for (const char* name : {"beta", "Alpha", "_under", "Zed", "alpha2"}) {
        HKEY sub = Create(key, name);
        CloseKey(sub);
    }
    // Upper-case order, as the original sorts: "_" (0x5F) comes after the letters.
    EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", "alpha2", "beta", "Zed", "_under"}));

    // Each step changes the creation order: z b A m at first, the same after "B" overwrites "b",
    // then b A m without "z", and b A m Z at the end.
    for (const char* name : {"z", "b", "A", "m"})
        ASSERT_EQ(SetDword(key, name, 1), kErrorSuccess);
    ASSERT_EQ(SetDword(key, "B", 2), kErrorSuccess); // overwriting keeps the place
    ASSERT_EQ(DeleteValue(key, "z"), kErrorSuccess);
    ASSERT_EQ(SetDword(key, "Z", 3), kErrorSuccess); // a new value goes last
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"b", "A", "m", "Z"}));

    KeyInfo info;
    ASSERT_EQ(QueryInfoKey(key, info), kErrorSuccess);
    EXPECT_EQ(info.subKeys, 5u);
    EXPECT_EQ(info.values, 4u);
    // The longest names are "alpha2" and "_under", 6 bytes each without the terminating zero.
    EXPECT_EQ(info.maxSubKeyLength, 6u);
    EXPECT_EQ(info.maxValueNameLength, 1u);
    // The values are all double words, so the largest has 4 bytes.
    EXPECT_EQ(info.maxValueLength, 4u);
    // The bound is the Unix epoch written as a FILETIME, so a zero or a count of Unix seconds
    // fails.
    EXPECT_GT(info.lastWriteTime, 116444736000000000ull);
    CloseKey(key);
}

// Walks through the error codes on one key with a single value. The steps build on each other: the
// enumeration checks need the key to have no sub-keys yet, and the deletion checks add them
// afterwards.
TEST_F(RegistryTest, ErrorCodesOfTheEdgeCases) {
    HKEY key = Create(HKEY_CURRENT_USER, "Codes");
    ASSERT_EQ(SetText(key, "Text", "0123456789"), kErrorSuccess);
    HKEY out = nullptr;
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Codes\\Missing", KEY_READ, &out), kErrorFileNotFound);
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Codes\\\\X", KEY_READ, &out), kErrorBadPathname);
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "\\Codes", KEY_READ, &out), kErrorBadPathname);
    int32_t rc = 0;
    GetText(key, "Nothing", &rc);
    EXPECT_EQ(rc, kErrorFileNotFound);

    char small[4];
    uint32_t size = sizeof small;
    // The stored text needs 11 bytes and the buffer has 4, so the call fails but reports the size
    // for a second try.
    EXPECT_EQ(QueryValue(key, "Text", nullptr, reinterpret_cast<uint8_t*>(small), &size),
              kErrorMoreData);
    EXPECT_EQ(size, 11u);
    // With null data the size passed in does not matter: 0 still succeeds and is replaced by 11.
    size = 0;
    EXPECT_EQ(QueryValue(key, "Text", nullptr, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(size, 11u);

    char name[3];
    uint32_t length = sizeof name;
    // "Text" needs 5 bytes with its zero, so here the name itself does not fit.
    EXPECT_EQ(EnumValue(key, 0, name, &length, nullptr, nullptr, nullptr), kErrorMoreData);
    char longName[16];
    // The failed call may have changed length, so it is set again before the next one.
    length = sizeof longName;
    uint32_t type = 0;
    size = sizeof small;
    EXPECT_EQ(EnumValue(key, 0, longName, &length, &type, reinterpret_cast<uint8_t*>(small), &size),
              kErrorMoreData);
    EXPECT_EQ(std::string(longName), "Text"); // name and type come back with the size needed
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 11u);
    length = sizeof longName;
    // The key has one value, at index 0, so index 1 is already past the end.
    EXPECT_EQ(EnumValue(key, 1, longName, &length, nullptr, nullptr, nullptr), kErrorNoMoreItems);
    EXPECT_EQ(EnumKey(key, 0, longName, &length, nullptr, nullptr, nullptr), kErrorNoMoreItems);

    for (HKEY other : {HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_PERFORMANCE_DATA, HKEY_DYN_DATA}) {
        EXPECT_EQ(OpenKey(other, "X", KEY_READ, &out), kErrorInvalidHandle);
        EXPECT_EQ(ConnectRegistry(nullptr, other, &out), kErrorInvalidHandle);
    }
    EXPECT_EQ(ConnectRegistry(nullptr, HKEY_LOCAL_MACHINE, &out), kErrorSuccess);
    EXPECT_EQ(ConnectRegistry("\\\\elsewhere-host-x", HKEY_LOCAL_MACHINE, &out), kErrorBadNetPath);

    // Rights of a handle.
    HKEY reader = nullptr;
    // This handle may only read values: writing a value, creating a sub-key and listing sub-keys
    // each need a right it lacks.
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Codes", KEY_QUERY_VALUE, &reader), kErrorSuccess);
    EXPECT_EQ(SetText(reader, "Text", "x"), kErrorAccessDenied);
    EXPECT_EQ(CreateKey(reader, "Sub", nullptr, 0, KEY_READ, &out, nullptr), kErrorAccessDenied);
    // The key has no sub-keys, so 5 instead of 259 shows that the right is checked before the list
    // is looked at.
    EXPECT_EQ(EnumKey(reader, 0, longName, &length, nullptr, nullptr, nullptr), kErrorAccessDenied);

    // Deleting: a key with sub-keys refuses, a handle to a deleted key answers 1018.
    HKEY child = Create(key, "Child\\Grandchild");
    EXPECT_EQ(DeleteKey(key, "Child"), kErrorAccessDenied);
    EXPECT_EQ(DeleteKey(key, "Child\\Grandchild"), kErrorSuccess);
    // The handle is still open, so the answer is 1018 for the deleted key, not 6.
    EXPECT_EQ(SetText(child, "X", "y"), kErrorKeyDeleted);
    EXPECT_EQ(DeleteKey(key, "Child\\Grandchild"), kErrorFileNotFound);
    EXPECT_EQ(DeleteValue(key, "Nothing"), kErrorFileNotFound);
    EXPECT_EQ(CloseKey(child), kErrorSuccess);
    // The variable still holds the old value after closing. Both a second close and a write
    // through it must answer 6.
    EXPECT_EQ(CloseKey(child), kErrorInvalidHandle);
    EXPECT_EQ(SetText(child, "X", "y"), kErrorInvalidHandle);
    // Data without a size pointer is refused with 87, because the call could not know how large
    // the buffer is.
    EXPECT_EQ(QueryValue(key, "Text", nullptr, reinterpret_cast<uint8_t*>(small), nullptr),
              kErrorInvalidParameter);
    CloseKey(reader);
    CloseKey(key);
}

// Writes through HKEY_CLASSES_ROOT and reads through the machine root, then checks that the user
// hive has no such key.
TEST_F(RegistryTest, ClassesRootIsSoftwareClassesOfTheMachine) {
    HKEY clsid = Create(HKEY_CLASSES_ROOT, "CLSID\\{1234}");
    ASSERT_EQ(SetText(clsid, "", "Peakora.Application"), kErrorSuccess);
    HKEY viaMachine = nullptr;
    ASSERT_EQ(
        OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\clsid\\{1234}", KEY_READ, &viaMachine),
        kErrorSuccess);
    EXPECT_EQ(GetText(viaMachine, ""), "Peakora.Application");
    // A predefined root is passed straight to the enumeration without being opened first.
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});
    HKEY user = nullptr;
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Classes\\CLSID", KEY_READ, &user),
              kErrorFileNotFound);
    CloseKey(viaMachine);
    CloseKey(clsid);
}

// The three calls answer as if the hives were empty: a missing key, no items, a missing value. The
// file checks come last so that they cover all of them.
TEST_F(RegistryTest, ReadingAHiveThatDoesNotExistCreatesNothing) {
    HKEY out = nullptr;
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ, &out), kErrorFileNotFound);
    char name[64];
    uint32_t length = sizeof name;
    // The classes root answers 259, not 2, although the key it stands for was never created.
    EXPECT_EQ(EnumKey(HKEY_CLASSES_ROOT, 0, name, &length, nullptr, nullptr, nullptr),
              kErrorNoMoreItems);
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "X", nullptr, nullptr, nullptr), kErrorFileNotFound);
    EXPECT_FALSE(platform::fs::Exists(dir / "machine.db"));
    EXPECT_FALSE(platform::fs::Exists(dir / "user.db"));
}

TEST_F(RegistryTest, ReadOnlyMachineHiveAnswers5OnWritesWhileReadsWork) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane Lumetrik\\Locations");
    ASSERT_EQ(SetText(key, "AppData", "D:\\Data"), kErrorSuccess);
    // The key handle was opened with full access before this. The writes below still answer 5, so
    // the file's permission counts at each write and not only at opening.
    ASSERT_EQ(chmod((dir / "machine.db").c_str(), 0444), 0);

    EXPECT_EQ(GetText(key, "AppData"), "D:\\Data");
    EXPECT_EQ(SetText(key, "AppData", "E:\\x"), kErrorAccessDenied);
    EXPECT_EQ(SetText(key, "Other", "x"), kErrorAccessDenied);
    EXPECT_EQ(DeleteValue(key, "AppData"), kErrorAccessDenied);
    EXPECT_EQ(SetText(HKEY_LOCAL_MACHINE, "Root", "x"), kErrorAccessDenied);
    HKEY out = nullptr;
    EXPECT_EQ(
        CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", nullptr, 0, KEY_ALL_ACCESS, &out, nullptr),
        kErrorAccessDenied);
    // The same key opens further down with KEY_READ; only the request for write access is refused
    // here.
    EXPECT_EQ(
        OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane Lumetrik\\Locations", KEY_ALL_ACCESS, &out),
        kErrorAccessDenied);
    EXPECT_EQ(DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane Lumetrik\\Locations"),
              kErrorAccessDenied);
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "software\\korvane lumetrik\\locations", KEY_READ, &out),
              kErrorSuccess);
    EXPECT_EQ(GetText(out, "appdata"), "D:\\Data");
    EXPECT_EQ(ValueNames(out), std::vector<std::string>{"AppData"});
    CloseKey(out);
    // The user hive is not affected.
    HKEY user = Create(HKEY_CURRENT_USER, "Software");
    EXPECT_EQ(SetText(user, "X", "y"), kErrorSuccess);
    CloseKey(user);
    // Made writable again, writes go through.
    ASSERT_EQ(chmod((dir / "machine.db").c_str(), 0644), 0);
    // The handle opened at the start works again without being reopened.
    EXPECT_EQ(SetText(key, "AppData", "E:\\x"), kErrorSuccess);
    CloseKey(key);
}

// Starts args[0] as a path, without a search in PATH, and returns its process id, which the caller
// must pass to ExitCode. When stdoutFd is given, it receives the read end of a pipe on the child's
// standard output, and the caller closes it.
pid_t Spawn(const std::vector<std::string>& args, int* stdoutFd = nullptr) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn call, and the list must
    // end with a null pointer.
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (stdoutFd) {
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutFd) {
        // The parent gives up its write end; otherwise a read would never see the end of the
        // output after the child exits.
        close(fds[1]);
        *stdoutFd = fds[0];
    }
    return pid;
}

// Waits for the process and reaps it, so it can be called once for each id. A process ended by a
// signal gives 128 plus its number, as shells do, and a failed wait gives -1.
int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(RegistryTest, TwoProcessesWritingOneKeyAtOnceBothPersist) {
    const std::string go = dir / "go";
    const int count = 150;
    // Both helpers get the path of a file that does not exist yet; it is written only after both
    // have been started.
    pid_t a = Spawn({REGISTRY_TEST_HELPER, "write", "Shared\\Key", "A", std::to_string(count), go});
    pid_t b = Spawn({REGISTRY_TEST_HELPER, "write", "Shared\\Key", "B", std::to_string(count), go});
    // Both create the hive and the key in the same moment.
    ASSERT_TRUE(platform::fs::WriteFile(go, "go"));
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);

    HKEY key = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Shared\\Key", KEY_READ, &key), kErrorSuccess);
    KeyInfo info;
    ASSERT_EQ(QueryInfoKey(key, info), kErrorSuccess);
    // Each process writes 150 names of its own, A0 to A149 and B0 to B149, so fewer than 300
    // values means that a write was lost.
    EXPECT_EQ(info.values, 2u * count);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < count; ++i) {
            // 99999 lies outside the values written, so data that the call left untouched cannot
            // pass for a result.
            uint32_t v = 99999, size = 4;
            const std::string name = prefix + std::to_string(i);
            ASSERT_EQ(QueryValue(key, name.c_str(), nullptr, reinterpret_cast<uint8_t*>(&v), &size),
                      kErrorSuccess)
                << name;
            EXPECT_EQ(v, static_cast<uint32_t>(i));
        }
    }
    CloseKey(key);
}

TEST_F(RegistryTest, AValueWrittenSurvivesSigkillOfTheWriter) {
    int out = -1;
    pid_t pid = Spawn({REGISTRY_TEST_HELPER, "hold", "Crash", "Survivor", "still here"}, &out);
    char line[16] = {};
    // The read blocks until the helper reports its write, so the signal below cannot come too
    // early. One byte of the buffer is left out to keep the final zero.
    ASSERT_GT(read(out, line, sizeof line - 1), 0);
    EXPECT_STREQ(line, "written\n");
    // SIGKILL cannot be caught, so the helper gets no chance to close the hive or flush anything.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // Shows that the signal ended the helper and not an exit of its own: 128 + 9 = 137.
    EXPECT_EQ(ExitCode(pid), 128 + SIGKILL);
    close(out);

    HKEY key = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "crash", KEY_READ, &key), kErrorSuccess);
    EXPECT_EQ(GetText(key, "survivor"), "still here");
    CloseKey(key);
}

// A process that opens a hive made before and only reads it writes nothing: no commit,
// so no flush of the hive at every program start.
TEST_F(RegistryTest, AProcessThatOnlyReadsAHiveMadeBeforeWritesNothing) {
    HKEY key = Create(HKEY_CURRENT_USER, "Settings");
    ASSERT_EQ(SetText(key, "Name", "kept"), kErrorSuccess);
    CloseKey(key);
    // This process keeps its connection, so the hive's changes stay in its log.
    const std::string log = dir / "user.db-wal";
    platform::fs::FileInfo before, after;
    // The log must exist at this point, or there would be no size to compare with.
    ASSERT_EQ(platform::fs::Stat(log, &before), platform::fs::StatOutcome::Exists);

    int out = -1;
    pid_t pid = Spawn({REGISTRY_TEST_HELPER, "read", "Settings", "Name"}, &out);
    char text[16] = {};
    ASSERT_GT(read(out, text, sizeof text - 1), 0);
    close(out);
    // The helper must have ended before the second look at the log, so that anything written while
    // it closes the hive is counted too.
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_STREQ(text, "kept");
    ASSERT_EQ(platform::fs::Stat(log, &after), platform::fs::StatOutcome::Exists);
    // In WAL mode a commit appends to this log, so an unchanged size shows that the helper added
    // nothing.
    EXPECT_EQ(after.size, before.size);
}

// Four threads each open the same key 25 times with a handle of their own. Whichever comes first
// creates it and the others find it, so the creation is under test as well as the writes.
TEST_F(RegistryTest, ThreadsOfOneProcessShareTheHive) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                HKEY key = nullptr;
                // A failed ASSERT leaves only this thread's function; the other threads go on and
                // are joined as usual.
                ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Threads", nullptr, 0, KEY_ALL_ACCESS, &key,
                                    nullptr),
                          kErrorSuccess);
                const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(SetDword(key, name.c_str(), static_cast<uint32_t>(i)), kErrorSuccess);
                CloseKey(key);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    HKEY key = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Threads", KEY_READ, &key), kErrorSuccess);
    // The thread number is part of each name, T0_0 to T3_24, so no write replaces another and all
    // 4 x 25 must be there.
    EXPECT_EQ(ValueNames(key).size(), 100u);
    CloseKey(key);
}

// Runs the profile calls through default, write, read and removal, and looks at the stored key
// directly in between.
TEST_F(RegistryTest, ProfileCallsLiveBelowTheProgramsKeyOfTheUserHive) {
    // Comes before the other profile calls because the name becomes a level of the key path they
    // use, as the OpenKey below shows.
    SetProfileProgramName("Peakora");
    EXPECT_EQ(GetProfileInt("Settings", "Zoom", 7), 7u);
    EXPECT_EQ(GetProfileString("Settings", "Name", "none"), "none");
    ASSERT_TRUE(WriteProfileInt("Settings", "Zoom", -3));
    ASSERT_TRUE(WriteProfileString("Settings", "Name", "run 1"));
    // GetProfileInt returns an unsigned number, so -3 comes back as 4294967293 until it is cast.
    EXPECT_EQ(static_cast<int32_t>(GetProfileInt("settings", "zoom", 7)), -3);
    EXPECT_EQ(GetProfileString("Settings", "Name"), "run 1");
    // Another type reads as the default.
    EXPECT_EQ(GetProfileString("Settings", "Zoom", "d"), "d");
    EXPECT_EQ(GetProfileInt("Settings", "Name", 5), 5u);

    HKEY key = nullptr;
    ASSERT_EQ(
        OpenKey(HKEY_CURRENT_USER, "Software\\Korvane Lumetrik\\Peakora\\Settings", KEY_READ, &key),
        kErrorSuccess);
    EXPECT_EQ(GetText(key, "Name"), "run 1");
    CloseKey(key);

    // Null text removes the entry, so the next read gives the default again.
    ASSERT_TRUE(WriteProfileString("Settings", "Name", nullptr));
    EXPECT_EQ(GetProfileString("Settings", "Name", "gone"), "gone");
    // A null entry name removes the whole section, and Zoom, which was not named, goes with it.
    ASSERT_TRUE(WriteProfileString("Settings", nullptr, nullptr));
    EXPECT_EQ(GetProfileInt("Settings", "Zoom", 7), 7u);
}

} // namespace

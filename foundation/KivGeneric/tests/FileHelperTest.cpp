#include "foundation/KivGeneric/DateTime.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace VEXA::KIV::GENERIC;
namespace fs = platform::fs;
using suite::test::TempDir;

namespace {

// The code a call raises; -1 when it raises nothing.
int32_t CodeOf(const std::function<void()>& call, std::string* text = nullptr) {
    // Only CKivSuppException is turned into a code; another exception type passes through and
    // fails the test.
    try {
        call();
    } catch (const CKivSuppException& e) {
        // The text is written only when something was raised. A test that reuses one string must
        // check the code as well, or it may compare the text of an earlier call.
        if (text)
            *text = e.GetErrorText();
        return e.GetErrorCode();
    }
    return -1;
}

bool Write(const std::string& path, const std::string& bytes = "x") {
    return fs::WriteFile(path, bytes);
}

TEST(FileHelperOps, MakeDirectory) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectory(dir / "a"));
    // Backslashes work as separators, and the level that exists already is passed over: "a" is
    // there, "b" and "c" are made.
    CFileHelper::MakeDirectory(dir.path() + "\\a\\b\\c");
    EXPECT_TRUE(fs::IsDirectory(dir / "a/b/c"));
    CFileHelper::MakeDirectory(dir / "a/b/c/");           // all there already
    CFileHelper::MakeDirectory("C:" + dir.path() + "/d"); // the drive level is skipped
    EXPECT_TRUE(fs::IsDirectory(dir / "d"));

    ASSERT_TRUE(Write(dir / "file"));
    std::string text;
    // The message names the level that is in the way, not the path asked for, and nothing is
    // created below it.
    EXPECT_EQ(10, CodeOf([&] { CFileHelper::MakeDirectory(dir / "file/b/c"); }, &text));
    // The / operator binds tighter than +, so dir / "file" is joined first and the quotes are put
    // around the result.
    EXPECT_EQ("'" + dir / "file" + "' is not a directory", text);
    EXPECT_FALSE(fs::Exists(dir / "file/b"));
    EXPECT_EQ(8, CodeOf([] { CFileHelper::MakeDirectory(""); }));
    // A server name without a share leaves no folder to make, so it gets the same code 8 as an
    // empty path.
    EXPECT_EQ(8, CodeOf([] { CFileHelper::MakeDirectory("\\\\server"); }));
    EXPECT_EQ(8, CodeOf([] { CFileHelper::MakeDirectory("\\\\server\\"); }));
    // No network shares here: the first level below the share cannot be made.
    EXPECT_EQ(11, CodeOf([] { CFileHelper::MakeDirectory("\\\\server\\share\\x"); }, &text));
    EXPECT_EQ("Make directory '\\\\server\\share\\x' failed", text);
}

TEST(FileHelperOps, RemoveDirectoryWithAndWithoutRecursion) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectories(dir / "one/empty"));
    std::string text;
    // Without recursion an empty subfolder already counts as content, and the folder is left as it
    // was.
    EXPECT_EQ(14, CodeOf([&] { CFileHelper::RemoveDirectory(dir / "one", false); }, &text));
    EXPECT_EQ("Directory '" + dir / "one" + "' is not empty", text);
    EXPECT_TRUE(fs::IsDirectory(dir / "one/empty"));
    // Recursion removes folders only. This tree goes because it holds no files;
    // RemoveDirRecursively is the call that deletes files too.
    CFileHelper::RemoveDirectory(dir / "one", true);
    EXPECT_FALSE(fs::Exists(dir / "one"));

    // A file deep inside: code 14 at the level that holds it, after the empty subfolders
    // visited before it are gone; those after it stay.
    ASSERT_TRUE(fs::CreateDirectories(dir / "top/a/a1"));
    ASSERT_TRUE(fs::CreateDirectories(dir / "top/b/deep"));
    ASSERT_TRUE(fs::CreateDirectories(dir / "top/c"));
    // A dot file counts as content, so a folder that looks empty in a plain listing is still
    // refused.
    ASSERT_TRUE(Write(dir / "top/b/deep/.hidden"));
    EXPECT_EQ(14, CodeOf([&] { CFileHelper::RemoveDirectory(dir / "top", true); }, &text));
    // Levels found during the walk are joined with backslashes, while the start path keeps the
    // form the caller gave it.
    EXPECT_EQ("Directory '" + dir / "top\\b\\deep" + "' is not empty", text);
    EXPECT_FALSE(fs::Exists(dir / "top/a"));
    EXPECT_TRUE(fs::IsDirectory(dir / "top/c"));

    EXPECT_EQ(8, CodeOf([] { CFileHelper::RemoveDirectory("", true); }));
    // A missing folder gives code 1 with the system error in the text, 2 being "no such file or
    // directory"; an empty path is turned down with code 8 instead.
    EXPECT_EQ(1, CodeOf([&] { CFileHelper::RemoveDirectory(dir / "missing", false); }, &text));
    EXPECT_EQ("couldn't remove " + dir / "missing" + " (error-code: 2)", text);
    // A link to a folder is an entry like a file: never followed.
    ASSERT_TRUE(fs::CreateDirectories(dir / "linked/keep"));
    ASSERT_TRUE(fs::CreateDirectories(dir / "holder"));
    ASSERT_EQ(0, ::symlink((dir / "linked").c_str(), (dir / "holder/link").c_str()));
    EXPECT_EQ(14, CodeOf([&] { CFileHelper::RemoveDirectory(dir / "holder", true); }));
    EXPECT_TRUE(fs::IsDirectory(dir / "linked/keep"));
}

TEST(FileHelperOps, RemoveDirRecursivelyForcesReadOnlyEntriesOnlyWhenAsked) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectories(dir / "tree/sub"));
    ASSERT_TRUE(Write(dir / "tree/a.txt"));
    ASSERT_TRUE(Write(dir / "tree/sub/locked.txt"));
    ASSERT_TRUE(fs::SetReadOnly(dir / "tree/sub/locked.txt", true));
    ASSERT_TRUE(fs::CreateDirectories(dir / "outside/keep"));
    ASSERT_EQ(0, ::symlink((dir / "outside").c_str(), (dir / "tree/link").c_str()));

    // Leaving out the second argument acts like passing false: the read-only file stays and the
    // result is false, with no exception. A false result does not promise an untouched tree, and
    // the test claims nothing about a.txt here.
    EXPECT_FALSE(CFileHelper::RemoveDirRecursively(dir / "tree/"));
    EXPECT_TRUE(fs::Exists(dir / "tree/sub/locked.txt"));
    EXPECT_FALSE(CFileHelper::RemoveDirRecursively(dir / "tree", false));
    // With true the read-only mark no longer stops the removal. The trailing backslash, like the
    // slash above, is accepted.
    EXPECT_TRUE(CFileHelper::RemoveDirRecursively(dir / "tree\\", true));
    EXPECT_FALSE(fs::Exists(dir / "tree"));
    EXPECT_TRUE(fs::IsDirectory(dir / "outside/keep")); // the link went, not its target

    // An empty or missing path is reported as false, unlike RemoveDirectory, which raises a code
    // for both.
    EXPECT_FALSE(CFileHelper::RemoveDirRecursively(""));
    EXPECT_FALSE(CFileHelper::RemoveDirRecursively(dir / "missing"));
}

TEST(FileHelperOps, ListingsExistenceAndObjectTypes) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectories(dir / "Sub"));
    ASSERT_TRUE(fs::CreateDirectories(dir / ".cache"));
    ASSERT_TRUE(Write(dir / "b.txt"));
    ASSERT_TRUE(Write(dir / ".hidden"));
    ASSERT_EQ(0, ::mkfifo((dir / "pipe").c_str(), 0600));
    // The old entry shows that the list is replaced, not appended to.
    std::vector<std::string> names = {"stale"};
    CFileHelper::FindAllSubdirectoriesOf(dir.path(), names, false);
    EXPECT_EQ(std::vector<std::string>({"Sub"}), names);
    CFileHelper::FindAllSubdirectoriesOf(dir.path() + "\\", names, true);
    // The last argument lets dot names in. The order is by character code, so "." comes before
    // letters.
    EXPECT_EQ(std::vector<std::string>({".cache", "Sub"}), names);
    CFileHelper::FindAllFilesOf(dir.path(), names, false);
    // Here a file is whatever is not a directory, so the pipe is listed although CheckObjectType
    // calls it OT_OTHER.
    EXPECT_EQ(std::vector<std::string>({"b.txt", "pipe"}), names);
    CFileHelper::FindAllFilesOf(dir.path(), names, true);
    EXPECT_EQ(std::vector<std::string>({".hidden", "b.txt", "pipe"}), names);
    // A missing folder empties the list and raises nothing, so callers cannot tell it from an
    // empty folder by the list alone.
    CFileHelper::FindAllFilesOf(dir / "missing", names, true);
    EXPECT_TRUE(names.empty());

    // "SUB" finds "Sub", so names are matched without regard to case. A trailing backslash does
    // not matter, and "C:\" stands for an existing directory though there are no drives here.
    struct Case {
        std::string path;
        CFileHelper::ObjectTypes type;
    } cases[] = {
        {dir.path() + "\\", CFileHelper::OT_DIRECTORY},
        {dir / "SUB", CFileHelper::OT_DIRECTORY},
        {dir / "b.txt", CFileHelper::OT_FILE},
        {dir / "missing", CFileHelper::OT_NOT_FOUND},
        {"", CFileHelper::OT_NOT_FOUND},
        {dir / "pipe", CFileHelper::OT_OTHER},
        {"C:\\", CFileHelper::OT_DIRECTORY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.type, CFileHelper::CheckObjectType(c.path)) << c.path;

    EXPECT_TRUE(CFileHelper::CheckFileExists(dir / "b.txt"));
    EXPECT_FALSE(CFileHelper::CheckFileExists(dir / "Sub"));
    EXPECT_FALSE(CFileHelper::CheckFileExists(dir / "missing"));
    EXPECT_TRUE(CFileHelper::CheckDirectoryExists("C:"));
    // Starts at a value neither call returns, which shows that status is also written on success.
    int32_t status = 99;
    EXPECT_TRUE(CFileHelper::CheckExistsNoThrow("file://" + dir / "b.txt", status));
    EXPECT_EQ(0, status);
    EXPECT_FALSE(CFileHelper::CheckExistsNoThrow(dir / "missing", status));
    EXPECT_EQ(2, status);
}

TEST(FileHelperOps, UniqueNamesFreeSpaceAndWritability) {
    TempDir dir;
    // The folder is created as a side effect. The name is joined to it with a backslash unless the
    // folder already ends in a separator, which is then kept, as the "new/" case shows.
    EXPECT_EQ(dir / "new\\a.txt", CFileHelper::MakeUniqueFileName(dir / "new", "a.txt"));
    EXPECT_TRUE(fs::IsDirectory(dir / "new"));
    ASSERT_TRUE(Write(dir / "new/a.txt"));
    ASSERT_TRUE(Write(dir / "new/a.txt0"));
    // The number goes after the extension and starts at 0: a.txt and a.txt0 are taken, so a.txt1
    // is next. Getting the same number twice in a row shows that the call does not create the
    // file, so the name is not reserved.
    EXPECT_EQ(dir / "new\\a.txt1", CFileHelper::MakeUniqueFileName(dir / "new", "a.txt"));
    EXPECT_EQ(dir / "new/a.txt1", CFileHelper::MakeUniqueFileName(dir / "new/", "a.txt"));

    uint64_t freeBytes = 0;
    CFileHelper::GetFreeBytesOn(dir / "new/a.txt", freeBytes); // the file's folder
    struct statvfs vfs;
    ASSERT_EQ(0, statvfs(dir.path().c_str(), &vfs));
    // f_bavail counts the blocks an ordinary user may still fill, in units of f_frsize; f_bfree
    // would include the reserved ones.
    const uint64_t expected = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    // Other programs may write between the two readings, so 64 MB of difference is allowed.
    EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(freeBytes), 64.0 * 1024 * 1024);
    std::string text;
    EXPECT_EQ(7, CodeOf([&] { CFileHelper::GetFreeBytesOn(dir / "missing/x", freeBytes); }, &text));
    EXPECT_EQ("Directory " + CFileSpec(dir / "missing/").GetFullSpec() + " does not exist", text);

    EXPECT_TRUE(CFileHelper::CanWriteTo(dir.path()));
    std::vector<std::string> names;
    // Hidden names are included so that a leftover probe file starting with a dot would be seen as
    // well.
    CFileHelper::FindAllFilesOf(dir.path(), names, true);
    EXPECT_TRUE(names.empty()); // the probe file is gone
    EXPECT_FALSE(CFileHelper::CanWriteTo(dir / "missing"));
    EXPECT_FALSE(CFileHelper::IsCDROM(dir.path()));
}

TEST(FileHelperOps, EqualFileContents) {
    TempDir dir;
    std::string bytes(10000, '\0');
    // 13 is odd, so the pattern runs through all 256 byte values, zero included, and would expose
    // a comparison that stops at a zero byte.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13);
    std::string last = bytes;
    last.back() ^= 1;
    ASSERT_TRUE(Write(dir / "a", bytes));
    ASSERT_TRUE(Write(dir / "b", bytes));
    ASSERT_TRUE(Write(dir / "last", last));
    ASSERT_TRUE(Write(dir / "short", bytes.substr(0, 9999)));
    ASSERT_TRUE(Write(dir / "e1", ""));
    ASSERT_TRUE(Write(dir / "e2", ""));
    // "last" differs only in its final byte and "short" is a true prefix, so the comparison has to
    // reach the end and respect the length. Two empty files are equal, but a file that cannot be
    // read is not equal even to itself.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"a", "a", true},       {"a", "b", true},   {"a", "last", false},
                 {"a", "short", false},  {"e1", "e2", true}, {"a", "none", false},
                 {"none", "none", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.equal, CFileHelper::EqualFileContents(dir / c.a, dir / c.b))
            << c.a << " " << c.b;
}

TEST(FileHelperOps, CopyDirectoryAndContents) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectories(dir / "src/sub/deeper"));
    ASSERT_TRUE(Write(dir / "src/a.txt", "new a"));
    ASSERT_TRUE(Write(dir / "src/.hidden", "h"));
    ASSERT_TRUE(Write(dir / "src/sub/b.txt", "new b"));
    ASSERT_TRUE(Write(dir / "src/sub/deeper/c.txt", "new c"));
    ASSERT_TRUE(fs::CreateDirectories(dir / "dst"));
    ASSERT_TRUE(Write(dir / "dst/a.txt", "old a"));

    // An existing target makes the result false but does not stop the copy, so false can mean a
    // partly filled destination.
    EXPECT_FALSE(CFileHelper::CopyDirectoryAndContents(dir / "src", dir / "dst", false));
    std::string text;
    ASSERT_TRUE(fs::ReadFile(dir / "dst/a.txt", text));
    EXPECT_EQ("old a", text);
    ASSERT_TRUE(fs::ReadFile(dir / "dst/sub/deeper/c.txt", text)); // the rest went on
    EXPECT_EQ("new c", text);
    EXPECT_TRUE(fs::Exists(dir / "dst/.hidden"));

    // Overwriting must also get past a read-only target, not just an ordinary one.
    ASSERT_TRUE(fs::SetReadOnly(dir / "dst/a.txt", true));
    EXPECT_TRUE(CFileHelper::CopyDirectoryAndContents(dir / "src", dir / "dst", true));
    ASSERT_TRUE(fs::ReadFile(dir / "dst/a.txt", text));
    EXPECT_EQ("new a", text);

    // Into a folder of its own: copied once, not into itself again.
    EXPECT_TRUE(CFileHelper::CopyDirectoryAndContents(dir / "src", dir / "src/sub/copy", false));
    EXPECT_TRUE(fs::Exists(dir / "src/sub/copy/sub/deeper/c.txt"));
    EXPECT_FALSE(fs::Exists(dir / "src/sub/copy/sub/copy"));
}

class InBerlin : public ::testing::Test {
protected:
    // Members are set up before the constructor body runs, so tzset() already sees the Berlin
    // value.
    InBerlin() : m_Tz("TZ", std::string("Europe/Berlin")) { tzset(); }
    ~InBerlin() override { tzset(); }

private:
    suite::test::ScopedEnv m_Tz;
};

void SetTimes(const std::string& path, int64_t accessSeconds, int64_t writeSeconds,
              long nanoseconds) {
    // utimensat expects the access time first and the modification time second.
    struct timespec times[2];
    times[0].tv_sec = accessSeconds;
    times[0].tv_nsec = nanoseconds;
    times[1].tv_sec = writeSeconds;
    times[1].tv_nsec = nanoseconds;
    // ASSERT_EQ leaves only this helper, not the calling test, which carries on with the failure
    // recorded.
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

TEST_F(InBerlin, FileTimesCarryTheOffsetInForceAtThatTime) {
    TempDir dir;
    ASSERT_TRUE(Write(dir / "f.txt", "12345"));
    // 2004-01-15 12:00:00.250 UTC (winter, +60) read, 2004-07-15 12:00:00.250 (summer, +120)
    // written.
    SetTimes(dir / "f.txt", 1074168000, 1089892800, 250000000);
    CDateTimeTZI written, read;
    uint32_t size = 0, attributes = 0;
    // The third argument receives the write time and the fourth the access time. Each gets its own
    // offset: 12:00 UTC becomes 14:00+02:00 for July and 13:00+01:00 for January, whatever the
    // date of the run.
    CFileHelper::GetFileInformationEx((dir / "f.txt").c_str(), nullptr, &written, &read, &size,
                                      &attributes);
    EXPECT_EQ("2004-07-15T14:00:00+02:00", written.AsIsoString(false));
    EXPECT_EQ("2004-01-15T13:00:00+01:00", read.AsIsoString(false));
    // The milliseconds are kept in the value although the ISO text above leaves them out.
    EXPECT_EQ(250, written.GetTime().GetMillisecond());
    EXPECT_EQ(5u, size);
    EXPECT_EQ(fs::kAttributeNormal, attributes);
    CFileHelper::GetFileInformationEx(nullptr, &written, &read, &read, &size,
                                      &attributes); // nothing happens
    // Each output may be null on its own account; the caller passes only what it wants to know.
    CFileHelper::GetFileInformationEx((dir / "f.txt").c_str(), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
    // A null path is ignored, but a path that does not exist raises code 12.
    EXPECT_EQ(12, CodeOf([&] {
                  CFileHelper::GetFileInformationEx((dir / "none").c_str(), nullptr, nullptr,
                                                    nullptr, &size, nullptr);
              }));
}

TEST(FileHelperOps, SizesOfFourGigabytesAndMoreAreTooLarge) {
    TempDir dir;
    const std::string path = dir / "sparse.bin";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The size is 5368709123 bytes. Cut to 32 bits it would read as 1073741827, a believable but
    // wrong size, which is why an error is raised instead.
    const bool grown = ::ftruncate(fd, (int64_t{5} << 30) + 3) == 0; // holes: no disk used
    ::close(fd);
    if (!grown)
        GTEST_SKIP() << "the temporary folder cannot hold a sparse 5 GB file";
    SetTimes(path, 1089892800, 1089892800, 0);
    uint32_t size = 0;
    std::string text;
    EXPECT_EQ(15, CodeOf(
                      [&] {
                          CFileHelper::GetFileInformationEx(path.c_str(), nullptr, nullptr, nullptr,
                                                            &size, nullptr);
                      },
                      &text));
    EXPECT_EQ("File '" + path + "' is too large", text);
    CDateTimeTZI written;
    // The limit concerns only the size output: without it the times of the same file are still
    // delivered.
    CFileHelper::GetFileInformationEx(path.c_str(), nullptr, &written, nullptr, nullptr, nullptr);
    EXPECT_EQ(2004, written.GetTime().GetYear());
    // Just below the limit the size is given.
    ASSERT_EQ(0, ::truncate(path.c_str(), (int64_t{4} << 30) - 1));
    CFileHelper::GetFileInformationEx(path.c_str(), nullptr, nullptr, nullptr, &size, nullptr);
    // This is 4294967295, the largest number a uint32_t holds. It is a real size here and must not
    // be taken for an error mark.
    EXPECT_EQ(0xFFFFFFFFu, size);
}

TEST(FileHelperOps, Attributes) {
    TempDir dir;
    ASSERT_TRUE(Write(dir / ".profile"));
    ASSERT_TRUE(Write(dir / "plain"));
    // The leading dot alone makes a file hidden; no attribute was set on it.
    EXPECT_EQ(fs::kAttributeHidden, CFileHelper::GetAttributes(dir / ".profile"));
    EXPECT_EQ(fs::kAttributeDirectory, CFileHelper::GetAttributes("file://" + dir.path()));
    // The archive bit is accepted but not kept: only the read-only bit can be read back. Callers
    // should not compare the result with the exact mask they set.
    CFileHelper::SetAttributes(dir / "plain", fs::kAttributeReadOnly | fs::kAttributeArchive);
    EXPECT_EQ(fs::kAttributeReadOnly, CFileHelper::GetAttributes(dir / "PLAIN"));
    // Setting the normal attribute clears read-only again.
    CFileHelper::SetAttributes(dir / "plain", fs::kAttributeNormal);
    EXPECT_EQ(fs::kAttributeNormal, CFileHelper::GetAttributes(dir / "plain"));
    std::string text;
    EXPECT_EQ(12, CodeOf([&] { CFileHelper::GetAttributes(dir / "none"); }, &text));
    EXPECT_EQ("Cannot get information for file/directory '" + dir / "none" + "'.", text);
    EXPECT_EQ(12, CodeOf([&] { CFileHelper::SetAttributes(dir / "none", 0); }));
}

} // namespace

/*
 * Drives the file layer with paths written in drive and backslash form as well as native ones, and
 * checks that they reach files whose names are matched without regard to case. What one call
 * writes, another reads back: text mode shows its line ends through a binary read, and error codes
 * are taken from LastError straight after the failing call. Where changes by another program
 * matter, files are made with plain C and system calls instead. The tests of kept folder listings
 * also depend on a shared settle time, which is set before the first lookup and restored at the
 * end.
 */
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <istream>
#include <ostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = platform::fs;
using suite::test::TempDir;

namespace {

// The drive letter is dropped in either case, a bare C: means the root, and a doubled separator
// becomes one slash. A trailing separator is kept, as in /data/run1/.
TEST(FsPaths, SystemPathsMapToNativeOnes) {
    struct Case {
        const char* system;
        const char* native;
    } cases[] = {
        {"C:\\data\\x.txt", "/data/x.txt"},
        {"c:\\", "/"},
        {"C:", "/"},
        {"\\data\\run1\\", "/data/run1/"},
        {"data\\x", "data/x"},
        {"/home/a/run1/fid", "/home/a/run1/fid"},
        {"C:/mixed\\seps//x", "/mixed/seps/x"},
    };
    for (const auto& c : cases) {
        auto n = fs::ToNative(c.system);
        ASSERT_TRUE(n.has_value()) << c.system;
        EXPECT_EQ(c.native, *n) << c.system;
    }
    EXPECT_FALSE(fs::ToNative("\\\\host\\share\\x").has_value());
    EXPECT_FALSE(fs::Exists("\\\\host\\share\\x"));
}

TEST(FsPaths, NativePathsMapBackToSystemOnes) {
    EXPECT_EQ(fs::ToSystem("/data/run1/fid"), "C:\\data\\run1\\fid");
    EXPECT_EQ(fs::ToSystem("/"), "C:\\");
    EXPECT_EQ(fs::ToSystem("D:\\kept"), "D:\\kept") << "a drive stays";
    for (const char* native : {"/data/x.txt", "/tmp/a b/c", "/"})
        EXPECT_EQ(fs::ToNative(fs::ToSystem(native)).value_or(""), native);
}

TEST(FsPaths, ComponentsResolveIgnoringCase) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectory(dir / "Run1"));
    ASSERT_TRUE(fs::WriteFile(dir / "Run1/acqus", "##TITLE= x\n"));
    std::string text;
    for (const char* name : {"Run1/acqus", "run1/ACQUS", "RUN1\\AcQuS"}) {
        EXPECT_TRUE(fs::ReadFile(dir / name, text)) << name;
        EXPECT_EQ("##TITLE= x\n", text);
    }
    // Resolve gives the spelling on the disk, which is what a system call needs: RUN1/ACQUS comes
    // back as Run1/acqus.
    auto resolved = fs::Resolve(dir / "RUN1/ACQUS");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(dir / "Run1/acqus", *resolved);
    // A missing component keeps its case; what lies above it still resolves.
    EXPECT_EQ(dir / "Run1/New/File", *fs::Resolve(dir / "run1/New/File"));
}

// Names that differ only in case can exist side by side when another program made them.
void RawWrite(const std::string& path, const char* text) {
    // Plain stdio keeps the name exactly as given. WriteFile would resolve it first and overwrite
    // a file that differs only in case. The assertion below leaves only this helper when it fails,
    // not the calling test.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(text, f);
    std::fclose(f);
}

TEST(FsPaths, ExactNameWinsThenFirstInByteOrder) {
    TempDir dir;
    RawWrite(dir / "fid", "lower");
    RawWrite(dir / "FID", "upper");
    RawWrite(dir / "Fid", "mixed");
    std::string text;
    ASSERT_TRUE(fs::ReadFile(dir / "Fid", text));
    EXPECT_EQ("mixed", text);
    ASSERT_TRUE(fs::ReadFile(dir / "fId", text));
    EXPECT_EQ("upper", text); // "FID" < "Fid" < "fid" in byte order
}

// Waits until the clock that file systems stamp changes with has passed the folder's last
// change, so that the next change gives the folder new times even where times are stamped
// per clock tick.
void WaitPastLastChange(const std::string& folder) {
    struct stat st;
    ASSERT_EQ(0, stat(folder.c_str(), &st)) << folder;
    const auto stamp = [](const timespec& t) { return std::pair(t.tv_sec, t.tv_nsec); };
    // Pairs compare seconds first and nanoseconds second, so 5 s 900 ns is older than 6 s 0 ns.
    // The change time counts too, as it can be later than the modification time.
    const auto last = std::max(stamp(st.st_mtim), stamp(st.st_ctim));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        timespec now{};
        // The precise clock may already be ahead of the coarse one that stamps are taken from, and
        // waiting on it could end too early.
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (stamp(now) > last)
            return;
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the clock does not move";
        std::this_thread::yield();
    }
}

// Sets the settle time for the life of the object. The setter hands back the value it replaces,
// and the destructor puts that back, also when a failed assertion leaves the test early. It needs
// a named variable: an unnamed one would be destroyed, and the old value back, before the first
// lookup.
struct SettleTime {
    explicit SettleTime(std::chrono::nanoseconds age)
        : previous(fs::SetFolderListingSettleTime(age)) {}
    ~SettleTime() { fs::SetFolderListingSettleTime(previous); }
    std::chrono::nanoseconds previous;
};

// The names of a folder are kept between lookups, and every change of its entries by
// anyone (here: plain system calls, as another program makes them) is seen at once.
TEST(FsPaths, KeptFolderNamesFollowEveryChangeOfTheFolder) {
    // With a settle time of zero a listing may be kept however recent the folder's last change is;
    // otherwise the count check below would see new listings.
    SettleTime settle{std::chrono::nanoseconds(0)};
    TempDir dir;
    const std::string run = dir / "Run";
    ASSERT_EQ(0, mkdir(run.c_str(), 0755));
    RawWrite(run + "/acqus", "lower");
    const auto resolved = [&] { return fs::Resolve(dir / "RUN/ACQUS").value_or(""); };

    EXPECT_EQ(run + "/acqus", resolved());
    // Taken after the first lookup, which has to list the folders, so the second lookup must leave
    // it unchanged.
    const uint64_t listed = fs::FolderListingsRead();
    EXPECT_EQ(run + "/acqus", resolved());
    EXPECT_EQ(listed, fs::FolderListingsRead()) << "an unchanged folder is not listed again";

    // Each step starts from what the one before left, and the byte order decides: Acqus comes
    // before acqus because A is less than a, and aCQUS before acqus because C is less than c. With
    // no match left, the name asked for comes back as given, while the folder still resolves to
    // Run.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected; // below the folder
    } steps[] = {
        {"a file created", [&] { RawWrite(run + "/Acqus", "mixed"); }, "/Acqus"},
        {"a file renamed",
         [&] { ASSERT_EQ(0, std::rename((run + "/Acqus").c_str(), (run + "/aCQUS").c_str())); },
         "/aCQUS"},
        {"a file removed", [&] { ASSERT_EQ(0, unlink((run + "/aCQUS").c_str())); }, "/acqus"},
        {"the last one removed", [&] { ASSERT_EQ(0, unlink((run + "/acqus").c_str())); }, "/ACQUS"},
    };
    for (const Step& step : steps) {
        // A change in the same clock tick as the last one could leave the folder's times equal,
        // and the kept listing would still look current.
        WaitPastLastChange(run);
        step.change();
        EXPECT_EQ(run + step.expected, resolved()) << step.what;
    }
    // The folder itself renamed: its old name is gone, its new one resolves.
    RawWrite(run + "/acqus", "lower");
    EXPECT_EQ(run + "/acqus", resolved());
    WaitPastLastChange(dir.path());
    ASSERT_EQ(0, std::rename(run.c_str(), (dir / "Other").c_str()));
    EXPECT_EQ(dir / "RUN/ACQUS", resolved()) << "a missing folder keeps the case given";
    EXPECT_EQ(dir / "Other/acqus", fs::Resolve(dir / "OTHER/Acqus").value_or(""));
}

// A folder changed within the settle time may change again without getting new times, so its
// listing is not reused. The folder is moments old against an hour, so each of the two lookups
// lists it once and the count grows by exactly two.
TEST(FsPaths, FolderChangedJustNowIsListedAgain) {
    SettleTime settle{std::chrono::hours(1)};
    TempDir dir;
    RawWrite(dir / "fid", "x");
    const uint64_t listed = fs::FolderListingsRead();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(dir / "fid", fs::Resolve(dir / "FID").value_or(""));
    EXPECT_EQ(listed + 2, fs::FolderListingsRead());
}

TEST(FsPaths, WritingAnotherCaseReplacesTheExistingFile) {
    TempDir dir;
    ASSERT_TRUE(fs::WriteFile(dir / "acqus", "first"));
    // ACQUS resolves to the existing acqus, so the second write replaces its bytes and the first
    // spelling of the name stays.
    ASSERT_TRUE(fs::WriteFile(dir / "ACQUS", "second"));
    std::vector<fs::DirEntry> entries;
    ASSERT_TRUE(fs::FindFiles(dir / "*.*", entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("acqus", entries[0].name);
    std::string text;
    ASSERT_TRUE(fs::ReadFile(dir / "acqus", text));
    EXPECT_EQ("second", text);
}

TEST(FsText, TextModeWritesCrLfAndReadsLf) {
    TempDir dir;
    ASSERT_TRUE(fs::WriteTextFile(dir / "t.txt", "a\nb\n"));
    std::string raw, text;
    ASSERT_TRUE(fs::ReadFile(dir / "t.txt", raw));
    EXPECT_EQ("a\r\nb\r\n", raw);
    ASSERT_TRUE(fs::ReadTextFile(dir / "t.txt", text));
    EXPECT_EQ("a\nb\n", text);
    // A lone CR is data, not a line end.
    ASSERT_TRUE(fs::WriteFile(dir / "cr.txt", "x\ry\r\n"));
    ASSERT_TRUE(fs::ReadTextFile(dir / "cr.txt", text));
    EXPECT_EQ("x\ry\n", text);
}

TEST(FsBinary, LargeReadsMixWithBufferedOnes) {
    TempDir dir;
    std::string bytes(300000, '\0');
    // The shifted index changes the pattern from one 256-byte block to the next, so neighbouring
    // blocks differ and bytes taken from the wrong one show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
    ASSERT_TRUE(fs::WriteFile(dir / "big.bin", bytes));
    auto in = fs::OpenInput(dir / "big.bin", true);
    ASSERT_TRUE(in);
    char head[3];
    in->read(head, 3); // buffered
    EXPECT_EQ(std::string(head, 3), bytes.substr(0, 3));
    std::string block(200000, '\0');
    in->read(block.data(), static_cast<std::streamsize>(block.size())); // past the buffer
    EXPECT_EQ(in->gcount(), 200000);
    EXPECT_EQ(block, bytes.substr(3, 200000));
    EXPECT_EQ(static_cast<long long>(in->tellg()), 200003);
    char one = 0;
    in->get(one);
    EXPECT_EQ(one, bytes[200003]);
    // After the single byte the position is 200004 and 99996 bytes are left. The read delivers
    // those, gcount tells how many, and the end-of-file bit is set.
    in->read(block.data(), static_cast<std::streamsize>(block.size())); // more than is left
    EXPECT_EQ(in->gcount(), 300000 - 200004);
    EXPECT_EQ(block.substr(0, 300000 - 200004), bytes.substr(200004));
    EXPECT_TRUE(in->eof());
}

TEST(FsBinary, LargeWritesKeepTheOrderOfBufferedOnes) {
    TempDir dir;
    std::string block(200000, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + 1);
    {
        auto out = fs::OpenOutput(dir / "big.bin", true);
        ASSERT_TRUE(out);
        *out << "head";                                                       // buffered
        // The four bytes of head are still in the buffer here and have to be written out before
        // the block goes to the file directly.
        out->write(block.data(), static_cast<std::streamsize>(block.size())); // direct
        *out << "tail";
        ASSERT_TRUE(fs::CloseStream(out));
    }
    std::string raw;
    ASSERT_TRUE(fs::ReadFile(dir / "big.bin", raw));
    EXPECT_EQ(raw, "head" + block + "tail");
}

TEST(FsText, StreamsInTextAndBinaryMode) {
    TempDir dir;
    {
        auto out = fs::OpenOutput(dir / "s.txt");
        ASSERT_TRUE(out);
        *out << "line 1\nline 2\n";
        ASSERT_TRUE(fs::CloseStream(out));
    }
    std::string raw;
    ASSERT_TRUE(fs::ReadFile(dir / "s.txt", raw));
    EXPECT_EQ("line 1\r\nline 2\r\n", raw);
    {
        auto in = fs::OpenInput(dir / "S.TXT");
        ASSERT_TRUE(in);
        std::string a, b, c;
        std::getline(*in, a);
        std::getline(*in, b);
        EXPECT_EQ("line 1", a);
        EXPECT_EQ("line 2", b);
        EXPECT_FALSE(std::getline(*in, c));
        // The failed getline has set the end and fail bits, and seekg does nothing while the fail
        // bit is set.
        in->clear();
        in->seekg(0);
        std::getline(*in, a);
        EXPECT_EQ("line 1", a);
    }
    {
        auto in = fs::OpenInput(dir / "s.txt", true);
        std::string all((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(raw, all);
    }
    {
        auto app = fs::OpenOutput(dir / "s.txt", false, true);
        *app << "line 3\n";
        ASSERT_TRUE(fs::CloseStream(app));
        ASSERT_TRUE(fs::ReadFile(dir / "s.txt", raw));
        EXPECT_EQ("line 1\r\nline 2\r\nline 3\r\n", raw);
    }
}

TEST(FsText, CrLfSplitAcrossReadChunksCollapses) {
    TempDir dir;
    // 65535 letters and the CR fill 65536 bytes, so the reader cannot know what follows the CR
    // until it has the next chunk. It must hold the CR back and then give one LF.
    std::string big(65535, 'x');
    big += "\r\nend\r\n"; // the CR is the last byte of the first chunk
    ASSERT_TRUE(fs::WriteFile(dir / "big.txt", big));
    auto in = fs::OpenInput(dir / "big.txt");
    std::string all((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(65535, 'x') + "\nend\n", all);
}

TEST(FsStatus, OutcomesOfStat) {
    TempDir dir;
    ASSERT_TRUE(fs::WriteFile(dir / "f", "12345"));
    fs::FileInfo info;
    EXPECT_EQ(fs::StatOutcome::Exists, fs::Stat(dir / "F", &info));
    EXPECT_FALSE(info.isDirectory);
    EXPECT_TRUE(info.isRegular);
    EXPECT_EQ(5u, info.size);
    EXPECT_EQ(fs::StatOutcome::Exists, fs::Stat(dir.path(), &info));
    EXPECT_TRUE(info.isDirectory);
    EXPECT_FALSE(info.isRegular);
    EXPECT_EQ(fs::StatOutcome::NotFound, fs::Stat(dir / "missing"));
    EXPECT_EQ(fs::kErrorFileNotFound, fs::LastError());
    // The system reports a file used as a folder with an error of its own, ENOTDIR, and it has to
    // count as not found too.
    EXPECT_EQ(fs::StatOutcome::NotFound, fs::Stat(dir / "f/below")); // a file is no folder
    std::string text;
    EXPECT_FALSE(fs::ReadFile(dir / "nodir/x", text));
    EXPECT_EQ(fs::kErrorPathNotFound, fs::LastError());
    EXPECT_FALSE(fs::ReadFile(dir / "nothere", text));
    EXPECT_EQ(fs::kErrorFileNotFound, fs::LastError());
}

TEST(FsStatus, AccessDeniedWhenPermissionsRefuse) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectory(dir / "locked"));
    ASSERT_TRUE(fs::WriteFile(dir / "locked/f", "x"));
    // Without search permission on the folder, stat of a name in it fails with EACCES, which is
    // not the same as a missing file. The permission returns below so that the folder can be
    // emptied again.
    chmod((dir / "locked").c_str(), 0);
    EXPECT_EQ(fs::StatOutcome::AccessDenied, fs::Stat(dir / "locked/f"));
    chmod((dir / "locked").c_str(), 0700);
}

TEST(FsFolders, EnumerationWithWildcards) {
    TempDir dir;
    for (const char* name : {"b.txt", "A.TXT", "c.xml", "noext"})
        ASSERT_TRUE(fs::WriteFile(dir / name, "x"));
    ASSERT_TRUE(fs::CreateDirectory(dir / "sub"));
    std::vector<fs::DirEntry> entries;
    ASSERT_TRUE(fs::FindFiles(dir / "*.*", entries));
    std::vector<std::string> names;
    for (auto& e : entries)
        names.push_back(e.name);
    EXPECT_EQ((std::vector<std::string>{"A.TXT", "b.txt", "c.xml", "noext", "sub"}), names);
    EXPECT_TRUE(entries[4].isDirectory);

    // The vector still holds five entries here, and the count of two shows that FindFiles replaces
    // them.
    ASSERT_TRUE(fs::FindFiles(dir / "*.txt", entries));
    EXPECT_EQ(2u, entries.size());
    ASSERT_TRUE(fs::FindFiles(dir.path() + "\\?.XmL", entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("c.xml", entries[0].name);
    ASSERT_TRUE(fs::FindFiles(dir / "noext.*", entries));
    EXPECT_EQ(1u, entries.size());
    // Finding nothing is a failure, not an empty success, and the code tells a pattern without a
    // match from a missing folder.
    EXPECT_FALSE(fs::FindFiles(dir / "*.ref", entries));
    EXPECT_EQ(fs::kErrorFileNotFound, fs::LastError());
    EXPECT_FALSE(fs::FindFiles(dir / "missing/*.*", entries));
    EXPECT_EQ(fs::kErrorPathNotFound, fs::LastError());
}

TEST(FsFolders, LinksAreMarked) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectory(dir / "real"));
    ASSERT_EQ(0, symlink((dir / "real").c_str(), (dir / "loop").c_str()));
    std::vector<fs::DirEntry> entries;
    ASSERT_TRUE(fs::FindFiles(dir / "*.*", entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("loop", entries[0].name);
    EXPECT_TRUE(entries[0].isSymlink);
    EXPECT_TRUE(entries[0].isDirectory);
    EXPECT_FALSE(entries[1].isSymlink);
}

TEST(FsFolders, OneLevelAndRecursiveCreation) {
    TempDir dir;
    EXPECT_FALSE(fs::CreateDirectory(dir / "a/b"));
    EXPECT_EQ(fs::kErrorPathNotFound, fs::LastError());
    EXPECT_TRUE(fs::CreateDirectory(dir / "a"));
    EXPECT_FALSE(fs::CreateDirectory(dir / "A"));
    EXPECT_EQ(fs::kErrorAlreadyExists, fs::LastError());
    // A finds the existing a, b and c are made below it, and the trailing separator adds no empty
    // component. Repeating the call succeeds, where CreateDirectory reports an existing folder as
    // an error.
    EXPECT_TRUE(fs::CreateDirectories(dir / "A\\b\\c\\"));
    EXPECT_TRUE(fs::IsDirectory(dir / "a/b/c"));
    EXPECT_TRUE(fs::CreateDirectories(dir / "a/b/c"));
    ASSERT_TRUE(fs::WriteFile(dir / "a/b/c/f", "x"));
    EXPECT_FALSE(fs::RemoveDirectory(dir / "a/b/c"));
    EXPECT_EQ(fs::kErrorDirNotEmpty, fs::LastError());
    EXPECT_TRUE(fs::RemoveTree(dir / "a"));
    EXPECT_FALSE(fs::Exists(dir / "a"));
}

TEST(FsFiles, CopyStreamsWholeFilesAndLeavesATargetItCannotReplaceAsItWas) {
    TempDir dir;
    std::string big(5 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131) ^ (i >> 11));
    ASSERT_TRUE(fs::WriteFile(dir / "big", big));
    ASSERT_TRUE(fs::WriteFile(dir / "target", "old"));

    // The third argument, when true, refuses an existing target. The first call may replace target
    // but has no source, so the old bytes must survive both failures.
    EXPECT_FALSE(fs::CopyFile(dir / "missing", dir / "target", false));
    EXPECT_FALSE(fs::CopyFile(dir / "big", dir / "target", true));
    EXPECT_EQ(fs::kErrorFileExists, fs::LastError());
    EXPECT_FALSE(fs::CopyFile(dir.path(), dir / "fromFolder", true))
        << "a folder is no file to copy";
    EXPECT_FALSE(fs::Exists(dir / "fromFolder"));
    std::string bytes;
    ASSERT_TRUE(fs::ReadFile(dir / "target", bytes));
    EXPECT_EQ(bytes, "old");

    EXPECT_TRUE(fs::CopyFile(dir / "big", dir / "target", false));
    EXPECT_TRUE(fs::CopyFile(dir / "big", dir / "fresh", true));
    EXPECT_TRUE(fs::CopyFile(dir / "big", dir / "big", false))
        << "a copy onto itself keeps the bytes";
    for (const char* name : {"target", "fresh", "big"}) {
        ASSERT_TRUE(fs::ReadFile(dir / name, bytes));
        EXPECT_TRUE(bytes == big) << name;
    }
    std::vector<fs::DirEntry> entries;
    ASSERT_TRUE(fs::FindFiles(dir / "*", entries));
    EXPECT_EQ(entries.size(), 3u) << "no temporary file left beside the copies";
}

// The kernel copies a file within one file system itself; a file on another one, or one
// that reports no length (a kernel file), still arrives whole, also past the first piece.
TEST(FsFiles, CopyArrivesWholeAcrossFileSystemsAndFromFilesWithoutLength) {
    TempDir dir;
    std::string big(3 * 65536 + 11, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 97) ^ (i >> 9));
    // This kernel file reports a length of zero yet has contents, and they stay the same while the
    // test runs, so copies can be compared with them.
    std::string commandLine;
    ASSERT_TRUE(fs::ReadFile("/proc/self/cmdline", commandLine));
    ASSERT_FALSE(commandLine.empty());
    // A folder on another file system where the machine has one (memory-backed).
    char otherName[] = "/dev/shm/fs-copy-XXXXXX";
    // mkdtemp fills in the X characters in place and returns null on failure; the name that then
    // stands in is not expected to exist, and the cases using it are skipped.
    const std::string other = ::mkdtemp(otherName) ? otherName : "/nonexistent-folder";
    struct Gone {
        const std::string& folder;
        ~Gone() { fs::RemoveTree(folder); }
    } gone{other};
    const bool otherUsable = fs::WriteFile(other + "/big", big);
    ASSERT_TRUE(fs::WriteFile(dir / "big", big));
    struct Case {
        std::string from, to;
        const std::string* bytes;
    } cases[] = {
        {dir / "big", dir / "same", &big},
        {"/proc/self/cmdline", dir / "cmdline", &commandLine},
        {other + "/big", dir / "fromOther", &big},
        {dir / "big", other + "/toOther", &big},
    };
    for (const Case& c : cases) {
        if (!otherUsable && (c.from.rfind(other, 0) == 0 || c.to.rfind(other, 0) == 0))
            continue;
        for (const bool exclusive : {true, false}) {
            // Both rounds start without a target, so the second one creates its copy instead of
            // replacing the first. The file may be missing here, which is why the result is
            // ignored.
            fs::RemoveFile(c.to);
            ASSERT_TRUE(fs::CopyFile(c.from, c.to, exclusive)) << c.from << " -> " << c.to;
            std::string bytes;
            ASSERT_TRUE(fs::ReadFile(c.to, bytes));
            EXPECT_TRUE(bytes == *c.bytes) << c.from << " -> " << c.to << ", " << bytes.size()
                                           << " of " << c.bytes->size() << " bytes";
        }
    }
}

TEST(FsFiles, MoveCopyAndReadOnly) {
    TempDir dir;
    ASSERT_TRUE(fs::WriteFile(dir / "x", "data"));
    EXPECT_TRUE(fs::CopyFile(dir / "X", dir / "y", true));
    EXPECT_FALSE(fs::CopyFile(dir / "x", dir / "y", true));
    EXPECT_EQ(fs::kErrorFileExists, fs::LastError());
    EXPECT_FALSE(fs::MoveFile(dir / "x", dir / "y"));
    EXPECT_TRUE(fs::MoveFile(dir / "x", dir / "y", true));
    EXPECT_FALSE(fs::Exists(dir / "x"));
    ASSERT_TRUE(fs::SetReadOnly(dir / "y", true));
    fs::FileInfo info;
    fs::Stat(dir / "y", &info);
    EXPECT_TRUE(info.readOnly);
    // Plain unlink looks at the folder's permissions and not at the file's, so the refusal for a
    // read-only file has to come from the file layer itself.
    EXPECT_FALSE(fs::RemoveFile(dir / "y"));
    EXPECT_EQ(fs::kErrorAccessDenied, fs::LastError());
    ASSERT_TRUE(fs::SetReadOnly(dir / "y", false));
    EXPECT_TRUE(fs::RemoveFile(dir / "y"));
    uint64_t free = 0;
    EXPECT_TRUE(fs::DiskFreeBytes(dir.path(), free));
    EXPECT_GT(free, 0u);
}

// Patterns follow the DOS rules: *.* takes names without a dot too, and *. takes just those. In
// a*b*c a star may cover several letters, but the name has to end in c, which aXXbYY does not.
TEST(FsFiles, PatternMatching) {
    EXPECT_TRUE(fs::MatchFilePattern("*.*", "noext"));
    EXPECT_TRUE(fs::MatchFilePattern("*", ".hidden"));
    EXPECT_TRUE(fs::MatchFilePattern("*.REF", "list.ref"));
    EXPECT_TRUE(fs::MatchFilePattern("a*b*c", "aXXbYYc"));
    EXPECT_FALSE(fs::MatchFilePattern("a*b*c", "aXXbYY"));
    EXPECT_TRUE(fs::MatchFilePattern("*.", "noext"));
    EXPECT_FALSE(fs::MatchFilePattern("*.", "has.ext"));
}

} // namespace

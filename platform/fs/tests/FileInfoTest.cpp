/*
 * Creates, describes and maps files in a fresh temporary folder and compares what the file layer
 * reports with what plain system calls such as stat and lstat see. Where a call has to fail, its
 * reason is read right afterwards, from LastError or from the mapping itself. Some names are given
 * in another case than on the disk, since lookups ignore case. The mount lookup runs on a fixed
 * mount table first, so those expected types do not depend on the machine, and then on the real
 * one.
 */
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = platform::fs;

namespace {

TEST(FileInfo, TempFilesAreNewAndUnique) {
    suite::test::TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string path;
        ASSERT_TRUE(fs::CreateTempFile(dir.path(), "FHCW", path));
        // Three letters of the prefix are used: FHCW gives names that begin with FHC, so the
        // compared part is the folder plus four characters, the slash and FHC.
        EXPECT_EQ(dir.path() + "/FHC", path.substr(0, dir.path().size() + 4));
        EXPECT_EQ(".tmp", path.substr(path.size() - 4));
        EXPECT_TRUE(fs::IsFile(path));
        EXPECT_TRUE(names.insert(path).second) << path;
        struct stat st {};
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777u) << "others must not read a temporary file";
    }
    std::string path;
    EXPECT_FALSE(fs::CreateTempFile(dir / "missing", "~", path));
    EXPECT_EQ(fs::kErrorFileNotFound, fs::LastError());
}

// Temporary files that carry their contents (scripts run from them) are made and written
// through one descriptor: a name never reused, nothing else in the folder touched.
TEST(FileInfo, TempFilesWithContentsAreWrittenOnlyThroughTheirOwnDescriptor) {
    suite::test::TempDir dir;
    // What someone else left in the shared folder: a file and a link to it.
    ASSERT_TRUE(fs::WriteFile(dir / "victim", "keep"));
    // The link has the shape of a generated name, PK in front and .tmp behind. Bytes written
    // through it would end up in victim, which is read again after the loop.
    ASSERT_EQ(0, ::symlink((dir / "victim").c_str(), (dir / "PKlink.tmp").c_str()));
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        ASSERT_TRUE(fs::CreateTempFileWith(dir.path(), "PK", "Sub Main\r\nEnd Sub\r\n", path));
        EXPECT_EQ(dir.path() + "/PK", path.substr(0, dir.path().size() + 3));
        EXPECT_EQ(".tmp", path.substr(path.size() - 4));
        EXPECT_TRUE(names.insert(path).second) << path;
        struct stat st {};
        // Unlike stat, lstat does not follow a link, so a link in place of the new file would show
        // up in the S_ISREG check.
        ASSERT_EQ(0, ::lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0600u, st.st_mode & 0777u);
        std::string bytes;
        ASSERT_TRUE(fs::ReadFile(path, bytes));
        EXPECT_EQ("Sub Main\r\nEnd Sub\r\n", bytes);
    }
    std::string bytes;
    ASSERT_TRUE(fs::ReadFile(dir / "victim", bytes));
    EXPECT_EQ("keep", bytes);
    std::string path;
    EXPECT_FALSE(fs::CreateTempFileWith(dir / "missing", "PK", "x", path));
    EXPECT_TRUE(path.empty());
}

TEST(FileInfo, AttributesFromPermissionsAndNames) {
    suite::test::TempDir dir;
    ASSERT_TRUE(fs::WriteFile(dir / "f", "abc"));
    ASSERT_TRUE(fs::WriteFile(dir / ".f", ""));
    ASSERT_TRUE(fs::CreateDirectory(dir / ".d"));
    uint32_t bits = 0;
    ASSERT_TRUE(fs::GetAttributes(dir / "F", bits));
    EXPECT_EQ(fs::kAttributeNormal, bits);
    ASSERT_TRUE(fs::GetAttributes(dir / ".f", bits));
    EXPECT_EQ(fs::kAttributeHidden, bits);
    ASSERT_TRUE(fs::GetAttributes(dir / ".d/", bits));
    EXPECT_EQ(fs::kAttributeHidden | fs::kAttributeDirectory, bits);
    ASSERT_TRUE(fs::GetAttributes(dir / ".d/..", bits)); // ".." is no hidden name
    EXPECT_EQ(fs::kAttributeDirectory, bits);
    // The system bit is accepted here but not kept: only the read-only bit comes back below.
    ASSERT_TRUE(fs::SetAttributes(dir / "f", fs::kAttributeReadOnly | fs::kAttributeSystem));
    fs::ExtendedInfo info;
    ASSERT_TRUE(fs::GetExtendedInfo(dir / "f", info));
    EXPECT_EQ(fs::kAttributeReadOnly, info.attributes);
    EXPECT_EQ(3u, info.size);
    EXPECT_TRUE(info.lastWrite.valid);
    struct stat st;
    ASSERT_EQ(0, stat((dir / "f").c_str(), &st));
    EXPECT_EQ(st.st_mtim.tv_sec, info.lastWrite.seconds);
    EXPECT_EQ(st.st_mtim.tv_nsec, info.lastWrite.nanoseconds);
    EXPECT_FALSE(fs::GetAttributes(dir / "none", bits));
    EXPECT_EQ(fs::kErrorFileNotFound, fs::LastError());
}

TEST(FileInfo, ReadOnlyMappings) {
    suite::test::TempDir dir;
    ASSERT_TRUE(fs::WriteFile(dir / "m", "mapped bytes"));
    ASSERT_TRUE(fs::WriteFile(dir / "e", ""));
    // One object serves all the opens below, so each Open has to replace the state the one before
    // it left.
    fs::ReadOnlyMapping mapping;
    ASSERT_TRUE(mapping.Open(dir / "M"));
    EXPECT_EQ("mapped bytes",
              std::string(reinterpret_cast<const char*>(mapping.data()), mapping.size()));
    // POSIX mmap refuses a length of zero, so an empty file is a case of its own: it opens and has
    // size 0.
    ASSERT_TRUE(mapping.Open(dir / "e"));
    EXPECT_EQ(0u, mapping.size());
    EXPECT_FALSE(mapping.Open(dir / "none"));
    EXPECT_EQ(fs::ReadOnlyMapping::Failure::Open, mapping.failure());
    EXPECT_FALSE(mapping.Open(dir.path())); // a folder
    EXPECT_EQ(fs::ReadOnlyMapping::Failure::Open, mapping.failure());
}

TEST(FileInfo, FileSystemTypeOfTheMountHoldingAPath) {
    const char* mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:26 / /media/cd rw master:2 - iso9660 /dev/sr0 ro\n"
        "31 22 0:27 / /media/cd\\040two ro - udf /dev/sr1 ro\n"
        "32 22 0:28 / /mnt rw - tmpfs tmpfs rw\n"
        "33 32 0:29 / /mnt rw - nfs srv:/x rw\n" // mounted over: the last one counts
        "broken line\n";
    // A mount point covers a path only at a component border: /media/cdx falls back to the root
    // and ext4, though it starts with /media/cd. The \040 in the table is an escaped space, so
    // /media/cd two/y is found under udf. The malformed last line must not disturb the others.
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/", "ext4"},
        {"/home/a", "ext4"},
        {"/media/cd", "iso9660"},
        {"/media/cd/x", "iso9660"},
        {"/media/cdx", "ext4"},
        {"/media/cd two/y", "udf"},
        {"/mnt/z", "nfs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.type, fs::FileSystemTypeIn(mountinfo, c.path)) << c.path;
    EXPECT_TRUE(fs::IsOpticalFileSystem("iso9660"));
    EXPECT_TRUE(fs::IsOpticalFileSystem("udf"));
    EXPECT_FALSE(fs::IsOpticalFileSystem("ext4"));

    suite::test::TempDir dir;
    EXPECT_FALSE(fs::FileSystemTypeOf(dir.path()).empty());
    // A path that does not exist yet takes the type of the file system that would hold it.
    EXPECT_EQ(fs::FileSystemTypeOf(dir.path()), fs::FileSystemTypeOf(dir / "not/yet/there"));
}

} // namespace

// Replacing files whole and saves of several files: a target holds its old or its new
// bytes, never a part; the files of one save appear together; a save interrupted before
// its commit record leaves the old files, one interrupted after it is completed at the
// next RecoverSaves.
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <sys/stat.h>

namespace fs = platform::fs;
using suite::test::TempDir;

namespace {

std::string Read(const std::string& path) {
    std::string bytes;
    return fs::ReadFile(path, bytes) ? bytes : std::string("<missing>");
}

// The bytes on the disk, past the save's own view of its files.
std::string OnDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Temporary(const std::string& path) {
    return path + std::string(fs::kReplacementSuffix);
}

TEST(FsReplace, ATargetChangesOnlyWhenItsReplacementIsComplete) {
    TempDir dir;
    const std::string target = dir / "fid";
    ASSERT_TRUE(fs::WriteFile(target, "old"));
    ::chmod(target.c_str(), 0640);
    {
        std::unique_ptr<std::ostream> out = fs::OpenReplacement(dir / "FID", true);
        ASSERT_TRUE(out);
        *out << "new bytes";
        EXPECT_EQ(Read(target), "old"); // still writing
        EXPECT_TRUE(fs::CloseStream(out));
    }
    EXPECT_EQ(Read(target), "new bytes");
    EXPECT_FALSE(fs::Exists(Temporary(target)));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A stream dropped unfinished changes nothing and leaves nothing.
    {
        std::unique_ptr<std::ostream> out = fs::OpenReplacement(target, true);
        *out << "abandoned";
    }
    EXPECT_EQ(Read(target), "new bytes");
    EXPECT_FALSE(fs::Exists(Temporary(target)));
    // Text form: LF written as CR LF.
    ASSERT_TRUE(fs::ReplaceTextFile(dir / "sptype", "a\nb"));
    EXPECT_EQ(Read(dir / "sptype"), "a\r\nb");
    // A read-only target refuses, as writing it in place would.
    ASSERT_TRUE(fs::SetReadOnly(target, true));
    if (::access(target.c_str(), W_OK) != 0) {
        EXPECT_FALSE(fs::ReplaceFile(target, "x"));
        EXPECT_EQ(fs::LastError(), fs::kErrorAccessDenied);
        EXPECT_EQ(Read(target), "new bytes");
    }
}

TEST(FsReplace, TheFilesOfOneSaveAppearTogetherOrNotAtAll) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectories(dir / "1/pdata/1"));
    ASSERT_TRUE(fs::WriteFile(dir / "1/fid", "old fid"));
    ASSERT_TRUE(fs::WriteFile(dir / "1/pdata/1/1r", "old 1r"));
    {
        fs::SaveTransaction save(dir.path());
        ASSERT_TRUE(fs::ReplaceFile(dir / "1/fid", "new fid"));
        ASSERT_TRUE(fs::ReplaceFile(dir / "1/pdata/1/1r", "new 1r"));
        ASSERT_TRUE(fs::ReplaceFile(dir / "1/pdata/1/1r", "newer 1r")); // the later bytes count
        EXPECT_EQ(OnDisk(dir / "1/fid"), "old fid");
        // The save itself sees what it wrote, whatever the case of the name.
        EXPECT_EQ(Read(dir / "1/FID"), "new fid");
        {
            fs::SaveTransaction inner(dir / "1"); // joins the outer save
            ASSERT_TRUE(fs::ReplaceFile(dir / "1/acqu", "acqu"));
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(OnDisk(dir / "1/acqu"), "<missing>");
        EXPECT_TRUE(fs::IsFile(dir / "1/ACQU"));
        EXPECT_TRUE(save.Commit());
    }
    EXPECT_EQ(Read(dir / "1/fid"), "new fid");
    EXPECT_EQ(Read(dir / "1/pdata/1/1r"), "newer 1r");
    EXPECT_EQ(Read(dir / "1/acqu"), "acqu");
    EXPECT_FALSE(fs::Exists(dir / std::string(fs::kSaveJournalName)));

    // One failed file fails the whole save, also when the others are complete.
    {
        fs::SaveTransaction save(dir.path());
        ASSERT_TRUE(fs::ReplaceFile(dir / "1/fid", "lost fid"));
        EXPECT_FALSE(fs::ReplaceFile(dir / "missing/folder/x", "x"));
        EXPECT_TRUE(save.Failed());
        EXPECT_FALSE(save.Commit());
    }
    // A save that ends without its commit.
    {
        fs::SaveTransaction save(dir.path());
        ASSERT_TRUE(fs::ReplaceFile(dir / "1/pdata/1/1r", "lost 1r"));
    }
    EXPECT_EQ(Read(dir / "1/fid"), "new fid");
    EXPECT_EQ(Read(dir / "1/pdata/1/1r"), "newer 1r");
    EXPECT_FALSE(fs::Exists(Temporary(dir / "1/fid")));
    EXPECT_FALSE(fs::Exists(Temporary(dir / "1/pdata/1/1r")));
}

TEST(FsReplace, RecoveryCompletesRecordedSavesAndRemovesUnrecordedTemporaries) {
    TempDir dir;
    ASSERT_TRUE(fs::CreateDirectories(dir / "1/pdata/1"));
    const std::string journal = dir / std::string(fs::kSaveJournalName);
    // Killed before the record: the temporaries go, the files stay.
    ASSERT_TRUE(fs::WriteFile(dir / "1/fid", "old fid"));
    ASSERT_TRUE(fs::WriteFile(Temporary(dir / "1/fid"), "half"));
    ASSERT_TRUE(fs::WriteFile(Temporary(dir / "1/pdata/1/1r"), "half"));
    EXPECT_TRUE(fs::RecoverSaves(dir.path()));
    EXPECT_EQ(Read(dir / "1/fid"), "old fid");
    EXPECT_FALSE(fs::Exists(Temporary(dir / "1/fid")));
    EXPECT_FALSE(fs::Exists(Temporary(dir / "1/pdata/1/1r")));
    // Killed after the record, with one file already renamed: the rest follows.
    ASSERT_TRUE(fs::WriteFile(dir / "1/fid", "new fid"));
    ASSERT_TRUE(fs::WriteFile(dir / "1/pdata/1/1r", "old 1r"));
    ASSERT_TRUE(fs::WriteFile(Temporary(dir / "1/pdata/1/1r"), "new 1r"));
    ASSERT_TRUE(fs::WriteFile(journal, "SAVE 1\n1/fid\n1/pdata/1/1r\nEND\n"));
    EXPECT_TRUE(fs::RecoverSaves(dir.path()));
    EXPECT_EQ(Read(dir / "1/fid"), "new fid");
    EXPECT_EQ(Read(dir / "1/pdata/1/1r"), "new 1r");
    EXPECT_FALSE(fs::Exists(journal));
    // A record that names files outside the folder completes nothing there.
    TempDir other;
    ASSERT_TRUE(fs::WriteFile(other / "outside", "kept"));
    ASSERT_TRUE(fs::WriteFile(Temporary(other / "outside"), "not taken"));
    ASSERT_TRUE(fs::WriteFile(journal, "SAVE 1\n../" + other.path() + "/outside\n" +
                                           (other / "outside") + "\nEND\n"));
    EXPECT_TRUE(fs::RecoverSaves(dir.path()));
    EXPECT_EQ(Read(other / "outside"), "kept");
}

} // namespace

/*
 * Tests folder creation below temporary directories, with a short check of the path separator and
 * the allocation pair. MkDir answers 0 for a folder made or already there, -1 for a level that
 * cannot be created, -2 for a path not written as an absolute one of this platform, and -3 for a
 * name that is too long. CreateDir returns the same codes and writes one message for each failure.
 */
#include "dataaccess/yombaioSource/SysSupport.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

TEST(SysSupport, SeparatorOfThisPlatform) {
    // The test environment's PATH is a POSIX one.
    EXPECT_EQ(GetPathSep(), '/');
}

TEST(SysSupport, MkDirCreatesEveryLevel) {
    suite::test::TempDir dir;
    // The doubled slash counts as one separator, so the folder is found under a/b/c.
    const std::string deep = dir / "a/b//c";
    EXPECT_EQ(MkDir(deep), 0);
    EXPECT_TRUE(fs::IsDirectory(dir / "a/b/c"));
    EXPECT_EQ(MkDir(deep), 0); // existing folders are fine
}

TEST(SysSupport, MkDirRefusals) {
    suite::test::TempDir dir;
    EXPECT_EQ(MkDir("C:\\data\\run1"), -2);
    EXPECT_FALSE(fs::Exists("/data/run1"));
    EXPECT_EQ(MkDir("relative/path"), -2);
    // The limit of 255 characters holds for each name, not for the whole path, which may reach 600
    // and more below.
    EXPECT_EQ(MkDir(dir / std::string(256, 'n') + "/x"), -3);
    EXPECT_EQ(MkDir(dir / std::string(255, 'n')), 0); // the longest name there is
    ASSERT_TRUE(fs::WriteFile(dir / "file", "x"));
    EXPECT_EQ(MkDir(dir / "file/below"), -1); // a level that is a file
    // Paths are not limited to 256 characters.
    std::string longPath = dir.path();
    while (longPath.size() < 600)
        longPath += "/level_of_a_long_path";
    EXPECT_EQ(MkDir(longPath), 0);
    EXPECT_TRUE(fs::IsDirectory(longPath));
}

TEST(SysSupport, CreateDirPassesOnMkDirAndReportsOnce) {
    suite::test::TempDir dir;
    ASSERT_TRUE(fs::WriteFile(dir / "file", "x"));
    const std::string tooLong = dir / std::string(256, 'n');
    // The second row repeats the first path: a folder that exists counts as success and stays
    // silent.
    struct Case {
        std::string path;
        int result;
        std::string message; // the start of the one message; empty: none
    } cases[] = {
        {dir / "made/here", 0, ""},
        {dir / "made/here", 0, ""},
        {"relative", -2, "CreateDir(), path name error: relative  "},
        {tooLong, -3, "CreateDir(), path name too long " + tooLong + "  "},
        {dir / "file/below", -1, "CreateDir(), cannot create :" + dir / "file/below" + "  "},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(CreateDir(c.path), c.result) << c.path;
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.message.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.substr(0, c.message.size()), c.message);
            EXPECT_GT(said.size(), c.message.size()); // the system's error text follows
            EXPECT_EQ(said.find('\n'), std::string::npos);
        }
    }
    EXPECT_TRUE(fs::IsDirectory(dir / "made/here"));
}

TEST(SysSupport, AllocationPair) {
    void* block = MallocV(64, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    // All 64 bytes are written, so FreeV gets a block used to its full length.
    std::memset(block, 0xAB, 64);
    FreeV(block, __FILE__, __LINE__);
}

} // namespace

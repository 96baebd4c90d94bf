/*
 * Checks the numeric ordering of paths and the search that fills a path set with the folders
 * holding a given file. The same search runs into a set ordered by number and one ordered by
 * bytes, so the set's type decides the result order. The fixture builds a real tree and passes it
 * on as Windows-style paths.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

TEST(NumericStringLess, OrdersByLastComponentValueThenBytes) {
    NumericPathSet set = {"C:\\a\\10", "C:\\a\\2",  "C:\\a\\1",   "C:\\a\\0_A1",
                          "C:\\b\\1",  "C:\\a\\-3", "C:\\a\\ 7x", "7"};
    // "0_A1" counts as 0 and " 7x" as 7. "7" has no "\" and is taken whole; it ties with " 7x" and
    // comes first because the byte "7" is below "C".
    const std::vector<std::string> expected = {"C:\\a\\-3",  "C:\\a\\0_A1", "C:\\a\\1",
                                               "C:\\b\\1",   "C:\\a\\2",    "7",
                                               "C:\\a\\ 7x", "C:\\a\\10"};
    EXPECT_EQ(std::vector<std::string>(set.begin(), set.end()), expected);
    // Equal values: plain byte order of the whole paths.
    EXPECT_TRUE(numeric_string_less()("C:\\A\\x", "C:\\a\\y"));
    // A path must not be less than itself, or std::set would break.
    EXPECT_FALSE(numeric_string_less()("C:\\a\\1", "C:\\a\\1"));
}

class PathOfTest : public ::testing::Test {
protected:
    void SetUp() override { CSORVErrorHandler::SetErrorThrow(false); }
    std::string Root() const { return Win(dir.path()); }
    void Touch(const std::string& relative) {
        const std::string full = Root() + "\\" + relative;
        // Cutting at the last "\" gives the parent folder, made first; for "fid" that is the root.
        ASSERT_TRUE(fs::CreateDirectories(full.substr(0, full.rfind('\\'))));
        ASSERT_TRUE(fs::WriteFile(full, "x")) << relative;
    }
    suite::test::TempDir dir;
};

TEST_F(PathOfTest, FindsFoldersHoldingTheFileInAnyCaseAtAnyDepth) {
    Touch("fid");
    Touch("10\\fid");
    Touch("2\\Fid");
    Touch("1\\FID");
    Touch("1\\pdata\\1\\1r");
    Touch("deep\\er\\still\\fId");
    Touch("bak\\fid.bak");
    Touch("ser\\ser");

    NumericPathSet numeric;
    CFileHelper::GetPathOf(numeric, Root() + "\\", "fid");
    const std::string r = Root();
    // "still" and the temp folder's own name count as 0; between the two the root comes first as
    // the shorter prefix.
    const std::vector<std::string> expected = {r, r + "\\deep\\er\\still", r + "\\1", r + "\\2",
                                               r + "\\10"};
    EXPECT_EQ(std::vector<std::string>(numeric.begin(), numeric.end()), expected);

    PlainPathSet plain;
    CFileHelper::GetPathOf(plain, Root(), "FID");
    const std::vector<std::string> bytes = {r, r + "\\1", r + "\\10", r + "\\2",
                                            r + "\\deep\\er\\still"};
    EXPECT_EQ(std::vector<std::string>(plain.begin(), plain.end()), bytes);
}

TEST_F(PathOfTest, EmptyOrMissingFolderAddsNothing) {
    Touch("1\\fid");
    // The search adds to the set and does not clear it.
    NumericPathSet set = {"kept"};
    CFileHelper::GetPathOf(set, "", "fid");
    CFileHelper::GetPathOf(set, Root() + "\\missing", "fid");
    EXPECT_EQ(set, NumericPathSet{"kept"});
}

} // namespace

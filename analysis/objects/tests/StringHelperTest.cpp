/*
 * Checks how CStringHelper splits backslash-separated paths and counts characters. One test runs a
 * table of whole paths through each piece getter, covering a file, a folder, a bare name, an empty
 * string and a lone separator. The other asks for components by number, including numbers outside
 * the path.
 */
#include "analysis/objects/StringHelper.h"

#include <gtest/gtest.h>

using VEXA::PELT::CStringHelper;

namespace {

struct PathCase {
    std::string path;
    std::string path_, fileName, dir, upperDir, first, last, withoutBackslash;
};

} // namespace

TEST(PELTStringHelper, PiecesOfFileFolderAndBarePaths) {
    // With a trailing separator, the directory only loses that separator, while the upper
    // directory loses a component too: "C:\data\run1\" gives "C:\data\run1" and "C:\data". For a
    // file path the two are equal.
    const PathCase cases[] = {
        {"C:\\data\\run1\\fid", "C:\\data\\run1\\", "fid", "C:\\data\\run1", "C:\\data\\run1",
         "C:", "fid", "C:\\data\\run1\\fid"},
        {"C:\\data\\run1\\", "C:\\data\\run1\\", "", "C:\\data\\run1", "C:\\data", "C:", "run1",
         "C:\\data\\run1"},
        {"sample", "", "sample", "", "", "sample", "sample", "sample"},
        {"", "", "", "", "", "", "", ""},
        {"C:\\data\\1SRef.ext", "C:\\data\\", "1SRef.ext", "C:\\data", "C:\\data",
         "C:", "1SRef.ext", "C:\\data\\1SRef.ext"},
        // Two trailing separators: only one is removed, and the last part is the path itself.
        {"C:\\data\\\\", "C:\\data\\\\", "", "C:\\data\\", "C:\\data", "C:", "C:\\data\\\\",
         "C:\\data\\"},
        {"\\", "\\", "", "", "", "", "", ""},
    };
    for (const PathCase& c : cases) {
        CStringHelper helper(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.path_, helper.GetPath());
        EXPECT_EQ(c.fileName, helper.GetFileName());
        EXPECT_EQ(c.dir, helper.GetDir());
        EXPECT_EQ(c.upperDir, helper.GetUpperDir());
        EXPECT_EQ(c.first, helper.GetFirstPartOfPath());
        EXPECT_EQ(c.last, helper.GetLastPartOfPath());
        EXPECT_EQ(c.withoutBackslash, helper.RemoveBackslashAtEnd());
    }
}

TEST(PELTStringHelper, ComponentsByNumberAndCounts) {
    CStringHelper helper("C:\\data\\run1\\fid");
    // Components count from 1. Zero and negative numbers give the first one, and numbers past the
    // last, such as 5 of 4, give an empty string.
    const std::pair<int32_t, std::string> parts[] = {
        {-3, "C:"}, {0, "C:"}, {1, "C:"}, {2, "data"}, {3, "run1"}, {4, "fid"}, {5, ""}, {100, ""},
    };
    for (const auto& [number, part] : parts)
        EXPECT_EQ(part, helper.GetPartOfPath(number)) << number;
    EXPECT_EQ(3u, helper.GetCountOf('\\'));
    EXPECT_EQ(2u, helper.GetCountOf('a'));
    EXPECT_EQ(0u, helper.GetCountOf('/'));

    // An empty component between two separators is a component.
    CStringHelper doubled("a\\\\b");
    // "a\\b" has three components: "a", an empty one and "b". Number 4 is also empty, but because
    // it is past the end.
    EXPECT_EQ("", doubled.GetPartOfPath(2));
    EXPECT_EQ("b", doubled.GetPartOfPath(3));
    EXPECT_EQ("", doubled.GetPartOfPath(4));
}

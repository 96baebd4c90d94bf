/*
 * Pins down how Windows-style path strings are split into drive, directory, name and extension and
 * joined again, and how the neighbouring path, string and wildcard helpers treat their edge
 * inputs. Most rules sit in tables of input and expected result, run through one loop that prints
 * the input when a row fails. CFileSpec objects are built or filled through setters and then read
 * back, while the helpers are called as static functions. The existence checks work on real files
 * in a temporary directory.
 */
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace VEXA::KIV::GENERIC;

namespace {

// The full text is joined from the stored parts, so it shows their normalisation: "data\file.txt"
// comes back as "\data\file.txt" because a directory part gains a leading separator. Only the last
// dot starts the extension, so "file.tar.gz" gives "file.tar" and ".gz". A server counts as the
// drive only when something follows it; "\\server" alone splits into path "\\" and name "server".
TEST(FileSpec, SplitsAndNormalisesItsParts) {
    struct Case {
        const char* in;
        const char* drive;
        const char* path;
        const char* name;
        const char* ext;
        const char* full;
    } cases[] = {
        {"C:\\Data\\run1\\fid", "C:", "\\Data\\run1\\", "fid", "", "C:\\Data\\run1\\fid"},
        {"\\\\server\\share\\dir\\a.txt", "\\\\server", "\\share\\dir\\", "a", ".txt",
         "\\\\server\\share\\dir\\a.txt"},
        {"C:/data//run1/x.xml", "C:", "\\data\\run1\\", "x", ".xml", "C:\\data\\run1\\x.xml"},
        {"file.txt", "", "", "file", ".txt", "file.txt"},
        {"data\\file.txt", "", "\\data\\", "file", ".txt", "\\data\\file.txt"},
        {"\\\\server", "", "\\\\", "server", "", "\\\\server"},
        {"", "", "", "", "", ""},
        {"C:\\Data\\file.txt", "C:", "\\Data\\", "file", ".txt", "C:\\Data\\file.txt"},
        {"C:/Data//sub/file.tar.gz", "C:", "\\Data\\sub\\", "file.tar", ".gz",
         "C:\\Data\\sub\\file.tar.gz"},
        {"\\\\srv\\share\\dir\\f.txt", "\\\\srv", "\\share\\dir\\", "f", ".txt",
         "\\\\srv\\share\\dir\\f.txt"},
    };
    for (const auto& c : cases) {
        CFileSpec s(c.in);
        EXPECT_EQ(c.drive, s.GetDrive()) << c.in;
        EXPECT_EQ(c.path, s.GetPath()) << c.in;
        EXPECT_EQ(c.name, s.GetFilename()) << c.in;
        EXPECT_EQ(c.ext, s.GetExtension()) << c.in;
        EXPECT_EQ(c.full, s.GetFullSpec()) << c.in;
    }
    CFileSpec s("C:\\Data\\run1\\fid.x");
    // The directory part keeps its final backslash, so a name can be appended to it directly.
    EXPECT_EQ("C:\\Data\\run1\\", s.GetFullSpecNoFilename());
    EXPECT_EQ("fid.x", s.GetFilenameExtension());
}

TEST(FileSpec, DriveRules) {
    struct Case {
        const char* in;
        const char* stored;
    } cases[] = {
        {"C", "C:"},
        {"C:", "C:"},
        {"C:\\", "C:"},
        {"C//", "C:"},
        {"C: ", "C:"},
        {"C:// ", "C:"},
        {"C:/", "C:"},
        {"C/", "C:"},
        {"C/ ", "C:"},
        {"C:\\ ", "C:"},
        {"c:", "c:"},
        {"http:", "http:"},
        {"", ""},
        {"\\\\server\\", "\\\\server"},
        {"\\\\server", "\\\\server"},
    };
    for (const auto& c : cases) {
        CFileSpec s;
        s.SetDrive(c.in);
        EXPECT_EQ(c.stored, s.GetDrive()) << "'" << c.in << "'";
    }
    CFileSpec s;
    try {
        s.SetDrive("CD");
        FAIL() << "no throw";
    } catch (const CKivSuppException& e) {
        EXPECT_EQ(CKivSuppException::eInvalidDriveName, e.GetErrorCode());
        EXPECT_EQ("'CD' is not a valid drive name", e.GetErrorText());
    }
}

// A missing separator is added at both ends of a path and a leading blank is dropped. An empty
// path stays empty; otherwise a spec without a directory would turn into one at the root.
TEST(FileSpec, PathAndExtensionRules) {
    CFileSpec s;
    s.SetPath("data");
    EXPECT_EQ("\\data\\", s.GetPath());
    s.SetPath(" x/y");
    EXPECT_EQ("\\x\\y\\", s.GetPath());
    s.SetPath("");
    EXPECT_EQ("", s.GetPath());
    s.SetExtension("xml");
    EXPECT_EQ(".xml", s.GetExtension());
    s.SetExtension(".xml");
    EXPECT_EQ(".xml", s.GetExtension());
    // A lone dot gets a dot in front, whereas ".xml" keeps the one it has.
    s.SetExtension(".");
    EXPECT_EQ("..", s.GetExtension());
    s.SetExtension("");
    EXPECT_EQ("", s.GetExtension());
}

// The file is written as "fid" and asked for as "FID", so the lookup must ignore case even where
// the file system does not. A directory counts as existing too.
TEST(FileSpec, ExistsAsksTheFileSystem) {
    suite::test::TempDir dir;
    ASSERT_TRUE(platform::fs::WriteFile(dir / "fid", "x"));
    EXPECT_TRUE(CFileSpec(dir / "FID").Exists());
    EXPECT_TRUE(CFileSpec(dir.path()).Exists());
    EXPECT_FALSE(CFileSpec(dir / "acqus").Exists());
}

TEST(FileHelper, CanonicalizeAndUrls) {
    // Runs of slashes and of backslashes shrink differently: two leading slashes become one
    // backslash, while two leading backslashes stay, as a server name needs them. Inside a path,
    // four slashes give one backslash but three backslashes give two.
    EXPECT_EQ("\\host\\share", CFileHelper::Canonicalize("//host/share"));
    EXPECT_EQ("\\\\host\\share", CFileHelper::Canonicalize("\\\\host\\share"));
    EXPECT_EQ("a\\\\b", CFileHelper::Canonicalize("a\\\\\\b"));
    EXPECT_EQ("a\\b", CFileHelper::Canonicalize("a////b"));
    // The scheme is recognised in any letter case, and the "|" standing for the drive colon is
    // turned back. Other schemes are returned unchanged.
    EXPECT_EQ("C:\\x\\y.txt", CFileHelper::ConvertURLtoFilename("FILE://C|/x/y.txt"));
    EXPECT_EQ("http://x", CFileHelper::ConvertURLtoFilename("http://x"));
    // Just one separator is taken off, so a doubled one leaves a single one behind.
    EXPECT_EQ("C:\\a\\", CFileHelper::RemoveTrailingDirSeparator("C:\\a\\\\"));
    EXPECT_EQ("C:\\a", CFileHelper::RemoveTrailingDirSeparator("C:\\a/"));
    EXPECT_EQ("", CFileHelper::RemoveTrailingDirSeparator(""));
}

TEST(FileHelper, ExistenceTests) {
    suite::test::TempDir dir;
    ASSERT_TRUE(platform::fs::CreateDirectory(dir / "Sub"));
    ASSERT_TRUE(platform::fs::WriteFile(dir / "Sub/f.txt", "x"));
    EXPECT_TRUE(CFileHelper::CheckExists(dir / "sub/F.TXT"));
    EXPECT_TRUE(CFileHelper::CheckExists("file://" + dir.path() + "/Sub/f.txt"));
    EXPECT_FALSE(CFileHelper::CheckExists(dir / "none"));
    EXPECT_TRUE(CFileHelper::CheckDirectoryExists(dir / "sub\\"));
    // An existing file is not a directory, which is what sets this check apart from CheckExists.
    EXPECT_FALSE(CFileHelper::CheckDirectoryExists(dir / "Sub/f.txt"));
    EXPECT_FALSE(CFileHelper::CheckDirectoryExists(dir / "none"));
    EXPECT_TRUE(CFileHelper::CheckDirectoryExists("C:\\"));
}

TEST(StringHelper, SearchReplaceAndSuffixes) {
    EXPECT_EQ(4, CStringHelper::FindCI("the Analysis", "ANALYSIS"));
    EXPECT_EQ(-1, CStringHelper::FindCI("abc", "x"));
    EXPECT_EQ("X-b-X-c", CStringHelper::ReplaceCI("a-b-A-c", "a", "X"));
    EXPECT_EQ("aaa", CStringHelper::ReplaceCI("aaa", "b", "c"));
    // Matching goes on behind the replaced piece: "xxxx" holds "XX" twice, at 0 and 2, giving
    // "yy".
    EXPECT_EQ("yy", CStringHelper::ReplaceCI("xxxx", "XX", "y"));
    EXPECT_EQ("ab", CStringHelper::ReplaceCI("ab", "", "z")); // returns
    // Matches do not overlap, so "aaaa" counts "aa" at 0 and 2 but not at 1.
    EXPECT_EQ(2, CStringHelper::CountInstancesOf("aaaa", "aa"));
    EXPECT_EQ(2, CStringHelper::CountInstancesOf("aAaA", "aA"));
    EXPECT_EQ(0, CStringHelper::CountInstancesOf("AAAA", "aa")); // case-sensitive
    EXPECT_EQ(0, CStringHelper::CountInstancesOf("abc", ""));
    EXPECT_TRUE(CStringHelper::EqualNoCase("Fid", "FID"));
    EXPECT_TRUE(CStringHelper::EndsWith("Analysis.PKmethod", ".pkMETHOD"));
    // A suffix longer than the text is no match.
    EXPECT_FALSE(CStringHelper::EndsWith("od", ".pkmethod"));
    EXPECT_TRUE(CStringHelper::EndsWith("abc", ""));
    EXPECT_EQ("Analysis", CStringHelper::RemoveTrailing("Analysis.PKmethod", ".pkmethod"));
    // One suffix is removed per call: "a.x.x" becomes "a.x", not "a".
    EXPECT_EQ("a.x", CStringHelper::RemoveTrailing("a.x.x", ".X"));
    EXPECT_EQ("abc", CStringHelper::RemoveTrailing("abc", "d"));
    EXPECT_EQ("[0042]", CStringHelper::Format(42, "[%04d]"));
}

// Each step multiplies the hash so far by 33 and adds the next character: "AB" gives 65 * 33 + 66
// = 2211.
TEST(StringHelper, Hash) {
    EXPECT_EQ(0u, CStringHelper::Hash(""));
    EXPECT_EQ(65u, CStringHelper::Hash("A"));
    EXPECT_EQ(2211u, CStringHelper::Hash("AB"));
    // Bytes above 127 count as negative values.
    EXPECT_EQ(static_cast<uint32_t>(-60), CStringHelper::Hash("\xC4"));
    EXPECT_EQ(static_cast<uint32_t>(65u * 33u - 60u), CStringHelper::Hash("A\xC4"));
    EXPECT_EQ(CStringHelper::Hash("key"), HashKey("key"));
}

// A pattern has to cover the whole text, and letter case counts. A "]" placed first in a set and a
// "-" at either end of it stand for themselves. The reversed range "[c-a]" does not match "b" but
// does match "-", and a set without its closing bracket matches nothing here.
TEST(Wildcard, MatchingRules) {
    struct Case {
        const char* pattern;
        const char* text;
        bool fit;
    } cases[] = {
        {"*.xml", "a.XML", false}, {"*.xml", "a.xml", true},
        {"[a-c]?", "b1", true},    {"[!a-c]*", "abc", false},
        {"[!a-c]*", "xbc", true},  {"*", "", true},
        {"?", "", false},          {"", "", true},
        {"", "a", false},          {"*", "anything at all", true},
        {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbYcZ", false},
        {"*?", "a", true},         {"*?*?", "a", false},
        {"*a", "bbba", true},      {"*[0-9]", "run7", true},
        {"*[0-9]", "run", false},  {"[]]", "]", true},
        {"[!]]", "]", false},      {"[a-]", "-", true},
        {"[-a]", "-", true},       {"[c-a]", "b", false},
        {"[c-a]", "-", true},      {"*: ", "C: ", true},
        {"*:", "C", false},        {"*:\\", "C:\\", true},
        {".*?*", ".", false},      {".*?*", ".x", true},
        {"[abc", "a", false},      {"x[", "x", false},
        {"**a**", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fit, CWildcard::wildcardfit(c.pattern, c.text)) << c.pattern << " / " << c.text;
}

// Both pointers are passed by reference and moved. The pattern starts just behind the opening
// bracket; after a match it rests on the closing one and the text on the next character, where
// matching can go on.
TEST(Wildcard, SetMovesTheCursors) {
    const char* pattern = "a-c]rest";
    const char* text = "bx";
    EXPECT_TRUE(CWildcard::set(pattern, text));
    EXPECT_EQ(']', *pattern);
    EXPECT_EQ('x', *text);
}

} // namespace

/*
 * Checks how CFileSpec and CFileHelper take path texts apart, join them and turn them into
 * backslash form. The first half works on strings alone, mostly through tables of input and
 * expected text. The second half resolves the FS_ builtins: program, temporary and user folders,
 * which depend on the running process, environment variables and the registry. Those tests
 * redirect the variables to a temporary directory before building a CFileSpec, because the lookup
 * happens at that point.
 */
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace VEXA::KIV::GENERIC;
using suite::test::ScopedEnv;
using suite::test::TempDir;

namespace {

// The splits themselves are in FileSpecTest's table.
TEST(FilePath, SpecMembersOfThisLibrary) {
    CFileSpec s("C:\\Data\\file.tar.gz");
    // Only the last extension is dropped, so ".tar" stays part of the name.
    EXPECT_EQ("C:\\Data\\file.tar", s.GetFullSpecNoExtension());
    // Only "run.xml" is taken from the text; its drive and folders are ignored and those of the
    // spec stay.
    s.SetFilenameExtension("D:\\elsewhere\\run.xml");
    EXPECT_EQ("C:\\Data\\run.xml", s.GetFullSpec());
    // The folders are added behind the existing path and in front of the file name, with slashes
    // turned into backslashes.
    s.AddPath("sub/deeper");
    EXPECT_EQ("C:\\Data\\sub\\deeper\\run.xml", s.GetFullSpec());
    try {
        CFileSpec bad("CD:x");
        (void)bad;
    } catch (...) {
        FAIL() << "a two-letter text ending in ':' is a drive";
    }
}

TEST(FilePath, SetDriveRulesAndTheInvalidDrive) {
    // Trailing separators and blanks are cut off, and a single letter gets its colon. A longer
    // name must bring the colon itself: "CD:" is stored, while "CD" raises code 9 below.
    struct Case {
        const char* in;
        const char* stored;
    } cases[] = {{"C", "C:"},   {"C:\\", "C:"},  {"C:/", "C:"},
                 {"C//", "C:"}, {"C:\\ ", "C:"}, {"CD:", "CD:"}};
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
        EXPECT_EQ(9, e.GetErrorCode());
        EXPECT_EQ("'CD' is not a valid drive name", e.GetErrorText());
    }
}

TEST(FilePath, PathTexts) {
    // The two leading separators mark a network path and must survive, while later runs shrink to
    // one.
    EXPECT_EQ("\\\\srv\\share\\dir", CFileHelper::Canonicalize("\\\\srv//share///dir"));
    // Just one separator is taken off per call, so of two at the end one remains.
    EXPECT_EQ("C:\\x\\", CFileHelper::RemoveTrailingDirSeparator("C:\\x\\\\"));

    // One separator ends up at the joint whether the folder, the name or neither brings it. At
    // most one is dropped from the name, so "\\y" still leaves two, and an empty folder leaves the
    // name as it is.
    struct Concat {
        const char* folder;
        const char* name;
        const char* joined;
    } concats[] = {
        {"C:\\x", "\\y", "C:\\x\\y"}, {"C:\\x\\", "y", "C:\\x\\y"},
        {"", "\\y", "\\y"},           {"C:/x/", "/y", "C:/x/y"},
        {"C:\\x", "y", "C:\\x\\y"},   {"C:\\x", "\\\\y", "C:\\x\\\\y"},
    };
    for (const auto& c : concats)
        EXPECT_EQ(c.joined, CFileHelper::ConcatFilenameParts(c.folder, c.name))
            << c.folder << " + " << c.name;

    // The folder must match a whole level, without regard to case, so "Projectsx" does not count,
    // nor does the file name at the end. The result is in lower case and has no trailing
    // separator.
    struct Part {
        const char* path;
        const char* folder;
        const char* part;
    } parts[] = {
        {"C:\\Data\\Projects\\Alpha\\f.txt", "Projects", "c:\\data\\projects"},
        {"C:\\Data\\Projects\\Alpha\\f.txt", "\\PROJECTS\\", "c:\\data\\projects"},
        {"C:\\Data\\Projects\\Alpha\\f.txt", "f.txt", ""},
        {"C:\\a\\bin\\x\\bin\\y", "bin", "c:\\a\\bin\\x\\bin"}, // the last occurrence
        {"C:\\Data\\Projectsx\\f.txt", "Projects", ""},
    };
    for (const auto& c : parts)
        EXPECT_EQ(c.part, CFileHelper::GetPartOfPathEndingWith(c.path, c.folder))
            << c.path << " / " << c.folder;

    struct Url {
        const char* url;
        const char* file;
    } urls[] = {
        {"FILE:///C|/dir/a.txt", "C:\\dir\\a.txt"},
        {"file://C|/dir/a.txt", "C:\\dir\\a.txt"},
        {"file:///data/a.txt", "\\data\\a.txt"},
        {"file:///\\C:/x", "\\\\C:\\x"}, // only one "\" directly before the drive is dropped
        {"http://x/y", "http://x/y"},
        {"file:/", "file:/"},
    };
    for (const auto& c : urls)
        EXPECT_EQ(c.file, CFileHelper::ConvertURLtoFilename(c.url)) << c.url;
}

std::string ExecutablePath() {
    char buffer[4096];
    // readlink does not end the text with a zero, so the string is built from the returned length.
    // A failure gives an empty string, which the caller asserts against.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string WindowsForm(std::string native) {
    // The expected native paths need this because CFileSpec gives its parts with backslashes. The
    // argument is a copy, so it can be changed in place.
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return native;
}

TEST(FilePath, BuiltinsOfTheProgramAndTemporaryFiles) {
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(WindowsForm(exe), CFileSpec(FS_EXECUTABLE).GetFullSpec());
    const CFileSpec folder(FS_EXECUTABLE_DIR);
    // The +1 keeps the final separator, which makes the last level a folder and not a file name.
    EXPECT_EQ(WindowsForm(exe.substr(0, exe.rfind('/') + 1)), folder.GetFullSpec());
    EXPECT_EQ("", folder.GetFilenameExtension());

    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path());
    EXPECT_EQ(WindowsForm(tmp.path() + "/"), CFileSpec(FS_TEMP_DIR).GetFullSpec());
    // Building the spec creates the file on disk, which is how the second one gets a different
    // name. Each use therefore leaves a file behind in the temporary folder.
    const CFileSpec file1(FS_TEMP_FILE), file2(FS_TEMP_FILE);
    EXPECT_EQ(WindowsForm(tmp.path() + "/"), file1.GetFullSpecNoFilename());
    EXPECT_EQ('~', file1.GetFilename()[0]);
    EXPECT_EQ(".tmp", file1.GetExtension());
    EXPECT_NE(file1.GetFullSpec(), file2.GetFullSpec());
    EXPECT_TRUE(platform::fs::IsFile(file1.GetFullSpec()));
    EXPECT_TRUE(platform::fs::IsFile(file2.GetFullSpec()));

    // No counterpart, or an unknown value: the parts stay as they were.
    for (int builtin : {3, 4, 0, 9}) {
        CFileSpec s("C:\\keep\\me.txt");
        s.SetFullSpec(static_cast<FS_BUILTINS>(builtin));
        EXPECT_EQ("C:\\keep\\me.txt", s.GetFullSpec()) << builtin;
    }
    ScopedEnv noTmp("TMPDIR", tmp / "missing");
    CFileSpec s("C:\\keep\\me.txt");
    // The file cannot be created in a missing folder; the spec then keeps its old parts and raises
    // nothing, so callers have to look at the result.
    s.SetFullSpec(FS_TEMP_FILE);
    EXPECT_EQ("C:\\keep\\me.txt", s.GetFullSpec());
}

TEST(FilePath, UserShellFolders) {
    TempDir dir;
    // The three variables keep the test away from the real settings of the user who runs it.
    ScopedEnv registry("KORVANE_REGISTRY_DIR", dir / "hives");
    ScopedEnv home("HOME", dir.path());
    ScopedEnv config("XDG_CONFIG_HOME", dir / "config");

    // Nothing stored and no XDG list: the desktop is $HOME/Desktop; favourites stay.
    EXPECT_EQ(WindowsForm(dir.path() + "/Desktop/"), CFileSpec(FS_DESKTOP).GetFullSpec());
    // Favourites have no fallback outside the registry, so a new spec stays empty.
    EXPECT_EQ("", CFileSpec(FS_FAVORITES).GetFullSpec());

    ASSERT_TRUE(platform::fs::CreateDirectories(dir / "config"));
    ASSERT_TRUE(platform::fs::WriteFile(dir / "config/user-dirs.dirs",
                                        "# written by xdg-user-dirs-update\n"
                                        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    // The list is read again for each spec, so the new entry counts at once, with $HOME replaced.
    EXPECT_EQ(WindowsForm(dir.path() + "/Schreibtisch/"), CFileSpec(FS_DESKTOP).GetFullSpec());

    namespace reg = platform::registry;
    reg::HKEY key = nullptr;
    // A stored registry value takes precedence over the XDG list, which is still in place.
    ASSERT_EQ(
        0, reg::CreateKey(reg::HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          "", 0, reg::KEY_ALL_ACCESS, &key, nullptr));
    const char desktop[] = "D:\\Users\\ann\\Desktop";
    const char favourites[] = "D:\\Users\\ann\\Favorites\\";
    // sizeof includes the closing zero, which belongs to the data of a REG_SZ value.
    reg::SetValue(key, "Desktop", reg::REG_SZ, reinterpret_cast<const uint8_t*>(desktop),
                  sizeof desktop);
    reg::SetValue(key, "Favorites", reg::REG_SZ, reinterpret_cast<const uint8_t*>(favourites),
                  sizeof favourites);
    reg::CloseKey(key);
    const CFileSpec d(FS_DESKTOP);
    EXPECT_EQ("D:", d.GetDrive());
    // The stored text has no trailing backslash, so one is added; otherwise "Desktop" would be
    // split off as a file name. The favourites end in one already and do not get a second.
    EXPECT_EQ("\\Users\\ann\\Desktop\\", d.GetPath());
    EXPECT_EQ("", d.GetFilename());
    EXPECT_EQ("D:\\Users\\ann\\Favorites\\", CFileSpec(FS_FAVORITES).GetFullSpec());
}

TEST(FilePath, FullPathRelativeToAFolderOfTheProgram) {
    const CFileSpec program(FS_EXECUTABLE_DIR);
    std::string path = program.GetPath(); // "\...\parent\last\"
    // Without this the search would find the closing backslash and give an empty name: "\a\b\" has
    // to become "\a\b" to yield "b".
    path.pop_back();
    const std::string last = path.substr(path.rfind('\\') + 1);
    // The part found in the program's path comes back in lower case, while the added folder and
    // file name keep theirs.
    const std::string lower = CStringHelper::ToLower(program.GetFullSpecNoFilename());
    EXPECT_EQ(lower + "Data\\x.txt",
              CFileHelper::GetFullPathForRelativeTo("x.txt", last, "\\Data"));
    // A folder that is not part of the program's path gives an empty text, not an exception.
    EXPECT_EQ("", CFileHelper::GetFullPathForRelativeTo("x.txt", "no-such-folder-name", "Data"));
}

} // namespace

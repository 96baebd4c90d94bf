/*
 * Checks the file helper against real files in a temp folder: path status, spelling as on disk,
 * folder creation, search and container type. Windows-style paths built by Win go into the helper,
 * while native calls set up pipes, links and permissions. The fixture gives each test its own
 * folder and switches error throwing off around it, so that a listing error can be read from the
 * handler's stored return code. Several tests ask for paths in another case than on disk, because
 * lookup must ignore case.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

// The layer works on Windows paths: "C:\tmp\suite-test-x\..." for a native temp folder.
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

class FileHelperTest : public ::testing::Test {
protected:
    void SetUp() override { CSORVErrorHandler::SetErrorThrow(false); }
    void TearDown() override { CSORVErrorHandler::SetErrorThrow(false); }

    std::string Root() const { return Win(dir.path()); }
    void Touch(const std::string& relative) {
        ASSERT_TRUE(fs::WriteFile(Root() + "\\" + relative, "x")) << relative;
    }
    void Mkdir(const std::string& relative) {
        ASSERT_TRUE(fs::CreateDirectories(Root() + "\\" + relative)) << relative;
    }

    suite::test::TempDir dir;
};

TEST_F(FileHelperTest, CheckAnswersLikeStat) {
    Mkdir("Folder");
    Touch("Folder\\File.txt");
    EXPECT_EQ(CFileHelper::eFDS_DIRECTORY, CFileHelper::Check(Root() + "\\folder"));
    EXPECT_EQ(CFileHelper::eFDS_DIRECTORY, CFileHelper::Check(Root() + "\\folder\\"));
    EXPECT_EQ(CFileHelper::eFDS_FILE, CFileHelper::Check(Root() + "\\FOLDER\\file.TXT"));
    EXPECT_EQ(CFileHelper::eFDS_NOT_EXIST, CFileHelper::Check(Root() + "\\missing"));
    // A path that goes on below a file counts as missing, not as a file or an error.
    EXPECT_EQ(CFileHelper::eFDS_NOT_EXIST, CFileHelper::Check(Root() + "\\folder\\file.txt\\x"));
    EXPECT_EQ(CFileHelper::eFDS_NOT_EXIST, CFileHelper::Check("\\\\host\\share\\x"));
}

// Messages name files as the person finds them: every existing component in its case on disk,
// the rest, the drive and the separators as given; a file exception answers the same.
TEST_F(FileHelperTest, AsOnDiskSpellsExistingComponentsAsTheyStand) {
    Mkdir("Run\\1\\pdata\\1");
    Touch("Run\\1\\pdata\\1\\1r");
    // In the third row "1R" keeps its case though a "1r" exists elsewhere: after the missing "2"
    // there is nothing on disk to compare with.
    const struct {
        std::string asked, named;
    } cases[] = {
        {Root() + "\\RUN\\1\\PDATA\\1\\1R", Root() + "\\Run\\1\\pdata\\1\\1r"},
        {Root() + "/run/1/PDATA\\1\\1R", Root() + "/Run/1/pdata\\1\\1r"},
        {Root() + "\\run\\1\\PDATA\\2\\1R", Root() + "\\Run\\1\\pdata\\2\\1R"}, // "2" is missing
        {Root() + "\\GONE\\1\\FID", Root() + "\\GONE\\1\\FID"},
        {Root() + "\\run\\\\1\\pdata\\", Root() + "\\Run\\\\1\\pdata\\"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.named, CFileHelper::AsOnDisk(c.asked)) << c.asked;
    const CFileReadException fault(eFAULT_FILE_OPEN, "x", 1, Root() + "\\RUN\\1\\PDATA\\1\\1R",
                                   true, "short");
    EXPECT_EQ(Root() + "\\Run\\1\\pdata\\1\\1r", fault.GetFileName());
}

TEST_F(FileHelperTest, CheckRaisesFault130ForWhatIsNeitherFolderNorFile) {
    // A pipe is neither; a link that points at itself cannot be examined at all.
    ASSERT_EQ(0, mkfifo((dir / "pipe").c_str(), 0600));
    ASSERT_EQ(0, symlink((dir / "loop").c_str(), (dir / "loop").c_str()));
    for (const char* name : {"pipe", "loop"}) {
        const std::string path = Root() + "\\" + name;
        // Error throwing is off here, yet Check must throw; FAIL ends the test if it returns
        // instead.
        try {
            CFileHelper::Check(path);
            FAIL() << name << " did not raise";
        } catch (const CSORVFileException& e) {
            EXPECT_EQ(eFAULT_FILE_STATUS, e.GetID());
            EXPECT_STREQ("could not get file status", e.what());
            EXPECT_EQ(path, e.GetFileName());
            // The test pins the source name and the line number the exception carries, so changing
            // either in the helper means changing it here.
            EXPECT_EQ("SORV/SORVHelper/StdFileHelper", e.GetExcepSourceFileName());
            EXPECT_EQ(73, e.GetExcepSourceLine());
        }
    }
}

TEST_F(FileHelperTest, CreateDirectoryMakesEveryMissingLevel) {
    Mkdir("a");
    // The trailing "\" must not count as one more level: b and c are made, a is there already.
    EXPECT_TRUE(CFileHelper::CreateDirectoryA(Root() + "\\a\\b\\c\\"));
    EXPECT_TRUE(fs::IsDirectory(dir / "a/b"));
    EXPECT_TRUE(fs::IsDirectory(dir / "a/b/c"));
    // One level below an existing folder.
    EXPECT_TRUE(CFileHelper::CreateDirectoryA(Root() + "\\a\\d"));
    EXPECT_TRUE(fs::IsDirectory(dir / "a/d"));
}

TEST_F(FileHelperTest, CreateDirectoryRefusesWhatExistsOrCannotBeMade) {
    Mkdir("a");
    Touch("file");
    EXPECT_FALSE(CFileHelper::CreateDirectoryA(Root() + "\\a"));
    EXPECT_FALSE(CFileHelper::CreateDirectoryA(Root() + "\\A\\"));
    EXPECT_FALSE(CFileHelper::CreateDirectoryA(Root() + "\\file"));
    // A file in the way of a level below it.
    EXPECT_FALSE(CFileHelper::CreateDirectoryA(Root() + "\\file\\sub\\deeper"));
    EXPECT_FALSE(fs::Exists(dir / "file/sub"));
    // No "\" to walk up from.
    EXPECT_FALSE(CFileHelper::CreateDirectoryA("relative-without-separator"));
}

TEST_F(FileHelperTest, HasFileSearchesTheWholeTreeIgnoringCase) {
    Mkdir("exp\\1\\pdata");
    Touch("exp\\1\\Fid");
    Touch("top.TXT");

    // The folder argument is input and output: a match directly in it replaces it by the match's
    // path, so it is set anew before the next search.
    std::string folder = Root();
    EXPECT_TRUE(CFileHelper::HasFile(folder, "fid"));
    EXPECT_EQ(Root(), folder) << "a match below the folder leaves the argument";

    folder = Root() + "\\exp\\1";
    EXPECT_TRUE(CFileHelper::HasFile(folder, "FID"));
    EXPECT_EQ(Root() + "\\exp\\1\\Fid", folder) << "the entry's full path, its own case";

    folder = Root() + "\\";
    EXPECT_TRUE(CFileHelper::HasFile(folder, "top.txt"));
    EXPECT_EQ(Root() + "\\top.TXT", folder);

    folder = Root();
    EXPECT_FALSE(CFileHelper::HasFile(folder, "ser"));
    EXPECT_EQ(Root(), folder);
    folder = Root() + "\\missing";
    EXPECT_FALSE(CFileHelper::HasFile(folder, "fid"));
}

TEST_F(FileHelperTest, HasFileEndsOnLinkLoops) {
    Mkdir("a");
    // Both links lead back to a, so a walk that followed them would have twice as many paths at
    // each level, 1024 after ten. The search must recognise folders it has been in or leave links
    // alone.
    ASSERT_EQ(0, symlink((dir / "a").c_str(), (dir / "a/up1").c_str()));
    ASSERT_EQ(0, symlink((dir / "a").c_str(), (dir / "a/up2").c_str()));
    std::string folder = Root();
    EXPECT_FALSE(CFileHelper::HasFile(folder, "fid"));
}

TEST_F(FileHelperTest, GetFileTypeRecognisesTheMarkerFiles) {
    // BAF goes before YEP and YEP before YOMBA, wherever the files lie: in the last row the YEP
    // marker is at the top and the BAF one deeper, and BAF still wins. A search that stopped at
    // the first marker would fail there.
    struct Case {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        eCONTAINER_TYPE kind;
    } cases[] = {
        {{}, {}, eCT_NONE},
        {{"sample\\1"}, {"sample\\1\\fid"}, eCT_YOMBA},
        {{"sample\\1"}, {"sample\\1\\FiD"}, eCT_YOMBA},
        {{}, {"FID"}, eCT_YOMBA},
        {{"sample\\fid"}, {}, eCT_NONE}, // a folder named fid is no file
        {{"1"}, {"1\\fid.bak", "1\\ser"}, eCT_NONE},
        {{"x\\y"}, {"x\\y\\analysis.yep"}, eCT_YEP},
        {{"x\\y", "1"}, {"x\\y\\Analysis.baf", "1\\fid"}, eCT_BAF}, // BAF wins anywhere
        {{"1"}, {"1\\fid", "ANALYSIS.YEP"}, eCT_YEP},
        {{"1"}, {"ANALYSIS.YEP", "1\\ANALYSIS.BAF"}, eCT_BAF},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh folder for each row keeps the markers of one row out of the next.
        suite::test::TempDir caseDir;
        const std::string root = Win(caseDir.path());
        for (const auto& f : c.folders)
            ASSERT_TRUE(fs::CreateDirectories(root + "\\" + f));
        for (const auto& f : c.files)
            ASSERT_TRUE(fs::WriteFile(root + "\\" + f, "x"));
        EXPECT_EQ(c.kind, CFileHelper::GetFileType(root)) << "case " << n;
        ++n;
    }
    // A file, or nothing at all, is no container.
    Touch("plain");
    EXPECT_EQ(eCT_NONE, CFileHelper::GetFileType(Root() + "\\plain"));
    EXPECT_EQ(eCT_NONE, CFileHelper::GetFileType(Root() + "\\nothing"));
}

TEST_F(FileHelperTest, AnUnreadableFolderIsReportedAsFault97) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    Mkdir("locked\\1");
    Touch("locked\\1\\fid");
    ASSERT_EQ(0, chmod((dir / "locked").c_str(), 0));
    std::string folder = Root() + "\\locked";
    // An error left from before would otherwise be taken for this one.
    CSORVErrorHandler::ClearReturnCode();
    EXPECT_FALSE(CFileHelper::HasFile(folder, "fid"));
    EXPECT_EQ(CFileHelper::eFDS_ACCESS_DENIED, CFileHelper::Check(Root() + "\\locked\\1"));
    // Access comes back before the assertions that can end the test, so the folder is not left
    // locked.
    chmod((dir / "locked").c_str(), 0700);
    auto error = CSORVErrorHandler::GetReturnCode().GetError();
    // file points into the object that error holds, so error has to stay in scope; a different
    // error type gives null and stops at the next line.
    const auto* file = dynamic_cast<const CSORVFileException*>(error.get());
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(eFAULT_FILE_LISTING, file->GetID());
    // The error names the search pattern, not the folder, and the Check call after the search has
    // not replaced it.
    EXPECT_EQ(Root() + "\\locked\\*.*", file->GetFileName());
    EXPECT_EQ(222, file->GetExcepSourceLine());
}

} // namespace

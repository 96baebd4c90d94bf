/*
 * Checks how reference mass lists are located, parsed and named by running CReferenceMassList
 * against real files in a temporary directory. The fixture redirects the registry and the data
 * folder into that directory and stores a relative list folder, so a lookup goes from the registry
 * value through the data folder to a .ref file. Tests put their lists there first and then call
 * the class. Output vectors are often filled beforehand, which tells replacing, clearing,
 * appending and leaving alone apart.
 */
#include "app/support/ReferenceMassList.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivGeneric/KivException.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using VEXA::KIV::GENERIC::CKivSuppException;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::QVSUPPORT::CReferenceMassList;
using Calibrants = std::vector<CReferenceMassList::CCalibrantInfo>;

// Members are initialized in declaration order, so dir has to stay first: the two environment
// overrides and folder are built from it.
class ReferenceMassListTest : public ::testing::Test {
protected:
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    const std::string folder = dir / "data/korvane-lumetrik/RefLists";

    void SetUp() override {
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                        VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION,
                                        "ReferenceMassLists", "RefLists");
        ASSERT_TRUE(platform::fs::CreateDirectories(folder));
    }
    // The name carries its own extension and may contain a subfolder, which the test creates
    // beforehand. A failed ASSERT leaves just this helper, and the calling test goes on.
    void List(const std::string& name, const std::string& text) {
        ASSERT_TRUE(platform::fs::WriteTextFile(folder + "/" + name, text));
    }
};

TEST_F(ReferenceMassListTest, ReadsValidLinesInFileOrder) {
    // Three of the nine lines count: a line needs a name and a mass above zero. Leading blanks are
    // skipped, tab or space separates the two, and text after the mass is ignored.
    List("peptides.ref", "Angiotensin\t1046.5418\n"
                         "# calibrants of the standard\n"
                         "\n"
                         "   Substance_P 1347.7354 monoisotopic [M+H]+\n"
                         "NameAlone\n"
                         "Zero 0\n"
                         "Negative\t-5\n"
                         "Word abc\n"
                         "\t ACTH_18-39 2465.1989\n");
    // The data folder keeps its forward slashes, while the parts joined to it get backslashes.
    EXPECT_EQ(CReferenceMassList::GetRefMassListFullName("peptides"),
              dir / "data/korvane-lumetrik\\RefLists\\peptides.ref");
    // The stale entry must be gone afterwards, since a read replaces the content instead of
    // appending.
    Calibrants calibrants{{"stale", 1.0}};
    ASSERT_TRUE(CReferenceMassList::GetReferenceMassListContent("peptides", calibrants));
    ASSERT_EQ(calibrants.size(), 3u);
    EXPECT_EQ(calibrants[0].GetName(), "Angiotensin");
    EXPECT_DOUBLE_EQ(calibrants[0].GetMass(), 1046.5418);
    EXPECT_EQ(calibrants[1].GetName(), "Substance_P");
    EXPECT_DOUBLE_EQ(calibrants[1].GetMass(), 1347.7354);
    EXPECT_EQ(calibrants[2].GetName(), "ACTH_18-39");
    EXPECT_DOUBLE_EQ(calibrants[2].GetMass(), 2465.1989);
}

TEST_F(ReferenceMassListTest, ListWithoutValidLinesAndPseudoEntries) {
    List("empty.ref", "# nothing here\nOnlyName\nZero 0.0\n");
    Calibrants calibrants{{"kept", 2.0}};
    // A list without a valid line answers false and still clears the vector.
    EXPECT_FALSE(CReferenceMassList::GetReferenceMassListContent("empty", calibrants));
    EXPECT_TRUE(calibrants.empty());

    calibrants = {{"kept", 2.0}};
    // Pseudo entries stand for no file: they answer true and leave the vector alone. Their names
    // match in either case, but the angle brackets are required.
    for (const char* name : {"<NOT SET>", "<not available>"}) {
        EXPECT_TRUE(CReferenceMassList::IsSelectionDefaultEntry(name));
        EXPECT_TRUE(CReferenceMassList::GetReferenceMassListContent(name, calibrants));
        ASSERT_EQ(calibrants.size(), 1u);
        EXPECT_EQ(calibrants[0].GetName(), "kept");
    }
    EXPECT_FALSE(CReferenceMassList::IsSelectionDefaultEntry("not set"));
}

TEST_F(ReferenceMassListTest, NamesOfTheFolderThenThePseudoEntries) {
    List("b.ref", "B 1\n");
    List("A.REF", "A 1\n");
    List("c.ref", "C 1\n");
    List("notes.txt", "x");
    // A folder with the right extension and a file with another one must both stay out of the
    // result.
    ASSERT_TRUE(platform::fs::CreateDirectories(folder + "/folder.ref"));
    std::vector<std::string> names{"first"};
    CReferenceMassList::GetReferenceMassListNames(names);
    const std::vector<std::string> once{"A", "b", "c", "<not set>", "<not available>"};
    std::vector<std::string> expected{"first"};
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(names, expected);
    // Names are appended without a check for duplicates, so a second call adds the same five
    // again.
    CReferenceMassList::GetReferenceMassListNames(names);
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(names, expected);
}

TEST_F(ReferenceMassListTest, NamesThatLeaveTheFolderAndMissingListsThrow) {
    // A list beside the folder that a crafted name would reach.
    ASSERT_TRUE(
        platform::fs::WriteTextFile(dir / "data/korvane-lumetrik/secret.ref", "Secret 100\n"));
    ASSERT_TRUE(platform::fs::CreateDirectories(folder + "/sub"));
    List("sub/inner.ref", "Inner 100\n");
    // The first four names point at lists that exist, so their exception comes from the name and
    // not from a missing file.
    for (const char* name :
         {"..\\secret", "../secret", "sub\\inner", "sub/inner", "..", "a..b", ""}) {
        Calibrants calibrants;
        EXPECT_THROW(CReferenceMassList::GetReferenceMassListContent(name, calibrants),
                     CKivSuppException)
            << name;
        EXPECT_TRUE(calibrants.empty()) << name;
    }
    Calibrants calibrants;
    try {
        CReferenceMassList::GetReferenceMassListContent("missing", calibrants);
        // Without this line the test would pass when nothing is thrown.
        ADD_FAILURE() << "no exception";
    } catch (const CKivSuppException& e) {
        EXPECT_EQ(e.GetErrorCode(), CKivSuppException::eFileDoesNotExist);
    }
}

TEST_F(ReferenceMassListTest, TextsOfTheUserInterface) {
    EXPECT_EQ(CReferenceMassList::GetDefaultName(), "<not set>");
    EXPECT_EQ(CReferenceMassList::GetNotAvailableSelection(), "<not available>");
    EXPECT_EQ(CReferenceMassList::GetRefMassListFileExtension(), "ref");
    // Labels and patterns alternate between bars, and the double bar ends the list, as MFC file
    // dialogs expect.
    EXPECT_EQ(CReferenceMassList::GetRefMassListFileFilter(),
              "Reference Mass Lists (*.ref)|*.ref|All Files (*.*)|*.*||");
    EXPECT_EQ(CReferenceMassList::GetRefMassListDlgTitle(), "Edit Reference Mass List");
    EXPECT_EQ(CReferenceMassList::GetEmptyListErrorText(),
              "You have chosen a reference mass list which contains no valid entry.");
}

} // namespace

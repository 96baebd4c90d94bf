/*
 * Checks how a mass control list is read from XML: the order and values of its entries, where a
 * bare file name is looked up, and what comes back for input that cannot be used. Each test writes
 * its files to a temporary folder, reads them through FromFile and compares the result. Unusable
 * files give an empty pointer, while a peak with missing attributes throws.
 */
#include "analysis/AnalysisCore/MassControlListFile.h"

#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

// Values go in as raw text without escaping, so a test can pass spellings such as "1" for a truth
// value.
std::string Peak(const char* mz, const char* tol, const char* bg, const char* cal, const char* lock,
                 const char* label) {
    return std::string("<peak m_z=\"") + mz + "\" tolerance=\"" + tol + "\" background=\"" + bg +
           "\" calibrant=\"" + cal + "\" lock=\"" + lock + "\" label=\"" + label + "\"/>";
}

// A getter that leaves its argument alone shows up as -1, true or "unset" instead of passing for a
// zero, false or empty value.
struct Entry {
    double mass = -1, tolerance = -1;
    bool background = true, calibrant = true, lock = true;
    std::string label = "unset";
};

Entry Read(const CPELTPtr<VEXA::PELT::IMassControlEntry>& e) {
    Entry out;
    e->GetMass(out.mass);
    e->GetTolerance(out.tolerance);
    e->GetBackgroundFlag(out.background);
    e->GetCalibrantFlag(out.calibrant);
    e->GetLockFlag(out.lock);
    e->GetLabel(out.label);
    return out;
}

class MassControlListFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& body) {
        const std::string path = dir / name;
        EXPECT_TRUE(platform::fs::WriteFile(path, "<?xml version=\"1.0\"?>\n" + body));
        return path;
    }
    suite::test::TempDir dir;
    // Needs the path of dir, so it must stay declared after it.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir.path()};
};

} // namespace

TEST_F(MassControlListFileTest, EntriesReadInFileOrderWithTheStreamRules) {
    const std::string path = Write(
        "lock.mcl", "<peak_list>" + Peak("500", "50", "true", "false", "false", "TWO WORDS") +
                        Peak("500", "50", "1", "false", "false", "x") +
                        Peak("1046.54", "20.5", "false", "true", "true", "angio") + "</peak_list>");
    CPELTPtr<IMassControlList> list = CReadMassControlList::FromFile(path);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetName(), "lock.mcl");
    ASSERT_EQ(list->GetSize(), 3);
    const Entry first = Read(list->GetItem(0));
    EXPECT_EQ(first.mass, 500.0);
    EXPECT_EQ(first.tolerance, 50.0);
    EXPECT_TRUE(first.background);
    EXPECT_FALSE(first.calibrant);
    EXPECT_FALSE(first.lock);
    // The label is read like a stream word and stops at the blank, so "TWO WORDS" gives "TWO".
    EXPECT_EQ(first.label, "TWO");
    // A truth value as a digit ends the element: what came before stays, the rest starts over.
    const Entry second = Read(list->GetItem(1));
    EXPECT_EQ(second.mass, 500.0);
    EXPECT_EQ(second.tolerance, 50.0);
    // False is the value of a fresh entry here, not a reading of "1"; the label "x" after the
    // digit is lost too.
    EXPECT_FALSE(second.background);
    EXPECT_EQ(second.label, "");
    const Entry third = Read(list->GetItem(2));
    EXPECT_EQ(third.mass, 1046.54);
    EXPECT_TRUE(third.calibrant);
    EXPECT_TRUE(third.lock);
    EXPECT_EQ(third.label, "angio");
}

TEST_F(MassControlListFileTest, BareNamesComeFromTheListFolderAndBadFilesGiveNothing) {
    const std::string folder = dir / "lists";
    ASSERT_TRUE(platform::fs::CreateDirectory(folder));
    // Must be stored before the read below, which passes a file name without a folder.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC,
                                    "MassControlLists", folder);
    ASSERT_TRUE(platform::fs::WriteFile(folder + "/empty.MCL", "<peak_list/>"));
    CPELTPtr<IMassControlList> list = CReadMassControlList::FromFile("empty.MCL");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetName(), "empty.MCL");
    // A list without peaks is still a list, unlike the empty pointers below.
    EXPECT_EQ(list->GetSize(), 0);

    EXPECT_FALSE(CReadMassControlList::FromFile(dir / "missing.mcl"));
    EXPECT_FALSE(CReadMassControlList::FromFile(Write("bad.mcl", "<peak_list><peak></peak_list>")));
    EXPECT_FALSE(CReadMassControlList::FromFile(Write("other.mcl", "<masses/>")));
    // Mass and tolerance are given, but the three flags and the label are absent.
    const std::string incomplete =
        Write("short.mcl", "<peak_list><peak m_z=\"1\" tolerance=\"2\"/></peak_list>");
    try {
        CReadMassControlList::FromFile(incomplete);
        FAIL() << "a peak without all its attributes was read";
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC82000B3u);
        EXPECT_EQ(e.GetMessage1(), incomplete);
    }
}

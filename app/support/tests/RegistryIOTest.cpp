/*
 * Pins down the registry keys, defaults and fallbacks behind the application's settings, with
 * registry and data folder redirected into a temporary directory. Tests write raw values through
 * CRegistryHelper and read them through CRegistryIO or CQVSupportRegistryIO, or the other way
 * round, so that both the key and the resulting value are checked. Depending on the setting, a
 * read goes from a per-user value to a machine-wide one to a built-in default, and some reads
 * create the missing value. Values stay in place within a test, so the order of its writes and
 * reads matters.
 */
#include "app/support/RegistryIO.h"
#include "app/support/PathHelpers.h"

#include "foundation/KivGeneric/KivException.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::QVSUPPORT::CQVSupportRegistryIO;
using H = CRegistryHelper;

// As the overrides and appData are built from dir, it must remain the first member.
class RegistryIOTest : public ::testing::Test {
protected:
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    const std::string appData = dir / "data/korvane-lumetrik";

    // Once this value is set it takes precedence over the folder derived from the environment.
    static void MachineAppData(const std::string& folder) {
        H::SetStringValue(H::eLocalMachine, VEXA::QVSUPPORT::SUBKEY_HKLMLOCATIONS, "AppData",
                          folder);
    }
    // Probes with two sentinels, since a value may be text or a number: it exists if either read
    // gives something else than its fallback. The final false keeps the probe from creating the
    // value; otherwise a folder getter called afterwards would pick up the sentinel as its path.
    static bool Exists(H::regtype root, const std::string& key, const std::string& value) {
        return H::GetStringValue(root, key, value, "<none>", false) != "<none>" ||
               H::GetNumValue(root, key, value, 0xFEEDu, false) != 0xFEEDu;
    }
};

// A path counts as relative unless it starts with a drive, a double backslash or a slash. A single
// leading backslash is still relative, and a bare drive such as "e:" is not.
TEST(PathHelpers, IsSubPathName) {
    struct Case {
        const char* path;
        bool sub;
    };
    for (const Case& c : std::initializer_list<Case>{{"", true},
                                                     {"Methods", true},
                                                     {"Methods\\MS", true},
                                                     {"\\Methods", true},
                                                     {"D:\\Data", false},
                                                     {"e:", false},
                                                     {"\\\\host\\share\\m", false},
                                                     {"/srv/methods", false}})
        EXPECT_EQ(IsSubPathName(c.path), c.sub) << c.path;
}

TEST_F(RegistryIOTest, KeyPathsAndValueNames) {
    EXPECT_EQ(SUBKEY_CURRENTSETTINGS, "SOFTWARE\\Korvane Lumetrik\\Peakora\\Settings");
    EXPECT_EQ(SUBKEY_HKLMTOFLOCATIONSPUBLIC, "SOFTWARE\\Korvane Lumetrik\\TOF\\Locations\\Public");
    EXPECT_EQ(SUBKEY_VARTABDEFFILES, "SOFTWARE\\Korvane Lumetrik\\SORV\\VarTabDefinitionFiles");
    EXPECT_EQ(SUBKEY_PKPACKAGES, "SOFTWARE\\Korvane Lumetrik\\Packages\\Peakora");
    EXPECT_EQ(SUBKEY_LAYOUTSMITH_APPPATH,
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Layoutsmith.exe");
    // The two constants live in different namespaces but must name the same key, because values
    // written through one are read through the other.
    EXPECT_EQ(VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION, SUBKEY_HKLMTOFLOCATIONSPUBLIC);
    // The spelling "Opend" is part of the stored value name; correcting it would lose the settings
    // saved under it.
    EXPECT_EQ(ENTRY_LASTANALYSISDIR, "PeakoraLastOpendAnalysisDir");
    EXPECT_EQ(ENTRY_BOXSELECTION, "Box Selection");
}

TEST_F(RegistryIOTest, ApplicationDataFolder) {
    EXPECT_EQ(CQVSupportRegistryIO::GetAppDataPath(), appData);
    {
        // Without XDG_DATA_HOME the folder comes from HOME, and without HOME as well a fixed path
        // serves.
        suite::test::ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
        suite::test::ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(CQVSupportRegistryIO::GetAppDataPath(),
                  dir / "home/.local/share/korvane-lumetrik");
        // Declared after the other HOME override, so it is destroyed first and the two unwind in
        // the right order.
        suite::test::ScopedEnv noHome("HOME", std::nullopt);
        EXPECT_EQ(CQVSupportRegistryIO::GetAppDataPath(), "C:\\VEXASystemData");
    }
    // The trailing backslash is dropped on reading, so joining a subfolder later does not double
    // it.
    MachineAppData("D:\\Data\\");
    EXPECT_EQ(CQVSupportRegistryIO::GetAppDataPath(), "D:\\Data");
    // Reading the folder writes nothing.
    EXPECT_FALSE(Exists(H::eLocalMachine, VEXA::QVSUPPORT::SUBKEY_HKLMLOCATIONS, "Other"));
}

TEST_F(RegistryIOTest, LocationsResolveAgainstApplicationData) {
    // No value at all: the folder itself (with the separator of the empty value), and
    // the empty value is created.
    EXPECT_FALSE(Exists(H::eLocalMachine, SUBKEY_HKLMPKLOCATIONS, "PeakoraDefaultMethods"));
    EXPECT_EQ(CRegistryIO::GetPKDefaultMethodPath(), appData + "\\");
    EXPECT_TRUE(Exists(H::eLocalMachine, SUBKEY_HKLMPKLOCATIONS, "PeakoraDefaultMethods"));

    // From here on relative locations resolve against D:\Data instead of the folder from the
    // environment.
    MachineAppData("D:\\Data\\");
    struct Case {
        const char* stored;
        const char* expected;
    };
    // Just the first case is relative and gets joined to the data folder; drive, share and slash
    // paths come back as stored.
    for (const Case& c : std::initializer_list<Case>{{"Methods", "D:\\Data\\Methods"},
                                                     {"E:\\M", "E:\\M"},
                                                     {"\\\\host\\share\\M", "\\\\host\\share\\M"},
                                                     {"/srv/methods", "/srv/methods"}}) {
        H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMPKLOCATIONS, "PeakoraDefaultMethods",
                          c.stored);
        EXPECT_EQ(CRegistryIO::GetPKDefaultMethodPath(), c.expected) << c.stored;
    }
    H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC, "MassControlLists", "MCL");
    EXPECT_EQ(CRegistryIO::GetMassControlListsLocation(), "D:\\Data\\MCL");
    // This location and the next have no value yet, so each read gives the data folder with a
    // separator and creates the value, which the two checks at the end confirm.
    EXPECT_EQ(CRegistryIO::GetPeakoraMacrosPath(), "D:\\Data\\");
    EXPECT_EQ(CQVSupportRegistryIO::GetRefMassListPath(), "D:\\Data\\");
    EXPECT_TRUE(Exists(H::eLocalMachine, SUBKEY_HKLMPKLOCATIONS, "PeakoraMacros"));
    EXPECT_TRUE(Exists(H::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC, "ReferenceMassLists"));
}

TEST_F(RegistryIOTest, DefaultMethodOfASpectrumKind) {
    const std::string methods = dir / "methods";
    ASSERT_TRUE(platform::fs::CreateDirectories(methods));
    // An absolute folder is taken as it is, so the test can place real method files in it.
    H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMPKLOCATIONS, "PeakoraDefaultMethods", methods);
    H::SetStringValue(H::eLocalMachine, SUBKEY_CURRENTSETTINGS, "PeakoraDefaultMethodNameMS",
                      "machine.PKMSMethod");
    // The folder comes from the locations key and the file name from the settings key. No such
    // file exists here, so the machine-wide name is returned without looking for the file.
    EXPECT_EQ(CRegistryIO::GetPKDefaultMSMethodFullName(), methods + "\\machine.PKMSMethod");

    // The setter keeps the file name alone and drops D:\Methods; the getter joins the name to the
    // default method folder again.
    CRegistryIO::SetPKDefaultMSMethodFullName("D:\\Methods\\my.PKMSMethod");
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, SUBKEY_CURRENTSETTINGS,
                                "PeakoraDefaultMethodNameMS", "", false),
              "my.PKMSMethod");
    // The per-user file does not exist: the machine-wide choice serves.
    EXPECT_EQ(CRegistryIO::GetPKDefaultMSMethodFullName(), methods + "\\machine.PKMSMethod");
    // As soon as the file exists in the method folder, the per-user name wins over the
    // machine-wide one.
    ASSERT_TRUE(platform::fs::WriteFile(methods + "/my.PKMSMethod", "<method/>"));
    EXPECT_EQ(CRegistryIO::GetPKDefaultMSMethodFullName(), methods + "\\my.PKMSMethod");
    // A kind with no name anywhere yields the folder with a trailing separator.
    EXPECT_EQ(CRegistryIO::GetPKDefaultVrekMethodFullName(), methods + "\\");
}

TEST_F(RegistryIOTest, LastOpenedMethodAnalysisAndLayout) {
    EXPECT_EQ(CRegistryIO::GetLastOpendPeakoraMethodFullName(), "");
    // The path is split on writing, with the folder stored under the locations key, and put
    // together again on reading.
    CRegistryIO::SetLastOpendPeakoraMethodFullName("D:\\Methods\\run.PKMSMethod");
    EXPECT_EQ(CRegistryIO::GetLastOpendPeakoraMethodFullName(), "D:\\Methods\\run.PKMSMethod");
    // A name without a folder replaces just the file name. The stored D:\Methods stays, so the
    // result is D:\Methods\other.PKMSMethod.
    CRegistryIO::SetLastOpendPeakoraMethodFullName("other.PKMSMethod");
    EXPECT_EQ(H::GetStringValue(H::eCurrentUser, SUBKEY_HKCULOCATIONS, "PeakoraLastOpendMethod", "",
                                false),
              "D:\\Methods");
    EXPECT_EQ(CRegistryIO::GetLastOpendPeakoraMethodFullName(), "D:\\Methods\\other.PKMSMethod");

    EXPECT_EQ(CRegistryIO::GetLastOpendAnalysisDir(), "");
    CRegistryIO::SetLastOpendAnalysisDir("D:\\Data\\run1\\");
    EXPECT_EQ(CRegistryIO::GetLastOpendAnalysisDir(), "D:\\Data\\run1");
    // Unlike the method, the layout is remembered without its folder.
    CRegistryIO::SetLastPeakoraReportLayoutName("C:\\Layouts\\Peaks.lay");
    EXPECT_EQ(CRegistryIO::GetLastPeakoraReportLayoutName(), "Peaks.lay");
}

TEST_F(RegistryIOTest, RecalibrationDialogAndDisplayChoices) {
    EXPECT_EQ(CRegistryIO::GetReCalibDlgColumnWidth0(), 190);
    EXPECT_EQ(CRegistryIO::GetReCalibDlgColumnWidth1(), 90);
    EXPECT_EQ(CRegistryIO::GetReCalibDlgColumnWidth2(), 90);
    EXPECT_EQ(CRegistryIO::GetReCalibDlgColumnWidth3(), 80);
    // The fallback here is 0, so the 80 proves that the getter above wrote its default to the
    // registry.
    EXPECT_EQ(
        H::GetNumValue(H::eCurrentUser, SUBKEY_CURRENTSETTINGS, "RecalibrationColumn3", 0, false),
        80u);
    // Widths are not checked for range: a negative one is stored and read back as given.
    CRegistryIO::SetReCalibDlgColumnWidth2(-5);
    EXPECT_EQ(CRegistryIO::GetReCalibDlgColumnWidth2(), -5);

    EXPECT_EQ(CRegistryIO::GetReCalibDlgLastZoom(), "1 %");
    CRegistryIO::SetReCalibDlgLastZoom("10 %");
    EXPECT_EQ(CRegistryIO::GetReCalibDlgLastZoom(), "10 %");

    EXPECT_TRUE(CRegistryIO::GetReCalibDlgLastErrorUnit());
    // A stored 2 reads as false, so the flag is not a plain test for nonzero.
    H::SetNumValue(H::eCurrentUser, SUBKEY_CURRENTSETTINGS, "RecalibrationErrorUnit", 2);
    EXPECT_FALSE(CRegistryIO::GetReCalibDlgLastErrorUnit());
    CRegistryIO::SetReCalibDlgLastErrorUnit(false);
    // The fallback 9 tells a stored 0 from a value that was not written.
    EXPECT_EQ(
        H::GetNumValue(H::eCurrentUser, SUBKEY_CURRENTSETTINGS, "RecalibrationErrorUnit", 9, false),
        0u);

    EXPECT_TRUE(CRegistryIO::GetDefaultMouseMode());
    CRegistryIO::SetDefaultMouseMode(false);
    EXPECT_FALSE(CRegistryIO::GetDefaultMouseMode());
    // The mouse mode is kept as a number under the display key, not with the other settings.
    EXPECT_EQ(H::GetNumValue(H::eCurrentUser, SUBKEY_DISPLAY, "Box Selection", 9, false), 0u);
}

TEST_F(RegistryIOTest, VersionDescription) {
    EXPECT_EQ(CRegistryIO::GetVersionDescription(), "");
    // The first read has created the value, although it gave no text.
    EXPECT_TRUE(Exists(H::eLocalMachine, SUBKEY_CURRENTSETTINGS, "VersionDescription"));
    // The index is the stored number. 1 to 3 name a kind of release, while 0 and the out-of-range
    // 4 give no text.
    const char* const expected[] = {"", "Pre-Release", "Beta-Release", "Alpha-Release", ""};
    for (uint32_t kind = 0; kind <= 4; ++kind) {
        H::SetNumValue(H::eLocalMachine, SUBKEY_CURRENTSETTINGS, "VersionDescription", kind);
        EXPECT_EQ(CRegistryIO::GetVersionDescription(), expected[kind]) << kind;
    }
}

TEST_F(RegistryIOTest, DatabaseAddressAndProgramPaths) {
    EXPECT_EQ(CRegistryIO::GetCarrowholdURL(), "");
    H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC, "CarrowholdURL",
                      "http://machine/db");
    EXPECT_EQ(CRegistryIO::GetCarrowholdURL(), "http://machine/db");
    // The machine-wide address stays in the registry, but the one set here now takes precedence.
    CRegistryIO::SetCarrowholdURL("http://mine/db");
    EXPECT_EQ(CRegistryIO::GetCarrowholdURL(), "http://mine/db");

    // The sequence folder: none when not set, a relative one under the data folder.
    EXPECT_EQ(CRegistryIO::GetBatchrunRunLocation(), "");
    H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC, "BatchrunSequences",
                      "C:\\Seq");
    EXPECT_EQ(CRegistryIO::GetBatchrunRunLocation(), "C:\\Seq");
    // No AppData value is stored in this test, so the relative folder lands under the one from the
    // environment.
    H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC, "BatchrunSequences", "Seq");
    EXPECT_EQ(CRegistryIO::GetBatchrunRunLocation(), appData + "\\Seq");

    // The upload's login and time limit: user, then machine, then the defaults.
    EXPECT_EQ(CRegistryIO::GetCarrowholdLogin(), "TOFUser");
    EXPECT_EQ(CRegistryIO::GetCarrowholdTimeout(), 60);
    H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC, "CarrowholdLogin", "lab");
    H::SetNumValue(H::eLocalMachine, SUBKEY_HKLMTOFLOCATIONSPUBLIC, "CarrowholdTimeout", 90);
    EXPECT_EQ(CRegistryIO::GetCarrowholdLogin(), "lab");
    EXPECT_EQ(CRegistryIO::GetCarrowholdTimeout(), 90);
    CRegistryIO::SetCarrowholdLogin("anna");
    CRegistryIO::SetCarrowholdTimeout(5);
    EXPECT_EQ(CRegistryIO::GetCarrowholdLogin(), "anna");
    EXPECT_EQ(CRegistryIO::GetCarrowholdTimeout(), 5);
    // The user's 0 uncovers the machine's 90 and not the built-in 60: the limit goes 60, 90, 5 and
    // back to 90 in this test.
    CRegistryIO::SetCarrowholdTimeout(0);
    EXPECT_EQ(CRegistryIO::GetCarrowholdTimeout(), 90) << "0 is no limit and counts as not set";

    EXPECT_EQ(CRegistryIO::GetLayoutsmithAppPath(), "");
    // In contrast to the folder getters, reading a program path must not create its value.
    EXPECT_FALSE(Exists(H::eLocalMachine, SUBKEY_LAYOUTSMITH_APPPATH, ""));
    H::SetStringValue(H::eLocalMachine, SUBKEY_LAYOUTSMITH_APPPATH, "", "/opt/kl/bin/Layoutsmith");
    H::SetStringValue(H::eLocalMachine, SUBKEY_CHAINWORKS_APPPATH, "", "/opt/chainworks/run");
    EXPECT_EQ(CRegistryIO::GetLayoutsmithAppPath(), "/opt/kl/bin/Layoutsmith");
    EXPECT_EQ(CRegistryIO::GetChainworksAppPath(), "/opt/chainworks/run");
    EXPECT_EQ(CRegistryIO::GetMolbenchAppPath(), "");
    H::SetStringValue(H::eLocalMachine, SUBKEY_VARTABDEFFILES, "TOF", "D:\\defs\\tof.xml");
    EXPECT_EQ(CRegistryIO::GetYombaVarTabDefFile(), "D:\\defs\\tof.xml");
}

TEST_F(RegistryIOTest, RegistryFailuresReachTheCaller) {
    // Writing once first makes sure the database file exists before its permissions change.
    CRegistryIO::SetReCalibDlgLastZoom("2 %");
    ASSERT_EQ(chmod((dir / "registry/user.db").c_str(), 0444), 0);
    // Reading still works on a write-protected file.
    EXPECT_EQ(CRegistryIO::GetReCalibDlgLastZoom(), "2 %");
    EXPECT_EQ(CRegistryIO::GetReCalibDlgColumnWidth0(), 190); // a refused default write is silent
    try {
        // An explicit write must report its failure, whereas a getter that cannot store its
        // default still returns it.
        CRegistryIO::SetReCalibDlgLastZoom("3 %");
        ADD_FAILURE() << "no exception";
    } catch (const VEXA::KIV::GENERIC::CKivSuppException& e) {
        EXPECT_EQ(e.GetErrorCode(), 31);
    }
}

} // namespace

/*
 * Checks the connection that sends an analysis as an XML query to a COM search server, and the
 * saving that comes before it. A test server library or an object registered as running receives
 * the query, and a second server instance reads back what arrived and sets the next answer. The
 * sequence folder in the registry decides where result files are named. A search on a modified
 * analysis first writes it to disk, so most tests reset the change mark before searching. The last
 * test checks the writer's method file path and refusals on its own.
 */
#include "analysis/AnalysisCore/MolbenchConnection.h"

#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/AnalysisCore/tests/Fixture.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/PELTException.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace analysiscore::test;
namespace com = platform::com;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PEAKORA::CMolbenchConnection;
using VEXA::PEAKORA::CPKException;
using VEXA::PEAKORA::CRegistryIO;
using VEXA::PEAKORA::IMolbenchConnection;

namespace {

// Turns native temporary paths into the backslash form that the analysis path names use.
std::string Win(const std::string& native) {
    std::string out;
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// The folder is looked up again for each result name, so a test can change it between calls.
void SetSequenceFolder(const std::string& folder) {
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                    VEXA::PEAKORA::SUBKEY_HKLMTOFLOCATIONSPUBLIC,
                                    VEXA::PEAKORA::ENTRY_BATCHRUNSEQUENCE, folder);
}

// The exception's code and first insert, or 0.
uint32_t CodeOf(const std::function<void()>& call, std::string* firstInsert = nullptr) {
    // Two kinds of exception arrive here: one caught by reference, the other by pointer. The
    // pointer kind must be released with Delete, so its insert and code are copied out first.
    try {
        call();
    } catch (const CPKException& e) {
        if (firstInsert)
            *firstInsert = e.GetMessage1();
        return static_cast<uint32_t>(e.GetMessageId());
    } catch (VEXA::PELT::CPELTException* e) {
        if (firstInsert)
            *firstInsert = e->GetInserts()[0];
        const auto code = static_cast<uint32_t>(e->GetCode());
        e->Delete();
        return code;
    }
    return 0;
}

class MolbenchConnectionTest : public ::testing::Test {
protected:
    // Result names need this folder; a test that wants another one overwrites it later.
    void SetUp() override { SetSequenceFolder("C:\\Seq"); }

    // Registers the test server library as the interpretation program's class.
    static void RegisterServer() {
        // A failed ASSERT in here leaves only this helper, not the calling test, so callers also
        // check that they got a connection.
        com::ClassRegistration r;
        r.clsid = VEXA::PEAKORA::CLSID_MascotServer;
        r.progId = "QELIB.MascotServer.1";
        r.inprocServer32 = MOLBENCH_TEST_SERVER;
        r.threadingModel = "Apartment";
        ASSERT_EQ(com::RegisterClassEntries(r), com::S_OK);
    }
    // The server's own record of what it received, through a second instance.
    static com::ComPtr<com::IDispatch> Probe() {
        // Works as a window on the connection's server because the library shares its record
        // between instances.
        com::ComPtr<com::IDispatch> probe;
        EXPECT_EQ(com::CoCreateInstance(VEXA::PEAKORA::CLSID_MascotServer,
                                        com::CLSCTX_INPROC_SERVER, probe),
                  com::S_OK);
        return probe;
    }
    static std::string LastQuery() {
        com::Variant query;
        // Dispatch ids of the test server as used here: 2 reads the last query, 3 sets the answer,
        // 4 reads the call count and 5 switches refusal on or off.
        EXPECT_EQ(com::DispGet(Probe().Get(), 2, &query), com::S_OK);
        return com::BstrToUtf8(query.bstrVal);
    }
    static int32_t Calls() {
        // Compare this with a count taken earlier in the same test instead of a fixed number,
        // since the record does not belong to one instance.
        com::Variant calls;
        EXPECT_EQ(com::DispGet(Probe().Get(), 4, &calls), com::S_OK);
        return calls.lVal;
    }

    // An unmodified analysis in D:\Data\Run7 whose first result spectrum is 0_A1\1.
    static CPELTPtr<IAnalysis> Analysis() {
        CPELTPtr<IAnalysis> analysis = CAnalysis::Create();
        analysis->GetMetaData()->SetPathName("D:\\Data\\Run7");
        CPELTPtr<ISpectrum> spectrum = MakeSpectrum("0_A1\\1");
        // These values come back in the query: PMF as SearchMethod, chip2 as ChipOnTarvo, B7 as
        // PosOnTarvo and 4 as ExpNo. TargetName decides the name of the result file.
        CFixtureVarTab& v = Values(spectrum->GetVarTab());
        v.texts = {{"MolbenchMethodName", "PMF"},
                   {"ChipNoName", "chip2"},
                   {"PatchNoName", "B7"},
                   {"TargetName", "T_12_345_6789"}};
        v.numbers = {{"ExpNo", 4}};
        analysis->Add(spectrum);
        // Must come last, so that a change mark left by the steps above cannot make the search
        // save to D:\Data\Run7.
        CPELTPtr<IModified>(analysis)->ResetModified();
        return analysis;
    }

    suite::test::TempDir dir;
    // Uses dir, so it must be declared after it.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
};

TEST_F(MolbenchConnectionTest, NoServerGivesAnEmptyConnection) {
    // Without a registered class or a running object the result is an empty pointer, not an
    // exception.
    EXPECT_FALSE(CMolbenchConnection::Create());
}

TEST_F(MolbenchConnectionTest, TheQueryNamesTheFilesTheSettingsAndTheResultFile) {
    RegisterServer();
    const CPELTPtr<IMolbenchConnection> connection = CMolbenchConnection::Create();
    ASSERT_TRUE(connection);
    const int32_t before = Calls();
    EXPECT_TRUE(connection->MascotSearch(Analysis()));
    EXPECT_EQ(Calls(), before + 1);
    const std::string query = LastQuery();
    // Only the date may vary. The whole text must match, including tabs and CRLF line ends, so an
    // added or reordered element fails. Four backslashes in the source stand for one in the query.
    // The target T_12_345_6789 gives 12, 345 and 6789, padded with zeros to 7, 7 and 10 digits.
    const std::regex expected(
        "<\\?xml version='1.0' encoding='ISO8859-1'\\?>\r\n"
        "<query_list date=\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\">\r\n"
        "\t<query>\r\n"
        "\t\t<FileNameXML>D:\\\\Data\\\\Run7\\\\0_A1\\\\1\\\\pdata\\\\1\\\\peaklist.xml</"
        "FileNameXML>\r\n"
        "\t\t<FileName1r>D:\\\\Data\\\\Run7\\\\0_A1\\\\1\\\\pdata\\\\1\\\\1r</FileName1r>\r\n"
        "\t\t<SearchMethod>PMF</SearchMethod>\r\n"
        "\t\t<ChipOnTarvo>chip2</ChipOnTarvo>\r\n"
        "\t\t<PosOnTarvo>B7</PosOnTarvo>\r\n"
        "\t\t<ExpNo>4</ExpNo>\r\n"
        "\t\t<ResultTaskName>C:\\\\Seq\\\\0000012.0000345.0000006789.tas</ResultTaskName>\r\n"
        "\t</query>\r\n"
        "</query_list>\r\n");
    EXPECT_TRUE(std::regex_match(query, expected)) << query;

    // A table that knows nothing: empty texts, experiment 1, the bare ".tas" name.
    CPELTPtr<IAnalysis> unknown = Analysis();
    // The table is present but has no values, which is accepted; a null table is refused in
    // MissingPartsFail.
    unknown->GetItem(0)->SetVarTab(CFixtureVarTab::Create());
    CPELTPtr<IModified>(unknown)->ResetModified();
    EXPECT_TRUE(connection->MascotSearch(unknown));
    EXPECT_NE(
        LastQuery().find("<SearchMethod></SearchMethod>\r\n\t\t<ChipOnTarvo></ChipOnTarvo>\r\n"
                         "\t\t<PosOnTarvo></PosOnTarvo>\r\n\t\t<ExpNo>1</ExpNo>\r\n"
                         "\t\t<ResultTaskName>C:\\Seq\\.tas</ResultTaskName>"),
        std::string::npos)
        << LastQuery();

    // The server's answers: false, and a refusal with its error information.
    com::ComPtr<com::IDispatch> probe = Probe();
    // Set through the probe, yet it governs the next search on the connection.
    ASSERT_EQ(com::DispPut(probe.Get(), 3, com::Variant(false)), com::S_OK);
    EXPECT_FALSE(connection->MascotSearch(Analysis()));
    ASSERT_EQ(com::DispPut(probe.Get(), 3, com::Variant(true)), com::S_OK);
    ASSERT_EQ(com::DispPut(probe.Get(), 5, com::Variant(true)), com::S_OK);
    // The server's refusal reaches the caller as a COM error that keeps both the result code and
    // the description text.
    try {
        connection->MascotSearch(Analysis());
        ADD_FAILURE() << "no failure";
    } catch (const com::_com_error& e) {
        EXPECT_EQ(e.Error(), com::E_FAIL);
        EXPECT_EQ(e.Description(), "search refused");
    }
    // Refusal has to be switched off again, or the search through the copy would throw.
    ASSERT_EQ(com::DispPut(probe.Get(), 5, com::Variant(false)), com::S_OK);
    EXPECT_TRUE(connection.Clone()->MascotSearch(Analysis())) << "a copy shares the server";
}

TEST_F(MolbenchConnectionTest, TheRunningObjectComesFirst) {
    // An object registered as running, of a class that is not registered at all.
    struct Running final : com::ComObject<com::DispatchImpl<Running>> {
        std::string query;
        // One table for the class, with a single method under id 1 that takes the query as a
        // string.
        static const com::DispatchTable<Running>& Table() {
            static const com::DispatchTable<Running> table{
                {1,
                 "SetXMLData",
                 com::MemberKind::Method,
                 {{"XMLData", com::VT_BSTR}},
                 [](Running& self, com::DispArgs& a, com::Variant& r) {
                     self.query = a.Utf8(0);
                     // An integer instead of a boolean, to show that the connection converts the
                     // answer.
                     r = com::Variant(int32_t{5});
                     return com::S_OK;
                 }}};
            return table;
        }
    };
    com::ComPtr<Running> running(new Running());
    uint32_t cookie = 0;
    // Has to be registered before Create, which looks for a running object.
    ASSERT_EQ(com::RegisterActiveObject(running->GetUnknown(), VEXA::PEAKORA::CLSID_MascotServer,
                                        com::ACTIVEOBJECT_STRONG, &cookie),
              com::S_OK);
    const CPELTPtr<IMolbenchConnection> connection = CMolbenchConnection::Create();
    // Revoked before the search on purpose: the connection must already hold the object and not
    // look it up again.
    ASSERT_EQ(com::RevokeActiveObject(cookie), com::S_OK);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->MascotSearch(Analysis())) << "any answer that is not zero is true";
    EXPECT_NE(running->query.find("<ExpNo>4</ExpNo>"), std::string::npos);
    // A cookie is good for one revocation; the second is refused.
    EXPECT_EQ(com::RevokeActiveObject(cookie), com::E_INVALIDARG);
    EXPECT_FALSE(CMolbenchConnection::Create()) << "revoked, and nothing registered";
}

TEST_F(MolbenchConnectionTest, ResultFileNames) {
    // After T_ or t_ up to three numbers are read and padded to 7, 7 and 10 digits. Missing ones
    // count as 0, so T_12 gives 12, 0, 0. In T_1x_2_3_4 the x ends the first number and the fourth
    // field is dropped. Names without that prefix are kept, except that separators, colons and
    // double dots become underscores: "..\..\" turns into six of them.
    const std::pair<const char*, const char*> cases[] = {
        {"T_12_345_6789", "0000012.0000345.0000006789"},
        {"t_12_345_6789", "0000012.0000345.0000006789"},
        {"T_12", "0000012.0000000.0000000000"},
        {"T_1x_2_3_4", "0000001.0000002.0000000003"},
        {"T_", "0000000.0000000.0000000000"},
        {"Plate9", "Plate9"},
        {"T", "T"},
        {"", ""},
        // A target name never leaves the sequence folder.
        {"..\\..\\etc\\passwd", "______etc_passwd"},
        {"a/b", "a_b"},
        {"D:x", "D_x"},
        {"..", "__"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(CMolbenchConnection::GetSearchResultFullName(name),
                  std::string("C:\\Seq\\") + file + ".tas")
            << name;
    // A folder that already ends in a backslash does not get a second one.
    SetSequenceFolder("C:\\Seq\\");
    EXPECT_EQ(CMolbenchConnection::GetSearchResultFullName("Plate9"), "C:\\Seq\\Plate9.tas");
    // With no folder set, the bare file name comes back without a leading backslash.
    SetSequenceFolder("");
    EXPECT_EQ(CMolbenchConnection::GetSearchResultFullName("T_12"),
              "0000012.0000000.0000000000.tas");
}

TEST_F(MolbenchConnectionTest, MissingPartsFail) {
    RegisterServer();
    const CPELTPtr<IMolbenchConnection> connection = CMolbenchConnection::Create();
    ASSERT_TRUE(connection);
    std::string insert;
    EXPECT_EQ(CodeOf([&] { connection->MascotSearch(nullptr); }), 0xC8200004u);

    // Each case from here takes a new analysis and resets its change mark, so the missing part is
    // met by the search itself and not by a save before it.
    CPELTPtr<IAnalysis> noMeta = Analysis();
    noMeta->SetMetaData(nullptr);
    CPELTPtr<IModified>(noMeta)->ResetModified();
    EXPECT_EQ(CodeOf([&] { connection->MascotSearch(noMeta); }, &insert), 0xC82000B4u);
    // The insert names the missing part, which tells this case from the missing spectrum metadata
    // below, where the code is the same.
    EXPECT_EQ(insert, "AnalysisMetaData");

    CPELTPtr<IAnalysis> empty = CAnalysis::Create();
    CPELTPtr<IModified>(empty)->ResetModified();
    EXPECT_EQ(CodeOf([&] { connection->MascotSearch(empty); }), 0xC8200004u) << "no result spectra";

    CPELTPtr<IAnalysis> noSpectrumMeta = Analysis();
    noSpectrumMeta->GetItem(0)->SetMetaData(nullptr);
    CPELTPtr<IModified>(noSpectrumMeta)->ResetModified();
    EXPECT_EQ(CodeOf([&] { connection->MascotSearch(noSpectrumMeta); }, &insert), 0xC82000B4u);
    EXPECT_EQ(insert, "SpectrumMetaData");

    CPELTPtr<IAnalysis> noTable = Analysis();
    noTable->GetItem(0)->SetVarTab(nullptr);
    CPELTPtr<IModified>(noTable)->ResetModified();
    EXPECT_EQ(CodeOf([&] { connection->MascotSearch(noTable); }), 0xC8200004u);
}

TEST_F(MolbenchConnectionTest, AModifiedAnalysisIsSavedFirst) {
    RegisterServer();
    const CPELTPtr<IMolbenchConnection> connection = CMolbenchConnection::Create();
    ASSERT_TRUE(connection);
    const std::string folder = Win(dir / "Run7");
    ASSERT_TRUE(platform::fs::CreateDirectories(folder));
    // Makes a new method for each analysis, so the two cases do not share one.
    auto method = [] {
        return VEXA::PEAKORA::CProcessingMethod::Create(VEXA::PEAKORA::eMethodTypeMS);
    };

    // No changes: nothing is written.
    CPELTPtr<IAnalysis> unchanged = CFixtureAnalysis::Create(method(), eMSSpectrum);
    unchanged->GetMetaData()->SetPathName(folder);
    CPELTPtr<IModified>(unchanged)->ResetModified();
    // Both halves of this test end with the same code, so the presence of the method file is what
    // tells them apart.
    EXPECT_EQ(CodeOf([&] { connection->MascotSearch(unchanged); }), 0xC8200004u);
    EXPECT_FALSE(platform::fs::Exists(folder + "\\Analysis.PKmethod"));

    // Changed and without result spectra: saved, then refused.
    CPELTPtr<IAnalysis> changed = CFixtureAnalysis::Create(method(), eMSSpectrum);
    changed->GetMetaData()->SetPathName(folder);
    changed->GetMetaData()->SetName("Run7");
    // Guards the premise: without the change mark the search would skip the save.
    ASSERT_TRUE(CPELTPtr<IModified>(changed)->IsModified());
    std::string insert;
    EXPECT_EQ(CodeOf([&] { connection->MascotSearch(changed); }, &insert), 0xC8200004u)
        << std::hex << insert;
    EXPECT_TRUE(platform::fs::IsFile(folder + "\\Analysis.PKmethod"));
    // Saving clears the mark, and the refusal that follows does not bring it back.
    EXPECT_FALSE(CPELTPtr<IModified>(changed)->IsModified());
    // The method ends up with the name Run7, which is both the name in the metadata and the last
    // part of the folder.
    EXPECT_EQ(CPELTPtr<VEXA::PEAKORA::IMethodHolder>(changed)->GetMethod()->GetName(), "Run7");
}

// Uses no fixture, as it only builds paths and provokes refusals. Without spectra the method file
// lies in the analysis folder; with the one spectrum added it moves to that spectrum's folder.
TEST(WriteAnalysis, MethodFileLocationAndRefusals) {
    CPELTPtr<IAnalysis> analysis = CAnalysis::Create();
    analysis->GetMetaData()->SetPathName("D:\\Data\\Run7");
    EXPECT_EQ(VEXA::PEAKORA::CWriteAnalysis::GetMethodFileName(analysis),
              "D:\\Data\\Run7\\Analysis.PKmethod");
    analysis->Add(MakeSpectrum("0_A1\\1"));
    EXPECT_EQ(VEXA::PEAKORA::CWriteAnalysis::GetMethodFileName(analysis),
              "D:\\Data\\Run7\\0_A1\\1\\Analysis.PKmethod");
    EXPECT_EQ(CodeOf([] { VEXA::PEAKORA::CWriteAnalysis::ToFile(nullptr); }), 0xC82000A7u);
    CPELTPtr<IAnalysis> noPath = CAnalysis::Create();
    EXPECT_EQ(CodeOf([&] { VEXA::PEAKORA::CWriteAnalysis::ToFile(noPath); }), 0xC8200004u);
    // Missing metadata is reported with the same code as metadata without a path.
    noPath->SetMetaData(nullptr);
    EXPECT_EQ(CodeOf([&] { VEXA::PEAKORA::CWriteAnalysis::ToFile(noPath); }), 0xC8200004u);
}

} // namespace

// The upload of a spectrum read from an acquisition folder: the request carries what the
// folder's parameter files hold, and the stored identifier lands in the folder's own
// variable table, so that the next upload, and the saved parameters, name it.

#include "analysis/AnalysisCore/CarrowholdConnection.h"

#include "analysis/AnalysisCore/MolbenchConnection.h"
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "app/support/RegistryIO.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/ClassStore.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace VEXA::PELT;
using VEXA::PEAKORA::CCarrowholdConnection;
namespace fs = platform::fs;

namespace {

// One parameter element of the definition file. The texts go in without escaping, so they must
// already be valid XML; values takes the ready-made value elements of an enum and stays empty for
// the other types.
std::string Parameter(const char* name, const char* type, const char* def,
                      const char* values = "") {
    return std::string("<parameter><name>") + name + "</name><displayname>" + name +
           "</displayname><unit>u</unit><group>g</group><usage>external</usage><type><basetype>" +
           type + "</basetype><dimension>0</dimension><default>" + def + "</default>" + values +
           "</type></parameter>\n";
}

// Declares the parameters with a default each, so that the files in ReadFolder need to set only
// some of them. MSDTAID, for one, has an empty default and is not set there. An enum's default is
// a number, not a name: SPType has 0 and lists tof first.
std::string Definition() {
    std::string common;
    for (const char* name :
         {"TI", "TgIDS", "CMT1", "CMT2", "CMT3", "INSTRUM", "QUORCal", "AQ_DATE", "MSDTAID"})
        common += Parameter(name, "string", "");
    for (const char* name : {"NoSHOTS", "TD", "SI", "TgCount", "BYTORDA", "NC", "BYTORDP",
                             "NC_proc", "SMONUM", "BASLSEG"})
        common += Parameter(name, "int", "0");
    for (const char* name : {"ML1", "ML2", "ML3", "DELAY", "DW"})
        common += Parameter(name, "double", "0");
    common += Parameter("BASLSUB", "bool", "no");
    common += Parameter("SPType", "enum", "0", "<value>tof</value><value>psd</value>");
    common += Parameter("InstTyp", "enum", "1", "<value>linear</value><value>reflector</value>");
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<yomba "
           "version=\"1\">\n<common_parameter_collection>\n" +
           common +
           "</common_parameter_collection>\n<ms_parameter_collection>\n</"
           "ms_parameter_collection>\n</yomba>\n";
}

// Four bytes per value, lowest byte first: 10 gives 0A 00 00 00 and 258 gives 02 01 00 00. The
// cast to unsigned keeps the shift well defined for negative values.
std::string Ints(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values)
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xff);
    return bytes;
}

// Turns an absolute native path into the drive form that the code under test works with: /tmp/a
// becomes C:\tmp\a.
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// An acquisition folder Run7 with one experiment "1" under the root, read back as the
// program opens it: from the folder that holds the raw-data file.
CPELTPtr<IAnalysis> ReadFolder(const std::string& root) {
    VEXA::SORV::YOMBA::RegisterBackend();
    // Cuts the parent folder at the last backslash, so relative has to be written with
    // backslashes.
    auto write = [&](const std::string& relative, const std::string& bytes) {
        const std::string full = root + "\\" + relative;
        EXPECT_TRUE(fs::CreateDirectories(full.substr(0, full.rfind('\\'))));
        EXPECT_TRUE(fs::WriteFile(full, bytes)) << relative;
    };
    write("definition.xml", Definition());
    // The same 16 bytes serve as raw and as processed data; four values match both TD in acqus and
    // SI in procs, so those counts must change together with this list.
    const std::string intensities = Ints({10, 20, 30, 40});
    write("Run7\\1\\fid", intensities);
    write("Run7\\1\\sptype", "tof\n");
    // The upload test looks for several of these values in the request, and the hand-over test
    // replaces the text of CMT1, so a change here has to be followed there.
    write("Run7\\1\\acqus",
          "##TITLE= YOMBA Parameter file\n##$TD= 4\n##$BYTORDA= 0\n##$NC= 0\n##$SPType= 0\n"
          "##$DELAY= 5000\n##$DW= 0.5\n##$ML1= 1108033.24\n##$ML2= 12.5\n##$ML3= 0.3\n"
          "##$NoSHOTS= 250\n##$INSTRUM= <Reflex>\n##$CMT1= <first comment>\n"
          "##$AQ_DATE= <2004-03-17 10:25:02>\n##END=\n");
    write("Run7\\1\\pdata\\1\\1r", intensities);
    write("Run7\\1\\pdata\\1\\procs",
          "##TITLE= YOMBA Parameter file\n##$SI= 4\n##$BYTORDP= 0\n##$NC_proc= 0\n##END=\n");
    // The definition path is given twice, to the filter and to the factory that makes its spectra.
    const std::string definition = root + "\\definition.xml";
    CPELTPtr<IFilter> reader = CReadYombaAnalysisFilter::Create(
        root + "\\Run7\\1", definition, CYombaSpectrumFactory::Create(definition), "");
    // The filter got its folder in Create, so there is no input object to pass.
    return CPELTPtr<IAnalysis>(reader->Filter(nullptr));
}

TEST(AcquisitionFolderUpload, TheStoredIdentifierLandsInTheFolderTable) {
    suite::test::TempDir dir;
    CPELTPtr<IAnalysis> analysis = ReadFolder(Win(dir.path()));
    ASSERT_TRUE(analysis);
    // The experiment folder holds both a fid and a processed 1r, yet this reader is expected to
    // count one spectrum.
    ASSERT_EQ(analysis->GetSize(), 1u);
    CPELTPtr<ISpectrum> spectrum = analysis->GetItem(0);

    suite::test::LocalHttpServer server;
    // The id 42 in this reply is the value followed through the rest of the test: into the
    // variable table and then into the second request.
    server.SetReply({200,
                     "OK",
                     {},
                     "<result><dbe tblname=\"MSData\" id=\"42\" action=\"insert\"/></result>",
                     0});
    const auto connection =
        CCarrowholdConnection::Create(server.BaseAddress(), "Peakora", "1.1.67", "TOFUser", 5);
    connection->SendSpectrum(analysis, spectrum);
    const std::string first = server.Requests().at(0).body;
    // The parts also fix the number formats: ML1 1108033.24 goes out with nine decimals and DELAY
    // 5000 with twelve. Folder and experiment are joined by a forward slash, although the paths
    // use backslashes.
    for (const char* part :
         {"<instrumenthost>Reflex</instrumenthost>", "<DataComment1>first comment</DataComment1>",
          "<MSDataString>Run7/1</MSDataString>", "<ml1>1108033.240000000</ml1>",
          "<delay>5000.000000000000</delay>", "<shots>250</shots>", "<MSDataType>0</MSDataType>"})
        EXPECT_NE(first.find(part), std::string::npos) << part << "\n" << first;
    // Nothing has been stored before the first upload, so that request must not carry an
    // identifier.
    EXPECT_EQ(first.find("MSDataId"), std::string::npos);

    std::string id;
    ASSERT_TRUE(spectrum->GetVarTab()->GetMSDataID(id));
    EXPECT_EQ(id, "42");
    // Same objects, no reading in between: the identifier can come only from what the first upload
    // left in memory.
    connection->SendSpectrum(analysis, spectrum);
    EXPECT_NE(server.Requests().at(1).body.find("<MSData id=\"42\">"), std::string::npos);
}

} // namespace

// A changed analysis is saved into its folder before it is handed to the interpretation
// program, which then names the files just written.
TEST(AcquisitionFolderUpload, AChangedAnalysisIsSavedBeforeTheHandOver) {
    suite::test::TempDir dir;
    // Set before the first registry write, so that the entries land below the temporary folder.
    // Being declared after dir, it is destroyed before the folder goes away.
    suite::test::ScopedEnv registry("KORVANE_REGISTRY_DIR", dir / "registry");
    const std::string root = Win(dir.path());
    CPELTPtr<IAnalysis> analysis = ReadFolder(root);
    ASSERT_TRUE(analysis);
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    // ReadFolder hands the definition path over directly, but CWriteAnalysis::ToFile asks
    // CRegistryIO for it, so saving depends on this entry.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine,
                                    VEXA::PEAKORA::SUBKEY_VARTABDEFFILES, "TOF",
                                    root + "\\definition.xml");
    // Registered before the connection is created and used, so that the class resolves to the test
    // module.
    platform::com::ClassRegistration server;
    server.clsid = VEXA::PEAKORA::CLSID_MascotServer;
    server.inprocServer32 = MOLBENCH_TEST_SERVER;
    ASSERT_EQ(platform::com::RegisterClassEntries(server), platform::com::S_OK);
    const CPELTPtr<VEXA::PEAKORA::IMolbenchConnection> connection =
        VEXA::PEAKORA::CMolbenchConnection::Create();
    ASSERT_TRUE(connection);

    analysis->GetItem(0)->GetVarTab()->SetComment1("changed before the search");
    // Without this check the later one for an unmodified analysis could pass although nothing had
    // been saved.
    ASSERT_TRUE(CPELTPtr<IModified>(analysis)->IsModified());
    EXPECT_TRUE(connection->MascotSearch(analysis));
    EXPECT_FALSE(CPELTPtr<IModified>(analysis)->IsModified());
    std::string acqus;
    // The reader was opened on Run7\1, so the save has to go back there; a folder 1 directly under
    // the root would mean that the analysis path was taken one level too high.
    EXPECT_FALSE(fs::Exists(root + "\\1")) << "saved where it was read";
    ASSERT_TRUE(fs::ReadFile(root + "\\Run7\\1\\acqus", acqus));
    EXPECT_NE(acqus.find("changed before the search"), std::string::npos) << acqus;
}

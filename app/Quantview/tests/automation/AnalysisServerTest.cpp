// An analysis object of the main program driven from this test program over the bus, on
// the sample analysis: its names, the refusals of Title and ParentMass with their texts
// and codes, its spectra collections, and what the objects still held answer once the
// analysis is closed through the collection.
#include "app/Quantview/tests/automation/ProgramOverBusTest.h"

#include "interfaces/PeakoraAnalysis.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraSpectra.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace suite::automation;

using namespace platform::com;
using namespace Peakora;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

// Fixture for tests that make their own analysis on disk first; the registry directory is set for
// the whole life of each test.
class AnalysisServerTest : public ProgramOverBusTest {
protected:
    // Writes a synthetic spectrum as a sample analysis under dir/name and returns the system path
    // of its fid in subfolder 1. A failed write is recorded with EXPECT only, so the path is
    // returned even then.
    std::string MakeSample(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
        // Reads the analysis and writes it back through the program's own classes, so the file
        // that the test opens is the one CWriteAnalysis left, not the sample writer's.
        VEXA::PEAKORA::CWriteAnalysis::ToFile(VEXA::PEAKORA::CReadAnalysis::FromFile(fid));
        return fid;
    }

    // As a member it is constructed after the base class and destroyed before it, so the variable
    // is in place before any test body runs.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
};

TEST_F(AnalysisServerTest, AnAnalysisObjectAcrossTheBusUntilItsAnalysisCloses) {
    const std::string fid = MakeSample("sample");
    ComPtr<IDispatch> application;
    // CLSCTX_LOCAL_SERVER asks for a server in another process, so every call on the returned
    // interface crosses a process boundary.
    ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
    ComPtr<IDispatch> analyses = Object(Get(application.Get(), DISPID_Application_Analyses));
    ASSERT_TRUE(analyses);
    Call opened = Invoke(analyses.Get(), DISPID_Analyses_Open, DISPATCH_METHOD, {Variant(fid)});
    ASSERT_EQ(opened.hr, S_OK) << opened.error;
    ComPtr<IDispatch> analysis = Object(opened);
    ASSERT_TRUE(analysis);

    EXPECT_TRUE(Get(analysis.Get(), DISPID_Analysis_Name).value.ToUtf8().ends_with("sample"));
    const std::string path = Get(analysis.Get(), DISPID_Analysis_Path).value.ToUtf8();
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_FullName).value.ToUtf8(), path);

    // 492 characters is the longest title accepted and 493 the shortest refused. The two use
    // different letters so that the read-back proves the refused title left the first one whole.
    EXPECT_EQ(Put(analysis.Get(), DISPID_Analysis_Title, Variant(std::string(492, 'a'))).hr, S_OK);
    Call tooLong = Put(analysis.Get(), DISPID_Analysis_Title, Variant(std::string(493, 'b')));
    // The call result only says that the server raised an exception; the server's own code arrives
    // separately in scode.
    EXPECT_EQ(tooLong.hr, DISP_E_EXCEPTION);
    EXPECT_NE(tooLong.error.find("492"), std::string::npos) << tooLong.error;
    EXPECT_EQ(tooLong.scode, E_FAIL);
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Title).value.ToUtf8(), std::string(492, 'a'));

    // The value is checked before the kind of analysis: 0.5 fails as an argument, while 1.0 below
    // passes that check and is refused because this is an MS analysis.
    Call half = Put(analysis.Get(), DISPID_Analysis_ParentMass, Variant(0.5));
    EXPECT_EQ(half.error, "The 1th parameter is invalid.");
    EXPECT_EQ(half.scode, E_INVALIDARG);
    for (Call c : {Put(analysis.Get(), DISPID_Analysis_ParentMass, Variant(1.0)),
                   Get(analysis.Get(), DISPID_Analysis_ParentMass)}) {
        EXPECT_EQ(c.error, "Invalid Analysis for this operation.") << "an MS analysis";
        EXPECT_EQ(c.scode, E_FAIL);
    }

    // The analysis list: opening selected its spectra.
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Selected).value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Put(analysis.Get(), DISPID_Analysis_Selected, Variant(false)).hr, S_OK);
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Selected).value.boolVal, VARIANT_FALSE);

    ComPtr<IDispatch> spectra = Object(Get(analysis.Get(), DISPID_Analysis_Spectra));
    ASSERT_TRUE(spectra);
    // Comparing pointers is sound because spectra still holds its reference, so a second object
    // could not reuse the address.
    EXPECT_EQ(Object(Get(analysis.Get(), DISPID_Analysis_Spectra)).Get(), spectra.Get())
        << "the same collection";
    const int32_t count = Get(spectra.Get(), DISPID_Collection_Count).value.lVal;
    EXPECT_GT(count, 0);
    // Kept beyond the close below, to see what a spectrum object answers once its analysis has
    // gone.
    ComPtr<IDispatch> first = Object(Get(spectra.Get(), DISPID_Collection_Item, {Variant(1)}));
    ASSERT_TRUE(first);

    // The title was changed above, so the argument states that changes are dropped. ASSERT, since
    // the checks after it mean nothing while the analysis is open.
    ASSERT_EQ(Invoke(analyses.Get(), DISPID_Analyses_Close, DISPATCH_METHOD,
                     {Variant(int32_t{pkDoNotSaveChanges})})
                  .hr,
              S_OK);
    // The list is built in full, left to right, before the first check, so all seven calls are
    // made even if an expectation fails. Id 0 is the default member of a dispatch interface.
    for (Call c :
         {Get(analysis.Get(), DISPID_Analysis_Name), Get(analysis.Get(), DISPID_Analysis_Spectra),
          Put(analysis.Get(), DISPID_Analysis_Title, Variant("t")),
          Invoke(analysis.Get(), DISPID_Analysis_ResetModified, DISPATCH_METHOD),
          Get(first.Get(), 0),
          Invoke(spectra.Get(), DISPID_Spectra_Remove, DISPATCH_METHOD, {Variant(1)}),
          Invoke(spectra.Get(), DISPID_Spectra_RemoveAll, DISPATCH_METHOD)}) {
        EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(c.error, "The object was deleted.");
        EXPECT_EQ(c.scode, E_FAIL);
    }
    // The held collection still answers Count, with zero, instead of raising the deletion error.
    // Item 1 is therefore out of range, whereas Remove with the same index reported the deletion.
    EXPECT_EQ(Get(spectra.Get(), DISPID_Collection_Count).value.lVal, 0);
    EXPECT_EQ(Get(spectra.Get(), DISPID_Collection_Item, {Variant(1)}).error, "Invalid index.");
}

} // namespace

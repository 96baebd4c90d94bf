/*
 * Drives the Yomba backend through its factory, using experiment folders that the tests write into
 * a temporary directory. Control runs from the factory to an analysis, from there to a spectrum
 * collection, and on to spectra that callers see only through counting proxies; the factory tests
 * also build proxies and calibration constants directly. Faults are read from the returned codes,
 * because the fixture turns throwing off in the error handler that the tests share; a test that
 * turns it on relies on the teardown to undo that. The last part swaps in a recording collection
 * builder to see what the analysis passes along.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaAnalysis.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "dataaccess/SORVYomba/YombaSpectrum.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

// Turns a native path into the drive-letter form the backend is given: "/tmp/a" becomes
// "C:\tmp\a". The expected names are built from the same form, so they compare equal to what the
// backend returns.
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// The pointer is borrowed from the error held by the code, so use it only while that code is
// alive. It is null both when there is no error and when the error is of another type.
const CSORVBaseException* Fault(const CRetCode& code) {
    return dynamic_cast<const CSORVBaseException*>(code.GetError().get());
}

// Answers 0 when no fault of the base type is there, so a test that expects a certain id also
// fails when the call unexpectedly succeeds.
int FaultId(const CRetCode& code) {
    const CSORVBaseException* fault = Fault(code);
    return fault ? fault->GetID() : 0;
}

// Copies the text, so unlike the pointer from Fault the result may outlive the code. Without a
// fault it is empty, which keeps it usable as a failure message.
std::string FaultText(const CRetCode& code) {
    const CSORVBaseException* fault = Fault(code);
    return fault ? fault->what() : std::string();
}

// Two common and two MS parameters. The counts expected below depend on this: 4 where both groups
// apply, 2 where only the common ones do. The mixed case of "Beta" and "alpha" serves the ordering
// check, and only POLARI has enum values.
const char* const kDefinition = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<yomba version="1">
  <common_parameter_collection>
    <parameter><name>NoSHOTS</name>
      <type><basetype>int</basetype><dimension>0</dimension><default>100</default></type></parameter>
    <parameter><name>POLARI</name>
      <type><basetype>enum</basetype><dimension>0</dimension><default>1</default>
        <value>positive</value><value>negative</value></type></parameter>
  </common_parameter_collection>
  <ms_parameter_collection>
    <parameter><name>Beta</name><type><basetype>double</basetype><dimension>0</dimension><default>2.5</default></type></parameter>
    <parameter><name>alpha</name><type><basetype>double</basetype><dimension>0</dimension></type></parameter>
  </ms_parameter_collection>
</yomba>
)";

// Each test gets its own fixture object and with it an empty directory, so folders written by one
// test are not discovered by another.
class BackendTest : public ::testing::Test {
protected:
    // The throw flag and the stored return code are static and survive from test to test. Both are
    // reset here so that a code found later was left by the running test.
    void SetUp() override {
        CSORVErrorHandler::SetErrorThrow(false);
        CSORVErrorHandler::ClearReturnCode();
    }
    // Some tests end with throwing switched on; without this the setting would carry over to
    // whatever runs next in the same program.
    void TearDown() override { CSORVErrorHandler::SetErrorThrow(false); }
    std::string Root() const { return Win(dir.path()); }
    // Creates the parent folders first, by cutting the path at its last backslash. A failed ASSERT
    // here leaves only this helper: the calling test is marked as failed but runs on.
    void Write(const std::string& relative, const std::string& text) {
        const std::string full = Root() + "\\" + relative;
        ASSERT_TRUE(fs::CreateDirectories(full.substr(0, full.rfind('\\'))));
        ASSERT_TRUE(fs::WriteFile(full, text)) << relative;
    }
    // The files that discovery and the spectrum tests need for one TOF experiment. The "tof" type
    // file together with SPType 0 makes the collection kind eSC_TOF; leaving out the type file
    // turns discovery into a file open fault, as a test below shows.
    void TofExperiment(const std::string& name) {
        Write(name + "\\fid", std::string(16, '\0'));
        Write(name + "\\sptype", "tof\n");
        Write(name + "\\acqus", "##TITLE= x\n##$SPType= 0\n##END=\n");
        Write(name + "\\pdata\\1\\procs", "##TITLE= x\n##$SI= 4\n##END=\n");
    }
    // With the default empty definition the analysis has no parameter descriptions, and asking for
    // them yields a not-found fault.
    boost::shared_ptr<CYombaAnalysis> Analysis(const std::string& definition = std::string()) {
        return CYombaFactory::GetHandle().CreateAnalysis(Root(), definition);
    }
    suite::test::TempDir dir;
};

// ---- factory ----

TEST_F(BackendTest, FactoryIsOneObjectAndBuildsCalibrationConstants) {
    EXPECT_EQ(&CYombaFactory::GetHandle(), &CYombaFactory::GetHandle());
    const IPrivatCalibration& calibration = CYombaFactory::GetHandle();

    // Five different values, so that two swapped arguments would show up in the field checks.
    double d = 1.5, t = 2.5, a = 3.5, b = 4.5, c = 5.5;
    auto tof = boost::dynamic_pointer_cast<VEXA::QUOR::CTOFCalibrationConstants>(
        calibration.GetTOFCalibConstants(d, t, a, b, c));
    ASSERT_TRUE(tof);
    EXPECT_EQ(tof->m_delay, 1.5);
    EXPECT_EQ(tof->m_timebase, 2.5);
    EXPECT_EQ(tof->c0, 3.5);
    EXPECT_EQ(tof->c1, 4.5);
    EXPECT_EQ(tof->c2, 5.5);
    // All-zero constants are still a valid request: an object comes back, not null.
    double zero = 0.0;
    EXPECT_TRUE(calibration.GetTOFCalibConstants(zero, zero, zero, zero, zero));

    double offset = 100.0, slope = 0.25;
    auto linear = boost::dynamic_pointer_cast<VEXA::QUOR::CLinearCalibrationConstants>(
        calibration.GetZoltPasteCalibConstants(offset, slope));
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->c0, 100.0);
    EXPECT_EQ(linear->c1, 0.25);

    // Methods 5 and 0 are run through the same checks: both must give the same type with the same
    // values in the fields compared.
    int points = 1024, method5 = 5, method0 = 0, mode = 1;
    bool other = true;
    double start = 10.0, span = 20.0, k0 = 1.0, k1 = 2.0, k2 = 3.0;
    auto icr5 = boost::dynamic_pointer_cast<VEXA::QUOR::CICRCalibrationConstants>(
        calibration.GetICRCalibConstants(points, method5, mode, other, start, span, k0, k1, k2));
    auto icr0 = boost::dynamic_pointer_cast<VEXA::QUOR::CICRCalibrationConstants>(
        calibration.GetICRCalibConstants(points, method0, mode, other, start, span, k0, k1, k2));
    ASSERT_TRUE(icr5 && icr0);
    for (const auto& icr : {icr5, icr0}) {
        EXPECT_EQ(icr->m_numPoints, 1024);
        EXPECT_EQ(icr->m_rawFromZero, 1);
        EXPECT_TRUE(icr->m_otherRoot);
        EXPECT_EQ(icr->m_rawStart, 10.0);
        EXPECT_EQ(icr->m_rawSpan, 20.0);
        EXPECT_EQ(icr->c0, 1.0);
        EXPECT_EQ(icr->c1, 2.0);
        EXPECT_EQ(icr->c2, 3.0);
    }
}

// Registering twice must do no harm. The analysis is then requested from the general factory,
// which is not told the backend, and the final cast proves that this backend served the request.
TEST_F(BackendTest, RegisteredForKindOneWithTheDataAccessFactory) {
    TofExperiment("1");
    RegisterBackend();
    RegisterBackend();
    boost::shared_ptr<const READ::IAnalysis> analysis;
    CRetCode code = CFactory::GetAnalysis(analysis, Root(), std::string());
    ASSERT_FALSE(code.GetError()) << FaultText(code);
    ASSERT_TRUE(analysis);
    std::string name;
    analysis->GetName(name);
    EXPECT_EQ(name, Root());
    EXPECT_TRUE(boost::dynamic_pointer_cast<const CYombaAnalysis>(analysis));
}

// ---- proxies ----

TEST_F(BackendTest, ProxiesShareTheCountAndTheLastOneDeletesTheSpectrum) {
    TofExperiment("1");
    const IPrivatSpecYM& spectra = CYombaFactory::GetHandle();
    const IPrivatProxiesYM& proxies = CYombaFactory::GetHandle();
    // The spectrum comes back as a raw pointer with a count of 0. The first proxy raises the
    // count, and the release of the last proxy deletes the object, so the pointer must not be used
    // after that.
    CYombaSpectrum* spectrum =
        spectra.GetYMSpectrum(Root(), "1", "1", eSC_TOF, eST_RAW, 7, DefinitionPtr());
    // A weak pointer watches the count without keeping it alive. Since the spectrum owns the
    // count, an expired pointer is the sign that the spectrum has been deleted.
    boost::weak_ptr<int32_t> count = spectrum->GetProxyCount();
    EXPECT_EQ(*count.lock(), 0);

    boost::shared_ptr<const READ::ISpectrum> read = proxies.GetYMReadSpectrumProxy(spectrum);
    EXPECT_EQ(*count.lock(), 1);
    // Further views of the spectrum, handed out by the spectrum itself.
    boost::shared_ptr<const READ::ISpecData> data;
    boost::shared_ptr<const READ::IVarTab> table;
    EXPECT_FALSE(read->GetSpecData(data).GetError());
    EXPECT_FALSE(read->GetVarTab(table).GetError());
    ASSERT_TRUE(data && table);
    // One each for the spectrum, data and table views: a view handed out by the spectrum keeps it
    // alive just as the first proxy does.
    EXPECT_EQ(*count.lock(), 3);

    // Forwarded unchanged.
    int id = 0;
    read->GetID(id);
    EXPECT_EQ(id, 7);
    std::string name;
    read->GetName(name);
    EXPECT_EQ(name, Root() + "\\1\\fid");

    // Releasing the spectrum interface first keeps the object for the other two.
    read.reset();
    EXPECT_EQ(*count.lock(), 2);
    table.reset();
    EXPECT_EQ(*count.lock(), 1);
    EXPECT_FALSE(count.expired());
    // The spectrum holds the count itself: it is gone only once the spectrum is.
    data.reset();
    EXPECT_TRUE(count.expired());
}

// No experiment is written for folder "new", so a spectrum object can be made before its files
// exist. Copying the shared pointer adds a holder but no proxy: the count stays 1, and the
// deletion waits for the second holder.
TEST_F(BackendTest, OnlyWriteProxyDeletesTheSpectrumAtOnce) {
    const IPrivatSpecYM& spectra = CYombaFactory::GetHandle();
    const IPrivatProxiesYM& proxies = CYombaFactory::GetHandle();
    CYombaSpectrum* spectrum =
        spectra.GetYMSpectrum(Root(), "new", "1", eSC_TOF, eST_RAW, -1, DefinitionPtr());
    boost::weak_ptr<int32_t> count = spectrum->GetProxyCount();
    boost::shared_ptr<WRITE::ISpectrum> writer = proxies.GetYMWriteSpectrumProxy(spectrum);
    boost::shared_ptr<WRITE::ISpectrum> copy = writer; // one proxy, two holders
    EXPECT_EQ(*count.lock(), 1);
    writer.reset();
    EXPECT_FALSE(count.expired());
    copy.reset();
    EXPECT_TRUE(count.expired());
}

TEST_F(BackendTest, CalibrationWithoutFileNameIsTheOneWithTheEmptyName) {
    TofExperiment("1");
    const IPrivatSpecYM& spectra = CYombaFactory::GetHandle();
    const IPrivatProxiesYM& proxies = CYombaFactory::GetHandle();
    CYombaSpectrum* spectrum =
        spectra.GetYMSpectrum(Root(), "1", "1", eSC_TOF, eST_RAW, 0, DefinitionPtr());
    boost::shared_ptr<const READ::ISpectrum> read = proxies.GetYMReadSpectrumProxy(spectrum);
    boost::shared_ptr<const READ::ICalibration> plain, named;
    EXPECT_FALSE(read->GetCalibration(plain).GetError());
    EXPECT_FALSE(read->GetCalibration(named, "").GetError());
    EXPECT_TRUE(plain && named);
    // Both calls succeed but each hands out an object of its own. Together with the read proxy
    // that makes the count of 3 checked next.
    EXPECT_NE(plain, named);
    EXPECT_EQ(*spectrum->GetProxyCount(), 3);

    // A data request for another type than one-dimensional data is refused.
    boost::shared_ptr<const READ::ISpecData> data = boost::shared_ptr<const READ::ISpecData>();
    CRetCode code = read->GetSpecData(data, eST_RAW);
    EXPECT_EQ(FaultId(code), eFAULT_NOT_IMPLEMENTED);
    EXPECT_EQ(FaultText(code), "CYombaSpectrum::GetSpecData");
    EXPECT_FALSE(data);
}

TEST_F(BackendTest, AddedSpectrumLivesAsLongAsItsWriteProxy) {
    auto analysis = Analysis();
    boost::shared_ptr<WRITE::ISpectrum> spectrum;
    // The name is given as text; the number 5 in a CAny is refused, as a later test shows.
    CRetCode code = analysis->AddSpectrum(spectrum, eSC_TOF, CAny("3"));
    ASSERT_FALSE(code.GetError()) << FaultText(code);
    ASSERT_TRUE(spectrum);
    // A spectrum with nothing handed to it flushes without writing and without error.
    EXPECT_FALSE(spectrum->Flush().GetError());
    spectrum.reset();
    // Releasing the proxy destroys the spectrum and has no return value to carry a fault, so the
    // handler's stored code is looked at instead.
    EXPECT_FALSE(CSORVErrorHandler::GetReturnCode().GetError());
}

// ---- spectrum collection ----

TEST_F(BackendTest, CollectionVisitsNumberedFoldersInNumericOrder) {
    // Written out of order, and with "10" among them, because a text sort would give 1, 10, 2
    // where 1, 2, 10 is wanted.
    for (const char* name : {"10", "2", "1"})
        TofExperiment(name);
    auto analysis = Analysis();
    boost::shared_ptr<const READ::ISpecCollection> collection;
    CRetCode code = analysis->GetSpecCollection(collection, 0);
    ASSERT_FALSE(code.GetError()) << FaultText(code);
    ASSERT_TRUE(collection);
    int count = 0;
    collection->GetNumberOfSpec(count);
    EXPECT_EQ(count, 3);
    eSPECTRUM_COLLECTION kind = eSC_NONE;
    collection->GetCollectionType(kind);
    EXPECT_EQ(kind, eSC_TOF);

    const char* const expected[] = {"1", "2", "10"};
    for (int i = 0; i < 3; ++i) {
        boost::shared_ptr<const READ::ISpectrum> spectrum;
        ASSERT_FALSE(collection->GetSpectrum(spectrum, i).GetError());
        int id = -5;
        spectrum->GetID(id);
        // The id is the position in the collection and not the folder number: folder "10" has id
        // 2.
        EXPECT_EQ(id, i);
        std::string name;
        spectrum->GetName(name);
        EXPECT_EQ(name, Root() + "\\" + expected[i] + "\\fid");
    }

    // The same index twice: two spectrum objects, each behind its own proxy.
    boost::shared_ptr<const READ::ISpectrum> first, second;
    collection->GetSpectrum(first, 1);
    collection->GetSpectrum(second, 1);
    EXPECT_NE(first, second);
    std::string a, b;
    first->GetName(a);
    second->GetName(b);
    EXPECT_EQ(a, b);

    // Out of range: fault 34, the output stays.
    for (int bad : {-1, 3}) {
        boost::shared_ptr<const READ::ISpectrum> kept = first;
        code = collection->GetSpectrum(kept, bad);
        EXPECT_EQ(FaultId(code), eFAULT_INVALID_SPECTRUM_INDEX) << bad;
        EXPECT_EQ(FaultText(code), "index is invalid");
        EXPECT_EQ(kept, first);
    }
}

// The directory is empty, so no kind can be found. The code carries a fault and the output is
// filled all the same: a caller must not take a fault here to mean that there is no collection. It
// holds no spectra, which makes even index 0 invalid.
TEST_F(BackendTest, UnknownKindIsServedAsTofWithAWarning) {
    auto analysis = Analysis();
    boost::shared_ptr<const READ::ISpecCollection> collection;
    CRetCode code = analysis->GetSpecCollection(collection, 0);
    EXPECT_EQ(FaultId(code), eFAULT_UNKNOWN_SPECTRUM_KIND);
    EXPECT_EQ(FaultText(code), "unknown spectrum collection");
    ASSERT_TRUE(collection);
    eSPECTRUM_COLLECTION kind = eSC_NONE;
    collection->GetCollectionType(kind);
    EXPECT_EQ(kind, eSC_TOF);
    int count = -1;
    collection->GetNumberOfSpec(count);
    EXPECT_EQ(count, 0);
    boost::shared_ptr<const READ::ISpectrum> spectrum;
    EXPECT_EQ(FaultId(collection->GetSpectrum(spectrum, 0)), eFAULT_INVALID_SPECTRUM_INDEX);
    EXPECT_FALSE(spectrum);
}

// ---- analysis ----

TEST_F(BackendTest, CollectionIndexOtherThanZeroIsAFailure) {
    TofExperiment("1");
    auto analysis = Analysis();
    boost::shared_ptr<const READ::ISpecCollection> collection;
    ASSERT_FALSE(analysis->GetSpecCollection(collection, 0).GetError());
    // Keeps the good collection for comparison, to show that a refused index does not clear or
    // replace the caller's pointer.
    const auto before = collection;
    for (int index : {1, -1}) {
        CRetCode code = analysis->GetSpecCollection(collection, index);
        EXPECT_EQ(FaultId(code), eFAULT_INVALID_SPECTRUM_INDEX) << index;
        EXPECT_EQ(collection, before);
    }
    int collections = 0;
    analysis->GetNumberOfCollections(collections);
    EXPECT_EQ(collections, 1);
}

// Unlike the empty directory above, a data file without its type file is a real failure: the fault
// comes back and no collection is made.
TEST_F(BackendTest, DiscoveryFaultLeavesTheOutput) {
    Write("1\\fid", "xxxx"); // no type file
    auto analysis = Analysis();
    boost::shared_ptr<const READ::ISpecCollection> collection;
    CRetCode code = analysis->GetSpecCollection(collection, 0);
    EXPECT_EQ(FaultId(code), eFAULT_FILE_OPEN);
    EXPECT_FALSE(collection);
}

TEST_F(BackendTest, WhatTheFormatDoesNotCarryAnswersEmptyValues) {
    // The doubled and trailing backslashes must come back from GetName as they were given, and the
    // folder does not have to exist.
    const std::string path = "c:\\Some\\Where\\\\odd\\";
    auto analysis = CYombaFactory::GetHandle().CreateAnalysis(path, "");
    std::string name;
    analysis->GetName(name);
    EXPECT_EQ(name, path);

    // Runs both ways of reporting. The outputs are declared inside the loop with non-empty start
    // values, so each round proves that they are cleared, also when the call throws.
    for (bool throwing : {false, true}) {
        CSORVErrorHandler::SetErrorThrow(throwing);
        int id = 5;
        std::string text = "x";
        READ::CDateTimeTZI time(READ::CDateTime(2000, 1, 2, 3, 4, 5, 0));
        // The EXPECT_FALSE after the call is reached only if nothing was thrown, so a missing
        // exception fails in the throwing round, and an unwanted one fails in the other.
        auto expectNotImplemented = [&](auto call, const char* operation) {
            try {
                CRetCode code = call();
                EXPECT_FALSE(throwing) << operation;
                EXPECT_EQ(FaultId(code), eFAULT_NOT_IMPLEMENTED) << operation;
                EXPECT_EQ(FaultText(code), std::string("CYombaAnalysis::") + operation);
            } catch (const CSORVNotImplException& fault) {
                EXPECT_TRUE(throwing) << operation;
                EXPECT_EQ(std::string(fault.what()), std::string("CYombaAnalysis::") + operation);
            }
        };
        expectNotImplemented([&] { return analysis->GetSystemID(id); }, "GetSystemID");
        EXPECT_EQ(id, -1);
        expectNotImplemented([&] { return analysis->GetSystemName(text); }, "GetSystemName");
        EXPECT_EQ(text, "");
        text = "x";
        expectNotImplemented([&] { return analysis->GetOperatorName(text); }, "GetOperatorName");
        EXPECT_EQ(text, "");
        expectNotImplemented([&] { return analysis->GetDateTime(time); }, "GetDateTime");
        EXPECT_FALSE(time.IsValid());
        EXPECT_FALSE(time.HasOffset());
        expectNotImplemented([&] { return analysis->SetName("n"); }, "SetName");
    }
}

TEST_F(BackendTest, AddSpectrumRefusesNamesThatLeaveTheAnalysis) {
    auto analysis = Analysis();
    // Covers a number, an empty CAny, empty text, the two dot names, and names holding either kind
    // of separator.
    const std::vector<CAny> refused = {CAny(5),      CAny(),      CAny(""),
                                       CAny(".."),   CAny("."),   CAny("..\\x"),
                                       CAny("a\\b"), CAny("a/b"), CAny("\\")};
    for (size_t i = 0; i < refused.size(); ++i) {
        boost::shared_ptr<WRITE::ISpectrum> spectrum;
        CRetCode code = analysis->AddSpectrum(spectrum, eSC_TOF, refused[i]);
        EXPECT_EQ(FaultId(code), eFAULT_NOT_AVAILABLE) << i;
        EXPECT_FALSE(spectrum) << i;
    }
    boost::shared_ptr<WRITE::ISpectrum> spectrum;
    CRetCode code = analysis->AddSpectrum(spectrum, eSC_TOF, CAny(5));
    EXPECT_EQ(FaultText(code), "not available");

    CSORVErrorHandler::SetErrorThrow(true);
    EXPECT_THROW(analysis->AddSpectrum(spectrum, eSC_TOF, CAny("..")), CSORVBaseException);
}

TEST_F(BackendTest, ParameterDescriptionsOfTheDefinitionFile) {
    // Without a definition file there is nothing to describe.
    boost::shared_ptr<const READ::IVarTab> table;
    CRetCode code = Analysis()->GetVarTabDescription(table);
    EXPECT_EQ(FaultId(code), eFAULT_NOT_FOUND);
    EXPECT_EQ(FaultText(code), "no parameter description available");
    EXPECT_FALSE(table);

    const std::string file = Root() + "\\definition.xml";
    Write("definition.xml", kDefinition);
    // The analysis is a temporary that is gone after this statement, while the table is used to
    // the end of the test; the table must therefore keep its definitions alive itself.
    code = Analysis(file)->GetVarTabDescription(table);
    ASSERT_FALSE(code.GetError()) << FaultText(code);
    ASSERT_TRUE(table);
    int count = 0;
    table->GetNumberOfParameters(count);
    // Both groups of the definition file in one table. Its order is Beta, NoSHOTS, POLARI, alpha,
    // which gives the indexes 0 and 3 used below.
    EXPECT_EQ(count, 4);

    // Byte order: upper case before lower case.
    CParameter parameter;
    table->GetParameter(parameter, 0);
    std::string name;
    parameter.GetAttrib("name", name);
    EXPECT_EQ(name, "Beta");
    double beta = 0.0;
    EXPECT_TRUE(parameter.GetValue(beta));
    EXPECT_EQ(beta, 2.5);
    table->GetParameter(parameter, 3);
    parameter.GetAttrib("name", name);
    EXPECT_EQ(name, "alpha");

    // The default applied to the copy handed out.
    ASSERT_FALSE(table->GetParameter(parameter, "NoSHOTS").GetError());
    int shots = 0;
    EXPECT_TRUE(parameter.GetValue(shots));
    EXPECT_EQ(shots, 100);

    // A missing name and an index past the end give an empty parameter and a warning.
    parameter.SetValue(1);
    EXPECT_EQ(FaultId(table->GetParameter(parameter, "none")), eFAULT_NOT_FOUND);
    EXPECT_TRUE(parameter.IsEmpty());
    parameter.SetValue(1);
    code = table->GetParameter(parameter, 4);
    EXPECT_EQ(FaultId(code), eFAULT_INVALID_PARAMETER_INDEX);
    EXPECT_EQ(FaultText(code), "index is invalid");
    EXPECT_TRUE(parameter.IsEmpty());

    std::string text = "old";
    // Enum values count from 0, so 1 picks the second one. An index past the two values fails and
    // empties the text, and a parameter that is no enum fails with the same message.
    EXPECT_FALSE(table->GetEnum(text, 1, "POLARI").GetError());
    EXPECT_EQ(text, "negative");
    code = table->GetEnum(text, 7, "POLARI");
    EXPECT_EQ(FaultText(code), "invalid enum value");
    EXPECT_EQ(text, "");
    text = "old";
    EXPECT_EQ(FaultText(table->GetEnum(text, 0, "NoSHOTS")), "invalid enum value");
    EXPECT_EQ(FaultId(table->GetEnum(text, 0, "nothing")), eFAULT_NOT_FOUND);

    // Throwing is off here, yet a null definition still throws: a constructor has no return code
    // to report through.
    EXPECT_THROW(CYombaAnalysis::CVarTabDescImpl{DefinitionPtr()}, CSORVBaseException);
}

// Records what the analysis hands to the collection builder.
class RecordingCollections : public IPrivatSpecCollYM {
public:
    // Stores the arguments and answers with a null collection. The analysis still reports success,
    // so these tests check the recorder and leave the collection alone.
    boost::shared_ptr<const READ::ISpecCollection>
    GetYMSpecCollection(const NumericPathSet& folders, eSPECTRUM_COLLECTION kind,
                        DefinitionPtr definitions) const override {
        m_Folders = folders;
        m_eKind = kind;
        m_pDefinitions = definitions;
        return {};
    }
    // Mutable because the overridden method is const. Each call overwrites the fields, so they
    // describe the latest request only.
    mutable NumericPathSet m_Folders;
    mutable eSPECTRUM_COLLECTION m_eKind = eSC_NONE;
    mutable DefinitionPtr m_pDefinitions;
};

class AnalysisOverRecorder : public CYombaAnalysis {
public:
    // Only the collection builder is replaced; the other two arguments stay the real factory. The
    // tests declare the recorder before the analysis, so it is destroyed after it.
    AnalysisOverRecorder(const std::string& path, const std::string& definitionFile,
                         const IPrivatSpecCollYM* collections)
        : CYombaAnalysis(path, definitionFile, collections, &CYombaFactory::GetHandle(),
                         &CYombaFactory::GetHandle()) {}
};

TEST_F(BackendTest, EachCollectionKindGetsItsDescriptions) {
    const std::string file = Root() + "\\definition.xml";
    Write("definition.xml", kDefinition);
    // {SPType, kind, number of described parameters}: PSD gets the common ones only.
    const int cases[][3] = {
        {0, eSC_TOF, 4}, {1, eSC_PSD, 2}, {2, eSC_VREK, 4}, {3, eSC_ZOLT_SEGMENT, 4}};
    for (const auto& c : cases) {
        // A new directory per case, so that discovery sees a single folder with a single SPType.
        // The definition file stays in the fixture's directory, outside the searched one.
        suite::test::TempDir fresh;
        const std::string folder = Win(fresh.path()) + "\\1";
        ASSERT_TRUE(fs::CreateDirectories(folder + "\\pdata\\1"));
        ASSERT_TRUE(fs::WriteFile(folder + "\\fid", "xxxx"));
        ASSERT_TRUE(fs::WriteFile(folder + "\\sptype", "tof\n"));
        ASSERT_TRUE(
            fs::WriteFile(folder + "\\acqus", "##$SPType= " + std::to_string(c[0]) + "\n##END=\n"));
        ASSERT_TRUE(fs::WriteFile(folder + "\\pdata\\1\\procs", "##$SI= 1\n##END=\n"));
        RecordingCollections recorder;
        AnalysisOverRecorder analysis(Win(fresh.path()), file, &recorder);
        boost::shared_ptr<const READ::ISpecCollection> collection;
        EXPECT_FALSE(analysis.GetSpecCollection(collection, 0).GetError()) << c[0];
        EXPECT_EQ(recorder.m_eKind, c[1]);
        ASSERT_TRUE(recorder.m_pDefinitions) << c[0];
        EXPECT_EQ(static_cast<int>(recorder.m_pDefinitions->size()), c[2]) << c[0];
    }

    // A lone ICR folder gets the MS description; without a definition file nothing.
    Write("icr\\fid", "xxxx");
    Write("icr\\sptype", "ICR\n");
    RecordingCollections recorder;
    // The analysis path is the experiment folder itself and not its parent, so the recorded folder
    // set holds just that path.
    AnalysisOverRecorder icr(Root() + "\\icr", file, &recorder);
    boost::shared_ptr<const READ::ISpecCollection> collection;
    icr.GetSpecCollection(collection, 0);
    EXPECT_EQ(recorder.m_eKind, eSC_ICR);
    ASSERT_TRUE(recorder.m_pDefinitions);
    EXPECT_EQ(recorder.m_pDefinitions->size(), 4u);
    EXPECT_EQ(recorder.m_Folders, NumericPathSet{Root() + "\\icr"});

    // Reuses the recorder, which still holds the four definitions of the previous call; a null
    // pointer afterwards proves that null was really passed on.
    AnalysisOverRecorder bare(Root() + "\\icr", "", &recorder);
    bare.GetSpecCollection(collection, 0);
    EXPECT_FALSE(recorder.m_pDefinitions);
}

} // namespace

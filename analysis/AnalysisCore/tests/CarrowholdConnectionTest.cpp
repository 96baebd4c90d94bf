/*
 * Runs the database connection against a local HTTP server and checks what it sends, what it does
 * with the answer and how it fails. A fixture analysis supplies the values, SendSpectrum turns
 * them into an XML request and posts it, and the identifier in a good answer is written back into
 * the spectrum's table. Tests that concern only the XML take it straight from the concrete class
 * without a server. A reply has to be set on the server before the send it answers, and it stays
 * in force for later sends until replaced. Tests that change settings first point the registry at
 * a temporary folder.
 */
#include "analysis/AnalysisCore/CarrowholdConnection.h"

#include "analysis/AnalysisCore/tests/Fixture.h"
#include "analysis/objects/DateTime.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/PeakList.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/http/HttpRequest.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace analysiscore::test;
using platform::com::_com_error;
using suite::test::HttpReply;
using suite::test::LocalHttpServer;
using VEXA::PEAKORA::CCarrowholdConnection;
using VEXA::PEAKORA::CPKException;
using VEXA::PEAKORA::ICarrowholdConnection;
using VEXA::PEAKORA::ICarrowholdResult;

namespace {

// A successful answer. Its identifier 42 differs from the 41 in the fixture's table, so a test can
// tell whether an answer was written back.
const std::string kStored =
    "<result><dbe tblname=\"MSData\" id=\"42\" action=\"insert\"/></result>";

// The two peaks have different values set: the first a mass and an area, the second a mass, an
// intensity, a resolution and a flag. The request must list only the values a peak has, so neither
// peak may be filled up without changing the expected text.
CPELTPtr<IPeakList> TwoPeaks() {
    CPELTPtr<IPeakList> list = CPeakList::Create();
    CPELTPtr<IPeakListMetaData> info = CPeakListMetaData::Create();
    info->SetCreatorName("finder");
    info->SetCountOfAveragedSpectra(250);
    info->SetDateTime(CDateTime::Create(2004, 3, 17, 10, 31, 0));
    list->SetMetaData(info);
    CPELTPtr<IPeak> first = CPeak::Create(kSumFinder, nullptr);
    first->SetMass(900.25);
    first->SetArea(12.5);
    CPELTPtr<IPeak> second = CPeak::Create(kSumFinder, nullptr);
    second->SetMass(1200.5);
    second->SetIntensity(50.0);
    second->SetResolution(1000.0);
    second->SetBackgroundFlag(false);
    list->Add(first);
    list->Add(second);
    return list;
}

// An analysis in D:\Data\Run7 holding one spectrum 0_A1\1SRef whose table knows every
// value the request sends.
struct FixtureAnalysis {
    CPELTPtr<IAnalysis> analysis = CAnalysis::Create();
    CPELTPtr<ISpectrum> spectrum;

    // With fragment set, MakeSpectrum has to supply a table of the fragment kind, because the
    // parent mass test casts it to that type.
    explicit FixtureAnalysis(bool fragment = false)
        : spectrum(MakeSpectrum("0_A1\\1SRef", fragment)) {
        analysis->GetMetaData()->SetPathName("D:\\Data\\Run7");
        analysis->GetMetaData()->SetDateTime(CDateTime::Create(2004, 3, 17, 10, 25, 2));
        analysis->Add(spectrum);
        CFixtureVarTab& v = Values(spectrum->GetVarTab());
        // The comments exercise the conversion from UTF-8 to Latin-1 and the escaping: C3 A9
        // becomes the single byte E9, the euro sign has no Latin-1 code and becomes a question
        // mark, and < and & are escaped while quotes in element text stay.
        v.texts = {{"MSDataID", "41"},
                   {"SpectrumID", "S-1"},
                   {"ReferencedSpectrumID", "S-0"},
                   {"InstrumentName", "Reflex"},
                   {"TargetPartNr", "26983"},
                   {"Comment1", "Probe caf\xC3\xA9"},
                   {"Comment2", "5 \xE2\x82\xAC"},
                   {"Comment3", "a<b & \"c\""},
                   {"ChipNoName", "chip2"},
                   {"PatchNoName", "A1"},
                   {"RunDefinitionID", "run-9"},
                   {"TargetName", "T_12_345_6789"},
                   {"TarvoCode", "26983.17.3"},
                   {"GelCode", "gel-4"}};
        v.numbers = {{"InstrumentType", 1}, {"AppType", 2}, {"TargetCounter", 3}};
        // Reals are sent with 16 significant digits, trailing zeros included: 1108033.24 becomes
        // 1108033.240000000 and 12.5 becomes 12.50000000000000.
        v.reals = {{"ML1", 1108033.24},
                   {"ML2", 12.5},
                   {"ML3", 0.3},
                   {"TimeBase", 0.5},
                   {"TimeDelay", 5000.0}};
        v.hasShots = true;
        v.shots = 250;
        spectrum->SetPeakList(TwoPeaks());
    }
};

// Passes login and time limit explicitly, so tests using it do not depend on those two settings.
// The shorter Create, used in the settings test, takes both from the registry.
CPELTPtr<ICarrowholdConnection> Connect(const std::string& base, int32_t seconds = 5) {
    return CCarrowholdConnection::Create(base, "Peakora", "1.1.67", "TOFUser", seconds);
}

// Builds the XML without sending it; no server stands behind the address. The cast is needed
// because the method is called on the concrete class and not through the interface.
std::string Request(const CPELTPtr<IAnalysis>& analysis, const CPELTPtr<ISpectrum>& spectrum) {
    const CPELTPtr<ICarrowholdConnection> connection = Connect("http://db");
    return dynamic_cast<CCarrowholdConnection&>(*connection.Get())
        .CreateXMLDataBaseString(analysis, spectrum);
}

// Cuts out the MSData element with its closing tag, whose 9 characters are the 9 added to end. An
// element written as <MSData/> has no closing tag, so the rest of the request is returned. The
// request must contain the element, since substr throws when start is npos.
std::string MSDataOf(const std::string& request) {
    const size_t start = request.find("<MSData");
    const size_t end = request.find("</MSData>");
    return request.substr(start, end == std::string::npos ? std::string::npos : end + 9 - start);
}

TEST(CarrowholdConnection, TheRequestIsSentByteForByteAsLatin1) {
    LocalHttpServer server;
    server.SetReply({200, "OK", {{"Content-Type", "text/xml"}}, kStored, 0});
    FixtureAnalysis fixture;
    Connect(server.BaseAddress())->SendSpectrum(fixture.analysis, fixture.spectrum);

    // This must stop the test on failure, because the next line indexes the first request.
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto sent = server.Requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/extensions/kvxInsertExt.dll?MSData");
    EXPECT_EQ(sent.Header("Content-Type"), "text/xml");
    // The paths show how names are composed: MSDataString joins the last folder of the analysis
    // path and the spectrum name with a slash, while MSDataSourceFile keeps the full path and
    // appends pdata\1r. InstrumentName is sent twice, as instrumenthost and as MassSpectrometer.
    const std::string expected =
        "<?xml version='1.0' encoding='ISO8859-1'?>\r\n"
        "<db flavor=\"0\">\r\n"
        "\t<fileinfo type=\"msdata\" typeversion=\"1.0\" appname=\"Peakora\" "
        "appversion=\"1.1.67\"/>\r\n"
        "\t<MSData id=\"41\">\r\n"
        "\t\t<MSDataId>41</MSDataId>\r\n"
        "\t\t<idstr>S-1</idstr>\r\n"
        "\t\t<idrefstr>S-0</idrefstr>\r\n"
        "\t\t<instrumenttype>1</instrumenttype>\r\n"
        "\t\t<instrumenthost>Reflex</instrumenthost>\r\n"
        "\t\t<apptype>2</apptype>\r\n"
        "\t\t<Login>TOFUser</Login>\r\n"
        "\t\t<MSDataNumber>26983</MSDataNumber>\r\n"
        "\t\t<MSDataString>Run7/0_A1\\1SRef</MSDataString>\r\n"
        "\t\t<MSAcqDate>2004-03-17 10:25:02</MSAcqDate>\r\n"
        "\t\t<MSProcDate>2004-03-17 10:30:00</MSProcDate>\r\n"
        "\t\t<MSDataSourceFile>D:\\Data\\Run7\\0_A1\\1SRef\\pdata\\1r</MSDataSourceFile>\r\n"
        "\t\t<MassSpectrometer>Reflex</MassSpectrometer>\r\n"
        "\t\t<DataComment1>Probe caf\xE9</DataComment1>\r\n"
        "\t\t<DataComment2>5 ?</DataComment2>\r\n"
        "\t\t<DataComment3>a&lt;b &amp; \"c\"</DataComment3>\r\n"
        "\t\t<MSDataType>0</MSDataType>\r\n"
        "\t\t<ChipNo>chip2</ChipNo>\r\n"
        "\t\t<PatchNo>A1</PatchNo>\r\n"
        "\t\t<runidstr>run-9</runidstr>\r\n"
        "\t\t<TargetName>T_12_345_6789</TargetName>\r\n"
        "\t\t<TgCount>3</TgCount>\r\n"
        "\t\t<TarvoCode>26983.17.3</TarvoCode>\r\n"
        "\t\t<Gelcode>gel-4</Gelcode>\r\n"
        "\t\t<ml1>1108033.240000000</ml1>\r\n"
        "\t\t<ml2>12.50000000000000</ml2>\r\n"
        "\t\t<ml3>0.3000000000000000</ml3>\r\n"
        "\t\t<dw>0.5000000000000000</dw>\r\n"
        "\t\t<delay>5000.000000000000</delay>\r\n"
        "\t\t<shots>250</shots>\r\n"
        "\t\t<pklist date=\"2004-03-17 10:31:00\" version=\"1.0\" creator=\"finder\" "
        "shots=\"250\">\r\n"
        "\t\t\t<pk>\r\n"
        "\t\t\t\t<area>12.50000000000000</area>\r\n"
        "\t\t\t\t<mass>900.2500000000000</mass>\r\n"
        "\t\t\t\t<meth>5</meth>\r\n"
        "\t\t\t</pk>\r\n"
        "\t\t\t<pk>\r\n"
        "\t\t\t\t<absi>50.00000000000000</absi>\r\n"
        "\t\t\t\t<background>false</background>\r\n"
        "\t\t\t\t<mass>1200.500000000000</mass>\r\n"
        "\t\t\t\t<meth>5</meth>\r\n"
        "\t\t\t\t<reso>1000.000000000000</reso>\r\n"
        "\t\t\t</pk>\r\n"
        "\t\t</pklist>\r\n"
        "\t</MSData>\r\n"
        "</db>\r\n";
    // The whole body is compared, so a change in element order, indentation or line ends also
    // fails here.
    EXPECT_EQ(sent.body, expected);
}

TEST(CarrowholdConnection, TheStoredIdentifierGoesBackIntoTheSpectrumAndIntoTheNextRequest) {
    LocalHttpServer server;
    server.SetReply({200, "OK", {}, kStored, 0});
    FixtureAnalysis fixture;
    // Without a stored identifier the spectrum counts as new, and the first request must carry
    // neither the id attribute nor the MSDataId element.
    Values(fixture.spectrum->GetVarTab()).texts.erase("MSDataID");
    // Building the fixture changes the analysis, so the flag is cleared here; otherwise the check
    // after the send would prove nothing.
    CPELTPtr<IModified>(fixture.analysis)->ResetModified();

    const CPELTPtr<ICarrowholdConnection> connection = Connect(server.BaseAddress());
    CPELTPtr<ICarrowholdResult> result =
        connection->SendSpectrum(fixture.analysis, fixture.spectrum);
    const std::string first = server.Requests()[0].body;
    EXPECT_EQ(first.find(" id=\""), std::string::npos);
    EXPECT_EQ(first.find("MSDataId"), std::string::npos);
    // With no identifier, idstr follows directly as the first child.
    EXPECT_NE(MSDataOf(first).find("<MSData>\r\n\t\t<idstr>"), std::string::npos);

    std::string id;
    ASSERT_TRUE(fixture.spectrum->GetVarTab()->GetMSDataID(id));
    EXPECT_EQ(id, "42");
    EXPECT_TRUE(CPELTPtr<IModified>(fixture.analysis)->IsModified()) << "the table changed";

    // The same connection and spectrum are used again, so the 42 in this request can come only
    // from the first answer.
    connection->SendSpectrum(fixture.analysis, fixture.spectrum);
    const std::string second = server.Requests()[1].body;
    EXPECT_NE(second.find("<MSData id=\"42\">\r\n\t\t<MSDataId>42</MSDataId>"), std::string::npos)
        << second;

    // An answer that reports an error writes nothing.
    server.SetReply(
        {200, "OK", {}, "<error><error code=\"17\">Duplicate spectrum</error></error>", 0});
    // The error arrives with status 200, so it is recognised from the body. It is returned as a
    // result and not thrown.
    result = connection->SendSpectrum(fixture.analysis, fixture.spectrum);
    EXPECT_TRUE(result->IsError());
    ASSERT_TRUE(fixture.spectrum->GetVarTab()->GetMSDataID(id));
    EXPECT_EQ(id, "42");
}

TEST(CarrowholdConnection, FragmentSpectraSendTypeOneAndTheirParentMass) {
    FixtureAnalysis ms;
    const std::string plain = Request(ms.analysis, ms.spectrum);
    EXPECT_NE(plain.find("<MSDataType>0</MSDataType>"), std::string::npos);
    EXPECT_EQ(plain.find("ParentMass"), std::string::npos);

    FixtureAnalysis fragment(true);
    // The reference cast throws if the table is not of the fragment kind, so a wrong fixture
    // cannot pass unnoticed.
    dynamic_cast<CFixtureFragmentVarTab&>(Values(fragment.spectrum->GetVarTab())).parentMass =
        1500.75;
    const std::string request = Request(fragment.analysis, fragment.spectrum);
    EXPECT_NE(request.find("<MSDataType>1</MSDataType>"), std::string::npos);
    // The neighbours are part of the search text because the position counts too: ParentMass
    // stands between Gelcode and ml1.
    EXPECT_NE(request.find("<Gelcode>gel-4</Gelcode>\r\n\t\t<ParentMass>1500.750000000000</"
                           "ParentMass>\r\n\t\t<ml1>"),
              std::string::npos);
}

TEST(CarrowholdConnection, ContentDependsOnWhatTheAnalysisHolds) {
    // When the spectrum cannot be described, the request is still built with its frame and an
    // empty MSData element.
    const std::string emptyData = "\t<MSData/>\r\n</db>\r\n";
    {
        FixtureAnalysis fixture;
        EXPECT_NE(Request(fixture.analysis, nullptr).find(emptyData), std::string::npos)
            << "null spectrum";
        EXPECT_NE(Request(nullptr, fixture.spectrum).find(emptyData), std::string::npos)
            << "null analysis";
        // The spectrum itself is still there; the missing table alone is enough to empty the
        // element.
        fixture.spectrum->SetVarTab(nullptr);
        EXPECT_NE(Request(fixture.analysis, fixture.spectrum).find(emptyData), std::string::npos)
            << "no table";
    }
    {
        FixtureAnalysis fixture;
        fixture.spectrum->SetMetaData(nullptr);
        EXPECT_NE(Request(fixture.analysis, fixture.spectrum).find(emptyData), std::string::npos)
            << "no metadata";
    }
    {
        // A folder path without a backslash: no "MSDataString", still the source file.
        FixtureAnalysis fixture;
        // The run name is what follows the last backslash: D:\Data\Run7 gives Run7, but plain Run7
        // has no backslash and gives no name.
        fixture.analysis->GetMetaData()->SetPathName("Run7");
        const std::string request = Request(fixture.analysis, fixture.spectrum);
        EXPECT_EQ(request.find("MSDataString"), std::string::npos);
        EXPECT_NE(request.find("<MSDataSourceFile>Run7\\0_A1\\1SRef\\pdata\\1r</MSDataSourceFile>"),
                  std::string::npos);
    }
    {
        // No peak list: an empty "pklist" last; a list without peaks: its attributes only.
        FixtureAnalysis fixture;
        fixture.spectrum->SetPeakList(nullptr);
        EXPECT_NE(Request(fixture.analysis, fixture.spectrum)
                      .find("<shots>250</shots>\r\n\t\t<pklist/>\r\n\t</MSData>"),
                  std::string::npos);
        // A new list already has metadata, so the date can be set directly. Creator and shots are
        // not set and their attributes are left out, while the version is still written.
        CPELTPtr<IPeakList> list = CPeakList::Create();
        list->GetMetaData()->SetDateTime(CDateTime::Create(2004, 3, 17, 10, 31, 0));
        fixture.spectrum->SetPeakList(list);
        EXPECT_NE(Request(fixture.analysis, fixture.spectrum)
                      .find("<pklist date=\"2004-03-17 10:31:00\" version=\"1.0\"/>"),
                  std::string::npos);
    }
    {
        // A table that knows nothing sends the login and the type only.
        FixtureAnalysis fixture;
        // Values that come from the analysis and the spectrum's own metadata, such as the path and
        // the two dates, do not depend on this table and still appear in the expected text.
        fixture.spectrum->SetVarTab(CFixtureVarTab::Create());
        fixture.spectrum->SetPeakList(nullptr);
        // Comparing the complete element also proves that absent values leave no empty elements
        // behind.
        EXPECT_EQ(
            MSDataOf(Request(fixture.analysis, fixture.spectrum)),
            "<MSData>\r\n\t\t<Login>TOFUser</Login>\r\n\t\t<MSDataString>Run7/0_A1\\1SRef</"
            "MSDataString>\r\n"
            "\t\t<MSAcqDate>2004-03-17 10:25:02</MSAcqDate>\r\n\t\t<MSProcDate>2004-03-17 "
            "10:30:00</MSProcDate>\r\n"
            "\t\t<MSDataSourceFile>D:\\Data\\Run7\\0_A1\\1SRef\\pdata\\1r</MSDataSourceFile>\r\n"
            "\t\t<MSDataType>0</MSDataType>\r\n\t\t<pklist/>\r\n\t</MSData>");
    }
}

TEST(CarrowholdConnection, AddressLoginAndTimeLimitComeFromTheSettings) {
    suite::test::TempDir dir;
    // Redirects the settings to a temporary folder, so the login and time limit written below do
    // not reach the settings of the user running the tests. It has to come before the first
    // connection that reads them.
    suite::test::ScopedEnv registry("KORVANE_REGISTRY_DIR", dir / "registry");
    auto address = [](CPELTPtr<ICarrowholdConnection> c) {
        return dynamic_cast<CCarrowholdConnection*>(c.Get())->GetRequestAddress();
    };
    EXPECT_EQ(address(CCarrowholdConnection::Create("http://db", "P", "1")),
              "http://db/extensions/kvxInsertExt.dll?MSData");
    // The base address is joined as it stands: a trailing slash is kept and yields two slashes in
    // a row.
    EXPECT_EQ(address(CCarrowholdConnection::Create("http://db/", "P", "1")),
              "http://db//extensions/kvxInsertExt.dll?MSData");

    LocalHttpServer server;
    server.SetReply({200, "OK", {}, kStored, 0});
    FixtureAnalysis fixture;
    // The login is set before the connection is created, so it is in place whether it is read on
    // creation or on sending.
    VEXA::PEAKORA::CRegistryIO::SetCarrowholdLogin("anna");
    CCarrowholdConnection::Create(server.BaseAddress(), "P", "1")
        ->SendSpectrum(fixture.analysis, fixture.spectrum);
    EXPECT_NE(server.Requests()[0].body.find("<Login>anna</Login>"), std::string::npos);

    // One second from the settings ends an upload the server does not answer.
    VEXA::PEAKORA::CRegistryIO::SetCarrowholdTimeout(1);
    // The last field holds the answer back far longer than the one second allowed, so the time
    // limit ends the exchange first.
    server.SetReply({200, "OK", {}, kStored, 10000});
    // A new connection is created after the limit was changed, so that it can pick up the new
    // value.
    const CPELTPtr<ICarrowholdConnection> slow =
        CCarrowholdConnection::Create(server.BaseAddress(), "P", "1");
    try {
        slow->SendSpectrum(fixture.analysis, fixture.spectrum);
        // Reached only if SendSpectrum returns, which would mean that the limit had no effect.
        ADD_FAILURE() << "no time limit";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), platform::http::INET_E_CONNECTION_TIMEOUT);
    }
}

TEST(CarrowholdConnection, FailuresLeaveTheSpectrumAlone) {
    LocalHttpServer server;
    FixtureAnalysis fixture;
    const CPELTPtr<ICarrowholdConnection> connection = Connect(server.BaseAddress());
    // A status that is not 2xx is the server's failure, whatever the body says: an error
    // reply with the status and the address it came from.
    server.SetReply({500, "Internal Server Error", {}, kStored, 0});
    // The body is the successful answer on purpose: if the status were ignored, this would look
    // like a stored spectrum with identifier 42.
    const CPELTPtr<ICarrowholdResult> failed =
        connection->SendSpectrum(fixture.analysis, fixture.spectrum);
    // A refusal by the server comes back as a result that is both an error and a reply, unlike a
    // timeout, which is thrown.
    ASSERT_TRUE(failed && failed->IsError() && failed->IsReply());
    int code = 0;
    std::string message;
    ASSERT_TRUE(failed->GetErrorCode(code) && failed->GetErrorMessage(message));
    EXPECT_EQ(code, 500);
    EXPECT_EQ(message,
              "The proteomics database at " + server.BaseAddress() +
                  "/extensions/kvxInsertExt.dll?MSData answered 500 Internal Server Error.");
    // Still the fixture's 41, so the 42 in the refused answer was not written back.
    std::string id;
    ASSERT_TRUE(fixture.spectrum->GetVarTab()->GetMSDataID(id));
    EXPECT_EQ(id, "41");

    // A peak that is not a value map: nothing is sent.
    struct Bare : CPELT, IPeak {
        PELT_IMPLEMENT_REFCOUNT
        CPELTPtr<IObject> Clone() const override {
            return CPELTPtr<IObject>(static_cast<IObject*>(new Bare()));
        }
// Generates a getter that reports no value and a setter that ignores its argument, which is enough
// to satisfy the IPeak interface.
#define BARE(Get, Set, T)                                                                          \
    bool Get(T&) const override {                                                                  \
        return false;                                                                              \
    }                                                                                              \
    void Set(T) override {}
        BARE(GetPeakFinderAlgorithm, SetPeakFinderAlgorithm, _EPeakFinderAlgorithm)
        BARE(GetType, SetType, int)
        BARE(GetMass, SetMass, double)
        BARE(GetIntensity, SetIntensity, double)
        BARE(GetArea, SetArea, double)
        BARE(GetWidth, SetWidth, double)
        BARE(GetStartIndex, SetStartIndex, double)
        BARE(GetEndIndex, SetEndIndex, double)
        BARE(GetGoodness, SetGoodness, double)
        BARE(GetSignalToNoiseRatio, SetSignalToNoiseRatio, double)
        BARE(GetResolution, SetResolution, double)
        BARE(GetChiSquare, SetChiSquare, double)
        BARE(GetBaselineHeight, SetBaselineHeight, double)
        BARE(GetBackgroundFlag, SetBackgroundFlag, bool)
#undef BARE
    };
    // Added behind the two ordinary peaks, so the list still begins with peaks that can be
    // written.
    fixture.spectrum->GetPeakList()->Add(CPELTPtr<IPeak>(new Bare()));
    // The server has already recorded the request answered with 500, so the count is compared with
    // this value and not with zero.
    const size_t before = server.Requests().size();
    try {
        connection->SendSpectrum(fixture.analysis, fixture.spectrum);
        ADD_FAILURE() << "no failure";
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC8200004u);
    }
    // An unchanged count shows that the request is built completely before anything is posted.
    EXPECT_EQ(server.Requests().size(), before);
}

} // namespace

TEST(CarrowholdConnection, RepliesThatAreNotTheDatabasesXmlOrTooLargeFail) {
    suite::test::TempDir dir;
    // Needed because the reply limit is written to the settings further down.
    suite::test::ScopedEnv registry("KORVANE_REGISTRY_DIR", dir / "registry");
    LocalHttpServer server;
    FixtureAnalysis fixture;
    const CPELTPtr<ICarrowholdConnection> connection = Connect(server.BaseAddress());
    // Sends the spectrum once against the given reply and returns the error's description, or an
    // empty text if the send succeeded. Callers therefore read an empty text as success.
    auto failure = [&](HttpReply reply) -> std::string {
        server.SetReply(std::move(reply));
        try {
            connection->SendSpectrum(fixture.analysis, fixture.spectrum);
        } catch (const _com_error& e) {
            // Every kind of unusable reply must give this same code; the description tells them
            // apart.
            EXPECT_EQ(e.Error(), platform::http::INET_E_DOWNLOAD_FAILURE);
            return e.Description();
        }
        return "";
    };
    // A 200 answer that is a proxy's page, a cut-off text or XML of something else.
    for (const char* body : {"<html><body>Service unavailable</body></html>",
                             "<result><dbe tblname=\"MSData\"", "", "not xml at all"})
        EXPECT_NE(failure({200, "OK", {{"Content-Type", "text/xml"}}, body, 0}), "") << body;
    // Checked after all the unusable replies, so none of them may have changed the identifier.
    std::string id;
    ASSERT_TRUE(fixture.spectrum->GetVarTab()->GetMSDataID(id));
    EXPECT_EQ(id, "41");
    // A reply beyond the limit of the settings is refused while it arrives.
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    // The connection already exists at this point, and the new limit must still apply to its next
    // send.
    CRegistryHelper::SetNumValue(CRegistryHelper::eCurrentUser, VEXA::PEAKORA::SUBKEY_HKCULOCATIONS,
                                 VEXA::PEAKORA::ENTRY_CARROWHOLD_REPLYLIMIT, 4096);
    EXPECT_EQ(VEXA::PEAKORA::CRegistryIO::GetCarrowholdReplyLimit(), 4096u);
    // The 8192 spaces go before the closing tag, so the reply stays well-formed and would
    // otherwise be accepted. At 64 + 8192 = 8256 bytes it exceeds 4096, and size is the only
    // reason to refuse it.
    const std::string padded =
        std::string(kStored).insert(std::string(kStored).find("</result>"), std::string(8192, ' '));
    EXPECT_NE(failure({200, "OK", {}, padded, 0}).find("larger than 4096 bytes"),
              std::string::npos);
    // The same connection accepts an ordinary reply of 64 bytes under the same limit, so a refused
    // reply does not spoil later sends.
    EXPECT_EQ(failure({200, "OK", {}, kStored, 0}), "");
}

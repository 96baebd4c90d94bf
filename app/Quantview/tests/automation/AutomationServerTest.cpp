// The main program as an automation server for other programs, on a session bus of its
// own: this test program is the client. The bus starts the program with "-Embedding" on
// the first creation of Application; two clients share it and it ends with the last of
// them; a program the user started keeps running until it is told to quit; a client that
// speaks plain D-Bus messages reaches the same objects by DISPID.
#include "app/Quantview/tests/automation/ProgramOverBusTest.h"

#include "interfaces/PeakoraApplication.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/EnumVariant.h"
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
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace suite::automation;

using namespace platform::com;
using namespace Peakora;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

// Derives the name from the class ID with the same ClassBusName that ServerRunning polls, so the
// plain D-Bus test addresses exactly the service whose presence the other tests wait for.
QString ApplicationBusName() {
    return QString::fromStdString(platform::combus::ClassBusName(CLSID_Application));
}

// The inherited TearDown waits until the program has left the bus, so a test must have let go of
// every object it got from a bus-started program when its body returns. A reference still held
// then would show up as a timeout there.
class AutomationServerTest : public ProgramOverBusTest {
protected:
    void SetUp() override {
        ProgramOverBusTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the lookups below would run against a program that was not registered.
        if (HasFatalFailure())
            return;
        CLSID clsid{};
        // Looks the class up by its ProgID, as a script client would. This has to follow the base
        // SetUp, which runs the program with "-Regserver".
        ASSERT_EQ(CLSIDFromProgID("Vexa.Peakora.Application", &clsid), S_OK);
        ASSERT_TRUE(clsid == CLSID_Application);
    }

    // A sample analysis; unless rewritten through the object model first, its method
    // processes it when it is opened (it is then modified).
    std::string MakeSample(const std::string& name, bool rewrite = true) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the path.
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
        if (rewrite)
            VEXA::PEAKORA::CWriteAnalysis::ToFile(VEXA::PEAKORA::CReadAnalysis::FromFile(fid));
        return fid;
    }
    // Hides the namespace's Object(const Call&) inside the fixture, so these tests pass the call's
    // value, not the call. Anything but VT_DISPATCH gives null, which turns a failed call into a
    // failed ASSERT_TRUE instead of a misread union member.
    static ComPtr<IDispatch> Object(const Variant& v) {
        return v.vt == VT_DISPATCH ? ComPtr<IDispatch>(v.pdispVal) : nullptr;
    }

    // Initialised after the base's dir, which its path is built from, and before SetUp runs, so
    // the registration processes started there already inherit the private registry folder.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
};

TEST_F(AutomationServerTest, ClientStartsTheProgramOpensTheSampleAndIndexesIt) {
    // Left without the rewrite on purpose: opening it then processes it, which the check for a
    // modified analysis further down depends on.
    const std::string fid = MakeSample("sample", false);
    ComPtr<IDispatch> application;
    ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
    EXPECT_TRUE(ServerRunning()) << "the bus started the program";

    Call name = Invoke(application.Get(), DISPID_Application_Name, DISPATCH_PROPERTYGET);
    ASSERT_EQ(name.hr, S_OK) << name.error;
    EXPECT_EQ(name.value.ToUtf8(), "Peakora");
    EXPECT_EQ(
        Invoke(application.Get(), DISPID_Application_Version, DISPATCH_PROPERTYGET).value.ToUtf8(),
        "1, 0, 0, 1")
        << "the file version as the version record stores it";
    // The counterpart is the user-started program below, which answers VARIANT_TRUE. That
    // difference is what lets that test tell the two kinds of start apart.
    EXPECT_EQ(
        Invoke(application.Get(), DISPID_Application_Visible, DISPATCH_PROPERTYGET).value.boolVal,
        VARIANT_FALSE)
        << "started for a client: hidden";

    ComPtr<IDispatch> analyses =
        Object(Invoke(application.Get(), DISPID_Application_Analyses, DISPATCH_PROPERTYGET).value);
    ASSERT_TRUE(analyses);
    Call opened = Invoke(analyses.Get(), DISPID_Analyses_Open, DISPATCH_METHOD, {Variant(fid)});
    ASSERT_EQ(opened.hr, S_OK) << opened.error;
    ComPtr<IDispatch> analysis = Object(opened.value);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(Invoke(analyses.Get(), DISPID_Collection_Count, DISPATCH_PROPERTYGET).value.lVal, 1);
    ComPtr<IDispatch> first = Object(
        Invoke(analyses.Get(), DISPID_Collection_Item, DISPATCH_PROPERTYGET, {Variant(int32_t{1})})
            .value);
    // Compares client-side pointers, so it also requires that one object of the program reaches
    // this client as one pointer, whichever call returned it.
    EXPECT_EQ(first.Get(), analysis.Get()) << "Item(1) is the object Open returned";
    // DISPID 0 is Automation's default member; here it must give text ending in the sample's
    // folder name.
    EXPECT_TRUE(Invoke(analysis.Get(), 0, DISPATCH_PROPERTYGET).value.ToUtf8().ends_with("sample"));
    EXPECT_EQ(Invoke(analysis.Get(), 10, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_TRUE)
        << "processed by its method: the program must not ask about it when it ends";

    // Item counts from 1, so 0 is the nearest invalid index. The call itself reports only
    // DISP_E_EXCEPTION; the collection's own text and code arrive separately in error and scode.
    Call bad =
        Invoke(analyses.Get(), DISPID_Collection_Item, DISPATCH_PROPERTYGET, {Variant(int32_t{0})});
    EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(bad.error, "Invalid index.");
    EXPECT_EQ(bad.scode, E_FAIL);

    Call enumerator = Invoke(analyses.Get(), DISPID_Collection_NewEnum, DISPATCH_PROPERTYGET);
    ASSERT_EQ(enumerator.hr, S_OK);
    ASSERT_TRUE(enumerator.value.vt == VT_UNKNOWN || enumerator.value.vt == VT_DISPATCH);
    ComPtr<IEnumVARIANT> walk;
    // Reading punkVal is right for both accepted types: the union members share their storage and
    // IDispatch derives from IUnknown.
    ASSERT_EQ(enumerator.value.punkVal->QueryInterface(IEnumVARIANT::kIid, walk.PutVoid()), S_OK);
    VARIANT items[3]{};
    ULONG fetched = 0;
    // Asks for three with one analysis open: Next fills items[0], sets fetched to 1 and returns
    // S_FALSE, which is a success code meaning fewer than requested.
    EXPECT_EQ(walk->Next(3, items, &fetched), S_FALSE) << "fewer were left";
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(items[0].vt, VT_DISPATCH);
    EXPECT_EQ(items[0].pdispVal, analysis.Get()) << "the same object";
    // A raw VARIANT has no destructor, so the reference Next handed out must be given back here.
    // Otherwise this client would go on holding the analysis and the program could not end in
    // TearDown.
    VariantClear(&items[0]);
}

TEST_F(AutomationServerTest, TwoClientsShareTheProgramAndItEndsWithTheLast) {
    const std::string fid = MakeSample("sample");
    ComPtr<IDispatch> application;
    ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
    ComPtr<IDispatch> analyses =
        Object(Invoke(application.Get(), DISPID_Application_Analyses, DISPATCH_PROPERTYGET).value);
    ASSERT_TRUE(analyses);
    ASSERT_EQ(Invoke(analyses.Get(), DISPID_Analyses_Open, DISPATCH_METHOD, {Variant(fid)}).hr,
              S_OK);

    QProcess other;
    other.start(AUTOMATION_CLIENT, {});
    ASSERT_TRUE(other.waitForStarted());
    // Waits until a whole line has arrived, since one read may bring only part of it. After 60
    // seconds without data, or once the process is gone, it returns "(none)", so the comparison
    // fails instead of hanging.
    auto line = [&other] {
        while (!other.canReadLine())
            if (!other.waitForReadyRead(60000))
                return std::string("(none)");
        return other.readLine().trimmed().toStdString();
    };
    EXPECT_EQ(line(), "ready 1") << "the second client sees the analysis the first opened";

    // Both references go before the other client is asked for the name, so its answer can only
    // rest on the reference that client holds itself.
    analyses.Reset();
    application.Reset();
    other.write("name\n");
    EXPECT_EQ(line(), "Peakora") << "the other client still holds the application";
    EXPECT_TRUE(ServerRunning());

    other.write("release\n");
    EXPECT_EQ(line(), "released");
    // Polled, because the program leaves the bus some time after the release. The helper process
    // is killed only afterwards, so the end is owed to its "release" and not to its connection
    // breaking off.
    EXPECT_TRUE(WaitFor([] { return !ServerRunning(); }))
        << "the last client let go: the program ended";
    other.kill();
    other.waitForFinished();
}

TEST_F(AutomationServerTest, AProgramTheUserStartedKeepsRunningUntilItIsToldToQuit) {
    QProcess program;
    // Nobody watches its boxes (the error manager is not registered here): answered at once.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the current environment, not to an empty one, because the program also
    // needs the registry folder that the fixture set there.
    environment.insert("KORVANE_UI_HEADLESS", "1");
    program.setProcessEnvironment(environment);
    program.start(PEAKORA_PROGRAM, {"/nologo"});
    ASSERT_TRUE(program.waitForStarted());
    // Must come before the first creation: with the class not yet served, the bus would start a
    // second program for this client.
    ASSERT_TRUE(WaitFor([] { return ServerRunning(); })) << "it publishes its classes";

    // Round 0 releases the application at the end of the scope; round 1 must then find the same
    // program. Visible shows that it is, since one started anew by the bus would be hidden.
    for (int round = 0; round < 2; ++round) {
        ComPtr<IDispatch> application;
        ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
        EXPECT_EQ(
            Invoke(application.Get(), DISPID_Application_Name, DISPATCH_PROPERTYGET).value.ToUtf8(),
            "Peakora");
        EXPECT_EQ(Invoke(application.Get(), DISPID_Application_Visible, DISPATCH_PROPERTYGET)
                      .value.boolVal,
                  VARIANT_TRUE);
        if (round == 1) {
            Call quit = Invoke(application.Get(), DISPID_Application_Quit, DISPATCH_METHOD,
                               {Variant(int32_t{pkDoNotSaveChanges})});
            EXPECT_EQ(quit.hr, S_OK) << quit.error;
        }
        // Released: the program keeps running after the first round.
    }
    EXPECT_TRUE(program.waitForFinished(60000)) << "Quit closed the main window";
    EXPECT_EQ(program.state(), QProcess::NotRunning);
}

TEST_F(AutomationServerTest, APlainDBusClientReachesTheObjectsByDispid) {
    ComPtr<IDispatch> application; // held while the plain clients call
    ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
    const QString service = ApplicationBusName();
    // "Class_" has six characters, so a service name ending in "Class_X" gives the path
    // "/com/Class_X".
    const QString classPath = "/com/Class_" + service.mid(service.indexOf("Class_") + 6);

    // Runs the tool once and returns what it printed. A failed call leaves its message on standard
    // error, which is handed out only when the caller passes error.
    auto gdbus = [](const QStringList& args, QString* error = nullptr) {
        QProcess p;
        p.start(GDBUS_PROGRAM, args);
        p.waitForFinished(60000);
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString root =
        gdbus({"introspect", "--session", "--dest", service, "--object-path", "/com"});
    // Dropping the five characters of "/com/" leaves "Class_X", as introspection lists child nodes
    // relative to their parent.
    EXPECT_TRUE(root.contains(classPath.mid(5))) << root.toStdString();
    const QString cls =
        gdbus({"introspect", "--session", "--dest", service, "--object-path", classPath});
    EXPECT_TRUE(cls.contains("CreateInstance")) << cls.toStdString();

    // One gdbus call is one connection: the object it created went with it, and a call
    // from the next connection on that path is refused, as the bus error with its code.
    const QString created = gdbus({"call", "--session", "--dest", service, "--object-path",
                                   classPath, "--method", "org.korvane.lumetrik.COM.CreateInstance",
                                   "{00020400-0000-0000-C000-000000000046}"});
    const auto match = QRegularExpression("/com/Object_[0-9]+").match(created);
    ASSERT_TRUE(match.hasMatch()) << created.toStdString();
    QString refusal;
    gdbus({"call", "--session", "--dest", service, "--object-path", match.captured(0), "--method",
           "org.korvane.lumetrik.COM.Invoke", "0", "2", "[]", "[]"},
          &refusal);
    EXPECT_TRUE(refusal.contains("org.korvane.lumetrik.COM.Error")) << refusal.toStdString();

    // One connection that keeps its objects: by DISPID, with a refusal's text and codes.
    QProcess plain;
    plain.start(PLAIN_DBUS_CLIENT, {service, classPath});
    ASSERT_TRUE(plain.waitForStarted());
    std::vector<std::string> lines;
    // The inner break leaves only the waiting loop, so the second canReadLine check is what ends
    // the outer loop when the client stops early. The count is asserted before the lines are
    // indexed.
    while (lines.size() < 5) {
        while (!plain.canReadLine())
            if (!plain.waitForReadyRead(60000))
                break;
        if (!plain.canReadLine())
            break;
        lines.push_back(plain.readLine().trimmed().toStdString());
    }
    plain.write("\n");
    plain.waitForFinished(60000);
    ASSERT_EQ(lines.size(), 5u) << (lines.empty() ? std::string() : lines.back());
    EXPECT_EQ(lines[0], "class CreateInstance");
    EXPECT_TRUE(lines[1].starts_with("created /com/Object_")) << lines[1];
    EXPECT_EQ(lines[2], "Name Peakora");
    EXPECT_EQ(lines[3], "Count 0");
    EXPECT_EQ(lines[4], "Item(0) org.korvane.lumetrik.COM.Error | Invalid index. | hr 80020009 | "
                        "source  | scode 80004005")
        << "DISP_E_EXCEPTION carrying E_FAIL; the collection's class has no ProgID to name";
}

} // namespace

namespace {

TEST_F(AutomationServerTest, PrintOutWritesTheLayoutToThePdfDevicesFileWithoutOverwriting) {
    // The report engine and its components, and the layouts folder with the standard
    // layout, as an installed suite has them.
    Register(RENDERWELL_PROGRAM, {"-Regserver"});
    Register(REGISTER_REPORT_COMPONENTS, {});
    const std::string layouts = dir / "layouts", pdfs = dir / "reports";
    ASSERT_TRUE(platform::fs::CreateDirectories(layouts));
    ASSERT_TRUE(platform::fs::CopyFile(STANDARD_LAYOUT, layouts + "/Standard.layout", false));
    CRegistryHelper::SetStringValue(
        CRegistryHelper::eLocalMachine, VEXA::PEAKORA::SUBKEY_HKLMPKLOCATIONS,
        VEXA::PEAKORA::ENTRY_PKREPORTLAYOUTSLOCATION, platform::fs::ToSystem(layouts));
    // The PDF device's file setting: the folder its prints without dialog go to.
    CRegistryHelper::SetStringValue(CRegistryHelper::eCurrentUser,
                                    "Software\\Korvane Lumetrik\\Peakora\\Print", "PDF Folder",
                                    platform::fs::ToSystem(pdfs));
    ASSERT_TRUE(platform::fs::CreateDirectories(pdfs));

    ComPtr<IDispatch> application;
    ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
    // Lifts the limit on calls through this pointer, which PrintOut uses below, so a slow print is
    // not given up by the client.
    platform::combus::SetCallTimeout(application.Get(), platform::combus::kNoTimeLimit);
    ComPtr<IDispatch> analyses =
        Object(Invoke(application.Get(), DISPID_Application_Analyses, DISPATCH_PROPERTYGET).value);
    ASSERT_TRUE(analyses);
    ASSERT_EQ(Invoke(analyses.Get(), DISPID_Analyses_Open, DISPATCH_METHOD,
                     {Variant(MakeSample("Tryptic digest"))})
                  .hr,
              S_OK);

    // Without a print system the PDF device is the default printer: two prints, two files.
    for (int round = 0; round < 2; ++round) {
        Call printed = Invoke(application.Get(), DISPID_Application_PrintOut, DISPATCH_METHOD,
                              {Variant("Standard")});
        ASSERT_EQ(printed.hr, S_OK) << printed.error;
    }
    std::vector<platform::fs::DirEntry> files;
    // Searched without waiting, so the test also requires that each PDF is there when its PrintOut
    // call returns.
    platform::fs::FindFiles(platform::fs::ToSystem(pdfs) + "\\*.pdf", files);
    ASSERT_EQ(files.size(), 2u) << "the second print does not overwrite the first";
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.name);
    // "Standard <day>.pdf", then "Standard <day> (2).pdf" (which sorts first).
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(names[1].starts_with("Standard ")) << names[1];
    // With day D the names are "Standard D (2).pdf" and "Standard D.pdf"; a space sorts before a
    // dot, so the second print comes first. Cutting the four characters of ".pdf" from names[1]
    // leaves the common stem.
    EXPECT_EQ(names[0], names[1].substr(0, names[1].size() - 4) + " (2).pdf");
    QProcess text;
    // Reads the second print, with "-" sending the text to standard output. The path is the native
    // one, not the ToSystem form, because an ordinary Linux tool opens it.
    text.start("pdftotext", {QString::fromStdString(pdfs + "/" + names[0]), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QByteArray words = text.readAllStandardOutput();
    EXPECT_TRUE(words.contains("1 of 1")) << words.toStdString();
    EXPECT_TRUE(words.contains("Tryptic digest")) << words.toStdString();

    Invoke(application.Get(), DISPID_Application_Quit, DISPATCH_METHOD,
           {Variant(int32_t{pkDoNotSaveChanges})});
}

} // namespace

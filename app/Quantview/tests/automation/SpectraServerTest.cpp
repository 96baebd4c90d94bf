// The spectra of an analysis driven by another program over the bus: this test program
// is the client of the main program, which the bus starts for it. The sample's method
// processes it when it opens, so it holds its raw spectrum and one processed from it.
#include "app/Quantview/tests/automation/ProgramOverBusTest.h"

#include "interfaces/PeakoraAnalysis.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraSpectra.h"
#include "interfaces/PeakoraSpectrum.h"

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

// Reads true only when the call succeeds and its value is a VT_BOOL of exactly VARIANT_TRUE (-1).
// A failed call, another type and a flag of 1 all read false.
bool Flag(IDispatch* o, DISPID id) {
    const Call call = Get(o, id);
    return call.hr == S_OK && call.value.vt == VT_BOOL && call.value.boolVal == VARIANT_TRUE;
}
// A refusal by the server has three parts: the call itself returns DISP_E_EXCEPTION, while the
// server's text and its own code travel beside it. Here the code must be E_FAIL, and the text must
// match to the letter.
void ExpectError(const Call& call, const char* text, const char* what) {
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << what;
    EXPECT_EQ(call.error, text) << what;
    EXPECT_EQ(call.scode, E_FAIL) << what;
}

// Gives a test its own sample on disk, opened in the program, with two collections over that one
// analysis: the full list of spectra and the raw ones. The tests change the analysis, so SetUp
// writes and opens it anew for each of them.
class SpectraServerTest : public ProgramOverBusTest {
protected:
    // Builds the chain from the file to the collections. Each object is fetched through the one
    // before it, so an ASSERT stops the chain at the first missing link.
    void SetUp() override {
        ProgramOverBusTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone. Without this
        // check the lines below would go on without a working base.
        if (HasFatalFailure())
            return;

        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "sample", suite::test::MakePeptideSpectrum(options), error))
            << error;
        // Open takes the path as text. The file must exist before the call, so the sample is
        // written first.
        fid = platform::fs::ToSystem(dir / "sample/1/fid");

        // CLSCTX_LOCAL_SERVER asks for an object that lives in another process, so every call made
        // on it afterwards crosses the bus.
        ASSERT_EQ(CoCreateInstance(CLSID_Application, CLSCTX_LOCAL_SERVER, application), S_OK);
        analyses = Object(Get(application.Get(), DISPID_Application_Analyses));
        ASSERT_TRUE(analyses);
        analysis = Object(Method(analyses.Get(), DISPID_Analyses_Open, {Variant(fid)}));
        ASSERT_TRUE(analysis);
        spectra = Object(Get(analysis.Get(), DISPID_Analysis_Spectra));
        raw = Object(Get(analysis.Get(), DISPID_Analysis_RawSpectra));
        ASSERT_TRUE(spectra && raw);
    }
    // Lets go of the remote objects while the base fixture is still set up. The chain assigns from
    // right to left, so application is released first and spectra last.
    void TearDown() override {
        spectra = raw = analysis = analyses = application = nullptr;
        ProgramOverBusTest::TearDown();
    }
    int32_t Count(IDispatch* c) { return Get(c, DISPID_Collection_Count).value.lVal; }
    // Indexes start at 1: in a collection of two, the items are 1 and 2.
    ComPtr<IDispatch> Item(IDispatch* c, int32_t i) {
        return Object(Get(c, DISPID_Collection_Item, {Variant(i)}));
    }

    // Set while the fixture is constructed, thus before SetUp asks for the program. The base holds
    // dir, which is constructed earlier and can be used here.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    std::string fid;
    ComPtr<IDispatch> application, analyses, analysis, spectra, raw;
};

// Item 1 is the raw spectrum and item 2 its processed child. The result designation starts on the
// child, moves to the raw spectrum when set there and falls back to the child when withdrawn.
TEST_F(SpectraServerTest, TheSampleSpectraTheirParentsAndTheResultDesignation) {
    ASSERT_EQ(Count(spectra.Get()), 2);
    EXPECT_EQ(Count(raw.Get()), 1);
    ComPtr<IDispatch> first = Item(spectra.Get(), 1), second = Item(spectra.Get(), 2);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(Get(first.Get(), DISPID_Spectrum_Name).value.ToUtf8().empty());
    EXPECT_TRUE(Flag(first.Get(), DISPID_Spectrum_IsRawSpectrum));
    EXPECT_FALSE(Flag(second.Get(), DISPID_Spectrum_IsRawSpectrum));
    EXPECT_EQ(Get(first.Get(), DISPID_Spectrum_SpectrumType).value.lVal, pkMSSpectrum);
    EXPECT_LT(Get(first.Get(), DISPID_Spectrum_MinimumX).value.dblVal,
              Get(first.Get(), DISPID_Spectrum_MaximumX).value.dblVal);

    // Having no parent counts as a success that carries a null object, so this asks for SUCCEEDED
    // and not for S_OK in particular.
    const Call none = Get(first.Get(), DISPID_Spectrum_ParentSpectrum);
    ASSERT_TRUE(SUCCEEDED(none.hr)) << none.error;
    EXPECT_EQ(none.value.vt, VT_DISPATCH);
    EXPECT_EQ(none.value.pdispVal, nullptr) << "Nothing for the raw spectrum";
    const Call parent = Get(second.Get(), DISPID_Spectrum_ParentSpectrum);
    ASSERT_EQ(parent.hr, S_OK) << parent.error;
    // Compares pointers, not contents: asking for the parent must lead to the very object already
    // held from the collection.
    EXPECT_EQ(parent.value.pdispVal, first.Get()) << "the object Spectra holds for the raw one";
    // Each collection holds objects of its own; the raw collection's names the same spectrum.
    ComPtr<IDispatch> rawItem = Item(raw.Get(), 1);
    EXPECT_EQ(Item(raw.Get(), 1).Get(), rawItem.Get()) << "kept while the spectrum stays";
    EXPECT_EQ(Get(rawItem.Get(), DISPID_Spectrum_Name).value.ToUtf8(),
              Get(first.Get(), DISPID_Spectrum_Name).value.ToUtf8());

    EXPECT_TRUE(Flag(second.Get(), DISPID_Spectrum_IsResultSpectrum));
    EXPECT_FALSE(Flag(first.Get(), DISPID_Spectrum_IsResultSpectrum));
    // Setting the flag on one spectrum takes it from the other, so both are read after each
    // change.
    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_IsResultSpectrum, Variant(true)).hr, S_OK);
    EXPECT_TRUE(Flag(first.Get(), DISPID_Spectrum_IsResultSpectrum));
    EXPECT_FALSE(Flag(second.Get(), DISPID_Spectrum_IsResultSpectrum));
    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_IsResultSpectrum, Variant(false)).hr, S_OK);
    EXPECT_TRUE(Flag(second.Get(), DISPID_Spectrum_IsResultSpectrum)) << "withdrawn";
    // Only -1 designates: a flag of 1 arrives as 1, designates nothing and withdraws.
    Variant one;
    // Filled in by hand because Variant(true) designates, as shown above, and so cannot stand for
    // a flag of 1.
    one.vt = VT_BOOL;
    one.boolVal = 1;
    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_IsResultSpectrum, one).hr, S_OK);
    EXPECT_FALSE(Flag(first.Get(), DISPID_Spectrum_IsResultSpectrum)) << "1 is not true";
    // Designates the first spectrum again, so that the following put of 1 has something to
    // withdraw.
    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_IsResultSpectrum, Variant(true)).hr, S_OK);
    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_IsResultSpectrum, one).hr, S_OK);
    EXPECT_TRUE(Flag(second.Get(), DISPID_Spectrum_IsResultSpectrum)) << "1 withdraws";

    // Gives the index a known value, so that the loop can show that a refused index leaves it
    // alone.
    ASSERT_EQ(Put(second.Get(), DISPID_Spectrum_ColorIndex, Variant(int32_t{pkBlue})).hr, S_OK);
    for (int32_t bad : {0, 41}) {
        ExpectError(Put(second.Get(), DISPID_Spectrum_ColorIndex, Variant(bad)), "Invalid index.",
                    "ColorIndex");
        EXPECT_EQ(Get(second.Get(), DISPID_Spectrum_ColorIndex).value.lVal, pkBlue);
    }
    // A colour outside the table is accepted but replaced by one from the table. Writing back the
    // index that goes with it must give that same colour, which ties the two properties together.
    const int32_t offTable = 0x0703FA; // no colour of the table
    ASSERT_EQ(Put(second.Get(), DISPID_Spectrum_Color, Variant(offTable)).hr, S_OK);
    const int32_t nearest = Get(second.Get(), DISPID_Spectrum_Color).value.lVal;
    EXPECT_NE(nearest, offTable);
    const int32_t index = Get(second.Get(), DISPID_Spectrum_ColorIndex).value.lVal;
    ASSERT_EQ(Put(second.Get(), DISPID_Spectrum_ColorIndex, Variant(index)).hr, S_OK);
    EXPECT_EQ(Get(second.Get(), DISPID_Spectrum_Color).value.lVal, nearest)
        << "the colour read back is the table's colour at its index";
}

#ifdef SPECTRUM_COLOURS_CLIENT
// A client of its own (python3-dbus) sets the colours of the raw spectrum, which the tree
// does not show once it has a processed child, and of the processed one: both stick.
TEST_F(SpectraServerTest, ColoursSetByAPlainClientReadBackOnRawAndProcessedSpectra) {
    const QString service =
        QString::fromStdString(platform::combus::ClassBusName(CLSID_Application));
    // The object path reuses what follows "Class_" in the bus name; 6 is the length of that word.
    // A name ending in "Class_AB" gives "/com/Class_AB".
    const QString classPath = "/com/Class_" + service.mid(service.indexOf("Class_") + 6);
    const int32_t red = 0x0000FF; // a colour of the table
    QProcess client;
    client.start(SYSTEM_PYTHON3, {SPECTRUM_COLOURS_CLIENT, service, classPath,
                                  QString::number(pkBlue), QString::number(red)});
    ASSERT_TRUE(client.waitForStarted());
    // This thread serves the program's calls back while the client works.
    ASSERT_TRUE(WaitFor([&] { return client.state() == QProcess::NotRunning; }));
    const QString output = QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    // The output expects the processed spectrum's index to be one above the raw one's, so a mix-up
    // of the two spectra would show in the text.
    const QString blue = QString::number(pkBlue), next = QString::number(pkBlue + 1),
                  value = QString::number(red);
    // Each line names a spectrum and a property, then gives two numbers that must agree.
    // SkipEmptyParts drops the empty piece after the last line break.
    EXPECT_EQ(
        output.split('\n', Qt::SkipEmptyParts),
        (QStringList{"raw ColorIndex " + blue + " " + blue, "raw Color " + value + " " + value,
                     "processed ColorIndex " + next + " " + next,
                     "processed Color " + value + " " + value}));
    // Our own view of the same objects agrees.
    EXPECT_EQ(Get(Item(spectra.Get(), 1).Get(), DISPID_Spectrum_Color).value.lVal, red);
}
#endif

// The objects are fetched before anything is removed, because the test is about what a client
// still holding them gets afterwards: an error text from the server.
TEST_F(SpectraServerTest, RemovingSpectraAndClosingTheAnalysisLeaveDeletedObjects) {
    ASSERT_EQ(Count(spectra.Get()), 2);
    ComPtr<IDispatch> first = Item(spectra.Get(), 1), second = Item(spectra.Get(), 2);
    // With two spectra the valid indexes are 1 and 2, so 0 and 3 are the nearest ones outside on
    // either side.
    for (int32_t bad : {0, 3}) {
        ExpectError(Method(spectra.Get(), DISPID_Spectra_Remove, {Variant(bad)}), "Invalid index.",
                    "Remove");
        EXPECT_EQ(Count(spectra.Get()), 2) << "nothing changed";
    }
    ASSERT_EQ(Method(spectra.Get(), DISPID_Spectra_Remove, {Variant(int32_t{2})}).hr, S_OK);
    EXPECT_EQ(Count(spectra.Get()), 1);
    // The pointer itself stays usable after the removal; it is the call on it that fails.
    ExpectError(Get(second.Get(), DISPID_Spectrum_Name), "The object was deleted.",
                "the removed spectrum");
    EXPECT_EQ(Item(spectra.Get(), 1).Get(), first.Get());
    // RemoveAll on the raw collection reports success although it leaves its spectrum in place, so
    // the count is what tells.
    ASSERT_EQ(Method(raw.Get(), DISPID_Spectra_RemoveAll).hr, S_OK);
    EXPECT_EQ(Count(raw.Get()), 1) << "the raw spectrum stays";

    ASSERT_EQ(
        Method(analyses.Get(), DISPID_Analyses_Close, {Variant(int32_t{pkDoNotSaveChanges})}).hr,
        S_OK);
    // A held collection of a closed analysis answers in two ways. Removing reports the deleted
    // object, but Count still succeeds with 0, and Item(1) is then simply an index out of range.
    for (IDispatch* held : {spectra.Get(), raw.Get()}) {
        ExpectError(Method(held, DISPID_Spectra_Remove, {Variant(int32_t{1})}),
                    "The object was deleted.", "Remove after closing");
        ExpectError(Method(held, DISPID_Spectra_RemoveAll), "The object was deleted.",
                    "RemoveAll after closing");
        EXPECT_EQ(Count(held), 0);
        ExpectError(Get(held, DISPID_Collection_Item, {Variant(int32_t{1})}), "Invalid index.",
                    "Item after closing");
    }
    ExpectError(Get(first.Get(), DISPID_Spectrum_Name), "The object was deleted.",
                "a held spectrum of the closed analysis");
}

} // namespace

// The acquisition-parameter components against a definition file written by the test and
// registered under the machine key, and a report-data server of the test.
#include "reporting/components/AcquisParameters.h"
#include "reporting/components/QVReportComponents.h"
#include "reporting/components/tests/FakeReportServer.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "reporting/ReportSupport/ContractValues.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

// Drives the single-parameter and the table component through their interfaces and compares the
// answers with a small definition file and with the requests a fake server records in script. The
// fixture writes the definitions, registers their path and reloads them, so a test starts with
// four known parameters. Selections go in through SPSetItems and come out through SCGetText or the
// TC calls, and each request to the server adds a line to script.singles. The last test stands
// outside the fixture: it spawns this program again with environ, so that the child inherits the
// variables set for it.
extern char** environ;

using namespace report_components_test;
using namespace VEXA::PKREPORT;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

// The raw VARIANT is assigned through the base of a fresh Variant. That is sound only because v is
// still empty: a plain struct copy would drop an earlier content without freeing it.
Variant Texts(std::vector<std::string> texts) {
    Variant v;
    static_cast<VARIANT&>(v) = VEXA::REPORT::MakeTextArray(texts);
    return v;
}

// The reverse of Texts. A variant of another type fails the test and gives an empty list, because
// parray has no meaning unless vt says it is an array.
std::vector<std::string> TextsOf(const VARIANT& v) {
    std::vector<std::string> out;
    EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    if (v.vt != (VT_ARRAY | VT_BSTR))
        return out;
    // Counts from 0 to the element count, so it expects arrays whose lower bound is 0.
    for (int32_t i = 0; i < static_cast<int32_t>(SafeArrayCount(v.parray)); ++i) {
        BSTR text = nullptr;
        EXPECT_EQ(SafeArrayGetElement(v.parray, &i, &text), S_OK);
        // SafeArrayGetElement hands out a copy of the string that the caller must free; Attach
        // takes it over, so it is freed once its text is stored.
        out.push_back(Bstr::Attach(text).Utf8());
    }
    return out;
}

// An empty group leaves the whole group element out instead of writing an empty one. That is how
// "ZZ" comes to lack its group. The type block is the same for each parameter, as these tests look
// only at name, description and group.
std::string Parameter(const std::string& name, const std::string& description,
                      const std::string& group) {
    return "<parameter><name>" + name + "</name><description>" + description + "</description>" +
           (group.empty() ? "" : "<group>" + group + "</group>") +
           "<type><basetype>double</basetype><dimension>0</dimension><default>0</default>"
           "</type></parameter>";
}

// The key under which the value "TOF" holds the path of the definition file. Both the fixture and
// the load test write that value.
const std::string kDefinitionKey =
    CRegistryHelper::KELMLocalKey() + "\\SORV\\VarTabDefinitionFiles";

class AcquisParametersTest : public FakeServerTest {
protected:
    // The file has to be written before Register, which reads it at once.
    void SetUp() override {
        FakeServerTest::SetUp();
        // The reader orders the parameters by name; "ZZ" lacks its group.
        ASSERT_TRUE(platform::fs::WriteFile(
            definition,
            "<yomba><common_parameter_collection>" + Parameter("HV", "High voltage", "Source") +
                Parameter("DW", "Dwell time", "Acquisition") +
                Parameter("TD", "Time domain size", "Acquisition") +
                Parameter("ZZ", "No group", "") + "</common_parameter_collection></yomba>"));
        Register(definition);
        // The server's answer for each name: a result and a text. S_FALSE stands for a parameter
        // the spectrum lacks, and a name that is not in this list, such as "XX" below, makes the
        // request fail.
        script.parameters = {
            {"HV", {S_OK, "2000 V"}}, {"DW", {S_OK, "0.5 ns"}}, {"TD", {S_FALSE, ""}}};
    }
    // The definitions sit in theApp(), which outlives the fixture, so they must be taken away
    // here. No test writes none.xml, so the reload finds no file.
    void TearDown() override {
        Register(dir / "none.xml"); // later tests start without definitions
        FakeServerTest::TearDown();
    }
    // The path is stored before the reload because the reload takes it from the registry; storing
    // it alone would leave the earlier definitions in place.
    static void Register(const std::string& path) {
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, kDefinitionKey, "TOF",
                                        path);
        theApp().LoadSpectrumParameters();
    }

    suite::test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string definition = dir / "YombaParameters.xml";
    // Both components exist before SetUp loads the definitions, and some tests reload them later.
    // The tests therefore rely on the components looking the definitions up when asked, not when
    // made.
    ComPtr<CAcquisParameterSingle> single = MakeObject<CAcquisParameterSingle>();
    ComPtr<CAcquisParameterTable> table = MakeObject<CAcquisParameterTable>();
};

} // namespace

// Runs the same checks on both components through their shared selection interface, then checks
// the answers in which they differ.
TEST_F(AcquisParametersTest, BothComponentsOfferTheRegisteredDefinitions) {
    for (plugface::ISelectionProperty* selection :
         {static_cast<plugface::ISelectionProperty*>(single.Get()),
          static_cast<plugface::ISelectionProperty*>(table.Get())}) {
        int32_t count = 0;
        ASSERT_EQ(selection->SPGetNumItems(&count), S_OK);
        ASSERT_EQ(count, 4);
        std::vector<std::string> items;
        // Stops at 3 although there are 4 items, since index 3 is "ZZ", which fails and is checked
        // on its own. The file has HV, DW, TD; the expected order is DW, HV, TD.
        for (int32_t i = 0; i < 3; ++i) {
            Bstr name, description, group;
            ASSERT_EQ(selection->SPGetItem(i, name.Put(), description.Put(), group.Put()), S_OK);
            items.push_back(name.Utf8() + "|" + description.Utf8() + "|" + group.Utf8());
        }
        EXPECT_EQ(items,
                  (std::vector<std::string>{"DW|Dwell time|Acquisition", "HV|High voltage|Source",
                                            "TD|Time domain size|Acquisition"}));
        // Without a group the item fails, after name and description were handed over.
        Bstr name, description, group;
        EXPECT_EQ(selection->SPGetItem(3, name.Put(), description.Put(), group.Put()), E_FAIL);
        EXPECT_EQ(name.Utf8(), "ZZ");
        EXPECT_EQ(description.Utf8(), "No group");
        EXPECT_EQ(group.Get(), nullptr);

        EXPECT_EQ(selection->SPGetItem(4, name.Put(), description.Put(), group.Put()),
                  E_INVALIDARG);
        EXPECT_EQ(selection->SPGetItem(-1, name.Put(), description.Put(), group.Put()),
                  E_INVALIDARG);
        // Index 0 is valid, so E_POINTER can come only from the missing name pointer.
        EXPECT_EQ(selection->SPGetItem(0, nullptr, description.Put(), group.Put()), E_POINTER);
        EXPECT_EQ(selection->SPGetNumItems(nullptr), E_POINTER);
    }
    // 7 is neither of the two answers, so reading 0 afterwards shows that the call wrote the flag.
    char flag = 7;
    EXPECT_EQ(single->SPAllowMultiSelection(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(table->SPAllowMultiSelection(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(single->SPShowNameValue(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(table->SPShowNameValue(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    // Fits the flag just read: the table answers 0 for the choice between name and value, and so
    // refuses to have it set.
    EXPECT_EQ(table->SPSetNameValue(1), E_NOTIMPL);
    Bstr name;
    EXPECT_EQ(single->SPGetSelectionPropertyName(name.Put()), E_NOTIMPL);
}

// What is offered comes from the definitions, but a selection carries its own name, description
// and group. Printing it therefore needs the server and no definition.
TEST_F(AcquisParametersTest, WithoutADefinitionFileNothingIsOfferedButTheSelectionStillPrints) {
    Register(dir / "missing.xml");
    // Starts at -1, so that the 0 must have been written by the call.
    int32_t count = -1;
    ASSERT_EQ(single->SPGetNumItems(&count), S_OK);
    EXPECT_EQ(count, 0);
    Bstr name, description, group;
    EXPECT_EQ(single->SPGetItem(0, name.Put(), description.Put(), group.Put()), E_INVALIDARG);
    EXPECT_EQ(table->SPGetItem(0, name.Put(), description.Put(), group.Put()), E_INVALIDARG);

    // No registry value at all reads as no file.
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, kDefinitionKey, "TOF", "");
    theApp().LoadSpectrumParameters();
    ASSERT_EQ(table->SPGetNumItems(&count), S_OK);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(single->SPSetItems(Texts({"HV"}), Texts({"High voltage"}), Texts({"Source"})), S_OK);
    Bstr text;
    EXPECT_EQ(single->SCGetText(text.Put()), S_OK);
    EXPECT_EQ(text.Utf8(), "2000 V");
}

TEST_F(AcquisParametersTest, SingleParameterPrintsTheServersValueOrItsDescription) {
    // Only element 0 of each array is the selection.
    ASSERT_EQ(single->SPSetItems(Texts({"HV", "DW"}), Texts({"High voltage", "Dwell time"}),
                                 Texts({"Source", "Acquisition"})),
              S_OK);
    Bstr text;
    ASSERT_EQ(single->SCGetText(text.Put()), S_OK);
    EXPECT_EQ(text.Utf8(), "2000 V");
    // One call makes one request, and "DW" from the second elements does not show up in it.
    EXPECT_EQ(script.singles, (std::vector<std::string>{"0 0 HV|High voltage|Source"}));

    // A parameter the spectrum lacks is still a success.
    ASSERT_EQ(
        single->SPSetItems(Texts({"TD"}), Texts({"Time domain size"}), Texts({"Acquisition"})),
        S_OK);
    // The server's S_FALSE becomes S_OK here, and the empty text replaces the "2000 V" that text
    // held before.
    EXPECT_EQ(single->SCGetText(text.Put()), S_OK);
    EXPECT_EQ(text.Utf8(), "");

    // Name mode prints the description and never asks the main program.
    theApp().ReleasePKReport();
    // With the connection released, a request would have to create a server again. An unwanted one
    // would thus raise script.created as well as add to script.singles.
    const int created = script.created;
    const size_t asked = script.singles.size();
    ASSERT_EQ(single->SPSetNameValue(1), S_OK);
    EXPECT_EQ(single->SCGetText(text.Put()), S_OK);
    EXPECT_EQ(text.Utf8(), "Time domain size");
    EXPECT_EQ(script.created, created);
    EXPECT_EQ(script.singles.size(), asked);

    // Anything but three arrays clears the selection.
    ASSERT_EQ(single->SPSetItems(Variant("HV"), Texts({"High voltage"}), Texts({"Source"})), S_OK);
    // Name mode is still on, so a selection that had survived would print a description, either
    // "Time domain size" or "High voltage". The empty text shows that neither is held.
    EXPECT_EQ(single->SCGetText(text.Put()), S_OK);
    EXPECT_EQ(text.Utf8(), "");
    EXPECT_EQ(single->SCGetText(nullptr), E_POINTER);
}

// The caller gets an empty string of its own on failure as well, so it can free the result without
// looking at the return code.
TEST_F(AcquisParametersTest, SingleParameterAnswersAFailureWithAnEmptyText) {
    const Bstr stale("the caller's old text");
    // The server fails the request (and hands back a text all the same).
    ASSERT_EQ(single->SPSetItems(Texts({"XX"}), Texts({"Unknown"}), Texts({"Source"})), S_OK);
    // Borrows the pointer that stale owns. The component must overwrite it without freeing it, as
    // it is an output only.
    BSTR text = stale.Get();
    EXPECT_EQ(single->SCGetText(&text), E_FAIL);
    // Has to stop the test before Attach: if the pointer were unchanged, Attach would take over a
    // string that stale also frees.
    ASSERT_NE(text, stale.Get());
    EXPECT_EQ(Bstr::Attach(text).Utf8(), "");

    // The main program cannot be reached.
    ASSERT_EQ(single->SPSetItems(Texts({"HV"}), Texts({"High voltage"}), Texts({"Source"})), S_OK);
    // Calls the base version only, so the registry and the definitions stay as they are. SetUp of
    // the base is called again at the end, so that the fixture's own TearDown finds what it
    // expects.
    FakeServerTest::TearDown(); // PeakoraLS is offered by no one now
    text = stale.Get();
    EXPECT_EQ(single->SCGetText(&text), REGDB_E_CLASSNOTREG);
    ASSERT_NE(text, stale.Get());
    EXPECT_EQ(Bstr::Attach(text).Utf8(), "");
    FakeServerTest::SetUp();
}

// Rows follow the order of the selection, HV, TD, DW, and not the sorted order in which the
// parameters are offered.
TEST_F(AcquisParametersTest, TableHasARowPerAvailableParameterUnlessAskedForAll) {
    ASSERT_EQ(table->SPSetItems(Texts({"HV", "TD", "DW"}),
                                Texts({"High voltage", "Time domain size", "Dwell time"}),
                                Texts({"Source", "Acquisition", "Acquisition"})),
              S_OK);
    int32_t count = -1;
    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    EXPECT_EQ(count, 2); // TD is not available
    // All three are requested, one line each, although only two become rows: availability is known
    // only from the server's answer.
    EXPECT_EQ(script.singles, (std::vector<std::string>{"0 0 HV|High voltage|Source",
                                                        "0 0 TD|Time domain size|Acquisition",
                                                        "0 0 DW|Dwell time|Acquisition"}));

    int32_t id = -1;
    tagRCIPROPTYPE type{};
    Bstr name;
    Variant value;
    ASSERT_EQ(table->PPGetProperty(0, &id, &type, name.Put(), &value), S_OK);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(name.Utf8(), "Show not avail. parameters");
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_FALSE);
    ASSERT_EQ(table->PPSetProperty(0, Variant(true)), S_OK);

    // The rows are counted again after the property has changed. TD now keeps its row with an
    // empty value, so 2 becomes 3.
    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    ASSERT_EQ(count, 3);
    std::vector<std::vector<std::string>> rows;
    for (int32_t r = 0; r < count; ++r) {
        Variant cells, textColours, backColours;
        ASSERT_EQ(table->TCGetRow(r, &cells, &textColours, &backColours), S_OK);
        rows.push_back(TextsOf(cells));
        EXPECT_EQ(textColours.vt, VT_EMPTY);
        EXPECT_EQ(backColours.vt, VT_EMPTY);
    }
    EXPECT_EQ(rows,
              (std::vector<std::vector<std::string>>{
                  {"High voltage", "2000 V"}, {"Time domain size", ""}, {"Dwell time", "0.5 ns"}}));
    Variant cells, textColours, backColours;
    EXPECT_EQ(table->TCGetRow(3, &cells, &textColours, &backColours), E_INVALIDARG);
    EXPECT_EQ(table->TCGetRow(-1, &cells, &textColours, &backColours), E_INVALIDARG);
    EXPECT_EQ(table->TCGetRow(0, &cells, nullptr, &backColours), E_POINTER);

    Variant header, alignment;
    ASSERT_EQ(table->TCGetTableHeader(&header, &alignment), S_OK);
    // One header text for each of the two columns, both empty; the alignment array has the same
    // length.
    EXPECT_EQ(TextsOf(header), (std::vector<std::string>{"", ""}));
    ASSERT_EQ(alignment.vt, VT_ARRAY | VT_UI4);
    ASSERT_EQ(SafeArrayCount(alignment.parray), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        // Starts at 7 so that the expected 0 must come from the array.
        uint32_t a = 7;
        ASSERT_EQ(SafeArrayGetElement(alignment.parray, &i, &a), S_OK);
        EXPECT_EQ(a, 0u);
    }
}

// "XX" stands between two parameters that the server does answer, so the failure shows that rows
// already gathered do not turn the call into a partial success.
TEST_F(AcquisParametersTest, TableSelectionAndServerFailures) {
    ASSERT_EQ(table->SPSetItems(Texts({"HV", "XX", "DW"}),
                                Texts({"High voltage", "Unknown", "Dwell time"}),
                                Texts({"Source", "Source", "Acquisition"})),
              S_OK);
    // A failing request ends the table with that failure; count stays as it was.
    int32_t count = -1;
    EXPECT_EQ(table->TCGetNumRows(&count), E_FAIL);
    EXPECT_EQ(count, -1);

    // A plain text is no selection and changes nothing.
    EXPECT_EQ(table->SPSetItems(Variant("HV"), Variant("High voltage"), Variant("Source")),
              E_INVALIDARG);
    // Failing again proves that the selection with "XX" is still held; an emptied one would give
    // S_OK and 0 rows.
    EXPECT_EQ(table->TCGetNumRows(&count), E_FAIL);

    // Arrays of unequal length read no further than they go.
    ASSERT_EQ(table->SPSetItems(Texts({"HV", "DW"}), Texts({"High voltage"}), Variant()), S_OK);
    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    EXPECT_EQ(count, 2);
    // The names decide the number of items, here 2. "DW" has no description and no group, and both
    // go to the server as empty texts.
    EXPECT_EQ(script.singles.back(), "0 0 DW||");

    // VT_EMPTY clears the selection: no rows, but the server is still reached first.
    ASSERT_EQ(table->SPSetItems(Variant(), Variant(), Variant()), S_OK);
    const size_t asked = script.singles.size();
    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(script.singles.size(), asked);
    Variant cells, textColours, backColours;
    EXPECT_EQ(table->TCGetRow(0, &cells, &textColours, &backColours), E_INVALIDARG);
    EXPECT_EQ(table->TCGetNumRows(nullptr), E_POINTER);

    FakeServerTest::TearDown();
    // The selection is empty, so no row needs the server, and yet the call fails: the connection
    // is made before the rows are looked at.
    EXPECT_EQ(table->TCGetNumRows(&count), REGDB_E_CLASSNOTREG);
    FakeServerTest::SetUp();
}

TEST_F(AcquisParametersTest, TheServerMakesBothComponentsWithTheirInterfaces) {
    const std::pair<const char*, const IID*> wanted[] = {
        {"AcquisParameterSingle", &plugface::ISingleComponent::kIid},
        {"AcquisParameterTable", &plugface::ITableComponent::kIid},
        {"AcquisParameterTable", &plugface::IProperties::kIid}};
    for (const auto& [coclass, iid] : wanted) {
        const ClassEntry* entry = nullptr;
        // Searches the library's class table by name. entry stays null if the name is not there,
        // and the assertion below stops before it is used.
        for (const ClassEntry& e : kClasses)
            if (std::string_view(e.coclass) == coclass)
                entry = &e;
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->make, nullptr) << coclass;
        ComPtr<IUnknown> object;
        EXPECT_EQ(entry->make(*iid, object.PutVoid()), S_OK) << coclass;
        EXPECT_TRUE(object);
    }
}

// The definitions are read when the library loads, before any caller could ask: a child
// run of this program, whose registry names the file from the start, finds them without
// asking for a reload.
TEST(AcquisParametersAtLoad, DefinitionsAreReadWhenTheLibraryLoads) {
    // The same test body plays both parts. In the child the variable is set, so it only counts the
    // parameters; the return keeps it from spawning a child of its own.
    if (const char* expected = std::getenv("PK_ACQUIS_AT_LOAD")) {
        auto single = MakeObject<CAcquisParameterSingle>();
        int32_t count = -1;
        ASSERT_EQ(single->SPGetNumItems(&count), S_OK);
        EXPECT_EQ(count, std::atoi(expected));
        return;
    }
    suite::test::TempDir dir;
    const std::string file = dir / "YombaParameters.xml";
    ASSERT_TRUE(platform::fs::WriteFile(file, "<yomba><common_parameter_collection>" +
                                                  Parameter("HV", "High voltage", "Source") +
                                                  Parameter("DW", "Dwell time", "Acquisition") +
                                                  "</common_parameter_collection></yomba>"));
    // Set before the value is written and kept until the child has ended, so that both processes
    // use the registry in dir.
    suite::test::ScopedEnv registry("KORVANE_REGISTRY_DIR", dir.path());
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, kDefinitionKey, "TOF", file);
    // The number the child expects: HV and DW make 2.
    suite::test::ScopedEnv child("PK_ACQUIS_AT_LOAD", std::string("2"));

    // The link is resolved in the spawned process before its image is replaced, when it still
    // names this program. The filter then limits the run to this suite.
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=AcquisParametersAtLoad.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to read. A failed check in the child shows up
    // as a status other than 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

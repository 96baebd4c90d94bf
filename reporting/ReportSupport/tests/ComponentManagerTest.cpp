// The component manager on a test registry with the test component server: what loads,
// what is reported, the command ranges and the queries of the designer and the engine;
// the contract's strings and arrays freed exactly once; the command line and the system
// data folder.
#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/CommandLineInfoEx.h"
#include "reporting/ReportSupport/ContractValues.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VEXA::REPORT;
using namespace platform::com;
using namespace plugface;
using VEXA::KIV::WINGENERIC::CRegistry;
namespace headless = platform::ui::Headless;

namespace {

// Fills the registry list that the manager reads. The order of the calls matters: the tests expect
// the servers, and the messages about broken entries, in that same order.
class ComponentManagerTest : public ReportTestRegistry {
protected:
    // Values in creation order, as the registry enumerates them.
    void Value(const std::string& name, CRegistry::KeyValueTypes type, const std::string& data) {
        CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        // The size includes the closing zero, as registry strings are stored with it: "Peakora" is
        // written as 8 bytes, and "abc" as 4, the size of a double word.
        ASSERT_TRUE(key.SetValue(name.c_str(), type, reinterpret_cast<const uint8_t*>(data.c_str()),
                                 static_cast<uint32_t>(data.size() + 1)));
    }
    // Thirteen entries, of which three load: the first, the second and the last. Each of the ten
    // between them has its own defect and gives one message. The good entry at the end shows that
    // a failure does not stop the scan.
    void FullList() {
        Value("ReportTest.Nine", CRegistry::typeString, "Peakora");
        Value("{7E57C0DE-0000-4000-8000-000000000011}", CRegistry::typeString, "Three Server");
        Value("ReportTest.BadThird", CRegistry::typeString, "Broken");
        Value("", CRegistry::typeString, "nameless");
        Value("Counter", CRegistry::typeDoubleWord, "abc");
        Value("ReportTest.FailCount", CRegistry::typeString, "F1");
        Value("ReportTest.FailComponent", CRegistry::typeString, "F2");
        Value("ReportTest.FailToolbar", CRegistry::typeString, "F3");
        Value("ReportTest.FailMenuCount", CRegistry::typeString, "F4");
        Value("ReportTest.FailMenuEntry", CRegistry::typeString, "F5");
        Value("ReportTest.NoSuchServer", CRegistry::typeString, "Ghost");
        Value("ReportTest.Graphic", CRegistry::typeString, "Not a server");
        Value("ReportTest.Twin", CRegistry::typeUnexpandedString, "%SystemRoot%\\Twin");
    }
};

// Takes over a VARIANT the caller owns.
Variant Adopt(VARIANT v) {
    // Assigning through the base class copies the raw fields without duplicating the array, so the
    // result takes over the caller's only copy. Clearing the source as well would free the array
    // twice.
    Variant out;
    static_cast<VARIANT&>(out) = v;
    return out;
}

} // namespace

TEST_F(ComponentManagerTest, LoadsTheListedServersAndReportsEachBrokenOne) {
    FullList();
    CComponentManager manager;
    // The result is true although ten entries fail; failures are reported in message boxes, not
    // through the return value.
    EXPECT_TRUE(manager.LoadComponentDLLs());
    const auto& servers = manager.GetComponentDLLs();
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].m_displayName, "Peakora");
    EXPECT_EQ(servers[0].m_components.size(), 9u);
    // An entry may name its server by CLSID instead of ProgID; the identifier is kept as it was
    // written.
    EXPECT_EQ(servers[1].m_identifier, "{7E57C0DE-0000-4000-8000-000000000011}");
    EXPECT_EQ(servers[1].m_components.size(), 3u);
    EXPECT_EQ(servers[1].m_menuEntries.size(), 2u);
    EXPECT_EQ(servers[1].m_menuEntries[1].m_text, "&About the server");
    EXPECT_EQ(servers[2].m_displayName, "%SystemRoot%\\Twin") << "REG_EXPAND_SZ data as stored";
    // Each kept server holds its strip of button images, one 16 x 15 image a component.
    for (const auto& server : servers) {
        SCOPED_TRACE(server.m_displayName);
        // FromHandle only finds the bitmap object behind the handle; the server's record stays the
        // owner, so the test must not delete it.
        auto* strip = platform::gdi::CBitmap::FromHandle(
            reinterpret_cast<platform::gdi::HBITMAP>(server.m_toolbarBitmap));
        ASSERT_NE(strip, nullptr);
        // Nine components need a strip of 16 * 9 = 144 by 15, three need one of 48 by 15.
        EXPECT_EQ(strip->GetSize(),
                  platform::gdi::CSize(16 * static_cast<int>(server.m_components.size()), 15));
    }

    std::vector<std::string> shown;
    // In headless mode the message boxes are recorded instead of waiting for an answer, so their
    // type and text can be checked afterwards.
    for (const auto& box : headless::Shown()) {
        EXPECT_EQ(box.type, platform::ui::MB_ICONERROR | platform::ui::MB_SETFOREGROUND |
                                platform::ui::MB_TOPMOST);
        shown.push_back(box.text);
    }
    // One message for each broken entry, in list order. The codes are standard COM results:
    // 800401F3 is an invalid class string, here a ProgID that is not registered, 80004005 is the
    // general E_FAIL, and 80004002 is E_NOINTERFACE, from an object that exists but is no
    // component server.
    const std::vector<std::string> expected{
        "Error creating object for component Missing (800401F3).\n\nCheck your installation.",
        "Empty entry for a component DLL found in registry.\n\nCheck your installation.",
        "Unexpected format for component Counter found in registry.\n\nCheck your installation.",
        "Error retrieving number of components for component Dll F1 (80004005).\n\nCheck your "
        "installation.",
        "Error retrieving component information for the component no. 1 of component Dll F2 "
        "(80004005).\n\nCheck your installation.",
        "Error retrieving toolbar bitmap for component Dll F3 (80004005).\n\nCheck your "
        "installation.",
        "Error retrieving number of menu entries for component Dll F4 (80004005).\n\nCheck your "
        "installation.",
        "Error retrieving menu entry information for the entry no. 0 of component Dll F5 "
        "(80004005).\n\nCheck your installation.",
        "Error creating component Dll object for Ghost (800401F3).\n\nCheck your installation.",
        "Error creating component Dll object for Not a server (80004002).\n\nCheck your "
        "installation.",
    };
    // Comparing the whole list also catches a message that is missing, doubled or out of order.
    EXPECT_EQ(shown, expected);
}

TEST_F(ComponentManagerTest, ToolbarBitmapsAreDeletedWithTheirServersRecords) {
    FullList();
    // A negative answer is taken as no live bitmaps, so the later comparisons with before + 3
    // start from a real count.
    const int before = std::max(0, report_test::LiveToolbarBitmaps());
    {
        CComponentManager manager;
        manager.LoadComponentDLLs();
        ASSERT_EQ(manager.GetComponentDLLs().size(), 3u);
        // The two servers that fail after handing out their strip keep none.
        EXPECT_EQ(report_test::LiveToolbarBitmaps(), before + 3);
        // Release and reload on the same manager: the count must fall back to the start and then
        // rise by three again, not by six. The second set is left for the destructor, the other
        // way the strips are freed.
        manager.ReleaseComponentDLLs();
        EXPECT_EQ(report_test::LiveToolbarBitmaps(), before);
        manager.LoadComponentDLLs();
        EXPECT_EQ(report_test::LiveToolbarBitmaps(), before + 3);
    }
    EXPECT_EQ(report_test::LiveToolbarBitmaps(), before) << "the destructor releases what is left";
}

TEST_F(ComponentManagerTest, CommandRangesAndQueriesOfTheDesignerAndTheEngine) {
    FullList();
    CComponentManager manager;
    manager.LoadComponentDLLs();
    // The command ids are given out in a step of their own after loading; the lookups by command
    // below depend on it.
    manager.AssignCommandIds();
    const auto& servers = manager.GetComponentDLLs();
    // The ranges follow each other without gaps: 2000 + 9 components = 2009, and 2009 + 3 = 2012.
    // The last server has one component, so 2013 belongs to nobody.
    EXPECT_EQ(servers[0].m_firstComponentCommand, 2000);
    EXPECT_EQ(servers[1].m_firstComponentCommand, 2009);
    EXPECT_EQ(servers[2].m_firstComponentCommand, 2012);
    EXPECT_EQ(servers[0].m_firstMenuCommand, 0) << "a server without entries has no menu range";
    // The second server's two entries take 3001 and 3002.
    EXPECT_EQ(servers[1].m_firstMenuCommand, 3001);

    EXPECT_EQ(manager.GetCommandPrompt(2000), "Peakora: Spectrum picture");
    // 2008 is the ninth and last component of the first server; 2009 already falls to the second.
    EXPECT_EQ(manager.GetCommandPrompt(2008), "Peakora: Parameter");
    EXPECT_EQ(manager.GetCommandPrompt(2009), "Three Server: Peak table");
    // The ids just outside both ends of the component range give an empty prompt.
    EXPECT_EQ(manager.GetCommandPrompt(2013), "");
    EXPECT_EQ(manager.GetCommandPrompt(1999), "");

    tagRCICOMPOTYPE type{};
    std::string progId, name;
    IUnknown* object = nullptr;
    // 2011 - 2009 = 2, so this is the third component of the second server.
    ASSERT_TRUE(manager.GetComponentInfo(2011, type, progId, name, object));
    EXPECT_EQ(type, RCI_GRAPHIC);
    EXPECT_EQ(progId, "{7E57C0DE-0000-4000-8000-000000000001}") << "a component named by its CLSID";
    // The manager hands over a reference that the caller owns. Attach takes it without adding
    // another, so it is released exactly once.
    ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(object);
    EXPECT_TRUE(held.As<IGraphicComponent>());
    EXPECT_FALSE(held.As<ITableComponent>()) << "E_NOINTERFACE: the object has no such part";
    EXPECT_FALSE(manager.GetComponentInfo(2013, type, progId, name, object));

    // The command only selects the server: 2009 is its peak table, yet a question about another of
    // its components is answered with true. The ProgID is compared without regard to case.
    EXPECT_TRUE(manager.HasComponentForCommand(2009, "reporttest.SINGLE"));
    EXPECT_FALSE(manager.HasComponentForCommand(2009, "ReportTest.Iterator"));

    EXPECT_EQ(manager.ProcessMenuCommand(3001, 1), 71);
    EXPECT_EQ(manager.ProcessMenuCommand(3002, 1), 72);
    // Anything outside the menu ranges gives -1, the id after the last entry as well as a
    // component's command such as 2000.
    EXPECT_EQ(manager.ProcessMenuCommand(3003, 1), -1);
    EXPECT_EQ(manager.ProcessMenuCommand(2000, 1), -1);

    ASSERT_TRUE(manager.CreateComponentObject("REPORTTEST.TABLE", object));
    // The temporary pointer takes over the reference and releases the object at the end of the
    // statement.
    ComPtr<IUnknown>::Attach(object);
    EXPECT_FALSE(manager.CreateComponentObject("ReportTest.Nothing", object));

    // Two servers list the table: objects and the print bracket come from the same one,
    // the last.
    ComPtr<IComponentDll> printing =
        ComPtr<IComponentDll>::Attach(manager.GetComponentDLLInterface("reporttest.table"));
    EXPECT_EQ(printing.Get(), servers[2].m_server.Get());
    ComPtr<IComponentDll> single =
        ComPtr<IComponentDll>::Attach(manager.GetComponentDLLInterface("ReportTest.Single"));
    EXPECT_EQ(single.Get(), servers[1].m_server.Get());
    EXPECT_EQ(manager.GetComponentDLLInterface("ReportTest.Nothing"), nullptr);

    // Membership is asked of one named server: the first one lists the table too, although its
    // objects and print bracket come from the last.
    EXPECT_TRUE(manager.IsComponentOfDLL("reporttest.table", "Peakora"));
    EXPECT_FALSE(manager.IsComponentOfDLL("ReportTest.Table", "peakora"))
        << "display names compare with case";
    EXPECT_FALSE(manager.IsComponentOfDLL("ReportTest.Iterator", "Three Server"));
    EXPECT_FALSE(manager.IsComponentOfDLL("ReportTest.Table", "Nobody"));

    manager.ReleaseComponentDLLs();
    EXPECT_TRUE(manager.GetComponentDLLs().empty());
}

TEST_F(ComponentManagerTest, AMissingKeyLoadsNothingSilently) {
    // Nothing was written before this, so the key does not exist. That counts as an empty list and
    // not as an error: the load returns true and shows no message.
    CComponentManager manager;
    EXPECT_TRUE(manager.LoadComponentDLLs());
    EXPECT_TRUE(manager.GetComponentDLLs().empty());
    EXPECT_TRUE(headless::Shown().empty());
}

TEST_F(ComponentManagerTest, StringsAndArraysCrossingTheContractAreFreedOnce) {
    Value("ReportTest.Nine", CRegistry::typeString, "Peakora");
    // The counts are taken before the manager exists and compared as differences, so strings or
    // arrays left alive by other code do not disturb the test.
    const int64_t strings = BstrLiveCount(), arrays = SafeArrayLiveCount();
    CComponentManager manager;
    manager.LoadComponentDLLs();
    EXPECT_EQ(BstrLiveCount(), strings) << "every ProgID and name copied and freed";

    IUnknown* object = nullptr;
    ASSERT_TRUE(manager.CreateComponentObject("ReportTest.Table", object));
    ComPtr<IUnknown> table = ComPtr<IUnknown>::Attach(object);
    auto t = table.As<ITableComponent>();
    ASSERT_TRUE(t);
    {
        // Plain VARIANTs do not clean up after themselves, so each one filled by the server has to
        // be cleared by hand below.
        VARIANT titles, align;
        ASSERT_EQ(t->TCGetTableHeader(&titles, &align), S_OK);
        std::vector<std::string> texts;
        EXPECT_TRUE(ReadTextArray(titles, texts));
        EXPECT_EQ(texts, (std::vector<std::string>{"Mass", "Intensity", "Charge"}));
        EXPECT_EQ(ReadIntArray(align), (std::vector<int32_t>{2, 1}))
            << "read from its first element, lower bound 1";
        // A refused array also empties texts, because ReadTextArray clears its output before it
        // checks the type.
        EXPECT_FALSE(ReadTextArray(align, texts)) << "not a string array";
        // Clearing the title array frees the strings inside it as well; the counts at the end
        // would show one that was missed.
        VariantClear(&titles);
        VariantClear(&align);
    }
    // The chosen columns and items go to the component and come back.
    auto columns = table.As<ITableProperty>();
    // The order of the ids is the order of the columns: 13 before 10 puts the area before the mass
    // in the row read below.
    Variant ids = Adopt(MakeIntArray({13, 10}));
    ASSERT_EQ(columns->TPSetColumnHeader(ids), S_OK);
    auto selection = table.As<ISelectionProperty>();
    // Empty lists are sent as VT_EMPTY and not as arrays of length 0, which is the form the
    // selection call wants for "nothing chosen".
    Variant a = Adopt(MakeTextArray({}, true)), b = Adopt(MakeTextArray({}, true)),
            c = Adopt(MakeTextArray({}, true));
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(selection->SPSetItems(a, b, c), S_OK);
    {
        VARIANT texts, fg, bg;
        // Rows count from 0, so row 1 is the second one and its cells end in 2.
        ASSERT_EQ(t->TCGetRow(1, &texts, &fg, &bg), S_OK);
        std::vector<std::string> cells;
        ReadTextArray(texts, cells);
        EXPECT_EQ(cells, (std::vector<std::string>{"Area 2", "Mass 2"}));
        // A server may send fewer colours than cells, or none: here one text colour for two cells
        // and no backgrounds. CTableComponent::GetRow fills such gaps with defaults.
        EXPECT_EQ(ReadIntArray(fg).size(), 1u);
        EXPECT_TRUE(ReadIntArray(bg).empty());
        VariantClear(&texts);
        VariantClear(&fg);
        VariantClear(&bg);
    }
    // Frees the id array now; otherwise it would live to the end of the test and still be counted
    // below.
    ids = Variant();
    // The component's own settings go with it.
    t.Reset(), columns.Reset(), selection.Reset(), table.Reset();
    EXPECT_EQ(SafeArrayLiveCount(), arrays);
    EXPECT_EQ(BstrLiveCount(), strings);
}

TEST(CommandLine, SwitchesAnswerInAnyLetterCaseAndTheFileNameStays) {
    struct {
        const char* line;
        const char* asked;
        bool given;
    } cases[] = {
        {" -nologo -nosound", "Nologo", true},
        {" -nologo -nosound", "NoSound", true},
        {"/NoLogo", "nologo", true},
        {"-REGISTER", "Register", true},
        {"layout.layout", "layout.layout", false},
        {"-nologo", "Unregister", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case gets a fresh object, so a switch kept from one line cannot answer for the
        // next.
        CCommandLineInfoEx info;
        ParseCommandLine(SplitCommandLine(c.line), info);
        std::string value;
        EXPECT_EQ(info.GetOption(c.asked, value) != 0, c.given);
        if (c.given) {
            // A switch carries no value of its own and reads as the text TRUE.
            EXPECT_EQ(value, "TRUE");
        }
    }
    CCommandLineInfoEx info;
    // The quotes keep the path with its blank together as one argument and are not part of the
    // file name.
    ParseCommandLine(SplitCommandLine("-Register \"C:\\Report Layouts\\a.layout\""), info);
    EXPECT_EQ(info.m_nShellCommand, platform::ui::CCommandLineInfo::AppRegister)
        << "the framework's meaning stays";
    EXPECT_EQ(info.m_strFileName, "C:\\Report Layouts\\a.layout");
    // The switch is kept in upper case, however it was typed.
    EXPECT_EQ(info.m_strLastSwitch, "REGISTER");
    EXPECT_EQ(info.m_flags.size(), 1u) << "a file name is not a flag";
    CCommandLineInfoEx nologo;
    ParseCommandLine(SplitCommandLine("/nologo"), nologo);
    // This switch is not only kept as a flag; it also turns off the framework's own splash
    // setting.
    EXPECT_FALSE(nologo.m_bShowSplash);
}

// A leading slash can start a switch or an absolute path, and the cases pin down which is which:
// /nologo and /Embedding are switches, while /x.layout and /home/u/x.layout are files. A lone dash
// counts as a file name.
TEST(CommandLine, PathsInEveryFormOpenAndSwitchesInBothFormsStay) {
    // As a shell or a file manager passes them: each argument on its own.
    struct Case {
        std::vector<std::string> args;
        const char* file;                  // the layout to open, or "" for none
        std::vector<std::string> switches; // upper-cased, as kept
    } cases[] = {
        {{"/abs/path with blank/x.layout"}, "/abs/path with blank/x.layout", {}},
        {{"/x.layout"}, "/x.layout", {}},
        {{"C:\\Report Layouts\\x.layout"}, "C:\\Report Layouts\\x.layout", {}},
        {{"x.layout"}, "x.layout", {}},
        {{"../up/x.layout"}, "../up/x.layout", {}},
        {{"/nologo", "/home/u/x.layout"}, "/home/u/x.layout", {"NOLOGO"}},
        {{"-nologo", "-NoSound", "/data/run/1/r.layout"},
         "/data/run/1/r.layout",
         {"NOLOGO", "NOSOUND"}},
        {{"/Embedding"}, "", {"EMBEDDING"}},
        {{"-"}, "-", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CCommandLineInfoEx info;
        ParseCommandLine(c.args, info);
        EXPECT_EQ(info.m_strFileName, c.file);
        // An empty expected name stands for no file, and the command must then be FileNew, as for
        // /Embedding; any file name turns it into FileOpen.
        EXPECT_EQ(info.m_nShellCommand, *c.file ? platform::ui::CCommandLineInfo::FileOpen
                                                : platform::ui::CCommandLineInfo::FileNew);
        std::vector<std::string> kept;
        for (const auto& [name, value] : info.m_flags)
            kept.push_back(name);
        // The kept names come in the order in which m_flags lists them, which must be ascending to
        // match the sorted copy. The order on the command line is therefore not checked.
        std::vector<std::string> expected = c.switches;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected);
    }
    // The quoted form of a command line with blanks is one argument.
    EXPECT_EQ(SplitCommandLine("-nologo \"/abs/path with blank/x.layout\""),
              (std::vector<std::string>{"-nologo", "/abs/path with blank/x.layout"}));
}

TEST(SystemDataFolder, TheValueAsStoredElseTheFallbackWithoutCreatingTheKey) {
    suite::test::TempDir dir;
    // Points the registry at an empty folder, so the key is missing at first, and the data home at
    // a known place, so the fallback path can be predicted.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir.path()};
    suite::test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    // The slash operator binds before the plus: the folder is joined first and the rest is
    // appended as plain text.
    EXPECT_EQ(GetSystemDataFolder(), dir / "data" + "/korvane-lumetrik/VEXASystemData");
    CRegistry key;
    ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
    // Asking for the folder must not leave a key behind; opening it for reading would succeed if
    // it had.
    EXPECT_FALSE(key.Open("SOFTWARE\\Korvane Lumetrik\\KELMAll", CRegistry::permissionRead))
        << "nothing was created";

    ASSERT_TRUE(key.Create("SOFTWARE\\Korvane Lumetrik\\KELMAll"));
    // A value that exists but is empty is treated like a missing one.
    ASSERT_TRUE(key.SetStringValue("LogFiles", ""));
    EXPECT_EQ(GetSystemDataFolder(), dir / "data" + "/korvane-lumetrik/VEXASystemData")
        << "an empty value";
    ASSERT_TRUE(key.SetStringValue("LogFiles", "D:\\VEXA Data\\"));
    EXPECT_EQ(GetSystemDataFolder(), "D:\\VEXA Data\\") << "as stored, separator kept";
}

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment; otherwise the tests run
    // without a display. It has to be set before InitUi starts the user interface.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::InitUi(argc, argv);
    // Must be on before the tests run, since those with broken servers raise message boxes that
    // nobody would be there to close.
    headless::Enable(true);
    return RUN_ALL_TESTS();
}

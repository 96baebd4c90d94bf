// The component server: its registration, what the report programs' component manager
// reads from it (the toolbar strip it keeps and frees), a layout of all nine components
// stored, read back and bound again, and the print-run bracket around a fresh report-data
// server.
#include "reporting/components/MassListComponent.h"
#include "reporting/components/QVReportComponents.h"
#include "reporting/components/tests/FakeReportServer.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/ContractValues.h"
#include "reporting/ReportSupport/LayoutComponents.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/diagram/ODModel.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/DC.h"
#include "platform/ui/MessageBox.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

// Loads the component library, registers it through its own entry point and then uses it as the
// report programs do: by class id, through CComponentManager and from a saved layout. The fixture
// holds the library handle and one server object, which Server() makes on first use so that each
// test decides when it begins to live. What reaches the report-data server is recorded in script
// and compared with what was sent. The helpers at the end place components, change their settings
// and save layouts to memory. environ goes to the install program that one test spawns.
extern char** environ;

#include <gtest/gtest.h>

using namespace report_components_test;
using namespace VEXA::PKREPORT;
using plugface::IComponentDll;

namespace {

// The class that lists the components. The components have class ids of their own.
const CLSID kServerClsid = MakeGuid("CBE3964F-2F78-42B3-9011-60E2E37B84BA");

class ComponentServerTest : public FakeServerTest {
protected:
    // Registration comes last and must succeed, because CoCreateInstance finds the server only
    // through the registered class. Headless mode is on before that, so message boxes are recorded
    // for Shown() instead of waiting for a user.
    void SetUp() override {
        FakeServerTest::SetUp();
        platform::ui::Headless::Enable(true);
        platform::ui::Headless::Clear();
        // RTLD_NOW resolves the library's functions at once, so a missing one fails here with the
        // text of dlerror() and not at some later call.
        module_ = dlopen(PK_REPORT_COMPONENTS, RTLD_NOW);
        ASSERT_NE(module_, nullptr) << dlerror();
        ASSERT_EQ(Entry("DllRegisterServer")(), S_OK);
    }
    // The server object goes before the library handle, since its code lives in the library. This
    // also runs when SetUp stopped early, hence the check of module_.
    void TearDown() override {
        server_ = nullptr;
        if (module_)
            dlclose(module_);
        platform::ui::Headless::Clear();
        FakeServerTest::TearDown();
    }
    // Returns a pointer to a function without parameters that gives an HRESULT. dlsym gives null
    // for an unknown name, so a caller that is not sure of the name must check before calling.
    HRESULT (*Entry(const char* name))() {
        return reinterpret_cast<HRESULT (*)()>(dlsym(module_, name));
    }
    // The value an installation writes so that the report programs load the server.
    static void ListServer() {
        // The name of the value is the server's ProgID and its text the display name, which comes
        // back as m_displayName.
        VEXA::KIV::WINGENERIC::CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(VEXA::REPORT::kComponentDLLsKey));
        const std::string name = "Peakora";
        ASSERT_TRUE(key.SetValue("Vexa.PKReportComponents.PKReportComponents.1",
                                 VEXA::KIV::WINGENERIC::CRegistry::typeString,
                                 reinterpret_cast<const uint8_t*>(name.c_str()),
                                 static_cast<uint32_t>(name.size() + 1)));
    }
    // Creates the object once and lends it out; server_ keeps the reference, so callers must not
    // release the pointer. If creation fails, the test is marked as failed and null comes back,
    // which is why callers assert on it.
    IComponentDll* Server() {
        if (!server_) {
            EXPECT_EQ(CoCreateInstance(kServerClsid, CLSCTX_INPROC_SERVER, server_), S_OK);
        }
        return server_.Get();
    }

    void* module_ = nullptr;
    ComPtr<IComponentDll> server_;
};

// Builds a VT_ARRAY | VT_UI1 variant, the form in which the print settings are passed. As v is
// fresh, assigning to its base loses nothing.
Variant Bytes(std::vector<uint8_t> bytes) {
    Variant v;
    static_cast<VARIANT&>(v) = VEXA::REPORT::MakeByteArray(bytes);
    return v;
}

// Anything but a byte array gives an empty vector, which then differs from the expected bytes in
// the caller's comparison.
std::vector<uint8_t> BytesOf(const VARIANT& v) {
    std::vector<uint8_t> out;
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray)
        return out;
    // These starting bounds make the loop run zero times if the array does not supply its own.
    int32_t low = 0, high = -1;
    SafeArrayGetLBound(v.parray, 1, &low);
    SafeArrayGetUBound(v.parray, 1, &high);
    // The upper bound is inclusive: four bytes from 0 have the bounds 0 and 3.
    for (int32_t i = low; i <= high; ++i) {
        uint8_t b = 0;
        SafeArrayGetElement(v.parray, &i, &b);
        out.push_back(b);
    }
    return out;
}

// The 16 x 15 images of a strip that carry a drawing (more than a few pixels off the
// button face).
int InkedImages(const platform::gdi::CBitmap& strip) {
    const auto face = platform::gdi::GetSysColor(platform::gdi::COLOR_BTNFACE);
    int inked = 0;
    // A strip 144 pixels wide gives 144 / 16 = 9 images. A remainder narrower than 16 is not
    // looked at.
    for (int image = 0; image < strip.GetSize().cx / 16; ++image) {
        int ink = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 16; ++x)
                ink += strip.GetPixel(image * 16 + x, y) != face;
        // Of the 16 x 15 = 240 pixels of an image at least 16 must differ from the face colour; 15
        // are not enough.
        inked += ink > 15;
    }
    return inked;
}

} // namespace

// Walks the library's own class table, so a class added there is checked too. The texts after the
// loop are written out and do not depend on the table.
TEST_F(ComponentServerTest, RegistrationWritesEveryClassAsItsScriptDoesAndRemovesIt) {
    auto store = GetClassStore();
    for (const ClassEntry& e : kClasses) {
        SCOPED_TRACE(e.coclass);
        const std::string key = ClassKey(e.clsid);
        // The versioned ProgID ends in ".1" and leads to the class id; the independent one lacks
        // the suffix and leads to the versioned one through CurVer.
        const std::string progId = std::string("Vexa.PKReportComponents.") + e.coclass + ".1";
        const std::string independent = std::string("Vexa.PKReportComponents.") + e.coclass;
        EXPECT_EQ(store->ReadString(key, ""), DescriptionOf(e));
        EXPECT_EQ(store->ReadString(key + "\\ProgID", ""), progId);
        EXPECT_EQ(store->ReadString(key + "\\VersionIndependentProgID", ""), independent);
        EXPECT_EQ(store->ReadString(key + "\\InprocServer32", ""), PK_REPORT_COMPONENTS);
        EXPECT_EQ(store->ReadString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(store->ReadString(key + "\\TypeLib", ""),
                  "{2BC053EC-2776-4883-A638-BDBB5149C411}");
        EXPECT_EQ(store->ReadString(progId + "\\CLSID", ""), GuidToString(e.clsid));
        EXPECT_EQ(store->ReadString(independent + "\\CurVer", ""), progId);
    }
    EXPECT_EQ(store->ReadString("CLSID\\{CBE3964F-2F78-42B3-9011-60E2E37B84BA}", ""),
              "Korvane Peakora ReportComponents Class");
    EXPECT_EQ(store->ReadString("CLSID\\{6A48EAC8-FB7B-446D-A0EE-A0A99FBE0421}", ""),
              "Korvane Peakora ReportComponent DisplayComponent Class");
    EXPECT_EQ(store->ReadString("TypeLib\\{2BC053EC-2776-4883-A638-BDBB5149C411}\\1.0", ""),
              "Korvane Peakora ReportComponents 1.0 Type Library");

    // Unregistered, the server can no longer name its components' ProgIDs: the lookup's
    // failure comes back with the type already written.
    ASSERT_EQ(CoCreateInstance(kServerClsid, CLSCTX_INPROC_SERVER, server_), S_OK);
    // The server object was made just before, because CoCreateInstance needs the registration that
    // this call removes. The object itself stays usable.
    ASSERT_EQ(Entry("DllUnregisterServer")(), S_OK);
    for (const ClassEntry& e : kClasses) {
        EXPECT_FALSE(store->ReadString(ClassKey(e.clsid), "").has_value()) << e.coclass;
        EXPECT_FALSE(store->ReadString(ProgIdOf(e), "").has_value()) << e.coclass;
    }
    EXPECT_FALSE(
        store->ReadString("TypeLib\\{2BC053EC-2776-4883-A638-BDBB5149C411}\\1.0", "").has_value());
    // Starts as another kind than the expected one, so RCI_ITERATOR shows that the type was
    // written before the lookup failed. Index 8 is the last of the nine components.
    auto type = plugface::RCI_GRAPHIC;
    BSTR progId = nullptr, name = nullptr;
    EXPECT_EQ(server_->GetComponent(8, &type, &progId, &name), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(type, plugface::RCI_ITERATOR);
    EXPECT_EQ(progId, nullptr);
    EXPECT_EQ(name, nullptr);
}

// Follows the path of a report program: find the server in the registry list, load its components,
// number them and make objects from the numbers.
TEST_F(ComponentServerTest, TheComponentManagerListsNineComponentsWithTheirIdsAndNames) {
    ListServer();
    VEXA::REPORT::CComponentManager manager;
    ASSERT_TRUE(manager.LoadComponentDLLs());
    // The manager loaded the server without showing a message.
    EXPECT_TRUE(platform::ui::Headless::Shown().empty());
    const auto& servers = manager.GetComponentDLLs();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].m_displayName, "Peakora");
    // Must come before the lookups by command id below. The nine components get the ids 2000 to
    // 2008.
    manager.AssignCommandIds();

    struct Row {
        const char* progId;
        const char* name;
        plugface::tagRCICOMPOTYPE type;
    };
    // In the order in which the server numbers its components, since row i is compared with
    // command 2000 + i.
    const Row rows[] = {
        {"Vexa.PKReportComponents.DisplayComponent.1", "View", plugface::RCI_GRAPHIC},
        {"Vexa.PKReportComponents.SpectrumComponent.1", "Spectrum", plugface::RCI_GRAPHIC},
        {"Vexa.PKReportComponents.SpectrumLegend.1", "Legend", plugface::RCI_GRAPHIC},
        {"Vexa.PKReportComponents.MSPeakListTable.1", "Mass List", plugface::RCI_TABLE},
        {"Vexa.PKReportComponents.AnalysisInfo.1", "File Info", plugface::RCI_SINGLE},
        {"Vexa.PKReportComponents.AcquisParameterSingle.1", "Spectrum Parameter",
         plugface::RCI_SINGLE},
        {"Vexa.PKReportComponents.AcquisParameterTable.1", "Spectrum Parameter Table",
         plugface::RCI_TABLE},
        {"Vexa.PKReportComponents.SpectrumIterator.1", "Spectra Iterator", plugface::RCI_ITERATOR},
        {"Vexa.PKReportComponents.AnalysesIterator.1", "Analyses Iterator", plugface::RCI_ITERATOR},
    };
    ASSERT_EQ(servers[0].m_components.size(), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto* component = servers[0].ComponentFor(2000 + i);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->m_progId, rows[i].progId);
        EXPECT_EQ(component->m_name, rows[i].name);
        EXPECT_EQ(component->m_type, rows[i].type);
        EXPECT_EQ(manager.GetCommandPrompt(2000 + i), std::string("Peakora: ") + rows[i].name);
        EXPECT_TRUE(manager.IsComponentOfDLL(rows[i].progId, "Peakora"));
    }
    // 2009 is the first id after the last component.
    EXPECT_EQ(servers[0].ComponentFor(2009), nullptr);
    EXPECT_TRUE(servers[0].m_menuEntries.empty());

    // The manager holds the server's strip: nine 16 x 15 images, each with a drawing.
    auto* strip = platform::gdi::CBitmap::FromHandle(
        reinterpret_cast<platform::gdi::HBITMAP>(servers[0].m_toolbarBitmap));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetSize(), platform::gdi::CSize(9 * 16, 15));
    EXPECT_EQ(InkedImages(*strip), 9);

    // The objects the programs make from the listed classes answer their kind's interface.
    for (uint32_t command = 2000; command <= 2008; ++command) {
        auto type = plugface::RCI_GRAPHIC;
        std::string progId, name;
        // GetComponentInfo hands over a raw pointer with a reference that belongs to the caller.
        // Attach takes that reference without adding another, so the object is released at the end
        // of each pass.
        IUnknown* object = nullptr;
        ASSERT_TRUE(manager.GetComponentInfo(command, type, progId, name, object)) << command;
        ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(object);
        // Chooses the interface that matches the kind; whatever is not graphic, single or table
        // counts as an iterator.
        const IID& wanted = type == plugface::RCI_GRAPHIC  ? plugface::IGraphicComponent::kIid
                            : type == plugface::RCI_SINGLE ? plugface::ISingleComponent::kIid
                            : type == plugface::RCI_TABLE  ? plugface::ITableComponent::kIid
                                                           : plugface::IIterator::kIid;
        ComPtr<IUnknown> face;
        EXPECT_EQ(held->QueryInterface(wanted, face.PutVoid()), S_OK) << name;
    }
    // The strip's wrapper stays with the server until its next strip; its bitmap goes
    // with the manager's record.
    manager.ReleaseComponentDLLs();
    EXPECT_EQ(strip->GetSafeHandle(), nullptr);
}

TEST_F(ComponentServerTest, ServerAnswersTheContractsEdges) {
    IComponentDll* server = Server();
    ASSERT_NE(server, nullptr);
    int32_t count = -1;
    EXPECT_EQ(server->GetNumComponents(nullptr), E_POINTER);
    EXPECT_EQ(server->GetNumComponents(&count), S_OK);
    EXPECT_EQ(count, 9);

    // The nearest indexes outside the valid range 0 to 8.
    for (int32_t index : {-1, 9}) {
        // 77 is a marker. It must still be there afterwards, as a bad index is refused before
        // anything is written, unlike the failed ProgID lookup after unregistering.
        auto type = static_cast<plugface::tagRCICOMPOTYPE>(77);
        BSTR progId = nullptr, name = nullptr;
        EXPECT_EQ(server->GetComponent(index, &type, &progId, &name), E_INVALIDARG) << index;
        EXPECT_EQ(type, 77);
        EXPECT_EQ(progId, nullptr);
    }
    auto type = plugface::RCI_GRAPHIC;
    BSTR progId = nullptr;
    // The index is valid here, so the missing name pointer alone causes the error.
    EXPECT_EQ(server->GetComponent(0, &type, &progId, nullptr), E_POINTER);

    EXPECT_EQ(server->GetNumMenuEntries(&count), S_OK);
    // count still held 9 from above, so 0 must have been written. With no entries, index 0 is
    // already out of range for the menu calls that follow.
    EXPECT_EQ(count, 0);
    uint32_t id = 0;
    BSTR text = nullptr;
    EXPECT_EQ(server->GetMenuEntry(0, &id, &text), E_INVALIDARG);
    EXPECT_EQ(server->GetMenuEntry(0, nullptr, &text), E_POINTER);
    EXPECT_EQ(server->ProcessMenuCommand(0, 3001), E_INVALIDARG);
    EXPECT_EQ(server->GetToolbarBitmap(nullptr), E_POINTER);
}

// Takes the strip from the server directly, without a manager that would own it.
TEST_F(ComponentServerTest, ToolbarStripHasNineImagesWithInkOnTheButtonFace) {
    uintptr_t handle = 0;
    ASSERT_EQ(Server()->GetToolbarBitmap(&handle), S_OK);
    auto* bitmap =
        platform::gdi::CBitmap::FromHandle(reinterpret_cast<platform::gdi::HBITMAP>(handle));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetSize(), platform::gdi::CSize(144, 15));
    const auto face = platform::gdi::GetSysColor(platform::gdi::COLOR_BTNFACE);
    // At least one of the two upper corners must show the button face, so a strip filled with some
    // other background fails.
    EXPECT_EQ(bitmap->GetPixel(0, 0) == face || bitmap->GetPixel(143, 0) == face, true);
    EXPECT_EQ(InkedImages(*bitmap), 9);
    // Writes the strip as a picture for viewing when the variable names a directory. The result of
    // the test does not depend on it.
    if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR")) {
        const auto png = bitmap->ToPng();
        platform::fs::CreateDirectories(dir);
        platform::fs::WriteFile(
            std::string(dir) + "/report-components-toolbar.png",
            std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    // The bitmap belongs to whoever asked for it, so the test has to delete it. That the deletion
    // succeeds shows the server had not freed it already.
    EXPECT_TRUE(platform::gdi::DeleteObject(reinterpret_cast<platform::gdi::HGDIOBJ>(handle)));
}

TEST_F(ComponentServerTest, EachPrintRunInitialisesAFreshServerWithTheThreeValuesUnchanged) {
    IComponentDll* server = Server();
    ASSERT_NE(server, nullptr);
    // Finishing without a run is a success and does not create a report-data server just to end
    // it.
    EXPECT_EQ(server->FinishPrinting(), S_OK); // nothing to finish
    EXPECT_EQ(script.created, 0);

    // The three values differ in type or length, so two of them arriving in exchanged places would
    // be noticed.
    const Variant app(int32_t{7});
    const Variant names = Bytes({1, 2, 3, 4});
    const Variant mode = Bytes({9, 8});
    ASSERT_EQ(server->InitPrinting(app, names, mode), S_OK);
    ASSERT_EQ(server->InitPrinting(app, names, mode), S_OK); // would fail on the same server
    // The second run created its own server and let go of the first: two created, one released,
    // one still in use.
    EXPECT_EQ(script.created, 2);
    EXPECT_EQ(script.released, 1);
    ASSERT_EQ(script.initializations.size(), 2u);
    for (const auto& call : script.initializations) {
        EXPECT_EQ(call[0].vt, VT_I4);
        EXPECT_EQ(call[0].lVal, 7);
        EXPECT_EQ(BytesOf(call[1]), (std::vector<uint8_t>{1, 2, 3, 4})); // DEVNAMES second
        EXPECT_EQ(BytesOf(call[2]), (std::vector<uint8_t>{9, 8}));       // DEVMODE third
    }
    // The run's requests use the run's server.
    char positioned = 0;
    // The iterator is an object of another class that was never told about the print run. That
    // created stays at 2 shows it shares the server the run opened.
    ComPtr<plugface::IIterator> iterator;
    ASSERT_EQ(CoCreateInstance(MakeGuid("C950D8BD-54EC-4A9F-9065-19E6346E0380"),
                               CLSCTX_INPROC_SERVER, iterator),
              S_OK);
    EXPECT_EQ(iterator->ITFirst(&positioned), S_OK);
    EXPECT_EQ(script.created, 2);

    EXPECT_EQ(server->FinishPrinting(), S_OK);
    // The end of the run releases its server, which makes the two releases match the two
    // creations. Finishing once more is again a success without effect.
    EXPECT_EQ(script.released, 2);
    EXPECT_EQ(server->FinishPrinting(), S_OK);
}

// The three values are empty, which does not matter, as the call fails before there is a server to
// pass them to.
TEST_F(ComponentServerTest, WithoutTheMainProgramThePrintRunReportsTheCreationFailure) {
    FakeServerTest::TearDown(); // PeakoraLS is offered by no one now
    const Variant nothing;
    EXPECT_EQ(Server()->InitPrinting(nothing, nothing, nothing), REGDB_E_CLASSNOTREG);
    // A failed start leaves no connection behind that a later request could take for a usable one.
    EXPECT_FALSE(theApp().HasPKReport());
    // The base was torn down by hand above, so it is set up again for the fixture's own TearDown.
    FakeServerTest::SetUp();
}

TEST_F(ComponentServerTest, LibraryStaysLoadedWhileAnObjectLives) {
    auto canUnload = Entry("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    // The starting point: no object lives yet, so the library may be unloaded. This holds only
    // because SetUp does not create the server object.
    ASSERT_EQ(canUnload(), S_OK);
    IComponentDll* server = Server();
    ASSERT_NE(server, nullptr);
    // S_FALSE means that the library must stay. Dropping the only reference below turns the answer
    // back to S_OK.
    EXPECT_EQ(canUnload(), S_FALSE);
    server_ = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(ComponentServerTest, InstallStepListsTheServerAsPeakoraAndRemovesIt) {
    // Undoes the registration made by SetUp, so that whatever is found later was written by the
    // install program.
    ASSERT_EQ(Entry("DllUnregisterServer")(), S_OK);
    // Runs the install program with the given arguments and returns its exit code. -1 stands for a
    // program that could not be started or waited for or that did not exit normally, so it cannot
    // be confused with the codes 0 and 1 checked below.
    auto install = [](std::vector<std::string> args) {
        args.insert(args.begin(), REGISTER_REPORT_COMPONENTS);
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here on and must live
        // until the program has been started.
        for (std::string& a : args)
            argv.push_back(a.data());
        // The argument list has to end with a null pointer.
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(install({PK_REPORT_COMPONENTS}), 0);
    {
        // Lives only in this block, so it is gone before the server is removed; a new manager then
        // reads the list afresh.
        VEXA::REPORT::CComponentManager manager;
        manager.LoadComponentDLLs();
        ASSERT_EQ(manager.GetComponentDLLs().size(), 1u);
        EXPECT_EQ(manager.GetComponentDLLs()[0].m_displayName, "Peakora");
        EXPECT_EQ(manager.GetComponentDLLs()[0].m_components.size(), 9u);
    }
    ASSERT_EQ(install({"--remove", PK_REPORT_COMPONENTS}), 0);
    VEXA::REPORT::CComponentManager manager;
    manager.LoadComponentDLLs();
    EXPECT_TRUE(manager.GetComponentDLLs().empty());
    EXPECT_FALSE(GetClassStore()->ReadString(ClassKey(kServerClsid), "").has_value());
    EXPECT_EQ(install({"/no/such/library.so"}), 1);
}

namespace {

using namespace VEXA::REPORT;
using namespace platform::diagram;

// Close must come before the bytes are taken, because the archive may still hold part of them in
// its buffer. The grid is always a default one, so two saves can differ only through the model.
std::vector<uint8_t> SaveLayout(CODModel& model) {
    platform::framework::CMemFile file;
    platform::framework::CArchive ar(&file, platform::framework::CArchive::store);
    WriteLayout(ar, model, ODGridSpacing{});
    ar.Close();
    return file.Bytes();
}

// The grid is read because it is part of the layout, and then dropped: SaveLayout writes a default
// one.
void ReadLayoutBytes(const std::vector<uint8_t>& bytes, CODModel& model) {
    platform::framework::CMemFile file(bytes);
    platform::framework::CArchive ar(&file, platform::framework::CArchive::load);
    ODGridSpacing grid;
    ReadLayout(ar, model, grid);
}

// The layout class of a component's kind with its symbol, as the designer places it.
CODRef<CDLLComponent> Place(plugface::tagRCICOMPOTYPE type, const std::string& progId,
                            IUnknown* object) {
    // A template lambda, so that each kind differs only in its class and symbol. It needs the
    // explicit operator() call below, as Kind cannot be deduced from the arguments.
    auto make = [&]<class Kind>(uint32_t symbol) -> CODRef<CDLLComponent> {
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, object)) << progId;
        return c;
    };
    switch (type) {
    case plugface::RCI_GRAPHIC:
        return make.operator()<CGraphicComponent>(kGraphicSymbol);
    case plugface::RCI_TABLE:
        return make.operator()<CTableComponent>(kTableSymbol);
    case plugface::RCI_SINGLE:
        return make.operator()<CSingleComponent>(kSingleSymbol);
    case plugface::RCI_ITERATOR:
        return make.operator()<CIteratorComponent>(kIteratorSymbol);
    default:
        // An unknown kind fails the test and gives an empty reference, which the caller's
        // assertion catches.
        ADD_FAILURE() << "no component of kind " << type;
        return {};
    }
}

// Finds the setting by its id and not by its place in the list. An id that is not there fails the
// test, so a choice cannot get lost unnoticed.
void SetItem(CODPropertiesProperty& settings, int32_t id, const std::string& value) {
    for (CPropertyItem& item : settings.m_items)
        if (item.id == id) {
            item.value = value;
            return;
        }
    ADD_FAILURE() << "no setting " << id;
}

} // namespace

// Places the nine components, makes some choices, saves and reads the layout, binds new objects
// and checks that the choices arrive in the requests to the report-data server.
TEST_F(ComponentServerTest, ALayoutOfAllNineComponentsRoundTripsAndCarriesItsSettingsToNewObjects) {
    ListServer();
    CComponentManager manager;
    ASSERT_TRUE(manager.LoadComponentDLLs());
    manager.AssignCommandIds();
    ASSERT_EQ(manager.GetComponentDLLs().size(), 1u);

    // One of each component of the server, placed as the designer's command places it,
    // each with the settings the server offers.
    CODModel model;
    // Filled in the order of the model's children, so entry i can be compared with child i of the
    // layout read back.
    std::vector<std::string> progIds;
    for (uint32_t index = 0; index < 9; ++index) {
        auto type = plugface::RCI_GRAPHIC;
        std::string progId, name;
        IUnknown* raw = nullptr;
        ASSERT_TRUE(manager.GetComponentInfo(2000 + index, type, progId, name, raw)) << index;
        const auto object = ComPtr<IUnknown>::Attach(raw);
        CODRef<CDLLComponent> component = Place(type, progId, object.Get());
        ASSERT_TRUE(component);
        component->SetLabelText(name);
        // Each component is 200 high with a gap of 50: index 0 covers 100 to 300, index 1 covers
        // 350 to 550, index 8 covers 2100 to 2300.
        const int32_t top = 100 + 250 * static_cast<int32_t>(index);
        component->SetBounds({100, top, 900, top + 200});
        // Not every component needs to have settings; one without the property is simply skipped.
        if (auto* settings = component->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings))
            settings->RefreshFromServer();
        model.AppendChild(component);
        progIds.push_back(progId);
    }
    // What a user chooses: the mass list's own columns, sorting and count; a file item and
    // parameters.
    auto* massList = static_cast<CDLLComponent*>(model.GetChild(3));
    // Child 3 is the mass list, since the children follow the server's numbering. Its six settings
    // must be there, and each is set below.
    auto* settings = massList->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings);
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->m_items.size(), 6u);
    SetItem(*settings, CMSPeakListTable::kLayoutFromProgram, "false");
    SetItem(*settings, CMSPeakListTable::kSortingFromProgram, "false");
    SetItem(*settings, CMSPeakListTable::kPrintPeaks, "No. of Peaks");
    SetItem(*settings, CMSPeakListTable::kNumPeaks, "5");
    SetItem(*settings, CMSPeakListTable::kSortType, "m/z");
    SetItem(*settings, CMSPeakListTable::kSortOrder, "Descending");
    auto* columns = massList->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns);
    ASSERT_NE(columns, nullptr);
    columns->RefreshFromServer();
    // Not in ascending order, so the request checked at the end also shows that the chosen order
    // is kept.
    columns->m_shown = {2, 1};
    // Replaces what is chosen in the component at index by three parallel lists: names,
    // descriptions and groups. The assertion leaves only the lambda, but still fails the test.
    auto choose = [&](size_t index, CODSelectionProperty::Texts chosen) {
        auto* c = static_cast<CDLLComponent*>(model.GetChild(index));
        auto* selection = c->GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems);
        ASSERT_NE(selection, nullptr) << index;
        selection->m_value.chosen = std::move(chosen);
    };
    // Children 4, 5 and 6 are the file info, the single parameter and the parameter table. Only
    // the table gets two items.
    choose(4, {{{"SampleName"}, {"Sample"}, {"File Info"}}});
    choose(5, {{{"TD"}, {"Time domain size"}, {"Acquisition"}}});
    choose(6,
           {{{"TD", "SW"}, {"Time domain size", "Sweep width"}, {"Acquisition", "Acquisition"}}});

    const std::vector<uint8_t> first = SaveLayout(model);
    // Built from a range and not from a C string, because the saved bytes may contain zeros that
    // would cut the text short before the search.
    const std::string bytes(first.begin(), first.end());
    for (const char* progId :
         {"Vexa.PKReportComponents.DisplayComponent.1",
          "Vexa.PKReportComponents.SpectrumComponent.1", "Vexa.PKReportComponents.SpectrumLegend.1",
          "Vexa.PKReportComponents.MSPeakListTable.1", "Vexa.PKReportComponents.AnalysisInfo.1",
          "Vexa.PKReportComponents.AcquisParameterSingle.1",
          "Vexa.PKReportComponents.AcquisParameterTable.1",
          "Vexa.PKReportComponents.SpectrumIterator.1",
          "Vexa.PKReportComponents.AnalysesIterator.1"})
        EXPECT_NE(bytes.find(progId), std::string::npos) << progId << " is not in the layout";

    CODModel read;
    ReadLayoutBytes(first, read);
    // Comparing whole saves covers every property that is written, including those this test never
    // reads one by one.
    EXPECT_EQ(SaveLayout(read), first) << "read back and saved again, the layout is unchanged";
    ASSERT_EQ(read.GetChildCount(), 9u);
    // The layout class follows from the kind of component, in the same order as the nine children.
    const char* classes[] = {"CGraphicComponent", "CGraphicComponent",  "CGraphicComponent",
                             "CTableComponent",   "CSingleComponent",   "CSingleComponent",
                             "CTableComponent",   "CIteratorComponent", "CIteratorComponent"};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_STREQ(read.GetChild(i)->GetRuntimeClass()->m_lpszClassName, classes[i]) << i;
        EXPECT_EQ(static_cast<CDLLComponent*>(read.GetChild(i))->GetProgId(), progIds[i]);
    }

    // The engine's road: each read component gets a new object by its ProgID and sends it
    // the stored choices; the requests then carry them.
    for (size_t i = 0; i < 9; ++i) {
        auto* c = static_cast<CDLLComponent*>(read.GetChild(i));
        IUnknown* raw = nullptr;
        // These are new objects that know nothing of the choices made above; whatever they later
        // ask for must have come from the stored layout.
        ASSERT_TRUE(manager.CreateComponentObject(c->GetProgId(), raw)) << c->GetProgId();
        // The temporary gives up its reference at the end of the statement, so SendStoredSettings
        // depends on the component holding one of its own from Bind.
        ASSERT_TRUE(c->Bind(ComPtr<IUnknown>::Attach(raw).Get())) << c->GetProgId();
        c->SendStoredSettings();
    }
    std::vector<std::string> titles;
    std::vector<uint32_t> alignments;
    // Asking for the header makes the mass list request its table, the only table request in the
    // test.
    static_cast<CTableComponent*>(read.GetChild(3))->GetTableHeader(titles, alignments);
    ASSERT_EQ(script.tables.size(), 1u);
    std::vector<int32_t> fields;
    // Reads the first 28 bytes of the recorded request as seven 32-bit numbers at the offsets 0, 4
    // and so on to 24. memcpy does this without relying on the alignment of the buffer.
    for (size_t offset = 0; offset < 28; offset += 4) {
        int32_t value = 0;
        std::memcpy(&value, script.tables[0].data() + offset, 4);
        fields.push_back(value);
    }
    // The last number, 5, is the count of peaks chosen above as the text "5".
    EXPECT_EQ(fields, (std::vector<int32_t>{0, 0, 0, 1, 0, 1, 5}));
    EXPECT_EQ(VEXA::REPORT::ReadIntArray(script.tableColumns[0]), (std::vector<int32_t>{2, 1}));

    // Set only now, as the answers are needed first by the calls below. The blank at the end of
    // "1024 " must come through unchanged.
    script.parameters = {{"TD", {S_OK, "1024 "}}, {"SW", {S_OK, "5000 Hz"}}};
    // Called only for the request it causes, which is the first line of the list below; its text
    // is not compared.
    static_cast<CSingleComponent*>(read.GetChild(4))->GetText();
    EXPECT_EQ(static_cast<CSingleComponent*>(read.GetChild(5))->GetText(), "1024 ");
    // Both parameters are available, so each has a row. With one request from each single
    // component and two from the table, the list below has four lines.
    EXPECT_EQ(static_cast<CTableComponent*>(read.GetChild(6))->GetNumRows(), 2);
    EXPECT_EQ(script.singles, (std::vector<std::string>{"0 1 SampleName|Sample|File Info",
                                                        "0 0 TD|Time domain size|Acquisition",
                                                        "0 0 TD|Time domain size|Acquisition",
                                                        "0 0 SW|Sweep width|Acquisition"}));
}

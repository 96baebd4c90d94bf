// A layout as a document with the test component server registered: components inserted by
// the designer's commands and placed by mouse clicks survive save, close and reopen byte for
// byte; the checks before a save refuse what the engine could not print and leave the old
// file as it was; components whose server is gone are announced and removed on load; a file
// that is no layout opens nothing.
#include "reporting/designer/LayoutsmithStrings.h"
#include "reporting/designer/LayoutsmithView.h"

#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "tests/support/DiagramSamples.h"
#include "tests/support/PathKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace VEXA::REPORT;
using namespace platform::diagram;
using namespace platform::ui;
using namespace suite::test;
using platform::com::IUnknown;
using platform::gdi::RGB;

namespace {

// The menu and the string share the id 129 that SetUp gives the document template. The string has
// the newline-separated form of MFC document strings, with an empty first field. The fifth field,
// .layout, is the extension that ties a path to this template when the application opens a file.
constexpr const char* kScript = R"(
MENU 129
POPUP "&File"
MENUITEM "&New" 57600
END
END
STRINGTABLE
129 "\nReport\nReport\nReport Files(*.layout)\n.layout\nVexa.Layoutsmith.Document\nReport Document"
END
)";

class CDocTestFrame : public CFrameWnd {
    // The template is given only a runtime class and creates the frame through it, so the class
    // has to support dynamic creation.
    DECLARE_DYNCREATE(CDocTestFrame)
};
IMPLEMENT_DYNCREATE(CDocTestFrame, CFrameWnd)

class CDocTestApp : public CWinApp {
public:
    CDocTestApp() : CWinApp("Layoutsmith") { SetRegistryKey("Korvane Lumetrik"); }
};

// Records what the update handlers set.
struct Probe : CCmdUI {
    // -1 stands for a handler that set nothing. A test that expects 0 or 1 thus also fails when
    // the update never reached a handler.
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::fs::ReadFile(path, bytes)) << path;
    return bytes;
}

// The texts of the recorded message boxes in the order they appeared. Comparing the whole list
// also catches a box too many.
std::vector<std::string> ShownTexts() {
    std::vector<std::string> texts;
    for (const auto& box : Headless::Shown())
        texts.push_back(box.text);
    return texts;
}

class LayoutsmithDocumentTest : public ReportTestRegistry {
protected:
    // The order matters: the registry values come before the loading, the loading before the
    // command ids, and the resource script before the template that refers to its id.
    void SetUp() override {
        ReportTestRegistry::SetUp();
        LoadResourceScript(kScript);
        // Message boxes are recorded and answered from a queue instead of waiting for a user.
        Headless::Enable();
        VEXA::KIV::WINGENERIC::CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        // A second server, so that a layout can hold components of one while the commands of the
        // other are checked.
        ASSERT_TRUE(key.SetStringValue("ReportTest.Twin", "Twin"));
        manager_.LoadComponentDLLs();
        ASSERT_EQ(manager_.GetComponentDLLs().size(), 2u);
        // Gives the components the ids the tests use as commands: the first server's start at
        // 2000, and the second one's table is 2009.
        manager_.AssignCommandIds();
        // The document and view are created by the template and cannot be passed the manager, so
        // they find it through this shared pointer. TearDown has to clear it, as the manager dies
        // with the fixture.
        SetDesignerComponentManager(&manager_);
        app.AddDocTemplate(template_ = new CMultiDocTemplate(129, RUNTIME_CLASS(CLayoutsmithDoc),
                                                             RUNTIME_CLASS(CDocTestFrame),
                                                             RUNTIME_CLASS(CLayoutsmithView)));
    }
    void TearDown() override {
        // Documents go first and the messages they leave are pumped, all while the manager is
        // still set. Clearing the pointer earlier would leave closing views without it.
        app.CloseAllDocuments(TRUE);
        PumpMessages();
        SetDesignerComponentManager(nullptr);
        ReportTestRegistry::TearDown();
    }
    // Opens an empty document, which is what a null path means to the template. The frame gets a
    // fixed size so that the points the tests click at fall on the same canvas in each run. Null
    // if the template created nothing.
    CLayoutsmithDoc* New() {
        auto* doc = dynamic_cast<CLayoutsmithDoc*>(template_->OpenDocumentFile(nullptr));
        if (doc && !doc->GetViews().empty()) {
            if (auto* frame = doc->GetViews().front()->GetParentFrame())
                frame->MoveWindow(0, 0, 1000, 1000);
            // Lets the resize reach the view before a test converts its first point.
            PumpMessages();
        }
        return doc;
    }
    static CLayoutsmithController* Controller(CLayoutsmithDoc* doc) {
        return dynamic_cast<CLayoutsmithController*>(doc->GetFirstViewport()->GetController());
    }
    // A command as the frame routes it: through the view to the canvas and its controller.
    static BOOL Command(CLayoutsmithDoc* doc, UINT id) {
        return doc->GetFirstViewport()->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    }
    // Asks for the state of a command by the same route a command takes, and returns what the
    // handler set.
    static Probe Update(CLayoutsmithDoc* doc, UINT id) {
        Probe probe;
        probe.m_nID = id;
        doc->GetFirstViewport()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe;
    }
    // Takes a point of the layout and converts it to the canvas, so callers need not know scale or
    // scroll position. The release carries no button flag because the button is up by then.
    static void Click(CLayoutsmithDoc* doc, ODPoint at) {
        CODViewport* canvas = doc->GetFirstViewport();
        const CPoint p = canvas->ModelToDevice(at);
        canvas->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        canvas->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // Unlike Create, CreateComponentObject is not checked: one test builds components of a server
    // that is not installed, and these must be creatable without an object. The component is
    // returned without being put into a model.
    template <class Kind>
    CODRef<Kind> Make(uint32_t symbol, const std::string& progId, const ODRect& bounds) {
        IUnknown* object = nullptr;
        manager_.CreateComponentObject(progId, object);
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, object));
        if (object)
            object->Release();
        c->SetBounds(bounds);
        return c;
    }
    CODRef<CIteratorComponent> Iterator(const ODRect& r) {
        return Make<CIteratorComponent>(kIteratorSymbol, "ReportTest.Iterator", r);
    }
    // Gives a component one chosen item, so the save does not stop to ask about an empty choice.
    // Components without that property, such as rectangles, are left alone.
    static void Choose(CODComponent* c) {
        auto* selection = c->GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems);
        if (!selection)
            return;
        CODSelectionProperty::Value v;
        // The value is read, changed and written back whole, so its other parts stay as they were.
        selection->GetValue(v);
        v.chosen = {{{"m/z"}, {"m/z"}, {"1"}}};
        selection->SetValue(v);
    }
    // A file with known old contents, so a refused save shows as untouched.
    std::string OldFile(const char* name) {
        const std::string path = dir_ / name;
        EXPECT_TRUE(platform::fs::WriteFile(path, std::string("old contents")));
        return path;
    }

    // Declared before the application so that it is destroyed after it.
    CComponentManager manager_;
    CDocTestApp app;
    CMultiDocTemplate* template_ = nullptr;
};

} // namespace

TEST_F(LayoutsmithDocumentTest, InsertedComponentsSurviveSaveCloseAndReopenByteForByte) {
    CLayoutsmithDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetModel().GetExtent(), (ODPoint{2100, 2794}));
    // The server's graphic, table and single text, a page footer, a page number inside it.
    struct Step {
        UINT command;
        ODPoint at;
    };
    for (const Step& s : {Step{2000, {200, 200}}, Step{2001, {200, 900}}, Step{2003, {1200, 200}},
                          Step{32773, {100, 2500}}, Step{32771, {900, 2550}}}) {
        SCOPED_TRACE(s.command);
        // The children are counted around each step, so a command that placed nothing or two
        // components is caught at its own step.
        const size_t before = doc->GetModel().GetChildCount();
        ASSERT_TRUE(Command(doc, s.command));
        // The command alone places nothing. It only arms the insert, and the click that follows
        // places the component and ends the waiting state.
        EXPECT_EQ(Controller(doc)->GetState(), ODState::Inserting);
        EXPECT_EQ(Update(doc, s.command).checked, 1) << "the waiting insert shows pressed";
        Click(doc, s.at);
        EXPECT_EQ(doc->GetModel().GetChildCount(), before + 1);
        EXPECT_EQ(Update(doc, s.command).checked, 0);
    }
    // A rectangle drawn with the kit's tool.
    ASSERT_TRUE(Command(doc, ODCmd::Rectangle));
    CODViewport* canvas = doc->GetFirstViewport();
    const CPoint a = canvas->ModelToDevice({1200, 900}), b = canvas->ModelToDevice({1600, 1300});
    canvas->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
    canvas->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    canvas->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    // Five inserted components and the rectangle.
    ASSERT_EQ(doc->GetModel().GetChildCount(), 6u);

    // The graphic shows the server's display name and holds its object.
    auto* graphic = dynamic_cast<CGraphicComponent*>(doc->GetModel().GetChild(0));
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->GetProgId(), "ReportTest.Graphic");
    // Without a choice the save would ask a question, and the check for no messages would fail.
    for (const auto& c : doc->GetModel().Children())
        Choose(c.get());

    const std::string first = dir_ / "first.layout", second = dir_ / "second.layout";
    Headless::Clear();
    ASSERT_TRUE(doc->DoSave(first.c_str())) << testing::PrintToString(ShownTexts());
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{});
    // Taken before the document is closed, since its model and canvas are not to be used after
    // that. The grid spacing is written with the layout and therefore has to come from the same
    // canvas.
    const std::vector<uint8_t> saved = LayoutBytes(doc->GetModel(), canvas->GetGridSpacing());
    doc->OnCloseDocument();
    PumpMessages();

    auto* reopened = dynamic_cast<CLayoutsmithDoc*>(app.OpenDocumentFile(first.c_str()));
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(Headless::Shown().empty());
    ASSERT_EQ(reopened->GetModel().GetChildCount(), 6u);
    // Compares the model as loaded, while the second save below compares the files. A loss in
    // reading shows here, a difference in writing there.
    EXPECT_EQ(LayoutBytes(reopened->GetModel(), reopened->GetFirstViewport()->GetGridSpacing()),
              saved);
    ASSERT_TRUE(reopened->DoSave(second.c_str()));
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

// Each case saves over a file with old contents and expects either a silent save or one warning,
// an untouched file and the offending component selected.
TEST_F(LayoutsmithDocumentTest, IteratorsMayNestButNothingMayCrossTheirBorder) {
    struct Case {
        const char* name;
        ODRect iterator, other;
        bool otherIsIterator, grouped;
        int message; // 0: the save goes through
    };
    // Spans 100 to 1100 both ways. The other component at 1000 to 1400 crosses the right border,
    // at 1200 to 1400 it lies wholly outside, and at 600 to 1600 an iterator crosses both the
    // right and the bottom border.
    const ODRect it{100, 100, 1100, 1100};
    for (const Case& c : {
             Case{"inside", it, {200, 200, 400, 400}, false, false, 0},
             Case{"outside", it, {1200, 200, 1400, 400}, false, false, 0},
             Case{"straddling", it, {1000, 200, 1400, 400}, false, false, 162},
             Case{"nested iterators", it, {200, 200, 600, 600}, true, false, 0},
             Case{"crossing iterators", it, {600, 600, 1600, 1600}, true, false, 162},
             Case{"straddling in a group", it, {1000, 200, 1400, 400}, false, true, 164},
         }) {
        SCOPED_TRACE(c.name);
        CLayoutsmithDoc* doc = New();
        ASSERT_NE(doc, nullptr);
        CLayoutsmithModel& model = doc->GetModel();
        auto iterator = Iterator(c.iterator);
        CODRef<CODComponent> other =
            c.otherIsIterator ? CODRef<CODComponent>(Iterator(c.other))
                              : CODRef<CODComponent>(FilledRect(c.other, RGB(255, 0, 0)));
        // What the warning should leave selected. Inside a group that is the group itself, as its
        // members are not selected on their own.
        CODComponent* expectSelected = other.get();
        if (c.grouped) {
            auto group = MakeGroup({iterator, other});
            expectSelected = group.get();
            model.AppendChild(group);
        } else {
            model.AppendChild(iterator);
            model.AppendChild(other);
        }
        // Both get a choice, so that the question about missing items cannot add a second box to
        // the border warning.
        Choose(iterator.get());
        Choose(other.get());
        const std::string path = OldFile("checked.layout");
        Headless::Clear();
        // Calls the save with its checks directly and looks at its result, with no path to ask
        // for.
        const BOOL saved = doc->OnSaveDocument(path.c_str());
        const auto texts = ShownTexts();
        if (c.message == 0) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(texts.empty());
            EXPECT_NE(ReadBytes(path), "old contents");
        } else {
            EXPECT_FALSE(saved);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], VEXA::LAYOUTSMITH::LayoutsmithStrings().Load(c.message));
            EXPECT_NE(Headless::Shown()[0].type & MB_ICONWARNING, 0u);
            EXPECT_EQ(ReadBytes(path), "old contents");
            // The user is led to the component that stands in the way of the save.
            EXPECT_EQ(Controller(doc)->Selected(), std::vector<CODComponent*>{expectSelected});
        }
        // Both the document and its model keep a modified flag. Clearing the two lets the refused
        // cases close with nothing left to save.
        doc->SetModifiedFlag(FALSE);
        model.SetModified(false);
        doc->OnCloseDocument();
        PumpMessages();
    }
}

TEST_F(LayoutsmithDocumentTest, AComponentWithoutChosenItemsAsksBeforeTheSave) {
    CLayoutsmithDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    auto table = Make<CTableComponent>(kTableSymbol, "ReportTest.Table", {100, 100, 500, 500});
    // The question is about this property, so the test means something only if the table carries
    // it and it is still empty.
    ASSERT_NE(table->GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems), nullptr);
    doc->GetModel().AppendChild(table);
    const std::string path = OldFile("asked.layout");

    Headless::Clear();
    // The answer has to be queued before the save, because the box appears inside DoSave.
    Headless::PushAnswer(IDNO);
    EXPECT_FALSE(doc->DoSave(path.c_str()));
    ASSERT_EQ(ShownTexts(),
              std::vector<std::string>{VEXA::LAYOUTSMITH::LayoutsmithStrings().Load(163)});
    // The low four bits of a Windows message box type hold its set of buttons; the mask drops the
    // icon.
    EXPECT_EQ(Headless::Shown()[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(ReadBytes(path), "old contents");
    // Answering No is no save: the file keeps its old text and the document still counts as
    // changed.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Controller(doc)->Selected(), std::vector<CODComponent*>{table.get()});

    Headless::Clear();
    Headless::PushAnswer(IDYES);
    EXPECT_TRUE(doc->DoSave(path.c_str()));
    // Exactly one question, and after Yes the save goes through although nothing was chosen.
    EXPECT_EQ(Headless::Shown().size(), 1u);
    EXPECT_NE(ReadBytes(path), "old contents");
}

TEST_F(LayoutsmithDocumentTest, ComponentsOfAMissingServerAreAnnouncedAndRemovedOnLoad) {
    // Two tables of a server that is not installed side by side (the second must not be
    // skipped), a rectangle, and a group holding a component without its ProgID.
    CLayoutsmithModel layout;
    // No server offers this ProgID. The component still stores it, and the load below fails on it.
    layout.AppendChild(Make<CTableComponent>(kTableSymbol, "ReportTest.Gone", {0, 0, 100, 100}));
    layout.AppendChild(Make<CTableComponent>(kTableSymbol, "ReportTest.Gone", {0, 200, 100, 300}));
    layout.AppendChild(FilledRect({300, 300, 400, 400}, RGB(0, 0, 255)));
    auto nameless = Make<CSingleComponent>(kSingleSymbol, "ReportTest.Single", {500, 0, 600, 50});
    // The ProgID is taken away after creation, which gives a component that cannot even say which
    // server it needs.
    nameless->RemoveProperty(ODProp::ProgID);
    auto group = MakeGroup({nameless, FilledRect({500, 100, 600, 200}, RGB(0, 255, 0))});
    layout.AppendChild(group);
    const std::string path = dir_ / "gone.layout";
    const std::vector<uint8_t> bytes = LayoutBytes(layout);
    // The bytes are written straight to disk, past the document's checks before a save.
    ASSERT_TRUE(platform::fs::WriteFile(path, std::string(bytes.begin(), bytes.end())));

    Headless::Clear();
    auto* doc = dynamic_cast<CLayoutsmithDoc*>(app.OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    const auto& strings = VEXA::LAYOUTSMITH::LayoutsmithStrings();
    const std::string gone = "Could not create the object for the component ReportTest.Gone.\n"
                             "Please check your installation.\n"
                             "The component will be deleted from the layout.";
    // The first 46 characters end with the space before the ProgID. From there on the stored
    // string and the shown text may differ, because the name is filled in.
    EXPECT_EQ(strings.Load(133).substr(0, 46), gone.substr(0, 46));
    // One message for each component removed, in layout order: the two tables, then the one inside
    // the group. The rectangles give none.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{
                                gone, gone,
                                "The component of type CSingleComponent does not have a ProgID "
                                "property.\nThe component will be deleted from the layout."}));
    // Four entries were stored at the top level. The two tables are gone, so the rectangle is now
    // child 0 and the group child 1.
    ASSERT_EQ(doc->GetModel().GetChildCount(), 2u);
    EXPECT_FALSE(doc->GetModel().GetChild(0)->IsKindOf(RUNTIME_CLASS(CDLLComponent)));
    CODComponent* kept = doc->GetModel().GetChild(1);
    EXPECT_TRUE(kept->IsGroup());
    EXPECT_EQ(kept->GetChildCount(), 1u) << "removed from the group, the group itself stays";
}

TEST_F(LayoutsmithDocumentTest, AFileThatIsNoLayoutOpensNothingAndStaysAsItWas) {
    CLayoutsmithModel layout;
    layout.AppendChild(Make<CTableComponent>(kTableSymbol, "ReportTest.Table", {0, 0, 100, 100}));
    const std::vector<uint8_t> whole = LayoutBytes(layout);
    // Two ways to fail: a text that is no layout from its first byte, and a real layout cut in
    // half, where the reading starts well and runs out of data on the way.
    for (const std::string& contents :
         {std::string("This is a text file, not a layout.\n"),
          std::string(whole.begin(), whole.begin() + whole.size() / 2)}) {
        const std::string path = dir_ / "broken.layout";
        ASSERT_TRUE(platform::fs::WriteFile(path, contents));
        Headless::Clear();
        EXPECT_EQ(app.OpenDocumentFile(path.c_str()), nullptr);
        EXPECT_EQ(Headless::Shown().size(), 1u) << "the archive's message";
        // A failed open must not touch the file.
        EXPECT_EQ(ReadBytes(path), contents);
    }
}

TEST_F(LayoutsmithDocumentTest, APathThatIsNoRegularLayoutFileShowsTheFileTextAndOpensNothing) {
    CLayoutsmithModel layout;
    layout.AppendChild(FilledRect({300, 300, 400, 400}, RGB(0, 0, 255)));
    const std::vector<uint8_t> bytes = LayoutBytes(layout);
    ASSERT_TRUE(platform::fs::CreateDirectories(dir_ / "kinds"));
    // Besides the kinds of path, this includes a file one byte over the size limit. The same
    // layout bytes are used for the kinds that can be read.
    for (const suite::test::PathKind& kind :
         suite::test::MakePathKinds(dir_ / "kinds", std::string(bytes.begin(), bytes.end()),
                                    platform::diagram::kLayoutFileLimit + 1)) {
        SCOPED_TRACE(kind.name);
        Headless::Clear();
        platform::ui::CDocument* doc = app.OpenDocumentFile(kind.path.c_str());
        // The readable kinds are the counterpart: they must open and hold the one rectangle, so a
        // check that refused everything would fail.
        if (kind.readable) {
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(dynamic_cast<CLayoutsmithDoc*>(doc)->GetModel().GetChildCount(), 1u);
            doc->OnCloseDocument();
            continue;
        }
        EXPECT_EQ(doc, nullptr);
        // A file over the limit is an unexpected error, while the other unreadable kinds count as
        // denied access. Both texts name the path.
        const std::string text =
            kind.name.find("over the limit") != std::string::npos
                ? "An unexpected error occurred while accessing " + kind.path + "."
                : "Access to " + kind.path + " was denied.";
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{text});
    }
}

TEST_F(LayoutsmithDocumentTest, OnceALayoutHoldsAServersComponentOnlyThatServersCommandsStayOn) {
    CLayoutsmithDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    // Nine's graphic is 2000; Twin offers only a table, as 2009.
    EXPECT_EQ(Update(doc, 2000).enabled, 1);
    // An empty layout belongs to no server yet, so the commands of both are on.
    EXPECT_EQ(Update(doc, 2009).enabled, 1);
    // The component is put into the model without a command, so the update handlers have to find
    // its server from the layout's contents.
    doc->GetModel().AppendChild(
        Make<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {0, 0, 100, 100}));
    EXPECT_EQ(Update(doc, 2000).enabled, 1);
    EXPECT_EQ(Update(doc, 2001).enabled, 1);
    EXPECT_EQ(Update(doc, 2009).enabled, 0);
    // A table is on both servers: the last server component decides.
    doc->GetModel().AppendChild(
        Make<CTableComponent>(kTableSymbol, "ReportTest.Table", {0, 200, 100, 300}));
    EXPECT_EQ(Update(doc, 2009).enabled, 1);
    // A command id that no server owns reports the failure and places nothing.
    Headless::Clear();
    // TRUE says that the command was handled, not that it worked. The failure shows in the message
    // and in the state, which is not Inserting.
    EXPECT_TRUE(Command(doc, 2500));
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Error retrieving component"});
    EXPECT_NE(Controller(doc)->GetState(), ODState::Inserting);
    doc->SetModifiedFlag(FALSE);
    doc->GetModel().SetModified(false);
}

TEST_F(LayoutsmithDocumentTest, GroupingAnIteratorTakesAlongWhatLiesInsideIt) {
    CLayoutsmithDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    CLayoutsmithModel& model = doc->GetModel();
    auto iterator = Iterator({100, 100, 1000, 1000});
    auto inside = FilledRect({200, 200, 300, 300}, RGB(255, 0, 0));
    auto outside = FilledRect({1200, 200, 1300, 300}, RGB(0, 0, 255));
    model.AppendChild(iterator);
    model.AppendChild(inside);
    model.AppendChild(outside);
    // Only the iterator is selected. The rectangle inside it has to be found by position.
    Controller(doc)->SelectList({iterator.get()});
    ASSERT_TRUE(Command(doc, ODCmd::Group));
    // Three components became two: the group with the iterator and the inner rectangle, and the
    // outer rectangle.
    ASSERT_EQ(model.GetChildCount(), 2u);
    CODComponent* group = nullptr;
    // Looked up by kind, so the test does not depend on where the group is placed among the
    // children.
    for (const auto& c : model.Children())
        if (c->IsGroup())
            group = c.get();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetChildCount(), 2u);
    EXPECT_TRUE(model.GetChild(0) == outside.get() || model.GetChild(1) == outside.get());
    doc->SetModifiedFlag(FALSE);
    model.SetModified(false);
}

TEST_F(LayoutsmithDocumentTest, APastedServerComponentGetsAnObjectOfItsOwn) {
    CLayoutsmithDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    auto graphic =
        Make<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {100, 100, 500, 500});
    doc->GetModel().AppendChild(graphic);
    Controller(doc)->SelectList({graphic.get()});
    ASSERT_TRUE(Controller(doc)->Copy());
    ASSERT_TRUE(Command(doc, ODCmd::EditPaste));
    ASSERT_EQ(doc->GetModel().GetChildCount(), 2u);
    // The copy is appended after the original, so it is child 1. It has to be bound to an object
    // for the picture asked of it below.
    auto* pasted = dynamic_cast<CGraphicComponent*>(doc->GetModel().GetChild(1));
    ASSERT_NE(pasted, nullptr);
    // Only a bound graphic gives a picture.
    EXPECT_TRUE(
        platform::com::ComPtr<plugface::IPicture>::Attach(pasted->GetGraphic({0, 0, 10, 10})));
    EXPECT_TRUE(Headless::Shown().empty());
    doc->SetModifiedFlag(FALSE);
    doc->GetModel().SetModified(false);
}

TEST_F(LayoutsmithDocumentTest, ComponentsDrawnByDragCoverTheirRectangleAndMoveAndSizeByHandles) {
    CLayoutsmithDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    CODViewport* canvas = doc->GetFirstViewport();
    // Plays a whole drag between two points of the layout, with one move halfway so the tracking
    // sees the pointer travel and not only arrive.
    auto drag = [&](ODPoint from, ODPoint to) {
        const CPoint a = canvas->ModelToDevice(from), b = canvas->ModelToDevice(to);
        canvas->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
        canvas->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((a.x + b.x) / 2, (a.y + b.y) / 2));
        canvas->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
        canvas->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    };
    // Every kind the servers offer, each dragged into a rectangle of its own (the grid
    // catching, as screen pixels are coarser than the layout's tenths of a millimetre).
    canvas->SetGridCatch(true);
    // Each rectangle is 150 high and the next starts 200 further down, for example 100 to 250 and
    // then 300 to 450, so a click can hit only one of them.
    int32_t top = 100;
    // Goes through a range wider than the ids in use and skips those the manager does not know.
    for (UINT id = 2000; id < 2020; ++id) {
        plugface::tagRCICOMPOTYPE type{};
        std::string progId, name;
        IUnknown* raw = nullptr;
        if (!manager_.GetComponentInfo(id, type, progId, name, raw))
            continue;
        // Only the ProgID is wanted here. The object that came with it is released at once, before
        // the command is sent.
        if (raw)
            raw->Release();
        SCOPED_TRACE(progId);
        const ODRect want{300, top, 1700, top + 150};
        ASSERT_TRUE(Command(doc, id));
        drag({want.left, want.top}, {want.right, want.bottom});
        CODComponent* made = doc->GetModel().GetChild(doc->GetModel().GetChildCount() - 1);
        EXPECT_EQ(made->GetBounds(), want);
        // Selected by a click anywhere inside, not only at a corner.
        Controller(doc)->ClearSelection();
        // The point lies 200 in from the right edge and 30 above the lower one, away from the
        // corners. The selection was cleared just before, so the insert itself cannot have left
        // the component selected.
        Click(doc, {1500, top + 120});
        EXPECT_EQ(Controller(doc)->Selected(), std::vector<CODComponent*>{made});
        top += 200;
    }
    // Without this the loop could skip all ids and still pass.
    ASSERT_GE(doc->GetModel().GetChildCount(), 4u);

    // A click without a drag places the symbol at its own size.
    ASSERT_TRUE(Command(doc, 2000));
    Click(doc, {100, 2000});
    CODComponent* clicked = doc->GetModel().GetChild(doc->GetModel().GetChildCount() - 1);
    // The click gives the top left corner and the symbol its size of 600 by 400: 100 + 600 = 700
    // and 2000 + 400 = 2400.
    EXPECT_EQ(clicked->GetBounds(), (ODRect{100, 2000, 700, 2400}));

    // Its handles stand at its corners and sides; the body moves it, a handle sizes it.
    const auto handles = canvas->HandleRects(clicked->GetBounds());
    EXPECT_EQ(handles[static_cast<int>(ODHandle::TopLeft)].CenterPoint(),
              canvas->ModelToDevice({100, 2000}));
    EXPECT_EQ(handles[static_cast<int>(ODHandle::BottomRight)].CenterPoint(),
              canvas->ModelToDevice({700, 2400}));
    // Starts well inside the body, so it moves the component by the drag's distance, 200 across
    // and 100 down: 100, 2000 becomes 300, 2100 and the size stays.
    drag({400, 2200}, {600, 2300});
    EXPECT_EQ(clicked->GetBounds(), (ODRect{300, 2100, 900, 2500}));
    // The handle is looked up again because the move took it along. The drag starts at its centre
    // in device points, where a press sizes instead of moving.
    const CPoint corner =
        canvas->HandleRects(clicked->GetBounds())[static_cast<int>(ODHandle::BottomRight)]
            .CenterPoint();
    const CPoint to = canvas->ModelToDevice({1300, 2700});
    canvas->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(corner.x, corner.y));
    canvas->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    canvas->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    // Only the lower right corner followed the pointer, from 900, 2500 to 1300, 2700. The upper
    // left one stayed at 300, 2100.
    EXPECT_EQ(clicked->GetBounds(), (ODRect{300, 2100, 1300, 2700}));
    EXPECT_EQ(clicked->GetChild(0)->GetBounds(), clicked->GetBounds()) << "its shapes follow";
    doc->SetModifiedFlag(FALSE);
    doc->GetModel().SetModified(false);
}

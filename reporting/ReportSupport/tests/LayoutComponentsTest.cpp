// Server-backed layout components with the test component server, their property objects,
// the built-in page components, and layouts of them stored and read back.
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/ComponentManager.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/ComError.h"
#include "platform/diagram/ODModel.h"
#include "platform/gdi/DC.h"

#include <gtest/gtest.h>

using namespace VEXA::REPORT;
using namespace platform::com;
using namespace platform::diagram;
using report_test::TakeServerLog;
using VEXA::KIV::WINGENERIC::CRegistry;

namespace {

// Each test gets its own manager_, loaded from registry content that SetUp writes first. Object
// asks that manager for a live server object by its program id, and Make builds on Object to hand
// out a component already bound to one, so a test that needs an unbound component has to store a
// layout and read it back.
class LayoutComponentsTest : public ReportTestRegistry {
protected:
    void SetUp() override {
        ReportTestRegistry::SetUp();
        CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        // The load must follow the registry write above, because the manager takes its list from
        // there. The size check after it is fatal, so a wrong list fails in set-up and the test
        // body does not run.
        manager_.LoadComponentDLLs();
        ASSERT_EQ(manager_.GetComponentDLLs().size(), 1u);
    }
    // CreateComponentObject hands over a reference through its out parameter, and Attach adopts it
    // without adding another, so the returned pointer releases it exactly once. The check is
    // EXPECT because a fatal ASSERT can only stand in a function returning void; after a failure
    // the caller still gets a pointer, possibly null.
    ComPtr<IUnknown> Object(const std::string& progId) {
        IUnknown* object = nullptr;
        EXPECT_TRUE(manager_.CreateComponentObject(progId, object));
        return ComPtr<IUnknown>::Attach(object);
    }
    // The temporary from Object lives until the end of the Create statement, so the raw pointer is
    // valid for the whole call. After that the component lives on the references it took itself.
    // The component is returned even when Create failed, with the failure already recorded.
    template <class Kind> CODRef<Kind> Make(uint32_t symbol, const std::string& progId) {
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, Object(progId).Get()));
        return c;
    }
    CComponentManager manager_;
};

// Turns a raised ComError into its HRESULT so that it can be compared in one expectation. S_OK
// means that nothing was raised; an exception of another type passes through and fails the test.
HRESULT ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ComError& e) {
        return e.Error();
    }
    return S_OK;
}

// The archive is closed before the bytes are taken, so that whatever it still buffers has reached
// the memory file. The grid spacing is a default one, the same on each call, so two results differ
// only through their models.
std::vector<uint8_t> Save(CODModel& model) {
    platform::framework::CMemFile file;
    platform::framework::CArchive ar(&file, platform::framework::CArchive::store);
    WriteLayout(ar, model, ODGridSpacing{});
    ar.Close();
    return file.Bytes();
}

// The grid spacing has to be read because it is part of the stored layout, but it is dropped here.
// The components that arrive in the model have no server objects; a caller that wants to use them
// must bind them first.
void Load(const std::vector<uint8_t>& bytes, CODModel& model) {
    platform::framework::CMemFile file(bytes);
    platform::framework::CArchive ar(&file, platform::framework::CArchive::load);
    ODGridSpacing grid;
    ReadLayout(ar, model, grid);
}

} // namespace

TEST_F(LayoutComponentsTest, EachKindIsCreatedWithItsInterfacesAndProperties) {
    auto graphic = Make<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic");
    auto table = Make<CTableComponent>(kTableSymbol, "ReportTest.Table");
    auto multi = Make<CMultiLineComponent>(kMultiLineSymbol, "ReportTest.MultiLine");
    auto single = Make<CSingleComponent>(kSingleSymbol, "ReportTest.Single");
    auto iterator = Make<CIteratorComponent>(kIteratorSymbol, "ReportTest.Iterator");
    EXPECT_TRUE(graphic->m_main && table->m_main && multi->m_main && single->m_main &&
                iterator->m_main);
    EXPECT_EQ(graphic->GetType(), "Graphic");
    EXPECT_EQ(table->GetType(), "Table");
    EXPECT_EQ(multi->GetType(), "MultiLine");
    EXPECT_EQ(single->GetType(), "Single");
    EXPECT_EQ(iterator->GetType(), "Iterator");
    EXPECT_EQ(table->GetProgId(), "ReportTest.Table");

    // Says which optional property objects each kind carries, following the interfaces its server
    // object offers. Only the table has all three, while the multi-line text and the iterator have
    // none. The loop also checks the false entries, so a property that appears without its
    // interface fails as well.
    struct {
        CDLLComponent* c;
        bool settings, selection, columns;
    } links[] = {{graphic.get(), true, false, false},
                 {table.get(), true, true, true},
                 {multi.get(), false, false, false},
                 {single.get(), false, true, false},
                 {iterator.get(), false, false, false}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.c->GetType());
        EXPECT_EQ(l.c->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings) != nullptr,
                  l.settings);
        EXPECT_EQ(l.c->GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems) != nullptr,
                  l.selection);
        EXPECT_EQ(l.c->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns) != nullptr,
                  l.columns);
    }
    int32_t v = 0;
    bool b = false;
    // GetInt answers whether the property exists and fills v only as a result, so both halves are
    // needed: the value alone could be left over from the line before.
    EXPECT_TRUE(table->GetInt(ODProp::TableRowFontSize, v) && v == 8);
    EXPECT_TRUE(table->GetInt(ODProp::TableHeaderFontSize, v) && v == 10);
    EXPECT_TRUE(table->GetInt(ODProp::TableColumnSpace, v) && v == 10);
    EXPECT_TRUE(table->GetBool(ODProp::TableStyleKept, b) && b);
    EXPECT_TRUE(table->GetPropertyAs<CODFontProperties>(ODProp::Font));
    EXPECT_TRUE(multi->GetInt(ODProp::HorzAlignment, v) && v == 0);
    EXPECT_TRUE(single->GetPropertyAs<CODFontProperties>(ODProp::Font));
    EXPECT_TRUE(iterator->GetInt(ODProp::IteratorColumns, v) && v == 1);
    EXPECT_FALSE(graphic->GetPropertyAs<CODFontProperties>(ODProp::Font));

    // Content of each kind.
    ComPtr<plugface::IPicture> picture =
        ComPtr<plugface::IPicture>::Attach(graphic->GetGraphic({0, 0, 400, 300}));
    ASSERT_TRUE(picture);
    int32_t width = 0;
    picture->get_Width(&width);
    // HIMETRIC counts 0.01 mm, so the requested 400 units of 0.1 mm are 40 mm, which is 400 * 10 =
    // 4000.
    EXPECT_EQ(width, 4000) << "layout units of 0.1 mm in HIMETRIC";
    {
        // Played into a rectangle as the engine does, the picture fills it: its blue frame
        // lies at the rectangle's right and bottom edges and its diagonal crosses the middle.
        namespace gdi = platform::gdi;
        int32_t height = 0;
        picture->get_Height(&height);
        gdi::CBitmap bitmap;
        // 200 by 150 has the same 4:3 shape as the 400 by 300 area the picture was asked for, so
        // filling it does not distort the drawing.
        ASSERT_TRUE(bitmap.CreateBitmap(200, 150));
        gdi::CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        gdi::CBitmap* old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 200, 150, gdi::RGB(255, 255, 255));
        // HIMETRIC runs upwards while device pixels run downwards. The source rectangle therefore
        // starts at y = height and has a negative extent, which puts the picture's top at row 0; a
        // positive extent would turn it upside down.
        ASSERT_EQ(picture->Render(dc.m_hDC, 0, 0, 200, 150, 0, height, width, -height, nullptr),
                  S_OK);
        // The bitmap is taken out of the device context before its pixels are read and before
        // either object is destroyed.
        dc.SelectObject(old);
        // True when at least one pixel in the rectangle, both ends included, has exactly this
        // colour. Searching a small window rather than one pixel leaves room for pen width and for
        // rounding when the picture is scaled.
        auto seen = [&](int x0, int x1, int y0, int y1, gdi::COLORREF colour) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (bitmap.GetPixel(x, y) == colour)
                        return true;
            return false;
        };
        const gdi::COLORREF blue = gdi::RGB(0, 0, 255), red = gdi::RGB(255, 0, 0);
        EXPECT_TRUE(seen(194, 199, 70, 80, blue)) << "right edge";
        EXPECT_TRUE(seen(95, 105, 144, 149, blue)) << "bottom edge";
        EXPECT_TRUE(seen(0, 5, 70, 80, blue)) << "left edge";
        EXPECT_TRUE(seen(95, 105, 70, 80, red)) << "diagonal through the middle";
        // The last column is 199, so a correctly scaled right edge lies in 194 to 199. A picture
        // played too small would put that edge further left; this strip at 150 to 160 must
        // therefore stay free of blue.
        EXPECT_FALSE(seen(150, 160, 70, 80, blue)) << "no edge inside the rectangle";
    }
    std::vector<std::string> titles;
    std::vector<uint32_t> align, fg, bg;
    ASSERT_TRUE(table->GetTableHeader(titles, align));
    EXPECT_EQ(titles, (std::vector<std::string>{"Mass", "Intensity", "Charge"}));
    EXPECT_EQ(align, (std::vector<uint32_t>{2, 1, 0})) << "a missing alignment is left";
    EXPECT_EQ(table->GetNumRows(), 3);
    ASSERT_TRUE(table->GetRow(0, titles, fg, bg));
    EXPECT_EQ(fg, (std::vector<uint32_t>{0x0000FF, 0, 0}));
    EXPECT_EQ(bg, (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF})) << "no background";
    // The table has three rows, numbered from 0, so row 7 is out of range and is answered with
    // false rather than with an exception.
    EXPECT_FALSE(table->GetRow(7, titles, fg, bg));
    EXPECT_EQ(multi->GetText(), "First line\nSecond line");
    EXPECT_EQ(single->GetText(), "Single value");
    // First stands on the first item and each successful Next moves on by one. One First and two
    // Next calls succeed before the third Next fails, so the test server offers three items.
    EXPECT_TRUE(iterator->First());
    EXPECT_TRUE(iterator->Next());
    EXPECT_TRUE(iterator->Next());
    EXPECT_FALSE(iterator->Next());

    // The display name goes into the symbol's text, inside the graphic's group too.
    graphic->SetLabelText("Spectrum picture");
    // The text sits at a different depth in each kind: the graphic's symbol is a group whose
    // second child is the text, while the single component has its text as a direct child.
    // SetLabelText has to find both.
    EXPECT_EQ(static_cast<CODTextComponent*>(graphic->GetChild(0)->GetChild(1))->text,
              "Spectrum picture");
    single->SetLabelText("Parameter");
    EXPECT_EQ(static_cast<CODTextComponent*>(single->GetChild(0))->text, "Parameter");
}

TEST_F(LayoutComponentsTest, RefreshedSettingsAndStoredChoicesReachTheServerInOrderAndShape) {
    auto graphic = Make<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic");
    auto* settings = graphic->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings);
    // The server's real is 2.5 before the designer shows it.
    settings->m_server->PPSetProperty(3, Variant(2.5));
    settings->RefreshFromServer();
    const CPropertyItemArray& items = settings->m_items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (CPropertyItem{1, 0, "Style", "Overlaid", 0, "Overlaid|Stacked|List|"}));
    EXPECT_EQ(items[1], (CPropertyItem{2, 1, "Lines", "3", 1, ""}));
    EXPECT_EQ(items[2], (CPropertyItem{3, 2, "Scale", "2.500000", 1, ""}));
    EXPECT_EQ(items[3], (CPropertyItem{4, 3, "Legend", "true", 5, "true|false|"}));
    // Stored values are text and are converted to the item's type when sent. For a whole number
    // the leading digits count, so 12ab goes out as 12; the boolean ignores case, so TRUE goes out
    // as -1, the COM value for true.
    settings->m_items[1].value = "12ab";
    settings->m_items[3].value = "TRUE";
    // Taking the log also empties it. The calls made so far are discarded here, so the next
    // comparison sees only what SendStoredSettings causes.
    TakeServerLog();
    graphic->SendStoredSettings();
    EXPECT_EQ(TakeServerLog(), "PPSetProperty 1 bstr:Overlaid\nPPSetProperty 2 "
                               "i4:12\nPPSetProperty 3 r8:2.500000\nPPSetProperty 4 bool:-1\n");

    auto table = Make<CTableComponent>(kTableSymbol, "ReportTest.Table");
    // The columns are deliberately not in ascending order: 13 before 10 must arrive at the server
    // as [13,10], since the order is part of the user's choice.
    table->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)->m_shown = {13, 10};
    table->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings)->m_items = {
        {2, 1, "Lines", "7", 1, ""}};
    TakeServerLog();
    table->SendStoredSettings();
    // The order is fixed: settings first, then the selection, then the column header. A selection
    // with nothing chosen is still sent, as three empty arguments and a 0, rather than being
    // skipped.
    EXPECT_EQ(TakeServerLog(),
              "PPSetProperty 2 i4:7\nSPSetItems empty empty empty\nSPSetNameValue 0\n"
              "TPSetColumnHeader i4[13,10]\n");

    auto* selection = table->GetPropertyAs<CODSelectionProperty>(ODProp::ChosenItems);
    selection->RefreshFromServer();
    EXPECT_EQ(selection->m_value.available[0], (std::vector<std::string>{"TD", "SW", "PULPROG"}));
    EXPECT_TRUE(selection->m_value.multiSelection);
    // The three inner lists run in parallel, one index per chosen item. When the refresh drops td
    // as a repeat of TD, the entry at index 1 has to leave all three lists, or the remaining texts
    // would belong to the wrong names; the log below shows two entries in each.
    selection->m_value.chosen = {{{"TD", "td", "SW"},
                                  {"Time domain size", "Time domain size", "Sweep width"},
                                  {"Acquisition", "Acquisition", "Acquisition"}}};
    // The server must receive 1 for this value, as the log below shows, so the stored number is
    // reduced before it is sent and not passed on whole.
    selection->m_value.nameOrValue = 0x101;
    selection->RefreshFromServer();
    EXPECT_EQ(selection->m_value.chosen[0], (std::vector<std::string>{"TD", "SW"}))
        << "a case-only difference is dropped";
    EXPECT_TRUE(selection->HasChosenItems());
    TakeServerLog();
    selection->ApplyToServer();
    EXPECT_EQ(
        TakeServerLog(),
        "SPSetItems bstr[TD,SW] bstr[Time domain size,Sweep width] bstr[Acquisition,Acquisition]\n"
        "SPSetNameValue 1\n");

    auto* columns = table->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns);
    // The refresh filters the stored choice against the offered columns: 99 goes, and 12 stays
    // ahead of 10. The choice is neither re-sorted nor filled up with the other offered columns.
    columns->m_shown = {12, 99, 10};
    columns->RefreshFromServer();
    EXPECT_EQ(columns->m_titles.size(), 4u);
    EXPECT_EQ(columns->m_shown, (std::vector<int32_t>{12, 10}))
        << "a column no longer offered is dropped";
}

// Items are matched by id. The fresh list decides which items exist, and the stored list decides
// the values and the order of those it already has. For example, stored 1 merged with fresh 3, 1,
// 2 gives 1, 3, 2: item 1 keeps its place and value, the others follow in the order offered.
TEST(PropertyItems, MergeKeepsStoredItemsAppendsNewOnesAndDropsVanishedOnes) {
    auto item = [](int32_t id, const char* value) {
        return CPropertyItem{id, 1, "n" + std::to_string(id), value, 1, ""};
    };
    struct {
        const char* what;
        CPropertyItemArray stored, fresh, expected;
    } cases[] = {
        {"stored values and order stay",
         {{item(2, "user"), item(1, "mine")}},
         {{item(1, "srv"), item(2, "srv")}},
         {{item(2, "user"), item(1, "mine")}}},
        {"new items are appended in server order",
         {{item(1, "mine")}},
         {{item(3, "c"), item(1, "x"), item(2, "b")}},
         {{item(1, "mine"), item(3, "c"), item(2, "b")}}},
        {"vanished items are dropped",
         {{item(1, "a"), item(2, "b"), item(3, "c")}},
         {{item(2, "x")}},
         {{item(2, "b")}}},
        {"a repeated id is taken once",
         {},
         {{item(5, "first"), item(5, "second")}},
         {{item(5, "first")}}},
        {"an empty offer empties the list", {{item(1, "a")}}, {}, {}},
    };
    // The loop variable is a non-const reference because Merge changes the stored list in place.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.stored.Merge(c.fresh);
        EXPECT_EQ(c.stored, c.expected);
    }
}

// Bytes are compared first, then classes and shared objects, and finally the values after binding.
// The values set here differ from the server's own, so finding them again shows that they came
// from the stored layout.
TEST_F(LayoutComponentsTest, ALayoutOfEveryFrameworkClassRoundTripsAndBindingKeepsItsValues) {
    CODModel model;
    auto graphic = Make<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic");
    auto table = Make<CTableComponent>(kTableSymbol, "ReportTest.Table");
    auto multi = Make<CMultiLineComponent>(kMultiLineSymbol, "ReportTest.MultiLine");
    auto single = Make<CSingleComponent>(kSingleSymbol, "ReportTest.Single");
    auto iterator = Make<CIteratorComponent>(kIteratorSymbol, "ReportTest.Iterator");
    graphic->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings)->RefreshFromServer();
    // The refresh above fills the list, so there is an item at index 1 to overwrite. The server's
    // value for it is 3; 42 can only be the stored one.
    graphic->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings)->m_items[1].value = "42";
    table->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)->m_shown = {11, 12};
    // One font object shared by two components.
    auto font = MakeOD<CODFontProperties>();
    font->faceName = "Shared";
    multi->SetProperty(font);
    single->SetProperty(font);
    platform::gdi::CMemoryDC dc(nullptr, 10, 10);
    auto number = MakeOD<CPNoComponent>();
    auto header = MakeOD<CPageHeaderComponent>();
    auto footer = MakeOD<CPageFooterComponent>();
    auto pageBreak = MakeOD<CPageBreakComponent>();
    auto date = MakeOD<CPrintDateComponent>();
    auto time = MakeOD<CPrintTimeComponent>();
    ASSERT_TRUE(number->Create(kPageNumberSymbol) && date->Create(kPrintDateSymbol) &&
                time->Create(kPrintTimeSymbol));
    ASSERT_TRUE(header->Create(kPageBandSymbol, {}, &dc) &&
                footer->Create(kPageBandSymbol, {}, &dc) &&
                pageBreak->Create(kPageBreakSymbol, {}, &dc));
    // The order of this list is relied on below: indexes 0 to 4 are the server-backed components,
    // 2 and 3 share the font, and the class names are compared position by position.
    for (CODRef<CODComponent> c :
         std::vector<CODRef<CODComponent>>{graphic, table, multi, single, iterator, number, header,
                                           footer, pageBreak, date, time})
        model.AppendChild(c);
    const std::vector<uint8_t> first = Save(model);

    CODModel read;
    Load(first, read);
    // The first model is bound to server objects and the one read back is not, yet both give the
    // same bytes. Whether a component is bound therefore leaves no trace in a stored layout.
    EXPECT_EQ(Save(read), first);
    ASSERT_EQ(read.GetChildCount(), 11u);
    const char* classes[] = {"CGraphicComponent",    "CTableComponent",      "CMultiLineComponent",
                             "CSingleComponent",     "CIteratorComponent",   "CPNoComponent",
                             "CPageHeaderComponent", "CPageFooterComponent", "CPageBreakComponent",
                             "CPrintDateComponent",  "CPrintTimeComponent"};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_STREQ(read.GetChild(i)->GetRuntimeClass()->m_lpszClassName, classes[i]);
    EXPECT_EQ(read.GetChild(2)->GetProperty(ODProp::Font),
              read.GetChild(3)->GetProperty(ODProp::Font));

    // Bound to fresh objects, the stored values stay.
    for (size_t i = 0; i < 5; ++i) {
        // The cast is valid only for the first five children, which derive from CDLLComponent; the
        // page components after them do not belong in this loop. The program id used for binding
        // is the one read from the layout.
        auto* c = static_cast<CDLLComponent*>(read.GetChild(i));
        EXPECT_TRUE(c->Bind(Object(c->GetProgId()).Get())) << c->GetProgId();
    }
    auto* readGraphic = static_cast<CGraphicComponent*>(read.GetChild(0));
    auto* settings = readGraphic->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->m_server);
    EXPECT_EQ(settings->m_items.at(1).value, "42");
    EXPECT_EQ(static_cast<CTableComponent*>(read.GetChild(1))
                  ->GetPropertyAs<CODTableHeaderProperty>(ODProp::ShownColumns)
                  ->m_shown,
              (std::vector<int32_t>{11, 12}));
    // Getting a picture from the component that was read back shows that Bind also restored its
    // main interface, not just the settings pointer. Attach takes over the returned reference so
    // that it is released.
    EXPECT_TRUE(ComPtr<plugface::IPicture>::Attach(readGraphic->GetGraphic({0, 0, 10, 10})));
}

TEST_F(LayoutComponentsTest, BindingFollowsWhatTheObjectOffers) {
    auto table = Make<CTableComponent>(kTableSymbol, "ReportTest.Table");
    // An object of another kind: no table interface, so binding answers false.
    EXPECT_FALSE(table->Bind(Object("ReportTest.MultiLine").Get()));
    // The table was bound when it was made. A failed Bind clears that pointer instead of keeping
    // the old object, so false means the component is now unbound.
    EXPECT_FALSE(table->m_main);

    // A single text bound to a table object: its settings and columns properties appear, its
    // selection property gets the new pointer.
    auto single = Make<CSingleComponent>(kSingleSymbol, "ReportTest.Single");
    EXPECT_FALSE(single->Bind(Object("ReportTest.Table").Get())) << "no single-text interface";
    auto graphic = Make<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic");
    // The server's items have the ids 1 to 4, so an item with id 9 would be dropped by a refresh
    // and four others would appear. The single item still there after Bind shows that no refresh
    // took place.
    graphic->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings)->m_items = {
        {9, 1, "n", "v", 1, ""}};
    auto other = Object("ReportTest.Graphic");
    ASSERT_TRUE(graphic->Bind(other.Get()));
    auto* settings = graphic->GetPropertyAs<CODPropertiesProperty>(ODProp::Settings);
    // The two pointers are different interfaces of one object and may have different addresses, so
    // they are compared by COM identity rather than by value.
    EXPECT_TRUE(SameObject(settings->m_server.Get(), other.Get()));
    EXPECT_EQ(settings->m_items.size(), 1u) << "binding does not refresh";

    // Equality counts COM identity.
    auto clone = settings->Clone();
    EXPECT_TRUE(clone->IsEqual(*settings));
    // Everything else in the clone stays equal; only the server pointer changes, to a second
    // object of the same class. That alone must make the two unequal. The interface pointer holds
    // its own reference, so the temporary from Object may go.
    static_cast<CODPropertiesProperty&>(*clone).m_server =
        Object("ReportTest.Graphic").As<plugface::IProperties>();
    EXPECT_FALSE(clone->IsEqual(*settings));
}

// The kinds differ in how they report a missing server object. The graphic, the text kinds and the
// iterator raise E_POINTER, while the table answers with false or 0 rows, so a caller of the table
// gets no exception to catch.
TEST_F(LayoutComponentsTest, AnUnboundComponentRaisesOrAnswersEmpty) {
    CODModel model;
    model.AppendChild(Make<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic"));
    model.AppendChild(Make<CTableComponent>(kTableSymbol, "ReportTest.Table"));
    model.AppendChild(Make<CSingleComponent>(kSingleSymbol, "ReportTest.Single"));
    model.AppendChild(Make<CMultiLineComponent>(kMultiLineSymbol, "ReportTest.MultiLine"));
    model.AppendChild(Make<CIteratorComponent>(kIteratorSymbol, "ReportTest.Iterator"));
    CODModel read;
    Load(Save(model), read); // read back: nothing bound
    auto* graphic = static_cast<CGraphicComponent*>(read.GetChild(0));
    auto* table = static_cast<CTableComponent*>(read.GetChild(1));
    EXPECT_EQ(ErrorOf([&] { graphic->GetGraphic({0, 0, 1, 1}); }), E_POINTER);
    EXPECT_EQ(ErrorOf([&] { static_cast<CSingleComponent*>(read.GetChild(2))->GetText(); }),
              E_POINTER);
    EXPECT_EQ(ErrorOf([&] { static_cast<CMultiLineComponent*>(read.GetChild(3))->GetText(); }),
              E_POINTER);
    EXPECT_EQ(ErrorOf([&] { static_cast<CIteratorComponent*>(read.GetChild(4))->First(); }),
              E_POINTER);
    EXPECT_EQ(ErrorOf([&] { graphic->SendStoredSettings(); }), E_POINTER);
    std::vector<std::string> titles;
    std::vector<uint32_t> a, b;
    EXPECT_FALSE(table->GetTableHeader(titles, a));
    EXPECT_EQ(table->GetNumRows(), 0);
    EXPECT_FALSE(table->GetRow(0, titles, a, b));
}

TEST(PageComponents, BandLabelsScaleWithTheViewAndPageFieldsCarryTheirTextProperties) {
    platform::gdi::CMemoryDC dc(nullptr, 10, 10);
    // The label's base size is 10 points at 100 percent, so 200 gives 20 and 50 gives 5. For 33
    // the product is 3.3, which must come out as the whole number 3.
    for (auto [magnification, points] :
         {std::pair{200, 20}, std::pair{50, 5}, std::pair{100, 10}, std::pair{33, 3}}) {
        SCOPED_TRACE(magnification);
        auto header = MakeOD<CPageHeaderComponent>();
        ASSERT_TRUE(header->Create(kPageBandSymbol, {100, magnification}, &dc));
        ASSERT_EQ(header->labels.size(), 1u);
        CODLabelComponent& label = *header->labels[0];
        EXPECT_EQ(label.text, "Page Header");
        auto* font = label.GetPropertyAs<CODFontProperties>(ODProp::Font);
        EXPECT_EQ(font->faceName, "Arial");
        EXPECT_EQ(font->pointSize, points);
        platform::gdi::CFont measured;
        // CreatePointFont takes tenths of a point, hence points * 10. The text is measured with a
        // font built separately here, so the label's width is checked against the device and not
        // against the component's own calculation.
        measured.CreatePointFont(points * 10, "Arial", &dc);
        dc.SelectObject(&measured);
        EXPECT_EQ(label.GetBounds().right - label.GetBounds().left,
                  dc.GetTextExtent("Page Header").cx)
            << "fitted";
        auto* line = label.GetPropertyAs<CODLineProperties>(ODProp::Line);
        EXPECT_EQ(line->color, 0x00FF0000u);
        // The line width stays 3 at each magnification; only the font and the bounds fitted to it
        // follow the view.
        EXPECT_EQ(line->width, 3);
        auto* edit = label.GetPropertyAs<CODEditProperties>(ODProp::Edit);
        EXPECT_EQ(edit->flags[0], 1);
        EXPECT_EQ(edit->flags[1], 0);
    }
    auto header = MakeOD<CPageHeaderComponent>();
    auto footer = MakeOD<CPageFooterComponent>();
    ASSERT_TRUE(header->Create(kPageBandSymbol, {}, &dc) &&
                footer->Create(kPageBandSymbol, {}, &dc));
    EXPECT_EQ(footer->labels[0]->text, "Page Footer");
    EXPECT_TRUE(header->GetChild(0)->IsKindOf(RUNTIME_CLASS(CODRectComponent)));
    EXPECT_EQ(header->GetChild(0)->GetBounds(), footer->GetChild(0)->GetBounds())
        << "one symbol for both";
    auto pageBreak = MakeOD<CPageBreakComponent>();
    // A page break can be created without a device context, whereas the bands above are given one
    // to measure their labels with.
    ASSERT_TRUE(pageBreak->Create(kPageBreakSymbol, {}, nullptr));
    EXPECT_TRUE(pageBreak->GetChild(0)->IsKindOf(RUNTIME_CLASS(CODLineComponent)));
    EXPECT_FALSE(MakeOD<CPageHeaderComponent>()->Create(999, {}, &dc)) << "no such symbol";

    for (auto [id, text] :
         {std::pair{kPageNumberSymbol, "Page #"}, std::pair{kPrintDateSymbol, "Date"},
          std::pair{kPrintTimeSymbol, "Time"}}) {
        // One class is used for all three symbols on purpose: the text and the default properties
        // depend on the symbol id passed to Create, not on the component's class.
        auto field = MakeOD<CPNoComponent>();
        ASSERT_TRUE(field->Create(id));
        EXPECT_EQ(static_cast<CODTextComponent*>(field->GetChild(0))->text, text);
        // Both start at -1 so that the expected 0 must have been written by GetInt and cannot be
        // an initial value.
        int32_t h = -1, v = -1;
        EXPECT_TRUE(field->GetInt(ODProp::HorzAlignment, h) && h == 0);
        EXPECT_TRUE(field->GetInt(ODProp::VertAlignment, v) && v == 0);
        EXPECT_TRUE(field->GetPropertyAs<CODFontProperties>(ODProp::Font));
    }

    // A layout of page components alone reads without any component server.
    CODModel model;
    // These are the components made above with the default view. This test uses no fixture, so no
    // manager or registry entry exists for the reading to lean on.
    model.AppendChild(header);
    model.AppendChild(pageBreak);
    CODModel read;
    Load(Save(model), read);
    EXPECT_EQ(read.GetChildCount(), 2u);
    EXPECT_TRUE(read.GetChild(0)->IsKindOf(RUNTIME_CLASS(CPageHeaderComponent)));
}

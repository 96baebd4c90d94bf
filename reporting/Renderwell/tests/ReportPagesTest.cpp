// Report pages: layouts of the test server's components and kit shapes laid out into a
// kit document and checked by the kit's object positions; the same printed to PDF and read
// back with pdftotext.
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/EngineLayouts.h"
#include "reporting/Renderwell/Renderers.h"
#include "reporting/Renderwell/ReportItems.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/crt/Time.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/PrinterSetup.h"
#include "platform/printkit/Internal.h"
#include "platform/ui/Window.h"
#include "reporting/ReportSupport/LayoutComponents.h"
#include "reporting/ReportSupport/tests/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QBuffer>
#include <QImage>

#include <sys/stat.h>

#include <cstdio>
#include <map>

using namespace VEXA::RENDERWELL;
using namespace VEXA::REPORT;
using namespace platform::diagram;
using namespace platform::printkit;
using VEXA::KIV::WINGENERIC::CRegistry;

namespace {

// Lets a unique_ptr own a kit document, so reset() closes the old document when a test opens a new
// one.
struct DocCloser {
    void operator()(VpeDocument* d) const { VpeCloseDoc(d); }
};
using Doc = std::unique_ptr<VpeDocument, DocCloser>;

// Puts the wrapped lines of a text back together with single spaces, so a lookup by the full text
// works wherever the kit broke the lines.
std::string Joined(const detail::TextOp& t) {
    std::string s;
    for (const auto& line : t.lines)
        s += (s.empty() ? "" : " ") + line;
    return s;
}

// A written text found on a page (pages from 1).
struct Found {
    // Page 0 and a null op mean "not found". The op points into the document's own page list, so
    // it is good only while that document is open.
    int page = 0;
    const detail::TextOp* op = nullptr;
};

// Compares the whole joined text, not a part of it: "Mass 1" does not find "Mass 10". The results
// come in page order and, within a page, in the order of writing, which lets tests use headings[p
// - 1] for page p.
std::vector<Found> FindAll(VpeHandle doc, const std::string& text) {
    std::vector<Found> out;
    for (size_t p = 0; p < doc->pages.size(); ++p)
        for (const auto& t : doc->pages[p].texts)
            if (Joined(t) == text)
                out.push_back({static_cast<int>(p + 1), &t});
    return out;
}

// Expects exactly one match. A missing text fails the test and gives an empty Found; a repeated
// one also fails but still gives the first match.
Found Find(VpeHandle doc, const std::string& text) {
    auto all = FindAll(doc, text);
    EXPECT_EQ(all.size(), 1u) << '"' << text << "\" written once";
    return all.empty() ? Found{} : all.front();
}

// Returns what the command writes to its standard output. The exit status is not looked at, and a
// pipe that cannot be opened gives an empty string, so a failed command shows up as missing text
// in the caller's checks.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// The engine's frame as the kit sees it: paints user-drawn pictures from the cache.
class Frame : public platform::ui::CWnd {
public:
    Frame() {
        CreateEx(0, nullptr, "Renderwell", platform::ui::WS_OVERLAPPED,
                 platform::gdi::CRect{0, 0, 100, 100}, nullptr, 0);
        using platform::ui::RegisterWindowMessage;
        // Registered messages are agreed on by name: registering the same string gives the same
        // number, which is how the kit's paint and destroy messages reach the engine's handlers.
        MapMessageFn(RegisterWindowMessage(kVpeUDOPaint), OnKitUDOPaint);
        MapMessageFn(RegisterWindowMessage(kVpeDestroyWindow), OnKitDestroyWindow);
    }
};

class ReportPagesTest : public ReportTestRegistry {
protected:
    // The component key is written before LoadComponentDLLs so that the test server's entry is
    // there when the manager loads. The document is opened without a window; a test that needs
    // user-drawn pictures painted opens its own on a Frame.
    void SetUp() override {
        ReportTestRegistry::SetUp();
        CRegistry key;
        ASSERT_TRUE(key.Connect(platform::registry::HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(key.Create(kComponentDLLsKey));
        ASSERT_TRUE(key.SetStringValue("ReportTest.Nine", "Peakora"));
        manager_.LoadComponentDLLs();
        // The shape settings live outside the fixture, so they are reset before and after each
        // test; otherwise a row count set by one test would change the tables of the next.
        report_test::ResetShapes();
        model_.SetExtent(2100, 2970); // the page's width: K = 1
        doc_.reset(VpeOpenDoc(nullptr, "Report", 0));
        PrepareReportDocument(doc_.get());
    }
    void TearDown() override {
        report_test::ResetShapes();
        ReportTestRegistry::TearDown();
    }

    // Creates a server component and hands it to `parent`, or to the model when there is none. The
    // raw pointer is used after the local reference is gone, so it relies on the tree keeping the
    // component; after model_.Clear() it must not be used again.
    template <class Kind>
    Kind* Server(uint32_t symbol, const char* progId, ODRect r, CODComponent* parent = nullptr) {
        auto c = MakeOD<Kind>();
        EXPECT_TRUE(c->Create(symbol, progId, nullptr));
        c->SetBounds(r);
        Kind* raw = c.get();
        (parent ? parent : static_cast<CODComponent*>(&model_))->AppendChild(c);
        return raw;
    }
    CTableComponent* Table(ODRect r) {
        return Server<CTableComponent>(kTableSymbol, "ReportTest.Table", r);
    }
    template <class Kind> Kind* Page(ODRect r, uint32_t symbol = kPageBandSymbol) {
        auto c = MakeOD<Kind>();
        // Chosen at compile time: kinds with a Create that takes the symbol alone use it, the
        // others get a default magnification and no third argument.
        if constexpr (requires { c->Create(symbol); })
            EXPECT_TRUE(c->Create(symbol));
        else
            EXPECT_TRUE(c->Create(symbol, Magnification{}, nullptr));
        c->SetBounds(r);
        Kind* raw = c.get();
        model_.AppendChild(c);
        return raw;
    }
    // Only makes the shape. Unlike Server, Page and Text it does not add it to the model, so the
    // caller can set properties or group it first and then append it.
    template <class Kind> CODRef<Kind> Shape(ODRect r) {
        auto c = MakeOD<Kind>();
        c->SetBounds(r);
        return c;
    }
    CODTextComponent* Text(const std::string& text, ODRect r, CODComponent* parent = nullptr) {
        auto c = Shape<CODTextComponent>(r);
        c->text = text;
        CODTextComponent* raw = c.get();
        (parent ? parent : static_cast<CODComponent*>(&model_))->AppendChild(c);
        return raw;
    }
    // The first message logged by the binder is shown when binding fails. ASSERT_TRUE leaves only
    // this function, so the calling helper goes on after a failure.
    void Bind() {
        std::vector<std::string> logs;
        ASSERT_TRUE(model_.BindComponents(manager_, [&](const std::string& t) {
            logs.push_back(t);
        })) << (logs.empty() ? "" : logs.front());
    }
    void Render() {
        Bind();
        // With the fixture's extent of 2100 the layout is as wide as the page and the factor is 1,
        // so expected positions are the layout's numbers plus the offset of the output rectangle.
        RenderLayout(doc_.get(), model_, PageFactor(doc_.get(), LayoutWidthMm(model_)));
    }
    // One item rendered on its own from page 1: its bottom.
    int32_t RenderAlone(CODComponent* component, int* endPage = nullptr) {
        Bind();
        CReportItem item;
        item.m_component = component;
        // Both rectangles are the component's own bounds: no page factor, band or margin offset
        // comes in, so an item laid out at 300 is expected at 300, whereas Render would place it
        // at 200 + 300.
        item.m_layout = item.m_draw = component->GetBounds();
        int page = 1;
        int32_t bottom = 0;
        // Page and bottom are passed by reference. An item that moves or continues on a later page
        // changes `page`, which is how tests learn where it ended.
        item.Render(doc_.get(), page, bottom);
        if (endPage)
            *endPage = page;
        return bottom;
    }

    // Members are destroyed in reverse order: the document closes first, then the model releases
    // its components, and the manager goes last.
    CComponentManager manager_;
    CRenderwellModel model_;
    Doc doc_;
};

} // namespace

// Shows which items a growing table pushes. It is laid out 300 too short, so items that start
// below its laid-out bottom must move by exactly 300, while one that starts beside it keeps its
// place.
TEST_F(ReportPagesTest, AGrowingTablePushesLaterItemsWhileItsNeighbourStays) {
    // The table's natural height first, so that it can be laid out 300 shorter.
    report_test::Shape("table.rows", 20);
    int32_t natural = 0;
    {
        Table({100, 100, 1100, 110});
        Bind();
        // The table starts at 100, so its bottom less 100 is its height. Measuring it keeps the
        // test free of font sizes and row heights.
        natural = RenderAlone(model_.GetChild(0)) - 100;
        // The measuring run wrote its texts to the first document; a new one is needed so that the
        // boxes and texts counted below come from the real run alone.
        model_.Clear();
        doc_.reset(VpeOpenDoc(nullptr, "Report", 0));
        PrepareReportDocument(doc_.get());
    }
    Table({100, 100, 1100, 100 + natural - 300});
    Text("Beside the table", {1300, 150, 1900, 200});
    Text("Below the table", {100, natural + 100, 900, natural + 150});
    auto box = Shape<CODRectComponent>({100, natural + 400, 900, natural + 500});
    model_.AppendChild(box);
    // Stands to the right of the table and does not overlap it sideways, yet has to move too: the
    // push goes by the vertical position, not by the column.
    Text("Next row", {1300, natural + 600, 1900, natural + 650});
    Render();

    const int32_t top = 200; // the output rectangle without bands
    EXPECT_EQ(Find(doc_.get(), "Beside the table").op->rect.top, top + 150) << "stays";
    EXPECT_EQ(Find(doc_.get(), "Below the table").op->rect.top, top + natural + 100 + 300);
    ASSERT_EQ(doc_->pages[0].boxes.size(), 1u);
    EXPECT_EQ(doc_->pages[0].boxes[0].rect.top, top + natural + 400 + 300) << "rectangle moved";
    EXPECT_EQ(doc_->pages[0].boxes[0].rect.bottom, top + natural + 500 + 300);
    EXPECT_EQ(Find(doc_.get(), "Next row").op->rect.top, top + natural + 600 + 300);
}

// The box would stand at 200 + 2500 = 2700 to 2900, past the output rectangle's end at 2770, so it
// moves whole to page 2 at 200 to 400. The text laid out 50 below it then starts at 450.
TEST_F(ReportPagesTest, AFixedItemMovedToTheNextPageTakesTheFollowingItemsAlong) {
    Text("Above", {100, 2300, 900, 2350});
    model_.AppendChild(Shape<CODRectComponent>({100, 2500, 900, 2700})); // ends below 2770
    Text("Under the box", {100, 2750, 900, 2800});
    Render();
    EXPECT_EQ(Find(doc_.get(), "Above").page, 1);
    ASSERT_EQ(doc_->pages.size(), 2u);
    ASSERT_EQ(doc_->pages[1].boxes.size(), 1u);
    EXPECT_EQ(doc_->pages[1].boxes[0].rect, (CRect{100, 200, 900, 400}));
    const Found under = Find(doc_.get(), "Under the box");
    EXPECT_EQ(under.page, 2);
    EXPECT_EQ(under.op->rect.top, 400 + 50) << "the same distance below the box as laid out";
}

// Header and footer bands take the items that lie inside their rectangles and repeat them on each
// page. The two page breaks spread the body over three pages, so every band item must be found
// three times.
TEST_F(ReportPagesTest, BandsFrameTheBodyAndRepeatOnEveryPage) {
    Page<CPageHeaderComponent>({0, 0, 2000, 150});
    // Belongs to the header only through its position: its 0 to 150 lies within the band's 0 to
    // 150. It is added to the model like a body text.
    Text("Report heading", {100, 0, 1500, 150});
    // A group inside the band: the band is not nested, so it prints nothing.
    {
        std::vector<CODRef<CODComponent>> members{Shape<CODTextComponent>({1600, 10, 1900, 60})};
        static_cast<CODTextComponent*>(members[0].get())->text = "Grouped in band";
        model_.AppendChild(MakeGroup(std::move(members)));
    }
    // A label lies in the body between printed texts and still writes nothing.
    auto label = Shape<CODLabelComponent>({100, 300, 900, 350});
    label->text = "Never printed";
    model_.AppendChild(label);
    Text("Body one", {100, 200, 900, 250});
    Page<CPageBreakComponent>({100, 400, 900, 410}, kPageBreakSymbol);
    Text("Body two", {100, 500, 900, 550});
    Page<CPageBreakComponent>({100, 600, 900, 610}, kPageBreakSymbol);
    Text("Body three", {100, 700, 900, 750});
    Page<CPageFooterComponent>({0, 2800, 2000, 2900});
    Page<CPNoComponent>({900, 2820, 1400, 2880}, kPageNumberSymbol);
    Render();

    ASSERT_EQ(VpeGetPageCount(doc_.get()), 3);
    // The header's 150 and 30 more: the body starts 180 below the output rectangle's top.
    EXPECT_EQ(doc_->defOutRect.top, 200);
    // Output rectangle 200, band offset 180 and the text's own 200 give 580.
    EXPECT_EQ(Find(doc_.get(), "Body one").op->rect.top, 200 + 180 + 200);
    EXPECT_EQ(Find(doc_.get(), "Body two").page, 2);
    EXPECT_EQ(Find(doc_.get(), "Body three").page, 3);
    const auto headings = FindAll(doc_.get(), "Report heading");
    ASSERT_EQ(headings.size(), 3u);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(headings[p - 1].page, p);
        EXPECT_EQ(headings[p - 1].op->rect.top, 200) << "at the top of page " << p;
        // The total of 3 has to be right on page 1 already, although the number of pages is not
        // known until the body has been laid out.
        const Found footer = Find(doc_.get(), platform::crt::Format("%d of %d", p, 3));
        EXPECT_EQ(footer.page, p);
        // The number is laid out 60 high (2820 to 2880). A top of 2710 or lower passes, which puts
        // it at the very end of the output rectangle.
        EXPECT_GT(footer.op->rect.top, 2770 - 60 - 1);
    }
    EXPECT_TRUE(FindAll(doc_.get(), "Never printed").empty());
    EXPECT_TRUE(FindAll(doc_.get(), "Grouped in band").empty());
}

// The notes grow from a laid-out height of 10 to three lines. The text below them must be pushed
// by that growth once per page; if the push were added up from page to page, it would stand lower
// on page 2 than on page 1.
TEST_F(ReportPagesTest, AGrowingBandItemPushesTheBandAlikeOnEveryPage) {
    report_test::Shape("multi.lines", 3);
    Text("Page one", {100, 0, 900, 50});
    Page<CPageBreakComponent>({100, 100, 900, 110}, kPageBreakSymbol);
    Text("Page two", {100, 200, 900, 250});
    Page<CPageBreakComponent>({100, 300, 900, 310}, kPageBreakSymbol);
    Text("Page three", {100, 400, 900, 450});
    Page<CPageFooterComponent>({0, 2700, 2000, 2900});
    Server<CMultiLineComponent>(kMultiLineSymbol, "ReportTest.MultiLine", {100, 2710, 900, 2720});
    Text("Under the notes", {100, 2800, 900, 2850});
    Render();
    ASSERT_EQ(VpeGetPageCount(doc_.get()), 3);
    const auto under = FindAll(doc_.get(), "Under the notes");
    ASSERT_EQ(under.size(), 3u);
    for (const auto& u : under)
        EXPECT_EQ(u.op->rect.top, under.front().op->rect.top) << "page " << u.page;
    const auto notes = FindAll(doc_.get(), "Line 1 Line 2 Line 3");
    ASSERT_EQ(notes.size(), 3u);
    // Laid out, the notes end at 2720 and the next text starts at 2800. The distance of 80 must
    // survive the growth.
    EXPECT_EQ(under.front().op->rect.top - notes.front().op->rect.bottom, 2800 - 2720)
        << "pushed down by what the notes grew";
}

TEST_F(ReportPagesTest, WithoutBandsTheBodyKeepsTwentyMillimetreMargins) {
    Text("First", {100, 0, 900, 50});
    // The counterpart of the group in the header band: here the same kind of group lies in the
    // body, and its text is printed.
    auto group = MakeGroup({Shape<CODTextComponent>({100, 100, 900, 150})});
    static_cast<CODTextComponent*>(group->GetChild(0))->text = "In a group";
    model_.AppendChild(group);
    Render();
    EXPECT_EQ(Find(doc_.get(), "First").op->rect.top, 200);
    // The child's top of 100 counts from the layout's origin, not from the group, so 200 + 100 =
    // 300.
    EXPECT_EQ(Find(doc_.get(), "In a group").op->rect.top, 300) << "groups print in the body";
    EXPECT_EQ(doc_->defOutRect.top, 200);
    EXPECT_EQ(doc_->defOutRect.bottom, VpeGetPageHeight(doc_.get()) - 200);
}

// The page factor works sideways only. With K = 2 the left edge moves from 100 to 200; the text's
// width doubles from 200 to 400, the image's stays 200, and the vertical positions of both are
// unchanged.
TEST_F(ReportPagesTest, ImagesKeepTheirWidthWhenThePageFactorScales) {
    model_.SetExtent(1050, 2970); // half the page: K = 2
    auto image = Shape<CODImageComponent>({100, 100, 300, 200});
    auto text = Shape<CODTextComponent>({100, 100, 300, 200});
    model_.AppendChild(image);
    model_.AppendChild(text);
    const double k = PageFactor(doc_.get(), LayoutWidthMm(model_));
    EXPECT_DOUBLE_EQ(k, 2.0);
    EXPECT_EQ(ScaledBounds(*image, k), (ODRect{200, 100, 400, 200}));
    EXPECT_EQ(ScaledBounds(*text, k), (ODRect{200, 100, 600, 200}));
    // A layout without a width prints at its own scale instead of an infinite one.
    for (double width : {0.0, -10.0, std::nan("")})
        EXPECT_DOUBLE_EQ(PageFactor(doc_.get(), width), 1.0) << width;
}

// The widths follow three steps. If the larger of header and cell fits in each column, that is
// used. If only the cells fit, the rest is shared equally: 300 - (80 + 90) = 130 gives each column
// 65, so 145 and 155. Otherwise the widest columns are cut first.
TEST(TableColumns, WidthsByCase) {
    struct Case {
        const char* name;
        // Cutting stops at the next narrower width and then goes on with both columns. For 300,
        // 100, 200 in 450 the excess is 150: the first column drops to 200, and the remaining 50
        // is split, giving 175, 100, 175. Divisions drop the remainder, so an excess of 101 over
        // two columns cuts each by 50.
        std::vector<int32_t> hw, cw;
        int32_t available;
        std::vector<int32_t> widths;
    } cases[] = {
        {"all fit: the larger of header and cells", {100, 50}, {80, 90}, 300, {100, 90}},
        {"cells fit: an equal share added", {200, 200}, {80, 90}, 300, {145, 155}},
        {"share by integer division", {50, 50, 50}, {10, 10, 10}, 101, {33, 33, 33}},
        {"the widest narrowed to the next", {0, 0, 0}, {300, 100, 200}, 450, {175, 100, 175}},
        {"one column absorbs it", {0, 0}, {301, 100}, 300, {200, 100}},
        {"equal widest keep their order", {0, 0, 0}, {200, 300, 300}, 700, {200, 250, 250}},
        {"cut by integer division", {0, 0, 0}, {300, 300, 100}, 599, {250, 250, 100}},
        {"all equal and still too wide", {0, 0}, {100, 100}, 150, {75, 75}},
        {"the cells fill the width exactly", {0, 0}, {100, 50}, 150, {75, 75}},
        {"one column", {500}, {400}, 300, {300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnWidths(c.hw, c.cw, c.available), c.widths) << c.name;
}

// Only the middle column gets long text. The table is 1400 wide, so that column has to give way
// and wrap while the two narrow ones keep their single lines.
TEST_F(ReportPagesTest, AWideTableIsNarrowedWidestColumnFirst) {
    report_test::Shape("table.wide", 40);
    auto* table = Table({100, 100, 1500, 110});
    const int32_t bottom = RenderAlone(table);
    // The lookups are null when a text is missing, so the ASSERT_TRUE below has to come before the
    // rectangles are read.
    const auto mass = Find(doc_.get(), "Mass 1").op, charge = Find(doc_.get(), "Charge 1").op;
    std::string wide = "Intensity 1";
    for (int i = 0; i < 40; ++i)
        wide += " wide";
    const auto intensity = Find(doc_.get(), wide).op;
    ASSERT_TRUE(mass && charge && intensity);
    // Ten points in tenths of a millimetre: 2540 / 72, cut to 35 by integer division. The engine's
    // gap has to match to the unit, since the edges are compared for equality.
    const int32_t gap = 10 * 254 / 72;
    EXPECT_EQ(mass->rect.left, 100);
    EXPECT_EQ(intensity->rect.left, mass->rect.right + gap);
    EXPECT_EQ(charge->rect.left, intensity->rect.right + gap);
    EXPECT_EQ(charge->rect.right, 1500) << "the columns fill the table";
    EXPECT_EQ(mass->lines.size(), 1u) << "narrow columns keep their width";
    EXPECT_EQ(charge->lines.size(), 1u);
    EXPECT_GT(intensity->lines.size(), 1u) << "the widest wraps";
    EXPECT_GE(bottom, intensity->rect.bottom);
}

// With no rows the bottom comes from the header alone, namely from the lower of its two cells.
TEST_F(ReportPagesTest, ATableOfTwoColumnsWithoutRowsEndsAtItsHeader) {
    report_test::Shape("table.columns", 2);
    report_test::Shape("table.rows", 0);
    auto* table = Table({100, 300, 1500, 310});
    const int32_t bottom = RenderAlone(table);
    ASSERT_EQ(doc_->pages[0].texts.size(), 2u);
    EXPECT_EQ(Joined(doc_->pages[0].texts[0]), "Mass");
    EXPECT_EQ(Joined(doc_->pages[0].texts[1]), "Intensity");
    EXPECT_EQ(bottom,
              std::max(doc_->pages[0].texts[0].rect.bottom, doc_->pages[0].texts[1].rect.bottom));
    EXPECT_GT(bottom, 300);
}

// Two thousand rows over several pages, checked for a repeated header, for rows kept inside the
// page and for none lost or printed twice at a page change.
TEST_F(ReportPagesTest, ALongTableRepeatsItsHeaderAndNeverLeavesItAlone) {
    report_test::Shape("table.rows", 2000);
    auto* table = Table({100, 100, 1500, 110});
    int page = 0;
    RenderAlone(table, &page);
    const int pages = VpeGetPageCount(doc_.get());
    ASSERT_GT(pages, 3);
    EXPECT_EQ(page, pages);
    int next = 1;
    for (int p = 1; p <= pages; ++p) {
        const auto& texts = doc_->pages[static_cast<size_t>(p - 1)].texts;
        // Three header cells and the three cells of one row make six texts; fewer would mean a
        // header without a row under it.
        ASSERT_GE(texts.size(), 6u) << "a header and at least one row on page " << p;
        EXPECT_EQ(Joined(texts[0]), "Mass") << "header on page " << p;
        EXPECT_EQ(Joined(texts[1]), "Intensity");
        EXPECT_EQ(Joined(texts[2]), "Charge");
        // Texts 0 to 2 are the header, so rows start at 3, and steps of three visit the first cell
        // of each. `next` runs on across pages, which catches a row that is skipped or repeated at
        // a page change.
        for (size_t i = 3; i < texts.size(); i += 3) {
            EXPECT_EQ(Joined(texts[i]), "Mass " + std::to_string(next++)) << "page " << p;
            EXPECT_LE(texts[i].rect.bottom, 2770) << "inside the output rectangle";
        }
    }
    EXPECT_EQ(next, 2001) << "every row once, in order";
}

TEST_F(ReportPagesTest, AHeaderThatWouldStandAloneAtThePageEndMovesOn) {
    // Room for the header but not its first row: both start the next page.
    auto* table = Table({100, 2700, 1500, 2710});
    int page = 0;
    RenderAlone(table, &page);
    EXPECT_EQ(page, 2);
    EXPECT_TRUE(doc_->pages[0].texts.empty());
    EXPECT_EQ(Find(doc_.get(), "Mass").page, 2);
    EXPECT_EQ(Find(doc_.get(), "Mass").op->rect.top, 200);
}

TEST_F(ReportPagesTest, ServerRowsOfTheWrongLengthPrintMissingCellsEmptyAndDropExtras) {
    // Rows are counted from 0 here while their texts count from 1, so 1 shortens the row "Mass 2"
    // and 2 lengthens the row "Mass 3".
    report_test::Shape("table.shortRow", 1);
    report_test::Shape("table.longRow", 2);
    auto* table = Table({100, 100, 1500, 110});
    RenderAlone(table);
    // The empty cells write nothing; the rows keep their places.
    const auto& texts = doc_->pages[0].texts;
    std::vector<std::string> written;
    for (const auto& t : texts)
        written.push_back(Joined(t));
    EXPECT_EQ(written, (std::vector<std::string>{"Mass", "Intensity", "Charge", "Mass 1",
                                                 "Intensity 1", "Charge 1", "Mass 2", "Mass 3",
                                                 "Intensity 3", "Charge 3"}));
    // Three header cells, three of row 1, one of row 2 and three of row 3. The count is asserted
    // because the following lines index up to 8, and the EXPECT_EQ above does not stop the test.
    ASSERT_EQ(texts.size(), 10u);
    // Text 6 is "Mass 2" and text 7 "Mass 3": the short row still takes a line of its own, so row
    // 3 starts below it. Text 8 shares the line of text 7.
    EXPECT_GT(texts[7].rect.top, texts[6].rect.top);
    EXPECT_EQ(texts[8].rect.top, texts[7].rect.top);
    EXPECT_TRUE(FindAll(doc_.get(), "Extra 3").empty());
}

// Only weights from 600 to 800 count as bold: 599 and 900 do not. An alignment outside 0 to 2,
// such as 7, becomes the kit value 0.
TEST_F(ReportPagesTest, FontWeightsAndAlignmentsBecomeKitAttributes) {
    struct {
        int32_t weight;
        bool bold;
    } weights[] = {{400, false}, {599, false}, {600, true}, {700, true}, {800, true}, {900, false}};
    for (const auto& w : weights) {
        // Each text carries its own number, so Find can tell it from the earlier ones, which stay
        // in the same document.
        auto* t = Text("Weight " + std::to_string(w.weight), {100, 100, 900, 200});
        auto font = MakeOD<CODFontProperties>();
        font->weight = w.weight;
        t->SetProperty(font);
        RenderAlone(t);
        EXPECT_EQ(Find(doc_.get(), t->text).op->font.bold, w.bold) << w.weight;
    }
    struct {
        int32_t layout;
        int kit;
    } alignments[] = {{0, VPE_ALIGN_LEFT}, {1, VPE_ALIGN_CENTER}, {2, VPE_ALIGN_RIGHT}, {7, 0}};
    for (const auto& a : alignments) {
        auto* t = Text("Aligned " + std::to_string(a.layout), {100, 300, 900, 400});
        t->SetInt(ODProp::HorzAlignment, a.layout);
        RenderAlone(t);
        EXPECT_EQ(Find(doc_.get(), t->text).op->align, a.kit) << a.layout;
    }
    // Font and alignment are state of the document, not of a single text. Without the reset an
    // item would inherit the look of the one written before it.
    EXPECT_EQ(doc_->align, VPE_ALIGN_LEFT) << "reset after writing";
    EXPECT_EQ(doc_->font.face, "Arial");
    EXPECT_EQ(doc_->font.size, 10);

    // The test table's header alignments are 2 and 1 (and none for the third column).
    RenderAlone(Table({100, 1000, 1500, 1010}));
    EXPECT_EQ(Find(doc_.get(), "Mass").op->align, VPE_ALIGN_RIGHT);
    EXPECT_EQ(Find(doc_.get(), "Intensity").op->align, VPE_ALIGN_CENTER);
    EXPECT_EQ(Find(doc_.get(), "Charge").op->align, VPE_ALIGN_LEFT);
}

// Seven elements in three columns make rows of 3, 3 and 1. The children together span 100 to 1900
// and are scaled down so that three copies and two gaps fit into that width.
TEST_F(ReportPagesTest, AnIteratorRepeatsItsChildrenInColumnsScaledToFit) {
    report_test::Shape("iterator.count", 7);
    auto* it =
        Server<CIteratorComponent>(kIteratorSymbol, "ReportTest.Iterator", {100, 100, 1900, 400});
    it->SetInt(ODProp::IteratorColumns, 3);
    it->SetInt(ODProp::IteratorGap, 10);
    Text("Element", {100, 150, 1000, 200});
    // Its right edge at 1900 makes the children's common width 1800, the value the column width is
    // worked out from.
    Text("Element end", {1000, 250, 1900, 300});
    Text("After", {100, 500, 900, 550});
    Render();

    const auto elements = FindAll(doc_.get(), "Element");
    ASSERT_EQ(elements.size(), 7u);
    std::map<int32_t, int> rows;
    std::map<int32_t, int> columns;
    // Counts the elements by top and by left edge: the number of keys gives the rows and columns,
    // and each count gives the elements in that row or column.
    for (const auto& e : elements)
        ++rows[e.op->rect.top], ++columns[e.op->rect.left];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.begin()->second, 3);
    EXPECT_EQ(rows.rbegin()->second, 1) << "the last row holds one element";
    ASSERT_EQ(columns.size(), 3u);
    // The gap of 10 points is 35 units, so w = (1800 - 70) / 3 = 576 and the scale is 0.32. The
    // second column starts at 100 + 576 + 35 = 711, and the text's width of 900 shrinks to 288.
    const int32_t gap = 10 * 254 / 72, w = (1800 - 2 * gap) / 3;
    const double f = static_cast<double>(w) / 1800;
    auto it2 = columns.begin();
    EXPECT_EQ(it2->first, 100);
    EXPECT_EQ((++it2)->first, 100 + w + gap);
    EXPECT_EQ(elements[0].op->rect.right, 100 + static_cast<int32_t>(f * 900));
    // The iterator grew: what follows it starts below its last row.
    const auto ends = FindAll(doc_.get(), "Element end");
    // "After" is laid out 100 below the iterator, so without the push it would stand among the
    // later rows.
    EXPECT_GT(Find(doc_.get(), "After").op->rect.top, ends.back().op->rect.bottom);
}

// In both cases the width left for a column is not positive. Ten columns with gaps of 30 points
// need nine gaps of 105 units, 945 in total, while the children are only 200 wide. The elements
// then stand unscaled below one another.
TEST_F(ReportPagesTest, AnIteratorWithoutRoomForItsColumnsUsesOneColumn) {
    struct {
        const char* name;
        int32_t columns, gap;
        ODRect child;
    } cases[] = {
        {"children without width", 3, 1, {100, 150, 100, 200}},
        {"gaps wider than the children", 10, 30, {100, 150, 300, 200}},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty model and a new document, since the elements are counted
        // over the whole document.
        model_.Clear();
        doc_.reset(VpeOpenDoc(nullptr, "Report", 0));
        PrepareReportDocument(doc_.get());
        auto* it = Server<CIteratorComponent>(kIteratorSymbol, "ReportTest.Iterator",
                                              {100, 100, 1900, 400});
        it->SetInt(ODProp::IteratorColumns, c.columns);
        it->SetInt(ODProp::IteratorGap, c.gap);
        Text("Element", c.child);
        Render();
        // A text without width breaks after every character: take each written text.
        std::vector<const detail::TextOp*> elements;
        // Collects every text op instead of looking for "Element", because the joined form of a
        // text broken after each character contains spaces.
        for (const auto& page : doc_->pages)
            for (const auto& t : page.texts)
                elements.push_back(&t);
        ASSERT_EQ(elements.size(), 3u) << c.name;
        for (const auto* e : elements) {
            EXPECT_EQ(e->rect.left, c.child.left) << c.name << ": unscaled, one column";
            EXPECT_EQ(e->rect.right, c.child.right) << c.name;
        }
        EXPECT_LT(elements[0]->rect.top, elements[1]->rect.top) << c.name;
        EXPECT_LT(elements[1]->rect.top, elements[2]->rect.top) << c.name;
    }
}

// The graphic is not drawn into the page directly: the page keeps a user-drawn object whose lParam
// is the number of a cached picture, and that picture is made in the printer's resolution.
TEST_F(ReportPagesTest, AGraphicIsAUserDrawnPictureOfThePrinterResolution) {
    auto* adjusted =
        Server<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {100, 300, 1100, 800});
    // Stretching replaces the laid-out bottom of 800 by the output rectangle's 2770; the top and
    // the sides stay.
    adjusted->SetBool(ODProp::StretchToPage, true);
    VpeSetDevPrintQuality(doc_.get(), 300);
    VpeSetDevYResolution(doc_.get(), 0); // takes the horizontal value
    const int32_t bottom = RenderAlone(adjusted);
    EXPECT_EQ(bottom, 2770) << "reaches the output rectangle's bottom";
    ASSERT_EQ(doc_->pages[0].udos.size(), 1u);
    const auto& udo = doc_->pages[0].udos[0];
    EXPECT_EQ(udo.rect, (CRect{100, 300, 1100, 2770}));
    EXPECT_EQ(PictureCache().Count(doc_.get()), 1u);
    const auto& entry = PictureCache().m_items.back();
    EXPECT_EQ(entry.m_number, udo.lParam);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(entry.m_picture);
    entry.m_picture->get_Width(&width);
    entry.m_picture->get_Height(&height);
    // 1000 x 2470 kit units at 300 dpi: 1181 x 2917 pixels, kept by the picture in 0.01 mm.
    EXPECT_EQ(width, 1181 * 10);
    EXPECT_EQ(height, 2917 * 10);
    EXPECT_EQ(doc_->pen, 3) << "pen restored";

    // A graphic below the page's end starts the next page; the numbers go on.
    auto* low =
        Server<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {100, 2600, 600, 2900});
    int page = 0;
    // 2600 to 2900 passes 2770, so the graphic moves to the top of page 2 and keeps its height of
    // 300. It is not stretched, as the property is not set on it.
    EXPECT_EQ(RenderAlone(low, &page), 200 + 300);
    EXPECT_EQ(page, 2);
    ASSERT_EQ(doc_->pages[1].udos.size(), 1u);
    // The number goes on from the first graphic, so two pictures of one document cannot be mixed
    // up when they are painted.
    EXPECT_EQ(doc_->pages[1].udos[0].lParam, udo.lParam + 1);
    // The cache is reached through a free function and is not part of the fixture, so the
    // document's entries are dropped while its handle is still valid.
    PurgeDocument(doc_.get());
}

// Covers the three kit shapes in turn. Each part also checks that the pen, the hatch or the
// background is back at its default, since a later item would otherwise take it over.
TEST_F(ReportPagesTest, KitShapesTakeTheirPensFillsAndPictures) {
    auto line = Shape<CODLineComponent>({100, 100, 900, 100});
    auto pen = MakeOD<CODLineProperties>();
    pen->color = ODRgb(0, 128, 0);
    pen->SetWidth(2);
    line->SetProperty(pen);
    model_.AppendChild(line);
    RenderAlone(line.get());
    ASSERT_EQ(doc_->pages[0].lines.size(), 1u);
    // 2 * 254 / 72 is 7.05, so the pen is 7.
    EXPECT_EQ(doc_->pages[0].lines[0].pen, 7) << "2 pt in tenths of a millimetre, truncated";
    EXPECT_EQ(doc_->pages[0].lines[0].color, ODRgb(0, 128, 0));
    EXPECT_EQ(doc_->pen, 3);

    auto box = Shape<CODRectComponent>({100, 2700, 900, 2900});
    auto fill = MakeOD<CODFillProperties>();
    fill->brushStyle = 2;
    fill->hatchStyle = 5;
    fill->color = ODRgb(255, 0, 0);
    fill->backgroundColor = ODRgb(255, 255, 0);
    box->SetProperty(fill);
    model_.AppendChild(box);
    int page = 0;
    // Laid out from 2700 to 2900, the box passes 2770 and moves to page 2 with its height of 200.
    EXPECT_EQ(RenderAlone(box.get(), &page), 200 + 200) << "the moved rectangle's bottom";
    EXPECT_EQ(page, 2);
    ASSERT_EQ(doc_->pages[1].boxes.size(), 1u);
    const auto& b = doc_->pages[1].boxes[0];
    EXPECT_EQ(b.rect, (CRect{100, 200, 900, 400}));
    EXPECT_EQ(b.hatch, 5);
    // The fill's colour becomes the colour of the hatch lines; its background colour fills the
    // space between them.
    EXPECT_EQ(b.hatchColor, ODRgb(255, 0, 0));
    EXPECT_EQ(b.background, ODRgb(255, 255, 0));
    EXPECT_TRUE(b.opaque);
    EXPECT_EQ(doc_->hatch, VPE_NO_HATCH);
    EXPECT_EQ(doc_->backgroundMode, VPE_BKG_TRANSPARENT);

    // An image goes through a file of its own, removed with the document.
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "BMP"));
    auto image = Shape<CODImageComponent>({1000, 100, 1400, 300});
    image->bitmap = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    model_.AppendChild(image);
    // The box left the document on page 2. RenderAlone starts its own page variable at 1 but does
    // not turn the document back, so that is done here.
    VpeGotoPage(doc_.get(), 1);
    RenderAlone(image.get());
    ASSERT_EQ(doc_->pages[0].pictures.size(), 1u);
    EXPECT_EQ(doc_->pages[0].pictures[0].rect, (CRect{1000, 100, 1400, 300}));
    ASSERT_EQ(TempFileCache().Count(doc_.get()), 1u);
    const std::string file = TempFileCache().m_items.back().m_path;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner only";
    EXPECT_EQ(file.substr(file.rfind('/') + 1, 2), "RE");
    PurgeDocument(doc_.get());
    EXPECT_NE(::stat(file.c_str(), &st), 0) << "removed with the document";
}

// Each field is rendered alone at its own height, so the tops of 100, 200 and 300 tell which field
// wrote which text.
TEST_F(ReportPagesTest, FieldsWriteTheirTexts) {
    // A fixed print time makes the date and time fields repeatable. The expected texts are
    // formatted from the same moment in local time, so the test holds in any time zone and locale.
    PrintTimeStamp() = 1700000000;
    std::tm local{};
    ASSERT_TRUE(platform::crt::LocalTime(PrintTimeStamp(), local));
    auto* date = Page<CPrintDateComponent>({100, 100, 900, 150}, kPrintDateSymbol);
    auto* time = Page<CPrintTimeComponent>({100, 200, 900, 250}, kPrintTimeSymbol);
    auto* single =
        Server<CSingleComponent>(kSingleSymbol, "ReportTest.Single", {100, 300, 900, 310});
    auto* multi =
        Server<CMultiLineComponent>(kMultiLineSymbol, "ReportTest.MultiLine", {100, 400, 900, 410});
    for (CODComponent* c : std::initializer_list<CODComponent*>{date, time, single, multi})
        RenderAlone(c);
    EXPECT_EQ(Find(doc_.get(), platform::crt::FormatTime("%x", local)).op->rect.top, 100);
    EXPECT_EQ(Find(doc_.get(), platform::crt::FormatTime("%X", local)).op->rect.top, 200);
    EXPECT_EQ(Find(doc_.get(), "Single value").op->rect.top, 300);
    // No shape is set here, so the server gives its two default lines; Find joins them with a
    // space.
    const auto* notes = Find(doc_.get(), "First line Second line").op;
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->lines.size(), 2u);
    EXPECT_GT(notes->rect.bottom, 410) << "the free bottom takes the height needed";
}

// Checks the whole way from layout to PDF: a setup file points the kit at the PDF path, the report
// is rendered and printed, and pdftotext reads each page back as text.
TEST_F(ReportPagesTest, PrintedToPdfTheTextsStandOnTheirPagesInOrder) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    suite::test::TempDir dir;
    const std::string pdf = dir / "report.pdf";
    Frame frame;
    // Opened on a window, unlike the fixture's document: the graphic below is user-drawn, and its
    // paint message needs a frame that answers it.
    doc_.reset(VpeOpenDoc(&frame, "Report", 0));
    PrepareReportDocument(doc_.get());
    platform::gdi::DEVMODE mode;
    const auto names = platform::gdi::EncodeDevNames({"", "PDF", pdf, 0});
    const auto devMode = platform::gdi::EncodeDevMode(mode);
    std::string setup;
    // Appends the four bytes of an integer in the machine's own order, as the setup file holds
    // them.
    auto i32 = [&](int32_t v) { setup.append(reinterpret_cast<const char*>(&v), 4); };
    // Writes the setup file by hand in the order of PrinterSetupFileBytes: five leading fields,
    // the length of the names, the names, then the length of the mode and the mode.
    i32(-1), setup += "B0g8", i32(0), i32(1), i32(1), i32(static_cast<int32_t>(names.size()));
    setup.append(names.begin(), names.end());
    i32(static_cast<int32_t>(devMode.size()));
    setup.append(devMode.begin(), devMode.end());
    ASSERT_TRUE(platform::fs::WriteFile(dir / "setup.prs", setup));
    ASSERT_EQ(VpeSetupPrinter(doc_.get(), dir / "setup.prs", 0), VPE_SETUP_OK);

    // Enough rows to carry the table past page 1, so the repeated header and the text after the
    // table can be checked on another page.
    report_test::Shape("table.rows", 150);
    Page<CPageHeaderComponent>({0, 0, 2000, 100});
    Text("Peak report", {100, 0, 1500, 100});
    Text("Before the table", {100, 150, 1500, 200});
    Table({100, 250, 1900, 260});
    Text("After the table", {100, 300, 1500, 350});
    Server<CGraphicComponent>(kGraphicSymbol, "ReportTest.Graphic", {100, 400, 900, 900});
    auto box = Shape<CODRectComponent>({1000, 400, 1900, 900});
    auto fill = MakeOD<CODFillProperties>();
    fill->brushStyle = 2, fill->hatchStyle = 5, fill->color = ODRgb(255, 0, 0);
    fill->backgroundColor = ODRgb(255, 255, 0);
    box->SetProperty(fill);
    model_.AppendChild(box);
    Page<CPageFooterComponent>({0, 2800, 2000, 2900});
    Page<CPNoComponent>({900, 2820, 1400, 2880}, kPageNumberSymbol);
    Render();
    const int pages = VpeGetPageCount(doc_.get());
    ASSERT_GE(pages, 2);
    ASSERT_EQ(VpePrintDoc(doc_.get(), 0), 0);

    auto pageText = [&](int p) {
        return Shell("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) +
                     " '" + pdf + "' -");
    };
    // Looks for each word from the end of the previous match, so the words must follow one
    // another. It returns the first one that fails as a message and an empty string on success;
    // comparing with "" therefore prints the culprit.
    auto inOrder = [](const std::string& text, const std::vector<std::string>& words) {
        size_t at = 0;
        for (const auto& w : words) {
            const size_t found = text.find(w, at);
            if (found == std::string::npos)
                return "missing or out of order: " + w;
            at = found + w.size();
        }
        return std::string();
    };
    const std::string first = pageText(1), last = pageText(pages);
    EXPECT_EQ(inOrder(first, {"Peak report", "Before the table", "Mass", "Intensity", "Charge",
                              "Mass 1", "Mass 2", platform::crt::Format("1 of %d", pages)}),
              "");
    // The last page must start with the band's heading and a repeated table header before the
    // table's final row, and the text laid out below the table follows that row.
    EXPECT_EQ(inOrder(last, {"Peak report", "Mass", "Mass 150", "After the table",
                             platform::crt::Format("%d of %d", pages, pages)}),
              "");
    // On page 1 the text would mean that the table had not pushed it along.
    EXPECT_EQ(first.find("After the table"), std::string::npos);
    // Setting this variable to a path keeps a copy of the PDF for viewing, as the original lies in
    // the test's temporary directory.
    if (const char* keep = std::getenv("REPORT_PAGES_KEEP_PDF"))
        platform::fs::CopyFile(pdf, keep, false);
    // Drops the document's cached pictures and files while both the document and its frame still
    // exist.
    PurgeDocument(doc_.get());
}

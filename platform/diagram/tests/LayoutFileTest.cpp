// The layout file: layouts built in code written, read and written again byte for byte;
// files assembled by hand from the record tables; damaged files refused whole.
#include "platform/diagram/ODModel.h"
#include "platform/diagram/ODSymbols.h"

#include "platform/gdi/EnhMetaFile.h"
#include "platform/gdi/PrinterSetup.h"
#include "tests/support/NestedLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace platform::diagram;
using platform::framework::CArchive;
using platform::framework::CArchiveException;
using platform::framework::CMemFile;
using Bytes = std::vector<uint8_t>;

namespace {

// Little-endian bytes as the record tables give them.
struct Writer {
    // The bytes written so far. Each method appends here and returns the writer, so a record reads
    // as one chain; tests also take or extend the bytes directly.
    Bytes b;
    Writer& i32(int32_t v) { return raw(&v, 4); }
    Writer& u32(uint32_t v) { return raw(&v, 4); }
    Writer& i16(int16_t v) { return raw(&v, 2); }
    Writer& u16(uint16_t v) { return raw(&v, 2); }
    Writer& f32(float v) { return raw(&v, 4); }
    // One length byte and then the characters without a terminator: "Box" becomes 03 42 6F 78.
    Writer& str(const std::string& s) { // lengths below 255 only
        b.push_back(static_cast<uint8_t>(s.size()));
        return raw(s.data(), s.size());
    }
    Writer& rect(int32_t l, int32_t t, int32_t r, int32_t bo) {
        return i32(l).i32(t).i32(r).i32(bo);
    }
    // The archive's tag for a class met for the first time: 0xFFFF, the schema, the length of the
    // name and the name itself. "CODComponent" with schema 1 starts FF FF 01 00 0C 00, followed by
    // its 12 letters. The object's own record comes right after.
    Writer& newClass(const std::string& name, uint16_t schema) {
        u16(0xFFFF).u16(schema).u16(static_cast<uint16_t>(name.size()));
        return raw(name.data(), name.size());
    }
    Writer& bytes(const Bytes& x) { return raw(x.data(), x.size()); }
    // Copies the value as it lies in memory, so the little-endian order holds on a little-endian
    // host.
    Writer& raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
};

// A component record (schema 2) with no transform, properties, children or attachment.
Writer& PlainComponent(Writer& w, int32_t id, int32_t children = 0) {
    // In order: schema, identifier, bounds, a null transform reference, the property count and the
    // child count. The record is left open at its end: the caller writes as many children as it
    // announced and then the reference to the attached object, which is 0 for none.
    return w.i32(2).i32(id).rect(0, 0, 2100, 2794).u16(0).i32(0).i32(children);
}

// The model's tail: schema 3, page settings without printer, no background.
Writer& ModelTail(Writer& w) {
    // The two int16 zeros are the lengths of the printer mode and of its driver part, so no mode
    // bytes follow them. 21000 by 29700 is the paper size that the grid test reads back, and the
    // last zero is the null background reference.
    return w.i32(3)
        .i32(2)
        .i32(0)
        .i16(0)
        .i16(0)
        .i32(8)
        .i32(21000)
        .i32(29700)
        .rect(0, 0, 0, 0)
        .rect(1000, 1000, 1000, 1000)
        .u16(0);
}

// Closing the archive before taking the bytes matters, since data still in its buffer would be
// absent from the result.
Bytes Save(CODModel& model, const ODGridSpacing& grid) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    WriteLayout(ar, model, grid);
    ar.Close();
    return file.Bytes();
}

// Lets the archive's exception pass to the caller. The file name is set because the error texts
// contain it, as in "test.layout has a bad format."
void Load(const Bytes& bytes, CODModel& model, ODGridSpacing& grid) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    ar.m_strFileName = "test.layout";
    ReadLayout(ar, model, grid);
}

// The archive error a load ends with, as its text; empty when the load succeeds.
std::string LoadError(const Bytes& bytes, CODModel& model) {
    ODGridSpacing grid;
    try {
        Load(bytes, model, grid);
    } catch (CArchiveException* e) {
        // The text is copied before the exception is deleted, because the framework throws it as a
        // pointer and the handler has to release it.
        std::string text = e->Message();
        e->Delete();
        return text;
    }
    return {};
}

// A 2 x 2 picture as a complete 24-bit bitmap file.
Bytes Bitmap(uint8_t shade) {
    Writer w;
    // Two pixels of three bytes are 6, padded to 8 because bitmap rows end on a multiple of four.
    // The file is 14 + 40 + 16 = 70 bytes, with the pixels starting at 54 after both headers.
    const uint32_t rowBytes = 8, size = 14 + 40 + 2 * rowBytes;
    w.raw("BM", 2).u32(size).u32(0).u32(54);
    w.u32(40)
        .i32(2)
        .i32(2)
        .u16(1)
        .u16(24)
        .u32(0)
        .u32(2 * rowBytes)
        .i32(2835)
        .i32(2835)
        .u32(0)
        .u32(0);
    // Fills both rows, padding included, with rising values from the shade on, so pictures built
    // with different shades have different bytes.
    for (int i = 0; i < 16; ++i)
        w.b.push_back(static_cast<uint8_t>(shade + i));
    return w.b;
}

Bytes Metafile() {
    using namespace platform::gdi;
    CMetaFileDC mf;
    CRect frame{0, 0, 1000, 1000};
    EXPECT_TRUE(mf.CreateEnhanced(nullptr, {}, &frame, "Peakora"));
    mf.MoveTo(0, 0);
    mf.LineTo(40, 30);
    HENHMETAFILE h = mf.CloseEnhanced();
    // The bytes are copied out while the handle is valid; deleting it afterwards frees the
    // metafile and leaves the copy.
    Bytes bytes = GetEnhMetaFileBytes(h);
    DeleteEnhMetaFile(h);
    return bytes;
}

// The search goes on one byte after each hit, so overlapping matches count as well: "aa" is found
// twice in "aaa".
size_t Count(const Bytes& hay, const std::string& needle) {
    size_t n = 0;
    for (auto it = hay.begin();
         (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end(); ++it)
        ++n;
    return n;
}

bool Contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The bounds are derived from the points here, so a test that changes the points later has to
// refresh them itself.
template <class T> CODRef<T> Shape(std::vector<ODPoint> points) {
    auto s = MakeOD<T>();
    s->points = std::move(points);
    s->BoundsFromPoints();
    return s;
}

// A layout with every class of the kit, nested groups, a font shared by three components,
// an image, a metafile and texts at the string-length prefix limits.
void BuildEveryClass(CODModel& model) {
    model.SetExtent(2100, 2794);
    // One font object is set on two texts, the label and the symbol. The round trip test relies on
    // this sharing to see the font written once and restored as one object.
    auto font = MakeOD<CODFontProperties>();
    font->faceName = "Shared Face";
    font->SetPointSize(12);

    auto text254 = Shape<CODTextComponent>({{10, 10}, {200, 50}});
    text254->text = std::string(254, 'a');
    text254->SetProperty(font);
    auto text255 = Shape<CODTextComponent>({{10, 60}, {200, 90}});
    text255->text = std::string(255, 'b');
    text255->SetProperty(font);
    auto label = Shape<CODLabelComponent>({{0, 0}, {80, 20}});
    // 65533 is the longest text whose length still fits the 16-bit form; the 65534 characters of
    // the next text need the 32-bit form.
    label->text = std::string(65533, 'c');
    label->SetProperty(font);
    auto long65534 = Shape<CODTextComponent>({{0, 0}, {5, 5}});
    long65534->text = std::string(65534, 'd');

    auto line = Shape<CODLineComponent>({{0, 0}, {100, 100}});
    line->start = MakeOD<CODEndpoint>();
    line->start->values = {1, 2, 3, 4};
    line->end = MakeOD<CODEndpoint>();
    line->end->values = {-1, 0, 7, 9};
    line->SetTransform(MakeOD<CODTransform>(1.0f, 0.0f, 0.0f, 1.0f, 25.5f, -3.25f));
    line->SetBool(ODProp::LineSwitch, true);

    auto image = Shape<CODImageComponent>({{0, 0}, {2, 2}});
    image->imageNumber = 7;
    image->path = "C:\\pictures\\logo.bmp";
    image->bitmap = std::make_shared<const Bytes>(Bitmap(3));
    image->imageValue = 11;
    auto metafile = Shape<CODMetafileComponent>({{0, 0}, {40, 30}});
    metafile->emf = Metafile();

    auto fill = MakeOD<CODFillProperties>();
    fill->pattern = MakeOD<CODDib>(std::make_shared<const Bytes>(Bitmap(100)));
    auto rect = Shape<CODRectComponent>({{0, 0}, {50, 0}, {50, 50}, {0, 50}});
    rect->SetProperty(fill);
    rect->SetProperty(MakeOD<CODLineProperties>());
    rect->SetProperty(MakeOD<CODEditProperties>());
    rect->SetProperty(MakeOD<CODOrientationProperties>());
    auto lineOrientation = MakeOD<CODLineOrientation>();
    lineOrientation->SetId(90);
    lineOrientation->first = 3, lineOrientation->kind = 0xABCD, lineOrientation->second = -4;
    rect->SetProperty(lineOrientation);
    rect->SetProperty(MakeOD<CODDWordProperty>(ODProp::ImageTransparentColor, 0x00FF00FFu));

    // A group inside a group, so the reader has to go down more than one level and come back to
    // the remaining children of the outer one.
    auto inner = MakeGroup({Shape<CODPolygonComponent>({{0, 0}, {9, 0}, {4, 8}}),
                            Shape<CODCurveComponent>({{0, 0}, {3, 9}, {6, 0}})});
    auto outer = MakeGroup({inner, Shape<CODClosedCurveComponent>({{1, 1}, {5, 9}, {9, 1}}),
                            Shape<CODEllipseComponent>({{0, 0}, {30, 20}})});

    auto symbol = MakeOD<CODSymbolComponent>();
    symbol->SetBounds({100, 100, 700, 500});
    symbol->SetProperty(font);
    auto p1 = MakeOD<CODCirclePort>();
    p1->radius = 10, p1->portValue = 2, p1->points = {{300, 200}};
    auto p2 = MakeOD<CODPortComponent>();
    p2->portValue = 5, p2->points = {{0, 0}};
    symbol->ports = {p1, p2};
    // The circle port is now reached in three ways: from the port list, as the centre port and as
    // the first end of the connection. The file must keep these as references to one object.
    symbol->centerPort = p1;
    auto connection = MakeOD<CODConnection>();
    connection->first = p1, connection->second = p2;
    symbol->connections = {connection};
    // The label belongs to the symbol's label list, not to its children, so it is reached by
    // another path when written and read.
    symbol->labels = {label};
    symbol->SetString(ODProp::ProgID, "PKReportComponents.Table.1");
    symbol->AppendChild(Shape<CODRectComponent>({{0, 0}, {600, 400}}));

    // The order is relied on by the tests, which fetch children by index: 2 is the 65534-character
    // text, 4 the image, 5 the metafile, 7 the outer group and 8 the symbol.
    for (auto c :
         std::vector<CODRef<CODComponent>>{text254, text255, long65534, line, image, metafile, rect,
                                           outer, symbol, Shape<CODPointComponent>({{5, 5}})})
        model.AppendChild(c);

    using namespace platform::gdi;
    DEVMODE mode;
    mode.dmDeviceName = "Office Laser";
    mode.driverExtra = {9, 8, 7};
    // The mode is passed as encoded bytes, including three bytes of driver data, so the page
    // settings carry a variable-length block through the round trip.
    EXPECT_TRUE(model.PageSettings().SetPrinterMode(EncodeDevMode(mode)));
    model.PageSettings().devNames = EncodeDevNames({"winspool", "Office Laser", "LPT1:", 1});
    model.PageSettings().flags = 8;
    model.PageSettings().paperSize = {21000, 29700};
    model.PageSettings().margins = {2000, 2000, 2000, 2000};
}

} // namespace

// Compares the bytes of a second save with the first, then looks into the model. The bytes prove
// that nothing is lost between reading and writing; the later checks prove that shared objects
// came back shared and that lengths are stored in the expected form.
TEST(LayoutFile, EveryClassWritesReadsAndWritesAgainByteForByte) {
    CODModel model;
    BuildEveryClass(model);
    // The two spacings differ in value and in unit, so reading them in the wrong order would show.
    const ODGridSpacing grid{2.5f, ODUnit::Centimetres, 0.25f, ODUnit::Inches};
    const Bytes first = Save(model, grid);

    CODModel read;
    ODGridSpacing readGrid;
    Load(first, read, readGrid);
    EXPECT_EQ(readGrid, grid);
    EXPECT_EQ(read.PageSettings(), model.PageSettings());
    EXPECT_EQ(read.GetChildCount(), model.GetChildCount());
    EXPECT_EQ(read.ComponentCount(), model.ComponentCount());
    // Reading builds the tree through changes of its own, yet a freshly loaded model must not
    // count as modified.
    EXPECT_FALSE(read.IsModified());
    EXPECT_EQ(Save(read, readGrid), first);

    // The shared font stands once in the file, and reading restores one shared object.
    EXPECT_EQ(Count(first, "Shared Face"), 1u);
    auto* f0 = read.GetChild(0)->GetProperty(ODProp::Font);
    ASSERT_NE(f0, nullptr);
    EXPECT_EQ(read.GetChild(1)->GetProperty(ODProp::Font), f0);
    auto* symbol = static_cast<CODSymbolComponent*>(read.GetChild(8));
    ASSERT_TRUE(symbol->IsKindOf(RUNTIME_CLASS(CODSymbolComponent)));
    EXPECT_EQ(symbol->GetProperty(ODProp::Font), f0);
    EXPECT_EQ(symbol->labels.at(0)->GetProperty(ODProp::Font), f0);
    // Compares addresses: the connection has to end at the very port that is the centre port, not
    // at a second one with equal values.
    EXPECT_EQ(symbol->connections.at(0)->first.get(), symbol->centerPort.get());

    // String lengths at the prefix limits: one byte below 255, then 0xFF and 16 bits below
    // 0xFFFE, then 0xFF 0xFFFF and 32 bits.
    EXPECT_TRUE(Contains(first, Writer().raw("\xFE", 1).raw(std::string(254, 'a').data(), 254).b));
    // The bytes sought are FF, then 255 as FF 00, then the text. A length of 255 cannot use the
    // single byte, because FF there announces the longer form.
    EXPECT_TRUE(Contains(first, Writer().raw("\xFF", 1).u16(255).raw("bbb", 3).b));
    EXPECT_TRUE(Contains(first, Writer().raw("\xFF", 1).u16(65533).raw("ccc", 3).b));
    // Here the 16-bit field holds FFFF as a mark, and the length follows as FE FF 00 00. This form
    // starts at 65534, so the 16-bit form never has to store FFFE or FFFF as a length.
    EXPECT_TRUE(Contains(first, Writer().raw("\xFF", 1).u16(0xFFFF).u32(65534).raw("ddd", 3).b));
    EXPECT_EQ(static_cast<CODTextComponent*>(read.GetChild(2))->text.size(), 65534u);

    auto* image = static_cast<CODImageComponent*>(read.GetChild(4));
    EXPECT_EQ(*image->bitmap, Bitmap(3));
    auto* metafile = static_cast<CODMetafileComponent*>(read.GetChild(5));
    std::vector<platform::gdi::EmfRecord> records;
    // Parsing the records shows that the metafile bytes are still a readable metafile after the
    // round trip.
    EXPECT_TRUE(platform::gdi::ReadEmfRecords(metafile->emf, records));
    auto* outer = read.GetChild(7);
    EXPECT_TRUE(outer->IsGroup());
    EXPECT_TRUE(outer->GetChild(0)->IsGroup());
    EXPECT_EQ(outer->GetChild(0)->GetChildCount(), 2u);
}

TEST(LayoutFile, GridBlockIsOptionalAndReadByVersion) {
    Writer base;
    PlainComponent(base, 0);
    base.u16(0); // no attached object
    ModelTail(base);
    // Each case is a tail put after the same complete model. Version 1 is followed by 4 + 2 + 2 =
    // 8 bytes that are passed over, so its 9 must not reach the grid. In version 2 each spacing is
    // a float and a 16-bit unit, and unit 5 reads as centimetres and 8 as points.
    struct Case {
        const char* what;
        Bytes tail;
        ODGridSpacing expected;
    } cases[] = {
        {"file ends after the background reference", {}, ODGridSpacing{}},
        {"version 1 skips 8 bytes", Writer().i32(1).f32(9).i16(1).i16(1).b, ODGridSpacing{}},
        {"version 2 vertical then horizontal", Writer().i32(2).f32(1.5f).i16(5).f32(3.0f).i16(8).b,
         ODGridSpacing{1.5f, ODUnit::Centimetres, 3.0f, ODUnit::Points}},
        {"another version keeps the grid", Writer().i32(9).b, ODGridSpacing{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = base.b;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        CODModel model;
        // Starts at the default spacing, which is why the cases that leave the grid alone expect
        // the default.
        ODGridSpacing grid;
        Load(file, model, grid);
        EXPECT_EQ(grid, c.expected);
        EXPECT_EQ(model.GetExtent(), (ODPoint{2100, 2794}));
        EXPECT_EQ(model.PageSettings().paperSize, (ODPoint{21000, 29700}));
    }
}

TEST(LayoutFile, OlderRecordsConvertToProperties) {
    Writer w;
    // The root announces three children, which follow in order: the component, the label and the
    // ellipse. Its own attached object reference can only come after the last of them.
    PlainComponent(w, 0, 3);
    // A component record of schema 1: type and name strings, the bounds, no transform and a
    // switch, then its lists.
    w.newClass("CODComponent", 1)
        .i32(1)
        .i32(5)
        .str("Box")
        .str("Frame")
        .rect(1, 2, 3, 4)
        .u16(0)
        .i32(1)
        .i32(0)
        .i32(0)
        .u16(0);
    // A label of schema 1 with its switch, over a text and point record.
    w.newClass("CODLabelComponent", 1).i32(1).i32(1).i32(1).str("Hi").i32(1).i32(0);
    // The component part closes the label's record: the derived class's fields come first, then
    // text and points, and the common part with its null attached object last.
    PlainComponent(w, 6).u16(0);
    // An ellipse of schema 1, whose bounds follow its points.
    w.newClass("CODEllipseComponent", 1).i32(1).i32(1).i32(2).i32(10).i32(20).i32(110).i32(70);
    // The stored bounds are all zero, while the ellipse's two points are (10, 20) and (110, 70).
    // The expected bounds 10, 20, 110, 70 can therefore only come from the points.
    w.i32(2).i32(7).rect(0, 0, 0, 0).u16(0).i32(0).i32(0).u16(0);
    // Ends the root component that was opened before its three children; the model's own tail
    // starts after it.
    w.u16(0);
    // A model of schema 2: an int32 after the page settings.
    w.i32(2)
        .i32(2)
        .i32(0)
        .i16(0)
        .i16(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .rect(0, 0, 0, 0)
        .rect(0, 0, 0, 0)
        .u32(77)
        .u16(0);

    CODModel model;
    ODGridSpacing grid;
    Load(w.b, model, grid);
    auto* old = model.GetChild(0);
    EXPECT_EQ(old->GetType(), "Box");
    EXPECT_EQ(old->GetName(), "Frame");
    bool flag = false;
    EXPECT_TRUE(old->GetBool(ODProp::ComponentSwitch, flag));
    EXPECT_TRUE(flag);
    // The switch stored in the old label record must turn up as a property, like the type and name
    // strings of the old component.
    EXPECT_EQ(model.GetChild(1)->GetPropertyAs<CODBoolProperty>(ODProp::LabelSwitch)->Get(), true);
    EXPECT_EQ(model.GetChild(2)->GetBounds(), (ODRect{10, 20, 110, 70}));
    // The extra int32 has no place in the page settings, so reading keeps its 77 as a property of
    // the model.
    EXPECT_EQ(model.GetPropertyAs<CODDWordProperty>(ODProp::ModelValue)->GetValue(), 77u);

    // Written back in today's schemas: the component record now starts with schema 2 and
    // carries its strings as properties.
    const Bytes again = Save(model, grid);
    const std::string name = "CODComponent";
    auto at = std::search(again.begin(), again.end(), name.begin(), name.end());
    ASSERT_NE(at, again.end());
    // The record starts directly after the class name, so its first four bytes are the schema
    // number, 02 00 00 00.
    EXPECT_EQ(Bytes(at + static_cast<long>(name.size()), at + static_cast<long>(name.size()) + 4),
              Writer().i32(2).b);
    CODModel reread;
    Load(again, reread, grid);
    EXPECT_EQ(reread.GetChild(0)->GetName(), "Frame");
    // After the conversion the form is stable: reading the new file and writing it again changes
    // nothing.
    EXPECT_EQ(Save(reread, grid), again);
}

TEST(LayoutFile, LongPrinterModeKeepsItsFirst148BytesAndTheDriverPart) {
    using namespace platform::gdi;
    DEVMODE mode;
    mode.dmDeviceName = "Plotter";
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmPaperSize = DMPAPER_A3;
    mode.dmYResolution = 300;
    mode.driverExtra = {0xDE, 0xAD, 0xBE, 0xEF};
    const Bytes block = EncodeDevMode(mode);
    // 156 bytes of fixed part plus 4 of driver data. Reading cuts the fixed part to 148, so the
    // last 8 bytes before the driver data go and 152 remain.
    ASSERT_EQ(block.size(), 156u + 4u);

    Writer w;
    PlainComponent(w, 0).u16(0);
    // The int16 pair 156 and 4 gives the lengths of the two parts of the block that follows; the
    // reader needs both to find where the driver data starts.
    w.i32(3)
        .i32(2)
        .i32(0)
        .i16(156)
        .i16(4)
        .bytes(block)
        .i32(0)
        .i32(0)
        .i32(0)
        .rect(0, 0, 0, 0)
        .rect(0, 0, 0, 0)
        .u16(0);
    CODModel model;
    ODGridSpacing grid;
    Load(w.b, model, grid);
    const Bytes& kept = model.PageSettings().GetPrinterMode();
    ASSERT_EQ(kept.size(), 148u + 4u);
    // Bytes 36 to 39 are left out of the comparison. They hold the mode's own size and driver
    // length fields, and the size has to change from 156 to 148 along with the cut.
    EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + 36, block.begin()));
    EXPECT_TRUE(std::equal(kept.begin() + 40, kept.begin() + 148, block.begin() + 40));
    // The driver data must move up to offset 148, directly behind the shortened part, or a parser
    // that trusts the size field would read it from the wrong place.
    EXPECT_EQ(Bytes(kept.begin() + 148, kept.end()), mode.driverExtra);

    DEVMODE parsed;
    std::string error;
    ASSERT_TRUE(ParseDevMode(kept.data(), kept.size(), parsed, &error)) << error;
    EXPECT_EQ(parsed.dmSize, 148);
    EXPECT_EQ(parsed.dmDeviceName, "Plotter");
    EXPECT_EQ(parsed.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(parsed.dmPaperSize, DMPAPER_A3);
    EXPECT_EQ(parsed.dmYResolution, 300);
    EXPECT_EQ(parsed.driverExtra, mode.driverExtra);
}

TEST(LayoutFile, DamagedFilesEndWithTheArchiveErrorAndLeaveNoModel) {
    CODModel model;
    BuildEveryClass(model);
    const Bytes good = Save(model, ODGridSpacing{});
    // Overwrites in place without moving what follows, so the new text must be as long as the old
    // one. The damage is then the name itself, not a shifted file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        Bytes b = good;
        auto it = std::search(b.begin(), b.end(), from.begin(), from.end());
        EXPECT_NE(it, b.end());
        std::copy(to.begin(), to.end(), it);
        return b;
    };
    // The only child is a back-reference to entry 5, while the archive has not read a single
    // object yet.
    Writer backRef;
    PlainComponent(backRef, 0, 1).u16(0x0005);
    // The transform's class is known, but the tag gives it schema 1, which the reader does not
    // accept.
    Writer transformSchema;
    transformSchema.i32(2).i32(0).rect(0, 0, 0, 0).newClass("CODTransform", 1);
    Writer shortGrid; // a grid block of version 1 must hold its 8 bytes
    PlainComponent(shortGrid, 0).u16(0);
    // After the version number only 4 of the 8 bytes are there, so skipping them runs past the end
    // of the file.
    ModelTail(shortGrid).i32(1).i32(0);
    Writer negativeCount;
    // The count of -1 stands where the number of properties belongs and must be refused before it
    // is used as a size.
    negativeCount.i32(2).i32(0).rect(0, 0, 0, 0).u16(0).i32(-1);
    Writer ownChild; // a component listed among its own children: a reference cycle
    PlainComponent(ownChild, 0, 1).newClass("CODComponent", 2);
    // The archive numbers classes and objects as it meets them: the class becomes 1 and the child
    // 2. Reference 2 therefore points to the component that is still being read.
    PlainComponent(ownChild, 1, 1).u16(0x0002);
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"truncated inside a record",
         Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         "Unexpected end of file while reading test.layout."},
        {"unknown class name", replaced("CODRectComponent", "CODRectComponenX"),
         "test.layout contained an unexpected object."},
        {"back-reference out of range", backRef.b, "test.layout has a bad format."},
        {"transform of another schema", transformSchema.b,
         "test.layout contains an incorrect schema."},
        {"negative property count", negativeCount.b, "test.layout has a bad format."},
        {"a component that is its own child", ownChild.b, "test.layout has a bad format."},
        {"grid block of version 1 cut short", shortGrid.b,
         "Unexpected end of file while reading test.layout."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CODModel target;
        target.AppendChild(MakeOD<CODRectComponent>()); // what a failed load must not keep either
        // The message is compared in full, which separates the kinds of failure: a short file, an
        // unknown class, a wrong schema and a bad format.
        EXPECT_EQ(LoadError(c.file, target), c.message);
        EXPECT_EQ(target.GetChildCount(), 0u);
        EXPECT_EQ(target.ComponentCount(), 0u);
    }
}

TEST(LayoutFile, NestingDeeperThanTheArchiveLimitIsABadFormatAndRefusedAtOnce) {
    const int limit = static_cast<int>(CArchive::kMaxReadDepth);
    // The first two depths stand on either side of the limit. The two large ones show that reading
    // stops at the limit and does not go down through the whole file, which could exhaust the
    // stack.
    for (const int depth : {limit, limit + 1, 100000, 1000000}) {
        SCOPED_TRACE(depth);
        const Bytes file = suite::test::NestedLayout(depth);
        CODModel target;
        // Taken after the file is built, so the time covers only the load and not the making of a
        // very deep layout.
        const auto start = std::chrono::steady_clock::now();
        const std::string error = LoadError(file, target);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (depth <= limit) {
            EXPECT_EQ(error, "");
            const CODComponent* c = &target;
            int levels = 0;
            // Follows the first child down to the innermost component; the count of steps must
            // equal the depth, so no level was lost or added.
            while (c->GetChildCount() > 0)
                c = c->GetChild(0), ++levels;
            EXPECT_EQ(levels, depth);
        } else {
            EXPECT_EQ(error, "test.layout has a bad format.");
            EXPECT_EQ(target.GetChildCount(), 0u);
            EXPECT_LT(seconds, 1.0);
        }
    }
}

TEST(LayoutFile, EveryCutOfAFileFailsExceptAtTheEndOfTheModel) {
    CODModel model;
    BuildEveryClass(model);
    // The loop loads the file once for each possible length, so the work grows with the square of
    // its size. The two texts of over 65000 characters are therefore shortened before saving.
    static_cast<CODTextComponent*>(model.GetChild(2))->text = "short"; // keeps the loop quick
    static_cast<CODLabelComponent*>(
        static_cast<CODSymbolComponent*>(model.GetChild(8))->labels[0].get())
        ->text = "l";
    const Bytes file = Save(model, ODGridSpacing{});
    // 4 bytes of version and two spacings of 4 + 2 bytes make 16. A file cut exactly here is a
    // whole model without a grid block, which is allowed.
    const size_t modelEnd = file.size() - 16; // the grid block: version and two spacings
    for (size_t n = 0; n < file.size(); ++n) {
        CODModel target;
        const std::string error =
            LoadError(Bytes(file.begin(), file.begin() + static_cast<long>(n)), target);
        if (n == modelEnd) {
            EXPECT_EQ(error, "") << "cut at " << n;
            EXPECT_EQ(target.GetChildCount(), model.GetChildCount());
        } else {
            // Any other length ends inside the model or inside the grid block, and both must fail
            // and leave the target empty, even when the model itself had been read completely.
            EXPECT_NE(error, "") << "cut at " << n;
            EXPECT_EQ(target.GetChildCount(), 0u) << "cut at " << n;
        }
    }
}

TEST(DiagramModel, IdentifiersAndChangesFollowTheTree) {
    CODModel model;
    EXPECT_FALSE(model.IsModified());
    auto a = MakeOD<CODRectComponent>();
    auto b = MakeOD<CODTextComponent>();
    auto group = MakeGroup({a, b});
    model.AppendChild(group);
    EXPECT_TRUE(model.IsModified());
    // The group counts as well as the two shapes in it, so appending one child adds three
    // components.
    EXPECT_EQ(model.ComponentCount(), 3u);
    EXPECT_NE(a->GetComponentId(), b->GetComponentId());
    EXPECT_EQ(model.FindComponent(b->GetComponentId()), b.get());
    EXPECT_EQ(b->GetModel(), &model);

    // Cleared so that the next check shows a change deep in the tree, on a shape inside the group,
    // reaching the model.
    model.SetModified(false);
    b->SetString(ODProp::Name, "caption");
    EXPECT_TRUE(model.IsModified());
    // The returned reference keeps the group alive after it leaves the model. The shape inside it
    // must lose its model too, although only the group was removed.
    auto removed = model.RemoveChild(size_t{0});
    EXPECT_EQ(model.ComponentCount(), 0u);
    EXPECT_EQ(b->GetModel(), nullptr);
    EXPECT_EQ(removed.get(), group.get());
}

TEST(DiagramModel, PropertyCacheSharesEqualValues) {
    CODPropertyCache cache;
    auto f1 = MakeOD<CODFontProperties>();
    auto f2 = MakeOD<CODFontProperties>();
    auto f3 = MakeOD<CODFontProperties>();
    f3->faceName = "Arial";
    // The first object with a given value is stored and returned itself. A later equal one is
    // answered with the stored object, so the second font yields the first, and the cache ends
    // with two entries for three fonts.
    EXPECT_EQ(cache.Share(f1).get(), f1.get());
    EXPECT_EQ(cache.Share(f2).get(), f1.get());
    EXPECT_EQ(cache.Share(f3).get(), f3.get());
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(CreateDefaultProperty(ODProp::VertAlignment)->GetRuntimeClass(),
              RUNTIME_CLASS(CODIntProperty));
    EXPECT_EQ(
        static_cast<CODIntProperty&>(*CreateDefaultProperty(ODProp::VertAlignment)).GetValue(), 4);
    // An identifier without a default gives an empty reference, so callers have to test the result
    // before using it.
    EXPECT_FALSE(CreateDefaultProperty(12345));
}

TEST(DiagramSymbols, ResourcesMakeTheFrameworkSymbols) {
    const std::vector<uint32_t> ids{133, 134, 135, 137, 142, 143, 146, 147, 148, 149};
    EXPECT_EQ(SymbolResourceIds(), ids);
    // The lambda is passed to itself as a parameter because it cannot name itself inside its own
    // body. It walks the tree parent first, collects each text it meets and checks that text's
    // font on the way.
    auto texts = [](const CODComponent& c, auto&& self, std::vector<std::string>& out) -> void {
        if (c.IsKindOf(RUNTIME_CLASS(CODTextComponent))) {
            out.push_back(static_cast<const CODTextComponent&>(c).text);
            EXPECT_EQ(c.GetPropertyAs<CODFontProperties>(ODProp::Font)->faceName, "Arial");
        }
        for (const auto& child : c.Children())
            self(*child, self, out);
    };
    // A symbol, and a group in it, covers its shapes: a component made of one group is
    // as large as the shapes it shows.
    struct Case {
        uint32_t id;
        std::vector<std::string> texts;
        bool group;
        ODRect bounds;
    } cases[] = {
        {133, {"Graphik"}, true, {0, 0, 600, 400}},  {134, {"Table"}, true, {0, 0, 800, 400}},
        {135, {"Single"}, false, {0, 0, 600, 80}},   {137, {"Multiline"}, false, {0, 0, 600, 300}},
        {142, {"Iterator"}, true, {0, 0, 800, 600}}, {143, {"Page #"}, false, {0, 0, 400, 80}},
        {146, {}, false, {0, 0, 1900, 200}},         {147, {}, false, {0, 0, 1900, 0}},
        {148, {"Time"}, false, {0, 0, 400, 80}},     {149, {"Date"}, false, {0, 0, 400, 80}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CODSymbolComponent symbol;
        ASSERT_TRUE(symbol.Create(c.id));
        std::vector<std::string> found;
        texts(symbol, texts, found);
        EXPECT_EQ(found, c.texts);
        // Tells the two kinds of symbol apart: the group cases wrap several shapes in one child,
        // the others have the shape itself as first child.
        EXPECT_EQ(symbol.GetChild(0)->IsGroup(), c.group);
        EXPECT_EQ(symbol.GetBounds(), c.bounds);
        // The symbol and its first child must have equal bounds, since the symbol is exactly as
        // large as what it shows. For 147 that is a height of 0, so flat bounds are valid.
        EXPECT_EQ(symbol.GetChild(0)->GetBounds(), c.bounds);
        EXPECT_TRUE(symbol.centerPort);
        EXPECT_NE(symbol.GetProperty(ODProp::Fill), nullptr);
        EXPECT_NE(symbol.GetProperty(ODProp::Edit), nullptr);
    }
    CODSymbolComponent graphic;
    ASSERT_TRUE(graphic.Create(133));
    ASSERT_EQ(graphic.GetChild(0)->GetChildCount(), 2u);
    EXPECT_TRUE(graphic.GetChild(0)->GetChild(0)->IsKindOf(RUNTIME_CLASS(CODRectComponent)));

    // Each creation owns its shapes; an unknown id changes nothing.
    CODSymbolComponent other;
    ASSERT_TRUE(other.Create(133));
    // Changing one symbol must not reach another made from the same resource, so the two first
    // children have to be different objects.
    EXPECT_NE(other.GetChild(0), graphic.GetChild(0));
    // 136 is not among the listed identifiers. The refused call must leave the symbol made before
    // with its one child, neither emptied nor doubled.
    EXPECT_FALSE(graphic.Create(136));
    EXPECT_EQ(graphic.GetChildCount(), 1u);
    CODSymbolComponent number;
    ASSERT_TRUE(number.Create(143));
    EXPECT_EQ(number.GetChild(0)->GetName(), "PageNumber");
}

namespace {
// Moves points and bounds separately, because a component stores both and shifting one does not
// carry the other along. Groups have no points, so for them only the bounds and the children move.
void OffsetComponentForTest(CODComponent& c, int dx, int dy) {
    if (auto* shape = dynamic_cast<CODPointComponent*>(&c))
        for (ODPoint& p : shape->points)
            p = {p.x + dx, p.y + dy};
    for (const auto& child : c.Children())
        OffsetComponentForTest(*child, dx, dy);
    const ODRect b = c.GetBounds();
    c.SetBounds({b.left + dx, b.top + dy, b.right + dx, b.bottom + dy});
}
} // namespace

TEST(LayoutFile, ComponentsSavedWithoutBoundsCoverTheirChildrenWhenRead) {
    // A symbol of one group, both saved with empty bounds at the place they were dropped
    // (as the designer once wrote them), and an empty group that keeps its point.
    CODModel model;
    auto symbol = MakeOD<CODSymbolComponent>();
    ASSERT_TRUE(symbol->Create(133));
    // The symbol's shapes cover 0, 0, 600, 400, so after the shift they cover 1140, 82, 1740, 482.
    // These are the bounds that reading has to find again.
    OffsetComponentForTest(*symbol, 1140, 82);
    // Only the stored bounds of the symbol and its group are emptied. The shapes below keep their
    // places, and the right size can be worked out from them.
    symbol->SetBounds({1140, 82, 1140, 82});
    symbol->GetChild(0)->SetBounds({0, 0, 0, 0});
    model.AppendChild(symbol);
    auto empty = MakeOD<CODComponent>();
    empty->SetBounds({5, 5, 5, 5});
    model.AppendChild(empty);
    const Bytes saved = Save(model, ODGridSpacing{});

    CODModel read;
    ODGridSpacing grid;
    Load(saved, read, grid);
    ASSERT_EQ(read.GetChildCount(), 2u);
    EXPECT_EQ(read.GetChild(0)->GetBounds(), (ODRect{1140, 82, 1740, 482}));
    EXPECT_EQ(read.GetChild(0)->GetChild(0)->GetBounds(), (ODRect{1140, 82, 1740, 482}));
    // With no children there is nothing to take bounds from, so the stored point must stay and not
    // become 0, 0, 0, 0.
    EXPECT_EQ(read.GetChild(1)->GetBounds(), (ODRect{5, 5, 5, 5}));
    // Written back sound: the next read finds the bounds in the file itself.
    const Bytes again = Save(read, ODGridSpacing{});
    // The files must differ, since the second one holds the corrected bounds. Saving after a
    // further read then gives the same bytes, so the correction is made once and does not grow.
    EXPECT_NE(again, saved);
    CODModel third;
    Load(again, third, grid);
    EXPECT_EQ(Save(third, ODGridSpacing{}), again);
}

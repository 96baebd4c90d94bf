// Layout file: writing and reading a layout of 5,000 components (rectangles and texts
// sharing one line and one font object) through the object archive, against a plain loop
// that writes the same bytes field by field into a buffer and a CFile, and reads them back
// into plain records. The reference's bytes are checked equal to the archive's first.
#include "bench/ReferenceRatio.h"

#include "platform/diagram/ODModel.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform::diagram;
using platform::framework::CArchive;
using platform::framework::CMemFile;

namespace {

constexpr int kComponents = 5000;

void Build(CODModel& model) {
    model.SetExtent(2100, 2794);
    auto font = MakeOD<CODFontProperties>();
    font->faceName = "Arial";
    auto line = MakeOD<CODLineProperties>();
    for (int i = 0; i < kComponents; ++i) {
        const int32_t x = (i % 50) * 40, y = (i / 50) * 25;
        if (i % 2) {
            auto text = MakeOD<CODTextComponent>();
            text->text = "Component " + std::to_string(i);
            text->points = {{x, y}, {x + 38, y + 20}};
            text->SetBounds({x, y, x + 38, y + 20});
            text->SetProperty(font);
            model.AppendChild(text);
        } else {
            auto rect = MakeOD<CODRectComponent>();
            rect->points = {{x, y}, {x + 38, y}, {x + 38, y + 20}, {x, y + 20}};
            rect->SetBounds({x, y, x + 38, y + 20});
            rect->SetProperty(line);
            model.AppendChild(rect);
        }
    }
}

// The reference writer: the same records, field by field, with the archive's tag rules
// kept in two small maps.
struct PlainWriter {
    std::vector<uint8_t> b;
    std::map<std::string, uint32_t> classes;
    std::map<const void*, uint32_t> objects;
    uint32_t next = 1;

    void i32(int32_t v) { raw(&v, 4); }
    void u16(uint16_t v) { raw(&v, 2); }
    void raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void str(const std::string& s) {
        b.push_back(static_cast<uint8_t>(s.size()));
        raw(s.data(), s.size());
    }
    // True when the object's record must follow.
    bool tag(const void* object, const std::string& cls, uint16_t schema) {
        if (auto it = objects.find(object); it != objects.end()) {
            u16(static_cast<uint16_t>(it->second));
            return false;
        }
        if (auto it = classes.find(cls); it != classes.end()) {
            u16(static_cast<uint16_t>(0x8000 | it->second));
        } else {
            u16(0xFFFF);
            u16(schema);
            u16(static_cast<uint16_t>(cls.size()));
            raw(cls.data(), cls.size());
            classes[cls] = next++;
        }
        objects[object] = next++;
        return true;
    }
    void rect(const ODRect& r) { i32(r.left), i32(r.top), i32(r.right), i32(r.bottom); }
};

void PlainComponentTail(PlainWriter& w, const CODComponent& c) {
    w.i32(2), w.i32(c.GetComponentId()), w.rect(c.GetBounds()), w.u16(0);
    w.i32(1);
    const CODProperty* p = c.Properties()[0].get();
    if (auto* font = dynamic_cast<const CODFontProperties*>(p)) {
        if (w.tag(font, "CODFontProperties", 2)) {
            w.i32(1), w.i32(font->GetId()), w.i32(2), w.str(font->faceName), w.i32(font->pointSize);
            w.i32(static_cast<int32_t>(font->color)), w.i32(font->height), w.i32(font->weight);
            w.i32(font->italic), w.i32(font->underline), w.i32(font->strikeout);
        }
    } else {
        auto* line = static_cast<const CODLineProperties*>(p);
        if (w.tag(line, "CODLineProperties", 2)) {
            w.i32(1), w.i32(line->GetId()), w.i32(2), w.i32(static_cast<int32_t>(line->color));
            w.i32(line->transparent), w.i32(line->width), w.i32(line->widthLogical),
                w.i32(line->penStyle);
        }
    }
    w.i32(0), w.u16(0);
}

std::vector<uint8_t> PlainWrite(const CODModel& model) {
    PlainWriter w;
    w.b.reserve(1 << 20);
    w.i32(2), w.i32(model.GetComponentId()), w.rect(model.GetBounds()), w.u16(0), w.i32(0);
    w.i32(static_cast<int32_t>(model.GetChildCount()));
    for (const auto& child : model.Children()) {
        const auto* point = static_cast<const CODPointComponent*>(child.get());
        const auto* text = dynamic_cast<const CODTextComponent*>(point);
        if (w.tag(point, text ? "CODTextComponent" : "CODRectComponent", 1)) {
            w.i32(1);
            if (text)
                w.str(text->text);
            w.i32(1), w.i32(static_cast<int32_t>(point->points.size()));
            for (const auto& p : point->points)
                w.i32(p.x), w.i32(p.y);
            PlainComponentTail(w, *point);
        }
    }
    w.u16(0);
    const CODPageSettings& page = model.PageSettings();
    w.i32(3), w.i32(2), w.i32(0), w.u16(0), w.u16(0), w.i32(page.flags), w.i32(page.paperSize.x),
        w.i32(page.paperSize.y);
    w.rect(page.minMargins), w.rect(page.margins), w.u16(0);
    const ODGridSpacing grid;
    w.i32(2), w.raw(&grid.verticalValue, 4), w.u16(static_cast<uint16_t>(grid.verticalUnit));
    w.raw(&grid.horizontalValue, 4), w.u16(static_cast<uint16_t>(grid.horizontalUnit));
    CMemFile file;
    file.Write(w.b.data(), static_cast<uint32_t>(w.b.size()));
    return file.Bytes();
}

// The reference reader: the same bytes into plain records.
struct PlainShape {
    int32_t id;
    ODRect bounds;
    std::vector<ODPoint> points;
    std::string text;
    int32_t property;
};

struct PlainReader {
    const uint8_t* p;
    const uint8_t* end;
    std::vector<int> kinds{
        0}; // per index: 0 none, 1 class text, 2 class rect, 3 class property, 4 object
    template <class T> T get() {
        if (end - p < static_cast<long>(sizeof(T)))
            throw std::runtime_error("short");
        T v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
    std::string str() {
        const uint8_t n = get<uint8_t>();
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
    ODRect rect() { return {get<int32_t>(), get<int32_t>(), get<int32_t>(), get<int32_t>()}; }
    // The class of the record that follows, or -1 for a back-reference.
    int tag() {
        const uint16_t t = get<uint16_t>();
        if (t == 0xFFFF) {
            get<uint16_t>();
            const uint16_t n = get<uint16_t>();
            const std::string name(reinterpret_cast<const char*>(p), n);
            p += n;
            const int kind = name == "CODTextComponent" ? 1 : name == "CODRectComponent" ? 2 : 3;
            kinds.push_back(kind);
            kinds.push_back(4);
            return kind;
        }
        if (t & 0x8000) {
            kinds.push_back(4);
            return kinds.at(t & 0x7FFF);
        }
        return -1;
    }
};

size_t PlainRead(const std::vector<uint8_t>& file) {
    // Through a CFile as the archive reads, then field by field from the bytes read.
    CMemFile in(file);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.GetLength()));
    in.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PlainReader r{bytes.data(), bytes.data() + bytes.size()};
    std::vector<PlainShape> shapes;
    r.get<int32_t>(), r.get<int32_t>(), r.rect(), r.get<uint16_t>(), r.get<int32_t>();
    const int32_t count = r.get<int32_t>();
    shapes.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        PlainShape s{};
        const int kind = r.tag();
        r.get<int32_t>();
        if (kind == 1)
            s.text = r.str();
        r.get<int32_t>();
        const int32_t n = r.get<int32_t>();
        for (int32_t k = 0; k < n; ++k)
            s.points.push_back({r.get<int32_t>(), r.get<int32_t>()});
        r.get<int32_t>();
        s.id = r.get<int32_t>();
        s.bounds = r.rect();
        r.get<uint16_t>(), r.get<int32_t>();
        if (r.tag() == 3) {
            r.get<int32_t>(), s.property = r.get<int32_t>(), r.get<int32_t>();
            if (s.property == ODProp::Font) {
                r.str();
                for (int k = 0; k < 7; ++k)
                    r.get<int32_t>();
            } else {
                for (int k = 0; k < 5; ++k)
                    r.get<int32_t>();
            }
        }
        r.get<int32_t>(), r.get<uint16_t>();
        shapes.push_back(std::move(s));
    }
    return shapes.size();
}

std::vector<uint8_t> ArchiveWrite(CODModel& model) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    WriteLayout(ar, model, ODGridSpacing{});
    ar.Close();
    return file.Bytes();
}

size_t ArchiveRead(const std::vector<uint8_t>& bytes) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CODModel model;
    ODGridSpacing grid;
    ReadLayout(ar, model, grid);
    return model.GetChildCount();
}

void BM_WriteLayout(benchmark::State& state) {
    CODModel model;
    Build(model);
    if (ArchiveWrite(model) != PlainWrite(model)) {
        state.SkipWithError("the reference does not write the archive's bytes");
        return;
    }
    suite::bench::RunAgainstReference(
        state, kComponents, [&] { benchmark::DoNotOptimize(ArchiveWrite(model)); },
        [&] { benchmark::DoNotOptimize(PlainWrite(model)); });
}

void BM_ReadLayout(benchmark::State& state) {
    CODModel model;
    Build(model);
    const std::vector<uint8_t> bytes = ArchiveWrite(model);
    if (PlainRead(bytes) != kComponents || ArchiveRead(bytes) != kComponents) {
        state.SkipWithError("the layout does not read back");
        return;
    }
    suite::bench::RunAgainstReference(
        state, kComponents, [&] { benchmark::DoNotOptimize(ArchiveRead(bytes)); },
        [&] { benchmark::DoNotOptimize(PlainRead(bytes)); });
}

} // namespace

BENCHMARK(BM_WriteLayout)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLayout)->UseManualTime()->Unit(benchmark::kMillisecond);

// A component server for the report programs' tests, loaded as an in-process server.
//
// Components (ProgID, kind):
//   ReportTest.Graphic     graphic: a picture of blue frame and red diagonal, settings
//   ReportTest.Table       table: three columns, three rows, column choice, selection, settings
//   ReportTest.MultiLine   multi-line text
//   ReportTest.Single      single text with a selection of parameters
//   ReportTest.Iterator    iterator over three items
// A test may reshape the contents for the engine's pages (ReportTestSet, ReportTestReset):
//   table.rows N        rows (3)          table.columns N    the first N shown columns
//   table.wide N        column 2's cells are N words long, so they wrap
//   table.shortRow R    row R gives one cell only;  table.longRow R  row R gives one extra
//   iterator.count N    elements (3)      multi.lines N      lines of the multi-line text (2)
// Servers (by CLSID; the tests register ProgIDs for some):
//   Nine      nine components, no menu entries
//   Three     three components, two menu entries (codes 71, 72)
//   Twin      one component, ReportTest.Table again
//   BadThird  its third component names a class that is not registered
//   and one server failing at each step: component count, component 1, toolbar bitmap,
//   menu entry count, menu entry 0.
// ProcessMenuCommand answers the entry's code, so a test sees which entry reached it.
// InitPrinting and FinishPrinting are recorded with the shapes of their values.
// GetToolbarBitmap hands out a real strip each time, a coloured square per component
// (ReportTestImageColour); ReportTestLiveBitmaps counts those not deleted yet.
#include "interfaces/ReportComponents.h"
#include "platform/com/Activation.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/EnhMetaFile.h"
#include "reporting/ReportSupport/ContractValues.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace platform::com;
using namespace plugface;
using VEXA::REPORT::MakeIntArray;
using VEXA::REPORT::MakeTextArray;
using VEXA::REPORT::ReadIntArray;
using VEXA::REPORT::ReadTextArray;

namespace {

constexpr HRESULT kRefused = MakeHResult(0x80004005u); // E_FAIL

// The toolbar strips handed out; a deleted one keeps its wrapper with a null handle.
std::vector<std::unique_ptr<platform::gdi::CBitmap>>& Bitmaps() {
    static std::vector<std::unique_ptr<platform::gdi::CBitmap>> bitmaps;
    return bitmaps;
}

// The colour of toolbar image i: apart from one another and from the greys of a face.
uint32_t ImageColour(int i) {
    static constexpr uint32_t kColours[] = {0x0000FF, 0x00A000, 0xFF0000, 0x00A0FF, 0xA000A0,
                                            0xA0A000, 0x004080, 0xFF00FF, 0x80FF80};
    return kColours[static_cast<size_t>(i) % std::size(kColours)];
}

// What the components were sent, in order, with the shapes of the values.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

std::string Describe(const VARIANT& v) {
    std::vector<std::string> texts;
    switch (v.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_BSTR:
        return "bstr:" + BstrToUtf8(v.bstrVal);
    case VT_I4:
        return "i4:" + std::to_string(v.lVal);
    case VT_R8:
        return "r8:" + std::to_string(v.dblVal);
    case VT_BOOL:
        return "bool:" + std::to_string(v.boolVal);
    default:
        break;
    }
    if (v.vt == (VT_ARRAY | VT_UI1))
        return "bytes:" + std::to_string(v.parray ? SafeArrayCount(v.parray) : 0);
    if (ReadTextArray(v, texts)) {
        std::string out = "bstr[";
        for (size_t i = 0; i < texts.size(); ++i)
            out += (i ? "," : "") + texts[i];
        return out + "]";
    }
    if (v.vt == (VT_ARRAY | VT_I4)) {
        std::string out = "i4[";
        const auto numbers = ReadIntArray(v);
        for (size_t i = 0; i < numbers.size(); ++i)
            out += (i ? "," : "") + std::to_string(numbers[i]);
        return out + "]";
    }
    return "vt" + std::to_string(v.vt);
}

// The contents a test asked for; a key never set gives the default.
std::map<std::string, int>& Shape() {
    static std::map<std::string, int> shape;
    return shape;
}

int ShapeOf(const char* key, int fallback) {
    const auto it = Shape().find(key);
    return it == Shape().end() ? fallback : it->second;
}

HRESULT PutString(BSTR* out, const std::string& text) {
    if (!out)
        return E_POINTER;
    *out = SysAllocStringUtf8(text);
    return S_OK;
}

// Typed settings shared by the components that offer them.
class Settings {
public:
    struct Item {
        int32_t id;
        tagRCIPROPTYPE type;
        std::string name;
        Variant value;
    };
    std::vector<Item> items{
        {1, RCI_PROP_TEXT, "Style", Variant("Overlaid|Stacked|List|")},
        {2, RCI_PROP_INT, "Lines", Variant(int32_t{3})},
        {3, RCI_PROP_REAL, "Scale", Variant(1.5)},
        {4, RCI_PROP_BOOL, "Legend", Variant(true)},
    };
    HRESULT Count(int32_t* n) const {
        if (!n)
            return E_POINTER;
        *n = static_cast<int32_t>(items.size());
        return S_OK;
    }
    HRESULT Get(int32_t index, int32_t* id, tagRCIPROPTYPE* type, BSTR* name,
                VARIANT* value) const {
        if (index < 0 || static_cast<size_t>(index) >= items.size())
            return E_INVALIDARG;
        const Item& item = items[static_cast<size_t>(index)];
        *id = item.id;
        *type = item.type;
        PutString(name, item.name);
        VariantInit(value);
        return VariantCopy(value, &item.value);
    }
    HRESULT Set(int32_t id, const VARIANT& value) {
        Log().push_back("PPSetProperty " + std::to_string(id) + " " + Describe(value));
        for (auto& item : items)
            if (item.id == id)
                item.value = Variant(value);
        return S_OK;
    }
};

// The three-text selection of parameters.
class Selection {
public:
    std::vector<std::array<std::string, 3>> offered{{"TD", "Time domain size", "Acquisition"},
                                                    {"SW", "Sweep width", "Acquisition"},
                                                    {"PULPROG", "Pulse program", "Method"}};
    std::vector<std::array<std::string, 3>> chosen;
    char nameOrValue = 0;

    HRESULT Count(int32_t* count) const {
        if (!count)
            return E_POINTER;
        *count = static_cast<int32_t>(offered.size());
        return S_OK;
    }
    HRESULT Item(int32_t index, BSTR* a, BSTR* b, BSTR* c) const {
        if (index < 0 || static_cast<size_t>(index) >= offered.size())
            return E_INVALIDARG;
        const auto& item = offered[static_cast<size_t>(index)];
        PutString(a, item[0]);
        PutString(b, item[1]);
        return PutString(c, item[2]);
    }
    HRESULT Set(const VARIANT& a, const VARIANT& b, const VARIANT& c) {
        Log().push_back("SPSetItems " + Describe(a) + " " + Describe(b) + " " + Describe(c));
        chosen.clear();
        std::vector<std::string> x, y, z;
        if (a.vt == VT_EMPTY)
            return S_OK;
        if (!ReadTextArray(a, x) || !ReadTextArray(b, y) || !ReadTextArray(c, z) ||
            x.size() != y.size() || x.size() != z.size())
            return E_INVALIDARG;
        for (size_t i = 0; i < x.size(); ++i)
            chosen.push_back({x[i], y[i], z[i]});
        return S_OK;
    }
};

class GraphicComponent final : public ComObject<IGraphicComponent, IProperties> {
public:
    HRESULT GCGetGraphic(int32_t width, int32_t height, IPicture** picture) override {
        if (!picture)
            return E_POINTER;
        *picture = nullptr;
        if (width <= 0 || height <= 0)
            return E_INVALIDARG;
        namespace gdi = platform::gdi;
        gdi::CMetaFileDC mf;
        // The frame is the rectangle in 0.01 mm (layout units are 0.1 mm). The drawing is
        // in the reference device's pixels, so it spans the pixels that frame covers: the
        // picture fills its rectangle when played back, neither cut nor magnified.
        const gdi::CRect frame{0, 0, width * 10, height * 10};
        if (!mf.CreateEnhanced(nullptr, {}, &frame, "ReportTest"))
            return E_FAIL;
        const int right = gdi::MulDiv(frame.right, mf.GetDeviceCaps(gdi::HORZRES),
                                      mf.GetDeviceCaps(gdi::HORZSIZE) * 100);
        const int bottom = gdi::MulDiv(frame.bottom, mf.GetDeviceCaps(gdi::VERTRES),
                                       mf.GetDeviceCaps(gdi::VERTSIZE) * 100);
        gdi::CPen blue(gdi::PS_SOLID, 2, gdi::RGB(0, 0, 255));
        mf.SelectObject(&blue);
        mf.SelectStockObject(gdi::NULL_BRUSH);
        mf.Rectangle(0, 0, right, bottom);
        gdi::CPen red(gdi::PS_SOLID, 2, gdi::RGB(255, 0, 0));
        mf.SelectObject(&red);
        mf.MoveTo(0, 0);
        mf.LineTo(right, bottom);
        platform::picture::PICTDESC desc;
        desc.hemf = mf.CloseEnhanced();
        return platform::picture::OleCreatePictureIndirect(&desc, IPicture::kIid, true,
                                                           reinterpret_cast<void**>(picture));
    }
    HRESULT PPGetNumProperties(int32_t* count) override { return settings_.Count(count); }
    HRESULT PPGetProperty(int32_t index, int32_t* id, tagRCIPROPTYPE* type, BSTR* name,
                          VARIANT* value) override {
        return settings_.Get(index, id, type, name, value);
    }
    HRESULT PPSetProperty(int32_t id, VARIANT value) override { return settings_.Set(id, value); }

private:
    Settings settings_;
};

class TableComponent final
    : public ComObject<ITableComponent, ITableProperty, ISelectionProperty, IProperties> {
public:
    HRESULT TCGetTableHeader(VARIANT* titles, VARIANT* alignments) override {
        if (!titles || !alignments)
            return E_POINTER;
        std::vector<std::string> shown;
        for (int32_t id : Shown())
            shown.push_back(Title(id));
        *titles = MakeTextArray(shown);
        // One alignment fewer than titles, and a lower bound of 1: the reader must cope.
        std::vector<int32_t> align{2, 1};
        *alignments = MakeIntArray(align);
        SAFEARRAY* sa = alignments->parray;
        sa->rgsabound[0].lLbound = 1;
        return S_OK;
    }
    HRESULT TCGetNumRows(int32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = ShapeOf("table.rows", 3);
        return S_OK;
    }
    HRESULT TCGetRow(int32_t row, VARIANT* texts, VARIANT* textColours,
                     VARIANT* backColours) override {
        if (!texts || !textColours || !backColours)
            return E_POINTER;
        if (row < 0 || row >= ShapeOf("table.rows", 3))
            return E_INVALIDARG;
        std::vector<std::string> cells;
        for (int32_t id : Shown())
            cells.push_back(Title(id) + " " + std::to_string(row + 1));
        if (const int words = ShapeOf("table.wide", 0); words > 0 && cells.size() > 1) {
            for (int w = 0; w < words; ++w)
                cells[1] += " wide";
        }
        if (row == ShapeOf("table.shortRow", -1))
            cells.resize(std::min<size_t>(cells.size(), 1));
        if (row == ShapeOf("table.longRow", -1))
            cells.push_back("Extra " + std::to_string(row + 1));
        *texts = MakeTextArray(cells);
        *textColours = MakeIntArray({static_cast<int32_t>(0x0000FF)});
        *backColours = MakeIntArray({});
        return S_OK;
    }
    HRESULT TPGetNumColumns(int32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 4;
        return S_OK;
    }
    HRESULT TPGetColumnHeader(int32_t index, int32_t* columnId, BSTR* title) override {
        if (index < 0 || index >= 4 || !columnId)
            return E_INVALIDARG;
        *columnId = 10 + index;
        return PutString(title, Title(10 + index));
    }
    HRESULT TPSetColumnHeader(VARIANT columnIds) override {
        Log().push_back("TPSetColumnHeader " + Describe(columnIds));
        columns_ = columnIds.vt == VT_EMPTY ? std::vector<int32_t>{} : ReadIntArray(columnIds);
        return S_OK;
    }
    HRESULT TPGetTablePropertyName(BSTR* name) override { return PutString(name, "Columns"); }
    HRESULT SPGetNumItems(int32_t* count) override { return selection_.Count(count); }
    HRESULT SPGetItem(int32_t index, BSTR* a, BSTR* b, BSTR* c) override {
        return selection_.Item(index, a, b, c);
    }
    HRESULT SPSetItems(VARIANT a, VARIANT b, VARIANT c) override { return selection_.Set(a, b, c); }
    HRESULT SPAllowMultiSelection(char* allow) override { return *allow = 1, S_OK; }
    HRESULT SPGetSelectionPropertyName(BSTR* name) override {
        return PutString(name, "Parameters");
    }
    HRESULT SPShowNameValue(char* show) override { return *show = 1, S_OK; }
    HRESULT SPSetNameValue(char choice) override {
        Log().push_back("SPSetNameValue " + std::to_string(static_cast<int>(choice)));
        return selection_.nameOrValue = choice, S_OK;
    }
    HRESULT PPGetNumProperties(int32_t* count) override { return settings_.Count(count); }
    HRESULT PPGetProperty(int32_t index, int32_t* id, tagRCIPROPTYPE* type, BSTR* name,
                          VARIANT* value) override {
        return settings_.Get(index, id, type, name, value);
    }
    HRESULT PPSetProperty(int32_t id, VARIANT value) override { return settings_.Set(id, value); }

private:
    std::vector<int32_t> Shown() const {
        const int n = ShapeOf("table.columns", -1);
        if (n < 0 || static_cast<size_t>(n) >= columns_.size())
            return columns_;
        return {columns_.begin(), columns_.begin() + n};
    }
    static std::string Title(int32_t id) {
        static const char* const titles[] = {"Mass", "Intensity", "Charge", "Area"};
        return id >= 10 && id < 14 ? titles[id - 10] : "?";
    }
    std::vector<int32_t> columns_{10, 11, 12};
    Selection selection_;
    Settings settings_;
};

class MultiLineComponent final : public ComObject<IMultiLineComponent> {
public:
    HRESULT MLGetText(BSTR* text) override {
        const int lines = ShapeOf("multi.lines", 2);
        if (lines == 2)
            return PutString(text, "First line\nSecond line");
        std::string all;
        for (int i = 1; i <= lines; ++i)
            all += (i > 1 ? "\n" : "") + ("Line " + std::to_string(i));
        return PutString(text, all);
    }
};

class SingleComponent final : public ComObject<ISingleComponent, ISelectionProperty> {
public:
    HRESULT SCGetText(BSTR* text) override { return PutString(text, "Single value"); }
    HRESULT SPGetNumItems(int32_t* count) override { return selection_.Count(count); }
    HRESULT SPGetItem(int32_t index, BSTR* a, BSTR* b, BSTR* c) override {
        return selection_.Item(index, a, b, c);
    }
    HRESULT SPSetItems(VARIANT a, VARIANT b, VARIANT c) override { return selection_.Set(a, b, c); }
    HRESULT SPAllowMultiSelection(char* allow) override { return *allow = 0, S_OK; }
    HRESULT SPGetSelectionPropertyName(BSTR* name) override { return PutString(name, "Parameter"); }
    HRESULT SPShowNameValue(char* show) override { return *show = 1, S_OK; }
    HRESULT SPSetNameValue(char choice) override {
        Log().push_back("SPSetNameValue " + std::to_string(static_cast<int>(choice)));
        return selection_.nameOrValue = choice, S_OK;
    }

private:
    Selection selection_;
};

class IteratorComponent final : public ComObject<IIterator> {
public:
    HRESULT ITFirst(char* positioned) override {
        at_ = 0;
        return *positioned = ShapeOf("iterator.count", 3) > 0 ? 1 : 0, S_OK;
    }
    HRESULT ITNext(char* positioned) override {
        ++at_;
        return *positioned = at_ < ShapeOf("iterator.count", 3) ? 1 : 0, S_OK;
    }

private:
    int at_ = -1;
};

// Where a server fails while it is being loaded.
enum class Fail { None, Count, Component, Toolbar, MenuCount, MenuEntry };

struct Offer {
    tagRCICOMPOTYPE type;
    std::string progId;
    std::string name;
};

struct Scenario {
    std::vector<Offer> components;
    std::vector<std::pair<uint32_t, std::string>> menu;
    Fail fail = Fail::None;
};

class ComponentServer final : public ComObject<IComponentDll> {
public:
    explicit ComponentServer(const Scenario& s) : s_(s) {}
    HRESULT GetNumComponents(int32_t* count) override {
        if (s_.fail == Fail::Count)
            return kRefused;
        *count = static_cast<int32_t>(s_.components.size());
        return S_OK;
    }
    HRESULT GetComponent(int32_t index, tagRCICOMPOTYPE* type, BSTR* progId, BSTR* name) override {
        if (s_.fail == Fail::Component && index == 1)
            return kRefused;
        if (index < 0 || static_cast<size_t>(index) >= s_.components.size())
            return E_INVALIDARG;
        const Offer& o = s_.components[static_cast<size_t>(index)];
        *type = o.type;
        PutString(progId, o.progId);
        return PutString(name, o.name);
    }
    HRESULT GetToolbarBitmap(uintptr_t* bitmap) override {
        if (s_.fail == Fail::Toolbar)
            return kRefused;
        // A real strip, 16 x 15 per component, which the caller owns and deletes: each
        // image a square of its own colour (ReportTestImageColour) on the light grey face.
        auto strip = std::make_unique<platform::gdi::CBitmap>();
        const int count = static_cast<int>(s_.components.size());
        if (!strip->CreateBitmap(16 * count, 15))
            return kRefused;
        platform::gdi::CDC dc;
        if (!dc.CreateCompatibleDC(nullptr))
            return kRefused;
        platform::gdi::CBitmap* old = dc.SelectObject(strip.get());
        dc.FillSolidRect(0, 0, 16 * count, 15, platform::gdi::RGB(192, 192, 192));
        for (int i = 0; i < count; ++i)
            dc.FillSolidRect(16 * i + 3, 3, 10, 9, ImageColour(i));
        dc.SelectObject(old);
        *bitmap = reinterpret_cast<uintptr_t>(strip->GetSafeHandle());
        Bitmaps().push_back(std::move(strip));
        return S_OK;
    }
    HRESULT InitPrinting(VARIANT appData, VARIANT devNames, VARIANT devMode) override {
        Log().push_back("InitPrinting " + Describe(appData) + " " + Describe(devNames) + " " +
                        Describe(devMode));
        return S_OK;
    }
    HRESULT FinishPrinting() override {
        Log().push_back("FinishPrinting");
        return S_OK;
    }
    HRESULT GetNumMenuEntries(int32_t* count) override {
        if (s_.fail == Fail::MenuCount)
            return kRefused;
        *count = static_cast<int32_t>(s_.menu.size());
        return S_OK;
    }
    HRESULT GetMenuEntry(int32_t index, uint32_t* id, BSTR* text) override {
        if (s_.fail == Fail::MenuEntry)
            return kRefused;
        if (index < 0 || static_cast<size_t>(index) >= s_.menu.size())
            return E_INVALIDARG;
        *id = s_.menu[static_cast<size_t>(index)].first;
        return PutString(text, s_.menu[static_cast<size_t>(index)].second);
    }
    HRESULT ProcessMenuCommand(uintptr_t, uint32_t id) override { return static_cast<HRESULT>(id); }

private:
    Scenario s_;
};

const Offer kGraphic{RCI_GRAPHIC, "ReportTest.Graphic", "Spectrum picture"};
const Offer kTable{RCI_TABLE, "ReportTest.Table", "Peak table"};
const Offer kMulti{RCI_MULTILINE, "ReportTest.MultiLine", "Notes"};
const Offer kSingle{RCI_SINGLE, "ReportTest.Single", "Parameter"};
const Offer kIterator{RCI_ITERATOR, "ReportTest.Iterator", "Each spectrum"};

// Class identifiers: components 0x01-0x05, servers from 0x10.
constexpr CLSID Id(int n) {
    CLSID c = MakeGuid("7E57C0DE-0000-4000-8000-000000000000");
    c.Data4[7] = static_cast<uint8_t>(n);
    return c;
}

const std::map<int, Scenario>& Servers() {
    static const std::map<int, Scenario> servers{
        {0x10,
         {{kGraphic, kTable, kMulti, kSingle, kIterator, kGraphic, kTable, kMulti, kSingle}, {}}},
        {0x11,
         {{kTable,
           kSingle,
           {RCI_GRAPHIC, "{7E57C0DE-0000-4000-8000-000000000001}", "Picture by class"}},
          {{71, "Refresh &data"}, {72, "&About the server"}}}},
        {0x12, {{kTable}, {}}},
        {0x13, {{kGraphic, kTable, {RCI_SINGLE, "ReportTest.NotRegistered", "Missing"}}, {}}},
        {0x14, {{kGraphic}, {}, Fail::Count}},
        {0x15, {{kGraphic, kTable}, {}, Fail::Component}},
        {0x16, {{kGraphic}, {}, Fail::Toolbar}},
        {0x17, {{kGraphic}, {{1, "x"}}, Fail::MenuCount}},
        {0x18, {{kGraphic}, {{1, "x"}}, Fail::MenuEntry}},
    };
    return servers;
}

template <class T> HRESULT Factory(REFIID iid, void** object) {
    static ClassFactory<T>* factory = [] {
        auto* f = new ClassFactory<T>();
        f->AddRef();
        return f;
    }();
    return factory->QueryInterface(iid, object);
}

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid == Id(1))
        return Factory<GraphicComponent>(iid, object);
    if (clsid == Id(2))
        return Factory<TableComponent>(iid, object);
    if (clsid == Id(3))
        return Factory<MultiLineComponent>(iid, object);
    if (clsid == Id(4))
        return Factory<SingleComponent>(iid, object);
    if (clsid == Id(5))
        return Factory<IteratorComponent>(iid, object);
    for (const auto& [n, scenario] : Servers()) {
        if (!(clsid == Id(n)))
            continue;
        auto* f = new FunctionClassFactory([&scenario = scenario](REFIID i, void** o) {
            auto server = MakeObject<ComponentServer>(scenario);
            return server->QueryInterface(i, o);
        });
        f->AddRef();
        const HRESULT hr = f->QueryInterface(iid, object);
        f->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return S_FALSE;
}

// The calls the components recorded, one a line; and emptying the record.
extern "C" __attribute__((visibility("default"))) const char* ReportTestLog() {
    static std::string text;
    text.clear();
    for (const auto& line : Log())
        text += line + "\n";
    return text.c_str();
}

extern "C" __attribute__((visibility("default"))) void ReportTestClearLog() {
    Log().clear();
}

// How many of the toolbar strips handed out are not deleted yet.
// The colour (COLORREF) of the square that toolbar image i shows.
extern "C" __attribute__((visibility("default"))) uint32_t ReportTestImageColour(int i) {
    return ImageColour(i);
}

extern "C" __attribute__((visibility("default"))) int ReportTestLiveBitmaps() {
    return static_cast<int>(std::count_if(Bitmaps().begin(), Bitmaps().end(),
                                          [](const auto& b) { return b->GetSafeHandle(); }));
}

// The contents the engine's page tests ask for (see the top of this file).
extern "C" __attribute__((visibility("default"))) void ReportTestSet(const char* key, int value) {
    Shape()[key] = value;
}

extern "C" __attribute__((visibility("default"))) void ReportTestReset() {
    Shape().clear();
}

/*
 * Builds the symbols of a report layout, links the server-backed ones to component objects and
 * fetches their content. A new component goes through its kind's Create and CreateKind, which make
 * the symbol, add a property for each optional interface offered and then ask for the main
 * interface; one read from a layout gets its links through Bind. SendStoredSettings works through
 * the pointers set there, so it has to come after them. The content calls go through m_main. The
 * page components need no object and set up only text properties or a band label.
 */
#include "reporting/ReportSupport/LayoutComponents.h"

#include "platform/com/ComError.h"
#include "reporting/ReportSupport/ComponentProperties.h"
#include "reporting/ReportSupport/ContractValues.h"

namespace VEXA::REPORT {

using namespace platform::com;
using namespace platform::diagram;
using platform::framework::VERSIONABLE_SCHEMA;

// None of these classes overrides Serialize, so m_main is not written: a component just read has
// no main interface until Bind succeeds.
IMPLEMENT_OD_SERIAL(CDLLComponent, CODSymbolComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CGraphicComponent, CDLLComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CTableComponent, CDLLComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CMultiLineComponent, CDLLComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CSingleComponent, CDLLComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CIteratorComponent, CDLLComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CPNoComponent, CODSymbolComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CPageHeaderComponent, CODSymbolComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CPageFooterComponent, CODSymbolComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CPageBreakComponent, CODSymbolComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CPrintDateComponent, CODSymbolComponent, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CPrintTimeComponent, CODSymbolComponent, VERSIONABLE_SCHEMA | 1)

namespace {

// The interface, or null when the object lacks it (or there is no object); any other
// failure of the question is raised.
template <class I> ComPtr<I> Query(IUnknown* object) {
    ComPtr<I> p;
    if (!object)
        return p;
    const HRESULT hr = object->QueryInterface(IidOf<I>, p.PutVoid());
    if (FAILED(hr) && hr != E_NOINTERFACE)
        throw ComError(hr);
    return p;
}

// Guards the content calls of the graphic, text and iterator kinds: a component that was never
// bound, or whose object lacks the main interface, raises E_POINTER here instead of calling
// through null.
template <class I> I* Need(const ComPtr<I>& p) {
    if (!p)
        throw ComError(E_POINTER);
    return p.Get();
}

// Links one of the three framework properties to the object's interface: a new pointer
// for an existing property (a shared one is first copied, so the other holders keep
// theirs), a new property for an offered interface, removal for a lacking one.
template <class Property, class I> void Link(CDLLComponent& c, int32_t id, const ComPtr<I>& iface) {
    auto* existing = c.GetPropertyAs<Property>(id);
    if (!existing) {
        if (iface)
            c.SetProperty(MakeOD<Property>(iface));
        return;
    }
    if (!iface) {
        c.RemoveProperty(id);
        return;
    }
    // A count of 1 means this component is the only holder, so the pointer can be changed in
    // place. With 2, the other holder would see the new pointer too; the copy keeps the stored
    // choice, gets the new pointer and replaces the shared property in this component alone.
    if (existing->RefCount() > 1) {
        CODRef<Property> own = MakeOD<Property>(*existing);
        own->m_server = iface;
        c.SetProperty(own);
    } else {
        existing->m_server = iface;
    }
}

// A component without the property is passed over. One that has the property is applied even when
// its server pointer is null, so linking must come first.
template <class Property> void Apply(const CDLLComponent& c, int32_t id) {
    if (auto* p = c.GetPropertyAs<Property>(id))
        p->ApplyToServer();
}

// Shared by the single-line and multi-line kinds and by page number, print date and print time, so
// that they all start from the same text settings.
void TextProperties(CODSymbolComponent& c) {
    c.SetProperty(MakeOD<CODFontProperties>());
    c.SetInt(ODProp::HorzAlignment, 0);
    c.SetInt(ODProp::VertAlignment, 0);
}

// The band label of header, footer and break: a kit label at the symbol's label position
// 0, fitted to its text.
bool BandLabel(CODSymbolComponent& symbol, uint32_t symbolId, const char* text,
               Magnification magnification, platform::gdi::CDC* dc) {
    if (!symbol.Create(symbolId))
        return false;
    auto label = MakeOD<CODLabelComponent>();
    label->text = text;
    auto line = MakeOD<CODLineProperties>();
    line->color = 0x00FF0000; // RGB(0, 0, 255)
    line->SetWidth(3);
    label->SetProperty(line);
    auto font = MakeOD<CODFontProperties>();
    font->faceName = "Arial";
    // Scales the 10 points by the vertical percentage: 200 gives 10 * 200 / 100 = 20, and 50 gives
    // 5.
    font->SetPointSize(platform::gdi::MulDiv(10, magnification.vertical, 100));
    label->SetProperty(font);
    auto edit = MakeOD<CODEditProperties>();
    edit->flags[CODEditProperties::EditReadOnly] = 1;
    edit->flags[CODEditProperties::CanSelect] = 0;
    label->SetProperty(edit);
    // Fitted on the view's context in its logical units; without one, from the font's
    // height alone.
    platform::gdi::CSize extent{
        static_cast<int>(text ? std::string(text).size() : 0) * font->height / 2, font->height};
    // Without a context the width stays at half the font height for each character: "Page Break"
    // has 10, so a height of 16 gives 10 * 16 / 2 = 80 by 16.
    if (dc) {
        platform::gdi::CFont gdiFont;
        // CreatePointFont takes tenths of a point, so a size of 10 is passed as 100.
        gdiFont.CreatePointFont(font->pointSize * 10, font->faceName, dc);
        platform::gdi::CFont* old = dc->SelectObject(&gdiFont);
        extent = dc->GetTextExtent(text);
        // The old font goes back before gdiFont is destroyed; a GDI font must not be deleted while
        // it is selected into a context.
        dc->SelectObject(old);
    }
    const ODRect& b = symbol.GetBounds();
    // Only the magnitudes count: a GDI font height may be negative, and the fallback extent takes
    // its sign from it.
    const int32_t cx = std::abs(extent.cx), cy = std::abs(extent.cy);
    // The box starts at the symbol's left edge and ends at its top: with left 100, top 200 and a
    // text of 60 by 12 it runs from (100, 188) to (160, 200). Points and bounds describe the same
    // box and must change together.
    label->points = {{b.left, b.top - cy}, {b.left + cx, b.top}};
    label->SetBounds({b.left, b.top - cy, b.left + cx, b.top});
    symbol.labels.push_back(label);
    return true;
}

} // namespace

// Only the optional interfaces are linked here; the main one is left to CreateKind. Each new
// property holds just its pointer, so its items or columns stay empty until RefreshFromServer is
// called.
bool CDLLComponent::Create(uint32_t symbolId, const std::string& progId, IUnknown* object) {
    if (!CODSymbolComponent::Create(symbolId))
        return false;
    SetString(ODProp::ProgID, progId);
    if (auto p = Query<plugface::IProperties>(object))
        SetProperty(MakeOD<CODPropertiesProperty>(p));
    if (auto p = Query<plugface::ISelectionProperty>(object))
        SetProperty(MakeOD<CODSelectionProperty>(p));
    if (auto p = Query<plugface::ITableProperty>(object))
        SetProperty(MakeOD<CODTableHeaderProperty>(p));
    return true;
}

// The common first half of the five kinds' Create. BindMain is virtual, so the call fills the
// m_main of the kind being made; kinds with default properties set them after this returns true.
bool CDLLComponent::CreateKind(uint32_t symbolId, const std::string& progId, IUnknown* object,
                               const char* typeName) {
    if (!CDLLComponent::Create(symbolId, progId, object))
        return false;
    SetType(typeName);
    BindMain(object); // a kind without its interface is placed all the same and shows nothing
    return true;
}

// Without the main interface the method stops before it touches the three properties, so these
// keep their old pointers, while m_main has already become null. A plain CDLLComponent has no main
// interface and so gets false for any object.
bool CDLLComponent::Bind(IUnknown* object) {
    if (!BindMain(object))
        return false;
    Link<CODPropertiesProperty>(*this, ODProp::Settings, Query<plugface::IProperties>(object));
    Link<CODSelectionProperty>(*this, ODProp::ChosenItems,
                               Query<plugface::ISelectionProperty>(object));
    Link<CODTableHeaderProperty>(*this, ODProp::ShownColumns,
                                 Query<plugface::ITableProperty>(object));
    return true;
}

// Only the first child is looked at. If it is a text itself, it alone changes; otherwise every
// text directly inside it gets the same string, and deeper ones stay as they are.
void CDLLComponent::SetLabelText(const std::string& text) {
    if (!GetChildCount())
        return;
    CODComponent* first = GetChild(0);
    if (first->IsKindOf(RUNTIME_CLASS(CODTextComponent))) {
        static_cast<CODTextComponent*>(first)->text = text;
        first->SetBounds(first->GetBounds()); // marks the change, so the area is drawn again
        return;
    }
    for (const auto& child : first->Children()) {
        if (!child->IsKindOf(RUNTIME_CLASS(CODTextComponent)))
            continue;
        static_cast<CODTextComponent&>(*child).text = text;
        child->SetBounds(child->GetBounds());
    }
}

void CDLLComponent::SendStoredSettings() {
    Apply<CODPropertiesProperty>(*this, ODProp::Settings);
    Apply<CODSelectionProperty>(*this, ODProp::ChosenItems);
    Apply<CODTableHeaderProperty>(*this, ODProp::ShownColumns);
}

std::string CDLLComponent::GetProgId() const {
    std::string progId;
    GetString(ODProp::ProgID, progId);
    return progId;
}

bool CGraphicComponent::Create(uint32_t symbolId, const std::string& progId, IUnknown* object) {
    return CreateKind(symbolId, progId, object, "Graphic");
}

// The assignment drops the pointer to an earlier object; a null object leaves m_main null and
// gives false. The other four kinds work the same way with their own interface.
bool CGraphicComponent::BindMain(IUnknown* object) {
    m_main = Query<plugface::IGraphicComponent>(object);
    return static_cast<bool>(m_main);
}

// Only the size is passed on, not the position: a rectangle from (10, 20) to (110, 70) asks for
// 100 by 50. A failed call gives null, but a missing main interface raises E_POINTER.
plugface::IPicture* CGraphicComponent::GetGraphic(const platform::gdi::CRect& rect) {
    plugface::IPicture* picture = nullptr;
    if (FAILED(
            Need(m_main)->GCGetGraphic(rect.right - rect.left, rect.bottom - rect.top, &picture)))
        return nullptr;
    return picture;
}

bool CTableComponent::Create(uint32_t symbolId, const std::string& progId, IUnknown* object) {
    if (!CreateKind(symbolId, progId, object, "Table"))
        return false;
    // Defaults for a newly placed table only. Bind does not touch them, so a table read from a
    // layout keeps its stored values.
    SetInt(ODProp::TableRowFontSize, 8);
    SetInt(ODProp::TableHeaderFontSize, 10);
    SetInt(ODProp::TableColumnSpace, 10);
    SetBool(ODProp::TableHeaderBold, false);
    SetBool(ODProp::TableHeaderLine, false);
    SetBool(ODProp::TableStyleKept, true);
    SetProperty(MakeOD<CODFontProperties>());
    return true;
}

bool CTableComponent::BindMain(IUnknown* object) {
    m_main = Query<plugface::ITableComponent>(object);
    return static_cast<bool>(m_main);
}

// A failed server call still returns true, with both lists empty. False means that there is no
// main interface, which leaves the lists as passed in, or that the titles are not a string array.
bool CTableComponent::GetTableHeader(std::vector<std::string>& titles,
                                     std::vector<uint32_t>& alignments) {
    if (!m_main)
        return false;
    titles.clear();
    alignments.clear();
    Variant t, a;
    if (FAILED(m_main->TCGetTableHeader(&t, &a)))
        return true;
    if (!ReadTextArray(t, titles))
        return false;
    const std::vector<int32_t> given = ReadIntArray(a);
    // One alignment for each title, filled up with 0: three titles with {2, 1} give {2, 1, 0}.
    // Surplus alignments are dropped.
    for (size_t i = 0; i < titles.size(); ++i)
        alignments.push_back(i < given.size() ? static_cast<uint32_t>(given[i]) : 0);
    return true;
}

// A missing interface and a failed call both count as 0 rows, so a loop over the rows simply does
// not run.
int CTableComponent::GetNumRows() {
    int32_t count = 0;
    if (!m_main || FAILED(m_main->TCGetNumRows(&count)))
        return 0;
    return count;
}

// Unlike in GetTableHeader, a failed server call returns false here. The lists are then empty,
// except when there is no main interface: they keep what the caller passed in.
bool CTableComponent::GetRow(int row, std::vector<std::string>& texts,
                             std::vector<uint32_t>& textColours,
                             std::vector<uint32_t>& backColours) {
    if (!m_main)
        return false;
    texts.clear();
    textColours.clear();
    backColours.clear();
    Variant t, fg, bg;
    if (FAILED(m_main->TCGetRow(row, &t, &fg, &bg)) || !ReadTextArray(t, texts))
        return false;
    const std::vector<int32_t> f = ReadIntArray(fg), b = ReadIntArray(bg);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Both colour lists get one entry for each text: two texts with the single text colour 255
        // give {255, 0}, and an absent background array gives 0xFFFFFF twice.
        textColours.push_back(i < f.size() ? static_cast<uint32_t>(f[i]) : 0u);
        backColours.push_back(i < b.size() ? static_cast<uint32_t>(b[i])
                                           : 0xFFFFFFu); // no background
    }
    return true;
}

namespace {

// Runs a text getter passed as a member pointer. The caller owns the returned BSTR, so it is freed
// after the copy whatever the result was; SysFreeString accepts the null left by a failed call.
// Failure gives an empty text.
template <class I, class Call> std::string TextOf(const ComPtr<I>& main, Call call) {
    BSTR text = nullptr;
    const HRESULT hr = (Need(main)->*call)(&text);
    std::string out = SUCCEEDED(hr) ? BstrToUtf8(text) : std::string();
    SysFreeString(text);
    return out;
}

} // namespace

bool CMultiLineComponent::Create(uint32_t symbolId, const std::string& progId, IUnknown* object) {
    if (!CreateKind(symbolId, progId, object, "MultiLine"))
        return false;
    TextProperties(*this);
    return true;
}

bool CMultiLineComponent::BindMain(IUnknown* object) {
    m_main = Query<plugface::IMultiLineComponent>(object);
    return static_cast<bool>(m_main);
}

std::string CMultiLineComponent::GetText() {
    return TextOf(m_main, &plugface::IMultiLineComponent::MLGetText);
}

bool CSingleComponent::Create(uint32_t symbolId, const std::string& progId, IUnknown* object) {
    if (!CreateKind(symbolId, progId, object, "Single"))
        return false;
    TextProperties(*this);
    return true;
}

bool CSingleComponent::BindMain(IUnknown* object) {
    m_main = Query<plugface::ISingleComponent>(object);
    return static_cast<bool>(m_main);
}

std::string CSingleComponent::GetText() {
    return TextOf(m_main, &plugface::ISingleComponent::SCGetText);
}

bool CIteratorComponent::Create(uint32_t symbolId, const std::string& progId, IUnknown* object) {
    if (!CreateKind(symbolId, progId, object, "Iterator"))
        return false;
    SetInt(ODProp::IteratorColumns, 1);
    SetInt(ODProp::IteratorGap, 1);
    return true;
}

bool CIteratorComponent::BindMain(IUnknown* object) {
    m_main = Query<plugface::IIterator>(object);
    return static_cast<bool>(m_main);
}

// The flag starts at 0, so a server that succeeds without setting it counts as having no position.
// A failed call also gives false and looks like an empty list.
bool CIteratorComponent::First() {
    char positioned = 0;
    return SUCCEEDED(Need(m_main)->ITFirst(&positioned)) && positioned != 0;
}

// As with First, an error on the way gives false and so looks like the end of the list.
bool CIteratorComponent::Next() {
    char positioned = 0;
    return SUCCEEDED(Need(m_main)->ITNext(&positioned)) && positioned != 0;
}

bool CPNoComponent::Create(uint32_t symbolId) {
    if (!CODSymbolComponent::Create(symbolId))
        return false;
    TextProperties(*this);
    return true;
}

bool CPrintDateComponent::Create(uint32_t symbolId) {
    if (!CODSymbolComponent::Create(symbolId))
        return false;
    TextProperties(*this);
    return true;
}

bool CPrintTimeComponent::Create(uint32_t symbolId) {
    if (!CODSymbolComponent::Create(symbolId))
        return false;
    TextProperties(*this);
    return true;
}

// Header, footer and break differ only in the caption they pass on. The context may be null; the
// label's size is then estimated from the font height.
bool CPageHeaderComponent::Create(uint32_t symbolId, Magnification magnification,
                                  platform::gdi::CDC* dc) {
    return BandLabel(*this, symbolId, "Page Header", magnification, dc);
}

bool CPageFooterComponent::Create(uint32_t symbolId, Magnification magnification,
                                  platform::gdi::CDC* dc) {
    return BandLabel(*this, symbolId, "Page Footer", magnification, dc);
}

bool CPageBreakComponent::Create(uint32_t symbolId, Magnification magnification,
                                 platform::gdi::CDC* dc) {
    return BandLabel(*this, symbolId, "Page Break", magnification, dc);
}

} // namespace VEXA::REPORT

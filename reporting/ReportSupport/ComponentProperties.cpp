/*
 * Holds three kinds of component settings, namely property items, chosen selection entries and
 * shown table columns, and carries them between an archive and a component server. Serialize
 * stores or restores the settings, RefreshFromServer reconciles them with what the server offers
 * now, and ApplyToServer sends them to it. The server pointer is not part of the serialized data
 * here, so it must be set after loading and before refreshing or applying; both throw E_POINTER
 * without it. SameValue compares the server object as well as the settings.
 */
#include "reporting/ReportSupport/ComponentProperties.h"

#include "platform/com/ComError.h"
#include "platform/crt/Format.h"
#include "reporting/ReportSupport/ContractValues.h"

#include <algorithm>

namespace VEXA::REPORT {

using namespace platform::com;
using platform::framework::SerializeStringArray;
using platform::framework::VERSIONABLE_SCHEMA;

// Creatable by the archive with id -1 until the stored id is read.
IMPLEMENT_OD_SERIAL(CODPropertiesProperty, CODProperty, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODSelectionProperty, CODProperty, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_OD_SERIAL(CODTableHeaderProperty, CODProperty, VERSIONABLE_SCHEMA | 1)

namespace {

[[noreturn]] void NoPointer() {
    throw ComError(E_POINTER);
}

} // namespace

bool SameObject(IUnknown* a, IUnknown* b) {
    // Two nulls count as the same object, a null and a non-null do not.
    if (!a || !b)
        return a == b;
    // Interface pointers of one COM object may differ, but COM requires a query for IUnknown to
    // give the same pointer each time, so only those are compared.
    ComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, ua.PutVoid());
    b->QueryInterface(IID_IUnknown, ub.PutVoid());
    return ua.Get() == ub.Get();
}

CPropertyItem CPropertyItem::FromServer(int32_t id, int32_t type, const std::string& name,
                                        const VARIANT& value) {
    CPropertyItem item;
    item.id = id;
    item.type = type;
    item.name = name;
    switch (type) {
    case plugface::RCI_PROP_TEXT: {
        item.extra = value.vt == VT_BSTR ? BstrToUtf8(value.bstrVal) : std::string();
        // The text up to the first bar is the current value, and extra keeps the whole:
        // "Red|Red|Blue|" gives the value "Red". Without a bar, find returns npos and the whole
        // text is the value.
        item.value = item.extra.substr(0, item.extra.find('|'));
        item.kind = 0;
        break;
    }
    case plugface::RCI_PROP_INT:
        // A variant of an unexpected type is not converted but replaced by a default: 0 here, 0.0
        // for a real, false for a boolean and empty for a text.
        item.value = platform::crt::Format("%d", value.vt == VT_I4 ? value.lVal : 0);
        break;
    case plugface::RCI_PROP_REAL:
        // The text has six decimals, so 2.5 becomes "2.500000".
        item.value = platform::crt::Format("%lf", value.vt == VT_R8 ? value.dblVal : 0.0);
        break;
    case plugface::RCI_PROP_BOOL:
        item.value = value.vt == VT_BOOL && value.boolVal ? "true" : "false";
        item.extra = "true|false|";
        item.kind = 5;
        break;
    default:
        item.name = "Invalid property";
        break;
    }
    return item;
}

Variant CPropertyItem::ToVariant() const {
    switch (type) {
    case plugface::RCI_PROP_TEXT:
        return Variant(value);
    case plugface::RCI_PROP_INT:
        return Variant(platform::crt::StrToL(value.c_str()));
    case plugface::RCI_PROP_REAL:
        return Variant(platform::crt::StrToD(value.c_str()));
    case plugface::RCI_PROP_BOOL:
        // Only "true", in any letter case, gives true; other text counts as false.
        return Variant(platform::crt::StrICmp(value, "true") == 0);
    default:
        return Variant();
    }
}

// Brings the list in line with the server's items while keeping the stored ones, values included,
// where the id still exists. Stored ids 1, 2, 3 merged with fresh ids 2, 4 leave the old item 2
// followed by the new item 4.
void CPropertyItemArray::Merge(const CPropertyItemArray& fresh) {
    const size_t stored = size();
    std::vector<bool> seen(stored, false);
    for (const CPropertyItem& item : fresh) {
        auto it =
            std::find_if(begin(), end(), [&](const CPropertyItem& s) { return s.id == item.id; });
        if (it == end()) {
            // Appended items lie at or beyond stored, outside the seen flags. A repeated new id
            // finds the item just appended and is ignored, so the first one wins.
            push_back(item);
        } else if (static_cast<size_t>(it - begin()) < stored) {
            seen[static_cast<size_t>(it - begin())] = true;
        }
    }
    // Going backwards keeps the lower indexes in step with seen while items are erased.
    for (size_t i = stored; i-- > 0;)
        if (!seen[i])
            erase(begin() + static_cast<std::ptrdiff_t>(i));
}

void CODPropertiesProperty::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_items.size());
        // The order of the fields is the archive format; the loading branch has to read them in
        // this same order.
        for (const auto& item : m_items)
            ar << item.id << item.type << item.name << item.value << item.kind << item.extra;
        return;
    }
    const int32_t count = platform::diagram::ReadCount32(ar);
    m_items.clear();
    for (int32_t i = 0; i < count; ++i) {
        CPropertyItem item;
        ar >> item.id >> item.type >> item.name >> item.value >> item.kind >> item.extra;
        // Booleans are always edited as a choice between true and false.
        if (item.type == plugface::RCI_PROP_BOOL)
            item.kind = 5;
        m_items.push_back(std::move(item));
    }
}

void CODPropertiesProperty::RefreshFromServer() {
    if (!m_server)
        NoPointer();
    int32_t count = 0;
    // A failed count is treated as zero, so the merge below then removes all stored items.
    if (FAILED(m_server->PPGetNumProperties(&count)))
        count = 0;
    CPropertyItemArray fresh;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        plugface::tagRCIPROPTYPE type{};
        BSTR name = nullptr;
        Variant value;
        const HRESULT hr = m_server->PPGetProperty(i, &id, &type, &name, &value);
        const std::string text = BstrToUtf8(name);
        // Freed before hr is checked, so a skipped property does not leak its name.
        SysFreeString(name);
        if (FAILED(hr))
            continue;
        fresh.push_back(CPropertyItem::FromServer(id, type, text, value));
    }
    m_items.Merge(fresh);
}

void CODPropertiesProperty::ApplyToServer() const {
    if (!m_server)
        NoPointer();
    // Values go out one by one in list order, and the results are not examined, so a refused
    // property does not stop the rest.
    for (const auto& item : m_items)
        m_server->PPSetProperty(item.id, item.ToVariant());
}

bool CODPropertiesProperty::SameValue(const CODProperty& other) const {
    // The cast is unchecked: other must be a property of this same class.
    const auto& o = static_cast<const CODPropertiesProperty&>(other);
    return m_items == o.m_items && SameObject(m_server.Get(), o.m_server.Get());
}

void CODSelectionProperty::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    auto& chosen = m_value.chosen;
    // The three lists are parallel: index i in each belongs to the same chosen item, so they must
    // be equally long. Storing checks this before the lists are written, loading can check it only
    // once all three are read.
    if (ar.IsStoring() &&
        (chosen[1].size() != chosen[0].size() || chosen[2].size() != chosen[0].size()))
        throw new platform::framework::CArchiveException(
            platform::framework::CArchiveException::genericException, ar.m_strFileName);
    for (auto& texts : chosen)
        SerializeStringArray(ar, texts);
    if (ar.IsLoading() &&
        (chosen[1].size() != chosen[0].size() || chosen[2].size() != chosen[0].size()))
        platform::diagram::FailFormat(ar);
    platform::diagram::Exchange(ar, m_value.nameOrValue);
}

void CODSelectionProperty::RefreshFromServer() {
    // The offered items are cleared first, so they are empty rather than outdated if the server is
    // missing or gives no count. The chosen items are left alone in those cases.
    for (auto& texts : m_value.available)
        texts.clear();
    if (!m_server)
        NoPointer();
    int32_t count = 0;
    if (FAILED(m_server->SPGetNumItems(&count)))
        return;
    for (int32_t i = 0; i < count; ++i) {
        BSTR t[3] = {nullptr, nullptr, nullptr};
        const HRESULT hr = m_server->SPGetItem(i, &t[0], &t[1], &t[2]);
        for (int k = 0; k < 3; ++k) {
            // An item enters all three lists or none, which keeps their indexes aligned; its
            // strings are freed either way.
            if (SUCCEEDED(hr))
                m_value.available[static_cast<size_t>(k)].push_back(BstrToUtf8(t[k]));
            SysFreeString(t[k]);
        }
    }
    char flag = 0;
    // If the call fails, the previous setting stays; the same holds for the next one.
    if (SUCCEEDED(m_server->SPAllowMultiSelection(&flag)))
        m_value.multiSelection = flag != 0;
    flag = 1;
    if (SUCCEEDED(m_server->SPShowNameValue(&flag)))
        m_value.offerNameValue = flag != 0;
    // A chosen item stays only while the server still offers it, all three texts equal.
    auto& av = m_value.available;
    auto& ch = m_value.chosen;
    // Runs from the end so that an erased index does not shift those still to be checked. The
    // index is removed from all three lists together.
    for (size_t i = ch[0].size(); i-- > 0;) {
        bool offered = false;
        for (size_t j = 0; j < av[0].size() && !offered; ++j)
            offered = av[0][j] == ch[0][i] && av[1][j] == ch[1][i] && av[2][j] == ch[2][i];
        if (!offered)
            for (auto& texts : ch)
                texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CODSelectionProperty::ApplyToServer() const {
    if (!m_server)
        NoPointer();
    Variant texts[3];
    for (size_t k = 0; k < 3; ++k)
        static_cast<VARIANT&>(texts[k]) = MakeTextArray(m_value.chosen[k], true);
    m_server->SPSetItems(texts[0], texts[1], texts[2]);
    // Only the low byte is passed on, as the interface takes a char.
    m_server->SPSetNameValue(static_cast<char>(m_value.nameOrValue & 0xFF));
}

bool CODSelectionProperty::SameValue(const CODProperty& other) const {
    const auto& o = static_cast<const CODSelectionProperty&>(other);
    return m_value == o.m_value && SameObject(m_server.Get(), o.m_server.Get());
}

void CODTableHeaderProperty::Serialize(CArchive& ar) {
    CODProperty::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_shown.size());
        for (int32_t id : m_shown)
            ar << id;
        return;
    }
    const int32_t count = platform::diagram::ReadCount32(ar);
    m_shown.clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        ar >> id;
        m_shown.push_back(id);
    }
}

void CODTableHeaderProperty::RefreshFromServer() {
    // Titles are rebuilt from nothing each time. If the column count cannot be read they stay
    // empty, and the shown ids are kept as they were.
    m_titles.clear();
    if (!m_server)
        NoPointer();
    int32_t count = 0;
    if (FAILED(m_server->TPGetNumColumns(&count)))
        return;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        BSTR title = nullptr;
        const HRESULT hr = m_server->TPGetColumnHeader(i, &id, &title);
        // A column whose header cannot be read gets no title, so its id also drops out of the
        // shown list below. If an id comes twice, the later title replaces the earlier.
        if (SUCCEEDED(hr))
            m_titles[id] = BstrToUtf8(title);
        SysFreeString(title);
    }
    // Ids that remain keep their relative order.
    for (size_t i = m_shown.size(); i-- > 0;)
        if (!m_titles.count(m_shown[i]))
            m_shown.erase(m_shown.begin() + static_cast<std::ptrdiff_t>(i));
}

void CODTableHeaderProperty::ApplyToServer() const {
    if (!m_server)
        NoPointer();
    Variant ids;
    static_cast<VARIANT&>(ids) = MakeIntArray(m_shown, true);
    m_server->TPSetColumnHeader(ids);
}

bool CODTableHeaderProperty::SameValue(const CODProperty& other) const {
    const auto& o = static_cast<const CODTableHeaderProperty&>(other);
    // Equal ids and titles are not enough: the same columns on two different server objects count
    // as different values.
    return m_titles == o.m_titles && m_shown == o.m_shown &&
           SameObject(m_server.Get(), o.m_server.Get());
}

} // namespace VEXA::REPORT

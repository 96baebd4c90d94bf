/*
 * Serves a spectrum's parameter table to automation clients, as one object per entry plus a search
 * over them. The collection turns the table's names into links and has its base class bring the
 * objects in line with these; each object then finds its entry again by document, key and name at
 * every property read, so no value is cached. The dispatch tables map member ids to the typed E_
 * methods, which check pointers and report errors. Find reads through the same property methods,
 * yet it searches only the objects left by the last UpdateCollection.
 */
#include "app/Quantview/automation/AutoParameters.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/Value.h"

#include <algorithm>
#include <cctype>
#include <typeinfo>

namespace VEXA::PEAKORA {

using namespace platform::com;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IValue;
using VEXA::PELT::IVarTab;
using VEXA::PELT::IVarTabEntry;

namespace {

// The sizes are compared first because std::equal gets only the start of b and would read past the
// end of a shorter one.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is defined only for unsigned char values and EOF, so a negative
               // char, such as a UTF-8 byte above 127 where char is signed, must be cast. Folding
               // goes byte by byte, not letter by letter.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The spectrum's parameter table while the document still follows it; empty otherwise.
CPELTPtr<IVarTab> VarTabOf(CQuantviewDoc* doc, const CDataDescriptor& key) {
    // The stored pointer may outlast its document, so only what LiveAutomationDocument gives back
    // is dereferenced.
    doc = LiveAutomationDocument(doc);
    if (!doc)
        return {};
    const CQuantviewDoc::SpectrumPtr spectrum = doc->GetSpectrum(key);
    return spectrum ? spectrum->GetVarTab() : CPELTPtr<IVarTab>();
}

// Fits a getter that hands out a BSTR to the table's Variant result. The string's ownership moves
// into the Variant without a copy, so it must not be freed here; on failure the result stays as it
// came.
template <class Worker> HRESULT TextResult(Worker&& worker, Variant& result) {
    BSTR text = nullptr;
    const HRESULT hr = worker(&text);
    if (SUCCEEDED(hr)) {
        result.vt = VT_BSTR;
        result.bstrVal = text;
    }
    return hr;
}

} // namespace

// With the same document and key, links named "Polarity" and "POLARITY" are equal, so a change of
// case alone does not make a different parameter.
bool CSIAcquisitionParameterLink::operator==(const CSIAcquisitionParameterLink& other) const {
    return m_pDoc == other.m_pDoc && m_Key == other.m_Key && EqualNoCase(m_sName, other.m_sName);
}

// ---------------------------------------------------------------- one parameter

const CAutomationTable<CSIAcquisitionParameter>& CSIAcquisitionParameter::Table() {
    using Self = CSIAcquisitionParameter;
    constexpr auto get = MemberKind::PropertyGet;
    static const CAutomationTable<Self> table{
        Peakora::SpectrumParameterDescription(),
        {
            {Peakora::DISPID_SpectrumParameter_Value, get,
             [](Self& self, DispArgs&, Variant& r) { return self.E_get_Value(&r); }},
            {Peakora::DISPID_SpectrumParameter_Group, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return TextResult([&](BSTR* p) { return self.E_get_Group(p); }, r);
             }},
            {Peakora::DISPID_SpectrumParameter_Info, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return TextResult([&](BSTR* p) { return self.E_get_Info(p); }, r);
             }},
            {Peakora::DISPID_SpectrumParameter_Name, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return TextResult([&](BSTR* p) { return self.E_get_Name(p); }, r);
             }},
            {Peakora::DISPID_SpectrumParameter_Units, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return TextResult([&](BSTR* p) { return self.E_get_Units(p); }, r);
             }},
        }};
    return table;
}

// Any break on the way (no link, document or spectrum gone, no table, no such entry) ends in the
// same empty pointer, so the property methods need one test only.
CPELTPtr<IVarTabEntry> CSIAcquisitionParameter::GetParameter() const {
    if (!IsLinked())
        return {};
    const CPELTPtr<IVarTab> table = VarTabOf(m_Link.m_pDoc, m_Link.m_Key);
    CPELTPtr<IVarTabEntry> entry;
    if (table)
        table->GetItem(m_Link.m_sName, entry);
    return entry;
}

// Common path of the four text properties, which differ only in the entry method passed as `read`.
// The result is nulled before the lookup, so a client sees no stale pointer when the entry is
// gone.
HRESULT CSIAcquisitionParameter::GetText(BSTR* pVal,
                                         void (IVarTabEntry::*read)(std::string&) const) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    const CPELTPtr<IVarTabEntry> entry = GetParameter();
    if (!entry)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    std::string text;
    (entry.Get()->*read)(text);
    *pVal = SysAllocStringUtf8(text);
    return S_OK;
}

HRESULT CSIAcquisitionParameter::E_get_Group(BSTR* pVal) {
    return GetText(pVal, &IVarTabEntry::GetGroupName);
}
HRESULT CSIAcquisitionParameter::E_get_Info(BSTR* pVal) {
    return GetText(pVal, &IVarTabEntry::GetInfo);
}
HRESULT CSIAcquisitionParameter::E_get_Name(BSTR* pVal) {
    return GetText(pVal, &IVarTabEntry::GetVariableName);
}
HRESULT CSIAcquisitionParameter::E_get_Units(BSTR* pVal) {
    return GetText(pVal, &IVarTabEntry::GetUnit);
}

HRESULT CSIAcquisitionParameter::E_get_Value(VARIANT* pVal) {
    if (!pVal)
        return E_POINTER;
    const CPELTPtr<IVarTabEntry> entry = GetParameter();
    if (!entry)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // An entry without a value is no parameter a client can read.
    CPELTPtr<IValue> value;
    // The exception arrives as a pointer and has to be given back with Delete. It is not passed
    // on: value stays empty, and the test below turns both cases into one error.
    try {
        value = entry->GetValue();
    } catch (VEXA::PELT::CPELTException* e) {
        e->Delete();
    }
    if (!value)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    Variant made;
    // The stored type picks the Variant type, so clients get numbers and flags as such. Any type
    // not listed falls through to its text form.
    const std::type_info& type = value->GetValueType();
    if (type == typeid(bool)) {
        bool flag = false;
        value->GetBoolValue(flag);
        made = Variant(flag);
    } else if (type == typeid(int)) {
        int number = 0;
        value->GetIntegerValue(number);
        made = Variant(static_cast<int32_t>(number));
    } else if (type == typeid(uint32_t)) {
        uint32_t number = 0;
        value->GetDWordValue(number);
        made = Variant(static_cast<int32_t>(number));
    } else if (type == typeid(double)) {
        double number = 0;
        value->GetDoubleValue(number);
        made = Variant(number);
    } else {
        std::string text;
        value->ToString(text);
        made = Variant(text);
    }
    // The caller's Variant is written only here, with ownership handed over; every error return
    // above leaves it untouched.
    made.Detach(pVal);
    return S_OK;
}

// ---------------------------------------------------------------- the collection

const CAutomationTable<CSIAcquisitionParameters>& CSIAcquisitionParameters::Table() {
    using Self = CSIAcquisitionParameters;
    static const CAutomationTable<Self> table{
        Peakora::SpectrumParametersDescription(),
        CollectionBindings({
            {Peakora::DISPID_SpectrumParameters_Find, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant& r) {
                 // E_Find returns a reference of its own and the Variant takes another, so the
                 // first is released once the result is stored.
                 IDispatch* found = nullptr;
                 const HRESULT hr = self.E_Find(a.Utf8(0), a.Utf8(1), a.I4(2), &found);
                 if (SUCCEEDED(hr))
                     r = Variant(found);
                 if (found)
                     found->Release();
                 return hr;
             }},
        })};
    return table;
}

void CSIAcquisitionParameters::LinkToObject(const CSISpectrumLink& link) {
    // The link has to be set first, as UpdateCollection reads the document and key from it.
    CComLinkedObject<CSISpectrumLink>::LinkToObject(link);
    UpdateCollection();
}

void CSIAcquisitionParameters::UnlinkFromObject() {
    ReleaseCollectionObjects();
    CComLinkedObject<CSISpectrumLink>::UnlinkFromObject();
}

void CSIAcquisitionParameters::FinalRelease() {
    ReleaseCollectionObjects();
}

void CSIAcquisitionParameters::UpdateCollection() {
    const CPELTPtr<IVarTab> table =
        IsLinked() ? VarTabOf(m_Link.m_pDoc, m_Link.m_Key) : CPELTPtr<IVarTab>();
    // Without a table the old objects are dropped too, so a collection whose spectrum is gone
    // counts no entries.
    if (!table) {
        ReleaseCollectionObjects();
        return;
    }
    std::vector<CSIAcquisitionParameterLink> links;
    links.reserve(table->GetSize());
    for (auto it = table->Begin(); it != table->End(); ++it)
        links.emplace_back(m_Link.m_pDoc, m_Link.m_Key, it->first);
    UpdateCollectionObjects(links);
}

void CSIAcquisitionParameters::Update() {
    // The collection is rebuilt first, so that UpdateItems reaches the objects of the current
    // table and not those of entries that left it.
    UpdateCollection();
    UpdateItems();
}

// Returns the first object, in collection order, that passes all the given filters. An empty group
// or a type of 0 switches that filter off; the name is required.
HRESULT CSIAcquisitionParameters::E_Find(const std::string& name, const std::string& group,
                                         int32_t type, IDispatch** ppISISpectrumParameter) {
    if (!ppISISpectrumParameter)
        return E_POINTER;
    *ppISISpectrumParameter = nullptr;
    if (!IsLinked())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // The last argument is the position of the bad parameter as the client counts it: 1 for the
    // name, 3 for the type.
    if (name.empty())
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, 1);
    if (type != 0 && type != VT_I4 && type != VT_R8 && type != VT_BSTR)
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, 3);
    // The objects held while the reads below run.
    const std::vector<ComPtr<CSIAcquisitionParameter>> items(Items().begin(), Items().end());
    for (const auto& item : items) {
        if (!item)
            continue;
        Bstr text;
        // A failed read ends the whole search with that error instead of skipping the item, so an
        // entry that vanished since the last update shows up as a deleted object.
        HRESULT hr = item->E_get_Name(text.Put());
        if (FAILED(hr))
            return hr;
        if (!EqualNoCase(BstrToUtf8(text.Get()), name))
            continue;
        if (!group.empty()) {
            Bstr itemGroup;
            hr = item->E_get_Group(itemGroup.Put());
            if (FAILED(hr))
                return hr;
            if (!EqualNoCase(BstrToUtf8(itemGroup.Get()), group))
                continue;
        }
        // The value is read last and only when a type is asked for, so an entry without a value
        // does not disturb a search by name and group alone.
        if (type != 0) {
            Variant value;
            hr = item->E_get_Value(&value);
            if (FAILED(hr))
                return hr;
            if ((value.vt & type) == 0)
                continue;
        }
        // QueryInterface adds the reference that the caller receives; the one in items goes away
        // with the vector.
        const HRESULT qi = item->QueryInterface(Peakora::IID_ISISpectrumParameter,
                                                reinterpret_cast<void**>(ppISISpectrumParameter));
        return FAILED(qi) ? ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL) : S_OK;
    }
    return ReportError(IDS_AUTO_ITEM_NOT_FOUND, E_FAIL);
}

} // namespace VEXA::PEAKORA

// Typed settings and their choice lists.
#include "reporting/components/Property.h"
#include "reporting/components/ReportComponentsStrings.h"

namespace VEXA::PKREPORT {

using namespace platform::com;

rsc_bstr::rsc_bstr(uint32_t id) {
    std::string text;
    if (ReportComponentsStrings().Find(id, text))
        m_text = Bstr(text);
}

// Each piece closed by a bar uses up an index, even one that emplace refuses as a repeat, so later
// pieces keep their place in the text: "Low|High|Low|Off|rest" gives Low 0, High 1, Off 3 and
// drops "rest".
std::map<std::u16string, int32_t> ParseChoices(std::u16string_view list) {
    std::map<std::u16string, int32_t> choices;
    int32_t index = 0;
    size_t position = 0;
    while (position < list.size()) {
        const size_t bar = list.find(u'|', position);
        if (bar == std::u16string_view::npos)
            break;
        choices.emplace(std::u16string(list.substr(position, bar - position)), index++);
        position = bar + 1;
    }
    return choices;
}

// The choices are read once, from the initial value. SetValue leaves them alone, so the list
// survives when the list text is replaced by one of its pieces.
CProperty::CProperty(int32_t id, uint32_t nameStringId, const VARIANT& value)
    : m_id(id), m_value(value) {
    rsc_bstr name(nameStringId);
    if (name.Get())
        m_name = Bstr::Attach(name.Copy());
    if (m_value.vt == VT_BSTR)
        m_choices = ParseChoices(BstrView(m_value.bstrVal));
}

void CProperty::Get(int32_t* id, tagRCIPROPTYPE* type, BSTR* name, VARIANT* value) const {
    if (id)
        *id = m_id;
    if (name)
        *name = m_name.Get() ? m_name.Copy() : nullptr;
    if (type)
        *type = GetType();
    if (value) {
        // VariantCopy clears its destination first, so the caller's memory, which may be
        // uninitialised, has to become VT_EMPTY before the copy. The caller owns the result.
        VariantInit(value);
        VariantCopy(value, &m_value);
    }
}

// Worked out from the current value, so setting a value of another VARIANT type also changes the
// type reported.
tagRCIPROPTYPE CProperty::GetType() const {
    switch (m_value.vt) {
    case VT_I4:
        return plugface::RCI_PROP_INT;
    case VT_R8:
        return plugface::RCI_PROP_REAL;
    case VT_BOOL:
        return plugface::RCI_PROP_BOOL;
    default:
        return plugface::RCI_PROP_TEXT;
    }
}

// The match is exact, case included. With choices from "A|B|" the initial text is no key and gives
// 0; once the value is set to "B" the answer is 1.
int32_t CProperty::GetChoice() const {
    if (m_value.vt != VT_BSTR)
        return 0;
    const auto it = m_choices.find(std::u16string(BstrView(m_value.bstrVal)));
    return it == m_choices.end() ? 0 : it->second;
}

Variant CProperties::GetValueByID(int32_t id) const {
    for (const CProperty& p : *this)
        if (p.Id() == id)
            return p.Value();
    return Variant();
}

void CProperties::SetValueByID(int32_t id, const VARIANT& value) {
    for (CProperty& p : *this)
        if (p.Id() == id)
            p.SetValue(value);
}

int32_t CProperties::GetChoiceByID(int32_t id) const {
    for (const CProperty& p : *this)
        if (p.Id() == id)
            return p.GetChoice();
    return 0;
}

HRESULT PropertiesCount(const CProperties& list, int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<int32_t>(list.size());
    return S_OK;
}

// Unlike in CProperty::Get, no output is optional here, and both checks come before the first
// write.
HRESULT PropertiesGet(const CProperties& list, int32_t position, int32_t* id, tagRCIPROPTYPE* type,
                      BSTR* name, VARIANT* value) {
    if (!id || !type || !name || !value)
        return E_POINTER;
    // The framework asks only below the count; anything else would read past the list.
    if (position < 0 || static_cast<size_t>(position) >= list.size())
        return E_INVALIDARG;
    list[static_cast<size_t>(position)].Get(id, type, name, value);
    return S_OK;
}

// Answers S_OK even when no property has the id, and compares the value with neither the old type
// nor the choices.
HRESULT PropertiesSet(CProperties& list, int32_t id, const VARIANT& value) {
    list.SetValueByID(id, value);
    return S_OK;
}

int32_t ToInt32(const VARIANT& value) {
    Variant converted;
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4)))
        return 0;
    return converted.lVal;
}

double ToDouble(const VARIANT& value) {
    Variant converted;
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_R8)))
        return 0.0;
    return converted.dblVal;
}

} // namespace VEXA::PKREPORT

#pragma once
// The typed settings of the report components (what IProperties offers the designer and
// what the layout stores): one setting is a CProperty, a component's list a CProperties.
//
// A setting's type follows its value's VARIANT type (VT_I4 integer, VT_R8 double, VT_BOOL
// boolean, anything else text). A text made of pieces each followed by "|" is a choice
// list: the pieces become the choices 0, 1, ... (an empty piece is a choice too, a
// repeated one keeps its first index, text after the last bar is none), and the current
// choice is the index of the current text, 0 when the text is no choice (so the list
// text itself selects the first).

#include "interfaces/ReportComponents.h"

#include <map>
#include <string>
#include <vector>

namespace VEXA::PKREPORT {

using platform::com::BSTR;
using platform::com::HRESULT;
using platform::com::VARIANT;
using plugface::tagRCIPROPTYPE;

// A text of the library's string table as a BSTR; null when the table has no such string.
class rsc_bstr {
public:
    explicit rsc_bstr(uint32_t id);
    BSTR Get() const { return m_text.Get(); }
    // A new copy for an out parameter (null stays null).
    BSTR Copy() const { return m_text.Copy(); }

private:
    platform::com::Bstr m_text;
};

class CProperty {
public:
    CProperty() = default;
    CProperty(int32_t id, uint32_t nameStringId, const VARIANT& value);
    virtual ~CProperty() = default;
    CProperty(const CProperty&) = default;
    CProperty& operator=(const CProperty&) = default;

    // Each output is optional. The value output is overwritten without being cleared.
    void Get(int32_t* id, tagRCIPROPTYPE* type, BSTR* name, VARIANT* value) const;
    tagRCIPROPTYPE GetType() const;
    // The index of the current text among the choices; 0 for a value that is no text.
    int32_t GetChoice() const;

    int32_t Id() const { return m_id; }
    const platform::com::Variant& Value() const { return m_value; }
    void SetValue(const VARIANT& value) { m_value = platform::com::Variant(value); }
    const std::map<std::u16string, int32_t>& Choices() const { return m_choices; }

private:
    int32_t m_id = -1;
    platform::com::Bstr m_name;
    platform::com::Variant m_value;
    std::map<std::u16string, int32_t> m_choices;
};

// Builds the choices of a list text (see the top of this file).
std::map<std::u16string, int32_t> ParseChoices(std::u16string_view list);

class CProperties : public std::vector<CProperty> {
public:
    // A copy of the first property's value with that id; VT_EMPTY when none has it.
    platform::com::Variant GetValueByID(int32_t id) const;
    // Every property with that id takes a copy of the value, type included.
    void SetValueByID(int32_t id, const VARIANT& value);
    // The first property's choice with that id; 0 when none has it.
    int32_t GetChoiceByID(int32_t id) const;
};

// IProperties over a component's list, the same in every component that offers settings.
// A position outside 0..count-1 answers E_INVALIDARG (nothing written).
HRESULT PropertiesCount(const CProperties& list, int32_t* count);
HRESULT PropertiesGet(const CProperties& list, int32_t position, int32_t* id, tagRCIPROPTYPE* type,
                      BSTR* name, VARIANT* value);
HRESULT PropertiesSet(CProperties& list, int32_t id, const VARIANT& value);

// The int32 and double a record field takes from a setting: VARIANT_TRUE gives -1; a
// value that does not convert gives 0.
int32_t ToInt32(const VARIANT& value);
double ToDouble(const VARIANT& value);

} // namespace VEXA::PKREPORT

#pragma once
// What a user sets for a server-backed component, kept as kit properties with a live link
// to the component object's optional interface: the typed settings (id 65926,
// IProperties), the chosen items (65927, ISelectionProperty) and the shown table columns
// (65928, ITableProperty).
//
// The layout stores the user's choice (the settings items; the chosen items and the
// name-or-value choice; the shown column ids); what the server offers (available items and
// their flags, column titles) and the interface pointers come back from the server: the
// designer refreshes from it before editing, the engine applies the stored choice to a
// fresh object before printing. Missing interface pointers where one is needed raise the
// COM error E_POINTER.

#include "interfaces/ReportComponents.h"
#include "platform/diagram/ODProperty.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace VEXA::REPORT {

using platform::com::ComPtr;
using platform::diagram::CArchive;
using platform::diagram::CODProperty;
using platform::diagram::CODRef;

// One setting: the server's id and type, its name, the value as text, the editor kind of
// the designer's list (0 choice among extra's entries, 1 free text, 5 true or false) and
// the choices ("a|b|", "true|false|" for booleans).
struct CPropertyItem {
    int32_t id = -1;
    int32_t type = plugface::RCI_PROP_INT;
    std::string name;
    std::string value;
    int32_t kind = 1;
    std::string extra;
    bool operator==(const CPropertyItem&) const = default;

    // An item from a server's answer, by its type (the Part's rules for each type).
    static CPropertyItem FromServer(int32_t id, int32_t type, const std::string& name,
                                    const platform::com::VARIANT& value);
    // The value to send to the server, by type; VT_EMPTY for an unknown type.
    platform::com::Variant ToVariant() const;
};

class CPropertyItemArray : public std::vector<CPropertyItem> {
public:
    using std::vector<CPropertyItem>::vector;
    // Keeps stored items that the server still offers (their values and order), appends
    // new ones in the server's order, drops the rest; a repeated id is taken once.
    void Merge(const CPropertyItemArray& fresh);
};

class CODPropertiesProperty : public CODProperty {
    DECLARE_SERIAL(CODPropertiesProperty)
public:
    CODPropertiesProperty() : CODProperty(-1) {}
    explicit CODPropertiesProperty(ComPtr<plugface::IProperties> server)
        : CODProperty(platform::diagram::ODProp::Settings), m_server(std::move(server)) {}
    CODRef<CODProperty> Clone() const override {
        return platform::diagram::MakeOD<CODPropertiesProperty>(*this);
    }
    void Serialize(CArchive& ar) override;

    void RefreshFromServer();
    void ApplyToServer() const;
    // The value pair: everything but the pointer.
    void GetValue(CPropertyItemArray& items) const { items = m_items; }
    void SetValue(const CPropertyItemArray& items) { m_items = items; }

    CPropertyItemArray m_items;
    ComPtr<plugface::IProperties> m_server;

protected:
    bool SameValue(const CODProperty& other) const override;
};

class CODSelectionProperty : public CODProperty {
    DECLARE_SERIAL(CODSelectionProperty)
public:
    using Texts = std::array<std::vector<std::string>, 3>;
    struct Value {
        Texts available;
        bool multiSelection = false;
        bool offerNameValue = true;
        Texts chosen;
        int32_t nameOrValue = 0;
        bool operator==(const Value&) const = default;
    };

    CODSelectionProperty() : CODProperty(-1) {}
    explicit CODSelectionProperty(ComPtr<plugface::ISelectionProperty> server)
        : CODProperty(platform::diagram::ODProp::ChosenItems), m_server(std::move(server)) {}
    CODRef<CODProperty> Clone() const override {
        return platform::diagram::MakeOD<CODSelectionProperty>(*this);
    }
    void Serialize(CArchive& ar) override;

    void RefreshFromServer();
    void ApplyToServer() const;
    bool HasChosenItems() const { return !m_value.chosen[0].empty(); }
    void GetValue(Value& value) const { value = m_value; }
    void SetValue(const Value& value) { m_value = value; }

    Value m_value;
    ComPtr<plugface::ISelectionProperty> m_server;

protected:
    bool SameValue(const CODProperty& other) const override;
};

class CODTableHeaderProperty : public CODProperty {
    DECLARE_SERIAL(CODTableHeaderProperty)
public:
    CODTableHeaderProperty() : CODProperty(-1) {}
    explicit CODTableHeaderProperty(ComPtr<plugface::ITableProperty> server)
        : CODProperty(platform::diagram::ODProp::ShownColumns), m_server(std::move(server)) {}
    CODRef<CODProperty> Clone() const override {
        return platform::diagram::MakeOD<CODTableHeaderProperty>(*this);
    }
    void Serialize(CArchive& ar) override;

    void RefreshFromServer();
    void ApplyToServer() const;
    void GetValue(std::map<int32_t, std::string>& titles, std::vector<int32_t>& shown) const {
        titles = m_titles, shown = m_shown;
    }
    void SetValue(const std::map<int32_t, std::string>& titles, const std::vector<int32_t>& shown) {
        m_titles = titles, m_shown = shown;
    }

    std::map<int32_t, std::string> m_titles;
    std::vector<int32_t> m_shown;
    ComPtr<plugface::ITableProperty> m_server;

protected:
    bool SameValue(const CODProperty& other) const override;
};

// Whether two interface pointers lead to the same COM object (compared through IUnknown).
bool SameObject(platform::com::IUnknown* a, platform::com::IUnknown* b);

} // namespace VEXA::REPORT

#pragma once
// The acquisition-parameter components: "Spectrum Parameter" prints one chosen parameter
// of the main program's active spectrum (its value, or its description in name mode),
// "Spectrum Parameter Table" a label/value table of several. The designer offers the
// parameters of the definition file the library read at load; the values come from the
// report-data server at print time.

#include "reporting/components/Property.h"

#include "interfaces/ReportComponents.h"
#include "interfaces/ReportInterface.h"

#include <vector>

namespace VEXA::PKREPORT {

using platform::com::ComObject;

class CAcquisParameterSingle final
    : public ComObject<plugface::ISelectionProperty, plugface::ISingleComponent> {
public:
    HRESULT SPGetNumItems(int32_t* count) override;
    HRESULT SPGetItem(int32_t index, BSTR* name, BSTR* description, BSTR* group) override;
    // Element 0 of three text arrays becomes the selection; anything else clears it.
    HRESULT SPSetItems(VARIANT names, VARIANT descriptions, VARIANT groups) override;
    HRESULT SPAllowMultiSelection(char* allowed) override;
    HRESULT SPGetSelectionPropertyName(BSTR* name) override;
    HRESULT SPShowNameValue(char* offered) override;
    HRESULT SPSetNameValue(char showName) override;
    // The description in name mode (no server asked); else the server's value. A server
    // that cannot be reached or fails gives its failure and an empty text.
    HRESULT SCGetText(BSTR* text) override;

private:
    bool m_showName = false;
    platform::com::Bstr m_name, m_description, m_group;
};

class CAcquisParameterTable final
    : public ComObject<plugface::ISelectionProperty, plugface::ITableComponent,
                       plugface::IProperties> {
public:
    enum : int32_t { kShowNotAvailable = 0 };
    CAcquisParameterTable();

    HRESULT SPGetNumItems(int32_t* count) override;
    HRESULT SPGetItem(int32_t index, BSTR* name, BSTR* description, BSTR* group) override;
    // An array as the first VARIANT takes all three, VT_EMPTY clears, else E_INVALIDARG.
    HRESULT SPSetItems(VARIANT names, VARIANT descriptions, VARIANT groups) override;
    HRESULT SPAllowMultiSelection(char* allowed) override;
    HRESULT SPGetSelectionPropertyName(BSTR* name) override;
    HRESULT SPShowNameValue(char* offered) override;
    HRESULT SPSetNameValue(char showName) override;

    // Two columns (label, value) without header texts.
    HRESULT TCGetTableHeader(VARIANT* header, VARIANT* alignment) override;
    // Asks the server for every selected parameter; one not available (S_FALSE) is left
    // out unless "Show not avail. parameters" is set.
    HRESULT TCGetNumRows(int32_t* count) override;
    HRESULT TCGetRow(int32_t row, VARIANT* cells, VARIANT* textColours,
                     VARIANT* backColours) override;

    HRESULT PPGetNumProperties(int32_t* count) override { return PropertiesCount(m_props, count); }
    HRESULT PPGetProperty(int32_t position, int32_t* id, tagRCIPROPTYPE* type, BSTR* name,
                          VARIANT* value) override {
        return PropertiesGet(m_props, position, id, type, name, value);
    }
    HRESULT PPSetProperty(int32_t id, VARIANT value) override {
        return PropertiesSet(m_props, id, value);
    }

private:
    CProperties m_props;
    platform::com::Variant m_names, m_descriptions, m_groups;
    std::vector<platform::com::Bstr> m_labels, m_values;
};

} // namespace VEXA::PKREPORT

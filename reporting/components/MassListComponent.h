#pragma once
// The peak-list table ("Mass List"): the peak list of the main program's active spectrum.
// The designer chooses its columns (ITableProperty) and its sorting and row options
// (IProperties); at print time the engine asks for the header and the rows
// (ITableComponent), which the report-data server fills from one table request. The
// component hands header, alignments and rows on as they came.

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "interfaces/ReportComponents.h"
#include "interfaces/ReportInterface.h"
#include "reporting/components/Property.h"

#include <string>
#include <vector>

namespace VEXA::PKREPORT {

using platform::com::ComObject;

class CMSPeakListTable final
    : public ComObject<plugface::ITableComponent, plugface::ITableProperty, plugface::IProperties> {
public:
    enum : int32_t {
        kLayoutFromProgram = 0,
        kSortingFromProgram = 1,
        kPrintPeaks = 2,
        kNumPeaks = 3,
        kSortOrder = 4,
        kSortType = 5
    };
    CMSPeakListTable();

    HRESULT TCGetTableHeader(VARIANT* header, VARIANT* alignment) override;
    HRESULT TCGetNumRows(int32_t* count) override;
    // A row outside 0..count-1 answers E_INVALIDARG and writes nothing.
    HRESULT TCGetRow(int32_t row, VARIANT* cells, VARIANT* textColours,
                     VARIANT* backColours) override;

    HRESULT TPGetNumColumns(int32_t* count) override;
    HRESULT TPGetColumnHeader(int32_t index, int32_t* id, BSTR* text) override;
    // VT_EMPTY clears the selection, an array is taken as it is; anything else is refused.
    HRESULT TPSetColumnHeader(VARIANT columns) override;
    // The column choice has no name of its own: E_NOTIMPL.
    HRESULT TPGetTablePropertyName(BSTR* name) override;

    HRESULT PPGetNumProperties(int32_t* count) override { return PropertiesCount(m_props, count); }
    HRESULT PPGetProperty(int32_t position, int32_t* id, tagRCIPROPTYPE* type, BSTR* name,
                          VARIANT* value) override {
        return PropertiesGet(m_props, position, id, type, name, value);
    }
    HRESULT PPSetProperty(int32_t id, VARIANT value) override {
        return PropertiesSet(m_props, id, value);
    }

    // The table request the current settings make.
    PKReportIFaceLib::GetTableParameter Request() const;

private:
    CProperties m_props;
    VEXA::PKMETHODPARAMS::CQVMethodMassListLayoutParams m_layout;
    std::vector<int32_t> m_columnIds;       // every column of the layout, in map order
    std::vector<std::string> m_columnTexts; // their long texts, same order
    platform::com::Variant m_columns;       // the designer's selection
    platform::com::Variant m_header, m_alignment, m_rows; // the last answer
};

} // namespace VEXA::PKREPORT

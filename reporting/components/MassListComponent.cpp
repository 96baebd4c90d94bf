// The peak-list table and the table request it builds.
#include "reporting/components/MassListComponent.h"
#include "reporting/components/QVReportComponentsApp.h"

#include <cstring>

namespace VEXA::PKREPORT {

using namespace platform::com;
using namespace PKReportIFaceLib;

namespace {
// The number of rows of an answer; 0 for anything but a one-dimensional array.
int32_t RowCount(const VARIANT& rows) {
    // A VARIANT still empty, as before the first successful TCGetTableHeader, has no array flag
    // and so counts 0 rows.
    if (!(rows.vt & VT_ARRAY) || !rows.parray || SafeArrayGetDim(rows.parray) != 1)
        return 0;
    return static_cast<int32_t>(SafeArrayCount(rows.parray));
}
} // namespace

CMSPeakListTable::CMSPeakListTable() {
    // Fills two parallel lists: the id and the text at one index belong to the same column. The
    // sort choice, Request and TPGetColumnHeader all depend on that pairing.
    m_layout.GetAllLongHeaderNames(m_columnIds, m_columnTexts);
    // Joins the texts into a choice list with a bar after each one: columns A and B give "A|B|".
    // Choice index and column index therefore agree as long as no text contains a bar itself.
    std::string sortTypes;
    for (const std::string& text : m_columnTexts)
        sortTypes += text + "|";
    // The initial value of a choice is its whole list text, which selects the first choice.
    auto list = [](uint32_t id) { return Variant(BstrView(rsc_bstr(id).Get())); };
    m_props.emplace_back(kLayoutFromProgram, 200, Variant(true));
    m_props.emplace_back(kPrintPeaks, 202, list(203));
    m_props.emplace_back(kNumPeaks, 204, Variant(int32_t{20}));
    m_props.emplace_back(kSortingFromProgram, 201, Variant(true));
    m_props.emplace_back(kSortType, 207, Variant(sortTypes));
    m_props.emplace_back(kSortOrder, 205, list(206));
}

GetTableParameter CMSPeakListTable::Request() const {
    GetTableParameter record;
    std::memset(&record, 0, sizeof record);
    record.eTable = eTablePeakList;
    auto& p = record.param.msPeakList;
    // The server reads these as 1 or 0, not as VARIANT_TRUE.
    p.bLayoutFromProgram = ToInt32(m_props.GetValueByID(kLayoutFromProgram)) != 0 ? 1 : 0;
    p.bSortingFromProgram = ToInt32(m_props.GetValueByID(kSortingFromProgram)) != 0 ? 1 : 0;
    // Turns the choice into a column id. Choice 2 sends the third id; a choice outside the list
    // sends 0 instead of reading past the end.
    const int32_t sort = m_props.GetChoiceByID(kSortType);
    p.nSortColumnId = sort >= 0 && static_cast<size_t>(sort) < m_columnIds.size()
                          ? m_columnIds[static_cast<size_t>(sort)]
                          : 0;
    // The first entry of the order list, index 0, means ascending; any other index sends 0.
    p.bAscending = m_props.GetChoiceByID(kSortOrder) == 0 ? 1 : 0;
    p.ePrintPeaks = static_cast<EPrintPeaks>(m_props.GetChoiceByID(kPrintPeaks));
    // Sent whatever is chosen for the peaks to print, with 20 as the initial value.
    p.nNumPeaks = ToInt32(m_props.GetValueByID(kNumPeaks));
    return record;
}

// Fetches the whole table in one request and keeps it. It must run before TCGetNumRows and
// TCGetRow, which read the stored rows and never ask the server; changed settings or columns take
// effect at the next call.
HRESULT CMSPeakListTable::TCGetTableHeader(VARIANT* header, VARIANT* alignment) {
    if (!header || !alignment)
        return E_POINTER;
    ComPtr<IPKReportInterface> server;
    if (const HRESULT hr = theApp().GetPKReport(server); FAILED(hr))
        return hr;
    // A new request replaces the last answer, so a failed one leaves no stale rows.
    m_header.Clear();
    m_alignment.Clear();
    m_rows.Clear();
    const HRESULT hr = server->GetTable(Request(), m_columns, &m_header, &m_alignment, &m_rows);
    // A failed call may have filled some of the outputs already, so all three are cleared and
    // TCGetNumRows then gives 0.
    if (FAILED(hr)) {
        m_header.Clear();
        m_alignment.Clear();
        m_rows.Clear();
        return hr;
    }
    VariantInit(header);
    VariantInit(alignment);
    // VariantCopy duplicates the arrays, so the caller can clear its own copies while the members
    // stay valid.
    VariantCopy(header, &m_header);
    VariantCopy(alignment, &m_alignment);
    return S_OK;
}

HRESULT CMSPeakListTable::TCGetNumRows(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = RowCount(m_rows);
    return S_OK;
}

HRESULT CMSPeakListTable::TCGetRow(int32_t row, VARIANT* cells, VARIANT* textColours,
                                   VARIANT* backColours) {
    if (!cells || !textColours || !backColours)
        return E_POINTER;
    // Also keeps the code below from touching a null array, because RowCount gives 0 for one.
    if (row < 0 || row >= RowCount(m_rows))
        return E_INVALIDARG;
    int32_t low = 0;
    if (FAILED(SafeArrayGetLBound(m_rows.parray, 1, &low)))
        return E_INVALIDARG;
    // Rows count from 0 but the array may not: with a lower bound of 1, row 0 reads index 1.
    const int32_t index = low + row;
    Variant element;
    // Each row is itself a VARIANT holding that row's cells, so the outer array must be of type
    // VT_VARIANT for the element to be read into one.
    if (m_rows.vt == (VT_ARRAY | VT_VARIANT)) {
        if (const HRESULT hr = SafeArrayGetElement(m_rows.parray, &index, &element); FAILED(hr))
            return hr;
    } else {
        return E_FAIL; // rows of another kind than the server's
    }
    // Initialised first because an output may hold arbitrary bytes on entry. The row read above is
    // a copy, so handing it over leaves the stored table intact.
    VariantInit(cells);
    element.Detach(cells);
    VariantInit(textColours);
    VariantInit(backColours);
    return S_OK;
}

HRESULT CMSPeakListTable::TPGetNumColumns(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = m_layout.GetNumHeader();
    return S_OK;
}

// An index outside the list gives E_FAIL here, unlike TCGetRow, which answers E_INVALIDARG for a
// bad row.
HRESULT CMSPeakListTable::TPGetColumnHeader(int32_t index, int32_t* id, BSTR* text) {
    if (!id || !text)
        return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= m_columnIds.size())
        return E_FAIL;
    *id = m_columnIds[static_cast<size_t>(index)];
    *text = SysAllocStringUtf8(m_columnTexts[static_cast<size_t>(index)]);
    return S_OK;
}

// Stores the column choice for the next request. Just the array flag is tested, so the element
// type is left for the server to judge; anything neither empty nor an array is refused and the
// previous choice stays.
HRESULT CMSPeakListTable::TPSetColumnHeader(VARIANT columns) {
    if (columns.vt == VT_EMPTY) {
        m_columns.Clear();
        return S_OK;
    }
    if (!(columns.vt & VT_ARRAY))
        return E_INVALIDARG;
    m_columns = Variant(columns);
    return S_OK;
}

HRESULT CMSPeakListTable::TPGetTablePropertyName(BSTR* name) {
    return name ? E_NOTIMPL : E_POINTER;
}

} // namespace VEXA::PKREPORT

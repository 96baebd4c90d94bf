/*
 * Turns a peak list into a table of text cells, with one row per peak and one cell per column id
 * of the layout. FillTable writes the rows in list order. FillTableSorted has it fill a scratch
 * table, sorts small records that remember each row's position, and then moves the rows into the
 * caller's table in the new order. Sorting works on the displayed text or the number read from it,
 * not on the peak's full-precision value.
 */
#include "analysis/AnalysisCore/PeakListTable.h"

#include "platform/crt/Format.h"

#include <algorithm>
#include <cstring>

namespace VEXA::PEAKORA {

using platform::crt::Format;

namespace {

// "%<width>.<precision>f" of a value (width 0: none).
std::string Fixed(double value, int precision, int width = 0) {
    return Format("%*.*f", width, precision, value);
}

double Number(const std::string& text) {
    return platform::crt::StrToD(text.c_str());
}

} // namespace

CCntrlFillMSPeakListTable::~CCntrlFillMSPeakListTable() = default;

// A getter that returns false gives an empty cell, as does an unknown column id. The precision
// applies to mass and width only; the other numeric columns have fixed decimals.
std::string CCntrlFillMSPeakListTable::GetParamValueAsText(const CPELTPtr<IPeak>& peak, int column,
                                                           int precision, double largest) {
    double value = 0.0;
    switch (column) {
    case eMass:
        return peak->GetMass(value) ? Fixed(value, precision) : std::string();
    case eIntensity:
        return peak->GetIntensity(value) ? Fixed(value, 2) : std::string();
    case eWidth:
        // Negative widths are shown as empty. The minimum width of 3 pads only short texts: with
        // precision 0 a width of 2 becomes two spaces and "2".
        return peak->GetWidth(value) && value >= 0.0 ? Fixed(value, precision, 3) : std::string();
    case eSignalToNoise:
        return peak->GetSignalToNoiseRatio(value) ? Fixed(value, 1) : std::string();
    case eResolution:
        return peak->GetResolution(value) ? Fixed(value, 0) : std::string();
    case eArea:
        return peak->GetArea(value) ? Format("%.0f", value) : std::string();
    case eQuality:
        return peak->GetGoodness(value) ? Format("%.0f", value) : std::string();
    case eChiSquare:
        return peak->GetChiSquare(value) ? Format("%.2f", value) : std::string();
    case eRelativeIntensity:
        // Percent of the largest intensity: 250 with a largest of 1000 gives "25". A largest of 0
        // or less is replaced by 1 to avoid dividing by zero.
        return peak->GetIntensity(value) ? Fixed(value * 100.0 / (largest > 0.0 ? largest : 1.0), 0)
                                         : std::string();
    case eBackground: {
        bool background = false;
        return peak->GetBackgroundFlag(background) ? Format("%s", background ? "true" : "false")
                                                   : std::string();
    }
    default:
        return {};
    }
}

void CCntrlFillMSPeakListTable::FillTable(CTableEx& table,
                                          const VEXA::PKMETHODPARAMS::CQVMethodLayoutParams& layout,
                                          int precision) const {
    // Returns before anything is cleared, so without a peak list the table keeps its old content.
    if (!m_pPeakList)
        return;
    table.RemoveAll();
    table.m_Header.RemoveAll();
    for (int32_t id : layout.m_aColumnIDs) {
        std::string header;
        if (layout.GetShortString(id, header))
            table.m_Header.Add(header);
    }
    // The largest intensity costs a pass over the list: only the relative column needs it.
    const bool relative = std::find(layout.m_aColumnIDs.begin(), layout.m_aColumnIDs.end(),
                                    eRelativeIntensity) != layout.m_aColumnIDs.end();
    const double largest = relative ? m_pPeakList->GetMinMaxIntensity().second : 0.0;
    const auto& peaks = m_pPeakList->Vector();
    table.reserve(peaks.size());
    for (const CPELTPtr<IPeak>& peak : peaks) {
        CTableEntry row;
        row.reserve(layout.m_aColumnIDs.size());
        for (int32_t id : layout.m_aColumnIDs)
            row.Add(GetParamValueAsText(peak, id, precision, largest));
        table.push_back(std::move(row));
    }
}

void CCntrlFillMSPeakListTable::FillTableSorted(
    CTableEx& table, const VEXA::PKMETHODPARAMS::CQVMethodLayoutParams& layout, int precision,
    int column, bool ascending, std::vector<CPELTPtr<IPeak>>* peaks) const {
    if (!m_pPeakList)
        return;
    const uint32_t n = m_pPeakList->GetSize();
    CTableEx scratch;
    FillTable(scratch, layout, precision);
    // The records below use list positions as indices into scratch, so the counts must agree. On a
    // mismatch neither the table nor peaks has been touched.
    if (static_cast<uint32_t>(scratch.GetSize()) != n)
        return;
    // The sort column's text is the cell's when the layout shows the column.
    const auto shown = std::find(layout.m_aColumnIDs.begin(), layout.m_aColumnIDs.end(), column);
    // Index of the sort column among the cells: 1 when the layout shows mass, intensity, area and
    // the sort is by intensity. For a hidden column it equals the column count, so shown is tested
    // before it is used.
    const size_t cell = static_cast<size_t>(shown - layout.m_aColumnIDs.begin());
    const bool byNumber = column != eBackground;
    const double largest = column == eRelativeIntensity && shown == layout.m_aColumnIDs.end()
                               ? m_pPeakList->GetMinMaxIntensity().second
                               : 0.0;
    std::vector<SORT_TABLE_INFO> records(n);
    for (uint32_t i = 0; i < n; ++i) {
        records[i].m_pPeak = m_pPeakList->GetItem(i);
        records[i].m_iPosition = static_cast<int>(i);
        const CTableEntry& row = scratch[i];
        records[i].m_sText =
            shown != layout.m_aColumnIDs.end() && cell < row.size()
                ? row[cell]
                : GetParamValueAsText(records[i].m_pPeak, column, precision, largest);
        // Read once: the comparisons then see the very numbers the texts read as.
        if (byNumber)
            records[i].m_dNumber = Number(records[i].m_sText);
    }
    // Peaks whose texts read alike compare equal: 1000.01 and 1000.04 are both "1000.0" at one
    // decimal. std::sort is not stable, so their relative order is unspecified.
    if (!byNumber)
        std::sort(records.begin(), records.end(), ascending ? SortTextAsc : SortTextDesc);
    else
        std::sort(records.begin(), records.end(),
                  ascending ? SortTextAsNumberAsc : SortTextAsNumberDesc);
    // Optional output: entry j is the peak behind row j of the sorted table, which lets a caller
    // get from a row back to its peak.
    if (peaks) {
        peaks->resize(n);
        for (uint32_t j = 0; j < n; ++j)
            (*peaks)[j] = records[j].m_pPeak;
    }
    table.RemoveAll();
    table.m_Header = std::move(scratch.m_Header);
    table.reserve(n);
    // Each position occurs in exactly one record, so no scratch row is moved from twice.
    for (uint32_t j = 0; j < n; ++j)
        table.push_back(std::move(scratch[static_cast<size_t>(records[j].m_iPosition)]));
}

// Compares byte by byte, so "false" sorts before "true". Numbers would come out wrong, with "10"
// before "9", hence the numeric comparers.
bool CCntrlFillMSPeakListTable::SortTextAsc(const SORT_TABLE_INFO& a, const SORT_TABLE_INFO& b) {
    return std::strcmp(a.m_sText.c_str(), b.m_sText.c_str()) < 0;
}
// Swaps the arguments instead of negating the result: equal texts must give false both ways, as
// std::sort requires a strict ordering.
bool CCntrlFillMSPeakListTable::SortTextDesc(const SORT_TABLE_INFO& a, const SORT_TABLE_INFO& b) {
    return SortTextAsc(b, a);
}
bool CCntrlFillMSPeakListTable::SortTextAsNumberAsc(const SORT_TABLE_INFO& a,
                                                    const SORT_TABLE_INFO& b) {
    return a.m_dNumber < b.m_dNumber;
}
bool CCntrlFillMSPeakListTable::SortTextAsNumberDesc(const SORT_TABLE_INFO& a,
                                                     const SORT_TABLE_INFO& b) {
    return a.m_dNumber > b.m_dNumber;
}

} // namespace VEXA::PEAKORA

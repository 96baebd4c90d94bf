/*
 * Holds the peak rows of the standard finder, orders and shortens them, converts them from the
 * generic result and writes them as XML. Each value in a row has its own validity flag, which
 * conversion, sorting and output consult before using the value. The list carries its sort state
 * in m_bSorted and m_SortCriteria, which replacing or clearing the rows resets. Both sort methods
 * store the criterion first, let SortCriteriaAvailable check it against the list, and then order
 * the rows by the member that KeyOf selects.
 */
#include "toolbox/peaks/StandardFinderResult.h"

#include <algorithm>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/IndexRounding.h"
#include "toolbox/peaks/KeyedSort.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/PeakListXML.h"

namespace VEXA::QUOR {

// Drops the flags and leaves the numbers in place, so a value must not be read without looking at
// its flag.
void tagStandardFinderResult::Invalidate() {
    SNRatioValid = IntensityValid = MassValid = WidthValid = AreaValid = GoodnessValid =
        StartIdxValid = EndIdxValid = false;
}

// A row without the value compares false in both directions, so it counts as equivalent to every
// other row instead of being sorted by a stale number.
#define QUOR_ROW_COMPARATORS(NAME)                                                                 \
    bool tagStandardFinderResult::cmp_##NAME##Desc(const tagStandardFinderResult& a,               \
                                                   const tagStandardFinderResult& b) {             \
        return a.NAME##Valid && b.NAME##Valid && a.NAME > b.NAME;                                  \
    }                                                                                              \
    bool tagStandardFinderResult::cmp_##NAME##Asc(const tagStandardFinderResult& a,                \
                                                  const tagStandardFinderResult& b) {              \
        return a.NAME##Valid && b.NAME##Valid && a.NAME < b.NAME;                                  \
    }
// Each use defines a Desc and an Asc function; the name must match both a value member and its
// flag, as Mass and MassValid do.
QUOR_ROW_COMPARATORS(Mass)
QUOR_ROW_COMPARATORS(Area)
QUOR_ROW_COMPARATORS(Intensity)
QUOR_ROW_COMPARATORS(SNRatio)
QUOR_ROW_COMPARATORS(Goodness)
#undef QUOR_ROW_COMPARATORS

CStandardFinderResult& CStandardFinderResult::operator=(const CStandardFinderResult& other) {
    if (this != &other) {
        m_PeakList = other.m_PeakList;
        m_bSorted = other.m_bSorted;
        m_SortCriteria = other.m_SortCriteria;
    }
    return *this;
}

CStandardFinderResult::CStandardFinderResult(const CPeakFinderResult& other) {
    *this = other;
}

// Carries over the order of the rows as well as their sort state, so a sorted source needs no new
// sort. Values not valid in the source stay unset here.
CStandardFinderResult& CStandardFinderResult::operator=(const CPeakFinderResult& other) {
    ClearResult();
    // Must come after ClearResult, which would reset both members again.
    if (other.IsSorted()) {
        m_bSorted = true;
        m_SortCriteria = other.GetSortCriteria();
    }
    m_PeakList.reserve(other.GetCount());
    for (const tagPeakFinderResult& g : other.GetResultRef()) {
        tagStandardFinderResult row;
        if (g.SNRatioValid)
            row.Set_SNRatio(g.SNRatio);
        if (g.IntensityValid)
            row.Set_Intensity(g.Intensity);
        if (g.MassValid)
            row.Set_Mass(g.Mass);
        if (g.WidthValid)
            row.Set_Width(g.Width);
        if (g.AreaValid)
            row.Set_Area(g.Area);
        if (g.GoodnessValid)
            row.Set_Goodness(g.Goodness);
        // The generic rows may have fractional indices, while the rows here hold whole ones; hence
        // the rounding.
        if (g.StartIdxValid)
            row.Set_StartIdx(RoundIndex(g.StartIdx));
        if (g.EndIdxValid)
            row.Set_EndIdx(RoundIndex(g.EndIdx));
        m_PeakList.push_back(row);
    }
    return *this;
}

void CStandardFinderResult::ClearResult() {
    m_PeakList.clear();
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

// New rows count as unsorted whatever order they arrive in, until one of the sort methods has run.
void CStandardFinderResult::SetResult(const std::vector<tagStandardFinderResult>& rows) {
    m_PeakList = rows;
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

namespace {
// The row value of a criterion 0..11 (the callers have checked the range); the rows have
// no fractional index, so 10 and 11 use the mass.
RowKey<tagStandardFinderResult> KeyOf(CBaseFinderParameter::ENUM_SORTCRITERIA criterion) {
    using R = tagStandardFinderResult;
    // Descending and ascending variants are adjacent numbers, so halving maps both to one member:
    // 4 and 5 give 2, the intensity. The direction is taken from the parity by the callers.
    switch (criterion / 2) {
    case 1:
        return {&R::Area, &R::AreaValid};
    case 2:
        return {&R::Intensity, &R::IntensityValid};
    case 3:
        return {&R::SNRatio, &R::SNRatioValid};
    case 4:
        return {&R::Goodness, &R::GoodnessValid};
    default:
        return {&R::Mass, &R::MassValid};
    }
}

bool InRange(CBaseFinderParameter::ENUM_SORTCRITERIA criterion) {
    return criterion >= CBaseFinderParameter::MASS_DESC &&
           criterion <= CBaseFinderParameter::DINDEX_ASC;
}
} // namespace

// The range check has to come first, because KeyOf would answer an unknown criterion with the
// mass.
bool CStandardFinderResult::HasSortValue(const tagStandardFinderResult& row,
                                         ENUM_SORTCRITERIA criterion) {
    if (!InRange(criterion))
        return false;
    const RowKey<tagStandardFinderResult> key = KeyOf(criterion);
    return row.*key.valid && Comparable(row.*key.value);
}

// Sorts by index fall back to the mass, in agreement with KeyOf. A number outside the enumeration
// yields a null pointer, which SortCriteriaAvailable uses to reject it.
CStandardFinderResult::Comparator
CStandardFinderResult::GetComparator(ENUM_SORTCRITERIA criterion) {
    switch (criterion) {
    case CBaseFinderParameter::MASS_DESC:
    case CBaseFinderParameter::DINDEX_DESC:
        return &tagStandardFinderResult::cmp_MassDesc;
    case CBaseFinderParameter::MASS_ASC:
    case CBaseFinderParameter::DINDEX_ASC:
        return &tagStandardFinderResult::cmp_MassAsc;
    case CBaseFinderParameter::AREA_DESC:
        return &tagStandardFinderResult::cmp_AreaDesc;
    case CBaseFinderParameter::AREA_ASC:
        return &tagStandardFinderResult::cmp_AreaAsc;
    case CBaseFinderParameter::INTENSITY_DESC:
        return &tagStandardFinderResult::cmp_IntensityDesc;
    case CBaseFinderParameter::INTENSITY_ASC:
        return &tagStandardFinderResult::cmp_IntensityAsc;
    case CBaseFinderParameter::SN_DESC:
        return &tagStandardFinderResult::cmp_SNRatioDesc;
    case CBaseFinderParameter::SN_ASC:
        return &tagStandardFinderResult::cmp_SNRatioAsc;
    case CBaseFinderParameter::GOODNESS_DESC:
        return &tagStandardFinderResult::cmp_GoodnessDesc;
    case CBaseFinderParameter::GOODNESS_ASC:
        return &tagStandardFinderResult::cmp_GoodnessAsc;
    }
    return nullptr;
}

// Looks at the criterion stored in m_SortCriteria, and of the rows just at the flag of the first
// one. An empty list gives false, which is why both sort methods deal with that case beforehand.
bool CStandardFinderResult::SortCriteriaAvailable() const {
    if (m_PeakList.empty()) {
        CQUORError::Log(1, "SortCriteriaAvailable, m_PeakList.size() == 0");
        return false;
    }
    CQUORError::Log(1, "SortCriteriaAvailable, c_sortCriteria = %d",
                    static_cast<int>(m_SortCriteria));
    if (GetComparator(m_SortCriteria) == nullptr)
        return false;
    return m_PeakList.front().*KeyOf(m_SortCriteria).valid;
}

// An empty list counts as success and leaves the sort state as it is.
bool CStandardFinderResult::Sort(ENUM_SORTCRITERIA criterion) {
    if (m_PeakList.empty())
        return true;
    // Stored before the check because SortCriteriaAvailable takes no argument and reads this
    // member.
    m_SortCriteria = criterion;
    if (!SortCriteriaAvailable()) {
        CQUORError::Log(1, "Sort, sortCriteria not available");
        return false;
    }
    // Even criteria sort descending, odd ones ascending. Passing the full size asks for all rows
    // in order.
    OrderRows(m_PeakList.begin(), m_PeakList.end(), KeyOf(criterion), criterion % 2 == 0,
              m_PeakList.size());
    m_bSorted = true;
    return true;
}

// Keeps the first n rows in the order of the criterion and drops the rest. Nothing is dropped when
// the criterion is not available.
bool CStandardFinderResult::PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n) {
    CQUORError::Log(1, "PartialSortResize criteria %d nPeaks %d", static_cast<int>(criterion),
                    static_cast<int>(n));
    if (m_PeakList.empty()) {
        CQUORError::Log(1, "PartialSortResize, m_PeakList.size() == 0");
        return true;
    }
    m_SortCriteria = criterion;
    if (!SortCriteriaAvailable()) {
        CQUORError::Log(1, "PartialSortResize, sortCriteria not available");
        return false;
    }
    // With 10 rows and n = 3 the first 3 places are ordered and the list is cut to 3. With n = 20
    // the limit is 10, so resize never appends empty rows; n = 0 empties the list.
    const size_t m = std::min<size_t>(n, m_PeakList.size());
    OrderRows(m_PeakList.begin(), m_PeakList.end(), KeyOf(criterion), criterion % 2 == 0, m);
    m_bSorted = true;
    m_PeakList.resize(m);
    return true;
}

// Writes the rows in their present order. A value without its flag is left out instead of being
// written as 0, so the peaks may differ in the entries they have.
void CStandardFinderResult::GetAsXML(std::ostream& out) const {
    PeakListXML::WriteHeader(out);
    for (const tagStandardFinderResult& row : m_PeakList) {
        PeakListXML::WritePeakStart(out);
        if (row.MassValid)
            PeakListXML::WriteValue(out, "mass", row.Mass);
        if (row.StartIdxValid)
            PeakListXML::WriteValue(out, "lind", static_cast<double>(row.StartIdx));
        if (row.EndIdxValid)
            PeakListXML::WriteValue(out, "rind", static_cast<double>(row.EndIdx));
        if (row.IntensityValid)
            PeakListXML::WriteValue(out, "absi", row.Intensity);
        if (row.AreaValid)
            PeakListXML::WriteValue(out, "area", row.Area);
        // Derived from two values and therefore needs both flags: mass 1000 and width 0.5 give
        // 2000.
        if (row.WidthValid && row.MassValid)
            PeakListXML::WriteValue(out, "reso", row.Mass / row.Width);
        if (row.GoodnessValid)
            PeakListXML::WriteValue(out, "goodn", row.Goodness);
        PeakListXML::WritePeakEnd(out);
    }
    PeakListXML::WriteFooter(out);
}

} // namespace VEXA::QUOR

/*
 * Keeps a list of peak rows whose values are each optional, and sorts, thins, converts and prints
 * it. Rows come in from other finders' results and go out as columns or XML, with the flag beside
 * a value telling whether it counts. Sorting stores the wanted criterion, tests it on the first
 * row, then orders by the value that KeyOf picks. This rests on the numbering of the criteria:
 * half the number names the value, and an even number means descending.
 */
#include "toolbox/peaks/PeakFinderResult.h"

#include <algorithm>

#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/KeyedSort.h"
#include "toolbox/peaks/PeakListXML.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

namespace VEXA::QUOR {

// The constructor calls this too, so a value not set afterwards stays 0 with a clear flag. A new
// member must join these chains, or fresh rows would hold an indeterminate value.
void tagPeakFinderResult::Invalidate() {
    PeakIndex = 0;
    DoubleIndex = Mass = Intensity = SNRatio = StartIdx = EndIdx = Width = Area = Goodness =
        Baseline = 0.0;
    PeakIndexValid = DoubleIndexValid = MassValid = IntensityValid = SNRatioValid = StartIdxValid =
        EndIdxValid = WidthValid = AreaValid = GoodnessValid = BaselineValid = false;
}

// NAME is pasted into the function, value and flag names, so these must be spelled alike. A row
// without the value compares false both ways: with masses 5, none and 3, the middle row ties with
// both neighbours, yet 5 and 3 differ.
#define QUOR_ROW_COMPARATORS(NAME)                                                                 \
    bool tagPeakFinderResult::cmp_##NAME##Desc(const tagPeakFinderResult& a,                       \
                                               const tagPeakFinderResult& b) {                     \
        return a.NAME##Valid && b.NAME##Valid && a.NAME > b.NAME;                                  \
    }                                                                                              \
    bool tagPeakFinderResult::cmp_##NAME##Asc(const tagPeakFinderResult& a,                        \
                                              const tagPeakFinderResult& b) {                      \
        return a.NAME##Valid && b.NAME##Valid && a.NAME < b.NAME;                                  \
    }
QUOR_ROW_COMPARATORS(Mass)
QUOR_ROW_COMPARATORS(Area)
QUOR_ROW_COMPARATORS(Intensity)
QUOR_ROW_COMPARATORS(SNRatio)
QUOR_ROW_COMPARATORS(Goodness)
QUOR_ROW_COMPARATORS(DoubleIndex)
#undef QUOR_ROW_COMPARATORS

CPeakFinderResult& CPeakFinderResult::operator=(const CPeakFinderResult& other) {
    if (this != &other) {
        m_PeakList = other.m_PeakList;
        m_bSorted = other.m_bSorted;
        m_SortCriteria = other.m_SortCriteria;
    }
    return *this;
}

CPeakFinderResult::CPeakFinderResult(const CStandardFinderResult& other) {
    *this = other;
}
CPeakFinderResult::CPeakFinderResult(const CSumPeakFinderResult& other) {
    other.ConvertToPeakFinderResult(*this);
}
CPeakFinderResult::CPeakFinderResult(const CEnhSumPeakFinderResult& other) {
    other.ConvertToPeakFinderResult(*this);
}

// PeakIndex, DoubleIndex and Baseline stay invalid, so these rows cannot be sorted by DoubleIndex
// and get no "ind" element in the XML.
CPeakFinderResult& CPeakFinderResult::operator=(const CStandardFinderResult& other) {
    // The standard finder's rows carry every value it computes; they are taken as valid.
    std::vector<tagPeakFinderResult> rows;
    rows.reserve(other.GetResultRef().size());
    for (const tagStandardFinderResult& s : other.GetResultRef()) {
        tagPeakFinderResult row;
        row.Set_Mass(s.Mass);
        row.Set_Width(s.Width);
        row.Set_Intensity(s.Intensity);
        row.Set_SNRatio(s.SNRatio);
        row.Set_Area(s.Area);
        row.Set_Goodness(s.Goodness);
        row.Set_StartIdx(static_cast<double>(s.StartIdx));
        row.Set_EndIdx(static_cast<double>(s.EndIdx));
        rows.push_back(row);
    }
    // The old rows go only after all new ones are built, so an allocation failure in the loop
    // leaves the list as it was.
    m_PeakList = std::move(rows);
    m_bSorted = other.IsSorted();
    m_SortCriteria = other.GetSortCriteria();
    return *this;
}

CPeakFinderResult& CPeakFinderResult::operator=(const CSumPeakFinderResult& other) {
    other.ConvertToPeakFinderResult(*this);
    return *this;
}

CPeakFinderResult& CPeakFinderResult::operator=(const CEnhSumPeakFinderResult& other) {
    other.ConvertToPeakFinderResult(*this);
    return *this;
}

void CPeakFinderResult::ClearResult() {
    m_PeakList.clear();
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

// No row has a value left to order by, so the sorted flag is dropped. On a list with rows, Sort
// then returns false until the first row gets the value asked for.
void CPeakFinderResult::InvalidateResult() {
    for (tagPeakFinderResult& row : m_PeakList)
        row.Invalidate();
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

// Values and flags are copied together, so a value missing at the source becomes missing at the
// destination. With four rows, (3, 1) copies the last row over the second, while (4, 1) does
// nothing. The sorted flag is not touched.
void CPeakFinderResult::OverwritePeakAttributes(unsigned source, unsigned destination) {
    if (source == 0 || destination == 0 || source == destination)
        return;
    if (source >= m_PeakList.size() || destination >= m_PeakList.size())
        return;
    m_PeakList[destination] = m_PeakList[source];
}

namespace {
// The row value of a criterion 0..11 (the callers have checked the range).
RowKey<tagPeakFinderResult> KeyOf(CBaseFinderParameter::ENUM_SORTCRITERIA criterion) {
    using R = tagPeakFinderResult;
    // Integer division joins the two directions of a value: 8 and 9 both give 4, Goodness. A
    // number above 11 would pass for DoubleIndex, so the range must be tested before the call.
    switch (criterion / 2) {
    case 0:
        return {&R::Mass, &R::MassValid};
    case 1:
        return {&R::Area, &R::AreaValid};
    case 2:
        return {&R::Intensity, &R::IntensityValid};
    case 3:
        return {&R::SNRatio, &R::SNRatioValid};
    case 4:
        return {&R::Goodness, &R::GoodnessValid};
    default:
        return {&R::DoubleIndex, &R::DoubleIndexValid};
    }
}

// Testing the two ends is enough only while the criteria are numbered without gaps.
bool InRange(CBaseFinderParameter::ENUM_SORTCRITERIA criterion) {
    return criterion >= CBaseFinderParameter::MASS_DESC &&
           criterion <= CBaseFinderParameter::DINDEX_ASC;
}
} // namespace

bool CPeakFinderResult::HasSortValue(const tagPeakFinderResult& row, ENUM_SORTCRITERIA criterion) {
    if (!InRange(criterion))
        return false;
    const RowKey<tagPeakFinderResult> key = KeyOf(criterion);
    return row.*key.valid && Comparable(row.*key.value);
}

// The null after the switch covers numbers outside the enumeration, and SortCriteriaAvailable uses
// it as its range test. A new criterion has to be added here, in KeyOf and in InRange.
CPeakFinderResult::Comparator CPeakFinderResult::GetComparator(ENUM_SORTCRITERIA criterion) {
    switch (criterion) {
    case CBaseFinderParameter::MASS_DESC:
        return &tagPeakFinderResult::cmp_MassDesc;
    case CBaseFinderParameter::MASS_ASC:
        return &tagPeakFinderResult::cmp_MassAsc;
    case CBaseFinderParameter::AREA_DESC:
        return &tagPeakFinderResult::cmp_AreaDesc;
    case CBaseFinderParameter::AREA_ASC:
        return &tagPeakFinderResult::cmp_AreaAsc;
    case CBaseFinderParameter::INTENSITY_DESC:
        return &tagPeakFinderResult::cmp_IntensityDesc;
    case CBaseFinderParameter::INTENSITY_ASC:
        return &tagPeakFinderResult::cmp_IntensityAsc;
    case CBaseFinderParameter::SN_DESC:
        return &tagPeakFinderResult::cmp_SNRatioDesc;
    case CBaseFinderParameter::SN_ASC:
        return &tagPeakFinderResult::cmp_SNRatioAsc;
    case CBaseFinderParameter::GOODNESS_DESC:
        return &tagPeakFinderResult::cmp_GoodnessDesc;
    case CBaseFinderParameter::GOODNESS_ASC:
        return &tagPeakFinderResult::cmp_GoodnessAsc;
    case CBaseFinderParameter::DINDEX_DESC:
        return &tagPeakFinderResult::cmp_DoubleIndexDesc;
    case CBaseFinderParameter::DINDEX_ASC:
        return &tagPeakFinderResult::cmp_DoubleIndexAsc;
    }
    return nullptr;
}

// If the first row lacks a mass and the second has one, the answer for MASS_DESC is false; the
// other way round it is true. A NaN with its flag set passes here, unlike in HasSortValue.
bool CPeakFinderResult::SortCriteriaAvailable() const {
    if (m_PeakList.empty())
        return false;
    if (GetComparator(m_SortCriteria) == nullptr)
        return false;
    // Only the flag of the first row decides, as it always has.
    return m_PeakList.front().*KeyOf(m_SortCriteria).valid;
}

bool CPeakFinderResult::Sort(ENUM_SORTCRITERIA criterion) {
    if (m_PeakList.empty())
        return true;
    // Stored before the test because SortCriteriaAvailable reads the member; after a refusal the
    // new criterion stays stored.
    m_SortCriteria = criterion;
    if (!SortCriteriaAvailable())
        return false;
    // Criterion 0 gives mass with true for descending, 1 gives mass with false. The last argument
    // is the number of leading rows wanted in order, here the whole list.
    OrderRows(m_PeakList.begin(), m_PeakList.end(), KeyOf(criterion), criterion % 2 == 0,
              m_PeakList.size());
    m_bSorted = true;
    return true;
}

bool CPeakFinderResult::PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n) {
    if (m_PeakList.empty())
        return true;
    m_SortCriteria = criterion;
    if (!SortCriteriaAvailable())
        return false;
    // The explicit type is needed because unsigned and size_t may differ and min takes one type.
    // With n 0 an accepted criterion leaves an empty list that is marked sorted.
    const size_t m = std::min<size_t>(n, m_PeakList.size());
    // With five rows, two of them with an area, and n 3, a sort by area keeps those two and the
    // first of the other three.
    OrderRows(m_PeakList.begin(), m_PeakList.end(), KeyOf(criterion), criterion % 2 == 0, m);
    // When fewer rows than m have the value, the rest of the m come from the rows without
    // it, which the partition left in their previous order.
    m_bSorted = true;
    m_PeakList.resize(m);
    return true;
}

// The remaining rows keep their relative order, so the sorted flag and criterion stay as they are.
CQUORError::ERRORCODES CPeakFinderResult::EraseIndexedPeaks(std::vector<unsigned>& indices) {
    CPeakListFilter<CPeakFinderResult> filter;
    return filter.EraseIndexedPeaks(*this, indices);
}

// Each row appends one entry to every column filled here, so entry i belongs to row i throughout.
// A missing value becomes -1, but a missing Baseline becomes 0. The flags now stand for whole
// columns, and one row is enough to set them: masses 500 and none give 500 and -1 with MassValid
// set.
void CPeakFinderResult::ConvertToSumPeakFinderResult(CSumPeakFinderResult& target) const {
    // Must come first, as the loop only appends entries and only switches flags on. An unsorted
    // list passes on neither its flag nor its criterion.
    target.Clear();
    if (m_bSorted) {
        target.SetSorted(true);
        target.SetSortCriteria(m_SortCriteria);
    }
    target.Reserve(static_cast<int>(m_PeakList.size()));
    for (const tagPeakFinderResult& row : m_PeakList) {
        target.PeakIndex.push_back(row.PeakIndexValid ? row.PeakIndex : -1);
        target.DoubleIndex.push_back(row.DoubleIndexValid ? row.DoubleIndex : -1.0);
        target.Mass.push_back(row.MassValid ? row.Mass : -1.0);
        target.Intensity.push_back(row.IntensityValid ? row.Intensity : -1.0);
        target.Width.push_back(row.WidthValid ? row.Width : -1.0);
        target.Area.push_back(row.AreaValid ? row.Area : -1.0);
        target.StartIdx.push_back(row.StartIdxValid ? row.StartIdx : -1.0);
        target.EndIdx.push_back(row.EndIdxValid ? row.EndIdx : -1.0);
        target.SNRatio.push_back(row.SNRatioValid ? row.SNRatio : -1.0);
        target.Goodness.push_back(row.GoodnessValid ? row.Goodness : -1.0);
        target.Baseline.push_back(row.BaselineValid ? row.Baseline : 0.0);
        target.PeakIndexValid |= row.PeakIndexValid;
        target.DoubleIndexValid |= row.DoubleIndexValid;
        target.MassValid |= row.MassValid;
        target.IntensityValid |= row.IntensityValid;
        target.WidthValid |= row.WidthValid;
        target.AreaValid |= row.AreaValid;
        target.StartIdxValid |= row.StartIdxValid;
        target.EndIdxValid |= row.EndIdxValid;
        target.SNRatioValid |= row.SNRatioValid;
        target.GoodnessValid |= row.GoodnessValid;
        target.BaselineValid |= row.BaselineValid;
    }
}

// Differs from the conversion above in two points: PeakIndex is not handed over, and a missing
// Baseline becomes -1 instead of 0.
void CPeakFinderResult::ConvertToEnhSumPeakFinderResult(CEnhSumPeakFinderResult& target) const {
    target.Clear();
    if (m_bSorted) {
        target.SetSorted(true);
        target.SetSortCriteria(m_SortCriteria);
    }
    target.Reserve(static_cast<int>(m_PeakList.size()));
    for (const tagPeakFinderResult& row : m_PeakList) {
        target.DoubleIndex.push_back(row.DoubleIndexValid ? row.DoubleIndex : -1.0);
        target.Mass.push_back(row.MassValid ? row.Mass : -1.0);
        target.Intensity.push_back(row.IntensityValid ? row.Intensity : -1.0);
        target.Area.push_back(row.AreaValid ? row.Area : -1.0);
        target.Width.push_back(row.WidthValid ? row.Width : -1.0);
        target.StartIdx.push_back(row.StartIdxValid ? row.StartIdx : -1.0);
        target.EndIdx.push_back(row.EndIdxValid ? row.EndIdx : -1.0);
        target.SNRatio.push_back(row.SNRatioValid ? row.SNRatio : -1.0);
        target.Goodness.push_back(row.GoodnessValid ? row.Goodness : -1.0);
        target.Baseline.push_back(row.BaselineValid ? row.Baseline : -1.0);
        target.DoubleIndexValid |= row.DoubleIndexValid;
        target.MassValid |= row.MassValid;
        target.IntensityValid |= row.IntensityValid;
        target.AreaValid |= row.AreaValid;
        target.WidthValid |= row.WidthValid;
        target.StartIdxValid |= row.StartIdxValid;
        target.EndIdxValid |= row.EndIdxValid;
        target.SNRatioValid |= row.SNRatioValid;
        target.GoodnessValid |= row.GoodnessValid;
        target.BaselineValid |= row.BaselineValid;
    }
}

// A row without valid values still gives a peak element with its fixed lines. PeakIndex, SNRatio
// and Baseline are not written even when valid.
void CPeakFinderResult::GetAsXML(std::ostream& out, bool withWidth) const {
    PeakListXML::WriteHeader(out);
    for (const tagPeakFinderResult& row : m_PeakList) {
        PeakListXML::WritePeakStart(out);
        if (row.MassValid)
            PeakListXML::WriteValue(out, "mass", row.Mass);
        if (row.DoubleIndexValid)
            PeakListXML::WriteValue(out, "ind", row.DoubleIndex);
        if (row.StartIdxValid)
            PeakListXML::WriteValue(out, "lind", row.StartIdx);
        if (row.EndIdxValid)
            PeakListXML::WriteValue(out, "rind", row.EndIdx);
        if (row.IntensityValid)
            PeakListXML::WriteValue(out, "absi", row.Intensity);
        if (row.AreaValid)
            PeakListXML::WriteValue(out, "area", row.Area);
        // Needs both flags because it is a quotient: mass 1000 and width 0.25 give 4000. It is
        // written whether or not withWidth is set.
        if (row.WidthValid && row.MassValid)
            PeakListXML::WriteValue(out, "reso", row.Mass / row.Width);
        if (withWidth && row.WidthValid)
            PeakListXML::WriteValue(out, "fwhm", row.Width);
        if (row.GoodnessValid)
            PeakListXML::WriteValue(out, "goodn", row.Goodness);
        PeakListXML::WritePeakEnd(out);
    }
    PeakListXML::WriteFooter(out);
}

// Compacts the rows in place with a read and a write position. Rows A B C D E with indices 3, 1,
// 3: the indices become 1, 3, 3, A stays, C moves to slot 1, E to slot 2, and the cut to three
// rows leaves A C E.
template <class TResult>
CQUORError::ERRORCODES CPeakListFilter<TResult>::EraseIndexedPeaks(TResult& result,
                                                                   std::vector<unsigned>& indices) {
    if (indices.empty())
        return CQUORError::OK;
    auto& rows = result.GetResultRef();
    const size_t count = rows.size();
    // The whole index list is checked before anything changes, so the error return leaves both the
    // rows and the order of the indices untouched.
    for (unsigned index : indices)
        if (index >= count)
            return TResult::INDEX_OUT_OF_RANGE;
    // The pass below walks the indices forwards only, so they must ascend.
    if (!std::is_sorted(indices.begin(), indices.end()))
        std::sort(indices.begin(), indices.end());
    // One pass: rows not listed move up over the removed ones; a repeated index counts once.
    size_t write = 0;
    size_t next = 0;
    for (size_t read = 0; read < count; ++read) {
        bool erase = false;
        // A loop, because a duplicate left behind would hold next at a row already passed, and no
        // later row would be removed.
        while (next < indices.size() && indices[next] == read) {
            erase = true;
            ++next;
        }
        if (!erase) {
            if (write != read)
                rows[write] = rows[read];
            ++write;
        }
    }
    rows.resize(write);
    return CQUORError::OK;
}

// The member is defined in this source file, so other units link to this instantiation; a filter
// for another result class would need its own.
template class CPeakListFilter<CPeakFinderResult>;

} // namespace VEXA::QUOR

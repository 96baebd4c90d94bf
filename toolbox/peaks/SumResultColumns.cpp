/*
 * Runs one operation over the ten double columns and, through the Own hooks, over the column a
 * derived result adds. Rows exist only as equal positions in separate vectors, so sorting first
 * checks that the flagged columns match the key's length and then moves them with one shared
 * sorter. The flag decides whether a column is sorted, copied or read, while Clear, Resize,
 * Reserve and Erase act regardless of it. The sort state is kept beside the columns, and Resize
 * and Erase leave it as it is.
 */
#include "toolbox/peaks/SumResultColumns.h"

#include <algorithm>
#include <cstdint>

#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumResultSorter.h"

namespace VEXA::QUOR {

void CSumResultColumns::Clear() {
    ClearOwn();
    ForEachDoubleColumn([](bool& valid, std::vector<double>& column) {
        valid = false;
        column.clear();
    });
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

void CSumResultColumns::Resize(int n) {
    // A negative n cast to size_t would ask for an enormous length. The flags are not changed
    // below, so a resized column still counts as missing until its flag is set.
    if (n < 0)
        return;
    ResizeOwn(static_cast<size_t>(n));
    ForEachDoubleColumn(
        [n](bool&, std::vector<double>& column) { column.resize(static_cast<size_t>(n), 0.0); });
}

void CSumResultColumns::Reserve(int n) {
    if (n < 0)
        return;
    ReserveOwn(static_cast<size_t>(n));
    ForEachDoubleColumn(
        [n](bool&, std::vector<double>& column) { column.reserve(static_cast<size_t>(n)); });
}

void CSumResultColumns::Erase(int first, int last) {
    EraseOwn(first, last);
    ForEachDoubleColumn([first, last](bool&, std::vector<double>& column) {
        // The limits are taken per column because unflagged columns may be shorter: first = 2 and
        // last = 10 remove entries 2 to 4 of a five-entry column and nothing from an empty one.
        const int64_t size = static_cast<int64_t>(column.size());
        const auto a = static_cast<std::ptrdiff_t>(std::clamp<int64_t>(first, 0, size));
        const auto b = static_cast<std::ptrdiff_t>(std::clamp<int64_t>(last, 0, size));
        if (a < b)
            column.erase(column.begin() + a, column.begin() + b);
    });
}

void CSumResultColumns::CopyColumnsTo(CSumResultColumns& target) const {
    if (m_bSorted) {
        target.SetSorted(true);
        target.SetSortCriteria(m_SortCriteria);
    }
    auto take = [](bool valid, const std::vector<double>& from, bool& toValid,
                   std::vector<double>& to) {
        // The flag is written even when false, but the target's vector is then left alone; callers
        // therefore clear the target first.
        toValid = valid;
        if (valid)
            to = from;
    };
    take(DoubleIndexValid, DoubleIndex, target.DoubleIndexValid, target.DoubleIndex);
    take(MassValid, Mass, target.MassValid, target.Mass);
    take(IntensityValid, Intensity, target.IntensityValid, target.Intensity);
    take(WidthValid, Width, target.WidthValid, target.Width);
    take(AreaValid, Area, target.AreaValid, target.Area);
    take(StartIdxValid, StartIdx, target.StartIdxValid, target.StartIdx);
    take(EndIdxValid, EndIdx, target.EndIdxValid, target.EndIdx);
    take(SNRatioValid, SNRatio, target.SNRatioValid, target.SNRatio);
    take(GoodnessValid, Goodness, target.GoodnessValid, target.Goodness);
    take(BaselineValid, Baseline, target.BaselineValid, target.Baseline);
}

void CSumResultColumns::FillRow(size_t i, tagPeakFinderResult& row) const {
    // A flagged column shorter than the row count has no entry to give.
    auto has = [i](bool valid, const std::vector<double>& column) {
        return valid && i < column.size();
    };
    // The columns tested with has alone pass -1.0 on as a value: a Mass of -1.0, as CSumRun stores
    // it without a calibrator, reaches the row.
    auto given = [i, &has](bool valid, const std::vector<double>& column) {
        return has(valid, column) && column[i] != -1.0;
    };
    if (has(DoubleIndexValid, DoubleIndex))
        row.Set_DoubleIndex(DoubleIndex[i]);
    if (has(MassValid, Mass))
        row.Set_Mass(Mass[i]);
    if (has(IntensityValid, Intensity))
        row.Set_Intensity(Intensity[i]);
    if (given(WidthValid, Width))
        row.Set_Width(Width[i]);
    if (given(AreaValid, Area))
        row.Set_Area(Area[i]);
    if (given(StartIdxValid, StartIdx))
        row.Set_StartIdx(StartIdx[i]);
    if (given(EndIdxValid, EndIdx))
        row.Set_EndIdx(EndIdx[i]);
    if (given(SNRatioValid, SNRatio))
        row.Set_SNRatio(SNRatio[i]);
    if (given(GoodnessValid, Goodness))
        row.Set_Goodness(Goodness[i]);
    if (has(BaselineValid, Baseline))
        row.Set_Baseline(Baseline[i]);
}

const std::vector<double>* CSumResultColumns::KeyColumn(ENUM_SORTCRITERIA criterion) const {
    // Both directions of a criterion share a column; the sort methods take the direction from the
    // criterion's parity. A value outside the cases ends at nullptr, which they turn into false.
    switch (criterion) {
    case CBaseFinderParameter::MASS_DESC:
    case CBaseFinderParameter::MASS_ASC:
        return MassValid ? &Mass : nullptr;
    case CBaseFinderParameter::AREA_DESC:
    case CBaseFinderParameter::AREA_ASC:
        return AreaValid ? &Area : nullptr;
    case CBaseFinderParameter::INTENSITY_DESC:
    case CBaseFinderParameter::INTENSITY_ASC:
        return IntensityValid ? &Intensity : nullptr;
    case CBaseFinderParameter::SN_DESC:
    case CBaseFinderParameter::SN_ASC:
        return SNRatioValid ? &SNRatio : nullptr;
    case CBaseFinderParameter::GOODNESS_DESC:
    case CBaseFinderParameter::GOODNESS_ASC:
        return GoodnessValid ? &Goodness : nullptr;
    case CBaseFinderParameter::DINDEX_DESC:
    case CBaseFinderParameter::DINDEX_ASC:
        return DoubleIndexValid ? &DoubleIndex : nullptr;
    }
    return nullptr;
}

bool CSumResultColumns::ColumnsHaveLength(size_t rows) {
    bool agree = OwnHaveLength(rows);
    ForEachDoubleColumn([&](bool& valid, std::vector<double>& column) {
        // Unflagged columns may have any length, since sorting skips them.
        if (valid && column.size() != rows)
            agree = false;
    });
    return agree;
}

bool CSumResultColumns::Sort(ENUM_SORTCRITERIA criterion) {
    const std::vector<double>* key = KeyColumn(criterion);
    // Tested before anything moves: the sorter refuses a column of another length and its answer
    // is not looked at below, so a mismatch would leave that column out of step with the others.
    if (key == nullptr || !ColumnsHaveLength(key->size()))
        return false;
    CSumResultSorter sorter;
    // The sorter copies the key values, so the key column can itself be rearranged in the loop
    // below. Even criteria sort descending: GOODNESS_DESC is 8, and 8 % 2 gives 0.
    sorter.SetSortItem(*key, static_cast<int>(criterion) % 2);
    SortOwn(sorter);
    ForEachDoubleColumn([&](bool& valid, std::vector<double>& column) {
        if (valid)
            sorter.SortVector(column);
    });
    m_bSorted = true;
    m_SortCriteria = criterion;
    return true;
}

bool CSumResultColumns::PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n) {
    const std::vector<double>* key = KeyColumn(criterion);
    if (key == nullptr)
        return false;
    if (n == 0 || !ColumnsHaveLength(key->size()))
        return false;
    // Taken once before any cut, since the sum result derives it from the length of DoubleIndex,
    // which the loop changes: n = 10 with four rows gives 4.
    const size_t limit = RowsLimit(n);
    CSumResultSorter sorter;
    sorter.SetSortItem(*key, static_cast<int>(criterion) % 2);
    PartialSortOwn(sorter, n, limit);
    ForEachDoubleColumn([&](bool& valid, std::vector<double>& column) {
        if (!valid)
            return;
        // The sorter hands back the whole column with only its first min(n, rows) entries in final
        // order; with n = 3 and five rows, the resize then drops entries 3 and 4.
        sorter.PartialSortVector(column, n);
        column.resize(std::min(limit, column.size()));
    });
    m_bSorted = true;
    m_SortCriteria = criterion;
    return true;
}

} // namespace VEXA::QUOR

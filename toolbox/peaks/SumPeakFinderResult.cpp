#include "toolbox/peaks/SumPeakFinderResult.h"

#include <algorithm>

#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumResultSorter.h"

namespace VEXA::QUOR {

namespace {
// Removes entries first .. last - 1 of a column, limited to its own length.
template <class T>
void EraseRange(std::vector<T>& column, int first, int last) {
    const size_t size = column.size();
    const size_t a = static_cast<size_t>(std::clamp<int64_t>(first, 0, static_cast<int64_t>(size)));
    const size_t b = static_cast<size_t>(std::clamp<int64_t>(last, 0, static_cast<int64_t>(size)));
    if (a < b) column.erase(column.begin() + static_cast<std::ptrdiff_t>(a), column.begin() + static_cast<std::ptrdiff_t>(b));
}

template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}
} // namespace

CSumPeakFinderResult& CSumPeakFinderResult::operator=(const CSumPeakFinderResult& other) {
    if (this == &other) return *this;
    PeakIndexValid = other.PeakIndexValid;
    DoubleIndexValid = other.DoubleIndexValid;
    MassValid = other.MassValid;
    IntensityValid = other.IntensityValid;
    WidthValid = other.WidthValid;
    AreaValid = other.AreaValid;
    StartIdxValid = other.StartIdxValid;
    EndIdxValid = other.EndIdxValid;
    SNRatioValid = other.SNRatioValid;
    GoodnessValid = other.GoodnessValid;
    BaselineValid = other.BaselineValid;
    PeakIndex = other.PeakIndex;
    DoubleIndex = other.DoubleIndex;
    Mass = other.Mass;
    Intensity = other.Intensity;
    Width = other.Width;
    Area = other.Area;
    StartIdx = other.StartIdx;
    EndIdx = other.EndIdx;
    SNRatio = other.SNRatio;
    Goodness = other.Goodness;
    Baseline = other.Baseline;
    m_bSorted = other.m_bSorted;
    m_SortCriteria = other.m_SortCriteria;
    return *this;
}

CSumPeakFinderResult::CSumPeakFinderResult(const CPeakFinderResult& other) { *this = other; }
CSumPeakFinderResult::CSumPeakFinderResult(const CEnhSumPeakFinderResult& other) { *this = other; }

CSumPeakFinderResult& CSumPeakFinderResult::operator=(const CPeakFinderResult& other) {
    Clear();
    other.ConvertToSumPeakFinderResult(*this);
    return *this;
}

CSumPeakFinderResult& CSumPeakFinderResult::operator=(const CEnhSumPeakFinderResult& other) {
    Clear();
    other.ConvertToSumPeakFinderResult(*this);
    return *this;
}

template <class F>
void CSumPeakFinderResult::ForEachDoubleColumn(F f) {
    f(DoubleIndexValid, DoubleIndex);
    f(MassValid, Mass);
    f(IntensityValid, Intensity);
    f(WidthValid, Width);
    f(AreaValid, Area);
    f(StartIdxValid, StartIdx);
    f(EndIdxValid, EndIdx);
    f(SNRatioValid, SNRatio);
    f(GoodnessValid, Goodness);
    f(BaselineValid, Baseline);
}

void CSumPeakFinderResult::Clear() {
    PeakIndexValid = false;
    PeakIndex.clear();
    ForEachDoubleColumn([](bool& valid, std::vector<double>& column) {
        valid = false;
        column.clear();
    });
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

void CSumPeakFinderResult::Resize(int n) {
    if (n < 0) return;
    PeakIndex.resize(static_cast<size_t>(n), 0);
    ForEachDoubleColumn([n](bool&, std::vector<double>& column) { column.resize(static_cast<size_t>(n), 0.0); });
}

void CSumPeakFinderResult::Reserve(int n) {
    if (n < 0) return;
    PeakIndex.reserve(static_cast<size_t>(n));
    ForEachDoubleColumn([n](bool&, std::vector<double>& column) { column.reserve(static_cast<size_t>(n)); });
}

void CSumPeakFinderResult::Erase(int first, int last) {
    EraseRange(PeakIndex, first, last);
    ForEachDoubleColumn([first, last](bool&, std::vector<double>& column) { EraseRange(column, first, last); });
}

void CSumPeakFinderResult::Push_back(const CSumPeakFinderResult& other) {
    if (this == &other) {
        const CSumPeakFinderResult copy(other);
        Push_back(copy);
        return;
    }
    Append(PeakIndex, other.PeakIndex);
    Append(DoubleIndex, other.DoubleIndex);
    Append(Mass, other.Mass);
    Append(Intensity, other.Intensity);
    Append(Width, other.Width);
    Append(Area, other.Area);
    Append(StartIdx, other.StartIdx);
    Append(EndIdx, other.EndIdx);
    Append(SNRatio, other.SNRatio);
    Append(Goodness, other.Goodness);
    Append(Baseline, other.Baseline);
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

void CSumPeakFinderResult::Get_Peak(unsigned i, tagPeakFinderResult& row) const {
    if (i >= Get_Size()) return;
    // A flagged column shorter than the DoubleIndex column has no entry to give.
    auto has = [i](bool valid, const auto& column) { return valid && i < column.size(); };
    auto given = [i, &has](bool valid, const std::vector<double>& column) {
        return has(valid, column) && column[i] != -1.0;
    };
    if (has(PeakIndexValid, PeakIndex)) row.Set_PeakIndex(PeakIndex[i]);
    if (has(DoubleIndexValid, DoubleIndex)) row.Set_DoubleIndex(DoubleIndex[i]);
    if (has(MassValid, Mass)) row.Set_Mass(Mass[i]);
    if (has(IntensityValid, Intensity)) row.Set_Intensity(Intensity[i]);
    if (given(WidthValid, Width)) row.Set_Width(Width[i]);
    if (given(AreaValid, Area)) row.Set_Area(Area[i]);
    if (given(StartIdxValid, StartIdx)) row.Set_StartIdx(StartIdx[i]);
    if (given(EndIdxValid, EndIdx)) row.Set_EndIdx(EndIdx[i]);
    if (given(SNRatioValid, SNRatio)) row.Set_SNRatio(SNRatio[i]);
    if (given(GoodnessValid, Goodness)) row.Set_Goodness(Goodness[i]);
    if (has(BaselineValid, Baseline)) row.Set_Baseline(Baseline[i]);
}

void CSumPeakFinderResult::ConvertToPeakFinderResult(CPeakFinderResult& target) const {
    target.ClearResult();
    if (m_bSorted) {
        target.SetSorted(true);
        target.SetSortCriteria(m_SortCriteria);
    }
    const unsigned n = Get_Size();
    target.GetResultRef().reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        tagPeakFinderResult row;
        Get_Peak(i, row);
        target.push_back_PeakItem(row);
    }
}

void CSumPeakFinderResult::ConvertToEnhSumPeakFinderResult(CEnhSumPeakFinderResult& target) const {
    target.Clear();
    if (m_bSorted) {
        target.SetSorted(true);
        target.SetSortCriteria(m_SortCriteria);
    }
    auto take = [](bool valid, const std::vector<double>& from, bool& toValid, std::vector<double>& to) {
        toValid = valid;
        if (valid) to = from;
    };
    take(DoubleIndexValid, DoubleIndex, target.DoubleIndexValid, target.DoubleIndex);
    take(MassValid, Mass, target.MassValid, target.Mass);
    take(IntensityValid, Intensity, target.IntensityValid, target.Intensity);
    take(AreaValid, Area, target.AreaValid, target.Area);
    take(WidthValid, Width, target.WidthValid, target.Width);
    take(StartIdxValid, StartIdx, target.StartIdxValid, target.StartIdx);
    take(EndIdxValid, EndIdx, target.EndIdxValid, target.EndIdx);
    take(SNRatioValid, SNRatio, target.SNRatioValid, target.SNRatio);
    take(GoodnessValid, Goodness, target.GoodnessValid, target.Goodness);
    take(BaselineValid, Baseline, target.BaselineValid, target.Baseline);
}

const std::vector<double>* CSumPeakFinderResult::KeyColumn(ENUM_SORTCRITERIA criterion) const {
    switch (criterion) {
    case CBaseFinderParameter::MASS_DESC:
    case CBaseFinderParameter::MASS_ASC: return MassValid ? &Mass : nullptr;
    case CBaseFinderParameter::AREA_DESC:
    case CBaseFinderParameter::AREA_ASC: return AreaValid ? &Area : nullptr;
    case CBaseFinderParameter::INTENSITY_DESC:
    case CBaseFinderParameter::INTENSITY_ASC: return IntensityValid ? &Intensity : nullptr;
    case CBaseFinderParameter::SN_DESC:
    case CBaseFinderParameter::SN_ASC: return SNRatioValid ? &SNRatio : nullptr;
    case CBaseFinderParameter::GOODNESS_DESC:
    case CBaseFinderParameter::GOODNESS_ASC: return GoodnessValid ? &Goodness : nullptr;
    case CBaseFinderParameter::DINDEX_DESC:
    case CBaseFinderParameter::DINDEX_ASC: return DoubleIndexValid ? &DoubleIndex : nullptr;
    }
    return nullptr;
}

bool CSumPeakFinderResult::Sort(ENUM_SORTCRITERIA criterion) {
    const std::vector<double>* key = KeyColumn(criterion);
    if (key == nullptr) return false;
    const size_t rows = key->size();
    bool lengthsAgree = !PeakIndexValid || PeakIndex.size() == rows;
    ForEachDoubleColumn([&](bool& valid, std::vector<double>& column) {
        if (valid && column.size() != rows) lengthsAgree = false;
    });
    if (!lengthsAgree) return false;

    CSumResultSorter sorter;
    sorter.SetSortItem(*key, static_cast<int>(criterion) % 2);
    if (PeakIndexValid) sorter.SortVector(PeakIndex);
    ForEachDoubleColumn([&](bool& valid, std::vector<double>& column) {
        if (valid) sorter.SortVector(column);
    });
    m_bSorted = true;
    m_SortCriteria = criterion;
    return true;
}

bool CSumPeakFinderResult::PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n) {
    const std::vector<double>* key = KeyColumn(criterion);
    if (key == nullptr) return false;
    const size_t m = std::min<size_t>(n, Get_Size());
    const size_t rows = key->size();
    bool lengthsAgree = !PeakIndexValid || PeakIndex.size() == rows;
    ForEachDoubleColumn([&](bool& valid, std::vector<double>& column) {
        if (valid && column.size() != rows) lengthsAgree = false;
    });
    if (n == 0 || !lengthsAgree) return false;

    CSumResultSorter sorter;
    sorter.SetSortItem(*key, static_cast<int>(criterion) % 2);
    if (PeakIndexValid) {
        sorter.PartialSortVector(PeakIndex, n);
        PeakIndex.resize(std::min(m, PeakIndex.size()));
    }
    ForEachDoubleColumn([&](bool& valid, std::vector<double>& column) {
        if (!valid) return;
        sorter.PartialSortVector(column, n);
        column.resize(std::min(m, column.size()));
    });
    m_bSorted = true;
    m_SortCriteria = criterion;
    return true;
}

} // namespace VEXA::QUOR

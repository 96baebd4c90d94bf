#include "toolbox/peaks/EnhSumPeakFinderResult.h"

#include <algorithm>

#include "toolbox/peaks/IndexRounding.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"
#include "toolbox/peaks/SumResultSorter.h"

namespace VEXA::QUOR {

CEnhSumPeakFinderResult& CEnhSumPeakFinderResult::operator=(const CEnhSumPeakFinderResult& other) {
    if (this == &other) return *this;
    DoubleIndexValid = other.DoubleIndexValid;
    MassValid = other.MassValid;
    IntensityValid = other.IntensityValid;
    AreaValid = other.AreaValid;
    WidthValid = other.WidthValid;
    StartIdxValid = other.StartIdxValid;
    EndIdxValid = other.EndIdxValid;
    SNRatioValid = other.SNRatioValid;
    GoodnessValid = other.GoodnessValid;
    BaselineValid = other.BaselineValid;
    DoubleIndex = other.DoubleIndex;
    Mass = other.Mass;
    Intensity = other.Intensity;
    Area = other.Area;
    Width = other.Width;
    StartIdx = other.StartIdx;
    EndIdx = other.EndIdx;
    SNRatio = other.SNRatio;
    Goodness = other.Goodness;
    Baseline = other.Baseline;
    m_bSorted = other.m_bSorted;
    m_SortCriteria = other.m_SortCriteria;
    return *this;
}

CEnhSumPeakFinderResult::CEnhSumPeakFinderResult(const CPeakFinderResult& other) { *this = other; }
CEnhSumPeakFinderResult::CEnhSumPeakFinderResult(const CSumPeakFinderResult& other) { *this = other; }

CEnhSumPeakFinderResult& CEnhSumPeakFinderResult::operator=(const CPeakFinderResult& other) {
    Clear();
    other.ConvertToEnhSumPeakFinderResult(*this);
    return *this;
}

CEnhSumPeakFinderResult& CEnhSumPeakFinderResult::operator=(const CSumPeakFinderResult& other) {
    Clear();
    other.ConvertToEnhSumPeakFinderResult(*this);
    return *this;
}

template <class F>
void CEnhSumPeakFinderResult::ForEachColumn(F f) {
    f(DoubleIndexValid, DoubleIndex);
    f(MassValid, Mass);
    f(IntensityValid, Intensity);
    f(AreaValid, Area);
    f(WidthValid, Width);
    f(StartIdxValid, StartIdx);
    f(EndIdxValid, EndIdx);
    f(SNRatioValid, SNRatio);
    f(GoodnessValid, Goodness);
    f(BaselineValid, Baseline);
}

void CEnhSumPeakFinderResult::Clear() {
    ForEachColumn([](bool& valid, std::vector<double>& column) {
        valid = false;
        column.clear();
    });
    m_bSorted = false;
    m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
}

void CEnhSumPeakFinderResult::Resize(int n) {
    if (n < 0) return;
    ForEachColumn([n](bool&, std::vector<double>& column) { column.resize(static_cast<size_t>(n), 0.0); });
}

void CEnhSumPeakFinderResult::Reserve(int n) {
    if (n < 0) return;
    ForEachColumn([n](bool&, std::vector<double>& column) { column.reserve(static_cast<size_t>(n)); });
}

void CEnhSumPeakFinderResult::Erase(int first, int last) {
    ForEachColumn([first, last](bool&, std::vector<double>& column) {
        const int64_t size = static_cast<int64_t>(column.size());
        const auto a = static_cast<std::ptrdiff_t>(std::clamp<int64_t>(first, 0, size));
        const auto b = static_cast<std::ptrdiff_t>(std::clamp<int64_t>(last, 0, size));
        if (a < b) column.erase(column.begin() + a, column.begin() + b);
    });
}

void CEnhSumPeakFinderResult::ConvertToPeakFinderResult(CPeakFinderResult& target) const {
    target.ClearResult();
    if (m_bSorted) {
        target.SetSorted(true);
        target.SetSortCriteria(m_SortCriteria);
    }
    const size_t n = DoubleIndex.size();
    target.GetResultRef().reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // A flagged column shorter than the DoubleIndex column has no entry to give.
        auto has = [i](bool valid, const std::vector<double>& column) { return valid && i < column.size(); };
        auto given = [i, &has](bool valid, const std::vector<double>& column) {
            return has(valid, column) && column[i] != -1.0;
        };
        tagPeakFinderResult row;
        if (DoubleIndexValid) {
            row.Set_PeakIndex(TruncIndex(DoubleIndex[i]));
            row.Set_DoubleIndex(DoubleIndex[i]);
        }
        if (has(MassValid, Mass)) row.Set_Mass(Mass[i]);
        if (has(IntensityValid, Intensity)) row.Set_Intensity(Intensity[i]);
        if (given(AreaValid, Area)) row.Set_Area(Area[i]);
        if (given(WidthValid, Width)) row.Set_Width(Width[i]);
        if (given(StartIdxValid, StartIdx)) row.Set_StartIdx(StartIdx[i]);
        if (given(EndIdxValid, EndIdx)) row.Set_EndIdx(EndIdx[i]);
        if (given(SNRatioValid, SNRatio)) row.Set_SNRatio(SNRatio[i]);
        if (given(GoodnessValid, Goodness)) row.Set_Goodness(Goodness[i]);
        if (has(BaselineValid, Baseline)) row.Set_Baseline(Baseline[i]);
        target.push_back_PeakItem(row);
    }
}

void CEnhSumPeakFinderResult::ConvertToSumPeakFinderResult(CSumPeakFinderResult& target) const {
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
    take(WidthValid, Width, target.WidthValid, target.Width);
    take(AreaValid, Area, target.AreaValid, target.Area);
    take(StartIdxValid, StartIdx, target.StartIdxValid, target.StartIdx);
    take(EndIdxValid, EndIdx, target.EndIdxValid, target.EndIdx);
    take(SNRatioValid, SNRatio, target.SNRatioValid, target.SNRatio);
    take(GoodnessValid, Goodness, target.GoodnessValid, target.Goodness);
    take(BaselineValid, Baseline, target.BaselineValid, target.Baseline);
    if (DoubleIndexValid) {
        target.PeakIndex.reserve(DoubleIndex.size());
        for (double d : DoubleIndex) target.PeakIndex.push_back(TruncIndex(d));
        target.PeakIndexValid = true;
    }
}

const std::vector<double>* CEnhSumPeakFinderResult::KeyColumn(ENUM_SORTCRITERIA criterion) const {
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

bool CEnhSumPeakFinderResult::Sort(ENUM_SORTCRITERIA criterion) {
    const std::vector<double>* key = KeyColumn(criterion);
    if (key == nullptr) return false;
    const size_t rows = key->size();
    bool lengthsAgree = true;
    ForEachColumn([&](bool& valid, std::vector<double>& column) {
        if (valid && column.size() != rows) lengthsAgree = false;
    });
    if (!lengthsAgree) return false;

    CSumResultSorter sorter;
    sorter.SetSortItem(*key, static_cast<int>(criterion) % 2);
    ForEachColumn([&](bool& valid, std::vector<double>& column) {
        if (valid) sorter.SortVector(column);
    });
    m_bSorted = true;
    m_SortCriteria = criterion;
    return true;
}

bool CEnhSumPeakFinderResult::PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n) {
    const std::vector<double>* key = KeyColumn(criterion);
    if (key == nullptr) return false;
    const size_t rows = key->size();
    bool lengthsAgree = true;
    ForEachColumn([&](bool& valid, std::vector<double>& column) {
        if (valid && column.size() != rows) lengthsAgree = false;
    });
    if (n == 0 || !lengthsAgree) return false;

    CSumResultSorter sorter;
    sorter.SetSortItem(*key, static_cast<int>(criterion) % 2);
    ForEachColumn([&](bool& valid, std::vector<double>& column) {
        if (!valid) return;
        sorter.PartialSortVector(column, n);
        column.resize(std::min<size_t>(n, column.size()));
    });
    m_bSorted = true;
    m_SortCriteria = criterion;
    return true;
}

} // namespace VEXA::QUOR

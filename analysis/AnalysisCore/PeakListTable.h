#pragma once
// A spectrum's peak list as a table of texts for the mass list window and the report
// data: one row per peak, one cell per column that the method's mass-list layout shows,
// the values formatted for display and, on request, sorted by one column.

#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "analysis/objects/PeakList.h"

#include <algorithm>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;

// A growable array whose assignment empties the target and appends the source.
template <class T> class CSLArray : public std::vector<T> {
public:
    int32_t GetSize() const { return static_cast<int32_t>(this->size()); }
    void Add(const T& item) { this->push_back(item); }
    void RemoveAll() { this->clear(); }
    // Sorts by a three-way comparison (negative: the first before the second), then
    // reverses the order for order < 0.
    template <class Compare> void quicksort(Compare compare, int order) {
        std::sort(this->begin(), this->end(),
                  [&](const T& a, const T& b) { return compare(a, b) < 0; });
        if (order < 0)
            for (size_t i = 0, n = this->size(); i < n / 2; ++i)
                swap(i, n - 1 - i);
    }
    void swap(size_t i, size_t j) {
        if (i != j)
            std::swap((*this)[i], (*this)[j]);
    }
};

// The cell texts of one row, left to right.
class CTableEntry : public CSLArray<std::string> {};

// The rows, top to bottom, and the header row.
class CTableEx : public CSLArray<CTableEntry> {
public:
    CTableEntry m_Header;
};

struct CPKPeakConstants {
    // A peak's truth value: selected in the mass list window.
    inline static const std::string s_sSelected = "PK_Selected";
};

class CCntrlFillMSPeakListTable {
public:
    // The columns of the layout.
    enum : int32_t {
        eMass = 1,
        eIntensity = 2,
        eWidth = 3,
        eSignalToNoise = 4,
        eResolution = 5,
        eArea = 6,
        eQuality = 7,
        eChiSquare = 8,
        eRelativeIntensity = 9,
        eBackground = 10,
    };

    struct SORT_TABLE_INFO {
        std::string m_sText;
        double m_dNumber = 0.0; // the text read as a number (all but the background column)
        int m_iPosition = 0;
        CPELTPtr<IPeak> m_pPeak;
    };

    explicit CCntrlFillMSPeakListTable(CPELTPtr<IPeakList> peaks) : m_pPeakList(std::move(peaks)) {}
    virtual ~CCntrlFillMSPeakListTable();

    // Header texts of the layout's columns that have one, and a row per peak in list
    // order with a cell per selected column; precision is the decimals of masses.
    void FillTable(CTableEx& table, const VEXA::PKMETHODPARAMS::CQVMethodLayoutParams& layout,
                   int precision) const;
    // The same rows ordered by one column: the background column by text, every other
    // by the number its text reads as. peaks, when given, receives the peaks in row order.
    void FillTableSorted(CTableEx& table, const VEXA::PKMETHODPARAMS::CQVMethodLayoutParams& layout,
                         int precision, int column, bool ascending,
                         std::vector<CPELTPtr<IPeak>>* peaks = nullptr) const;

private:
    static std::string GetParamValueAsText(const CPELTPtr<IPeak>& peak, int column, int precision,
                                           double largest);
    static bool SortTextAsc(const SORT_TABLE_INFO& a, const SORT_TABLE_INFO& b);
    static bool SortTextDesc(const SORT_TABLE_INFO& a, const SORT_TABLE_INFO& b);
    static bool SortTextAsNumberAsc(const SORT_TABLE_INFO& a, const SORT_TABLE_INFO& b);
    static bool SortTextAsNumberDesc(const SORT_TABLE_INFO& a, const SORT_TABLE_INFO& b);

    CPELTPtr<IPeakList> m_pPeakList;
};

} // namespace VEXA::PEAKORA

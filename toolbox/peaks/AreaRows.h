#pragma once
// The rows the area and width pass of the sum finders works on: a copy of the result's
// rows as a generic peak list would hold them, with the operations the pass reads.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "toolbox/peaks/BaseFinderParameter.h"

namespace VEXA::QUOR::detail {

struct SAreaRow {
    int PeakIndex = 0;
    double DoubleIndex = 0, Mass = 0, Intensity = 0, StartIdx = 0, EndIdx = 0, Width = 0, Area = 0;
    bool bPeakIndex = false, bDoubleIndex = false, bMass = false, bIntensity = false,
         bStartIdx = false, bEndIdx = false, bWidth = false, bArea = false;
    size_t origin = 0; // the result row it was copied from, when the pass may reorder
    void Set_StartIdx(double v) { StartIdx = v, bStartIdx = true; }
    void Set_EndIdx(double v) { EndIdx = v, bEndIdx = true; }
    void Set_Width(double v) { Width = v, bWidth = true; }
    void Set_Area(double v) { Area = v, bArea = true; }
};

class SAreaList {
public:
    // Rows already in ascending mass order are never moved; others are ordered on request.
    explicit SAreaList(bool byMass)
        : sorted(byMass),
          criterion(byMass ? CBaseFinderParameter::MASS_ASC : CBaseFinderParameter::GOODNESS_DESC),
          presorted(byMass) {}

    std::vector<SAreaRow> rows;

    unsigned GetCount() const { return static_cast<unsigned>(rows.size()); }
    std::vector<SAreaRow>& GetResultRef() { return rows; }
    bool IsSorted() const { return sorted; }
    CBaseFinderParameter::ENUM_SORTCRITERIA GetSortCriteria() const { return criterion; }
    // The pass asks only for ascending mass.
    bool Sort(CBaseFinderParameter::ENUM_SORTCRITERIA c) {
        if (c != CBaseFinderParameter::MASS_ASC)
            return false;
        if (!presorted)
            std::stable_sort(rows.begin(), rows.end(), [](const SAreaRow& a, const SAreaRow& b) {
                return a.bMass && b.bMass && a.Mass < b.Mass;
            });
        criterion = c;
        sorted = true;
        return true;
    }

private:
    bool sorted;
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion;
    bool presorted;
};

} // namespace VEXA::QUOR::detail

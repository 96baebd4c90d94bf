#pragma once
// The enhanced sum finder's result: the sum result's ten double columns without the
// PeakIndex column. Its rows are counted by the DoubleIndex column while that column is
// flagged.

#include "toolbox/peaks/SumResultColumns.h"

namespace VEXA::QUOR {

class CPeakFinderResult;
class CSumPeakFinderResult;

class CEnhSumPeakFinderResult : public CSumResultColumns {
public:
    CEnhSumPeakFinderResult() = default;
    CEnhSumPeakFinderResult(const CEnhSumPeakFinderResult& other) = default;
    CEnhSumPeakFinderResult& operator=(const CEnhSumPeakFinderResult& other) = default;
    CEnhSumPeakFinderResult(const CPeakFinderResult& other);
    CEnhSumPeakFinderResult(const CSumPeakFinderResult& other);
    CEnhSumPeakFinderResult& operator=(const CPeakFinderResult& other);
    CEnhSumPeakFinderResult& operator=(const CSumPeakFinderResult& other);
    ~CEnhSumPeakFinderResult() override = default;

    E_RESULT_CLASSES GetClassID() const override { return ENHSUMPEAKFINDER_RESULT; }

    // Length of the DoubleIndex column when it is flagged, else 0.
    unsigned Get_Size() const {
        return DoubleIndexValid ? static_cast<unsigned>(DoubleIndex.size()) : 0u;
    }

    // One generic row per DoubleIndex entry, whatever that column's flag.
    void ConvertToPeakFinderResult(CPeakFinderResult& target) const;
    void ConvertToSumPeakFinderResult(CSumPeakFinderResult& target) const;
};

} // namespace VEXA::QUOR

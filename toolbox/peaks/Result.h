#pragma once
// Root of every toolbox result object, told apart by class identifier.

#include <cstdint>

namespace VEXA::QUOR {

class CResult {
public:
    // Fixed for the whole toolbox; 3, 4, 7 and 9 belong to no class.
    enum E_RESULT_CLASSES : int32_t {
        PEAKFINDER_RESULT = 1,
        QUIL_RESULT = 2,
        SUMPEAKFINDER_RESULT = 5,
        ENHSUMPEAKFINDER_RESULT = 6,
        STANDARDFINDER_RESULT = 8,
        BASELINE_RESULT = 10,
        SMOOTHING_RESULT = 11,
        SPECTRASEQFILTER_RESULT = 12
    };

    CResult() = default;
    CResult(const CResult&) = default;
    CResult& operator=(const CResult&) = default;
    virtual ~CResult() = default;

    virtual E_RESULT_CLASSES GetClassID() const = 0;
};

} // namespace VEXA::QUOR

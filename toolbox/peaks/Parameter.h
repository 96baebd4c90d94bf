#pragma once
// Root of every toolbox parameter set. An algorithm that receives a base reference checks
// the class identifier before it treats the object as the concrete class it expects.

#include <cstdint>

namespace VEXA::QUOR {

class CParameter {
public:
    // Fixed for the whole toolbox; 21, 22, 25, 28, 30 and 34 belong to no class.
    enum E_PARAMETER_CLASSES : int32_t {
        BASELINE_PARAMETER = 1,
        SLIDING_BASELINE_PARAMETER = 2,
        MEDIAN_BASELINE_PARAMETER = 3,
        HIERARCH_BASELINE_PARAMETER = 4,
        CONVEXHULL_BASELINE_PARAMETER = 5,
        TANGENTIAL_BASELINE_PARAMETER = 6,
        TRAPLINHIST_BASELINE_PARAMETER = 7,
        SMOOTHING_PARAMETER = 8,
        SAVITSKYGOLAY_PARAMETER = 9,
        GAUSS_PARAMETER = 10,
        SQUARE_PARAMETER = 11,
        FOURIER_PARAMETER = 12,
        CHEMNOISE_PARAMETER = 13,
        LAPLACE_PARAMETER = 14,
        HAARSMOOTH_PARAMETER = 15,
        LAPLACEROUGH_PARAMETER = 16,
        AUTOCORR_PARAMETER = 17,
        SLIDINGSUM_PARAMETER = 18,
        SGDERIVATIVE_PARAMETER = 19,
        QUIL_PARAMETER = 20,
        SUMPEAKFINDER_PARAMETER = 23,
        ENHSUMPEAKFINDER_PARAMETER = 24,
        STANDARDFINDER_PARAMETER = 26,
        YOMBAPEAKFINDER_PARAMETER = 27,
        QUILP_ABINITIOBASELINE = 29,
        QUILP_DETECTPEAKS = 31,
        QUILP_QUILPEAK = 32,
        QUILP_PEAKFIT = 33,
        SPECTRASEQFILTER_PARAMETER = 35,
        SPECTRASEQOP_PARAMETER = 36,
        SPECTRASEQOPCALIB_PARAMETER = 37,
        SPECTRUMDATA_PARAMETER = 38
    };

    CParameter() = default;
    CParameter(const CParameter&) = default;
    CParameter& operator=(const CParameter&) = default;
    virtual ~CParameter() = default;

    virtual E_PARAMETER_CLASSES GetClassID() const = 0;
};

} // namespace VEXA::QUOR

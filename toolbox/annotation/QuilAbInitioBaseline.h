#pragma once
// Step 1 of the annotation: a baseline and a noise level (average deviation) for every
// data point, from the spectrum alone. Time-of-flight, fragment and ion-cyclotron spectra
// get a segmented median fit; ion-trap spectra a zero baseline and one constant noise
// from the histogram noise filter.

#include <vector>

#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/numerics/CurveAtPoints.h"

namespace VEXA::QUOR {

class CQuilParameter;

class CQuilP_AbInitioBaseline : public CQuilImpParameter {
public:
    // The fit's end lies at or beyond the data; the fit ran up to the last point.
    static constexpr CQUORError::ERRORCODES END_BEYOND_DATA = 409;

    CQuilP_AbInitioBaseline();
    CQuilP_AbInitioBaseline(const CQuilP_AbInitioBaseline& other);
    // The copy borrows the other's vectors.
    CQuilP_AbInitioBaseline& operator=(const CQuilP_AbInitioBaseline& other);
    ~CQuilP_AbInitioBaseline() override;

    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_ABINITIOBASELINE; }

    // Segment count from the flatness, the caller's vectors (or own ones), the index range.
    void Set_Arrays(const CQuilParameter* parameters);
    CQUORError::ERRORCODES Do_AbInitioBaseline(CQuilFinderImp& imp) override;
    // Fits over from..to only (the working calibrator's index limits follow).
    CQUORError::ERRORCODES Do_AbInitioBaselineParams(CQuilFinderImp& imp, unsigned from,
                                                     unsigned to);

    // The vectors the step holds: the caller's, filled by the run, or its own, which stay
    // empty where the curves are read where they are needed (below).
    const std::vector<double>* Get_Baseline() const { return m_baseline; }
    const std::vector<double>* Get_AverageDeviations() const { return m_averageDeviations; }
    // Baseline and noise at every data point, as the run left them: the caller's filled
    // vectors, or, in place of the step's own, the fitted curves evaluated where read, the
    // same values bit for bit without two spectrum-long series. They read the strategy's x
    // vector of the run, which must stay unchanged while they are read.
    const CCurveAtPoints& BaselineAtPoints() const { return m_baselineAtPoints; }
    const CCurveAtPoints& NoiseAtPoints() const { return m_noiseAtPoints; }
    unsigned Get_NumSegments() const { return m_numSegments; }
    int Get_From() const { return m_from; }
    int Get_To() const { return m_to; }

private:
    void ReleaseOwn();

    std::vector<double>* m_averageDeviations = nullptr;
    std::vector<double>* m_baseline = nullptr;
    CCurveAtPoints m_baselineAtPoints, m_noiseAtPoints;
    int m_to = 0;
    int m_from = 0;
    unsigned m_numSegments = 0;
    bool m_ownAverageDeviations = false;
    bool m_ownBaseline = false;
};

} // namespace VEXA::QUOR

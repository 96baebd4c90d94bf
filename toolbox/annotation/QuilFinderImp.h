#pragma once
// Strategy 2 of the peak-finder facade: the isotope-pattern annotation. It completes the
// caller's parameter set with defaults for the kind of spectrum, prepares the spectrum
// and runs the steps (ab-initio baseline, candidate detection with the pattern and fit of
// every candidate). Its result holds one row per accepted isotope pattern. PointDetect
// annotates the neighbourhood of one mass.
//
// The steps get the strategy by reference and work directly on its members: the
// parameter set, the working record, the data vectors, the result and the current row.

#include <vector>

#include "toolbox/annotation/QuilAbInitioBaseline.h"
#include "toolbox/annotation/QuilDetectPeaks.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilPatternSteps.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/peaks/FinderBaseImp.h"

namespace VEXA::QUOR {

class CQuilFinderImp : public CFinderBaseImp {
public:
    // Status codes of the strategy itself (the steps add theirs).
    static constexpr CQUORError::ERRORCODES WRONG_PARAMETER_CLASS = 404;
    static constexpr CQUORError::ERRORCODES WRONG_RESULT_CLASS = 405;
    static constexpr CQUORError::ERRORCODES PERIOTAB_FAILED = 406;
    static constexpr CQUORError::ERRORCODES CALIBRATOR_MISSING = 407;
    static constexpr CQUORError::ERRORCODES ODD_EXCLUSION_RANGES = 408;
    static constexpr CQUORError::ERRORCODES NULL_DATA = 414;
    static constexpr CQUORError::ERRORCODES NO_WORK_OBJECT = 417;
    static constexpr CQUORError::ERRORCODES ABOVE_6000_DA = 434;
    // Highest mass the annotation works up to.
    static constexpr double MASS_LIMIT = 6000.0;

    CQuilFinderImp();
    CQuilFinderImp(const CQuilFinderImp& other);
    CQuilFinderImp& operator=(const CQuilFinderImp& other);
    ~CQuilFinderImp() override;

    void SetParameter(CParameter& parameter, int& error) override;
    void PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    void Detect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    bool PointDetect(double mass, CResult& result, int& error) override;
    void GetResult(CResult& result, int& error) override;
    CFinderBaseImp* Clone() const override { return new CQuilFinderImp(*this); }

    int Get_State() const { return m_state; }
    // Whether a detection gives the chemical-noise filter's transform plans (one per
    // segment length, hundreds on a TOF spectrum, some MiB) back: the filter releases each
    // at its last use (CChemicalNoiseSmoothImp::SetReleasePlansAtLastUse), so only a few
    // live at once, and the heap room they took goes back after the filter. Off by
    // default: a process that annotates again keeps them and plans each length once. A
    // process that annotates one spectrum (the road program) turns it on; the values are
    // the same either way.
    static void SetReleaseFilterPlans(bool release);
    static bool ReleasesFilterPlans();
    // Frees the chemical-noise filtered intensities of the running detection once its
    // candidate lists stand: m_y names the caller's intensities again (of the same
    // length), which later steps read for their length only.
    void ReleaseFilteredIntensities();
    // The same, but the filtered intensities are handed to the caller instead of freed
    // (moved, not copied); empty, and nothing changed, where there are none to release.
    std::vector<double> TakeFilteredIntensities();
    // The parameter set's kind of spectrum, -1 when it has none (the steps then take
    // their default branch).
    int KindOfSpectrum() const;

    // The step objects the candidate loop asks for each candidate's pattern and its fit.
    virtual CQuilImpParameter& PatternStep() { return m_quilPeak; }
    virtual CQuilImpParameter& FitStep() { return m_peakFit; }

    // ---- the working data of the steps ----
    CQuilParameter m_parameter;
    CQuilP_AbInitioBaseline m_abInitioBaseline;
    CQuilP_DetectPeaks m_detectPeaks;
    CQuilP_QuilPeak m_quilPeak;
    CQuilP_PeakFit m_peakFit;
    CQuilInputData* m_inputData = nullptr; // owned; made by every Detect
    std::vector<double>* m_x = nullptr;    // the running Detect's data (borrowed)
    std::vector<double>* m_y = nullptr;
    std::vector<double>* m_preparedX = nullptr; // owned copies for PointDetect
    std::vector<double>* m_preparedY = nullptr;
    CQuilResult m_result;
    tagQuilFinderResult m_currentRow;
    CQuilOutputData m_outputData;
    int m_state = CQUORError::OK;

protected:
    CQUORError::ERRORCODES DoQuilStd();

private:
    void CopyFrom(const CQuilFinderImp& other);
    static void Deliver(const CQuilResult& from, CResult& to, int& error, const char* trace);

    // The intensities the chemical-noise filter leaves: the caller's vector is not touched.
    std::vector<double> m_filteredY;
    std::vector<double>* m_givenY = nullptr; // the running Detect's own intensities (borrowed)
};

} // namespace VEXA::QUOR

#pragma once
// Step 2 of the annotation and its driver: builds the candidate peak lists with the sum
// peak finder, then takes the most intense remaining candidate, lets steps 3 and 4 place
// and fit its isotope pattern, and accepts the pattern (subtracting it from the working
// data) or clears the data around the candidate, until no candidate worth analysing is
// left. Afterwards the rows are completed, rated, filtered and cut.

#include <cstdint>
#include <utility>
#include <vector>

#include "toolbox/annotation/QuilResult.h"
#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/numerics/FFT.h"

namespace VEXA::QUOR {

class CCalibrator;

// The row is marked as a fragment of a metastable decay.
bool IsKnownPSDfun(const tagQuilFinderResult& row);

class CQuilP_DetectPeaks : public CQuilImpParameter {
public:
    // The largest finite double halved: "no upper limit".
    static constexpr double NO_MAXIMUM = 8.98846567431158e307;
    // No candidate worth analysing is left (ends the loop, never returned).
    static constexpr CQUORError::ERRORCODES NO_MORE_CANDIDATES = 411;
    static constexpr CQUORError::ERRORCODES NO_WORK_OBJECT = 417;
    // The sum finder's data are cut into segments of this many points.
    static constexpr int SEGMENT_POINTS = 5000;
    // Points the candidate search sees beyond each end of a segment.
    static constexpr int SEGMENT_MARGIN = 64;

    CQuilP_DetectPeaks();
    CQuilP_DetectPeaks(const CQuilP_DetectPeaks& other);
    // Takes the other's sim-peak vector as borrowed, its limits and its run state; the
    // Fourier object and the step number stay.
    CQuilP_DetectPeaks& operator=(const CQuilP_DetectPeaks& other);
    ~CQuilP_DetectPeaks() override;

    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_DETECTPEAKS; }

    CQUORError::ERRORCODES SetParameter(CQuilFinderImp& imp, std::vector<double>* simPeaks,
                                        int maxPeaks, double relativeThreshold, double threshSN,
                                        double minimumIntensity, double maximumIntensity, int from,
                                        int to);
    CQUORError::ERRORCODES Do_DetectPeaks(CQuilFinderImp& imp) override;

    // ---- candidate lists ----
    void BuildPeakList(CQuilFinderImp& imp);
    void BuildPeakListTraplin(CQuilFinderImp& imp);
    void BuildPeakListPSDVREK(CQuilFinderImp& imp);
    void BuildPeakListOTOF(CQuilFinderImp& imp);
    // The [start, end) point ranges BuildPeakList hands to the sum finder for n points.
    static std::vector<std::pair<int, int>> Segments(int n);

    // ---- the candidate loop ----
    // The writers of data tell the record first (BeforeWrite), which keeps the untouched
    // originals where data is its working series; record may be null for another series.
    void RemoveTooHighPeaks(double* data, CQuilInputData* record);
    CQUORError::ERRORCODES FindMostIntensivePeak(CQuilFinderImp& imp, double* data, int* candidate,
                                                 int* dataIndex, double* value);
    void CheckPeak(CQuilFinderImp& imp, tagQuilFinderResult* row, bool* accepted);
    CQUORError::ERRORCODES CorrectPeakIntensities(CQuilFinderImp& imp);
    void ClearRange(double* data, int first, int end, CQuilInputData* record);
    void ClearPeakRangeForMostIntensive(CPeaks2& list, double* data, int candidate, double width,
                                        CQuilInputData* record);
    void ClearPeakRangeCommon(CPeaks2& list, CQuilInputData* record, double* data, double width,
                              double position);
    // The same around the record's current data index, taken through raw value and mass
    // and back to a whole data index by the record's calibrator.
    void ClearPeakRangeForMonoIso(CPeaks2& list, CQuilInputData* record, double* data,
                                  double width);

    // ---- goodness and clean-up ----
    CQUORError::ERRORCODES CalcGoodness(CQuilFinderImp& imp);
    CQUORError::ERRORCODES CalcGoodnessTraplin(CQuilFinderImp& imp);
    CQUORError::ERRORCODES RemoveCrazyPatterns(CQuilFinderImp& imp);

    // ---- enhancement and labelled pairs ----
    void AddIsotopicLabeledPatterns(CCalibrator& calibrator, CQuilResult& result,
                                    std::vector<double> differences, double tolerance);
    void EnhanceResult(CBaseFinderParameter::ENUM_SPECTRUMTYPE kind, CQuilResult& result,
                       CCalibrator& calibrator, std::vector<double>* simPeaks, const double* data0,
                       const std::vector<double>* spectrum, int& err);
    void LocEnhanceResult(CBaseFinderParameter::ENUM_SPECTRUMTYPE kind,
                          std::vector<tagQuilFinderResult>* rows, CCalibrator& calibrator,
                          const double* data, size_t count, std::vector<double>& positions,
                          std::vector<double>& factors, int& err);
    void CalcIntensitiesAreasICATPatterns(CQuilResult& result, std::vector<double> differences,
                                          double tolerance);
    void RecalculateSimPeaks(CQuilFinderImp& imp, int& err);

    // ---- state, for the strategy and the other steps ----
    std::vector<double>* Get_SimPeaks() const { return m_simPeaks; }
    double Get_RelativeThreshold() const { return m_relativeThreshold; }
    double Get_MinimumIntensity() const { return m_minimumIntensity; }
    double Get_MaximumIntensity() const { return m_maximumIntensity; }
    double Get_ThreshSN() const { return m_threshSN; }
    int Get_MaxNumberOfPeaks() const { return m_maxNumberOfPeaks; }
    unsigned Get_From() const { return m_from; }
    unsigned Get_To() const { return m_to; }
    double Get_BasePeakIntensity() const { return m_basePeakIntensity; }
    int Get_UsageOfLastMostIntensivePeak() const { return nUsageOfLastMostIntensivePeak; }

private:
    void ReleaseOwnSimPeaks();

    std::vector<double>* m_simPeaks = nullptr;
    bool m_ownsSimPeaks = false;
    double m_relativeThreshold = 0.0;
    double m_maximumIntensity = NO_MAXIMUM;
    double m_minimumIntensity = 0.0;
    double m_threshSN = 2.0;
    int32_t m_maxNumberOfPeaks = 100;
    int32_t m_datasize = 0;
    uint32_t m_to = 0;
    uint32_t m_from = 0;
    double m_basePeakIntensity = 0.0;
    int32_t m_lastMostIntensivePeak = 0;
    int32_t nUsageOfLastMostIntensivePeak = 0;
    CFFT m_fft;
};

} // namespace VEXA::QUOR

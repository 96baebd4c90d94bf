#pragma once
// The sum peak finder (strategy 4 of the finder facade). A pair of summation windows
// slides over the intensities; the sum right of a position minus the sum left of it rises
// above a noise-derived slope on a peak's rising flank and crosses zero at its top. Each
// crossing that passes the intensity, mass and signal-to-noise tests is a peak; area,
// width and limits follow, optionally group centroids, baseline-corrected intensities,
// intensities from area and width, goodness and a cut to the best peaks.
//
// Status codes: 1 done; 1300 no calibrator; 1301 no peak width; 1302 a parameter set of
// another class; 1303 a target result of another class; 1304 no data or a range too short
// for two windows; 1307 no noise to derive the slope threshold from; the baseline filter's
// and the area service's codes pass through.

#include <memory>
#include <vector>

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/Function.h"
#include "toolbox/peaks/FinderBaseImp.h"
#include "toolbox/peaks/PeakArea.h"
#include "toolbox/peaks/PeakAreaWidth.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

namespace VEXA::QUOR {

class CCalibrator;

class CSumPeakFinderImp : public CFinderBaseImp {
public:
    // The rows first..last of a result of this kind as a generic peak list or as the
    // same kind (the centroid-type finder shares them).
    static void PushToPeakFinderResult(const CSumPeakFinderResult& source, int first, int last,
                                       CPeakFinderResult& target);
    static void PushToSumPeakFinderResult(const CSumPeakFinderResult& source, int first, int last,
                                          CSumPeakFinderResult& target);

    static constexpr int NO_CALIBRATOR = 1300;
    static constexpr int NO_PEAK_WIDTH = 1301;
    static constexpr int WRONG_PARAMETER = 1302;
    static constexpr int WRONG_RESULT = 1303;
    static constexpr int NO_DATA = 1304;
    static constexpr int NO_NOISE = 1307;

    CSumPeakFinderImp();
    explicit CSumPeakFinderImp(const CSumPeakFinderParameter& parameters);
    CSumPeakFinderImp(const CSumPeakFinderImp& other);
    CSumPeakFinderImp& operator=(const CSumPeakFinderImp& other);
    ~CSumPeakFinderImp() override;

    void SetParameter(CParameter& parameter, int& error) override;
    void PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    // x is not read. A baseline filter may work on y in place.
    void Detect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    bool PointDetect(double mass, CResult& result, int& error) override;
    void GetResult(CResult& result, int& error) override;
    CFinderBaseImp* Clone() const override { return new CSumPeakFinderImp(*this); }
    // The baseline filter kept between detections (a placeholder of type 0 until needed).
    const CFilterBase* GetBaseLineFilter() const { return m_baseLineFilter.get(); }

    // Peak indices count from first.
    void DetectOTOF(const unsigned* counts, unsigned first, unsigned last, int& error, bool area,
                    bool width, bool unused, bool goodness);

    void SetParameters(const CSumPeakFinderParameter& parameters) { m_parameters = parameters; }
    void GetParameters(CSumPeakFinderParameter& parameters) const { parameters = m_parameters; }
    CSumPeakFinderParameter& GetParameters() { return m_parameters; }

    int PushToResult(const CSumPeakFinderResult& source, int first, int last,
                     CResult& target) const;
    int DIndexToMass(double dIndex, double& mass) const;
    int DIndexToMass(CSumPeakFinderResult& result) const;

    // The noise function sampled at count masses between the masses of first and last.
    static double GetMinNoise(const CFunction& noise, const CCalibrator& calibrator, int first,
                              int last, int count);
    static double GetAvgNoise(const CFunction& noise, const CCalibrator& calibrator, int first,
                              int last, int count);

    // The area over the indices lo .. hi in intensity x mass units (times the mass width of
    // one point at the middle; the index area when that width is 0 or unknown); -1.0, no
    // value, when the integration fails.
    double CalcArea(const std::vector<double>& data, const CCalibrator& calibrator, int lo, int hi);

    // Factor from area over full width at half maximum to a Gaussian's height.
    static constexpr double GAUSS_HEIGHT = 0.9394372786996513;

private:
    struct SLimits {
        int first = 0;
        int last = 0;
        double startMass = 0.0;
        double endMass = 0.0;
        double minIntensity = 0.0;
        double maxIntensity = 0.0;
        double threshSN = 0.0;
    };
    struct SNoise {
        double level = 0.0;
        double minimum = 0.0;
        CFunction function;
        CFunction baseLine;
        bool levelKnown = false;
        bool functionKnown = false;
        bool baseLineKnown = false;
        // Factor on every noise value read (level, function, minimum): above 1 for data
        // whose neighbouring points are correlated when the noise came from their
        // differences (see CorrelationFactor).
        double scale = 1.0;
    };
    // How much wider the data spread over a lag of a few points than between neighbours
    // (the median absolute differences, each of them robust against peaks): about 1 for
    // independent points, the factor by which neighbours' differences underestimate the
    // noise of smoothed data.
    static double CorrelationFactor(const std::vector<double>& y, int lag);

    void CoreDetect(std::vector<double>* y, int& error, bool area, bool width, bool goodness);
    int CalcNoiseAndBaseline(std::vector<double>& y, const CCalibrator* calibrator, SNoise& noise);
    void GetThresholdParameter(const std::vector<double>& y, const CCalibrator* calibrator,
                               bool area, bool width, SLimits& limits) const;
    void SetSummationWidth(const CCalibrator* calibrator, int n);
    void StoreSummationWidth(const CCalibrator& calibrator, int n, double& width);
    int ScanSpectrum(const std::vector<double>& data, int first, int last, const SNoise& noise,
                     const SLimits& limits, int lastPeakIndex);
    int VaryPeakWidth(const std::vector<double>& data, const SNoise& noise, const SLimits& limits,
                      const CCalibrator* calibrator, int n);
    int CalcAreaAndWidth(const std::vector<double>& data, bool area, bool width);
    int CentroidMultiplePeaks(const CCalibrator& calibrator, const std::vector<double>& data,
                              double noise, bool area, bool width);
    int CentroidMultiplePeaksConsiderValleys(const CCalibrator& calibrator,
                                             const std::vector<double>& data, double noise,
                                             bool area, bool width);
    int RefinedMaximum(const std::vector<double>& data, int g, int h) const;
    void CorrectBaseline(const std::vector<double>& data, const CCalibrator& calibrator);
    void IntensitiesFromAreaWidth();
    void Goodness();
    void EraseRow(int row) { m_result.Erase(row, row + 1); }

    CSumPeakFinderParameter m_parameters;
    CSumPeakFinderResult m_result;
    std::vector<double> m_data;
    std::vector<double> m_scratch; // what a point request detects on
    std::unique_ptr<CFilterBase> m_baseLineFilter;
    CFilterBase::E_FilterMode m_baseLineType = static_cast<CFilterBase::E_FilterMode>(0);
    CAreaWidth m_areaWidth;
    CArea m_area;
};

} // namespace VEXA::QUOR

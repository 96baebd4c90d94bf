#pragma once
// The enhanced sum peak finder (strategy 5 of the finder facade). Noise, baseline, limits,
// varying peak width, area and width, goodness and the cut to the best peaks are those of
// the sum peak finder; the detection itself is the sum run with a Gaussian model that
// places each peak between two points, estimates its amplitude (also on a neighbour's
// flank) and subtracts it before the search goes on.
//
// Status codes: 1 done; 1304 empty data; 1400 no calibrator (area and width, point
// requests); 1401 no peak width; 1402 a parameter set of another class; 1403 a target
// result of another class; 1404 no data vector; the run's 1407, 1409, 1410; the baseline
// filter's and the area service's codes pass through.

#include <vector>

#include "toolbox/peaks/EnhSumPeakFinderParameter.h"
#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/FinderBaseImp.h"
#include "toolbox/peaks/FinderBaseLineFilter.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumRun.h"

namespace VEXA::QUOR {

class CCalibrator;

class CEnhSumPeakFinderImp : public CFinderBaseImp {
public:
    static constexpr int NO_CALIBRATOR = 1400;
    static constexpr int NO_PEAK_WIDTH = 1401;
    static constexpr int WRONG_PARAMETER = 1402;
    static constexpr int WRONG_RESULT = 1403;
    static constexpr int NULL_DATA = 1404;
    static constexpr int NO_DATA = 1304;

    CEnhSumPeakFinderImp() = default;
    explicit CEnhSumPeakFinderImp(const CEnhSumPeakFinderParameter& parameters) {
        SetParameters(parameters);
    }
    CEnhSumPeakFinderImp(const CEnhSumPeakFinderImp& other) : CEnhSumPeakFinderImp() {
        *this = other;
    }
    CEnhSumPeakFinderImp& operator=(const CEnhSumPeakFinderImp& other);
    ~CEnhSumPeakFinderImp() override = default;

    void SetParameter(CParameter& parameter, int& error) override;
    void PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    // x is not read. A baseline filter may work on y in place.
    void Detect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    bool PointDetect(double mass, CResult& result, int& error) override;
    void GetResult(CResult& result, int& error) override;
    CFinderBaseImp* Clone() const override { return new CEnhSumPeakFinderImp(*this); }

    void SetParameters(const CEnhSumPeakFinderParameter& parameters) { m_Parameters = parameters; }
    void GetParameters(CEnhSumPeakFinderParameter& parameters) const { parameters = m_Parameters; }
    CEnhSumPeakFinderParameter& GetParameters() { return m_Parameters; }
    const CEnhSumPeakFinderResult& GetEnhResult() const { return m_Result; }
    const CSumRun& GetRun() const { return m_Run; }

    int PushToResult(const CEnhSumPeakFinderResult& source, int first, int last,
                     CResult& target) const;
    // The calibrator's fractional index of the mass; 0 without calibrator.
    double MassToDIndex(double mass) const;
    // Fills the core record from the settings over the index range [a, b].
    void EvaluateCoreParameter(int a, int b);

private:
    struct SLimits {
        int first = 0;
        int last = 0;
        double startMass = 0.0;
        double endMass = 0.0;
        double minIntensity = 0.0;
        double maxIntensity = 0.0;
    };
    struct SNoise : SFinderNoise {
        double minimum = 0.0;
    };

    int CalcNoiseAndBaseline(std::vector<double>& y, const CCalibrator* calibrator, SNoise& noise);
    void GetThresholdParameter(const CCalibrator* calibrator, SLimits& limits) const;
    int ScanSpectrum(const std::vector<double>& data, int first, int last, const SNoise& noise,
                     const SLimits& limits, double& maxIntensitySeen, int lastPeakIndex);
    int VaryPeakWidth(const std::vector<double>& data, const SNoise& noise, const SLimits& limits,
                      double& maxIntensitySeen);
    int CalcAreaAndWidth(const std::vector<double>& data);

    static void PushToPeakFinderResult(const CEnhSumPeakFinderResult& source, int first, int last,
                                       CPeakFinderResult& target);
    static void PushToEnhSumPeakFinderResult(const CEnhSumPeakFinderResult& source, int first,
                                             int last, CEnhSumPeakFinderResult& target);

    CSumRun m_Run;
    CEnhSumPeakFinderParameter m_Parameters;
    CEnhSumPeakFinderResult m_Result;
    CFinderBaseLineFilter m_BaseLine;
    std::vector<double> m_Data;
    std::vector<double> m_Scratch; // what a point request detects on
};

} // namespace VEXA::QUOR

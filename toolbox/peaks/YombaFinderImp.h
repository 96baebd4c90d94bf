#pragma once
// The centroid-type peak finder (strategy 6 of the finder facade). It walks through a
// spectrum from one noise-confirmed maximum to the next, alternating with the confirmed
// minima between them: a maximum counts once the data fall more than ThreshSN (3 when
// unset) times the noise below it, a minimum once they rise that far above it. Every
// maximum is centroided over a window of 1001 points at CentroidPercent (80 when unset)
// above the spectrum's lowest value, and reported with position, mass, intensity, width,
// limits and signal-to-noise ratio. The noise is piecewise constant over segments of the
// index, sampled from a noise function (the settings' or the baseline filter's), or the
// filter's noise level, or 1.
//
// Status codes: 1 done; 1422 a parameter set of another class; 1423 a target result of
// another class; 1424 no intensity data; 1425 the result could not grow; the baseline
// filter's and the centroid's codes pass through.

#include <vector>

#include "toolbox/numerics/CentralService.h"
#include "toolbox/peaks/FinderBaseImp.h"
#include "toolbox/peaks/FinderBaseLineFilter.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"
#include "toolbox/peaks/YombaPeakFinderParameter.h"

namespace VEXA::QUOR {

class CCalibrator;

class CYombaFinderImp : public CFinderBaseImp {
public:
    static constexpr int WRONG_PARAMETER = 1422;
    static constexpr int WRONG_RESULT = 1423;
    static constexpr int NO_DATA = 1424;
    static constexpr int NO_MEMORY = 1425;
    static constexpr int CENTROID_HALF_WINDOW = 500;

    CYombaFinderImp() = default;
    CYombaFinderImp(const CYombaPeakFinderParameter& parameters, int& error) {
        SetParameters(parameters, error);
    }
    CYombaFinderImp(const CYombaFinderImp& other) : CYombaFinderImp() { *this = other; }
    CYombaFinderImp& operator=(const CYombaFinderImp& other);
    ~CYombaFinderImp() override = default;

    void SetParameter(CParameter& parameter, int& error) override;
    void PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    // x is not read. A baseline filter may work on y in place.
    void Detect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    // Always false: this finder answers no single-mass requests.
    bool PointDetect(double mass, CResult& result, int& error) override;
    void GetResult(CResult& result, int& error) override;
    CFinderBaseImp* Clone() const override { return new CYombaFinderImp(*this); }

    void SetParameters(const CYombaPeakFinderParameter& parameters, int& error);
    void GetParameters(CYombaPeakFinderParameter& parameters) const { parameters = m_Parameter; }
    CYombaPeakFinderParameter& GetParameters() { return m_Parameter; }
    const CSumPeakFinderResult& GetSumResult() const { return m_Result; }
    const CFinderBaseLineFilter& GetBaseLineFilter() const { return m_BaseLine; }

    int PushToResult(const CSumPeakFinderResult& source, int first, int last,
                     CResult& target) const;

    // The noise segments of the last detection: first index and level of each.
    const std::vector<unsigned>& GetNoiseIndices() const { return m_NoiseIndices; }
    const std::vector<double>& GetNoiseValues() const { return m_NoiseValues; }

    // Confirmed extrema from a start index; -1 when there is none.
    int MaximumI_P(const std::vector<double>& y, int start);
    int MinimumI_P(const std::vector<double>& y, int start);
    static int GlobalMinimumI_P(const std::vector<double>& y, int start, int last);

private:
    struct SPeak {
        double foundPos = 0.0, foundIntensity = 0.0;
        double leftIndex = 0.0, rightIndex = 0.0, leftIndexWidth = 0.0, rightIndexWidth = 0.0;
    };

    int CalcNoiseAndBaseline(std::vector<double>& y, const CCalibrator* calibrator);
    void ResetNoiseValueIndices();
    double NoiseValue(int index);
    // The largest index for which NoiseValue answers the current level without moving on.
    int NoiseValidUpTo() const;
    int Centroid(const std::vector<double>& y, int q, double percent, double baseline, SPeak& peak);
    int SetResults(const CCalibrator* calibrator, int row, const SPeak& peak);
    void SetResultFlags(const CCalibrator* calibrator);

    static void PushToPeakFinderResult(const CSumPeakFinderResult& source, int first, int last,
                                       CPeakFinderResult& target);
    static void PushToSumPeakFinderResult(const CSumPeakFinderResult& source, int first, int last,
                                          CSumPeakFinderResult& target);

    CYombaPeakFinderParameter m_Parameter;
    CSumPeakFinderResult m_Result;
    std::vector<double> m_PreparedData;
    CFinderBaseLineFilter m_BaseLine;
    std::vector<double> m_NoiseValues;
    std::vector<unsigned> m_NoiseIndices;
    int m_NextNoiseIndex = 0;
    int m_NoiseCursor = 0;
    double m_CurrentNoise = 1.0;
    double m_Threshold = 3.0; // ThreshSN of the detection under way
    CCentralService m_Service;
};

} // namespace VEXA::QUOR

#pragma once
// Spectra and stand-in steps for the tests of the annotation's frame: a linear mass axis
// with Gaussian lines on a flat baseline with noise, and pattern and fit steps that turn
// every candidate into a one-line pattern, so that the candidate loop runs without the
// isotope chemistry.

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/TestSpectrum.h"

namespace VEXA::QUOR::testing {

// mass = c0 + c1 * index
inline CCalibrator LinearAxis(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    return calibrator;
}

struct SLines {
    static constexpr double kStart = 1000.0;
    static constexpr double kStep = 0.02;
    static constexpr double kSigma = 0.05; // Da
    std::vector<double> x, y;
    SLines(int n, const std::vector<std::pair<double, double>>& massHeight, double baseline = 100.0,
           double noise = 2.0) {
        CTestSpectrum s(kStart, kStep, n);
        for (auto [m, h] : massHeight)
            s.AddGaussian(m, h, kSigma);
        s.SetBaseline(baseline);
        s.SetNoise(noise);
        s.Generate(x, y);
    }
};

inline CQuilParameter Parameters(CBaseFinderParameter::ENUM_SPECTRUMTYPE kind) {
    CQuilParameter p;
    p.Set_Calibrator(LinearAxis(SLines::kStart, SLines::kStep));
    p.Set_KindOfSpectrum(kind);
    return p;
}

// Records which candidate each call saw.
struct CFakePatternStep : CQuilImpParameter {
    std::vector<int> candidates;
    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_QUILPEAK; }
    CQUORError::ERRORCODES Do_QuilPeak(CQuilFinderImp& imp) override {
        candidates.push_back(imp.m_inputData->peakIndexMostIntensivePeak);
        return CQUORError::OK;
    }
};

// A pattern of one line at the candidate: its height from the data, S/N against the
// noise there; with subtract, the simulated values are a Gaussian of the line's width
// and height, so that accepting the pattern uses the candidate up.
struct CFakeFitStep : CQuilImpParameter {
    bool accept = true;
    bool subtract = true;
    int halfWidth = 6;
    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_PEAKFIT; }
    CQUORError::ERRORCODES Do_PeakFit(CQuilFinderImp& imp) override {
        const CQuilInputData& record = *imp.m_inputData;
        const CPeakInfo2& peak =
            record.peaks.items[static_cast<size_t>(record.peakIndexMostIntensivePeak)];
        tagQuilFinderResult& row = imp.m_currentRow;
        const int at = record.index;
        const double height = record.Untouched()[at];
        row.Set_Mass(peak.dMass);
        row.Set_MassMIso(peak.dMass);
        row.Set_Index(at);
        row.Set_Intensity(height);
        const double noise = (*record.avedev)[static_cast<size_t>(at)];
        row.Set_SNRatio(height / noise);
        row.Set_SNRatioPeak(height / noise);
        row.Set_AveAbsDev(noise);
        row.Set_Charge(1);
        row.Set_ChargeAssured(true);
        row.Set_Width(0.1);
        row.Set_Sigma(SLines::kSigma);
        row.Set_Goodness(0.5);
        row.Set_Area(height * 0.1);
        row.Set_PatternPeaks(1);
        row.Set_PatternMasses({peak.dMass});
        row.Set_PatternIntensities({height});
        const int lo = std::max(at - halfWidth, 0),
                  hi = std::min(at + halfWidth, record.nDatapoints - 1);
        row.Set_LeftIndex(lo);
        row.Set_RightIndex(hi);
        if (subtract) {
            std::vector<double> sim;
            const double sigmaPoints = SLines::kSigma / SLines::kStep;
            for (int i = lo; i <= hi; ++i)
                sim.push_back(height * std::exp(-0.5 * std::pow((i - at) / sigmaPoints, 2)));
            row.Set_SimValues(sim);
        }
        return accept ? CQUORError::OK : 401;
    }
};

class CTestQuilFinder : public CQuilFinderImp {
public:
    CFakePatternStep pattern;
    CFakeFitStep fit;
    CQuilImpParameter& PatternStep() override { return pattern; }
    CQuilImpParameter& FitStep() override { return fit; }
};

} // namespace VEXA::QUOR::testing

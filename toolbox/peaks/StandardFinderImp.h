#pragma once
// The standard peak finder (strategy 1 of the finder facade): completes its settings,
// turns the peaks of the detection engine (CPeakFinder) into result rows with
// signal-to-noise ratio and goodness, answers point requests (the one peak nearest to a
// mass, on derivatives prepared once) and refines a result by Gaussian fits.
//
// Status codes: 1 done; 1200 a parameter set of another class; 1201 a result object that
// is neither a CPeakFinderResult nor a CStandardFinderResult; 1202 a point request before
// PreparePointDetect.

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/numerics/CentralService.h"
#include "toolbox/peaks/FinderBaseImp.h"
#include "toolbox/peaks/PeakFinder.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderParameter.h"
#include "toolbox/peaks/StandardFinderResult.h"

namespace VEXA::QUOR {

class CStandardFinderImp : public CFinderBaseImp {
public:
    static constexpr int WRONG_PARAMETER = 1200;
    static constexpr int WRONG_RESULT = 1201;
    static constexpr int NOT_PREPARED = 1202;

    // 2 to the power 1023: the upper intensity limit when none is given.
    static constexpr double NO_MAXIMUM_INTENSITY = 8.98846567431158e307;
    // Factor from a Gaussian standard deviation to its full width at half maximum.
    static constexpr double SIGMA_TO_FWHM = 2.35482;

    CStandardFinderImp() = default;
    CStandardFinderImp(const CStandardFinderImp& other);
    CStandardFinderImp& operator=(const CStandardFinderImp& other);
    ~CStandardFinderImp() override = default;

    // Takes a copy of a CStandardFinderParameter and completes the unset values.
    void SetParameter(CParameter& parameter, int& error) override;
    // Keeps x and the derivatives of y for the point requests that follow.
    void PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    // x: the mass of every point (null: the indices); a null y is an empty spectrum.
    void Detect(std::vector<double>* x, std::vector<double>* y, int& error) override;
    // The peak nearest to mass in a window around it, on the prepared data; false (status
    // 1) when there is none. The stored settings are not changed.
    bool PointDetect(double mass, CResult& result, int& error) override;
    void GetResult(CResult& result, int& error) override;
    // Masses, widths and intensities of the stored result from Gaussian fits.
    void EnhanceResult(const std::vector<double>* x, const std::vector<double>* y,
                       int& error) override;
    CFinderBaseImp* Clone() const override { return new CStandardFinderImp(*this); }

    // Assigns the settings as they are (not completed).
    void SetParameters(const CStandardFinderParameter& parameter) { m_Parameter = parameter; }
    const CStandardFinderParameter& GetParameters() const { return m_Parameter; }

private:
    // The result row's values of one peak found by finder.
    template <class TRow>
    void FillRow(const CPeakFinder& finder, const CMSPeakEntry& peak, TRow& row) const;

    int m_nPreparedPoints = 0;
    std::unique_ptr<std::vector<double>> m_pPreparedXValues;
    CPeakFinder m_PeakFinder;
    CStandardFinderParameter m_Parameter;
    CStandardFinderResult m_Result;

    // The ion-trap noise service; a copy starts with a fresh one.
    struct SService {
        SService() = default;
        SService(const SService&) {}
        SService& operator=(const SService&) { return *this; }
        CCentralService service;
    };
    SService m_Service;
};

} // namespace VEXA::QUOR

#pragma once
// The strategy behind the finder facade, and the peak refinement the finders share: a fit
// of sums of Gaussians to already found peaks.

#include <cstddef>
#include <memory>
#include <vector>

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/ParameterFunctor.h"
#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/Parameter.h"
#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

class CFinderBaseImp {
public:
    CFinderBaseImp() = default;
    CFinderBaseImp(const CFinderBaseImp&) = default;
    CFinderBaseImp& operator=(const CFinderBaseImp&) = default;

    // x: the mass of every data point, y its intensity, both of the same length.
    virtual void SetParameter(CParameter& parameter, int& error) = 0;
    virtual void PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error) = 0;
    virtual void Detect(std::vector<double>* x, std::vector<double>* y, int& error) = 0;
    virtual bool PointDetect(double mass, CResult& result, int& error) = 0;
    virtual void GetResult(CResult& result, int& error) = 0;
    // Nothing by default, and the error stays as it is.
    virtual void EnhanceResult(const std::vector<double>* x, const std::vector<double>* y,
                               int& error);
    virtual ~CFinderBaseImp() = default;

    // A heap copy of the concrete strategy with its detection state, owned by the caller:
    // what copying the facade uses.
    virtual CFinderBaseImp* Clone() const = 0;

    // Returned by FitGaussSum when the fit itself failed (the central service's failure
    // code); the refinement treats it like a fit that did not converge.
    static constexpr CQUORError::ERRORCODES FIT_SERVICE_FAILED = CCentralService::SERVICE_FAILED;

    // Factor from a full width at half maximum to a Gaussian standard deviation.
    static constexpr double FWHM_TO_SIGMA = 0.42466090826475056;

protected:
    // Refits masses, widths and intensities of the strategy's own peaks (from GetResult)
    // with sums of Gaussians fitted group by group. The outputs hold one entry per peak in
    // ascending mass order; widths are Gaussian standard deviations and never negative.
    // error is handed to GetResult only.
    void LocEnhanceResult(const std::vector<double>& x, const std::vector<double>& y,
                          std::vector<double>& masses, std::vector<double>& widths,
                          std::vector<double>& intensities, int& error);

    // The least-squares fit of one group: a sum of k Gaussians (parameters holds 3k values,
    // position, standard deviation and height per Gaussian, on entry the start values and
    // on return the fitted ones) to the points (x, y), with the relative reduction of the
    // residual norm bounded by tolerance, at most maxSteps steps and the given print mode.
    // steps and stopInfo receive the steps taken and the stop information (1: the
    // relative reduction fell below the tolerance); the result is the fit's status.
    // The fit runs on the central numerical service with the multiple-Gaussian model
    // (every parameter varied, analytic derivatives); the model is kept while the number
    // of Gaussians stays the same. The fit starts at half the given heights.
    virtual int FitGaussSum(const std::vector<double>& x, const std::vector<double>& y,
                            std::vector<double>& parameters, double tolerance, int maxSteps,
                            int printMode, int& steps, int& stopInfo);

private:
    // The refinement's fit service and model; a copied strategy starts with fresh ones.
    struct FitService {
        FitService() = default;
        FitService(const FitService&) {}
        FitService& operator=(const FitService&) { return *this; }
        CCentralService service;
        std::unique_ptr<CParameterFunctor> model;
        size_t peaks = 0;
    };
    FitService m_fit;
};

} // namespace VEXA::QUOR

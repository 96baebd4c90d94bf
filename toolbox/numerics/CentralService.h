#pragma once
// The one entry point through which the finders, the annotation, the calibration and the
// toolbox's own filters reach statistics and curve work: robust line fits and quantiles,
// splines, regressions, moments, polynomial and nonlinear least-squares fits, peak
// shapes, synthetic spectra, centroids, integration, noise estimates and the ion-trap
// noise parameters.
//
// CCentralService creates its implementation on first use and turns every exception of a
// worker (numerical-recipes failures, failed allocations, anything else) into the status
// SERVICE_FAILED (1800); once that happened GetErrorCode stays 1800 for the facade's
// life. The nonlinear fits and the polynomial evaluation answer 1800 on an exception
// without touching the error code. All other codes are those of the workers, 1 success.
//
// CCentralServiceImp holds one instance of each worker and forwards to it; the fit-model
// strategies keep one of their own to evaluate peak shapes. Neither is for concurrent
// use: the random generator, the last polynomial and the nonlinear-fit settings are state.

#include "toolbox/numerics/Distributions.h"
#include "toolbox/numerics/Integration.h"
#include "toolbox/numerics/LevenbergMarquardt.h"
#include "toolbox/numerics/MedFit.h"
#include "toolbox/numerics/NoiseEstimator.h"
#include "toolbox/numerics/ParameterFunctor.h"
#include "toolbox/numerics/PeakShapes.h"
#include "toolbox/numerics/Point.h"
#include "toolbox/numerics/PolynomialFit.h"
#include "toolbox/numerics/QUORError.h"
#include "toolbox/numerics/Spline.h"
#include "toolbox/peaks/Centroid.h"

#include <vector>

namespace VEXA::QUOR {

class CCentralServiceImp;

class CCentralService {
public:
    static constexpr CQUORError::ERRORCODES SERVICE_FAILED = 1800;
    // Also the answer of DoPolynomFitEval before any polynomial was fitted.
    static constexpr CQUORError::ERRORCODES NO_POLYNOMIAL = 1800;

    // Version of the ion-trap noise calculation; only the first exists. Callers may pass
    // any number (the calculation ignores it), so every 32-bit value is a valid one.
    enum E_VERSION : int32_t { TRAPLIN_V1 = 0 };

    CCentralService() = default;
    ~CCentralService();
    // A copied owner makes a fresh facade for its copy.
    CCentralService(const CCentralService&) = delete;
    CCentralService& operator=(const CCentralService&) = delete;

    // Least-absolute-deviation line y = a + b x over the first n points.
    int medfit(const std::vector<double>& x, const std::vector<double>& y, int n, double* a,
               double* b, double* abdev);
    // Quantile at level (0..1) of the first n values, with their mean absolute deviation.
    int medfit(const std::vector<double>& data, int n, double* quantile, double* abdev,
               double level);
    int medfit(const std::vector<double>& data, int n, double* quantile, double level);

    int xy_spline(const std::vector<double>& x, const std::vector<double>& y, double yp1,
                  double ypn, std::vector<double>& y2);
    int xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                  const std::vector<double>& y2a, double x, double* y);
    int xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                  const std::vector<double>& y2a, const std::vector<double>& x,
                  std::vector<double>& values);

    // y = a + b x; corrAB the correlation of a and b.
    int DoLinearRegression(const std::vector<double>& x, const std::vector<double>& y, double* a,
                           double* b, double* corrAB);
    // The same over points; note the order: slope b first, intercept a second.
    int DoLinearRegression(const std::vector<rPoint>& points, double* b, double* a, double* corrAB);
    // y = a + b x + c x^2.
    int DoQuadraticRegression(const std::vector<double>& x, const std::vector<double>& y, double* a,
                              double* b, double* c);
    int DoQuadraticRegression(const std::vector<rPoint>& points, double* a, double* b, double* c);

    int Moment(const std::vector<double>& data, int n, double* mean, double* adev, double* sdev,
               double* var, double* skew, double* curt, bool* skewCurtValid);
    int Moment(const std::vector<double>& data, int n, double* mean, double* adev, double* sdev,
               double* var);

    // Peak shapes (see CSpectrumFunction); 0 on an exception.
    double Gaussian(double x, double x0, double sigma, double H, int mode);
    void Gaussian(const double* x, double* y, int count, double x0, double sigma, double H,
                  bool add, int mode);
    double NormGaussian(double x, double x0, double sigma, double A, int mode);
    void NormGaussian(const double* x, double* y, int count, double x0, double sigma, double A,
                      bool add, int mode);
    double EMGaussian(double x, double x0, double sigma, double tau, double A, int mode);
    void EMGaussian(const double* x, double* y, int count, double x0, double sigma, double tau,
                    double A, bool add, int mode);
    void GenTestData(std::vector<double>& x, std::vector<double>& y, int kind);
    void NoiseToData(std::vector<double>& data, double constantSigma, double relativeSigma,
                     double sqrtScale);

    // The centroid calculator's arguments, with the tail in the service's order:
    // (baseline, borderTriangles, positionGiven, noiseLevel, positions, valleyMode, widthLimit).
    int StdCentroid(const double* data, int count, int left, int right, int& pos, double percent,
                    double& foundPos, double& foundIntensity, double& leftIndex, double& rightIndex,
                    double& leftIndexWidth, double& rightIndexWidth, double baseline,
                    bool borderTriangles, bool positionGiven, double noiseLevel,
                    std::vector<int>* positions, bool valleyMode, bool widthLimit);
    int StdCentroid(const std::vector<double>& data, int left, int right, int& pos, double percent,
                    double& foundPos, double& foundIntensity, double& leftIndex, double& rightIndex,
                    double& leftIndexWidth, double& rightIndexWidth, double baseline,
                    bool borderTriangles, bool positionGiven, double noiseLevel,
                    std::vector<int>* positions, bool valleyMode, bool widthLimit);
    int AreaBasedCentroid(const double* data, int count, int left, int right, int& pos,
                          double percent, double& foundPos, double& foundIntensity,
                          double& leftIndex, double& rightIndex, double& width, double& area,
                          double baseline);
    int AreaBasedCentroid(const std::vector<double>& data, int left, int right, int& pos,
                          double percent, double& foundPos, double& foundIntensity,
                          double& leftIndex, double& rightIndex, double& width, double& area,
                          double baseline);

    // Integral of the first n points (a negative n counts as 0).
    int DiscrIntegr(const std::vector<double>& x, const std::vector<double>& y, int n,
                    double& integral, double& error);
    int EstimateNoise(const std::vector<double>& data, int pieces, int pieceLength,
                      std::vector<double>& pieceMeans, double& noise);
    int MedianNoiseEst(const std::vector<double>& data, int n, double& median, double& noise);
    // Every version runs the first calculation.
    int CalcTraplinNoises(E_VERSION version, const std::vector<double>& traplinAcqParameter,
                          double& analyticalNoise, double& electronicNoise);
    int CombineTraplinAcqParameter(E_VERSION version,
                                   const std::vector<std::vector<double>>& parameterSets,
                                   std::vector<double> weights, std::vector<double>& combined);

    // Least-squares polynomial of the given order; errors are the coefficients'
    // standard errors.
    int DoPolynomFit(const std::vector<double>& x, const std::vector<double>& y, int order,
                     std::vector<double>& coefficients, std::vector<double>& errors);
    // The last fitted polynomial: 1800 before any successful fit; after a failed fit that
    // fit's status, with the values 0.
    int DoPolynomFitEval(double x, double& y);
    int DoPolynomFitEval(const std::vector<double>& x, std::vector<double>& y);

    // Levenberg-Marquardt fit of model to (x, y) with the settings left by earlier calls.
    // Returns 1 when the solver ran; the outcome is its stop information.
    int NonlinearLeastSquareFit(const std::vector<double>& x, const std::vector<double>& y,
                                CParameterFunctor& model);
    // Sets the residual-norm target, the print mode and the step limit (they stay in
    // force for later calls), solves, and reports the steps taken and the stop reason.
    int NonlinearLeastSquareFit(const std::vector<double>& x, const std::vector<double>& y,
                                CParameterFunctor& model, double epsFNorm, int maxSteps,
                                int printMode, int& steps, int& stopInfo);

    // flatness * 99 + 1.5, truncated: 0 gives 1 segment, 1 gives 100.
    int ConvertFlatnessToNumSegs(double flatness) const;
    // (segments - 1) / 99.
    double ConvertNumSegsToFlatness(int segments) const;

    int GetErrorCode() const { return m_errorCode; }
    // Whether the implementation (and so every worker) has been made.
    bool HasImplementation() const { return m_imp != nullptr; }

private:
    // The implementation, made on first use; null (with the error code 1800) when that failed.
    CCentralServiceImp* Imp();
    template <typename Op> int Forward(Op op);

    CCentralServiceImp* m_imp = nullptr;
    int m_errorCode = CQUORError::OK;
};

class CCentralServiceImp {
public:
    CCentralServiceImp() = default;
    virtual ~CCentralServiceImp() = default;
    CCentralServiceImp(const CCentralServiceImp&) = delete;
    CCentralServiceImp& operator=(const CCentralServiceImp&) = delete;

    int medfit(const std::vector<double>& x, const std::vector<double>& y, int n, double* a,
               double* b, double* abdev) {
        return m_medFit.medfit(x, y, n, a, b, abdev);
    }
    int medfit(const std::vector<double>& data, int n, double* quantile, double* abdev,
               double level) {
        return m_medFit.medfit(data, n, quantile, abdev, level);
    }
    int medfit(const std::vector<double>& data, int n, double* quantile, double level) {
        return m_medFit.medfit(data, n, quantile, level);
    }
    int xy_spline(const std::vector<double>& x, const std::vector<double>& y, double yp1,
                  double ypn, std::vector<double>& y2) {
        return m_spline.xy_spline(x, y, yp1, ypn, y2);
    }
    int xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                  const std::vector<double>& y2a, double x, double* y) {
        return m_spline.xy_splint(xa, ya, y2a, x, y);
    }
    int xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                  const std::vector<double>& y2a, const std::vector<double>& x,
                  std::vector<double>& values);
    int DoLinearRegression(const std::vector<double>& x, const std::vector<double>& y, double* a,
                           double* b, double* corrAB) {
        return m_distributions.DoLinearRegression(x, y, a, b, corrAB);
    }
    int DoLinearRegression(const std::vector<rPoint>& points, double* b, double* a, double* corrAB);
    int DoQuadraticRegression(const std::vector<double>& x, const std::vector<double>& y, double* a,
                              double* b, double* c) {
        return m_distributions.DoQuadraticRegression(x, y, a, b, c);
    }
    int DoQuadraticRegression(const std::vector<rPoint>& points, double* a, double* b, double* c) {
        return m_distributions.DoQuadraticRegression(points, a, b, c);
    }
    int Moment(const std::vector<double>& data, int n, double* mean, double* adev, double* sdev,
               double* var, double* skew, double* curt, bool* skewCurtValid) {
        return m_distributions.Moment(data, n, mean, adev, sdev, var, skew, curt, skewCurtValid);
    }
    int Moment(const std::vector<double>& data, int n, double* mean, double* adev, double* sdev,
               double* var) {
        return m_distributions.Moment(data, n, mean, adev, sdev, var);
    }

    double Gaussian(double x, double x0, double sigma, double H, int mode) const {
        return m_spectrumFunction.Gaussian(x, x0, sigma, H, mode);
    }
    void Gaussian(const double* x, double* y, int count, double x0, double sigma, double H,
                  bool add, int mode) const {
        m_spectrumFunction.Gaussian(x, y, count, x0, sigma, H, add, mode);
    }
    double NormGaussian(double x, double x0, double sigma, double A, int mode) const {
        return m_spectrumFunction.NormGaussian(x, x0, sigma, A, mode);
    }
    void NormGaussian(const double* x, double* y, int count, double x0, double sigma, double A,
                      bool add, int mode) const {
        m_spectrumFunction.NormGaussian(x, y, count, x0, sigma, A, add, mode);
    }
    double EMGaussian(double x, double x0, double sigma, double tau, double A, int mode) const {
        return m_spectrumFunction.EMGaussian(x, x0, sigma, tau, A, mode);
    }
    void EMGaussian(const double* x, double* y, int count, double x0, double sigma, double tau,
                    double A, bool add, int mode) const {
        m_spectrumFunction.EMGaussian(x, y, count, x0, sigma, tau, A, add, mode);
    }
    void GenTestData(std::vector<double>& x, std::vector<double>& y, int kind) {
        m_spectrumFunction.GenTestData(x, y, kind);
    }
    void NoiseToData(std::vector<double>& data, double constantSigma, double relativeSigma,
                     double sqrtScale) {
        m_spectrumFunction.NoiseToData(data, constantSigma, relativeSigma, sqrtScale);
    }

    int StdCentroid(const double* data, int count, int left, int right, int& pos, double percent,
                    double& foundPos, double& foundIntensity, double& leftIndex, double& rightIndex,
                    double& leftIndexWidth, double& rightIndexWidth, double baseline,
                    bool borderTriangles, bool positionGiven, double noiseLevel,
                    std::vector<int>* positions, bool valleyMode, bool widthLimit) {
        return m_centroid.StdCentroid(data, count, left, right, pos, percent, foundPos,
                                      foundIntensity, leftIndex, rightIndex, leftIndexWidth,
                                      rightIndexWidth, baseline, borderTriangles, positionGiven,
                                      valleyMode, widthLimit, noiseLevel, positions);
    }
    int StdCentroid(const std::vector<double>& data, int left, int right, int& pos, double percent,
                    double& foundPos, double& foundIntensity, double& leftIndex, double& rightIndex,
                    double& leftIndexWidth, double& rightIndexWidth, double baseline,
                    bool borderTriangles, bool positionGiven, double noiseLevel,
                    std::vector<int>* positions, bool valleyMode, bool widthLimit) {
        return m_centroid.StdCentroid(data, left, right, pos, percent, foundPos, foundIntensity,
                                      leftIndex, rightIndex, leftIndexWidth, rightIndexWidth,
                                      baseline, borderTriangles, positionGiven, valleyMode,
                                      widthLimit, noiseLevel, positions);
    }
    int AreaBasedCentroid(const double* data, int count, int left, int right, int& pos,
                          double percent, double& foundPos, double& foundIntensity,
                          double& leftIndex, double& rightIndex, double& width, double& area,
                          double baseline) {
        return m_centroid.AreaBasedCentroid(data, count, left, right, pos, percent, foundPos,
                                            foundIntensity, leftIndex, rightIndex, width, area,
                                            baseline);
    }
    int AreaBasedCentroid(const std::vector<double>& data, int left, int right, int& pos,
                          double percent, double& foundPos, double& foundIntensity,
                          double& leftIndex, double& rightIndex, double& width, double& area,
                          double baseline) {
        return m_centroid.AreaBasedCentroid(data, left, right, pos, percent, foundPos,
                                            foundIntensity, leftIndex, rightIndex, width, area,
                                            baseline);
    }

    int DiscrIntegr(const std::vector<double>& x, const std::vector<double>& y, int n,
                    double& integral, double& error) {
        return m_integration.discr_integrate(x, y, n < 0 ? 0u : static_cast<unsigned int>(n),
                                             integral, error);
    }
    int EstimateNoise(const std::vector<double>& data, int pieces, int pieceLength,
                      std::vector<double>& pieceMeans, double& noise) {
        return m_roughNoise.EstimateNoise(data, pieces, pieceLength, pieceMeans, noise);
    }
    int MedianNoiseEst(const std::vector<double>& data, int n, double& median, double& noise) {
        return m_medianNoise.EstimateNoise(data, n, median, noise);
    }
    int CalcTraplinNoises(CCentralService::E_VERSION /*version*/,
                          const std::vector<double>& traplinAcqParameter, double& analyticalNoise,
                          double& electronicNoise) {
        return m_traplinNoise.CalcTraplinNoises(traplinAcqParameter, analyticalNoise,
                                                electronicNoise);
    }
    int CombineTraplinAcqParameter(CCentralService::E_VERSION /*version*/,
                                   const std::vector<std::vector<double>>& parameterSets,
                                   std::vector<double> weights, std::vector<double>& combined) {
        return m_traplinNoise.CombineTraplinAcqParameter(parameterSets, std::move(weights),
                                                         combined);
    }

    int DoPolynomFit(const std::vector<double>& x, const std::vector<double>& y, int order,
                     std::vector<double>& coefficients, std::vector<double>& errors);
    int DoPolynomFitEval(double x, double& y);
    int DoPolynomFitEval(const std::vector<double>& x, std::vector<double>& y);

    int NonlinearLeastSquareFit(const std::vector<double>& x, const std::vector<double>& y,
                                CParameterFunctor& model) {
        return m_levMarqu.SolveLeastSquare(x, y, model);
    }
    int NonlinearLeastSquareFit(const std::vector<double>& x, const std::vector<double>& y,
                                CParameterFunctor& model, double epsFNorm, int maxSteps,
                                int printMode, int& steps, int& stopInfo);

private:
    CDistributions m_distributions;
    CMedFit m_medFit;
    CSpline m_spline;
    CSpectrumFunction m_spectrumFunction; // seeded from the clock
    CIntegration m_integration;
    CCentroid m_centroid;
    CRoughNoiseEst m_roughNoise;
    CMedNoiseEst m_medianNoise;
    CTraplinNoiseV1 m_traplinNoise;
    CPolySVDFit m_polyFit;
    CLevMarqu m_levMarqu;
    int m_polynomFitAvailable = 0;               // set by the first successful fit
    int m_lastPolynomFitStatus = CQUORError::OK; // of the most recent fit
};

} // namespace VEXA::QUOR

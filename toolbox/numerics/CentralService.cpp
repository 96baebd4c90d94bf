/*
 * Gives callers one object for splines, regression, fits, peak shapes, centroids and noise
 * estimates, and keeps exceptions of these calculations from reaching them. A facade method
 * typically gets the implementation from Imp(), which creates it at the first need, and passes its
 * arguments on; a failure comes back as SERVICE_FAILED, as 0.0, or only in m_errorCode, depending
 * on the return type. Polynomial evaluation depends on the last DoPolynomFit made on the same
 * object. A later success does not reset m_errorCode here.
 */
#include "toolbox/numerics/CentralService.h"

#include "toolbox/numerics/QUORVersion.h"

#include <utility>

namespace VEXA::QUOR {

// ---- implementation ------------------------------------------------------------------

int CCentralServiceImp::xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                                  const std::vector<double>& y2a, const std::vector<double>& x,
                                  std::vector<double>& values) {
    return m_spline.xy_splint(xa, ya, y2a, x, values);
}

// The points form takes b before a, the vector form a before b. Both are double pointers, so a
// mix-up would compile; the call at the end restores the vector order.
int CCentralServiceImp::DoLinearRegression(const std::vector<rPoint>& points, double* b, double* a,
                                           double* corrAB) {
    std::vector<double> x(points.size()), y(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        x[i] = points[i].GetX();
        y[i] = points[i].GetY();
    }
    return m_distributions.DoLinearRegression(x, y, a, b, corrAB);
}

// Fits and records the outcome for later evaluation. m_polynomFitAvailable says that some fit has
// succeeded, m_lastPolynomFitStatus how the latest one ended; evaluation needs both, since a
// failed fit after a good one leaves the first at 1.
int CCentralServiceImp::DoPolynomFit(const std::vector<double>& x, const std::vector<double>& y,
                                     int order, std::vector<double>& coefficients,
                                     std::vector<double>& errors) {
    int status = CQUORError::OK;
    // Set before the fit so that an exception out of EvalCoefficients leaves a failure recorded;
    // otherwise the success of an earlier fit would still stand and evaluation would go on with
    // it.
    m_lastPolynomFitStatus = CCentralService::SERVICE_FAILED; // until the fit returns
    m_polyFit.EvalCoefficients(x, y, order, coefficients, errors, status);
    m_lastPolynomFitStatus = status;
    if (status == CQUORError::OK)
        m_polynomFitAvailable = 1;
    return status;
}

// Without any successful fit the answer is NO_POLYNOMIAL and y stays untouched; otherwise the
// latest fit decides. After a good fit and then one failing with code c, the call returns c and y
// = 0, not a value of the first polynomial.
int CCentralServiceImp::DoPolynomFitEval(double x, double& y) {
    if (m_polynomFitAvailable == 0)
        return CCentralService::NO_POLYNOMIAL;
    // After a failed fit the polynomial kept is not the one asked for: no value.
    if (m_lastPolynomFitStatus != CQUORError::OK) {
        y = 0.0;
        return m_lastPolynomFitStatus;
    }
    y = m_polyFit(x);
    return CQUORError::OK;
}

int CCentralServiceImp::DoPolynomFitEval(const std::vector<double>& x, std::vector<double>& y) {
    if (m_polynomFitAvailable == 0)
        return CCentralService::NO_POLYNOMIAL;
    if (m_lastPolynomFitStatus != CQUORError::OK) {
        // Gives the output the length of x on this path too, so a caller may index both together;
        // the NO_POLYNOMIAL return above leaves y as it was.
        y.assign(x.size(), 0.0);
        return m_lastPolynomFitStatus;
    }
    m_polyFit(x, y);
    return CQUORError::OK;
}

int CCentralServiceImp::NonlinearLeastSquareFit(const std::vector<double>& x,
                                                const std::vector<double>& y,
                                                CParameterFunctor& model, double epsFNorm,
                                                int maxSteps, int printMode, int& steps,
                                                int& stopInfo) {
    // Settings go into the solver object before the solve, and the step count and stop reason are
    // read from it afterwards. They are filled in whatever result the solver returns, but keep
    // their old contents if it throws.
    m_levMarqu.SetEpsFNorm(epsFNorm);
    m_levMarqu.SetPrintMode(printMode);
    m_levMarqu.SetMaxSteps(maxSteps);
    const int result = m_levMarqu.SolveLeastSquare(x, y, model);
    steps = m_levMarqu.Steps();
    stopInfo = m_levMarqu.StopInfo();
    return result;
}

// ---- facade ----------------------------------------------------------------------------

CCentralService::~CCentralService() {
    // The pointer is still null if no call ever needed the implementation; deleting null does
    // nothing.
    delete m_imp;
}

// Creates the implementation on the first call and returns the same object afterwards, which keeps
// the polynomial state between calls. On failure it records the error and returns null; as m_imp
// stays null, the next call tries again.
CCentralServiceImp* CCentralService::Imp() {
    if (m_imp == nullptr) {
        try {
            m_imp = new CCentralServiceImp;
        } catch (...) {
            m_imp = nullptr;
            m_errorCode = SERVICE_FAILED;
        }
    }
    return m_imp;
}

// Common path of the methods with an int status. op runs at most once and before Forward returns,
// so lambdas may capture the caller's arguments by reference. Its return value passes through
// without touching m_errorCode, even when it reports a failure. As the template is defined in this
// file, its callers have to stay here.
template <typename Op> int CCentralService::Forward(Op op) {
    CCentralServiceImp* imp = Imp();
    if (imp == nullptr)
        return SERVICE_FAILED;
    try {
        return op(*imp);
    } catch (...) {
        // What op wrote to output arguments before throwing stays written, so check the status
        // before using them.
        m_errorCode = SERVICE_FAILED;
        return SERVICE_FAILED;
    }
}

int CCentralService::medfit(const std::vector<double>& x, const std::vector<double>& y, int n,
                            double* a, double* b, double* abdev) {
    return Forward([&](CCentralServiceImp& s) { return s.medfit(x, y, n, a, b, abdev); });
}

// This overload has one output pointer more than the next, abdev, ahead of the level; the number
// of arguments chooses between the two.
int CCentralService::medfit(const std::vector<double>& data, int n, double* quantile, double* abdev,
                            double level) {
    return Forward(
        [&](CCentralServiceImp& s) { return s.medfit(data, n, quantile, abdev, level); });
}

int CCentralService::medfit(const std::vector<double>& data, int n, double* quantile,
                            double level) {
    return Forward([&](CCentralServiceImp& s) { return s.medfit(data, n, quantile, level); });
}

int CCentralService::xy_spline(const std::vector<double>& x, const std::vector<double>& y,
                               double yp1, double ypn, std::vector<double>& y2) {
    return Forward([&](CCentralServiceImp& s) { return s.xy_spline(x, y, yp1, ypn, y2); });
}

int CCentralService::xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                               const std::vector<double>& y2a, double x, double* y) {
    return Forward([&](CCentralServiceImp& s) { return s.xy_splint(xa, ya, y2a, x, y); });
}

int CCentralService::xy_splint(const std::vector<double>& xa, const std::vector<double>& ya,
                               const std::vector<double>& y2a, const std::vector<double>& x,
                               std::vector<double>& values) {
    return Forward([&](CCentralServiceImp& s) { return s.xy_splint(xa, ya, y2a, x, values); });
}

int CCentralService::DoLinearRegression(const std::vector<double>& x, const std::vector<double>& y,
                                        double* a, double* b, double* corrAB) {
    return Forward([&](CCentralServiceImp& s) { return s.DoLinearRegression(x, y, a, b, corrAB); });
}

int CCentralService::DoLinearRegression(const std::vector<rPoint>& points, double* b, double* a,
                                        double* corrAB) {
    return Forward(
        [&](CCentralServiceImp& s) { return s.DoLinearRegression(points, b, a, corrAB); });
}

int CCentralService::DoQuadraticRegression(const std::vector<double>& x,
                                           const std::vector<double>& y, double* a, double* b,
                                           double* c) {
    return Forward([&](CCentralServiceImp& s) { return s.DoQuadraticRegression(x, y, a, b, c); });
}

int CCentralService::DoQuadraticRegression(const std::vector<rPoint>& points, double* a, double* b,
                                           double* c) {
    return Forward([&](CCentralServiceImp& s) { return s.DoQuadraticRegression(points, a, b, c); });
}

int CCentralService::Moment(const std::vector<double>& data, int n, double* mean, double* adev,
                            double* sdev, double* var, double* skew, double* curt,
                            bool* skewCurtValid) {
    return Forward([&](CCentralServiceImp& s) {
        return s.Moment(data, n, mean, adev, sdev, var, skew, curt, skewCurtValid);
    });
}

int CCentralService::Moment(const std::vector<double>& data, int n, double* mean, double* adev,
                            double* sdev, double* var) {
    return Forward([&](CCentralServiceImp& s) { return s.Moment(data, n, mean, adev, sdev, var); });
}

namespace {
// The double-valued shapes answer 0 on a failure; the others only record it.
template <typename Op> double Value(CCentralServiceImp* imp, int& errorCode, Op op) {
    // Null means that creation failed; Imp() has already recorded the error, so it is not set
    // again.
    if (imp == nullptr)
        return 0.0;
    try {
        return op(*imp);
    } catch (...) {
        errorCode = CCentralService::SERVICE_FAILED;
        // 0.0 can also be a proper function value, so only the error code tells a failure apart.
        return 0.0;
    }
}
// Counterpart for methods without a return value. Both helpers are free functions and get
// m_errorCode by reference, which is how a failure here reaches the member.
template <typename Op> void Run(CCentralServiceImp* imp, int& errorCode, Op op) {
    if (imp == nullptr)
        return;
    try {
        op(*imp);
    } catch (...) {
        errorCode = CCentralService::SERVICE_FAILED;
    }
}
} // namespace

double CCentralService::Gaussian(double x, double x0, double sigma, double H, int mode) {
    return Value(Imp(), m_errorCode,
                 [&](CCentralServiceImp& s) { return s.Gaussian(x, x0, sigma, H, mode); });
}

// The array form returns nothing: after an exception y holds what was written up to then, and only
// m_errorCode shows the failure.
void CCentralService::Gaussian(const double* x, double* y, int count, double x0, double sigma,
                               double H, bool add, int mode) {
    Run(Imp(), m_errorCode,
        [&](CCentralServiceImp& s) { s.Gaussian(x, y, count, x0, sigma, H, add, mode); });
}

double CCentralService::NormGaussian(double x, double x0, double sigma, double A, int mode) {
    return Value(Imp(), m_errorCode,
                 [&](CCentralServiceImp& s) { return s.NormGaussian(x, x0, sigma, A, mode); });
}

void CCentralService::NormGaussian(const double* x, double* y, int count, double x0, double sigma,
                                   double A, bool add, int mode) {
    Run(Imp(), m_errorCode,
        [&](CCentralServiceImp& s) { s.NormGaussian(x, y, count, x0, sigma, A, add, mode); });
}

double CCentralService::EMGaussian(double x, double x0, double sigma, double tau, double A,
                                   int mode) {
    return Value(Imp(), m_errorCode,
                 [&](CCentralServiceImp& s) { return s.EMGaussian(x, x0, sigma, tau, A, mode); });
}

void CCentralService::EMGaussian(const double* x, double* y, int count, double x0, double sigma,
                                 double tau, double A, bool add, int mode) {
    Run(Imp(), m_errorCode,
        [&](CCentralServiceImp& s) { s.EMGaussian(x, y, count, x0, sigma, tau, A, add, mode); });
}

void CCentralService::GenTestData(std::vector<double>& x, std::vector<double>& y, int kind) {
    Run(Imp(), m_errorCode, [&](CCentralServiceImp& s) { s.GenTestData(x, y, kind); });
}

void CCentralService::NoiseToData(std::vector<double>& data, double constantSigma,
                                  double relativeSigma, double sqrtScale) {
    Run(Imp(), m_errorCode, [&](CCentralServiceImp& s) {
        s.NoiseToData(data, constantSigma, relativeSigma, sqrtScale);
    });
}

// The data come as a pointer with a count; the overload below takes a vector instead. pos is a
// non-const reference, so the implementation can change the caller's variable. The result indices
// and widths are neighbouring double references, where a swapped pair would still compile; keep
// the order equal to the implementation's.
int CCentralService::StdCentroid(const double* data, int count, int left, int right, int& pos,
                                 double percent, double& foundPos, double& foundIntensity,
                                 double& leftIndex, double& rightIndex, double& leftIndexWidth,
                                 double& rightIndexWidth, double baseline, bool borderTriangles,
                                 bool positionGiven, double noiseLevel, std::vector<int>* positions,
                                 bool valleyMode, bool widthLimit) {
    return Forward([&](CCentralServiceImp& s) {
        return s.StdCentroid(data, count, left, right, pos, percent, foundPos, foundIntensity,
                             leftIndex, rightIndex, leftIndexWidth, rightIndexWidth, baseline,
                             borderTriangles, positionGiven, noiseLevel, positions, valleyMode,
                             widthLimit);
    });
}

int CCentralService::StdCentroid(const std::vector<double>& data, int left, int right, int& pos,
                                 double percent, double& foundPos, double& foundIntensity,
                                 double& leftIndex, double& rightIndex, double& leftIndexWidth,
                                 double& rightIndexWidth, double baseline, bool borderTriangles,
                                 bool positionGiven, double noiseLevel, std::vector<int>* positions,
                                 bool valleyMode, bool widthLimit) {
    return Forward([&](CCentralServiceImp& s) {
        return s.StdCentroid(data, left, right, pos, percent, foundPos, foundIntensity, leftIndex,
                             rightIndex, leftIndexWidth, rightIndexWidth, baseline, borderTriangles,
                             positionGiven, noiseLevel, positions, valleyMode, widthLimit);
    });
}

// Unlike StdCentroid this has a single width, an area and no switches after the baseline, so the
// two argument lists are not interchangeable.
int CCentralService::AreaBasedCentroid(const double* data, int count, int left, int right, int& pos,
                                       double percent, double& foundPos, double& foundIntensity,
                                       double& leftIndex, double& rightIndex, double& width,
                                       double& area, double baseline) {
    return Forward([&](CCentralServiceImp& s) {
        return s.AreaBasedCentroid(data, count, left, right, pos, percent, foundPos, foundIntensity,
                                   leftIndex, rightIndex, width, area, baseline);
    });
}

int CCentralService::AreaBasedCentroid(const std::vector<double>& data, int left, int right,
                                       int& pos, double percent, double& foundPos,
                                       double& foundIntensity, double& leftIndex,
                                       double& rightIndex, double& width, double& area,
                                       double baseline) {
    return Forward([&](CCentralServiceImp& s) {
        return s.AreaBasedCentroid(data, left, right, pos, percent, foundPos, foundIntensity,
                                   leftIndex, rightIndex, width, area, baseline);
    });
}

int CCentralService::DiscrIntegr(const std::vector<double>& x, const std::vector<double>& y, int n,
                                 double& integral, double& error) {
    return Forward([&](CCentralServiceImp& s) { return s.DiscrIntegr(x, y, n, integral, error); });
}

int CCentralService::EstimateNoise(const std::vector<double>& data, int pieces, int pieceLength,
                                   std::vector<double>& pieceMeans, double& noise) {
    return Forward([&](CCentralServiceImp& s) {
        return s.EstimateNoise(data, pieces, pieceLength, pieceMeans, noise);
    });
}

int CCentralService::MedianNoiseEst(const std::vector<double>& data, int n, double& median,
                                    double& noise) {
    return Forward([&](CCentralServiceImp& s) { return s.MedianNoiseEst(data, n, median, noise); });
}

int CCentralService::CalcTraplinNoises(E_VERSION version,
                                       const std::vector<double>& traplinAcqParameter,
                                       double& analyticalNoise, double& electronicNoise) {
    return Forward([&](CCentralServiceImp& s) {
        return s.CalcTraplinNoises(version, traplinAcqParameter, analyticalNoise, electronicNoise);
    });
}

int CCentralService::CombineTraplinAcqParameter(
    E_VERSION version, const std::vector<std::vector<double>>& parameterSets,
    std::vector<double> weights, std::vector<double>& combined) {
    return Forward([&](CCentralServiceImp& s) {
        // weights is this function's own copy, so it can be moved on without changing the caller's
        // vector. The move may empty it, which does no harm because Forward runs op only once.
        return s.CombineTraplinAcqParameter(version, parameterSets, std::move(weights), combined);
    });
}

int CCentralService::DoPolynomFit(const std::vector<double>& x, const std::vector<double>& y,
                                  int order, std::vector<double>& coefficients,
                                  std::vector<double>& errors) {
    return Forward(
        [&](CCentralServiceImp& s) { return s.DoPolynomFit(x, y, order, coefficients, errors); });
}

// Looks at m_imp directly instead of calling Imp(): without an implementation no fit can have run,
// so the answer is NO_POLYNOMIAL and nothing needs to be created. An exception is reported by the
// return value alone.
int CCentralService::DoPolynomFitEval(double x, double& y) {
    if (m_imp == nullptr)
        return NO_POLYNOMIAL;
    try {
        return m_imp->DoPolynomFitEval(x, y);
    } catch (...) {
        return SERVICE_FAILED;
    }
}

int CCentralService::DoPolynomFitEval(const std::vector<double>& x, std::vector<double>& y) {
    if (m_imp == nullptr)
        return NO_POLYNOMIAL;
    try {
        return m_imp->DoPolynomFitEval(x, y);
    } catch (...) {
        return SERVICE_FAILED;
    }
}

// Uses its own try block in place of Forward: a failed creation reaches m_errorCode through Imp(),
// while an exception of the fit shows in the return value alone.
int CCentralService::NonlinearLeastSquareFit(const std::vector<double>& x,
                                             const std::vector<double>& y,
                                             CParameterFunctor& model) {
    CCentralServiceImp* imp = Imp();
    if (imp == nullptr)
        return SERVICE_FAILED;
    try {
        return imp->NonlinearLeastSquareFit(x, y, model);
    } catch (...) {
        return SERVICE_FAILED;
    }
}

// Adds epsFNorm, maxSteps and printMode to the short form and hands back steps and stopInfo. These
// two may keep their old contents when SERVICE_FAILED is returned, so check the status before
// reading them.
int CCentralService::NonlinearLeastSquareFit(const std::vector<double>& x,
                                             const std::vector<double>& y, CParameterFunctor& model,
                                             double epsFNorm, int maxSteps, int printMode,
                                             int& steps, int& stopInfo) {
    CCentralServiceImp* imp = Imp();
    if (imp == nullptr)
        return SERVICE_FAILED;
    try {
        return imp->NonlinearLeastSquareFit(x, y, model, epsFNorm, maxSteps, printMode, steps,
                                            stopInfo);
    } catch (...) {
        return SERVICE_FAILED;
    }
}

// Maps flatness 0..1 to 1..100 segments: adding 1.5 and cutting off the fraction rounds flatness *
// 99 to the nearest whole number and adds 1. So 0 gives 1, 0.5 gives 51 (49.5 + 1.5 = 51.0) and 1
// gives 100 (100.5 cut). Nothing is clamped, so the argument has to be in range.
int CCentralService::ConvertFlatnessToNumSegs(double flatness) const {
    return static_cast<int>(flatness * 99.0 + 1.5);
}

double CCentralService::ConvertNumSegsToFlatness(int segments) const {
    return static_cast<double>(segments - 1) * 0.010101010101010102;
}

} // namespace VEXA::QUOR

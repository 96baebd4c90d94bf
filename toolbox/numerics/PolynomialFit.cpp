/*
 * Fits polynomials by least squares on unit-offset copies of the caller's points and keeps the
 * last result as a function object. A plain fit scales x, lets svdfit and svdvar produce
 * coefficients and covariance, converts both back to the caller's units and then replaces
 * m_function. The robust fit loops over that plain fit: it evaluates m_function at the points,
 * turns the residuals into new sig values and fits again until they settle. Evaluation therefore
 * depends on the fit called last on the same object.
 */
#include "toolbox/numerics/PolynomialFit.h"

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/NumericalRecipes.h"
#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>
#include <cmath>

namespace VEXA::QUOR {

namespace {

constexpr double kSvdTolerance = 1e-8;
constexpr int kMaxPasses = 200;

// Unit-offset storage of one fit, released also when a routine throws.
class FitWork {
public:
    FitWork(int points, int ma) : m_points(points), m_ma(ma), m_rows(std::max(points, 1)) {
        x = NUMREC::dvector(1, m_rows);
        y = NUMREC::dvector(1, m_rows);
        sig = NUMREC::dvector(1, m_rows);
        a = NUMREC::dvector(1, ma);
        w = NUMREC::dvector(1, ma);
        u = NUMREC::dmatrix(1, m_rows, 1, ma);
        v = NUMREC::dmatrix(1, ma, 1, ma);
        cvm = NUMREC::dmatrix(1, ma, 1, ma);
    }
    ~FitWork() {
        if (cvm)
            NUMREC::free_dmatrix(cvm, 1, m_ma, 1, m_ma);
        if (v)
            NUMREC::free_dmatrix(v, 1, m_ma, 1, m_ma);
        if (u)
            NUMREC::free_dmatrix(u, 1, m_rows, 1, m_ma);
        if (w)
            NUMREC::free_dvector(w, 1, m_ma);
        if (a)
            NUMREC::free_dvector(a, 1, m_ma);
        if (sig)
            NUMREC::free_dvector(sig, 1, m_rows);
        if (y)
            NUMREC::free_dvector(y, 1, m_rows);
        if (x)
            NUMREC::free_dvector(x, 1, m_rows);
    }
    FitWork(const FitWork&) = delete;
    FitWork& operator=(const FitWork&) = delete;

    double* x = nullptr;
    double* y = nullptr;
    double* sig = nullptr;
    double* a = nullptr;
    double* w = nullptr;
    double** u = nullptr;
    double** v = nullptr;
    double** cvm = nullptr;

private:
    int m_points;
    int m_ma;
    int m_rows;
};

} // namespace

// Each power comes from the one before, so no pow call is needed; x = 3 with ma = 4 gives 1, 3, 9,
// 27 in afunc[1..4]. Element 0 is not touched, as svdfit counts from 1.
void CPolySVDFitEvalPolynom(double x, double afunc[], int ma) {
    afunc[1] = 1.0;
    for (int j = 2; j <= ma; ++j)
        afunc[j] = afunc[j - 1] * x;
}

double CPolySVDFit::operator()(double x) const {
    return m_function ? (*m_function)(x) : 0.0;
}

void CPolySVDFit::operator()(const std::vector<double>& x, std::vector<double>& y) const {
    y.assign(x.size(), 0.0);
    if (m_function)
        (*m_function)(x, y);
}

// With unit deviations the errors follow from the abscissae and the order alone; the scatter of y
// does not enter them.
void CPolySVDFit::EvalCoefficients(const std::vector<double>& x, const std::vector<double>& y,
                                   int order, std::vector<double>& coefficients,
                                   std::vector<double>& errors, int& status) {
    const std::vector<double> sig(x.size(), 1.0);
    EvalCoefficients(x, y, sig, order, coefficients, errors, status);
}

void CPolySVDFit::EvalCoefficients(const std::vector<double>& x, const std::vector<double>& y,
                                   const std::vector<double>& sig, int order,
                                   std::vector<double>& coefficients, std::vector<double>& errors,
                                   int& status) {
    status = CQUORError::OK;
    // Surplus entries of the longer vector are ignored, and a negative order is fitted as a
    // constant: order 2 gives ma = 3, order -1 gives ma = 1.
    const size_t n = std::min(x.size(), y.size());
    const int ma = std::max(order, 0) + 1;
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(x[i]));
    // Without points, or with every abscissa 0 (no scale of x exists), or with an
    // abscissa that is not finite, nothing can be fitted.
    if (n == 0 || sig.size() < n || !(largest > 0.0) || !std::isfinite(largest)) {
        CQUORError::Log(
            7, "CPolySVDFit::EvalCoefficients: no usable points (%d points, %d sig values)",
            static_cast<int>(n), static_cast<int>(sig.size()));
        coefficients.assign(static_cast<size_t>(ma), 0.0);
        status = NO_POINTS;
        return;
    }
    const double s = 1.0 / largest;
    coefficients.assign(static_cast<size_t>(ma), 0.0);
    errors.assign(static_cast<size_t>(ma), 0.0);

    try {
        const int points = static_cast<int>(n);
        FitWork work(points, ma);
        for (int i = 1; i <= points; ++i) {
            work.x[i] = x[static_cast<size_t>(i - 1)] * s;
            work.y[i] = y[static_cast<size_t>(i - 1)];
            work.sig[i] = sig[static_cast<size_t>(i - 1)];
        }
        double chisq = 0.0;
        NUMREC::svdfit(work.x, work.y, work.sig, points, work.a, ma, work.u, work.v, work.w, &chisq,
                       CPolySVDFitEvalPolynom, kSvdTolerance);
        NUMREC::svdvar(work.v, ma, work.w, work.cvm);
        // The fit found a_k for (s*x)^k, so c_k = a_k * s^k, and the standard errors scale alike.
        // With max|x| = 100, s is 0.01 and a quadratic term fitted as 5 becomes 5 * 0.0001 =
        // 0.0005.
        double power = 1.0; // s^k
        for (int k = 0; k < ma; ++k) {
            coefficients[static_cast<size_t>(k)] = work.a[k + 1] * power;
            errors[static_cast<size_t>(k)] = std::sqrt(work.cvm[k + 1][k + 1]) * power;
            power *= s;
        }
    } catch (...) {
        CQUORError::Log(7, "CPolySVDFit::EvalCoefficients: decomposition failed");
        std::fill(coefficients.begin(), coefficients.end(), 0.0);
        std::fill(errors.begin(), errors.end(), 0.0);
        status = DECOMPOSITION_FAILED;
    }

    int error = CQUORError::OK;
    // Also reached after a failed decomposition: the zeroed coefficients then replace the earlier
    // polynomial, while status keeps the failure code rather than the one written here.
    auto function =
        std::make_unique<CFunction>(CFunction::SPEC1D_INT_POLYNOM_X_ALL,
                                    std::vector<double>{x.front(), x[n - 1]}, coefficients, error);
    m_function = std::move(function);
    if (status != DECOMPOSITION_FAILED)
        status = error;
}

void CPolySVDFit::IterateEvalCoefficients(const std::vector<double>& x,
                                          const std::vector<double>& y, std::vector<double>& sig,
                                          int order, std::vector<double>& coefficients,
                                          std::vector<double>& errors, int& status) {
    const size_t n = x.size();
    if (n == 0 || y.size() != n || sig.size() != n) {
        CQUORError::Log(
            7, "CPolySVDFit::IterateEvalCoefficients: sizes differ or are 0: x %d, y %d, sig %d",
            static_cast<int>(x.size()), static_cast<int>(y.size()), static_cast<int>(sig.size()));
        status = NO_POINTS;
        return;
    }
    status = CQUORError::OK;
    const double count = static_cast<double>(n);
    // Scales sig so that the reciprocals sum to 1: four values of 1 give S = 4 and become 4 each,
    // with reciprocals of 0.25. No sig may be 0.
    const auto normalise = [&sig]() {
        double S = 0.0;
        for (double v : sig)
            S += 1.0 / v;
        for (double& v : sig)
            v *= S;
    };

    CCentralService service;
    std::vector<double> previous(n), squares(n), working(n), q(n), fitted(n);
    bool zeroMedian = false;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        previous = sig;
        normalise();
        EvalCoefficients(x, y, sig, order, coefficients, errors, status);
        (*this)(x, fitted);
        double mean = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double r = y[i] - fitted[i];
            squares[i] = r * r;
            q[i] = squares[i] / (sig[i] * sig[i]);
            mean += q[i];
        }
        mean /= count;
        double m = 0.0;
        service.medfit(squares, static_cast<int>(n), &m, 0.5);
        // Squared residuals below twice the median level are marked 0 and get the smooth formula
        // further down; larger ones keep their size. With m = 2 the limit is 4, so 3 becomes 0 and
        // 4 stays.
        for (size_t i = 0; i < n; ++i)
            working[i] = squares[i] < 2.0 * m ? 0.0 : squares[i];
        if (mean <= 1e-16)
            break;
        // A zero median level (most points exactly on the polynomial, some not) leaves
        // no scale for the weights of the points near it.
        if (!(m > 0.0)) {
            zeroMedian = true;
            break;
        }
        // A marked point, or one with a tiny square, gets a sig that grows from 1 with its
        // residual: square 1 and m = 2 give 1 + sqrt(1) = 2. The others have their current sig
        // multiplied, so they lose weight when q exceeds the mean; a q of four times the mean
        // doubles sig.
        for (size_t i = 0; i < n; ++i) {
            if (working[i] >= 1e-6)
                sig[i] *= std::sqrt(q[i] / mean);
            else
                sig[i] = 1.0 + std::sqrt(2.0 * squares[i] / m);
        }
        double change = 0.0;
        for (size_t i = 0; i < n; ++i)
            change += std::fabs(sig[i] / previous[i] - 1.0);
        if (change / count <= 1e-6)
            break;
    }
    // The loop may have ended just after changing sig, so a last fit makes coefficients, errors
    // and m_function agree with the final weights.
    normalise();
    EvalCoefficients(x, y, sig, order, coefficients, errors, status);
    // From here on sig holds weights, so passing it to another fit as it stands would favour the
    // outliers.
    for (double& v : sig)
        v = 1.0 / v;
    if (zeroMedian && status == CQUORError::OK)
        status = ZERO_MEDIAN;
}

} // namespace VEXA::QUOR

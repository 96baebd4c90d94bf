/*
 * Fits a polynomial to weighted points by linear least squares, optionally with some coefficients
 * held fixed, and derives confidence widths from the fit. Set_Data comes first, because it resets
 * the weights and, for a new order, the coefficients and flags. EvalCoefficients then builds
 * normal equations in scaled x, has MatrixSolve solve them and stores the residuals;
 * IterateEvalCoefficients repeats this with new weights to suppress outliers. m_fitted marks a
 * valid fit: evaluation and widths depend on it, and it lets MatrixSolve reuse the decomposition
 * kept between calls.
 */
#include "toolbox/numerics/WeightedPolynomialFit.h"

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Conditioning.h"
#include "toolbox/numerics/NumericalRecipes.h"
#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>
#include <cmath>

namespace VEXA::QUOR {

namespace {

// An absolute threshold, not one relative to the data, for pivots, determinants, the mean squared
// residual and the slope in ConfidenceWidth_X.
constexpr double kTiny = 1e-16;

bool AllFinite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

} // namespace

CLinearPolynomFit::~CLinearPolynomFit() {
    ReleaseDecomposition();
}

// Does nothing when no decomposition is held, so it can be called at any time. The bounds must be
// those of the allocation, hence the remembered size: m_nfree may have changed since.
void CLinearPolynomFit::ReleaseDecomposition() const {
    if (m_decompositionPresent == 0)
        return;
    const int n = m_decompositionSize;
    NUMREC::free_dmatrix(m_u, 1, n, 1, n);
    NUMREC::free_dmatrix(m_v, 1, n, 1, n);
    NUMREC::free_dvector(m_w, 1, n);
    m_u = m_v = nullptr;
    m_w = nullptr;
    m_decompositionPresent = 0;
    m_decompositionSize = 0;
}

int CLinearPolynomFit::Set_Data(const std::vector<double>& x, const std::vector<double>& y,
                                unsigned int order) {
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    // A refused call returns before any member changes, so earlier data and their fit remain in
    // place.
    if (x.size() != y.size() || x.empty() || x.size() < order || !(largest > 0.0) ||
        !std::isfinite(largest)) {
        CQUORError::Log(
            7, "CLinearPolynomFit::Set_Data: %d x values, %d y values, order %d, largest |x| %g",
            static_cast<int>(x.size()), static_cast<int>(y.size()), static_cast<int>(order),
            largest);
        return BAD_SIZES;
    }
    Set_Order(order);
    m_fitted = 0;
    m_x = x;
    m_y = y;
    // Weights go back to 1, so Set_Weights has to follow Set_Data.
    m_weights.assign(x.size(), 1.0);
    // Brings the scaled abscissae into [-1, 1], which keeps high powers in the normal equations
    // comparable: with a largest |x| of 2000 the scale is 0.0005 and x = 1000 becomes 0.5.
    m_scale = 1.0 / largest;
    // New data start afresh: a failure of an earlier fit is not theirs.
    m_status = CQUORError::OK;
    return m_status;
}

// The same order keeps coefficients, flags and fit. A new order sets the coefficients to 0 and
// frees them all, so fixed values and flags must be set afterwards.
void CLinearPolynomFit::Set_Order(unsigned int order) {
    if (order == m_order)
        return;
    m_fitted = 0;
    m_order = order;
    m_coefficients.assign(order + 1, 0.0);
    m_flags.assign(order + 1, 1);
}

// The length is not checked here; a mismatch makes the next fit return BAD_SIZES.
void CLinearPolynomFit::Set_Weights(const std::vector<double>& weights) {
    m_fitted = 0;
    m_weights = weights;
}

// Returns 1 or 0 for accepted or refused, not a status code. Values matter to the next fit where
// the flag is below 1; free coefficients are overwritten by it.
int CLinearPolynomFit::Set_Coefficients(const std::vector<double>& coefficients) {
    if (coefficients.size() != m_order + 1)
        return 0;
    m_fitted = 0;
    m_coefficients = coefficients;
    return 1;
}

int CLinearPolynomFit::Set_Coefficients(double value, unsigned int index) {
    if (index > m_order)
        return 0;
    m_coefficients[index] = value;
    return 1;
}

// A flag of 1 or more frees a coefficient; a lower one holds it at its current value.
int CLinearPolynomFit::Set_CoefficientFlags(const std::vector<int>& flags) {
    if (flags.size() != m_order + 1)
        return 0;
    m_fitted = 0;
    m_flags = flags;
    return 1;
}

int CLinearPolynomFit::Set_CoefficientFlags(int flag, unsigned int index) {
    if (index > m_order)
        return 0;
    m_flags[index] = flag;
    return 1;
}

// Fits the free coefficients to the current data and weights. The decomposition, coefficients,
// function and residuals belong together, so m_fitted is cleared at the start and set again once
// all of them have been renewed.
int CLinearPolynomFit::EvalCoefficients() {
    const size_t n = m_x.size();
    const size_t terms = m_order + 1;
    if (n == 0 || m_y.size() != n || m_weights.size() != n || m_coefficients.size() != terms ||
        m_flags.size() != terms) {
        CQUORError::Log(
            7,
            "CLinearPolynomFit::EvalCoefficients: sizes x %d, y %d, weights %d, coefficients %d, "
            "flags %d, order %d",
            static_cast<int>(n), static_cast<int>(m_y.size()), static_cast<int>(m_weights.size()),
            static_cast<int>(m_coefficients.size()), static_cast<int>(m_flags.size()),
            static_cast<int>(m_order));
        m_status = BAD_SIZES;
        return m_status;
    }
    m_fitted = 0;
    std::vector<size_t> freeIndex;
    for (size_t k = 0; k < terms; ++k)
        if (m_flags[k] >= 1)
            freeIndex.push_back(k);
    m_nfree = static_cast<int>(freeIndex.size());
    if (m_nfree == 0)
        return m_status;
    // Fewer distinct abscissae (among the points that carry weight) than free
    // coefficients leave the polynomial undetermined, whatever rounding does to the
    // normal equations.
    std::vector<double> weighted;
    weighted.reserve(n);
    // Points of weight 0 do not support the fit. Abscissae {1, 1, 2} with nonzero weights can
    // determine two free coefficients but not three.
    for (size_t i = 0; i < n; ++i)
        if (m_weights[i] != 0.0)
            weighted.push_back(m_x[i]);
    if (DistinctAbscissae(weighted, freeIndex.size()) < freeIndex.size()) {
        // Fixed coefficients keep their values.
        for (size_t k : freeIndex)
            m_coefficients[k] = 0.0;
        CQUORError::Log(
            7,
            "CLinearPolynomFit::EvalCoefficients: fewer distinct abscissae than free coefficients");
        m_status = SINGULAR;
        return m_status;
    }

    // Moments in caller units.
    m_moments.assign(2 * m_order + 1, 0.0);
    m_rhsMoments.assign(terms, 0.0);
    for (size_t i = 0; i < n; ++i) {
        // Starts as the weight and gains a factor x per step, so moment k sums w * x^k. A point
        // with x = 2, y = 3, w = 0.5 at order 1 adds 0.5, 1, 2 to the moments and 1.5, 3 to the
        // right-hand moments.
        double power = m_weights[i];
        for (size_t k = 0; k <= 2 * m_order; ++k) {
            m_moments[k] += power;
            if (k <= m_order)
                m_rhsMoments[k] += power * m_y[i];
            power *= m_x[i];
        }
    }
    // Normal equations of the free coefficients in scaled x.
    const size_t nfree = freeIndex.size();
    // A moment of order k times scale^k is the moment of the scaled abscissae, so the points need
    // no second pass.
    std::vector<double> scalePower(2 * m_order + 1, 1.0);
    for (size_t k = 1; k < scalePower.size(); ++k)
        scalePower[k] = scalePower[k - 1] * m_scale;
    m_normal.assign(nfree * nfree, 0.0);
    std::vector<double> rhs(nfree, 0.0);
    for (size_t a = 0; a < nfree; ++a) {
        const size_t i = freeIndex[a];
        for (size_t b = 0; b < nfree; ++b) {
            const size_t j = freeIndex[b];
            m_normal[a * nfree + b] = m_moments[i + j] * scalePower[i + j];
        }
        // The share of the fixed coefficients moves to the right-hand side. For a line with c0
        // held at 2, the equation for c1 has sum(w*x*y) - 2 * sum(w*x) on the right. Moments and
        // fixed values are both in caller units, so one factor scalePower[i] scales the row.
        double fixedPart = 0.0;
        for (size_t j = 0; j < terms; ++j)
            if (m_flags[j] < 1)
                fixedPart += m_moments[i + j] * m_coefficients[j];
        rhs[a] = scalePower[i] * (m_rhsMoments[i] - fixedPart);
    }

    std::vector<double> solution;
    // m_fitted is 0 here, which makes MatrixSolve decompose the new matrix instead of reusing an
    // old one.
    const int solved = MatrixSolve(rhs, solution);
    for (size_t a = 0; a < nfree; ++a) {
        const size_t j = freeIndex[a];
        // Back to caller units: with scale 0.0005, a solved linear coefficient of 10 becomes
        // 0.005.
        m_coefficients[j] = solved ? solution[a] * scalePower[j] : 0.0;
    }
    if (!solved) {
        // Singular normal equations: no polynomial to offer.
        CQUORError::Log(7, "CLinearPolynomFit::EvalCoefficients: normal equations singular");
        m_status = SINGULAR;
        return m_status;
    }

    int error = CQUORError::OK;
    // The residuals come from the same function object that operator() evaluates later. It is
    // rebuilt for each solved fit because it is constructed from the coefficients.
    m_function = std::make_unique<CFunction>(CFunction::SPEC1D_INT_POLYNOM_X_ALL,
                                             std::vector<double>{m_x.front(), m_x.back()},
                                             m_coefficients, error);
    m_status = error;
    m_residuals.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_residuals[i] = m_y[i] - (*m_function)(m_x[i]);
    if (m_status == CQUORError::OK)
        m_fitted = 1;
    return m_status;
}

// The caller's vector is left alone when the fit fails.
int CLinearPolynomFit::EvalCoefficients(std::vector<double>& coefficients) {
    const int status = EvalCoefficients();
    if (status == CQUORError::OK)
        coefficients = m_coefficients;
    return status;
}

// Fits with unit weights, since Set_Data resets them. Flags and fixed values carry over if the
// order is unchanged.
int CLinearPolynomFit::EvalCoefficients(const std::vector<double>& x, const std::vector<double>& y,
                                        unsigned int order, std::vector<double>& coefficients) {
    const int status = Set_Data(x, y, order);
    if (status != CQUORError::OK)
        return status;
    return EvalCoefficients(coefficients);
}

// Solves the equations in m_normal for one right-hand side, by closed formulas up to three
// unknowns and by singular value decomposition beyond. Returns 1 when solved, or 0 with a solution
// of zeros. Besides the fit, ConfidenceWidth_Y calls it with powers of x as the right-hand side.
int CLinearPolynomFit::MatrixSolve(const std::vector<double>& rhs,
                                   std::vector<double>& solution) const {
    const size_t nfree = static_cast<size_t>(m_nfree);
    solution.assign(nfree, 0.0);
    if (rhs.size() != nfree || m_normal.size() != nfree * nfree)
        return 0;
    const auto M = [this, nfree](size_t r, size_t c) { return m_normal[r * nfree + c]; };
    switch (nfree) {
    case 1:
        // Written as a negated comparison so that NaN is refused as well.
        if (!(std::fabs(M(0, 0)) > kTiny))
            return 0;
        solution[0] = rhs[0] / M(0, 0);
        break;
    case 2: {
        const double det = M(0, 0) * M(1, 1) - M(0, 1) * M(1, 0);
        if (!(std::fabs(det) > kTiny))
            return 0; // singular: no division by it
        solution[1] = (rhs[1] * M(0, 0) - rhs[0] * M(1, 0)) / det;
        // Back-substitutes through the row with the larger first entry, to avoid a tiny divisor.
        // For rows (1, 2) and (2, 5) with right-hand side (3, 7), det = 1, solution[1] = 1, and
        // the second row gives solution[0] = (7 - 5) / 2 = 1.
        if (std::fabs(M(1, 0)) < std::fabs(M(0, 0)))
            solution[0] = (rhs[0] - M(0, 1) * solution[1]) / M(0, 0);
        else
            solution[0] = (rhs[1] - M(1, 1) * solution[1]) / M(1, 0);
        break;
    }
    case 3: {
        // Row 0 eliminates the first unknown: b and p remain of row 1, q and r of row 2, each
        // multiplied by M(0, 0). B is the determinant of that 2 x 2 system, and e1 and e2 are its
        // right-hand side.
        const double b = M(0, 0) * M(1, 1) - M(0, 1) * M(1, 0);
        const double p = M(0, 0) * M(1, 2) - M(0, 2) * M(1, 0);
        const double q = M(0, 0) * M(2, 1) - M(0, 1) * M(2, 0);
        const double r = M(0, 0) * M(2, 2) - M(2, 0) * M(0, 2);
        const double B = r * b - q * p;
        if (!(std::fabs(M(0, 0)) > kTiny && std::fabs(b) > kTiny && std::fabs(B) > kTiny))
            return 0;
        const double e1 = rhs[1] * M(0, 0) - rhs[0] * M(1, 0);
        const double e2 = rhs[2] * M(0, 0) - rhs[0] * M(2, 0);
        solution[2] = (e2 * b - e1 * q) / B;
        solution[1] = (e1 - p * solution[2]) / b;
        solution[0] = (rhs[0] - M(0, 2) * solution[2] - M(0, 1) * solution[1]) / M(0, 0);
        break;
    }
    default: {
        const int n = m_nfree;
        try {
            // After a fit, further right-hand sides reuse the decomposition. During a fit m_fitted
            // is 0, so a changed matrix of the same size is still decomposed afresh.
            if (m_fitted == 0 || m_decompositionPresent == 0 || m_decompositionSize != n) {
                ReleaseDecomposition();
                double** u = NUMREC::dmatrix(1, n, 1, n);
                double** v = nullptr;
                double* w = nullptr;
                // The pointers stay local until all three allocations have succeeded, because
                // ReleaseDecomposition frees the members as a complete set.
                try {
                    v = NUMREC::dmatrix(1, n, 1, n);
                    w = NUMREC::dvector(1, n);
                } catch (...) {
                    if (v)
                        NUMREC::free_dmatrix(v, 1, n, 1, n);
                    NUMREC::free_dmatrix(u, 1, n, 1, n);
                    throw;
                }
                m_u = u;
                m_v = v;
                m_w = w;
                m_decompositionSize = n;
                m_decompositionPresent = 1;
                // svdcmp overwrites its input, so it gets a copy with indices from 1 and m_normal
                // stays intact.
                for (size_t r = 0; r < nfree; ++r)
                    for (size_t c = 0; c < nfree; ++c)
                        m_u[r + 1][c + 1] = M(r, c);
                NUMREC::svdcmp(m_u, n, n, m_w, m_v);
            }
            bool any = false;
            for (int j = 1; j <= n; ++j)
                any = any || m_w[j] != 0.0;
            // With every singular value 0 the matrix holds no information to solve with.
            if (!any)
                return 0;
            // Unit-offset views of the two vectors (index 1 is element 0).
            std::vector<double> b(nfree + 1, 0.0), x(nfree + 1, 0.0);
            std::copy(rhs.begin(), rhs.end(), b.begin() + 1);
            NUMREC::svbksb(m_u, m_w, m_v, n, n, b.data(), x.data());
            std::copy(x.begin() + 1, x.end(), solution.begin());
        } catch (...) {
            ReleaseDecomposition(); // a decomposition that did not converge is no use
            std::fill(solution.begin(), solution.end(), 0.0);
            return 0;
        }
        break;
    }
    }
    // Overflow or NaN counts as unsolved, so a return of 1 means finite values.
    if (!AllFinite(solution)) {
        std::fill(solution.begin(), solution.end(), 0.0);
        return 0;
    }
    return 1;
}

// Robust fit by reweighting: each pass normalises the weights, fits, and derives new weights from
// the squared residuals relative to their median, until the weights settle or the pass limit is
// reached. It starts from the current weights and replaces them.
int CLinearPolynomFit::IterateEvalCoefficients() {
    const size_t n = m_x.size();
    if (n == 0 || m_y.size() != n || m_weights.size() != n) {
        CQUORError::Log(
            7, "CLinearPolynomFit::IterateEvalCoefficients: sizes x %d, y %d, weights %d",
            static_cast<int>(n), static_cast<int>(m_y.size()), static_cast<int>(m_weights.size()));
        m_status = BAD_SIZES;
        return m_status;
    }
    int result = CQUORError::OK;
    m_fitted = 0;
    m_iterations = 0;
    const double count = static_cast<double>(n);
    // Weights divided by their sum; false when no weight is left.
    const auto normalise = [this]() {
        double sum = 0.0;
        for (double w : m_weights)
            sum += w;
        // The negated test also catches a NaN sum.
        if (!(sum > 0.0) || !std::isfinite(sum))
            return false;
        for (double& w : m_weights)
            w /= sum;
        return true;
    };

    CCentralService service;
    std::vector<double> previous(n), squares(n), working(n);
    int fitStatus = CQUORError::OK;
    while (m_iterations < m_maxIterations) {
        ++m_iterations;
        m_fitted = 0;
        // Saved before normalising, so that from the second pass on it is on the same scale as the
        // new weights it is compared with.
        previous = m_weights;
        if (!normalise()) {
            result = ZERO_MEDIAN;
            break;
        }
        fitStatus = EvalCoefficients();
        if (fitStatus != CQUORError::OK)
            break;
        double mean = 0.0;
        for (size_t i = 0; i < n; ++i) {
            squares[i] = m_residuals[i] * m_residuals[i];
            mean += squares[i];
        }
        mean /= count;
        double m = 0.0;
        result = service.medfit(squares, static_cast<int>(n), &m, 0.5);
        const double level = m * m_factorMedianLevel;
        for (size_t i = 0; i < n; ++i)
            working[i] = squares[i] < level ? 0.0 : squares[i];
        // A practically exact fit ends the passes. This comes before the zero median test, which
        // such a fit could otherwise trigger and be reported as ZERO_MEDIAN.
        if (mean <= kTiny)
            break;
        if (result != CQUORError::OK)
            break;
        // A zero median level (most residuals exactly 0, some not) gives no scale.
        if (!(m > 0.0)) {
            result = ZERO_MEDIAN;
            break;
        }
        // The weight falls from 1 at residual 0 to 0 at the level. With a level of 4, a squared
        // residual of 1 gets 1 - sqrt(1/4) = 0.5 and one of 9 gets 0. kTiny keeps the divisor
        // above 0.
        const double denominator = std::fabs(level) + kTiny;
        for (size_t i = 0; i < n; ++i) {
            if (working[i] >= 1e-6) {
                m_weights[i] = 0.0; // an outlier
            } else {
                // Points beyond the median level but below 1e-6 are outliers too: no negative
                // weights.
                m_weights[i] = std::max(0.0, 1.0 - std::sqrt(squares[i] / denominator));
            }
        }
        // Mean relative change of the weights; a step from 0.5 to 0.4 adds 0.2. Points whose
        // previous weight was practically 0 are left out of the sum, since that weight is the
        // divisor.
        double change = 0.0;
        for (size_t i = 0; i < n; ++i)
            if (std::fabs(previous[i]) > 1e-6)
                change += std::fabs(m_weights[i] / previous[i] - 1.0);
        if (change / count <= 1e-6)
            break;
    }
    // The last pass may have changed the weights after its fit, so one more fit brings
    // coefficients and residuals in line with them. It is also the sole fit when the limit allows
    // no pass.
    if (fitStatus == CQUORError::OK && result != ZERO_MEDIAN) {
        if (!normalise()) {
            result = ZERO_MEDIAN;
        } else {
            m_fitted = 0;
            fitStatus = EvalCoefficients();
        }
    }
    // The passes' outcome, unless a fit itself failed.
    m_status = fitStatus != CQUORError::OK ? fitStatus : result;
    return m_status;
}

// Returns 0.0 without a valid fit, which a caller can tell from a real value through the status
// alone.
double CLinearPolynomFit::operator()(double x) const {
    return (m_function && m_fitted) ? (*m_function)(x) : 0.0;
}

void CLinearPolynomFit::operator()(const std::vector<double>& x, std::vector<double>& y) const {
    y.assign(x.size(), 0.0);
    if (m_function && m_fitted)
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = (*m_function)(x[i]);
}

double CLinearPolynomFit::ConfidenceWidth_Y(double x, double t) const {
    if (!m_fitted)
        return -1.0;
    const size_t n = m_x.size();
    if (n <= static_cast<size_t>(m_nfree))
        return -1.0; // no degrees of freedom
    const double xs = m_scale * x;
    double s2 = 0.0;
    for (size_t i = 0; i < n; ++i)
        s2 += m_weights[i] * m_residuals[i] * m_residuals[i];
    s2 /= static_cast<double>(n - static_cast<size_t>(m_nfree));
    // Powers of the scaled x for the free coefficients alone, in ascending order, to match the
    // rows of m_normal.
    std::vector<double> f;
    double power = 1.0;
    for (size_t k = 0; k <= m_order; ++k) {
        if (m_flags[k] >= 1)
            f.push_back(power);
        power *= xs;
    }
    std::vector<double> z;
    if (!MatrixSolve(f, z))
        return -1.0;
    double quadratic = 0.0;
    for (size_t j = 0; j < f.size(); ++j)
        quadratic += f[j] * z[j];
    return t * std::sqrt(s2) * std::sqrt(1.0 + quadratic);
}

// Turns the width in y into one in x by dividing by the slope of the polynomial. With c1 = 3 and
// c2 = 2 at x = 2 the slope is 3 + 2 * 2 * 2 = 11, so a y width of 1.1 gives 0.1. Where the curve
// is practically flat there is no usable width and the result is -1.0.
double CLinearPolynomFit::ConfidenceWidth_X(unsigned int flag, double x, double /*unused*/,
                                            double t) const {
    if (!m_fitted || flag == 0)
        return -1.0;
    double D = 0.0;
    double power = 1.0; // x^(k-1)
    for (size_t k = 1; k <= m_order; ++k) {
        D += static_cast<double>(k) * m_coefficients[k] * power;
        power *= x;
    }
    if (std::fabs(D) < kTiny || static_cast<size_t>(m_nfree) >= m_x.size())
        return -1.0;
    const double width = ConfidenceWidth_Y(x, t);
    return width < 0.0 ? -1.0 : width / std::fabs(D);
}

// Copies the coefficients whatever the status; after a singular fit the free ones are 0, so check
// the returned status first.
int CLinearPolynomFit::Get_Coefficients(std::vector<double>& coefficients) const {
    coefficients = m_coefficients;
    return m_status;
}

// After IterateEvalCoefficients these are the reweighted values, not those passed to Set_Weights.
int CLinearPolynomFit::Get_Weights(std::vector<double>& weights) const {
    weights = m_weights;
    return m_status;
}

int CLinearPolynomFit::Get_NumberOfIterations(int& iterations) const {
    iterations = m_iterations;
    return m_status;
}

} // namespace VEXA::QUOR

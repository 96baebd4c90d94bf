/*
 * Evaluates parametric curve models and turns measured values into residuals, model minus
 * measurement. SetFreeParameters comes first and installs the references; a nonlinear fitter then
 * exchanges normalised values through GetNonlinFreeParameters and SetNonlinFreeParameters, and
 * ParameterTransformation derives the model vector that evaluations read. LinOptResiduum either
 * evaluates that vector as it stands or has CAmplitudeSolver find the amplitudes and writes them
 * back. The solver keeps profiles and Gram entries between solves, so a partial update is valid
 * only for the same abscissae and measurement.
 */
#include "toolbox/numerics/FitModels.h"

#include "toolbox/numerics/NumericalRecipes.h"
#include "toolbox/numerics/QUORVersion.h"

#include <cmath>

namespace VEXA::QUOR {

namespace {

// Profile values at or below this take no part in the normal equations.
constexpr double kProfileFloor = 1e-12;
// Relative step of the numeric derivative; parameters at 0 take it as an absolute step.
constexpr double kDifferenceStep = 1e-8;
// Gaussians are cut beyond seven widths.
constexpr int kTruncatedGaussian = 1;

// An offset of 2.5 gets a step of 2.5e-8. Testing the product also covers a parameter so tiny that
// it underflows, so the divisor in the difference is never zero.
double StepFor(double p) {
    const double h = kDifferenceStep * std::fabs(p);
    return h > 0.0 ? h : kDifferenceStep;
}

} // namespace

// ---- linear solve of amplitudes --------------------------------------------------------

CAmplitudeSolver::CAmplitudeSolver(int count) : m_count(count < 0 ? 0 : count) {
    const size_t n = static_cast<size_t>(m_count);
    m_cache.assign(n, 0.0);
    m_gram.assign(n * n, 0.0);
    m_rhs.assign(n, 0.0);
    m_updated.assign(n, 0);
    // A solver for no peaks still gets one element per array, since an index range from 1 to 0
    // would be empty.
    const int size = m_count > 0 ? m_count : 1;
    try {
        m_system = NUMREC::dmatrix(1, size, 1, size);
        m_v = NUMREC::dmatrix(1, size, 1, size);
        m_w = NUMREC::dvector(1, size);
        m_b = NUMREC::dvector(1, size);
        m_x = NUMREC::dvector(1, size);
        m_work = NUMREC::dvector(1, size);
    } catch (...) {
        Release();
        throw;
    }
}

CAmplitudeSolver::~CAmplitudeSolver() {
    Release();
}

// Also called when the constructor throws, because the destructor does not run then; hence the
// null tests for arrays not yet allocated. The bounds must equal those used at allocation, and
// m_count never changes in between.
void CAmplitudeSolver::Release() {
    const int size = m_count > 0 ? m_count : 1;
    if (m_work)
        NUMREC::free_dvector(m_work, 1, size);
    if (m_x)
        NUMREC::free_dvector(m_x, 1, size);
    if (m_b)
        NUMREC::free_dvector(m_b, 1, size);
    if (m_w)
        NUMREC::free_dvector(m_w, 1, size);
    if (m_v)
        NUMREC::free_dmatrix(m_v, 1, size, 1, size);
    if (m_system)
        NUMREC::free_dmatrix(m_system, 1, size, 1, size);
    m_work = m_x = m_b = m_w = nullptr;
    m_v = m_system = nullptr;
}

// Profiles are packed with stride m, not with the capacity: for 3 peaks, 400 abscissae take 1200
// entries, and a later 250 places the profiles at 0, 250 and 500. Profiles cached under another m
// are therefore unusable, and growth invalidates earlier pointers.
double* CAmplitudeSolver::Prepare(size_t m) {
    if (m > m_rows) {
        m_cache.resize(static_cast<size_t>(m_count) * m);
        m_rows = m;
    }
    return m_cache.data();
}

// On entry y holds the measurement, on return the residual. Peaks off the update list reuse their
// cached profile and the sums of earlier calls, so m, the abscissae and the measured values must
// be the same as they were then.
void CAmplitudeSolver::Solve(const std::vector<int>& update, std::vector<double>& y, size_t m,
                             std::vector<double>& h) {
    const size_t n = static_cast<size_t>(m_count);
    h.resize(n);
    std::fill(m_updated.begin(), m_updated.end(), 0);
    for (int k : update)
        if (k >= 0 && static_cast<size_t>(k) < n)
            m_updated[static_cast<size_t>(k)] = 1;

    // Gram entries (upper triangle) and right-hand sides of the updated peaks.
    for (size_t a = 0; a < n; ++a) {
        const double* pa = Profile(static_cast<int>(a), m);
        if (m_updated[a]) {
            double r = 0.0;
            for (size_t i = 0; i < m; ++i)
                if (pa[i] > kProfileFloor)
                    r += y[i] * pa[i];
            m_rhs[a] = r;
        }
        for (size_t b = a; b < n; ++b) {
            // An entry goes stale when either of its two profiles changes. With 3 peaks and only
            // peak 1 updated, (0,1), (1,1) and (1,2) are rebuilt while (0,0), (0,2) and (2,2) are
            // kept.
            if (!m_updated[a] && !m_updated[b])
                continue;
            const double* pb = Profile(static_cast<int>(b), m);
            double g = 0.0;
            for (size_t i = 0; i < m; ++i)
                if (pa[i] > kProfileFloor && pb[i] > kProfileFloor)
                    g += pb[i] * pa[i];
            m_gram[a * n + b] = g;
        }
    }

    if (n > 0) {
        for (size_t a = 0; a < n; ++a) {
            // svdcmp overwrites m_system with the factor that svbksb reads next, so the full
            // symmetric matrix is copied again for each solve, and m_gram stays intact for later
            // partial updates.
            for (size_t b = a; b < n; ++b) {
                m_system[a + 1][b + 1] = m_gram[a * n + b];
                m_system[b + 1][a + 1] = m_gram[a * n + b];
            }
            m_b[a + 1] = m_rhs[a];
        }
        const int count = m_count;
        NUMREC::svdcmp(m_system, count, count, m_w, m_v, m_work);
        NUMREC::svbksb(m_system, m_w, m_v, count, count, m_b, m_x, m_work);
        for (size_t k = 0; k < n; ++k)
            h[k] = m_x[k + 1];
    }

    for (size_t i = 0; i < m; ++i) {
        double sum = 0.0;
        for (size_t k = 0; k < n; ++k)
            sum += h[k] * m_cache[k * m + i];
        y[i] = sum - y[i];
    }
}

// ---- test functions ----------------------------------------------------------------------

double CTestParameterFunctorImp::Value(double x) const {
    switch (m_testFunction) {
    case 1:
        return m_firstParameter * m_firstParameter * x * x;
    case 2:
        return P(0) * (std::exp(P(1) * x) - std::exp(P(2) * x));
    default:
        return 0.0;
    }
}

void CTestParameterFunctorImp::operator()(const std::vector<double>& x, std::vector<double>& y) {
    y.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = Value(x[i]);
}

// The return value 0 says that nothing was solved linearly. Points past the end of the shorter
// vector are left alone.
int CTestParameterFunctorImp::LinOptResiduum(const std::vector<double>& x, std::vector<double>& y,
                                             int) {
    const size_t m = std::min(x.size(), y.size());
    for (size_t i = 0; i < m; ++i)
        y[i] = Value(x[i]) - y[i];
    return 0;
}

int CTestParameterFunctorImp::SetFreeParameters(const std::vector<double>& p) {
    m_parameters.assign(p.begin(), p.end());
    if (m_testFunction == 1)
        m_firstParameter = p.empty() ? 0.0 : p[0];
    return static_cast<int>(m_parameters.size());
}

// J holds one column of m rows per parameter, so J[m + i] belongs to the second parameter at x[i].
// For function 1 with first parameter 3 and x = 2 the entry is 2 * 3 * 4 = 24.
int CTestParameterFunctorImp::CalcDerivMat(const std::vector<double>& x, const std::vector<double>&,
                                           double* J) {
    const size_t m = x.size();
    switch (m_testFunction) {
    case 1:
        for (size_t i = 0; i < m; ++i)
            J[i] = 2.0 * m_firstParameter * x[i] * x[i];
        return static_cast<int>(m);
    case 2: {
        const double p0 = P(0), p1 = P(1), p2 = P(2);
        for (size_t i = 0; i < m; ++i) {
            const double e1 = std::exp(p1 * x[i]);
            const double e2 = std::exp(p2 * x[i]);
            J[i] = e1 - e2;
            J[m + i] = p0 * x[i] * e1;
            J[2 * m + i] = -p0 * x[i] * e2;
        }
        return static_cast<int>(3 * m);
    }
    default:
        return 0;
    }
}

// ---- sum of Gaussians ----------------------------------------------------------------------

CMultipleGaussParameterFunctorImp::CMultipleGaussParameterFunctorImp(int peaks, int selection)
    : m_peaks(peaks < 0 ? 0 : peaks), m_selection(selection), m_solver(m_peaks) {
    m_heights.assign(static_cast<size_t>(m_peaks), 0.0);
    m_update.reserve(static_cast<size_t>(m_peaks));
    SetUpdate();
}

void CMultipleGaussParameterFunctorImp::SetUpdate() {
    m_update.clear();
    for (int k = 0; k < m_peaks; ++k)
        m_update.push_back(k);
}

int CMultipleGaussParameterFunctorImp::SetFreeParameters(const std::vector<double>& p) {
    const size_t n = 3 * static_cast<size_t>(m_peaks);
    if (p.size() < n)
        return 0;
    m_reference.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
    m_internal.resize(n);
    // A reference peak of (500.2, 0.01, 1000) starts as the model peak (500.2, 0.01, 500). A call
    // with too few values has already returned, leaving the earlier parameters in force.
    for (size_t k = 0; k < static_cast<size_t>(m_peaks); ++k) {
        m_internal[3 * k] = 0.0;
        m_internal[3 * k + 1] = 1.0;
        m_internal[3 * k + 2] = 0.5;
    }
    ParameterTransformation();
    return static_cast<int>(m_internal.size());
}

// Has to run before an evaluation can see changed offsets or factors. An internal offset of 2
// moves a peak by 0.2. With a common width, references of 0.02 and 0.05 and a factor of 1.1 on
// peak 0 give both peaks 0.022.
void CMultipleGaussParameterFunctorImp::ParameterTransformation() {
    m_model.resize(m_internal.size());
    const bool ownWidths = m_selection == 1 || m_selection == 2 || m_selection == 5;
    for (size_t k = 0; 3 * k + 2 < m_internal.size(); ++k) {
        const size_t p = 3 * k;
        m_model[p] = m_selection == 4 ? m_reference[p] : m_reference[p] + 0.1 * m_internal[p];
        m_model[p + 1] =
            ownWidths ? m_internal[p + 1] * m_reference[p + 1] : m_internal[1] * m_reference[1];
        m_model[p + 2] = m_internal[p + 2] * m_reference[p + 2];
    }
}

// The order is shared with SetNonlinFreeParameters and CalcDerivMat: entry j here is the parameter
// of column j there, so all three must change together. Until parameters are installed, selections
// 1 to 5 yield an empty vector.
void CMultipleGaussParameterFunctorImp::GetNonlinFreeParameters(std::vector<double>& p) const {
    const size_t n = static_cast<size_t>(m_peaks);
    const bool ready = m_internal.size() == 3 * n;
    switch (m_selection) {
    case 1:
        p = m_internal;
        return;
    case 2:
    case 5:
        p.assign(ready ? 2 * n : 0, 0.0);
        for (size_t k = 0; ready && k < n; ++k) {
            const size_t first = m_selection == 2 ? 3 * k : 3 * k + 1;
            p[2 * k] = m_internal[first];
            p[2 * k + 1] = m_internal[first + 1];
        }
        return;
    case 3:
        p.assign(ready && n > 0 ? n + 1 : 0, 0.0);
        if (p.empty())
            return;
        p[0] = m_internal[1];
        for (size_t k = 0; k < n; ++k)
            p[1 + k] = m_internal[3 * k];
        return;
    case 4:
        p.assign(ready && n > 0 ? 1 : 0, 0.0);
        if (!p.empty())
            p[0] = m_internal[1];
        return;
    default:
        return; // nothing is nonlinear; p stays as it is
    }
}

int CMultipleGaussParameterFunctorImp::SetNonlinFreeParameters(const std::vector<double>& p) {
    const size_t n = static_cast<size_t>(m_peaks);
    if (m_internal.size() == 3 * n) {
        switch (m_selection) {
        case 1:
            for (size_t j = 0; j < p.size() && j < m_internal.size(); ++j)
                m_internal[j] = p[j];
            break;
        case 2:
        case 5:
            for (size_t k = 0; k < n && 2 * k + 1 < p.size(); ++k) {
                const size_t first = m_selection == 2 ? 3 * k : 3 * k + 1;
                m_internal[first] = p[2 * k];
                m_internal[first + 1] = p[2 * k + 1];
            }
            break;
        case 3:
        case 4:
            if (!p.empty())
                for (size_t k = 0; k < n; ++k)
                    m_internal[3 * k + 1] = p[0];
            if (m_selection == 3)
                for (size_t k = 0; k < n && 1 + k < p.size(); ++k)
                    m_internal[3 * k] = p[1 + k];
            break;
        default:
            break;
        }
    }
    ParameterTransformation();
    return static_cast<int>(p.size());
}

double CMultipleGaussParameterFunctorImp::operator()(double x) const {
    double sum = 0.0;
    for (size_t p = 0; p + 2 < m_model.size(); p += 3)
        sum +=
            m_service.Gaussian(x, m_model[p], m_model[p + 1], m_model[p + 2], kTruncatedGaussian);
    return sum;
}

// A selection below 1 means the one given at construction. Returns 1 when the heights were solved,
// after which GetFreeParameters reports the new ones, and 0 when the model was taken as it stood.
int CMultipleGaussParameterFunctorImp::LinOptResiduum(const std::vector<double>& x,
                                                      std::vector<double>& y, int selection) {
    const int s = selection < 1 ? m_selection : selection;
    const size_t m = std::min(x.size(), y.size());
    const bool ready = m_model.size() == 3 * static_cast<size_t>(m_peaks);
    if (s == 1 || s == 5 || !ready) {
        // Every parameter is given: the model minus the measurement.
        m_trial.resize(m);
        std::fill(m_trial.begin(), m_trial.end(), 0.0);
        for (size_t p = 0; p + 2 < m_model.size(); p += 3)
            m_service.Gaussian(x.data(), m_trial.data(), static_cast<int>(m), m_model[p],
                               m_model[p + 1], m_model[p + 2], true, kTruncatedGaussian);
        for (size_t i = 0; i < m; ++i)
            y[i] = m_trial[i] - y[i];
        return 0;
    }
    // Relies on a full update list, which CalcDerivMat restores after its partial solves: x and y
    // may be new here, so no cached profile can be reused.
    LinearSolve(x, y);
    return 1;
}

// Profiles are computed at the reference height, so each solution is a factor: 0.8 on a reference
// of 1000 gives a height of 800. Heights of peaks off the list are rewritten too, because
// overlapping peaks share the signal and one change shifts them all.
void CMultipleGaussParameterFunctorImp::LinearSolve(const std::vector<double>& x,
                                                    std::vector<double>& y) {
    const size_t m = std::min(x.size(), y.size());
    m_solver.Prepare(m);
    for (int k : m_update) {
        const size_t p = 3 * static_cast<size_t>(k);
        m_service.Gaussian(x.data(), m_solver.Profile(k, m), static_cast<int>(m), m_model[p],
                           m_model[p + 1], m_reference[p + 2], false, kTruncatedGaussian);
    }
    m_solver.Solve(m_update, y, m, m_heights);
    for (size_t k = 0; k < static_cast<size_t>(m_peaks); ++k) {
        m_internal[3 * k + 2] = m_heights[k];
        m_model[3 * k + 2] = m_heights[k] * m_reference[3 * k + 2];
    }
}

void CMultipleGaussParameterFunctorImp::Residual(const std::vector<double>& x,
                                                 const std::vector<double>& y,
                                                 std::vector<double>& out) {
    out.resize(y.size());
    std::copy(y.begin(), y.end(), out.begin());
    LinearSolve(x, out);
}

// Expects m_base to hold the residual without the step, and the update list to name each peak
// whose cached profile is out of date, including the one stepped here. The index must not be a
// height, since the solve replaces those.
void CMultipleGaussParameterFunctorImp::DifferenceColumn(const std::vector<double>& x,
                                                         const std::vector<double>& y, size_t index,
                                                         double* column) {
    const double p = m_internal[index];
    const double h = StepFor(p);
    m_internal[index] = p + h;
    ParameterTransformation();
    Residual(x, y, m_trial);
    const size_t m = std::min(x.size(), y.size());
    for (size_t i = 0; i < m; ++i)
        column[i] = (m_trial[i] - m_base[i]) / h;
    // Only the internal value is put back. The model vector, the cached profile and its Gram
    // entries keep the step until the next transformation and a solve that lists this peak.
    m_internal[index] = p;
}

// J needs x.size() rows for each nonlinear parameter. The numeric selections also need y as long
// as x, or the rows past its end stay unfilled. The result counts the entries written; it is 0
// when parameters are not installed or none are nonlinear.
int CMultipleGaussParameterFunctorImp::CalcDerivMat(const std::vector<double>& x,
                                                    const std::vector<double>& y, double* J) {
    const size_t n = static_cast<size_t>(m_peaks);
    const size_t m = x.size();
    if (m_model.size() != 3 * n)
        return 0;

    if (m_selection == 1 || m_selection == 5) {
        const bool withOffsets = m_selection == 1;
        const size_t perPeak = withOffsets ? 3 : 2;
        // The columns of a peak are adjacent. For peak 1 and 100 abscissae, selection 1 puts
        // offset, width and height at 300, 400 and 500 of J, while selection 5 puts width and
        // height at 200 and 300.
        for (size_t k = 0; k < n; ++k) {
            const double c = m_model[3 * k], w = m_model[3 * k + 1], a = m_model[3 * k + 2];
            const double refWidth = m_reference[3 * k + 1], refHeight = m_reference[3 * k + 2];
            double* offsetColumn = withOffsets ? J + perPeak * k * m : nullptr;
            double* widthColumn = J + (perPeak * k + perPeak - 2) * m;
            double* heightColumn = widthColumn + m;
            // The unit profile first, in the height column; the others follow from it.
            m_service.Gaussian(x.data(), heightColumn, static_cast<int>(m), c, w, 1.0, false,
                               kTruncatedGaussian);
            const double w2 = w * w, w3 = w2 * w;
            // Chain rule on a * exp(-d^2 / (2 w^2)); the factors 0.1, refWidth and refHeight
            // convert to the internal parameters. With d = w = 0.1 and a = 1, g is about 0.607 and
            // the offset entry about -0.0607. The unit value must be read before the last
            // statement overwrites it.
            for (size_t i = 0; i < m; ++i) {
                const double e = heightColumn[i];
                const double g = a * e;
                const double d = c - x[i];
                if (withOffsets)
                    offsetColumn[i] = -0.1 * d * g / w2;
                widthColumn[i] = d * d * g / w3 * refWidth;
                heightColumn[i] = e * refHeight;
            }
        }
        return static_cast<int>(perPeak * n * m);
    }
    if (m_selection < 2 || m_selection > 4)
        return 0;

    // Forward differences of the residual with the heights solved anew; only the profiles
    // a column changes are recomputed.
    SetUpdate();
    Residual(x, y, m_base);
    size_t columns = 0;
    if (m_selection == 2) {
        for (size_t k = 0; k < n; ++k) {
            ClearUpdate();
            AddUpdate(static_cast<int>(k));
            if (k > 0)
                AddUpdate(static_cast<int>(k - 1)); // still carries the last width step
            DifferenceColumn(x, y, 3 * k, J + columns++ * m);
            // The cached profile of peak k still has the offset step; listing k recomputes it with
            // the offset restored and the width raised.
            ClearUpdate();
            AddUpdate(static_cast<int>(k));
            DifferenceColumn(x, y, 3 * k + 1, J + columns++ * m);
        }
    } else {
        // The common width: every width factor raised together, then all set back.
        const double common = m_internal[1];
        const double h = StepFor(common);
        for (size_t k = 0; k < n; ++k)
            m_internal[3 * k + 1] = common + h;
        ParameterTransformation();
        Residual(x, y, m_trial);
        double* column = J + columns++ * m;
        for (size_t i = 0; i < m; ++i)
            column[i] = (m_trial[i] - m_base[i]) / h;
        for (size_t k = 0; k < n; ++k)
            m_internal[3 * k + 1] = common;
        // The common step changed every cached profile, so the offset columns first need a
        // complete solve at the restored widths, for which the update list is still full.
        // Selection 4 has no further column and skips this.
        if (m_selection == 3) {
            ParameterTransformation();
            Residual(x, y, m_base);
            for (size_t k = 0; k < n; ++k) {
                ClearUpdate();
                AddUpdate(static_cast<int>(k));
                if (k > 0)
                    AddUpdate(static_cast<int>(k - 1)); // still carries the last offset step
                DifferenceColumn(x, y, 3 * k, J + columns++ * m);
            }
        }
    }
    // The last step is still in the model vector and the cache. Rebuilding the one and listing
    // every peak lets the next solve start without any stepped profile.
    ParameterTransformation();
    SetUpdate();
    return static_cast<int>(columns * m);
}

// ---- sum of isotope patterns -----------------------------------------------------------------

CEMGaussPatternFunctorImp::CEMGaussPatternFunctorImp(const std::vector<CDoubleFunctor*>& patterns,
                                                     int selection)
    : m_patternCount(static_cast<int>(patterns.size())), m_selection(selection),
      m_solver(m_patternCount), m_patterns(patterns) {
    // Runs parallel to m_patterns; a null pointer or a functor of another type gives a null entry
    // and is not moved.
    m_movable.reserve(patterns.size());
    for (CDoubleFunctor* f : patterns)
        m_movable.push_back(dynamic_cast<CPatternFunctor*>(f));
    m_intensities.assign(patterns.size(), 0.0);
    m_update.reserve(patterns.size());
    SetUpdate();
}

void CEMGaussPatternFunctorImp::SetUpdate() {
    m_update.clear();
    for (int k = 0; k < m_patternCount; ++k)
        m_update.push_back(k);
}

int CEMGaussPatternFunctorImp::SetFreeParameters(const std::vector<double>& p) {
    const size_t n = 2 * static_cast<size_t>(m_patternCount);
    if (p.size() < n)
        return 0;
    m_reference.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
    m_internal.resize(n);
    for (size_t k = 0; k < static_cast<size_t>(m_patternCount); ++k) {
        m_internal[2 * k] = 0.0;
        m_internal[2 * k + 1] = 1.2;
    }
    ParameterTransformation();
    return static_cast<int>(m_internal.size());
}

// Besides filling m_model, this moves the caller's own pattern objects, so anyone else evaluating
// them sees the new mass. An internal offset of -3 puts a pattern 0.3 below its reference.
void CEMGaussPatternFunctorImp::ParameterTransformation() {
    m_model.resize(m_internal.size());
    for (size_t k = 0; 2 * k + 1 < m_internal.size(); ++k) {
        m_model[2 * k] = m_reference[2 * k] + 0.1 * m_internal[2 * k];
        m_model[2 * k + 1] = m_internal[2 * k + 1] * m_reference[2 * k + 1];
        if (m_movable[k] == nullptr)
            continue;
        try {
            m_movable[k]->ResetMass(m_model[2 * k]);
        } catch (...) {
            // A pattern that cannot be moved stays where it is; the others are moved.
        }
    }
}

void CEMGaussPatternFunctorImp::GetNonlinFreeParameters(std::vector<double>& p) const {
    const size_t n = static_cast<size_t>(m_patternCount);
    const bool ready = m_internal.size() == 2 * n;
    switch (m_selection) {
    case 1:
        p = m_internal;
        return;
    case 2:
    case 3:
        p.assign(ready ? n : 0, 0.0);
        for (size_t k = 0; ready && k < n; ++k)
            p[k] = m_internal[2 * k];
        return;
    default:
        return;
    }
}

// Under selection 2 only the even entries are written, so the intensity factors of the last solve
// survive. The transformation runs for every selection, even when nothing was stored, and places
// the patterns at this model's masses again.
int CEMGaussPatternFunctorImp::SetNonlinFreeParameters(const std::vector<double>& p) {
    const size_t n = static_cast<size_t>(m_patternCount);
    if (m_internal.size() == 2 * n) {
        if (m_selection == 1) {
            for (size_t j = 0; j < p.size() && j < m_internal.size(); ++j)
                m_internal[j] = p[j];
        } else if (m_selection == 2) {
            for (size_t k = 0; k < n && k < p.size(); ++k)
                m_internal[2 * k] = p[k];
        }
    }
    ParameterTransformation();
    return static_cast<int>(p.size());
}

double CEMGaussPatternFunctorImp::operator()(double x) const {
    double sum = 0.0;
    for (size_t k = 0; 2 * k + 1 < m_model.size(); ++k)
        if (m_patterns[k] != nullptr)
            sum += (*m_patterns[k])(x)*m_model[2 * k + 1];
    return sum;
}

int CEMGaussPatternFunctorImp::LinOptResiduum(const std::vector<double>& x, std::vector<double>& y,
                                              int selection) {
    const int s = selection < 1 ? m_selection : selection;
    const size_t n = static_cast<size_t>(m_patternCount);
    const size_t m = std::min(x.size(), y.size());
    const bool ready = m_model.size() == 2 * n;
    if (s == 1 || !ready) {
        m_sum.resize(m);
        std::fill(m_sum.begin(), m_sum.end(), 0.0);
        for (size_t k = 0; ready && k < n; ++k) {
            if (m_patterns[k] == nullptr)
                continue;
            (*m_patterns[k])(x, m_values);
            const double intensity = m_model[2 * k + 1];
            for (size_t i = 0; i < m; ++i)
                m_sum[i] += intensity * m_values[i];
        }
        for (size_t i = 0; i < m; ++i)
            y[i] = m_sum[i] - y[i];
        return 0;
    }
    m_solver.Prepare(m);
    // The loop skips null patterns, so their profiles must be zeroed here; otherwise values of an
    // earlier solve, perhaps packed for another m, would enter the sums.
    m_solver.ClearCache();
    for (int k : m_update) {
        if (m_patterns[static_cast<size_t>(k)] == nullptr)
            continue;
        (*m_patterns[static_cast<size_t>(k)])(x, m_values);
        double* profile = m_solver.Profile(k, m);
        // Scaling by the reference makes the solution a factor: 1.5 on a reference intensity of
        // 200 gives a model intensity of 300.
        const double reference = m_reference[2 * static_cast<size_t>(k) + 1];
        for (size_t i = 0; i < m; ++i)
            profile[i] = m_values[i] * reference;
    }
    m_solver.Solve(m_update, y, m, m_intensities);
    // Writing both vectors directly keeps them consistent without a further
    // ParameterTransformation, which would move the patterns again.
    for (size_t k = 0; k < n; ++k) {
        m_internal[2 * k + 1] = m_intensities[k];
        m_model[2 * k + 1] = m_intensities[k] * m_reference[2 * k + 1];
    }
    return 1;
}

} // namespace VEXA::QUOR

/*
 * Computes a peak area as an integral between two indices minus the area under a straight
 * baseline. CArea creates its strategy object on first use, forwards each integration to it, turns
 * exceptions into a status and remembers the last status. The overloads that take a baseline mode
 * first derive two levels at the ends and then call the overload that takes explicit baseline
 * points, so the subtraction stands once per strategy. CAreaV1Imp handles index integration as
 * mass integration over the abscissae 0, 1, 2 and so on, while CAreaV2Imp works on indices
 * directly. The strategy objects keep working data between calls, so one CArea must not be used
 * from two threads at once.
 */
#include "toolbox/peaks/PeakArea.h"

#include "toolbox/numerics/QUORError.h"

#include <exception>

namespace VEXA::QUOR {

namespace {

constexpr unsigned kMeanEstimationCount = 10;

// The sign is tested before the cast, because a negative int would turn into a huge size_t.
bool Inside(int index, size_t n) {
    return index >= 0 && static_cast<size_t>(index) < n;
}

// Explicit baseline positions are rounded to the nearest index.
int Round(double position) {
    return static_cast<int>(position + 0.5);
}

} // namespace

// ---- facade ----

CArea::CArea(ENUM_STRATEGY strategy) : m_strategy(strategy) {}

// m_imp keeps its null default, so two facades never own, and delete, the same strategy object.
CArea::CArea(const CArea& other) : m_strategy(other.m_strategy), m_error(other.m_error) {}

CArea& CArea::operator=(const CArea& other) {
    if (this == &other)
        return *this;
    m_strategy = other.m_strategy;
    delete m_imp;
    // Cleared before the new object is made: if the allocation throws, the destructor meets a null
    // pointer instead of a deleted one, and the next integration tries again.
    m_imp = nullptr;
    try {
        GetStrategy();
    } catch (...) {
        m_error = EXCEPTION;
    }
    return *this;
}

CArea::~CArea() {
    delete m_imp;
}

// Creates the object once and keeps it until assignment or destruction, so the index cache of
// CAreaV1Imp survives from call to call.
bool CArea::GetStrategy() {
    if (m_imp == nullptr) {
        if (m_strategy == AREA_STRATEGY_V2)
            m_imp = new CAreaV2Imp();
        else
            m_imp = new CAreaV1Imp();
    }
    return m_imp != nullptr;
}

// The strategies write area as their last step before returning OK, so an exception caught here
// leaves the caller's value untouched.
void CArea::IntegrateOverMass(double& area, const std::vector<double>& x,
                              const std::vector<double>& y, int start, int end,
                              ENUM_LEVELBASELINE baseline, int& status) {
    status = CQUORError::OK;
    try {
        if (GetStrategy())
            status = m_imp->IntegrateOverMass(area, x, y, start, end, baseline);
    } catch (...) {
        status = EXCEPTION;
    }
    m_error = status;
}

// Only the two positions are rounded; the levels are used as given. With position1 = 3.6 the
// baseline passes through level1 at index 4, without correction for the 0.4 it moved.
void CArea::IntegrateOverMass(double& area, const std::vector<double>& x,
                              const std::vector<double>& y, int start, int end, double position1,
                              double position2, double level1, double level2, int& status) {
    status = CQUORError::OK;
    try {
        if (GetStrategy())
            status = m_imp->IntegrateOverMass(area, x, y, start, end, Round(position1),
                                              Round(position2), level1, level2);
    } catch (...) {
        status = EXCEPTION;
    }
    m_error = status;
}

void CArea::IntegrateOverIndex(double& area, const std::vector<double>& y, int start, int end,
                               ENUM_LEVELBASELINE baseline, int& status) {
    status = CQUORError::OK;
    try {
        if (GetStrategy())
            status = m_imp->IntegrateOverIndex(area, y, start, end, baseline);
    } catch (...) {
        status = EXCEPTION;
    }
    m_error = status;
}

void CArea::IntegrateOverIndex(double& area, const std::vector<double>& y, int start, int end,
                               double position1, double position2, double level1, double level2,
                               int& status) {
    status = CQUORError::OK;
    try {
        if (GetStrategy())
            status = m_imp->IntegrateOverIndex(area, y, start, end, Round(position1),
                                               Round(position2), level1, level2);
    } catch (...) {
        status = EXCEPTION;
    }
    m_error = status;
}

void CArea::RecalcAreaByIntegration(CResult& /*result*/, const std::vector<double>& /*x*/,
                                    const std::vector<double>& /*y*/,
                                    ENUM_LEVELBASELINE /*baseline*/, int& status) {
    status = NOT_AVAILABLE;
    m_error = status;
}

// ---- strategies ----

void CAreaImp::BaselineLevels(const std::vector<double>& y, int a, int b,
                              CArea::ENUM_LEVELBASELINE baseline, double& e, double& f) {
    e = 0.0;
    f = 0.0;
    switch (baseline) {
    case CArea::LEVELBASELINE_ENDPOINTS:
        e = y[a];
        f = y[b];
        break;
    case CArea::LEVELBASELINE_MEANESTIMATION: {
        unsigned used = 0;
        // The direction -1 runs left from a and the 1 below runs right from b, away from the peak,
        // so that the peak's own intensities do not lift the baseline.
        const bool leftOk = m_distributions.MeanEstimation(
                                e, y, static_cast<unsigned>(a), kMeanEstimationCount, used, -1,
                                CDistributions::MEANESTIMATION_VARIANCE_OF_MEAN) == CQUORError::OK;
        const bool rightOk = m_distributions.MeanEstimation(
                                 f, y, static_cast<unsigned>(b), kMeanEstimationCount, used, 1,
                                 CDistributions::MEANESTIMATION_VARIANCE_OF_MEAN) == CQUORError::OK;
        // One failure replaces both levels, so the line never joins an estimated mean at one end
        // to a raw intensity at the other.
        if (!leftOk || !rightOk) {
            e = y[a];
            f = y[b];
        }
        break;
    }
    default:
        break;
    }
}

// a and b bound the integral; c and d are the indices where the baseline has the levels e and f.
// The two pairs are independent, so the baseline may be fixed at points outside the integrated
// range.
int CAreaV1Imp::IntegrateOverMass(double& area, const std::vector<double>& x,
                                  const std::vector<double>& y, int a, int b, int c, int d,
                                  double e, double f) {
    if (x.size() != y.size()) {
        CQUORError::Log(7, "CAreaV1Imp::IntegrateOverMass: %d abscissae for %d intensities",
                        static_cast<int>(x.size()), static_cast<int>(y.size()));
        return CArea::SIZE_MISMATCH;
    }
    const size_t n = y.size();
    if (!Inside(a, n) || !Inside(b, n) || !Inside(c, n) || !Inside(d, n)) {
        CQUORError::Log(7, "CAreaV1Imp::IntegrateOverMass: index outside 0 .. %d",
                        static_cast<int>(n) - 1);
        return CArea::INDEX_OUTSIDE;
    }
    double integral = 0.0, error = 0.0;
    const int code = m_integration.discr_integrate(x, y, static_cast<unsigned>(a),
                                                   static_cast<unsigned>(b), integral, error);
    if (code != CQUORError::OK)
        return code;
    // The area under a straight line is its span times its height at the midpoint. With abscissae
    // equal to indices, a = 4, b = 8, c = 2, d = 10, e = 1 and f = 5, the slope is 0.5, the height
    // at 6 is 3 and 4 * 3 = 12 is subtracted. If both baseline points share one abscissa there is
    // no slope to divide for, and e serves as a constant level.
    const double span = x[b] - x[a];
    if (c == d || x[d] == x[c])
        integral -= span * e;
    else
        integral -= span * (e + (f - e) / (x[d] - x[c]) * ((x[a] + x[b]) / 2.0 - x[c]));
    area = integral;
    return CQUORError::OK;
}

int CAreaV1Imp::IntegrateOverMass(double& area, const std::vector<double>& x,
                                  const std::vector<double>& y, int a, int b,
                                  CArea::ENUM_LEVELBASELINE baseline) {
    if (x.size() != y.size())
        return CArea::SIZE_MISMATCH;
    // Has to come before BaselineLevels, which reads y[a] and y[b] without a check of its own.
    if (!Inside(a, y.size()) || !Inside(b, y.size()))
        return CArea::INDEX_OUTSIDE;
    double e = 0.0, f = 0.0;
    BaselineLevels(y, a, b, baseline, e, f);
    // The baseline points are the integration ends themselves. With no baseline both levels are 0
    // and nothing is subtracted.
    return IntegrateOverMass(area, x, y, a, b, a, b, e, f);
}

// The value at i depends on i alone, so entries left from an earlier call stay right and only new
// ones are filled: after sizes 100 and 50, a call for 80 writes 50 to 79. The size must be exactly
// n, because IntegrateOverMass compares it with the intensities. The next call may change the
// vector behind the returned reference.
const std::vector<double>& CAreaV1Imp::Indices(size_t n) {
    const size_t have = m_indices.size();
    m_indices.resize(n);
    for (size_t i = have; i < n; ++i)
        m_indices[i] = static_cast<double>(i);
    return m_indices;
}

int CAreaV1Imp::IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b,
                                   CArea::ENUM_LEVELBASELINE baseline) {
    return IntegrateOverMass(area, Indices(y.size()), y, a, b, baseline);
}

int CAreaV1Imp::IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b, int c,
                                   int d, double e, double f) {
    return IntegrateOverMass(area, Indices(y.size()), y, a, b, c, d, e, f);
}

int CAreaV2Imp::IntegrateOverMass(double& /*area*/, const std::vector<double>& /*x*/,
                                  const std::vector<double>& /*y*/, int /*a*/, int /*b*/,
                                  CArea::ENUM_LEVELBASELINE /*baseline*/) {
    return CArea::NOT_AVAILABLE;
}

int CAreaV2Imp::IntegrateOverMass(double& /*area*/, const std::vector<double>& /*x*/,
                                  const std::vector<double>& /*y*/, int /*a*/, int /*b*/, int /*c*/,
                                  int /*d*/, double /*e*/, double /*f*/) {
    return CArea::NOT_AVAILABLE;
}

int CAreaV2Imp::IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b, int c,
                                   int d, double e, double f) {
    const size_t n = y.size();
    if (!Inside(a, n) || !Inside(b, n) || !Inside(c, n) || !Inside(d, n)) {
        CQUORError::Log(7, "CAreaV2Imp::IntegrateOverIndex: index outside 0 .. %d",
                        static_cast<int>(n) - 1);
        return CArea::INDEX_OUTSIDE;
    }
    double integral = 0.0, error = 0.0;
    const int code = m_integration.trapez_integrate(y, static_cast<unsigned>(a),
                                                    static_cast<unsigned>(b), integral, error);
    if (code != CQUORError::OK)
        return code;
    // Same midpoint rule with the index as abscissa. Dividing by 2.0 keeps half indices: for a = 2
    // and b = 5 the height is taken at 3.5.
    const double span = static_cast<double>(b) - a;
    if (c == d)
        integral -= span * e;
    else
        integral -= span * (e + (f - e) / (static_cast<double>(d) - c) * ((a + b) / 2.0 - c));
    area = integral;
    return CQUORError::OK;
}

int CAreaV2Imp::IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b,
                                   CArea::ENUM_LEVELBASELINE baseline) {
    // Checked here although the overload below checks again, because BaselineLevels reads both
    // ends first.
    if (!Inside(a, y.size()) || !Inside(b, y.size()))
        return CArea::INDEX_OUTSIDE;
    double e = 0.0, f = 0.0;
    BaselineLevels(y, a, b, baseline, e, f);
    return IntegrateOverIndex(area, y, a, b, a, b, e, f);
}

} // namespace VEXA::QUOR

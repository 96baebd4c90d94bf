/*
 * Forwards each model operation to the strategy built during construction, and supplies the
 * base-class defaults for strategies that define no array, residual or derivative code of their
 * own. A strategy that throws while being built leaves a status code instead of an escaping
 * exception. From then on the null strategy pointer is the one switch that the operations test,
 * and each has a fallback for it.
 */
#include "toolbox/numerics/ParameterFunctor.h"

#include "toolbox/numerics/FitModels.h"

namespace VEXA::QUOR {

// Goes through the virtual scalar operator, so a strategy that overrides only that one gets the
// array form as well.
void CParameterFunctorImp::operator()(const std::vector<double>& x, std::vector<double>& y) {
    y.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = (*this)(x[i]);
}

int CParameterFunctorImp::LinOptResiduum(const std::vector<double>& x, std::vector<double>& y,
                                         int /*selection*/) {
    // y carries the measured values in, so it is not resized; with unequal lengths the surplus
    // elements of y stay as they were. A model value of 5 against a measured 3 leaves 2.
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        y[i] = (*this)(x[i]) - y[i];
    return 0;
}

int CParameterFunctorImp::CalcDerivMat(const std::vector<double>& /*x*/,
                                       const std::vector<double>& /*y*/, double* /*J*/) {
    return 0;
}

CParameterFunctor::CParameterFunctor(E_ParameterFunctorMode mode, int firstCount, int secondCount)
    : m_mode(mode), m_firstCount(firstCount), m_secondCount(secondCount) {
    try {
        GetStrategy();
    } catch (...) {
        m_strategy.reset();
        m_status = STRATEGY_NOT_CREATED;
    }
}

CParameterFunctor::CParameterFunctor(E_ParameterFunctorMode mode,
                                     const std::vector<CDoubleFunctor*>& functors, int secondCount)
    : m_mode(mode), m_secondCount(secondCount) {
    try {
        // Copies the pointers, not the functors. It stands inside the try so that a failed
        // allocation also ends up in the status.
        m_functors = functors;
        // Must precede GetStrategy, which reads the members: three functors passed with the
        // multiple-Gauss mode give three peaks.
        m_firstCount = static_cast<int>(m_functors.size());
        GetStrategy();
    } catch (...) {
        m_strategy.reset();
        m_status = STRATEGY_NOT_CREATED;
    }
}

// GetStrategy is not called here, so the stored mode selects nothing.
CParameterFunctor::CParameterFunctor(std::unique_ptr<CParameterFunctorImp> strategy)
    : m_strategy(std::move(strategy)), m_mode(PARAMETERFUNCTOR_TEST) {
    if (!m_strategy)
        m_status = STRATEGY_NOT_CREATED;
}

CParameterFunctor::~CParameterFunctor() = default; // the element functors are the caller's

void CParameterFunctor::GetStrategy() {
    switch (m_mode) {
    case PARAMETERFUNCTOR_MULTIPLE_GAUSS:
        m_strategy =
            std::make_unique<CMultipleGaussParameterFunctorImp>(m_firstCount, m_secondCount);
        break;
    case PARAMETERFUNCTOR_PATTERN:
        m_strategy = std::make_unique<CEMGaussPatternFunctorImp>(m_functors, m_secondCount);
        break;
    default: // the test functions, also for every unknown mode
        m_strategy = std::make_unique<CTestParameterFunctorImp>(m_firstCount);
        break;
    }
}

double CParameterFunctor::operator()(double x) const {
    return m_strategy ? (*m_strategy)(x) : 0.0;
}

void CParameterFunctor::operator()(const std::vector<double>& x, std::vector<double>& y) {
    if (m_strategy) {
        (*m_strategy)(x, y);
    } else {
        y.assign(x.size(), 0.0);
    }
}

int CParameterFunctor::LinOptResiduum(const std::vector<double>& x, std::vector<double>& y,
                                      int selection) {
    if (m_strategy)
        return m_strategy->LinOptResiduum(x, y, selection);
    // The residual of a model that is 0 everywhere: 0 - y[i], so a measured 3 becomes -3.
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        y[i] = -y[i];
    return 0;
}

void CParameterFunctor::GetFreeParameters(std::vector<double>& p) const {
    if (m_strategy)
        m_strategy->GetFreeParameters(p);
    else
        p.clear();
}

int CParameterFunctor::SetFreeParameters(const std::vector<double>& p) {
    return m_strategy ? m_strategy->SetFreeParameters(p) : 0;
}

void CParameterFunctor::GetNonlinFreeParameters(std::vector<double>& p) const {
    if (m_strategy)
        m_strategy->GetNonlinFreeParameters(p);
    else
        p.clear();
}

int CParameterFunctor::SetNonlinFreeParameters(const std::vector<double>& p) {
    return m_strategy ? m_strategy->SetNonlinFreeParameters(p) : 0;
}

int CParameterFunctor::CalcDerivMat(const std::vector<double>& x, const std::vector<double>& y,
                                    double* J) {
    return m_strategy ? m_strategy->CalcDerivMat(x, y, J) : 0;
}

} // namespace VEXA::QUOR

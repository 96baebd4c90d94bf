#include "toolbox/numerics/ParameterFunctor.h"

#include <stdexcept>

namespace VEXA::QUOR {

void CParameterFunctorImp::operator()(const std::vector<double>& x, std::vector<double>& y) {
    y.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = (*this)(x[i]);
}

int CParameterFunctorImp::LinOptResiduum(const std::vector<double>& x, std::vector<double>& y, int /*selection*/) {
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) y[i] = (*this)(x[i]) - y[i];
    return 0;
}

int CParameterFunctorImp::CalcDerivMat(const std::vector<double>& /*x*/, const std::vector<double>& /*y*/,
                                       double* /*J*/) {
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

CParameterFunctor::CParameterFunctor(E_ParameterFunctorMode mode, const std::vector<CDoubleFunctor*>& functors,
                                     int secondCount)
    : m_mode(mode), m_secondCount(secondCount) {
    try {
        m_functors = functors;
        m_firstCount = static_cast<int>(m_functors.size());
        GetStrategy();
    } catch (...) {
        m_strategy.reset();
        m_status = STRATEGY_NOT_CREATED;
    }
}

CParameterFunctor::CParameterFunctor(std::unique_ptr<CParameterFunctorImp> strategy)
    : m_strategy(std::move(strategy)), m_mode(PARAMETERFUNCTOR_TEST) {
    if (!m_strategy) m_status = STRATEGY_NOT_CREATED;
}

CParameterFunctor::~CParameterFunctor() = default;  // the element functors are the caller's

void CParameterFunctor::GetStrategy() {
    // Mode 1 (and every unknown mode) takes the test-function strategy with m_firstCount,
    // mode 2 the sum of m_firstCount Gaussians with selection m_secondCount, mode 3 the
    // sum of the pattern functors in m_functors with selection m_secondCount. Those
    // strategy classes are not part of this library yet, so creation fails for every
    // mode and the constructor reports it.
    throw std::logic_error("fit-model strategy not available");
}

double CParameterFunctor::operator()(double x) const { return m_strategy ? (*m_strategy)(x) : 0.0; }

void CParameterFunctor::operator()(const std::vector<double>& x, std::vector<double>& y) {
    if (m_strategy) {
        (*m_strategy)(x, y);
    } else {
        y.assign(x.size(), 0.0);
    }
}

int CParameterFunctor::LinOptResiduum(const std::vector<double>& x, std::vector<double>& y, int selection) {
    if (m_strategy) return m_strategy->LinOptResiduum(x, y, selection);
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) y[i] = -y[i];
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

int CParameterFunctor::CalcDerivMat(const std::vector<double>& x, const std::vector<double>& y, double* J) {
    return m_strategy ? m_strategy->CalcDerivMat(x, y, J) : 0;
}

} // namespace VEXA::QUOR

/*
 * Forwards peak-finding calls to a strategy object chosen by number. GetStrategy makes it through
 * the stored maker on the first forwarded call and keeps it, so its state carries over from one
 * call to the next. The order of calls is not checked here: GetResult on a fresh facade reaches a
 * strategy that was given neither parameters nor data. When the maker yields null, the call
 * reports NO_STRATEGY.
 */
#include "toolbox/peaks/FinderBase.h"

#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/peaks/EnhSumPeakFinderImp.h"
#include "toolbox/peaks/StandardFinderImp.h"
#include "toolbox/peaks/SumPeakFinderImp.h"
#include "toolbox/peaks/YombaFinderImp.h"

namespace VEXA::QUOR {

CFinderBase::CFinderBase(STRATEGY_ID id) : m_StrategyID(id), m_Maker(&CFinderBase::MakeStrategy) {}

CFinderBase::CFinderBase(STRATEGY_ID id, StrategyMaker maker)
    : m_StrategyID(id), m_Maker(maker != nullptr ? maker : &CFinderBase::MakeStrategy) {}

// The strategy is cloned because each facade owns its own; with none in the source, the copy makes
// one on first use from the same number and maker.
CFinderBase::CFinderBase(const CFinderBase& other)
    : m_StrategyID(other.m_StrategyID), m_Maker(other.m_Maker) {
    if (other.m_pStrategy)
        m_pStrategy.reset(other.m_pStrategy->Clone());
}

CFinderBase& CFinderBase::operator=(const CFinderBase& other) {
    if (this == &other)
        return *this;
    // With the old strategy dropped first, a Clone that throws leaves none behind, and the next
    // call makes one for the new number.
    m_pStrategy.reset();
    m_StrategyID = other.m_StrategyID;
    m_Maker = other.m_Maker;
    if (other.m_pStrategy)
        m_pStrategy.reset(other.m_pStrategy->Clone());
    return *this;
}

CFinderBase::~CFinderBase() = default;

CFinderBaseImp* CFinderBase::MakeStrategy(STRATEGY_ID id) {
    // Each finder joins this table when its class is part of the library; until then
    // its number selects no strategy, like 3.
    switch (id) {
    case SUM_FINDER:
        return new CSumPeakFinderImp();
    case ENHSUM_FINDER:
        return new CEnhSumPeakFinderImp();
    case YOMBA_FINDER:
        return new CYombaFinderImp();
    case STANDARD_FINDER:
        return new CStandardFinderImp();
    case QUIL_FINDER:
        return new CQuilFinderImp();
    }
    return nullptr;
}

// A null from the maker is not remembered, so the maker is asked again on the next call.
CFinderBaseImp* CFinderBase::GetStrategy() {
    if (!m_pStrategy)
        m_pStrategy.reset(m_Maker(m_StrategyID));
    return m_pStrategy.get();
}

void CFinderBase::SetParameter(CParameter& parameter, int& error) {
    // Only this call presets error; before the others the caller must initialise it, since a
    // strategy may leave it untouched.
    error = CQUORError::OK;
    if (CFinderBaseImp* strategy = GetStrategy())
        strategy->SetParameter(parameter, error);
    else
        error = NO_STRATEGY;
}

void CFinderBase::PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error) {
    if (CFinderBaseImp* strategy = GetStrategy())
        strategy->PreparePointDetect(x, y, error);
    else
        error = NO_STRATEGY;
}

void CFinderBase::Detect(std::vector<double>* x, std::vector<double>* y, int& error) {
    if (CFinderBaseImp* strategy = GetStrategy())
        strategy->Detect(x, y, error);
    else
        error = NO_STRATEGY;
}

bool CFinderBase::PointDetect(double mass, CResult& result, int& error) {
    if (CFinderBaseImp* strategy = GetStrategy())
        return strategy->PointDetect(mass, result, error);
    error = NO_STRATEGY;
    return false;
}

void CFinderBase::GetResult(CResult& result, int& error) {
    if (CFinderBaseImp* strategy = GetStrategy())
        strategy->GetResult(result, error);
    else
        error = NO_STRATEGY;
}

void CFinderBase::EnhanceResult(const std::vector<double>* x, const std::vector<double>* y,
                                int& error) {
    if (CFinderBaseImp* strategy = GetStrategy())
        strategy->EnhanceResult(x, y, error);
    else
        error = NO_STRATEGY;
}

} // namespace VEXA::QUOR

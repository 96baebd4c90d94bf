#pragma once
// The peak-finder facade: a caller names a strategy by number, hands over a parameter set,
// detects on a spectrum (data-point masses and intensities) and collects the peaks into a
// result object of its choice. The strategy object is made on first use and kept.

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/FinderBaseImp.h"

namespace VEXA::QUOR {

class CFinderBase {
public:
    enum STRATEGY_ID : int32_t {
        STANDARD_FINDER = 1, // CStandardFinderImp, parameters CStandardFinderParameter (26)
        QUIL_FINDER = 2,     // CQuilFinderImp, CQuilParameter (20)
        SUM_FINDER = 4,      // CSumPeakFinderImp, CSumPeakFinderParameter (23)
        ENHSUM_FINDER = 5,   // CEnhSumPeakFinderImp, CEnhSumPeakFinderParameter (24)
        YOMBA_FINDER = 6     // CYombaFinderImp, CYombaPeakFinderParameter (27)
    };

    // Every call answers it when the identifier selects no strategy: 3, a number outside
    // the table, or a strategy whose class this build does not hold.
    static constexpr CQUORError::ERRORCODES NO_STRATEGY = 1210;

    // Makes the strategy object of an identifier, or null when there is none.
    using StrategyMaker = CFinderBaseImp* (*)(STRATEGY_ID id);

    explicit CFinderBase(STRATEGY_ID id);
    // With a maker of one's own in place of the table of this library's strategies.
    CFinderBase(STRATEGY_ID id, StrategyMaker maker);
    // A copy holds a copy of the source's strategy object only when the source has one.
    CFinderBase(const CFinderBase& other);
    CFinderBase& operator=(const CFinderBase& other);
    ~CFinderBase();

    STRATEGY_ID GetStrategyID() const { return m_StrategyID; }
    // Whether the strategy object has been made (by the first forwarded call).
    bool HasStrategy() const { return m_pStrategy != nullptr; }

    // error is 1 first; the strategy overwrites it when it refuses the set.
    void SetParameter(CParameter& parameter, int& error);
    // Forwarded unchanged; they leave error to the strategy.
    void PreparePointDetect(std::vector<double>* x, std::vector<double>* y, int& error);
    void Detect(std::vector<double>* x, std::vector<double>* y, int& error);
    bool PointDetect(double mass, CResult& result, int& error);
    void GetResult(CResult& result, int& error);
    void EnhanceResult(const std::vector<double>* x, const std::vector<double>* y, int& error);

    // The table of the strategies this library holds.
    static CFinderBaseImp* MakeStrategy(STRATEGY_ID id);

private:
    CFinderBaseImp* GetStrategy();

    std::unique_ptr<CFinderBaseImp> m_pStrategy;
    STRATEGY_ID m_StrategyID;
    StrategyMaker m_Maker;
};

} // namespace VEXA::QUOR

#pragma once
// Results of the filter family. The smoothing and derivative filters report into a
// smoothing result, which only the chemical-noise filter fills (its noise level).

#include <utility>
#include <vector>

#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

class CBaseFilterResult : public CResult {
public:
    CBaseFilterResult() = default;
    CBaseFilterResult(const CBaseFilterResult&) = default;
    ~CBaseFilterResult() override = default;

    virtual CBaseFilterResult& operator=(const CBaseFilterResult& other) = 0;
    virtual void InvalidateResult() {}
    // Copies this result into `result` when it is of the same class (status 1), else
    // leaves it untouched (status 0).
    virtual void GetResult(CResult& result, int& status) const = 0;

protected:
    void SetVariables(const CBaseFilterResult& /*other*/) {}
};

class CSmoothingResult : public CBaseFilterResult {
public:
    CSmoothingResult() = default;
    CSmoothingResult(const CSmoothingResult& other);
    CSmoothingResult& operator=(const CSmoothingResult& other) {
        CSmoothingResult::operator=(static_cast<const CBaseFilterResult&>(other));
        return *this;
    }
    CBaseFilterResult& operator=(const CBaseFilterResult& other) override;

    E_RESULT_CLASSES GetClassID() const override { return SMOOTHING_RESULT; }
    void InvalidateResult() override { m_noiseLevel.clear(); }
    void GetResult(CResult& result, int& status) const override;

    void Set_NoiseLevel(const std::vector<double>& noiseLevel) { m_noiseLevel = noiseLevel; }
    void Set_NoiseLevel(std::vector<double>&& noiseLevel) { m_noiseLevel = std::move(noiseLevel); }
    std::vector<double> Get_NoiseLevel() const { return m_noiseLevel; }

private:
    std::vector<double> m_noiseLevel;
};

} // namespace VEXA::QUOR

#pragma once
// The baseline filter a peak finder keeps between detections to obtain noise and
// baseline: chosen by the class of the baseline parameter set (sliding 2 -> filter type 4,
// median 3 -> 5, ion-trap histogram 7 -> 8), reused while that type stays, never shared
// between two finders.

#include <memory>
#include <vector>

#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/Function.h"

namespace VEXA::QUOR {

// What a baseline filter run tells a finder.
struct SFinderNoise {
    double level = 0.0;
    CFunction function;
    CFunction baseLine;
    bool levelKnown = false;
    bool functionKnown = false;
    bool baseLineKnown = false;
};

class CFinderBaseLineFilter {
public:
    static constexpr CFilterBase::E_FilterMode NONE = static_cast<CFilterBase::E_FilterMode>(0);

    CFinderBaseLineFilter() = default;
    // A filter of the same type of its own, given the parameter set when one is passed.
    CFinderBaseLineFilter(const CFinderBaseLineFilter& other, const CBaseLineParameter* parameters);
    CFinderBaseLineFilter(const CFinderBaseLineFilter&) = delete;
    CFinderBaseLineFilter& operator=(const CFinderBaseLineFilter&) = delete;

    // The filter type of a parameter class, NONE for a class the finders do not filter with.
    static CFilterBase::E_FilterMode TypeOf(const CBaseLineParameter& parameters);

    // Hands the set to the held filter when it has the type, else makes a new one; the
    // filter's status goes to error. False (nothing changed) for a class of no type.
    bool Adjust(const CBaseLineParameter& parameters, int& error);
    // Back to no filter.
    void Reset();
    // Same type and parameters as other, with a filter of its own.
    void CopyFrom(const CFinderBaseLineFilter& other, const CBaseLineParameter* parameters);

    CFilterBase::E_FilterMode GetType() const { return m_type; }
    bool HasFilter() const { return m_type != NONE && m_filter != nullptr; }
    const CFilterBase* GetFilter() const { return m_filter.get(); }

    // Runs the filter on y (in place) and reads noise level, noise function (only when
    // none is known yet) and baseline function; returns the filter's status.
    int Run(std::vector<double>& y, SFinderNoise& noise);

private:
    std::unique_ptr<CFilterBase> m_filter;
    CFilterBase::E_FilterMode m_type = NONE;
};

} // namespace VEXA::QUOR

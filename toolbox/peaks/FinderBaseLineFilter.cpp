/*
 * Owns at most one baseline filter and runs it over a finder's intensities to obtain noise and
 * baseline. Adjust picks the filter type from the class of the parameter set, and Run then filters
 * and collects the results. The filter and its stored type must change together, because Adjust
 * and CopyFrom compare types to decide how a filter is reused or built.
 */
#include "toolbox/peaks/FinderBaseLineFilter.h"

#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

CFinderBaseLineFilter::CFinderBaseLineFilter(const CFinderBaseLineFilter& other,
                                             const CBaseLineParameter* parameters) {
    CopyFrom(other, parameters);
}

CFilterBase::E_FilterMode CFinderBaseLineFilter::TypeOf(const CBaseLineParameter& parameters) {
    switch (parameters.GetClassID()) {
    case CParameter::SLIDING_BASELINE_PARAMETER:
        return CFilterBase::SLIDING_BASELINE;
    case CParameter::MEDIAN_BASELINE_PARAMETER:
        return CFilterBase::MEDIAN_BASELINE;
    case CParameter::TRAPLINHIST_BASELINE_PARAMETER:
        return CFilterBase::TRAPLINHIST_BASELINE;
    default:
        return NONE;
    }
}

// False means an unsupported parameter class and leaves the present filter and error as they were;
// on true, error still has to be checked.
bool CFinderBaseLineFilter::Adjust(const CBaseLineParameter& parameters, int& error) {
    const CFilterBase::E_FilterMode type = TypeOf(parameters);
    if (type == NONE)
        return false;
    if (m_filter && m_type == type) {
        m_filter->SetParameter(parameters, error);
    } else {
        m_filter = std::make_unique<CFilterBase>(type, parameters, error);
        m_type = type;
    }
    return true;
}

void CFinderBaseLineFilter::Reset() {
    m_filter.reset();
    m_type = NONE;
}

// The source's filter is not duplicated: a new one of its type is built, with the given parameters
// when their type matches and without any otherwise. The error code from building it stays local.
void CFinderBaseLineFilter::CopyFrom(const CFinderBaseLineFilter& other,
                                     const CBaseLineParameter* parameters) {
    if (this == &other)
        return;
    Reset();
    if (!other.HasFilter())
        return;
    int error = CQUORError::OK;
    if (parameters != nullptr && TypeOf(*parameters) == other.m_type) {
        m_filter = std::make_unique<CFilterBase>(other.m_type, *parameters, error);
    } else {
        m_filter = std::make_unique<CFilterBase>(other.m_type);
    }
    m_type = other.m_type;
}

int CFinderBaseLineFilter::Run(std::vector<double>& y, SFinderNoise& noise) {
    if (!HasFilter())
        return CQUORError::OK;
    int code = CQUORError::OK;
    m_filter->Filter(nullptr, &y, code);
    CBaseLineResult result;
    if (code == CQUORError::OK)
        m_filter->GetResult(result, code);
    if (code == CQUORError::OK) {
        noise.levelKnown = result.Get_Noise(noise.level);
        // A noise function already known before the run wins over the filter's, while level and
        // baseline are taken anew.
        if (!noise.functionKnown)
            noise.functionKnown = result.Get_NoiseFunction(noise.function);
        noise.baseLineKnown = result.Get_BaseLineFunction(noise.baseLine);
    }
    return code;
}

} // namespace VEXA::QUOR

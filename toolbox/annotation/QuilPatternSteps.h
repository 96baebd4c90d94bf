#pragma once
// Steps 3 and 4 of the annotation: the isotope pattern of a candidate (per charge, with
// its monoisotopic peak) and the fit of that pattern to the data. The candidate loop of
// step 2 calls them once per candidate through the strategy.

#include "toolbox/annotation/QuilPeakStep.h"
#include "toolbox/annotation/QuilWorkingRecords.h"

namespace VEXA::QUOR {

class CQuilP_PeakFit : public CQuilImpParameter {
public:
    CQuilP_PeakFit() { m_stepNumber = 4; }
    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_PEAKFIT; }

    CQUORError::ERRORCODES Do_PeakFit(CQuilFinderImp& imp) override;
};

} // namespace VEXA::QUOR

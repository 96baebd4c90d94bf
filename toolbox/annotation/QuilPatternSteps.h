#pragma once
// Steps 3 and 4 of the annotation: the isotope pattern of a candidate (per charge, with
// its monoisotopic peak) and the fit of that pattern to the data. The candidate loop of
// step 2 calls them once per candidate through the strategy.

#include <vector>

#include "toolbox/annotation/QuilPeakStep.h"
#include "toolbox/annotation/QuilWorkingRecords.h"

namespace VEXA::QUOR {

// Step 4: fits every pattern of the candidate, decides which charge is right by a check
// that depends on the kind of spectrum, and writes the chosen fit into the strategy's
// current row and output record. A failed fit of any pattern leaves both untouched.
class CQuilP_PeakFit : public CQuilImpParameter {
public:
    CQuilP_PeakFit() { m_stepNumber = 4; }
    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_PEAKFIT; }

    CQUORError::ERRORCODES Do_PeakFit(CQuilFinderImp& imp) override;

protected:
    // Each sets the input record's current pattern to its choice and the current row's
    // assured-charge mark, and returns 1. fits holds one fit per pattern, in order.
    // Ion trap, fuzzy rating: mass shift, chi-square and both scores of every pattern.
    CQUORError::ERRORCODES CheckChargeStateTraplinFuzzy(CQuilFinderImp& imp,
                                                        std::vector<CQuilOutputData> fits);
    // Ion trap: the best chi-square among plausible mass shifts, rescored by local and
    // global scores.
    CQUORError::ERRORCODES CheckChargeStateTraplin(CQuilFinderImp& imp,
                                                   std::vector<CQuilOutputData> fits);
    // Time of flight with charges above 2: as the ion-trap check over all patterns; the
    // charge always counts as assured.
    CQUORError::ERRORCODES CheckChargeStateOTOF(CQuilFinderImp& imp,
                                                std::vector<CQuilOutputData> fits);

private:
    CQUORError::ERRORCODES CheckChargeStateChi(CQuilFinderImp& imp,
                                               const std::vector<CQuilOutputData>& fits,
                                               bool ionTrap);
    void WriteRow(CQuilFinderImp& imp, int kind, CQuilOutputData out,
                  const CQuilInputDataPattern& P);
};

} // namespace VEXA::QUOR

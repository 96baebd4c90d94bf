// Steps of the annotation that this build does not carry out yet: each answers "step not
// implemented" (450) and changes nothing. Whoever builds a step removes its body here and
// defines it beside the step's other code.

#include "toolbox/annotation/QuilFinderImp.h"

namespace VEXA::QUOR {

// Fit of the candidate's patterns and the charge-state check.
CQUORError::ERRORCODES CQuilP_PeakFit::Do_PeakFit(CQuilFinderImp&) { return QUIL_STEP_NOT_IMPLEMENTED; }

} // namespace VEXA::QUOR

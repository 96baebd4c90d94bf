#pragma once
// The typed client view of the error manager (Faultkeeper::IFaultkeeper) over the object
// bus: each method is one dispatch call; a failed call raises _com_error, as the dispatch
// wrappers of the original clients do.

#include "interfaces/Faultkeeper.h"

namespace Faultkeeper {

// Creates the error manager's document (starting the error manager when none runs);
// null when it cannot be created.
IFaultkeeperPtr ConnectFaultkeeper();

} // namespace Faultkeeper

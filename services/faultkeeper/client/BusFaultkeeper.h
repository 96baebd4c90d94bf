#pragma once
// The typed client view of the error manager (Faultkeeper::IFaultkeeper) over the object
// bus: each method is one dispatch call; a failed call raises _com_error, as the dispatch
// wrappers of the original clients do.

#include "interfaces/Faultkeeper.h"
#include "platform/com/Dispatch.h"

namespace Faultkeeper {

// Creates the error manager's document (starting the error manager when none runs);
// null when it cannot be created.
IFaultkeeperPtr ConnectFaultkeeper();

// The error manager's document behind a connection made by ConnectFaultkeeper (to hand
// to other threads through the global interface table); null for any other connection.
platform::com::IDispatch* FaultkeeperObject(const IFaultkeeperPtr& keeper);

} // namespace Faultkeeper

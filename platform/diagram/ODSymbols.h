#pragma once
// The symbol resources of the report framework (ids 133 to 149): the look of its
// server-backed and built-in page components, as CODSymbolComponent::Create makes them.

#include "platform/diagram/ODComponent.h"

#include <cstdint>
#include <vector>

namespace platform::diagram {

bool HasSymbolResource(uint32_t symbolId);
std::vector<uint32_t> SymbolResourceIds();

} // namespace platform::diagram

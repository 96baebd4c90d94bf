#pragma once
// Makes the sample's parameter definition the one analyses are read with: written to a
// file and named in the machine registry, as an installation names its own.

#include <string>

namespace suite::tools {

// Writes the definition to the native path and registers it; false when the file cannot
// be written (nothing registered then).
bool UseSampleParameterDefinition(const std::string& path);

} // namespace suite::tools

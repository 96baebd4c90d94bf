#pragma once
// The acquisition-parameter definition file that the sample analysis is read with: the
// parameters its folder holds and those the main program reads and writes (spectrum
// identifiers, the mass control list, the method name), in the common and the MS
// collections.

#include <string>

namespace suite::tools {

std::string SampleParameterDefinition();

// Writes the definition to the path; false when the file cannot be written.
bool WriteSampleParameterDefinition(const std::string& path);

} // namespace suite::tools

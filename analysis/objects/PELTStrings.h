#pragma once
// The string table of the analysis objects (PELT.strings beside this file, compiled in
// by the build).

#include "platform/resource/Resource.h"

namespace VEXA::PELT {

const platform::resource::StringTable& PELTStrings();

} // namespace VEXA::PELT

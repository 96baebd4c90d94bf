#pragma once
// The string table of the domain model (AnalysisCore.strings beside this file, compiled
// in by the build).

#include "platform/resource/Resource.h"

namespace VEXA::PEAKORA {

const platform::resource::StringTable& AnalysisCoreStrings();

} // namespace VEXA::PEAKORA

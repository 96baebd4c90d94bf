#pragma once
// The string table of the report components (ReportComponents.strings).

#include "platform/resource/Resource.h"

namespace VEXA::PKREPORT {
const platform::resource::StringTable& ReportComponentsStrings();
} // namespace VEXA::PKREPORT

#pragma once
// The string table of the report framework (ReportSupport.strings).

#include "platform/resource/Resource.h"

namespace VEXA::REPORT {
const platform::resource::StringTable& ReportSupportStrings();
} // namespace VEXA::REPORT

#pragma once
// The string table of the main program's support code (AppSupport.strings beside this
// file, compiled in by the build).

#include "platform/resource/Resource.h"

#include <cstdint>
#include <string>

namespace VEXA::QVSUPPORT {

const platform::resource::StringTable& AppSupportStrings();

inline std::string LoadAppSupportString(uint32_t id) {
    return AppSupportStrings().Load(id);
}

} // namespace VEXA::QVSUPPORT

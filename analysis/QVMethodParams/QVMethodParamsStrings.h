#pragma once
// The string table of the method parameters (QVMethodParams.strings beside this file,
// compiled in by the build).

#include "platform/resource/Resource.h"

#include <cstdint>
#include <string>

namespace VEXA::PKMETHODPARAMS {

const platform::resource::StringTable& QVMethodParamsStrings();

inline std::string LoadMethodParamsString(uint32_t id) {
    return QVMethodParamsStrings().Load(id);
}

// The name of a method that has not been read from or assigned to a file.
inline constexpr uint32_t IDS_DEFAULT_METHOD_NAME = 20015;

} // namespace VEXA::PKMETHODPARAMS

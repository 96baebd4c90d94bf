#pragma once
// The string table of the main program (Quantview.strings beside this file).

#include "platform/resource/Resource.h"

#include <cstdint>
#include <string>

namespace VEXA::PEAKORA {

const platform::resource::StringTable& QuantviewStrings();

inline std::string LoadQuantviewString(uint32_t id) {
    return QuantviewStrings().Load(id);
}

} // namespace VEXA::PEAKORA

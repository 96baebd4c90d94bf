#pragma once
// The string table of the report designer (Layoutsmith.strings).

#include "platform/resource/Resource.h"

namespace VEXA::LAYOUTSMITH {
const platform::resource::StringTable& LayoutsmithStrings();
} // namespace VEXA::LAYOUTSMITH

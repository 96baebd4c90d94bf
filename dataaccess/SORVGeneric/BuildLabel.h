#pragma once
// The data-access layer's build label; the spectrum writer stores it as the value of
// the acquisition parameter "Acquver".

#include <string>

namespace VEXA::SORV {

struct BuildLabel {
    inline static const std::string s_sCurrentMBLabel = "SORV2_1_25_0";
};

} // namespace VEXA::SORV

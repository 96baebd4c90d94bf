/*
 * Supplies the small texts and the language choice that message formatting relies on: severity
 * names, the text for codes without a message, joined inserts and the system language.
 */
#include "services/faultkeeper/MessageCode.h"

#include "platform/crt/Format.h"

#include <cstdlib>

namespace Faultkeeper {

const char* SeverityName(int32_t severity) {
    switch (severity) {
    case 0:
        return "Success";
    case 1:
        return "Information";
    case 2:
        return "Warning";
    default:
        return "Error";
    }
}

std::string FallbackText(uint32_t code, const Inserts& in) {
    return platform::crt::Format("Code:%X I1:'%s' I2:'%s' I3:'%s' I4:'%s' I5:'%s'", code, in[0],
                                 in[1], in[2], in[3], in[4]);
}

std::string FreeText(const Inserts& in) {
    return in[0] + in[1] + in[2] + in[3] + in[4] + "\n";
}

uint32_t SystemDefaultLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first variable that is not empty decides alone: LC_ALL "en_US" with LANG "de_DE"
        // gives English.
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        std::string value = platform::crt::ToLower(v);
        // rfind from position 0 tests only for a prefix, so "de_DE.UTF-8" and "de" both match.
        if (value.rfind("de", 0) == 0)
            return kLanguageGerman;
        return kLanguageEnglish;
    }
    return kLanguageEnglish;
}

} // namespace Faultkeeper

#pragma once
// Failures of the method parameters and the method file, as the main program's
// exceptions (severity 3, texts of facility 0x820 in PeakoraMsg).

#include "app/support/PKException.h"

#include <cstdint>
#include <string>

namespace VEXA::PKMETHODPARAMS {

// "It was not possible to obtain method parameters. ... line '%2' of file '%1'."
inline constexpr uint32_t MSG_NO_METHOD_PARAMS = 0xC82000A6;
// "Wrong XML Element %2 (%3 expected). ... line '%4' of file '%1'."
inline constexpr uint32_t MSG_WRONG_XML_ELEMENT = 0xC82000AC;
// "XML Element %1 not found."
inline constexpr uint32_t MSG_XML_ELEMENT_NOT_FOUND = 0xC82000AD;
// "Invalid object '%1'. ... line '%3' of file '%2'."
inline constexpr uint32_t MSG_INVALID_OBJECT = 0xC82000B4;

inline constexpr int32_t kSeverityError = 3;

// The file name of a source path, for the inserts that name where a fault was raised.
constexpr const char* SourceFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

[[noreturn]] inline void ThrowWrongElement(const std::string& found, const std::string& expected,
                                           const char* file, int line) {
    throw VEXA::PEAKORA::CPKException(VEXA::PEAKORA::PKMessageCode(MSG_WRONG_XML_ELEMENT),
                                      kSeverityError, SourceFileName(file), found, expected,
                                      std::string(), line);
}

[[noreturn]] inline void ThrowNoMethodParams(const char* file, int line) {
    throw VEXA::PEAKORA::CPKException(VEXA::PEAKORA::PKMessageCode(MSG_NO_METHOD_PARAMS),
                                      kSeverityError, SourceFileName(file), std::string(),
                                      std::string(), std::string(), line);
}

} // namespace VEXA::PKMETHODPARAMS

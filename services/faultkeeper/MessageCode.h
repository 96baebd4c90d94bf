#pragma once
// Message codes of the suite: an HRESULT-shaped 32-bit value with the severity in bits
// 30-31, the facility in bits 16-28 and the message number in the low word.

#include <array>
#include <cstdint>
#include <string>

namespace Faultkeeper {

inline constexpr uint32_t kFacilityPeakora = 0x820;
inline constexpr uint32_t kFacilityAnalysisObjects = 0x830;
inline constexpr uint32_t kFacilityFaultkeeper = 0x300;
inline constexpr uint32_t kFacilityRenderwell = 0xE10;

// The language every caller asks for: the system's default language.
inline constexpr uint32_t kLanguageSystemDefault = 0x0800;
inline constexpr uint32_t kLanguageEnglish = 1033;
inline constexpr uint32_t kLanguageGerman = 1031;

// The error manager's own codes.
inline constexpr uint32_t kStartUp = 0x43000001;
inline constexpr uint32_t kTimeChanged = 0x43000014;
inline constexpr uint32_t kOutOfMemoryQueuing = 0xC3000002;
inline constexpr uint32_t kLibraryNotLoaded = 0xC3000003;
inline constexpr uint32_t kNoTextForCode = 0x83000004;
inline constexpr uint32_t kWatchdogExpired = 0xC300000A;
inline constexpr uint32_t kClientNotRegistered = 0xC300000E;
inline constexpr uint32_t kFacilityNotBound = 0xC300000F;
inline constexpr uint32_t kFacilityHeldByOther = 0xC3000013;
inline constexpr uint32_t kEmptyText = 0xC3000015;

inline uint32_t FacilityOf(uint32_t code) {
    return (code >> 16) & 0x1FFF;
}
inline uint32_t MessageNumberOf(uint32_t code) {
    return code & 0xFFFF;
}
inline int32_t SeverityOf(uint32_t code) {
    return static_cast<int32_t>((code >> 30) & 3);
}

// Codes whose text is made of their inserts: message number 0, and 0xFFFFFFFF.
inline bool IsFreeTextCode(uint32_t code) {
    return MessageNumberOf(code) == 0 || code == 0xFFFFFFFFu;
}

// "Success", "Information", "Warning", "Error"; any other value is "Error".
const char* SeverityName(int32_t severity);

using Inserts = std::array<std::string, 5>;

// "Code:%X I1:'%s' I2:'%s' I3:'%s' I4:'%s' I5:'%s'"
std::string FallbackText(uint32_t code, const Inserts& inserts);
// The five inserts joined, followed by "\n".
std::string FreeText(const Inserts& inserts);

// The language that 0x0800 stands for on this machine: German when the locale
// environment (LC_ALL, LC_MESSAGES, LANG) names German, else English.
uint32_t SystemDefaultLanguage();

} // namespace Faultkeeper

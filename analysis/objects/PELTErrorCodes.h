#pragma once
// Message codes of the analysis objects (facility 0x830). Their texts, in English and
// German, are the message library PELTMsg.txt beside these sources, installed beside
// the program as "PELTMSG.DLL": the library's error-manager client registers the
// program folder plus "PELT", and the error manager adds "MSG.DLL".

#include <array>
#include <cstdint>

namespace VEXA::PELT {

inline constexpr uint32_t kPELTFacility = 0x830;

// Information entries of the error-manager client.
inline constexpr uint32_t kClientRegistered = 0x48300001;
inline constexpr uint32_t kClientReleased = 0x48300002;

// Errors; the inserts each code carries are named behind it.
inline constexpr uint32_t kMissingObject = 0xC8300005;              // -
inline constexpr uint32_t kMemberNotSet = 0xC8300006;               // operation, member
inline constexpr uint32_t kIndexOutOfRange = 0xC8300007;            // -
inline constexpr uint32_t kReadFailed = 0xC830000A;                 // message, file
inline constexpr uint32_t kWriteFailed = 0xC830000B;                // message, file
inline constexpr uint32_t kValueTypeNotHeld = 0xC830000C;           // -
inline constexpr uint32_t kNotOneSpectrumCollection = 0xC830000D;   // path
inline constexpr uint32_t kNoSpectrumInCollection = 0xC830000E;     // path, kind
inline constexpr uint32_t kVariableNotAccessible = 0xC830000F;      // variable
inline constexpr uint32_t kVariableTypeMismatch = 0xC8300010;       // variable, found, expected
inline constexpr uint32_t kFilterParametersRejected = 0xC8300011;   // number
inline constexpr uint32_t kFilterFailedOnData = 0xC8300012;         // number
inline constexpr uint32_t kFinderDetectionFailed = 0xC8300013;      // number
inline constexpr uint32_t kSpectrumDetectionFailed = 0xC8300014;    // number
inline constexpr uint32_t kRangeVectorsDiffer = 0xC8300015;         // -
inline constexpr uint32_t kPSDCalibrationFailed = 0xC8300016;       // -
inline constexpr uint32_t kNotTOFCalibrationConstants = 0xC8300019; // -
inline constexpr uint32_t kRawCalibrationNotReal = 0xC830001A;      // -
inline constexpr uint32_t kMassAxisNotMonotonic = 0xC830001B;       // -
inline constexpr uint32_t kNoParameterDefinition = 0xC830001C;      // -
inline constexpr uint32_t kNoVarTabForType = 0xC830001D;            // -
inline constexpr uint32_t kPSDFileReadFailed = 0xC830001F;          // message, file
inline constexpr uint32_t kMassConversionFailed = 0xC8300020;       // number
inline constexpr uint32_t kNoMassSpanToPaste = 0xC8300021;          // -
inline constexpr uint32_t kNoSegmentWindow = 0xC8300022;            // segment, record, value
inline constexpr uint32_t kPSDFileHasNoSegment = 0xC8300023; // file, segment voltage, full voltage

struct PELTMessage {
    uint32_t code;
    int inserts; // the number of insert texts the code is raised with
};

// Every code of the library, with the inserts it carries.
inline constexpr std::array<PELTMessage, 28> kPELTMessages{{
    {kClientRegistered, 0},
    {kClientReleased, 0},
    {kMissingObject, 0},
    {kMemberNotSet, 2},
    {kIndexOutOfRange, 0},
    {kReadFailed, 2},
    {kWriteFailed, 2},
    {kValueTypeNotHeld, 0},
    {kNotOneSpectrumCollection, 1},
    {kNoSpectrumInCollection, 2},
    {kVariableNotAccessible, 1},
    {kVariableTypeMismatch, 3},
    {kFilterParametersRejected, 1},
    {kFilterFailedOnData, 1},
    {kFinderDetectionFailed, 1},
    {kSpectrumDetectionFailed, 1},
    {kRangeVectorsDiffer, 0},
    {kPSDCalibrationFailed, 0},
    {kNotTOFCalibrationConstants, 0},
    {kRawCalibrationNotReal, 0},
    {kMassAxisNotMonotonic, 0},
    {kNoParameterDefinition, 0},
    {kNoVarTabForType, 0},
    {kPSDFileReadFailed, 2},
    {kMassConversionFailed, 1},
    {kNoMassSpanToPaste, 0},
    {kNoSegmentWindow, 3},
    {kPSDFileHasNoSegment, 3},
}};

} // namespace VEXA::PELT

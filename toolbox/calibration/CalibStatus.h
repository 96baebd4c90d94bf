#pragma once
// The calibration status codes, one name each: the calibrator, its strategies, the
// constants and the text streams all report with these (the toolbox's block 100-109
// beside the general 1 for success).

#include <initializer_list>

namespace VEXA::QUOR::CalibStatus {

inline constexpr int OK = 1;
inline constexpr int NOT_CALIBRATED = 100; // no strategy, or no valid constants yet
inline constexpr int EXCEPTION = 101;      // an exception was contained by the calibrator
inline constexpr int BAD_INPUT = 102;      // fit input: lengths differ, or it determines no law
inline constexpr int IMPOSSIBLE = 103;     // conversion impossible with these constants
inline constexpr int OUT_OF_RANGE = 104;   // calibration mode out of range
inline constexpr int TEXT_ONLY = 105;      // accepted from text only; set by nothing
inline constexpr int NO_MASS = 106;        // a mass that cannot exist under the ICR law
inline constexpr int NO_CONSTANTS = 107;   // a calibrator text without constants
inline constexpr int NO_PEAK_MASS = 108;   // a peak without a valid mass given to recalibration
inline constexpr int INVALID = 109;        // the constants' own check failed

// For logs and test failure messages.
constexpr const char* Describe(int code) {
    switch (code) {
    case OK:
        return "ok";
    case NOT_CALIBRATED:
        return "not calibrated";
    case EXCEPTION:
        return "exception contained";
    case BAD_INPUT:
        return "invalid fit input";
    case IMPOSSIBLE:
        return "conversion impossible with these constants";
    case OUT_OF_RANGE:
        return "calibration mode out of range";
    case TEXT_ONLY:
        return "accepted from text only";
    case NO_MASS:
        return "no mass under the ICR law";
    case NO_CONSTANTS:
        return "calibrator text without constants";
    case NO_PEAK_MASS:
        return "peak without a valid mass";
    case INVALID:
        return "invalid constants";
    default:
        return "unknown calibration status";
    }
}

constexpr bool OneOf(int code, std::initializer_list<int> codes) {
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

} // namespace VEXA::QUOR::CalibStatus

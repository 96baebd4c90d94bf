#pragma once
// The text form of calibrators, calibration constants, high-precision data and vectors of
// reals: one line of blank-separated tokens, each form opened by a version tag. This is
// how calibrations are kept outside the toolbox (the acquisition folder's "QUORCal"
// parameter, the analysis objects) and how two calibrators are compared, so the writers
// must give the same bytes for the same values everywhere: 16 significant digits with
// three-digit exponents, booleans as 0 or 1, one blank after every item. The writers
// always write the newest version; the readers also take the older ones.
//
// Readers never report errors: an unknown tag consumes that one word and leaves the
// target unchanged; a malformed value fails the stream and leaves the remaining targets
// as they were.

#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

// The largest element count a vector text may announce. Calibration vectors hold a few
// coefficients; a larger count can only come from a damaged text and is refused before
// anything is allocated (the stream fails, the vector stays as it was).
inline constexpr size_t kMaxTextVectorCount = 1u << 20;

std::ostream& operator<<(std::ostream& out, const std::vector<double>& values);
std::istream& operator>>(std::istream& in, std::vector<double>& values);

std::ostream& operator<<(std::ostream& out, const CWQHData& data);
std::istream& operator>>(std::istream& in, CWQHData& data);

std::ostream& operator<<(std::ostream& out, const CTOFCalibrationConstants& constants);
std::istream& operator>>(std::istream& in, CTOFCalibrationConstants& constants);
std::ostream& operator<<(std::ostream& out, const CTraplinCalibrationConstants& constants);
std::istream& operator>>(std::istream& in, CTraplinCalibrationConstants& constants);
std::ostream& operator<<(std::ostream& out, const CICRCalibrationConstants& constants);
std::istream& operator>>(std::istream& in, CICRCalibrationConstants& constants);
std::ostream& operator<<(std::ostream& out, const CLinearCalibrationConstants& constants);
std::istream& operator>>(std::istream& in, CLinearCalibrationConstants& constants);
std::ostream& operator<<(std::ostream& out, const CPSDCalibrationConstants& constants);
std::istream& operator>>(std::istream& in, CPSDCalibrationConstants& constants);
std::ostream& operator<<(std::ostream& out, const CVREKCalibrationConstants& constants);
std::istream& operator>>(std::istream& in, CVREKCalibrationConstants& constants);
std::ostream& operator<<(std::ostream& out, const CZentoqCalibrationConstants& constants);
std::istream& operator>>(std::istream& in, CZentoqCalibrationConstants& constants);

// The calibrator's operators are declared in Calibrator.h (they are its friends).

// Parses a vector text from a character buffer. When the buffer's first word is
// "V1.0VectorDouble", the count right after the tag and that many reals are read into
// the vector and *end is left behind the last number parsed; otherwise (or for a count
// that is negative or above kMaxTextVectorCount) nothing changes. end may be null.
void VectorDoubleOperatorIn(const char* buffer, const char** end, std::vector<double>& values);

} // namespace VEXA::QUOR

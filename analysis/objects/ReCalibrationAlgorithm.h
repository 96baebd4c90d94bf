#pragma once
// The model's recalibration algorithms, 0 to 11: each is passed on as the toolbox's
// recalibration mode of the same number (CQUORConverter::ConvertCalibrationAlgorithm).

#include <cstdint>

namespace VEXA::PELT {

enum _EReCalibrationAlgorithm : int32_t {};

inline constexpr int32_t kReCalibrationAlgorithmCount = 12;
// A new calibration control's algorithm.
inline constexpr _EReCalibrationAlgorithm kDefaultReCalibrationAlgorithm =
    static_cast<_EReCalibrationAlgorithm>(5);
// The one the domain's statistical calibration uses.
inline constexpr _EReCalibrationAlgorithm kStatisticalReCalibrationAlgorithm =
    static_cast<_EReCalibrationAlgorithm>(6);

} // namespace VEXA::PELT

#pragma once
// Version strings every toolbox unit carries; result writers and the analysis objects
// read the master-build string.

namespace VEXA::QUOR {
inline constexpr const char* QUORVersionString = "1.1";
inline constexpr const char* QUORMasterbuildString = "1_1_67_0";
inline constexpr const char* QUORPlatform = "Win32";
inline constexpr const char* QUORCompiler = "VC++SP4";
} // namespace VEXA::QUOR

/*
 * Gives the XML names used by the parameter records their text, one string object per name for the
 * whole program. PKTOFMethodParams.cpp uses some of them both to build the parameter tree and to
 * look elements up while reading it, so one definition keeps both directions in step. The strings
 * are objects with static lifetime in this source file, so a static initialiser in another source
 * file must not count on them being filled already.
 */
#include "analysis/QVMethodParams/MethodParamConstants.h"

namespace VEXA::PKMETHODPARAMS {

// Name of the root element. Reading compares it exactly, case included, and throws on a
// difference, whereas the parts below the root may be missing without an error.
const std::string MethodParamConstants::s_sMethodParameter = "MethodParameter";
// Holds the flag that chooses between the edit record and the default-edit record.
const std::string MethodParamConstants::s_sUseMassListEditParameters = "UseMassListEditParameters";
// Wrapper around the find record. The edit record has the same type, so only the wrapper's name
// tells the two apart.
const std::string MethodParamConstants::s_sMassListFindParameter = "MassListFindParameter";
const std::string MethodParamConstants::s_sMassListEditParameter = "MassListEditParameter";
// Looked up inside both the find and the edit wrapper, so a change of this text affects both
// records.
const std::string MethodParamConstants::s_sPeakFinderParameter = "PeakFinderParameter";
const std::string MethodParamConstants::s_sPeakFinderAlgorithm = "PeakFinderAlgorithm";
const std::string MethodParamConstants::s_sApexParameter = "ApexParameter";
const std::string MethodParamConstants::s_sCentroidParameter = "CentroidParameter";
const std::string MethodParamConstants::s_sQuilParameter = "QuilParameter";
const std::string MethodParamConstants::s_sSumParameter = "SumParameter";
const std::string MethodParamConstants::s_sPeakWidth = "PeakWidth";
const std::string MethodParamConstants::s_sThreshSN = "ThreshSN";
const std::string MethodParamConstants::s_sCentroidPercent = "CentroidPercent";
const std::string MethodParamConstants::s_sRelativeThresholdBasePeak = "RelativeThresholdBasePeak";
const std::string MethodParamConstants::s_sMaxNumberOfPeaks = "MaxNumberOfPeaks";
const std::string MethodParamConstants::s_sRemoveFragments = "RemoveFragments";
const std::string MethodParamConstants::s_sFragmentWidth = "FragmentWidth";
const std::string MethodParamConstants::s_sAssureBaselineSubtraction = "AssureBaselineSubtraction";
const std::string MethodParamConstants::s_sGoodnessThreshold = "GoodnessThreshold";
const std::string MethodParamConstants::s_sBuildingBlockParameter = "BuildingBlockParameter";
// Element of the extra record that only the eZOLTSegment kind reads below the root.
const std::string MethodParamConstants::s_sZOLTPasteParameter = "ZOLTPasteParameter";
const std::string MethodParamConstants::s_sZOLTSmooth = "ZOLTSmooth";
const std::string MethodParamConstants::s_sBuildingBlockName = "BuildingBlockName";
const std::string MethodParamConstants::s_sBuildingBlock = "BuildingBlock";
// Looked up directly below the root, without a wrapper, as is DisplayParameter.
const std::string MethodParamConstants::s_sProcessingParameter = "ProcessingParameter";
const std::string MethodParamConstants::s_sBaselineFlatness = "BaselineFlatness";
const std::string MethodParamConstants::s_sSmoothingWidth = "SmoothingWidth";
const std::string MethodParamConstants::s_sSmoothingAlgorithm = "SmoothingAlgorithm";
const std::string MethodParamConstants::s_sSmoothingCycles = "SmoothingCycles";
const std::string MethodParamConstants::s_sReplaceOriginalSpectrum = "ReplaceOriginalSpectrum";
const std::string MethodParamConstants::s_sDisplayParameter = "DisplayParameter";
const std::string MethodParamConstants::s_sMassPrecision = "MassPrecision";
const std::string MethodParamConstants::s_sMassListLayoutParameter = "MassListLayoutParameter";
// Inner element of the layout, looked up inside MassListLayoutParameter and not below the root.
const std::string MethodParamConstants::s_sLayoutParameter = "LayoutParameter";
const std::string MethodParamConstants::s_sColumnLayout = "ColumnLayout";
const std::string MethodParamConstants::s_sColumnID = "ColumnID";
const std::string MethodParamConstants::s_sColumnWidth = "ColumnWidth";
// Element of the extra record that only the eMS kind reads below the root.
const std::string MethodParamConstants::s_sMSRecalibrationParameter = "MSRecalibrationParameter";
const std::string MethodParamConstants::s_sCalibrationStrategy = "CalibrationStrategy";
const std::string MethodParamConstants::s_sPreCalibrationStrategy = "PreCalibrationStrategy";
const std::string MethodParamConstants::s_sCalibrationListName = "CalibrationListName";
const std::string MethodParamConstants::s_sQuadraticCalibration = "QuadraticCalibration";
const std::string MethodParamConstants::s_sMassTolerance = "MassTolerance";
const std::string MethodParamConstants::s_sZOLTSubtractBaseline = "ZOLTSubtractBaseline";

} // namespace VEXA::PKMETHODPARAMS

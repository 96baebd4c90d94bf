/*
 * Declares the shared XML names as static strings, so that code which writes an element and code
 * which looks it up refer to the same object and not to separate literals. The texts stand in
 * MethodParamConstants.cpp, so changing one does not require the users of this header to be
 * compiled again.
 */
#pragma once
// Element and attribute names of the method file's parameter part. The method editor
// and the report components read the same file, so these names are shared by all three.

#include <string>

namespace VEXA::PKMETHODPARAMS {

// Has static members only, so no object of it is needed. A new name takes a declaration here and a
// definition in the source file; without the definition, code that uses the name does not link.
struct MethodParamConstants {
    static const std::string s_sMethodParameter;
    static const std::string s_sUseMassListEditParameters;
    // The find, edit and layout names are wrappers: the record's own element lies one level
    // deeper.
    static const std::string s_sMassListFindParameter;
    static const std::string s_sMassListEditParameter;
    static const std::string s_sPeakFinderParameter;
    static const std::string s_sPeakFinderAlgorithm;
    static const std::string s_sApexParameter;
    static const std::string s_sCentroidParameter;
    static const std::string s_sQuilParameter;
    static const std::string s_sSumParameter;
    static const std::string s_sPeakWidth;
    static const std::string s_sThreshSN;
    static const std::string s_sCentroidPercent;
    static const std::string s_sRelativeThresholdBasePeak;
    static const std::string s_sMaxNumberOfPeaks;
    static const std::string s_sRemoveFragments;
    static const std::string s_sFragmentWidth;
    static const std::string s_sAssureBaselineSubtraction;
    static const std::string s_sGoodnessThreshold;
    static const std::string s_sBuildingBlockParameter;
    static const std::string s_sZOLTPasteParameter;
    static const std::string s_sZOLTSmooth;
    static const std::string s_sBuildingBlockName;
    static const std::string s_sBuildingBlock;
    static const std::string s_sProcessingParameter;
    static const std::string s_sBaselineFlatness;
    static const std::string s_sSmoothingWidth;
    static const std::string s_sSmoothingAlgorithm;
    static const std::string s_sSmoothingCycles;
    static const std::string s_sReplaceOriginalSpectrum;
    static const std::string s_sDisplayParameter;
    static const std::string s_sMassPrecision;
    static const std::string s_sMassListLayoutParameter;
    static const std::string s_sLayoutParameter;
    static const std::string s_sColumnLayout;
    static const std::string s_sColumnID;
    static const std::string s_sColumnWidth;
    static const std::string s_sMSRecalibrationParameter;
    static const std::string s_sCalibrationStrategy;
    static const std::string s_sPreCalibrationStrategy;
    static const std::string s_sCalibrationListName;
    static const std::string s_sQuadraticCalibration;
    static const std::string s_sMassTolerance;
    // Has the same prefix as ZOLTPasteParameter and ZOLTSmooth, but each is a separate name and is
    // matched as a whole.
    static const std::string s_sZOLTSubtractBaseline;
};

} // namespace VEXA::PKMETHODPARAMS

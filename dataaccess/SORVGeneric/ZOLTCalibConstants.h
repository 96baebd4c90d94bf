#pragma once
// The element names of the fragment-calibration XML file, and the names of the child
// elements that hold the individual constants: position i of a list names the constant
// of index i inside its group.

#include <string>
#include <vector>

namespace VEXA::SORV {

class ZOLTCalibConstants {
    static std::vector<std::string> InitSPCCalibConstants();
    static std::vector<std::string> InitOCPCalibConstants();

public:
    ZOLTCalibConstants() = delete;

    // root element of the fragment-calibration file
    inline static const std::string s_sXMLTAG_ZOLTCALIB = "ZOLTCalib";
    // child of the root: full reflector voltage
    inline static const std::string s_sXMLTAG_UREFFULL = "URefFull";
    // child of the root: parent mass of the calibration
    inline static const std::string s_sXMLTAG_ZOLTCALIBRATIONPARENTMASS =
        "ZOLTCalibrationParentMass";
    // child of the root holding the SPC and OCP groups
    inline static const std::string s_sXMLTAG_ZOLTCALIBRATIONCONSTANTS = "ZOLTCalibrationConstants";
    // group of the five SPC constants
    inline static const std::string s_sXMLTAG_SPCCALIBRATIONCONSTANTS = "SPCCalibrationConstants";
    // group of the five OCP constants
    inline static const std::string s_sXMLTAG_OCPCALIBRATIONCONSTANTS = "OCPCalibrationConstants";

    // "SPCCalibrationConstant0" to "SPCCalibrationConstant4", in index order.
    inline static const std::vector<std::string> s_SPCCALIBRATIONCONSTANTS =
        InitSPCCalibConstants();
    // "OCPCalibrationConstant0" to "OCPCalibrationConstant4", in index order.
    inline static const std::vector<std::string> s_OCPCALIBRATIONCONSTANTS =
        InitOCPCalibConstants();
};

} // namespace VEXA::SORV

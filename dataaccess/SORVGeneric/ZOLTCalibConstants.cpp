/*
 * Builds both name lists by appending 0 to 4 to a stem; the stems are literals, so static
 * initialization of the lists depends on no other static string.
 */
#include "dataaccess/SORVGeneric/ZOLTCalibConstants.h"

namespace VEXA::SORV {

namespace {

std::vector<std::string> NumberedNames(const std::string& stem) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i)
        names.push_back(stem + std::to_string(i));
    return names;
}

} // namespace

std::vector<std::string> ZOLTCalibConstants::InitSPCCalibConstants() {
    return NumberedNames("SPCCalibrationConstant");
}

std::vector<std::string> ZOLTCalibConstants::InitOCPCalibConstants() {
    return NumberedNames("OCPCalibrationConstant");
}

} // namespace VEXA::SORV

#pragma once
// The fragment-calibration XML file: the full reflector voltage, the parent mass of the
// calibration and the five SPC and five OCP constants of a Zolt calibration.
//
//   <ZOLTCalib>
//     <URefFull>...</URefFull>
//     <ZOLTCalibrationParentMass>...</ZOLTCalibrationParentMass>
//     <ZOLTCalibrationConstants>
//       <SPCCalibrationConstants><SPCCalibrationConstant0>...</...> ... 4</...>
//       <OCPCalibrationConstants><OCPCalibrationConstant0>...</...> ... 4</...>
//     </ZOLTCalibrationConstants>
//   </ZOLTCalib>

#include <string>
#include <utility>
#include <vector>

namespace VEXA::SORV {

class CTagDocument;

class CXMLZOLTCalib {
public:
    CXMLZOLTCalib() = default;
    virtual ~CXMLZOLTCalib();

    // Reads the file; true when all four parts were read. Each load starts from nothing,
    // so a part missing in this file is not taken from an earlier one.
    bool LoadZOLTCalibFile(const std::string& path);

    // False while the value was not read (it is negative then).
    bool GetFullReflectorVoltage(double& voltage) const;
    bool GetCalibParentMass(double& mass) const;
    // False unless exactly five constants were read.
    bool GetSPCCalibConstants(std::vector<double>& constants) const;
    bool GetOCPCalibConstants(std::vector<double>& constants) const;

    void SetSPCCalibConstants(std::vector<double> constants) {
        m_SPCConstants = std::move(constants);
    }
    void SetOCPCalibConstants(std::vector<double> constants) {
        m_OCPConstants = std::move(constants);
    }

    // Writes the file LoadZOLTCalibFile reads, replacing one that exists: one element or
    // tag a line, CR LF line ends, no declaration, no indentation. Voltage and parent
    // mass as "%g" gives them (an unset one as -1), the constants with 15 decimals.
    // False, with no file written, unless both groups hold exactly five constants; false
    // when the file cannot be written.
    bool Save(const std::string& path) const;

private:
    // The number in the root's child of that name.
    static bool GetCalibConstants(double& value, CTagDocument& document, const std::string& name);
    // The numbers in the children of the group, one per name, in the names' order.
    static bool GetCalibConstants(std::vector<double>& values, CTagDocument& document,
                                  const std::string& group, const std::vector<std::string>& names);

    double m_dFullReflectorVoltage = -1.0;
    double m_dCalibParentMass = -1.0;
    std::vector<double> m_SPCConstants;
    std::vector<double> m_OCPConstants;
};

} // namespace VEXA::SORV

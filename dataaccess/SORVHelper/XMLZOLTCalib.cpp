/*
 * Moves the reflector voltage, the parent mass and the two constant groups of a calibration
 * between member values and an XML tree. Loading first sets the members to unset, then looks up
 * each part on its own from the top of the document, so one missing part does not cost the others.
 * The getters decide from the members alone, a negative number or a group of the wrong size
 * meaning unset. Saving builds a fresh document, with the constants in the order the group lookup
 * depends on, and writes it only once the elements are in.
 */
#include "dataaccess/SORVHelper/XMLZOLTCalib.h"

#include <exception>

#include "dataaccess/SORVGeneric/ZOLTCalibConstants.h"
#include "dataaccess/SORVHelper/DataHelper.h"
#include "dataaccess/SORVXML/TagDocument.h"
#include "dataaccess/SORVXML/TextNumber.h"
#include "platform/crt/Format.h"

namespace VEXA::SORV {

namespace {

// The getters and the group reader share this count, so a name list of another length would make a
// group unreadable.
constexpr size_t kConstantsPerGroup = 5;

using ZCC = ZOLTCalibConstants;

// Reads the child found last, so a successful FindChildElem has to come right before.
bool ChildNumber(const CTagDocument& document, double& value) {
    return TextToDouble(document.GetChildData(), value);
}

} // namespace

CXMLZOLTCalib::~CXMLZOLTCalib() = default;

bool CXMLZOLTCalib::LoadZOLTCalibFile(const std::string& path) {
    m_dFullReflectorVoltage = -1.0;
    m_dCalibParentMass = -1.0;
    m_SPCConstants.clear();
    m_OCPConstants.clear();

    CTagDocument document;
    if (!document.Load(path))
        return false;
    // The four results are kept before they are joined: calls chained with && would stop at the
    // first failure and leave later parts unread.
    const bool voltage =
        GetCalibConstants(m_dFullReflectorVoltage, document, ZCC::s_sXMLTAG_UREFFULL);
    const bool mass =
        GetCalibConstants(m_dCalibParentMass, document, ZCC::s_sXMLTAG_ZOLTCALIBRATIONPARENTMASS);
    const bool spc =
        GetCalibConstants(m_SPCConstants, document, ZCC::s_sXMLTAG_SPCCALIBRATIONCONSTANTS,
                          ZCC::s_SPCCALIBRATIONCONSTANTS);
    const bool ocp =
        GetCalibConstants(m_OCPConstants, document, ZCC::s_sXMLTAG_OCPCALIBRATIONCONSTANTS,
                          ZCC::s_OCPCALIBRATIONCONSTANTS);
    return voltage && mass && spc && ocp;
}

bool CXMLZOLTCalib::GetFullReflectorVoltage(double& voltage) const {
    // An unset voltage that Save wrote as -1 stays unset here after a reload.
    if (m_dFullReflectorVoltage < 0.0)
        return false;
    voltage = m_dFullReflectorVoltage;
    return true;
}

bool CXMLZOLTCalib::GetCalibParentMass(double& mass) const {
    if (m_dCalibParentMass < 0.0)
        return false;
    mass = m_dCalibParentMass;
    return true;
}

bool CXMLZOLTCalib::GetSPCCalibConstants(std::vector<double>& constants) const {
    if (m_SPCConstants.size() != kConstantsPerGroup)
        return false;
    constants = m_SPCConstants;
    return true;
}

bool CXMLZOLTCalib::GetOCPCalibConstants(std::vector<double>& constants) const {
    if (m_OCPConstants.size() != kConstantsPerGroup)
        return false;
    constants = m_OCPConstants;
    return true;
}

bool CXMLZOLTCalib::Save(const std::string& path) const {
    CTagDocument document;
    document.SetDoc(nullptr);
    // Equal sizes also keep the loops below inside the name lists, which they index by constant.
    if (m_SPCConstants.size() != ZCC::s_SPCCALIBRATIONCONSTANTS.size() ||
        m_OCPConstants.size() != ZCC::s_OCPCALIBRATIONCONSTANTS.size())
        return false;
    // "%g" keeps six significant digits, so 1234.5678 is written as 1234.57.
    const std::string voltage = platform::crt::Format("%g", m_dFullReflectorVoltage);
    const std::string mass = platform::crt::Format("%g", m_dCalibParentMass);
    std::vector<std::string> spc;
    // Fifteen fixed decimals turn 0.5 into 0.500000000000000, and a constant below about 5e-16 in
    // size into zeros.
    for (double c : m_SPCConstants)
        spc.push_back(platform::crt::Format("%.15f", c));
    std::vector<std::string> ocp;
    CDataHelper::Convert(ocp, m_OCPConstants, 15);

    // Every step must succeed for the file to be the one the loader reads.
    bool built =
        document.AddElem(ZCC::s_sXMLTAG_ZOLTCALIB.c_str()) &&
        document.AddChildElem(ZCC::s_sXMLTAG_UREFFULL.c_str(), voltage.c_str()) &&
        document.AddChildElem(ZCC::s_sXMLTAG_ZOLTCALIBRATIONPARENTMASS.c_str(), mass.c_str()) &&
        document.AddChildElem(ZCC::s_sXMLTAG_ZOLTCALIBRATIONCONSTANTS.c_str()) &&
        document.IntoElem() &&
        document.AddChildElem(ZCC::s_sXMLTAG_SPCCALIBRATIONCONSTANTS.c_str()) &&
        document.IntoElem();
    for (size_t i = 0; built && i < spc.size(); ++i)
        built = document.AddChildElem(ZCC::s_SPCCALIBRATIONCONSTANTS[i].c_str(), spc[i].c_str());
    // The OCP group follows the SPC group at its level; there is no child to enter.
    built = built && document.AddElem(ZCC::s_sXMLTAG_OCPCALIBRATIONCONSTANTS.c_str());
    document.IntoElem();
    for (size_t i = 0; built && i < ocp.size(); ++i)
        built = document.AddChildElem(ZCC::s_OCPCALIBRATIONCONSTANTS[i].c_str(), ocp[i].c_str());
    return built && document.Save(path);
}

bool CXMLZOLTCalib::GetCalibConstants(double& value, CTagDocument& document,
                                      const std::string& name) {
    try {
        // Restarting at the top makes the result independent of which lookup ran before.
        document.ResetPos();
        if (!document.FindElem(ZCC::s_sXMLTAG_ZOLTCALIB.c_str()) ||
            !document.FindChildElem(name.c_str()))
            return false;
        // A failed read leaves value as it was, which after the reset in the load is -1.
        double read = 0.0;
        if (!ChildNumber(document, read))
            return false;
        value = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CXMLZOLTCalib::GetCalibConstants(std::vector<double>& values, CTagDocument& document,
                                      const std::string& group,
                                      const std::vector<std::string>& names) {
    try {
        document.ResetPos();
        if (!document.FindElem(ZCC::s_sXMLTAG_ZOLTCALIB.c_str()) ||
            !document.FindChildElem(ZCC::s_sXMLTAG_ZOLTCALIBRATIONCONSTANTS.c_str()) ||
            !document.IntoElem() || !document.FindChildElem(group.c_str()) || !document.IntoElem())
            return false;
        values.clear();
        // Each constant is looked for after the one before it: the names must come in
        // their order.
        for (const std::string& name : names) {
            // With the third constant missing or not a number, the loop ends with two values; they
            // stay in the member, but the count makes this call and the getter answer false.
            double value = 0.0;
            if (!document.FindChildElem(name.c_str()) || !ChildNumber(document, value))
                break;
            values.push_back(value);
        }
        return values.size() == kConstantsPerGroup;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace VEXA::SORV

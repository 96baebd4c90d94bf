// Calibration values from the parameters of a spectrum's parameter files.

#include <vector>

#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/QUORHelper.h"
#include "dataaccess/SORVYomba/YombaDataHelper.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "toolbox/calibration/CalibrationConstants.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaUtil";
using Y = YombaConstants;
using Map = CYombaUtil::ParameterMap;

// A missing key stops before the conversion, so value keeps what the caller put there; callers
// preset their locals for that reason.
template <class T> bool Find(T& value, const std::string& key, const Map& map) {
    auto it = map.find(key);
    return it != map.end() && CYombaDataHelper::ConvertTo(value, it->second);
}

bool FindList(std::vector<double>& values, const std::string& key, const Map& map) {
    auto it = map.find(key);
    return it != map.end() && CYombaDataHelper::ConvertToVector(values, it->second);
}

// The point count of the spectrum: processed spectra (type 4) count "SI", raw ones "TD".
int PointCount(const Map& map, int spectrumType) {
    // Any type other than eST_PROCESSED counts as raw.
    const std::string& key = spectrumType == eST_PROCESSED ? Y::s_sNoPtProc : Y::s_sNoPtAcqu;
    int points = 0;
    // A missing point count throws, unlike the other missing parameters, which make the
    // calibration methods return false. GetLinearCalib and GetICRCalib let the exception through.
    if (!Find(points, key, map))
        throw CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__, key);
    return points;
}

// An order read from a file: above 0 and small enough to size a coefficient list.
bool UsableOrder(int order) {
    return order > 0 && order <= CYombaUtil::kMaxCoefficientOrder;
}

} // namespace

bool CYombaUtil::GetTOFCalib(double& delay, double& timeBase, double& c0, double& c1, double& c2,
                             const ParameterMap& map, int /*spectrumType*/) {
    bool ok = CYombaDataHelper::FindAndExtract(delay, Y::s_sCalibDelay, map);
    // The lookup stands before "&& ok" so that it runs even after an earlier one failed. Written
    // the other way round, the first missing parameter would leave the later outputs unread. The
    // methods below use the same form.
    ok = CYombaDataHelper::FindAndExtract(timeBase, Y::s_sCalibTimeBase, map) && ok;
    // The pairing does not follow the numbers: c0 comes from ML2, c1 from ML1 and c2 from ML3.
    // GetICRCalib pairs them differently, with c0 from ML3, c1 from ML2 and c2 from ML1.
    ok = CYombaDataHelper::FindAndExtract(c0, Y::s_sCalibML2, map) && ok;
    ok = CYombaDataHelper::FindAndExtract(c1, Y::s_sCalibML1, map) && ok;
    ok = CYombaDataHelper::FindAndExtract(c2, Y::s_sCalibML3, map) && ok;
    return ok;
}

bool CYombaUtil::GetLinearCalib(double& offset, double& slope, const ParameterMap& map,
                                int spectrumType) {
    const int points = PointCount(map, spectrumType);
    // A missing limit counts as 0, so offset and slope are set even when the result is false.
    double first = 0.0, last = 0.0;
    bool ok = Find(first, Y::s_sCalibML1, map);
    ok = Find(last, Y::s_sCalibML2, map) && ok;
    offset = first;
    // One point (or none) has no step between points.
    slope = points > 1 ? (last - first) / (points - 1) : 0.0;
    return ok;
}

bool CYombaUtil::GetICRCalib(int& points, int& calibMethod, int& mode, bool& otherRoot,
                             double& rawStart, double& rawSpan, double& c0, double& c1, double& c2,
                             const ParameterMap& map, int spectrumType) {
    points = PointCount(map, spectrumType);
    // An optional parameter: without a usable value the flag is true, and the result of the method
    // is not affected.
    if (!Find(otherRoot, Y::s_sTilt, map))
        otherRoot = true;
    // s_sDM is looked up only when s_sMode gives no value; one of the two is enough.
    bool ok = Find(mode, Y::s_sMode, map) || Find(mode, Y::s_sDM, map);
    ok = Find(calibMethod, Y::s_sCalMethod, map) && ok;
    ok = Find(rawStart, Y::s_sFreqLow, map) && ok;
    ok = Find(rawSpan, Y::s_sFreqWidth, map) && ok;
    ok = Find(c0, Y::s_sCalibML3, map) && ok;
    ok = Find(c1, Y::s_sCalibML2, map) && ok;
    ok = Find(c2, Y::s_sCalibML1, map) && ok;
    return ok;
}

bool CYombaUtil::GetZOLTCalib(boost::shared_ptr<QUOR::CCalibrationConstants>& constants,
                              double referenceVoltage, double segmentVoltage, double parentMass,
                              int first, int last, const ParameterMap& map) {
    std::vector<double> spc, ocp;
    int spcOrder = 0, ocpOrder = 0;
    double calibParent = 0.0;
    bool ok = FindList(spc, Y::s_sPSDSPC, map);
    ok = FindList(ocp, Y::s_sPSDOCP, map) && ok;
    ok = Find(spcOrder, Y::s_sSPCOrd, map) && ok;
    ok = Find(ocpOrder, Y::s_sOCPOrd, map) && ok;
    ok = Find(calibParent, Y::s_sCalParent, map) && ok;
    // The orders must pass before the resize below, because a negative one cast to size_t could
    // ask for a huge list. On false, constants has not been touched.
    if (!ok || !UsableOrder(spcOrder) || !UsableOrder(ocpOrder))
        return false;
    // An order n needs n + 1 coefficients, whatever the file lists. With order 3, a list of 2 gets
    // two zeros appended and a list of 6 loses its last two.
    spc.resize(static_cast<size_t>(spcOrder) + 1, 0.0);
    ocp.resize(static_cast<size_t>(ocpOrder) + 1, 0.0);
    return CQUORHelper::InitPSDCalibConst(constants, spc, ocp, referenceVoltage, segmentVoltage,
                                          parentMass, calibParent, first, last);
}

bool CYombaUtil::GetWQHData(boost::shared_ptr<QUOR::CWQHData>& data, const ParameterMap& map) {
    std::vector<double> coefficients;
    int order = 0;
    double c2 = 0.0, c0 = 0.0, low = 0.0, high = 0.0;
    bool use = false;
    bool ok = FindList(coefficients, Y::s_sWqhCoeff, map);
    ok = Find(order, Y::s_sWqhOrder, map) && ok;
    ok = Find(c2, Y::s_sWqhGlobalC2, map) && ok;
    ok = Find(c0, Y::s_sWqhGlobalC0, map) && ok;
    ok = Find(low, Y::s_sWqhMinMass, map) && ok;
    ok = Find(high, Y::s_sWqhMaxMass, map) && ok;
    // The flag must be present, but its value does not decide the result: with false the data is
    // still delivered, carrying the flag.
    ok = Find(use, Y::s_sWqhUse, map) && ok;
    if (!ok || !UsableOrder(order))
        return false;
    coefficients.resize(static_cast<size_t>(order) + 1, 0.0);
    // The caller's pointer is replaced only here, after all checks, so a failed call keeps the
    // data it had.
    data.reset(new QUOR::CWQHData(coefficients, c2, c0, low, high, use));
    return true;
}

// Control never returns to the caller. The name is not part of the exception.
void CYombaUtil::ThrowStoreFailed(const std::string& /*name*/) {
    throw CFileWriteException(eFAULT_WRITE_SPECTRUM, kSource, __LINE__, std::string(), false,
                              ErrorConstants::s_sFileWrite_Default);
}

} // namespace VEXA::SORV::YOMBA

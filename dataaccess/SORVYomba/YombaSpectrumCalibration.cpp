// The calibrator of an acquisition-folder spectrum: the calibrator kept as text in
// "QUORCal" wins; otherwise constants are built from the individual parameters of the
// spectrum's collection kind. Nothing is cached: every request builds anew.
#include "dataaccess/SORVYomba/YombaSpectrum.h"

#include <sstream>

#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/QUORHelper.h"
#include "dataaccess/SORVYomba/YombaDataHelper.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaSpecImpl";
using Y = YombaConstants;
using ConstantsPtr = boost::shared_ptr<QUOR::CCalibrationConstants>;

// False stands both for a missing key and for a text that does not convert, so callers cannot tell
// the two apart. With a missing key, value is left as it was.
template <class T>
bool Lookup(T& value, const std::string& key, const CYombaSpectrum::ParameterMap& map) {
    auto found = map.find(key);
    return found != map.end() && CYombaDataHelper::ConvertTo(value, found->second);
}

} // namespace

// Turns the exceptions of BuildCalibrator into a logged error and a return code. On failure out is
// null, never a calibrator from an earlier call.
CRetCode CYombaSpectrum::GetCalibrator(boost::shared_ptr<QUOR::CCalibrator>& out) const {
    CSORVErrorHandler::ClearReturnCode();
    try {
        out = BuildCalibrator();
    } catch (const CSORVBaseException& fault) {
        out.reset();
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        out.reset();
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return CSORVErrorHandler::GetReturnCode();
}

// Tries the stored text first and builds from single parameters when there is none. It raises on
// failure instead of logging, so that GetCalibrator and GetXValues can each clear their own output
// before the fault is recorded.
boost::shared_ptr<QUOR::CCalibrator> CYombaSpectrum::BuildCalibrator() const {
    boost::shared_ptr<QUOR::CCalibrator> calibrator = GetCalibratorFromString();
    if (!calibrator) {
        ConstantsPtr constants;
        // The helper also reads this member: 4 makes it return 4 again, so a linearized spectrum
        // stays linearized over repeated builds. A calibrator read from text skips this step and
        // leaves the id alone.
        m_nCalibratorID = GetCalibConstantsHelper(constants);
        if (!constants)
            throw CCalibrationException(eFAULT_CALIB_WRONG_CLASS, kSource, __LINE__,
                                        "CCalibConstPtr");
        // Not covered by the null test above: a vrek spectrum whose fragment constants cannot be
        // made comes back with id 5 while constants still holds its plain TOF constants.
        if (m_nCalibratorID == 5)
            throw CSORVBaseException(eFAULT_CALIB_NULL_POINTER, kSource, __LINE__,
                                     "unknown calibrator ID");
        calibrator = m_pCalibrationFactory->GetCalibrator(constants, m_nCalibratorID);
        // These data are optional; when they cannot be had, the calibrator goes on without them
        // and nothing is reported.
        boost::shared_ptr<QUOR::CWQHData> data;
        if (calibrator && CYombaUtil::GetWQHData(data, m_Parameters) && data)
            calibrator->SetWQHData(*data);
    }
    if (!calibrator)
        throw CCalibrationException(eFAULT_CALIB_WRONG_CLASS, kSource, __LINE__, "CCalibratorPtr");
    // Applies to both sources, so a stored text that belongs to another kind of spectrum is
    // refused just like mismatched constants.
    if (!CQUORHelper::CheckCalibratorType(calibrator->GetStrategyID(), m_eCollection))
        throw CCalibrationException(eFAULT_CALIB_INCONSISTENT, kSource, __LINE__,
                                    "calibrator strategy is: " +
                                        std::to_string(calibrator->GetStrategyID()));
    return calibrator;
}

boost::shared_ptr<QUOR::CCalibrator> CYombaSpectrum::GetCalibratorFromString() const {
    std::string text;
    // A missing or empty text answers null, which sends BuildCalibrator on to the single
    // parameters. A damaged text raises below and so does not fall back to them.
    if (!Lookup(text, Y::s_sQUORCal, m_Parameters) || text.empty())
        return {};
    // Starts with 5, the id for no strategy, so that a text which sets none can be told by the
    // check after reading.
    auto calibrator = boost::make_shared<QUOR::CCalibrator>(5);
    std::istringstream in(text);
    in >> *calibrator;
    // A damaged text must not pass for a calibrator: one with no strategy would be
    // accepted for spectra of an unknown kind and answer every axis request wrongly.
    if (in.fail() || calibrator->GetStrategyID() == 5)
        throw CCalibrationException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__,
                                    "calibrator text in " + Y::s_sQUORCal + " does not read");
    return calibrator;
}

// Picks the constants by collection kind and answers the matching strategy id: 1 for TOF, 3 for
// ICR, 4 for linear, 6 for segment and 7 for vrek. Missing basic constants raise; out may already
// be set when the answer is 5, so the id has to be checked as well as the pointer.
int CYombaSpectrum::GetCalibConstantsHelper(ConstantsPtr& out) const {
    int id = 5;
    double delay = 0, timeBase = 0, c0 = 0, c1 = 0, c2 = 0;
    // Shared by the three kinds that rest on TOF constants; the fault and text are passed in
    // because segment spectra report a different fault from the other two.
    auto tof = [&](eFAULT_ID fault, const char* text) {
        if (!CYombaUtil::GetTOFCalib(delay, timeBase, c0, c1, c2, m_Parameters, m_eSpectrumType))
            throw CCalibrationException(fault, kSource, __LINE__, text);
        return m_pCalibrationFactory->GetTOFCalibConstants(delay, timeBase, c0, c1, c2);
    };
    auto linear = [&]() {
        double offset = 0, slope = 0;
        if (!CYombaUtil::GetLinearCalib(offset, slope, m_Parameters, m_eSpectrumType))
            throw CCalibrationException(eFAULT_CALIB_ZOLT_PASTED_NOT_FOUND, kSource, __LINE__,
                                        "calibration constants not found: TOF zolt pasted");
        out = m_pCalibrationFactory->GetZoltPasteCalibConstants(offset, slope);
        return 4;
    };
    // Has to come before the switch, because the type file can mark a folder as linear whatever
    // its collection kind is.
    if (m_nCalibratorID == 4)
        return linear();
    switch (m_eCollection) {
    case eSC_TOF:
        out = tof(eFAULT_CALIB_TOF_NOT_FOUND,
                  "calibration constants not found: TOF linear/reflector");
        return 1;
    case eSC_ZOLT_SEGMENT: {
        // The plain TOF constants are the base for the fragment constants and also the fallback,
        // with id 1, when those cannot be made.
        out = tof(eFAULT_CALIB_ZOLT_NOT_FOUND, "calibration constants not found: TOF zolt");
        id = 1;
        double reference = 0, segment = 0, parent = 0;
        int points = 0;
        bool made = false;
        if (GetZOLTParameters(reference, segment, parent, points)) {
            // The attempts work through a second pointer, so out still points to the TOF constants
            // if none of them succeeds.
            ConstantsPtr fragment = out;
            // A file named by the caller is the one source tried, with no fallback to the
            // parameters. Without it the order is the single parameters, then the file named in
            // the parameter table, then initial constants from the voltages and the parent mass;
            // the first that succeeds ends the search.
            if (!m_sFragmentCalibrationFile.empty()) {
                const std::string file = m_sFragmentCalibrationFile;
                // Cleared before the file is used, so the name serves one build even if reading it
                // fails.
                m_sFragmentCalibrationFile.clear();
                made = CQUORHelper::GetZOLTCalib(fragment, file, reference, segment, parent, 0,
                                                 points);
            } else {
                made = CYombaUtil::GetZOLTCalib(fragment, reference, segment, parent, 0, points,
                                                m_Parameters);
                std::string file;
                if (!made && Lookup(file, Y::s_sZOLTCal, m_Parameters))
                    made = CQUORHelper::GetZOLTCalib(fragment, file, reference, segment, parent, 0,
                                                     points);
                if (!made)
                    made = CQUORHelper::InitPSDCalibConst(fragment, reference, segment, parent, 0,
                                                          points);
            }
            if (made) {
                out = fragment;
                return 6;
            }
        }
        // Not being able to make fragment constants is a warning here, not a fault: the caller
        // gets the TOF constants, which still have to pass BuildCalibrator's check against the
        // collection kind.
        CSORVLog::Record(CSORVBaseException(eFAULT_ZOLT_CALIBRATION, kSource, __LINE__,
                                            "no zolt calibration possible"),
                         eLOG_WARNING);
        return id;
    }
    case eSC_PSD:
        return linear();
    case eSC_VREK: {
        out = tof(eFAULT_CALIB_TOF_NOT_FOUND,
                  "calibration constants not found: TOF linear/reflector");
        double parent = 0, correction = 0, calibrationParent = 0, low = 0, high = 0;
        std::vector<double> coefficients;
        int points = 0;
        if (!GetVrekParameters(parent, correction, coefficients, calibrationParent, low, high,
                               points))
            throw CCalibrationException(eFAULT_CALIB_VREK_NOT_FOUND, kSource, __LINE__,
                                        "calibration constants not found: TOF vrek");
        ConstantsPtr vrek = out;
        if (CQUORHelper::GetVrekCalib(vrek, parent, correction, coefficients, calibrationParent,
                                      low, high, 0, points)) {
            out = vrek;
            return 7;
        }
        // Leaves the TOF constants in out but answers 5, which BuildCalibrator turns into an
        // exception.
        return 5;
    }
    case eSC_ICR: {
        int points = 0, method = 0, mode = 0;
        bool otherRoot = false;
        double rawStart = 0, rawSpan = 0;
        if (!CYombaUtil::GetICRCalib(points, method, mode, otherRoot, rawStart, rawSpan, c0, c1, c2,
                                     m_Parameters, m_eSpectrumType))
            throw CCalibrationException(eFAULT_CALIB_ICR_NOT_FOUND, kSource, __LINE__,
                                        "calibration constants not found: ICR");
        out = m_pCalibrationFactory->GetICRCalibConstants(points, method, mode, otherRoot, rawStart,
                                                          rawSpan, c0, c1, c2);
        return 3;
    }
    default:
        throw CSORVBaseException(eFAULT_UNKNOWN_SPECTRUM_KIND, kSource, __LINE__,
                                 "unknown spectrum type");
    }
}

bool CYombaSpectrum::GetZOLTParameters(double& referenceVoltage, double& segmentVoltage,
                                       double& parentMass, int& points) const {
    // A missing point count raises here, while a missing voltage or parent mass just gives false
    // and leads to the caller's warning.
    points = GetNumberOfSpecDataPoints();
    bool ok = Lookup(referenceVoltage, Y::s_sUReflectorFull, m_Parameters);
    // Lookup stands before "&& ok" so that each value is filled even when an earlier one is
    // missing.
    ok = Lookup(segmentVoltage, Y::s_sSegmentReflectorVoltage, m_Parameters) && ok;
    ok = Lookup(parentMass, Y::s_sParentMass, m_Parameters) && ok;
    return ok;
}

bool CYombaSpectrum::GetVrekParameters(double& parentMass, double& timeCorrection,
                                       std::vector<double>& coefficients, double& calibrationParent,
                                       double& lowerBound, double& upperBound, int& points) const {
    points = GetNumberOfSpecDataPoints();
    int order = 0;
    auto list = m_Parameters.find(Y::s_sVrekCal);
    // Stops at the first value that is missing or does not convert, so on false the outputs may be
    // partly filled. The test against the end of the map has to come before the list is read
    // through the iterator.
    if (!Lookup(parentMass, Y::s_sParentMass, m_Parameters) ||
        !Lookup(timeCorrection, Y::s_sTVrekCorr, m_Parameters) || list == m_Parameters.end() ||
        !CYombaDataHelper::ConvertToVector(coefficients, list->second) ||
        !Lookup(order, Y::s_sVrekOrder, m_Parameters) ||
        !Lookup(calibrationParent, Y::s_sCalParent, m_Parameters) ||
        !Lookup(lowerBound, Y::s_sVrekBoundLo, m_Parameters) ||
        !Lookup(upperBound, Y::s_sVrekBoundHi, m_Parameters))
        return false;
    // An order read from the file must not size a list beyond any real calibration.
    if (order < 0 || order > CYombaUtil::kMaxCoefficientOrder)
        return false;
    // An order of n needs n + 1 coefficients: with order 3 a list of two is padded with two zeros,
    // and a list of six is cut to four.
    coefficients.resize(static_cast<size_t>(order) + 1, 0.0);
    return true;
}

int CYombaSpectrum::GetICRLength() const {
    ConstantsPtr constants;
    GetCalibConstantsHelper(constants);
    // The returned id is not needed, as the cast itself tells whether ICR constants were built;
    // any other kind, or none, gives null and raises.
    auto* icr = dynamic_cast<QUOR::CICRCalibrationConstants*>(constants.get());
    if (!icr)
        throw CCalibrationException(eFAULT_CALIB_NULL_POINTER, kSource, __LINE__,
                                    "expected ICR calibration constants");
    if (icr->m_numPoints < 1)
        throw CCalibrationException(eFAULT_CALIB_INCONSISTENT, kSource, __LINE__,
                                    "ICR calibration without points");
    // Without a start offset in use the last index is the last point: 1001 points give 1000.
    if (icr->m_rawFromZero != 1)
        return icr->m_numPoints - 1;
    // A zero span would divide by zero and a start outside the span would give a
    // length beyond the points or below zero.
    if (icr->m_rawSpan == 0.0 || !(icr->m_rawStart >= 0.0 && icr->m_rawStart <= icr->m_rawSpan))
        throw CCalibrationException(eFAULT_CALIB_INCONSISTENT, kSource, __LINE__,
                                    "ICR calibration with an invalid raw span");
    // With 1001 points, a span of 2000 and a start of 500 this is 1500 / 2000 * 1000 = 750. A
    // start of 0 gives 1000 and a start equal to the span gives 0; fractions are cut off. The
    // negated range test above also refuses a NaN, which must not reach the conversion to int.
    return static_cast<int>((icr->m_rawSpan - icr->m_rawStart) / icr->m_rawSpan *
                            (icr->m_numPoints - 1));
}

} // namespace VEXA::SORV::YOMBA

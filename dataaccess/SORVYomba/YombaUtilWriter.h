/*
 * Turns calibrator contents and loosely typed values into numbered or text entries by calling the
 * writer's StoreParD and StoreParA, where a result of 0 counts as stored. The four calibrator
 * functions first take a copy of the constants and cast it to the kind they handle; a mismatch
 * ends the call before anything is written. After that comes the calibrator's text form, then the
 * single parameters derived from the constants. Nothing is rolled back, so a failure can leave a
 * partly filled table. The calibrator functions report failure as false, InsertString returns the
 * writer's own code, and ConvertToYMParameter throws.
 */
#pragma once
// The storing functions of CYombaUtil: values go into a raw-data writer's parameter
// table, domain 1. Included by YombaUtil.h; not a header of its own.

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/CalibrationText.h"
#include "toolbox/calibration/Calibrator.h"

#include <memory>

namespace VEXA::SORV::YOMBA {

// The names cross over: c0 goes under ML2 and c1 under ML1, the same pairing GetTOFCalib reads
// back. Swapping them would exchange the two coefficients on the next read.
template <class TWriter>
bool CYombaUtil::SetTOFConstants(TWriter& writer, const QUOR::CTOFCalibrationConstants& tof) {
    bool ok = true;
    // The store call stands left of "&& ok" on purpose: with the operands reversed, one failure
    // would skip the remaining stores.
    ok = writer.StoreParD(1, 0, YombaConstants::s_sCalibDelay, tof.m_delay) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sCalibTimeBase, tof.m_timebase) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sCalibML2, tof.c0) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sCalibML1, tof.c1) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sCalibML3, tof.c2) == 0 && ok;
    return ok;
}

template <class TWriter>
bool CYombaUtil::SetWQHParameters(TWriter& writer, const QUOR::CWQHData& data) {
    // The order written is the one the coefficients have: the calibrator may hold more
    // coefficients than its stored order says, and the reader cuts the list to the order.
    const size_t count = data.vCoeff.size();
    // Three coefficients give order 2. The test for an empty list keeps the unsigned count - 1
    // from wrapping to a huge number.
    const double order = count > 0 ? static_cast<double>(count - 1) : 0.0;
    bool ok = writer.StoreParD(1, 0, YombaConstants::s_sWqhOrder, order) == 0;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sWqhUse, data.bUse ? 1.0 : 0.0) == 0 && ok;
    // The coefficients share one name and differ by index. The first failure ends this loop, but
    // the constants and mass bounds after it are still attempted.
    for (size_t i = 0; i < count; ++i) {
        if (writer.StoreParD(1, static_cast<int>(i), YombaConstants::s_sWqhCoeff, data.vCoeff[i]) !=
            0) {
            ok = false;
            break;
        }
    }
    ok = writer.StoreParD(1, 0, YombaConstants::s_sWqhGlobalC2, data.c2) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sWqhGlobalC0, data.c0) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sWqhMinMass, data.minMass) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sWqhMaxMass, data.maxMass) == 0 && ok;
    return ok;
}

template <class TWriter>
bool CYombaUtil::PersistCalibrator(TWriter& writer, const QUOR::CCalibrator* calibrator) {
    if (!calibrator)
        return false;
    std::ostringstream text;
    text << *calibrator;
    return writer.StoreParA(1, 0, YombaConstants::s_sQUORCal, text.str()) == 0;
}

namespace detail {
// A copy of the calibrator's constants (owned here), or null.
inline std::unique_ptr<QUOR::CCalibrationConstants>
ConstantsOf(const QUOR::CCalibrator* calibrator) {
    // A null calibrator gives an empty pointer, on which the callers' dynamic_cast also yields
    // null, so their single test covers both a missing calibrator and constants of another kind.
    return std::unique_ptr<QUOR::CCalibrationConstants>(calibrator ? calibrator->GetCalibConstants()
                                                                   : nullptr);
}

// Stores a list under one name plus its order under another. The order comes from the list's size,
// not from what was stored: if the second of four values fails, index 0 is in the table, order 3
// is still written and the result is false.
template <class TWriter>
bool StoreVector(TWriter& writer, const std::string& name, const std::vector<double>& values,
                 const std::string& orderName) {
    bool ok = true;
    for (size_t i = 0; i < values.size() && ok; ++i)
        ok = writer.StoreParD(1, static_cast<int>(i), name, values[i]) == 0;
    const double order = values.empty() ? 0.0 : static_cast<double>(values.size() - 1);
    return writer.StoreParD(1, 0, orderName, order) == 0 && ok;
}
} // namespace detail

template <class TWriter>
bool CYombaUtil::SetTOFCalib(TWriter& writer, const QUOR::CCalibrator* calibrator) {
    auto constants = detail::ConstantsOf(calibrator);
    auto* tof = dynamic_cast<QUOR::CTOFCalibrationConstants*>(constants.get());
    if (!tof)
        return false;
    // The text goes first, and if it fails the TOF constants are not attempted. The calibrator
    // cannot be null here, because the cast above succeeded.
    bool ok = PersistCalibrator(writer, calibrator) && SetTOFConstants(writer, *tof);
    if (ok && calibrator->WQH_IsSet()) {
        // The returned object is owned and deleted here. A null one adds nothing and leaves the
        // result true.
        std::unique_ptr<QUOR::CWQHData> data(calibrator->GetWQHData());
        if (data)
            ok = SetWQHParameters(writer, *data);
    }
    return ok;
}

template <class TWriter>
bool CYombaUtil::SetZOLTCalib(TWriter& writer, const QUOR::CCalibrator* calibrator) {
    auto constants = detail::ConstantsOf(calibrator);
    auto* psd = dynamic_cast<QUOR::CPSDCalibrationConstants*>(constants.get());
    if (!psd)
        return false;
    bool ok = PersistCalibrator(writer, calibrator) && SetTOFConstants(writer, psd->m_tofConstants);
    // In other modes the text and the embedded TOF constants are the whole output, and the result
    // is still true.
    if (ok && psd->Get_PSDMode() == QUOR::CPSDCalibrationConstants::PSD_MODE_SPCOCP) {
        ok = detail::StoreVector(writer, YombaConstants::s_sPSDSPC, psd->m_spcCoefficients,
                                 YombaConstants::s_sSPCOrd);
        ok = detail::StoreVector(writer, YombaConstants::s_sPSDOCP, psd->m_ocpCoefficients,
                                 YombaConstants::s_sOCPOrd) &&
             ok;
        ok = writer.StoreParD(1, 0, YombaConstants::s_sParentMass, psd->m_mParent) == 0 && ok;
        ok = writer.StoreParD(1, 0, YombaConstants::s_sCalParent, psd->m_mCalParent) == 0 && ok;
    }
    return ok;
}

template <class TWriter>
bool CYombaUtil::SetVrekCalib(TWriter& writer, const QUOR::CCalibrator* calibrator) {
    auto constants = detail::ConstantsOf(calibrator);
    auto* vrek = dynamic_cast<QUOR::CVREKCalibrationConstants*>(constants.get());
    if (!vrek)
        return false;
    QUOR::CTOFCalibrationConstants tof;
    std::vector<double> coefficients;
    double calParent = 0, lo = 0, hi = 0, timeCorr = 0;
    vrek->Get_CalibData(tof, coefficients, calParent, lo, hi);
    vrek->Get_TimeCorr(timeCorr);
    // A failure here returns at once, so the coefficients, bounds and time correction below are
    // not written without their base constants.
    if (!PersistCalibrator(writer, calibrator) || !SetTOFConstants(writer, tof))
        return false;
    bool ok = detail::StoreVector(writer, YombaConstants::s_sVrekCal, coefficients,
                                  YombaConstants::s_sVrekOrder);
    ok = writer.StoreParD(1, 0, YombaConstants::s_sCalParent, calParent) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sVrekBoundLo, lo) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sVrekBoundHi, hi) == 0 && ok;
    ok = writer.StoreParD(1, 0, YombaConstants::s_sTVrekCorr, timeCorr) == 0 && ok;
    return ok;
}

template <class TWriter>
bool CYombaUtil::SetLinearCalib(TWriter& writer, const QUOR::CCalibrator* calibrator, int points) {
    auto constants = detail::ConstantsOf(calibrator);
    auto* linear = dynamic_cast<QUOR::CLinearCalibrationConstants*>(constants.get());
    if (!linear)
        return false;
    bool ok = PersistCalibrator(writer, calibrator);
    // With 0 points just the text is stored and no warning is logged. With -1 the warning is
    // logged, but the result still depends on the text alone.
    if (points > 0 && ok) {
        ok = writer.StoreParD(1, 0, YombaConstants::s_sCalibML1, linear->c0) == 0;
        // Last point's mass, from which GetLinearCalib recovers the slope: 101 points, c0 = 200
        // and c1 = 0.5 give 100 * 0.5 + 200 = 250, and (250 - 200) / 100 is 0.5 again. A single
        // point makes ML2 equal to ML1.
        ok = writer.StoreParD(1, 0, YombaConstants::s_sCalibML2,
                              (points - 1) * linear->c1 + linear->c0) == 0 &&
             ok;
    } else if (points == -1) {
        // The exception object is built just to be logged; it is not thrown.
        CSORVLog::Record(CSORVIntegrityException(eFAULT_CALIB_INCONSISTENT,
                                                 "SORV/SORVYomba/YombaUtil", 0,
                                                 " number of data points not defined"),
                         eLOG_WARNING);
    }
    return ok;
}

template <class TWriter>
int CYombaUtil::InsertString(TWriter& writer, const std::string& name, const std::string& value) {
    std::istringstream in(value);
    std::string word;
    in >> word;
    if (!IsArrayHeader(word)) {
        // Only the list header makes a list: a text such as "<..\methods\x>" is one value.
        std::string text = value;
        CStringHelper::trim(text);
        CStringHelper::substr_in_delims(text, '<', '>');
        // The second trim removes blanks that stood inside the brackets.
        CStringHelper::trim(text);
        return writer.StoreParA(1, 0, name, text);
    }
    int index = 0;
    // The header's upper bound is not consulted; the words that follow decide the length. "(0..2)
    // 5 7 9" stores "5", "7" and "9" at indexes 0 to 2, and a header with nothing behind it stores
    // nothing and returns 0.
    while (in >> word) {
        int result = writer.StoreParA(1, index++, name, word);
        if (result != 0)
            return result;
    }
    return 0;
}

// Elements before a failed one stay stored when the exception leaves. An empty list makes no store
// call.
template <class TWriter, class T>
void CYombaUtil::ConvertToVecAndInsert(TWriter& writer, const std::string& name,
                                       const std::vector<T>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        int result;
        // The choice has to be made at compile time, since a string or an enumeration pair has no
        // cast to double and the last branch would not compile for them.
        if constexpr (std::is_same_v<T, std::string>)
            result = writer.StoreParA(1, static_cast<int>(i), name, values[i]);
        else if constexpr (std::is_same_v<T, EnumValue>)
            result = writer.StoreParD(1, static_cast<int>(i), name,
                                      static_cast<double>(values[i].first));
        else
            result = writer.StoreParD(1, static_cast<int>(i), name, static_cast<double>(values[i]));
        if (result != 0)
            ThrowStoreFailed(name);
    }
}

// Branches match the held type exactly, without conversions between types: a value held as long,
// for instance, reaches the final throw. Each branch fetches into a local of the same type before
// storing, so a value that is not set throws before the writer is touched.
template <class TWriter>
void CYombaUtil::ConvertToYMParameter(TWriter& writer, const std::string& name, const CAny& value) {
    const std::type_info& type = value.GetType();
    auto notSet = [&name]() {
        throw CSORVBaseException(eFAULT_NOT_CONVERTIBLE, "SORV/SORVYomba/YombaUtil", __LINE__,
                                 name);
    };
    // int, uint32_t and float all fit a double exactly, so widening them loses nothing.
    auto number = [&](double v) {
        if (writer.StoreParD(1, 0, name, v) != 0)
            ThrowStoreFailed(name);
    };
    auto take = [&](auto& held) {
        if (!value.GetValue(held))
            notSet();
    };
    if (type == typeid(bool)) {
        bool v = false;
        take(v);
        number(v ? 1.0 : 0.0);
    } else if (type == typeid(int)) {
        int v = 0;
        take(v);
        number(v);
    } else if (type == typeid(uint32_t)) {
        uint32_t v = 0;
        take(v);
        number(v);
    } else if (type == typeid(float)) {
        float v = 0;
        take(v);
        number(v);
    } else if (type == typeid(double)) {
        double v = 0;
        take(v);
        number(v);
    } else if (type == typeid(EnumValue)) {
        EnumValue v;
        take(v);
        // Just the enumeration's number is stored; the other half of the pair is dropped.
        number(v.first);
    } else if (type == typeid(std::string)) {
        std::string v;
        take(v);
        if (writer.StoreParA(1, 0, name, v) != 0)
            ThrowStoreFailed(name);
    } else if (type == typeid(std::vector<int>)) {
        std::vector<int> v;
        take(v);
        ConvertToVecAndInsert(writer, name, v);
    } else if (type == typeid(std::vector<float>)) {
        std::vector<float> v;
        take(v);
        ConvertToVecAndInsert(writer, name, v);
    } else if (type == typeid(std::vector<double>)) {
        std::vector<double> v;
        take(v);
        ConvertToVecAndInsert(writer, name, v);
    } else if (type == typeid(std::vector<std::string>)) {
        std::vector<std::string> v;
        take(v);
        ConvertToVecAndInsert(writer, name, v);
    } else if (type == typeid(std::vector<EnumValue>)) {
        std::vector<EnumValue> v;
        take(v);
        ConvertToVecAndInsert(writer, name, v);
    } else {
        throw CSORVBaseException(eFAULT_UNKNOWN_PARAMETER_TYPE, "SORV/SORVYomba/YombaUtil",
                                 __LINE__, "constructor: could not determine type of parameter");
    }
}

} // namespace VEXA::SORV::YOMBA

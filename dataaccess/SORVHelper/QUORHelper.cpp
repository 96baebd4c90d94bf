/*
 * Builds and compares calibration constants. PSD constants are made from TOF constants plus
 * coefficients that are read from a calibration file, in text or XML form, and joined with them by
 * InitPSDCalibConst. The caller's pointer is input and output at once: the building methods need
 * TOF constants in it and replace it only when the new object is complete, so a false return or an
 * exception leaves it as it was. Resetting existing PSD constants first takes the TOF part out of
 * them and then goes the same way. The IsEqual overloads compare all doubles with one common
 * accuracy.
 */
#include "dataaccess/SORVHelper/QUORHelper.h"

#include <cmath>
#include <istream>
#include <locale>

#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVHelper/XMLZOLTCalib.h"
#include "foundation/KivGeneric/EqualP.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV {

namespace {

// Fixed source name and line numbers that the exceptions report as part of the fault; they do not
// follow the code when it moves.
const char* const kSource = "SORV/SORVHelper/QUORHelper";
constexpr int32_t kLineEmpty = 52;
constexpr int32_t kLineNoRecalibration = 75;
constexpr int32_t kLineNotPSD = 80;
constexpr int32_t kLineRecordCount = 171;

using QUOR::CCalibrationConstants;
using QUOR::CPSDCalibrationConstants;
using QUOR::CTOFCalibrationConstants;
using QUOR::CVREKCalibrationConstants;

// Within the tolerance of the fragment-calibration files.
bool Matches(double a, double b) {
    // Strictly below the tolerance: with 0.01, a voltage of 20.005 matches 20.0 and 20.02 does
    // not. NaN matches nothing.
    return std::fabs(a - b) < YombaConstants::s_fPSDThreshold;
}

// The TOF constants that new fragment constants are built on, or null.
const CTOFCalibrationConstants* CurrentTOF(const CQUORHelper::ConstantsPtr& constants) {
    // The cast gives null for an empty pointer as well as for another class, so callers need just
    // one test.
    return dynamic_cast<const CTOFCalibrationConstants*>(constants.get());
}

} // namespace

// Leaves an empty pointer and constants of other classes alone without an error; only PSD
// constants go on to the strict version, which throws.
void CQUORHelper::ResetCalibConstants(ConstantsPtr& constants, const std::string& calibFile) {
    if (constants && constants->GetClassID() == CCalibrationConstants::PSD)
        ResetPSDCalibConstants(constants, calibFile);
}

// Recalibrates PSD constants from a file while keeping their voltages, parent mass and range.
// Whatever stops this is reported as an exception, and constants changes only in the last step.
void CQUORHelper::ResetPSDCalibConstants(ConstantsPtr& constants, const std::string& calibFile) {
    if (!constants)
        throw CCalibrationException(eFAULT_CALIB_WRONG_CLASS, kSource, kLineEmpty,
                                    "CQUORHelper::ResetPSDCalibConstants", -1, -1);
    const auto* psd = dynamic_cast<const CPSDCalibrationConstants*>(constants.get());
    if (!psd)
        throw CCalibrationException(eFAULT_CALIB_ZOLT_NOT_FOUND, kSource, kLineNotPSD,
                                    "CQUORHelper::ResetPSDCalibConstants", -1, -1);
    auto* tof = new CTOFCalibrationConstants();
    // rebuilt owns the new object, and tof gives the typed access that Get_Data needs.
    // GetZOLTCalib then finds the TOF constants it requires in rebuilt.
    ConstantsPtr rebuilt(tof);
    std::vector<double> coefficients;
    double referenceVoltage = 0.0, segmentVoltage = 0.0, parentMass = 0.0;
    int first = 0, last = 0;
    // The old coefficients are fetched because this form of Get_Data returns them, but they are
    // not used further: the file supplies new ones.
    psd->Get_Data(*tof, coefficients, referenceVoltage, segmentVoltage, parentMass, first, last);
    // On success rebuilt points to new PSD constants and has released the TOF object, so tof must
    // not be used after this call.
    if (!GetZOLTCalib(rebuilt, calibFile, referenceVoltage, segmentVoltage, parentMass, first,
                      last))
        throw CCalibrationException(eFAULT_CALIB_NULL_POINTER, kSource, kLineNoRecalibration,
                                    "no recalibration with psd constants", -1, -1);
    constants = rebuilt;
}

// Chooses the reader by the file's extension, whatever its case. False means that the file is
// missing, does not fit or that constants holds no TOF constants; the caller cannot tell which.
bool CQUORHelper::GetZOLTCalib(ConstantsPtr& constants, const std::string& calibFile,
                               double referenceVoltage, double segmentVoltage, double parentMass,
                               int first, int last) {
    std::string extension = CStringHelper::GetExtension(calibFile);
    CStringHelper::upper(extension);
    if (CFileHelper::Check(calibFile) != CFileHelper::eFDS_FILE)
        return false;
    // Any other extension, or none at all, is read as XML.
    if (extension == YombaConstants::s_sPSD)
        return GetZOLTCalibFromPSDFile(constants, calibFile, referenceVoltage, segmentVoltage,
                                       parentMass, first, last);
    return GetZOLTCalibFromXML(constants, calibFile, referenceVoltage, segmentVoltage, parentMass,
                               first, last);
}

// Reads a word and the full voltage, then records made of a count, that many coefficients, a real
// and an integer that are skipped, and the record's voltage. With "X 20 2 1.5 0.3 0 0 14.5",
// reference 20 and segment 14.5, the coefficients are 1.5 and 0.3. The first record that matches
// wins.
bool CQUORHelper::GetZOLTCalibFromPSDFile(ConstantsPtr& constants, const std::string& calibFile,
                                          double referenceVoltage, double segmentVoltage,
                                          double parentMass, int first, int last) {
    platform::fs::FileInfo info;
    if (platform::fs::Stat(calibFile, &info) != platform::fs::StatOutcome::Exists)
        return false;
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(calibFile);
    if (!in)
        return false;
    // A new stream takes the global locale, where a decimal comma or digit grouping would change
    // how the numbers are read.
    in->imbue(std::locale::classic());

    std::string word;
    double fullVoltage = 0.0;
    // The end of the file right after the voltage means that no record can follow.
    if (!(*in >> word >> fullVoltage) || !Matches(fullVoltage, referenceVoltage) || in->eof())
        return false;

    // Each coefficient takes at least two bytes (a digit and a separator), so a count
    // beyond half the file size cannot be a record: such a count is refused before
    // anything is allocated for it.
    const uint64_t maxCount = info.size / 2 + 1;
    std::vector<double> coefficients;
    bool matched = false;
    for (;;) {
        int count = 0;
        // The usual way out when no record matched: there is no further count to read.
        if (!(*in >> count))
            break;
        // A file of 100 bytes allows a count of up to 51. Negative counts are tested before the
        // cast, which would turn them into huge numbers. A count out of range throws, while a
        // record that is cut off merely ends the search.
        if (count < 0 || static_cast<uint64_t>(count) > maxCount)
            throw CFileReadException(eFAULT_FILE_READ, kSource, kLineRecordCount, calibFile, false,
                                     ErrorConstants::s_sStreamBuf_Default);
        // The vector is reused for each record, so after a match it holds the coefficients of that
        // record.
        coefficients.resize(static_cast<size_t>(count));
        bool complete = true;
        for (double& coefficient : coefficients) {
            if (!(*in >> coefficient)) {
                // The break leaves only the inner loop; the flag tells the outer one that the
                // record was cut off.
                complete = false;
                break;
            }
        }
        double skippedReal = 0.0, recordVoltage = 0.0;
        int skippedInteger = 0;
        // The two skipped values have to be read to get to the voltage behind them.
        if (!complete || !(*in >> skippedReal >> skippedInteger >> recordVoltage))
            break;
        if (Matches(recordVoltage, segmentVoltage)) {
            matched = true;
            break;
        }
    }
    if (!matched)
        return false;
    return InitPSDCalibConst(constants, coefficients, referenceVoltage, segmentVoltage, parentMass,
                             first, last);
}

// Needs the file, a matching reference voltage, the calibration parent mass and both coefficient
// lists; if one is missing, the result is false. Unlike in the text form, the segment voltage is
// not looked up but only passed on.
bool CQUORHelper::GetZOLTCalibFromXML(ConstantsPtr& constants, const std::string& calibFile,
                                      double referenceVoltage, double segmentVoltage,
                                      double parentMass, int first, int last) {
    CXMLZOLTCalib calib;
    if (!calib.LoadZOLTCalibFile(calibFile))
        return false;
    // The getter's result is not tested. Should it leave the variable alone, -1 still cannot match
    // a reference voltage of zero or more.
    double fullVoltage = -1.0;
    calib.GetFullReflectorVoltage(fullVoltage);
    if (!Matches(fullVoltage, referenceVoltage))
        return false;
    double calibParentMass = 0.0;
    std::vector<double> spc, ocp;
    if (!calib.GetCalibParentMass(calibParentMass) || !calib.GetSPCCalibConstants(spc) ||
        !calib.GetOCPCalibConstants(ocp))
        return false;
    return InitPSDCalibConst(constants, spc, ocp, referenceVoltage, segmentVoltage, parentMass,
                             calibParentMass, first, last);
}

// The three overloads work alike: take the TOF constants out of the pointer, build PSD constants
// from them, then replace the pointer. This one takes the two coefficient lists of the XML form
// and the parent mass they were calibrated with.
bool CQUORHelper::InitPSDCalibConst(ConstantsPtr& constants, const std::vector<double>& spc,
                                    const std::vector<double>& ocp, double referenceVoltage,
                                    double segmentVoltage, double parentMass,
                                    double calibParentMass, int first, int last) {
    const CTOFCalibrationConstants* tof = CurrentTOF(constants);
    if (!tof)
        return false;
    auto* psd = new CPSDCalibrationConstants();
    // built owns the object before Init runs, so an exception there frees it and leaves constants
    // as it was.
    ConstantsPtr built(psd);
    psd->Init(*tof, spc, ocp, referenceVoltage, segmentVoltage, parentMass, calibParentMass, first,
              last);
    // Must come after Init: tof points into the object that constants holds, and this assignment
    // may destroy that object.
    constants = built;
    return true;
}

// Variant without coefficients: Init gets only the TOF constants, the voltages, the parent mass
// and the range.
bool CQUORHelper::InitPSDCalibConst(ConstantsPtr& constants, double referenceVoltage,
                                    double segmentVoltage, double parentMass, int first, int last) {
    const CTOFCalibrationConstants* tof = CurrentTOF(constants);
    if (!tof)
        return false;
    auto* psd = new CPSDCalibrationConstants();
    ConstantsPtr built(psd);
    psd->Init(*tof, referenceVoltage, segmentVoltage, parentMass, first, last);
    constants = built;
    return true;
}

// Variant for the single coefficient list that the text form supplies.
bool CQUORHelper::InitPSDCalibConst(ConstantsPtr& constants,
                                    const std::vector<double>& coefficients,
                                    double referenceVoltage, double segmentVoltage,
                                    double parentMass, int first, int last) {
    const CTOFCalibrationConstants* tof = CurrentTOF(constants);
    if (!tof)
        return false;
    auto* psd = new CPSDCalibrationConstants();
    ConstantsPtr built(psd);
    psd->Init(*tof, coefficients, referenceVoltage, segmentVoltage, parentMass, first, last);
    constants = built;
    return true;
}

// Turns TOF constants into VREK constants in the same way. parentMass goes in with the measurement
// data and calibParentMass with the calibration data; both are doubles, so swapping them would
// compile unnoticed.
bool CQUORHelper::GetVrekCalib(ConstantsPtr& constants, double parentMass, double timeCorrection,
                               const std::vector<double>& coefficients, double calibParentMass,
                               double lowerBound, double upperBound, int first, int last) {
    const CTOFCalibrationConstants* tof = CurrentTOF(constants);
    if (!tof)
        return false;
    auto* vrek = new CVREKCalibrationConstants();
    ConstantsPtr built(vrek);
    vrek->Set_MeasData(*tof, parentMass, timeCorrection, first, last);
    vrek->Set_CalibData(coefficients, calibParentMass, lowerBound, upperBound);
    constants = built;
    return true;
}

// Tells whether a calibration strategy fits a kind of spectrum. eSC_VREK is accepted by strategies
// 4 and 7, every other kind listed here by one; a number outside 1 to 7 fits nothing.
bool CQUORHelper::CheckCalibratorType(int strategy, eSPECTRUM_COLLECTION kind) {
    switch (strategy) {
    case 1:
        return kind == eSC_TOF;
    case 2:
        return kind == eSC_IONTRAP;
    case 3:
        return kind == eSC_ICR;
    case 4:
        return kind == eSC_PSD || kind == eSC_VREK;
    case 5:
        return kind == eSC_NONE;
    case 6:
        return kind == eSC_ZOLT_SEGMENT;
    case 7:
        return kind == eSC_VREK;
    default:
        return false;
    }
}

// ------------------------------------------------------------------ equality

namespace {

// The double comparisons of the IsEqual overloads come through here, so a change of dAccuracy
// reaches all of them.
bool Near(double a, double b) {
    return KIV::GENERIC::isequal(a, b, CQUORHelper::dAccuracy);
}

bool Near(const std::vector<double>& a, const std::vector<double>& b) {
    // Lists of different length are unequal, and the test also keeps the loop from reading past
    // the end of b. Two empty lists are equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Near(a[i], b[i]))
            return false;
    return true;
}

template <class T> const T* As(const QUOR::CCalibrationConstants& c) {
    return dynamic_cast<const T*>(&c);
}

} // namespace

// Requires the same class ID on both sides and then compares by content with the overload for that
// class. Two null pointers are unequal, and so are constants of a class without a case below, even
// when compared with themselves.
bool CQUORHelper::IsEqual(const boost::shared_ptr<QUOR::CCalibrationConstants>& a,
                          const boost::shared_ptr<QUOR::CCalibrationConstants>& b) {
    using C = QUOR::CCalibrationConstants;
    if (!a || !b || a->GetClassID() != b->GetClassID())
        return false;
    // T selects the cast and through it the IsEqual overload. It cannot be deduced because the
    // lambda takes no arguments, so the calls below have to name it through template operator().
    auto both = [&]<class T>() {
        const T* x = As<T>(*a);
        const T* y = As<T>(*b);
        // The casts are tested too, so a class ID that does not agree with the real type gives
        // false and no null access.
        return x && y && IsEqual(*x, *y);
    };
    switch (a->GetClassID()) {
    case C::TOF:
        return both.template operator()<QUOR::CTOFCalibrationConstants>();
    case C::LINEAR:
        return both.template operator()<QUOR::CLinearCalibrationConstants>();
    case C::PSD:
        return both.template operator()<QUOR::CPSDCalibrationConstants>();
    case C::VREK:
        return both.template operator()<QUOR::CVREKCalibrationConstants>();
    default:
        return false;
    }
}

bool CQUORHelper::IsEqual(const QUOR::CLinearCalibrationConstants& a,
                          const QUOR::CLinearCalibrationConstants& b) {
    return Near(a.c0, b.c0) && Near(a.c1, b.c1);
}

bool CQUORHelper::IsEqual(const QUOR::CTOFCalibrationConstants& a,
                          const QUOR::CTOFCalibrationConstants& b) {
    // Timebase and delay count as well: equal coefficients with another delay are different
    // constants.
    return Near(a.c0, b.c0) && Near(a.c1, b.c1) && Near(a.c2, b.c2) &&
           Near(a.m_timebase, b.m_timebase) && Near(a.m_delay, b.m_delay);
}

bool CQUORHelper::IsEqual(const QUOR::CPSDCalibrationConstants& a,
                          const QUOR::CPSDCalibrationConstants& b) {
    // Constants of different modes are unequal whatever data they hold.
    if (a.Get_PSDMode() != b.Get_PSDMode())
        return false;
    struct Data {
        QUOR::CTOFCalibrationConstants tof;
        std::vector<double> psd, spc, ocp;
        double uReference = 0, uSegment = 0, mParent = 0, mCalParent = 0;
        int first = 0, last = 0; // take no part
    };
    // Two calls are needed: the first form returns the single coefficient list, the second spc,
    // ocp and the calibration parent mass. The fields they share are simply written twice.
    auto read = [](const QUOR::CPSDCalibrationConstants& c) {
        Data d;
        c.Get_Data(d.tof, d.psd, d.uReference, d.uSegment, d.mParent, d.first, d.last);
        c.Get_Data(d.tof, d.spc, d.ocp, d.uReference, d.uSegment, d.mParent, d.mCalParent, d.first,
                   d.last);
        return d;
    };
    const Data x = read(a);
    const Data y = read(b);
    return IsEqual(x.tof, y.tof) && Near(x.psd, y.psd) && Near(x.spc, y.spc) &&
           Near(x.ocp, y.ocp) && Near(x.uReference, y.uReference) && Near(x.uSegment, y.uSegment) &&
           Near(x.mParent, y.mParent) && Near(x.mCalParent, y.mCalParent);
}

// Compares the TOF part, the calibration data and the time correction. The parent mass and the
// range given to Set_MeasData are not read here, so they do not affect the result.
bool CQUORHelper::IsEqual(const QUOR::CVREKCalibrationConstants& a,
                          const QUOR::CVREKCalibrationConstants& b) {
    struct Data {
        QUOR::CTOFCalibrationConstants tof;
        std::vector<double> coefficients;
        double mCalParent = 0, boundLo = 0, boundHi = 0, timeCorr = 0;
    };
    auto read = [](const QUOR::CVREKCalibrationConstants& c) {
        Data d;
        c.Get_CalibData(d.tof, d.coefficients, d.mCalParent, d.boundLo, d.boundHi);
        // Fetched on its own, because Get_CalibData does not return the time correction.
        c.Get_TimeCorr(d.timeCorr);
        return d;
    };
    const Data x = read(a);
    const Data y = read(b);
    return IsEqual(x.tof, y.tof) && Near(x.coefficients, y.coefficients) &&
           Near(x.mCalParent, y.mCalParent) && Near(x.boundLo, y.boundLo) &&
           Near(x.boundHi, y.boundHi) && Near(x.timeCorr, y.timeCorr);
}

bool CQUORHelper::IsEqual(const QUOR::CWQHData& a, const QUOR::CWQHData& b) {
    struct Data {
        uint32_t order = 0;
        std::vector<double> coefficients;
        double c2 = 0, c0 = 0, minMass = 0, maxMass = 0;
        bool use = false;
    };
    auto read = [](const QUOR::CWQHData& w) {
        Data d;
        w.Get_Data(d.order, d.coefficients, d.c2, d.c0, d.minMass, d.maxMass, d.use);
        return d;
    };
    const Data x = read(a);
    const Data y = read(b);
    // order and use must agree exactly; the doubles only within the common accuracy.
    return x.order == y.order && Near(x.coefficients, y.coefficients) && Near(x.c2, y.c2) &&
           Near(x.c0, y.c0) && Near(x.minMass, y.minMass) && Near(x.maxMass, y.maxMass) &&
           x.use == y.use;
}

} // namespace VEXA::SORV

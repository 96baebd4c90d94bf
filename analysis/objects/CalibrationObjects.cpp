/*
 * Implements calibrations, constants objects and the raw calibration around toolbox calibrators. A
 * calibration owns its calibrator by value and listens to its date object, so that a change of the
 * date counts as a change of the calibration. Factories build an object, take a reference to it
 * and only then switch its notifications on. Constants objects own separate copies, and
 * calibrations and constants can be made from each other. A raw calibration needs both its current
 * calibration and its raw constants set before GetRawCalibration can combine them.
 */
#include "analysis/objects/CalibrationObjects.h"

#include "analysis/objects/PELTException.h"

#include <sstream>

namespace VEXA::PELT {

using VEXA::QUOR::CCalibrator;
using QUORConstants = VEXA::QUOR::CCalibrationConstants;

namespace {

// What GetErrorInPPM answers for a calibrator that is not in its OK state (2^1023).
constexpr double kErrorOfBrokenCalibrator = 8.98846567431158e+307;

} // namespace

// ---- CCalibration ----

CCalibration::CCalibration(const CCalibrator& calibrator)
    : m_Calibrator(calibrator), m_pDateTime(CDateTime::CreateNowUTC()) {
    // The callback is created before the handler is attached to the date, as the attached handler
    // reports through it.
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pDateTime);
}

// The date is cloned and wired to this object, so setting the clone's date does not mark the
// original as modified. The copied deviations keep describing the last fit of the source.
CCalibration::CCalibration(const CCalibration& other)
    : CPELT(other), CModifiedFlagHandler(other), m_Calibrator(other.m_Calibrator),
      m_nCountOfCalibrationPeaks(other.m_nCountOfCalibrationPeaks),
      m_sReferenceListName(other.m_sReferenceListName), m_sSourceName(other.m_sSourceName),
      m_pDateTime(other.m_pDateTime.Clone()), m_dStdDevBefore(other.m_dStdDevBefore),
      m_dStdDevAfter(other.m_dStdDevAfter) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pDateTime);
}

CCalibration::~CCalibration() {
    // GetDateTime hands the date out as a counted pointer, so it can outlive the calibration;
    // without this it would keep a handler to a destroyed object.
    RemoveModifiedHandlerFromObject(m_pDateTime);
}

// Takes the first reference before notifications start, because GetModifiedObject wraps this
// object in a counted pointer, and releasing such a pointer as the only one would end the object's
// life.
CPELTPtr<ICalibration> CCalibration::Hold(CCalibration* made) {
    CPELTPtr<ICalibration> held(static_cast<ICalibration*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<ICalibration> CCalibration::Create(const CCalibrator& calibrator) {
    return Hold(new CCalibration(calibrator));
}

CPELTPtr<ICalibration> CCalibration::Create(const QUORConstants& constants) {
    // The class ID of the constants selects the calibrator's strategy, which has to match before
    // the constants are set into it.
    CCalibrator calibrator(constants.GetClassID());
    calibrator.SetCalibConstants(constants);
    return Hold(new CCalibration(calibrator));
}

CPELTPtr<IObject> CCalibration::Clone() const {
    auto* made = new CCalibration(*this);
    // The cast through ICalibration names which base the IObject pointer comes from, the same one
    // that the factories hand out.
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ICalibration*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CCalibration::ResetModified() {
    // The date keeps its own modified flag; clearing only the flag of this object would leave the
    // child still marked.
    CPELTPtr<IModified> date(m_pDateTime);
    if (date)
        date->ResetModified();
    CModifiedFlagHandler::ResetModified();
}

void CCalibration::SetCalibrator(const CCalibrator& calibrator) {
    m_Calibrator = calibrator;
    SetModifiedFlag(true);
}

std::string CCalibration::GetCalibratorAsString() {
    std::ostringstream out;
    out << m_Calibrator;
    return out.str();
}

void CCalibration::SetCalibratorAsString(const std::string& text) {
    // Read into a copy so that a broken text cannot leave a half-read calibrator behind.
    std::istringstream in(text);
    CCalibrator read(m_Calibrator);
    in >> read;
    // Testing fail() accepts a text that ends right after its last value, as reaching the end
    // alone sets only the end-of-file bit.
    if (!in.fail())
        m_Calibrator = read;
}

void CCalibration::SetCountOfCalibrationPeaks(int count) {
    m_nCountOfCalibrationPeaks = count;
    SetModifiedFlag(true);
}

void CCalibration::SetReferenceListName(const std::string& name) {
    m_sReferenceListName = name;
    SetModifiedFlag(true);
}

void CCalibration::SetSourceName(const std::string& name) {
    m_sSourceName = name;
    SetModifiedFlag(true);
}

void CCalibration::SetDateTime(const CPELTPtr<IDateTime>& dateTime) {
    // Setting the same date object again neither rewires the handler nor marks the calibration.
    // For a different one, the handler leaves the old date before the pointer is replaced, since
    // the old date is out of reach afterwards.
    if (dateTime == m_pDateTime)
        return;
    RemoveModifiedHandlerFromObject(m_pDateTime);
    m_pDateTime = dateTime;
    SetModifiedHandlerToObject(m_pDateTime);
    SetModifiedFlag(true);
}

CPELTPtr<ICalibrationConstants> CCalibration::CreateCalibrationConstants() const {
    return CCalibrationConstants::Create(m_Calibrator);
}

void CCalibration::IndexRangeToMass(int from, int to,
                                    const CPELTPtr<IVector<double>>& masses) const {
    if (!masses)
        PELTError<kMissingObject>::Args<0>::Error();
    // The toolbox writes straight into the caller's vector object, so the masses need no copying
    // back.
    m_Calibrator.IndexToMass(from, to, masses->Vector());
}

bool CCalibration::Calibrate(int mode, std::vector<double>& raw, std::vector<double>& reference) {
    m_Calibrator.SaveCalibConstants();
    // Has to come before the fit, as it measures the deviation under the constants that the fit
    // may replace.
    m_dStdDevBefore = m_Calibrator.CalcStdDevInPPM(raw, reference);
    const bool fitted =
        m_Calibrator.Calibrate(static_cast<CCalibrator::ENUM_CALIB_MODE>(mode), raw, reference);
    if (fitted) {
        // Count and second deviation use the vectors as they stand after the fit.
        m_nCountOfCalibrationPeaks = static_cast<int32_t>(reference.size());
        m_dStdDevAfter = m_Calibrator.CalcStdDevInPPM(raw, reference);
        // The new date is not wired as a child: callers mark their own objects.
        m_pDateTime = CDateTime::CreateNowUTC();
    } else {
        // A negative value makes GetStandardDeviation answer false until a later fit succeeds.
        m_dStdDevAfter = -1.0;
    }
    return fitted;
}

double CCalibration::GetErrorInPPM(double raw, double referenceMass) const {
    if (!m_Calibrator.GetCalibrationStatus())
        return kErrorOfBrokenCalibrator;
    // Guards the division below and also catches NaN. A reference of 0 therefore reads as no
    // error, not as a failure.
    if (!(referenceMass > 0.0))
        return 0.0;
    // The sign is kept: a raw value that converts to 1000.01 against a reference of 1000 gives +10
    // ppm, and 999.99 gives -10 ppm.
    return (RawToMass(raw) - referenceMass) / referenceMass * 1e6;
}

bool CCalibration::GetStandardDeviation(double& before, double& after) const {
    // Both arguments are written even when the answer is false, so callers must check the result
    // before using them; they can receive -1.
    before = m_dStdDevBefore;
    after = m_dStdDevAfter;
    return m_dStdDevBefore > 0.0 && m_dStdDevAfter > 0.0;
}

// ---- CCalibrationConstants ----

CCalibrationConstants::CCalibrationConstants(const CCalibrationConstants& other)
    : CPELT(other), CModifiedFlagHandler(other) {
    // Copy() is called through the pointer, so an empty object is refused first.
    if (!other.m_pConstants)
        PELTError<kMissingObject>::Args<0>::Error();
    m_pConstants.reset(other.m_pConstants->Copy());
}

CPELTPtr<ICalibrationConstants> CCalibrationConstants::Create(const QUORConstants& constants) {
    auto* made = new CCalibrationConstants(std::shared_ptr<QUORConstants>(constants.Copy()));
    CPELTPtr<ICalibrationConstants> held(static_cast<ICalibrationConstants*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<ICalibrationConstants> CCalibrationConstants::Create(const CCalibrator& calibrator) {
    auto* made =
        new CCalibrationConstants(std::shared_ptr<QUORConstants>(calibrator.GetCalibConstants()));
    CPELTPtr<ICalibrationConstants> held(static_cast<ICalibrationConstants*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CCalibrationConstants::Clone() const {
    auto* made = new CCalibrationConstants(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ICalibrationConstants*>(made)));
    made->SwitchNotificationOn();
    return held;
}

const QUORConstants& CCalibrationConstants::GetCalibrationConstants() const {
    if (!m_pConstants)
        PELTError<kMissingObject>::Args<0>::Error();
    return *m_pConstants;
}

void CCalibrationConstants::SetCalibrationConstants(const QUORConstants& constants) {
    // Copy() runs before reset releases the old constants, so passing in the reference from
    // GetCalibrationConstants of this same object works.
    m_pConstants.reset(constants.Copy());
    SetModifiedFlag(true);
}

CPELTPtr<ICalibration> CCalibrationConstants::CreateCalibration() const {
    if (!m_pConstants)
        return nullptr;
    return CCalibration::Create(*m_pConstants);
}

// ---- CRawCalibration ----

CPELTPtr<IRawCalibration> CRawCalibration::Create(const CPELTPtr<ICalibration>& current) {
    auto* made = new CRawCalibration();
    CPELTPtr<IRawCalibration> held(static_cast<IRawCalibration*>(made));
    // Cloned here, whereas SetCurrentCalibration keeps the very object it is given, so later
    // changes to that one show through.
    made->m_pCurrent = current.Clone();
    return held;
}

CPELTPtr<IObject> CRawCalibration::Clone() const {
    auto* made = new CRawCalibration();
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IRawCalibration*>(made)));
    // The raw constants are not carried over; GetRawCalibration on the clone throws until they are
    // set.
    made->m_pCurrent = m_pCurrent.Clone();
    return held;
}

CPELTPtr<ICalibration> CRawCalibration::GetRawCalibration() const {
    if (!m_pCurrent)
        PELTError<kMemberNotSet>::Args<2>::Error("GetRawCalibration", "CurrentCalibration");
    if (!m_pRawConstants)
        PELTError<kMemberNotSet>::Args<2>::Error("GetRawCalibration", "RawCalibConstants");
    // The pointer form of the cast gives null for other kinds of constants, which leads to the
    // error below instead of a bad_cast. The pointer refers into the raw constants object and is
    // valid only while that object keeps its constants.
    const auto* tof = dynamic_cast<const VEXA::QUOR::CTOFCalibrationConstants*>(
        &m_pRawConstants->GetCalibrationConstants());
    if (!tof)
        PELTError<kNotTOFCalibrationConstants>::Args<0>::Error();
    // Works on a clone, so the current calibration keeps its constants. Its calibrator is copied
    // out, changed and set back because GetCalibrator gives only const access.
    CPELTPtr<ICalibration> raw = m_pCurrent.Clone();
    CCalibrator calibrator(raw->GetCalibrator());
    // The comparison is exact: c2 = 0 passes mode 1, while even c2 = 1e-12 passes mode 2.
    const int mode = tof->c2 == 0.0 ? 1 : 2;
    calibrator.SetMainCalibConstants(tof->c0, tof->c1, tof->c2, mode);
    raw->SetCalibrator(calibrator);
    return raw;
}

} // namespace VEXA::PELT

/*
 * Builds calibration objects around a toolbox calibrator and keeps them wired to their date
 * object, so that a change of the date can reach the calibration through its modified callback.
 * Create and Clone hand out counted pointers and switch notification on only after construction,
 * and replacing the date moves the wiring from the old date to the new one.
 */
#include "analysis/objects/tests/TestCalibration.h"

#include "analysis/objects/PELTException.h"

namespace pelt_test {

using VEXA::QUOR::CCalibrator;

CTestCalibration::CTestCalibration(const CCalibrator& calibrator)
    : m_Calibrator(calibrator), m_pDateTime(CDateTime::CreateNowUTC()) {
    // The callback has to exist before the date is wired to it.
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pDateTime);
}

// The date is cloned, not shared, and the copy makes its own callback, so each calibration is
// wired to a date of its own.
CTestCalibration::CTestCalibration(const CTestCalibration& other)
    : CPELT(other), CModifiedFlagHandler(other), m_Calibrator(other.m_Calibrator),
      m_Count(other.m_Count), m_Reference(other.m_Reference), m_Source(other.m_Source),
      m_pDateTime(other.m_pDateTime.Clone()) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pDateTime);
}

CTestCalibration::~CTestCalibration() {
    RemoveModifiedHandlerFromObject(m_pDateTime);
}

CPELTPtr<ICalibration> CTestCalibration::Create(const CCalibrator& calibrator) {
    auto* made = new CTestCalibration(calibrator);
    CPELTPtr<ICalibration> held(static_cast<ICalibration*>(made));
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<ICalibration> CTestCalibration::Linear(double c0, double c1) {
    VEXA::QUOR::CLinearCalibrationConstants constants;
    constants.c0 = c0;
    constants.c1 = c1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(constants);
    return Create(calibrator);
}

CPELTPtr<IObject> CTestCalibration::Clone() const {
    auto* made = new CTestCalibration(*this);
    // The inner cast reaches IObject through ICalibration, the same path GetModifiedObject takes
    // when events name this object.
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ICalibration*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CTestCalibration::ResetModified() {
    CPELTPtr<IModified> date(m_pDateTime);
    if (date)
        date->ResetModified();
    // The own flag is cleared last, so whatever the date reports while it is reset cannot leave
    // the calibration marked.
    CModifiedFlagHandler::ResetModified();
}

void CTestCalibration::SetDateTime(const CPELTPtr<IDateTime>& dateTime) {
    // Setting the date already held changes nothing and does not mark the calibration modified.
    if (dateTime == m_pDateTime)
        return;
    RemoveModifiedHandlerFromObject(m_pDateTime);
    m_pDateTime = dateTime;
    SetModifiedHandlerToObject(m_pDateTime);
    SetModifiedFlag(true);
}

void CTestCalibration::IndexRangeToMass(int from, int to,
                                        const CPELTPtr<IVector<double>>& masses) const {
    // A null target vector raises kMissingObject before the calibrator is asked for anything.
    if (!masses)
        PELTError<kMissingObject>::Args<0>::Error();
    m_Calibrator.IndexToMass(from, to, masses->Vector());
}

std::pair<double, double> LinearConstants(const CPELTPtr<ICalibration>& calibration) {
    double c0 = 0, c1 = 0, c2 = 0;
    calibration->GetCalibrator().GetMainCalibConstants(c0, c1, c2);
    return {c0, c1};
}

} // namespace pelt_test

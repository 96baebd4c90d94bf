/*
 * Refits a calibration from the masses of a peak list. The caller sets the peak list, calibration,
 * algorithm and tolerance first; RecalibrateStatistic then gathers the masses, lets the toolbox
 * control fit a copy of the calibrator and writes that copy back only on success. The two
 * deviation members carry the outcome of the fit to GetStandardDeviation.
 */
#include "analysis/objects/CalibrationControl.h"

#include "analysis/objects/DateTime.h"
#include "toolbox/calibration/ReCalibrationControl.h"

namespace VEXA::PELT {

CPELTPtr<ICalibrationControl> CCalibrationControl::Create() {
    return CPELTPtr<ICalibrationControl>(
        static_cast<ICalibrationControl*>(new CCalibrationControl()));
}

// The calibration is cloned because RecalibrateStatistic writes into the one it holds; with a
// shared one, recalibrating the copy would also change the original's calibration.
CCalibrationControl::CCalibrationControl(const CCalibrationControl& other)
    : CPELT(other), ICalibrationControl(other), m_eAlgorithm(other.m_eAlgorithm),
      m_pCalibrantList(other.m_pCalibrantList.Clone()), m_pPeakList(other.m_pPeakList.Clone()),
      m_pCalibration(other.m_pCalibration.Clone()), m_dTolerancePPM(other.m_dTolerancePPM),
      m_dStdDevBefore(other.m_dStdDevBefore), m_dStdDevAfter(other.m_dStdDevAfter) {}

CPELTPtr<IObject> CCalibrationControl::Clone() const {
    return CPELTPtr<IObject>(static_cast<ICalibrationControl*>(new CCalibrationControl(*this)));
}

bool CCalibrationControl::RecalibrateStatistic() {
    if (!m_pPeakList || !m_pCalibration)
        return false;
    std::vector<double> masses;
    masses.reserve(m_pPeakList->GetSize());
    for (uint32_t i = 0; i < m_pPeakList->GetSize(); ++i) {
        // A null peak or one that yields no mass is skipped, so the vector can be shorter than the
        // peak list.
        double mass = 0.0;
        if (const CPELTPtr<IPeak>& peak = m_pPeakList->GetItem(i); peak && peak->GetMass(mass))
            masses.push_back(mass);
    }
    VEXA::QUOR::CReCalibrationControl::ENUM_RECAL_MODE mode{};
    if (!CQUORConverter::ConvertCalibrationAlgorithm(m_eAlgorithm, mode))
        return false;
    // The fit gets a copy, so a failed run leaves the calibration's own calibrator as it was.
    VEXA::QUOR::CCalibrator calibrator(m_pCalibration->GetCalibrator());

    using Control = VEXA::QUOR::CReCalibrationControl;
    Control control;
    control.Set_DeltaM(0.0, 0.0);
    control.Set_InitialMassErrorPPM(m_dTolerancePPM);
    control.Set_MinNumberOfCalibPoints(1, 10);
    control.Set_ErrorMode(Control::CHECK_ALL);
    control.Set_NumberOfIterations(10, 30.0, 50.0);
    control.Set_ProteinProjectionMode(static_cast<Control::ENUM_PROJECTION_MODE>(6));
    if (control.Recalibrate(mode, masses, calibrator) < 1) {
        // One negative deviation is enough to make GetStandardDeviation answer false, so values of
        // an earlier run are not reported after a failed fit. The early returns above leave both
        // values alone.
        m_dStdDevAfter = -1.0;
        return false;
    }
    unsigned assigned = 0;
    control.Get_StdDevActive(assigned, m_dStdDevBefore, m_dStdDevAfter);
    m_pCalibration->SetCountOfCalibrationPeaks(static_cast<int>(assigned));
    m_pCalibration->SetDateTime(CDateTime::CreateNowUTC());
    m_pCalibration->SetCalibrator(calibrator);
    return true;
}

bool CCalibrationControl::GetStandardDeviation(double& before, double& after) const {
    // The negated form also refuses NaN. With 42 before and -1 after, the answer is false.
    if (!(m_dStdDevBefore > 0.0 && m_dStdDevAfter > 0.0))
        return false;
    before = m_dStdDevBefore;
    after = m_dStdDevAfter;
    return true;
}

} // namespace VEXA::PELT

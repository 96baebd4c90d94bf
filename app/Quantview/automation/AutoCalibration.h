#pragma once
// The calibration value object and the creatable recalibrator of the automation model.
// The recalibrator computes a new mass calibration for a spectrum object with the
// automatic TOF calibrator, following the recalibration settings of the analysis's
// method, and hands it out as a calibration object. A calibration object is not linked
// to the document: it owns its calibrator, so it keeps answering after the analysis it
// came from is closed, and nothing can change it once made.

#include "app/Quantview/automation/AutomationObject.h"

#include "analysis/AnalysisCore/PKCalibrator.h"
#include "interfaces/PeakoraCalibration.h"

namespace VEXA::PEAKORA {

class CSICalibration final : public CAutomationObject<CSICalibration, Peakora::Calibration> {
public:
    using BSTR = platform::com::BSTR;
    static const CAutomationTable<CSICalibration>& Table();

    // Set once by the creator, before the object is handed out.
    void SetCalibrator(const VEXA::PELT::CPELTPtr<IPKCalibrator>& calibrator) {
        m_pCalibrator = calibrator;
    }

    HRESULT E_get_Calibrator(BSTR* pVal);

private:
    VEXA::PELT::CPELTPtr<IPKCalibrator> m_pCalibrator;
};

class CSIReCalibrator final : public CAutomationObject<CSIReCalibrator, Peakora::ReCalibrator> {
public:
    using IDispatch = platform::com::IDispatch;
    static const CAutomationTable<CSIReCalibrator>& Table();
    // Gives the module the class object: a new object for each creation.
    static void RegisterClassObject();

    HRESULT E_get_StdDeviationBefore(double* pVal);
    HRESULT E_get_StdDeviationAfter(double* pVal);
    HRESULT E_CalculateCalibration(IDispatch* pISISpectrum, IDispatch** ppCalibration);

private:
    HRESULT GetDeviation(double* pVal, bool after);

    // The calibrator of the last calculation; null before the first.
    VEXA::PELT::CPELTPtr<IPKCalibrator> m_pCalibrator;
};

} // namespace VEXA::PEAKORA

/*
 * Lets an automation client compute a new mass calibration for one spectrum and read the result. A
 * class object registered with the module makes one recalibrator per request. Its calculation
 * finds the document's spectrum behind the client's pointer, runs a fresh calibrator with the
 * tolerances of the options, and wraps that calibrator in a calibration object that returns it as
 * XML. Recalibrator and calibration object share the calibrator, so the deviation properties need
 * a calculation first and then describe the last one.
 */
#include "app/Quantview/automation/AutoCalibration.h"

#include "app/Quantview/automation/AutoAnalyses.h"
#include "app/Quantview/program/QuantviewApp.h"

#include "platform/ui/Application.h"

namespace VEXA::PEAKORA {

using namespace platform::com;
using VEXA::PELT::CPELTPtr;

namespace {

// The class object of the recalibrator: every request makes a new object.
class CReCalibratorFactory final : public ComObject<IClassFactory> {
public:
    // The factory sits in a static until the process ends, so a module lock of its own would not
    // be given back before then.
    CReCalibratorFactory() : ComObject(ModuleLocking::NoLock) {}

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Holds the new object only during this call: QueryInterface adds the client's reference,
        // and if the interface is not supported the object goes away with this pointer.
        ComPtr<CSIReCalibrator> made;
        const HRESULT hr = CSIReCalibrator::CreateInstance(made);
        return FAILED(hr) ? hr : made->QueryInterface(iid, object);
    }
    // The lock counts on the module, not on this factory, so each call with true needs a later one
    // with false.
    HRESULT LockServer(bool lock) override {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }
};

// The two assignment tolerances of the program's options (ppm), or the options' defaults
// without the program's application object.
std::pair<double, double> CalibrationTolerances() {
    // A null application and one of another class both fail the cast, and both lead to the
    // defaults below.
    if (auto* app = dynamic_cast<CQuantviewApp*>(platform::ui::AfxGetApp()))
        return {static_cast<double>(app->m_Options.m_nNearNeighbourTolerancePPM),
                static_cast<double>(app->m_Options.m_nDistantCalibrantTolerancePPM)};
    return {CPKTOFAutomaticCalibrator::s_dNearNeighbourTolerance,
            CPKTOFAutomaticCalibrator::s_dDistantCalibrantTolerance};
}

// The spectrum object of the open analyses behind a client's pointer (no reference
// added), or null when no open analysis owns it.
CSISpectrum* FindSpectrumObject(IDispatch* spectrum) {
    const CSIAnalyses* analyses = CSIAnalyses::ms_pcSIAnalyses;
    if (!analyses || !spectrum)
        return nullptr;
    // The client's pointer may belong to any object, so it is not cast to CSISpectrum; only an
    // open analysis that recognises it can supply one.
    for (CSIAnalysis* analysis : analyses->Items())
        if (analysis)
            if (CSISpectrum* found = analysis->GetSpectrumObject(spectrum))
                return found;
    return nullptr;
}

// Runs a worker that fills a double and sets the result only on success; after a failure the
// result stays as the caller passed it.
template <class Worker> HRESULT GetDouble(Worker&& worker, Variant& result) {
    double value = 0;
    const HRESULT hr = worker(&value);
    if (SUCCEEDED(hr))
        result = Variant(value);
    return hr;
}

} // namespace

// ---------------------------------------------------------------- calibration

const CAutomationTable<CSICalibration>& CSICalibration::Table() {
    using Self = CSICalibration;
    static const CAutomationTable<Self> table{
        Peakora::CalibrationDescription(),
        {
            {Peakora::DISPID_Calibration_Calibrator, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 // The allocated string moves into the result without a copy, so it must not be
                 // freed here.
                 BSTR text = nullptr;
                 const HRESULT hr = self.E_get_Calibrator(&text);
                 if (SUCCEEDED(hr)) {
                     r.vt = VT_BSTR;
                     r.bstrVal = text;
                 }
                 return hr;
             }},
        }};
    return table;
}

HRESULT CSICalibration::E_get_Calibrator(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    if (!m_pCalibrator)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    *pVal = SysAllocStringUtf8(m_pCalibrator->GetCalibratorAsXML());
    return S_OK;
}

// ---------------------------------------------------------------- recalibrator

const CAutomationTable<CSIReCalibrator>& CSIReCalibrator::Table() {
    using Self = CSIReCalibrator;
    constexpr auto get = MemberKind::PropertyGet;
    static const CAutomationTable<Self> table{
        Peakora::ReCalibratorDescription(),
        {
            {Peakora::DISPID_ReCalibrator_StdDeviationBefore, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetDouble([&](double* p) { return self.E_get_StdDeviationBefore(p); }, r);
             }},
            {Peakora::DISPID_ReCalibrator_StdDeviationAfter, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetDouble([&](double* p) { return self.E_get_StdDeviationAfter(p); }, r);
             }},
            {Peakora::DISPID_ReCalibrator_CalculateCalibration, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant& r) {
                 // The reference the worker returns belongs to this lambda and is released once
                 // the result is set, so the result has to hold one of its own.
                 IDispatch* made = nullptr;
                 const HRESULT hr = self.E_CalculateCalibration(a.Dispatch(0), &made);
                 if (SUCCEEDED(hr))
                     r = Variant(made);
                 if (made)
                     made->Release();
                 return hr;
             }},
        }};
    return table;
}

void CSIReCalibrator::RegisterClassObject() {
    // One factory for the life of the process; a second call registers the same object again.
    static const ComPtr<CReCalibratorFactory> factory(new CReCalibratorFactory());
    CAutomationModule::Instance().SetClassObject(Peakora::CLSID_ReCalibrator, factory.Get());
}

HRESULT CSIReCalibrator::GetDeviation(double* pVal, bool after) {
    if (!pVal)
        return E_POINTER;
    if (!m_pCalibrator)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    double before = -1.0, afterValue = -1.0;
    if (!m_pCalibrator->GetStandardDeviation(before, afterValue))
        return ReportError(IDS_AUTO_NO_STANDARD_DEVIATION, E_FAIL);
    *pVal = after ? afterValue : before;
    return S_OK;
}

HRESULT CSIReCalibrator::E_get_StdDeviationBefore(double* pVal) {
    return GetDeviation(pVal, false);
}
HRESULT CSIReCalibrator::E_get_StdDeviationAfter(double* pVal) {
    return GetDeviation(pVal, true);
}

// A null argument, a pointer no open analysis owns and a spectrum object whose spectrum or
// analysis is gone all give E_POINTER. The output is cleared before the look-ups, so those later
// failures leave it null.
HRESULT CSIReCalibrator::E_CalculateCalibration(IDispatch* pISISpectrum,
                                                IDispatch** ppCalibration) {
    if (!pISISpectrum || !ppCalibration)
        return E_POINTER;
    *ppCalibration = nullptr;
    CSISpectrum* spectrumObject = FindSpectrumObject(pISISpectrum);
    if (!spectrumObject)
        return E_POINTER;
    CPELTPtr<ISpectrum> spectrum = spectrumObject->GetSpectrum();
    const CQuantviewDoc::AnalysisPtr owner = spectrumObject->GetAnalysis();
    CPELTPtr<IPKAnalysis> analysis(owner);
    if (!spectrum || !analysis)
        return E_POINTER;
    // The document's type is compared as a number, so its value for an MS spectrum must stay equal
    // to the automation constant.
    if (static_cast<int32_t>(spectrum->GetSpectrumType()) != Peakora::pkMSSpectrum)
        return ReportError(IDS_AUTO_INVALID_SPECTRUM_TYPE, E_FAIL);

    const auto [nearNeighbour, distant] = CalibrationTolerances();
    // Replaces the member before the calculation runs: from here on the deviation properties ask
    // this calibrator, no longer the previous one.
    m_pCalibrator = IPKCalibrator::Create(nearNeighbour, distant);
    // A calibration that fails throws: the wrapper reports the calibrator's failure and
    // the client gets no calibration object.
    m_pCalibrator->Calibrate(analysis, spectrum);

    ComPtr<CSICalibration> calibration;
    if (FAILED(CSICalibration::CreateInstance(calibration)))
        return ReportError(IDS_AUTO_CREATE_OBJECT_FAILED, E_FAIL);
    // Its own reference: the next calculation makes a new calibrator and leaves this one.
    calibration->SetCalibrator(m_pCalibrator);
    // The local pointer gives up its reference on return; the one added here is what keeps the
    // calibration alive for the client.
    const HRESULT hr = calibration->QueryInterface(Peakora::IID_ISICalibration,
                                                   reinterpret_cast<void**>(ppCalibration));
    if (FAILED(hr))
        return ReportError(IDS_AUTO_INVALID_OBJECT, hr);
    return S_OK;
}

} // namespace VEXA::PEAKORA

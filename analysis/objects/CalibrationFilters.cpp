#include "analysis/objects/CalibrationFilters.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/Spectrum.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVHelper/QUORHelper.h"
#include "toolbox/calibration/CalibrationConstants.h"

namespace VEXA::PELT {

namespace {
[[noreturn]] void MissingObject() { PELTError<kMissingObject>::Args<0>::Error(); }
} // namespace

// ---- CCalibrateFilter ----

CPELTPtr<IFilter> CCalibrateFilter::Create(const CPELTPtr<ICalibration>& calibration) {
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CCalibrateFilter(calibration)));
}

CPELTPtr<IObject> CCalibrateFilter::Clone() const { return CPELTPtr<IObject>(Create(m_pCalibration.Clone())); }

CPELTPtr<IObject> CCalibrateFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ICalibratable> calibratable(input);
    if (!calibratable || !m_pCalibration) MissingObject();
    const CMassAxisMemo::Scope axes(m_axes);
    calibratable->Calibrate(m_pCalibration);
    return input;
}

// ---- CCalibrateWithPSDFileFilter ----

CPELTPtr<IFilter> CCalibrateWithPSDFileFilter::Create(const std::string& path) {
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CCalibrateWithPSDFileFilter(path)));
}

CPELTPtr<IObject> CCalibrateWithPSDFileFilter::Clone() const { return CPELTPtr<IObject>(Create(m_sPath)); }

CPELTPtr<IObject> CCalibrateWithPSDFileFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IPSDFileCalibratable> calibratable(input);
    if (!calibratable || m_sPath.empty()) MissingObject();
    CPELTPtr<ICalibrationObject> calibrated(input);
    if (!calibrated) MissingObject();
    VEXA::SORV::CSORVErrorHandler::SetErrorThrow(true);
    try {
        const CPELTPtr<ICalibration>& calibration = calibrated->GetCalibration();
        if (!calibration) MissingObject();
        using VEXA::QUOR::CCalibrationConstants;
        VEXA::SORV::CQUORHelper::ConstantsPtr constants(calibration->GetCalibrator().GetCalibConstants());
        // Only fragment-segment constants take a calibration file; for any other kind
        // nothing would change, and that must not pass for a calibration.
        if (!constants || constants->GetClassID() != CCalibrationConstants::PSD)
            PELTError<kPSDCalibrationFailed>::Args<0>::Error();
        VEXA::SORV::CQUORHelper::ResetCalibConstants(constants, m_sPath);
        VEXA::QUOR::CCalibrator calibrator(*constants);
        CPELTPtr<ICalibration> fromFile = calibration.Clone();
        fromFile->SetCalibrator(calibrator);
        calibratable->CalibrateWithPSDFile(fromFile);
        if (CPELTPtr<ISpectrum> spectrum(input); spectrum && spectrum->GetVarTab())
            spectrum->GetVarTab()->SetZOLTCalibrationFileName(m_sPath);
    } catch (const VEXA::SORV::CSORVBaseException& e) {
        const std::string file = e.GetFileName();
        PELTError<kPSDFileReadFailed>::Args<2>::Error(std::string(e.what()), file.empty() ? m_sPath : file);
    }
    return input;
}

} // namespace VEXA::PELT

/*
 * Applies calibrations to objects that pass through a filter chain and answers the same object it
 * was given. One filter hands over a calibration it already holds. The other takes the constants
 * out of the object's own calibration, lets the data-access helper reset them from a file, and
 * applies a clone of the calibration carrying the result. Data-access exceptions are turned into
 * analysis errors there, with the voltages read beforehand deciding which error is raised.
 */
#include "analysis/objects/CalibrationFilters.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/Spectrum.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVHelper/QUORHelper.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <utility>
#include <vector>

namespace VEXA::PELT {

namespace {
// Being noreturn, it lets the filters use a pointer straight after its null check.
[[noreturn]] void MissingObject() {
    PELTError<kMissingObject>::Args<0>::Error();
}

// The full and the segment reflector voltage of fragment-segment constants.
std::pair<double, double> SegmentVoltages(const VEXA::QUOR::CCalibrationConstants& constants) {
    const auto* psd = dynamic_cast<const VEXA::QUOR::CPSDCalibrationConstants*>(&constants);
    // Zero voltages stand for constants of another kind; the file filter's error handling asks for
    // a full voltage above 0 before it reports a missing segment.
    if (!psd)
        return {0.0, 0.0};
    VEXA::QUOR::CTOFCalibrationConstants tof;
    std::vector<double> coefficients;
    double full = 0.0, segment = 0.0, parent = 0.0;
    int32_t first = 0, last = 0;
    psd->Get_Data(tof, coefficients, full, segment, parent, first, last);
    return {full, segment};
}
} // namespace

// ---- CCalibrateFilter ----

CPELTPtr<IFilter> CCalibrateFilter::Create(const CPELTPtr<ICalibration>& calibration) {
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CCalibrateFilter(calibration)));
}

CPELTPtr<IObject> CCalibrateFilter::Clone() const {
    // The clone goes through Create, so it starts with an empty axis memo of its own and does not
    // take over the axes kept here.
    return CPELTPtr<IObject>(Create(m_pCalibration.Clone()));
}

CPELTPtr<IObject> CCalibrateFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ICalibratable> calibratable(input);
    if (!calibratable || !m_pCalibration)
        MissingObject();
    // The scope has to enclose the Calibrate call, since it ends with this method while the memo
    // itself lives on in the filter for the next object.
    const CMassAxisMemo::Scope axes(m_axes);
    calibratable->Calibrate(m_pCalibration);
    return input;
}

// ---- CCalibrateWithPSDFileFilter ----

CPELTPtr<IFilter> CCalibrateWithPSDFileFilter::Create(const std::string& path) {
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CCalibrateWithPSDFileFilter(path)));
}

CPELTPtr<IObject> CCalibrateWithPSDFileFilter::Clone() const {
    return CPELTPtr<IObject>(Create(m_sPath));
}

CPELTPtr<IObject> CCalibrateWithPSDFileFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IPSDFileCalibratable> calibratable(input);
    if (!calibratable || m_sPath.empty())
        MissingObject();
    CPELTPtr<ICalibrationObject> calibrated(input);
    if (!calibrated)
        MissingObject();
    // The handler below depends on data-access failures arriving as exceptions, so this comes
    // before any data-access call.
    VEXA::SORV::CSORVErrorHandler::SetErrorThrow(true);
    // Declared outside the try block so that the handler can read them. They are still 0 if the
    // failure came before the constants were read.
    std::pair<double, double> voltages{0.0, 0.0}; // full, segment
    try {
        const CPELTPtr<ICalibration>& calibration = calibrated->GetCalibration();
        if (!calibration)
            MissingObject();
        using VEXA::QUOR::CCalibrationConstants;
        VEXA::SORV::CQUORHelper::ConstantsPtr constants(
            calibration->GetCalibrator().GetCalibConstants());
        // Only fragment-segment constants take a calibration file; for any other kind
        // nothing would change, and that must not pass for a calibration.
        if (!constants || constants->GetClassID() != CCalibrationConstants::PSD)
            PELTError<kPSDCalibrationFailed>::Args<0>::Error();
        // Taken before the reset, because the handler needs the voltages that were looked for even
        // when the reset throws.
        voltages = SegmentVoltages(*constants);
        VEXA::SORV::CQUORHelper::ResetCalibConstants(constants, m_sPath);
        VEXA::QUOR::CCalibrator calibrator(*constants);
        // The new calibrator goes into a clone, which keeps the peak count, names and date. The
        // object's own calibration is not touched while the file is being read.
        CPELTPtr<ICalibration> fromFile = calibration.Clone();
        fromFile->SetCalibrator(calibrator);
        calibratable->CalibrateWithPSDFile(fromFile);
        // Reached only once the calibration went through, so a file that failed is not recorded.
        // Objects that are no spectrum, or have no variable table, are calibrated without a
        // record.
        if (CPELTPtr<ISpectrum> spectrum(input); spectrum && spectrum->GetVarTab())
            spectrum->GetVarTab()->SetZOLTCalibrationFileName(m_sPath);
    } catch (const VEXA::SORV::CSORVBaseException& e) {
        const std::string file = e.GetFileName();
        // A file that is there and was read, but has no segment of these voltages, is told
        // so; "could not be read" is for a file that is missing or broken.
        const auto* calibration = dynamic_cast<const VEXA::SORV::CCalibrationException*>(&e);
        // All three conditions must hold: this exception ID, a known full voltage and an existing
        // file. For a full voltage of 25000 and a segment voltage of 12000 the message gets the
        // path, "12000" and "25000", in that order.
        if (calibration && calibration->GetID() == VEXA::SORV::eFAULT_CALIB_NULL_POINTER &&
            voltages.first > 0.0 &&
            platform::fs::IsFile(platform::fs::ToNative(m_sPath).value_or(m_sPath)))
            PELTError<kPSDFileHasNoSegment>::Args<3>::Error(
                platform::fs::ToNative(m_sPath).value_or(m_sPath),
                platform::crt::Format("%g", voltages.second),
                platform::crt::Format("%g", voltages.first));
        // The exception may carry no file name; the filter's own path then takes its place.
        PELTError<kPSDFileReadFailed>::Args<2>::Error(std::string(e.what()),
                                                      file.empty() ? m_sPath : file);
    }
    return input;
}

} // namespace VEXA::PELT

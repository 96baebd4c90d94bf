/*
 * Gives the spectrum kinds their shared error exit and implements the reflector segment, whose
 * visible data range follows its calibration and variable table. The voltages, parent mass and
 * mass factors are read from the table each time, turned into a mass, and mapped to an index by
 * the current calibration. Every setter therefore writes its value first and recomputes the
 * affected bounds afterwards. CalibrateWithPSDFile is the larger path: it combines two laws,
 * converts the masses in place, and undoes its work if the conversion, the axis test or the peak
 * list fails.
 */
#include "analysis/objects/SpectrumKinds.h"

#include "analysis/objects/PELTException.h"

namespace VEXA::PELT {

// The header only declares this member, so each kind needs an explicit instantiation in this
// source; a new kind without one would not link.
template <_ESpectrumType Type, class Self> void CSpectrumKind<Type, Self>::PELTMissingObject() {
    PELTError<kMissingObject>::Args<0>::Error();
}

template class CSpectrumKind<eMSSpectrum, CMSSpectrum>;
template class CSpectrumKind<eZoltSpectrum, CZOLTSpectrum>;
template class CSpectrumKind<eVrekSpectrum, CVREKSpectrum>;

} // namespace VEXA::PELT

#include "platform/crt/Format.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <cmath>
#include <limits>

namespace VEXA::PELT {

namespace {

constexpr int kFragmentSegmentStrategy = 6;
constexpr int kNotThatClass = 107;
constexpr int kCalibratorOK = 1; // the calibrator's constants are of another class

[[noreturn]] void Missing() {
    PELTError<kMissingObject>::Args<0>::Error();
}
[[noreturn]] void PSDFailed() {
    PELTError<kPSDCalibrationFailed>::Args<0>::Error();
}

// The constants of a calibrator read as fragment-segment constants; false when they are
// of another class.
bool ReadPSD(const VEXA::QUOR::CCalibrator& calibrator,
             VEXA::QUOR::CPSDCalibrationConstants& constants) {
    // Works on a copy because reading the constants leaves its outcome in the calibrator's error
    // state. Only the wrong-class code counts as a failure; any other code still answers true.
    VEXA::QUOR::CCalibrator reader(calibrator);
    reader.GetCalibConstants(&constants);
    return reader.GetCalibrationError() != kNotThatClass;
}

} // namespace

template class CSpectrumKind<eZoltSegmentSpectrum, CZOLTSegmentSpectrum>;

CPELTPtr<IZOLTSegmentParameter> CZOLTSegmentSpectrum::Segment() const {
    // The pointer is taken from the variable table, not from the spectrum, which has the same
    // interface and would only forward back to here.
    CPELTPtr<IZOLTSegmentParameter> parameters(GetVarTab());
    if (!parameters)
        Missing();
    return parameters;
}

// A table without one of the two interfaces still throws; only a failing read of a single record
// becomes NaN.
std::array<std::pair<const char*, double>, 3> CZOLTSegmentSpectrum::WindowRecords() const {
    CPELTPtr<IMSMSParameter> parent(GetVarTab());
    if (!parent)
        Missing();
    const CPELTPtr<IZOLTSegmentParameter> segment = Segment();
    // A record the table does not hold reads as NaN: a window it cannot give.
    const auto read = [](auto&& get) {
        try {
            return get();
        } catch (CPELTException* e) {
            // Exceptions are thrown as pointers, so one that is swallowed has to be deleted here.
            e->Delete();
            return std::numeric_limits<double>::quiet_NaN();
        }
    };
    // The acquisition records of the three values, in the order the window uses them.
    return {{{"Urefl", read([&] { return segment->GetSegmentReflectorVoltage(); })},
             {"RefFull", read([&] { return segment->GetFullReflectorVoltage(); })},
             {"Parent", read([&] { return parent->GetParentMass(); })}}};
}

double CZOLTSegmentSpectrum::WindowBase() const {
    // With a segment voltage of 15, a full voltage of 30 and a parent mass of 2000 the base is
    // 1000; a factor of 0.5 then stands for mass 500.
    const auto records = WindowRecords();
    return records[0].second / records[1].second * records[2].second;
}

bool CZOLTSegmentSpectrum::HasSegmentCalibration() const {
    const CPELTPtr<ICalibration>& calibration = GetCalibration();
    return calibration && calibration->GetCalibrator().GetStrategyID() == kFragmentSegmentStrategy;
}

bool CZOLTSegmentSpectrum::HasSegmentWindow() const {
    // Written as a negated test so that NaN fails it along with zero, negative and infinite
    // values.
    for (const auto& [name, value] : WindowRecords())
        if (!(std::isfinite(value) && value > 0.0))
            return false;
    // Three good records can still overflow: 1e200 / 1e-200 is infinite.
    return std::isfinite(WindowBase());
}

std::string CZOLTSegmentSpectrum::WindowlessRecord(std::string& value) const {
    // The first bad record in window order is the one named, so a zero segment voltage hides a
    // missing parent mass. NaN is given as "missing", a zero as "0".
    for (const auto& [name, number] : WindowRecords())
        if (!(std::isfinite(number) && number > 0.0)) {
            value =
                std::isnan(number) ? std::string("missing") : platform::crt::Format("%g", number);
            return name;
        }
    value.clear();
    return {};
}

// On false the index is left untouched, and the callers fall back to the first or last data point.
bool CZOLTSegmentSpectrum::WindowIndex(double factor, int& index) const {
    if (!HasSegmentCalibration())
        return false;
    // A zero or missing voltage or parent mass gives no window: the whole data, as
    // under any other calibration, rather than one index made from a NaN.
    if (!HasSegmentWindow())
        return false;
    index = GetCalibration()->MassToIndex(factor * WindowBase());
    return true;
}

int CZOLTSegmentSpectrum::SegmentStartIndex() const {
    const int count =
        GetData() && GetData()->GetYData() ? static_cast<int>(GetData()->GetYData()->GetSize()) : 0;
    int index = 0;
    // The factor is read before the calibration is looked at, so a table without the segment
    // parameters throws under any calibration.
    if (!WindowIndex(GetPSDLow(), index) || index < 0)
        return 0;
    return index >= count ? count - 1 : index;
}

int CZOLTSegmentSpectrum::SegmentEndIndex() const {
    const int count =
        GetData() && GetData()->GetYData() ? static_cast<int>(GetData()->GetYData()->GetSize()) : 0;
    int index = 0;
    if (!WindowIndex(GetPSDHigh(), index))
        return count - 1;
    if (index < 0)
        return 0;
    // An index beyond the data is pulled back to the last point: with 1000 points, 1200 becomes
    // 999.
    return index < count ? index : count - 1;
}

void CZOLTSegmentSpectrum::SetSpectrumRange() {
    if (!GetCalibration() || !GetVarTab() || !GetData())
        Missing();
    // Both indexes are computed before either is stored, so a throw while reading the table leaves
    // the old range whole.
    const int start = SegmentStartIndex();
    const int end = SegmentEndIndex();
    GetData()->SetStartIndex(start);
    GetData()->SetEndIndex(end);
}

void CZOLTSegmentSpectrum::UpdateWindow(bool start, bool end) {
    if (!GetData())
        Missing();
    if (start)
        GetData()->SetStartIndex(SegmentStartIndex());
    if (end)
        GetData()->SetEndIndex(SegmentEndIndex());
    // Comes last so that it runs with the new bounds in place.
    GetData()->RecalculateMinMax();
}

void CZOLTSegmentSpectrum::Calibrate(CPELTPtr<ICalibration> calibration) {
    Kind::Calibrate(std::move(calibration));
    // The indexes come from the calibration's mass mapping, so they are computed only after the
    // new calibration is in.
    SetSpectrumRange();
}

void CZOLTSegmentSpectrum::SetParentMass(double mass) {
    if (!(mass >= 0.0))
        return;
    const CPELTPtr<ICalibration>& current = GetCalibration();
    if (!current)
        Missing();
    // The new mass goes into a clone, so whoever else holds the current calibration does not see
    // it change.
    CPELTPtr<ICalibration> moved(current.Clone());
    VEXA::QUOR::CCalibrator calibrator(moved->GetCalibrator());
    VEXA::QUOR::CPSDCalibrationConstants constants;
    // Constants of another class carry no parent mass to set; the clone then goes in unchanged and
    // only the table gets the new mass.
    if (ReadPSD(calibrator, constants)) {
        constants.Set_MParent(mass);
        calibrator.SetCalibConstants(constants);
        moved->SetCalibrator(calibrator);
    }
    Calibrate(moved);
    CPELTPtr<IMSMSParameter> parent(GetVarTab());
    if (!parent)
        Missing();
    parent->SetParentMass(mass);
    // Calibrate set the window while the table still held the old mass, so both bounds are
    // computed again.
    UpdateWindow(true, true);
}

void CZOLTSegmentSpectrum::SetPSDLow(double value) {
    if (!(value >= 0.0))
        return;
    Segment()->SetPSDLow(value);
    UpdateWindow(true, false);
}

void CZOLTSegmentSpectrum::SetPSDHigh(double value) {
    if (!(value >= 0.0))
        return;
    Segment()->SetPSDHigh(value);
    UpdateWindow(false, true);
}

void CZOLTSegmentSpectrum::SetSegmentReflectorVoltage(double value) {
    // The voltage scales both bounds and is not checked here; a zero is stored and opens the
    // window to the whole data.
    Segment()->SetSegmentReflectorVoltage(value);
    UpdateWindow(true, true);
}

void CZOLTSegmentSpectrum::SetFullReflectorVoltage(double value) {
    Segment()->SetFullReflectorVoltage(value);
    UpdateWindow(true, true);
}

void CZOLTSegmentSpectrum::CalibrateWithPSDFile(CPELTPtr<ICalibration> file) {
    namespace QUOR = VEXA::QUOR;
    if (!file)
        Missing();
    // Held by value, because the rollback needs the old calibration after the data has been given
    // the new one.
    const CPELTPtr<ICalibration> current = GetCalibration();
    if (!current)
        PSDFailed();
    QUOR::CPSDCalibrationConstants own, given;
    if (!ReadPSD(current->GetCalibrator(), own) || !ReadPSD(file->GetCalibrator(), given))
        PSDFailed();

    // The spectrum's own time-of-flight law with the file's segment law.
    QUOR::CPSDCalibrationConstants made;
    QUOR::CTOFCalibrationConstants tof;
    std::vector<double> psd, spc, ocp;
    double uReference = 0, uSegment = 0, mParent = 0, mCalParent = 0;
    int first = 0, last = 0;
    // Each mode has its own set of coefficients and its own Init overload. The file's
    // time-of-flight constants are read into a local and dropped, while its voltages and parent
    // mass are kept.
    switch (given.Get_PSDMode()) {
    case QUOR::CPSDCalibrationConstants::PSD_MODE_PSD:
        given.Get_Data(tof, psd, uReference, uSegment, mParent, first, last);
        made.Init(own.m_tofConstants, psd, uReference, uSegment, mParent, first, last);
        break;
    case QUOR::CPSDCalibrationConstants::PSD_MODE_SPCOCP:
        given.Get_Data(tof, spc, ocp, uReference, uSegment, mParent, mCalParent, first, last);
        made.Init(own.m_tofConstants, spc, ocp, uReference, uSegment, mParent, mCalParent, first,
                  last);
        break;
    case QUOR::CPSDCalibrationConstants::PSD_MODE_SCALING:
        given.Get_Data(tof, psd, uReference, uSegment, mParent, first, last);
        made.Init(own.m_tofConstants, uReference, uSegment, mParent, first, last);
        break;
    default:
        PSDFailed();
    }
    QUOR::CCalibrator law(current->GetCalibrator());
    law.SetCalibConstants(made);
    CPELTPtr<ICalibration> moved(current.Clone());
    moved->SetCalibrator(law);

    CPELTPtr<ICalibrationObject> data(GetData());
    if (!data || !GetData()->GetXData())
        Missing();
    // A reference into the live data: the conversion overwrites the masses themselves, so the copy
    // below is the only way back.
    std::vector<double>& masses = GetData()->GetXData()->Vector();
    const std::vector<double> oldMasses = masses;
    auto restore = [&] {
        GetData()->GetXData()->Vector() = oldMasses;
        data->SetCalibration(current);
        GetData()->RecalculateMinMax();
    };
    // The masses move from the old law to the new one through the raw axis.
    QUOR::CCalibrator convert(current->GetCalibrator());
    // The old constants must be saved before the new ones replace them, since the conversion needs
    // both laws.
    convert.SaveCalibConstants();
    convert.SetCalibConstants(made);
    int state = convert.RecalibrateMasses(masses);
    if (state == kCalibratorOK)
        state = law.GetCalibrationError();
    // A law that does not convert leaves fill values, which are no masses either.
    if (state != kCalibratorOK) {
        restore();
        PELTError<kMassConversionFailed>::Args<1>::Error(platform::crt::Format("%d", state));
    }
    data->SetCalibration(moved);
    GetData()->RecalculateMinMax();
    // All parts change or none: an axis that is no axis leaves the spectrum as it was.
    if (!GetData()->IsXMonoton()) {
        restore();
        PELTError<kMassAxisNotMonotonic>::Args<0>::Error();
    }
    if (CPELTPtr<ICalibratable> peaks(GetPeakList()); peaks) {
        // The data is already converted at this point, so a failure in the peak list has to undo
        // both. The second exception is deleted, and the first one is rethrown undeleted for the
        // caller.
        try {
            peaks->Calibrate(moved);
        } catch (CPELTException*) {
            // Moving the peaks back to the law they were computed under restores them.
            try {
                peaks->Calibrate(current);
            } catch (CPELTException* again) {
                again->Delete();
            }
            restore();
            throw;
        }
    }
    // Left until the steps that can roll back are over, because restore does not touch the
    // variable table.
    if (GetVarTab())
        GetVarTab()->UpdateVarTab(CPELTPtr<IObject>(moved));
    CPELTPtr<ISpectrum> self(static_cast<ISpectrum*>(this));
    GetModifiedEvent().Fire<ISpectrumEventHandler>(
        [&](ISpectrumEventHandler* h) { h->OnSpectrumCalibrated(self); });
    // The window depends on both the calibration and the table, so it is computed after both have
    // been updated.
    SetSpectrumRange();
}

} // namespace VEXA::PELT

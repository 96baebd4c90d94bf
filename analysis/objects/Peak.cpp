/*
 * Holds the values of one mass peak in a value map and moves them when the calibration changes.
 * The standard, quil and general peaks are filled from a finder's result row: valid fields are
 * entered, invalid ones skipped. Calibrate combines the old calibrator with the new main constants
 * and passes both to Recalibrate, which writes the peak into a row, lets the toolbox convert it
 * and reads it back. SetCalibration, in contrast, swaps the calibration and leaves the values
 * alone. Width is derived from m/z and resolution, so the m/z must be set before the width.
 */
#include "analysis/objects/Peak.h"

#include "toolbox/calibration/CalibrationTools.h"

#include <cmath>
#include <limits>
#include <memory>

namespace VEXA::PELT {

using VEXA::QUOR::CCalibrator;
using VEXA::QUOR::tagPeakFinderResult;
using VEXA::QUOR::tagStandardFinderResult;
using K = CPeakConstants;

namespace {

// Lower bound for m/z and width before one is divided by the other; about 2.2e-16, so zero and
// negative values are kept out.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr int kToolboxOK = 1;
constexpr int kToolboxMassNotSet = 108; // a row without m/z: nothing to move

// Moves a row's values from the old calibrator's constants to the new one's: a working
// calibrator that holds the old constants as its saved set and the new ones as current.
// True when the toolbox converted the whole row (or there was nothing to convert).
template <class Row>
bool RecalibrateRow(Row& row, const CCalibrator& oldCalibrator, const CCalibrator& newCalibrator) {
    // The constants come as an object that this function owns and must free; null means there is
    // nothing to convert to, and the row stays as it is.
    std::unique_ptr<VEXA::QUOR::CCalibrationConstants> newConstants(
        newCalibrator.GetCalibConstants());
    if (!newConstants)
        return false;
    // Works on a copy, as both calibrators are shared and const. The save must come before the new
    // constants are set: the other way round the saved set would be the new one, and the
    // conversion would have no old law to start from.
    CCalibrator work(oldCalibrator);
    work.SaveCalibConstants();
    work.SetCalibConstants(*newConstants);
    if (work.WQH_IsSet())
        work.SetWQHUse(newCalibrator.GetWQHUse());
    const int code = work.RecalibrateResultTags(row);
    // A row without m/z counts as success, so a peak that has none still takes over the new
    // calibration in Calibrate.
    return code == kToolboxOK || code == kToolboxMassNotSet;
}

} // namespace

// ---- CPeak ----

CPeak::CPeak(const CPeak& other)
    : CValueMap(other), IPeak(other), ICreationCounter(other), ICalibrationObject(other),
      ICalibratable(other), m_pCalibration(other.m_pCalibration.Clone()),
      m_CreationID(other.m_CreationID) {}

CPELTPtr<IPeak> CPeak::Create(_EPeakFinderAlgorithm algorithm,
                              const CPELTPtr<ICalibration>& calibration) {
    auto* made = new CPeak(calibration);
    made->SetIntegerValue(K::s_sPeakFinderAlgorithm, algorithm);
    return Hold(made);
}

// The copy constructor clones the calibration too, so recalibrating the copy leaves the source
// alone. The cast goes through IPeak because the object has several IObject faces and a direct
// cast would be ambiguous. The copy is held before notification goes on, so its count is already 1
// by then.
CPELTPtr<IObject> CPeak::Clone() const {
    auto* made = new CPeak(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPeak*>(made)));
    made->SwitchNotificationOn();
    return held;
}

bool CPeak::GetPeakFinderAlgorithm(_EPeakFinderAlgorithm& algorithm) const {
    return GetIntegerValue(K::s_sPeakFinderAlgorithm, algorithm);
}
void CPeak::SetPeakFinderAlgorithm(_EPeakFinderAlgorithm algorithm) {
    SetIntegerValue(K::s_sPeakFinderAlgorithm, algorithm);
}
bool CPeak::GetType(int& type) const {
    return GetIntegerValue(K::s_sType, type);
}
void CPeak::SetType(int type) {
    SetIntegerValue(K::s_sType, type);
}
bool CPeak::GetMass(double& mass) const {
    return GetDoubleValue(K::s_sMass, mass);
}
// The index is derived from the m/z by the calibration held at the time of the call; without a
// calibration the stored index is left as it is.
void CPeak::SetMass(double mass) {
    SetDoubleValue(K::s_sMass, mass);
    if (m_pCalibration)
        SetDoubleValue(K::s_sIndex, m_pCalibration->MassToDIndex(mass));
}
bool CPeak::GetIntensity(double& intensity) const {
    return GetDoubleValue(K::s_sIntensity, intensity);
}
void CPeak::SetIntensity(double intensity) {
    SetDoubleValue(K::s_sIntensity, intensity);
}
bool CPeak::GetArea(double& area) const {
    return GetDoubleValue(K::s_sArea, area);
}
void CPeak::SetArea(double area) {
    SetDoubleValue(K::s_sArea, area);
}
// Computed from m/z and resolution: 1000 at resolution 5000 gives 0.2. If the m/z alone is then
// set to 2000, the resolution stays and the width becomes 0.4. False when either value is absent.
bool CPeak::GetWidth(double& width) const {
    double mass = 0, resolution = 0;
    if (!GetMass(mass) || !GetResolution(resolution))
        return false;
    width = mass / resolution;
    return true;
}
// Stores the width as a resolution: 0.2 at m/z 1000 becomes 5000. Without an m/z, or with a width
// that is not positive, the call has no effect, so callers set the m/z first.
void CPeak::SetWidth(double width) {
    double mass = 0;
    if (GetMass(mass) && width > 0.0)
        SetResolution(mass / width);
}
bool CPeak::GetStartIndex(double& index) const {
    return GetDoubleValue(K::s_sStartIndex, index);
}
void CPeak::SetStartIndex(double index) {
    SetDoubleValue(K::s_sStartIndex, index);
}
bool CPeak::GetEndIndex(double& index) const {
    return GetDoubleValue(K::s_sEndIndex, index);
}
void CPeak::SetEndIndex(double index) {
    SetDoubleValue(K::s_sEndIndex, index);
}
bool CPeak::GetGoodness(double& goodness) const {
    return GetDoubleValue(K::s_sGoodness, goodness);
}
void CPeak::SetGoodness(double goodness) {
    SetDoubleValue(K::s_sGoodness, goodness);
}
bool CPeak::GetSignalToNoiseRatio(double& ratio) const {
    return GetDoubleValue(K::s_sSignalToNoiseRatio, ratio);
}
void CPeak::SetSignalToNoiseRatio(double ratio) {
    SetDoubleValue(K::s_sSignalToNoiseRatio, ratio);
}
bool CPeak::GetResolution(double& resolution) const {
    return GetDoubleValue(K::s_sResolution, resolution);
}
void CPeak::SetResolution(double resolution) {
    SetDoubleValue(K::s_sResolution, resolution);
}
bool CPeak::GetChiSquare(double& chiSquare) const {
    return GetDoubleValue(K::s_sChiSquare, chiSquare);
}
void CPeak::SetChiSquare(double chiSquare) {
    SetDoubleValue(K::s_sChiSquare, chiSquare);
}
bool CPeak::GetBaselineHeight(double& height) const {
    return GetDoubleValue(K::s_sBaselineHeight, height);
}
void CPeak::SetBaselineHeight(double height) {
    SetDoubleValue(K::s_sBaselineHeight, height);
}
bool CPeak::GetBackgroundFlag(bool& background) const {
    return GetBoolValue(K::s_sBackground, background);
}
void CPeak::SetBackgroundFlag(bool background) {
    SetBoolValue(K::s_sBackground, background);
}

void CPeak::SetCalibration(CPELTPtr<ICalibration> calibration) {
    // Compares the pointers, not the contents: a clone with equal constants counts as a new
    // calibration and marks the peak modified.
    if (calibration == m_pCalibration)
        return;
    m_pCalibration = calibration;
    SetModifiedFlag(true);
}

// Moves the values from the present calibration to the given one. If either is null there is no
// pair of laws to convert between, and only the pointer changes. A refusal is not reported: the
// peak simply keeps its old calibration.
void CPeak::Calibrate(CPELTPtr<ICalibration> calibration) {
    if (!m_pCalibration || !calibration) {
        m_pCalibration = calibration;
        SetModifiedFlag(true);
        return;
    }
    // The old calibrator with the new main constants: only the law moves, every other
    // property of the old calibrator stays.
    const CCalibrator& target = calibration->GetCalibrator();
    // A calibrator without a usable law hands out no main constants: moving the values to
    // the start values (mass = raw) would be a plainly wrong result.
    if (!target.GetCalibrationStatus())
        return;
    CCalibrator moved(m_pCalibration->GetCalibrator());
    double c0 = 0.0, c1 = 1.0, c2 = 0.0;
    // Starts as an impossible mode, so that a mode the target does not supply is noticed below.
    int mode = -1;
    target.GetMainCalibConstants(c0, c1, c2, mode);
    // Without a usable mode the third constant decides: c2 = 0 gives mode 1, anything else mode 2.
    if (mode < 1)
        mode = c2 == 0.0 ? 1 : 2;
    moved.SetMainCalibConstants(c0, c1, c2, mode);
    // Only the use setting is taken over, and only when both calibrators have WQH set; otherwise
    // the old calibrator's state stays.
    if (moved.WQH_IsSet() && target.WQH_IsSet())
        moved.SetWQHUse(target.GetWQHUse());
    if (!Recalibrate(m_pCalibration->GetCalibrator(), moved))
        return;
    // Stored only after the values have moved: Recalibrate reads the peak through the calibration
    // it still holds, and a failure must leave the old one in place.
    m_pCalibration = calibration;
    SetModifiedFlag(true);
}

// Leaves the resolution alone unless the row supplies both values and both lie above the bound,
// which also rules out a division by zero.
void CPeak::SetResolutionFromRow(bool massValid, double mass, bool widthValid, double width) {
    if (massValid && widthValid && mass > kEpsilon && width > kEpsilon)
        SetResolution(mass / width);
}

bool CPeak::Recalibrate(const CCalibrator& oldCalibrator, const CCalibrator& newCalibrator) {
    tagPeakFinderResult row;
    // The temporary pointer raises the count and lowers it again, so the peak must already be held
    // by a CPELTPtr: from a count of 0 the release would delete it here. The answer is ignored,
    // since a peak without m/z or intensity still fills the row's flags.
    CQUORConverter::ConvertPeak(CPELTPtr<IPeak>(static_cast<IPeak*>(this)), row);
    if (!RecalibrateRow(row, oldCalibrator, newCalibrator))
        return false;
    CQUORConverter::ConvertPeak(row, CPELTPtr<IPeak>(static_cast<IPeak*>(this)));
    SetType(0);
    SetModifiedFlag(true);
    return true;
}

// ---- CStandardPeak ----

CStandardPeak::CStandardPeak(const tagStandardFinderResult& row,
                             const CPELTPtr<ICalibration>& calibration)
    : CPeak(calibration), m_Row(row) {}

CPELTPtr<IPeak> CStandardPeak::Create(_EPeakFinderAlgorithm algorithm,
                                      const tagStandardFinderResult& row,
                                      const CPELTPtr<ICalibration>& calibration) {
    auto* made = new CStandardPeak(row, calibration);
    CPELTPtr<IPeak> held(static_cast<IPeak*>(made));
    // Filled while notification is still off: no change event for a new peak.
    made->SetIntegerValue(K::s_sPeakFinderAlgorithm, algorithm);
    made->FillFrom(row);
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CStandardPeak::Clone() const {
    auto* made = new CStandardPeak(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPeak*>(made)));
    made->SwitchNotificationOn();
    return held;
}

// Enters the valid fields only, so a value the row lacks keeps what the peak already holds. The
// m/z goes first because SetWidth divides it by the width.
void CStandardPeak::FillFrom(const tagStandardFinderResult& row) {
    if (row.MassValid)
        SetMass(row.Mass);
    if (row.IntensityValid)
        SetIntensity(row.Intensity);
    if (row.AreaValid)
        SetArea(row.Area);
    if (row.WidthValid)
        SetWidth(row.Width);
    if (row.StartIdxValid)
        SetStartIndex(static_cast<double>(row.StartIdx));
    if (row.EndIdxValid)
        SetEndIndex(static_cast<double>(row.EndIdx));
    if (row.GoodnessValid)
        SetGoodness(row.Goodness);
    if (row.SNRatioValid)
        SetSignalToNoiseRatio(row.SNRatio);
    SetResolutionFromRow(row.MassValid, row.Mass, row.WidthValid, row.Width);
    SetType(0);
}

tagStandardFinderResult CStandardPeak::ReadRow() const {
    // Starts from the finder's row, so fields the peak has no value for keep the finder's
    // contents, while the flags set below tell what the peak holds now.
    tagStandardFinderResult row = m_Row;
    row.MassValid = GetMass(row.Mass);
    row.IntensityValid = GetIntensity(row.Intensity);
    row.AreaValid = GetArea(row.Area);
    row.WidthValid = GetWidth(row.Width);
    row.GoodnessValid = GetGoodness(row.Goodness);
    row.SNRatioValid = GetSignalToNoiseRatio(row.SNRatio);
    double index = 0;
    row.StartIdxValid = GetStartIndex(index);
    // The row's bounds are whole numbers: 12.7 becomes 12, and -0.5 becomes -1 where a plain cast
    // would give 0. Recalibrating therefore drops the fraction of a bound set by hand.
    if (row.StartIdxValid)
        row.StartIdx = static_cast<int32_t>(std::floor(index));
    row.EndIdxValid = GetEndIndex(index);
    // Without an end index the variable may still hold the start index, so the flag must be tested
    // before it is copied.
    if (row.EndIdxValid)
        row.EndIdx = static_cast<int32_t>(std::floor(index));
    return row;
}

bool CStandardPeak::Recalibrate(const CCalibrator& oldCalibrator,
                                const CCalibrator& newCalibrator) {
    // The conversion runs on a local row; if it fails, the peak has not been touched.
    tagStandardFinderResult row = ReadRow();
    if (!RecalibrateRow(row, oldCalibrator, newCalibrator))
        return false;
    FillFrom(row);
    SetModifiedFlag(true);
    return true;
}

// ---- CQuilPeak ----

CPELTPtr<IPeak> CQuilPeak::Create(_EPeakFinderAlgorithm algorithm,
                                  VEXA::QUOR::tagQuilFinderResult row,
                                  const CPELTPtr<ICalibration>& calibration) {
    auto* made = new CQuilPeak(std::move(row), calibration);
    CPELTPtr<IPeak> held(static_cast<IPeak*>(made));
    // Filled while notification is still off: no change event for a new peak.
    made->SetIntegerValue(K::s_sPeakFinderAlgorithm, algorithm);
    // Reads the peak's own row, because the parameter was moved from when the peak was
    // constructed.
    made->FillFrom(made->m_Row);
    made->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CQuilPeak::Clone() const {
    auto* made = new CQuilPeak(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPeak*>(made)));
    made->SwitchNotificationOn();
    return held;
}

void CQuilPeak::FillFrom(const VEXA::QUOR::tagQuilFinderResult& row) {
    using R = VEXA::QUOR::tagQuilFinderResult;
    // The row's own m/z and intensity flags decide; the values shown are the fitted ones.
    if (row.IsValid(R::V_Mass))
        SetMass(row.m_dMassMIso);
    if (row.IsValid(R::V_Intensity))
        SetIntensity(row.m_dIntensityMIso);
    if (row.IsValid(R::V_Area))
        SetArea(row.m_dArea);
    if (row.IsValid(R::V_Width))
        SetWidth(row.m_dWidth);
    if (row.IsValid(R::V_StartIndex))
        SetStartIndex(static_cast<double>(row.m_nStartIndex));
    if (row.IsValid(R::V_EndIndex))
        SetEndIndex(static_cast<double>(row.m_nEndIndex));
    if (row.IsValid(R::V_Goodness))
        SetGoodness(row.m_dGoodness);
    if (row.IsValid(R::V_SNRatio))
        SetSignalToNoiseRatio(row.md_SNRatio);
    // Comes after SetWidth on purpose, as both write the resolution and the last one wins. With
    // m/z 1000 and width 0.2 the peak first gets 5000; a row resolution of 4000 replaces it, and
    // GetWidth then answers 0.25.
    if (row.IsValid(R::V_Resolution))
        SetResolution(row.m_dResolution);
    if (row.IsValid(R::V_ChiSq))
        SetChiSquare(row.m_dChiSq);
    SetType(0);
}

VEXA::QUOR::tagQuilFinderResult CQuilPeak::ReadRow() const {
    using R = VEXA::QUOR::tagQuilFinderResult;
    R row = m_Row;
    // Refreshes the flags of the fitted values; V_Mass and V_Intensity, which FillFrom tests, keep
    // the state of the stored row.
    row.SetValid(R::V_MassMIso, GetMass(row.m_dMassMIso));
    row.SetValid(R::V_IntensityMIso, GetIntensity(row.m_dIntensityMIso));
    row.SetValid(R::V_Area, GetArea(row.m_dArea));
    row.SetValid(R::V_Width, GetWidth(row.m_dWidth));
    double index = 0;
    row.SetValid(R::V_StartIndex, GetStartIndex(index));
    if (row.IsValid(R::V_StartIndex))
        row.m_nStartIndex = static_cast<int32_t>(std::floor(index));
    row.SetValid(R::V_EndIndex, GetEndIndex(index));
    if (row.IsValid(R::V_EndIndex))
        row.m_nEndIndex = static_cast<int32_t>(std::floor(index));
    row.SetValid(R::V_Goodness, GetGoodness(row.m_dGoodness));
    row.SetValid(R::V_SNRatio, GetSignalToNoiseRatio(row.md_SNRatio));
    row.SetValid(R::V_Resolution, GetResolution(row.m_dResolution));
    row.SetValid(R::V_ChiSq, GetChiSquare(row.m_dChiSq));
    return row;
}

bool CQuilPeak::Recalibrate(const CCalibrator& oldCalibrator, const CCalibrator& newCalibrator) {
    VEXA::QUOR::tagQuilFinderResult row = ReadRow();
    // Like the other peaks: a row the toolbox converts only in part changes nothing, so
    // values and calibration stay a pair.
    const int code = VEXA::QUOR::CCalibrationTools().Recalibrate(row, oldCalibrator, newCalibrator);
    if (code != kToolboxOK && code != kToolboxMassNotSet)
        return false;
    FillFrom(row);
    SetModifiedFlag(true);
    return true;
}

// ---- CGeneralPeak ----

CPELTPtr<IPeak> CGeneralPeak::Create(_EPeakFinderAlgorithm algorithm,
                                     const tagPeakFinderResult& row,
                                     const CPELTPtr<ICalibration>& calibration) {
    auto* made = new CGeneralPeak(row, calibration);
    // Held before it is filled, because ConvertPeak takes the peak as a smart pointer.
    CPELTPtr<IPeak> held = Hold(made);
    made->SetIntegerValue(K::s_sPeakFinderAlgorithm, algorithm);
    CQUORConverter::ConvertPeak(row, held);
    made->SetType(0);
    return held;
}

CPELTPtr<IObject> CGeneralPeak::Clone() const {
    auto* made = new CGeneralPeak(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IPeak*>(made)));
    made->SwitchNotificationOn();
    return held;
}

bool CGeneralPeak::Recalibrate(const CCalibrator& oldCalibrator, const CCalibrator& newCalibrator) {
    tagPeakFinderResult row = m_Row;
    // Keeps the peak counted for the whole call and serves both conversions. As in CPeak, the peak
    // must already be held elsewhere, or the release at the end would delete it.
    CPELTPtr<IPeak> self(static_cast<IPeak*>(this));
    CQUORConverter::ConvertPeak(self, row);
    if (!RecalibrateRow(row, oldCalibrator, newCalibrator))
        return false;
    CQUORConverter::ConvertPeak(row, self);
    SetType(0);
    SetModifiedFlag(true);
    return true;
}

// ---- CQUORConverter ----

bool CQUORConverter::ConvertPeak(const CPELTPtr<IPeak>& peak, tagPeakFinderResult& row) {
    if (!peak)
        return false;
    row.MassValid = peak->GetMass(row.Mass);
    row.IntensityValid = peak->GetIntensity(row.Intensity);
    row.AreaValid = peak->GetArea(row.Area);
    row.WidthValid = peak->GetWidth(row.Width);
    row.StartIdxValid = peak->GetStartIndex(row.StartIdx);
    row.EndIdxValid = peak->GetEndIndex(row.EndIdx);
    row.GoodnessValid = peak->GetGoodness(row.Goodness);
    row.SNRatioValid = peak->GetSignalToNoiseRatio(row.SNRatio);
    row.BaselineValid = peak->GetBaselineHeight(row.Baseline);
    // Even when this answers false the fields above are already written; only the index fields
    // keep what the caller's row had.
    if (!row.MassValid || !row.IntensityValid)
        return false;
    // A cross-cast: null when the peak's class has no calibration face, which is treated like a
    // peak without a calibration.
    CPELTPtr<ICalibrationObject> calibrated(peak);
    if (calibrated && calibrated->GetCalibration()) {
        const CPELTPtr<ICalibration>& calibration = calibrated->GetCalibration();
        // Both indices are computed afresh from the m/z, not read from the index the peak stores.
        row.Set_PeakIndex(calibration->MassToIndex(row.Mass));
        row.Set_DoubleIndex(calibration->MassToDIndex(row.Mass));
    } else {
        // Cleared explicitly, since the row may arrive with indices from an earlier use, as the
        // copy of the stored row in CGeneralPeak can.
        row.PeakIndexValid = false;
        row.DoubleIndexValid = false;
    }
    return true;
}

bool CQUORConverter::ConvertPeak(const tagPeakFinderResult& row, const CPELTPtr<IPeak>& peak) {
    if (!peak)
        return false;
    // Invalid fields are skipped, not erased, so the peak keeps its own values there. The m/z
    // precedes the width, which CPeak can only store with an m/z present.
    if (row.MassValid)
        peak->SetMass(row.Mass);
    if (row.IntensityValid)
        peak->SetIntensity(row.Intensity);
    if (row.AreaValid)
        peak->SetArea(row.Area);
    if (row.WidthValid)
        peak->SetWidth(row.Width);
    if (row.StartIdxValid)
        peak->SetStartIndex(row.StartIdx);
    if (row.EndIdxValid)
        peak->SetEndIndex(row.EndIdx);
    if (row.GoodnessValid)
        peak->SetGoodness(row.Goodness);
    if (row.SNRatioValid)
        peak->SetSignalToNoiseRatio(row.SNRatio);
    if (row.BaselineValid)
        peak->SetBaselineHeight(row.Baseline);
    // For m/z 1500 and width 0.3 this stores 5000; a zero in either field leaves the resolution as
    // it is.
    if (row.MassValid && row.WidthValid && row.Mass > kEpsilon && row.Width > kEpsilon)
        peak->SetResolution(row.Mass / row.Width);
    return true;
}

bool CQUORConverter::ConvertCalibrationAlgorithm(
    const _EReCalibrationAlgorithm& algorithm,
    VEXA::QUOR::CReCalibrationControl::ENUM_RECAL_MODE& mode) {
    // The algorithm is carried over by its number, so both enumerations must keep the same order.
    // Numbers outside 0 to kReCalibrationAlgorithmCount - 1 are refused and leave the mode
    // untouched.
    const int32_t value = static_cast<int32_t>(algorithm);
    if (value < 0 || value >= kReCalibrationAlgorithmCount)
        return false;
    mode = static_cast<VEXA::QUOR::CReCalibrationControl::ENUM_RECAL_MODE>(value);
    return true;
}

} // namespace VEXA::PELT

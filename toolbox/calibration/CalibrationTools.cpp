/*
 * Carries peak masses, widths and areas from one calibration to another without searching for the
 * peaks again. A mass goes back to its raw value through the old calibrator and forward through
 * the new one; a width takes the same route as a width in index units, and an area is scaled by
 * how much the mass axis stretches under its peak. The row and column methods build on these
 * scalar and vector conversions, and the CResult overload picks among them by class ID. Widths are
 * converted at the mass the peak had before recalibration, so the callers save that mass before
 * overwriting it. Values are changed in place, and a failure partway leaves the earlier fields of
 * a row already converted.
 */
#include "toolbox/calibration/CalibrationTools.h"

#include <algorithm>
#include <cmath>

#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

namespace VEXA::QUOR {

namespace {

// A small mass window at the peak whose change stands for the local stretch of the axis.
constexpr double kProbeWidth = 0.001;

// Both calibrators must be in the OK state before anything is converted. The old one is asked
// first, so its code is the one returned when both are in error.
CQUORError::ERRORCODES CheckBoth(const CCalibrator& oldCal, const CCalibrator& newCal) {
    const CQUORError::ERRORCODES oldState = oldCal.GetCalibrationError();
    if (oldState != CalibStatus::OK)
        return oldState;
    return newCal.GetCalibrationError();
}

using Row = tagQuilFinderResult;
using V = Row::E_VALID;

// The annotation row's fields by what they measure, in the order they are carried over.
constexpr V kQuilMasses[] = {V::V_MassMIso,    V::V_MassGauss, V::V_MassEMG,
                             V::V_MassAverage, V::V_LeftMass,  V::V_RightMass};
// The sigma and tau values and their errors are spans on the mass axis, so they take the same
// conversion as the widths. V_Width is left out on purpose: Recalibrate handles it separately
// because it needs the value before and after to scale the areas.
constexpr V kQuilWidths[] = {
    V::V_WidthSpare, V::V_WidthMIso,   V::V_WidthGauss,      V::V_WidthEMG, V::V_Sigma,
    V::V_SigmaAlt,   V::V_SigmaGauss,  V::V_SigmaErrorGauss, V::V_SigmaEMG, V::V_SigmaErrorEMG,
    V::V_TauEMG,     V::V_TauErrorEMG, V::V_WidthSpare2};
// These areas belong to one peak and share its bounds, so without indexes a single factor serves
// them all.
constexpr V kQuilAreas[] = {V::V_AreaSpare1, V::V_Area, V::V_AreaSpare2, V::V_AreaEMG,
                            V::V_AreaSpare3};

// Maps a table entry to the field itself, so the conversion can write straight into the row.
// Recalibrate dereferences the result without a null test, so an entry added to kQuilMasses needs
// a case here too.
double* QuilMassField(Row& row, V member) {
    switch (member) {
    case V::V_MassMIso:
        return &row.m_dMassMIso;
    case V::V_MassGauss:
        return &row.m_dMassGauss;
    case V::V_MassEMG:
        return &row.m_dMassEMG;
    case V::V_MassAverage:
        return &row.m_dMassAverage;
    case V::V_LeftMass:
        return &row.m_dLeftMass;
    case V::V_RightMass:
        return &row.m_dRightMass;
    default:
        return nullptr;
    }
}

// Must have a case for each entry of kQuilWidths, because the caller dereferences the pointer
// unchecked.
double* QuilWidthField(Row& row, V member) {
    switch (member) {
    case V::V_WidthSpare:
        return &row.m_dWidthSpare;
    case V::V_WidthMIso:
        return &row.m_dWidthMIso;
    case V::V_WidthGauss:
        return &row.m_dWidthGauss;
    case V::V_WidthEMG:
        return &row.m_dWidthEMG;
    case V::V_Sigma:
        return &row.m_dSigma;
    case V::V_SigmaAlt:
        return &row.m_dSigmaAlt;
    case V::V_SigmaGauss:
        return &row.m_dSigmaGauss;
    case V::V_SigmaErrorGauss:
        return &row.m_dSigmaErrorGauss;
    case V::V_SigmaEMG:
        return &row.m_dSigmaEMG;
    case V::V_SigmaErrorEMG:
        return &row.m_dSigmaErrorEMG;
    case V::V_TauEMG:
        return &row.m_dTauEMG;
    case V::V_TauErrorEMG:
        return &row.m_dTauErrorEMG;
    case V::V_WidthSpare2:
        return &row.m_dWidthSpare2;
    default:
        return nullptr;
    }
}

// Must have a case for each entry of kQuilAreas; both the index path and the factor path of
// Recalibrate write through this pointer unchecked.
double* QuilAreaField(Row& row, V member) {
    switch (member) {
    case V::V_AreaSpare1:
        return &row.m_dAreaSpare1;
    case V::V_Area:
        return &row.m_dArea;
    case V::V_AreaSpare2:
        return &row.m_dAreaSpare2;
    case V::V_AreaEMG:
        return &row.m_dAreaEMG;
    case V::V_AreaSpare3:
        return &row.m_dAreaSpare3;
    default:
        return nullptr;
    }
}

} // namespace

CQUORError::ERRORCODES CCalibrationTools::RecalibrateMass(double& mass, const CCalibrator& oldCal,
                                                          const CCalibrator& newCal) const {
    const ERRORCODES state = CheckBoth(oldCal, newCal);
    if (state != CalibStatus::OK)
        return state;
    // The raw value is the common ground of the two calibrations. If the old one maps some raw
    // value to 500.00 and the new one maps it to 500.01, a mass of 500.00 becomes 500.01.
    mass = newCal.RawToMass(oldCal.MassToRaw(mass));
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CCalibrationTools::RecalibrateMass(std::vector<double>& masses,
                                                          const CCalibrator& oldCal,
                                                          const CCalibrator& newCal) const {
    const ERRORCODES state = CheckBoth(oldCal, newCal);
    if (state != CalibStatus::OK)
        return state;
    std::vector<double> raw;
    oldCal.MassToRaw(masses, raw);
    newCal.RawToMass(raw, masses);
    return CalibStatus::OK;
}

// The mass passed in must be the one under the old calibration; its new value is worked out here
// in a local copy, so the caller's mass stays as it was.
CQUORError::ERRORCODES CCalibrationTools::RecalibrateWidth(const double& mass, double& width,
                                                           const CCalibrator& oldCal,
                                                           const CCalibrator& newCal) const {
    double newMass = mass;
    ERRORCODES code = RecalibrateMass(newMass, oldCal, newCal);
    if (code != CalibStatus::OK)
        return code;
    double indexWidth = 0.0;
    oldCal.MassWidthToIndex(mass, width, indexWidth);
    // The width in index units is what stays constant. If 0.010 at the old mass covers 2 index
    // steps and 2 steps cover 0.012 at the new mass, the width becomes 0.012.
    return newCal.IndexWidthToMass(newMass, indexWidth, width);
}

CQUORError::ERRORCODES CCalibrationTools::RecalibrateWidth(const std::vector<double>& masses,
                                                           std::vector<double>& widths,
                                                           const CCalibrator& oldCal,
                                                           const CCalibrator& newCal) const {
    // With no masses there is nothing to convert, so OK is returned without looking at the
    // calibrators' state.
    if (masses.empty())
        return CalibStatus::OK;
    // The masses are converted in a copy because the loop needs both: the old mass to turn a width
    // into index units, the new one to turn it back.
    std::vector<double> newMasses(masses);
    ERRORCODES code = RecalibrateMass(newMasses, oldCal, newCal);
    if (code != CalibStatus::OK)
        return code;
    // A width is needed for every mass; the shorter list bounds the walk.
    const size_t n = std::min(masses.size(), widths.size());
    // An error ends the walk at once, leaving the widths before it converted and those after it
    // untouched. Widths beyond the last mass are not changed.
    for (size_t i = 0; i < n; ++i) {
        double indexWidth = 0.0;
        code = oldCal.MassWidthToIndex(masses[i], widths[i], indexWidth);
        if (code != CalibStatus::OK)
            return code;
        code = newCal.IndexWidthToMass(newMasses[i], indexWidth, widths[i]);
        if (code != CalibStatus::OK)
            return code;
    }
    return code;
}

// The peak's bounds are given as indexes, which do not move with the calibration; only the masses
// they stand for do. The area is scaled by the ratio of the new mass span to the old one, which
// keeps its mean height over the span.
CQUORError::ERRORCODES CCalibrationTools::RecalibrateArea(double startIndex, double endIndex,
                                                          double& area, const CCalibrator& oldCal,
                                                          const CCalibrator& newCal) const {
    const ERRORCODES state = CheckBoth(oldCal, newCal);
    if (state != CalibStatus::OK)
        return state;
    const double oldStart = oldCal.DIndexToMass(startIndex);
    const double oldEnd = oldCal.DIndexToMass(endIndex);
    const double newStart = newCal.DIndexToMass(startIndex);
    const double newEnd = newCal.DIndexToMass(endIndex);
    // For example, a span going from 0.50 to 0.25 turns an area of 100 into 50. A zero or tiny old
    // span would make the division meaningless, so the area is then kept and OK is still returned.
    // The absolute value lets bounds with a negative span through as well.
    if (std::fabs(oldEnd - oldStart) > 1e-12 && startIndex != endIndex)
        area = (newEnd - newStart) * area / (oldEnd - oldStart);
    return CalibStatus::OK;
}

CQUORError::ERRORCODES CCalibrationTools::RecalibrateArea(const std::vector<double>& startIndexes,
                                                          const std::vector<double>& endIndexes,
                                                          std::vector<double>& areas,
                                                          const CCalibrator& oldCal,
                                                          const CCalibrator& newCal) const {
    const ERRORCODES state = CheckBoth(oldCal, newCal);
    if (state != CalibStatus::OK)
        return state;
    // The bounds are converted as whole columns under both calibrators before any area is touched,
    // so an error in one of these four calls leaves the areas unchanged.
    std::vector<double> oldStart, oldEnd, newStart, newEnd;
    ERRORCODES code = oldCal.DIndexToMass(startIndexes, oldStart);
    if (code != CalibStatus::OK)
        return code;
    code = oldCal.DIndexToMass(endIndexes, oldEnd);
    if (code != CalibStatus::OK)
        return code;
    code = newCal.DIndexToMass(startIndexes, newStart);
    if (code != CalibStatus::OK)
        return code;
    code = newCal.DIndexToMass(endIndexes, newEnd);
    if (code != CalibStatus::OK)
        return code;
    // Index columns shorter than the areas would be read past their end.
    const size_t n = std::min({areas.size(), startIndexes.size(), endIndexes.size()});
    // Same scaling and same guard as for a single area; an entry with a degenerate span keeps its
    // area while the others go on.
    for (size_t i = 0; i < n; ++i) {
        const double oldSpan = oldEnd[i] - oldStart[i];
        if (std::fabs(oldSpan) > 1e-12 && startIndexes[i] != endIndexes[i])
            areas[i] = (newEnd[i] - newStart[i]) * areas[i] / oldSpan;
    }
    return code;
}

// Shared by the row types that have plain fields with a Valid flag each. Fields not flagged valid
// are left alone, and the area uses the best information the row offers: its index bounds, then
// the change of its own width, then the local stretch of the axis.
template <class PeakRow>
CQUORError::ERRORCODES CCalibrationTools::RecalibratePeakRow(PeakRow& row,
                                                             const CCalibrator& oldCal,
                                                             const CCalibrator& newCal) const {
    const ERRORCODES state = CheckBoth(oldCal, newCal);
    if (state != CalibStatus::OK)
        return state;
    // Saved before the mass is overwritten, since the width and probe conversions below expect the
    // old mass.
    const double oldMass = row.Mass;
    if (row.MassValid) {
        const ERRORCODES code = RecalibrateMass(row.Mass, oldCal, newCal);
        if (code != CalibStatus::OK)
            return code;
    }
    ERRORCODES widthCode = CalibStatus::OK;
    double oldWidth = 0.0, newWidth = 0.0;
    if (row.WidthValid) {
        oldWidth = row.Width;
        widthCode = RecalibrateWidth(oldMass, row.Width, oldCal, newCal);
        if (widthCode != CalibStatus::OK)
            return widthCode;
        newWidth = row.Width;
    }
    if (!row.AreaValid)
        return widthCode;
    // The bounds give the exact mass span under the peak, so they take precedence over the width
    // estimates below.
    if (row.StartIdxValid && row.EndIdxValid)
        return RecalibrateArea(static_cast<double>(row.StartIdx), static_cast<double>(row.EndIdx),
                               row.Area, oldCal, newCal);
    // Without bounds the area is taken to grow with the peak's width: a width going from 0.02 to
    // 0.03 turns an area of 100 into 150. The old width must be clearly nonzero to divide by.
    if (row.WidthValid && std::fabs(oldWidth) > 1e-12) {
        row.Area = newWidth * row.Area / oldWidth;
    } else {
        // No usable width either, so a window of kProbeWidth is recalibrated at the peak. The
        // factor 1000 is 1 / kProbeWidth and must change with it: a probe that comes back as 0.002
        // gives 0.002 * 1000 = 2 and doubles the area.
        double probe = kProbeWidth;
        RecalibrateWidth(oldMass, probe, oldCal, newCal);
        row.Area = probe * row.Area * 1000.0;
    }
    return widthCode;
}

CQUORError::ERRORCODES CCalibrationTools::Recalibrate(tagPeakFinderResult& row,
                                                      const CCalibrator& oldCal,
                                                      const CCalibrator& newCal) const {
    return RecalibratePeakRow(row, oldCal, newCal);
}

CQUORError::ERRORCODES CCalibrationTools::Recalibrate(tagStandardFinderResult& row,
                                                      const CCalibrator& oldCal,
                                                      const CCalibrator& newCal) const {
    return RecalibratePeakRow(row, oldCal, newCal);
}

// Follows the same order as RecalibratePeakRow, masses, then widths, then areas, but over the many
// optional fields of an annotation row. Each condition tests the valid flag first, so the
// conversion and the assignment to code run only for fields that are set.
CQUORError::ERRORCODES CCalibrationTools::Recalibrate(tagQuilFinderResult& row,
                                                      const CCalibrator& oldCal,
                                                      const CCalibrator& newCal) const {
    const ERRORCODES state = CheckBoth(oldCal, newCal);
    if (state != CalibStatus::OK)
        return state;
    ERRORCODES code = CalibStatus::OK;
    // The reference mass for all widths of this row, kept because m_dMass is converted next.
    const double oldMass = row.m_dMass;
    if (row.IsValid(V::V_Mass) &&
        (code = RecalibrateMass(row.m_dMass, oldCal, newCal)) != CalibStatus::OK)
        return code;
    for (V member : kQuilMasses)
        if (row.IsValid(member) && (code = RecalibrateMass(*QuilMassField(row, member), oldCal,
                                                           newCal)) != CalibStatus::OK)
            return code;
    if (row.IsValid(V::V_PatternMasses) &&
        (code = RecalibrateMass(row.m_vPatternMasses, oldCal, newCal)) != CalibStatus::OK)
        return code;
    if (row.IsValid(V::V_SimMasses) &&
        (code = RecalibrateMass(row.m_vSimMasses, oldCal, newCal)) != CalibStatus::OK)
        return code;

    double oldWidth = 0.0, newWidth = 0.0;
    if (row.IsValid(V::V_Width)) {
        oldWidth = row.m_dWidth;
        if ((code = RecalibrateWidth(oldMass, row.m_dWidth, oldCal, newCal)) != CalibStatus::OK)
            return code;
        newWidth = row.m_dWidth;
    }
    for (V member : kQuilWidths)
        if (row.IsValid(member) && (code = RecalibrateWidth(oldMass, *QuilWidthField(row, member),
                                                            oldCal, newCal)) != CalibStatus::OK)
            return code;

    // With both bounds present each area is scaled by its mass span, and the return keeps the
    // width-based factor below from being applied on top.
    if (row.IsValid(V::V_StartIndex) && row.IsValid(V::V_EndIndex)) {
        for (V member : kQuilAreas)
            if (row.IsValid(member) &&
                (code = RecalibrateArea(
                     static_cast<double>(row.m_nStartIndex), static_cast<double>(row.m_nEndIndex),
                     *QuilAreaField(row, member), oldCal, newCal)) != CalibStatus::OK)
                return code;
        return code;
    }
    // Avoids working out a factor, and a probe conversion, for a row that has no area to scale.
    bool anyArea = false;
    for (V member : kQuilAreas)
        anyArea = anyArea || row.IsValid(member);
    if (!anyArea)
        return code;
    // One factor for all areas, from the change of V_Width when it is set and nonzero, otherwise
    // from the probe window. As in RecalibratePeakRow, 1000 is the inverse of kProbeWidth.
    double factor = 1.0;
    if (row.IsValid(V::V_Width) && std::fabs(oldWidth) > 1e-12) {
        factor = newWidth / oldWidth;
    } else {
        double probe = kProbeWidth;
        RecalibrateWidth(oldMass, probe, oldCal, newCal);
        factor = probe * 1000.0;
    }
    for (V member : kQuilAreas)
        if (row.IsValid(member))
            *QuilAreaField(row, member) *= factor;
    return code;
}

// For results that keep their peaks as parallel columns instead of rows. The mass column is
// required, and its absence is reported as NO_PEAK_MASS. Areas are converted only when both index
// columns are valid; there is no fallback to widths here, so otherwise they stay as they were.
template <class Columns>
CQUORError::ERRORCODES CCalibrationTools::RecalibrateColumns(Columns& result,
                                                             const CCalibrator& oldCal,
                                                             const CCalibrator& newCal) const {
    if (!result.MassValid)
        return CalibStatus::NO_PEAK_MASS;
    // The width conversion needs the masses from before the next call overwrites the column.
    const std::vector<double> oldMasses(result.Mass);
    ERRORCODES code = RecalibrateMass(result.Mass, oldCal, newCal);
    if (code != CalibStatus::OK)
        return code;
    if (result.WidthValid) {
        code = RecalibrateWidth(oldMasses, result.Width, oldCal, newCal);
        if (code != CalibStatus::OK)
            return code;
    }
    if (result.StartIdxValid && result.EndIdxValid && result.AreaValid)
        code = RecalibrateArea(result.StartIdx, result.EndIdx, result.Area, oldCal, newCal);
    return code;
}

CQUORError::ERRORCODES CCalibrationTools::Recalibrate(CResult& result, const CCalibrator& oldCal,
                                                      const CCalibrator& newCal) const {
    // Checked here once for the whole result, because the codes of the single rows are not passed
    // on below; this is how a calibrator in error reaches the caller for the row lists.
    const ERRORCODES state = CheckBoth(oldCal, newCal);
    if (state != CalibStatus::OK)
        return state;
    switch (result.GetClassID()) {
    case CResult::PEAKFINDER_RESULT:
        // Each row is converted on its own, so one that fails does not stop the rows after it. If
        // the object is not of the class its ID announces, the cast gives null and the result
        // stays unchanged.
        if (auto* list = dynamic_cast<CPeakFinderResult*>(&result))
            for (tagPeakFinderResult& row : list->GetResultRef())
                Recalibrate(row, oldCal, newCal);
        return CalibStatus::OK;
    case CResult::QUIL_RESULT:
        if (auto* list = dynamic_cast<CQuilResult*>(&result))
            for (tagQuilFinderResult& row : list->GetResultRef())
                Recalibrate(row, oldCal, newCal);
        return CalibStatus::OK;
    case CResult::STANDARDFINDER_RESULT:
        if (auto* list = dynamic_cast<CStandardFinderResult*>(&result))
            for (tagStandardFinderResult& row : list->GetResultRef())
                Recalibrate(row, oldCal, newCal);
        return CalibStatus::OK;
    // Column results are converted as a whole, so here the code of the conversion is returned to
    // the caller.
    case CResult::SUMPEAKFINDER_RESULT:
        if (auto* sum = dynamic_cast<CSumPeakFinderResult*>(&result))
            return RecalibrateColumns(*sum, oldCal, newCal);
        return CalibStatus::OK;
    case CResult::ENHSUMPEAKFINDER_RESULT:
        if (auto* sum = dynamic_cast<CEnhSumPeakFinderResult*>(&result))
            return RecalibrateColumns(*sum, oldCal, newCal);
        return CalibStatus::OK;
    // Results of other classes are not changed, and this counts as success.
    default:
        return CalibStatus::OK;
    }
}

} // namespace VEXA::QUOR

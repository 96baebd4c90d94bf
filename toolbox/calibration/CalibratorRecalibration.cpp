// The calibrator's recalibration of stored values: a value computed under the saved
// constants goes back to the raw axis under them and forward to a mass under the current
// ones. The strategy's own exchange of the two constants sets is used (no re-check by the
// facade), twice per step, so the constants end as they were.

#include <algorithm>
#include <cmath>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/CalibratorImp.h"
#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

namespace VEXA::QUOR {

namespace {

// RecalibrateRow multiplies by 1000.0, the reciprocal of this width, so the two must change
// together.
constexpr double kNominalWidth = 0.001;

// The old constants for the lifetime of the object. The exchange back also happens when
// a conversion throws, so an exception can never leave the constants exchanged.
class OldConstants {
public:
    // The strategy is borrowed, not owned, and is dereferenced at once, so callers first make sure
    // that it exists. If this first exchange throws, the object was never constructed and its
    // destructor does not exchange back.
    explicit OldConstants(CCalibratorImp* imp) : m_imp(imp) { m_imp->SwitchCalibConstants(); }
    ~OldConstants() {
        // A destructor is noexcept by default, so an exception leaving it would end the process,
        // even on a normal scope exit.
        try {
            m_imp->SwitchCalibConstants();
        } catch (...) {
        }
    }
    // A copy would exchange the constants once more on destruction and so leave the old set
    // current.
    OldConstants(const OldConstants&) = delete;
    OldConstants& operator=(const OldConstants&) = delete;

private:
    CCalibratorImp* m_imp;
};

} // namespace

// Besides a usable strategy this requires the calibrator's own state to be OK. An error recorded
// in m_calibError by one step therefore makes the later recalibrations refuse until that state is
// cleared.
bool CCalibrator::RecalibrationGuard(const char* operation) const {
    return CheckImp(operation) && m_calibError == CalibStatus::OK;
}

// The step under the old constants reads the calibrator's error before the constants are
// exchanged back: the exchange re-checks the strategy's state, which would otherwise wash
// out a conversion that failed under the old constants.

CQUORError::ERRORCODES CCalibrator::RecalibrateMass(double& mass) const {
    try {
        if (!RecalibrationGuard("CCalibrator::RecalibrateMass")) {
            // Only a refusal by the guard overwrites the mass with the invalid value. A failure
            // under the old constants returns further down with the mass as it came in.
            mass = m_invalidValue;
            return m_calibError;
        }
        double raw = 0.0;
        CQUORError::ERRORCODES code;
        {
            // The inner scope sets how long the old constants hold: its closing brace exchanges
            // them back, so RawToMass below already runs under the current ones. Moving that call
            // into the scope would just reproduce the old mass.
            OldConstants old(m_pImp);
            raw = MassToRaw(mass);
            code = GetCalibrationError();
        }
        if (code != CalibStatus::OK)
            return code;
        mass = RawToMass(raw);
        return GetCalibrationError();
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

// All or nothing: true means that every mass was replaced, false that none was touched, so the
// caller can still convert the same values one by one.
bool CCalibrator::RecalibrateInBlocks(std::vector<double>& masses) const {
    // One mass by RecalibrateMass exchanges the constants, converts under the old ones,
    // takes the strategy's state, exchanges back, converts and takes the state again. With
    // both exchanges leaving state 1 and no conversion failing, nothing is recorded and
    // the states end as one exchange each way leaves them; the block forms answer the
    // same doubles.
    if (!m_pImp || !m_pImp->HasBlockForms() || m_calibError != CalibStatus::OK)
        return false;
    try {
        std::vector<double> raw(masses.size());
        bool converted = false;
        {
            OldConstants old(m_pImp);
            // The exchange sets the strategy's state anew, so it is read before the block
            // conversion; a set of constants that does not check out goes to the mass by mass
            // path, which records the error.
            converted = m_pImp->GetCalibrationError() == CalibStatus::OK &&
                        m_pImp->MassToRawBlock(masses.data(), raw.data(), raw.size());
        }
        // The state is read again because the exchange back at the end of the scope has renewed
        // it, this time for the current constants. The second conversion may run in place, since
        // the block forms allow out to be in.
        if (!converted || m_pImp->GetCalibrationError() != CalibStatus::OK ||
            !m_pImp->RawToMassBlock(raw.data(), raw.data(), raw.size()))
            return false;
        // The results reach the caller's vector only after both conversions have succeeded; until
        // then they live in the scratch vector.
        std::copy(raw.begin(), raw.end(), masses.begin());
        return true;
    } catch (...) {
        // The mass by mass conversion records what the exception means.
        return false;
    }
}

// Tries the block forms first and otherwise exchanges the constants anew for each element through
// RecalibrateMass. An empty list is OK without asking the guard.
CQUORError::ERRORCODES CCalibrator::RecalibrateEachMass(std::vector<double>& masses) const {
    if (masses.empty() || RecalibrateInBlocks(masses))
        return CalibStatus::OK;
    CQUORError::ERRORCODES code = CalibStatus::OK;
    for (double& mass : masses)
        code = RecalibrateMass(mass);
    return code;
}

// Converts the list with a single pair of exchanges: all masses go to raw values under the old
// constants, then all raw values to masses under the current ones. Unlike RecalibrateMass, it also
// records a failed conversion in m_calibError, which blocks later calls through the guard.
CQUORError::ERRORCODES CCalibrator::RecalibrateMasses(std::vector<double>& masses) const {
    try {
        if (!RecalibrationGuard("CCalibrator::RecalibrateMasses")) {
            std::fill(masses.begin(), masses.end(), m_invalidValue);
            return m_calibError;
        }
        std::vector<double> raw;
        CQUORError::ERRORCODES code;
        {
            OldConstants old(m_pImp);
            // The raw values go to a separate vector, so a failure in this half leaves the masses
            // as they were.
            code = MassToRaw(masses, raw);
            if (code == CalibStatus::OK)
                code = GetCalibrationError();
        }
        if (code != CalibStatus::OK) {
            m_calibError = code;
            return code;
        }
        code = RawToMass(raw, masses);
        if (code != CalibStatus::OK) {
            m_calibError = code;
            return code;
        }
        return GetCalibrationError();
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

// A width is carried over as a number of data indices: the old constants tell how many indices it
// spans at the old mass, and the current ones turn that span back into a mass width at the new
// mass. If 0.02 spans 4 indices at the old mass, the result is the mass width of 4 indices at the
// new one.
CQUORError::ERRORCODES CCalibrator::RecalibrateMassWidth(double oldMass, double& width) const {
    try {
        if (!RecalibrationGuard("CCalibrator::RecalibrateMassWidth")) {
            width = m_invalidValue;
            return m_calibError;
        }
        double newMass = oldMass;
        // This must stay outside an OldConstants scope. RecalibrateMass exchanges the constants
        // itself, so within such a scope it would convert in the opposite direction.
        CQUORError::ERRORCODES code = RecalibrateMass(newMass);
        m_calibError = code;
        if (code != CalibStatus::OK)
            return code;
        double indexWidth = 0.0;
        {
            OldConstants old(m_pImp);
            // The old mass belongs to the old constants just as newMass belongs to the current
            // ones; mixing the pairs would measure the width at the wrong place on the axis.
            code = MassWidthToIndex(oldMass, width, indexWidth);
        }
        m_calibError = code;
        if (code != CalibStatus::OK)
            return code;
        code = IndexWidthToMass(newMass, indexWidth, width);
        m_calibError = code;
        return code == CalibStatus::OK ? GetCalibrationError() : code;
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

CQUORError::ERRORCODES CCalibrator::RecalibrateMassWidths(const std::vector<double>& oldMasses,
                                                          std::vector<double>& widths) const {
    try {
        if (!RecalibrationGuard("CCalibrator::RecalibrateMassWidths")) {
            // A refusal also resizes the widths to one per mass, whereas a successful run leaves
            // surplus widths at the end untouched.
            widths.assign(oldMasses.size(), m_invalidValue);
            return m_calibError;
        }
        // A width is needed for every mass; fewer would be read past their end.
        if (widths.size() < oldMasses.size()) {
            m_calibError = CalibStatus::BAD_INPUT;
            CQUORError::Log(1, "CCalibrator::RecalibrateMassWidths: fewer widths than masses");
            return m_calibError;
        }
        std::vector<double> newMasses(oldMasses);
        CQUORError::ERRORCODES code = RecalibrateMasses(newMasses);
        if (code != CalibStatus::OK)
            return code;
        // The loop stops at the first width that fails. The widths before it are then already
        // converted, while it and those after it have not been reached by a completed conversion.
        for (size_t i = 0; i < oldMasses.size(); ++i) {
            double indexWidth = 0.0;
            {
                OldConstants old(m_pImp);
                code = MassWidthToIndex(oldMasses[i], widths[i], indexWidth);
            }
            m_calibError = code;
            if (code != CalibStatus::OK)
                return code;
            code = IndexWidthToMass(newMasses[i], indexWidth, widths[i]);
            m_calibError = code;
            if (code != CalibStatus::OK)
                return code;
        }
        return GetCalibrationError();
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

// The peak limits are indices and stay fixed; only the masses they stand for change. The area is
// scaled by the ratio of the new to the old mass span: with a span of 0.50 that becomes 0.55, an
// area of 200 becomes 220.
CQUORError::ERRORCODES CCalibrator::RecalibrateArea(double startIndex, double endIndex,
                                                    double& area) const {
    try {
        if (!RecalibrationGuard("CCalibrator::RecalibrateArea")) {
            area = m_invalidValue;
            return m_calibError;
        }
        double oldStart = 0.0, oldEnd = 0.0;
        CQUORError::ERRORCODES code;
        {
            OldConstants old(m_pImp);
            oldStart = DIndexToMass(startIndex);
            oldEnd = DIndexToMass(endIndex);
            code = GetCalibrationError();
        }
        if (code != CalibStatus::OK)
            return code;
        const double newStart = DIndexToMass(startIndex);
        const double newEnd = DIndexToMass(endIndex);
        code = GetCalibrationError();
        if (code != CalibStatus::OK)
            return code;
        // A peak without extent has no ratio to scale by, so its area is kept and the division by
        // a vanishing span is avoided.
        if (std::fabs(oldEnd - oldStart) > 1e-12 && startIndex != endIndex)
            area = (newEnd - newStart) * area / (oldEnd - oldStart);
        return GetCalibrationError();
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

CQUORError::ERRORCODES CCalibrator::RecalibrateAreas(const std::vector<double>& startIndices,
                                                     const std::vector<double>& endIndices,
                                                     std::vector<double>& areas) const {
    try {
        if (!RecalibrationGuard("CCalibrator::RecalibrateAreas")) {
            std::fill(areas.begin(), areas.end(), m_invalidValue);
            return m_calibError;
        }
        const size_t n = areas.size();
        if (startIndices.size() < n || endIndices.size() < n) {
            m_calibError = CalibStatus::BAD_INPUT;
            CQUORError::Log(1, "CCalibrator::RecalibrateAreas: fewer peak limits than areas");
            return m_calibError;
        }
        // The number of areas decides how many peaks are handled. Surplus limits are cut off here
        // so that they are neither converted nor able to fail the call.
        const std::vector<double> starts(startIndices.begin(), startIndices.begin() + n);
        const std::vector<double> ends(endIndices.begin(), endIndices.begin() + n);
        std::vector<double> oldStart, oldEnd, newStart, newEnd;
        CQUORError::ERRORCODES code;
        {
            OldConstants old(m_pImp);
            code = DIndexToMass(starts, oldStart);
            if (code == CalibStatus::OK)
                code = DIndexToMass(ends, oldEnd);
            if (code == CalibStatus::OK)
                code = GetCalibrationError();
        }
        if (code != CalibStatus::OK) {
            m_calibError = code;
            return code;
        }
        code = DIndexToMass(starts, newStart);
        if (code != CalibStatus::OK)
            return code;
        code = DIndexToMass(ends, newEnd);
        if (code != CalibStatus::OK)
            return code;
        // The areas are first written here, after all four conversions have succeeded, so a failed
        // conversion leaves every area at its old value.
        for (size_t i = 0; i < n; ++i) {
            const double oldSpan = oldEnd[i] - oldStart[i];
            if (std::fabs(oldSpan) > 1e-12 && starts[i] != ends[i])
                areas[i] = (newEnd[i] - newStart[i]) * areas[i] / oldSpan;
        }
        return GetCalibrationError();
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

// Works through one row in a fixed order: mass, then width, then area. The width needs the mass
// from before the change, and the area may need the width from both before and after it.
template <class Row> CQUORError::ERRORCODES CCalibrator::RecalibrateRow(Row& row) const {
    if (!RecalibrationGuard("CCalibrator::RecalibrateResultTags"))
        return m_calibError;
    // This code is returned but not recorded in m_calibError, so a row without a mass does not
    // block the rows after it.
    if (!row.MassValid)
        return CalibStatus::NO_PEAK_MASS;
    const double oldMass = row.Mass;
    double oldWidth = 1.0, newWidth = 1.0;
    CQUORError::ERRORCODES code = RecalibrateMass(row.Mass);
    m_calibError = code;
    if (code != CalibStatus::OK)
        return code;
    if (row.WidthValid) {
        oldWidth = row.Width;
        // The returned code can be dropped because RecalibrateMassWidth leaves it in m_calibError,
        // which is tested next.
        RecalibrateMassWidth(oldMass, row.Width);
        if (m_calibError != CalibStatus::OK)
            return m_calibError;
        newWidth = row.Width;
    }
    if (row.AreaValid) {
        // The peak limits are preferred, as they give the real mass span. Failing them, the area
        // follows the width: 0.020 becoming 0.022 turns 200 into 220. A width close to zero cannot
        // serve as divisor and falls through to the nominal window.
        if (row.StartIdxValid && row.EndIdxValid) {
            RecalibrateArea(static_cast<double>(row.StartIdx), static_cast<double>(row.EndIdx),
                            row.Area);
            if (m_calibError != CalibStatus::OK)
                return m_calibError;
        } else if (row.WidthValid && std::fabs(oldWidth) > 1e-12) {
            row.Area = newWidth * row.Area / oldWidth;
        } else {
            // Without limits or width the area follows the change of a small mass window
            // at the peak.
            double nominal = kNominalWidth;
            RecalibrateMassWidth(oldMass, nominal);
            // The factor 1000.0 divides by the nominal width: a window of 0.001 that becomes
            // 0.0011 scales the area by 1.1.
            row.Area = nominal * row.Area * 1000.0;
        }
    }
    return GetCalibrationError();
}

CQUORError::ERRORCODES CCalibrator::RecalibrateResultTags(tagPeakFinderResult& row) const {
    try {
        return RecalibrateRow(row);
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

CQUORError::ERRORCODES CCalibrator::RecalibrateResultTags(tagStandardFinderResult& row) const {
    try {
        return RecalibrateRow(row);
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

namespace {

// The column-wise results: masses, then widths against the old masses, then areas.
template <class Columns>
CQUORError::ERRORCODES RecalibrateColumns(const CCalibrator& cal, Columns& result,
                                          CQUORError::ERRORCODES& state) {
    if (!result.MassValid)
        return CalibStatus::NO_PEAK_MASS;
    // RecalibrateMasses overwrites the column in place, so the old masses are copied first for the
    // width step.
    const std::vector<double> oldMasses(result.Mass);
    CQUORError::ERRORCODES code = cal.RecalibrateMasses(result.Mass);
    // The state is the calibrator's own m_calibError, passed by reference. Storing each code there
    // lets the guard of the next step see it.
    state = code;
    if (code != CalibStatus::OK)
        return code;
    if (result.WidthValid) {
        code = cal.RecalibrateMassWidths(oldMasses, result.Width);
        state = code;
        if (code != CalibStatus::OK)
            return code;
    }
    // Areas are recalculated only from the peak limits here; without them the column stays as it
    // is, with no fallback to the widths as in the single rows.
    if (result.StartIdxValid && result.EndIdxValid && result.AreaValid) {
        code = cal.RecalibrateAreas(result.StartIdx, result.EndIdx, result.Area);
        state = code;
        if (code != CalibStatus::OK)
            return code;
    }
    return CalibStatus::OK;
}

} // namespace

CQUORError::ERRORCODES CCalibrator::RecalibrateResult(CResult& result) const {
    try {
        if (!RecalibrationGuard("CCalibrator::RecalibrateResult"))
            return m_calibError;
        CQUORError::ERRORCODES code = CalibStatus::OK;
        // The class ID selects the branch and the cast confirms it. A result of another kind, or
        // one whose cast fails, is left unchanged and the current state is returned.
        switch (result.GetClassID()) {
        case CResult::PEAKFINDER_RESULT:
            if (auto* list = dynamic_cast<CPeakFinderResult*>(&result))
                for (tagPeakFinderResult& row : list->GetResultRef())
                    RecalibrateResultTags(row);
            break;
        case CResult::STANDARDFINDER_RESULT:
            if (auto* list = dynamic_cast<CStandardFinderResult*>(&result))
                for (tagStandardFinderResult& row : list->GetResultRef())
                    RecalibrateResultTags(row);
            break;
        case CResult::SUMPEAKFINDER_RESULT:
            if (auto* sum = dynamic_cast<CSumPeakFinderResult*>(&result))
                code = RecalibrateColumns(*this, *sum, m_calibError);
            break;
        case CResult::ENHSUMPEAKFINDER_RESULT:
            if (auto* sum = dynamic_cast<CEnhSumPeakFinderResult*>(&result))
                code = RecalibrateColumns(*this, *sum, m_calibError);
            break;
        default:
            break;
        }
        if (code != CalibStatus::OK)
            return code;
        return GetCalibrationError();
    } catch (...) {
        m_calibError = CalibStatus::EXCEPTION;
        return GetCalibrationError();
    }
}

} // namespace VEXA::QUOR

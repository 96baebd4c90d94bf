/*
 * Recalibrates a list of masses against reference masses, against projections computed from the
 * masses themselves, or both in turn. A run fills m_measured and m_recal, joins the chosen lists
 * into an active set, and lets MultiPointCalibrate repeat assignment, fit and check under a
 * shrinking tolerance; accepted constants go to m_lastAccepted, which also serves as the way back
 * after a rejected pass. Assignments are stored as index pairs into the mass lists, so a list and
 * its assignment have to change together. The primary references must be assigned before
 * projections are generated, since these are aligned to them. The peak and calibrant overloads
 * wrap this core, and the query methods read the state the last run left.
 */
#include "toolbox/calibration/ReCalibrationControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/crt/Format.h"
#include "toolbox/calibration/ProtSelfCalibration.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/WeightedPolynomialFit.h"
#include "toolbox/peaks/PeakFinderResult.h"

namespace VEXA::QUOR {

namespace {

// The per-list assignments, in the order of the lists.
enum Slot {
    // The values index m_assign and m_backup, and the save and restore loops run over exactly
    // these five.
    SLOT_PRIMARY_CONTAMINANTS,
    SLOT_ALL_CONTAMINANTS,
    SLOT_PRIMARY_REFERENCES,
    SLOT_PROJECTION,
    SLOT_ADDITIONAL_REFERENCES
};

constexpr double kPPM = 1000000.0;

} // namespace

std::string CReCalibrationControl::D(double value) {
    return platform::crt::Format("%.15g", value);
}

CReCalibrationControl::CReCalibrationControl() = default;
CReCalibrationControl::~CReCalibrationControl() = default;

// ---- setters ----

void CReCalibrationControl::Set_Calibrants(const std::vector<CCalibrant>& calibrants) {
    // The complete set is kept for weights and status, while the per-type lists are rebuilt from
    // it. The contaminant lists are emptied and not refilled here.
    m_calibrants = calibrants;
    m_primaryContaminants.clear();
    m_allContaminants.clear();
    m_primaryReferences.clear();
    m_projectionMasses.clear();
    m_additionalReferences.clear();
    for (const CCalibrant& c : calibrants) {
        // The negated comparison drops NaN together with masses of practically zero, which could
        // not serve as a divisor for a ppm error.
        if (!(std::fabs(c.Get_Mass()) > 1e-6))
            continue;
        switch (c.Get_Type()) {
        case CCalibrant::PRIMARY_REFERENCE:
            m_primaryReferences.push_back(c.Get_Mass());
            break;
        case CCalibrant::PROJECTION_MASS:
            m_projectionMasses.push_back(c.Get_Mass());
            break;
        case CCalibrant::ADDITIONAL_REFERENCE:
            m_additionalReferences.push_back(c.Get_Mass());
            break;
        default:
            break;
        }
    }
}

// The id check matters because Get_MassPointer answers an unknown id with the primary
// contaminants, which would then be overwritten. masses must not be the held list itself, as it is
// cleared before the copy.
void CReCalibrationControl::Set_ReferenceMasses(ENUM_REFMASS_ID id,
                                                const std::vector<double>& masses) {
    if (id != PRIMARY_REFERENCES && id != PROJECTION_MASSES && id != ADDITIONAL_REFERENCES)
        return;
    std::vector<double>& list = Get_MassPointer(id);
    list.clear();
    for (double m : masses)
        if (std::fabs(m) > 1e-6)
            list.push_back(m);
}

// The active range is a share of the full one: limits of 800 and 4000 with a sizeLimit of 0.5 give
// 1600.
void CReCalibrationControl::Set_MassRangeLimits(double lower, double upper, double sizeLimit) {
    m_LowerMassLimit = lower;
    m_UpperMassLimit = upper;
    m_MassRangeSizeLimit = sizeLimit;
    m_DeltaMActive = (upper - lower) * sizeLimit;
}

void CReCalibrationControl::Set_NumberOfIterations(unsigned steps, double minErrorReference,
                                                   double maxErrorStatistic) {
    // The setting is kept apart from the working value, because RECAL_PROJECTION_ONCE lowers
    // m_numSteps to 1 for its own run and the next run starts from the setting again.
    m_numStepsSetting = steps;
    m_numSteps = steps;
    m_MinErrorReference = minErrorReference;
    m_MaxErrorStatistic = maxErrorStatistic;
}

// A minimum of 0 becomes 1, since the size check n < minimum could otherwise not fail for an empty
// active set.
void CReCalibrationControl::Set_MinNumberOfCalibPoints(unsigned references, unsigned projection) {
    m_MinPointsPrimaryReferences = references == 0 ? 1 : references;
    m_MinPointsProjectionMasses = projection == 0 ? 1 : projection;
}

// The factor multiplies the present values, so repeated calls compound: 2 followed by 3 leaves the
// limits six times as wide.
void CReCalibrationControl::Set_ErrorFactor(double factor) {
    m_InitialMassError *= factor;
    m_C0Limit *= factor;
    m_C1Limit *= factor;
    m_ErrorRefMassLimit *= factor;
    m_RelativeMeanErrorLimit *= factor;
}

// Scales the other limits along: going from 100 to 50 ppm applies a factor of 0.5 to them. When
// the present value is practically 0 there is no ratio to form and this value alone is set.
// Passing 0 therefore brings the other limits to 0 as well, and a later call does not raise them
// again.
void CReCalibrationControl::Set_InitialMassErrorPPM(double ppm) {
    if (m_InitialMassError > 0.0001)
        Set_ErrorFactor(ppm / m_InitialMassError);
    else
        m_InitialMassError = ppm;
}

void CReCalibrationControl::Define_CalibData(ENUM_CALIB_DATA id, double value) {
    // MultiPointCalibrate puts this value in place of the third constant when m_fixThirdConstant
    // or m_calibFlag0 is set.
    if (id == FIXED_THIRD_CONSTANT)
        m_fixedThirdConstant = value;
}

void CReCalibrationControl::Define_CalibFlag(ENUM_CALIB_FLAG id, bool value) {
    // Flag 0 makes the fits hold the third constant and limits a wide mass range to offset and
    // scale.
    if (id == CALIB_FLAG_0)
        m_calibFlag0 = value;
    else if (id == CALIB_FLAG_1)
        m_calibFlag1 = value;
}

// Works on a copy, so the caller's object stays as it is. The constants are saved first because
// MultiPointCalibrate returns to them before its fits, and m_lastAccepted is copied afterwards so
// that a rejected first pass falls back to the same start.
void CReCalibrationControl::Set_Calibrator(const CCalibrator& calibrator) {
    m_Calibrator = std::make_unique<CCalibrator>(calibrator);
    m_Calibrator->SaveCalibConstants();
    m_lastAccepted = std::make_unique<CCalibrator>(*m_Calibrator);
}

// Offset 0 and scale 1 serve as a neutral starting point when no instrument calibrator is at hand.
// An id other than VIRTUAL_LINEAR gets the time-of-flight form.
void CReCalibrationControl::Set_VirtualCalibrator(ENUM_CALIBRATOR_ID id) {
    if (id == VIRTUAL_LINEAR) {
        CLinearCalibrationConstants k;
        k.c0 = 0.0;
        k.c1 = 1.0;
        Set_Calibrator(CCalibrator(k));
    } else {
        CTOFCalibrationConstants k;
        k.m_delay = 0.0;
        k.m_timebase = 1.0;
        k.c0 = 0.0;
        k.c1 = 1.0;
        k.c2 = 0.0;
        Set_Calibrator(CCalibrator(k));
    }
}

// Without a calibrator out keeps its value.
void CReCalibrationControl::Get_Calibrator(CCalibrator& out) const {
    if (m_Calibrator)
        out = *m_Calibrator;
}

// ---- lists and assignments ----

std::vector<double>& CReCalibrationControl::Get_MassPointer(int id) {
    // as_const selects the const overload; without it the method would call itself. Casting const
    // away is allowed here because the object is not const in this overload.
    return const_cast<std::vector<double>&>(std::as_const(*this).Get_MassPointer(id));
}

const std::vector<double>& CReCalibrationControl::Get_MassPointer(int id) const {
    switch (id) {
    case PRIMARY_REFERENCES:
        return m_primaryReferences;
    case PROJECTION_MASSES:
        return m_projectionMasses;
    case ACTIVE_SET:
        return m_activeList;
    case ADDITIONAL_REFERENCES:
        return m_additionalReferences;
    // An unlisted id falls back to the primary contaminants, so code that writes through the
    // result has to check the id beforehand.
    default:
        return m_primaryContaminants;
    }
}

CCalibData& CReCalibrationControl::Get_ResultPointer(int id) {
    return const_cast<CCalibData&>(std::as_const(*this).Get_ResultPointer(id));
}

// Has to follow the same mapping as Get_MassPointer, since the reference indexes of an assignment
// refer to the list held under the same id.
const CCalibData& CReCalibrationControl::Get_ResultPointer(int id) const {
    switch (id) {
    case PRIMARY_REFERENCES:
        return m_assign[SLOT_PRIMARY_REFERENCES];
    case PROJECTION_MASSES:
        return m_assign[SLOT_PROJECTION];
    case ACTIVE_SET:
        return m_active;
    case ADDITIONAL_REFERENCES:
        return m_assign[SLOT_ADDITIONAL_REFERENCES];
    default:
        return m_assign[SLOT_PRIMARY_CONTAMINANTS];
    }
}

namespace {

// A list of masses in ascending order, for the questions the assignment asks of every
// measured mass. The rounded |m - a| falls as a rises towards m and rises after it, so
// over the list in ascending order the masses at one distance from m, or within a
// distance of it, are consecutive around m's place. A list that is not all finite (no
// such order), and a mass that is not finite, are answered by asking every mass in turn.
class CMassOrder {
public:
    // Keeps a reference to masses, which must outlive this object and stay unchanged, or the
    // stored order no longer fits.
    explicit CMassOrder(const std::vector<double>& masses) : m_masses(masses) {
        // One NaN would break the strict ordering that std::sort and the binary search require, so
        // such a list uses the linear paths.
        m_ordered =
            std::all_of(masses.begin(), masses.end(), [](double m) { return std::isfinite(m); });
        if (!m_ordered)
            return;
        m_order.resize(masses.size());
        for (size_t j = 0; j < masses.size(); ++j)
            m_order[j] = static_cast<unsigned>(j);
        std::sort(m_order.begin(), m_order.end(),
                  [&](unsigned a, unsigned b) { return masses[a] < masses[b]; });
    }

    // The first index of the masses nearest to m, and the distance: the first strictly
    // nearer than every one before it, as a search from index 0 finds it (index 0 when no
    // distance is smaller than the first, as for a mass that is not a number).
    size_t Nearest(double m, double& best) const {
        // The list must not be empty: the linear path reads index 0 at once. AssignMasses returns
        // early for an empty reference list.
        const auto distance = [&](size_t j) { return std::fabs(m - m_masses[j]); };
        if (!m_ordered || !std::isfinite(m)) {
            best = distance(0);
            size_t nearest = 0;
            for (size_t j = 0; j < m_masses.size(); ++j)
                if (const double d = distance(j); d < best) {
                    best = d;
                    nearest = j;
                }
            return nearest;
        }
        // In sorted order the nearest mass is a neighbour of the place where m would be inserted,
        // so two distances are enough.
        const size_t above = Above(m);
        best = HUGE_VAL;
        if (above > 0)
            best = distance(m_order[above - 1]);
        if (above < m_order.size())
            best = std::min(best, distance(m_order[above]));
        // Every mass at that distance, on either side: the first index among them.
        size_t nearest = m_masses.size();
        // Equal distances go to the lowest index. For masses {1000, 998, 1000} and m = 999 the
        // three lie at distance 1; the walk down finds index 1, the walk up finds 0 and 2, and the
        // result is 0.
        for (size_t at = above; at > 0 && distance(m_order[at - 1]) == best; --at)
            nearest = std::min<size_t>(nearest, m_order[at - 1]);
        for (size_t at = above; at < m_order.size() && distance(m_order[at]) == best; ++at)
            nearest = std::min<size_t>(nearest, m_order[at]);
        return nearest;
    }

    // Whether a mass other than the k-th lies within the limit of r: |masses[j] - r| <
    // limit for some j != k. The nearest other mass on either side of r answers for its
    // side.
    bool AnyWithin(size_t k, double r, double limit) const {
        // Strictly below the limit. A second mass equal to the k-th but at another index counts as
        // another mass.
        const auto near = [&](size_t j) { return std::fabs(m_masses[j] - r) < limit; };
        if (!m_ordered || !std::isfinite(r)) {
            for (size_t j = 0; j < m_masses.size(); ++j)
                if (j != k && near(j))
                    return true;
            return false;
        }
        const size_t above = Above(r);
        bool within = false;
        // At most one of the two masses next to r on a side is the k-th.
        for (size_t at = above, steps = 0; at > 0 && steps < 2; --at, ++steps)
            if (m_order[at - 1] != k) {
                within = near(m_order[at - 1]);
                break;
            }
        // Looks at no more than two masses above as well: if the first is the k-th, the second
        // cannot be, and anything beyond it lies at least as far away.
        for (size_t at = above; !within && at < m_order.size() && at < above + 2; ++at)
            if (m_order[at] != k) {
                within = near(m_order[at]);
                break;
            }
        return within;
    }

private:
    // The place of the first mass not below m.
    size_t Above(double m) const {
        // The comparator takes an index on the left and a mass on the right, which is the order of
        // arguments lower_bound uses.
        return static_cast<size_t>(
            std::lower_bound(m_order.begin(), m_order.end(), m,
                             [&](unsigned j, double value) { return m_masses[j] < value; }) -
            m_order.begin());
    }

    const std::vector<double>& m_masses;
    std::vector<unsigned> m_order; // the indices in ascending order of the masses
    bool m_ordered = false;
};

} // namespace

// Builds pairs of reference and measured mass in which neither side occurs twice. A measured mass
// needs a reference within the tolerance and is paired with its nearest one, provided that no
// other measured mass lies as near to that reference. The result holds indexes, in the order of
// measured, and is empty for an empty list.
void CReCalibrationControl::AssignMasses(int id, double tolerance,
                                         const std::vector<double>& measured, CCalibData& result) {
    // The projections depend on m_recal, so they are brought up to date before the list is read.
    // That step reads the assignment of the primary references, which therefore has to exist
    // already.
    if (id == PROJECTION_MASSES)
        GenerateProjectionMasses();
    static const std::vector<double> kEmpty;
    const std::vector<double>& refs = ListCountsEmpty(id) ? kEmpty : Get_MassPointer(id);
    result.m_refIndex.clear();
    result.m_measIndex.clear();
    if (refs.empty())
        return;
    // Sorted once per call, so that the questions asked for a measured mass need a binary search
    // and not a full scan.
    const CMassOrder references(refs), others(measured);
    std::vector<char> taken(refs.size(), 0);
    for (size_t k = 0; k < measured.size(); ++k) {
        const double m = measured[k];
        double best = 0.0;
        const size_t nearest = references.Nearest(m, best);
        // A mass is a candidate when any reference lies within the tolerance of it (in ppm of
        // that reference). The nearest is asked first: it is the one that usually is, and the
        // others are asked only when it is not.
        const auto within = [&](size_t i) {
            // The limit is strict and relative to the reference: 1000.05 against 1000 is 50 ppm
            // and passes a tolerance of 100. The first test keeps a reference of practically 0 out
            // of the division.
            return std::fabs(refs[i]) > 1e-8 && std::fabs(m - refs[i]) / refs[i] * kPPM < tolerance;
        };
        bool candidate = within(nearest);
        for (size_t i = 0; i < refs.size() && !candidate; ++i)
            candidate = i != nearest && within(i);
        if (!candidate)
            continue;
        // Dropped when another mass lies as near to the reference, or the reference is taken.
        if (taken[nearest] || others.AnyWithin(k, refs[nearest], best + 1e-8))
            continue;
        taken[nearest] = 1;
        result.m_refIndex.push_back(static_cast<unsigned>(nearest));
        result.m_measIndex.push_back(static_cast<unsigned>(k));
    }
}

// Turns the index pairs of an assignment into three parallel lists of masses.
void CReCalibrationControl::Get_AssignedMasses(int id, std::vector<double>& measured,
                                               std::vector<double>& recal,
                                               std::vector<double>& references) const {
    measured.clear();
    recal.clear();
    references.clear();
    if (ListCountsEmpty(id))
        return;
    const CCalibData& data = Get_ResultPointer(id);
    const std::vector<double>& refs = Get_MassPointer(id);
    for (unsigned i = 0; i < data.Get_Size(); ++i) {
        const unsigned k = data.MeasIndex(i), r = data.RefIndex(i);
        // An assignment made on another list than the one now held is not read past it.
        if (k >= m_measured.size() || r >= refs.size())
            continue;
        measured.push_back(m_measured[k]);
        // A recalibrated list shorter than the measured one is filled in with the measured mass.
        recal.push_back(k < m_recal.size() ? m_recal[k] : m_measured[k]);
        references.push_back(refs[r]);
    }
}

// Adds the reference indexes and errors to the plain form. The errors keep their sign, positive
// when the recalibrated mass is too high: 1000.02 against 1000 gives 20 ppm. The mean is taken
// over their absolute values and stays 0 without pairs.
void CReCalibrationControl::Get_AssignedMasses(ENUM_REFMASS_ID id, std::vector<double>& measured,
                                               std::vector<double>& recalibrated,
                                               std::vector<double>& references,
                                               std::vector<unsigned>& referenceIndexes,
                                               std::vector<double>& errorsPPM,
                                               double& meanAbsErrorPPM) const {
    measured.clear();
    recalibrated.clear();
    references.clear();
    referenceIndexes.clear();
    errorsPPM.clear();
    meanAbsErrorPPM = 0.0;
    if (ListCountsEmpty(id))
        return;
    const CCalibData& data = Get_ResultPointer(id);
    const std::vector<double>& refs = Get_MassPointer(id);
    double sum = 0.0;
    for (unsigned i = 0; i < data.Get_Size(); ++i) {
        const unsigned k = data.MeasIndex(i), r = data.RefIndex(i);
        if (k >= m_measured.size() || r >= refs.size())
            continue;
        const double recal = k < m_recal.size() ? m_recal[k] : m_measured[k];
        measured.push_back(m_measured[k]);
        recalibrated.push_back(recal);
        references.push_back(refs[r]);
        referenceIndexes.push_back(r);
        // A reference of 0 reports an error of 0 and still counts in the mean.
        const double e = refs[r] != 0.0 ? (recal - refs[r]) / refs[r] * kPPM : 0.0;
        errorsPPM.push_back(e);
        sum += std::fabs(e);
    }
    if (!errorsPPM.empty())
        meanAbsErrorPPM = sum / static_cast<double>(errorsPPM.size());
}

// Answers for a tolerance of its own: the list is assigned afresh against m_recal, read, and the
// former assignments put back. It uses the one backup there is, so it must not be called between a
// SaveResultData and the restore that belongs to it. A projection list generated on the way stays.
void CReCalibrationControl::Get_AssignedMasses(ENUM_REFMASS_ID id, double tolerance,
                                               std::vector<double>& measured,
                                               std::vector<double>& recalibrated,
                                               std::vector<double>& references,
                                               std::vector<unsigned>& referenceIndexes,
                                               std::vector<double>& errorsPPM,
                                               double& meanAbsErrorPPM) {
    SaveResultData();
    AssignMasses(id, tolerance, m_recal);
    Get_AssignedMasses(id, measured, recalibrated, references, referenceIndexes, errorsPPM,
                       meanAbsErrorPPM);
    RestoreResultData();
}

// One level deep: a second save overwrites the first. The active assignment is held in m_active
// and is not covered.
void CReCalibrationControl::SaveResultData() {
    for (int i = 0; i < 5; ++i)
        m_backup[i] = m_assign[i];
}

void CReCalibrationControl::RestoreResultData() {
    for (int i = 0; i < 5; ++i)
        m_assign[i] = m_backup[i];
}

// Appends the chosen lists in a fixed order, projections first. StoreActiveMasses finds the source
// of an index by that order and by the list sizes, so both methods have to be changed together.
void CReCalibrationControl::DefineActiveMasses(unsigned mask) {
    m_activeList.clear();
    if (mask & MASK_PROJECTION) {
        GenerateProjectionMasses();
        m_activeList.insert(m_activeList.end(), m_projectionMasses.begin(),
                            m_projectionMasses.end());
        // Fitting regenerates m_projectionMasses after its passes, while the active indexes keep
        // referring to the projections as they are now; the copy lets StoreActiveMasses bring that
        // list back.
        m_projectionCopy = m_projectionMasses;
    }
    if (mask & MASK_ALL_CONTAMINANTS)
        m_activeList.insert(m_activeList.end(), m_allContaminants.begin(), m_allContaminants.end());
    if (mask & MASK_PRIMARY_REFERENCES)
        m_activeList.insert(m_activeList.end(), m_primaryReferences.begin(),
                            m_primaryReferences.end());
    if (mask & MASK_PRIMARY_CONTAMINANTS)
        m_activeList.insert(m_activeList.end(), m_primaryContaminants.begin(),
                            m_primaryContaminants.end());
}

// Splits the active assignment back into the slots of its source lists. It needs the mask given to
// DefineActiveMasses, and source lists of unchanged size since then.
void CReCalibrationControl::StoreActiveMasses(unsigned mask) {
    // Has to come before the ranges are computed, because they use the size of this list.
    if (mask & MASK_PROJECTION)
        m_projectionMasses = m_projectionCopy;
    struct Group {
        unsigned bit;
        const std::vector<double>* list;
        Slot slot;
    } groups[] = {{MASK_PROJECTION, &m_projectionMasses, SLOT_PROJECTION},
                  {MASK_ALL_CONTAMINANTS, &m_allContaminants, SLOT_ALL_CONTAMINANTS},
                  {MASK_PRIMARY_REFERENCES, &m_primaryReferences, SLOT_PRIMARY_REFERENCES},
                  {MASK_PRIMARY_CONTAMINANTS, &m_primaryContaminants, SLOT_PRIMARY_CONTAMINANTS}};
    // Each chosen list owns the half-open range from start to end. With 10 projections and 3
    // references the references own 10 to 12, so active index 11 becomes reference 1.
    unsigned start = 0;
    for (const Group& g : groups) {
        if (!(mask & g.bit))
            continue;
        const unsigned end = start + static_cast<unsigned>(g.list->size());
        CCalibData& data = m_assign[g.slot];
        data.m_refIndex.clear();
        data.m_measIndex.clear();
        for (unsigned i = 0; i < m_active.Get_Size(); ++i) {
            const unsigned r = m_active.RefIndex(i);
            if (r >= start && r < end) {
                data.m_refIndex.push_back(r - start);
                data.m_measIndex.push_back(m_active.MeasIndex(i));
            }
        }
        start = end;
    }
}

// Recomputes the projection list from m_recal according to m_projectionMode. Modes 1 to 4 yield
// one value per mass and are then shifted by a whole number to fit the primary references; mode 6
// uses those references inside the projection instead. Modes 0 and 5, and values outside 0 to 6,
// leave the present list alone, so a list set by the caller survives.
void CReCalibrationControl::GenerateProjectionMasses() {
    const int mode = static_cast<int>(m_projectionMode);
    if (mode == 0 || mode == 5 || mode < 0 || mode > 6)
        return;
    std::vector<double> projected;
    if (mode == 1) {
        // The projection type is not handed over here, so the default 0 applies and the masses are
        // projected independently.
        CProtSelfCalibration self(CProtSelfCalibration::FIXED_SLOPE);
        self.Recalibrate(m_recal, projected);
    } else if (mode >= 2 && mode <= 4) {
        // The numbers cross: mode 3 stands for SERIES_44 and mode 4 for SERIES_58.
        const CProtSelfCalibration::ENUM_SELF_CALIB_MODE selfMode =
            mode == 2
                ? CProtSelfCalibration::STATISTIC_TRACKED
                : (mode == 3 ? CProtSelfCalibration::SERIES_44 : CProtSelfCalibration::SERIES_58);
        CProtSelfCalibration self(selfMode);
        self.Set_ProjectionType(m_projectionType);
        self.Recalibrate(m_recal, projected);
    } else { // 6
        CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
        self.Set_ProjectionType(m_projectionType);
        // Refitted difference models that stray by more than 1.2 times this error at 1000 or 3500
        // are refused by the projection.
        self.Set_ErrorLevel(m_InitialMassError);
        std::vector<double> below;
        // Masses from 4000 upwards take no part, so the resulting list can be shorter than
        // m_recal.
        for (double m : m_recal)
            if (m < 4000.0)
                below.push_back(m);
        if (m_Calibrator) {
            std::vector<double> measured, recalibrated, references, errors;
            std::vector<unsigned> indexes;
            double mean = 0.0;
            // The first of these references anchors the projection. When none is assigned the
            // lists are empty and the projection starts from the first mass.
            Get_AssignedMasses(PRIMARY_REFERENCES, measured, recalibrated, references, indexes,
                               errors, mean);
            self.Recalibrate(below, projected, *m_Calibrator, references, indexes);
        } else {
            self.Recalibrate(below, projected);
        }
    }
    m_projectionMasses = projected;
    if (mode < 1 || mode > 4)
        return;
    // Align the projection to the primary references by a whole-numbered offset.
    std::vector<double> saved;
    // The projections stand in for the measured masses while Get_AssignedMasses runs. Its indexes
    // point at measured masses and the projections are parallel to them in modes 1 to 4, so the
    // call yields projection and reference pairs.
    saved.swap(m_measured);
    m_measured = m_projectionMasses;
    std::vector<double> savedRecal;
    savedRecal.swap(m_recal);
    m_recal = m_projectionMasses;
    std::vector<double> projectedSide, recalSide, references;
    Get_AssignedMasses(PRIMARY_REFERENCES, projectedSide, recalSide, references);
    // Both lists are put back before the returns below, so an early exit leaves the run's masses
    // in place.
    m_measured.swap(saved);
    m_recal.swap(savedRecal);
    m_numOffsetReferences = static_cast<unsigned>(projectedSide.size());
    if (projectedSide.empty())
        return;
    CLinearPolynomFit fit;
    // The slope is set to 1.0 with its flag at 0 and just the constant c[0] is read, so what comes
    // out is a common shift between projections and references.
    if (fit.Set_Data(projectedSide, references, 1) != 1)
        return;
    fit.Set_Coefficients(1.0, 1);
    fit.Set_CoefficientFlags(0, 1);
    fit.EvalCoefficients();
    std::vector<double> c;
    fit.Get_Coefficients(c);
    if (c.empty() || !std::isfinite(c[0]))
        return;
    // Rounds half away from zero with the sign kept: 0.4 gives 0 and -0.7 gives -1. A
    // whole-numbered shift corrects a wrong nominal mass and leaves the fractional parts of the
    // projections as they were.
    const double offset = std::copysign(std::trunc(std::fabs(c[0]) + 0.5), c[0]);
    for (double& m : m_projectionMasses)
        m += offset;
}

// ---- fitting ----

void CReCalibrationControl::ComputeWeightsAndAssignUsedCalibrants(
    const std::vector<double>& measured, const std::vector<double>& references,
    std::vector<double>& weights, std::vector<CCalibrant>& usedCalibrants,
    std::vector<CCalibPeak>& usedPeaks) const {
    // Gives a pair the weight 1 when its measured mass belongs to a known peak and its reference
    // to a known calibrant, both within 1e-6, and 0 otherwise. The first match in either list is
    // taken.
    const size_t n = std::min(measured.size(), references.size());
    usedCalibrants.clear();
    usedPeaks.clear();
    // Runs on bare masses have no peaks or calibrants to look up; the pairs then count equally and
    // the used lists stay empty.
    if (m_calibPeaks.empty() || m_calibrants.empty()) {
        weights.assign(n, 1.0);
        return;
    }
    weights.assign(n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const CCalibPeak* peak = nullptr;
        const CCalibrant* calibrant = nullptr;
        for (const CCalibPeak& p : m_calibPeaks)
            if (std::fabs(p.Get_Mass() - measured[k]) <= 1e-6) {
                peak = &p;
                break;
            }
        for (const CCalibrant& c : m_calibrants)
            if (std::fabs(c.Get_Mass() - references[k]) <= 1e-6) {
                calibrant = &c;
                break;
            }
        // Only a pair with both partners is used; the used lists stay parallel.
        if (peak && calibrant) {
            usedPeaks.push_back(*peak);
            usedCalibrants.push_back(*calibrant);
            weights[k] = 1.0;
        }
    }
}

// Judges a calibration by the line that maps measured masses to their references. Offset, slope
// and the error at m_ErrorRefMass are held against their limits, and n, c0, c1 and refError go
// back to the caller. The criteria are all written to the protocol, while the returned code names
// the first that failed.
CReCalibrationControl::ENUM_ERROR_RESULT
CReCalibrationControl::CheckCalibrationResult(int id, unsigned& n, double& c0, double& c1,
                                              double& refError) {
    std::vector<double> measured, recal, references;
    Get_AssignedMasses(id, measured, recal, references);
    n = static_cast<unsigned>(measured.size());
    c0 = 0.0;
    // One pair or none cannot define a line, so the identity stays and passes the offset, slope
    // and reference mass checks with deviations of 0.
    c1 = 1.0;
    refError = 0.0;
    if (n > 1) {
        CCentralService service;
        double correlation = 0.0;
        if (service.DoLinearRegression(measured, references, &c0, &c1, &correlation) != 1 ||
            !std::isfinite(c0) || !std::isfinite(c1)) {
            // A degenerate line converts nothing: no offset, no slope.
            c0 = 0.0;
            // A slope of 0 counts as a deviation of 1.0 in the slope check and as 1000000 ppm at
            // the reference mass.
            c1 = 0.0;
        }
    }
    // Shift of the line at that mass in ppm: c0 = 0.05 and c1 = 1 at a mass of 1000 give 50. A
    // reference mass of 0 or below switches the check off, since refError then stays 0.
    if (m_ErrorRefMass > 0.0)
        refError = std::fabs(m_ErrorRefMass * c1 + c0 - m_ErrorRefMass) / m_ErrorRefMass * kPPM;

    ENUM_ERROR_RESULT result = ID_OK;
    auto report = [&](bool failed, const char* name, ENUM_ERROR_RESULT code) {
        Line() << "         " << name << (failed ? " Failed " : " OK ") << "\n";
        if (failed && result == ID_OK)
            result = code;
    };
    Line() << "        Start CheckCalibrationResult \n";
    Line() << "         massID = " << id << "\n";
    // The minimum number of pairs applies to the active set alone, so an unused list may be empty
    // without failing the run.
    if (id == ACTIVE_SET) {
        report(n < m_minActiveMasses, "ID_DATA_SIZE", ID_DATA_SIZE);
        Line() << "           dataSize = " << n << "  iMinActiveMasses = " << m_minActiveMasses
               << "\n";
    }
    report(std::fabs(c0) > m_C0Limit, "ID_LIMIT_C0", ID_LIMIT_C0);
    Line() << "           cm0 = " << D(c0) << "  eps_c0 = " << D(m_C0Limit) << "\n";
    report(std::fabs(1.0 - c1) > m_C1Limit, "ID_LIMIT_C1", ID_LIMIT_C1);
    Line() << "           1.0-cm1 = " << D(1.0 - c1) << "  eps_c1 = " << D(m_C1Limit) << "\n";
    report(std::fabs(refError) > m_ErrorRefMassLimit, "ID_LIMIT_REFMASS", ID_LIMIT_REFMASS);
    Line() << "           diff = " << D(refError) << "  eps = " << D(m_ErrorRefMassLimit) << "\n";
    Line() << "         errorCode = " << static_cast<int>(result) << "\n";
    Line() << "        End CheckCalibrationResult \n";
    return result;
}

// CHECK_ACTIVE judges the active set alone; the remaining modes judge the references and
// projections too. The three checks run before the decision, so the protocol shows them even when
// the first has failed. The active set decides first, then the references, then the projections.
CReCalibrationControl::ENUM_ERROR_RESULT
CReCalibrationControl::CheckCalibrationError(ENUM_ERROR_MODE mode) {
    if (mode == NO_CHECK)
        return ID_OK;
    unsigned n = 0;
    double c0 = 0.0, c1 = 0.0, refError = 0.0;
    const ENUM_ERROR_RESULT active = CheckCalibrationResult(ACTIVE_SET, n, c0, c1, refError);
    if (mode == CHECK_ACTIVE)
        return active;
    const ENUM_ERROR_RESULT references =
        CheckCalibrationResult(PRIMARY_REFERENCES, n, c0, c1, refError);
    const ENUM_ERROR_RESULT projection =
        CheckCalibrationResult(PROJECTION_MASSES, n, c0, c1, refError);
    if (active != ID_OK)
        return active;
    return references != ID_OK ? references : projection;
}

void CReCalibrationControl::RecalibrateThrough(const CCalibrator& calibrator) {
    // Starts from the measured masses and not from the last result, so corrections of successive
    // passes do not add up.
    m_recal = m_measured;
    calibrator.RecalibrateEachMass(m_recal);
}

// Repeats assignment, fit and check while the tolerance shrinks. A pass assigns the active set
// against the current m_recal, fits the calibrator to the measured masses and keeps it if the
// checks succeed; otherwise the last accepted calibrator returns. The result is 1 once any pass
// was accepted, even if later ones fail. Needs the active list from DefineActiveMasses and a
// calibrator from Set_Calibrator.
int CReCalibrationControl::MultiPointCalibrate(CCalibrator::ENUM_CALIB_MODE calibMode,
                                               unsigned passes) {
    // The references go first, because assigning the projections regenerates them and aligns them
    // to the assigned references.
    AssignMasses(PRIMARY_REFERENCES, m_InitialMassError, m_measured);
    AssignMasses(PROJECTION_MASSES, m_InitialMassError, m_measured);
    AssignMasses(ACTIVE_SET, m_InitialMassError, m_measured);
    double t = m_InitialMassError;
    double previous = 2.0 * m_MinErrorActive;
    int success = 0;
    Line() << " Start MultiPoint \n";
    Line() << "  active masses = " << m_mask << "\n";
    Line() << "   Start Loop\n";
    for (unsigned i = 0; i < passes; ++i) {
        // The tolerance stops at m_MinErrorActive, and a pass that could not tighten it is
        // skipped. From 100 with a damping factor of 0.5 and a floor of 30 the passes use 100, 50
        // and 30; the next would use 30 again and is left out, as are the rest.
        if (t < m_MinErrorActive)
            t = m_MinErrorActive;
        if (i != 0 && !(t < previous))
            continue;
        Line() << "    loop index  = " << i << "\n";
        Line() << "    dErrorLevel = " << D(t) << "\n";
        previous = t;
        // Kept so that a rejected pass can undo the assignments it makes below.
        SaveResultData();

        AssignMasses(ACTIVE_SET, t, m_recal);
        std::vector<double> measured, recal, references;
        Get_AssignedMasses(ACTIVE_SET, measured, recal, references);
        std::vector<double> weights;
        std::vector<CCalibrant> usedCalibrants;
        std::vector<CCalibPeak> usedPeaks;
        ComputeWeightsAndAssignUsedCalibrants(measured, references, weights, usedCalibrants,
                                              usedPeaks);
        // The measured masses were computed with the starting constants, so the conversion to raw
        // values needs those and not the ones fitted in the pass before.
        m_Calibrator->RestoreCalibConstants();
        std::vector<double> raw;
        m_Calibrator->MassToRaw(measured, raw);
        if (m_fixThirdConstant || m_calibFlag0) {
            double c0 = 0.0, c1 = 0.0, c2 = 0.0;
            int mode = 0;
            m_Calibrator->GetMainCalibConstants(c0, c1, c2, mode);
            // Comes after MassToRaw, so that the raw values do not depend on the replaced third
            // constant.
            m_Calibrator->SetMainCalibConstants(c0, c1, m_fixedThirdConstant, 2);
        }
        // The fit mode follows the mass range the assigned references cover, whatever the
        // order of the measured masses.
        CCalibrator::ENUM_CALIB_MODE mode = calibMode;
        // A narrow range cannot carry many free constants: up to m_DeltaMLinear the scale alone is
        // fitted, up to m_DeltaMQuadratic offset and scale, and beyond that the requested mode,
        // unless flag 0 holds the third constant. Without references the requested mode stays.
        if (!references.empty()) {
            const auto [lo, hi] = std::minmax_element(references.begin(), references.end());
            const double span = *hi - *lo;
            if (span > m_DeltaMQuadratic)
                mode = m_calibFlag0 ? CCalibrator::CALIB_OFFSET_SCALE : calibMode;
            else if (span > m_DeltaMLinear)
                mode = CCalibrator::CALIB_OFFSET_SCALE;
            else
                mode = CCalibrator::CALIB_SCALE;
        }
        const bool ok = m_Calibrator->Calibrate(mode, raw, references, weights);
        // Done even when the fit reported failure, so that the checks and the protocol cover this
        // pass; ok is evaluated afterwards.
        RecalibrateThrough(*m_Calibrator);
        AssignMasses(PRIMARY_REFERENCES, m_InitialMassError, m_recal);
        AssignMasses(PROJECTION_MASSES, m_InitialMassError, m_recal);

        const ENUM_ERROR_RESULT err = CheckCalibrationError(m_runErrorMode);
        Line() << "     CheckCalibrationError = " << static_cast<int>(err) << "\n";
        // Holds the first failure since the last accepted pass, and acceptance clears it again.
        if (m_failing == ID_OK)
            m_failing = err;
        if (err != ID_OK || !ok) {
            RestoreResultData();
            *m_Calibrator = *m_lastAccepted;
        } else {
            m_failing = ID_OK;
            // The used peaks come with their measured masses and are moved to the accepted
            // calibration, so that they match what the run returns.
            for (CCalibPeak& peak : usedPeaks) {
                double mass = peak.Get_Mass();
                m_Calibrator->RecalibrateMass(mass);
                peak.Set_Mass(mass);
            }
            m_usedCalibrants = usedCalibrants;
            m_usedPeaks = usedPeaks;
            m_usedWeights = weights;
            *m_lastAccepted = *m_Calibrator;
            success = 1;
        }
        // After a rejected pass this takes m_recal back to the last accepted calibrator. The
        // projections follow from it, while the active list keeps the values DefineActiveMasses
        // gave it.
        RecalibrateThrough(*m_lastAccepted);
        GenerateProjectionMasses();
        t *= m_DampingFactor;
    }
    Line() << "   End Loop\n";
    // The closing assignments use the wide starting tolerance, whatever the last pass used; the
    // references again precede the projections.
    AssignMasses(PRIMARY_REFERENCES, m_InitialMassError, m_recal);
    AssignMasses(PROJECTION_MASSES, m_InitialMassError, m_recal);
    AssignMasses(ADDITIONAL_REFERENCES, m_InitialMassError, m_recal);
    Line() << "  FailingCriterion = " << static_cast<int>(m_failing) << "\n";
    Line() << "  iSuccess         = " << success << "\n";
    Line() << " End MultiPoint \n";
    return success;
}

// ---- protocol ----

void CReCalibrationControl::ResetProtocol() {
    m_protocol.Clear();
}

// With a calibrator present, Recalibrate calls this after its mode switch, so the values shown
// include what the mode has changed. For a cycle they are those from before its first step.
void CReCalibrationControl::ProtocolInitialParameters() {
    Line() << "Initial Parameters\n";
    // The mode this run was asked for, so that a protocol tells which recalibration ran.
    Line() << " RecalMode = " << static_cast<int>(m_recalMode) << "\n";
    Line() << " ErrorMode = " << static_cast<int>(m_errorMode) << "\n";
    Line() << " ProjMode  = " << static_cast<int>(m_projectionMode) << "\n";
    Line() << " ProjType  = " << m_projectionType << "\n";
    if (m_Calibrator)
        Line() << " CalibID   = " << m_Calibrator->GetStrategyID() << "\n";
    else
        Line() << " CalibID   = NULL\n";
    Line() << " CalibMode = " << static_cast<int>(m_calibMode) << "\n";
    Line() << " InitialMassError  = " << D(m_InitialMassError) << "\n";
    Line() << " DampingFactor     = " << D(m_DampingFactor) << "\n";
    Line() << " numSteps          = " << m_numSteps << "\n";
    Line() << " MinErrorReference = " << D(m_MinErrorReference) << "\n";
    Line() << " MaxErrorStatistic = " << D(m_MaxErrorStatistic) << "\n";
    Line() << " MinErrorActive    = " << D(m_MinErrorActive) << "\n";
    Line() << " MinPointsPrimaryContaminants = " << m_MinPointsPrimaryContaminants << "\n";
    Line() << " MinPointsAllContaminants     = " << m_MinPointsAllContaminants << "\n";
    Line() << " MinPointsPrimaryReferences   = " << m_MinPointsPrimaryReferences << "\n";
    Line() << " MinPointsProjectionMasses    = " << m_MinPointsProjectionMasses << "\n";
    Line() << " C0Limit                = " << D(m_C0Limit) << "\n";
    Line() << " C1Limit                = " << D(m_C1Limit) << "\n";
    Line() << " ErrorRefMass           = " << D(m_ErrorRefMass) << "\n";
    Line() << " ErrorRefMassLimit      = " << D(m_ErrorRefMassLimit) << "\n";
    Line() << " LowerMassLimit         = " << D(m_LowerMassLimit) << "\n";
    Line() << " UpperMassLimit         = " << D(m_UpperMassLimit) << "\n";
    Line() << " MassRangeSizeLimit     = " << D(m_MassRangeSizeLimit) << "\n";
    Line() << " DeltaMActive           = " << D(m_DeltaMActive) << "\n";
    Line() << " DeltaMLinear           = " << D(m_DeltaMLinear) << "\n";
    Line() << " DeltaMQuadratic        = " << D(m_DeltaMQuadratic) << "\n";
    Line() << " RelativeMeanErrorLimit = " << D(m_RelativeMeanErrorLimit) << "\n";
}

void CReCalibrationControl::ProtocolHeader() {
    Line() << "\n";
    Line() << "ReCalibration:\n";
}

// Closes with the result line a completed run writes too, so that a reader of the protocol finds
// the outcome in either case.
void CReCalibrationControl::ProtocolMissingCalibrator() {
    Line() << "\n";
    Line() << " m_Calibrator==NULL\n";
    Line() << "\n";
    Line() << " RecalibResult     = 0\n";
}

// ---- the core ----

int CReCalibrationControl::Recalibrate(ENUM_RECAL_MODE mode, std::vector<double>& masses) {
    ResetProtocol();
    m_recalMode = mode;
    m_result = 0;
    m_measured = masses;
    m_recal = masses;
    // Settings a mode changes for its own run only.
    m_numSteps = m_numStepsSetting;
    // Reset for each run, since just the two modes with a fixed third constant turn it on.
    m_fixThirdConstant = false;

    if (mode == RECAL_PROJECT_ONLY_PLAIN || mode == RECAL_PROJECT_ONLY) {
        if (mode == RECAL_PROJECT_ONLY_PLAIN)
            m_projectionType = 0;
        // Needed before DefineActiveMasses, which generates the projections and aligns them to the
        // references assigned here.
        AssignMasses(PRIMARY_REFERENCES, m_InitialMassError, m_measured);
        m_activeRecalMode = RECAL_PROJECTION;
        if (!m_Calibrator)
            Set_VirtualCalibrator(VIRTUAL_LINEAR);
        m_mask = MASK_PROJECTION;
        DefineActiveMasses(MASK_PROJECTION);
        m_recal = m_projectionMasses;
        StoreActiveMasses(MASK_PROJECTION);
        ProtocolInitialParameters();
        ProtocolHeader();
        // The list can come back with another length than it had, for example in projection mode
        // 6, which leaves out masses from 4000 upwards. Callers that copy masses back by index
        // have to check both sizes.
        masses = m_recal;
        m_result = 1;
        AssignMasses(PRIMARY_REFERENCES, m_InitialMassError, m_recal);
        AssignMasses(PROJECTION_MASSES, m_InitialMassError, m_recal);
        AssignMasses(ADDITIONAL_REFERENCES, m_InitialMassError, m_recal);
        Line() << " RecalibResult     = 1\n";
        return 1;
    }
    if (!m_Calibrator) {
        ProtocolInitialParameters();
        ProtocolMissingCalibrator();
        return 0;
    }

    // One stage of a cycle: the list to calibrate on, the pairs it needs, the floor of its
    // tolerance and the kind of fit.
    struct Step {
        ENUM_RECAL_MODE activeMode;
        unsigned mask;
        unsigned minActive;
        double minError;
        CCalibrator::ENUM_CALIB_MODE calibMode;
    };
    using Cal = CCalibrator;
    std::vector<Step> cycle;
    bool withCycle = false;
    switch (mode) {
    // A single pass without checks, which is accepted whenever Calibrate reports success.
    case RECAL_PROJECTION_ONCE:
        m_mask = 8, m_minActiveMasses = 1, m_runErrorMode = NO_CHECK;
        m_MinErrorActive = m_MaxErrorStatistic, m_calibMode = Cal::CALIB_FULL_ROBUST;
        m_activeRecalMode = RECAL_PROJECTION;
        m_numSteps = 1;
        break;
    // Calibrates on the primary references, whose floor of tolerance is m_MinErrorReference; the
    // projection modes use m_MaxErrorStatistic instead.
    case RECAL_REFERENCES:
        m_mask = 2, m_minActiveMasses = m_MinPointsPrimaryReferences, m_runErrorMode = CHECK_ALL;
        m_MinErrorActive = m_MinErrorReference, m_calibMode = Cal::CALIB_FULL;
        m_activeRecalMode = RECAL_REFERENCES;
        break;
    case RECAL_PROJECTION:
        m_mask = 8, m_minActiveMasses = m_MinPointsProjectionMasses, m_runErrorMode = CHECK_ALL;
        m_MinErrorActive = m_MaxErrorStatistic, m_calibMode = Cal::CALIB_FULL_ROBUST;
        m_activeRecalMode = RECAL_PROJECTION;
        break;
    // The two modes of this kind take the error mode from the settings and leave m_calibMode as it
    // stands, where the modes above impose both.
    case RECAL_REFERENCES_AS_SET:
        m_mask = 2, m_minActiveMasses = m_MinPointsPrimaryReferences, m_runErrorMode = m_errorMode;
        m_MinErrorActive = m_MinErrorReference, m_activeRecalMode = RECAL_REFERENCES;
        break;
    case RECAL_PROJECTION_AS_SET:
        m_mask = 8, m_minActiveMasses = m_MinPointsProjectionMasses, m_runErrorMode = m_errorMode;
        m_MinErrorActive = m_MaxErrorStatistic, m_activeRecalMode = RECAL_PROJECTION;
        break;
    // The third constant is set to m_fixedThirdConstant before the fits, which leaves offset and
    // scale to be determined.
    case RECAL_PROJECTION_FIXED_C2:
        m_mask = 8, m_minActiveMasses = m_MinPointsProjectionMasses, m_runErrorMode = NO_CHECK;
        m_MinErrorActive = m_MaxErrorStatistic, m_calibMode = Cal::CALIB_OFFSET_SCALE;
        m_activeRecalMode = RECAL_PROJECTION;
        m_fixThirdConstant = true;
        break;
    case RECAL_REFERENCES_FIXED_C2:
        m_mask = 2, m_minActiveMasses = m_MinPointsPrimaryReferences, m_runErrorMode = CHECK_ALL;
        m_MinErrorActive = m_MinErrorReference, m_calibMode = Cal::CALIB_OFFSET_SCALE;
        m_activeRecalMode = RECAL_PROJECTION;
        m_fixThirdConstant = true;
        break;
    case RECAL_CYCLE_LINEAR:
    case RECAL_CYCLE_FULL: {
        const bool linear = mode == RECAL_CYCLE_LINEAR;
        withCycle = true;
        // Ordered from the strongest evidence to the weakest: the references with their full
        // minimum, then the references with a single pair being enough, then the projections. The
        // linear cycle also reduces the second step to a scale, as one pair cannot settle more.
        cycle = {{RECAL_REFERENCES, 2, m_MinPointsPrimaryReferences, m_MinErrorReference,
                  linear ? Cal::CALIB_OFFSET_SCALE : Cal::CALIB_FULL},
                 {RECAL_REFERENCES, 2, 1, m_MinErrorReference,
                  linear ? Cal::CALIB_SCALE : Cal::CALIB_FULL},
                 {RECAL_PROJECTION, 8, m_MinPointsProjectionMasses, m_MaxErrorStatistic,
                  Cal::CALIB_FULL_ROBUST}};
        break;
    }
    default: // the test cycle (which has an entry of its own), none, and unknown modes
        // The cycle stays empty here, so nothing is fitted, the result is 0 and the masses return
        // unchanged.
        withCycle = true;
        break;
    }

    // Ahead of DefineActiveMasses in both branches below, because generating projections reads
    // this assignment.
    AssignMasses(PRIMARY_REFERENCES, m_InitialMassError, m_measured);
    ProtocolInitialParameters();
    ProtocolHeader();
    if (!withCycle) {
        Line() << " No cycle\n";
        // The active set has to exist before the fit. It is written back to the slots after
        // success alone, so that a failed fit does not replace the assignments made at the
        // starting tolerance.
        DefineActiveMasses(m_mask);
        if (MultiPointCalibrate(m_calibMode, m_numSteps) == 1) {
            m_result = 1;
            StoreActiveMasses(m_mask);
        }
    } else {
        Line() << " Cycle Mode = " << static_cast<int>(mode) << "\n";
        Line() << " Start Cycle \n";
        // The steps are alternatives: the first one that succeeds ends the cycle. A failed step
        // leaves the last accepted calibrator in force, and the next step builds its own active
        // set.
        for (const Step& step : cycle) {
            m_activeRecalMode = step.activeMode;
            m_mask = step.mask;
            m_minActiveMasses = step.minActive;
            m_MinErrorActive = step.minError;
            m_calibMode = step.calibMode;
            m_runErrorMode = CHECK_ALL;
            DefineActiveMasses(m_mask);
            Line() << " RecalMode = " << m_activeRecalMode << "\n";
            const int r = MultiPointCalibrate(m_calibMode, m_numSteps);
            if (r == 1) {
                m_result = 1;
                StoreActiveMasses(m_mask);
            }
            Line() << " RecalResult = " << r << "\n";
            if (r != 0)
                break;
        }
        Line() << " End Cycle \n";
    }
    masses = m_recal;
    Line() << "\n";
    Line() << " RecalibResult     = " << m_result << "\n";
    return m_result;
}

// calibrator is input and output: its copy is the start of the run, and it then receives the
// constants in force at the end, which after a failure are the last accepted ones.
int CReCalibrationControl::Recalibrate(ENUM_RECAL_MODE mode, std::vector<double>& masses,
                                       CCalibrator& calibrator) {
    Set_Calibrator(calibrator);
    const int result = Recalibrate(mode, masses);
    Get_Calibrator(calibrator);
    return result;
}

// Unlike the form for bare masses, this one changes the peaks after success alone.
int CReCalibrationControl::RecalibratePeaks(ENUM_RECAL_MODE mode, std::vector<CCalibPeak>& peaks) {
    if (mode == RECAL_TEST_CYCLE)
        return RunTestCycle(peaks);
    std::vector<double> masses(peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i)
        masses[i] = peaks[i].Get_Mass();
    const int result = Recalibrate(mode, masses);
    if (result > 0)
        for (size_t i = 0; i < peaks.size() && i < masses.size(); ++i)
            peaks[i].Set_Mass(masses[i]);
    return result;
}

int CReCalibrationControl::Recalibrate(ENUM_RECAL_MODE mode, std::vector<CCalibPeak>& peaks) {
    // Stored before the run changes any mass, since weighting finds a peak by comparing its stored
    // mass with the measured one to within 1e-6.
    m_calibPeaks = peaks;
    return RecalibratePeaks(mode, peaks);
}

int CReCalibrationControl::Recalibrate(ENUM_RECAL_MODE mode, std::vector<CCalibPeak>& peaks,
                                       CCalibrator& calibrator) {
    m_calibPeaks = peaks;
    // A new calibrator also resets the last accepted one, so nothing of an earlier run serves as a
    // way back.
    Set_Calibrator(calibrator);
    const int result = RecalibratePeaks(mode, peaks);
    Get_Calibrator(calibrator);
    return result;
}

int CReCalibrationControl::Recalibrate(ENUM_RECAL_MODE mode,
                                       const std::vector<CCalibrant>& calibrants,
                                       CPeakFinderResult& result) {
    Set_Calibrants(calibrants);
    std::vector<CCalibPeak> peaks;
    // Remembers the row each peak came from, as skipped rows make the indexes differ: if row 1
    // lacks an intensity, peak 1 belongs to row 2.
    std::vector<size_t> rows;
    // Held by reference, so the masses assigned at the end change the result object itself.
    std::vector<tagPeakFinderResult>& list = result.GetResultRef();
    for (size_t i = 0; i < list.size(); ++i) {
        const tagPeakFinderResult& row = list[i];
        if (!row.MassValid || !row.IntensityValid)
            continue;
        // A missing signal-to-noise ratio is replaced by 1.0 and does not exclude the peak.
        peaks.emplace_back(row.Mass, row.Intensity, row.SNRatioValid ? row.SNRatio : 1.0);
        rows.push_back(i);
    }
    const int r = Recalibrate(mode, peaks);
    if (r != 0)
        for (size_t k = 0; k < rows.size(); ++k)
            list[rows[k]].Mass = peaks[k].Get_Mass();
    return r;
}

// Reports back through both inputs: calibrator receives the final constants, and calibrants its
// own entries with status and error.
int CReCalibrationControl::Recalibrate(ENUM_RECAL_MODE mode, std::vector<CCalibrant>& calibrants,
                                       CPeakFinderResult& result, CCalibrator& calibrator) {
    Set_Calibrator(calibrator);
    const int r =
        Recalibrate(mode, static_cast<const std::vector<CCalibrant>&>(calibrants), result);
    Get_Calibrator(calibrator);
    // Comes last, since it reads the assignments the run has left and overwrites the list that
    // served as input.
    Get_Calibrants(calibrants);
    return r;
}

// ---- test cycle and score ----

double CReCalibrationControl::ScoringOfCalibResult(double tolerance,
                                                   const std::vector<CCalibrant>& calibrants,
                                                   const std::vector<CCalibPeak>& /*peaks*/,
                                                   const std::vector<double>& /*weights*/) {
    // Scores the present state of a run. An active set is built and assigned for this purpose
    // alone, and the active list and the slot assignments are put back before the score is
    // computed from the local lists.
    SaveResultData();
    const std::vector<double> activeList = m_activeList;
    DefineActiveMasses(7);
    AssignMasses(ACTIVE_SET, tolerance, m_recal);
    std::vector<double> measured, recal, references;
    Get_AssignedMasses(ACTIVE_SET, measured, recal, references);
    std::vector<double> weights;
    std::vector<CCalibrant> C;
    std::vector<CCalibPeak> P;
    ComputeWeightsAndAssignUsedCalibrants(measured, references, weights, C, P);
    m_activeList = activeList;
    RestoreResultData();

    // Starts at 1.0, so that the division below cannot meet 0; intensities that stay under 1 are
    // consequently not scaled up.
    double maxIntensity = 1.0;
    for (const CCalibPeak& p : m_calibPeaks)
        maxIntensity = std::max(maxIntensity, p.Get_Intensity());
    double pSum = 0.0, intensities = 0.0, largest = 0.0, smallest = 1e10;
    for (const CCalibrant& c : C) {
        double p = 0.0;
        c.Get_Probability(p);
        pSum += p;
        largest = std::max(largest, c.Get_Mass());
        smallest = std::min(smallest, c.Get_Mass());
    }
    for (const CCalibPeak& p : P)
        intensities += p.Get_Intensity();
    const double dIntSum = intensities / maxIntensity;
    // Without calibrants the start values would give a length of -1e10, hence the explicit 0.
    const double dLen = C.empty() ? 0.0 : largest - smallest;
    double dXi = 0.0;
    // Compares recalibrated masses and projections index by index as far as both lists reach; the
    // sum of squares is divided by the number of recalibrated masses.
    const size_t common = std::min(m_recal.size(), m_projectionMasses.size());
    for (size_t i = 0; i < common; ++i)
        dXi += (m_recal[i] - m_projectionMasses[i]) * (m_recal[i] - m_projectionMasses[i]);
    if (!m_recal.empty())
        dXi /= static_cast<double>(m_recal.size());
    // Rewards covered range and relative intensity and punishes distance from the projections.
    // With dLen = 1500, dIntSum = 2, dXi = 0.01 and four calibrants of pSum = 2 the score is 1.5 +
    // 6 + 0.1 - 0.09 + 6 = 13.51.
    double score = 0.001 * dLen + 3.0 * dIntSum + 0.1 - 9.0 * dXi;
    // The term is left out when the probabilities sum to practically 0, as it divides by them.
    if (std::fabs(pSum) > 1e-8)
        score += 3.0 * static_cast<double>(C.size()) / pSum;
    Line() << "s=" << calibrants.size() << "  ScoreFct  dLen =" << D(dLen) << "  pSum=" << D(pSum)
           << " dIntSum=" << D(dIntSum) << "  dXi=" << D(dXi) << "  score=" << D(score) << "\n";
    return score;
}

// Tries two coarse calibrations from the same start, one on projections and one on references, and
// scores both. The better one is run again to restore its state, and a fine calibration on a
// larger active set continues from there. The peaks are changed when a score above 0 results.
int CReCalibrationControl::RunTestCycle(std::vector<CCalibPeak>& peaks) {
    ResetProtocol();
    m_recalMode = RECAL_TEST_CYCLE;
    m_result = 0;
    m_numSteps = m_numStepsSetting;
    m_fixThirdConstant = false;
    m_measured.resize(peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i)
        m_measured[i] = peaks[i].Get_Mass();
    m_recal = m_measured;
    if (!m_Calibrator) {
        ProtocolInitialParameters();
        ProtocolMissingCalibrator();
        return 0;
    }
    m_mask = 1;
    m_minActiveMasses = m_MinPointsPrimaryContaminants;
    m_runErrorMode = CHECK_ALL;
    m_calibMode = CCalibrator::CALIB_FULL;
    ProtocolInitialParameters();
    ProtocolHeader();
    Line() << " Cycle Mode = 10\n";

    // The runs below replace m_Calibrator, so the start is kept in a copy from which each of them
    // begins.
    CCalibrator start(*m_Calibrator);
    start.SaveCalibConstants();
    struct Entry {
        ENUM_RECAL_MODE activeMode;
        unsigned mask;
        unsigned minActive;
        CCalibrator::ENUM_CALIB_MODE calibMode;
        unsigned passes;
        double minError;
    };
    // Both entries make a single pass; the smallest number of pairs, the kind of fit and the floor
    // of the tolerance differ.
    const Entry entries[2] = {
        {RECAL_PROJECTION, 8, m_MinPointsProjectionMasses, CCalibrator::CALIB_PLAIN, 1,
         m_MaxErrorStatistic},
        {RECAL_REFERENCES, 2, 1, CCalibrator::CALIB_FULL, 1, m_MinErrorReference}};
    const std::vector<double> peakMasses = m_measured;
    // Resets calibrator, measured and recalibrated masses, so a run does not depend on the one
    // before. The active set is defined after that, because projections are computed from m_recal.
    // A failed calibration scores -1.0.
    auto run = [&](const Entry& e) {
        Set_Calibrator(start);
        m_measured = peakMasses;
        m_recal = peakMasses;
        m_activeRecalMode = e.activeMode;
        m_mask = e.mask;
        m_minActiveMasses = e.minActive;
        m_calibMode = e.calibMode;
        m_MinErrorActive = e.minError;
        DefineActiveMasses(e.mask);
        Line() << " RecalMode = " << e.activeMode << "\n";
        const int r = MultiPointCalibrate(e.calibMode, e.passes);
        const double score =
            r == 1 ? ScoringOfCalibResult(100.0, m_usedCalibrants, m_usedPeaks, m_usedWeights)
                   : -1.0;
        return std::make_pair(r, score);
    };
    Line() << " Start TestCycle \n";
    double scores[2];
    for (int k = 0; k < 2; ++k) {
        const auto [r, score] = run(entries[k]);
        scores[k] = score;
        Line() << " RecalResult = " << r << " scoring=" << D(score) << "\n";
    }
    Line() << " End TestCycle \n";
    int best = 0;
    // The projection entry wins a tie, including the case that both have failed with -1.0.
    if (scores[1] > scores[0])
        best = 1;
    double bestScore = scores[best];
    // The loop has left the state of the second entry, so the winner runs again to put its own
    // calibrator, masses and assignments in place.
    run(entries[best]);

    // The calibrator is deliberately not reset here: the fine passes assign against the masses the
    // coarse run has produced, which lets them find pairs the raw masses would miss.
    m_MinErrorActive = m_MinErrorReference;
    m_activeRecalMode = RECAL_REFERENCES;
    m_mask = 7;
    m_minActiveMasses = 4;
    m_calibMode = CCalibrator::CALIB_FULL;
    DefineActiveMasses(7);
    Line() << " RecalMode = " << m_activeRecalMode << "\n";
    const int fine = MultiPointCalibrate(m_calibMode, m_numSteps);
    const double fineScore =
        fine == 1 ? ScoringOfCalibResult(100.0, m_usedCalibrants, m_usedPeaks, m_usedWeights)
                  : -1.0;
    Line() << " RecalMode = " << m_activeRecalMode << " scoringFine=" << D(fineScore) << "\n";
    // When the fine stage brings no gain and the projections had won, their run is repeated to
    // bring back its result in place of the fine one.
    if (!(fineScore > bestScore) && best == 0) {
        bestScore = run(entries[0]).second;
        Line() << " RecalMode = " << entries[0].activeMode << "  score=" << D(bestScore) << "\n";
    }
    // Either stage can make the run a success, but its score has to be above 0; the -1.0 of a
    // failed calibration is thus excluded.
    m_result = fineScore > 0.0 ? 1 : (bestScore > 0.0 ? 1 : 0);
    if (m_result > 0)
        for (size_t i = 0; i < peaks.size() && i < m_recal.size(); ++i)
            peaks[i].Set_Mass(m_recal[i]);
    Line() << "\n";
    Line() << " RecalibResult     = " << m_result << "\n";
    return m_result;
}

// ---- result queries ----

int CReCalibrationControl::Get_StdDevActive(unsigned& n, double& before, double& after) const {
    // The outputs are set first, so that they are defined when no successful run exists.
    n = 0;
    before = 0.0;
    after = 0.0;
    if (m_result == 0)
        return m_result;
    std::vector<double> measured, recal, references;
    Get_AssignedMasses(ACTIVE_SET, measured, recal, references);
    n = static_cast<unsigned>(measured.size());
    for (size_t i = 0; i < measured.size(); ++i) {
        if (!(references[i] > 0.0))
            continue;
        // Deviation from the reference in ppm, measured against 0 and not against the mean: two
        // pairs with errors of 3 and 4 give sqrt((9 + 16) / 1) = 5.
        const double b = (references[i] - measured[i]) / references[i] * kPPM;
        const double a = (references[i] - recal[i]) / references[i] * kPPM;
        before += b * b;
        after += a * a;
    }
    // One pair has no spread to report, and n - 1 would be 0 for it; for n = 0 the unsigned
    // difference would wrap around.
    if (n < 2) {
        before = after = 0.0;
    } else {
        before = std::sqrt(before / (n - 1));
        after = std::sqrt(after / (n - 1));
    }
    return m_result;
}

// Summarises the last run. The active figures come from its own assignment, while the mean errors
// and the coverage come from assigning references and projections anew at the starting tolerance,
// so they do not depend on how far the passes narrowed it.
int CReCalibrationControl::Get_ActiveMethod(ENUM_RECAL_MODE& mode,
                                            CCalibrator::ENUM_CALIB_MODE& calibMode,
                                            unsigned& activePairs, unsigned& offsetPairs,
                                            unsigned& assignedPairs, double& meanActiveErrorPPM,
                                            double& coverage, double& meanErrorPPM,
                                            double& meanErrorBeforePPM) {
    mode = m_activeRecalMode;
    calibMode = m_calibMode;
    activePairs = m_active.Get_Size();
    offsetPairs = m_numOffsetReferences;
    std::vector<double> measured, recal, references, errors;
    std::vector<unsigned> indexes;
    // Called before the loop, which reuses the same vectors for the other lists.
    Get_AssignedMasses(ACTIVE_SET, measured, recal, references, indexes, errors,
                       meanActiveErrorPPM);
    double sumAfter = 0.0, sumBefore = 0.0;
    // Entries 1 and 3 are filled for references and projections; 0 and 2 remain 0 and add nothing
    // to the sums below.
    unsigned counts[4] = {0, 0, 0, 0};
    const ENUM_REFMASS_ID ids[2] = {PRIMARY_REFERENCES, PROJECTION_MASSES};
    for (int k = 0; k < 2; ++k) {
        double mean = 0.0;
        Get_AssignedMasses(ids[k], m_InitialMassError, measured, recal, references, indexes, errors,
                           mean);
        counts[k == 0 ? 1 : 3] = static_cast<unsigned>(measured.size());
        for (size_t i = 0; i < measured.size(); ++i) {
            sumAfter += std::fabs(errors[i]);
            if (references[i] != 0.0)
                sumBefore += std::fabs(measured[i] - references[i]) / references[i] * kPPM;
        }
    }
    // A mass paired in both lists counts twice, in the number as well as in the error sums.
    assignedPairs = counts[0] + counts[1] + counts[2] + counts[3];
    // Without any assigned pair there is no mean error to report.
    meanErrorPPM = assignedPairs ? sumAfter / assignedPairs : 0.0;
    meanErrorBeforePPM = assignedPairs ? sumBefore / assignedPairs : 0.0;
    auto ratio = [](unsigned c, unsigned minimum) {
        // A minimum of 0 yields 0 instead of a division by zero.
        return minimum ? static_cast<double>(c) / minimum : 0.0;
    };
    // The best supplied list decides. Six references with a minimum of 3 give 2.0, and 30
    // projections with a minimum of 5 give 30 / 10 = 3.0, so coverage is 3.0. The clamp reports at
    // least 1, even without pairs, and at most 10.
    coverage = std::max({ratio(counts[0], m_MinPointsPrimaryContaminants),
                         ratio(counts[1], m_MinPointsPrimaryReferences),
                         ratio(counts[2], 2 * m_MinPointsPrimaryContaminants),
                         ratio(counts[3], 2 * m_MinPointsProjectionMasses)});
    coverage = std::clamp(coverage, 1.0, 10.0);
    return m_result;
}

// Returns the stored calibrants in their order, with a status that tells whether the last run used
// them. Those of the active set are marked first, and the wider assignment of the primary
// references then reaches just the ones still unmarked.
void CReCalibrationControl::Get_Calibrants(std::vector<CCalibrant>& out) {
    out = m_calibrants;
    for (CCalibrant& c : out) {
        c.Set_Status(CCalibrant::NOT_ASSIGNED);
        c.m_errorPPM = 0.0;
    }
    auto mark = [&](const std::vector<double>& recal, const std::vector<double>& references,
                    CCalibrant::ENUM_CALIB_STATUS status) {
        for (CCalibrant& c : out) {
            // Protects the status and error of an earlier call to mark, which is why USED has to
            // be marked before ASSIGNED.
            if (c.Get_Status() != CCalibrant::NOT_ASSIGNED)
                continue;
            bool matched = false;
            double error = 0.0;
            // There is no early exit, so with several matching references the last one supplies
            // the error.
            for (size_t i = 0; i < references.size(); ++i)
                if (std::fabs(references[i] - c.Get_Mass()) <= 1e-6) {
                    matched = true;
                    // The sign is opposite to that of Get_AssignedMasses: 999.99 for a reference
                    // of 1000 gives +10 ppm, the amount by which the mass is too low.
                    error = std::fabs(references[i]) > 1e-10
                                ? (references[i] - recal[i]) / references[i] * kPPM
                                : 0.0;
                }
            if (matched) {
                c.Set_Status(status);
                c.m_errorPPM = error;
            }
        }
    };
    std::vector<double> measured, recal, references, errors;
    std::vector<unsigned> indexes;
    Get_AssignedMasses(ACTIVE_SET, measured, recal, references);
    mark(recal, references, CCalibrant::USED);
    double mean = 0.0;
    // Assigned again at the starting tolerance, so calibrants that fell outside the narrowed
    // tolerance of the fit can still be reported.
    Get_AssignedMasses(PRIMARY_REFERENCES, m_InitialMassError, measured, recal, references, indexes,
                       errors, mean);
    mark(recal, references, CCalibrant::ASSIGNED);
}

} // namespace VEXA::QUOR

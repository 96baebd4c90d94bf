/*
 * Projects measured peptide masses onto expected values and, in the calibrating forms, fits a
 * calibrator to the resulting pairs. The mode in m_type picks the projection; the statistic modes
 * look up nominal masses in a table the object owns, while the tracked and series forms carry the
 * difference of one mass over to the next, so the order of their input matters. The calibrating
 * forms raise m_projectionType to 1 while they project, then turn the measured masses into raw
 * values before they call Calibrate. Annotation results are handled as singly charged masses and
 * converted back to the charge of the peak.
 */
#include "toolbox/calibration/ProtSelfCalibration.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/PolynomialFit.h"

namespace VEXA::QUOR {

namespace {

// The include supplies the literal at compile time: integers that the SwissStatRKData constructor
// reads in order, starting with the entry for nominal mass 0.
const char* const kSwissStatRKText =
#include "toolbox/calibration/SwissStatRKTable.inc"
    ;

constexpr double kSeriesOrigin = 41.0003;
// Largest change allowed between the grid difference of a series mass and that of the last
// accepted one.
constexpr double kSeriesTolerance = 0.35;
// Shared by the projection, PairsFor and the annotation form, so that the three agree on which
// reference matches a mass.
constexpr double kReferenceTolerance = 0.2;

// x + 0.5 truncated toward zero, kept inside the range of a 64-bit index.
long long Round(double x) {
    const double r = std::trunc(x + 0.5);
    // Written as a negated comparison so that NaN lands here too; it becomes 0. The bounds lie
    // inside the 64-bit range, because casting a larger double would be undefined.
    if (!(r > -9.0e18))
        return r != r ? 0 : -9000000000000000000LL;
    if (r > 9.0e18)
        return 9000000000000000000LL;
    return static_cast<long long>(r);
}

long long Truncate(double x) {
    // std::clamp hands NaN through, and casting NaN to an integer is undefined, so it is caught
    // first.
    if (x != x)
        return 0;
    return static_cast<long long>(std::clamp(std::trunc(x), -9.0e18, 9.0e18));
}

// Brings x into [-1, 1] by steps of 1 toward zero.
// Stepping stops at exactly +-1 for a whole number; computed without a loop so that a
// huge value cannot hang.
double Fold(double x) {
    // The negated test returns NaN and values already inside the range unchanged. Otherwise 2.7
    // becomes 0.7, and the whole number -3.0 becomes -1.0.
    if (!(std::fabs(x) > 1.0))
        return x;
    const double f = x - std::trunc(x);
    if (f == 0.0)
        return x > 0.0 ? 1.0 : -1.0;
    return f;
}

} // namespace

// ---- statistics ----

SwissStatData::SwissStatData()
    : offset(0.0), slope(1.00048), first(100), last(102), table(103, 0) {}

SwissStatRKData::SwissStatRKData() {
    offset = 0.0;
    slope = 1.00048;
    first = 60;
    last = 5000;
    // Index k is the nominal mass itself, hence 5001 entries for 0 to 5000. Entries the text does
    // not supply stay 0, which means no correction to the slope.
    table.assign(5001, 0);
    std::istringstream in(kSwissStatRKText);
    for (int32_t& value : table)
        in >> value;
}

// The caller owns the returned object. The constructor parses the built-in text first and the
// assignments then replace its values, so data set through Set_SwissData survives a copy.
SwissStatData* SwissStatRKData::Copy() const {
    auto* copy = new SwissStatRKData();
    copy->offset = offset;
    copy->slope = slope;
    copy->first = first;
    copy->last = last;
    copy->table = table;
    return copy;
}

// ---- lifecycle ----

CProtSelfCalibration::CProtSelfCalibration(ENUM_SELF_CALIB_MODE mode)
    : m_type(mode), m_statistic(new SwissStatRKData()) {}

// The statistic is cloned, since both objects delete their own in the destructor.
CProtSelfCalibration::CProtSelfCalibration(const CProtSelfCalibration& other)
    : m_type(other.m_type), m_C0(other.m_C0), m_C1(other.m_C1),
      m_referenceMasses(other.m_referenceMasses), m_LocMassDiff(other.m_LocMassDiff),
      m_ErrorLevel(other.m_ErrorLevel), m_statistic(other.m_statistic->Copy()),
      m_projectionType(other.m_projectionType) {}

CProtSelfCalibration& CProtSelfCalibration::operator=(const CProtSelfCalibration& other) {
    if (this == &other)
        return *this;
    // Cloned before the old one is deleted, so that an exception thrown by Copy leaves this object
    // intact.
    SwissStatData* statistic = other.m_statistic->Copy();
    delete m_statistic;
    m_statistic = statistic;
    m_type = other.m_type;
    m_C0 = other.m_C0;
    m_C1 = other.m_C1;
    m_referenceMasses = other.m_referenceMasses;
    m_LocMassDiff = other.m_LocMassDiff;
    m_ErrorLevel = other.m_ErrorLevel;
    m_projectionType = other.m_projectionType;
    return *this;
}

CProtSelfCalibration::~CProtSelfCalibration() {
    delete m_statistic;
}

// Type 0 projects each mass by itself in the tracked modes; type 1 lets the difference of the
// preceding mass move the result.
void CProtSelfCalibration::Set_ProjectionType(int type) {
    if (type == 0 || type == 1)
        m_projectionType = type;
}

// The table is indexed by nominal mass from 0. The slope must not be 0, because Proj divides by
// it; first and last may reach past the table, because P checks the size as well.
void CProtSelfCalibration::Set_SwissData(double offset, double slope, int first, int last,
                                         std::vector<int>& table) {
    m_statistic->offset = offset;
    m_statistic->slope = slope;
    m_statistic->first = first;
    m_statistic->last = last;
    m_statistic->table.assign(table.begin(), table.end());
}

// Outside REFERENCE_MASSES the list is dropped silently and the held one stays.
void CProtSelfCalibration::Set_ReferenceMasses(const std::vector<double>& references) {
    if (m_type == REFERENCE_MASSES)
        m_referenceMasses = references;
}

// ---- projections ----

double CProtSelfCalibration::P(long long k) const {
    const SwissStatData& s = *m_statistic;
    const double kd = static_cast<double>(k);
    // Table entries are millionths added to the slope: an entry of 5 at k = 1000 gives (1.00048 +
    // 0.000005) * 1000 = 1000.485. The sign of k is tested before it is used as an index.
    if (k >= s.first && k <= s.last && k >= 0 && k < static_cast<long long>(s.table.size()))
        return (s.slope + s.table[static_cast<size_t>(k)] * 1e-6) * kd + s.offset;
    return s.slope * kd + s.offset;
}

// The nominal mass is found with the plain slope, and the table then corrects the value. With the
// built-in slope 1000.5 / 1.00048 is about 1000.02, so k = 1000.
double CProtSelfCalibration::Proj(double mass) const {
    return P(Round((mass - m_statistic->offset) / m_statistic->slope));
}

// Rounds to the nearest multiple of m_C1, then moves the result by whole units until its
// difference from the mass resembles that of the preceding mass, kept in r. The first mass is
// compared with a difference of 0.
void CProtSelfCalibration::ProjectFixedSlope(const std::vector<double>& masses,
                                             std::vector<double>& out) const {
    double r = 0.0;
    for (double m : masses) {
        double v = static_cast<double>(Round(m / m_C1)) * m_C1;
        double D = v - m;
        int counter = 1;
        // At most nine steps, since a gap such as 0.5 under a limit of 0.3 would flip between 0.5
        // and -0.5 without end. With the default limit of -1.0 both ifs fire for a gap below 1 and
        // cancel out, so just a gap of 1 or more moves v.
        while (std::fabs(D - r) > m_LocMassDiff && counter < 10 && m_projectionType != 0) {
            ++counter;
            if (D - r > m_LocMassDiff)
                v -= 1.0;
            if (D - r < -m_LocMassDiff)
                v += 1.0;
            D = v - m;
        }
        r = v - m;
        out.push_back(v);
    }
}

// Like ProjectFixedSlope, but it starts from the statistic and may choose the nominal mass again
// before the unit steps.
void CProtSelfCalibration::ProjectStatistic(const std::vector<double>& masses,
                                            std::vector<double>& out) const {
    const double o = m_statistic->offset, s = m_statistic->slope;
    double r = 0.0;
    for (double m : masses) {
        double v = Proj(m);
        double E = v - m;
        const double F = Fold(E);
        const double H = Fold(r);
        // True when both differences have the same sign and each is more than half of the other:
        // 0.4 and 0.3 pass, as 0.7 exceeds 0.6 and 0.45, while 0.4 and 0.1 do not. The mass is
        // then shifted by the preceding difference and its nominal mass truncated instead of
        // rounded.
        if (std::fabs(F + H) > 1.5 * std::fabs(F) && std::fabs(F + H) > 1.5 * std::fabs(H) &&
            m_projectionType != 0) {
            v = P(Truncate((m + H - o) / s));
            E = v - m;
        }
        double J = E - r;
        for (int step = 0; step < 10 && std::fabs(J) > m_LocMassDiff && m_projectionType != 0;
             ++step) {
            if (J > m_LocMassDiff)
                v -= 1.0;
            if (J < -m_LocMassDiff)
                v += 1.0;
            E = v - m;
            J = E - r;
        }
        r = v - m;
        out.push_back(v);
    }
}

// Keeps out parallel to masses: a member of the series gets its grid point, any other mass gets
// 0.0, which the callers skip.
void CProtSelfCalibration::ProjectSeries(const std::vector<double>& masses, double unit,
                                         std::vector<double>& out) const {
    const size_t n = masses.size();
    out.assign(n, 0.0);
    if (n == 0)
        return;
    auto S = [unit](double x) {
        return static_cast<double>(Round((x - kSeriesOrigin) / unit)) * unit + kSeriesOrigin;
    };
    size_t a = 0;
    // The anchor is looked for from index 1 on; the last index serves when none qualifies.
    if (n > 1) {
        a = n - 1;
        for (size_t i = 1; i < n; ++i)
            if (S(masses[i]) - masses[i] < kSeriesTolerance) {
                a = i;
                break;
            }
    }
    // r moves on with accepted masses alone, so an outlier does not disturb the comparison for its
    // neighbours.
    auto visit = [&](size_t i, double& r) {
        const double v = S(masses[i]);
        if (std::fabs(v - masses[i] - r) < kSeriesTolerance) {
            r = v - masses[i];
            out[i] = v;
        } else {
            out[i] = 0.0;
        }
    };
    double r = 0.0;
    for (size_t i = a; i < n; ++i)
        visit(i, r);
    // The downward run starts at the anchor again with r = 0, which repeats its result and sets r
    // for the masses before it. The condition decrements after the test, so the unsigned index
    // does not wrap.
    r = 0.0;
    for (size_t i = a + 1; i-- > 0;)
        visit(i, r);
}

void CProtSelfCalibration::Recalibrate(const std::vector<double>& masses,
                                       std::vector<double>& projected) const {
    // Needed because most helpers append. An unknown mode leaves the list empty.
    projected.clear();
    switch (m_type) {
    case FIXED_SLOPE:
        ProjectFixedSlope(masses, projected);
        break;
    case STATISTIC_TRACKED:
        ProjectStatistic(masses, projected);
        break;
    case REFERENCE_MASSES:
        // Yields one value per match, so a mass may add none or several and the result is not
        // parallel to masses.
        for (double m : masses)
            for (double reference : m_referenceMasses)
                if (std::fabs(reference - m) < kReferenceTolerance)
                    projected.push_back(reference);
        break;
    case SERIES_58:
        ProjectSeries(masses, 58.041864, projected);
        break;
    case SERIES_44:
        ProjectSeries(masses, 44.0262, projected);
        break;
    case STATISTIC_ANCHORED:
        for (double m : masses)
            projected.push_back(Proj(m));
        break;
    default:
        break;
    }
}

// Mode 5 predicts the difference of a mass as c0 + c1 * sqrt(mass), adds it and snaps the sum to
// the statistic. With references, the first pass walks from the mass nearest to the first
// reference down to index 0, and the second covers the whole list with the model learned so far.
// Without them a single pass runs upward from index 0.
void CProtSelfCalibration::Recalibrate(const std::vector<double>& masses,
                                       std::vector<double>& projected,
                                       const CCalibrator& /*calibrator*/,
                                       const std::vector<double>& referenceMasses,
                                       const std::vector<unsigned>& referenceIndexes) const {
    if (m_type != STATISTIC_ANCHORED) {
        Recalibrate(masses, projected);
        return;
    }
    const size_t n = masses.size();
    projected.assign(n, 0.0);
    if (n == 0)
        return;
    std::vector<double> p(n, 0.0), e(n, 0.0), q(n, 0.0);
    std::vector<bool> placed(n, false);
    size_t counter = 0;

    const bool withReferences = !referenceMasses.empty() && !referenceIndexes.empty();
    size_t b = 0;
    size_t L = n;
    double d0 = 0.0;
    if (withReferences) {
        double best = std::fabs(masses[0] - referenceMasses[0]);
        for (size_t i = 1; i < n; ++i) {
            const double d = std::fabs(masses[i] - referenceMasses[0]);
            if (d < best) {
                best = d;
                b = i;
            }
        }
        d0 = referenceMasses[0] - masses[b];
        L = b + 1;
    } else {
        d0 = Proj(masses[0]) - masses[0];
    }
    double c0 = d0, c1 = 0.0;
    bool active = false;

    const int passes = withReferences ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // The placed masses are forgotten but c0 and c1 are kept, so the second pass starts from
        // the fitted model.
        if (pass == 1) {
            L = n;
            std::fill(placed.begin(), placed.end(), false);
            counter = 0;
            active = true;
        }
        for (size_t j = 0; j < L; ++j) {
            const size_t a = (pass == 0 && withReferences) ? b - j : j;
            double v = d0;
            if (active) {
                for (size_t i = 0; i < n; ++i) {
                    if (!placed[i])
                        continue;
                    p[i] = Proj(p[i]);
                    projected[i] = p[i];
                    q[i] = std::sqrt(p[i]);
                    e[i] = p[i] - masses[i];
                }
                v = c0 + c1 * std::sqrt(masses[a]);
            }
            p[a] = Proj(masses[a] + v);
            projected[a] = p[a];
            q[a] = std::sqrt(p[a]);
            e[a] = p[a] - masses[a];
            placed[a] = true;
            ++counter;
            // The model is refitted once four masses are placed and they span more than 100 units;
            // fewer or closer points would leave the slope poorly determined.
            if (counter > 3) {
                double largest = 0.0, smallest = 1e10;
                std::vector<double> qs, es;
                for (size_t i = 0; i < n; ++i) {
                    if (!placed[i])
                        continue;
                    largest = std::max(largest, projected[i]);
                    smallest = std::min(smallest, projected[i]);
                    qs.push_back(q[i]);
                    es.push_back(e[i]);
                }
                if (largest - smallest > 100.0) {
                    CPolySVDFit fit;
                    std::vector<double> coefficients, errors;
                    int status = 0;
                    fit.EvalCoefficients(qs, es, 1, coefficients, errors, status);
                    if (coefficients.size() >= 2) {
                        const double a0 = coefficients[0], a1 = coefficients[1];
                        // Model error in ppm at 1000 and 3500. A constant 0.1 gives 100 and about
                        // 28.6 ppm, so with m_ErrorLevel = 50 the limit of 60 rejects the fit and
                        // the former model stays.
                        const double at1000 = std::fabs(a0 + a1 * std::sqrt(1000.0)) * 1000.0;
                        const double at3500 = std::fabs(a0 + a1 * std::sqrt(3500.0)) * 1e6 / 3500.0;
                        if (at1000 <= 1.2 * m_ErrorLevel && at3500 <= 1.2 * m_ErrorLevel) {
                            c0 = a0;
                            c1 = a1;
                        }
                    }
                }
            }
            active = true;
        }
    }
}

// ---- calibrating forms ----

void CProtSelfCalibration::PairsFor(const std::vector<double>& masses,
                                    const std::vector<double>& projected,
                                    std::vector<double>& measured,
                                    std::vector<double>& targets) const {
    measured.clear();
    targets.clear();
    // The references are matched again here, because in this mode projected has no fixed relation
    // to the indexes of masses.
    if (m_type == REFERENCE_MASSES) {
        for (double m : masses)
            for (double reference : m_referenceMasses)
                if (std::fabs(reference - m) < kReferenceTolerance) {
                    measured.push_back(m);
                    targets.push_back(reference);
                }
        return;
    }
    const size_t n = std::min(masses.size(), projected.size());
    for (size_t i = 0; i < n; ++i)
        if (projected[i] != 0.0) {
            measured.push_back(masses[i]);
            targets.push_back(projected[i]);
        }
}

// The empty reference lists make mode 5 run its single upward pass. The projection type is 0 on
// return.
void CProtSelfCalibration::Recalibrate(const std::vector<double>& masses, CCalibrator& calibrator) {
    m_projectionType = 1;
    std::vector<double> projected;
    Recalibrate(masses, projected, calibrator, std::vector<double>(), std::vector<unsigned>());
    m_projectionType = 0;
    if (projected.empty())
        return;
    std::vector<double> measured, targets;
    PairsFor(masses, projected, measured, targets);
    calibrator.SaveCalibConstants();
    // The raw values have to be taken with the constants that belong to the measured masses, so
    // this precedes Calibrate.
    std::vector<double> raw;
    calibrator.MassToRaw(measured, raw);
    calibrator.Calibrate(raw, targets);
}

void CProtSelfCalibration::Recalibrate_Ref(const std::vector<double>& masses,
                                           const std::vector<double>& references,
                                           CCalibrator& calibrator) {
    Set_ReferenceMasses(references);
    Recalibrate(masses, calibrator);
}

// PROJECT_PEAKS moves the charged peaks onto their projections and leaves the calibrator alone;
// other values of mode calibrate and then convert the masses of the rows, charged or not.
void CProtSelfCalibration::Recalibrate(const CQuilResult& in, CQuilResult& out,
                                       CCalibrator& calibrator, double carrier,
                                       ENUM_WORKING_MODE mode) {
    using Row = tagQuilFinderResult;
    out = in;
    std::vector<Row> rows = out.GetResult();
    // The rows in ascending peak mass; the order of out stays that of in.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::vector<size_t> withMass, withoutMass;
    // Rows with an invalid or NaN mass are set apart, since NaN would break the ordering the sort
    // relies on.
    for (size_t i : order)
        (rows[i].IsValid(Row::V_Mass) && rows[i].m_dMass == rows[i].m_dMass ? withMass
                                                                            : withoutMass)
            .push_back(i);
    std::stable_sort(withMass.begin(), withMass.end(),
                     [&](size_t a, size_t b) { return rows[a].m_dMass < rows[b].m_dMass; });
    order = withMass;
    order.insert(order.end(), withoutMass.begin(), withoutMass.end());

    std::vector<size_t> chargedRows;
    std::vector<double> chargedMasses, charges, singly, all;
    for (size_t i : order) {
        const Row& row = rows[i];
        bool assured = false;
        const bool charged = row.IsValid(Row::V_Charge) && row.Get_ChargeAssured(assured) &&
                             assured && row.m_nCharge != 0;
        if (charged) {
            const double z = row.m_nCharge;
            // Mass at charge 1: with a carrier of 1.007, a peak at 501.007 and z = 2 this is 1.007
            // + 500 * 2 = 1001.007.
            const double M = carrier + (row.m_dMass - carrier) * z;
            chargedRows.push_back(i);
            chargedMasses.push_back(row.m_dMass);
            charges.push_back(z);
            singly.push_back(M);
            all.push_back(M);
        } else {
            all.push_back(0.0);
        }
    }

    if (mode == PROJECT_PEAKS) {
        std::vector<double> projected;
        Recalibrate(all, projected);
        // In the reference mode the count can differ; the rows then keep their masses.
        if (projected.size() == all.size()) {
            size_t c = 0;
            for (size_t k = 0; k < order.size(); ++k) {
                if (all[k] == 0.0)
                    continue;
                // Advances before the skip below, as charges has an entry for each charged row,
                // projected or not.
                const double z = charges[c++];
                // A series mode marks a mass without a series member with 0.0.
                if (projected[k] == 0.0)
                    continue;
                Row& row = rows[order[k]];
                const double newMass = carrier + (projected[k] - carrier) / z;
                // The other mass variants move by the same amount, which keeps their distance from
                // the peak mass.
                const double shift = newMass - row.m_dMass;
                row.m_dMass = newMass;
                for (Row::E_VALID further :
                     {Row::V_MassMIso, Row::V_MassGauss, Row::V_MassEMG, Row::V_MassAverage}) {
                    if (!row.IsValid(further))
                        continue;
                    switch (further) {
                    case Row::V_MassMIso:
                        row.m_dMassMIso += shift;
                        break;
                    case Row::V_MassGauss:
                        row.m_dMassGauss += shift;
                        break;
                    case Row::V_MassEMG:
                        row.m_dMassEMG += shift;
                        break;
                    default:
                        row.m_dMassAverage += shift;
                        break;
                    }
                }
            }
        }
    } else {
        const int previous = m_projectionType;
        m_projectionType = 1;
        std::vector<double> projected;
        Recalibrate(singly, projected);
        m_projectionType = previous;
        std::vector<double> measured, targets;
        // Targets go back to the charge of the peak, because the calibrator works on the masses as
        // measured.
        if (m_type == REFERENCE_MASSES) {
            // The reference list pairs by singly charged mass, each match with its peak.
            for (size_t c = 0; c < singly.size(); ++c)
                for (double reference : m_referenceMasses)
                    if (std::fabs(reference - singly[c]) < kReferenceTolerance) {
                        measured.push_back(chargedMasses[c]);
                        targets.push_back(carrier + (reference - carrier) / charges[c]);
                    }
        } else {
            const size_t n = std::min(projected.size(), singly.size());
            for (size_t c = 0; c < n; ++c)
                if (projected[c] != 0.0) {
                    measured.push_back(chargedMasses[c]);
                    targets.push_back(carrier + (projected[c] - carrier) / charges[c]);
                }
        }
        calibrator.SaveCalibConstants();
        std::vector<double> raw;
        calibrator.MassToRaw(measured, raw);
        calibrator.Calibrate(raw, targets);
        for (Row& row : rows) {
            if (row.IsValid(Row::V_Mass))
                calibrator.RecalibrateMass(row.m_dMass);
            for (Row::E_VALID further : {Row::V_MassMIso, Row::V_MassGauss, Row::V_MassEMG,
                                         Row::V_MassAverage, Row::V_LeftMass, Row::V_RightMass}) {
                if (!row.IsValid(further))
                    continue;
                switch (further) {
                case Row::V_MassMIso:
                    calibrator.RecalibrateMass(row.m_dMassMIso);
                    break;
                case Row::V_MassGauss:
                    calibrator.RecalibrateMass(row.m_dMassGauss);
                    break;
                case Row::V_MassEMG:
                    calibrator.RecalibrateMass(row.m_dMassEMG);
                    break;
                case Row::V_MassAverage:
                    calibrator.RecalibrateMass(row.m_dMassAverage);
                    break;
                case Row::V_LeftMass:
                    calibrator.RecalibrateMass(row.m_dLeftMass);
                    break;
                default:
                    calibrator.RecalibrateMass(row.m_dRightMass);
                    break;
                }
            }
            if (row.IsValid(Row::V_PatternMasses))
                calibrator.RecalibrateMasses(row.m_vPatternMasses);
            if (row.IsValid(Row::V_SimMasses))
                calibrator.RecalibrateMasses(row.m_vSimMasses);
        }
    }
    // rows is a copy of the list in out, so the changes have to be written back.
    out.SetResult(rows);
}

} // namespace VEXA::QUOR

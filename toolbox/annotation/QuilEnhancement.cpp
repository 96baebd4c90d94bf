// Completion of the accepted patterns after the candidate loop: weak copies of missing
// isotope-labelled partners, a joint re-fit of the positions and scales of overlapping
// patterns, the partners' intensities and areas, and the sum of the simulated patterns.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/IsotopePatternFunctor.h"
#include "toolbox/numerics/ParameterFunctor.h"

namespace VEXA::QUOR {

namespace {
using Row = tagQuilFinderResult;

// The row's pattern as a function of mass: the tailed shape when it has a tail constant.
std::unique_ptr<CPatternFunctor> PatternFunction(const Row& row, double shift = 0.0) {
    // The shift moves a copy of the masses, so the row itself is not changed by building its
    // function.
    std::vector<double> masses = row.m_vPatternMasses;
    for (double& m : masses)
        m += shift;
    if (row.m_dTauEMG != 0.0)
        return std::make_unique<CEMGPatternFunctor>(masses, row.m_dSigmaEMG, row.m_dTauEMG,
                                                    row.m_vPatternIntensities);
    return std::make_unique<CGaussPatternFunctor>(masses, row.m_dSigma, row.m_vPatternIntensities);
}

// Adding 0.5 before the cast rounds a non-negative limit to the nearest point: 12.4 gives 12 and
// 12.5 gives 13. LocEnhanceResult truncates the same limits instead.
int Lo(const Row& row) {
    return static_cast<int>(row.m_dLeftIndex + 0.5);
}
int Hi(const Row& row) {
    return static_cast<int>(row.m_dRightIndex + 0.5);
}

// Adds the row's simulated values to the curve; the code of the mass conversion.
CQUORError::ERRORCODES Simulate(Row& row, CPatternFunctor& function, const CCalibrator& calibrator,
                                std::vector<double>& curve, bool store) {
    std::vector<double> masses, values;
    const int lo = Lo(row), hi = Hi(row);
    const CQUORError::ERRORCODES code = calibrator.IndexToMass(lo, hi, masses);
    // A failed conversion leaves both the curve and the row untouched, because nothing has been
    // added or stored yet.
    if (code != CQUORError::OK)
        return code;
    function(masses, values);
    // Keeps one value per mass; should the function deliver fewer, the zeros filled in add nothing
    // to the curve.
    values.resize(masses.size());
    for (size_t j = 0; j < values.size(); ++j) {
        const long at = lo + static_cast<long>(j);
        // Points outside the curve are skipped one by one, so a pattern reaching over an end still
        // contributes its inner part. With lo = -2 the first two values are dropped and the third
        // lands in curve[0].
        if (at >= 0 && static_cast<size_t>(at) < curve.size())
            curve[static_cast<size_t>(at)] += values[j];
    }
    if (store) {
        row.m_vSimMasses = std::move(masses);
        row.m_vSimValues = std::move(values);
    }
    return CQUORError::OK;
}

// Sorts in place and accepts the list only when its smallest entry is positive, so a partner is
// always heavier than its row. The callers hold the list by value, so their own caller's order is
// kept.
bool SortedDifferences(std::vector<double>& d) {
    if (d.empty())
        return false;
    std::sort(d.begin(), d.end());
    return d.front() > 0.0;
}
} // namespace

// Walks the rows by ascending mass and looks for a row within tolerance of each mass plus
// difference. Where the walk meets a row beyond that window without finding one inside it, a
// scaled and shifted copy of the light row is appended.
void CQuilP_DetectPeaks::AddIsotopicLabeledPatterns(CCalibrator& calibrator, CQuilResult& result,
                                                    std::vector<double> d, double tolerance) {
    if (result.GetCount() == 0 || !SortedDifferences(d))
        return;
    if (!result.Sort(CBaseFinderParameter::MASS_ASC)) {
        CQUORError::Log(6, "AddIsotopicLabeledPatterns, Sort failed");
        return;
    }
    // The walk runs over a snapshot: rows appended to the result can neither invalidate P nor be
    // visited as light rows themselves.
    const std::vector<Row> present = result.GetResult();
    const size_t count = present.size();
    size_t v = 0;
    while (v < count) {
        const Row& P = present[v];
        const double m0 = P.m_dMass;
        // One cursor serves all differences of this row. Rows and differences both ascend, so a
        // row too light for one target is too light for the next as well.
        size_t at = v + 1 < count ? v + 1 : v;
        for (double difference : d) {
            const double target = m0 + difference, hi = target + tolerance, lo = target - tolerance;
            bool exhausted = false;
            for (;;) {
                if (at >= count) {
                    // Past the heaviest row the larger differences cannot match either, so the row
                    // is finished; a copy is made only when some present row lies at or above the
                    // window.
                    exhausted = true;
                    break;
                }
                const double q = present[at].m_dMass;
                // All rows passed so far lie at or below the window, so this one proves the
                // partner missing. For mass 1000, difference 8 and tolerance 0.1 the window is
                // 1007.9 to 1008.1; rows at 1005 and 1020 lead to a copy at 1008.
                if (q >= hi) {
                    CQUORError::Log(1, "adding %f for %f", target, m0);
                    Row copy = P;
                    copy.m_dIntensity *= 0.2;
                    copy.m_dArea *= 0.2;
                    copy.m_dAreaEMG *= 0.2;
                    // All masses move by the same amount, which keeps the spacing of the isotope
                    // peaks and the width of the range.
                    for (double* m :
                         {&copy.m_dMass, &copy.m_dMassMIso, &copy.m_dMassGauss, &copy.m_dMassEMG,
                          &copy.m_dMassAverage, &copy.m_dLeftMass, &copy.m_dRightMass})
                        *m += difference;
                    for (double& m : copy.m_vPatternMasses)
                        m += difference;
                    for (double& m : copy.m_vSimMasses)
                        m += difference;
                    // The index limits are derived again from the shifted masses, since equal mass
                    // steps need not span equal numbers of points.
                    copy.m_dLeftIndex =
                        calibrator.RawToDIndex(calibrator.MassToRaw(copy.m_dLeftMass));
                    copy.m_dRightIndex =
                        calibrator.RawToDIndex(calibrator.MassToRaw(copy.m_dRightMass));
                    copy.m_nStartIndex = calibrator.MassToIndex(
                        calibrator.IndexToMass(P.m_nStartIndex) + difference);
                    copy.m_nEndIndex =
                        calibrator.MassToIndex(calibrator.IndexToMass(P.m_nEndIndex) + difference);
                    // Appending breaks the mass order of the result; the methods below that depend
                    // on the order sort again first.
                    result.push_back_PeakItem(std::move(copy));
                    break;
                }
                if (q > lo)
                    break; // the partner is there
                ++at;
            }
            if (exhausted)
                break;
        }
        // The next row to visit is not one of P's partners.
        ++v;
        // Only partners that follow directly are skipped. With rows 1000, 1008, 1020 and
        // difference 8, the row at 1008 is passed over and 1020 is next; a partner behind an
        // unrelated row is still visited in its turn.
        while (v < count && std::any_of(d.begin(), d.end(), [&](double difference) {
                   return std::fabs(present[v].m_dMass - (m0 + difference)) < tolerance;
               }))
            ++v;
    }
}

// Gives each row that has at least one partner two vectors, intensities and areas. Slot 0 is the
// row itself and slot j the partner at the j-th smallest difference, with zero where none was
// found.
void CQuilP_DetectPeaks::CalcIntensitiesAreasICATPatterns(CQuilResult& result,
                                                          std::vector<double> d, double tolerance) {
    if (result.GetCount() == 0 || !SortedDifferences(d))
        return;
    if (!result.Sort(CBaseFinderParameter::MASS_ASC)) {
        CQUORError::Log(6, "CalcIntensitiesAreasICATPatterns, Sort failed");
        return;
    }
    std::vector<Row>& rows = result.GetResultRef();
    const size_t n = d.size();
    for (size_t v = 0; v + 1 < rows.size(); ++v) {
        const double m0 = rows[v].m_dMass;
        std::vector<double> I(n + 1, 0.0), A(n + 1, 0.0);
        bool found = false;
        for (size_t q = v + 1; q < rows.size(); ++q) {
            // Rows ascend in mass, so the first one beyond the largest difference ends the search.
            if (q > v + 1 && !(rows[q].m_dMass < m0 + d[n - 1] + tolerance))
                break;
            for (size_t j = 1; j <= n; ++j) {
                // If several rows fall into one window, the heaviest is kept because it is written
                // last. With differences 4 and 8 and rows 1000 and 1008, the slots of row 1000 are
                // its own value, 0 and the value of 1008.
                if (std::fabs(rows[q].m_dMass - (m0 + d[j - 1])) < tolerance) {
                    I[j] = rows[q].m_dIntensity;
                    A[j] = rows[q].m_dArea;
                    found = true;
                }
            }
        }
        if (found) {
            I[0] = rows[v].m_dIntensity;
            A[0] = rows[v].m_dArea;
            rows[v].Set_ICATIntensities(I);
            rows[v].Set_ICATAreas(A);
            CQUORError::Log(1, "ICAT intensities/areas added for m/z = %f", m0);
        }
    }
}

// Sorts the rows, has LocEnhanceResult fit a position and a scale for each, applies both to the
// row and rebuilds the summed curve from the updated patterns.
void CQuilP_DetectPeaks::EnhanceResult(CBaseFinderParameter::ENUM_SPECTRUMTYPE kind,
                                       CQuilResult& result, CCalibrator& calibrator,
                                       std::vector<double>* simPeaks, const double* data0,
                                       const std::vector<double>* spectrum, int& err) {
    err = CQUORError::OK;
    if (!result.Sort(CBaseFinderParameter::MASS_ASC)) {
        CQUORError::Log(6, "EnhanceResult, Sort failed");
        return;
    }
    if (simPeaks == nullptr || data0 == nullptr || spectrum == nullptr) {
        err = NO_WORK_OBJECT;
        return;
    }
    std::vector<Row>& rows = result.GetResultRef();
    std::vector<double> positions, factors;
    // Positions and factors come back by row number, so the rows must not be reordered until the
    // loop below has applied them.
    LocEnhanceResult(kind, &rows, calibrator, data0, spectrum->size(), positions, factors, err);
    // Simulate only adds to the curve, so it has to start from zero.
    ClearSeries(simPeaks->data(), simPeaks->size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& r = rows[i];
        if (i < positions.size() && !r.m_vPatternMasses.empty()) {
            // The fitted position is that of the first pattern peak; its displacement is carried
            // over to the other masses. A first peak moved from 1000.00 to 1000.02 shifts them all
            // by 0.02.
            const double diff = positions[i] - r.m_vPatternMasses.front();
            r.m_dMassEMG += diff;
            r.m_dMassGauss += diff;
            r.m_dMass += diff;
            r.m_dMassAverage += diff;
            r.m_nIndex = calibrator.RawToIndex(calibrator.MassToRaw(r.m_dMass));
            r.m_dMassMIso = r.m_dMass;
            for (double& m : r.m_vPatternMasses)
                m += diff;
        }
        // A factor of 10 or more is not applied, though the new position stays. A factor of 0
        // keeps the row but sets its intensities and areas to zero.
        if (i < factors.size() && factors[i] < 10.0) {
            const double f = factors[i];
            for (double* v : {&r.m_dIntensity, &r.m_dIntensityMIso, &r.m_dIntensityEMG,
                              &r.md_SNRatio, &r.m_dArea, &r.m_dAreaEMG})
                *v *= f;
            for (double& v : r.m_vPatternIntensities)
                v *= f;
        }
        std::unique_ptr<CPatternFunctor> function;
        try {
            function = PatternFunction(r);
        } catch (...) {
            CQUORError::Log(6, "can't create CPatternFunctor");
            err = NO_WORK_OBJECT;
            return;
        }
        // Runs after shift and scaling, so the stored series and the curve show the fitted
        // pattern, over the row's unchanged index limits.
        err = Simulate(r, *function, calibrator, *simPeaks, true);
        if (err != CQUORError::OK) {
            CQUORError::Log(6, "EnhanceResults Call to IndexToMass failed");
            return;
        }
        // Must follow the simulation, which needs the unshifted peaks. It moves the pattern from
        // the EMG mass to the row's mass; RecalculateSimPeaks adds the same offset back before
        // simulating.
        if (r.IsValid(Row::V_MassEMG))
            for (double& m : r.m_vPatternMasses)
                m += r.m_dMass - r.m_dMassEMG;
    }
}

// Splits the mass-sorted rows into groups of neighbours that overlap or nearly touch, and fits
// each group jointly to the data, so that shared signal is divided among its patterns.
void CQuilP_DetectPeaks::LocEnhanceResult(CBaseFinderParameter::ENUM_SPECTRUMTYPE,
                                          std::vector<Row>* rows, CCalibrator& calibrator,
                                          const double* data, size_t count,
                                          std::vector<double>& positions,
                                          std::vector<double>& factors, int& err) {
    const size_t n = rows->size();
    positions.assign(n, 0.0);
    // Starting values are the present first peak and a scale of 1, so a row whose group is not
    // fitted comes out unchanged.
    factors.assign(n, 1.0);
    std::vector<std::unique_ptr<CPatternFunctor>> functions;
    try {
        for (size_t i = 0; i < n; ++i) {
            const Row& r = (*rows)[i];
            positions[i] = r.m_vPatternMasses.empty() ? 0.0 : r.m_vPatternMasses.front();
            functions.push_back(PatternFunction(r));
        }
    } catch (...) {
        CQUORError::Log(6, "Allocation of Pattern Functor failed");
        err = NO_WORK_OBJECT;
        return;
    }
    auto first = [&](size_t i) { return static_cast<int>((*rows)[i].m_dLeftIndex); };
    auto last = [&](size_t i) { return static_cast<int>((*rows)[i].m_dRightIndex); };
    try {
        for (size_t K = 0; K < n;) {
            size_t size = 1;
            for (size_t i = K + 1; i < n; ++i) {
                // A row opens a new group only if it starts at least 5 points after the previous
                // row's end. After an end at 200, a start at 204 still joins and 205 does not.
                if (std::abs(first(i) - last(i - 1)) >= 5 && first(i) >= last(i - 1))
                    break;
                ++size;
            }
            int lo = first(K), hi = last(K + size - 1);
            if (lo > hi)
                std::swap(lo, hi);
            // Clamped to the data, because the range is copied below by pointer; a group entirely
            // outside leaves lo above hi and is skipped.
            lo = std::max(lo, 0);
            hi = std::min(hi, static_cast<int>(count) - 1);
            std::vector<size_t> free;
            for (size_t i = K; i < K + size; ++i)
                if (factors[i] > 0.5)
                    free.push_back(i);
            if (!free.empty() && lo <= hi) {
                std::vector<double> masses;
                if (calibrator.IndexToMass(lo, hi, masses) != CQUORError::OK) {
                    CQUORError::Log(6, "LocEnhanceResults, IndexToMass failed");
                    return;
                }
                // Both limits are included, hence the extra 1: 100 to 110 gives 11 points, to
                // match the masses.
                std::vector<double> y(data + lo, data + hi + 1);
                std::vector<CDoubleFunctor*> fitted;
                std::vector<double> start;
                for (size_t i : free) {
                    // The model gets plain pointers; the functions stay owned by the vector above,
                    // which outlives it.
                    fitted.push_back(functions[i].get());
                    // Two parameters per row, position then scale; the results are read back in
                    // this order as 2k and 2k + 1.
                    start.push_back(positions[i]);
                    start.push_back(factors[i]);
                }
                CParameterFunctor model(PARAMETERFUNCTOR_PATTERN, fitted, 3);
                if (model.SetFreeParameters(start) != static_cast<int>(start.size())) {
                    CQUORError::Log(6, "LocEnhResults SetFreeParameters failed");
                    return;
                }
                // A failed fit ends the whole re-fit, not just this group: earlier groups keep
                // their results and later ones their starting values.
                if (model.LinOptResiduum(masses, y, -1) != 1) {
                    CQUORError::Log(0, "LocEnhResults LinOptResiduum failed");
                    return;
                }
                std::vector<double> out;
                model.GetFreeParameters(out);
                if (out.size() < start.size())
                    return;
                for (size_t k = free.size(); k-- > 0;) {
                    const size_t i = free[k];
                    double p = out[2 * k], f = out[2 * k + 1];
                    // A pattern pushed out of the fitted mass range, or scaled below zero, gets
                    // scale 0, as it no longer explains any signal here.
                    if (p < masses.front() || p > masses.back())
                        f = 0.0;
                    if (f < 0.0)
                        f = 0.0;
                    positions[i] = p;
                    factors[i] = f;
                }
            }
            K += size;
        }
    } catch (...) {
        // A failed fit ends the re-fit; the rows fitted so far keep their values.
    }
}

// Rebuilds the summed curve from the rows as they now stand, without another fit.
void CQuilP_DetectPeaks::RecalculateSimPeaks(CQuilFinderImp& imp, int& err) {
    if (m_simPeaks == nullptr || imp.m_inputData == nullptr) {
        CQUORError::Log(6, "m_simPeaks invalid in RecalculateSimPeaks");
        err = NO_WORK_OBJECT;
        return;
    }
    ClearSeries(m_simPeaks->data(), m_simPeaks->size());
    err = CQUORError::OK;
    for (Row& row : imp.m_result.GetResultRef()) {
        // The pattern masses are aligned to the row's mass, while the tailed shape is placed by
        // its EMG mass. With 1000.00 and 1000.03 the peaks are simulated 0.03 higher.
        const double shift = row.IsValid(Row::V_MassEMG) ? row.m_dMassEMG - row.m_dMassMIso : 0.0;
        std::unique_ptr<CPatternFunctor> function;
        try {
            function = PatternFunction(row, shift);
        } catch (...) {
            CQUORError::Log(6, "can't create CPatternFunctor");
            err = NO_WORK_OBJECT;
            return;
        }
        // Passing false leaves the series stored in the row alone; only the sum is renewed. On an
        // error the curve holds just the rows before this one.
        err = Simulate(row, *function, imp.m_inputData->calibrator, *m_simPeaks, false);
        if (err != CQUORError::OK) {
            CQUORError::Log(6, "RecalculateSimPeaks Call to IndexToMass failed");
            return;
        }
    }
}

} // namespace VEXA::QUOR

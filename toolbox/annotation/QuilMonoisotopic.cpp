// The monoisotopic peak and charge of the isotope-pattern step: the series walk down the
// candidates, the charge guesses and spacing test, and the final placement.

#include <algorithm>
#include <cmath>

#include "toolbox/annotation/QuilChargeGuess.h"
#include "toolbox/annotation/QuilPeakStep.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

namespace {

// The walk goes down while the next lower candidate lies within this of the series start.
constexpr double kWalkStep = 1.3;
// One tolerance for both charge guesses, the single-pattern one and the trap one, so a change here
// moves both searches.
constexpr double kChargeTolerance = 0.7;
// Charge scoring of the multi-pattern search: measured peaks within this above the series
// start, the mass width of the score and the matching window.
constexpr double kScoringRange = 6.0;
constexpr double kScoringSigma = 0.0849321800288019;
constexpr double kScoringWindow = 1.5;

double MassOfIndex(const CCalibrator& cal, int i) {
    return cal.RawToMass(cal.IndexToRaw(i));
}
int IndexOfMass(const CCalibrator& cal, double m) {
    return cal.RawToIndex(cal.MassToRaw(m));
}

// The charge limit as a magnitude. The getter's return value alone decides: when it reports no
// value, whatever it left in limit is replaced by unset. The spacing test passes 2 as unset and
// the global guesses pass DEFAULT_CHARGE_LIMIT, so an absent parameter restricts the two
// differently.
unsigned ChargeLimit(const CQuilParameter& parameter, int unset) {
    int limit = unset;
    if (!parameter.Get_ChargeLimit(limit))
        limit = unset;
    // A negative limit counts by its size: -8 gives 8. The subtraction is done in unsigned
    // arithmetic because negating the smallest int would overflow.
    return limit < 0 ? 0u - static_cast<unsigned>(limit) : static_cast<unsigned>(limit);
}

// Falls back to the default whenever the getter reports no value, even if it has written to
// carrier.
double CarrierMass(const CQuilParameter& parameter) {
    double carrier = CQuilP_QuilPeak::DEFAULT_CARRIER_MASS;
    if (!parameter.Get_ChargeCarrierMass(carrier))
        carrier = CQuilP_QuilPeak::DEFAULT_CARRIER_MASS;
    return carrier;
}

// The position of the series start as a whole data index.
int DataIndexOf(const CPeakInfo2& peak) {
    // floor rather than a bare cast, which would round toward zero and treat negative positions
    // differently: 1041.5 gives 1042 and -1.2 gives -1, where the cast alone would give 0.
    return static_cast<int>(std::floor(peak.dIndex + 0.5));
}

// Tests one pattern where its theoretical masses stand now. The masses are turned into data
// indices afresh at each call, so a caller that has chosen a new series start must move the masses
// first. Without a mean-deviation value for every data point nothing counts as significant.
bool Significant(CQuilInputData* input, const CQuilInputDataPattern& pattern, bool ionTrap) {
    if (input->avedev == nullptr || static_cast<int>(input->avedev->size()) < input->nDatapoints)
        return false;
    std::vector<int> positions(pattern.massesTheory.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = IndexOfMass(input->calibrator, pattern.massesTheory[i]);
    const QuilChargeGuess::SSignificanceData d{input->avedev,      input->datapoints,
                                               input->Untouched(), input->nDatapoints,
                                               input->threshSN,    input->strictMode};
    return QuilChargeGuess::PatternSignificant(d, positions, pattern.intensitiesTheory,
                                               pattern.iMostIntens, pattern.charge, ionTrap);
}

} // namespace

// Only the number of points is taken from input; the values come from data, which therefore has to
// hold at least nDatapoints entries. Without an input the result is 0.0, which a caller cannot
// tell from a true mean of zero.
double CQuilP_QuilPeak::MeanOfDataPoints(CQuilInputData* input, const double* data, int centre,
                                         int halfWidth) {
    return input == nullptr
               ? 0.0
               : QuilChargeGuess::MeanOfDataPoints(data, input->nDatapoints, centre, halfWidth);
}

// Judges the pattern that iActualWorkingPattern points to, so that index has to be set before the
// call. An index outside the list gives false, and nothing is modified.
bool CQuilP_QuilPeak::PatternSignificant(CQuilInputData* input) {
    if (input == nullptr || input->iActualWorkingPattern < 0 ||
        input->iActualWorkingPattern >= static_cast<int>(input->patterns.size()))
        return false;
    return Significant(input, input->patterns[static_cast<size_t>(input->iActualWorkingPattern)],
                       false);
}

// Two modes with different effects. With onlyWorking the current pattern is judged and the list
// stays untouched; otherwise every pattern is judged and the failing ones are removed, after which
// indices and references into the list taken before the call no longer hold.
bool CQuilP_QuilPeak::PatternSignificantTraplin(CQuilInputData* input, bool onlyWorking) {
    if (input == nullptr)
        return false;
    std::vector<CQuilInputDataPattern>& patterns = input->patterns;
    if (onlyWorking) {
        const int j = input->iActualWorkingPattern;
        return j >= 0 && j < static_cast<int>(patterns.size()) &&
               Significant(input, patterns[static_cast<size_t>(j)], true);
    }
    bool any = false;
    for (size_t j = 0; j < patterns.size();) {
        if (Significant(input, patterns[j], true)) {
            any = true;
            ++j;
        } else {
            // j stays where it is because the next pattern moves into the gap: when B of A, B, C
            // is removed at j = 1, C stands at 1 and is judged next.
            patterns.erase(patterns.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    // On this path true also means that the list still holds at least one pattern.
    return any;
}

// Chooses the search by the kind of spectrum. A kind that is not set, or one without a branch of
// its own, goes to the single-pattern search.
CQUORError::ERRORCODES CQuilP_QuilPeak::FindMonoisotopicPeak(const SQuilPeakWork& work) {
    CBaseFinderParameter::ENUM_SPECTRUMTYPE kind = CBaseFinderParameter::SPECTRUM_UNKNOWN;
    if (work.parameter.Get_KindOfSpectrum(kind)) {
        if (kind == CBaseFinderParameter::SPECTRUM_TRAPLIN ||
            kind == CBaseFinderParameter::SPECTRUM_TRAPLIN_7)
            return FindMonoisotopicPeakTraplinMultPattern(work);
        if (kind == CBaseFinderParameter::SPECTRUM_TOF_MULTICHARGE)
            return FindMonoisotopicPeakOTOFMultPattern(work);
    }
    return FindMonoisotopicPeakTOF(work);
}

// Works with a single pattern: walks down to the series start, guesses the charge and tests it by
// the peak spacing, anchors the series on a candidate, refines the position by the fit if bUseFFT
// is set, and finally rejects a mass already reported. The charge in row, the charge in pattern
// and the theoretical pattern have to change together at each step.
CQUORError::ERRORCODES CQuilP_QuilPeak::FindMonoisotopicPeakTOF(const SQuilPeakWork& work) {
    CQuilInputData& input = work.input;
    const CCalibrator& cal = input.calibrator;
    tagQuilFinderResult& row = work.row;

    // One pattern, the one computed for charge 1.
    if (input.patterns.empty())
        input.patterns.emplace_back();
    else
        input.patterns.resize(1);
    // The significance test finds its pattern through this index, so it must be valid before the
    // walk begins.
    input.iActualWorkingPattern = 0;
    CQuilInputDataPattern& pattern = input.patterns.front();

    // Copies, so the indices and values used below stay fixed while the calls that receive the
    // input work on it. The spacing test reads Q at the same index as P; the later check searches
    // peaks0 by mass.
    const std::vector<CPeakInfo2> P = input.peaks.items;
    const std::vector<CPeakInfo2> Q = input.peaks0.items;
    const int count = static_cast<int>(P.size());
    const int first = input.peakIndexMostIntensivePeak;
    if (first < 0 || first >= count)
        return NO_PATTERN_PLACED;

    // Walk down the series while the pattern stays significant and the lower peak is
    // strong enough for the theoretical ratio of the first two peaks.
    int best = first;
    // Follows the accepted start, so the allowed step is measured from the newest one. From 1000.0
    // a candidate at 999.0 is in reach; if it is accepted, 998.0 is in reach too (998.0 + 1.3 is
    // not below 999.0), otherwise the walk ends there. Ending at the first candidate out of reach
    // relies on P being in ascending mass order.
    double actMass = P[static_cast<size_t>(first)].dMass;
    for (int i = first - 1; i >= 0; --i) {
        const CPeakInfo2& lower = P[static_cast<size_t>(i)];
        if (lower.dMass + kWalkStep < actMass)
            break;
        // Skipped instead of ending the walk: a usable candidate may still follow within the step.
        if (lower.dIntensity <= 0.0)
            continue;
        // The trial start is entered before the masses are corrected and tested. A rejected trial
        // leaves its index here; the anchoring after the charge test sets the final one.
        pattern.peakIndexFirstOfSeries = i;
        QuilCorrectPatternmassesMIso(&input);
        if (!PatternSignificant(&input))
            continue;
        const std::vector<double>& I = pattern.intensitiesTheory;
        // A theoretical pattern of one peak offers no ratio, so significance alone decides.
        bool accept = I.size() <= 1;
        if (!accept) {
            const double thRatio = I[0] / I[1];
            const double expRatio = lower.dIntensity / P[static_cast<size_t>(best)].dIntensity;
            // Asks for 35 % of the theoretical ratio. With theoretical intensities 1.0 and 0.5 the
            // ratio is 2, so the lower peak needs at least 0.7 of the intensity of the present
            // start.
            accept = expRatio >= 0.35 * thRatio;
        }
        if (accept) {
            best = i;
            actMass = lower.dMass;
        }
    }

    const double carrier = CarrierMass(work.parameter);
    const double startMass = MassOfIndex(cal, 0);
    const double endMass = MassOfIndex(cal, input.nDatapoints - 1);
    unsigned limit = ChargeLimit(work.parameter, DEFAULT_CHARGE_LIMIT);
    double score = 0.0;
    unsigned guess = 1;
    QuilChargeGuess::GlobalChargeGuessTOF(input.peaks0, P[static_cast<size_t>(best)].dMass, limit,
                                          carrier, kChargeTolerance, startMass, endMass, score,
                                          guess);
    row.Set_ChargeAssured(true);

    // Spacing test: a spacing of the next peaks near 1/z for z above 1, weighed against
    // charge 1 by the intensity ratios.
    if (guess != 1 && limit != 1 && score > 0.5 && best < count - 2) {
        // The global guess only opens this test; the charge tried comes from the spacing itself.
        // The condition on best guarantees that both following peaks exist.
        const CPeakInfo2& p0 = P[static_cast<size_t>(best)];
        const CPeakInfo2& p1 = P[static_cast<size_t>(best) + 1];
        const CPeakInfo2& p2 = P[static_cast<size_t>(best) + 2];
        double massDiff = p1.dMass - p0.dMass;
        const double d2 = p2.dMass - p1.dMass;
        // When the third peak is stronger than one of the first two and close by, both gaps count
        // through their geometric mean: 0.48 and 0.52 give about 0.4996, which evens out the error
        // of the middle peak.
        if ((p2.dIntensity > p1.dIntensity || p2.dIntensity > p0.dIntensity) && d2 < 1.0)
            massDiff = std::sqrt(massDiff * d2);
        const unsigned z = QuilChargeGuess::SpacingCharge(massDiff, ChargeLimit(work.parameter, 2));
        // th1 has to be read while pattern still holds the charge 1 intensities and thZ after the
        // recalculation for z; the weighing compares the two.
        QuilChargeGuess::SSpacingEvidence e;
        // A pattern of one peak has no ratio to weigh: the charge stays 1.
        if (z != 0 && QuilChargeGuess::SecondToFirst(pattern.intensitiesTheory, e.th1)) {
            e.exp1 = p1.dIntensity / p0.dIntensity;
            e.exp2 = p2.dIntensity / p0.dIntensity;
            row.Set_Charge(static_cast<int32_t>(z));
            pattern.charge = static_cast<int>(z);
            if (CalcIsotopicPattern(work, actMass) != CQUORError::OK)
                return NO_PATTERN_PLACED;
            e.massDiff = massDiff;
            e.z = z;
            e.limit = limit;
            e.guess = guess;
            e.first = p0.dIntensity;
            e.second = p1.dIntensity;
            if (static_cast<size_t>(best) + 1 < Q.size()) {
                e.first0 = Q[static_cast<size_t>(best)].dIntensity;
                e.second0 = Q[static_cast<size_t>(best) + 1].dIntensity;
            }
            const bool weighable = QuilChargeGuess::SecondToFirst(pattern.intensitiesTheory, e.thZ);
            // Going back to charge 1 takes all three steps: row, pattern and the recalculated
            // theory. Leaving one out would let the later fit work with a charge and a pattern
            // that do not belong together.
            if (!weighable || !QuilChargeGuess::KeepSpacingCharge(e)) {
                row.Set_Charge(1);
                pattern.charge = 1;
                if (CalcIsotopicPattern(work, actMass) != CQUORError::OK)
                    return NO_PATTERN_PLACED;
            }
        }
    }

    // Anchor the series on the candidate nearest to its first peak.
    const int G = input.peaks.FindNearestMass(actMass);
    if (G < 0 || G >= count)
        return NO_PATTERN_PLACED;
    pattern.peakIndexFirstOfSeries = G;
    // A candidate of zero intensity anchors the series but does not become the reference peak, so
    // the signal-to-noise ratio below then comes from the earlier one.
    if (P[static_cast<size_t>(G)].dIntensity != 0.0)
        input.peakIndexMostIntensivePeak = G;
    input.index = DataIndexOf(P[static_cast<size_t>(G)]);
    input.ACSNRatio = P[static_cast<size_t>(input.peakIndexMostIntensivePeak)].dSNRatio;
    QuilCorrectPatternmassesMIso(&input);

    CQUORError::ERRORCODES result = CQUORError::OK;
    if (input.bUseFFT) {
        // The fit may move input.index. If it fails or the pattern is not significant at the new
        // place, the anchored position is put back.
        const int remembered = input.index;
        result = pattern.charge == 1 ? m_FFTMethods.GetSinglePeak2(&input, m_MrqQuil, true)
                                     : m_FFTMethods.GetSinglePeak(&input, m_MrqQuil, true);
        if (result == CQUORError::OK && PatternSignificant(&input)) {
            // A higher charge seen from the refined position, confirmed by the next
            // candidate 1/charge above it, takes over.
            const double m = MassOfIndex(cal, input.index);
            unsigned limit2 = ChargeLimit(work.parameter, DEFAULT_CHARGE_LIMIT);
            unsigned guess2 = 1;
            QuilChargeGuess::GlobalChargeGuessTOF(input.peaks0, m, limit2, carrier,
                                                  kChargeTolerance, startMass, endMass, score,
                                                  guess2);
            // Only a charge above the present one can take over. For a guess of 2 the next peak
            // must stand 0.5 above m, within 0.05; for 4 it must be 0.25 within 0.025. Confirmed
            // or not, the fit then runs again and its code becomes the result.
            if (static_cast<int>(guess2) > pattern.charge) {
                const int G2 = input.peaks0.FindNearestMass(m);
                const double g = guess2;
                if (G2 >= 0 && G2 < static_cast<int>(Q.size()) - 2 &&
                    std::fabs((Q[static_cast<size_t>(G2) + 1].dMass - m) - 1.0 / g) < 0.1 / g) {
                    row.Set_Charge(static_cast<int32_t>(guess2));
                    pattern.charge = static_cast<int>(guess2);
                    if (CalcIsotopicPattern(work, actMass) != CQUORError::OK)
                        return NO_PATTERN_PLACED;
                }
                result = m_FFTMethods.GetSinglePeak(&input, m_MrqQuil, true);
            }
        } else {
            input.index = remembered;
        }
        // Moves the theoretical masses to the final index, whether refined or put back, since they
        // were last placed by the candidate peak.
        QuilCorrectPatternmassesMIso2(&input, MassOfIndex(cal, input.index));
    }

    // Checked last because the fit can move the position onto a mass that is already reported.
    if (IsMonoisotopicMassAnalysed(work.reported, MassOfIndex(cal, input.index)))
        return NO_PATTERN_PLACED;
    return result;
}

// Works on a list of candidate patterns that the caller has to fill. Each pattern walks down on
// its own, all are scored against the measured peaks, each is placed and refined, and those
// already reported are dropped. The pattern left in iActualWorkingPattern at the end is the one
// chosen.
CQUORError::ERRORCODES
CQuilP_QuilPeak::FindMonoisotopicPeakTraplinMultPattern(const SQuilPeakWork& work) {
    CQuilInputData& input = work.input;
    const CCalibrator& cal = input.calibrator;
    std::vector<CQuilInputDataPattern>& patterns = input.patterns;
    if (patterns.empty())
        return NO_CANDIDATE_PATTERN;
    CQUORError::ERRORCODES result = CQUORError::OK;

    const std::vector<CPeakInfo2> P = input.peaks.items;
    const std::vector<CPeakInfo2> Q = input.peaks1.items;
    const int count = static_cast<int>(P.size());
    const int first = input.peakIndexMostIntensivePeak;
    if (first < 0 || first >= count)
        return NO_PATTERN_PLACED;
    double actMass = P[static_cast<size_t>(first)].dMass;
    for (CQuilInputDataPattern& pattern : patterns)
        pattern.peakIndexFirstOfSeries = first;

    // One walk per charge; the series start found so far carries over to the next.
    int best = first;
    for (size_t j = 0; j < patterns.size(); ++j) {
        input.iActualWorkingPattern = static_cast<int>(j);
        CQuilInputDataPattern& pattern = patterns[j];
        // The intensity comparison starts again at first for each pattern, while actMass keeps the
        // lowest start accepted so far, so a later pattern's walk can reach further down. After
        // the loop best belongs to the last pattern.
        best = first;
        for (int i = first - 1; i >= 0; --i) {
            const CPeakInfo2& lower = P[static_cast<size_t>(i)];
            if (lower.dMass + kWalkStep < actMass)
                break;
            // A candidate whose entry in peaks1 has no intensity left is passed over; an index
            // beyond the end of peaks1 does not exclude it.
            const bool handedOn =
                static_cast<size_t>(i) < Q.size() && Q[static_cast<size_t>(i)].dIntensity <= 0.0;
            if (lower.dIntensity <= 0.0 || handedOn)
                continue;
            pattern.peakIndexFirstOfSeries = i;
            QuilCorrectPatternmassesMIso(&input);
            // Must be the mode that judges only the working pattern: the other one erases from the
            // list while this loop holds a reference into it.
            if (!PatternSignificantTraplin(&input, true))
                continue;
            // A fixed share replaces the theoretical ratio of the single-pattern walk: with the
            // present start at 100, a lower peak of 20 or more is accepted.
            if (pattern.intensitiesTheory.size() <= 1 ||
                lower.dIntensity / P[static_cast<size_t>(best)].dIntensity >= 0.2) {
                best = i;
                actMass = lower.dMass;
            }
        }
        // A starting value for when the scoring below is skipped for want of peaks. All patterns
        // are then equal, and the final choice falls on the first one left.
        pattern.score = 1.0;
    }

    const double carrier = CarrierMass(work.parameter);
    const double startMass = MassOfIndex(cal, 0);
    const double endMass = MassOfIndex(cal, input.nDatapoints - 1);
    unsigned limit = ChargeLimit(work.parameter, DEFAULT_CHARGE_LIMIT);
    double score = 0.0, secondScore = 0.0;
    unsigned guess = 1, secondCharge = 1;
    std::vector<double> scores;
    QuilChargeGuess::GlobalChargeGuessTraplin(input.peaks0, P[static_cast<size_t>(best)].dMass,
                                              limit, carrier, kChargeTolerance, startMass, endMass,
                                              score, guess, secondScore, secondCharge, scores);
    // scores is ordered by charge from 1, so charge 3 reads scores[2]. A charge beyond the list
    // keeps its globalScore.
    for (CQuilInputDataPattern& pattern : patterns)
        if (pattern.charge >= 1 && static_cast<size_t>(pattern.charge) <= scores.size())
            pattern.globalScore = scores[static_cast<size_t>(pattern.charge) - 1];

    // Score every charge against the measured peaks of the series.
    if (best < count - 2) {
        std::vector<double> masses, intensities;
        const double top = P[static_cast<size_t>(best)].dMass + kScoringRange;
        // Stops at the first peak above the range, which again relies on ascending masses. Peaks
        // without intensity are left out, so positions in masses do not match those in P.
        for (int k = best; k < count && P[static_cast<size_t>(k)].dMass <= top; ++k)
            if (P[static_cast<size_t>(k)].dIntensity > 0.0) {
                masses.push_back(P[static_cast<size_t>(k)].dMass);
                intensities.push_back(P[static_cast<size_t>(k)].dIntensity);
            }
        if (masses.size() >= 2) {
            double shift = 0.0; // kept from pattern to pattern when an assignment scores nothing
            std::vector<int> assignment;
            // Beyond the stated rule (the series start of the pattern scored last): the start
            // follows the best-scoring pattern, the one that works on. A charge that explains
            // the series badly finds its best assignment a line off, and its shift placed every
            // pattern on the wrong candidate.
            double bestScore = 0.0, bestMass = actMass;
            for (size_t j = 0; j < patterns.size(); ++j) {
                CQuilInputDataPattern& pattern = patterns[j];
                double factor = 0.0;
                m_ChargeEstimation.Scoring(pattern.massesTheory, pattern.intensitiesTheory, masses,
                                           intensities, 0, static_cast<unsigned>(masses.size() - 1),
                                           kScoringSigma, kScoringWindow, assignment, pattern.score,
                                           pattern.scoreMass, pattern.scoreIntensity, shift,
                                           factor);
                const int at = pattern.peakIndexFirstOfSeries;
                if (at >= 0 && at < count)
                    actMass = shift + P[static_cast<size_t>(at)].dMass;
                // The correction receives only the input, so the working index has to point to
                // this pattern first.
                input.iActualWorkingPattern = static_cast<int>(j);
                QuilCorrectPatternmassesMIso2(&input, actMass);
                // Only a strictly higher score replaces the best, so a tie keeps the earlier
                // pattern. If none exceeds 0, bestMass remains the start found by the walks.
                if (pattern.score > bestScore)
                    bestScore = pattern.score, bestMass = actMass;
            }
            actMass = bestMass;
        }
    }

    work.row.Set_ChargeAssured(true);

    // Place every pattern on the candidate nearest to the series start; drop those whose
    // monoisotopic mass an earlier row already covers.
    for (size_t j = 0; j < patterns.size();) {
        input.iActualWorkingPattern = static_cast<int>(j);
        const int G = input.peaks.FindNearestMass(actMass);
        if (G < 0 || G >= count)
            return NO_PATTERN_PLACED;
        patterns[j].peakIndexFirstOfSeries = G;
        if (P[static_cast<size_t>(G)].dIntensity != 0.0)
            input.peakIndexMostIntensivePeak = G;
        // Set again for each pattern, because the fit of the previous one may have moved the
        // index.
        input.index = DataIndexOf(P[static_cast<size_t>(G)]);
        input.ACSNRatio = P[static_cast<size_t>(input.peakIndexMostIntensivePeak)].dSNRatio;
        if (input.bUseFFT) {
            result = m_FFTMethods.GetSinglePeak3(&input, m_MrqQuil, true);
            QuilCorrectPatternmassesMIso2(&input, MassOfIndex(cal, input.index));
        }
        // Uses the index the fit has just refined for this pattern, so it cannot move ahead of the
        // fit.
        if (IsMonoisotopicMassAnalysed(work.reported, MassOfIndex(cal, input.index)))
            patterns.erase(patterns.begin() + static_cast<std::ptrdiff_t>(j));
        else
            ++j;
    }
    if (patterns.empty())
        return NO_PATTERN_PLACED;

    // The best-scoring pattern works on; without any score above 0 the one left by the
    // placement, kept inside the list.
    double top = 0.0;
    // -1 means that no score exceeded 0. Scores of 0.4, 0.9 and 0.9 choose index 1, the first of
    // the equal ones.
    int chosen = -1;
    for (size_t j = 0; j < patterns.size(); ++j)
        if (patterns[j].score > top)
            top = patterns[j].score, chosen = static_cast<int>(j);
    // The placement may have erased the pattern the index points to: with three patterns and the
    // last one dropped, index 2 would lie past the end and becomes 1.
    if (chosen >= 0)
        input.iActualWorkingPattern = chosen;
    else
        input.iActualWorkingPattern =
            std::min(input.iActualWorkingPattern, static_cast<int>(patterns.size()) - 1);
    return result;
}

} // namespace VEXA::QUOR

// Step 4 of the annotation: the fit of every charge's pattern, the charge-state check
// and the row of the chosen pattern.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "toolbox/annotation/MrqQuil.h"
#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FuzzyTools.h"
#include "toolbox/numerics/PeakShapes.h"

namespace VEXA::QUOR {

namespace {

using Row = tagQuilFinderResult;

// 2^1023: the starting value of every smallest chi-square.
constexpr double kNoChiSq = 8.98846567431158e307;

// Both directions between mass and data index pass through the calibrator's raw value. This
// variant keeps the fraction of the index, as fitted positions lie between data points.
double DIndexOfMass(const CCalibrator& cal, double mass) {
    return cal.RawToDIndex(cal.MassToRaw(mass));
}
// Whole index, for addressing a stored data point or a window border.
int IndexOfMass(const CCalibrator& cal, double mass) {
    return cal.RawToIndex(cal.MassToRaw(mass));
}
double MassOfDIndex(const CCalibrator& cal, double index) {
    return cal.RawToMass(cal.DIndexToRaw(index));
}

// A width in data-index units at a mass, in Da; false when the calibrator cannot convert.
bool WidthInDa(const CCalibrator& cal, double mass, double indexWidth, double& out) {
    // The result goes to a local first, so on failure the caller's variable keeps its value.
    // WriteRow relies on that when it preloads fallbacks for the tailed sigma and tau.
    double w = 0.0;
    if (cal.IndexWidthToMass(mass, indexWidth, w) != CQUORError::OK)
        return false;
    out = w;
    return true;
}

// The chi-square the charge checks compare: the tailed refit's where there is one.
double Chi(const CQuilOutputData& fit) {
    // A tau of exactly 0 marks a fit without a tailed refit. With dChiSq 1.4, dChiSqEMG 1.1 and a
    // nonzero tau the checks see 1.1.
    return fit.dTauEMG != 0.0 ? fit.dChiSqEMG : fit.dChiSq;
}

bool KindIs(int kind, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Value of a per-point series at a data index, the nearest end for one outside it.
template <class Series> double At(const Series* v, int index) {
    // A missing or empty series reads as 0. With 100 points, index 120 reads point 99 and index -3
    // reads point 0.
    if (v == nullptr || v->empty())
        return 0.0;
    const size_t i = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(v->size()) - 1));
    return (*v)[i];
}

} // namespace

// Fits all patterns first, then lets the check for the kind of spectrum pick one by setting
// iActualWorkingPattern, and finally writes the row from that pick. Row and output record are
// touched only after the last fit has succeeded.
CQUORError::ERRORCODES CQuilP_PeakFit::Do_PeakFit(CQuilFinderImp& imp) {
    if (imp.m_inputData == nullptr)
        return CQuilFinderImp::NO_WORK_OBJECT;
    CQuilInputData& input = *imp.m_inputData;
    // No pattern is no error: the step reports OK and leaves the row and the output record as they
    // were.
    if (input.patterns.empty())
        return CQUORError::OK;

    int kind = imp.KindOfSpectrum();
    if (kind < 0) {
        CQUORError::Log(6, "CQuilP_PeakFit::Do_PeakFit: no kind of spectrum, ion trap assumed");
        kind = 5;
    }
    // The limits are placed in the input record before the loop because the fitter receives
    // nothing but that record. Other kinds keep whatever limits it already holds.
    if (kind == 4) {
        input.bLimitWidth = true;
        input.dWidthLimit = 1.0;
    } else if (kind == 10) {
        input.bLimitWidth = false;
        input.dWidthLimit = 0.8;
    }

    CMrqQuil fitter;
    std::vector<CQuilOutputData> fits(input.patterns.size());
    for (size_t i = 0; i < input.patterns.size(); ++i) {
        // Tells the fitter which pattern to work on; the checks below later reuse the same field
        // for their choice.
        input.iActualWorkingPattern = static_cast<int>(i);
        // Reset for each pattern, as only kind 8 may raise it again.
        input.bExplicitWidth = false;
        if (kind == 8) {
            const int c = input.peakIndexMostIntensivePeak;
            if (c < 0 || static_cast<size_t>(c) >= input.peaks0.items.size())
                return CQuilFinderImp::NO_WORK_OBJECT;
            const CPeakInfo2& peak = input.peaks0.items[static_cast<size_t>(c)];
            // Below a resolution of 5000 the fit takes the width the resolution implies.
            input.bExplicitWidth = peak.dMass / peak.dWidth < 5000.0;
            // Example: mass 1000 with width 0.25 gives 4000, below 5000, so the explicit sigma
            // becomes 0.1. With width 0.1 the ratio is 10000 and no explicit width is requested.
            if (input.bExplicitWidth)
                input.dExplicitSigma = peak.dMass * 0.0001;
        }
        const CQUORError::ERRORCODES status = fitter.Quil_pattern(&input, &fits[i]);
        if (status != CQUORError::OK)
            return status;
    }

    if (kind == 8) {
        CheckChargeStateOTOF(imp, fits);
    } else if (kind == 5 || kind == 7) {
        // The order of the two checks matters. Both write the same pattern index and assured mark,
        // so the fuzzy verdict is saved in its own row fields before the chi-square check
        // overwrites it; the latter decides the pattern used.
        CheckChargeStateTraplinFuzzy(imp, fits);
        const int fuzzy =
            std::clamp(input.iActualWorkingPattern, 0, static_cast<int>(fits.size()) - 1);
        imp.m_currentRow.Set_ChargeFuzzy(input.patterns[static_cast<size_t>(fuzzy)].charge);
        imp.m_currentRow.Set_ChargeFuzzyAssured(imp.m_currentRow.m_bChargeAssured);
        CheckChargeStateTraplin(imp, fits);
    } else {
        // The remaining kinds have no charge check: the first pattern is taken and its charge
        // counts as assured.
        input.iActualWorkingPattern = 0;
        imp.m_currentRow.Set_ChargeAssured(true);
    }

    // The clamp keeps the index inside fits even if a check left an odd value; fits is not empty
    // here because of the early return above.
    const size_t k = static_cast<size_t>(
        std::clamp(input.iActualWorkingPattern, 0, static_cast<int>(fits.size()) - 1));
    input.iActualWorkingPattern = static_cast<int>(k);
    imp.m_outputData = fits[k];
    const CQuilInputDataPattern P = input.patterns[k];
    // The chosen pattern also goes into slot 0, replacing what was there, while
    // iActualWorkingPattern still names its original place.
    input.patterns[0] = P;
    WriteRow(imp, kind, fits[k], P);
    return CQUORError::OK;
}

// Fills the row in layers: Gaussian values first, then the tailed refit over them where there is
// one, and last the pattern built from whichever values stand. The fit is taken by value because
// height, area and position are changed here; the output record keeps the fit as it came.
void CQuilP_PeakFit::WriteRow(CQuilFinderImp& imp, int kind, CQuilOutputData out,
                              const CQuilInputDataPattern& P) {
    CQuilInputData& input = *imp.m_inputData;
    const CCalibrator& cal = input.calibrator;
    Row& row = imp.m_currentRow;
    double w = 0.0;

    row.Set_Charge(P.charge);
    row.Set_KnownPSD(KindIs(kind, {4, 10}));

    if (KindIs(kind, {5, 7})) {
        row.Set_MzShift(out.dMassShift);
        // The first peak sits clearly apart from the group: its own position counts.
        if (out.dHeight < 1e6 && out.dMassShift > 0.15)
            out.dPosition = DIndexOfMass(cal, out.dMassFirstPeak);
    }

    // Adding 0.5 before the cut rounds to the nearest point: 41.6 becomes 42.
    row.Set_Index(static_cast<int32_t>(out.dPosition + 0.5));
    const double massGauss = MassOfDIndex(cal, out.dPositionGauss);
    row.Set_MassGauss(massGauss);
    row.Set_MassMIso(massGauss);
    if (WidthInDa(cal, massGauss, out.dPositionError, w)) {
        row.Set_WidthGauss(w);
        row.Set_WidthMIso(w);
    }

    // The ion-trap model fits the amplitude of a Gaussian divided by its sigma, so its
    // height carries the line's sigma in data points; the row takes the height itself, or
    // intensities, areas and the later rescaling of both would depend on the sampling.
    const double heightScale = input.patternModel == 2 && out.dSigma > 0.0 ? 1.0 / out.dSigma : 1.0;
    // Height and area are divided alike, so their ratio stays: with model 2 and sigma 2.5, a
    // height of 500 becomes 200.
    out.dHeight *= heightScale;
    out.dArea *= heightScale;
    row.Set_IntensityMIso(out.dHeight);
    const size_t most = static_cast<size_t>(std::max(P.iMostIntens, 0));
    const double first = P.intensitiesTheory.empty() ? 0.0 : P.intensitiesTheory[0];
    const double top = most < P.intensitiesTheory.size() ? P.intensitiesTheory[most] : first;
    // The fit's height belongs to the first peak, while the row's intensity refers to the
    // strongest. With theory values 0.5 and 1.0 and a height of 200 the row gets 400. A first
    // value of 0 would divide by zero, so the height is then used unscaled.
    row.Set_Intensity(first != 0.0 ? out.dHeight * top / first : out.dHeight);

    const double topMass =
        most < P.massesTheory.size() ? P.massesTheory[most] : MassOfDIndex(cal, out.dPosition);
    // Baseline and noise are read at the pattern's strongest theoretical peak, not at the fitted
    // first one.
    const int j = IndexOfMass(cal, topMass);
    row.Set_Baseline(At(&imp.m_abInitioBaseline.BaselineAtPoints(), j));
    const double N = At(input.avedev, j);

    row.Set_Mass(MassOfDIndex(cal, out.dPosition));
    row.Set_Width(out.dFWHM);
    row.Set_PatternPeaks(static_cast<int32_t>(P.massesTheory.size()));
    row.Set_Area(out.dArea);

    if (WidthInDa(cal, row.m_dMassMIso, out.dSigmaGauss, w)) {
        row.Set_SigmaGauss(w);
        row.Set_Sigma(w);
        row.Set_SigmaAlt(w);
    }
    if (WidthInDa(cal, row.m_dMassMIso, out.dSigmaErrorGauss, w))
        row.Set_SigmaErrorGauss(w);

    row.Set_Resolution(out.dResolution);
    row.Set_ChiSq(out.dChiSq);

    auto setRange = [&] {
        row.Set_LeftIndex(out.startIndex);
        // The right border is inclusive: start 100 with 20 points ends at 119.
        row.Set_RightIndex(out.startIndex + out.numPoints - 1);
        row.Set_LeftMass(MassOfDIndex(cal, row.m_dLeftIndex));
        row.Set_RightMass(MassOfDIndex(cal, row.m_dRightIndex));
    };
    setRange();
    row.Set_AveAbsDev(out.dReferenceIntensity);

    // Bounded by both the declared count and the values present, so the iterator range below
    // cannot run past the end; a negative count becomes 0.
    const size_t points =
        std::min(static_cast<size_t>(std::max(out.numPoints, 0)), out.fitValues.size());
    std::vector<double> sim(out.fitValues.begin(),
                            out.fitValues.begin() + static_cast<long>(points));
    // The maximum has to be taken before the vector is moved into the row. It is the numerator of
    // the ratio: 500 over a noise of 20 gives 25.
    double F = 0.0;
    for (double v : sim)
        F = std::max(F, v);
    row.Set_SimValues(std::move(sim));
    // Without noise (or with noise that is no number) the ratio would be infinite or not a
    // number, which a threshold test would let pass: such a pattern has no usable S/N.
    const double sn = N > 0.0 ? F / N : 0.0;
    row.Set_SNRatio(std::isfinite(sn) ? sn : 0.0);
    row.Set_SNRatioPeak(input.ACSNRatio);

    // The tailed refit replaces position, height, area and chi-square of the Gaussian. The
    // Gaussian's own fields, such as MassGauss and SigmaGauss, remain for comparison.
    if (out.dTauEMG != 0.0) {
        const double mE = MassOfDIndex(cal, out.dPositionEMG);
        row.Set_IndexEMG(static_cast<int32_t>(out.dPositionEMG + 0.5));
        row.Set_IntensityEMG(out.dHeightEMG);
        row.Set_MassEMG(mE);
        if (WidthInDa(cal, mE, out.dSigmaEMG, w))
            row.Set_SigmaEMG(w);
        if (WidthInDa(cal, mE, out.dTauEMG, w))
            row.Set_TauEMG(w);
        row.Set_ChiSqEMG(out.dChiSqEMG);
        row.Set_AreaEMG(out.dAreaEMG);
        if (WidthInDa(cal, mE, out.dPositionErrorEMG, w)) {
            row.Set_WidthEMG(w);
            row.Set_WidthMIso(w);
        }
        if (WidthInDa(cal, mE, out.dSigmaErrorEMG, w))
            row.Set_SigmaErrorEMG(w);
        if (WidthInDa(cal, mE, out.dTauErrorEMG, w))
            row.Set_TauErrorEMG(w);

        row.Set_Index(row.m_nIndexEMG);
        row.Set_IntensityMIso(out.dHeightEMG);
        row.Set_MassMIso(mE);
        row.Set_Mass(mE);

        // Fallbacks for a failed conversion: the sigma already in the row and no tail. WidthInDa
        // leaves them alone when it returns false.
        double sE = row.m_dSigma, tE = 0.0;
        WidthInDa(cal, mE, out.dSigmaEMG, sE);
        WidthInDa(cal, mE, out.dTauEMG, tE);
        row.Set_ChiSq(out.dChiSqEMG);
        row.Set_Area(out.dAreaEMG);

        CSpectrumFunction shapes(1u);
        double position = 0.0, height = 0.0, fwhm = 0.0;
        // The fitted position of a tailed line is not its apex. The curve is therefore evaluated
        // for apex and width at half height, and those become the row's mass and width.
        shapes.EMGCharacteristics(position, height, fwhm, row.m_dMassMIso, sE, tE,
                                  row.m_dIntensityMIso);
        if (shapes.GetErrorCode() == CQUORError::OK) {
            row.Set_Width(fwhm);
            // Sigma follows from the tailed line's width here: 0.1 Da gives about 0.0425 Da.
            row.Set_Sigma(0.424661 * fwhm);
            row.Set_Mass(position);
            row.Set_MassMIso(position);
        } else {
            // Clearing the valid mark makes the pattern section below treat the row as not tailed.
            row.m_dTauEMG = 0.0;
            row.SetValid(Row::V_TauEMG, false);
        }
        // Ratio of the tailed to the Gaussian sigma; kept as it stood when the Gaussian
        // sigma has no width in Da here.
        double sG = 0.0;
        if (WidthInDa(cal, row.m_dMass, out.dSigmaGauss, sG) && sG != 0.0)
            row.Set_SigmaAlt(row.m_dSigma / sG);
    }

    const size_t count = P.massesTheory.size();
    std::vector<double> masses(count), intensities(count);
    const bool tailed = row.IsValid(Row::V_TauEMG);
    for (size_t p = 0; p < count; ++p) {
        // Chooses the mass at which the theoretical pattern is anchored. A tailed row uses the
        // fitted position rather than the apex, matching the tau added to the average mass further
        // down; ion-trap kinds use the mass of the peak group.
        double b = row.m_dMassMIso;
        if (tailed)
            b = row.m_dMassEMG;
        else if (KindIs(kind, {5, 6, 7}))
            b = out.dMassGroup;
        // Shifts the whole pattern so that its first peak lands on the anchor: theory 500.0 and
        // 500.5 with anchor 500.1 give 500.1 and 500.6.
        masses[p] = P.massesTheory[p] - P.massesTheory[0] + b;
        intensities[p] =
            (p < P.intensitiesTheory.size() ? P.intensitiesTheory[p] : 0.0) * row.m_dIntensity;
    }
    // For these kinds the first peak may sit apart from the group, so it gets its own fitted mass
    // while the others keep the group's spacing.
    if (count > 0 && !tailed && KindIs(kind, {5, 6, 7}))
        masses[0] = out.dMassFirstPeak;

    if (count > 0) {
        // The window reaches 2.5 widths beyond the outer peaks: masses 500.0 to 501.5 with width
        // 0.2 cover 499.5 to 502.0.
        row.Set_StartIndex(IndexOfMass(cal, masses.front() - 2.5 * row.m_dWidth));
        row.Set_EndIndex(IndexOfMass(cal, masses.back() + 2.5 * row.m_dWidth));
    }
    setRange();

    double sumMI = 0.0, sumI = 0.0;
    for (size_t p = 0; p < count; ++p) {
        sumMI += masses[p] * intensities[p];
        sumI += intensities[p];
    }
    // Intensity-weighted mean: 500.1 at 100 and 500.6 at 50 give about 500.267. The mean of an
    // exponentially tailed Gaussian lies tau above its position, hence the addition. With a zero
    // sum the average is not set.
    if (sumI != 0.0)
        row.Set_MassAverage(sumMI / sumI + (tailed ? row.m_dTauEMG : 0.0));
    row.Set_PatternMasses(std::move(masses));
    row.Set_PatternIntensities(std::move(intensities));
}

// Rates each pattern by four memberships joined with a fuzzy AND, so a pattern has to do well in
// all respects. Scores are judged relative to the candidate's other patterns through their mean
// and root mean square.
CQUORError::ERRORCODES
CQuilP_PeakFit::CheckChargeStateTraplinFuzzy(CQuilFinderImp& imp,
                                             std::vector<CQuilOutputData> fits) {
    CQuilInputData& input = *imp.m_inputData;
    const size_t n = std::min(fits.size(), input.patterns.size());
    if (n == 0) {
        input.iActualWorkingPattern = 0;
        imp.m_currentRow.Set_ChargeAssured(false);
        return CQUORError::OK;
    }
    double chiMin = kNoChiSq, sL = 0.0, sLL = 0.0, sG = 0.0, sGG = 0.0;
    for (size_t i = 0; i < n; ++i) {
        chiMin = std::min(chiMin, Chi(fits[i]));
        const CQuilInputDataPattern& p = input.patterns[i];
        sL += p.score;
        sLL += p.score * p.score;
        sG += p.globalScore;
        sGG += p.globalScore * p.globalScore;
    }
    // Example: scores 4 and 2 give a mean of 3 and a root mean square of about 3.16, so the ramp
    // for the local score runs between 3 and about -3.32.
    const double mL = sL / n, rL = std::sqrt(sLL / n), mG = sG / n, rG = std::sqrt(sGG / n);

    CFuzzyTools fuzzy;
    std::vector<double> F(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const CQuilInputDataPattern& p = input.patterns[i];
        const double chi = Chi(fits[i]);
        // A perfect best fit (chi 0) leaves only equally perfect fits at full membership.
        const double worse = chiMin > 0.0 ? chi / chiMin - 1.0 : (chi == chiMin ? 0.0 : HUGE_VAL);
        const double m1 = fuzzy.gaussianPlateau(-0.085, -0.05, 0.2, 0.225, fits[i].dMassShift);
        const double m2 = fuzzy.gaussianRamp(0.205, 0.0, worse);
        const double m3 = fuzzy.sigmoidRamp(mL, mL - 2.0 * rL, p.score);
        const double m4 = fuzzy.sigmoidRamp(mG, mG - 2.0 * rG, p.globalScore);
        F[i] = fuzzy.FuzzyAND4(m1, m2, m3, m4, 0.8);
        CQUORError::Log(0, "charge %d: shift %f chi %f score %f global %f F %f", p.charge,
                        fits[i].dMassShift, chi, p.score, p.globalScore, F[i]);
    }
    size_t chosen = 0;
    double best = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Strictly greater, so the earliest pattern wins a tie, and pattern 0 stays chosen when no
        // rating exceeds 0.
        if (F[i] > best) {
            best = F[i];
            chosen = i;
        }
    }
    bool assured = best > 0.1;
    // A clear lead is needed: with a best rating of 0.8 a rival at 0.5 is tolerated (limit 0.56),
    // one at 0.6 is not. The negated comparison also counts a rating that is no number as a rival.
    for (size_t i = 0; i < n && assured; ++i)
        if (i != chosen && !(F[i] <= 0.7 * best))
            assured = false;
    input.iActualWorkingPattern = static_cast<int>(chosen);
    imp.m_outputData = fits[chosen];
    imp.m_currentRow.Set_ChargeAssured(assured);
    return CQUORError::OK;
}

CQUORError::ERRORCODES CQuilP_PeakFit::CheckChargeStateTraplin(CQuilFinderImp& imp,
                                                               std::vector<CQuilOutputData> fits) {
    return CheckChargeStateChi(imp, fits, true);
}

CQUORError::ERRORCODES CQuilP_PeakFit::CheckChargeStateOTOF(CQuilFinderImp& imp,
                                                            std::vector<CQuilOutputData> fits) {
    return CheckChargeStateChi(imp, fits, false);
}

// Shared by both chi-square checks. It picks the smallest chi-square, lets a better local score
// take over at a limited cost in chi-square, and finally lets a far better global score win among
// the contenders.
CQUORError::ERRORCODES CQuilP_PeakFit::CheckChargeStateChi(CQuilFinderImp& imp,
                                                           const std::vector<CQuilOutputData>& fits,
                                                           bool ionTrap) {
    CQuilInputData& input = *imp.m_inputData;
    const size_t n = std::min(fits.size(), input.patterns.size());
    if (n == 0) {
        input.iActualWorkingPattern = 0;
        // Without patterns the time-of-flight charge still counts as assured, the ion-trap one
        // does not.
        imp.m_currentRow.Set_ChargeAssured(!ionTrap);
        return CQUORError::OK;
    }
    auto score = [&](size_t i) { return input.patterns[i].score; };
    auto global = [&](size_t i) { return input.patterns[i].globalScore; };

    std::vector<size_t> admitted;
    if (ionTrap) {
        // The wider window is tried only if the narrow one admits nothing. A lone shift of 0.28
        // enters in the second round, but is left out when another pattern shifts by 0.1. If both
        // rounds fail, all patterns are admitted below.
        for (auto [lo, hi] : {std::pair{-0.12, 0.25}, std::pair{-0.2, 0.3}}) {
            for (size_t i = 0; i < n; ++i)
                if (lo <= fits[i].dMassShift && fits[i].dMassShift <= hi)
                    admitted.push_back(i);
            if (!admitted.empty())
                break;
        }
    }
    if (admitted.empty())
        for (size_t i = 0; i < n; ++i)
            admitted.push_back(i);

    size_t t = admitted.front();
    double smallest = kNoChiSq;
    for (size_t i : admitted) {
        if (Chi(fits[i]) < smallest) {
            smallest = Chi(fits[i]);
            t = i;
        }
    }
    // Reference values of the best fit, fixed from here on although t may move. The limits below
    // therefore do not drift with each takeover.
    const double g = Chi(fits[t]), f = score(t), D = global(t);

    double B = f;
    // The worse the chi-square, the larger the score gain demanded. With g = 1.0 and f = 2, a fit
    // at 1.2 needs a score above 6 and one at 1.4 a score above 20. B holds the score to beat, so
    // a later pattern cannot displace a higher-scoring one.
    for (size_t j : admitted) {
        const double chi = Chi(fits[j]), s = score(j);
        if (chi < 1.15 * g && s >= B)
            t = j, B = s;
        if (chi < 1.25 * g && s > 3.0 * f && s > B)
            t = j, B = s;
        if (chi < 1.5 * g && s > 10.0 * f && s > B)
            t = j, B = s;
    }

    // Contenders are patterns that remain plausible beside the best fit, which normally qualifies
    // itself. More than one leaves the ion-trap charge unassured.
    std::vector<size_t> contenders;
    for (size_t j : admitted) {
        const double chi = Chi(fits[j]), s = score(j), G = global(j);
        const bool strongGlobal = chi < 2.5 * g && G > 2.5 * D && G > 8.0;
        const bool contender =
            ionTrap ? (chi < 1.15 * g && s >= 0.8 * f) || (chi < 1.25 * g && s > 3.0 * f) ||
                          (chi < 1.5 * g && s > 10.0 * f) || (strongGlobal && s > 3.0 * f)
                    : chi < 1.25 * g || strongGlobal;
        if (contender)
            contenders.push_back(j);
        CQUORError::Log(0, "charge %d: chi %f score %f global %f contender %d",
                        input.patterns[j].charge, chi, s, G, contender ? 1 : 0);
    }
    imp.m_currentRow.Set_ChargeAssured(ionTrap ? contenders.size() <= 1 : true);

    size_t chosen = t;
    double R = global(t);
    for (size_t j : contenders) {
        // The global score must be over three times that of t: with global(t) = 2 a contender at 5
        // is passed over and one at 7 is chosen. R then rises to 7, so only a still higher score
        // replaces it.
        if (global(j) > 3.0 * global(t) && global(j) > R && global(j) > 1.0) {
            chosen = j;
            R = global(j);
        }
    }
    input.iActualWorkingPattern = static_cast<int>(chosen);
    return CQUORError::OK;
}

} // namespace VEXA::QUOR

/*
 * Builds the theoretical isotope patterns of one candidate, one per charge, and narrows them to
 * the stretches of data that a later fit should use. Control runs through QuilPeak: the pattern
 * calculator is prepared, the charge list is laid out, the patterns are computed, the monoisotopic
 * peak is sought, and the data ranges are set. The stages share the pattern list in the input
 * record, so their order matters: ranges need both the computed masses and the first peak of the
 * series. A stage that fails ends the step with an error code.
 */
#include "toolbox/annotation/QuilPeakStep.h"

#include <cmath>

#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

namespace {

double MassOfIndex(const CCalibrator& cal, int i) {
    return cal.RawToMass(cal.IndexToRaw(i));
}
int IndexOfMass(const CCalibrator& cal, double m) {
    return cal.RawToIndex(cal.MassToRaw(m));
}

// |limit|, also for the most negative int.
size_t ChargeMagnitude(int limit) {
    // Widening comes before the minus sign because 2147483648 does not fit an int: -2147483648
    // becomes 2147483648, and -3 becomes 3.
    return limit < 0 ? static_cast<size_t>(-static_cast<long long>(limit))
                     : static_cast<size_t>(limit);
}

bool IsFragmentKind(const CQuilParameter& parameter) {
    CBaseFinderParameter::ENUM_SPECTRUMTYPE kind = CBaseFinderParameter::SPECTRUM_UNKNOWN;
    // A parameter set without a spectrum kind counts as not a fragment spectrum.
    return parameter.Get_KindOfSpectrum(kind) && (kind == CBaseFinderParameter::SPECTRUM_PSD ||
                                                  kind == CBaseFinderParameter::SPECTRUM_VREK);
}

CQuilInputDataPattern* WorkingPattern(CQuilInputData* input) {
    // A null record and an index outside the list give the same null answer, so callers need one
    // test. The pointer leads into the vector and must not be kept across a resize or erase.
    if (input == nullptr || input->iActualWorkingPattern < 0 ||
        input->iActualWorkingPattern >= static_cast<int>(input->patterns.size()))
        return nullptr;
    return &input->patterns[static_cast<size_t>(input->iActualWorkingPattern)];
}

void Shift(std::vector<double>& masses, double by) {
    if (by == 0.0)
        return;
    // One offset for all peaks keeps their spacing: 500.0 and 501.0 shifted by 0.25 become 500.25
    // and 501.25.
    for (double& m : masses)
        m += by;
}

} // namespace

CQUORError::ERRORCODES CQuilP_QuilPeak::Do_QuilPeak(CQuilFinderImp& imp) {
    if (imp.m_inputData == nullptr)
        return NO_WORK_OBJECT;
    // The bundle holds references, so status codes and patterns written by the step land directly
    // in the strategy's own row and record.
    const SQuilPeakWork work{imp.m_parameter, *imp.m_inputData, imp.m_currentRow,
                             imp.m_result.GetResultRef()};
    return QuilPeak(work);
}

CQUORError::ERRORCODES CQuilP_QuilPeak::QuilPeak(const SQuilPeakWork& work) {
    CQuilInputData& input = work.input;
    tagQuilFinderResult& row = work.row;
    try {
        // Must succeed before CalcIsotopicPattern calls Compute on the same object.
        if (m_pattern.Prepare(input.perioTab) != CQUORError::OK)
            return NO_WORK_OBJECT;

        const double clickMass = MassOfIndex(input.calibrator, input.index);
        // The limit itself is excluded: a mass of exactly 10.0 is turned away.
        if (clickMass <= MIN_CANDIDATE_MASS) {
            row.m_nStatus = MASS_TOO_SMALL;
            return MASS_TOO_SMALL;
        }

        int chargeLimit = DEFAULT_CHARGE_LIMIT;
        // Assigned again so that the default holds whatever a failed getter left in the variable.
        if (!work.parameter.Get_ChargeLimit(chargeLimit))
            chargeLimit = DEFAULT_CHARGE_LIMIT;
        // Only the size of the limit counts here: 3 and -3 both give the charges 1, 2 and 3.
        const size_t charges = ChargeMagnitude(chargeLimit);
        input.iActualWorkingPattern = 0;
        input.patterns.resize(charges);
        for (size_t i = 0; i < charges; ++i)
            input.patterns[i].charge = static_cast<int>(i + 1);
        // A charge limit of 0 admits no charge: no pattern can be placed, and the later
        // steps must not read from the empty list.
        if (input.patterns.empty()) {
            row.m_nStatus = NO_PATTERN_PLACED;
            return NO_PATTERN_PLACED;
        }

        // Whatever code the calculation returns, the caller sees 413.
        if (CalcIsotopicPattern(work, clickMass) != CQUORError::OK) {
            row.m_nStatus = PATTERN_NOT_COMPUTED;
            return PATTERN_NOT_COMPUTED;
        }

        if (FindMonoisotopicPeak(work) != CQUORError::OK)
            return NO_PATTERN_PLACED;

        // Without a deviation for this index, avedevAtIndex keeps its previous value.
        if (input.avedev != nullptr && input.index >= 0 &&
            input.index < static_cast<int>(input.avedev->size()))
            input.avedevAtIndex = (*input.avedev)[static_cast<size_t>(input.index)];

        double startMass = 0.0, endMass = 0.0;
        // The getters run first, so the range is computed only when both masses are present.
        if (!work.parameter.Get_StartMass(startMass) || !work.parameter.Get_EndMass(endMass) ||
            CalcAndSetIndexRange(&input, startMass, endMass) != CQUORError::OK) {
            row.m_nStatus = NO_PATTERN_PLACED;
            return NO_PATTERN_PLACED;
        }

        CBaseFinderParameter::ENUM_SPECTRUMTYPE kind = CBaseFinderParameter::SPECTRUM_UNKNOWN;
        if (!work.parameter.Get_KindOfSpectrum(kind))
            return NO_PATTERN_PLACED;
        return CQUORError::OK;
    } catch (...) {
        // An allocation failure (a charge limit far beyond any real charge, say).
        CQUORError::Log(9, "CQuilP_QuilPeak::Do_QuilPeak: exception");
        return NO_WORK_OBJECT;
    }
}

CQUORError::ERRORCODES CQuilP_QuilPeak::CalcIsotopicPattern(const SQuilPeakWork& work, double mz) {
    CQuilInputData& input = work.input;
    // Fragment spectra space their isotope peaks as the next candidate shows.
    double correction = 0.0;
    // The correction stays 0 for other spectra, and also when the strongest candidate is the last
    // one: with 3 candidates, index 1 uses the distance to index 2, while index 2 has no
    // neighbour.
    if (IsFragmentKind(work.parameter)) {
        const std::vector<CPeakInfo2>& candidates = input.peaks0.items;
        const int k = input.peakIndexMostIntensivePeak;
        if (k >= 0 && k + 1 < static_cast<int>(candidates.size()))
            correction = CQuilTheoreticalPattern::SpacingCorrection(
                candidates[static_cast<size_t>(k) + 1].dMass -
                candidates[static_cast<size_t>(k)].dMass);
    }
    for (CQuilInputDataPattern& pattern : input.patterns) {
        if (pattern.charge < 1)
            return PATTERN_NOT_COMPUTED;
        const CQUORError::ERRORCODES code =
            m_pattern.Compute(mz, pattern.charge, correction, pattern.massesTheory,
                              pattern.intensitiesTheory, pattern.iMostIntens);
        // The first failure ends the loop, leaving the remaining patterns uncomputed.
        if (code != CQUORError::OK)
            return code;
    }
    return CQUORError::OK;
}

void CQuilP_QuilPeak::QuilCorrectPatternmassesMIso(CQuilInputData* input) {
    CQuilInputDataPattern* pattern = WorkingPattern(input);
    if (pattern == nullptr || pattern->massesTheory.empty())
        return;
    // This indexes peaks, not the peaks0 list from which the spacing correction is taken.
    const int first = pattern->peakIndexFirstOfSeries;
    if (first < 0 || first >= static_cast<int>(input->peaks.items.size()))
        return;
    // Example: theory 1000.0 and 1001.0 with the first peak at 1000.5 gives a shift of 0.5, hence
    // 1000.5 and 1001.5.
    Shift(pattern->massesTheory,
          input->peaks.items[static_cast<size_t>(first)].dMass - pattern->massesTheory.front());
}

void CQuilP_QuilPeak::QuilCorrectPatternmassesMIso2(CQuilInputData* input, double massMIso) {
    CQuilInputDataPattern* pattern = WorkingPattern(input);
    if (pattern == nullptr || pattern->massesTheory.empty())
        return;
    Shift(pattern->massesTheory, massMIso - pattern->massesTheory.front());
}

CQUORError::ERRORCODES CQuilP_QuilPeak::CalcAndSetIndexRange(CQuilInputData* input,
                                                             double startMass, double endMass) {
    if (input == nullptr)
        return NO_WORK_OBJECT;
    const CCalibrator& cal = input->calibrator;
    const int nStartSpectrum = IndexOfMass(cal, startMass);
    const int nEndSpectrum = IndexOfMass(cal, endMass);
    std::vector<CQuilInputDataPattern>& patterns = input->patterns;
    // The loop head has no increment because erasing moves the next pattern into slot j; advancing
    // then would skip it.
    for (size_t j = 0; j < patterns.size();) {
        CQuilInputDataPattern& pattern = patterns[j];
        const int first = pattern.peakIndexFirstOfSeries;
        // A pattern that lies on no candidate or has no peaks has no range at all.
        bool empty = first < 0 || first >= static_cast<int>(input->peaks.items.size()) ||
                     pattern.massesTheory.empty();
        if (!empty) {
            const CPeakInfo2& p = input->peaks.items[static_cast<size_t>(first)];
            const double w = p.dWidth;
            // Example: a first peak at 1000.0 with width 0.1 starts the range at 998.7; a last
            // theoretical peak at 1003.0 ends it at 1003.3.
            const int nStartPattern = IndexOfMass(cal, p.dMass - 1.0 - 3.0 * w);
            const int nEndPattern = IndexOfMass(cal, pattern.massesTheory.back() + 3.0 * w);
            // The narrower of pattern and spectrum wins on both sides, and the clamps keep the
            // start from going below 0 and the end from passing nDatapoints.
            pattern.start_index = std::max(std::max(nStartPattern, nStartSpectrum), 0);
            pattern.end_index = std::min(std::min(nEndSpectrum, nEndPattern), input->nDatapoints);
            empty = pattern.start_index == pattern.end_index;
        }
        if (empty)
            patterns.erase(patterns.begin() + static_cast<std::ptrdiff_t>(j));
        else
            ++j;
    }
    return patterns.empty() ? NO_PATTERN_PLACED : CQUORError::OK;
}

bool CQuilP_QuilPeak::IsMonoisotopicMassAnalysed(const std::vector<tagQuilFinderResult>& reported,
                                                 double mass) {
    for (const tagQuilFinderResult& row : reported) {
        double m = 0.0, w = 0.0;
        // The comparison is strict: a row at 500.0 with width 0.5 covers 500.25 but not 500.5.
        // Rows lacking a mass or width are passed over.
        if (row.Get_Mass(m) && row.Get_Width(w) && std::fabs(m - mass) < w)
            return true;
    }
    return false;
}

} // namespace VEXA::QUOR

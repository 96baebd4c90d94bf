#pragma once
// Step 3 of the annotation: the isotope pattern of one candidate. For every charge up to
// the charge limit it computes the pattern that a peptide-like molecule of the
// candidate's m/z shows, finds the monoisotopic peak of the series and its charge
// (walking down the candidates while the pattern stays significant in the data, looking
// for the molecule at other charge states, testing the spacing of the next peaks and
// refining the position by pattern deconvolution), then sets the data range of every
// remaining pattern for the fit.
//
// Codes: 1 OK; 403 no pattern was placed; 412 the candidate's mass is 10 or less; 413 a
// pattern was not computed; 417 the building block or formula was not made, or a work
// object is missing; 432 no candidate pattern (multi-pattern search).

#include <string>
#include <vector>

#include "toolbox/annotation/ChargeEstimation.h"
#include "toolbox/annotation/MrqQuil.h"
#include "toolbox/annotation/QuilFFTMethods.h"
#include "toolbox/annotation/QuilParameter.h"
#include "toolbox/annotation/QuilResult.h"
#include "toolbox/annotation/QuilTheoreticalPattern.h"
#include "toolbox/annotation/QuilWorkingRecords.h"

namespace VEXA::QUOR {

// The parts of the strategy the step reads and writes for one candidate.
struct SQuilPeakWork {
    const CQuilParameter& parameter;
    CQuilInputData& input;
    tagQuilFinderResult& row;                         // the row in work
    const std::vector<tagQuilFinderResult>& reported; // rows reported so far
};

class CQuilP_QuilPeak : public CQuilImpParameter {
public:
    static constexpr CQUORError::ERRORCODES NO_PATTERN_PLACED = 403;
    static constexpr CQUORError::ERRORCODES MASS_TOO_SMALL = 412;
    static constexpr CQUORError::ERRORCODES PATTERN_NOT_COMPUTED = 413;
    static constexpr CQUORError::ERRORCODES NO_WORK_OBJECT = 417;
    static constexpr CQUORError::ERRORCODES NO_CANDIDATE_PATTERN = 432;
    // Candidates at or below this m/z are not analysed.
    static constexpr double MIN_CANDIDATE_MASS = 10.0;
    static constexpr double DEFAULT_CARRIER_MASS = 1.0078250321;
    static constexpr int DEFAULT_CHARGE_LIMIT = 4;

    CQuilP_QuilPeak() { m_stepNumber = 3; }
    // A copy takes every setting but builds its block and formula anew.
    CQuilP_QuilPeak(const CQuilP_QuilPeak&) = default;
    CQuilP_QuilPeak& operator=(const CQuilP_QuilPeak&) = default;
    ~CQuilP_QuilPeak() override = default;

    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_QUILPEAK; }

    // The block's formula of fractional counts, its offset formula and the lowest
    // relative intensity of a theoretical peak; the block and formula are made anew on
    // the next candidate.
    void SetParameter(std::string buildStr1, std::string buildStr2, double isoDistLevel) {
        m_pattern.SetParameter(buildStr1, buildStr2, isoDistLevel);
    }

    // The step for the strategy's current candidate: its parameter set, working record,
    // current row and the rows reported so far. 417 without a working record.
    CQUORError::ERRORCODES Do_QuilPeak(CQuilFinderImp& imp) override;
    CQUORError::ERRORCODES QuilPeak(const SQuilPeakWork& work);

    double Get_IsoDistLevel() const { return m_pattern.GetIsoDistLevel(); }
    const std::string& Get_BuildStr1() const { return m_pattern.GetBlockString(); }
    const std::string& Get_BuildStr2() const { return m_pattern.GetOffsetString(); }
    bool IsDefaultBlock() const { return m_pattern.IsDefaultBlock(); }

protected:
    // Fills the theoretical masses, intensities and strongest peak of every pattern for
    // m/z mz. 1, 413 or 417.
    CQUORError::ERRORCODES CalcIsotopicPattern(const SQuilPeakWork& work, double mz);
    // Sets the data range of every pattern, one mass unit plus three peak widths below the
    // first peak of the series to three widths above the last theoretical peak, inside
    // the spectrum's start and end mass; drops the patterns whose range is a single index.
    // 1 while a pattern remains, else 403.
    CQUORError::ERRORCODES CalcAndSetIndexRange(CQuilInputData* input, double startMass,
                                                double endMass);
    // Whether an earlier row lies closer to the mass than its own width.
    static bool IsMonoisotopicMassAnalysed(const std::vector<tagQuilFinderResult>& reported,
                                           double mass);
    // Moves the working pattern's masses so that its first lies on the first peak of the
    // series; the second form moves it onto the given mass.
    static void QuilCorrectPatternmassesMIso(CQuilInputData* input);
    static void QuilCorrectPatternmassesMIso2(CQuilInputData* input, double massMIso);

    // ---- monoisotopic peak and charge ----
    CQUORError::ERRORCODES FindMonoisotopicPeak(const SQuilPeakWork& work);
    CQUORError::ERRORCODES FindMonoisotopicPeakTOF(const SQuilPeakWork& work);
    CQUORError::ERRORCODES FindMonoisotopicPeakTraplinMultPattern(const SQuilPeakWork& work);
    CQUORError::ERRORCODES FindMonoisotopicPeakOTOFMultPattern(const SQuilPeakWork& work) {
        return FindMonoisotopicPeakTraplinMultPattern(work);
    }
    // Significance of the working pattern in the data (time-of-flight rules).
    static bool PatternSignificant(CQuilInputData* input);
    // The ion-trap rules; with onlyWorking false every pattern is tested and those that
    // fail are removed (true when one passed).
    static bool PatternSignificantTraplin(CQuilInputData* input, bool onlyWorking);
    static double MeanOfDataPoints(CQuilInputData* input, const double* data, int centre,
                                   int halfWidth);

    CQuilTheoreticalPattern m_pattern;
    CMrqQuil m_MrqQuil;
    CQuilFFTMethods m_FFTMethods;
    CChargeEstimation m_ChargeEstimation;
};

} // namespace VEXA::QUOR

#pragma once
// The theoretical isotope pattern that a peptide-like molecule of a candidate's m/z shows
// at one charge: from the polynomial model of the averagine block below 4000 Da (charge
// times m/z) when the configured block is the averagine block, otherwise from the exact
// nominal-mass distribution of the block's whole-number composition for that mass. The
// isotope-pattern step owns one and keeps its block and formula between candidates.
//
// Codes: 1 OK; 413 no pattern was computed; 417 the building block or the formula could
// not be made, or the composition's formula was not accepted.

#include <memory>
#include <string>
#include <vector>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/BldBlock.h"
#include "toolbox/peaks/IsoDist.h"
#include "toolbox/peaks/MolForm.h"
#include "toolbox/peaks/PerioTab.h"

namespace VEXA::QUOR {

class CQuilTheoreticalPattern {
public:
    static constexpr CQUORError::ERRORCODES PATTERN_NOT_COMPUTED = 413;
    static constexpr CQUORError::ERRORCODES NO_BLOCK = 417;
    // Block masses closer than this to the averagine block's count as the default block.
    static constexpr double DEFAULT_BLOCK_TOLERANCE = 0.0001;
    // Below this molecular mass (charge times m/z) the default block takes the polynomial model.
    static constexpr double POLYNOMIAL_MASS_LIMIT = 4000.0;

    CQuilTheoreticalPattern() = default;
    // A copy takes the settings and the default-block flag but no block or formula; it
    // makes them anew on its first Prepare.
    CQuilTheoreticalPattern(const CQuilTheoreticalPattern& other);
    CQuilTheoreticalPattern& operator=(const CQuilTheoreticalPattern& other);

    // Stores the block's formula of fractional counts, its offset formula and the lowest
    // relative intensity of a pattern peak; drops the block and formula.
    void SetParameter(const std::string& block, const std::string& offset, double isoDistLevel);
    // Makes the block (and decides whether it is the default block) and the formula over
    // the table when they are missing. 1 or 417.
    CQUORError::ERRORCODES Prepare(CPerioTab& table);

    // The pattern for m/z mz at charge z; peak i >= 1 is moved by i x spacingCorrection.
    // The block path puts the first peak exactly on mz before that correction.
    CQUORError::ERRORCODES Compute(double mz, int z, double spacingCorrection,
                                   std::vector<double>& masses, std::vector<double>& intensities,
                                   int& iMostIntens);

    // The isotope-spacing correction of fragment spectra from the distance d to the next
    // candidate: d - 1.0023 for 1 < d < 1.3, 0.2977 above 1.3, else 0.
    static double SpacingCorrection(double d);
    // Whether Compute takes the polynomial model for molecular mass M.
    bool UsesPolynomial(double M) const { return M < POLYNOMIAL_MASS_LIMIT && m_bDefaultBlock; }

    bool IsDefaultBlock() const { return m_bDefaultBlock; }
    double GetIsoDistLevel() const { return m_IsoDistLevel; }
    const std::string& GetBlockString() const { return m_BuildStr1; }
    const std::string& GetOffsetString() const { return m_BuildStr2; }

private:
    double m_IsoDistLevel = 0.05;
    std::string m_BuildStr2;
    std::string m_BuildStr1;
    std::unique_ptr<CBldBlock> m_BldBlock;
    std::unique_ptr<CMolForm> m_MolForm;
    CIsoDistPolynomial m_IsoDistPolynomial;
    bool m_bDefaultBlock = false;
};

} // namespace VEXA::QUOR

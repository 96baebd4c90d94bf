/*
 * Computes a candidate's isotope pattern by one of two routes, a polynomial model or an exact
 * distribution over a composed formula, and returns masses, intensities and the index of the
 * strongest peak. SetParameter stores the settings, Prepare builds the block and formula objects
 * from them and decides the default-block flag, and Compute reads all of these. SetParameter
 * leaves the flag as it was, so Prepare has to run between it and Compute.
 */
#include "toolbox/annotation/QuilTheoreticalPattern.h"

#include <cmath>

namespace VEXA::QUOR {

// Both pointers start null, so a copy can take the polynomial route at once but gets NO_BLOCK on
// the exact route until Prepare has run.
CQuilTheoreticalPattern::CQuilTheoreticalPattern(const CQuilTheoreticalPattern& other)
    : m_IsoDistLevel(other.m_IsoDistLevel), m_BuildStr2(other.m_BuildStr2),
      m_BuildStr1(other.m_BuildStr1), m_IsoDistPolynomial(other.m_IsoDistPolynomial),
      m_bDefaultBlock(other.m_bDefaultBlock) {}

CQuilTheoreticalPattern& CQuilTheoreticalPattern::operator=(const CQuilTheoreticalPattern& other) {
    if (this != &other) {
        m_IsoDistLevel = other.m_IsoDistLevel;
        m_BuildStr2 = other.m_BuildStr2;
        m_BuildStr1 = other.m_BuildStr1;
        m_BldBlock.reset();
        m_MolForm.reset();
        m_IsoDistPolynomial = other.m_IsoDistPolynomial;
        m_bDefaultBlock = other.m_bDefaultBlock;
    }
    return *this;
}

void CQuilTheoreticalPattern::SetParameter(const std::string& block, const std::string& offset,
                                           double isoDistLevel) {
    m_BuildStr1 = block;
    m_BuildStr2 = offset;
    m_IsoDistLevel = isoDistLevel;
    m_BldBlock.reset();
    m_MolForm.reset();
}

CQUORError::ERRORCODES CQuilTheoreticalPattern::Prepare(CPerioTab& table) {
    // An existing block is kept whatever table is passed; SetParameter or assignment has to drop
    // it before it is rebuilt.
    if (!m_BldBlock) {
        // A block whose formulas the table does not accept cannot compose anything.
        auto block = std::make_unique<CBldBlock>(table, m_BuildStr1, m_BuildStr2);
        if (block->GetStatus() != 1) {
            CQUORError::Log(7, "CQuilTheoreticalPattern: building block not created");
            return NO_BLOCK;
        }
        // Stored only after the status check, so a refused block leaves the pointer null and the
        // next Prepare tries again.
        m_BldBlock = std::move(block);
        const CBldBlock averagine(table, CBldBlock::kAveragine, "");
        m_bDefaultBlock = std::fabs(m_BldBlock->GetBlockMass() - averagine.GetBlockMass()) <
                          DEFAULT_BLOCK_TOLERANCE;
    }
    if (!m_MolForm)
        m_MolForm = std::make_unique<CMolForm>(table);
    return CQUORError::OK;
}

// The cap 0.2977 is 1.3 - 1.0023, where the sloping part ends. A distance of 1.1 gives 0.0977,
// 1.001 gives -0.0013 and 1.5 gives 0.2977.
double CQuilTheoreticalPattern::SpacingCorrection(double d) {
    if (d > 1.0 && d < 1.3)
        return d - 1.0023;
    if (d > 1.3)
        return 0.2977;
    return 0.0;
}

CQUORError::ERRORCODES CQuilTheoreticalPattern::Compute(double mz, int z, double spacingCorrection,
                                                        std::vector<double>& masses,
                                                        std::vector<double>& intensities,
                                                        int& iMostIntens) {
    // An mz of 800 at charge 2 gives 1600, below the limit; at charge 5 it gives 4000, which is
    // not below it, so the exact route runs.
    const double M = z * mz;
    if (UsesPolynomial(M)) {
        m_IsoDistPolynomial.CalcPeaks(mz, z, m_IsoDistLevel);
        m_IsoDistPolynomial.GetMasses(masses);
        m_IsoDistPolynomial.GetIntens(intensities);
        for (size_t i = 1; i < masses.size(); ++i)
            masses[i] += i * spacingCorrection;
        iMostIntens = m_IsoDistPolynomial.GetiMostIntens();
        if (masses.empty() || intensities.empty())
            return PATTERN_NOT_COMPUTED;
        return CQUORError::OK;
    }

    if (!m_BldBlock)
        return NO_BLOCK;
    m_BldBlock->CalcComp(M);
    const std::string formula = m_BldBlock->GetCompStringTotal(true);
    if (!m_MolForm || m_MolForm->SetFormula(formula) != 1)
        return NO_BLOCK;
    CIsoDist dist(*m_MolForm, z);
    if (dist.CalcPeaks(m_IsoDistLevel) != CQUORError::OK)
        return PATTERN_NOT_COMPUTED;
    dist.GetMasses(masses);
    if (masses.empty())
        return PATTERN_NOT_COMPUTED;
    // Moves the whole pattern rigidly: with mz 1000.50 and a first peak at 1000.47, each mass
    // rises by 0.03 and the spacings stay the same.
    const double shift = mz - masses.front();
    for (double& m : masses)
        m += shift;
    for (size_t i = 1; i < masses.size(); ++i)
        masses[i] += i * spacingCorrection;
    dist.GetIntens(intensities);
    iMostIntens = dist.GetiMostIntens();
    return CQUORError::OK;
}

} // namespace VEXA::QUOR

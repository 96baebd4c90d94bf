#pragma once
// Steps 3 and 4 of the annotation: the isotope pattern of a candidate (per charge, with
// its monoisotopic peak) and the fit of that pattern to the data. The candidate loop of
// step 2 calls them once per candidate through the strategy.

#include <string>

#include "toolbox/annotation/QuilWorkingRecords.h"

namespace VEXA::QUOR {

class CQuilP_QuilPeak : public CQuilImpParameter {
public:
    CQuilP_QuilPeak() { m_stepNumber = 3; }
    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_QUILPEAK; }

    // The building block (formula of fractional element counts and offset formula) and
    // the lowest relative intensity of a theoretical peak.
    void SetParameter(std::string buildStr1, std::string buildStr2, double isoDistLevel) {
        m_BuildStr1 = std::move(buildStr1);
        m_BuildStr2 = std::move(buildStr2);
        m_IsoDistLevel = isoDistLevel;
    }
    CQUORError::ERRORCODES Do_QuilPeak(CQuilFinderImp& imp) override;

    double Get_IsoDistLevel() const { return m_IsoDistLevel; }
    const std::string& Get_BuildStr1() const { return m_BuildStr1; }
    const std::string& Get_BuildStr2() const { return m_BuildStr2; }

protected:
    double m_IsoDistLevel = 0.05;
    std::string m_BuildStr2;
    std::string m_BuildStr1;
    bool m_bDefaultBlock = false;
};

class CQuilP_PeakFit : public CQuilImpParameter {
public:
    CQuilP_PeakFit() { m_stepNumber = 4; }
    E_PARAMETER_CLASSES GetClassID() const override { return QUILP_PEAKFIT; }

    CQUORError::ERRORCODES Do_PeakFit(CQuilFinderImp& imp) override;
};

} // namespace VEXA::QUOR

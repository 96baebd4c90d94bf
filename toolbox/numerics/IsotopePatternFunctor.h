#pragma once
// Isotope patterns as function objects: a set of lines (mass, relative abundance) that
// appear as peaks of one common shape, evaluated as the sum of those peaks.
// CGaussPatternFunctor gives every line a Gaussian of one width (cut beyond seven
// widths), CEMGPatternFunctor an exponentially modified Gaussian of common sigma and tau,
// scaled so that each line's peak height equals its abundance. ResetMass moves a whole
// pattern rigidly, measured from its current first-line mass.

#include "toolbox/numerics/Functor.h"
#include "toolbox/numerics/PeakShapes.h"

#include <vector>

namespace VEXA::QUOR {

class CPatternFunctor : public CDoubleFunctor {
public:
    // Shifts every line by newMass - reference mass; newMass becomes the reference.
    void ResetMass(double newMass);

    double GetReferenceMass() const { return m_referenceMass; }
    const std::vector<double>& GetMasses() const { return m_masses; }
    const std::vector<double>& GetAbundances() const { return m_abundances; }

protected:
    CPatternFunctor() = default;
    // Missing abundances count as 0; extra ones are kept but never evaluated. An empty
    // pattern has reference mass 0 and evaluates to 0.
    CPatternFunctor(const std::vector<double>& masses, const std::vector<double>& abundances);
    // Output as long as the input at least; every element set to 0 before the lines are added.
    static void PrepareOutput(const std::vector<double>& x, std::vector<double>& y);

    CSpectrumFunction m_shape{0u}; // evaluates only; its generator is never drawn from
    double m_referenceMass = 0.0;
    std::vector<double> m_masses;
    std::vector<double> m_abundances;
};

class CGaussPatternFunctor : public CPatternFunctor {
public:
    CGaussPatternFunctor() = default;
    CGaussPatternFunctor(const std::vector<double>& masses, double width,
                         const std::vector<double>& abundances);

    double operator()(double x) const override;
    // The abscissae are taken as ascending (each line's tails are skipped, not tested).
    void operator()(const std::vector<double>& x, std::vector<double>& y) override;

private:
    double m_width = 0.0;
};

class CEMGPatternFunctor : public CPatternFunctor {
public:
    // Error code (GetErrorCode) when the height of the unit-area EMG of this shape could
    // not be determined; the abundances are then left unscaled (areas, not heights).
    static constexpr CQUORError::ERRORCODES HEIGHT_NOT_DETERMINED =
        CSpectrumFunction::EMG_MAXIMUM_NOT_FOUND;

    CEMGPatternFunctor() = default;
    CEMGPatternFunctor(const std::vector<double>& masses, double sigma, double tau,
                       const std::vector<double>& abundances);

    double operator()(double x) const override;
    void operator()(const std::vector<double>& x, std::vector<double>& y) override;

private:
    double m_sigma = 0.0;
    double m_tau = 0.0;
    double m_intensityScale = 1.0;
    double m_massShift = 0.0;
};

} // namespace VEXA::QUOR

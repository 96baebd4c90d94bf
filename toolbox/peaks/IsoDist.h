#pragma once
// Isotope distributions: the peaks (masses and relative intensities) that a molecule's
// isotopes produce.
//
// CIsoDist works on a formula by the Fourier method: the characteristic function of the
// molecule's mass is the product of its elements' characteristic functions, each raised
// to the element's count, sampled on a grid and transformed back with an inverse real FFT.
// CalcPeaks resolves nominal masses (one peak per nucleon number); CalcPeaksHighResolution
// resolves the fine structure at a resolving power and picks its peaks with the sum peak
// finder.
//
// CIsoDistPolynomial estimates the first seven peaks of a peptide-like molecule from its
// mass alone, with a fixed polynomial table.
//
// Both give m/z values when a charge is given (electron mass 0.00054858 per charge).
// Codes: 1 OK; the FFT's codes (2000-2002); in the high-resolution path the sum finder's.
// The wrap-mass step writes into the elements of the formula's periodic table: compute
// one distribution per table at a time.

#include <vector>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/MolForm.h"

namespace VEXA::QUOR {

class CIsoDist {
public:
    static constexpr double ELECTRON_MASS = 0.00054858;
    static constexpr double LOWEST_THRESHOLD = 0.001;

    // The formula is not owned and must outlive this object.
    CIsoDist(CMolForm& formula, int charge);

    // Peaks whose relative intensity exceeds the threshold (at least 0.001), ascending.
    CQUORError::ERRORCODES CalcPeaks(double threshold);
    // The fine structure at the given resolving power; below 10 it is CalcPeaks.
    CQUORError::ERRORCODES CalcPeaksHighResolution(double threshold, double resolution);

    void GetMasses(std::vector<double>& masses) const;
    void GetIntens(std::vector<double>& intensities) const;
    // The first peak of the largest intensity; 0 when there is none.
    int GetiMostIntens() const;
    // Last minus first peak mass; 0.0 without peaks.
    double GetMassRange() const;

private:
    // Smallest power of two of at least 14 sqrt(variance + 1) (rounded), between 16 and 2048.
    int calcMassRange(double variance);
    // Conjugate characteristic function at frequencies i / n of the nucleon number,
    // shifted by `shift` nucleons.
    void genMuDomainIntResolution(std::vector<double>& re, std::vector<double>& im, int n,
                                  int shift);
    // Conjugate characteristic function of the exact mass offsets from the average mass,
    // at frequencies i / n per mass unit (the shift is not applied).
    void genMuDomainFullDist(std::vector<double>& re, std::vector<double>& im, int n, int shift);
    // Multiplies by a window of frequency that gives the peaks the width mass / resolution
    // (0: the narrowest the grid supports). Types: 0 Gaussian, 1 exponential, 2 cosine,
    // 3 squared cosine, others none.
    CQUORError::ERRORCODES apodize(std::vector<double>& re, std::vector<double>& im, int massRange,
                                   double mass, double resolution, unsigned int type);
    void computeMolecule();
    double toMz(double mass) const;

    CMolForm& m_MolForm;
    int m_nCharge;
    double m_ave_mw = 0.0;
    double m_int_mw_d = 0.0;
    int m_int_mw_i = 0;
    double m_mol_var = 0.0;
    double m_int_mol_var = 0.0;
    double m_mass_range = 0.0;
    unsigned int m_points = 0;
    double m_dThreshold = 0.0;
    std::vector<double> m_Masses;
    std::vector<double> m_Intens;
    int m_nPeaks = 0;
};

class CIsoDistPolynomial {
public:
    static constexpr int PEAKS = 7;

    CIsoDistPolynomial();
    ~CIsoDistPolynomial();
    CIsoDistPolynomial(const CIsoDistPolynomial&) = default;
    CIsoDistPolynomial& operator=(const CIsoDistPolynomial&) = default;

    // The charge must not be 0. Counts the peaks from the first up to the first whose
    // relative intensity is not above the threshold.
    void CalcPeaks(double mz, int charge, double threshold);

    void GetMasses(std::vector<double>& masses) const;
    void GetIntens(std::vector<double>& intensities) const;
    int GetiMostIntens() const;
    double GetMassRange() const;

private:
    std::vector<double> m_Offsets;
    int m_nPeaks = 0;
    std::vector<double> m_Masses;
    std::vector<double> m_Intens;
    std::vector<std::vector<double>> m_Coefficients; // [power][peak]
    std::vector<double> m_MinMasses;
    double m_dCentreMass = 2000.0;
    double m_dScale = 0.0005;
};

} // namespace VEXA::QUOR

#pragma once
// A building block: the average repeating unit of a class of molecules as a formula with
// fractional counts, with an optional exact offset formula (end groups, charge
// carriers). For a monoisotopic mass it composes a whole-number formula: whole blocks,
// the remainder spread over the elements, the last remainder on hydrogen. The default
// block is the averagine unit of peptides.
//
// Status: 1 when all formulas were accepted, 501 otherwise.

#include "toolbox/peaks/PerioTab.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace VEXA::QUOR {

// One element of a block or offset.
class BldMassDta {
public:
    void Set_AverageMass(double v) { m_dAverageMass = v; }
    double Get_AverageMass() const { return m_dAverageMass; }
    void Set_NominalMass(double v) { m_dNominalMass = v; }
    double Get_NominalMass() const { return m_dNominalMass; }
    void Set_MostProbableMass(double v) { m_dMostProbableMass = v; }
    double Get_MostProbableMass() const { return m_dMostProbableMass; }
    void Set_Mass(double v) { m_dMass = v; }
    double Get_Mass() const { return m_dMass; }
    void Set_Abundance(double v) { m_dAbundance = v; }
    double Get_Abundance() const { return m_dAbundance; }
    void Set_MassFraction(double v) { m_dMassFraction = v; }
    double Get_MassFraction() const { return m_dMassFraction; }
    void Set_Number(double v) { m_dNumber = v; }
    double Get_Number() const { return m_dNumber; }
    void Add_Number(double v) { m_dNumber += v; }
    void Set_Symbol(const std::string& v) { m_Symbol = v; }
    std::string Get_Symbol() const { return m_Symbol; }
    void Set_Status(int v) { m_nStatus = v; }
    int Get_Status() const { return m_nStatus; }

private:
    double m_dAverageMass = 0.0;
    double m_dNominalMass = 0.0;
    double m_dMostProbableMass = 0.0;
    double m_dMass = 0.0;      // monoisotopic
    double m_dAbundance = 0.0; // count per block (or offset) as written
    double m_dMassFraction = 0.0;
    double m_dNumber = 0.0; // count in the composition last computed
    std::string m_Symbol;
    int m_nStatus = 0; // -1 until looked up, 0 after
};

// C first, then H, then byte-wise ascending; equal symbols compare false.
bool cmp_BldMassDta(const BldMassDta& a, const BldMassDta& b);
// Byte-wise ascending.
bool cmp_BldMassDtaInorganic(const BldMassDta& a, const BldMassDta& b);

class CBldBlock {
public:
    static constexpr const char* kAveragine = "C 4.9384 N 1.3577 O 1.4773 S 0.0417 H 7.7583";

    explicit CBldBlock(CPerioTab& table);
    CBldBlock(CPerioTab& table, const std::string& block, const std::string& offset);
    CBldBlock(const CBldBlock& other) = default;
    // Assigns the source's table contents to the table this block refers to.
    CBldBlock& operator=(const CBldBlock& other);

    int GetStatus() const { return m_nStatus; }
    CPerioTab& GetPerioTabPtr() { return m_PerioTab; }
    void SetLabel(const std::string& label) { m_Label = label; }

    double GetBlockMass() const { return m_dBlockMass; }
    double GetBlockAveMass() const { return m_dBlockAveMass; }
    double GetBlockNomMass() const { return m_dBlockNomMass; }
    double GetBlockMostProbMass() const { return m_dBlockMostProbMass; }
    double GetOffsetMass() const { return m_dOffsetMass; }
    double GetOffsetAveMass() const { return m_dOffsetAveMass; }

    // The status when it is not 1, 0 for a symbol not in the table, else 1 with the value.
    int GetMonoMassOf(const std::string& symbol, double* out);
    int GetAveMassOf(const std::string& symbol, double* out);
    int GetMostProbMassOf(const std::string& symbol, double* out);
    int GetNomMassOf(const std::string& symbol, double* out); // average nucleon number

    void GetBld1MassData(std::vector<BldMassDta>& out) const { out = m_Block; }

    // Whole-number counts for a monoisotopic mass; returns the composed block part's
    // monoisotopic mass (without the offset). Counts are not clamped at 0.
    double CalcComp(double mass);
    // Fractional counts: mass / block mass blocks; returns their monoisotopic mass.
    double CalcCompVar(double mass);
    void SetNumToAbund();
    bool IsOrganic(const std::vector<BldMassDta>& elements) const;

    std::string GetCompString(bool writeOnes);
    std::string GetCompStringTotal(bool writeOnes);
    std::string AveComposition(double mass);

    void PrintOut(std::ostream& os);

private:
    int parse(const std::string& formula, std::vector<BldMassDta>& elements);
    void calcBlockMass();
    void calcOffsetMass();
    std::string compText(std::vector<BldMassDta>& elements, bool writeOnes) const;
    int lookup(const std::string& symbol, CAtoms** atom);

    std::vector<BldMassDta> m_Block;
    std::vector<BldMassDta> m_Offset;
    CPerioTab& m_PerioTab;
    std::string m_BlockFormula;
    std::string m_OffsetFormula;
    int m_nStatus = 501;
    double m_dOffsetMass = 0.0;
    double m_dBlockMass = 0.0;
    double m_dOffsetAveMass = 0.0;
    double m_dBlockAveMass = 0.0;
    double m_dBlockNomMass = 0.0;
    double m_dBlockMostProbMass = 0.0;
    std::string m_Label;
};

} // namespace VEXA::QUOR

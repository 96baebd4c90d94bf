/*
 * Turns formula text into elements with masses, finds the element counts that make up a given
 * mass, and writes those counts out as a formula string. The constructors run parse, which looks
 * up each symbol in the referenced table and fills the mass totals that the calculations divide
 * by. CalcComp, CalcCompVar and SetNumToAbund leave their result in the Number of the stored
 * elements, and the string functions read it from there. One of those three therefore has to run
 * before GetCompString or GetCompStringTotal; until then Number holds the -1 set by parse.
 */
#include "toolbox/peaks/BldBlock.h"

#include "platform/crt/Format.h"
#include "toolbox/peaks/ParsingTools.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace VEXA::QUOR {

namespace {

constexpr int kBadBlock = 501;

// Sort key for formulas with carbon: all symbols other than C and H share rank 2, which leaves
// their order to the symbol comparison.
int HillRank(const std::string& symbol) {
    if (symbol == "C")
        return 0;
    if (symbol == "H")
        return 1;
    return 2;
}

// A real number as a whole count: the integer part (towards zero) of x + 0.5, so a
// negative correction of -2.7 counts as -2. Kept in a double: no int conversion that
// a huge mass could overflow.
double Count(double x) {
    return std::trunc(x + 0.5);
}

// The text of a whole count.
std::string WholeText(double n) {
    const double r = std::round(n);
    // The range is tested before the cast because converting a double outside int32_t is
    // undefined. A count of 3000000000 goes to the %.0f line instead.
    if (r >= -2147483648.0 && r <= 2147483647.0)
        return platform::crt::Format("%d ", static_cast<int32_t>(r));
    return platform::crt::Format("%.0f ", r);
}

} // namespace

bool cmp_BldMassDta(const BldMassDta& a, const BldMassDta& b) {
    const std::string sa = a.Get_Symbol();
    const std::string sb = b.Get_Symbol();
    const int ra = HillRank(sa);
    const int rb = HillRank(sb);
    if (ra != rb)
        return ra < rb;
    return sa < sb;
}

bool cmp_BldMassDtaInorganic(const BldMassDta& a, const BldMassDta& b) {
    return a.Get_Symbol() < b.Get_Symbol();
}

CBldBlock::CBldBlock(CPerioTab& table) : m_PerioTab(table), m_BlockFormula(kAveragine) {
    m_nStatus = parse(m_BlockFormula, m_Block);
}

CBldBlock::CBldBlock(CPerioTab& table, const std::string& block, const std::string& offset)
    : m_PerioTab(table), m_BlockFormula(block), m_OffsetFormula(offset) {
    const int blockStatus = parse(m_BlockFormula, m_Block);
    // An empty offset counts as accepted and its mass stays 0. The offset is parsed even if the
    // block failed, and one failure is enough for 501.
    const int offsetStatus = m_OffsetFormula.empty() ? 1 : parse(m_OffsetFormula, m_Offset);
    m_nStatus = blockStatus == 1 && offsetStatus == 1 ? 1 : kBadBlock;
}

CBldBlock& CBldBlock::operator=(const CBldBlock& other) {
    if (this == &other)
        return *this;
    m_Block = other.m_Block;
    m_Offset = other.m_Offset;
    // The member is a reference and cannot be bound to another table, so this overwrites the table
    // object itself. Whatever else refers to that table sees the new contents.
    m_PerioTab = other.m_PerioTab;
    m_BlockFormula = other.m_BlockFormula;
    m_OffsetFormula = other.m_OffsetFormula;
    m_nStatus = other.m_nStatus;
    m_dOffsetMass = other.m_dOffsetMass;
    m_dBlockMass = other.m_dBlockMass;
    m_dOffsetAveMass = other.m_dOffsetAveMass;
    m_dBlockAveMass = other.m_dBlockAveMass;
    m_dBlockNomMass = other.m_dBlockNomMass;
    m_dBlockMostProbMass = other.m_dBlockMostProbMass;
    m_Label = other.m_Label;
    return *this;
}

int CBldBlock::parse(const std::string& formula, std::vector<BldMassDta>& elements) {
    const CParsingTools tools;
    std::string expanded;
    std::vector<std::string> symbols;
    std::vector<double> counts;
    if (!tools.ParseBrackets(formula, expanded) || expanded.empty() ||
        !tools.ParseSimpleFormula(expanded, symbols, counts))
        return kBadBlock;

    // The list is untouched up to here, so text that does not parse leaves the previous elements
    // in place.
    elements.clear();
    for (size_t i = 0; i < symbols.size() && i < counts.size(); ++i) {
        BldMassDta e;
        e.Set_Symbol(symbols[i]);
        e.Set_Abundance(counts[i]);
        // From here to Set_Number, -1 marks values not filled in yet. If a symbol is not in the
        // table, the lookup loop returns at once, so that element and those after it keep these
        // marks and the totals are not recalculated.
        e.Set_Status(-1);
        e.Set_Mass(-1.0);
        e.Set_AverageMass(-1.0);
        e.Set_Number(-1.0);
        elements.push_back(e);
    }
    for (BldMassDta& e : elements) {
        CAtoms* atom = nullptr;
        if (m_PerioTab.GetAtom(e.Get_Symbol(), &atom) != 1)
            return kBadBlock;
        e.Set_Mass(atom->GetMonoMass());
        e.Set_AverageMass(atom->GetAveMass());
        e.Set_MostProbableMass(atom->GetMostProbMass());
        // Adding 0.5 before truncating rounds a positive mass to the nearest whole number: 31.97
        // becomes 32.
        e.Set_NominalMass(std::trunc(atom->GetMostProbMass() + 0.5));
        e.Set_Status(0);
    }
    // Both totals are redone whichever list was parsed. Each sums only its own list, so the order
    // of the two calls does not matter.
    calcOffsetMass();
    calcBlockMass();
    return 1;
}

void CBldBlock::calcBlockMass() {
    m_dBlockMass = m_dBlockAveMass = m_dBlockNomMass = m_dBlockMostProbMass = 0.0;
    for (const BldMassDta& e : m_Block) {
        m_dBlockMass += e.Get_Abundance() * e.Get_Mass();
        m_dBlockAveMass += e.Get_Abundance() * e.Get_AverageMass();
        m_dBlockNomMass += e.Get_Abundance() * e.Get_NominalMass();
        m_dBlockMostProbMass += e.Get_Abundance() * e.Get_MostProbableMass();
    }
    // Needs a second loop, because each fraction divides by the average mass of the complete
    // block.
    for (BldMassDta& e : m_Block)
        e.Set_MassFraction(e.Get_AverageMass() * e.Get_Abundance() / m_dBlockAveMass);
}

void CBldBlock::calcOffsetMass() {
    m_dOffsetMass = m_dOffsetAveMass = 0.0;
    for (const BldMassDta& e : m_Offset) {
        m_dOffsetMass += e.Get_Abundance() * e.Get_Mass();
        m_dOffsetAveMass += e.Get_Abundance() * e.Get_AverageMass();
    }
}

int CBldBlock::lookup(const std::string& symbol, CAtoms** atom) {
    // A block that was not accepted answers with its status before the table is asked. The callers
    // use the atom only on code 1, as it may still be null otherwise.
    if (m_nStatus != 1)
        return m_nStatus;
    return m_PerioTab.GetAtom(symbol, atom) == 1 ? 1 : 0;
}

int CBldBlock::GetMonoMassOf(const std::string& symbol, double* out) {
    CAtoms* atom = nullptr;
    const int code = lookup(symbol, &atom);
    if (code == 1 && out)
        *out = atom->GetMonoMass();
    return code;
}

int CBldBlock::GetAveMassOf(const std::string& symbol, double* out) {
    CAtoms* atom = nullptr;
    const int code = lookup(symbol, &atom);
    if (code == 1 && out)
        *out = atom->GetAveMass();
    return code;
}

int CBldBlock::GetMostProbMassOf(const std::string& symbol, double* out) {
    CAtoms* atom = nullptr;
    const int code = lookup(symbol, &atom);
    if (code == 1 && out)
        *out = atom->GetMostProbMass();
    return code;
}

int CBldBlock::GetNomMassOf(const std::string& symbol, double* out) {
    CAtoms* atom = nullptr;
    const int code = lookup(symbol, &atom);
    // Reads the atom's GetIntMass, which is a different source from the rounded most probable mass
    // that parse stores as the nominal mass.
    if (code == 1 && out)
        *out = atom->GetIntMass();
    return code;
}

double CBldBlock::CalcComp(double mass) {
    const double rest = mass - m_dOffsetMass;
    // Only complete blocks count here. With a block mass of 111.05 and a rest of 1000 the quotient
    // 9.005 gives 9 blocks, so C 4.9384 becomes 44.4456 and is stored as 44, and H 7.7583 becomes
    // 69.82 and is stored as 70.
    const double blocks = std::trunc(rest / m_dBlockMass);

    double s1 = 0.0;
    for (BldMassDta& e : m_Block) {
        e.Set_Number(Count(e.Get_Abundance() * blocks));
        s1 += e.Get_Number() * e.Get_Mass();
    }
    // What the rounded counts leave over. It is negative when rounding up added more mass than the
    // cut-off part of a block, and the later passes then lower counts.
    double r = rest - s1;
    double s2 = 0.0;
    for (BldMassDta& e : m_Block) {
        // Hydrogen waits for the last pass, where its low mass lets it fill the remaining gap most
        // finely. In a block without H that pass changes nothing and the gap stays.
        if (e.Get_Symbol() != "H")
            e.Add_Number(Count(e.Get_Abundance() * r / m_dBlockMass));
        s2 += e.Get_Number() * e.Get_Mass();
    }
    r = rest - s2;
    double s3 = 0.0;
    for (BldMassDta& e : m_Block) {
        if (e.Get_Symbol() == "H")
            e.Add_Number(Count(r / e.Get_Mass()));
        s3 += e.Get_Number() * e.Get_Mass();
    }
    for (BldMassDta& e : m_Offset)
        e.Set_Number(e.Get_Abundance());
    return s3;
}

double CBldBlock::CalcCompVar(double mass) {
    const double f = mass / m_dBlockMass;
    double sum = 0.0;
    for (BldMassDta& e : m_Block) {
        // The counts are not rounded, so their mass equals the requested mass up to floating-point
        // error. The offset mass is not subtracted first, unlike in CalcComp.
        e.Set_Number(e.Get_Abundance() * f);
        sum += e.Get_Number() * e.Get_Mass();
    }
    for (BldMassDta& e : m_Offset)
        e.Set_Number(e.Get_Abundance());
    return sum;
}

void CBldBlock::SetNumToAbund() {
    for (BldMassDta& e : m_Block)
        e.Set_Number(e.Get_Abundance());
    for (BldMassDta& e : m_Offset)
        e.Set_Number(e.Get_Abundance());
}

bool CBldBlock::IsOrganic(const std::vector<BldMassDta>& elements) const {
    for (const BldMassDta& e : elements)
        if (e.Get_Number() > 0.0 && e.Get_Symbol() == "C")
            return true;
    return false;
}

std::string CBldBlock::compText(std::vector<BldMassDta>& elements, bool writeOnes) const {
    // Sorts the caller's list in place, so GetCompString also changes the order of m_Block that
    // PrintOut and GetBld1MassData show afterwards. The order depends on the current counts: C
    // leads only while its Number is above 0.
    std::stable_sort(elements.begin(), elements.end(),
                     IsOrganic(elements) ? cmp_BldMassDta : cmp_BldMassDtaInorganic);
    std::string text;
    for (const BldMassDta& e : elements) {
        const double n = e.Get_Number();
        text += e.Get_Symbol();
        // A fraction below 0.0001 counts as whole: 2.00005 is written as "2 ", while 2.5 is
        // written as "2.500000 ". Without writeOnes a count of one leaves only the symbol, with no
        // space after it.
        if (std::fabs(n - std::trunc(n)) >= 0.0001)
            text += platform::crt::Format("%f ", n);
        else if (writeOnes || std::fabs(n - 1.0) > 0.0001)
            text += WholeText(n);
    }
    return text;
}

std::string CBldBlock::GetCompString(bool writeOnes) {
    return compText(m_Block, writeOnes);
}

std::string CBldBlock::GetCompStringTotal(bool writeOnes) {
    // Works on a copy, so neither the counts nor the order of m_Block change.
    std::vector<BldMassDta> merged = m_Block;
    for (const BldMassDta& off : m_Offset) {
        bool found = false;
        for (BldMassDta& e : merged) {
            if (e.Get_Symbol() == off.Get_Symbol()) {
                e.Add_Number(off.Get_Number());
                found = true;
            }
        }
        // An added offset element takes part in later searches, so a symbol repeated in the offset
        // is summed into one entry.
        if (!found)
            merged.push_back(off);
    }
    return compText(merged, writeOnes);
}

std::string CBldBlock::AveComposition(double mass) {
    CalcComp(mass);
    return GetCompStringTotal(true);
}

void CBldBlock::PrintOut(std::ostream& os) {
    using platform::crt::StreamDouble;
    const int precision = static_cast<int>(os.precision());
    for (const BldMassDta& e : m_Block) {
        os << "Sym " << e.Get_Symbol() << " Mass: " << StreamDouble(e.Get_Mass(), precision)
           << " AveMass: " << StreamDouble(e.Get_AverageMass(), precision)
           << " Abund: " << StreamDouble(e.Get_Abundance(), precision) << '\n';
    }
}

} // namespace VEXA::QUOR

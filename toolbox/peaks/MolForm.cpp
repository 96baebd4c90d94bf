/*
 * Turns formula text into items that pair a count with a pointer to an atom of the periodic table,
 * then sorts, prints and sums those items. SetFormula must succeed first, since the printing, the
 * sums and the wrap masses all walk the item list that parse builds. Atoms belong to the table,
 * which has to outlive the formula using it.
 */
#include "toolbox/peaks/MolForm.h"

#include "platform/crt/Format.h"
#include "toolbox/peaks/ParsingTools.h"

#include <algorithm>
#include <cmath>

namespace VEXA::QUOR {

namespace {

// Carbon and hydrogen get ranks of their own; equal rank 2 leaves the rest to the symbol
// comparison, so O, H, N, C sorts to C, H, N, O.
int HillRank(const std::string& symbol) {
    if (symbol == "C")
        return 0;
    if (symbol == "H")
        return 1;
    return 2;
}

} // namespace

bool CMolFormItem::cmp_symbol(const CMolFormItem& a, const CMolFormItem& b) {
    if (!a.m_pAtom || !b.m_pAtom)
        return false;
    const std::string sa = a.m_pAtom->GetSym();
    const std::string sb = b.m_pAtom->GetSym();
    const int ra = HillRank(sa);
    const int rb = HillRank(sb);
    if (ra != rb)
        return ra < rb;
    return sa < sb;
}

bool CMolFormItem::cmp_symbolInorganic(const CMolFormItem& a, const CMolFormItem& b) {
    if (!a.m_pAtom || !b.m_pAtom)
        return false;
    return a.m_pAtom->GetSym() < b.m_pAtom->GetSym();
}

CMolForm& CMolForm::operator=(const CMolForm& other) {
    if (this == &other)
        return *this;
    m_PerioTab = other.m_PerioTab;
    m_Items = other.m_Items;
    m_Formula = other.m_Formula;
    // The items must point into the table this formula refers to: the source's table
    // may be gone long before this formula.
    for (CMolFormItem& item : m_Items) {
        // Looking the symbol up again swaps the source's pointer for the atom of the same element
        // in this table; the count stays as copied.
        CAtoms* own = nullptr;
        if (item.Get_Atom() && m_PerioTab.GetAtom(item.Get_Atom()->GetSym(), &own) == 1)
            item.Set_Atom(own);
    }
    return *this;
}

CQUORError::ERRORCODES CMolForm::SetFormula(const std::string& text) {
    m_Formula = text;
    return parse();
}

CQUORError::ERRORCODES CMolForm::parse() {
    m_Items.clear();
    const CParsingTools tools;
    std::string expanded;
    if (!tools.ParseBrackets(m_Formula, expanded))
        return 601;
    std::vector<std::string> symbols;
    std::vector<double> counts;
    if (!tools.ParseSimpleFormula(expanded, symbols, counts))
        return 601;

    for (size_t i = 0; i < counts.size() && i < symbols.size(); ++i) {
        CMolFormItem item(counts[i]);
        // The table writes the atom pointer straight into the item. On failure its code is passed
        // on, and items stored before the unknown symbol remain in the list.
        const int code = m_PerioTab.GetAtom(symbols[i], item.Get_AtomRef());
        if (code != 1)
            return code;
        m_Items.push_back(item);
    }
    if (m_Items.empty())
        return 601;
    std::stable_sort(m_Items.begin(), m_Items.end(), CMolFormItem::cmp_symbol);
    return 1;
}

void CMolForm::GetHillSortedFormula(std::string& out) {
    // Carbon with a count of 0 does not make the formula organic. Without carbon, hydrogen loses
    // its precedence: H and Br come out as Br, H. The sort reorders the stored items themselves.
    bool organic = false;
    for (const CMolFormItem& item : m_Items)
        if (item.Get_NumberOfAtoms() > 0.0 && item.Get_AtomConst() &&
            item.Get_AtomConst()->GetSym() == "C")
            organic = true;
    std::stable_sort(m_Items.begin(), m_Items.end(),
                     organic ? CMolFormItem::cmp_symbol : CMolFormItem::cmp_symbolInorganic);

    using platform::crt::Format;
    for (const CMolFormItem& item : m_Items) {
        const double n = item.Get_NumberOfAtoms();
        // The negated test also skips a NaN count.
        if (!(n > 0.0) || !item.Get_AtomConst())
            continue;
        out += item.Get_AtomConst()->GetSym();
        out += ' ';
        const double whole = std::floor(n);
        // Counts less than 1e-7 above a whole number print as integers, so 2.0 gives "2" and 2.5
        // gives "2.500000". Whole values beyond the int32_t range take the floating-point format,
        // because the cast could not hold them.
        if (std::fabs(n - whole) < 1e-7)
            out += whole <= 2147483647.0 ? Format("%d", static_cast<int32_t>(whole))
                                         : Format("%.0f", whole);
        else
            out += Format("%f", n);
        out += ' ';
    }
}

// Needs an atom in every item, which parse ensures by storing an item only after its lookup
// returned 1. An empty formula weighs 0.
double CMolForm::CalcAveMolecularWeight() const {
    double sum = 0.0;
    for (const CMolFormItem& item : m_Items)
        sum += item.Get_NumberOfAtoms() * item.Get_AtomConst()->GetAveMass();
    return sum;
}

double CMolForm::CalcIntMolecularWeight() const {
    double sum = 0.0;
    for (const CMolFormItem& item : m_Items)
        sum += item.Get_NumberOfAtoms() * item.Get_AtomConst()->GetIntMass();
    return sum;
}

// Variances of independent atoms add, so the count enters linearly: two atoms contribute twice the
// variance, not four times.
double CMolForm::CalcVarianceAve() const {
    double sum = 0.0;
    for (const CMolFormItem& item : m_Items)
        sum += item.Get_NumberOfAtoms() * item.Get_AtomConst()->GetVarianceAve();
    return sum;
}

double CMolForm::CalcVarianceInt() const {
    double sum = 0.0;
    for (const CMolFormItem& item : m_Items)
        sum += item.Get_NumberOfAtoms() * item.Get_AtomConst()->GetVarianceInt();
    return sum;
}

// Counts play no part; every item's atom gets the same divisor and period.
void CMolForm::CalcWrapMasses(int divisor, int period) {
    for (CMolFormItem& item : m_Items)
        item.Get_Atom()->CalcWrapMasses(divisor, period);
}

} // namespace VEXA::QUOR

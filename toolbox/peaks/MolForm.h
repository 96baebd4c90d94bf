#pragma once
// A molecular formula bound to a periodic table: one item per distinct element with its
// (possibly fractional) count, kept in Hill order (C, H, then the other symbols), written
// back as text and summed into molecular weights and variances.
//
// SetFormula codes: 1 OK; 601 empty text, unbalanced or unexpandable brackets, or nothing
// to parse; 600 a symbol that is not in the table; 602 the table has no implementation.

#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/PerioTab.h"

#include <string>
#include <vector>

namespace VEXA::QUOR {

class CMolFormItem {
public:
    CMolFormItem() {}
    explicit CMolFormItem(CAtoms* atom) : m_pAtom(atom) {}
    explicit CMolFormItem(double numberOfAtoms) : m_dNumberOfAtoms(numberOfAtoms) {}
    CMolFormItem(CAtoms* atom, double numberOfAtoms)
        : m_dNumberOfAtoms(numberOfAtoms), m_pAtom(atom) {}

    void Set_Atom(CAtoms* atom) { m_pAtom = atom; }
    CAtoms* Get_Atom() { return m_pAtom; }
    const CAtoms* Get_AtomConst() const { return m_pAtom; }
    CAtoms** Get_AtomRef() { return &m_pAtom; }
    void Set_NumberOfAtoms(double n) { m_dNumberOfAtoms = n; }
    double Get_NumberOfAtoms() const { return m_dNumberOfAtoms; }

    // Strict weak orderings; false when either atom is missing or the symbols are equal.
    // Hill order: C first, then H, then byte-wise ascending.
    static bool cmp_symbol(const CMolFormItem& a, const CMolFormItem& b);
    static bool cmp_symbolInorganic(const CMolFormItem& a, const CMolFormItem& b);

private:
    double m_dNumberOfAtoms = 0.0;
    CAtoms* m_pAtom = nullptr; // not owned: an element of the formula's table
};

class CMolForm {
public:
    explicit CMolForm(CPerioTab& table) : m_PerioTab(table) {}
    CMolForm(const CMolForm& other) = default;
    // Copies the source's table contents into this formula's table, then the items, which
    // are bound to the elements of this formula's own table.
    CMolForm& operator=(const CMolForm& other);

    CQUORError::ERRORCODES SetFormula(const std::string& text);
    // Appends "Sym count " per element with a count above 0 (out is not cleared); sorts
    // the items in Hill order when the formula holds carbon, else alphabetically.
    void GetHillSortedFormula(std::string& out);

    double CalcAveMolecularWeight() const;
    double CalcIntMolecularWeight() const;
    double CalcVarianceAve() const;
    double CalcVarianceInt() const;
    // Writes wrap masses into the shared table's elements (one distribution per table at
    // a time).
    void CalcWrapMasses(int divisor, int period);

    std::vector<CMolFormItem> GetMolFormItems() const { return m_Items; }
    const std::vector<CMolFormItem>& GetMolFormItemsRef() const { return m_Items; }

private:
    CQUORError::ERRORCODES parse();

    CPerioTab& m_PerioTab;
    std::vector<CMolFormItem> m_Items;
    std::string m_Formula;
};

} // namespace VEXA::QUOR

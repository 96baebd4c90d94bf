/*
 * Checks the way from formula text to a sorted list of elements with counts, and the Hill text,
 * weights and variances taken from it. The parsing helpers are tested on plain strings, CMolForm
 * together with a periodic table. SetFormula returns 1 on success, 600 for a symbol its table does
 * not hold and 601 for text or counts it refuses. Items point to atoms owned by a table, so the
 * table has to outlive them; a shared one serves the tests that only read it.
 */
#include "toolbox/peaks/MolForm.h"
#include "toolbox/peaks/ParsingTools.h"

#include <gtest/gtest.h>

using namespace VEXA::QUOR;

namespace {

// Filled once, on the first call, and then shared, so atom pointers taken from it stay valid
// between tests. Tests that write into a table need their own, or their changes would reach later
// tests.
CPerioTab& Table() {
    static CPerioTab table = [] {
        CPerioTab t;
        t.InitPerioTab();
        return t;
    }();
    return table;
}

// The output starts empty because GetHillSortedFormula appends to it. The return code is handed
// out only if the caller asks for it.
std::string Hill(const std::string& formula, int* code = nullptr) {
    CMolForm mf(Table());
    const int rc = mf.SetFormula(formula);
    if (code)
        *code = rc;
    std::string out;
    mf.GetHillSortedFormula(out);
    return out;
}

// Taking the average mass from the table ties the expected sums to its data instead of to
// literals.
double Ave(const std::string& symbol) {
    CAtoms* a = nullptr;
    Table().GetAtom(symbol, &a);
    return a->GetAveMass();
}

} // namespace

TEST(ParsingTools, InsertBlanksNormalises) {
    const CParsingTools tools;
    // A capital letter starts a new symbol, and a symbol without a number gets the count 1. Text
    // that is already separated comes out unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"CH4", "C 1 H 4"},
        {"NaCl", "Na 1 Cl 1"},
        {"C2H5OH", "C 2 H 5 O 1 H 1"},
        {"C4.9384N1.3577", "C 4.9384 N 1.3577"},
        {"C 4.9384 N 1.3577", "C 4.9384 N 1.3577"},
        {"  ", ""},
    };
    for (const auto& [in, expected] : cases) {
        // Old content must be replaced, not extended.
        std::string out = "stale";
        tools.InsertBlanks(in, out);
        EXPECT_EQ(out, expected) << in;
    }
    std::string out;
    // Only spaces are removed; the tab stays in the text.
    tools.DeleteBlanks(" C\tH 4 ", out);
    EXPECT_EQ(out, "C\tH4");
}

TEST(ParsingTools, ParseSimpleFormulaSumsInOrderOfAppearance) {
    const CParsingTools tools;
    std::vector<std::string> symbols;
    std::vector<double> counts;
    ASSERT_TRUE(tools.ParseSimpleFormula("C2H5OH", symbols, counts));
    EXPECT_EQ(symbols, (std::vector<std::string>{"C", "H", "O"}));
    EXPECT_EQ(counts, (std::vector<double>{2, 6, 1}));
    // Blank text counts as a success with empty lists here, whereas SetFormula refuses it with
    // 601.
    ASSERT_TRUE(tools.ParseSimpleFormula("   ", symbols, counts));
    EXPECT_TRUE(symbols.empty());
}

TEST(ParsingTools, ParseBracketsExpandsGroups) {
    const CParsingTools tools;
    // Inner groups are multiplied before outer ones: (CH3)2 becomes C2H6, and three times C2H6N
    // gives C6H18N3. A group factor of 2.5 acts as 2, a resulting count of 1 is not written, and
    // equal elements from different groups are not merged.
    const std::pair<const char*, const char*> cases[] = {
        {"CH3(CH2)2CH3", "CH3C2H4CH3"},
        {"((CH3)2N)3", "C6H18N3"},
        {"(CH3)2(OH)3", "C2H6O3H3"},
        {"Ca(OH)2", "CaO2H2"},
        {"(CH2)1", "CH2"},
        {"(CH2)", "CH2"},
        {"(CH2)2.5", "C2H4"},
        {"C 6 H 12", "C6H12"},
        {"(C1.23456789)2", "C2.46914"}, // six significant digits
    };
    for (const auto& [in, expected] : cases) {
        std::string out;
        EXPECT_TRUE(tools.ParseBrackets(in, out)) << in;
        EXPECT_EQ(out, expected) << in;
    }
    std::string out;
    EXPECT_FALSE(tools.ParseBrackets("", out));
    EXPECT_FALSE(tools.ParseBrackets(")CH2(", out));
    EXPECT_FALSE(tools.ParseBrackets("(CH2", out));
}

TEST(ParsingTools, DiagnosticRenderings) {
    const CParsingTools tools;
    // Each token kind is drawn as one character, and the closing 0 adds none.
    EXPECT_EQ(tools.out({CParsingTools::Other, CParsingTools::ParenthesisOpen,
                         CParsingTools::ParenthesisClose, CParsingTools::Number, 0}),
              "x()n");
    // Values above zero are drawn as 1, zero and negative ones as 0.
    EXPECT_EQ(tools.out2({0, 3, -1, 1}), "0101");
}

TEST(MolForm, HillOrderedText) {
    // With carbon present the order is C, H, then the rest alphabetically. Each item is written as
    // symbol, blank, count, blank, hence the blank at the end. Whole counts have no decimals and
    // fractional ones have six.
    const std::pair<const char*, const char*> cases[] = {
        {"CH3CH3", "C 2 H 6 "},
        {"C2H5OH", "C 2 H 6 O 1 "},
        {"C6H12O6", "C 6 H 12 O 6 "},
        {"CH4", "C 1 H 4 "},
        {"Ca(OH)2", "Ca 1 H 2 O 2 "}, // no carbon: alphabetical
        {"NaCl", "Cl 1 Na 1 "},
        {"((CH3)2N)3", "C 6 H 18 N 3 "},
        {"CH3(CH2)2CH3", "C 4 H 10 "},
        {"(CH2)1", "C 1 H 2 "},
        {"(CH2)2.5", "C 2 H 4 "},
        {"H2OS0", "H 2 O 1 "},   // a count of 0 is an item but not written
        {"S0C0H2O", "H 2 O 1 "}, // carbon with 0 atoms does not make it organic
        {"C 4.9384 N 1.3577 O 1.4773 S 0.0417 H 7.7583",
         "C 4.938400 H 7.758300 N 1.357700 O 1.477300 S 0.041700 "},
    };
    for (const auto& [formula, expected] : cases) {
        int code = 0;
        EXPECT_EQ(Hill(formula, &code), expected) << formula;
        EXPECT_EQ(code, 1) << formula;
    }
}

TEST(MolForm, ItemsAreSortedAndSummed) {
    CMolForm mf(Table());
    // Hydrogen appears twice, as 1 and 5, and becomes one item with 6. Sulfur with 0 atoms keeps
    // its place in the list.
    ASSERT_EQ(mf.SetFormula("OS0HC2H5"), 1);
    const auto& items = mf.GetMolFormItemsRef();
    ASSERT_EQ(items.size(), 4u);
    const char* order[] = {"C", "H", "O", "S"};
    const double counts[] = {2, 6, 1, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].Get_AtomConst()->GetSym(), order[i]);
        EXPECT_EQ(items[i].Get_NumberOfAtoms(), counts[i]);
    }
    std::string out;
    mf.GetHillSortedFormula(out);
    mf.GetHillSortedFormula(out); // appends
    EXPECT_EQ(out, "C 2 H 6 O 1 C 2 H 6 O 1 ");
}

TEST(MolForm, WeightsAndVariancesSumTheElements) {
    CMolForm mf(Table());
    ASSERT_EQ(mf.SetFormula("C2H5OH"), 1);
    EXPECT_DOUBLE_EQ(mf.CalcAveMolecularWeight(), 2 * Ave("C") + 6 * Ave("H") + Ave("O"));
    EXPECT_NEAR(mf.CalcAveMolecularWeight(), 46.0684, 1e-3);
    // The isotopes of different atoms vary independently, so the variance of a molecule is the sum
    // of the atoms' variances, each weighted by its count.
    double intMass = 0, var = 0, varInt = 0;
    for (const CMolFormItem& item : mf.GetMolFormItems()) {
        intMass += item.Get_NumberOfAtoms() * item.Get_AtomConst()->GetIntMass();
        var += item.Get_NumberOfAtoms() * item.Get_AtomConst()->GetVarianceAve();
        varInt += item.Get_NumberOfAtoms() * item.Get_AtomConst()->GetVarianceInt();
    }
    EXPECT_DOUBLE_EQ(mf.CalcIntMolecularWeight(), intMass);
    EXPECT_DOUBLE_EQ(mf.CalcVarianceAve(), var);
    EXPECT_DOUBLE_EQ(mf.CalcVarianceInt(), varInt);
    EXPECT_GT(var, 0.0);
}

TEST(MolForm, WrapMassesGoIntoTheTable) {
    // CalcWrapMasses writes into the atoms of the table, so this test must not use the shared one.
    CPerioTab table;
    table.InitPerioTab();
    CMolForm mf(table);
    ASSERT_EQ(mf.SetFormula("CH4"), 1);
    mf.CalcWrapMasses(-1, 100);
    CAtoms* c = nullptr;
    table.GetAtom("C", &c);
    EXPECT_DOUBLE_EQ(c->WrapMasses(0), c->GetAveMass() - 12.0);
    // The difference for 12C is about +0.0107 and stays as it is. For 13C it is about -0.9926, and
    // 100 is added to give about 99.0074.
    EXPECT_DOUBLE_EQ(c->WrapMasses(1), 100.0 + c->GetAveMass() - 13.0033548378);
}

TEST(MolForm, Errors) {
    const std::pair<const char*, int> cases[] = {
        {"", 601},    {"   ", 601}, {")CH2(", 601}, {"(CH2", 601}, {"CH2)", 601},
        {"Xx2", 600}, {"ch4", 600}, {"C1e5", 600}, // the exponent letter is a symbol of its own
    };
    for (const auto& [formula, code] : cases) {
        CMolForm mf(Table());
        EXPECT_EQ(mf.SetFormula(formula), code) << formula;
    }
    CMolForm mf(Table());
    EXPECT_EQ(mf.SetFormula("CH4Xx2O"), 600);
    // C and H were stored before Xx failed, and O was never reached. A failed call can thus leave
    // a partial formula behind, so callers must look at the return code.
    EXPECT_EQ(mf.GetMolFormItemsRef().size(), 2u); // kept up to the failing symbol

    // Without InitPerioTab the table knows no element, so even carbon is reported as unknown.
    CPerioTab empty;
    CMolForm unfilled(empty);
    EXPECT_EQ(unfilled.SetFormula("CH4"), 600);
}

TEST(MolForm, RefusesTextThatWouldOverflow) {
    // Only the outermost group has a factor, so the deepest nesting allowed still gives simply
    // C2H4. One more pair of brackets is refused.
    const std::string deep = std::string(CParsingTools::kMaxBracketDepth, '(') + "CH2" +
                             std::string(CParsingTools::kMaxBracketDepth, ')') + "2";
    const std::string tooDeep = "(" + deep + ")";
    const std::string longSymbol = "C" + std::string(CParsingTools::kMaxSymbolLength, 'a') + "2";
    // This is 10 to the power of 400, beyond the largest double of about 1.8e308.
    const std::string hugeCount = "C1" + std::string(400, '0');
    // A group factor has to fit a 32-bit int, so 2147483647 passes that limit and 2147483648 does
    // not. 999999 still has only six digits and is therefore written without an exponent.
    const std::pair<std::string, int> cases[] = {
        {deep, 1},
        {tooDeep, 601},
        {std::string(100000, '(') + std::string(100000, ')'), 601},
        {"C" + std::string(CParsingTools::kMaxSymbolLength - 1, 'a') + "2", 600}, // 79: a symbol
        {longSymbol, 601},
        {"(" + longSymbol + ")2", 601},
        {"(H)999999", 1},
        {"(H)2147483647", 600}, // written as 2.14748e+009: "e" is no element
        {"(H)2147483648", 601},
        {"(CH2)99999999999999999999", 601},
        {hugeCount, 601},
        {"C\tH4", 601}, // a count token that is not a number
    };
    for (const auto& [formula, code] : cases) {
        CMolForm mf(Table());
        // The message is cut to 60 characters, since one of the cases is 200000 characters long.
        EXPECT_EQ(mf.SetFormula(formula), code) << formula.substr(0, 60);
    }
    CMolForm mf(Table());
    ASSERT_EQ(mf.SetFormula(deep), 1);
    std::string out;
    mf.GetHillSortedFormula(out);
    EXPECT_EQ(out, "C 2 H 4 ");
}

TEST(MolForm, LargeWholeCountsPrintInFull) {
    CMolForm mf(Table());
    // The count is above the 32-bit int range and stands outside brackets, so neither the limit
    // nor the six-digit rounding of group factors applies.
    ASSERT_EQ(mf.SetFormula("C3000000000"), 1);
    std::string out;
    mf.GetHillSortedFormula(out);
    EXPECT_EQ(out, "C 3000000000 ");
}

TEST(MolForm, AssignmentBindsItemsToItsOwnTable) {
    CPerioTab mine;
    mine.InitPerioTab();
    // Assignment looks the atoms up in the target's own table instead of copying the pointers. The
    // inner block destroys the source and its table, so the target could not be used afterwards if
    // it still pointed there.
    CMolForm target(mine);
    {
        CPerioTab theirs;
        theirs.InitPerioTab();
        CMolForm source(theirs);
        ASSERT_EQ(source.SetFormula("CH4"), 1);
        target = source;
        CMolForm copy(source); // a copy shares the source's table
        EXPECT_EQ(copy.GetMolFormItemsRef()[0].Get_AtomConst(),
                  source.GetMolFormItemsRef()[0].Get_AtomConst());
    }
    CAtoms* c = nullptr;
    mine.GetAtom("C", &c);
    EXPECT_EQ(target.GetMolFormItemsRef()[0].Get_AtomConst(), c);
    EXPECT_DOUBLE_EQ(target.CalcAveMolecularWeight(), Ave("C") + 4 * Ave("H"));
}

TEST(MolFormItem, ComparatorsIgnoreMissingAtoms) {
    CAtoms c("C"), h("H"), b("B");
    // An item built from a count alone has no atom. The comparators return false for it on either
    // side instead of reading a symbol, and also false for an item against itself, as std::sort
    // requires of an ordering.
    const CMolFormItem ic(&c, 1), ih(&h, 1), ib(&b, 1), none(2.0);
    EXPECT_TRUE(CMolFormItem::cmp_symbol(ic, ih));
    EXPECT_TRUE(CMolFormItem::cmp_symbol(ih, ib));
    EXPECT_FALSE(CMolFormItem::cmp_symbol(ic, ic));
    EXPECT_TRUE(CMolFormItem::cmp_symbolInorganic(ib, ic));
    EXPECT_FALSE(CMolFormItem::cmp_symbol(none, ic));
    EXPECT_FALSE(CMolFormItem::cmp_symbolInorganic(ic, none));
    EXPECT_EQ(none.Get_NumberOfAtoms(), 2.0);
}

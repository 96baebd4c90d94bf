/*
 * Checks how a building block given as a formula, averagine by default, is scaled to a target mass
 * and read back as element counts and text. The fixture fills a periodic table before each test,
 * and a CBldBlock built on it reports status 1, or 501 when the table is unfilled or the formula
 * or offset cannot be used. CalcComp and CalcCompVar set the element numbers, and the string
 * getters and GetBld1MassData read what the last such call left, so the order of calls matters.
 */
#include "toolbox/peaks/BldBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace VEXA::QUOR;

namespace {

class Averagine : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on an unfilled table.
    void SetUp() override { ASSERT_EQ(table.InitPerioTab(), 1); }

    // The returned pointer is used directly, so the symbol must be one the table holds.
    double Mono(const std::string& symbol) {
        CAtoms* a = nullptr;
        table.GetAtom(symbol, &a);
        return a->GetMonoMass();
    }

    // Callers index the result with operator[], so an element the block lacks reads as 0 instead
    // of failing.
    static std::map<std::string, double> Numbers(const CBldBlock& block) {
        std::vector<BldMassDta> elements;
        block.GetBld1MassData(elements);
        std::map<std::string, double> n;
        for (const BldMassDta& e : elements)
            n[e.Get_Symbol()] = e.Get_Number();
        return n;
    }

    CPerioTab table;
};

} // namespace

TEST_F(Averagine, BlockMasses) {
    CBldBlock block(table);
    ASSERT_EQ(block.GetStatus(), 1);
    EXPECT_NEAR(block.GetBlockMass(), 111.0543, 1e-4);
    EXPECT_NEAR(block.GetBlockAveMass(), 111.1238, 1e-4);
    EXPECT_EQ(block.GetOffsetMass(), 0.0);
    EXPECT_EQ(block.GetOffsetAveMass(), 0.0);
    // Carbon enters as exactly 12, the definition of the mass scale; the other masses come from
    // the table the block uses.
    const double expected = 4.9384 * 12 + 1.3577 * Mono("N") + 1.4773 * Mono("O") +
                            0.0417 * Mono("S") + 7.7583 * Mono("H");
    EXPECT_DOUBLE_EQ(block.GetBlockMass(), expected);
    EXPECT_DOUBLE_EQ(block.GetBlockNomMass(),
                     4.9384 * 12 + 1.3577 * 14 + 1.4773 * 16 + 0.0417 * 32 + 7.7583 * 1);

    std::vector<BldMassDta> elements;
    block.GetBld1MassData(elements);
    double fractions = 0;
    for (const BldMassDta& e : elements) {
        // An element reports success as 0, whereas the block reports it as 1.
        EXPECT_EQ(e.Get_Status(), 0);
        fractions += e.Get_MassFraction();
    }
    EXPECT_NEAR(fractions, 1.0, 1e-12);
}

TEST_F(Averagine, CompositionsOfTheReferenceMasses) {
    CBldBlock block(table);
    struct Case {
        double mass;
        const char* text;
        double composed;
        double hydrogen;
    };
    const Case cases[] = {
        {1000.5, "C45 H84 N12 O13 S0 ", 1000.628, 84},
        {500.0, "C23 H29 N6 O7 S0 ", 501.210, 29}, // a correction of -2.7 H counts as -2
        {50.0, "C2 H-3 N1 O1 S0 ", 50.0, -3},      // no whole block; hydrogen goes negative
    };
    for (const Case& c : cases) {
        const double composed = block.CalcComp(c.mass);
        EXPECT_EQ(Numbers(block)["H"], c.hydrogen) << c.mass;
        // The 50.0 row is left out because its third column is not the composed mass; 24 + 14.003
        // + 15.995 - 3.023 gives about 50.975, which is checked after the loop.
        if (c.mass > 100) {
            EXPECT_NEAR(composed, c.composed, 1e-3) << c.mass;
        }
        EXPECT_EQ(block.AveComposition(c.mass), c.text) << c.mass;
    }
    auto n = Numbers(block);
    EXPECT_DOUBLE_EQ(block.CalcComp(50.0),
                     2 * 12 + n["N"] * Mono("N") + n["O"] * Mono("O") - 3 * Mono("H"));
}

TEST_F(Averagine, FractionalCompositionIsProportional) {
    CBldBlock block(table);
    EXPECT_NEAR(block.CalcCompVar(2000.0), 2000.0, 1e-9);
    // The scale is 2000 / 111.0543, about 18.009 blocks, so carbon stays at about 88.94 without
    // rounding.
    EXPECT_DOUBLE_EQ(Numbers(block)["C"], 4.9384 * 2000.0 / block.GetBlockMass());
    block.SetNumToAbund();
    EXPECT_EQ(block.GetCompString(true), "C4.938400 H7.758300 N1.357700 O1.477300 S0.041700 ");
}

TEST_F(Averagine, OffsetIsSubtractedAndMerged) {
    CBldBlock block(table, CBldBlock::kAveragine, "H1");
    ASSERT_EQ(block.GetStatus(), 1);
    EXPECT_EQ(block.GetOffsetMass(), Mono("H"));
    // The offset hydrogen comes off first, leaving 1000.5 to compose: 84 H in the block, 85 in the
    // total.
    block.CalcComp(1000.5 + Mono("H"));
    EXPECT_EQ(Numbers(block)["H"], 84);
    EXPECT_EQ(block.GetCompStringTotal(true), "C45 H85 N12 O13 S0 ");
    // Asked again after the total, to show that merging the offset leaves the block's own counts
    // alone.
    EXPECT_EQ(block.GetCompString(true), "C45 H84 N12 O13 S0 ");

    CBldBlock charged(table, CBldBlock::kAveragine, "Na1");
    charged.CalcComp(1000.5 + Mono("Na"));
    // Appended, then sorted; a single Na is written without count, so nothing parts it
    // from the next symbol.
    EXPECT_EQ(charged.GetCompStringTotal(false), "C45 H84 N12 NaO13 S0 ");

    CBldBlock heavy(table, CBldBlock::kAveragine, "C100");
    // A hundred carbons weigh 1200, so the mass left to compose is -1100.
    heavy.CalcComp(100.0); // far below the offset: counts are not clamped
    auto n = Numbers(heavy);
    EXPECT_LT(n["C"], 0);
    EXPECT_LT(n["H"], 0);
}

TEST_F(Averagine, InorganicBlockAndOnes) {
    CBldBlock water(table, "H 2 O 1", "");
    ASSERT_EQ(water.GetStatus(), 1);
    water.SetNumToAbund();
    EXPECT_EQ(water.GetCompString(true), "H2 O1 ");
    EXPECT_EQ(water.GetCompString(false), "H2 O");
    // 36.0 / 18.011 is about 1.999, which becomes two whole waters.
    water.CalcComp(36.0);
    EXPECT_EQ(water.GetCompString(true), "H4 O2 ");
}

TEST_F(Averagine, StatusAndMassGetters) {
    CPerioTab empty;
    CBldBlock unfilled(empty);
    EXPECT_EQ(unfilled.GetStatus(), 501);
    // A marker value that shows a failing getter leaves its output untouched.
    double v = -7;
    EXPECT_EQ(unfilled.GetMonoMassOf("C", &v), 501);
    EXPECT_EQ(v, -7);

    const std::pair<std::string, std::string> bad[] = {
        {"Xx 2", ""}, {"(CH2", ""}, {"", ""}, {"()", ""}, {CBldBlock::kAveragine, "Qq1"}};
    for (const auto& [formula, offset] : bad) {
        CBldBlock block(table, formula, offset);
        EXPECT_EQ(block.GetStatus(), 501) << formula << "/" << offset;
    }
    CBldBlock half(table, "C 2 Xx 1 O 1", "");
    std::vector<BldMassDta> elements;
    half.GetBld1MassData(elements);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].Get_Status(), 0);
    EXPECT_EQ(elements[1].Get_Status(), -1);
    EXPECT_EQ(elements[1].Get_Mass(), -1.0);
    // O is a known symbol, but it follows the unknown Xx and so keeps the -1 masses.
    EXPECT_EQ(elements[2].Get_AverageMass(), -1.0);

    CBldBlock block(table);
    EXPECT_EQ(block.GetMonoMassOf("H", &v), 1);
    EXPECT_EQ(v, 1.0078250321);
    EXPECT_EQ(block.GetNomMassOf("C", &v), 1);
    EXPECT_NEAR(v, 12.0107, 1e-12);
    EXPECT_EQ(block.GetMostProbMassOf("Cl", &v), 1);
    EXPECT_EQ(v, 34.96885271);
    EXPECT_EQ(block.GetAveMassOf("Zz", &v), 0);
}

TEST_F(Averagine, CopyAndAssignment) {
    CBldBlock block(table, "C 2 H 4", "H1");
    block.SetLabel("ethylene");
    CBldBlock copy(block);
    EXPECT_EQ(&copy.GetPerioTabPtr(), &table);
    EXPECT_EQ(copy.GetBlockMass(), block.GetBlockMass());

    CPerioTab other;
    CBldBlock target(other);
    EXPECT_EQ(target.GetStatus(), 501);
    target = block;
    EXPECT_EQ(target.GetStatus(), 1);
    // Assignment keeps the target's own table object, whereas the copy constructor above shares
    // the source's.
    EXPECT_EQ(&target.GetPerioTabPtr(), &other);
    EXPECT_EQ(other.InitOk(), 1); // the table contents came along
    EXPECT_EQ(target.GetOffsetMass(), Mono("H"));
    target.CalcComp(28.0313 + Mono("H"));
    EXPECT_EQ(target.GetCompStringTotal(true), "C2 H5 ");
}

TEST_F(Averagine, PrintOut) {
    CBldBlock block(table, "H 2 O 1", "");
    std::ostringstream os;
    block.PrintOut(os);
    // The default stream precision of six significant digits shortens the masses.
    EXPECT_EQ(os.str(), "Sym H Mass: 1.00783 AveMass: 1.00794 Abund: 2\n"
                        "Sym O Mass: 15.9949 AveMass: 15.9994 Abund: 1\n");
}

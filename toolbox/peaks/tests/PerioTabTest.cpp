/*
 * Exercises a table of elements and their isotopes: filling it, looking elements up, deriving
 * masses from the isotopes, printing and copying. A table is filled from the built-in list, from a
 * text stream, or from both in turn; GetAtom then hands out a pointer to the element held inside
 * that table, so changes through it change the table. PrintOut writes the same line format that
 * the stream reader accepts, which allows a round trip through a file. Throughout, a status of 1
 * means success, and 600 means an unfilled table, an unknown symbol or an unusable stream.
 */
#include "toolbox/peaks/PerioTab.h"

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/peaks/StdPerioTabData.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace VEXA::QUOR;

namespace {

// EXPECT_EQ does not stop the test, so after a failed lookup the caller gets the pointer as
// GetAtom left it, which is null here. Use it only for symbols the table must hold.
CAtoms* Atom(CPerioTab& table, const std::string& symbol) {
    CAtoms* atom = nullptr;
    EXPECT_EQ(table.GetAtom(symbol, &atom), 1) << symbol;
    return atom;
}

// The printed form serves as a fingerprint: two tables with equal text hold the same elements and
// isotopes to the printed digits.
std::string Text(CPerioTab& table) {
    std::ostringstream os;
    table.PrintOut(os);
    return os.str();
}

// The first character tells the kind of line: '*' heads an element, '#' is a comment and a digit
// starts an isotope. Blank separator lines are skipped before line[0] is read.
int CountLines(const std::string& text, char first) {
    int n = 0;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        if (!line.empty() && line[0] == first)
            ++n;
    return n;
}

// Each test gets its own freshly filled table, so one that changes it cannot disturb another. A
// failed fill is fatal in SetUp and the test body does not run.
class BuiltInTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(table.InitPerioTab(), 1); }
    CPerioTab table;
};

} // namespace

TEST_F(BuiltInTable, HoldsEveryElementAndIsotope) {
    EXPECT_EQ(table.InitOk(), 1);
    const std::string text = Text(table);
    EXPECT_EQ(CountLines(text, '*'), 117);
    int isotopes = 0;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            ++isotopes;
    EXPECT_EQ(isotopes, 351);

    EXPECT_EQ(Atom(table, "Uuo")->GetMonoMass(), 293.0);
    CAtoms* atom = reinterpret_cast<CAtoms*>(&table); // sentinel: must stay untouched
    // Lookup is case-sensitive: "H" exists, "h" does not. A miss must leave the caller's pointer
    // alone, which the sentinel shows.
    EXPECT_EQ(table.GetAtom("h", &atom), 600);
    EXPECT_EQ(table.GetAtom("", &atom), 600);
    EXPECT_EQ(atom, reinterpret_cast<CAtoms*>(&table));
}

TEST_F(BuiltInTable, AnchorValues) {
    CAtoms* h = Atom(table, "H");
    ASSERT_EQ(h->NumberOfIsotopes(), 2);
    EXPECT_EQ(h->IsoMasses(0), 1.0078250321);
    EXPECT_EQ(h->Abundances(0), 0.999885);
    EXPECT_EQ(h->IsoMasses(1), 2.014101778);
    EXPECT_EQ(h->Abundances(1), 0.000115);
    EXPECT_EQ(h->Valency(0), 1);

    // D is an element of its own with abundance 1, although its mass is also the second isotope of
    // H.
    CAtoms* d = Atom(table, "D");
    ASSERT_EQ(d->NumberOfIsotopes(), 1);
    EXPECT_EQ(d->IsoMasses(0), 2.014101778);
    EXPECT_EQ(d->Abundances(0), 1.0);
    EXPECT_EQ(d->Valency(0), 1);

    CAtoms* c = Atom(table, "C");
    EXPECT_EQ(c->GetMonoMass(), 12.0);
    // 12 x 0.9893 + 13.0033548378 x 0.0107 = 12.0107359; with the integer masses 12 and 13 the
    // same sum gives 12.0107.
    EXPECT_NEAR(c->GetAveMass(), 12.0107359, 5e-8);
    EXPECT_NEAR(c->GetIntMass(), 12.0107, 1e-12);
    EXPECT_EQ(c->IntMasses(1), 13);
    EXPECT_EQ(c->Valency(1), 4);

    CAtoms* cl = Atom(table, "Cl");
    EXPECT_EQ(cl->GetMonoMass(), 34.96885271);
    EXPECT_EQ(cl->GetMostProbMass(), 34.96885271);
    EXPECT_NEAR(cl->GetAveMass(), 35.45253819, 5e-9);

    CAtoms* tc = Atom(table, "Tc");
    EXPECT_EQ(tc->GetMonoMass(), 96.906365); // lightest listed, abundance 0
    EXPECT_EQ(tc->GetMostProbMass(), 97.907216);
    EXPECT_EQ(tc->GetAveMass(), 97.907216);

    CAtoms* sn = Atom(table, "Sn");
    // The lightest isotope is not the most abundant one here, so mixing up the two getters would
    // show.
    EXPECT_EQ(sn->GetMonoMass(), 111.904821);
    EXPECT_EQ(sn->GetMostProbMass(), 119.9021966);
    EXPECT_EQ(sn->NumberOfIsotopes(), 10);

    CAtoms* si = Atom(table, "Si");
    // Abundances are kept as listed and not scaled to a sum of 1, so the averages are plain
    // weighted sums without a division.
    EXPECT_NEAR(si->Abundances(0) + si->Abundances(1) + si->Abundances(2), 1.000001, 1e-12);

    // Valencies by group, including the provisional names.
    const std::pair<const char*, int> valencies[] = {{"He", 0}, {"Uuo", 0}, {"Fr", 1}, {"No", 2},
                                                     {"Lr", 3}, {"Pa", 4},  {"Bi", 5}, {"W", 6}};
    for (const auto& [symbol, valency] : valencies)
        EXPECT_EQ(Atom(table, symbol)->Valency(0), valency) << symbol;
}

TEST_F(BuiltInTable, DerivedValuesFollowTheIsotopes) {
    // Every element: mono = lightest isotope, averages and variances as closed sums.
    std::set<std::string> symbols;
    // The list has one row per isotope, so the set reduces it to one entry per element.
    for (const tagBuiltInIsotope& iso : g_BuiltInIsotopes)
        symbols.insert(iso.symbol);
    ASSERT_EQ(symbols.size(), 117u);
    for (const std::string& symbol : symbols) {
        CAtoms* a = Atom(table, symbol);
        double mono = a->IsoMasses(0), ave = 0, aveInt = 0;
        for (int i = 0; i < a->NumberOfIsotopes(); ++i) {
            mono = std::min(mono, a->IsoMasses(i));
            ave += a->Abundances(i) * a->IsoMasses(i);
            aveInt += a->Abundances(i) * a->IntMasses(i);
            // The integer mass is the rounded isotope mass: 34.96885271 + 0.5 is cut to 35.
            EXPECT_EQ(a->IntMasses(i), static_cast<int>(a->IsoMasses(i) + 0.5));
        }
        // A second pass is needed because the variances are taken about the finished averages.
        // They are compared with a tolerance, since another order of summing may round
        // differently.
        double var = 0, varInt = 0;
        for (int i = 0; i < a->NumberOfIsotopes(); ++i) {
            var += a->Abundances(i) * (a->IsoMasses(i) - ave) * (a->IsoMasses(i) - ave);
            varInt += a->Abundances(i) * (a->IntMasses(i) - aveInt) * (a->IntMasses(i) - aveInt);
        }
        EXPECT_EQ(a->GetMonoMass(), mono) << symbol;
        EXPECT_DOUBLE_EQ(a->GetAveMass(), ave) << symbol;
        EXPECT_DOUBLE_EQ(a->GetIntMass(), aveInt) << symbol;
        EXPECT_NEAR(a->GetVarianceAve(), var, 1e-12) << symbol;
        EXPECT_NEAR(a->GetVarianceInt(), varInt, 1e-12) << symbol;
    }
}

TEST_F(BuiltInTable, SecondFillChangesNothing) {
    const std::string before = Text(table);
    CAtoms* c = Atom(table, "C");
    EXPECT_EQ(table.InitPerioTab(), 1);
    EXPECT_EQ(Text(table), before);
    // The element keeps its address, so pointers obtained before a repeated fill stay usable.
    EXPECT_EQ(Atom(table, "C"), c);
}

TEST(Atoms, CapacityGrowsOneSlotPastTen) {
    CAtoms a("X");
    a.InsertMass(10.0, 0.5, 2);
    a.InsertMass(11.0, 0.5, 2);
    EXPECT_EQ(a.IsoMasses(5), 0.0);  // empty slot
    EXPECT_EQ(a.IsoMasses(10), 0.0); // beyond the capacity
    EXPECT_EQ(a.Valency(10), 0);
    EXPECT_EQ(a.GetMostProbMass(), 10.0); // a tie keeps the first

    // These abundances run from 0.02 to 0.09, below the 0.5 of the first two, so mass 10 stays the
    // most probable until the next insert.
    for (int i = 2; i < 10; ++i)
        a.InsertMass(10.0 + i, 0.01 * i, 2);
    a.InsertMass(5.0, 0.9, 3); // the 11th: lighter and most abundant
    ASSERT_EQ(a.NumberOfIsotopes(), 11);
    // Growing must carry over the ten older slots unchanged. Isotopes stay in the order of
    // insertion, so the lighter eleventh comes last and the lightest mass cannot be read from
    // index 0.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(a.IsoMasses(i), 10.0 + i);
        EXPECT_EQ(a.IntMasses(i), 10 + i);
        EXPECT_EQ(a.Valency(i), 2);
    }
    EXPECT_EQ(a.IsoMasses(10), 5.0);
    EXPECT_EQ(a.Valency(10), 3);
    EXPECT_EQ(a.IsoMasses(11), 0.0);
    EXPECT_EQ(a.GetMonoMass(), 5.0);
    EXPECT_EQ(a.GetMostProbMass(), 5.0);

    double mono = 0, ave = 0, nucleons = 0, mostProbable = 0;
    // A null argument means that value is not wanted; the two calls together cover all four
    // outputs.
    EXPECT_TRUE(a.GetMasses(&mono, &ave, &nucleons, nullptr));
    EXPECT_TRUE(a.GetMasses(nullptr, nullptr, nullptr, &mostProbable));
    EXPECT_EQ(mono, 5.0);
    EXPECT_EQ(ave, a.GetAveMass());
    EXPECT_EQ(nucleons, a.GetIntMass());
    EXPECT_EQ(mostProbable, 5.0);
}

TEST(Atoms, WrapMasses) {
    CAtoms a("X");
    a.InsertMass(10.0, 0.75, 1);
    a.InsertMass(12.0, 0.25, 1); // average 10.5
    a.CalcWrapMasses(-1, 64);
    EXPECT_DOUBLE_EQ(a.WrapMasses(0), 0.5);        // average - mass
    EXPECT_DOUBLE_EQ(a.WrapMasses(1), 64.0 - 1.5); // negative: one period up

    CAtoms single("Y");
    single.InsertMass(19.0, 1.0, 1);
    single.CalcWrapMasses(-1, 64);
    // With a single isotope the difference is exactly 0 and stays 0; only negative differences
    // move up by the period.
    EXPECT_EQ(single.WrapMasses(0), 0.0);
}

TEST(Atoms, PrintsAtTheStreamsPrecision) {
    CPerioTab table;
    table.InitPerioTab();
    CAtoms* h = Atom(table, "H");
    std::ostringstream os;
    os.precision(14);
    os << *h;
    // The head line gives the symbol and its number of isotopes. Each isotope line gives integer
    // mass with symbol, mass, abundance and valency, separated by tabs.
    EXPECT_EQ(os.str(), "*H\t2\n1H\t1.0078250321\t0.999885\t1\n2H\t2.014101778\t0.000115\t1\n");
    std::ostringstream low; // default precision 6, three-digit exponents
    CAtoms u = *Atom(table, "U");
    low << u;
    EXPECT_NE(low.str().find("234U\t234.041\t5.5e-005\t3\n"), std::string::npos) << low.str();
}

TEST(PerioTabReader, ReadsIsotopeLinesAndSkipsTheRest) {
    // The literals are split after the hex escapes on purpose: joined, "\x01" would swallow the
    // following "12C" as more hex digits. A leading space is accepted while a leading tab is not,
    // and spaces and tabs may be mixed between fields.
    std::istringstream is("# a comment\n"
                          "   #indented comment\n"
                          "*C\t2\n"
                          "\t12C 99 1 4\n" // leading tab: refused
                          "\x01"
                          "12C 99 1 4\n" // control character
                          "\xC3\xA9"
                          "12C 99 1 4\n" // byte above 127
                          "\n"
                          "  \t \n"
                          "12C 12.0 0.9893 4\n"
                          " 13C\t13.0033548378 \t 0.0107 4 extra fields\n");
    CPerioTab table;
    EXPECT_EQ(table.InitPerioTabStream(&is), 1);
    CAtoms* c = Atom(table, "C");
    ASSERT_EQ(c->NumberOfIsotopes(), 2);
    EXPECT_EQ(c->IsoMasses(1), 13.0033548378);
    EXPECT_EQ(c->Valency(1), 4);
    EXPECT_NEAR(c->GetAveMass(), 12.0107359, 5e-8);
    CAtoms* other = nullptr;
    EXPECT_EQ(table.GetAtom("\xC3\xA9", &other), 600);
}

TEST(PerioTabReader, ShortLinesKeepThePreviousValues) {
    std::istringstream is("35Cl 34.96885271 0.7578 1\n"
                          "37Cl 36.9659026\n"   // abundance and valency of the line above
                          "12Cabc 12.0 1 4\n"); // a longer symbol is cut to two characters
    CPerioTab table;
    table.InitPerioTabStream(&is);
    CAtoms* cl = Atom(table, "Cl");
    ASSERT_EQ(cl->NumberOfIsotopes(), 2);
    // The values carry over from the 35Cl line, so the order of lines matters when fields are left
    // out.
    EXPECT_EQ(cl->Abundances(1), 0.7578);
    EXPECT_EQ(cl->Valency(1), 1);
    EXPECT_EQ(Atom(table, "Ca")->IsoMasses(0), 12.0);
}

// 3e9 is a valid double but too large for a 32-bit integer mass.
TEST(PerioTabReader, RefusesLinesItCannotRepresent) {
    // Method files are outside input: numbers that overflow are refused, not wrapped.
    std::istringstream is("99999999999C 12.0 1 4\n"
                          "12C 1e999 1 4\n"
                          "12C 12.0 1 99999999999\n"
                          "12C 3e9 1 4\n"
                          "12C abc 1 4\n"
                          "12 12.0 1 4\n" // no symbol
                          "1H 1.0078250321 0.999885 1\n");
    CPerioTab table;
    // One usable line is enough for success; the refused ones neither end the reading nor leave an
    // element behind.
    EXPECT_EQ(table.InitPerioTabStream(&is), 1);
    CAtoms* c = nullptr;
    EXPECT_EQ(table.GetAtom("C", &c), 600);
    EXPECT_EQ(table.GetAtom("", &c), 600);
    EXPECT_EQ(Atom(table, "H")->NumberOfIsotopes(), 1);
}

TEST(PerioTabReader, NoValidLineLeavesTheTableUnfilled) {
    std::istringstream comments("# only\n*H\t2\n\n");
    CPerioTab empty;
    EXPECT_EQ(empty.InitPerioTabStream(&comments), 600);

    std::istringstream nothing("");
    CPerioTab filled;
    filled.InitPerioTab();
    // The status tells whether the table is filled, not whether this stream added anything.
    EXPECT_EQ(filled.InitPerioTabStream(&nothing), 1); // still the built-in table

    std::istringstream bad("1H 1.0 1 1\n");
    // The line itself is valid, but a stream already in a failed state gives 600 even for a filled
    // table, as does a null stream.
    bad.setstate(std::ios::failbit);
    EXPECT_EQ(filled.InitPerioTabStream(&bad), 600);
    EXPECT_EQ(filled.InitPerioTabStream(nullptr), 600);
}

TEST(PerioTabReader, AppendsToTheBuiltInTable) {
    CPerioTab table;
    table.InitPerioTab();
    std::istringstream is("14C 14.003241988 0 4\n");
    table.InitPerioTabStream(&is);
    CAtoms* c = Atom(table, "C");
    // Reading adds to the existing element instead of replacing it: two built-in isotopes and the
    // new one.
    EXPECT_EQ(c->NumberOfIsotopes(), 3);
    EXPECT_EQ(c->IsoMasses(2), 14.003241988);
}

TEST(PerioTabText, WritesAndReadsBackThroughAFile) {
    CPerioTab table;
    table.InitPerioTab();
    const std::string text = Text(table);
    EXPECT_EQ(
        text.rfind("# Except for the valencies these data are based on the values published on\n",
                   0),
        0u);
    EXPECT_EQ(CountLines(text, '#'), 8);
    EXPECT_NE(text.find("\n# Atomic Weights of the Elements 1997\n"), std::string::npos);
    EXPECT_NE(text.find("\n# Isotopic Compositions of the Elements 1997\n"), std::string::npos);
    EXPECT_NE(text.find("*H\t2\n1H\t1.0078250321\t0.999885\t1\n2H\t2.014101778\t0.000115\t1\n\n"),
              std::string::npos);

    suite::test::TempDir dir;
    const std::string path = dir / "perio.txt";
    {
        auto out = platform::fs::OpenOutput(path);
        ASSERT_TRUE(out);
        table.PrintOut(*out);
        // The file is closed, and the close checked, before it is read back, because buffered
        // output may fail only then.
        ASSERT_TRUE(platform::fs::CloseStream(out));
    }
    std::string raw;
    ASSERT_TRUE(platform::fs::ReadFile(path, raw));
    EXPECT_NE(raw.find("*H\t2\r\n"), std::string::npos); // text mode

    auto in = platform::fs::OpenInput(path);
    ASSERT_TRUE(in);
    CPerioTab back;
    ASSERT_EQ(back.InitPerioTabStream(in.get()), 1);

    std::set<std::string> symbols;
    for (const tagBuiltInIsotope& iso : g_BuiltInIsotopes)
        symbols.insert(iso.symbol);
    int longSymbols = 0;
    for (const std::string& symbol : symbols) {
        const CAtoms* a = Atom(table, symbol);
        if (symbol.size() > 2) {
            ++longSymbols;
            continue;
        }
        const CAtoms* b = Atom(back, symbol);
        ASSERT_EQ(b->NumberOfIsotopes(), a->NumberOfIsotopes()) << symbol;
        for (int i = 0; i < a->NumberOfIsotopes(); ++i) {
            // Exact equality is intended: the printed digits must be enough to restore the same
            // doubles.
            EXPECT_EQ(b->IsoMasses(i), a->IsoMasses(i)) << symbol;
            EXPECT_EQ(b->Abundances(i), a->Abundances(i)) << symbol;
            EXPECT_EQ(b->Valency(i), a->Valency(i)) << symbol;
        }
    }
    // The six three-letter names are cut to "Uu" and meet there.
    EXPECT_EQ(Atom(back, "Uu")->NumberOfIsotopes(), longSymbols);
}

TEST(PerioTabFacade, CreatesItsTableOnFirstUseAndCopiesDeeply) {
    CPerioTab fresh;
    EXPECT_EQ(fresh.Get_Error(), 600);
    EXPECT_EQ(fresh.InitOk(), 600);
    CPerioTab freshCopy(fresh);
    EXPECT_EQ(freshCopy.InitOk(), 600);

    CPerioTab original(7); // the argument does not change the kind
    ASSERT_EQ(original.InitPerioTab(), 1);
    CPerioTab copy(original);
    EXPECT_EQ(copy.InitOk(), 1);
    CAtoms* inCopy = Atom(copy, "Na");
    EXPECT_NE(inCopy, Atom(original, "Na"));
    // Adding an isotope through the copy's pointer must not reach the original, which still has
    // one.
    inCopy->InsertMass(24.0, 0.0, 1);
    EXPECT_EQ(Atom(original, "Na")->NumberOfIsotopes(), 1);

    CPerioTab assigned;
    assigned = original;
    EXPECT_EQ(assigned.InitOk(), 1);
    EXPECT_EQ(Text(assigned), Text(original));
    assigned = fresh; // an empty source leaves an empty table
    EXPECT_EQ(assigned.InitOk(), 600);
    // Self-assignment of an unfilled table must leave it unfilled.
    assigned = assigned;
    EXPECT_EQ(assigned.InitOk(), 600);
}

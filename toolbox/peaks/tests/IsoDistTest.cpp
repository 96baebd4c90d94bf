/*
 * Checks isotope peak lists against values obtained in other ways: exact isotope masses, a
 * brute-force convolution and tabulated intensities. The formula tests share one path: the fixture
 * fills a periodic table, a formula is parsed against it, a CIsoDist is built from formula and
 * charge, and the peaks are calculated before masses and intensities are read into vectors.
 * Convolve supplies the expected numbers for ExpectMatchesConvolution, which serves both the fixed
 * molecules and the averagine compositions. The polynomial model at the end needs no table, only
 * m/z, charge and threshold.
 */
#include "toolbox/peaks/IsoDist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "toolbox/peaks/BldBlock.h"
#include "toolbox/peaks/MolForm.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

// The nominal-mass distribution by plain polynomial convolution: every atom multiplies
// the polynomial in the nucleon number by its element's isotope polynomial. Index 0 is
// the lowest nucleon number of the molecule; the values are normalised to the largest.
struct Convolution {
    // Sum of the lightest nucleon numbers of all atoms, so intensity[i] belongs to nucleon number
    // lowest + i. For C6H12O6 it is 6 * 12 + 12 * 1 + 6 * 16 = 180.
    int lowest = 0;
    V intensity;
};

// Starts from the constant polynomial 1 and multiplies it once per atom, so counts must be whole
// and a count of 0 changes nothing. One carbon gives {0.9893, 0.0107}, which the final scaling
// turns into {1, 0.0108}.
Convolution Convolve(CPerioTab& table, const std::vector<std::pair<std::string, int>>& atoms) {
    Convolution result;
    result.intensity = {1.0};
    for (const auto& [symbol, count] : atoms) {
        CAtoms* atom = nullptr;
        EXPECT_EQ(table.GetAtom(symbol, &atom), 1) << symbol;
        const int first = atom->IntMasses(0);
        // One slot per nucleon number from the first to the last isotope, which needs the isotopes
        // in ascending order. Gaps stay 0: isotopes 32, 33, 34 and 36 give five slots with slot 3
        // empty.
        V element(atom->IntMasses(atom->NumberOfIsotopes() - 1) - first + 1, 0.0);
        for (int k = 0; k < atom->NumberOfIsotopes(); ++k)
            element[atom->IntMasses(k) - first] += atom->Abundances(k);
        for (int n = 0; n < count; ++n) {
            // The product of polynomials with n and m coefficients has n + m - 1. It needs its own
            // buffer, because the old coefficients are read again for later sums.
            V next(result.intensity.size() + element.size() - 1, 0.0);
            for (size_t i = 0; i < result.intensity.size(); ++i)
                for (size_t j = 0; j < element.size(); ++j)
                    next[i + j] += result.intensity[i] * element[j];
            result.intensity.swap(next);
            result.lowest += first;
        }
    }
    // Scaling waits until all atoms are in, and makes the largest value 1, the same scale as the
    // intensities it is compared with.
    const double largest = *std::max_element(result.intensity.begin(), result.intensity.end());
    for (double& v : result.intensity)
        v /= largest;
    return result;
}

// GoogleTest creates a new fixture for each test, so each one starts with its own freshly filled
// table. The formulas are locals of the test bodies and are gone before the table is destroyed. If
// filling fails, the fatal assertion in SetUp keeps the test body from running.
class IsoDistTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(table.InitPerioTab(), 1); }
    CPerioTab table;
};

TEST_F(IsoDistTest, CarbonGivesItsExactIsotopeMasses) {
    CMolForm formula(table);
    ASSERT_EQ(formula.SetFormula("C1"), 1);
    for (double threshold : {0.001, 0.0, -5.0}) { // 0 and below act as 0.001
        CIsoDist dist(formula, 0);
        ASSERT_EQ(dist.CalcPeaks(threshold), 1);
        V masses, intensities;
        dist.GetMasses(masses);
        dist.GetIntens(intensities);
        // The 13C peak is about 0.0108 of the 12C peak, well above 0.001, so both isotopes must
        // remain.
        ASSERT_EQ(masses.size(), 2u) << threshold;
        EXPECT_NEAR(masses[0], 12.0, 1e-10);
        EXPECT_NEAR(masses[1], 13.0033548378, 1e-10);
        EXPECT_NEAR(intensities[0], 1.0, 1e-12);
        EXPECT_NEAR(intensities[1], 0.0107 / 0.9893, 1e-10);
        EXPECT_EQ(dist.GetiMostIntens(), 0);
        EXPECT_NEAR(dist.GetMassRange(), 1.0033548378, 1e-10);
    }
}

// Each positive charge removes one electron mass and each negative one adds it, then the result is
// divided by the magnitude of the charge. For charge 2 the first peak lies at (12 - 0.00109716) /
// 2 = 5.99945142. No proton mass is involved.
TEST_F(IsoDistTest, ChargeTurnsMassesIntoMz) {
    CMolForm formula(table);
    ASSERT_EQ(formula.SetFormula("C1"), 1);
    struct Case {
        int charge;
        double first, second;
    } cases[] = {
        {-1, 12.0 + 0.00054858, 13.0033548378 + 0.00054858},
        {2, (12.0 - 2 * 0.00054858) / 2, (13.0033548378 - 2 * 0.00054858) / 2},
    };
    for (const Case& c : cases) {
        CIsoDist dist(formula, c.charge);
        ASSERT_EQ(dist.CalcPeaks(0.001), 1);
        V masses;
        dist.GetMasses(masses);
        ASSERT_EQ(masses.size(), 2u);
        EXPECT_NEAR(masses[0], c.first, 1e-10) << c.charge;
        EXPECT_NEAR(masses[1], c.second, 1e-10) << c.charge;
    }
}

// Relative intensities of the nominal peaks against the independent convolution, and
// masses one scaled nucleon apart around the average mass.
void ExpectMatchesConvolution(CPerioTab& table, CMolForm& formula,
                              const std::vector<std::pair<std::string, int>>& atoms,
                              const std::string& label) {
    // The same threshold cuts the calculated peaks and the convolution, otherwise the two peak
    // counts could not be compared.
    const double threshold = 0.001;
    CIsoDist dist(formula, 0);
    ASSERT_EQ(dist.CalcPeaks(threshold), 1) << label;
    V masses, intensities;
    dist.GetMasses(masses);
    dist.GetIntens(intensities);
    const Convolution expected = Convolve(table, atoms);
    // Slots of the convolution that pass the cut, so that calculated peak p is compared with slot
    // above[p] even when low slots at the light end are dropped.
    std::vector<size_t> above;
    for (size_t i = 0; i < expected.intensity.size(); ++i)
        if (expected.intensity[i] > threshold)
            above.push_back(i);
    // Must be fatal, since the next loop indexes intensities by the expected count. It leaves only
    // this helper, so the calling test goes on with its next case.
    ASSERT_EQ(intensities.size(), above.size()) << label;
    for (size_t p = 0; p < above.size(); ++p)
        EXPECT_NEAR(intensities[p], expected.intensity[above[p]], 1e-4) << label << " peak " << p;
    // Consecutive peaks are one nucleon apart, each scaled by the same ratio near 1.
    for (size_t p = 1; p < masses.size(); ++p)
        EXPECT_NEAR(masses[p] - masses[p - 1], 1.0, 0.01) << label;
    // The intensity-weighted mean of the peaks is the average molecular mass.
    double sum = 0.0, weighted = 0.0;
    for (size_t p = 0; p < masses.size(); ++p)
        sum += intensities[p], weighted += intensities[p] * masses[p];
    // The peaks cut by the threshold are missing from both sums, which moves the mean slightly;
    // the tolerance has to cover that.
    EXPECT_NEAR(weighted / sum, formula.CalcAveMolecularWeight(), 0.01) << label;
}

// The atom lists carry the summed counts, not the written ones: the hydrogens of C2H5OH are 5 + 1
// = 6.
TEST_F(IsoDistTest, SmallMoleculesMatchConvolution) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int>> atoms;
    } cases[] = {
        {"C6H12O6", {{"C", 6}, {"H", 12}, {"O", 6}}},
        {"C2H5OH", {{"C", 2}, {"H", 6}, {"O", 1}}},
    };
    for (const Case& c : cases) {
        CMolForm formula(table);
        ASSERT_EQ(formula.SetFormula(c.text), 1) << c.text;
        ExpectMatchesConvolution(table, formula, c.atoms, c.text);
    }
}

TEST_F(IsoDistTest, AveragineCompositionsMatchConvolution) {
    CBldBlock block(table, CBldBlock::kAveragine, "");
    ASSERT_EQ(block.GetStatus(), 1);
    // One block serves all masses, because CalcComp is called anew for each of them before the
    // composition is read.
    for (double mass : {500.0, 1000.0, 2000.0, 3500.0, 5000.0}) {
        block.CalcComp(mass);
        std::vector<BldMassDta> elements;
        block.GetBld1MassData(elements);
        std::vector<std::pair<std::string, int>> atoms;
        // Convolve multiplies whole atoms only, so fractional counts are rounded to the nearest
        // integer. The composition string parsed below must describe the same whole counts, or the
        // two sides would be different molecules.
        for (const BldMassDta& e : elements)
            atoms.emplace_back(e.Get_Symbol(), static_cast<int>(std::lround(e.Get_Number())));
        CMolForm formula(table);
        ASSERT_EQ(formula.SetFormula(block.GetCompStringTotal(true)), 1) << mass;
        ExpectMatchesConvolution(table, formula, atoms, block.GetCompStringTotal(true));
    }
}

// With a resolving power just under 10 the high-resolution call must give the nominal result. The
// vectors are compared for exact equality, without a tolerance, so even a different order of
// summation could make this fail.
TEST_F(IsoDistTest, HighResolutionBelowTenIsNominal) {
    CMolForm formula(table);
    ASSERT_EQ(formula.SetFormula("C6H12O6"), 1);
    CIsoDist nominal(formula, 1), low(formula, 1);
    ASSERT_EQ(nominal.CalcPeaks(0.01), 1);
    ASSERT_EQ(low.CalcPeaksHighResolution(0.01, 9.9), 1);
    V a, b, ia, ib;
    nominal.GetMasses(a);
    low.GetMasses(b);
    nominal.GetIntens(ia);
    low.GetIntens(ib);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ia, ib);
}

// CN: at the nominal mass 27 the 13C and 15N peaks lie 0.0064 apart; a resolving power of
// 20000 separates them, the nominal calculation merges them.
TEST_F(IsoDistTest, HighResolutionResolvesFineStructure) {
    CMolForm formula(table);
    ASSERT_EQ(formula.SetFormula("C1N1"), 1);
    CIsoDist dist(formula, 0);
    // Near mass 27 a resolving power of 20000 corresponds to a width of about 27 / 20000 =
    // 0.00135, several times smaller than the gap between the two lines.
    ASSERT_EQ(dist.CalcPeaksHighResolution(0.001, 20000.0), 1);
    V masses, intensities;
    dist.GetMasses(masses);
    dist.GetIntens(intensities);
    // Of the four isotope combinations, 13C with 15N has a relative intensity of about 0.0108 *
    // 0.0037 = 0.00004 and falls below the threshold.
    ASSERT_EQ(masses.size(), 3u);
    EXPECT_TRUE(std::is_sorted(masses.begin(), masses.end()));
    const double mono = 12.0 + 14.0030740052;
    EXPECT_NEAR(masses[0], mono, 2e-4);
    // 15N adds 0.99703 to the lightest mass and 13C adds 1.00335, so the nitrogen line comes
    // first.
    EXPECT_NEAR(masses[1], 12.0 + 15.0001088984, 2e-4);
    EXPECT_NEAR(masses[2], 13.0033548378 + 14.0030740052, 2e-4);
    EXPECT_NEAR(intensities[0], 1.0, 0.02);
    EXPECT_NEAR(intensities[1], 0.00368 / 0.99632, 5e-4);
    EXPECT_NEAR(intensities[2], 0.0107 / 0.9893, 5e-4);

    CIsoDist nominal(formula, 0);
    ASSERT_EQ(nominal.CalcPeaks(0.001), 1);
    nominal.GetMasses(masses);
    // Only nucleon numbers 26 and 27 remain; 28 is the combination that the threshold removes.
    EXPECT_EQ(masses.size(), 2u);
}

TEST(IsoDistPolynomialTest, CentreMassGivesRowZero) {
    // At M = 2000 the model yields these values, scaled to the largest. That is entry 1, so the
    // first peak becomes 0.314195 / 0.337204 = 0.9318.
    const double row0[] = {0.314195,  0.337204,  0.208364,  0.0939907,
                           0.0343078, 0.0101069, 0.00183285};
    // Where the abundance-weighted masses of each nucleon count of averagine put the lines.
    const double kOffsets[] = {0.0, 1.002862, 2.005206, 3.007370, 4.009455, 5.011515, 6.013575};
    CIsoDistPolynomial model;
    model.CalcPeaks(1000.0, 2, 0.001); // M = 2000
    V masses, intensities;
    model.GetMasses(masses);
    model.GetIntens(intensities);
    ASSERT_EQ(masses.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(intensities[k], row0[k] / 0.337204, 1e-12) << k;
        EXPECT_NEAR(masses[k], 1000.0 + kOffsets[k] / 2, 1e-12) << k;
    }
    EXPECT_EQ(model.GetiMostIntens(), 1);
    EXPECT_NEAR(model.GetMassRange(), 6.013575 / 2, 1e-12);

    // The threshold stops the count at the first peak not above it.
    model.CalcPeaks(1000.0, 2, 0.05);
    model.GetIntens(intensities);
    // Relative to the largest, peak 4 is 0.0343078 / 0.337204 = 0.102 and peak 5 is 0.030, so
    // peaks 0 to 4 pass.
    EXPECT_EQ(intensities.size(), 5u);
}

TEST(IsoDistPolynomialTest, SmallMassesAndHighThresholdsCountFewPeaks) {
    CIsoDistPolynomial model;
    model.CalcPeaks(80.0, 1, 0.0);
    V masses;
    model.GetMasses(masses);
    EXPECT_LE(masses.size(), 2u);
    EXPECT_GE(masses.size(), 1u);

    // Intensities are relative to the largest, so none is above 1.0 and even the top peak is
    // dropped. The getter must empty the vector filled by the previous run. An index of 0 from
    // GetiMostIntens therefore does not prove that a peak exists.
    model.CalcPeaks(1500.0, 1, 1.0);
    model.GetMasses(masses);
    EXPECT_TRUE(masses.empty());
    EXPECT_EQ(model.GetMassRange(), 0.0);
    EXPECT_EQ(model.GetiMostIntens(), 0);

    model.CalcPeaks(1500.0, 0, 0.001); // no m/z without a charge
    model.GetMasses(masses);
    EXPECT_TRUE(masses.empty());
}

} // namespace

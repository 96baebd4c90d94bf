/*
 * Checks the isotope patterns and the synthetic spectrum that other tests and tools build on, by
 * comparing them with values worked out independently. The pattern tests set carbon against the
 * binomial law and a whole peptide against its sum and line spacing. The spectrum tests take the
 * list of true peaks returned with the data and look for each one in the intensities, after
 * subtracting the baseline computed from the options. The noise is seeded, so equal options must
 * give equal data.
 */
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/peaks/PerioTab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace suite::test;
namespace QUOR = VEXA::QUOR;

namespace {

// Mass and abundance share of carbon 12 and carbon 13. The zeros remain if an isotope is not
// found, which the caller catches by requiring a positive heavy share.
struct Isotopes {
    double light = 0, heavy = 0, pLight = 0, pHeavy = 0;
};

// Initialises the caller's table as well as reading it, so the same table can then go to the
// convolution. It uses EXPECT because ASSERT needs a function returning void.
Isotopes CarbonOf(QUOR::CPerioTab& table) {
    table.InitPerioTab();
    QUOR::CAtoms* carbon = nullptr;
    EXPECT_EQ(table.GetAtom("C", &carbon), 1);
    Isotopes c;
    // Dividing by the total gives shares that sum to one, whatever scale the table keeps its
    // abundances in.
    double total = 0;
    for (int i = 0; i < carbon->NumberOfIsotopes(); ++i)
        total += carbon->Abundances(i);
    for (int i = 0; i < carbon->NumberOfIsotopes(); ++i) {
        // Isotopes are picked by mass number, so their order in the table does not matter.
        if (carbon->IntMasses(i) == 12) {
            c.light = carbon->IsoMasses(i);
            c.pLight = carbon->Abundances(i) / total;
        } else if (carbon->IntMasses(i) == 13) {
            c.heavy = carbon->IsoMasses(i);
            c.pHeavy = carbon->Abundances(i) / total;
        }
    }
    return c;
}

TEST(NominalIsotopeConvolution, CarbonFollowsTheBinomialLaw) {
    QUOR::CPerioTab table;
    const Isotopes c = CarbonOf(table);
    ASSERT_GT(c.pHeavy, 0.0);
    const int n = 100;
    const auto lines = NominalIsotopeConvolution({{"C", n}}, table, 6);
    ASSERT_EQ(lines.size(), 6u);
    // Line k holds k heavy atoms among n. For k = 2 that is 4950 ways, times the light share to
    // the power 98 and the heavy share squared, at a mass of 98 light plus 2 heavy atoms. The
    // log-gamma terms give the number of ways without forming large factorials.
    for (int k = 0; k < 6; ++k) {
        const double expected =
            std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)) *
            std::pow(c.pLight, n - k) * std::pow(c.pHeavy, k);
        // The tolerance is relative down to an abundance of 0.001 and stays at 1e-15 below that.
        EXPECT_NEAR(lines[k].abundance, expected, 1e-12 * std::max(expected, 1e-3)) << k;
        EXPECT_NEAR(lines[k].mass, (n - k) * c.light + k * c.heavy, 1e-9) << k;
    }
}

TEST(NominalIsotopeConvolution, PeptidePatternSumsToOneWithIsotopeSpacing) {
    QUOR::CPerioTab table;
    const auto formula = AveragineFormula(2000.0, table);
    // Forty lines reach far enough into the tail for the sum to come within 1e-12 of one.
    const auto lines = NominalIsotopeConvolution(formula, table, 40);
    double sum = 0;
    for (const IsotopeLine& line : lines)
        sum += line.abundance;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Near 2000 Da the second line is the strongest after the first.
    EXPECT_GT(lines[1].abundance, 0.9 * lines[0].abundance);
    // Carbon's isotopes lie about 1.00335 Da apart and nitrogen's about 0.99703, so the spacing of
    // a mixed pattern falls between these bounds.
    for (size_t k = 1; k < 5; ++k) {
        const double step = lines[k].mass - lines[k - 1].mass;
        EXPECT_GT(step, 0.995) << k;
        EXPECT_LT(step, 1.0034) << k;
    }
    // An element the table does not know adds nothing.
    const auto same = NominalIsotopeConvolution({{"C", 3}, {"Xx", 4}}, table, 4);
    const auto carbon = NominalIsotopeConvolution({{"C", 3}}, table, 4);
    ASSERT_EQ(same.size(), carbon.size());
    for (size_t k = 0; k < same.size(); ++k)
        EXPECT_EQ(same[k].abundance, carbon[k].abundance);
}

TEST(PeptideSpectrum, PatternsStandWhereTheTrueListSays) {
    PeptideSpectrumOptions options;
    options.points = 40000;
    const PeptideSpectrum s = MakePeptideSpectrum(options);
    ASSERT_EQ(s.intensities.size(), 40000u);
    ASSERT_EQ(s.masses.size(), 40000u);
    EXPECT_LT(s.masses.front(), 800.0);
    EXPECT_GT(s.masses.back(), 4000.0);
    // The binary search for each peak below relies on this order.
    EXPECT_TRUE(std::is_sorted(s.masses.begin(), s.masses.end()));
    ASSERT_EQ(s.peaks.size(), 30u);
    for (size_t i = 0; i < s.peaks.size(); ++i) {
        const PeptidePeak& peak = s.peaks[i];
        EXPECT_EQ(peak.charge, 1);
        EXPECT_GE(peak.monoisotopicMass, 800.0);
        EXPECT_LE(peak.monoisotopicMass, 4000.0);
        if (i > 0) {
            EXPECT_GT(peak.monoisotopicMass, s.peaks[i - 1].monoisotopicMass + 20.0);
        }
        EXPECT_NEAR(peak.pattern[0].mass, peak.monoisotopicMass, 1e-9);
        // The spectrum's maximum near the strongest line is the height over baseline.
        const auto strongest = std::max_element(
            peak.pattern.begin(), peak.pattern.end(),
            [](const IsotopeLine& a, const IsotopeLine& b) { return a.abundance < b.abundance; });
        // Finds the first sample at or above the line's mass; the window then takes three samples
        // on either side, so the index must be at least 3 or the unsigned subtraction wraps.
        const auto at = std::lower_bound(s.masses.begin(), s.masses.end(), strongest->mass);
        const size_t centre = static_cast<size_t>(at - s.masses.begin());
        double top = 0;
        for (size_t j = centre - 3; j <= centre + 3; ++j)
            top = std::max(top, s.intensities[j]);
        const double base =
            options.baseline * std::exp(-(s.masses[centre] - s.masses[0]) / options.baselineDecay);
        // Sampling a line of a few points misses the apex by at most a quarter.
        EXPECT_LT(top - base, peak.height * 1.05 + 5 * options.noise) << i;
        // Together the two bounds allow, for a height of 1000 and noise of 10, a top between 700
        // and 1100 over the baseline.
        EXPECT_GT(top - base, peak.height * 0.75 - 5 * options.noise) << i;
    }
    // Far from every pattern only baseline and noise remain.
    const size_t quiet = 10;
    EXPECT_NEAR(s.intensities[quiet],
                options.baseline *
                    std::exp(-(s.masses[quiet] - s.masses[0]) / options.baselineDecay),
                6 * options.noise);
}

TEST(PeptideSpectrum, SeededAndWithChargesForTheIonTrapKind) {
    PeptideSpectrumOptions options;
    options.points = 5000;
    // Exact equality is intended: two calls with the same options must agree in every sample.
    EXPECT_EQ(MakePeptideSpectrum(options).intensities, MakePeptideSpectrum(options).intensities);
    PeptideSpectrumOptions other = options;
    other.seed = 7;
    EXPECT_NE(MakePeptideSpectrum(other).intensities, MakePeptideSpectrum(options).intensities);

    options.multipleCharges = true;
    const PeptideSpectrum s = MakePeptideSpectrum(options);
    // Indexed by charge, so slot 0 stays unused. The assertions in the loop must come before the
    // increment, as they keep the index inside the array.
    int charged[4] = {0, 0, 0, 0};
    for (const PeptidePeak& peak : s.peaks) {
        ASSERT_GE(peak.charge, 1);
        ASSERT_LE(peak.charge, 3);
        ++charged[peak.charge];
        // Lines of charge z lie 1/z apart in m/z.
        EXPECT_NEAR(peak.pattern[1].mass - peak.pattern[0].mass, 1.0 / peak.charge,
                    0.01 / peak.charge);
    }
    // Without these two counts the loop would also pass if every peak had the same charge.
    EXPECT_GT(charged[2] + charged[3], 0);
    EXPECT_GT(charged[1], 0);
}

} // namespace

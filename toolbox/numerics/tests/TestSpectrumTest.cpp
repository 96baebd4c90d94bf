/*
 * Checks a synthetic spectrum against formulas written out here: peaks on a linear plus a decaying
 * baseline, then the statistics of the noise, then the refusal of an invalid peak. Peaks, baseline
 * and noise are configured first and evaluated on the grid afterwards.
 */
#include "toolbox/numerics/TestSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using VEXA::QUOR::CTestSpectrum;

TEST(TestSpectrumTest, PeaksAndBaselineAsGiven) {
    CTestSpectrum spectrum(100.0, 0.01, 1001);
    spectrum.AddGaussian(102.0, 50.0, 0.05).AddEMG(105.0, 20.0, 0.04, 0.03);
    spectrum.SetBaseline(3.0, 0.5).SetDecayingBaseline(10.0, 2.0);
    const std::vector<double> x = spectrum.Abscissae();
    const std::vector<double> y = spectrum.Signal();
    ASSERT_EQ(x.size(), 1001u);
    EXPECT_EQ(x.front(), 100.0);
    EXPECT_DOUBLE_EQ(x.back(), 110.0);
    auto baseline = [](double v) {
        return 3.0 + 0.5 * (v - 100.0) + 10.0 * std::exp(-(v - 100.0) / 2.0);
    };
    // Index 200 is x = 102, too far from the peak at 105 for that one to contribute noticeably.
    EXPECT_NEAR(y[200] - baseline(x[200]), 50.0, 1e-9); // the Gaussian's top
    EXPECT_NEAR(y[0], baseline(100.0), 1e-12);          // nothing but baseline
    for (size_t i = 0; i < x.size(); i += 37)
        EXPECT_NEAR(y[i], spectrum.SignalAt(x[i]), 1e-12);
    // The EMG's top is its given height (on the grid, a little below the true top).
    double top = 0;
    for (size_t i = 480; i < 540; ++i)
        top = std::max(top, y[i] - baseline(x[i]));
    EXPECT_NEAR(top, 20.0, 0.5);
    EXPECT_GT(spectrum.Peaks()[1].area, 0.0);
    EXPECT_NEAR(spectrum.Peaks()[0].area, 50.0 * 0.05 * std::sqrt(2 * M_PI), 1e-12);
}

TEST(TestSpectrumTest, NoiseIsReproducibleAndOfTheGivenLevel) {
    CTestSpectrum spectrum(0.0, 1.0, 50000);
    spectrum.SetBaseline(100.0).SetNoise(2.0);
    std::vector<double> x, a, b;
    spectrum.Generate(x, a);
    spectrum.Generate(x, b);
    // Equality shows that each call restarts the random sequence from the seed instead of
    // continuing it.
    EXPECT_EQ(a, b);
    double sum = 0, sum2 = 0;
    for (double v : a) {
        sum += v - 100.0;
        sum2 += (v - 100.0) * (v - 100.0);
    }
    // The mean of 50000 draws scatters by about 2 / sqrt(50000) = 0.009, so 0.05 leaves over five
    // standard errors.
    EXPECT_NEAR(sum / a.size(), 0.0, 0.05);
    EXPECT_NEAR(std::sqrt(sum2 / a.size()), 2.0, 0.05);
    spectrum.SetSeed(2);
    spectrum.Generate(x, b);
    EXPECT_NE(a, b);
}

TEST(TestSpectrumTest, ImpossibleEmgIsRefused) {
    CTestSpectrum spectrum(0.0, 1.0, 10);
    EXPECT_THROW(spectrum.AddEMG(5.0, 1.0, 0.0, 1.0), std::invalid_argument);
    // The throw has to come before the peak is stored.
    EXPECT_TRUE(spectrum.Peaks().empty());
}

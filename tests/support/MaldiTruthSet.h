#pragma once
// The MALDI-TOF sets with known truth on which the annotation's precision and recall are
// measured: 30 singly charged averagine species with monoisotopic masses from 850 to
// 3800 Da on an axis from 800 to 4000 Da uniform in flight time, Gaussian lines of FWHM
// 0.05 + m/15000 Da, constant noise and a part growing with the signal, an exponentially
// falling baseline, heights over two decades. Among the species stand three pairs of
// envelopes 1.5, 2.0 and 3.0 Da apart, and one species at 15 times the noise 2.5 Da above
// one 50 times higher. The seed decides the species and the noise; the same seed gives
// the same species at every number of points.

#include <cstdint>
#include <vector>

#include "tests/support/PeptideSpectrum.h"

namespace suite::test {

// The sizes the sets are measured at: the same range sampled ever more densely.
inline constexpr int32_t kMaldiTruthSizes[] = {100000, 1000000, 10000000};

PeptideSpectrumOptions MaldiTruthOptions(int32_t points, uint32_t seed = 20261228);

// A stretch from low to high of such a set, sampled as densely as a set of points over the
// whole axis, with the given patterns (placed exactly) instead of the 30 species: small
// spectra for the cases the sets hold.
PeptideSpectrumOptions MaldiTruthStretch(int32_t points, double low, double high,
                                         const std::vector<PatternPlacement>& placements,
                                         uint32_t seed = 1);

// One reported pattern: its monoisotopic m/z and charge.
struct ReportedPattern {
    double mass = 0.0;
    int charge = 1;
};

struct TruthScore {
    int species = 0;        // in the truth
    int found = 0;          // species with a report of their charge within the tolerance
    int reported = 0;       // reports in all
    double precision = 0.0; // found / reported (a second report of a species is false)
    double medianPpm = 0.0; // median absolute error of the found species
    double meanPpm = 0.0;   // mean signed error of the found species (a bias shows here)
};

// Scores reports against the monoisotopic masses of the truth, each species matched by
// its nearest report of its charge within tolerancePpm.
TruthScore ScoreMonoisotopic(const PeptideSpectrum& truth,
                             const std::vector<ReportedPattern>& reports,
                             double tolerancePpm = 50.0);

// The m/z of every line the generator drew (ascending).
std::vector<double> TrueLines(const PeptideSpectrum& truth);

// The masses more than tolerancePpm away from every true line: peaks a line list should
// not hold.
int CountJunk(const PeptideSpectrum& truth, const std::vector<double>& masses,
              double tolerancePpm = 50.0);

} // namespace suite::test

#pragma once
// Synthetic MALDI-TOF peptide spectra for tests and sample data: about 30 averagine
// isotope patterns between 800 and 4000 Da as Gaussian lines whose width grows with
// mass, on an exponential baseline with seeded noise, sampled at the points of a TOF
// calibration. The true peaks come with it. The ion-trap kind samples a linear
// ion-trap axis instead, with lines of one width for every mass and charges 1 to 3; the
// ICR kind an axis evenly spaced in cyclotron frequency.
//
// Each pattern is the plain polynomial convolution of the elements' isotope
// distributions at nominal resolution (one bin per nucleon), every bin carrying the
// abundance-weighted mean of its exact masses, so the isotope lines stand where their
// masses are, not at whole-dalton steps.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {
class CPerioTab;
}

namespace suite::test {

// One nominal isotope line: relative abundance (the bins sum to 1 before the cut) and
// its mean exact mass.
struct IsotopeLine {
    double abundance = 0.0;
    double mass = 0.0;
};

// The isotope distribution of a formula (element symbol, count) at nominal resolution:
// bin k holds the molecules with k nucleons more than the monoisotopic one, cut to
// length bins. Elements not in the table are skipped. An element's distribution is
// convolved into the result once per atom.
std::vector<IsotopeLine>
NominalIsotopeConvolution(const std::vector<std::pair<std::string, int>>& formula,
                          VEXA::QUOR::CPerioTab& table, size_t length = 16);

// The whole-number averagine formula of a monoisotopic neutral mass.
std::vector<std::pair<std::string, int>> AveragineFormula(double monoisotopicMass,
                                                          VEXA::QUOR::CPerioTab& table);

struct PeptidePeak {
    double monoisotopicMass = 0.0; // m/z of the monoisotopic line of the ion
    int charge = 1;
    double height = 0.0; // apex of the most abundant line above the baseline
    std::vector<IsotopeLine> pattern;
};

// A pattern placed by the caller: the m/z of its monoisotopic line (approximately: the
// averagine formula of that mass decides the exact value), its charge and the apex height
// of its strongest line.
struct PatternPlacement {
    double mz = 0.0;
    int charge = 1;
    double height = 0.0;
    // The pattern moved so that its monoisotopic line stands at mz exactly (for envelopes a
    // given distance apart).
    bool exact = false;
};

struct PeptideSpectrumOptions {
    int32_t points = 100000;
    int peptides = 30;
    double lowMass = 800.0; // range of the monoisotopic m/z
    double highMass = 4000.0;
    bool multipleCharges = false; // charges 1 to 3 (ion-trap kind), else 1
    uint32_t seed = 20040317;
    double resolution = 8000.0;   // m / FWHM of every line
    double baseline = 1500.0;     // baseline at the low end of the axis
    double baselineDecay = 900.0; // in Da
    double noise = 12.0;          // standard deviation of the noise
    bool ionTrap = false;         // a linear ion-trap axis instead of the TOF one
    bool icr = false;             // an ICR frequency axis instead of the TOF one
    double width = 0.0;           // FWHM of every line in Da; 0: from the resolution
    double widthOffset = 0.0;     // added to m / resolution when the width comes from it
    // The part of the noise that grows with the signal: the lines' values get a Gaussian
    // deviate of signalNoise times the value as its standard deviation, on top of the
    // constant noise.
    double signalNoise = 0.0;
    // Ends of the axis in m/z; 0: 100 below lowMass and 200 above highMass.
    double axisLow = 0.0;
    double axisHigh = 0.0;
    // When not empty, these patterns instead of the random ones (peptides and the
    // charge choice are then not used); they may overlap.
    std::vector<PatternPlacement> placements;
};

// The ion-trap set: charges 1 to 3 between m/z 800 and 2000, lines of 0.35 Da on an
// ion-trap axis, no baseline (an ion trap records none).
PeptideSpectrumOptions IonTrapOptions();

struct PeptideSpectrum {
    std::vector<double> intensities;
    std::vector<double> masses;            // the m/z of every point (the calibrator's axis)
    std::vector<PeptidePeak> peaks;        // ascending in mass
    VEXA::QUOR::CCalibrator calibrator{1}; // TOF (ion trap, ICR): point index to m/z
};

PeptideSpectrum MakePeptideSpectrum(const PeptideSpectrumOptions& options = {});

} // namespace suite::test

#include "tests/support/PeptideSpectrum.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/peaks/BldBlock.h"
#include "toolbox/peaks/PerioTab.h"

namespace suite::test {

namespace QUOR = VEXA::QUOR;

namespace {

constexpr double kProton = 1.00727646688;

// Convolution of two nominal distributions, each bin's mass kept as the
// abundance-weighted sum until the end.
std::vector<IsotopeLine> Convolve(const std::vector<IsotopeLine>& a,
                                  const std::vector<IsotopeLine>& b, size_t length) {
    std::vector<IsotopeLine> out(std::min(length, a.size() + b.size() - 1));
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size() && i + j < out.size(); ++j) {
            const double p = a[i].abundance * b[j].abundance;
            out[i + j].abundance += p;
            // Weighted mass sum: masses add, weights multiply.
            out[i + j].mass += p * (a[i].mass + b[j].mass);
        }
    }
    for (IsotopeLine& line : out)
        line.mass = line.abundance > 0.0 ? line.mass / line.abundance : 0.0;
    return out;
}

} // namespace

std::vector<IsotopeLine>
NominalIsotopeConvolution(const std::vector<std::pair<std::string, int>>& formula,
                          QUOR::CPerioTab& table, size_t length) {
    if (table.InitOk() != 1)
        table.InitPerioTab();
    std::vector<IsotopeLine> result{{1.0, 0.0}};
    for (const auto& [symbol, count] : formula) {
        QUOR::CAtoms* atom = nullptr;
        if (count <= 0 || table.GetAtom(symbol, &atom) != 1 || atom == nullptr)
            continue;
        const int n = atom->NumberOfIsotopes();
        int lightest = 0;
        for (int i = 1; i < n; ++i)
            if (atom->IntMasses(i) < atom->IntMasses(lightest))
                lightest = i;
        double total = 0.0;
        for (int i = 0; i < n; ++i)
            total += atom->Abundances(i);
        std::vector<IsotopeLine> element;
        for (int i = 0; i < n; ++i) {
            const size_t bin = static_cast<size_t>(atom->IntMasses(i) - atom->IntMasses(lightest));
            if (element.size() <= bin)
                element.resize(bin + 1);
            element[bin].abundance += atom->Abundances(i) / total;
            element[bin].mass += atom->Abundances(i) / total * atom->IsoMasses(i);
        }
        for (IsotopeLine& line : element)
            line.mass = line.abundance > 0.0 ? line.mass / line.abundance : 0.0;
        for (int k = 0; k < count; ++k)
            result = Convolve(result, element, length);
    }
    return result;
}

std::vector<std::pair<std::string, int>> AveragineFormula(double monoisotopicMass,
                                                          QUOR::CPerioTab& table) {
    if (table.InitOk() != 1)
        table.InitPerioTab();
    QUOR::CBldBlock block(table);
    block.CalcComp(monoisotopicMass);
    std::vector<QUOR::BldMassDta> elements;
    block.GetBld1MassData(elements);
    std::vector<std::pair<std::string, int>> formula;
    for (const QUOR::BldMassDta& e : elements)
        formula.emplace_back(e.Get_Symbol(),
                             static_cast<int>(std::lround(std::max(0.0, e.Get_Number()))));
    return formula;
}

PeptideSpectrumOptions IonTrapOptions() {
    PeptideSpectrumOptions options;
    options.ionTrap = true;
    options.multipleCharges = true;
    options.width = 0.27;
    options.baseline = 0.0;
    // Multiply charged ions of peptides crowd into the lower m/z range.
    options.highMass = 2000.0;
    return options;
}

PeptideSpectrum MakePeptideSpectrum(const PeptideSpectrumOptions& options) {
    PeptideSpectrum spectrum;
    const int32_t points = std::max<int32_t>(options.points, 2);

    if (options.ionTrap) {
        // mass = c0 + c1 * scan value, one scan value per point.
        QUOR::CTraplinCalibrationConstants constants;
        constants.c0 = options.lowMass - 100.0;
        constants.c1 = (options.highMass + 200.0 - constants.c0) / (points - 1);
        constants.c2 = 0.0;
        constants.m_indexOffset = 0.0;
        constants.m_indexPerRaw = 1.0;
        spectrum.calibrator = QUOR::CCalibrator(QUOR::CCalibrator::STRATEGY_TRAPLIN);
        spectrum.calibrator.SetCalibConstants(constants);
    } else if (options.icr) {
        // The ICR axis: cyclotron frequency f = c2 / m (the law of calibration mode 0),
        // the points running down the frequency from the low end of the axis to its high
        // end at even steps, as the transient's spectrum has them. c2 in Hz times m/z is
        // that of a magnet of about 6.6 T.
        const double c2 = 1.0e8;
        const double low = options.axisLow > 0.0 ? options.axisLow : options.lowMass - 100.0;
        const double high = options.axisHigh > 0.0 ? options.axisHigh : options.highMass + 200.0;
        QUOR::CICRCalibrationConstants constants;
        constants.m_calibMode = 0;
        constants.c2 = c2;
        constants.m_numPoints = points;
        constants.m_rawStart = c2 / high;
        constants.m_rawSpan = c2 / low - c2 / high;
        spectrum.calibrator = QUOR::CCalibrator(QUOR::CCalibrator::STRATEGY_ICR);
        spectrum.calibrator.SetCalibConstants(constants);
    } else {
        // The TOF axis: flight time t = sqrt(m / c1) * 1e6 ns; the first point lies a
        // little below the lowest pattern and the last beyond the highest one. The delay
        // is whole nanoseconds and the time base a single real, as the parameter files
        // keep them.
        const double c1 = 1108033.24;
        auto flightTime = [c1](double mass) { return std::sqrt(mass * 1e12 / c1); };
        const double lowTime =
            flightTime(options.axisLow > 0.0 ? options.axisLow : options.lowMass - 100.0);
        const double highTime =
            flightTime(options.axisHigh > 0.0 ? options.axisHigh : options.highMass + 200.0);
        auto constants = QUOR::CTOFCalibrationConstants();
        constants.m_delay = std::floor(lowTime);
        constants.m_timebase = static_cast<float>((highTime - constants.m_delay) / (points - 1));
        constants.c0 = 0.0;
        constants.c1 = c1;
        constants.c2 = 0.0;
        spectrum.calibrator = QUOR::CCalibrator(1);
        spectrum.calibrator.SetCalibConstants(constants);
    }
    spectrum.calibrator.IndexToMass(0, points - 1, spectrum.masses);
    spectrum.masses.resize(static_cast<size_t>(points));

    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);

    // Monoisotopic m/z spread over the range, each jittered within its slot so that
    // patterns never overlap.
    QUOR::CPerioTab table;
    table.InitPerioTab();
    const bool placed = !options.placements.empty();
    const int count =
        placed ? static_cast<int>(options.placements.size()) : std::max(options.peptides, 0);
    const double slot = (options.highMass - options.lowMass) / std::max(count, 1);
    for (int i = 0; i < count; ++i) {
        PeptidePeak peak;
        double mz = 0.0;
        if (placed) {
            const PatternPlacement& p = options.placements[static_cast<size_t>(i)];
            peak.charge = std::max(p.charge, 1);
            mz = p.mz;
        } else {
            peak.charge =
                options.multipleCharges ? 1 + static_cast<int>(unit(random) * 3.0) % 3 : 1;
            mz = options.lowMass + slot * (i + 0.1 + 0.5 * unit(random));
        }
        const double neutral = (mz - kProton) * peak.charge;
        const auto formula = AveragineFormula(neutral, table);
        const auto lines = NominalIsotopeConvolution(formula, table, 16);
        double mono = 0.0;
        for (const auto& [symbol, n] : formula) {
            QUOR::CAtoms* atom = nullptr;
            if (table.GetAtom(symbol, &atom) == 1 && atom)
                mono += n * atom->GetMonoMass();
        }
        peak.monoisotopicMass = (mono + peak.charge * kProton) / peak.charge;
        const double shift = placed && options.placements[static_cast<size_t>(i)].exact
                                 ? mz - peak.monoisotopicMass
                                 : 0.0;
        peak.monoisotopicMass += shift;
        for (const IsotopeLine& line : lines)
            peak.pattern.push_back(
                {line.abundance, (line.mass + peak.charge * kProton) / peak.charge + shift});
        // Heights spread over two decades.
        peak.height = placed ? options.placements[static_cast<size_t>(i)].height
                             : 300.0 * std::pow(10.0, 2.0 * unit(random));
        spectrum.peaks.push_back(std::move(peak));
    }
    std::sort(spectrum.peaks.begin(), spectrum.peaks.end(),
              [](const PeptidePeak& a, const PeptidePeak& b) {
                  return a.monoisotopicMass < b.monoisotopicMass;
              });

    // Baseline and noise, then the lines (into a series of their own when their noise
    // grows with them).
    std::vector<double>& y = spectrum.intensities;
    std::vector<double> signal;
    if (options.signalNoise > 0.0)
        signal.assign(static_cast<size_t>(points), 0.0);
    std::vector<double>& lineSum = signal.empty() ? y : signal;
    y.resize(static_cast<size_t>(points));
    const double* mass = spectrum.masses.data();
    for (int32_t i = 0; i < points; ++i)
        y[i] = options.baseline * std::exp(-(mass[i] - mass[0]) / options.baselineDecay) +
               options.noise * normal(random);
    for (const PeptidePeak& peak : spectrum.peaks) {
        double strongest = 0.0;
        for (const IsotopeLine& line : peak.pattern)
            strongest = std::max(strongest, line.abundance);
        for (const IsotopeLine& line : peak.pattern) {
            const double amplitude = peak.height * line.abundance / strongest;
            if (amplitude < 1e-3 * peak.height)
                continue;
            const double fwhm = options.width > 0.0
                                    ? options.width
                                    : options.widthOffset + line.mass / options.resolution;
            const double sigma = fwhm / 2.3548200450309493;
            const auto first = std::lower_bound(spectrum.masses.begin(), spectrum.masses.end(),
                                                line.mass - 6.0 * sigma);
            const auto last =
                std::upper_bound(first, spectrum.masses.end(), line.mass + 6.0 * sigma);
            const double scale = -0.5 / (sigma * sigma);
            for (auto it = first; it != last; ++it) {
                const double d = *it - line.mass;
                lineSum[static_cast<size_t>(it - spectrum.masses.begin())] +=
                    amplitude * std::exp(d * d * scale);
            }
        }
    }
    if (!signal.empty()) {
        // A generator of its own, so that the constant noise stays what the seed made it.
        std::mt19937 counting(options.seed ^ 0x5bd1e995u);
        std::normal_distribution<double> deviate(0.0, 1.0);
        for (size_t i = 0; i < signal.size(); ++i)
            y[i] += signal[i] * (1.0 + options.signalNoise * deviate(counting));
    }
    return spectrum;
}

} // namespace suite::test

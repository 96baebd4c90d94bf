#include "tests/support/MaldiTruthSet.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace suite::test {

namespace {

constexpr int kSpecies = 30;
constexpr double kLowest = 850.0, kHighest = 3800.0;

// The envelopes placed close to another one: the slot they take, how far above the first
// the second stands, and the height of the second over the first's.
struct CloseEnvelopes {
    int slot;
    double distance;
    double ratio;
};
constexpr CloseEnvelopes kClose[] = {
    {3, 1.5, 0.5}, {10, 2.0, 0.5}, {17, 3.0, 0.8}, {22, 2.5, 1.0 / 50.0}};
constexpr int kSlots = kSpecies - static_cast<int>(std::size(kClose));

bool Within(double a, double b, double tolerancePpm) {
    return std::fabs(a - b) <= tolerancePpm * 1e-6 * b;
}

} // namespace

PeptideSpectrumOptions MaldiTruthOptions(int32_t points, uint32_t seed) {
    PeptideSpectrumOptions o;
    o.points = points;
    o.seed = seed;
    o.lowMass = kLowest;
    o.highMass = kHighest;
    o.axisLow = 800.0;
    o.axisHigh = 4000.0;
    o.resolution = 15000.0;
    o.widthOffset = 0.05;
    o.noise = 12.0;
    o.signalNoise = 0.02;
    o.baseline = 1500.0;
    o.baselineDecay = 900.0;
    // The places and heights come from a generator of their own, so that they do not
    // depend on the number of points.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The slots leave room above the highest for the widest pair.
    const double slot = (kHighest - kLowest - 3.0) / kSlots;
    for (int i = 0; i < kSlots; ++i) {
        const double mz = kLowest + slot * (i + 0.05 + 0.5 * unit(random));
        const double height = 300.0 * std::pow(10.0, 2.0 * unit(random));
        const auto close = std::find_if(std::begin(kClose), std::end(kClose),
                                        [i](const CloseEnvelopes& c) { return c.slot == i; });
        if (close == std::end(kClose)) {
            o.placements.push_back({mz, 1, height, true});
        } else if (close->ratio < 0.1) {
            // The weak one at 15 times the noise, the strong one 50 times higher.
            o.placements.push_back({mz, 1, 15.0 * o.noise / close->ratio, true});
            o.placements.push_back({mz + close->distance, 1, 15.0 * o.noise, true});
        } else {
            // Both within the two decades.
            const double first = 300.0 / close->ratio * std::pow(10.0, 1.6 * unit(random));
            o.placements.push_back({mz, 1, first, true});
            o.placements.push_back({mz + close->distance, 1, first * close->ratio, true});
        }
    }
    return o;
}

PeptideSpectrumOptions MaldiTruthStretch(int32_t points, double low, double high,
                                         const std::vector<PatternPlacement>& placements,
                                         uint32_t seed) {
    PeptideSpectrumOptions o = MaldiTruthOptions(points, seed);
    const double axisLow = o.axisLow, axisHigh = o.axisHigh;
    // Uniform in flight time: the points of the stretch in proportion to its share of the
    // square root of the mass.
    o.points = static_cast<int32_t>(std::lround(points * (std::sqrt(high) - std::sqrt(low)) /
                                                (std::sqrt(axisHigh) - std::sqrt(axisLow))));
    o.baseline *= std::exp(-(low - axisLow) / o.baselineDecay);
    o.axisLow = o.lowMass = low;
    o.axisHigh = o.highMass = high;
    o.placements.clear();
    for (PatternPlacement p : placements) {
        p.exact = true;
        o.placements.push_back(p);
    }
    return o;
}

TruthScore ScoreMonoisotopic(const PeptideSpectrum& truth,
                             const std::vector<ReportedPattern>& reports, double tolerancePpm) {
    TruthScore score;
    score.species = static_cast<int>(truth.peaks.size());
    score.reported = static_cast<int>(reports.size());
    std::vector<double> errors;
    double signedSum = 0.0;
    for (const PeptidePeak& peak : truth.peaks) {
        double best = -1.0, signedBest = 0.0;
        for (const ReportedPattern& r : reports) {
            if (r.charge != peak.charge || !Within(r.mass, peak.monoisotopicMass, tolerancePpm))
                continue;
            const double ppm = (r.mass - peak.monoisotopicMass) / peak.monoisotopicMass * 1e6;
            if (best < 0.0 || std::fabs(ppm) < best)
                best = std::fabs(ppm), signedBest = ppm;
        }
        if (best >= 0.0)
            errors.push_back(best), signedSum += signedBest;
    }
    score.found = static_cast<int>(errors.size());
    score.precision = score.reported > 0 ? static_cast<double>(score.found) / score.reported : 0.0;
    if (!errors.empty()) {
        score.meanPpm = signedSum / static_cast<double>(errors.size());
        std::sort(errors.begin(), errors.end());
        const size_t h = errors.size() / 2;
        score.medianPpm = errors.size() % 2 ? errors[h] : 0.5 * (errors[h - 1] + errors[h]);
    }
    return score;
}

std::vector<double> TrueLines(const PeptideSpectrum& truth) {
    std::vector<double> lines;
    for (const PeptidePeak& peak : truth.peaks) {
        double strongest = 0.0;
        for (const IsotopeLine& line : peak.pattern)
            strongest = std::max(strongest, line.abundance);
        // The generator's own cut: lines below a thousandth of the strongest are not drawn.
        for (const IsotopeLine& line : peak.pattern)
            if (line.abundance / strongest >= 1e-3)
                lines.push_back(line.mass);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

int CountJunk(const PeptideSpectrum& truth, const std::vector<double>& masses,
              double tolerancePpm) {
    const std::vector<double> lines = TrueLines(truth);
    int junk = 0;
    for (double m : masses) {
        const auto above = std::lower_bound(lines.begin(), lines.end(), m);
        const bool near = (above != lines.end() && Within(m, *above, tolerancePpm)) ||
                          (above != lines.begin() && Within(m, *std::prev(above), tolerancePpm));
        junk += near ? 0 : 1;
    }
    return junk;
}

} // namespace suite::test

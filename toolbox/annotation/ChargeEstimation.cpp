#include "toolbox/annotation/ChargeEstimation.h"

#include <algorithm>
#include <cmath>

#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

namespace {

// First index of the largest value above 0 in [first, last]; `first` when none is.
size_t MostIntense(const std::vector<double>& values, size_t first, size_t last) {
    size_t best = first;
    double largest = 0.0;
    for (size_t i = first; i <= last && i < values.size(); ++i)
        if (values[i] > largest)
            largest = values[i], best = i;
    return best;
}

} // namespace

void CChargeEstimation::Scoring(const std::vector<double>& theoryMasses, const std::vector<double>& theoryIntensities,
                                const std::vector<double>& measuredMasses,
                                const std::vector<double>& measuredIntensities, unsigned firstPeak,
                                unsigned lastPeak, double sigma, double window, std::vector<int>& bestAssignment,
                                double& Score, double& MassScore, double& IntensityScore, double& mzShift,
                                double& Factor) {
    Score = MassScore = IntensityScore = Factor = 0.0;
    if (theoryMasses.empty() || theoryMasses.size() != theoryIntensities.size()) {
        CQUORError::Log(7, "CChargeEstimation: pattern vector sizes not correct");
        return;
    }
    if (firstPeak > lastPeak) {
        CQUORError::Log(7, "CChargeEstimation: firstPeak > lastPeak");
        return;
    }
    // The range never reaches past the measured peaks given.
    const size_t measured = std::min(measuredMasses.size(), measuredIntensities.size());
    if (measured == 0 || firstPeak >= measured)
        return;
    const size_t last = std::min<size_t>(lastPeak, measured - 1);

    const size_t n = theoryMasses.size();
    std::vector<std::vector<int>> candidates(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = firstPeak; k <= last; ++k)
            if (std::fabs(measuredMasses[k] - theoryMasses[i]) < window)
                candidates[i].push_back(static_cast<int>(k));

    const size_t strongestTheory = MostIntense(theoryIntensities, 0, n - 1);
    const int strongestMeasured = static_cast<int>(MostIntense(measuredIntensities, firstPeak, last));

    std::vector<int> assignment(n, -1);
    std::vector<int> single(n, -1);
    single[strongestTheory] = strongestMeasured;

    auto evaluate = [&](int assigned) {
        const std::vector<int>& a = assigned == 1 ? single : assignment;
        double mass = 0.0, intensity = 0.0, shift = 0.0, factor = 0.0;
        ScoreCalculation(theoryMasses, theoryIntensities, measuredMasses, measuredIntensities, a, sigma, mass,
                         intensity, shift, factor);
        const double score = mass * intensity;
        if (score > Score) {
            Score = score;
            MassScore = mass;
            IntensityScore = intensity;
            mzShift = shift;
            Factor = factor;
            bestAssignment = a;
        }
    };

    // Lexicographic over the theoretical peaks (peak 0 most significant), unassigned
    // before the candidates, candidates ascending, assigned measured indices strictly
    // increasing; every assignment with at least one peak assigned is evaluated.
    auto walk = [&](auto&& self, size_t peak, int above, int assigned) -> void {
        if (peak == n) {
            if (assigned > 0)
                evaluate(assigned);
            return;
        }
        assignment[peak] = -1;
        self(self, peak + 1, above, assigned);
        for (int k : candidates[peak]) {
            if (k <= above)
                continue;
            assignment[peak] = k;
            self(self, peak + 1, k, assigned + 1);
        }
        assignment[peak] = -1;
    };
    walk(walk, 0, -1, 0);
}

void CChargeEstimation::ScoreCalculation(const std::vector<double>& t, const std::vector<double>& It,
                                         const std::vector<double>& m, const std::vector<double>& Im,
                                         const std::vector<int>& a, double sigma, double& MassScore,
                                         double& IntensityScore, double& mzShift, double& Factor) {
    Factor = 1.0;
    mzShift = 0.0;
    int count = 0;
    double sA = 0.0, sTT = 0.0, sMT = 0.0, sAll = 0.0;
    const size_t n = std::min({t.size(), It.size(), a.size()});
    for (size_t i = 0; i < It.size(); ++i)
        sAll += It[i];
    for (size_t i = 0; i < n; ++i) {
        if (a[i] < 0)
            continue;
        ++count;
        mzShift += m[a[i]] - t[i];
        if (It[i] != 0.0) {
            sA += It[i];
            sTT += It[i] * It[i];
            sMT += Im[a[i]] * It[i];
        }
    }
    if (count == 0) {
        MassScore = IntensityScore = mzShift = 0.0;
        return;
    }
    mzShift /= count;
    const double scale = sMT / sTT;
    MassScore = 1.0;
    IntensityScore = std::pow(sA / sAll, 4);
    std::vector<int> mIdx, tIdx;
    mIdx.reserve(count);
    tIdx.reserve(count);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] < 0)
            continue;
        mIdx.push_back(a[i]);
        tIdx.push_back(static_cast<int>(i));
        const double d = m[a[i]] - t[i] - mzShift;
        MassScore *= 1.414213562373095 * std::exp(-d * d / (2.0 * sigma * sigma));
        const double r = Im[a[i]] / (scale * It[i]);
        if (std::fabs(r) <= 1.0)
            IntensityScore *= r * r;
        else
            IntensityScore /= r * r;
    }
    if (MassScore == 0.0 && IntensityScore == 0.0)
        return;
    if (count == 1)
        MassScore = std::min(MassScore, 1.0);
    else
        MassScore *= std::pow(2.5, count - 1);
    for (size_t j = 1; j < mIdx.size(); ++j) {
        const int g = mIdx[j] - mIdx[j - 1];
        if (g != 1) {
            MassScore *= std::pow(0.5, g);
            Factor *= std::pow(2.0, g - 1);
        }
        if (tIdx[j] != tIdx[j - 1] + 1) {
            MassScore *= 0.5;
            Factor *= 3.0;
        }
    }
    if (tIdx.front() != 0 && !It.empty() && It[0] > 0.2) {
        MassScore *= 0.5;
        Factor *= -1.0;
    }
}

} // namespace VEXA::QUOR

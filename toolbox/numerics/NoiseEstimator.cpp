/*
 * Derives noise levels in three independent ways, none of which keeps state between calls. The
 * median estimator clips the data around a robust centre again and again until peaks no longer
 * widen the spread. The rough estimator compares the variances of short windows spread over the
 * data, and the ion-trap functions do arithmetic on six-value parameter sets. Every public routine
 * returns an error code and writes its results after its checks have passed, so a caller has to
 * test the code before using them.
 */
#include "toolbox/numerics/NoiseEstimator.h"

#include "toolbox/numerics/MedFit.h"
#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VEXA::QUOR {

namespace {

// sqrt(pi/2): the mean absolute deviation of Gaussian noise times this is its standard deviation.
constexpr double kMeanAbsDevToSigma = 1.2533141373155;
constexpr size_t kTraplinSetSize = 6;

} // namespace

int CMedNoiseEst::Restrict(const std::vector<double>& data, int n, std::vector<double>& selection,
                           int& selected, double lower, double upper) {
    // The buffer grows but never shrinks, so entries from selected onwards are left over from
    // earlier passes; selected alone tells how many are valid.
    if (selection.size() < static_cast<size_t>(n))
        selection.resize(static_cast<size_t>(n));
    selected = 0;
    for (int i = 0; i < n; ++i)
        if (data[i] >= lower && data[i] <= upper)
            selection[selected++] = data[i];
    return CQUORError::OK;
}

int CMedNoiseEst::EstimateNoise(const std::vector<double>& data, int n, double& median,
                                double& noise) {
    // A negative n becomes 0 and a too large one the data size, which keeps the reads in Restrict
    // inside data.
    n = std::min<int>(std::max(n, 0), static_cast<int>(std::min<size_t>(
                                          data.size(), std::numeric_limits<int>::max())));
    CMedFit fit;
    double m = 0.0;
    double d = 0.0;
    int code = fit.medfit(data, n, &m, &d, 0.5);
    if (code != CQUORError::OK)
        return code;
    std::vector<double> selection(static_cast<size_t>(n));
    int selected = 0;
    // The first clip keeps only one deviation above the median: peaks lie above.
    Restrict(data, n, selection, selected, m - 4.0 * d, m + 1.0 * d);
    code = fit.medfit(selection, selected, &m, &d, 0.5);
    // Each pass clips the full data again rather than the previous selection, so values cut by the
    // narrow first clip can return. With m = 10 and d = 2 the first clip keeps 2 to 12, a later
    // one 2 to 18.
    for (int pass = 0; pass < 6 && code == CQUORError::OK; ++pass) {
        Restrict(data, n, selection, selected, m - 4.0 * d, m + 4.0 * d);
        code = fit.medfit(selection, selected, &m, &d, 0.5);
    }
    if (code != CQUORError::OK)
        return code;
    median = m;
    noise = d * kMeanAbsDevToSigma;
    return CQUORError::OK;
}

int CRoughNoiseEst::CalcVariancePiece(const double* values, int count, double& mean,
                                      double& variance) {
    // The caller guarantees a count of at least 1, the divisor below. Values 1 and 3 give mean 2,
    // mean square 5 and variance 1.
    double sum = 0.0;
    double sumSq = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += values[i];
        sumSq += values[i] * values[i];
    }
    mean = sum / count;
    // Population variance; rounding can leave a flat piece a hair below zero.
    variance = std::max(0.0, sumSq / count - mean * mean);
    return CQUORError::OK;
}

int CRoughNoiseEst::EstimateNoise(const std::vector<double>& data, int pieces, int pieceLength,
                                  std::vector<double>& pieceMeans, double& noise) {
    // This test has to precede the division by pieces below.
    if (pieces < 1 || pieceLength < 1) {
        CQUORError::Log(7, "CRoughNoiseEst::EstimateNoise, %d pieces of length %d", pieces,
                        pieceLength);
        return BAD_ARGUMENT;
    }
    // The division drops a remainder: 100 values in 3 pieces give segments of 33 starting at 0, 33
    // and 66, and the last value is not looked at.
    const size_t segment = data.size() / static_cast<size_t>(pieces);
    if (segment < static_cast<size_t>(pieceLength)) {
        CQUORError::Log(7, "CRoughNoiseEst::EstimateNoise, segment length %d < piece length %d",
                        static_cast<int>(segment), pieceLength);
        return SEGMENT_TOO_SHORT;
    }
    pieceMeans.clear();
    double smallest = std::numeric_limits<double>::infinity();
    for (int k = 0; k < pieces; ++k) {
        double mean = 0.0;
        double variance = 0.0;
        CalcVariancePiece(data.data() + static_cast<size_t>(k) * segment, pieceLength, mean,
                          variance);
        pieceMeans.push_back(mean);
        smallest = std::min(smallest, variance);
    }
    noise = std::sqrt(smallest);
    return CQUORError::OK;
}

int CTraplinNoiseV1::CalcTraplinNoises(const std::vector<double>& p, double& analyticalNoise,
                                       double& electronicNoise) {
    if (p.size() != kTraplinSetSize) {
        CQUORError::Log(7, "Size of traplinAcqParameter must be 6");
        return BAD_PARAMETER_SET;
    }
    analyticalNoise = p[5] * 0.4 * p[4];
    electronicNoise = p[0];
    return CQUORError::OK;
}

int CTraplinNoiseV1::CombineTraplinAcqParameter(const std::vector<std::vector<double>>& sets,
                                                std::vector<double> weights,
                                                std::vector<double>& combined) {
    // All checks come before combined is touched, so a refused call leaves it as it was.
    for (size_t i = 0; i < sets.size(); ++i) {
        if (sets[i].size() != kTraplinSetSize) {
            CQUORError::Log(7, "Size of traplinAcqParameter[i] must be 6");
            return BAD_PARAMETER_SET;
        }
    }
    if (sets.size() != weights.size()) {
        CQUORError::Log(7, "Size of traplinAcqParameterSet must be the same as weights.size()");
        return BAD_PARAMETER_SET;
    }
    // W and P1 become divisors below, so the weights and the p[1] values must not sum to zero.
    double W = 0.0, P1 = 0.0;
    double s0 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0;
    for (size_t j = 0; j < sets.size(); ++j) {
        const std::vector<double>& p = sets[j];
        const double w = weights[j];
        W += w;
        // Unlike the other sums, this one is not weighted: entry 1 of the result is the plain
        // total.
        P1 += p[1];
        s0 += w * p[0] * p[0];
        s2 += w * p[1] * p[2];
        s3 += w * p[1] * p[3];
        s4 += w * (p[1] * p[4]) * (p[1] * p[4]);
        s5 += w * p[5];
    }
    // Entries 0 and 4 are combined as root mean squares, 2, 3 and 5 linearly. Entries 2 to 4 are
    // averaged as products with p[1] and then divided by the total P1, so combined[1] *
    // combined[2] is the weighted mean of p[1] * p[2]. A single set of positive values with a
    // positive weight comes back unchanged, apart from rounding.
    combined.resize(kTraplinSetSize);
    combined[0] = std::sqrt(s0 / W);
    combined[1] = P1;
    combined[2] = s2 / (W * P1);
    combined[3] = s3 / (W * P1);
    combined[4] = std::sqrt(s4 / W) / P1;
    combined[5] = s5 / W;
    return CQUORError::OK;
}

} // namespace VEXA::QUOR

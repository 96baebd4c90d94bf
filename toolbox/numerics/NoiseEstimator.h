#pragma once
// Three ways of telling the noise level of a signal:
// - CMedNoiseEst: a robust median and noise standard deviation by repeated clipping
//   around the median (the sliding baseline);
// - CRoughNoiseEst: the quietest of several short windows;
// - CTraplinNoiseV1: the analytical and electronic noise of ion-trap spectra from six
//   acquisition parameters, and the combination of several parameter sets into one.

#include "toolbox/numerics/QUORError.h"

#include <vector>

namespace VEXA::QUOR {

class CMedNoiseEst {
public:
    // Median and noise (mean absolute deviation times sqrt(pi/2)) of the first n values
    // (n is limited to the data). Empty data give 2401.
    int EstimateNoise(const std::vector<double>& data, int n, double& median, double& noise);

private:
    // Copies the values of data[0..n-1] within [lower, upper] to the front of selection.
    int Restrict(const std::vector<double>& data, int n, std::vector<double>& selection,
                 int& selected, double lower, double upper);
};

class CRoughNoiseEst {
public:
    static constexpr CQUORError::ERRORCODES SEGMENT_TOO_SHORT = 1100;
    static constexpr CQUORError::ERRORCODES BAD_ARGUMENT =
        1800; // fewer than one piece or piece value

    // Splits the data into `pieces` segments and takes the first pieceLength values of
    // each: their means go to pieceMeans, the noise is the standard deviation of the
    // quietest piece.
    int EstimateNoise(const std::vector<double>& data, int pieces, int pieceLength,
                      std::vector<double>& pieceMeans, double& noise);

private:
    int CalcVariancePiece(const double* values, int count, double& mean, double& variance);
};

class CTraplinNoiseV1 {
public:
    static constexpr CQUORError::ERRORCODES BAD_PARAMETER_SET = 2500;

    // Analytical noise p5 * 0.4 * p4 and electronic noise p0 of one six-value set.
    int CalcTraplinNoises(const std::vector<double>& traplinAcqParameter, double& analyticalNoise,
                          double& electronicNoise);
    // One set standing for several, each weighted.
    int CombineTraplinAcqParameter(const std::vector<std::vector<double>>& traplinAcqParameterSet,
                                   std::vector<double> weights, std::vector<double>& combined);
};

} // namespace VEXA::QUOR

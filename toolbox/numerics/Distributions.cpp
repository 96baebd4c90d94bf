/*
 * Fits straight lines and parabolas, computes sample moments, and estimates noise and local mean
 * levels from vectors of doubles. The fits sum powers of the deviations from the mean abscissa,
 * and those on plain vectors use the conditioning helpers to decide whether the abscissae can
 * carry a fit. Both noise estimates share one pass over sample pairs, which derives a rough sigma
 * and then leaves out pairs beyond multiples of it. Some failure paths leave outputs unwritten, so
 * callers must look at the status before they read a result.
 */
#include "toolbox/numerics/Distributions.h"

#include "toolbox/numerics/Conditioning.h"
#include "toolbox/numerics/NumericalRecipes.h"
#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VEXA::QUOR {

namespace {

// sqrt(pi)/2: turns the mean absolute difference of two independent Gaussian values into
// their standard deviation.
constexpr double kMeanAbsDiffToSigma = 0.886226925452758;
// sqrt(pi)/8: the same for the mean cubed absolute difference.
constexpr double kMeanCubedDiffToSigma3 = 0.221556731363189513;

// Narrows a size to the int that the %d fields of the log messages expect.
int AsInt(size_t value) {
    return static_cast<int>(value);
}

// The k-th largest of values[1..size] (k from 1). Lists shorter than 20 values give
// k = 0 from the 5 % rule; they take the largest value, and an empty list gives 0.
double UpperValue(std::vector<double>& values, size_t size) {
    if (size == 0)
        return 0.0;
    // The cast truncates: 100 values give k = 5, 39 give 1, and 19 give 0, which max raises to 1.
    const unsigned int k =
        std::max(1u, static_cast<unsigned int>(0.05 * static_cast<double>(size)));
    // hpsel works with unit offsets, hence k + 1 elements. It collects the k largest values with
    // the smallest of them at heap[1], which is the k-th largest of the list.
    std::vector<double> heap(k + 1, 0.0);
    NUMREC::hpsel(k, static_cast<unsigned int>(size), values.data(), heap.data());
    return heap[1];
}

} // namespace

int CDistributions::DoLinearRegression(const std::vector<double>& x, const std::vector<double>& y,
                                       double* a, double* b, double* corrAB) {
    // Must come first, since the loops index y with the positions of x. The outputs are not
    // written on this path.
    if (x.size() != y.size()) {
        CQUORError::Log(7, "CDistributions::DoLinearRegression, x.size() = %d < y.size() = %d",
                        AsInt(x.size()), AsInt(y.size()));
        return SIZE_MISMATCH;
    }
    const double N = static_cast<double>(x.size());
    double Sx = 0.0, Sxx = 0.0, Sy = 0.0, Sxy = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        Sx += x[i];
        Sxx += x[i] * x[i];
        Sy += y[i];
        Sxy += x[i] * y[i];
    }
    // The line from the centred sums: N*Sxx - Sx^2 equals N times the centred Sxx, which
    // is formed without the cancellation of the raw sums.
    double cxx = 0.0, cxy = 0.0;
    // For empty input N is 0; the guard gives means of 0 instead of 0 / 0, and the fit is then
    // refused for lack of distinct abscissae.
    const double xBar = x.empty() ? 0.0 : Sx / N, yBar = x.empty() ? 0.0 : Sy / N;
    for (size_t i = 0; i < x.size(); ++i) {
        cxx += (x[i] - xBar) * (x[i] - xBar);
        cxy += (x[i] - xBar) * (y[i] - yBar);
    }
    int code = CQUORError::OK;
    // The determinant is judged against the size of its own terms, not against zero. For x = 1, 2,
    // 3 the centred sum is 2, so N * cxx = 6, the same as 3 * 14 - 6 * 6, and the scale is 42.
    if (DistinctAbscissae(x, 2) >= 2 && !SingularDeterminant(N * cxx, N * Sxx)) {
        *b = cxy / cxx;
        *a = yBar - *b * xBar;
    } else {
        *a = 0.0;
        *b = 0.0;
        CQUORError::Log(
            7,
            "CDistributions::DoLinearRegression, N*Sum(x[i]*x[i])-Sum(x[i])*Sum(x[i]) == 0, a, b "
            "not defined!");
        code = DEGENERATE;
    }
    // Reached after a refused fit too, so corrAB is still set and DEGENERATE is returned with it.
    // If Sxx is 0, as for empty input, NO_CORRELATION takes the place of that code. For x = 1, 2,
    // 3 the result is -6 / sqrt(42), about -0.926.
    if (Sxx != 0.0) {
        *corrAB = -Sx / std::sqrt(N * Sxx);
        return code;
    }
    *corrAB = 0.0;
    CQUORError::Log(
        7, "CDistributions::DoLinearRegression, N*Sum(x[i]*x[i]) == 0, correlation infinite!");
    return NO_CORRELATION;
}

int CDistributions::DoLinearRegression(const std::vector<double>& x, const std::vector<double>& y,
                                       double& a, double& b, double& r, double& t,
                                       double& interceptTerm, double& slopeError, double& s,
                                       double& meanX, double& Sxx) {
    if (x.size() != y.size()) {
        CQUORError::Log(7, "CDistributions::DoLinearRegression, x.size() = %d < y.size() = %d",
                        AsInt(x.size()), AsInt(y.size()));
        return SIZE_MISMATCH;
    }
    const size_t n = x.size();
    // The residual deviation divides by n - 2, so the full results need a third point.
    if (n <= 2) {
        CQUORError::Log(
            7,
            "CDistributions::DoLinearRegression, at least three data points are required for full "
            "results!");
        // Still give the line that the points determine.
        if (n == 2 && !SameAbscissa(x[1], x[0])) {
            // Two points fix the line exactly: (1, 3) and (3, 7) give b = 2 and a = 1.
            b = (y[1] - y[0]) / (x[1] - x[0]);
            a = y[0] - b * x[0];
        } else if (n >= 1) {
            // One point, or two that count as the same abscissa, gives the line through the origin
            // and the first point; the second is ignored. At x[0] = 0 no such slope exists, so a
            // level line at y[0] is used. With no points at all, a and b keep the caller's values.
            if (x[0] != 0.0) {
                b = y[0] / x[0];
                a = 0.0;
            } else {
                b = 0.0;
                a = y[0];
            }
        }
        // Returned even when a line was found, because r, t, s, the error terms, meanX and Sxx
        // have not been written.
        return SIZE_MISMATCH;
    }

    const double N = static_cast<double>(n);
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sumX += x[i];
        sumY += y[i];
        sumXX += x[i] * x[i];
    }
    const double xBar = sumX / N;
    const double yBar = sumY / N;
    double cxx = 0.0, cyy = 0.0, cxy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = x[i] - xBar;
        const double dy = y[i] - yBar;
        cxx += dx * dx;
        cyy += dy * dy;
        cxy += dx * dy;
    }
    // Set before the degeneracy test, so it is available on that return as well, unlike meanX, r,
    // t, s and the error terms.
    Sxx = cxx;
    if (DistinctAbscissae(x, 2) < 2 || SingularDeterminant(N * cxx, N * sumXX)) {
        a = 0.0;
        b = 0.0;
        CQUORError::Log(
            7,
            "CDistributions::DoLinearRegression, N*Sum(x[i]*x[i])-Sum(x[i])*Sum(x[i]) == 0, a, b "
            "not defined!");
        return DEGENERATE;
    }
    b = cxy / cxx;
    a = yBar - b * xBar;
    meanX = xBar;
    // When all y equal their mean, cyy is 0 and the quotient would be 0 / 0; a level line counts
    // as a perfect correlation instead.
    r = cyy == 0.0 ? 1.0 : cxy / std::sqrt(cxx * cyy);
    // The absolute value drops the sign, so the direction of the slope has to be read from r or b.
    // For r = 0.8 and N = 11, t = 0.8 * sqrt(9 / 0.36) = 4.
    t = std::fabs(r) * std::sqrt((N - 2.0) / (1.0 - r * r));
    double residuals = 0.0;
    for (size_t i = 0; i < n; ++i)
        residuals += NUMREC::DSQR(y[i] - a - b * x[i]);
    // Fitting a and b uses up two degrees of freedom, hence N - 2 and not N.
    s = std::sqrt(residuals / (N - 2.0));
    slopeError = s / std::sqrt(cxx);
    interceptTerm = sumXX * s / (N * cxx);
    return CQUORError::OK;
}

int CDistributions::EvaluateLinearRegression(double y0, double a, double b, int m, int n,
                                             double meanX, double s, double Sxx, double& x0,
                                             double& sx0) {
    // Written whenever the slope is nonzero, even if the call goes on to return DEGENERATE. With b
    // = 0, x0 keeps the caller's value.
    if (b != 0.0)
        x0 = (y0 - a) / b;
    if (a != 0.0 && b != 0.0 && Sxx != 0.0 && m != 0 && n != 0) {
        // The three terms under the root are the distance of x0 from the calibration mean, the m
        // repeats and the n fitted points. The divisions use 1.0 because integer division would
        // turn 1 / m into 0 for m > 1.
        sx0 = (s / b) * std::sqrt(NUMREC::DSQR(x0 - meanX) / Sxx + 1.0 / m + 1.0 / n);
        return CQUORError::OK;
    }
    CQUORError::Log(7,
                    "CDistributions::EvaluateLinearRegression, at least one of a = %f, b = %f, "
                    "dx2= %f, m = %d, "
                    "n = %d is zero which makes sx0 undefined",
                    a, b, Sxx, m, n);
    return DEGENERATE;
}

namespace {

// Least squares y = a + b x + c x^2 over the abscissae centred on their mean, so that the
// normal equations keep their digits however far the data lie from zero; the determinant
// is the same as that of the raw normal equations. The system is singular when fewer
// than three abscissae are distinct or its determinant is below a small fraction of its
// terms' scale.
struct QuadraticSolution {
    // The zero defaults double as the coefficients reported for a refused fit.
    double a = 0, b = 0, c = 0;
    bool solvable = false;
};

// distinct: the number of distinct abscissae, counted up to 3 by the caller.
template <class X, class Y>
QuadraticSolution SolveQuadratic(size_t n, X xAt, Y yAt, size_t distinct) {
    QuadraticSolution out;
    // xAt and yAt deliver a value by index, which lets separate vectors and a list of points share
    // this code without copying.
    const double N = static_cast<double>(n);
    double mean = 0.0;
    for (size_t i = 0; i < n; ++i)
        mean += xAt(i);
    mean = n ? mean / N : 0.0;
    double U1 = 0, U2 = 0, U3 = 0, U4 = 0, Sy = 0, Suy = 0, Su2y = 0;
    for (size_t i = 0; i < n; ++i) {
        const double u = xAt(i) - mean, u2 = u * u, y = yAt(i);
        // Zero in exact arithmetic. Summing it anyway carries the rounding error of the mean into
        // the equations instead of ignoring it.
        U1 += u;
        U2 += u2;
        U3 += u2 * u;
        U4 += u2 * u2;
        Sy += y;
        Suy += u * y;
        Su2y += u2 * y;
    }
    // Cramer's rule on the symmetric system [[N U1 U2] [U1 U2 U3] [U2 U3 U4]].
    const auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23,
                         double a31, double a32, double a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) +
               a13 * (a21 * a32 - a22 * a31);
    };
    const double det = det3(N, U1, U2, U1, U2, U3, U2, U3, U4);
    // Each unknown replaces its own column with the right-hand side. The division precedes the
    // singularity test, so a zero det leaves non-finite coefficients, and only solvable tells the
    // caller so.
    const double A = det3(Sy, U1, U2, Suy, U2, U3, Su2y, U3, U4) / det;
    const double B = det3(N, Sy, U2, U1, Suy, U3, U2, Su2y, U4) / det;
    const double C = det3(N, U1, Sy, U1, U2, Suy, U2, U3, Su2y) / det;
    // The scale is the product of the diagonal terms. For x = 1, 2, 3, U2 = U4 = 2 and U3 = 0, so
    // det = 4 is compared with 12.
    out.solvable = distinct >= 3 && !SingularDeterminant(det, N * U2 * U4);
    // Expands A + B * (x - mean) + C * (x - mean)^2 back into powers of x. The points (1, 1), (2,
    // 4), (3, 9) have mean 2 and give A = 4, B = 4, C = 1, hence c = 1, b = 4 - 4 = 0 and a = 4 -
    // 8 + 4 = 0.
    out.c = C;
    out.b = B - 2.0 * C * mean;
    out.a = A - B * mean + C * mean * mean;
    return out;
}

} // namespace

int CDistributions::DoQuadraticRegression(const std::vector<double>& x,
                                          const std::vector<double>& y, double* a, double* b,
                                          double* c) {
    int code = CQUORError::OK;
    QuadraticSolution solution;
    if (x.size() != y.size()) {
        CQUORError::Log(7, "CDistributions::DoQuadraticRegression, x.size() = %d < y.size() = %d",
                        AsInt(x.size()), AsInt(y.size()));
        code = SIZE_MISMATCH;
    } else if (x.size() < 3) {
        CQUORError::Log(
            7, "CDistributions::DoQuadraticRegression, x.size() = %d < 3. No reasonable results!",
            AsInt(x.size()));
        code = TOO_FEW_POINTS;
    } else {
        // Counting stops at three distinct abscissae, since a parabola needs no more to be
        // determined.
        solution = SolveQuadratic(
            x.size(), [&](size_t i) { return x[i]; }, [&](size_t i) { return y[i]; },
            DistinctAbscissae(x, 3));
        if (!solution.solvable) {
            CQUORError::Log(7, "CDistributions::DoQuadraticRegression, "
                               "N*Sum(x[i]*x[i])-Sum(x[i])*Sum(x[i]) == 0, no "
                               "reasonable results");
            code = DEGENERATE;
        }
    }
    // All failures meet here, so a, b and c become zero whatever the reason, and the non-finite
    // coefficients of a singular system do not reach the caller.
    if (code != CQUORError::OK)
        solution = QuadraticSolution();
    *a = solution.a;
    *b = solution.b;
    *c = solution.c;
    return code;
}

int CDistributions::DoQuadraticRegression(const std::vector<rPoint>& points, double* a, double* b,
                                          double* c) {
    // The 3 is passed without counting, solvable is not consulted, and the status is OK for
    // whatever points come in. Callers have to provide three distinct abscissae themselves.
    const QuadraticSolution solution = SolveQuadratic(
        points.size(), [&](size_t i) { return points[i].GetX(); },
        [&](size_t i) { return points[i].GetY(); }, 3);
    *a = solution.a;
    *b = solution.b;
    *c = solution.c;
    return CQUORError::OK;
}

int CDistributions::Moment(const std::vector<double>& data, int n, double* mean, double* adev,
                           double* sdev, double* var) {
    // The higher moments and their flag land in locals that are dropped, so both overloads share
    // one set of checks and sums.
    double skew = 0.0, curt = 0.0;
    bool valid = false;
    return Moment(data, n, mean, adev, sdev, var, &skew, &curt, &valid);
}

int CDistributions::Moment(const std::vector<double>& data, int n, double* mean, double* adev,
                           double* sdev, double* var, double* skew, double* curt,
                           bool* skewCurtValid) {
    // A single value would make count - 1 zero in the variance. The test also has to precede the
    // cast below, which would turn a negative n into a huge size.
    if (n <= 1) {
        CQUORError::Log(7, "CDistributions::Moment(), n must be at least 2");
        return TOO_FEW_VALUES;
    }
    if (static_cast<size_t>(n) > data.size()) {
        CQUORError::Log(7, "CDistributions::Moment(), n = %d > data.size() = %d", n,
                        AsInt(data.size()));
        return SIZE_MISMATCH;
    }
    // Traced for 1, 2, 3, 4: m = 2.5, the deviations sum to 4 in absolute value and to 5 squared,
    // so adev = 1 and var = (4 * 5 - 0) / (4 * 3), about 1.667.
    const double count = static_cast<double>(n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += data[i];
    const double m = sum / count;
    double absSum = 0.0, dSum = 0.0, d2 = 0.0, d3 = 0.0, d4 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = data[i] - m;
        absSum += std::fabs(d);
        // Zero but for the rounding error in m, which the variance formula uses as its correction.
        dSum += d;
        const double sq = d * d;
        d2 += sq;
        d3 += sq * d;
        d4 += sq * sq;
    }
    // The corrected two-pass formula; rounding can leave it a hair below zero.
    const double variance = std::max(0.0, (count * d2 - dSum * dSum) / (count * (count - 1.0)));
    *mean = m;
    *adev = absSum / count;
    *var = variance;
    *sdev = std::sqrt(variance);
    // Tests the very divisor of the kurtosis, so a variance so small that its square underflows is
    // treated like equal values. The 3 subtracted below makes a normal distribution come out at 0.
    if (count * variance * variance != 0.0) {
        *skew = d3 / (count * *sdev * variance);
        *curt = d4 / (count * variance * variance) - 3.0;
        *skewCurtValid = true;
    } else {
        *skew = 0.0;
        *curt = 0.0;
        *skewCurtValid = false;
    }
    return CQUORError::OK;
}

int CDistributions::AsymmetricMoments(const std::vector<double>& data, unsigned int first,
                                      unsigned int last, double& meanAbs, double& meanPositive,
                                      double& meanNegative, double& sdev, double& rmsPositive,
                                      double& rmsNegative, double& spread, double& upperPositive,
                                      double& upperNegative) {
    if (last < first) {
        CQUORError::Log(7, "CDistributions::AsymmetricMoments, last = %d < first = %d",
                        static_cast<int>(last), static_cast<int>(first));
        return TOO_FEW_POINTS;
    }
    // The count is that of the range asked for; the values read stop at the data's end.
    const double count = static_cast<double>(last) - first + 1.0;
    // Both ends are inclusive. With first = 2, last = 5 and only four values, the loop reads
    // indices 2 and 3 while count stays 4, so quantities divided by count treat the absent values
    // as zeros.
    const size_t end = std::min<size_t>(static_cast<size_t>(last) + 1, data.size());

    // Unit-offset lists for the heap selection: index 0 is unused.
    std::vector<double> positive(1, 0.0), negative(1, 0.0);
    double absSum = 0.0, sum = 0.0, sumSq = 0.0, posSum = 0.0, negSum = 0.0, posSq = 0.0,
           negSq = 0.0;
    for (size_t i = first; i < end; ++i) {
        const double v = data[i];
        absSum += std::fabs(v);
        sum += v;
        sumSq += v * v;
        // Zero satisfies this test and the next one, so a zero sample enters both lists and lowers
        // both one-sided means. Negative values are stored by magnitude, which lets one selection
        // routine serve both sides.
        if (v <= 0.0) {
            negative.push_back(-v);
            negSum -= v;
            negSq += v * v;
        }
        if (v >= 0.0) {
            positive.push_back(v);
            posSum += v;
            posSq += v * v;
        }
    }
    const size_t nPos = positive.size() - 1;
    const size_t nNeg = negative.size() - 1;
    meanAbs = absSum / count;
    // The one-sided means divide by the length of their own list, whereas the rms values below
    // divide by the full count. For 3 and -4, meanPositive is 3 but rmsPositive is sqrt(9 / 2),
    // about 2.12.
    meanPositive = nPos > 0 ? posSum / static_cast<double>(nPos) : 0.0;
    meanNegative = nNeg > 0 ? negSum / static_cast<double>(nNeg) : 0.0;
    // The divisor is count, not count - 1, and max stops a slightly negative rounding result from
    // reaching the root.
    sdev = std::sqrt(std::max(0.0, (sumSq - sum * sum / count) / count));
    rmsPositive = std::sqrt(posSq / count);
    rmsNegative = std::sqrt(negSq / count);
    upperPositive = UpperValue(positive, nPos);
    upperNegative = UpperValue(negative, nNeg);
    spread = upperPositive + upperNegative;
    return CQUORError::OK;
}

// Goes over the same pairs twice: the first pass takes a rough sigma from all of them, peaks
// included, and the second sums only the pairs under limits scaled by it. It adds to sums without
// clearing, so callers must hand in a fresh object.
int CDistributions::SumPairDifferences(const std::vector<double>& data, unsigned int first,
                                       unsigned int last, unsigned int lag, double peakFactor,
                                       double diffFactor, bool trace, PairSums& sums) {
    // Pairs never reach past the data, and the pair count is taken signed: a range no
    // longer than the lag has no pair.
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(data.size()));
    // With ten values, first = 0, last = 10 and lag = 2, count is 8 and the final pair is data[7]
    // and data[9]. The index last is itself exclusive.
    const int64_t count = end - static_cast<int64_t>(first) - static_cast<int64_t>(lag);
    if (count <= 0)
        return TOO_FEW_POINTS;
    const size_t begin = first;
    const size_t stop = begin + static_cast<size_t>(count);

    double absSum = 0.0;
    for (size_t i = begin; i < stop; ++i)
        absSum += std::fabs(data[i + lag] - data[i]);
    const double sigma1 = absSum * kMeanAbsDiffToSigma / static_cast<double>(count);
    if (trace)
        CQUORError::Log(7, "PairFunction n %d sigmaM1(0) %f", static_cast<int>(count), sigma1);

    const double peakLimit = peakFactor * sigma1;
    const double diffLimit = diffFactor * sigma1;
    for (size_t i = begin; i < stop; ++i) {
        const double left = data[i];
        const double right = data[i + lag];
        const double d = std::fabs(right - left);
        // The limits are strict: constant data gives sigma1 = 0, no difference is below 0, and the
        // result is TOO_FEW_POINTS. The peak test compares signed values, so it presumes a
        // baseline near zero and does not reject deep negative samples.
        if (left < peakLimit && right < peakLimit && d < diffLimit) {
            const double d2 = d * d;
            sums.sum[0] += d;
            sums.sum[1] += d2;
            sums.sum[2] += d2 * d;
            sums.sum[3] += d2 * d2;
            ++sums.accepted;
        }
    }
    return sums.accepted == 0 ? TOO_FEW_POINTS : CQUORError::OK;
}

int CDistributions::PairFunctionMoment(const std::vector<double>& data, unsigned int first,
                                       unsigned int last, unsigned int lag, double peakFactor,
                                       double diffFactor, double& sigma) {
    PairSums sums;
    if (SumPairDifferences(data, first, last, lag, peakFactor, diffFactor, true, sums) !=
        CQUORError::OK) {
        sigma = 0.0;
        return TOO_FEW_POINTS;
    }
    // An OK status implies at least one accepted pair, so the divisor is not zero.
    sigma = sums.sum[0] * kMeanAbsDiffToSigma / sums.accepted;
    CQUORError::Log(7, "PairFunction n %d sigmaM1(1) %f", static_cast<int>(sums.accepted), sigma);
    return CQUORError::OK;
}

int CDistributions::PairFunctionMoments(const std::vector<double>& data, unsigned int first,
                                        unsigned int last, unsigned int lag, double peakFactor,
                                        double diffFactor, double& sigma1, double& sigma2,
                                        double& sigma3, double& sigma4) {
    PairSums sums;
    if (SumPairDifferences(data, first, last, lag, peakFactor, diffFactor, false, sums) !=
        CQUORError::OK) {
        sigma1 = sigma2 = sigma3 = sigma4 = 0.0;
        return TOO_FEW_POINTS;
    }
    const double k = sums.accepted;
    sigma1 = sums.sum[0] * kMeanAbsDiffToSigma / k;
    // For Gaussian noise of deviation s, the difference of two independent samples has mean square
    // 2 * s^2 and mean fourth power 12 * s^4, which gives the factors 0.5 and 1/12. Each root
    // brings the estimate back to the unit of the data. Higher powers weigh large differences
    // more, so outliers pull the four values apart.
    sigma2 = std::sqrt(sums.sum[1] * 0.5 / k);
    sigma3 = std::cbrt(sums.sum[2] * kMeanCubedDiffToSigma3 / k);
    sigma4 = std::pow(sums.sum[3] / (12.0 * k), 0.25);
    return CQUORError::OK;
}

int CDistributions::MeanEstimation(double& mean, const std::vector<double>& data,
                                   unsigned int start, unsigned int maxCount,
                                   unsigned int& countUsed, int step,
                                   ENUM_MEANESTIMATION_MODE mode) {
    const int64_t size = static_cast<int64_t>(data.size());
    if (static_cast<int64_t>(start) >= size) {
        CQUORError::Log(7, "start > x.size()");
        return START_BEYOND_DATA;
    }
    // Indices are taken signed so that a leftward step ends at the data's start.
    auto inside = [size](int64_t index) { return index >= 0 && index < size; };
    const int64_t second = static_cast<int64_t>(start) + step;
    // With no second value in reach, the start value is itself the mean. countUsed is not written
    // here and keeps what the caller put in.
    if (!inside(second)) {
        mean = data[start];
        return CQUORError::OK;
    }
    double sum = data[start] + data[static_cast<size_t>(second)];
    double sumSq = data[start] * data[start] +
                   data[static_cast<size_t>(second)] * data[static_cast<size_t>(second)];
    mean = sum / 2.0;
    countUsed = 2;
    // The spread of the first two values is the yardstick for every larger window.
    const double reference = sumSq / 2.0 - mean * mean;
    // The first two values are taken before maxCount is looked at, so limits of 0, 1 or 2 give the
    // same mean of two.
    for (unsigned int i = 2; i < maxCount; ++i) {
        // Widening i before the multiplication keeps a negative step negative; in unsigned
        // arithmetic it would wrap.
        const int64_t index = static_cast<int64_t>(start) + static_cast<int64_t>(i) * step;
        if (!inside(index))
            break;
        const double v = data[static_cast<size_t>(index)];
        sum += v;
        sumSq += v * v;
        const double w = i + 1.0;
        const double variance = sumSq / w - NUMREC::DSQR(sum / w);
        // The window holds i + 1 values, so dividing their population variance by i estimates the
        // variance of the mean.
        const double test = mode != MEANESTIMATION_VARIANCE_OF_MEAN ? variance : variance / i;
        // A failed test does not end the loop, so a later, larger window can still win. After 4
        // and 6, a third value of 5 gives 77 / 3 - 25, about 0.667, which is below 1: the mean
        // becomes 5 and countUsed 3.
        if (test < reference) {
            mean = sum / w;
            countUsed = i + 1;
        }
    }
    return CQUORError::OK;
}

} // namespace VEXA::QUOR

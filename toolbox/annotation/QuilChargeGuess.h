#pragma once
// The rules by which the isotope-pattern step decides the first peak of a series and its
// charge: the search for the same molecule at other charge states among the candidates
// (global charge guess, time-of-flight and ion-trap forms), the charge that a peak
// spacing admits, the keep-or-withdraw decision of the spacing test, and local means of
// the data.

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/annotation/QuilWorkingRecords.h"

namespace VEXA::QUOR::QuilChargeGuess {

// Arithmetic mean of data[lo .. hi], lo = max(centre - halfWidth, 0), hi = min(centre +
// halfWidth, n - 1); 0 when that range is empty.
double MeanOfDataPoints(const double* data, int n, int centre, int halfWidth);

// The charge z in 2 .. zMax with sqrt(1 / (z (z + 1))) < massDiff < sqrt(1 / (z (z - 1))),
// 0 when none.
unsigned SpacingCharge(double massDiff, unsigned zMax);

// What the spacing test knows when it weighs charge z against charge 1.
struct SSpacingEvidence {
    double exp1 = 0.0, exp2 = 0.0; // measured second and third peak over the first
    double th1 = 0.0;              // theoretical second over first peak at charge 1
    double thZ = 0.0;              // the same at charge z
    double massDiff = 0.0;         // measured spacing
    unsigned z = 0, limit = 0, guess = 0;
    double first = 0.0, first0 = 0.0;   // intensity of the first peak now and as found
    double second = 0.0, second0 = 0.0; // intensity of the second peak now and as found
};
// The second theoretical intensity over the first; false (ratio untouched) for a pattern
// of fewer than two peaks or a first peak of 0, which the spacing test cannot weigh.
inline bool SecondToFirst(const std::vector<double>& intensities, double& ratio) {
    if (intensities.size() < 2 || intensities[0] == 0.0)
        return false;
    ratio = intensities[1] / intensities[0];
    return true;
}

// True to keep charge z, false to go back to charge 1.
bool KeepSpacingCharge(const SSpacingEvidence& e);

// The significance of a theoretical pattern in the data: its strongest peak must stand
// above the noise in the untouched data, the data still unconsumed near the strongest
// peak and its neighbour must keep enough of the untouched data (a pattern largely
// consumed by an earlier annotation is rejected), and no peak may exceed the data it
// lies on. Positions are data indices of the theoretical masses; ion-trap spectra average
// the last test over two points on each side instead of four.
struct SSignificanceData {
    const CCurveAtPoints* avedev = nullptr; // noise per point
    const double* data = nullptr;           // unconsumed data minus baseline
    CUntouchedPoints data0;                 // untouched data minus baseline
    int n = 0;
    double threshSN = 0.0;
    int strictMode = 0;
};
bool PatternSignificant(const SSignificanceData& d, const std::vector<int>& positions,
                        const std::vector<double>& intensities, int iMostIntens, int charge,
                        bool ionTrap);

// Looks among the candidates for the same molecule at other charge states; the score
// doubles and adds one per consecutive partner. limit is the highest charge tried on
// entry and the lowest possible charge on return; the start mass is not used.
void GlobalChargeGuessTOF(const CPeaks2& L, double candidateMass, unsigned& limit, double carrier,
                          double tolerance, double startMass, double endMass, double& score,
                          unsigned& guess);

// As the time-of-flight guess, stopping only on the tolerance, with four extra points for
// each isotope neighbour 1/i away on either side of a partner; also the second best.
void GlobalChargeGuessTraplin(const CPeaks2& L, double candidateMass, unsigned& limit,
                              double carrier, double tolerance, double startMass, double endMass,
                              double& score, unsigned& guess, double& secondScore,
                              unsigned& secondCharge, std::vector<double>& scores);

} // namespace VEXA::QUOR::QuilChargeGuess

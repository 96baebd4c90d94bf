#pragma once
// The rules by which the isotope-pattern step decides the first peak of a series and its
// charge: the search for the same molecule at other charge states among the candidates
// (global charge guess, time-of-flight and ion-trap forms), the charge that a peak
// spacing admits, the keep-or-withdraw decision of the spacing test, and local means of
// the data.
//
// The charge guesses work on any candidate list whose `items` carry dMass, dWidth and
// dIntensity and which answers FindNearestMass (the index of the nearest mass, -1 when
// empty), as the annotation's candidate lists do.

#include <algorithm>
#include <cmath>
#include <vector>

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
    const double* avedev = nullptr; // noise per point
    const double* data = nullptr;   // unconsumed data minus baseline
    const double* data0 = nullptr;  // untouched data minus baseline
    int n = 0;
    double threshSN = 0.0;
    int strictMode = 0;
};
bool PatternSignificant(const SSignificanceData& d, const std::vector<int>& positions,
                        const std::vector<double>& intensities, int iMostIntens, int charge, bool ionTrap);

// Looks among the candidates for the same molecule at other charge states; the score
// doubles and adds one per consecutive partner. limit is the highest charge tried on
// entry and the lowest possible charge on return; the start mass is not used.
template <class Peaks>
void GlobalChargeGuessTOF(const Peaks& L, double candidateMass, unsigned& limit, double carrier, double tolerance,
                          double /*startMass*/, double endMass, double& score, unsigned& guess);

// As the time-of-flight guess, stopping only on the tolerance, with four extra points for
// each isotope neighbour 1/i away on either side of a partner; also the second best.
template <class Peaks>
void GlobalChargeGuessTraplin(const Peaks& L, double candidateMass, unsigned& limit, double carrier,
                              double tolerance, double startMass, double endMass, double& score, unsigned& guess,
                              double& secondScore, unsigned& secondCharge, std::vector<double>& scores);

// ---- templates ----

namespace detail {

// trunc((endMass - carrier) / A), at least 1; a mass at or below the carrier's gives 1.
inline unsigned LowestCharge(double endMass, double carrier, double A) {
    const double q = std::trunc((endMass - carrier) / A);
    if (!(q >= 1.0))
        return 1;
    return q > 1e9 ? 1000000000u : static_cast<unsigned>(q);
}

} // namespace detail

template <class Peaks>
void GlobalChargeGuessTOF(const Peaks& L, double candidateMass, unsigned& limit, double carrier, double tolerance,
                          double, double endMass, double& score, unsigned& guess) {
    score = 0.0;
    guess = 1;
    const int f = L.FindNearestMass(candidateMass);
    if (f < 0)
        return;
    const auto& items = L.items;
    const double A = items[f].dMass - carrier;
    const unsigned lowest = detail::LowestCharge(endMass, carrier, A);
    const unsigned N = limit;
    std::vector<double> s(N + 1, 0.0);
    const double strength = items[f].dWidth * items[f].dIntensity;
    for (unsigned e = 1; e <= N; ++e) {
        const double base = e * A;
        for (unsigned i = e + 1; i <= N; ++i) {
            const double x = base / i + carrier;
            const int k = L.FindNearestMass(x);
            if (std::fabs(items[k].dMass - x) >= tolerance || items[k].dWidth * items[k].dIntensity >= strength)
                break;
            s[e] = 2.0 * s[e] + 1.0;
        }
        for (unsigned i = e - 1; i >= 1; --i) {
            const double x = base / i + carrier;
            const int k = L.FindNearestMass(x);
            if (std::fabs(items[k].dMass - x) >= tolerance || items[k].dIntensity <= 0.3 * items[f].dIntensity)
                break;
            s[e] = 2.0 * s[e] + 1.0;
        }
    }
    double best = 0.0, second = 0.0;
    for (unsigned i = 1; i <= N; ++i)
        if (s[i] >= best && s[i] > 0.0)
            second = best, best = s[i], guess = i; // a later, higher charge wins a tie
    score = best - 0.5 * second;
    limit = lowest;
}

template <class Peaks>
void GlobalChargeGuessTraplin(const Peaks& L, double candidateMass, unsigned& limit, double carrier,
                              double tolerance, double, double endMass, double& score, unsigned& guess,
                              double& secondScore, unsigned& secondCharge, std::vector<double>& scores) {
    score = secondScore = 0.0;
    guess = secondCharge = 1;
    const unsigned N = limit;
    scores.assign(N, 0.0);
    const int f = L.FindNearestMass(candidateMass);
    if (f < 0)
        return;
    const auto& items = L.items;
    const double A = items[f].dMass - carrier;
    const unsigned lowest = detail::LowestCharge(endMass, carrier, A);
    std::vector<double> s(N + 1, 0.0);
    auto partner = [&](unsigned e, unsigned i) {
        const double x = e * A / i + carrier;
        const int k = L.FindNearestMass(x);
        const double y = items[k].dMass;
        if (std::fabs(y - x) >= tolerance)
            return false;
        const double step = 1.0 / i;
        const int ka = L.FindNearestMass(y + step);
        const int kb = L.FindNearestMass(y - step);
        if (std::fabs(std::fabs(y - items[ka].dMass) - step) < 0.1)
            s[e] += 4.0;
        if (std::fabs(std::fabs(y - items[kb].dMass) - step) < 0.1)
            s[e] += 4.0;
        s[e] = 2.0 * s[e] + 1.0;
        return true;
    };
    for (unsigned e = 1; e <= N; ++e) {
        for (unsigned i = e + 1; i <= N && partner(e, i); ++i) {
        }
        for (unsigned i = e - 1; i >= 1 && partner(e, i); --i) {
        }
    }
    for (unsigned i = 1; i <= N; ++i) {
        if (s[i] >= score && s[i] > 0.0) {
            secondScore = score, secondCharge = guess;
            score = s[i], guess = i;
        } else if (s[i] >= secondScore && s[i] > 0.0) {
            secondScore = s[i], secondCharge = i;
        }
        scores[i - 1] = s[i];
    }
    limit = lowest;
}

} // namespace VEXA::QUOR::QuilChargeGuess

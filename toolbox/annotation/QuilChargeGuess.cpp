/*
 * Weighs charge hypotheses against measured peaks and tests whether a theoretical pattern is
 * supported by the data. The functions keep no state between calls: each works from its arguments
 * and hands results back by value or through reference parameters. The two global guesses take
 * every charge up to the limit as the candidate's own, predict where the same molecule would lie
 * at neighbouring charges and score the unbroken run of partners found. The significance test
 * compares local means of the untouched and the unconsumed series, both taken with the same
 * averaging routine.
 */
#include "toolbox/annotation/QuilChargeGuess.h"

namespace VEXA::QUOR::QuilChargeGuess {

double MeanOfDataPoints(const double* data, int n, int centre, int halfWidth) {
    const int lo = std::max(centre - halfWidth, 0);
    const int hi = std::min(centre + halfWidth, n - 1);
    // A centre far outside the data, or n = 0, leaves hi below lo; returning here keeps the
    // divisor below positive.
    if (data == nullptr || hi < lo)
        return 0.0;
    double sum = 0.0;
    for (int i = lo; i <= hi; ++i)
        sum += data[i];
    return sum / (hi - lo + 1);
}

bool PatternSignificant(const SSignificanceData& d, const std::vector<int>& positions,
                        const std::vector<double>& intensities, int iMostIntens, int charge,
                        bool ionTrap) {
    const int peaks = static_cast<int>(std::min(positions.size(), intensities.size()));
    // At least two points are required because the last loop clips to n - 2, and std::clamp needs
    // an upper bound not below 0.
    if (peaks == 0 || iMostIntens < 0 || iMostIntens >= peaks || d.n < 2 || !d.avedev || !d.data ||
        !d.data0)
        return false;
    // A theoretical mass outside the data is judged at the nearest data point.
    auto clip = [](int i, int hi) { return std::clamp(i, 0, hi); };
    const int k = iMostIntens;
    const int i0 = clip(positions[k], d.n - 1);
    // The neighbour is the peak before the strongest, the one after it when the strongest comes
    // first, or the strongest itself in a single-peak pattern.
    const int i1 =
        clip(k > 0 ? positions[k - 1] : (k + 1 < peaks ? positions[k + 1] : positions[k]), d.n - 1);
    auto mean = [&](const double* x, int c, int h) { return MeanOfDataPoints(x, d.n, c, h); };
    // The same over the untouched series, read as the window the mean covers.
    auto mean0 = [&](int c, int h) {
        const int lo = std::max(c - h, 0), hi = std::min(c + h, d.n - 1);
        // The window pointer starts at lo, so the centre is shifted to c - lo; the averaging
        // routine then clips to exactly the same points.
        return hi < lo ? 0.0 : MeanOfDataPoints(d.data0.Window(lo, hi + 1), hi - lo + 1, c - lo, h);
    };
    const double SN = d.threshSN;
    const bool strict = d.strictMode == 1;

    if ((*d.avedev)[i0] * SN * intensities[k] > mean0(i0, 2))
        return false;
    if (mean(d.data, i0, 2) < 0.2 * mean0(i0, 2) && charge != 1 && d.strictMode == 0)
        return false;
    if (mean(d.data, i1, 2) < 0.2 * mean0(i1, 2))
        return false;
    if (mean(d.data, i1, 2) < 0.5 * mean0(i1, 2) && strict)
        return false;
    if (mean(d.data, i0, 2) < 0.5 * mean0(i0, 2) && strict)
        return false;
    const int half = ionTrap ? 2 : 4;
    for (int i = 0; i < peaks; ++i) {
        const int w = clip(positions[i], d.n - 2);
        const double level = (*d.avedev)[w] * SN * intensities[i];
        // With noise 2, threshold 3 and intensity 0.5 the level is 3: the peak fails if its point
        // is below -1 or the local mean below 1.
        if (level - 2.0 * (*d.avedev)[w] > d.data0[w] || level - (*d.avedev)[w] > mean0(w, half))
            return false;
    }
    return true;
}

// The bounds are geometric means of neighbouring spacings 1/z, so the windows adjoin without
// overlapping. A spacing of 0.5 lies between 0.408 and 0.707 and gives 2; one of 0.707 or more
// gives 0.
unsigned SpacingCharge(double massDiff, unsigned zMax) {
    for (unsigned z = 2; z <= zMax; ++z) {
        const double zz = z;
        if (std::sqrt(1.0 / (zz * (zz + 1.0))) < massDiff &&
            massDiff < std::sqrt(1.0 / (zz * (zz - 1.0))))
            return z;
    }
    return 0;
}

bool KeepSpacingCharge(const SSpacingEvidence& e) {
    if (!(e.limit > e.z || e.z == e.guess))
        return false;
    // a is the misfit of the charge 1 reading, b that of charge z, as absolute log ratios, so too
    // high and too low by the same factor count alike.
    const double a = std::fabs(std::log(std::fabs(e.exp2 / e.th1)));
    const double b = std::fabs(std::log(std::fabs(e.exp1 / e.thZ)));
    const double z = e.z;
    const double massErr = std::fabs(e.massDiff - 1.0 / z);
    // A measured ratio of 0 makes its logarithm infinite, so such a comparison must not decide
    // here.
    if (a >= b && e.exp2 != 0.0 && e.exp1 != 0.0)
        return true;
    if (massErr > 0.1 / z)
        return false;
    if (0.6 * b > a && e.first == e.first0)
        return false;
    if (0.5 * b <= a)
        return true;
    // Reached only with a below half of b and a first peak whose intensity has changed, since an
    // unchanged one was turned down above.
    if (massErr <= 0.05 / z)
        return true;
    if (0.5 * e.first0 >= e.first)
        return true;
    return !(0.5 * e.second0 < e.second);
}

namespace {

// trunc((endMass - carrier) / A), at least 1; a mass at or below the carrier's gives 1.
unsigned LowestCharge(double endMass, double carrier, double A) {
    const double q = std::trunc((endMass - carrier) / A);
    // The negated comparison also catches a quotient that is not a number; the cap below keeps the
    // conversion within the range of unsigned.
    if (!(q >= 1.0))
        return 1;
    return q > 1e9 ? 1000000000u : static_cast<unsigned>(q);
}

} // namespace

void GlobalChargeGuessTOF(const CPeaks2& L, double candidateMass, unsigned& limit, double carrier,
                          double tolerance, double, double endMass, double& score,
                          unsigned& guess) {
    score = 0.0;
    guess = 1;
    const int f = L.FindNearestMass(candidateMass);
    if (f < 0)
        return;
    const auto& items = L.items;
    const double A = items[f].dMass - carrier;
    const unsigned lowest = LowestCharge(endMass, carrier, A);
    const unsigned N = limit;
    // Indexed by charge itself; entry 0 stays unused.
    std::vector<double> s(N + 1, 0.0);
    const double strength = items[f].dWidth * items[f].dIntensity;
    for (unsigned e = 1; e <= N; ++e) {
        const double base = e * A;
        for (unsigned i = e + 1; i <= N; ++i) {
            const double x = base / i + carrier;
            const int k = L.FindNearestMass(x);
            if (std::fabs(items[k].dMass - x) >= tolerance ||
                items[k].dWidth * items[k].dIntensity >= strength)
                break;
            // Consecutive partners give 1, 3, 7; the downward loop continues from the upward
            // loop's value.
            s[e] = 2.0 * s[e] + 1.0;
        }
        for (unsigned i = e - 1; i >= 1; --i) {
            const double x = base / i + carrier;
            const int k = L.FindNearestMass(x);
            if (std::fabs(items[k].dMass - x) >= tolerance ||
                items[k].dIntensity <= 0.3 * items[f].dIntensity)
                break;
            s[e] = 2.0 * s[e] + 1.0;
        }
    }
    double best = 0.0, second = 0.0;
    for (unsigned i = 1; i <= N; ++i)
        if (s[i] >= best && s[i] > 0.0)
            second = best, best = s[i], guess = i; // a later, higher charge wins a tie
    // Scores of 3 at charge 2 and then 7 at charge 3 give 7 - 1.5 = 5.5.
    score = best - 0.5 * second;
    // Overwrites the caller's upper limit, so it must be set again before another call.
    limit = lowest;
}

void GlobalChargeGuessTraplin(const CPeaks2& L, double candidateMass, unsigned& limit,
                              double carrier, double tolerance, double, double endMass,
                              double& score, unsigned& guess, double& secondScore,
                              unsigned& secondCharge, std::vector<double>& scores) {
    score = secondScore = 0.0;
    guess = secondCharge = 1;
    const unsigned N = limit;
    // Sized before the early return, so the caller gets N entries even when no candidate is found;
    // entry i - 1 belongs to charge i.
    scores.assign(N, 0.0);
    const int f = L.FindNearestMass(candidateMass);
    if (f < 0)
        return;
    const auto& items = L.items;
    const double A = items[f].dMass - carrier;
    const unsigned lowest = LowestCharge(endMass, carrier, A);
    std::vector<double> s(N + 1, 0.0);
    auto partner = [&](unsigned e, unsigned i) {
        const double x = e * A / i + carrier;
        const int k = L.FindNearestMass(x);
        const double y = items[k].dMass;
        if (std::fabs(y - x) >= tolerance)
            return false;
        const double step = 1.0 / i;
        // Isotope neighbours are sought from the mass actually found, not from the predicted one.
        const int ka = L.FindNearestMass(y + step);
        const int kb = L.FindNearestMass(y - step);
        if (std::fabs(std::fabs(y - items[ka].dMass) - step) < 0.1)
            s[e] += 4.0;
        if (std::fabs(std::fabs(y - items[kb].dMass) - step) < 0.1)
            s[e] += 4.0;
        // The neighbour points go in before the doubling: a first partner with both neighbours
        // gives 2 * 8 + 1 = 17, one without gives 1.
        s[e] = 2.0 * s[e] + 1.0;
        return true;
    };
    for (unsigned e = 1; e <= N; ++e) {
        // The loop condition does the scoring, and the bound must be tested first: in the downward
        // loop i = 0 would reach a division by i.
        for (unsigned i = e + 1; i <= N && partner(e, i); ++i) {
        }
        for (unsigned i = e - 1; i >= 1 && partner(e, i); --i) {
        }
    }
    for (unsigned i = 1; i <= N; ++i) {
        if (s[i] >= score && s[i] > 0.0) {
            // The displaced best becomes the second, so on a tie the higher charge leads and the
            // lower one follows.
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

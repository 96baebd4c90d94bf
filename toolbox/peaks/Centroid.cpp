/*
 * Finds the centre of a peak in evenly spaced samples, as a fractional index, together with its
 * limits, width and, in one variant, its area. FindLimits does the groundwork: it climbs to the
 * top if asked, walks down both flanks to a cutoff and interpolates the crossings. StdCentroid
 * then sums the first moment directly through CentroidCore, while AreaBasedCentroid samples the
 * peak with fill_array and hands it to CIntegration. The overloads taking a vector use Prep2Array
 * to cut out a window, work with indexes relative to it and add the window start back at the end.
 * That window is kept in m_pData and m_nSize, so these overloads change the object, whereas the
 * pointer versions are const.
 */
#include "toolbox/peaks/Centroid.h"

#include "toolbox/numerics/Integration.h"
#include "toolbox/numerics/QUORError.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace VEXA::QUOR {

namespace {

// The thirds come from the centre of gravity of a triangle, which lies one third of the way from
// its upright side to its tip. CentroidCore uses them for the trapezoid ends and for the border
// triangles.
constexpr double kOneThird = 0.3333333333333333;
constexpr double kTwoThirds = 0.6666666666666666;
// Height of a Gaussian one standard deviation from its top, in percent.
constexpr double kSigmaLevelPercent = 60.65;
// From two standard deviations to the full width at half maximum.
constexpr double kSigmaToFWHM = 1.1774100225154747;
// From the area within one standard deviation to the whole Gaussian.
constexpr double kSigmaAreaToArea = 1.46;

// Cuts towards zero, so callers add 0.5 first when they want the nearest index. The value must fit
// an int.
int Trunc(double v) {
    return static_cast<int>(v);
}

} // namespace

// Puts the window in order, clamps it to the data and makes pos relative to its start. The
// caller's left and right are changed too, and the clamped left is what has to be added back to
// the results. With left 100, right 120 and pos 110, the search runs over 0 .. 20 from position
// 10. The position itself is not clamped; FindLimits rejects one outside the window.
bool CCentroid::Prep2Array(const std::vector<double>& data, int& pos, int& left, int& right) {
    if (data.empty())
        return false;
    if (right < left)
        std::swap(left, right);
    const int last = static_cast<int>(data.size()) - 1;
    left = std::clamp(left, 0, last);
    right = std::clamp(right, 0, last);
    m_nSize = right - left + 1;
    pos -= left;
    // Points into the caller's vector without copying, so it holds only while that vector is alive
    // and not resized.
    m_pData = data.data() + left;
    return true;
}

int CCentroid::FindMaximum(const double* d, int left, int right, int& pos, double& maximum) const {
    // Climb each way while the values do not fall; a climb that runs out of the window
    // may belong to a higher peak outside it.
    int i = pos;
    int leftTop = pos;
    double leftBest = d[pos];
    // Equal values continue the climb, so on a flat top it ends at the far edge. The index is
    // tested before the read, which keeps d[i] inside the window.
    while (i >= left && d[i] >= leftBest) {
        leftBest = d[i];
        leftTop = i;
        --i;
    }
    // Success needs a lower sample inside the window on this side. A top lying exactly on the
    // window edge therefore counts as no maximum.
    if (i < left) {
        CQUORError::Log(6, "CCentroid::FindMaximum: the left climb left the window at %d", left);
        return NO_MAXIMUM;
    }
    int j = pos;
    int rightTop = pos;
    double rightBest = d[pos];
    while (j <= right && d[j] >= rightBest) {
        rightBest = d[j];
        rightTop = j;
        ++j;
    }
    if (j > right) {
        CQUORError::Log(6, "CCentroid::FindMaximum: the right climb left the window at %d", right);
        return NO_MAXIMUM;
    }
    // On a tie the right top wins. A second call that starts at the position found here stays
    // there, which AreaBasedCentroid makes use of for its second search. In 1 2 3 2 1 with a start
    // at index 1, the left climb stays at 2, the right one reaches 3, and pos becomes 2.
    if (rightBest >= leftBest) {
        pos = rightTop;
        maximum = rightBest;
    } else {
        pos = leftTop;
        maximum = leftBest;
    }
    return CQUORError::OK;
}

int CCentroid::FindLimits(const double* d, int count, int left, int right, int& pos,
                          double& maximum, double percent, double& cutoff, double& leftIndex,
                          double& rightIndex, double& leftIndexWidth, double& rightIndexWidth,
                          double baseline, bool positionGiven, bool valleyMode, bool widthLimit,
                          double noiseLevel) const {
    // Set before the window is clamped, so the width outputs have a value even on the early
    // returns.
    leftIndexWidth = left;
    rightIndexWidth = right;
    if (left < 0)
        left = 0;
    if (right > count - 1)
        right = count - 1;
    // A start outside the window would read outside the data.
    if (d == nullptr || count <= 0 || pos < left || pos > right) {
        CQUORError::Log(7, "CCentroid::FindLimits: position %d outside the window %d .. %d", pos,
                        left, right);
        return NO_MAXIMUM;
    }
    maximum = d[pos];
    // With a given position its sample is taken as the maximum, whether or not a neighbour is
    // higher; otherwise pos moves to the top found by the climb.
    if (!positionGiven) {
        const int code = FindMaximum(d, left, right, pos, maximum);
        if (code != CQUORError::OK)
            return code;
    }
    const double h = maximum - baseline;
    // The percentage applies to the height above the baseline: a maximum of 110 over a baseline of
    // 10 at 50 percent gives a cutoff of 60.
    cutoff = baseline + h * percent * 0.01;
    // Happens for a percentage over 100, or when the baseline lies above the maximum: maximum 5,
    // baseline 10 and 50 percent give 7.5. No limits have been written at this point.
    if (cutoff > maximum)
        return CUTOFF_ABOVE_MAXIMUM;

    const bool noiseStop = positionGiven && !valleyMode;
    const double noiseThreshold = noiseLevel - baseline;
    // Close to the start a neighbour may be up to 10 percent higher without ending the walk, so
    // small ripples on the top do not split the peak. A window of 0 .. 16 gives a zone of 2, in
    // which only the directly adjacent sample gets this allowance. Windows spanning fewer than 8
    // steps give 0 and no allowance.
    const int nearZone = (right - left) / 8;

    // Left walk down to the cutoff.
    int leftStatus = CQUORError::OK;
    bool leftHigher = false;
    int i = pos;
    for (;;) {
        if (i <= left) {
            // Reaching the window edge is remembered, not returned at once: the limits and widths
            // are still worked out, and the caller decides whether such a peak is usable.
            leftStatus = WALK_AT_END;
            break;
        }
        const double next = d[i - 1];
        if (next < cutoff)
            break;
        if (noiseStop && next < noiseThreshold)
            break;
        if ((i - 1 > pos - nearZone) ? next > 1.1 * maximum : next > maximum) {
            leftHigher = true;
            break;
        }
        --i;
    }
    leftIndexWidth = i;
    // Returns before leftIndex is written, so a caller must not read the limits after this code.
    if (positionGiven && valleyMode && leftHigher)
        return HIGHER_NEIGHBOUR;
    // Interpolated only on a falling flank: a walk stopped by a higher point or by the
    // noise level must not move the limit inwards past its own stop.
    if (i > 0 && leftStatus == CQUORError::OK && d[i - 1] < d[i])
        leftIndex = i - std::min(1.0, (d[i] - cutoff) / (d[i] - d[i - 1]));
    else
        leftIndex = i;

    // Right walk, mirrored.
    int rightStatus = CQUORError::OK;
    bool rightHigher = false;
    i = pos;
    for (;;) {
        if (i >= right) {
            rightStatus = WALK_AT_END;
            break;
        }
        const double next = d[i + 1];
        if (next < cutoff)
            break;
        if (noiseStop && next < noiseThreshold)
            break;
        if ((i + 1 < pos + nearZone) ? next > 1.1 * maximum : next > maximum) {
            rightHigher = true;
            break;
        }
        ++i;
    }
    rightIndexWidth = i;
    if (positionGiven && valleyMode && rightHigher)
        return HIGHER_NEIGHBOUR;
    if (i < count - 1 && rightStatus == CQUORError::OK && d[i + 1] < d[i])
        rightIndex = i + std::min(1.0, (d[i] - cutoff) / (d[i] - d[i + 1]));
    else
        rightIndex = i;

    // CentroidCore and fill_array read the samples between the limits, so both limits must lie
    // within the data.
    if (leftIndex < 0.0 || leftIndex > count - 1 || rightIndex < 0.0 || rightIndex > count - 1)
        return LIMIT_OUTSIDE;

    // At a cutoff above half height, this option reports the width at the cutoff itself. Otherwise
    // the width is measured at half height, starting from the samples where the walks stopped.
    if (widthLimit && percent > 50.0) {
        leftIndexWidth = leftIndex;
        rightIndexWidth = rightIndex;
    } else {
        const double hl = baseline + h / 2.0;

        int k = std::max(0, Trunc(leftIndexWidth + 0.5));
        // A low cutoff leaves the walk below half height and the search goes inwards; a high one
        // leaves it above and the search goes outwards. If the sample is exactly at half height,
        // the stop already is the answer.
        if (hl > d[k]) {
            // Below half height: move in to the crossing.
            while (k <= pos && k < count - 1 && d[k] <= hl)
                ++k;
            // With 40 and 60 around a half height of 50, the crossing lies half a step before k.
            if (k > 0 && d[k] != d[k - 1])
                leftIndexWidth = k - std::min(1.0, (d[k] - hl) / (d[k] - d[k - 1]));
            else
                leftIndexWidth = k;
        } else if (hl < d[k]) {
            // Above half height: move out to the crossing, stopping at a higher peak.
            int lowest = k;
            double lowestValue = d[k];
            bool higher = false;
            while (k >= left && d[k] >= hl) {
                if (d[k] > maximum) {
                    higher = true;
                    break;
                }
                if (d[k] < lowestValue) {
                    lowestValue = d[k];
                    lowest = k;
                }
                --k;
            }
            // A higher peak was met on the way out, so the lowest sample passed, the valley
            // between the two, serves as the border.
            if (higher)
                leftIndexWidth = lowest;
            else if (k <= left)
                leftIndexWidth = left;
            else if (d[k + 1] != d[k])
                leftIndexWidth = k + std::min(1.0, (hl - d[k]) / (d[k + 1] - d[k]));
            else
                leftIndexWidth = k;
        }

        // The same search for the right flank, with inwards and outwards exchanged.
        int l = std::min(count - 1, Trunc(rightIndexWidth + 0.5));
        if (hl > d[l]) {
            while (l >= pos && l > 0 && d[l] <= hl)
                --l;
            if (l < count - 1 && d[l] != d[l + 1])
                rightIndexWidth = l + std::min(1.0, (d[l] - hl) / (d[l] - d[l + 1]));
            else
                rightIndexWidth = l;
        } else if (hl < d[l]) {
            int lowest = l;
            double lowestValue = d[l];
            bool higher = false;
            while (l <= right && d[l] >= hl) {
                if (d[l] > maximum) {
                    higher = true;
                    break;
                }
                if (d[l] < lowestValue) {
                    lowestValue = d[l];
                    lowest = l;
                }
                ++l;
            }
            if (higher)
                rightIndexWidth = lowest;
            else if (l >= right)
                rightIndexWidth = right;
            else if (d[l - 1] != d[l])
                rightIndexWidth = l - std::min(1.0, (hl - d[l]) / (d[l - 1] - d[l]));
            else
                rightIndexWidth = l;
        }
    }
    // If both walks reached their edge, the left status is the one reported.
    return leftStatus != CQUORError::OK ? leftStatus : rightStatus;
}

// Adds the first moment and the weight of the samples above level to sum and weight. It adds and
// does not assign, so that several peaks can share one centroid. The walks in FindLimits start at
// a whole index and only move outwards, so at least one whole index lies between a and b.
void CCentroid::CentroidCore(const double* d, double a, double b, double level,
                             bool borderTriangles, double& sum, double& weight) const {
    const int lo = static_cast<int>(std::ceil(a));
    const int hi = static_cast<int>(std::floor(b));
    double s = 0.0;
    double w = 0.0;
    // An inner sample belongs to two trapezoids whose shares balance around k, so it counts with
    // its full value at k. The end samples belong to one trapezoid only: half the value, centred a
    // third of a step inwards. With a single sample, lo equals hi, the thirds cancel and it counts
    // fully at its own index.
    for (int k = lo + 1; k <= hi - 1; ++k) {
        const double v = d[k] - level;
        s += v * k;
        w += v;
    }
    // The end points of the trapezoid's first moment.
    const double vlo = d[lo] - level;
    const double vhi = d[hi] - level;
    s += (vlo * (lo + kOneThird) + vhi * (hi - kOneThird)) / 2.0;
    w += (vlo + vhi) / 2.0;
    if (borderTriangles) {
        // The partial intervals, as triangles falling to zero at the crossings.
        const double tl = vlo * (lo - a) / 2.0;
        s += tl * (lo * kTwoThirds + a * kOneThird);
        w += tl;
        const double tr = vhi * (b - hi) / 2.0;
        s += tr * (hi * kTwoThirds + b * kOneThird);
        w += tr;
    }
    sum += s;
    weight += w;
}

int CCentroid::StdCentroid(const double* data, int count, int left, int right, int& pos,
                           double percent, double& foundPos, double& foundIntensity,
                           double& leftIndex, double& rightIndex, double& leftIndexWidth,
                           double& rightIndexWidth, double baseline, bool borderTriangles,
                           bool positionGiven, bool valleyMode, bool widthLimit, double noiseLevel,
                           std::vector<int>* positions) const {
    double sum = 0.0;
    double weight = 0.0;
    const int start = pos;

    if (positionGiven && !valleyMode && positions != nullptr) {
        // Group mode: one moment over the listed peaks, each above its own cutoff.
        double previousLeft = -1.0;
        double previousRight = -1.0;
        bool anyUsed = false;
        bool startListed = false;
        for (size_t e = 0; e < positions->size(); ++e) {
            int& entry = (*positions)[e];
            double maximum = 0.0, cutoff = 0.0, li = 0.0, ri = 0.0, lw = 0.0;
            const int code =
                FindLimits(data, count, left, right, entry, maximum, percent, cutoff, li, ri, lw,
                           rightIndexWidth, baseline, true, false, widthLimit, noiseLevel);
            if (e == 0)
                leftIndexWidth = lw;
            // No limits were written for this entry, so it is passed over and the rest of the
            // group still counts.
            if (code == CUTOFF_ABOVE_MAXIMUM)
                continue;
            // Unlike the single-peak branch below, a group accepts a peak whose walk reached the
            // window edge.
            if (code != CQUORError::OK && code != WALK_AT_END) {
                foundPos = leftIndex = rightIndex = start;
                return code;
            }
            // Both limits must advance, which keeps an entry listed twice, or one with the same
            // limits as its predecessor, from being counted twice. The list is therefore expected
            // in ascending order. Starting at -1 lets the first entry through, since limits are
            // never negative.
            if (li > previousLeft && ri > previousRight) {
                CentroidCore(data, li, ri, cutoff, borderTriangles, sum, weight);
                previousLeft = li;
                previousRight = ri;
            }
            if (!anyUsed)
                leftIndex = li;
            anyUsed = true;
            // The last used entry closes the group (the list's last one when it is used).
            rightIndex = ri;
            // The reported intensity is that of the peak the caller started from, not the highest
            // of the group. If the start is not listed, its sample is read directly further down.
            if (entry == start) {
                foundIntensity = maximum;
                pos = entry;
                startListed = true;
            }
        }
        if (!anyUsed)
            leftIndex = rightIndex = start;
        if (!startListed && pos >= 0 && pos < count)
            foundIntensity = data[pos];
    } else {
        double cutoff = 0.0;
        const int code = FindLimits(data, count, left, right, pos, foundIntensity, percent, cutoff,
                                    leftIndex, rightIndex, leftIndexWidth, rightIndexWidth,
                                    baseline, positionGiven, valleyMode, widthLimit, noiseLevel);
        // A walk that reached the window edge also ends here, with the limits replaced by the
        // position.
        if (code != CQUORError::OK) {
            foundPos = leftIndex = rightIndex = pos;
            return code;
        }
        CentroidCore(data, leftIndex, rightIndex, cutoff, borderTriangles, sum, weight);
    }

    // The weight is 0 if no listed peak could be used, or if nothing rises above the cutoff, as at
    // 100 percent on a single top sample. The division is skipped and the position itself is
    // returned with ZERO_WEIGHT.
    if (weight != 0.0) {
        foundPos = sum / weight;
        return CQUORError::OK;
    }
    foundPos = pos;
    if (pos >= 0 && pos < count)
        foundIntensity = data[pos];
    return ZERO_WEIGHT;
}

int CCentroid::StdCentroid(const std::vector<double>& data, int left, int right, int& pos,
                           double percent, double& foundPos, double& foundIntensity,
                           double& leftIndex, double& rightIndex, double& leftIndexWidth,
                           double& rightIndexWidth, double baseline, bool borderTriangles,
                           bool positionGiven, bool valleyMode, bool widthLimit, double noiseLevel,
                           std::vector<int>* positions) {
    if (!Prep2Array(data, pos, left, right)) {
        foundPos = leftIndex = rightIndex = pos;
        return NO_MAXIMUM;
    }
    // The listed positions need the same shift as pos. They are moved back after the call whatever
    // its result, so the caller gets its own index range again.
    if (positions)
        for (int& p : *positions)
            p -= left;
    const int code =
        StdCentroid(m_pData, m_nSize, 0, m_nSize - 1, pos, percent, foundPos, foundIntensity,
                    leftIndex, rightIndex, leftIndexWidth, rightIndexWidth, baseline,
                    borderTriangles, positionGiven, valleyMode, widthLimit, noiseLevel, positions);
    // Done on failure too, because the inner call then also leaves window-relative positions
    // behind.
    pos += left;
    foundPos += left;
    leftIndex += left;
    rightIndex += left;
    leftIndexWidth += left;
    rightIndexWidth += left;
    if (positions)
        for (int& p : *positions)
            p += left;
    return code;
}

// Samples the peak for integration as the two crossings at height 0 with the whole indexes between
// them, measured from level. For limits 2.25 and 5.5 the points are 2.25, 3, 4, 5 and 5.5, so n is
// 5 + 1 + 1 - 3 + 1 = 5. xys holds x times y, whose integral is the first moment.
int CCentroid::fill_array(std::vector<double>& xs, std::vector<double>& ys,
                          std::vector<double>& xys, const double* d, double a, double b,
                          double level) const {
    const int e = Trunc(b);
    // A border point is added only where the limit lies between two samples; a limit on a whole
    // index is already covered by that sample.
    const int g = b > e ? 1 : 0;
    // The first whole index at or above a: a rounded-down index would add a sample
    // below the level outside the limits, on one side only, and bias the centroid.
    const int first = static_cast<int>(std::ceil(a));
    const int s = a < first ? 1 : 0;
    const int n = e + g + s - first + 1;
    // Reported as OK with empty arrays, so callers must check for that before they compute the
    // last index.
    if (n < 1) { // limits in the wrong order: nothing to sample
        xs.clear();
        ys.clear();
        xys.clear();
        return CQUORError::OK;
    }
    try {
        xs.resize(static_cast<size_t>(n));
        ys.resize(xs.size());
        xys.resize(xs.size());
    } catch (const std::bad_alloc&) {
        CQUORError::Log(9, "CCentroid::fill_array: %d samples cannot be allocated", n);
        return NO_MEMORY;
    }
    size_t o = 0;
    if (s == 1) {
        xs[o] = a;
        ys[o] = 0.0;
        xys[o] = 0.0;
        ++o;
    }
    for (int k = first; k <= e; ++k, ++o) {
        xs[o] = k;
        ys[o] = d[k] - level;
        xys[o] = xs[o] * ys[o];
    }
    if (g == 1) {
        xs[o] = b;
        ys[o] = 0.0;
        xys[o] = 0.0;
    }
    return CQUORError::OK;
}

int CCentroid::AreaBasedCentroid(const double* data, int count, int left, int right, int& pos,
                                 double percent, double& foundPos, double& foundIntensity,
                                 double& leftIndex, double& rightIndex, double& width, double& area,
                                 double baseline) const {
    // Work arrays of this thread, kept between calls so that a centroid per peak does not
    // allocate once the widest peak has been seen.
    thread_local std::vector<double> xs, ys, xys;
    CIntegration integration;

    double cutoff = 0.0, lw = 0.0, rw = 0.0;
    // The position is not taken as given, so pos moves to the top. Any code but OK ends the
    // calculation, including a walk that reached the window edge.
    int code = FindLimits(data, count, left, right, pos, foundIntensity, percent, cutoff, leftIndex,
                          rightIndex, lw, rw, baseline, false, false, false, 0.0);
    if (code != CQUORError::OK) {
        foundPos = pos;
        return code;
    }
    code = fill_array(xs, ys, xys, data, leftIndex, rightIndex, cutoff);
    if (code != CQUORError::OK) {
        foundPos = pos;
        return code;
    }
    // Comes before size() - 1, which would wrap around to a huge index for an empty array.
    if (xs.empty()) {
        foundPos = pos;
        return AREA_FAILED;
    }
    const unsigned last = static_cast<unsigned>(xs.size() - 1);
    double integral = 0.0, moment = 0.0, error = 0.0;
    if (integration.discr_integrate(xs, ys, 0u, last, integral, error) != CQUORError::OK ||
        integration.discr_integrate(xs, xys, 0u, last, moment, error) != CQUORError::OK) {
        foundPos = pos;
        return AREA_FAILED;
    }
    if (integral == 0.0) {
        foundPos = pos;
        return ZERO_WEIGHT;
    }
    // Final from here on: a failure in the second pass returns an error code but leaves this
    // position in place.
    foundPos = moment / integral;

    // Second pass at the height of one standard deviation, which yields width and area
    // independently of the caller's percent. It searches from the top already found and uses its
    // own variables, so the reported limits stay those of the first pass.
    int pos2 = pos;
    double maximum2 = 0.0, level2 = 0.0, left2 = 0.0, right2 = 0.0;
    if (FindLimits(data, count, left, right, pos2, maximum2, kSigmaLevelPercent, level2, left2,
                   right2, lw, rw, baseline, false, false, false, 0.0) != CQUORError::OK)
        return AREA_FAILED;
    // Limits 4 samples apart give a full width at half maximum of about 4.71.
    width = (right2 - left2) * kSigmaToFWHM;

    // Overwrites the samples of the first pass, so both of its integrals must have been used by
    // now.
    code = fill_array(xs, ys, xys, data, left2, right2, level2);
    if (code != CQUORError::OK)
        return code;
    if (xs.empty())
        return AREA_FAILED;
    // The area is only written from an integral that succeeded.
    if (integration.discr_integrate(xs, ys, 0u, static_cast<unsigned>(xs.size() - 1), integral,
                                    error) != CQUORError::OK)
        return AREA_FAILED;
    // The integral covers only the part above level2, so the rectangle below it is added before
    // scaling up to the whole peak.
    area = ((right2 - left2) * level2 + integral) * kSigmaAreaToArea;
    return CQUORError::OK;
}

int CCentroid::AreaBasedCentroid(const std::vector<double>& data, int left, int right, int& pos,
                                 double percent, double& foundPos, double& foundIntensity,
                                 double& leftIndex, double& rightIndex, double& width, double& area,
                                 double baseline) {
    if (!Prep2Array(data, pos, left, right)) {
        foundPos = leftIndex = rightIndex = pos;
        return NO_MAXIMUM;
    }
    // The whole window: its last point belongs to the search as much as its first.
    const int code =
        AreaBasedCentroid(m_pData, m_nSize, 0, right - left, pos, percent, foundPos, foundIntensity,
                          leftIndex, rightIndex, width, area, baseline);
    // Only indexes are shifted back. Width and area do not depend on where the window starts.
    pos += left;
    foundPos += left;
    leftIndex += left;
    rightIndex += left;
    return code;
}

} // namespace VEXA::QUOR

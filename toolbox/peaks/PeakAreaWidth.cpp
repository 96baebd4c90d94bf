/*
 * Finds integration limits, area and width at half height for a list of peaks in one spectrum.
 * FindAreaAndWidthCore derives a smoothed derivative of the intensities, and
 * CalcLeftAndRightAreaIndex walks outward on it from each peak to its limits. The order of the
 * passes matters: limits and raw areas first, then the split of overlapping neighbours, then the
 * widths, which search inside the final limits, and last the conversion of areas from index to
 * mass units. The derivatives, the baseline mode and the area object are members shared by these
 * steps, so a strategy object can serve one call at a time. Neighbours are taken by row, so the
 * peaks should be in ascending index order.
 */
#include "toolbox/peaks/PeakAreaWidth.h"

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/QUORError.h"

#include <algorithm>
#include <cmath>

namespace VEXA::QUOR {

namespace {

// Zero has neither sign, so a derivative of exactly 0 at the peak index satisfies neither helper
// and leaves the peak's bracket at that single index.
bool OppositeSigns(double a, double b) {
    return (a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0);
}
bool SameSign(double a, double b) {
    return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0);
}

} // namespace

// ---- facade ----

CAreaWidth& CAreaWidth::operator=(const CAreaWidth& other) {
    if (this == &other)
        return *this;
    m_strategy = other.m_strategy;
    delete m_imp;
    m_imp = nullptr;
    try {
        GetStrategy();
    } catch (...) {
        m_error = EXCEPTION;
    }
    return *this;
}

CAreaWidth::~CAreaWidth() {
    delete m_imp;
}

// Every strategy number leads to the same class; the object is made on first use and then kept.
CAreaWidthImp* CAreaWidth::GetStrategy() {
    if (m_imp == nullptr)
        m_imp = new CAreaWidthV1Imp();
    return m_imp;
}

// ---- strategy ----

CAreaWidthV1Imp::CAreaWidthV1Imp()
    : m_filter(new CFilterBase(CFilterBase::SLIDING_SUM_DERIVATIVE)) {}

CAreaWidthV1Imp::~CAreaWidthV1Imp() {
    delete m_filter;
}

int CAreaWidthV1Imp::FindAreaAndWidth(const CCalibrator& calibrator, const std::vector<double>& y,
                                      std::vector<SAreaWidthPeak>& peaks, double peakWidth,
                                      CArea::ENUM_LEVELBASELINE baseline,
                                      CArea::ENUM_STRATEGY areaStrategy, bool computeArea,
                                      bool computeWidth) {
    if ((!computeArea && !computeWidth) || peaks.empty())
        return CQUORError::OK;
    // A new area object only for another strategy, so that its index cache stays.
    if (m_area.GetStrategyID() != areaStrategy)
        m_area = CArea(areaStrategy);
    // Integrate reads the mode from this member, so it has to be set before the core runs.
    m_baseline = baseline;
    FindAreaAndWidthCore(calibrator, y, peaks, peakWidth, computeArea, computeWidth);
    return CQUORError::OK;
}

// Replaces v by its derivative. peakWidth is in mass units and is turned into points through the
// mean point density: 1001 points over a mass span of 100 with a width of 0.8 give 8 points, and
// (8 + 1) / 2 is cut to a summation width of 4. The width is at least 2.
void CAreaWidthV1Imp::CalculateSlidingSumDerivative(const CCalibrator& calibrator,
                                                    std::vector<double>& v, double peakWidth) {
    if (v.empty())
        return;
    const int n = static_cast<int>(v.size());
    double pointsPerPeak = 0.0;
    if (n >= 2) {
        const double span = calibrator.IndexToMass(n - 1) - calibrator.IndexToMass(0);
        if (span != 0.0)
            pointsPerPeak = (n - 1) * peakWidth / span;
    }
    // Bounded by the data, so that a huge or non-finite width cannot overflow the width.
    if (!(pointsPerPeak > 0.0))
        pointsPerPeak = 0.0;
    pointsPerPeak = std::min(pointsPerPeak, static_cast<double>(n));
    const int width = std::max(static_cast<int>((pointsPerPeak + 1.0) / 2.0), 2);
    CSlidingSumParameter parameter;
    if (!parameter.Set_SummationWidth(width))
        return;
    if (m_filter == nullptr)
        m_filter = new CFilterBase(CFilterBase::SLIDING_SUM_DERIVATIVE);
    int status = CQUORError::OK;
    m_filter->SetParameter(parameter, status);
    if (status == CQUORError::OK)
        m_filter->Filter(nullptr, &v, status);
    if (status != CQUORError::OK)
        CQUORError::Log(6, "CAreaWidthV1Imp: sliding-sum derivative failed with %d", status);
}

// area changes only when true is returned, so a failed second integration of an overlapping peak
// keeps the earlier result.
bool CAreaWidthV1Imp::Integrate(const std::vector<double>& y, int s, int e, double& area) {
    int status = CQUORError::OK;
    double value = 0.0;
    m_area.IntegrateOverIndex(value, y, s, e, m_baseline, status);
    if (status != CQUORError::OK)
        return false;
    area = value;
    return true;
}

// On entry s and e are the bracket around the peak at k; on return they are the limits, inside 0
// to n - 1. previous and next are the neighbouring peaks' indices, or the ends of the data, and
// hold back the outward walks.
void CAreaWidthV1Imp::CalcLeftAndRightAreaIndex(int k, int next, int previous, int n,
                                                const CCalibrator& calibrator, int& s, int& e) {
    const std::vector<double>& D = m_derivative;
    auto second = [&]() -> const std::vector<double>& {
        // Made only when a close neighbour calls for it, and then reused for the remaining peaks
        // until FindAreaAndWidthCore clears the flag.
        if (!m_secondReady) {
            m_secondDerivative = m_derivative;
            CalculateSlidingSumDerivative(calibrator, m_secondDerivative, 1.0);
            m_secondReady = true;
        }
        return m_secondDerivative;
    };

    const int l = s;
    const int m = e;

    // Left: out to the rising flank's steepest point p.
    if (s > 0 && s < n - 1)
        while (s > 0 && (D[s - 1] > D[s] || D[s - 1] > D[s + 1]))
            --s;
    // The walk above also goes on if D[s - 1] beats only D[s + 1], so a lone spike does not stop
    // it: going outward through 3, 5, 4, 6 it steps from 5 to 4 and on to 6.
    const int p = s;
    const double v = D[p];
    // With room before the neighbour, the search goes on from the steepest point to the foot of
    // the flank, where the derivative changes sign or begins to rise again.
    if (previous < p) {
        bool atCrossing = false;
        while (s > 1 && s > previous) {
            --s;
            // Leaving here keeps s at 2 or more for the read of D[s - 2] below.
            if (s <= 1 || s <= previous)
                break;
            if (v > 0.0 && D[s] < 0.0) {
                // The index of the sign change nearer to zero; the negative one on a tie.
                s = std::fabs(D[s]) <= std::fabs(D[s + 1]) ? s : s + 1;
                atCrossing = true;
                break;
            }
            if (D[s - 1] >= D[s] && D[s - 1] >= D[s + 1] && D[s - 2] >= D[s])
                break;
        }
        // Without a sign change the flank ends somewhere between its steepest point and where the
        // walk stopped, so the middle is taken: p = 40 and s = 30 give 35.
        if (!atCrossing)
            s = (s + p + 1) / 2;
    } else {
        // The neighbour lies at or inside the steepest point, so the first derivative cannot
        // separate the two peaks. The walk restarts at the bracket and follows the second
        // derivative to its next maximum.
        const std::vector<double>& D2 = second();
        int t = l;
        while (t > 0 && t > previous && D2[t - 1] > D2[t])
            --t;
        // If the neighbour is reached first, the limit is halfway to it: k = 50 and previous = 45
        // give 48.
        s = t <= previous ? k - (k - previous) / 2 : t;
    }

    // Right, mirrored: out to the falling flank's steepest point q.
    if (e > 0 && e < n - 1)
        while (e < n - 1 && (D[e + 1] < D[e] || D[e + 1] < D[e - 1]))
            ++e;
    const int q = e;
    const double w = D[q];
    if (next > q) {
        bool atCrossing = false;
        while (e < n - 2 && e < next) {
            ++e;
            // Same guard as on the left, here for the read of D[e + 2].
            if (e >= n - 2 || e >= next)
                break;
            if (w < 0.0 && D[e] > 0.0) {
                // The index of the sign change nearer to zero; the positive one on a tie.
                e = std::fabs(D[e]) <= std::fabs(D[e - 1]) ? e : e - 1;
                atCrossing = true;
                break;
            }
            if (D[e + 1] <= D[e] && D[e + 1] <= D[e - 1] && D[e + 2] <= D[e])
                break;
        }
        if (!atCrossing)
            e = (e + q + 1) / 2;
    } else {
        const std::vector<double>& D2 = second();
        int t = m;
        while (t < n - 1 && t < next && D2[t + 1] > D2[t])
            ++t;
        // Halfway again if the neighbour is reached: k = 50 and next = 55 give 52.
        e = t >= next ? k + (next - k) / 2 : t;
    }

    s = std::clamp(s, 0, n - 1);
    e = std::clamp(e, 0, n - 1);
}

// i and j are where the outward searches for half height stopped. Each side yields a fractional
// crossing index if it can, and the distance between the two is measured in mass.
double CAreaWidthV1Imp::CalculateWidth(const CCalibrator& calibrator, const std::vector<double>& y,
                                       double position, double half, int i, int j,
                                       bool identity) const {
    const int n = static_cast<int>(y.size());
    const double top = 2.0 * half;
    const double gaussRatio = std::log(0.5);

    bool leftValid = false;
    double L = 0.0;
    if (y[i] == half) {
        L = i;
        leftValid = true;
    } else if (y[i] < half) {
        if (i + 1 < n) {
            // Linear interpolation between the two points around the crossing: with half = 50 and
            // intensities 40 and 60 it lies at i + 0.5. Equal intensities would divide by zero, so
            // the middle of the pair is used.
            L = y[i + 1] == y[i] ? i + 0.5 : i + (half - y[i]) / (y[i + 1] - y[i]);
            leftValid = true;
        }
    } else if (y[i] < top) {
        // The flank stays above half height: where a Gaussian through it would cross.
        L = position - (position - i) * std::sqrt(gaussRatio / std::log(y[i] / top));
        leftValid = true;
    }

    bool rightValid = false;
    double R = 0.0;
    if (y[j] == half) {
        R = j;
        rightValid = true;
    } else if (y[j] < half) {
        if (j > 0) {
            R = y[j - 1] == y[j] ? j - 0.5 : j - (half - y[j]) / (y[j - 1] - y[j]);
            rightValid = true;
        }
    } else if (y[j] < top) {
        R = position + (j - position) * std::sqrt(gaussRatio / std::log(y[j] / top));
        rightValid = true;
    }

    auto M = [&](double index) { return identity ? index : calibrator.DIndexToMass(index); };
    double width = -1.0;
    // With one side missing the peak is taken as symmetric and the known half is doubled.
    if (leftValid && rightValid)
        width = M(R) - M(L);
    else if (leftValid)
        width = 2.0 * (M(position) - M(L));
    else if (rightValid)
        width = 2.0 * (M(R) - M(position));
    if (width < 0.0) {
        // No crossing on either side: the mass spacing of one point at the right index.
        const int upper = std::max(j, 1);
        width = calibrator.DIndexToMass(upper) - calibrator.DIndexToMass(upper - 1);
    }
    return width;
}

void CAreaWidthV1Imp::FindAreaAndWidthCore(const CCalibrator& calibrator,
                                           const std::vector<double>& y,
                                           std::vector<SAreaWidthPeak>& peaks, double peakWidth,
                                           bool computeArea, bool computeWidth) {
    const int n = static_cast<int>(y.size());
    if (n == 0)
        return;
    const int rows = static_cast<int>(peaks.size());

    m_derivative = y;
    CalculateSlidingSumDerivative(calibrator, m_derivative, peakWidth);
    // The cached second derivative belongs to an earlier spectrum or peak width.
    m_secondReady = false;
    const std::vector<double>& D = m_derivative;

    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
    calibrator.GetMainCalibConstants(c0, c1, c2);
    // With these constants index and mass are the same number, so the conversion of crossings and
    // areas can be skipped.
    const bool identity =
        calibrator.GetStrategyID() == CCalibrator::STRATEGY_LINEAR && c0 == 0.0 && c1 == 1.0;

    // Rows that are not usable still count as neighbours. Their index is clamped here, whereas a
    // usable peak's own index is taken as it stands and has to lie inside y.
    auto neighbour = [&](int r, int fallback) {
        if (r < 0 || r >= rows)
            return fallback;
        return std::clamp(peaks[r].peakIndex, 0, n - 1);
    };

    for (int r = 0; r < rows; ++r) {
        SAreaWidthPeak& peak = peaks[r];
        if (!peak.usable)
            continue;
        const int k = peak.peakIndex;
        int l = k, m = k;
        if (k > 0 && k < n - 1) {
            // The bracket is widened to the side where the derivative changes sign: with +3, -1,
            // -4 around k the top lies between k - 1 and k, so l moves to k - 1. At most one of
            // the two tests can hold.
            if (OppositeSigns(D[k], D[k - 1]) && SameSign(D[k], D[k + 1]))
                l = k - 1;
            if (SameSign(D[k], D[k - 1]) && OppositeSigns(D[k], D[k + 1]))
                m = k + 1;
        }
        // Stored even when no area is wanted, because the width search starts from the bracket.
        peak.bracketLeft = l;
        peak.bracketRight = m;
        if (!computeArea)
            continue;
        int s = l, e = m;
        CalcLeftAndRightAreaIndex(k, neighbour(r + 1, n - 1), neighbour(r - 1, 0), n, calibrator, s,
                                  e);
        // A single index has no span to integrate, so half its intensity stands for the area, with
        // no baseline taken off.
        if (s == e) {
            peak.area = y[s] / 2.0;
            peak.areaSet = peak.hasArea = true;
        } else if (Integrate(y, s, e, peak.area)) {
            peak.areaSet = peak.hasArea = true;
        }
        peak.startIdx = s;
        peak.endIdx = e;
        peak.limitsSet = peak.hasLimits = true;
    }

    if (computeArea) {
        // Overlapping neighbours share the index in the middle.
        for (int r = 0; r + 1 < rows; ++r) {
            SAreaWidthPeak& first = peaks[r];
            SAreaWidthPeak& second = peaks[r + 1];
            if (!first.limitsSet || !second.limitsSet)
                continue;
            const int start = static_cast<int>(first.startIdx);
            const int end = static_cast<int>(first.endIdx);
            const int nextStart = static_cast<int>(second.startIdx);
            const int nextEnd = static_cast<int>(second.endIdx);
            if (nextStart >= end)
                continue;
            // Limits 10 to 20 and 16 to 30 meet at 18, and the peaks are integrated again over 10
            // to 18 and 18 to 30. Each limit moves only if its own integration succeeds, so area
            // and limits stay matched.
            const int mid = (nextStart + end) / 2;
            if (Integrate(y, start, mid, first.area)) {
                first.areaSet = first.hasArea = true;
                first.endIdx = mid;
            }
            if (Integrate(y, mid, nextEnd, second.area)) {
                second.areaSet = second.hasArea = true;
                second.startIdx = mid;
            }
        }
    }

    if (computeWidth) {
        for (int r = 0; r < rows; ++r) {
            SAreaWidthPeak& peak = peaks[r];
            if (!peak.usable || !peak.hasMassAndIntensity)
                continue;
            const int k = peak.peakIndex;
            int lower, upper;
            // With an area the search stays inside the peak's own limits; without one it may run
            // as far as the neighbouring peaks.
            if (peak.hasArea && peak.hasLimits) {
                lower = std::clamp(static_cast<int>(peak.startIdx), 0, n - 1);
                upper = std::clamp(static_cast<int>(peak.endIdx), 0, n - 1);
            } else {
                lower = neighbour(r - 1, 0);
                upper = neighbour(r + 1, n - 1);
            }
            const double half = y[k] / 2.0;
            // A zero height would make top zero as well, and CalculateWidth divides by it.
            if (half == 0.0)
                continue;
            int i = peak.bracketLeft;
            while (i > lower && y[i] > half)
                --i;
            int j = peak.bracketRight;
            while (j < upper && y[j] > half)
                ++j;
            peak.width = CalculateWidth(calibrator, y, peak.position, half, i, j, identity);
            peak.widthSet = true;
        }
    }

    if (computeArea && !identity) {
        // From index units to mass units: the mass width of one point at the middle.
        for (SAreaWidthPeak& peak : peaks) {
            if (!peak.areaSet)
                continue;
            // Has to follow the overlap step, which writes fresh areas in index units. An index
            // area of 500 where one point spans 0.02 becomes 10; if the calibrator reports a
            // failure, the area keeps its index units.
            double massWidth = 0.0;
            if (calibrator.IndexWidthToMass(
                    calibrator.DIndexToMass((peak.startIdx + peak.endIdx) / 2.0), 1.0, massWidth) ==
                CQUORError::OK)
                peak.area *= massWidth;
        }
    }
}

} // namespace VEXA::QUOR

/*
 * Removes the baseline from a spectrum in place, by one of two filters that share range handling
 * and status codes. Filter first has PrepareRange turn the parameter's mass limits into an
 * inclusive index range and pick a calibrator. The median filter then fits smooth curves with
 * CBaseLine, subtracts the baseline curve and stores both curves in the result. The convex hull
 * filter hands the range to CData, which smooths a copy, walks its lower hull for nodes and
 * subtracts a spline through them. Exceptions inside either Filter become a status code, and a
 * parameter object is accepted only if its class ID matches the filter's own.
 */
#include "toolbox/numerics/BaseLineFilters.h"
#include "toolbox/numerics/NearestIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/BaseLine.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/CurveAtPoints.h"

namespace VEXA::QUOR {

// ---- CData ----

void CData::SetData(const std::vector<double>& y) {
    m_y = y;
    m_x.resize(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        m_x[i] = static_cast<double>(i);
}

// Series of unequal length are cut to the shorter one, so every kept intensity has a mass.
void CData::SetData(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = std::min(x.size(), y.size());
    m_x.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    m_y.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
}

// Takes over the storage of both vectors instead of copying it. The common length must be read
// before the moves, since the sources no longer hold their values afterwards.
void CData::SetData(std::vector<double>&& x, std::vector<double>&& y) {
    const size_t n = std::min(x.size(), y.size());
    m_x = std::move(x);
    m_y = std::move(y);
    m_x.resize(n);
    m_y.resize(n);
}

namespace {

// The moving average of y[0..n) over 2h+1 points, the end values repeated beyond the ends,
// into out[0..n).
void MovingAverage(const double* y, int n, int halfWidth, double* out) {
    // Clamping the index repeats the end values, which needs n of at least 1.
    const auto at = [&](int i) { return y[std::clamp(i, 0, n - 1)]; };
    const double norm = 1.0 / static_cast<double>(2 * halfWidth + 1);
    double sum = 0.0;
    for (int k = -halfWidth; k <= halfWidth; ++k)
        sum += at(k);
    for (int i = 0; i < n; ++i) {
        out[i] = sum * norm;
        // The window slides by adding the value that enters and dropping the one that leaves, so
        // the cost does not grow with halfWidth. For 3, 6, 9 and halfWidth 1 the sums are 12, 18
        // and 24, giving 4, 6 and 8. Because y[i - halfWidth] is read after out[i] is written, out
        // must not overlap y.
        sum += at(i + halfWidth + 1) - at(i - halfWidth);
    }
}

} // namespace

// Smooths into a second vector and swaps it in, then recomputes m_min and m_max from the smoothed
// values. An empty series or a negative width changes nothing; width 0 averages one point and
// keeps the values.
void CData::SquareSmooth(int halfWidth) {
    const int n = static_cast<int>(m_y.size());
    if (n == 0 || halfWidth < 0)
        return;
    std::vector<double> smoothed(static_cast<size_t>(n));
    MovingAverage(m_y.data(), n, halfWidth, smoothed.data());
    m_y.swap(smoothed);
    m_min = *std::min_element(m_y.begin(), m_y.end());
    m_max = *std::max_element(m_y.begin(), m_y.end());
}

// From a zero at a, moves to the last zero of that run but no further than e - 1, so a caller
// still has a point to its right. With 0, 0, 0, 5 and a = 0, e = 3 the result is 2. A nonzero
// value at a is returned as it is.
int CData::SkipZeroIntens(int a, int e) const {
    if (a >= e - 1 || m_y[static_cast<size_t>(a)] != 0.0)
        return a;
    while (a < e - 1 && m_y[static_cast<size_t>(a + 1)] == 0.0)
        ++a;
    return a;
}

// Appends, in ascending order, the indices strictly between a and e where the data touch or drop
// below a slightly arched chord. Each stretch is split at its deepest point and both halves are
// treated the same way. The ends themselves are left to the caller, and bulge must not be 0
// because it divides.
void CData::FindSubNodes(int a, int e, std::vector<int>& nodes, double bulge) const {
    // In-order walk without recursion: long flat stretches would otherwise nest deeply.
    struct STask {
        int a, e;
        int node; // >= 0: append this node instead of splitting
    };
    std::vector<STask> stack{{a, e, -1}};
    const double u = 2.0 * bulge;
    while (!stack.empty()) {
        const STask task = stack.back();
        stack.pop_back();
        if (task.node >= 0) {
            nodes.push_back(task.node);
            continue;
        }
        const int c = SkipZeroIntens(task.a, task.e);
        const int end = task.e;
        if (end - c < 2)
            continue;
        const double yc = m_y[static_cast<size_t>(c)];
        const double ye = m_y[static_cast<size_t>(end)];
        const double m = (ye - yc) / static_cast<double>(end - c);
        const int o = (c + end) / 2;
        const double t = (yc + ye) * 0.00025;
        // The arch flattens as bulge grows, so fewer points reach it and the baseline gets
        // stiffer. With 1000 at both ends, 20 points apart, and bulge 3, t is 0.5 and k is 0.083,
        // which lifts the reference 8.3 above the chord in the middle.
        const double k = t / u;
        const double co = static_cast<double>(c - o);
        // Just below zero, so that a point lying exactly on the reference still counts. Equal
        // differences keep the first point.
        double best = -1.1754943508222875e-38;
        int h = -1;
        for (int i = c + 1; i < end; ++i) {
            const double io = static_cast<double>(i - o);
            const double reference = yc + static_cast<double>(i - c) * m + k * (co * co - io * io);
            const double difference = reference - m_y[static_cast<size_t>(i)];
            if (difference > best) {
                best = difference;
                h = i;
            }
        }
        // All inner points lie above the reference, so this stretch needs no further node.
        if (h < 0)
            continue;
        // Pushed in reverse: left part, then the node, then the right part.
        if (end - h > 1)
            stack.push_back({h, end, -1});
        // The stack hands back the last entry first. The node therefore waits until the whole left
        // part is done, which keeps the list ascending as the spline nodes need it.
        stack.push_back({0, 0, h});
        if (h - c > 1)
            stack.push_back({c, h, -1});
    }
}

double CData::RetToIdx(double value, int& index) const {
    return NearestIndex(m_x, value, index, NearestTie::Higher, 1.1920929e-7);
}

// Subtracts a hull baseline from the first count points of m_y. Nodes are found on a smoothed,
// padded copy, while the subtraction works on the unsmoothed values. m_y is only read until the
// last loop, so an exception before that leaves the intensities unchanged. Fewer than two points
// are left alone, as the padding step dx needs two masses.
void CData::BaseLineSubtrInRange(int count, double flatness) {
    const int available = static_cast<int>(std::min(m_x.size(), m_y.size()));
    if (count > available)
        count = available;
    if (count < 2)
        return;
    const double f = std::clamp(flatness, 0.0, 1.0);
    // Flatness sets both stiffness and smoothing. At 0 the bulge is 3 and the average spans 3
    // points; at 0.8 they are 255 and 15 points, at 1 they are 1203 and 23 points. The 3.5 keeps
    // bulge above 0 for FindSubNodes.
    const double bulge = std::trunc(std::pow(f, 7) * 1200.0 + 3.5);
    const int halfWidth = static_cast<int>(f * f * 10.0 + 1.01);

    // Padded buffer: the smoothed series with 100 points of its first and of its last value
    // on either side, so that the hull may start and end on flat ground. Only its values are
    // held; a node's position is computed from its index (Position).
    constexpr int kPad = 100;
    const int padded = count + 2 * kPad;
    const double dx = m_x[1] - m_x[0];
    CData buffer;
    buffer.m_y.resize(static_cast<size_t>(padded));
    double* smoothed = buffer.m_y.data() + kPad;
    MovingAverage(m_y.data(), count, halfWidth, smoothed);
    for (int k = 0; k < kPad; ++k) {
        buffer.m_y[static_cast<size_t>(k)] = smoothed[0];
        buffer.m_y[static_cast<size_t>(kPad + count + k)] = smoothed[count - 1];
    }
    // Padding nodes are placed outside the data, continuing with the spacing of the first two
    // masses on both sides. With ascending masses this lets the node selection below drop them by
    // position alone.
    const auto position = [&](int node) {
        if (node < kPad)
            return m_x[0] - static_cast<double>(kPad - node) * dx;
        if (node >= kPad + count)
            return m_x[static_cast<size_t>(count - 1)] +
                   static_cast<double>(node - kPad - count + 1) * dx;
        return m_x[static_cast<size_t>(node - kPad)];
    };

    // Hull walk: from each node the point of least slope is the next node.
    const int last = padded - 1;
    std::vector<int> nodes;
    int n = 0;
    // Starts beyond any index, so the test for a long last step cannot hold on the first pass.
    int previous = padded;
    const std::vector<double>& by = buffer.m_y;
    do {
        const int o = buffer.SkipZeroIntens(n, last);
        double best = 3.4028234663852886e38;
        n = o;
        const double yo = by[static_cast<size_t>(o)];
        for (int j = o + 1; j <= last; ++j) {
            // Slopes are per index step, not per mass unit; masses come in only when the spline is
            // built. Equal slopes keep the nearest point, so level ground is walked one point at a
            // time.
            const double slope = (by[static_cast<size_t>(j)] - yo) / static_cast<double>(j - o);
            if (slope < best) {
                best = slope;
                n = j;
            }
        }
        // Node 0 has to go in before the sub-nodes of this step, or the list would not ascend.
        if (nodes.empty() && n > 10)
            nodes.push_back(0);
        buffer.FindSubNodes(o, n, nodes, bulge);
        // A step that ends before the last point always records its end. The closing step does so
        // only if it is longer than 10 points or the list still holds at most one node.
        if (n < last || previous < n - 10 || nodes.size() <= 1) {
            if (nodes.empty() && n == last)
                nodes.push_back(0);
            nodes.push_back(n);
        }
        // With NaN at o no slope compares as smaller and n stays at o; stepping on keeps the loop
        // from running forever.
        if (n == o)
            ++n;
        previous = n;
    } while (n < last);
    // The final entry is dropped because the right end of the spline is set separately, at xe.
    if (!nodes.empty())
        nodes.pop_back();

    // Spline nodes within the data: the ends take the values of the nearest inner nodes.
    const double x0 = m_x[0];
    const double xe = m_x[static_cast<size_t>(count - 1)];
    std::vector<double> sx, sy;
    for (int node : nodes) {
        if (position(node) > x0) {
            sx.push_back(x0);
            sy.push_back(buffer.m_y[static_cast<size_t>(node)]);
            break;
        }
    }
    bool inner = false;
    for (int node : nodes) {
        const double px = position(node);
        if (px > x0 && px < xe) {
            sx.push_back(px);
            sy.push_back(buffer.m_y[static_cast<size_t>(node)]);
            inner = true;
        }
    }
    // Repeating the last inner value at xe, like the first one at x0, makes the spline span the
    // whole range, so no point is extrapolated.
    if (inner) {
        sx.push_back(xe);
        sy.push_back(sy.back());
    }

    // The padded buffer's room takes the baseline (the hull is found); the series is read
    // only here, so the baseline is subtracted in place.
    std::vector<double> baseline = std::move(buffer.m_y);
    baseline.assign(static_cast<size_t>(count), 0.0);
    if (sx.size() >= 2) {
        CCentralService service;
        std::vector<double> y2;
        // If the spline cannot be built, baseline stays 0 and the data come out unchanged.
        if (service.xy_spline(sx, sy, 1e100, 1e100, y2) == 1) {
            // The masses are copied only when the series holds more points than are treated.
            if (static_cast<size_t>(count) == m_x.size()) {
                service.xy_splint(sx, sy, y2, m_x, baseline);
            } else {
                const std::vector<double> positions(m_x.begin(), m_x.begin() + count);
                service.xy_splint(sx, sy, y2, positions, baseline);
            }
        }
    } else if (sx.size() == 1) {
        // A hull without inner nodes is flat.
        std::fill(baseline.begin(), baseline.end(), sy[0]);
    }
    for (int i = 0; i < count; ++i) {
        const double b = baseline[static_cast<size_t>(i)];
        // A value that is not finite is treated as 0, so one bad spline value cannot spoil the
        // intensity.
        m_y[static_cast<size_t>(i)] -= std::isfinite(b) ? b : 0.0;
    }
}

// ---- CBaseLineFilterImp ----

CBaseLineFilterImp::CBaseLineFilterImp() {
    m_result = new CBaseLineResult();
}

// Only the calibrator made by PrepareRange is deleted; one that came from the parameter is merely
// pointed to. The range must therefore outlive every use of its calibrator.
CBaseLineFilterImp::SRange::~SRange() {
    delete temporary;
}

// The filter keeps its own parameter object and assigns into it. A parameter of another class is
// refused before anything is assigned, which is what lets Filter downcast m_parameter without a
// check.
void CBaseLineFilterImp::SetParameter(const CParameter& parameter, int& error) {
    try {
        const auto* filterParameter = dynamic_cast<const CBaseFilterParameter*>(&parameter);
        if (!m_parameter || !filterParameter ||
            parameter.GetClassID() != m_parameter->GetClassID()) {
            error = FilterStatus::BASELINE_WRONG_PARAMETER_CLASS;
            return;
        }
        error = FilterStatus::OK;
        *m_parameter = *filterParameter;
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// Fills range with a calibrator, the mass limits and the matching indices. Limits missing from the
// parameter come from the calibrator when useIndexMasses is set, otherwise from the ends of x.
void CBaseLineFilterImp::PrepareRange(const std::vector<double>* x, const std::vector<double>& y,
                                      bool useIndexMasses, SRange& range) const {
    const int n = static_cast<int>(y.size());
    CCalibrator* own = nullptr;
    if (m_parameter->Get_Calibrator(own) && own) {
        range.calibrator = own;
    } else {
        // Without a calibrator in the parameter, a straight line through the first and last mass
        // stands in. For 1001 points from 100 to 200, c0 is 100 and c1 is 0.1. Without x the mass
        // equals the index.
        CLinearCalibrationConstants constants;
        constants.c0 = 0.0;
        constants.c1 = 1.0;
        if (x && n >= 2 && x->size() >= static_cast<size_t>(n)) {
            constants.c0 = (*x)[0];
            constants.c1 =
                ((*x)[static_cast<size_t>(n - 1)] - (*x)[0]) / static_cast<double>(n - 1);
        } else if (x && !x->empty()) {
            constants.c0 = (*x)[0];
        }
        range.temporary = new CCalibrator(CCalibrator::STRATEGY_LINEAR);
        range.temporary->SetCalibConstants(constants);
        range.calibrator = range.temporary;
    }
    const CCalibrator& calibrator = *range.calibrator;
    if (!m_parameter->Get_StartMass(range.startMass)) {
        if (useIndexMasses || !x || x->empty())
            range.startMass = useIndexMasses ? calibrator.IndexToMass(0) : 0.0;
        else
            range.startMass = (*x)[0];
    }
    if (!m_parameter->Get_EndMass(range.endMass)) {
        if (useIndexMasses)
            range.endMass = calibrator.IndexToMass(n - 1);
        else if (!x || x->size() < static_cast<size_t>(n) || n == 0)
            range.endMass = static_cast<double>(n - 1);
        else
            range.endMass = (*x)[static_cast<size_t>(n - 1)];
    }
    // Each limit is clamped on one side only, so start can still lie beyond end, as it does for an
    // empty series. Callers must handle that.
    range.start = std::max(0, calibrator.MassToIndex(range.startMass));
    range.end = std::min(n - 1, calibrator.MassToIndex(range.endMass));
}

namespace {

// y[i] -= curve(masses[i]) for first <= i <= last, with the values the curve's evaluation
// over the whole axis gives: replayed a block at a time where the axis allows it, so that
// no series of the curve's values as long as the spectrum is made.
void SubtractCurve(const CFunction& curve, const std::vector<double>& masses, int first, int last,
                   std::vector<double>& y) {
    if (first > last)
        return;
    CCurveAtPoints at;
    // The whole-axis way is taken on request and whenever the curve cannot be replayed on these
    // masses. Both ways use the same index for masses and y, so the two must have equal length.
    if (CBaseLine::WholeAxisCurves() || !at.SetCurve(curve, &masses)) {
        std::vector<double> values;
        curve(masses, values);
        for (int i = first; i <= last; ++i)
            y[static_cast<size_t>(i)] -= values[static_cast<size_t>(i)];
        return;
    }
    constexpr size_t kBlock = 2048;
    double values[kBlock];
    const size_t end = static_cast<size_t>(last) + 1;
    // The last block may be shorter: for first 100 and last 5000 the blocks start at 100, 2148 and
    // 4196, the last with 805 points.
    for (size_t from = static_cast<size_t>(first); from < end; from += kBlock) {
        const size_t count = std::min(kBlock, end - from);
        at.Fill(from, count, values);
        double* data = y.data() + from;
        for (size_t k = 0; k < count; ++k)
            data[k] -= values[k];
    }
}

} // namespace

// ---- CMedianBaseLineImp ----

CMedianBaseLineImp::CMedianBaseLineImp() {
    m_parameter = new CMedianBaseLineParameter();
}

// x may be null, but if given it must match y in length. The data and the result are touched only
// after the fit has succeeded.
void CMedianBaseLineImp::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        if (!y) {
            error = FilterStatus::MISSING_DATA;
            return;
        }
        if (x && x->size() != y->size()) {
            error = FilterStatus::DATA_MISMATCH;
            return;
        }
        const auto& parameter = *static_cast<const CMedianBaseLineParameter*>(m_parameter);
        SRange range;
        PrepareRange(x, *y, true, range);

        double flatness = 0.14;
        parameter.Get_Flatness(flatness);
        ENUM_MEDIAN_BASELINE_NOISE_MODUS mode = MEDIAN_NOISE_DEFAULT;
        parameter.Get_MedianBaseLineNoiseModus(mode);
        double level = 0.5;
        parameter.Get_MedianLevel(level);

        double segments = 0.0;
        double segmentWidth = 0.0;
        if (parameter.Get_SegmentWidth(segmentWidth)) {
            // Kept as it stands: the mean of the two masses over the width.
            segments = std::trunc((range.startMass + range.endMass) / 2.0 / segmentWidth + 0.5);
        } else {
            CCentralService service;
            int count = service.ConvertFlatnessToNumSegs(flatness);
            // Allows one segment per 1000 index steps and at least one, so short ranges are not
            // cut too finely. A span of 4500 permits 4 segments, whatever the flatness asks for.
            const int limit = std::max(1, static_cast<int>((range.end - range.start) * 0.001));
            segments = std::min(count, limit);
        }
        // The fit takes a width in mass units, so the segment count is turned back into one.
        const double width = (range.endMass - range.startMass) / segments;

        // The masses of the run: the caller's when its own calibrator places them, else
        // those of the (temporary) calibrator, in a vector of our own.
        std::vector<double> ownMasses;
        const std::vector<double>* masses = x;
        if (!x || range.temporary) {
            std::vector<int> indices(y->size());
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = static_cast<int>(i);
            range.calibrator->IndexToMass(indices, ownMasses);
            masses = &ownMasses;
        }

        // The fit keeps a pointer to the calibrator. Since range is declared earlier, it is
        // destroyed later and the pointer stays valid.
        CBaseLine fit(range.calibrator);
        CFunction baseLine, noise;
        double noiseLevel = -1.0;
        const int code = fit.CalcBaselineMedianFitVar(masses, y, baseLine, noise, mode, width,
                                                      range.start, range.end, noiseLevel, level);
        if (code != CBaseLine::OK) {
            error = code; // the data stay as they were
            return;
        }
        SubtractCurve(baseLine, *masses, range.start, range.end, *y);
        Result().Set_BaseLineFunction(baseLine);
        Result().Set_NoiseFunction(noise);
        // -1 marks a noise level the fit did not set; it is not passed on to the result.
        if (noiseLevel != -1.0)
            Result().Set_Noise(noiseLevel);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- CConvexHullBaseLineImp ----

CConvexHullBaseLineImp::CConvexHullBaseLineImp() {
    m_parameter = new CConvexHullBaseLineParameter();
}

// Works on y alone and stores no curve in the result. The range limits default to the ends of x
// rather than to the calibrator's masses.
void CConvexHullBaseLineImp::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        if (!y) {
            error = FilterStatus::MISSING_DATA;
            return;
        }
        if (x && x->size() != y->size()) {
            error = FilterStatus::DATA_MISMATCH;
            return;
        }
        const auto& parameter = *static_cast<const CConvexHullBaseLineParameter*>(m_parameter);
        SRange range;
        PrepareRange(x, *y, false, range);
        double flatness = 0.8;
        parameter.Get_Flatness(flatness);
        // This also catches an inverted or empty range before the indices are cast to unsigned.
        if (range.end - range.start + 1 < 2) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        // The hull is searched and subtracted over the same inclusive index range.
        const auto first = static_cast<size_t>(range.start);
        const auto stop = static_cast<size_t>(range.end) + 1;
        if (x && first == 0 && stop == y->size()) {
            // The whole series: the run borrows the caller's masses (only read) and
            // intensities (written in place) instead of copies of both, and gives them back.
            CData data;
            data.Swap(*x, *y);
            try {
                data.BaseLineSubtrInRange(static_cast<int>(stop), flatness);
            } catch (...) {
                // The caller's vectors must be given back on failure too, or their contents would
                // be lost with data. The rethrow lets the outer handler set the error.
                data.Swap(*x, *y);
                throw;
            }
            data.Swap(*x, *y);
            return;
        }
        // For a partial range, or without x, the points are copied out, treated as a series of
        // their own and written back. Intensities outside the range keep their values.
        std::vector<double> positions(stop - first);
        for (size_t i = first; i < stop; ++i)
            positions[i - first] = x ? (*x)[i] : range.calibrator->IndexToMass(static_cast<int>(i));
        CData data;
        data.SetData(std::move(positions),
                     std::vector<double>(y->begin() + static_cast<std::ptrdiff_t>(first),
                                         y->begin() + static_cast<std::ptrdiff_t>(stop)));
        data.BaseLineSubtrInRange(static_cast<int>(stop - first), flatness);
        std::copy(data.Y().begin(), data.Y().end(),
                  y->begin() + static_cast<std::ptrdiff_t>(first));
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR

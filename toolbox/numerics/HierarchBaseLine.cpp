/*
 * Estimates a baseline and a noise curve over a range of values and subtracts the baseline in
 * place. Filter cuts the range out of y, takes PointNoise of the raw values and sends both
 * separately through HierarchAlgIter, which leaves a few nodes of each; NodeFunction turns these
 * into splines evaluated at the masses of the range. HierarchAlgIter builds a chain of SLevel
 * records and feeds the points in one at a time, LevelRecursion passing every second smoothed
 * value to the next record. The chain lives for one run, so points must arrive in order with the
 * final one flagged, or the windows are not flushed.
 */
#include "toolbox/numerics/HierarchBaseLine.h"

#include <algorithm>
#include <cmath>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/CentralService.h"

namespace VEXA::QUOR {

namespace {
// Window of at most `size` values: the oldest leaves when a new one arrives.
void PushWindow(std::vector<double>& window, double value, size_t size) {
    if (window.size() >= size)
        window.erase(window.begin());
    window.push_back(value);
}

// Cubic spline with level ends through the nodes, as a function of mass.
bool NodeFunction(CCentralService& service, const std::vector<double>& x,
                  const std::vector<double>& y, CFunction& function) {
    std::vector<double> y2;
    if (service.xy_spline(x, y, 0.0, 0.0, y2) != 1)
        return false;
    // Init takes one vector: the node values first, y2 behind them.
    std::vector<double> values(y);
    values.insert(values.end(), y2.begin(), y2.end());
    int error = CFunction::OK;
    function.Init(CFunction::SPEC1D_CUBIC_SPLINE, x, values, error);
    return error == CFunction::OK;
}
} // namespace

CHierarchBaseLineImp::CHierarchBaseLineImp() {
    // Filter casts m_parameter to this type without a check, so it must not be replaced by another
    // parameter type.
    m_parameter = new CHierarchBaseLineParameter();
}

void CHierarchBaseLineImp::SmoothData(double i0, double i1, double i2, std::vector<double>& output,
                                      int mode) {
    const bool any = !output.empty();
    const double prev = any ? output.back() : 0.0;
    // Fourth powers make the weighting steep: for 1, 2, 4, a is 1 and b is 16, so the closer i0
    // side gets 16/17.
    const double a = std::pow(std::fabs(i0 - i1), 4);
    const double b = std::pow(std::fabs(i2 - i1), 4);
    // These defaults also cover three equal inputs, where a + b would be 0.
    double w0 = 1.0, w2 = 0.0;
    if (a > 1e-12 && b > 1e-12) {
        w0 = b / (a + b);
        w2 = a / (a + b);
    } else if (a > 1e-12) {
        w0 = 0.0;
        w2 = 1.0;
    }
    // The previous output stands in for i0, so each result continues the last one; the first call
    // has none and takes the plain mean.
    double r = any ? w0 * prev + w2 * i2 : (i0 + i2) / 2.0;
    // Damps jumps: after an output of 2, a result of 30 is stored as 15.
    if (any && std::fabs(r) > 10.0 * std::fabs(prev))
        r *= 0.5;
    if (mode == 2) {
        output.push_back(r);
    } else if (output.size() == 1) {
        const double o0 = output[0];
        output = {r, o0, r};
    } else {
        PushWindow(output, r, 3);
    }
}

// Takes one value into a level and hands results upwards by calling itself: five values at masses
// m0 to m4 go up as three, at m0, m2 and m4. levels must not be resized during a run, because l
// refers into it across the nested call.
void CHierarchBaseLineImp::LevelRecursion(double x, double y, size_t level, size_t top, bool last,
                                          std::vector<SLevel>& levels) {
    SLevel& l = levels[level];
    if (level == top) {
        l.Y.push_back(y);
        l.X.push_back(x);
        return;
    }
    // Only the newest S2 value is kept and opens the next triple, so two more results are needed
    // per hand-over, which halves the count. X is one longer than Y because its oldest mass then
    // belongs to the middle of the triple.
    auto feedUp = [&](bool lastPoint) {
        const double value = (l.S2[0] + l.S2[2]) / 4.0 + l.S2[1] / 2.0;
        const double mass = l.X[0];
        l.S2.erase(l.S2.begin(), l.S2.end() - 1);
        LevelRecursion(mass, value, level + 1, top, lastPoint, levels);
    };
    // An even level joins its two middle values to count as odd: of six, the third waits and the
    // fourth is averaged with it. With an even count the flush would end with four values in S2,
    // and the final flagged hand-over would not happen.
    if (l.even && l.arrivals == l.merge && !l.Y.empty()) {
        y = (y + l.Y.back()) / 2.0;
        x = (x + l.X.back()) / 2.0;
    }
    if (l.even && l.arrivals == l.merge - 1) {
        // Waits in the windows for its partner; no smoothing step of its own.
        PushWindow(l.Y, y, 3);
        PushWindow(l.X, x, 4);
        ++l.arrivals;
        return;
    }
    if (l.Y.size() == 1) {
        const double y0 = l.Y[0];
        l.Y = {y, y0, y};
        l.X.assign(4, l.X[0]);
    } else {
        PushWindow(l.Y, y, 3);
        PushWindow(l.X, x, 4);
    }
    if (l.Y.size() == 3) {
        SmoothData(l.Y[0], l.Y[1], l.Y[2], l.S1, 1);
        if (l.S1.size() == 3) {
            SmoothData(l.S1[0], l.S1[1], l.S1[2], l.S2, 2);
            // Mirrors the start here too, so the first point is handed up after two results
            // instead of three.
            if (l.firstOutput && l.S2.size() == 2) {
                l.S2 = {l.S2[1], l.S2[0], l.S2[1]};
                l.firstOutput = false;
            }
            if (l.S2.size() == 3)
                feedUp(false);
            if (last) {
                // Flush: mirror the windows at the end so the last values reach the top.
                l.Y = {l.Y[1], l.Y[2], l.Y[1]};
                l.X.resize(4, l.X.back());
                l.X = {l.X[1], l.X[2], l.X[3], l.X[3]};
                SmoothData(l.Y[0], l.Y[1], l.Y[2], l.S1, 1);
                SmoothData(l.S1[0], l.S1[1], l.S1[2], l.S2, 2);
                if (l.S2.size() == 3)
                    feedUp(false);
                // Second flush step: with S1 mirrored and the newest mass moved to the front, the
                // closing value goes up at the mass of the last point. Only this hand-over passes
                // true, which starts the flush one level higher.
                l.S1 = {l.S1[1], l.S1[2], l.S1[1]};
                l.X[0] = l.X[3];
                SmoothData(l.S1[0], l.S1[1], l.S1[2], l.S2, 2);
                l.S2.push_back(l.S2[0]);
                if (l.S2.size() == 3)
                    feedUp(true);
            }
        }
    }
    ++l.arrivals;
}

void CHierarchBaseLineImp::HierarchAlgIter(std::vector<double>& values, std::vector<double>& masses,
                                           int segments, int& error) {
    error = FilterStatus::OK;
    const size_t n = std::min(values.size(), masses.size());
    if (static_cast<long>(n) < static_cast<long>(segments) + 3)
        return;
    // The chain ends at the first level whose count is within the threshold. For 1000 values and 5
    // segments that is 6, and e runs 1000, 500, 250, 125, 63, 32, 16, 8, 4, leaving four nodes.
    const int threshold = segments < 2 ? 3 : std::max(segments + 1, 3);
    std::vector<SLevel> levels;
    int e = static_cast<int>(n);
    for (;;) {
        SLevel level;
        level.even = e % 2 == 0;
        level.merge = level.even ? e / 2 : 0;
        level.count = level.even ? e - 1 : e;
        levels.push_back(level);
        if (level.count <= threshold || e <= 1)
            break;
        e = (e + 1) / 2;
    }
    const size_t top = levels.size() - 1;
    for (size_t i = 0; i < n; ++i)
        LevelRecursion(masses[i], values[i], 0, top, i + 1 == n, levels);
    values = levels[top].Y;
    masses = levels[top].X;
    // Below three segments two nodes remain, each end value moved a third of the way to its
    // neighbour (3 beside 6 gives 4).
    if (segments < 3 && values.size() > 1) {
        const size_t m = values.size();
        const double first = (2.0 * values[0] + values[1]) / 3.0;
        const double lastValue = (values[m - 2] + 2.0 * values[m - 1]) / 3.0;
        values = {first, lastValue};
        masses = {masses.front(), masses.back()};
    }
}

std::vector<double> CHierarchBaseLineImp::PointNoise(const std::vector<double>& v) {
    const int n = static_cast<int>(v.size());
    std::vector<double> e(v.size(), 0.0);
    // The weights 20, -6, -3 and -1 sum to 0, so a constant gives 0, while a lone 27 among zeros
    // gives 20 in place and 6, 3 and 1 beside it. A single value keeps 0.
    if (n >= 6) {
        auto at = [&](int i) { // mirrored at both ends
            if (i < 0)
                i = -i;
            if (i > n - 1)
                i = 2 * (n - 1) - i;
            return v[static_cast<size_t>(i)];
        };
        for (int i = 0; i < n; ++i)
            e[static_cast<size_t>(i)] =
                std::fabs(20.0 * at(i) - 6.0 * (at(i - 1) + at(i + 1)) -
                          3.0 * (at(i - 2) + at(i + 2)) - (at(i - 3) + at(i + 3))) /
                27.0;
    } else if (n >= 2) {
        std::vector<double> u = v, d(v.size());
        for (int pass = 0; pass < 3; ++pass) {
            // The end values count their one neighbour twice, which is the same mirroring.
            d[0] = (2.0 * u[0] - 2.0 * u[1]) / 3.0;
            d[static_cast<size_t>(n - 1)] =
                (2.0 * u[static_cast<size_t>(n - 1)] - 2.0 * u[static_cast<size_t>(n - 2)]) / 3.0;
            for (int i = 1; i < n - 1; ++i)
                d[static_cast<size_t>(i)] =
                    (2.0 * u[static_cast<size_t>(i)] - u[static_cast<size_t>(i - 1)] -
                     u[static_cast<size_t>(i + 1)]) /
                    3.0;
            u = d;
        }
        for (int i = 0; i < n; ++i)
            e[static_cast<size_t>(i)] =
                std::fabs(v[static_cast<size_t>(i)] - d[static_cast<size_t>(i)]);
    }
    return e;
}

void CHierarchBaseLineImp::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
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
        if (y->empty())
            return;
        const auto& parameter = *static_cast<const CHierarchBaseLineParameter*>(m_parameter);
        double factor = 1.0;
        parameter.Get_NoiseFactor(factor);
        const double scale = factor * 5.75;
        SRange range;
        PrepareRange(x, *y, true, range);
        double flatness = 0.14;
        parameter.Get_Flatness(flatness);
        CCentralService service;
        const int k = service.ConvertFlatnessToNumSegs(flatness);
        // Keeps the inclusive count at 1 or more; a negative one would become huge as size_t.
        if (range.end < range.start)
            range.end = range.start;

        const size_t count = static_cast<size_t>(range.end - range.start + 1);
        std::vector<double> values(y->begin() + range.start,
                                   y->begin() + range.start + static_cast<long>(count));
        std::vector<double> masses(count);
        // Masses come from the calibrator even when x is given, so nodes and evaluation points
        // share one axis.
        for (size_t j = 0; j < count; ++j)
            masses[j] = range.calibrator->IndexToMass(range.start + static_cast<int>(j));
        // Too few points for the segments: y stays unchanged and error stays OK.
        if (count < 2 || count <= static_cast<size_t>(std::max(k, 0)))
            return;

        // Must precede the subtraction below, since the estimate is meant for the raw values.
        std::vector<double> noise = PointNoise(values);
        for (double& e : noise)
            e *= scale;
        const std::vector<double> rangeMasses = masses;
        std::vector<double> nodeValues = values, nodeMasses = masses;
        std::vector<double> noiseMasses = masses;
        int status = FilterStatus::OK;
        HierarchAlgIter(nodeValues, nodeMasses, k, status);
        HierarchAlgIter(noise, noiseMasses, k, status);

        CFunction baseLine;
        // If the spline fails, y stays as it was, error stays OK and the noise part still runs.
        if (NodeFunction(service, nodeMasses, nodeValues, baseLine)) {
            std::vector<double> curve;
            baseLine(rangeMasses, curve);
            for (size_t j = 0; j < count; ++j)
                (*y)[static_cast<size_t>(range.start) + j] -= curve[j];
            Result().Set_BaseLineFunction(baseLine);
        }
        CFunction noiseFunction;
        if (NodeFunction(service, noiseMasses, noise, noiseFunction)) {
            std::vector<double> curve;
            noiseFunction(rangeMasses, curve);
            // The noise figure is the mean magnitude of the curve; a cubic spline can dip below
            // zero between positive nodes.
            double sum = 0.0;
            for (double c : curve)
                sum += std::fabs(c);
            Result().Set_NoiseFunction(noiseFunction);
            Result().Set_Noise(sum / static_cast<double>(count));
        }
    } catch (...) {
        // y may already be reduced if the exception came after the subtraction.
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR

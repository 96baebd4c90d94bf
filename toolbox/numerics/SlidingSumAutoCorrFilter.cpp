#include "toolbox/numerics/SlidingSumAutoCorrFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

// ---- sliding-sum derivative ----

CSlidingSumDerivativeImp::CSlidingSumDerivativeImp() {
    m_parameter = new CSlidingSumParameter();
}

void CSlidingSumDerivativeImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y,
                                      int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CSlidingSumParameter&>(*m_parameter);
        int w = 2;
        if (!p.Get_SummationWidth(w) || w < 2)
            w = 2;
        if (!y || y->empty())
            return;
        std::vector<double>& v = *y;
        const size_t n = v.size();
        const size_t width = n < 7 ? 1 : std::min(static_cast<size_t>(w), (n - 2) / 2);
        const size_t lastIndex = n - 1;
        auto at = [&](size_t j) { return v[std::min(j, lastIndex)]; };

        m_derivative.resize(n);
        double forward = 0.0; // sum of y(k+1 .. k+w)
        for (size_t j = 1; j <= width; ++j)
            forward += at(j);
        double backward = static_cast<double>(width) * v[0]; // sum of y(k-w .. k-1)
        for (size_t k = 0; k < n; ++k) {
            m_derivative[k] = forward - backward;
            forward += at(k + 1 + width) - at(k + 1);
            backward += v[k] - v[k >= width ? k - width : 0];
        }
        v.swap(m_derivative);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- autocorrelation ----

CAutoCorrImp::CAutoCorrImp() {
    m_parameter = new CAutoCorrParameter();
}

namespace {

// Half widths of the neighbourhoods when every point after the first has the same one.
struct SEqualHalfWidths {
    int first, rest;
    int operator[](size_t i) const { return i == 0 ? first : rest; }
};

// Half widths of a mass width, one per point.
struct SEachHalfWidth {
    const int* each;
    int operator[](size_t i) const { return each[i]; }
};

// Every half width is at least 1, so no divisor is 0, and at most the series length, so
// the conversion cannot overflow.
int BoundedHalfWidth(double w, size_t count) {
    const int longest = static_cast<int>(count);
    if (!(w >= 1.0))
        return 1;
    return w >= longest ? longest : static_cast<int>(w);
}

// The first half width also bounds the left part, which reads up to index 2*w0 - 2,
// and (when the middle part is empty) the right part, which reads back to N - 2*w0.
int FirstHalfWidth(int w, size_t count) {
    return std::min(w, static_cast<int>(count / 2));
}

std::vector<int> MassHalfWidths(const CCalibrator* calibrator, size_t count, double massWidth) {
    std::vector<double> masses(count);
    for (size_t i = 0; i < count; ++i)
        masses[i] = calibrator ? calibrator->IndexToMass(static_cast<int>(i)) : 0.0;
    std::vector<int> widths(count);
    for (size_t i = 0; i < count; ++i) {
        double delta;
        if (i == 0)
            delta = masses[2] - masses[0];
        else if (i == count - 1)
            delta = masses[count - 1] - masses[count - 3];
        else
            delta = masses[i + 1] - masses[i - 1];
        widths[i] =
            BoundedHalfWidth(delta <= 1e-18 ? 5.0 : std::trunc(2.0 * massWidth / delta), count);
    }
    widths[0] = FirstHalfWidth(widths[0], count);
    return widths;
}

// The cycles, roots and offsets of the filter on v (at least 3 values), z its scratch
// (each cycle exchanges the two buffers, so v may end in z's former one). Each
// cycle first lays every point's neighbourhood sum into v, sliding as the sums always
// slid, then multiplies and divides point by point: the same sum, product and quotient
// per point, in a loop without a carried dependence. In the last cycle and for the roots
// only the points on [0, keepFront) and [n - keepBack, n) are finished.
template <class Widths>
void AutoCorrelate(std::vector<double>& v, std::vector<double>& z, const Widths& w, int cycles,
                   size_t keepFront, size_t keepBack) {
    const size_t n = v.size();
    const size_t backStart = n - std::min(keepBack, n);
    // Applies f to every index of [from, to), or only to the kept ones.
    auto each = [&](size_t from, size_t to, bool keptOnly, auto f) {
        if (!keptOnly) {
            for (size_t i = from; i < to; ++i)
                f(i);
            return;
        }
        const size_t frontEnd = std::min(to, keepFront);
        for (size_t i = from; i < frontEnd; ++i)
            f(i);
        for (size_t i = std::max({from, backStart, frontEnd}); i < to; ++i)
            f(i);
    };

    double s = 0.0, sigma = 1.0;
    auto takeOffset = [&] {
        const double mn = *std::min_element(v.begin(), v.end());
        s = mn - std::fabs(mn);
        sigma = s >= 0.0 ? 1.0 : -1.0;
        for (double& value : v)
            value -= s;
    };
    takeOffset();

    for (int c = 1; c <= cycles; ++c) {
        const bool lastCycle = c == cycles;
        s = s * s;
        // z takes the values (their buffer, not a copy); v's new buffer receives every
        // point's sum below.
        z.resize(n);
        v.swap(z);
        const size_t w0 = static_cast<size_t>(w[0]);

        // Left part.
        double sum = 0.0;
        for (size_t k = 0; k < w0; ++k)
            sum += z[k];
        sum *= 2.0;
        for (size_t i = 0; i < w0; ++i) {
            if (i > 0)
                sum += z[w0 + i - 1] - z[i - 1];
            v[i] = sum;
        }

        // Middle part.
        size_t vPrev = w0;
        size_t i = w0;
        for (; i < n - vPrev; ++i) {
            const size_t limit = std::min(i, n - i);
            const size_t vi = std::min(static_cast<size_t>(w[i]), limit);
            if (vi != vPrev || i == w0) {
                sum = 0.0;
                for (size_t k = 0; k < vi; ++k)
                    sum += z[i + k] + z[i - k];
            } else {
                sum += -z[i - vi] - z[i - 1] + z[i] + z[i + vi - 1];
            }
            vPrev = vi;
            v[i] = sum;
        }
        const double rightDivisor =
            i > w0 ? 2.0 * static_cast<double>(w[i - 1]) : 2.0 * static_cast<double>(w0);

        // Right part: only the backward half slides (it may take over the middle's last point).
        const size_t rightStart = n - vPrev;
        for (size_t r = rightStart; r < n; ++r) {
            sum += z[r] - z[r - vPrev];
            v[r] = sum;
        }

        const double leftDivisor = 2.0 * static_cast<double>(w0);
        each(0, std::min(w0, rightStart), lastCycle,
             [&](size_t j) { v[j] = v[j] * z[j] / leftDivisor; });
        if constexpr (std::is_same_v<Widths, SEqualHalfWidths>) {
            // Every middle point has the same half width (the middle starts after point 0).
            const double divisor = 2.0 * static_cast<double>(w.rest);
            each(w0, rightStart, lastCycle, [&](size_t j) { v[j] = v[j] * z[j] / divisor; });
        } else {
            each(w0, rightStart, lastCycle,
                 [&](size_t j) { v[j] = v[j] * z[j] / (2.0 * static_cast<double>(w[j])); });
        }
        each(rightStart, n, lastCycle, [&](size_t j) { v[j] = v[j] * z[j] / rightDivisor; });

        if (c % 3 == 0) {
            s = sigma * std::pow(std::fabs(s), 1.0 / 8.0);
            each(0, n, lastCycle, [&](size_t j) { v[j] = std::pow(v[j] * v[j], 1.0 / 16.0) + s; });
            if (!lastCycle)
                takeOffset();
        }
    }
    const int r = cycles % 3;
    if (r != 0 && cycles > 0) {
        const double power = std::pow(0.5, r);
        s = sigma * std::pow(std::fabs(s), power);
        each(0, n, true, [&](size_t j) { v[j] = std::pow(v[j] * v[j], power / 2.0) + s; });
    } else if (cycles <= 0) {
        each(0, n, true, [&](size_t j) { v[j] += s; });
    }
}

} // namespace

void CAutoCorrImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    if (!y) {
        error = FilterStatus::UNSUITABLE;
        return;
    }
    // The caller's series keeps its buffer.
    std::vector<double> scratch;
    const double* const buffer = y->data();
    Smooth(static_cast<const CAutoCorrParameter&>(*m_parameter), *y, scratch, y->size(), 0, error);
    if (y->data() != buffer) {
        y->swap(scratch);
        std::copy(scratch.begin(), scratch.end(), y->begin());
    }
}

void CAutoCorrImp::Smooth(const CAutoCorrParameter& p, std::vector<double>& y,
                          std::vector<double>& scratch, size_t keepFront, size_t keepBack,
                          int& error) {
    error = FilterStatus::OK;
    try {
        int pointWidth = 0, cycles = 1;
        double massWidth = 0.35;
        const bool pointWidthSet = p.Get_PointWidth(pointWidth);
        p.Get_Cycles(cycles);
        p.Get_MassWidth(massWidth);
        CCalibrator* calibrator = nullptr;
        if (!pointWidthSet && !p.Get_Calibrator(calibrator))
            pointWidth = 10;
        if (y.size() < 3) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        const size_t n = y.size();
        if (pointWidth < 1) {
            p.Get_Calibrator(calibrator);
            const std::vector<int> widths = MassHalfWidths(calibrator, n, massWidth);
            AutoCorrelate(y, scratch, SEachHalfWidth{widths.data()}, cycles, keepFront, keepBack);
        } else {
            const int w = BoundedHalfWidth(pointWidth, n);
            AutoCorrelate(y, scratch, SEqualHalfWidths{FirstHalfWidth(w, n), w}, cycles, keepFront,
                          keepBack);
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR

#include "toolbox/numerics/SlidingSumAutoCorrFilter.h"

#include <algorithm>
#include <cmath>

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

// ---- sliding-sum derivative ----

CSlidingSumDerivativeImp::CSlidingSumDerivativeImp() { m_parameter = new CSlidingSumParameter(); }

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

CAutoCorrImp::CAutoCorrImp() { m_parameter = new CAutoCorrParameter(); }

std::vector<int> CAutoCorrImp::HalfWidths(size_t count, int pointWidth, double massWidth) const {
    // Every half width is at least 1, so no divisor is 0, and at most the series length,
    // so the conversion cannot overflow.
    const int longest = static_cast<int>(count);
    auto bounded = [longest](double w) {
        if (!(w >= 1.0))
            return 1;
        return w >= longest ? longest : static_cast<int>(w);
    };
    std::vector<int> widths(count, bounded(pointWidth));
    if (pointWidth < 1) {
        CCalibrator* calibrator = nullptr;
        m_parameter->Get_Calibrator(calibrator);
        std::vector<double> masses(count);
        for (size_t i = 0; i < count; ++i)
            masses[i] = calibrator ? calibrator->IndexToMass(static_cast<int>(i)) : 0.0;
        for (size_t i = 0; i < count; ++i) {
            double delta;
            if (i == 0)
                delta = masses[2] - masses[0];
            else if (i == count - 1)
                delta = masses[count - 1] - masses[count - 3];
            else
                delta = masses[i + 1] - masses[i - 1];
            widths[i] = bounded(delta <= 1e-18 ? 5.0 : std::trunc(2.0 * massWidth / delta));
        }
    }
    // The first half width also bounds the left part, which reads up to index 2*w0 - 2,
    // and (when the middle part is empty) the right part, which reads back to N - 2*w0.
    widths[0] = std::min(widths[0], static_cast<int>(count / 2));
    return widths;
}

void CAutoCorrImp::Filter(std::vector<double>* /*x*/, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    try {
        const auto& p = static_cast<const CAutoCorrParameter&>(*m_parameter);
        int pointWidth = 0, cycles = 1;
        double massWidth = 0.35;
        const bool pointWidthSet = p.Get_PointWidth(pointWidth);
        p.Get_Cycles(cycles);
        p.Get_MassWidth(massWidth);
        CCalibrator* calibrator = nullptr;
        if (!pointWidthSet && !p.Get_Calibrator(calibrator))
            pointWidth = 10;
        if (!y || y->size() < 3) {
            error = FilterStatus::UNSUITABLE;
            return;
        }
        std::vector<double>& v = *y;
        const size_t n = v.size();

        double s = 0.0, sigma = 1.0;
        auto takeOffset = [&] {
            const double mn = *std::min_element(v.begin(), v.end());
            s = mn - std::fabs(mn);
            sigma = s >= 0.0 ? 1.0 : -1.0;
            for (double& value : v)
                value -= s;
        };
        takeOffset();

        const std::vector<int> w = HalfWidths(n, pointWidth, massWidth);
        std::vector<double> z;
        for (int c = 1; c <= cycles; ++c) {
            s = s * s;
            z = v;
            const size_t w0 = static_cast<size_t>(w[0]);

            // Left part.
            double sum = 0.0;
            for (size_t k = 0; k < w0; ++k)
                sum += z[k];
            sum *= 2.0;
            for (size_t i = 0; i < w0; ++i) {
                if (i > 0)
                    sum += z[w0 + i - 1] - z[i - 1];
                v[i] = sum * z[i] / (2.0 * static_cast<double>(w0));
            }

            // Middle part.
            size_t vPrev = w0;
            double divisor = 2.0 * static_cast<double>(w0);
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
                divisor = 2.0 * static_cast<double>(w[i]);
                v[i] = sum * z[i] / divisor;
            }

            // Right part: only the backward half slides.
            for (size_t r = n - vPrev; r < n; ++r) {
                sum += z[r] - z[r - vPrev];
                v[r] = sum * z[r] / divisor;
            }

            if (c % 3 == 0) {
                s = sigma * std::pow(std::fabs(s), 1.0 / 8.0);
                for (double& value : v)
                    value = std::pow(value * value, 1.0 / 16.0) + s;
                if (c < cycles)
                    takeOffset();
            }
        }
        const int r = cycles % 3;
        if (r != 0 && cycles > 0) {
            const double power = std::pow(0.5, r);
            s = sigma * std::pow(std::fabs(s), power);
            for (double& value : v)
                value = std::pow(value * value, power / 2.0) + s;
        } else if (cycles <= 0) {
            for (double& value : v)
                value += s;
        }
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

} // namespace VEXA::QUOR

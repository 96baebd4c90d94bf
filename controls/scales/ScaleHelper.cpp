/*
 * Chooses how far apart the ticks of linear and logarithmic axes stand and formats their labels.
 * CalcTicDelta starts from a power of ten not above the range and refines or coarsens it to the
 * allowed count; WidenForLabels can then double that step until a label fits in pixels. Trunc does
 * the counting, so huge ratios saturate instead of overflowing.
 */
#include "controls/scales/ScaleHelper.h"

#include <cstdint>
#include <limits>

#include "platform/crt/Format.h"

namespace scales {

int Trunc(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int>(x);
}

double CScaleHelper::CalcTicDelta(double range, int maxTicks, int maxDecimals, int* decimals,
                                  int* minorCount) {
    int localDecimals = 0, localMinor = 4;
    int& dec = decimals ? *decimals : localDecimals;
    int& minors = minorCount ? *minorCount : localMinor;
    // A range that is not a finite positive width has no ticks (log10 would give NaN).
    if (!(range > 0) || !std::isfinite(range)) {
        dec = 0;
        minors = 4;
        return -1.0;
    }
    const double l = std::log10(range);
    // Rounds down for ranges below 1: 0.5 gives -1. An exact 0.1 gives -2, and 0.01 gives -3,
    // which the test below rejects.
    const int p = l >= 0 ? Trunc(l) : Trunc(l - 1);
    dec = -p;
    if (p < -2)
        return -1.0;
    double step = std::pow(10.0, p);
    minors = 4;
    const double f = range / step;
    const int n = maxTicks;
    const auto halvesFit = [&] { return Trunc(2 * range / step) <= n; };
    // With range 100 and maxTicks 10 the step goes from 100 to 10 and stays there, as 20 halves
    // are too many; with 20 ticks allowed it becomes 5.
    if (Trunc(10 * f) <= n) {
        step *= 0.1;
        ++dec;
        if (halvesFit()) {
            step *= 0.5;
            ++dec;
        }
        if (halvesFit()) {
            step *= 0.5;
            ++dec;
        }
    } else if (Trunc(5 * f) <= n) {
        step *= 0.2;
        ++dec;
        minors = 1;
    } else if (Trunc(2 * f) <= n) {
        step *= 0.5;
        ++dec;
        if (halvesFit()) {
            step *= 0.5;
            ++dec;
        }
    } else if (Trunc(f) <= n) {
        // a step of one decade fits
    } else {
        step *= 2;
        minors = 1;
    }
    // Each doubling gives up one decimal: 0.025 with three decimals becomes 0.05 when two are
    // allowed.
    while (dec > maxDecimals) {
        --dec;
        step *= 2;
        minors = 1;
    }
    if (dec < 0)
        dec = 0;
    return step;
}

int CScaleHelper::CalcLogTicDelta(double decades, int maxLabels, int* minorMode) {
    int localMode = 0;
    int& mode = minorMode ? *minorMode : localMode;
    if (!(decades >= 0.3) || !std::isfinite(decades)) {
        mode = 0;
        return 0;
    }
    if (Trunc(3 * decades) < maxLabels) {
        mode = 9;
        return 1;
    }
    if (Trunc(decades) <= maxLabels) {
        mode = 2;
        return 1;
    }
    mode = 0;
    // No room for any label: every decade would need a label of its own.
    if (maxLabels <= 0)
        return 0;
    // 12 decades with room for 5 labels give floor(2.4) = 2, doubled to 4, so every fourth decade
    // is labelled.
    return 2 * static_cast<int>(std::floor(decades / maxLabels));
}

void CScaleHelper::FormatTicLabel(std::string& text, double value, int decimals) {
    if (decimals < 0)
        decimals = 0;
    text = platform::crt::Format("%.*f", decimals, value);
}

double WidenForLabels(double step, int decimals, double pixelsPerUnit, int averageCharWidth) {
    if (!(step > 0) || !(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit))
        return step;
    const int chars = decimals == 0 ? 5 : 2 * decimals + 6;
    const double need = static_cast<double>(chars) * averageCharWidth;
    // With 2 decimals and 6 pixels a character, 60 pixels are needed; at 500 pixels a unit a step
    // of 0.05 grows to 0.2. The finite test ends the loop on overflow.
    while (need > step * pixelsPerUnit && std::isfinite(step))
        step *= 2;
    return step;
}

} // namespace scales

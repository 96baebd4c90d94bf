#pragma once
// Where the ticks of an axis go and how their labels read, shared by both scale
// controls. All values are displayed values (client values divided by the divider).
//
// CalcTicDelta gives the major step of a linear range, or -1 when the range (0.01 or
// less) is too small to label; CalcLogTicDelta gives the number of decades between
// labelled decades, 0 when nothing is labelled (less than 0.3 decades).
// FormatTicLabel writes what "%.*f" writes in the C locale.
//
// The two tick loops walk a range and call back for each major and minor tick, so that
// each control places them with its own geometry. The loops take only finite ranges;
// anything else (NaN, infinities, an empty or non-positive log range) walks nothing.

#include <cmath>
#include <string>

namespace scales {

// trunc(x): conversion to a 32-bit integer by truncation toward zero, saturated so that
// an out-of-range value never is undefined.
int Trunc(double x);
// The pixel of a position: trunc(x + 0.5).
inline int RoundPixel(double x) {
    return Trunc(x + 0.5);
}

// Below this a difference of two range ends counts as zero.
inline constexpr double kZeroRange = 2.220446e-16;

class CScaleHelper {
public:
    virtual ~CScaleHelper() = default;

    static double CalcTicDelta(double range, int maxTicks, int maxDecimals, int* decimals,
                               int* minorCount);
    static int CalcLogTicDelta(double decades, int maxLabels, int* minorMode);
    static void FormatTicLabel(std::string& text, double value, int decimals);
};

// One step of the linear scale: step, decimals and minor count from CalcTicDelta.
struct LinearTicks {
    double step = -1.0;
    int decimals = 0;
    int minorCount = 4;
};

// The label-width rule of the horizontal scale: doubles the step while a label of the
// step's width (5 characters, or 2 x decimals + 6) is wider than one step on screen.
double WidenForLabels(double step, int decimals, double pixelsPerUnit, int averageCharWidth);

// Linear tick loop from `first` in steps of step / (minorCount + 1), over [lo, hi] (or
// [hi, lo] when the range runs backwards: lo > hi, the step then negative). major(v, text)
// and minor(v) receive each value inside the range; the value of a major tick within
// half a minor step of zero is exactly 0.
//
// Each value is first plus a counted number of steps, never a running sum: summed tenths
// drift, and the tick at the top end (2.5 for 0..2.5) would come out a hair above the range
// and be lost.
template <class Major, class Minor>
void RunLinearTicks(double first, double lo, double hi, const LinearTicks& ticks, bool reversed,
                    Major&& major, Minor&& minor) {
    if (!(ticks.step > 0) || !std::isfinite(first) || !std::isfinite(lo) || !std::isfinite(hi))
        return;
    const double step = reversed ? -ticks.step : ticks.step;
    const double minorStep = step / (ticks.minorCount + 1);
    const double zeroBand = std::fabs(minorStep) / 2;
    const auto inside = [&](double v) {
        return reversed ? (hi <= v && v <= lo) : (lo <= v && v <= hi);
    };
    const auto beyond = [&](double v) { return reversed ? v < hi : v > hi; };
    std::string text;
    // A range of many steps is labelled at most this often: guards against a step that
    // underflows against the values (the loop would never end).
    for (long k = 0; k < 1'000'000; ++k) {
        const double base = first + static_cast<double>(k) * step;
        double v = base;
        if (inside(v)) {
            if (std::fabs(v) < zeroBand)
                v = 0.0;
            CScaleHelper::FormatTicLabel(text, v, ticks.decimals);
            major(v, text);
        }
        for (int i = 1; i <= ticks.minorCount; ++i) {
            v = base + i * minorStep;
            if (inside(v))
                minor(v);
        }
        const double next = first + static_cast<double>(k + 1) * step;
        if (beyond(next) || next == base)
            return;
    }
}

// Logarithmic tick loop over [lo, hi], lo > 0: major(k, v) at each labelled decade power
// v = 10^k, minor(v) at the minor ticks of minorMode and at the unlabelled decades
// between every g-th one. collectOnly: every decade power is reported as major and no
// minor tick is walked.
template <class Major, class Minor>
void RunLogTicks(double lo, double hi, int g, int minorMode, bool collectOnly, Major&& major,
                 Minor&& minor) {
    if (g <= 0 || !(lo > 0) || !(hi > lo) || !std::isfinite(hi))
        return;
    const auto inside = [&](double v) { return lo <= v && v <= hi; };
    int k = static_cast<int>(std::floor(std::log10(lo)));
    for (;;) {
        double v = std::pow(10.0, k);
        if (inside(v))
            major(k, v);
        if (!collectOnly) {
            const double decade = v;
            if (minorMode == 9) {
                for (int m = 2; m <= 9; ++m) {
                    v = m * decade;
                    if (inside(v))
                        minor(v);
                }
            } else if (minorMode == 2) {
                for (int m : {2, 5}) {
                    v = m * decade;
                    if (inside(v))
                        minor(v);
                }
            }
            for (int j = 1; j < g; ++j) {
                ++k;
                v = std::pow(10.0, k);
                if (inside(v))
                    minor(v);
            }
        }
        ++k;
        if (!(v < hi) || k > 400)
            return;
    }
}

} // namespace scales

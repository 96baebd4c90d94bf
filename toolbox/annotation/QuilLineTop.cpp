#include "toolbox/annotation/QuilLineTop.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/IsotopePatternFunctor.h"

namespace VEXA::QUOR {

namespace {

// The points of the line's top: down to this share of its expected maximum on both sides,
// and no further than this many widths (FWHM) from its centre.
constexpr double TOP_SHARE = 0.1;
constexpr double TOP_WIDTHS = 1.5;
// A top further than this share of the width from the fitted pattern's line is not the
// line's (another envelope, a spike): the row keeps its position.
constexpr double TOP_LARGEST_MOVE = 0.1;
// A line whose data stand below this share of its expected top is not in the data.
constexpr double TOP_PRESENT = 0.5;
// The tailed refit's tail, over its sigma, below which the line is taken as symmetric.
constexpr double TAIL_SHORT = 0.5;
// How far (Da, at charge 1) the offset of the k-th isotope line from the monoisotopic one
// may stand from the building block's, per line beyond the first: a sulphur more or less
// moves the second line by 5e-4 Da (34S lies 1.9958 Da above 32S, two 13C 2.0067 Da).
constexpr double OFFSET_SPREAD = 5e-4;
// The smallest relative noise the weights assume (without noise every point would weigh
// infinitely).
constexpr double TOP_RELATIVE_FLOOR = 1e-4;

} // namespace

SLineTop FitLineTop(const std::vector<double>& masses, const std::vector<double>& heights,
                    const std::vector<double>& model, double noise, double relative) {
    SLineTop top;
    const size_t n = std::min({masses.size(), heights.size(), model.size()});
    if (n < 4)
        return top;
    // Centred and scaled abscissa: the normal equations stay well conditioned.
    const double centre = 0.5 * (masses.front() + masses[n - 1]);
    const double scale = 0.5 * (masses[n - 1] - masses.front());
    if (!(scale > 0.0))
        return top;
    const double noise2 = noise * noise;
    const double relative2 = std::max(relative * relative, TOP_RELATIVE_FLOOR * TOP_RELATIVE_FLOOR);
    // Sums of w u^k (k 0..4) and of w u^k ln(y) (k 0..2).
    double s[5] = {}, t[3] = {};
    int used = 0;
    for (size_t i = 0; i < n; ++i) {
        const double y = heights[i], m = model[i];
        if (!(y > 0.0) || !(m > 0.0) || !std::isfinite(y))
            continue;
        // The variance of ln(y) is that of y over the square of its expectation.
        const double w = m * m / (noise2 + relative2 * m * m);
        const double u = (masses[i] - centre) / scale, z = std::log(y);
        double p = w;
        for (int k = 0; k < 5; ++k) {
            s[k] += p;
            if (k < 3)
                t[k] += p * z;
            p *= u;
        }
        ++used;
    }
    if (used < 4)
        return top;
    // The inverse of the symmetric normal matrix [[s0 s1 s2] [s1 s2 s3] [s2 s3 s4]].
    const double a = s[2] * s[4] - s[3] * s[3], b = s[2] * s[3] - s[1] * s[4],
                 c = s[1] * s[3] - s[2] * s[2], d = s[0] * s[4] - s[2] * s[2],
                 e = s[1] * s[2] - s[0] * s[3], f = s[0] * s[2] - s[1] * s[1];
    const double det = s[0] * a + s[1] * b + s[2] * c;
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det))
        return top;
    // Coefficients of ln(y) = c0 + c1 u + c2 u^2; only c1 and c2 place the top.
    const double c1 = (b * t[0] + d * t[1] + e * t[2]) / det;
    const double c2 = (c * t[0] + e * t[1] + f * t[2]) / det;
    if (!(c2 < 0.0))
        return top;
    const double u0 = -c1 / (2.0 * c2);
    if (!(std::fabs(u0) < 1.0))
        return top;
    // Its error from the covariance of c1 and c2 (the inverse's entries d/det, e/det, f/det).
    const double g1 = -1.0 / (2.0 * c2), g2 = c1 / (2.0 * c2 * c2);
    const double variance = (g1 * g1 * d + 2.0 * g1 * g2 * e + g2 * g2 * f) / det;
    top.ok = true;
    top.position = centre + u0 * scale;
    top.error = variance > 0.0 ? std::sqrt(variance) * scale : 0.0;
    return top;
}

void RefineMonoisotopicLines(std::vector<tagQuilFinderResult>& rows, const CCalibrator& calibrator,
                             const double* data0, size_t count,
                             const std::vector<double>& simPeaks) {
    if (data0 == nullptr || simPeaks.empty())
        return;
    const int points = static_cast<int>(std::min(simPeaks.size(), count));
    std::vector<double> masses, heights, model, axis, alone;
    for (tagQuilFinderResult& r : rows) {
        const std::vector<double>& own = r.m_vSimValues;
        const double width = r.m_dWidth, m0 = r.m_dMass;
        if (own.empty() || r.m_vPatternMasses.empty() || !(width > 0.0) || !std::isfinite(m0))
            continue;
        const int lo = static_cast<int>(r.m_dLeftIndex + 0.5);
        const int first = std::max(lo, 0);
        const int end = std::min(lo + static_cast<int>(own.size()), points);
        if (end - first < 8)
            continue;
        // The row's noise from its residuals: a constant part and one that grows with the
        // model, var(residual) = N^2 + k^2 model^2, fitted by least squares over the points
        // after a constant offset (what the baseline left) is taken off.
        double peak = 0.0;
        for (int i = first; i < end; ++i)
            peak = std::max(peak, simPeaks[static_cast<size_t>(i)]);
        if (!(peak > 0.0))
            continue;
        double offset = 0.0;
        int low = 0;
        for (int i = first; i < end; ++i)
            if (simPeaks[static_cast<size_t>(i)] < 0.01 * peak)
                offset += data0[i] - simPeaks[static_cast<size_t>(i)], ++low;
        offset = low > 0 ? offset / low : 0.0;
        double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
        for (int i = first; i < end; ++i) {
            const double total = simPeaks[static_cast<size_t>(i)];
            const double res = data0[i] - total - offset;
            const double x = (total / peak) * (total / peak), y = res * res;
            sx += x, sxx += x * x, sy += y, sxy += x * y;
        }
        const double used = end - first, det = used * sxx - sx * sx;
        double noise2 = sy / used, relative2 = 0.0;
        if (det > 0.0) {
            const double slope = (used * sxy - sx * sy) / det;
            const double intercept = (sy - slope * sx) / used;
            if (slope > 0.0 && intercept > 0.0)
                noise2 = intercept, relative2 = slope / (peak * peak);
        }
        // A tail shorter than TAIL_SHORT sigmas is what a tailed refit makes of a symmetric
        // line with noise that grows with the signal (it can only err to one side): the
        // line is taken as symmetric.
        const bool tailed =
            r.IsValid(tagQuilFinderResult::V_TauEMG) && r.m_dTauEMG >= TAIL_SHORT * r.m_dSigmaEMG;
        // Each line's points: the line's own expectation (the row's shape with that line
        // alone) down to TOP_SHARE of its maximum, the data less every other line of this
        // pattern and of the others.
        // (The pattern's masses are its maxima; the tailed shape is placed by its centre.)
        const double toShape =
            r.IsValid(tagQuilFinderResult::V_MassEMG) ? r.m_dMassEMG - r.m_dMassMIso : 0.0;
        const std::vector<double> unit{1.0}, front{r.m_vPatternMasses.front() + toShape};
        std::unique_ptr<CPatternFunctor> shape;
        if (r.m_dTauEMG != 0.0)
            shape = std::make_unique<CEMGPatternFunctor>(front, r.m_dSigmaEMG, r.m_dTauEMG, unit);
        else
            shape = std::make_unique<CGaussPatternFunctor>(front, r.m_dSigma, unit);
        const auto fitLine = [&](size_t k, double mass) {
            const double centre = calibrator.RawToDIndex(calibrator.MassToRaw(mass));
            const double perPoint =
                std::fabs(calibrator.RawToMass(calibrator.DIndexToRaw(centre + 0.5)) -
                          calibrator.RawToMass(calibrator.DIndexToRaw(centre - 0.5)));
            if (!(perPoint > 0.0) || !std::isfinite(centre))
                return SLineTop{};
            const int reach = static_cast<int>(TOP_WIDTHS * width / perPoint + 0.5);
            const int c = static_cast<int>(centre + 0.5);
            const int from = std::max(first, c - reach), to = std::min(end - 1, c + reach);
            if (to - from < 3)
                return SLineTop{};
            if (calibrator.IndexToMass(from, to, axis) != CQUORError::OK ||
                axis.size() != static_cast<size_t>(to - from + 1))
                return SLineTop{};
            // One line of unit height, moved to line k and scaled to its height.
            shape->ResetMass(r.m_vPatternMasses[k] + toShape);
            (*shape)(axis, alone);
            const double height =
                k < r.m_vPatternIntensities.size() ? r.m_vPatternIntensities[k] : 0.0;
            for (size_t j = 0; j < axis.size(); ++j)
                alone[j] *= height;
            double lineTop = 0.0;
            for (size_t j = 0; j < axis.size(); ++j)
                lineTop = std::max(lineTop, alone[j]);
            if (!(lineTop > 0.0))
                return SLineTop{};
            masses.clear(), heights.clear(), model.clear();
            for (int i = from; i <= to; ++i) {
                const double expected = alone[static_cast<size_t>(i - from)];
                if (expected < TOP_SHARE * lineTop)
                    continue;
                masses.push_back(axis[static_cast<size_t>(i - from)]);
                heights.push_back(data0[i] - simPeaks[static_cast<size_t>(i)] + expected - offset);
                model.push_back(expected);
            }
            // A line the data do not hold (a labelled partner added where none was measured)
            // has no top to say anything.
            if (heights.empty() ||
                *std::max_element(heights.begin(), heights.end()) < TOP_PRESENT * lineTop)
                return SLineTop{};
            SLineTop line =
                FitLineTop(masses, heights, model, std::sqrt(noise2), std::sqrt(relative2));
            if (line.ok && tailed) {
                // A real tail: the data's top is placed against the model's own top, which
                // stands off the model's maximum toward the tail.
                const SLineTop self =
                    FitLineTop(masses, model, model, std::sqrt(noise2), std::sqrt(relative2));
                line.ok = self.ok;
                line.position += mass - self.position;
            }
            if (line.ok && !(std::fabs(line.position - mass) < TOP_LARGEST_MOVE * width))
                line.ok = false;
            return line;
        };
        // Every line says where the monoisotopic one is, by its offset in the theoretical
        // pattern; the estimates are averaged with the inverse of their variances. Beyond
        // the first isotope line the offset depends on the composition (sulphur, oxygen),
        // which the building block only averages: its spread adds to the variance.
        const std::vector<double>& lines = r.m_vPatternMasses;
        const double composition = OFFSET_SPREAD / std::max(r.m_nCharge, 1);
        double sw = 0.0, swp = 0.0;
        for (size_t k = 0; k < lines.size(); ++k) {
            const double at = m0 + (lines[k] - lines.front());
            const SLineTop line = fitLine(k, at);
            if (!line.ok || !(line.error > 0.0))
                continue;
            const double spread = k >= 2 ? composition * static_cast<double>(k - 1) : 0.0;
            const double w = 1.0 / (line.error * line.error + spread * spread);
            sw += w, swp += w * (line.position - at);
        }
        if (!(sw > 0.0))
            continue;
        // Every mass moves by what takes the row's mass to the new position.
        const double diff = (m0 + swp / sw) - m0;
        for (double* m :
             {&r.m_dMass, &r.m_dMassMIso, &r.m_dMassGauss, &r.m_dMassEMG, &r.m_dMassAverage})
            *m += diff;
        for (double& m : r.m_vPatternMasses)
            m += diff;
        r.m_nIndex = calibrator.RawToIndex(calibrator.MassToRaw(r.m_dMass));
    }
}

} // namespace VEXA::QUOR

#include "toolbox/peaks/FinderBaseImp.h"

#include <algorithm>
#include <cmath>

#include "toolbox/peaks/IndexRounding.h"
#include "toolbox/peaks/PeakFinderResult.h"

namespace VEXA::QUOR {

namespace {
// Settings of the refinement fit.
constexpr double FIT_TOLERANCE = 1e-8;
constexpr int FIT_MAX_STEPS = 175;
constexpr int FIT_PRINT_MODE = 0;
constexpr double START_WIDTH = 0.2;
constexpr double MIN_FIT_INTENSITY = 1.0; // peaks at or below it take no part
constexpr double MAX_GROUP_GAP = 1.5;     // mass units between neighbours of one group
constexpr size_t MAX_GROUP_ADDED = 100;   // peaks added to the first one of a group
constexpr size_t WINDOW_STEP = 10;        // points a data window moves at a time
constexpr double MIN_FIT_WIDTH = 0.05;
constexpr double MAX_FIT_WIDTH = 0.5;
constexpr double MAX_HEIGHT_FACTOR = 4.0;
} // namespace

void CFinderBaseImp::EnhanceResult(const std::vector<double>* /*x*/,
                                   const std::vector<double>* /*y*/, int& /*error*/) {}

int CFinderBaseImp::FitGaussSum(const std::vector<double>& x, const std::vector<double>& y,
                                std::vector<double>& parameters, double tolerance, int maxSteps,
                                int printMode, int& steps, int& stopInfo) {
    const size_t peaks = parameters.size() / 3;
    try {
        if (!m_fit.model || m_fit.peaks != peaks) {
            m_fit.model.reset();
            m_fit.model = std::make_unique<CParameterFunctor>(PARAMETERFUNCTOR_MULTIPLE_GAUSS,
                                                              static_cast<int>(peaks), 1);
            m_fit.peaks = peaks;
        }
    } catch (...) {
        m_fit.model.reset();
        return FIT_SERVICE_FAILED;
    }
    CParameterFunctor& model = *m_fit.model;
    model.SetFreeParameters(parameters);
    const int status = m_fit.service.NonlinearLeastSquareFit(x, y, model, tolerance, maxSteps,
                                                             printMode, steps, stopInfo);
    model.GetFreeParameters(parameters);
    return status;
}

void CFinderBaseImp::LocEnhanceResult(const std::vector<double>& x, const std::vector<double>& y,
                                      std::vector<double>& masses, std::vector<double>& widths,
                                      std::vector<double>& intensities, int& error) {
    // 1. The strategy's peaks, mass descending.
    CPeakFinderResult found;
    GetResult(found, error);
    found.Sort(CBaseFinderParameter::MASS_DESC);
    const std::vector<tagPeakFinderResult> rows = found.GetResult();
    const size_t n = rows.size();

    // 2. Outputs in ascending mass order.
    masses.assign(n, 0.0);
    widths.assign(n, 0.0);
    intensities.assign(n, 0.0);
    for (size_t t = 0; t < n; ++t) {
        const size_t u = n - 1 - t;
        masses[u] = rows[t].Mass;
        intensities[u] = rows[t].Intensity;
        widths[u] = rows[t].Width * FWHM_TO_SIGMA;
    }

    // 3. A data window per peak, moved in steps of ten points until it holds the peak's
    // mass, never past either end of the data.
    const size_t points = std::min(x.size(), y.size());
    std::vector<size_t> first(n, 0), last(n, 0);
    if (points > 0) {
        const auto clampIndex = [points](double index) -> size_t {
            const int32_t i = TruncIndex(index);
            if (i < 0)
                return 0;
            return std::min(static_cast<size_t>(i), points - 1);
        };
        for (size_t t = 0; t < n; ++t) {
            const size_t u = n - 1 - t;
            size_t e = clampIndex(rows[t].StartIdx);
            size_t f = std::max(e, clampIndex(rows[t].EndIdx));
            while (masses[u] < x[e] && e > 0) {
                const size_t step = std::min(WINDOW_STEP, e);
                e -= step;
                f -= step;
            }
            while (masses[u] > x[f] && f + 1 < points) {
                const size_t step = std::min(WINDOW_STEP, points - 1 - f);
                e += step;
                f += step;
            }
            first[u] = e;
            last[u] = f;
        }
    }

    // 5. Groups in ascending mass order.
    std::vector<double> windowX, windowY, parameters;
    std::vector<size_t> fitted;
    size_t i = 0;
    while (i < n) {
        // Cut point: the offset 4..9 of the lowest intensity; offsets beyond the last peak
        // take no part.
        size_t cut = 4;
        if (i + 4 < n) {
            double lowest = intensities[i + 4];
            for (size_t j = 5; j <= 9 && i + j < n; ++j) {
                if (intensities[i + j] < lowest) {
                    lowest = intensities[i + j];
                    cut = j;
                }
            }
        }
        size_t added = 0;
        while (i + added + 1 < n && added < MAX_GROUP_ADDED &&
               masses[i + added + 1] - masses[i + added] < MAX_GROUP_GAP &&
               !(added >= 4 && added == cut))
            ++added;
        const size_t groupEnd = i + added; // last peak of the group

        // Fit window: the points first .. last - 1 over the group's windows.
        size_t e = first[i], f = last[i];
        for (size_t k = i; k <= groupEnd; ++k) {
            e = std::min(e, first[k]);
            f = std::max(f, last[k]);
        }
        fitted.clear();
        parameters.clear();
        for (size_t k = i; k <= groupEnd; ++k) {
            if (intensities[k] > MIN_FIT_INTENSITY) {
                fitted.push_back(k);
                parameters.insert(parameters.end(), {masses[k], START_WIDTH, intensities[k]});
            }
        }
        if (points > 0 && e < f && !fitted.empty()) {
            windowX.assign(x.begin() + static_cast<std::ptrdiff_t>(e),
                           x.begin() + static_cast<std::ptrdiff_t>(f));
            windowY.assign(y.begin() + static_cast<std::ptrdiff_t>(e),
                           y.begin() + static_cast<std::ptrdiff_t>(f));
            int steps = 0;
            int stopInfo = 0;
            FitGaussSum(windowX, windowY, parameters, FIT_TOLERANCE, FIT_MAX_STEPS, FIT_PRINT_MODE,
                        steps, stopInfo);
            // Only a fit that converged by the tolerance counts, and only when it handed
            // back every triple.
            if (stopInfo == 1 && parameters.size() == 3 * fitted.size()) {
                const double low = windowX.front();
                const double high = windowX.back();
                for (size_t g = 0; g < fitted.size(); ++g) {
                    const size_t k = fitted[g];
                    const double position = parameters[3 * g];
                    const double width = std::fabs(parameters[3 * g + 1]);
                    const double height = parameters[3 * g + 2];
                    if (position >= low && position <= high && width >= MIN_FIT_WIDTH &&
                        width <= MAX_FIT_WIDTH && height >= 0.0 &&
                        height <= MAX_HEIGHT_FACTOR * intensities[k]) {
                        masses[k] = position;
                        // The fit may return the width with either sign; the peak's width
                        // is its magnitude.
                        widths[k] = width;
                        intensities[k] = height;
                    } else {
                        intensities[k] = 0.0;
                    }
                }
            }
        }
        i = groupEnd + 1;
    }
}

} // namespace VEXA::QUOR

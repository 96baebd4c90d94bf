#pragma once
// Baseline and noise of a spectrum as smooth functions of mass: a range is cut into
// segments, each gets a robust level (a quantile of its values) and a noise value, the
// levels are joined by a cubic spline through the segment centres and the noise values by
// straight lines.
//
// CalcBaselineMedianFit uses a fixed number of segments of equal length in points;
// CalcBaselineMedianFitVar segments of equal width in mass, in two passes (a preliminary
// baseline, then levels and noise of the residuals). Both return 1 on success, 701 for
// invalid arguments, 1904 when the range starts beyond the data, the calibrator's error
// state when a conversion fails, or the function's error when a curve cannot be built.
#include <vector>

#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Distributions.h"
#include "toolbox/numerics/Function.h"

namespace VEXA::QUOR {

class CCalibrator;

class CBaseLine {
public:
    static constexpr int OK = 1;
    static constexpr int INVALID_ARGUMENTS = 701;
    static constexpr int START_BEYOND_DATA = 1904;
    // 3 * sqrt(pi) / 2: turns a mean absolute deviation into a noise amplitude.
    static constexpr double NOISE_FACTOR = 2.658680776358274;

    // The calibrator is not owned and must outlive this object.
    explicit CBaseLine(const CCalibrator* calibrator);
    CBaseLine(const CBaseLine&) = delete;
    CBaseLine& operator=(const CBaseLine&) = delete;
    virtual ~CBaseLine() = default;

    // n: the count of leading points among which the global minimum is sought (at least
    // end). Noise modes 0 to 3; medianLevel within 0..1.
    int CalcBaselineMedianFit(const std::vector<double>* y, CFunction& baseLine, CFunction& noise,
                              ENUM_MEDIAN_BASELINE_NOISE_MODUS mode, int n, int segments, int start,
                              int end, double& noiseLevel, double medianLevel);
    // Segments of segmentWidth mass units over the indices start..end (inclusive); x holds
    // the mass of every point of y. A mode above 3 leaves every segment noise 0.
    int CalcBaselineMedianFitVar(const std::vector<double>* x, const std::vector<double>* y,
                                 CFunction& baseLine, CFunction& noise,
                                 ENUM_MEDIAN_BASELINE_NOISE_MODUS mode, double segmentWidth,
                                 int start, int end, double& noiseLevel, double medianLevel);

    // The mean absolute deviation Gaussian noise would give, its centre and spread the
    // median and median absolute deviation of the residuals with everything beyond 3.5
    // spreads clipped, repeated until they settle (the robust noise rule). scratch and
    // room are work space the caller keeps.
    static double RobustDeviation(const std::vector<double>& residuals,
                                  std::vector<double>& scratch, std::vector<double>& room);

    // The curves a median fit and the median baseline filter subtract are replayed a block
    // at a time where their axis allows it; true evaluates them over the whole axis into one
    // series, as the tests' reference for the same numbers.
    static void SetWholeAxisCurves(bool whole);
    static bool WholeAxisCurves();

private:
    struct SSegment {
        bool sparse = false;
        int first = 0;
        int last = 0; // inclusive
        double centre = 0.0;
        double level = 0.0;
        double meanOfMaxima = 1.0;
        double level98 = 0.0;
        double minimum = 0.0;
        double noise = 0.0;
        bool hasMaxima = false;
    };

    // 3 x the mean of three pair-function moments with lags scaled to the points per mass
    // unit at `mass`; 0 when the width conversion fails.
    double MultiLagMoment(const std::vector<double>& values, double mass);
    int ErrorState() const;

    const CCalibrator* m_calibrator;
    CCentralService m_service;
    CDistributions m_distributions;
    std::vector<SSegment> m_segments;
};

} // namespace VEXA::QUOR

/*
 * Finds peaks by sliding two summation windows, left and right of a centre, along the data and
 * taking a peak where the difference of their sums falls through zero. CoreDetect fixes the order:
 * noise and baseline, limits, scan into m_result, area and width or centroids, corrections,
 * goodness, final sort and cut. The steps share m_result, whose parallel columns hold one peak per
 * index, with -1 for a missing value in columns such as Area and Width. PointDetect looks up one
 * mass in the data kept by PreparePointDetect, and the Push methods copy rows into the caller's
 * kind of result.
 */
#include "toolbox/peaks/SumPeakFinderImp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/peaks/AreaRows.h"

namespace VEXA::QUOR {

namespace {

constexpr int OK = CQUORError::OK;

using detail::SAreaList;
using detail::SAreaRow;

// Rounds halves upwards, below zero too: 2.5 gives 3 and -2.5 gives -2. The mark -1.0 for a
// missing limit stays -1, so a caller can still tell it by its sign.
int RoundIndex(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// A column may be shorter than the row count, so its length is checked before a value is read.
bool Has(const std::vector<double>& column, size_t i) {
    return i < column.size();
}

// Keeps the rows whose flag is set, in order, in every column.
void KeepRows(CSumPeakFinderResult& r, const std::vector<char>& keep) {
    // Packs a column in place, by its own length, so an empty or short column does no harm;
    // entries past the end of keep stay. With keep 1, 0, 1 the values 5, 6, 7 become 5, 7.
    auto compact = [&keep](auto& column) {
        size_t out = 0;
        for (size_t i = 0; i < column.size(); ++i)
            if (i >= keep.size() || keep[i])
                column[out++] = column[i];
        column.resize(out);
    };
    compact(r.PeakIndex);
    // Index i means the same peak in each column. A column added to the result has to join this
    // list, and the one in moveRow further down, or its values slip against the others.
    for (auto* c : {&r.DoubleIndex, &r.Mass, &r.Intensity, &r.Width, &r.Area, &r.StartIdx,
                    &r.EndIdx, &r.SNRatio, &r.Goodness, &r.Baseline})
        compact(*c);
}

// Copies rows first to last, both included, and stops early where the column ends. With last below
// first, as for an empty source, the target ends up empty.
template <class T>
void CopyRange(const std::vector<T>& from, int first, int last, std::vector<T>& to) {
    to.clear();
    for (int i = first; i <= last && static_cast<size_t>(i) < from.size(); ++i)
        to.push_back(from[static_cast<size_t>(i)]);
}

} // namespace

// Reads m_baseLineType while the members are being initialised, so that member must be declared
// before m_baseLineFilter and carry a value of its own.
CSumPeakFinderImp::CSumPeakFinderImp()
    : m_baseLineFilter(std::make_unique<CFilterBase>(m_baseLineType)) {}

CSumPeakFinderImp::CSumPeakFinderImp(const CSumPeakFinderParameter& parameters)
    : CSumPeakFinderImp() {
    m_parameters = parameters;
}

// Builds a complete default object first and then assigns, so the copying rules live in operator=
// alone.
CSumPeakFinderImp::CSumPeakFinderImp(const CSumPeakFinderImp& other) : CSumPeakFinderImp() {
    *this = other;
}

CSumPeakFinderImp& CSumPeakFinderImp::operator=(const CSumPeakFinderImp& other) {
    if (this == &other)
        return *this;
    // Never shared: a filter of the same type of its own, given its parameters on use.
    m_baseLineType = other.m_baseLineType;
    // The type has to be copied before this line, since the new filter is made from it. A source
    // without a filter gives a copy without one; CalcNoiseAndBaseline tests for that and makes a
    // filter when it needs one.
    m_baseLineFilter =
        other.m_baseLineFilter ? std::make_unique<CFilterBase>(m_baseLineType) : nullptr;
    SetParameters(other.m_parameters);
    m_areaWidth = other.m_areaWidth;
    // m_scratch is left out because PointDetect refills it from m_data before each use.
    m_data = other.m_data;
    m_result = other.m_result;
    return *this;
}

CSumPeakFinderImp::~CSumPeakFinderImp() = default;

// The class ID is compared before the cast, since the cast itself checks nothing. A parameter of
// another class sets WRONG_PARAMETER and leaves the current parameters as they were.
void CSumPeakFinderImp::SetParameter(CParameter& parameter, int& error) {
    if (parameter.GetClassID() != CParameter::SUMPEAKFINDER_PARAMETER) {
        error = WRONG_PARAMETER;
        return;
    }
    SetParameters(static_cast<CSumPeakFinderParameter&>(parameter));
    error = OK;
}

// Keeps a copy of the intensities for later PointDetect calls; a null y empties it, and
// PointDetect then ends with NO_DATA. DetectOTOF writes to the same m_data, so a call to it in
// between replaces the prepared spectrum.
void CSumPeakFinderImp::PreparePointDetect(std::vector<double>*, std::vector<double>* y, int&) {
    if (y != nullptr)
        m_data = *y;
    else
        m_data.clear();
}

// Asks for area, width and goodness together. With a baseline parameter set, the caller's y is
// changed, as the filter works in place.
void CSumPeakFinderImp::Detect(std::vector<double>*, std::vector<double>* y, int& error) {
    CoreDetect(y, error, true, true, true);
}

// Both first and last are included, so first 10 and last 19 take ten counts. The unnamed flag has
// no effect on the detection.
void CSumPeakFinderImp::DetectOTOF(const unsigned* counts, unsigned first, unsigned last,
                                   int& error, bool area, bool width, bool, bool goodness) {
    if (counts == nullptr || first > last) {
        error = NO_DATA;
        return;
    }
    // The counts are converted into m_data, so the baseline filter changes this copy and not the
    // caller's array.
    m_data.assign(counts + first, counts + last + 1);
    CoreDetect(&m_data, error, area, width, goodness);
}

// The first step that fails puts its code into error and ends the detection. m_result is not
// rolled back then: up to the Clear below it still has the rows of the previous detection, after
// it the rows found so far.
void CSumPeakFinderImp::CoreDetect(std::vector<double>* y, int& error, bool area, bool width,
                                   bool goodness) {
    error = OK;
    if (y == nullptr || y->empty()) {
        error = NO_DATA;
        return;
    }
    std::vector<double>& data = *y;
    const int n = static_cast<int>(data.size());
    CCalibrator* calibrator = nullptr;
    m_parameters.Get_Calibrator(calibrator);

    // Has to run first, because it may filter data in place: the relative threshold, the scan, the
    // areas and the centroids below all work on the filtered values.
    SNoise noise;
    int code = CalcNoiseAndBaseline(data, calibrator, noise);
    if (code != OK) {
        error = code;
        return;
    }
    SLimits limits;
    // The widest limits, which stand where no parameter narrows them. A mass of -1, used when
    // there is no calibrator, passes them too.
    limits.first = 0;
    limits.last = n - 1;
    limits.startMass = limits.minIntensity = -DBL_MAX;
    limits.endMass = limits.maxIntensity = DBL_MAX;
    limits.threshSN = 0.0;
    GetThresholdParameter(data, calibrator, area, width, limits);

    m_result.Clear();

    if (m_parameters.Has_VaryingPeakWidth()) {
        code = VaryPeakWidth(data, noise, limits, calibrator, n);
    } else {
        SetSummationWidth(calibrator, n);
        // Data indexes start at 0, so -1 as the last known peak lets each peak of the scan
        // through.
        code = ScanSpectrum(data, limits.first, limits.last, noise, limits, -1);
    }
    if (code != OK) {
        error = code;
        return;
    }

    // The baseline is read at the masses found by the scan. Centroiding below may move Mass
    // afterwards, but it does not look the baseline up again.
    if (noise.baseLineKnown && m_result.MassValid) {
        for (size_t i = 0; i < m_result.Mass.size() && i < m_result.Baseline.size(); ++i)
            m_result.Baseline[i] = noise.baseLine(m_result.Mass[i]);
        m_result.BaselineValid = true;
    }

    CArea::ENUM_STRATEGY strategy{};
    if (m_parameters.Get_AreaStrategy(strategy) && strategy == 2)
        area = false;

    bool centroid = false;
    m_parameters.Get_CentroidMultiplePeaks(centroid);
    // The centroid takes one noise value for the whole spectrum, so a noise function is averaged
    // over 20 masses; the factor is the same as in the S/N test. With neither function nor level
    // the value is 0. Without a calibrator the plain branch is taken, and CalcAreaAndWidth then
    // returns an error, as it needs one too.
    if (centroid && calibrator != nullptr) {
        double centroidNoise = 0.0;
        if (noise.functionKnown)
            centroidNoise = noise.scale * GetAvgNoise(noise.function, *calibrator, 0, n - 1, 20);
        else if (noise.levelKnown)
            centroidNoise = noise.scale * noise.level;
        bool valleys = false;
        m_parameters.Get_CentroidMultiplePeaksConsiderValleys(valleys);
        code = valleys ? CentroidMultiplePeaksConsiderValleys(*calibrator, data, centroidNoise,
                                                              area, width)
                       : CentroidMultiplePeaks(*calibrator, data, centroidNoise, area, width);
    } else {
        code = CalcAreaAndWidth(data, area, width);
    }
    if (code != OK) {
        error = code;
        return;
    }

    // Needs the start and end limits that the area step has just filled in, so it cannot move
    // further up.
    CArea::ENUM_LEVELBASELINE level{};
    if (calibrator != nullptr && m_parameters.Get_AreaBaseline(level) &&
        (level == CArea::LEVELBASELINE_ENDPOINTS || level == CArea::LEVELBASELINE_MEANESTIMATION))
        CorrectBaseline(data, *calibrator);

    // Runs after the baseline correction, so that Baseline takes up the difference to the
    // corrected intensity, and before Goodness, because it may drop rows.
    bool fromAreaWidth = false;
    if (m_parameters.Get_IntensitiesFromAreaWidth(fromAreaWidth) && fromAreaWidth && area && width)
        IntensitiesFromAreaWidth();

    if (goodness)
        Goodness();

    // The cut comes last because the criterion may be a value that was only just computed, such as
    // the goodness or the area. It needs both a criterion and a count.
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion{};
    unsigned count = 0;
    if (m_parameters.Get_MaxNumberOfPeaksCriteria(criterion) &&
        m_parameters.Get_MaxNumberOfPeaks(count))
        m_result.PartialSortResize(criterion, count);
}

// Fills noise with what the scan needs and, if a baseline of a known kind is set, filters y in
// place. A noise function from the parameters takes precedence over the one the filter measured,
// while the level comes from the filter alone. The code of the first failing filter step is
// returned.
int CSumPeakFinderImp::CalcNoiseAndBaseline(std::vector<double>& y, const CCalibrator* calibrator,
                                            SNoise& noise) {
    int code = OK;
    noise.functionKnown = m_parameters.Get_Noise(noise.function);
    const bool givenNoise = noise.functionKnown;
    CBaseLineParameter* baseLine = nullptr;
    if (m_parameters.Get_BaseLineParameter(baseLine) && baseLine != nullptr) {
        CFilterBase::E_FilterMode type{};
        bool known = true;
        // Maps the parameter's class to a filter type. Another class is no error: the data stay
        // unfiltered and no noise is measured.
        switch (baseLine->GetClassID()) {
        case CParameter::SLIDING_BASELINE_PARAMETER:
            type = CFilterBase::SLIDING_BASELINE;
            break;
        case CParameter::MEDIAN_BASELINE_PARAMETER:
            type = CFilterBase::MEDIAN_BASELINE;
            break;
        case CParameter::TRAPLINHIST_BASELINE_PARAMETER:
            type = CFilterBase::TRAPLINHIST_BASELINE;
            break;
        default:
            known = false;
            break;
        }
        if (known) {
            // A filter of the right type is kept and only given the new parameters; a change of
            // type needs a new one. m_baseLineType must follow the filter, or the next call would
            // hand parameters to the wrong type.
            if (m_baseLineFilter && m_baseLineType == type) {
                m_baseLineFilter->SetParameter(*baseLine, code);
            } else {
                m_baseLineFilter = std::make_unique<CFilterBase>(type, *baseLine, code);
                m_baseLineType = type;
            }
            // Each step runs only while code is OK, so after a failure none of the noise fields is
            // taken from the filter.
            if (code == OK)
                m_baseLineFilter->Filter(nullptr, &y, code);
            CBaseLineResult result;
            if (code == OK)
                m_baseLineFilter->GetResult(result, code);
            if (code == OK) {
                noise.levelKnown = result.Get_Noise(noise.level);
                if (!noise.functionKnown)
                    noise.functionKnown = result.Get_NoiseFunction(noise.function);
                noise.baseLineKnown = result.Get_BaseLineFunction(noise.baseLine);
            }
        }
    }
    // This is the lowest noise expected anywhere, so the slope threshold built on it does not rule
    // out peaks in quiet regions. With only a level, half of it is taken: a level of 8 gives 4.
    // The 0 of the last case makes ScanSpectrum return NO_NOISE.
    const int n = static_cast<int>(y.size());
    if (noise.functionKnown && calibrator != nullptr)
        noise.minimum = GetMinNoise(noise.function, *calibrator, 0, n - 1, 20);
    else if (noise.levelKnown)
        noise.minimum = 0.5 * noise.level;
    else
        noise.minimum = 0.0;

    // Beyond the stated rule: the median baseline's default noise is measured from the
    // differences of neighbouring points, which is the noise only where the points are
    // independent. Smoothed data (the same smoothing in m/z spans ten times the points
    // at ten times the sampling) have nearly equal neighbours: the noise came out several
    // times too small, the slope threshold and the S/N test with it, and the false peaks
    // grew from a few to thousands. The noise then takes the spread over half a peak
    // width instead, where the points no longer move together.
    ENUM_MEDIAN_BASELINE_NOISE_MODUS modus = MEDIAN_NOISE_DEFAULT;
    if (code == OK && baseLine != nullptr && !givenNoise &&
        baseLine->GetClassID() == CParameter::MEDIAN_BASELINE_PARAMETER &&
        (!static_cast<CMedianBaseLineParameter*>(baseLine)->Get_MedianBaseLineNoiseModus(modus) ||
         modus == MEDIAN_NOISE_DEFAULT)) {
        // The peak width is turned from mass into data points by the mean spacing. With 10001
        // points from mass 100 to 1100 and a width of 0.5, points is 10000 * 0.5 / 1000 = 5, and
        // the lag below is int(2.5 + 0.5) = 3. Without a usable width points stays 0 and the lag
        // is 2.
        double width = 0.0, points = 0.0;
        if (calibrator != nullptr && m_parameters.Get_PeakWidth(width) && width > 0.0 && n > 1) {
            const double m0 = calibrator->IndexToMass(0), m1 = calibrator->IndexToMass(n - 1);
            if (std::fabs(m1 - m0) > 0.0)
                points = (n - 1) * width / std::fabs(m1 - m0);
        }
        const double factor =
            CorrelationFactor(y, std::max(2, static_cast<int>(0.5 * points + 0.5)));
        // Independent points give about 1 (peaks lift it a little): left as they were.
        if (factor > 1.5) {
            // The minimum is raised here because the slope threshold reads it directly. The level
            // and the function stay as measured, so whoever uses them has to multiply by scale, as
            // ScanSpectrum and the centroid noise do.
            noise.scale = factor;
            noise.minimum *= factor;
        }
    }
    return code;
}

// Compares the median step between points lag apart with the median step between neighbours.
// Independent noise gives about 1; if neighbours typically differ by 2 and points lag apart by 6,
// the result is 3. Medians keep a few steep peaks from deciding the outcome. Data too short for
// the lag, or a neighbour median of 0, give 1, which means no correction.
double CSumPeakFinderImp::CorrelationFactor(const std::vector<double>& y, int lag) {
    const size_t n = y.size();
    if (lag < 2 || n < static_cast<size_t>(lag) + 3)
        return 1.0;
    // The buffer outlives the call to save allocations, one per thread. The second measurement
    // overwrites the first, so the lambda returns the median by value.
    thread_local std::vector<double> spread;
    auto medianAbsDifference = [&](size_t distance) {
        spread.clear();
        for (size_t i = 0; i + distance < n; ++i)
            spread.push_back(std::fabs(y[i + distance] - y[i]));
        // The length check above leaves at least three differences, so middle points to an
        // element. For an even number this is the upper of the two middle values.
        const auto middle = spread.begin() + static_cast<std::ptrdiff_t>(spread.size() / 2);
        std::nth_element(spread.begin(), middle, spread.end());
        return *middle;
    };
    const double neighbours = medianAbsDifference(1);
    const double apart = medianAbsDifference(static_cast<size_t>(lag));
    return neighbours > 0.0 ? apart / neighbours : 1.0;
}

namespace {
template <class Reduce>
double SampleNoise(const CFunction& noise, const CCalibrator& calibrator, int first, int last,
                   int count, Reduce reduce) {
    // Takes count samples at equal steps in mass, not in index, with both ends included: masses
    // 100 to 2000 and count 20 give a step of 100. A single index is sampled once, whatever count
    // says. At least two samples are taken, as the step divides by count - 1.
    const double m0 = calibrator.DIndexToMass(static_cast<double>(first));
    if (first == last)
        return noise(m0);
    count = std::max(count, 2);
    const double m1 = calibrator.DIndexToMass(static_cast<double>(last));
    const double step = (m1 - m0) / (count - 1);
    double acc = noise(m0);
    for (int k = 1; k < count; ++k)
        acc = reduce(acc, noise(m0 + k * step));
    return acc;
}
} // namespace

// The smallest of the samples, so a dip that lies between two of them goes unnoticed.
double CSumPeakFinderImp::GetMinNoise(const CFunction& noise, const CCalibrator& calibrator,
                                      int first, int last, int count) {
    return SampleNoise(noise, calibrator, first, last, count,
                       [](double a, double b) { return std::min(a, b); });
}

double CSumPeakFinderImp::GetAvgNoise(const CFunction& noise, const CCalibrator& calibrator,
                                      int first, int last, int count) {
    // For a single index SampleNoise returns one value and not a sum, so it must not be divided by
    // count.
    if (first == last)
        return SampleNoise(noise, calibrator, first, last, count,
                           [](double a, double b) { return a + b; });
    // The same lower limit as in SampleNoise, repeated here so that the divisor matches the number
    // of samples added up.
    count = std::max(count, 2);
    return SampleNoise(noise, calibrator, first, last, count,
                       [](double a, double b) { return a + b; }) /
           count;
}

void CSumPeakFinderImp::GetThresholdParameter(const std::vector<double>& y,
                                              const CCalibrator* calibrator, bool area, bool width,
                                              SLimits& limits) const {
    double value = 0.0;
    // The relative threshold is a percentage of the highest point, and the larger of the two lower
    // limits wins. With a highest point of 20000 and 5 percent it is 1000; a minimum intensity of
    // 1500 then raises it to 1500.
    if (m_parameters.Get_RelativeThresholdBasePeak(value) && !y.empty())
        limits.minIntensity =
            std::max(*std::max_element(y.begin(), y.end()) * value * 0.01, limits.minIntensity);
    if (m_parameters.Get_MinimumIntensity(value))
        limits.minIntensity = std::max(value, limits.minIntensity);
    m_parameters.Get_MaximumIntensity(limits.maxIntensity);
    // Mass limits also narrow the index range to scan. The upper bound of the clamp is kept at 0
    // or more, since std::clamp needs its bounds in order. If the end falls below the start,
    // ScanSpectrum returns NO_DATA.
    if (m_parameters.Get_StartMass(limits.startMass) && calibrator != nullptr)
        limits.first =
            std::clamp(calibrator->MassToIndex(limits.startMass), 0, std::max(limits.last, 0));
    if (m_parameters.Get_EndMass(limits.endMass) && calibrator != nullptr)
        limits.last = std::max(std::min(calibrator->MassToIndex(limits.endMass), limits.last), 0);
    bool fromAreaWidth = false;
    if (m_parameters.Get_IntensitiesFromAreaWidth(fromAreaWidth) && fromAreaWidth && area &&
        width) {
        limits.threshSN = 0.0; // applied after the intensities are replaced
    } else {
        // A threshold of zero or less, or one that is not a number, becomes 0. That keeps the
        // slope threshold in ScanSpectrum from going negative.
        double t = 1.0;
        m_parameters.Get_ThreshSN(t);
        limits.threshSN = t > 0.0 ? t : 0.0;
    }
}

// A summation width already in the parameters wins. The one derived here is stored in the same
// place, so a later detection with these parameters finds it and does not derive it again from its
// own data.
void CSumPeakFinderImp::SetSummationWidth(const CCalibrator* calibrator, int n) {
    int existing = 0;
    if (m_parameters.Get_SummationWidth(existing))
        return;
    double width = 0.0;
    if (m_parameters.Get_PeakWidth(width) && calibrator != nullptr)
        StoreSummationWidth(*calibrator, n, width);
    else
        m_parameters.Set_SummationWidth(2);
}

// Takes width in mass units and hands it back in data points; VaryPeakWidth uses the converted
// value for its overlap. With 10001 points from mass 100 to 1100, a width of 0.5 becomes 5 points
// and the summation width int(0.8 * 5 + 0.5) = 4.
void CSumPeakFinderImp::StoreSummationWidth(const CCalibrator& calibrator, int n, double& width) {
    const double m0 = calibrator.DIndexToMass(0.0);
    const double m1 = calibrator.DIndexToMass(static_cast<double>(n - 1));
    const double span = m1 - m0;
    // The width is capped at 5 percent of the mean of the two end masses, which is 30 for masses
    // 100 and 1100. This has to happen before the conversion, while width is still a mass.
    width = std::min(width, 0.05 * (m0 + m1) / 2.0);
    if (std::fabs(span) != 0.0)
        width = (n - 1) * width / std::fabs(span);
    int sum = static_cast<int>(0.8 * width + 0.5);
    // At least one point is summed, and no more than about half the data, whatever width was asked
    // for.
    sum = std::max(1, std::min(sum, n / 2 + 1));
    m_parameters.Set_SummationWidth(sum);
    CQUORError::Log(0, "summation width %d", sum);
}

// Appends the peaks between first and last to m_result without clearing it, so VaryPeakWidth can
// call it once per segment. Only peaks beyond lastPeakIndex are added.
int CSumPeakFinderImp::ScanSpectrum(const std::vector<double>& data, int first, int last,
                                    const SNoise& noise, const SLimits& limits, int lastPeakIndex) {
    if (!(noise.minimum > 0.0))
        return NO_NOISE;
    int w = 2;
    if (!m_parameters.Get_SummationWidth(w) || w <= 0)
        w = 2;
    const double threshSN = limits.threshSN;
    // The slope needed before a zero crossing counts as a peak. It grows with the window, the S/N
    // threshold and the lowest noise: w = 4, a threshold of 3 and a noise of 2 give 5 * 3 * 2 *
    // 0.25 = 7.5.
    const double K = (w + 1) * threshSN * noise.minimum * 0.25;
    // Both windows must fit around a centre, which takes 2 * w + 1 points: nine for w = 4.
    if (last - w < first + w)
        return NO_DATA;
    const double* d = data.data();
    // L sums the w points left of the centre and R the w points right of it; the centre itself,
    // first + w at the start, belongs to neither. D is positive on a rising flank and negative on
    // a falling one.
    double L = 0.0, R = 0.0;
    for (int k = first; k < first + w; ++k)
        L += d[k];
    for (int k = first + w + 1; k <= first + 2 * w; ++k)
        R += d[k];
    double D = R - L;
    double P = D;
    const int end = last - w;
    // Moves the centre from i - 1 to i. Only the points entering and leaving change the sums, so
    // the cost does not depend on w. The calls must go through i without a gap, and i may not pass
    // end, or d[i + w] would lie beyond last.
    auto step = [&](int i) {
        L += d[i - 1] - d[i - w - 1];
        R += d[i + w] - d[i];
        P = D;
        D = R - L;
    };
    CSumPeakFinderResult& r = m_result;
    for (int i = first + w + 1; i <= end; ++i) {
        step(i);
        if (!(D > K))
            continue;
        // Past the threshold: follow the difference to its next fall through zero.
        bool crossed = P >= 0.0 && D < 0.0;
        // Uses the same i as the outer loop, so the scan goes on behind the crossing and one rise
        // gives at most one peak. A rise that does not turn before the end of the range is
        // dropped.
        while (!crossed) {
            if (i >= end)
                break;
            step(++i);
            crossed = P >= 0.0 && D < 0.0;
        }
        if (!crossed)
            break;
        // The zero lies between i - 1 and i and is interpolated on a straight line. With i = 101,
        // P = 6 and D = -2 the position is 100 + 6 / 8 = 100.75. P is at least 0 and D below 0
        // here, so the divisor is positive.
        const double dIndex = (i - 1) + P / (P - D);
        int peak = i;
        if (d[i - 1] > d[i])
            peak = i - 1;
        const double intensity = d[peak];
        if (intensity < limits.minIntensity || intensity > limits.maxIntensity)
            continue;
        // Both start as -1, the mark for no value. DIndexToMass leaves mass alone when there is no
        // calibrator.
        double mass = -1.0;
        double sn = -1.0;
        const int massCode = DIndexToMass(dIndex, mass);
        if (mass < limits.startMass || mass > limits.endMass)
            continue;
        // The noise function at the peak's own mass comes first, the overall level second. If
        // neither gives a value other than 0, the peak is kept with an S/N of -1, as there is
        // nothing to test it against.
        bool ratio = false;
        if (noise.functionKnown && massCode == OK) {
            const double level = noise.scale * noise.function(mass);
            if (level != 0.0)
                sn = intensity / level, ratio = true;
        }
        if (!ratio && noise.levelKnown && noise.level != 0.0)
            sn = intensity / (noise.scale * noise.level), ratio = true;
        if (ratio && !(sn > threshSN))
            continue;
        // Neighbouring segments of VaryPeakWidth overlap; this test keeps a peak in the shared
        // stretch from being added twice. Each column gets an entry, so that all stay the same
        // length, with -1 where a later step fills in the value.
        if (peak > lastPeakIndex) {
            r.PeakIndex.push_back(peak);
            r.DoubleIndex.push_back(dIndex);
            r.Intensity.push_back(intensity);
            r.Mass.push_back(mass);
            r.SNRatio.push_back(sn);
            r.Area.push_back(-1.0);
            r.Width.push_back(-1.0);
            r.StartIdx.push_back(-1.0);
            r.EndIdx.push_back(-1.0);
            r.Goodness.push_back(-1.0);
            r.Baseline.push_back(0.0);
        }
    }
    if (r.Get_Size() > 0)
        r.PeakIndexValid = r.DoubleIndexValid = r.IntensityValid = r.SNRatioValid = r.MassValid =
            true;
    return OK;
}

// Splits the index range into s segments and scans each with its own summation width, growing in
// equal steps from w1 to w2. For 0.2, 0.8 and four segments the widths are 0.2, 0.4, 0.6 and 0.8.
// The first segment that fails ends the detection with its code.
int CSumPeakFinderImp::VaryPeakWidth(const std::vector<double>& data, const SNoise& noise,
                                     const SLimits& limits, const CCalibrator* calibrator, int n) {
    double w1 = 0.0, w2 = 0.0;
    int s = 0;
    if (!m_parameters.Get_VaryingPeakWidth(w1, w2, s) || s <= 0)
        return OK;
    const double stepWidth = s > 1 ? (w2 - w1) / (s - 1) : 0.0;
    const int first = limits.first, last = limits.last;
    const int length = (last - first + 1) / s;
    int lastPeak = -1;
    for (int k = 0; k < s; ++k) {
        double width = w1 + k * stepWidth;
        if (calibrator != nullptr)
            StoreSummationWidth(*calibrator, n, width);
        else
            m_parameters.Set_SummationWidth(2);
        // StoreSummationWidth has turned width into points, so the overlap is ten peak widths on
        // either side. With 10000 points and four segments the length is 2500; a width of 5 points
        // makes the second one run from 2450 to 5050. The last segment goes to last, to include
        // the remainder of the division.
        const int g = 10 * RoundIndex(width);
        const int start = std::max(first, first + k * length - g);
        const int stop = k == s - 1 ? last : std::min(last, first + k * length + length + g);
        const int code = ScanSpectrum(data, start, stop, noise, limits, lastPeak);
        if (code != OK)
            return code;
        // A scan appends its peaks in rising order, so the last row holds the highest index so
        // far.
        if (m_result.Get_Size() > 0)
            lastPeak = m_result.PeakIndex.back();
    }
    return OK;
}

// Hands the rows to the area and width calculation as a list and writes the answers back into the
// columns. It needs a peak width, for which the mean of the two ends serves when the width varies,
// and a calibrator; the first one missing decides the error code.
int CSumPeakFinderImp::CalcAreaAndWidth(const std::vector<double>& data, bool area, bool width) {
    double peakWidth = 0.0;
    double w1 = 0.0, w2 = 0.0;
    int s = 0;
    if (m_parameters.Get_VaryingPeakWidth(w1, w2, s))
        peakWidth = 0.5 * (w1 + w2);
    else if (!m_parameters.Get_PeakWidth(peakWidth))
        return NO_PEAK_WIDTH;
    CCalibrator* calibrator = nullptr;
    if (!m_parameters.Get_Calibrator(calibrator) || calibrator == nullptr)
        return NO_CALIBRATOR;

    CSumPeakFinderResult& r = m_result;
    SAreaList list(false);
    const size_t rows = r.Get_Size();
    list.rows.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        SAreaRow& row = list.rows[i];
        // origin remembers the column index, so writing back below does not depend on the order or
        // number of rows in the list.
        row.origin = i;
        row.PeakIndex = r.PeakIndex[i], row.bPeakIndex = true;
        row.DoubleIndex = r.DoubleIndex[i], row.bDoubleIndex = true;
        if (r.MassValid && r.Mass[i] != -1.0)
            row.Mass = r.Mass[i], row.bMass = true;
        if (r.IntensityValid)
            row.Intensity = r.Intensity[i], row.bIntensity = true;
    }
    bool centroid = false;
    m_parameters.Get_CentroidMultiplePeaks(centroid);
    // With centroiding the strategy stays at V1, whatever the parameters say.
    CArea::ENUM_STRATEGY strategy = CArea::AREA_STRATEGY_V1;
    if (!centroid)
        m_parameters.Get_AreaStrategy(strategy);
    CArea::ENUM_LEVELBASELINE level = CArea::LEVELBASELINE_NONE;
    m_parameters.Get_AreaBaseline(level);
    int code = OK;
    m_areaWidth.FindAreaAndWidth(*calibrator, data, &list, code, peakWidth, area, width, level,
                                 strategy);
    if (code != OK)
        return code;
    // The flags speak for whole columns. A single row without a value keeps its -1, which
    // PushToPeakFinderResult takes as missing. The start and end limits are valid only together
    // with the area.
    if (area)
        r.AreaValid = r.StartIdxValid = r.EndIdxValid = true;
    if (width)
        r.WidthValid = true;
    for (const SAreaRow& row : list.rows) {
        const size_t i = row.origin;
        if (i >= rows)
            continue;
        if (row.bArea)
            r.Area[i] = row.Area;
        if (row.bWidth)
            r.Width[i] = row.Width;
        if (row.bStartIdx)
            r.StartIdx[i] = row.StartIdx;
        if (row.bEndIdx)
            r.EndIdx[i] = row.EndIdx;
    }
    return OK;
}

// Returns the index of the highest point from g - h up to, but not including, g + h; for g = 100
// and h = 2 these are 98 to 101. On a tie g stays. If the window would start before the data, or g
// is outside them, g comes back unchanged.
int CSumPeakFinderImp::RefinedMaximum(const std::vector<double>& data, int g, int h) const {
    if (g - h < 0 || g < 0 || static_cast<size_t>(g) >= data.size())
        return g;
    const int lastIndex = static_cast<int>(data.size()) - 1;
    double best = data[static_cast<size_t>(g)];
    int found = g;
    for (int k = g - h; k < std::min(g + h, lastIndex); ++k) {
        if (data[static_cast<size_t>(k)] > best)
            best = data[static_cast<size_t>(k)], found = k;
    }
    return found;
}

double CSumPeakFinderImp::CalcArea(const std::vector<double>& data, const CCalibrator& calibrator,
                                   int lo, int hi) {
    double area = 0.0;
    int status = OK;
    m_area.IntegrateOverIndex(area, data, lo, hi, CArea::LEVELBASELINE_NONE, status);
    if (status != OK)
        return -1.0; // the integration wrote nothing: no value
    // The integral counts in index steps and is turned into mass units with the width of one step
    // at the middle of the peak: 5000 with a step of 0.1 gives 500. If the step cannot be found,
    // the area stays in index units.
    double w = 0.0;
    if (calibrator.IndexWidthToMass(calibrator.DIndexToMass(static_cast<double>((lo + hi) / 2)),
                                    1.0, w) != OK)
        w = 0.0;
    return w != 0.0 ? area * w : area;
}

// Joins runs of neighbouring peaks and replaces each run by one centroid in its first row.
int CSumPeakFinderImp::CentroidMultiplePeaks(const CCalibrator& calibrator,
                                             const std::vector<double>& data, double noise,
                                             bool area, bool width) {
    double percent = 0.0;
    m_parameters.Get_CentroidPercent(percent);
    // The area is requested even if the caller does not want it, because the start and end limits
    // come with it, and the groups below are built on them.
    int code = CalcAreaAndWidth(data, true, width);
    if (code != OK)
        return code;
    int h = 0;
    if (m_parameters.Get_SummationWidth(h))
        h /= 2;
    if (h <= 0)
        h = 1;
    CCentralService service;
    CSumPeakFinderResult& r = m_result;
    std::vector<int> positions;
    const int n = static_cast<int>(data.size());
    int f = 0;
    while (f < static_cast<int>(r.Get_Size())) {
        double maxIntensity = r.Intensity[f];
        double maxWidth = r.Width[f];
        int g = RefinedMaximum(data, r.PeakIndex[f], h);
        positions.assign(1, r.PeakIndex[f]);
        int e = f;
        // Extends the group while the next peak is less than 1.5 away in mass and is either above
        // the cut or still falling. With 50 percent and heights 1000, 400, 300, 450, the 400 and
        // 300 join because they fall, while 450 is below 500 and rises, so it starts a new group.
        while (e + 1 < static_cast<int>(r.Get_Size())) {
            if (std::fabs(r.Mass[e + 1] - r.Mass[e]) >= 1.5)
                break;
            if (r.Intensity[e + 1] <= percent * 0.01 * maxIntensity &&
                !(r.Intensity[e + 1] < r.Intensity[e]))
                break;
            ++e;
            positions.push_back(r.PeakIndex[e]);
            // The highest peak of the group supplies the start point for the centroid and the
            // width to fall back on.
            if (r.Intensity[e] > maxIntensity) {
                maxIntensity = r.Intensity[e];
                maxWidth = r.Width[e];
                g = RefinedMaximum(data, r.PeakIndex[e], h);
            }
        }
        const int lo = RoundIndex(r.StartIdx[f]);
        const int hi = RoundIndex(r.EndIdx[e]);
        double foundPos = -1.0, foundIntensity = 0.0, li = 0.0, ri = 0.0, lw = 0.0, rw = 0.0;
        int pos = g;
        const int c =
            service.StdCentroid(data, lo, hi, pos, percent, foundPos, foundIntensity, li, ri, lw,
                                rw, 0.0, true, true, noise, &positions, false, false);
        if (c == OK && foundPos >= 0.0 && static_cast<int>(foundPos) + 1 < n) {
            r.Mass[f] = calibrator.DIndexToMass(foundPos);
            r.Intensity[f] = foundIntensity;
            r.StartIdx[f] = lo;
            r.EndIdx[f] = hi;
            r.Area[f] = area ? CalcArea(data, calibrator, lo, hi) : -1.0;
            double massWidth = -1.0;
            // The centroid gives its flanks as indexes, so their distance has to be converted to
            // mass at the new position. If that fails, the width of the group's highest peak is
            // used.
            if (width && calibrator.IndexWidthToMass(r.Mass[f], rw - lw, massWidth) != OK)
                massWidth = maxWidth;
            r.Width[f] = width ? massWidth : -1.0;
            // Erasing moves the next group up to f + 1, which is why f advances by one here. When
            // the centroid fails, nothing is erased and the whole group is stepped over, its rows
            // left as they were.
            if (e > f)
                r.Erase(f + 1, e + 1);
            f = f + 1;
        } else {
            f = e + 1;
        }
    }
    return OK;
}

// Gives each peak a centroid of its own and does not join groups up front. Unlike
// CentroidMultiplePeaks, it drops a row whose centroid fails.
int CSumPeakFinderImp::CentroidMultiplePeaksConsiderValleys(const CCalibrator& calibrator,
                                                            const std::vector<double>& data,
                                                            double noise, bool area, bool width) {
    double percent = 0.0;
    m_parameters.Get_CentroidPercent(percent);
    int code = CalcAreaAndWidth(data, true, width);
    if (code != OK)
        return code;
    int h = 0;
    if (m_parameters.Get_SummationWidth(h))
        h /= 2;
    if (h <= 0)
        h = 1;
    bool limit = false;
    m_parameters.Get_LimitCentroidWidthToCutoffWidth(limit);
    CCentralService service;
    CSumPeakFinderResult& r = m_result;
    const int n = static_cast<int>(data.size());
    const int rows = static_cast<int>(r.Get_Size());
    std::vector<int> positions(1);
    int i = 0;
    // Rows are packed in place: e reads and i, which never passes e, writes. The caller has to
    // save what it still needs from row e, since both may be the same row.
    auto moveRow = [&r](int from, int to) {
        if (from == to)
            return;
        r.PeakIndex[to] = r.PeakIndex[from];
        for (auto* c : {&r.DoubleIndex, &r.Mass, &r.Intensity, &r.Width, &r.Area, &r.StartIdx,
                        &r.EndIdx, &r.SNRatio, &r.Goodness, &r.Baseline})
            if (static_cast<size_t>(from) < c->size() && static_cast<size_t>(to) < c->size())
                (*c)[to] = (*c)[from];
    };
    for (int e = 0; e < rows; ++e) {
        const int g = RefinedMaximum(data, r.PeakIndex[e], h);
        const double rowWidth = r.Width[e];
        // A maximum in front of the end of the last kept row belongs to that peak already, so the
        // row is dropped.
        if (i > 0 && g < r.EndIdx[i - 1])
            continue;
        positions[0] = g;
        int pos = g;
        double foundPos = -1.0, foundIntensity = 0.0, li = 0.0, ri = 0.0, lw = 0.0, rw = 0.0;
        const int c =
            service.StdCentroid(data, 0, n, pos, percent, foundPos, foundIntensity, li, ri, lw, rw,
                                0.0, true, true, noise, &positions, true, limit);
        if (c != OK || foundPos < 0.0 || static_cast<int>(foundPos) + 1 >= n)
            continue;
        // Saved before row i is written. The new limits cover both ranges: a centroid from 98.4 to
        // 110.2 and old limits 99 and 112 give 98.4 to 112.
        const double start = r.StartIdx[e], end = r.EndIdx[e];
        moveRow(e, i);
        r.Mass[i] = calibrator.DIndexToMass(foundPos);
        r.Intensity[i] = foundIntensity;
        r.StartIdx[i] = std::min(li, start);
        r.EndIdx[i] = std::max(ri, end);
        r.Area[i] = area ? CalcArea(data, calibrator, std::max(RoundIndex(r.StartIdx[i]), 0),
                                    std::min(RoundIndex(r.EndIdx[i]), n - 1))
                         : -1.0;
        double massWidth = -1.0;
        if (width && calibrator.IndexWidthToMass(r.Mass[i], rw - lw, massWidth) != OK)
            massWidth = rowWidth;
        r.Width[i] = width ? massWidth : -1.0;
        ++i;
    }
    // Cuts off the rows behind the last one kept, which hold leftovers from the packing.
    r.Resize(i);
    return OK;
}

// Takes off the straight line between the data points at the two peak limits, read at the peak's
// mass. With 10 at mass 500, 30 at mass 501 and a peak at 500.25, the line gives 15, so an
// intensity of 115 becomes 100.
void CSumPeakFinderImp::CorrectBaseline(const std::vector<double>& data,
                                        const CCalibrator& calibrator) {
    CSumPeakFinderResult& r = m_result;
    if (!(r.IntensityValid && r.SNRatioValid && r.StartIdxValid && r.EndIdxValid && r.MassValid))
        return;
    std::vector<double> startMass, endMass;
    if (calibrator.DIndexToMass(r.StartIdx, startMass) != OK ||
        calibrator.DIndexToMass(r.EndIdx, endMass) != OK)
        return;
    const int n = static_cast<int>(data.size());
    for (size_t i = 0;
         i < r.Intensity.size() && i < r.SNRatio.size() && i < r.StartIdx.size() &&
         i < r.EndIdx.size() && i < startMass.size() && i < endMass.size() && i < r.Mass.size();
         ++i) {
        const int s = RoundIndex(r.StartIdx[i]), e = RoundIndex(r.EndIdx[i]);
        if (s < 0 || e < 0 || s >= n || e >= n)
            continue; // a row without limits has no baseline to take off
        const double ys = data[static_cast<size_t>(s)], ye = data[static_cast<size_t>(e)];
        const double ms = startMass[i], me = endMass[i];
        const double b = me - ms != 0.0 ? ys + (r.Mass[i] - ms) * (ye - ys) / (me - ms) : 0.0;
        const double corrected = r.Intensity[i] - b;
        // The S/N shrinks in the same proportion as the intensity, so it has to be worked out
        // while the old intensity is still there. In the example above 23 becomes 100 / 115 * 23 =
        // 20.
        if (r.Intensity[i] != 0.0)
            r.SNRatio[i] = corrected / r.Intensity[i] * r.SNRatio[i];
        r.Intensity[i] = corrected;
        // Added to the baseline of the filter, as the data used here have already had that one
        // removed.
        if (r.BaselineValid && i < r.Baseline.size())
            r.Baseline[i] += b;
    }
}

// Replaces each height by that of a Gaussian with the same area and width, then applies the S/N
// threshold, which GetThresholdParameter set to 0 for the scan in this mode.
void CSumPeakFinderImp::IntensitiesFromAreaWidth() {
    CSumPeakFinderResult& r = m_result;
    for (size_t i = 0;
         i < r.Area.size() && i < r.Intensity.size() && i < r.SNRatio.size() && i < r.Width.size();
         ++i) {
        // A row without area or width keeps its intensity: there is no Gaussian to take.
        if (r.Area[i] == -1.0 || r.Width[i] == -1.0 || r.Width[i] == 0.0)
            continue;
        const double height = r.Area[i] * GAUSS_HEIGHT / r.Width[i];
        // The S/N is only ever lowered; a greater height leaves it as it was. This and the
        // baseline line below need the old intensity, so the new one is written last.
        if (height < r.Intensity[i])
            r.SNRatio[i] = height / r.Intensity[i] * r.SNRatio[i];
        // Keeps the sum of intensity and baseline the same: 100 and 5 with a new height of 90
        // become 90 and 15.
        if (r.BaselineValid && i < r.Baseline.size())
            r.Baseline[i] += r.Intensity[i] - height;
        r.Intensity[i] = height;
    }
    double t = 1.0;
    m_parameters.Get_ThreshSN(t);
    if (t < 0.0)
        t = 0.0;
    // A row with an S/N of -1 is dropped here, since t is at least 0.
    std::vector<char> keep(r.Get_Size(), 1);
    for (size_t i = 0; i < keep.size(); ++i)
        keep[i] = i < r.SNRatio.size() && r.SNRatio[i] >= t;
    KeepRows(r, keep);
}

// The number of points in the peak times its area, divided by its width: limits 100 and 109, area
// 50 and width 0.5 give 10 * 50 / 0.5 = 1000. Rows lacking one of these values keep -1, though the
// column as a whole is marked valid.
void CSumPeakFinderImp::Goodness() {
    CSumPeakFinderResult& r = m_result;
    if (!(r.AreaValid && r.StartIdxValid && r.EndIdxValid && r.WidthValid))
        return;
    for (size_t i = 0; i < r.Area.size() && i < r.StartIdx.size() && i < r.EndIdx.size() &&
                       i < r.Width.size() && i < r.Goodness.size();
         ++i) {
        if (r.Area[i] == -1.0 || r.StartIdx[i] == -1.0 || r.EndIdx[i] == -1.0 ||
            r.Width[i] == -1.0 || r.Width[i] == 0.0)
            continue;
        r.Goodness[i] = (r.EndIdx[i] - r.StartIdx[i] + 1.0) * r.Area[i] / r.Width[i];
    }
    r.GoodnessValid = true;
}

// Runs a full detection on the prepared data and returns the peak nearest to mass. False with
// error OK means that no peak was found near it; result is untouched then. m_result is replaced by
// the full list of this request.
bool CSumPeakFinderImp::PointDetect(double mass, CResult& result, int& error) {
    CCalibrator* calibrator = nullptr;
    if (!m_parameters.Get_Calibrator(calibrator) || calibrator == nullptr) {
        error = NO_CALIBRATOR;
        return false;
    }
    // The peak count limit is lifted for this request only.
    unsigned count = 0;
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion{};
    const bool hadCount = m_parameters.Get_MaxNumberOfPeaks(count);
    const bool hadCriterion = m_parameters.Get_MaxNumberOfPeaksCriteria(criterion);
    m_parameters.Unset_MaxNumberOfPeaks();
    // A baseline filter works in place: on a scratch copy, so that every request sees the
    // data as they were prepared.
    m_scratch = m_data;
    Detect(nullptr, &m_scratch, error);
    // The limits are put back before the error is looked at, so a failed detection does not lose
    // them. Any return added between the unset and these lines would.
    if (hadCount)
        m_parameters.Set_MaxNumberOfPeaks(count);
    if (hadCriterion)
        m_parameters.Set_MaxNumberOfPeaksCriteria(criterion);
    if (error != OK)
        return false;
    if (m_result.Get_Size() == 0) {
        error = OK;
        return false;
    }
    // The search window is 1 percent of the mass plus 0.15 on either side: 989.85 to 1010.15 for
    // mass 1000. Centroiding widens it by another 4 percent, to 949.85 to 1050.15.
    double lo = mass - 0.15 - 0.01 * mass;
    double hi = 1.01 * mass + 0.15;
    bool centroid = false;
    if (m_parameters.Get_CentroidMultiplePeaks(centroid) && centroid)
        lo -= 0.04 * mass, hi += 0.04 * mass;
    const double dLo = calibrator->MassToDIndex(lo), dHi = calibrator->MassToDIndex(hi);
    const double dMass = calibrator->MassToDIndex(mass);
    // Ordered by size, so the window also holds if the index falls as the mass rises. The distance
    // is compared in index units, and on a tie the earlier row stays.
    const double a = std::min(dLo, dHi), b = std::max(dLo, dHi);
    int best = -1;
    double bestDistance = 0.0;
    for (size_t i = 0; i < m_result.DoubleIndex.size(); ++i) {
        const double d = m_result.DoubleIndex[i];
        if (d < a || d > b)
            continue;
        const double distance = std::fabs(d - dMass);
        if (best < 0 || distance < bestDistance)
            best = static_cast<int>(i), bestDistance = distance;
    }
    if (best < 0)
        return false;
    error = PushToResult(m_result, best, best, result);
    return error == OK;
}

// Hands over all rows of the last detection. With no rows last is -1, which the Push methods treat
// as an empty range.
void CSumPeakFinderImp::GetResult(CResult& result, int& error) {
    error = PushToResult(m_result, 0, static_cast<int>(m_result.Get_Size()) - 1, result);
}

// The class ID decides the cast, so a target of another kind gets WRONG_RESULT and is not touched.
int CSumPeakFinderImp::PushToResult(const CSumPeakFinderResult& source, int first, int last,
                                    CResult& target) const {
    switch (target.GetClassID()) {
    case CResult::PEAKFINDER_RESULT:
        PushToPeakFinderResult(source, first, last, static_cast<CPeakFinderResult&>(target));
        return OK;
    case CResult::SUMPEAKFINDER_RESULT:
        PushToSumPeakFinderResult(source, first, last, static_cast<CSumPeakFinderResult&>(target));
        return OK;
    default:
        return WRONG_RESULT;
    }
}

void CSumPeakFinderImp::PushToPeakFinderResult(const CSumPeakFinderResult& s, int first, int last,
                                               CPeakFinderResult& target) {
    const int rows = static_cast<int>(s.Get_Size());
    // Limits the range to rows that exist. An empty range returns before ClearResult, so the
    // target keeps what it held.
    last = std::min(last, rows - 1);
    first = std::max(first, 0);
    if (first > last)
        return;
    target.ClearResult();
    target.Resize(static_cast<unsigned>(last - first + 1));
    target.SetSorted(s.IsSorted());
    target.SetSortCriteria(s.GetSortCriteria());
    auto& out = target.GetResultRef();
    for (int i = first; i <= last; ++i) {
        const size_t k = static_cast<size_t>(i);
        tagPeakFinderResult& row = out[k - static_cast<size_t>(first)];
        if (k < s.PeakIndex.size())
            row.Set_PeakIndex(s.PeakIndex[k]);
        row.Set_DoubleIndex(s.DoubleIndex[k]);
        // The intensity is not tested for -1: the scan gives each row a measured one, and a
        // baseline correction may make it negative.
        if (s.IntensityValid && Has(s.Intensity, k))
            row.Set_Intensity(s.Intensity[k]);
        // Turns the -1 mark of a column into a missing value of the row, whose own valid flag then
        // stays unset.
        auto value = [k](bool valid, const std::vector<double>& c, double& v) {
            if (!valid || !Has(c, k) || c[k] == -1.0)
                return false;
            v = c[k];
            return true;
        };
        double v = 0.0;
        if (value(s.MassValid, s.Mass, v))
            row.Set_Mass(v);
        if (value(s.WidthValid, s.Width, v))
            row.Set_Width(v);
        if (value(s.AreaValid, s.Area, v))
            row.Set_Area(v);
        if (value(s.StartIdxValid, s.StartIdx, v))
            row.Set_StartIdx(v);
        if (value(s.EndIdxValid, s.EndIdx, v))
            row.Set_EndIdx(v);
        if (value(s.SNRatioValid, s.SNRatio, v))
            row.Set_SNRatio(v);
        if (value(s.GoodnessValid, s.Goodness, v))
            row.Set_Goodness(v);
        if (value(s.BaselineValid, s.Baseline, v))
            row.Set_Baseline(v);
    }
}

void CSumPeakFinderImp::PushToSumPeakFinderResult(const CSumPeakFinderResult& s, int first,
                                                  int last, CSumPeakFinderResult& t) {
    const int rows = static_cast<int>(s.Get_Size());
    last = std::min(last, rows - 1);
    first = std::max(first, 0);
    // The source must be another object than the target, since this empties the target before
    // anything is read.
    t.Clear();
    CopyRange(s.PeakIndex, first, last, t.PeakIndex);
    CopyRange(s.DoubleIndex, first, last, t.DoubleIndex);
    t.PeakIndexValid = t.DoubleIndexValid = true;
    t.SetSorted(s.IsSorted());
    t.SetSortCriteria(s.GetSortCriteria());
    // A column that is not valid in the source is skipped and stays as Clear left it. Values of -1
    // are copied as they are, as the target uses the same kind of columns.
    auto column = [first, last](bool valid, const std::vector<double>& from, bool& flag,
                                std::vector<double>& to) {
        if (!valid)
            return;
        CopyRange(from, first, last, to);
        flag = true;
    };
    column(s.MassValid, s.Mass, t.MassValid, t.Mass);
    column(s.IntensityValid, s.Intensity, t.IntensityValid, t.Intensity);
    column(s.WidthValid, s.Width, t.WidthValid, t.Width);
    column(s.AreaValid, s.Area, t.AreaValid, t.Area);
    column(s.StartIdxValid, s.StartIdx, t.StartIdxValid, t.StartIdx);
    column(s.EndIdxValid, s.EndIdx, t.EndIdxValid, t.EndIdx);
    column(s.SNRatioValid, s.SNRatio, t.SNRatioValid, t.SNRatio);
    column(s.GoodnessValid, s.Goodness, t.GoodnessValid, t.Goodness);
    column(s.BaselineValid, s.Baseline, t.BaselineValid, t.Baseline);
}

// Without a calibrator mass is not written, which ScanSpectrum relies on for its preset of -1.
int CSumPeakFinderImp::DIndexToMass(double dIndex, double& mass) const {
    CCalibrator* calibrator = nullptr;
    if (!m_parameters.Get_Calibrator(calibrator) || calibrator == nullptr)
        return NO_CALIBRATOR;
    mass = calibrator->DIndexToMass(dIndex);
    return OK;
}

// Fills the whole Mass column from DoubleIndex. Without valid positions the column is emptied, and
// that counts as success. A failed conversion empties it as well, so no half-filled masses stay
// behind, and returns NO_CALIBRATOR.
int CSumPeakFinderImp::DIndexToMass(CSumPeakFinderResult& result) const {
    CCalibrator* calibrator = nullptr;
    if (!m_parameters.Get_Calibrator(calibrator) || calibrator == nullptr)
        return NO_CALIBRATOR;
    if (!result.DoubleIndexValid) {
        result.Mass.clear();
        result.MassValid = false;
        return OK;
    }
    if (calibrator->DIndexToMass(result.DoubleIndex, result.Mass) == OK) {
        result.MassValid = true;
        return OK;
    }
    result.Mass.clear();
    result.MassValid = false;
    return NO_CALIBRATOR;
}

} // namespace VEXA::QUOR

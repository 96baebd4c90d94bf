#include "toolbox/numerics/BaseLine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/CurveAtPoints.h"
#include "toolbox/numerics/MedFit.h"
#include "toolbox/numerics/Parallel.h"

namespace VEXA::QUOR {

namespace {
constexpr double kMinimumStart = 8.98846567431158e307; // 2^1023
constexpr int kCalibOK = 1;
// Segments are handed to other cores in parts of at least this many points, so that a
// part is worth a thread's wake-up.
constexpr int kPointsPerWorker = 20000;
// Parts of the segments at most: each holds work space for its longest segment.
constexpr size_t kMaxParts = 8;

// Work space of one part of the segments, made on the calling thread before the parts
// start, large enough that a part allocates nothing on its usual path: memory a work
// thread allocates stays in a pool of that thread's own for the rest of the process and
// would add to the process's peak.
// Masses and curve values are converted this many at a time where a part needs them.
constexpr size_t kCurveBlock = 4096;

struct SPartWork {
    std::vector<double> values, scratch, room, work, masses, curve;
    SPartWork(size_t points, bool plainSelections, bool curveBlocks) {
        values.reserve(points);
        if (points >= CMedFit::SAMPLED_MINIMUM)
            room.resize(points + 1);
        if (plainSelections)
            work.reserve(points);
        if (curveBlocks) {
            masses.reserve(kCurveBlock);
            curve.reserve(kCurveBlock);
        }
    }
};

double* Room(SPartWork& work) {
    return work.room.empty() ? nullptr : work.room.data();
}

// body(work, first, end) for consecutive parts [first, end) of count segments, on several
// cores where there are several and each part has at least segmentsPerPart segments; one
// part runs on the calling thread.
template <class Body>
void ForSegmentParts(size_t count, size_t segmentsPerPart, size_t points, bool plainSelections,
                     Body body, bool curveBlocks = false) {
    const size_t byWork = count / std::max<size_t>(1, segmentsPerPart);
    const size_t parts = std::max<size_t>(
        1, std::min({byWork, static_cast<size_t>(std::max(1, WorkerCount())), kMaxParts, count}));
    std::vector<SPartWork> work;
    work.reserve(parts);
    for (size_t p = 0; p < parts; ++p)
        work.emplace_back(points, plainSelections, curveBlocks);
    ParallelFor(0, parts, 1, [&](size_t first, size_t last) {
        for (size_t p = first; p < last; ++p)
            body(work[p], count * p / parts, count * (p + 1) / parts);
    });
}

std::atomic<bool> g_wholeAxisCurves{false};

bool ValidMode(int mode) {
    return mode >= 0 && mode <= 4;
}
} // namespace

void CBaseLine::SetWholeAxisCurves(bool whole) {
    g_wholeAxisCurves = whole;
}

bool CBaseLine::WholeAxisCurves() {
    return g_wholeAxisCurves;
}

// The mean absolute residual that Gaussian noise of the residuals' centre and spread would
// give (the deviation rule's measure, so that the noise keeps its scale, also for a curve
// below the noise's centre), centre and spread taken as the median and the median absolute
// deviation of the residuals, with everything beyond 3.5 spreads clipped, repeated until
// they settle: peaks only add to a segment, so they are what the clipping removes, however
// many there are. The medians come from sampled bounds where those find them (the same
// values), else from a selection in a copy of the kept residuals.
double CBaseLine::RobustDeviation(const std::vector<double>& residuals,
                                  std::vector<double>& scratch, std::vector<double>& room) {
    constexpr double kMadToSigma = 1.482602218505602;      // 1 / the normal quantile at 0.75
    constexpr double kSigmaToMeanAbs = 0.7978845608028654; // sqrt(2 / pi)
    auto median = [&scratch] {
        const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
        std::nth_element(scratch.begin(), middle, scratch.end());
        return *middle;
    };
    const auto half = [](size_t count) { return count / 2; };
    if (residuals.size() >= CMedFit::SAMPLED_MINIMUM && room.size() < residuals.size() + 1)
        room.resize(residuals.size() + 1);
    double* const space = room.size() > residuals.size() ? room.data() : nullptr;
    double centre = 0.0, limit = std::numeric_limits<double>::infinity(), sigma = 0.0;
    for (int round = 0; round < 10; ++round) {
        const auto kept = [centre, limit](double r) { return std::fabs(r - centre) < limit; };
        double c = 0.0, spread = 0.0;
        size_t count = 0;
        if (CMedFit::SelectAmongSample(
                residuals.data(), residuals.size(), kept, [](double r) { return r; }, half, space,
                c, count)) {
            const auto distance = [c](double r) { return std::fabs(r - c); };
            if (!CMedFit::SelectAmongSample(residuals.data(), residuals.size(), kept, distance,
                                            half, space, spread, count)) {
                scratch.clear();
                for (double r : residuals)
                    if (kept(r))
                        scratch.push_back(distance(r));
                spread = median();
            }
        } else {
            scratch.clear();
            for (double r : residuals)
                if (kept(r))
                    scratch.push_back(r);
            if (scratch.empty())
                break;
            c = median();
            for (double& r : scratch)
                r = std::fabs(r - c);
            spread = median();
        }
        const double next = kMadToSigma * spread;
        const bool settled =
            std::fabs(next - sigma) <= 1e-3 * next && std::fabs(c - centre) <= 1e-3 * next;
        centre = c;
        sigma = next;
        if (settled || !(sigma > 0.0))
            break;
        limit = 3.5 * sigma;
    }
    if (!(sigma > 0.0))
        return std::fabs(centre);
    return kSigmaToMeanAbs * sigma * std::exp(-0.5 * centre * centre / (sigma * sigma)) +
           centre * std::erf(centre / (sigma * std::sqrt(2.0)));
}

namespace {
// The masses of the indices first..last as the calibrator converts them, in parts on
// several cores, each part through a copy of the calibrator so that no error state is
// shared; where any part fails (or one core works), the calibrator converts the whole
// range itself, so that its error state ends as that conversion leaves it.
int MassesOfIndices(const CCalibrator& calibrator, int first, int last,
                    std::vector<double>& masses) {
    constexpr size_t kMassesPerWorker = 65536;
    // Converted in blocks small enough for the work threads' own pools to stay small.
    constexpr size_t kBlock = 4096;
    const size_t count = last >= first ? static_cast<size_t>(last - first) + 1 : 0;
    if (WorkerCount() < 2 || count < 2 * kMassesPerWorker ||
        calibrator.GetCalibrationError() != kCalibOK)
        return calibrator.IndexToMass(first, last, masses);
    masses.resize(count);
    std::atomic<bool> failed{false};
    ParallelFor(0, count, kMassesPerWorker, [&](size_t lo, size_t hi) {
        const CCalibrator own(calibrator);
        std::vector<double> part;
        for (size_t from = lo; from < hi && !failed; from += kBlock) {
            const size_t to = std::min(hi, from + kBlock);
            if (own.IndexToMass(first + static_cast<int>(from), first + static_cast<int>(to) - 1,
                                part) != kCalibOK ||
                own.GetCalibrationError() != kCalibOK || part.size() != to - from) {
                failed = true;
                return;
            }
            std::copy(part.begin(), part.end(), masses.begin() + static_cast<std::ptrdiff_t>(from));
        }
    });
    if (failed)
        return calibrator.IndexToMass(first, last, masses);
    return kCalibOK;
}

// Natural-looking curves with level end slopes: the ends repeat the outer segments.
int SplineFunction(CCentralService& service, const std::vector<double>& x,
                   const std::vector<double>& y, CFunction& function) {
    std::vector<double> y2;
    const int code = service.xy_spline(x, y, 0.0, 0.0, y2);
    if (code != 1)
        return code;
    std::vector<double> values(y);
    values.insert(values.end(), y2.begin(), y2.end());
    int error = CFunction::OK;
    function.Init(CFunction::SPEC1D_CUBIC_SPLINE, x, values, error);
    return error;
}
} // namespace

CBaseLine::CBaseLine(const CCalibrator* calibrator) : m_calibrator(calibrator) {}

int CBaseLine::ErrorState() const {
    const int state = m_calibrator->GetCalibrationError();
    return state == kCalibOK ? INVALID_ARGUMENTS : state;
}

double CBaseLine::MultiLagMoment(const std::vector<double>& values, double mass) {
    double w = 0.0;
    if (m_calibrator->MassWidthToIndex(mass, 1.0, w) != kCalibOK || !std::isfinite(w))
        return 0.0;
    int lag1 = static_cast<int>(0.1 * w);
    if (lag1 < 1)
        lag1 = 1;
    int lag2 = static_cast<int>(0.2 * w);
    if (lag2 < 2)
        lag2 = 2;
    int lag3 = static_cast<int>(0.5 * w);
    if (lag3 < 2)
        lag3 = 5;
    const auto last = static_cast<unsigned>(values.size());
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    m_distributions.PairFunctionMoment(values, 0, last, static_cast<unsigned>(lag1), 20.0, 20.0,
                                       s1);
    m_distributions.PairFunctionMoment(values, 0, last, static_cast<unsigned>(lag2), 10.0, 10.0,
                                       s2);
    m_distributions.PairFunctionMoment(values, 0, last, static_cast<unsigned>(lag3), 5.0, 5.0, s3);
    return 3.0 * (s1 + s2 + s3) / 3.0;
}

int CBaseLine::CalcBaselineMedianFit(const std::vector<double>* y, CFunction& baseLine,
                                     CFunction& noise, ENUM_MEDIAN_BASELINE_NOISE_MODUS mode, int n,
                                     int segments, int start, int end, double& noiseLevel,
                                     double medianLevel) {
    if (!y || !m_calibrator || n < end || static_cast<int>(y->size()) < n)
        return INVALID_ARGUMENTS;
    // Beyond the stated rule: a range that cannot hold two points per segment, a mode
    // without a noise rule or a level the quantile fit refuses would give no curve.
    if (segments <= 0)
        segments = 1;
    if (start < 0 || end <= start || !ValidMode(mode) ||
        !(medianLevel >= 0.0 && medianLevel <= 1.0))
        return INVALID_ARGUMENTS;
    const int perSegment = (end - start) / segments;
    if (perSegment < 2)
        return INVALID_ARGUMENTS;
    const std::vector<double>& data = *y;
    const double endMass = m_calibrator->IndexToMass(end);
    if (m_calibrator->GetCalibrationError() != kCalibOK)
        return ErrorState();
    noiseLevel = 0.0;

    double g = kMinimumStart;
    for (int i = 0; i < n; ++i)
        if (data[static_cast<size_t>(i)] < g)
            g = data[static_cast<size_t>(i)];

    // The segments' bounds; the last one reaches the range's end.
    std::vector<std::pair<int, int>> bounds(static_cast<size_t>(segments));
    for (int s = 0, segStart = start; s < segments; ++s, segStart += perSegment) {
        int segEnd = segStart + perSegment;
        if (s == segments - 1 && segEnd < end)
            segEnd = end;
        bounds[static_cast<size_t>(s)] = {segStart, segEnd};
    }
    // Levels and deviations of the segments' values: each segment alone (on several cores
    // where there are several), into its own slot.
    struct SLevel {
        bool sparse = false;
        double minimum = kMinimumStart;
        double level = 0.0;
        double deviation = 0.0;
    };
    std::vector<SLevel> levels(bounds.size());
    size_t longest = 0;
    for (const auto& [segStart, segEnd] : bounds)
        longest = std::max(longest, static_cast<size_t>(segEnd - segStart));
    const size_t perPart = static_cast<size_t>(std::max(1, kPointsPerWorker / perSegment));
    const bool plainSelections = longest < CMedFit::SAMPLED_MINIMUM;
    ForSegmentParts(bounds.size(), perPart, longest, plainSelections,
                    [&](SPartWork& work, size_t first, size_t last) {
                        std::vector<double>& reduced = work.values;
                        for (size_t s = first; s < last; ++s) {
                            const auto [segStart, segEnd] = bounds[s];
                            const int count = segEnd - segStart;
                            const double* values = data.data() + segStart;
                            SLevel& out = levels[s];
                            int empty = 0;
                            for (int i = 0; i < count; ++i) {
                                const double v = values[i];
                                if (v < out.minimum)
                                    out.minimum = v;
                                if (std::fabs(v) <= g + 1e-6)
                                    ++empty;
                            }
                            out.sparse = empty > 10 && count / empty < 5;
                            reduced.clear();
                            if (out.sparse) {
                                for (int i = 0; i < count; ++i) {
                                    const double v = values[i];
                                    const bool edge = i == 0 || i == count - 1;
                                    const bool peak =
                                        !edge && v > values[i - 1] && v > values[i + 1];
                                    if ((edge || peak) && std::fabs(v) > 1e-6)
                                        reduced.push_back(std::fabs(v));
                                }
                            }
                            const double* fitted = out.sparse ? reduced.data() : values;
                            const int fittedCount =
                                out.sparse ? static_cast<int>(reduced.size()) : count;
                            out.level = g;
                            if (fittedCount > 0)
                                CMedFit::QuantileOf(fitted, fittedCount, &out.level, &out.deviation,
                                                    medianLevel, Room(work), work.work);
                        }
                    });

    std::vector<double> nodeX(1), nodeY(1), nodeNoise(1);
    std::vector<double> residuals;
    for (size_t s = 0; s < bounds.size(); ++s) {
        const auto [segStart, segEnd] = bounds[s];
        const int count = segEnd - segStart;
        const double startMass = m_calibrator->IndexToMass(segStart);
        double stopMass = m_calibrator->IndexToMass(segEnd);
        if (stopMass > endMass)
            stopMass = endMass;
        const SLevel& fitted = levels[s];
        double level = fitted.level, deviation = fitted.deviation;
        double segNoise = 0.0;
        if (mode == MEDIAN_NOISE_MULTILAG) {
            residuals.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                residuals[static_cast<size_t>(i)] = data[static_cast<size_t>(segStart + i)] - level;
            segNoise = MultiLagMoment(residuals, 0.5 * (startMass + stopMass));
        } else {
            if (fitted.sparse) {
                deviation = level - g;
                level = g;
            }
            if (mode == MEDIAN_NOISE_LIMITED_DEVIATION && level - fitted.minimum > 0.0)
                deviation = std::min(deviation, level - fitted.minimum);
            segNoise = NOISE_FACTOR * deviation;
        }
        noiseLevel += segNoise;
        nodeX.push_back(m_calibrator->IndexToMass(segStart + count / 2));
        nodeY.push_back(level);
        nodeNoise.push_back(segNoise);
    }
    nodeX[0] = m_calibrator->IndexToMass(start);
    nodeY[0] = nodeY[1];
    nodeNoise[0] = nodeNoise[1];
    nodeX.push_back(m_calibrator->IndexToMass(end));
    nodeY.push_back(nodeY.back());
    nodeNoise.push_back(nodeNoise.back());
    if (m_calibrator->GetCalibrationError() != kCalibOK)
        return ErrorState();
    noiseLevel /= segments;

    const int code = SplineFunction(m_service, nodeX, nodeY, baseLine);
    if (code != 1)
        return code;
    if (mode == MEDIAN_NOISE_ROBUST_DEVIATION) {
        // The residuals about the curve, not about the segment's level: a sloping
        // baseline within a segment is no noise. Each segment's noise alone (on several
        // cores where there are several), summed in order afterwards.
        const auto noiseOf = [&](SPartWork& work, size_t s) {
            nodeNoise[s + 1] = NOISE_FACTOR * RobustDeviation(work.values, work.scratch, work.room);
        };
        // Each part converts the masses of its segments' indices and evaluates the curve
        // there, a block at a time, through a calibrator of its own: a mass and the
        // curve's value depend on the index alone, so the residuals are those of the
        // whole range converted and evaluated at once, without holding two series of it.
        std::atomic<bool> failed{false};
        ForSegmentParts(
            bounds.size(), perPart, longest, false,
            [&](SPartWork& work, size_t first, size_t last) {
                const CCalibrator own(*m_calibrator);
                for (size_t s = first; s < last && !failed; ++s) {
                    if (levels[s].sparse)
                        continue;
                    const auto [from, stop] = bounds[s];
                    work.values.clear();
                    for (int block = from; block < stop; block += static_cast<int>(kCurveBlock)) {
                        const int blockEnd = std::min(stop, block + static_cast<int>(kCurveBlock));
                        if (own.IndexToMass(block, blockEnd - 1, work.masses) != kCalibOK ||
                            own.GetCalibrationError() != kCalibOK ||
                            work.masses.size() != static_cast<size_t>(blockEnd - block)) {
                            failed = true;
                            return;
                        }
                        baseLine(work.masses, work.curve);
                        for (int i = block; i < blockEnd; ++i)
                            work.values.push_back(data[static_cast<size_t>(i)] -
                                                  work.curve[static_cast<size_t>(i - block)]);
                    }
                    noiseOf(work, s);
                }
            },
            true);
        if (failed) {
            // The calibrator converts the whole range itself, so that its error state ends
            // as that conversion leaves it.
            std::vector<double> masses, curve;
            if (MassesOfIndices(*m_calibrator, start, end, masses) != kCalibOK)
                return ErrorState();
            baseLine(masses, curve);
            ForSegmentParts(
                bounds.size(), perPart, longest, false,
                [&](SPartWork& work, size_t first, size_t last) {
                    for (size_t s = first; s < last; ++s) {
                        if (levels[s].sparse)
                            continue;
                        const auto [from, stop] = bounds[s];
                        work.values.clear();
                        for (int i = from; i < stop && i - start < static_cast<int>(curve.size());
                             ++i)
                            work.values.push_back(data[static_cast<size_t>(i)] -
                                                  curve[static_cast<size_t>(i - start)]);
                        noiseOf(work, s);
                    }
                });
        }
        noiseLevel = 0.0;
        for (size_t s = 0; s < bounds.size(); ++s)
            noiseLevel += nodeNoise[s + 1];
        noiseLevel /= segments;
        nodeNoise[0] = nodeNoise[1];
        nodeNoise.back() = nodeNoise[nodeNoise.size() - 2];
    }
    int error = CFunction::OK;
    noise.Init(CFunction::SPEC1D_LINEAR, nodeX, nodeNoise, error);
    return error;
}

int CBaseLine::CalcBaselineMedianFitVar(const std::vector<double>* x, const std::vector<double>* y,
                                        CFunction& baseLine, CFunction& noise,
                                        ENUM_MEDIAN_BASELINE_NOISE_MODUS mode, double segmentWidth,
                                        int start, int end, double& noiseLevel,
                                        double medianLevel) {
    m_segments.clear();
    if (!x || !y || !m_calibrator)
        return INVALID_ARGUMENTS;
    const std::vector<double>& data = *y;
    const int size = static_cast<int>(data.size());
    if (end >= size || x->size() != data.size() || start < 0)
        return INVALID_ARGUMENTS;
    // Beyond the stated rule: a level the quantile fit refuses, or a range or width of no
    // extent, would give no segment (or never end the segmentation).
    if (end <= start || !(medianLevel >= 0.0 && medianLevel <= 1.0) || !(segmentWidth > 0.0))
        return INVALID_ARGUMENTS;

    double m1 = m_calibrator->IndexToMass(start);
    double m2 = m_calibrator->IndexToMass(end);
    if (m1 > m2)
        std::swap(m1, m2);
    double width = std::min(segmentWidth, m2 - m1);
    if (m_calibrator->GetCalibrationError() != kCalibOK)
        return ErrorState();
    if (!(width > 0.0))
        return INVALID_ARGUMENTS;
    double points = 0.0;
    if (m_calibrator->MassWidthToIndex(m1 + width / 2.0, width, points) != kCalibOK)
        return ErrorState();
    if (points < 20.0)
        width = std::min(points > 0.0 ? (20.0 / points) * width : m2 - m1, m2 - m1);

    int firstIndex = m_calibrator->MassToIndex(m1);
    if (m_calibrator->GetCalibrationError() != kCalibOK)
        return ErrorState();
    if (firstIndex < 0)
        firstIndex = 0;
    if (firstIndex >= size)
        return START_BEYOND_DATA;

    // Segments of equal width; a remainder of less than half a width joins the last.
    double s = m1, t = m1;
    int previousLast = -1;
    while (t != m2) {
        t = s + width;
        if (t > m2)
            t = m2;
        if (m2 - t < width / 2.0)
            t = m2;
        int last = m_calibrator->MassToIndex(t);
        if (m_calibrator->GetCalibrationError() != kCalibOK)
            return ErrorState();
        if (last > size - 1)
            last = size - 1;
        SSegment segment;
        segment.first = m_segments.empty() ? firstIndex : previousLast + 1;
        segment.last = last;
        if (segment.first > segment.last)
            std::swap(segment.first, segment.last);
        segment.centre = 0.5 * (s + t);
        m_segments.push_back(segment);
        previousLast = last;
        s = t;
    }

    double g = kMinimumStart;
    for (double v : data)
        if (v < g)
            g = v;

    // Each pass works on every segment alone (on several cores where there are several):
    // a segment's values, level and noise go only into its own record.
    const size_t perPart = static_cast<size_t>(std::max<size_t>(
        1, static_cast<size_t>(kPointsPerWorker) * m_segments.size() / static_cast<size_t>(size)));
    size_t longest = 0;
    for (const SSegment& seg : m_segments)
        longest = std::max(longest, static_cast<size_t>(seg.last - seg.first + 1));
    const bool plainSelections = longest < CMedFit::SAMPLED_MINIMUM;

    // First pass: levels of the raw values; sparse segments keep their maxima.
    ForSegmentParts(m_segments.size(), perPart, longest, plainSelections,
                    [&](SPartWork& work, size_t first, size_t last) {
                        std::vector<double>& retained = work.values;
                        for (size_t k = first; k < last; ++k) {
                            SSegment& seg = m_segments[k];
                            const double* buffer = data.data() + seg.first;
                            const int count = seg.last - seg.first + 1;
                            int atMinimum = 0;
                            seg.minimum = kMinimumStart;
                            for (int i = 0; i < count; ++i) {
                                const double v = buffer[i];
                                if (v < seg.minimum)
                                    seg.minimum = v;
                                if (v == g)
                                    ++atMinimum;
                            }
                            seg.sparse = atMinimum > 10 && count / atMinimum < 5;
                            if (seg.sparse) {
                                retained.clear();
                                for (int i = 0; i < count; ++i) {
                                    const double v = buffer[i];
                                    if (!(v > 0.0))
                                        continue;
                                    bool keep = i == 0 || i == count - 1;
                                    if (!keep) {
                                        const double left = buffer[i - 1];
                                        const double right = buffer[i + 1];
                                        keep = (v > left && v >= right) || (v >= left && v > right);
                                    }
                                    if (keep)
                                        retained.push_back(v);
                                }
                                seg.hasMaxima = !retained.empty();
                                seg.meanOfMaxima = 1.0;
                                seg.level98 = g;
                                if (seg.hasMaxima) {
                                    double sum = 0.0;
                                    for (double v : retained)
                                        sum += v;
                                    seg.meanOfMaxima = sum / static_cast<double>(retained.size());
                                    CMedFit::QuantileOf(
                                        retained.data(), static_cast<int>(retained.size()),
                                        &seg.level98, nullptr, 0.98, Room(work), work.work);
                                }
                            } else {
                                CMedFit::QuantileOf(buffer, count, &seg.level, nullptr, medianLevel,
                                                    Room(work), work.work);
                            }
                        }
                    });

    const size_t nodes = m_segments.size() + 2;
    std::vector<double> nodeX(nodes), nodeY(nodes), nodeNoise(nodes);
    nodeX[0] = m1;
    nodeX[nodes - 1] = m2;
    for (size_t k = 0; k < m_segments.size(); ++k) {
        nodeX[k + 1] = m_segments[k].centre;
        nodeY[k + 1] = m_segments[k].sparse ? 0.0 : m_segments[k].level;
    }
    nodeY[0] = nodeY[1];
    nodeY[nodes - 1] = nodeY[nodes - 2];
    CFunction preliminary;
    int code = SplineFunction(m_service, nodeX, nodeY, preliminary);
    if (code != 1)
        return code;

    // Second pass: level and noise of the residuals from the preliminary baseline.
    // Its values are replayed a block at a time where the axis allows it (the same values
    // as an evaluation over the whole axis), else kept as one series.
    CCurveAtPoints prelimAt;
    std::vector<double> prelim;
    const bool prelimBlocks = !WholeAxisCurves() && prelimAt.SetCurve(preliminary, x);
    if (!prelimBlocks)
        preliminary(*x, prelim);
    // The noise rule of several lags asks the calibrator, whose error state is shared:
    // those segments stay on this thread.
    const size_t noisePerPart = mode == MEDIAN_NOISE_MULTILAG ? m_segments.size() : perPart;
    ForSegmentParts(
        m_segments.size(), noisePerPart, longest, plainSelections,
        [&](SPartWork& work, size_t first, size_t last) {
            CDistributions distributions;
            std::vector<double>& buffer = work.values;
            for (size_t k = first; k < last; ++k) {
                SSegment& seg = m_segments[k];
                const int count = seg.last - seg.first + 1;
                buffer.resize(static_cast<size_t>(count));
                if (prelimBlocks) {
                    work.curve.resize(kCurveBlock);
                    for (int block = 0; block < count; block += static_cast<int>(kCurveBlock)) {
                        const int part = std::min(count - block, static_cast<int>(kCurveBlock));
                        const size_t at = static_cast<size_t>(seg.first + block);
                        prelimAt.Fill(at, static_cast<size_t>(part), work.curve.data());
                        for (int i = 0; i < part; ++i)
                            buffer[static_cast<size_t>(block + i)] =
                                data[at + static_cast<size_t>(i)] -
                                work.curve[static_cast<size_t>(i)];
                    }
                } else {
                    for (int i = 0; i < count; ++i) {
                        const size_t at = static_cast<size_t>(seg.first + i);
                        buffer[static_cast<size_t>(i)] = data[at] - prelim[at];
                    }
                }
                if (seg.sparse) {
                    if (!seg.hasMaxima)
                        seg.noise = 0.0;
                    else if (3.0 * seg.meanOfMaxima >= seg.level98)
                        seg.noise = seg.level98 - g;
                    else
                        seg.noise = 3.0 * (seg.meanOfMaxima - g);
                    continue;
                }
                double residualLevel = 0.0, deviation = 0.0;
                CMedFit::QuantileOf(buffer.data(), count, &residualLevel, &deviation, medianLevel,
                                    Room(work), work.work);
                nodeY[k + 1] += residualLevel;
                seg.level += residualLevel;
                switch (mode) {
                case MEDIAN_NOISE_DEFAULT: {
                    double sigma = 0.0;
                    distributions.PairFunctionMoment(buffer, 0, static_cast<unsigned>(count), 1,
                                                     20.0, 20.0, sigma);
                    seg.noise = 3.0 * sigma;
                    break;
                }
                case MEDIAN_NOISE_MULTILAG:
                    seg.noise = MultiLagMoment(buffer, seg.centre);
                    break;
                case MEDIAN_NOISE_DEVIATION:
                    seg.noise = NOISE_FACTOR * deviation;
                    break;
                case MEDIAN_NOISE_LIMITED_DEVIATION:
                    if (seg.level - seg.minimum > 0.0)
                        deviation = std::min(deviation, seg.level - seg.minimum);
                    seg.noise = NOISE_FACTOR * deviation;
                    break;
                case MEDIAN_NOISE_ROBUST_DEVIATION:
                    for (double& r : buffer)
                        r -= residualLevel;
                    seg.noise = NOISE_FACTOR * RobustDeviation(buffer, work.scratch, work.room);
                    break;
                default:
                    seg.noise = 0.0;
                    break;
                }
            }
        },
        true);
    double noiseSum = 0.0;
    for (size_t k = 0; k < m_segments.size(); ++k) {
        noiseSum += m_segments[k].noise;
        nodeNoise[k + 1] = m_segments[k].noise;
    }
    noiseLevel = noiseSum / static_cast<double>(m_segments.size());
    if (!(noiseLevel > 0.0))
        noiseLevel = 1.0;

    nodeY[0] = nodeY[1];
    nodeY[nodes - 1] = nodeY[nodes - 2];
    code = SplineFunction(m_service, nodeX, nodeY, baseLine);
    if (code != 1)
        return code;
    nodeNoise[0] = nodeNoise[1];
    nodeNoise[nodes - 1] = nodeNoise[nodes - 2];
    int error = CFunction::OK;
    noise.Init(CFunction::SPEC1D_LINEAR, nodeX, nodeNoise, error);
    return error;
}

} // namespace VEXA::QUOR

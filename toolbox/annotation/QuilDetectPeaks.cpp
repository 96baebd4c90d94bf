#include "toolbox/annotation/QuilDetectPeaks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "toolbox/annotation/QuilFinderImp.h"
#include "toolbox/annotation/QuilLineTop.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"

namespace VEXA::QUOR {

namespace {
double MassOfDIndex(const CCalibrator& cal, double dIndex) {
    return cal.RawToMass(cal.DIndexToRaw(dIndex));
}
bool Finite(double v) {
    return std::isfinite(v);
}
double MassOfIndex(const CCalibrator& cal, int index) {
    return cal.RawToMass(cal.IndexToRaw(index));
}

// Beyond the stated rules of choosing a candidate and of judging a fitted pattern, and of
// the theoretical pattern's range (it ends where its lines fall below the distribution
// level): the data go on with weaker lines, and with the sampling density grow more
// candidates on every line. Left as candidates, those came back as patterns of their own
// on the M+4 and M+5 lines of strong patterns (at 0.9 % of their height), the more of them
// the deeper the sampling. A candidate on the isotope series of an accepted pattern, within
// its lines or up to TAIL_LINES beyond them, is decided from the pattern's expected height
// there (its fitted line, or beyond its lines the envelope carried on from its last two):
// what it has more than that must exceed OWN_LINE_NOISE times the noise and a share of the
// expected height (OWN_LINE_SHARE_FITTED within the lines, OWN_LINE_SHARE_CARRIED beyond
// them, where the expectation is less sure); otherwise the line is the pattern's own and is
// used up. A fitted pattern whose monoisotopic line is such a line is not accepted.
// Also beyond the stated rule of choosing a candidate: a line that does stand well above is
// another envelope overlapping this one. It stays a candidate and is fitted as a pattern of
// its own, and the joint re-fit of overlapping patterns settles both; from half a spacing
// below it the accepted pattern's simulation is subtracted scaled to the pattern's own lines,
// so that the other envelope keeps its lines for its fit (an envelope 2 Da above one twice
// as high was taken in by the first pattern's fit and then subtracted away).
constexpr double OWN_LINE_NOISE = 3.0;
constexpr double OWN_LINE_SHARE_FITTED = 0.15;
constexpr double OWN_LINE_SHARE_CARRIED = 0.5;
// Lines beyond the theoretical pattern that are looked at.
constexpr int TAIL_LINES = 4;

struct SLineOfPattern {
    int number = 0;        // 1 for the first line above the monoisotopic one; 0: not on the series
    double expected = 0.0; // the line's expected height
    bool subtracted = false; // within the pattern's lines, where its simulation was subtracted
};

double SeriesSpacing(const tagQuilFinderResult& row) {
    const std::vector<double>& masses = row.m_vPatternMasses;
    if (masses.size() < 2 || row.m_vPatternIntensities.size() < masses.size() || row.m_nCharge < 1)
        return 0.0;
    const double spacing =
        (masses.back() - masses.front()) / static_cast<double>(masses.size() - 1);
    return spacing > 0.0 ? spacing : 0.0;
}

SLineOfPattern LineOfPattern(const tagQuilFinderResult& row, double mass) {
    const double spacing = SeriesSpacing(row);
    if (!(spacing > 0.0))
        return {};
    const std::vector<double>& masses = row.m_vPatternMasses;
    const std::vector<double>& heights = row.m_vPatternIntensities;
    const int last = static_cast<int>(masses.size()) - 1;
    const int k = static_cast<int>(std::lround((mass - masses.front()) / spacing));
    if (k < 1 || k > last + TAIL_LINES)
        return {};
    // A line's flank is as much the line as its top: up to half its width, at least a tenth
    // of a dalton per charge, never more than a quarter of the spacing.
    const double tolerance =
        std::min(std::max(0.1 / row.m_nCharge, Finite(row.m_dWidth) ? 0.5 * row.m_dWidth : 0.0),
                 0.25 * spacing);
    const double at =
        k <= last ? masses[static_cast<size_t>(k)] : masses.back() + (k - last) * spacing;
    if (!(std::fabs(mass - at) < tolerance))
        return {};
    if (k <= last)
        return {k, heights[static_cast<size_t>(k)], true};
    // The envelope's fall goes on as that of a Poisson distribution: each ratio of
    // neighbours is the mean over the line's number.
    const double previous = heights[static_cast<size_t>(last - 1)];
    const double mean = previous > 0.0 ? last * heights[static_cast<size_t>(last)] / previous : 0.0;
    double expected = heights[static_cast<size_t>(last)];
    for (int j = last + 1; j <= k; ++j)
        expected *= mean / j;
    return {k, expected, false};
}

// True when a line of this height is explained by what the pattern expects there (see
// above). With leftover, the height is what is left after the pattern was subtracted (a fit
// made after it was accepted): within its lines that is the excess itself.
bool ExplainedLine(const SLineOfPattern& line, double height, double noise, bool leftover) {
    if (line.number == 0)
        return false;
    if (leftover && line.subtracted)
        return !(height > OWN_LINE_NOISE * noise);
    const double excess = height - line.expected;
    const double share = line.subtracted ? OWN_LINE_SHARE_FITTED : OWN_LINE_SHARE_CARRIED;
    return !(excess > OWN_LINE_NOISE * noise && excess > share * line.expected);
}

bool ExplainedByPattern(const tagQuilFinderResult& row, double mass, double height, double noise,
                        bool leftover) {
    return ExplainedLine(LineOfPattern(row, mass), height, noise, leftover);
}

// The candidates that are lines of the accepted pattern row are used up; the others on its
// series stay. Where some stay, the first fit also took in the other envelope, and its
// expected heights stand too high: they are scaled down to the pattern's own lines below
// the lowest line that stays but one (with its monoisotopic line, which is not a candidate
// any more) and the lines decided again; and the line just below the lowest that stays
// stays too when it has any excess beyond OWN_LINE_NOISE times the noise (the other
// envelope's monoisotopic line). Returns where the other envelope begins (half a spacing
// below the lowest line that stays) and the scale of the expected heights.
struct SOtherEnvelope {
    double from = -1.0; // fractional data index; negative: none
    double scale = 1.0;
};
SOtherEnvelope UseUpIsotopeTail(CPeaks2& candidates, const tagQuilFinderResult& row,
                                const CCurveAtPoints& noise, const CCalibrator& calibrator) {
    const double spacing = SeriesSpacing(row);
    if (!(spacing > 0.0) || noise.size() == 0)
        return {};
    const std::vector<double>& masses = row.m_vPatternMasses;
    std::vector<int> on;
    candidates.FindPeaksInRange(masses.front() - 0.5 * spacing,
                                masses.back() + (TAIL_LINES + 0.5) * spacing, on);
    struct SOnLine {
        CPeakInfo2* peak;
        SLineOfPattern line;
        double noise;
        bool stays = false;
    };
    std::vector<SOnLine> lines;
    double ownHeight = 0.0, ownExpected = 0.0;
    for (int c : on) {
        CPeakInfo2& peak = candidates.items[static_cast<size_t>(c)];
        const double n = noise[static_cast<size_t>(
            std::clamp(peak.dIndex + 0.5, 0.0, static_cast<double>(noise.size() - 1)))];
        if (!(peak.dIntensity > 0.0))
            continue;
        if (std::fabs(peak.dMass - masses.front()) < 0.25 * spacing) {
            ownHeight += peak.dIntensity, ownExpected += row.m_vPatternIntensities.front();
            continue;
        }
        const SLineOfPattern line = LineOfPattern(row, peak.dMass);
        if (line.number > 0)
            lines.push_back({&peak, line, n});
    }
    auto decide = [&](double scale) {
        int lowest = 0;
        for (SOnLine& l : lines) {
            SLineOfPattern scaled = l.line;
            scaled.expected *= scale;
            l.stays = !ExplainedLine(scaled, l.peak->dIntensity, l.noise, false);
            if (l.stays && (lowest == 0 || l.line.number < lowest))
                lowest = l.line.number;
        }
        return lowest;
    };
    double scale = 1.0;
    int lowest = decide(scale);
    if (lowest >= 2) {
        for (const SOnLine& l : lines)
            if (l.line.number <= lowest - 2)
                ownHeight += l.peak->dIntensity, ownExpected += l.line.expected;
        if (ownExpected > 0.0 && ownHeight < ownExpected) {
            scale = ownHeight / ownExpected;
            lowest = decide(scale);
        }
    }
    double lowestOther = -1.0;
    for (SOnLine& l : lines) {
        if (lowest > 0 && l.line.number == lowest - 1 &&
            l.peak->dIntensity - scale * l.line.expected > OWN_LINE_NOISE * l.noise)
            l.stays = true;
        if (!l.stays)
            l.peak->dIntensity = 0.0;
        else if (lowestOther < 0.0 || l.peak->dMass - 0.5 * spacing < lowestOther)
            lowestOther = l.peak->dMass - 0.5 * spacing;
    }
    if (lowestOther < 0.0)
        return {};
    return {calibrator.RawToDIndex(calibrator.MassToRaw(lowestOther)), scale};
}

// Beyond the stated rule that the candidates are found once, before the loop: a weak
// envelope between the lines of a much stronger one (a species at 15 times the noise 2.5 Da
// above one 50 times higher) is a shoulder on the strong lines' flanks, not a maximum, and
// was never a candidate. Once the strong pattern is subtracted its lines stand free: every
// maximum of what is left inside the pattern's range, at least RESIDUAL_OFF_SERIES of a
// spacing off the pattern's lines (off its flanks, where a line-shape mismatch leaves a
// ridge) and above level (the threshold times the noise), joins the candidate lists, in
// mass order in all three. watched is a list position that keeps pointing at its peak.
constexpr double RESIDUAL_OFF_SERIES = 0.3;

void AddResidualCandidates(CQuilInputData& record, const tagQuilFinderResult& row, int start,
                           int end, double threshSN, int& watched) {
    const double spacing = SeriesSpacing(row);
    const CCurveAtPoints* noise = record.avedev;
    if (!(spacing > 0.0) || noise == nullptr || !Finite(row.m_dWidth) || !(row.m_dWidth > 0.0))
        return;
    const CCalibrator& cal = record.calibrator;
    const std::vector<double>& masses = row.m_vPatternMasses;
    start = std::max(start, 1);
    end = std::min({end, record.nDatapoints - 1, static_cast<int>(noise->size()) - 1});
    if (end - start < 3)
        return;
    const double perPoint = std::fabs(MassOfIndex(cal, start + 1) - MassOfIndex(cal, start));
    const int half =
        perPoint > 0.0 ? std::max(1, static_cast<int>(0.5 * row.m_dWidth / perPoint + 0.5)) : 1;
    const double* d = record.datapoints;
    std::vector<CPeakInfo2> found;
    for (int i = start; i < end; ++i) {
        const double v = d[i];
        if (!(v > threshSN * (*noise)[static_cast<size_t>(i)]))
            continue;
        bool top = true;
        for (int k = std::max(0, i - half); k <= std::min(record.nDatapoints - 1, i + half) && top;
             ++k)
            top = k == i || (k < i ? d[k] < v : d[k] <= v);
        if (!top)
            continue;
        const double mass = MassOfIndex(cal, i);
        const double offset = (mass - masses.front()) / spacing;
        if (std::fabs(offset - std::round(offset)) < RESIDUAL_OFF_SERIES)
            continue;
        // The top of the parabola through the maximum and its neighbours.
        const double curvature = d[i - 1] - 2.0 * v + d[i + 1];
        const double shift =
            curvature < 0.0 ? std::clamp(0.5 * (d[i - 1] - d[i + 1]) / curvature, -0.5, 0.5) : 0.0;
        CPeakInfo2 peak;
        peak.dIndex = i + shift;
        peak.dMass = MassOfDIndex(cal, peak.dIndex);
        peak.dWidth = row.m_dWidth;
        peak.dIntensity = v;
        peak.dSNRatio = v / (*noise)[static_cast<size_t>(i)];
        // A candidate already there (one that stayed) is not doubled.
        const int near = record.peaks.FindNearestMass(peak.dMass);
        if (near >= 0 && std::fabs(record.peaks.items[static_cast<size_t>(near)].dMass -
                                   peak.dMass) < row.m_dWidth)
            continue;
        found.push_back(peak);
        i += half;
    }
    for (const CPeakInfo2& peak : found) {
        std::vector<CPeakInfo2>& items = record.peaks.items;
        const auto at =
            std::lower_bound(items.begin(), items.end(), peak, cmp_PeakInfo2Mass) - items.begin();
        for (CPeaks2* list : {&record.peaks, &record.peaks1, &record.peaks0})
            if (static_cast<size_t>(at) <= list->items.size())
                list->items.insert(list->items.begin() + at, peak);
        if (at <= watched)
            ++watched;
    }
}

// Beyond the stated rule: the candidate search summed four points on either side whatever
// the sampling. Four points are 0.08 of the 0.1 Da the search looks for at 1e5 points from
// 800 to 4000 Da; at ten and a hundred times the points they are a hundredth of a line,
// every noise maximum of a line's flank and of the baseline passed the slope test, and the
// candidates more than 50 ppm from every line grew from none to thousands. The sums now
// span 0.8 of 0.1 Da wherever that is more than four points.
int SummationWidth(const std::vector<double>& x, int first, int end) {
    constexpr int STATED = 4;
    if (end - first < 2 || static_cast<size_t>(end) > x.size())
        return STATED;
    const double span = std::fabs(x[static_cast<size_t>(end - 1)] - x[static_cast<size_t>(first)]);
    if (!(span > 0.0))
        return STATED;
    const double points = 0.8 * 0.1 * (end - 1 - first) / span;
    return std::max(STATED, static_cast<int>(std::lround(points)));
}

double DIndexOfMass(const CCalibrator& cal, double mass) {
    return cal.RawToDIndex(cal.MassToRaw(mass));
}
int IndexOfMass(const CCalibrator& cal, double mass) {
    return cal.RawToIndex(cal.MassToRaw(mass));
}

// The share of its fitted height at which a pattern's monoisotopic line must stand in the
// unfiltered spectrum (see CheckPeak).
constexpr double RAW_LINE_SHARE = 0.5;

bool LineInSpectrum(const CQuilFinderImp& imp, const tagQuilFinderResult& row) {
    const std::vector<double>* y = imp.m_y;
    const CCurveAtPoints& baseline = imp.m_abInitioBaseline.BaselineAtPoints();
    if (y == nullptr || imp.m_inputData == nullptr || !Finite(row.m_dIntensityMIso) ||
        !Finite(row.m_dWidth) || !(row.m_dWidth > 0.0))
        return true;
    const int n = static_cast<int>(std::min(y->size(), baseline.size()));
    const CCalibrator& cal = imp.m_inputData->calibrator;
    // The line's top: within a quarter of its width of the fitted position, one point at
    // least on either side.
    const int lo = IndexOfMass(cal, row.m_dMass - 0.25 * row.m_dWidth);
    const int hi = IndexOfMass(cal, row.m_dMass + 0.25 * row.m_dWidth);
    const int at = IndexOfMass(cal, row.m_dMass);
    const int from = std::max(0, std::min(lo, at - 1)), to = std::min(n - 1, std::max(hi, at + 1));
    if (from > to)
        return true;
    double top = -CQuilP_DetectPeaks::NO_MAXIMUM;
    for (int i = from; i <= to; ++i)
        top = std::max(top, (*y)[static_cast<size_t>(i)] - baseline[static_cast<size_t>(i)]);
    return !(top < RAW_LINE_SHARE * row.m_dIntensityMIso);
}

// Runs the sum finder and hands back its rows; failures are traced and leave what the
// result holds.
std::vector<tagPeakFinderResult> RunSumFinder(CSumPeakFinderParameter* parameter,
                                              std::vector<double>* x, std::vector<double>* y) {
    CFinderBase finder(CFinderBase::SUM_FINDER);
    int err = CQUORError::OK;
    if (parameter != nullptr) {
        finder.SetParameter(*parameter, err);
        if (err != CQUORError::OK)
            CQUORError::Log(7, "(Enh)SumPeakFinder SetParameter failed with %d", err);
    } else {
        CQUORError::Log(7, "(Enh)SumPeakFinder SetParameter failed, wrong parameter values");
    }
    err = CQUORError::OK;
    finder.Detect(x, y, err);
    if (err != CQUORError::OK)
        CQUORError::Log(7, "(Enh)SumPeakFinder Detect failed with %d", err);
    CPeakFinderResult result;
    result.ClearResult();
    err = CQUORError::OK;
    finder.GetResult(result, err);
    if (err != CQUORError::OK)
        CQUORError::Log(7, "(Enh)SumPeakFinder GetResult failed with %d", err);
    return result.GetResult();
}

// Beyond the stated rule that a candidate carries the sum finder's width: at 1e7 points the
// half-height search of a weak line walks through the noise of its flank into the next
// lines (2.73 Da for a line of 0.30 beside lines of 0.30 Da at 3718.5 Da); the fit started
// with that width, took the whole envelope for one broad line 38 ppm off and the species
// was lost. A width more than WIDTH_OUTLIER times the median of its WIDTH_NEIGHBOURS
// neighbours on either side (in mass order) takes that median; where all the lines are
// broad (unresolved isotopes), none stands out.
constexpr int WIDTH_NEIGHBOURS = 4;
constexpr double WIDTH_OUTLIER = 3.0;

void TameOutlyingWidths(std::vector<CPeakInfo2>& peaks) {
    const int n = static_cast<int>(peaks.size());
    std::vector<double> original(peaks.size()), near;
    for (int i = 0; i < n; ++i)
        original[static_cast<size_t>(i)] = peaks[static_cast<size_t>(i)].dWidth;
    for (int i = 0; i < n; ++i) {
        near.clear();
        for (int j = std::max(0, i - WIDTH_NEIGHBOURS); j <= std::min(n - 1, i + WIDTH_NEIGHBOURS);
             ++j)
            if (j != i && original[static_cast<size_t>(j)] > 0.0)
                near.push_back(original[static_cast<size_t>(j)]);
        if (near.size() < 3)
            continue;
        const auto middle = near.begin() + static_cast<long>(near.size() / 2);
        std::nth_element(near.begin(), middle, near.end());
        if (original[static_cast<size_t>(i)] > WIDTH_OUTLIER * *middle)
            peaks[static_cast<size_t>(i)].dWidth = *middle;
    }
}

// Hands the three lists their candidates: peaks0, sorted by mass, and two copies.
void FinishLists(CQuilInputData& record) {
    record.peaks = record.peaks0;
    record.peaks1 = record.peaks0;
}

// Segments of the candidate search handed to another core at a time: a few segments are
// worth a thread's wake-up.
constexpr size_t SEGMENTS_PER_WORKER = 4;
} // namespace

CQuilP_DetectPeaks::CQuilP_DetectPeaks() : m_fft(CFFT::FFTW) {
    m_stepNumber = 2;
}

CQuilP_DetectPeaks::CQuilP_DetectPeaks(const CQuilP_DetectPeaks& other)
    : CQuilImpParameter(), m_fft(CFFT::FFTW) {
    m_stepNumber = 2;
    *this = other;
}

CQuilP_DetectPeaks& CQuilP_DetectPeaks::operator=(const CQuilP_DetectPeaks& other) {
    if (this == &other)
        return *this;
    ReleaseOwnSimPeaks();
    m_simPeaks = other.m_simPeaks;
    m_ownsSimPeaks = false;
    m_relativeThreshold = other.m_relativeThreshold;
    m_maximumIntensity = other.m_maximumIntensity;
    m_minimumIntensity = other.m_minimumIntensity;
    m_threshSN = other.m_threshSN;
    m_maxNumberOfPeaks = other.m_maxNumberOfPeaks;
    m_datasize = other.m_datasize;
    m_to = other.m_to;
    m_from = other.m_from;
    m_basePeakIntensity = other.m_basePeakIntensity;
    m_lastMostIntensivePeak = other.m_lastMostIntensivePeak;
    nUsageOfLastMostIntensivePeak = other.nUsageOfLastMostIntensivePeak;
    return *this;
}

CQuilP_DetectPeaks::~CQuilP_DetectPeaks() {
    ReleaseOwnSimPeaks();
}

void CQuilP_DetectPeaks::ReleaseOwnSimPeaks() {
    if (m_ownsSimPeaks)
        delete m_simPeaks;
    m_simPeaks = nullptr;
    m_ownsSimPeaks = false;
}

CQUORError::ERRORCODES CQuilP_DetectPeaks::SetParameter(CQuilFinderImp&,
                                                        std::vector<double>* simPeaks, int maxPeaks,
                                                        double relativeThreshold, double threshSN,
                                                        double minimumIntensity,
                                                        double maximumIntensity, int from, int to) {
    m_relativeThreshold =
        relativeThreshold >= 0.0 && relativeThreshold <= 100.0 ? relativeThreshold : 0.0;
    m_maxNumberOfPeaks = maxPeaks;
    m_threshSN = threshSN;
    m_minimumIntensity = minimumIntensity;
    m_maximumIntensity = maximumIntensity;
    if (m_minimumIntensity >= m_maximumIntensity)
        m_maximumIntensity = NO_MAXIMUM;
    m_from = static_cast<uint32_t>(from);
    m_to = static_cast<uint32_t>(to);
    if (simPeaks != nullptr) {
        ReleaseOwnSimPeaks();
        m_simPeaks = simPeaks;
        return CQUORError::OK;
    }
    if (m_ownsSimPeaks && m_simPeaks != nullptr)
        return CQUORError::OK;
    m_simPeaks = nullptr;
    try {
        m_simPeaks = new std::vector<double>();
        m_ownsSimPeaks = true;
    } catch (...) {
        return NO_WORK_OBJECT;
    }
    return CQUORError::OK;
}

std::vector<std::pair<int, int>> CQuilP_DetectPeaks::Segments(int n) {
    // Segments of 5000 points; the last one ends with the last point (the segments once
    // stopped one point short of it, so a peak there was never a candidate).
    std::vector<std::pair<int, int>> segments;
    if (n <= 0)
        return segments;
    for (int start = 0; start < n; start += SEGMENT_POINTS)
        segments.emplace_back(start, std::min(start + SEGMENT_POINTS, n));
    return segments;
}

// ---- the whole step ----

CQUORError::ERRORCODES CQuilP_DetectPeaks::Do_DetectPeaks(CQuilFinderImp& imp) {
    if (m_simPeaks == nullptr) {
        CQUORError::Log(9, "CQuilP_DetectPeaks::CQuilP_DetectPeaks m_simPeaks == NULL");
        return NO_WORK_OBJECT;
    }
    if (imp.m_inputData == nullptr || imp.m_y == nullptr || imp.m_x == nullptr)
        return NO_WORK_OBJECT;
    CQuilInputData& record = *imp.m_inputData;
    const int n = static_cast<int>(imp.m_y->size());
    if (m_to >= static_cast<uint32_t>(n)) {
        CQUORError::Log(1, "CQuilP_DetectPeaks::CQuilP_DetectPeaks to %d > size of dataarray %d",
                        m_to, n);
        m_to = static_cast<uint32_t>(n - 1);
    }

    const int kind = imp.KindOfSpectrum();
    bool useEMG = false;
    imp.m_parameter.Get_UseEMGForTOF(useEMG);
    switch (kind) {
    case 1:
    case 2:
    case 3:
        record.patternModel = useEMG ? 1 : 0, record.strictMode = 0, record.bUseFFT = true;
        break;
    case 4:
    case 10:
        record.patternModel = 0, record.strictMode = 0, record.bUseFFT = true;
        break;
    case 5:
    case 7:
        record.patternModel = 2, record.strictMode = 1, record.bUseFFT = false;
        break;
    case 6:
        record.patternModel = 2, record.strictMode = 0, record.bUseFFT = false;
        break;
    case 8:
        record.patternModel = 0, record.strictMode = 1, record.bUseFFT = false;
        break;
    default:
        record.patternModel = 0, record.strictMode = 1, record.bUseFFT = true;
        break;
    }

    m_lastMostIntensivePeak = 0;
    nUsageOfLastMostIntensivePeak = 0;
    // Each detection rates its patterns against its own base peak, not a former spectrum's.
    m_basePeakIntensity = 0.0;

    CQuilP_AbInitioBaseline& baselineStep = imp.m_abInitioBaseline;
    if (m_from < static_cast<uint32_t>(baselineStep.Get_From()) ||
        m_to > static_cast<uint32_t>(baselineStep.Get_To())) {
        const CQUORError::ERRORCODES code =
            baselineStep.Do_AbInitioBaselineParams(imp, m_from, m_to);
        if (code != CQUORError::OK) {
            CQUORError::Log(7, "CQuilP_DetectPeaks::CQuilP_DetectPeaks: no valid baseline");
            return code;
        }
    }
    record.calibrator.SetIndexLimits(static_cast<int>(m_from), static_cast<int>(m_to));

    m_datasize = n;
    const CCurveAtPoints& baseline = baselineStep.BaselineAtPoints();
    if (record.avedev == nullptr || static_cast<int>(baseline.size()) < n ||
        static_cast<int>(record.avedev->size()) < n)
        return NO_WORK_OBJECT;
    record.threshSN = m_threshSN;

    // The candidate lists read the intensities (and neither data point series), so they
    // come first: the data points are then made in the chemical-noise filtered copy's
    // place, and the two are never held at once.
    switch (kind) {
    case 4:
    case 10:
        BuildPeakListPSDVREK(imp);
        break;
    case 5:
    case 6:
    case 7:
        BuildPeakListTraplin(imp);
        break;
    case 8:
        BuildPeakListOTOF(imp);
        break;
    default:
        BuildPeakList(imp);
        break;
    }
    try {
        if (n > 0) {
            // From here on the steps read the data points, not the intensities.
            std::vector<double> untouched = imp.TakeFilteredIntensities();
            if (static_cast<int>(untouched.size()) != n)
                untouched.assign(imp.m_y->begin(), imp.m_y->begin() + n);
            baseline.SubtractFrom(untouched.data(), static_cast<size_t>(n));
            record.TakeDatapoints(std::move(untouched));
        } else {
            record.AllocateDatapoints(n);
        }
    } catch (...) {
        return NO_WORK_OBJECT;
    }
    RemoveTooHighPeaks(record.datapoints, &record);
    SizeClearedSeries(*m_simPeaks, static_cast<size_t>(n));

    IRequest* request = nullptr;
    const bool hasRequest = imp.m_parameter.Get_IRequest(&request) && request != nullptr;

    int candidate = -1, dataIndex = 0;
    double value = 0.0;
    if (FindMostIntensivePeak(imp, record.datapoints, &candidate, &dataIndex, &value) !=
        CQUORError::OK) {
        CQUORError::Log(6, "Not enough peaks found which are worth to be analysed");
    } else {
        long accepted = 0;
        for (;;) {
            imp.m_currentRow.Invalidate();
            CQUORError::ERRORCODES status1 = imp.PatternStep().Do_QuilPeak(imp);
            CQUORError::ERRORCODES status2 = CQUORError::OK;
            if (status1 == CQUORError::OK)
                status2 = imp.FitStep().Do_PeakFit(imp);
            bool ok = false;
            if (status1 == CQUORError::OK && status2 == CQUORError::OK)
                CheckPeak(imp, &imp.m_currentRow, &ok);
            if (ok) {
                if (CorrectPeakIntensities(imp) != CQUORError::OK) {
                    CQUORError::Log(8, "CQuilP_DetectPeaks:DoDetectPeaks failed!");
                    break;
                }
                imp.m_result.push_back_PeakItem(imp.m_currentRow);
                ++accepted;
            } else {
                ClearPeakRangeForMostIntensive(record.peaks, record.datapoints,
                                               record.peakIndexMostIntensivePeak, 0.5, &record);
            }
            const bool last = accepted >= 4L * m_maxNumberOfPeaks;
            if (hasRequest && !request->RequestIsOK())
                break;
            if (last)
                break;
            if (FindMostIntensivePeak(imp, record.datapoints, &candidate, &dataIndex, &value) !=
                CQUORError::OK) {
                CQUORError::Log(6, "Not enough peaks found which are worth to be analysed");
                break;
            }
        }
    }

    // The loop is over: the enhancement and the goodness read the untouched series whole.
    record.MakeUntouchedWhole();

    std::vector<double> differences;
    const bool icat = imp.m_parameter.Get_ICATMassDifferences(differences);
    const auto spectrumKind = static_cast<CBaseFinderParameter::ENUM_SPECTRUMTYPE>(kind);
    if (icat && (kind == 1 || kind == 2))
        AddIsotopicLabeledPatterns(record.calibrator, imp.m_result, differences, 0.2);
    int status = CQUORError::OK;
    EnhanceResult(spectrumKind, imp.m_result, record.calibrator, m_simPeaks, record.datapoints0,
                  imp.m_y, status);
    const bool ionTrap = kind == 5 || kind == 6 || kind == 7;
    // Beyond the stated rule that a row's mass is the maximum of its fitted pattern (of the
    // tailed refit where there is one): the noise that grows with the signal is fitted as a
    // tail, which can only stand to one side, and the maximum of that shape came out low
    // (a mean of -0.2 ppm, a median error of 0.25 ppm at 1e5 points where the lines' own
    // tops say 0.09). The rows' masses are moved to where the tops of their lines stand
    // (QuilLineTop.h); ion traps' lines, wide and crowded, keep the fitted position.
    if (!ionTrap && status == CQUORError::OK)
        RefineMonoisotopicLines(imp.m_result.GetResultRef(), record.calibrator, record.datapoints0,
                                static_cast<size_t>(std::max(record.nDatapoints, 0)), *m_simPeaks);
    if (ionTrap) {
        if (CalcGoodnessTraplin(imp) != CQUORError::OK)
            CQUORError::Log(7, "CalcGoodnessTraplin failed");
        RemoveCrazyPatterns(imp);
        EnhanceResult(spectrumKind, imp.m_result, record.calibrator, m_simPeaks, record.datapoints0,
                      imp.m_y, status);
    }
    if (icat && (kind == 1 || kind == 2 || kind == 6))
        CalcIntensitiesAreasICATPatterns(imp.m_result, differences, 0.2);
    if (ionTrap) {
        if (CalcGoodnessTraplin(imp) != CQUORError::OK)
            CQUORError::Log(7, "CalcGoodnessTraplin failed");
    } else if (CalcGoodness(imp) != CQUORError::OK) {
        CQUORError::Log(7, "CalcGoodness failed");
    }

    double goodnessThreshold = 0.01;
    if (!imp.m_parameter.Get_GoodnessThreshold(goodnessThreshold))
        goodnessThreshold = 0.01;
    if (imp.m_result.Sort(CBaseFinderParameter::GOODNESS_DESC)) {
        // A goodness or S/N that is not a finite number (a fit on noise-free data) is never
        // accepted, whatever the comparisons with the thresholds would say.
        const double floor = 0.01 * m_relativeThreshold * m_basePeakIntensity;
        std::vector<tagQuilFinderResult>& rows = imp.m_result.GetResultRef();
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const tagQuilFinderResult& r) {
                                      return !(Finite(r.m_dGoodness) &&
                                               r.m_dGoodness > goodnessThreshold) ||
                                             !Finite(r.m_dIntensity) || r.m_dIntensity < floor ||
                                             r.m_dIntensity < m_minimumIntensity ||
                                             r.m_dIntensity > m_maximumIntensity ||
                                             !(Finite(r.md_SNRatio) && r.md_SNRatio >= m_threshSN);
                                  }),
                   rows.end());
    }
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion;
    if (imp.m_parameter.Get_MaxNumberOfPeaksCriteria(criterion) &&
        !imp.m_result.PartialSortResize(criterion,
                                        static_cast<unsigned>(std::max(m_maxNumberOfPeaks, 0))))
        CQUORError::Log(6, "CQuilP_DetectPeaks::Do_DetectPeaks: PartialSortResize failed");
    RecalculateSimPeaks(imp, status);
    return CQUORError::OK;
}

// ---- candidate lists ----

void CQuilP_DetectPeaks::BuildPeakList(CQuilFinderImp& imp) {
    CQuilInputData& record = *imp.m_inputData;
    const std::vector<double>& x = *imp.m_x;
    const std::vector<double>& y = *imp.m_y;
    const CCurveAtPoints& avedev = *record.avedev;
    const CCurveAtPoints& baseline = imp.m_abInitioBaseline.BaselineAtPoints();
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    const double index10 = DIndexOfMass(record.calibrator, 10.0);

    double startNoise = NO_MAXIMUM, noiseValue = 0.0;
    if (imp.m_parameter.Get_TraplinElectronicNoise(noiseValue))
        startNoise = noiseValue;
    if (imp.m_parameter.Get_TraplinAnalyticalNoise(noiseValue) && noiseValue > startNoise)
        startNoise = noiseValue;

    // Each segment is searched alone (on several cores where there are several), with a
    // calibrator and finder of its own; the rows are taken in the segments' order after.
    const std::vector<std::pair<int, int>> segments = Segments(n);
    struct SFound {
        int from = 0;
        std::vector<tagPeakFinderResult> rows;
    };
    std::vector<SFound> found(segments.size());
    ParallelFor(0, segments.size(), SEGMENTS_PER_WORKER, [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            const auto [s, e] = segments[k];
            double noise = startNoise;
            double values[1024];
            for (int i = s; i < e; i += 1024) {
                const int count = std::min(1024, e - i);
                avedev.Fill(static_cast<size_t>(i), static_cast<size_t>(count), values);
                for (int k = 0; k < count; ++k)
                    noise = std::min(noise, values[k]);
            }
            noise = std::fabs(noise);

            CCalibrator segmentCalibrator(record.calibrator);
            segmentCalibrator.SetIndexOffset(s);
            segmentCalibrator.SetIndexLimits(0, n);
            CSumPeakFinderParameter parameter;
            parameter.Set_Calibrator(segmentCalibrator);
            parameter.Set_PeakWidth(0.1);
            const int summation = SummationWidth(x, s, e);
            parameter.Set_SummationWidth(summation);
            parameter.Set_Noise(noise);
            parameter.Set_ThreshSN(0.25 * m_threshSN);

            // The finder sees a margin beyond each end of the segment, so that a line at a
            // segment's edge has the neighbours its window sums need; a line belongs to the
            // segment that holds its apex, so none is taken twice.
            const int margin = std::max(SEGMENT_MARGIN, 3 * summation);
            const int from = std::max(0, s - margin), to = std::min(n, e + margin);
            segmentCalibrator.SetIndexOffset(from);
            parameter.Set_Calibrator(segmentCalibrator);
            std::vector<double> xs(x.begin() + from, x.begin() + to),
                ys(y.begin() + from, y.begin() + to);
            found[k].from = from;
            found[k].rows = RunSumFinder(&parameter, &xs, &ys);
            // Only rows whose apex lies in the segment stay.
            std::erase_if(found[k].rows, [&](const tagPeakFinderResult& row) {
                if (!row.PeakIndexValid || row.PeakIndex < 0 || row.PeakIndex >= to - from)
                    return true;
                const int i = from + row.PeakIndex;
                return i < s || i >= e;
            });
        }
    });

    record.peaks0.items.clear();
    for (const SFound& segment : found) {
        for (const tagPeakFinderResult& row : segment.rows) {
            const int i = segment.from + row.PeakIndex;
            CPeakInfo2 peak;
            peak.dIndex = segment.from + row.DoubleIndex;
            peak.dMass = MassOfDIndex(record.calibrator, peak.dIndex);
            peak.dWidth = row.Width;
            peak.dIntensity = row.Intensity - baseline[static_cast<size_t>(i)];
            peak.dSNRatio = row.SNRatio;
            if (peak.dIntensity > 0.75 * avedev[static_cast<size_t>(i)] * m_threshSN &&
                peak.dIntensity > m_minimumIntensity && peak.dIndex > index10)
                record.peaks0.push_back(peak);
        }
    }
    record.peaks0.SortMass();
    TameOutlyingWidths(record.peaks0.items);
    FinishLists(record);
}

namespace {
// The rows of the three builders with a baseline: fractional index from DoubleIndex (or,
// with byMass, from Mass), the intensity from the data at PeakIndex (or the row's own).
void TakeRows(const std::vector<tagPeakFinderResult>& rows, CQuilInputData& record,
              const std::vector<double>& y, size_t xSize, double minimumIntensity, bool byMass) {
    record.peaks0.items.clear();
    for (const tagPeakFinderResult& row : rows) {
        if (!row.PeakIndexValid || row.PeakIndex < 0 || static_cast<size_t>(row.PeakIndex) >= xSize)
            continue;
        CPeakInfo2 peak;
        if (byMass) {
            peak.dMass = row.Mass;
            peak.dIndex = DIndexOfMass(record.calibrator, row.Mass);
            peak.dIntensity = row.Intensity;
        } else {
            if (static_cast<size_t>(row.PeakIndex) >= y.size())
                continue;
            peak.dIndex = row.DoubleIndex;
            peak.dMass = MassOfDIndex(record.calibrator, row.DoubleIndex);
            peak.dIntensity = y[static_cast<size_t>(row.PeakIndex)];
        }
        peak.dWidth = row.Width;
        peak.dSNRatio = row.SNRatio;
        if (peak.dIntensity > minimumIntensity)
            record.peaks0.push_back(peak);
    }
    record.peaks0.SortMass();
    FinishLists(record);
}

// The sum finder's parameters over a median baseline; null when the baseline values are
// refused.
std::unique_ptr<CSumPeakFinderParameter> WithMedianBaseline(const CCalibrator& calibrator,
                                                            double peakWidth, double threshSN,
                                                            const double* flatness,
                                                            const double* segmentWidth) {
    CMedianBaseLineParameter median;
    bool ok = median.Set_Calibrator(calibrator);
    if (flatness)
        ok = median.Set_Flatness(*flatness) && ok;
    if (segmentWidth)
        ok = median.Set_SegmentWidth(*segmentWidth) && ok;
    if (!ok)
        return nullptr;
    auto parameter = std::make_unique<CSumPeakFinderParameter>();
    parameter->Set_BaseLineParameter(&median);
    parameter->Set_Calibrator(calibrator);
    parameter->Set_PeakWidth(peakWidth);
    parameter->Set_ThreshSN(std::max(0.2 * threshSN, 1.5));
    return parameter;
}
} // namespace

void CQuilP_DetectPeaks::BuildPeakListTraplin(CQuilFinderImp& imp) {
    CQuilInputData& record = *imp.m_inputData;
    std::vector<double> raw = *imp.m_y;
    std::vector<double> deconvolved;
    const std::vector<double> pattern{1.0};
    int err = CQUORError::OK;
    m_fft.PatternDeconvolution(&raw, &pattern, &deconvolved, DIndexOfMass(record.calibrator, 1.0),
                               1, err, 0.8, 0, 0, 0.5);
    std::vector<double>* data = &raw;
    if (err == CQUORError::OK && deconvolved.size() == raw.size())
        data = &deconvolved;
    else
        CQUORError::Log(7, "Data Enhancement failed for errCode %d!", err);

    const double flatness = 0.0;
    auto parameter = WithMedianBaseline(record.calibrator, 0.05, m_threshSN, &flatness, nullptr);
    if (parameter)
        parameter->Set_SummationWidth(1);
    std::vector<double> x = *imp.m_x;
    TakeRows(RunSumFinder(parameter.get(), &x, data), record, *imp.m_y, imp.m_x->size(),
             m_minimumIntensity, false);
}

void CQuilP_DetectPeaks::BuildPeakListPSDVREK(CQuilFinderImp& imp) {
    CQuilInputData& record = *imp.m_inputData;
    const double segmentWidth = 40.0;
    auto parameter = WithMedianBaseline(record.calibrator, 0.3, m_threshSN, nullptr, &segmentWidth);
    if (parameter) {
        parameter->Set_CentroidMultiplePeaks(true);
        parameter->Set_CentroidMultiplePeaksConsiderValleys(true);
        parameter->Set_CentroidPercent(80.0);
    }
    std::vector<double> raw = *imp.m_y;
    TakeRows(RunSumFinder(parameter.get(), nullptr, &raw), record, *imp.m_y, imp.m_x->size(),
             m_minimumIntensity, true);
}

void CQuilP_DetectPeaks::BuildPeakListOTOF(CQuilFinderImp& imp) {
    CQuilInputData& record = *imp.m_inputData;
    double flatness = 0.8;
    if (!imp.m_parameter.Get_FlatnessBaseline(flatness))
        flatness = 0.8;
    auto parameter = WithMedianBaseline(record.calibrator, 0.1, m_threshSN, &flatness, nullptr);
    std::vector<double> x = *imp.m_x, raw = *imp.m_y;
    TakeRows(RunSumFinder(parameter.get(), &x, &raw), record, *imp.m_y, imp.m_x->size(),
             m_minimumIntensity, false);
}

// ---- the candidate loop ----

void CQuilP_DetectPeaks::ClearRange(double* data, int first, int end, CQuilInputData* record) {
    if (record)
        record->BeforeWrite(data, first, end);
    for (int i = first; i < end; ++i)
        data[i] = 0.0;
}

void CQuilP_DetectPeaks::RemoveTooHighPeaks(double* data, CQuilInputData* record) {
    uint32_t i = m_from;
    while (i < m_to) {
        if (data[i] > m_maximumIntensity) {
            uint32_t l = i, r = i;
            while (l > m_from && data[l] > m_minimumIntensity)
                --l;
            while (r < m_to && data[r] > m_minimumIntensity)
                ++r;
            ClearRange(data, static_cast<int>(l), static_cast<int>(r), record);
            i = l == r ? r + 1 : r;
        } else {
            ++i;
        }
    }
}

CQUORError::ERRORCODES CQuilP_DetectPeaks::FindMostIntensivePeak(CQuilFinderImp& imp, double* data,
                                                                 int* candidate, int* dataIndex,
                                                                 double* value) {
    CQuilInputData& record = *imp.m_inputData;
    double startMass = 0.0, endMass = 0.0;
    const bool limited =
        imp.m_parameter.Get_StartMass(startMass) && imp.m_parameter.Get_EndMass(endMass);
    const CCurveAtPoints& avedev = *record.avedev;
    for (;;) {
        const int c = limited ? record.peaks.FindMostIntensive(startMass, endMass)
                              : record.peaks.FindMostIntensive();
        *candidate = c;
        if (c < 0) {
            CQUORError::Log(1, "No More Peaks(1)");
            return NO_MORE_CANDIDATES;
        }
        CPeakInfo2& peak = record.peaks.items[static_cast<size_t>(c)];
        if (nUsageOfLastMostIntensivePeak > 4 && c == m_lastMostIntensivePeak) {
            peak.dIntensity = 0.0;
            nUsageOfLastMostIntensivePeak = 0;
            m_lastMostIntensivePeak = 0;
            CQUORError::Log(1, "FindMostIntensivePeaks: peak too often used");
            continue;
        }
        if (c != m_lastMostIntensivePeak) {
            nUsageOfLastMostIntensivePeak = 0;
            m_lastMostIntensivePeak = c;
        } else {
            nUsageOfLastMostIntensivePeak += 2;
        }
        const int at = static_cast<int>(peak.dIndex + 0.5);
        if (at < 0 || at >= m_datasize || static_cast<size_t>(at) >= avedev.size()) {
            // A position outside the data cannot be analysed.
            peak.dIntensity = 0.0;
            continue;
        }
        *dataIndex = at;
        *value = data[at];
        record.peakIndexMostIntensivePeak = c;
        record.index = at;
        if (peak.dIntensity <= 0.0) {
            CQUORError::Log(1, "No More Peaks(2) for imax %d. intensity = %f", c, peak.dIntensity);
            return NO_MORE_CANDIDATES;
        }
        const double level = avedev[static_cast<size_t>(at)] * m_threshSN;
        if (!(data[at] > level)) {
            peak.dIntensity = 0.0;
            continue;
        }
        if (at >= 3 && at + 3 < m_datasize) {
            double sum = 0.0;
            const double* untouched = record.Untouched().Window(at - 3, at + 4);
            for (int k = 0; k < 7; ++k)
                sum += untouched[k];
            if (sum < 7.0 * level) {
                peak.dIntensity = 0.0;
                continue;
            }
        }
        if (static_cast<size_t>(c) < record.peaks1.items.size())
            record.peaks1.items[static_cast<size_t>(c)].dIntensity = 0.0;
        return CQUORError::OK;
    }
}

void CQuilP_DetectPeaks::CheckPeak(CQuilFinderImp& imp, tagQuilFinderResult* row, bool* accepted) {
    *accepted = true;
    double startMass = 0.0;
    if (!imp.m_parameter.Get_StartMass(startMass))
        startMass = 0.0;
    const double intensity = row->m_dIntensity;
    const double mass = row->m_dMass;
    // An intensity or S/N that is not a finite number fails every test.
    if (!Finite(intensity) || !Finite(row->md_SNRatio) ||
        0.01 * m_relativeThreshold * m_basePeakIntensity > intensity ||
        intensity < m_minimumIntensity || intensity > m_maximumIntensity ||
        !(row->md_SNRatio >= m_threshSN) || mass < startMass) {
        *accepted = false;
    } else {
        const int kind = imp.KindOfSpectrum();
        int chargeThreshold = 0;
        const bool thresholdSet = imp.m_parameter.Get_ChargeThreshold(chargeThreshold);
        if (row->m_dWidth > 0.8 && kind != 1 && kind != 2 && kind != 4 && kind != 8 && kind != 10)
            *accepted = false;
        else if (thresholdSet && row->m_nCharge > chargeThreshold)
            *accepted = false;
    }
    std::vector<double> ranges;
    if (imp.m_parameter.Get_ExclusionMassRanges(ranges)) {
        for (size_t k = 0; k + 1 < ranges.size(); k += 2) {
            if (ranges[k] < mass && mass < ranges[k + 1]) {
                CQUORError::Log(1, "CheckPeak, rejected, %f within [%f, %f]", mass, ranges[k],
                                ranges[k + 1]);
                *accepted = false;
                break;
            }
        }
    }
    // The rule of the candidates above, for a fitted pattern: its monoisotopic line is not
    // an isotope line of a pattern accepted before.
    if (*accepted && imp.m_inputData != nullptr && imp.m_inputData->avedev != nullptr &&
        imp.m_inputData->avedev->size() > 0 && Finite(row->m_dIntensityMIso)) {
        const CCurveAtPoints& noise = *imp.m_inputData->avedev;
        const int at = std::clamp(IndexOfMass(imp.m_inputData->calibrator, mass), 0,
                                  static_cast<int>(noise.size()) - 1);
        for (const tagQuilFinderResult& q : imp.m_result.GetResultRef()) {
            if (ExplainedByPattern(q, mass, row->m_dIntensityMIso, noise[static_cast<size_t>(at)],
                                   true)) {
                CQUORError::Log(1, "CheckPeak, rejected, %f is an isotope line of %f", mass,
                                q.m_dMass);
                *accepted = false;
                break;
            }
        }
    }
    const int kind = imp.KindOfSpectrum();
    // Beyond the stated rule of judging a fitted pattern: the candidate loop works on the
    // chemical-noise filtered data (kinds 1 and 2), and where envelopes overlap into a steady
    // series of lines the filter flattens them, lowering the lines and raising what lies
    // between them. A pattern fitted there between the lines (at 2829.27 Da, 0.55 Da off the
    // lines of two envelopes 3 Da apart, 114 counts where the spectrum held none) is not in
    // the spectrum: its monoisotopic line must stand in the unfiltered intensities less the
    // baseline at RAW_LINE_SHARE of its fitted height at least.
    if (*accepted && (kind == 1 || kind == 2) && !LineInSpectrum(imp, *row))
        *accepted = false;
    if (kind == 4 || kind == 10) {
        for (const tagQuilFinderResult& q : imp.m_result.GetResultRef()) {
            const double distance = std::fabs(mass - q.m_dMass);
            if ((distance < 2.2 && intensity < 0.5 * q.m_dIntensity) || distance < 1.2) {
                CQUORError::Log(1,
                                "CheckPeak, rejected, mass %f too near to %f and ints %f < 0.5*%f",
                                mass, q.m_dMass, intensity, q.m_dIntensity);
                *accepted = false;
                break;
            }
        }
    }
}

CQUORError::ERRORCODES CQuilP_DetectPeaks::CorrectPeakIntensities(CQuilFinderImp& imp) {
    if (m_simPeaks == nullptr) {
        CQUORError::Log(6, "m_simPeaks invalid in CorrectPeakIntensities");
        return NO_WORK_OBJECT;
    }
    const tagQuilFinderResult& row = imp.m_currentRow;
    m_basePeakIntensity = std::max(m_basePeakIntensity, row.m_dIntensity);
    const std::vector<double>& s = row.m_vSimValues;
    if (s.empty())
        return CQUORError::OK;
    CQuilInputData& record = *imp.m_inputData;
    const double f = s[0];
    const int m = static_cast<int>(s.size());
    const int start = static_cast<int>(row.m_dLeftIndex + 0.5);
    // The pattern's isotope lines among the candidates are decided on their heights before
    // the subtraction; from another envelope's lines on, the subtraction is scaled (above).
    const SOtherEnvelope other =
        record.avedev != nullptr
            ? UseUpIsotopeTail(record.peaks, row, *record.avedev, record.calibrator)
            : SOtherEnvelope{};
    const int scaledFrom =
        other.from < 0.0 ? m : std::clamp(static_cast<int>(std::ceil(other.from)) - start, 0, m);
    auto factor = [scaledFrom, &other](int j) { return j >= scaledFrom ? 1.2 * other.scale : 1.2; };
    record.BeforeWrite(record.datapoints, start, start + m);
    for (int j = 0; j < m; ++j) {
        const int i = start + j;
        if (i < 0 || i >= static_cast<int>(m_simPeaks->size()) || i >= record.nDatapoints)
            continue;
        (*m_simPeaks)[static_cast<size_t>(i)] += s[static_cast<size_t>(j)];
        const double lowered =
            record.datapoints[i] - f - factor(j) * (s[static_cast<size_t>(j)] - f);
        record.datapoints[i] = lowered < 0.0 ? 0.0 : lowered;
    }
    std::vector<int> inside;
    record.peaks.FindPeaksInRange(MassOfIndex(record.calibrator, start),
                                  MassOfIndex(record.calibrator, start + m - 1), inside);
    for (int c : inside) {
        CPeakInfo2& peak = record.peaks.items[static_cast<size_t>(c)];
        const int k = std::clamp(IndexOfMass(record.calibrator, peak.dMass) - start, 0, m - 1);
        peak.dIntensity = peak.dIntensity - f - factor(k) * (s[static_cast<size_t>(k)] - f);
    }
    // Ion traps: their wide lines of several charges crowd the residual with the flanks of
    // the subtracted ones.
    const int kind = imp.KindOfSpectrum();
    if (kind != 5 && kind != 6 && kind != 7)
        AddResidualCandidates(record, row, start, start + m, m_threshSN, m_lastMostIntensivePeak);
    return CQUORError::OK;
}

void CQuilP_DetectPeaks::ClearPeakRangeForMostIntensive(CPeaks2& list, double* data, int candidate,
                                                        double width, CQuilInputData* record) {
    if (candidate < 0 || static_cast<size_t>(candidate) >= list.items.size())
        return;
    ClearPeakRangeCommon(list, record, data, width,
                         list.items[static_cast<size_t>(candidate)].dIndex);
}

void CQuilP_DetectPeaks::ClearPeakRangeCommon(CPeaks2& list, CQuilInputData* record, double* data,
                                              double width, double position) {
    const CCalibrator& cal = record->calibrator;
    const double mass = MassOfDIndex(cal, position);
    double w = 0.0;
    const int code = cal.MassWidthToIndex(mass, width, w);
    if (code != CQUORError::OK)
        CQUORError::Log(6, "ClearPeakRangeCommon: MassWidthToIndex failed with %d", code);
    int lo = static_cast<int>(position - 0.5 * w + 0.5);
    int hi = static_cast<int>(position + 0.5 * (w + 1.0));
    if (lo == hi) {
        hi = static_cast<int>(position + 0.5);
        lo = hi - 5;
        hi = hi + 5;
    }
    lo = std::max(lo, 0);
    const int end = hi > 0 && hi < m_datasize ? hi : m_datasize;
    if (lo < end)
        ClearRange(data, lo, end, record);
    std::vector<int> inside;
    list.FindPeaksInRange(MassOfIndex(cal, lo), MassOfIndex(cal, end), inside);
    for (int c : inside) {
        CQUORError::Log(1, "ClearPeakRangeCommon removed peak at %f Da",
                        list.items[static_cast<size_t>(c)].dMass);
        list.items[static_cast<size_t>(c)].dIntensity = 0.0;
    }
}

void CQuilP_DetectPeaks::ClearPeakRangeForMonoIso(CPeaks2& list, CQuilInputData* record,
                                                  double* data, double width) {
    if (record == nullptr)
        return;
    const CCalibrator& cal = record->calibrator;
    const int index = cal.RawToIndex(cal.MassToRaw(cal.RawToMass(cal.IndexToRaw(record->index))));
    ClearPeakRangeCommon(list, record, data, width, index);
}

} // namespace VEXA::QUOR

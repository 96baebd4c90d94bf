/*
 * Finds peaks in a spectrum held as plain intensities and hands them out as row or column results.
 * Detect estimates noise and may flatten the baseline in the caller's vector, turns the mass and
 * intensity settings into limits, runs the scan once or once per width section, drops weak rows,
 * then adds area, width, goodness and baseline before the final cut. The stages share m_Result,
 * whose columns run in parallel by row, and m_Parameters, whose core record is refilled before
 * each scan. GetResult copies what the last detection left; PointDetect needs PreparePointDetect
 * first, and runs a whole detection of its own that replaces m_Result.
 */
#include "toolbox/peaks/EnhSumPeakFinderImp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/AreaRows.h"
#include "toolbox/peaks/IndexRounding.h"
#include "toolbox/peaks/PeakAreaWidth.h"
#include "toolbox/peaks/SumPeakFinderImp.h"

namespace VEXA::QUOR {

namespace {

constexpr int OK = CQUORError::OK;

// Calls f on all the value columns of a result. A column left out here would keep its old rows
// when Detect filters, and its values would then belong to the wrong peaks.
template <class F> void ForEachColumn(CEnhSumPeakFinderResult& r, F f) {
    for (auto* c : {&r.DoubleIndex, &r.Mass, &r.Intensity, &r.Area, &r.Width, &r.StartIdx,
                    &r.EndIdx, &r.SNRatio, &r.Goodness, &r.Baseline})
        f(*c);
}

// Columns may be shorter than DoubleIndex, or empty when nothing filled them, so each access by
// peak row is checked against the column's own length.
bool Has(const std::vector<double>& column, size_t i) {
    return i < column.size();
}

using detail::SAreaList;
using detail::SAreaRow;

// Signal-to-noise factor, with 1 in place of a missing, zero or negative setting. The negated
// comparison also turns NaN into 1.
double ThresholdOf(const CBaseFinderParameter& p) {
    double t = 1.0;
    if (!p.Get_ThreshSN(t) || !(t > 0.0))
        t = 1.0;
    return t;
}

} // namespace

// Copies settings, run state and results, but not m_Data: the target keeps its own, so a fresh
// copy or clone needs PreparePointDetect before PointDetect, which otherwise ends with NO_DATA.
CEnhSumPeakFinderImp& CEnhSumPeakFinderImp::operator=(const CEnhSumPeakFinderImp& other) {
    if (this == &other)
        return *this;
    // The filter is copied together with the baseline parameter taken from the other object's
    // settings, not from this object's, which are still the old ones at this point.
    CBaseLineParameter* baseLine = nullptr;
    other.m_Parameters.Get_BaseLineParameter(baseLine);
    m_BaseLine.CopyFrom(other.m_BaseLine, baseLine);
    m_Run = other.m_Run;
    SetParameters(other.m_Parameters);
    m_Result = other.m_Result;
    return *this;
}

// The class id is tested before the downcast, since the cast itself checks nothing. With a wrong
// class the current settings stay in force.
void CEnhSumPeakFinderImp::SetParameter(CParameter& parameter, int& error) {
    if (parameter.GetClassID() != CParameter::ENHSUMPEAKFINDER_PARAMETER) {
        error = WRONG_PARAMETER;
        return;
    }
    SetParameters(static_cast<CEnhSumPeakFinderParameter&>(parameter));
    error = OK;
}

// Keeps a private copy of the intensities for later point requests, so the caller's vector need
// not outlive the call. A null y empties the copy; error is not written.
void CEnhSumPeakFinderImp::PreparePointDetect(std::vector<double>*, std::vector<double>* y, int&) {
    if (y != nullptr)
        m_Data = *y;
    else
        m_Data.clear();
}

// Any code other than OK ends the detection at that stage, except that a failed area step still
// lets the cut to the best peaks run. Finding no peak is not an error: the function returns with
// OK and an empty m_Result.
void CEnhSumPeakFinderImp::Detect(std::vector<double>*, std::vector<double>* y, int& error) {
    if (y == nullptr) {
        error = NULL_DATA;
        return;
    }
    if (y->empty()) {
        error = NO_DATA;
        return;
    }
    std::vector<double>& data = *y;
    const int n = static_cast<int>(data.size());
    CCalibrator* calibrator = nullptr;
    m_Parameters.Get_Calibrator(calibrator);

    SNoise noise;
    // Must come first: the baseline filter may rewrite data, and the scan and the area step both
    // have to see the rewritten values.
    error = CalcNoiseAndBaseline(data, calibrator, noise);
    if (error != OK)
        return;

    SLimits limits;
    limits.first = 0;
    limits.last = n - 1;
    // Start with limits that exclude nothing, so that a setting which is absent does not restrict
    // the scan.
    limits.startMass = limits.minIntensity = -DBL_MAX;
    limits.endMass = limits.maxIntensity = DBL_MAX;
    GetThresholdParameter(calibrator, limits);

    double limit = 0.0;
    // Without an explicit detection limit it is derived from the noise: a threshold of 3 and a
    // minimum noise of 4 give 12. EvaluateCoreParameter writes the limit only when one is set, so
    // this value survives until the scan.
    if (!m_Parameters.Get_DetectionLimit(limit) && noise.minimum > 0.0)
        m_Parameters.GetCoreParameter().SetDetLimit(ThresholdOf(m_Parameters) * noise.minimum);

    // Cleared once here and not in ScanSpectrum, because with a varying peak width several scans
    // fill the same result.
    m_Result.Clear();
    double maxIntensitySeen = -DBL_MAX;
    if (m_Parameters.Has_VaryingPeakWidth()) {
        error = VaryPeakWidth(data, noise, limits, maxIntensitySeen);
    } else {
        EvaluateCoreParameter(0, n - 1);
        error = ScanSpectrum(data, limits.first, limits.last, noise, limits, maxIntensitySeen, -1);
    }
    if (error != OK)
        return;
    if (m_Result.DoubleIndex.empty())
        return;

    CEnhSumPeakFinderResult& r = m_Result;
    double relative = 0.0;
    if (m_Parameters.Get_RelativeThresholdBasePeak(relative)) {
        // Rows the run refused count for the highest intensity too.
        const double floor = relative * 0.01 * maxIntensitySeen;
        // One mask is built before any column is touched, because Intensity is itself compacted
        // below. With 5 percent and a highest intensity of 2000 the floor is 100, and a peak of
        // exactly 100 stays. A row without an intensity is dropped.
        std::vector<char> keep(r.DoubleIndex.size(), 1);
        for (size_t i = 0; i < keep.size(); ++i)
            keep[i] = Has(r.Intensity, i) && r.Intensity[i] >= floor;
        // Compacts each column in place; out never passes i, so no value is overwritten before it
        // is read. The shared mask keeps the columns aligned row by row.
        ForEachColumn(r, [&keep](std::vector<double>& column) {
            size_t out = 0;
            for (size_t i = 0; i < column.size(); ++i)
                if (i >= keep.size() || keep[i])
                    column[out++] = column[i];
            column.resize(out);
        });
    }

    // Needs a peak width and a calibrator. If either is missing, error carries that code while the
    // peaks already found stay in m_Result.
    error = CalcAreaAndWidth(data);
    if (error == OK) {
        if (r.AreaValid && r.StartIdxValid && r.EndIdxValid && r.WidthValid) {
            for (size_t i = 0; Has(r.Area, i) && Has(r.StartIdx, i) && Has(r.EndIdx, i) &&
                               Has(r.Width, i) && Has(r.Goodness, i);
                 ++i) {
                // A value of -1.0 marks a quantity that was not determined, and a zero width would
                // divide by zero; such rows keep the goodness they had.
                if (r.Area[i] == -1.0 || r.StartIdx[i] == -1.0 || r.EndIdx[i] == -1.0 ||
                    r.Width[i] == -1.0 || r.Width[i] == 0.0)
                    continue;
                // Points spanned times area over width: indices 10 to 19, area 50 and width 5 give
                // 10 * 50 / 5 = 100.
                r.Goodness[i] = (r.EndIdx[i] - r.StartIdx[i] + 1.0) * r.Area[i] / r.Width[i];
            }
            r.GoodnessValid = true;
        }
        if (noise.baseLineKnown && r.MassValid) {
            // The baseline function is evaluated at the peak's mass, not at its index, which is
            // why the masses must be valid.
            for (size_t i = 0; Has(r.Mass, i) && Has(r.Baseline, i); ++i)
                r.Baseline[i] = noise.baseLine(r.Mass[i]);
            r.BaselineValid = true;
        }
    }
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion{};
    unsigned count = 0;
    // The cut comes last so that area, width, goodness and baseline are already in place and are
    // cut along with their rows.
    if (m_Parameters.Get_MaxNumberOfPeaksCriteria(criterion) &&
        m_Parameters.Get_MaxNumberOfPeaks(count))
        r.PartialSortResize(criterion, count);
}

// Gathers the noise description and runs the baseline filter if one is configured and accepts its
// parameter. The noise record is passed to the filter's run, so the level used below can come from
// there. The minimum is worked out even when the filter fails, but the returned code then stops
// Detect.
int CEnhSumPeakFinderImp::CalcNoiseAndBaseline(std::vector<double>& y,
                                               const CCalibrator* calibrator, SNoise& noise) {
    int code = OK;
    noise.functionKnown = m_Parameters.Get_Noise(noise.function);
    CBaseLineParameter* baseLine = nullptr;
    if (m_Parameters.Get_BaseLineParameter(baseLine) && baseLine != nullptr &&
        m_BaseLine.Adjust(*baseLine, code) && code == OK)
        code = m_BaseLine.Run(y, noise);
    const int n = static_cast<int>(y.size());
    // A noise function takes precedence over a level, but it needs the calibrator to be evaluated
    // along the spectrum. Otherwise half the level serves, so a level of 8 gives 4; a minimum of 0
    // means unknown and keeps Detect from deriving a detection limit.
    if (noise.functionKnown && calibrator != nullptr)
        noise.minimum = CSumPeakFinderImp::GetMinNoise(noise.function, *calibrator, 0, n - 1, 20);
    else if (noise.levelKnown)
        noise.minimum = 0.5 * noise.level;
    else
        noise.minimum = 0.0;
    return code;
}

// Narrows the open limits set by Detect. Mass bounds become indices only with a calibrator, held
// to at least 0 at the start and to the last data index at the end. Without one the index range
// stays whole, though the mass bounds are still passed on to the run.
void CEnhSumPeakFinderImp::GetThresholdParameter(const CCalibrator* calibrator,
                                                 SLimits& limits) const {
    double value = 0.0;
    if (m_Parameters.Get_MinimumIntensity(value))
        limits.minIntensity = std::max(value, limits.minIntensity);
    m_Parameters.Get_MaximumIntensity(limits.maxIntensity);
    if (m_Parameters.Get_StartMass(limits.startMass) && calibrator != nullptr)
        limits.first = std::max(calibrator->MassToIndex(limits.startMass), 0);
    if (m_Parameters.Get_EndMass(limits.endMass) && calibrator != nullptr)
        limits.last = std::min(calibrator->MassToIndex(limits.endMass), limits.last);
}

// Converts settings given in mass units into points, using the mean point density between a and b.
// If 1000 index steps cover 100 mass units, f is 10: a width of 0.5 becomes 5 points, the half
// width 2.5 and the default summation width 0.8 * 5 = 4. Without a calibrator, or with an empty
// span, f stays 0 and the settings are taken as points already.
void CEnhSumPeakFinderImp::EvaluateCoreParameter(int a, int b) {
    tagEnhSumPeakFinderCoreParameter& core = m_Parameters.GetCoreParameter();
    CCalibrator* calibrator = nullptr;
    double f = 0.0; // points per mass unit
    if (m_Parameters.Get_Calibrator(calibrator) && calibrator != nullptr && a >= 0 && b >= 0 &&
        a != b) {
        const double span = calibrator->DIndexToMass(b) - calibrator->DIndexToMass(a);
        if (span != 0.0)
            f = (b - a) / span;
    }
    double w = 0.0;
    const bool hasWidth = m_Parameters.Get_PeakWidth(w);
    if (hasWidth) {
        if (f != 0.0)
            w *= f;
        core.SetPeakHWdth(w * 0.5);
    }
    int sWidth = 2;
    // An explicit summation width is used as it is. A derived one is never below 2, which is also
    // the value when no peak width is set.
    if (!m_Parameters.Get_SummationWidth(sWidth))
        sWidth = hasWidth ? std::max(RoundIndex(0.8 * w), 2) : 2;
    core.SetSWidth(sWidth);
    double value = 0.0;
    if (m_Parameters.Get_PeakDistance(value))
        core.SetPeakDistance(RoundIndex(f != 0.0 ? value * f : value));
    if (m_Parameters.Get_ArtifactLevel(value))
        core.SetArtifactLevel(value);
    if (m_Parameters.Get_TotalAreaCorrectionTarget(value))
        core.SetTotalAreaCorrectionTarget(value);
    if (m_Parameters.Get_DetectionLimit(value))
        core.SetDetLimit(value);
}

// Runs the detection from first onward with the core record as it stands, so EvaluateCoreParameter
// has to be called before it. The validity flags are raised only after the run succeeds.
int CEnhSumPeakFinderImp::ScanSpectrum(const std::vector<double>& data, int first, int last,
                                       const SNoise& noise, const SLimits& limits,
                                       double& maxIntensitySeen, int lastPeakIndex) {
    CCalibrator* calibrator = nullptr;
    m_Parameters.Get_Calibrator(calibrator);
    const double threshSN = ThresholdOf(m_Parameters);
    tagEnhSumPeakFinderCoreParameter& core = m_Parameters.GetCoreParameter();
    core.SetSizeIn(last - first);
    m_Run.SetStaticParameter(core);
    const int n = static_cast<int>(data.size());
    // A start mass beyond the data can put first past the end; the run then gets a count of 0 and
    // the start of the data rather than a pointer outside the vector.
    const bool inside = first >= 0 && first < n;
    const int code = m_Run.SlideThrough(
        inside ? data.data() + first : data.data(), inside ? n - first : 0, first, m_Result,
        calibrator, noise.levelKnown, noise.functionKnown, noise.level, noise.function,
        limits.minIntensity, limits.maxIntensity, limits.startMass, limits.endMass, noise.minimum,
        threshSN, maxIntensitySeen, lastPeakIndex);
    if (code != OK)
        return code;
    CEnhSumPeakFinderResult& r = m_Result;
    r.DoubleIndexValid = r.IntensityValid = true;
    if (calibrator != nullptr)
        r.MassValid = true;
    // A ratio needs a usable noise value: a function that can be evaluated through the calibrator,
    // or a level other than zero.
    if ((noise.functionKnown && calibrator != nullptr) || (noise.levelKnown && noise.level != 0.0))
        r.SNRatioValid = true;
    return OK;
}

// Splits the index range into s sections and scans each with its own peak width, spaced evenly
// from w1 to w2. With w1 = 1, w2 = 3 and s = 3 the widths are 1, 2 and 3. A step count of zero or
// less scans nothing and returns OK.
int CEnhSumPeakFinderImp::VaryPeakWidth(const std::vector<double>& data, const SNoise& noise,
                                        const SLimits& limits, double& maxIntensitySeen) {
    double w1 = 0.0, w2 = 0.0;
    int s = 0;
    if (!m_Parameters.Get_VaryingPeakWidth(w1, w2, s) || s <= 0)
        return OK;
    CCalibrator* calibrator = nullptr;
    m_Parameters.Get_Calibrator(calibrator);
    const int n = static_cast<int>(data.size());
    const double stepWidth = s > 1 ? (w2 - w1) / (s - 1) : 0.0;
    // Section bounds are computed in 64 bits so that the products and the added overlap cannot
    // overflow int before they are clamped to the limits.
    const int64_t first = limits.first, last = limits.last;
    const int64_t length = (last - first + 1) / s;
    double span = 0.0;
    if (calibrator != nullptr)
        span = calibrator->DIndexToMass(n - 1) - calibrator->DIndexToMass(0);
    int lastPeak = -1;
    for (int k = 0; k < s; ++k) {
        const double width = w1 + k * stepWidth;
        // Written into the object's own settings because EvaluateCoreParameter reads the width
        // from there; the core record must be refilled for each section before its scan.
        m_Parameters.Set_PeakWidth(width);
        EvaluateCoreParameter(0, n - 1);
        const double points = span != 0.0 ? width * (n - 1) / span : width;
        const int64_t g =
            10 * static_cast<int64_t>(RoundIndex(points)); // ten peak widths of overlap
        // Each section is widened by g on both sides, within the limits. For the range 0 to 2999,
        // three sections and a width of 2 points, g is 20 and the middle section runs from 980 to
        // 2020. The last section ends at the limit, so it also takes the remainder of the integer
        // division.
        const int64_t start = std::max(first, first + k * length - g);
        const int64_t stop = k == s - 1 ? last : std::min(last, first + k * length + length + g);
        const int code = ScanSpectrum(data, static_cast<int>(start), static_cast<int>(stop), noise,
                                      limits, maxIntensitySeen, lastPeak);
        if (code != OK)
            return code;
        // Neighbouring sections overlap, so the next scan is told the index of the last peak in
        // the result; it stays -1 until there is one.
        if (!m_Result.DoubleIndex.empty())
            lastPeak = RoundIndex(m_Result.DoubleIndex.back());
    }
    return OK;
}

// Hands the peaks to the area service as a list of rows and copies the answers back by position.
int CEnhSumPeakFinderImp::CalcAreaAndWidth(const std::vector<double>& data) {
    double peakWidth = 0.0;
    if (!m_Parameters.Get_PeakWidth(peakWidth))
        return NO_PEAK_WIDTH;
    CCalibrator* calibrator = nullptr;
    if (!m_Parameters.Get_Calibrator(calibrator) || calibrator == nullptr)
        return NO_CALIBRATOR;
    CEnhSumPeakFinderResult& r = m_Result;
    const int rows = static_cast<int>(r.DoubleIndex.size());
    if (rows == 0)
        return OK;
    // Sorting must precede building the list: row i of the list has to stand for row i of the
    // columns when the values are copied back.
    if (!r.Sort(CBaseFinderParameter::MASS_ASC))
        return CAreaWidth::SORT_FAILED;
    SAreaList list(true);
    list.rows.resize(static_cast<size_t>(rows));
    for (size_t i = 0; i < list.rows.size(); ++i) {
        SAreaRow& row = list.rows[i];
        row.PeakIndex = RoundIndex(r.DoubleIndex[i]), row.bPeakIndex = true;
        row.DoubleIndex = r.DoubleIndex[i], row.bDoubleIndex = true;
        if (r.MassValid && Has(r.Mass, i))
            row.Mass = r.Mass[i], row.bMass = true;
        if (r.IntensityValid && Has(r.Intensity, i))
            row.Intensity = r.Intensity[i], row.bIntensity = true;
    }
    CAreaWidth areaWidth;
    int code = OK;
    areaWidth.FindAreaAndWidth(*calibrator, data, &list, code, peakWidth, true, true,
                               CArea::LEVELBASELINE_NONE, CArea::AREA_STRATEGY_V1);
    if (code != OK)
        return code;
    r.AreaValid = r.WidthValid = r.StartIdxValid = r.EndIdxValid = true;
    // Only values the service flagged as set are taken over; elsewhere the column keeps its
    // earlier entry.
    for (size_t i = 0; i < list.rows.size(); ++i) {
        const SAreaRow& row = list.rows[i];
        if (row.bArea && Has(r.Area, i))
            r.Area[i] = row.Area;
        if (row.bWidth && Has(r.Width, i))
            r.Width[i] = row.Width;
        if (row.bStartIdx && Has(r.StartIdx, i))
            r.StartIdx[i] = row.StartIdx;
        if (row.bEndIdx && Has(r.EndIdx, i))
            r.EndIdx[i] = row.EndIdx;
    }
    return code;
}

bool CEnhSumPeakFinderImp::PointDetect(double mass, CResult& result, int& error) {
    CCalibrator* calibrator = nullptr;
    if (!m_Parameters.Get_Calibrator(calibrator) || calibrator == nullptr) {
        error = NO_CALIBRATOR;
        return false;
    }
    // A baseline filter works in place: on a scratch copy, so that every request sees the
    // data as they were prepared.
    m_Scratch = m_Data;
    Detect(nullptr, &m_Scratch, error);
    if (error != OK)
        return false;
    if (m_Result.DoubleIndex.empty()) {
        error = OK;
        return false;
    }
    const double dLo = calibrator->MassToDIndex(mass - 0.15),
                 dHi = calibrator->MassToDIndex(mass + 0.15);
    const double dMass = calibrator->MassToDIndex(mass);
    // The window's ends are ordered explicitly, so the test below also works if the index falls as
    // the mass rises.
    const double a = std::min(dLo, dHi), b = std::max(dLo, dHi);
    int best = -1;
    double bestDistance = 0.0;
    for (size_t i = 0; i < m_Result.DoubleIndex.size(); ++i) {
        const double d = m_Result.DoubleIndex[i];
        if (!(d >= a && d <= b))
            continue;
        const double distance = std::fabs(d - dMass);
        // The strict comparison lets the earlier row win when two peaks are equally far away.
        if (best < 0 || distance < bestDistance)
            best = static_cast<int>(i), bestDistance = distance;
    }
    if (best < 0) {
        error = OK;
        return false;
    }
    error = PushToResult(m_Result, best, best, result);
    return error == OK;
}

// With no peaks the target is left as it came and error is OK; otherwise all rows are pushed.
void CEnhSumPeakFinderImp::GetResult(CResult& result, int& error) {
    if (m_Result.DoubleIndex.empty()) {
        error = OK;
        return;
    }
    error = PushToResult(m_Result, 0, static_cast<int>(m_Result.DoubleIndex.size()) - 1, result);
}

// The target's class id selects the row form or the column form, and makes the downcast valid.
// Both forms empty the target before filling it, so source and target must be different objects.
int CEnhSumPeakFinderImp::PushToResult(const CEnhSumPeakFinderResult& source, int first, int last,
                                       CResult& target) const {
    switch (target.GetClassID()) {
    case CResult::PEAKFINDER_RESULT:
        PushToPeakFinderResult(source, first, last, static_cast<CPeakFinderResult&>(target));
        return OK;
    case CResult::ENHSUMPEAKFINDER_RESULT:
        PushToEnhSumPeakFinderResult(source, first, last,
                                     static_cast<CEnhSumPeakFinderResult&>(target));
        return OK;
    default:
        return WRONG_RESULT;
    }
}

void CEnhSumPeakFinderImp::PushToPeakFinderResult(const CEnhSumPeakFinderResult& s, int first,
                                                  int last, CPeakFinderResult& target) {
    target.ClearResult();
    target.SetSorted(s.IsSorted());
    target.SetSortCriteria(s.GetSortCriteria());
    first = std::max(first, 0);
    // Bounds are inclusive; a last index beyond the peaks simply ends the loop at the final row.
    for (int i = first; i <= last && static_cast<size_t>(i) < s.DoubleIndex.size(); ++i) {
        const size_t k = static_cast<size_t>(i);
        tagPeakFinderResult row;
        if (s.DoubleIndexValid) {
            row.Set_PeakIndex(RoundIndex(s.DoubleIndex[k]));
            row.Set_DoubleIndex(s.DoubleIndex[k]);
        }
        if (s.MassValid && Has(s.Mass, k))
            row.Set_Mass(s.Mass[k]);
        if (s.IntensityValid && Has(s.Intensity, k))
            row.Set_Intensity(s.Intensity[k]);
        // Passes on a value only if its column is valid, long enough and not -1.0, so an
        // undetermined quantity stays unset in the row. Mass, intensity and baseline bypass this
        // test, and a baseline of -1.0 is passed on as a real value.
        auto value = [k](bool valid, const std::vector<double>& c, double& v) {
            if (!valid || !Has(c, k) || c[k] == -1.0)
                return false;
            v = c[k];
            return true;
        };
        double v = 0.0;
        if (value(s.AreaValid, s.Area, v))
            row.Set_Area(v);
        if (value(s.WidthValid, s.Width, v))
            row.Set_Width(v);
        if (value(s.StartIdxValid, s.StartIdx, v))
            row.Set_StartIdx(v);
        if (value(s.EndIdxValid, s.EndIdx, v))
            row.Set_EndIdx(v);
        if (value(s.SNRatioValid, s.SNRatio, v))
            row.Set_SNRatio(v);
        if (value(s.GoodnessValid, s.Goodness, v))
            row.Set_Goodness(v);
        if (s.BaselineValid && Has(s.Baseline, k))
            row.Set_Baseline(s.Baseline[k]);
        target.push_back_PeakItem(row);
    }
}

void CEnhSumPeakFinderImp::PushToEnhSumPeakFinderResult(const CEnhSumPeakFinderResult& s, int first,
                                                        int last, CEnhSumPeakFinderResult& t) {
    t.Clear();
    first = std::max(first, 0);
    // The row count after clamping both ends, never negative: with 5 peaks, first 1 and last 9 it
    // is 4 - 1 + 1 = 4.
    const int rows =
        std::max(0, std::min(last, static_cast<int>(s.DoubleIndex.size()) - 1) - first + 1);
    t.Reserve(rows);
    t.SetSorted(s.IsSorted());
    t.SetSortCriteria(s.GetSortCriteria());
    // Copies one column's part of the range and raises its flag. An invalid column is skipped, so
    // it stays empty in the target, and a short one yields fewer entries than there are rows.
    auto column = [first, rows](bool valid, const std::vector<double>& from, bool& flag,
                                std::vector<double>& to) {
        if (!valid)
            return;
        for (int i = first; i < first + rows && static_cast<size_t>(i) < from.size(); ++i)
            to.push_back(from[static_cast<size_t>(i)]);
        flag = true;
    };
    column(s.DoubleIndexValid, s.DoubleIndex, t.DoubleIndexValid, t.DoubleIndex);
    column(s.MassValid, s.Mass, t.MassValid, t.Mass);
    column(s.IntensityValid, s.Intensity, t.IntensityValid, t.Intensity);
    column(s.AreaValid, s.Area, t.AreaValid, t.Area);
    column(s.WidthValid, s.Width, t.WidthValid, t.Width);
    column(s.StartIdxValid, s.StartIdx, t.StartIdxValid, t.StartIdx);
    column(s.EndIdxValid, s.EndIdx, t.EndIdxValid, t.EndIdx);
    column(s.SNRatioValid, s.SNRatio, t.SNRatioValid, t.SNRatio);
    column(s.GoodnessValid, s.Goodness, t.GoodnessValid, t.Goodness);
    column(s.BaselineValid, s.Baseline, t.BaselineValid, t.Baseline);
}

double CEnhSumPeakFinderImp::MassToDIndex(double mass) const {
    CCalibrator* calibrator = nullptr;
    if (!m_Parameters.Get_Calibrator(calibrator) || calibrator == nullptr)
        return 0.0;
    return calibrator->MassToDIndex(mass);
}

} // namespace VEXA::QUOR

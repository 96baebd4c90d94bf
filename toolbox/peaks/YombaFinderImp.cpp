/*
 * Turns a spectrum into a list of centroided peaks and hands that list out in the caller's result
 * class. Detect first lets CalcNoiseAndBaseline filter the data and build the noise segments, then
 * alternates MaximumI_P and MinimumI_P, each walk starting at the extremum the other one returned.
 * Centroid fills one SPeak per maximum, SetResults writes it as a row of m_Result, and GetResult
 * converts those rows afterwards. The walks and SetResults share one noise reading position that
 * only moves forward, so it must be reset before a new pass over the data begins.
 */
#include "toolbox/peaks/YombaFinderImp.h"

#include "toolbox/peaks/SumPeakFinderImp.h"

#include <algorithm>
#include <limits>
#include <new>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/IndexRounding.h"

namespace VEXA::QUOR {

namespace {
constexpr int OK = CQUORError::OK;

} // namespace

CYombaFinderImp& CYombaFinderImp::operator=(const CYombaFinderImp& other) {
    if (this == &other)
        return *this;
    // A filter of its own, never the source's.
    CBaseLineParameter* baseLine = nullptr;
    // The pointer still belongs to the source's settings and serves only the CopyFrom call; it
    // stays null when the source has no baseline set.
    other.m_Parameter.Get_BaseLineParameter(baseLine);
    m_BaseLine.CopyFrom(other.m_BaseLine, baseLine);
    m_Parameter = other.m_Parameter;
    m_PreparedData = other.m_PreparedData;
    m_NoiseValues = other.m_NoiseValues;
    m_NoiseIndices = other.m_NoiseIndices;
    m_Result = other.m_Result;
    // The reading position is not copied, so the copied segments are read from the first one
    // again.
    ResetNoiseValueIndices();
    return *this;
}

void CYombaFinderImp::SetParameter(CParameter& parameter, int& error) {
    error = OK;
    // The class is checked before the downcast below; a set of another class leaves the present
    // settings and filter untouched.
    if (parameter.GetClassID() != CParameter::YOMBAPEAKFINDER_PARAMETER) {
        error = WRONG_PARAMETER;
        return;
    }
    SetParameters(static_cast<CYombaPeakFinderParameter&>(parameter), error);
}

void CYombaFinderImp::SetParameters(const CYombaPeakFinderParameter& parameters, int& error) {
    // Both sides are cast to the base, yet nothing is sliced off: the assignment operator is
    // virtual and ends in CYombaPeakFinderParameter, which also copies the baseline, the noise
    // function and the point limit.
    static_cast<CBaseFinderParameter&>(m_Parameter) =
        static_cast<const CBaseFinderParameter&>(parameters);
    CBaseLineParameter* baseLine = nullptr;
    // Settings without a baseline the finder can filter with leave no filter behind: a
    // filter kept from earlier settings would change the data of this detection.
    if (!m_Parameter.Get_BaseLineParameter(baseLine) || baseLine == nullptr ||
        !m_BaseLine.Adjust(*baseLine, error))
        m_BaseLine.Reset();
}

void CYombaFinderImp::PreparePointDetect(std::vector<double>*, std::vector<double>* y, int&) {
    if (y != nullptr)
        m_PreparedData = *y;
    else
        m_PreparedData.clear();
}

bool CYombaFinderImp::PointDetect(double, CResult&, int&) {
    return false;
}

void CYombaFinderImp::GetResult(CResult& result, int& error) {
    // An empty list gives last = -1, which lies before first and so describes an empty range.
    error = PushToResult(m_Result, 0, static_cast<int>(m_Result.DoubleIndex.size()) - 1, result);
}

// Runs the baseline filter on y and rebuilds the noise segments from what is known afterwards. The
// segments are built whatever code the filter returns; Detect stops on any code but OK.
int CYombaFinderImp::CalcNoiseAndBaseline(std::vector<double>& y, const CCalibrator* calibrator) {
    SFinderNoise noise;
    // The settings' noise function goes into the record before the filter runs, and the branch
    // below looks at the record only after it.
    noise.functionKnown = m_Parameter.Get_Noise(noise.function);
    const int code = m_BaseLine.Run(y, noise);
    m_NoiseIndices.clear();
    m_NoiseValues.clear();
    const int n = static_cast<int>(y.size());
    if (noise.functionKnown) {
        // About a hundred segments, but none planned shorter than 10 points: 5000 points give
        // steps of 50 and 100 segments, 300 points give steps of 10 and 30 segments.
        const int step = std::max(n / 100, 10);
        std::vector<double> positions;
        for (int c = 0; c < n; c += step) {
            // The function is sampled half a step into the segment, at 25 for the segment from 0
            // with step 50; the cap at n matters only for a short last segment.
            const int sample = std::min(c + step / 2, n);
            m_NoiseIndices.push_back(static_cast<unsigned>(c));
            positions.push_back(calibrator != nullptr ? calibrator->IndexToMass(sample) : sample);
        }
        noise.function(positions, m_NoiseValues);
        // Indices and values must stay paired: levels the function did not deliver become 1,
        // surplus ones are dropped.
        m_NoiseValues.resize(m_NoiseIndices.size(), 1.0);
        for (size_t i = 0; i < m_NoiseValues.size(); ++i)
            CQUORError::Log(0, "CYombaFinderImp::Detect noise[%d-] = %f",
                            static_cast<int>(m_NoiseIndices[i]), m_NoiseValues[i]);
    } else {
        // One segment covers the whole spectrum. The cursor starts at 1, which is already the end
        // of the list, so this level never changes.
        m_NoiseIndices.push_back(0);
        m_NoiseValues.push_back(noise.levelKnown ? noise.level : 1.0);
    }
    ResetNoiseValueIndices();
    return code;
}

// Puts the reading position back to the first segment. The cursor names the next segment to load,
// hence 1 once segment 0 is current; with no segments the level is 1.
void CYombaFinderImp::ResetNoiseValueIndices() {
    m_NoiseCursor = 1;
    if (m_NoiseIndices.empty() || m_NoiseValues.empty()) {
        m_NextNoiseIndex = 0;
        m_CurrentNoise = 1.0;
        return;
    }
    m_NextNoiseIndex = static_cast<int>(m_NoiseIndices[0]);
    m_CurrentNoise = m_NoiseValues[0];
}

// Loads segments until the stored start reaches index or none are left. There is no way back: an
// index behind the reading position gets the level already reached, so callers should ask in
// ascending order.
double CYombaFinderImp::NoiseValue(int index) {
    const int segments = static_cast<int>(std::min(m_NoiseIndices.size(), m_NoiseValues.size()));
    while (m_NextNoiseIndex < index && m_NoiseCursor < segments) {
        m_NextNoiseIndex = static_cast<int>(m_NoiseIndices[static_cast<size_t>(m_NoiseCursor)]);
        m_CurrentNoise = m_NoiseValues[static_cast<size_t>(m_NoiseCursor)];
        ++m_NoiseCursor;
    }
    return m_CurrentNoise;
}

int CYombaFinderImp::NoiseValidUpTo() const {
    const size_t segments = std::min(m_NoiseIndices.size(), m_NoiseValues.size());
    // After the last segment no index can change the level any more, so the walks never need to
    // ask again.
    return static_cast<size_t>(m_NoiseCursor) >= segments ? std::numeric_limits<int>::max()
                                                          : m_NextNoiseIndex;
}

// The walks ask for the noise only where a value falls behind the running extremum, as
// NoiseValue's forward-only reading position requires; the level it answers stays the same
// for every index up to the next segment start, so it is asked again only past that.
int CYombaFinderImp::MaximumI_P(const std::vector<double>& y, int start) {
    const int n = static_cast<int>(y.size());
    start = std::max(start, 0);
    if (start >= n)
        return -1;
    const double* v = y.data();
    int maxPos = start;
    double maxValue = v[start];
    int validUpTo = NoiseValidUpTo();
    double limit = m_Threshold * m_CurrentNoise;
    for (int k = start + 1; k < n; ++k) {
        // Equal values move the position on, so a plateau is represented by its last point: 4, 9,
        // 9, 2 keeps index 2.
        if (v[k] >= maxValue) {
            maxValue = v[k], maxPos = k;
            continue;
        }
        if (k - 1 > validUpTo) {
            limit = m_Threshold * NoiseValue(k - 1);
            validUpTo = NoiseValidUpTo();
        }
        // A maximum at index 0 or 1 is never confirmed; the walk goes on until an equal or higher
        // value replaces it.
        if (maxValue - v[k] > limit && maxPos > 1)
            return maxPos;
    }
    return -1;
}

// Mirror image of MaximumI_P: with a limit of 6, the values 20, 13, 10, 14, 17 confirm the 10 only
// at 17, a rise of 7.
int CYombaFinderImp::MinimumI_P(const std::vector<double>& y, int start) {
    const int n = static_cast<int>(y.size());
    start = std::max(start, 0);
    if (start >= n)
        return -1;
    const double* v = y.data();
    int minPos = start;
    double minValue = v[start];
    int validUpTo = NoiseValidUpTo();
    double limit = m_Threshold * m_CurrentNoise;
    for (int k = start + 1; k < n; ++k) {
        // Only a strictly lower value moves the position, so a flat bottom is represented by its
        // first point.
        if (v[k] < minValue) {
            minValue = v[k], minPos = k;
            continue;
        }
        if (k - 1 > validUpTo) {
            limit = m_Threshold * NoiseValue(k - 1);
            validUpTo = NoiseValidUpTo();
        }
        if (v[k] - minValue > limit)
            return minPos;
    }
    return -1;
}

// Plain search for the lowest value from start to last inclusive, without any noise limit. Both
// ends are clamped to the data, an empty range gives -1, and the first of several equal lowest
// points wins.
int CYombaFinderImp::GlobalMinimumI_P(const std::vector<double>& y, int start, int last) {
    start = std::max(start, 0);
    last = std::min(last, static_cast<int>(y.size()) - 1);
    if (start > last)
        return -1;
    const double* v = y.data();
    int best = start;
    double lowest = v[start];
    for (int k = start + 1; k <= last; ++k)
        if (v[k] < lowest)
            lowest = v[k], best = k;
    return best;
}

int CYombaFinderImp::Centroid(const std::vector<double>& y, int q, double percent, double baseline,
                              SPeak& peak) {
    int pos = q;
    // Clearing the peak first keeps limits of the previous peak from surviving in outputs the
    // centroid call leaves unwritten.
    peak = SPeak();
    const int code = m_Service.StdCentroid(
        y, q - CENTROID_HALF_WINDOW, q + CENTROID_HALF_WINDOW, pos, percent, peak.foundPos,
        peak.foundIntensity, peak.leftIndex, peak.rightIndex, peak.leftIndexWidth,
        peak.rightIndexWidth, baseline, true, false, 0.0, nullptr, false, false);
    CQUORError::Log(
        0,
        "Results for StdCentroid: foundPos %f, foundIntensity %f, leftIndex %f, rightIndex %f "
        "leftIndexWidth %f rightIndexWidth %f errCode %d",
        peak.foundPos, peak.foundIntensity, peak.leftIndex, peak.rightIndex, peak.leftIndexWidth,
        peak.rightIndexWidth, code);
    return code;
}

void CYombaFinderImp::Detect(std::vector<double>*, std::vector<double>* y, int& error) {
    error = OK;
    // Cleared before any check, so a run that fails early does not leave the rows of an earlier
    // detection behind.
    m_Result.Clear();
    if (y == nullptr) {
        error = NO_DATA;
        return;
    }
    CCalibrator* calibrator = nullptr;
    m_Parameter.Get_Calibrator(calibrator);
    // The noise decides every extremum: without it there is nothing sound to detect with.
    error = CalcNoiseAndBaseline(*y, calibrator);
    if (error != OK)
        return;
    const std::vector<double>& data = *y;
    const int n = static_cast<int>(data.size());
    // The getter leaves its argument alone when the setting is unset, so this value is the
    // default.
    m_Threshold = 3.0;
    m_Parameter.Get_ThreshSN(m_Threshold);

    // Taken after the filter has run, so the centroid's base level refers to the filtered data. No
    // confirmed maximum is not an error: the list stays empty and the code OK.
    const int lowest = GlobalMinimumI_P(data, 0, n - 1);
    const int first = MaximumI_P(data, 0);
    if (lowest < 0 || first < 0)
        return;
    const double baseline = data[static_cast<size_t>(lowest)];
    double percent = 80.0;
    if (!m_Parameter.Get_CentroidPercent(percent)) {
        percent = 80.0;
        CQUORError::Log(0, "CentroidPercent not set, using default 80%%");
    }

    SPeak peak;
    int centroidStatus = Centroid(data, first, percent, baseline, peak);
    // k counts the peaks found, including the one held in peak that may not be stored yet; its row
    // is k - 1.
    int k = 1;
    // The first peak has no confirmed minimum on its left, so the lowest point before it bounds
    // its left limits: a centroid limit of 20 with the lowest point at 35 becomes 35.
    const int before = GlobalMinimumI_P(data, 0, first - 1);
    if (before >= 0) {
        peak.leftIndex = std::max(peak.leftIndex, static_cast<double>(before));
        peak.leftIndexWidth = std::max(peak.leftIndexWidth, static_cast<double>(before));
    }
    int minimum = MinimumI_P(data, first);
    while (minimum >= 0) {
        // The centroid window can reach into the next peak, so the right limits are cut at the
        // valley before the row is stored.
        peak.rightIndex = std::min(peak.rightIndex, static_cast<double>(minimum));
        peak.rightIndexWidth = std::min(peak.rightIndexWidth, static_cast<double>(minimum));
        const int stored = SetResults(calibrator, k - 1, peak);
        if (stored != OK) {
            error = stored;
            return;
        }
        // Without a further maximum the loop ends with k unchanged, so the call after the loop
        // writes row k - 1 again instead of adding one.
        const int next = MaximumI_P(data, minimum);
        if (next < 0)
            break;
        centroidStatus = Centroid(data, next, percent, baseline, peak);
        ++k;
        minimum = MinimumI_P(data, next);
    }
    // Stores the last peak when no minimum followed it.
    const int stored = SetResults(calibrator, k - 1, peak);
    if (stored != OK) {
        error = stored;
        return;
    }
    // A centroid failure is reported, but the rows found are real peaks either way: the
    // list never keeps the unused rows of its growth.
    error = centroidStatus;
    SetResultFlags(calibrator);
    m_Result.Resize(k);
    CQUORError::Log(0, "nPeaksFound %d", k);
}

int CYombaFinderImp::SetResults(const CCalibrator* calibrator, int row, const SPeak& peak) {
    CSumPeakFinderResult& r = m_Result;
    if (row < 0)
        return OK;
    if (static_cast<size_t>(row) >= r.DoubleIndex.size()) {
        // Grows in blocks, so that most rows need no reallocation: row 0 makes 1000 rows, row 1000
        // makes 2000.
        const int rows = row + 1000;
        try {
            r.Resize(rows);
        } catch (const std::bad_alloc&) {
        }
        // A failed allocation is swallowed above and shows here as a size that did not change.
        if (r.Get_Size() != static_cast<unsigned>(rows)) {
            CQUORError::Log(0, "can't allocate memory for results");
            return NO_MEMORY;
        }
    }
    const size_t i = static_cast<size_t>(row);
    r.PeakIndex[i] = RoundIndex(peak.foundPos);
    r.DoubleIndex[i] = peak.foundPos;
    r.Intensity[i] = peak.foundIntensity;
    r.StartIdx[i] = peak.leftIndex;
    r.EndIdx[i] = peak.rightIndex;
    // The width uses its own pair of limits, not the start and end stored above.
    const double indexWidth = peak.rightIndexWidth - peak.leftIndexWidth;
    if (calibrator != nullptr) {
        r.Mass[i] = calibrator->DIndexToMass(peak.foundPos);
        // -1 marks a width that could not be converted to mass.
        double width = -1.0;
        if (calibrator->IndexWidthToMass(r.Mass[i], indexWidth, width) != OK)
            width = -1.0;
        r.Width[i] = width;
    } else {
        r.Width[i] = indexWidth;
    }
    const double noise = NoiseValue(r.PeakIndex[i]);
    // A level of 0 or below is replaced by 1: intensity 120 gives a ratio of 30 at noise 4, and
    // 120 at noise 0.
    r.SNRatio[i] = peak.foundIntensity / (noise > 0.0 ? noise : 1.0);
    r.Area[i] = r.Goodness[i] = -1.0;
    r.Baseline[i] = 0.0;
    return OK;
}

void CYombaFinderImp::SetResultFlags(const CCalibrator* calibrator) {
    CSumPeakFinderResult& r = m_Result;
    r.PeakIndexValid = r.DoubleIndexValid = r.IntensityValid = r.WidthValid = true;
    r.StartIdxValid = r.EndIdxValid = r.SNRatioValid = true;
    // The mass column is written only with a calibrator, so its flag follows the same condition.
    r.MassValid = calibrator != nullptr;
    r.AreaValid = r.GoodnessValid = r.BaselineValid = false;
}

int CYombaFinderImp::PushToResult(const CSumPeakFinderResult& source, int first, int last,
                                  CResult& target) const {
    // The class ID decides the downcast; any other class returns an error code with the target
    // untouched.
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

// The centroid-type finder keeps its rows in the sum finder's result kind: the same
// conversions serve both.
void CYombaFinderImp::PushToPeakFinderResult(const CSumPeakFinderResult& s, int first, int last,
                                             CPeakFinderResult& target) {
    CSumPeakFinderImp::PushToPeakFinderResult(s, first, last, target);
}

void CYombaFinderImp::PushToSumPeakFinderResult(const CSumPeakFinderResult& s, int first, int last,
                                                CSumPeakFinderResult& t) {
    CSumPeakFinderImp::PushToSumPeakFinderResult(s, first, last, t);
}

} // namespace VEXA::QUOR

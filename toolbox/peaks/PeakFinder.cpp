/*
 * Finds the peaks of a spectrum from smoothed first and second derivatives and fills a list with
 * mass, intensity, width, limits and area. A data set either owns its vectors or reads the
 * caller's in place, and the engine builds on it. Control runs through MakeMSPeakList: PrepareData
 * settles the smoothing width, the derivatives and the background, then DetectMSPeak tests the
 * falling zero crossings of the first derivative against them. The order matters, because
 * detection reads m_Width, m_dBackground and both derivatives. Centroid modes then refine the
 * masses, peak by peak or for groups of neighbours once the list is complete.
 */
#include "toolbox/peaks/PeakFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <emmintrin.h>

#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/NearestIndex.h"
#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/IndexRounding.h"

namespace VEXA::QUOR {

namespace {

// Serves as the start value of a minimum search, negated as that of a maximum, and as the upper
// intensity limit when none is given.
constexpr double LARGEST = std::numeric_limits<double>::max();
// Marks a peak whose area could not be integrated, so that it stays in the list and can be told
// from one with a real area.
constexpr double INFINITE_AREA = std::numeric_limits<double>::infinity();
// A value this close below the first x still counts as on it.
constexpr double NEAR_FIRST = 1.1920928955078125e-07;
// Peaks closer than this (x units) may join one centroid group.
constexpr double GROUP_GAP = 1.5;
// Bounds the search for the smoothing width, which need not settle: two widths can keep leading to
// each other.
constexpr int WIDTH_PASSES = 10;

size_t U(int i) {
    return static_cast<size_t>(i);
}

// Three-way order in the form a qsort-like sort expects. Returning the difference as an int would
// truncate 0.3 to 0 and call different masses equal; here 0 means neither is less, which also
// holds when one is NaN.
int Compare(double a, double b) {
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0;
}

// The extremes of values[0..count) as one pass in order with std::min and std::max gives
// them from the largest finite value and its negative, four values at a time: a lane keeps
// what std::min and std::max keep (a NaN never replaces its extreme), and values that
// compare equal are the same double but for the zeros, so an extreme of zero is the first
// zero of the values, as in order.
std::pair<double, double> Extremes(const double* values, size_t count) {
    __m128d lo0 = _mm_set1_pd(LARGEST), lo1 = lo0;
    __m128d hi0 = _mm_set1_pd(-LARGEST), hi1 = hi0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128d a = _mm_loadu_pd(values + i), b = _mm_loadu_pd(values + i + 2);
        // The running extreme must be the second operand: the instruction returns that one when
        // either operand is NaN. Swapped, a NaN from the data would enter the lane.
        lo0 = _mm_min_pd(a, lo0); // a < lo ? a : lo
        lo1 = _mm_min_pd(b, lo1);
        hi0 = _mm_max_pd(a, hi0); // a > hi ? a : hi
        hi1 = _mm_max_pd(b, hi1);
    }
    alignas(16) double lo[4], hi[4];
    _mm_store_pd(lo, lo0);
    _mm_store_pd(lo + 2, lo1);
    _mm_store_pd(hi, hi0);
    _mm_store_pd(hi + 2, hi1);
    double least = LARGEST, most = -LARGEST;
    for (int lane = 0; lane < 4; ++lane) {
        least = std::min(least, lo[lane]);
        most = std::max(most, hi[lane]);
    }
    // Takes the up to three values left over by the blocks of four.
    for (; i < count; ++i) {
        least = std::min(least, values[i]);
        most = std::max(most, values[i]);
    }
    // The start values are not zero, so an extreme of zero came from the data and the search
    // cannot run to the end. The lanes may have kept +0.0 or -0.0 out of order, hence the lookup
    // of the first one.
    if (least == 0.0 || most == 0.0) {
        const double zero = *std::find(values, values + count, 0.0);
        if (least == 0.0)
            least = zero;
        if (most == 0.0)
            most = zero;
    }
    // Without values the pair is the start pair, with the minimum above the maximum.
    return {least, most};
}

} // namespace

// ---- peak list ----

CMSPeakList::CompareFunction CMSPeakList::SetSortType(int type) {
    // Remembers the criterion and hands back the matching comparison. An unknown type is stored as
    // 0 and gives a null pointer, so the caller has to test the result before sorting with it.
    switch (type) {
    case 1:
        m_SortType = 1;
        return &CompareMasses;
    case 2:
        m_SortType = 2;
        return &CompareIntensities;
    case 3:
        m_SortType = 3;
        return &CompareWidth;
    default:
        m_SortType = 0;
        return nullptr;
    }
}

// Drops entries whose mass equals that of the entry before, keeping the first. Only neighbours are
// compared, so equal masses must already be adjacent, as after a sort by mass. The index stays put
// after a removal because the next entry moves into the gap: 5, 5, 5, 7 loses two entries at index
// 1 and ends as 5, 7.
bool CMSPeakList::CheckData() {
    for (int i = 1; i < m_PeakList.GetSize();) {
        if (m_PeakList[i].m_dMass == m_PeakList[i - 1].m_dMass)
            m_PeakList.RemoveAt(i);
        else
            ++i;
    }
    return true;
}

// The three comparisons give ascending order and take untyped pointers, which must point to
// CMSPeakEntry objects.
int CMSPeakList::CompareMasses(const void* a, const void* b) {
    return Compare(static_cast<const CMSPeakEntry*>(a)->m_dMass,
                   static_cast<const CMSPeakEntry*>(b)->m_dMass);
}

int CMSPeakList::CompareIntensities(const void* a, const void* b) {
    return Compare(static_cast<const CMSPeakEntry*>(a)->m_dIntensity,
                   static_cast<const CMSPeakEntry*>(b)->m_dIntensity);
}

int CMSPeakList::CompareWidth(const void* a, const void* b) {
    return Compare(static_cast<const CMSPeakEntry*>(a)->m_dWidth,
                   static_cast<const CMSPeakEntry*>(b)->m_dWidth);
}

// ---- one data set ----

CDataFinder::CDataFinder(const CDataFinder& other)
    : m_dBackground(other.m_dBackground), m_MinInt(other.m_MinInt), m_MaxInt(other.m_MaxInt),
      m_DataYValues(other.YValues()), m_DataXValues(other.XValues()), m_dNoise(other.m_dNoise) {}

// Copies through the accessors, so data the other object merely reads in place becomes owned here.
// Copying its own vectors instead would give empty ones in that case.
CDataFinder& CDataFinder::operator=(const CDataFinder& other) {
    if (this == &other)
        return *this;
    m_dBackground = other.m_dBackground;
    m_MinInt = other.m_MinInt;
    m_MaxInt = other.m_MaxInt;
    m_DataYValues = other.YValues();
    m_DataXValues = other.XValues();
    m_dNoise = other.m_dNoise;
    // Drops the references to vectors read before; otherwise they would still take precedence over
    // the values just copied.
    m_pReadX = m_pReadY = nullptr;
    return *this;
}

// Turns data read in place into owned copies, needed before anything writes to the vectors. Data
// already owned is left alone, so repeated calls cost nothing.
void CDataFinder::Own() {
    if (m_pReadX != nullptr)
        m_DataXValues = *m_pReadX;
    if (m_pReadY != nullptr)
        m_DataYValues = *m_pReadY;
    m_pReadX = m_pReadY = nullptr;
}

void CDataFinder::Empty() {
    m_pReadX = m_pReadY = nullptr;
    m_DataXValues.clear();
    m_DataYValues.clear();
}

// A plain data set offers no percentage: the output is left untouched and false says so.
// CPeakFinder has the version that relates a value to the maximum.
bool CDataFinder::CalculatePercent(double, double&) {
    return false;
}

void CDataFinder::UpdateMinMax() {
    const std::vector<double>& y = YValues();
    const std::pair<double, double> extremes = Extremes(y.data(), y.size());
    m_MinInt = extremes.first;
    m_MaxInt = extremes.second;
}

// Without masses the index serves as x, so the points are one unit apart.
void CDataFinder::SetData(const std::vector<double>& y) {
    m_pReadX = m_pReadY = nullptr;
    m_DataYValues = y;
    m_DataXValues.resize(y.size());
    for (size_t k = 0; k < y.size(); ++k)
        m_DataXValues[k] = static_cast<double>(k);
    UpdateMinMax();
}

void CDataFinder::SetData(const std::vector<double>& x, const std::vector<double>& y) {
    // A shorter intensity vector bounds the pairs: nothing is read past either end.
    const size_t n = std::min(x.size(), y.size());
    m_pReadX = m_pReadY = nullptr;
    m_DataXValues.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    m_DataYValues.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    UpdateMinMax();
}

// Keeps pointers to the caller's vectors instead of copying, so both must outlive their use here
// and stay unchanged: the extremes are computed once, now. Vectors of different length cannot be
// read as pairs and go through the copying SetData, which cuts them to the shorter one.
void CDataFinder::ReadInPlace(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) {
        SetData(x, y);
        return;
    }
    m_DataXValues.clear();
    m_DataYValues.clear();
    m_pReadX = &x;
    m_pReadY = &y;
    UpdateMinMax();
}

// The index is optional; when the caller passes null, the local variable takes the write and only
// the return value is delivered.
double CDataFinder::RetToIdx(double value, int* index) const {
    int dummy = 0;
    return NearestIndex(XValues(), value, index != nullptr ? *index : dummy, NearestTie::Lower,
                        NEAR_FIRST);
}

// Replaces the intensities by their derivative. Own has to come first, since the filter writes
// into the vectors and must not change the caller's data; the extremes are renewed at the end and
// then describe the derivative.
void CDataFinder::Derivate(int width) {
    Own();
    CSGDerivativeParameter parameter;
    parameter.Set_SmoothingWidth(width);
    int status = FilterStatus::OK;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, parameter, status);
    if (status == FilterStatus::OK)
        filter.Filter(&m_DataXValues, &m_DataYValues, status);
    // A filter that could not run leaves the intensities; they are no derivative.
    if (status != FilterStatus::OK)
        std::fill(m_DataYValues.begin(), m_DataYValues.end(), 0.0);
    UpdateMinMax();
}

// Makes this object the derivative of another one while leaving the source as it is. The mass
// vector ends up empty, so positions must be looked up in the finder that holds the spectrum.
void CDataFinder::DeriveFrom(const CDataFinder& source, int width) {
    m_dBackground = source.m_dBackground;
    m_dNoise = source.m_dNoise;
    m_pReadX = m_pReadY = nullptr;
    m_DataXValues.clear();
    CSGDerivativeParameter parameter;
    parameter.Set_SmoothingWidth(width);
    int status = FilterStatus::OK;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, parameter, status);
    if (status == FilterStatus::OK)
        filter.FilterInto(nullptr, source.YValues(), m_DataYValues, status);
    else
        m_DataYValues = source.YValues();
    // Zeros contain no change from positive to non-positive, so a failed filter leads to no peaks
    // instead of to peaks found on raw intensities. Where the filter could not be set up, the copy
    // above gives the zeros the source's length, which DetectMSPeak checks.
    if (status != FilterStatus::OK)
        std::fill(m_DataYValues.begin(), m_DataYValues.end(), 0.0);
    UpdateMinMax();
}

// Runs the baseline filter and then asks it for the noise it found; the result can be fetched only
// after the filter has run. Failure at one of the steps gives 0.0, which callers cannot tell from
// a noise of zero.
double CDataFinder::CalcNoise(int width, int currentDerivative, int derivative) {
    CTraplinHistBaseLineParameter parameter;
    parameter.Set_CurrentDerivative(currentDerivative);
    parameter.Set_Derivative(derivative);
    parameter.Set_SmoothingWidth(width);
    Own(); // the filter is handed writable vectors
    int status = FilterStatus::OK;
    CFilterBase filter(CFilterBase::TRAPLINHIST_BASELINE, parameter, status);
    if (status == FilterStatus::OK)
        filter.Filter(&m_DataXValues, &m_DataYValues, status);
    if (status != FilterStatus::OK)
        return 0.0;
    CBaseLineResult result;
    filter.GetResult(result, status);
    double noise = 0.0;
    if (status != FilterStatus::OK || !result.Get_Noise(noise))
        return 0.0;
    return noise;
}

// Computes the noise on first use and keeps it. Zero stands for not yet known, so a noise of zero
// is computed anew at the next call. A first call also turns data read in place into owned copies,
// through CalcNoise.
double CDataFinder::GetNoise() {
    if (m_dNoise == 0.0)
        m_dNoise = CalcNoise(1, 0, 3);
    return m_dNoise;
}

// Counts intervals, not points: 5 points from 100 to 102 have 4 intervals over 2 units, which
// gives 2 per unit. Fewer than two points or a span of zero gives 0.0.
double CDataFinder::GetAveragePointsPerUnit() const {
    const size_t n = XValues().size();
    if (n < 2)
        return 0.0;
    const double span = XValues()[n - 1] - XValues()[0];
    if (span == 0.0)
        return 0.0;
    return static_cast<double>(n - 1) / span;
}

// Uses the intensities as weights over the index, with negative ones counted as zero. The third
// moment takes two factors from the mean and one from the given position, so the result depends on
// that position: for 1, 2, 1 it is 0 at position 1 and about 0.92 at position 0.
double CDataFinder::GetSkewness(double position) const {
    const std::vector<double>& y = YValues();
    const size_t n = y.size();
    double sw = 0.0;
    double first = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double w = std::max(y[k], 0.0);
        sw += w;
        first += w * static_cast<double>(k);
    }
    if (n == 0 || !(sw > 0.0))
        return 1.0;
    const double mean = first / sw;
    double second = 0.0;
    double third = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double w = std::max(y[k], 0.0);
        const double d = static_cast<double>(k) - mean;
        second += w * d * d;
        third += w * d * d * (static_cast<double>(k) - position);
    }
    const double variance = second / (sw - 1.0);
    // A single occupied point has no spread, and a weight sum below one makes the variance
    // negative. The negated test sends both to 1.0, and the NaN of 0/0 as well, before the root
    // and the division.
    if (!(variance > 0.0))
        return 1.0;
    return third / (sw * variance * std::sqrt(variance));
}

// Empty data leaves both outputs as they were, so the caller has to give them a value beforehand.
void CDataFinder::GetStartEndXValue(double& start, double& end) const {
    if (XValues().empty())
        return;
    start = XValues().front();
    end = XValues().back();
}

// ---- the engine ----

CPeakFinder::CPeakFinder() : m_pArea(new CArea(CArea::AREA_STRATEGY_V1)) {}

// Each engine owns its CArea, since the destructor deletes it; copying the pointer would delete it
// twice. So a new one is made and the other's state assigned to it. The derivatives are not taken
// over, and PrepareData has to run before the copy can detect peaks.
CPeakFinder::CPeakFinder(const CPeakFinder& other)
    : CDataFinder(other), m_dMeasPerMass(other.m_dMeasPerMass), m_PeakList(other.m_PeakList),
      m_Width(other.m_Width), m_pArea(new CArea(CArea::AREA_STRATEGY_V1)) {
    *m_pArea = *other.m_pArea;
}

// Assigns into the CArea already owned instead of replacing it. As with the copy constructor, the
// derivatives are not taken over and have to be prepared again for the new spectrum.
CPeakFinder& CPeakFinder::operator=(const CPeakFinder& other) {
    if (this == &other)
        return *this;
    CDataFinder::operator=(other);
    m_dMeasPerMass = other.m_dMeasPerMass;
    m_PeakList = other.m_PeakList;
    m_Width = other.m_Width;
    *m_pArea = *other.m_pArea;
    return *this;
}

CPeakFinder::~CPeakFinder() {
    delete m_pArea;
}

void CPeakFinder::Empty() {
    CDataFinder::Empty();
    m_PeakList.ClearPeakList();
}

// Relates a value to the highest intensity, so the data must have been set first: 5 at a maximum
// of 20 gives 25.
bool CPeakFinder::CalculatePercent(double value, double& percent) {
    percent = value / m_MaxInt * 100.0;
    return true;
}

void CPeakFinder::SetData(const std::vector<double>& y) {
    CDataFinder::SetData(y);
}

// A pointsPerUnit of zero or less means not known; PrepareData then takes the average density of
// the data instead.
void CPeakFinder::SetData(const std::vector<double>& x, const std::vector<double>& y,
                          double pointsPerUnit) {
    CDataFinder::SetData(x, y);
    m_dMeasPerMass = pointsPerUnit;
}

// Takes over spectrum and settings but not the peaks, so that a new detection starts on an empty
// list.
void CPeakFinder::CopyMSSpectrum(const CPeakFinder& other) {
    *this = other;
    m_PeakList.ClearPeakList();
}

// Peaks are appended to whatever the list holds, as neither step empties it; Empty and
// CopyMSSpectrum do.
void CPeakFinder::MakeMSPeakList(CStandardFinderParameter& parameter) {
    PrepareData(parameter);
    DetectMSPeak(parameter);
    // Swapping with an empty vector gives the memory back, which clear() need not do. Afterwards
    // DetectMSPeak finds sizes that do not match a loaded spectrum and returns without peaks until
    // PrepareData has run again.
    for (CDataFinder* d : {&m_FirstDerivative, &m_SecondDerivative}) {
        std::vector<double>().swap(d->m_DataXValues);
        std::vector<double>().swap(d->m_DataYValues);
    }
}

// Turns a mass range into indices, with both masses zero meaning all data. The caller chooses the
// end that stands for an open range: PrepareData passes the last index, DetectMSPeak one past it.
// With 500 and 0, first is the index nearest to 500 and last stays as passed.
void CPeakFinder::IndexRange(double startMass, double endMass, int lastWithout, int& first,
                             int& last) const {
    first = 0;
    last = lastWithout;
    if (startMass == 0.0 && endMass == 0.0)
        return;
    RetToIdx(startMass, &first);
    // An end mass that is not given means the end of the data, not the mass 0.
    if (endMass != 0.0)
        RetToIdx(endMass, &last);
}

void CPeakFinder::Derivatives(int width) {
    // Each derivative reads the series before it where it lies: neither the intensities
    // nor the first derivative are copied. The derivatives hold no masses: their filters
    // read intensities only and every position is taken from this finder's masses.
    m_FirstDerivative.DeriveFrom(*this, width);
    // Needs the first derivative to be finished, and the noise below needs the second. That noise
    // overwrites m_dBackground, so changes made to the background before this call are lost.
    m_SecondDerivative.DeriveFrom(m_FirstDerivative, width);
    m_dBackground = m_SecondDerivative.CalcNoise(width, 2, 3);
}

// Sets up what DetectMSPeak reads. A peak width in the parameters fixes the smoothing width
// directly; otherwise the width is found by measuring the peaks with the derivatives at hand and
// repeating until it no longer changes.
void CPeakFinder::PrepareData(CStandardFinderParameter& parameter) {
    double startMass = 0.0, endMass = 0.0, peakWidth = 0.0, threshSN = 0.0, minimum = 0.0;
    double noise = 0.0, electronic = 0.0, analytical = 0.0;
    parameter.Get_StartMass(startMass);
    parameter.Get_EndMass(endMass);
    parameter.Get_PeakWidth(peakWidth);
    // The ratio scales the background into a threshold. Zero, a negative value or NaN would switch
    // that threshold off or spoil it, so 1 takes its place.
    if (!parameter.Get_ThreshSN(threshSN) || !(threshSN > 0.0))
        threshSN = 1.0;
    parameter.Get_MinimumIntensity(minimum);
    parameter.Get_Noise(noise);
    parameter.Get_TraplinElectronicNoise(electronic);
    parameter.Get_TraplinAnalyticalNoise(analytical);

    const int n = static_cast<int>(YValues().size());
    int first = 0, last = 0;
    IndexRange(startMass, endMass, n - 1, first, last);

    // The width is capped at 5 % of the middle of the mass range; a range open to the end
    // of the data has its middle there.
    double effectiveEnd = endMass;
    if (endMass == 0.0 && startMass != 0.0 && n > 0)
        effectiveEnd = XValues()[U(n - 1)];
    // From 400 to 600 the middle is 500 and the cap 25, so a width of 30 becomes 25. At a middle
    // of 20 or less no cap applies, which includes the fully open range with its middle of 0.
    const double mid = (startMass + effectiveEnd) / 2.0;
    if (peakWidth > 0.05 * mid && mid > 20.0)
        peakWidth = 0.05 * mid;

    if (!(m_dMeasPerMass > 0.0))
        m_dMeasPerMass = GetAveragePointsPerUnit();

    int width = 1;
    if (peakWidth > 0.0) {
        // With 50 points per unit and a peak width of 0.3 this is 10.5, cut to 10 points. At least
        // 1 is needed because the curvature limits divide by the square of the width.
        width = std::max(1, TruncIndex(m_dMeasPerMass * peakWidth * 0.7));
        Derivatives(width);
    } else {
        int previous = 1;
        int computed = 0; // width of the derivatives at hand
        for (int pass = 0; pass < WIDTH_PASSES; ++pass) {
            // Skips the rebuild when the derivatives already have this width.
            if (computed != width) {
                Derivatives(width);
                computed = width;
            }
            // Must follow Derivatives, which has just set the background for this width;
            // FindMassWidth reads the threshold from the member.
            m_dThreshold = std::max(minimum, m_dBackground * threshSN);
            const double massWidth = FindMassWidth(first, last, width);
            int next = 1;
            // A mean width of 0.2 at 50 points per unit gives 8.5, cut to 8 points. Without a
            // measurable peak the width falls back to 1.
            if (massWidth > 0.0)
                next = TruncIndex(massWidth * m_dMeasPerMass * 0.8 + 0.5);
            // A derivative needs a width of one point at least.
            next = std::max(1, next);
            // The width has reproduced itself, so the derivatives at hand are the final ones.
            if (next == previous)
                break;
            previous = width = next;
        }
        // After the last pass the width may have changed once more without new derivatives. They
        // are rebuilt so that they match the m_Width used in detection.
        if (computed != width)
            Derivatives(width);
    }

    // Doubling and floors have to come after the last call of Derivatives, which would overwrite
    // them. The background is thus at least as high as each noise value given in the parameters.
    m_dBackground *= 2.0;
    for (double floor : {noise, electronic, analytical})
        if (floor > m_dBackground)
            m_dBackground = floor;
    m_Width = width;
}

// Measures the mean distance from steepest rise to steepest fall over the clear peaks of the
// range, weighted by height: 100 high with 0.2 and 300 high with 0.4 give 140 / 400 = 0.35. It
// returns 0.0 when no peak qualifies.
double CPeakFinder::FindMassWidth(int startIdx, int endIdx, int width) {
    const std::vector<double>& x = XValues();
    const std::vector<double>& y = YValues();
    const std::vector<double>& d1 = m_FirstDerivative.m_DataYValues;
    const std::vector<double>& d2 = m_SecondDerivative.m_DataYValues;
    const int n = static_cast<int>(std::min({y.size(), d1.size(), d2.size()}));
    const double t = m_dThreshold;
    // The second derivative at the crossing, summed over its two samples, must lie below this
    // limit. A threshold of 100 at width 5 gives -0.4; wider smoothing flattens the curvature, so
    // the limit shrinks with the square of the width.
    const double curvature = -0.1 * t / (static_cast<double>(width) * width);
    endIdx = std::min(endIdx, n - 1);
    startIdx = std::max(startIdx, 0);
    double weights = 0.0, sum = 0.0;
    int count = 0;
    for (int i = startIdx + 1; i <= endIdx - 1; ++i) {
        if (!(d1[U(i - 1)] > 0.0) || d1[U(i)] > 0.0)
            continue;
        if (!(d2[U(i - 1)] + d2[U(i)] < curvature))
            continue;
        const double e = std::max(y[U(i - 1)], y[U(i)]);
        if (!(e >= t))
            continue;
        // Steepest rise: left of the apex, past the inflection, until the rise ends.
        int left = i - 1;
        // The walk has two phases. Up to the inflection, where the second derivative turns
        // positive, it goes on regardless of the slope; beyond it, it ends as soon as the slope is
        // no longer above the threshold.
        bool inner = true;
        for (int j = i - 1; j >= 1; --j) {
            if (inner) {
                if (d2[U(j)] > 0.0)
                    inner = false;
            } else if (!(d1[U(j)] > t)) {
                break;
            }
            // With equal slopes the outer point wins.
            if (d1[U(j)] >= d1[U(left)])
                left = j;
        }
        // Steepest fall: right of the apex likewise.
        int right = i;
        inner = true;
        for (int j = i; j <= endIdx - 1; ++j) {
            if (inner) {
                if (d2[U(j)] > 0.0)
                    inner = false;
            } else if (!(d1[U(j)] < -t)) {
                break;
            }
            if (d1[U(j)] <= d1[U(right)])
                right = j;
        }
        ++count;
        weights += e;
        sum += e * (x[U(right)] - x[U(left)]);
    }
    if (count == 0)
        return 0.0;
    // With a threshold of zero, peaks of height zero can pass. Their weighted sum is zero too, so
    // the divisor 1 makes the answer 0 instead of 0/0.
    if (!(weights > 0.0))
        weights = 1.0;
    return sum / weights;
}

// Mass at a fractional index: 10.25 lies a quarter of the way from point 10 to point 11. The
// position must not be negative and must have a point after it; callers check both.
double CPeakFinder::XAt(double position) const {
    const int b = TruncIndex(position);
    return XValues()[U(b)] + (position - b) * (XValues()[U(b + 1)] - XValues()[U(b)]);
}

// Appends the accepted peaks of the mass range to the list. The algorithm decides what becomes of
// a candidate: its crossing mass is kept, with or without an area, or a centroid replaces it.
void CPeakFinder::DetectMSPeak(CStandardFinderParameter& parameter) {
    double startMass = 0.0, endMass = 0.0, minimum = 0.0, maximum = 0.0, threshSN = 0.0,
           relative = 0.0;
    double percent = 0.0;
    uint32_t algorithm = 0;
    bool multiple = false, valleys = false;
    parameter.Get_StartMass(startMass);
    parameter.Get_EndMass(endMass);
    parameter.Get_MinimumIntensity(minimum);
    parameter.Get_MaximumIntensity(maximum);
    if (!parameter.Get_ThreshSN(threshSN) || !(threshSN > 0.0))
        threshSN = 1.0;
    parameter.Get_RelativeThresholdBasePeak(relative);
    parameter.Get_PeakDetectionAlgorithm(algorithm);
    parameter.Get_CentroidPercent(percent);
    parameter.Get_CentroidMultiplePeaks(multiple);
    parameter.Get_CentroidMultiplePeaksConsiderValleys(valleys);

    const std::vector<double>& y = YValues();
    const int n = static_cast<int>(y.size());
    // Without prepared derivatives of this spectrum there is nothing to detect on.
    if (m_FirstDerivative.m_DataYValues.size() != y.size() ||
        m_SecondDerivative.m_DataYValues.size() != y.size())
        return;
    const std::vector<double>& d1 = m_FirstDerivative.m_DataYValues;

    int first = 0, last = 0;
    IndexRange(startMass, endMass, n, first, last);

    // A maximum of zero means no upper limit, unless the minimum is negative; then zero is a real
    // limit and stays.
    if (maximum == 0.0 && !(maximum > minimum))
        maximum = LARGEST;
    // The strictest of three limits counts: a minimum of 50, 1 % of a highest intensity of 10000
    // and three times a background of 20 give 100.
    const double threshold =
        std::max({minimum, m_MaxInt * relative * 0.01, threshSN * m_dBackground});
    const double background = threshSN * m_dBackground;

    double lastMass = 0.0;
    int duplicates = 0;
    std::vector<int> positions; // apex of every appended peak, for the group centroids
    CSLArray<CMSPeakEntry>& found = m_PeakList.m_PeakList;
    // On noisy data the first derivative falls through zero several times inside one
    // peak; each crossing then yields the same peak (its range and intensity), which the
    // mass check alone lets through because a candidate's mass is that of its crossing.
    // Such a repeat of the peak appended last is counted as a duplicate, not appended.
    const auto repeatsLast = [&found](const CMSPeakEntry& peak) {
        if (found.GetSize() == 0)
            return false;
        const CMSPeakEntry& last = found[found.GetSize() - 1];
        return last.m_StartIdx == peak.m_StartIdx && last.m_EndIdx == peak.m_EndIdx &&
               last.m_dIntensity == peak.m_dIntensity;
    };
    // The index last is not visited itself; with an open range it is the number of points, so the
    // final sample still takes part as the right side of a crossing.
    for (int i = first + 1; i < last; ++i) {
        if (!(d1[U(i - 1)] > 0.0) || d1[U(i)] > 0.0)
            continue;
        CMSPeakEntry entry;
        int start = 0, end = 0;
        if (CheckMSPeak(m_FirstDerivative, m_SecondDerivative, i, start, end, background, m_Width,
                        threshold, maximum, entry) <= 0)
            continue;
        entry.m_StartIdx = std::max(entry.m_StartIdx, 0);
        entry.m_EndIdx = std::max(entry.m_EndIdx, 0);
        switch (algorithm) {
        case CStandardFinderParameter::DETECT_DERIVATIVE:
        case CStandardFinderParameter::DETECT_NO_AREA:
            // The mass test catches a candidate at exactly the crossing mass of the peak before,
            // the other one a repeat with the same limits and intensity. The area comes after
            // both, so duplicates cost no integration.
            if (entry.m_dMass == lastMass || repeatsLast(entry)) {
                ++duplicates;
                break;
            }
            if (algorithm == CStandardFinderParameter::DETECT_DERIVATIVE)
                entry.m_dArea = CalcArea(parameter, entry.m_StartIdx, entry.m_EndIdx);
            m_PeakList.m_PeakList.Add(entry);
            lastMass = entry.m_dMass;
            break;
        case CStandardFinderParameter::DETECT_CENTROID: {
            // The crossing lies between two samples; the higher one serves as the apex.
            int apex = y[U(i - 1)] >= y[U(i)] ? i - 1 : i;
            const double baseline = (y[U(entry.m_StartIdx)] + y[U(entry.m_EndIdx)]) / 2.0;
            if (entry.m_dMass == lastMass) {
                ++duplicates;
                break;
            }
            if (multiple) {
                // Entry and apex are added together, since the group passes use one index for
                // both. That match holds when the peak list was empty before detection. No area is
                // computed yet, because the limits can still change.
                if (entry.m_dIntensity > threshold) {
                    m_PeakList.m_PeakList.Add(entry);
                    positions.push_back(apex);
                }
                break;
            }
            double foundPos = 0, foundIntensity = 0, leftIndex = 0, rightIndex = 0, leftWidth = 0,
                   rightWidth = 0;
            const int status = m_service.service.StdCentroid(
                y.data(), n, entry.m_StartIdx, entry.m_EndIdx, apex, percent, foundPos,
                foundIntensity, leftIndex, rightIndex, leftWidth, rightWidth, baseline, true, false,
                0.0, nullptr, false, false);
            const int b = TruncIndex(foundPos);
            // The position needs a following point, as XAt interpolates between the two.
            if (status == CQUORError::OK && foundPos >= 0.0 && b + 1 < n) {
                CMSPeakEntry centroid = entry;
                centroid.m_dMass = XAt(foundPos);
                centroid.m_dIntensity = foundIntensity;
                centroid.m_dArea = CalcArea(parameter, entry.m_StartIdx, entry.m_EndIdx);
                if (repeatsLast(centroid)) {
                    ++duplicates;
                } else if (foundIntensity > threshold) {
                    m_PeakList.m_PeakList.Add(centroid);
                    // Keeps the mass of the crossing, not of the centroid, because the duplicate
                    // test above compares crossing masses.
                    lastMass = entry.m_dMass;
                }
            } else {
                // When no usable centroid comes back, the peak is kept with its crossing mass and
                // its highest sample.
                entry.m_dArea = CalcArea(parameter, entry.m_StartIdx, entry.m_EndIdx);
                if (repeatsLast(entry)) {
                    ++duplicates;
                } else if (entry.m_dIntensity > threshold) {
                    m_PeakList.m_PeakList.Add(entry);
                    lastMass = entry.m_dMass;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    CQUORError::Log(1, "%d duplicate peaks", duplicates);

    // Runs after the loop because grouping needs to see the peaks that follow.
    if (algorithm == CStandardFinderParameter::DETECT_CENTROID && multiple) {
        if (valleys)
            MultiPeakCentroidConsiderValleys(parameter, positions, percent);
        else
            MultiPeakCentroid(parameter, positions, percent);
    }
}

// Judges the crossing between samples i - 1 and i, where the caller has found the slope positive
// before and not positive after; the interpolation of the mass relies on that, as its divisor is
// then above zero. The entry is filled at the very end, so a rejected candidate leaves it
// untouched, whereas start and end may already have changed.
int CPeakFinder::CheckMSPeak(const CDataFinder& firstDerivative,
                             const CDataFinder& secondDerivative, int i, int& start, int& end,
                             double background, int width, double threshold, double maxIntensity,
                             CMSPeakEntry& entry) {
    const std::vector<double>& x = XValues();
    const std::vector<double>& y = YValues();
    const std::vector<double>& d1 = firstDerivative.m_DataYValues;
    const std::vector<double>& d2 = secondDerivative.m_DataYValues;
    const int n = static_cast<int>(y.size());

    // 1. The curvature must be clearly negative.
    const double q = background / (static_cast<double>(width) * width * 10.0);
    const double a = d2[U(i - 1)], b = d2[U(i)];
    // One clear value is enough, be it a sample or their sum. A background of 40 at width 2 gives
    // q = 1; samples of -0.6 and -0.6 fail alone but pass with their sum of -1.2.
    if (a >= -q && b >= -q && a + b >= -q)
        return NOT_A_PEAK;

    // 2. The interpolated zero crossing of the first derivative.
    const double mass =
        x[U(i - 1)] + (x[U(i)] - x[U(i - 1)]) * d1[U(i - 1)] / (d1[U(i - 1)] - d1[U(i)]);

    // 3. The highest intensity around it.
    const int lo = std::max(i - width, 1);
    const int hi = std::min(i + width, n - 1);
    // An empty window would make the count wrap to a huge unsigned number, so it yields the lowest
    // value instead.
    const double intensity = hi >= lo ? Extremes(y.data() + lo, U(hi - lo + 1)).second : -LARGEST;

    // 4. Limits.
    if (intensity < threshold || intensity > maxIntensity) {
        CQUORError::Log(0, "Intensity %f, MinIntensity %f, MaxIntensity %f", intensity, threshold,
                        maxIntensity);
        return PEAK_OUT_OF_RANGE;
    }

    // 5. Start: past the left inflection, to where the rise ends; then down to the valley.
    start = i - 1;
    // As long as this is set, the walk is still inside the inflection and ignores the slope, so
    // small ripples near the top do not end it.
    bool inner = true;
    for (int c = i - 1; c >= 1; --c) {
        if (inner) {
            if (d2[U(c)] > 0.0)
                inner = false;
        } else if (!(d1[U(c)] > 0.0)) {
            break;
        }
        start = c;
    }
    // The valley is kept apart from start: it serves the height test and the half-height width,
    // while the entry stores the limits found from the derivative. With intensities 3, 2, 5, 9 and
    // start on the 5, it moves to the 2 and stops, as 3 is higher.
    int leftValley = start;
    while (leftValley > 0 && y[U(leftValley - 1)] < y[U(leftValley)])
        --leftValley;

    // 6. End likewise to the right.
    end = i;
    inner = true;
    for (int c = i; c <= n - 1; ++c) {
        if (inner) {
            if (d2[U(c)] > 0.0)
                inner = false;
        } else if (!(d1[U(c)] < 0.0)) {
            break;
        }
        end = c;
    }
    int rightValley = end;
    while (rightValley < n - 1 && y[U(rightValley + 1)] < y[U(rightValley)])
        ++rightValley;

    // A level stretch is no peak, however its derivative rounds: the top must rise above
    // both valleys.
    if (!(intensity > y[U(leftValley)] && intensity > y[U(rightValley)]))
        return NOT_A_PEAK;

    // 7. Width at half height.
    const double peakWidth = CalcPeakWidth(i, leftValley, rightValley, intensity);
    // The negated comparison also turns away a NaN width.
    if (!(peakWidth > 0.0))
        return NOT_A_PEAK;

    entry.m_StartIdx = start;
    entry.m_EndIdx = end;
    entry.m_dMass = mass;
    entry.m_dIntensity = intensity;
    entry.m_dWidth = peakWidth;
    return PEAK_ACCEPTED;
}

// Gives the width in x units between the half-height crossings, with a and b as the valleys on
// either side. Indices outside the data give 0.0, which CheckMSPeak treats as no peak.
double CPeakFinder::CalcPeakWidth(int peakIdx, int a, int b, double intensity) const {
    const std::vector<double>& x = XValues();
    const std::vector<double>& y = YValues();
    const int n = static_cast<int>(y.size());
    if (n < 2 || a < 0 || b < 0 || a >= n || b >= n)
        return 0.0;
    // Linear crossing of level between samples p and p + 1 (their mean x when flat).
    const auto crossing = [&](int p, double level) {
        const double dy = y[U(p + 1)] - y[U(p)];
        if (dy == 0.0)
            return (x[U(p)] + x[U(p + 1)]) / 2.0;
        return x[U(p)] + (level - y[U(p)]) * (x[U(p + 1)] - x[U(p)]) / dy;
    };

    // Half height is taken between the top and this side's own valley, so an uneven base shifts
    // each flank separately. A top of 10 over a valley of 2 gives 6; in 2, 4, 8, 10 the walk stops
    // at 8 and the crossing lies midway between the 4 and the 8.
    const double hl = (intensity + y[U(a)]) / 2.0;
    while (y[U(a)] < hl && a < peakIdx)
        ++a;
    double left;
    // Above the level the crossing lies before a. Otherwise a sits on the level or the walk was
    // stopped at the peak index, and the segment after a is used. At the edge of the data the edge
    // itself stands in.
    if (y[U(a)] > hl)
        left = a > 0 ? crossing(a - 1, hl) : x[0];
    else
        left = a + 1 < n ? crossing(a, hl) : x[U(a)];

    const double hr = (intensity + y[U(b)]) / 2.0;
    while (y[U(b)] < hr && b > peakIdx)
        --b;
    double right;
    // Mirrors the left side: from a sample at or above the level the crossing lies outwards, from
    // one still below it at the peak index it lies inwards.
    if (y[U(b)] >= hr)
        right = b + 1 < n ? crossing(b, hr) : x[U(b)];
    else
        right = b > 0 ? crossing(b - 1, hr) : x[0];
    return right - left;
}

// A failed integration is logged and reported as infinity, so the peak is not lost. Without a
// baseline setting in the parameters the area is taken with LEVELBASELINE_NONE.
double CPeakFinder::CalcArea(const CStandardFinderParameter& parameter, int start, int end) {
    CArea::ENUM_LEVELBASELINE baseline = CArea::LEVELBASELINE_NONE;
    parameter.Get_AreaBaseline(baseline);
    double area = 0.0;
    int status = CQUORError::OK;
    m_pArea->IntegrateOverMass(area, XValues(), YValues(), start, end, baseline, status);
    if (status != CQUORError::OK) {
        CQUORError::Log(7, "Area calculation failed! ErrorCode = %d", status);
        return INFINITE_AREA;
    }
    return area;
}

// Joins close neighbours into groups and replaces each group by one centroid, stored in its first
// entry. List and positions must run in step, so what is removed from one is removed from the
// other.
void CPeakFinder::MultiPeakCentroid(const CStandardFinderParameter& parameter,
                                    std::vector<int>& positions, double percent) {
    CSLArray<CMSPeakEntry>& list = m_PeakList.m_PeakList;
    const std::vector<double>& x = XValues();
    const std::vector<double>& y = YValues();
    const int n = static_cast<int>(y.size());
    std::vector<int> group;
    int i = 0;
    while (i < list.GetSize()) {
        int g = i;
        double highest = list[i].m_dIntensity;
        int apex = positions[U(i)];
        group.assign(1, apex);
        while (g < list.GetSize() - 1) {
            const int k = g + 1;
            // The gap is measured from the last member, not the first, so a group can grow longer
            // than the gap: 500, 501 and 502 form one.
            if (std::fabs(list[k].m_dMass - list[g].m_dMass) >= GROUP_GAP)
                break;
            // Ends the group where the signal rises again from below the cut level. At 50 percent
            // and a highest of 100, a peak of 40 still joins as it is falling, but a following 45
            // starts a new group.
            if (highest * percent * 0.01 >= list[k].m_dIntensity &&
                list[k].m_dIntensity >= list[g].m_dIntensity)
                break;
            g = k;
            group.push_back(positions[U(k)]);
            if (list[k].m_dIntensity > highest) {
                highest = list[k].m_dIntensity;
                apex = positions[U(k)];
            }
        }
        double foundPos = 0, foundIntensity = 0, leftIndex = 0, rightIndex = 0, leftWidth = 0,
               rightWidth = 0;
        const int status = m_service.service.StdCentroid(
            y.data(), n, list[i].m_StartIdx, list[g].m_EndIdx, apex, percent, foundPos,
            foundIntensity, leftIndex, rightIndex, leftWidth, rightWidth, 0.0, true, false,
            m_dBackground, &group, false, false);
        const int b = TruncIndex(foundPos);
        if (status == CQUORError::OK && foundPos >= 0.0 && b + 1 < n) {
            CMSPeakEntry& peak = list[i];
            peak.m_dMass = XAt(foundPos);
            peak.m_dIntensity = foundIntensity;
            // Has to be read before the removal below, which deletes the group's last entry.
            peak.m_EndIdx = list[g].m_EndIdx;
            peak.m_dArea = CalcArea(parameter, peak.m_StartIdx, peak.m_EndIdx);
            // The width comes back in points and is scaled by the point distance at the centroid.
            peak.m_dWidth = (x[U(b + 1)] - x[U(b)]) * (rightWidth - leftWidth);
            if (g > i) {
                // For i = 2 and g = 4 this removes entries 3 and 4 from both containers; the next
                // group then starts at i + 1.
                list.RemoveAt(i + 1, g - i);
                positions.erase(positions.begin() + i + 1, positions.begin() + g + 1);
            }
            ++i;
        } else {
            // Without a centroid the members stay separate peaks and get the areas that detection
            // left out.
            for (int k = i; k <= g; ++k)
                list[k].m_dArea = CalcArea(parameter, list[k].m_StartIdx, list[k].m_EndIdx);
            i = g + 1;
        }
    }
}

// Centroids the peaks one at a time and packs the kept ones at the front of the list. The write
// index k never passes the read index p, so no entry is overwritten before it has been read.
void CPeakFinder::MultiPeakCentroidConsiderValleys(const CStandardFinderParameter& parameter,
                                                   std::vector<int>& positions, double percent) {
    CSLArray<CMSPeakEntry>& list = m_PeakList.m_PeakList;
    const std::vector<double>& x = XValues();
    const std::vector<double>& y = YValues();
    const int n = static_cast<int>(y.size());
    double peakWidth = 0.1;
    parameter.Get_PeakWidth(peakWidth);
    const double h = peakWidth * m_dMeasPerMass;
    // Half the expected peak width in points, rounded: 8 points give 4. A width or density that is
    // not positive gives 1.
    const int halfWindow = h / 2.0 > 0.0 ? TruncIndex((h + 1.0) / 2.0) : 1;
    bool limit = false;
    parameter.Get_LimitCentroidWidthToCutoffWidth(limit);

    std::vector<int> single(1);
    int k = 0;
    const int count = list.GetSize();
    for (int p = 0; p < count; ++p) {
        const CMSPeakEntry peak = list[p];
        int q = positions[U(p)];
        // Moves the apex to the highest sample near it, with the right end of the window left out.
        // Equal values keep the earlier choice. Too close to the start of the data the apex stays
        // where it is.
        if (q - halfWindow >= 0) {
            const int e = std::min(q + halfWindow, n - 1);
            int best = q;
            double bestValue = y[U(q)];
            for (int j = q - halfWindow; j <= e - 1; ++j) {
                if (y[U(j)] > bestValue) {
                    bestValue = y[U(j)];
                    best = j;
                }
            }
            q = best;
        }
        // An apex before the end of the peak kept last belongs to that peak and is dropped. The
        // end compared is the one already widened below.
        if (k > 0 && q < list[k - 1].m_EndIdx)
            continue;
        single[0] = q;
        double foundPos = 0, foundIntensity = 0, leftIndex = 0, rightIndex = 0, leftWidth = 0,
               rightWidth = 0;
        const int status = m_service.service.StdCentroid(
            y.data(), n, 0, n - 1, q, percent, foundPos, foundIntensity, leftIndex, rightIndex,
            leftWidth, rightWidth, 0.0, true, true, m_dBackground, &single, true, limit);
        const int b = TruncIndex(foundPos);
        // Here a peak without a usable centroid is dropped, unlike in MultiPeakCentroid, where it
        // stays.
        if (status != CQUORError::OK || !(foundPos >= 0.0) || b + 1 >= n)
            continue;
        CMSPeakEntry out = peak;
        out.m_dMass = XAt(foundPos);
        out.m_dIntensity = foundIntensity;
        // The limits can only widen. A start of 40 with a left index of 37.6 becomes 38, while a
        // start of 36 stays; the end likewise takes the larger value, bounded by the last point.
        out.m_StartIdx = peak.m_StartIdx > leftIndex ? std::max(0, TruncIndex(leftIndex + 0.5))
                                                     : peak.m_StartIdx;
        out.m_EndIdx = peak.m_EndIdx >= rightIndex ? peak.m_EndIdx
                                                   : std::min(TruncIndex(rightIndex + 0.5), n - 1);
        out.m_dArea = CalcArea(parameter, out.m_StartIdx, out.m_EndIdx);
        out.m_dWidth = (x[U(b + 1)] - x[U(b)]) * (rightWidth - leftWidth);
        list[k] = out;
        positions[U(k)] = q;
        ++k;
    }
    // Cuts off the entries behind the kept ones, which are leftovers of the packing.
    list.SetSize(k);
    positions.resize(U(k));
}

// Computes a centroid from the samples above a cut level between baseline and apex. It answers 0
// on success and -1 when the peak does not end properly on both sides, in which case the entry is
// left unchanged.
int CPeakFinder::Centroid2_dd(int width, double percent, int apex, double, int, double baseline,
                              int, int, double threshold, CMSPeakEntry& entry) const {
    const std::vector<double>& x = XValues();
    const std::vector<double>& y = YValues();
    const int n = static_cast<int>(y.size());
    if (apex < 0 || apex >= n || n < 2)
        return -1;
    const double half = width / 2.0;
    // The offsets round odd widths outwards: around apex 10, width 4 gives 8 to 12 and width 5
    // gives 7 to 13.
    const int lo = std::max(0, TruncIndex(apex - half + 0.49999999));
    const int hi = std::min(n - 1, TruncIndex(apex + half + 0.50000001));
    const double top = y[U(apex)];
    const double level = baseline + percent * (top - baseline) * 0.01;

    int i = apex - 1;
    while (i > lo && y[U(i)] >= level) {
        // A sample above the apex means another peak and ends the walk, unless it is at most 10 %
        // higher and nearer than an eighth of the width, which passes as noise on the top.
        if (y[U(i)] > top && !(y[U(i)] <= 1.1 * top && i > apex - width / 8.0))
            break;
        --i;
    }
    int k = apex + 1;
    while (k < hi && y[U(k)] >= level) {
        if (y[U(k)] > top && !(y[U(k)] <= 1.1 * top && k < apex + width / 8.0))
            break;
        ++k;
    }
    if (i < 0 || k > n - 1)
        return -1;
    // Both ends must have dropped below the threshold inside the window. Reaching its edge means
    // that the flank did not end there.
    if (y[U(i)] >= threshold || y[U(k)] >= threshold || i <= lo || k >= hi)
        return -1;

    // Fractions of a step back to the exact crossing of the level: with level 5, a sample of 4
    // outside and 8 inside, it is 0.25. A flank that does not fall outwards gives 0, which avoids
    // dividing by zero.
    const double dr = y[U(k - 1)] - y[U(k)];
    const double dl = y[U(i + 1)] - y[U(i)];
    const double fr = dr > 0.0 ? (level - y[U(k)]) / dr : 0.0;
    const double fl = dl > 0.0 ? (level - y[U(i)]) / dl : 0.0;
    double area = 0.0, moment = 0.0;
    // The moment counts steps from i, so heights of 1, 2, 1 above the level give 8 / 4 and a
    // centroid at i + 2.
    for (int l = 1; l <= k - i - 1; ++l) {
        const double v = y[U(i + l)] - level;
        area += v;
        moment += v * l;
    }
    entry.m_StartIdx = TruncIndex(i + fl + 0.5);
    entry.m_EndIdx = TruncIndex(k - fr + 0.5);
    entry.m_dIntensity = top;
    if (area != 0.0) {
        const double c = i + moment / area;
        // The clamp keeps a point after r for the interpolation.
        const int r = std::clamp(TruncIndex(c), 0, n - 2);
        entry.m_dMass = x[U(r)] + (x[U(r + 1)] - x[U(r)]) * (c - r);
    } else {
        // With no area above the level, as when a single sample lies exactly on it, the apex gives
        // the mass.
        entry.m_dMass = x[U(apex)];
    }
    return 0;
}

} // namespace VEXA::QUOR

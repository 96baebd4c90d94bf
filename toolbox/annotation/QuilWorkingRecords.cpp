/*
 * Holds the data that the peak-finding steps work on: candidate lists searched by mass or index,
 * and a record of the spectrum's data points in a working and an untouched state. The untouched
 * state is either a second full array or a set of blocks saved from the working array before they
 * change. In the block form, a range has to go through Keep before it is written, and Window then
 * returns its old values. MakeUntouchedWhole finally swaps the saved blocks back in, after which
 * the single array holds the untouched points.
 */
#include "toolbox/annotation/QuilWorkingRecords.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/PerioTab.h"

namespace VEXA::QUOR {

// Zeroes a range by giving its whole pages back to the system, which on Linux makes private
// anonymous memory read as zeros at the next access. With 4096-byte pages, 2000 doubles at address
// 4112 end at 20112: the pages from 8192 to 16384 are given back, and the 510 values before and
// 466 after them are written.
void ClearSeries(double* first, size_t count) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(first);
    const uintptr_t end = begin + count * sizeof(double);
    const uintptr_t inner = (begin + page - 1) / page * page, innerEnd = end / page * page;
    // Fewer than two whole pages, or a refused madvise, falls back to writing each zero.
    if (page == 0 || count == 0 || innerEnd < inner + 2 * page ||
        madvise(reinterpret_cast<void*>(inner), innerEnd - inner, MADV_DONTNEED) != 0) {
        std::fill(first, first + count, 0.0);
        return;
    }
    // The partial pages at either end are written; doubles never straddle a page edge.
    std::fill(first, reinterpret_cast<double*>(inner), 0.0);
    std::fill(reinterpret_cast<double*>(innerEnd), first + count, 0.0);
}

// Grows the series to at least count values and zeroes the first count. A longer series is not
// shortened, and its values past count stay as they are.
void SizeClearedSeries(std::vector<double>& series, size_t count) {
    if (series.size() < count) {
        // Fresh memory from the system reads as zeros and takes no room until written;
        // resize writes its zeros, so it goes a stretch at a time, each given back.
        constexpr size_t kStretch = 32 * 1024; // values
        // Reserving first means the resizes below never reallocate, which would copy the values
        // and touch the pages already given back.
        series.reserve(count);
        while (series.size() < count) {
            const size_t from = series.size();
            series.resize(std::min(count, from + kStretch), 0.0);
            ClearSeries(series.data() + from, series.size() - from);
        }
    }
    // Needed even after growing, because the values the series held on entry have not been cleared
    // yet.
    ClearSeries(series.data(), count);
}

// ---- step base: an operation a step does not override is not carried out ----

CQUORError::ERRORCODES CQuilImpParameter::Do_AbInitioBaseline(CQuilFinderImp&) {
    return QUIL_STEP_NOT_IMPLEMENTED;
}
CQUORError::ERRORCODES CQuilImpParameter::Do_DetectPeaks(CQuilFinderImp&) {
    return QUIL_STEP_NOT_IMPLEMENTED;
}
CQUORError::ERRORCODES CQuilImpParameter::Do_QuilPeak(CQuilFinderImp&) {
    return QUIL_STEP_NOT_IMPLEMENTED;
}
CQUORError::ERRORCODES CQuilImpParameter::Do_PeakFit(CQuilFinderImp&) {
    return QUIL_STEP_NOT_IMPLEMENTED;
}

// ---- candidate lists ----

bool cmp_PeakInfo2Mass(const CPeakInfo2& a, const CPeakInfo2& b) {
    return a.dMass < b.dMass;
}

// Returns -1 for an empty list; among equal intensities the first peak wins, since only a strictly
// greater one replaces it.
int CPeaks2::FindMostIntensive() const {
    int best = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (best < 0 || items[i].dIntensity > items[static_cast<size_t>(best)].dIntensity)
            best = static_cast<int>(i);
    return best;
}

// Both ends of the range are inclusive. The result is -1 when no peak lies inside, and the list
// need not be sorted.
int CPeaks2::FindMostIntensive(double massFrom, double massTo) const {
    int best = -1;
    double bestValue = -1e20;
    for (size_t i = 0; i < items.size(); ++i) {
        const CPeakInfo2& p = items[i];
        if (p.dMass >= massFrom && p.dMass <= massTo && p.dIntensity > bestValue) {
            bestValue = p.dIntensity;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Needs the list in ascending order of the chosen field, since it bisects; the result is an index,
// or -1 for an empty list.
int CPeaks2::FindNearest(double CPeakInfo2::*field, double value) const {
    const int count = static_cast<int>(items.size());
    if (count == 0)
        return -1;
    if (count == 1)
        return 0;
    auto at = [&](int i) { return items[static_cast<size_t>(i)].*field; };
    int lo = 0, hi = count - 1, mid = 0;
    while (lo < hi) {
        mid = (lo + hi) / 2;
        if (at(mid) == value)
            break;
        if (value > at(mid))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // The bisection can stop up to two places from the nearest entry, so two neighbours on either
    // side are compared. For 36 in 10, 20, ..., 70 it probes 40, then 20, and stops with mid at 1;
    // the nearest value, 40, is at index 3. On a tie the lower index wins.
    int best = -1;
    double bestDistance = 0.0;
    for (int i = std::max(mid - 2, 0); i <= std::min(mid + 2, count - 1); ++i) {
        const double distance = std::fabs(at(i) - value);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int CPeaks2::FindNearestMass(double mass) const {
    return FindNearest(&CPeakInfo2::dMass, mass);
}

int CPeaks2::FindNearestIndex(double x) const {
    if (items.empty()) {
        CQUORError::Log(0, "findNearestIndex size == 0");
        return -1;
    }
    return FindNearest(&CPeakInfo2::dIndex, x);
}

void CPeaks2::ZeroIntensityForPeaksInRange(double massFrom, double massTo) {
    // The range search bisects on mass, so the list has to be in mass order here. Peaks are only
    // zeroed, not removed, which keeps the indices of the others valid.
    std::vector<int> inside;
    FindPeaksInRange(massFrom, massTo, inside);
    for (size_t ui = 0; ui < inside.size(); ++ui) {
        CPeakInfo2& peak = items[static_cast<size_t>(inside[ui])];
        CQUORError::Log(0, "ZeroIntensityForPeaksInRange ui %d, iPeaks[ui] %d, mass %f",
                        static_cast<int>(ui), inside[ui], peak.dMass);
        peak.dIntensity = 0.0;
    }
}

void CPeaks2::dump() const {
    for (const CPeakInfo2& p : items)
        CQUORError::Log(0, "dIndex %f dMass %f dIntensity %f dWidth %f", p.dIndex, p.dMass,
                        p.dIntensity, p.dWidth);
}

void CPeaks2::FindPeaksInRange(double massFrom, double massTo, std::vector<int>& out) const {
    // Both ends by bisection over the sorted masses. (Stepping one place from the nearest
    // peak of each end, as this once did, lost the peaks at the start of the list.)
    out.clear();
    // A reversed range comes out empty: the second search starts at first, where the masses
    // already exceed massTo.
    auto first = std::partition_point(
        items.begin(), items.end(), [massFrom](const CPeakInfo2& p) { return p.dMass < massFrom; });
    auto last = std::partition_point(first, items.end(),
                                     [massTo](const CPeakInfo2& p) { return p.dMass <= massTo; });
    for (auto it = first; it < last; ++it)
        out.push_back(static_cast<int>(it - items.begin()));
}

void CPeaks2::SortMass() {
    std::sort(items.begin(), items.end(), cmp_PeakInfo2Mass);
}

// ---- the untouched data points as changed blocks ----

void CChangedBlocks::Reset(const double* whole, int n) {
    m_whole = whole;
    m_n = std::max(n, 0);
    m_saved.clear();
    // Rounds up so that a partial last block gets an entry too. An empty entry means that the
    // block has not been saved and the array itself still holds its values.
    m_saved.resize(static_cast<size_t>((m_n + kBlock - 1) >> kBlockShift));
}

// Has to run before the range is written, as it copies the present values. The range is half-open
// and is clipped to the series; whole blocks are saved even if it covers only part of them.
void CChangedBlocks::Keep(int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, m_n);
    if (first >= end)
        return;
    for (int b = first >> kBlockShift; b <= (end - 1) >> kBlockShift; ++b) {
        std::vector<double>& saved = m_saved[static_cast<size_t>(b)];
        // Only the first call saves a block. Saving again after a write would replace the
        // untouched values with changed ones.
        if (saved.empty()) {
            const int from = b << kBlockShift;
            saved.assign(m_whole + from, m_whole + std::min(from + kBlock, m_n));
        }
    }
}

// Returns the untouched values of [first, end), with the result's element 0 standing for position
// first. Unlike Keep it does not clip, so the range has to lie within the series.
const double* CChangedBlocks::Window(int first, int end) const {
    if (first >= end)
        return m_whole + first;
    const int firstBlock = first >> kBlockShift, lastBlock = (end - 1) >> kBlockShift;
    bool changed = false;
    for (int b = firstBlock; b <= lastBlock && !changed; ++b)
        changed = !m_saved[static_cast<size_t>(b)].empty();
    if (!changed)
        return m_whole + first;
    // Some block was saved, so the range is pieced together in a shared buffer. The next call that
    // needs the buffer overwrites it, so a returned pointer must not be held across calls.
    m_window.resize(static_cast<size_t>(end - first));
    for (int i = first; i < end;) {
        const int b = i >> kBlockShift;
        const int pieceEnd = std::min(end, (b + 1) << kBlockShift);
        const std::vector<double>& saved = m_saved[static_cast<size_t>(b)];
        const double* from = saved.empty() ? m_whole + i : saved.data() + (i - (b << kBlockShift));
        std::copy(from, from + (pieceEnd - i), m_window.data() + (i - first));
        i = pieceEnd;
    }
    return m_window.data();
}

// Swaps rather than copies, so nothing is lost: the array gets the untouched values and the saved
// blocks get the changed ones. A second call would swap them back.
void CChangedBlocks::Exchange(double* whole) {
    for (size_t b = 0; b < m_saved.size(); ++b) {
        std::vector<double>& saved = m_saved[b];
        if (!saved.empty())
            std::swap_ranges(saved.begin(), saved.end(), whole + (b << kBlockShift));
    }
    m_whole = whole;
}

int CChangedBlocks::SavedBlocks() const {
    return static_cast<int>(
        std::count_if(m_saved.begin(), m_saved.end(), [](const auto& b) { return !b.empty(); }));
}

// ---- working record ----

namespace {
std::atomic<bool> g_untouchedWhole{false};
}

// The setting is shared by all records and is read when data points are taken; a record that
// already holds points keeps its form.
void CQuilInputData::SetUntouchedWhole(bool whole) {
    g_untouchedWhole = whole;
}
bool CQuilInputData::UntouchedWhole() {
    return g_untouchedWhole;
}

CQuilInputData::CQuilInputData(CPerioTab& table, CCalibrator& cal)
    : perioTab(table), calibrator(cal) {}

CQuilInputData::CQuilInputData(const CQuilInputData& other)
    : perioTab(other.perioTab), calibrator(other.calibrator) {
    *this = other;
}

CQuilInputData::~CQuilInputData() = default;

// Has to follow each change of the form or the vectors, because the raw pointers do not follow by
// themselves. In the Blocks form datapoints0 is null and untouched values come from the saved
// blocks; in the Turned form datapoints is null.
void CQuilInputData::SetPointers() {
    const bool any = m_form != EForm::None;
    datapoints = any && m_form != EForm::Turned ? m_series.data() : nullptr;
    datapoints0 = m_form == EForm::Whole ? m_second.data()
                                         : (m_form == EForm::Turned ? m_series.data() : nullptr);
}

void CQuilInputData::ReleaseDatapoints() {
    // Swapping with an empty temporary frees the memory, whereas clear() would keep the capacity.
    std::vector<double>().swap(m_series);
    std::vector<double>().swap(m_second);
    m_changed.Reset(nullptr, 0);
    m_form = EForm::None;
    SetPointers();
}

void CQuilInputData::TakeDatapoints(std::vector<double>&& untouched) {
    std::vector<double> second;
    // Copied before the release and the move: the move empties the source, and a failed allocation
    // here leaves the record's old points in place.
    if (UntouchedWhole())
        second = untouched;
    ReleaseDatapoints();
    m_series = std::move(untouched);
    nDatapoints = static_cast<int>(m_series.size());
    if (UntouchedWhole()) {
        m_second = std::move(second);
        m_form = EForm::Whole;
    } else {
        m_changed.Reset(m_series.data(), nDatapoints);
        m_form = EForm::Blocks;
    }
    SetPointers();
}

void CQuilInputData::AllocateDatapoints(int n) {
    ReleaseDatapoints();
    const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
    m_series.assign(size, 0.0);
    m_second.assign(size, 0.0);
    nDatapoints = n > 0 ? n : 0;
    m_form = EForm::Whole;
    SetPointers();
}

// Does nothing in the other forms. Afterwards the working values are no longer available as one
// array, so this belongs after the last use of datapoints.
void CQuilInputData::MakeUntouchedWhole() {
    if (m_form != EForm::Blocks)
        return;
    m_changed.Exchange(m_series.data());
    m_form = EForm::Turned;
    SetPointers();
}

CQuilInputData& CQuilInputData::operator=(const CQuilInputData& other) {
    if (this == &other)
        return *this;
    // The arrays first, so that a failed allocation leaves this record as it was.
    std::vector<double> series = other.m_series, second = other.m_second;
    CChangedBlocks changed = other.m_changed;
    m_series.swap(series);
    m_second.swap(second);
    std::swap(m_changed, changed);
    m_form = other.m_form;
    // The copied block store still points at the other record's series and has to be pointed at
    // this one's before it is read.
    m_changed.Rebase(m_series.data());
    SetPointers();

    patterns = other.patterns;
    iActualWorkingPattern = other.iActualWorkingPattern;
    // Assigns the table's contents; the address check skips this when both records use the same
    // table, as does the one for the calibrator.
    if (&perioTab != &other.perioTab)
        perioTab = other.perioTab;
    if (&calibrator != &other.calibrator)
        calibrator = other.calibrator;
    peakIndexMostIntensivePeak = other.peakIndexMostIntensivePeak;
    avedev = other.avedev;
    nDatapoints = other.nDatapoints;
    index = other.index;
    patternModel = other.patternModel;
    strictMode = other.strictMode;
    peaks0 = other.peaks0;
    peaks1 = other.peaks1;
    peaks = other.peaks;
    avedevAtIndex = other.avedevAtIndex;
    threshSN = other.threshSN;
    ACSNRatio = other.ACSNRatio;
    bUseFFT = other.bUseFFT;
    bExplicitWidth = other.bExplicitWidth;
    dExplicitSigma = other.dExplicitSigma;
    bLimitWidth = other.bLimitWidth;
    dWidthLimit = other.dWidthLimit;
    return *this;
}

} // namespace VEXA::QUOR

/*
 * Finds where an isotope pattern begins within a segment of a spectrum and moves the record's
 * index there when the deconvolutions support it. The GetSinglePeak calls take the segment from
 * the fitter and pass it to SelectSinglePeak, which pads it to a power of two, deconvolves the
 * remaining data and, except for the plain selection, the untouched data too, then lets a Decide
 * function choose the position. The index is written only once the deconvolutions have succeeded.
 * Segments and results sit in member buffers that selections overwrite, so one object cannot serve
 * two threads at once. CorrelationChargeAnalysis stands apart and leaves the index alone.
 */
#include "toolbox/annotation/QuilFFTMethods.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "toolbox/annotation/MrqQuil.h"
#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/Parallel.h"

namespace VEXA::QUOR {

namespace {

constexpr double kLowest = -8.98846567431158e307; // -2^1023
// Positions 0 to 19 are not searched by the selections. Because their searches start here or
// later, a kBest of 0 can only mean that nothing was taken.
constexpr int kFirstSearched = 20;
constexpr CQUORError::ERRORCODES kMissingWork = 417;

// First position of the largest value over first .. last; kLowest and first when empty.
void FirstLargest(const std::vector<double>& v, int first, int last, int& at, double& value) {
    at = first;
    value = kLowest;
    for (int k = first; k <= last; ++k)
        if (v[k] > value)
            value = v[k], at = k;
}

// One switch for all objects of the process, atomic so that it can be set while selections on
// other threads read it.
std::atomic<bool> g_shareEqualDeconvolutions{true};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // Compares bytes, not values: 0.0 and -0.0 differ, while NaNs with the same bits match. The
    // size test must come first, as memcmp reads a.size() values from both.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

void CQuilFFTMethods::SetShareEqualDeconvolutions(bool share) {
    g_shareEqualDeconvolutions = share;
}

bool CQuilFFTMethods::ShareEqualDeconvolutions() {
    return g_shareEqualDeconvolutions;
}

CQuilFFTMethods::CQuilFFTMethods() : m_pFFT(new CFFT(CFFT::FFTW)), m_pFFT0(new CFFT(CFFT::FFTW)) {}

CQuilFFTMethods::~CQuilFFTMethods() {
    delete m_pFFT;
    delete m_pFFT0;
}

// The copy gets transforms of its own, since each destructor deletes what its object holds. The
// scratch buffers are not copied; a selection fills them before it reads them.
CQuilFFTMethods::CQuilFFTMethods(const CQuilFFTMethods& other)
    : m_pFFT(new CFFT(*other.m_pFFT)), m_pFFT0(new CFFT(*other.m_pFFT0)) {}

CQUORError::ERRORCODES CQuilFFTMethods::CorrelationChargeAnalysis(CQuilInputData* input,
                                                                  const CMrqQuil& fitter, double) {
    // Counted before the checks, so a call refused with 417 counts as well.
    ++m_nCorrelationCalls;
    if (input == nullptr || input->datapoints == nullptr || input->iActualWorkingPattern < 0 ||
        input->iActualWorkingPattern >= static_cast<int>(input->patterns.size()))
        return kMissingWork;
    const CQuilInputDataPattern& pattern =
        input->patterns[static_cast<size_t>(input->iActualWorkingPattern)];
    int first = 0, last = 0;
    fitter.CalcSegmentSize(*input, 0.4, first, last);
    // last is one past the final point taken. Clamping it to first as well as to the data size
    // keeps the range below valid: limits 950 and 1100 on 1000 points become 950 and 1000, and
    // limits wholly beyond the data give an empty segment.
    first = std::clamp(first, 0, input->nDatapoints);
    last = std::clamp(last, first, input->nDatapoints);
    const std::vector<double> segment(input->datapoints + first, input->datapoints + last);

    // The calibrator maps positions of the segment while the correlations run.
    struct SOffset {
        CCalibrator& cal;
        const int kept;
        // Restoring in a destructor covers the early return after a failed autocorrelation, and an
        // exception, as well as the normal end.
        ~SOffset() { cal.SetIndexOffset(kept); }
    } offset{input->calibrator, input->calibrator.GetIndexOffset()};
    // first is added to the offset already in force rather than replacing it: with first 500,
    // element 3 of the segment is data point 503.
    input->calibrator.SetIndexOffset(offset.kept + first);

    std::vector<double> axis, covariance, correlation;
    int error = CQUORError::OK;
    m_pFFT->AutoCorrelationAndCovariance(segment, input->calibrator, &axis, &covariance,
                                         &correlation, error);
    if (error != CQUORError::OK) {
        CQUORError::Log(2, "AutoCorrelationAndCovariance failed %d!", error);
        return error;
    }
    const std::vector<double> widths(pattern.massesTheory.size(), 0.2);
    const std::vector<double> masses = pattern.massesTheory;
    // The first covariance value serves as the variance, so the autocorrelation has to succeed
    // before the cross-correlation can run. An empty result passes 0.
    const double variance = covariance.empty() ? 0.0 : covariance.front();
    std::vector<double> crossAxis, crossCovariance, crossCorrelation;
    m_pFFT->PatternCrossCorrelationAndCovariance(
        segment, input->calibrator, masses, pattern.intensitiesTheory, widths, variance, &crossAxis,
        &crossCovariance, &crossCorrelation, error);
    if (error != CQUORError::OK)
        CQUORError::Log(2, "PatternCrossCorrelationAndCovariance failed %d!", error);
    return error;
}

// Assigns into the transforms this object already owns, so no pointer changes hands. The target
// keeps its own scratch and call count.
CQuilFFTMethods& CQuilFFTMethods::operator=(const CQuilFFTMethods& other) {
    if (this != &other) {
        *m_pFFT = *other.m_pFFT;
        *m_pFFT0 = *other.m_pFFT0;
    }
    return *this;
}

int CQuilFFTMethods::TransformSize(int cnt) {
    int exponent = 0;
    // frexp gives cnt as m * 2^exponent with m at least 0.5 and below 1, so the power lies
    // strictly above cnt: 15 gives 16, but 16 gives 32. That leaves position cnt, which the
    // searches include, inside the segment.
    std::frexp(static_cast<double>(cnt), &exponent);
    return 1 << exponent;
}

void CQuilFFTMethods::FillSegment(const double* data, int n, int left, int size,
                                  std::vector<double>& segment) {
    // Without data, hi and last are both 0, so the pointer is not read and the segment becomes all
    // zeros.
    FillSegment(data, 0, std::max(n, 0), n > 0 ? data[n - 1] : 0.0, left, size, segment);
}

void CQuilFFTMethods::FillSegment(const double* window, int lo, int hi, double last, int left,
                                  int size, std::vector<double>& segment) {
    segment.resize(static_cast<size_t>(std::max(size, 0)));
    for (int k = 0; k < size; ++k) {
        const int i = left + k;
        segment[k] = i >= lo && i < hi ? window[i - lo] : last;
    }
}

CQuilFFTMethods::SMaximum CQuilFFTMethods::FindMaximum(const std::vector<double>& out,
                                                       const std::vector<double>& remaining,
                                                       int first, int cnt) {
    SMaximum m;
    m.best = kLowest;
    // Counts the positions passed since the last take, cleared points included. With 5.0 taken at
    // position 30, positions 31 to 40 need more than 5.0; if none has it, position 41 needs more
    // than 10.0.
    int since = 0;
    const int last = std::min(cnt, static_cast<int>(std::min(out.size(), remaining.size())) - 1);
    for (int k = std::max(first, 0); k <= last; ++k) {
        const bool data = remaining[k] != 0.0;
        if (out[k] > m.best && since < 10 && data) {
            m.best = out[k], m.kBest = k, since = 0;
        } else if (out[k] > 2.0 * m.best && since >= 10 && data) {
            // While nothing has been taken, 2.0 * kLowest overflows to minus infinity, so a finite
            // value at the first point with data is still taken after a long run of cleared
            // points.
            m.best = out[k], m.kBest = k, since = 0;
        } else {
            ++since;
        }
    }
    return m;
}

CQUORError::ERRORCODES CQuilFFTMethods::Decide1(const SDeconvolved& d, bool aheadOfIndex, int& p) {
    const SMaximum m = FindMaximum(*d.out, *d.remaining, kFirstSearched, d.cnt);
    if (m.kBest == 0)
        return CQUORError::OK;
    // With the flag set, a maximum too far back leaves p alone. For W 100 and z 2 the tolerance is
    // 5 points: with p at 200, a maximum at 195 is ignored and one at 196 is taken. Without the
    // flag, p follows the maximum in either direction.
    if (aheadOfIndex && m.kBest + Rnd(0.1 * d.W / d.z) <= p)
        return CQUORError::OK;
    p = m.kBest;
    return CQUORError::OK;
}

// Beyond the stated rule that a maximum the untouched data's deconvolution does not
// confirm is refused (415): the comparison is there for maxima of data that earlier
// patterns consumed. Where the remaining data's deconvolution has its largest value at
// the candidate itself and the candidate's point is still what it was in the untouched
// data, the untouched data's deconvolution misses it only because a strong pattern beside
// it, since subtracted, dominates that deconvolution: a species at 15 times the noise
// 2.5 Da above one 50 times higher (its lines between the strong one's) was refused. Such
// a candidate keeps its place instead of being refused. With nothing consumed in the
// segment (no untouched series of its own) the two deconvolutions are one, and their
// verdict stands.
bool CQuilFFTMethods::Unconsumed(const SDeconvolved& d, int p) {
    if (d.untouched == nullptr)
        return false;
    const std::vector<double>& remaining = *d.remaining;
    const std::vector<double>& untouched = *d.untouched;
    if (p < 0 || p >= static_cast<int>(std::min(remaining.size(), untouched.size())))
        return false;
    const double before = untouched[static_cast<size_t>(p)];
    // A loss of up to a tenth still counts as unconsumed: for 1000 before, 950 passes and 850 does
    // not. A point without positive untouched data never passes.
    return before > 0.0 && remaining[static_cast<size_t>(p)] >= 0.9 * before;
}

CQUORError::ERRORCODES CQuilFFTMethods::Decide2(const SDeconvolved& d, bool aheadOfIndex, int& p) {
    const std::vector<double>& out = *d.out;
    const std::vector<double>& out0 = *d.out0;
    const int lastK = std::min(d.cnt, static_cast<int>(std::min(out.size(), out0.size())) - 1);
    // The search reaches back 1.1 mass units from p, but not below kFirstSearched: with W 100 and
    // p 500 it starts at 390.
    const int back = p - Rnd(1.1 * d.W);
    const int start = back > kFirstSearched ? back : kFirstSearched;

    int k0 = 0, kG = 0;
    double max0 = 0.0, maxG = 0.0;
    FirstLargest(out0, start, lastK, k0, max0);
    FirstLargest(out, start, lastK, kG, maxG);
    const SMaximum m = FindMaximum(out, *d.remaining, start, d.cnt);
    const int kBest = m.kBest;

    const double z = d.z;
    // The demand on the untouched deconvolution depends on where kBest lies relative to its
    // largest value. With max0 1000 at k0 500, W 100 and z 1, a value above 100 passes anywhere,
    // one above 30 passes beyond 800 or before 490, and before 300 any value passes.
    const bool accepted = out0[kBest] > 0.1 * max0 ||
                          (out0[kBest] > 0.03 * max0 && kBest > k0 + Rnd(3.0 * d.W / z)) ||
                          (kBest < k0 - Rnd(0.1 * d.W / z) && out0[kBest] > 0.03 * max0) ||
                          kBest < k0 - Rnd(2.0 * d.W / z);
    // A current position holding more than half the best value, and a positive untouched one, is
    // not given up: with best 100, 60 at p keeps it. The range test on p must stay ahead of the
    // two reads.
    const bool currentStrong = std::fabs((p - kG) * d.W) < 0.2 ||
                               (p >= 0 && p <= lastK && out[p] > 0.5 * m.best && out0[p] > 0.0);
    // Here the flag widens the choice, unlike in Decide1: with it kBest may lie up to just under
    // 1.1 mass units behind p, without it only beyond p.
    const bool ahead = aheadOfIndex ? kBest + Rnd(1.1 * d.W) > p : kBest > p;
    if (kBest != 0 && ahead && accepted && !currentStrong) {
        p = kBest;
        return CQUORError::OK;
    }
    if (!accepted && std::abs(kG - p) <= Rnd(0.1 * d.W / z) && maxG > 0.0 && Unconsumed(d, p))
        return CQUORError::OK; // the candidate stays where it is
    return accepted ? CQUORError::OK : NOT_ACCEPTED;
}

// Works like Decide2, but searches the whole segment, gives a strong current position no
// protection and has no exception for unconsumed candidates, so an unaccepted maximum always ends
// in 415.
CQUORError::ERRORCODES CQuilFFTMethods::Decide3(const SDeconvolved& d, bool aheadOfIndex, int& p) {
    const std::vector<double>& out0 = *d.out0;
    const int lastK = std::min(d.cnt, static_cast<int>(std::min(d.out->size(), out0.size())) - 1);
    int k0 = 0;
    double max0 = 0.0;
    // For cnt 16 to 19 the range is empty and max0 is kLowest. A tenth of that is still hugely
    // negative, so the acceptance test passes for ordinary values and p stays with code OK.
    FirstLargest(out0, kFirstSearched, lastK, k0, max0);
    const SMaximum m = FindMaximum(*d.out, *d.remaining, kFirstSearched, d.cnt);
    const int kBest = m.kBest;

    const double z = d.z;
    const bool accepted = out0[kBest] > 0.1 * max0 ||
                          (out0[kBest] > 0.03 * max0 && kBest > k0 + Rnd(3.0 * d.W / z)) ||
                          (kBest < k0 - Rnd(0.1 * d.W / z) && out0[kBest] > 0.03 * max0) ||
                          kBest < k0 - Rnd(2.0 * d.W / z);
    // The tolerance backwards is half that of Decide2: with W 100, kBest must lie above p - 55.
    const bool ahead = aheadOfIndex ? kBest + Rnd(0.55 * d.W) > p : kBest > p;
    if (kBest != 0 && ahead && accepted) {
        p = kBest;
        return CQUORError::OK;
    }
    return accepted ? CQUORError::OK : NOT_ACCEPTED;
}

CQUORError::ERRORCODES CQuilFFTMethods::SelectSinglePeak(CQuilInputData& input, int left, int right,
                                                         E_SELECTION selection, bool aheadOfIndex) {
    const int pi = input.iActualWorkingPattern;
    if (pi < 0 || pi >= static_cast<int>(input.patterns.size()))
        return kMissingWork;
    const CQuilInputDataPattern& pattern = input.patterns[pi];
    const bool withUntouched = selection != SELECT_PLAIN;
    if (pattern.massesTheory.empty() || input.datapoints == nullptr || input.nDatapoints <= 0 ||
        (withUntouched && !input.Untouched()))
        return kMissingWork;

    // Widening the segment to hold the index puts p, for an index of 0 or more, within 0 .. cnt,
    // as the decisions expect.
    left = std::max(std::min(left, input.index), 0);
    right = std::max(std::max(right, input.index), 0);
    const int cnt = std::max(right - left, 0);
    const int size = TransformSize(cnt);
    // In terms of cnt the limit is 16: 15 points round up to 16 and are refused, 16 points round
    // up to 32 and go on.
    if (size < 32)
        return SEGMENT_TOO_SHORT;

    const int n = input.nDatapoints;
    FillSegment(input.datapoints, n, left, size, m_segment);
    if (withUntouched) {
        // The untouched series in a row over the points the segment takes from the data.
        const CUntouchedPoints untouched = input.Untouched();
        // With n 1000, left 900 and size 256, the window covers points 900 to 999, and the other
        // 156 positions repeat point 999.
        const int lo = std::clamp(left, 0, n), hi = std::clamp(left + size, lo, n);
        FillSegment(untouched.Window(lo, hi), lo, hi, untouched[n - 1], left, size, m_segment0);
    }

    double W = 0.0;
    // W is taken at the pattern's first mass and then used for the whole segment.
    const CQUORError::ERRORCODES calibration =
        input.calibrator.MassWidthToIndex(pattern.massesTheory.front(), 1.0, W);
    if (calibration != CQUORError::OK)
        return calibration;
    // Has to follow both fills, as it compares the finished segments, padding included.
    const bool shared =
        withUntouched && g_shareEqualDeconvolutions && SameBits(m_segment, m_segment0);
    const bool both = withUntouched && !shared;
    // The two deconvolutions share nothing but the plans: on two cores where there are two.
    // On one, one after the other on the same transforms (whose work arrays at 1e7 points are
    // a few megabytes).
    int errors[2] = {CQUORError::OK, CQUORError::OK};
    // Each k has its own segment, output and error slot, and the parallel branch adds separate
    // transforms, so the two runs write to nothing in common.
    const auto deconvolve = [&](size_t k, CFFT& fft) {
        fft.PatternDeconvolution(k == 0 ? &m_segment : &m_segment0, &pattern.intensitiesTheory,
                                 k == 0 ? &m_out : &m_out0, W, pattern.charge, errors[k], 2.0, 2, 4,
                                 0.5);
    };
    if (both && WorkerCount() > 1) {
        ParallelFor(0, 2, 1, [&](size_t first, size_t last) {
            for (size_t k = first; k < last; ++k)
                deconvolve(k, k == 0 ? *m_pFFT : *m_pFFT0);
        });
    } else {
        // A failure of the first run skips the second; the parallel branch runs both, and the loop
        // below then reports the remaining data's error first.
        for (size_t k = 0; k < (both ? 2u : 1u) && errors[0] == CQUORError::OK; ++k)
            deconvolve(k, *m_pFFT);
    }
    for (const int error : errors)
        if (error != CQUORError::OK)
            return error;

    // The remaining data from the left end on are the segment itself up to cnt (the
    // segment ends inside the data there).
    const SDeconvolved d{&m_out,         both ? &m_out0 : &m_out,     &m_segment, cnt, W,
                         pattern.charge, both ? &m_segment0 : nullptr};
    int p = input.index - left;
    CQUORError::ERRORCODES code = CQUORError::OK;
    switch (selection) {
    case SELECT_PLAIN:
        code = Decide1(d, aheadOfIndex, p);
        break;
    case SELECT_CHARGE1:
        code = Decide2(d, aheadOfIndex, p);
        break;
    case SELECT_MULTI:
        code = Decide3(d, aheadOfIndex, p);
        break;
    }
    // Written on refusal too, which is harmless: a refusing decision leaves p as it was, so left +
    // p gives the old index back.
    input.index = left + p;
    return code;
}

namespace {

// The fitter's segment of the working pattern for the candidate's width, at least 2 Da.
bool Segment(const CQuilInputData& input, const CMrqQuil& fitter, int& left, int& right) {
    const int k = input.peakIndexMostIntensivePeak;
    if (k < 0 || k >= static_cast<int>(input.peaks0.items.size()))
        return false;
    // A candidate 1.4 wide is treated as 2.0 wide, one 3.5 wide keeps its width.
    const double w = std::max(input.peaks0.items[static_cast<size_t>(k)].dWidth, 2.0);
    fitter.CalcSegmentSize(input, w, left, right);
    return true;
}

} // namespace

// The null test must precede Segment, which takes a reference. The two variants below differ from
// this one only in the selection they pass on.
CQUORError::ERRORCODES CQuilFFTMethods::GetSinglePeak(CQuilInputData* input, const CMrqQuil& fitter,
                                                      bool aheadOfIndex) {
    int left = 0, right = 0;
    if (input == nullptr || !Segment(*input, fitter, left, right))
        return kMissingWork;
    return SelectSinglePeak(*input, left, right, SELECT_PLAIN, aheadOfIndex);
}

// Needs the untouched series in the record; without it the selection returns 417 before anything
// is transformed.
CQUORError::ERRORCODES CQuilFFTMethods::GetSinglePeak2(CQuilInputData* input,
                                                       const CMrqQuil& fitter, bool aheadOfIndex) {
    int left = 0, right = 0;
    if (input == nullptr || !Segment(*input, fitter, left, right))
        return kMissingWork;
    return SelectSinglePeak(*input, left, right, SELECT_CHARGE1, aheadOfIndex);
}

// Needs the untouched series as GetSinglePeak2 does, and leads to Decide3.
CQUORError::ERRORCODES CQuilFFTMethods::GetSinglePeak3(CQuilInputData* input,
                                                       const CMrqQuil& fitter, bool aheadOfIndex) {
    int left = 0, right = 0;
    if (input == nullptr || !Segment(*input, fitter, left, right))
        return kMissingWork;
    return SelectSinglePeak(*input, left, right, SELECT_MULTI, aheadOfIndex);
}

} // namespace VEXA::QUOR

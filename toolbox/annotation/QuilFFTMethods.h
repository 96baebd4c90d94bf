#pragma once
// Single-peak selection by pattern deconvolution: a segment of the spectrum is
// deconvolved by the working isotope pattern, so that a maximum stands where the first
// peak of a copy of the pattern lies; the strongest such maximum, under a persistence
// rule, with consumed data excluded and compared against the deconvolution of the
// untouched data, may move the candidate's data index.
//
// Codes: 1 done (index moved or left); 415 the strongest maximum was not accepted (index
// left); 416 the segment is shorter than 32 points after rounding up to a power of two;
// otherwise the calibrator's or the deconvolution's code, before index is touched.

#include <vector>

#include "toolbox/numerics/FFT.h"
#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

class CMrqQuil;
class CQuilInputData;

class CQuilFFTMethods {
public:
    static constexpr CQUORError::ERRORCODES NOT_ACCEPTED = 415;
    static constexpr CQUORError::ERRORCODES SEGMENT_TOO_SHORT = 416;

    CQuilFFTMethods();
    ~CQuilFFTMethods();
    CQuilFFTMethods(const CQuilFFTMethods& other);
    CQuilFFTMethods& operator=(const CQuilFFTMethods& other);

    // ---- the selections on the working record ----

    // Each cuts the segment that the fitter gives for the working pattern with peaks at
    // least 2 Da wide (the candidate's width when larger) and may move input->index.
    // GetSinglePeak suits any pattern; GetSinglePeak2 a time-of-flight pattern of charge
    // 1 (it compares with the untouched data and keeps a strong current position);
    // GetSinglePeak3 the multi-pattern kinds. 417 for a null or incomplete record.
    CQUORError::ERRORCODES GetSinglePeak(CQuilInputData* input, const CMrqQuil& fitter,
                                         bool aheadOfIndex);
    CQUORError::ERRORCODES GetSinglePeak2(CQuilInputData* input, const CMrqQuil& fitter,
                                          bool aheadOfIndex);
    CQUORError::ERRORCODES GetSinglePeak3(CQuilInputData* input, const CMrqQuil& fitter,
                                          bool aheadOfIndex);

    // The selection over the data segment [left, right] that the pattern fitter gives for
    // the working pattern (widened to hold the current index): 1 plain (any pattern),
    // 2 with the untouched data and the strength of the current position (time-of-flight
    // charge 1), 3 with the untouched data (multi-pattern kinds). May move input.index.
    // 417 when the record has no working pattern with masses or no data.
    enum E_SELECTION : int { SELECT_PLAIN = 1, SELECT_CHARGE1 = 2, SELECT_MULTI = 3 };
    CQUORError::ERRORCODES SelectSinglePeak(CQuilInputData& input, int left, int right,
                                            E_SELECTION selection, bool aheadOfIndex);

    // The autocorrelation of the data segment of the working pattern (peaks 0.4 Da wide,
    // the last index not taken), then its cross-correlation with the pattern's lines
    // (0.2 Da wide each) against the segment's variance; the results are discarded. The
    // calibrator's index offset is moved to the segment for the calls and restored.
    // 1, or the code of the correlation that failed; 417 for a null record or one
    // without a working pattern or data. Counts its calls; the third argument is unused.
    CQUORError::ERRORCODES CorrelationChargeAnalysis(CQuilInputData* input, const CMrqQuil& fitter,
                                                     double unused);
    int GetCorrelationCalls() const { return m_nCorrelationCalls; }

    // ---- the steps the selections share, on plain arrays ----

    // The transform length for a segment of cnt points: the power of two above cnt
    // (1 for cnt 0).
    static int TransformSize(int cnt);
    // size values of data from position left on; where the data end first, the last
    // data value repeats.
    static void FillSegment(const double* data, int n, int left, int size,
                            std::vector<double>& segment);
    // The same from a window of the data: window[0 .. hi - lo) are the data at lo .. hi - 1,
    // which must be every point of the segment inside the data; last is the data's last.
    static void FillSegment(const double* window, int lo, int hi, double last, int left, int size,
                            std::vector<double>& segment);

    // The persistent maximum of out over first .. cnt (inclusive): within ten positions of
    // the last take a larger value wins, afterwards only one above twice the best;
    // positions whose remaining data (remaining[k], the data from the segment's left end
    // on) is exactly 0 are never taken. kBest 0 means none was taken.
    struct SMaximum {
        int kBest = 0;
        double best = 0.0;
    };
    static SMaximum FindMaximum(const std::vector<double>& out,
                                const std::vector<double>& remaining, int first, int cnt);

    // The decisions of the three selections on deconvolved segments. p is the current
    // data index relative to the segment's left end, W the data points per mass unit, z
    // the charge. Each writes the new relative position into p when the index moves and
    // returns the selection's code.
    struct SDeconvolved {
        const std::vector<double>* out = nullptr;       // of the remaining data
        const std::vector<double>* out0 = nullptr;      // of the untouched data
        const std::vector<double>* remaining = nullptr; // remaining data from the left end on
        int cnt = 0;
        double W = 0.0;
        int z = 1;
        const std::vector<double>* untouched = nullptr; // untouched data (null: the remaining)
    };
    static CQUORError::ERRORCODES Decide1(const SDeconvolved& d, bool aheadOfIndex, int& p);
    static CQUORError::ERRORCODES Decide2(const SDeconvolved& d, bool aheadOfIndex, int& p);
    static bool Unconsumed(const SDeconvolved& d, int p);
    static CQUORError::ERRORCODES Decide3(const SDeconvolved& d, bool aheadOfIndex, int& p);

    // Integer part of x + 0.5.
    static int Rnd(double x) { return static_cast<int>(x + 0.5); }

    // Where the remaining and the untouched data of a segment are the same bit for bit
    // (nothing cleared there yet), the untouched data's deconvolution is the remaining
    // data's, so it is not transformed a second time. Off: both are always transformed
    // (the comparison run of the tests).
    static void SetShareEqualDeconvolutions(bool share);
    static bool ShareEqualDeconvolutions();

private:
    CFFT* m_pFFT;
    // The untouched data's deconvolution runs beside the remaining data's, on its own
    // transforms and work arrays.
    CFFT* m_pFFT0;
    int m_nCorrelationCalls = 0; // calls of this object; a copy starts at 0
    // Scratch of the selections, reused from candidate to candidate.
    std::vector<double> m_segment, m_segment0, m_out, m_out0;
};

} // namespace VEXA::QUOR

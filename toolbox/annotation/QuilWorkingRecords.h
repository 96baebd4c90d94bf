#pragma once
// The records through which the four annotation steps talk: the step base, the input
// record of one detection with its candidate patterns and candidate peak lists, and the
// output record of one pattern fit. The strategy owns them; each step fills its part.

#include <string>
#include <vector>

#include "toolbox/numerics/CurveAtPoints.h"
#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/Parameter.h"

namespace VEXA::QUOR {

class CCalibrator;
class CPerioTab;
class CQuilFinderImp;

// Step code of a step that this build does not carry out.
inline constexpr CQUORError::ERRORCODES QUIL_STEP_NOT_IMPLEMENTED = 450;

// Base of the four annotation steps. Each step overrides the one operation that is its
// own; the others answer 450.
class CQuilImpParameter : public CParameter {
public:
    CQuilImpParameter() = default;
    CQuilImpParameter(const CQuilImpParameter&) = default;
    CQuilImpParameter& operator=(const CQuilImpParameter&) = default;
    ~CQuilImpParameter() override = default;

    virtual CQUORError::ERRORCODES Do_AbInitioBaseline(CQuilFinderImp& imp);
    virtual CQUORError::ERRORCODES Do_DetectPeaks(CQuilFinderImp& imp);
    virtual CQUORError::ERRORCODES Do_QuilPeak(CQuilFinderImp& imp);
    virtual CQUORError::ERRORCODES Do_PeakFit(CQuilFinderImp& imp);

    int Get_StepNumber() const { return m_stepNumber; }

protected:
    // 1 ab-initio baseline, 2 candidate detection, 3 isotope pattern, 4 pattern fit.
    int m_stepNumber = 0;
};

// One candidate peak.
struct CPeakInfo2 {
    double dIndex = 0.0;     // fractional data index
    double dMass = 0.0;      // m/z
    double dWidth = 0.0;     // full width at half maximum, Da
    double dIntensity = 0.0; // above the baseline; 0 or less means used up
    double dSNRatio = 0.0;
};

bool cmp_PeakInfo2Mass(const CPeakInfo2& a, const CPeakInfo2& b);

// Sets count values from first on to +0.0. The whole memory pages inside the range are
// handed back to the system instead of written: they read as zeros again and take memory
// only once something is written to them, so a series as long as the spectrum that holds
// a few patterns (the model series) costs the pages of its patterns only. The values must
// come from the C++ allocator (private anonymous memory, which the system refills with
// zeros); a range of less than two pages is written.
void ClearSeries(double* first, size_t count);

// Makes the series at least count values long with the first count +0.0, as resizing
// and clearing it would, without ever having all of a long series resident: values added
// are written a stretch at a time and each stretch is given back (ClearSeries) before the
// next, so a spectrum-long model series never holds all its pages at once.
void SizeClearedSeries(std::vector<double>& series, size_t count);

// A second series beside a whole one from which it differs in few places: it is held as
// the whole series plus its own values of the blocks (kBlock values each) in which the two
// may differ. Keep saves a block before the whole series is first written in it; outside
// the saved blocks the second series reads the whole one. Not for readers on several
// threads at once: Window reuses one buffer.
class CChangedBlocks {
public:
    static constexpr int kBlockShift = 12;
    static constexpr int kBlock = 1 << kBlockShift;

    // Starts over: the second series equals whole[0 .. n), which stays the caller's.
    void Reset(const double* whole, int n);
    // The same saved blocks over a copy of the whole series.
    void Rebase(const double* whole) { m_whole = whole; }
    // To be called before whole[first .. end) is written (clipped to the series).
    void Keep(int first, int end);
    double At(int i) const {
        const std::vector<double>& saved = m_saved[static_cast<size_t>(i >> kBlockShift)];
        return saved.empty() ? m_whole[i] : saved[static_cast<size_t>(i & (kBlock - 1))];
    }
    // The second series' values first .. end - 1 in a row (0 <= first <= end <= size):
    // the whole series itself where no block of the range is saved, else a copy in a
    // buffer that the next call reuses.
    const double* Window(int first, int end) const;
    // Exchanges the saved blocks with the values of whole (the series this was reset on)
    // there: whole becomes the second series, and the blocks hold the former whole
    // series' values, so At and Window read that one from then on.
    void Exchange(double* whole);
    int SavedBlocks() const;
    int Size() const { return m_n; }

private:
    const double* m_whole = nullptr;
    int m_n = 0;
    std::vector<std::vector<double>> m_saved; // per block; empty while the block is unchanged
    mutable std::vector<double> m_window;
};

// Read access to the untouched data points, whichever form holds them: a whole series (a
// plain pointer converts) or the originals of the working series' changed blocks.
class CUntouchedPoints {
public:
    CUntouchedPoints() = default;
    CUntouchedPoints(const double* whole) : m_whole(whole) {}
    explicit CUntouchedPoints(const CChangedBlocks* blocks) : m_blocks(blocks) {}
    explicit operator bool() const { return m_whole != nullptr || m_blocks != nullptr; }
    double operator[](int i) const { return m_whole ? m_whole[i] : m_blocks->At(i); }
    // Values first .. end - 1 in a row (0 <= first <= end <= the series' size); valid
    // until the next Window of the same record.
    const double* Window(int first, int end) const {
        return m_whole ? m_whole + first : m_blocks->Window(first, end);
    }

private:
    const double* m_whole = nullptr;
    const CChangedBlocks* m_blocks = nullptr;
};

// A list of candidate peaks. Lookups answer -1 (or nothing) for no peak.
// The implicit destructor frees the entries.
class CPeaks2 {
public:
    void push_back(CPeakInfo2 peak) { items.push_back(peak); }
    // Largest intensity, the first on ties.
    int FindMostIntensive() const;
    // Largest intensity among massFrom <= mass <= massTo, the first on ties.
    int FindMostIntensive(double massFrom, double massTo) const;
    // For a list sorted by ascending mass: the peak nearest to the mass, the lower index
    // on ties.
    int FindNearestMass(double mass) const;
    // The same over the data index (the list is in ascending index order as it is in
    // ascending mass order): the nearest dIndex, the lower list position on ties.
    int FindNearestIndex(double x) const;
    // Sets the intensity of every peak with massFrom <= mass <= massTo to 0 (used up).
    void ZeroIntensityForPeaksInRange(double massFrom, double massTo);
    // One trace line per peak at level 0.
    void dump() const;
    // For a list sorted by ascending mass: the indices, ascending, of the peaks with
    // massFrom <= mass <= massTo.
    void FindPeaksInRange(double massFrom, double massTo, std::vector<int>& out) const;
    void SortMass();

    std::vector<CPeakInfo2> items;

private:
    // Bisection over the ascending field, then the nearest of the entries from two
    // before to two after the last probe.
    int FindNearest(double CPeakInfo2::*field, double value) const;
};

// One candidate isotope pattern (one charge) of the current candidate.
struct CQuilInputDataPattern {
    int charge = 0;
    int peakIndexFirstOfSeries = 0; // index into peaks of the first peak of the series
    int iMostIntens = 0;            // index of the most intense theoretical peak
    std::vector<double> intensitiesTheory;
    std::vector<double> massesTheory;
    int start_index = 0; // data index range of the pattern
    int end_index = 0;
    double globalScore = 0.0;
    double score = 0.0;
    double scoreMass = 0.0;
    double scoreIntensity = 0.0;
};

// The fit of one pattern.
struct CQuilOutputData {
    double dPosition = 0.0;
    double dPositionError = 0.0;
    double dPositionGauss = 0.0;
    double dPositionErrorGauss = 0.0;
    double dMassShift = 0.0;
    double dMassFirstPeak = 0.0;
    double dMassGroup = 0.0;
    double dHeight = 0.0;
    double dSpare1 = 0.0;
    double dSigma = 0.0;
    double dSigmaError = 0.0;
    double dSigmaGauss = 0.0;
    double dSigmaErrorGauss = 0.0;
    double dOffset = 0.0;
    double dChiSq = 0.0;
    double dPositionEMG = 0.0;
    double dPositionErrorEMG = 0.0;
    double dHeightEMG = 0.0;
    double dSpare2 = 0.0;
    double dSigmaEMG = 0.0;
    double dSigmaErrorEMG = 0.0;
    double dTauEMG = 0.0;
    double dTauErrorEMG = 0.0;
    double dOffsetEMG = 0.0;
    double dChiSqEMG = 0.0;
    double dArea = 0.0;
    double dAreaEMG = 0.0;
    double dResolution = 0.0;
    double dFWHM = 0.0;
    double dReferenceIntensity = 0.0;
    int startIndex = 0; // first data index of the fitted segment
    int numPoints = 0;  // points in the segment
    std::vector<double> fitValues;
};

// The working record of one detection.
//
// The data points minus the baseline are held twice over: the working series, which the
// candidate loop consumes, and the untouched series. From TakeDatapoints on, only the
// working series is whole (datapoints) and the untouched one is the originals of the
// blocks the loop changed (datapoints0 null; read through Untouched()); every writer of
// the working series calls BeforeWrite first. After the loop, MakeUntouchedWhole turns
// it round: datapoints0 holds the untouched series whole, in the same buffer, and the
// working series is read through WorkingAt (datapoints null). AllocateDatapoints, and
// TakeDatapoints while SetUntouchedWhole(true) is in force, hold both series whole.
class CQuilInputData {
public:
    CQuilInputData(CPerioTab& table, CCalibrator& calibrator);
    // Copies everything, as the assignment does: the table and calibrator are shared, the
    // work arrays become copies of their own.
    CQuilInputData(const CQuilInputData& other);
    // Copies everything; the table and calibrator referred to are assigned from the
    // other's, the work arrays become copies of this record's own.
    CQuilInputData& operator=(const CQuilInputData& other);
    ~CQuilInputData();

    // Replaces both work arrays by zeroed whole arrays of n values.
    void AllocateDatapoints(int n);
    // Replaces both work arrays by the given values (taken over, not copied): they become
    // the working data points, and the untouched ones equal them until the first write.
    void TakeDatapoints(std::vector<double>&& untouched);
    // Process-wide: TakeDatapoints keeps both series whole (a copy), as the reference the
    // held form is compared with. Off by default.
    static void SetUntouchedWhole(bool whole);
    static bool UntouchedWhole();

    // Before data[first .. end) is written: where data is the working series and the
    // untouched one is held as changed blocks, those blocks' originals are kept.
    void BeforeWrite(const double* data, int first, int end) {
        if (m_form == EForm::Blocks && data != nullptr && data == datapoints)
            m_changed.Keep(first, end);
    }
    CUntouchedPoints Untouched() const {
        return datapoints0
                   ? CUntouchedPoints(datapoints0)
                   : (m_form == EForm::Blocks ? CUntouchedPoints(&m_changed) : CUntouchedPoints());
    }
    // After the candidate loop: the untouched data points become whole in datapoints0 (in
    // the working series' buffer); nothing to do where both are whole already.
    void MakeUntouchedWhole();
    // The working data point i, in either form.
    double WorkingAt(int i) const { return datapoints ? datapoints[i] : m_changed.At(i); }
    // Blocks of the working series changed so far, in the held form (0 otherwise).
    int ChangedBlocks() const { return m_form == EForm::Whole ? 0 : m_changed.SavedBlocks(); }

    std::vector<CQuilInputDataPattern> patterns;
    int iActualWorkingPattern = 0;
    CPerioTab& perioTab;
    CCalibrator& calibrator;
    int peakIndexMostIntensivePeak = 0;
    const CCurveAtPoints* avedev = nullptr; // noise per data point (step 1)
    double* datapoints = nullptr;           // data minus baseline, consumed by the loop
    double* datapoints0 = nullptr;          // data minus baseline, untouched, when whole
    int nDatapoints = 0;
    int index = 0;        // data index of the current candidate
    int patternModel = 0; // 0 Gaussian, 1 Gaussian then tailed refit, 2 ion-trap Gaussian
    int strictMode = 0;
    CPeaks2 peaks0; // candidates as found, by mass
    CPeaks2 peaks1; // hand-over list
    CPeaks2 peaks;  // working list
    double avedevAtIndex = 0.0;
    double threshSN = 0.0;
    double ACSNRatio = 0.0;
    bool bUseFFT = false;
    bool bExplicitWidth = false;
    double dExplicitSigma = 0.0;
    bool bLimitWidth = false;
    double dWidthLimit = 0.0;

private:
    // None: no arrays. Whole: both series whole. Blocks: the working series whole, the
    // untouched one as changed blocks. Turned: the untouched whole, the working as blocks.
    enum class EForm { None, Whole, Blocks, Turned };

    void ReleaseDatapoints();
    // Points datapoints and datapoints0 at the arrays the form holds whole.
    void SetPointers();

    EForm m_form = EForm::None;
    std::vector<double> m_series; // the working series (the untouched one once turned)
    std::vector<double> m_second; // the untouched series in the whole form
    CChangedBlocks m_changed;
};

} // namespace VEXA::QUOR

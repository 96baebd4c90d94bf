#pragma once
// The detection engine of the standard peak finder. It works on the first and second
// Savitzky-Golay derivative of the intensities: a peak is a place where the first
// derivative falls from positive to non-positive, the second derivative is clearly
// negative there and the intensity near it clears a threshold built from the noise, a
// relative threshold and the user's limits. The derivative width follows the peak width,
// given or estimated from the data; the noise comes from the ion-trap histogram baseline
// filter over the second derivative. Masses may be refined by centroids, one peak at a
// time or for groups of overlapping peaks; areas come from CArea.
//
// The engine reports no status: a failed area is +infinity, a failed centroid falls back
// to the derivative candidate (single peaks), keeps the group as it was (groups) or drops
// the peak (groups with valleys).

#include <cstdint>
#include <limits>
#include <vector>

#include "toolbox/numerics/CentralService.h"
#include "toolbox/peaks/PeakArea.h"
#include "toolbox/peaks/StandardFinderParameter.h"

namespace VEXA::QUOR {

// One found peak.
class CMSPeakEntry {
public:
    CMSPeakEntry() = default;
    CMSPeakEntry(const CMSPeakEntry&) = default;
    CMSPeakEntry& operator=(const CMSPeakEntry&) = default;
    virtual ~CMSPeakEntry() = default;

    int32_t m_StartIdx = 0; // index range of the peak
    int32_t m_EndIdx = 0;
    double m_dMass = 0.0;
    double m_dIntensity = 0.0;
    double m_dWidth = 0.0; // full width at half maximum, x units
    double m_dArea = 0.0;
};

// A growable array of values.
template <class T> class CSLArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    T& operator[](int i) { return m_items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return m_items[static_cast<size_t>(i)]; }
    void Add(const T& item) { m_items.push_back(item); }
    void SetSize(int n) { m_items.resize(n > 0 ? static_cast<size_t>(n) : 0); }
    // Removes count items from index i on.
    void RemoveAt(int i, int count = 1) {
        m_items.erase(m_items.begin() + i, m_items.begin() + i + count);
    }
    void RemoveAll() { m_items.clear(); }
    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }

private:
    std::vector<T> m_items;
};

class CMSPeakList {
public:
    using CompareFunction = int (*)(const void*, const void*);

    CMSPeakList() = default;
    CMSPeakList(const CMSPeakList&) = default;
    CMSPeakList& operator=(const CMSPeakList&) = default;
    virtual ~CMSPeakList() = default;

    void ClearPeakList() { m_PeakList.RemoveAll(); }
    bool HasPeakListEntries() const { return m_PeakList.GetSize() > 0; }
    // 1 masses, 2 intensities, 3 widths; any other number stores 0 and gives none.
    CompareFunction SetSortType(int type);
    // Removes every entry whose mass equals the mass of the entry before it.
    bool CheckData();

    // -1 when the first is smaller, 1 when larger, 0 otherwise (also with a NaN): the
    // form the C library's qsort expects.
    static int CompareMasses(const void* a, const void* b);
    static int CompareIntensities(const void* a, const void* b);
    static int CompareWidth(const void* a, const void* b);

    CSLArray<CMSPeakEntry> m_PeakList;
    int m_SortType = 0;
};

// One data set and its statistics.
class CDataFinder {
public:
    CDataFinder() = default;
    // A copy holds its own x and intensities, also of a data set that reads them in place.
    CDataFinder(const CDataFinder& other);
    CDataFinder& operator=(const CDataFinder& other);
    virtual ~CDataFinder() = default;

    // Clears x and intensities.
    virtual void Empty();
    // Answers false and writes nothing.
    virtual bool CalculatePercent(double value, double& percent);
    // x becomes 0, 1, .., n-1.
    virtual void SetData(const std::vector<double>& y);
    // The pairs x[k], y[k] over the shorter of the two.
    void SetData(const std::vector<double>& x, const std::vector<double>& y);
    // The same pairs, read where they lie while both vectors have one length (the caller
    // keeps them alive and unchanged until the next SetData, Empty or copy); copied when
    // the lengths differ. Whatever would write them works on a copy.
    void ReadInPlace(const std::vector<double>& x, const std::vector<double>& y);
    // The x and intensities of the data set, its own or read in place.
    const std::vector<double>& XValues() const {
        return m_pReadX != nullptr ? *m_pReadX : m_DataXValues;
    }
    const std::vector<double>& YValues() const {
        return m_pReadY != nullptr ? *m_pReadY : m_DataYValues;
    }

    // The index nearest to value (a lower index on an exact tie). Below or at the first x
    // the index is 0 and the answer the distance to it (0 within 2^-23); above the last
    // the index is the last and the answer the distance; otherwise 0. x ascending.
    double RetToIdx(double value, int* index) const;
    // Replaces the intensities by their Savitzky-Golay derivative of width w; when the
    // filter cannot run (too few points) the derivative is 0 everywhere.
    void Derivate(int width);
    // Becomes what a copy of source without its x holds after Derivate(width), reading
    // source's intensities where they lie.
    void DeriveFrom(const CDataFinder& source, int width);
    // The noise of the ion-trap histogram baseline filter over these intensities, treated
    // as a derivative of the current order and derived on to the given order; 0 when the
    // filter gives none.
    double CalcNoise(int width, int currentDerivative, int derivative);
    // CalcNoise(1, 0, 3), computed once.
    double GetNoise();
    double GetSkewness(double position) const;
    // (n - 1) / (x[n-1] - x[0]); 0 without two points of different x.
    double GetAveragePointsPerUnit() const;
    void GetStartEndXValue(double& start, double& end) const;

    double m_dBackground = 0.0;
    double m_MinInt = std::numeric_limits<double>::max(); // before any data
    double m_MaxInt = -std::numeric_limits<double>::max();
    std::vector<double> m_DataYValues;
    std::vector<double> m_DataXValues;
    double m_dNoise = 0.0;

protected:
    void UpdateMinMax();
    // Data read in place become the data set's own.
    void Own();

private:
    const std::vector<double>* m_pReadX = nullptr;
    const std::vector<double>* m_pReadY = nullptr;
};

class CPeakFinder : public CDataFinder {
public:
    CPeakFinder();
    // Its own area object, in the state of the source's.
    CPeakFinder(const CPeakFinder& other);
    // The data, points per unit, peaks, width and area state; not the derivatives.
    CPeakFinder& operator=(const CPeakFinder& other);
    ~CPeakFinder() override;

    // The data and the peaks.
    void Empty() override;
    // percent = value / largest intensity x 100.
    bool CalculatePercent(double value, double& percent) override;
    void SetData(const std::vector<double>& y) override;
    // pointsPerUnit 0: measured from the data when the derivatives are prepared.
    void SetData(const std::vector<double>& x, const std::vector<double>& y, double pointsPerUnit);

    // PrepareData, DetectMSPeak, then the derivative data are released.
    void MakeMSPeakList(CStandardFinderParameter& parameter);
    // Chooses the derivative width, computes both derivatives and the background.
    void PrepareData(CStandardFinderParameter& parameter);
    // Appends the peaks between the settings' start and end mass to the list.
    void DetectMSPeak(CStandardFinderParameter& parameter);
    // The intensity-weighted mean distance between steepest rise and steepest fall of the
    // clear peaks between the two indices, x units; 0 without any.
    double FindMassWidth(int startIdx, int endIdx, int width);
    // Full width at half maximum in x units, each side against its own valley.
    double CalcPeakWidth(int peakIdx, int leftValley, int rightValley, double intensity) const;
    // +infinity when the integration fails.
    double CalcArea(const CStandardFinderParameter& parameter, int start, int end);
    // A stand-alone centroid around an apex: 0 with the entry filled, or -1.
    int Centroid2_dd(int width, double percent, int apex, double, int, double baseline, int, int,
                     double threshold, CMSPeakEntry& entry) const;
    // Assignment, then the peak list is cleared.
    void CopyMSSpectrum(const CPeakFinder& other);

    double m_dMeasPerMass = 0.0;
    CMSPeakList m_PeakList;
    CDataFinder m_SecondDerivative;
    CDataFinder m_FirstDerivative;
    double m_dThreshold = 0.0;
    int m_Width = 0;
    CArea* m_pArea = nullptr;

    // Answers of the peak check.
    static constexpr int PEAK_ACCEPTED = 1;
    static constexpr int PEAK_OUT_OF_RANGE = 0;
    static constexpr int NOT_A_PEAK = -1;

protected:
    int CheckMSPeak(const CDataFinder& first, const CDataFinder& second, int i, int& start,
                    int& end, double background, int width, double threshold, double maxIntensity,
                    CMSPeakEntry& entry);
    void MultiPeakCentroid(const CStandardFinderParameter& parameter, std::vector<int>& positions,
                           double percent);
    void MultiPeakCentroidConsiderValleys(const CStandardFinderParameter& parameter,
                                          std::vector<int>& positions, double percent);

private:
    // Both derivatives of the spectrum with width w (intensities only, no masses), and
    // the background from the second.
    void Derivatives(int width);
    // The index range of the settings' mass range; an end mass of 0 is the end of the
    // data, given as lastWithout.
    void IndexRange(double startMass, double endMass, int lastWithout, int& first, int& last) const;
    // x at a fractional index b + f (b whole, b + 1 inside the data).
    double XAt(double position) const;

    // The centroid service; a copied finder starts with a fresh one.
    struct SService {
        SService() = default;
        SService(const SService&) {}
        SService& operator=(const SService&) { return *this; }
        CCentralService service;
    };
    SService m_service;
};

} // namespace VEXA::QUOR

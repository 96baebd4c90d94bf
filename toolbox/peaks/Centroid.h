#pragma once
// Centroid of one peak, or of a group of overlapping peaks, in intensities sampled at
// whole indices. The peak's maximum is found (or given), both flanks are walked down to a
// cutoff level (percent of the height above a baseline), and the centroid is the first
// moment of the intensity above that level between the two interpolated cutoff crossings.
// The half-height crossings come back as the width limits. Everything is in index units;
// callers turn fractional indices into masses.
//
// Status codes: 1 done; 1000 no maximum (a climb ran out of the window, or the start
// position lies outside it); 1001 a cutoff walk reached the window's end; 1003 nothing
// above the cutoff level; 1004 an integration or the second limit search of the
// area-based centroid failed; 1005 the work arrays could not be allocated; 1006 the
// cutoff lies above the maximum; 1007 a cutoff crossing outside the data; 1008 in valley
// mode a higher neighbour stopped a walk. On every status other than 1 (and 1003) of the
// single-peak form, the centroid and both limits equal the start position.
//
// The array forms are const and use only their arguments; the vector forms keep the
// current window in the object, so one object serves one call at a time.

#include <vector>

namespace VEXA::QUOR {

class CCentroid {
public:
    static constexpr int NO_MAXIMUM = 1000;
    static constexpr int WALK_AT_END = 1001;
    static constexpr int ZERO_WEIGHT = 1003;
    static constexpr int AREA_FAILED = 1004;
    static constexpr int NO_MEMORY = 1005;
    static constexpr int CUTOFF_ABOVE_MAXIMUM = 1006;
    static constexpr int LIMIT_OUTSIDE = 1007;
    static constexpr int HIGHER_NEIGHBOUR = 1008;

    CCentroid() = default;

    // The window data[left..right] (exchanged when right < left, clamped to the data);
    // pos, the positions and every position output are in the vector's own indices.
    //   pos: in, where the maximum search starts (or the maximum when positionGiven);
    //        out, the maximum used.
    //   borderTriangles: add the partial intervals up to the fractional crossings.
    //   positionGiven: pos is the maximum; with a position list and valleyMode off the
    //        centroid runs over the listed peaks together (group mode).
    //   valleyMode: with positionGiven, a higher neighbour makes the answer 1008.
    //   widthLimit: with percent > 50 the width limits are the cutoff crossings.
    //   noiseLevel: with positionGiven and valleyMode off, a walk also ends below it.
    int StdCentroid(const std::vector<double>& data, int left, int right, int& pos, double percent,
                    double& foundPos, double& foundIntensity, double& leftIndex, double& rightIndex,
                    double& leftIndexWidth, double& rightIndexWidth, double baseline,
                    bool borderTriangles, bool positionGiven, bool valleyMode, bool widthLimit,
                    double noiseLevel, std::vector<int>* positions);
    int StdCentroid(const double* data, int count, int left, int right, int& pos, double percent,
                    double& foundPos, double& foundIntensity, double& leftIndex, double& rightIndex,
                    double& leftIndexWidth, double& rightIndexWidth, double baseline,
                    bool borderTriangles, bool positionGiven, bool valleyMode, bool widthLimit,
                    double noiseLevel, std::vector<int>* positions) const;

    // Centroid from the integrals above the cutoff level; width and area from the
    // crossings at 60.65 % of the height (one standard deviation of a Gaussian): width is
    // the full width at half maximum, area the whole Gaussian's area.
    int AreaBasedCentroid(const std::vector<double>& data, int left, int right, int& pos,
                          double percent, double& foundPos, double& foundIntensity,
                          double& leftIndex, double& rightIndex, double& width, double& area,
                          double baseline);
    int AreaBasedCentroid(const double* data, int count, int left, int right, int& pos,
                          double percent, double& foundPos, double& foundIntensity,
                          double& leftIndex, double& rightIndex, double& width, double& area,
                          double baseline) const;

private:
    // Limits the window to the data and points m_pData at its start; false for no data.
    bool Prep2Array(const std::vector<double>& data, int& pos, int& left, int& right);
    int FindMaximum(const double* d, int left, int right, int& pos, double& maximum) const;
    int FindLimits(const double* d, int count, int left, int right, int& pos, double& maximum,
                   double percent, double& cutoff, double& leftIndex, double& rightIndex,
                   double& leftIndexWidth, double& rightIndexWidth, double baseline,
                   bool positionGiven, bool valleyMode, bool widthLimit, double noiseLevel) const;
    void CentroidCore(const double* d, double a, double b, double level, bool borderTriangles,
                      double& sum, double& weight) const;
    // Samples of d - level over [a, b] (abscissa, value, abscissa x value): the whole
    // indices in between, with zero-valued end samples at fractional ends. The arrays are
    // resized, so a caller that keeps them allocates only when a peak is wider than before.
    int fill_array(std::vector<double>& xs, std::vector<double>& ys, std::vector<double>& xys,
                   const double* d, double a, double b, double level) const;

    const double* m_pData = nullptr; // borrowed
    int m_nSize = 250;
};

} // namespace VEXA::QUOR

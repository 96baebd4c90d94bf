#pragma once
// Baseline strategies of the filter facade: the median baseline (type 5) and the
// convex-hull baseline (type 6). Both subtract their baseline in place over the index range
// of the parameters' start and end mass (the whole spectrum when unset) and leave the
// points outside the range as they were. The caller's mass axis is never changed.
//
// Status: 1 success; 1900 an exception; 1940 a parameter set of another class; a failed
// median fit reports the fit's code (the data then stay unchanged); 1902 a range of fewer
// than two points for the convex hull.
#include <vector>

#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"

namespace VEXA::QUOR {

namespace FilterStatus {
inline constexpr int BASELINE_WRONG_PARAMETER_CLASS = 1940;
} // namespace FilterStatus

// Positions and intensities of equal length, with the smallest and largest value seen by
// the last smoothing.
class CData {
public:
    CData() = default;
    CData(const CData&) = default;
    CData& operator=(const CData&) = default;
    virtual ~CData() = default;

    // Positions 0, 1, 2, ...
    void SetData(const std::vector<double>& y);
    // Pairs up to the shorter of the two.
    void SetData(const std::vector<double>& x, const std::vector<double>& y);
    // The same, taking the caller's series instead of copying them.
    void SetData(std::vector<double>&& x, std::vector<double>&& y);
    // Exchanges the arrays with the given ones: a caller lends its own for a run and takes
    // them back by a second exchange, without copying either.
    void Swap(std::vector<double>& x, std::vector<double>& y) {
        m_x.swap(x);
        m_y.swap(y);
    }

    // Moving average over 2h+1 points, the end values repeated beyond the ends.
    void SquareSmooth(int halfWidth);
    // Subtracts the convex-hull baseline from the first `count` points (all of them when
    // count exceeds the data); flatness 0..1 sets the smoothing and how closely the hull
    // follows shallow dips. Needs at least two points.
    void BaseLineSubtrInRange(int count, double flatness);
    // a itself unless y[a] is 0 and a < e-1; then the last zero before the first non-zero
    // value (at most e-1).
    int SkipZeroIntens(int a, int e) const;
    // Appends, in order, the points between a and e that lie within a small bulge above
    // the chord from a to e.
    void FindSubNodes(int a, int e, std::vector<int>& nodes, double bulge) const;

    // Locates value among the ascending positions: at or below the first position index 0
    // and the distance x[0] - value (0 within 1.1920929e-7), above the last the last index
    // and value - x[last], otherwise the nearer of the two bracketing indices and 0.
    double RetToIdx(double value, int& index) const;

    const std::vector<double>& X() const { return m_x; }
    const std::vector<double>& Y() const { return m_y; }
    double Min() const { return m_min; }
    double Max() const { return m_max; }

private:
    std::vector<double> m_y;
    std::vector<double> m_x;
    double m_min = 0.0;
    double m_max = 0.0;
};

// Common base of the baseline strategies that share the range rules below.
class CBaseLineFilterImp : public CFilterBaseImp {
public:
    CBaseLineFilterImp();
    using CFilterBaseImp::Filter;
    void SetParameter(const CParameter& parameter, int& error) override;

protected:
    // The calibrator of a run: the parameters' own or a temporary linear one from x (or
    // from the indices when x is null).
    struct SRange {
        const CCalibrator* calibrator = nullptr;
        CCalibrator* temporary = nullptr;
        double startMass = 0.0;
        double endMass = 0.0;
        int start = 0;
        int end = 0; // inclusive
        ~SRange();
    };
    // useIndexMasses: the start and end masses default to those of the first and last
    // index (median) rather than to x[0] and x[n-1] (convex hull).
    void PrepareRange(const std::vector<double>* x, const std::vector<double>& y,
                      bool useIndexMasses, SRange& range) const;
    CBaseLineResult& Result() { return *static_cast<CBaseLineResult*>(m_result); }
};

class CMedianBaseLineImp : public CBaseLineFilterImp {
public:
    CMedianBaseLineImp();
    using CBaseLineFilterImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
};

class CConvexHullBaseLineImp : public CBaseLineFilterImp {
public:
    CConvexHullBaseLineImp();
    using CBaseLineFilterImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
};

} // namespace VEXA::QUOR

#pragma once
// Savitzky-Golay filtering of degree 2: a quadratic is fitted by least squares to each
// window of 2n+1 consecutive points and the point is replaced by the fitted value
// (smoothing, filter type 1 and every unknown type) or by its first derivative with
// respect to the point index (derivative, filter type 16). The first and last n points
// take the fit of the first or last full window, evaluated at their own offset.
//
// A series shorter than one full window (n <= N < 2n+1) is filtered with the widest
// window that fits it, so nothing is read outside the data; fewer than 3 points cannot
// carry a quadratic and are refused (1902).

#include <cstddef>
#include <functional>
#include <vector>

#include "toolbox/numerics/FilterBase.h"

namespace VEXA::QUOR {

// Least-squares weights of the quadratic over the window -n..n: the centre row (value or
// slope at offset 0) and the n edge rows for the offsets -n..-1, row -n first.
struct CSavitskyGolayCoefficients {
    int n = 0;
    bool derivative = false;
    std::vector<double> centre; // 2n+1 weights
    std::vector<double> edge;   // n rows of 2n+1 weights, or none (withEdges false)

    // Without the edge table (the filters' way): a whole-series pass makes each row when it
    // sums that edge point (EdgeRow), so a wide window costs no n(2n+1) table (a ten-million
    // point spectrum's half width of 600 would be a 5.8 MB table made anew at every pass).
    // withEdges makes the table, the reference the tests hold the rows to.
    void Compute(int halfWidth, bool derivative, bool withEdges = false);
    // Row r (offset r - n) of the edge weights: the table's, or made into scratch with the
    // same arithmetic as the table's (the same doubles).
    const double* EdgeRow(size_t r, std::vector<double>& scratch) const;
};

// What the smoothing and the derivative share: the coefficients of their half width and
// the incremental filter of a growing series, which differ only in the sign of the
// right edge's pass.
// How many points CentreSums adds side by side: one (the plain loop), two-double lanes,
// four-double lanes (processors with AVX; two otherwise), or the widest the processor has.
// Every choice gives the same doubles.
enum class SumLanes { One, Two, Four, Widest };
// out[i] = sum over k < width of centre[k] * in[i + k] for i < count, each sum from 0 in
// the order of k: the centre points of every pass.
void SavitskyGolayCentreSums(const double* centre, size_t width, const double* in, double* out,
                             size_t count, SumLanes lanes = SumLanes::Widest);

// The same centre sums (of c's centre row) from three sliding moments of the window: the
// sum of its values, of their offsets times the values, and of the offsets squared times
// the values, each moved one point by what enters and leaves the window, so a point costs
// the same whatever the window. Moved moments pass their rounding on to one another and it
// grows with the square of the points moved, so they are summed afresh every
// SavitskyGolaySlidingRun(n) points (8n: a fresh sum costs less than a point's move),
// counted from the series' first centre point (position is out[0]'s place in that count,
// so a series summed in pieces gives what it gives whole). The values agree with the plain
// sums to within about 1e-13 of the windows' largest value. The passes use them from
// kSlidingFromWidth window points on, where they are also the faster; narrower windows
// keep the plain sums.
inline size_t SavitskyGolaySlidingRun(int n) {
    return 8 * static_cast<size_t>(n > 0 ? n : 1);
}
constexpr size_t kSlidingFromWidth = 25;
void SavitskyGolaySlidingSums(const CSavitskyGolayCoefficients& c, const double* in, double* out,
                              size_t count, size_t position = 0);

// The first derivative of a whole series of half width n, made a piece at a time: the same
// doubles the whole-series derivative filter (order 1) gives at each point, for a caller
// that reads the derivative in pieces and need not hold all of it. The series must outlive
// the pieces.
class CSavitskyGolayDerivativePieces {
public:
    // False where the whole-series filter would refuse the series (fewer than n points, or
    // too few for a window).
    bool Start(const std::vector<double>& series, int n);
    // The derivative at points [lo, hi) into out[0, hi - lo).
    void Values(size_t lo, size_t hi, double* out) const;
    // Calls piece(lo, hi, values) for consecutive pieces of the whole series in order, each
    // piece's values in a buffer of its own: pieces end where the sums start afresh, so no
    // point is summed twice.
    void ForEachPiece(const std::function<void(size_t, size_t, const double*)>& piece) const;

private:
    const std::vector<double>* m_series = nullptr;
    CSavitskyGolayCoefficients m_coefficients;
};

class CSavitskyGolayImpBase : public CSmoothingFilterImp {
protected:
    // derivative: slope rather than value weights.
    void CalculateCoefficients(bool derivative, int& error);
    // The coefficients are made and no series has been started; false with error set.
    bool StartIncremental(int halfWidth, bool derivative, int& error);
    // Filters input[first..last] as a complete series into output, extending the range
    // written by the previous call; false when there was nothing to write (or a refusal,
    // then with error set).
    bool IncrementalPass(const std::vector<double>* input, std::vector<double>* output,
                         unsigned first, unsigned last, double sign, int& error);

    bool m_initialised = false;
    bool m_started = false;
    unsigned m_lastEnd = 0;
    int m_halfWidth = 2;
    CSavitskyGolayCoefficients m_coefficients;
};

class CSavitskyGolaySmoothImp : public CSavitskyGolayImpBase {
public:
    CSavitskyGolaySmoothImp();
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    using CFilterBaseImp::Filter;
    // The first pass reads input where it lies and writes output; further cycles work on
    // output in place. The same doubles as Filter on a copy of input.
    void FilterInto(std::vector<double>* x, const std::vector<double>& input,
                    std::vector<double>& output, int& error) override;
    void Initialize(int& error) override;
    // Filters input[first..last] as a complete series into output, extending the range
    // written by the previous call of a growing series.
    void IterativeFilter(const std::vector<double>* x, const std::vector<double>* input,
                         std::vector<double>* output, unsigned first, unsigned last, int& error);

private:
    bool WholeSeriesSettings(size_t count, int& usable, int& cycles, int& error) const;

    int m_cycles = 1;
};

class CSavitskyGolayDerivativeImp : public CSavitskyGolayImpBase {
public:
    CSavitskyGolayDerivativeImp();
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    using CFilterBaseImp::Filter;
    // The first pass reads input where it lies and writes output; further passes (order
    // above 1) work on output in place.
    void FilterInto(std::vector<double>* x, const std::vector<double>& input,
                    std::vector<double>& output, int& error) override;
    void Initialize(int& error) override;
    void IterativeFilter(const std::vector<double>* x, const std::vector<double>* input,
                         std::vector<double>* output, unsigned first, unsigned last, int& error);
    // Output at and before this index no longer changes when the range grows; -1 if none.
    int Get_LastValidIndex() const { return m_lastValidIndex; }

private:
    // One derivative pass over the whole series.
    void Derivate(std::vector<double>& y, int halfWidth, int& error) const;
    // The same pass from in into out (resized to in's length); false when refused.
    bool DerivateInto(const std::vector<double>& in, std::vector<double>& out, int halfWidth,
                      int& error) const;

    int m_order = 1;
    int m_lastValidIndex = -1;
};

} // namespace VEXA::QUOR

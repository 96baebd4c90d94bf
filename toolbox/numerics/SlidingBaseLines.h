#pragma once
// Three baseline strategies of the filter facade that work point by point rather than by
// segments: the ion-trap histogram noise (type 8, measures only), the tangential baseline
// (type 7, subtracts a polygon of lower tangents) and the sliding baseline (type 4, a
// running baseline with noise bands that can continue on a growing data vector).
//
// Status: 1 success; 1900 an exception; 1940 a parameter set of another class;
// histogram: 1901 no intensities; tangential: 701 masses or intensities missing;
// sliding: 700 no intensities, 701 indices outside the data or an output vector of
// another size, and the code of a failed median noise estimate.
#include <vector>

#include "toolbox/numerics/BaseLineFilters.h"

namespace VEXA::QUOR {

namespace FilterStatus {
inline constexpr int SLIDING_NO_DATA = 700;
inline constexpr int SLIDING_BAD_RANGE = 701;
} // namespace FilterStatus

class CTraplinHistBaseLineImp : public CBaseLineFilterImp {
public:
    CTraplinHistBaseLineImp();
    using CBaseLineFilterImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    // Magnitude at half the maximum of a histogram of |scale*v| (three bins a decade),
    // divided by scale; 1/scale for an empty histogram.
    static double GetHistMax(double scale, const std::vector<double>& values);
    // The same histogram filled a piece at a time.
    struct SHistogram {
        unsigned raw[40] = {};
        bool any = false;
        void Add(double scale, const double* values, size_t count);
        double Max(double scale) const;
    };
    // From this many points on, one derivative for the noise is made in pieces, not held.
    static constexpr size_t kDerivativeInPieces = size_t{1} << 16;
    // The histogram bin of a magnitude t above 2^-52: trunc(3 log10 t) within 0..39, the
    // bin the decimal logarithm gives, found by comparison with the bin bounds (the
    // logarithm itself only within 2^-40 of a bound).
    static int HistogramBin(double t);
};

struct tagTangentialParameter {
    int firstIndex = 0;
    int secondIndex = 0;
    double firstVal = 0.0;
    double secondVal = 0.0;
    void SetFirstIndex(int i) { firstIndex = i; }
    void SetSecondIndex(int i) { secondIndex = i; }
    void SetFirstVal(double v) { firstVal = v; }
    void SetSecondVal(double v) { secondVal = v; }
    double GetIncrement() const {
        return secondIndex > firstIndex ? (secondVal - firstVal) / (secondIndex - firstIndex) : 0.0;
    }
};

class CTangentialBaseLineImp : public CBaseLineFilterImp {
public:
    CTangentialBaseLineImp();
    using CBaseLineFilterImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    void AllTangentials(const std::vector<double>& values, int count);
    const std::vector<tagTangentialParameter>& GetTangentials() const { return m_tangentials; }

private:
    int SearchTangential(const std::vector<double>& values, int p, int q) const;
    std::vector<tagTangentialParameter> m_tangentials;
};

class CSldBaseLineImp : public CBaseLineFilterImp {
public:
    CSldBaseLineImp();
    using CBaseLineFilterImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    void SetParameter(const CParameter& parameter, int& error) override;
    // Processes y[first..last] (continuing after what earlier runs processed) and writes
    // the distances to the running baseline into output when given. error must be 1 on
    // entry: it is written only on failure.
    void IterativeFilter(std::vector<double>* x, std::vector<double>* y,
                         std::vector<double>* output, unsigned first, unsigned last, int& error);

private:
    void Reset();
    void Initialize(const std::vector<double>& head, int& error);
    void SetWidth(double width);

    unsigned m_lastIndex = 0;
    bool m_continuing = false;
    double m_average = 0.0, m_noise = 0.0;
    double m_above = 0.0, m_below = 0.0;
    double m_upper = 0.0, m_lower = 0.0;
    double m_sum = 0.0, m_sumSquares = 0.0;
    int m_count = 0;
    bool m_noiseToZero = false;
    bool m_widthFromParameters = false;
    double m_width = 5000.0;
    double m_segments = 0.0;
    double m_relLower = 0.1, m_relUpper = 0.6;
    double m_invWidth = 0.0, m_decay = 0.0, m_upperCount = 0.0, m_lowerCount = 0.0;
};

} // namespace VEXA::QUOR

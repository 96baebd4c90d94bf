#pragma once
// The hierarchical baseline (filter type 17): each level of a reduction replaces every
// value by an interpolation of its neighbours that favours the one closer in value (so
// narrow peaks sink), smooths and hands every second value up, until about as many values
// remain as the flatness asks for segments. A spline through them is the baseline; a
// point noise estimate reduced the same way gives the noise curve.
#include <vector>

#include "toolbox/numerics/BaseLineFilters.h"

namespace VEXA::QUOR {

class CHierarchBaseLineImp : public CBaseLineFilterImp {
public:
    CHierarchBaseLineImp();
    using CBaseLineFilterImp::Filter;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;

    // Replaces values and masses by the nodes of the top level (unchanged when there are
    // fewer than segments + 3 values). error is 1.
    static void HierarchAlgIter(std::vector<double>& values, std::vector<double>& masses,
                                int segments, int& error);
    // One peak-suppressing step on (i0, i1, i2) into output: mode 1 keeps a window of
    // three, mode 2 appends.
    static void SmoothData(double i0, double i1, double i2, std::vector<double>& output, int mode);
    // Point noise of each value from its neighbours (seven points, mirrored at the ends;
    // three passes of a second difference for 2 to 5 values).
    static std::vector<double> PointNoise(const std::vector<double>& v);

    struct SLevel {
        bool even = false;
        int merge = 0;
        int arrivals = 0;
        int count = 0;
        bool firstOutput = true;
        std::vector<double> Y, X, S1, S2;
    };

private:
    static void LevelRecursion(double x, double y, size_t level, size_t top, bool last,
                               std::vector<SLevel>& levels);
};

} // namespace VEXA::QUOR

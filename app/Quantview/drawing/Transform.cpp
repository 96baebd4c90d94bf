/*
 * Copies the ranges of axis maps and folds sample arrays into pixel points. Assign, Copy and the
 * factory all leave the result with its own copies, so later changes to the source maps do not
 * reach it. ToPoints uses the held linear maps directly, avoiding a virtual call per sample.
 */
#include "app/Quantview/drawing/Transform.h"

#include <cfloat>

namespace VEXA::PEAKORA {

// Goes through the interface, so any kind of source will do; the setters recompute the factor. A
// null source leaves the target unchanged.
void CTransformXY::Assign(CTransformImplDI& target, const ITransformDI* source) {
    if (!source)
        return;
    double sMin = 0.0, sMax = 0.0;
    int dMin = 0, dMax = 0;
    source->GetSourceRange(sMin, sMax);
    source->GetDestinationRange(dMin, dMax);
    target.SetSourceRange(sMin, sMax);
    target.SetDestinationRange(dMin, dMax);
}

void CTransformXY::Copy(const ITransformXYDI* other) {
    if (!other)
        return;
    SetTransformX(other->GetTransformX());
    SetTransformY(other->GetTransformY());
}

uint32_t CTransformXY::ToPoints(const double*& xs, const double*& ys, int count,
                                std::vector<POINT>& points) const {
    // Which running extreme changed last decides the order in which a column's two
    // points are written, so the polyline keeps the direction the samples took.
    enum class Last { Single, Min, Max };
    constexpr size_t kBlock = 32768;
    const CTransformLinearDI& tx = m_x.Linear();
    const CTransformLinearDI& ty = m_y.Linear();

    // Reads the first sample before the loop, so count must be at least 1.
    int column = tx(*xs);
    double lastY = *ys;
    double runMin = DBL_MAX;
    double runMax = -DBL_MAX;
    Last state = Last::Single;
    size_t i = 0;
    auto put = [&](int x, double y) {
        // Grows by a whole block whenever the index reaches a multiple of kBlock; the final resize
        // cuts the spare points.
        if (i % kBlock == 0)
            points.resize(i + kBlock);
        points[i++] = POINT{x, ty(y)};
    };
    for (int n = 0; n < count; ++n) {
        const int c = tx(*xs++);
        if (c != column) {
            // The extreme reached last is written last. Samples 5, 2, 8 in a column give 2 then 8;
            // samples 5, 8, 2 give 8 then 2.
            switch (state) {
            case Last::Max:
                put(column, runMin);
                put(column, runMax);
                break;
            case Last::Min:
                put(column, runMax);
                put(column, runMin);
                break;
            case Last::Single:
                put(column, lastY);
                break;
            }
            runMin = DBL_MAX;
            runMax = -DBL_MAX;
            state = Last::Single;
        }
        const double y = *ys++;
        // A value that does not compare (NaN) takes the minimum's place.
        if (!(y >= runMin)) {
            runMin = y;
            state = Last::Min;
        }
        if (y > runMax) {
            runMax = y;
            state = Last::Max;
        }
        column = c;
        lastY = y;
    }
    put(column, lastY);
    points.resize(i);
    return static_cast<uint32_t>(i);
}

ITransformXYPtr CTransformFactory<double, int>::CreateTransformXY(const ITransformDI* x,
                                                                  const ITransformDI* y) {
    // A null argument casts to null as well, so both cases share one exit.
    const auto* lx = dynamic_cast<const CTransformImplDI*>(x);
    const auto* ly = dynamic_cast<const CTransformImplDI*>(y);
    if (!lx || !ly)
        return ITransformXYPtr();
    return ITransformXYPtr(new CTransformXY(lx->Linear(), ly->Linear()));
}

} // namespace VEXA::PEAKORA

#pragma once
// A curve of mass read at the points of a mass axis, one value per point: each value is
// the one the curve's evaluation over the whole axis (CFunction over a vector) writes at
// that point, bit for bit, so that a spectrum-long series of the curve need not be held.
//
// The straight lines and the cubic spline are evaluated where they are read, from their
// support tables; the interval either kind takes depends on the mass alone (on an axis
// that does not descend), which is what makes a point's value independent of the points
// read before it. A constant, or a series stored beforehand (not owned), serve where no
// curve is behind the values or where it cannot be replayed exactly.

#include <cstddef>
#include <vector>

#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/Spline.h"

namespace VEXA::QUOR {

class CCurveAtPoints {
public:
    CCurveAtPoints() = default; // no points

    // The values of a series kept elsewhere, which must outlive the reads; null is none.
    void SetStored(const std::vector<double>* values);
    // One value at count points.
    void SetConstant(double value, size_t count);
    // The curve at the points of the axis (not owned; unchanged while read). False, and
    // no points, where the evaluation over the axis cannot be replayed exactly: a kind
    // other than straight lines or a cubic spline, an axis that descends somewhere or
    // holds a value that is not a number, or a support table that is not finite. A
    // curve without an implementation evaluates to zeros, and so does this.
    bool SetCurve(const CFunction& curve, const std::vector<double>* axis);

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The stored series, or null where the values are computed.
    const std::vector<double>* Stored() const { return m_kind == STORED ? m_stored : nullptr; }

    // i < size().
    double operator[](size_t i) const;
    // out[k] := (*this)[first + k] for k < count; first + count <= size().
    void Fill(size_t first, size_t count, double* out) const;
    // data[i] -= (*this)[i] for i < count <= size(), the rounding of `y[i] - b[i]`.
    void SubtractFrom(double* data, size_t count) const;

private:
    enum EKind { NONE, STORED, CONSTANT, LINES, SPLINE };

    double Line(double t) const;

    EKind m_kind = NONE;
    size_t m_size = 0;
    const std::vector<double>* m_stored = nullptr;
    const double* m_axis = nullptr;
    double m_constant = 0.0;
    std::vector<double> m_knots, m_values; // the straight lines' table
    CSplineCubics m_spline;
};

} // namespace VEXA::QUOR

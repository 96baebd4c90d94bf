/*
 * Serves the values of a curve at axis points on demand instead of holding the whole series. A
 * setter clears the object and picks a kind; indexed reads, block fills and the subtraction then
 * branch on that kind. The straight lines' table is owned here, while the axis and a stored series
 * are held by pointer only, so they must outlive the reads. A refused curve leaves an object
 * without points.
 */
#include "toolbox/numerics/CurveAtPoints.h"

#include <algorithm>
#include <cmath>

#include "toolbox/numerics/FunctionElements.h"

namespace VEXA::QUOR {

namespace {

// Ascending with repeats and free of not-a-number: the order in which the whole-axis
// evaluation meets the points then never sends its interval search back.
bool NonDescending(const std::vector<double>& axis) {
    for (size_t i = 0; i < axis.size(); ++i) {
        // NaN needs its own test because comparisons with it are false: 1, NaN, 0 would pass the
        // order test alone.
        if (std::isnan(axis[i]) || (i > 0 && axis[i] < axis[i - 1]))
            return false;
    }
    return true;
}

bool AllFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

void CCurveAtPoints::SetStored(const std::vector<double>* values) {
    *this = CCurveAtPoints();
    if (values == nullptr)
        return;
    m_kind = STORED;
    m_stored = values;
    // The length is read once, so a series resized later would no longer agree with size().
    m_size = values->size();
}

void CCurveAtPoints::SetConstant(double value, size_t count) {
    *this = CCurveAtPoints();
    m_kind = CONSTANT;
    m_constant = value;
    m_size = count;
}

bool CCurveAtPoints::SetCurve(const CFunction& curve, const std::vector<double>* axis) {
    *this = CCurveAtPoints();
    if (axis == nullptr || !NonDescending(*axis))
        return false;
    if (!curve.HasImplementation()) {
        // The facade's evaluation then writes zeros.
        SetConstant(0.0, axis->size());
        return true;
    }
    SFunctionSupport support;
    if (!curve.GetSupport(support) || !AllFinite(support.x) || !AllFinite(support.y))
        return false;
    if (curve.Get_Mode() == CFunction::SPEC1D_CUBIC_SPLINE) {
        if (!AllFinite(support.y2) ||
            m_spline.Set(support.x, support.y, support.y2) != CQUORError::OK ||
            !m_spline.Finite()) {
            // Drops whatever the failed attempt left behind, so this refusal ends in the same
            // empty state as the others.
            m_spline = CSplineCubics();
            return false;
        }
        m_kind = SPLINE;
    } else if (support.y2.empty() && support.y.size() == support.x.size()) {
        m_knots = std::move(support.x);
        m_values = std::move(support.y);
        m_kind = LINES;
    } else {
        return false;
    }
    // Points into the vector's buffer: growing or freeing the axis afterwards would leave the
    // pointer dangling.
    m_axis = axis->data();
    m_size = axis->size();
    return true;
}

// The straight lines' value as their evaluation over a non-descending axis gives it: the
// interval that holds t, the end values outside the table, 0 for not-a-number.
double CCurveAtPoints::Line(double t) const {
    const size_t n = m_knots.size();
    if (n == 0 || std::isnan(t))
        return 0.0;
    // The half-open range keeps k + 1 a valid index. With knots 0, 1, 3 and t = 1, upper_bound
    // stops at index 2, so k = 1; t = 3 takes the last value below. The search needs ascending
    // knots.
    if (n >= 2 && m_knots[0] <= t && t < m_knots[n - 1]) {
        const size_t k = static_cast<size_t>(std::upper_bound(m_knots.begin(), m_knots.end(), t) -
                                             m_knots.begin()) -
                         1;
        return CSpec1dLinearElem::OnInterval(m_knots.data(), m_values.data(), k, t);
    }
    return t < m_knots[0] ? m_values.front() : m_values.back();
}

double CCurveAtPoints::operator[](size_t i) const {
    switch (m_kind) {
    case STORED:
        return (*m_stored)[i];
    case CONSTANT:
        return m_constant;
    case LINES:
        return Line(m_axis[i]);
    case SPLINE:
        return m_spline(m_axis[i]);
    case NONE:
        break;
    }
    return 0.0;
}

void CCurveAtPoints::Fill(size_t first, size_t count, double* out) const {
    switch (m_kind) {
    case STORED:
        std::copy_n(m_stored->begin() + static_cast<std::ptrdiff_t>(first), count, out);
        return;
    case CONSTANT:
        std::fill_n(out, count, m_constant);
        return;
    case SPLINE:
        m_spline.Evaluate(m_axis + first, out, count);
        return;
    case LINES: {
        // The interval of the previous point first: the axis does not descend.
        const size_t n = m_knots.size();
        // k counts only while known is true, which also implies at least two knots.
        size_t k = 0;
        bool known = false;
        for (size_t i = 0; i < count; ++i) {
            const double t = m_axis[first + i];
            // A point in its predecessor's interval skips the binary search and gets the same k
            // that Line would find, hence the same bits.
            if (known && m_knots[k] <= t && t < m_knots[k + 1]) {
                out[i] = CSpec1dLinearElem::OnInterval(m_knots.data(), m_values.data(), k, t);
                continue;
            }
            out[i] = Line(t);
            known = n >= 2 && m_knots[0] <= t && t < m_knots[n - 1];
            if (known)
                k = static_cast<size_t>(std::upper_bound(m_knots.begin(), m_knots.end(), t) -
                                        m_knots.begin()) -
                    1;
        }
        return;
    }
    case NONE:
        break;
    }
    std::fill_n(out, count, 0.0);
}

void CCurveAtPoints::SubtractFrom(double* data, size_t count) const {
    // Bounded stack space for a series of any length: 2500 points pass in parts of 1024, 1024 and
    // 452.
    constexpr size_t kBlock = 1024;
    double values[kBlock];
    for (size_t first = 0; first < count; first += kBlock) {
        const size_t part = std::min(kBlock, count - first);
        Fill(first, part, values);
        for (size_t k = 0; k < part; ++k)
            data[first + k] -= values[k];
    }
}

} // namespace VEXA::QUOR

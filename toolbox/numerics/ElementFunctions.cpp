/*
 * Builds and evaluates one-dimensional functions from sampled data in two ways. One class
 * validates the samples, wraps them in a single function element over the whole x range and
 * forwards each request to it. The other lays elements over the sample intervals, as a plain list
 * or as a Haar hierarchy, and finds the element holding x by a search that resumes from a
 * remembered cursor. Init must run first, since it fills the points, elements and D values that
 * evaluation reads; before it, evaluation has no element to ask and yields 0.
 */
#include "toolbox/numerics/ElementFunctions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

namespace {

// Ascending (repeats allowed) and free of not-a-number.
bool Ascending(const std::vector<double>& x) {
    for (size_t i = 0; i < x.size(); ++i) {
        // The explicit test is needed for a single value, which has no neighbour to be compared
        // with. An empty vector passes.
        if (std::isnan(x[i]))
            return false;
        if (i > 0 && !(x[i] >= x[i - 1]))
            return false;
    }
    return true;
}

bool StrictlyAscending(const std::vector<double>& x) {
    for (size_t i = 1; i < x.size(); ++i)
        if (!(x[i] > x[i - 1]))
            return false;
    // The negated comparison above already fails for a not-a-number in any pair, so only x[0] of a
    // one-element vector still needs the test. Unlike Ascending, this refuses an empty vector.
    return !x.empty() && !std::isnan(x[0]);
}

} // namespace

// ---- CSpec1dElementFunction ----

void CSpec1dElementFunction::Init(const std::vector<double>& x, const std::vector<double>& y,
                                  int& /*error*/) {
    const size_t n = x.size();
    if (n == 0)
        throw std::invalid_argument("a spectrum element function needs an x value");
    // All checks on the input run before Clear(), so rejected data leaves the earlier elements in
    // place.
    switch (m_kind) {
    case CFuncBaseElem::SPEC1D_CUBIC_SPLINE:
        if (n < 2 || !StrictlyAscending(x) || y.size() < 2 * n)
            throw std::invalid_argument(
                "a spline needs two ascending x values, their ordinates and second derivatives");
        break;
    case CFuncBaseElem::SPEC1D_INT_POLYNOM_X_ALL:
    case CFuncBaseElem::SPEC1D_INT_POLYNOM_X_COPY_EXT:
    case CFuncBaseElem::SPEC1D_REAL_POLYNOM_X_DERIV_EXT:
    case CFuncBaseElem::SPEC1D_INT_POLYNOM_WQH_EXT:
        break;
    default: // the interpolating kinds; one support point is a constant
        if (!Ascending(x) || y.size() < n)
            throw std::invalid_argument(
                "interpolation needs ascending x values and their ordinates");
        break;
    }

    Clear();
    m_levelCount = 1;
    m_points.emplace_back(new CGeomPoint1d(x.front()));
    m_points.emplace_back(new CGeomPoint1d(x.back()));
    m_geomElems.emplace_back(new CSpec1dElem());

    double p = 0.0;
    double q = 1.0;
    // The integers are read as two fractions, so {1, 2, 3, 4} gives p = 0.5 and q = 0.75. A
    // denominator of zero or less keeps the default, 0 for p and 1 for q.
    if (m_integers.size() >= 4) {
        p = m_integers[1] > 0 ? static_cast<double>(m_integers[0]) / m_integers[1] : 0.0;
        q = m_integers[3] > 0 ? static_cast<double>(m_integers[2]) / m_integers[3] : 1.0;
    }
    CFuncBaseElem* element = nullptr;
    switch (m_kind) {
    case CFuncBaseElem::SPEC1D_CONST:
        element = new CSpec1dConstElem(0, x, y);
        break;
    case CFuncBaseElem::SPEC1D_CUBIC_SPLINE:
        element = new CSpec1dCubicSplineElem(0, x, y);
        break;
    case CFuncBaseElem::SPEC1D_INT_POLYNOM_X_ALL:
        element = new CSpec1dIntPolynomElemXAll(0, y);
        break;
    case CFuncBaseElem::SPEC1D_INT_POLYNOM_X_COPY_EXT:
        element = new CSpec1dIntPolynomElemXCopyExt(0, x, y);
        break;
    case CFuncBaseElem::SPEC1D_REAL_POLYNOM_X_DERIV_EXT:
        element = new CSpec1dRealPolynomElemXDerivExt(0, x, y, p, q);
        break;
    case CFuncBaseElem::SPEC1D_INT_POLYNOM_WQH_EXT:
        element = new CSpec1dIntPolynomElemWQHExt(0, x, y);
        break;
    default:
        element = new CSpec1dLinearElem(0, x, y);
        break;
    }
    m_funcElems.emplace_back(element);
    m_d = y;
}

double CSpec1dElementFunction::operator()(double x, int mode) const {
    const CFuncBaseElem* element = Element();
    return element ? (*element)(*this, x, mode) : 0.0;
}

void CSpec1dElementFunction::operator()(const std::vector<double>& x,
                                        std::vector<double>& y) const {
    const CFuncBaseElem* element = Element();
    // Without an element y stays as it was passed in, whereas the scalar form returns 0.
    if (element)
        (*element)(*this, x, y, 1);
}

double CSpec1dElementFunction::Derivative(double x, int mode) const {
    const CFuncBaseElem* element = Element();
    return element ? element->Derivative(*this, x, mode) : 0.0;
}

double CSpec1dElementFunction::Inverse(double y, double start, double lo, double hi, int& ok,
                                       double& residual) const {
    const CFuncBaseElem* element = Element();
    if (!element) {
        ok = 0;
        residual = 0.0;
        return 0.0;
    }
    return element->Inverse(*this, y, start, lo, hi, ok, residual, 1);
}

void CSpec1dElementFunction::Inverse(const std::vector<double>& y, std::vector<double>& x,
                                     double start, double lo, double hi, std::vector<int>& ok,
                                     std::vector<double>& residual) const {
    const CFuncBaseElem* element = Element();
    // Without an element x, ok and residual stay untouched; only the scalar form reports that
    // case, through ok = 0.
    if (element)
        element->Inverse(*this, y, x, start, lo, hi, ok, residual, 1);
}

void CSpec1dElementFunction::GetXValues(std::vector<double>& x) const {
    const CFuncBaseElem* element = Element();
    if (element)
        element->GetXValues(*this, x);
    else
        x.clear();
}

bool CSpec1dElementFunction::GetSupport(SFunctionSupport& support) const {
    const CFuncBaseElem* element = Element();
    return element != nullptr && element->GetSupport(support);
}

// ---- CFixedElementFunction ----

void CFixedElementFunction::Init(const std::vector<double>& x, const std::vector<double>& y,
                                 int& /*error*/) {
    if (!Ascending(x) || y.size() < x.size())
        throw std::invalid_argument(
            "element functions need ascending x values and their ordinates");
    // InitHaar makes its stricter check after this clearing, so data it refuses leaves no levels
    // behind and the function evaluates to 0.
    Clear();
    m_levelStarts.clear();
    m_levelCursors.clear();
    m_cells.clear();
    m_cursor.Set(0);
    if (m_kind == CFuncBaseElem::HAAR_1D)
        InitHaar(x, y);
    else
        InitList(x, y);
}

void CFixedElementFunction::InitList(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = x.size();
    m_levelCount = 1;
    for (size_t i = 0; i < n; ++i)
        m_points.emplace_back(new CGeomPoint1d(x[i]));
    if (n >= 1)
        m_d.push_back(y[0]);
    // A single sample leaves its point and D value stored but no element, because an element needs
    // an interval between two points.
    if (n < 2)
        return;
    for (size_t i = 1; i < n; ++i) {
        const unsigned a = static_cast<unsigned>(i - 1);
        const unsigned b = static_cast<unsigned>(i);
        // Element i - 1 spans points i - 1 and i. The D positions equal the point indices because
        // y[0] was pushed before the loop and y[i] follows in step, so neighbouring lines share
        // the ordinate at their common point.
        m_geomElems.emplace_back(new CBar1dElem(a, b));
        if (m_kind == CFuncBaseElem::CONST_1D)
            m_funcElems.emplace_back(new CConst1dElem(a, a));
        else
            m_funcElems.emplace_back(new CLinear1dElem(a, a, b));
        m_d.push_back(y[i]);
    }
}

void CFixedElementFunction::InitHaar(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = x.size();
    // Its nodes split the elements, so they must be distinct.
    if (n < 2 || !StrictlyAscending(x))
        throw std::invalid_argument("a Haar hierarchy needs two strictly ascending x values");
    // The smallest grid of 2^k + 1 points that holds the data.
    size_t intervals = 1;
    // Doubles until intervals + 1 reaches n: six samples go through 1, 2 and 4 to 8 intervals, so
    // N = 9.
    while (intervals + 1 < n)
        intervals *= 2;
    const size_t N = intervals + 1;
    // Mirrored at the last point to fill the grid.
    std::vector<double> X(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> Y(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    // With n = 6 and N = 9, points 6, 7 and 8 mirror samples 4, 3 and 2. The index cannot drop
    // below zero, because the doubling stops while intervals is still less than 2(n - 1). The
    // mirrored abscissae keep ascending strictly.
    for (size_t i = n; i < N; ++i) {
        X.push_back(2.0 * x[n - 1] - x[2 * n - 2 - i]);
        Y.push_back(y[2 * n - 2 - i]);
    }
    for (size_t i = 0; i < N; ++i)
        m_points.emplace_back(new CGeomPoint1d(X[i]));

    m_levelCount = 0;
    // Each pass covers the grid with elements w intervals wide, then halves w. For N = 9 the
    // widths 8, 4, 2 and 1 give 1 + 2 + 4 + 8 = 15 Haar elements.
    for (size_t w = N - 1; w >= 1; w /= 2) {
        m_levelStarts.push_back(static_cast<unsigned>(m_funcElems.size()));
        ++m_levelCount;
        for (size_t s = 0; s + w < N; s += w) {
            const unsigned geom = static_cast<unsigned>(m_geomElems.size());
            const unsigned dPosition = static_cast<unsigned>(m_d.size());
            if (w >= 2)
                m_geomElems.emplace_back(new CBar1dElem(static_cast<unsigned>(s),
                                                        static_cast<unsigned>(s + w),
                                                        static_cast<unsigned>(s + w / 2)));
            else
                m_geomElems.emplace_back(
                    new CBar1dElem(static_cast<unsigned>(s), static_cast<unsigned>(s + w)));
            m_funcElems.emplace_back(new CHaar1dElem(geom, dPosition));
            // The element's basis: +scale up to the split, -scale beyond (its FuncValues).
            const double mid = w >= 2 ? X[s + w / 2] : 0.5 * (X[s] + X[s + w]);
            const double scale = 1.0 / std::sqrt(static_cast<double>(w));
            const auto h = [mid, scale](double t) { return t <= mid ? scale : -scale; };
            double c = 0.0;
            // Integrates the straight line between samples against the basis, counting each
            // interval as length 1 whatever its width in x. The quarter points fall on either side
            // of the split even when w is 1: ordinates 2 and 4 give samples 2.5 and 3.5, hence c =
            // 1.25 - 1.75 = -0.5.
            for (size_t k = s; k < s + w; ++k) {
                const double dx = X[k + 1] - X[k];
                const double dy = Y[k + 1] - Y[k];
                const double xa = X[k] + 0.25 * dx, ya = Y[k] + 0.25 * dy;
                const double xb = X[k] + 0.75 * dx, yb = Y[k] + 0.75 * dy;
                c = c + 0.5 * ya * h(xa) + 0.5 * yb * h(xb);
            }
            m_d.push_back(c);
            m_cells.push_back({X[s], X[s + w], mid, scale, dPosition, true});
        }
        if (w == 1)
            break;
    }

    m_levelStarts.push_back(static_cast<unsigned>(m_funcElems.size()));
    ++m_levelCount;
    const unsigned geom = static_cast<unsigned>(m_geomElems.size());
    const unsigned dPosition = static_cast<unsigned>(m_d.size());
    m_geomElems.emplace_back(new CBar1dElem(0, static_cast<unsigned>(N - 1)));
    m_funcElems.emplace_back(new CConst1dElem(geom, dPosition));
    const double g = 1.0 / std::sqrt(static_cast<double>(N - 1));
    // The factor g enters here and again in evaluation, so the product is the mean of the interval
    // averages. Ordinates 2, 4, 8 have averages 3 and 6, giving c = 9 / sqrt(2) and a constant of
    // 4.5.
    double c = 0.0;
    for (size_t k = 0; k + 1 < N; ++k)
        c += (Y[k] + Y[k + 1]) / 2.0 * g;
    m_d.push_back(c);
    m_cells.push_back({X[0], X[N - 1], 0.0, g, dPosition, false});

    // Each cursor holds an absolute element index and not an offset into its level, so it starts
    // at the level's first element.
    m_levelCursors.assign(m_levelStarts.size(), CSearchHint());
    for (size_t level = 0; level < m_levelStarts.size(); ++level)
        m_levelCursors[level].Set(m_levelStarts[level]);
}

double CFixedElementFunction::operator()(double x, int mode) const {
    if (m_kind == CFuncBaseElem::HAAR_1D)
        return EvaluateHierarchy(x, mode);
    return EvaluateList(x, mode);
}

void CFixedElementFunction::operator()(const std::vector<double>& x, std::vector<double>& y) const {
    const size_t n = std::min(x.size(), y.size());
    if (m_kind == CFuncBaseElem::HAAR_1D)
        for (size_t i = 0; i < n; ++i)
            y[i] = EvaluateHierarchy(x[i], 1);
    else
        for (size_t i = 0; i < n; ++i)
            y[i] = EvaluateList(x[i], 1);
}

double CFixedElementFunction::EvaluateList(double x, int mode) const {
    const unsigned count = static_cast<unsigned>(m_funcElems.size());
    if (count == 0)
        return 0.0;
    unsigned cursor = m_cursor.Get();
    if (cursor >= count)
        cursor = 0;
    // The cursor steps past an element before testing it, so after a hit the next call starts at
    // the following interval and wraps round at the end. An x that no element accepts gives 0.
    for (unsigned tested = 0; tested < 2 * count; ++tested) {
        const unsigned position = cursor;
        cursor = cursor + 1 < count ? cursor + 1 : 0;
        if (m_funcElems[position]->IsInside(*this, x)) {
            m_cursor.Set(cursor);
            return (*m_funcElems[position])(*this, x, mode);
        }
    }
    m_cursor.Set(cursor);
    return 0.0;
}

double CFixedElementFunction::EvaluateHierarchy(double x, int mode) const {
    double sum = 0.0;
    const size_t levels = m_levelStarts.size();
    // Adds one term per level, the constant first, then from the finest Haar level to the
    // coarsest. Ordinates 2, 4, 8 at x = 0, 1, 2 give 4.5 - 1.5 - 0.5 = 2.5 at x = 0.25, the
    // interpolated value there.
    for (size_t level = levels; level-- > 0;) {
        const unsigned first = m_levelStarts[level];
        const unsigned end = level + 1 < levels ? m_levelStarts[level + 1]
                                                : static_cast<unsigned>(m_funcElems.size());
        if (first >= end)
            continue;
        unsigned cursor = m_levelCursors[level].Get();
        if (cursor < first || cursor >= end)
            cursor = first;
        for (unsigned tested = 0, position = cursor; tested < end - first; ++tested) {
            const CHaarCell& cell = m_cells[position];
            if (cell.Contains(x)) {
                // The cursor stays on the cell that was hit, so a nearby x is usually found at
                // once. Cells include both ends, so at a shared end the first one reached answers,
                // and the break keeps the neighbour from being added too.
                m_levelCursors[level].Set(position);
                // Read from m_d on each call, so coefficients changed after Init take effect
                // without a rebuild.
                const double coefficient = m_d[cell.d];
                if (!cell.haar)
                    sum += coefficient * cell.scale;
                else if (mode == 2)
                    sum += coefficient;
                else
                    sum += coefficient * (x <= cell.mid ? cell.scale : -cell.scale);
                break;
            }
            position = position + 1 < end ? position + 1 : first;
        }
    }
    return sum;
}

} // namespace VEXA::QUOR

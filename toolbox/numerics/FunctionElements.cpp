/*
 * Evaluates, differentiates and inverts functions of one variable, one element at a time. The
 * constant, Haar and linear kinds own no numbers: each call looks up their geometric element and
 * its points in the CFunctionImp passed in and weights entries of its D vector, so their stored
 * positions must belong to that model. The spectrum kinds carry their own tables or coefficients.
 * Their table lookups go through CSupportSearch::Find, while the range polynomials decide first
 * whether x lies in their range and otherwise continue the curve by a rule of their own. Inversion
 * lives in CFuncBaseElem and works through each kind's value and slope.
 */
#include "toolbox/numerics/FunctionElements.h"

#include <algorithm>
#include <cmath>

#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

namespace {

// A position without a point reads as abscissa 0, so the geometry code below needs no null checks
// of its own for points.
double PointX(const CFunctionImp& imp, unsigned position) {
    const CGeomBasePoint* point = imp.GetGeomPoint(position);
    return point ? point->X() : 0.0;
}

const CGeomBaseElem* GeomOf(const CFunctionImp& imp, unsigned geomElem) {
    return imp.GetGeomElem(geomElem);
}

// Runs from the highest coefficient down; c[k] belongs to x^k. With c = {1, 2, 3} and x = 2 the
// value goes 3, 3*2+2 = 8, 8*2+1 = 17. An empty vector gives 0.
double Horner(const std::vector<double>& c, double x) {
    double value = 0.0;
    for (size_t k = c.size(); k-- > 0;)
        value = value * x + c[k];
    return value;
}

// sum k c_k x^(k-1)
double HornerDerivative(const std::vector<double>& c, double x) {
    // Stops before k = 0, because the constant term has no slope. With c = {1, 2, 3} and x = 2 the
    // value goes 2*3 = 6, then 6*2+1*2 = 14. Fewer than two coefficients give 0.
    double value = 0.0;
    for (size_t k = c.size(); k-- > 1;)
        value = value * x + static_cast<double>(k) * c[k];
    return value;
}

} // namespace

// ---- points ----

CGeomBasePoint& CGeomBasePoint::operator=(const CGeomBasePoint& other) {
    if (this != &other)
        m_dim = other.m_dim;
    return *this;
}

CGeomBasePoint& CGeomPoint1d::operator=(const CGeomBasePoint& other) {
    if (this != &other) {
        CGeomBasePoint::operator=(other);
        m_x = other.X();
    }
    return *this;
}

// ---- geometric elements ----

CGeomBaseElem& CBar1dElem::operator=(const CGeomBaseElem& other) {
    // The class ID check is what makes the static_cast valid. Assigning from another kind of
    // geometric element leaves the nodes as they were.
    if (this != &other && other.GetClassID() == GetClassID())
        m_nodes = static_cast<const CBar1dElem&>(other).m_nodes;
    return *this;
}

int CBar1dElem::IsInside(const CFunctionImp& imp, double x) const {
    const double start = PointX(imp, m_nodes[0]);
    const double end = PointX(imp, m_nodes[1]);
    // The tolerance widens a bar at both ends, so two neighbouring bars both claim their shared
    // node and a search may settle on either.
    if (start - TOLERANCE <= x && x <= end + TOLERANCE)
        return 1;
    // Accepts a bar whose nodes are stored in descending order of abscissa, here without the
    // tolerance.
    return (end <= x && x <= start) ? 1 : 0;
}

double CBar1dElem::Area(const CFunctionImp& imp) const {
    return std::fabs(PointX(imp, m_nodes[1]) - PointX(imp, m_nodes[0]));
}

double CBar1dElem::PointArea(const CFunctionImp&) const {
    // Measures the bar in node positions, not in x: nodes 2 and 6 give 4 whatever their abscissae
    // are. Both positions become double before the subtraction, since an unsigned difference would
    // wrap when the second is the smaller.
    return static_cast<double>(m_nodes[1]) - static_cast<double>(m_nodes[0]);
}

int CSpec1dElem::IsInside(const CFunctionImp& imp, double x) const {
    // Reads points 0 and 1 of the model itself, not nodes of this element, so the model must keep
    // the ends of its range in these two places. Their order does not matter.
    const double a = PointX(imp, 0);
    const double b = PointX(imp, 1);
    return ((a <= x && x <= b) || (b <= x && x <= a)) ? 1 : 0;
}

double CSpec1dElem::Area(const CFunctionImp& imp) const {
    return std::fabs(PointX(imp, 1) - PointX(imp, 0));
}

// ---- CFuncBaseElem ----

CFuncBaseElem& CFuncBaseElem::operator=(const CFuncBaseElem& other) {
    if (this != &other) {
        m_geomElem = other.m_geomElem;
        m_dPositions = other.m_dPositions;
    }
    return *this;
}

void CFuncBaseElem::operator()(const CFunctionImp& imp, const std::vector<double>& x,
                               std::vector<double>& y, int mode) const {
    y.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = (*this)(imp, x[i], mode);
}

double CFuncBaseElem::Derivative(const CFunctionImp& imp, double x, int mode) const {
    // Central difference for kinds without a slope formula of their own: the factor 500000 is 1 /
    // (2 * 1e-6), so the step and the factor must change together. For f = x^2 at 3 the difference
    // is about 1.2e-5, which gives 6. Both neighbours are evaluated by the kind's own rules, even
    // if they fall beyond an end of the range.
    return ((*this)(imp, x + 1e-6, mode) - (*this)(imp, x - 1e-6, mode)) * 500000.0;
}

double CFuncBaseElem::Inverse(const CFunctionImp& imp, double y, double start, double lo, double hi,
                              int& ok, double& residual, int mode) const {
    // The floor of 1e-10 keeps the tolerance above 0 when y is 0. For y = 5 the relative part
    // decides, 5e-10; for y = 0.01 it would be 1e-12, so the floor takes over.
    return CFunctionImp::SolveInverse([&](double t) { return (*this)(imp, t, mode); },
                                      [&](double t) { return Derivative(imp, t, mode); }, y, start,
                                      lo, hi, 1e-10, ok, residual);
}

void CFuncBaseElem::Inverse(const CFunctionImp& imp, const std::vector<double>& y,
                            std::vector<double>& x, double start, double lo, double hi,
                            std::vector<int>& ok, std::vector<double>& residual, int mode) const {
    x.resize(y.size());
    ok.resize(y.size());
    residual.resize(y.size());
    double from = start;
    // Each solution is the next starting point, which keeps Newton close to the root when the
    // targets change slowly. If a target is not bracketed by lo and hi, the search hands its start
    // back, so the next entry begins from the same place.
    for (size_t i = 0; i < y.size(); ++i) {
        x[i] = Inverse(imp, y[i], from, lo, hi, ok[i], residual[i], mode);
        from = x[i];
    }
}

// Variant of the vector Inverse that saves evaluations: f(lo) and f(hi) are computed once for all
// entries after the first, and the first residual of an entry is derived from the one before. Only
// entry 0 goes through the general search; the others run their own Newton steps and halvings
// here.
void CFuncBaseElem::SuccessiveInverse(const CFunctionImp& imp, const std::vector<double>& y,
                                      std::vector<double>& x, double start, double lo, double hi,
                                      std::vector<int>& ok, std::vector<double>& residual,
                                      int mode) const {
    const size_t m = y.size();
    x.assign(m, 0.0);
    ok.assign(m, 0);
    residual.assign(m, 0.0);
    if (m == 0)
        return;
    x[0] = Inverse(imp, y[0], start, lo, hi, ok[0], residual[0], mode);
    const double fl = (*this)(imp, lo, mode);
    const double fh = (*this)(imp, hi, mode);
    for (size_t i = 1; i < m; ++i) {
        const double xs = x[i - 1];
        const double t = std::max(std::fabs(y[i]) * 1e-10, 1e-10);
        // The residual of the previous solution against the new target, without evaluating f:
        // residual[i-1] + y[i-1] is f(xs). With f(xs) = 2.1, y[i-1] = 2 and y[i] = 3 this is 0.1 +
        // 2 - 3 = -0.9. It holds only because every path below stores x[i] and residual[i] as a
        // matching pair, failures included.
        double r = residual[i - 1] + y[i - 1] - y[i];
        // A positive product means that both ends lie on the same side of the target. With f(lo) =
        // 1, f(hi) = 5 and y = 7 it is (-2)(-6) = 12 and the entry is refused; y = 5 gives 0 and
        // goes on, since the root is the end itself.
        if ((fh - y[i]) * (fl - y[i]) > 0.0) {
            ok[i] = 0;
            // A refused entry repeats the previous x, so the entry after it still starts from a
            // usable position.
            x[i] = xs;
            residual[i] = (*this)(imp, xs, mode) - y[i];
            continue;
        }
        double xx = xs;
        for (int step = 0; step < 100 && std::fabs(r) > t; ++step) {
            const double d = Derivative(imp, xx, mode);
            // Written as a negated comparison so that a NaN slope also ends the Newton steps, as a
            // flat one does. The halvings below then take over.
            if (!(std::fabs(d) > 1e-18) || xx < lo || xx > hi)
                break;
            xx -= r / d;
            r = (*this)(imp, xx, mode) - y[i];
        }
        if (std::fabs(r) <= t) {
            ok[i] = 1;
            x[i] = xx;
            residual[i] = r;
            continue;
        }
        // Newton did not converge, so its iterate is dropped and the halving starts afresh from
        // the whole bracket.
        double a = lo;
        double b = hi;
        double fa = fl - y[i];
        double mid = 0.5 * (a + b);
        r = (*this)(imp, mid, mode) - y[i];
        for (int halvings = 0; std::fabs(r) > t && halvings < 10000; ++halvings) {
            mid = 0.5 * (a + b);
            r = (*this)(imp, mid, mode) - y[i];
            // The half that keeps the sign change survives: a moves up while f - y there has the
            // sign of fa, otherwise b moves down. If fa is 0 the root is at lo; neither condition
            // can then hold, so b closes in on lo.
            if ((fa < 0.0 && r < 0.0) || (fa > 0.0 && r > 0.0)) {
                a = mid;
                fa = r;
            } else {
                b = mid;
            }
            if (0.5 * (a + b) == mid) // no further halving can change the answer
                break;
        }
        x[i] = mid;
        residual[i] = r;
        ok[i] = std::fabs(r) <= t ? 1 : 0;
    }
}

void CFuncBaseElem::GetXValues(const CFunctionImp& imp, std::vector<double>& x) const {
    const CGeomBaseElem* geom = GeomOf(imp, m_geomElem);
    // Without a geometric element the result is emptied, so no abscissae from an earlier use of
    // the vector remain.
    if (!geom) {
        x.clear();
        return;
    }
    x.resize(geom->Size());
    for (unsigned i = 0; i < geom->Size(); ++i)
        x[i] = PointX(imp, geom->GetNode(i));
}

int CFuncBaseElem::IsInside(const CFunctionImp& imp, double x) const {
    const CGeomBaseElem* geom = GeomOf(imp, m_geomElem);
    return geom ? geom->IsInside(imp, x) : 0;
}

// ---- fixed kinds ----

CConst1dElem::CConst1dElem(unsigned geomElem, unsigned dPosition) : CFuncBaseElem(geomElem) {
    m_dPositions.push_back(dPosition);
}

double CConst1dElem::BasisValue(const CFunctionImp& imp) const {
    // Scales the constant so that its square sums to 1 over the node positions the element spans.
    // A bar from node 2 to node 6 has a point area of 4 and a basis value of 1/2, and four times
    // 1/4 is 1.
    return 1.0 / std::sqrt(GeomOf(imp, m_geomElem)->PointArea(imp));
}

double CConst1dElem::operator()(const CFunctionImp& imp, double, int) const {
    return imp.GetDValue(m_dPositions[0]) * BasisValue(imp);
}

std::vector<double> CConst1dElem::FuncValues(const CFunctionImp& imp, double, int) const {
    return {BasisValue(imp)};
}

CHaar1dElem::CHaar1dElem(unsigned geomElem, unsigned dPosition) : CFuncBaseElem(geomElem) {
    m_dPositions.push_back(dPosition);
}

double CHaar1dElem::BasisValue(const CFunctionImp& imp, double x, int mode) const {
    // With mode 2 the basis is 1, so operator() returns the bare D value without sign or scale.
    if (mode == 2)
        return 1.0;
    const CGeomBaseElem* geom = GeomOf(imp, m_geomElem);
    const unsigned middle = geom->GetNode(2);
    // Node position 0 in the third place stands for no middle node; the step then sits halfway
    // between the abscissae of the two end nodes.
    const double mid = middle != 0
                           ? PointX(imp, middle)
                           : 0.5 * (PointX(imp, geom->GetNode(0)) + PointX(imp, geom->GetNode(1)));
    const double scale = 1.0 / std::sqrt(geom->PointArea(imp));
    // The middle itself belongs to the first half. For a bar from node 0 to node 4 the scale is
    // 1/2: the value is +1/2 up to and including the middle and -1/2 beyond it.
    return x <= mid ? scale : -scale;
}

double CHaar1dElem::operator()(const CFunctionImp& imp, double x, int mode) const {
    return imp.GetDValue(m_dPositions[0]) * BasisValue(imp, x, mode);
}

std::vector<double> CHaar1dElem::FuncValues(const CFunctionImp& imp, double x, int mode) const {
    return {BasisValue(imp, x, mode)};
}

CLinear1dElem::CLinear1dElem(unsigned geomElem, unsigned dStart, unsigned dEnd)
    : CFuncBaseElem(geomElem) {
    m_dPositions = {dStart, dEnd};
}

// Relative position of x on the bar, 0 at its start node and 1 at its end node for an ascending
// bar. It is not clamped, so x beyond the bar continues the straight line.
double CLinear1dElem::Position(const CFunctionImp& imp, double x) const {
    const CGeomBaseElem* geom = GeomOf(imp, m_geomElem);
    const double area = geom->Area(imp);
    // A bar of length 0 (a repeated abscissa) has only its start value.
    return area > 0.0 ? (x - PointX(imp, geom->GetNode(0))) / area : 0.0;
}

double CLinear1dElem::operator()(const CFunctionImp& imp, double x, int) const {
    const double t = Position(imp, x);
    // On a bar from 2 to 6, x = 3 gives t = 0.25; D values 10 and 20 then give 0.75*10 + 0.25*20 =
    // 12.5.
    return (1.0 - t) * imp.GetDValue(m_dPositions[0]) + t * imp.GetDValue(m_dPositions[1]);
}

std::vector<double> CLinear1dElem::FuncValues(const CFunctionImp& imp, double x, int) const {
    const double t = Position(imp, x);
    // Weights in the order of the D positions; their sum with the D values is what operator()
    // returns, and they add up to 1.
    return {1.0 - t, t};
}

// ---- interval search of the spectrum kinds ----

CSupportSearch CSupportSearch::Find(const std::vector<double>& x, double t, unsigned& hint) {
    // Expects ascending x. INTERVAL promises x[j] <= t < x[j+1], so its width is above 0 and
    // callers may divide by it, even with repeated abscissae. LEFT_END and RIGHT_END mean that the
    // end ordinate applies, and NONE that there is no answer.
    CSupportSearch s;
    const size_t n = x.size();
    // NaN fails every comparison below, so it is sorted out first, and the hint goes back to the
    // start.
    if (std::isnan(t)) {
        s.outcome = NONE;
        hint = 0;
        return s;
    }
    if (n < 2) {
        // A single support point has no interval; either outcome leads the caller to its one
        // ordinate. An empty table also lands here, so callers must test for it before they read
        // an ordinate.
        s.outcome = (n == 1 && t < x[0]) ? LEFT_END : RIGHT_END;
        hint = 0;
        return s;
    }
    const size_t last = n - 2;
    // The hint may be larger than the table allows, for example after a shorter table was assigned
    // to the element. Clamping it keeps x[h + 1] within bounds.
    size_t h = std::min<size_t>(hint, last);
    // The interval holding t, if any: the hint's, its successor's (ascending use), or
    // the one a bisection finds. Half-open intervals of ascending abscissae hold t at
    // most once, so this is the interval the plain scan from the hint would meet.
    bool found = false;
    size_t j = 0;
    if (x[h] <= t && t < x[h + 1]) {
        found = true;
        j = h;
    } else if (h + 1 <= last && x[h + 1] <= t && t < x[h + 2]) {
        found = true;
        j = h + 1;
    } else if (x[0] <= t && t < x[n - 1]) {
        // The interval starts just before the first abscissa greater than t. For x = {0, 1, 1, 3}
        // and t = 1 that abscissa is at 3, so j = 2 and the empty interval between the two ones is
        // skipped.
        j = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), t) - x.begin()) - 1;
        found = j <= last;
    }
    // An interval behind the hint is not accepted yet, because the end rules come first. For x =
    // {0, 1, 2} and t = 0, hint 0 gives interval 0, whereas hint 1 gives LEFT_END; both lead to
    // the first ordinate.
    if (found && j >= h) {
        s.outcome = INTERVAL;
        s.interval = j;
        hint = static_cast<unsigned>(j);
        return s;
    }
    // The scan has climbed to the last interval without meeting t: the end rules, then
    // (t inside, behind the hint) a second pass from the first interval.
    if (t >= x[n - 1]) {
        s.outcome = RIGHT_END;
        hint = static_cast<unsigned>(last);
    } else if (t <= x[0]) {
        s.outcome = LEFT_END;
        hint = static_cast<unsigned>(last);
    } else if (found) {
        s.outcome = INTERVAL;
        s.interval = j;
        hint = static_cast<unsigned>(j);
    } else {
        s.outcome = NONE;
        hint = 0;
    }
    return s;
}

// ---- SPEC1D_LINEAR ----

CSpec1dLinearElem::CSpec1dLinearElem(unsigned geomElem, const std::vector<double>& x,
                                     const std::vector<double>& y)
    : CFuncBaseElem(geomElem), m_x(x), m_y(y) {
    // Gives both tables the same length, so an index found in m_x is valid in m_y. Missing
    // ordinates become 0 and surplus ones are dropped.
    m_y.resize(m_x.size(), 0.0);
}

CFuncBaseElem& CSpec1dLinearElem::operator=(const CFuncBaseElem& other) {
    if (this == &other)
        return *this;
    CFuncBaseElem::operator=(other);
    // Only the same kind has tables to take over; from another kind just the base part is copied.
    // The search hints are not touched, and Find clamps one that no longer fits.
    if (other.GetClassID() == GetClassID()) {
        const auto& same = static_cast<const CSpec1dLinearElem&>(other);
        m_x = same.m_x;
        m_y = same.m_y;
    }
    return *this;
}

// Outside the table the nearest end ordinate is held, not extrapolated. The tables must not be
// empty, since front() and back() need an element.
double CSpec1dLinearElem::Value(const CSupportSearch& s, double t) const {
    switch (s.outcome) {
    case CSupportSearch::INTERVAL:
        return OnInterval(m_x.data(), m_y.data(), s.interval, t);
    case CSupportSearch::LEFT_END:
        return m_y.front();
    case CSupportSearch::RIGHT_END:
        return m_y.back();
    case CSupportSearch::NONE:
        break;
    }
    return 0.0;
}

double CSpec1dLinearElem::operator()(const CFunctionImp&, double x, int) const {
    if (m_x.empty())
        return 0.0;
    // The hint is read once, used as a local copy and written back. If two threads overlap, one
    // update may be lost, which costs no more than a longer search because any stored value is
    // only a starting place.
    unsigned hint = m_valueHint.Get();
    const CSupportSearch s = CSupportSearch::Find(m_x, x, hint);
    m_valueHint.Set(hint);
    return Value(s, x);
}

void CSpec1dLinearElem::operator()(const CFunctionImp&, const std::vector<double>& x,
                                   std::vector<double>& y, int) const {
    y.resize(x.size());
    if (m_x.empty())
        return;
    // A local hint makes the batch independent of earlier single evaluations and leaves their
    // stored hint alone.
    unsigned hint = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const CSupportSearch s = CSupportSearch::Find(m_x, x[i], hint);
        if (s.outcome == CSupportSearch::NONE)
            continue;
        // Find leaves the hint at the last interval after an end outcome; going back to 0 lets the
        // next entry search forward from the first interval.
        if (s.outcome != CSupportSearch::INTERVAL)
            hint = 0;
        y[i] = Value(s, x[i]);
    }
}

double CSpec1dLinearElem::Derivative(const CFunctionImp&, double x, int) const {
    if (m_x.empty())
        return 0.0;
    unsigned hint = m_derivativeHint.Get();
    const CSupportSearch s = CSupportSearch::Find(m_x, x, hint);
    m_derivativeHint.Set(hint);
    // The value is constant beyond the ends, so the slope is 0 there. The last abscissa already
    // counts as the right end, because the intervals are half open.
    if (s.outcome != CSupportSearch::INTERVAL)
        return 0.0;
    const size_t k = s.interval;
    return (m_y[k + 1] - m_y[k]) / (m_x[k + 1] - m_x[k]);
}

std::vector<double> CSpec1dLinearElem::FuncValues(const CFunctionImp&, double x, int) const {
    if (m_x.empty())
        return {0.0, 0.0};
    unsigned hint = m_funcValuesHint.Get();
    const CSupportSearch s = CSupportSearch::Find(m_x, x, hint);
    m_funcValuesHint.Set(hint);
    // Outside the intervals, the last abscissa included, neither ordinate gets a weight.
    if (s.outcome != CSupportSearch::INTERVAL)
        return {0.0, 0.0};
    const size_t k = s.interval;
    const double u = (x - m_x[k]) / (m_x[k + 1] - m_x[k]);
    return {1.0 - u, u};
}

void CSpec1dLinearElem::GetXValues(const CFunctionImp&, std::vector<double>& x) const {
    x = m_x;
}

bool CSpec1dLinearElem::GetSupport(SFunctionSupport& support) const {
    support.x = m_x;
    support.y = m_y;
    // The caller may reuse a table that held a spline; an empty y2 is what marks straight lines.
    support.y2.clear();
    return true;
}

// ---- SPEC1D_CONST ----

CSpec1dConstElem::CSpec1dConstElem(unsigned geomElem, const std::vector<double>& x,
                                   const std::vector<double>& y)
    : CFuncBaseElem(geomElem), m_x(x), m_y(y) {
    // Keeps one ordinate per abscissa, which Value relies on when it indexes m_y by interval.
    m_y.resize(m_x.size(), 0.0);
}

CFuncBaseElem& CSpec1dConstElem::operator=(const CFuncBaseElem& other) {
    if (this == &other)
        return *this;
    CFuncBaseElem::operator=(other);
    if (other.GetClassID() == GetClassID()) {
        const auto& same = static_cast<const CSpec1dConstElem&>(other);
        m_x = same.m_x;
        m_y = same.m_y;
    }
    return *this;
}

// A step function in which each ordinate holds from its own abscissa up to, but not including, the
// next. With x = {0, 1, 2} and y = {5, 7, 9}, t = 1.9 gives 7, t = 2 gives 9 and t = -1 gives 5.
double CSpec1dConstElem::Value(const CSupportSearch& s) const {
    switch (s.outcome) {
    case CSupportSearch::INTERVAL:
        return m_y[s.interval];
    case CSupportSearch::LEFT_END:
        return m_y.front();
    case CSupportSearch::RIGHT_END:
        return m_y.back();
    case CSupportSearch::NONE:
        break;
    }
    return 0.0;
}

double CSpec1dConstElem::operator()(const CFunctionImp&, double x, int) const {
    if (m_x.empty())
        return 0.0;
    unsigned hint = m_valueHint.Get();
    const CSupportSearch s = CSupportSearch::Find(m_x, x, hint);
    m_valueHint.Set(hint);
    return Value(s);
}

void CSpec1dConstElem::operator()(const CFunctionImp&, const std::vector<double>& x,
                                  std::vector<double>& y, int) const {
    y.resize(x.size());
    if (m_x.empty())
        return;
    unsigned hint = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const CSupportSearch s = CSupportSearch::Find(m_x, x[i], hint);
        if (s.outcome == CSupportSearch::NONE)
            continue;
        // Same restart as for the straight lines: after an end outcome the next entry searches
        // from the first interval.
        if (s.outcome != CSupportSearch::INTERVAL)
            hint = 0;
        y[i] = Value(s);
    }
}

void CSpec1dConstElem::GetXValues(const CFunctionImp&, std::vector<double>& x) const {
    x = m_x;
}

// ---- SPEC1D_CUBIC_SPLINE ----

CSpec1dCubicSplineElem::CSpec1dCubicSplineElem(unsigned geomElem, const std::vector<double>& x,
                                               const std::vector<double>& y)
    : CFuncBaseElem(geomElem), m_x(x) {
    // y carries two tables in a row: n ordinates, then n second derivatives. With n = 3, y[0..2]
    // go to m_y and y[3..5] to m_y2. Whatever a shorter y lacks stays 0, so all three tables have
    // length n.
    const size_t n = x.size();
    m_y.assign(n, 0.0);
    m_y2.assign(n, 0.0);
    for (size_t i = 0; i < n && i < y.size(); ++i)
        m_y[i] = y[i];
    for (size_t i = 0; i < n && n + i < y.size(); ++i)
        m_y2[i] = y[n + i];
}

CFuncBaseElem& CSpec1dCubicSplineElem::operator=(const CFuncBaseElem& other) {
    if (this == &other)
        return *this;
    CFuncBaseElem::operator=(other);
    if (other.GetClassID() == GetClassID()) {
        const auto& same = static_cast<const CSpec1dCubicSplineElem&>(other);
        m_x = same.m_x;
        m_y = same.m_y;
        m_y2 = same.m_y2;
    }
    return *this;
}

double CSpec1dCubicSplineElem::operator()(const CFunctionImp&, double x, int) const {
    double value = 0.0;
    // There is no error channel here, so any status other than OK becomes the value 0.
    if (m_spline.xy_splint(m_x, m_y, m_y2, x, &value) != CQUORError::OK)
        return 0.0;
    return value;
}

void CSpec1dCubicSplineElem::operator()(const CFunctionImp&, const std::vector<double>& x,
                                        std::vector<double>& y, int) const {
    y.resize(x.size());
    // A failure clears the whole result, so no partly filled vector reaches the caller.
    if (m_spline.xy_splint(m_x, m_y, m_y2, x, y) != CQUORError::OK)
        std::fill(y.begin(), y.end(), 0.0);
}

void CSpec1dCubicSplineElem::GetXValues(const CFunctionImp&, std::vector<double>& x) const {
    x = m_x;
}

bool CSpec1dCubicSplineElem::GetSupport(SFunctionSupport& support) const {
    support.x = m_x;
    support.y = m_y;
    support.y2 = m_y2;
    return true;
}

// ---- polynomial kinds ----

CSpec1dPolynomBase::CSpec1dPolynomBase(unsigned geomElem, const std::vector<double>& coefficients)
    : CFuncBaseElem(geomElem), m_coefficients(coefficients) {
    // Guarantees at least one coefficient, so the degree is never negative and m_coefficients[0]
    // can be read without a check.
    if (m_coefficients.empty())
        m_coefficients.push_back(0.0);
    m_degree = static_cast<int>(m_coefficients.size()) - 1;
}

void CSpec1dPolynomBase::CopyPolynom(const CSpec1dPolynomBase& other) {
    m_coefficients = other.m_coefficients;
    m_degree = other.m_degree;
}

double CSpec1dPolynomBase::P(double x) const {
    return Horner(m_coefficients, x);
}

double CSpec1dPolynomBase::DP(double x) const {
    return HornerDerivative(m_coefficients, x);
}

CSpec1dIntPolynomElemXAll::CSpec1dIntPolynomElemXAll(unsigned geomElem,
                                                     const std::vector<double>& coefficients)
    : CSpec1dPolynomBase(geomElem, coefficients) {}

CFuncBaseElem& CSpec1dIntPolynomElemXAll::operator=(const CFuncBaseElem& other) {
    if (this == &other)
        return *this;
    CFuncBaseElem::operator=(other);
    if (other.GetClassID() == GetClassID())
        CopyPolynom(static_cast<const CSpec1dPolynomBase&>(other));
    return *this;
}

CSpec1dRangePolynomBase::CSpec1dRangePolynomBase(unsigned geomElem, const std::vector<double>& x,
                                                 const std::vector<double>& coefficients)
    : CSpec1dPolynomBase(geomElem, coefficients) {
    // The first two entries are taken as lower and upper bound in the order given, without
    // sorting. With fewer than two the range is -2^1023 to 2^1023, wide enough to act as no limit
    // in practice.
    if (x.size() >= 2)
        m_range = {x[0], x[1]};
    else
        m_range = {-std::ldexp(1.0, 1023), std::ldexp(1.0, 1023)};
}

void CSpec1dRangePolynomBase::CopyRange(const CSpec1dRangePolynomBase& other) {
    CopyPolynom(other);
    m_range = other.m_range;
}

CSpec1dIntPolynomElemXCopyExt::CSpec1dIntPolynomElemXCopyExt(
    unsigned geomElem, const std::vector<double>& x, const std::vector<double>& coefficients)
    : CSpec1dRangePolynomBase(geomElem, x, coefficients) {}

CFuncBaseElem& CSpec1dIntPolynomElemXCopyExt::operator=(const CFuncBaseElem& other) {
    if (this == &other)
        return *this;
    CFuncBaseElem::operator=(other);
    if (other.GetClassID() == GetClassID())
        CopyRange(static_cast<const CSpec1dRangePolynomBase&>(other));
    return *this;
}

double CSpec1dIntPolynomElemXCopyExt::operator()(const CFunctionImp&, double x, int) const {
    // Outside the range x is returned unchanged, so the polynomial acts there as the identity, and
    // the slope in Derivative is 1 to match.
    return InTolerantRange(x) ? P(x) : x;
}

double CSpec1dIntPolynomElemXCopyExt::Derivative(const CFunctionImp&, double x, int) const {
    return InTolerantRange(x) ? DP(x) : 1.0;
}

CSpec1dRealPolynomElemXDerivExt::CSpec1dRealPolynomElemXDerivExt(
    unsigned geomElem, const std::vector<double>& x, const std::vector<double>& coefficients,
    double p, double q)
    : CSpec1dRangePolynomBase(geomElem, {}, coefficients), m_p(p), m_q(q) {
    // Real powers need a base that is not negative, so both bounds are raised to at least 0 and
    // then sorted: {-1, 4} becomes {0, 4} and {5, 2} becomes {2, 5}. The base constructor gets an
    // empty x because the range is set here. Any count other than two gives 1e-10 to 1.
    if (x.size() == 2) {
        const double a = std::max(x[0], 0.0);
        const double b = std::max(x[1], 0.0);
        m_range = {std::min(a, b), std::max(a, b)};
    } else {
        m_range = {1e-10, 1.0};
    }
}

CFuncBaseElem& CSpec1dRealPolynomElemXDerivExt::operator=(const CFuncBaseElem& other) {
    if (this == &other)
        return *this;
    CFuncBaseElem::operator=(other);
    if (other.GetClassID() == GetClassID()) {
        const auto& same = static_cast<const CSpec1dRealPolynomElemXDerivExt&>(other);
        CopyRange(same);
        m_p = same.m_p;
        m_q = same.m_q;
    }
    return *this;
}

double CSpec1dRealPolynomElemXDerivExt::Inside(double x) const {
    // Keeps pow away from x at or below 0, where a fractional exponent of a negative number would
    // give NaN.
    if (x <= 0.0)
        return m_coefficients[0];
    const double b = std::pow(x, m_q);
    // Sum of c_k x^(q(p+k)), computed as a plain polynomial in b = x^q. With c = {1, 2}, p = 1, q
    // = 0.5 and x = 4, b is 2 and the value is 2*(1 + 2*2) = 10.
    return std::pow(b, m_p) * Horner(m_coefficients, b);
}

double CSpec1dRealPolynomElemXDerivExt::InsideDerivative(double x) const {
    if (x <= 0.0)
        return m_degree >= 1 ? m_q * m_coefficients[1] : 0.0;
    const double b = std::pow(x, m_q);
    // The general form below would multiply by b^(-1) when p is 0; this branch does without that
    // division.
    if (m_p == 0.0) // d/dx sum c_k x^(kq) = x^(q-1) sum k q c_k x^((k-1)q)
        return std::pow(x, m_q - 1.0) * m_q * HornerDerivative(m_coefficients, b);
    // d/dx sum c_k b^(p+k) = q x^(q-1) b^(p-1) sum (p+k) c_k b^k
    double sum = 0.0;
    // Continuing the example of Inside, sum goes 2*2 = 4, then 4*2 + 1*1 = 9, and the slope is 0.5
    // * 4^(-0.5) * 1 * 9 = 2.25.
    for (size_t k = m_coefficients.size(); k-- > 0;)
        sum = sum * b + (m_p + static_cast<double>(k)) * m_coefficients[k];
    return m_q * std::pow(x, m_q - 1.0) * std::pow(b, m_p - 1.0) * sum;
}

double CSpec1dRealPolynomElemXDerivExt::operator()(const CFunctionImp&, double x, int) const {
    if (InTolerantRange(x))
        return Inside(x);
    // Already known to be outside the range, so x above the lower bound means x above the upper
    // one. The curve goes on as its tangent at that edge: with upper bound 4, value 10 and slope
    // 2.25, x = 6 gives 10 + 2*2.25 = 14.5.
    if (x > m_range[0]) {
        const double r1 = m_range[1];
        return Inside(r1) + (x - r1) * InsideDerivative(r1);
    }
    const double r0 = m_range[0];
    return Inside(r0) - (r0 - x) * InsideDerivative(r0);
}

// Outside the range the slope is that of the straight continuation, so that Newton steps
// beyond the calibrated range land on it.
double CSpec1dRealPolynomElemXDerivExt::Derivative(const CFunctionImp&, double x, int) const {
    if (InTolerantRange(x))
        return InsideDerivative(x);
    return InsideDerivative(x > m_range[0] ? m_range[1] : m_range[0]);
}

CSpec1dIntPolynomElemWQHExt::CSpec1dIntPolynomElemWQHExt(unsigned geomElem,
                                                         const std::vector<double>& x,
                                                         const std::vector<double>& coefficients)
    : CSpec1dRangePolynomBase(geomElem, x, coefficients) {}

CFuncBaseElem& CSpec1dIntPolynomElemWQHExt::operator=(const CFuncBaseElem& other) {
    if (this == &other)
        return *this;
    CFuncBaseElem::operator=(other);
    if (other.GetClassID() == GetClassID())
        CopyRange(static_cast<const CSpec1dRangePolynomBase&>(other));
    return *this;
}

double CSpec1dIntPolynomElemWQHExt::operator()(const CFunctionImp&, double x, int) const {
    if (m_range[0] <= x && x <= m_range[1])
        return P(x);
    // Picks the nearer edge of the range; at equal distance the lower one wins.
    const double e =
        std::fabs(x - m_range[0]) <= std::fabs(x - m_range[1]) ? m_range[0] : m_range[1];
    const double u = x - e;
    // The correction P(e) - e at the edge fades out with the squared distance. At the edge u is 0
    // and the result is P(e), so the curve joins without a jump; far away it tends to x. With e =
    // 10, P(e) = 10.5 and x = 11 the result is 11 + 0.5*exp(-1), about 11.18.
    return x + (P(e) - e) * std::exp(-u * u);
}

double CSpec1dIntPolynomElemWQHExt::Derivative(const CFunctionImp&, double x, int) const {
    return InTolerantRange(x) ? DP(x) : 1.0;
}

} // namespace VEXA::QUOR

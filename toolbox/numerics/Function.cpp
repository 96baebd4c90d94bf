/*
 * Models a function of one variable as a set of elements, and evaluates, differentiates and
 * inverts it. CFunction is the handle callers hold: it picks an implementation from the mode, owns
 * it through a raw pointer and keeps exceptions from leaving its evaluation calls. CFunctionImp
 * does the numerics: evaluation looks for the element that holds x, the derivative is a difference
 * of two evaluations, and the inverse is solved from both. The search position in m_lastElem
 * carries over from one evaluation to the next, even through const calls. Until Init has built an
 * implementation, values and slopes are 0 and an inversion reports ok = 0.
 */
#include "toolbox/numerics/Function.h"

#include "toolbox/numerics/ElementFunctions.h"
#include "toolbox/numerics/FunctionElements.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

// ---- CFunctionImp ----

CFunctionImp::CFunctionImp() = default;

// Deep copy: each point and element is cloned through its own Copy, in the same order, so
// positions mean the same in both objects. Elements receive the function as an argument when
// evaluated, so the clones work on this object's data. The search position is taken over too.
CFunctionImp::CFunctionImp(const CFunctionImp& other)
    : m_levelCount(other.m_levelCount), m_integers(other.m_integers), m_d(other.m_d),
      m_lastElem(other.m_lastElem) {
    // Reserving first means emplace_back has no reallocation left that could throw while the fresh
    // clone is still a bare pointer.
    m_points.reserve(other.m_points.size());
    for (const auto& point : other.m_points)
        m_points.emplace_back(point->Copy());
    m_geomElems.reserve(other.m_geomElems.size());
    for (const auto& elem : other.m_geomElems)
        m_geomElems.emplace_back(elem->Copy());
    m_funcElems.reserve(other.m_funcElems.size());
    for (const auto& elem : other.m_funcElems)
        m_funcElems.emplace_back(elem->Copy());
}

CFunctionImp::~CFunctionImp() = default;

// Back to an empty model in search mode (level count 1, not the summing mode 0). m_integers is
// left alone; Init stores it before the two-vector Init runs.
void CFunctionImp::Clear() {
    m_levelCount = 1;
    m_points.clear();
    m_geomElems.clear();
    m_funcElems.clear();
    m_d.clear();
    m_lastElem.Set(0);
}

void CFunctionImp::Init(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<int>& integers, int& error) {
    m_integers = integers;
    Init(x, y, error);
}

const CGeomBaseElem* CFunctionImp::GetGeomElem(unsigned position) const {
    return position < m_geomElems.size() ? m_geomElems[position].get() : nullptr;
}

const CGeomBasePoint* CFunctionImp::GetGeomPoint(unsigned position) const {
    return position < m_points.size() ? m_points[position].get() : nullptr;
}

// Replaces the coefficients only by a vector of the same length; otherwise returns false and
// changes nothing.
bool CFunctionImp::SetDVector(const std::vector<double>& d) {
    if (d.size() != m_d.size())
        return false;
    m_d = d;
    return true;
}

// The range check makes a position past the last function element simply "not inside", so callers
// may index m_funcElems after a true answer.
bool CFunctionImp::IsInsideElement(unsigned position, double x) const {
    return position < m_funcElems.size() && m_funcElems[position]->IsInside(*this, x) != 0;
}

double CFunctionImp::operator()(double x, int mode) const {
    const unsigned count = static_cast<unsigned>(m_geomElems.size());
    // With level count 0 elements may overlap, and the value is the sum over all that contain x.
    // Otherwise a single element answers.
    if (m_levelCount == 0) {
        double sum = 0.0;
        for (unsigned i = 0; i < m_funcElems.size(); ++i)
            if (IsInsideElement(i, x))
                sum += (*m_funcElems[i])(*this, x, mode);
        return sum;
    }
    // The stored position can exceed the present number of elements, for instance after Clear and
    // a smaller model, so the search then restarts at 0.
    unsigned hint = m_lastElem.Get();
    if (hint >= count)
        hint = 0;
    // Two rounds from the hint cover every element; the hint moves past each element
    // tested, the one found included.
    for (unsigned tested = 0; tested < 2 * count; ++tested) {
        // With 4 elements and a hint of 2 the order is 2, 3, 0, 1 and round again; a hit at 3
        // stores 0 for the next call.
        const unsigned position = hint;
        hint = hint + 1 < count ? hint + 1 : 0;
        if (IsInsideElement(position, x)) {
            m_lastElem.Set(hint);
            return (*m_funcElems[position])(*this, x, mode);
        }
    }
    // No element holds x, or there are none: the function is 0 outside its elements.
    m_lastElem.Set(hint);
    return 0.0;
}

// Fills only as many values as both vectors have; y is not resized here, which is left to
// CFunction.
void CFunctionImp::operator()(const std::vector<double>& x, std::vector<double>& y) const {
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i)
        y[i] = (*this)(x[i], 1);
}

// Central difference with step 1e-6; 500000 is 1 / (2 * 1e-6). On a line of slope 3 the two values
// differ by 6e-6, giving 3. At a kink the result is the mean of both slopes, and next to a jump,
// such as the edge where the function drops to 0, it becomes very large.
double CFunctionImp::Derivative(double x, int mode) const {
    return ((*this)(x + 1e-6, mode) - (*this)(x - 1e-6, mode)) * 500000.0;
}

void CFunctionImp::Derivative(const std::vector<double>& x, std::vector<double>& slopes) const {
    const size_t n = std::min(x.size(), slopes.size());
    for (size_t i = 0; i < n; ++i)
        slopes[i] = Derivative(x[i], 1);
}

double CFunctionImp::Inverse(double y, double start, double lo, double hi, int& ok,
                             double& residual) const {
    return SolveInverse([this](double t) { return (*this)(t, 1); },
                        [this](double t) { return Derivative(t, 1); }, y, start, lo, hi, 0.0, ok,
                        residual);
}

// Each solution is the starting point for the next value, so neighbouring y values should follow
// one another in order. The result is carried on whatever its ok flag says.
void CFunctionImp::Inverse(const std::vector<double>& y, std::vector<double>& x, double start,
                           double lo, double hi, std::vector<int>& ok,
                           std::vector<double>& residual) const {
    const size_t n = std::min(y.size(), x.size());
    ok.resize(n);
    residual.resize(n);
    double from = start;
    for (size_t i = 0; i < n; ++i) {
        x[i] = Inverse(y[i], from, lo, hi, ok[i], residual[i]);
        from = x[i];
    }
}

void CFunctionImp::GetXValues(std::vector<double>& x) const {
    x.resize(m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i)
        x[i] = m_points[i]->X();
}

// ---- CFunction ----

CFunction::CFunction(E_FunctionMode mode, const std::vector<double>& x,
                     const std::vector<double>& y, int& error) {
    // InitImp deletes m_imp before building, so the pointer must already be null when this body
    // runs.
    Init(mode, x, y, error);
}

CFunction::CFunction(E_FunctionMode mode, const std::vector<double>& x,
                     const std::vector<double>& y, const std::vector<int>& integers, int& error) {
    Init(mode, x, y, integers, error);
}

CFunction::CFunction(const CFunction& other) : m_error(other.m_error), m_mode(other.m_mode) {
    try {
        m_imp = other.m_imp ? other.m_imp->Copy() : nullptr;
    } catch (...) {
        // A copy that could not be made must not pass for its source.
        m_imp = nullptr;
        m_error = INIT_FAILED;
    }
}

// The source is left without a model but with status OK; it answers 0 until it is initialised
// again.
CFunction::CFunction(CFunction&& other) noexcept
    : m_error(other.m_error), m_imp(other.m_imp), m_mode(other.m_mode) {
    other.m_imp = nullptr;
    other.m_error = OK;
}

CFunction& CFunction::operator=(const CFunction& other) {
    if (this == &other)
        return *this;
    // The clone is made before the old model is deleted. If cloning fails the old model still
    // goes: the target ends up empty with INIT_FAILED rather than keeping values that belong to
    // another function.
    CFunctionImp* copy = nullptr;
    int error = other.m_error;
    try {
        copy = other.m_imp ? other.m_imp->Copy() : nullptr;
    } catch (...) {
        copy = nullptr;
        error = INIT_FAILED;
    }
    delete m_imp;
    m_imp = copy;
    m_error = error;
    m_mode = other.m_mode;
    return *this;
}

CFunction& CFunction::operator=(CFunction&& other) noexcept {
    // Needed here: a self-move would delete the model and then clear the pointer.
    if (this == &other)
        return *this;
    delete m_imp;
    m_imp = other.m_imp;
    m_error = other.m_error;
    m_mode = other.m_mode;
    other.m_imp = nullptr;
    other.m_error = OK;
    return *this;
}

CFunction::~CFunction() {
    delete m_imp;
}

// Only creates the object for m_mode; the data come later through its Init. It overwrites m_imp
// without deleting it, so the caller must have released the old one.
void CFunction::GetStrategy() {
    try {
        switch (m_mode) {
        case SPEC1D_CONST:
            m_imp = new CSpec1dElementFunction(CFuncBaseElem::SPEC1D_CONST);
            break;
        case SPEC1D_CUBIC_SPLINE:
            m_imp = new CSpec1dElementFunction(CFuncBaseElem::SPEC1D_CUBIC_SPLINE);
            break;
        case SPEC1D_INT_POLYNOM_X_ALL:
            m_imp = new CSpec1dElementFunction(CFuncBaseElem::SPEC1D_INT_POLYNOM_X_ALL);
            break;
        case SPEC1D_INT_POLYNOM_X_COPY_EXT:
            m_imp = new CSpec1dElementFunction(CFuncBaseElem::SPEC1D_INT_POLYNOM_X_COPY_EXT);
            break;
        case SPEC1D_REAL_POLYNOM_X_DERIV_EXT:
            m_imp = new CSpec1dElementFunction(CFuncBaseElem::SPEC1D_REAL_POLYNOM_X_DERIV_EXT);
            break;
        case SPEC1D_INT_POLYNOM_WQH_EXT:
            m_imp = new CSpec1dElementFunction(CFuncBaseElem::SPEC1D_INT_POLYNOM_WQH_EXT);
            break;
        case FIXED_LINEAR_1D:
            m_imp = new CFixedElementFunction(CFuncBaseElem::LINEAR_1D);
            break;
        case FIXED_HAAR_1D:
            m_imp = new CFixedElementFunction(CFuncBaseElem::HAAR_1D);
            break;
        case SPEC1D_LINEAR:
        default: // every other mode is the straight-line interpolation
            m_imp = new CSpec1dElementFunction(CFuncBaseElem::SPEC1D_LINEAR);
            break;
        }
    } catch (...) {
        m_imp = nullptr;
        m_error = INIT_FAILED;
    }
}

// Shared by both Init forms; a null integers pointer selects the one without integers. The
// previous model is released first, so a failed call leaves no model rather than the old one.
void CFunction::InitImp(E_FunctionMode mode, const std::vector<double>& x,
                        const std::vector<double>& y, const std::vector<int>* integers,
                        int& error) {
    delete m_imp;
    m_imp = nullptr;
    m_mode = mode;
    try {
        GetStrategy();
        if (!m_imp) {
            error = INIT_FAILED;
        } else {
            if (integers)
                m_imp->Init(x, y, *integers, error);
            else
                m_imp->Init(x, y, error);
            error = OK;
        }
    } catch (...) {
        // Half-built models are not kept: every evaluation then answers 0.
        delete m_imp;
        m_imp = nullptr;
        error = INIT_FAILED;
    }
    m_error = error;
}

void CFunction::Init(E_FunctionMode mode, const std::vector<double>& x,
                     const std::vector<double>& y, int& error) {
    InitImp(mode, x, y, nullptr, error);
}

void CFunction::Init(E_FunctionMode mode, const std::vector<double>& x,
                     const std::vector<double>& y, const std::vector<int>& integers, int& error) {
    InitImp(mode, x, y, &integers, error);
}

double CFunction::operator()(double x, int mode) const {
    try {
        return m_imp ? (*m_imp)(x, mode) : 0.0;
    } catch (...) {
        return 0.0;
    }
}

void CFunction::operator()(const std::vector<double>& x, std::vector<double>& y) const {
    try {
        // Sizing y to x makes the implementation's shorter-of-both loop cover every x. The resize
        // zeroes only added entries, hence the explicit fill when there is no model.
        y.resize(x.size(), 0.0);
        if (m_imp)
            (*m_imp)(x, y);
        else
            std::fill(y.begin(), y.end(), 0.0);
    } catch (...) {
    }
}

double CFunction::Derivative(double x, int mode) const {
    try {
        return m_imp ? m_imp->Derivative(x, mode) : 0.0;
    } catch (...) {
        return 0.0;
    }
}

void CFunction::Derivative(const std::vector<double>& x, std::vector<double>& slopes) const {
    try {
        slopes.resize(x.size(), 0.0);
        if (m_imp)
            m_imp->Derivative(x, slopes);
        else
            std::fill(slopes.begin(), slopes.end(), 0.0);
    } catch (...) {
    }
}

void CFunction::GetXValues(std::vector<double>& x) const {
    try {
        if (m_imp)
            m_imp->GetXValues(x);
        else
            x.clear();
    } catch (...) {
    }
}

// Without a model the answer is false and support is not touched.
bool CFunction::GetSupport(SFunctionSupport& support) const {
    try {
        return m_imp != nullptr && m_imp->GetSupport(support);
    } catch (...) {
        return false;
    }
}

double CFunction::Inverse(double y, double start, double lo, double hi, int& ok,
                          double& residual) const {
    try {
        if (!m_imp) {
            ok = 0;
            residual = 0.0;
            return 0.0;
        }
        return m_imp->Inverse(y, start, lo, hi, ok, residual);
    } catch (...) {
        ok = 0;
        return 0.0;
    }
}

// Starts from the middle of the interval: lo = 400 and hi = 600 give a start of 500.
double CFunction::Inverse(double y, double lo, double hi, int& ok, double& residual) const {
    return Inverse(y, 0.5 * (lo + hi), lo, hi, ok, residual);
}

// All three outputs get one entry per y value before solving, so they can be read by the same
// index.
void CFunction::Inverse(const std::vector<double>& y, std::vector<double>& x, double start,
                        double lo, double hi, std::vector<int>& ok,
                        std::vector<double>& residual) const {
    try {
        x.resize(y.size(), 0.0);
        ok.resize(y.size(), 0);
        residual.resize(y.size(), 0.0);
        if (m_imp) {
            m_imp->Inverse(y, x, start, lo, hi, ok, residual);
        } else {
            std::fill(x.begin(), x.end(), 0.0);
            std::fill(ok.begin(), ok.end(), 0);
            std::fill(residual.begin(), residual.end(), 0.0);
        }
    } catch (...) {
    }
}

// Only the first value starts from the middle of the interval; later ones start from the solution
// before.
void CFunction::Inverse(const std::vector<double>& y, std::vector<double>& x, double lo, double hi,
                        std::vector<int>& ok, std::vector<double>& residual) const {
    Inverse(y, x, 0.5 * (lo + hi), lo, hi, ok, residual);
}

} // namespace VEXA::QUOR

#pragma once
// Function objects of the toolbox: a real function of one real variable, built once from
// support data by a function mode and then evaluated, differentiated and inverted.
//
// CFunction is the facade handed between the finders, the annotation and the calibration;
// it is copied by value (a deep copy of its implementation) and never throws. CFunctionImp
// is the strategy behind it: a small finite-element model of geometric points, geometric
// elements over them, function elements evaluating on one geometric element each, and one
// coefficient vector (the D vector) that the function elements address by position.
//
// Search hints (where the last x was found) live in each object, not in the process, so
// that what one function computes never depends on what another computed before. They are
// relaxed atomics: evaluating one const object from several threads is free of data races;
// only the documented hint-dependent answers (a node shared by two elements of one level)
// may then differ with the interleaving.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace VEXA::QUOR {

class CGeomBasePoint;
class CGeomBaseElem;
class CFuncBaseElem;

// The support table of an interpolating function as its evaluation reads it: abscissae
// and ordinates, and for the cubic spline the second derivatives (empty otherwise).
struct SFunctionSupport {
    std::vector<double> x, y, y2;
};

// A search position kept between evaluations of a const object.
class CSearchHint {
public:
    CSearchHint() = default;
    explicit CSearchHint(unsigned value) : m_value(value) {}
    CSearchHint(const CSearchHint& other) : m_value(other.Get()) {}
    CSearchHint& operator=(const CSearchHint& other) {
        Set(other.Get());
        return *this;
    }
    unsigned Get() const { return m_value.load(std::memory_order_relaxed); }
    void Set(unsigned value) const { m_value.store(value, std::memory_order_relaxed); }

private:
    mutable std::atomic<unsigned> m_value{0};
};

class CFunctionImp {
public:
    enum E_FunctionImpMode { SPEC1D_ELEMENT_FUNCTION = 1, FIXED_ELEMENT_FUNCTION = 2 };

    CFunctionImp();
    CFunctionImp& operator=(const CFunctionImp&) = delete;
    virtual ~CFunctionImp();

    // A deep copy owned by the caller.
    virtual CFunctionImp* Copy() const = 0;
    // Stores the integers (read by the real-power polynomial kind), then builds the model.
    virtual void Init(const std::vector<double>& x, const std::vector<double>& y,
                      const std::vector<int>& integers, int& error);
    // Builds the model; throws std::invalid_argument for support data it cannot carry.
    virtual void Init(const std::vector<double>& x, const std::vector<double>& y, int& error) = 0;

    // Mode 1 asks for the value; mode 2 reads the raw coefficients of Haar elements.
    virtual double operator()(double x, int mode) const;
    // min(|x|, |y|) values with mode 1; the caller sizes y.
    virtual void operator()(const std::vector<double>& x, std::vector<double>& y) const;
    virtual double Derivative(double x, int mode) const;
    // x in [lo, hi] with f(x) = y, from start: Newton, then bisection.
    virtual double Inverse(double y, double start, double lo, double hi, int& ok,
                           double& residual) const;
    // Every entry from the previous entry's solution.
    virtual void Inverse(const std::vector<double>& y, std::vector<double>& x, double start,
                         double lo, double hi, std::vector<int>& ok,
                         std::vector<double>& residual) const;
    virtual void GetXValues(std::vector<double>& x) const;
    // The straight lines' and the cubic spline's table; false for every other kind.
    virtual bool GetSupport(SFunctionSupport&) const { return false; }
    virtual E_FunctionImpMode GetClassID() const = 0;

    const CGeomBaseElem* GetGeomElem(unsigned position) const;
    const CGeomBasePoint* GetGeomPoint(unsigned position) const;
    double GetDValue(unsigned position) const { return m_d[position]; }
    std::vector<double> GetDVector() const { return m_d; }
    // Replaces the coefficients. The elements address them by position, so a vector of
    // another length is refused (false) and the coefficients stay as they were.
    bool SetDVector(const std::vector<double>& d);
    // min(|x|, |slopes|) slopes with mode 1; the caller sizes slopes.
    void Derivative(const std::vector<double>& x, std::vector<double>& slopes) const;

    unsigned GetLevelCount() const { return m_levelCount; }
    const std::vector<int>& GetIntegerParameters() const { return m_integers; }

    // The inverse search shared by the implementations and the elements: x in [lo, hi]
    // with f(x) = y, from start. No sign change of f - y over [lo, hi]: ok = 0 and start
    // with its residual. Otherwise at most 1000 Newton steps (derivative floor 1e-18,
    // leaving when the iterate reaches lo or hi), then at most 10000 halvings. Success
    // (ok = 1) is |f(x) - y| <= max(|y| 1e-10, floor); where that is 0 (y = 0 without a
    // floor) the scale of f over the bracket, 1e-10 max(|f(lo)|, |f(hi)|), takes its
    // place, so that a root at y = 0 is found like any other.
    template <typename F, typename D>
    static double SolveInverse(const F& f, const D& df, double y, double start, double lo,
                               double hi, double floor, int& ok, double& residual);

protected:
    CFunctionImp(const CFunctionImp& other); // deep copy, for the strategies' Copy

    bool IsInsideElement(unsigned position, double x) const;
    void Clear();

    unsigned m_levelCount = 1;
    std::vector<int> m_integers;
    std::vector<std::unique_ptr<CGeomBasePoint>> m_points;
    std::vector<std::unique_ptr<CGeomBaseElem>> m_geomElems;
    std::vector<std::unique_ptr<CFuncBaseElem>> m_funcElems;
    std::vector<double> m_d;
    CSearchHint m_lastElem; // the default element search starts here
};

template <typename F, typename D>
double CFunctionImp::SolveInverse(const F& f, const D& df, double y, double start, double lo,
                                  double hi, double floor, int& ok, double& residual) {
    double fl = f(lo) - y;
    const double fh = f(hi) - y;
    double t = std::max(std::fabs(y) * 1e-10, floor);
    if (t == 0.0)
        t = 1e-10 * std::max(std::fabs(fl), std::fabs(fh));
    if (fl * fh > 0.0) {
        ok = 0;
        residual = f(start) - y;
        return start;
    }
    double x = start;
    double r = f(x) - y;
    double d = df(x);
    for (int step = 0; step < 1000; ++step) {
        if (std::fabs(r) <= t) {
            ok = 1;
            residual = r;
            return x;
        }
        const bool flat = !(std::fabs(d) > 1e-18);
        if (!flat)
            x -= r / d;
        r = f(x) - y;
        d = df(x);
        if (flat || x <= lo || x >= hi)
            break;
    }
    double m = 0.5 * (lo + hi);
    r = f(m) - y;
    for (int halvings = 0; std::fabs(r) > t && halvings < 10000; ++halvings) {
        m = 0.5 * (lo + hi);
        r = f(m) - y;
        if ((fl < 0.0 && r < 0.0) || (fl > 0.0 && r > 0.0)) {
            lo = m;
            fl = r;
        } else {
            hi = m;
        }
        // The bracket cannot shrink any more: every further halving repeats this one.
        if (0.5 * (lo + hi) == m)
            break;
    }
    ok = std::fabs(r) <= t ? 1 : 0;
    residual = r;
    return m;
}

class CFunction {
public:
    // Modes arrive as numbers (stored settings, callers); an unknown one interpolates
    // straight lines, so every 32-bit value is a valid mode.
    enum E_FunctionMode : int32_t {
        SPEC1D_CONST = 1,
        SPEC1D_LINEAR = 2,
        SPEC1D_CUBIC_SPLINE = 3,
        SPEC1D_INT_POLYNOM_X_ALL = 4,
        SPEC1D_INT_POLYNOM_X_COPY_EXT = 5,
        SPEC1D_REAL_POLYNOM_X_DERIV_EXT = 6,
        FIXED_LINEAR_1D = 7,
        FIXED_HAAR_1D = 8,
        SPEC1D_INT_POLYNOM_WQH_EXT = 9
    };

    static constexpr int OK = 1;
    static constexpr int INIT_FAILED = 2100; // the implementation could not be made or filled

    CFunction() = default;
    CFunction(E_FunctionMode mode, const std::vector<double>& x, const std::vector<double>& y,
              int& error);
    CFunction(E_FunctionMode mode, const std::vector<double>& x, const std::vector<double>& y,
              const std::vector<int>& integers, int& error);
    CFunction(const CFunction& other);
    CFunction(CFunction&& other) noexcept;
    CFunction& operator=(const CFunction& other);
    CFunction& operator=(CFunction&& other) noexcept;
    virtual ~CFunction();

    // Replaces the implementation by a new one for the mode; error is 1 or 2100. After a
    // failure the object holds no implementation and every evaluation gives 0.
    void Init(E_FunctionMode mode, const std::vector<double>& x, const std::vector<double>& y,
              int& error);
    void Init(E_FunctionMode mode, const std::vector<double>& x, const std::vector<double>& y,
              const std::vector<int>& integers, int& error);
    int Get_Error() const { return m_error; }
    E_FunctionMode Get_Mode() const { return m_mode; }
    bool HasImplementation() const { return m_imp != nullptr; }

    double operator()(double x, int mode = 1) const;
    void operator()(const std::vector<double>& x, std::vector<double>& y) const;
    double Derivative(double x, int mode = 1) const;
    void Derivative(const std::vector<double>& x, std::vector<double>& slopes) const;
    void GetXValues(std::vector<double>& x) const;
    // The support table of the straight lines (SPEC1D_LINEAR) and of the cubic spline;
    // false (table untouched) for every other kind and without an implementation.
    bool GetSupport(SFunctionSupport& support) const;
    double Inverse(double y, double start, double lo, double hi, int& ok, double& residual) const;
    double Inverse(double y, double lo, double hi, int& ok, double& residual) const;
    void Inverse(const std::vector<double>& y, std::vector<double>& x, double start, double lo,
                 double hi, std::vector<int>& ok, std::vector<double>& residual) const;
    void Inverse(const std::vector<double>& y, std::vector<double>& x, double lo, double hi,
                 std::vector<int>& ok, std::vector<double>& residual) const;

private:
    void GetStrategy();
    void InitImp(E_FunctionMode mode, const std::vector<double>& x, const std::vector<double>& y,
                 const std::vector<int>* integers, int& error);

    int m_error = OK;
    CFunctionImp* m_imp = nullptr;
    E_FunctionMode m_mode = SPEC1D_LINEAR;
};

} // namespace VEXA::QUOR

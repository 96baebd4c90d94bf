#pragma once
// The pieces a function implementation is made of: geometric points, geometric elements
// over them, and function elements that give the value on one geometric element.
//
// Every operation receives the owning implementation and reads points, geometric elements
// and coefficients from it by position; elements hold positions only and, for the
// spectrum kinds, their own copies of the support data.
//
// Fixed kinds (CONST_1D, HAAR_1D, LINEAR_1D) stand on a bar between two sample points and
// take their coefficients from the D vector. Spectrum kinds (SPEC1D_*) each cover the
// whole range of a spectrum element function alone and decide themselves what happens
// outside their support range.

#include <vector>

#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/Spline.h"

namespace VEXA::QUOR {

// ---- points ----

class CGeomBasePoint {
public:
    explicit CGeomBasePoint(int dim) : m_dim(dim) {}
    CGeomBasePoint(const CGeomBasePoint&) = default;
    virtual ~CGeomBasePoint() = default;
    virtual CGeomBasePoint& operator=(const CGeomBasePoint& other);
    virtual CGeomBasePoint* Copy() const = 0;
    virtual double X() const = 0;
    int Dim() const { return m_dim; }

protected:
    int m_dim;
};

class CGeomPoint1d : public CGeomBasePoint {
public:
    explicit CGeomPoint1d(double x) : CGeomBasePoint(1), m_x(x) {}
    CGeomPoint1d(const CGeomPoint1d&) = default;
    CGeomBasePoint& operator=(const CGeomBasePoint& other) override;
    CGeomBasePoint* Copy() const override { return new CGeomPoint1d(*this); }
    double X() const override { return m_x; }

private:
    double m_x;
};

// ---- geometric elements ----

class CGeomBaseElem {
public:
    enum E_GeomElemType { BAR_1D = 1, SPEC_1D = 2 };

    CGeomBaseElem() = default;
    CGeomBaseElem(const CGeomBaseElem&) = default;
    virtual ~CGeomBaseElem() = default;
    virtual CGeomBaseElem& operator=(const CGeomBaseElem& other) = 0;
    virtual CGeomBaseElem* Copy() const = 0;
    virtual int IsInside(const CFunctionImp& imp, double x) const = 0;
    virtual double Area(const CFunctionImp& imp) const = 0;      // length
    virtual double PointArea(const CFunctionImp& imp) const = 0; // length in sample intervals
    virtual unsigned GetNode(unsigned position) const = 0;       // point position of a node
    virtual unsigned Size() const = 0;                           // number of end nodes
    virtual E_GeomElemType GetClassID() const = 0;
};

// A bar between two points, optionally with a middle node (the split of a Haar element).
class CBar1dElem : public CGeomBaseElem {
public:
    static constexpr double TOLERANCE = 1e-8; // the bar reaches this far beyond its ends

    CBar1dElem(unsigned start, unsigned end) : m_nodes{start, end} {}
    CBar1dElem(unsigned start, unsigned end, unsigned middle) : m_nodes{start, end, middle} {}
    CBar1dElem(const CBar1dElem&) = default;
    CGeomBaseElem& operator=(const CGeomBaseElem& other) override;
    CGeomBaseElem* Copy() const override { return new CBar1dElem(*this); }
    int IsInside(const CFunctionImp& imp, double x) const override;
    double Area(const CFunctionImp& imp) const override;
    double PointArea(const CFunctionImp& imp) const override;
    unsigned GetNode(unsigned position) const override {
        return position < m_nodes.size() ? m_nodes[position] : 0;
    }
    unsigned Size() const override { return 2; }
    E_GeomElemType GetClassID() const override { return BAR_1D; }

private:
    std::vector<unsigned> m_nodes; // start, end[, middle]
};

// The whole range of a spectrum element function: always points 0 and 1.
class CSpec1dElem : public CGeomBaseElem {
public:
    CSpec1dElem() = default;
    CSpec1dElem(const CSpec1dElem&) = default;
    CGeomBaseElem& operator=(const CGeomBaseElem&) override { return *this; }
    CGeomBaseElem* Copy() const override { return new CSpec1dElem(*this); }
    int IsInside(const CFunctionImp& imp, double x) const override;
    double Area(const CFunctionImp& imp) const override;
    double PointArea(const CFunctionImp&) const override { return 1.0; }
    unsigned GetNode(unsigned position) const override { return position < 2 ? position : 0; }
    unsigned Size() const override { return 2; }
    E_GeomElemType GetClassID() const override { return SPEC_1D; }
};

// ---- function elements ----

class CFuncBaseElem {
public:
    enum E_FuncElemType {
        CONST_1D = 1,
        HAAR_1D = 2,
        LINEAR_1D = 3,
        SPEC1D_LINEAR = 4,
        SPEC1D_CONST = 5,
        SPEC1D_CUBIC_SPLINE = 6,
        SPEC1D_INT_POLYNOM_X_ALL = 7,
        SPEC1D_INT_POLYNOM_X_COPY_EXT = 8,
        SPEC1D_REAL_POLYNOM_X_DERIV_EXT = 9,
        SPEC1D_INT_POLYNOM_WQH_EXT = 10
    };

    explicit CFuncBaseElem(unsigned geomElem) : m_geomElem(geomElem) {}
    CFuncBaseElem(const CFuncBaseElem&) = default;
    virtual ~CFuncBaseElem() = default;
    virtual CFuncBaseElem& operator=(const CFuncBaseElem& other);
    virtual CFuncBaseElem* Copy() const = 0;
    // y is resized to x; every entry as the scalar form gives it.
    virtual void operator()(const CFunctionImp& imp, const std::vector<double>& x,
                            std::vector<double>& y, int mode) const;
    virtual double operator()(const CFunctionImp& imp, double x, int mode) const = 0;
    // Central difference with step 1e-6.
    virtual double Derivative(const CFunctionImp& imp, double x, int mode) const;
    // Newton and bisection with the tolerance max(|y| 1e-10, 1e-10).
    virtual double Inverse(const CFunctionImp& imp, double y, double start, double lo, double hi,
                           int& ok, double& residual, int mode) const;
    virtual void Inverse(const CFunctionImp& imp, const std::vector<double>& y,
                         std::vector<double>& x, double start, double lo, double hi,
                         std::vector<int>& ok, std::vector<double>& residual, int mode) const;
    // The values at x of the basis functions, one per coefficient.
    virtual std::vector<double> FuncValues(const CFunctionImp& imp, double x, int mode) const = 0;
    virtual void GetXValues(const CFunctionImp& imp, std::vector<double>& x) const;
    // The support table of the interpolating kinds that keep one (SFunctionSupport).
    virtual bool GetSupport(SFunctionSupport&) const { return false; }
    virtual E_FuncElemType GetClassID() const = 0;

    int IsInside(const CFunctionImp& imp, double x) const;
    unsigned GetGeomElemPosition() const { return m_geomElem; }
    const std::vector<unsigned>& GetDPositions() const { return m_dPositions; }

protected:
    // The successive inverse of the range-limited polynomial kinds: each entry starts at
    // the previous solution, reusing its residual.
    void SuccessiveInverse(const CFunctionImp& imp, const std::vector<double>& y,
                           std::vector<double>& x, double start, double lo, double hi,
                           std::vector<int>& ok, std::vector<double>& residual, int mode) const;

    unsigned m_geomElem;
    std::vector<unsigned> m_dPositions;
};

// D / sqrt(PointArea) on the whole bar.
class CConst1dElem : public CFuncBaseElem {
public:
    CConst1dElem(unsigned geomElem, unsigned dPosition);
    CConst1dElem(const CConst1dElem&) = default;
    using CFuncBaseElem::operator();
    using CFuncBaseElem::operator=;
    CFuncBaseElem* Copy() const override { return new CConst1dElem(*this); }
    double operator()(const CFunctionImp& imp, double x, int mode) const override;
    std::vector<double> FuncValues(const CFunctionImp& imp, double x, int mode) const override;
    E_FuncElemType GetClassID() const override { return CONST_1D; }
    double BasisValue(const CFunctionImp& imp) const;
};

// +D / sqrt(PointArea) up to the middle, -D / sqrt(PointArea) beyond; mode 2 gives D.
class CHaar1dElem : public CFuncBaseElem {
public:
    CHaar1dElem(unsigned geomElem, unsigned dPosition);
    CHaar1dElem(const CHaar1dElem&) = default;
    using CFuncBaseElem::operator();
    using CFuncBaseElem::operator=;
    CFuncBaseElem* Copy() const override { return new CHaar1dElem(*this); }
    double operator()(const CFunctionImp& imp, double x, int mode) const override;
    std::vector<double> FuncValues(const CFunctionImp& imp, double x, int mode) const override;
    E_FuncElemType GetClassID() const override { return HAAR_1D; }
    // The single basis value at x, without building a vector.
    double BasisValue(const CFunctionImp& imp, double x, int mode) const;
};

// Straight line between the start-node and end-node coefficients.
class CLinear1dElem : public CFuncBaseElem {
public:
    CLinear1dElem(unsigned geomElem, unsigned dStart, unsigned dEnd);
    CLinear1dElem(const CLinear1dElem&) = default;
    using CFuncBaseElem::operator();
    using CFuncBaseElem::operator=;
    CFuncBaseElem* Copy() const override { return new CLinear1dElem(*this); }
    double operator()(const CFunctionImp& imp, double x, int mode) const override;
    std::vector<double> FuncValues(const CFunctionImp& imp, double x, int mode) const override;
    E_FuncElemType GetClassID() const override { return LINEAR_1D; }

private:
    double Position(const CFunctionImp& imp, double x) const;
};

// Interval search over ascending support abscissae, with the hint where the previous
// search ended. Outcomes: an interval, the left-end rule, the right-end rule, or nothing
// (x is not a number).
struct CSupportSearch {
    enum E_Outcome { INTERVAL, LEFT_END, RIGHT_END, NONE };
    E_Outcome outcome = NONE;
    size_t interval = 0;

    // The interval the scan from hint (ascending, wrapping once) finds first; the hint is
    // left where the scan leaves it.
    static CSupportSearch Find(const std::vector<double>& x, double t, unsigned& hint);
};

// Straight lines between the support points; the end values outside.
class CSpec1dLinearElem : public CFuncBaseElem {
public:
    CSpec1dLinearElem(unsigned geomElem, const std::vector<double>& x,
                      const std::vector<double>& y);
    CSpec1dLinearElem(const CSpec1dLinearElem&) = default;
    CFuncBaseElem& operator=(const CFuncBaseElem& other) override;
    CFuncBaseElem* Copy() const override { return new CSpec1dLinearElem(*this); }
    void operator()(const CFunctionImp& imp, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& imp, double x, int mode) const override;
    double Derivative(const CFunctionImp& imp, double x, int mode) const override;
    std::vector<double> FuncValues(const CFunctionImp& imp, double x, int mode) const override;
    void GetXValues(const CFunctionImp& imp, std::vector<double>& x) const override;
    bool GetSupport(SFunctionSupport& support) const override;
    E_FuncElemType GetClassID() const override { return SPEC1D_LINEAR; }

    // The value at t on the interval k of the table (x[k] <= t < x[k + 1]).
    static double OnInterval(const double* x, const double* y, size_t k, double t) {
        const double u = (t - x[k]) / (x[k + 1] - x[k]);
        return (1.0 - u) * y[k] + u * y[k + 1];
    }

private:
    double Value(const CSupportSearch& s, double t) const;

    std::vector<double> m_x, m_y;
    CSearchHint m_valueHint, m_derivativeHint, m_funcValuesHint;
};

// The left support point's value on each interval; the end values outside.
class CSpec1dConstElem : public CFuncBaseElem {
public:
    CSpec1dConstElem(unsigned geomElem, const std::vector<double>& x, const std::vector<double>& y);
    CSpec1dConstElem(const CSpec1dConstElem&) = default;
    CFuncBaseElem& operator=(const CFuncBaseElem& other) override;
    CFuncBaseElem* Copy() const override { return new CSpec1dConstElem(*this); }
    void operator()(const CFunctionImp& imp, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& imp, double x, int mode) const override;
    double Derivative(const CFunctionImp&, double, int) const override { return 0.0; }
    std::vector<double> FuncValues(const CFunctionImp&, double, int) const override {
        return {1.0};
    }
    void GetXValues(const CFunctionImp& imp, std::vector<double>& x) const override;
    E_FuncElemType GetClassID() const override { return SPEC1D_CONST; }

private:
    double Value(const CSupportSearch& s) const;

    std::vector<double> m_x, m_y;
    CSearchHint m_valueHint;
};

// Cubic spline from ordinates and second derivatives; beyond the ends the end interval's
// cubic continues.
class CSpec1dCubicSplineElem : public CFuncBaseElem {
public:
    // y holds the n ordinates followed by the n second derivatives.
    CSpec1dCubicSplineElem(unsigned geomElem, const std::vector<double>& x,
                           const std::vector<double>& y);
    CSpec1dCubicSplineElem(const CSpec1dCubicSplineElem&) = default;
    CFuncBaseElem& operator=(const CFuncBaseElem& other) override;
    CFuncBaseElem* Copy() const override { return new CSpec1dCubicSplineElem(*this); }
    void operator()(const CFunctionImp& imp, const std::vector<double>& x, std::vector<double>& y,
                    int mode) const override;
    double operator()(const CFunctionImp& imp, double x, int mode) const override;
    std::vector<double> FuncValues(const CFunctionImp&, double, int) const override {
        return std::vector<double>(4, 0.0);
    }
    void GetXValues(const CFunctionImp& imp, std::vector<double>& x) const override;
    bool GetSupport(SFunctionSupport& support) const override;
    E_FuncElemType GetClassID() const override { return SPEC1D_CUBIC_SPLINE; }

private:
    std::vector<double> m_x, m_y, m_y2;
    mutable CSpline m_spline;
};

// What the polynomial kinds share: coefficients c0..cN (an empty list is the polynomial 0).
class CSpec1dPolynomBase : public CFuncBaseElem {
public:
    std::vector<double> FuncValues(const CFunctionImp&, double, int) const override {
        return std::vector<double>(m_coefficients.size(), 0.0);
    }
    const std::vector<double>& GetCoefficients() const { return m_coefficients; }

protected:
    CSpec1dPolynomBase(unsigned geomElem, const std::vector<double>& coefficients);
    CSpec1dPolynomBase(const CSpec1dPolynomBase&) = default;
    void CopyPolynom(const CSpec1dPolynomBase& other);
    double P(double x) const;
    double DP(double x) const;

    std::vector<double> m_coefficients;
    int m_degree = 0;
};

// P(x) for every x.
class CSpec1dIntPolynomElemXAll : public CSpec1dPolynomBase {
public:
    CSpec1dIntPolynomElemXAll(unsigned geomElem, const std::vector<double>& coefficients);
    CSpec1dIntPolynomElemXAll(const CSpec1dIntPolynomElemXAll&) = default;
    using CFuncBaseElem::operator();
    CFuncBaseElem& operator=(const CFuncBaseElem& other) override;
    CFuncBaseElem* Copy() const override { return new CSpec1dIntPolynomElemXAll(*this); }
    double operator()(const CFunctionImp&, double x, int) const override { return P(x); }
    double Derivative(const CFunctionImp&, double x, int) const override { return DP(x); }
    E_FuncElemType GetClassID() const override { return SPEC1D_INT_POLYNOM_X_ALL; }
};

// A range [r0, r1] taken from the first two x values; the widest doubles without them.
class CSpec1dRangePolynomBase : public CSpec1dPolynomBase {
public:
    using CFuncBaseElem::Inverse;
    void Inverse(const CFunctionImp& imp, const std::vector<double>& y, std::vector<double>& x,
                 double start, double lo, double hi, std::vector<int>& ok,
                 std::vector<double>& residual, int mode) const override {
        SuccessiveInverse(imp, y, x, start, lo, hi, ok, residual, mode);
    }
    double GetRangeStart() const { return m_range[0]; }
    double GetRangeEnd() const { return m_range[1]; }

protected:
    static constexpr double RANGE_TOLERANCE = 1e-10;
    CSpec1dRangePolynomBase(unsigned geomElem, const std::vector<double>& x,
                            const std::vector<double>& coefficients);
    CSpec1dRangePolynomBase(const CSpec1dRangePolynomBase&) = default;
    void CopyRange(const CSpec1dRangePolynomBase& other);
    bool InTolerantRange(double x) const {
        return m_range[0] - RANGE_TOLERANCE <= x && x <= m_range[1] + RANGE_TOLERANCE;
    }

    std::vector<double> m_range;
};

// P(x) inside the range (with tolerance 1e-10), x itself outside.
class CSpec1dIntPolynomElemXCopyExt : public CSpec1dRangePolynomBase {
public:
    CSpec1dIntPolynomElemXCopyExt(unsigned geomElem, const std::vector<double>& x,
                                  const std::vector<double>& coefficients);
    CSpec1dIntPolynomElemXCopyExt(const CSpec1dIntPolynomElemXCopyExt&) = default;
    using CFuncBaseElem::operator();
    CFuncBaseElem& operator=(const CFuncBaseElem& other) override;
    CFuncBaseElem* Copy() const override { return new CSpec1dIntPolynomElemXCopyExt(*this); }
    double operator()(const CFunctionImp&, double x, int) const override;
    double Derivative(const CFunctionImp&, double x, int) const override;
    E_FuncElemType GetClassID() const override { return SPEC1D_INT_POLYNOM_X_COPY_EXT; }
};

// sum ck b^(p+k) with b = x^q inside the range (tolerance 1e-10); the tangent line at the
// nearer range end outside, whose slope the derivative also gives there.
class CSpec1dRealPolynomElemXDerivExt : public CSpec1dRangePolynomBase {
public:
    // Exactly two x values give the range (negative ends become 0, ascending); otherwise
    // the range is [1e-10, 1].
    CSpec1dRealPolynomElemXDerivExt(unsigned geomElem, const std::vector<double>& x,
                                    const std::vector<double>& coefficients, double p, double q);
    CSpec1dRealPolynomElemXDerivExt(const CSpec1dRealPolynomElemXDerivExt&) = default;
    using CFuncBaseElem::operator();
    CFuncBaseElem& operator=(const CFuncBaseElem& other) override;
    CFuncBaseElem* Copy() const override { return new CSpec1dRealPolynomElemXDerivExt(*this); }
    double operator()(const CFunctionImp&, double x, int) const override;
    double Derivative(const CFunctionImp&, double x, int) const override;
    E_FuncElemType GetClassID() const override { return SPEC1D_REAL_POLYNOM_X_DERIV_EXT; }
    double GetP() const { return m_p; }
    double GetQ() const { return m_q; }

private:
    double Inside(double x) const;
    double InsideDerivative(double x) const;

    double m_p, m_q;
};

// P(x) inside the range (no tolerance); outside x + (P(e) - e) exp(-(x - e)^2), the
// correction decaying from the nearer range end e.
class CSpec1dIntPolynomElemWQHExt : public CSpec1dRangePolynomBase {
public:
    CSpec1dIntPolynomElemWQHExt(unsigned geomElem, const std::vector<double>& x,
                                const std::vector<double>& coefficients);
    CSpec1dIntPolynomElemWQHExt(const CSpec1dIntPolynomElemWQHExt&) = default;
    using CFuncBaseElem::operator();
    CFuncBaseElem& operator=(const CFuncBaseElem& other) override;
    CFuncBaseElem* Copy() const override { return new CSpec1dIntPolynomElemWQHExt(*this); }
    double operator()(const CFunctionImp&, double x, int) const override;
    double Derivative(const CFunctionImp&, double x, int) const override;
    E_FuncElemType GetClassID() const override { return SPEC1D_INT_POLYNOM_WQH_EXT; }
};

} // namespace VEXA::QUOR

#pragma once
// The two function implementations behind the function facade.
//
// CSpec1dElementFunction: one geometric element spanning the whole x range and one
// spectrum function element that carries the support data and answers every x itself.
//
// CFixedElementFunction: one point per x value and elements on the sample intervals,
// either a plain list (a straight line, or the left value, per interval) or the Haar
// multi-resolution hierarchy over a grid of 2^k + 1 points (the data mirrored at their
// last point to fill it): Haar elements level by level, coarse to fine, then one constant
// element. Its D vector holds the Haar coefficients in that order and the mean term last;
// the Haar smoothing thresholds them and evaluates the result.

#include <vector>

#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/FunctionElements.h"

namespace VEXA::QUOR {

class CSpec1dElementFunction : public CFunctionImp {
public:
    explicit CSpec1dElementFunction(CFuncBaseElem::E_FuncElemType kind) : m_kind(kind) {}
    CSpec1dElementFunction(const CSpec1dElementFunction& other) = default;
    using CFunctionImp::Derivative;
    using CFunctionImp::Init;
    CFunctionImp* Copy() const override { return new CSpec1dElementFunction(*this); }
    // Needs one x value, and for the interpolating kinds ascending abscissae with their
    // ordinates (the spline: two, strictly ascending, and 2n values); throws
    // std::invalid_argument otherwise.
    void Init(const std::vector<double>& x, const std::vector<double>& y, int& error) override;
    double operator()(double x, int mode) const override;
    void operator()(const std::vector<double>& x, std::vector<double>& y) const override;
    double Derivative(double x, int mode) const override;
    double Inverse(double y, double start, double lo, double hi, int& ok,
                   double& residual) const override;
    void Inverse(const std::vector<double>& y, std::vector<double>& x, double start, double lo,
                 double hi, std::vector<int>& ok, std::vector<double>& residual) const override;
    void GetXValues(std::vector<double>& x) const override;
    bool GetSupport(SFunctionSupport& support) const override;
    E_FunctionImpMode GetClassID() const override { return SPEC1D_ELEMENT_FUNCTION; }
    CFuncBaseElem::E_FuncElemType GetKind() const { return m_kind; }

private:
    const CFuncBaseElem* Element() const {
        return m_funcElems.empty() ? nullptr : m_funcElems.front().get();
    }

    CFuncBaseElem::E_FuncElemType m_kind;
};

class CFixedElementFunction : public CFunctionImp {
public:
    explicit CFixedElementFunction(CFuncBaseElem::E_FuncElemType kind) : m_kind(kind) {}
    CFixedElementFunction(const CFixedElementFunction& other) = default;
    using CFunctionImp::Init;
    using CFunctionImp::operator();
    CFunctionImp* Copy() const override { return new CFixedElementFunction(*this); }
    // HAAR_1D builds the hierarchy (two or more strictly ascending x values), every other kind the
    // plain list (fewer than two x values: the zero function); throws
    // std::invalid_argument for descending abscissae or fewer ordinates than abscissae.
    void Init(const std::vector<double>& x, const std::vector<double>& y, int& error) override;
    double operator()(double x, int mode) const override;
    void operator()(const std::vector<double>& x, std::vector<double>& y) const override;
    E_FunctionImpMode GetClassID() const override { return FIXED_ELEMENT_FUNCTION; }
    CFuncBaseElem::E_FuncElemType GetKind() const { return m_kind; }
    const std::vector<unsigned>& GetLevelStarts() const { return m_levelStarts; }

private:
    // What the hierarchy's evaluation reads of element i, laid out flat so that a level
    // search makes no virtual call: the bar's ends and split, the basis scale
    // 1 / sqrt(PointArea), the D position. Elements never change after Init.
    struct CHaarCell {
        double start, end, mid, scale;
        unsigned d;
        bool haar; // else the constant element
        bool Contains(double x) const {
            return (start - CBar1dElem::TOLERANCE <= x && x <= end + CBar1dElem::TOLERANCE) ||
                   (end <= x && x <= start);
        }
    };

    void InitList(const std::vector<double>& x, const std::vector<double>& y);
    void InitHaar(const std::vector<double>& x, const std::vector<double>& y);
    double EvaluateList(double x, int mode) const;
    double EvaluateHierarchy(double x, int mode) const;

    CFuncBaseElem::E_FuncElemType m_kind;
    std::vector<unsigned> m_levelStarts;
    CSearchHint m_cursor;                    // the plain list's search position
    std::vector<CSearchHint> m_levelCursors; // one per hierarchy level
    std::vector<CHaarCell> m_cells;          // parallel to the function elements
};

} // namespace VEXA::QUOR

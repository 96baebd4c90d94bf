#pragma once
// Parameterised models that the Levenberg-Marquardt solver fits: a facade that forwards
// every operation to a strategy chosen by a mode number.
//
// Contract of the model operations (the solver and the isotope-pattern annotation rely
// on it):
// - GetNonlinFreeParameters(p): p becomes the nonlinear free parameters; their number
//   is the size of the fit problem. SetNonlinFreeParameters(p) installs them and returns
//   the length of p.
// - GetFreeParameters(p): the full parameter vector in model units. SetFreeParameters(p)
//   takes p as the start values and returns the number of internal parameters.
// - LinOptResiduum(x, y, selection): y holds the measured values at x on entry and
//   model(x[i]) - y[i] on return; a model that separates linear parameters solves them
//   first (result 1), otherwise the result is 0. A selection below 1 means the model's own.
// - CalcDerivMat(x, y, J): J[i + j*m] = d residual i / d nonlinear parameter j
//   (m = x.size()); returns the number of values written, 0 when the model has no
//   derivatives (the solver then differentiates numerically).
// Evaluating, installing parameters and differentiating may change a model's caches;
// a model serves one fit at a time. The strategies of the modes are in FitModels.h.

#include "toolbox/numerics/Functor.h"
#include "toolbox/numerics/QUORError.h"

#include <memory>
#include <vector>

namespace VEXA::QUOR {

enum E_ParameterFunctorMode : int32_t {
    PARAMETERFUNCTOR_TEST = 1,           // analytic test functions; also every unknown mode
    PARAMETERFUNCTOR_MULTIPLE_GAUSS = 2, // sum of Gaussian peaks
    PARAMETERFUNCTOR_PATTERN = 3         // sum of isotope-pattern functors
};

class CParameterFunctorImp {
public:
    virtual ~CParameterFunctorImp() = default;
    // Default: y resized to x and filled with the values at x.
    virtual void operator()(const std::vector<double>& x, std::vector<double>& y);
    virtual double operator()(double x) const = 0;
    // Default: y[i] = value(x[i]) - y[i]; returns 0.
    virtual int LinOptResiduum(const std::vector<double>& x, std::vector<double>& y, int selection);
    virtual void GetFreeParameters(std::vector<double>& p) const = 0;
    virtual int SetFreeParameters(const std::vector<double>& p) = 0;
    // Default: the free parameters.
    virtual void GetNonlinFreeParameters(std::vector<double>& p) const { GetFreeParameters(p); }
    virtual int SetNonlinFreeParameters(const std::vector<double>& p) {
        return SetFreeParameters(p);
    }
    // Default: no derivatives.
    virtual int CalcDerivMat(const std::vector<double>& x, const std::vector<double>& y, double* J);
};

class CParameterFunctor : public CDoubleFunctor {
public:
    // Status after construction: OK, or STRATEGY_NOT_CREATED when creating the strategy
    // failed (it threw); the functor then has no strategy and behaves as the model 0 with
    // no parameters (a fit of it is rejected as having nothing to fit).
    static constexpr CQUORError::ERRORCODES STRATEGY_NOT_CREATED = 2300;

    // firstCount: the test-function number (mode 1) or the number of peaks (mode 2);
    // secondCount: the selection of nonlinear parameters (modes 2 and 3).
    CParameterFunctor(E_ParameterFunctorMode mode, int firstCount, int secondCount);
    // The functors are the caller's and must outlive this object.
    CParameterFunctor(E_ParameterFunctorMode mode, const std::vector<CDoubleFunctor*>& functors,
                      int secondCount);
    // A model whose strategy the caller supplies (a model of its own, outside the modes).
    explicit CParameterFunctor(std::unique_ptr<CParameterFunctorImp> strategy);
    ~CParameterFunctor() override;
    CParameterFunctor(const CParameterFunctor&) = delete;
    CParameterFunctor& operator=(const CParameterFunctor&) = delete;

    double operator()(double x) const override;
    void operator()(const std::vector<double>& x, std::vector<double>& y) override;
    virtual int LinOptResiduum(const std::vector<double>& x, std::vector<double>& y, int selection);
    virtual void GetFreeParameters(std::vector<double>& p) const;
    virtual int SetFreeParameters(const std::vector<double>& p);
    virtual void GetNonlinFreeParameters(std::vector<double>& p) const;
    virtual int SetNonlinFreeParameters(const std::vector<double>& p);
    virtual int CalcDerivMat(const std::vector<double>& x, const std::vector<double>& y, double* J);

    int GetStatus() const { return m_status; }
    bool HasStrategy() const { return m_strategy != nullptr; }

private:
    void GetStrategy();

    std::unique_ptr<CParameterFunctorImp> m_strategy;
    E_ParameterFunctorMode m_mode;
    int m_status = CQUORError::OK;
    int m_firstCount = 0;
    int m_secondCount = 0;
    std::vector<CDoubleFunctor*> m_functors;
};

} // namespace VEXA::QUOR

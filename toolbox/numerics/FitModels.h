#pragma once
// The fit models behind CParameterFunctor's modes:
// - CTestParameterFunctorImp (mode 1): two analytic test functions with derivatives;
// - CMultipleGaussParameterFunctorImp (mode 2): a sum of N Gaussian peaks (position,
//   standard deviation, height each);
// - CEMGaussPatternFunctorImp (mode 3): a sum of K isotope-pattern functors, each placed
//   at a mass and scaled by an intensity.
//
// The Gaussian and the pattern model keep three parameter vectors: the references given
// to SetFreeParameters; the internal ones the nonlinear fit varies, normalised to the
// references (position = reference + 0.1 * offset, width and height or intensity =
// factor * reference); and the model parameters derived from both, which
// GetFreeParameters returns. Peak k of the Gaussian model occupies 3k (position), 3k+1
// (width), 3k+2 (height); pattern k occupies 2k (mass of its first line), 2k+1
// (intensity). A selection fixed at construction decides which internal parameters are
// nonlinear; heights or intensities that are not are solved by linear least squares at
// every evaluation (LinOptResiduum), so the solver only sees the rest:
//
//   Gaussian selection  nonlinear parameters                          heights   CalcDerivMat
//   1                   offset, width factor, height factor per peak  varied    analytic
//   2                   offset, width factor per peak                 linear    numeric
//   3                   common width factor, then every offset        linear    numeric
//   4                   common width factor (positions fixed)         linear    numeric
//   5                   width factor, height factor per peak          varied    analytic
//   other               none                                          linear    none
//   With selections 3 and 4 every peak takes the width of peak 0 times the common factor.
//
//   Pattern selection   1: offset and intensity factor per pattern (intensities varied);
//                       2: the offsets (intensities linear); 3: the offsets are reported
//                       but SetNonlinFreeParameters stores nothing (the annotation only
//                       solves the intensities once); other: none. No derivatives.
//
// Heights and intensities are not constrained: negative values come back as computed.
// The work storage (profile cache, normal equations, decomposition) is made at
// construction and grows only with the number of abscissae, so evaluations, parameter
// installs and derivatives allocate nothing once a fit size has been seen. An exception
// of the decomposition reaches the caller.

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Functor.h"
#include "toolbox/numerics/IsotopePatternFunctor.h"
#include "toolbox/numerics/ParameterFunctor.h"

#include <algorithm>
#include <vector>

namespace VEXA::QUOR {

// The linear least-squares solve of amplitudes over cached unit profiles shared by the
// Gaussian and the pattern model: profiles of the peaks on the update list are recomputed,
// the Gram matrix rows of those peaks rebuilt (the others keep their values, which stay
// right while the measured values stay the same), and the normal equations solved by a
// singular value decomposition.
class CAmplitudeSolver {
public:
    explicit CAmplitudeSolver(int count);
    ~CAmplitudeSolver();
    CAmplitudeSolver(const CAmplitudeSolver&) = delete;
    CAmplitudeSolver& operator=(const CAmplitudeSolver&) = delete;

    // Room for m abscissae per profile (grows, never shrinks). Returns the profile base.
    double* Prepare(size_t m);
    // Unit profile of peak k over the m abscissae of the current solve.
    double* Profile(int k, size_t m) { return m_cache.data() + static_cast<size_t>(k) * m; }
    void ClearCache() { std::fill(m_cache.begin(), m_cache.end(), 0.0); }
    // Normal equations from the profiles (rows of updated peaks), solution into h[0..count-1]
    // and y[i] := sum_k h[k] profile_k(x_i) - y[i].
    void Solve(const std::vector<int>& update, std::vector<double>& y, size_t m,
               std::vector<double>& h);

private:
    void Release();

    int m_count;
    size_t m_rows = 1;           // abscissae the cache has room for
    std::vector<double> m_cache; // count x rows
    std::vector<double> m_gram;  // count x count, upper triangle used
    std::vector<double> m_rhs;   // count
    std::vector<char> m_updated; // count, flags of the current update list
    double** m_system = nullptr; // [1..count][1..count]
    double** m_v = nullptr;      // [1..count][1..count]
    double* m_w = nullptr;       // [1..count]
    double* m_b = nullptr;       // [1..count]
    double* m_x = nullptr;       // [1..count]
    double* m_work = nullptr;    // [1..count]
};

class CTestParameterFunctorImp final : public CParameterFunctorImp {
public:
    // 1: p0^2 x^2; 2: p0 (exp(p1 x) - exp(p2 x)); any other number: 0.
    explicit CTestParameterFunctorImp(int testFunction) : m_testFunction(testFunction) {}

    void operator()(const std::vector<double>& x, std::vector<double>& y) override;
    double operator()(double x) const override { return Value(x); }
    int LinOptResiduum(const std::vector<double>& x, std::vector<double>& y,
                       int selection) override;
    void GetFreeParameters(std::vector<double>& p) const override { p = m_parameters; }
    int SetFreeParameters(const std::vector<double>& p) override;
    int CalcDerivMat(const std::vector<double>& x, const std::vector<double>& y,
                     double* J) override;

private:
    double Value(double x) const;
    double P(size_t i) const { return i < m_parameters.size() ? m_parameters[i] : 0.0; }

    int m_testFunction;
    double m_firstParameter = 0.0;
    std::vector<double> m_parameters;
};

class CMultipleGaussParameterFunctorImp final : public CParameterFunctorImp {
public:
    CMultipleGaussParameterFunctorImp(int peaks, int selection);

    double operator()(double x) const override;
    int LinOptResiduum(const std::vector<double>& x, std::vector<double>& y,
                       int selection) override;
    void GetFreeParameters(std::vector<double>& p) const override { p = m_model; }
    // p: position, width, height of every peak (3N values; extra ones are ignored, fewer
    // are refused with 0). The fit starts at the positions and widths and at half the heights.
    int SetFreeParameters(const std::vector<double>& p) override;
    void GetNonlinFreeParameters(std::vector<double>& p) const override;
    int SetNonlinFreeParameters(const std::vector<double>& p) override;
    int CalcDerivMat(const std::vector<double>& x, const std::vector<double>& y,
                     double* J) override;

private:
    void ParameterTransformation();
    // Heights by linear least squares over the peaks on the update list; y becomes the residual.
    void LinearSolve(const std::vector<double>& x, std::vector<double>& y);
    // Residual of the current model into out, from a fresh copy of y.
    void Residual(const std::vector<double>& x, const std::vector<double>& y,
                  std::vector<double>& out);
    // One forward-difference column: internal parameter `index` raised by its step.
    void DifferenceColumn(const std::vector<double>& x, const std::vector<double>& y, size_t index,
                          double* column);
    void ClearUpdate() { m_update.clear(); }
    void SetUpdate();
    void AddUpdate(int k) { m_update.push_back(k); }
    double Width(int k) const { return m_model[3 * static_cast<size_t>(k) + 1]; }

    int m_peaks;
    int m_selection;
    CCentralServiceImp m_service; // evaluates the Gaussians
    std::vector<double> m_internal, m_model, m_reference;
    std::vector<int> m_update;
    CAmplitudeSolver m_solver;
    std::vector<double> m_heights;       // solution of the last linear solve
    std::vector<double> m_base, m_trial; // residuals of the numeric derivative
};

class CEMGaussPatternFunctorImp final : public CParameterFunctorImp {
public:
    // The patterns are the caller's and must outlive the model; each is moved with
    // ResetMass when it is a CPatternFunctor (others are evaluated where they stand).
    CEMGaussPatternFunctorImp(const std::vector<CDoubleFunctor*>& patterns, int selection);

    double operator()(double x) const override;
    int LinOptResiduum(const std::vector<double>& x, std::vector<double>& y,
                       int selection) override;
    void GetFreeParameters(std::vector<double>& p) const override { p = m_model; }
    // p: mass, intensity of every pattern (2K values; extra ones ignored, fewer refused
    // with 0). The fit starts at the masses and at 1.2 times the intensities.
    int SetFreeParameters(const std::vector<double>& p) override;
    void GetNonlinFreeParameters(std::vector<double>& p) const override;
    int SetNonlinFreeParameters(const std::vector<double>& p) override;
    int CalcDerivMat(const std::vector<double>&, const std::vector<double>&, double*) override {
        return 0;
    }

private:
    void ParameterTransformation();
    void ClearUpdate() { m_update.clear(); }
    void SetUpdate();
    void AddUpdate(int k) { m_update.push_back(k); }

    int m_patternCount;
    int m_selection;
    std::vector<double> m_internal, m_model, m_reference;
    std::vector<int> m_update;
    CAmplitudeSolver m_solver;
    std::vector<CDoubleFunctor*> m_patterns;
    std::vector<CPatternFunctor*> m_movable; // the same, where they can be moved
    std::vector<double> m_values, m_sum;     // one pattern's values, their sum
    std::vector<double> m_intensities;
};

} // namespace VEXA::QUOR

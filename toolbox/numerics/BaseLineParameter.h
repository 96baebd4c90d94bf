/*
 * Declares the parameter classes of the baseline methods and the class that carries a run's
 * results back. CBaseLineParameter holds flatness and segment width; the concrete sets derive from
 * it, while construction, assignment, identifier and cloning come from one macro that expects each
 * class to supply InvalidateOwn and CopyOwn. Setters mark a value as set and getters return
 * whether it is, so a filter can tell a chosen 0 from no choice. Assignment between different
 * baseline classes carries flatness and segment width too, and leaves the target's own values
 * unset.
 */
#pragma once
// Parameter sets of the baseline filters and the result they report into. As in every
// filter parameter set, each value carries its own validity flag; a filter substitutes
// its own default for an unset value. Assignment between two different baseline classes
// copies only the start mass, the end mass and the calibrator.
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/FilterResult.h"
#include "toolbox/numerics/Function.h"
#include "toolbox/numerics/Request.h"

namespace VEXA::QUOR {

// Selects the noise estimate of a median baseline run; the parameter set only stores the choice.
// The numbers are explicit and the type is fixed at 32 bits, so renumbering would change the
// meaning of values kept as integers.
enum ENUM_MEDIAN_BASELINE_NOISE_MODUS : int32_t {
    MEDIAN_NOISE_DEFAULT = 0,
    MEDIAN_NOISE_MULTILAG = 1,
    MEDIAN_NOISE_DEVIATION = 2,
    MEDIAN_NOISE_LIMITED_DEVIATION = 3,
    // The spread of the points about the baseline curve, with the peaks clipped away, on
    // the scale of the deviation rule: the noise of a crowded segment stays the noise.
    MEDIAN_NOISE_ROBUST_DEVIATION = 4
};

// An enumeration with a fixed underlying type can hold every int32_t value even without
// enumerators. Modes are therefore made by a cast from a number, and
// CHierarchBaseLineParameter::Set_CalcMode applies the one check, that the number is at least 1.
enum ENUM_HIERARCH_BASELINE_CALC_MODUS : int32_t {};

// Construction, copy and assignment every concrete baseline parameter class shares: an
// assignment from the same class copies every level, from another one hands over to the
// base class, which again compares identifiers.
#define QUOR_BASELINE_PARAMETER_CLASS(CLASS, BASE, ID)                                             \
public:                                                                                            \
    CLASS() {                                                                                      \
        CLASS::InvalidateParameter();                                                              \
    }                                                                                              \
    CLASS(const CLASS& other) : BASE(other) {                                                      \
        CLASS::InvalidateOwn();                                                                    \
        CopyOwn(other);                                                                            \
    }                                                                                              \
    ~CLASS() override = default;                                                                   \
    CLASS& operator=(const CLASS& other) {                                                         \
        CLASS::operator=(static_cast<const CBaseFilterParameter&>(other));                         \
        return *this;                                                                              \
    }                                                                                              \
    CBaseFilterParameter& operator=(const CBaseFilterParameter& other) override {                  \
        if (this == &other)                                                                        \
            return *this;                                                                          \
        const CLASS* same = dynamic_cast<const CLASS*>(&other);                                    \
        if (same && other.GetClassID() == ID) {                                                    \
            InvalidateParameter();                                                                 \
            SetVariables(*same);                                                                   \
            return *this;                                                                          \
        }                                                                                          \
        return BASE::operator=(other);                                                             \
    }                                                                                              \
    E_PARAMETER_CLASSES GetClassID() const override {                                              \
        return ID;                                                                                 \
    }                                                                                              \
    CBaseFilterParameter* Copy() const override {                                                  \
        return new CLASS(*this);                                                                   \
    }                                                                                              \
                                                                                                   \
protected:                                                                                         \
    void InvalidateParameter() override {                                                          \
        BASE::InvalidateParameter();                                                               \
        InvalidateOwn();                                                                           \
    }                                                                                              \
    void SetVariables(const CLASS& other) {                                                        \
        BASE::SetVariables(other);                                                                 \
        CopyOwn(other);                                                                            \
    }                                                                                              \
                                                                                                   \
public:

// The level from which the other sets here derive, and a usable class of its own with the
// identifier BASELINE_PARAMETER. Assignment between different baseline classes ends at this level,
// so values kept here survive it and values of a derived class do not.
class CBaseLineParameter : public CBaseFilterParameter {
public:
    // The qualified call names this level: while a base constructor runs, overrides of derived
    // classes are not active yet, so each derived constructor clears its own level itself.
    CBaseLineParameter() { CBaseLineParameter::InvalidateParameter(); }
    CBaseLineParameter(const CBaseLineParameter& other);
    ~CBaseLineParameter() override = default;
    // Forwards to the virtual operator below so that both signatures follow the same
    // clear-then-copy path; without this overload the compiler would generate a memberwise
    // assignment for arguments of this class.
    CBaseLineParameter& operator=(const CBaseLineParameter& other) {
        CBaseLineParameter::operator=(static_cast<const CBaseFilterParameter&>(other));
        return *this;
    }
    CBaseFilterParameter& operator=(const CBaseFilterParameter& other) override;
    // The macro's classes override this, and their assignment tests it next to dynamic_cast: the
    // cast alone would also accept a further derived class, whose identifier may differ.
    E_PARAMETER_CLASSES GetClassID() const override { return BASELINE_PARAMETER; }
    // Allocates a set of the same class with new; the caller has to delete it. A derived class
    // without its own override would be cloned as its base and lose its values.
    CBaseFilterParameter* Copy() const override { return new CBaseLineParameter(*this); }

    // Out of 0..1 (or not a number) stores the nearest bound and returns false; the value
    // counts as set in every case.
    bool Set_Flatness(double flatness);
    // A negative width stores 0 and returns false (still set).
    bool Set_SegmentWidth(double width);
    bool Get_Flatness(double& flatness) const { return m_flatness.Get(flatness); }
    bool Get_SegmentWidth(double& width) const { return m_segmentWidth.Get(width); }

protected:
    // Assignment calls this virtually, so a call made in this class still clears the fields of the
    // derived one. An override has to call its base version too, or the inherited fields would
    // keep old values.
    void InvalidateParameter() override;
    // Hides rather than overrides the base function of the same name, so each level calls that of
    // its base by qualified name. It copies without clearing first.
    void SetVariables(const CBaseLineParameter& other);

private:
    // Whenever this counts as set it lies within 0..1, because the setter limits it.
    CFlaggedValue<double> m_flatness;
    CFlaggedValue<double> m_segmentWidth;
};

// Adds nine optional values for the sliding baseline. The setters store what they are given
// without a range check, and each getter's return value tells whether its value is set.
class CSlidingBaseLineParameter : public CBaseLineParameter {
    // Expands to the constructors, assignments, GetClassID, Copy and the protected clearing and
    // copying steps. It ends with a public label, so the setters that follow are public without a
    // label of their own, and it needs InvalidateOwn and CopyOwn declared in the class.
    QUOR_BASELINE_PARAMETER_CLASS(CSlidingBaseLineParameter, CBaseLineParameter,
                                  SLIDING_BASELINE_PARAMETER)
    void Set_NoiseToZero(bool value) { m_noiseToZero.Set(value, true); }
    void Set_AveragingWidth(double value) { m_averagingWidth.Set(value, true); }
    void Set_GuessedAverage(double value) { m_guessedAverage.Set(value, true); }
    void Set_GuessedNoise(double value) { m_guessedNoise.Set(value, true); }
    void Set_Average(double value) { m_average.Set(value, true); }
    void Set_Noise(double value) { m_noise.Set(value, true); }
    void Set_RelWidthLowerNoiseBand(double value) { m_relWidthLower.Set(value, true); }
    void Set_RelWidthUpperNoiseBand(double value) { m_relWidthUpper.Set(value, true); }
    void Set_MinimalNoise(double value) { m_minimalNoise.Set(value, true); }
    bool Get_NoiseToZero(bool& value) const { return m_noiseToZero.Get(value); }
    bool Get_AveragingWidth(double& value) const { return m_averagingWidth.Get(value); }
    bool Get_GuessedAverage(double& value) const { return m_guessedAverage.Get(value); }
    bool Get_GuessedNoise(double& value) const { return m_guessedNoise.Get(value); }
    bool Get_Average(double& value) const { return m_average.Get(value); }
    bool Get_Noise(double& value) const { return m_noise.Get(value); }
    bool Get_RelWidthLowerNoiseBand(double& value) const { return m_relWidthLower.Get(value); }
    bool Get_RelWidthUpperNoiseBand(double& value) const { return m_relWidthUpper.Get(value); }
    bool Get_MinimalNoise(double& value) const { return m_minimalNoise.Get(value); }

private:
    void InvalidateOwn();
    void CopyOwn(const CSlidingBaseLineParameter& other);
    CFlaggedValue<bool> m_noiseToZero;
    CFlaggedValue<double> m_averagingWidth;
    CFlaggedValue<double> m_guessedAverage;
    CFlaggedValue<double> m_guessedNoise;
    CFlaggedValue<double> m_average;
    CFlaggedValue<double> m_noise;
    CFlaggedValue<double> m_relWidthLower;
    CFlaggedValue<double> m_relWidthUpper;
    CFlaggedValue<double> m_minimalNoise;
};

// Adds the noise rule and the level of the median baseline. Each clearing puts 0.5 back behind the
// level's flag, so an unset level still has a defined stored value.
class CMedianBaseLineParameter : public CBaseLineParameter {
    QUOR_BASELINE_PARAMETER_CLASS(CMedianBaseLineParameter, CBaseLineParameter,
                                  MEDIAN_BASELINE_PARAMETER)
    void Set_MedianBaseLineNoiseModus(ENUM_MEDIAN_BASELINE_NOISE_MODUS mode) {
        m_noiseModus.Set(mode, true);
    }
    // Stores the level as given; unlike Set_Flatness it neither limits the value nor reports on
    // it.
    void Set_MedianLevel(double level) { m_medianLevel.Set(level, true); }
    bool Get_MedianBaseLineNoiseModus(ENUM_MEDIAN_BASELINE_NOISE_MODUS& mode) const {
        return m_noiseModus.Get(mode);
    }
    bool Get_MedianLevel(double& level) const { return m_medianLevel.Get(level); }

private:
    void InvalidateOwn();
    void CopyOwn(const CMedianBaseLineParameter& other);
    CFlaggedValue<ENUM_MEDIAN_BASELINE_NOISE_MODUS> m_noiseModus;
    CFlaggedValue<double> m_medianLevel;
};

// Adds a calculation mode, a noise factor and a request pointer. Copies and assignments within
// this class hand on the pointer itself, so several sets can refer to one request, which has to
// outlive its use through any of them.
class CHierarchBaseLineParameter : public CBaseLineParameter {
    QUOR_BASELINE_PARAMETER_CLASS(CHierarchBaseLineParameter, CBaseLineParameter,
                                  HIERARCH_BASELINE_PARAMETER)
    // Refuses modes below 1, keeping the stored mode.
    bool Set_CalcMode(ENUM_HIERARCH_BASELINE_CALC_MODUS mode) {
        // The comparison travels as the second argument of Set, whose answer becomes the return
        // value: mode 1 is accepted, mode 0 is refused.
        return m_calcMode.Set(mode, static_cast<int32_t>(mode) >= 1);
    }
    bool Set_NoiseFactor(double factor) { return m_noiseFactor.Set(factor, true); }
    // Not owned: the caller keeps the request alive while the set holds it.
    bool Set_IRequest(IRequest* request);
    bool Get_CalcMode(ENUM_HIERARCH_BASELINE_CALC_MODUS& mode) const {
        return m_calcMode.Get(mode);
    }
    bool Get_NoiseFactor(double& factor) const { return m_noiseFactor.Get(factor); }
    bool Get_IRequest(IRequest** request) const;

private:
    void InvalidateOwn();
    void CopyOwn(const CHierarchBaseLineParameter& other);
    CFlaggedValue<ENUM_HIERARCH_BASELINE_CALC_MODUS> m_calcMode;
    CFlaggedValue<double> m_noiseFactor;
    CFlaggedValue<IRequest*> m_request;
};

// Adds no values: the mass range, calibrator, flatness and segment width come from the bases. What
// sets it apart is its type and identifier, by which a filter can recognize its own parameter
// class.
class CConvexHullBaseLineParameter : public CBaseLineParameter {
    QUOR_BASELINE_PARAMETER_CLASS(CConvexHullBaseLineParameter, CBaseLineParameter,
                                  CONVEXHULL_BASELINE_PARAMETER)
private:
    // Empty, yet required, because the macro's constructors and InvalidateParameter or
    // SetVariables call these two functions by name.
    void InvalidateOwn() {}
    void CopyOwn(const CConvexHullBaseLineParameter&) {}
};

// Like the convex-hull set, distinct only by type and identifier, so assignment to or from another
// baseline class has no values of this level to lose.
class CTangentialBaseLineParameter : public CBaseLineParameter {
    QUOR_BASELINE_PARAMETER_CLASS(CTangentialBaseLineParameter, CBaseLineParameter,
                                  TANGENTIAL_BASELINE_PARAMETER)
private:
    void InvalidateOwn() {}
    void CopyOwn(const CTangentialBaseLineParameter&) {}
};

// Adds two derivative orders, a smoothing width and two noise values. Only the orders are limited
// here, to 0 and above; the width and the noises are passed on as given.
class CTraplinHistBaseLineParameter : public CBaseLineParameter {
    QUOR_BASELINE_PARAMETER_CLASS(CTraplinHistBaseLineParameter, CBaseLineParameter,
                                  TRAPLINHIST_BASELINE_PARAMETER)
    // Negative orders store 0 and return false (still set).
    bool Set_CurrentDerivative(int order) {
        m_currentDerivative.Set(order < 0 ? 0 : order, true);
        return order >= 0;
    }
    bool Set_Derivative(int order) {
        m_derivative.Set(order < 0 ? 0 : order, true);
        return order >= 0;
    }
    void Set_SmoothingWidth(int width) { m_smoothingWidth.Set(width, true); }
    bool Set_TraplinAnalyticalNoise(double noise) { return m_analyticalNoise.Set(noise, true); }
    bool Set_TraplinElectronicNoise(double noise) { return m_electronicNoise.Set(noise, true); }
    bool Get_CurrentDerivative(int& order) const { return m_currentDerivative.Get(order); }
    bool Get_Derivative(int& order) const { return m_derivative.Get(order); }
    bool Get_SmoothingWidth(int& width) const { return m_smoothingWidth.Get(width); }
    bool Get_TraplinAnalyticalNoise(double& noise) const { return m_analyticalNoise.Get(noise); }
    bool Get_TraplinElectronicNoise(double& noise) const { return m_electronicNoise.Get(noise); }

private:
    void InvalidateOwn();
    void CopyOwn(const CTraplinHistBaseLineParameter& other);
    CFlaggedValue<int> m_currentDerivative;
    CFlaggedValue<int> m_derivative;
    CFlaggedValue<int> m_smoothingWidth;
    CFlaggedValue<double> m_analyticalNoise;
    CFlaggedValue<double> m_electronicNoise;
};

#undef QUOR_BASELINE_PARAMETER_CLASS

// What the baseline filters report: noise and baseline levels and, for the median and
// hierarchical baselines, baseline and noise as functions of mass. A run overwrites the
// values it sets and leaves the others.
class CBaseLineResult : public CBaseFilterResult {
public:
    CBaseLineResult() = default;
    CBaseLineResult(const CBaseLineResult& other);
    CBaseLineResult& operator=(const CBaseLineResult& other) {
        CBaseLineResult::operator=(static_cast<const CBaseFilterResult&>(other));
        return *this;
    }
    CBaseFilterResult& operator=(const CBaseFilterResult& other) override;
    E_RESULT_CLASSES GetClassID() const override { return BASELINE_RESULT; }
    void InvalidateResult() override;
    // Copies this result into a caller's object, which must itself be a CBaseLineResult; status is
    // 1 on success and 0 on a mismatch, when the target is unchanged.
    void GetResult(CResult& result, int& status) const override;

    void Set_AveragingWidth(double value) { m_averagingWidth.Set(value, true); }
    void Set_GuessedAverage(double value) { m_guessedAverage.Set(value, true); }
    void Set_GuessedNoise(double value) { m_guessedNoise.Set(value, true); }
    void Set_Average(double value) { m_average.Set(value, true); }
    void Set_Noise(double value) { m_noise.Set(value, true); }
    void Set_BaseLineFunction(const CFunction& function) { m_baseLine.Set(function, true); }
    void Set_NoiseFunction(const CFunction& function) { m_noiseFunction.Set(function, true); }
    bool Get_AveragingWidth(double& value) const { return m_averagingWidth.Get(value); }
    bool Get_GuessedAverage(double& value) const { return m_guessedAverage.Get(value); }
    bool Get_GuessedNoise(double& value) const { return m_guessedNoise.Get(value); }
    bool Get_Average(double& value) const { return m_average.Get(value); }
    bool Get_Noise(double& value) const { return m_noise.Get(value); }
    bool Get_BaseLineFunction(CFunction& function) const { return m_baseLine.Get(function); }
    bool Get_NoiseFunction(CFunction& function) const { return m_noiseFunction.Get(function); }

private:
    // Shared by the copy constructor, assignment and GetResult, so a new field has to be added
    // here and in InvalidateResult to travel and to be cleared like the rest.
    void CopyValues(const CBaseLineResult& other);
    CFlaggedValue<double> m_averagingWidth;
    CFlaggedValue<double> m_guessedAverage;
    CFlaggedValue<double> m_guessedNoise;
    CFlaggedValue<double> m_average;
    CFlaggedValue<double> m_noise;
    CFlaggedValue<CFunction> m_baseLine;
    CFlaggedValue<CFunction> m_noiseFunction;
};

} // namespace VEXA::QUOR

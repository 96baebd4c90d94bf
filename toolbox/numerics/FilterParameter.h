/*
 * Holds the settings of the filters as flagged values and gives each set the means to be copied
 * and assigned through a base reference. Setters check one value at a time against its range, and
 * relations between values are not checked. A strategy assigns a caller's set to its own through
 * the virtual operator=, which copies everything between equal classes and only the common base
 * level otherwise. Two macros keep the concrete classes alike: one here for construction, copy and
 * assignment, one in the implementation for clearing and copying a level.
 */
#pragma once
// Parameter sets of the filter family. Every value carries its own validity flag: a setter
// stores an acceptable value and sets the flag (returning true) or refuses (returning
// false, leaving value and flag as they were); a getter writes its out-parameter only when
// the value is valid and returns the flag. Each filter substitutes its own default for an
// unset value. Assignment between two classes copies only the levels they share.

#include <cmath>

#include "toolbox/peaks/Parameter.h"

namespace VEXA::QUOR {

// The header uses only pointers and references to it. Code that copies or deletes a calibrator
// needs the full definition and therefore sits in the implementation file.
class CCalibrator;

// One value of a parameter set together with its validity flag.
template <typename T> struct CFlaggedValue {
    // Zero while unset, but that zero means nothing by itself: valid alone decides, since 0 is
    // also an acceptable setting for several parameters.
    T value{};
    bool valid = false;

    // Because out is left alone when the value is unset, a caller can load its default first: with
    // out = 5 and no value set, out is still 5 afterwards.
    bool Get(T& out) const {
        if (valid)
            out = value;
        return valid;
    }
    // The caller works out acceptable from its own range rule. A refusal keeps the earlier value:
    // after 7 was accepted, a refused 1 leaves 7 valid.
    bool Set(T v, bool acceptable) {
        if (!acceptable)
            return false;
        value = v;
        valid = true;
        return true;
    }
    void Clear() {
        value = T{};
        valid = false;
    }
};

// Root of the filter parameter sets, with the mass limits and the calibrator that they all share.
// It is abstract: a set is created as a derived class and then handled through this type.
class CBaseFilterParameter : public CParameter {
public:
    CBaseFilterParameter();
    CBaseFilterParameter(const CBaseFilterParameter& other);
    // Virtual through the base class, as strategies own their set by a pointer to this type and
    // delete it through that pointer.
    ~CBaseFilterParameter() override;

    // Virtual so that assigning through two base references reaches the operator of the left
    // side's real class. A non-virtual one would copy this level alone and drop the filter's own
    // values.
    virtual CBaseFilterParameter& operator=(const CBaseFilterParameter& other) = 0;
    // Returns a new heap object of the same concrete class; the caller owns it and must delete it.
    virtual CBaseFilterParameter* Copy() const = 0;

    // The two limits are stored independently; a start above the end is not refused here.
    bool Set_StartMass(double mass);
    bool Set_EndMass(double mass);
    // Refuses a calibrator without a calibration strategy (strategy 5).
    bool Set_Calibrator(const CCalibrator& calibrator);
    bool Get_StartMass(double& mass) const { return m_startMass.Get(mass); }
    bool Get_EndMass(double& mass) const { return m_endMass.Get(mass); }
    // Gives access to the owned calibrator without passing on ownership.
    bool Get_Calibrator(CCalibrator*& calibrator) const;

protected:
    // An override must call the level above it, or the masses and the calibrator would survive an
    // invalidation.
    virtual void InvalidateParameter();
    // Not virtual: each concrete class declares its own version taking its own type, which hides
    // this one, so that version has to call this level by its qualified name.
    void SetVariables(const CBaseFilterParameter& other);

private:
    // Owned copy, replaced or deleted only by this level; derived classes cannot reach it.
    CCalibrator* m_calibrator = nullptr;
    CFlaggedValue<double> m_startMass;
    CFlaggedValue<double> m_endMass;
    // Kept equal to "m_calibrator is not null" by every method that changes either of them.
    bool m_calibratorValid = false;
};

// Common base of the smoothing and derivative parameter sets (class 8). No strategy owns
// one, so handing it to a filter is always refused.
class CSmoothingParameter : public CBaseFilterParameter {
public:
    CSmoothingParameter() = default;
    CSmoothingParameter(const CSmoothingParameter& other) : CBaseFilterParameter(other) {}
    // An operator taking the base type does not count as copy assignment, so the compiler would
    // declare its own for this class. This one forwards to the shared path instead.
    CSmoothingParameter& operator=(const CSmoothingParameter& other) {
        CSmoothingParameter::operator=(static_cast<const CBaseFilterParameter&>(other));
        return *this;
    }
    // Also the fallback of the concrete classes when the source is of another class.
    CBaseFilterParameter& operator=(const CBaseFilterParameter& other) override;
    E_PARAMETER_CLASSES GetClassID() const override { return SMOOTHING_PARAMETER; }
    CBaseFilterParameter* Copy() const override { return new CSmoothingParameter(*this); }
};

// The construction, copy and assignment every concrete smoothing parameter class shares.
#define QUOR_SMOOTHING_PARAMETER_CLASS(CLASS, ID)                                                  \
public:                                                                                            \
    CLASS() {                                                                                      \
        CLASS::InvalidateParameter();                                                              \
    }                                                                                              \
    CLASS(const CLASS& other) : CSmoothingParameter() {                                            \
        CLASS::InvalidateParameter();                                                              \
        SetVariables(other);                                                                       \
    }                                                                                              \
    CLASS& operator=(const CLASS& other) {                                                         \
        CLASS::operator=(static_cast<const CBaseFilterParameter&>(other));                         \
        return *this;                                                                              \
    }                                                                                              \
    CBaseFilterParameter& operator=(const CBaseFilterParameter& other) override {                  \
        if (this == &other)                                                                        \
            return *this;                                                                          \
        const CLASS* same = dynamic_cast<const CLASS*>(&other);                                    \
        if (same && other.GetClassID() == GetClassID()) {                                          \
            InvalidateParameter();                                                                 \
            SetVariables(*same);                                                                   \
            return *this;                                                                          \
        }                                                                                          \
        return CSmoothingParameter::operator=(other);                                              \
    }                                                                                              \
    E_PARAMETER_CLASSES GetClassID() const override {                                              \
        return ID;                                                                                 \
    }                                                                                              \
    CBaseFilterParameter* Copy() const override {                                                  \
        return new CLASS(*this);                                                                   \
    }

// Settings for Savitsky-Golay smoothing. Its cycle count starts at 1, whereas the other sets with
// cycles also accept 0.
class CSavitskyGolayParameter : public CSmoothingParameter {
    // Expands to the constructors, both assignments, GetClassID and Copy, and leaves the access at
    // public for the setters that follow. Assigning a CGaussParameter to this set leaves m_cycles
    // unset although both classes have one: only values of the shared base level are taken over.
    QUOR_SMOOTHING_PARAMETER_CLASS(CSavitskyGolayParameter, SAVITSKYGOLAY_PARAMETER)
    bool Set_Cycles(int cycles) { return m_cycles.Set(cycles, cycles >= 1); }
    // The smallest accepted width is 2; a 1 returns false and an earlier width stays.
    bool Set_SmoothingWidth(int width) { return m_smoothingWidth.Set(width, width >= 2); }
    bool Get_Cycles(int& cycles) const { return m_cycles.Get(cycles); }
    bool Get_SmoothingWidth(int& width) const { return m_smoothingWidth.Get(width); }

protected:
    void InvalidateParameter() override;
    // Takes the concrete type because it reads the other set's private values; the assignment
    // operator calls it only after a successful cast.
    void SetVariables(const CSavitskyGolayParameter& other);

private:
    CFlaggedValue<int> m_cycles;
    CFlaggedValue<int> m_smoothingWidth;
};

// Two widths and a cycle count for Gaussian smoothing.
class CGaussParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CGaussParameter, GAUSS_PARAMETER)
    bool Set_Cycles(int cycles) { return m_cycles.Set(cycles, cycles >= 0); }
    // Both widths must be at least 1, but they are not compared with each other, so any pair of
    // positive values can be stored.
    bool Set_SigmaWidth(int width) { return m_sigmaWidth.Set(width, width >= 1); }
    bool Set_GaussWidth(int width) { return m_gaussWidth.Set(width, width >= 1); }
    bool Get_Cycles(int& cycles) const { return m_cycles.Get(cycles); }
    bool Get_SigmaWidth(int& width) const { return m_sigmaWidth.Get(width); }
    bool Get_GaussWidth(int& width) const { return m_gaussWidth.Get(width); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CGaussParameter& other);

private:
    CFlaggedValue<int> m_cycles;
    CFlaggedValue<int> m_sigmaWidth;
    CFlaggedValue<int> m_gaussWidth;
};

// Holds the same two values as the Savitsky-Golay set, yet has its own class ID, so a filter
// expecting one refuses the other.
class CSquareParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CSquareParameter, SQUARE_PARAMETER)
    bool Set_Cycles(int cycles) { return m_cycles.Set(cycles, cycles >= 0); }
    bool Set_SmoothingWidth(int width) { return m_smoothingWidth.Set(width, width >= 2); }
    bool Get_Cycles(int& cycles) const { return m_cycles.Get(cycles); }
    bool Get_SmoothingWidth(int& width) const { return m_smoothingWidth.Get(width); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CSquareParameter& other);

private:
    CFlaggedValue<int> m_cycles;
    CFlaggedValue<int> m_smoothingWidth;
};

class CFourierParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CFourierParameter, FOURIER_PARAMETER)
    bool Set_Cycles(int cycles) { return m_cycles.Set(cycles, cycles >= 0); }
    // The width starts at 2, while the cut-off below may be 0. An unset cut-off and a cut-off of 0
    // are different states, and only the getter's return value tells them apart.
    bool Set_FourierWidth(int width) { return m_fourierWidth.Set(width, width >= 2); }
    bool Set_UpperCutOff(int bin) { return m_upperCutOff.Set(bin, bin >= 0); }
    bool Get_Cycles(int& cycles) const { return m_cycles.Get(cycles); }
    bool Get_FourierWidth(int& width) const { return m_fourierWidth.Get(width); }
    bool Get_UpperCutOff(int& bin) const { return m_upperCutOff.Get(bin); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CFourierParameter& other);

private:
    CFlaggedValue<int> m_cycles;
    CFlaggedValue<int> m_fourierWidth;
    CFlaggedValue<int> m_upperCutOff;
};

// Besides its flagged values this set carries a plain switch, which always has a definite state
// and needs no validity flag.
class CChemNoiseParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CChemNoiseParameter, CHEMNOISE_PARAMETER)
    bool Set_DaAnalysisWidth(int width) { return m_daAnalysisWidth.Set(width, width >= 2); }
    bool Set_DataDamping(double damping) {
        // Both ends are included: 0.0 and 1.0 are stored, 1.01 and NaN are refused.
        return m_dataDamping.Set(damping, damping >= 0.0 && damping <= 1.0);
    }
    bool Get_DaAnalysisWidth(int& width) const { return m_daAnalysisWidth.Get(width); }
    bool Get_DataDamping(double& damping) const { return m_dataDamping.Get(damping); }
    // For a caller that reads only the smoothed series (the isotope-pattern annotation):
    // the result's noise level stays empty instead of a spectrum-long series nobody reads
    // (80 MB at 1e7 points); the smoothed values are the same. Made by default.
    void Set_NoiseLevelWanted(bool wanted) { m_noiseLevelWanted = wanted; }
    bool Get_NoiseLevelWanted() const { return m_noiseLevelWanted; }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CChemNoiseParameter& other);

private:
    CFlaggedValue<int> m_daAnalysisWidth;
    CFlaggedValue<double> m_dataDamping;
    // Copied along with a set of the same class but not touched by InvalidateParameter, so after
    // an assignment from another class the switch keeps its previous state.
    bool m_noiseLevelWanted = true;
};

// The cycle count is its only value of its own; 0 is accepted and counts as set, so it does not
// fall back to the filter's default.
class CLaplaceParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CLaplaceParameter, LAPLACE_PARAMETER)
    bool Set_Cycles(int cycles) { return m_cycles.Set(cycles, cycles >= 0); }
    bool Get_Cycles(int& cycles) const { return m_cycles.Get(cycles); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CLaplaceParameter& other);

private:
    CFlaggedValue<int> m_cycles;
};

class CHaarSmoothParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CHaarSmoothParameter, HAARSMOOTH_PARAMETER)
    bool Set_CompressionRate(double rate) {
        // A fraction with both ends included: 0.25 is stored, whereas 25 meant as a percentage is
        // refused.
        return m_compressionRate.Set(rate, rate >= 0.0 && rate <= 1.0);
    }
    bool Get_CompressionRate(double& rate) const { return m_compressionRate.Get(rate); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CHaarSmoothParameter& other);

private:
    CFlaggedValue<double> m_compressionRate;
};

class CLaplaceRoughParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CLaplaceRoughParameter, LAPLACEROUGH_PARAMETER)
    bool Set_Cycles(int cycles) { return m_cycles.Set(cycles, cycles >= 0); }
    // Has no range rule: zero, negative values and even NaN are stored and marked valid, so the
    // refusal path of Set is never taken here.
    bool Set_Scaling(double scaling) { return m_scaling.Set(scaling, true); }
    bool Get_Cycles(int& cycles) const { return m_cycles.Get(cycles); }
    bool Get_Scaling(double& scaling) const { return m_scaling.Get(scaling); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CLaplaceRoughParameter& other);

private:
    CFlaggedValue<int> m_cycles;
    CFlaggedValue<double> m_scaling;
};

// Carries a width in points and a width in mass. Both can be valid at once, since setting one does
// not clear the other; the set itself expresses no preference.
class CAutoCorrParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CAutoCorrParameter, AUTOCORR_PARAMETER)
    bool Set_Cycles(int cycles) { return m_cycles.Set(cycles, cycles >= 0); }
    bool Set_PointWidth(int width) { return m_pointWidth.Set(width, width >= 2); }
    // Unlike the mass limits, 0 is refused here: the width must be strictly positive, and NaN
    // fails the comparison as well.
    bool Set_MassWidth(double width) { return m_massWidth.Set(width, width > 0.0); }
    bool Get_Cycles(int& cycles) const { return m_cycles.Get(cycles); }
    bool Get_PointWidth(int& width) const { return m_pointWidth.Get(width); }
    bool Get_MassWidth(double& width) const { return m_massWidth.Get(width); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CAutoCorrParameter& other);

private:
    CFlaggedValue<int> m_cycles;
    CFlaggedValue<int> m_pointWidth;
    CFlaggedValue<double> m_massWidth;
};

// Has no cycle count, only a summation width, whose smallest accepted value is 2.
class CSlidingSumParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CSlidingSumParameter, SLIDINGSUM_PARAMETER)
    bool Set_SummationWidth(int width) { return m_summationWidth.Set(width, width >= 2); }
    bool Get_SummationWidth(int& width) const { return m_summationWidth.Get(width); }

protected:
    void InvalidateParameter() override;
    void SetVariables(const CSlidingSumParameter& other);

private:
    CFlaggedValue<int> m_summationWidth;
};

// Settings for the Savitsky-Golay derivative. The width is accepted from 1 here, not from 2 as in
// the smoothing set, so a width cannot be moved between the two sets without checking the setter's
// answer.
class CSGDerivativeParameter : public CSmoothingParameter {
    QUOR_SMOOTHING_PARAMETER_CLASS(CSGDerivativeParameter, SGDERIVATIVE_PARAMETER)
    bool Set_SmoothingWidth(int width) { return m_smoothingWidth.Set(width, width >= 1); }
    // Order 0 is refused, and the order is not checked against the width.
    bool Set_Order(int order) { return m_order.Set(order, order >= 1); }
    bool Get_SmoothingWidth(int& width) const { return m_smoothingWidth.Get(width); }
    bool Get_Order(int& order) const { return m_order.Get(order); }

protected:
    void InvalidateParameter() override;
    // Must cover both values below; one left out would arrive unset in every copy, because the
    // target is cleared beforehand.
    void SetVariables(const CSGDerivativeParameter& other);

private:
    CFlaggedValue<int> m_smoothingWidth;
    CFlaggedValue<int> m_order;
};

#undef QUOR_SMOOTHING_PARAMETER_CLASS

} // namespace VEXA::QUOR
